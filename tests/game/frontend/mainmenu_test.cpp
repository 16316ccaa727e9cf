// The main menu screen under a test front-end root: its panels and buttons,
// the slides of later showings, where each button leads, and the presses it
// ignores (a state change or patch check pending, the options window open).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "game/frontend/mainmenu.h"
#include "game/frontend/options.h"
#include "game/play/missionsetup.h"
#include "game/ui/rwinlayout.h"
#include "game/ui/rwintab.h"
#include "game/ui/rwinutil.h"
#include "platform/win32/winuser.h"
#include "screen_fixture.h"
#include "shared/core/text.h"
#include "shared/sound/movie.h"
#include "support/demo_texts.h"

namespace {

const int kOrder[] = {MAINMENU_SINGLE_PLAYER, MAINMENU_ONLINE,  MAINMENU_NETWORK, MAINMENU_OPTIONS,
                      MAINMENU_INTRO,         MAINMENU_CREDITS, MAINMENU_QUIT};

class MainMenu : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        mainmenu_ResetForTest();
        // A taller root than the screen, so that the screen's centring shows.
        rwin_MoveWindow(frontRoot, 0, 0, 1024, 768);
        RWinDesc desc = {};
        desc.parent = frontRoot;
        desc.flags = 0x8100;
        desc.width = 400;
        desc.height = 600;
        desc.proc = mainmenu_ScreenProc;
        screen = rwin_CreateWindow(RWIN_KIND_WINDOW, &desc);
        ASSERT_NE(screen, nullptr);
        panel = rwin_GetChildByID(screen, MAINMENU_BUTTON_PANEL);
        ASSERT_NE(panel, nullptr);
        rwin_ShowWindow(screen, RWIN_SHOW);
        frontend_ShowScreen(1);
    }
    RWin* Button(int id) { return rwin_GetChildByID(panel, id); }
    void Press(int id) { Click(Button(id)); }

    RWin* screen = nullptr;
    RWin* panel = nullptr;
};

TEST_F(MainMenu, HasTheLogoOnTopAndSevenButtonsBelow) {
    EXPECT_EQ(screen->x, 0);
    EXPECT_EQ(screen->y, (768 - 600) / 2);
    RWin* logo = rwin_GetChildByID(screen, MAINMENU_LOGO_PANEL);
    ASSERT_TRUE(logo);
    EXPECT_EQ(logo->y, 0);
    EXPECT_EQ(logo->width, 400);
    EXPECT_EQ(logo->height, 200);
    ASSERT_EQ(logo->childCount, 1);
    RWin* picture = logo->children[0];
    EXPECT_EQ(picture->x, (400 - picture->width) / 2);
    EXPECT_EQ(panel->y, 200);
    EXPECT_EQ(panel->height, 400);
    const int ys[] = {0, 53, 106, 159, 212, 265, 318};
    for (int i = 0; i < 7; i++) {
        RWin* b = Button(kOrder[i]);
        ASSERT_TRUE(b) << kOrder[i];
        EXPECT_EQ(b->kind, RWIN_KIND_BUTTON);
        EXPECT_EQ(b->y, ys[i]) << kOrder[i];
        EXPECT_EQ(b->x, (400 - b->width) / 2) << kOrder[i];
        EXPECT_EQ(b->font, 8);
        EXPECT_TRUE(rwin_IsShown(b));
    }
    EXPECT_EQ(panel->childCount, 7);

    // The screen follows its parent's size.
    rwin_MoveWindow(frontRoot, 0, 0, 800, 600);
    rwin_SendMessage(screen, RWM_PARENTRESIZED, 0, 0);
    EXPECT_EQ(screen->y, 0);
}

TEST_F(MainMenu, OnlyLaterShowingsSlideTheButtonsIn) {
    for (int id : kOrder) EXPECT_FALSE(Button(id)->flags & RWF_SLIDING) << "first showing, button " << id;
    int home = Button(MAINMENU_QUIT)->x;
    rwin_ShowWindow(screen, RWIN_HIDE);
    rwin_ShowWindow(Button(MAINMENU_ONLINE), RWIN_HIDE);  // a hidden button takes no turn
    rwin_ShowWindow(screen, RWIN_SHOW);
    int delay = 0;
    for (int id : kOrder) {
        RWin* b = Button(id);
        if (id == MAINMENU_ONLINE) {
            EXPECT_FALSE(b->flags & RWF_SLIDING);
            continue;
        }
        EXPECT_TRUE(b->flags & RWF_SLIDING) << id;
        EXPECT_EQ(b->slideStartX, -panel->x - screen->x - 2 * b->width) << id;
        EXPECT_EQ(b->slideTargetY, b->slideStartY) << id;
        EXPECT_EQ(b->slideDuration, MAINMENU_SLIDE_TICKS);
        EXPECT_EQ(b->slideDelay, delay) << id;
        EXPECT_EQ(b->alpha, 0) << id;
        delay += MAINMENU_SLIDE_STAGGER;
    }
    // Hiding ends every slide at once, each button in its place.
    rwin_ShowWindow(screen, RWIN_HIDE);
    for (int id : kOrder) EXPECT_FALSE(Button(id)->flags & RWF_SLIDING) << id;
    EXPECT_EQ(Button(MAINMENU_QUIT)->x, home);
}

// Local Network is drawn enabled: it sets online mode 0 and opens the game
// browser, with no box.
TEST_F(MainMenu, LocalNetworkOpensTheGameBrowser) {
    ASSERT_TRUE(testsupport::LoadDemoTexts());
    frontend_GetState()->onlineMode = -1;
    EXPECT_FALSE(Button(MAINMENU_NETWORK)->flags & RWF_DISABLED);
    rwin_SendMessage(panel, RWM_COMMAND, MAINMENU_NETWORK, 0);
    EXPECT_EQ(frontend_GetCurrentScreen(), FRONTEND_SCREEN_CUSTOM_GAME);
    EXPECT_EQ(frontend_GetData()->onlineMode, 0);
    EXPECT_EQ(frontend_GetData()->patchCheckPending, 0);
    EXPECT_EQ(gameloop_GetRequestedState(), 0);
    EXPECT_EQ(rwin_FindWindowByGlobalID(RWIN_MESSAGEBOX_GLOBAL_ID), nullptr);
    text_Shutdown();
}

// Online shows the terms until the profile has accepted them; after that it
// goes straight to the online road, which the next tick starts with the patch
// check.
TEST_F(MainMenu, OnlineShowsTheTermsOnceThenStartsTheRoad) {
    struct Case {
        int termsAccepted;
        int screen, onlineMode, patchCheck;
    } cases[] = {
        {0, FRONTEND_SCREEN_TERMS, -1, 0},
        {1, FRONTEND_SCREEN_MAIN, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.termsAccepted);
        frontend_ShowScreen(FRONTEND_SCREEN_MAIN);
        frontend_GetState()->onlineMode = -1;
        frontend_GetState()->patchCheckPending = 0;
        playerprofile_GetCurrent()->termsAccepted = (uint8_t)c.termsAccepted;
        EXPECT_FALSE(Button(MAINMENU_ONLINE)->flags & RWF_DISABLED);
        rwin_SendMessage(panel, RWM_COMMAND, MAINMENU_ONLINE, 0);
        EXPECT_EQ(frontend_GetCurrentScreen(), c.screen);
        EXPECT_EQ(frontend_GetData()->onlineMode, c.onlineMode);
        EXPECT_EQ(frontend_GetData()->patchCheckPending, c.patchCheck);
        EXPECT_EQ(rwin_FindWindowByGlobalID(RWIN_MESSAGEBOX_GLOBAL_ID), nullptr);
    }
    frontend_GetState()->patchCheckPending = 0;
}

// The buttons' captions in the demo text table: each names a different
// letter as its hot key (Options a lower-case one, read as its capital),
// which the key press of that letter fires.
TEST_F(MainMenu, EveryButtonHasItsOwnHotKeyInTheTextTable) {
    ASSERT_TRUE(testsupport::LoadDemoTexts());
    const int captions[] = {7, 52, 42, 9, 11, 12, 15};  // in the order of kOrder
    std::set<int> seen;
    for (int id : captions) {
        char caption[RWIN_TEXT_SIZE];
        options_FormatCaption(caption, sizeof caption, id, 0xFFFF0000u);
        int key = rwin_GetHotKeyChar(nullptr, caption);
        EXPECT_TRUE(key >= 'A' && key <= 'Z') << id << ": " << key;
        EXPECT_TRUE(seen.insert(key).second) << id << " repeats " << (char)key;
    }
    text_Shutdown();
}

// Escape goes back one screen at a time to the main menu, where it is not
// taken; it closes the options window first, and leaves an open message box
// to the box.
TEST_F(MainMenu, EscapeGoesBackOneScreen) {
    frontend_GetState()->enabled = 1;
    frontend_ShowScreen(FRONTEND_SCREEN_CUSTOM_GAME);
    frontend_ShowScreen(FRONTEND_SCREEN_HOST_SETUP);
    frontend_ShowScreen(FRONTEND_SCREEN_STAGING);
    const int back[] = {FRONTEND_SCREEN_HOST_SETUP, FRONTEND_SCREEN_CUSTOM_GAME, FRONTEND_SCREEN_MAIN};
    for (int slot : back) {
        EXPECT_EQ(frontend_HandleKeyDown(VK_ESCAPE, 0), 1);
        EXPECT_EQ(frontend_GetCurrentScreen(), slot);
        EXPECT_TRUE(rwin_IsShown(frontend_GetScreen(slot)) || slot == FRONTEND_SCREEN_MAIN) << slot;
    }
    EXPECT_EQ(frontend_HandleKeyDown(VK_ESCAPE, 0), 0) << "the main menu has no way back";
    EXPECT_EQ(frontend_HandleKeyDown('A', 0), 0);

    Press(MAINMENU_OPTIONS);
    ASSERT_TRUE(options_IsOpen());
    EXPECT_EQ(frontend_HandleKeyDown(VK_ESCAPE, 0), 1);
    EXPECT_FALSE(options_IsOpen());
    EXPECT_EQ(frontend_GetCurrentScreen(), FRONTEND_SCREEN_MAIN);

    frontend_ShowScreen(FRONTEND_SCREEN_CUSTOM_GAME);
    rwin_MessageBox(nullptr, "box", "", RWIN_MB_OK, nullptr);
    EXPECT_EQ(frontend_HandleKeyDown(VK_ESCAPE, 0), 0);
    EXPECT_EQ(frontend_GetCurrentScreen(), FRONTEND_SCREEN_CUSTOM_GAME);
    frontend_GetState()->enabled = 0;
}

TEST_F(MainMenu, NoButtonActsWhileTheOptionsWindowIsOpen) {
    Press(MAINMENU_OPTIONS);
    ASSERT_TRUE(options_IsOpen());
    EXPECT_EQ(rwin_FindWindowByGlobalID(OPTIONS_GLOBAL_ID)->parent, frontRoot);
    int movies = movie_GetStats()->plays;
    playerprofile_GetCurrent()->termsAccepted = 1;
    for (int id : kOrder) {
        Press(id);
        EXPECT_EQ(frontend_GetCurrentScreen(), 1) << id;
        EXPECT_EQ(gameloop_GetRequestedState(), 0) << id;
        EXPECT_EQ(frontend_GetData()->patchCheckPending, 0) << id;
        EXPECT_EQ(movie_GetStats()->plays, movies) << id;
        EXPECT_EQ(WindowsWithGlobalId(OPTIONS_GLOBAL_ID), 1) << id;
    }
    EXPECT_EQ(rwin_FindWindowByGlobalID(RWIN_MESSAGEBOX_GLOBAL_ID), nullptr);
    rwin_SendMessage(rwin_FindWindowByGlobalID(OPTIONS_GLOBAL_ID), RWM_COMMAND, RWIN_TC_EXIT, 0);
    Press(MAINMENU_QUIT);
    EXPECT_EQ(gameloop_GetRequestedState(), MAIN_STATE_QUIT) << "closed: the buttons work again";
}

TEST_F(MainMenu, CreditsStartAsAMissionAndLaterPressesWait) {
    Press(MAINMENU_CREDITS);
    EXPECT_EQ(gameloop_GetRequestedState(), MAIN_STATE_LOADMISSION);
    EXPECT_STREQ(missionsetup_Edit()->fileName, "credits\\TMW_Credits.bms");
    EXPECT_STREQ(missionsetup_Edit()->folder, "maps");
    EXPECT_EQ(missionsetup_Edit()->missiontype, 2);
    // Quit would be taken over any pending state; the menu ignores it instead.
    for (int id : kOrder) Press(id);
    EXPECT_EQ(gameloop_GetRequestedState(), MAIN_STATE_LOADMISSION);
    EXPECT_EQ(frontend_GetCurrentScreen(), 1);
    EXPECT_FALSE(options_IsOpen());

    gameloop_ClearRequestForTest();
    Press(MAINMENU_QUIT);
    EXPECT_EQ(gameloop_GetRequestedState(), MAIN_STATE_QUIT);
}

// What the movie player would see of the skip bit while it plays.
int skipBitDuringMovie = -1;
int SeeMovie(const char* message, const char* caption, int level, uint32_t flags) {
    if (message && strstr(message, "Intro.bik"))
        skipBitDuringMovie = (playerprofile_GetCurrent()->optionsA & PLAYERPROFILE_SKIP_MOVIES) != 0;
    return 1;
}

TEST_F(MainMenu, TheIntroPlaysWholeAndTheSkipBitComesBack) {
    error_Init(SeeMovie, nullptr, "/dev/null", testsupport::kShowAllLevels, "tests");
    for (uint32_t skip : {PLAYERPROFILE_SKIP_MOVIES, 0u}) {
        PlayerProfile* p = playerprofile_GetCurrent();
        p->optionsA = 0x3 | skip;
        skipBitDuringMovie = -1;
        int movies = movie_GetStats()->plays;
        Press(MAINMENU_INTRO);
        EXPECT_EQ(movie_GetStats()->plays, movies + 1);
        EXPECT_EQ(skipBitDuringMovie, 0) << skip;
        EXPECT_EQ(p->optionsA, 0x3 | skip);
        EXPECT_EQ(gameloop_GetRequestedState(), 0);
    }
    testsupport::ReportCapture::Start();
}

}  // namespace
