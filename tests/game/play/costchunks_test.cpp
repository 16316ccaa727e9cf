// The cost and sky chunks as the map reader applies them to the
// simulation's cost maps.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/sim/costmap.h"
#include "shared/world/terrain.h"
#include "support/bms_fixture.h"

namespace {

// The map reader: COST version 1 leaves the air set as the container made it,
// and a CSKY chunk read before any container does nothing.
using bmstest::BmsTest;
TEST_F(BmsTest, CostChunksBuildTheSetsTheyCover) {
    struct Case {
        const char* what;
        uint32_t costVersion;
        bool skyFirst;
        bool airComputed;
    } cases[] = {
        {"COST 1 then CSKY", 1, false, true},
        {"CSKY before COST 1", 1, true, false},
        {"CSKY before COST 0", 0, true, true},
    };
    for (const Case& k : cases) {
        std::vector<bmstest::Chunk> chunks = MapChunks(bmstest::kSkirmish);
        auto sky =
            std::find_if(chunks.begin(), chunks.end(), [](const bmstest::Chunk& x) { return x.id == BMS_ID_CSKY; });
        ASSERT_NE(sky, chunks.end());
        bmstest::Chunk skyChunk = *sky;
        chunks.erase(sky);
        auto cost =
            std::find_if(chunks.begin(), chunks.end(), [](const bmstest::Chunk& x) { return x.id == BMS_ID_COST; });
        ASSERT_NE(cost, chunks.end());
        cost->version = k.costVersion;
        chunks.insert(k.skyFirst ? cost : cost + 1, skyChunk);
        ASSERT_TRUE(LoadChunks(chunks)) << k.what << AllReports();
        CostMapContainer* c = costmapserver_Get();
        ASSERT_TRUE(c->initialised) << k.what;
        const uint8_t* air = costmap_GetLayer(c, COSTMAP_LAYER_MAP, COSTMAP_SET_AIR, COSTMAP_UNIT_NORMAL);
        const uint8_t* ground = costmap_GetLayer(c, COSTMAP_LAYER_MAP, COSTMAP_SET_GROUND, COSTMAP_UNIT_NORMAL);
        int mid = (c->height / 2) * c->width + c->width / 2;
        EXPECT_EQ(air[0], k.airComputed ? 255 : 0) << k.what;
        EXPECT_EQ(ground[0], 255) << k.what;
        EXPECT_NE(ground[mid], 0) << k.what;
        // The large units' final layers of the computed sets are what their
        // computation gives (the reader copies them from the large map layers).
        size_t cells = (size_t)c->width * (size_t)c->height;
        for (int set : {COSTMAP_SET_GROUND, COSTMAP_SET_AIR}) {
            if (set == COSTMAP_SET_AIR && !k.airComputed) continue;
            const uint8_t* final = costmap_GetLayer(c, COSTMAP_LAYER_FINAL, set, COSTMAP_UNIT_LARGE);
            std::vector<uint8_t> loaded(final, final + cells);
            costmap_ComputeLargeUnitLayer(c, COSTMAP_LAYER_FINAL, set);
            EXPECT_TRUE(std::equal(loaded.begin(), loaded.end(), final)) << k.what << " set " << set;
        }
        costmapserver_Shutdown();
    }
    terrain_Free();
}

}  // namespace
