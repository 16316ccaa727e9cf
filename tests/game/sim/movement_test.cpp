// Units walking on a small open ground: arrival at an ordered cell in the
// frames its path and speed predict, waiting behind a blocker and asking for
// a detour, stopping at the shore of a sealed island, the detour splice, and
// the free-cell searches.
#include <cmath>
#include <vector>

#include "game/sim/biastar.h"
#include "game/sim/costmap.h"
#include "game/sim/dcbmap.h"
#include "game/sim/dcbs.h"
#include "game/sim/dcbsfreecell.h"
#include "game/sim/movfunc.h"
#include "game/sim/unitstate.h"
#include "ground_fixture.h"
#include "shared/core/imath.h"
#include "shared/core/util.h"
#include "shared/world/terrain.h"
#include "support/objects_fixture.h"
#include "support/report_capture.h"
#include "support/walk_orders.h"

using namespace objtest;
using namespace walktest;

class MovementTest : public GroundTest {
protected:
    static DCB* Walker(int x, int y) {
        DCB* u = Make(kTroop, (float)x + 0.5f, (float)y + 0.5f);
        EXPECT_NE(u, nullptr);
        if (u) {
            EXPECT_EQ(u->extra->moveFunc, &movfunc_Unit);
            EXPECT_EQ(dcbmap_GetDCBInSquare(x, y, MOVETYPE_GROUND), u) << "a new unit takes its cell";
        }
        return u;
    }
    static bool Idle(const DCB* u) { return u->extra->command.kind == AIFUNC_NULL && !u->extra->inMotion; }
    // Runs until the unit stands on the cell with no step or path left; the
    // frames it took, or -1.
    static int RunUntilArrived(const DCB* u, Cell to, int limit) {
        for (int f = 1; f <= limit; f++) {
            RunFrames(1);
            if (!u->extra->inMotion && !u->extra->path && At(u).x == to.x && At(u).y == to.y) return f;
        }
        return -1;
    }
    // A MoveTo ends on arrival when the order sees a distance of 0, which
    // the movement target refreshes only after the order's update: the
    // Center event of the last cell still sees 1, so the order ends at the
    // unit's next Update event (every 64 frames, staggered by slot), at the
    // latest, and then stands it on the centre.
    static void ExpectOrderEnds(const DCB* u, Cell to, int32_t arrivedAt) {
        int32_t update = arrivedAt + 1;
        while (((update ^ dcbs_GetSlotIndex(u)) & DCB_UPDATE_MASK) != 0) update++;
        RunFrames(update - arrivedAt);
        EXPECT_TRUE(Idle(u)) << "the order lasted past frame " << update;
        EXPECT_EQ(u->x, (to.x << 16) + 0x8000);
        EXPECT_EQ(u->y, (to.y << 16) + 0x8000);
    }
    // Runs until the unit is idle again; the frames it took, or -1.
    static int RunUntilIdle(const DCB* u, int limit) {
        for (int f = 1; f <= limit; f++) {
            RunFrames(1);
            if (Idle(u)) return f;
        }
        return -1;
    }
};

// A unit set on its cell's corner, facing out of the cell and guarding it,
// walks to the centre: its first step leaves the cell and comes back (the
// facing turns a frame after the step's heading). The cell stays its own on
// the grid and in the final layer.
TEST_F(MovementTest, AUnitSettlingOnItsCellKeepsIt) {
    BuildGround();
    for (uint32_t facing : {0xA0000000u, 0x20000000u, 0xE0000000u, 0u}) {
        SCOPED_TRACE(testing::Message() << "facing " << std::hex << facing);
        DCB* u = Make(kTroop, 10.0f, 10.0f);
        ASSERT_NE(u, nullptr);
        u->facing = facing;
        // Guarding its own cell, as a map's guard flag gives it.
        UnitCommand& guard = u->extra->command;
        guard = {};
        guard.kind = AIFUNC_DEFEND;
        guard.x = 10;
        guard.y = 10;
        RunFrames(60);
        EXPECT_EQ(At(u).x, 10);
        EXPECT_EQ(At(u).y, 10);
        EXPECT_EQ(dcbmap_GetDCBInSquare(10, 10, MOVETYPE_GROUND), u);
        const uint8_t* final =
            costmap_GetLayer(costmapserver_Get(), COSTMAP_LAYER_FINAL, COSTMAP_SET_GROUND, COSTMAP_UNIT_NORMAL);
        EXPECT_EQ(final[10 * side + 10], COSTMAP_BLOCKED);
        dcbs_RemoveDCB(u);
        EXPECT_EQ(dcbmap_GetDCBInSquare(10, 10, MOVETYPE_GROUND), nullptr) << "a removed unit leaves its cell";
        RunFrames(1);
    }
}

// A harvester's speed is not held to the limit: its step can be longer than
// a quarter cell. Set down a third of a cell off its centre, it settles on
// the centre and stays there, instead of stepping back and forth across it.
TEST_F(MovementTest, AFastUnitSettlesOnItsCentreAndStays) {
    BuildGround();
    DCB* cart = Make(OBJDEF_ID_PLAT_CART, 10.5f + 0.34f, 10.5f);
    ASSERT_NE(cart, nullptr);
    int32_t speed = movfunc_DetermineSpeed(cart, nullptr);
    ASSERT_GT(speed, 0x4000) << "a step of more than a quarter cell on open ground";
    RunFrames(2 * (DCB_UPDATE_MASK + 1));  // its AI has looked at least once
    for (int f = 0; f < DCB_UPDATE_MASK + 1; f++) {
        RunFrames(1);
        EXPECT_FALSE(cart->extra->inMotion) << "frame " << f;
        EXPECT_EQ(cart->x, (10 << 16) + 0x8000) << "frame " << f;
        EXPECT_EQ(cart->y, (10 << 16) + 0x8000) << "frame " << f;
    }
}

// A unit arrives on its cell in the frames its path and speed give; its
// MoveTo order ends later, at its next Update event (see OrderEnds).
TEST_F(MovementTest, AUnitArrivesWhenItsPathAndSpeedSayItWill) {
    BuildGround();
    struct Case {
        Cell from, to;
    };
    const Case cases[] = {{{4, 4}, {20, 4}}, {{4, 4}, {16, 16}}, {{25, 6}, {6, 20}}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.from.x << "," << k.from.y << " -> " << k.to.x << "," << k.to.y);
        DCB* u = Walker(k.from.x, k.from.y);
        ASSERT_NE(u, nullptr);
        Order(u, k.to.x, k.to.y);
        // Open ground costs 64 a cell: each straight step is one cell, each
        // diagonal one sqrt 2.
        int dx = std::abs(k.to.x - k.from.x), dy = std::abs(k.to.y - k.from.y);
        int diagonal = dx < dy ? dx : dy, straight = (dx > dy ? dx : dy) - diagonal;
        double cells = straight + diagonal * std::sqrt(2.0);
        int predicted = PredictedFrames(u, cells);
        int frames = RunUntilArrived(u, k.to, 4 * predicted + 100);
        ASSERT_GT(frames, 0) << "never arrived; at " << At(u).x << "," << At(u).y;
        EXPECT_NEAR(frames, predicted, 2);
        EXPECT_EQ(dcbmap_GetDCBInSquare(k.to.x, k.to.y, MOVETYPE_GROUND), u);
        ExpectOrderEnds(u, k.to, dcbs_GetGameFrame());
        dcbs_RemoveDCB(u);
        RunFrames(1);
    }
}

TEST_F(MovementTest, ABlockedUnitWaitsTwentyFramesThenTakesADetour) {
    BuildGround();
    DCB* mover = Walker(4, 10);
    DCB* stander = Walker(7, 10);
    ASSERT_TRUE(mover && stander);
    Order(mover, 12, 10);
    int waitedFrom = -1, detourAt = -1, sinceLocal = 0;
    uint32_t firstPath = 0;
    for (int f = 1; f <= 400 && !Idle(mover); f++) {
        RunFrames(1);
        DCBExtra* e = mover->extra;
        if (firstPath == 0 && e->path) firstPath = (uint32_t)e->pathChecksum;
        if (waitedFrom < 0 && e->blocker == stander) {
            waitedFrom = f;
            // As if a detour had just been taken: the full wait applies.
            e->localPathFrames = 0;
            sinceLocal = 0;
        }
        if (waitedFrom >= 0 && detourAt < 0 && e->path && (uint32_t)e->pathChecksum != firstPath) detourAt = f;
        // Never walked into the stander (cutting its cell's corner is fine).
        ASSERT_FALSE(std::abs(mover->x - stander->x) < 0x8000 && std::abs(mover->y - stander->y) < 0x8000) << f;
    }
    ASSERT_GE(waitedFrom, 0) << "the stander never blocked";
    ASSERT_GE(detourAt, 0) << "no detour taken";
    // The wait counts from the last local path, not from the blocking.
    int wait = MOVFUNC_BLOCKER_WAIT - sinceLocal;
    if (wait < 0) wait = 0;
    EXPECT_GE(detourAt - waitedFrom, wait - 2) << "frames since a local path " << sinceLocal;
    EXPECT_LE(detourAt - waitedFrom, wait + 4) << "frames since a local path " << sinceLocal;
    EXPECT_TRUE(Idle(mover));
    EXPECT_EQ(At(mover).x, 12);
    EXPECT_EQ(At(mover).y, 10);
    EXPECT_EQ(At(stander).x, 7);
    EXPECT_EQ(At(stander).y, 10);
}

TEST_F(MovementTest, TwoUnitsCrossingBothArrive) {
    BuildGround();
    DCB* a = Walker(4, 12);
    DCB* b = Walker(20, 12);
    ASSERT_TRUE(a && b);
    Order(a, 20, 12);
    Order(b, 4, 12);
    for (int f = 0; f < 1500 && !(Idle(a) && Idle(b)); f++) {
        RunFrames(1);
        ASSERT_FALSE(At(a).x == At(b).x && At(a).y == At(b).y) << "one cell held by both at frame " << f;
    }
    EXPECT_EQ(At(a).x, 20);
    EXPECT_EQ(At(a).y, 12);
    EXPECT_EQ(At(b).x, 4);
    EXPECT_EQ(At(b).y, 12);
}

TEST_F(MovementTest, AGroundUnitSentOntoASealedIslandStopsAtTheShore) {
    // Water all round cells 20..26 x 20..26: the ring at 19 and 27 is blocked.
    for (int i = 19; i <= 27; i++) {
        Block(i, 19);
        Block(i, 27);
        Block(19, i);
        Block(27, i);
    }
    BuildGround();
    DCB* u = Walker(6, 23);
    ASSERT_NE(u, nullptr);
    Order(u, 23, 23);
    int frames = RunUntilIdle(u, 2000);
    ASSERT_GT(frames, 0) << "still walking at " << At(u).x << "," << At(u).y;
    // It stops on the shore: outside the ring, touching it.
    Cell c = At(u);
    bool outside = c.x < 19 || c.x > 27 || c.y < 19 || c.y > 27;
    bool touching = c.x >= 18 && c.x <= 28 && c.y >= 18 && c.y <= 28;
    EXPECT_TRUE(outside && touching) << c.x << "," << c.y;
    EXPECT_EQ(u->extra->command.kind, AIFUNC_NULL);
    EXPECT_EQ(u->extra->path, nullptr);
}

// The detour splice on a hand-made path: a straight path along row 10 and
// units standing on some of its waypoints.
class SpliceTest : public MovementTest {
protected:
    void SetUp() override {
        MovementTest::SetUp();
        BuildGround();
        unit = Walker(2, 10);
        ASSERT_NE(unit, nullptr);
    }
    void GiveStraightPath(int from, int to) {
        int n = to - from + 1;
        BiastarPath* p = biastar_AllocPath(n, dcbs_GetSlotIndex(unit));
        ASSERT_NE(p, nullptr);
        for (int i = 0; i < n; i++) p->points[i] = {from + i, 10};
        unit->extra->path = p;
        unit->extra->pathIndex = 1;
    }
    const BiastarPath* Path() const { return (const BiastarPath*)unit->extra->path; }
    void Detour() {
        BiastarPoint goal = {0, 0};
        float cost = 0.0f;
        aifunc_GetMovementPath(unit, &goal, &cost, (int)COSTMAP_PATH_LOCAL | (int)BIASTAR_WANT_PATH);
    }
    DCB* unit = nullptr;
};

TEST_F(SpliceTest, ADetourAimsPastABlockedStretchAtTheFirstFreeWaypoint) {
    GiveStraightPath(2, 24);  // 23 points; from index 1 the look-ahead is index 9 = cell 11
    std::vector<DCB*> wall;
    for (int x = 10; x <= 13; x++) wall.push_back(Walker(x, 10));  // indices 8..11
    Detour();
    const BiastarPath* p = Path();
    ASSERT_NE(p, nullptr);
    // The detour ends on index 12 (cell 14), the first free one at or after 9,
    // and the old points after it follow unchanged.
    bool found = false;
    int at = 0;
    for (int i = 0; i < p->count; i++)
        if (p->points[i].x == 14 && p->points[i].y == 10) {
            found = true;
            at = i;
        }
    ASSERT_TRUE(found);
    for (int i = at; i < p->count; i++) EXPECT_EQ(p->points[i].x, 14 + i - at);
    EXPECT_EQ(p->points[p->count - 1].x, 24);
    for (int i = 0; i < p->count; i++)
        EXPECT_NE(p->points[i].y == 10 && p->points[i].x >= 10 && p->points[i].x <= 13, true);
    EXPECT_EQ(unit->extra->pathChecksum, (int32_t)util_Crc32(0, p->points, (size_t)p->count * sizeof(BiastarPoint)));
}

TEST_F(SpliceTest, AShortDetourWritesOverTheOldPathAndResetsTheCounter) {
    GiveStraightPath(2, 24);
    unit->extra->repathCounter = 5;
    Detour();  // nothing in the way: the detour is the straight line to index 9
    const BiastarPath* p = Path();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->count, 23);
    for (int i = 0; i < p->count; i++) EXPECT_EQ(p->points[i].x, 2 + i);
    // The local path (cells 2..11, 10 points) ends on index 9: the next index
    // is e - l + 2 = 1, and it added fewer than 4 waypoints.
    EXPECT_EQ(unit->extra->pathIndex, 1);
    EXPECT_EQ(unit->extra->repathCounter, 0);
}

TEST_F(SpliceTest, NothingFreeAheadCountsARepathAndARequestWithoutAFlagIsRefused) {
    GiveStraightPath(2, 4);  // the look-ahead stops at the last index, 2
    unit->extra->pathIndex = 2;
    unit->extra->repathCounter = 1;
    Detour();
    EXPECT_EQ(unit->extra->repathCounter, 2);
    ASSERT_NE(Path(), nullptr);
    EXPECT_EQ(Path()->count, 3);

    testsupport::ReportCapture capture;
    BiastarPoint goal = {20, 20};
    float cost = 1.0f;
    const void* before = unit->extra->path;
    aifunc_GetMovementPath(unit, &goal, &cost, (int)BIASTAR_WANT_PATH);
    EXPECT_TRUE(capture.Saw("You must pass in an appropriate flag", ERROR_LEVEL_ERROR));
    EXPECT_EQ(unit->extra->path, before);
    EXPECT_EQ(unit->extra->repathCounter, 2);
}

// A local request from a unit with no path yet (the computer player's and the
// scripts' way of asking) gets a whole path in the unit's own slot: the
// temporary slot stays free for the next search, which would otherwise build
// over the unit's path, and a later detour splices into the unit's own slot.
TEST_F(SpliceTest, ALocalRequestWithoutAPathTakesTheUnitsOwnSlot) {
    ASSERT_EQ(Path(), nullptr);
    BiastarPoint goal = {20, 10};
    float cost = 0.0f;
    aifunc_GetMovementPath(unit, &goal, &cost, (int)COSTMAP_PATH_LOCAL | (int)BIASTAR_WANT_PATH);
    const BiastarPath* p = Path();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->points[p->count - 1].x, 20);
    EXPECT_EQ(unit->extra->repathCounter, 1);

    testsupport::ReportCapture capture;
    BiastarPath* temporary = biastar_AllocPath(2, -1);
    ASSERT_NE(temporary, nullptr);
    EXPECT_NE(temporary, p);
    EXPECT_FALSE(capture.Saw("Path has not been freed!", ERROR_LEVEL_WARNING));
    biastar_FreePath(temporary);
    // The unit's own slot is busy with its path.
    BiastarPath* own = biastar_AllocPath(2, dcbs_GetSlotIndex(unit));
    EXPECT_EQ(own, p);
    EXPECT_TRUE(capture.Saw("Path has not been freed!", ERROR_LEVEL_WARNING));
}

// Free-cell searches on the same ground.
TEST_F(MovementTest, FreeCellSearches) {
    Block(10, 10);
    Block(10, 11);
    BuildGround();
    // A radius-1 spiral tests two cells: one move along the first axis, then
    // one along the other. With sign +1 from (10, 9): (10, 10) blocked, then
    // (11, 10) open.
    int32_t x = 10, y = 9;
    dcbs_FindFreeCellSpiral(&x, &y, COSTMAP_SET_GROUND, 1, 0, 1, 1);
    EXPECT_EQ(x, 11);
    EXPECT_EQ(y, 10);
    // Both candidates blocked: (-1, -1). From (9, 10) with x first:
    // (10, 10), then (10, 11).
    x = 9;
    y = 10;
    dcbs_FindFreeCellSpiral(&x, &y, COSTMAP_SET_GROUND, 1, 1, 1, 1);
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, -1);

    // Facing: an open target is returned unchanged; a blocked one due east
    // of the object gives the cell one west of it first.
    DCB* u = Walker(4, 10);
    ASSERT_NE(u, nullptr);
    x = 12;
    y = 10;
    dcbs_FindFreeCellFacing(u, &x, &y, 1, 3);
    EXPECT_EQ(x, 12);
    EXPECT_EQ(y, 10);
    x = 10;
    y = 10;
    dcbs_FindFreeCellFacing(u, &x, &y, 1, 3);
    EXPECT_EQ(x, 9);
    EXPECT_EQ(y, 10);
    // Near: an open start stays; a blocked one spirals with sign -1, y first:
    // (10, 10) blocked, then (9, 10).
    x = 10;
    y = 12;
    dcbs_FindFreeCellNear(COSTMAP_SET_GROUND, &x, &y, 1, 2);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 12);
    x = 10;
    y = 11;
    dcbs_FindFreeCellNear(COSTMAP_SET_GROUND, &x, &y, 1, 2);
    EXPECT_EQ(x, 9);
    EXPECT_EQ(y, 10);
    // Any other set leaves the cell alone.
    x = 10;
    y = 10;
    dcbs_FindFreeCellNear(7, &x, &y, 1, 2);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 10);
}

// A unit that falls gives back its cell at once: a Kest or Knight lies until
// it is revived and would otherwise bar the cell for the rest of the game.
// Revived, it takes a cell again.
TEST_F(MovementTest, AFallenUnitGivesBackItsCellAndARevivedOneTakesOne) {
    BuildGround();
    const uint8_t* final =
        costmap_GetLayer(costmapserver_Get(), COSTMAP_LAYER_FINAL, COSTMAP_SET_GROUND, COSTMAP_UNIT_NORMAL);
    for (int def : {kKest, kTroop}) {
        SCOPED_TRACE(testing::Message() << "definition " << def);
        DCB* u = Make(def, 12.5f, 12.5f);
        ASSERT_NE(u, nullptr);
        ASSERT_EQ(dcbmap_GetDCBInSquare(12, 12, MOVETYPE_GROUND), u);
        dcbs_KillDCB(u, 1);
        EXPECT_EQ(dcbmap_GetDCBInSquare(12, 12, MOVETYPE_GROUND), nullptr);
        EXPECT_NE(final[12 * side + 12], COSTMAP_BLOCKED);
        RunFrames(400);  // past the removal delay: only the Kest still lies there
        EXPECT_EQ(dcbmap_GetDCBInSquare(12, 12, MOVETYPE_GROUND), nullptr);
        if (def == kKest) {
            ASSERT_NE(u->kind, 0u);
            dcbs_ReviveDCB(u, 1);
            EXPECT_EQ(dcbmap_GetDCBInSquare(At(u).x, At(u).y, MOVETYPE_GROUND), u);
            dcbs_RemoveDCB(u);
        }
    }
}
