// Region maps: walls that split and merge, labels that match a plain flood
// fill after any sequence of blocked and freed cells, range checks, and the
// compaction when all ids are taken.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "game/sim/regionmap.h"
#include "support/report_capture.h"

namespace {

// Labels of a plain 8-connected flood fill (0 blocked), ring blocked.
std::vector<int> FloodFill(const std::vector<uint8_t>& blocked, int w, int h) {
    std::vector<int> label(blocked.size(), 0);
    int next = 0;
    for (int start = 0; start < w * h; start++) {
        if (blocked[start] || label[start]) continue;
        label[start] = ++next;
        std::vector<int> stack{start};
        while (!stack.empty()) {
            int at = stack.back();
            stack.pop_back();
            for (int dy = -1; dy <= 1; dy++)
                for (int dx = -1; dx <= 1; dx++) {
                    int x = at % w + dx, y = at / w + dy;
                    if (x < 0 || y < 0 || x >= w || y >= h) continue;
                    int n = y * w + x;
                    if (!blocked[n] && !label[n]) {
                        label[n] = next;
                        stack.push_back(n);
                    }
                }
        }
    }
    return label;
}

// The map's labels equal the flood fill's up to renaming, and the counts
// match the cells.
void ExpectSameRegions(const RegionMap& map, const std::vector<uint8_t>& blocked, const char* what) {
    std::vector<int> want = FloodFill(blocked, map.width, map.height);
    std::map<int, int> forward, backward;
    int counts[256] = {};
    for (int k = 0; k < map.cellCount; k++) {
        int got = map.cells[k];
        counts[got]++;
        if (blocked[k]) {
            ASSERT_EQ(got, REGIONMAP_BLOCKED) << what << " cell " << k;
            continue;
        }
        ASSERT_GE(got, 1) << what << " cell " << k;
        ASSERT_LE(got, REGIONMAP_MAX_REGIONS) << what << " cell " << k;
        auto f = forward.emplace(want[k], got).first;
        auto b = backward.emplace(got, want[k]).first;
        ASSERT_EQ(f->second, got) << what << ": one region split over two labels at " << k;
        ASSERT_EQ(b->second, want[k]) << what << ": two regions share a label at " << k;
    }
    for (int i = 0; i < 256; i++) ASSERT_EQ(map.counts[i], counts[i]) << what << " count " << i;
}

std::vector<uint8_t> RingBlocked(int w, int h) {
    std::vector<uint8_t> b((size_t)(w * h), 0);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) b[y * w + x] = x == 0 || y == 0 || x == w - 1 || y == h - 1;
    return b;
}

class RegionMapTest : public ::testing::Test {
protected:
    void TearDown() override { regionmap_Free(&map); }
    RegionMap map{};
};

TEST_F(RegionMapTest, WallSplitsAndAClearedCellMergesIntoTheLargerSide) {
    ASSERT_TRUE(regionmap_Init(&map, 32, 32));
    regionmap_Rebuild(&map, nullptr);
    RegionRect wall{20, 31, 21, 1};  // column 20, rows 1..30
    regionmap_SetRect(&map, &wall);
    int left = regionmap_GetRegion(&map, 5, 5), right = regionmap_GetRegion(&map, 25, 5);
    EXPECT_NE(left, right);
    EXPECT_EQ(map.counts[left], 19 * 30);
    EXPECT_EQ(map.counts[right], 10 * 30);
    regionmap_ClearPoint(&map, 20, 15);
    EXPECT_EQ(regionmap_GetRegion(&map, 25, 5), left);
    EXPECT_EQ(regionmap_GetRegion(&map, 20, 15), left);
    EXPECT_EQ(map.counts[right], 0);
    std::vector<uint8_t> blocked = RingBlocked(32, 32);
    for (int y = 1; y < 31; y++) blocked[y * 32 + 20] = y != 15;
    ExpectSameRegions(map, blocked, "after the merge");
}

TEST_F(RegionMapTest, BlockingBesideOneBlockedCellRelabelsNothing) {
    ASSERT_TRUE(regionmap_Init(&map, 16, 16));
    std::vector<uint8_t> before(map.cells, map.cells + map.cellCount);
    regionmap_SetPoint(&map, 7, 7);  // open all round
    regionmap_SetPoint(&map, 8, 7);  // exactly one blocked neighbour
    for (int k = 0; k < map.cellCount; k++)
        if (k != 7 * 16 + 7 && k != 7 * 16 + 8) {
            ASSERT_EQ(map.cells[k], before[k]) << k;
        }
}

TEST_F(RegionMapTest, IncrementalChangesMatchAFloodFill) {
    std::mt19937 random(21);
    for (int round = 0; round < 20; round++) {
        const int w = 32, h = round % 2 ? 16 : 32;
        ASSERT_TRUE(regionmap_Init(&map, w, h));
        std::vector<uint8_t> blocked = RingBlocked(w, h), layer((size_t)(w * h), 64);
        for (int k = 0; k < w * h; k++)
            if (random() % 100 < 30) blocked[k] = 1;
        for (int k = 0; k < w * h; k++)
            if (blocked[k]) layer[k] = 255;
        regionmap_Rebuild(&map, layer.data());
        ExpectSameRegions(map, blocked, "rebuild");
        for (int step = 0; step < 300; step++) {
            int x = 1 + (int)(random() % (w - 2)), y = 1 + (int)(random() % (h - 2));
            bool block = random() % 2;
            if (block)
                regionmap_SetPoint(&map, x, y);
            else
                regionmap_ClearPoint(&map, x, y);
            blocked[y * w + x] = block;
            std::vector<int> labels = FloodFill(blocked, w, h);
            int regions = 0;
            for (int l : labels) regions = l > regions ? l : regions;
            ASSERT_LT(regions, 254);
            ExpectSameRegions(map, blocked, block ? "set" : "clear");
            if (HasFatalFailure()) return;
        }
    }
}

TEST_F(RegionMapTest, RangesOnANonSquareMap) {
    ASSERT_TRUE(regionmap_Init(&map, 32, 8));
    testsupport::ReportCapture capture;
    EXPECT_EQ(regionmap_GetRegion(&map, 5, 7), 255);
    EXPECT_NE(regionmap_GetRegion(&map, 5, 6), 0);
    EXPECT_FALSE(capture.SawAny());
    EXPECT_EQ(regionmap_GetRegion(&map, 5, 8), 0);
    EXPECT_TRUE(capture.Saw("Location 5 (32), 8 (8) is out of range", ERROR_LEVEL_WARNING));
    regionmap_SetPoint(&map, 0, 3);
    EXPECT_TRUE(capture.Saw("Point: 0, 3", ERROR_LEVEL_WARNING));
    EXPECT_FALSE(regionmap_Init(&map, 24, 8));
    EXPECT_EQ(regionmap_GetRegion(nullptr, 1, 1), 0);
}

// 254 pockets: the first of 1 cell, then pockets of 2 cells, and from the
// 200th on pockets of 3. A new id merges the pockets of 2 into the pocket of
// 1 and gives the lowest freed id.
TEST_F(RegionMapTest, AllIdsTakenCompactsTheSmallestRegions) {
    const int w = 64, h = 64;
    ASSERT_TRUE(regionmap_Init(&map, w, h));
    std::vector<uint8_t> layer((size_t)(w * h), 255);
    for (int k = 0; k < 254; k++) {
        int x = 2 + 3 * (k % 20), y = 2 + 3 * (k / 20);
        layer[y * w + x] = 64;
        if (k >= 1) layer[y * w + x + 1] = 64;
        if (k >= 200) layer[(y + 1) * w + x] = 64;
    }
    regionmap_Rebuild(&map, layer.data());
    for (int id = 1; id <= 254; id++) ASSERT_GT(map.counts[id], 0) << id;
    EXPECT_EQ(map.counts[1], 1);
    EXPECT_EQ(regionmap_GetNextRegion(&map), 2);
    EXPECT_EQ(map.counts[1], 1 + 2 * 199);
    for (int id = 2; id <= 200; id++) EXPECT_EQ(map.counts[id], 0) << id;
    for (int id = 201; id <= 254; id++) EXPECT_EQ(map.counts[id], 3) << id;
}

// A fill over a large open map never overruns its queue.
TEST_F(RegionMapTest, LargeOpenMapFillsCompletely) {
    ASSERT_TRUE(regionmap_Init(&map, 512, 512));
    EXPECT_EQ(map.counts[1], 510 * 510);
    std::vector<uint8_t> layer((size_t)512 * 512, 64);
    regionmap_Rebuild(&map, layer.data());
    EXPECT_EQ(map.counts[1], 510 * 510);
}

}  // namespace

namespace {

// A fresh labelling gives each region the id of its place in reading order
// (the ids the peers' path searches compare), whatever the shape: a
// checkerboard (every open cell a run of its own, joined only corner to
// corner: the most runs a map can hold), a serpentine corridor (one region
// folded over the whole map), combs whose teeth join only at the far end,
// and random layers of several densities, on square and oblong maps, from
// 4 cells wide (read a cell at a time) through 8 (the narrowest read eight
// at a time, where a run's end is read up to the ring's last row) to long
// open runs over many words. Every other case has the layer open on the
// ring, which is blocked all the same.
TEST(RegionMapRebuild, FreshLabelsAreTheReadingOrderOfAFloodFill) {
    struct Case {
        const char* what;
        int w, h;
        int pattern;  // 0 checkerboard, 1 serpentine, 2 comb, 3+ random with that percent blocked
    } cases[] = {
        {"checkerboard", 64, 32, 0}, {"large checkerboard", 512, 512, 0},
        {"serpentine", 32, 64, 1},   {"comb", 64, 64, 2},
        {"sparse", 128, 64, 10},     {"dense", 32, 64, 35},
        {"tiny", 4, 4, 20},          {"narrow", 8, 32, 25},
        {"narrow comb", 8, 16, 2},   {"open", 256, 32, 3},
    };
    std::mt19937 random(5);
    bool ringOpen = false;
    for (const Case& c : cases) {
        ringOpen = !ringOpen;
        RegionMap map{};
        ASSERT_TRUE(regionmap_Init(&map, c.w, c.h)) << c.what;
        std::vector<uint8_t> blocked = RingBlocked(c.w, c.h), layer((size_t)(c.w * c.h), 64);
        for (int y = 1; y < c.h - 1; y++)
            for (int x = 1; x < c.w - 1; x++) {
                bool b = false;
                if (c.pattern == 0) b = (x + y) % 2 == 1;
                if (c.pattern == 1) b = (y % 4 == 2 && x != c.w - 2) || (y % 4 == 0 && x != 1);
                if (c.pattern == 2) b = x % 3 == 0 && y < c.h - 3;
                if (c.pattern >= 3) b = (int)(random() % 100) < c.pattern;
                blocked[y * c.w + x] = b;
            }
        for (int y = 0; y < c.h; y++)
            for (int x = 0; x < c.w; x++) {
                const bool ring = x == 0 || y == 0 || x == c.w - 1 || y == c.h - 1;
                if (blocked[y * c.w + x] && !(ring && ringOpen)) layer[y * c.w + x] = 255;
            }
        regionmap_Rebuild(&map, layer.data());
        std::vector<int> want = FloodFill(blocked, c.w, c.h);
        int regions = 0;
        for (int l : want) regions = l > regions ? l : regions;
        ASSERT_LE(regions, REGIONMAP_MAX_REGIONS) << c.what << ": a case for the compaction test";
        int wrong = 0, counts[256] = {};
        for (int k = 0; k < c.w * c.h; k++) {
            int expected = blocked[k] ? REGIONMAP_BLOCKED : want[k];
            if (map.cells[k] != expected) wrong++;
            counts[map.cells[k]]++;
        }
        EXPECT_EQ(wrong, 0) << c.what;
        for (int i = 0; i < 256; i++) EXPECT_EQ(map.counts[i], counts[i]) << c.what << " count " << i;
        regionmap_Free(&map);
    }
}

}  // namespace
