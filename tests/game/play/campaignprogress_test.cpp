// The player profile's campaign progress in the game: the story Kest starts
// at the profile's level and experience, and a saved game carries the
// profile's campaign block and gives it back when it is loaded.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "game/play/gameloop.h"
#include "game/play/missionsetup.h"
#include "game/play/savegame.h"
#include "game/sim/dcbs.h"
#include "shared/data/campaign.h"
#include "shared/data/exp.h"
#include "shared/data/playerprofile.h"
#include "support/bms_fixture.h"
#include "support/mission_fixture.h"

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
        {14, 37, 14},                               // the experience table's rounding must not cost a point of progress
        {11, 0, 11},  {23, 99, 23}, {200, 50, 30},  // a level from a damaged file is held to the Kest's range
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

// ---------------------------------------------------------------- saved games

constexpr int kCampaign = 1;
constexpr int kMission = 3;
constexpr int kList1 = 2;  // the entry's count word
constexpr int kList2 = 5;

// A unit whose every field differs from its neighbours', so that a field
// read from the wrong bytes shows.
TroopRecord Unit(int n) {
    TroopRecord t{};
    snprintf(t.name, sizeof t.name, "Unit %d", n);
    t.transferCost = (uint16_t)(100 + n);
    t.defID = (uint16_t)(200 + n);
    t.level = (uint16_t)(12 + n);
    t.percent = (uint16_t)(40 + n);
    t.flags = 1u | ((uint32_t)n << 8);
    t.damageType = 2;
    t.attack = (uint16_t)(30 + n);
    t.moveKind = 1;
    t.speed = (uint16_t)(7 + n);
    for (int r = 0; r < PLAYERPROFILE_RESISTANCES; r++)
        t.resistances[r] = {(uint8_t)(r + 1), 0, (uint16_t)(10 * r + n)};
    t.items[1] = {14, (uint16_t)(3 + n), 2, 0};
    t.items[3] = {(uint16_t)(50 + n), 1, (uint16_t)(9 + n), 0};
    return t;
}

// The current profile with progress in campaign kCampaign, mission kMission.
void ProfileWithProgress(void) {
    FreshProfile(kCampaign, kMission);
    playerprofile_SetKest(233);
    playerprofile_SetKestName("Mira");
    playerprofile_RevealAllMissions(1);
    ProfileMissionEntry* e = playerprofile_GetMissionEntry();
    e->kestLevel = 17;
    e->kestPercent = 61;
    TroopRecord list1[kList1], list2[kList2];
    for (int i = 0; i < kList1; i++) list1[i] = Unit(i);
    for (int i = 0; i < kList2; i++) list2[i] = Unit(10 + i);
    ASSERT_TRUE(playerprofile_SetTroops(list1, kList1, list2, kList2));
    playerprofile_SetTransferPoints(45);
}

std::vector<uint8_t> CampaignBytes(void) {
    std::vector<uint8_t> block(PLAYERPROFILE_CAMPAIGN_SIZE);
    EXPECT_EQ(playerprofile_WriteCampaignBlock(block.data(), (int)block.size()), PLAYERPROFILE_CAMPAIGN_SIZE);
    return block;
}

std::vector<uint8_t> ProfileImage(void) {
    std::vector<uint8_t> image(PLAYERPROFILE_FILE_SIZE);
    EXPECT_EQ(playerprofile_WriteBuffer(playerprofile_GetCurrent(), image.data(), (int)image.size()),
              PLAYERPROFILE_FILE_SIZE);
    return image;
}

// The kept unit has the record's fields, the middle eight words being the
// record's attack, movement and resistance bytes read as 32-bit words.
void ExpectKeptUnit(const KeptUnit& k, const TroopRecord& t) {
    EXPECT_STREQ(k.name, t.name);
    EXPECT_EQ(k.value, t.transferCost) << t.name;
    EXPECT_EQ(k.defID, t.defID) << t.name;
    EXPECT_EQ(k.level, t.level) << t.name;
    EXPECT_EQ(k.expPercent, t.percent) << t.name;
    EXPECT_EQ(k.flags, t.flags) << t.name;
    EXPECT_EQ((uint32_t)k.stats[0], t.damageType | (uint32_t)t.attack << 16) << t.name;
    EXPECT_EQ((uint32_t)k.stats[1], t.moveKind | (uint32_t)t.speed << 16) << t.name;
    for (int r = 0; r < PLAYERPROFILE_RESISTANCES; r++)
        EXPECT_EQ((uint32_t)k.stats[2 + r], t.resistances[r].damageType | (uint32_t)t.resistances[r].percent << 16)
            << t.name << " resistance " << r;
    for (int i = 0; i < PLAYERPROFILE_TROOP_ITEMS; i++) {
        EXPECT_EQ(k.items[i].id, t.items[i].id) << t.name << " item " << i;
        EXPECT_EQ(k.items[i].value1, t.items[i].value1) << t.name << " item " << i;
        EXPECT_EQ(k.items[i].value2, t.items[i].value2) << t.name << " item " << i;
    }
}

class CampaignSaveTest : public bmstest::BmsTest {
protected:
    void SetUp() override {
        BmsTest::SetUp();
        mkdir("SavedGames", 0755);
        campaign_SelectCampaign(0);
        FreshProfile();
        MissionSetup* s = missionsetup_Edit();
        *s = MissionSetup{};
        strcpy(s->fileName, bmstest::kSaved);
        strcpy(s->folder, "maps");
        s->missiontype = MISSION_TYPE_STORY;
        s->campaign = kCampaign;
        s->missionIndex = kMission;
        s->assignedHero = 233;
    }
    void TearDown() override {
        gameloop_SetState(MAIN_STATE_NULL);
        *missionsetup_Edit() = MissionSetup{};
        mission_SetKeptTroops(MissionSetup{}.keptUnits, 0);
        FreshProfile();
        BmsTest::TearDown();
    }
    // The fixture's saved game with the CAMP chunk carrying block as campaign index.
    static std::vector<bmstest::Chunk> SavedWithCampaign(const std::vector<uint8_t>& block, uint32_t index) {
        std::vector<bmstest::Chunk> chunks = MapChunks(bmstest::kSaved);
        bmstest::Chunk* camp = bmstest::Find(chunks, BMS_ID_CAMP);
        camp->body.assign(8, 0);
        byteorder_PutU32(&camp->body[0], index);
        byteorder_PutU32(&camp->body[4], (uint32_t)block.size());
        camp->body.insert(camp->body.end(), block.begin(), block.end());
        return chunks;
    }
    // Kept units standing in the setup and the mission before a load.
    static void MarkKeptUnits(void) {
        MissionSetup* s = missionsetup_Edit();
        s->keptUnitCount = 7;
        strcpy(s->keptUnits[0].name, "Before");
        mission_SetKeptTroops(s->keptUnits, 6);
    }
};

TEST_F(CampaignSaveTest, LoadingASavedGameGivesTheProfileItsCampaignBack) {
    ProfileWithProgress();
    const std::vector<uint8_t> block = CampaignBytes();
    FreshProfile();
    const std::vector<uint8_t> fresh = ProfileImage();
    MarkKeptUnits();
    ASSERT_TRUE(LoadChunks(SavedWithCampaign(block, kCampaign))) << AllReports();
    EXPECT_EQ(ProfileImage(), fresh) << "the profile waits for the whole file";

    bmsload_ApplyDeferred();
    EXPECT_EQ(playerprofile_GetCurrentCampaign(), kCampaign);
    EXPECT_EQ(campaign_GetCurrentIndex(), kCampaign);
    EXPECT_EQ(CampaignBytes(), block);
    EXPECT_EQ(playerprofile_GetCurrentMission(), kMission);
    EXPECT_STREQ(playerprofile_GetKestName(), "Mira");

    // The entry's count word counts the kept units and the kept troops.
    const MissionSetup& setup = *missionsetup_Get();
    ASSERT_EQ(setup.keptUnitCount, kList1);
    for (int i = 0; i < kList1; i++) ExpectKeptUnit(setup.keptUnits[i], Unit(i));
    EXPECT_EQ(setup.keptUnits[kList1].defID, 0);
    const MissionData* mission = mission_GetData();
    ASSERT_EQ(mission->keptTroopCount, kList1);
    for (int i = 0; i < kList2; i++) ExpectKeptUnit(mission->keptTroops[i], Unit(10 + i));
    EXPECT_EQ(mission->keptTroops[kList2].defID, 0);
    EXPECT_EQ(setup.missiontype, MISSION_TYPE_STORY) << "the rest of the setup stays";

    // Applied once: a second call finds nothing held back.
    FreshProfile();
    bmsload_ApplyDeferred();
    EXPECT_EQ(ProfileImage(), fresh);
}

TEST_F(CampaignSaveTest, ASavedGameCarriesTheProfilesCampaignAndGivesItBack) {
    ASSERT_TRUE(bmsload_LoadMap(bmstest::kSaved, nullptr)) << AllReports();
    bmsload_ApplyDeferred();
    // The player got on in the campaign since the mission began.
    ProfileWithProgress();
    const std::vector<uint8_t> block = CampaignBytes();
    gameloop_SetState(MAIN_STATE_MISSION);
    ASSERT_TRUE(savegame_SaveGame("SavedGames\\progress.bms")) << AllReports();
    std::vector<bmstest::Chunk> saved = bmstest::Split(bmstest::ReadBytes("SavedGames/progress.bms"));
    const bmstest::Chunk* camp = bmstest::Find(saved, BMS_ID_CAMP);
    ASSERT_NE(camp, nullptr);
    ASSERT_EQ(camp->body.size(), 8 + block.size());
    EXPECT_EQ(camp->version, 1u);
    EXPECT_EQ(bmstest::U32(&camp->body[0]), (uint32_t)kCampaign);
    EXPECT_EQ(bmstest::U32(&camp->body[4]), (uint32_t)PLAYERPROFILE_CAMPAIGN_SIZE);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), camp->body.begin() + 8)) << "the profile's block, not zeros";

    // Loaded by a player who never began that campaign.
    FreshProfile();
    bmsload_SetMapFolder("SavedGames");
    ASSERT_TRUE(bmsload_LoadMap("progress.bms", nullptr)) << AllReports();
    bmsload_ApplyDeferred();
    EXPECT_EQ(playerprofile_GetCurrentCampaign(), kCampaign);
    EXPECT_EQ(CampaignBytes(), block);
    EXPECT_EQ(missionsetup_Get()->keptUnitCount, kList1);
    EXPECT_EQ(mission_GetData()->keptTroopCount, kList1);

    // A profile that never chose a campaign saves its first one.
    FreshProfile();
    const std::vector<uint8_t> first = CampaignBytes();
    gameloop_SetState(MAIN_STATE_MISSION);
    ASSERT_TRUE(savegame_SaveGame("SavedGames\\first.bms")) << AllReports();
    saved = bmstest::Split(bmstest::ReadBytes("SavedGames/first.bms"));
    camp = bmstest::Find(saved, BMS_ID_CAMP);
    ASSERT_NE(camp, nullptr);
    EXPECT_EQ(bmstest::U32(&camp->body[0]), 0u);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), camp->body.begin() + 8));
}

TEST_F(CampaignSaveTest, ACampaignBlockThatDoesNotFitChangesNothing) {
    ProfileWithProgress();
    const std::vector<uint8_t> block = CampaignBytes();
    struct Case {
        const char* what;
        uint32_t index, version;
        size_t size;
        int loads;
    } cases[] = {
        {"the unused fourth block", 3, 1, block.size(), 1},
        {"campaign 4", 4, 1, block.size(), 1},
        {"campaign -1", 0xFFFFFFFFu, 1, block.size(), 1},
        {"a short block", kCampaign, 1, block.size() - 4, 1},
        {"the old version at the new size", kCampaign, 0, block.size(), 1},
    };
    for (const Case& c : cases) {
        FreshProfile(2, 5);
        const std::vector<uint8_t> before = ProfileImage();
        MarkKeptUnits();
        std::vector<bmstest::Chunk> chunks =
            SavedWithCampaign(std::vector<uint8_t>(block.begin(), block.begin() + (long)c.size), c.index);
        bmstest::Find(chunks, BMS_ID_CAMP)->version = c.version;
        ClearReports();
        EXPECT_EQ(LoadChunks(chunks), c.loads) << c.what << "\n" << AllReports();
        bmsload_ApplyDeferred();
        EXPECT_EQ(ProfileImage(), before) << c.what;
        EXPECT_EQ(campaign_GetCurrentIndex(), 0) << c.what;
        EXPECT_EQ(missionsetup_Get()->keptUnitCount, 7) << c.what;
        EXPECT_STREQ(missionsetup_Get()->keptUnits[0].name, "Before") << c.what;
        EXPECT_EQ(mission_GetData()->keptTroopCount, 6) << c.what;
    }
    // A good block in a file refused later on is not taken either.
    FreshProfile();
    const std::vector<uint8_t> before = ProfileImage();
    std::vector<bmstest::Chunk> chunks = SavedWithCampaign(block, kCampaign);
    std::erase_if(chunks, [](const bmstest::Chunk& c) { return c.id == BMS_ID_HMAP; });
    EXPECT_FALSE(LoadChunks(chunks));
    bmsload_ApplyDeferred();
    EXPECT_EQ(ProfileImage(), before);
}

// A mission outside the campaigns, saved and loaded again, leaves the
// profile as it was, whether or not it ever chose a campaign: the save does
// not choose one for it and the load gives no block back. Nothing is
// reported on the way.
TEST_F(CampaignSaveTest, AMissionOutsideTheCampaignsLeavesTheProfilesCampaignAlone) {
    ASSERT_TRUE(bmsload_LoadMap(bmstest::kSaved, nullptr)) << AllReports();
    bmsload_ApplyDeferred();
    struct Case {
        const char* what;
        int type;
        bool progress;  // the profile has chosen campaign kCampaign and got on in it
    } cases[] = {
        {"a stand-alone map, no campaign chosen", MISSION_TYPE_STANDALONE, false},
        {"a stand-alone map, a campaign under way", MISSION_TYPE_STANDALONE, true},
        {"a multiplayer map, no campaign chosen", MISSION_TYPE_MULTIPLAYER, false},
    };
    for (const Case& c : cases) {
        if (c.progress)
            ProfileWithProgress();
        else
            FreshProfile();
        missionsetup_Edit()->missiontype = c.type;
        const std::vector<uint8_t> before = ProfileImage();
        ClearReports();
        gameloop_SetState(MAIN_STATE_MISSION);
        ASSERT_TRUE(savegame_SaveGame("SavedGames\\quick.bms")) << c.what << "\n" << AllReports();
        EXPECT_EQ(ProfileImage(), before) << c.what << ": saving";
        // Loaded by a player with other progress, as the load window does.
        FreshProfile(2, 5);
        const std::vector<uint8_t> other = ProfileImage();
        MarkKeptUnits();
        bmsload_SetMapFolder("SavedGames");
        ASSERT_TRUE(bmsload_LoadMap("quick.bms", nullptr)) << c.what << "\n" << AllReports();
        bmsload_ApplyDeferred();
        EXPECT_EQ(ProfileImage(), other) << c.what << ": loading";
        EXPECT_EQ(missionsetup_Get()->keptUnitCount, 7) << c.what;
        EXPECT_FALSE(Saw("Campaign")) << c.what << "\n" << AllReports();
    }
}

}  // namespace
