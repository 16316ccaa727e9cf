// Least form of the terrain queries the simulation asks: without a loaded
// terrain the ground is flat at height 0 and dry everywhere.
#pragma once
#include <cstdint>

int32_t terrain_GetHeightFixed(int32_t x, int32_t y, int withWater);  // 16.16
int terrain_GetWaterType(int x, int y);                                // 1 dry
