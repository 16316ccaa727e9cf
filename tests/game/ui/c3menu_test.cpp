// The menu bar, the escape menu and the confirmations: the clock and unit
// counter as drawn, the button places of a 1024-pixel bar, docking at the
// bottom, the escape menu's buttons for each kind of game, its pause, and
// what a yes or a no to each confirmation does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/play/gameloop.h"
#include "game/play/imports.h"
#include "game/play/mission.h"
#include "game/play/missionend.h"
#include "game/play/missionsetup.h"
#include "game/play/player.h"
#include "game/play/playercommand.h"
#include "game/sim/teammgr.h"
#include "game/ui/c3.h"
#include "game/ui/c3hud.h"
#include "game/ui/c3input.h"
#include "game/ui/c3main.h"
#include "game/ui/c3menu.h"
#include "game/ui/endpopup.h"
#include "game/ui/imports.h"
#include "game/ui/rwin.h"
#include "game/ui/rwindraw.h"
#include "game/ui/rwinlayout.h"
#include "game/ui/rwinutil.h"
#include "shared/core/text.h"
#include "shared/data/playerprofile.h"
#include "shared/render/fontmgr.h"
#include "shared/render/materiallist.h"
#include "shared/render/texturemgr.h"
#include "support/demo_texts.h"
#include "support/objects_fixture.h"

namespace {

// These three are the state shared between the fixture and the tests. The pause callbacks
// installed in SetUp read and write paused and session, and ShowPopup appends to popups. A test
// sets session to 1 to play a network game, then reads paused and popups to see what the menu
// asked for. They outlive a single test, so SetUp clears them.
int paused = 0;
int session = 0;
std::vector<int> popups;

// Takes the place of the real popup window: it records the kind and builds nothing. No box exists
// to be answered afterwards, so a test that raises several popups calls missionend_Reset between
// them.
int ShowPopup(const MissionEndPopup* p) {
    popups.push_back(p->kind);
    return 1;
}

// Builds the whole in-game interface on a 1024 by 768 view for each test, with a stand-alone
// mission and the pause callbacks and popup hook replaced by recorders. Tests then drive it
// through window messages and key handlers, and read back window flags, queued commands and the
// requested main-loop state.
class C3MenuTest : public objtest::ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        paused = session = 0;
        popups.clear();
        UiImports ui;
        ui.setPaused = [](int flag) {
            // As the main loop: only a game without a session pauses.
            if (!session) paused = flag;
        };
        ui.isPaused = [] { return paused; };
        ui.sessionActive = [] { return session; };
        uiimports_Set(&ui);
        // The current profile is shared by the tests in this process, so its saved window layouts
        // and the lock are cleared before c3_Init. The window places checked below then do not
        // depend on an earlier test.
        for (ProfileHUDLayout& h : playerprofile_GetCurrent()->hud) h = {};
        playerprofile_SetHUDLocked(0);
        // Type 2 is the stand-alone game that the tests assume by default; those that need a
        // network game switch to 3 themselves.
        SetMissionType(2, 0);
        texturemgr_Init(nullptr);
        materiallist_Init(nullptr);
        ASSERT_EQ(rwin_Init(), 1);
        RWinDesc root = {};
        ASSERT_EQ(rwin_CreateMainWindow(nullptr, &root), 1);
        // WM_SIZE carries the width in the low word and the height in the high word, so this is
        // 1024 by 768. It is sent before c3_Init so that the view has its size when the HUD
        // windows are made; the expected positions in the tests come from these two numbers.
        rwin_HandleWindowsMessage(WM_SIZE, 0, (LPARAM)((768 << 16) | 1024));
        ASSERT_TRUE(c3_Init());
        // The concede test expects to find team 1 in the queued command, so a change to this
        // player must be carried over there.
        c3_SetLocalPlayer(0, 1, 1);
        rwin_ShowWindow(c3_GetRootWindow(), RWIN_SHOW);
        // With this hook in place a mission-end popup ends in the popups vector. The test of the
        // real popup window replaces it by calling endpopup_Install.
        MissionEndHooks hooks = {ShowPopup, nullptr, nullptr};
        missionend_SetHooks(&hooks);
        // Empties the command queue and the requested state, so that the tests can compare
        // absolute counts and states.
        player_InitMission();
        gameloop_Reset();
    }
    // Undoes SetUp roughly in reverse: the interface goes before the window system, and that
    // before the materials and textures. The hooks and callbacks are removed as well, so that
    // later tests do not reach this fixture's recorders.
    void TearDown() override {
        missionend_SetHooks(nullptr);
        player_InitMission();
        c3_Shutdown();
        // GoogleTest runs TearDown even when an ASSERT in SetUp has failed, so the window system
        // may not exist here.
        if (rwin_GetData()) rwin_Shutdown();
        materiallist_Shutdown();
        texturemgr_Shutdown();
        uiimports_Set(nullptr);
        SetMissionType(2, 0);
        ObjectsTest::TearDown();
    }
    static void SetMissionType(int type, uint32_t flags) {
        // Starts from a copy of the current setup, so the fields other than type and flags keep
        // their values.
        MissionSetup s = *missionsetup_Get();
        s.missiontype = type;
        s.flags = flags;
        missionsetup_Set(&s);
    }
    static RWin* Bar() { return c3_GetHUDWindow(C3_HUD_MENUBAR); }
    // Gives the ids in child order, which the tests compare as well as the set of buttons. With no
    // menu open the loop condition fails at once and the list is empty, so callers assert that the
    // menu exists where that matters.
    static std::vector<int> EscapeIds() {
        std::vector<int> ids;
        RWin* m = c3_GetEscapeMenu();
        for (int i = 0; m && i < m->childCount; i++) ids.push_back(m->children[i]->id);
        return ids;
    }
    // The open confirmation's box, answered with one of its buttons.
    static void Answer(int id) {
        // An ASSERT in this helper returns from the helper alone, and the test goes on after a
        // failure here. The checks that follow an Answer call can therefore fail as a consequence
        // of this one.
        RWin* root = c3_GetRootWindow();
        ASSERT_NE(root, nullptr);
        RWin* box = rwin_FindWindowByGlobalID(RWIN_MESSAGEBOX_GLOBAL_ID);
        ASSERT_NE(box, nullptr) << "no confirmation is open";
        RWin* button = rwin_GetChildByID(box, id);
        ASSERT_NE(button, nullptr) << id;
        // The command goes to the box, not to the button, with the button's id and its pointer as
        // parameters. That stands for a click without needing mouse coordinates.
        rwin_SendMessage(box, RWM_COMMAND, id, (int64_t)(intptr_t)button);
    }
};

// The clock counts 50 frames to the second and drops the remainder: 15050 frames are 301 seconds,
// shown as 5:01, and 2999 are 59.98 seconds, shown as 0:59. Minutes do not roll over into hours,
// so 183000 frames read 61:00. The colour is decided on frames, not on the text: 12001 and 12000
// both read 4:00, but only the second is yellow.
TEST(C3MenuFormat, TheClockShowsMinutesAndSecondsAndTurnsYellowAtFourMinutes) {
    struct Case {
        int frames;
        const char* text;
        uint32_t colour;
    } cases[] = {
        {15050, "5:01", C3_MENU_GREY},  {12001, "4:00", C3_MENU_GREY}, {12000, "4:00", C3_MENU_YELLOW},
        {2999, "0:59", C3_MENU_YELLOW}, {50, "0:01", C3_MENU_YELLOW},  {183000, "61:00", C3_MENU_GREY},
    };
    for (const Case& c : cases) {
        char text[32];
        uint32_t colour = 0;
        ASSERT_EQ(c3_FormatMissionClock(c.frames, text, sizeof text, &colour), 1) << c.frames;
        EXPECT_STREQ(text, c.text) << c.frames;
        EXPECT_EQ(colour, c.colour) << c.frames;
    }
    // The buffer starts non-empty to prove that a refused clock still clears the caller's text.
    // The colour pointer may be null in this case.
    char text[32] = "x";
    EXPECT_EQ(c3_FormatMissionClock(0, text, sizeof text, nullptr), 0) << "no countdown, no clock";
    EXPECT_STREQ(text, "");
}

// The limits are compared strictly: 31 of 30 is red, 30 of 30 yellow, 29 of 30 grey. A limit of
// zero gets no special treatment, so 0 of 0 counts as being at the limit and is yellow.
TEST(C3MenuFormat, TheUnitCountIsRedAboveTheLimitAndYellowAtIt) {
    struct Case {
        int count, limit;
        uint32_t colour;
    } cases[] = {{31, 30, C3_MENU_RED}, {30, 30, C3_MENU_YELLOW}, {29, 30, C3_MENU_GREY}, {0, 0, C3_MENU_YELLOW}};
    for (const Case& c : cases) {
        EXPECT_EQ(c3_UnitCountColour(c.count, c.limit), c.colour) << c.count << "/" << c.limit;
        char text[64];
        c3_FormatUnitCount(c.count, c.limit, text, sizeof text);
        char expected[64];
        // The literal is split after each \x05 because c and d are hexadecimal digits: written in
        // one piece, the escape would swallow them. The text is a colour code, both numbers padded
        // to three places, and a closing code, so 31 of 30 shows as " 31/ 30" between the codes.
        snprintf(expected, sizeof expected,
                 "\x05"
                 "c0x%08X%3i/%3i\x05"
                 "d",
                 (unsigned)c.colour, c.count, c.limit);
        EXPECT_STREQ(text, expected);
    }
    char text[32];
    c3_FormatRescueCount(7, 5, text, sizeof text);
    EXPECT_STREQ(text, "  7/  7") << "the larger of rescued and target";
    c3_FormatRescueCount(2, 5, text, sizeof text);
    EXPECT_STREQ(text, "  2/  5");
}

// The buttons of the column start at y 75 and stand 50 apart, and a button that is left out leaves
// no gap: without 4 and 5 the tutorial has button 3 at 75 instead of 175. Buttons 9 and 19 stay at
// 383 and 13 whatever the column holds. The last two values of each game are the same in all rows,
// so the differences come from the first four.
TEST(C3MenuFormat, TheEscapeMenuButtonsFollowTheKindOfGame) {
    struct Case {
        const char* name;
        C3EscapeGame game;
        std::vector<std::pair<int, int>> buttons;  // id, y
    } cases[] = {
        {"stand-alone",
         {0, 0, 0, 0, 440, 32},
         {{4, 75}, {5, 125}, {3, 175}, {18, 225}, {1, 275}, {2, 325}, {9, 383}, {19, 13}}},
        {"tutorial", {0, 1, 0, 0, 440, 32}, {{3, 75}, {18, 125}, {1, 175}, {2, 225}, {9, 383}, {19, 13}}},
        {"network", {1, 0, 0, 0, 440, 32}, {{3, 75}, {16, 125}, {1, 175}, {2, 225}, {9, 383}, {19, 13}}},
        {"network, conceded", {1, 0, 1, 0, 440, 32}, {{3, 75}, {1, 125}, {2, 175}, {9, 383}, {19, 13}}},
        {"replay played back",
         {0, 0, 0, 0x8, 440, 32},
         {{4, 75}, {5, 125}, {3, 175}, {1, 225}, {2, 275}, {9, 383}, {19, 13}}},
    };
    for (const Case& c : cases) {
        C3EscapeButton out[C3_ESC_MAX_BUTTONS];
        int n = c3_EscapeMenuButtons(&c.game, out, C3_ESC_MAX_BUTTONS);
        std::vector<std::pair<int, int>> got;
        // Entries past the returned count are not filled in by this test, so the loop stops at n.
        // Order matters in the comparison, since vectors are compared element by element.
        for (int i = 0; i < n; i++) got.push_back({out[i].id, out[i].y});
        EXPECT_EQ(got, c.buttons) << c.name;
    }
}

TEST(C3MenuFormat, TheComparisonsOrderAndReverseEachByItsOwnFlag) {
    C3FileEntry e[3] = {{"b", "Title", 2, 5}, {"a", "Title", 1, 9}, {"c", "Other", 7, 1}};
    // Captures the array by reference, so each call spells out the order left by the latest sort.
    auto names = [&] { return std::string(e[0].name) + e[1].name + e[2].name; };
    c3_SetCompareDirections(0, 0, 0);
    qsort(e, 3, sizeof e[0], c3_CompareByName);
    EXPECT_EQ(names(), "abc");
    qsort(e, 3, sizeof e[0], c3_CompareByCount);
    // The count is the entry's last field: 1 for c, 5 for b and 9 for a, hence cba in ascending
    // order.
    EXPECT_EQ(names(), "cba");
    qsort(e, 3, sizeof e[0], c3_CompareByTitle);
    // Other sorts before Title, which puts c first; a and b share a title and are ordered by their
    // numbers 1 and 2.
    EXPECT_EQ(names(), "cab") << "by title, then number";
    // The second flag reverses the name order. The title order must not change with it.
    c3_SetCompareDirections(0, 1, 0);
    qsort(e, 3, sizeof e[0], c3_CompareByName);
    EXPECT_EQ(names(), "cba");
    qsort(e, 3, sizeof e[0], c3_CompareByTitle);
    EXPECT_EQ(names(), "cab") << "the name's flag leaves the title's order";
    // The directions are kept outside the comparison functions, since qsort passes them nothing
    // but two elements. They are put back for whatever sorts next.
    c3_SetCompareDirections(0, 0, 0);
}

// Three groups are checked. The left one has fixed positions, the middle nine stand 30 apart from
// 384, which is 128 left of the centre at 512, and the right one is measured back from the right
// edge, for example 1024 - 232 = 792.
TEST_F(C3MenuTest, TheBarSpansTheViewWithItsButtonsAroundTheCentre) {
    RWin* bar = Bar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->width, 1024);
    EXPECT_EQ(bar->height, C3_MENU_BAR_HEIGHT);
    EXPECT_EQ(bar->backgroundColour, C3_MENU_BAR_BACKGROUND);
    struct Place {
        int id, x, y;
    } places[] = {{6, 384, 2},         {8, 414, 2},         {4, 444, 2},        {7, 474, 2},  {10, 504, 2},
                  {3, 534, 2},         {9, 564, 2},         {5, 594, 2},        {11, 624, 2}, {21, 10, 2},
                  {13, 32, 1},         {15, 48, 2},         {19, 144, 1},       {20, 162, 2}, {18, 1024 - 232, 1},
                  {14, 1024 - 214, 2}, {12, 1024 - 118, 2}, {16, 1024 - 106, 1}};
    for (const Place& p : places) {
        RWin* c = rwin_GetChildByID(bar, p.id);
        ASSERT_NE(c, nullptr) << p.id;
        EXPECT_EQ(c->x, p.x) << p.id;
        EXPECT_EQ(c->y, p.y) << p.id;
    }
    EXPECT_EQ(rwin_GetChildByID(bar, 15)->width, 70);
    EXPECT_EQ(rwin_GetChildByID(bar, 12)->width, 94);
    // A move sideways is undone.
    rwin_MoveWindow(bar, 40, bar->y, bar->width, bar->height);
    EXPECT_EQ(bar->x, 0);
}

TEST_F(C3MenuTest, TheBarDrawsTheClockOfACountdownInItsColour) {
    RWin* bar = Bar();
    rwin_ShowWindow(bar, RWIN_SHOW);
    struct Case {
        int frames;
        const char* text;
        uint32_t colour;
    } cases[] = {{15050, "5:01", C3_MENU_GREY}, {12000, "4:00", C3_MENU_YELLOW}, {0, nullptr, 0}};
    for (const Case& c : cases) {
        // The record is cleared after the countdown is set and before the draw, so that it holds
        // this frame's text alone.
        mission_SetCountdown(c.frames);
        fontmgr_ClearRecord();
        rwin_DrawAll();
        int found = 0, clocks = 0;
        for (int i = 0; i < fontmgr_GetRecordCount(); i++) {
            const FontDrawRecord* r = fontmgr_GetRecord(i);
            // Counts any text with a colon, because the row without a countdown has no expected
            // string to search for. That row must find none, and the clock's icon must be hidden
            // too.
            clocks += strchr(r->text, ':') != nullptr;
            if (c.text && strcmp(r->text, c.text) == 0) {
                found++;
                EXPECT_EQ(r->colour, c.colour) << c.frames;
            }
        }
        EXPECT_EQ(found, c.text ? 1 : 0) << c.frames;
        if (!c.text) {
            EXPECT_EQ(clocks, 0) << "no countdown: no clock";
        }
        EXPECT_EQ((rwin_GetChildByID(bar, C3_MENU_CLOCK_ICON)->flags & RWF_VISIBLE) != 0, c.text != nullptr);
    }
    mission_SetCountdown(0);
}

TEST_F(C3MenuTest, TheAllianceButtonAndTheLockFollowTheGameAndTheProfile) {
    RWin* bar = Bar();
    // The bar is hidden and shown again after a change of game or profile, so that the button and
    // the lock box are checked on a fresh show.
    rwin_ShowWindow(bar, RWIN_HIDE);
    rwin_ShowWindow(bar, RWIN_SHOW);
    EXPECT_FALSE(rwin_GetChildByID(bar, C3_MENU_ALLIANCE)->flags & RWF_VISIBLE) << "stand-alone: no alliances";
    SetMissionType(3, 0);
    playerprofile_SetHUDLocked(1);
    rwin_ShowWindow(bar, RWIN_HIDE);
    rwin_ShowWindow(bar, RWIN_SHOW);
    EXPECT_TRUE(rwin_GetChildByID(bar, C3_MENU_ALLIANCE)->flags & RWF_VISIBLE);
    EXPECT_EQ(rwin_GetCheck(bar, C3_MENU_LOCK), 1);
    // The lock box writes the profile.
    rwin_SetCheck(bar, C3_MENU_LOCK, 0);
    // Setting the check mark does not send a command here, so the test sends the one a click
    // would; the profile is read after that.
    rwin_SendMessage(bar, RWM_COMMAND, C3_MENU_LOCK, 0);
    EXPECT_EQ(playerprofile_IsHUDLocked(), 0);
}

// Resting the mouse on the lock box draws its tooltip with the command
// panel's drawer at the mouse: text 1761 while unlocked, 1760 while locked.
TEST_F(C3MenuTest, TheLockBoxsTooltipSaysWhetherTheHudIsLocked) {
    RWin* lock = rwin_GetChildByID(Bar(), C3_MENU_LOCK);
    ASSERT_NE(lock, nullptr);
    ASSERT_TRUE(testsupport::LoadDemoTexts());
    uint32_t options = playerprofile_GetCurrent()->optionsB;
    // Full tips are forced on so that the player's setting cannot suppress the tooltip. The old
    // value is kept in options and put back at the end.
    playerprofile_GetCurrent()->optionsB = (options & ~PLAYERPROFILE_TIPS_NONE) | PLAYERPROFILE_TIPS_FULL;
    struct Case {
        int locked, text;
    } cases[] = {{0, 1761}, {1, 1760}};
    for (const Case& c : cases) {
        // Set through the box, as the player does.
        rwin_SetCheck(Bar(), C3_MENU_LOCK, c.locked);
        rwin_SendMessage(Bar(), RWM_COMMAND, C3_MENU_LOCK, 0);
        ASSERT_EQ(playerprofile_IsHUDLocked(), c.locked);
        const char* want = text_GetText(c.text);
        ASSERT_TRUE(want && want[0]) << c.text << " is in the demo text table";
        fontmgr_ClearRecord();
        c3main_GetLastTooltip(nullptr);
        rwin_SendMessage(lock, RWM_DRAWTOOLTIP, 0, rwin_PackPoint(lock->x, lock->y));
        EXPECT_EQ(c3main_GetLastTooltip(nullptr), 1) << "the panel's drawer drew it";
        std::string drawn;
        // A tooltip may be drawn as several pieces of text, so they are joined before searching.
        // Comparing the first 12 characters is enough to tell the texts apart without depending on
        // where a line breaks.
        for (int i = 0; i < fontmgr_GetRecordCount(); i++) drawn += fontmgr_GetRecord(i)->text;
        EXPECT_NE(drawn.find(std::string(want).substr(0, 12)), std::string::npos) << c.text << ": " << drawn;
    }
    playerprofile_SetHUDLocked(0);
    playerprofile_GetCurrent()->optionsB = options;
    text_Shutdown();
}

TEST_F(C3MenuTest, TheWindowButtonsToggleTheirSlotsAndTheChatLosesItsAttention) {
    HUDWindowSlot* quest = c3_GetHUDSlot(C3_HUD_QUESTLOG);
    // The starting visibility is not assumed. The shortcut must flip it and the button's command
    // must flip it back, which shows that both reach the same slot.
    int before = quest->visible;
    c3_SetMenuBarAttention(C3_MENU_QUESTLOG, 1);
    RWin* button = rwin_GetChildByID(Bar(), C3_MENU_QUESTLOG);
    EXPECT_TRUE(button->style & C3_MENU_ATTENTION);
    // Alt+Q goes through the handler the bar installed.
    c3_HandleSysChar('q', 0);
    EXPECT_NE(quest->visible, before);
    EXPECT_FALSE(button->style & C3_MENU_ATTENTION);
    rwin_SendMessage(Bar(), RWM_COMMAND, C3_MENU_QUESTLOG, 0);
    EXPECT_EQ(quest->visible, before);
}

TEST_F(C3MenuTest, DraggedIntoTheLowerHalfTheBarDocksAtTheBottomAndTheOthersLeaveItsBand) {
    RWin* bar = Bar();
    RWin* stats = c3_GetHUDWindow(C3_HUD_STATS);
    c3_GetHUDSlot(C3_HUD_STATS)->visible = 1;
    c3_PlaceAllHUDWindows();
    ASSERT_TRUE(stats->flags & RWF_VISIBLE);
    // Without this the last check would prove little: the stats window has to start inside the
    // band that the bar is about to take.
    ASSERT_EQ(stats->y + stats->height, 768) << "the stats window starts at the bottom";
    // The press is five pixels down from the bar's top, at x 300, between the starts of the left
    // and the middle controls. The mouse messages need screen coordinates, hence the conversion.
    int x = 300, y = bar->y + 5;
    rwin_WindowToScreen(bar, &x, &y);
    rwin_HandleWindowsMessage(WM_MOUSEMOVE, 0, (LPARAM)((y << 16) | x));
    rwin_HandleWindowsMessage(WM_LBUTTONDOWN, 0, (LPARAM)((y << 16) | x));
    // Moves 500 pixels down, past the middle of the 768-pixel view, and 50 to the right. The bar
    // must end at x 0 all the same, because it follows the drag vertically only.
    rwin_HandleWindowsMessage(WM_MOUSEMOVE, 0, (LPARAM)(((y + 500) << 16) | (x + 50)));
    rwin_HandleWindowsMessage(WM_LBUTTONUP, 0, (LPARAM)(((y + 500) << 16) | (x + 50)));
    EXPECT_EQ(bar->x, 0);
    EXPECT_EQ(bar->y, 768 - C3_MENU_BAR_HEIGHT);
    EXPECT_EQ(c3_GetHUDSlot(C3_HUD_MENUBAR)->bottomAnchored, 1);
    int top = 0, bottom = 0;
    c3_GetHUDBand(&top, &bottom);
    // The band is the room left to the other HUD windows, and its lower edge must now be the top
    // of the docked bar.
    EXPECT_EQ(bottom, 768 - C3_MENU_BAR_HEIGHT);
    EXPECT_LE(stats->y + stats->height, 768 - C3_MENU_BAR_HEIGHT) << "the stats window left the bar's band";
}

TEST_F(C3MenuTest, EscapeOpensTheMenuPausedBehindTheDimmerAndResumeClosesIt) {
    // 27 is the Escape key. The call returns 1 here, and the pause it causes arrives in paused
    // through the fixture's callback.
    EXPECT_EQ(c3_HandleKeyDown(27, 0), 1);
    RWin* m = c3_GetEscapeMenu();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(EscapeIds(), (std::vector<int>{4, 5, 3, 18, 1, 2, 9, 19}));
    EXPECT_EQ(paused, 1);
    RWin* dimmer = c3_GetDimmerWindow();
    ASSERT_NE(dimmer, nullptr);
    EXPECT_TRUE(dimmer->flags & RWF_VISIBLE);
    RWin* layout = c3_GetLayoutWindow();
    EXPECT_EQ(m->parent, layout);
    EXPECT_EQ(m->x, (layout->width - m->width) / 2) << "centred in the layout";
    rwin_SendMessage(m, RWM_COMMAND, C3_ESC_RESUME, 0);
    EXPECT_EQ(c3_GetEscapeMenu(), nullptr);
    EXPECT_EQ(paused, 0);
    // The dimmer's window is kept when the menu closes and merely hidden, so the pointer fetched
    // above can still be read.
    EXPECT_FALSE(dimmer->flags & RWF_VISIBLE);
    // The menu bar's options button opens it too, and Escape closes it.
    rwin_SendMessage(Bar(), RWM_COMMAND, C3_MENU_OPTIONS, 0);
    ASSERT_NE(c3_GetEscapeMenu(), nullptr);
    c3_HandleKeyDown(27, 0);
    EXPECT_EQ(c3_GetEscapeMenu(), nullptr);
}

TEST_F(C3MenuTest, ANetworkGameOffersConcedeUntilConcededAndDoesNotPause) {
    SetMissionType(3, 0);
    // With a session active the fixture's setPaused drops the flag, so paused stays 0 even if the
    // menu asks for a pause. The dimmer must follow the actual state and stay hidden.
    session = 1;
    c3_ToggleEscapeMenu();
    ASSERT_NE(c3_GetEscapeMenu(), nullptr);
    EXPECT_EQ(EscapeIds(), (std::vector<int>{3, 16, 1, 2, 9, 19}));
    EXPECT_EQ(paused, 0);
    EXPECT_FALSE(c3_GetDimmerWindow()->flags & RWF_VISIBLE);
    rwin_SendMessage(c3_GetEscapeMenu(), RWM_COMMAND, C3_ESC_CONCEDE, 0);
    EXPECT_EQ(c3_GetEscapeMenu(), nullptr) << "the menu closes before asking";
    Answer(C3_ANSWER_YES);
    ASSERT_EQ(player_GetCommandCount(), 1);
    EXPECT_EQ(player_GetCommand(0)->kind, PLAYER_CMD_CONCEDE);
    EXPECT_EQ(player_GetCommand(0)->team, 1);
    // No call in this test carries out the queued command, so the concede button has to vanish on
    // the strength of the answer itself.
    c3_ToggleEscapeMenu();
    EXPECT_EQ(EscapeIds(), (std::vector<int>{3, 1, 2, 9, 19})) << "conceded: no concede button";
}

// In the answer column 1002 is yes and 1003 is no. A yes to conceding queues one player command
// and requests no state, while leaving and quitting queue nothing and request a main-loop state
// instead.
TEST_F(C3MenuTest, AYesToEachConfirmationDoesItsWorkAndANoNothing) {
    struct Case {
        int kind;
        int answer;
        int commands;
        int32_t state;
    } cases[] = {
        {C3_CONFIRM_CONCEDE, 1003, 0, MAIN_STATE_NULL},     {C3_CONFIRM_LEAVE, 1003, 0, MAIN_STATE_NULL},
        {C3_CONFIRM_QUIT, 1003, 0, MAIN_STATE_NULL},        {C3_CONFIRM_CONCEDE, 1002, 1, MAIN_STATE_NULL},
        {C3_CONFIRM_LEAVE, 1002, 0, MAIN_STATE_ENDMISSION}, {C3_CONFIRM_QUIT, 1002, 0, MAIN_STATE_QUIT},
    };
    for (const Case& c : cases) {
        // The asserts inside Answer do not name the row, so the trace adds it to their messages.
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " answer " + std::to_string(c.answer));
        // Each row starts with an empty queue and no requested state, otherwise the result of the
        // row before would be counted again. The free-look mode is set so that its end can be
        // observed.
        player_InitMission();
        gameloop_Reset();
        c3_SetCursorMode(C3_MODE_FREE_LOOK);
        c3_AskConfirm(c.kind);
        EXPECT_EQ(c3_GetCursorMode(), C3_MODE_NORMAL) << "asking ends the cursor mode";
        Answer(c.answer);
        EXPECT_EQ(rwin_FindWindowByGlobalID(RWIN_MESSAGEBOX_GLOBAL_ID), nullptr);
        EXPECT_EQ(player_GetCommandCount(), c.commands);
        EXPECT_EQ(gameloop_GetRequestedState(), c.state);
    }
}

TEST_F(C3MenuTest, TheLeaveQuitAndRestartButtonsAskThroughTheMissionEndPopups) {
    struct Case {
        int button, kind;
    } cases[] = {{C3_ESC_LEAVE, MISSIONEND_LEAVE_MISSION},
                 {C3_ESC_QUIT, MISSIONEND_LEAVE_PROGRAM},
                 {C3_ESC_RESTART, MISSIONEND_LOAD_GAME}};
    for (const Case& c : cases) {
        popups.clear();
        c3_ToggleEscapeMenu();
        ASSERT_NE(c3_GetEscapeMenu(), nullptr);
        rwin_SendMessage(c3_GetEscapeMenu(), RWM_COMMAND, c.button, 0);
        EXPECT_EQ(c3_GetEscapeMenu(), nullptr);
        // Comparing with a one-element list also catches a popup that is raised twice.
        EXPECT_EQ(popups, std::vector<int>{c.kind}) << c.button;
        missionend_Reset();
    }
}

TEST_F(C3MenuTest, AMissionEndPopupShowsTheDimmerWhileItPausesTheGame) {
    // Replaces the recording hook with the real popup window, so there is a box to find and
    // answer.
    endpopup_Install();
    missionend_Reset();
    gameloop_SetState(MAIN_STATE_MISSION);
    missionend_ShowPopup(MISSIONEND_LEAVE_MISSION, 1, 0);
    RWin* box = endpopup_GetBox();
    ASSERT_NE(box, nullptr);
    RWin* dimmer = c3_GetDimmerWindow();
    EXPECT_EQ((dimmer->flags & RWF_VISIBLE) != 0, gameloop_IsPaused() != 0);
    // The comparison above would also hold if the game were running and the dimmer hidden, so this
    // line settles that both are on.
    EXPECT_TRUE(dimmer->flags & RWF_VISIBLE) << "a stand-alone game pauses behind the popup";
    rwin_SendMessage(box, RWM_COMMAND, 1003, (int64_t)(intptr_t)rwin_GetChildByID(box, 1003));
    EXPECT_EQ(endpopup_GetBox(), nullptr);
    EXPECT_FALSE(dimmer->flags & RWF_VISIBLE);
    EXPECT_EQ(gameloop_IsPaused(), 0);
    gameloop_Reset();
}

// SetUp does not clear these counters; the one test that reads them counts up from zero.
int savesOpened = 0, loadsOpened = 0, optionsOpened = 0;
// The checks run inside the menu's command handling, so they also show that the escape menu is
// still open when the opener is called. Returning null means that no window is made.
RWin* OpenSave(RWin* parent, RWin* back) {
    EXPECT_EQ(parent, c3_GetLayoutWindow());
    EXPECT_EQ(back, c3_GetEscapeMenu());
    savesOpened++;
    return nullptr;
}
RWin* OpenLoad(RWin*, RWin*) {
    loadsOpened++;
    return nullptr;
}
RWin* OpenOptions(RWin* parent) {
    EXPECT_EQ(parent, c3_GetLayoutWindow());
    optionsOpened++;
    return nullptr;
}

TEST_F(C3MenuTest, SaveLoadAndOptionsOpenTheFrontEndsWindowsOverTheLayout) {
    C3MenuWindows w = {OpenSave, OpenLoad, OpenOptions};
    c3_SetMenuWindows(&w);
    c3_ToggleEscapeMenu();
    RWin* m = c3_GetEscapeMenu();
    for (int id : {C3_ESC_SAVE, C3_ESC_LOAD, C3_ESC_OPTIONS}) rwin_SendMessage(m, RWM_COMMAND, id, 0);
    EXPECT_EQ(savesOpened, 1);
    EXPECT_EQ(loadsOpened, 1);
    EXPECT_EQ(optionsOpened, 1);
    EXPECT_EQ(c3_GetEscapeMenu(), m) << "the menu stays under them";
    // Passing null removes the openers. It prepares the last check and also keeps these functions
    // from being called by later tests.
    c3_SetMenuWindows(nullptr);
    rwin_SendMessage(m, RWM_COMMAND, C3_ESC_SAVE, 0);
    EXPECT_EQ(savesOpened, 1) << "without openers nothing happens";
}

TEST_F(C3MenuTest, TheLoadFileWindowReplacesAnOpenOneAndEitherButtonClosesIt) {
    RWin* first = c3_OpenLoadFileWindow();
    ASSERT_NE(first, nullptr);
    // The first window is not closed by hand, and its pointer is not used after this call, since
    // the second opening destroys it. Counting the root's children by window procedure shows that
    // one is left.
    RWin* w = c3_OpenLoadFileWindow();
    ASSERT_NE(w, nullptr);
    int count = 0;
    RWin* top = rwin_GetRootWindow();
    for (int i = 0; i < top->childCount; i++) count += top->children[i]->proc == c3_LoadFileWndProc;
    EXPECT_EQ(count, 1);
    EXPECT_EQ(w->width, 500);
    EXPECT_EQ(w->height, 400);
    // The window is centred on the point 400, 300 and not on the middle of the 1024 by 768 view,
    // which would put its left edge at 262.
    EXPECT_EQ(w->x, 400 - 250);
    EXPECT_EQ(w->y, 300 - 200);
    RWin* list = rwin_GetChildByID(w, C3_LOADFILE_LIST_ID);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->width, 480);
    EXPECT_EQ(list->height, 350);
    RWin* load = rwin_GetChildByID(w, C3_LOADFILE_LOAD_ID);
    RWin* cancel = rwin_GetChildByID(w, C3_LOADFILE_CANCEL_ID);
    ASSERT_NE(load, nullptr);
    ASSERT_NE(cancel, nullptr);
    // The buttons are centred at three quarters and one quarter of the 500-pixel width, and their
    // lower edge leaves 5 pixels of the 400-pixel height.
    EXPECT_EQ(load->x + load->width / 2, 375);
    EXPECT_EQ(cancel->x + cancel->width / 2, 125);
    EXPECT_EQ(load->y + load->height, 395);
    rwin_SendMessage(w, RWM_COMMAND, C3_LOADFILE_CANCEL_ID, (int64_t)(intptr_t)cancel);
    EXPECT_EQ(c3_GetLoadFileWindow(), nullptr);
}

}  // namespace
