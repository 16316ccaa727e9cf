// Least form of the terrain queries (see terrain.h).
#include "shared/terrain.h"

int32_t terrain_GetHeightFixed(int32_t, int32_t, int) { return 0; }
int terrain_GetWaterType(int, int) { return 1; }
