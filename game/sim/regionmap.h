// Region maps: every cell of a cost layer labelled with its 8-connected
// region, so that "can a unit get from here to there at all" is one byte
// comparison. Blocking or freeing single cells splits and merges regions
// without relabelling the whole map.
#pragma once
#include <cstdint>

constexpr int REGIONMAP_BLOCKED = 255;
constexpr int REGIONMAP_FREE = 0;  // open but not yet labelled (only while labelling)
constexpr int REGIONMAP_MAX_REGIONS = 254;

struct RegionMap {
    int32_t inUse;
    int32_t xShift, yShift;
    int32_t width, height;  // powers of two
    int32_t cellCount;
    int32_t counts[256];  // [0] unlabelled, [1..254] cells of each region, [255] blocked
    uint8_t* cells;       // width x height, row-major; the outer ring is always blocked
};

// A rectangle of cells: low x <= x < high x, low y <= y < high y.
struct RegionRect {
    int32_t lowX, highY, highX, lowY;
};

// Frees a map in use first; 0 (and an empty record) for a size that is not a
// power of two or cannot be allocated.
int regionmap_Init(RegionMap* map, int width, int height);
int regionmap_Free(RegionMap* map);
// Relabels the whole map from a cost layer of its size (255 blocked); a null
// layer leaves only the ring blocked.
void regionmap_Rebuild(RegionMap* map, const uint8_t* costLayer);
int regionmap_GetRegion(const RegionMap* map, int x, int y);
int regionmap_GetNextRegion(RegionMap* map);
// Labels the component of a cell (an index into the cells); the largest
// number of cells waiting at once, or 0 when nothing was filled.
int regionmap_FillRegion(RegionMap* map, int32_t cell, int id);
void regionmap_SetPoint(RegionMap* map, int x, int y);
void regionmap_ClearPoint(RegionMap* map, int x, int y);
void regionmap_SetRect(RegionMap* map, const RegionRect* rect);
void regionmap_ClearRect(RegionMap* map, const RegionRect* rect);
void regionmap_Compact(RegionMap* map);
// Start-up and shutdown of the fill queue shared by all maps.
int regionmap_StartUp(void);
void regionmap_Shutdown(void);
