// The demo set: a low-poly model for every model id the demo tables name,
// each its own shape and colour, the animations their kinds play (one
// animation a file), the rank textures of every texture set and the three
// binding tables. Made from integers and fixed arithmetic only, so two runs
// write the same bytes.
#include "tools/modelc/demo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "shared/render/dxutil.h"
#include "tools/modelc/figure.h"
#include "tools/modelc/tree.h"

namespace modelc {

namespace {

constexpr float kPi = 3.14159265358979f;

// A scaffold and a crown are the two construction pieces of a Quelmoor
// building: beams run from the scaffold's posts to the crown over it.
enum Kind {
    kUnit,
    kKest,
    kAir,
    kBuilding,
    kDecoration,
    kProjectile,
    kEffect,
    kMarker,
    kWeapon,
    kGlow,
    kChest,
    kScaffold,
    kCrown
};
const char* const kKindNames[] = {"unit",   "kest",   "air",  "building", "decoration", "projectile", "effect",
                                  "marker", "weapon", "glow", "chest",    "scaffold",   "crown"};
constexpr int kConstructionSlot = 27;  // the construction state's animation slot
constexpr int kBeams = 4;              // beams between the pieces
constexpr int kFrontPlaces = 3;        // a building's places for the menu scene's units

constexpr int kBuiltInMarkerModels[] = {1605, 1606};

struct DemoModel {
    int id;
    Kind kind;
    std::string set;        // texture set: faction and kind
    std::string className;  // chooses the attack slot
    std::string name;       // the first definition's name
    std::string race;
    std::string rank;  // Troop, Knight, Kest, Monster
};

// One animation file: its name, the slot it is bound to (-1: none) and its
// length in whole game frames of 0.02 s.
struct DemoAnim {
    std::string name;
    int slot;
    int frames;
};

std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> cells;
    size_t at = 0;
    for (;;) {
        size_t end = line.find('\t', at);
        cells.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    if (!cells.empty() && !cells.back().empty() && cells.back().back() == '\r') cells.back().pop_back();
    return cells;
}

// The rows of a table as header -> cell maps; false when unreadable.
bool ReadTable(const std::string& path, std::vector<std::map<std::string, std::string>>* rows, std::string* why) {
    std::ifstream in(path);
    if (!in) {
        *why = "cannot read " + path;
        return false;
    }
    std::string line;
    if (!std::getline(in, line)) {
        *why = path + ": no header";
        return false;
    }
    std::vector<std::string> header = SplitTabs(line);
    while (std::getline(in, line)) {
        if (line.empty() || line == "\r") continue;
        std::vector<std::string> cells = SplitTabs(line);
        std::map<std::string, std::string> row;
        for (size_t i = 0; i < header.size() && i < cells.size(); i++) row[header[i]] = cells[i];
        rows->push_back(row);
    }
    return true;
}

std::string Initials(const std::string& faction) {
    std::string out;
    bool start = true;
    for (char c : faction) {
        if (c == ' ') {
            start = true;
        } else if (start) {
            out += static_cast<char>(tolower(static_cast<unsigned char>(c)));
            start = false;
        }
    }
    return out.empty() ? "none" : out;
}

int ToInt(const std::string& s) { return atoi(s.c_str()); }

bool IsUnitLike(Kind k) { return k == kUnit || k == kKest || k == kAir; }

const char* AnimGroup(Kind k) {
    if (IsUnitLike(k)) return "unit";
    if (k == kBuilding) return "building";
    if (k == kScaffold) return "scaffold";
    return "prop";
}

// Attack kinds by class: the slot of the model's weapon.
int AttackSlot(const std::string& className) {
    static const std::map<std::string, int> slots = {{"Warrior", 20}, {"Paladin", 21}, {"Cleric", 22},
                                                     {"Ranger", 26},  {"Siege", 26},   {"Bard", 25}};
    auto it = slots.find(className);
    return it == slots.end() ? 25 : it->second;
}

std::vector<DemoAnim> Animations() {
    std::vector<DemoAnim> a = {{"unit_Idle", 0, 100},
                               {"unit_Idle_1", 1, 120},
                               {"unit_Idle_2", 2, 80},
                               {"unit_Walk", 7, 50},
                               {"unit_Run", -1, 30},
                               {"unit_Dying", 9, 60},
                               {"unit_Dead", 10, 20},
                               {"unit_Victory", 13, 100},
                               {"unit_1HS", 20, 40},
                               {"unit_2HS", 21, 45},
                               {"unit_1HB", 22, 40},
                               {"unit_2HB", 23, 45},
                               {"unit_1HP", 24, 40},
                               {"unit_HTH", 25, 35},
                               {"unit_Ranged", 26, 50},
                               {"unit_Special_1", 14, 70},
                               {"unit_Special_2", 15, 70},
                               {"unit_Special_3", 16, 70},
                               {"unit_Special_4", 17, 70},
                               {"building_Idle", 0, 100},
                               {"building_Construction", 27, 150},
                               {"building_Repair", 28, 50},
                               {"building_Deconstruction", 29, 100},
                               {"building_Damage", 30, 30},
                               {"building_Unit_Building", 31, 50},
                               {"building_Unit_Finished", 32, 25},
                               {"building_Start_Unit_Building", 33, 25},
                               {"building_End_Unit_Building", 34, 25},
                               {"prop_Idle", 0, 50}};
    return a;
}

std::vector<std::string> BoneNames(Kind k) {
    std::vector<std::string> b = {"Master"};
    if (IsUnitLike(k)) {
        for (const char* n : {"Pelvis", "COG", "Head", "Right_Wrist", "Left_Wrist"}) b.push_back(n);
        for (int i = 1; i <= 8; i++) b.push_back("Emitter_" + std::to_string(i));
        if (k == kAir) b.push_back("Tail_A");
        // The limbs come after the bones the game finds by name, which keep
        // their places.
        for (const std::string& limb : FigureLimbBones()) b.push_back(limb);
    } else if (k == kWeapon) {
        // The blade's effect runs from its foot to its tip.
        for (const char* n : {"handle_0", "Emitter_1", "Emitter_2"}) b.push_back(n);
    } else if (k == kBuilding) {
        for (int i = 1; i <= 8; i++) b.push_back("Emitter_" + std::to_string(i));
        for (int i = 1; i <= 3; i++) b.push_back("Damage_" + std::to_string(i));
        // Where the menu scenes stand their units: after the bones the game
        // finds, which keep their places.
        for (int i = 1; i <= kFrontPlaces; i++) b.push_back("Front_" + std::to_string(i));
    } else if (k == kScaffold || k == kCrown) {
        for (int i = 1; i <= kBeams; i++) b.push_back("Emitter_" + std::to_string(i));
    }
    return b;
}

int ParentOf(Kind k, const std::string& name, const std::vector<std::string>& names) {
    if (name == "Master") return -1;
    if (!IsUnitLike(k)) return 0;
    for (const std::string& limb : FigureLimbBones())
        if (name == limb) {
            std::string parent = FigureLimbParent(limb);
            for (size_t i = 0; i < names.size(); i++)
                if (names[i] == parent) return static_cast<int>(i);
        }
    if (name == "Pelvis") return 0;
    if (name == "COG") return 1;
    if (name == "Head" || name == "Right_Wrist" || name == "Left_Wrist" || name == "Tail_A") return 2;
    return 2;  // emitters ride on the body
}

// A building's places for the menu scene's units, on the ground in front of
// it as the menu's camera sees it: the camera stands out along -x and -y
// (the units' portrait camera file, turned to the scene's origin), so the
// places stand in a row across that diagonal, clear of the walls, each
// turned so that the figure standing on it (which faces its +x) faces the
// camera, the outer ones turned a little to either side.
void FrontPlace(int n, granny_transform* place) {
    // The row is drawn a little to the left of the scene's middle, which
    // stands near the window's right edge (the menu takes its left part).
    const float out = 230.0f, spread = 105.0f, shift = -35.0f;
    float across = spread * static_cast<float>(n - 2) + shift;  // places 1..3 from left to right
    // The diagonal towards the camera and the one across it.
    const float d = 0.70710678f;
    GrannyMakeIdentity(place);
    place->Flags = GrannyHasPosition | GrannyHasOrientation;
    place->Position[0] = -out * d + across * d;
    place->Position[1] = -out * d - across * d;
    place->Position[2] = 0.0f;
    float turn = 1.25f * kPi - 0.25f * static_cast<float>(n - 2);
    place->Orientation[0] = 0.0f;  // x, y, z, w: a turn about z
    place->Orientation[1] = 0.0f;
    place->Orientation[2] = std::sin(turn * 0.5f);
    place->Orientation[3] = std::cos(turn * 0.5f);
}

// The portrait camera's placement for a unit of the height: it stands in
// front of the model (its +x side), turned a little round it, just above
// the head (the head bone stands at 0.95 of the height), and looks down at
// the upper body so that the head sits high in the picture. A camera model's orientation is read as the Maya camera's: its
// angles (ax, ay, az) give the view's turn about z as az + half a turn and
// its pitch down as -ay. Hence az is the side angle, which must not be 0
// (a zero angle keeps the camera's own default, looking away), and
// ay = -pitch; the quaternion is the turn about z after the one about y.
void PortraitPlacement(float height, granny_transform* place) {
    const float side = kPi / 9.0f;  // 20 degrees round from the front
    const float distance = 1.05f * height, eye = 1.0f * height, target = 0.75f * height;
    GrannyMakeIdentity(place);
    place->Flags = GrannyHasPosition | GrannyHasOrientation;
    place->Position[0] = distance * std::cos(side);
    place->Position[1] = distance * std::sin(side);
    place->Position[2] = eye;
    float pitch = std::atan2(eye - target, distance);
    float cz = std::cos(side * 0.5f), sz = std::sin(side * 0.5f);
    float cy = std::cos(-pitch * 0.5f), sy = std::sin(-pitch * 0.5f);
    place->Orientation[0] = -sz * sy;  // x, y, z, w
    place->Orientation[1] = cz * sy;
    place->Orientation[2] = sz * cy;
    place->Orientation[3] = cz * cy;
}

// A small deterministic mix of the model id.
uint32_t Mix(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

granny_mesh* AddMesh(Tree& tree, const std::string& name, const std::vector<Vertex>& vertices,
                     const std::vector<uint16_t>& indices, granny_material* material,
                     const std::vector<std::string>& bones) {
    std::vector<uint8_t>& vbytes = tree.blobs.emplace_back(vertices.size() * sizeof(Vertex));
    memcpy(vbytes.data(), vertices.data(), vbytes.size());
    granny_vertex_data& vd = tree.vertexData.emplace_back();
    vd = {kVertexType, static_cast<int32_t>(vertices.size()), 0, vbytes.data()};
    std::vector<uint8_t>& ibytes = tree.blobs.emplace_back(indices.size() * 2);
    memcpy(ibytes.data(), indices.data(), ibytes.size());
    std::vector<granny_tri_material_group>& groups = tree.groupLists.emplace_back();
    groups.push_back({0, 0, static_cast<int32_t>(indices.size() / 3)});
    granny_tri_topology& topology = tree.topologies.emplace_back();
    topology = {};
    topology.GroupCount = 1;
    topology.Groups = groups.data();
    topology.Index16Count = static_cast<int32_t>(indices.size());
    topology.Indices16 = reinterpret_cast<uint16_t*>(ibytes.data());
    std::vector<granny_material_binding>& mb = tree.materialBindings.emplace_back();
    mb.push_back({material});
    std::vector<granny_bone_binding>& bb = tree.boneBindings.emplace_back();
    for (const std::string& b : bones) bb.push_back({tree.Text(b)});
    granny_mesh& mesh = tree.meshes.emplace_back();
    mesh = {tree.Text(name), &vd,       &topology,         1, static_cast<int32_t>(bb.size()),
            mb.data(),       bb.data(), {nullptr, nullptr}};
    tree.meshList.push_back(&mesh);
    return &mesh;
}

// An n-sided prism (or a pyramid when the top shrinks to a point), skinned
// from the lowest bone to the highest as it rises; every face flat, with its
// own vertices and normal.
void Prism(int sides, float radius, float topRadius, float height, uint8_t lowBone, uint8_t highBone,
           std::vector<Vertex>* vertices, std::vector<uint16_t>* indices) {
    FigureMesh mesh;
    AddPrism(&mesh, 0, 0, 0, sides, radius, topRadius, height, lowBone, highBone, kCellCloth);
    uint16_t base = static_cast<uint16_t>(vertices->size());
    for (Vertex v : mesh.vertices) {
        v.uv[0] = (v.position[0] / radius + 1) * 0.5f;
        v.uv[1] = v.position[2] / height;
        vertices->push_back(v);
    }
    for (uint16_t i : mesh.indices) indices->push_back(static_cast<uint16_t>(base + i));
}

// Shaped models are coloured through their set's palette; the others show
// one colour of their own.
bool UsesPalette(Kind k) { return IsUnitLike(k) || k == kBuilding || k == kWeapon || k == kChest; }
bool SetUsesPalette(const std::string& set) {
    for (Kind k : {kUnit, kKest, kAir, kBuilding, kWeapon, kChest}) {
        std::string suffix = std::string("_") + kKindNames[k];
        if (set.size() > suffix.size() && set.compare(set.size() - suffix.size(), suffix.size(), suffix) == 0)
            return true;
    }
    return false;
}

granny_texture* AddColourTexture(Tree& tree, const std::string& name, uint32_t argb) {
    std::vector<granny_texture_mip_level>& mips = tree.mipLists.emplace_back();
    for (int size = 8; size >= 1; size /= 2) {
        std::vector<uint8_t>& pixels = tree.blobs.emplace_back(static_cast<size_t>(size * size * 4));
        for (int p = 0; p < size * size; p++) {
            // A darker checker on the colour, so that the mips differ.
            uint32_t shade = ((p / size + p % size) % 2) ? 0 : 0x20;
            pixels[4 * p + 0] = static_cast<uint8_t>(std::max<int>(0, (argb & 0xff) - shade));
            pixels[4 * p + 1] = static_cast<uint8_t>(std::max<int>(0, ((argb >> 8) & 0xff) - shade));
            pixels[4 * p + 2] = static_cast<uint8_t>(std::max<int>(0, ((argb >> 16) & 0xff) - shade));
            pixels[4 * p + 3] = 0xff;
        }
        mips.push_back({size * 4, size * size * 4, pixels.data()});
    }
    granny_texture_image& image = tree.images.emplace_back();
    image = {static_cast<int32_t>(mips.size()), 0, mips.data()};
    granny_texture& t = tree.textures.emplace_back();
    t = {tree.Text(name), 0, 8, 8, GrannyRawEncoding, 0, 1, &image, {nullptr, nullptr}};
    tree.textureList.push_back(&t);
    return &t;
}

// The set's palette at the rank, held in the model file with its mips.
granny_texture* AddTexture(Tree& tree, const std::string& name, const std::string& set, int rank) {
    constexpr int kSide = 16;
    std::vector<granny_texture_mip_level>& mips = tree.mipLists.emplace_back();
    for (int size = kSide; size >= 1; size /= 2) {
        std::vector<uint32_t> argb = PalettePixels(set, rank, size);
        std::vector<uint8_t>& pixels = tree.blobs.emplace_back(static_cast<size_t>(size * size * 4));
        for (int p = 0; p < size * size; p++) {
            pixels[4 * p + 0] = static_cast<uint8_t>(argb[p] & 0xff);
            pixels[4 * p + 1] = static_cast<uint8_t>((argb[p] >> 8) & 0xff);
            pixels[4 * p + 2] = static_cast<uint8_t>((argb[p] >> 16) & 0xff);
            pixels[4 * p + 3] = static_cast<uint8_t>(argb[p] >> 24);
        }
        mips.push_back({size * 4, size * size * 4, pixels.data()});
    }
    granny_texture_image& image = tree.images.emplace_back();
    image = {static_cast<int32_t>(mips.size()), 0, mips.data()};
    granny_texture& t = tree.textures.emplace_back();
    t = {tree.Text(name), 0, kSide, kSide, GrannyRawEncoding, 0, 1, &image, {nullptr, nullptr}};
    tree.textureList.push_back(&t);
    return &t;
}

// Narrows a shape about the upright axis where it would reach past the
// prism's bounds as the game takes them (the sphere about the origin, the
// one about the middle of the height, the height itself), so that those
// stay the prism's.
void FitInside(const std::vector<Vertex>& prism, FigureMesh* figure) {
    float top = 0, outer = 0, middle = 0;
    for (const Vertex& v : prism) top = std::max(top, v.position[2]);
    float centre = top / 2;
    for (const Vertex& v : prism) {
        const float* p = v.position;
        outer = std::max(outer, p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        middle = std::max(middle, p[0] * p[0] + p[1] * p[1] + (p[2] - centre) * (p[2] - centre));
    }
    float scale = 1.0f;
    for (Vertex& v : figure->vertices) {
        v.position[2] = std::clamp(v.position[2], 0.0f, top);
        float z = v.position[2], across = std::hypot(v.position[0], v.position[1]);
        float room = std::sqrt(std::max(0.0f, std::min(outer - z * z, middle - (z - centre) * (z - centre))));
        if (across > room) scale = std::min(scale, 0.999f * room / across);
    }
    if (scale < 1.0f)
        for (Vertex& v : figure->vertices) {
            v.position[0] *= scale;
            v.position[1] *= scale;
        }
}

const char* TemplateOf(Kind k) {
    switch (k) {
    case kBuilding: return "Building";
    case kEffect:
    case kScaffold:
    case kCrown:
    case kGlow: return "Effect";
    default: return IsUnitLike(k) ? "Unit" : "Prop";
    }
}

std::string ModelName(const DemoModel& m) { return std::string(kKindNames[m.kind]) + "_" + std::to_string(m.id); }

std::vector<uint8_t> BuildModel(const DemoModel& m, std::string* why) {
    Tree tree;
    granny_art_tool_info& art = tree.arts.emplace_back();
    art = {"modelc", 100.0f, {0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, 0};
    tree.info.ArtToolInfo = &art;
    uint32_t h = Mix(static_cast<uint32_t>(m.id) * 2654435761U + static_cast<uint32_t>(m.kind));
    uint32_t colour =
        0xff000000U | ((0x40 + (h & 0x7f)) << 16) | ((0x40 + ((h >> 8) & 0x7f)) << 8) | (0x40 + ((h >> 16) & 0x7f));

    // Rank variants of the texture set; the colour material shows rank 1.
    std::vector<granny_material*> rankMaterials;
    for (int rank = 1; rank <= 3; rank++) {
        std::string name = m.set + "_R" + std::to_string(rank) + ".dds";
        granny_texture* t = UsesPalette(m.kind)
                                ? AddTexture(tree, name, m.set, rank)
                                : AddColourTexture(tree, name, colour + static_cast<uint32_t>(rank - 1) * 0x00101010U);
        granny_material& tm = tree.materials.emplace_back();
        tm = {tree.Text(name), 0, 0, nullptr, t, {nullptr, nullptr}};
        rankMaterials.push_back(&tm);
    }
    granny_material_map& map = tree.maps.emplace_back();
    map = {"color", rankMaterials[0]};
    granny_material& body = tree.materials.emplace_back();
    body = {tree.Text(ModelName(m) + "_body"),
            1,
            0,
            &map,
            nullptr,
            MakeExtended(tree, {{"MaterialTemplateFile", GrannyStringMember, 0, 0, "ModelMaterials"},
                                {"MaterialTemplate", GrannyStringMember, 0, 0, TemplateOf(m.kind)},
                                {"MaterialMethod", GrannyStringMember, 0, 0, "geForce2"}})};
    tree.materialList.push_back(&body);
    for (granny_material* r : rankMaterials) tree.materialList.push_back(r);

    // The skeleton: bones rise along z at heights of their kind.
    std::vector<std::string> names = BoneNames(m.kind);
    float height = IsUnitLike(m.kind) ? 160.0f + static_cast<float>(h % 40) : m.kind == kBuilding ? 300.0f : 60.0f;
    std::vector<granny_bone>& bones = tree.boneLists.emplace_back(names.size());
    for (size_t i = 0; i < names.size(); i++) {
        granny_bone& b = bones[i];
        b = {};
        b.Name = tree.Text(names[i]);
        b.ParentIndex = ParentOf(m.kind, names[i], names);
        GrannyMakeIdentity(&b.LocalTransform);
        b.LocalTransform.Flags = GrannyHasPosition;
        float z = 0, x = 0, y = 0;
        if (names[i] == "Pelvis") z = height * 0.45f;
        if (names[i] == "COG") z = height * 0.1f;
        if (names[i] == "Head") z = height * 0.4f;
        if (names[i] == "Right_Wrist") y = -height * 0.2f;
        if (names[i] == "Left_Wrist") y = height * 0.2f;
        if (names[i] == "Tail_A") x = height * 0.4f;
        if (names[i] == "handle_0") z = height * 0.2f;
        if (IsUnitLike(m.kind) && ParentOf(m.kind, names[i], names) > 2) {
            float place[3];
            FigureLimbPlace(names[i], height, place);
            x = place[0], y = place[1], z = place[2];
        }
        if (names[i].rfind("Emitter_", 0) == 0 || names[i].rfind("Damage_", 0) == 0) {
            int n = atoi(names[i].c_str() + names[i].find('_') + 1);
            float a = 2 * kPi * static_cast<float>(n) / 8.0f;
            x = std::cos(a) * 30.0f;
            y = std::sin(a) * 30.0f;
            z = m.kind == kBuilding ? height * 0.8f : 20.0f;
            if (m.kind == kWeapon) {
                x = y = 0.0f;
                z = n == 1 ? height * 0.35f : height;
            }
            // The scaffold's posts stand at the corners of a building's
            // footprint on the ground; the crown's points close over its
            // middle at a building's height.
            if (m.kind == kScaffold || m.kind == kCrown) {
                float corner = 2 * kPi * (static_cast<float>(n) - 0.5f) / static_cast<float>(kBeams);
                float reach = m.kind == kScaffold ? 110.0f : 15.0f;
                x = std::cos(corner) * reach;
                y = std::sin(corner) * reach;
                z = m.kind == kScaffold ? 5.0f : 280.0f;
            }
        }
        if (names[i].rfind("Front_", 0) == 0)
            FrontPlace(atoi(names[i].c_str() + 6), &b.LocalTransform);
        else {
            b.LocalTransform.Position[0] = x;
            b.LocalTransform.Position[1] = y;
            b.LocalTransform.Position[2] = z;
        }
        if (names[i].rfind("Damage_", 0) == 0)
            b.ExtendedData = MakeExtended(tree, {{"DamageEmitter", GrannyInt32Member, 0, 1, ""}});
    }
    granny_skeleton& skeleton = tree.skeletons.emplace_back();
    skeleton = {tree.Text("Master"), static_cast<int32_t>(bones.size()), 0, bones.data()};
    ComputeInverseWorld(&skeleton);
    tree.skeletonList.push_back(&skeleton);

    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
    int sides = 3 + static_cast<int>(h % 6);
    float radius = m.kind == kBuilding ? 120.0f : IsUnitLike(m.kind) ? 30.0f : 15.0f;
    float top = (h >> 12) % 2 ? radius * 0.5f : 0.0f;
    uint8_t highBone = IsUnitLike(m.kind) ? 3 : 0;
    Prism(sides, radius, top, height, 0, highBone, &vertices, &indices);
    std::vector<std::string> meshBones = {"Master"};
    if (highBone) meshBones = names;
    // Units, buildings, weapons and chests are shaped; the prism's corners
    // stay in the mesh, drawn by no triangle, so that the bounds the game
    // takes from the mesh (and what reads them) are the prism's.
    if (IsUnitLike(m.kind) || m.kind == kBuilding || m.kind == kWeapon || m.kind == kChest) {
        FigureTraits traits;
        traits.faction = m.set.substr(0, m.set.find('_'));
        traits.name = m.name;
        traits.className = m.className;
        traits.race = m.race;
        traits.kest = m.kind == kKest;
        traits.knight = m.rank == "Knight";
        traits.air = m.kind == kAir;
        traits.height = height;
        FigureMesh figure;
        if (IsUnitLike(m.kind))
            BuildUnitFigure(traits, names, &figure);
        else if (m.kind == kBuilding)
            BuildBuildingFigure(traits, radius, height, &figure);
        else
            BuildWeaponFigure(m.kind == kChest ? "Chest" : m.name, height, &figure);
        FitInside(vertices, &figure);
        indices.clear();
        uint16_t base = static_cast<uint16_t>(vertices.size());
        for (const Vertex& v : figure.vertices) vertices.push_back(v);
        for (uint16_t i : figure.indices) indices.push_back(static_cast<uint16_t>(base + i));
    }
    granny_mesh* mesh = AddMesh(tree, ModelName(m), vertices, indices, &body, meshBones);
    std::vector<granny_model_mesh_binding>& bindings = tree.meshBindings.emplace_back();
    bindings.push_back({mesh});
    granny_model& master = tree.models.emplace_back();
    master = {};
    master.Name = tree.Text("Master");
    master.Skeleton = &skeleton;
    GrannyMakeIdentity(&master.InitialPlacement);
    master.MeshBindingCount = 1;
    master.MeshBindings = bindings.data();
    if (m.kind == kEffect || m.kind == kGlow || m.kind == kScaffold || m.kind == kCrown)
        master.ExtendedData = MakeExtended(tree, {{"FaceCamera", GrannyReal32Member, 1.0f, 0, ""}});
    tree.modelList.push_back(&master);

    // The portrait camera of units and Kests. Cameras are read from the
    // model's initial placement, as one-bone camera models come: the place
    // in front of the head, a little to its side, and a turn that aims at
    // the head.
    if (IsUnitLike(m.kind)) {
        granny_camera_info& camera = tree.cameras.emplace_back();
        // Clip planes in centimetres, and a turn that stays within the view's limits.
        camera = {{-1, 0, 0},
                  {0, 0, 1},
                  MakeExtended(tree, {{"nearClipPlane", GrannyReal32Member, 100.0f, 0, ""},
                                      {"farClipPlane", GrannyReal32Member, 100000.0f, 0, ""},
                                      {"minRotYLimit", GrannyReal32Member, -1.0f, 0, ""},
                                      {"maxRotYLimit", GrannyReal32Member, 1.0f, 0, ""}})};
        std::vector<granny_bone>& cb = tree.boneLists.emplace_back(1);
        cb[0] = {};
        cb[0].Name = tree.Text("Camera1");
        cb[0].ParentIndex = -1;
        // The front end's menu scenes stand their camera at the bone's place,
        // five metres out so that the models they stand at the scene's origin
        // are seen whole, and turn it to them; it looks along the diagonal of
        // the VQ scene's rain, which falls over x and y from 0 to 4 metres.
        // The portrait reads the placement.
        GrannyMakeIdentity(&cb[0].LocalTransform);
        cb[0].LocalTransform.Flags = GrannyHasPosition;
        cb[0].LocalTransform.Position[0] = -350.0f;
        cb[0].LocalTransform.Position[1] = -350.0f;
        cb[0].LocalTransform.Position[2] = height * 0.9f;
        cb[0].CameraInfo = &camera;
        granny_skeleton& cs = tree.skeletons.emplace_back();
        cs = {tree.Text("Camera1"), 1, 0, cb.data()};
        ComputeInverseWorld(&cs);
        tree.skeletonList.push_back(&cs);
        granny_model& cm = tree.models.emplace_back();
        cm = {};
        cm.Name = tree.Text("Camera1");
        cm.Skeleton = &cs;
        PortraitPlacement(height, &cm.InitialPlacement);
        tree.modelList.push_back(&cm);
    }
    // The bounds: a rigid box around the shape.
    {
        std::vector<granny_bone>& bb = tree.boneLists.emplace_back(1);
        bb[0] = {};
        bb[0].Name = tree.Text("BoundingBox");
        bb[0].ParentIndex = -1;
        GrannyMakeIdentity(&bb[0].LocalTransform);
        granny_skeleton& bs = tree.skeletons.emplace_back();
        bs = {tree.Text("BoundingBox"), 1, 0, bb.data()};
        ComputeInverseWorld(&bs);
        tree.skeletonList.push_back(&bs);
        std::vector<Vertex> box;
        std::vector<uint16_t> boxIndices;
        Prism(4, radius * 1.4143f, radius * 1.4143f, height, 0, 0, &box, &boxIndices);
        granny_mesh* boxMesh = AddMesh(tree, "BoundingBox", box, boxIndices, &body, {"BoundingBox"});
        std::vector<granny_model_mesh_binding>& bm = tree.meshBindings.emplace_back();
        bm.push_back({boxMesh});
        granny_model& model = tree.models.emplace_back();
        model = {};
        model.Name = tree.Text("BoundingBox");
        model.Skeleton = &bs;
        GrannyMakeIdentity(&model.InitialPlacement);
        model.MeshBindingCount = 1;
        model.MeshBindings = bm.data();
        tree.modelList.push_back(&model);
    }
    std::vector<uint8_t> image;
    if (!GrannyWriteFileImage(tree.Finish(tree.Text(ModelName(m) + ".gr2")), 0, image)) {
        *why = ModelName(m) + ": " + GrannyGetLastError();
        image.clear();
    }
    return image;
}

// The animation's tracks: every bone of the group's richest skeleton sways
// about z over the animation; emitters keep their scale (shown).
std::vector<uint8_t> BuildAnimation(const DemoAnim& a, std::string* why) {
    Tree tree;
    granny_art_tool_info& art = tree.arts.emplace_back();
    art = {"modelc", 100.0f, {0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, 0};
    tree.info.ArtToolInfo = &art;
    Kind kind = a.name.rfind("unit_", 0) == 0       ? kAir
                : a.name.rfind("building_", 0) == 0 ? kBuilding
                : a.name.rfind("scaffold_", 0) == 0 ? kScaffold
                                                    : kDecoration;
    std::vector<std::string> names = BoneNames(kind);
    float duration = static_cast<float>(a.frames) / 50.0f;
    std::vector<granny_transform_track>& tracks = tree.trackLists.emplace_back(names.size());
    uint32_t h = Mix(static_cast<uint32_t>(a.frames * 131 + a.slot + 7));
    for (size_t i = 0; i < names.size(); i++) {
        granny_transform_track& t = tracks[i];
        t = {};
        t.Name = tree.Text(names[i]);
        float swing = 0.05f + 0.01f * static_cast<float>((h >> (i % 24)) & 7);
        std::vector<float> knots = {0.0f, duration * 0.5f, duration};
        std::vector<float> rotation;
        for (int k = 0; k < 3; k++) {
            float angle = (k == 1 ? swing : 0.0f) * 0.5f;
            for (float v : {0.0f, 0.0f, std::sin(angle), std::cos(angle)}) rotation.push_back(v);
        }
        float* kn = tree.Floats(knots);
        t.OrientationCurve = {1, 3, kn, 12, 0, tree.Floats(rotation)};
        // A unit's body and limbs move as the animation's kind asks.
        LimbTrack limb;
        if (kind == kAir && names[i].rfind("Emitter_", 0) != 0 && UnitAnimationTrack(a.name, names[i], &limb)) {
            int n = UnitAnimationKnots();
            std::vector<float> at;
            for (int k = 0; k < n; k++) at.push_back(duration * static_cast<float>(k) / static_cast<float>(n - 1));
            float* limbKnots = tree.Floats(at);
            t.OrientationCurve = {1, n, limbKnots, 4 * n, 0, tree.Floats(limb.rotations)};
            if (!limb.positions.empty()) t.PositionCurve = {1, n, limbKnots, 3 * n, 0, tree.Floats(limb.positions)};
        }
        if (names[i].rfind("Emitter_", 0) == 0) {
            t.ScaleShearCurve = {0, 1, tree.Floats({0.0f}), 9, 0, tree.Floats({1, 0, 0, 0, 1, 0, 0, 0, 1})};
        }
    }
    granny_track_group& group = tree.groups.emplace_back();
    group = {};
    group.Name = tree.Text("Master");
    group.TransformTrackCount = static_cast<int32_t>(tracks.size());
    group.TransformTracks = tracks.data();
    GrannyMakeIdentity(&group.InitialPlacement);
    std::vector<granny_track_group*>& groups = tree.groupPointers.emplace_back();
    groups.push_back(&group);
    granny_animation& animation = tree.animations.emplace_back();
    animation = {tree.Text(a.name), duration, 0.02f, 1, 0, groups.data()};
    tree.animationList.push_back(&animation);
    std::vector<uint8_t> image;
    if (!GrannyWriteFileImage(tree.Finish(tree.Text(a.name + ".gr2")), 0, image)) {
        *why = a.name + ": " + GrannyGetLastError();
        image.clear();
    }
    return image;
}

std::string TablesText(const std::vector<DemoModel>& models, const std::vector<int>& objdefIds,
                       const std::vector<DemoAnim>& anims, std::string* lookup, std::string* attachments) {
    // Animation ids start at 2: 1 stands for none.
    std::map<std::string, int> animId;
    *lookup = "Animation ID\tAnimation Filename\n";
    for (size_t i = 0; i < anims.size(); i++) {
        animId[anims[i].name] = static_cast<int>(i) + 2;
        *lookup += std::to_string(i + 2) + "\t" + anims[i].name + "\n";
    }
    std::string out =
        "Model ID\tModel Name\tMaterial Template Filename Name\tMaterial Template Name\tMethod Name\t"
        "LOD1 Name\tLOD1 Dist";
    for (int slot = 0; slot < ANIM_SLOTS; slot++) out += std::string("\t") + modeldata_GetSlotColumn(slot);
    out += "\n";
    for (const DemoModel& m : models) {
        out += std::to_string(m.id) + "\t" + ModelName(m) + "\tModelMaterials\t" + TemplateOf(m.kind) +
               "\tgeForce2\tNone\t0";
        std::string group = AnimGroup(m.kind);
        for (int slot = 0; slot < ANIM_SLOTS; slot++) {
            int id = 1;
            for (const DemoAnim& a : anims)
                if (a.slot == slot && a.name.rfind(group + "_", 0) == 0) {
                    bool attack = slot >= 20 && slot <= 26;
                    if (!attack || slot == AttackSlot(m.className)) id = animId[a.name];
                }
            out += "\t" + std::to_string(id);
        }
        out += "\n";
    }
    *attachments = "Base Model ID";
    for (int i = 1; i <= 8; i++) *attachments += "\tAttachment " + std::to_string(i) + " Model ID";
    for (int i = 1; i <= 8; i++) *attachments += "\tInherit Base Anim State " + std::to_string(i);
    *attachments += "\n";
    for (int id : objdefIds) {
        *attachments += std::to_string(id);
        for (int i = 0; i < 16; i++) *attachments += "\t0";
        *attachments += "\n";
    }
    return out;
}

// One rank's texture of a set as a file for the material variants to load:
// the set's own colour (from its name), lighter with each rank, with as many
// light bands as the rank and a dark frame, so that sets and ranks can be
// told apart on screen.
std::vector<uint8_t> RankTexture(const std::string& set, int rank) {
    constexpr uint32_t kSide = 64;
    if (SetUsesPalette(set)) {
        std::vector<uint32_t> palette = PalettePixels(set, rank, kSide);
        std::vector<uint8_t> file(dxutil_GetDDSFileSize(kSide, kSide));
        if (!dxutil_WriteDDS(palette.data(), kSide, kSide, file.data(), file.size())) file.clear();
        return file;
    }
    uint32_t h = 2166136261U;
    for (char c : set) h = Mix(h ^ static_cast<uint8_t>(c));
    auto channel = [&](int shift) { return 0x50U + ((h >> shift) & 0x5fU) + static_cast<uint32_t>(rank - 1) * 0x18U; };
    uint32_t base = 0xff000000U | channel(0) << 16 | channel(8) << 8 | channel(16);
    std::vector<uint32_t> argb(kSide * kSide);
    for (uint32_t y = 0; y < kSide; y++)
        for (uint32_t x = 0; x < kSide; x++) {
            uint32_t c = base;
            bool band = static_cast<int>(y * 8 / kSide) % 2 == 1 && static_cast<int>(y * 8 / kSide) / 2 < rank;
            if (band) c = (c & 0xff000000U) | (((c & 0x00fefefeU) >> 1) + 0x007f7f7fU);
            if (x < 2 || y < 2 || x >= kSide - 2 || y >= kSide - 2) c = 0xff202020U;
            argb[y * kSide + x] = c;
        }
    std::vector<uint8_t> file(dxutil_GetDDSFileSize(kSide, kSide));
    if (!dxutil_WriteDDS(argb.data(), kSide, kSide, file.data(), file.size())) file.clear();
    return file;
}

// The two construction pieces of every Quelmoor building that names both
// become a scaffold and a crown; the scaffold's construction state lasts as
// long as the longest of those buildings takes to build (frames). A piece
// must be only that: an effect other buildings raise for another purpose,
// or a model another definition shares, would change as well.
bool MarkConstructionPieces(std::vector<std::map<std::string, std::string>>& objdef, std::map<int, DemoModel>* byId,
                            int* frames, std::string* why) {
    std::map<int, int> effectModel, modelUsers;
    for (auto& row : objdef) {
        modelUsers[ToInt(row["Model ID"])]++;
        if (row["Item Type Name"] == "Effect") effectModel[ToInt(row["Item ID"])] = ToInt(row["Model ID"]);
    }
    auto raisesBoth = [&](std::map<std::string, std::string>& row) {
        return row["Item Type Name"] == "Building" && row["Mega Faction Name"] == "Quelmoor" &&
               effectModel.count(ToInt(row["Construction Effect 1"])) &&
               effectModel.count(ToInt(row["Construction Effect 2"]));
    };
    // What each effect is raised as: a scaffold, a crown or something else.
    std::map<int, std::set<int>> roles;
    for (auto& row : objdef) {
        bool both = raisesBoth(row);
        roles[ToInt(row["Construction Effect 1"])].insert(both ? kScaffold : kEffect);
        roles[ToInt(row["Construction Effect 2"])].insert(both ? kCrown : kEffect);
        roles[ToInt(row["Destruction effect 1"])].insert(kEffect);
        roles[ToInt(row["Repair effect 1"])].insert(kEffect);
    }
    for (auto& row : objdef) {
        if (!raisesBoth(row)) continue;
        int first = ToInt(row["Construction Effect 1"]), second = ToInt(row["Construction Effect 2"]);
        for (auto [def, kind] : {std::pair<int, Kind>{first, kScaffold}, std::pair<int, Kind>{second, kCrown}}) {
            int model = effectModel[def];
            if (roles[def].size() != 1 || modelUsers[model] != 1) {
                *why = "the construction piece " + std::to_string(def) + " of " + row["Name"] + " (model " +
                       std::to_string(model) + ") is not a piece alone";
                return false;
            }
            DemoModel& m = (*byId)[model];
            m.kind = kind;
            m.set = m.set.substr(0, m.set.rfind('_') + 1) + kKindNames[kind];
        }
        *frames = std::max(*frames, static_cast<int>(std::lround(std::atof(row["Building Time"].c_str()) * 50.0)));
    }
    return true;
}

}  // namespace

std::string SharedFileName(const std::vector<std::string>& models, const std::vector<std::string>& animations) {
    // Names compare as the cache does: without regard to case.
    std::set<std::string> seen;
    auto lower = [](std::string s) {
        for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        return s;
    };
    for (const std::string& m : models) seen.insert(lower(m));
    for (const std::string& a : animations)
        if (seen.count(lower(a))) return a;
    return "";
}

bool DemoSet(const std::string& dir, const std::string& tables, std::vector<DemoFile>* files, std::string* why) {
    std::vector<std::map<std::string, std::string>> objdef, visual;
    if (!ReadTable(tables + "/objdef.tab", &objdef, why) || !ReadTable(tables + "/visualitem.tab", &visual, why))
        return false;
    std::map<int, DemoModel> byId;
    std::vector<int> objdefIds;
    for (auto& row : objdef) {
        int id = ToInt(row["Model ID"]);
        if (id <= 0 || id == 254) continue;
        const std::string& type = row["Item Type Name"];
        Kind kind = kDecoration;
        if (type == "Object")
            kind = row["Movement Type"] == "Air" ? kAir : row["Rank"] == "Kest" ? kKest : kUnit;
        else if (type == "Building" || type == "Wall")
            kind = kBuilding;
        else if (type == "Projectile")
            kind = kProjectile;
        else if (type == "Effect")
            kind = kEffect;
        else if (type == "Marker")
            kind = kMarker;
        if (!byId.count(id)) {
            byId[id] = {id,
                        kind,
                        Initials(row["Mega Faction Name"]) + "_" + kKindNames[kind],
                        row["Class Name"],
                        row["Name"],
                        row["Race Name"],
                        row["Rank"]};
            objdefIds.push_back(id);
        }
    }
    std::sort(objdefIds.begin(), objdefIds.end());
    int constructionFrames = 0;
    if (!MarkConstructionPieces(objdef, &byId, &constructionFrames, why)) return false;
    for (auto& row : visual)
        for (const char* column : {"Model ID", "Model ID 2"}) {
            int id = ToInt(row[column]);
            if (id <= 0 || id == 254 || byId.count(id)) continue;
            const std::string& name = row["Visual Item Name"];
            Kind kind = name.find("Glow") != std::string::npos    ? kGlow
                        : name.find("Chest") != std::string::npos ? kChest
                                                                  : kWeapon;
            byId[id] = {id, kind, std::string("item_") + kKindNames[kind], "", name, "", ""};
        }
    // Models the program names by id without a table row: the click
    // markers of kinds 2 and 3. Model ids are their own numbers, apart from
    // the object definitions' (definition 1605 is a wall with model 127).
    for (int id : kBuiltInMarkerModels)
        if (!byId.count(id)) byId[id] = {id, kMarker, "builtin_marker", "", "", "", ""};
    std::vector<DemoModel> models;
    for (auto& [id, m] : byId) models.push_back(m);
    std::vector<DemoAnim> anims = Animations();
    if (constructionFrames > 0) anims.push_back({"scaffold_Construction", kConstructionSlot, constructionFrames});

    // The file cache keys by file name alone: a name under both folders
    // would make one file stand for the other.
    std::vector<std::string> modelNames, animNames;
    for (const DemoModel& m : models) modelNames.push_back(ModelName(m));
    for (const DemoAnim& a : anims) animNames.push_back(a.name);
    std::string shared = SharedFileName(modelNames, animNames);
    if (!shared.empty()) {
        *why = "the file name " + shared + ".gr2 is used under both models and animations";
        return false;
    }

    for (const DemoModel& m : models) {
        std::vector<uint8_t> image = BuildModel(m, why);
        if (image.empty()) return false;
        files->push_back({"models/" + ModelName(m) + ".gr2", std::move(image)});
    }
    for (const DemoAnim& a : anims) {
        std::vector<uint8_t> image = BuildAnimation(a, why);
        if (image.empty()) return false;
        files->push_back({"animations/" + a.name + ".gr2", std::move(image)});
    }
    // The rank variants of every texture set as files of their own.
    std::set<std::string> sets;
    for (const DemoModel& m : models) sets.insert(m.set);
    for (const std::string& set : sets)
        for (int rank = 1; rank <= 3; rank++) {
            std::vector<uint8_t> image = RankTexture(set, rank);
            if (image.empty()) {
                *why = "the texture " + set + " could not be written";
                return false;
            }
            files->push_back({"textures/" + set + "_R" + std::to_string(rank) + ".dds", std::move(image)});
        }
    // The plain texture of a team and cloud stage that names none: white, so
    // that it changes nothing.
    {
        constexpr uint32_t kSide = 4;
        std::vector<uint32_t> white(kSide * kSide, 0xffffffffU);
        std::vector<uint8_t> file(dxutil_GetDDSFileSize(kSide, kSide));
        if (!dxutil_WriteDDS(white.data(), kSide, kSide, file.data(), file.size())) {
            *why = "the texture NULL_TM.dds could not be written";
            return false;
        }
        files->push_back({"textures/NULL_TM.dds", std::move(file)});
    }
    std::string lookup, attachments;
    std::string bindings = TablesText(models, objdefIds, anims, &lookup, &attachments);
    files->push_back({"modeldatabindings.tab", std::vector<uint8_t>(bindings.begin(), bindings.end())});
    files->push_back({"animationlookup.tab", std::vector<uint8_t>(lookup.begin(), lookup.end())});
    files->push_back({"modelattachments.tab", std::vector<uint8_t>(attachments.begin(), attachments.end())});
    (void)dir;
    return true;
}

}  // namespace modelc
