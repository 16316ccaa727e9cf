// Game-object tests on a small open ground: the terrain, the cost maps and
// the occupancy grid of a square map, with cells that a test blocks before
// it builds the layers and region maps.
#pragma once
#include <vector>

#include "game/sim/costmap.h"
#include "game/sim/dcbmap.h"
#include "game/sim/dcbs.h"
#include "shared/world/terrain.h"
#include "support/objects_fixture.h"

namespace objtest {

class GroundTest : public ObjectsTest {
protected:
    explicit GroundTest(int side = 32) : side(side) {}
    void SetUp() override {
        ObjectsTest::SetUp();
        ASSERT_TRUE(terrain_Allocate(side / 2, side / 2));
        ASSERT_TRUE(costmapserver_init(side, side));
        ASSERT_TRUE(dcbmap_Init(side, side));
        source.assign((size_t)side * side, 0);
    }
    void TearDown() override {
        dcbs_RemoveAllDCBs();
        dcbmap_Free();
        costmapserver_Shutdown();
        terrain_Free();
        ObjectsTest::TearDown();
    }
    void Block(int x, int y) { source[(size_t)y * side + x] = COSTMAP_BLOCKED; }
    // Builds every layer and region map from the source cells.
    void BuildGround() {
        CostMapContainer* c = costmapserver_Get();
        for (int set : {COSTMAP_SET_GROUND, COSTMAP_SET_AIR}) {
            ASSERT_TRUE(costmap_compute(c, set, source.data(), (uint32_t)source.size()));
            costmap_ComputeLargeUnitLayer(c, COSTMAP_LAYER_MAP, set);
            costmap_ComputeLargeUnitLayer(c, COSTMAP_LAYER_FINAL, set);
        }
        costmapserver_RebuildRegions();
    }
    const int side;
    std::vector<uint8_t> source;
};

}  // namespace objtest
