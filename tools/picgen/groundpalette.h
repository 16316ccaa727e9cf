// The demo climates' ground kinds: one row per texture id of a climate's
// list, with the base colour its texture is drawn around and the pattern of
// its detail. The picture writer draws the textures from it and the map
// maker colours each map's preview from it, so that a map's preview shows
// the colours its ground is drawn in.
#pragma once

namespace groundpalette {

constexpr int kClimates = 5;  // forest, desert, plains, snow, blight: the map's climate number
constexpr int kKinds = 6;

// The ids the maps paint.
constexpr int kGround = 0, kShore = 1, kBed = 2, kRock = 3;

struct Kind {
    const char* name;  // without the climate
    int r, g, b;       // the base colour
    int pattern;       // 0 blades, 1 stripes, 2 pebbles, 3 cracks, 4 blotches, 5 speckles
};

constexpr const char* kClimateNames[kClimates] = {"forest", "desert", "plains", "snow", "blight"};

// Per climate the ground (0), the shore beside water (1), the bed under it
// (2), the rock of hills (3) and two more for hand-painted maps. A shore is
// a sand or silt of the ground's own hue, lighter than the bed and set off
// from the grass, so a river's edge reads as a bank rather than a glow, and
// every climate's ground stands apart from the others' in colour.
constexpr Kind kKindsOf[kClimates][kKinds] = {
    {{"grass", 62, 128, 42, 0},
     {"shore", 188, 162, 108, 1},
     {"riverbed", 70, 82, 112, 2},
     {"rock", 140, 140, 162, 3},
     {"moss", 60, 95, 60, 4},
     {"dirt", 115, 85, 55, 5}},
    {{"sand", 222, 188, 122, 4},
     {"shore", 168, 142, 100, 1},
     {"wadi", 96, 110, 132, 2},
     {"rock", 186, 152, 118, 3},
     {"scrub", 140, 130, 70, 0},
     {"salt", 225, 220, 205, 5}},
    {{"grass", 118, 150, 62, 0},
     {"shore", 196, 172, 116, 1},
     {"riverbed", 84, 90, 122, 2},
     {"rock", 150, 150, 162, 3},
     {"wheat", 190, 170, 90, 4},
     {"dirt", 120, 95, 60, 5}},
    {{"snow", 226, 232, 242, 4},
     {"ice", 178, 198, 220, 1},
     {"frozenbed", 110, 130, 152, 2},
     {"rock", 105, 105, 118, 3},
     {"tundra", 140, 150, 130, 0},
     {"slush", 185, 190, 196, 5}},
    {{"ash", 96, 88, 82, 4},
     {"mire", 84, 74, 66, 1},
     {"tarbed", 50, 45, 56, 2},
     {"rock", 118, 96, 92, 3},
     {"bones", 190, 180, 160, 5},
     {"ember", 140, 64, 42, 0}},
};

// The further slots the editor's texture lists name (6, 8, 9, 12, 13 and 16
// to 22), each a texture of its own in every climate: its colour is the
// tint's, pulled a quarter of the way to the climate's ground.
constexpr int kExtraKinds = 12;
constexpr int kExtraSlots[kExtraKinds] = {6, 8, 9, 12, 13, 16, 17, 18, 19, 20, 21, 22};
constexpr Kind kExtraTints[kExtraKinds] = {
    {"gravel", 130, 125, 115, 2},  {"drift", 210, 190, 140, 4}, {"dune", 225, 200, 150, 1},
    {"shallows", 90, 120, 150, 4}, {"deep", 40, 60, 100, 5},    {"road", 120, 100, 80, 1},
    {"cobble", 110, 110, 110, 2},  {"path", 150, 125, 90, 5},   {"ford", 100, 110, 120, 2},
    {"scene_a", 160, 60, 60, 3},   {"scene_b", 60, 150, 60, 0}, {"scene_c", 70, 70, 170, 4},
};
constexpr int kListRows = 23;  // slots 0 to 22; the NONE row follows

// The climate whose list the game draws a map of this climate with: plains
// maps and numbers outside the table are drawn with the forest set.
constexpr int DrawnClimate(int climate) { return climate < 0 || climate >= kClimates || climate == 2 ? 0 : climate; }

}  // namespace groundpalette
