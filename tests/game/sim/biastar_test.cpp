// The path search on small grids: paths are 8-connected over passable cells
// and never cheaper than the optimum a plain Dijkstra finds; goals move into
// the start's region or off blocked cells along the spiral; sealed pockets
// fail; slots and heap records.
#include <gtest/gtest.h>

#include <cstdio>
#include <queue>
#include <random>
#include <vector>

#include "game/sim/biastar.h"
#include "game/sim/regionmap.h"
#include "support/report_capture.h"

namespace {

int64_t StepCost(int a, int b, bool diagonal) { return diagonal ? 181LL * a + 181LL * b : 128LL * (a + b); }

// The cheapest cost from start to goal by Dijkstra over the same steps; -1
// when the goal cannot be reached.
int64_t Optimum(const std::vector<uint8_t>& g, int w, int h, BiastarPoint s, BiastarPoint t) {
    std::vector<int64_t> best(g.size(), INT64_MAX);
    using Item = std::pair<int64_t, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
    best[s.y * w + s.x] = 0;
    open.push({0, s.y * w + s.x});
    while (!open.empty()) {
        auto [d, at] = open.top();
        open.pop();
        if (d > best[at]) continue;
        if (at == t.y * w + t.x) return d;
        for (int dy = -1; dy <= 1; dy++)
            for (int dx = -1; dx <= 1; dx++) {
                int x = at % w + dx, y = at / w + dy;
                if ((!dx && !dy) || x < 0 || y < 0 || x >= w || y >= h || g[y * w + x] == 255) continue;
                int64_t nd = d + StepCost(g[at], g[y * w + x], dx && dy);
                if (nd < best[y * w + x]) {
                    best[y * w + x] = nd;
                    open.push({nd, y * w + x});
                }
            }
    }
    return -1;
}

class BiastarTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(biastar_Init(255, 254, 640, 512, 2, 512)); }
    void TearDown() override {
        biastar_Shutdown();
        regionmap_Free(&regions);
    }
    void Grid(int w, int h, uint8_t fill = 64) {
        width = w;
        height = h;
        grid.assign((size_t)(w * h), fill);
    }
    void Use(bool withRegions = false) {
        if (withRegions) {
            regionmap_Init(&regions, width, height);
            regionmap_Rebuild(&regions, grid.data());
        }
        biastar_SetGrid(grid.data(), withRegions ? regions.cells : nullptr, width, height);
    }
    void Block(int x, int y) { grid[y * width + x] = 255; }
    int width = 0, height = 0;
    std::vector<uint8_t> grid;
    RegionMap regions{};
};

TEST_F(BiastarTest, PathsAreConnectedPassableAndNeverBelowTheOptimum) {
    std::mt19937 random(143);
    double worst = 1.0;
    int found = 0;
    for (int round = 0; round < 200; round++) {
        Grid(64, 64);
        for (uint8_t& c : grid) {
            int r = (int)(random() % 100);
            c = r < 25 ? 255 : r < 40 ? 128 : 64;
        }
        Use();
        BiastarPoint s{(int)(random() % 64), (int)(random() % 64)}, t{(int)(random() % 64), (int)(random() % 64)};
        grid[s.y * 64 + s.x] = 64;
        grid[t.y * 64 + t.x] = 64;
        BiastarPoint goal = t;
        float cost = -1.0f;
        BiastarPath* path = biastar_FindPath(&s, &goal, &cost, BIASTAR_WANT_PATH, -1);
        int64_t optimum = (s.x == t.x && s.y == t.y) ? -1 : Optimum(grid, 64, 64, s, t);
        ASSERT_EQ(path != nullptr, optimum >= 0) << "round " << round;
        EXPECT_EQ(biastar_GetOpenCount(), 0);
        if (!path) {
            EXPECT_EQ(cost, 0.0f);
            continue;
        }
        found++;
        ASSERT_GE(path->count, 2);
        EXPECT_EQ(path->points[0].x, s.x);
        EXPECT_EQ(path->points[0].y, s.y);
        EXPECT_EQ(path->points[path->count - 1].x, t.x);
        EXPECT_EQ(path->points[path->count - 1].y, t.y);
        int64_t sum = 0;
        for (int i = 1; i < path->count; i++) {
            BiastarPoint a = path->points[i - 1], b = path->points[i];
            int dx = b.x - a.x, dy = b.y - a.y;
            ASSERT_TRUE(dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1 && (dx || dy)) << "round " << round << " step " << i;
            ASSERT_NE(grid[b.y * 64 + b.x], 255) << "round " << round << " step " << i;
            sum += StepCost(grid[a.y * 64 + a.x], grid[b.y * 64 + b.x], dx && dy);
        }
        ASSERT_GE(sum, optimum) << "round " << round;
        double ratio = (double)sum / (double)optimum;
        if (ratio > worst) worst = ratio;
        biastar_FreePath(path);
    }
    EXPECT_GT(found, 100);
    printf("worst path cost / optimum over %d paths: %.3f\n", found, worst);
}

// A wall at column 20 splits the map. A goal beyond it moves along the
// spiral (y - 1, x - 1; y + 1 twice, x + 1 twice; y - 1 three times, x - 1
// three times) to (19, 8), the first cell of the start's side.
TEST_F(BiastarTest, GoalsMoveIntoTheStartsRegionAndOffBlockedCells) {
    Grid(32, 32);
    for (int y = 0; y < 32; y++) Block(20, y);
    Use(true);
    BiastarPoint s{5, 5}, goal{21, 10};
    float cost = 0.0f;
    BiastarPath* path = biastar_FindPath(&s, &goal, &cost, BIASTAR_WANT_PATH, 3);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(goal.x, 19);
    EXPECT_EQ(goal.y, 8);
    EXPECT_EQ(path->points[path->count - 1].x, 19);
    EXPECT_EQ(path->points[path->count - 1].y, 8);
    EXPECT_GT(cost, 0.0f);
    biastar_FreePath(path);

    // Without regions, a goal on the wall moves to (20, 9), blocked, then (19, 9).
    Use(false);
    goal = {20, 10};
    path = biastar_FindPath(&s, &goal, &cost, BIASTAR_WANT_PATH, 3);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(goal.x, 19);
    EXPECT_EQ(goal.y, 9);
    biastar_FreePath(path);
}

TEST_F(BiastarTest, SealedPocketFailsWithCostZero) {
    Grid(32, 32);
    for (int i = 0; i < 5; i++) {
        Block(20 + i, 20);
        Block(20 + i, 24);
        Block(20, 20 + i);
        Block(24, 20 + i);
    }
    Use();
    BiastarPoint s{2, 2}, goal{22, 22};
    float cost = 5.0f;
    EXPECT_EQ(biastar_FindPath(&s, &goal, &cost, BIASTAR_WANT_PATH, -1), nullptr);
    EXPECT_EQ(cost, 0.0f);
    EXPECT_EQ(biastar_GetOpenCount(), 0);
    // Without a path record asked for, the cost alone tells success.
    goal = {10, 2};
    EXPECT_EQ(biastar_FindPath(&s, &goal, &cost, 0, -1), nullptr);
    EXPECT_GT(cost, 0.0f);
}

TEST_F(BiastarTest, ShortPathsSlotsAndHeapRecords) {
    Grid(1024, 4);
    Use();
    BiastarPoint s{0, 1}, goal{1, 1};
    float cost = 0.0f;
    BiastarPath* path = biastar_FindPath(&s, &goal, &cost, BIASTAR_WANT_PATH, 0);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->count, 2);
    EXPECT_EQ(path->heapBlock, 0);
    // Start equal to goal: no path.
    goal = s;
    EXPECT_EQ(biastar_FindPath(&s, &goal, &cost, BIASTAR_WANT_PATH, 1), nullptr);

    testsupport::ReportCapture capture;
    goal = {3, 1};
    BiastarPath* again = biastar_FindPath(&s, &goal, &cost, BIASTAR_WANT_PATH, 0);
    EXPECT_EQ(again, path);
    EXPECT_TRUE(capture.Saw("Path has not been freed!", ERROR_LEVEL_WARNING));
    EXPECT_EQ(again->count, 4);
    biastar_FreePath(again);

    goal = {1000, 1};
    BiastarPath* longPath = biastar_FindPath(&s, &goal, &cost, BIASTAR_WANT_PATH, 0);
    ASSERT_NE(longPath, nullptr);
    EXPECT_EQ(longPath->count, 1001);
    EXPECT_EQ(longPath->heapBlock, 1);
    EXPECT_TRUE(capture.Saw("Path is too long 1001 to fit in prealloced block of size 512, using malloc instead",
                            ERROR_LEVEL_DEBUG));
    biastar_FreePath(longPath);
    EXPECT_EQ(biastar_AllocPath(2, 512), nullptr);
    EXPECT_TRUE(capture.Saw("Index out of range", ERROR_LEVEL_WARNING));
    EXPECT_NE(biastar_AllocPath(2, -2), nullptr);
    EXPECT_EQ(biastar_AllocPath(2, -3), nullptr);
    EXPECT_FALSE(capture.SawAnyAtOrBelow(ERROR_LEVEL_ERROR));
}

}  // namespace
