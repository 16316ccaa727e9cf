// The front-end controller: the screen table its root window creates, the
// slot shown while the front end is entered and left, the menu scene's
// choice, the options window over the main menu, and the chat entries that
// take the Enter key; the loading screen's bar, pictures and tips; and the
// mission setup taken from the profile.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "game/frontend/frontend.h"
#include "game/frontend/loadscreen.h"
#include "game/frontend/mainmenu.h"
#include "game/frontend/options.h"
#include "game/frontend/profilesetup.h"
#include "game/play/mission.h"
#include "game/play/missionsetup.h"
#include "game/ui/rwin.h"
#include "game/ui/rwinutil.h"
#include "shared/data/playerprofile.h"
#include "shared/render/materiallist.h"
#include "shared/render/texturemgr.h"
#include "shared/sound/sound.h"
#include "support/interface_host.h"
#include "support/report_capture.h"

namespace {

// Drives the front end through its public calls and checks the state it leaves behind: the live
// controller record, which slot windows are shown, the sound requests and the reports. The window
// tests share one fixture that builds textures, materials, the window system and a main window
// before the front end, since the front end's root needs them. Pure helpers such as the scene
// choice, the bar width and the seed are checked by tables without that fixture. The last group
// writes the current profile and a mission setup, applies one to the other and reads the setup
// back.
class FrontEnd : public ::testing::Test {
protected:
    // The order matters: the window system must run before the main window is made, and the main
    // window must exist before frontend_Init builds its screens. A failed ASSERT here skips the
    // test body, but TearDown still runs.
    void SetUp() override {
        testsupport::ResetInterfaceHost();
        texturemgr_Init(nullptr);
        materiallist_Init(nullptr);
        ASSERT_EQ(rwin_Init(), 1);
        RWinDesc root = {};
        root.proc = rwin_DefWindowProc;
        ASSERT_EQ(rwin_CreateMainWindow(nullptr, &root), 1);
        ASSERT_EQ(frontend_Init(), 1);
        ASSERT_NE(frontend_GetData()->root, nullptr);
    }
    // Shuts down in the reverse of the set-up order, so the front end goes while the window system
    // it uses still runs. The host is reset at both ends, so no state passes between tests.
    void TearDown() override {
        frontend_Shutdown();
        rwin_Shutdown();
        materiallist_Shutdown();
        texturemgr_Shutdown();
        testsupport::ResetInterfaceHost();
    }
    // The slots whose windows are shown.
    static std::set<int> Shown() {
        std::set<int> shown;
        // Slots without a window give null and are skipped, so a test can compare the whole set
        // and also catch a second screen left showing by mistake.
        for (int slot = 0; slot < FRONTEND_SCREEN_SLOTS; slot++)
            if (RWin* w = frontend_GetScreen(slot); w && rwin_IsShown(w)) shown.insert(slot);
        return shown;
    }
    RWin* MakeWindow(int globalId, uint32_t flags = RWF_VISIBLE) {
        RWinDesc desc = {};
        desc.globalId = globalId;
        desc.width = 50;
        desc.height = 20;
        desc.flags = flags;
        desc.proc = rwin_DefWindowProc;
        return rwin_CreateWindow(RWIN_KIND_WINDOW, &desc);
    }

    // Built before SetUp runs, so it also holds reports from the set-up; a test that looks for one
    // message calls Forget first.
    testsupport::ReportCapture reports;
};

// The rows stand in creation order, not slot order, because row i is compared with the root's
// child i. Slot 13 is thus the second child, and slot 3 comes only eighth.
TEST_F(FrontEnd, TheRootCreatesTheScreenTableInItsOrderHidden) {
    struct Case {
        int slot;
        const char* caption;
        int width, height;
        int globalId;
        uint32_t flags;
    } cases[] = {
        {1, "Frontend: Main", 400, 600, 0, 0x8100},
        {13, "Frontend: Gatehall Login", 800, 600, 0, 0x100},
        {14, "Frontend: Gatehall Terms", 800, 600, 0, 0},
        {16, "Tarn Lobby", 800, 600, 0, 0},
        {7, "Frontend: Mission Stats Page 1", 800, 600, 0, 0},
        {8, "Frontend: Mission Stats Page 2", 800, 600, 0, 0},
        {9, "Frontend: Mission Stats Page 3", 800, 600, 0, 0},
        {3, "Frontend: Single Player", 400, 600, 108, 0},
        {17, "Frontend: BM Kest Select", 800, 600, 116, 0},
        {4, "Frontend: Quick Mission", 800, 600, 0, 0},
        {5, "Frontend: Create Kest", 800, 600, 117, 0},
        {6, "Frontend: Campaign", 800, 600, 115, 0},
        {10, "Frontend: Conquest", 800, 600, 0, 0},
        {11, "Frontend: Troop", 800, 600, 141, 0},
        {12, "Frontend: Create Gatehall Account", 800, 600, 0, 0},
        {18, "Frontend: Custom Game", 800, 600, 0, 0},
        {21, "", 800, 600, 0, 0},
        {19, "", 800, 600, 0, 0},
    };
    RWin* root = frontend_GetData()->root;
    EXPECT_STREQ(root->caption, "Frontend: Main");
    EXPECT_EQ(root->backgroundColour, 0x08000000u);
    EXPECT_TRUE(rwin_IsShown(root));
    // Fatal on purpose: the loop below runs over the root's children and indexes the table with
    // the same number, so an extra child would read past its end.
    ASSERT_EQ(root->childCount, (int)(sizeof cases / sizeof cases[0]));
    for (int i = 0; i < root->childCount; i++) {
        const Case& c = cases[i];
        RWin* screen = frontend_GetScreen(c.slot);
        ASSERT_NE(screen, nullptr) << c.slot;
        EXPECT_EQ(root->children[i], screen) << "creation order, place " << i;
        EXPECT_STREQ(screen->caption, c.caption) << c.slot;
        EXPECT_EQ(screen->width, c.width) << c.slot;
        EXPECT_EQ(screen->height, c.height) << c.slot;
        EXPECT_EQ(screen->globalId, c.globalId) << c.slot;
        // The visible bit is masked out because showing and hiding change it; the shown state is
        // checked by itself on the next line.
        EXPECT_EQ(screen->flags & ~RWF_VISIBLE, c.flags) << c.slot;
        EXPECT_FALSE(rwin_IsShown(screen)) << c.slot;
        EXPECT_EQ(screen->parent, root);
    }
    for (int empty : {0, 2, 15, 20}) EXPECT_EQ(frontend_GetScreen(empty), nullptr) << empty;
    EXPECT_EQ(frontend_GetScreen(1)->proc, mainmenu_ScreenProc);
}

TEST_F(FrontEnd, ShowScreenOnlyRecordsWhileLeftAndEnableShowsIt) {
    frontend_ShowScreen(7);  // a mission's end chose the statistics page
    EXPECT_EQ(frontend_GetCurrentScreen(), 7);
    EXPECT_TRUE(Shown().empty()) << "nothing is shown while the front end is left";
    frontend_Enable();
    EXPECT_EQ(Shown(), std::set<int>{7});
    // previousScreen takes the slot that was current before the change. Slot 7 was already
    // recorded while the front end was left, so entering with it makes previous and current both
    // 7.
    EXPECT_EQ(frontend_GetData()->previousScreen, 7);

    frontend_ShowScreen(3);
    EXPECT_EQ(Shown(), std::set<int>{3});
    EXPECT_EQ(frontend_GetData()->previousScreen, 7);
    // Slot 0 stands for no screen: the shown one is hidden and remembered as previous. Only
    // frontend_Leave hides the root as well.
    frontend_ShowScreen(0);
    EXPECT_TRUE(Shown().empty());
    EXPECT_TRUE(rwin_IsShown(frontend_GetData()->root)) << "slot 0 leaves the root shown";
    EXPECT_EQ(frontend_GetData()->previousScreen, 3);
}

TEST_F(FrontEnd, EnableShowsTheMainMenuFirstAndLeaveHidesEverything) {
    frontend_Enable();
    EXPECT_EQ(frontend_GetData()->enabled, 1);
    // With no slot recorded (0), entering falls back to slot 1, and the 0 becomes the previous
    // screen.
    EXPECT_EQ(frontend_GetCurrentScreen(), 1);
    EXPECT_EQ(frontend_GetData()->previousScreen, 0);
    EXPECT_EQ(Shown(), std::set<int>{1});

    frontend_ShowScreen(4);
    frontend_Leave();
    EXPECT_EQ(frontend_GetData()->enabled, 0);
    EXPECT_EQ(frontend_GetCurrentScreen(), 0);
    EXPECT_EQ(frontend_GetData()->previousScreen, 4);
    EXPECT_TRUE(Shown().empty());
    EXPECT_FALSE(rwin_IsShown(frontend_GetData()->root));
    frontend_Leave();  // only when entered: nothing changes
    // Were the second call to run in full, it would store the current slot, by now 0, and lose the
    // 4.
    EXPECT_EQ(frontend_GetData()->previousScreen, 4);

    frontend_Enable();  // back from a mission that chose no slot
    EXPECT_EQ(Shown(), std::set<int>{1});
    EXPECT_TRUE(rwin_IsShown(frontend_GetData()->root));
}

TEST_F(FrontEnd, ASecondEnableIsReportedAndChangesNothing) {
    frontend_Enable();
    frontend_ShowScreen(6);
    // Drops what was captured so far, so the message checked below can only come from the second
    // call.
    reports.Forget();
    int sounds = sound_GetRequestCount();
    frontend_Enable();
    EXPECT_TRUE(reports.Saw("frontend_Enable(): Frontend already enabled.", 2)) << reports.Text();
    EXPECT_EQ(Shown(), std::set<int>{6});
    EXPECT_EQ(sound_GetRequestCount(), sounds) << "no music started again";
}

TEST_F(FrontEnd, EnableStartsTheMenuMusicAndTheAmbientLoopWithoutAScene) {
    // Empties the request list so that places 0 and 1 below are the first two requests
    // frontend_Enable makes: the ambient loop, then the music.
    sound_ClearRequests();
    frontend_Enable();
    // Fatal, because both requests are dereferenced below.
    ASSERT_GE(sound_GetRequestCount(), 2);
    const SoundRequest* ambient = sound_GetRequest(0);
    const SoundRequest* music = sound_GetRequest(1);
    EXPECT_STREQ(music->name, "MainMenu.mp3");
    EXPECT_EQ(music->kind, SOUND_REQUEST_MUSIC) << "the music stream, with the music volume";
    EXPECT_STREQ(ambient->path, "audio\\ambient\\frontend\\JT_MENU_AMBIENT.wav")
        << "no scene script loads: the JT ambient sound";
    EXPECT_EQ(ambient->category, SOUND_ROUTE_AMBIENT_LOOP);
    EXPECT_EQ(frontend_GetData()->sceneLoaded, 0);
    EXPECT_EQ(frontend_GetData()->renderScene, nullptr);
}

TEST(FrontEndScene, TheMarkerFilesDecideTheScene) {
    // Each marker is the bit 1 << scene: scene 0 is 1, scene 1 is 2 and scene 2 is 4. The search
    // starts at the roll and wraps round: markers 5 with roll 1 lack bit 2, so scene 2 is taken;
    // markers 3 with roll 2 lack bit 4 and wrap to scene 0.
    const uint32_t QM = 1, JT = 2, VQ = 4;
    struct Case {
        uint32_t markers;
        int roll, scene;
    } cases[] = {
        {0, 0, 0},       {0, 1, 1},       {0, 2, 2},        // no marker: the roll
        {VQ, 0, 2},      {VQ, 1, 2},      {VQ, 2, 2},       // one marker: always its scene
        {QM | VQ, 1, 2}, {QM | VQ, 2, 2}, {QM | VQ, 0, 0},  // two: the first from the roll on
        {JT | VQ, 0, 1}, {QM | JT, 2, 0}, {QM | JT | VQ, 1, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(frontend_ChooseScene(c.roll, c.markers), c.scene) << c.markers << " roll " << c.roll;
}

// The options window as the main menu opens it, over the front end's root.
TEST_F(FrontEnd, TheMainMenuHidesWhileTheOptionsWindowIsOpen) {
    frontend_Enable();
    RWin* options = options_OpenWindow(frontend_GetData()->root);
    ASSERT_NE(options, nullptr);
    frontend_Update();
    EXPECT_TRUE(Shown().empty());
    // The menu's window is hidden but its slot stays current, which is how the controller knows
    // what to show again once the options window is gone.
    EXPECT_EQ(frontend_GetCurrentScreen(), 1);
    frontend_Update();
    EXPECT_TRUE(Shown().empty());
    rwin_DestroyWindow(options);
    frontend_Update();
    EXPECT_EQ(Shown(), std::set<int>{1}) << "back on the tick after the options close";
    // One tick for each of the three frontend_Update calls; entering adds none.
    EXPECT_EQ(frontend_GetData()->ticks, 3);
}

TEST_F(FrontEnd, EnterFocusesTheChatEntryOfTheLobbyAndTheStagingRoom) {
    frontend_Enable();
    // taken is what frontend_HandleChar returns, focused whether the entry then has the focus.
    // They differ for a letter in the lobby: the entry gets the focus, yet 0 is returned so that
    // the letter is still delivered. In the staging room a letter does nothing, and the main menu
    // ignores even Enter although a window with the chat id exists.
    struct Case {
        int slot;
        int chatId;
        uint32_t character;
        int taken;
        int focused;
    } cases[] = {
        {FRONTEND_SCREEN_STAGING, FRONTEND_STAGING_CHAT_ID, '\r', 1, 1},
        {FRONTEND_SCREEN_STAGING, FRONTEND_STAGING_CHAT_ID, 'a', 0, 0},
        {FRONTEND_SCREEN_LOBBY, FRONTEND_LOBBY_CHAT_ID, '\r', 1, 1},
        {FRONTEND_SCREEN_LOBBY, FRONTEND_LOBBY_CHAT_ID, 'a', 0, 1},  // the character then goes to the entry
        {FRONTEND_SCREEN_MAIN, FRONTEND_LOBBY_CHAT_ID, '\r', 0, 0},
    };
    for (const Case& c : cases) {
        // The lobby's own entry where the lobby is built; a stand-in elsewhere.
        RWin* entry = rwin_FindWindowByGlobalID(c.chatId);
        bool standIn = entry == nullptr;
        if (standIn) entry = MakeWindow(c.chatId);
        // Starts without focus, so focus found on the entry later was given during this row.
        rwin_SetFocus(nullptr);
        frontend_ShowScreen(c.slot);
        // The lobby's entry is on its chat page, shown once a channel is joined.
        if (c.slot == FRONTEND_SCREEN_LOBBY) rwin_SendMessage(frontend_GetScreen(c.slot), RWM_COMMAND, 107, 0);
        rwin_SetFocus(nullptr);  // a screen may focus its own entry as it shows
        EXPECT_EQ(frontend_HandleChar(c.character), c.taken) << c.slot << " " << c.character;
        EXPECT_EQ(rwin_GetFocus() == entry, c.focused != 0) << c.slot << " " << c.character;
        // Removed before the next row, whose lookup by global id would otherwise find this window
        // instead of making its own.
        if (standIn) rwin_DestroyWindow(entry);
    }
    // A hidden entry is left alone.
    frontend_ShowScreen(FRONTEND_SCREEN_LOBBY);
    RWin* hidden = rwin_FindWindowByGlobalID(FRONTEND_LOBBY_CHAT_ID);
    ASSERT_NE(hidden, nullptr);
    rwin_ShowWindow(hidden, RWIN_HIDE);
    rwin_SetFocus(nullptr);
    EXPECT_EQ(frontend_HandleChar('\r'), 0);
    EXPECT_EQ(rwin_GetFocus(), nullptr);
    rwin_ShowWindow(hidden, RWIN_SHOW);
}

// The front end stays entered throughout, so it is the main state alone that decides: in a mission
// the lobby's slot 16 is kept, in the front-end state the player is sent to slot 1 with a message
// box.
TEST_F(FrontEnd, ALostConnectionOnlyActsInTheFrontEndState) {
    frontend_Enable();
    frontend_ShowScreen(16);
    gameloop_SetState(MAIN_STATE_MISSION);
    frontend_OnServiceConnectionLost();
    EXPECT_EQ(frontend_GetCurrentScreen(), 16);
    gameloop_SetState(MAIN_STATE_FRONTEND);
    frontend_OnServiceConnectionLost();
    EXPECT_EQ(frontend_GetCurrentScreen(), 1);
    EXPECT_EQ(frontend_GetData()->previousScreen, 16);
    EXPECT_EQ(frontend_GetData()->disconnectPending, 1);
    EXPECT_NE(rwin_FindWindowByGlobalID(RWIN_MESSAGEBOX_GLOBAL_ID), nullptr);
}

TEST(FrontEndLists, TheItemColourIsTheMenusBrown) {
    EXPECT_EQ(frontend_ListItemColour(0, 0), 0xff544022u);
    EXPECT_EQ(frontend_ListItemColour(7, 1), 0xff544022u);
}

// ---------------------------------------------------------------- the loading screen

TEST(LoadingBar, CoversItsShareOfTheWidthAtEachStep) {
    // The wide rows show that the share is first cut to a whole percentage and then applied to the
    // width. Step 29 of 47 is 61 percent, and 61 percent of 658 is 401.38, drawn as 401; a direct
    // share would give 406. Step 47 comes to 99 percent, so 658 gives 651.
    struct Case {
        int step, width, drawn;
    } cases[] = {
        {0, 100, 0},    {29, 100, 61},  {42, 100, 89},  {47, 100, 99},  // truncated: never quite full
        {47, 658, 651}, {29, 658, 401}, {60, 100, 100},                 // past the last step: at most the width
    };
    for (const Case& c : cases)
        EXPECT_EQ(frontend_LoadingBarWidth(c.step, c.width), c.drawn) << c.step << " of " << c.width;
}

TEST(LoadingTitle, NamesTheMapsTitleWhenThereIsOne) {
    struct Case {
        const char* title;
        const char* shown;
    } cases[] = {
        {"Twin Fords", "Loading Twin Fords"},
        {"100%s %d", "Loading 100%s %d"},  // a title is never a format
        {"", "Loading mission"},
        {nullptr, "Loading mission"},
    };
    for (const Case& c : cases) {
        char out[64];
        frontend_FormatLoadingTitle(out, sizeof out, c.title);
        EXPECT_STREQ(out, c.shown) << (c.title ? c.title : "(none)");
    }
    // Ten bytes hold nine characters and the terminator, so the title is cut after its first
    // letter instead of running past the buffer.
    char small[10];
    frontend_FormatLoadingTitle(small, sizeof small, "A very long map title");
    EXPECT_STREQ(small, "Loading A");
}

TEST(LoadingPictures, TheSetFollowsTheScreenSize) {
    // A size between two sets takes the smaller one, and a wide screen does not make up for
    // missing height: 1280x767 falls one line short of 768 and gets the 800x600 set, and 1280x960
    // stays with 1024x768. The offsets belong to the chosen picture and are not scaled to the
    // screen.
    struct Case {
        int width, height;
        const char* picture;
        const char* bar;
        int x, y;
    } cases[] = {
        {800, 600, "800x600_F.tga", "800x600_bar.tga", 71, 524},
        {1280, 767, "800x600_F.tga", "800x600_bar.tga", 71, 524},
        {1024, 768, "1024x768_F.tga", "1024x768_bar.tga", 67, 670},
        {1152, 864, "1024x768_F.tga", "1024x768_bar.tga", 67, 670},
        {1280, 960, "1024x768_F.tga", "1024x768_bar.tga", 67, 670},
        {1280, 1024, "1280x1024_F.tga", "1280x1024_bar.tga", 99, 911},
        {1600, 1199, "1280x1024_F.tga", "1280x1024_bar.tga", 99, 911},
        {1600, 1200, "1600x1200_F.tga", "1600x1200_bar.tga", 183, 1062},
        {2560, 1440, "1600x1200_F.tga", "1600x1200_bar.tga", 183, 1062},
    };
    for (const Case& c : cases) {
        LoadingPictures set = frontend_ChooseLoadingPictures(c.width, c.height);
        EXPECT_STREQ(set.picture, c.picture) << c.width << "x" << c.height;
        EXPECT_STREQ(set.bar, c.bar) << c.width << "x" << c.height;
        EXPECT_EQ(set.barOffsetX, c.x) << c.width << "x" << c.height;
        EXPECT_EQ(set.barOffsetY, c.y) << c.width << "x" << c.height;
    }
}

TEST_F(FrontEnd, TheLoadingWindowShufflesTheTipsAndRunsOutAfter130Heartbeats) {
    gameloop_SetState(MAIN_STATE_MISSION);  // a saved game loading over a mission
    frontend_ShowLoadingScreen(1);
    // This points at the controller's live record, not a copy, so the checks after closing read
    // the new values through the same pointer.
    const FrontEndData* f = frontend_GetData();
    ASSERT_NE(f->loadingWindow, nullptr);
    EXPECT_STREQ(f->loadingWindow->caption, "Frontend: Loading");
    EXPECT_TRUE(rwin_IsShown(f->loadingWindow));
    EXPECT_EQ(gameloop_IsPaused(), 1) << "the game is paused while loading shows";
    EXPECT_NE(rwin_GetChildByID(f->loadingWindow, 1), nullptr);
    // As many different values as there are tips, with 0 the smallest and FRONTEND_TIPS - 1 the
    // largest, leaves no room for a gap or a repeat.
    std::set<int> order(f->tipOrder, f->tipOrder + FRONTEND_TIPS);
    EXPECT_EQ(order.size(), (size_t)FRONTEND_TIPS) << "a permutation of the 60 tips";
    EXPECT_EQ(*order.begin(), 0);
    EXPECT_EQ(*order.rbegin(), FRONTEND_TIPS - 1);

    // Before any heartbeat the step picks the tip; then 47 + heartbeats / 10.
    frontend_SetLoadingStep(5);
    EXPECT_EQ(frontend_LoadingTipIndex(), f->tipOrder[5]);
    // The call with 1 starts the count and is not itself counted. After 129 more, 47 + 129 / 10 is
    // 59, the last tip; the next makes 47 + 13 = 60, past the end, and the index turns to -1.
    frontend_LoadingHeartbeat(1);
    for (int i = 0; i < 129; i++) frontend_LoadingHeartbeat(0);
    EXPECT_EQ(frontend_LoadingTipIndex(), f->tipOrder[59]);
    frontend_LoadingHeartbeat(0);
    EXPECT_EQ(frontend_LoadingTipIndex(), -1) << "after 130 heartbeats a random tip is drawn";
    EXPECT_NE(frontend_GetLoadingTip(0), nullptr);
    EXPECT_EQ(frontend_GetLoadingTip(60), nullptr);

    frontend_ShowLoadingScreen(0);
    EXPECT_EQ(f->loadingWindow, nullptr);
    EXPECT_EQ(f->loadingShown, 0);
}

// ---------------------------------------------------------------- mission setup from the profile

class ProfileSetup : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::ResetInterfaceHost();
        // The current profile outlives each test, so it is copied before the fields are
        // overwritten and put back in TearDown.
        saved = *playerprofile_GetCurrent();
        PlayerProfile& p = *playerprofile_GetCurrent();
        p.gameSpeed = 140;
        p.gameSpeedFactor = 1.5f;
        p.combatSpeedFactor = 0.75f;
        p.startingPlatinum = 30;
        p.victoryCondition = 2;
        p.countdownMinutes = 20;
        p.gameOption1 = 1;
        p.gameOption2 = 0;
        p.fogChoice = 2;
    }
    void TearDown() override {
        *playerprofile_GetCurrent() = saved;
        testsupport::ResetInterfaceHost();
    }
    // Changes only the type, the flags and the fog mode of the present setup. The fog mode 9 is
    // one no test expects, so a mode that was never written cannot pass for a valid 0.
    void SetMission(int type, uint32_t flags = 0) {
        MissionSetup setup = *missionsetup_Get();
        setup.missiontype = type;
        setup.flags = flags;
        setup.fogMode = 9;
        missionsetup_Set(&setup);
    }
    const MissionSetup& Result() { return *missionsetup_Get(); }

    PlayerProfile saved;
    testsupport::ReportCapture reports;
};

TEST_F(ProfileSetup, TheFlagsAreRebuiltFromTheProfilesOptions) {
    // The result is a sum of bits: 1 for the first option, 2 for the second and 4 for a
    // multiplayer mission. Multiplayer with only the second option gives 6. The caller's flags add
    // nothing: 4 | 8 on a story mission without options ends as 0.
    struct Case {
        int type;
        uint8_t option1, option2;
        uint32_t callerFlags;
        uint32_t flags;
    } cases[] = {
        {MISSION_TYPE_MULTIPLAYER, 1, 0, 0, 5}, {MISSION_TYPE_STORY, 1, 0, 0, 1},
        {MISSION_TYPE_STANDALONE, 0, 0, 0, 0},  {MISSION_TYPE_MULTIPLAYER, 0, 1, 0, 6},
        {MISSION_TYPE_STORY, 1, 1, 0, 3},       {MISSION_TYPE_STORY, 0, 0, 4 | 8, 0},  // replay bits replaced
        {MISSION_TYPE_MULTIPLAYER, 1, 1, 8, 7},
    };
    for (const Case& c : cases) {
        playerprofile_GetCurrent()->gameOption1 = c.option1;
        playerprofile_GetCurrent()->gameOption2 = c.option2;
        SetMission(c.type, c.callerFlags);
        frontend_ApplyProfileMissionSettings();
        EXPECT_EQ(Result().flags, c.flags) << "type " << c.type << " options " << (int)c.option1 << (int)c.option2;
    }
}

TEST_F(ProfileSetup, TheProfilesSettingsAndTheSeedAreCopied) {
    SetMission(MISSION_TYPE_MULTIPLAYER);
    frontend_ApplyProfileMissionSettings();
    const MissionSetup& s = Result();
    EXPECT_EQ(s.gameSpeed, 140);
    // The field names differ on the two sides: the profile's gameSpeedFactor arrives as expFactor,
    // and its combatSpeedFactor as hitPointScale on the next line.
    EXPECT_FLOAT_EQ(s.expFactor, 1.5f);
    EXPECT_FLOAT_EQ(s.hitPointScale, 0.75f);
    EXPECT_EQ(s.startingResources, 30);
    EXPECT_EQ(s.victoryCondition, 2);
    EXPECT_EQ(s.countdownMinutes, 20);
    EXPECT_EQ(s.fogMode, 2);
    // Works the seed out again from the same two inputs, so it matches only while both still read
    // as they did inside the apply call.
    EXPECT_EQ(s.seed, frontend_MissionSeed(gameloop_GetTickCounter(), frontendimports_Get()->getTicksThisSecond()));

    // t x t + (s << 26), wrapping in 32 bits: two starts in one second
    // differ only through the tick counter.
    struct Case {
        // 65536 squared is 2^32 and wraps to 0; 100000 squared leaves 1410065408. Only the low six
        // bits of the second survive the shift by 26, so 99 counts as 35.
        int32_t ticks, second;
        uint32_t seed;
    } seeds[] = {
        {0, 0, 0u}, {3, 0, 9u}, {3, 1, 9u + (1u << 26)}, {65536, 0, 0u}, {100000, 99, 1410065408u + (99u << 26)},
    };
    for (const Case& c : seeds) EXPECT_EQ(frontend_MissionSeed(c.ticks, c.second), c.seed) << c.ticks;
}

TEST_F(ProfileSetup, TheFogModeFollowsTheMissionType) {
    // Only a multiplayer mission uses the profile's choice; story and standalone missions get 0
    // whatever it is. A choice outside the known values, such as 7, also gives 0.
    struct Case {
        int type;
        int32_t choice;
        int32_t fog;
    } cases[] = {
        {MISSION_TYPE_STORY, 2, 0},       {MISSION_TYPE_STANDALONE, 1, 0},  {MISSION_TYPE_MULTIPLAYER, 0, 0},
        {MISSION_TYPE_MULTIPLAYER, 1, 1}, {MISSION_TYPE_MULTIPLAYER, 2, 2}, {MISSION_TYPE_MULTIPLAYER, 7, 0},
    };
    for (const Case& c : cases) {
        playerprofile_GetCurrent()->fogChoice = c.choice;
        SetMission(c.type);
        frontend_SetInitialFoW();
        EXPECT_EQ(Result().fogMode, c.fog) << "type " << c.type << " choice " << c.choice;
    }
    // The odd choice 7 falls back without a word; only an unknown mission type, tried next, is
    // reported, and it too sets the mode to 0.
    EXPECT_FALSE(reports.SawAny());

    SetMission(5);
    frontend_SetInitialFoW();
    EXPECT_EQ(Result().fogMode, 0);
    EXPECT_TRUE(reports.Saw("frontend_SetInitialFoW(): Unknown mission type.", 2));
}

TEST_F(ProfileSetup, ARandomFogChoiceDrawsEachOfTheThreeModes) {
    playerprofile_GetCurrent()->fogChoice = 3;
    std::set<int32_t> seen;
    // With three equally likely modes, the chance that 200 draws miss one is about 3 x (2/3)^200,
    // far too small to meet in practice. Each round sets the mode back to 9 first, so a round that
    // wrote nothing would add 9 to the set and fail the comparison.
    for (int i = 0; i < 200; i++) {
        SetMission(MISSION_TYPE_MULTIPLAYER);
        frontend_SetInitialFoW();
        seen.insert(Result().fogMode);
    }
    EXPECT_EQ(seen, (std::set<int32_t>{0, 1, 2}));
}

}  // namespace
