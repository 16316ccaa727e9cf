// The terrain, least form: no map has built a terrain yet, so the ground is flat at height 0; the animation clock of water and clouds advances.
// Least form of the terrain queries the simulation asks: without a loaded
// terrain the ground is flat at height 0 and dry everywhere.
#pragma once
#include <cstdint>

float terrain_GetHeight(float x, float y, int withWater);
void terrain_AdvanceAnimation(int steps);
int32_t terrain_GetAnimationStep(void);
void terrain_ReleaseDeviceBuffers(void);
void terrain_RestoreDeviceBuffers(void);

int32_t terrain_GetHeightFixed(int32_t x, int32_t y, int withWater);  // 16.16
int terrain_GetWaterType(int x, int y);                               // 1 dry
