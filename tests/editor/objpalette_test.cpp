// The object list window headless: the tree that follows placing, removing
// and renaming, its texts for sound and effect markers, the user's selection
// of objects, types and factions as one undo group, the window's layout and
// close, and the loading box that fills the tree without letting commands
// run against a half-built one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "editor/objpalette.h"
#include "editor/objtype.h"
#include "editor/renderwnd.h"
#include "editor/soundlist.h"
#include "editor/terr.h"
#include "editor/terrobj.h"
#include "editor/undo.h"
#include "platform/win32/wintree.h"
#include "platform/win32/winuser.h"
#include "shared/core/rand.h"
#include "shared/core/str.h"
#include "shared/data/builtinids.h"
#include "shared/render/view.h"
#include "shared/world/particle.h"
#include "support/demo_texts.h"
#include "support/editor_defs.h"
#include "support/report_capture.h"

namespace {

using namespace editortest;
using testsupport::ReportCapture;

// The main window stand-in: it counts the closes and commands it gets, and
// whether the tree was complete when a command ran.
struct MainLog {
    int closes = 0;
    int commands = 0;
    // -1 means no command has arrived, which keeps that apart from a command that found an empty
    // tree.
    int listedWhenCommanded = -1;
} mainLog;

int CountObjectItems();

LRESULT MainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Answered without DefWindowProc, which would destroy the window.
    if (message == WM_CLOSE) {
        mainLog.closes++;
        return 0;  // a cancelled save question: the window stays
    }
    if (message == WM_COMMAND) {
        mainLog.commands++;
        // Counted at the moment the command arrives: a later count could not show whether the tree
        // was complete by then.
        mainLog.listedWhenCommanded = CountObjectItems();
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

void NoPause(unsigned) {}
// Answers 1, which is IDOK, without showing anything, so no test waits for a click.
int QuietBox(HWND, const char*, const char*, UINT) { return 1; }

HWND Tree() { return objpalette_GetTree(); }

// The tree copies the text into the buffer given here, cut to its 256 bytes. An item that cannot
// be read gives "".
std::string Text(HTREEITEM item) {
    char text[256] = "";
    TVITEM read{};
    read.mask = TVIF_TEXT | TVIF_HANDLE;
    read.hItem = item;
    read.pszText = text;
    read.cchTextMax = sizeof text;
    SendMessage(Tree(), TVM_GETITEM, 0, (LPARAM)&read);
    return text;
}

// The value tells the kinds of item apart: OBJPALETTE_PARAM_NODE for categories and factions,
// OBJPALETTE_PARAM_TYPE for types, and the slot plus one for an object.
LPARAM Param(HTREEITEM item) {
    TVITEM read{};
    read.mask = TVIF_PARAM | TVIF_HANDLE;
    read.hItem = item;
    SendMessage(Tree(), TVM_GETITEM, 0, (LPARAM)&read);
    return read.lParam;
}

// One level only, in the order the tree shows. TVI_ROOT as the parent gives the categories.
std::vector<HTREEITEM> Children(HTREEITEM parent) {
    std::vector<HTREEITEM> out;
    for (auto i = (HTREEITEM)SendMessage(Tree(), TVM_GETNEXTITEM, TVGN_CHILD, (LPARAM)parent); i;
         i = (HTREEITEM)SendMessage(Tree(), TVM_GETNEXTITEM, TVGN_NEXT, (LPARAM)i))
        out.push_back(i);
    return out;
}

std::vector<std::string> Texts(HTREEITEM parent) {
    std::vector<std::string> out;
    for (HTREEITEM i : Children(parent)) out.push_back(Text(i));
    return out;
}

// Objects sit on the fourth level, under category, faction and type, and type nodes themselves are
// not counted. Two towers and one pit give 3. Without a tree the answer is 0, so MainProc can call
// this at any time.
int CountObjectItems() {
    if (!Tree()) return 0;
    int n = 0;
    for (int c = 0; c < OBJPALETTE_CATEGORIES; c++)
        for (int f = 0; f < OBJPALETTE_FACTIONS; f++)
            for (HTREEITEM t : Children(objpalette_GetFactionNode(c, f))) n += (int)Children(t).size();
    return n;
}

// Category and faction nodes as the demo data names them.
enum : int { kUnits = 0, kBuildings = 1, kOther = 3 };
// These are the numbers objpalette_GetFactionNode takes, not positions on screen. The nodes are
// sorted by name, so faction 3, Jevra, stands first and faction 0, Vossan, last.
enum : int { kVossan = 0, kQuelmoor = 1, kUnaligned = 2, kJevra = 3 };

HTREEITEM Faction(int category, int faction) { return objpalette_GetFactionNode(category, faction); }

// The tests change the map or click in the tree, then compare the two. Selected reads the map's
// side, while Texts, Param and ItemOf read the tree's.
class ObjectList : public ::testing::Test {
protected:
    void SetUp() override {
        if (!LoadDefinitions() || !objdef_GetObjDefByID(kSentryTower))
            GTEST_SKIP() << "no demo definitions in " << ORU_RUN_DIR;
        ReportCapture::Start();
        ASSERT_TRUE(testsupport::LoadDemoTexts());
        ASSERT_TRUE(terr_Init());
        undo_SetPause(NoPause);
        terrobj_SetMessageBox(nullptr, QuietBox);
        objtype_Reset();
        rand_Seed(0, 20261217);
        soundlist_Init();
        WNDCLASSEX wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = MainProc;
        wc.lpszClassName = "ObjectListTestMain";
        RegisterClassEx(&wc);
        main = CreateWindowEx(0, "ObjectListTestMain", "main", WS_OVERLAPPED, 0, 0, 800, 900, nullptr, nullptr, nullptr,
                              nullptr);
        ASSERT_NE(main, nullptr);
        // The log is a global shared by all tests, so its counts start again here.
        mainLog = MainLog{};
        ASSERT_TRUE(objpalette_Create(main, 4, 4, nullptr, 0));
        ASSERT_TRUE(terr_NewMap(64, 64));
    }
    void TearDown() override {
        // A skipped test has initialised nothing that would need taking down.
        if (IsSkipped()) return;
        // The list goes before the main window it was created with.
        objpalette_Destroy();
        // main is still null when SetUp stopped at an earlier assert.
        if (main) DestroyWindow(main);
        soundlist_Reset();
        terrobj_SetMessageBox(nullptr, nullptr);
        terr_Shutdown();
        winuser_Shutdown();
        text_Shutdown();
        ReportCapture::Stop();
    }
    static int Place(float x, float y, int defId) {
        // The position is snapped, so tests read it back from the object instead of relying on the
        // x and y they passed.
        int slot = terr_PlaceObjectSnapped(x, y, defId);
        EXPECT_GE(slot, 0) << defId;
        return slot;
    }
    static HTREEITEM ItemOf(int slot) {
        // A successful find leaves the item as the list's current one, which the next line reads.
        // This does not move the tree's selection.
        EXPECT_TRUE(objpalette_FindObjectItem(terr_GetObject(slot), slot)) << slot;
        return objpalette_GetCurrentItem();
    }
    // Slots come out in ascending order, and a slot with id 0 is empty. The expected lists below
    // are written in that same order.
    static std::vector<int> Selected() {
        std::vector<int> out;
        for (int s = 0; s < TERR_OBJECT_SLOTS; s++)
            if (terr_GetObject(s)->id && terr_GetObject(s)->selected) out.push_back(s);
        return out;
    }
    static void UserPicks(HTREEITEM item) { wintree_UserClick(Tree(), item); }
    HWND main = nullptr;
};

TEST_F(ObjectList, StartsWithFourCategoriesOfFourSortedFactionNodes) {
    std::vector<HTREEITEM> categories = Children(TVI_ROOT);
    ASSERT_EQ(categories.size(), 4u);
    EXPECT_EQ(Text(categories[1]), "Buildings");
    for (int c = 0; c < OBJPALETTE_CATEGORIES; c++) {
        SCOPED_TRACE(c);
        EXPECT_EQ(Param(categories[(size_t)c]), OBJPALETTE_PARAM_NODE);
        std::vector<std::string> factions = Texts(categories[(size_t)c]);
        EXPECT_EQ(factions, (std::vector<std::string>{"Jevra Tessmund", "Quelmoor", "Unaligned", "Vossan Quorath"}));
        for (HTREEITEM f : Children(categories[(size_t)c])) EXPECT_EQ(Param(f), OBJPALETTE_PARAM_NODE);
    }
}

TEST_F(ObjectList, TheFirstObjectOfATypeMakesItsNodeAndRemovingTheLastDeletesIt) {
    const int first = Place(20, 20, kSentryTower);
    ASSERT_EQ(Texts(Faction(kBuildings, kJevra)), (std::vector<std::string>{"Sentry Tower (1)"}));
    HTREEITEM node = Children(Faction(kBuildings, kJevra))[0];
    EXPECT_EQ(Param(node), OBJPALETTE_PARAM_TYPE);
    // An object's item holds its slot plus one, so slot 0 is stored as 1.
    EXPECT_EQ(Param(ItemOf(first)), first + 1);
    EXPECT_EQ(Text(ItemOf(first)), "Sentry Tower");
    // A new object is the tree's selected item.
    EXPECT_EQ((HTREEITEM)SendMessage(Tree(), TVM_GETNEXTITEM, TVGN_CARET, 0), ItemOf(first));

    const int second = Place(30, 20, kSentryTower);
    // Another faction's building gets its own node and leaves the tower count at 2.
    Place(40, 20, kDrillPit);
    EXPECT_EQ(Texts(Faction(kBuildings, kJevra)), (std::vector<std::string>{"Sentry Tower (2)"}));
    EXPECT_EQ(Texts(Faction(kBuildings, kVossan)), (std::vector<std::string>{"Drill Pit (1)"}));

    terrobj_RemoveObject(first);
    EXPECT_EQ(Texts(Faction(kBuildings, kJevra)), (std::vector<std::string>{"Sentry Tower (1)"}));
    terrobj_RemoveObject(second);
    EXPECT_TRUE(Children(Faction(kBuildings, kJevra)).empty());
    // Only the drill pit is left.
    EXPECT_EQ(CountObjectItems(), 1);
    // A slot no longer listed is skipped by every call that takes one.
    objpalette_RemoveObject(terr_GetObject(second), second);
    objpalette_SelectObject(terr_GetObject(second), second);
    EXPECT_EQ(CountObjectItems(), 1);
}

TEST_F(ObjectList, SoundMarkersAreListedByTheirSoundWhenTheListKnowsIt) {
    const int hail = soundlist_AddString("voices\\hail.wav");
    // The name is set by position in the list, not by sound id, hence the lookup.
    ASSERT_TRUE(soundlist_SetName(soundlist_FindIndex(hail), "Hail"));
    const int known = Place(10, 10, OBJDEF_ID_SOUND_MARKER);
    const int unknown = Place(14, 10, OBJDEF_ID_SOUND_MARKER);
    ASSERT_GE(known, 0);
    ASSERT_GE(unknown, 0);
    // Through the Edit Properties sheet's sound box, one object at a time.
    struct Case {
        int slot;
        int soundId;
    };
    // hail + 40 is an id the list does not hold, so that marker falls back to its definition's
    // name.
    for (const Case& c : {Case{known, hail}, Case{unknown, hail + 40}}) {
        // A property is written to the whole selection, so each marker must be selected alone to
        // get its own sound.
        terrobj_SelectNone();
        terrobj_SelectObject(c.slot);
        TerrObject value = *terr_GetObject(c.slot);
        value.soundid = c.soundId;
        // The number is the id of the sheet's sound box and says which field of the copied object
        // to apply.
        terrobj_ApplyPropertyToSelection(&value, 1325);
    }
    // Both markers share one definition but get a type node each, because their texts differ. The
    // full stop sorts before the letter S.
    EXPECT_EQ(Texts(Faction(kOther, kUnaligned)), (std::vector<std::string>{".sound Hail (1)", "Sound Marker (1)"}));
    EXPECT_EQ(Text(ItemOf(known)), ".sound Hail");
    EXPECT_EQ(Text(ItemOf(unknown)), "Sound Marker");
    // The type node selects only what is under it.
    terrobj_SelectNone();
    UserPicks(Children(Faction(kOther, kUnaligned))[1]);
    EXPECT_EQ(Selected(), std::vector<int>{unknown});
    UserPicks(Children(Faction(kOther, kUnaligned))[0]);
    EXPECT_EQ(Selected(), std::vector<int>{known});
}

TEST_F(ObjectList, AnEffectMarkerShowsItsEffectAlsoAfterAChangeThroughTheSheet) {
    // A heading line, then one id and name per line with a tab between them.
    std::string lookup = "Particle Script ID\tParticle Script Name\n1\tnone\n7\tember glow\n9\tsmoke\n";
    ASSERT_GE(particle_ReadTableBuffer(PARTICLE_TABLE_LOOKUP, "particlelookup.tab", lookup.data(), (int)lookup.size()),
              0);
    const int slot = Place(12, 12, 550);
    ASSERT_GE(slot, 0);
    terrobj_SelectNone();
    terrobj_SelectObject(slot);
    // A working copy, changed step by step below. The control id passed along with it picks the
    // field that is written.
    TerrObject value = *terr_GetObject(slot);
    value.particle = 7;
    terrobj_ApplyPropertyToSelection(&value, 1144);
    EXPECT_EQ(Text(ItemOf(slot)), ".particle ember glow");
    value.particle = 9;
    terrobj_ApplyPropertyToSelection(&value, 1144);
    EXPECT_EQ(Text(ItemOf(slot)), ".particle smoke");
    // A name comes first; without it the effect again.
    str_SafeCopy(value.name, "Beacon", sizeof value.name);
    terrobj_ApplyPropertyToSelection(&value, 1090);
    EXPECT_EQ(Text(ItemOf(slot)), "Beacon");
    value.name[0] = 0;
    terrobj_ApplyPropertyToSelection(&value, 1090);
    EXPECT_EQ(Text(ItemOf(slot)), ".particle smoke");
    // The rows loaded above are global and would outlast this test.
    particle_FreeTableRows();
}

TEST_F(ObjectList, AFactionNodeSelectsThatFactionsObjectsOfItsCategoryOnly) {
    const int towerA = Place(10, 10, kSentryTower), towerB = Place(20, 10, kSentryTower);
    const int garrison = Place(30, 10, kGarrison);
    Place(40, 10, kDrillPit);  // another faction's building
    Place(10, 30, kSpearman);  // the same faction's unit
    Place(12, 30, kWarrior);
    UserPicks(Faction(kBuildings, kJevra));
    // The drill pit fails by faction, the spearman by category and the warrior by both.
    EXPECT_EQ(Selected(), (std::vector<int>{towerA, towerB, garrison}));
    // An empty faction node selects nothing and leaves no group open.
    const int records = undo_GetCount(UNDO_STACK_UNDO);
    UserPicks(Faction(kBuildings, kUnaligned));
    EXPECT_TRUE(Selected().empty());
    const int afterEmpty = undo_GetCount(UNDO_STACK_UNDO);
    EXPECT_GT(afterEmpty, records);  // the deselection of the three
    // A single undo brings back all three, so the deselection was recorded as one closed group.
    undo_Undo();
    EXPECT_EQ(Selected(), (std::vector<int>{towerA, towerB, garrison}));
}

TEST_F(ObjectList, PickingAnObjectSelectsExactlyItInOneUndoGroup) {
    const int a = Place(10, 10, kSentryTower), b = Place(20, 10, kSentryTower), c = Place(30, 10, kDrillPit);
    // Starts from a known selection, whatever placing may have left selected.
    terrobj_SelectNone();
    terrobj_SelectObject(a);
    terrobj_SelectObject(c);
    UserPicks(ItemOf(b));
    EXPECT_EQ(Selected(), std::vector<int>{b});
    // Deselecting a and c and selecting b must share a group, or one undo would bring back only
    // part of it.
    undo_Undo();
    EXPECT_EQ(Selected(), (std::vector<int>{a, c}));
    // The arrow keys move through the tree as the user's choice too.
    UserPicks(ItemOf(a));
    // a and b are neighbours under the same type node, so one step down from a reaches b.
    SendMessage(Tree(), WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(Selected(), std::vector<int>{b});
    // The program's own selection of an item selects nothing in the map.
    terrobj_SelectNone();
    objpalette_SelectObject(terr_GetObject(a), a);
    EXPECT_EQ((HTREEITEM)SendMessage(Tree(), TVM_GETNEXTITEM, TVGN_CARET, 0), ItemOf(a));
    EXPECT_TRUE(Selected().empty());
}

TEST_F(ObjectList, ATypeNodeSelectsItsObjectsAndTheViewMovesToTheFirst) {
    const int a = Place(10, 10, kSentryTower), b = Place(50, 40, kSentryTower);
    Place(30, 10, kGarrison);
    // Far above the map: the view looks down at the first from behind.
    const float high[4] = {5.0f, 5.0f, 900.0f, 0.0f};
    renderwnd_SetCamera(high, RENDERWND_QUARTER_TURN, RENDERWND_EIGHTH_TURN, 0);
    terrobj_SelectNone();
    // Type nodes are sorted too: the garrison is at 0 and the tower at 1.
    UserPicks(Children(Faction(kBuildings, kJevra))[1]);
    EXPECT_EQ(Text(Children(Faction(kBuildings, kJevra))[1]), "Sentry Tower (2)");
    EXPECT_EQ(Selected(), (std::vector<int>{a, b}));
    float at[4];
    uint32_t yaw = 0, pitch = 0, roll = 0;
    renderwnd_GetCamera(at, &yaw, &pitch, &roll);
    const TerrObject* o = terr_GetObject(a);
    EXPECT_FLOAT_EQ(at[0], o->position[0]);
    // From this far up the view is set anew at height 20 and 14 units back along y, with the
    // angles kept. An object at y 10 puts the camera at y -4.
    EXPECT_FLOAT_EQ(at[1], o->position[1] - 14.0f);
    EXPECT_FLOAT_EQ(at[2], 20.0f);
    EXPECT_EQ(yaw, RENDERWND_QUARTER_TURN);
    EXPECT_EQ(pitch, RENDERWND_EIGHTH_TURN);
}

TEST_F(ObjectList, WithinReachTheViewSlidesAtItsHeightUntilItLooksAtTheObject) {
    const int slot = Place(40, 40, kSentryTower);
    const float near[4] = {30.0f, 60.0f, 40.0f, 0.0f};
    renderwnd_SetCamera(near, RENDERWND_QUARTER_TURN, RENDERWND_EIGHTH_TURN, 0);
    // Brings the view up to date with the camera just set, as the ray below is taken from the
    // view.
    renderwnd_UpdateCameraAndPick(0);
    const View* view = renderwnd_GetView();
    float origin[4], direction[4];
    // The ray through the middle of the picture is the line of sight.
    view_GetPickRay(view, (float)view->width * 0.5f, (float)view->height * 0.5f, origin, direction);
    // The view must look down. A level or rising ray would not meet the object's height ahead of
    // the camera.
    ASSERT_LT(direction[2], 0.0f);
    objpalette_FocusCamera(slot);
    float at[4];
    uint32_t yaw = 0, pitch = 0, roll = 0;
    renderwnd_GetCamera(at, &yaw, &pitch, &roll);
    EXPECT_FLOAT_EQ(at[2], 40.0f);
    EXPECT_EQ(yaw, RENDERWND_QUARTER_TURN);
    EXPECT_EQ(pitch, RENDERWND_EIGHTH_TURN);
    // The line of sight from there passes through the object.
    const TerrObject* o = terr_GetObject(slot);
    // The distance along the ray at which it comes down to the object's height. From 40 to an
    // object at 6 with a slope of -0.5 that is 34 / 0.5 = 68. The direction taken before the move
    // still holds because the angles did not change.
    const float t = (at[2] - o->position[2]) / -direction[2];
    EXPECT_NEAR(at[0] + direction[0] * t, o->position[0], 1e-3);
    EXPECT_NEAR(at[1] + direction[1] * t, o->position[1], 1e-3);
}

TEST_F(ObjectList, TheWindowKeepsToTheLeftEdgeBelowTheToolsAndItsCloseIsTheEditors) {
    HWND window = objpalette_GetWindow();
    RECT before{};
    GetWindowRect(window, &before);
    EXPECT_EQ(before.left, 0);
    // Both 4s passed to objpalette_Create are at work: the top is 330 + 8 = 338 and the width 150
    // + 4 = 154.
    EXPECT_EQ(before.top, 330 + 2 * 4);
    const int width = (int)(before.right - before.left);
    EXPECT_EQ(width, 150 + 4);
    // Asks for a place the window may not take. Left goes back to 0 and top to 56, while the right
    // and bottom edges stay where they were asked for: 12 + 154 = 166 wide, and 30 + 400 - 56 =
    // 374 high.
    SetWindowPos(window, nullptr, 12, 30, width, 400, SWP_NOZORDER);
    RECT after{};
    GetWindowRect(window, &after);
    EXPECT_EQ(after.left, 0);
    EXPECT_EQ(after.top, 56);
    EXPECT_EQ(after.right - after.left, width + 12);
    EXPECT_EQ(after.bottom - after.top, 374);
    // A paint stretches it down to the main window's bottom (no status bar here: 1 pixel above).
    SendMessage(window, WM_PAINT, 0, 0);
    RECT client{};
    GetClientRect(main, &client);
    GetWindowRect(window, &after);
    EXPECT_EQ(after.bottom, client.bottom - 1);
    // The stretch changes the height alone; the width from the move above remains.
    EXPECT_EQ(after.right - after.left, width + 12);

    // Its close is the main window's close, which may refuse: the editor goes on.
    SendMessage(window, WM_CLOSE, 0, 0);
    MSG msg;
    // The queue is emptied so that a posted close arrives before the count is read, and so that a
    // WM_QUIT would be noticed.
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        EXPECT_NE(msg.message, (UINT)WM_QUIT);
        DispatchMessage(&msg);
    }
    EXPECT_EQ(mainLog.closes, 1);
    EXPECT_TRUE(IsWindow(main));
    EXPECT_TRUE(IsWindow(window));
}

TEST_F(ObjectList, TheLoadingBoxFillsTheTreeBeforeAnyWaitingCommandRuns) {
    // Two rows of six, 8 apart in x and 10 in y, so no two towers share a place. The five warriors
    // stand on a row of their own at y 40.
    for (int i = 0; i < 12; i++) Place((float)(6 + (i % 6) * 8), (float)(6 + (i / 6) * 10), kSentryTower);
    for (int i = 0; i < 5; i++) Place((float)(6 + i * 2), 40.0f, kWarrior);
    // Rebuild only empties the tree here; the loading box does the filling.
    objpalette_Rebuild();
    EXPECT_EQ(CountObjectItems(), 0);
    // A command waiting as the box opens (a Save, an Open) waits for the whole tree.
    PostMessage(main, WM_COMMAND, 32776, 0);
    // Returns once the tree is full and the box is gone. The posted command must still be in the
    // queue then.
    objpalette_ShowLoading();
    EXPECT_EQ(mainLog.commands, 0);
    EXPECT_EQ(objpalette_GetLoadingBox(), nullptr);
    EXPECT_EQ(Texts(Faction(kBuildings, kJevra)), (std::vector<std::string>{"Sentry Tower (12)"}));
    EXPECT_EQ(Texts(Faction(kUnits, kQuelmoor)), (std::vector<std::string>{"Clan Warrior (5)"}));
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    EXPECT_EQ(mainLog.commands, 1);
    // 12 towers and 5 warriors. A smaller number would mean the command ran against a tree half
    // built.
    EXPECT_EQ(mainLog.listedWhenCommanded, 17);
}

TEST(ObjectListProgress, TheRangeCoversTheCountScaledIntoSixteenBits) {
    struct Case {
        int count, done, range, position;
    };
    // Up to 65535 the count is the range and positions pass unchanged. Above that the range stays
    // at 65535 and the position is done x 65535 / count, rounded down: 35000 of 70000 gives 32767.
    // That product, 2293725000, is too large for a signed 32-bit integer. A count of 0 must give 0
    // without dividing.
    const Case cases[] = {
        {0, 0, 0, 0},
        {10, 4, 10, 4},
        {65535, 65535, 65535, 65535},
        {65536, 1, 65535, 0},
        {65536, 65536, 65535, 65535},
        {70000, 35000, 65535, 32767},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(objpalette_ProgressRange(c.count), c.range);
        EXPECT_EQ(objpalette_ProgressPosition(c.done, c.count), c.position);
    }
}

}  // namespace
