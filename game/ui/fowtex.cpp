// The fog texture, least form (see fowtex.h).
//
// The texture is locked for writing once per refresh and written row by row
// at the pitch the device gives; the fog module lays out the texels, so the
// byte order (alpha in the top byte of each 32-bit texel) is decided in one
// place.
#include "game/ui/fowtex.h"

#include <cstring>

#include "game/sim/fow.h"
#include "platform/d3d8/d3d8.h"
#include "shared/core/error.h"
#include "shared/render/texturemgr.h"

namespace {
struct FowTexData {
    int initialised;
    TmTexture* texture;
    int width, height;
};
FowTexData ft;

// The locked top level's texels and pitch; false (reported) when the lock fails.
bool Lock(D3DLOCKED_RECT* locked) {
    if (D3D_FAILED(ft.texture->texture->LockRect(0, locked, nullptr, 0)) || !locked->pBits) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "fowtex", "Unable to lock the fog texture");
        return false;
    }
    return true;
}
}  // namespace

int fowtex_Init(void) {
    if (ft.initialised) return 1;
    ft = {};
    ft.initialised = 1;
    return 1;
}

void fowtex_Shutdown(void) {
    fowtex_Free();
    ft = {};
}

int fowtex_Create(IDirect3DDevice8* device) {
    int width = 0, height = 0;
    fow_GetMapSize(&width, &height);
    if (!device || !fow_IsMapCreated() || width <= 0 || height <= 0) return 0;
    if (ft.texture && ft.width == width && ft.height == height) return 1;
    fowtex_Free();
    IDirect3DTexture8* texture = nullptr;
    if (D3D_FAILED(device->CreateTexture((uint32_t)width, (uint32_t)height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                         &texture)) ||
        !texture) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "fowtex", "Unable to create the %ix%i fog texture", width, height);
        return 0;
    }
    ft.texture = tmtexture_CreateFromD3DTexture(FOWTEX_NAME, texture);
    texture->Release();  // the record holds its own reference
    if (!ft.texture) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "fowtex", "Unable to make a record of the fog texture");
        return 0;
    }
    ft.width = width;
    ft.height = height;
    return fowtex_Clear();
}

void fowtex_Free(void) {
    if (ft.texture) tmtexture_Release(ft.texture);
    ft.texture = nullptr;
    ft.width = ft.height = 0;
}

TmTexture* fowtex_GetTexture(void) { return ft.texture; }

int fowtex_Update(void) {
    if (!ft.texture || !fow_UpdateTerrain()) return 0;
    int width = 0, height = 0;
    fow_GetMapSize(&width, &height);
    if (width != ft.width || height != ft.height) return 0;  // a new map: the mission start makes its texture
    D3DLOCKED_RECT locked;
    if (!Lock(&locked)) return 0;
    int written = fow_WriteTexels(locked.pBits, locked.Pitch);
    ft.texture->texture->UnlockRect(0);
    return written;
}

int fowtex_Clear(void) {
    if (!ft.texture) return 0;
    D3DLOCKED_RECT locked;
    if (!Lock(&locked)) return 0;
    for (int y = 0; y < ft.height; y++) {
        uint8_t* row = (uint8_t*)locked.pBits + (size_t)y * (size_t)locked.Pitch;
        for (int x = 0; x < ft.width; x++) memcpy(row + 4 * x, &FOWTEX_CLEAR, 4);
    }
    ft.texture->texture->UnlockRect(0);
    return 1;
}
