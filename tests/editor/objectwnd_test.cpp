// The object tool headless: the tool window's filters, list, modes and
// quarter turns; the Edit Properties sheet's shape, its pages' refreshes and
// per-control changes on two selected objects, the slider drag that leaves
// one undo group, and a closed sheet made again by the command.
#include <gtest/gtest.h>
#include <unistd.h>

#include <strings.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "editor/objectwnd.h"
#include "editor/objtype.h"
#include "editor/scriptedit.h"
#include "editor/soundlist.h"
#include "editor/terr.h"
#include "editor/terrobj.h"
#include "editor/toolwnd.h"
#include "editor/undo.h"
#include "platform/win32/winctl.h"
#include "platform/win32/windlg.h"
#include "platform/win32/winrange.h"
#include "platform/win32/winsheet.h"
#include "shared/core/rand.h"
#include "shared/data/equipment.h"
#include "shared/data/objdef.h"
#include "support/editor_defs.h"
#include "support/report_capture.h"

namespace {

using namespace editortest;
using testsupport::ReportCapture;

// Handed to undo_SetPause by the fixture. It ignores its argument and returns at once, so undo
// steps cost these tests no waiting time.
void NoPause(unsigned) {}

// The answer is worked out once per process and kept in the static: -1 means not tried, 0 failed,
// 1 loaded. equipment_Init takes no path, so the working directory is switched to the run folder
// around the call.
bool LoadEquipment() {
    static int loaded = -1;
    if (loaded >= 0) return loaded == 1;
    char here[PATH_MAX];
    // If getcwd fails, chdir is not tried and the directory stays as it was. The assignment inside
    // the return stores the failure, so later calls answer false without a new attempt.
    if (!getcwd(here, sizeof here) || chdir(ORU_RUN_DIR) != 0) return (loaded = 0);
    loaded = equipment_Init() && equipment_GetEquipmentCount() > 0 ? 1 : 0;
    // A failed return counts as a failed load even with the table read, because relative paths
    // would then start from the wrong folder.
    if (chdir(here) != 0) loaded = 0;
    return loaded == 1;
}

std::string Text(HWND dialog, int control) {
    // The buffer starts empty, so a call that writes nothing gives "". Longer texts are cut at 255
    // characters.
    char text[256] = "";
    GetDlgItemText(dialog, control, text, sizeof text);
    return text;
}

// Each test gets a fresh 64 x 64 map and a tool window inside a plain frame. Tests that need the
// sheet call TwoSelected first, since Page works on the sheet that call stores.
class ObjectWndTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip comes before anything is initialised, which is why TearDown returns early for a
        // skipped test.
        if (!LoadDefinitions()) GTEST_SKIP() << "no demo definitions in " << ORU_RUN_DIR;
        ReportCapture::Start();
        ASSERT_TRUE(terr_Init());
        terrobj_Init();
        undo_SetPause(NoPause);
        ASSERT_TRUE(terr_NewMap(64, 64));
        objtype_Reset();
        // A fixed seed makes whatever is drawn at random the same on each run.
        rand_Seed(0, 20261217);
        WNDCLASSEX wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProc;
        wc.lpszClassName = "ObjectWndTestFrame";
        // The result is not checked and no test unregisters the class. What has to succeed is the
        // CreateWindowEx below, which needs only the name.
        RegisterClassEx(&wc);
        frame = CreateWindowEx(0, wc.lpszClassName, "frame", WS_CAPTION, 0, 0, 400, 600, nullptr, nullptr, nullptr,
                               nullptr);
        ASSERT_NE(frame, nullptr);
        tool = objectwnd_Create(nullptr, frame);
        ASSERT_NE(tool, nullptr);
        objtype_SetLoadModels(0);  // footprints alone: no model is drawn here
    }
    void TearDown() override {
        if (IsSkipped()) return;
        // Takes out the KnownRandom that the random button test installs. Left in, it would feed
        // fixed numbers to later tests.
        objectwnd_SetRandom(nullptr);
        // A test that stops in the middle of a slider drag could leave recording suppressed, so it
        // is switched on again here.
        undo_SetSuppressed(0);
        // The tool window was created with the frame as its parent, so it goes first.
        objectwnd_Destroy();
        DestroyWindow(frame);
        terr_Shutdown();
        ReportCapture::Stop();
    }
    // Two objects placed and both selected; the sheet open.
    void TwoSelected(int defId = kSentryTower) {
        // The asserts need a function returning void, so the slots and the sheet are handed over
        // in the fixture's members.
        a = terr_PlaceObject(10.0f, 10.0f, defId);
        b = terr_PlaceObject(20.0f, 10.0f, defId);
        ASSERT_GE(a, 0);
        ASSERT_GE(b, 0);
        // Selection order matters: a comes first, and the Game page test compares the unit id
        // shown with a's.
        terrobj_SelectObject(a);
        terrobj_SelectObject(b);
        objectwnd_ShowPropertySheet();
        sheet = objectwnd_GetSheet();
        ASSERT_NE(sheet, nullptr);
    }
    // Turns to the tab as a user would, then returns that page's window. Indexes start at 0; the
    // tests use 0 for Game, 1 for the model, 3 for sound and 4 for the inventory.
    HWND Page(int index) {
        EXPECT_TRUE(winsheet_UserSelectTab(sheet, index));
        return winsheet_Page(sheet, index);
    }
    // The control gets the focus first, as it would under a user's hands. The text replaces the
    // whole content, so typing "" empties the field, which the name filter test relies on.
    static void Type(HWND page, int control, const char* text) {
        HWND c = GetDlgItem(page, control);
        SetFocus(c);
        windlg_UserType(c, text);
    }
    static void Pick(HWND page, int control, int line) { windlg_UserSelect(GetDlgItem(page, control), line); }
    // The reference is to the map's own object, so a test that needs an old value must copy it
    // before acting, as the rotation and scale tests do.
    static const TerrObject& Obj(int slot) { return *terr_GetObject(slot); }
    std::vector<std::string> ListNames() {
        std::vector<std::string> names;
        HWND list = GetDlgItem(tool, OBJECTWND_LIST);
        for (int i = 0; i < (int)SendMessage(list, LB_GETCOUNT, 0, 0); i++) {
            // LB_GETTEXT is given no buffer size, so a listed name has to fit in 127 characters.
            char text[128] = "";
            SendMessage(list, LB_GETTEXT, (WPARAM)i, (LPARAM)text);
            names.push_back(text);
        }
        return names;
    }
    int ListCount() { return (int)SendDlgItemMessage(tool, OBJECTWND_LIST, LB_GETCOUNT, 0, 0); }
    HWND frame = nullptr, tool = nullptr, sheet = nullptr;
    // -1 until TwoSelected has placed its objects; valid slots start at 0.
    int a = -1, b = -1;
};

// ---------------------------------------------------------------- the tool window

TEST_F(ObjectWndTest, FiltersPassByTypeRankTileSetFactionAndName) {
    // These definitions are made by hand, so the filter is tested apart from the demo data. Fields
    // not set are 0, which puts all four in megafaction 0.
    ObjDef unit{}, knight{}, building{}, tree{};
    unit.type = OBJDEF_TYPE_OBJECT;
    unit.unit_type = UNITTYPE_TROOP;
    strcpy(unit.name, "Warrior");
    // The copy keeps the name "Warrior", so the troop and the knight differ by unit_type alone and
    // only the rank argument can separate them.
    knight = unit;
    knight.unit_type = UNITTYPE_KNIGHT;
    building.type = OBJDEF_TYPE_BUILDING;
    strcpy(building.name, "Garrison");
    tree.type = OBJDEF_TYPE_DECORATION;
    tree.tile_set = TILESET_DESERT;
    strcpy(tree.name, "Palm");
    struct Case {
        const ObjDef* def;
        int category, faction, rank, tileset;
        const char* name;
        int passes;
    };
    // A 0 for category, faction, rank or tile set lets everything through. Category 1 takes units,
    // 2 buildings and 3 decorations. Rank 3 passes the troop but not the knight, and rank 2 passes
    // the knight. Tile-set choice 3 passes the desert tree and 4 stops it. "garrisons" fails
    // because it is longer than the name, while a null name filters nothing.
    const Case cases[] = {
        {&unit, 0, 0, 0, 0, "", 1},
        {&building, 1, 0, 0, 0, "", 0},
        {&unit, 1, 0, 3, 0, "", 1},
        {&knight, 1, 0, 3, 0, "", 0},
        {&knight, 1, 0, 2, 0, "", 1},
        {&unit, 2, 0, 0, 0, "", 0},
        {&building, 2, 0, 0, 0, "", 1},
        {&tree, 2, 0, 0, 0, "", 0},
        {&tree, 3, 0, 0, 3, "", 1},
        {&tree, 3, 0, 0, 4, "", 0},
        {&building, 3, 0, 0, 0, "", 0},
        {&building, 0, 5, 0, 0, "", 0},
        {&building, 0, -1, 0, 0, "", 0},
        {&building, 0, 0, 0, 0, "rRiS", 1},
        {&building, 0, 0, 0, 0, "GARRISON", 1},
        {&building, 0, 0, 0, 0, "garrisons", 0},
        {&building, 0, 0, 0, 0, nullptr, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.def->name) + " category " + std::to_string(c.category) + " faction " +
                     std::to_string(c.faction) + " name " + (c.name ? c.name : "(null)"));
        EXPECT_EQ(objectwnd_PassesFilter(c.def, c.category, c.faction, c.rank, c.tileset, c.name), c.passes);
    }
    // Faction 4 takes every megafaction but 1 and 3.
    for (int mega = 0; mega <= 5; mega++) {
        building.mega_faction = mega;
        // Megafactions 0, 2, 4 and 5 pass here. A building of megafaction 2 therefore passes under
        // faction 2 and under faction 4 alike.
        EXPECT_EQ(objectwnd_PassesFilter(&building, 0, 4, 0, 0, ""), mega != 1 && mega != 3) << mega;
        for (int faction = 1; faction <= 3; faction++)
            EXPECT_EQ(objectwnd_PassesFilter(&building, 0, faction, 0, 0, ""), mega == faction) << mega << faction;
    }
}

TEST_F(ObjectWndTest, TheListFollowsTheBoxesAndTheNameFilter) {
    // Everything at first, sorted, the first line selected.
    std::vector<std::string> all = ListNames();
    // With no filter set, each definition has its line, so the two counts must agree.
    EXPECT_EQ((int)all.size(), objdef_GetCount());
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end(), [](const std::string& x, const std::string& y) {
        // The comparison ignores case and is strict, so two equal names next to each other still
        // count as sorted.
        return strcasecmp(x.c_str(), y.c_str()) < 0;
    }));
    EXPECT_EQ(SendDlgItemMessage(tool, OBJECTWND_LIST, LB_GETCURSEL, 0, 0), 0);
    EXPECT_NE(objectwnd_GetSelectedObjDefID(), 0);
    // Buildings: only buildings, the rank box shown but disabled, the tile-set box hidden.
    Pick(tool, OBJECTWND_CATEGORY, 2);
    // Without this an empty list would pass the loop below unchecked.
    ASSERT_GT(ListCount(), 0);
    HWND list = GetDlgItem(tool, OBJECTWND_LIST);
    for (int i = 0; i < ListCount(); i++) {
        // Each line carries its definition's id as item data, which leads back from the line to
        // the definition.
        const ObjDef* d = objdef_GetObjDefByID((int)SendMessage(list, LB_GETITEMDATA, (WPARAM)i, 0));
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->type, OBJDEF_TYPE_BUILDING) << d->name;
    }
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(tool, OBJECTWND_RANK)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(tool, OBJECTWND_RANK)));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(tool, OBJECTWND_TILESET)));
    // Decorations swap the rank box for the tile-set box.
    Pick(tool, OBJECTWND_CATEGORY, 3);
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(tool, OBJECTWND_RANK)));
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(tool, OBJECTWND_TILESET)));
    Pick(tool, OBJECTWND_CATEGORY, 1);
    // Rank sorts units only, so the box disabled under Buildings must be usable again here.
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(tool, OBJECTWND_RANK)));
    // The name filter: anywhere in the name, any case; emptied, everything again.
    Pick(tool, OBJECTWND_CATEGORY, 0);
    Type(tool, OBJECTWND_NAME_FILTER, "aRrIs");
    std::vector<std::string> named = ListNames();
    // An empty result would satisfy the loop below, so at least one match is required.
    ASSERT_FALSE(named.empty());
    for (const std::string& n : named) EXPECT_NE(strcasestr(n.c_str(), "arris"), nullptr) << n;
    // The match may start inside a name: "arris" begins at the second letter of "Garrison".
    EXPECT_NE(std::find(named.begin(), named.end(), std::string(objdef_GetNameByID(kGarrison))), named.end());
    Type(tool, OBJECTWND_NAME_FILTER, "");
    // Compared with the names saved at the start, so order as well as content must come back.
    EXPECT_EQ(ListNames(), all);
}

TEST_F(ObjectWndTest, PlaceAndSelectSetTheModeAndQuarterTurnsTurnTheSelection) {
    // With 0 the answer is the mode the buttons set, which the rest of this test follows. With 1
    // it is Select even while Place is in force.
    EXPECT_EQ(objectwnd_GetMode(0), OBJECTWND_PLACE);
    EXPECT_EQ(objectwnd_GetMode(1), OBJECTWND_SELECT);
    EXPECT_EQ(IsDlgButtonChecked(tool, OBJTYPE_RANDOM_SCALE), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(tool, OBJTYPE_RANDOM_ROTATION), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(tool, OBJTYPE_OVERWRITE), BST_UNCHECKED);
    // The placing code reads the boxes as they stand.
    windlg_UserClick(GetDlgItem(tool, OBJTYPE_OVERWRITE));
    EXPECT_EQ(objtype_GetOption(OBJTYPE_OVERWRITE), 1);
    // The command id without its button (as the start-up sends it) changes nothing.
    SendMessage(tool, WM_COMMAND, OBJECTWND_SELECT_BUTTON, 0);
    EXPECT_EQ(objectwnd_GetMode(0), OBJECTWND_PLACE);
    windlg_UserClick(GetDlgItem(tool, OBJECTWND_SELECT_BUTTON));
    EXPECT_EQ(objectwnd_GetMode(0), OBJECTWND_SELECT);
    int slot = terr_PlaceObject(10.0f, 10.0f, kSentryTower);
    ASSERT_GE(slot, 0);
    terrobj_SelectObject(slot);
    // The turns are measured from whatever angle the object was placed at.
    const float before = Obj(slot).rotation[2];
    windlg_UserClick(GetDlgItem(tool, OBJECTWND_ROTATE_LEFT));
    // Adding 360 before fmod keeps the difference positive when the angle wraps. From 300 a left
    // turn may give 30: 30 - 300 + 360 = 90.
    EXPECT_FLOAT_EQ(std::fmod(Obj(slot).rotation[2] - before + 360.0f, 360.0f), 90.0f);
    windlg_UserClick(GetDlgItem(tool, OBJECTWND_ROTATE_RIGHT));
    windlg_UserClick(GetDlgItem(tool, OBJECTWND_ROTATE_RIGHT));
    // One left and two right turns leave a net -90, which comes out as -90 + 360 = 270.
    EXPECT_FLOAT_EQ(std::fmod(Obj(slot).rotation[2] - before + 360.0f, 360.0f), 270.0f);
    // Place empties the selection.
    windlg_UserClick(GetDlgItem(tool, OBJECTWND_PLACE_BUTTON));
    EXPECT_EQ(objectwnd_GetMode(0), OBJECTWND_PLACE);
    EXPECT_EQ(terrobj_CountSelected(), 0);
    EXPECT_EQ(terrobj_GetSelectionFlag(), 0);
}

TEST_F(ObjectWndTest, TheTypeTableLoadsAnEntryOnFirstAskAndAnswersNullForUnknownIds) {
    ObjTypeEntry* e = objectwnd_GetObjectType(kGarrison);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->definition, objdef_GetObjDefByID(kGarrison));
    EXPECT_EQ(e->rotation, 0xC0000000u);
    EXPECT_EQ(e->footprint[0], e->definition->width);
    // Asking for one type is enough for the table to count all definitions.
    EXPECT_EQ(objtype_GetCount(), objdef_GetCount());
    EXPECT_EQ(objectwnd_GetObjectType(999999), nullptr);
    // "-nomodels": no table at all.
    objtype_SetNoModels(1);
    // This id was answered a moment ago, so the switch must win over an entry already loaded.
    EXPECT_EQ(objectwnd_GetObjectType(kGarrison), nullptr);
    // The switch is global and TearDown does not touch it, so it is put back here.
    objtype_SetNoModels(0);
}

// ---------------------------------------------------------------- the sheet

TEST_F(ObjectWndTest, TheSheetHasFivePagesNoButtonsTabTipsAndItsCloseBox) {
    TwoSelected();
    RECT frameRect{};
    GetWindowRect(sheet, &frameRect);
    EXPECT_EQ(winsheet_CurrentIndex(sheet), 0);
    HWND tab = (HWND)SendMessage(sheet, PSM_GETTABCONTROL, 0, 0);
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(SendMessage(tab, TCM_GETITEMCOUNT, 0, 0), OBJECTWND_PAGES);
    // OK and Cancel only have to be out of sight, while Apply must not exist at all.
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(sheet, IDOK)));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(sheet, IDCANCEL)));
    EXPECT_EQ(GetDlgItem(sheet, IDAPPLY_SHEET), nullptr);
    // One tip per tab, over the tab, naming its page.
    HWND tips = (HWND)SendMessage(tab, TCM_GETTOOLTIPS, 0, 0);
    ASSERT_NE(tips, nullptr);
    EXPECT_EQ(SendMessage(tips, TTM_GETTOOLCOUNT, 0, 0), OBJECTWND_PAGES);
    for (int i = 0; i < OBJECTWND_PAGES; i++) {
        char title[64] = "", shown[64] = "";
        TCITEM item{};
        item.mask = TCIF_TEXT;
        item.pszText = title;
        item.cchTextMax = sizeof title;
        SendMessage(tab, TCM_GETITEM, (WPARAM)i, (LPARAM)&item);
        // The tips are numbered from 1, so tab i has tip i + 1.
        ASSERT_TRUE(winctl_UserHover(tips, tab, (UINT_PTR)(i + 1))) << i;
        winctl_TooltipText(tips, shown, sizeof shown);
        EXPECT_STREQ(shown, title) << i;
    }
    // Tab moves through the page.
    HWND name = GetDlgItem(winsheet_Page(sheet, 0), 1090);
    SetFocus(name);
    MSG tabKey{name, WM_KEYDOWN, VK_TAB, 0, 0, {}};
    // The sheet is modeless, so navigation keys reach it through this message. The test asks only
    // that the focus leaves the name field, not where it lands.
    SendMessage(sheet, PSM_ISDIALOGMESSAGE, 0, (LPARAM)&tabKey);
    EXPECT_NE(GetFocus(), name);
    // Escape closes it as its close box does (it has no Cancel), and so does
    // the close box; each time the command makes a new one.
    for (const char* how : {"Escape", "the close box"}) {
        SCOPED_TRACE(how);
        // Fetched anew on each pass, because the pass before replaced the sheet.
        HWND shown = objectwnd_GetSheet();
        ASSERT_NE(shown, nullptr);
        if (how[0] == 'E') {
            MSG msg{name, WM_KEYDOWN, VK_ESCAPE, 0, 0, {}};
            EXPECT_TRUE(SendMessage(shown, PSM_ISDIALOGMESSAGE, 0, (LPARAM)&msg));
        } else {
            SendMessage(shown, WM_CLOSE, 0, 0);
        }
        // A dismissed modeless sheet answers 0 for its current page. Its window has to be gone
        // once the command has made the next one, which IsWindow checks below.
        EXPECT_EQ(SendMessage(shown, PSM_GETCURRENTPAGEHWND, 0, 0), 0);
        objectwnd_ShowPropertySheet();
        HWND again = objectwnd_GetSheet();
        ASSERT_NE(again, nullptr);
        EXPECT_FALSE(IsWindow(shown));
        EXPECT_NE(SendMessage(again, PSM_GETCURRENTPAGEHWND, 0, 0), 0);
        // The old field went with the old sheet, and the Escape message needs a control of the
        // current one.
        name = GetDlgItem(winsheet_Page(again, 0), 1090);
    }
}

TEST_F(ObjectWndTest, TheGamePageShowsTheFirstSelectedAndWritesToEverySelected) {
    TwoSelected();
    HWND game = Page(0);
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(SendDlgItemMessage(game, 1095, CB_GETCOUNT, 0, 0), 16);
    EXPECT_EQ(SendDlgItemMessage(game, 1145, CB_GETCOUNT, 0, 0), 128);
    char line[96] = "";
    SendDlgItemMessage(game, 1145, CB_GETLBTEXT, 7, (LPARAM)line);
    EXPECT_EQ(std::string(line).rfind("007", 0), 0u) << line;
    EXPECT_EQ(Text(game, 1146), std::to_string(Obj(a).unitid));
    // The line index is the team number itself, and both objects take it.
    Pick(game, 1095, 2);
    EXPECT_EQ(Obj(a).team, 2);
    EXPECT_EQ(Obj(b).team, 2);
    Type(game, 1090, "North Gate");
    EXPECT_STREQ(Obj(b).name, "North Gate");
    Type(game, 1091, "4");
    EXPECT_EQ(Obj(a).level, 4);
    Type(game, 1093, "150");  // clamped and written back
    EXPECT_EQ(Text(game, 1093), "100");
    EXPECT_EQ(Obj(b).hppercent, 100);
    // The slider follows the clamped 100, not the 150 typed.
    EXPECT_EQ(SendDlgItemMessage(game, 1013, TBM_GETPOS, 0, 0), 100);
    windlg_UserClick(GetDlgItem(game, 1340));
    EXPECT_EQ(Obj(a).behavior, 1);
    EXPECT_EQ(Obj(b).behavior, 1);
    // Nothing selected: empty fields, controls disabled.
    terrobj_SelectNone();
    EXPECT_EQ(Text(game, 1090), "");
    EXPECT_EQ(Text(game, 1091), "");
    EXPECT_EQ(Text(game, 1121), "");
    for (int c : {1143, 1090, 1091, 1121, 1340, 1318, 1320}) EXPECT_FALSE(IsWindowEnabled(GetDlgItem(game, c))) << c;
    // The experience slider's tip.
    NMTTDISPINFO tip{};
    tip.hdr.code = TTN_NEEDTEXT;
    // The tip is identified by the slider's window handle instead of a number, and the page
    // answers by filling in lpszText.
    tip.hdr.idFrom = (UINT_PTR)GetDlgItem(game, 1009);
    SendMessage(game, WM_NOTIFY, 0, (LPARAM)&tip);
    ASSERT_NE(tip.lpszText, nullptr);
    EXPECT_STREQ(tip.lpszText, "Experience to next level in percent");
    // Selected again: enabled and shown.
    terrobj_SelectObject(b);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(game, 1090)));
    EXPECT_EQ(Text(game, 1090), "North Gate");
    // A group renamed shows in the group boxes at the next refresh.
    scriptedit_SetGroupName(7, "Raiders");
    terrobj_SelectObject(a);
    SendDlgItemMessage(game, 1151, CB_GETLBTEXT, 7, (LPARAM)line);
    EXPECT_NE(strstr(line, "Raiders"), nullptr) << line;
    // Group names live outside the map and the sheet, so the name is cleared for later tests.
    scriptedit_SetGroupName(7, "");
}

TEST_F(ObjectWndTest, ModelFieldsAreClampedAndWrittenBack) {
    TwoSelected();
    HWND model = Page(1);
    ASSERT_NE(model, nullptr);
    struct Case {
        int control;
        const char* typed;
        const char* shown;
        float rotation, scale, voffset;  // -99: not checked
    };
    // Rotation is held to 0 to 360, with 360 kept as it is, scale to 0.5 to 2, and the offset to
    // -2 or more. A clamped value is written back with two decimals where the field has them,
    // while a value in range stays as typed. The cases run in order: "abc" leaves the -2 set by
    // the case before it.
    const Case cases[] = {
        {1200, "-5", "0", 0.0f, -99, -99},      {1200, "400", "360", 360.0f, -99, -99},
        {1200, "45", "45", 45.0f, -99, -99},    {1201, "3", "2.00", -99, 2.0f, -99},
        {1201, "0.1", "0.50", -99, 0.5f, -99},  {1201, "1.5", "1.5", -99, 1.5f, -99},
        {1202, "-7", "-2.00", -99, -99, -2.0f}, {1202, "abc", "-2.00", -99, -99, -2.0f},
        {1202, "0.5", "0.5", -99, -99, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.control) + " typed " + c.typed);
        Type(model, c.control, c.typed);
        EXPECT_EQ(Text(model, c.control), c.shown);
        for (int slot : {a, b}) {
            // -99 lies outside the range of all three fields, so it cannot be mistaken for an
            // expected value.
            if (c.rotation != -99) {
                EXPECT_FLOAT_EQ(Obj(slot).rotation[2], c.rotation);
            }
            if (c.scale != -99) {
                EXPECT_FLOAT_EQ(Obj(slot).scale, c.scale);
            }
            if (c.voffset != -99) {
                EXPECT_FLOAT_EQ(Obj(slot).voffset, c.voffset);
            }
        }
    }
    EXPECT_EQ(SendDlgItemMessage(model, 1010, TBM_GETPOS, 0, 0), 75);  // 100 - 50 x 0.5
}

uint32_t nextRandom;
// Returns the same number until a test changes it, so the three buttons clicked in one case all
// work from one known value.
uint32_t KnownRandom(void) { return nextRandom; }

TEST_F(ObjectWndTest, RandomButtonsStayInTheirRangesAndSteps) {
    TwoSelected();
    HWND model = Page(1);
    objectwnd_SetRandom(KnownRandom);
    struct Case {
        uint32_t random;
        float rotation, scale, voffset;
        int offsetSlider;
    };
    // Rotation is the number modulo 360, scale 0.80 plus 0.01 times the number modulo 40, and
    // offset 0.02 times the number modulo 100. For 65535 the remainders are 15, 15 and 35, giving
    // 15 degrees, 0.95 and 0.70. The offset slider runs backwards: 100 - 50 x 0.70 = 65.
    const Case cases[] = {{0, 0.0f, 0.80f, 0.0f, 100},     {39, 39.0f, 1.19f, 0.78f, 61},
                          {40, 40.0f, 0.80f, 0.80f, 60},   {99, 99.0f, 0.99f, 1.98f, 1},
                          {359, 359.0f, 1.19f, 1.18f, 41}, {65535, 15.0f, 0.95f, 0.70f, 65}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.random);
        nextRandom = c.random;
        for (int button : {1016, 1017, 1014}) windlg_UserClick(GetDlgItem(model, button));
        for (int slot : {a, b}) {
            EXPECT_FLOAT_EQ(Obj(slot).rotation[2], c.rotation);
            EXPECT_NEAR(Obj(slot).scale, c.scale, 1e-6);
            EXPECT_NEAR(Obj(slot).voffset, c.voffset, 1e-6);
        }
        EXPECT_EQ(SendDlgItemMessage(model, 1010, TBM_GETPOS, 0, 0), c.offsetSlider);
        EXPECT_EQ(SendDlgItemMessage(model, 1007, TBM_GETPOS, 0, 0), (int)c.rotation);
    }
}

TEST_F(ObjectWndTest, ASliderDragChangesLiveAndOneUndoTakesItBack) {
    TwoSelected();
    HWND model = Page(1);
    // Kept for each object, since the drag gives both the same scale and the undo must bring back
    // each one's own.
    const float scaleA = Obj(a).scale, scaleB = Obj(b).scale;
    const int records = undo_GetCount(0);
    HWND slider = GetDlgItem(model, 1008);
    const int start = (int)SendMessage(slider, TBM_GETPOS, 0, 0);
    for (int step = 1; step <= 10; step++) {
        winrange_UserTrack(slider, start + 5 * step);
        // The slider counts in hundredths. From a start of 100 the ten steps run from 105 to 150,
        // that is from 1.05 to 1.50.
        EXPECT_NEAR(Obj(a).scale, (start + 5 * step) * 0.01f, 1e-5) << step;
        EXPECT_NEAR(Obj(b).scale, (start + 5 * step) * 0.01f, 1e-5) << step;
    }
    EXPECT_EQ(undo_GetCount(0), records) << "nothing recorded while the thumb moves";
    winrange_UserEndTrack(slider);
    EXPECT_NEAR(Obj(a).scale, (start + 50) * 0.01f, 1e-5);
    // Letting go of the thumb is what records the change. The number of records is left open; that
    // they form one group is shown by the single undo below.
    EXPECT_GT(undo_GetCount(0), records);
    undo_Execute(0);
    EXPECT_FLOAT_EQ(Obj(a).scale, scaleA);
    EXPECT_FLOAT_EQ(Obj(b).scale, scaleB);
    EXPECT_EQ(undo_GetCount(0), records);
    EXPECT_FALSE(undo_IsSuppressed());
}

TEST_F(ObjectWndTest, LoopSoundIsOneChoiceWithTheRandomBoxes) {
    // Added before the sheet opens, so the sound box has exactly this one line to pick.
    ASSERT_GT(soundlist_AddString("sounds\\wind.wav"), 0);
    TwoSelected();
    HWND sound = Page(3);
    ASSERT_NE(sound, nullptr);
    ASSERT_EQ(SendDlgItemMessage(sound, 1325, CB_GETCOUNT, 0, 0), 1);
    Pick(sound, 1325, 0);
    EXPECT_NE(Obj(a).soundid, 0);
    EXPECT_EQ(Obj(b).soundid, Obj(a).soundid);
    windlg_UserClick(GetDlgItem(sound, 1347));
    // 1347 stands for bit 0x2 and 1344 for bit 0x1. Clicking one replaces the other instead of
    // adding to it, and 1349 clears both.
    EXPECT_EQ(Obj(a).soundflag, 0x2);
    windlg_UserClick(GetDlgItem(sound, 1344));
    EXPECT_EQ(IsDlgButtonChecked(sound, 1347), BST_UNCHECKED);
    EXPECT_EQ(Obj(b).soundflag, 0x1);
    windlg_UserClick(GetDlgItem(sound, 1349));
    for (int c : {1344, 1345, 1347}) EXPECT_EQ(IsDlgButtonChecked(sound, c), BST_UNCHECKED) << c;
    EXPECT_EQ(IsDlgButtonChecked(sound, 1349), BST_CHECKED);
    EXPECT_EQ(Obj(a).soundflag, 0);
    EXPECT_EQ(Obj(b).soundflag, 0);
    // The sound list is global and the fixture does not reset it.
    soundlist_Reset();
}

TEST_F(ObjectWndTest, AnItemWithNoChargesGetsOneAndTheNoneItemLeavesThem) {
    if (!LoadEquipment()) GTEST_SKIP() << "no equipment table";
    TwoSelected();
    HWND inventory = Page(4);
    ASSERT_NE(inventory, nullptr);
    HWND box = GetDlgItem(inventory, 1357);
    int count = (int)SendMessage(box, CB_GETCOUNT, 0, 0);
    int item = -1, none = -1;
    for (int i = 0; i < count; i++) {
        int id = (int)SendMessage(box, CB_GETITEMDATA, (WPARAM)i, 0);
        // Id 1 marks the none line; the first line with another id serves as the item. Either
        // index stays -1 when the box has no such line.
        if (id == 1)
            none = i;
        else if (item < 0)
            item = i;
    }
    if (item < 0) GTEST_SKIP() << "no inventory item";
    // Charges start from 0, so the 1 seen below can only come from choosing the item.
    Type(inventory, 1361, "0");
    ASSERT_EQ(Obj(b).charges[0], 0);
    windlg_UserSelect(box, item);
    EXPECT_EQ(Text(inventory, 1361), "1");
    EXPECT_EQ(Obj(a).charges[0], 1);
    EXPECT_EQ(Obj(b).items[0], (int)SendMessage(box, CB_GETITEMDATA, (WPARAM)item, 0));
    if (none >= 0) {
        Type(inventory, 1361, "0");
        EXPECT_EQ(Obj(a).charges[0], 0);
        windlg_UserSelect(box, none);
        EXPECT_EQ(Text(inventory, 1361), "0");
        // Choosing none stores its id, 1, in the item slot, not 0.
        EXPECT_EQ(Obj(b).items[0], 1);
    }
}

}  // namespace
