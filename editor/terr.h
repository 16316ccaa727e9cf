// The map document in its least form: a flat map of a given size with its
// general record and its modified flag. The map's ground, objects and files
// come with their own modules; until then a new map is flat and the map
// source written is the general record alone.
#pragma once
#include <cstdint>

constexpr int TERR_MIN_SIDE = 16;
constexpr int TERR_MAX_SIDE = 256;
constexpr int TERR_AUTHOR_SIZE = 32;
// The document's flag word: bits toggled by commands, and the modified bit.
enum : uint32_t { TERR_FLAG_1 = 0x1, TERR_FLAG_2 = 0x2, TERR_FLAG_4 = 0x4, TERR_FLAG_MODIFIED = 0x8 };

// The map's general record, as the map properties show it.
struct TerrMapInfo {
    char author[TERR_AUTHOR_SIZE];
    uint32_t attrib;  // 0x1 quick mission list, 0x2 multiplayer list, 0x4 team-versus-team list
    int32_t nameTextId, descTextId, objectiveTextId, areaTextId;
    uint16_t bounds[4];        // the playable area's margins, in cells, left, top, right, bottom
    int32_t troopTransfer[3];  // easy, normal, hard
    int32_t teamGrouping;
};

int terr_Init(void);
void terr_Shutdown(void);
// A new flat map of width x height cells (each cut to 16..256), not modified.
int terr_NewMap(int width, int height);
int terr_GetWidth(void);
int terr_GetHeight(void);
int terr_IsModified(void);
void terr_SetModified(void);
void terr_ClearModified(void);
// A map opened read-only never counts as modified.
void terr_SetReadOnly(int readOnly);
uint32_t terr_GetFlags(void);
void terr_ToggleFlags(uint32_t bits);
const TerrMapInfo* terr_GetMapInfo(void);
void terr_SetMapInfo(const TerrMapInfo* info);
// The largest bound offset the map reader keeps for a map of this size on
// that side (half the side less one cell, so a playable area is left).
int terr_MaxBound(int side);
// Writes the map source to path; autosave set leaves the modified flag alone.
// 1 on success.
int terr_WriteLxt(const char* path, int autosave);
