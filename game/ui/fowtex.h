// The fog texture: this machine's fog of war as the texture the terrain's fog
// pass and the mini-map draw with. The fog bytes and their blur belong to the
// fog module (game/sim/fow.h); this side only carries the blurred bytes into
// a texture through the renderer's texture calls, so the simulation never
// touches the renderer.
//
// Least form: until the terrain owns a fog material, the texture is this
// module's own, one texel per fog cell, named FOWTEX_NAME.
#pragma once
#include <cstdint>

struct IDirect3DDevice8;
struct TmTexture;

constexpr const char* FOWTEX_NAME = "FOWTex";
// What the fog display's off switch fills every texel with: nothing fogged.
constexpr uint32_t FOWTEX_CLEAR = 0xFFFFFFFFu;

int fowtex_Init(void);
void fowtex_Shutdown(void);

// Mission start: a texture of the fog map's size on the device (any texture
// of another size is released first). 0 without a fog map or when the
// device refuses (reported).
int fowtex_Create(IDirect3DDevice8* device);
// Mission end: the texture released.
void fowtex_Free(void);
// The texture record, or null; the caller adds its own reference to keep it.
TmTexture* fowtex_GetTexture(void);

// The blur of the fog map written into the texture: texel (x, y) has alpha
// 255 - the blurred byte and colour 0. 0 without a texture or fog map.
int fowtex_Update(void);
// Every texel FOWTEX_CLEAR (the fog display turned off). 0 without a texture.
int fowtex_Clear(void);
