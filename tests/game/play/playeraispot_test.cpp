// The computer player's building spot: the square spiral from the free cell
// nearest the given one, in steps of 6 to 9 cells drawn from stream 1, on
// a small open ground where the answer can be worked out by hand.
#include <gtest/gtest.h>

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

}  // namespace
