// The path search on small grids: paths are 8-connected over passable cells
// and never cheaper than the optimum a plain Dijkstra finds; goals move into
// the start's region or off blocked cells along the spiral; sealed pockets
// fail; slots and heap records.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include "game/sim/biastar.h"
#include "game/sim/regionmap.h"
#include "shared/core/file.h"
#include "support/report_capture.h"
#include "support/temp_folder.h"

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

// Every machine must choose the same path, so a faster search has to expand
// in exactly the same order, ties included. The digest of many searches on
// seeded grids (mixed costs, walls, mazes, non-square sides, regions, goals
// moved, searches that fail, cost-only searches) was taken from the plain
// search that every earlier game repeated; any change of path, cost or goal
// changes it.
uint64_t Mix(uint64_t h, int64_t v) {
    for (int i = 0; i < 8; i++) {
        h ^= (uint8_t)(v >> (8 * i));
        h *= 1099511628211ULL;
    }
    return h;
}

TEST_F(BiastarTest, PathsMatchTheRecordedDigest) {
    struct Case {
        int w, h;
        int kind;  // 0 mixed costs, 1 open ground, 2 maze, 3 walls with pockets
        bool regions;
        uint64_t digest;
    };
    const Case cases[] = {
        {64, 64, 0, false, 0xf526741d9e566ee0ULL},   {64, 64, 0, true, 0xcd6360d0797a0804ULL},
        {128, 32, 0, false, 0x0d8e5adbd6c96b50ULL},  {32, 128, 1, true, 0x838c36dd9abaf933ULL},
        {128, 128, 1, false, 0xfb8b6e754a1c865bULL}, {128, 128, 2, false, 0x18e7df6de22f968aULL},
        {128, 64, 2, true, 0x85680943cb415e23ULL},   {64, 64, 3, true, 0x8b37b95eb31b92dbULL},
        {256, 256, 2, false, 0x7fe1ded52909439fULL},
    };
    for (const Case& c : cases) {
        std::mt19937 random((uint32_t)(c.w * 7 + c.h * 13 + c.kind * 101 + c.regions));
        Grid(c.w, c.h);
        const uint8_t costs[] = {1, 16, 64, 64, 64, 100, 128, 200, 254};
        for (int y = 0; y < c.h; y++)
            for (int x = 0; x < c.w; x++) {
                uint8_t& cell = grid[(size_t)y * c.w + x];
                int r = (int)(random() % 100);
                if (c.kind == 0) cell = r < 22 ? 255 : costs[random() % 9];
                if (c.kind == 1) cell = r < 4 ? 255 : (r < 30 ? costs[random() % 9] : 64);
                if (c.kind == 2) cell = (x % 8 == 4 && (y / 8) % 4 != (x / 8) % 4) || (y % 8 == 4 && r < 50) ? 255 : 64;
                if (c.kind == 3) cell = (x % 16 == 0 || y % 16 == 0) && r < 85 ? 255 : costs[random() % 9];
            }
        Use(c.regions);
        uint64_t h = 14695981039346656037ULL;
        for (int q = 0; q < 150; q++) {
            BiastarPoint s{(int)(random() % c.w), (int)(random() % c.h)};
            BiastarPoint goal{(int)(random() % (c.w + 8)) - 4, (int)(random() % (c.h + 8)) - 4};
            float cost = -1.0f;
            int flags = q % 5 == 4 ? 0 : BIASTAR_WANT_PATH;
            BiastarPath* path = biastar_FindPath(&s, &goal, &cost, flags, -1);
            h = Mix(h, goal.x);
            h = Mix(h, goal.y);
            h = Mix(h, (int64_t)cost);
            h = Mix(h, path ? path->count : -1);
            if (path)
                for (int i = 0; i < path->count; i++) h = Mix(h, path->points[i].x * 65536LL + path->points[i].y);
            EXPECT_EQ(biastar_GetOpenCount(), 0);
            biastar_FreePath(path);
        }
        EXPECT_EQ(h, c.digest) << c.w << "x" << c.h << " kind " << c.kind << (c.regions ? " with regions" : "");
        regionmap_Free(&regions);
    }
}

// Cells are numbered by shifting the row, so a width that is not a power of
// two would give two cells one number (and a path through cells it never
// looked at): such a grid is refused with an error, and searches on it fail.
TEST_F(BiastarTest, WidthsThatAreNotPowersOfTwoAreRefused) {
    testsupport::ReportCapture capture;
    Grid(48, 16);
    Use();
    EXPECT_TRUE(capture.SawAnyAtOrBelow(ERROR_LEVEL_ERROR));
    BiastarPoint s{1, 1}, goal{40, 10};
    float cost = 5.0f;
    EXPECT_EQ(biastar_FindPath(&s, &goal, &cost, BIASTAR_WANT_PATH, -1), nullptr);
    EXPECT_EQ(cost, 0.0f);
    // A proper grid afterwards is searched as usual.
    Grid(64, 16);
    Use();
    goal = {40, 10};
    BiastarPath* path = biastar_FindPath(&s, &goal, &cost, BIASTAR_WANT_PATH, -1);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->points[path->count - 1].x, 40);
    biastar_FreePath(path);
}

}  // namespace

// The debug dump appends the last search's nodes and open list; the start
// node has no cost so far and no parent.
TEST(BiastarDebug, DumpAppendsTheLastSearch) {
    testsupport::TempFolder folder;
    folder.Enter();
    ASSERT_TRUE(file_Init(nullptr));
    ASSERT_TRUE(biastar_Init(255, 254, 640, 512, 2, 512));
    std::vector<uint8_t> grid(16 * 16, 64);
    biastar_SetGrid(grid.data(), nullptr, 16, 16);
    BiastarPoint s{2, 3}, goal{12, 3};
    float cost = 0.0f;
    BiastarPath* path = biastar_FindPath(&s, &goal, &cost, BIASTAR_WANT_PATH, -1);
    ASSERT_NE(path, nullptr);
    biastar_FreePath(path);
    biastar_DumpDebug();
    biastar_DumpDebug();
    biastar_Shutdown();
    file_Shutdown();

    std::ifstream in("biastardebug.txt");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t first = text.find("Data List:\n"), second = text.find("Data List:\n", first + 1);
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(second, std::string::npos) << "a second dump appends";
    EXPECT_NE(text.find("Open List:\n"), std::string::npos);
    char start[96];
    snprintf(start, sizeof start, "\t%08x: (2,3) f=%i, g=0, h=%i -> FFFFFFFF\n", 3u * 16 + 2,
             10 * BIASTAR_HEURISTIC_STEP, 10 * BIASTAR_HEURISTIC_STEP);
    EXPECT_NE(text.find(start), std::string::npos) << text.substr(0, 400);
}
