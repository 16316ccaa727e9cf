// Cost maps.
//
// The map reader builds the base layers from the map's cost chunks and the
// terrain (outlines, slopes, liquids); static objects then burn their
// footprints into the map layers and units theirs into the final layers. A
// large unit's layer holds the worst of the 3 x 3 normal cells around each
// cell, so its search reads one byte per step like a normal unit's.
//
// Cell values are step costs 1..254 or 255 blocked. While a base layer is
// computed a cell holds a passability (100 open, 50 shallow liquid) that is
// turned into the cost 6400 / passability at the end.
#include "game/sim/costmap.h"

#include <cstring>
#include <initializer_list>

#include "game/sim/biastar.h"
#include "game/sim/dcbs.h"
#include "shared/core/error.h"
#include "shared/core/mem.h"
#include "shared/core/util.h"
#include "shared/data/objdef.h"
#include "shared/world/terrain.h"

namespace {

// The one container behind every costmapserver_ function; the costmap_ functions take a container
// as a parameter instead. costmapserver_Get hands out its address, which stays the same across
// init and shutdown, but the layer pointers inside change, so callers must fetch those again after
// a new init.
CostMapContainer cm;

// Passability, not cost: costmap_compute ends by turning 100 into a step cost of 6400 / 100 = 64.
constexpr int kOpenPassability = 100;
// Subtracted from the passability, so an open liquid cell goes from 100 to 50 and ends at a cost
// of 6400 / 50 = 128, twice that of open ground.
constexpr int kLiquidPenalty = 50;

// Takes exactly one set; COSTMAP_SET_NONE or any other value gives null, which callers have to
// check for.
CostMapSet* SetOf(CostMapContainer* c, int set) {
    if (set == COSTMAP_SET_GROUND) return &c->ground;
    if (set == COSTMAP_SET_AIR) return &c->air;
    return nullptr;
}

uint8_t* LayerOf(CostMapBlock* b, int layerKind) {
    if (layerKind == COSTMAP_LAYER_BASE) return b->base;
    if (layerKind == COSTMAP_LAYER_MAP) return b->map;
    if (layerKind == COSTMAP_LAYER_FINAL) return b->final;
    return nullptr;
}

bool InGrid(const CostMapContainer* c, int x, int y) { return x >= 0 && y >= 0 && x < c->width && y < c->height; }

// A failure is reported and noted in the shared flag rather than ending the init, so the caller
// can make all its allocations and undo them in one place. The flag is only ever set here, never
// cleared.
uint8_t* AllocLayer(uint32_t bytes, const char* tag, const char* what, int* failed) {
    uint8_t* layer = (uint8_t*)MEM_ALLOC(bytes, MEMA_ZERO, tag);
    if (!layer) {
        REPORT_CAPTION(ERROR_LEVEL_ERROR, "costmapserver_init", "Could not allocate memory for the %s costmap", what);
        *failed = 1;
    }
    return layer;
}

void FreeBlock(CostMapBlock* b) {
    // Walks the addresses of the members so that each pointer is nulled in the block itself, which
    // lets a second call find nothing left to free.
    for (uint8_t** layer : {&b->base, &b->map, &b->final})
        if (*layer) {
            MEM_FREE(*layer);
            *layer = nullptr;
        }
    // Goes over all the region entries although MakeRegions sets up only index 1, so
    // regionmap_Free has to accept a map that was never initialised.
    for (RegionMap& r : b->regions) regionmap_Free(&r);
}

void MakeRegions(CostMapBlock* b, int width, int height, const char* what, int* failed) {
    if (!regionmap_Init(&b->regions[1], width, height)) {
        REPORT_CAPTION(ERROR_LEVEL_ERROR, "costmapserver_init",
                       "Could not allocate memory for the %s region map costmap", what);
        *failed = 1;
    }
}

}  // namespace

CostMapContainer* costmapserver_Get(void) { return &cm; }

int costmapserver_init(int width, int height) {
    // A second map load must not leak the first one's layers.
    costmapserver_Shutdown();
    int shift = util_FindShiftSize16((uint16_t)width);
    // Cells are addressed as (y << shift) + x, so the width must be exactly 1 << shift: 256 gives
    // shift 8, while 300 matches no shift and is refused. The width was cut to 16 bits for the
    // shift lookup, so the range test must stay alongside it. Height may differ from width, but
    // has to be a power of two as well.
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535 || (1 << shift) != width ||
        (height & (height - 1)) != 0) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "costmapserver_init", "A cost map of %i x %i cells is not a power of two",
                       width, height);
        return 0;
    }
    cm.width = width;
    cm.height = height;
    cm.shift = shift;
    // One byte per cell. The largest size that passes the checks is 32768 x 32768, or 2^30 bytes,
    // which fits in 32 bits.
    uint32_t bytes = (uint32_t)width * (uint32_t)height;
    int failed = 0;
    cm.ground.normal.base = AllocLayer(bytes, "SCostmap:GNB", "ground normal base", &failed);
    cm.ground.normal.map = AllocLayer(bytes, "SCostmap:GNM", "ground normal map", &failed);
    cm.ground.normal.final = AllocLayer(bytes, "SCostmap:GNF", "ground normal final", &failed);
    MakeRegions(&cm.ground.normal, width, height, "ground normal", &failed);
    // Large blocks get no base layer: their map and final layers are derived from the normal ones
    // by costmap_ComputeLargeUnitLayer.
    cm.ground.large.map = AllocLayer(bytes, "SCostmap:GLM", "ground large map", &failed);
    cm.ground.large.final = AllocLayer(bytes, "SCostmap:GLF", "ground large final", &failed);
    MakeRegions(&cm.ground.large, width, height, "ground large", &failed);
    cm.air.normal.base = AllocLayer(bytes, "SCostmap:ANB", "air normal base", &failed);
    cm.air.normal.map = AllocLayer(bytes, "SCostmap:ANM", "air normal map", &failed);
    cm.air.normal.final = AllocLayer(bytes, "SCostmap:ANF", "air normal final", &failed);
    MakeRegions(&cm.air.normal, width, height, "air normal", &failed);
    cm.air.large.map = AllocLayer(bytes, "SCostmap:ALM", "air large map", &failed);
    cm.air.large.final = AllocLayer(bytes, "SCostmap:ALF", "air large final", &failed);
    MakeRegions(&cm.air.large, width, height, "air large", &failed);
    if (failed) {
        costmapserver_Shutdown();
        return 0;
    }
    // The search starts out on the ground layer with units in it; cosmapserver_FindMovementPathNew
    // switches the grid when a request needs another one.
    biastar_SetGrid(cm.ground.normal.final, nullptr, width, height);
    cm.initialised = 1;
    return 1;
}

void costmapserver_Shutdown(void) {
    // The search must not go on reading freed layers.
    if (cm.initialised && biastar_GetGrid()) biastar_SetGrid(nullptr, nullptr, 0, 0);
    for (CostMapSet* s : {&cm.ground, &cm.air}) {
        FreeBlock(&s->normal);
        FreeBlock(&s->large);
    }
    // Clears the size, shift and initialised flag along with the pointers, so path requests and
    // region rebuilds are refused until the next init.
    cm = CostMapContainer{};
}

// Regions come from the map layers, so unit footprints in the final layers have no effect on them.
// The large map layers must be recomputed before this call, or their regions describe the old
// cells.
void costmapserver_RebuildRegions(void) {
    if (!cm.initialised) return;
    for (CostMapSet* s : {&cm.ground, &cm.air}) {
        regionmap_Rebuild(&s->normal.regions[1], s->normal.map);
        regionmap_Rebuild(&s->large.regions[1], s->large.map);
    }
}

// Type 0 cannot path at all, 1 uses the ground, and every other value falls to the air set.
int costmap_SetForMoveType(int moveType) {
    if (moveType == 0) return COSTMAP_SET_NONE;
    return moveType == 1 ? COSTMAP_SET_GROUND : COSTMAP_SET_AIR;
}

/*
==============
Building the base layers
==============
*/
int costmap_SlopeClass(float range) {
    // The first bound is exclusive and the others inclusive: exactly 0.1227 is class 2, and so is
    // exactly 0.2679. Only class 4 changes a cell later on.
    if (range < 0.1227f) return 1;
    if (range <= 0.2679f) return 2;
    if (range <= 0.4244f) return 3;
    return 4;
}

// Fills the normal base layer of one set, then overwrites its map and final layers with it, so
// static objects and units must be burnt in afterwards. The large layers and the regions are not
// touched and need their own rebuild. Returns the number of cells, or 0 when refused.
int costmap_compute(CostMapContainer* c, int set, const uint8_t* source, uint32_t sourceLength) {
    CostMapSet* s = c ? SetOf(c, set) : nullptr;
    if (!s || !s->normal.base || c->width == 0 || c->height == 0) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "costmap_compute", "costmap not initialized");
        return 0;
    }
    const uint32_t cells = (uint32_t)c->width * (uint32_t)c->height;
    uint8_t* L = s->normal.base;
    if (source && sourceLength) {
        // A short source is refused rather than read past its end.
        if (sourceLength < cells) {
            REPORT_CAPTION(ERROR_LEVEL_WARNING, "costmap_compute", "Cost source of %u bytes for a grid of %u cells",
                           sourceLength, cells);
            return 0;
        }
        memcpy(L, source, cells);
    }
    // The source counts only for its blocked cells; every other value becomes 100. Without a
    // source the layer's present content is used: zeros after init, so all open, but on a repeated
    // call the cells blocked last time stay blocked.
    for (uint32_t k = 0; k < cells; k++)
        if (L[k] != COSTMAP_BLOCKED) L[k] = kOpenPassability;
    // The order is low x, high y, high x, low y, as costmap_OutlineRect reads it.
    const int32_t grid[4] = {0, c->height - 1, c->width - 1, 0};
    costmap_OutlineRect(c, L, grid, COSTMAP_BLOCKED);
    const TerrainSize* t = terrain_GetSize();
    // A terrain unit spans two cells each way. With a width of 128 and a high margin of 4, the
    // last playable column is 2 * 124 - 1 = 247. Only a ring one cell wide is blocked on the edge
    // of this area; cells beyond it keep their values.
    const int32_t playable[4] = {2 * t->marginLowX, 2 * (t->height - t->marginHighY) - 1,
                                 2 * (t->width - t->marginHighX) - 1, 2 * t->marginLowY};
    costmap_OutlineRect(c, L, playable, COSTMAP_BLOCKED);
    // The ground's corner heights, two rows at a time: each corner is shared
    // by four cells, and the height lookup is most of this loop's work. The
    // values are those the lookup gives at each corner (x + 1.0f is exact).
    const int32_t corners = c->width + 1;
    // Only the ground set looks at heights and water; air keeps just the source's blocked cells
    // and the two outlines. A failed allocation is not an error, as the loop then looks up the
    // four corners of each cell directly.
    float* rows = set == COSTMAP_SET_GROUND
                      ? (float*)MEM_ALLOC((uint32_t)(2 * corners * sizeof(float)), 0, "SCostmap:heights")
                      : nullptr;
    float *above = rows, *below = rows ? rows + corners : nullptr;
    if (rows)
        for (int32_t x = 0; x < corners; x++) above[x] = terrain_GetHeight((float)x, 0.0f, 0);
    for (int y = 0; y < c->height; y++) {
        if (rows) {
            for (int32_t x = 0; x < corners; x++) below[x] = terrain_GetHeight((float)x, (float)y + 1.0f, 0);
        }
        for (int x = 0; x < c->width; x++) {
            if (set == COSTMAP_SET_GROUND) {
                float fx = (float)x, fy = (float)y;
                float h[4];
                if (rows) {
                    h[0] = above[x], h[1] = above[x + 1], h[2] = below[x], h[3] = below[x + 1];
                } else {
                    h[0] = terrain_GetHeight(fx, fy, 0), h[1] = terrain_GetHeight(fx + 1.0f, fy, 0);
                    h[2] = terrain_GetHeight(fx, fy + 1.0f, 0), h[3] = terrain_GetHeight(fx + 1.0f, fy + 1.0f, 0);
                }
                // The range covers all four corners, diagonals included: heights 1.0, 1.1, 1.2 and
                // 1.5 give 0.5, which is class 4 and blocks the cell.
                float lo = h[0], hi = h[0];
                for (float v : h) {
                    if (v < lo) lo = v;
                    if (v > hi) hi = v;
                }
                // Both adjustments work on passabilities, so they must come before this cell is
                // turned into a cost. A cell the slope has blocked stays blocked, because the
                // liquid penalty skips such cells.
                costmap_AdjustCostMapSlope(c, L, x, y, costmap_SlopeClass(hi - lo));
                costmap_AdjustCostMapTerrain(c, L, x, y, terrain_GetWaterTypeFrom(x, y, h));
            }
            uint8_t& v = L[(y << c->shift) + x];
            // A passability of 0 means no movement at all: blocked, never a
            // division by zero.
            if (v != COSTMAP_BLOCKED) v = v == 0 ? (uint8_t)COSTMAP_BLOCKED : (uint8_t)(6400 / v);
        }
        // This row's lower corners are the next row's upper ones, so swapping the buffers means
        // each corner row is looked up once.
        if (rows) {
            float* t = above;
            above = below;
            below = t;
        }
    }
    if (rows) MEM_FREE(rows);
    memcpy(s->normal.map, L, cells);
    memcpy(s->normal.final, L, cells);
    return (int)cells;
}

void costmap_AdjustCostMapSlope(CostMapContainer* c, uint8_t* layer, int x, int y, int slopeClass) {
    switch (slopeClass) {
    case 0: REPORT_CAPTION(ERROR_LEVEL_WARNING, "costmap_AdjustCostMapSlope", "Bad slope type - None"); break;
    case 1:
    case 2:
    case 3: break;
    case 4: costmap_SetMapValue(c, layer, x, y, COSTMAP_BLOCKED); break;
    default:
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "costmap_AdjustCostMapSlope", "Bad slope type - Unknown(%i)", slopeClass);
        break;
    }
}

void costmap_AdjustCostMapTerrain(CostMapContainer* c, uint8_t* layer, int x, int y, int terrainType) {
    if (!InGrid(c, x, y)) return;
    uint8_t v = layer[(y << c->shift) + x];
    switch (terrainType) {
    case 0: REPORT_CAPTION(ERROR_LEVEL_WARNING, "costmap_AdjustCostMapTerrain", "Bad Terrain Type - None"); return;
    case 3:
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "costmap_AdjustCostMapTerrain", "Bad Terrain Type - Fortification");
        return;
    case 7:
    case 14:
        // The second test keeps a passability of 50 or less as it is; subtracting from 50 would
        // give 0, which the final conversion treats as blocked.
        if (v != COSTMAP_BLOCKED && v > kLiquidPenalty) costmap_SetMapValue(c, layer, x, y, v - kLiquidPenalty);
        return;
    case 12:
    case 13: costmap_SetMapValue(c, layer, x, y, COSTMAP_BLOCKED); return;
    default:
        if (terrainType > 14 || terrainType < 0)
            REPORT_CAPTION(ERROR_LEVEL_WARNING, "costmap_AdjustCostMapTerrain", "Bad Terrain Type - Unknown(%i)",
                           terrainType);
        return;
    }
}

// Both ends are inclusive and the corners are written twice. Cells off the grid are skipped by
// costmap_SetMapValue, with a warning for each.
void costmap_OutlineRect(CostMapContainer* c, uint8_t* layer, const int32_t rect[4], int value) {
    const int32_t lowX = rect[0], highY = rect[1], highX = rect[2], lowY = rect[3];
    for (int x = lowX; x <= highX; x++) {
        costmap_SetMapValue(c, layer, x, lowY, value);
        costmap_SetMapValue(c, layer, x, highY, value);
    }
    for (int y = lowY; y <= highY; y++) {
        costmap_SetMapValue(c, layer, lowX, y, value);
        costmap_SetMapValue(c, layer, highX, y, value);
    }
}

int costmap_SetMapValue(const CostMapContainer* c, uint8_t* layer, int x, int y, int value) {
    if (x < 0 || x >= c->width) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "costmap_SetMapValue", "X value out of range (%i)", x);
        return 0;
    }
    if (y < 0 || y >= c->height) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "costmap_SetMapValue", "Y value out of range (%i)", y);
        return 0;
    }
    // The value is cut to a byte, so callers must keep it within 0..255; 256 would be stored as 0.
    layer[(y << c->shift) + x] = (uint8_t)value;
    return 1;
}

/*
==============
Large units and static cells
==============
*/
int costmap_GetLargeUnitValue(const CostMapContainer* c, int x, int y, int layerKind, int set) {
    // On the outer ring the 3 x 3 block would reach off the grid, so a large unit's centre can
    // never stand there.
    if (x <= 0 || y <= 0 || x >= c->width - 1 || y >= c->height - 1) return COSTMAP_BLOCKED;
    CostMapSet* s = SetOf(const_cast<CostMapContainer*>(c), set);
    const uint8_t* layer = s ? LayerOf(&s->normal, layerKind) : nullptr;
    if (!layer) return 0;
    int most = 0;
    for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++) {
            int v = layer[((y + dy) << c->shift) + x + dx];
            if (v > most) most = v;
        }
    // Blocked is the highest byte value, so one blocked neighbour blocks the centre; eight cells
    // of 64 and one of 128 give 128.
    return most;
}

// Run this after the normal layer of the same kind has changed, since nothing here updates it by
// itself. Asking for the base kind does nothing, as large blocks have none.
void costmap_ComputeLargeUnitLayer(CostMapContainer* c, int layerKind, int set) {
    CostMapSet* s = SetOf(c, set);
    uint8_t* layer = s ? LayerOf(&s->large, layerKind) : nullptr;
    if (!layer) return;
    // costmap_GetLargeUnitValue at every cell, row by row: the ring blocked,
    // inside it the most of the 3 x 3 cells around (0 without a source).
    const uint8_t* from = LayerOf(&s->normal, layerKind);
    const int w = c->width, h = c->height;
    for (int y = 0; y < h; y++) {
        uint8_t* out = layer + (y << c->shift);
        // The width test also protects the code below, which reads column 1 and fills w - 2 cells.
        if (y == 0 || y == h - 1 || w < 3) {
            memset(out, COSTMAP_BLOCKED, (size_t)w);
            continue;
        }
        out[0] = out[w - 1] = (uint8_t)COSTMAP_BLOCKED;
        if (!from) {
            memset(out + 1, 0, (size_t)w - 2);
            continue;
        }
        const uint8_t* up = from + ((y - 1) << c->shift);
        const uint8_t* mid = from + (y << c->shift);
        const uint8_t* down = from + ((y + 1) << c->shift);
        // The most of each column's three cells, then of three columns side
        // by side: each column is read once for the three cells it serves.
        auto most3 = [](uint8_t a, uint8_t b, uint8_t c) {
            const uint8_t ab = a > b ? a : b;
            return ab > c ? ab : c;
        };
        // Holds the maxima of columns 0 and 1 for the first inner cell; each step then adds one
        // new column. Column maxima of 64, 64, 128 and 64 give 128 at both x = 1 and x = 2.
        uint8_t left = most3(up[0], mid[0], down[0]), here = most3(up[1], mid[1], down[1]);
        for (int x = 1; x < w - 1; x++) {
            const uint8_t right = most3(up[x + 1], mid[x + 1], down[x + 1]);
            out[x] = most3(left, here, right);
            left = here;
            here = right;
        }
    }
}

// Here sets is a mask, so one call can write both. The base layer is left alone because
// costmap_RestoreStaticCell reads the original cost back from it. Large layers and regions stay as
// they were until rebuilt.
void costmap_SetStaticCell(CostMapContainer* c, int value, int x, int y, int sets) {
    if (!InGrid(c, x, y)) return;
    for (int set : {COSTMAP_SET_GROUND, COSTMAP_SET_AIR}) {
        if (!(sets & set)) continue;
        CostMapSet* s = SetOf(c, set);
        if (!s->normal.map) continue;
        costmap_SetMapValue(c, s->normal.map, x, y, value);
        costmap_SetMapValue(c, s->normal.final, x, y, value);
    }
}

// Restores the cell in both sets, whichever of them was burnt. No count of overlapping footprints
// is kept: the cell goes straight back to its base cost, and the final layer loses any unit
// footprint there too.
void costmap_RestoreStaticCell(CostMapContainer* c, int x, int y) {
    if (!InGrid(c, x, y)) return;
    for (CostMapSet* s : {&c->ground, &c->air}) {
        if (!s->normal.base) continue;
        int v = s->normal.base[(y << c->shift) + x];
        costmap_SetMapValue(c, s->normal.map, x, y, v);
        costmap_SetMapValue(c, s->normal.final, x, y, v);
    }
}

// Null for an unknown set, kind or size, for the base of a large block, and for any layer before
// init.
uint8_t* costmap_GetLayer(CostMapContainer* c, int layerKind, int set, int unitSize) {
    CostMapSet* s = SetOf(c, set);
    if (!s) return nullptr;
    if (unitSize == COSTMAP_UNIT_NORMAL) return LayerOf(&s->normal, layerKind);
    if (unitSize == COSTMAP_UNIT_LARGE) return LayerOf(&s->large, layerKind);
    return nullptr;
}

// Gives the address of the entry even before init, so a non-null result does not mean that the map
// holds cells.
RegionMap* costmap_GetRegionMap(CostMapContainer* c, int set, int unitSize) {
    CostMapSet* s = SetOf(c, set);
    if (!s) return nullptr;
    if (unitSize == COSTMAP_UNIT_NORMAL) return &s->normal.regions[1];
    if (unitSize == COSTMAP_UNIT_LARGE) return &s->large.regions[1];
    return nullptr;
}

/*
==============
Path requests
==============
*/
BiastarPath* cosmapserver_FindMovementPathNew(const DCB* unit, const BiastarPoint* start, BiastarPoint* goal,
                                              float* cost, int flags) {
    *cost = 0.0f;
    // At least one of the two search kinds is required; when both are given, local wins below.
    if (!(flags & (COSTMAP_PATH_LOCAL | COSTMAP_PATH_GLOBAL))) {
        REPORT_CAPTION(ERROR_LEVEL_ERROR, "cosmapserver_FindMovementPathNew",
                       "You must pass an appropriate flag to this function");
        return nullptr;
    }
    int set = unit && unit->def ? costmap_SetForMoveType(unit->def->movetype) : COSTMAP_SET_NONE;
    if (!cm.initialised || set == COSTMAP_SET_NONE) return nullptr;
    // Only a footprint exactly 3 wide takes the large layers. The unit is known to be non-null
    // here, since a null one gave COSTMAP_SET_NONE and returned above.
    int size = unit->footprintWidth == 3 ? COSTMAP_UNIT_LARGE : COSTMAP_UNIT_NORMAL;
    bool local = (flags & COSTMAP_PATH_LOCAL) != 0;
    // A local search runs on the final layer and so sees other units' footprints. A global one
    // runs on the map layer, with static objects only, and brings the region grid built from that
    // same layer.
    const uint8_t* layer = costmap_GetLayer(&cm, local ? COSTMAP_LAYER_FINAL : COSTMAP_LAYER_MAP, set, size);
    const uint8_t* regions = local ? nullptr : costmap_GetRegionMap(&cm, set, size)->cells;
    // The region grid goes with the layer: set both whenever either differs.
    if (biastar_GetGrid() != layer || biastar_GetRegionGrid() != regions)
        biastar_SetGrid(layer, regions, cm.width, cm.height);
    int slot = local ? -1 : dcbs_GetSlotIndex(unit);
    return biastar_FindPath(start, goal, cost, flags & BIASTAR_WANT_PATH, slot);
}

uint32_t costmap_GroundFinalCrc(void) {
    if (!cm.initialised || !cm.ground.normal.final) return util_Crc32(0, nullptr, 0);
    // Hashes width x width bytes, capped at the layer's size: a 512 x 256 grid is hashed whole, a
    // 256 x 512 one over its first 256 rows. Peers comparing the result must use the same length.
    uint64_t square = (uint64_t)cm.width * (uint64_t)cm.width, all = (uint64_t)cm.width * (uint64_t)cm.height;
    return util_Crc32(0, cm.ground.normal.final, (size_t)(square < all ? square : all));
}
