// The terrain's editor operations: size records and chunk counts, resetting
// the maps, the steep-texture remap, the detail patches' scatter (seeded, so
// one map and one seed give one table), their classes and heights, and the
// rebuild hook.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "shared/world/terrain.h"
#include "support/report_capture.h"

namespace {

class TerrainEditOpsTest : public ::testing::Test {
protected:
    void TearDown() override {
        terrain_SetRebuildHook(nullptr);
        terrain_Free();
    }
    // Sets the four corners of cell (x, y).
    static void Corners(int x, int y, uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
        terrain_SetHeightByte(x, y, a);
        terrain_SetHeightByte(x + 1, y, b);
        terrain_SetHeightByte(x, y + 1, c);
        terrain_SetHeightByte(x + 1, y + 1, d);
    }
    static void SetTexture(int x, int y, uint8_t id) {
        const TerrainSize* s = terrain_GetSize();
        std::vector<uint8_t> ids(terrain_GetTextureMap(), terrain_GetTextureMap() + s->width * s->height);
        ids[(size_t)(y * s->width + x)] = id;
        ASSERT_TRUE(terrain_SetTextureMap(ids.data(), (uint32_t)ids.size()));
    }
};

TEST_F(TerrainEditOpsTest, SetSizeRecordsChunksPowersAndMargins) {
    struct Case {
        int width, height;
        int columns, rows;
        int width2, height2;
    } cases[] = {
        {128, 96, 4, 3, 128, 128}, {64, 64, 2, 2, 64, 64}, {160, 224, 5, 7, 256, 256}, {256, 32, 8, 1, 256, 32}};
    for (const Case& c : cases) {
        ASSERT_TRUE(terrain_SetSize(c.width, c.height, 1, 2, 3, 4)) << c.width;
        EXPECT_EQ(terrain_GetChunkColumns(), c.columns) << c.width;
        EXPECT_EQ(terrain_GetChunkRows(), c.rows) << c.width;
        const TerrainSize* s = terrain_GetSize();
        EXPECT_EQ(s->width2, c.width2);
        EXPECT_EQ(s->height2, c.height2);
        EXPECT_EQ(s->marginHighY, 1);
        EXPECT_EQ(s->marginHighX, 2);
        EXPECT_EQ(s->marginLowY, 3);
        EXPECT_EQ(s->marginLowX, 4);
    }
    testsupport::ReportCapture capture;
    EXPECT_FALSE(terrain_SetSize(300, 64, 0, 0, 0, 0));
    EXPECT_FALSE(terrain_SetSize(64, 64, -1, 0, 0, 0));
    EXPECT_EQ(terrain_GetSize()->width, 256);  // refused sizes change nothing
}

TEST_F(TerrainEditOpsTest, SetSizeOfAnAllocatedMapKeepsTheArraysInStep) {
    ASSERT_TRUE(terrain_Allocate(64, 64));
    terrain_SetHeightByte(3, 3, 90);
    ASSERT_TRUE(terrain_SetSize(64, 64, 0, 0, 0, 0));  // same size: the maps stay
    EXPECT_EQ(terrain_GetHeightMap()[3 * 65 + 3], 90);
    // A new size brings maps of that size, so no query reads past them.
    ASSERT_TRUE(terrain_SetSize(128, 96, 0, 0, 0, 0));
    std::vector<uint8_t> heights(129 * 97, 70);
    EXPECT_TRUE(terrain_SetHeightMap(heights.data(), (uint32_t)heights.size()));
    EXPECT_FLOAT_EQ(terrain_GetHeight(250.0f, 190.0f, 0), 7.0f);
}

TEST_F(TerrainEditOpsTest, ResetMapsAndRebuildAll) {
    ASSERT_TRUE(terrain_Allocate(32, 32));
    Corners(4, 4, 200, 200, 200, 200);
    SetTexture(5, 5, 7);
    terrain_SetWaterCell(2, 2, 9.0f, 0xFF0000FFu);
    static int rebuilt;
    rebuilt = 0;
    terrain_SetRebuildHook([] { rebuilt++; });
    terrain_RebuildAll();
    EXPECT_EQ(rebuilt, 1);
    EXPECT_GT(terrain_GetHullGrid()[1 * terrain_GetHullWidth() + 1], 64);  // the hill reaches the hull

    terrain_ResetMaps();
    for (int i = 0; i < 33 * 33; i++) ASSERT_EQ(terrain_GetHeightMap()[i], 64) << i;
    for (int i = 0; i < 32 * 32; i++) ASSERT_EQ(terrain_GetTextureMap()[i], 0) << i;
    EXPECT_EQ(terrain_GetWaterCell(2, 2).level, 0.0f);
    terrain_RebuildAll();
    EXPECT_EQ(rebuilt, 2);
    for (int i = 0; i < terrain_GetHullWidth() * terrain_GetHullHeightCount(); i++)
        ASSERT_EQ(terrain_GetHullGrid()[i], 64) << i;
}

TEST_F(TerrainEditOpsTest, SteepCellsTakeTheirFamilysSteepTexture) {
    struct Case {
        uint8_t corner;  // the fourth corner; the others are 60
        uint8_t id, expect;
    } cases[] = {
        {69, 2, 9},   {69, 13, 12}, {69, 6, 5},   {69, 10, 9},
        {69, 20, 9},  {69, 27, 9},  {69, 30, 30},  // no texture: left alone
        {68, 2, 2},                                // a span of 0.8 is not steep
        {60, 13, 13},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(terrain_Allocate(8, 8));
        Corners(3, 3, 60, 60, 60, c.corner);
        SetTexture(3, 3, c.id);
        SetTexture(0, 0, c.id);  // flat: never remapped
        terrain_RemapTextureIds();
        EXPECT_EQ(terrain_GetTextureMap()[3 * 8 + 3], c.expect) << (int)c.corner << " " << (int)c.id;
        EXPECT_EQ(terrain_GetTextureMap()[0], c.id);
    }
}

TEST_F(TerrainEditOpsTest, DetailPatchesFollowTheSeed) {
    ASSERT_TRUE(terrain_Allocate(64, 64));
    for (int x = 10; x < 20; x++) SetTexture(x, 10, 3);  // a strip whose edges do not qualify
    ASSERT_EQ(terrain_ScatterDetailPatches(0, 7), 0);    // density 0: no cell passes
    int count = terrain_ScatterDetailPatches(20, 1234);
    ASSERT_GT(count, 0);
    std::vector<TerrainDetailPatch> first(terrain_GetDetailPatches(), terrain_GetDetailPatches() + count);
    ASSERT_EQ(terrain_ScatterDetailPatches(20, 1234), count);
    EXPECT_EQ(0, memcmp(first.data(), terrain_GetDetailPatches(), sizeof(TerrainDetailPatch) * (size_t)count));
    for (const TerrainDetailPatch& p : first) {
        // The corners lie in the cell's quadrant, in the order (X, Y + 1),
        // (X + 1, Y + 1), (X, Y), (X + 1, Y).
        float X = p.x[2], Y = p.y[2];
        EXPECT_TRUE(X == 2.0f * p.cellX || X == 2.0f * p.cellX + 1.0f);
        EXPECT_TRUE(Y == 2.0f * p.cellY || Y == 2.0f * p.cellY + 1.0f);
        EXPECT_EQ(p.x[1], X + 1.0f);
        EXPECT_EQ(p.y[0], Y + 1.0f);
        EXPECT_FLOAT_EQ(p.z[0], 6.4f);
        EXPECT_EQ(p.chunk, p.cellX / 32 + (p.cellY / 32) * 2);
        EXPECT_FLOAT_EQ(p.u[1] - p.u[0], 0.5f);
        EXPECT_FLOAT_EQ(p.v[2] - p.v[0], 0.5f);
        EXPECT_FLOAT_EQ(p.normal[2] * p.normal[2], 1.0f);  // flat ground: straight up or down
        // A cell on the strip's ends differs from a neighbour inside the border.
        EXPECT_FALSE(p.cellY == 10 && (p.cellX == 10 || p.cellX == 19));
        EXPECT_FALSE(p.cellY == 9 && p.cellX >= 10 && p.cellX < 20);
    }
    // Another seed gives another table.
    int other = terrain_ScatterDetailPatches(20, 99);
    EXPECT_TRUE(other != count ||
                memcmp(first.data(), terrain_GetDetailPatches(), sizeof(TerrainDetailPatch) * (size_t)count) != 0);
    // Every cell qualifying, the table stops at 500.
    EXPECT_EQ(terrain_ScatterDetailPatches(100, 5), TERRAIN_MAX_DETAIL_PATCHES);
}

TEST_F(TerrainEditOpsTest, DetailPatchClassesAndHeights) {
    ASSERT_TRUE(terrain_Allocate(64, 64));
    int count = terrain_ScatterDetailPatches(100, 42);
    ASSERT_EQ(count, TERRAIN_MAX_DETAIL_PATCHES);
    const TerrainDetailPatch* patches = terrain_GetDetailPatches();
    const TerrainDetailPatch& marked = patches[17];
    SetTexture(marked.cellX, marked.cellY, 4);
    terrain_ClassifyDetailPatches();
    int low = 0, high = 0;
    for (int i = 0; i < count; i++) {
        const TerrainDetailPatch& p = patches[i];
        int expect = (p.cellX == marked.cellX && p.cellY == marked.cellY) ? 2 : (p.variant > 3 ? 1 : 0);
        ASSERT_EQ(p.state, expect) << i;
        (p.variant > 3 ? high : low)++;
    }
    EXPECT_GT(low, 0);
    EXPECT_GT(high, 0);
    // Heights are taken again only when asked.
    int cx = (int)patches[0].x[0] / 2, cy = (int)patches[0].y[0] / 2;
    for (int dy = 0; dy <= 1; dy++)
        for (int dx = 0; dx <= 1; dx++) terrain_SetHeightByte(cx + dx, cy + dy, 100);
    EXPECT_FLOAT_EQ(patches[0].z[0], 6.4f);
    terrain_RefreshDetailPatches();
    EXPECT_FLOAT_EQ(patches[0].z[0], terrain_GetHeight(patches[0].x[0], patches[0].y[0], 0));
    EXPECT_NE(patches[0].z[0], 6.4f);
}

}  // namespace
