// glTF import. Every accessor, buffer view and index is checked against
// what holds it before a byte is read: the files come from anywhere.
#include "tools/modelc/gltf.h"

#include <tiny_gltf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

#include "tools/modelc/tree.h"

namespace modelc {

namespace {

// Bundles the loaded model with the place error text goes, so the import can refuse bad input with
// a single return. It holds a reference and a pointer only, so both the model and the string have
// to outlive it. CheckViews has to pass before Read is called, because Read tests an accessor
// against its buffer view and relies on the view lying inside its buffer.
struct Reader {
    const tinygltf::Model& m;
    std::string* why;

    // The result is false in every case, so callers can write "return Fail(...)" and set the
    // message and leave in one step. A later call overwrites an earlier message.
    bool Fail(const std::string& text) const {
        *why = text;
        return false;
    }

    // Bytes per component. 0 stands for a type the importer does not take, such as double, and
    // Read turns that into an error, so a new case here also needs a matching decode case in Read.
    static int ComponentSize(int type) {
        switch (type) {
        case TINYGLTF_COMPONENT_TYPE_BYTE:
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return 1;
        case TINYGLTF_COMPONENT_TYPE_SHORT:
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return 2;
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
        case TINYGLTF_COMPONENT_TYPE_FLOAT: return 4;
        default: return 0;
        }
    }
    // Components per element. 2 x 2 and 3 x 3 matrices fall to 0 and are refused by Read, which
    // steps through components without any padding between matrix columns.
    static int Components(int type) {
        switch (type) {
        case TINYGLTF_TYPE_SCALAR: return 1;
        case TINYGLTF_TYPE_VEC2: return 2;
        case TINYGLTF_TYPE_VEC3: return 3;
        case TINYGLTF_TYPE_VEC4: return 4;
        case TINYGLTF_TYPE_MAT4: return 16;
        default: return 0;
        }
    }

    // Every buffer view inside its buffer.
    bool CheckViews() const {
        // The offset is compared first, so the subtraction in the length test cannot wrap below
        // zero. Adding offset and length instead could overflow and let a huge length through.
        for (size_t i = 0; i < m.bufferViews.size(); i++) {
            const tinygltf::BufferView& v = m.bufferViews[i];
            if (v.buffer < 0 || static_cast<size_t>(v.buffer) >= m.buffers.size() ||
                v.byteOffset > m.buffers[v.buffer].data.size() ||
                v.byteLength > m.buffers[v.buffer].data.size() - v.byteOffset)
                return Fail("buffer view " + std::to_string(i) + " points outside its buffer");
        }
        return true;
    }

    // The accessor's values as doubles (integers as they are, normalised
    // ones scaled to 0..1), components per element in *width.
    bool Read(int index, std::vector<double>* out, int* width, int wantWidth = 0) const {
        if (index < 0 || static_cast<size_t>(index) >= m.accessors.size())
            return Fail("accessor " + std::to_string(index) + " does not exist");
        // From here the accessor's type, width, storage and extent are tested in turn, and the
        // data pointer is formed only after all of them pass. wantWidth 0 accepts any width.
        const tinygltf::Accessor& a = m.accessors[index];
        std::string name = "accessor " + std::to_string(index);
        int cs = ComponentSize(a.componentType), n = Components(a.type);
        if (!cs || !n) return Fail(name + " has an unsupported type");
        if (wantWidth && n != wantWidth)
            return Fail(name + " has " + std::to_string(n) + " components, not " + std::to_string(wantWidth));
        if (a.sparse.isSparse) return Fail(name + " is sparse");
        if (a.bufferView < 0 || static_cast<size_t>(a.bufferView) >= m.bufferViews.size())
            return Fail(name + " points outside its buffer");
        const tinygltf::BufferView& v = m.bufferViews[a.bufferView];
        size_t element = static_cast<size_t>(cs) * n;
        // A stride of 0 in the view means tightly packed elements. A nonzero stride describes
        // interleaved data and may be larger than the element, but not smaller, or neighbouring
        // elements would overlap.
        size_t stride = v.byteStride ? v.byteStride : element;
        if (stride < element) return Fail(name + " has a stride shorter than its elements");
        // The cap of 16777216 elements bounds the reserve below, which takes up to 16 doubles an
        // element.
        if (a.count > (1u << 24)) return Fail(name + " has too many elements");
        // The division comes first so that the multiplication after it cannot overflow. The last
        // element needs only its own size, not a whole stride. With 96 bytes left and stride and
        // element both 12, a count of 8 needs 7 * 12 + 12 = 96 and passes. A count of 9 gets past
        // the division (8 <= 8) but needs 108 and is refused. An accessor with no elements
        // succeeds and gives an empty list.
        if (a.count > 0 && (a.byteOffset > v.byteLength || (a.count - 1) > (v.byteLength - a.byteOffset) / stride ||
                            (a.count - 1) * stride + element > v.byteLength - a.byteOffset))
            return Fail(name + " points outside its buffer");
        const uint8_t* base = m.buffers[v.buffer].data.data() + v.byteOffset + a.byteOffset;
        out->clear();
        out->reserve(a.count * n);
        for (size_t e = 0; e < a.count; e++)
            for (int c = 0; c < n; c++) {
                // Multi-byte components are copied out with memcpy, since nothing guarantees that
                // p is aligned for the type.
                const uint8_t* p = base + e * stride + static_cast<size_t>(c) * cs;
                double value = 0;
                switch (a.componentType) {
                case TINYGLTF_COMPONENT_TYPE_BYTE:
                    // Signed normalised values divide by the positive maximum, so the lowest one
                    // falls just under the range: -128 / 127 is about -1.008 and is clamped to -1.
                    // The signed short case does the same.
                    value = a.normalized ? std::max(-1.0, *(int8_t*)p / 127.0) : *(int8_t*)p;
                    break;
                case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: value = a.normalized ? *p / 255.0 : *p; break;
                case TINYGLTF_COMPONENT_TYPE_SHORT: {
                    int16_t s;
                    memcpy(&s, p, 2);
                    value = a.normalized ? std::max(-1.0, s / 32767.0) : s;
                    break;
                }
                case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
                    uint16_t s;
                    memcpy(&s, p, 2);
                    value = a.normalized ? s / 65535.0 : s;
                    break;
                }
                case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
                    uint32_t u;
                    memcpy(&u, p, 4);
                    value = u;
                    break;
                }
                default: {
                    float f;
                    memcpy(&f, p, 4);
                    // NaN and infinity become 0 here, so the comparisons, clamps and integer casts
                    // made on these values later meet finite numbers only.
                    value = std::isfinite(f) ? f : 0.0;
                    break;
                }
                }
                out->push_back(value);
            }
        *width = n;
        return true;
    }
};

// Turns a glTF extras object into typed name and value pairs for MakeExtended. Whole numbers and
// booleans become 32-bit integers (true is 1), reals become floats and strings stay strings.
// Arrays, nested objects and nulls are skipped without an error, and extras that are not an object
// give an empty list.
std::vector<ExtValue> Extras(const tinygltf::Value& extras) {
    std::vector<ExtValue> values;
    if (!extras.IsObject()) return values;
    for (const std::string& key : extras.Keys()) {
        const tinygltf::Value& v = extras.Get(key);
        if (v.IsInt() || v.IsBool())
            values.push_back({key, GrannyInt32Member, 0, v.IsBool() ? (v.Get<bool>() ? 1 : 0) : v.Get<int>(), ""});
        else if (v.IsReal())
            values.push_back({key, GrannyReal32Member, static_cast<float>(v.Get<double>()), 0, ""});
        else if (v.IsString())
            values.push_back({key, GrannyStringMember, 0, 0, v.Get<std::string>()});
    }
    return values;
}

// A plain file name: no folders, no dots leading, nothing a shell or a path would read.
bool PlainName(const std::string& name) {
    // Animation names pass through here because they become the ".gr2" file name and the name
    // handed back to the caller. The length limit is 63 bytes, and a multi-byte UTF-8 name is
    // judged byte by byte.
    if (name.empty() || name.size() > 63 || name[0] == '.') return false;
    for (char c : name)
        if (!(isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == ' ')) return false;
    return true;
}

// A column-major affine matrix as position, orientation and scale: the
// columns' lengths are the scales (the first negated for a mirroring
// matrix), the normalised columns the rotation.
void MatrixTransform(const double* m, granny_transform* t) {
    double c[3][3];
    double scale[3];
    for (int col = 0; col < 3; col++) {
        double length =
            std::sqrt(m[4 * col] * m[4 * col] + m[4 * col + 1] * m[4 * col + 1] + m[4 * col + 2] * m[4 * col + 2]);
        // A column of length 0 has no direction, so the matching identity column takes its place.
        // That avoids a division by zero and keeps the rotation usable while the scale stays 0.
        scale[col] = length;
        for (int row = 0; row < 3; row++) c[col][row] = length > 0 ? m[4 * col + row] / length : (row == col);
    }
    double det = c[0][0] * (c[1][1] * c[2][2] - c[2][1] * c[1][2]) - c[1][0] * (c[0][1] * c[2][2] - c[2][1] * c[0][2]) +
                 c[2][0] * (c[0][1] * c[1][2] - c[1][1] * c[0][2]);
    // A quaternion cannot hold a mirroring, so it moves into the x scale. For diag(2, 3, -4) the
    // lengths are 2, 3, 4 and the determinant is -1. The x scale becomes -2 and the rotation
    // diag(-1, 1, -1), half a turn about y. Rotation times scale gives back diag(2, 3, -4).
    if (det < 0) {
        scale[0] = -scale[0];
        for (int row = 0; row < 3; row++) c[0][row] = -c[0][row];
    }
    // R(row, col) = c[col][row]; the quaternion by the largest diagonal term.
    auto r = [&](int row, int col) { return c[col][row]; };
    double q[4];  // x, y, z, w
    double trace = r(0, 0) + r(1, 1) + r(2, 2);
    // In each branch s is four times the component being solved for, so the divisor stays well
    // away from 0. A quarter turn about z has trace 1, s = 2.828, w = 0.707 and z = (1 - (-1)) /
    // 2.828 = 0.707. Half a turn about x has trace -1, where the first formula would divide by 0.
    // The second branch gives s = 4, x = 1, w = 0.
    if (trace > 0) {
        double s = std::sqrt(trace + 1.0) * 2;
        q[3] = 0.25 * s;
        q[0] = (r(2, 1) - r(1, 2)) / s;
        q[1] = (r(0, 2) - r(2, 0)) / s;
        q[2] = (r(1, 0) - r(0, 1)) / s;
    } else if (r(0, 0) > r(1, 1) && r(0, 0) > r(2, 2)) {
        double s = std::sqrt(1.0 + r(0, 0) - r(1, 1) - r(2, 2)) * 2;
        q[3] = (r(2, 1) - r(1, 2)) / s;
        q[0] = 0.25 * s;
        q[1] = (r(0, 1) + r(1, 0)) / s;
        q[2] = (r(0, 2) + r(2, 0)) / s;
    } else if (r(1, 1) > r(2, 2)) {
        double s = std::sqrt(1.0 + r(1, 1) - r(0, 0) - r(2, 2)) * 2;
        q[3] = (r(0, 2) - r(2, 0)) / s;
        q[0] = (r(0, 1) + r(1, 0)) / s;
        q[1] = 0.25 * s;
        q[2] = (r(1, 2) + r(2, 1)) / s;
    } else {
        double s = std::sqrt(1.0 + r(2, 2) - r(0, 0) - r(1, 1)) * 2;
        q[3] = (r(1, 0) - r(0, 1)) / s;
        q[0] = (r(0, 2) + r(2, 0)) / s;
        q[1] = (r(1, 2) + r(2, 1)) / s;
        q[2] = 0.25 * s;
    }
    t->Flags = GrannyHasPosition | GrannyHasOrientation | GrannyHasScaleShear;
    // The fourth column of the column-major matrix, elements 12 to 14, is the translation.
    for (int i = 0; i < 3; i++) t->Position[i] = static_cast<float>(m[12 + i]);
    for (int i = 0; i < 4; i++) t->Orientation[i] = static_cast<float>(q[i]);
    for (int i = 0; i < 3; i++) t->ScaleShear[i][i] = static_cast<float>(scale[i]);
}

// A node's matrix takes precedence over separate translation, rotation and scale. tinygltf leaves
// these vectors empty when the file omits them, so the size tests double as presence tests, and an
// omitted part keeps its identity value and its flag unset. The rotation needs no reordering, as
// glTF also stores x, y, z, w.
void NodeTransform(const tinygltf::Node& node, granny_transform* t) {
    GrannyMakeIdentity(t);
    if (node.matrix.size() == 16) {
        MatrixTransform(node.matrix.data(), t);
        return;
    }
    if (node.translation.size() == 3) {
        t->Flags |= GrannyHasPosition;
        for (int i = 0; i < 3; i++) t->Position[i] = static_cast<float>(node.translation[i]);
    }
    if (node.rotation.size() == 4) {
        t->Flags |= GrannyHasOrientation;
        for (int i = 0; i < 4; i++) t->Orientation[i] = static_cast<float>(node.rotation[i]);
    }
    if (node.scale.size() == 3) {
        t->Flags |= GrannyHasScaleShear;
        for (int i = 0; i < 3; i++) t->ScaleShear[i][i] = static_cast<float>(node.scale[i]);
    }
}

}  // namespace

// Builds one tree for the model and a separate one for each animation, and writes each to a file
// image in memory. The steps depend on their order: the parent table feeds the skeleton, the
// skeleton fixes the bone numbers that meshes and animation tracks use, and textures come before
// the materials that point at them. On failure the function returns false with the reason in *why,
// and *out is left as it was.
bool ImportGltf(const uint8_t* data, size_t size, const std::string& baseDir, Imported* out, std::string* why) {
    tinygltf::TinyGLTF loader;
    tinygltf::Model m;
    std::string err, warn;
    // External files only from below the input's folder.
    struct Base {
        std::string dir;
    } base{baseDir};
    tinygltf::FsCallbacks fs{};
    // These callbacks are lambdas without captures, as they are stored as plain functions, so the
    // folder reaches them through user_data. That points at the local base, which must live until
    // loading is done.
    fs.FileExists = [](const std::string& path, void* user) {
        const std::string& dir = static_cast<Base*>(user)->dir;
        return !dir.empty() && path.find("..") == std::string::npos && tinygltf::FileExists(path, nullptr);
    };
    // Paths are handed on unexpanded, so the string the read callback tests is the one it opens.
    fs.ExpandFilePath = [](const std::string& path, void*) { return path; };
    // A path is read only if it starts with the input's folder and contains no "..". An empty
    // folder therefore refuses every external file, and only embedded data can load.
    fs.ReadWholeFile = [](std::vector<unsigned char>* bytes, std::string* e, const std::string& path, void* user) {
        const std::string& dir = static_cast<Base*>(user)->dir;
        if (dir.empty() || path.find("..") != std::string::npos || path.rfind(dir, 0) != 0) {
            *e = "refused external file " + path;
            return false;
        }
        return tinygltf::ReadWholeFile(bytes, e, path, nullptr);
    };
    fs.WriteWholeFile = [](std::string* e, const std::string&, const std::vector<unsigned char>&, void*) {
        *e = "no writing";
        return false;
    };
    fs.user_data = &base;
    loader.SetFsCallbacks(fs);
    // The four-byte magic tells a binary file from a JSON one. The size is tested first so that a
    // shorter input is not read past its end.
    bool ok = size >= 4 && memcmp(data, "glTF", 4) == 0
                  ? loader.LoadBinaryFromMemory(&m, &err, &warn, data, static_cast<unsigned int>(size), baseDir)
                  : loader.LoadASCIIFromString(&m, &err, &warn, reinterpret_cast<const char*>(data),
                                               static_cast<unsigned int>(size), baseDir);
    if (!ok) {
        *why = "not a glTF file: " + (err.empty() ? std::string("unreadable") : err);
        while (!why->empty() && why->back() == '\n') why->pop_back();
        return false;
    }
    Reader r{m, why};
    if (!r.CheckViews()) return false;

    Tree tree;
    granny_art_tool_info& art = tree.arts.emplace_back();
    // Positions, rotations and scales are copied without any axis conversion, so the tree declares
    // plain x, y and z unit vectors as its axes. The animation trees copy this same record, which
    // keeps them in step with the model.
    art = {"glTF", 1.0f, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0};
    tree.info.ArtToolInfo = &art;

    // Parents of nodes; a node with two parents or a parent chain that
    // comes back to itself is refused.
    size_t nodeCount = m.nodes.size();
    // -1 marks a node without a parent. As a node may have one parent at most, every walk upward
    // follows a single path. A child listed twice by the same node is refused as well.
    std::vector<int> parent(nodeCount, -1);
    for (size_t n = 0; n < nodeCount; n++)
        for (int c : m.nodes[n].children) {
            if (c < 0 || static_cast<size_t>(c) >= nodeCount)
                return r.Fail("node " + std::to_string(n) + " has a missing child");
            if (parent[c] != -1 || static_cast<size_t>(c) == n)
                return r.Fail("node " + std::to_string(c) + " has more than one parent or is its own");
            parent[c] = static_cast<int>(n);
        }

    // The skeleton: the first skin's joints, parents first.
    std::vector<int> joints;
    std::string skinName = "Master";
    // Only the first skin supplies the skeleton. Without any skin the joint list stays empty and a
    // single root bone is made further down.
    if (!m.skins.empty()) {
        const tinygltf::Skin& skin = m.skins[0];
        if (!skin.name.empty()) skinName = skin.name;
        std::set<int> inSkin;
        for (int j : skin.joints) {
            if (j < 0 || static_cast<size_t>(j) >= nodeCount)
                return r.Fail("skin " + skinName + " names a missing joint");
            if (!inSkin.insert(j).second) return r.Fail("skin " + skinName + " names a joint twice");
        }
        // This has to come before the depth sort and the parent search, since both walk up to -1
        // and would never end on a cycle.
        for (int j : skin.joints) {
            std::set<int> seen;
            for (int at = j; at != -1; at = parent[at])
                if (!seen.insert(at).second) return r.Fail("skin " + skinName + " has a joint cycle");
        }
        // Depth order keeps every parent before its children.
        auto depth = [&](int j) {
            int d = 0;
            // Only ancestors that are joints themselves count, so a joint below a plain node below
            // another joint has depth 1. The stable sort keeps the skin's order among equals: hand
            // (2), hip (0), arm (1) becomes hip, arm, hand.
            for (int at = parent[j]; at != -1; at = parent[at]) d += inSkin.count(at) ? 1 : 0;
            return d;
        };
        joints = skin.joints;
        std::stable_sort(joints.begin(), joints.end(), [&](int a, int b) { return depth(a) < depth(b); });
    }
    // Maps a glTF node to its bone index. After the sort that index can differ from the joint's
    // place in the skin, so code that starts from a node goes through this map.
    std::map<int, int> boneOfNode;
    // There is at least one bone, because meshes without a skin bind to bone 0 and need it to
    // exist.
    std::vector<granny_bone>& bones = tree.boneLists.emplace_back(std::max<size_t>(1, joints.size()));
    if (joints.empty()) {
        bones[0] = {};
        bones[0].Name = tree.Text("root");
        bones[0].ParentIndex = -1;
        GrannyMakeIdentity(&bones[0].LocalTransform);
    }
    for (size_t i = 0; i < joints.size(); i++) {
        const tinygltf::Node& node = m.nodes[joints[i]];
        boneOfNode[joints[i]] = static_cast<int>(i);
        granny_bone& b = bones[i];
        b = {};
        b.Name = tree.Text(node.name.empty() ? "joint_" + std::to_string(joints[i]) : node.name);
        b.ParentIndex = -1;
        // The nearest ancestor already in the map becomes the parent, passing over nodes that are
        // not joints. This works only because parents come first in the list: a parent not yet
        // entered would be skipped in favour of a higher ancestor.
        for (int at = parent[joints[i]]; at != -1; at = parent[at])
            if (boneOfNode.count(at)) {
                b.ParentIndex = boneOfNode[at];
                break;
            }
        NodeTransform(node, &b.LocalTransform);
        b.ExtendedData = MakeExtended(tree, Extras(node.extras));
    }
    granny_skeleton& skeleton = tree.skeletons.emplace_back();
    // The skeleton points straight into the bone list, so the list must not be resized from here
    // on.
    skeleton = {tree.Text(skinName), static_cast<int32_t>(bones.size()), 0, bones.data()};
    ComputeInverseWorld(&skeleton);
    tree.skeletonList.push_back(&skeleton);

    // Images become textures (decoded pixels as B, G, R, A), materials keep
    // their base colour texture.
    std::vector<granny_texture*> textures;
    for (size_t i = 0; i < m.images.size(); i++) {
        const tinygltf::Image& image = m.images[i];
        if (image.width <= 0 || image.height <= 0 || image.component != 4 || image.bits != 8 ||
            image.image.size() != static_cast<size_t>(image.width) * image.height * 4)
            return r.Fail("image " + std::to_string(i) + " is not 8-bit RGBA");
        std::vector<uint8_t>& pixels = tree.blobs.emplace_back(image.image);
        // Swaps red and blue in the tree's own copy of the pixels: opaque red 255, 0, 0, 255
        // becomes 0, 0, 255, 255. The size check above ensures four whole bytes for each pixel.
        for (size_t p = 0; p + 3 < pixels.size(); p += 4) std::swap(pixels[p], pixels[p + 2]);
        std::vector<granny_texture_mip_level>& mips = tree.mipLists.emplace_back();
        mips.push_back({image.width * 4, static_cast<int32_t>(pixels.size()), pixels.data()});
        granny_texture_image& ti = tree.images.emplace_back();
        ti = {1, 0, mips.data()};
        granny_texture& t = tree.textures.emplace_back();
        // The name comes from the image's file path, then its own name, then its number. An
        // embedded "data:" URI is passed over because it holds the picture itself, not a name.
        std::string name = !image.uri.empty() && image.uri.rfind("data:", 0) != 0 ? image.uri
                           : !image.name.empty()                                  ? image.name
                                                                                  : "image_" + std::to_string(i);
        t = {tree.Text(name), 0, image.width, image.height, GrannyRawEncoding, 0, 1, &ti, {nullptr, nullptr}};
        tree.textureList.push_back(&t);
        // One entry is made for each image, in file order, so a glTF image index can be used
        // directly as an index here.
        textures.push_back(&t);
    }
    std::vector<granny_material*> materials;
    for (size_t i = 0; i < m.materials.size(); i++) {
        const tinygltf::Material& gm = m.materials[i];
        granny_material& mat = tree.materials.emplace_back();
        mat = {tree.Text(gm.name.empty() ? "material_" + std::to_string(i) : gm.name),
               0,
               0,
               nullptr,
               nullptr,
               MakeExtended(tree, Extras(gm.extras))};
        int texture = gm.pbrMetallicRoughness.baseColorTexture.index;
        if (texture >= 0) {
            if (static_cast<size_t>(texture) >= m.textures.size())
                return r.Fail("material " + std::to_string(i) + " names a missing texture");
            int source = m.textures[texture].source;
            if (source < 0 || static_cast<size_t>(source) >= textures.size())
                return r.Fail("texture " + std::to_string(texture) + " names a missing image");
            // The texture hangs on a second material, named after the image, which the first one
            // reaches through its "color" map. mat is still used after this insertion, so the
            // container must keep its elements in place as it grows.
            granny_material& colour = tree.materials.emplace_back();
            colour = {textures[source]->FromFileName, 0, 0, nullptr, textures[source], {nullptr, nullptr}};
            granny_material_map& map = tree.maps.emplace_back();
            map = {"color", &colour};
            mat.MapCount = 1;
            mat.Maps = &map;
        }
        tree.materialList.push_back(&mat);
        materials.push_back(&mat);
    }
    // Colour materials after the ones meshes name, so that indices stay.
    for (granny_material& mat : tree.materials)
        if (mat.Texture) tree.materialList.push_back(&mat);

    // Meshes: the triangle primitives of each mesh a node holds, one
    // triangle group per primitive.
    std::vector<granny_model_mesh_binding>& meshBindings = tree.meshBindings.emplace_back();
    // Meshes are visited through nodes, so one that two nodes hold is written twice, each time
    // with the bindings of its node, and one that no node holds is not written.
    for (size_t n = 0; n < nodeCount; n++) {
        const tinygltf::Node& node = m.nodes[n];
        if (node.mesh < 0) continue;
        if (static_cast<size_t>(node.mesh) >= m.meshes.size())
            return r.Fail("node " + std::to_string(n) + " names a missing mesh");
        const tinygltf::Mesh& gmesh = m.meshes[node.mesh];
        std::string meshName = gmesh.name.empty() ? "mesh_" + std::to_string(node.mesh) : gmesh.name;
        // A skin index out of range counts as no skin: the mesh is then bound rigidly to one bone.
        const tinygltf::Skin* skin =
            node.skin >= 0 && static_cast<size_t>(node.skin) < m.skins.size() ? &m.skins[node.skin] : nullptr;
        std::vector<Vertex> vertices;
        std::vector<uint32_t> indices;
        std::vector<granny_tri_material_group>& groups = tree.groupLists.emplace_back();
        std::vector<granny_material_binding>& mb = tree.materialBindings.emplace_back();
        // Primitives sharing a material share one binding, and a primitive without a material uses
        // the null key. Materials A, B, A give bindings 0 and 1 and groups pointing at 0, 1, 0.
        std::map<granny_material*, int> bindingOf;
        for (const tinygltf::Primitive& p : gmesh.primitives) {
            // Points, lines, strips and fans are passed over without an error. tinygltf leaves
            // mode at -1 when it is not set, which is taken as triangles.
            if (p.mode != TINYGLTF_MODE_TRIANGLES && p.mode != -1) continue;
            auto pos = p.attributes.find("POSITION");
            if (pos == p.attributes.end()) return r.Fail("mesh " + meshName + " has a primitive without positions");
            std::vector<double> position, normal, uv, joint, weight, index;
            int w = 0;
            if (!r.Read(pos->second, &position, &w, 3)) return false;
            size_t count = position.size() / 3;
            // An attribute that is absent succeeds and leaves its list empty, which the vertex
            // loop below reads as "not given". One that is present must have exactly one element
            // for each position, or the loop would read past its end.
            auto optional = [&](const char* name, std::vector<double>* values, int width) {
                auto it = p.attributes.find(name);
                if (it == p.attributes.end()) return true;
                int got = 0;
                if (!r.Read(it->second, values, &got, width)) return false;
                if (values->size() != count * width)
                    return r.Fail("mesh " + meshName + ": " + name + " does not match the positions");
                return true;
            };
            if (!optional("NORMAL", &normal, 3) || !optional("TEXCOORD_0", &uv, 2) ||
                !optional("JOINTS_0", &joint, 4) || !optional("WEIGHTS_0", &weight, 4))
                return false;
            // All primitives of a mesh go into one vertex list. first is where this one's vertices
            // begin, and the limit applies to the running total.
            size_t first = vertices.size();
            if (first + count > 65535u * 256u) return r.Fail("mesh " + meshName + " has too many vertices");
            for (size_t v = 0; v < count; v++) {
                Vertex x{};
                for (int c = 0; c < 3; c++) x.position[c] = static_cast<float>(position[3 * v + c]);
                if (!normal.empty())
                    for (int c = 0; c < 3; c++) x.normal[c] = static_cast<float>(normal[3 * v + c]);
                if (!uv.empty())
                    for (int c = 0; c < 2; c++) x.uv[c] = static_cast<float>(uv[2 * v + c]);
                if (!joint.empty() && skin) {
                    for (int c = 0; c < 4; c++) {
                        double j = joint[4 * v + c];
                        // The joint number stays in the skin's own order and is not changed to a
                        // bone index. The bone bindings are filled in that same order further
                        // down, so the depth sort does not disturb it. It also has to fit in the
                        // 8-bit field.
                        if (j < 0 || j >= skin->joints.size() || j > 255)
                            return r.Fail("mesh " + meshName + " names a joint outside its skin");
                        x.bones[c] = static_cast<uint8_t>(j);
                        // Joints without weights put the full weight on the first of the four.
                        // Weights are stored in 255ths: 0.25 gives 63.75, which rounds to 64.
                        double wt = weight.empty() ? (c == 0) : weight[4 * v + c];
                        x.weights[c] = static_cast<uint8_t>(std::lround(std::clamp(wt, 0.0, 1.0) * 255));
                    }
                } else {
                    // Without joints or a skin, the vertex follows binding 0 alone, at full
                    // weight.
                    x.weights[0] = 255;
                }
                vertices.push_back(x);
            }
            size_t firstIndex = indices.size();
            if (p.indices >= 0) {
                if (!r.Read(p.indices, &index, &w, 1)) return false;
            } else {
                // A primitive without indices uses its vertices in order, so the checks and the
                // offset below serve both kinds.
                for (size_t v = 0; v < count; v++) index.push_back(static_cast<double>(v));
            }
            if (index.size() % 3) return r.Fail("mesh " + meshName + " has a partial triangle");
            for (double i : index) {
                // The index is tested against this primitive's own vertices before it is moved
                // into the shared list. With first = 100 and 24 vertices, index 2 becomes 102,
                // while index 24 is refused instead of reaching into the next primitive.
                if (i < 0 || i >= static_cast<double>(count))
                    return r.Fail("mesh " + meshName + " has an index outside its vertices");
                indices.push_back(static_cast<uint32_t>(first + static_cast<size_t>(i)));
            }
            granny_material* material = nullptr;
            if (p.material >= 0) {
                if (static_cast<size_t>(p.material) >= materials.size())
                    return r.Fail("mesh " + meshName + " names a missing material");
                material = materials[p.material];
            }
            int binding = 0;
            if (!bindingOf.count(material)) {
                bindingOf[material] = static_cast<int>(mb.size());
                mb.push_back({material});
            }
            binding = bindingOf[material];
            // Groups count in triangles, not indices: a primitive starting at index 36 with 12
            // indices is stored as first triangle 12, count 4.
            groups.push_back({binding, static_cast<int32_t>(firstIndex / 3), static_cast<int32_t>(index.size() / 3)});
        }
        // A mesh with no triangle draws nothing: it is left out.
        if (indices.empty()) continue;
        // The vertices and indices are copied into blobs the tree owns, because the local vectors
        // end with this pass of the loop while the tree is written only at the end.
        std::vector<uint8_t>& vbytes = tree.blobs.emplace_back(vertices.size() * sizeof(Vertex));
        memcpy(vbytes.data(), vertices.data(), vbytes.size());
        granny_vertex_data& vd = tree.vertexData.emplace_back();
        vd = {kVertexType, static_cast<int32_t>(vertices.size()), 0, vbytes.data()};
        std::vector<uint8_t>& ibytes = tree.blobs.emplace_back(indices.size() * 4);
        memcpy(ibytes.data(), indices.data(), ibytes.size());
        granny_tri_topology& topology = tree.topologies.emplace_back();
        topology = {};
        topology.GroupCount = static_cast<int32_t>(groups.size());
        topology.Groups = groups.data();
        topology.IndexCount = static_cast<int32_t>(indices.size());
        topology.Indices = reinterpret_cast<int32_t*>(ibytes.data());
        std::vector<granny_bone_binding>& bb = tree.boneBindings.emplace_back();
        if (skin) {
            // One binding for each skin joint, in skin order, matching the numbers stored in the
            // vertices. A joint that is not in the skeleton, as can happen with a second skin,
            // takes the name of bone 0 so that the later entries keep their places.
            for (int j : skin->joints) bb.push_back({bones[boneOfNode.count(j) ? boneOfNode[j] : 0].Name});
        } else {
            // A mesh without a skin follows its own node if that node is a bone, and otherwise
            // bone 0.
            bb.push_back({bones[boneOfNode.count(static_cast<int>(n)) ? boneOfNode[static_cast<int>(n)] : 0].Name});
        }
        // A material binding list without a material is kept empty.
        bool anyMaterial =
            std::any_of(mb.begin(), mb.end(), [](const granny_material_binding& x) { return x.Material; });
        // If only some primitives have a material, the null binding stays in the list, because the
        // group indices count it.
        granny_mesh& mesh = tree.meshes.emplace_back();
        mesh = {tree.Text(meshName),
                &vd,
                &topology,
                anyMaterial ? static_cast<int32_t>(mb.size()) : 0,
                static_cast<int32_t>(bb.size()),
                anyMaterial ? mb.data() : nullptr,
                bb.data(),
                MakeExtended(tree, Extras(gmesh.extras))};
        if (!anyMaterial)
            for (granny_tri_material_group& g : groups) g.MaterialIndex = 0;
        tree.meshList.push_back(&mesh);
        meshBindings.push_back({&mesh});
    }

    granny_model& model = tree.models.emplace_back();
    model = {};
    // The track groups of the animations use this same text as their name, so the two have to
    // change together.
    model.Name = tree.Text("Master");
    model.Skeleton = &skeleton;
    GrannyMakeIdentity(&model.InitialPlacement);
    model.MeshBindingCount = static_cast<int32_t>(meshBindings.size());
    model.MeshBindings = meshBindings.empty() ? nullptr : meshBindings.data();
    // A missing or invalid default scene falls back to scene 0. The next line reads it only when
    // there is a scene at all.
    int scene = m.defaultScene >= 0 && static_cast<size_t>(m.defaultScene) < m.scenes.size() ? m.defaultScene : 0;
    if (!m.scenes.empty()) model.ExtendedData = MakeExtended(tree, Extras(m.scenes[scene].extras));
    tree.modelList.push_back(&model);

    // Animations, each its own file: one track group named after the model.
    std::set<std::string> animationNames;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> animationFiles;
    for (size_t i = 0; i < m.animations.size(); i++) {
        const tinygltf::Animation& ga = m.animations[i];
        std::string name = ga.name.empty() ? "animation_" + std::to_string(i) : ga.name;
        if (!PlainName(name)) return r.Fail("animation name " + name + " is not a plain file name");
        if (!animationNames.insert(name).second) return r.Fail("animation name " + name + " is used twice");
        // Each animation gets a tree of its own that ends with this pass of the loop. Only the
        // finished bytes are kept, so nothing in the model's tree may point into it.
        Tree at;
        granny_art_tool_info& aart = at.arts.emplace_back();
        aart = art;
        at.info.ArtToolInfo = &aart;
        std::vector<granny_transform_track>& tracks = at.trackLists.emplace_back(bones.size());
        std::vector<bool> used(bones.size(), false);
        float duration = 0;
        for (size_t b = 0; b < bones.size(); b++) {
            tracks[b] = {};
            tracks[b].Name = at.Text(bones[b].Name);
        }
        for (const tinygltf::AnimationChannel& c : ga.channels) {
            // Channels that move a node outside the skeleton are dropped before their sampler is
            // looked at, so a fault in such a sampler does not stop the import.
            if (!boneOfNode.count(c.target_node)) continue;
            if (c.sampler < 0 || static_cast<size_t>(c.sampler) >= ga.samplers.size())
                return r.Fail("animation " + name + " names a missing sampler");
            const tinygltf::AnimationSampler& s = ga.samplers[c.sampler];
            // The curve degree carries the interpolation: 0 holds each key until the next, and 1
            // is linear, which is also used when none is named.
            int degree = 1;
            if (s.interpolation == "STEP")
                degree = 0;
            else if (s.interpolation == "CUBICSPLINE" || (s.interpolation != "LINEAR" && !s.interpolation.empty()))
                return r.Fail("unsupported interpolation " + s.interpolation + " in animation " + name);
            std::vector<double> times, values;
            int w = 0, width = 0;
            if (!r.Read(s.input, &times, &w, 1)) return false;
            // The path sets how many values each key must have. Paths other than these three, such
            // as morph target weights, are skipped.
            if (c.target_path == "translation" || c.target_path == "scale")
                width = 3;
            else if (c.target_path == "rotation")
                width = 4;
            else
                continue;
            if (!r.Read(s.output, &values, &w, width)) return false;
            if (times.empty() || values.size() != times.size() * width)
                return r.Fail("animation " + name + " has keys that do not match their times");
            // Key times must rise strictly. Two equal times are refused too, as they would leave a
            // span of zero length between their keys.
            for (size_t k = 1; k < times.size(); k++)
                if (!(times[k] > times[k - 1])) return r.Fail("animation " + name + " has key times out of order");
            std::vector<float> knots(times.begin(), times.end());
            std::vector<float> controls;
            for (size_t k = 0; k < times.size(); k++) {
                if (c.target_path == "scale") {
                    // A scale key is widened to a 3 x 3 matrix with the factors at places 0, 4 and
                    // 8, so 2, 3, 4 becomes 2 0 0, 0 3 0, 0 0 4. That gives 9 controls a knot,
                    // against 3 for a translation and 4 for a rotation.
                    float sc[9] = {0};
                    for (int d = 0; d < 3; d++) sc[4 * d] = static_cast<float>(values[3 * k + d]);
                    controls.insert(controls.end(), sc, sc + 9);
                } else {
                    for (int d = 0; d < width; d++) controls.push_back(static_cast<float>(values[width * k + d]));
                }
            }
            // The animation lasts until the latest final key of the channels kept, counted from
            // time 0 and not from the first key.
            duration = std::max(duration, knots.back());
            int bone = boneOfNode[c.target_node];
            granny_curve curve{degree,
                               static_cast<int32_t>(knots.size()),
                               at.Floats(knots),
                               static_cast<int32_t>(controls.size()),
                               0,
                               at.Floats(controls)};
            // A bone has one curve for each kind of movement, so a later channel with the same
            // bone and path replaces the earlier one.
            if (c.target_path == "translation")
                tracks[bone].PositionCurve = curve;
            else if (c.target_path == "rotation")
                tracks[bone].OrientationCurve = curve;
            else
                tracks[bone].ScaleShearCurve = curve;
            used[bone] = true;
        }
        // Only the bones the animation moves get a track.
        std::vector<granny_transform_track>& kept = at.trackLists.emplace_back();
        for (size_t b = 0; b < bones.size(); b++)
            if (used[b]) kept.push_back(tracks[b]);
        granny_track_group& group = at.groups.emplace_back();
        group = {};
        group.Name = at.Text("Master");
        group.TransformTrackCount = static_cast<int32_t>(kept.size());
        // An animation that moves no bone is still written, with a count of 0 and a null track
        // pointer.
        group.TransformTracks = kept.empty() ? nullptr : kept.data();
        GrannyMakeIdentity(&group.InitialPlacement);
        std::vector<granny_track_group*>& groups = at.groupPointers.emplace_back();
        groups.push_back(&group);
        granny_animation& animation = at.animations.emplace_back();
        animation = {at.Text(name), duration, 1.0f / 30.0f, 1, 0, groups.data()};
        at.animationList.push_back(&animation);
        std::vector<uint8_t> image;
        if (!GrannyWriteFileImage(at.Finish(at.Text(name + ".gr2")), 0, image))
            return r.Fail("animation " + name + ": " + GrannyGetLastError());
        animationFiles.emplace_back(name, std::move(image));
    }

    std::vector<uint8_t> image;
    if (!GrannyWriteFileImage(tree.Finish(tree.Text("model.gr2")), 0, image))
        return r.Fail(std::string("the model: ") + GrannyGetLastError());
    // The result is handed over only here, after the model and all the animations have been
    // written, so a caller does not see a partial import.
    out->model = std::move(image);
    out->animations = std::move(animationFiles);
    return true;
}

}  // namespace modelc
