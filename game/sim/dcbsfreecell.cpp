// Free-cell searches (see dcbsfreecell.h). They read only the cost layers, so a
// search gives the same cell on every peer.
#include "game/sim/dcbsfreecell.h"

#include "game/sim/costmap.h"
#include "game/sim/simint.h"
#include "shared/core/imath.h"
#include "shared/data/objdef.h"

// Finds an unblocked cell around a given one by walking a square spiral over the final cost layer.
// The two wrappers keep the caller's cell if it is already open; otherwise they choose the
// spiral's orientation, run it on copies and write back only a hit. With no initialised cost map,
// or a set that is neither ground nor air, coordinates stay as they were.
static const uint8_t* FinalLayer(int set) {
    CostMapContainer* c = costmapserver_Get();
    if (!c->initialised || (set != COSTMAP_SET_GROUND && set != COSTMAP_SET_AIR)) return nullptr;
    return costmap_GetLayer(c, COSTMAP_LAYER_FINAL, set, COSTMAP_UNIT_NORMAL);
}

static bool Open(const uint8_t* layer, int32_t x, int32_t y) {
    const CostMapContainer* c = costmapserver_Get();
    if (x < 0 || y < 0 || x >= c->width || y >= c->height) return false;
    // Rows are 1 << shift bytes apart, so the bounds test must come first: an x past the width
    // would read padding or another row.
    return layer[(y << c->shift) + x] < COSTMAP_BLOCKED;
}

void dcbs_FindFreeCellSpiral(int32_t* x, int32_t* y, int set, int sign, int axisSwitch, int step, int radius) {
    const uint8_t* layer = FinalLayer(set);
    if (!layer) return;
    int32_t cx = *x, cy = *y;
    // Radius 2 gives rounds 1 to 3, which test 2 + 4 + 6 = 12 cells.
    for (int r = 1; r <= 2 * radius - 1; r++) {
        int s = (r & 1) ? sign : -sign;
        for (int axis = 0; axis < 2; axis++) {
            // From (10, 10) with sign -1, axisSwitch 0 and step 1: (10, 9), (9, 9), then (9, 10),
            // (9, 11), (10, 11), (11, 11).
            bool alongX = (axis == 0) == (axisSwitch != 0);
            for (int k = 0; k < r; k++) {
                if (alongX)
                    cx += step * s;
                else
                    cy += step * s;
                if (Open(layer, cx, cy)) {
                    *x = cx;
                    *y = cy;
                    return;
                }
            }
        }
    }
    *x = *y = -1;
}

void dcbs_FindFreeCellFacing(const DCB* object, int32_t* x, int32_t* y, int step, int radius) {
    if (!object || !object->def) return;
    int moveType = object->def->movetype;
    int set = moveType == MOVETYPE_GROUND ? COSTMAP_SET_GROUND : moveType == MOVETYPE_AIR ? COSTMAP_SET_AIR : 0;
    const uint8_t* layer = FinalLayer(set);
    if (!layer || Open(layer, *x, *y)) return;
    uint32_t a = imath_Atan2(*x - (object->x >> 16), *y - (object->y >> 16));
    int sign, axisSwitch;
    // The bounds split the angle range into quarters, this one wrapping through 0; each picks the
    // spiral's first move, here -step along x.
    if (a < 0x1FFFFFFFu || a >= 0xDFFFFFF9u) {
        sign = -1;
        axisSwitch = 1;
    } else if (a < 0x5FFFFFFDu) {
        sign = -1;
        axisSwitch = 0;
    } else if (a < 0x9FFFFFFBu) {
        sign = 1;
        axisSwitch = 1;
    } else {
        sign = 1;
        axisSwitch = 0;
    }
    int32_t fx = *x, fy = *y;
    dcbs_FindFreeCellSpiral(&fx, &fy, set, sign, axisSwitch, step, radius);
    if (fx == -1 && fy == -1) return;
    *x = fx;
    *y = fy;
}

void dcbs_FindFreeCellNear(int set, int32_t* x, int32_t* y, int step, int radius) {
    const uint8_t* layer = FinalLayer(set);
    if (!layer || Open(layer, *x, *y)) return;
    int32_t fx = *x, fy = *y;
    dcbs_FindFreeCellSpiral(&fx, &fy, set, -1, 0, step, radius);
    if (fx == -1 && fy == -1) return;
    *x = fx;
    *y = fy;
}
