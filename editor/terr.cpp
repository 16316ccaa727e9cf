// The map document in its least form (see terr.h): the size, the general
// record and the flags of one map. It is replaced in place by the map
// document with ground, objects and files.
#include "editor/terr.h"

#include <cstdio>
#include <cstring>

#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/core/str.h"

namespace {
struct TerrData {
    int initialised;
    int width, height;
    uint32_t flags;
    int readOnly;
    TerrMapInfo info;
};
TerrData terr;

int terr_Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
}  // namespace

int terr_Init(void) {
    terr = TerrData{};
    terr.initialised = 1;
    return terr_NewMap(64, 64);
}

void terr_Shutdown(void) { terr = TerrData{}; }

int terr_NewMap(int width, int height) {
    terr.width = terr_Clamp(width, TERR_MIN_SIDE, TERR_MAX_SIDE);
    terr.height = terr_Clamp(height, TERR_MIN_SIDE, TERR_MAX_SIDE);
    terr.flags = 0;
    terr.readOnly = 0;
    terr.info = TerrMapInfo{};
    return 1;
}

int terr_GetWidth(void) { return terr.width; }
int terr_GetHeight(void) { return terr.height; }
int terr_IsModified(void) { return !terr.readOnly && (terr.flags & TERR_FLAG_MODIFIED) != 0; }
void terr_SetModified(void) { terr.flags |= TERR_FLAG_MODIFIED; }
void terr_ClearModified(void) { terr.flags &= ~TERR_FLAG_MODIFIED; }
void terr_SetReadOnly(int readOnly) { terr.readOnly = readOnly != 0; }
uint32_t terr_GetFlags(void) { return terr.flags; }
void terr_ToggleFlags(uint32_t bits) { terr.flags ^= bits; }
const TerrMapInfo* terr_GetMapInfo(void) { return &terr.info; }
void terr_SetMapInfo(const TerrMapInfo* info) {
    if (info) terr.info = *info;
}

int terr_MaxBound(int side) { return side / 2 - 1; }

int terr_WriteLxt(const char* path, int autosave) {
    int id = file_OpenReplacing(path, FILE_WRITE_TEXT);
    if (!id) return 0;
    int ok = file_Printf(id, "[map]\nwidth=%d\nheight=%d\nauthor=%s\n", terr.width, terr.height, terr.info.author) > 0;
    ok = file_CloseReplacing(id, ok) && ok;
    if (!ok) {
        REPORT(ERROR_LEVEL_WARNING, "terr_WriteLxt(): cannot write %s", path);
        return 0;
    }
    if (!autosave) terr_ClearModified();
    return 1;
}
