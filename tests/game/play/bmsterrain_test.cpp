// The map reader hands the terrain and water chunks to the terrain, and
// refuses maps whose terrain chunks do not fit the size they declare.
#include <gtest/gtest.h>

#include <cstring>

#include "shared/world/terrain.h"
#include "support/bms_fixture.h"

namespace {

using namespace bmstest;

// The expected values are read back from the edited chunks, not written as constants, so only the
// margin and the water cell depend on fixed numbers.
TEST_F(BmsTest, MapLoadBuildsTheTerrainFromItsChunks) {
    std::vector<Chunk> chunks = MapChunks(kSkirmish);
    Chunk* gen = Find(chunks, BMS_ID_GEN);
    Chunk* hmap = Find(chunks, BMS_ID_HMAP);
    Chunk* wcel = Find(chunks, BMS_ID_WCEL);
    ASSERT_TRUE(gen && hmap && wcel);
    // A margin and one water cell of our own, so both are seen to arrive.
    byteorder_PutU16(&gen->body[26], 2);
    // Cells are stored row by row, 256 to a row and 8 bytes each: cell x 5, y 3 starts at (3 * 256
    // + 5) * 8 = 6184, its level first and its colour at 6188.
    byteorder_PutF32(&wcel->body[(3 * 256 + 5) * 8], 9.5f);
    byteorder_PutU32(&wcel->body[(3 * 256 + 5) * 8 + 4], 0xFFC01010u);
    ASSERT_TRUE(LoadChunks(chunks)) << AllReports();
    ASSERT_TRUE(terrain_IsAllocated());
    const TerrainSize* size = terrain_GetSize();
    EXPECT_EQ((uint32_t)size->width, byteorder_GetU32(&gen->body[0]));
    EXPECT_EQ((uint32_t)size->height, byteorder_GetU32(&gen->body[4]));
    EXPECT_EQ(size->marginLowX, 2);
    // Heights belong to cell corners, hence one more than the cells each way. The size must match
    // before memcmp reads that many bytes from the terrain.
    ASSERT_EQ(hmap->body.size(), (size_t)(size->width + 1) * (size_t)(size->height + 1));
    EXPECT_EQ(memcmp(terrain_GetHeightMap(), hmap->body.data(), hmap->body.size()), 0);
    EXPECT_FLOAT_EQ(terrain_GetWaterCell(5, 3).level, 9.5f);
    EXPECT_EQ(terrain_GetWaterCell(5, 3).colour, 0xFFC01010u);
    // The division drops the remainder: a width of 130 would give 33.
    EXPECT_EQ(terrain_GetHullWidth(), size->width / 4 + 1);
    terrain_Free();
}

TEST_F(BmsTest, BadTerrainChunksRefuseTheMap) {
    struct Case {
        const char* what;
        uint32_t id;
        void (*edit)(std::vector<uint8_t>&);
        const char* report;
    } cases[] = {
        {"margins as wide as the map", BMS_ID_GEN,
         [](std::vector<uint8_t>& b) {
             // The margin is a 16-bit field, so the 32-bit width is narrowed to fit it.
             uint16_t width = (uint16_t)byteorder_GetU32(&b[0]);
             byteorder_PutU16(&b[22], width);
         },
         "margins"},
        {"a water table of part of a cell", BMS_ID_WCEL, [](std::vector<uint8_t>& b) { b.resize(b.size() - 3); },
         "Water"},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps one case's damage out of the next.
        std::vector<Chunk> chunks = MapChunks(kSkirmish);
        Chunk* chunk = Find(chunks, c.id);
        ASSERT_NE(chunk, nullptr) << c.what;
        c.edit(chunk->body);
        // Otherwise a report left by the previous case could satisfy the check below.
        ClearReports();
        EXPECT_FALSE(LoadChunks(chunks)) << c.what;
        EXPECT_TRUE(Saw(c.report)) << c.what << "\n" << AllReports();
        EXPECT_FALSE(testsupport::ReportCapture::SawAnyAtOrBelow(ERROR_LEVEL_ERROR)) << c.what << "\n" << AllReports();
    }
    terrain_Free();
}

}  // namespace
