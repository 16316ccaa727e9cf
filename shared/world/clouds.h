// Cloud shadows and sky: one cloud texture stretched over the whole map,
// projected onto the ground and the models and scrolled with game time; the
// sky material (never set in the game) for a sky box. Main thread only.
#pragma once
#include <cstdint>

struct Material;
struct TmTexture;

constexpr int CLOUDS_PERIOD_TICKS = 8000;  // the offset repeats after this many ticks
constexpr int CLOUDS_VS_OFFSET = 36;       // shader register of the scroll offset
constexpr int CLOUDS_VS_SCALE = 38;        // shader register of 1 / map size

void clouds_Init(void);
void clouds_Shutdown(void);
// The map's size in world units; the cloud matrix maps it onto 0..1.
void clouds_SetMapSize(float width, float height);
void clouds_AdvanceTime(int ticks);
int32_t clouds_GetTime(void);
void clouds_SetTime(int32_t ticks);
// The scroll offset of the current time, in [0, 1).
float clouds_GetOffset(void);
// Holds the material (one reference added) and releases the previous one;
// the same material again changes nothing. The release result of the previous
// material, 0 when there was none or it is the same.
int clouds_SetMaterial(Material* material);
Material* clouds_GetMaterial(void);  // no reference added
// Stage 0 of pass 0 of the cloud material with a reference, or null.
TmTexture* clouds_GetTexture(void);
// Writes the cloud projection into a model material before it is drawn: the
// scroll constants on a shader device, the texture transforms otherwise.
// 0 for no material, -1 for a shader material without a third stage, else 1.
int clouds_ApplyToMaterial(Material* material);
// The fixed-function texture matrix: inverse view x the cloud matrix.
void clouds_GetTextureMatrix(float out[16]);
// Draws the sky box when a sky material is held (never in the game).
void clouds_DrawSkyBox(const float centre[3]);
