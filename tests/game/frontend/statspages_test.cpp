// The mission statistics pages: where continue leads, when the replay
// button shows, how a long team name is cut, which teams get rows, paging,
// and that a replay which does not load leaves the front end where it was.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/frontend/singleplayer.h"
#include "game/frontend/statspages.h"
#include "game/play/gameloop.h"
#include "game/play/mission.h"
#include "game/play/missionsetup.h"
#include "game/sim/teammgr.h"
#include "game/ui/rwinint.h"
#include "game/ui/rwinutil.h"
#include "screen_fixture.h"

namespace {

int TenPixelsEach(const char* text) { return 10 * (int)strlen(text); }

class StatsPagesTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        teammgr_ResetTeams();
    }
    void TearDown() override {
        teammgr_ResetTeams();
        mission_GetDataForTest()->resultFlags = 0;
        mission_GetDataForTest()->resultMissionType = 0;
        ScreenTest::TearDown();
    }
    RWin* Page(RWinProc proc) {
        RWinDesc desc = {};
        desc.parent = frontRoot;
        desc.width = 800;
        desc.height = 600;
        desc.proc = proc;
        return rwin_CreateWindow(RWIN_KIND_WINDOW, &desc);
    }
};

TEST_F(StatsPagesTest, ContinueLeadsToTheScreenOfTheMissionTypeOrTheMainMenu) {
    // The tutorial starts as "tutorial\tutorial.bms" in the map folder
    // "maps" (the single-player screen's start): that is the tutorial, and
    // only that name, in any case.
    struct Case {
        int type;
        const char* file;
        int screen;
    } cases[] = {
        {MISSION_TYPE_STORY, "m1.bms", FRONTEND_SCREEN_CONQUEST},
        {MISSION_TYPE_STANDALONE, SINGLEPLAYER_TUTORIAL_MAP, FRONTEND_SCREEN_SINGLE_PLAYER},
        {MISSION_TYPE_STANDALONE, "TUTORIAL\\Tutorial.BMS", FRONTEND_SCREEN_SINGLE_PLAYER},
        {MISSION_TYPE_STANDALONE, "tutorial.bms", FRONTEND_SCREEN_QUICK_MISSION},
        {MISSION_TYPE_STANDALONE, "maps\\tutorial\\tutorial.bms", FRONTEND_SCREEN_QUICK_MISSION},
        {MISSION_TYPE_STANDALONE, "Cinder Gate.bms", FRONTEND_SCREEN_QUICK_MISSION},
        {MISSION_TYPE_STANDALONE, nullptr, FRONTEND_SCREEN_QUICK_MISSION},
        {MISSION_TYPE_MULTIPLAYER, "Twin Fords.bms", FRONTEND_SCREEN_CUSTOM_GAME},
        {MISSION_TYPE_MULTIPLAYER, SINGLEPLAYER_TUTORIAL_MAP, FRONTEND_SCREEN_CUSTOM_GAME},
        {0, "x.bms", FRONTEND_SCREEN_MAIN},
        {7, "x.bms", FRONTEND_SCREEN_MAIN},
    };
    for (const Case& c : cases) {
        // A screen that is not built yet is never shown: the main menu stands in.
        int want = frontend_ScreenIsBuilt(c.screen) ? c.screen : FRONTEND_SCREEN_MAIN;
        EXPECT_EQ(frontend_ScreenAfterStats(c.type, c.file), want) << c.type << " " << (c.file ? c.file : "(none)");
    }
}

TEST_F(StatsPagesTest, TheReplayButtonShowsOnlyAfterARecordedMissionOrAReplay) {
    RWin* page = Page(frontend_StatsPage1Proc);
    ASSERT_NE(page, nullptr);
    ASSERT_NE(rwin_GetChildByID(page, 4), nullptr);
    struct Case {
        uint32_t flags;
        bool shown;
    } cases[] = {{0, false}, {0x4, true}, {0x8, true}, {0x3, false}, {0xC, true}, {0x10, false}};
    for (const Case& c : cases) {
        mission_GetDataForTest()->resultFlags = (int32_t)c.flags;
        rwin_ShowWindow(page, RWIN_HIDE);
        rwin_ShowWindow(page, RWIN_SHOW);
        EXPECT_EQ(rwin_IsShown(rwin_GetChildByID(page, 4)) != 0, c.shown) << c.flags;
    }
    // Pages 2 and 3 have none.
    EXPECT_EQ(rwin_GetChildByID(Page(frontend_StatsPage2Proc), 4), nullptr);
    EXPECT_EQ(rwin_GetChildByID(Page(frontend_StatsPage3Proc), 4), nullptr);
}

TEST_F(StatsPagesTest, ALongTeamNameIsCutTo31CharactersThenToItsWidth) {
    std::string full(40, 'W');
    char out[64];
    EXPECT_EQ(statspages_FitName(full.c_str(), 1000, TenPixelsEach, out, sizeof out), 0);
    EXPECT_EQ(std::string(out), std::string(31, 'W'));
    EXPECT_EQ(statspages_FitName(full.c_str(), 140, TenPixelsEach, out, sizeof out), 1);
    EXPECT_EQ(std::string(out), std::string(13, 'W'));  // 130 pixels: under 140
    EXPECT_EQ(statspages_FitName("Short", 140, TenPixelsEach, out, sizeof out), 0);
    EXPECT_STREQ(out, "Short");
    EXPECT_EQ(statspages_FitName("ExactlyFourteen", 150, TenPixelsEach, out, sizeof out), 0);
}

TEST_F(StatsPagesTest, RowsAreTheTeamsThatTookPartInIndexOrder) {
    int teams[16];
    EXPECT_EQ(statspages_GetRowTeams(teams), 0);  // none: only titles, headers and buttons
    for (int team : {5, 2, 9}) {
        teammgr_GetTeam(team)->assigned = 1;
        teammgr_GetTeam(team)->attributes |= TEAM_ATTR_IN_USE;
    }
    teammgr_GetTeam(3)->assigned = 1;  // assigned but not in use
    ASSERT_EQ(statspages_GetRowTeams(teams), 3);
    EXPECT_EQ(teams[0], 2);
    EXPECT_EQ(teams[1], 5);
    EXPECT_EQ(teams[2], 9);
}

TEST_F(StatsPagesTest, ThePagesLeadToEachOther) {
    struct Case {
        RWinProc proc;
        int command, screen;
    } cases[] = {
        {frontend_StatsPage1Proc, 2, FRONTEND_SCREEN_STATS2}, {frontend_StatsPage2Proc, 2, FRONTEND_SCREEN_STATS1},
        {frontend_StatsPage2Proc, 3, FRONTEND_SCREEN_STATS3}, {frontend_StatsPage3Proc, 2, FRONTEND_SCREEN_STATS2},
        {frontend_StatsPage3Proc, 82, FRONTEND_SCREEN_MAIN},
    };
    for (const Case& c : cases) {
        frontend_ShowScreen(FRONTEND_SCREEN_STATS1);
        RWin* page = Page(c.proc);
        rwin_SendMessage(page, RWM_COMMAND, c.command, 0);
        EXPECT_EQ(frontend_GetCurrentScreen(), c.screen) << c.command;
    }
    // Escape on pages 2 and 3 is their way back.
    EXPECT_EQ(rwin_GetChildByID(Page(frontend_StatsPage2Proc), 2)->hotKey, VK_ESCAPE);
    EXPECT_EQ(rwin_GetChildByID(Page(frontend_StatsPage3Proc), 2)->hotKey, VK_ESCAPE);
}

TEST_F(StatsPagesTest, AReplayThatDoesNotLoadLeavesTheFrontEndWhereItWas) {
    MissionSetup before = *missionsetup_Get();
    // No replay file in the test's folder.
    EXPECT_EQ(statspages_StartReplay(), 0);
    EXPECT_EQ(gameloop_GetRequestedState(), MAIN_STATE_NULL);
    EXPECT_EQ(memcmp(&before, missionsetup_Get(), sizeof before), 0);
    // A file whose setup names a map outside the maps is refused as well.
    FILE* f = fopen("OrU Replay.rpl", "wb");
    ASSERT_NE(f, nullptr);
    fputs("not a replay", f);
    fclose(f);
    EXPECT_EQ(statspages_StartReplay(), 0);
    EXPECT_EQ(gameloop_GetRequestedState(), MAIN_STATE_NULL);
}

// The replay button with a file that is not a replay, cut short, or missing:
// a message box says the replay cannot be played, and the statistics stay.
TEST_F(StatsPagesTest, TheReplayButtonWithABadFileSaysSoAndTheStatisticsStay) {
    mission_GetDataForTest()->resultFlags = 0x4;
    struct Case {
        const char* what;
        std::string bytes;  // empty: no file
    } cases[] = {{"no file", ""}, {"a foreign file", "not a replay at all"}, {"a cut header", std::string(20, '\x01')}};
    for (const Case& c : cases) {
        remove("OrU Replay.rpl");
        if (!c.bytes.empty()) {
            FILE* f = fopen("OrU Replay.rpl", "wb");
            ASSERT_NE(f, nullptr);
            fwrite(c.bytes.data(), 1, c.bytes.size(), f);
            fclose(f);
        }
        frontend_ShowScreen(FRONTEND_SCREEN_STATS1);
        RWin* page = Page(frontend_StatsPage1Proc);
        auto boxes = [] {
            int n = 0;
            for (const RWin& w : rwin_GetData()->windows) n += w.live && w.kind == RWIN_KIND_MESSAGEBOX;
            return n;
        };
        int before = boxes();
        rwin_SendMessage(page, RWM_COMMAND, 4, 0);
        EXPECT_EQ(gameloop_GetRequestedState(), MAIN_STATE_NULL) << c.what;
        EXPECT_EQ(frontend_GetCurrentScreen(), FRONTEND_SCREEN_STATS1) << c.what;
        EXPECT_EQ(boxes(), before + 1) << c.what << ": a message box";
    }
}
}  // namespace
