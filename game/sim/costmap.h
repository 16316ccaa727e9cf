// Cost maps: for every cost-map cell (one world unit, half a terrain cell)
// the cost for a unit to enter it, or 255 when it cannot. Two sets (ground,
// air), each with a block for normal and one for large units, each block with
// a base layer (terrain only), a map layer (plus static objects) and a final
// layer (plus units), and a region map over its map layer.
#pragma once
#include <cstdint>

#include "game/sim/biastar.h"
#include "game/sim/regionmap.h"

struct DCB;

constexpr int COSTMAP_BLOCKED = 255;
constexpr int COSTMAP_OPEN_COST = 64;      // open ground; the path search's heuristic assumes it
constexpr int COSTMAP_SHALLOW_COST = 128;  // shallow water or hot liquid

enum : int {
    COSTMAP_SET_NONE = 0,
    COSTMAP_SET_GROUND = 1,
    COSTMAP_SET_AIR = 2,
};
enum : int {
    COSTMAP_LAYER_BASE = 1,
    COSTMAP_LAYER_MAP = 2,
    COSTMAP_LAYER_FINAL = 3,
};
enum : int {
    COSTMAP_UNIT_NORMAL = 1,
    COSTMAP_UNIT_LARGE = 3,  // a footprint 3 cells wide
};
// Set masks of costmap_SetStaticCell.
enum : int {
    COSTMAP_SETS_GROUND = 1,
    COSTMAP_SETS_AIR = 2,
};

struct CostMapBlock {
    uint8_t* base;  // null for large units: they have no base layer
    uint8_t* map;
    uint8_t* final;
    RegionMap regions[3];  // only the map layer's is made
};

struct CostMapSet {
    CostMapBlock large;
    CostMapBlock normal;
};

struct CostMapContainer {
    int32_t width, height;  // cells, powers of two
    int32_t shift;          // log2 of width
    int32_t initialised;
    CostMapSet ground;
    CostMapSet air;
};

CostMapContainer* costmapserver_Get(void);
// Makes the ten layers and four region maps of a width x height grid (freeing
// what an earlier call made); 0 when a layer cannot be allocated or the size
// is not a power of two.
int costmapserver_init(int width, int height);
void costmapserver_Shutdown(void);
// Relabels the four map-layer region maps from their layers (mission start).
void costmapserver_RebuildRegions(void);

// Which set a definition's movement type uses: 1 ground, 0 none (no
// movement), anything else air.
int costmap_SetForMoveType(int moveType);

// Builds a set's normal base layer from a map chunk (255 blocked, anything
// else open) and the terrain, then copies it into the normal map and final
// layers. The number of cells, or 0 (reported) when the set or container is
// not usable or the source is shorter than the grid.
int costmap_compute(CostMapContainer* c, int set, const uint8_t* source, uint32_t sourceLength);
void costmap_ComputeLargeUnitLayer(CostMapContainer* c, int layerKind, int set);
int costmap_GetLargeUnitValue(const CostMapContainer* c, int x, int y, int layerKind, int set);
void costmap_SetStaticCell(CostMapContainer* c, int value, int x, int y, int sets);
void costmap_RestoreStaticCell(CostMapContainer* c, int x, int y);
uint8_t* costmap_GetLayer(CostMapContainer* c, int layerKind, int set, int unitSize);
RegionMap* costmap_GetRegionMap(CostMapContainer* c, int set, int unitSize);
// The checked write: 1 written, 0 (reported) out of the grid.
int costmap_SetMapValue(const CostMapContainer* c, uint8_t* layer, int x, int y, int value);
void costmap_AdjustCostMapSlope(CostMapContainer* c, uint8_t* layer, int x, int y, int slopeClass);
void costmap_AdjustCostMapTerrain(CostMapContainer* c, uint8_t* layer, int x, int y, int terrainType);
// rect: inclusive low x, high y, high x, low y.
void costmap_OutlineRect(CostMapContainer* c, uint8_t* layer, const int32_t rect[4], int value);
// The slope class of a cell from the range of its corner heights.
int costmap_SlopeClass(float range);
// Flags of a unit's path request (bit 0 is the search's own: give a path).
enum : int {
    COSTMAP_PATH_LOCAL = 4,   // final layer, no regions, temporary slot -1
    COSTMAP_PATH_GLOBAL = 8,  // map layer with its region map, the unit's own slot
};
// A unit's path request on the layer of its movement type and size; none for
// a unit that does not move (movement type 0).
BiastarPath* cosmapserver_FindMovementPathNew(const DCB* unit, const BiastarPoint* start, BiastarPoint* goal,
                                              float* cost, int flags);

// CRC-32 of the ground normal final layer (0 bytes when there is none), the
// cost-map part of the game-state checksum.
uint32_t costmap_GroundFinalCrc(void);
