// Terrain queries against values worked out by hand from the interpolation
// rules: corners, edges, the far edge, outside, under water, hot liquid; the
// hull grid, the playable area, rays, segments and the view frustum.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "shared/core/byteorder.h"
#include "shared/core/text.h"
#include "shared/world/terrain.h"
#include "support/demo_texts.h"
#include "support/report_capture.h"

namespace {

// A 4 x 4 map whose first cell has corners 10, 20 (x + 1), 30 (y + 1) and 40;
// vertex (4, 0) is 100 so the far edge is told from the rest (64).
class TerrainTest : public ::testing::Test {
protected:
    // Only five vertices are set. The expected values elsewhere count on a new map starting with
    // every height byte at 64.
    void SetUp() override {
        ASSERT_TRUE(terrain_Allocate(4, 4));
        terrain_SetHeightByte(0, 0, 10);
        terrain_SetHeightByte(1, 0, 20);
        terrain_SetHeightByte(0, 1, 30);
        terrain_SetHeightByte(1, 1, 40);
        terrain_SetHeightByte(4, 0, 100);
    }
    void TearDown() override { terrain_Free(); }
    // A map of 4 cells a side has 5 vertices a side, so both loops run to 4 inclusive. Stopping at
    // 3 would leave the far edge at its old heights.
    static void Flat(uint8_t byte) {
        for (int y = 0; y <= 4; y++)
            for (int x = 0; x <= 4; x++) terrain_SetHeightByte(x, y, byte);
    }
};

// A cell is 2 units wide and a height byte is a tenth of a unit. The point (1.5, 0.5) lies at
// fractions 0.75 and 0.25 of cell (0, 0): 10 + 10 x 0.75 + 20 x 0.25 = 22.5 tenths, so 2.25, or
// 22.5 x 6554 = 147465 in 16.16. At (7, 0), halfway between the bytes 64 and 100, the mean 82
// gives 8.2.
TEST_F(TerrainTest, HeightsAtCornersEdgesAndOutside) {
    struct Case {
        const char* what;
        float x, y;
        float ground;   // float query, no water
        int32_t fixed;  // 16.16 query at the same point
    } cases[] = {
        {"corner 00", 0.0f, 0.0f, 1.0f, 65540},  // 10 x 65536 x 6554 >> 16
        {"corner 10", 2.0f, 0.0f, 2.0f, 131080},          {"edge midpoint on x", 1.0f, 0.0f, 1.5f, 98310},
        {"edge midpoint on y", 0.0f, 1.0f, 2.0f, 131080}, {"diagonal, both triangles agree", 1.0f, 1.0f, 2.5f, 163850},
        {"upper triangle", 1.5f, 0.5f, 2.25f, 147465},    {"interior of the far cell", 7.0f, 0.0f, 8.2f, 537428},
        {"outside low x", -0.5f, 1.0f, 0.0f, 0},          {"outside high y", 1.0f, 9.0f, 0.0f, 0},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(terrain_GetHeight(c.x, c.y, 0), c.ground) << c.what;
        // The case coordinates are multiples of a half, so scaling by 65536 is exact and both
        // queries see the same point.
        EXPECT_EQ(terrain_GetHeightFixed((int32_t)(c.x * 65536.0f), (int32_t)(c.y * 65536.0f), 0), c.fixed) << c.what;
    }
    // The far edge: the float query reads the last cell at x = 2 x width - 0.1
    // (10 + (6.4 - 10) x 0.05), the fixed one calls it outside.
    EXPECT_FLOAT_EQ(terrain_GetHeight(8.0f, 0.0f, 0), 9.82f);
    EXPECT_EQ(terrain_GetHeightFixed(8 * 65536, 0, 0), 0);
    EXPECT_EQ(terrain_GetHeightFixed(8 * 65536 - 2, 0, 0), 655396);  // fx = 65535: 65536 x 100 - 36, scaled
}

// The last argument of the height queries asks for water. The answer is then the higher of ground
// and water level, and with 0 the water is ignored however high it stands.
TEST_F(TerrainTest, WaterReplacesTheGroundOnlyWhenAbove) {
    // (1, 1) lies in cell (round 0.5, round 0.5) = (1, 1); its ground is 2.5.
    terrain_SetWaterCell(1, 1, 3.0f, 0xFF2040C0u);
    EXPECT_FLOAT_EQ(terrain_GetHeight(1.0f, 1.0f, 1), 3.0f);
    EXPECT_FLOAT_EQ(terrain_GetHeight(1.0f, 1.0f, 0), 2.5f);
    // A water level converts to 16.16 exactly, while ground goes through the factor 6554, slightly
    // more than a tenth of 65536. That is why 2.5 of ground reads 163850 and not 163840.
    EXPECT_EQ(terrain_GetHeightFixed(65536, 65536, 1), 3 * 65536);
    EXPECT_EQ(terrain_GetHeightFixed(65536, 65536, 0), 163850);
    // Below the ground the water is not seen.
    terrain_SetWaterCell(1, 1, 2.0f, 0xFF2040C0u);
    EXPECT_FLOAT_EQ(terrain_GetHeight(1.0f, 1.0f, 1), 2.5f);
    EXPECT_EQ(terrain_GetHeightFixed(65536, 65536, 1), 163850);
}

// The type depends on the depth of water over the ground and on its colour. A depth of 1.8 counts
// as deep and 0.5 as shallow, and hot liquid needs red strictly above both green and blue. World
// positions are halved to find the cell, so (2, 2) reads cell (1, 1), and x = 7 is still column 3
// while x = 8 is off the map.
TEST_F(TerrainTest, WaterTypes) {
    struct Case {
        const char* what;
        uint8_t ground;  // every vertex
        float level;     // of cell (1, 1)
        uint32_t colour;
        int x, y;
        int type;
    } cases[] = {
        {"deep: level 3.0 over ground 1.2", 12, 3.0f, 0xFF2040C0u, 2, 2, TERRAIN_TYPE_DEEP_WATER},
        {"shallow: level 3.0 over ground 2.5", 25, 3.0f, 0xFF2040C0u, 2, 2, TERRAIN_TYPE_SHALLOW_WATER},
        {"hot: red above green and blue", 25, 3.0f, 0xFFC04020u, 2, 2, TERRAIN_TYPE_SHALLOW_HOT},
        {"red equal to blue is water", 25, 3.0f, 0xFF800080u, 2, 2, TERRAIN_TYPE_SHALLOW_WATER},
        {"dry: level below the ground", 35, 3.0f, 0xFF2040C0u, 2, 2, TERRAIN_TYPE_DRY},
        {"dry: no water", 12, 0.0f, 0, 2, 2, TERRAIN_TYPE_DRY},
        {"off the map: x < 0", 12, 3.0f, 0, -1, 2, TERRAIN_TYPE_OFF_MAP},
        {"off the map: x / 2 > width - 1", 12, 3.0f, 0, 8, 2, TERRAIN_TYPE_OFF_MAP},
        {"last column is on the map", 12, 0.0f, 0, 7, 7, TERRAIN_TYPE_DRY},
    };
    for (const Case& c : cases) {
        Flat(c.ground);
        terrain_ClearWaterCells();
        terrain_SetWaterCell(1, 1, c.level, c.colour);
        EXPECT_EQ(terrain_GetWaterType(c.x, c.y), c.type) << c.what;
        // The cost maps hand in the corner heights they already have.
        float fx = (float)c.x, fy = (float)c.y;
        // The order is (x, y), (x + 1, y), (x, y + 1), (x + 1, y + 1), one world unit apart and so
        // half a cell. They are ground heights without water, since the level is compared against
        // them.
        const float corners[4] = {terrain_GetHeight(fx, fy, 0), terrain_GetHeight(fx + 1.0f, fy, 0),
                                  terrain_GetHeight(fx, fy + 1.0f, 0), terrain_GetHeight(fx + 1.0f, fy + 1.0f, 0)};
        EXPECT_EQ(terrain_GetWaterTypeFrom(c.x, c.y, corners), c.type) << c.what;
    }
}

// A 4 x 4 map has a 2 x 2 hull grid of bytes in tenths. Positions outside the map still get a
// height from the hull, unlike the ground query, which answers 0 there.
TEST_F(TerrainTest, HullGridAndHullHeights) {
    Flat(64);
    terrain_ComputeHullHeights();
    ASSERT_EQ(terrain_GetHullWidth(), 2);
    ASSERT_EQ(terrain_GetHullHeightCount(), 2);
    for (int i = 0; i < 4; i++) EXPECT_EQ(terrain_GetHullGrid()[i], 64);
    EXPECT_EQ(terrain_GetHullHeightFixed(4 * 65536, 4 * 65536), 64 * 6554);
    EXPECT_EQ(terrain_GetHullHeightFixed(8 * 65536, 8 * 65536), 64 * 6554);  // the far corner is lowered inside
    EXPECT_EQ(terrain_GetHullHeightFixed(-65536, 0), 64 * 6554);
    EXPECT_FLOAT_EQ(terrain_GetHullHeight(8.0f, 8.0f), 6.4f);
    EXPECT_FLOAT_EQ(terrain_GetHullHeight(-1.0f, 0.0f), 6.4f);
    // Water is part of the hull: a lake of 10 over the whole map.
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) terrain_SetWaterCell(c, r, 10.0f, 0);
    // The grid holds computed values, so it has to be computed again after the water changes.
    // Level 10 becomes the byte 100, above the ground's 64.
    terrain_ComputeHullHeights();
    EXPECT_EQ(terrain_GetHullGrid()[0], 100);
}

// Steepness goes by the span of a cell's corner bytes: 69 - 60 = 9 is steep, 68 - 60 = 8 is not.
TEST_F(TerrainTest, SteepCellsAndPlayableArea) {
    terrain_SetHeightByte(0, 0, 60);
    terrain_SetHeightByte(1, 0, 60);
    terrain_SetHeightByte(0, 1, 60);
    terrain_SetHeightByte(1, 1, 69);
    EXPECT_TRUE(terrain_IsSteepCell(0, 0));
    terrain_SetHeightByte(1, 1, 68);
    EXPECT_FALSE(terrain_IsSteepCell(0, 0));

    // A margin of one cell is 2 world units, so the 8-unit map is playable from 2 to 6. Only the
    // first two components are clamped; the other two pass through.
    ASSERT_TRUE(terrain_SetMargins(1, 1, 1, 1));
    float in[4] = {-5.0f, 100.0f, 3.0f, 1.0f}, out[4];
    terrain_ClampToPlayableArea(out, in);
    EXPECT_EQ(out[0], 2.0f);
    EXPECT_EQ(out[1], 6.0f);
    EXPECT_EQ(out[2], 3.0f);
    EXPECT_EQ(out[3], 1.0f);
    testsupport::ReportCapture capture;
    // Margins of 2 and 2 on opposite sides use up all 4 cells. The refusal must leave the earlier
    // margins of 1 in force, as the last check shows.
    EXPECT_FALSE(terrain_SetMargins(0, 2, 0, 2));  // nothing left to play on
    EXPECT_TRUE(capture.Saw("Margins", ERROR_LEVEL_WARNING));
    EXPECT_EQ(terrain_GetSize()->marginLowX, 1);
}

TEST_F(TerrainTest, RaysAndSegments) {
    Flat(64);
    const float down[3] = {0.0f, 0.0f, -1.0f}, up[3] = {0.0f, 0.0f, 1.0f};
    const float origin[3] = {4.0f, 4.0f, 20.0f};
    float hit[3];
    ASSERT_TRUE(terrain_IntersectRay(origin, down, hit));
    // The hit is not the exact crossing: it may lie below the surface at 6.4, but by less than
    // 0.31.
    EXPECT_LT(hit[2], 6.4f);
    EXPECT_GT(hit[2], 6.4f - 0.31f);
    EXPECT_FALSE(terrain_IntersectRay(origin, up, hit));
    // This ray starts outside the map and heads further away, so it can never come over the
    // ground.
    const float away[3] = {-30.0f, 4.0f, 20.0f}, left[3] = {-1.0f, 0.0f, 0.0f};
    EXPECT_FALSE(terrain_IntersectRay(away, left, hit));

    // Both segments run corner to corner over ground at 6.4, one above it at 10 and the other
    // beneath it at 5.
    const float a[3] = {0.0f, 0.0f, 10.0f}, b[3] = {8.0f, 8.0f, 10.0f};
    const float c[3] = {0.0f, 0.0f, 5.0f}, d[3] = {8.0f, 8.0f, 5.0f};
    EXPECT_FALSE(terrain_IsSegmentBlocked(a, b));
    EXPECT_TRUE(terrain_IsSegmentBlocked(c, d));

    // The plane (1, 0, 0, 0) keeps the side where x is not negative. Clipping works in place: the
    // end at -1 moves to 0 and the end at 3 stays. A segment wholly on the far side gives false.
    float p[3] = {-1.0f, 0.0f, 0.0f}, q[3] = {3.0f, 0.0f, 0.0f};
    EXPECT_TRUE(terrain_ClipSegmentToPlane(p, q, 1.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(p[0], 0.0f);
    EXPECT_FLOAT_EQ(q[0], 3.0f);
    float r[3] = {-1.0f, 0.0f, 0.0f}, s[3] = {-3.0f, 0.0f, 0.0f};
    EXPECT_FALSE(terrain_ClipSegmentToPlane(r, s, 1.0f, 0.0f, 0.0f, 0.0f));
}

// With identity matrices the frustum is Direct3D's clip volume: x and y from -1 to 1, z from 0 to
// 1. The box around all of it has no corner inside and must still be visible, so looking for a
// corner inside would not be enough.
TEST_F(TerrainTest, FrustumHidesOnlyBoxesItCannotMeet) {
    float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ASSERT_TRUE(terrain_BuildFrustum(identity, identity));
    // Bit 0 of the corner number picks x, bit 1 picks y and bit 2 picks z, giving eight corners of
    // three floats packed one after another.
    auto box = [](float x0, float y0, float z0, float x1, float y1, float z1) {
        std::vector<float> c;
        for (int i = 0; i < 8; i++) {
            c.push_back(i & 1 ? x1 : x0);
            c.push_back(i & 2 ? y1 : y0);
            c.push_back(i & 4 ? z1 : z0);
        }
        return c;
    };
    // All-zero planes cannot tell one box from another, so the differing answers rest on the
    // frustum built above. That call has to come first.
    float planes[6][4] = {};
    struct Case {
        const char* what;
        std::vector<float> corners;
        bool visible;
    } cases[] = {
        {"inside", box(-0.5f, -0.5f, 0.2f, 0.5f, 0.5f, 0.8f), true},
        {"beyond one plane", box(2.0f, -0.5f, 0.2f, 3.0f, 0.5f, 0.8f), false},
        {"around the whole frustum", box(-5, -5, -5, 5, 5, 5), true},
        {"crossing one face", box(0.5f, 0.5f, 0.5f, 3.0f, 3.0f, 3.0f), true},
        {"beyond the left plane", box(-3.0f, 2.0f, 0.2f, -2.0f, 3.0f, 0.8f), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(terrain_IsBoxVisible((const float(*)[3])c.corners.data(), planes), c.visible) << c.what;
    // An all-zero matrix describes no view volume, so the build is refused.
    float singular[16] = {};
    EXPECT_FALSE(terrain_BuildFrustum(identity, singular));
}

// A stored cell is 8 bytes, a float level and then a 32-bit colour, with 256 cells to a row
// whatever the map's width. A column past the table reads as dry.
TEST(TerrainWaterTable, FileFormAndBadLevels) {
    ASSERT_TRUE(terrain_Allocate(4, 4));
    std::vector<uint8_t> bytes(16 * 8, 0);
    byteorder_PutF32(&bytes[8], 2.5f);  // cell 1 = column 1 of row 0
    byteorder_PutU32(&bytes[8 + 4], 0xFF102030u);
    ASSERT_TRUE(terrain_SetWaterCells(bytes.data(), (uint32_t)bytes.size()));
    EXPECT_FLOAT_EQ(terrain_GetWaterCell(1, 0).level, 2.5f);
    EXPECT_EQ(terrain_GetWaterCell(1, 0).colour, 0xFF102030u);
    EXPECT_EQ(terrain_GetWaterCell(300, 0).level, 0.0f);

    // A level that is no number is no water; an endless one still converts.
    std::vector<uint8_t> odd(16, 0xFF);
    // The first cell's level is all one bits, which is NaN. The second, 1e30, would not fit in
    // 16.16, so the fixed query limits it to 30000; 30000 x 65536 = 1966080000 still fits a signed
    // 32-bit integer.
    byteorder_PutF32(&odd[8], 1e30f);
    ASSERT_TRUE(terrain_SetWaterCells(odd.data(), 16));
    EXPECT_EQ(terrain_GetWaterCell(0, 0).level, 0.0f);
    EXPECT_EQ(terrain_GetHeightFixed(2 * 65536, 0, 1), 30000 * 65536);

    testsupport::ReportCapture capture;
    // Seven bytes are less than one cell, and the table below is one cell more than 256 x 256.
    // Both are refused.
    EXPECT_FALSE(terrain_SetWaterCells(bytes.data(), 7));
    std::vector<uint8_t> big(256 * 256 * 8 + 8, 0);
    EXPECT_FALSE(terrain_SetWaterCells(big.data(), (uint32_t)big.size()));
    EXPECT_EQ(terrain_GetWaterCell(1, 0).level, 0.0f);  // a refused table leaves none
    EXPECT_FALSE(capture.SawAnyAtOrBelow(ERROR_LEVEL_ERROR));
    EXPECT_FALSE(terrain_Allocate(257, 4));
    terrain_Free();
    // With the maps freed, a height query answers 0 and reads no map.
    EXPECT_EQ(terrain_GetHeight(1.0f, 1.0f, 1), 0.0f);
}

// Every hull byte is the mean of the ground-or-water heights in tenths over
// the 9 x 9 vertices around its sample vertex, as the height query answers
// them: maps of odd and even sizes (windows clipped at every edge), with
// cliffs, water over and under the ground and levels below zero.
TEST(TerrainHullGrid, EveryByteIsTheWindowMeanOfTheHeightQuery) {
    struct Case {
        int width, height;
        uint32_t seed;
    } cases[] = {{1, 1, 1}, {3, 7, 2}, {8, 8, 3}, {13, 5, 4}, {64, 64, 5}, {97, 130, 6}, {256, 256, 7}};
    for (const Case& c : cases) {
        ASSERT_TRUE(terrain_Allocate(c.width, c.height));
        uint32_t r = c.seed;
        // The generator wraps modulo 2^32, where the low bits repeat after short periods, so the
        // lowest eight are dropped. Fixed seeds make a failing map come back the same.
        auto next = [&r]() {
            r = r * 1664525u + 1013904223u;
            return r >> 8;
        };
        for (int y = 0; y <= c.height; y++)
            for (int x = 0; x <= c.width; x++) terrain_SetHeightByte(x, y, (uint8_t)next());
        for (int i = 0; i < c.width * c.height / 3; i++) {
            // The draw runs from -100 to 499, so levels go from -5 to 24.95 in steps of 0.05.
            float level = (float)((int)(next() % 600) - 100) * 0.05f;  // -5 to 25
            terrain_SetWaterCell((int)(next() % 256), (int)(next() % 256), level, next());
        }
        terrain_ComputeHullHeights();
        const int hw = terrain_GetHullWidth(), hh = terrain_GetHullHeightCount();
        int wrong = 0;
        for (int i = 0; i < hh; i++)
            for (int j = 0; j < hw; j++) {
                // Integer division maps a hull cell to its sample vertex: on a 4-wide map with 2
                // hull columns, column 1 samples vertex 2. The sample is inside the map, so at
                // least one vertex is counted and the division by count is sound.
                int sx = j * c.width / hw, sy = i * c.height / hh, sum = 0, count = 0;
                for (int vy = sy - 4; vy <= sy + 4; vy++)
                    for (int vx = sx - 4; vx <= sx + 4; vx++) {
                        // The vertices on the far edge, at index width or height, are left out as
                        // well. On a 4 x 4 map the 81-vertex window shrinks to 16.
                        if (vx < 0 || vy < 0 || vx >= c.width || vy >= c.height) continue;
                        // Each height is cut to whole tenths before it is summed, and the mean is
                        // cut again: 64 and 65 give 129 / 2 = 64. Summing floats and rounding once
                        // could differ by one.
                        sum += (int)(terrain_GetHeight(2.0f * (float)vx, 2.0f * (float)vy, 1) * 10.0f);
                        count++;
                    }
                // Mismatches are counted and checked once a map, so a wrong rule gives one failure
                // and not thousands.
                if (terrain_GetHullGrid()[i * hw + j] != (uint8_t)(sum / count)) wrong++;
            }
        EXPECT_EQ(wrong, 0) << c.width << " x " << c.height;
        terrain_Free();
    }
}

// The water table is cleared by a new map, a new table and the end of a
// mission, wherever the last one wetted it: the far rows included.
TEST(TerrainWaterTable, EveryClearReachesTheRowsWrittenBefore) {
    std::vector<uint8_t> whole(256 * 256 * 8, 0);
    // Cells lie row by row, 8 bytes each: column 17 of row 200 starts at (200 x 256 + 17) x 8 =
    // 409736.
    auto wet = [&whole](int column, int row, float level) {
        byteorder_PutF32(&whole[((size_t)row * 256 + column) * 8], level);
        byteorder_PutU32(&whole[((size_t)row * 256 + column) * 8 + 4], 0xFF0000FFu);
    };
    wet(0, 0, 1.0f);
    wet(17, 200, 2.0f);
    wet(255, 255, 3.0f);
    std::vector<uint8_t> shortTable(8 * 8, 0);  // only row 0's first cells, dry
    struct Case {
        const char* what;
        // A plain function pointer takes only lambdas that capture nothing, so the short table is
        // handed in as an argument.
        void (*clear)(const std::vector<uint8_t>& shortTable);
    } cases[] = {
        {"a new map", [](const std::vector<uint8_t>&) { ASSERT_TRUE(terrain_Allocate(8, 8)); }},
        {"a shorter table", [](const std::vector<uint8_t>& t) { ASSERT_TRUE(terrain_SetWaterCells(t.data(), 64)); }},
        {"a refused table",
         [](const std::vector<uint8_t>& t) {
             testsupport::ReportCapture capture;
             EXPECT_FALSE(terrain_SetWaterCells(t.data(), 7));
         }},
        {"the mission's end", [](const std::vector<uint8_t>&) { terrain_Free(); }},
        {"a clear", [](const std::vector<uint8_t>&) { terrain_ClearWaterCells(); }},
    };
    for (const Case& c : cases) {
        // Water can be written cell by cell or as a whole table, and a clear has to reach the far
        // rows after either.
        for (bool byCell : {false, true}) {
            // The map is only 8 x 8, yet cell (255, 255) keeps its water: the water table does not
            // shrink with the map.
            ASSERT_TRUE(terrain_Allocate(8, 8));
            if (byCell) {
                terrain_SetWaterCell(17, 200, 2.0f, 1);
                terrain_SetWaterCell(255, 255, 3.0f, 1);
            } else {
                ASSERT_TRUE(terrain_SetWaterCells(whole.data(), (uint32_t)whole.size()));
                EXPECT_EQ(terrain_GetWaterCell(0, 0).level, 1.0f);
            }
            EXPECT_EQ(terrain_GetWaterCell(17, 200).level, 2.0f);
            EXPECT_EQ(terrain_GetWaterCell(255, 255).level, 3.0f);
            c.clear(shortTable);
            // The nine cells include those that were wetted and dry ones beside them. After the
            // mission's end they are read with no map allocated, and must still answer zero.
            for (int row : {0, 200, 255})
                for (int column : {0, 17, 255}) {
                    TerrainWaterCell cell = terrain_GetWaterCell(column, row);
                    EXPECT_EQ(cell.level, 0.0f) << c.what << " at " << column << ", " << row;
                    EXPECT_EQ(cell.colour, 0u) << c.what << " at " << column << ", " << row;
                }
        }
    }
    terrain_Free();
}

}  // namespace

// The map lists' climate and size words come from the text table by number,
// whatever a map header holds.
TEST(TerrainListTexts, ClimateAndSizeWordsByNumber) {
    // The words are compared with entries of the text table, so it has to be loaded first.
    ASSERT_TRUE(testsupport::LoadDemoTexts());
    struct ClimateCase {
        int climate, text;
    };
    // Climates 0 to 4 take the texts from 139 on, as 2 gives 139 + 2 = 141. Numbers outside that
    // range, negative or huge, share 144.
    const ClimateCase climates[] = {{0, 139}, {2, 141}, {4, 143}, {5, 144}, {-1, 144}, {1 << 30, 144}};
    for (const ClimateCase& c : climates)
        EXPECT_STREQ(terrain_GetClimateText(c.climate), text_GetText(c.text)) << c.climate;
    struct SizeCase {
        int width, height, text;
    };
    // Each limit belongs to the smaller word: 64 x 64 is still 716 and one more column makes it
    // 717. In the last case the sides multiply to 2^40, whose low 32 bits are zero, so a 32-bit
    // product would look like the 0 x 0 map and give 716.
    const SizeCase sizes[] = {
        {64, 64, 716},   {65, 64, 717},   {96, 96, 717}, {97, 96, 718},
        {128, 128, 718}, {129, 128, 719}, {0, 0, 716},   {1 << 20, 1 << 20, 719},  // no overflow into "small"
    };
    for (const SizeCase& c : sizes)
        EXPECT_STREQ(terrain_GetMapSizeText(c.width, c.height), text_GetText(c.text)) << c.width << "x" << c.height;
    // If every entry held the same words the comparisons above would pass for any number, so two
    // entries are checked to differ.
    EXPECT_STRNE(terrain_GetClimateText(0), terrain_GetClimateText(1));
    text_Shutdown();
}
