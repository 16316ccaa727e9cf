// The developer windows: the object counts refreshed every 30 draws, the
// camera track editor's pick range and weight wheel, the font test deleting
// by path inside its folder, the building list's factions, the sound rows,
// and the console's devwindow command existing only in a developer run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "game/play/mission.h"
#include "game/sim/dcbs.h"
#include "game/ui/c3.h"
#include "game/ui/c3cam.h"
#include "game/ui/c3devwin.h"
#include "game/ui/console.h"
#include "game/ui/imports.h"
#include "game/ui/rwin.h"
#include "game/ui/rwinlist.h"
#include "platform/miles/mss.h"
#include "shared/data/buildtree.h"
#include "shared/data/objdef.h"
#include "shared/render/fontmgr.h"
#include "shared/render/materiallist.h"
#include "shared/render/texturemgr.h"
#include "shared/sound/miles.h"
#include "support/objects_fixture.h"

using namespace objtest;
namespace fs = std::filesystem;

namespace {

// The fixture starts textures, materials, a root window and the console on top of the object world
// of ObjectsTest. A test opens a developer window by name, sends it the messages that drawing, the
// mouse or a button would send, and reads the outcome from the c3dev_ getters, the list rows or
// the recorded texts. What a test changes beyond its own window has to be put back, since the
// c3dev_ settings, the imports and the object definitions are shared.
class C3DevWinTest : public ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        texturemgr_Init(nullptr);
        materiallist_Init(nullptr);
        ASSERT_EQ(rwin_Init(), 1);
        RWinDesc root = {};
        ASSERT_EQ(rwin_CreateMainWindow(nullptr, &root), 1);
        // WM_SIZE carries the width in the low word and the height in the high word, so this makes
        // the root 1024 wide and 768 high.
        rwin_HandleWindowsMessage(WM_SIZE, 0, (LPARAM)((768 << 16) | 1024));
        console_Init();
        // A value inherited from the shell that runs the tests would turn the devwindow command on
        // and break the test that expects it to be absent.
        unsetenv("ORU_DEV_WINDOWS");
        // The counts belong to no single window, so they are zeroed here for the first 29 draws of
        // a test to read 0.
        c3dev_ResetObjectCounts();
    }
    void TearDown() override {
        unsetenv("ORU_DEV_WINDOWS");
        // The font list, folder and edit points are settings outside the windows; clearing them
        // keeps one test's data from reaching the next.
        c3dev_SetFontTestList(nullptr);
        c3dev_SetFontTestFolder(nullptr);
        c3dev_SetEditPoints(nullptr, 0);
        console_Shutdown();
        // TearDown also runs when an ASSERT stopped SetUp early, so the window system is shut down
        // only if it has data.
        if (rwin_GetData()) rwin_Shutdown();
        materiallist_Shutdown();
        texturemgr_Shutdown();
        ObjectsTest::TearDown();
    }
    // Reads the rows through the list's own messages, in row order. The text message takes a
    // pointer but no size, so a row must fit in 128 bytes; the buffer is zeroed for each row so
    // that no text carries over from the one before.
    static std::vector<std::string> Items(RWin* list) {
        std::vector<std::string> out;
        int n = (int)rwin_SendMessage(list, RWM_LB_GETCOUNT, 0, 0);
        for (int i = 0; i < n; i++) {
            char text[128] = {};
            rwin_SendMessage(list, RWM_LB_GETTEXT, i, (int64_t)(intptr_t)text);
            out.push_back(text);
        }
        return out;
    }
};

}  // namespace

TEST_F(C3DevWinTest, ObjectCountsChangeOnlyEvery30Draws) {
    RWin* w = c3dev_OpenWindow("objects");
    ASSERT_NE(w, nullptr);
    Make(kTroop, 10.5f, 10.5f);
    Make(kTroop, 12.5f, 10.5f);
    // The units are counted in the world itself, so the test doesn't depend on the two troops
    // being the only objects there.
    int units = 0;
    dcbs_ForEach(OBJDEF_TYPE_OBJECT, [&](DCB*) { units++; });
    for (int i = 1; i < 30; i++) {
        rwin_SendMessage(w, RWM_DRAW, 0, 0);
        ASSERT_EQ(c3dev_GetObjectCount(OBJDEF_TYPE_OBJECT), 0) << "draw " << i;
    }
    rwin_SendMessage(w, RWM_DRAW, 0, 0);
    EXPECT_EQ(c3dev_GetObjectCount(OBJDEF_TYPE_OBJECT), units) << "counted at the 30th draw";
    // The new troop stays unseen through draws 31 to 59 and shows at the 60th: the count of draws
    // starts again after each refresh.
    Make(kTroop, 14.5f, 10.5f);
    for (int i = 0; i < 29; i++) rwin_SendMessage(w, RWM_DRAW, 0, 0);
    EXPECT_EQ(c3dev_GetObjectCount(OBJDEF_TYPE_OBJECT), units);
    rwin_SendMessage(w, RWM_DRAW, 0, 0);
    EXPECT_EQ(c3dev_GetObjectCount(OBJDEF_TYPE_OBJECT), units + 1);
    EXPECT_EQ(c3dev_GetPartitionCapacity(4), 16384);
}

TEST_F(C3DevWinTest, TrackEditorPicksWithinTenUnitsAndWrapsTheWeight) {
    RWin* w = c3dev_OpenWindow("track");
    ASSERT_NE(w, nullptr);
    // The pixels used below fit a width of 400, at 20 pixels to a graph unit with y growing
    // upward: pixel (100, 300) gives x = 100 / 20 = 5 and y = (400 - 300) / 20 = 5.
    ASSERT_EQ(w->width, 400);
    float gx = 0, gy = 0;
    c3_TrackPixelToGraph(w, 100, 300, &gx, &gy);
    EXPECT_FLOAT_EQ(gx, 5.0f);
    EXPECT_FLOAT_EQ(gy, 5.0f);

    const C3EditPoint points[] = {{2, 2, 0, 0}, {3, 2, 10, 0}};
    c3dev_SetEditPoints(points, 2);
    // The place (2.5, 2) is 0.5 from both points, so a tie must go to the lower index.
    EXPECT_EQ(c3_PickTrackPoint(2.5f, 2.0f), c3dev_GetEditPoint(0)) << "the first of equally near points";
    // From x = 12 the second point is 9 away and the first 10, so the nearer one has to win and
    // not merely the first within reach.
    EXPECT_EQ(c3_PickTrackPoint(12.0f, 2.0f), c3dev_GetEditPoint(1)) << "exactly 9 units away";
    EXPECT_EQ(c3_PickTrackPoint(19.0f, 19.0f), nullptr) << "more than 10 units from every point";

    // A press far away picks nothing, and a drag then moves nothing.
    rwin_SendMessage(w, RWM_LBUTTONDOWN, MK_LBUTTON, rwin_PackPoint(399, 0));
    // Pixel (399, 0) is about (20, 20) on the graph, some 25 units from the points.
    EXPECT_EQ(c3dev_GetPickedPoint(), nullptr);
    // The button is still held here, so only the missing pick keeps the points where they are.
    rwin_SendMessage(w, RWM_MOUSEMOVE, MK_LBUTTON, rwin_PackPoint(200, 200));
    EXPECT_FLOAT_EQ(c3dev_GetEditPoint(0)->x, 2.0f);
    EXPECT_FLOAT_EQ(c3dev_GetEditPoint(1)->x, 3.0f);
    rwin_SendMessage(w, RWM_LBUTTONUP, 0, rwin_PackPoint(200, 200));

    // A press on the first point and one notch of the wheel lowers its weight of 0 to 359.
    rwin_SendMessage(w, RWM_LBUTTONDOWN, MK_LBUTTON, rwin_PackPoint(40, 360));
    ASSERT_EQ(c3dev_GetPickedPoint(), c3dev_GetEditPoint(0));
    // The wheel's turn sits in the high word, 120 for one notch. A positive notch takes 1 off the
    // weight, and 0 - 1 wraps to 359.
    rwin_SendMessage(w, RWM_MOUSEWHEEL, (int64_t)(120 << 16), 0);
    EXPECT_FLOAT_EQ(c3dev_GetEditPoint(0)->weight, 359.0f);
    // The cast to 16 bits turns -120 into 0xFF88 before the shift, so no sign bits spill into the
    // upper half of the 64-bit parameter. The window has to read that word back as a signed
    // number.
    rwin_SendMessage(w, RWM_MOUSEWHEEL, (int64_t)((uint32_t)(uint16_t)-120 << 16), 0);
    EXPECT_FLOAT_EQ(c3dev_GetEditPoint(0)->weight, 0.0f) << "and back up wraps at 360";
    // Dragging the picked point moves it to the mouse's graph place.
    rwin_SendMessage(w, RWM_MOUSEMOVE, MK_LBUTTON, rwin_PackPoint(200, 200));
    // The pick made by the press lasts through the wheel messages, and the drag puts the point at
    // 200 / 20 = 10 and (400 - 200) / 20 = 10.
    EXPECT_FLOAT_EQ(c3dev_GetEditPoint(0)->x, 10.0f);
    EXPECT_FLOAT_EQ(c3dev_GetEditPoint(0)->y, 10.0f);
}

TEST_F(C3DevWinTest, FontTestDeletesTheSelectedFileInsideItsFolder) {
    fs::path temp = fs::path(::testing::TempDir()) / "c3devwin_fonts";
    // A run that was skipped or failed can leave its folder behind, and an extra font there would
    // upset the exact list comparison.
    fs::remove_all(temp);
    fs::create_directories(temp / "fonttest");
    const char* names[] = {"LiberationMono-Regular.ttf", "LiberationSans-Regular.ttf", "LiberationSerif-Regular.ttf"};
    for (const char* n : names) {
        fs::path from = fs::path("/usr/share/fonts/truetype/liberation") / n;
        // The skip leaves the test before the folder is set or a window is opened, so nothing but
        // the copied files remains.
        if (!fs::exists(from)) GTEST_SKIP() << "the Liberation fonts are not installed";
        fs::copy_file(from, temp / "fonttest" / n);
    }
    // A file outside the folder that must survive.
    fs::copy_file(fs::path("/usr/share/fonts/truetype/liberation") / names[0], temp / "outside.ttf");
    // The working directory belongs to the whole process, so a change made while deleting would
    // also move every other relative path.
    fs::path before = fs::current_path();
    c3dev_SetFontTestFolder((temp / "fonttest").c_str());
    RWin* w = c3dev_OpenWindow("fonts");
    ASSERT_NE(w, nullptr);
    RWin* list = rwin_GetChildByID(w, 1);
    ASSERT_NE(list, nullptr);
    // The names are written in alphabetical order, which is the order the list is expected to
    // show.
    ASSERT_EQ(Items(list), std::vector<std::string>(names, names + 3));
    EXPECT_EQ(rwin_SendMessage(list, RWM_LB_GETSEL, 0, 0), 0);

    // The command carries no file name: the window takes the selected row, here row 0.
    rwin_SendMessage(w, RWM_COMMAND, C3DEV_FONT_TEST_COMMAND, 0);
    EXPECT_FALSE(fs::exists(temp / "fonttest" / names[0]));
    EXPECT_TRUE(fs::exists(temp / "outside.ttf"));
    EXPECT_EQ(fs::current_path(), before) << "the working directory never changes";
    ASSERT_EQ(Items(list), std::vector<std::string>(names + 1, names + 3));
    EXPECT_EQ(rwin_SendMessage(list, RWM_LB_GETSEL, 0, 0), 0) << "the former second entry is selected";

    // The last entry deleted: its neighbour is selected.
    rwin_SendMessage(list, RWM_LB_SETSEL, 1, 0);
    rwin_SendMessage(w, RWM_COMMAND, C3DEV_FONT_TEST_COMMAND, 0);
    ASSERT_EQ(Items(list), std::vector<std::string>({names[1]}));
    EXPECT_EQ(rwin_SendMessage(list, RWM_LB_GETSEL, 0, 0), 0);
    fs::remove_all(temp);
}

TEST_F(C3DevWinTest, BuildingListLeavesOutOtherMegaFactions) {
    RWinDesc d = {};
    d.width = 300;
    d.height = 300;
    RWin* list = rwin_CreateWindow(RWIN_KIND_LISTBOX, &d);
    ASSERT_NE(list, nullptr);
    // The expected number is worked out from the build tree by slot, so a building that stands in
    // two slots counts twice.
    int expected = 0;
    ObjDef* changed = nullptr;
    for (int f = 0; f < BUILDTREE_FACTIONS; f++) {
        BuildTreeSlot* slots = buildtree_GetFactionSlots(f);
        for (int s = 0; slots && s < BUILDTREE_SLOTS; s++) {
            ObjDef* b = slots[s].building;
            // A slot counts only when it has both an ID and a resolved building; an empty slot or
            // an unresolved ID adds no row.
            if (!slots[s].buildingID || !b) continue;
            if (b->mega_faction >= 1 && b->mega_faction <= 3) {
                expected++;
                if (!changed) changed = b;
            }
        }
    }
    ASSERT_NE(changed, nullptr) << "the demo build tree has buildings";
    EXPECT_EQ(c3dev_FillBuildingList(list), expected);
    for (const std::string& item : Items(list))
        EXPECT_TRUE(item.ends_with(" (JT)") || item.ends_with(" (VQ)") || item.ends_with(" (QM)")) << item;

    int old = changed->mega_faction;
    // One definition may fill several slots, and changing its faction takes all of those rows
    // away: with two uses the list gets two shorter.
    int uses = 0;
    for (int f = 0; f < BUILDTREE_FACTIONS; f++)
        for (int s = 0; buildtree_GetFactionSlots(f) && s < BUILDTREE_SLOTS; s++)
            uses += buildtree_GetFactionSlots(f)[s].building == changed;
    changed->mega_faction = 4;
    EXPECT_EQ(c3dev_FillBuildingList(list), expected - uses) << "a mega faction outside 1-3 is missing";
    // The definition is shared data, so the old faction must come back. The check above is an
    // EXPECT, which lets this line run even when it fails.
    changed->mega_faction = old;
}

TEST_F(C3DevWinTest, SoundRowsNameEachHandlesStatus) {
    // The status is matched as a whole value and not bit by bit: 3 has the bits of both Free and
    // Done, yet it is named Unknown, as is 0.
    const struct {
        uint32_t status;
        const char* name;
    } names[] = {{1, "Free"},    {2, "Done"},   {4, "Playing"}, {8, "Stopped"}, {16, "Playing But Released"},
                 {3, "Unknown"}, {0, "Unknown"}};
    for (const auto& n : names) EXPECT_STREQ(c3dev_SampleStatusName(n.status), n.name);

    // The output mode is chosen before miles_Init opens the driver and put back after
    // miles_Shutdown, so it doesn't change under an open driver.
    mss_UseManualOutput(1);
    ASSERT_EQ(miles_Init(), 1);
    MilesData* m = miles_GetMutable();
    ASSERT_NE(m->driver, nullptr);
    // A second of silence as a 16-bit mono WAV.
    std::vector<uint8_t> wav(44 + 88200, 0);
    // WAV numbers are little-endian; writing them byte by byte gives the same file on any host.
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; i++) wav[(size_t)at + i] = (uint8_t)(v >> (8 * i));
    };
    auto put16 = [&](int at, uint16_t v) {
        wav[(size_t)at] = (uint8_t)v;
        wav[(size_t)at + 1] = (uint8_t)(v >> 8);
    };
    memcpy(&wav[0], "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 88244 - 8 = 88236.
    put32(4, (uint32_t)wav.size() - 8);
    memcpy(&wav[8], "WAVEfmt ", 8);
    // The format block is 16 bytes long: PCM, one channel, 44100 samples a second, 44100 * 2 =
    // 88200 bytes a second, 2 bytes to a sample frame and 16 bits to a sample.
    put32(16, 16);
    put16(20, 1);
    put16(22, 1);
    put32(24, 44100);
    put32(28, 88200);
    put16(32, 2);
    put16(34, 16);
    memcpy(&wav[36], "data", 4);
    put32(40, 88200);

    // The wrapper holds every handle the driver has: three of them are shown.
    AilSample* freed = m->slots[0].handle;
    AilSample* done = m->slots[1].handle;
    AilSample* playing = m->slots[2].handle;
    ASSERT_TRUE(freed && done && playing);
    // A slot without a handle gives no row, so emptying every slot and refilling three makes the
    // row count exactly 3.
    for (MilesSample& s : m->slots) s.handle = nullptr;
    // Each handle is brought to a different state: the released one reads Free, the one never
    // started reads Done, and the third plays.
    AIL_release_sample_handle(freed);
    ASSERT_EQ(AIL_set_named_sample_file(playing, "quiet.wav", wav.data(), (uint32_t)wav.size(), 0), 1);
    AIL_set_sample_loop_count(playing, -1);
    AIL_start_sample(playing);
    m->slots[0].handle = freed;
    m->slots[1].handle = done;
    m->slots[2].handle = playing;
    C3SoundRow rows[MILES_SLOTS];
    ASSERT_EQ(c3dev_GetSoundRows(rows, MILES_SLOTS), 3);
    EXPECT_STREQ(rows[0].status, "00 - Free");
    EXPECT_STREQ(rows[1].status, "01 - Done");
    EXPECT_STREQ(rows[2].status, "02 - Playing");
    // The colour carries on down the rows until a later state changes it, so the order of the
    // slots matters: free, done, playing gives white, yellow, red.
    EXPECT_EQ(rows[0].colour, 0xFFFFFFFFu);
    EXPECT_EQ(rows[1].colour, 0xFFD0D010u) << "yellow from a done row on";
    EXPECT_EQ(rows[2].colour, 0xFFF00000u) << "red from a playing row on";
    EXPECT_STREQ(rows[1].levels, "") << "levels only while playing";
    EXPECT_NE(rows[2].levels[0], 0);
    EXPECT_STREQ(rows[2].loop, "Looping");
    EXPECT_STREQ(rows[1].loop, "-");
    RWin* w = c3dev_OpenWindow("sounds");
    ASSERT_NE(w, nullptr);
    rwin_SendMessage(w, RWM_DRAW, 0, 0);
    AIL_end_sample(playing);
    // The wrapper must let go of the handles before they are released below. The freed one was
    // already given back, so it is not released again.
    for (MilesSample& s : m->slots) s.handle = nullptr;
    AIL_release_sample_handle(done);
    AIL_release_sample_handle(playing);
    miles_Shutdown();
    mss_UseManualOutput(0);
}

namespace {
// The import is a plain function pointer and can't capture anything, so the flag it reports lives
// outside the test.
int session = 0;
int Session(void) { return session; }
}  // namespace

// The rank buttons change one machine's object: never while a session runs.
TEST_F(C3DevWinTest, SelectedObjectRankButtonsOnlyOutsideASession) {
    ASSERT_TRUE(c3_Init());
    DCB* troop = Make(kTroop, 10.5f, 10.5f);
    ASSERT_NE(troop, nullptr);
    ASSERT_NE(troop->extra, nullptr);
    c3_SetSelectedDCB(troop);
    RWin* w = c3dev_OpenWindow("selected");
    ASSERT_NE(w, nullptr);
    EXPECT_NE(rwin_GetChildByID(w, 4), nullptr) << "the animation states";
    UiImports imports = *uiimports_Get();
    // The copy differs from the real imports only in the session question, so everything else the
    // windows ask for still works.
    UiImports withSession = imports;
    withSession.sessionActive = Session;
    uiimports_Set(&withSession);
    session = 1;
    troop->extra->rank = 0;
    // The rank buttons have IDs from 5 upward and the rank is the ID less 5, so 7 asks for rank 2.
    rwin_SendMessage(w, RWM_COMMAND, 5 + 2, 0);
    EXPECT_EQ(troop->extra->rank, 0) << "refused in a session";
    rwin_SendMessage(w, RWM_COMMAND, 9, 0);
    EXPECT_EQ(troop->extra->highlightCountdown, 0);
    // Only the flag changes while the window and imports stay, which shows that the session is
    // asked about at each click and not once at opening.
    session = 0;
    rwin_SendMessage(w, RWM_COMMAND, 5 + 2, 0);
    EXPECT_EQ(troop->extra->rank, 2) << "button 3 gives rank 2";
    rwin_SendMessage(w, RWM_COMMAND, 9, 0);
    EXPECT_EQ(troop->extra->highlightCountdown, 512);
    rwin_SendMessage(w, RWM_DRAW, 0, 0);
    // The other views of a selected object draw with it and with a plat mine.
    DCB* mine = Make(385, 20.5f, 20.5f, 0);
    for (DCB* d : {troop, mine}) {
        // The mine may fail to be made, and then the views are tried with the troop alone.
        if (!d) continue;
        c3_SetSelectedDCB(d);
        for (const char* name : {"selected", "behaviour", "slots", "team", "camera", "interface"}) {
            RWin* v = c3dev_OpenWindow(name);
            ASSERT_NE(v, nullptr) << name;
            rwin_SendMessage(v, RWM_DRAW, 0, 0);
        }
    }
    // The real imports return before the test ends, so no later test asks this one's session flag.
    uiimports_Set(&imports);
    c3_SetSelectedDCB(nullptr);
    c3_Shutdown();
}

namespace {
// The texts one draw of a window wrote.
std::vector<std::string> Drawn(RWin* w) {
    fontmgr_ClearRecord();
    rwin_SendMessage(w, RWM_DRAW, 0, 0);
    std::vector<std::string> out;
    for (int i = 0; i < fontmgr_GetRecordCount(); i++) out.push_back(fontmgr_GetRecord(i)->text);
    return out;
}
bool Has(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines)
        if (l == line) return true;
    return false;
}
// For lines whose values depend on the model or its animation, where only the label can be known
// beforehand.
bool HasPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
    for (const std::string& l : lines)
        if (l.compare(0, prefix.size(), prefix) == 0) return true;
    return false;
}
// The brackets show where each line ends, and a search for text followed by "]" finds it only at
// the end of a line.
std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += "[" + l + "]";
    return out;
}
}  // namespace

// The views of the selected object and of the camera show every line: the
// model, tracks, shade and radii; each kind of move target, the next point
// and the speed; the class and race, equipment, model layers and timers; the
// light, track, objects drawn and the clock.
TEST_F(C3DevWinTest, SelectedObjectAndCameraViewsShowTheirLines) {
    ASSERT_TRUE(c3_Init());
    DCB* troop = Make(kTroop, 10.5f, 10.5f);
    DCB* other = Make(kTroop, 14.5f, 10.5f);
    ASSERT_NE(troop, nullptr);
    ASSERT_NE(other, nullptr);
    c3_SetSelectedDCB(troop);
    // Tags 0 and 3 are set and the two between stay zero, so the line must read "7 0 0 2" and not
    // skip the empty ones.
    troop->extra->scriptTags[0] = 7;
    troop->extra->scriptTags[3] = 2;
    dcbs_GetVisual(troop)->color = 0xFF102030u;
    // The speed is fixed point with 16 fraction bits: 0x8000 / 0x10000 = 0.5, shown below as
    // 0.5000.
    troop->extra->currentSpeed = 0x8000;  // half a cell a frame
    troop->extra->inMotion = 1;
    troop->extra->nextCellX = 11;
    troop->extra->nextCellY = 12;

    std::vector<std::string> lines = Drawn(c3dev_OpenWindow("selected"));
    char identity[128];
    snprintf(identity, sizeof identity, "%s, ID: %i, Groups: 7 0 0 2", troop->def->name, troop->id);
    EXPECT_TRUE(Has(lines, identity)) << Joined(lines);
    for (const char* prefix : {"(", "One Shot Track: ", "Looping Track: ", "Anim: ", "Bounding Sphere Radius: ",
                               "Bounding Cylinder Radius: ", "facing: "})
        EXPECT_TRUE(HasPrefix(lines, prefix)) << prefix << " in " << Joined(lines);
    EXPECT_TRUE(Has(lines, "Shade: FF102030")) << Joined(lines);
    char footprint[64];
    snprintf(footprint, sizeof footprint, "widthgcu: %i, heightgcu: %i", troop->footprintWidth, troop->footprintHeight);
    EXPECT_TRUE(Has(lines, footprint)) << Joined(lines);

    // Every case gets the same target, cell and range, so the type alone decides the line: type 1
    // shows the cell and range, type 2 the object with its range, type 3 the object without it,
    // and 9 stands for a type the view doesn't know.
    struct MoveCase {
        int type;
        std::string line;
    } moves[] = {
        {0, "  Move Target: Null"},
        {1, "  Move Target: 20, 21 (3)"},
        {2, std::string("  Move Target: ") + other->def->name + " (" + std::to_string(other->id) + "/3)"},
        {3, std::string("  Move Target: ") + other->def->name + " (away from) (" + std::to_string(other->id) + ")"},
        {9, "  Move Target: Unknown Type"},
    };
    // One window serves all the cases, so the view must read the object afresh at each draw.
    RWin* behaviour = c3dev_OpenWindow("behaviour");
    for (const MoveCase& m : moves) {
        troop->extra->moveTargetType = m.type;
        troop->extra->moveTarget = other;
        troop->extra->moveTargetX = 20;
        troop->extra->moveTargetY = 21;
        troop->extra->moveRange = 3;
        lines = Drawn(behaviour);
        EXPECT_TRUE(Has(lines, m.line)) << m.type << ": " << Joined(lines);
    }
    // These lines come from the last draw, with the unknown type 9: the next point and the speed
    // don't depend on the kind of target.
    EXPECT_TRUE(Has(lines, "    Next Point: 11, 12")) << Joined(lines);
    EXPECT_TRUE(Has(lines, "Delay Timer: 0, Speed: 0.5000")) << "the left column" << Joined(lines);
    EXPECT_TRUE(Has(lines, "Speed: 0.5000")) << "the right column" << Joined(lines);
    EXPECT_TRUE(HasPrefix(lines, "Plist: 0, CRadius = ")) << Joined(lines);
    EXPECT_TRUE(Has(lines, "  Onset: 0, All:0")) << Joined(lines);
    // The next cell still holds 11, 12; the motion flag alone makes the view say None.
    troop->extra->inMotion = 0;
    troop->extra->queueCount = 2;
    lines = Drawn(behaviour);
    EXPECT_TRUE(Has(lines, "    Next Point: None")) << Joined(lines);
    EXPECT_TRUE(HasPrefix(lines, "Command: ") && Joined(lines).find(" (2)]") != std::string::npos)
        << "the queued count follows the command" << Joined(lines);
    // The count was raised with no commands put in the queue, so it goes back to 0 before the
    // object is used further.
    troop->extra->queueCount = 0;

    troop->extra->interactionTarget = other;
    lines = Drawn(c3dev_OpenWindow("team"));
    char level[160];
    snprintf(level, sizeof level, "%i, %s, %s, HP: %i", troop->extra->level,
             objdef_GetClassName(troop->extra->charclass), objdef_GetRaceName(troop->extra->race),
             troop->extra->hitPoints);
    EXPECT_TRUE(Has(lines, level)) << Joined(lines);
    for (const char* line : {"Equipment:", "  Model layer 0:", "  Model layer 1:", "Timers:"})
        EXPECT_TRUE(Has(lines, line)) << line << " in " << Joined(lines);
    EXPECT_TRUE(HasPrefix(lines, "  P: ")) << Joined(lines);
    EXPECT_TRUE(HasPrefix(lines, "State: ")) << Joined(lines);
    EXPECT_FALSE(Has(lines, "No Target")) << "the target's column";
    troop->extra->interactionTarget = nullptr;
    EXPECT_TRUE(Has(Drawn(c3dev_OpenWindow("team")), "No Target"));

    // A camera object: the light the tint lets through and its track place.
    c3_SetPlayerCamera(other);
    // The light is what the tint leaves: (1 - 0.3) * 100 = 70%. The camera's zoom is the number
    // shown as Track.
    other->extra->camera.tintAlpha = 0.3f;
    other->extra->camera.zoom = 1.25f;
    lines = Drawn(c3dev_OpenWindow("camera"));
    EXPECT_TRUE(Has(lines, " Light Level: 70%")) << Joined(lines);
    EXPECT_TRUE(Has(lines, " Track: 1.25")) << Joined(lines);
    c3_SetPlayerCamera(nullptr);

    MissionData* m = mission_GetDataForTest();
    struct ClockCase {
        int seconds, day;
        const char* line;
    } clocks[] = {{43200, 1, "Time: 12:00 (Day)"}, {3 * 3600 + 25 * 60 + 59, 0, "Time: 03:25 (Night)"}};
    // 43200 / 3600 is 12:00. The second time has 59 seconds left over, which are dropped and not
    // rounded up to 03:26. Day or Night follows the separate flag and not the hour.
    RWin* camera = c3dev_OpenWindow("camera");
    for (const ClockCase& c : clocks) {
        m->timeOfDay = c.seconds;
        m->daytime = c.day;
        m->renderedObjectCount = 17;
        lines = Drawn(camera);
        EXPECT_TRUE(Has(lines, c.line)) << Joined(lines);
        EXPECT_TRUE(Has(lines, "DCBs Rendered: 17")) << Joined(lines);
    }
    m->renderedObjectCount = 0;
    // The selection is cleared while the objects still exist, before the interface and then the
    // world are shut down.
    c3_SetSelectedDCB(nullptr);
    c3_Shutdown();
}

TEST_F(C3DevWinTest, DevwindowCommandExistsOnlyInADeveloperRun) {
    int posted = console_GetPostedCount();
    console_RunLine("devwindow nosuch");
    // An unknown command posts no message, so an unchanged count shows that the name was not
    // recognised at all.
    EXPECT_EQ(console_GetPostedCount(), posted) << "without ORU_DEV_WINDOWS=1 there is no such command";

    // The console was started in SetUp without the variable, so the command must look at it when
    // it runs and not once at the start.
    setenv("ORU_DEV_WINDOWS", "1", 1);
    console_RunLine("devwindow nosuch");
    EXPECT_STREQ(console_GetLastMessage(), "devwindow: unknown window nosuch");
    int windows = rwin_GetWindowCount();
    console_RunLine("devwindow interface");
    EXPECT_GT(rwin_GetWindowCount(), windows);
    // Opening a window directly works with or without the variable, as the other tests do; it
    // guards only the console command.
    const char* all[] = {"objects", "upgrades",  "buildings", "fonts",     "track", "sounds",
                         "camera",  "interface", "selected",  "behaviour", "slots", "team"};
    for (const char* name : all) {
        RWin* w = c3dev_OpenWindow(name);
        ASSERT_NE(w, nullptr) << name;
        rwin_SendMessage(w, RWM_DRAW, 0, 0);  // nothing selected: drawn without a fault
    }
}
