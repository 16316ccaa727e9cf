// The fog texture (see fowtex.h).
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
#include "shared/world/terraindraw.h"

namespace {
struct FowTexData {
    int initialised;
    // The texture a fog map too large for it was last reported for, so that
    // a mismatch is told once and not every game frame.
    const IDirect3DTexture8* reportedMismatch;
};
FowTexData ft;

// The texture's top level: its size and, locked, its texels and pitch. False
// without a texture; a texture that cannot be read or locked is reported.
struct Locked {
    IDirect3DTexture8* texture;
    D3DSURFACE_DESC desc;
    D3DLOCKED_RECT rect;
};
bool Lock(Locked* out) {
    TmTexture* record = terrain_GetFogTexture();
    out->texture = record ? record->texture : nullptr;
    if (!out->texture) return false;
    if (D3D_FAILED(out->texture->GetLevelDesc(0, &out->desc)) || out->desc.Format != D3DFMT_A8R8G8B8 ||
        D3D_FAILED(out->texture->LockRect(0, &out->rect, nullptr, 0)) || !out->rect.pBits) {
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

void fowtex_Shutdown(void) { ft = {}; }

TmTexture* fowtex_GetTexture(void) { return terrain_GetFogTexture(); }

int fowtex_Update(void) {
    TmTexture* record = terrain_GetFogTexture();
    if (!record || !record->texture || !fow_UpdateTerrain()) return 0;
    int width = 0, height = 0;
    fow_GetMapSize(&width, &height);
    D3DSURFACE_DESC desc;
    if (D3D_SUCCEEDED(record->texture->GetLevelDesc(0, &desc)) &&
        ((uint32_t)width > desc.Width || (uint32_t)height > desc.Height)) {
        if (ft.reportedMismatch != record->texture)
            REPORT_CAPTION(ERROR_LEVEL_WARNING, "fowtex", "The %ix%i fog map does not fit the %ux%u fog texture", width,
                           height, desc.Width, desc.Height);
        ft.reportedMismatch = record->texture;
        return 0;
    }
    ft.reportedMismatch = nullptr;
    Locked locked;
    if (!Lock(&locked)) return 0;
    int written = fow_WriteTexels(locked.rect.pBits, locked.rect.Pitch);
    locked.texture->UnlockRect(0);
    return written;
}

int fowtex_Clear(void) {
    Locked locked;
    if (!Lock(&locked)) return 0;
    for (uint32_t y = 0; y < locked.desc.Height; y++) {
        uint8_t* row = (uint8_t*)locked.rect.pBits + (size_t)y * (size_t)locked.rect.Pitch;
        for (uint32_t x = 0; x < locked.desc.Width; x++) memcpy(row + 4 * x, &FOWTEX_CLEAR, 4);
    }
    locked.texture->UnlockRect(0);
    return 1;
}
