// River strips without a device: the table, the chunk reader's bounds, the
// rows of one-sided strips, end snapping and the jitter's ends.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "shared/core/byteorder.h"
#include "shared/world/strips.h"
#include "shared/world/terrain.h"
#include "support/report_capture.h"

namespace {

int Count(const std::string& text) { return testsupport::ReportCapture::Count(text); }

struct Point {
    float x, y, z, w;
};

// Chunk bytes: count, then per strip point count, flags, value, points.
struct ChunkWriter {
    // The first four bytes hold the strip count. They start at zero and Add rewrites them, so the
    // bytes form a complete chunk after each call.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(4, 0);
    int count = 0;
    // A nonzero pointsSaid goes into the head in place of the real point count, which lets a test
    // write a strip that claims more points than follow it.
    void Add(const std::vector<Point>& points, uint32_t flags = 0, uint32_t pointsSaid = 0) {
        uint8_t head[12];
        byteorder_PutU32(head, pointsSaid ? pointsSaid : (uint32_t)points.size());
        byteorder_PutU32(head + 4, flags);
        byteorder_PutU32(head + 8, 7);
        bytes.insert(bytes.end(), head, head + 12);
        for (const Point& p : points) {
            // Fields not written below stay zero, among them the point's flags at offset 32.
            uint8_t b[STRIP_POINT_BYTES] = {};
            byteorder_PutF32(b + 4, p.x);
            byteorder_PutF32(b + 8, p.y);
            byteorder_PutF32(b + 12, p.z);
            byteorder_PutF32(b + 16, p.w);
            byteorder_PutF32(b + 28, 1.0f);
            bytes.insert(bytes.end(), b, b + STRIP_POINT_BYTES);
        }
        byteorder_PutU32(bytes.data(), (uint32_t)++count);
    }
};

// Spaces n points evenly and includes both ends, so n must be at least 2 or the division is by
// zero. With the default of 4, a line from x 10 to 40 has points at 10, 20, 30 and 40. Each has
// width 4, so an edge lies 2 from the centre.
std::vector<Point> Line(float x0, float y0, float x1, float y1, float z = 5.0f, int n = 4) {
    std::vector<Point> p;
    for (int i = 0; i < n; i++) {
        float t = (float)i / (float)(n - 1);
        p.push_back({x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, z, 4.0f});
    }
    return p;
}

// A row holds four floats per point; the comparisons below use only the first three.
const float* At(const float* row, int i) { return row + 4 * i; }

void ExpectSame(const float* a, const float* b, const char* what) {
    for (int k = 0; k < 3; k++) EXPECT_FLOAT_EQ(a[k], b[k]) << what << " " << k;
}

class StripTest : public ::testing::Test {
protected:
    testsupport::ReportCapture reports;
    void SetUp() override {
        ASSERT_EQ(terrain_Allocate(64, 64), 1);  // flat ground at 6.4
        strip_InitTable();
    }
    void TearDown() override {
        // Strips go before the terrain, the reverse of SetUp.
        strip_FreeAll();
        terrain_Free();
    }
};

TEST_F(StripTest, AHundredAndOneStripsKeepAHundredWithOneReport) {
    ChunkWriter w;
    // The strip too many costs only itself: the hundred before it are kept. A chunk cut short, in
    // contrast, is refused as a whole.
    for (int i = 0; i < 101; i++) w.Add(Line(4.0f, 2.0f + i, 60.0f, 2.0f + i));
    EXPECT_EQ(strip_ReadChunk(w.bytes.data(), (uint32_t)w.bytes.size()), 100);
    EXPECT_EQ(strip_CountInUse(), 100);
    EXPECT_EQ(Count("Max strips reached"), 1);
    int free = -1;
    EXPECT_EQ(strip_FindFree(&free), nullptr);
    // Freed strips make room again, from the lowest index.
    strip_Free(strip_Get(3));
    // strip_Get still gives the slot's address after the strip in it was freed, which is why the
    // two pointers can be compared.
    EXPECT_EQ(strip_FindFree(&free), strip_Get(3));
    EXPECT_EQ(free, 3);
    strip_MissionEnd();
    EXPECT_EQ(strip_CountInUse(), 0);
}

TEST_F(StripTest, ChunksShorterThanTheirCountsAreRefusedWholeAndLongStripsSkipped) {
    ChunkWriter good;
    good.Add(Line(4, 4, 40, 4));
    std::vector<Point> many;
    // One point over the limit of 100. The reader has to step over all of this strip's bytes to
    // find the good strip behind it, so two strips made proves that the skip has the right length.
    for (int i = 0; i < 101; i++) many.push_back({1.0f + i * 0.5f, 10.0f, 5.0f, 2.0f});
    good.Add(many);
    good.Add(Line(4, 20, 40, 20));
    // Made is the number of strips expected and report a message that must appear exactly once.
    // The cut cases expect 0 even where whole strips stand before the cut, so nothing may be kept
    // from a damaged chunk.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int made;
        const char* report;
    } cases[] = {
        {"a strip of 101 points between two good ones", good.bytes, 2, "strip control point size exceeded"},
        {"the last point cut short", std::vector<uint8_t>(good.bytes.begin(), good.bytes.end() - 1), 0,
         "no strips read"},
        {"a head cut short", std::vector<uint8_t>(good.bytes.begin(), good.bytes.begin() + 4 + 8), 0, "no strips read"},
        {"no count", {1, 0}, 0, "too short"},
    };
    for (const Case& c : cases) {
        // Reports and strips from the previous case would otherwise be added to this one's counts.
        testsupport::ReportCapture::Forget();
        strip_FreeAll();
        EXPECT_EQ(strip_ReadChunk(c.bytes.data(), (uint32_t)c.bytes.size()), c.made) << c.name;
        EXPECT_EQ(strip_CountInUse(), c.made) << c.name;
        EXPECT_EQ(Count(c.report), 1) << c.name;
    }
    // Every shorter cut of a good chunk is refused whole.
    for (size_t cut = 0; cut < good.bytes.size(); cut += 7) {
        // The cuts begin with an empty chunk and, in steps of 7 bytes, fall inside the count, the
        // heads and the points alike.
        strip_FreeAll();
        EXPECT_EQ(strip_ReadChunk(good.bytes.data(), (uint32_t)cut), 0) << cut;
        EXPECT_EQ(strip_CountInUse(), 0) << cut;
    }
    // A point count that claims more than the chunk holds, with the bytes of
    // a smaller strip behind it.
    ChunkWriter lying;
    // A point takes more than 16 bytes, and 0x10000000 x 16 is already 2 to the 32nd. A size
    // worked out in 32 bits would wrap round and could seem to fit the chunk.
    lying.Add(Line(4, 4, 40, 4), 0, 0x10000000u);
    testsupport::ReportCapture::Forget();
    strip_FreeAll();
    EXPECT_EQ(strip_ReadChunk(lying.bytes.data(), (uint32_t)lying.bytes.size()), 0);
    EXPECT_EQ(Count("no strips read"), 1);
}

TEST_F(StripTest, AOneSidedStripHasItsLeftRowsOnTheCentreLine) {
    ChunkWriter w;
    w.Add(Line(4, 30, 100, 40), STRIP_ONE_SIDED);
    w.Add(Line(4, 60, 100, 70));
    ASSERT_EQ(strip_ReadChunk(w.bytes.data(), (uint32_t)w.bytes.size()), 2);
    const Strip* one = strip_Get(0);
    const Strip* two = strip_Get(1);
    // The rows have a fixed length that does not depend on the control points: four points here
    // still give STRIP_ROW_POINTS entries.
    ASSERT_EQ(one->pointCount, STRIP_ROW_POINTS);
    for (int i = 0; i < one->pointCount; i++) {
        ExpectSame(At(one->left, i), At(one->centre, i), "left");
        ExpectSame(At(one->innerLeft, i), At(one->centre, i), "inner left");
        // The right edge stays about half the width away.
        float dx = At(one->right, i)[0] - At(one->centre, i)[0], dy = At(one->right, i)[1] - At(one->centre, i)[1];
        // Half the width of 4 is 2. The tolerance leaves room for the jitter of up to 0.1 and a
        // little rounding.
        EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 2.0f, 0.11f) << i;
    }
    // The two-sided strip is the counter-check: its left edge does stand 2 away, so the flag is
    // what collapsed the other one.
    float dx = At(two->left, 10)[0] - At(two->centre, 10)[0], dy = At(two->left, 10)[1] - At(two->centre, 10)[1];
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 2.0f, 0.11f);
}

TEST_F(StripTest, TheFirstAndLastPointsHaveNoJitterAndTheInnerOnesDo) {
    ChunkWriter w;
    w.Add(Line(4, 30, 100, 30));  // straight along x: the side is along y
    ASSERT_EQ(strip_ReadChunk(w.bytes.data(), (uint32_t)w.bytes.size()), 1);
    const Strip* s = strip_Get(0);
    int n = s->pointCount, jittered = 0;
    for (int i = 0; i < n; i++) {
        // The centre line runs along x, so the difference in y alone is the full distance to the
        // edge.
        float half = std::fabs(At(s->right, i)[1] - At(s->centre, i)[1]);
        if (i == 0 || i == n - 1)
            EXPECT_FLOAT_EQ(half, 2.0f) << i;
        else
            jittered += std::fabs(half - 2.0f) > 1e-4f;
        EXPECT_LE(std::fabs(half - 2.0f), 0.1f + 1e-4f) << i;
    }
    // More than half of the points must differ from 2.0, so a jitter that is switched off fails
    // here although every range check above would pass.
    EXPECT_GT(jittered, n / 2);
}

TEST_F(StripTest, TheJitterLeavesTheCLibraryStreamAlone) {
    // The library's rand() also draws a map's random hero; strips must not move it.
    srand(1234);
    // The braces evaluate the calls from left to right, so the array holds the stream's first four
    // numbers in order. After the same seed, a single rand() call inside the strips would shift
    // the sequence.
    int expected[4] = {rand(), rand(), rand(), rand()};
    srand(1234);
    ChunkWriter w;
    for (int i = 0; i < 5; i++) w.Add(Line(4, 10.0f + 10 * i, 100, 10.0f + 10 * i));
    ASSERT_EQ(strip_ReadChunk(w.bytes.data(), (uint32_t)w.bytes.size()), 5);
    for (int e : expected) EXPECT_EQ(rand(), e);
}

TEST_F(StripTest, EndPointsWithinTheSnapDistanceAreSharedAndFartherOnesNot) {
    struct Case {
        float apart;
        bool shared;
    } cases[] = {{0.15f, true}, {0.25f, false}};
    for (const Case& c : cases) {
        strip_FreeAll();
        ChunkWriter w;
        w.Add(Line(4, 40, 50, 40));
        // The gap is applied to x, y and z alike, so the straight distance is larger: about 0.26
        // for 0.15 and about 0.43 for 0.25.
        w.Add(Line(50 + c.apart, 40 + c.apart, 100, 40 + c.apart, 5.0f + c.apart));
        ASSERT_EQ(strip_ReadChunk(w.bytes.data(), (uint32_t)w.bytes.size()), 2);
        const BSpline& a = strip_Get(0)->spline;
        const BSpline& b = strip_Get(1)->spline;
        const BSplineControlPoint& last = a.points[a.count - 1];
        const BSplineControlPoint& first = b.points[0];
        // Exact equality is meant: snapping has to give both strips the same coordinates, not
        // merely close ones.
        bool same = last.x == first.x && last.y == first.y && last.z == first.z;
        EXPECT_EQ(same, c.shared) << c.apart;
    }
}

TEST_F(StripTest, ASnappedLastPointTakesTheOtherStripsEndEdges) {
    // Strip 0 runs east and ends where strip 1 starts (also east): its last
    // left edge becomes strip 1's first left edge. Strip 2 runs east and ends
    // where strip 3 ends (strip 3 runs west): the two face each other, so its
    // last left edge becomes strip 3's last right edge.
    ChunkWriter w;
    // The partners set off in other directions, so their own edges would not meet these at the
    // joint. The checks hold only if the end edges are taken over and not worked out for each
    // strip alone.
    w.Add(Line(4, 20, 50, 20));
    w.Add(Line(50.1f, 20.1f, 100, 30));
    w.Add(Line(4, 80, 50, 80));
    w.Add(Line(100, 90, 50.1f, 80.1f));
    ASSERT_EQ(strip_ReadChunk(w.bytes.data(), (uint32_t)w.bytes.size()), 4);
    const Strip* s[4] = {strip_Get(0), strip_Get(1), strip_Get(2), strip_Get(3)};
    int last = STRIP_ROW_POINTS - 1;
    ExpectSame(At(s[0]->left, last), At(s[1]->left, 0), "last onto first: left");
    ExpectSame(At(s[0]->right, last), At(s[1]->right, 0), "last onto first: right");
    ExpectSame(At(s[0]->centre, last), At(s[1]->centre, 0), "last onto first: centre");
    // Left and right change places because the strips run towards each other: what is left for one
    // is right for the other. Without the swap the joined surface would be twisted.
    ExpectSame(At(s[2]->left, last), At(s[3]->right, last), "last onto last: left");
    ExpectSame(At(s[2]->right, last), At(s[3]->left, last), "last onto last: right");
    ExpectSame(At(s[2]->innerLeft, last), At(s[3]->innerRight, last), "last onto last: inner left");
}

TEST_F(StripTest, FittedEdgesStopAtTheBanksAndStripsOnHighGroundCollapse) {
    // A trench along x at height 2.0 between y 20 and 28; the ground beside it is 6.4.
    for (int x = 0; x <= 64; x++)
        for (int y = 10; y <= 14; y++) terrain_SetHeightByte(x, y, 20);
    ChunkWriter w;
    // The water height of 3.0 lies above the trench floor at 2.0 and below the plain at 6.4. The
    // width of 4 alone would put the edges at y 22 and 26, so reaching the banks shows that the
    // fit replaces the width.
    w.Add(Line(4, 24, 100, 24, 3.0f), STRIP_FIT_BANKS);  // in the trench, banks at y 20 and 28
    w.Add(Line(4, 80, 100, 80, 3.0f), STRIP_FIT_BANKS);  // over the 6.4 plain
    ASSERT_EQ(strip_ReadChunk(w.bytes.data(), (uint32_t)w.bytes.size()), 2);
    const Strip* trench = strip_Get(0);
    const Strip* plain = strip_Get(1);
    for (int i = 0; i < STRIP_ROW_POINTS; i += 7) {
        float ys[2] = {At(trench->left, i)[1], At(trench->right, i)[1]};
        // Grid points are 2 apart, so the bank climbs from 2.0 at y 28 to 6.4 at y 30 and passes
        // 3.0 in between. The other bank mirrors this between 20 and 18. Taking the larger and
        // smaller y keeps the checks independent of which side is left.
        EXPECT_GT(std::max(ys[0], ys[1]), 28.0f) << i;
        EXPECT_LT(std::max(ys[0], ys[1]), 30.2f) << i;
        EXPECT_LT(std::min(ys[0], ys[1]), 20.0f) << i;
        EXPECT_GT(std::min(ys[0], ys[1]), 17.8f) << i;
        // The strip's height of 3.0 is below the plain's 6.4, so there is no room for water on
        // either side and both edges fall onto the centre.
        ExpectSame(At(plain->left, i), At(plain->centre, i), "collapsed left");
        ExpectSame(At(plain->right, i), At(plain->centre, i), "collapsed right");
    }
}

TEST_F(StripTest, AFittedStripWhoseCurveStandsStillKeepsItsEdgesOnTheCentre) {
    // Every control point on one spot in a trench: no side to walk along.
    for (int x = 0; x <= 64; x++)
        for (int y = 0; y <= 64; y++) terrain_SetHeightByte(x, y, 20);
    ChunkWriter w;
    w.Add({{30, 30, 3, 4}, {30, 30, 3, 4}, {30, 30, 3, 4}}, STRIP_FIT_BANKS);
    ASSERT_EQ(strip_ReadChunk(w.bytes.data(), (uint32_t)w.bytes.size()), 1);
    const Strip* s = strip_Get(0);
    for (int i = 0; i < STRIP_ROW_POINTS; i += 7) {
        ExpectSame(At(s->left, i), At(s->centre, i), "left");
        ExpectSame(At(s->right, i), At(s->centre, i), "right");
    }
}

TEST_F(StripTest, PickingTakesTheNearestInAngleAndClampingKeepsPointsOnTheMap) {
    ChunkWriter w;
    w.Add(Line(10, 10, 40, 10));
    w.Add(Line(10, 60, 40, 60));
    ASSERT_EQ(strip_ReadChunk(w.bytes.data(), (uint32_t)w.bytes.size()), 2);
    float origin[3] = {20, 60, 100}, down[3] = {0, 0, -1};
    int strip = -1, index = -1;
    ASSERT_TRUE(strip_PickPoint(origin, down, &strip, &index));
    // The ray goes straight down through (20, 60), the second point of the second strip, so its
    // angle to that point is zero.
    EXPECT_EQ(strip, 1);
    EXPECT_EQ(index, 1);  // (20, 60)
    strip_FreeAll();
    EXPECT_FALSE(strip_PickPoint(origin, down, &strip, &index));

    uint8_t points[2 * STRIP_POINT_BYTES] = {};
    byteorder_PutU32(points + STRIP_POINT_BYTES + 32, 0x4);  // the second point sits on the ground
    // The map is 128 wide: -5 becomes 0, and 500 and 300 become 128. Only the height depends on
    // the flag: the first point keeps its 0, while the second takes the ground's 6.4.
    strip_ClampControlPoint(points, -5.0f, 500.0f, 0);
    strip_ClampControlPoint(points, 300.0f, 12.0f, 1);
    EXPECT_EQ(byteorder_GetF32(points + 4), 0.0f);
    EXPECT_EQ(byteorder_GetF32(points + 8), 128.0f);
    EXPECT_EQ(byteorder_GetF32(points + 12), 0.0f);
    EXPECT_EQ(byteorder_GetF32(points + STRIP_POINT_BYTES + 4), 128.0f);
    EXPECT_FLOAT_EQ(byteorder_GetF32(points + STRIP_POINT_BYTES + 12), 6.4f);
}

TEST_F(StripTest, FreeingANullStripReportsAndFreeingKeepsTheMapsLowFlags) {
    // Three points of x, y, z and width each.
    float p[12] = {0, 0, 5, 2, 10, 0, 5, 2, 20, 0, 5, 2};
    int index = -1;
    Strip* s = strip_Create(&index, 3, p, nullptr, nullptr, 0x2A | STRIP_ONE_SIDED, 9);
    ASSERT_NE(s, nullptr);
    // Gives the strip its rows, so that strip_Free has something to release and the null checks
    // below mean something.
    ASSERT_TRUE(strip_AllocPoints(s, index, STRIP_ROW_POINTS));
    strip_Free(s);
    // The strip can be read after strip_Free because its slot stays in the table. The bits 0x2A
    // given to strip_Create survive, and the row pointers are cleared so that nothing points at
    // freed rows.
    EXPECT_EQ(s->flags, 0x2Au);
    EXPECT_EQ(s->centre, nullptr);
    EXPECT_EQ(s->distances, nullptr);
    strip_Free(nullptr);
    EXPECT_EQ(Count("Bad strip pointer"), 1);
}

}  // namespace
