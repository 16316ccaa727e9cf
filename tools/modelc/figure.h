// The shapes of the demo set: articulated figures for units, buildings by
// faction and kind, weapons by name, all built from boxes and prisms with
// flat faces (each face its own vertices and normal, so flat tops are lit as
// tops), coloured through a palette texture of 4 x 4 cells whose alpha marks
// the cells the team colour covers.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/modelc/tree.h"

namespace modelc {

// Palette cells. The team cells (cloth, banners, roofs) carry alpha 255.
enum PaletteCell : int {
    kCellSkin,
    kCellTeamCloth,
    kCellCloth,
    kCellMetal,
    kCellLeather,
    kCellHair,
    kCellDark,
    kCellAccent,
    kCellTeamRoof,
    kCellStone,
    kCellWood,
    kCellTeamBanner,
    kCellBone,
    kCellFur,
    kCellGlow,
    kCellLight,
    kCellCount
};

// What a figure is made as.
struct FigureTraits {
    std::string faction;    // "jt", "vq", "q", "u" or "none" (the texture set's prefix)
    std::string name;       // the first definition's name
    std::string className;  // Warrior, Ranger, Cleric ...
    std::string race;
    bool kest = false;
    bool knight = false;
    bool air = false;
    float height = 0;  // the skeleton's height: the figure stays inside it
};

struct FigureMesh {
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
};

// The bones a unit figure adds after the ones the game looks for (their
// parents come first): hips and knees, shoulders.
const std::vector<std::string>& FigureLimbBones();
// The parent (by name) and rest place, local to the parent, of a limb bone
// of a figure of the height.
std::string FigureLimbParent(const std::string& bone);
void FigureLimbPlace(const std::string& bone, float height, float out[3]);

// The unit's body, skinned to the skeleton names (index = the bone's place
// in names).
void BuildUnitFigure(const FigureTraits& traits, const std::vector<std::string>& names, FigureMesh* out);
// A building of the faction, its kind taken from the name, on bone 0.
void BuildBuildingFigure(const FigureTraits& traits, float radius, float height, FigureMesh* out);
// A weapon or tool by its visual item name, its grip at the origin, on bone 0.
void BuildWeaponFigure(const std::string& name, float height, FigureMesh* out);
// A flat-faced prism (or a pyramid when the top radius is 0) on two bones.
void AddPrism(FigureMesh* mesh, float cx, float cy, float z0, int sides, float radius, float topRadius, float height,
              uint8_t lowBone, uint8_t highBone, int cell);

// The palette of a texture set at a rank, side x side A8R8G8B8 pixels.
std::vector<uint32_t> PalettePixels(const std::string& set, int rank, int side);

// The animation tracks of a unit animation: for each bone name, samples of
// its local rotation (x, y, z, w) and, where the animation moves it, its
// local position, at knots evenly spread over the duration.
struct LimbTrack {
    std::vector<float> rotations;  // 4 a knot
    std::vector<float> positions;  // 3 a knot, or none
};
int UnitAnimationKnots();
bool UnitAnimationTrack(const std::string& animation, const std::string& bone, LimbTrack* out);

}  // namespace modelc
