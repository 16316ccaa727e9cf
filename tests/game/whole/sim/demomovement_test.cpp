// The demo skirmish map, started as a mission: its team-1 Kest walks the
// map's ground, slopes, pass and ford included, arriving in the frames its
// path's cost predicts, and stops on the shore its search chose when sent
// onto an island.
#include <cmath>

#include "game/play/gameframe.h"
#include "game/play/gameloop.h"
#include "game/sim/biastar.h"
#include "game/sim/costmap.h"
#include "game/sim/dcbs.h"
#include "game/sim/movfunc.h"
#include "shared/core/imath.h"
#include "support/mission_fixture.h"
#include "support/objects_fixture.h"
#include "support/walk_orders.h"

using namespace objtest;
using namespace walktest;

namespace {

class DemoMapMovementTest : public missiontest::MissionTest {
protected:
    void SetUp() override {
        MissionTest::SetUp();
        SetMap("Twin Fords.bms", MISSION_TYPE_STANDALONE);
        ASSERT_EQ(Start(), MAIN_STATE_MISSION) << AllReports();
        kest = dcbs_GetDCBByID(2);
        ASSERT_NE(kest, nullptr);
        ASSERT_EQ(kest->extra->team, 1);
    }
    void TearDown() override {
        gameloop_RequestState(MAIN_STATE_ENDMISSION);
        gameloop_UpdateState();
        MissionTest::TearDown();
    }
    // The frames the unit's path takes: the sum of the search's step costs
    // along its points on the layer the walk reads (64 a straight open
    // cell, a diagonal 181 / 128 of it, each step costing the mean of its
    // two cells as the walk's step is scaled by the cost under the unit).
    // The search's own cost out is no path cost: it adds both frontiers'
    // f, heuristics included.
    int Predicted() {
        CostMapContainer* c = costmapserver_Get();
        const uint8_t* layer = costmap_GetLayer(c, COSTMAP_LAYER_MAP, COSTMAP_SET_GROUND, COSTMAP_UNIT_NORMAL);
        const BiastarPath* p = Path();
        int64_t sum = 0;
        for (int i = kest->extra->pathIndex; i < p->count; i++) {
            BiastarPoint a = p->points[i - 1], b = p->points[i];
            sum += biastar_StepCost(layer[(a.y << c->shift) + a.x], layer[(b.y << c->shift) + b.x],
                                    a.x != b.x && a.y != b.y);
        }
        return PredictedFrames(kest, (double)sum / 256.0 / 64.0);
    }
    int RunUntilArrived(Cell to, int limit) {
        for (int f = 1; f <= limit; f++) {
            gameframe_Run();
            if (!kest->extra->inMotion && !kest->extra->path && At(kest).x == to.x && At(kest).y == to.y) return f;
        }
        return -1;
    }
    // The order ends at the latest on the next Update event and stands the
    // unit on the cell's centre.
    void ExpectOrderEnded(Cell to) {
        for (int f = 0; f <= DCB_UPDATE_MASK && kest->extra->command.kind != AIFUNC_NULL; f++) gameframe_Run();
        EXPECT_EQ(kest->extra->command.kind, AIFUNC_NULL);
        EXPECT_EQ(kest->x, (to.x << 16) + 0x8000);
        EXPECT_EQ(kest->y, (to.y << 16) + 0x8000);
    }
    const BiastarPath* Path() const { return (const BiastarPath*)kest->extra->path; }
    DCB* kest = nullptr;
};

// North through the pass in the ridge, east over the northern ford, then
// back south-west along the river's far bank and over the southern ford.
TEST_F(DemoMapMovementTest, AUnitCrossingTheMapArrivesWhenItsPathCostSays) {
    const Cell legs[] = {{33, 96}, {96, 84}, {40, 24}};
    for (const Cell& to : legs) {
        Cell from = At(kest);
        SCOPED_TRACE(testing::Message() << from.x << "," << from.y << " -> " << to.x << "," << to.y);
        Order(kest, to.x, to.y);
        ASSERT_NE(Path(), nullptr);
        ASSERT_EQ(Path()->points[Path()->count - 1].x, to.x) << "the cell is reachable";
        ASSERT_EQ(Path()->points[Path()->count - 1].y, to.y);
        int predicted = Predicted();
        int frames = RunUntilArrived(to, 4 * predicted + 200);
        ASSERT_GT(frames, 0) << "never arrived; at " << At(kest).x << "," << At(kest).y;
        EXPECT_NEAR(frames, predicted, 3 + predicted / 100) << "path cost predicted " << predicted;
        ExpectOrderEnded(to);
    }
}

// A ground unit sent onto the lake's island: the search moves the goal to
// the first cell of the unit's own region on a square spiral round it (y
// steps then x steps, -1 on odd rings, +1 on even ones), and the unit stops
// there, on the shore, its order's cell moved with it.
TEST_F(DemoMapMovementTest, AGroundUnitSentToTheIslandStopsOnTheShoreTheSearchChose) {
    const Cell island = {92, 52};
    CostMapContainer* c = costmapserver_Get();
    int size = kest->footprintWidth == 3 ? COSTMAP_UNIT_LARGE : COSTMAP_UNIT_NORMAL;
    const RegionMap* regions = costmap_GetRegionMap(c, COSTMAP_SET_GROUND, size);
    ASSERT_NE(regions, nullptr);
    auto region = [&](int x, int y) { return regions->cells[y * regions->width + x]; };
    int own = region(At(kest).x, At(kest).y);
    ASSERT_NE(region(island.x, island.y), own) << "the island is a region of its own";
    Cell shore = {-1, -1};
    int x = island.x, y = island.y;
    for (int k = 1; k < 2 * c->width && shore.x < 0; k++) {
        int d = k % 2 ? -1 : 1;
        for (int i = 0; i < 2 * k && shore.x < 0; i++) {
            (i < k ? y : x) += d;
            if (x >= 0 && y >= 0 && x < c->width && y < c->height && region(x, y) == own) shore = {x, y};
        }
    }
    ASSERT_GE(shore.x, 0);
    Order(kest, island.x, island.y);
    ASSERT_NE(Path(), nullptr);
    EXPECT_EQ(kest->extra->command.x, shore.x);
    EXPECT_EQ(kest->extra->command.y, shore.y);
    int predicted = Predicted();
    int frames = RunUntilArrived(shore, 4 * predicted + 200);
    ASSERT_GT(frames, 0) << "never stopped on " << shore.x << "," << shore.y << "; at " << At(kest).x << ","
                         << At(kest).y;
    EXPECT_NEAR(frames, predicted, 3 + predicted / 100);
    ExpectOrderEnded(shore);
    // It stands on dry ground beside the lake's water.
    const uint8_t* ground = costmap_GetLayer(c, COSTMAP_LAYER_MAP, COSTMAP_SET_GROUND, COSTMAP_UNIT_NORMAL);
    bool nearWater = false;
    for (int dy = -2; dy <= 2; dy++)
        for (int dx = -2; dx <= 2; dx++)
            nearWater |= ground[((shore.y + dy) << c->shift) + shore.x + dx] == COSTMAP_BLOCKED;
    EXPECT_TRUE(nearWater) << shore.x << "," << shore.y;
}

}  // namespace
