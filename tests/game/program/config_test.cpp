// The video configuration: when the dialog must be shown, what it offers,
// what the user's choice becomes, and what is written back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "game/frontend/options.h"
#include "game/program/config.h"
#include "platform/win32/windlg.h"
#include "shared/core/cmdline.h"
#include "shared/core/registry.h"
#include "shared/render/d3d.h"
#include "support/report_capture.h"
#include "support/temp_folder.h"

namespace {

// Two adapters: the first with the standard sizes in both depths, the second
// with none of them.
ModeRecord Mode(int width, int height, int bitsPerPixel) {
    // Value initialisation zeroes the fields that are not set here, so no test depends on leftover
    // memory.
    ModeRecord m{};
    m.width = width;
    m.height = height;
    m.bitsPerPixel = bitsPerPixel;
    return m;
}

// Takes the place of the real enumeration: it fills the list and returns the number of adapters. A
// mode's position in modes[] is the index the tests later expect in videoMode, so 800 x 600 x 32
// is 2 and 1024 x 768 x 32 is 3. Reordering or inserting a mode changes the expected numbers
// throughout the tests below.
int TwoAdapters(D3DDeviceList* list) {
    AdapterRecord& a = list->adapters[0];
    snprintf(a.identifier.Description, sizeof(a.identifier.Description), "First Card");
    const ModeRecord modes[] = {Mode(640, 480, 32), Mode(800, 600, 16), Mode(800, 600, 32), Mode(1024, 768, 32),
                                Mode(1280, 1024, 16)};
    a.deviceCount = 1;
    a.devices[0].modeCount = 5;
    for (int i = 0; i < 5; i++) a.devices[0].modes[i] = modes[i];
    AdapterRecord& b = list->adapters[1];
    snprintf(b.identifier.Description, sizeof(b.identifier.Description), "Second Card");
    b.deviceCount = 1;
    b.devices[0].modeCount = 2;
    b.devices[0].modes[0] = Mode(1366, 768, 32);
    b.devices[0].modes[1] = Mode(1920, 1080, 32);
    return 2;
}
// What a headless run finds: the null renderer alone.
int NullRendererOnly(D3DDeviceList* list) {
    // The name matches neither stored adapter and the count is 1 instead of 2, so saving these
    // values over a player's settings would make them stale for the next start.
    AdapterRecord& a = list->adapters[0];
    snprintf(a.identifier.Description, sizeof(a.identifier.Description), "Null renderer");
    a.deviceCount = 1;
    a.devices[0].modeCount = 1;
    a.devices[0].modes[0] = Mode(1024, 768, 32);
    return 1;
}
// Returns zero adapters but leaves a result text, which NoAdapterIsAnError expects to find again
// inside the reported message.
int NoAdapter(D3DDeviceList* list) {
    snprintf(list->lastResult, sizeof(list->lastResult), "D3DERR_NOTAVAILABLE");
    return 0;
}

// What the dialog showed and what the user does.
struct User {
    // Counts the runs of Act; 0 after config_Init means the stored settings were accepted without
    // asking.
    int shown = 0;
    int adapter = 0;   // index to select, -1 leaves the selection
    int modeItem = 0;  // list item to select
    bool cancel = false;
    std::vector<std::string> modes;  // the mode list as first shown
    // Stays -1 until Act has run, so a dialog that never opened cannot pass for an unchecked box.
    int allModesChecked = -1;
};

// The dialog driver: arg is the pointer given to windlg_SetDriver. It picks the adapter, records
// the list and the box as they then stand, picks a mode and presses a button, in that order.
void Act(HWND dialog, int templateId, void* arg) {
    User* user = (User*)arg;
    user->shown++;
    EXPECT_EQ(templateId, CONFIG_DLG_VIDEO);
    HWND list = GetDlgItem(dialog, IDC_CONFIG_MODES);
    // The adapter comes first because the mode list depends on it: with adapter 1 the entries read
    // below are those of the second card.
    if (user->adapter >= 0) windlg_UserSelect(GetDlgItem(dialog, IDC_CONFIG_ADAPTER), user->adapter);
    int count = (int)SendMessage(list, LB_GETCOUNT, 0, 0);
    for (int i = 0; i < count; i++) {
        char text[64] = "";
        // LB_GETTEXT is given no buffer size, so text must be long enough for any entry. The
        // longest here, "1280 x 1024 x 16", needs 17 bytes with its terminator.
        SendMessage(list, LB_GETTEXT, (WPARAM)i, (LPARAM)text);
        user->modes.push_back(text);
    }
    user->allModesChecked = (int)IsDlgButtonChecked(dialog, IDC_CONFIG_ALLMODES);
    // An item number past the end of the list leaves the dialog's own selection alone.
    if (user->modeItem < count) windlg_UserSelect(list, user->modeItem);
    windlg_UserClick(GetDlgItem(dialog, user->cancel ? IDCANCEL : IDOK));
}

// Each test gets a new fixture object and with it a new temporary folder, a default User and an
// empty set of reports, so settings stored by one test are not found by the next.
class VideoConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The old values are copied into strings at once, because a pointer from getenv may no
        // longer be valid after setenv or unsetenv.
        const char* old = getenv("XDG_CONFIG_HOME");
        if (old) oldConfig = old;
        if (const char* h = getenv("ORU_HEADLESS")) oldHeadless = h;
        // Video settings are not written in a headless run, so the saving tests would fail if the
        // variable were inherited from the shell.
        unsetenv("ORU_HEADLESS");
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        registry_SetNames("Tolan Games", "Config Test", "1");
        cmdline_Init();
        d3d_SetEnumerator(TwoAdapters);
        // The driver keeps the address of user, not a copy. Tests can therefore change its fields
        // after SetUp, and "user = User{}" resets it in place without setting the driver again.
        windlg_SetDriver(Act, &user);
    }
    // The driver and the enumerator are global and outlive the fixture, while user is destroyed
    // with it, so both are cleared before anything else is put back.
    void TearDown() override {
        windlg_SetDriver(nullptr, nullptr);
        d3d_SetEnumerator(nullptr);
        config_Shutdown();
        cmdline_Init();
        // An empty saved string means the variable was not set before, so it is removed again
        // instead of being set to an empty value.
        if (oldHeadless.empty())
            unsetenv("ORU_HEADLESS");
        else
            setenv("ORU_HEADLESS", oldHeadless.c_str(), 1);
        if (oldConfig.empty())
            unsetenv("XDG_CONFIG_HOME");
        else
            setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1);
    }
    // Settings as a previous run of this machine left them.
    void StoreValidSettings() {
        // These values agree with TwoAdapters: the same count and names, adapter 0 of 2 and mode 3
        // of 5. FullScreen 0 and Gamma 80 differ on purpose from the 1 and 100 of a first start,
        // so a test can tell a stored value from a default one.
        registry_WriteString("Version", "1");
        registry_WriteDword("NumAdapters", 2);
        registry_WriteString("Adapter0", "First Card");
        registry_WriteString("Adapter1", "Second Card");
        registry_WriteDword("Adapter", 0);
        registry_WriteDword("VideoMode", 3);
        registry_WriteDword("FullScreen", 0);
        registry_WriteDword("Gamma", 80);
    }
    // temp must be declared before folder: members are initialised in order of declaration, and
    // folder takes its text from temp.
    testsupport::TempFolder temp{"oru_config"};
    std::string folder = temp.String(), oldConfig, oldHeadless;
    User user;
    testsupport::ReportCapture reports;
};

TEST_F(VideoConfigTest, AFirstStartShowsTheDialogAndTakesTheChoice) {
    user.adapter = 0;
    user.modeItem = 1;  // 1024 x 768 x 32
    ASSERT_EQ(config_Init(), 1);
    EXPECT_EQ(user.shown, 1);
    // The list starts with the standard 32-bit modes only, so 640 x 480 and both 16-bit modes are
    // left out. Item 1 is therefore mode 3 of the adapter, not mode 1.
    EXPECT_EQ(user.modes, (std::vector<std::string>{"800 x 600 x 32", "1024 x 768 x 32"}));
    const VideoConfig* c = config_GetData();
    EXPECT_EQ(c->adapter, 0);
    EXPECT_EQ(c->videoMode, 3) << "the mode index kept with the list entry";
    EXPECT_EQ(c->adapterCount, 2);
    EXPECT_STREQ(c->adapterNames[0], "First Card");
    EXPECT_STREQ(c->adapterNames[1], "Second Card");
    // Nothing is stored in the new folder, so full screen and gamma come out at their defaults.
    EXPECT_EQ(c->fullScreen, 1);
    EXPECT_EQ(c->gamma, 100);
    int32_t w, h;
    ASSERT_EQ(config_GetModeSize(&w, &h), 1);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 768);
}

TEST_F(VideoConfigTest, ValidStoredSettingsNeedNoDialog) {
    StoreValidSettings();
    ASSERT_EQ(config_Init(), 1);
    EXPECT_EQ(user.shown, 0);
    EXPECT_EQ(config_GetData()->videoMode, 3);
    EXPECT_EQ(config_GetData()->fullScreen, 0);
    EXPECT_EQ(config_GetData()->gamma, 80);
}

TEST_F(VideoConfigTest, StaleOrInvalidSettingsShowTheDialog) {
    // Each case starts from valid settings and spoils one thing, so the dialog can only be due to
    // that one change. With another version all stored values are ignored and gamma is back at
    // 100; in the other cases the stored 80 survives.
    struct Case {
        const char* what;
        void (*spoil)(void);
        int gammaAfter;  // the stored gamma is kept unless the settings were ignored
    } cases[] = {
        {"another version", [] { registry_WriteString("Version", "0"); }, 100},
        {"adapter outside the list", [] { registry_WriteDword("Adapter", 5); }, 80},
        {"mode outside the list", [] { registry_WriteDword("VideoMode", 99); }, 80},
        {"another adapter count", [] { registry_WriteDword("NumAdapters", 1); }, 80},
        {"a new card", [] { registry_WriteString("Adapter1", "Newer Card"); }, 80},
        {"/resetvideo",
         [] {
             char line[] = "/ResetVideo";
             cmdline_Parse(line);
         },
         80},
    };
    for (const Case& c : cases) {
        // The reset and the valid settings must come before spoil, which either overwrites one of
        // the stored values or sets a command line switch.
        cmdline_Init();
        StoreValidSettings();
        c.spoil();
        // Without this reset, shown would go on counting and be 2 in the second case.
        user = User{};
        user.modeItem = 0;
        ASSERT_EQ(config_Init(), 1) << c.what;
        EXPECT_EQ(user.shown, 1) << c.what;
        EXPECT_EQ(config_GetData()->adapter, 0) << c.what;
        // The stored mode was 3, so a 2 shows that the value came from item 0 of the dialog.
        EXPECT_EQ(config_GetData()->videoMode, 2) << c.what << ": 800 x 600 x 32";
        EXPECT_EQ(config_GetData()->gamma, c.gammaAfter) << c.what;
    }
}

TEST_F(VideoConfigTest, ACancelledDialogEndsStartUp) {
    user.cancel = true;
    EXPECT_EQ(config_Init(), 0);
    // config_Init also returns 0 when no adapter is found, so the cancelled field is checked as
    // well.
    EXPECT_EQ(config_GetData()->cancelled, 1);
}

TEST_F(VideoConfigTest, NoAdapterIsAnError) {
    // Replaces the enumerator from SetUp. The driver stays installed, so shown would count a
    // dialog if one opened in spite of the error.
    d3d_SetEnumerator(NoAdapter);
    EXPECT_EQ(config_Init(), 0);
    EXPECT_TRUE(reports.Saw("Unable to find compatible D3D Device.\nLast result: D3DERR_NOTAVAILABLE", 1));
    EXPECT_EQ(user.shown, 0);
}

TEST_F(VideoConfigTest, AnAdapterWithoutStandardModesListsAllModes) {
    user.adapter = 1;
    user.modeItem = 1;
    ASSERT_EQ(config_Init(), 1);
    // Neither size of the second card is a standard one, so the dialog ticks the box by itself
    // instead of offering an empty list.
    EXPECT_EQ(user.allModesChecked, (int)BST_CHECKED);
    EXPECT_EQ(user.modes, (std::vector<std::string>{"1366 x 768 x 32", "1920 x 1080 x 32"}));
    EXPECT_EQ(config_GetData()->adapter, 1);
    // Mode indexes count within the chosen adapter: 1 is 1920 x 1080 x 32 of the second card, not
    // the second mode of the first.
    EXPECT_EQ(config_GetData()->videoMode, 1);
}

// A driver that ticks the 16-bit box before it reads the list and presses OK without selecting a
// mode, so the result is whatever the dialog selected by itself.
void SixteenBit(HWND dialog, int, void* arg) {
    std::vector<std::string>* modes = (std::vector<std::string>*)arg;
    windlg_UserClick(GetDlgItem(dialog, IDC_CONFIG_16BIT));
    HWND list = GetDlgItem(dialog, IDC_CONFIG_MODES);
    for (int i = 0; i < (int)SendMessage(list, LB_GETCOUNT, 0, 0); i++) {
        char text[64] = "";
        SendMessage(list, LB_GETTEXT, (WPARAM)i, (LPARAM)text);
        modes->push_back(text);
    }
    windlg_UserClick(GetDlgItem(dialog, IDOK));
}

TEST_F(VideoConfigTest, TheSixteenBitBoxListsTheStandardSixteenBitModes) {
    std::vector<std::string> modes;
    // From here on arg is the vector and no longer the User, so the driver and its argument have
    // to be changed together.
    windlg_SetDriver(SixteenBit, &modes);
    ASSERT_EQ(config_Init(), 1);
    EXPECT_EQ(modes, (std::vector<std::string>{"800 x 600 x 16", "1280 x 1024 x 16"}));
    // The first 16-bit entry, 800 x 600 x 16, is selected after the click, and it is mode 1 of the
    // adapter.
    EXPECT_EQ(config_GetData()->videoMode, 1);
}

// A user's steps in the dialog, one a character: a digit selects that list
// item, 'A' clicks "Show all modes", 'S' clicks "16-bit colour".
struct BoxSteps {
    const char* steps;
    std::string selected;  // the list's selection before OK
    bool allModes, sixteen;
};
void PlaySteps(HWND dialog, int, void* arg) {
    BoxSteps* c = (BoxSteps*)arg;
    HWND list = GetDlgItem(dialog, IDC_CONFIG_MODES);
    for (const char* p = c->steps; *p; p++) {
        if (*p >= '0' && *p <= '9') windlg_UserSelect(list, *p - '0');
        if (*p == 'A') windlg_UserClick(GetDlgItem(dialog, IDC_CONFIG_ALLMODES));
        if (*p == 'S') windlg_UserClick(GetDlgItem(dialog, IDC_CONFIG_16BIT));
    }
    char text[64] = "";
    int item = (int)SendMessage(list, LB_GETCURSEL, 0, 0);
    // LB_GETCURSEL gives a negative value when nothing is selected; the text then stays empty and
    // the comparison in the test fails visibly.
    if (item >= 0) SendMessage(list, LB_GETTEXT, (WPARAM)item, (LPARAM)text);
    c->selected = text;
    c->allModes = IsDlgButtonChecked(dialog, IDC_CONFIG_ALLMODES) == BST_CHECKED;
    c->sixteen = IsDlgButtonChecked(dialog, IDC_CONFIG_16BIT) == BST_CHECKED;
    windlg_UserClick(GetDlgItem(dialog, IDOK));
}

// The boxes refill the list: the mode the user selected stays selected when
// the new list holds it, else the first mode of the depth the 16-bit box
// says; OK takes what is shown selected.
TEST_F(VideoConfigTest, TheModeBoxesKeepTheSelectedModeOrTakeTheBoxesDepth) {
    // What a digit selects depends on the list shown at that moment. Item 1 is mode 3 in the
    // standard 32-bit list and mode 4 in the 16-bit one, while with all modes shown the item
    // number equals the mode index. In "A4A" the 4 thus picks 1280 x 1024 x 16, which the standard
    // 32-bit list lacks, and the selection falls to mode 2.
    struct Case {
        const char* steps;
        const char* selected;
        int videoMode;
        bool allModes, sixteen;
    } cases[] = {
        {"", "800 x 600 x 32", 2, false, false},
        {"A", "800 x 600 x 32", 2, true, false},    // all modes: 640 x 480 x 32 comes first
        {"1A", "1024 x 768 x 32", 3, true, false},  // the chosen mode stays
        {"S", "800 x 600 x 16", 1, false, true},    // another depth: its first mode
        {"S1", "1280 x 1024 x 16", 4, false, true},
        {"S1A", "1280 x 1024 x 16", 4, true, true},   // all modes keep the 16-bit choice
        {"1AS", "1024 x 768 x 32", 3, true, true},    // still listed: kept
        {"A3A", "1024 x 768 x 32", 3, false, false},  // back to the standard list, still held
        {"A4A", "800 x 600 x 32", 2, false, false},   // a 16-bit mode gone: the box's depth
        {"A0A", "800 x 600 x 32", 2, false, false},   // 640 x 480 gone: the box's depth
        {"SS", "800 x 600 x 32", 2, false, false},    // the 16-bit modes gone: 32-bit again
    };
    for (const Case& c : cases) {
        BoxSteps steps{c.steps, "", false, false};
        windlg_SetDriver(PlaySteps, &steps);
        // No case saves its configuration, so every start finds nothing stored and opens the
        // dialog again.
        config_Shutdown();
        ASSERT_EQ(config_Init(), 1) << c.steps;
        EXPECT_EQ(steps.selected, c.selected) << "steps \"" << c.steps << "\"";
        EXPECT_EQ(steps.allModes, c.allModes) << c.steps;
        EXPECT_EQ(steps.sixteen, c.sixteen) << c.steps;
        EXPECT_EQ(config_GetData()->videoMode, c.videoMode) << c.steps;
    }
}

TEST_F(VideoConfigTest, SavingWritesTheValuesAndTheNextStartReadsThem) {
    user.modeItem = 1;
    ASSERT_EQ(config_Init(), 1);
    options_SetTextureDetail(7);
    options_SetDetailLevel(3);
    config_SetFullScreen(0);
    config_SaveConfigData();
    EXPECT_EQ(registry_ReadDword("FullScreen"), 0u);
    EXPECT_EQ(registry_ReadDword("Gamma"), 100u);
    EXPECT_EQ(registry_ReadDword("RenderDetail"), 3u);
    EXPECT_EQ(registry_ReadDword("TextureDetail"), 7u);
    EXPECT_STREQ(registry_ReadString("Version"), "1");
    EXPECT_STREQ(registry_ReadString("Adapter1"), "Second Card");
    EXPECT_EQ(registry_ReadDword("VideoMode"), 3u);
    EXPECT_EQ(registry_ReadDword("NumAdapters"), 2u);

    // Both options are moved away from the saved 7 and 3, so finding those values again after the
    // second start proves that they were read back.
    options_SetTextureDetail(0);
    options_SetDetailLevel(1);
    user = User{};
    ASSERT_EQ(config_Init(), 1);
    EXPECT_EQ(user.shown, 0);
    EXPECT_EQ(config_GetData()->fullScreen, 0);
    EXPECT_EQ(options_GetDetailLevel(), 3);
    EXPECT_EQ(options_GetTextureDetail(), 7);
}

TEST_F(VideoConfigTest, NothingIsSavedBeforeLoadingAndANullRecordIsRefused) {
    // With no record loaded, the save that follows must write nothing; the missing Version value
    // is the sign of that.
    config_Shutdown();
    config_SaveConfigData();
    EXPECT_EQ(registry_ValueExists("Version"), 0);
    ASSERT_EQ(config_Init(), 1);
    VideoConfig* c = config_GetDataForTest();
    memset(c, 0, sizeof(*c));
    // The cleared record has to be marked as loaded, or the save would stop at the check tested
    // above and never reach the one for null data.
    c->loaded = 1;
    config_SaveConfigData();
    EXPECT_TRUE(reports.Saw("About to write out null config data", 2));
    EXPECT_EQ(registry_ValueExists("Version"), 0);
}

// A headless run keeps the player's video choice: it writes none of its own
// (the null renderer as the adapter would make the next start ask again).
TEST_F(VideoConfigTest, AHeadlessRunWritesNoVideoSetting) {
    StoreValidSettings();
    setenv("ORU_HEADLESS", "1", 1);
    d3d_SetEnumerator(NullRendererOnly);
    ASSERT_EQ(config_Init(), 1);
    // Gamma and full screen are both changed, but only gamma may reach the registry: it becomes
    // 90, while FullScreen keeps the stored 0 along with the adapter names and the mode.
    config_SetGamma(90);
    config_SetFullScreen(1);
    config_SaveConfigData();
    EXPECT_STREQ(registry_ReadString("Adapter0"), "First Card");
    EXPECT_STREQ(registry_ReadString("Adapter1"), "Second Card");
    EXPECT_EQ(registry_ReadDword("NumAdapters"), 2u);
    EXPECT_EQ(registry_ReadDword("VideoMode"), 3u);
    EXPECT_EQ(registry_ReadDword("FullScreen"), 0u);
    EXPECT_EQ(registry_ReadDword("Gamma"), 90u) << "the other settings are saved";

    // The second half plays the player's next normal start, where the untouched settings must
    // still match the two cards.
    unsetenv("ORU_HEADLESS");
    d3d_SetEnumerator(TwoAdapters);
    user = User{};
    ASSERT_EQ(config_Init(), 1);
    EXPECT_EQ(user.shown, 0) << "the next start with the real cards asks nothing";
}

}  // namespace
