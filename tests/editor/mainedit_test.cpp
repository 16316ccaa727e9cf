// The editor's shell in this process, headless: the frame clock, the stored
// settings, the autosave, the tool modes and their frame, the display
// toggles, the small dialogs and the shutdown.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "editor/camtools.h"
#include "editor/hgt.h"
#include "editor/lightedit.h"
#include "editor/miniunit.h"
#include "editor/objectwnd.h"
#include "editor/objpalette.h"
#include "editor/objtype.h"
#include "editor/program/editscript.h"
#include "editor/program/mainedit.h"
#include "editor/renderwnd.h"
#include "editor/terr.h"
#include "editor/terredit.h"
#include "editor/toolwnd.h"
#include "platform/win32/wincursor.h"
#include "platform/win32/windlg.h"
#include "platform/win32/wingdi.h"
#include "platform/win32/winmenu.h"
#include "platform/win32/winsheet.h"
#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/core/filesearch.h"
#include "shared/core/registry.h"
#include "shared/core/startlist.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "support/editor_data.h"
#include "support/report_capture.h"
#include "support/temp_folder.h"

namespace {

TEST(MainEditClock, FramesAreDueOncePerPeriodAndLateOnesAreDropped) {
    struct Case {
        const char* what;
        uint64_t frequency;
        uint64_t period;
    };
    const Case cases[] = {
        {"no performance counter: 40 ms", 0, 40},
        {"a counter of 1 MHz", 1000000, 40000},
        // Only the low 32 bits of the frequency count.
        {"a frequency past 32 bits", 0x100000000ull + 2500, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MainEditClock clock{};
        mainedit_ClockStart(&clock, c.frequency, 1000);
        EXPECT_EQ(clock.period, c.period);
        EXPECT_EQ(clock.inputPending, 1);
        EXPECT_FALSE(mainedit_ClockDue(&clock, 1000));  // not later than the next-frame time
        EXPECT_TRUE(mainedit_ClockDue(&clock, 1001));   // the first frame is due at once
        EXPECT_EQ(clock.next, 1000 + c.period);
        EXPECT_FALSE(mainedit_ClockDue(&clock, 1000 + c.period));
        // Read more than a period late: the next one is due a period after that reading.
        uint64_t late = 1000 + 5 * c.period + 1;
        EXPECT_TRUE(mainedit_ClockDue(&clock, late));
        EXPECT_EQ(clock.next, late + c.period);
        EXPECT_FALSE(mainedit_ClockDue(&clock, late + 1));
    }
}

TEST(MainEditCommandLine, NoModelsIsAnyOccurrenceOfTheWord) {
    struct Case {
        const char* line;
        int noModels;
    };
    const Case cases[] = {
        {"", 0},         {"-nomodels", 1}, {"map.lxt -nomodels", 1}, {"x-nomodelsy", 1}, {"-NoModels", 0},
        {"-nomodel", 0}, {nullptr, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line ? c.line : "(none)");
        mainedit_ParseCommandLine(c.line);
        EXPECT_EQ(mainedit_GetData()->noModels, c.noModels);
    }
    mainedit_ParseCommandLine("");
}

// The editor's style of the reporter: where a report came from, before it.
TEST(EditorReporter, ShowsFileAndLineAndCopiesEveryReport) {
    testsupport::TempFolder folder("editorreporter");
    std::string log = folder / "errors.txt";
    struct Case {
        const char* what;
        uint32_t flags;
        int level;
        const char* shown;   // null: not shown
        const char* copied;  // null: nothing on standard error
        const char* logged;  // null: not logged
    };
    const Case cases[] = {
        {"a warning is shown with its file and line", 0x4, 2, "file.cpp,12 : Warning - the message", nullptr, nullptr},
        {"the copy names the full path, the caption and a line break", 0x100004, 2,
         "file.cpp,12 : Warning - the message", "/src/editor/file.cpp(12) : Warning - Cap - the message\n", nullptr},
        {"an unknown level is logged and never shown", 0x3F, 6, nullptr, nullptr, "Unknown - the message"},
        {"0x100000 no longer logs warnings", 0x100000, 2, nullptr, "Warning - Cap", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(log);
        testsupport::ReportCapture capture(c.flags, log.c_str());
        error_SetEditorStyle(1);
        testing::internal::CaptureStderr();
        EXPECT_EQ(error_Report("/src/editor/file.cpp", 12, c.level, "the message", "Cap", 0, 0), 1);
        std::string err = testing::internal::GetCapturedStderr();
        if (c.shown) {
            ASSERT_EQ(capture.Reports().size(), 1u);
            EXPECT_EQ(capture.Reports()[0].message, c.shown);
            EXPECT_EQ(capture.Reports()[0].caption, "Cap");
        } else {
            EXPECT_TRUE(capture.Reports().empty());
        }
        if (c.copied)
            EXPECT_NE(err.find(c.copied), std::string::npos) << err;
        else
            EXPECT_EQ(err.find("file.cpp(12)"), std::string::npos) << err;
        std::ifstream in(log);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (c.logged)
            EXPECT_NE(text.find(c.logged), std::string::npos) << text;
        else
            EXPECT_EQ(text.find("the message"), std::string::npos) << text;
    }
    // The game's reporter hands the bare message over.
    testsupport::ReportCapture game(0x4, log.c_str());
    error_Report("/src/editor/file.cpp", 12, 2, "the message", "Cap", 0, 0);
    ASSERT_EQ(game.Reports().size(), 1u);
    EXPECT_EQ(game.Reports()[0].message, "the message");
}

TEST(EditorReporter, TheOneShotTableWarnsWhenFullAndRefillsFromItsFirstEntry) {
    testsupport::ReportCapture capture(0x4);
    error_SetEditorStyle(1);
    auto once = [](uintptr_t key) { return error_Report("a.cpp", 7, 2, "once", "Cap", ERRC_ONE_SHOT, key); };
    for (uintptr_t key = 0; key < ERROR_ONE_SHOT_COUNT; key++) ASSERT_EQ(once(key), 1) << key;
    EXPECT_EQ(once(5), 0);  // seen before
    EXPECT_FALSE(capture.Saw("Out of room"));
    EXPECT_EQ(once(512), 1);  // the 513th: the warning, and this one is not kept
    EXPECT_EQ(capture.Count("Out of room in track one shot error messages - wrapping buffer"), 1);
    EXPECT_EQ(once(513), 1);  // goes to the first entry, in place of key 0
    EXPECT_EQ(once(0), 1);    // so key 0 is new again (and takes the second entry)
    EXPECT_EQ(once(2), 0);    // the third entry still holds key 2
}

TEST(EditorReporter, AnEntryFoundByIdMustCarryThatId) {
    testsupport::ReportCapture capture(0x4);
    struct Row {
        int32_t id;
        int32_t value;
    };
    Row rows[3] = {{3, 30}, {40, 400}, {7, 70}};
    void* index[41] = {};
    index[3] = &rows[0];
    index[40] = &rows[1];
    index[12] = &rows[2];  // a row filed under another id
    FLTable table{rows, 3, (int32_t)sizeof(Row), index, 41};
    file_SetCheckEntryIds(1);
    EXPECT_EQ(file_GetEntryByID(40, &table), &rows[1]);
    EXPECT_EQ(file_GetEntryByID(5, &table), nullptr);  // a free slot
    EXPECT_FALSE(capture.SawAny());
    struct Case {
        int id;
        const char* said;
    };
    const Case cases[] = {{41, "Index is out of range"}, {-1, "Index is out of range"}, {12, "Data is corrupt"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        capture.Forget();
        EXPECT_EQ(file_GetEntryByID(c.id, &table), nullptr);
        EXPECT_TRUE(capture.Saw(c.said, ERROR_LEVEL_WARNING));
    }
    file_SetCheckEntryIds(0);
    EXPECT_EQ(file_GetEntryByID(12, &table), &rows[2]);  // the game's lookup takes the slot as it is
}

// One editor for the suite, started headless as the program starts it, with
// its settings in a folder of its own.
class MainEdit : public ::testing::Test {
protected:
    static testsupport::TempFolder* folder;
    static int exitCode;
    static void RecordExit(int code) { exitCode = code; }

    static void SetUpTestSuite() {
        folder = new testsupport::TempFolder("mainedit");
        setenv("ORU_HEADLESS", "1", 1);
        setenv("ORU_DIALOG_DEFAULTS", "1", 1);
        // With the tables, so that the object tool lists the definitions to place.
        setenv("ORU_DATA", testsupport::MakeEditorData(folder->Path()).c_str(), 1);
        setenv("XDG_CONFIG_HOME", (*folder / "config").c_str(), 1);
        unsetenv("ORU_DEV_EDITOR_SCRIPT");
        Start();
    }
    static void Start() {
        mainedit_SetExitFn(RecordExit);
        ASSERT_EQ(mainedit_Init(nullptr, ""), 1);
    }
    static void TearDownTestSuite() {
        mainedit_Shutdown();
        delete folder;
        folder = nullptr;
    }
    void SetUp() override {
        if (mainedit_GetData()->shutDown) {
            mainedit_Shutdown();
            Start();
        }
    }
    static HWND Main() { return mainedit_GetData()->mainWindow; }
    static HMENU Menu() { return mainedit_GetData()->menu; }
    static void Command(int id) { SendMessage(Main(), WM_COMMAND, (WPARAM)id, 0); }
    static bool ButtonEnabled(int id) {
        return SendMessage(mainedit_GetData()->toolbar, TB_ISBUTTONENABLED, (WPARAM)id, 0) != 0;
    }
    static bool ButtonPressed(int id) {
        return SendMessage(mainedit_GetData()->toolbar, TB_ISBUTTONPRESSED, (WPARAM)id, 0) != 0;
    }
    // The playable border's toggle is a toolbar button with no menu item: it reads as the button.
    static bool MenuGrayed(int id) {
        UINT state = GetMenuState(Menu(), (UINT)id, MF_BYCOMMAND);
        return state == kMenuNotFound ? !ButtonEnabled(id) : (state & MF_GRAYED) != 0;
    }
    static bool MenuChecked(int id) {
        UINT state = GetMenuState(Menu(), (UINT)id, MF_BYCOMMAND);
        return state == kMenuNotFound ? ButtonPressed(id) : (state & MF_CHECKED) != 0;
    }
    // Puts the editor in a mode with its frame shown.
    static void Mode(int mode) {
        if (mainedit_GetData()->frameMode == mode && !IsWindowVisible(mainedit_GetData()->toolFrame)) Command(mode);
        if (mainedit_GetData()->frameMode != mode) Command(mode);
    }
};
testsupport::TempFolder* MainEdit::folder = nullptr;
int MainEdit::exitCode = -1;

TEST_F(MainEdit, StartsInObjectsModeWithTheDisplayTogglesOnAndAFlat64Map) {
    const MainEditData* d = mainedit_GetData();
    EXPECT_EQ(d->ready, 1);
    EXPECT_EQ(terr_GetWidth(), 64);
    EXPECT_EQ(terr_GetHeight(), 64);
    EXPECT_FALSE(terr_IsModified());
    EXPECT_EQ(mainedit_GetToolMode(), TOOL_OBJECTS);
    EXPECT_TRUE(IsWindowVisible(d->toolFrame));
    EXPECT_EQ(renderwnd_GetDisplayFlags() & 0x4D, 0x4Du);  // gridlines, textures, objects, water
    // The menu is localised, and the Exit item keeps its id.
    char text[64] = "";
    GetMenuString(Menu(), ID_EXIT, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "E&xit");
    GetMenuString(Menu(), 32845, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "Resi&ze Map...");
    EXPECT_EQ(SendMessage(d->toolbar, TB_BUTTONCOUNT, 0, 0), 36);
}

// The bar a person reaches with Alt and a letter: the main window has menu
// 109 as its bar, every pop-up has a letter, and within one pop-up no two
// items share a letter (a shared letter only moves between them).
TEST_F(MainEdit, TheMainWindowHasMenu109WithOneLetterPerItem) {
    const MainEditData* d = mainedit_GetData();
    ASSERT_EQ(GetMenu(d->mainWindow), Menu());
    ASSERT_EQ(GetMenuItemCount(Menu()), 5);
    std::set<int> popupLetters;
    for (int p = 0; p < 5; p++) {
        char text[128] = "";
        GetMenuString(Menu(), (UINT)p, text, sizeof text, MF_BYPOSITION);
        int letter = winmenu_Mnemonic(text);
        EXPECT_NE(letter, 0) << text;
        EXPECT_TRUE(popupLetters.insert(letter).second) << text;
        HMENU popup = GetSubMenu(Menu(), p);
        std::map<int, std::string> letters;
        for (int i = 0; i < GetMenuItemCount(popup); i++) {
            if (GetMenuState(popup, (UINT)i, MF_BYPOSITION) & MF_SEPARATOR) continue;
            GetMenuString(popup, (UINT)i, text, sizeof text, MF_BYPOSITION);
            int item = winmenu_Mnemonic(text);
            EXPECT_NE(item, 0) << text;
            auto [at, added] = letters.emplace(item, text);
            EXPECT_TRUE(added) << text << " and " << at->second;
        }
    }
    char file[32] = "";
    GetMenuString(Menu(), 0, file, sizeof file, MF_BYPOSITION);
    EXPECT_STREQ(file, "&File");
}

// End puts the camera back to height 20 with its starting angles, where it stands.
TEST_F(MainEdit, EndResetsTheCameraHeightAndAnglesKeepingItsPlace) {
    const float moved[4] = {10.0f, 30.0f, 55.0f, 0.0f};
    renderwnd_SetCamera(moved, 0x12345678u, 0x0FEDCBA9u, 0);
    SendMessage(mainedit_GetData()->mainWindow, WM_KEYUP, VK_END, 0);
    float position[4];
    uint32_t yaw = 0, pitch = 0, roll = 0;
    renderwnd_GetCamera(position, &yaw, &pitch, &roll);
    EXPECT_FLOAT_EQ(position[0], 10.0f);
    EXPECT_FLOAT_EQ(position[1], 30.0f);
    EXPECT_FLOAT_EQ(position[2], 20.0f);
    EXPECT_EQ(yaw, RENDERWND_QUARTER_TURN);
    EXPECT_EQ(pitch, RENDERWND_EIGHTH_TURN);
}

TEST_F(MainEdit, AModeDisablesTheDisplayToggleItNeeds) {
    struct Case {
        int mode;
        int disabled;  // 0: none
    };
    const Case cases[] = {{TOOL_TEXTURES, ID_DISPLAY_TEXTURES}, {TOOL_HEIGHTMAP, 0},
                          {TOOL_OBJECTS, ID_DISPLAY_OBJECTS},   {TOOL_WATER, ID_DISPLAY_WATER},
                          {TOOL_COSTMAP, ID_DISPLAY_COSTMAP},   {TOOL_HEIGHTBRUSH, 0}};
    const int toggles[] = {ID_DISPLAY_GRID,  ID_DISPLAY_TEXTURES, ID_DISPLAY_OBJECTS,
                           ID_DISPLAY_WATER, ID_DISPLAY_BORDER,   ID_DISPLAY_COSTMAP};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Mode(c.mode);
        EXPECT_EQ(mainedit_GetToolMode(), c.mode);
        EXPECT_TRUE(ButtonPressed(c.mode));
        EXPECT_TRUE(MenuChecked(c.mode) || c.mode == TOOL_HEIGHTBRUSH);
        EXPECT_TRUE(IsWindowVisible(toolwnd_Get(c.mode)));
        for (int other = 0; other < TOOLWND_COUNT; other++)
            if (toolwnd_Mode(other) != c.mode) {
                EXPECT_FALSE(IsWindowVisible(toolwnd_Get(toolwnd_Mode(other))));
            }
        for (int t : toggles) {
            EXPECT_EQ(ButtonEnabled(t), t != c.disabled) << t;
            EXPECT_EQ(MenuGrayed(t), t == c.disabled) << t;
        }
    }
}

TEST_F(MainEdit, ChoosingTheCurrentModeHidesAndShowsTheFrame) {
    Mode(TOOL_WATER);
    HWND frame = mainedit_GetData()->toolFrame;
    Command(TOOL_WATER);
    EXPECT_FALSE(IsWindowVisible(frame));
    EXPECT_FALSE(ButtonPressed(TOOL_WATER));
    EXPECT_FALSE(MenuChecked(TOOL_WATER));
    EXPECT_EQ(mainedit_GetToolMode(), TOOL_WATER);  // releasing keeps the mode
    Command(TOOL_WATER);
    EXPECT_TRUE(IsWindowVisible(frame));
    EXPECT_TRUE(ButtonPressed(TOOL_WATER));
    EXPECT_TRUE(MenuChecked(TOOL_WATER));
}

TEST_F(MainEdit, ADisplayToggleFlipsItsFlagButtonAndCheckMark) {
    Mode(TOOL_HEIGHTMAP);
    struct Case {
        int id;
        uint32_t flag;
    };
    const Case cases[] = {{ID_DISPLAY_GRID, 0x01},    {ID_DISPLAY_BORDER, 0x02}, {ID_DISPLAY_TEXTURES, 0x04},
                          {ID_DISPLAY_OBJECTS, 0x08}, {ID_DISPLAY_WATER, 0x40},  {ID_DISPLAY_COSTMAP, 0x80}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        for (int round = 0; round < 2; round++) {
            Command(c.id);
            bool on = (renderwnd_GetDisplayFlags() & c.flag) != 0;
            EXPECT_EQ(ButtonPressed(c.id), on);
            EXPECT_EQ(MenuChecked(c.id), on);
        }
    }
}

TEST_F(MainEdit, AMinimisedSizeLeavesTheViewAlone) {
    RECT before;
    GetWindowRect(renderwnd_GetWindow(), &before);
    SendMessage(Main(), WM_SIZE, SIZE_MINIMIZED, 0);
    EXPECT_EQ(mainedit_GetData()->minimised, 1);
    RECT after;
    GetWindowRect(renderwnd_GetWindow(), &after);
    EXPECT_EQ(before.right - before.left, after.right - after.left);
    EXPECT_EQ(before.bottom - before.top, after.bottom - after.top);
    SendMessage(Main(), WM_SIZE, SIZE_RESTORED, 0);
    EXPECT_EQ(mainedit_GetData()->minimised, 0);
}

TEST_F(MainEdit, TheWheelInObjectsModeWithNoTypeSelectedDoesNothing) {
    Mode(TOOL_OBJECTS);
    windlg_UserSelect(GetDlgItem(toolwnd_Get(TOOL_OBJECTS), OBJECTWND_LIST), -1);
    ASSERT_EQ(objectwnd_GetSelectedObjectType(), nullptr);
    uint32_t flags = terr_GetFlags();
    SendMessage(Main(), WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    EXPECT_EQ(terr_GetFlags(), flags);
    EXPECT_EQ(mainedit_GetToolMode(), TOOL_OBJECTS);
}

// A notch up turns the type chosen in the object tool a quarter turn one
// way, a notch down the other: the next placement faces so.
TEST_F(MainEdit, TheWheelInObjectsModeTurnsTheChosenTypeAQuarterTurn) {
    Mode(TOOL_OBJECTS);
    HWND list = GetDlgItem(toolwnd_Get(TOOL_OBJECTS), OBJECTWND_LIST);
    ASSERT_GT(SendMessage(list, LB_GETCOUNT, 0, 0), 0);
    windlg_UserSelect(list, 0);
    ObjTypeEntry* type = objectwnd_GetSelectedObjectType();
    ASSERT_NE(type, nullptr);
    const uint32_t before = type->rotation;
    SendMessage(Main(), WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    EXPECT_EQ(type->rotation, before + 0xC0000000u);
    SendMessage(Main(), WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)-120), 0);
    EXPECT_EQ(type->rotation, before);
}

// In height-map mode the wheel curves the selection: up raises its middle,
// down lowers it again.
TEST_F(MainEdit, TheWheelInHeightMapModeCurvesTheSelection) {
    Mode(TOOL_HEIGHTMAP);
    hgt_ClearSelection();
    for (int c = 10; c <= 14; c++) ASSERT_TRUE(hgt_AddVertex(c, 5));
    const int before = terr_GetVertexHeight(12, 5);
    SendMessage(Main(), WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    EXPECT_GT(terr_GetVertexHeight(12, 5), before);
    EXPECT_EQ(terr_GetVertexHeight(10, 5), before) << "the ends stay";
    SendMessage(Main(), WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)-120), 0);
    EXPECT_EQ(terr_GetVertexHeight(12, 5), before);
    hgt_ClearSelection();
}

// A dialog driven as a person would, through a script's dialog block.
struct DialogSteps {
    int templateId;
    std::function<void(HWND)> steps;
};
void Drive(HWND, int, void*);
DialogSteps* driving = nullptr;
void Drive(HWND dialog, int templateId, void*) {
    ASSERT_EQ(templateId, driving->templateId);
    driving->steps(dialog);
}

TEST_F(MainEdit, GotoDcbRefusesNumbersOutOfRangeAndSearchesOthers) {
    struct Case {
        const char* typed;
        bool searched;
    };
    const Case cases[] = {{"0", false},  {"18944", false}, {"abc", false}, {"12abc", false},
                          {"-5", false}, {"18943", true},  {"1", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        bool open = false;
        DialogSteps steps{ID_DLG_GOTO_DCB, [&](HWND dialog) {
                              windlg_UserType(GetDlgItem(dialog, 1200), c.typed);
                              windlg_UserClick(GetDlgItem(dialog, IDOK));
                              open = !windlg_IsEnded(dialog);
                              if (open) windlg_UserClick(GetDlgItem(dialog, IDCANCEL));
                          }};
        int before = mainedit_LastDcbSearch();
        SendMessage(Main(), WM_KEYDOWN, 'G', 0);  // without Ctrl: nothing opens
        editscript_LoadBuffer("key ctrl+g\n", 11);
        driving = &steps;
        windlg_SetDriver(Drive, nullptr);
        editscript_Begin(Main());
        editscript_Frame();
        windlg_SetDriver(nullptr, nullptr);
        EXPECT_EQ(open, !c.searched);
        EXPECT_EQ(mainedit_LastDcbSearch(), c.searched ? atoi(c.typed) : before);
        editscript_Reset();
    }
}

TEST_F(MainEdit, MapPropertiesKeepWhatTheMapReaderWould) {
    TerrMapInfo info{};
    info.nameTextId = 77;
    info.troopTransfer[1] = 4;
    terr_SetMapInfo(&info);
    terr_ClearModified();
    DialogSteps steps{ID_DLG_MAP_PROPERTIES, [](HWND dialog) {
                          windlg_UserType(GetDlgItem(dialog, 1326), "-3");
                          windlg_UserType(GetDlgItem(dialog, 1327), "7");
                          windlg_UserType(GetDlgItem(dialog, 1202), "500");
                          windlg_UserType(GetDlgItem(dialog, 1203), "5");
                          windlg_UserType(GetDlgItem(dialog, 1009), "Ada");
                          windlg_UserClick(GetDlgItem(dialog, 1215));
                          windlg_UserClick(GetDlgItem(dialog, IDOK));
                      }};
    driving = &steps;
    windlg_SetDriver(Drive, nullptr);
    Command(ID_MAP_PROPERTIES);
    windlg_SetDriver(nullptr, nullptr);
    const TerrMapInfo* after = terr_GetMapInfo();
    EXPECT_EQ(after->troopTransfer[0], 0);  // a negative transfer is stored as 0
    EXPECT_EQ(after->troopTransfer[1], 7);
    EXPECT_EQ(after->nameTextId, 77);  // its combo had no selection
    EXPECT_EQ(after->bounds[0], terr_MaxBound(terr_GetWidth()));
    EXPECT_EQ(after->bounds[1], 5);
    EXPECT_STREQ(after->author, "Ada");
    EXPECT_EQ(after->attrib, 0x2u);
    EXPECT_TRUE(terr_IsModified());

    // Cancel changes nothing, the modified flag included.
    terr_ClearModified();
    DialogSteps cancel{ID_DLG_MAP_PROPERTIES, [](HWND dialog) {
                           windlg_UserType(GetDlgItem(dialog, 1009), "Bob");
                           windlg_UserClick(GetDlgItem(dialog, IDCANCEL));
                       }};
    driving = &cancel;
    windlg_SetDriver(Drive, nullptr);
    Command(ID_MAP_PROPERTIES);
    windlg_SetDriver(nullptr, nullptr);
    EXPECT_STREQ(terr_GetMapInfo()->author, "Ada");
    EXPECT_FALSE(terr_IsModified());
}

TEST_F(MainEdit, TheFileLayerIsTheEditors) {
    // Its id lookups check the row they find.
    int32_t row[2] = {7, 0};
    void* index[13] = {};
    index[12] = row;
    FLTable table{row, 1, (int32_t)sizeof row, index, 13};
    EXPECT_EQ(file_GetEntryByID(12, &table), nullptr);
    row[0] = 12;
    EXPECT_EQ(file_GetEntryByID(12, &table), (void*)row);
}

TEST_F(MainEdit, TheFileListHidesOnlyTheLanguagesFolder) {
    std::filesystem::path lists = *folder / "lists";
    for (const char* name : {"Language", "credits", "maps2", "Tutorial"})
        std::filesystem::create_directories(lists / name);
    std::ofstream(lists / "a.txt") << "x";
    std::string pattern = (lists / "*").string();
    auto names = [&]() {
        FileListEntry* list = nullptr;
        int n = file_GetFileList(pattern.c_str(), &list, 1, 0);
        std::set<std::string> seen;
        for (int i = 0; i < n; i++) seen.insert(list[i].name);
        file_FreeFileList(&list);
        return seen;
    };
    std::set<std::string> editor = names();
    EXPECT_FALSE(editor.count("Language"));
    for (const char* listed : {"credits", "maps2", "Tutorial", "a.txt", ".."})
        EXPECT_TRUE(editor.count(listed)) << listed;
    // The game's lists hide its own folders too.
    file_SetListHidesLanguageOnly(0);
    std::set<std::string> game = names();
    file_SetListHidesLanguageOnly(1);
    EXPECT_FALSE(game.count("credits"));
    EXPECT_FALSE(game.count("Tutorial"));
    EXPECT_TRUE(game.count("maps2"));
}

TEST_F(MainEdit, TheStoredTextFlagsApplyAtStart) {
    mainedit_Shutdown();
    registry_SetNames(MAINEDIT_COMPANY, mainedit_GetData()->appName, MAINEDIT_CONFIG_VERSION);
    registry_WriteDword("TextManagerFlags", TEXT_DEBUG_RAW);
    Start();
    EXPECT_EQ(text_GetDebugMode(), TEXT_DEBUG_RAW);
    // Read with the flags given, not the stored ones: the escapes were decoded.
    ASSERT_NE(text_GetRawText(7), nullptr);
    EXPECT_EQ(strchr(text_GetRawText(7), '\\'), nullptr) << text_GetRawText(7);
    std::filesystem::remove_all(*folder / "config");
    text_SetStoredDebugFlags(0);
    mainedit_Shutdown();
    Start();
    EXPECT_EQ(text_GetDebugMode(), 0);
}

TEST_F(MainEdit, TheToolLabelsFollowEveryLoadOfTheTexts) {
    EXPECT_STREQ(toolwnd_ObjectLabel(1), "Units");
    EXPECT_STREQ(toolwnd_ObjectLabel(0), "-");
    EXPECT_STREQ(toolwnd_TextureLabel(0), "Forest");
    EXPECT_STREQ(toolwnd_TextureLabel(5), "Dirt");
    EXPECT_STREQ(toolwnd_TextureLabel(11), "");  // past the table
    // The table is read by position: a short one with two texts of its own.
    std::string other;
    for (int id = 0; id <= 200; id++)
        other += std::to_string(id) + "\t" + (id == 188 ? "Troops" : id == 200 ? "Mud" : "x") + "\r\n";
    text_LoadBuffer(other.c_str(), (int)other.size(), 0);
    EXPECT_STREQ(toolwnd_ObjectLabel(1), "Troops");
    EXPECT_STREQ(toolwnd_TextureLabel(5), "Mud");
    text_Load(0);
    EXPECT_STREQ(toolwnd_ObjectLabel(1), "Units");
}

TEST_F(MainEdit, SpaceHoldsMouseLookAndCtrlKeysUndoAndRedo) {
    SendMessage(Main(), WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_TRUE(renderwnd_MouseLookActive());
    EXPECT_TRUE(renderwnd_GetDisplayFlags() & RENDERWND_FLAG_MOUSE_LOOK);
    SendMessage(Main(), WM_KEYUP, VK_SPACE, 0);
    EXPECT_FALSE(renderwnd_MouseLookActive());
    // Mouse look's command toggles it.
    Command(ID_MOUSE_LOOK);
    EXPECT_TRUE(renderwnd_MouseLookActive());
    Command(ID_MOUSE_LOOK);
    EXPECT_FALSE(renderwnd_MouseLookActive());
    // A script's shift+ holds Shift for the frames the key is held.
    editscript_LoadBuffer("key shift+ctrl+z 2\n", 19);
    editscript_Begin(Main());
    editscript_Frame();
    EXPECT_TRUE(mainedit_ShiftHeld());
    EXPECT_TRUE(mainedit_CtrlHeld());
    editscript_Frame();
    editscript_Frame();
    EXPECT_FALSE(mainedit_ShiftHeld());
    EXPECT_FALSE(mainedit_CtrlHeld());
    editscript_Reset();
}

// The script's camtools line makes the Camera Tools sheet hidden; it shows in
// tool mode 32830 alone.
TEST_F(MainEdit, TheCamtoolsLineMakesTheSheetThatShowsInItsModeAlone) {
    editscript_LoadBuffer("camtools\n", 9);
    editscript_Begin(Main());
    editscript_Frame();
    HWND sheet = camtools_GetSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(IsWindowVisible(sheet));
    EXPECT_NE(camtools_GetCameraPage(), nullptr);
    mainedit_UpdateMenuChecks(ID_PATHS);
    EXPECT_TRUE(IsWindowVisible(sheet));
    Command(TOOL_TEXTURES);
    EXPECT_FALSE(IsWindowVisible(sheet));
    editscript_Reset();
    camtools_DestroySheet();
}

// In Height-map mode Delete puts the selected vertices back to 64 and marks
// the map modified, and Esc empties the selection; other modes leave both.
TEST_F(MainEdit, DeleteResetsTheSelectedHeightsAndEscapeClearsTheSelection) {
    Command(TOOL_HEIGHTMAP);
    terr_SetVertexHeight(3, 4, 120);
    hgt_SelectVertex(3, 4, HGT_ADD);
    terr_ClearModified();
    Command(TOOL_TEXTURES);
    SendMessage(Main(), WM_KEYDOWN, VK_ESCAPE, 0);
    SendMessage(Main(), WM_KEYDOWN, VK_DELETE, 0);
    EXPECT_EQ(hgt_GetSelectionCount(), 1);
    EXPECT_EQ(terr_GetVertexHeight(3, 4), 120);
    EXPECT_FALSE(terr_IsModified());
    Command(TOOL_HEIGHTMAP);
    SendMessage(Main(), WM_KEYDOWN, VK_DELETE, 0);
    EXPECT_EQ(terr_GetVertexHeight(3, 4), 64);
    EXPECT_TRUE(terr_IsModified());
    SendMessage(Main(), WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(hgt_GetSelectionCount(), 0);
}

INT_PTR SheetPageProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

TEST_F(MainEdit, TheLoopDestroysAClosedSheetSoItCanOpenAgain) {
    static const DialogItem kItems[] = {{"EDIT", "", 1000, 4, 4, 80, 12, WS_TABSTOP}};
    static const DialogTemplate kPage = {4701, "Page", 0, 0, 0, 120, 60, kItems, 1};
    windlg_RegisterTemplate(&kPage);
    PROPSHEETPAGE page{sizeof(PROPSHEETPAGE), 0, nullptr, MAKEINTRESOURCE(4701), nullptr, SheetPageProc, 0};
    auto open = [&]() {
        PROPSHEETHEADER h{};
        h.dwSize = sizeof h;
        h.dwFlags = PSH_MODELESS | PSH_PROPSHEETPAGE;
        h.hwndParent = Main();
        h.pszCaption = "Configure Managers";
        h.nPages = 1;
        h.ppsp = &page;
        return (HWND)PropertySheet(&h);
    };
    MainEditClock clock{};
    mainedit_ClockStart(&clock, 0, 0);
    clock.next = ~0ull >> 1;  // no frame while this runs
    MainEditData* d = mainedit_Data();
    for (HWND* handle : {&d->managersSheet, &d->propertiesSheet}) {
        // Escape in a page is the sheet's: it takes the message, closes, and goes.
        HWND sheet = open();
        ASSERT_NE(sheet, nullptr);
        *handle = sheet;
        HWND edit = GetDlgItem((HWND)SendMessage(sheet, PSM_GETCURRENTPAGEHWND, 0, 0), 1000);
        ASSERT_NE(edit, nullptr);
        PostMessage(edit, WM_KEYDOWN, VK_ESCAPE, 0);
        MSG msg{};
        EXPECT_EQ(mainedit_LoopPass(&clock, &msg), MAINEDIT_PASS_MESSAGE);
        EXPECT_FALSE(IsWindow(sheet));
        EXPECT_EQ(*handle, nullptr);
        // Closed by its Cancel button: the next message of any window destroys it.
        sheet = open();
        *handle = sheet;
        windlg_UserClick(GetDlgItem(sheet, IDCANCEL));
        EXPECT_TRUE(IsWindow(sheet));
        PostMessage(Main(), WM_COMMAND, ID_DISPLAY_GRID, 0);
        uint32_t flags = renderwnd_GetDisplayFlags();
        EXPECT_EQ(mainedit_LoopPass(&clock, &msg), MAINEDIT_PASS_MESSAGE);
        EXPECT_FALSE(IsWindow(sheet));
        EXPECT_EQ(*handle, nullptr);
        EXPECT_NE(renderwnd_GetDisplayFlags(), flags);  // and the message still reached the main window
        Command(ID_DISPLAY_GRID);
    }
}

TEST_F(MainEdit, AComboEntryIsSelectedByItsData) {
    HWND combo =
        CreateWindowEx(0, "COMBOBOX", "", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 60, 80, Main(), nullptr, nullptr, nullptr);
    ASSERT_NE(combo, nullptr);
    const LPARAM data[] = {5, 9, 5};
    for (LPARAM v : data) {
        int at = (int)SendMessage(combo, CB_ADDSTRING, 0, (LPARAM) "entry");
        SendMessage(combo, CB_SETITEMDATA, (WPARAM)at, v);
    }
    struct Case {
        LPARAM value;
        int index;
    };
    const Case cases[] = {{9, 1}, {5, 0}, {7, -1}, {0, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(mainedit_SelectComboItemByData(combo, c.value), c.index);
        EXPECT_EQ((int)SendMessage(combo, CB_GETCURSEL, 0, 0), c.index);
    }
    DestroyWindow(combo);
}

TEST_F(MainEdit, TheLightingDialogIsForgottenWhenDestroyed) {
    HWND lighting = CreateWindowEx(0, "STATIC", "", WS_CHILD, 0, 0, 10, 10, Main(), nullptr, nullptr, nullptr);
    ASSERT_NE(lighting, nullptr);
    MainEditData* d = mainedit_Data();
    d->lightingDialog = lighting;
    HWND other = CreateWindowEx(0, "STATIC", "", WS_CHILD, 0, 0, 10, 10, Main(), nullptr, nullptr, nullptr);
    SendMessage(Main(), MAINEDIT_WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, 0), (LPARAM)other);
    EXPECT_EQ(d->lightingDialog, lighting);
    SendMessage(Main(), MAINEDIT_WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, 0), (LPARAM)lighting);
    EXPECT_EQ(d->lightingDialog, nullptr);
    DestroyWindow(other);
    DestroyWindow(lighting);
}

// Edit Lighting opens one Lighting window; the loop gives it and its pane
// their keys after the sheets; Escape closes it and the shell forgets it.
TEST_F(MainEdit, EditLightingOpensOneWindowWhoseKeysTheLoopHandsIt) {
    MainEditData* d = mainedit_Data();
    MainEditClock clock{};
    mainedit_ClockStart(&clock, 0, 0);
    clock.next = ~0ull >> 1;  // no frame while this runs
    MSG msg{};
    Command(LIGHTEDIT_COMMAND);
    HWND lighting = d->lightingDialog;
    ASSERT_NE(lighting, nullptr);
    while (PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) mainedit_LoopPass(&clock, &msg);
    Command(LIGHTEDIT_COMMAND);
    EXPECT_EQ(d->lightingDialog, lighting) << "the open window is brought up, not another made";
    HWND pane = lightedit_GetCurrentPane(lighting);
    ASSERT_NE(pane, nullptr) << "the first light is loaded with its pane";

    SetFocus(GetDlgItem(lighting, LIGHTEDIT_OK));
    PostMessage(GetDlgItem(lighting, LIGHTEDIT_OK), WM_KEYDOWN, VK_TAB, 0);
    EXPECT_EQ(mainedit_LoopPass(&clock, &msg), MAINEDIT_PASS_MESSAGE);
    EXPECT_EQ(GetParent(GetFocus()), pane);

    terr_ClearModified();
    PostMessage(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(mainedit_LoopPass(&clock, &msg), MAINEDIT_PASS_MESSAGE);
    EXPECT_FALSE(IsWindow(lighting));
    EXPECT_EQ(d->lightingDialog, nullptr);
    EXPECT_TRUE(terr_IsModified()) << "closing the window marks the map";
    terr_ClearModified();
}

TEST_F(MainEdit, TheSaveQuestionAsksForAFileForANewMap) {
    std::filesystem::path maps = *folder / "saved";
    std::filesystem::create_directories(maps);
    std::string chosen = (maps / "mine.lxt").string();
    struct Case {
        const char* script;
        LRESULT answer;  // what the end of the session hears
        bool written;
    };
    const Case cases[] = {
        {"answer cancel\n", 0, false},
        {"answer yes\nfile cancel\n", 0, false},  // no file chosen: the session waits
        {"answer yes\nfile \"..\"\n", 0, false},  // a name the dialog refuses: reported, nothing written
        {"answer no\n", 1, false},
        {"answer yes\n", 1, true},  // the file line is added below
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        std::filesystem::remove(chosen);
        mainedit_Data()->mapPath[0] = 0;
        terr_SetModified();
        std::string script = c.script;
        if (c.written) script += "file \"" + chosen + "\"\n";
        editscript_LoadBuffer(script.c_str(), (int)script.size());
        editscript_Begin(Main());
        editscript_Frame();
        EXPECT_EQ(SendMessage(Main(), MAINEDIT_WM_QUERYENDSESSION, 0, 0), c.answer);
        EXPECT_EQ(std::filesystem::exists(chosen), c.written);
        editscript_Reset();
    }
    std::ifstream log(*folder / "data/errors.txt");
    std::string logged((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(logged.find(text_GetTextOr(155, "?")), std::string::npos);  // the file name is not valid
    EXPECT_STREQ(mainedit_GetData()->mapPath, chosen.c_str());
    EXPECT_STREQ(mainedit_GetData()->savePath, (maps.string() + "/").c_str());
    char title[512] = "";
    GetWindowText(Main(), title, sizeof title);
    EXPECT_NE(std::string(title).find("[" + chosen + "]"), std::string::npos) << title;
    // A named map is saved to its file without a question about where.
    std::filesystem::remove(chosen);
    terr_SetModified();
    editscript_LoadBuffer("answer yes\n", 11);
    editscript_Begin(Main());
    editscript_Frame();
    EXPECT_EQ(SendMessage(Main(), MAINEDIT_WM_QUERYENDSESSION, 0, 0), 1);
    EXPECT_TRUE(std::filesystem::exists(chosen));
    editscript_Reset();
    mainedit_Data()->mapPath[0] = 0;
    terr_ClearModified();
}

TEST_F(MainEdit, TheAboutBoxShowsTheSplashPicture) {
    uint32_t corner = 0, middle = 0;
    bool drawn = false;
    DialogSteps steps{ID_DLG_SPLASH, [&](HWND dialog) {
                          HBITMAP picture = wingdi_WindowPicture(GetDlgItem(dialog, ID_SPLASH_PICTURE));
                          drawn = picture != nullptr;
                          int w = 0, h = 0;
                          if (picture && wingdi_BitmapSize(picture, &w, &h)) {
                              corner = wingdi_GetPixel(picture, 0, 0);
                              middle = wingdi_GetPixel(picture, w / 2, 2);
                          }
                          windlg_UserClick(GetDlgItem(dialog, IDOK));
                      }};
    driving = &steps;
    windlg_SetDriver(Drive, nullptr);
    Command(ID_ABOUT);
    windlg_SetDriver(nullptr, nullptr);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(corner, 0xC8A050u);  // the picture's frame
    EXPECT_NE(middle, corner);     // and its sky inside
}

TEST_F(MainEdit, TooltipsAndMapPropertiesUseTheEditorsWords) {
    struct Tip {
        int id;
        const char* text;
    };
    const Tip tips[] = {{32778, "New map"}, {32777, "Open map"},    {32776, "Save"},      {32791, "Cut"},
                        {32792, "Copy"},    {32810, "Rebuild map"}, {32804, "Height map"}};
    for (const Tip& t : tips) {
        NMTTDISPINFO info{};
        info.hdr.code = TTN_NEEDTEXT;
        info.hdr.idFrom = (UINT_PTR)t.id;
        mainedit_OnToolbarNotify(Main(), 0, &info.hdr);
        EXPECT_STREQ(info.lpszText, t.text) << t.id;
    }
    std::string quick, grouping;
    DialogSteps steps{ID_DLG_MAP_PROPERTIES, [&](HWND dialog) {
                          char text[64] = "";
                          GetDlgItemText(dialog, 1214, text, sizeof text);
                          quick = text;
                          HWND combo = GetDlgItem(dialog, 1504);
                          SendMessage(combo, CB_GETLBTEXT, 0, (LPARAM)text);
                          grouping = text;
                          windlg_UserClick(GetDlgItem(dialog, IDCANCEL));
                      }};
    driving = &steps;
    windlg_SetDriver(Drive, nullptr);
    Command(ID_MAP_PROPERTIES);
    windlg_SetDriver(nullptr, nullptr);
    EXPECT_EQ(quick, "Quick mission list");
    EXPECT_EQ(grouping, "Free for All");
}

TEST_F(MainEdit, TheAutosaveWritesOnlyAChangedMapAndLeavesItChanged) {
    std::string path = mainedit_GetData()->autosavePath;
    ASSERT_FALSE(path.empty());
    std::filesystem::remove(path);
    terr_ClearModified();
    mainedit_AutosaveTimerProc(Main(), WM_TIMER, 1, 0);
    EXPECT_FALSE(std::filesystem::exists(path));
    terr_SetModified();
    mainedit_AutosaveTimerProc(Main(), WM_TIMER, 1, 0);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_TRUE(terr_IsModified());
    std::filesystem::remove(path);
    terr_ClearModified();
}

TEST_F(MainEdit, TheStoredVersionDecidesWhatIsRead) {
    struct Case {
        const char* stored;  // null: none
        bool savePathRead;
        const char* versionAfter;
    };
    const Case cases[] = {
        {"1.0", true, "1.0"},
        {"2.0", false, "2.0"},
        {"0.9", true, "1.0"},
        {nullptr, true, "1.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(none)");
        std::filesystem::remove_all(*folder / "config");
        registry_WriteString("Editor Save Path", "/maps/kept");
        if (c.stored) registry_WriteString("Version", c.stored);
        MainEditData* d = mainedit_Data();
        d->savePath[0] = 0;
        mainedit_ReadRegistrySettings();
        EXPECT_EQ(std::string(d->savePath) == "/maps/kept", c.savePathRead);
        EXPECT_STREQ(registry_ReadString("Version"), c.versionAfter);
    }
}

// The program's icon on the main window: the picture the build draws.
TEST_F(MainEdit, TheMainWindowShowsTheProgramIcon) {
    auto icon = (HICON)SendMessage(Main(), WM_GETICON, ICON_BIG, 0);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ((HICON)SendMessage(Main(), WM_GETICON, ICON_SMALL, 0), icon);
    HBITMAP picture = wingdi_IconPicture(icon);
    ASSERT_NE(picture, nullptr);
    int w = 0, h = 0;
    ASSERT_TRUE(wingdi_BitmapSize(picture, &w, &h));
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 32);
    EXPECT_EQ(wingdi_GetPixel(picture, 12, 15), 0xE0B040u);  // the bar across the ring
    EXPECT_EQ(wingdi_GetPixel(picture, 0, 0), 0x283C70u);    // the ground
}

TEST_F(MainEdit, TheSplashStaysOverEveryWindow) {
    ASSERT_TRUE(mainedit_CreateSplash(nullptr, Main()));
    HWND splash = mainedit_GetData()->splash;
    EXPECT_TRUE((GetWindowLongPtr(splash, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0);
    EXPECT_TRUE(IsWindowVisible(splash));
    mainedit_DestroySplash();
}

// Every start-up step runs under the wait cursor; the arrow comes back once the editor is up.
std::vector<int> startCursors;
void RecordStartCursor(const char*, const char*) { startCursors.push_back(wincursor_Shape(GetCursor())); }

TEST_F(MainEdit, StartUpShowsTheWaitCursor) {
    mainedit_Shutdown();
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    startCursors.clear();
    startlist_SetTrace(RecordStartCursor);
    Start();
    startlist_SetTrace(nullptr);
    ASSERT_GT(startCursors.size(), 40u);
    EXPECT_EQ(std::count(startCursors.begin(), startCursors.end(), (int)WINCURSOR_WAIT), (long)startCursors.size());
    EXPECT_EQ(wincursor_Shape(GetCursor()), WINCURSOR_ARROW);
}

TEST_F(MainEdit, ShutdownTwiceDoesItsWorkOnceAndWritesTheSettings) {
    std::filesystem::remove_all(*folder / "config");
    str_SafeCopy(mainedit_Data()->savePath, "/maps/mine", MAINEDIT_PATH_SIZE);
    mainedit_Shutdown();
    EXPECT_EQ(mainedit_GetData()->shutDown, 1);
    EXPECT_EQ(mainedit_GetData()->mainWindow, nullptr);
    registry_SetNames(MAINEDIT_COMPANY, mainedit_GetData()->appName, MAINEDIT_CONFIG_VERSION);
    EXPECT_STREQ(registry_ReadString("Editor Save Path"), "/maps/mine");
    registry_WriteString("Editor Save Path", "/maps/other");
    mainedit_Shutdown();
    EXPECT_STREQ(registry_ReadString("Editor Save Path"), "/maps/other");
}

// The object list's close is the main window's: the save question, and a
// cancel keeps the editor running.
TEST_F(MainEdit, ClosingTheObjectListAsksAboutTheMapAndCancelKeepsTheEditor) {
    HWND list = objpalette_GetWindow();
    ASSERT_NE(list, nullptr);
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {}  // what earlier tests left (an earlier editor's quit)
    terr_SetModified();
    const int boxes = mainedit_GetData()->boxCount;
    editscript_LoadBuffer("answer cancel\n", 14);
    editscript_Begin(Main());
    editscript_Frame();
    SendMessage(list, WM_CLOSE, 0, 0);
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        EXPECT_NE(msg.message, (UINT)WM_QUIT);
        DispatchMessage(&msg);
    }
    EXPECT_EQ(mainedit_GetData()->boxCount, boxes + 1);
    EXPECT_EQ(mainedit_GetData()->shutDown, 0);
    EXPECT_TRUE(IsWindow(Main()));
    EXPECT_TRUE(IsWindow(list));
    editscript_Reset();
    terr_ClearModified();
}

TEST_F(MainEdit, CancelInAnErrorBoxSavesTheMapShutsDownAndExitsOne) {
    std::string autosave = mainedit_GetData()->autosavePath;
    std::filesystem::remove_all(std::filesystem::path(autosave).parent_path());
    terr_SetModified();
    exitCode = -1;
    // With unsaved work Cancel first asks whether to save: No ends the editor as Cancel once did.
    editscript_LoadBuffer("answer cancel\nanswer no\n", 24);
    editscript_Begin(Main());
    editscript_Frame();
    REPORT(ERROR_LEVEL_ERROR, "something broke");
    EXPECT_EQ(exitCode, 1);
    EXPECT_EQ(mainedit_GetData()->shutDown, 1);
    EXPECT_TRUE(std::filesystem::exists(autosave));
    std::filesystem::remove(autosave);
    editscript_Reset();
}

// The unit preview's camera from the mouse: a left drag zooms within 0.1 to
// 8.0, a right drag turns it and asks the object tool to redraw the pane,
// which the next frame does once.
TEST_F(MainEdit, TheUnitPreviewZoomsWithinItsLimitsAndRedrawsOnceWhenTurned) {
    HWND pane = miniunit_GetWindow();
    ASSERT_NE(pane, nullptr);
    EXPECT_STREQ(GetWindowClassName(pane), "miniunitclass");
    RECT client{};
    GetClientRect(pane, &client);
    EXPECT_GE(client.right, 150);
    struct Case {
        int fromY, toY;
        float distance;
    };
    for (const Case& c : {Case{150, 50, 0.1f}, Case{0, 200, 8.0f}, Case{100, 90, 7.5f}}) {
        SendMessage(pane, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(60, c.fromY));
        SendMessage(pane, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(60, c.toY));
        SendMessage(pane, WM_LBUTTONUP, 0, MAKELPARAM(60, c.toY));
        EXPECT_FLOAT_EQ(miniunit_GetCamera()->d, c.distance) << c.fromY << " " << c.toY;
    }
    // A middle drag pans: left and down move the look offsets up.
    const MiniUnitCamera panned = *miniunit_GetCamera();
    SendMessage(pane, WM_MBUTTONDOWN, MK_MBUTTON, MAKELPARAM(60, 60));
    SendMessage(pane, WM_MOUSEMOVE, MK_MBUTTON, MAKELPARAM(50, 70));
    EXPECT_FLOAT_EQ(miniunit_GetCamera()->ox, panned.ox + 10 * 0.02f);
    EXPECT_FLOAT_EQ(miniunit_GetCamera()->oy, panned.oy + 10 * 0.02f);

    miniunit_Render();  // the 3D view's frame runs it
    ASSERT_FALSE(miniunit_IsDirty());
    const int renders = miniunit_GetRenders();
    const MiniUnitCamera before = *miniunit_GetCamera();
    SendMessage(pane, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(40, 40));
    EXPECT_FALSE(miniunit_IsDirty());  // pressing the right button alone turns nothing
    SendMessage(pane, WM_MOUSEMOVE, MK_RBUTTON, MAKELPARAM(50, 35));
    EXPECT_FLOAT_EQ(miniunit_GetCamera()->a, before.a - 10 * 0.02f);
    EXPECT_FLOAT_EQ(miniunit_GetCamera()->b, before.b - 5 * 0.02f);
    EXPECT_TRUE(miniunit_IsDirty());
    miniunit_Render();  // the 3D view's frame runs it
    EXPECT_EQ(miniunit_GetRenders(), renders + 1);
    EXPECT_FALSE(miniunit_IsDirty());
    miniunit_Render();  // the 3D view's frame runs it
    EXPECT_EQ(miniunit_GetRenders(), renders + 1);
    // A change in the object tool's list draws the type now chosen.
    HWND tool = objectwnd_GetWindow();
    ASSERT_NE(tool, nullptr);
    SendMessage(tool, WM_COMMAND, MAKEWPARAM(OBJECTWND_LIST, LBN_SELCHANGE), (LPARAM)GetDlgItem(tool, OBJECTWND_LIST));
    EXPECT_TRUE(miniunit_IsDirty());
    miniunit_Render();  // the 3D view's frame runs it
    EXPECT_EQ(miniunit_GetRenders(), renders + 2);
}

// Sizing the pane keeps it at the left edge below the toolbar, keeps the
// object list at least 40 pixels tall and moves the 3D view's left edge.
TEST_F(MainEdit, SizingTheUnitPreviewLaysOutTheObjectListAndTheView) {
    HWND pane = miniunit_GetWindow();
    HWND view = renderwnd_GetWindow();
    ASSERT_TRUE(pane && view);
    RECT paneWas{}, viewWas{};
    GetWindowRect(pane, &paneWas);
    GetWindowRect(view, &viewWas);
    // The object list with its tree, put from 350 to 400.
    HWND list = objpalette_GetWindow();
    HWND tree = list ? GetDlgItem(list, OBJPALETTE_TREE) : nullptr;
    ASSERT_TRUE(list && tree);
    RECT listWas{};
    GetWindowRect(list, &listWas);
    SetWindowPos(list, nullptr, 0, 350, 150, 50, SWP_NOZORDER | SWP_NOSENDCHANGING);
    SetWindowPos(tree, nullptr, 0, 0, 150, 50, SWP_NOZORDER | SWP_NOSENDCHANGING);
    // The mini-map above the pane: the editor's own, or one of the test's.
    HWND map = FindWindow("automapclass", nullptr), ownMap = nullptr;
    if (!map) {
        WNDCLASSEX wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProc;
        wc.lpszClassName = "automapclass";
        RegisterClassEx(&wc);
        map = ownMap =
            CreateWindowEx(0, "automapclass", "", WS_CHILD, 4, 37, 154, 154, Main(), nullptr, nullptr, nullptr);
    }
    ASSERT_NE(map, nullptr);
    RECT mapWas{};
    GetWindowRect(map, &mapWas);

    SetWindowPos(pane, nullptr, 5, 30, 160, 200, SWP_NOZORDER);
    RECT r{};
    GetWindowRect(pane, &r);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 56);              // not above the toolbar's line
    EXPECT_EQ(r.right - r.left, 165);  // the width it lost on the left
    EXPECT_EQ(r.bottom, 30 + 200);
    GetWindowRect(list, &r);
    EXPECT_EQ(r.top, 230);
    EXPECT_EQ(r.bottom, 400);
    EXPECT_EQ(r.right, 165);
    GetWindowRect(tree, &r);
    EXPECT_EQ(r.right - r.left, 165);
    EXPECT_EQ(r.bottom - r.top, 170);
    GetWindowRect(view, &r);
    EXPECT_EQ(r.left, 165);
    EXPECT_EQ(r.right, viewWas.right);
    GetWindowRect(map, &r);
    EXPECT_EQ(r.left, mapWas.left);
    EXPECT_EQ(r.top, mapWas.top);
    EXPECT_EQ(r.bottom, 56 - 1);  // one pixel above the pane
    EXPECT_EQ(r.right - r.left, 165 - 8);

    // A pane that would leave the list under 40 pixels is shortened.
    SetWindowPos(pane, nullptr, 0, 200, 150, 180, SWP_NOZORDER);
    GetWindowRect(list, &r);
    EXPECT_EQ(r.bottom - r.top, 40);
    EXPECT_EQ(r.top, 360);
    GetWindowRect(pane, &r);
    EXPECT_EQ(r.bottom, 360);
    EXPECT_EQ(r.bottom - r.top, 160);

    // This layout's own moves leave the neighbours where they are.
    SetWindowPos(pane, nullptr, 0, 100, 150, 100, SWP_NOZORDER | SWP_NOSENDCHANGING);
    GetWindowRect(list, &r);
    EXPECT_EQ(r.top, 360);

    SetWindowPos(list, nullptr, (int)listWas.left, (int)listWas.top, (int)(listWas.right - listWas.left),
                 (int)(listWas.bottom - listWas.top), SWP_NOZORDER | SWP_NOSENDCHANGING);
    if (ownMap)
        DestroyWindow(ownMap);
    else
        SetWindowPos(map, nullptr, (int)mapWas.left, (int)mapWas.top, (int)(mapWas.right - mapWas.left),
                     (int)(mapWas.bottom - mapWas.top), SWP_NOZORDER | SWP_NOSENDCHANGING);
    SetWindowPos(pane, nullptr, (int)paneWas.left, (int)paneWas.top, (int)(paneWas.right - paneWas.left),
                 (int)(paneWas.bottom - paneWas.top), SWP_NOZORDER | SWP_NOSENDCHANGING);
    SetWindowPos(view, nullptr, (int)viewWas.left, (int)viewWas.top, (int)(viewWas.right - viewWas.left),
                 (int)(viewWas.bottom - viewWas.top), SWP_NOZORDER | SWP_NOSENDCHANGING);
}

}  // namespace
