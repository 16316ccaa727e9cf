/*
 * Fills in the last parts of a model tree and prints finished trees as text, with whole-file
 * reading and writing beside them. A tree's records are linked by raw pointers into the storage of
 * its Tree, so that Tree has to outlive whatever uses the root or the variants made here.
 * MakeExtended packs named values into a type description and a matching byte object, and
 * DumpExtended walks such a pair member by member. DumpTree goes through textures, materials,
 * models, meshes and animations in a fixed order and appends each record to one string.
 */
#include "tools/modelc/tree.h"

#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace modelc {

// Each count is paired with the address of its pointer list, or null when the list is empty. The
// addresses are those of the vectors' own storage, so a later push to a list could reallocate it
// and leave the root pointing at freed memory. The returned root is a member of the Tree, not a
// copy.
granny_file_info* Tree::Finish(const char* fromFileName) {
    info.FromFileName = fromFileName;
    info.TextureCount = static_cast<int32_t>(textureList.size());
    info.Textures = textureList.empty() ? nullptr : textureList.data();
    info.MaterialCount = static_cast<int32_t>(materialList.size());
    info.Materials = materialList.empty() ? nullptr : materialList.data();
    info.SkeletonCount = static_cast<int32_t>(skeletonList.size());
    info.Skeletons = skeletonList.empty() ? nullptr : skeletonList.data();
    info.MeshCount = static_cast<int32_t>(meshList.size());
    info.Meshes = meshList.empty() ? nullptr : meshList.data();
    info.ModelCount = static_cast<int32_t>(modelList.size());
    info.Models = modelList.empty() ? nullptr : modelList.data();
    info.AnimationCount = static_cast<int32_t>(animationList.size());
    info.Animations = animationList.empty() ? nullptr : animationList.data();
    return &info;
}

// Builds the type list and the object in the same order, since a reader finds a value only by
// adding up the sizes of the members before it. Names and string values are copied into the tree,
// so the caller's list may go away afterwards.
granny_variant MakeExtended(Tree& tree, const std::vector<ExtValue>& values) {
    if (values.empty()) return {nullptr, nullptr};
    // Pointer slots must lie on 8-byte boundaries and members follow each
    // other without padding: the strings go first.
    std::vector<ExtValue> ordered;
    // Two passes keep the given order within each half: real A, string B, integer C becomes B, A,
    // C at offsets 0, 8 and 12.
    for (const ExtValue& v : values)
        if (v.kind == GrannyStringMember) ordered.push_back(v);
    for (const ExtValue& v : values)
        if (v.kind != GrannyStringMember) ordered.push_back(v);
    std::vector<granny_data_type_definition>& type = tree.types.emplace_back();
    size_t size = 0;
    for (const ExtValue& v : ordered) {
        // A width of 0 stands for a single value, which DumpExtended counts as one element.
        type.push_back({v.kind, 0, tree.Text(v.name), nullptr});
        size += v.kind == GrannyStringMember ? 8 : 4;
    }
    // The end member is what stops a walk over the type, as no count is stored.
    type.push_back({GrannyEndMember, 0, nullptr, nullptr});
    // The object starts as zeros and is eight bytes longer than its members: B, A, C take 16
    // bytes, so 24 are allocated.
    std::vector<uint8_t>& object = tree.blobs.emplace_back(size + 8, 0);
    size_t at = 0;
    for (const ExtValue& v : ordered) {
        if (v.kind == GrannyStringMember) {
            const char* text = tree.Text(v.text);
            // The slot holds the pointer itself, not the characters, and takes 8 bytes, so
            // pointers must be 64 bits wide.
            memcpy(&object[at], &text, 8);
            at += 8;
        } else if (v.kind == GrannyReal32Member) {
            memcpy(&object[at], &v.real, 4);
            at += 4;
        } else {
            memcpy(&object[at], &v.integer, 4);
            at += 4;
        }
    }
    // The addresses are taken only now, because the pushes above may have moved the type's
    // storage.
    return {type.data(), object.data()};
}

// Works through the bones in index order, building each world matrix from the parent's. A parent
// must therefore come before its children; otherwise its matrix would still be all zeros when it
// is used.
void ComputeInverseWorld(granny_skeleton* s) {
    std::vector<float> world(16 * static_cast<size_t>(s->BoneCount));
    for (int32_t i = 0; i < s->BoneCount; i++) {
        float local[16];
        GrannyBuildCompositeTransform4x4(&s->Bones[i].LocalTransform, local);
        if (s->Bones[i].ParentIndex >= 0)
            GrannyMatrixMultiply4x4(&world[16 * i], local, &world[16 * s->Bones[i].ParentIndex]);
        else
            memcpy(&world[16 * i], local, sizeof local);
        // A matrix that has no inverse, as with a scale of zero, gets the identity so that the
        // bone still holds defined values.
        if (!GrannyMatrixInvert4x4(s->Bones[i].InverseWorld4x4, &world[16 * i]))
            GrannyMakeIdentity4x4(s->Bones[i].InverseWorld4x4);
    }
}

namespace {

// Nine significant digits are enough to tell any two 32-bit floats apart: 0.1f prints as
// 0.100000001, and 1 stays 1.
std::string G(double v) {
    char text[64];
    snprintf(text, sizeof text, "%.9g", v);
    return text;
}

// A null string prints as an empty pair of quotes, so the field keeps its place in the line.
std::string Q(const char* s) { return std::string("\"") + (s ? s : "") + "\""; }

// Degree and knot count only, such as 2/31; the knots themselves are not dumped.
std::string Curve(const granny_curve& c) { return std::to_string(c.Degree) + "/" + std::to_string(c.KnotCount); }

// Prints one line for each member, reading at a running offset that follows the type list. Values
// are copied out with memcpy because members are packed and need not be aligned. For an array of a
// known kind only the first element is shown.
void DumpExtended(std::string& out, const char* ownerKind, const char* owner, const granny_variant& v) {
    if (!v.Type || !v.Object) return;
    const uint8_t* at = static_cast<const uint8_t*>(v.Object);
    for (const granny_data_type_definition* m = v.Type; m->Type != GrannyEndMember; m++) {
        int32_t width = m->ArrayWidth > 0 ? m->ArrayWidth : 1;
        std::string kind, value;
        switch (m->Type) {
        case GrannyReal32Member: {
            float f;
            memcpy(&f, at, 4);
            kind = "real32";
            value = G(f);
            break;
        }
        case GrannyInt32Member: {
            int32_t i;
            memcpy(&i, at, 4);
            kind = "int32";
            value = std::to_string(i);
            break;
        }
        case GrannyUInt32Member: {
            uint32_t u;
            memcpy(&u, at, 4);
            kind = "uint32";
            value = std::to_string(u);
            break;
        }
        case GrannyStringMember: {
            const char* s;
            memcpy(&s, at, 8);
            kind = "string";
            value = Q(s);
            break;
        }
        default:
            // Other kinds are named but not decoded; the step below still moves past them so that
            // later members are read at the right place.
            kind = GrannyGetMemberTypeName(m->Type);
            value = "-";
            break;
        }
        out += std::string("ext ") + ownerKind + " " + Q(owner) + " " + Q(m->Name) + " " + kind + " " + value + "\n";
        // Without a positive reported size, four bytes an element are assumed: a width of 3 steps
        // 12 bytes.
        at += GrannyGetMemberTypeSize(m) > 0 ? GrannyGetMemberTypeSize(m) : 4 * width;
    }
}

}  // namespace

std::string DumpTree(const granny_file_info* info, const std::string& fileName, size_t bytes, bool engineBasis) {
    std::string out =
        "file " + fileName + " bytes " + std::to_string(bytes) + " basis " + (engineBasis ? "engine" : "source") + "\n";
    for (int32_t i = 0; i < info->TextureCount; i++) {
        const granny_texture* t = info->Textures[i];
        std::string encoding =
            t->Encoding == GrannyS3TCEncoding ? "s3tc" + std::to_string(t->SubFormat) : std::string("raw");
        // The count comes from the first image only, and is 0 for a texture without images.
        int32_t mips = t->ImageCount > 0 && t->Images ? t->Images[0].MipLevelCount : 0;
        out += "texture " + Q(t->FromFileName) + " " + std::to_string(t->Width) + " " + std::to_string(t->Height) +
               " " + encoding + " mips " + std::to_string(mips) + "\n";
    }
    for (int32_t i = 0; i < info->MaterialCount; i++) {
        const granny_material* m = info->Materials[i];
        const char* color = nullptr;
        // The first map used as "color", in any letter case, that leads to a named texture wins.
        // Failing that the material's own texture is taken, and "-" is printed if there is none.
        for (int32_t k = 0; k < m->MapCount && !color; k++)
            if (m->Maps[k].Usage && strcasecmp(m->Maps[k].Usage, "color") == 0 && m->Maps[k].Material &&
                m->Maps[k].Material->Texture)
                color = m->Maps[k].Material->Texture->FromFileName;
        if (!color && m->Texture) color = m->Texture->FromFileName;
        out += "material " + Q(m->Name) + " color " + Q(color ? color : "-") + "\n";
        DumpExtended(out, "material", m->Name, m->ExtendedData);
    }
    for (int32_t i = 0; i < info->ModelCount; i++) {
        const granny_model* m = info->Models[i];
        const granny_skeleton* s = m->Skeleton;
        const granny_transform& p = m->InitialPlacement;
        out += "model " + Q(m->Name) + " skeleton " + Q(s ? s->Name : "") + " bones " +
               std::to_string(s ? s->BoneCount : 0) + " meshes " + std::to_string(m->MeshBindingCount) + " placement " +
               G(p.Position[0]) + " " + G(p.Position[1]) + " " + G(p.Position[2]) + " " + G(p.Orientation[0]) + " " +
               G(p.Orientation[1]) + " " + G(p.Orientation[2]) + " " + G(p.Orientation[3]) + "\n";
        DumpExtended(out, "model", m->Name, m->ExtendedData);
        // A model without a skeleton prints 0 bones above and skips this loop.
        for (int32_t b = 0; s && b < s->BoneCount; b++) {
            const granny_bone& bone = s->Bones[b];
            const granny_transform& t = bone.LocalTransform;
            out += "bone " + std::to_string(b) + " " + Q(bone.Name) + " parent " + std::to_string(bone.ParentIndex) +
                   " pos " + G(t.Position[0]) + " " + G(t.Position[1]) + " " + G(t.Position[2]) + " rot " +
                   G(t.Orientation[0]) + " " + G(t.Orientation[1]) + " " + G(t.Orientation[2]) + " " +
                   G(t.Orientation[3]) + "\n";
            DumpExtended(out, "bone", bone.Name, bone.ExtendedData);
        }
    }
    for (int32_t i = 0; i < info->MeshCount; i++) {
        const granny_mesh* m = info->Meshes[i];
        out += "mesh " + Q(m->Name) + " vertices " + std::to_string(GrannyGetMeshVertexCount(m)) + " indices " +
               std::to_string(GrannyGetMeshIndexCount(m)) + " rigid " + (GrannyMeshIsRigid(m) ? "1" : "0") + " groups";
        // Each group prints as material:first triangle:triangle count, so 1:120:36 is 36 triangles
        // from number 120 on with material 1.
        const granny_tri_material_group* g = GrannyGetMeshTriangleGroups(m);
        for (int32_t k = 0; k < GrannyGetMeshTriangleGroupCount(m); k++)
            out += " " + std::to_string(g[k].MaterialIndex) + ":" + std::to_string(g[k].TriFirst) + ":" +
                   std::to_string(g[k].TriCount);
        out += "\n";
    }
    for (int32_t i = 0; i < info->AnimationCount; i++) {
        const granny_animation* a = info->Animations[i];
        // The total runs over all track groups: groups of 20 and 5 tracks print 25.
        int tracks = 0;
        for (int32_t g = 0; g < a->TrackGroupCount; g++) tracks += a->TrackGroups[g]->TransformTrackCount;
        out += "animation " + Q(a->Name) + " duration " + G(a->Duration) + " tracks " + std::to_string(tracks) + "\n";
        for (int32_t g = 0; g < a->TrackGroupCount; g++) {
            const granny_track_group* group = a->TrackGroups[g];
            for (int32_t t = 0; t < group->TransformTrackCount; t++) {
                const granny_transform_track& tr = group->TransformTracks[t];
                out += "track " + Q(group->Name) + " " + Q(tr.Name) + " pos " + Curve(tr.PositionCurve) + " rot " +
                       Curve(tr.OrientationCurve) + " scale " + Curve(tr.ScaleShearCurve) + "\n";
            }
        }
    }
    return out;
}

// The target is touched only by the final rename, so a failed write leaves an earlier file there
// as it was.
bool WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes, std::string* why) {
    std::string temporary = path + ".part";
    FILE* f = fopen(temporary.c_str(), "wb");
    if (!f) {
        *why = "cannot write " + path + ": " + strerror(errno);
        return false;
    }
    bool ok = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The close comes first in the expression so that it runs even after a short write. Its result
    // counts because buffered bytes may reach the disk, and fail, only then.
    ok = (fclose(f) == 0) && ok;
    std::error_code error;
    if (ok) std::filesystem::rename(temporary, path, error);
    if (!ok || error) {
        // The outcome is already decided here, so reusing the error variable for the clean-up
        // loses nothing.
        std::filesystem::remove(temporary, error);
        *why = "cannot write " + path;
        return false;
    }
    return true;
}

bool ReadWhole(const std::string& path, std::vector<uint8_t>* bytes, std::string* why) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *why = "cannot read " + path;
        return false;
    }
    // Replaces whatever the vector held; an empty file gives an empty vector and still counts as
    // read.
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        *why = "cannot read " + path;
        return false;
    }
    return true;
}

}  // namespace modelc
