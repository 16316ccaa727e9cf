// The computer player's building spot: the square spiral from the free cell
// nearest the given one, in steps of 6 to 9 cells drawn from stream 1, on
// a small open ground where the answer can be worked out by hand.
#include <gtest/gtest.h>

#include <cstdlib>

#include "game/play/player.h"
#include "game/play/playerai.h"
#include "game/sim/dcbsbuild.h"
#include "game/sim/ground_fixture.h"
#include "shared/data/buildtree.h"

using namespace objtest;

namespace {

constexpr int kOutpost = 74;  // 3 x 3, no dependency

class PlayerAISpotTest : public GroundTest {
protected:
    PlayerAISpotTest() : GroundTest(64) {}
    void SetUp() override {
        GroundTest::SetUp();
        BuildGround();
        player_ClearCommands();
        playerai_StartMission();
    }
    void TearDown() override {
        player_ClearCommands();
        playerai_EndMission();
        GroundTest::TearDown();
    }
};

TEST_F(PlayerAISpotTest, TheSpiralTurnsWhereTheFirstStepIsTaken) {
    const uint32_t seed = 3;
    rand_Seed(1, seed);
    int step = rand_WholeNumber(1, 4) + 6;
    // The team's base, which every other building must stand near.
    ASSERT_NE(Make(kHeadquarters, 40.5f, 28.5f, 2), nullptr);
    // Start at (30, 30): the first move goes down y by one step, the second
    // down x (the search walks toward lower cells on its odd passes). A unit on the first spot sends the search on to the second.
    DCB* blocker = Make(kTroop, 30.5f, 30.5f - step, 2);
    ASSERT_NE(blocker, nullptr);
    ASSERT_EQ(dcb_CanPlaceBuilding(nullptr, Def(kOutpost), 2, 30, 30 - step, 0), 0);
    ASSERT_EQ(dcb_CanPlaceBuilding(nullptr, Def(kOutpost), 2, 30 - step, 30 - step, 0), 1);
    rand_Seed(1, seed);
    int x = 0, y = 0;
    ASSERT_EQ(playerai_FindBuildSpot(2, kOutpost, 30, 30, &x, &y), 1);
    EXPECT_EQ(x, 30 - step);
    EXPECT_EQ(y, 30 - step);

    // Without the blocker the first step is the spot.
    dcbs_RemoveDCB(blocker);
    rand_Seed(1, seed);
    ASSERT_EQ(playerai_FindBuildSpot(2, kOutpost, 30, 30, &x, &y), 1);
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 30 - step);

    // Placing through the task queues a Build there once the slot is available.
    int slot = Def(kOutpost)->buildPos & 0xFF;
    playerai_GetData()->teams[2].buildings[slot].available = 1;
    rand_Seed(1, seed);
    playerai_BuildSpecificBuilding(2, kOutpost, 30, 30);
    ASSERT_EQ(player_GetCommandCount(), 1);
    const PlayerCommand* c = player_GetCommand(0);
    EXPECT_EQ(c->kind, PLAYER_CMD_BUILD);
    EXPECT_EQ(c->value, kOutpost);
    EXPECT_EQ(c->x, 30);
    EXPECT_EQ(c->y, 30 - step);
    EXPECT_EQ(c->issuedByUser, 0);
}

// Ground ringed by blocked cells is open and of the start's cost, but no
// unit reaches it: a building there could never be fought over, so the
// search passes it by and takes the next spot.
TEST_F(PlayerAISpotTest, GroundTheStartCannotReachIsPassedBy) {
    const uint32_t seed = 3;
    rand_Seed(1, seed);
    int step = rand_WholeNumber(1, 4) + 6;
    const int fx = 30, fy = 30 - step;  // the first spot from (30, 30)
    for (int d = -3; d <= 3; d++) {
        Block(fx + d, fy - 3);
        Block(fx + d, fy + 3);
        Block(fx - 3, fy + d);
        Block(fx + 3, fy + d);
    }
    BuildGround();
    ASSERT_NE(Make(kHeadquarters, 40.5f, 28.5f, 2), nullptr);
    ASSERT_EQ(dcb_CanPlaceBuilding(nullptr, Def(kOutpost), 2, fx, fy, 0), 1);
    CostMapContainer* c = costmapserver_Get();
    const RegionMap* regions = costmap_GetRegionMap(c, COSTMAP_SET_GROUND, COSTMAP_UNIT_NORMAL);
    ASSERT_NE(regionmap_GetRegion(regions, fx, fy), regionmap_GetRegion(regions, 30, 30));
    rand_Seed(1, seed);
    int x = 0, y = 0;
    ASSERT_EQ(playerai_FindBuildSpot(2, kOutpost, 30, 30, &x, &y), 1);
    EXPECT_EQ(x, 30 - step);
    EXPECT_EQ(y, 30 - step);
}

// A unit defending a mine far from every base asks for a forward base there;
// once a base stands near the mine the defenders are released instead.
TEST_F(PlayerAISpotTest, ADefendedMineFarFromTheBasesGetsAForwardBase) {
    playerai_InitalizeTeamData(2, Def(kHeadquarters)->mega_faction);
    PlayerAITeam& t = playerai_GetData()->teams[2];
    ASSERT_NE(t.forwardBaseDef, 0);
    const ObjDef* forward = Def(t.forwardBaseDef);
    t.buildings[forward->buildPos & 0xFF].available = 1;
    DCB* hq = Make(kHeadquarters, 50.5f, 50.5f, 2);
    hq->flags &= ~DCBF_CONSTRUCTING;
    DCB* mine = Make(OBJDEF_ID_PLAT_MINE, 14.5f, 14.5f, 0);
    ASSERT_NE(mine, nullptr);
    // Two defenders by the mine ask once; one far away asks nothing.
    DCB* defenders[3];
    const float at[3][2] = {{18.5f, 14.5f}, {14.5f, 18.5f}, {40.5f, 14.5f}};
    for (int i = 0; i < 3; i++) {
        defenders[i] = Make(kTroop, at[i][0], at[i][1], 2);
        defenders[i]->extra->command.kind = AIFUNC_DEFEND;
    }
    ASSERT_LT(dcb_DistanceToDCB(defenders[0], mine), 100);
    ASSERT_GE(dcb_DistanceToDCB(defenders[2], mine), 100);
    playerai_RefreshLists();

    EXPECT_EQ(playerai_CheckForwardBase(2, forward->cost - 1), 0);
    EXPECT_EQ(player_GetCommandCount(), 0);
    EXPECT_EQ(playerai_CheckForwardBase(2, forward->cost * 3), forward->cost);
    ASSERT_EQ(player_GetCommandCount(), 1);
    const PlayerCommand* c = player_GetCommand(0);
    EXPECT_EQ(c->kind, PLAYER_CMD_BUILD);
    EXPECT_EQ(c->value, t.forwardBaseDef);
    EXPECT_LE(abs(c->x - 14), 20);
    EXPECT_LE(abs(c->y - 14), 20);
    for (DCB* d : defenders) EXPECT_EQ(d->extra->command.kind, AIFUNC_DEFEND);

    // A base by the mine: no forward base, and every defender of the team is released.
    player_ClearCommands();
    DCB* near = Make(kHeadquarters, 14.5f, 24.5f, 2);
    ASSERT_NE(near, nullptr);
    near->flags &= ~DCBF_CONSTRUCTING;
    ASSERT_LE(dcb_DistanceToDCB(near, mine), 224);
    playerai_RefreshLists();
    EXPECT_EQ(playerai_CheckForwardBase(2, forward->cost * 3), 0);
    EXPECT_EQ(player_GetCommandCount(), 0);
    for (DCB* d : defenders) EXPECT_NE(d->extra->command.kind, AIFUNC_DEFEND);
}

}  // namespace
