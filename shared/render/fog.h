// Fog settings for the device: mode, colour, linear start and end, density
// and range fog, sent through the render-state cache by fog_Apply. Main
// thread only.
#pragma once
#include <cstdint>

#include "platform/d3d8/d3d8.h"

constexpr uint32_t FOG_DEFAULT_COLOUR = 0x202030u;
constexpr float FOG_DEFAULT_START = 32.0f;
constexpr float FOG_DEFAULT_END = 64.0f;
constexpr float FOG_DEFAULT_DENSITY = 0.66f;

struct FogSettings {
    IDirect3DDevice8* device;
    int32_t wFog;   // the device fogs by eye distance (w) rather than depth
    uint32_t mode;  // D3DFOG_NONE, _EXP, _EXP2, _LINEAR
    uint32_t colour;
    float start, end, density;
    int32_t rangeFog;
};

// Keeps the device and the defaults; frames are cleared to black.
int fog_Init(IDirect3DDevice8* device);
void fog_Shutdown(void);
void fog_ResetDefaults(void);
void fog_SetStart(float start);
void fog_SetEnd(float end);
void fog_SetDensity(float density);
void fog_SetMode(uint32_t mode);
void fog_SetColor(uint32_t colour);
void fog_SetRangeFog(int enabled);
const FogSettings* fog_GetSettings(void);
// Sends the settings (nothing for mode 0): linear sends start and end,
// exponential the density, squared exponential neither.
void fog_Apply(void);
void fog_Disable(void);
