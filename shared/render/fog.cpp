// Fog settings (see fog.h).
#include "shared/render/fog.h"

#include <cstring>

#include "shared/render/d3d.h"

namespace {
// The setters below change only this copy; the device sees nothing of it until fog_Apply sends it.
FogSettings fog;

// Leaves device and wFog alone, so fog_ResetDefaults can run after fog_Init without losing them.
void fog_Defaults(void) {
    fog.mode = D3DFOG_LINEAR;
    fog.colour = FOG_DEFAULT_COLOUR;
    fog.start = FOG_DEFAULT_START;
    fog.end = FOG_DEFAULT_END;
    fog.density = FOG_DEFAULT_DENSITY;
    fog.rangeFog = 0;
}

// Float render states carry the float's bits.
uint32_t fog_Bits(float value) {
    uint32_t bits;
    // Copies the bits without converting the value: the default start 32.0f goes out as
    // 0x42000000, where a cast would give 32.
    memcpy(&bits, &value, sizeof bits);
    return bits;
}
}  // namespace

int fog_Init(IDirect3DDevice8* device) {
    fog.device = device;
    fog.wFog = d3d_QueryDeviceCaps(6, 0);
    fog_Defaults();
    d3d_SetFrameColour(0);
    return 1;
}

void fog_Shutdown(void) {}
void fog_ResetDefaults(void) { fog_Defaults(); }
void fog_SetStart(float start) { fog.start = start; }
void fog_SetEnd(float end) { fog.end = end; }
void fog_SetDensity(float density) { fog.density = density; }
void fog_SetMode(uint32_t mode) { fog.mode = mode; }
void fog_SetColor(uint32_t colour) { fog.colour = colour; }
void fog_SetRangeFog(int enabled) { fog.rangeFog = enabled ? 1 : 0; }
// Points at the live settings, so later setter calls show through it.
const FogSettings* fog_GetSettings(void) { return &fog; }

void fog_Apply(void) {
    // Returns before any state is sent, so fog already enabled stays on until fog_Disable.
    if (fog.mode == D3DFOG_NONE) return;
    d3d_SetRenderState(D3DRS_FOGENABLE, 1);
    d3d_SetRenderState(D3DRS_FOGCOLOR, fog.colour);
    if (fog.mode == D3DFOG_LINEAR) {
        d3d_SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
        d3d_SetRenderState(D3DRS_FOGSTART, fog_Bits(fog.start));
        d3d_SetRenderState(D3DRS_FOGEND, fog_Bits(fog.end));
    } else if (fog.mode == D3DFOG_EXP) {
        d3d_SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_EXP);
        d3d_SetRenderState(D3DRS_FOGDENSITY, fog_Bits(fog.density));
    }
    if (fog.rangeFog) d3d_SetRenderState(D3DRS_RANGEFOGENABLE, 1);
}

// Clears only the enable state; the settings stay, and the next fog_Apply with a mode other than
// D3DFOG_NONE enables fog again.
void fog_Disable(void) { d3d_SetRenderState(D3DRS_FOGENABLE, 0); }
