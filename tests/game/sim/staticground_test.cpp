// The ground under buildings, decorations and props: a static object that
// goes frees its cells on the cost and region maps, except the cells that
// another static object or the ground itself still blocks, so the maps equal
// those a game loaded afterwards builds from what stands.
#include "game/sim/costmap.h"
#include "game/sim/dcb.h"
#include "game/sim/regionmap.h"
#include "ground_fixture.h"

using namespace objtest;

namespace {

class StaticGroundTest : public GroundTest {
protected:
    int MapCost(int x, int y) {
        CostMapContainer* c = costmapserver_Get();
        return costmap_GetLayer(c, COSTMAP_LAYER_MAP, COSTMAP_SET_GROUND, COSTMAP_UNIT_NORMAL)[(y << c->shift) + x];
    }
    int Region(int x, int y) {
        return regionmap_GetRegion(costmap_GetRegionMap(costmapserver_Get(), COSTMAP_SET_GROUND, COSTMAP_UNIT_NORMAL),
                                   x, y);
    }
};

TEST_F(StaticGroundTest, ARemovedBuildingFreesOnlyTheGroundNothingElseHolds) {
    Block(9, 9);  // rock under the building's footprint
    BuildGround();
    DCB* building = Make(kBuilding, 10.5f, 10.5f);
    ASSERT_NE(building, nullptr);
    int32_t rect[4];
    dcb_GetFootprintRect(rect, building);
    ASSERT_LE(rect[0], 9);
    ASSERT_GT(rect[2], 11);  // wide enough for the rock, the tree and a free cell
    const int treeX = rect[2] - 1, treeY = rect[1] - 1;
    DCB* tree = Make(kDecoration, treeX + 0.5f, treeY + 0.5f, 0);
    ASSERT_NE(tree, nullptr);
    const int freeX = rect[0] + 1, freeY = rect[1] - 1;
    ASSERT_FALSE(freeX == treeX && freeY == treeY);
    ASSERT_FALSE(freeX == 9 && freeY == 9);
    EXPECT_EQ(MapCost(freeX, freeY), COSTMAP_BLOCKED);
    dcbs_RemoveDCB(building);
    struct Case {
        const char* what;
        int x, y;
        bool blocked;
    } cases[] = {
        {"the building's own cell", freeX, freeY, false},
        {"the tree standing on the footprint", treeX, treeY, true},
        {"rock under the footprint", 9, 9, true},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(MapCost(k.x, k.y) == COSTMAP_BLOCKED, k.blocked) << k.what;
        EXPECT_EQ(Region(k.x, k.y) == REGIONMAP_BLOCKED, k.blocked) << k.what;
    }
    // The freed cell joins the open ground around the building.
    EXPECT_EQ(Region(freeX, freeY), Region(rect[2] + 2, rect[1] + 2));
}

}  // namespace
