// The terrain, least form: no map has built a terrain yet, so the ground is flat at height 0; the animation clock of water and clouds advances.
#pragma once
#include <cstdint>

float terrain_GetHeight(float x, float y, int withWater);
void terrain_AdvanceAnimation(int steps);
int32_t terrain_GetAnimationStep(void);
void terrain_ReleaseDeviceBuffers(void);
void terrain_RestoreDeviceBuffers(void);
