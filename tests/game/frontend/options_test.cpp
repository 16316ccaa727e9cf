// The options window: its tree, the Game Play page's controls against the
// profile bits they edit, which page acts on the defaults button, the network
// game's layout, and what reaches the profile (and its file) on OK, APPLY,
// defaults and EXIT.
#include <gtest/gtest.h>

#include <filesystem>

#include "game/frontend/imports.h"
#include "game/frontend/options.h"
#include "game/frontend/optionsaudio.h"
#include "game/play/missionsetup.h"
#include "game/ui/rwinint.h"
#include "game/ui/rwinlabel.h"
#include "game/ui/rwintab.h"
#include "game/ui/rwinutil.h"
#include "screen_fixture.h"
#include "shared/sound/miles.h"

namespace {

// The tests drive the window by sending it the messages its controls would send, then look at
// three places: the controls, the current profile in memory and the profile file. Tab IDs count
// from 1 and page indices from 0, so pressing 3 shows the page at index 2.
class OptionsWindow : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        PlayerProfile* p = playerprofile_GetCurrent();
        // Both speeds differ from the page's defaults of 100 and 10, so a test can tell a value
        // read from the profile from one set by the defaults button.
        p->gameSpeed = 80;
        p->cameraSpeed = 20;
    }
    RWin* Open() {
        RWin* tabs = options_OpenWindow(frontRoot);
        // A fatal ASSERT needs a function returning void, so this one only records the failure.
        // Tests that go on to use the window check the pointer themselves.
        EXPECT_NE(tabs, nullptr);
        return tabs;
    }
    // Pages are told from the tab control's other children by their kind and their width of 562.
    // The counter only moves when both match, because && stops early, so index 0 is the first page
    // whatever children lie between. A change of page width must be made here too, or every lookup
    // returns null.
    static RWin* Page(RWin* tabs, int index) {
        int seen = 0;
        for (int i = 0; i < tabs->childCount; i++) {
            RWin* c = tabs->children[i];
            if (c->kind == RWIN_KIND_WINDOW && c->width == 562 && seen++ == index) return c;
        }
        return nullptr;
    }
    // The command goes straight to the tab control and not through the button's own window, so
    // whether the button is enabled or shown plays no part.
    static void Press(RWin* tabs, int id) { rwin_SendMessage(tabs, RWM_COMMAND, id, 0); }
    static int Slider(RWin* page, int id) {
        return (int)rwin_SendMessage(rwin_GetChildByID(page, id), RWM_SL_GETPOS, 0, 0);
    }
    // This moves the slider without the command a user's drag would bring. Tests that need the
    // page or APPLY to react send that message themselves.
    static void SetSlider(RWin* page, int id, int value) {
        rwin_SendMessage(rwin_GetChildByID(page, id), RWM_SL_SETPOS, 0, value);
    }
};

TEST_F(OptionsWindow, IsATabControlOfFourPagesWithItsButtonRow) {
    EXPECT_FALSE(options_IsOpen());
    RWin* tabs = Open();
    ASSERT_TRUE(tabs);
    EXPECT_TRUE(options_IsOpen());
    EXPECT_EQ(tabs->kind, RWIN_KIND_TABCONTROL);
    EXPECT_EQ(tabs->id, OPTIONS_WINDOW_ID);
    EXPECT_EQ(tabs->parent, frontRoot);
    EXPECT_EQ(tabs->backgroundColour, 0xE7202020u);
    EXPECT_EQ(tabs->x, (frontRoot->width - tabs->width) / 2) << "centred";
    for (int i = 0; i < OPTIONS_PAGES; i++) {
        RWin* page = Page(tabs, i);
        ASSERT_TRUE(page) << i;
        EXPECT_EQ(page->x, 120);
        EXPECT_EQ(page->y, 132);
        EXPECT_EQ(page->height, 342);
        EXPECT_EQ(rwin_IsShown(page), i == 0) << "only the Game Play page shows at first, page " << i;
        RWin* tab = rwin_GetChildByID(tabs, i + 1);
        ASSERT_TRUE(tab);
        // The tabs are not evenly spaced (steps of 153, 148 and 149), so their positions are
        // listed and not computed.
        const int tabX[] = {103, 256, 404, 553};
        EXPECT_EQ(tab->x, tabX[i]);
        EXPECT_EQ(tab->y, 55);
    }
    // The Game Play page shows APPLY and defaults; the Info page's buttons wait.
    struct Shown {
        int id;
        bool shown;
    } shown[] = {{RWIN_TC_OK, true},
                 {RWIN_TC_EXIT, true},
                 {RWIN_TC_APPLY, true},
                 {OPTIONS_BUTTON_DEFAULTS, true},
                 {OPTIONS_BUTTON_UPDATE, false},
                 {OPTIONS_BUTTON_SYSINFO, false},
                 {OPTIONS_BUTTON_MODE_OK, false}};
    // All seven buttons exist from the start and share one row; changing page only shows or hides
    // them. That is why a hidden button must still be found by its ID.
    for (const Shown& s : shown) {
        RWin* button = rwin_GetChildByID(tabs, s.id);
        ASSERT_TRUE(button) << s.id;
        EXPECT_EQ(rwin_IsShown(button) != 0, s.shown) << s.id;
        EXPECT_EQ(button->y, 478) << s.id;
    }
    // Four columns between margins of 102: OK left of APPLY left of defaults left of EXIT.
    auto centre = [&](int id) {
        RWin* b = rwin_GetChildByID(tabs, id);
        return b->x + b->width / 2;
    };
    // The button centres lie at odd multiples of half a column. With a width of 804, for example,
    // a column is (804 - 204) / 4 = 150 and the centres are 177, 327, 477 and 627. Multiplying
    // before halving keeps an odd column from losing half a pixel more than once.
    int column = (tabs->width - 204) / 4;
    EXPECT_EQ(centre(RWIN_TC_OK), 102 + column / 2);
    EXPECT_EQ(centre(RWIN_TC_APPLY), 102 + column * 3 / 2);
    EXPECT_EQ(centre(OPTIONS_BUTTON_DEFAULTS), 102 + column * 5 / 2);
    EXPECT_EQ(centre(RWIN_TC_EXIT), 102 + column * 7 / 2);
    EXPECT_TRUE(rwin_GetData()->windows[0].live);
    EXPECT_TRUE(tabs->flags & RWF_SLIDING) << "it slides in from the top";

    // The Info page: APPLY and defaults go, system info and (in the front end) the update check come.
    gameloop_SetState(MAIN_STATE_FRONTEND);
    Press(tabs, 4);
    EXPECT_FALSE(rwin_IsShown(rwin_GetChildByID(tabs, RWIN_TC_APPLY)));
    EXPECT_FALSE(rwin_IsShown(rwin_GetChildByID(tabs, OPTIONS_BUTTON_DEFAULTS)));
    EXPECT_TRUE(rwin_IsShown(rwin_GetChildByID(tabs, OPTIONS_BUTTON_SYSINFO)));
    EXPECT_TRUE(rwin_IsShown(rwin_GetChildByID(tabs, OPTIONS_BUTTON_UPDATE)));
    // Going back to the first page also makes the later press of tab 4 a real page change, this
    // time with the mission state in force.
    Press(tabs, 1);
    EXPECT_TRUE(rwin_IsShown(rwin_GetChildByID(tabs, RWIN_TC_APPLY)));
    EXPECT_FALSE(rwin_IsShown(rwin_GetChildByID(tabs, OPTIONS_BUTTON_UPDATE)));
    // During a mission the Info page offers no update check.
    gameloop_SetState(MAIN_STATE_MISSION);
    Press(tabs, 4);
    EXPECT_TRUE(rwin_IsShown(rwin_GetChildByID(tabs, OPTIONS_BUTTON_SYSINFO)));
    EXPECT_FALSE(rwin_IsShown(rwin_GetChildByID(tabs, OPTIONS_BUTTON_UPDATE)));
}

// The test leaves open whether the second call reuses the first window or replaces it. The pointer
// from the first call is therefore not used again, and the window is counted both by its global ID
// and among the root's children.
TEST_F(OptionsWindow, OpeningTwiceLeavesOneWindow) {
    RWin* first = Open();
    ASSERT_TRUE(first);
    RWin* second = Open();
    ASSERT_TRUE(second);
    EXPECT_EQ(WindowsWithGlobalId(OPTIONS_GLOBAL_ID), 1);
    int children = 0;
    for (int i = 0; i < frontRoot->childCount; i++) children += frontRoot->children[i]->id == OPTIONS_WINDOW_ID;
    EXPECT_EQ(children, 1);
    EXPECT_FALSE(testsupport::ReportCapture::Saw("global ID already assigned"));
}

// Each box starts from its profile bit and stores it back; 5 and 6 are inverted.
TEST_F(OptionsWindow, EveryCheckBoxEditsItsOwnBit) {
    // flagsA picks the profile word that holds the bit, optionsA when true and optionsB when
    // false. An inverted box is checked while its bit is clear.
    struct Case {
        int id;
        bool flagsA;
        uint32_t bit;
        bool inverted;
    } cases[] = {
        {OPTIONS_GP_ORDER_FLAG, false, 0x02, false}, {OPTIONS_GP_SKIP_MOVIES, true, 0x10, false},
        {OPTIONS_GP_RULE_A, true, 0x02, true},       {OPTIONS_GP_RULE_B, true, 0x04, true},
        {OPTIONS_GP_HEALTH_OWN, true, 0x08, false},  {OPTIONS_GP_HEALTH_ALL, true, 0x200, false},
        {OPTIONS_GP_NAMES_OWN, false, 0x80, false},  {OPTIONS_GP_NAMES_ALL, false, 0x40, false},
        {OPTIONS_GP_KEYS_OWN, false, 0x200, false},  {OPTIONS_GP_KEYS_ALL, false, 0x100, false},
        {OPTIONS_GP_TIPS_NONE, false, 0x08, false},  {OPTIONS_GP_TIPS_SHORT, false, 0x10, false},
        {OPTIONS_GP_TIPS_FULL, false, 0x20, false},
    };
    for (const Case& c : cases) {
        for (int checked = 0; checked <= 1; checked++) {
            PlayerProfile* p = playerprofile_GetCurrent();
            // Start from every other bit set so that a store touching the wrong bit shows.
            p->optionsA = 0x5A5A5A5Au & ~(c.flagsA ? c.bit : 0);
            p->optionsB = 0xA5A5A5A5u & ~(c.flagsA ? 0 : c.bit);
            uint32_t otherA = p->optionsA, otherB = p->optionsB;
            RWin* tabs = Open();
            RWin* page = Page(tabs, 0);
            // With the bit clear, a plain box starts unchecked and an inverted one checked.
            EXPECT_EQ(rwin_GetCheck(page, c.id), c.inverted ? 1 : 0) << "bit clear, box " << c.id;
            rwin_SetCheck(page, c.id, checked);
            Press(tabs, RWIN_TC_OK);
            EXPECT_FALSE(options_IsOpen());
            // For a plain box the bit follows the check. For OPTIONS_GP_RULE_A, which is inverted,
            // checked gives true != true, so bit 0x02 ends up clear, and unchecked gives false !=
            // true, so it ends up set.
            bool set = (checked == 1) != c.inverted;
            uint32_t word = c.flagsA ? p->optionsA : p->optionsB;
            EXPECT_EQ((word & c.bit) != 0, set) << "box " << c.id << " checked " << checked;
            // Only the tooltip boxes may move other bits (they are one choice of three).
            if (c.id < OPTIONS_GP_TIPS_NONE || c.id > OPTIONS_GP_TIPS_FULL) {
                // The tested bit is masked out of its own word, while the other word must match in
                // full.
                EXPECT_EQ(p->optionsA & ~(c.flagsA ? c.bit : 0), otherA & ~(c.flagsA ? c.bit : 0)) << c.id;
                EXPECT_EQ(p->optionsB & ~(c.flagsA ? 0 : c.bit), otherB & ~(c.flagsA ? 0 : c.bit)) << c.id;
            }
            // And a fresh window shows what was stored.
            tabs = Open();
            EXPECT_EQ(rwin_GetCheck(Page(tabs, 0), c.id), checked) << c.id;
            // EXIT closes the window without storing, so the next round can prepare the profile
            // afresh with no window open.
            Press(tabs, RWIN_TC_EXIT);
        }
    }
}

// The boxes behave like radio buttons, and real clicks are used here so that the clearing of the
// others and the enabling of APPLY are both set off by the control itself. APPLY starts disabled
// because nothing has been changed yet.
TEST_F(OptionsWindow, ATooltipBoxClearsTheOtherTwoAndEnablesApply) {
    playerprofile_GetCurrent()->optionsB = PLAYERPROFILE_TIPS_NONE;
    RWin* tabs = Open();
    RWin* page = Page(tabs, 0);
    RWin* apply = rwin_GetChildByID(tabs, RWIN_TC_APPLY);
    EXPECT_EQ(rwin_GetCheck(page, OPTIONS_GP_TIPS_NONE), 1);
    EXPECT_FALSE(rwin_IsWindowEnabled(apply));
    Click(rwin_GetChildByID(page, OPTIONS_GP_TIPS_SHORT));
    EXPECT_EQ(rwin_GetCheck(page, OPTIONS_GP_TIPS_NONE), 0);
    EXPECT_EQ(rwin_GetCheck(page, OPTIONS_GP_TIPS_SHORT), 1);
    EXPECT_EQ(rwin_GetCheck(page, OPTIONS_GP_TIPS_FULL), 0);
    EXPECT_TRUE(rwin_IsWindowEnabled(apply));
    // Pressing the checked one again keeps it the one choice.
    Click(rwin_GetChildByID(page, OPTIONS_GP_TIPS_SHORT));
    EXPECT_EQ(rwin_GetCheck(page, OPTIONS_GP_TIPS_SHORT), 1);
    EXPECT_EQ(playerprofile_GetCurrent()->optionsB, PLAYERPROFILE_TIPS_NONE) << "nothing stored before OK";
}

TEST_F(OptionsWindow, ApplyStoresAndSavesButKeepsTheWindow) {
    RWin* tabs = Open();
    RWin* page = Page(tabs, 0);
    EXPECT_EQ(Slider(page, OPTIONS_GP_GAME_SPEED), 80);
    EXPECT_EQ(Slider(page, OPTIONS_GP_SCROLL_SPEED), 20);
    SetSlider(page, OPTIONS_GP_SCROLL_SPEED, 33);
    // APPLY is enabled by hand because setting the slider by message is not a user's change.
    // Without this, the check below that APPLY is disabled after use would prove nothing.
    rwin_SendMessage(tabs, RWM_TC_ENABLEAPPLY, 0, 0);
    Press(tabs, RWIN_TC_APPLY);
    EXPECT_TRUE(options_IsOpen());
    EXPECT_FALSE(rwin_IsWindowEnabled(rwin_GetChildByID(tabs, RWIN_TC_APPLY)));
    EXPECT_EQ(playerprofile_GetCurrent()->cameraSpeed, 33);
    // The profile is read back from its file as well, since a store that only changed memory would
    // pass the check above.
    PlayerProfile saved;
    ASSERT_TRUE(SavedProfile(&saved));
    EXPECT_EQ(saved.cameraSpeed, 33);
}

// Both a slider and a check box are changed first, so that there is something to discard. The
// whole profile is compared byte by byte, which also catches a field that no control edits.
TEST_F(OptionsWindow, ExitLeavesTheProfileAndItsFileAlone) {
    PlayerProfile before = *playerprofile_GetCurrent();
    RWin* tabs = Open();
    RWin* page = Page(tabs, 0);
    SetSlider(page, OPTIONS_GP_GAME_SPEED, 55);
    rwin_SetCheck(page, OPTIONS_GP_SKIP_MOVIES, 1);
    Press(tabs, RWIN_TC_EXIT);
    EXPECT_FALSE(options_IsOpen());
    EXPECT_EQ(memcmp(&before, playerprofile_GetCurrent(), sizeof before), 0);
    // The file must not exist at all: even writing unchanged values on EXIT would fail here.
    EXPECT_FALSE(std::filesystem::exists("Profile00.ppr"));
}

TEST_F(OptionsWindow, DefaultsActOnlyOnTheShownPage) {
    PlayerProfile* p = playerprofile_GetCurrent();
    // Every option starts away from its default, so that each one has to move when the right page
    // is shown. The bits add up to 0x21A.
    p->optionsA = 0x10 | 0x08 | 0x200 | 0x02;  // skip movies, health bars; rule A off
    p->optionsB = 0x02 | 0x40 | 0x80 | 0x100 | 0x200 | PLAYERPROFILE_TIPS_FULL;
    RWin* tabs = Open();
    RWin* page = Page(tabs, 0);
    Press(tabs, 3);  // the Audio page
    ASSERT_FALSE(rwin_IsShown(page));
    Press(tabs, OPTIONS_BUTTON_DEFAULTS);
    // The hidden Game Play page keeps both its controls and its stored bits, although the button
    // was pressed on the same window.
    EXPECT_EQ(Slider(page, OPTIONS_GP_GAME_SPEED), 80);
    EXPECT_EQ(rwin_GetCheck(page, OPTIONS_GP_SKIP_MOVIES), 1);
    EXPECT_EQ(p->optionsA, 0x10u | 0x08 | 0x200 | 0x02);
    // The Audio page's own defaults are what was stored.
    EXPECT_EQ(p->effectsVolume, 50);
    EXPECT_EQ(p->speechVolume, 75);

    // With the Game Play page shown, the same button now resets its controls and stores them.
    Press(tabs, 1);
    Press(tabs, OPTIONS_BUTTON_DEFAULTS);
    EXPECT_EQ(Slider(page, OPTIONS_GP_GAME_SPEED), 100);
    EXPECT_EQ(Slider(page, OPTIONS_GP_SCROLL_SPEED), 10);
    for (int id : {OPTIONS_GP_ORDER_FLAG, OPTIONS_GP_NAMES_OWN, OPTIONS_GP_NAMES_ALL, OPTIONS_GP_KEYS_OWN,
                   OPTIONS_GP_KEYS_ALL, OPTIONS_GP_HEALTH_OWN, OPTIONS_GP_HEALTH_ALL, OPTIONS_GP_SKIP_MOVIES})
        EXPECT_EQ(rwin_GetCheck(page, id), 0) << id;
    // The two rule boxes are inverted, so their default of checked goes with clear bits. This is
    // how optionsA can be 0 below while these boxes are on.
    EXPECT_EQ(rwin_GetCheck(page, OPTIONS_GP_RULE_A), 1);
    EXPECT_EQ(rwin_GetCheck(page, OPTIONS_GP_RULE_B), 1);
    EXPECT_EQ(rwin_GetCheck(page, OPTIONS_GP_TIPS_FULL), 1) << "the tooltip level keeps its choice";
    // Stored at once, without OK.
    EXPECT_EQ(p->gameSpeed, 100);
    EXPECT_EQ(p->cameraSpeed, 10);
    EXPECT_EQ(p->optionsA, 0u);
    // Of the six values set in optionsB at the start, only the tooltip level is left.
    EXPECT_EQ(p->optionsB, PLAYERPROFILE_TIPS_FULL);
    PlayerProfile saved;
    ASSERT_TRUE(SavedProfile(&saved));
    EXPECT_EQ(saved.gameSpeed, 100);
    EXPECT_TRUE(options_IsOpen());
}

// The import is a plain function pointer and cannot carry state, so the answer it gives lives in
// this variable, which the test changes between draws.
int sessionActive;
int SessionActive(void) { return sessionActive; }

TEST_F(OptionsWindow, ANetworkGameHidesTheGameSpeedAndMovesTheScrollSpeedUp) {
    // The table is copied and one entry replaced, so the other imports keep working as the fixture
    // set them.
    FrontendImports imports = *frontendimports_Get();
    imports.isNetworkGame = SessionActive;
    frontendimports_Set(&imports);
    RWin* tabs = Open();
    RWin* page = Page(tabs, 0);
    RWin* game = rwin_GetChildByID(page, OPTIONS_GP_GAME_SPEED);
    RWin* scroll = rwin_GetChildByID(page, OPTIONS_GP_SCROLL_SPEED);
    struct Case {
        int network;
        bool gameShown;
        int scrollY;
    } cases[] = {{1, false, 24}, {0, true, 74}, {1, false, 24}};
    for (const Case& c : cases) {
        sessionActive = c.network;
        // The layout is worked out again when the page is drawn, so a draw has to follow each
        // change of the session. The hidden slider keeps its own position.
        rwin_SendMessage(page, RWM_DRAW, 0, 0);
        EXPECT_EQ(rwin_IsShown(game) != 0, c.gameShown) << c.network;
        EXPECT_EQ(game->y, 24);
        EXPECT_EQ(scroll->y, c.scrollY) << c.network;
        EXPECT_EQ(scroll->x, 105);
    }
}

// The speed goes to two places: the profile, which is always updated on OK, and the running
// mission's setup, which follows only while a mission is on. The setup starts at 80 so that the
// change to 65 can be seen.
TEST_F(OptionsWindow, OkDuringAMissionSetsTheRunningSpeedAndWritesTheFile) {
    gameloop_SetState(MAIN_STATE_MISSION);
    missionsetup_Edit()->gameSpeed = 80;
    RWin* tabs = Open();
    SetSlider(Page(tabs, 0), OPTIONS_GP_GAME_SPEED, 65);
    Press(tabs, RWIN_TC_OK);
    EXPECT_EQ(missionsetup_Get()->gameSpeed, 65);
    EXPECT_EQ(playerprofile_GetCurrent()->gameSpeed, 65);
    PlayerProfile saved;
    ASSERT_TRUE(SavedProfile(&saved));
    EXPECT_EQ(saved.gameSpeed, 65);

    // Outside a mission the running setup is left for the next mission's start.
    gameloop_SetState(MAIN_STATE_FRONTEND);
    tabs = Open();
    SetSlider(Page(tabs, 0), OPTIONS_GP_GAME_SPEED, 90);
    Press(tabs, RWIN_TC_OK);
    // The setup still holds the 65 from the mission above, while the profile has moved on to 90.
    EXPECT_EQ(missionsetup_Get()->gameSpeed, 65);
    EXPECT_EQ(playerprofile_GetCurrent()->gameSpeed, 90);
}

}  // namespace

// The Audio page: every slider is heard at once (its category's mixed
// volume follows it), a checked mute box silences the category, and OK
// stores volumes and switches in the profile.
TEST_F(OptionsWindow, TheAudioPagesSlidersSetTheMixedVolumesAndOkStoresThem) {
    // The pointers to members tie each category to its own volume and switch in the profile, so
    // one loop can check all four. The values all differ, so a slider wired to the wrong category
    // shows up.
    struct CategoryCase {
        int slider, mute, category, value;
        int32_t PlayerProfile::*volume;
        int32_t PlayerProfile::*on;
    };
    const CategoryCase cases[] = {
        {OPTIONS_AUDIO_EFFECTS, OPTIONS_AUDIO_EFFECTS_MUTE, MILES_EFFECTS, 40, &PlayerProfile::effectsVolume,
         &PlayerProfile::effectsOn},
        {OPTIONS_AUDIO_MUSIC, OPTIONS_AUDIO_MUSIC_MUTE, MILES_MUSIC, 70, &PlayerProfile::musicVolume,
         &PlayerProfile::musicOn},
        {OPTIONS_AUDIO_AMBIENT, OPTIONS_AUDIO_AMBIENT_MUTE, MILES_AMBIENT, 25, &PlayerProfile::ambientVolume,
         &PlayerProfile::ambientOn},
        {OPTIONS_AUDIO_SPEECH, OPTIONS_AUDIO_SPEECH_MUTE, MILES_SPEECH, 90, &PlayerProfile::speechVolume,
         &PlayerProfile::speechOn},
    };
    RWin* tabs = Open();
    Press(tabs, 3);
    RWin* page = Page(tabs, OPTIONS_PAGE_AUDIO);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(rwin_IsShown(page));
    for (const CategoryCase& c : cases) {
        ASSERT_NE(rwin_GetChildByID(page, c.slider), nullptr) << c.slider;
        // Opening the page does not touch the mix. Because the sliders are moved one after the
        // other, this also shows that the earlier ones left this category alone.
        EXPECT_EQ(miles_GetData()->volume[c.category], 0.0f) << "silent until a slider moves";
        SetSlider(page, c.slider, c.value);
        rwin_SendMessage(page, RWM_COMMAND, c.slider, 0);  // as the slider tells its page
        // Sliders run in whole percent and the mix in fractions: 40 becomes 0.4. The comparison
        // allows for float rounding.
        EXPECT_FLOAT_EQ(miles_GetData()->volume[c.category], (float)c.value / 100.0f) << c.slider;
        // Setting the check by call does not notify the page, so the command is sent after it.
        rwin_SetCheck(page, c.mute, 1);
        rwin_SendMessage(page, RWM_COMMAND, c.mute, 0);
        EXPECT_EQ(miles_GetData()->volume[c.category], 0.0f) << "muted " << c.mute;
    }
    // The speech stays muted; the others are heard again.
    for (const CategoryCase& c : cases)
        if (c.slider != OPTIONS_AUDIO_SPEECH) {
            // Unmuting needs no slider message: the volume comes back from the position the slider
            // kept while muted.
            rwin_SetCheck(page, c.mute, 0);
            rwin_SendMessage(page, RWM_COMMAND, c.mute, 0);
        }
    Press(tabs, RWIN_TC_OK);
    PlayerProfile* p = playerprofile_GetCurrent();
    for (const CategoryCase& c : cases) {
        bool muted = c.slider == OPTIONS_AUDIO_SPEECH;
        // Volume and switch are stored apart. The muted speech keeps its 90 in the profile with
        // the switch at 0, so the level is not lost, while its mixed volume stays at 0.
        EXPECT_EQ(p->*c.volume, c.value) << c.slider;
        EXPECT_EQ(p->*c.on, muted ? 0 : 1) << c.slider;
        EXPECT_FLOAT_EQ(miles_GetData()->volume[c.category], muted ? 0.0f : (float)c.value / 100.0f) << c.slider;
    }
    PlayerProfile saved;
    ASSERT_TRUE(SavedProfile(&saved));
    // The music volume stands for the rest in checking that OK also wrote the file.
    EXPECT_EQ(saved.musicVolume, 70);
}
