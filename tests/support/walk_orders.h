// Orders and predictions shared by the movement tests: a move order through
// the unit's command entry, the cell a unit stands on, and the frames a walk
// over open ground takes.
#pragma once

#include <gtest/gtest.h>

#include <cmath>

#include "game/sim/aifunc.h"
#include "game/sim/movfunc.h"
#include "shared/core/imath.h"

namespace walktest {

struct Cell {
    int x, y;
};

inline void Order(DCB* u, int x, int y) {
    UnitCommand c = {};
    c.kind = AIFUNC_MOVETO;
    c.x = x;
    c.y = y;
    aifunc_IssueCommand(u, &c, 0);
}

inline Cell At(const DCB* u) { return {u->x >> 16, u->y >> 16}; }

// The frames a walk of this many open-ground cells takes: a frame's step
// is the speed x 64 / cost in 16.16 through the reciprocal table, and
// the unit arrives when the cell centre lies within one step.
inline int PredictedFrames(DCB* u, double cells) {
    int32_t speed = movfunc_DetermineSpeed(u, nullptr);
    int32_t step = (int32_t)(((int64_t)speed * imath_Reciprocal(64)) >> 16) * 64;
    EXPECT_GT(step, 0);
    return step > 0 ? (int)std::ceil(cells * 65536.0 / step) - 1 : 0;
}

}  // namespace walktest
