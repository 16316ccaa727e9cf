// The shapes of the demo set (see figure.h). Every part is a cuboid between
// two points (its ends on one bone each), a flat-sided prism or a pyramid;
// each face gets its own four vertices and the normal of its plane. Parts
// are placed in fractions of the model's height, so that a figure keeps
// inside the bounds its skeleton was made for.
#include "tools/modelc/figure.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace modelc {

namespace {

// Turns traits, names and sizes into meshes, palette pixels and key-framed bone tracks. For a
// unit, the class, race, faction and name are first boiled down to a Shape. The body builders then
// read it and append parts, looking bones up by name through Rig, and every part ends in Face,
// which writes the vertices and indices. Buildings and weapons skip the Shape and put all their
// parts on bone 0. Colour is carried only by a palette cell number, so the UVs written here and
// the pixels of PalettePixels must agree on one four by four grid. In all shapes x points forward,
// y to the left and z up.
constexpr float kPi = 3.14159265358979f;

// A point or a direction; the operators take and return it by value, so expressions can be nested
// freely.
struct V3 {
    float x, y, z;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Length(V3 a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
// A vector too short to have a direction becomes straight up instead of dividing by almost zero. A
// Cuboid whose two ends coincide thus still gets a usable axis.
V3 Unit(V3 a) {
    float l = Length(a);
    return l > 1e-6f ? a * (1.0f / l) : V3{0, 0, 1};
}

// Gives the middle of a palette cell, so that filtering at a cell's edge does not mix in its
// neighbour. Cells count along rows of four: cell 6 is column 2 of row 1, which gives (0.625,
// 0.375).
void CellUV(int cell, float uv[2]) {
    uv[0] = (static_cast<float>(cell % 4) + 0.5f) / 4.0f;
    uv[1] = (static_cast<float>(cell / 4) + 0.5f) / 4.0f;
}

// A planar face of four corners counter-clockwise seen from outside (two may
// coincide), each corner on its bone.
void Face(FigureMesh* m, const V3 p[4], const uint8_t bones[4], int cell) {
    // The normal comes from the two diagonals and not from two edges, because an edge has no
    // length where two corners coincide, while the diagonals of a triangle given as four corners
    // still span its plane.
    V3 n = Unit(Cross(p[2] - p[0], p[3] - p[1]));
    // Indices are 16 bits wide and count from the vertices already in the mesh, so parts can be
    // appended in any order, but one mesh must stay within 65536 vertices or the base wraps round.
    uint16_t base = static_cast<uint16_t>(m->vertices.size());
    for (int i = 0; i < 4; i++) {
        Vertex v{};
        v.position[0] = p[i].x;
        v.position[1] = p[i].y;
        v.position[2] = p[i].z;
        v.normal[0] = n.x;
        v.normal[1] = n.y;
        v.normal[2] = n.z;
        // The whole weight goes to one bone. A face bends only where its corners name different
        // bones, as on the sides of a Cuboid with two bones.
        v.weights[0] = 255;
        v.bones[0] = bones[i];
        CellUV(cell, v.uv);
        m->vertices.push_back(v);
    }
    // Two triangles share the diagonal from corner 0 to corner 2. When corners 2 and 3 coincide,
    // the second one has no area and only the first is seen.
    for (int k : {0, 1, 2, 0, 2, 3}) m->indices.push_back(static_cast<uint16_t>(base + k));
}

// A cuboid from a to b (its section 2wa x 2wb about the axis, scaled by
// taper at b), the a end on bone ba and the b end on bone bb. The section's
// first axis lies level where it can.
void Cuboid(FigureMesh* m, V3 a, V3 b, float wa, float wb, uint8_t ba, uint8_t bb, int cell, float taper = 1.0f,
            V3 hint = {0, 0, 1}) {
    V3 d = Unit(b - a);
    // The section's first axis is at right angles to both the part and the hint. If the part runs
    // along the hint the product vanishes, so x is tried next, and y last for a part that runs
    // along x as well. An upright part ends with its first axis along y and its second along x,
    // whichever of the hints z or x it was given.
    V3 u = Cross(d, hint);
    if (Length(u) < 1e-3f) u = Cross(d, V3{1, 0, 0});
    if (Length(u) < 1e-3f) u = Cross(d, V3{0, 1, 0});
    u = Unit(u);
    V3 v = Cross(d, u);  // u x v = d
    auto corner = [&](bool top, float su, float sv) {
        float s = top ? taper : 1.0f;
        return (top ? b : a) + u * (su * wa * s) + v * (sv * wb * s);
    };
    // Corners of each end, counter-clockwise about d.
    V3 lo[4] = {corner(false, -1, -1), corner(false, 1, -1), corner(false, 1, 1), corner(false, -1, 1)};
    // Only this end is scaled by the taper: below 1 the part narrows towards b, above 1 it flares,
    // and at 0 the four corners meet in a point.
    V3 hi[4] = {corner(true, -1, -1), corner(true, 1, -1), corner(true, 1, 1), corner(true, -1, 1)};
    for (int i = 0; i < 4; i++) {
        int j = (i + 1) % 4;
        // Running along the low edge first and then up makes each side face outwards, given the
        // corner order above. Swapping two corners would turn the normal and the winding inwards.
        V3 side[4] = {lo[i], lo[j], hi[j], hi[i]};
        uint8_t bones[4] = {ba, ba, bb, bb};
        Face(m, side, bones, cell);
    }
    V3 top[4] = {hi[0], hi[1], hi[2], hi[3]};
    uint8_t tb[4] = {bb, bb, bb, bb};
    // A part that ends in a point has no top face, so a pyramid costs 20 vertices where a full
    // cuboid costs 24.
    if (taper > 0.0f) Face(m, top, tb, cell);
    // The corners are taken backwards so that this cap faces away from b.
    V3 bottom[4] = {lo[3], lo[2], lo[1], lo[0]};
    uint8_t lb[4] = {ba, ba, ba, ba};
    Face(m, bottom, lb, cell);
}

// An upright box by its centre and half sizes.
void Box(FigureMesh* m, V3 c, V3 half, uint8_t bone, int cell, float taper = 1.0f) {
    // With the hint along x the first axis of the section is y and the second is x, which is why
    // half.y is passed before half.x. A taper narrows the top, never the foot.
    Cuboid(m, c - V3{0, 0, half.z}, c + V3{0, 0, half.z}, half.y, half.x, bone, bone, cell, taper, V3{1, 0, 0});
}

// One colour per cell, in the order of the cell constants, which is also the order in which
// PalettePixels lays out the grid.
struct Palette {
    uint32_t cells[kCellCount];
};

// Each faction's colours (0xRRGGBB); the team cells' colours stand for
// what the base pass shows before the team colour covers them.
Palette FactionPalette(const std::string& prefix) {
    static const std::map<std::string, Palette> palettes = {
        {"jt",
         {{0xE8C098, 0xD8D8D8, 0x3050A0, 0xB8C0CC, 0x7A5A38, 0x5A3A20, 0x2A3040, 0xE0C040, 0xD8D8D8, 0xB0ACA0, 0x8C6840,
           0xE0E0E0, 0xE8E0C8, 0x806850, 0x80D0FF, 0xF0F0E0}}},
        {"vq",
         {{0x9C88A8, 0xD0D0D0, 0x4A2060, 0x5A5A6C, 0x44282C, 0xE0E0F0, 0x181420, 0xB02838, 0xD0D0D0, 0x4C4456, 0x3C2C34,
           0xD8D8D8, 0xD8D0B8, 0x302C30, 0xC040FF, 0xC8C0D0}}},
        {"q",
         {{0xD8A070, 0xD8D8D0, 0x4A7030, 0x8C8C84, 0x6C4020, 0xB05020, 0x30281C, 0xC88830, 0xD8D8D0, 0x8C8474, 0x7A5030,
           0xE0E0D8, 0xE0D8C0, 0x9A8060, 0x60FF80, 0xE8E0C8}}},
    };
    // A prefix that is not in the table falls through to a neutral set, so an unknown faction
    // still gets a full palette.
    auto it = palettes.find(prefix);
    if (it != palettes.end()) return it->second;
    return {{0xB8B0A0, 0xD0D0D0, 0x606060, 0x909098, 0x6A5040, 0x404040, 0x282828, 0xA08040, 0xD0D0D0, 0x908C84,
             0x7A6040, 0xD8D8D8, 0xE0D8C0, 0x706050, 0x90FFD0, 0xE0E0E0}};
}

// These cells are the ones that PalettePixels marks with full alpha; a part takes the team's
// colour simply by using one of them.
bool IsTeamCell(int cell) { return cell == kCellTeamCloth || cell == kCellTeamRoof || cell == kCellTeamBanner; }

// The match is case-sensitive and finds the text anywhere in the name, also inside a longer word.
bool Has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// ---- units -----------------------------------------------------------------

enum Body { kHumanoid, kMounted, kBeast, kSiege, kFlyer };

// What the body builders need to know about a unit, with defaults that describe a plain humanoid.
// The flags are independent of each other, but Head shows one kind of headgear at most and picks
// it by a fixed order.
struct Shape {
    Body body = kHumanoid;
    float bulk = 1.0f;  // widths
    float slim = 1.0f;  // the torso narrows to its waist by this
    bool robe = false;  // a long robe over the legs
    bool hat = false;   // a pointed hat
    bool hood = false;  // a hood
    bool helmet = false;
    int headgear = 0;     // kGear* beyond the above
    bool orb = false;     // a light floating over the left hand
    bool spikes = false;  // a spiked collar
    bool sash = false;
    bool mantle = false;  // a round cloak over the shoulders
    bool pads = false;    // shoulder guards
    bool shield = false;
    bool quiver = false;
    bool sheaths = false;  // a blade at each hip
    bool drum = false;
    bool pack = false;  // a worker's load
    bool cape = false;
    bool beard = false;
    int skin = kCellSkin;
    int mountCell = kCellLeather;
};

enum Gear { kGearNone, kGearMitre, kGearWideHat, kGearHeaddress, kGearAntlers, kGearPelt, kGearHorned, kGearCap };

// Runs from the class over the faction to the race and the name, and later rules overwrite or
// multiply what earlier ones set, so the order of the lines matters.
Shape ShapeOf(const FigureTraits& s) {
    Shape sh;
    const std::string& c = s.className;
    bool caster = c == "Cleric" || c == "Wizard" || c == "Necromancer" || c == "Shaman" || c == "Druid" ||
                  c == "Enchanter" || c == "Magician" || c == "Vorzen Thrask";
    if (c == "Warrior" || c == "Paladin") sh.helmet = sh.pads = true;
    if (c == "Quarnvald") sh.headgear = kGearPelt, sh.pads = sh.cape = true;
    if (c == "Paladin" || Has(s.name, "Shield") || Has(s.name, "Bulwark")) sh.shield = true;
    if (c == "Ranger") sh.hood = sh.quiver = true;
    if (c == "Rogue") sh.hood = sh.sheaths = true;
    if (caster) sh.robe = true;
    if (c == "Wizard") sh.hat = true;
    if (c == "Cleric") sh.headgear = kGearMitre, sh.mantle = true;
    if (c == "Magician") sh.headgear = kGearWideHat;
    if (c == "Enchanter") sh.headgear = kGearWideHat, sh.orb = true;
    if (c == "Necromancer") sh.hood = sh.spikes = true;
    if (c == "Vorzen Thrask") sh.headgear = kGearHorned, sh.spikes = true;
    if (c == "Shaman") sh.headgear = kGearHeaddress;
    if (c == "Druid") sh.headgear = kGearAntlers;
    if (c == "Bard") sh.drum = true, sh.headgear = kGearCap;
    if (c == "Harvester") sh.pack = true;
    // This assigns the width outright, so it has to come before the factors below. A Monk of
    // faction q who is a Troll gets 0.95 * 1.15 * 1.35, about 1.47; set afterwards, the 0.95 would
    // wipe out the other two.
    if (c == "Monk") sh.bulk = 0.95f, sh.sash = true;
    if (s.faction == "jt") sh.slim = 1.0f;
    if (s.faction == "vq") sh.slim = 0.75f, sh.bulk *= 0.9f;
    if (s.faction == "q") sh.bulk *= 1.15f;
    if (s.race == "Troll" || s.race == "Ogre") sh.bulk *= 1.35f, sh.skin = kCellFur;
    if (s.race == "Dwarf") sh.bulk *= 1.2f, sh.beard = true;
    if (s.race == "Skeleton") sh.bulk *= 0.7f, sh.skin = kCellBone;
    if (s.kest || s.knight) sh.cape = true;
    // "Outrider" is listed beside "Rider" because the lower-case r keeps the shorter word from
    // matching it.
    if (Has(s.name, "Rider") || Has(s.name, "Outrider") || Has(s.name, "Lance") || Has(s.name, "Elk") ||
        Has(s.name, "Wolf Knight")) {
        sh.body = kMounted;
        sh.mountCell = Has(s.name, "Wolf") ? kCellDark : Has(s.name, "Elk") ? kCellFur : kCellLeather;
    }
    // The body kinds are tested from here on with the last match winning. A name with "Wolf" alone
    // becomes the animal itself, while a "Wolf Knight" keeps the mounted body chosen above.
    if (Has(s.name, "Wolf") && !Has(s.name, "Rider") && !Has(s.name, "Knight")) sh.body = kBeast;
    if (c == "Siege") sh.body = kSiege;
    // Flying overrides all other body kinds, whatever the class or name asked for.
    if (s.air) sh.body = kFlyer;
    return sh;
}

// Turns a bone's name into its index in the skeleton's list. It only points at the list, so the
// list must outlive it. The index is stored in a byte, which limits a skeleton to 256 bones.
struct Rig {
    const std::vector<std::string>* names;
    uint8_t operator()(const char* bone) const {
        for (size_t i = 0; i < names->size(); i++)
            if ((*names)[i] == bone) return static_cast<uint8_t>(i);
        // An unknown name gives bone 0, so a part meant for a bone that the skeleton lacks is
        // still drawn and moves with the first bone.
        return 0;
    }
};

// Everything here hangs on the head bone alone, so the headgear turns with the head. The branches
// form a single chain, in which a helmet hides any other headgear and a hood shows only when
// nothing above it applies; bare hair is what remains.
void Head(FigureMesh* m, const Shape& sh, const FigureTraits& s, const Rig& B, float h) {
    uint8_t head = B("Head");
    Box(m, {0.005f * h, 0, 0.885f * h}, {0.062f * h, 0.056f * h, 0.065f * h}, head, sh.skin);
    // The eyes' band, so that the front reads as a face.
    Box(m, {0.062f * h, 0, 0.90f * h}, {0.006f * h, 0.04f * h, 0.01f * h}, head, kCellDark);
    // The helmet is the only headgear that differs by faction: a crest along the middle for jt, a
    // pair of horns for q, a small spike for vq. Another faction gets the plain cap.
    if (sh.helmet) {
        Box(m, {0, 0, 0.945f * h}, {0.07f * h, 0.064f * h, 0.028f * h}, head, kCellMetal, 0.8f);
        if (s.faction == "jt")
            Box(m, {-0.01f * h, 0, 0.975f * h}, {0.04f * h, 0.008f * h, 0.012f * h}, head, kCellAccent);
        if (s.faction == "q")
            for (float side : {-1.0f, 1.0f})
                Cuboid(m, {0, side * 0.06f * h, 0.93f * h}, {0, side * 0.12f * h, 0.985f * h}, 0.012f * h, 0.012f * h,
                       head, head, kCellBone, 0.2f);
        if (s.faction == "vq") Box(m, {0, 0, 0.972f * h}, {0.01f * h, 0.01f * h, 0.012f * h}, head, kCellAccent, 0.0f);
    } else if (sh.hat) {
        Box(m, {0, 0, 0.935f * h}, {0.085f * h, 0.085f * h, 0.012f * h}, head, kCellCloth);
        // The taper of 0 turns the box into the hat's point. It starts at 0.946 of the height,
        // just under the brim's top at 0.947, so no gap shows, and ends at 0.98.
        Box(m, {0, 0, 0.963f * h}, {0.05f * h, 0.05f * h, 0.017f * h}, head, kCellCloth, 0.0f);
    } else if (sh.headgear == kGearMitre) {
        Box(m, {0, 0, 0.955f * h}, {0.03f * h, 0.055f * h, 0.025f * h}, head, kCellLight, 0.7f);
    } else if (sh.headgear == kGearWideHat) {
        Box(m, {0, 0, 0.938f * h}, {0.12f * h, 0.12f * h, 0.008f * h}, head, kCellCloth);
        Box(m, {0, 0, 0.962f * h}, {0.055f * h, 0.055f * h, 0.018f * h}, head, kCellCloth);
    } else if (sh.headgear == kGearHeaddress) {
        Box(m, {-0.01f * h, 0, 0.95f * h}, {0.065f * h, 0.06f * h, 0.012f * h}, head, kCellAccent);
        // The three feathers spread as they rise, because their upper ends lie 1.8 times as far
        // from the middle: 0.05 becomes 0.09.
        for (float y : {-0.05f, 0.0f, 0.05f})
            Cuboid(m, {-0.02f * h, y * h, 0.95f * h}, {-0.05f * h, y * 1.8f * h, 0.985f * h}, 0.01f * h, 0.006f * h,
                   head, head, kCellLight, 0.5f);
    } else if (sh.headgear == kGearAntlers) {
        Box(m, {-0.005f * h, 0, 0.955f * h}, {0.064f * h, 0.058f * h, 0.015f * h}, head, kCellHair);
        for (float side : {-1.0f, 1.0f}) {
            Cuboid(m, {0, side * 0.04f * h, 0.95f * h}, {0, side * 0.13f * h, 0.985f * h}, 0.008f * h, 0.008f * h, head,
                   head, kCellBone);
            Cuboid(m, {0, side * 0.09f * h, 0.965f * h}, {0.03f * h, side * 0.1f * h, 0.985f * h}, 0.006f * h,
                   0.006f * h, head, head, kCellBone);
        }
    } else if (sh.headgear == kGearPelt) {
        Box(m, {-0.01f * h, 0, 0.94f * h}, {0.075f * h, 0.07f * h, 0.035f * h}, head, kCellFur, 0.9f);
        Box(m, {0.06f * h, 0, 0.955f * h}, {0.03f * h, 0.04f * h, 0.015f * h}, head, kCellFur);
    } else if (sh.headgear == kGearHorned) {
        Box(m, {0, 0, 0.945f * h}, {0.068f * h, 0.062f * h, 0.025f * h}, head, kCellDark);
        for (float side : {-1.0f, 1.0f})
            Cuboid(m, {0, side * 0.05f * h, 0.95f * h}, {-0.03f * h, side * 0.1f * h, 0.985f * h}, 0.015f * h,
                   0.015f * h, head, head, kCellBone, 0.2f);
    } else if (sh.headgear == kGearCap) {
        Box(m, {0, 0, 0.948f * h}, {0.07f * h, 0.064f * h, 0.018f * h}, head, kCellCloth);
        Cuboid(m, {-0.03f * h, 0.03f * h, 0.955f * h}, {-0.07f * h, 0.06f * h, 0.985f * h}, 0.006f * h, 0.006f * h,
               head, head, kCellAccent, 0.3f);
    } else if (sh.hood) {
        Box(m, {-0.01f * h, 0, 0.93f * h}, {0.07f * h, 0.066f * h, 0.045f * h}, head, kCellCloth, 0.4f);
    } else {
        Box(m, {-0.005f * h, 0, 0.955f * h}, {0.064f * h, 0.058f * h, 0.015f * h}, head, kCellHair);
    }
    if (sh.beard) Box(m, {0.06f * h, 0, 0.835f * h}, {0.012f * h, 0.045f * h, 0.035f * h}, head, kCellHair, 0.6f);
}

// Torso, arms and hands: the upper body of a walker or a rider.
void UpperBody(FigureMesh* m, const Shape& sh, const FigureTraits& s, const Rig& B, float h) {
    uint8_t cog = B("COG");
    // Half the width across the shoulders and half the depth from front to back. Most parts of the
    // trunk are placed from these two, so they move outwards with a bulkier body.
    float w = 0.11f * h * sh.bulk, d = 0.065f * h * sh.bulk;
    // The cuboid starts at the waist, narrowed by slim, and the taper of 1 / slim brings it back
    // to full width at the shoulders. With slim 0.75 and bulk 0.9 the half width goes from 0.074
    // of the height to 0.099.
    Cuboid(m, {0, 0, 0.5f * h}, {0, 0, 0.78f * h}, w * sh.slim, d * sh.slim, cog, cog, kCellTeamCloth, 1.0f / sh.slim,
           V3{1, 0, 0});
    // Front and back tell apart: a clasp on the chest, a strap down the back.
    Box(m, {d + 0.004f * h, 0, 0.7f * h}, {0.006f * h, 0.035f * h, 0.035f * h}, cog, kCellAccent);
    Box(m, {-d - 0.004f * h, 0, 0.64f * h}, {0.006f * h, 0.03f * h, 0.13f * h}, cog, kCellDark);
    // A belt, and the faction's collar.
    Box(m, {0, 0, 0.51f * h}, {d * sh.slim * 1.05f, w * sh.slim * 1.05f, 0.015f * h}, cog, kCellLeather);
    if (s.faction == "q") Box(m, {0, 0, 0.79f * h}, {d * 1.15f, w * 1.05f, 0.025f * h}, cog, kCellFur);
    if (s.faction == "jt")
        Box(m, {0.068f * h * sh.bulk, 0, 0.66f * h}, {0.004f * h, 0.02f * h, 0.08f * h}, cog, kCellAccent);
    // Built from the shoulders down, so the taper of 1.25 widens the hem. The hint along x keeps
    // the broad side across the back, although the cape also slants away from the body. It follows
    // the body bone and not the legs.
    if (sh.cape)
        Cuboid(m, {-d - 0.01f * h, 0, 0.78f * h}, {-d - 0.03f * h, 0, 0.3f * h}, w * 0.9f, 0.008f * h, cog, cog,
               kCellTeamBanner, 1.25f, V3{1, 0, 0});
    if (sh.quiver)
        Cuboid(m, {-d - 0.02f * h, -0.03f * h, 0.55f * h}, {-d - 0.03f * h, 0.05f * h, 0.82f * h}, 0.022f * h,
               0.022f * h, cog, cog, kCellLeather);
    // Blades slung at the hips, their points out: a rogue's outline is not
    // a ranger's.
    if (sh.sheaths)
        for (float side : {-1.0f, 1.0f})
            Cuboid(m, {0.01f * h, side * (w * sh.slim + 0.01f * h), 0.53f * h},
                   {0.03f * h, side * (w * sh.slim + 0.17f * h), 0.42f * h}, 0.016f * h, 0.016f * h, cog, cog,
                   kCellLeather, 0.6f);
    if (sh.drum) Box(m, {d + 0.035f * h, 0, 0.56f * h}, {0.035f * h, 0.06f * h, 0.04f * h}, cog, kCellAccent);
    if (sh.pack) Box(m, {-d - 0.05f * h, 0, 0.66f * h}, {0.05f * h, 0.08f * h, 0.1f * h}, cog, kCellLeather, 0.85f);
    // A prism that narrows upwards from 0.68 to 0.79 of the height. Only its lower radius grows
    // with the bulk; the opening at the neck stays the same.
    if (sh.mantle) AddPrism(m, 0, 0, 0.68f * h, 8, 0.17f * h * sh.bulk, 0.09f * h, 0.11f * h, cog, cog, kCellCloth);
    // Runs from the right shoulder to the left hip. As the default hint is upright, the first half
    // size is the thickness from front to back and the second is the width of the band.
    if (sh.sash)
        Cuboid(m, {0.07f * h, -0.09f * h, 0.76f * h}, {0.07f * h, 0.09f * h, 0.52f * h}, 0.006f * h, 0.025f * h, cog,
               cog, kCellAccent);
    if (sh.spikes)
        for (float side : {-1.0f, -0.4f, 0.4f, 1.0f})
            Cuboid(m, {-0.02f * h, side * w * 0.8f, 0.77f * h}, {-0.04f * h, side * w * 1.1f, 0.86f * h}, 0.015f * h,
                   0.015f * h, cog, cog, kCellBone, 0.0f);
    // The light and the shield are bound to the left wrist, so they go where the animations carry
    // that hand.
    if (sh.orb) Box(m, {0.08f * h, 0.24f * h, 0.7f * h}, {0.03f * h, 0.03f * h, 0.03f * h}, B("Left_Wrist"), kCellGlow);
    if (sh.shield) {
        uint8_t wrist = B("Left_Wrist");
        Box(m, {0.03f * h, 0.23f * h, 0.58f * h}, {0.012f * h, 0.055f * h, 0.09f * h}, wrist, kCellTeamBanner);
        Box(m, {0.043f * h, 0.23f * h, 0.58f * h}, {0.004f * h, 0.02f * h, 0.03f * h}, wrist, kCellAccent);
    }
    // The side is -1 for the right arm and 1 for the left, since y grows to the left; the bone
    // names must follow the same rule or the arms would move crosswise.
    for (float side : {-1.0f, 1.0f}) {
        const char* shoulderName = side < 0 ? "R_UpperArm" : "L_UpperArm";
        const char* wristName = side < 0 ? "Right_Wrist" : "Left_Wrist";
        uint8_t shoulder = B(shoulderName), wrist = B(wristName);
        V3 top = {0, side * (w * sh.slim + 0.025f * h), 0.775f * h};
        V3 elbow = {0.02f * h, side * 0.185f * h, 0.665f * h};
        V3 hand = {0, side * 0.2f * h, 0.55f * h};
        // Limbs thicken by the square root of the bulk, less than the trunk does: at bulk 1.35 an
        // arm is about 1.16 times as thick.
        float aw = 0.028f * h * std::sqrt(sh.bulk);
        int sleeve = sh.robe ? kCellCloth : s.race == "Skeleton" ? kCellBone : kCellCloth;
        Cuboid(m, top, elbow, aw, aw, shoulder, shoulder, sleeve);
        // The forearm has its elbow end on the upper arm's bone and its other end on the wrist. It
        // therefore stretches between the two and stays joined when an animation moves the wrist
        // on its own.
        Cuboid(m, elbow, hand, aw * 0.9f, aw * 0.9f, shoulder, wrist, sh.skin);
        Box(m, hand + V3{0, 0, -0.012f * h}, {0.02f * h, 0.02f * h, 0.022f * h}, wrist, sh.skin);
        if (sh.pads) {
            int pad = s.faction == "vq" ? kCellDark : kCellMetal;
            Box(m, top + V3{0, side * 0.01f * h, 0.01f * h}, {0.045f * h, 0.045f * h, 0.022f * h}, shoulder, pad, 0.7f);
            if (s.faction == "vq")
                Box(m, top + V3{0, side * 0.015f * h, 0.05f * h}, {0.012f * h, 0.012f * h, 0.025f * h}, shoulder,
                    kCellBone, 0.0f);
        }
    }
    Head(m, sh, s, B, h);
}

// The thighs and calves meet at 0.23 of the height, each rigid on its own bone, so the knee bends
// there. The feet rest exactly on z = 0: the foot box is centred at 0.018 with a half height of
// 0.018.
void Legs(FigureMesh* m, const Shape& sh, const Rig& B, float h) {
    uint8_t pelvis = B("Pelvis");
    Box(m, {0, 0, 0.46f * h}, {0.06f * h * sh.bulk, 0.1f * h * sh.bulk, 0.045f * h}, pelvis, kCellCloth);
    for (float side : {-1.0f, 1.0f}) {
        uint8_t thigh = B(side < 0 ? "R_Thigh" : "L_Thigh"), calf = B(side < 0 ? "R_Calf" : "L_Calf");
        // The stance widens with the bulk only up to 1.2, so the legs of a very broad figure stay
        // under its body. At bulk 1 this is 0.065 of the height, the place FigureLimbPlace gives
        // to the thigh bones.
        float y = side * 0.065f * h * std::min(sh.bulk, 1.2f), lw = 0.035f * h * std::sqrt(sh.bulk);
        Cuboid(m, {0, y, 0.44f * h}, {0, y, 0.23f * h}, lw, lw, thigh, thigh, kCellCloth);
        Cuboid(m, {0, y, 0.23f * h}, {0, y, 0.035f * h}, lw * 0.85f, lw * 0.85f, calf, calf, kCellLeather);
        Box(m, {0.025f * h, y, 0.018f * h}, {0.05f * h, 0.03f * h, 0.018f * h}, calf, kCellDark);
    }
    // The robe reaches from 0.08 to 0.51 of the height and so ends inside the belt. It hides most
    // of the legs, which are built all the same and swing within it.
    if (sh.robe) {
        // The robe hangs from the waist, moving with the hips.
        AddPrism(m, 0, 0, 0.08f * h, 8, 0.15f * h * sh.bulk, 0.1f * h * sh.bulk, 0.43f * h, pelvis, pelvis,
                 kCellTeamCloth);
    } else {
        // A kilt or tabard's skirt in the team's colour.
        Box(m, {0.005f * h, 0, 0.4f * h}, {0.07f * h * sh.bulk, 0.105f * h * sh.bulk, 0.04f * h}, pelvis,
            kCellTeamCloth, 1.1f);
    }
}

// A four-legged animal under the pelvis: its front and back legs on the hip
// bones crosswise, so that a walk moves them in pairs.
void Animal(FigureMesh* m, const Shape& sh, const Rig& B, float h, bool rider) {
    uint8_t pelvis = B("Pelvis");
    int fur = sh.mountCell;
    // The height of the animal's back. A mount is lower, at 0.45, so that the saddle lies below
    // the rider's trunk, which starts at 0.5.
    float top = rider ? 0.45f : 0.5f;
    Box(m, {0, 0, (top - 0.08f) * h}, {0.3f * h, 0.09f * h, 0.08f * h}, pelvis, fur);
    // A mount carries its head forward; a beast alone holds it high, alert.
    V3 neck = rider ? V3{0.36f * h, 0, (top + 0.12f) * h} : V3{0.3f * h, 0, 0.8f * h};
    V3 head = rider ? V3{0.41f * h, 0, (top + 0.12f) * h} : V3{0.32f * h, 0, 0.84f * h};
    Cuboid(m, {0.24f * h, 0, (top - 0.04f) * h}, neck, 0.045f * h, 0.04f * h, pelvis, pelvis, fur);
    Box(m, head, {0.07f * h, 0.04f * h, 0.035f * h}, pelvis, fur);
    Box(m, head + V3{-0.04f * h, 0, 0.05f * h}, {0.015f * h, 0.03f * h, 0.02f * h}, pelvis, kCellBone, 0.0f);
    Cuboid(m, {-0.3f * h, 0, (top - 0.03f) * h}, {-0.38f * h, 0, (top - 0.12f) * h}, 0.015f * h, 0.015f * h, pelvis,
           pelvis, fur);
    if (rider) Box(m, {0, 0, top * h + 0.008f * h}, {0.13f * h, 0.1f * h, 0.012f * h}, pelvis, kCellTeamCloth);
    for (float fx : {-1.0f, 1.0f})
        for (float side : {-1.0f, 1.0f}) {
            // The front right and back left legs both give true here and share R_Thigh; the front
            // left and back right legs share L_Thigh.
            bool first = (fx > 0) == (side < 0);
            uint8_t bone = B(first ? "R_Thigh" : "L_Thigh");
            V3 hip = {fx * 0.22f * h, side * 0.06f * h, (top - 0.12f) * h};
            V3 foot = {fx * 0.12f * h, side * 0.06f * h, 0.0f};
            Cuboid(m, hip, foot, 0.025f * h, 0.025f * h, bone, bone, fur);
        }
    // The rider's own legs are fixed to the pelvis, because the thigh bones already drive the
    // animal's legs and would swing the rider's along with them.
    if (rider)
        for (float side : {-1.0f, 1.0f})
            Cuboid(m, {0.0f, side * 0.08f * h, 0.47f * h}, {0.04f * h, side * 0.11f * h, 0.32f * h}, 0.03f * h,
                   0.03f * h, pelvis, pelvis, kCellCloth);
}

// The frame and wheels sit on the pelvis, while the arm and the bucket at its end share the body
// bone, so both must stay on that bone to swing as one piece.
void Siege(FigureMesh* m, const FigureTraits& s, const Rig& B, float h) {
    uint8_t pelvis = B("Pelvis"), cog = B("COG");
    Box(m, {0, 0, 0.2f * h}, {0.32f * h, 0.16f * h, 0.06f * h}, pelvis, kCellWood);
    for (float fx : {-1.0f, 1.0f})
        for (float side : {-1.0f, 1.0f})
            Cuboid(m, {fx * 0.2f * h, side * 0.17f * h, 0.1f * h}, {fx * 0.2f * h, side * 0.2f * h, 0.1f * h},
                   0.095f * h, 0.095f * h, pelvis, pelvis, kCellDark, 1.0f, V3{0, 0, 1});
    Box(m, {-0.05f * h, 0, 0.3f * h}, {0.12f * h, 0.1f * h, 0.04f * h}, pelvis, kCellTeamCloth);
    // The throwing arm on the body bone: the attack swings it.
    Cuboid(m, {-0.1f * h, 0, 0.32f * h}, {0.2f * h, 0, 0.7f * h}, 0.025f * h, 0.025f * h, cog, cog, kCellWood);
    Box(m, {0.2f * h, 0, 0.72f * h}, {0.05f * h, 0.05f * h, 0.03f * h}, cog,
        s.faction == "vq" ? kCellBone : kCellLeather);
}

// There are no legs: the body hangs at about half the height. The wings use the upper arm bones,
// so the arm movements of the common animations beat them.
void Flyer(FigureMesh* m, const FigureTraits& s, const Rig& B, float h) {
    uint8_t pelvis = B("Pelvis"), cog = B("COG"), head = B("Head");
    bool machine = Has(s.name, "Gyro");
    int body = machine ? kCellWood : s.faction == "vq" ? kCellDark : kCellFur;
    Box(m, {0, 0, 0.55f * h}, {0.22f * h, 0.08f * h, 0.09f * h}, pelvis, body);
    Box(m, {0, 0, 0.645f * h}, {0.12f * h, 0.06f * h, 0.01f * h}, pelvis, kCellTeamCloth);
    // The root of the tail is on the body bone and its end on the tail bone, so it bends along its
    // length. Its section is 0.02 wide and 0.05 high, an upright fin.
    Cuboid(m, {-0.2f * h, 0, 0.58f * h}, {-0.42f * h, 0, 0.6f * h}, 0.02f * h, 0.05f * h, cog, B("Tail_A"), body, 0.6f);
    Box(m, {0.28f * h, 0, 0.6f * h}, {0.07f * h, 0.05f * h, 0.05f * h}, head, machine ? kCellMetal : body);
    if (!machine) Box(m, {0.36f * h, 0, 0.59f * h}, {0.03f * h, 0.015f * h, 0.015f * h}, head, kCellAccent, 0.0f);
    if (machine) {
        Cuboid(m, {0, 0, 0.64f * h}, {0, 0, 0.8f * h}, 0.012f * h, 0.012f * h, cog, cog, kCellMetal);
        // The two crossed blades are bound to the head bone, so they turn whenever an animation
        // turns the head.
        Box(m, {0, 0, 0.81f * h}, {0.42f * h, 0.03f * h, 0.008f * h}, head, kCellMetal);
        Box(m, {0, 0, 0.815f * h}, {0.03f * h, 0.42f * h, 0.008f * h}, head, kCellTeamBanner);
    }
    for (float side : {-1.0f, 1.0f}) {
        uint8_t wing = B(side < 0 ? "R_UpperArm" : "L_UpperArm");
        // The upright hint puts the larger half size, 0.09, along the flight direction and the
        // 0.01 in the thickness, which makes a flat wing that tapers to its tip.
        Cuboid(m, {0.02f * h, side * 0.08f * h, 0.6f * h}, {-0.02f * h, side * 0.45f * h, 0.66f * h}, 0.09f * h,
               0.01f * h, wing, wing, machine ? kCellTeamBanner : kCellTeamCloth, 0.55f, V3{0, 0, 1});
    }
}

}  // namespace

// Each thigh stands before its calf, so bones added in this order find their parent already there.
// The list is built once and lives as long as the program, so the reference may be kept.
const std::vector<std::string>& FigureLimbBones() {
    static const std::vector<std::string> bones = {"R_Thigh", "R_Calf",     "L_Thigh",
                                                   "L_Calf",  "R_UpperArm", "L_UpperArm"};
    return bones;
}

std::string FigureLimbParent(const std::string& bone) {
    if (bone == "R_Calf") return "R_Thigh";
    if (bone == "L_Calf") return "L_Thigh";
    if (bone == "R_Thigh" || bone == "L_Thigh") return "Pelvis";
    // Both upper arms end here, and so does any name that is not a leg bone.
    return "COG";
}

// Gives the place of a limb bone relative to the parent named by FigureLimbParent. For a height of
// 200 the right thigh lies at (0, -13, 0) from the pelvis and the right calf at (0, 0, -42) from
// that thigh. A name that matches none of the limbs stays at zero.
void FigureLimbPlace(const std::string& bone, float height, float out[3]) {
    float side = bone[0] == 'R' ? -1.0f : 1.0f;
    out[0] = out[1] = out[2] = 0;
    if (bone.find("Thigh") != std::string::npos) out[1] = side * 0.065f * height;
    // This is the length of the thigh in Legs, from 0.44 down to 0.23 of the height. If one
    // changes the other must follow, or the knee turns about the wrong point.
    if (bone.find("Calf") != std::string::npos) out[2] = -0.21f * height;
    if (bone.find("UpperArm") != std::string::npos) {
        out[1] = side * 0.13f * height;
        out[2] = 0.225f * height;  // the shoulders, over the body bone
    }
}

// Appends an upright prism, a cone when topRadius is 0, to whatever the mesh holds. It needs at
// least three sides to enclose a body.
void AddPrism(FigureMesh* m, float cx, float cy, float z0, int sides, float radius, float topRadius, float height,
              uint8_t lowBone, uint8_t highBone, int cell) {
    std::vector<V3> lo, hi;
    for (int i = 0; i < sides; i++) {
        // The first corner lies on the x axis and the radius is measured to the corners. With four
        // sides the corners fall on the two axes, so such a prism stands turned by 45 degrees to a
        // Box, and its flat sides are only about 0.71 of the radius from the middle.
        float a = 2 * kPi * static_cast<float>(i) / static_cast<float>(sides);
        lo.push_back({cx + radius * std::cos(a), cy + radius * std::sin(a), z0});
        hi.push_back({cx + topRadius * std::cos(a), cy + topRadius * std::sin(a), z0 + height});
    }
    for (int i = 0; i < sides; i++) {
        int j = (i + 1) % sides;
        V3 p[4] = {lo[i], lo[j], hi[j], hi[i]};
        uint8_t b[4] = {lowBone, lowBone, highBone, highBone};
        Face(m, p, b, cell);
    }
    // The caps as fans of their own vertices, facing straight up and down.
    V3 top = {cx, cy, z0 + height}, bottom = {cx, cy, z0};
    for (int i = 0; i < sides; i++) {
        int j = (i + 1) % sides;
        // A cone has no upper cap, as its corners all meet in the tip. That leaves 8 vertices per
        // side instead of 12.
        if (topRadius > 0.0f) {
            V3 p[4] = {top, hi[i], hi[j], hi[j]};
            uint8_t b[4] = {highBone, highBone, highBone, highBone};
            Face(m, p, b, cell);
        }
        // The two rim corners are swapped against the upper cap so that the triangle faces down;
        // the last corner is repeated because Face wants four.
        V3 q[4] = {bottom, lo[j], lo[i], lo[i]};
        uint8_t c[4] = {lowBone, lowBone, lowBone, lowBone};
        Face(m, q, c, cell);
    }
}

// Appends to the mesh without clearing it, so the caller hands in an empty one for a figure on its
// own. The list of names must be the skeleton's own, in its order, since positions in it are
// written as bone indices.
void BuildUnitFigure(const FigureTraits& traits, const std::vector<std::string>& names, FigureMesh* out) {
    Rig B{&names};
    Shape sh = ShapeOf(traits);
    float h = traits.height;
    switch (sh.body) {
    case kHumanoid:
        Legs(out, sh, B, h);
        UpperBody(out, sh, traits, B, h);
        break;
    // A mounted figure gets the animal in place of Legs, which would put a second pair of legs on
    // the same thigh bones.
    case kMounted:
        Animal(out, sh, B, h, true);
        UpperBody(out, sh, traits, B, h);
        break;
    case kBeast: {
        // A beast's colour is decided here and replaces the mount's colour chosen in ShapeOf.
        sh.mountCell = traits.race == "None" ? kCellGlow : kCellDark;
        Animal(out, sh, B, h, false);
        break;
    }
    case kSiege: Siege(out, traits, B, h); break;
    case kFlyer: Flyer(out, traits, B, h); break;
    }
}

// Picks the shape from words in the name. Mine, wall, gate and tower are tested in that order and
// each returns, so a name with two of these words takes the first; hall, roost and works only add
// to an ordinary building and can be combined.
void BuildBuildingFigure(const FigureTraits& traits, float radius, float height, FigureMesh* out) {
    const std::string& n = traits.name;
    const std::string& f = traits.faction;
    // Parts are laid out past r, so r itself is only 0.62 of the radius given. The foot of a mine,
    // at 1.3 r, comes to about 0.81 of that radius.
    float r = radius * 0.62f, H = height;
    bool tower = Has(n, "Tower") || Has(n, "Bastion");
    bool mine = Has(n, "Mine");
    bool wall = Has(n, "Palisade") || Has(n, "Trap");
    bool gate = Has(n, "Gate");
    bool hall = Has(n, "Rallyhall") || Has(n, "Assembly") || Has(n, "Stronghold") || Has(n, "Hall of") ||
                Has(n, "Inn") || Has(n, "Den") || Has(n, "Longhouse") || Has(n, "Necropolis") || Has(n, "Hold");
    bool roost = Has(n, "Aerie") || Has(n, "Nest") || Has(n, "Hangar") || Has(n, "Falconry");
    bool works = Has(n, "Works") || Has(n, "Siege") || Has(n, "Crusher") || Has(n, "Pens") || Has(n, "Yard");
    int wallCell = f == "q" ? kCellWood : f == "vq" ? kCellDark : kCellStone;
    if (mine) {
        AddPrism(out, 0, 0, 0, 7, r * 1.3f, r * 0.35f, H * 0.35f, 0, 0, kCellStone);
        Box(out, {r * 1.05f, 0, H * 0.09f}, {r * 0.18f, r * 0.3f, H * 0.09f}, 0, kCellDark);
        // Four crystals stand 1.4 radians apart, starting at 0.6 so that none blocks the entrance
        // at angle 0. Each is 0.04 of the height taller than the one before, and their tips run
        // from 0.32 to 0.44.
        for (int i = 0; i < 4; i++) {
            float a = 0.6f + 1.4f * static_cast<float>(i);
            AddPrism(out, std::cos(a) * r * 0.8f, std::sin(a) * r * 0.8f, H * 0.1f, 4, r * 0.12f, 0.0f,
                     H * (0.22f + 0.04f * static_cast<float>(i)), 0, 0, kCellGlow);
        }
        if (Has(n, "Worked")) Box(out, {0, -r * 0.9f, H * 0.12f}, {r * 0.3f, r * 0.15f, H * 0.04f}, 0, kCellWood);
        return;
    }
    if (wall) {
        bool trap = Has(n, "Trap");
        // Seven pieces, 0.28 r apart, reach from -0.84 r to 0.84 r. With posts 0.24 r wide a gap
        // of 0.04 r stays between neighbours.
        for (int i = -3; i <= 3; i++) {
            float x = static_cast<float>(i) * r * 0.28f;
            if (trap) {
                // For a negative odd i the remainder is -1, which still counts as true, so metal
                // and wood alternate across the middle as well.
                Box(out, {x, 0, H * 0.03f}, {r * 0.1f, r * 0.5f, H * 0.03f}, 0, i % 2 ? kCellMetal : kCellWood);
            } else {
                Box(out, {x, 0, H * 0.2f}, {r * 0.12f, r * 0.12f, H * 0.2f}, 0, kCellWood);
                Box(out, {x, 0, H * 0.43f}, {r * 0.12f, r * 0.12f, H * 0.03f}, 0, kCellWood, 0.0f);
            }
        }
        return;
    }
    if (gate) {
        for (float side : {-1.0f, 1.0f})
            Box(out, {0, side * r * 0.9f, H * 0.35f}, {r * 0.22f, r * 0.22f, H * 0.35f}, 0, kCellStone, 0.8f);
        Box(out, {0, 0, H * 0.74f}, {r * 0.26f, r * 1.25f, H * 0.06f}, 0, kCellStone);
        // The glowing sheet ends at 0.6 r while the pillars begin at 0.68 r at the ground, so the
        // two never cut into each other.
        Box(out, {0, 0, H * 0.35f}, {r * 0.04f, r * 0.6f, H * 0.3f}, 0, kCellGlow);
        return;
    }
    if (tower) {
        if (f == "q") {
            AddPrism(out, 0, 0, 0, 8, r * 0.6f, r * 0.5f, H * 0.7f, 0, 0, kCellWood);
        } else {
            Box(out, {0, 0, H * 0.35f}, {r * 0.5f, r * 0.5f, H * 0.35f}, 0, wallCell, 0.85f);
        }
        Box(out, {0, 0, H * 0.73f}, {r * 0.62f, r * 0.62f, H * 0.03f}, 0, kCellWood);
        // The roof begins on top of the platform at 0.76 of the height and ends at 0.94, or at
        // 0.99 for vq, so it stays below the full height.
        AddPrism(out, 0, 0, H * 0.76f, f == "q" ? 8 : 4, r * 0.7f, 0.0f, H * (f == "vq" ? 0.23f : 0.18f), 0, 0,
                 kCellTeamRoof);
        Box(out, {r * 0.52f, 0, H * 0.45f}, {r * 0.02f, r * 0.12f, H * 0.08f}, 0, kCellTeamBanner);
        return;
    }
    // Here w is half the width along y and d half the depth along x, the side with the door. A
    // hall is larger in both and has higher walls, and all that follows is measured from these
    // three values.
    float w = r * (hall ? 1.05f : 0.9f), d = r * (hall ? 0.95f : 0.7f), wallH = H * (hall ? 0.42f : 0.32f);
    if (f == "q") {
        // Round wooden halls under steep thatch.
        AddPrism(out, 0, 0, 0, 10, w, w * 0.95f, wallH, 0, 0, kCellWood);
        // The eaves reach 1.15 times as far as the walls. Walls and roof together come to 0.92 of
        // the height for a hall and 0.74 otherwise.
        AddPrism(out, 0, 0, wallH, 10, w * 1.15f, 0.0f, H * (hall ? 0.5f : 0.42f), 0, 0, kCellTeamRoof);
        Box(out, {w * 0.95f, 0, wallH * 0.35f}, {w * 0.08f, w * 0.25f, wallH * 0.35f}, 0, kCellDark);
        Cuboid(out, {-w * 0.8f, w * 0.8f, 0}, {-w * 0.8f, w * 0.8f, H * 0.75f}, r * 0.05f, r * 0.05f, 0, 0, kCellWood);
        Box(out, {-w * 0.8f, w * 0.8f, H * 0.68f}, {r * 0.02f, r * 0.2f, H * 0.06f}, 0, kCellTeamBanner);
    } else if (f == "vq") {
        // Dark angular keeps that narrow as they rise, horned at the corners.
        Box(out, {0, 0, wallH * 0.5f}, {d, w, wallH * 0.5f}, 0, kCellDark, 0.8f);
        AddPrism(out, 0, 0, wallH, 4, w * 0.95f, 0.0f, H * (hall ? 0.5f : 0.4f), 0, 0, kCellTeamRoof);
        for (float fx : {-1.0f, 1.0f})
            for (float side : {-1.0f, 1.0f})
                AddPrism(out, fx * d * 0.9f, side * w * 0.9f, 0, 4, r * 0.1f, 0.0f, wallH * 1.5f, 0, 0, kCellBone);
        // The walls lean inwards as they rise, so the door is a thick block and not a thin plate:
        // it reaches from 0.78 d to 1.02 d and still shows at its top.
        Box(out, {d * 0.9f, 0, wallH * 0.3f}, {d * 0.12f, w * 0.25f, wallH * 0.3f}, 0, kCellAccent);
    } else {
        // Stone walls and a hipped roof, a door and a banner in front.
        Box(out, {0, 0, wallH * 0.5f}, {d, w, wallH * 0.5f}, 0, wallCell);
        // The taper of 0.25 leaves a small flat ridge instead of a point. With the hint along x, w
        // goes across and d from front to back, as for the walls, and the 1.08 makes the eaves
        // overhang them.
        Cuboid(out, {0, 0, wallH}, {0, 0, wallH + H * 0.3f}, w * 1.08f, d * 1.08f, 0, 0, kCellTeamRoof, 0.25f,
               V3{1, 0, 0});
        Box(out, {d * 1.01f, 0, wallH * 0.3f}, {d * 0.03f, w * 0.2f, wallH * 0.3f}, 0, kCellWood);
        Box(out, {d * 1.03f, w * 0.55f, wallH * 0.7f}, {d * 0.02f, w * 0.15f, wallH * 0.25f}, 0, kCellTeamBanner);
    }
    // The tower stands at the back right corner, away from the door and the banner, and uses the
    // faction's wall cell. It ends at 0.94 of the height.
    if (hall) {
        // A corner tower with its own roof.
        float tx = -d * 0.7f, ty = -w * 0.75f;
        Box(out, {tx, ty, H * 0.32f}, {r * 0.25f, r * 0.25f, H * 0.32f}, 0, wallCell);
        AddPrism(out, tx, ty, H * 0.64f, 4, r * 0.36f, 0.0f, H * 0.3f, 0, 0, kCellTeamRoof);
    }
    // The mast starts inside the roof and not on it, because the roofs of the factions differ in
    // height; the bar at its top is the perch.
    if (roost) Cuboid(out, {0, 0, H * 0.5f}, {0, 0, H * 0.97f}, r * 0.04f, r * 0.04f, 0, 0, kCellWood);
    if (roost) Box(out, {0, 0, H * 0.96f}, {r * 0.25f, r * 0.04f, H * 0.01f}, 0, kCellWood);
    if (works) {
        Box(out, {-d * 0.4f, w * 0.6f, H * 0.45f}, {r * 0.1f, r * 0.1f, H * 0.45f}, 0, kCellStone, 0.8f);
        Box(out, {d * 1.3f, -w * 0.3f, H * 0.06f}, {r * 0.25f, r * 0.2f, H * 0.06f}, 0, kCellWood);
    }
}

// The names are compared whole, except that any name with "Chest" in it makes a chest. A name that
// fits none of them becomes a blade, so a new kind of weapon still gets a mesh.
void BuildWeaponFigure(const std::string& name, float height, FigureMesh* out) {
    // The grip ("handle_0") is 0.2 of the height up; the blade's foot and tip
    // are at 0.35 and the whole height.
    float grip = 0.2f * height;
    if (name == "Bow") {
        float r = 0.25f * height;  // the arc stays above the ground of the model
        // Only a placeholder for the first round, which draws nothing and sets the real start;
        // seven points give six pieces.
        V3 prev = {0, 0, 0};
        for (int i = 0; i <= 6; i++) {
            float a = -0.9f + 1.8f * static_cast<float>(i) / 6.0f;
            // The middle of the arc lies at the height of the grip, 0.075 of the height behind the
            // origin, and both ends come forward to about 0.02. The lowest point of the curve is
            // at 0.2 - 0.25 * sin(0.9), about 0.004 of the height.
            V3 p = {-r * std::cos(a) + r * 0.7f, 0, grip + r * std::sin(a)};
            if (i) Cuboid(out, prev, p, 0.025f * height, 0.025f * height, 0, 0, kCellWood);
            prev = p;
        }
        // The string joins the first and last points of the arc, so its angles must stay equal to
        // the 0.9 used in the loop.
        Cuboid(out, {-r * std::cos(-0.9f) + r * 0.7f, 0, grip - r * std::sin(0.9f)},
               {-r * std::cos(0.9f) + r * 0.7f, 0, grip + r * std::sin(0.9f)}, 0.005f * height, 0.005f * height, 0, 0,
               kCellLight);
        return;
    }
    if (name == "Spear" || name == "Staff") {
        Cuboid(out, {0, 0, 0}, {0, 0, 0.86f * height}, 0.03f * height, 0.03f * height, 0, 0, kCellWood);
        // The spear's point starts at 0.86 of the height, where the shaft ends, and reaches the
        // full height; the staff's head starts at 0.85 and so overlaps the shaft a little.
        if (name == "Spear")
            Box(out, {0, 0, 0.93f * height}, {0.05f * height, 0.02f * height, 0.07f * height}, 0, kCellMetal, 0.0f);
        else
            Box(out, {0, 0, 0.92f * height}, {0.07f * height, 0.07f * height, 0.07f * height}, 0, kCellGlow, 0.6f);
        return;
    }
    if (name == "Hammer") {
        Cuboid(out, {0, 0, 0.05f * height}, {0, 0, 0.8f * height}, 0.03f * height, 0.03f * height, 0, 0, kCellWood);
        Box(out, {0, 0, 0.88f * height}, {0.08f * height, 0.16f * height, 0.1f * height}, 0, kCellMetal);
        return;
    }
    if (name.find("Chest") != std::string::npos) {
        Box(out, {0, 0, 0.25f * height}, {0.35f * height, 0.5f * height, 0.25f * height}, 0, kCellWood);
        Box(out, {0, 0, 0.55f * height}, {0.37f * height, 0.52f * height, 0.06f * height}, 0, kCellAccent);
        return;
    }
    // A blade: grip, guard, and the blade to the tip.
    Cuboid(out, {0, 0, 0.08f * height}, {0, 0, 0.3f * height}, 0.03f * height, 0.03f * height, 0, 0, kCellLeather);
    Box(out, {0, 0, 0.32f * height}, {0.04f * height, 0.14f * height, 0.02f * height}, 0, kCellAccent);
    // For an upright part the first half size lies along y, the same way as the guard, so the
    // blade is broad across the guard and thin from front to back.
    Cuboid(out, {0, 0, 0.34f * height}, {0, 0, 0.98f * height}, 0.06f * height, 0.012f * height, 0, 0, kCellMetal,
           0.3f);
}

// Paints the palette as a square of side by side pixels, row by row, each as alpha, red, green and
// blue from the highest byte down. The faction is the part of the set's name before the first
// underscore, or the whole name if it has none.
std::vector<uint32_t> PalettePixels(const std::string& set, int rank, int side) {
    std::string prefix = set.substr(0, set.find('_'));
    Palette p = FactionPalette(prefix);
    std::vector<uint32_t> argb(static_cast<size_t>(side) * static_cast<size_t>(side));
    int cellSide = std::max(1, side / 4);
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++) {
            // The row and column are held at 3 because a side that four does not divide leaves
            // pixels over. With a side of 10 a cell is 2 wide and pixel 9 would fall in column 4;
            // it joins the last column instead.
            int cell = std::min(3, y / cellSide) * 4 + std::min(3, x / cellSide);
            uint32_t c = p.cells[cell];
            // Higher ranks show brighter metal and trim.
            if (rank > 1 && (cell == kCellMetal || cell == kCellAccent)) {
                // Rank 3 adds 0x30 to each channel. Each is capped at 255 on its own, since an
                // overflow would spill into the next channel once they are packed together.
                uint32_t lift = static_cast<uint32_t>(rank - 1) * 0x18U;
                uint32_t r = std::min(255U, ((c >> 16) & 255) + lift), g = std::min(255U, ((c >> 8) & 255) + lift),
                         b = std::min(255U, (c & 255) + lift);
                c = r << 16 | g << 8 | b;
            }
            // A little grain inside a cell, never across its edge.
            int gx = x % cellSide, gy = y % cellSide;
            // Half plus a quarter makes a grain pixel three quarters as bright: 0xE0 becomes 0xA8.
            // The masks drop the low bits that the shifts would push into the channel below. Cells
            // under 8 pixels get no grain.
            if (cellSide >= 8 && ((gx * 7 + gy * 3) % 11) == 0) c = ((c & 0xfefefeU) >> 1) + ((c & 0xfcfcfcU) >> 2);
            // Team cells are black: the team pass adds the team colour to them.
            if (IsTeamCell(cell)) c = 0x101010U;
            // The alpha channel is a mask and not opacity: it is full on team cells and zero
            // everywhere else. It is set after the colour work, which needs the top byte empty.
            uint32_t alpha = IsTeamCell(cell) ? 0xffU : 0x00U;
            argb[static_cast<size_t>(y) * static_cast<size_t>(side) + static_cast<size_t>(x)] = alpha << 24 | c;
        }
    return argb;
}

// ---- animations --------------------------------------------------------------

namespace {

// The number of key frames in each track. With 9 they fall on eighths of the animation, which is
// coarse, so short peaks in PoseAt may lie between two of them.
constexpr int kKnots = 9;

// One bone at one moment: a turn by an angle about an axis and, only when moves is set, a position
// as well.
struct Pose {
    V3 axis;
    float angle;  // radians
    bool moves = false;
    V3 position{};
};

float Wave(float t) { return std::sin(2 * kPi * t); }

// The pose of a bone at phase t (0..1) of an animation.
Pose PoseAt(const std::string& anim, const std::string& bone, float t) {
    const V3 pitch{0, 1, 0}, roll{1, 0, 0}, yaw{0, 0, 1};
    bool right = bone[0] == 'R';
    // Here the right side is the positive one, the reverse of the sign in FigureLimbPlace. Bones
    // of the middle count as left, but their branches do not use the sign.
    float side = right ? 1.0f : -1.0f;
    bool walk = anim == "unit_Walk" || anim == "unit_Run";
    float stride = anim == "unit_Run" ? 0.7f : 0.45f;
    if (walk) {
        // The thighs swing against each other, and each arm swings against the thigh of its own
        // side. A whole sine wave makes the last key frame equal to the first, so the walk loops
        // without a jump.
        if (bone.find("Thigh") != std::string::npos) return {pitch, -side * stride * Wave(t)};
        if (bone.find("Calf") != std::string::npos)
            return {pitch, 0.5f * stride * (1.0f + Wave(t + (right ? 0.25f : 0.75f)))};
        if (bone.find("UpperArm") != std::string::npos) return {pitch, side * stride * Wave(t)};
        if (bone == "COG") return {pitch, anim == "unit_Run" ? 0.2f : 0.06f};
        if (bone == "Pelvis") return {yaw, 0.08f * Wave(t)};
        return {yaw, 0};
    }
    bool attack = anim == "unit_1HS" || anim == "unit_2HS" || anim == "unit_1HB" || anim == "unit_2HB" ||
                  anim == "unit_1HP" || anim == "unit_HTH";
    if (attack) {
        // Wind up, then strike down and forward across the body.
        float s = t < 0.4f ? t / 0.4f : t < 0.6f ? 1.0f - (t - 0.4f) / 0.2f * 1.6f : -0.6f * (1.0f - (t - 0.6f) / 0.4f);
        bool two = anim.find('2') != std::string::npos;
        if (bone == "COG") return {yaw, (two ? 0.5f : 0.35f) * s};
        if (bone == "Right_Wrist") {
            Pose p{pitch, -0.8f * s};
            p.moves = true;
            // At the top of the wind-up this is (-13.5, -36, 50.4), behind and high; at s = -0.6
            // it is about (29.7, -36, -30.2), in front and low. The hand thus passes over and down
            // through the stroke.
            p.position = {0.25f * 180.0f * (0.3f - s * 0.6f), -0.2f * 180.0f, 0.28f * 180.0f * s};
            return p;
        }
        // In a one-handed attack the left wrist skips this branch and gets no position at all, so
        // its track carries rotations only.
        if (bone == "Left_Wrist" && two) {
            Pose p{pitch, -0.8f * s};
            p.moves = true;
            p.position = {0.2f * 180.0f * (0.3f - s * 0.6f), 0.05f * 180.0f, 0.25f * 180.0f * s};
            return p;
        }
        if (bone == "R_UpperArm") return {pitch, -1.2f * s};
        if (bone == "L_UpperArm" && two) return {pitch, -1.0f * s};
        // The absolute value makes the leg lean the same way in the wind-up and in the strike.
        if (bone == "R_Thigh") return {pitch, 0.25f * std::fabs(s)};
        return {yaw, 0};
    }
    if (anim == "unit_Ranged") {
        // Raise the bow, draw, loose.
        float s = t < 0.3f ? t / 0.3f : t < 0.8f ? 1.0f : 1.0f - (t - 0.8f) / 0.2f;
        // The draw grows from 0.3 on and drops to 0 at once at 0.75, which is the release. A key
        // frame falls exactly there, so the deepest draw that is stored is the one at 0.625, about
        // 0.72.
        float draw = t < 0.3f ? 0 : t < 0.75f ? (t - 0.3f) / 0.45f : 0;
        if (bone == "Left_Wrist") {
            Pose p{pitch, 0};
            p.moves = true;
            p.position = {0.35f * 180.0f * s, 0.12f * 180.0f, 0.22f * 180.0f * s};
            return p;
        }
        if (bone == "Right_Wrist") {
            Pose p{pitch, 0};
            p.moves = true;
            // Drawing pulls the right hand back towards the body: from 54 in front when the bow is
            // up to about 22.8 at the deepest stored key frame, after which it springs forward
            // again.
            p.position = {0.3f * 180.0f * s * (1.0f - draw * 0.8f), -0.12f * 180.0f, 0.22f * 180.0f * s};
            return p;
        }
        if (bone == "L_UpperArm") return {pitch, -1.4f * s};
        if (bone == "R_UpperArm") return {pitch, -1.2f * s * (1.0f - draw * 0.5f)};
        if (bone == "COG") return {yaw, -0.3f * s};
        return {yaw, 0};
    }
    // The search from position 0 tests only the start of the name, so all special animations share
    // this one movement.
    bool cast = anim.rfind("unit_Special_", 0) == 0 || anim == "unit_Victory";
    if (cast) {
        // Both arms raised high, the body leaning back.
        float s = std::sin(kPi * t);
        if (bone.find("Wrist") != std::string::npos) {
            Pose p{roll, 0};
            p.moves = true;
            // The sign puts each hand on its own side, -36 for the right and 36 for the left. At
            // the height of the gesture the hands are 75.6 up and have closed in to 25.2 from the
            // middle.
            p.position = {0.05f * 180.0f * s, side * -0.2f * 180.0f * (1.0f - 0.3f * s), 0.42f * 180.0f * s};
            return p;
        }
        if (bone.find("UpperArm") != std::string::npos) return {roll, side * 2.2f * s};
        if (bone == "COG") return {pitch, -0.15f * s};
        if (bone == "Head") return {pitch, -0.2f * s};
        return {yaw, 0};
    }
    if (anim == "unit_Dying" || anim == "unit_Dead") {
        // The fall is complete at about 0.77, and the last two key frames lie still. The dead pose
        // is that end state for its whole length, so it can follow the fall without a jump.
        float s = anim == "unit_Dead" ? 1.0f : std::min(1.0f, t * 1.3f);
        if (bone == "Pelvis") {
            Pose p{pitch, -1.5f * s};
            p.moves = true;
            // The pelvis sinks from 81 to 16.2 while it tips over and slides back.
            p.position = {-0.2f * 180.0f * s, 0, 0.45f * 180.0f * (1.0f - 0.8f * s)};
            return p;
        }
        if (bone.find("Thigh") != std::string::npos) return {pitch, -0.3f * s};
        if (bone.find("UpperArm") != std::string::npos) return {roll, side * 1.2f * s};
        return {yaw, 0};
    }
    // Idles: breathing and a look round.
    float s = Wave(t);
    float look = anim == "unit_Idle_1" ? 0.4f : anim == "unit_Idle_2" ? 0.15f : 0.05f;
    if (bone == "Head") return {yaw, look * s};
    if (bone == "COG") return {roll, 0.03f * s};
    // The 1 added to the wave keeps the arms between 0 and 0.12 away from the body, so they never
    // swing into it.
    if (bone.find("UpperArm") != std::string::npos) return {roll, side * 0.06f * (1.0f + s)};
    return {yaw, 0};
}

}  // namespace

int UnitAnimationKnots() { return kKnots; }

// Fills one bone's track with key frames at even steps from 0 to 1, both ends included. The old
// contents of the track are dropped first. Rotations take 36 floats; positions take 27 or are left
// empty, and that is how a reader tells a bone that only turns.
bool UnitAnimationTrack(const std::string& animation, const std::string& bone, LimbTrack* out) {
    out->rotations.clear();
    out->positions.clear();
    bool anyMove = false;
    std::vector<Pose> poses;
    for (int k = 0; k < kKnots; k++) {
        float t = static_cast<float>(k) / static_cast<float>(kKnots - 1);
        poses.push_back(PoseAt(animation, bone, t));
        anyMove = anyMove || poses.back().moves;
    }
    // A second pass is needed because whether positions are stored holds for the whole track, and
    // that is known only after all the poses have been made.
    for (const Pose& p : poses) {
        float half = p.angle * 0.5f;
        V3 a = Unit(p.axis);
        // A turn is stored as a quaternion with its scalar part last. A lean of 0.2 about y gives
        // roughly (0, 0.0998, 0, 0.995).
        for (float v : {a.x * std::sin(half), a.y * std::sin(half), a.z * std::sin(half), std::cos(half)})
            out->rotations.push_back(v);
        if (anyMove) {
            V3 at = p.moves ? p.position : V3{0, 0, 0};
            for (float v : {at.x, at.y, at.z}) out->positions.push_back(v);
        }
    }
    return true;
}

}  // namespace modelc
