// The "Configure Managers" sheet: its provider list, the managers' pages and
// their settings in the settings file, and the sheet as the editor opens it
// with F5.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "editor/mgrpages.h"
#include "editor/program/mainedit.h"
#include "editor/propsheet.h"
#include "platform/win32/winreg.h"
#include "platform/win32/winuser_internal.h"
#include "shared/core/error.h"
#include "shared/core/mem.h"
#include "shared/core/registry.h"
#include "shared/core/text.h"
#include "shared/world/modelmgr.h"
#include "shared/world/terrainedit.h"
#include "support/editor_data.h"
#include "support/report_capture.h"
#include "support/temp_folder.h"

namespace {

// Number of CountSave calls. SetUp zeroes it, so a test reads only the saves it caused itself.
int saves = 0;
void CountSave(void) { saves++; }
HPROPSHEETPAGE NoPage(HINSTANCE, HMODULE) { return nullptr; }
// The page maker is not null, so the sheet's provider list accepts this entry, but it returns no
// page and therefore adds no tab. Its save function still runs, which lets a test count the save
// rounds without a page of its own.
const PropSheetProvider kCounting = {NoPage, nullptr, CountSave};

// The order matters: FirstStartStoresTheManagersSettings pairs these names by index with its table
// of expected values.
const char* const kSixValues[] = {"ErrorManagerFlags",
                                  "ExceptionManagerCacheLines",
                                  "ExceptionManagerStackEntries",
                                  "ExceptionFlags",
                                  "MemManagerFlags",
                                  "TextManagerFlags"};

// The module with a settings file of its own and the managers' settings kept
// and given back around each test.
class PropSheet : public ::testing::Test {
protected:
    // The folder is put in the environment before the settings are released, so the registry calls
    // that follow work on this test's own file. The managers' flags belong to the whole process
    // and outlive the fixture, so they are read here before a test can change them. The manager
    // module has to be loaded as well, since the pages take their templates from it.
    void SetUp() override {
        setenv("XDG_CONFIG_HOME", (folder.Path() / "config").c_str(), 1);
        winreg_ReleaseSettings();
        registry_SetNames("Tolanmere Studios", "Managers Test", "1.0");
        errorFlags = error_GetFlags();
        memFlags = mem_GetFlags();
        textFlags = text_GetDebugMode();
        exception = *error_GetExceptionSettings();
        propsheet_Reset();
        ASSERT_EQ(propsheet_LoadManagerDll(), 1);
        saves = 0;
    }
    // A sheet still open is destroyed first, while its providers and the window layer still exist.
    // Then each manager gets back the value read in SetUp, and the settings file is released last
    // so that the next fixture starts with its own.
    void TearDown() override {
        if (sheet && IsWindow(sheet)) DestroyWindow(sheet);
        propsheet_Reset();
        error_SetSettingsFlags(errorFlags);
        mem_SetSettingsFlags(memFlags);
        text_SetStoredDebugFlags(textFlags);
        error_SetCodeDumpSize(exception.codeRows);
        error_SetStackDumpSize(exception.stackWords);
        error_SetExceptionFlags(exception.flags);
        winuser_Shutdown();
        winreg_ReleaseSettings();
    }
    // Keeps the handle in the fixture, so TearDown can destroy the sheet even when an assertion
    // ends the test early.
    HWND Open() {
        sheet = propsheet_ShowConfigureManagers(nullptr, nullptr);
        return sheet;
    }
    void Click(HWND window, int id) { windlg_UserClick(GetDlgItem(window, id)); }

    testsupport::TempFolder folder{"propsheet"};
    HWND sheet = nullptr;
    uint32_t errorFlags = 0, memFlags = 0;
    int textFlags = 0;
    ErrorExceptionSettings exception{};
};

// Loading the memory settings adds the stored bits to those already set: 0x10 from the start and
// 0x8 from the file give 0x18. Storing is different, as Apply writes the page's boxes as they
// stand.
TEST_F(PropSheet, StoredHeapFlagsAreAddedAndApplyStoresThePage) {
    registry_WriteDword("MemManagerFlags", 0x8);
    mem_SetSettingsFlags(0x10);  // the editor's start-up flags
    mgrpages_RegisterMemoryPage();
    propsheet_LoadAllSettings();
    EXPECT_EQ(mem_GetFlags() & MEM_SETTINGS_BITS, 0x18u);

    ASSERT_NE(Open(), nullptr);
    HWND page = winsheet_Page(sheet, 0);
    ASSERT_NE(page, nullptr);
    // Both boxes are ticked because both bits of 0x18 are set. Box 1028 stands for 0x10: clearing
    // it below leaves 0x8.
    EXPECT_EQ(IsDlgButtonChecked(page, 1027), (UINT)BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(page, 1028), (UINT)BST_CHECKED);
    Click(page, 1028);  // keep statistics: off
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(sheet, IDAPPLY_SHEET)));
    Click(sheet, IDAPPLY_SHEET);
    EXPECT_EQ(registry_ReadDword("MemManagerFlags"), 0x8u);
    EXPECT_EQ(mem_GetFlags() & MEM_SETTINGS_BITS, 0x8u);

    // The next start begins with 0x10 again and adds what is stored.
    mem_SetSettingsFlags(0x10);
    // Because loading only adds bits, the 0x10 that was switched off on the page is back after
    // this start. A stored value can't take away a start-up flag.
    propsheet_LoadAllSettings();
    EXPECT_EQ(mem_GetFlags() & MEM_SETTINGS_BITS, 0x18u);
}

// Typing 1234 into the code rows field gives 123, as only three digits count. The stack field is
// not touched, so Apply has to write its 160 back unchanged.
TEST_F(PropSheet, ExceptionFieldsReadThreeDigits) {
    error_SetCodeDumpSize(5);
    error_SetStackDumpSize(160);
    mgrpages_RegisterExceptionPage();
    ASSERT_NE(Open(), nullptr);
    HWND page = winsheet_Page(sheet, 0);
    char shown[16] = "";
    GetDlgItemText(page, 1033, shown, sizeof shown);
    EXPECT_STREQ(shown, "5");
    // Filling the fields is not a change of the user's.
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(sheet, IDAPPLY_SHEET)));
    windlg_UserType(GetDlgItem(page, 1033), "1234");
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(sheet, IDAPPLY_SHEET)));
    // This box sets ERROR_EXCEPT_NO_REPORT, which is stored as 1 in ExceptionFlags.
    Click(page, 1050);
    Click(sheet, IDAPPLY_SHEET);
    EXPECT_EQ(error_GetExceptionSettings()->codeRows, 123);
    EXPECT_EQ(error_GetExceptionSettings()->stackWords, 160);
    EXPECT_EQ(error_GetExceptionSettings()->flags, ERROR_EXCEPT_NO_REPORT);
    EXPECT_EQ(registry_ReadDword("ExceptionManagerCacheLines"), 123u);
    EXPECT_EQ(registry_ReadDword("ExceptionFlags"), 1u);
}

// Unlike the memory page, loading here replaces the settings bits. Of the stored 0xFF000001 only
// 0x1 is taken, and the 0x6 set before is gone. The bits outside ERROR_SETTINGS_BITS belong to the
// running program, so they must survive both the load and Apply.
TEST_F(PropSheet, ErrorPageKeepsTheRunTimeBits) {
    error_SetSettingsFlags(0x100007);
    const uint32_t runTime = error_GetFlags() & ~ERROR_SETTINGS_BITS;
    registry_WriteDword("ErrorManagerFlags", 0xFF000001u);  // bits above 23 are never taken
    mgrpages_RegisterErrorPage();
    propsheet_LoadAllSettings();
    EXPECT_EQ(error_GetFlags(), runTime | 0x1u);
    ASSERT_NE(Open(), nullptr);
    HWND page = winsheet_Page(sheet, 0);
    Click(page, 1034);  // 0x40000
    Click(page, 1021);  // show errors
    // The flags become 0x1 from the file, 0x2 from box 1021 and 0x40000 from box 1034, together
    // 0x40003. The file gets that number without the run-time bits.
    Click(sheet, IDAPPLY_SHEET);
    EXPECT_EQ(error_GetFlags(), runTime | 0x40003u);
    EXPECT_EQ(registry_ReadDword("ErrorManagerFlags"), 0x40003u);
}

// The list takes PROPSHEET_MAX_PAGES entries without a report, and the same provider may be listed
// repeatedly. One more gives a warning and leaves the count as it was.
TEST_F(PropSheet, TheTwentiethProviderIsRefused) {
    testsupport::ReportCapture capture;
    for (int i = 0; i < PROPSHEET_MAX_PAGES; i++) propsheet_RegisterPage(&kCounting);
    EXPECT_FALSE(capture.SawAny());
    propsheet_RegisterPage(&kCounting);
    EXPECT_EQ(propsheet_GetProviderCount(), PROPSHEET_MAX_PAGES);
    EXPECT_TRUE(capture.Saw("Too many property sheet pages", ERROR_LEVEL_WARNING));
    // A provider without a page maker is not listed at all.
    const PropSheetProvider none = {nullptr, nullptr, CountSave};
    // The full list is emptied first, so the count of 0 below shows that the provider was turned
    // away for its missing page maker and not for lack of room.
    propsheet_Reset();
    propsheet_RegisterPage(&none);
    EXPECT_EQ(propsheet_GetProviderCount(), 0);
}

// Five providers give four tabs, as kCounting makes no page. Opening shows tab 0 and the test
// selects tab 2, so OK runs two save rounds. Each round calls the providers' save functions
// whether or not their page was shown: CountSave runs twice without having a page, and the
// exception and text values are written though tabs 1 and 3 were never selected.
TEST_F(PropSheet, OkWithNoChangeSavesOnceForEachPageShown) {
    mgrpages_RegisterErrorPage();
    mgrpages_RegisterExceptionPage();
    mgrpages_RegisterMemoryPage();
    mgrpages_RegisterTextPage();
    propsheet_RegisterPage(&kCounting);
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ((int)SendMessage((HWND)SendMessage(sheet, PSM_GETTABCONTROL, 0, 0), TCM_GETITEMCOUNT, 0, 0), 4);
    ASSERT_EQ(winsheet_UserSelectTab(sheet, 2), 1);
    Click(sheet, IDOK);
    EXPECT_EQ(saves, 2);
    for (const char* name : kSixValues) EXPECT_EQ(registry_ValueExists(name), 1) << name;
    // The terrain page is not registered here, so no save round writes its value.
    EXPECT_EQ(registry_ValueExists("TerrainOptions"), 0);
}

// Tabs follow the order of registration, so the terrain page is tab 1. Its box 1044 sets 0x10, and
// applying it must leave the model manager's flags alone.
TEST_F(PropSheet, UnregisteredPagesStillWorkWhenRegistered) {
    // Nothing in the editor registers them; their providers are whole all the same.
    const uint32_t model = modelmgr_GetFlags();
    mgrpages_RegisterModelPage();
    mgrpages_RegisterTerrainPage();
    ASSERT_NE(Open(), nullptr);
    ASSERT_EQ(winsheet_UserSelectTab(sheet, 1), 1);
    Click(winsheet_Page(sheet, 1), 1044);
    Click(sheet, IDAPPLY_SHEET);
    EXPECT_EQ(terrain_GetOptions(), 0x10u);
    EXPECT_EQ(registry_ReadDword("TerrainOptions"), 0x10u);
    EXPECT_EQ(modelmgr_GetFlags(), model);
    // The fixture does not keep the terrain options, so the test puts them back itself.
    terrain_SetOptions(0);
}

// A template lookup gives null without a module and also for a number the module doesn't have. The
// text page is registered while the module is still loaded and the module is freed afterwards, so
// opening the sheet finds no template and returns null.
TEST_F(PropSheet, PagesNeedTheResourceModule) {
    testsupport::ReportCapture capture;
    EXPECT_EQ(propsheet_FindTemplate(nullptr, PROPSHEET_PAGE_ERROR), nullptr);
    EXPECT_EQ(propsheet_FindTemplate(propsheet_GetManagerDll(), 110), nullptr);
    mgrpages_RegisterTextPage();
    propsheet_FreeManagerDll();
    EXPECT_EQ(Open(), nullptr);
    EXPECT_TRUE(capture.Saw("could not be found", ERROR_LEVEL_WARNING));
}

// The editor started headless on a settings file of its own.
class ManagersSheetEditor : public ::testing::Test {
protected:
    // Static because gtest makes a new fixture object for each test, while the editor and its
    // folder last for the whole suite.
    static testsupport::TempFolder* folder;
    // The environment must be complete before mainedit_Init, which already writes the managers'
    // settings. The script variable is cleared so that a value from the caller's environment does
    // not reach this editor.
    static void SetUpTestSuite() {
        folder = new testsupport::TempFolder("managers");
        setenv("ORU_HEADLESS", "1", 1);
        setenv("ORU_DIALOG_DEFAULTS", "1", 1);
        setenv("ORU_DATA", testsupport::MakeEditorData(folder->Path()).c_str(), 1);
        setenv("XDG_CONFIG_HOME", (folder->Path() / "config").c_str(), 1);
        unsetenv("ORU_DEV_EDITOR_SCRIPT");
        winreg_ReleaseSettings();
        ASSERT_EQ(mainedit_Init(nullptr, ""), 1);
    }
    static void TearDownTestSuite() {
        mainedit_Shutdown();
        delete folder;
        folder = nullptr;
    }
    static HWND Main() { return mainedit_GetData()->mainWindow; }
    // 0x74 is the virtual key code of F5. SendMessage returns only after the window has handled
    // the key, so a test can read managersSheet straight away.
    static void F5() { SendMessage(Main(), WM_KEYDOWN, 0x74, 0); }
};
testsupport::TempFolder* ManagersSheetEditor::folder = nullptr;

TEST_F(ManagersSheetEditor, FirstStartStoresTheManagersSettings) {
    // In the order of kSixValues: error flags, code rows, stack words, exception flags, heap flags
    // and text flags. No sheet is opened here, so the values come from the editor's own start.
    const uint32_t expected[] = {0x100007, 5, 160, 0, 0x10, 0};
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(registry_ValueExists(kSixValues[i]), 1) << kSixValues[i];
        EXPECT_EQ(registry_ReadDword(kSixValues[i]), expected[i]) << kSixValues[i];
    }
    EXPECT_EQ(registry_ValueExists("TerrainOptions"), 0);
}

TEST_F(ManagersSheetEditor, F5BringsTheOpenSheetForward) {
    F5();
    HWND first = mainedit_GetData()->managersSheet;
    ASSERT_NE(first, nullptr);
    char title[64] = "";
    GetWindowText(first, title, sizeof title);
    EXPECT_STREQ(title, "Configure Managers");
    EXPECT_EQ((int)SendMessage((HWND)SendMessage(first, PSM_GETTABCONTROL, 0, 0), TCM_GETITEMCOUNT, 0, 0), 4);
    F5();
    EXPECT_EQ(mainedit_GetData()->managersSheet, first);
    EXPECT_TRUE(IsWindow(first));
    // Once closed (the loop destroys it), F5 opens a new one.
    windlg_UserClick(GetDlgItem(first, IDCANCEL));
    MainEditClock clock{};
    mainedit_ClockStartNow(&clock);
    MSG msg{};
    // WM_NULL does nothing itself but makes sure that the loop finds a message in the queue.
    PostMessage(Main(), WM_NULL, 0, 0);
    // The limit of ten passes turns a sheet that is never destroyed into a failed check instead of
    // a test that hangs.
    for (int i = 0; i < 10 && IsWindow(first); i++) mainedit_LoopPass(&clock, &msg);
    EXPECT_FALSE(IsWindow(first));
    F5();
    EXPECT_NE(mainedit_GetData()->managersSheet, nullptr);
    // The new handle is checked for being a live window and not for differing from the old one,
    // since a handle's value may be used again.
    EXPECT_TRUE(IsWindow(mainedit_GetData()->managersSheet));
}

}  // namespace
