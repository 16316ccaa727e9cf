// Occupancy grids.
//
// A unit holds the cells under its footprint: the cell remembers the unit and
// the unit's final cost layer is blocked there. A cell already held by
// another unit is left to it, so two units never share a cell and a unit
// clearing its footprint never frees a neighbour's cell. Clearing restores
// the final layer from the map layer, so a building under the unit stays.
#include "game/sim/dcbmap.h"

#include <cstring>

#include "game/sim/costmap.h"
#include "game/sim/dcbs.h"
#include "shared/core/error.h"
#include "shared/core/mem.h"
#include "shared/core/util.h"
#include "shared/data/objdef.h"

namespace {

// Both grids are row-major arrays of width * height pointers, indexed as (y << shift) + x, where a
// null pointer is a free cell. All members are zero while no grids exist.
struct DcbMapData {
    int32_t width, height, shift;
    DCB** ground;
    DCB** air;
};
DcbMapData dm;

// Whatever is not MOVETYPE_GROUND lands in the air grid, so there is no move type without a grid.
DCB** GridFor(int moveType) { return moveType == MOVETYPE_GROUND ? dm.ground : dm.air; }

bool Collides(const DCB* unit) {
    return unit && unit->def && unit->kind == OBJDEF_TYPE_OBJECT && !(unit->flags & DCBF_NO_COLLISION);
}

// The range is half-open, low <= offset < high, and an even size leans to the low side: a width of
// 3 gives -1..1, a width of 4 gives -2..1.
void FootprintOffsets(const DCB* unit, int32_t* lowX, int32_t* lowY, int32_t* highX, int32_t* highY) {
    *lowX = -(unit->footprintWidth / 2);
    *highX = *lowX + unit->footprintWidth;
    *lowY = -(unit->footprintHeight / 2);
    *highY = *lowY + unit->footprintHeight;
}

}  // namespace

int dcbmap_Init(int width, int height) {
    dcbmap_Free();
    // Rows are addressed by a shift, so the width must be a power of two, and it must fit the
    // 16-bit argument of the shift helper. The height needs neither.
    if (width <= 0 || height <= 0 || (width & (width - 1)) != 0 || width > 65535) return 0;
    uint32_t bytes = (uint32_t)width * (uint32_t)height * (uint32_t)sizeof(DCB*);
    dm.ground = (DCB**)MEM_ALLOC(bytes, MEMA_ZERO, "dcbmap ground");
    if (!dm.ground) {
        REPORT_CAPTION(ERROR_LEVEL_ERROR, "dcbmap Init", "Unable to allocate memory for the ground dcbmap");
        return 0;
    }
    dm.air = (DCB**)MEM_ALLOC(bytes, MEMA_ZERO, "dcbmap air");
    if (!dm.air) {
        // Drops the ground grid again, so that either both grids exist or neither does.
        // MarkFootprint and FindBlocker rely on this when they test the ground pointer alone.
        dcbmap_Free();
        REPORT_CAPTION(ERROR_LEVEL_ERROR, "dcbmap Init", "Unable to allocate memory for the air dcbmap");
        return 0;
    }
    dm.width = width;
    dm.height = height;
    dm.shift = util_FindShiftSize16((uint16_t)width);
    return 1;
}

void dcbmap_Free(void) {
    if (dm.ground) MEM_FREE(dm.ground);
    if (dm.air) MEM_FREE(dm.air);
    // Zero sizes make the range tests of MarkCell and GetDCBInSquare refuse every cell until the
    // next dcbmap_Init.
    dm = DcbMapData{};
}

int dcbmap_GetWidth(void) { return dm.width; }
int dcbmap_GetHeight(void) { return dm.height; }

void dcbmap_MarkCell(int x, int y, DCB* unit, int mark) {
    if (x < 0 || x >= dm.width) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "dcbmap MarkCell", "x value out of range");
        return;
    }
    if (y < 0 || y >= dm.height) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "dcbmap MarkCell", "y value out of range");
        return;
    }
    if (!unit || !unit->def) return;
    // A reference into the grid, so the assignments below change the cell itself.
    DCB*& cell = GridFor(unit->def->movetype)[(y << dm.shift) + x];
    int set = costmap_SetForMoveType(unit->def->movetype);
    CostMapContainer* c = costmapserver_Get();
    uint8_t* final = c->initialised ? costmap_GetLayer(c, COSTMAP_LAYER_FINAL, set, COSTMAP_UNIT_NORMAL) : nullptr;
    const uint8_t* map = c->initialised ? costmap_GetLayer(c, COSTMAP_LAYER_MAP, set, COSTMAP_UNIT_NORMAL) : nullptr;
    // The cost grid has its own size and shift, so a cell of the occupancy grid may lie outside
    // it. Such a cell is still held, but no cost is written for it.
    bool inCostGrid = c->initialised && x < c->width && y < c->height;
    if (mark & DCBMAP_MARK) {
        if (cell) return;
        cell = unit;
        if (final && inCostGrid) final[(y << c->shift) + x] = COSTMAP_BLOCKED;
    } else {
        if (cell != unit) return;
        cell = nullptr;
        if (final && map && inCostGrid) final[(y << c->shift) + x] = map[(y << c->shift) + x];
    }
}

// Clearing must use the same position and footprint size as marking did. Cells left out would stay
// held by the unit and blocked in the cost layer.
void dcbmap_MarkFootprint(int x, int y, DCB* unit, int mark) {
    if (!dm.ground || !Collides(unit) || !(dcbs_IsLoading() || dcbs_IsInMission())) return;
    int32_t lowX, lowY, highX, highY;
    FootprintOffsets(unit, &lowX, &lowY, &highX, &highY);
    for (int32_t cy = y + lowY; cy < y + highY; cy++)
        for (int32_t cx = x + lowX; cx < x + highX; cx++) dcbmap_MarkCell(cx, cy, unit, mark);
    // A large unit's cell depends on its neighbours: rewrite one cell around.
    CostMapContainer* c = costmapserver_Get();
    int set = costmap_SetForMoveType(unit->def->movetype);
    uint8_t* large = c->initialised ? costmap_GetLayer(c, COSTMAP_LAYER_FINAL, set, COSTMAP_UNIT_LARGE) : nullptr;
    if (!large) return;
    // Runs after the normal cells are written, because the large values are worked out from the
    // final layer. A footprint 2 wide at x = 10 holds cells 9 and 10, and columns 8 to 11 are
    // rewritten.
    for (int32_t cy = y + lowY - 1; cy <= y + highY; cy++)
        for (int32_t cx = x + lowX - 1; cx <= x + highX; cx++) {
            if (cx < 0 || cy < 0 || cx >= c->width || cy >= c->height) continue;
            large[(cy << c->shift) + cx] = (uint8_t)costmap_GetLargeUnitValue(c, cx, cy, COSTMAP_LAYER_FINAL, set);
        }
}

DCB* dcbmap_GetDCBInSquare(int x, int y, int moveType) {
    if (x < 0 || x >= dm.width) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "dcbmap Get DCB in Square", "x value out of range");
        return nullptr;
    }
    if (y < 0 || y >= dm.height) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "dcbmap Get DCB in Square", "y value out of range");
        return nullptr;
    }
    DCB* unit = GridFor(moveType)[(y << dm.shift) + x];
    return unit && unit->def ? unit : nullptr;
}

// Returns the first other unit in row order. Cells off the map are skipped and do not count as
// blockers. The grid comes from moveType, not from the unit's own definition.
DCB* dcbmap_FindBlocker(int x, int y, const DCB* unit, int moveType) {
    if (!dm.ground || !Collides(unit)) return nullptr;
    int32_t lowX, lowY, highX, highY;
    FootprintOffsets(unit, &lowX, &lowY, &highX, &highY);
    for (int32_t cy = y + lowY; cy < y + highY; cy++)
        for (int32_t cx = x + lowX; cx < x + highX; cx++) {
            if (cx < 0 || cy < 0 || cx >= dm.width || cy >= dm.height) continue;
            DCB* other = GridFor(moveType)[(cy << dm.shift) + cx];
            if (other && other != unit && other->def) return other;
        }
    return nullptr;
}
