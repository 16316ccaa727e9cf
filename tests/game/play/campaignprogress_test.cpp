// The player profile's campaign progress in the game: the story Kest starts
// at the profile's level and experience, and a saved game carries the
// profile's campaign block and gives it back when it is loaded.
#include <gtest/gtest.h>

#include "support/mission_fixture.h"
#include "shared/data/exp.h"
#include "shared/data/playerprofile.h"

namespace {
using namespace missiontest;

// The current profile: a fresh one, campaign index current, at mission.
void FreshProfile(int campaign = -1, int mission = 0) {
    playerprofile_SetDefaults(playerprofile_GetCurrent(), "Tester");
    if (campaign < 0) return;
    playerprofile_SetCurrentCampaign(campaign);
    playerprofile_SetCurrentMission(mission);
}

class StoryKestTest : public MissionTest {
protected:
    void TearDown() override {
        FreshProfile();
        MissionTest::TearDown();
    }
    static DCB* AssignKest(int type) {
        MSetup().missiontype = type;
        MSetup().requestedHero = 214;
        teammgr_GetTeam(1)->megaFaction = 1;
        DCB* kest = Make(OBJDEF_ID_RANDOM_KEST, 10.5f, 10.5f, 1);
        if (!kest) return nullptr;
        int id = kest->id;
        server_AssignKests();
        return dcbs_GetDCBByID(id);
    }
};

TEST_F(StoryKestTest, AStoryKestStartsAtTheProfilesLevelAndExperience) {
    struct Case {
        uint16_t level, percent;
        int wantLevel;
    } cases[] = {
        {14, 37, 14},  // the experience table's rounding must not cost a point of progress
        {11, 0, 11},
        {23, 99, 23},
        {200, 50, 30},  // a level from a damaged file is held to the Kest's range
        {3, 50, 11},
    };
    for (const Case& c : cases) {
        FreshProfile(0, 2);
        ProfileMissionEntry* entry = playerprofile_GetMissionEntry();
        ASSERT_NE(entry, nullptr);
        entry->kestLevel = c.level;
        entry->kestPercent = c.percent;
        DCB* kest = AssignKest(MISSION_TYPE_STORY);
        ASSERT_NE(kest, nullptr) << c.level;
        EXPECT_EQ(kest->def->id, 214);
        EXPECT_EQ(kest->extra->level, c.wantLevel) << c.level;
        // Held to the range, the experience is the range's end at no progress.
        uint32_t want =
            c.wantLevel == c.level ? playerprofile_GetKestExp() : (uint32_t)exp_GetExpAtPercent(c.wantLevel, 0);
        EXPECT_EQ((uint32_t)kest->extra->experience, want) << c.level << " at " << c.percent;
        dcbs_RemoveDCB(kest);
    }
}

TEST_F(StoryKestTest, AStandAloneKestIsLevel11WhateverTheProfileHolds) {
    FreshProfile(1, 4);
    playerprofile_GetMissionEntry()->kestLevel = 20;
    for (int type : {MISSION_TYPE_STANDALONE, MISSION_TYPE_MULTIPLAYER}) {
        teammgr_GetTeam(1)->requestedKest = 214;
        DCB* kest = AssignKest(type);
        ASSERT_NE(kest, nullptr) << type;
        EXPECT_EQ(kest->extra->level, 11) << type;
        EXPECT_EQ((uint32_t)kest->extra->experience, exp_GetExpForLevel(11)) << type;
        dcbs_RemoveDCB(kest);
    }
}

}  // namespace
