// A building's own upgrade (one whose units name a building): the team
// record never keeps it, so the building that took it is what refuses a
// second research, and its rank never passes the last row of its sets.
#include <gtest/gtest.h>

#include "game/play/imports.h"
#include "game/play/player.h"
#include "game/play/playerexec.h"
#include "game/sim/dcb.h"
#include "game/sim/dcbsbuild.h"
#include "game/sim/unitstate.h"
#include "shared/data/upgrade.h"
#include "support/objects_fixture.h"

using namespace objtest;

namespace {

constexpr int kRampartsID = 125;  // Stone Ramparts: the Stronghold takes equipment 71 in its second slot

class BuildingUpgradeTest : public ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        player_Init();
        for (int t = 1; t < TEAM_COUNT; t++) teammgr_GetTeam(t)->controller = TEAM_CONTROLLER_PLAYER;
        hq = Make(kHeadquarters, 30.5f, 30.5f, 1);
        ASSERT_NE(hq, nullptr);
        hq->flags &= ~DCBF_CONSTRUCTING;
        ramparts = upgrade_GetUpgradeByID(kRampartsID);
        ASSERT_NE(ramparts, nullptr);
        ASSERT_TRUE(upgrade_UpgradesBuilding(ramparts));
        teammgr_GetTeam(1)->plat = 1000;
        kept = *playimports_Get();
        PlayImports t = kept;
        t.playErrorSound = [] { errorSounds++; };
        playimports_Set(&t);
    }
    void TearDown() override {
        playimports_Set(&kept);
        player_RemoveAllPlayers();
        player_ClearCommands();
        ObjectsTest::TearDown();
    }
    // The person's Upgrade command; the queue then runs to its end.
    int Research(int upgradeID) {
        PlayerCommand c{};
        c.kind = PLAYER_CMD_UPGRADE;
        c.team = 1;
        c.ids[c.count++] = hq->id;
        c.value = upgradeID;
        player_ExecuteCommand(&c);
        int queued = dcbs_GetBuildQueueCount(hq);
        for (int f = 0; f < 20000 && dcbs_GetBuildQueueCount(hq) > 0; f++) dcbs_UpdateProduction(hq);
        return queued;
    }
    DCB* hq = nullptr;
    const Upgrade* ramparts = nullptr;
    PlayImports kept{};
    static inline int errorSounds = 0;
};

TEST_F(BuildingUpgradeTest, TheSameBuildingUpgradeIsResearchedOnceAtABuilding) {
    int rank = hq->extra->rank;
    ClearReports();
    EXPECT_EQ(dcbs_BuildingCarriesUpgrade(hq, ramparts), 0);
    ASSERT_EQ(Research(kRampartsID), 1);
    EXPECT_EQ(hq->extra->rank, rank + 1);
    EXPECT_EQ(dcbs_BuildingCarriesUpgrade(hq, ramparts), 1);
    EXPECT_EQ(teammgr_GetTeam(1)->plat, 1000 - ramparts->researchCost);

    // Twice more: refused as the queue refuses it, nothing paid, the rank
    // kept, and never a rank outside the sets.
    int clicks = errorSounds;
    for (int again = 0; again < 2; again++) {
        EXPECT_EQ(Research(kRampartsID), 0);
        EXPECT_EQ(dcb_AddToBuildQueue(hq, 0, kRampartsID, 0), 0);
    }
    EXPECT_EQ(errorSounds, clicks + 2);
    EXPECT_EQ(hq->extra->rank, rank + 1);
    EXPECT_EQ(teammgr_GetTeam(1)->plat, 1000 - ramparts->researchCost);
    EXPECT_EQ(Count("Illegal rank"), 0) << AllReports();

    // Another Stronghold of the team has not taken it: it may.
    DCB* second = Make(kHeadquarters, 60.5f, 60.5f, 1);
    ASSERT_NE(second, nullptr);
    second->flags &= ~DCBF_CONSTRUCTING;
    EXPECT_EQ(dcbs_BuildingCarriesUpgrade(second, ramparts), 0);
    EXPECT_EQ(dcb_AddToBuildQueue(second, 0, kRampartsID, 0), 1);
}

TEST_F(BuildingUpgradeTest, AResearchThatEndsAtABuildingThatHasItIsRefunded) {
    // Queued before the building took it (as a saved game may hold it).
    ASSERT_EQ(dcb_AddToBuildQueue(hq, 0, kRampartsID, 0), 1);
    dcbs_ExecuteUpgrade(1, hq, kRampartsID);
    int rank = hq->extra->rank;
    int32_t plat = teammgr_GetTeam(1)->plat;
    hq->flags |= DCBF_PRODUCING;
    for (int f = 0; f < 20000 && dcbs_GetBuildQueueCount(hq) > 0; f++) dcbs_UpdateProduction(hq);
    EXPECT_EQ(dcbs_GetBuildQueueCount(hq), 0);
    EXPECT_EQ(teammgr_GetTeam(1)->plat, plat + ramparts->researchCost);
    EXPECT_EQ(hq->extra->rank, rank);
}

// Different building upgrades at one building (data may name several): the
// rank stops at 3 and the level at the first level of the last valid local
// rank, so the building's local rank stays within its sets.
TEST_F(BuildingUpgradeTest, RanksStopWithinTheSetsWhateverIsResearched) {
    ClearReports();
    int levels[4] = {};
    for (int k = 0; k < 4; k++) {
        hq->extra->upgradeSlots[0] = nullptr;  // as a different upgrade would find it
        hq->extra->upgradeSlots[1] = nullptr;
        dcbs_ExecuteUpgrade(1, hq, kRampartsID);
        levels[k] = hq->extra->level;
        EXPECT_GE(dcb_GetLocalRank(hq), 0);
        EXPECT_LE(hq->extra->rank, 3);
    }
    EXPECT_EQ(Count("Illegal rank"), 0) << AllReports();
    EXPECT_EQ(levels[3], 11);
    EXPECT_EQ(dcb_GetLocalRank(hq), 3);
}

}  // namespace
