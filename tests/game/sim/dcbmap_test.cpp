// Occupancy grids and static footprints on a 16 x 16 cost grid: one unit a
// cell, clearing restores what the map holds, large-unit layers follow, and
// blocking buildings raise the layers of the sets they block.
#include <gtest/gtest.h>

#include <vector>

#include "game/sim/costmap.h"
#include "game/sim/dcb.h"
#include "game/sim/dcbmap.h"
#include "game/sim/dcbs.h"
#include "shared/data/objdef.h"
#include "shared/world/terrain.h"
#include "support/report_capture.h"

namespace {

// Cells run from 0 to 15 on both axes, so kSide itself is the first value out of range. The
// terrain in SetUp is given as 8 x 8 because one terrain tile spans two cells a side.
constexpr int kSide = 16;

// Each test starts on an empty grid whose free cells read 64 in the cost layers and whose blocked
// cells read 255. Tests mark units or buildings through the dcbmap and dcb calls, then look at
// both results: who holds a cell, and what the cost layers say there.
class DcbMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(terrain_Allocate(8, 8));
        ASSERT_TRUE(costmapserver_init(kSide, kSide));
        c = costmapserver_Get();
        std::vector<uint8_t> source(kSide * kSide, 0);
        for (int set : {COSTMAP_SET_GROUND, COSTMAP_SET_AIR}) {
            costmap_compute(c, set, source.data(), (uint32_t)source.size());
            // The large-unit layers come after costmap_compute because they are worked out from
            // the set's costs. They are made for the map and the final layer alike, since the
            // tests read both.
            costmap_ComputeLargeUnitLayer(c, COSTMAP_LAYER_MAP, set);
            costmap_ComputeLargeUnitLayer(c, COSTMAP_LAYER_FINAL, set);
        }
        ASSERT_TRUE(dcbmap_Init(kSide, kSide));
        groundDef.movetype = MOVETYPE_GROUND;
        buildingDef.movetype = MOVETYPE_GROUND;
        dcbs_SetInMission(1);  // units mark the grid while a mission loads or runs
    }
    // Tears down in the reverse order of SetUp, so the occupancy map goes before the cost maps and
    // the terrain it was set up after.
    void TearDown() override {
        dcbs_SetInMission(0);
        dcbmap_Free();
        costmapserver_Shutdown();
        terrain_Free();
    }
    // Builds a square ground unit on the stack. x and y are whole cells, shifted into 16.16 fixed
    // point, so 15 becomes 15 x 65536. The definition belongs to the fixture and is shared by the
    // units of a test.
    DCB Unit(int width, int x = 0, int y = 0) {
        DCB u{};
        u.def = &groundDef;
        u.kind = OBJDEF_TYPE_OBJECT;
        u.footprintWidth = u.footprintHeight = width;
        u.x = x << 16;
        u.y = y << 16;
        return u;
    }
    // Reads one cost from a row-major layer: cell (5, 5) is entry 5 x 16 + 5 = 85. The index is
    // not checked, so callers must keep x and y within 0 to 15.
    int At(int layerKind, int set, int unitSize, int x, int y) {
        return costmap_GetLayer(c, layerKind, set, unitSize)[y * kSide + x];
    }
    CostMapContainer* c = nullptr;
    ObjDef groundDef{}, buildingDef{};
};

// The first unit to mark a cell keeps it: a second mark is refused, and a clear counts only when
// it comes from the holder.
TEST_F(DcbMapTest, TwoUnitsNeverHoldOneCell) {
    DCB a = Unit(1), b = Unit(1);
    dcbmap_MarkCell(5, 5, &a, DCBMAP_MARK);
    dcbmap_MarkCell(5, 5, &b, DCBMAP_MARK);
    EXPECT_EQ(dcbmap_GetDCBInSquare(5, 5, MOVETYPE_GROUND), &a);
    EXPECT_EQ(At(COSTMAP_LAYER_FINAL, COSTMAP_SET_GROUND, COSTMAP_UNIT_NORMAL, 5, 5), 255);
    // Units go into the final layer alone. The map layer keeps the cost of the ground, which is
    // what a later clear puts back.
    EXPECT_EQ(At(COSTMAP_LAYER_MAP, COSTMAP_SET_GROUND, COSTMAP_UNIT_NORMAL, 5, 5), 64);
    dcbmap_MarkCell(5, 5, &b, 0);  // not b's to give back
    EXPECT_EQ(dcbmap_GetDCBInSquare(5, 5, MOVETYPE_GROUND), &a);
    EXPECT_EQ(At(COSTMAP_LAYER_FINAL, COSTMAP_SET_GROUND, COSTMAP_UNIT_NORMAL, 5, 5), 255);
    dcbmap_MarkCell(5, 5, &a, 0);
    EXPECT_EQ(dcbmap_GetDCBInSquare(5, 5, MOVETYPE_GROUND), nullptr);
    EXPECT_EQ(At(COSTMAP_LAYER_FINAL, COSTMAP_SET_GROUND, COSTMAP_UNIT_NORMAL, 5, 5), 64);
    EXPECT_EQ(dcbmap_GetDCBInSquare(5, 5, MOVETYPE_AIR), nullptr);

    testsupport::ReportCapture capture;
    // Column 16 is one past the last. The capture has to exist before this call for the warning to
    // be caught.
    dcbmap_MarkCell(kSide, 0, &a, DCBMAP_MARK);
    EXPECT_TRUE(capture.Saw("x value out of range", ERROR_LEVEL_WARNING));
    EXPECT_EQ(dcbmap_GetDCBInSquare(0, -1, MOVETYPE_GROUND), nullptr);
    EXPECT_TRUE(capture.Saw("y value out of range", ERROR_LEVEL_WARNING));
}

TEST_F(DcbMapTest, ClearingRestoresTheMapLayerAndLargeCellsFollow) {
    // The cell is blocked by the map itself before a unit steps on it. Clearing must therefore
    // bring back 255 from the map layer; writing the free cost of 64 would open a wall.
    costmap_SetStaticCell(c, 255, 6, 6, COSTMAP_SETS_GROUND);
    DCB a = Unit(1);
    dcbmap_MarkCell(6, 6, &a, DCBMAP_MARK);
    dcbmap_MarkCell(6, 6, &a, 0);
    EXPECT_EQ(At(COSTMAP_LAYER_FINAL, COSTMAP_SET_GROUND, COSTMAP_UNIT_NORMAL, 6, 6), 255);

    DCB big = Unit(3);
    dcbmap_MarkFootprint(10, 10, &big, DCBMAP_MARK);
    for (int y = 9; y <= 11; y++)
        for (int x = 9; x <= 11; x++) EXPECT_EQ(dcbmap_GetDCBInSquare(x, y, MOVETYPE_GROUND), &big) << x << "," << y;
    // A large-unit cell is blocked when a neighbour is. The footprint covers 9 to 11, so (8, 10)
    // touches its side and (12, 12) its corner, while (10, 7) lies two rows above row 9 and stays
    // free.
    EXPECT_EQ(At(COSTMAP_LAYER_FINAL, COSTMAP_SET_GROUND, COSTMAP_UNIT_LARGE, 8, 10), 255);
    EXPECT_EQ(At(COSTMAP_LAYER_FINAL, COSTMAP_SET_GROUND, COSTMAP_UNIT_LARGE, 12, 12), 255);
    EXPECT_EQ(At(COSTMAP_LAYER_FINAL, COSTMAP_SET_GROUND, COSTMAP_UNIT_LARGE, 10, 7), 64);
    DCB small = Unit(1);
    EXPECT_EQ(dcbmap_FindBlocker(11, 11, &small, MOVETYPE_GROUND), &big);
    // A unit one cell wide may stand at (12, 12) although the large layer is blocked there,
    // because the blocker search goes by the cells the footprint really covers.
    EXPECT_EQ(dcbmap_FindBlocker(12, 12, &small, MOVETYPE_GROUND), nullptr);
    dcbmap_MarkFootprint(10, 10, &big, 0);
    EXPECT_EQ(At(COSTMAP_LAYER_FINAL, COSTMAP_SET_GROUND, COSTMAP_UNIT_LARGE, 8, 10), 64);
    EXPECT_EQ(At(COSTMAP_LAYER_FINAL, COSTMAP_SET_GROUND, COSTMAP_UNIT_NORMAL, 10, 10), 64);
    // No collision: nothing is marked.
    big.flags |= DCBF_NO_COLLISION;
    // The footprint was released while the flag was still off, so an empty cell here can only come
    // from this mark being refused.
    dcbmap_MarkFootprint(10, 10, &big, DCBMAP_MARK);
    EXPECT_EQ(dcbmap_GetDCBInSquare(10, 10, MOVETYPE_GROUND), nullptr);
}

TEST_F(DcbMapTest, OutsideAMissionUnitsMarkNothing) {
    DCB unit{};
    unit.def = &groundDef;
    unit.kind = OBJDEF_TYPE_OBJECT;
    unit.footprintWidth = unit.footprintHeight = 1;
    dcbs_SetInMission(0);
    dcbmap_MarkFootprint(5, 5, &unit, DCBMAP_MARK);
    EXPECT_EQ(dcbmap_GetDCBInSquare(5, 5, MOVETYPE_GROUND), nullptr);
    // The loading flag is enough by itself: the in-mission flag is still 0 at this point.
    dcbs_SetLoading(1);
    dcbmap_MarkFootprint(5, 5, &unit, DCBMAP_MARK);
    EXPECT_EQ(dcbmap_GetDCBInSquare(5, 5, MOVETYPE_GROUND), &unit) << "a loading mission places its units";
    // TearDown resets only the in-mission flag, so the loading flag has to be put back here or it
    // would reach the next test.
    dcbs_SetLoading(0);
}

TEST_F(DcbMapTest, BlockingBuildingsRaiseTheSetsTheyBlock) {
    // ground and air say whether the set must be raised to 255. The last two rows ask to block air
    // as well, which shows that the flag and the ghost's id override the attribute.
    struct Case {
        const char* what;
        uint32_t attrib;
        uint32_t flags;
        int32_t id;
        bool ground, air;
    } cases[] = {
        {"ground building", 0, 0, 1, true, false},
        {"building that blocks air units", OBJDEF_BLOCKS_AIR, 0, 1, true, true},
        {"no collision", OBJDEF_BLOCKS_AIR, DCBF_NO_COLLISION, 1, false, false},
        {"placement ghost", OBJDEF_BLOCKS_AIR, 0, DCBS_ID_GHOST, false, false},
    };
    dcbs_SetInMission(1);
    // The regions must be built while the ground is still free, so that cell (7, 7) has a region
    // other than 255 for the building to take away.
    costmapserver_RebuildRegions();
    RegionMap* regions = costmap_GetRegionMap(c, COSTMAP_SET_GROUND, COSTMAP_UNIT_NORMAL);
    for (const Case& k : cases) {
        buildingDef.attrib = k.attrib;
        DCB b{};
        b.def = &buildingDef;
        b.kind = OBJDEF_TYPE_BUILDING;
        b.flags = k.flags;
        b.id = k.id;
        b.footprintWidth = b.footprintHeight = 2;
        b.x = b.y = 8 << 16;  // cells 7 and 8 on both axes
        dcb_BlockFootprintRegions(&b);
        for (int set : {COSTMAP_SET_GROUND, COSTMAP_SET_AIR}) {
            int want = (set == COSTMAP_SET_GROUND ? k.ground : k.air) ? 255 : 64;
            for (int layer : {COSTMAP_LAYER_MAP, COSTMAP_LAYER_FINAL}) {
                EXPECT_EQ(At(layer, set, COSTMAP_UNIT_NORMAL, 8, 8), want) << k.what;
                // Cell (6, 9) touches the building's corner at (7, 8) and follows it in the large
                // layer; (5, 5) is two cells from (7, 7) and must stay at 64 in each case.
                EXPECT_EQ(At(layer, set, COSTMAP_UNIT_LARGE, 6, 9), want) << k.what;
                EXPECT_EQ(At(layer, set, COSTMAP_UNIT_LARGE, 5, 5), 64) << k.what;
            }
        }
        EXPECT_EQ(regionmap_GetRegion(regions, 7, 7) == 255, k.ground) << k.what;
        // The cases share the same cells, so an incomplete unblock would also spoil the next one,
        // above all the two that expect nothing to be blocked.
        dcb_UnblockFootprintRegions(&b);
        EXPECT_EQ(At(COSTMAP_LAYER_FINAL, COSTMAP_SET_GROUND, COSTMAP_UNIT_NORMAL, 8, 8), 64) << k.what;
        EXPECT_EQ(At(COSTMAP_LAYER_MAP, COSTMAP_SET_AIR, COSTMAP_UNIT_LARGE, 6, 9), 64) << k.what;
        EXPECT_NE(regionmap_GetRegion(regions, 7, 7), 255) << k.what;
    }
}

TEST_F(DcbMapTest, FootprintRectanglesAreCutToTheGrid) {
    // The unit stands on the left edge in the last row, so its footprint sticks out at low x and
    // at high y.
    DCB u = Unit(3, 0, 15);
    int32_t rect[4];
    dcb_GetFootprintOffsets(rect, &u);
    // The rectangle holds low x, high y, high x, low y, with the high ends exclusive. Width 3
    // gives -1 to 2, which is the cells -1, 0 and 1; width 2 gives -1 to 1, leaning to the low
    // side.
    EXPECT_EQ(rect[0], -1);
    EXPECT_EQ(rect[2], 2);
    u.footprintWidth = u.footprintHeight = 2;
    dcb_GetFootprintOffsets(rect, &u);
    EXPECT_EQ(rect[0], -1);
    EXPECT_EQ(rect[2], 1);
    u.footprintWidth = u.footprintHeight = 3;
    dcb_GetFootprintRect(rect, &u);
    EXPECT_EQ(rect[0], 0);  // low x -1 raised to 0
    EXPECT_EQ(rect[2], 2);
    EXPECT_EQ(rect[3], 14);
    EXPECT_EQ(rect[1], kSide);  // high y 17 cut to the grid
}

// A unit's request picks the layer of its movement type and size: a global
// request searches the map layer with its regions into the unit's slot, a
// local one the final layer around other units into the temporary slot.
TEST_F(DcbMapTest, UnitRequestsSearchTheirOwnLayer) {
    ASSERT_TRUE(biastar_Init(255, 254, 640, 512, 2, 512));
    costmapserver_RebuildRegions();
    DCB walker = Unit(1), blocker = Unit(1);
    dcbmap_MarkCell(8, 8, &blocker, DCBMAP_MARK);
    BiastarPoint start{5, 8}, goal{8, 8};
    float cost = 0.0f;
    // The last argument is a set of flags: 9 is 8 + 1 and asks for the global search, 5 further
    // down is 4 + 1 and asks for the local one. The bare 1 at the end names neither and is
    // refused.
    BiastarPath* path = cosmapserver_FindMovementPathNew(&walker, &start, &goal, &cost, 9);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->heapBlock, 0);
    EXPECT_EQ(path->points[path->count - 1].x, 8);  // the map layer does not see units
    biastar_FreePath(path);
    // The goal is passed by address and the search may move it, so it is set again before each
    // request.
    goal = {8, 8};
    path = cosmapserver_FindMovementPathNew(&walker, &start, &goal, &cost, 5);
    ASSERT_NE(path, nullptr);
    EXPECT_NE(goal.x == 8 && goal.y == 8, true);  // the final layer moved the goal off the unit
    EXPECT_EQ(biastar_GetRegionGrid(), nullptr);
    biastar_FreePath(path);

    ObjDef still{};  // movement type 0: no movement, no path
    walker.def = &still;
    goal = {10, 10};
    EXPECT_EQ(cosmapserver_FindMovementPathNew(&walker, &start, &goal, &cost, 9), nullptr);
    EXPECT_EQ(cost, 0.0f);
    testsupport::ReportCapture capture;
    EXPECT_EQ(cosmapserver_FindMovementPathNew(&walker, &start, &goal, &cost, 1), nullptr);
    EXPECT_TRUE(capture.Saw("You must pass an appropriate flag to this function"));
    // Only this test starts the path finder, so it is shut down here and not in TearDown.
    biastar_Shutdown();
}

}  // namespace
