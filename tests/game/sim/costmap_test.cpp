// Cost maps built from a small terrain: outlines and playable margins, slope
// classes at their thresholds, liquids, the large-unit maxima and the checked
// writes. The map reader's cost and sky chunks are tried with the reader
// (tests/game/play/costchunks_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "game/sim/costmap.h"
#include "shared/core/mem.h"
#include "shared/world/terrain.h"
#include "support/report_capture.h"

namespace {

// Builds cost maps over a small terrain and compares single cells with values worked out by hand.
// The fixture allocates the terrain, then the cost grid at twice its resolution, and hands each
// test an all-zero source, which blocks nothing. A test shapes margins, heights, water or source
// bytes first and then calls costmap_compute for one set, since a computed layer does not follow
// later changes. Large-unit layers are filled by a separate call that reads the normal layer, so
// it has to come after that layer is written.
constexpr int kSide = 16;  // an 8 x 8 terrain has a 16 x 16 cost grid

class CostMapTest : public ::testing::Test {
protected:
    // The order matters to the tests: the terrain has to exist before costmap_compute reads it,
    // and TearDown releases the two in reverse.
    void SetUp() override {
        ASSERT_TRUE(terrain_Allocate(8, 8));
        ASSERT_TRUE(costmapserver_init(kSide, kSide));
        c = costmapserver_Get();
        source.assign(kSide * kSide, 0);
    }
    void TearDown() override {
        costmapserver_Shutdown();
        terrain_Free();
    }
    // Cells are stored row by row, so (6, 5) is index 5 x 16 + 6 = 86. The layer pointer is not
    // checked: a combination for which costmap_GetLayer gives null must be tested on the pointer
    // itself.
    int At(int layerKind, int set, int unitSize, int x, int y) {
        return costmap_GetLayer(c, layerKind, set, unitSize)[y * kSide + x];
    }
    CostMapContainer* c = nullptr;
    std::vector<uint8_t> source;
};

TEST_F(CostMapTest, AirSetIsOpenInsideTheGridAndPlayableOutlines) {
    ASSERT_TRUE(terrain_SetMargins(0, 0, 0, 1));  // low x margin 1: column 2 is the playable edge
    source[5 * kSide + 6] = 255;
    source[7 * kSide + 7] = 17;  // any other value is open
    // The return value is the number of cells written, 256 here; a refused call returns 0.
    ASSERT_EQ(costmap_compute(c, COSTMAP_SET_AIR, source.data(), (uint32_t)source.size()), kSide * kSide);
    for (int y = 0; y < kSide; y++)
        for (int x = 0; x < kSide; x++) {
            // Blocked are the outermost ring (0 and 15), column 2 (margin of one terrain cell x 2
            // cost cells) and the one source cell holding 255. Cell (7, 7), with source 17, has to
            // come out as 64.
            bool blocked = x == 0 || y == 0 || x == kSide - 1 || y == kSide - 1 || x == 2 || (x == 6 && y == 5);
            for (int layer : {COSTMAP_LAYER_BASE, COSTMAP_LAYER_MAP, COSTMAP_LAYER_FINAL})
                ASSERT_EQ(At(layer, COSTMAP_SET_AIR, COSTMAP_UNIT_NORMAL, x, y), blocked ? 255 : 64)
                    << x << "," << y << " layer " << layer;
        }
    // The ground set was not asked for.
    EXPECT_EQ(At(COSTMAP_LAYER_MAP, COSTMAP_SET_GROUND, COSTMAP_UNIT_NORMAL, 5, 5), 0);
}

TEST_F(CostMapTest, SlopeClassesAtTheirThresholds) {
    // The limits are not alike: 0.1227 itself already belongs to class 2, while 0.2679 and 0.4244
    // still belong to the class below them.
    EXPECT_EQ(costmap_SlopeClass(0.0f), 1);
    EXPECT_EQ(costmap_SlopeClass(0.12269f), 1);
    EXPECT_EQ(costmap_SlopeClass(0.1227f), 2);
    EXPECT_EQ(costmap_SlopeClass(0.2679f), 2);
    EXPECT_EQ(costmap_SlopeClass(0.26791f), 3);
    EXPECT_EQ(costmap_SlopeClass(0.4244f), 3);
    EXPECT_EQ(costmap_SlopeClass(0.42441f), 4);
    // A ramp rising d tenths a terrain cell in x: each cost cell spans half of
    // it, 0.05 x d.
    struct Case {
        // Worked out: 2 gives 0.10 (class 1), 3 and 5 give 0.15 and 0.25 (class 2), 6 and 8 give
        // 0.30 and 0.40 (class 3), 9 gives 0.45 (class 4). Only class 4 blocks. The highest byte
        // written is 10 + 9 x 8 = 82, so no height wraps.
        int d;
        int cost;
    } cases[] = {{2, 64}, {3, 64}, {5, 64}, {6, 64}, {8, 64}, {9, 255}};
    for (const Case& k : cases) {
        // Heights sit on the cell corners, so 8 cells need 9 of them each way.
        for (int y = 0; y <= 8; y++)
            for (int x = 0; x <= 8; x++) terrain_SetHeightByte(x, y, (uint8_t)(10 + k.d * x));
        costmap_compute(c, COSTMAP_SET_GROUND, source.data(), (uint32_t)source.size());
        EXPECT_EQ(At(COSTMAP_LAYER_BASE, COSTMAP_SET_GROUND, COSTMAP_UNIT_NORMAL, 6, 6), k.cost) << "d " << k.d;
    }
}

TEST_F(CostMapTest, LiquidsRaiseTheCostOrBlock) {
    struct Case {
        int type;
        int before, after;
        // Null means that the type must be handled without any report. The types that warn leave
        // the cost as it was, and a cell already at 255 stays blocked under a liquid that would
        // otherwise change it.
        const char* warning;
    } cases[] = {
        {1, 100, 100, nullptr},         {7, 100, 50, nullptr},
        {14, 100, 50, nullptr},         {12, 100, 255, nullptr},
        {13, 100, 255, nullptr},        {11, 100, 100, nullptr},
        {7, 255, 255, nullptr},         {0, 100, 100, "Bad Terrain Type - None"},
        {3, 100, 100, "Fortification"}, {15, 100, 100, "Unknown(15)"},
    };
    uint8_t* base = costmap_GetLayer(c, COSTMAP_LAYER_BASE, COSTMAP_SET_GROUND, COSTMAP_UNIT_NORMAL);
    for (const Case& k : cases) {
        // Made anew for each case, so that SawAny answers for this type alone.
        testsupport::ReportCapture capture;
        base[3 * kSide + 3] = (uint8_t)k.before;
        costmap_AdjustCostMapTerrain(c, base, 3, 3, k.type);
        EXPECT_EQ(base[3 * kSide + 3], k.after) << "type " << k.type;
        EXPECT_EQ(capture.SawAny(), k.warning != nullptr) << "type " << k.type;
        if (k.warning) {
            EXPECT_TRUE(capture.Saw(k.warning, ERROR_LEVEL_WARNING));
        }
    }
    // Through the terrain: deep water blocks the ground and not the air,
    // shallow water and hot liquid cost 128.
    for (int y = 0; y <= 8; y++)
        for (int x = 0; x <= 8; x++) terrain_SetHeightByte(x, y, 12);
    // Terrain cell (2, 2) covers cost cells 4 and 5 each way, hence the check at (4, 4); likewise
    // (5, 5) is read at (10, 10) and (5, 2) at (10, 4). The depths are 3.0 - 1.2 = 1.8 and 2.0 -
    // 1.2 = 0.8.
    terrain_SetWaterCell(2, 2, 3.0f, 0xFF2040C0u);  // deep over 1.2
    terrain_SetWaterCell(5, 5, 2.0f, 0xFF2040C0u);  // shallow
    // Same level as the shallow cell; only the colour differs.
    terrain_SetWaterCell(5, 2, 2.0f, 0xFFC04020u);  // hot
    costmap_compute(c, COSTMAP_SET_GROUND, source.data(), (uint32_t)source.size());
    costmap_compute(c, COSTMAP_SET_AIR, source.data(), (uint32_t)source.size());
    EXPECT_EQ(At(COSTMAP_LAYER_MAP, COSTMAP_SET_GROUND, COSTMAP_UNIT_NORMAL, 4, 4), 255);
    EXPECT_EQ(At(COSTMAP_LAYER_MAP, COSTMAP_SET_AIR, COSTMAP_UNIT_NORMAL, 4, 4), 64);
    EXPECT_EQ(At(COSTMAP_LAYER_MAP, COSTMAP_SET_GROUND, COSTMAP_UNIT_NORMAL, 10, 10), 128);
    EXPECT_EQ(At(COSTMAP_LAYER_MAP, COSTMAP_SET_GROUND, COSTMAP_UNIT_NORMAL, 10, 4), 128);
    EXPECT_EQ(At(COSTMAP_LAYER_MAP, COSTMAP_SET_GROUND, COSTMAP_UNIT_NORMAL, 7, 7), 64);
}

TEST_F(CostMapTest, LargeUnitsTakeTheWorstOfTheirNineCells) {
    // One blocked cell at (5, 5) must spread to every large cell whose 3 x 3 block touches it,
    // that is 4 to 6 each way.
    source[5 * kSide + 5] = 255;
    costmap_compute(c, COSTMAP_SET_AIR, source.data(), (uint32_t)source.size());
    costmap_ComputeLargeUnitLayer(c, COSTMAP_LAYER_MAP, COSTMAP_SET_AIR);
    costmap_ComputeLargeUnitLayer(c, COSTMAP_LAYER_FINAL, COSTMAP_SET_AIR);
    for (int y = 0; y < kSide; y++)
        for (int x = 0; x < kSide; x++) {
            bool ring = x == 0 || y == 0 || x == kSide - 1 || y == kSide - 1;
            // The blocked outline spreads one cell inwards in the same way, so columns and rows 1
            // and 14 are closed to large units too.
            bool nearWall = x <= 1 || y <= 1 || x >= kSide - 2 || y >= kSide - 2;
            bool nearBlock = x >= 4 && x <= 6 && y >= 4 && y <= 6;
            int want = ring || nearWall || nearBlock ? 255 : 64;
            ASSERT_EQ(At(COSTMAP_LAYER_MAP, COSTMAP_SET_AIR, COSTMAP_UNIT_LARGE, x, y), want) << x << "," << y;
            ASSERT_EQ(At(COSTMAP_LAYER_FINAL, COSTMAP_SET_AIR, COSTMAP_UNIT_LARGE, x, y), want) << x << "," << y;
        }
    // A centre outside the grid counts as blocked.
    EXPECT_EQ(costmap_GetLargeUnitValue(c, -1, 3, COSTMAP_LAYER_MAP, COSTMAP_SET_AIR), 255);
    // There is no large version of the base layer, and a unit size of 2 does not exist; both give
    // null.
    EXPECT_EQ(costmap_GetLayer(c, COSTMAP_LAYER_BASE, COSTMAP_SET_AIR, COSTMAP_UNIT_LARGE), nullptr);
    EXPECT_EQ(costmap_GetLayer(c, COSTMAP_LAYER_MAP, COSTMAP_SET_AIR, 2), nullptr);
}

// Over a layer of every kind of cost, each large cell is the most of its
// nine (as the single-cell answer gives it), in both layers.
TEST_F(CostMapTest, LargeLayersAreTheSingleCellAnswerEverywhere) {
    // A fixed seed, so a failure comes back with the same grid.
    std::mt19937 random(3);
    costmap_compute(c, COSTMAP_SET_AIR, source.data(), (uint32_t)source.size());
    for (int kind : {COSTMAP_LAYER_MAP, COSTMAP_LAYER_FINAL}) {
        uint8_t* normal = costmap_GetLayer(c, kind, COSTMAP_SET_AIR, COSTMAP_UNIT_NORMAL);
        // About a third of the cells take any byte and the rest 64 to 71. The outline is
        // overwritten as well, so the edges are compared with mixed costs too.
        for (int k = 0; k < kSide * kSide; k++)
            normal[k] = (uint8_t)(random() % 3 == 0 ? random() % 256 : 64 + random() % 8);
        costmap_ComputeLargeUnitLayer(c, kind, COSTMAP_SET_AIR);
        for (int y = 0; y < kSide; y++)
            for (int x = 0; x < kSide; x++)
                ASSERT_EQ(At(kind, COSTMAP_SET_AIR, COSTMAP_UNIT_LARGE, x, y),
                          costmap_GetLargeUnitValue(c, x, y, kind, COSTMAP_SET_AIR))
                    << kind << ": " << x << "," << y;
    }
}

TEST_F(CostMapTest, StaticCellsAndCheckedWrites) {
    costmap_compute(c, COSTMAP_SET_GROUND, source.data(), (uint32_t)source.size());
    costmap_compute(c, COSTMAP_SET_AIR, source.data(), (uint32_t)source.size());
    // A static cell goes into the map and final layers of the chosen set. The base layer keeps its
    // 64, and the other set is not touched.
    costmap_SetStaticCell(c, 255, 4, 4, COSTMAP_SETS_GROUND);
    EXPECT_EQ(At(COSTMAP_LAYER_MAP, COSTMAP_SET_GROUND, COSTMAP_UNIT_NORMAL, 4, 4), 255);
    EXPECT_EQ(At(COSTMAP_LAYER_FINAL, COSTMAP_SET_GROUND, COSTMAP_UNIT_NORMAL, 4, 4), 255);
    EXPECT_EQ(At(COSTMAP_LAYER_BASE, COSTMAP_SET_GROUND, COSTMAP_UNIT_NORMAL, 4, 4), 64);
    EXPECT_EQ(At(COSTMAP_LAYER_MAP, COSTMAP_SET_AIR, COSTMAP_UNIT_NORMAL, 4, 4), 64);
    costmap_RestoreStaticCell(c, 4, 4);
    EXPECT_EQ(At(COSTMAP_LAYER_FINAL, COSTMAP_SET_GROUND, COSTMAP_UNIT_NORMAL, 4, 4), 64);

    testsupport::ReportCapture capture;
    uint8_t* base = costmap_GetLayer(c, COSTMAP_LAYER_BASE, COSTMAP_SET_GROUND, COSTMAP_UNIT_NORMAL);
    // Column 16 of row 0 would land on index 16, which is cell (0, 1): inside the buffer but the
    // wrong cell, so the range check must look at x by itself.
    EXPECT_FALSE(costmap_SetMapValue(c, base, kSide, 0, 1));
    EXPECT_TRUE(capture.Saw("X value out of range (16)", ERROR_LEVEL_WARNING));
    EXPECT_FALSE(costmap_SetMapValue(c, base, 0, -1, 1));
    EXPECT_TRUE(capture.Saw("Y value out of range (-1)", ERROR_LEVEL_WARNING));
    // A short source is refused, not read past its end.
    EXPECT_EQ(costmap_compute(c, COSTMAP_SET_GROUND, source.data(), kSide * kSide - 1), 0);
    EXPECT_TRUE(capture.Saw("Cost source of 255 bytes", ERROR_LEVEL_WARNING));
    EXPECT_EQ(costmap_compute(c, 3, source.data(), (uint32_t)source.size()), 0);
    EXPECT_TRUE(capture.Saw("costmap not initialized", ERROR_LEVEL_WARNING));
    EXPECT_FALSE(capture.SawAnyAtOrBelow(ERROR_LEVEL_ERROR));
}

TEST_F(CostMapTest, ASecondInitialisationFreesTheFirst) {
    // An equal count after the second start shows that the first grid's blocks were released.
    int blocks = mem_CountBlocks();
    ASSERT_TRUE(costmapserver_init(kSide, kSide));
    EXPECT_EQ(mem_CountBlocks(), blocks);
    // TearDown shuts the server down once more, so a second shutdown must do no harm.
    // costmapserver_Get still returns a container afterwards, only marked as not initialised.
    costmapserver_Shutdown();
    EXPECT_LT(mem_CountBlocks(), blocks);
    EXPECT_FALSE(costmapserver_Get()->initialised);
    EXPECT_EQ(costmap_GroundFinalCrc(), 0u);
}

TEST(CostMapRules, MovementTypeZeroMeansNoMovement) {
    EXPECT_EQ(costmap_SetForMoveType(0), COSTMAP_SET_NONE);
    EXPECT_EQ(costmap_SetForMoveType(1), COSTMAP_SET_GROUND);
    EXPECT_EQ(costmap_SetForMoveType(2), COSTMAP_SET_AIR);
    EXPECT_EQ(costmap_SetForMoveType(7), COSTMAP_SET_AIR);
}

}  // namespace
