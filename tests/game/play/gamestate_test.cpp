// The game-state check: each term taken from its module, the Game term their
// sum, and the names peers print when two machines disagree.
#include "game/play/gamestate.h"
#include "game/sim/dcbs.h"
#include "support/objects_fixture.h"

namespace {

using GameStateTest = objtest::ObjectsTest;

TEST_F(GameStateTest, TheGameTermSumsTheTermsAfterIt) {
    GameStateCheck before;
    gamestate_Compute(&before, 12);
    EXPECT_EQ(before.frame, 12u);
    EXPECT_EQ(before.components[GAMESTATE_NULL], 0);
    EXPECT_EQ((uint32_t)before.components[GAMESTATE_TEAMMGR], teammgr_ComputeTeamListCRC());
    EXPECT_EQ((uint32_t)before.components[GAMESTATE_DCBS], dcbs_ComputeChecksum());
    EXPECT_EQ((uint32_t)before.components[GAMESTATE_RAND], rand_GetState(1));
    uint32_t sum = 0;
    for (int i = GAMESTATE_TEAMMGR; i < GAMESTATE_TERMS; i++) sum += (uint32_t)before.components[i];
    EXPECT_EQ((uint32_t)before.components[GAMESTATE_GAME], sum);
    EXPECT_EQ(gamestate_GetChecksum(), sum);

    // A new object and a draw from the synchronised stream each show in their own term.
    ASSERT_NE(Make(objtest::kTroop), nullptr);
    rand_WholeNumber(1, 6);
    GameStateCheck after;
    gamestate_Compute(&after, 12);
    EXPECT_NE(after.components[GAMESTATE_DCBS], before.components[GAMESTATE_DCBS]);
    EXPECT_NE(after.components[GAMESTATE_RAND], before.components[GAMESTATE_RAND]);
    EXPECT_NE(after.components[GAMESTATE_GAME], before.components[GAMESTATE_GAME]);
}

TEST(GameStateNames, EveryTermIsNamedAndOthersAreUnknown) {
    const char* expected[] = {"Null", "Game", "TeamMgr", "DCBS", "ScriptBin", "PlayerAI", "Rand"};
    for (int i = 0; i < GAMESTATE_TERMS; i++) EXPECT_STREQ(gamestate_GetTermName(i), expected[i]);
    EXPECT_STREQ(gamestate_GetTermName(7), "Unknown (7)");
    EXPECT_STREQ(gamestate_GetTermName(-1), "Unknown (-1)");
}

}  // namespace
