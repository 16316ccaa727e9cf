/*
 * Checks the grid path search through its public calls: which points a path holds, its cost, where
 * the goal is moved to, and when no search takes place. The fixture starts the timers and the
 * search module before each test and shuts the search down afterwards, while a capture object
 * collects reported errors. A test builds a small cost grid, hands its arrays to the module, then
 * searches with a goal that is both input and output. Expected costs are written as integer sums
 * divided by 256, which floats hold exactly, so they are compared for equality.
 */
#include "shared/core/astar.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <vector>
#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/core/timers.h"
#include "support/report_capture.h"
#include "support/temp_folder.h"

namespace {

using testsupport::ReportCapture;

constexpr uint8_t kWall = 255;

struct Grid {
    int32_t width, height;
    std::vector<uint8_t> costs, regions;
    // Widening to size_t before the multiplication keeps large sizes from overflowing int32_t.
    // Regions stay empty unless a test fills them.
    Grid(int32_t w, int32_t h, uint8_t cost = 1) : width(w), height(h), costs((size_t)w * h, cost) {}
    uint8_t& At(int32_t x, int32_t y) { return costs[(size_t)y * width + x]; }
};

class Astar : public ::testing::Test {
protected:
    void SetUp() override {
        timers_Init(TIMERS_PERFORMANCE_COUNTER);
        astar_Init(kWall, 0, 1);
        capture_.Clear();
    }
    void TearDown() override { astar_Shutdown(); }
    // Passes the grid's own arrays, and astar_GetGrid later returns that same address, so the Grid
    // must outlive the searches made on it. An empty regions vector is passed as null, meaning a
    // grid without regions.
    void Use(const Grid& g) {
        astar_SetGrid(g.costs.data(), g.regions.empty() ? nullptr : g.regions.data(), g.width, g.height);
    }
    // The path's points as "(x,y)" joined, and its end.
    static std::string Points(const AstarPath* path) {
        std::string s;
        // A null path gives an empty string, so a test can compare the points without checking the
        // pointer first.
        for (int32_t i = 0; path && i < path->count; i++) {
            const AstarPoint& p = astar_PathPoints(path)[i];
            s += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
        }
        return s;
    }

    // As a member it is constructed before SetUp and destroyed after TearDown. SetUp clears it
    // last, so a test sees only reports made after initialisation.
    ReportCapture capture_{ERRF_SHOW_LEVEL1 | ERRF_SHOW_LEVEL2, nullptr, "astar_test"};
};

TEST_F(Astar, DiagonalStepsOnAnEvenGrid) {
    Grid g(4, 4);
    Use(g);
    AstarPoint goal = {3, 3};
    float cost = -1;
    AstarPath* path = astar_FindPath({0, 0}, &goal, &cost, ASTAR_FLAG_MAKE_PATH);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(Points(path), "(0,0)(1,1)(2,2)(3,3)");
    // Each diagonal step between two cells of cost 1 adds 2 * 181 = 362, and three steps make
    // 1086.
    EXPECT_EQ(cost, 1086.0f / 256.0f);
    EXPECT_EQ(cost, 4.2421875f);
    EXPECT_EQ(path->cost, cost);
    EXPECT_EQ(astar_GetStats()->lastCost, cost);
    EXPECT_EQ(astar_GetStats()->nodesExpanded, 4);
    EXPECT_GE(astar_GetStats()->lastDuration, 0.0);
    astar_FreePath(path);
    // Without the flag only the goal and the cost come back; the pool was cleared, so a second search agrees.
    goal = {3, 3};
    EXPECT_EQ(astar_FindPath({0, 0}, &goal, &cost, 0), nullptr);
    EXPECT_EQ(cost, 4.2421875f);
    EXPECT_FALSE(ReportCapture::SawAny()) << ReportCapture::Text();
}

TEST_F(Astar, StraightStepsCostHereAndThere) {
    Grid g(4, 1);
    g.At(1, 0) = 3;
    Use(g);
    AstarPoint goal = {2, 0};
    float cost = 0;
    AstarPath* path = astar_FindPath({0, 0}, &goal, &cost, ASTAR_FLAG_MAKE_PATH);
    EXPECT_EQ(Points(path), "(0,0)(1,0)(2,0)");
    // A straight step adds both cells' costs times 128, so entering and leaving the cell of cost 3
    // each add 512: 1024 / 256 = 4.
    EXPECT_EQ(cost, (float)((1 + 3) * 128 + (3 + 1) * 128) / 256.0f);
    astar_FreePath(path);
}

TEST_F(Astar, GoalOnAWallMovesToTheNearestOpenCell) {
    Grid g(8, 8);
    g.At(5, 5) = kWall;
    Use(g);
    AstarPoint goal = {5, 5};
    float cost = 0;
    AstarPath* path = astar_FindPath({0, 0}, &goal, &cost, ASTAR_FLAG_MAKE_PATH);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(goal.x, 6);  // the spiral's first step is to the right
    EXPECT_EQ(goal.y, 5);
    const AstarPoint& end = astar_PathPoints(path)[path->count - 1];
    EXPECT_EQ(end.x, 6);
    EXPECT_EQ(end.y, 5);
    astar_FreePath(path);
}

TEST_F(Astar, UnreachableGoalEndsAtTheNearestExploredCell) {
    Grid g(8, 8);
    // The wall fills column 4 in all eight rows, so neither straight nor diagonal steps can get
    // past it and only columns 0 to 3 can be explored.
    for (int y = 0; y < 8; y++) g.At(4, y) = kWall;
    Use(g);
    AstarPoint goal = {7, 0};
    float cost = 0;
    AstarPath* path = astar_FindPath({0, 0}, &goal, &cost, ASTAR_FLAG_MAKE_PATH);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(goal.x, 3);
    EXPECT_EQ(goal.y, 0);
    EXPECT_EQ(Points(path), "(0,0)(1,0)(2,0)(3,0)");
    // Three straight steps of 256 plus four remaining columns at 16384 each give 66304, or 259
    // after the division.
    EXPECT_EQ(cost, (float)(3 * 256 + 4 * 16384) / 256.0f);  // f of the end, its estimate included
    astar_FreePath(path);
}

TEST_F(Astar, GoalInAnotherRegion) {
    Grid g(8, 8);
    g.regions.resize(64);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) g.regions[(size_t)y * 8 + x] = x < 4 ? 1 : 2;
    Use(g);
    AstarPoint goal = {6, 0};
    float cost = 0;
    AstarPath* path = astar_FindPath({0, 0}, &goal, &cost, ASTAR_FLAG_MAKE_PATH);
    ASSERT_NE(path, nullptr);
    EXPECT_LT(goal.x, 4);  // moved into the start's region, three rings out
    // The nearest column of region 1 is x = 3, and 6 - 3 = 3. The larger of the two axis distances
    // is the ring number, so the row may vary within that ring.
    EXPECT_EQ(std::max(std::abs(goal.x - 6), std::abs(goal.y - 0)), 3);
    const AstarPoint& end = astar_PathPoints(path)[path->count - 1];
    EXPECT_EQ(end.x, goal.x);
    EXPECT_EQ(end.y, goal.y);
    astar_FreePath(path);

    // A tall grid whose start's region lies beyond the spiral's reach: none, goal (-1, -1), no read outside.
    Grid tall(2, 64);
    tall.regions.assign(128, 2);
    // Only the start cell is in region 1, 63 rows away from the goal.
    tall.regions[0] = 1;
    Use(tall);
    goal = {0, 63};
    cost = 5;
    EXPECT_EQ(astar_FindPath({0, 0}, &goal, &cost, ASTAR_FLAG_MAKE_PATH), nullptr);
    EXPECT_EQ(goal.x, -1);
    EXPECT_EQ(goal.y, -1);
    EXPECT_EQ(cost, 0.0f);
}

TEST_F(Astar, NoSearch) {
    Grid g(4, 4);
    Use(g);
    struct Case {
        const char* name;
        AstarPoint start, goal, goalOut;
    };
    const Case cases[] = {
        {"start equal to goal", {1, 1}, {1, 1}, {1, 1}},
        {"start outside", {4, 0}, {1, 1}, {1, 1}},
        {"goal clamped onto the start", {3, 3}, {9, 9}, {3, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AstarPoint goal = c.goal;
        // A nonzero initial value proves that the cost is written even when no search runs.
        float cost = 7;
        EXPECT_EQ(astar_FindPath(c.start, &goal, &cost, ASTAR_FLAG_MAKE_PATH), nullptr);
        EXPECT_EQ(goal.x, c.goalOut.x);
        EXPECT_EQ(goal.y, c.goalOut.y);
        EXPECT_EQ(cost, 0.0f);
    }
}

TEST_F(Astar, GridWidthMustBeAPowerOfTwo) {
    Grid g(4, 4), wide(48, 4);
    Use(g);
    // A refused grid returns null and leaves the current one in place, which the astar_GetGrid
    // check confirms.
    EXPECT_EQ(astar_SetGrid(wide.costs.data(), nullptr, 48, 4), nullptr);
    EXPECT_TRUE(ReportCapture::Saw("48 x 4", ERROR_LEVEL_WARNING)) << ReportCapture::Text();
    EXPECT_EQ(astar_GetGrid(), g.costs.data());
    // Too many cells for the pool: refused before anything is allocated or read.
    EXPECT_EQ(astar_SetGrid(wide.costs.data(), nullptr, 4096, 2048), nullptr);
    EXPECT_EQ(astar_GetGrid(), g.costs.data());
    // The old grid still searches.
    AstarPoint goal = {3, 3};
    float cost = 0;
    astar_FindPath({0, 0}, &goal, &cost, 0);
    EXPECT_EQ(cost, 4.2421875f);
    // A change of grid hands back the one before.
    Grid other(8, 2);
    EXPECT_EQ(astar_SetGrid(other.costs.data(), nullptr, 8, 2), g.costs.data());
}

TEST_F(Astar, SettingsAndDebugFile) {
    const AstarSettings* s = astar_GetSettings();
    EXPECT_EQ(s->diagonal[0], 0);
    EXPECT_EQ(s->diagonal[2], 362);
    // Entry i of the table is i * 181, the same factor that gives 362 for a diagonal step between
    // two cells of cost 1.
    EXPECT_EQ(s->diagonal[255], 255 * 181);
    EXPECT_EQ(s->baseDiagonal, 181);
    EXPECT_EQ(astar_GetOption(), 1);
    testsupport::TempFolder folder("astar");
    folder.Enter();
    file_Init(nullptr);
    // No grid has been set and no search run in this test, so both lists are written as bare
    // headings.
    EXPECT_EQ(astar_WriteDebugFile(), 1);
    file_Shutdown();
    FILE* f = fopen(ASTAR_DEBUG_FILE, "rb");
    ASSERT_NE(f, nullptr);
    char text[64] = {};
    // Reading at most 63 bytes into a zeroed buffer leaves a terminator for the string comparison.
    fread(text, 1, sizeof text - 1, f);
    fclose(f);
    EXPECT_STREQ(text, "Data List:\nOpen List:\n");
}

}  // namespace
