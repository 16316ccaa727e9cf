// The ground a map brings: maps from before the cost chunks take their cost
// maps and occupancy grids from the water chunk. The ground's life through a
// mission is tried beside the other mission cases
// (tests/game/whole/play/missionground_test.cpp).
#include <gtest/gtest.h>

#include "game/sim/costmap.h"
#include "game/sim/dcbmap.h"
#include "shared/world/terrain.h"
#include "support/bms_fixture.h"

namespace {

// Maps from before the cost chunks take their cost maps and occupancy grids
// from the water chunk; one too short for the grid is refused.
using bmstest::BmsTest;
TEST_F(BmsTest, OldWaterChunksBringTheCostMaps) {
    for (bool shortChunk : {false, true}) {
        std::vector<bmstest::Chunk> chunks = MapChunks(bmstest::kSkirmish);
        std::erase_if(chunks, [](const bmstest::Chunk& x) { return x.id == BMS_ID_COST || x.id == BMS_ID_CSKY; });
        bmstest::Chunk* water = bmstest::Find(chunks, BMS_ID_WCEL);
        ASSERT_NE(water, nullptr);
        water->version = 1;
        if (shortChunk) water->body.resize(64);
        ClearReports();
        int loaded = LoadChunks(chunks);
        EXPECT_EQ(loaded != 0, !shortChunk) << AllReports();
        if (shortChunk) {
            EXPECT_TRUE(Saw("Cost source of 64 bytes")) << AllReports();
            continue;
        }
        CostMapContainer* c = costmapserver_Get();
        ASSERT_TRUE(c->initialised);
        EXPECT_EQ(dcbmap_GetWidth(), c->width);
        const uint8_t* air = costmap_GetLayer(c, COSTMAP_LAYER_MAP, COSTMAP_SET_AIR, COSTMAP_UNIT_NORMAL);
        EXPECT_EQ(air[0], 255);
    }
    dcbmap_Free();
    costmapserver_Shutdown();
    terrain_Free();
}

}  // namespace
