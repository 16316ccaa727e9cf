// The object-type table: one entry per object definition, in the definition
// table's row order, each with a graphics block of the definition whose model
// is loaded the first time the entry is asked for (and then kept), the
// placement rotation the object tool turns, and the footprint the placed-
// object code reads. The table is built at start-up (objectwnd_PreloadObjects)
// or on the first ask; an editor started with "-nomodels" has none, and every
// ask answers null. The object tool window's placing options (Random Scale,
// Random Rotation, Random Offset, Overwrite Objects) are the check state of
// its boxes; without the window they are kept here by control id.
// Main thread only.
#pragma once
#include <cstdint>

#include "platform/win32/winuser.h"
#include "shared/world/gblock.h"

struct ObjDef;

// The object tool window's check boxes.
enum : int {
    OBJTYPE_RANDOM_SCALE = 1169,
    OBJTYPE_RANDOM_ROTATION = 1170,
    OBJTYPE_RANDOM_OFFSET = 1171,
    OBJTYPE_OVERWRITE = 1179,
};
// A loaded entry's placement rotation: 270 degrees as a binary angle.
constexpr uint32_t OBJTYPE_FRESH_ROTATION = 0xC0000000u;

struct ObjTypeEntry {
    const ObjDef* definition;
    gblock block;         // empty until the entry is loaded
    int32_t loaded;       // the footprint and rotation were taken from the definition
    int32_t blockLoaded;  // the block was built (a definition without a model stays without instance)
    int32_t defId;
    int32_t footprint[2];  // columns and rows as the definition gives them (copied when loaded)
    uint32_t rotation;     // binary angle, 2^32 a turn; the block's facing when loaded
    int32_t modelId;
};

// Builds the table (one unloaded entry per definition); 1 when it exists.
// Refused (0) after objtype_SetNoModels(1).
int objtype_Preload(void);
// Loads the entry at a table index unless it is loaded.
void objtype_Load(int index);
// The entry of a definition, loaded on first ask; null for an unknown
// definition and while there are no models.
ObjTypeEntry* objtype_GetEntry(int defId);
int objtype_GetCount(void);
// Clears every entry's block (they load again when next asked for): the
// view's renderer stops, and the blocks' drawn copies and splats go with it.
void objtype_ClearBlocks(void);
// Clears every block, lets the model manager drop the instances no one
// holds, and frees the table.
void objtype_Free(void);
// "-nomodels": no table, and every ask answers null.
void objtype_SetNoModels(int noModels);
// Whether blocks get their models (the editor's start-up turns it on; a
// table built without it holds definitions and footprints only).
void objtype_SetLoadModels(int load);
// Forgets the table and every option (tests; the editor keeps them for its run).
void objtype_Reset(void);
// The window whose boxes hold the options (the object tool window); null
// keeps them here.
void objtype_SetOptionWindow(HWND window);
void objtype_SetOption(int control, int checked);
int objtype_GetOption(int control);
