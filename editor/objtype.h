// The object tool's type table in its least form: one entry per object
// definition asked for (its footprint values, placement rotation and model),
// and the tool window's placing options (Random Scale, Random Rotation,
// Random Offset, Overwrite Objects) kept by control id. The object tool
// window, with its list, preview and model loading, replaces it in place.
// Main thread only.
#pragma once
#include <cstdint>

// The object tool window's check boxes.
enum : int {
    OBJTYPE_RANDOM_SCALE = 1169,
    OBJTYPE_RANDOM_ROTATION = 1170,
    OBJTYPE_RANDOM_OFFSET = 1171,
    OBJTYPE_OVERWRITE = 1179,
};
constexpr int OBJTYPE_MAX_ENTRIES = 2048;
// A fresh entry's placement rotation: 270 degrees as a binary angle.
constexpr uint32_t OBJTYPE_FRESH_ROTATION = 0xC0000000u;

struct ObjTypeEntry {
    int32_t defId;
    int32_t footprint[2];  // columns and rows as the definition gives them
    uint32_t rotation;     // binary angle, 2^32 a turn
    int32_t modelId;
};

// The entry of a definition, made on first ask; null for an unknown
// definition (or a full table, reported).
ObjTypeEntry* objtype_GetEntry(int defId);
// Forgets every entry and option (tests; the editor keeps them for its run).
void objtype_Reset(void);
void objtype_SetOption(int control, int checked);
int objtype_GetOption(int control);
