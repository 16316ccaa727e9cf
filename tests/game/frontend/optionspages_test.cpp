// The options window's Graphics and Info pages: the detail level and its
// listeners, the filtered display mode list, the confirmed mode change and
// its time-out, gamma preview and EXIT, the system report's rows and colours,
// and "SystemInfo.txt" written whole or not at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/frontend/imports.h"
#include "game/frontend/options.h"
#include "game/frontend/optionsgraphics.h"
#include "game/frontend/optionsinfo.h"
#include "game/ui/rwincombo.h"
#include "game/ui/rwinlabel.h"
#include "game/ui/rwinlayout.h"
#include "game/ui/rwinlist.h"
#include "game/ui/rwintab.h"
#include "game/ui/rwinutil.h"
#include "screen_fixture.h"
#include "shared/core/sysinfo.h"
#include "shared/core/text.h"
#include "support/demo_texts.h"

namespace {

// ---------------------------------------------------------------- the detail module

std::vector<int> heard;
// Keeps the levels in the order they arrive, so a test can check both how often listeners were
// called and with what.
void Listen(int level) { heard.push_back(level); }

// Restarts the options module around every test, since the level, the lock and the listeners
// outlive a single test otherwise.
class DetailLevel : public ::testing::Test {
protected:
    void SetUp() override {
        options_Shutdown();
        options_Init();
        heard.clear();
    }
    void TearDown() override {
        // Both tests of this fixture end with the level locked, so the lock is taken off before
        // the module restarts.
        options_SetDetailLocked(0);
        options_Shutdown();
        options_Init();
    }
};

TEST_F(DetailLevel, ALevelSetsTheTextureDetailTellsTheListenersAndAnswersThePrevious) {
    ASSERT_EQ(options_AddDetailListener(Listen), 1);
    // Puts the level at a known 2, so the next call has a definite previous level to answer; what
    // the listener heard of this step is then dropped.
    options_SetDetailLevel(2);
    heard.clear();
    EXPECT_EQ(options_SetDetailLevel(1), 2);
    EXPECT_EQ(heard, std::vector<int>{1});
    EXPECT_EQ(options_GetTextureDetail(), 1);
    EXPECT_EQ(options_GetDetailLevel(), 1);
    // The two scales run in opposite directions: texture detail is 2 minus the level, so level 0
    // gives 2 and level 2 gives 0. Level 1 maps to 1 either way, so the outer cases are the ones
    // that prove the direction.
    struct Case {
        int level, textureDetail;
    } cases[] = {{0, 2}, {1, 1}, {2, 0}};
    for (const Case& c : cases) {
        options_SetDetailLevel(c.level);
        EXPECT_EQ(options_GetTextureDetail(), c.textureDetail) << c.level;
    }

    // Locked: the current level comes back and nobody hears anything.
    heard.clear();
    EXPECT_EQ(options_SetDetailLocked(1), 0);
    // The loop above ended on level 2, so a refused request for 0 answers 2 and texture detail
    // stays at 0.
    EXPECT_EQ(options_SetDetailLevel(0), 2);
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(options_GetDetailLevel(), 2);
    EXPECT_EQ(options_GetTextureDetail(), 0);
}

// Setting the texture detail bypasses the level: value 3 shows up as level 3, outside the 0 to 2
// that the levels map to, without a call to the listener and in spite of the lock.
TEST_F(DetailLevel, ATextureDetailSetDirectlyIsTheCustomLevelAndIgnoresTheLock) {
    options_AddDetailListener(Listen);
    options_SetDetailLocked(1);
    // Gives the next call a known previous value, which it must answer as 0.
    options_SetTextureDetail(0);
    EXPECT_EQ(options_SetTextureDetail(3), 0);
    EXPECT_EQ(options_GetDetailLevel(), 3);
    EXPECT_EQ(options_GetTextureDetail(), 3);
    EXPECT_TRUE(heard.empty());
}

// ---------------------------------------------------------------- the Graphics page

struct Mode {
    int32_t width, height, depth;
};
// The fake display device and configuration. They are globals because the hooks and imports below
// are lambdas without captures and could not reach fixture members. A mode is named by its index
// in this list.
std::vector<Mode> modes;
// The mode the device is in, kept apart from the configured one below so a test can tell a mode on
// trial from one that was kept.
int deviceMode = 0;
int configMode = 0;
// Gamma in percent; the device hook receives it as a factor, so 120 arrives as 1.2.
int configGamma = 100;
bool refuseSwitch = false;
// Every mode the page asked for, in order, refused ones included.
std::vector<int> switches;
float lastGamma = 0;
uint32_t textureMemory = 1 << 20;

// Filled by position, so the order of these lambdas must follow the order of the struct's fields.
const OptionsVideoHooks kHooks = {
    [] { return (int)modes.size(); },
    [](int i, int32_t* w, int32_t* h, int32_t* d) {
        *w = *h = *d = 0;
        // The outputs are zeroed first, so an index outside the list reports a 0 x 0 x 0 mode
        // instead of reading past the vector.
        if (i < 0 || i >= (int)modes.size()) return;
        *w = modes[i].width;
        *h = modes[i].height;
        *d = modes[i].depth;
    },
    [] { return deviceMode; },
    [](int index) {
        switches.push_back(index);
        // A refusal leaves the device in its old mode but comes after the request was recorded.
        if (refuseSwitch) return 0;
        deviceMode = index;
        return 1;
    },
    [](float r, float, float) { lastGamma = r; },
    [] { return 1; },
    [] { return textureMemory; },
};

// Runs the Graphics page against the fake device and configuration above. A test may change those
// globals before Open; the helpers below need the window and page that Open stores.
class GraphicsPage : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        options_Shutdown();
        options_Init();
        options_SetDetailLevel(2);
        // The tests name modes by position here: 0 is the lone 16-bit mode, 1 the configured start
        // mode, and 3 (1152 x 864) a size the page lists when its all-modes box is checked.
        modes = {{800, 600, 16}, {800, 600, 32}, {1024, 768, 32}, {1152, 864, 32}, {1280, 1024, 32}};
        deviceMode = configMode = 1;
        configGamma = 100;
        refuseSwitch = false;
        switches.clear();
        lastGamma = 0;
        textureMemory = 1 << 20;
        options_SetVideoHooks(&kHooks);
        // Starts from a copy of the current imports, so the functions not replaced here keep
        // working.
        FrontendImports imports = *frontendimports_Get();
        imports.getVideoMode = [] { return (int32_t)configMode; };
        imports.setVideoMode = [](int32_t m) { configMode = m; };
        imports.getGamma = [] { return (int32_t)configGamma; };
        imports.setGamma = [](int32_t g) { configGamma = g; };
        frontendimports_Set(&imports);
    }
    void TearDown() override {
        frontendimports_Set(nullptr);
        options_SetVideoHooks(nullptr);
        // The test without texture memory leaves the detail level locked, which would spoil later
        // tests.
        options_SetDetailLocked(0);
        ScreenTest::TearDown();
    }
    // Selects the Graphics tab and finds its page as the parent of the mode combo. Must run before
    // Listed, Selected or Choose, and again after the window has closed, because it refreshes both
    // stored pointers.
    RWin* Open() {
        tabs = options_OpenWindow(frontRoot);
        EXPECT_NE(tabs, nullptr);
        rwin_SendMessage(tabs, RWM_COMMAND, 2, 0);  // the Graphics tab
        page = rwin_FindWindowByGlobalID(OPTIONS_GFX_MODE_GLOBAL_ID)->parent;
        return page;
    }
    std::vector<std::string> Listed() {
        RWin* combo = rwin_GetChildByID(page, OPTIONS_GFX_MODE);
        std::vector<std::string> out;
        int n = (int)rwin_SendMessage(combo, RWM_CB_GETCOUNT, 0, 0);
        auto* items = (RWinComboItem*)combo->kindPointer;
        for (int i = 0; i < n; i++) out.push_back(items[i].text);
        return out;
    }
    // Answers the mode index stored as the row's data, not the row number; the two differ as soon
    // as the filter leaves a mode out.
    int Selected() {
        RWin* combo = rwin_GetChildByID(page, OPTIONS_GFX_MODE);
        int sel = (int)rwin_SendMessage(combo, RWM_CB_GETSEL, 0, 0);
        return (int)rwin_SendMessage(combo, RWM_CB_GETDATA, sel, 0);
    }
    // Selects the row by its mode index, then sends the page the combo's command by hand so that
    // it reacts as to a user's choice. The mode must be listed under the current boxes.
    void Choose(int mode) {
        RWin* combo = rwin_GetChildByID(page, OPTIONS_GFX_MODE);
        ASSERT_EQ(rwin_SendMessage(combo, RWM_CB_SELECTBYDATA, mode, 0), 0) << mode;
        rwin_SendMessage(page, RWM_COMMAND, OPTIONS_GFX_MODE, 0);
    }
    RWin* tabs = nullptr;
    RWin* page = nullptr;
};

TEST_F(GraphicsPage, TheModeListFollowsTheTwoBoxes) {
    modes = {{800, 600, 16}, {800, 600, 32}, {1152, 864, 32}};
    Open();
    EXPECT_EQ(Listed(), std::vector<std::string>{"800 x 600 x 32"});
    // Checking the box and telling the page are separate steps; the list is refilled on the
    // command.
    rwin_SetCheck(page, OPTIONS_GFX_ALL_MODES, 1);
    rwin_SendMessage(page, RWM_COMMAND, OPTIONS_GFX_ALL_MODES, 0);
    EXPECT_EQ(Listed(), (std::vector<std::string>{"800 x 600 x 32", "1152 x 864 x 32"}));
    rwin_SetCheck(page, OPTIONS_GFX_16BIT, 1);
    rwin_SendMessage(page, RWM_COMMAND, OPTIONS_GFX_16BIT, 0);
    // The 16-bit box swaps the depth rather than adding to the list: the 32-bit rows go, and one
    // 16-bit mode exists.
    EXPECT_EQ(Listed(), std::vector<std::string>{"800 x 600 x 16"});
    EXPECT_TRUE(rwin_IsWindowEnabled(rwin_GetChildByID(tabs, RWIN_TC_APPLY)));
    // OK stores the boxes into the profile's flags.
    rwin_SendMessage(tabs, RWM_COMMAND, RWIN_TC_OK, 0);
    // Both bits must be set, one for each box, so the masked value is compared with the whole
    // mask.
    EXPECT_EQ(playerprofile_GetCurrent()->optionsA & 0x60u, 0x60u);
}

TEST_F(GraphicsPage, AConfiguredModeNotListedSelectsTheNearestSize) {
    configMode = deviceMode = 3;  // 1152 x 864, not a listed size
    Open();
    // The distance is the width difference plus the height difference: 128 + 96 = 224 to 1024 x
    // 768, against 128 + 160 = 288 to 1280 x 1024 and 352 + 264 = 616 to 800 x 600.
    EXPECT_EQ(Selected(), 2) << "1024 x 768 lies 224 away, nearer than any other";
    configMode = deviceMode = 4;
    options_FillResolutionCombo(page);
    EXPECT_EQ(Selected(), 4) << "a listed mode is selected itself";
}

TEST_F(GraphicsPage, ANewModeNotConfirmedGoesBackAfterFifteenSeconds) {
    Open();
    Choose(2);
    EXPECT_FALSE(rwin_IsShown(rwin_GetChildByID(tabs, RWIN_TC_OK)));
    EXPECT_TRUE(rwin_IsShown(rwin_GetChildByID(tabs, OPTIONS_BUTTON_MODE_OK)));
    rwin_SendMessage(tabs, RWM_COMMAND, RWIN_TC_APPLY, 0);
    EXPECT_EQ(switches, std::vector<int>{2});
    EXPECT_EQ(options_GetPendingDisplayMode(), 2);
    // Stops one update short of the limit, where the new mode must still stand; the return to the
    // old mode must then come within the next two updates.
    for (int tick = 0; tick < OPTIONS_MODE_CONFIRM_TICKS - 1; tick++) rwin_Update();
    EXPECT_EQ(deviceMode, 2) << "still waiting";
    rwin_Update();
    rwin_Update();
    EXPECT_EQ(switches, (std::vector<int>{2, 1}));
    EXPECT_EQ(deviceMode, 1);
    EXPECT_EQ(configMode, 1);
    EXPECT_EQ(options_GetPendingDisplayMode(), -1);
    EXPECT_EQ(Selected(), 1) << "the list was filled again with the old mode selected";
    EXPECT_TRUE(options_IsOpen()) << "APPLY keeps the window";
}

TEST_F(GraphicsPage, AKeptModeIsConfiguredAndARefusedOneGoesBackAtOnce) {
    Open();
    Choose(4);
    rwin_SendMessage(tabs, RWM_COMMAND, OPTIONS_BUTTON_MODE_OK, 0);
    ASSERT_EQ(options_GetPendingDisplayMode(), 4);
    // Answer 1002 keeps the pending mode, which only now reaches the configuration.
    options_DisplayModeAnswerAndClose(1002);
    EXPECT_EQ(configMode, 4);
    EXPECT_FALSE(options_IsOpen()) << "the mode's own OK closes the window";

    // From here mode 4 is the configured one, so a refused switch to 2 must fall back to 4, with
    // nothing left pending and no update needed.
    refuseSwitch = true;
    switches.clear();
    Open();
    Choose(2);
    rwin_SendMessage(tabs, RWM_COMMAND, RWIN_TC_APPLY, 0);
    EXPECT_EQ(options_GetPendingDisplayMode(), -1);
    EXPECT_EQ(configMode, 4);
    EXPECT_EQ(Selected(), 4);
    EXPECT_TRUE(testsupport::ReportCapture::Saw("refused mode 2"));
}

TEST_F(GraphicsPage, ExitUndoesTheGammaPreviewAndTheDetailLevel) {
    configGamma = 120;
    Open();
    RWin* gamma = rwin_GetChildByID(page, OPTIONS_GFX_GAMMA);
    ASSERT_TRUE(gamma);
    EXPECT_EQ(rwin_SendMessage(gamma, RWM_SL_GETPOS, 0, 0), 120);
    // The new position travels in the last argument. At 60 percent the device must get 0.6
    // straight away, before anything is applied.
    rwin_SendMessage(gamma, RWM_SL_SETPOS, 0, 60);
    rwin_SendMessage(page, RWM_COMMAND, OPTIONS_GFX_GAMMA, 0);
    EXPECT_FLOAT_EQ(lastGamma, 0.6f);
    rwin_SendMessage(rwin_GetChildByID(page, OPTIONS_GFX_DETAIL), RWM_SL_SETPOS, 0, 0);
    rwin_SendMessage(page, RWM_COMMAND, OPTIONS_GFX_DETAIL, 0);
    EXPECT_EQ(options_GetDetailLevel(), 0) << "the detail level changes at once";
    rwin_SendMessage(tabs, RWM_COMMAND, RWIN_TC_EXIT, 0);
    // EXIT sends the configured 120 percent to the device again, and the level returns to the 2
    // set in SetUp.
    EXPECT_FLOAT_EQ(lastGamma, 1.2f);
    EXPECT_EQ(configGamma, 120);
    EXPECT_EQ(options_GetDetailLevel(), 2);
}

TEST_F(GraphicsPage, WithoutTextureMemoryTheDetailIsLowAndLocked) {
    // Set before the window opens, as the checks follow directly on opening. The refused request
    // for level 2 below answers the current level, 0.
    textureMemory = 0;
    Open();
    EXPECT_FALSE(rwin_IsShown(rwin_GetChildByID(page, OPTIONS_GFX_DETAIL)));
    EXPECT_EQ(options_GetDetailLevel(), 0);
    EXPECT_EQ(options_SetDetailLevel(2), 0) << "locked";
}

// ---------------------------------------------------------------- the Info page

CpuInfo machine;
// Hands the report a fixed machine, so its rows do not depend on the computer running the test.
void Machine(CpuInfo* info) { *info = machine; }

class InfoPage : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        ASSERT_TRUE(testsupport::LoadDemoTexts());
        machine = CpuInfo{};
        machine.platformID = SYSINFO_PLATFORM_WIN32_NT;
        machine.majorVersion = 5;
        machine.minorVersion = 1;
        snprintf(machine.vendor, sizeof(machine.vendor), "TestVendor");
        // Sizes are in bytes: 512 shifted left by 20 is 512 MB, the number the memory row must
        // show.
        machine.totalPhys = 512ull << 20;
        machine.availPhys = 200ull << 20;
        machine.processorCount = 2;
        options_SetCpuInfoSource(Machine);
        FrontendImports imports = *frontendimports_Get();
        // The address has its first part in the highest byte: C0 A8 01 05 reads 192.168.1.5.
        imports.getLocalAddress = [] { return 0xC0A80105u; };
        imports.getTitle = [] { return "ORU 1.0"; };
        frontendimports_Set(&imports);
    }
    void TearDown() override {
        options_SetCpuInfoSource(nullptr);
        frontendimports_Set(nullptr);
        text_Shutdown();
        ScreenTest::TearDown();
    }
    // Pairs each row's text with its item data, which in this list holds the row's colour.
    static std::vector<std::pair<std::string, uint32_t>> Rows(RWin* list) {
        std::vector<std::pair<std::string, uint32_t>> rows;
        int n = (int)rwin_SendMessage(list, RWM_LB_GETCOUNT, 0, 0);
        for (int i = 0; i < n; i++) {
            char text[128] = {};
            rwin_SendMessage(list, RWM_LB_GETTEXT, i, (int64_t)(intptr_t)text);
            rows.emplace_back(text, (uint32_t)rwin_SendMessage(list, RWM_LB_GETDATA, i, 0));
        }
        return rows;
    }
    // A missing file gives no lines, the same as an empty one.
    static std::vector<std::string> FileLines() {
        std::ifstream in(OPTIONS_INFO_FILE);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
};

// The platform is part of the choice, not just the version: 4.0 is text 398 on platform 2 but 394
// on platform 1.
TEST_F(InfoPage, TheWindowsVersionNamesFollowPlatformAndVersion) {
    struct Case {
        int platform, major, minor, text;
    } cases[] = {
        {2, 5, 1, 400}, {2, 4, 0, 398},  {2, 5, 0, 399},  {2, 6, 2, 397},
        {1, 4, 0, 394}, {1, 4, 10, 395}, {1, 4, 90, 396}, {1, 4, 3, 393},
    };
    for (const Case& c : cases) {
        CpuInfo info = {};
        info.platformID = c.platform;
        info.majorVersion = c.major;
        info.minorVersion = c.minor;
        snprintf(info.servicePack, sizeof(info.servicePack), "SP2");
        char line[256];
        options_FormatWindowsVersion(&info, line, sizeof(line));
        char expected[256];
        snprintf(expected, sizeof(expected), "  %s (%d.%d) SP2", text_GetText(c.text), c.major, c.minor);
        EXPECT_STREQ(line, expected) << c.platform << " " << c.major << "." << c.minor;
    }
    CpuInfo other = {};
    other.platformID = SYSINFO_PLATFORM_LINUX;
    other.majorVersion = 6;
    other.minorVersion = 1;
    // On this platform the service pack field supplies the name itself, so the line reads "Linux
    // 6.1" followed by the version in brackets.
    snprintf(other.servicePack, sizeof(other.servicePack), "Linux 6.1");
    char line[256];
    options_FormatWindowsVersion(&other, line, sizeof(line));
    EXPECT_STREQ(line, "  Linux 6.1 (6.1)") << "text 401 with its markers";
}

TEST_F(InfoPage, TheListShowsTheReportRowsInTheirColours) {
    gameloop_SetState(MAIN_STATE_FRONTEND);
    RWin* tabs = options_OpenWindow(frontRoot);
    ASSERT_TRUE(tabs);
    RWin* list = nullptr;
    for (int i = 0; i < tabs->childCount && !list; i++)
        if (RWin* l = rwin_GetChildByID(tabs->children[i], OPTIONS_INFO_LIST_ID))
            if (l->kind == RWIN_KIND_LISTBOX) list = l;
    ASSERT_TRUE(list);
    EXPECT_EQ(list->width, 560);
    auto rows = Rows(list);
    // Stops the test before the fixed row indices below could read past the end.
    ASSERT_GE(rows.size(), 28u);
    EXPECT_EQ(rows[0], std::make_pair(std::string(text_GetText(391)), OPTIONS_INFO_HEADING));
    EXPECT_EQ(rows[1], std::make_pair(std::string("  ORU 1.0"), OPTIONS_INFO_VALUE));
    EXPECT_EQ(rows[4].first, text_GetText(392));
    EXPECT_EQ(rows[4].second, OPTIONS_INFO_HEADING);
    EXPECT_NE(rows[5].first.find(text_GetText(400)), std::string::npos);
    EXPECT_EQ(rows[6].first, "Memory: 512 MB total, 200 MB free");
    int blanks = 0;
    bool sawAddress = false, sawVendor = false;
    for (auto& row : rows) {
        if (row.first.empty()) {
            blanks++;
            EXPECT_EQ(row.second, OPTIONS_INFO_BLANK);
        }
        // Gathered over the whole list, since the positions of these two rows are not fixed by the
        // test.
        sawAddress |= row.first == "  IP: 192.168.1.5";
        sawVendor |= row.first.find("TestVendor") != std::string::npos;
    }
    EXPECT_EQ(blanks, 4);
    EXPECT_TRUE(sawAddress);
    EXPECT_TRUE(sawVendor);
    EXPECT_EQ(options_InfoItemColour(OPTIONS_INFO_HEADING, 1), OPTIONS_INFO_HEADING);

    // The update check shows on the page in the front end, not during a mission.
    rwin_SendMessage(tabs, RWM_COMMAND, 4, 0);
    EXPECT_TRUE(rwin_IsShown(rwin_GetChildByID(tabs, OPTIONS_BUTTON_UPDATE)));
    gameloop_SetState(MAIN_STATE_MISSION);
    // The window is opened again after the state change and the pointer replaced, so the buttons
    // checked belong to the mission's window.
    tabs = options_OpenWindow(frontRoot);
    rwin_SendMessage(tabs, RWM_COMMAND, 4, 0);
    EXPECT_FALSE(rwin_IsShown(rwin_GetChildByID(tabs, OPTIONS_BUTTON_UPDATE)));
    EXPECT_TRUE(rwin_IsShown(rwin_GetChildByID(tabs, OPTIONS_BUTTON_SYSINFO)));
}

TEST_F(InfoPage, ALongValueWrapsWithItsIndent) {
    RWinDesc desc = {};
    desc.flags = RWF_VISIBLE;
    desc.width = 200;
    desc.height = 100;
    desc.font = 2;
    RWin* list = rwin_CreateWindow(RWIN_KIND_LISTBOX, &desc);
    ASSERT_TRUE(list);
    std::string text = "  ";
    // 152 characters in all, too many for a list 200 pixels wide.
    for (int i = 0; i < 30; i++) text += "word ";
    options_AddInfoText(list, 0, text.c_str(), OPTIONS_INFO_VALUE);
    auto rows = Rows(list);
    ASSERT_GT(rows.size(), 1u) << "the text does not fit on one row";
    for (size_t i = 1; i < rows.size(); i++) {
        // A search that may match only at position 0, so it tests that the continuation row starts
        // with the two-space indent.
        EXPECT_EQ(rows[i].first.rfind("  ", 0), 0u) << rows[i].first;
        EXPECT_EQ(rows[i].second, OPTIONS_INFO_VALUE);
    }
}

TEST_F(InfoPage, TheFileIsReplacedWholeAndHoldsTheListsLines) {
    { std::ofstream("SystemInfo.txt") << "old report\n"; }
    ASSERT_EQ(options_WriteSystemInfo(), 1);
    auto first = FileLines();
    ASSERT_EQ(options_WriteSystemInfo(), 1);
    auto lines = FileLines();
    EXPECT_EQ(lines, first) << "written twice, the file is replaced, not added to";
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], text_GetText(391));
    EXPECT_EQ(lines[1], "  ORU 1.0");

    // A list as wide as the file's lines shows the same rows.
    RWinDesc desc = {};
    desc.flags = RWF_VISIBLE;
    // Rows wrap by the list's width, so the line-by-line comparison needs the width the file is
    // wrapped for.
    desc.width = 560;
    desc.height = 100;
    desc.font = 2;
    RWin* list = rwin_CreateWindow(RWIN_KIND_LISTBOX, &desc);
    options_BuildSystemInfo(list, 0);
    auto rows = Rows(list);
    ASSERT_EQ(rows.size(), lines.size());
    for (size_t i = 0; i < rows.size(); i++) EXPECT_EQ(rows[i].first, lines[i]) << i;
    // The report is written under this second name first; none may be left after a successful
    // write.
    EXPECT_FALSE(std::filesystem::exists(std::string("SystemInfo.txt") + FILE_REPLACE_SUFFIX));
}

TEST_F(InfoPage, AFailedWriteKeepsTheOldFileAndSaysSo) {
    { std::ofstream("SystemInfo.txt") << "old report\n"; }
    // A directory under the temporary name makes that file impossible to create, so the write
    // fails before the old report is touched.
    std::filesystem::create_directory(std::string("SystemInfo.txt") + FILE_REPLACE_SUFFIX);
    gameloop_SetState(MAIN_STATE_FRONTEND);
    RWin* tabs = options_OpenWindow(frontRoot);
    rwin_SendMessage(tabs, RWM_COMMAND, 4, 0);
    rwin_SendMessage(tabs, RWM_COMMAND, OPTIONS_BUTTON_SYSINFO, 0);
    EXPECT_EQ(FileLines(), std::vector<std::string>{"old report"});
    RWin* box = rwin_FindWindowByGlobalID(RWIN_MESSAGEBOX_GLOBAL_ID);
    ASSERT_TRUE(box);
    EXPECT_STREQ(box->text, text_GetText(415));
    std::filesystem::remove(std::string("SystemInfo.txt") + FILE_REPLACE_SUFFIX);
    // Closes the failure message first, so the box found next is the one from the second attempt.
    rwin_CloseMessageBoxes(nullptr);
    rwin_SendMessage(tabs, RWM_COMMAND, OPTIONS_BUTTON_SYSINFO, 0);
    box = rwin_FindWindowByGlobalID(RWIN_MESSAGEBOX_GLOBAL_ID);
    ASSERT_TRUE(box);
    EXPECT_STREQ(box->text, text_GetText(414));
    EXPECT_NE(FileLines(), std::vector<std::string>{"old report"});
}

}  // namespace
