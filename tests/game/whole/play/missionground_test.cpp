// The ground's life through a mission: the start builds terrain, cost maps,
// region maps and occupancy grids from the map; the end frees them all.
#include <gtest/gtest.h>

#include "game/play/gameloop.h"
#include "game/sim/costmap.h"
#include "game/sim/dcbmap.h"
#include "shared/world/terrain.h"
#include "support/mission_fixture.h"

namespace {

using missiontest::MissionTest;

TEST_F(MissionTest, StartBuildsTheGroundAndEndFreesIt) {
    SetMap("Twin Fords.bms", MISSION_TYPE_STANDALONE);
    ASSERT_EQ(Start(), MAIN_STATE_MISSION) << AllReports();
    ASSERT_TRUE(terrain_IsAllocated());
    CostMapContainer* c = costmapserver_Get();
    ASSERT_TRUE(c->initialised);
    EXPECT_EQ(c->width, 2 * terrain_GetSize()->width2);
    EXPECT_EQ(c->height, 2 * terrain_GetSize()->height2);
    EXPECT_EQ(dcbmap_GetWidth(), c->width);
    // The region maps were labelled: the middle of the map lies in a region.
    for (int set : {COSTMAP_SET_GROUND, COSTMAP_SET_AIR}) {
        const RegionMap* r = costmap_GetRegionMap(c, set, COSTMAP_UNIT_NORMAL);
        int centre = r->cells[(c->height / 2) * c->width + c->width / 2];
        EXPECT_GE(centre, 1) << set;
        EXPECT_EQ(r->counts[0], 0) << set;
    }
    EXPECT_NE(costmap_GroundFinalCrc(), 0u);
    gameloop_RequestState(MAIN_STATE_ENDMISSION);
    gameloop_UpdateState();
    EXPECT_FALSE(terrain_IsAllocated());
    EXPECT_FALSE(costmapserver_Get()->initialised);
    EXPECT_EQ(dcbmap_GetWidth(), 0);
}

}  // namespace
