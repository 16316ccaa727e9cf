// The save and load windows, driven through the toolkit as the player would:
// typing a name, Enter, selecting, the header buttons, folders and the
// confirmation boxes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "game/frontend/loadwin.h"
#include "game/frontend/savelist.h"
#include "game/frontend/savewin.h"
#include "game/play/bmsload.h"
#include "game/play/gameloop.h"
#include "game/play/missionsetup.h"
#include "game/ui/rwinedit.h"
#include "game/ui/rwinlayout.h"
#include "game/ui/rwinlist.h"
#include "game/ui/rwinutil.h"
#include "platform/win32/winuser.h"
#include "screen_fixture.h"
#include "shared/core/text.h"
#include "support/demo_texts.h"
#include "support/tables_fixture.h"

namespace {

class SaveWindowTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        bmslist_Init();
        std::filesystem::create_directory("SavedGames");
    }
    void TearDown() override {
        savegame_CloseSaveWindow();
        load_CloseLoadWindow();
        bmslist_Shutdown();
        gameloop_ClearRequestForTest();
        ScreenTest::TearDown();
    }
    // A saved game at SavedGames/<name>, written hours after the epoch's
    // start so that the list's date order is the one given.
    static void SavedGame(const std::string& name, int hour) {
        std::string to = "SavedGames/" + name;
        std::filesystem::copy_file(std::string(ORU_FIXTURES) + "/maps/Ember Hollow.bms", to,
                                   std::filesystem::copy_options::overwrite_existing);
        struct utimbuf t = {1700000000 + hour * 3600, 1700000000 + hour * 3600};
        utime(to.c_str(), &t);
    }
    static RWin* Box() { return rwin_FindWindowByGlobalID(RWIN_MESSAGEBOX_GLOBAL_ID); }
    static std::string BoxTitle() { return Box() ? Box()->caption : ""; }
    static std::string BoxText() { return Box() ? Box()->text : ""; }
    static void Answer(int answer) {
        if (RWin* box = Box()) rwin_SendMessage(box, RWM_COMMAND, answer, 0);
    }
    static std::vector<std::string> Names(RWin* list) {
        std::vector<std::string> names;
        int n = (int)rwin_SendMessage(list, RWM_LB_GETCOUNT, 0, 0);
        for (int i = 0; i < n; i++) {
            char text[128];
            rwin_SendMessage(list, RWM_LB_GETTEXT, i, (int64_t)(intptr_t)text);
            std::string t = text;
            names.push_back(t.substr(0, t.find('\t')));
        }
        return names;
    }
    static void Select(RWin* window, RWin* list, const std::string& name) {
        std::vector<std::string> names = Names(list);
        for (size_t i = 0; i < names.size(); i++)
            if (names[i] == name) {
                rwin_SendMessage(list, RWM_LB_SETSEL, (int64_t)i, 0);
                rwin_SendMessage(window, RWM_COMMAND, list->id, 0);
                return;
            }
        ADD_FAILURE() << "no " << name << " in the list";
    }
    RWin* OpenSave() {
        RWin* w = savegame_OpenSaveWindow(frontRoot, nullptr);
        EXPECT_NE(w, nullptr);
        return w;
    }
    static void Type(RWin* window, const char* text) {
        rwin_SetWindowText(rwin_GetChildByID(window, SAVEWIN_NAME_ID), text);
    }
    static std::string NameBox(RWin* window) { return rwin_GetChildByID(window, SAVEWIN_NAME_ID)->text; }
};

TEST_F(SaveWindowTest, TypedNamesAreCheckedBeforeSaving) {
    SavedGame("Keep.bms", 1);
    RWin* w = OpenSave();
    ASSERT_NE(w, nullptr);
    struct Case {
        const char* name;
        int title, text;  // 0: no box
    } cases[] = {
        {"", 0, 0},  // nothing happens
        {"   ", 810, 811},
        {" lead", 810, 811},  // a leading blank
        {"..\\..\\escape", 810, 811},
        {"a/b", 810, 811},
        {"c:x", 810, 811},
        {"tab\there", 810, 811},
        {"Keep", 809, 808},  // exists: asks before overwriting
    };
    for (const Case& c : cases) {
        rwin_CloseMessageBoxes(nullptr);
        Type(w, c.name);
        rwin_SendMessage(w, RWM_KEYDOWN, 13, 0);  // Enter
        if (!c.title) {
            EXPECT_EQ(Box(), nullptr) << c.name;
            continue;
        }
        EXPECT_EQ(BoxTitle(), text_GetText(c.title)) << c.name;
        EXPECT_EQ(BoxText(), text_GetText(c.text)) << c.name;
    }
    // Nothing was written outside the folder.
    EXPECT_FALSE(std::filesystem::exists("escape.bms"));
    EXPECT_FALSE(std::filesystem::exists("../escape.bms"));
}

// The player types a name into the box (which has the focus from the start)
// and clicks Save with the mouse, once: the click saves. What he typed is
// still the toolkit's edit line, not yet the box's own text; the button is
// enabled by what he sees. An existing name asks before overwriting; a new
// name goes to the saved game's writer at once and the box is emptied.
TEST_F(SaveWindowTest, TheFirstClickOnSaveAfterTypingSaves) {
    SavedGame("Keep.bms", 1);
    const int32_t state = gameloop_GetState();
    gameloop_SetState(MAIN_STATE_MISSION);  // a game can be saved (without a map the writer refuses)
    struct Case {
        const char* typed;
        bool asks;  // the overwrite box opens; else the name is saved and the box emptied
    } cases[] = {
        {"Keep", true},
        {"Fresh", false},
    };
    for (const Case& c : cases) {
        rwin_CloseMessageBoxes(nullptr);
        // Over everything, as the in-game menu opens it, so the click lands on it.
        RWin* w = savegame_OpenSaveWindow(nullptr, nullptr);
        ASSERT_NE(w, nullptr);
        rwin_FinishSlide(w);
        RWin* box = rwin_GetChildByID(w, SAVEWIN_NAME_ID);
        RWin* save = rwin_GetChildByID(w, 3);
        ASSERT_NE(box, nullptr);
        ASSERT_NE(save, nullptr);
        ASSERT_EQ(rwin_GetFocus(), box) << "the name box takes the focus";
        rwin_TypeText(box, c.typed);
        EXPECT_STREQ(box->text, "") << "the typed name is still being edited";
        rwin_SendMessage(w, RWM_DRAW, 0, 0);
        EXPECT_TRUE(rwin_IsWindowEnabled(save)) << c.typed << ": the save button stays disabled";
        int x = save->width / 2, y = save->height / 2;
        rwin_WindowToScreen(save, &x, &y);
        for (uint32_t message : {(uint32_t)RWM_MOUSEMOVE, (uint32_t)RWM_LBUTTONDOWN, (uint32_t)RWM_LBUTTONUP})
            rwin_DispatchMouse(message, 0, (LPARAM)(((uint32_t)y << 16) | (uint16_t)x));
        if (c.asks) {
            EXPECT_EQ(BoxTitle(), text_GetText(809)) << c.typed;
            EXPECT_EQ(NameBox(w), c.typed);
        } else {
            EXPECT_EQ(Box(), nullptr) << c.typed;
            EXPECT_EQ(NameBox(w), "") << "the box is emptied after saving";
        }
        savegame_CloseSaveWindow();
    }
    gameloop_SetState(state);
}

TEST_F(SaveWindowTest, SelectingASaveFillsTheNameAndAFolderEmptiesIt) {
    SavedGame("First Light.BMS", 1);  // listed whatever the extension's case
    std::filesystem::create_directory("SavedGames/Old");
    RWin* w = OpenSave();
    RWin* list = rwin_GetChildByID(w, SAVEWIN_LIST_ID);
    ASSERT_NE(list, nullptr);
    Select(w, list, "First Light");
    EXPECT_EQ(NameBox(w), "First Light");
    EXPECT_TRUE(rwin_IsWindowEnabled(rwin_GetChildByID(w, 2)));
    Select(w, list, "Old");
    EXPECT_EQ(NameBox(w), "");
    EXPECT_FALSE(rwin_IsWindowEnabled(rwin_GetChildByID(w, 2)));
    // A folder is never deleted.
    rwin_SendMessage(w, RWM_COMMAND, 2, 0);
    EXPECT_EQ(Box(), nullptr);
    EXPECT_TRUE(std::filesystem::exists("SavedGames/Old"));
}

TEST_F(SaveWindowTest, TheHeadersSortAndShareOneDirection) {
    SavedGame("b.bms", 3);
    SavedGame("a.bms", 1);
    SavedGame("c.bms", 2);
    RWin* w = OpenSave();
    RWin* list = rwin_GetChildByID(w, SAVEWIN_LIST_ID);
    using V = std::vector<std::string>;
    Select(w, list, "c");
    rwin_SendMessage(w, RWM_COMMAND, SAVELIST_SORT_DATE, 0);
    EXPECT_EQ(Names(list), (V{"a", "c", "b"}));  // oldest first
    rwin_SendMessage(w, RWM_COMMAND, SAVELIST_SORT_DATE, 0);
    EXPECT_EQ(Names(list), (V{"b", "c", "a"}));  // a second click reverses
    rwin_SendMessage(w, RWM_COMMAND, SAVELIST_SORT_NAME, 0);
    EXPECT_EQ(Names(list), (V{"a", "b", "c"}));  // by name after a date sort: ascending
    rwin_SendMessage(w, RWM_COMMAND, SAVELIST_SORT_NAME, 0);
    EXPECT_EQ(Names(list), (V{"c", "b", "a"}));
    // The selection follows its entry.
    int64_t sel = rwin_SendMessage(list, RWM_LB_GETSEL, 0, 0);
    EXPECT_EQ(Names(list)[(size_t)sel], "c");
}

// The sort buttons lie ten pixels high under the column labels: their words
// are tooltips, so no caption is drawn over the labels.
TEST_F(SaveWindowTest, TheSortHeadersCarryTheirWordsAsTooltips) {
    ASSERT_TRUE(testsupport::LoadDemoTexts());
    struct HeaderCase {
        int id;
        int text;
    };
    const HeaderCase cases[] = {{SAVELIST_SORT_CAMPAIGN, 1790}, {SAVELIST_SORT_KEST, 1791}, {SAVELIST_SORT_DATE, 1792}};
    RWin* windows[2] = {OpenSave(), load_OpenLoadWindow(frontRoot, nullptr)};
    for (RWin* w : windows) {
        ASSERT_NE(w, nullptr);
        for (const HeaderCase& c : cases) {
            RWin* b = rwin_GetChildByID(w, c.id);
            ASSERT_NE(b, nullptr) << c.id;
            EXPECT_STREQ(b->text, "") << c.id;
            EXPECT_STREQ(b->tooltip, text_GetText(c.text)) << c.id;
            EXPECT_STRNE(b->tooltip, "") << c.id;
        }
        RWin* name = rwin_GetChildByID(w, SAVELIST_SORT_NAME);
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(name->text, "");
        EXPECT_STRNE(name->tooltip, "");
        rwin_DestroyWindow(w);
    }
    text_Shutdown();
}

TEST_F(SaveWindowTest, TheSortStateMovesAsTheHeadersSay) {
    struct Step {
        int header, direction;
    } steps[] = {{SAVELIST_SORT_NAME, 0}, {SAVELIST_SORT_CAMPAIGN, 1}, {SAVELIST_SORT_DATE, 1}, {SAVELIST_SORT_DATE, 0},
                 {SAVELIST_SORT_DATE, 1}, {SAVELIST_SORT_KEST, 1},     {SAVELIST_SORT_NAME, 0}};
    SaveListSort sort;
    for (const Step& s : steps) {
        int direction = -1;
        EXPECT_NE(savelist_SortFor(s.header, &sort, &direction), nullptr);
        EXPECT_EQ(direction, s.direction) << s.header;
    }
    int direction = -1;
    EXPECT_EQ(savelist_SortFor(3, &sort, &direction), nullptr);
}

TEST_F(SaveWindowTest, FoldersAreWalkedButNeverLeft) {
    std::filesystem::create_directories("SavedGames/Old");
    SavedGame("Old/Deep.bms", 1);
    RWin* w = OpenSave();
    RWin* list = rwin_GetChildByID(w, SAVEWIN_LIST_ID);
    Select(w, list, "Old");
    rwin_SendMessage(w, RWM_LISTDBLCLK, SAVEWIN_LIST_ID, 0);
    EXPECT_STREQ(bmsload_GetMapFolder(), "SavedGames\\Old");
    EXPECT_EQ(Names(list), (std::vector<std::string>{"..", "Deep"}));
    Select(w, list, "..");
    rwin_SendMessage(w, RWM_LISTDBLCLK, SAVEWIN_LIST_ID, 0);
    EXPECT_STREQ(bmsload_GetMapFolder(), "SavedGames");
    // ".." never leads above the saved games, and a folder the setup could
    // not hold is refused with a box instead of being cut.
    EXPECT_EQ(savelist_EnterFolder(".."), 0);
    EXPECT_STREQ(bmsload_GetMapFolder(), "SavedGames");
    EXPECT_EQ(savelist_EnterFolder(std::string(75, 'f').c_str()), 0);
    EXPECT_EQ(BoxTitle(), text_GetText(782));
    EXPECT_STREQ(bmsload_GetMapFolder(), "SavedGames");
}

TEST_F(SaveWindowTest, DeletingAsksFirst) {
    SavedGame("Gone.bms", 1);
    RWin* w = OpenSave();
    RWin* list = rwin_GetChildByID(w, SAVEWIN_LIST_ID);
    Select(w, list, "Gone");
    rwin_SendMessage(w, RWM_COMMAND, 2, 0);
    EXPECT_EQ(BoxTitle(), text_GetText(792));
    EXPECT_TRUE(std::filesystem::exists("SavedGames/Gone.bms"));
    Answer(1);  // cancel
    EXPECT_TRUE(std::filesystem::exists("SavedGames/Gone.bms"));
    Select(w, list, "Gone");
    rwin_SendMessage(w, RWM_COMMAND, 2, 0);
    Answer(2);
    EXPECT_FALSE(std::filesystem::exists("SavedGames/Gone.bms"));
    EXPECT_TRUE(Names(list).empty());
}

TEST_F(SaveWindowTest, TheLoadWindowLoadsFilesOnlyAndRefusesLongNames) {
    SavedGame("Ember.bms", 1);
    SavedGame("abcdefghijklmnopqrstuvwxyz0123.bms", 2);  // 34 characters
    std::filesystem::create_directory("SavedGames/Old");
    gameloop_SetState(MAIN_STATE_FRONTEND);
    gameloop_ClearRequestForTest();
    RWin* w = load_OpenLoadWindow(frontRoot, nullptr);
    ASSERT_NE(w, nullptr);
    RWin* list = rwin_GetChildByID(w, LOADWIN_LIST_ID);
    Select(w, list, "Old");
    EXPECT_FALSE(rwin_IsWindowEnabled(rwin_GetChildByID(w, 3)));
    rwin_SendMessage(w, RWM_COMMAND, 3, 0);
    EXPECT_EQ(Box(), nullptr);  // a folder is never loaded

    Select(w, list, "abcdefghijklmnopqrstuvwxyz0123");
    rwin_SendMessage(w, RWM_COMMAND, 3, 0);
    EXPECT_EQ(BoxTitle(), text_GetText(794));
    Answer(2);
    EXPECT_EQ(BoxTitle(), text_GetText(782));
    EXPECT_EQ(gameloop_GetRequestedState(), MAIN_STATE_NULL);
    rwin_CloseMessageBoxes(nullptr);

    Select(w, list, "Ember");
    rwin_SendMessage(w, RWM_COMMAND, 3, 0);
    Answer(2);
    EXPECT_EQ(gameloop_GetRequestedState(), MAIN_STATE_LOADMISSION);
    EXPECT_STREQ(missionsetup_Get()->fileName, "Ember.bms");
    EXPECT_STREQ(missionsetup_Get()->folder, "SavedGames");
    EXPECT_FALSE(load_IsWindowOpen());
}

// Escape closes the load window by its close button, once it has slid in
// and whether or not a save is selected.
TEST_F(SaveWindowTest, EscapeClosesTheLoadWindow) {
    SavedGame("Ember.bms", 1);
    for (bool selected : {false, true}) {
        SCOPED_TRACE(selected);
        // Over the front end's root, as the single player screen opens it.
        RWin* w = load_OpenLoadWindow(frontend_GetData()->root, nullptr);
        ASSERT_NE(w, nullptr);
        for (int tick = 0; tick < 60; tick++) rwin_Update();  // the window slides in
        if (selected) Select(w, rwin_GetChildByID(w, LOADWIN_LIST_ID), "Ember");
        ASSERT_EQ(rwin_GetFocus(), nullptr);
        rwin_HandleWindowsMessage(WM_KEYDOWN, VK_ESCAPE, 0);
        EXPECT_FALSE(load_IsWindowOpen());
        EXPECT_EQ(Box(), nullptr) << "nothing is asked";
    }
}

// The setup holds a file name of 31 characters: one of 32 (".bms"
// included) is the first refused.
TEST_F(SaveWindowTest, TheLoadWindowsNameLimitIsThirtyTwoCharacters) {
    struct Case {
        int length;  // with ".bms"
        bool loads;
    } cases[] = {{31, true}, {32, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::string base(c.length - 4, 'n');
        SavedGame(base + ".bms", 1);
        gameloop_SetState(MAIN_STATE_FRONTEND);
        gameloop_ClearRequestForTest();
        RWin* w = load_OpenLoadWindow(frontRoot, nullptr);
        ASSERT_NE(w, nullptr);
        Select(w, rwin_GetChildByID(w, LOADWIN_LIST_ID), base);
        rwin_SendMessage(w, RWM_COMMAND, 3, 0);
        Answer(2);
        if (c.loads) {
            EXPECT_EQ(gameloop_GetRequestedState(), MAIN_STATE_LOADMISSION);
            EXPECT_EQ(std::string(missionsetup_Get()->fileName), base + ".bms");
        } else {
            EXPECT_EQ(BoxTitle(), text_GetText(782));
            EXPECT_EQ(gameloop_GetRequestedState(), MAIN_STATE_NULL);
            rwin_CloseMessageBoxes(nullptr);
            load_CloseLoadWindow();
        }
        std::filesystem::remove("SavedGames/" + base + ".bms");
    }
}
}  // namespace

namespace {

// Eight pixels a character; a UTF-8 character counts once.
int EightEach(const char* text) {
    int n = 0;
    for (const char* p = text; *p; p++) n += ((unsigned char)*p & 0xC0) != 0x80;
    return 8 * n;
}

// A column text too wide for its column is shortened a character at a time
// until it and "..." fit; a character of several bytes is never split.
TEST(SaveListColumns, ATooWideTextIsShortenedToFitWithDots) {
    struct Case {
        const char* text;
        int width, size;
        const char* shown;
    } cases[] = {
        {"short", 40, 64, "short"},           // fits exactly
        {"abcdefghij", 50, 64, "abc..."},     // 48 pixels
        {"abcdefghij", 79, 64, "abcdef..."},  // one pixel short of the whole
        {"abcdefghij", 10, 64, "..."},        // nothing fits
        {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 40, 64, "\xc3\xa9\xc3\xa9..."},
        {"abcdefghij", 50, 5, "abc."},  // the output buffer bounds it too
        {"", 0, 64, ""},
    };
    for (const Case& c : cases) {
        char out[64];
        memset(out, 'x', sizeof out);
        savelist_FitColumn(c.text, c.width, EightEach, out, c.size);
        EXPECT_STREQ(out, c.shown) << c.text << " in " << c.width;
    }
    char out[8] = "x";
    savelist_FitColumn(nullptr, 10, EightEach, out, sizeof out);
    EXPECT_STREQ(out, "");
}

// A saved game's line in both windows: only a story mission fills the
// campaign, mission and Kest columns, the Kest by the name a person reads;
// any other save (a quick mission with its Kest too) leaves them blank, and
// a folder shows its name alone.
class SaveListLines : public tabletest::TableTest {
protected:
    void SetUp() override {
        TableTest::SetUp();
        CopyDemoData();
        ASSERT_EQ(tabletest::LoadAll(), 1);
        ASSERT_TRUE(testsupport::LoadDemoTexts());
    }
    void TearDown() override {
        text_Shutdown();
        TableTest::TearDown();
    }
};

TEST_F(SaveListLines, OnlyAStoryMissionFillsTheCampaignColumns) {
    struct Case {
        const char* what;
        uint16_t missionType, kestDef, campaign, missionIndex;
        int32_t folder;
        const char* columns;  // the four columns after the name
    } cases[] = {
        {"story mission", 1, 214, 1, 2, 0, "jevra tessmund\t3\tHuman Warrior"},
        {"story mission, the named hero", 1, 994, 2, 0, 0, "vossan quorath\t1\tRhissa Magician"},
        {"quick mission with a Kest", 2, 214, 0, 0, 0, " \t \t "},
        {"multiplayer game", 3, 303, 0, 0, 0, " \t \t "},
        {"folder", 0, 0, 0, 0, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MissionListEntry e = {};
        strcpy(e.name, c.folder ? "Old" : "Slot 1.bms");
        e.missionType = c.missionType;
        e.kestDef = c.kestDef;
        e.campaign = c.campaign;
        e.missionIndex = c.missionIndex;
        e.folder = c.folder;
        char line[256];
        savelist_FormatLine(&e, line, sizeof line);
        if (!c.columns) {
            EXPECT_STREQ(line, "Old\t \t \t \t \t ");
            continue;
        }
        std::string text = line;
        ASSERT_EQ(text.rfind("Slot 1\t", 0), 0u) << text;
        EXPECT_EQ(text.substr(7, strlen(c.columns) + 1), std::string(c.columns) + "\t") << text;
    }
}

}  // namespace
