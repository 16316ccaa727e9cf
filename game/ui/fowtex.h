// The fog texture: this machine's fog of war carried into the terrain's fog
// texture, the one the terrain's fog pass and the mini-map draw with. The fog
// bytes and their blur belong to the fog module (game/sim/fow.h) and the
// texture to the terrain (shared/world/terraindraw.h); this side only writes
// the blurred bytes into it through the renderer's texture calls, so the
// simulation never touches the renderer.
//
// Without a terrain texture (no device, or no map built) nothing is written
// and nothing is reported: a headless run has no fog to show.
#pragma once
#include <cstdint>

struct TmTexture;

// What the fog display's off switch fills every texel with: nothing fogged.
constexpr uint32_t FOWTEX_CLEAR = 0xFFFFFFFFu;

int fowtex_Init(void);
void fowtex_Shutdown(void);

// The texture written: the terrain's fog texture, or null. No reference added.
TmTexture* fowtex_GetTexture(void);

// The blur of the fog map written into the texture: texel (x, y) has alpha
// 255 - the blurred byte and colour 0; texels beyond the fog map keep what
// they hold. 0 without a texture or fog map, and when the fog map does not
// fit the texture (reported once for that texture).
int fowtex_Update(void);
// Every texel FOWTEX_CLEAR (the fog display turned off). 0 without a texture.
int fowtex_Clear(void);
