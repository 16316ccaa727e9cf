// The terrain, least form: no map has built a terrain yet, so the ground is flat at height 0; the animation clock of water and clouds advances.
#include "shared/world/terrain.h"

namespace {
struct TerrainData {
    int32_t animationStep;
    int32_t buffersReleased;
};
TerrainData terrain;
}  // namespace

float terrain_GetHeight(float x, float y, int withWater) { return 0.0f; }
void terrain_AdvanceAnimation(int steps) { terrain.animationStep += steps; }
int32_t terrain_GetAnimationStep(void) { return terrain.animationStep; }
void terrain_ReleaseDeviceBuffers(void) { terrain.buffersReleased = 1; }
void terrain_RestoreDeviceBuffers(void) { terrain.buffersReleased = 0; }

int32_t terrain_GetHeightFixed(int32_t, int32_t, int) { return 0; }
int terrain_GetWaterType(int, int) { return 1; }
