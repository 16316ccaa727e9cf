// Device cursors and interface textures, least form (see d3d.h).
#include <cstring>

#include "shared/render/d3d.h"
#include "shared/core/str.h"
#include "shared/render/texturemgr.h"

namespace {
struct D3DCursors {
    int32_t used[D3D_MAX_CURSORS];
    char file[D3D_MAX_CURSORS][64];
};
D3DCursors cursors;
}  // namespace

int d3d_CreateD3DCursor(const char* file) {
    for (int i = 0; i < D3D_MAX_CURSORS; i++)
        if (!cursors.used[i]) {
            cursors.used[i] = 1;
            str_SafeCopy(cursors.file[i], file, sizeof(cursors.file[i]));
            return i;
        }
    return -1;
}

void d3d_DestroyD3DCursor(int slot) {
    if (slot < 0 || slot >= D3D_MAX_CURSORS) return;
    cursors.used[slot] = 0;
    cursors.file[slot][0] = 0;
}

const char* d3d_GetD3DCursorFile(int slot) {
    if (slot < 0 || slot >= D3D_MAX_CURSORS || !cursors.used[slot]) return nullptr;
    return cursors.file[slot];
}

TmTexture* d3d_GetInterfaceTexture(const char* name, TmTexture* base, int reload, int secondFlag) {
    if (!name || !*name) return nullptr;
    char path[300];
    str_SafeSprintf(path, sizeof(path), "interface\\%s", name);
    return texturemgr_GetTexture(path, 0, 0, 0);
}
