// The mission view's input and the player's orders: selection by click, box
// and type, the cursor modes, the default order, the mission's keys, and that
// every order is a player command of the local team in the queue (what the
// peers and replays see), never one naming an object of this machine alone,
// and none while a replay plays back.
//
// The view is a flat stand-in: a cell is 10 pixels, so an object at cell
// (x, y) shows at pixel (10x, 10y) on a 500 x 480 view and the ground under pixel (px, py) is
// cell (px / 10, py / 10); an object is under the pointer within 5 pixels.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/play/gameframe.h"
#include "game/play/gameloop.h"
#include "game/play/imports.h"
#include "game/play/missionsetup.h"
#include "game/play/player.h"
#include "game/sim/dcbs.h"
#include "game/sim/ground_fixture.h"
#include "game/sim/spell.h"
#include "game/sim/teammgr.h"
#include "game/ui/automap.h"
#include "game/ui/c3.h"
#include "game/ui/c3cam.h"
#include "game/ui/c3cmd.h"
#include "game/ui/c3hud.h"
#include "game/ui/c3input.h"
#include "game/ui/c3show.h"
#include "game/ui/groupmgr.h"
#include "game/ui/imports.h"
#include "game/ui/rwin.h"
#include "game/view/dcbdraw.h"
#include "platform/win32/winuser.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "shared/data/buildtree.h"
#include "shared/data/equipment.h"
#include "shared/data/playerprofile.h"
#include "shared/data/spells.h"
#include "shared/render/primitive.h"
#include "shared/render/view.h"
#include "shared/sound/sound.h"
#include "shared/world/terrain.h"

using namespace objtest;

namespace {

constexpr int kHarvester = 132;  // Mule Train
constexpr int kPlatMine = 385;
constexpr int kScale = 10;

// Positions are 16.16 fixed point, so dividing by 65536 gives cells and kScale turns them into
// pixels. An object that At puts in cell 10 stands at 10.5 and lands on pixel 105. The result is 1
// for each object, so this flat view has nothing out of sight; the view's edges come from the size
// given with the hooks.
int Project(const DCB* d, float* sx, float* sy) {
    *sx = (float)d->x / 65536.0f * kScale;
    *sy = (float)d->y / 65536.0f * kScale;
    return 1;
}
// Looks through the four partitions in the order of the list and keeps the last match, so of two
// objects within reach of the pointer the one found later wins, whichever is nearer. Returns null
// when nothing is close enough, which the input code takes as open ground.
DCB* PickUnder(int x, int y) {
    DCB* best = nullptr;
    static const int kinds[] = {OBJDEF_TYPE_OBJECT, OBJDEF_TYPE_BUILDING, OBJDEF_TYPE_PROP, OBJDEF_TYPE_WALL};
    for (int kind : kinds) {
        DCB* start = dcbs_GetPartitionStart(kind);
        for (int i = 0; start && i < dcbs_GetPartitionSize(kind); i++) {
            DCB* d = &start[i];
            float sx, sy;
            // A slot with kind 0 is empty and its position means nothing, so it is passed over
            // before it is projected.
            if (d->kind == 0 || !Project(d, &sx, &sy)) continue;
            // The reach is 5 pixels on each axis with the edge included: an object at pixel 105 is
            // hit from 100 to 110. Neighbours one cell apart are 10 pixels apart, so a pointer
            // right between them touches both.
            if (std::abs(sx - x) <= 5 && std::abs(sy - y) <= 5) best = d;
        }
    }
    // The placement ghost stands outside the partitions but is under the pointer too.
    DCB* ghost = c3_GetPlacementGhost();
    float sx, sy;
    // Tested last, so the ghost wins over an object standing at the same place. Orders given while
    // a building is being placed can therefore meet the ghost as their target.
    if (ghost && Project(ghost, &sx, &sy) && std::abs(sx - x) <= 5 && std::abs(sy - y) <= 5) best = ghost;
    return best;
}
// Integer division drops the rest, so pixel (205, 155) is cell (20, 15), and so is each pixel from
// (200, 150) to (209, 159). There is no check against the map's edge; the tests keep their points
// on the ground.
int Ground(int x, int y, int* cx, int* cy) {
    *cx = x / kScale;
    *cy = y / kScale;
    return 1;
}

// The keyboard as the input code sees it. A held key has its top bit set, as in the Win32 key
// state calls, which is why the tests write 0x8000 and not 1. The variables outlive a test, so
// SetUp clears them and each test sets them back to 0 right after its key press.
int16_t shiftHeld, ctrlHeld;
// Handed to c3_SetModifierReader, so that the result does not depend on what is really held down
// on the machine running the tests. Other keys read as released.
int16_t Modifiers(int key) {
    if (key == VK_SHIFT) return shiftHeld;
    if (key == VK_CONTROL) return ctrlHeld;
    return 0;
}

// Builds a small mission with team 1 as the local team, puts the flat view's hooks in place and
// offers helpers for making objects, selecting them and reading back the queued commands. Tests
// drive the input code by window messages or by direct calls, then look at the selection, the
// cursor mode and the queue, all of which are global and have to be reset between tests.
class C3InputTest : public GroundTest {
protected:
    C3InputTest() : GroundTest(64) {}
    // The ground and the object store come first, because the later calls work on them. The
    // command queue, the groups, the sound record and the modifier keys are then emptied, so that
    // a test can count from zero.
    void SetUp() override {
        GroundTest::SetUp();
        BuildGround();
        // A fatal failure here makes the test framework skip the test's body, so no test runs on
        // an interface that failed to start.
        ASSERT_TRUE(c3_Init());
        c3_SetLocalPlayer(0, 1, 1);
        // Mode 1 is the one in which the map takes input; in mode 2 a request for a cursor mode is
        // refused.
        c3_SetHUDMode(1);
        player_InitMission();
        groupmgr_BeginMission(0);
        sound_ClearRequests();
        // The last two values are the view's width and height in pixels. Selecting by type on
        // screen depends on them: an object at pixel 555 lies outside the 500.
        C3PickHooks hooks = {Project, PickUnder, Ground, 500, 480};
        c3_SetPickHooks(&hooks);
        shiftHeld = ctrlHeld = 0;
        c3_SetModifierReader(Modifiers);
        // Works on a copy and writes it back, so that the rest of the mission's setup stays as it
        // was.
        MissionSetup s = *missionsetup_Get();
        // Playback stops orders from being issued and recording stops direct placement. Some tests
        // below end with one of these bits still set, so each test has to start by clearing both.
        s.flags &= ~(uint32_t)(PLAYER_SETUP_PLAYBACK | PLAYER_SETUP_RECORD);
        missionsetup_Set(&s);
    }
    // Undoes SetUp roughly backwards. The running cursor mode ends while the hooks are still in
    // place, the selection is dropped while its objects still exist, and the mission ends before
    // the interface shuts down and the base class takes the ground away.
    void TearDown() override {
        c3_EndCursorMode();
        c3_SetPickHooks(nullptr);
        c3_SetModifierReader(nullptr);
        groupmgr_ClearSelection();
        player_InitMission();
        c3_EndMission();
        c3_Shutdown();
        GroundTest::TearDown();
    }
    // Puts the object at the middle of its cell, so that shifting its position right by 16 gives
    // the cell back and its pixel ends in 5. The check is an EXPECT because the fatal form needs a
    // function that returns void; a null result therefore still reaches the caller. Team 1, the
    // default, is the local team.
    static DCB* At(int def, int cellX, int cellY, int team = 1) {
        DCB* d = Make(def, (float)cellX + 0.5f, (float)cellY + 0.5f, team);
        EXPECT_NE(d, nullptr) << def;
        return d;
    }
    // Multiplies before shifting so that the half cell survives: 10.5 is 688128, times 10 is
    // 6881280, and shifted by 16 that is pixel 105. Shifting first would give 100. The farthest
    // object used here, in cell 55, gives 36372480, well within 32 bits.
    static uint32_t Px(const DCB* d) { return c3_PackPoint(d->x * kScale >> 16, d->y * kScale >> 16); }
    // Members come in the group manager's order, which need not be the order they were added in.
    // Tests that care about who is selected, and not in which order, compare through Ids or sort
    // first.
    static std::vector<DCB*> Selection() {
        std::vector<DCB*> s;
        for (int i = 0; i < groupmgr_GetSelectionCount(); i++) s.push_back(groupmgr_GetSelectedMember(i));
        return s;
    }
    // Goes straight to the group manager and past the click code, so a test can set up a selection
    // without the clicking rules or the voice of a clicked unit getting in its way.
    static void Select(std::vector<DCB*> objects) {
        groupmgr_ClearSelection();
        for (DCB* d : objects) groupmgr_AddToSelection(d);
    }
    // Returns copies, so the commands a test has read stay as they were when it then empties the
    // queue with player_InitMission for its next step.
    static std::vector<PlayerCommand> Commands() {
        std::vector<PlayerCommand> c;
        for (int i = 0; i < player_GetCommandCount(); i++) c.push_back(*player_GetCommand(i));
        return c;
    }
    // Ids as a sorted list: the group manager keeps its own member order.
    static std::string Join(std::vector<int> ids) {
        // Sorts the numbers and not their text, so 9 comes before 10. The vector came by value, so
        // the caller's order is untouched.
        std::sort(ids.begin(), ids.end());
        std::string s;
        for (size_t i = 0; i < ids.size(); i++) s += (i ? "," : "") + std::to_string(ids[i]);
        return s;
    }
    // Gives a command's objects in the same form as the overload for objects, so the two can be
    // compared as strings and a failure prints readable ids.
    static std::string Ids(const PlayerCommand& c) {
        std::vector<int> ids(c.ids, c.ids + c.count);
        // A command for a single object may hold its id in the first place and leave the count at
        // 0, as the Cancel line in the command line test does. Without this step such a command
        // would look as if it named nobody.
        if (c.count == 0 && c.ids[0]) ids.push_back(c.ids[0]);
        return Join(ids);
    }
    static std::string Ids(std::vector<DCB*> objects) {
        std::vector<int> ids;
        for (DCB* d : objects) ids.push_back(d->id);
        return Join(ids);
    }
    // A press at one point and a release at another, with the draws between.
    static void Drag(uint32_t from, uint32_t to, uint32_t buttons = 0) {
        // The messages are the press (105), the pointer's move (103), a drawn frame (115) and the
        // release (106). The frame has to come between the move and the release, as in the game,
        // since the drag is followed up from frame to frame; the frame itself carries no buttons
        // and no point.
        c3_MapWndProc(nullptr, 105, buttons, from);
        c3_MapWndProc(nullptr, 103, buttons, to);
        c3_MapWndProc(nullptr, 115, 0, 0);
        c3_MapWndProc(nullptr, 106, buttons, to);
    }
};

}  // namespace

// ---------------------------------------------------------------------------
// Selection

TEST_F(C3InputTest, APressWithinSixPixelsSelectsTheObjectAndALargerMoveDrawsTheBox) {
    DCB* a = At(kTroop, 10, 10);
    DCB* b = At(kTroop, 12, 10);
    uint32_t p = Px(a);
    // The troop is at pixel (105, 105), so the release is at (111, 111), exactly on the limit. The
    // click still takes the object that was under the press, although (111, 111) is already more
    // than 5 pixels away from it.
    Drag(p, c3_PackPoint(c3_PointX(p) + 6, c3_PointY(p) + 6));
    EXPECT_EQ(Selection(), std::vector<DCB*>({a})) << "a move of 6 pixels is still a click";
    EXPECT_EQ(c3_GetCursorMode(), 0);

    // From a's place to beyond b: the box takes both.
    c3_MapWndProc(nullptr, 105, 0, c3_PackPoint(95, 95));
    // The troops are at pixels (105, 105) and (125, 105), both inside the box from (95, 95) to
    // (130, 110). The press itself was on open ground, more than 5 pixels from either of them.
    c3_MapWndProc(nullptr, 103, 0, c3_PackPoint(130, 110));
    c3_MapWndProc(nullptr, 115, 0, 0);
    EXPECT_EQ(c3_GetCursorMode(), C3_MODE_DRAG_BOX);
    int x0, y0, x1, y1;
    ASSERT_TRUE(c3_GetDragBox(&x0, &y0, &x1, &y1));
    EXPECT_EQ(std::vector<int>({x0, y0, x1, y1}), std::vector<int>({95, 95, 130, 110}));
    // With its window the frame draws the outline and flushes it at once.
    RWin view = {};
    // Emptied just before the frame, so that the one flush counted below can come only from the
    // outline. The frames before this one passed no window.
    primitive_ClearRecord();
    c3_MapWndProc(&view, 115, 0, 0);
    EXPECT_EQ(primitive_GetFlushCount(), 1);
    c3_MapWndProc(nullptr, 106, 0, c3_PackPoint(130, 110));
    EXPECT_EQ(Ids(Selection()), Ids({a, b}));
    EXPECT_EQ(c3_GetCursorMode(), 0);
    EXPECT_EQ(player_GetCommandCount(), 0) << "selecting orders nothing";
}

// The hovered list: the object under the pointer, nothing over open
// ground, and while the box is out every own unit inside it.
TEST_F(C3InputTest, TheHoveredListFollowsThePointerAndTheBox) {
    DCB* a = At(kTroop, 10, 10);
    DCB* b = At(kTroop, 12, 10);
    DCB* foe = At(kTroop, 11, 11, 2);
    ASSERT_NE(foe, nullptr);
    c3_MapWndProc(nullptr, 103, 0, Px(a));
    // The list is read after a refresh, which works it out anew from the last pointer position and
    // the cursor mode. The expectations below would otherwise look at the list of an earlier
    // moment.
    c3_RefreshHovered();
    ASSERT_EQ(c3_GetHoveredCount(), 1);
    EXPECT_EQ(c3_GetHoverDCB(), a);
    c3_MapWndProc(nullptr, 103, 0, c3_PackPoint(300, 300));
    c3_RefreshHovered();
    EXPECT_EQ(c3_GetHoveredCount(), 0) << "open ground";

    c3_MapWndProc(nullptr, 105, 0, c3_PackPoint(95, 95));
    // This box reaches down to 120 so that the foe at pixel (115, 115) is inside it as well. It is
    // left out because of its team and not because of its place.
    c3_MapWndProc(nullptr, 103, 0, c3_PackPoint(130, 120));
    c3_MapWndProc(nullptr, 115, 0, 0);
    ASSERT_EQ(c3_GetCursorMode(), C3_MODE_DRAG_BOX);
    c3_RefreshHovered();
    std::vector<DCB*> hovered;
    for (int i = 0; i < c3_GetHoveredCount(); i++) hovered.push_back(c3_GetHovered(i));
    EXPECT_EQ(Ids(hovered), Ids({a, b})) << "the own units in the box, not the foe";
    c3_MapWndProc(nullptr, 106, 0, c3_PackPoint(130, 120));
}

// The box's click sounds go through the sound layer's record as every
// other sound does: cached sound 1 when the box starts, 2 when it ends, both
// effects.
TEST_F(C3InputTest, TheBoxsClickSoundsAreRecorded) {
    At(kTroop, 10, 10);
    // With the record empty, request 0 is the first sound the drag makes, and the checks on it
    // need no search.
    sound_ClearRequests();
    c3_MapWndProc(nullptr, 105, 0, c3_PackPoint(95, 95));
    c3_MapWndProc(nullptr, 103, 0, c3_PackPoint(130, 110));
    c3_MapWndProc(nullptr, 115, 0, 0);
    ASSERT_EQ(c3_GetCursorMode(), C3_MODE_DRAG_BOX);
    ASSERT_GE(sound_GetRequestCount(), 1);
    EXPECT_EQ(sound_GetRequest(0)->kind, SOUND_REQUEST_FILE);
    EXPECT_EQ(sound_GetRequest(0)->event, C3_SOUND_DRAG_START);
    EXPECT_EQ(sound_GetRequest(0)->category, SOUND_CATEGORY_EFFECTS);
    c3_MapWndProc(nullptr, 106, 0, c3_PackPoint(130, 110));
    bool ended = false;
    // Searches the whole record, as the release may cause other sounds around this one. The loop
    // is bounded by SOUND_KEPT too, since the count of requests may be larger than the number of
    // them that can be read back.
    for (int i = 0; i < sound_GetRequestCount() && i < SOUND_KEPT; i++)
        ended = ended ||
                (sound_GetRequest(i)->kind == SOUND_REQUEST_FILE && sound_GetRequest(i)->event == C3_SOUND_DRAG_END);
    EXPECT_TRUE(ended) << "the box's end is heard";
}

TEST_F(C3InputTest, ClicksKeepRemoveAndReplaceTheSelection) {
    DCB* a = At(kTroop, 10, 10);
    DCB* b = At(kTroop, 12, 10);
    DCB* building = At(kBuilding, 20, 20);
    DCB* enemy = At(kTroop, 30, 30, 2);
    // The steps build on each other: {a, b} is kept by the click on empty ground, becomes {a},
    // stays {a} through the enemy, becomes {building} and ends as {a}. Moving or dropping a step
    // changes what the next one starts from.
    Select({a, b});
    c3_SelectAt(400, 400, 0);
    EXPECT_EQ(Ids(Selection()), Ids({a, b})) << "empty ground keeps the selection";
    // The last argument stands for Shift. It takes out a member that is already selected, while
    // the same flag on a building further down does not add the building to the units.
    c3_SelectAt(c3_PointX(Px(b)), c3_PointY(Px(b)), 1);
    EXPECT_EQ(Ids(Selection()), Ids({a})) << "Shift-click removes a member";
    c3_SelectAt(c3_PointX(Px(enemy)), c3_PointY(Px(enemy)), 0);
    EXPECT_EQ(Ids(Selection()), Ids({a})) << "another team's object is shown, not selected";
    EXPECT_EQ(c3_GetSelectedDCB(), enemy);
    sound_ClearRequests();
    c3_SelectAt(c3_PointX(Px(building)), c3_PointY(Px(building)), 1);
    EXPECT_EQ(Ids(Selection()), Ids({building})) << "a building replaces selected units, even with Shift";
    ASSERT_GE(sound_GetRequestCount(), 1);
    EXPECT_EQ(sound_GetRequest(0)->kind, SOUND_REQUEST_BUILDING);
    EXPECT_EQ(sound_GetRequest(0)->event, 1) << "the building's selected sound";
    sound_ClearRequests();
    c3_SelectAt(c3_PointX(Px(a)), c3_PointY(Px(a)), 0);
    ASSERT_GE(sound_GetRequestCount(), 1);
    EXPECT_EQ(sound_GetRequest(0)->kind, SOUND_REQUEST_UNIT);
    EXPECT_EQ(sound_GetRequest(0)->object, a);
    EXPECT_EQ(sound_GetRequest(0)->event, 1) << "the unit's select voice";
    EXPECT_EQ(Ids(Selection()), Ids({a})) << "a unit replaces a selected building";
}

TEST_F(C3InputTest, BoxRules) {
    // Each row places its objects side by side, draws one box over all of them and names by index
    // those that should end up selected. The three lists belong together: defs and harvesting have
    // one entry for each object, and want points into defs.
    struct Case {
        const char* what;
        std::vector<int> defs;         // placed at cells 10, 12, 14 ... of row 10
        std::vector<bool> harvesting;  // harvesters at work
        std::vector<int> want;         // indexes selected
    } cases[] = {
        {"units and harvesters at work: the units", {kTroop, kHarvester, kTroop}, {false, true, false}, {0, 2}},
        {"idle harvesters come with the units", {kTroop, kHarvester}, {false, false}, {0, 1}},
        {"only harvesters: all of them", {kHarvester, kHarvester}, {true, true}, {0, 1}},
        {"buildings are not taken with units", {kTroop, kBuilding}, {false, false}, {0}},
        {"only buildings: the buildings", {kBuilding}, {false}, {0}},
    };
    for (const Case& c : cases) {
        std::vector<DCB*> placed;
        for (size_t i = 0; i < c.defs.size(); i++) {
            // The objects stand two cells apart, at pixels 105, 125 and 145, so none is within the
            // picking reach of another.
            DCB* d = At(c.defs[i], 10 + 2 * (int)i, 10);
            // A harvester counts as working when its current command is of kind 3. Setting the
            // field directly saves running the simulation until it has found something to do.
            if (c.harvesting[i]) d->extra->command.kind = 3;
            placed.push_back(d);
        }
        groupmgr_ClearSelection();
        // The right edge grows with the row: one object gives 120, three give 160, past the last
        // one at 145. From 90 to 110 the height covers the row's pixel 105.
        c3_SelectInBox(90, 90, 100 + 20 * (int)c.defs.size(), 110, 0);
        std::vector<DCB*> want;
        for (int i : c.want) want.push_back(placed[i]);
        std::vector<DCB*> got = Selection();
        // Both sides are sorted by address, because only membership matters and the group manager
        // keeps an order of its own.
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << c.what;
        // Clears the row of cells for the next case. An object left behind would stand inside the
        // next box and change which rule applies.
        for (DCB* d : placed) dcbs_RemoveDCB(d);
    }
    At(kTroop, 10, 10);
    // The last case left its selection behind, and it has to go first, so that the count of 0 says
    // something about this box alone.
    groupmgr_ClearSelection();
    c3_SelectInBox(100, 90, 100, 120, 0);
    EXPECT_EQ(groupmgr_GetSelectionCount(), 0) << "a zero-width box selects nothing";
}

TEST_F(C3InputTest, TheBoxFocusIsTheHighestRankingUnit) {
    DCB* troop = At(kTroop, 10, 10);
    DCB* knight = At(kKnight, 12, 10);
    DCB* kest = At(kKest, 14, 10);
    // The box covers pixels 105, 125 and 145, so all three are taken and the rank alone decides
    // the focus. The Kest comes before the knight, and the knight before the troop, as the second
    // box shows once the Kest is gone.
    c3_SelectInBox(90, 90, 160, 110, 0);
    EXPECT_EQ(groupmgr_GetSelectionFocus(), kest);
    dcbs_RemoveDCB(kest);
    c3_SelectInBox(90, 90, 160, 110, 0);
    EXPECT_EQ(groupmgr_GetSelectionFocus(), knight);
    (void)troop;
}

TEST_F(C3InputTest, CtrlClickAndDoubleClickSelectByTypeOnScreen) {
    DCB* a = At(kTroop, 10, 10);
    DCB* b = At(kTroop, 30, 30);
    DCB* other = At(kKnight, 12, 10);
    DCB* offScreen = At(kTroop, 55, 10);  // pixel 555: outside the 500-pixel view
    DCB* enemy = At(kTroop, 14, 10, 2);
    // Ctrl travels here as a bit of the message's buttons and not through the modifier reader. The
    // result leaves out the knight for its type, the troop at pixel 555 for its place and the
    // enemy for its team.
    c3_MapWndProc(nullptr, 105, C3_BUTTON_CTRL, Px(a));
    c3_MapWndProc(nullptr, 106, C3_BUTTON_CTRL, Px(a));
    EXPECT_EQ(Ids(Selection()), Ids({a, b}));
    groupmgr_ClearSelection();
    // Message 107 is the double click. It arrives without a press before it and has to select by
    // type on its own, with no modifier held.
    c3_MapWndProc(nullptr, 107, 0, Px(b));
    EXPECT_EQ(Ids(Selection()), Ids({a, b}));
    (void)other, (void)offScreen, (void)enemy;
}

// ---------------------------------------------------------------------------
// Modes

TEST_F(C3InputTest, ARequestWhileAModeRunsIsRefusedAndARightReleaseCancels) {
    DCB* a = At(kTroop, 10, 10);
    Select({a});
    // Starting from no mode, this request is granted. The two after it are refused and have to
    // leave this mode and its cursor untouched.
    ASSERT_TRUE(c3_SetCursorMode(C3_MODE_TARGETING, 5, 0));
    EXPECT_STREQ(c3_GetCursorName(), "Cursor_Move.tga");
    EXPECT_FALSE(c3_SetCursorMode(C3_MODE_ROTATE, 0, 0));
    EXPECT_FALSE(c3_SetCursorMode(C3_MODE_DRAG_BOX, 0, 0)) << "the box only grows out of a press";
    EXPECT_EQ(c3_GetCursorMode(), C3_MODE_TARGETING);
    c3_MapWndProc(nullptr, 109, 0, c3_PackPoint(300, 300));
    EXPECT_EQ(c3_GetCursorMode(), 0);
    EXPECT_EQ(player_GetCommandCount(), 0) << "the right release cancels instead of ordering";
    // The mode has already ended by the right release, so the refusal that follows comes from the
    // HUD mode and not from a mode still running. SetUp puts mode 1 back for the next test.
    c3_SetHUDMode(2);
    EXPECT_FALSE(c3_SetCursorMode(C3_MODE_TARGETING, 5, 0)) << "HUD mode 2 takes no map input";
}

TEST_F(C3InputTest, AbilityTargetingOnNothingEndsWithoutACommand) {
    DCB* a = At(kKest, 10, 10);
    Select({a});
    c3_BeginTargeting(C3_TARGET_ABILITY0, 1, a);
    ASSERT_EQ(c3_GetCursorMode(), C3_MODE_TARGETING);
    EXPECT_STREQ(c3_GetCursorName(), "Cursor_SingleSpell.tga");
    // There is only ground at (400, 400). An ability that needs an object has nothing to act on
    // there, so the press ends the mode instead of waiting for a better one.
    c3_MapWndProc(nullptr, 105, 0, c3_PackPoint(400, 400));
    EXPECT_EQ(c3_GetCursorMode(), 0);
    EXPECT_EQ(player_GetCommandCount(), 0);
    // The object the targeting was begun with is let go together with the mode, so no later click
    // can still act for it.
    EXPECT_EQ(c3_GetTargetingDCB(), nullptr);
}

TEST_F(C3InputTest, EscapeDuringTargetingOnlyCancels) {
    DCB* a = At(kTroop, 10, 10);
    Select({a});
    c3_HandleKeyDown('M', 0);
    ASSERT_EQ(c3_GetCursorMode(), C3_MODE_TARGETING);
    // The answer 1 means that the key was used up. Escape has other meanings too, such as skipping
    // a cinematic, and cancelling the targeting comes before them.
    EXPECT_EQ(c3_HandleKeyDown(VK_ESCAPE, 0), 1);
    EXPECT_EQ(c3_GetCursorMode(), 0);
    EXPECT_EQ(player_GetCommandCount(), 0);
}

TEST_F(C3InputTest, TargetingKeysGiveTheirCommands) {
    DCB* a = At(kTroop, 10, 10);
    DCB* b = At(kTroop, 11, 10);
    DCB* enemy = At(kTroop, 30, 30, 2);
    (void)enemy;
    Select({a, b});
    struct Case {
        uint32_t key;
        int16_t ctrl;
        int kind;
    } cases[] = {{'M', 0, PLAYER_CMD_MOVETO},
                 {'A', 0, PLAYER_CMD_ADVANCE},
                 {'P', 0, PLAYER_CMD_PATROL},
                 {'G', 0, PLAYER_CMD_GUARD}};
    for (const Case& c : cases) {
        // Empties the queue, so that each key is checked against exactly one command. The
        // selection stays as it is and serves all four keys.
        player_InitMission();
        ctrlHeld = c.ctrl;
        c3_HandleKeyDown(c.key, 0);
        ctrlHeld = 0;
        // The press alone gives the order and ends the mode; no release is needed. Pixel (205,
        // 155) is cell (20, 15).
        c3_MapWndProc(nullptr, 105, 0, c3_PackPoint(205, 155));
        std::vector<PlayerCommand> got = Commands();
        ASSERT_EQ(got.size(), 1u) << (char)c.key;
        EXPECT_EQ(got[0].kind, c.kind) << (char)c.key;
        EXPECT_EQ(got[0].team, 1);
        EXPECT_EQ(got[0].issuedByUser, 1);
        EXPECT_EQ(Ids(got[0]), Ids({a, b})) << (char)c.key;
        EXPECT_EQ(got[0].x, 20);
        EXPECT_EQ(got[0].y, 15);
        EXPECT_EQ(c3_GetCursorMode(), 0);
    }
}

// A click marker stands at the centre of the cell the order went to, from
// the default order and from move targeting alike.
TEST_F(C3InputTest, TheClickMarkerStandsOnTheOrderedCell) {
    DCB* a = At(kTroop, 10, 10);
    Select({a});
    // Looks for the marker among the local slots, which belong to this machine and are not part of
    // the shared simulation. It returns the last one found, or null, so a test has to remove one
    // marker before it looks for the next.
    auto marker = []() -> const DCB* {
        const DCB* found = nullptr;
        for (int i = 0; i < DCBS_LOCAL_SLOTS; i++) {
            const DCB* d = &dcbs_GetLocalSlots()[i];
            if (d->kind != 0 && d->def && d->def->id == C3_DEF_CLICK_MARKER) found = d;
        }
        return found;
    };
    // Pixel 405 is cell 40, and the centre of that cell is 40 * 65536 + 32768 = 2654208, or 40.5
    // in cells. The marker has to sit there and not on the clicked pixel's own fraction of a cell.
    c3_IssueDefaultCommand(405, 405, 0, nullptr);  // cell 40, 40
    const DCB* m = marker();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->x, 40 * 65536 + 32768);
    EXPECT_EQ(m->y, 40 * 65536 + 32768);
    // Without this the search below could find the first marker again and compare the wrong place.
    dcbs_RemoveLocalDCB(const_cast<DCB*>(m));
    c3_HandleKeyDown('M', 0);
    c3_MapWndProc(nullptr, 105, 0, c3_PackPoint(205, 155));  // cell 20, 15
    m = marker();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->x, 20 * 65536 + 32768);
    EXPECT_EQ(m->y, 15 * 65536 + 32768);
}

// Guard-point targeting (the panel's button) guards the clicked cell in
// mode 4; Ctrl+A asks for force fire, which a group without a force-fire
// ability ends without a command; Y looks at the own buildings in turn.
TEST_F(C3InputTest, GuardPointForceFireAndBuildingCycling) {
    DCB* a = At(kTroop, 10, 10);
    DCB* b = At(kTroop, 11, 10);
    Select({a, b});
    // The panel's button reaches the same function, so the test needs no panel. No object is
    // passed, because the order goes to the whole selection.
    c3_BeginTargeting(C3_TARGET_GUARD_POINT, 9, nullptr);
    ASSERT_EQ(c3_GetTargetingCommand(), C3_TARGET_GUARD_POINT);
    c3_MapWndProc(nullptr, 105, 0, c3_PackPoint(205, 155));
    std::vector<PlayerCommand> got = Commands();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, PLAYER_CMD_GUARD);
    EXPECT_EQ(Ids(got[0]), Ids({a, b}));
    EXPECT_EQ(got[0].x, 20);
    EXPECT_EQ(got[0].y, 15);
    EXPECT_EQ(got[0].value, 4);
    EXPECT_EQ(c3_GetCursorMode(), 0);

    player_InitMission();
    // Ctrl turns the key for advancing into the one for force fire. It is released again before
    // the click, which shows that the mode remembers the choice and does not read the key a second
    // time.
    ctrlHeld = (int16_t)0x8000;
    c3_HandleKeyDown('A', 0);
    ctrlHeld = 0;
    EXPECT_EQ(c3_GetTargetingCommand(), C3_TARGET_FORCE_FIRE);
    c3_MapWndProc(nullptr, 105, 0, c3_PackPoint(205, 155));
    EXPECT_EQ(player_GetCommandCount(), 0) << "no member can force fire";
    EXPECT_EQ(c3_GetCursorMode(), 0);

    DCBPlacement p = Place(50.5f, 50.5f, 0);
    // The camera has a reserved id of this machine and does not take one from the shared range, so
    // that it cannot shift the ids of the units made after it.
    p.id = DCBS_ID_CAMERA;
    DCB* camera = dcbs_CreateNewDCB(Def(OBJDEF_ID_MISSION_CAMERA), &p, 1.0f);
    ASSERT_NE(camera, nullptr);
    c3_SetPlayerCamera(camera);
    At(kBuilding, 20, 20);
    At(kBuilding, 40, 20, 2);  // another team's
    At(kBuilding, 30, 30);
    std::vector<float> seen;
    // Three presses for two own buildings: the third has to come back to the first, giving 20.5,
    // 30.5 and 20.5. The other team's building would show up as 40.5.
    for (int i = 0; i < 3; i++) {
        c3_HandleKeyDown('Y', 0);
        seen.push_back(camera->extra->camera.lookX);
    }
    EXPECT_EQ(seen, std::vector<float>({20.5f, 30.5f, 20.5f})) << "own buildings, wrapping";
}

TEST_F(C3InputTest, ARefusedSiteKeepsTheGhostAndAnAcceptedOneQueuesBuild) {
    constexpr int kOutpost = 74;  // 3 x 3, no dependency
    ObjDef* def = Def(kOutpost);
    At(kHeadquarters, 30, 30);  // every building stands near the base
    At(kTroop, 20, 30);         // the refused site: taken
    c3_BeginBuildingPlacement(def);
    ASSERT_EQ(c3_GetCursorMode(), C3_MODE_PLACE_BUILDING);
    DCB* ghost = c3_GetPlacementGhost();
    ASSERT_NE(ghost, nullptr);
    EXPECT_EQ(ghost->id, DCBS_ID_GHOST);
    EXPECT_EQ(ghost->extra->team, 1);
    EXPECT_FLOAT_EQ(ghost->fade, 0.5f);
    // Moving the pointer and drawing a frame are two steps: the position is taken from the move,
    // and the ghost is set to it by the frame that follows.
    c3_MapWndProc(nullptr, 103, 0, c3_PackPoint(205, 305));
    c3_MapWndProc(nullptr, 115, 0, 0);  // the frame puts the ghost under the pointer
    // The ghost snaps to the cell's centre. Pixel 205 is cell 20, so its x is 20.5 in 16.16, which
    // is 1343488, whatever pixel of the cell the pointer is on.
    EXPECT_EQ(ghost->x, (20 << 16) + 0x8000);
    EXPECT_EQ(ghost->y, (30 << 16) + 0x8000);
    // Cleared so that request 0 below is the sound of the refusal.
    sound_ClearRequests();
    c3_MapWndProc(nullptr, 105, 0, c3_PackPoint(205, 305));
    EXPECT_EQ(c3_GetCursorMode(), C3_MODE_PLACE_BUILDING) << "the ghost stays";
    EXPECT_EQ(player_GetCommandCount(), 0);
    ASSERT_GE(c3_GetMessageLineCount(), 1);
    EXPECT_STREQ(c3_GetMessageLine(0)->text, text_GetText(575));
    EXPECT_EQ(c3_GetMessageLine(0)->type, 5);
    ASSERT_GE(sound_GetRequestCount(), 1);
    EXPECT_NE(std::string(sound_GetRequest(0)->path).find("GameMessage_61"), std::string::npos);

    // Cell (30, 40) is ten cells from the headquarters and has nobody standing on it. The same
    // placement goes on from the refused click, without being started again.
    c3_MapWndProc(nullptr, 103, 0, c3_PackPoint(305, 405));
    c3_MapWndProc(nullptr, 115, 0, 0);
    sound_ClearRequests();
    c3_MapWndProc(nullptr, 105, 0, c3_PackPoint(305, 405));
    EXPECT_EQ(c3_GetCursorMode(), 0);
    EXPECT_EQ(c3_GetPlacementGhost(), nullptr);
    // The one command found belongs to the second click, since the queue was not emptied after the
    // refused one.
    std::vector<PlayerCommand> got = Commands();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, PLAYER_CMD_BUILD);
    EXPECT_EQ(got[0].team, 1);
    EXPECT_EQ(got[0].value, kOutpost);
    EXPECT_EQ(got[0].x, 30);
    EXPECT_EQ(got[0].y, 40);
    ASSERT_GE(sound_GetRequestCount(), 1);
    EXPECT_NE(std::string(sound_GetRequest(0)->path).find("BuildingPlacement.wav"), std::string::npos);
    EXPECT_NE(std::string(sound_GetRequest(0)->path).find("buildings"), std::string::npos);
}

TEST_F(C3InputTest, DirectPlacementOnlyStandAloneWithoutAReplay) {
    ObjDef* def = Def(kTroop);
    struct Case {
        const char* what;
        uint32_t flags;
        bool made;
    } cases[] = {{"stand-alone", 0, true}, {"recording", PLAYER_SETUP_RECORD, false}};
    // Neither case queues a command, so a recording would hold no trace of an object made this way
    // and its replay would run without it. That is why the click makes nothing while recording,
    // though the mode ends in the same way.
    for (const Case& c : cases) {
        MissionSetup s = *missionsetup_Get();
        s.flags = c.flags;
        missionsetup_Set(&s);
        int before = 0;
        // Counts the slots in use before the placement begins. The ghost stands outside the
        // partitions, so it adds nothing to either count, and the difference is the number of real
        // objects made.
        for (int i = 0; i < DCBS_OBJECTS; i++) before += dcbs_GetPartitionStart(OBJDEF_TYPE_OBJECT)[i].kind != 0;
        c3_BeginObjectPlacement(def);
        ASSERT_EQ(c3_GetCursorMode(), C3_MODE_PLACE_OBJECT) << c.what;
        c3_MapWndProc(nullptr, 105, 0, c3_PackPoint(305, 305));
        int after = 0;
        for (int i = 0; i < DCBS_OBJECTS; i++) after += dcbs_GetPartitionStart(OBJDEF_TYPE_OBJECT)[i].kind != 0;
        EXPECT_EQ(after - before, c.made ? 1 : 0) << c.what;
        EXPECT_EQ(c3_GetCursorMode(), 0) << c.what;
        EXPECT_EQ(player_GetCommandCount(), 0) << c.what;
    }
}

// ---------------------------------------------------------------------------
// The default order

TEST_F(C3InputTest, DefaultOrder) {
    DCB* troop = At(kTroop, 10, 10);
    DCB* harvester = At(kHarvester, 11, 10);
    DCB* friendUnit = At(kTroop, 14, 10);
    DCB* building = At(kBuilding, 20, 20);
    DCB* home = At(kHeadquarters, 30, 20);
    DCB* enemy = At(kTroop, 40, 10, 2);
    DCB* mine = At(kPlatMine, 40, 30, 0);
    ASSERT_NE(mine, nullptr);
    // An attack needs more than a different team: the enemy's row relies on team 2 being hostile
    // to team 1.
    teammgr_SetRelation(1, 2, ATTITUDE_HOSTILE);
    // One row is one right-click: what is selected, where the click lands, and which commands have
    // to come out of it. kinds and ids run side by side, one entry for each command, and the order
    // counts: at the drop-off the harvesters' command comes before the move of the others.
    struct Case {
        const char* what;
        std::vector<DCB*> selection;
        uint32_t point;
        std::vector<int> kinds;  // the commands queued, in order
        std::vector<std::string> ids;
        int voice;  // the unit voice a selected unit says: 0 none, 2 acknowledge, 3 engage
    } cases[] = {
        {"enemy, building focus: nothing", {building}, Px(enemy), {}, {}, 0},
        {"ground, building focus: rally point",
         {building},
         c3_PackPoint(405, 405),
         {PLAYER_CMD_SETRALLYPOINT},
         {Ids({building})},
         0},
        {"ground: MoveTo of the units",
         {troop, harvester},
         c3_PackPoint(405, 405),
         {PLAYER_CMD_MOVETO},
         {Ids({troop, harvester})},
         2},
        {"enemy: Attack", {troop}, Px(enemy), {PLAYER_CMD_ATTACK}, {Ids({troop})}, 3},
        {"own drop-off: harvesters unload, others walk",
         {troop, harvester},
         Px(home),
         {PLAYER_CMD_HARVEST, PLAYER_CMD_MOVETO},
         {Ids({harvester}), Ids({troop})},
         2},
        {"plat mine: harvest", {harvester}, Px(mine), {PLAYER_CMD_HARVEST}, {Ids({harvester})}, 2},
        {"friendly unit: Guard", {troop}, Px(friendUnit), {PLAYER_CMD_GUARD}, {Ids({troop})}, 2},
    };
    for (const Case& c : cases) {
        player_InitMission();
        // The queue, the selection and the sounds are set anew for each row, while the objects
        // stay where they are, because no simulation tick runs between the orders.
        Select(c.selection);
        sound_ClearRequests();
        c3_IssueDefaultCommand(c3_PointX(c.point), c3_PointY(c.point), 0, nullptr);
        int voice = 0;
        // Keeps the event of the last unit sound and stays at 0 if there was none, so sounds of
        // another kind do not disturb the check.
        for (int i = 0; i < sound_GetRequestCount(); i++)
            if (sound_GetRequest(i)->kind == SOUND_REQUEST_UNIT) voice = sound_GetRequest(i)->event;
        EXPECT_EQ(voice, c.voice) << c.what;
        std::vector<PlayerCommand> got = Commands();
        // Fatal on purpose: the loop below uses the index of a command for c.kinds and c.ids as
        // well, and would read past their ends if there were more commands than expected.
        ASSERT_EQ(got.size(), c.kinds.size()) << c.what;
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_EQ(got[i].kind, c.kinds[i]) << c.what;
            EXPECT_EQ(got[i].team, 1) << c.what;
            EXPECT_EQ(Ids(got[i]), c.ids[i]) << c.what;
            EXPECT_EQ(got[i].queued, 0) << c.what;
        }
    }
    player_InitMission();
    Select({troop});
    c3_IssueDefaultCommand(c3_PointX(Px(friendUnit)), c3_PointY(Px(friendUnit)), 0, nullptr);
    ASSERT_EQ(player_GetCommandCount(), 1);
    EXPECT_EQ(player_GetCommand(0)->target, friendUnit->id);
    EXPECT_EQ(player_GetCommand(0)->value, 4) << "guard mode 4";
}

TEST_F(C3InputTest, TheDrawSideShowsTowerRangesOnlyWhileABuildingIsPlaced) {
    // The draw side draws the towers' range circles in cursor mode 5: it
    // must hear of every change, the end of the mode included.
    c3_BeginBuildingPlacement(Def(kBuilding));
    ASSERT_EQ(c3_GetCursorMode(), C3_MODE_PLACE_BUILDING);
    EXPECT_EQ(dcbdraw_GetCursorMode(), C3_MODE_PLACE_BUILDING);
    // Ending the mode by hand has to report 0 to the draw side as well. A draw side that heard
    // only of modes beginning would go on drawing the circles.
    c3_EndCursorMode();
    EXPECT_EQ(dcbdraw_GetCursorMode(), 0);
    c3_BeginObjectPlacement(Def(kBuilding));
    ASSERT_EQ(c3_GetCursorMode(), C3_MODE_PLACE_OBJECT);
    EXPECT_EQ(dcbdraw_GetCursorMode(), C3_MODE_PLACE_OBJECT) << "placing an object shows no ranges";
    c3_EndCursorMode();
    c3_BeginBuildingPlacement(Def(kBuilding));
    // The mission ends here with the placement still running and without a call that ends the
    // mode. TearDown then ends both a second time, so the two calls have to bear being repeated.
    c3_EndMission();
    EXPECT_EQ(dcbdraw_GetCursorMode(), 0) << "the mission's end leaves no circles behind";
}

TEST_F(C3InputTest, AClickOnAnObjectOfThisMachineAloneIsAClickOnTheGround) {
    DCB* troop = At(kTroop, 10, 10);
    Select({troop});
    c3_BeginBuildingPlacement(Def(kBuilding));
    DCB* ghost = c3_GetPlacementGhost();
    ASSERT_NE(ghost, nullptr);
    // Puts the ghost in place directly, without a move and a frame. Pixel (305, 305) is cell (30,
    // 30).
    c3_UpdateGhost(305, 305);
    DCB* under = nullptr;
    // Makes sure the ghost really is what the pointer finds there. If it were not, the order below
    // would go to plain ground anyway and the test would prove nothing.
    ASSERT_TRUE(c3_PickDCBAt(&under, 305, 305, 0));
    ASSERT_EQ(under, ghost);
    // Right-click on the ghost's place, as a default order with it as the target.
    c3_IssueDefaultCommand(305, 305, 0, ghost);
    std::vector<PlayerCommand> got = Commands();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, PLAYER_CMD_MOVETO);
    EXPECT_EQ(got[0].target, 0);
    EXPECT_EQ(got[0].x, 30);
    // Ids from PLAYER_FIRST_LOCAL_ID upwards belong to this machine alone and may name something
    // else, or nothing, on a peer. None of them may get into a command.
    for (int i = 0; i < got[0].count; i++) EXPECT_LT(got[0].ids[i], PLAYER_FIRST_LOCAL_ID);
}

TEST_F(C3InputTest, NoWrapperNamesAnIdOfThisMachineAlone) {
    DCB* troop = At(kTroop, 10, 10);
    DCB* building = At(kBuilding, 20, 20);
    // Three objects with reserved ids that exist on this machine only: the camera, the placement
    // ghost and the rally flag.
    const int camera = DCBS_ID_CAMERA, ghost = DCBS_ID_GHOST, flag = C3_RALLY_FLAG_ID;
    // The calls run while this table is being filled, one after the other, so all eight have been
    // made before the loop looks at the first answer. The single count after the loop covers them
    // all.
    struct Case {
        const char* what;
        int answer;
    } cases[] = {
        {"move the camera", c3_CommandMoveTo(camera, 5, 5, 0)},
        {"cancel the ghost", c3_CommandCancel(ghost)},
        {"attack the ghost", c3_CommandAttack(troop->id, ghost, 0)},
        {"group attack on the flag", c3_GroupAttack(C3_GROUP_SELECTION, flag, 0)},
        {"rally on the flag", c3_CommandSetRallyPoint(building, flag, 0, 0)},
        {"spell at the ghost", c3_CommandSpecial(troop->id, 0, ghost, 0)},
        {"guard the camera", c3_CommandGuard(troop->id, camera, 0, 0, 4, 0)},
        {"harvest at the ghost", c3_CommandHarvest(troop->id, ghost, 0)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.answer, 0) << c.what;
    EXPECT_EQ(player_GetCommandCount(), 0);
    // The troop and the cell are in order, so the refusals above are owed to the ids of this
    // machine and not to a troop that could not take commands.
    EXPECT_EQ(c3_CommandMoveTo(troop->id, 5, 5, 0), 1) << "a shared object is ordered as before";
}

TEST_F(C3InputTest, NothingIsIssuedDuringPlayback) {
    DCB* troop = At(kTroop, 10, 10);
    Select({troop});
    MissionSetup s = *missionsetup_Get();
    // The other tests show that each of the orders below gives commands without this bit, so the
    // empty queue here is the work of the playback alone.
    s.flags |= PLAYER_SETUP_PLAYBACK;
    missionsetup_Set(&s);
    sound_ClearRequests();
    c3_IssueDefaultCommand(405, 405, 0, nullptr);
    c3_HandleKeyDown('S', 0);
    c3_HandleKeyDown('D', 0);
    EXPECT_EQ(player_GetCommandCount(), 0);
    EXPECT_EQ(sound_GetRequestCount(), 0) << "no voice either";
}

// ---------------------------------------------------------------------------
// Keys

TEST_F(C3InputTest, GroupKeysSelectThenCentreWithinTheirTimer) {
    DCBPlacement p = Place(50.5f, 50.5f, 0);
    p.id = DCBS_ID_CAMERA;
    DCB* camera = dcbs_CreateNewDCB(Def(OBJDEF_ID_MISSION_CAMERA), &p, 1.0f);
    ASSERT_NE(camera, nullptr);
    c3_SetPlayerCamera(camera);
    DCB* a = At(kTroop, 10, 12);
    DCB* b = At(kTroop, 20, 22);
    Select({a});
    groupmgr_StoreGroup(3);
    Select({b});
    groupmgr_StoreGroup(4);
    // Reads the camera anew at each call, and as a pair, so that a failure shows both coordinates.
    auto Look = [&] { return std::vector<float>({camera->extra->camera.lookX, camera->extra->camera.lookY}); };
    // Sends the camera far from both groups, so that a press which centres can be told from one
    // which only selects. This is repeated before each press that is to be judged.
    c3_CenterCameraOn(nullptr, 50.5f, 50.5f);

    c3_HandleKeyDown('3', 0);
    EXPECT_EQ(Selection(), std::vector<DCB*>({a})) << "the first press selects";
    EXPECT_EQ(Look(), std::vector<float>({50.5f, 50.5f}));
    // 99 ticks leave the second press just inside the window of 100.
    for (int i = 0; i < 99; i++) c3_TickGroupKey();
    c3_HandleKeyDown('3', 0);
    EXPECT_EQ(Look(), std::vector<float>({10.5f, 12.5f})) << "again within 100 ticks: centre";
    c3_CenterCameraOn(nullptr, 50.5f, 50.5f);
    c3_HandleKeyDown('3', 0);
    EXPECT_EQ(Look(), std::vector<float>({10.5f, 12.5f})) << "a third press in the same second centres again";
    // This is the 100th tick since the first press. The two presses in between did not start the
    // window anew: had the press at tick 99 done so, one more tick would not have ended it and the
    // next press would centre the camera.
    c3_TickGroupKey();
    Select({b});
    c3_CenterCameraOn(nullptr, 50.5f, 50.5f);
    c3_HandleKeyDown('3', 0);
    EXPECT_EQ(Selection(), std::vector<DCB*>({a})) << "after the second: selects anew";
    EXPECT_EQ(Look(), std::vector<float>({50.5f, 50.5f}));

    // 3, 4, 3: each press selects, the camera stays.
    c3_HandleKeyDown('4', 0);
    EXPECT_EQ(Selection(), std::vector<DCB*>({b}));
    // Group 3 was pressed a moment ago, but the press of 4 came in between. The window belongs to
    // the last key pressed, so this press selects and the camera stays.
    c3_HandleKeyDown('3', 0);
    EXPECT_EQ(Selection(), std::vector<DCB*>({a}));
    EXPECT_EQ(Look(), std::vector<float>({50.5f, 50.5f}));
}

TEST_F(C3InputTest, SCancelsEachAndDGuardsEachUnitsOwnCell) {
    DCB* a = At(kTroop, 10, 12);
    DCB* b = At(kTroop, 20, 22);
    Select({a, b});
    // Both keys give one command for each unit in the order of the selection, so that order is
    // kept here to tell which command belongs to which unit.
    std::vector<DCB*> order = Selection();
    c3_HandleKeyDown('S', 0);
    std::vector<PlayerCommand> got = Commands();
    ASSERT_EQ(got.size(), 2u);
    for (size_t i = 0; i < 2; i++) {
        EXPECT_EQ(got[i].kind, PLAYER_CMD_CANCEL);
        EXPECT_EQ(got[i].ids[0], order[i]->id);
    }
    player_InitMission();
    shiftHeld = (int16_t)0x8000;
    c3_HandleKeyDown('D', 0);
    shiftHeld = 0;
    got = Commands();
    ASSERT_EQ(got.size(), 2u);
    for (size_t i = 0; i < 2; i++) {
        const DCB* d = order[i];
        EXPECT_EQ(got[i].kind, PLAYER_CMD_GUARD);
        EXPECT_EQ(Ids(got[i]), std::to_string(d->id));
        // The cell is the unit's own position without its fraction: 10.5 gives 10. Each unit
        // guards the place where it stands and not one common point.
        EXPECT_EQ(got[i].x, d->x >> 16);
        EXPECT_EQ(got[i].y, d->y >> 16);
        EXPECT_EQ(got[i].value, 4);
        EXPECT_EQ(got[i].queued, 1) << "Shift queues";
    }
}

TEST_F(C3InputTest, StandFirmKnightingTrackingAndTheBuildTreeKeys) {
    DCB* a = At(kTroop, 10, 10);
    DCB* b = At(kTroop, 12, 10);
    DCB* building = At(kBuilding, 20, 20);
    Select({a, b, building});
    shiftHeld = (int16_t)0x8000;
    // The building is part of the selection, but cannot stand firm. It has to be left out of the
    // command without spoiling it for the units.
    c3_HandleKeyDown(VK_OEM_PERIOD, 0);
    shiftHeld = 0;
    std::vector<PlayerCommand> got = Commands();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, PLAYER_CMD_STANDFIRM);
    EXPECT_EQ(Ids(got[0]), Ids({a, b})) << "units only, in one command";
    EXPECT_EQ(got[0].queued, 1);

    // K knights the panel's object unless both knight places hold live knights.
    player_InitMission();
    Select({a});
    c3_SetSelectedDCB(a);
    // K acts on the object shown in the panel, and the panel takes up its new object with this
    // update. Selecting the troop alone would not be enough.
    c3_UpdateInterfaceState();
    DCB* k1 = At(kKnight, 30, 10);
    DCB* k2 = At(kKnight, 32, 10);
    c3_AddKnight(k1);
    c3_AddKnight(k2);
    c3_HandleKeyDown('K', 0);
    EXPECT_EQ(player_GetCommandCount(), 0) << "two live knights held";
    // A dying knight still sits in its place but no longer counts as holding it. With one live
    // knight left there is room, and the same key now gives its command.
    k2->flags |= DCBF_DYING;
    c3_HandleKeyDown('K', 0);
    ASSERT_EQ(player_GetCommandCount(), 1);
    EXPECT_EQ(player_GetCommand(0)->kind, PLAYER_CMD_KNIGHTUNIT);
    EXPECT_EQ(player_GetCommand(0)->ids[0], a->id);
    k2->flags &= ~DCBF_DYING;

    // T follows the panel's own object and stops on the second press.
    DCBPlacement p = Place(50.5f, 50.5f, 0);
    p.id = DCBS_ID_CAMERA;
    DCB* camera = dcbs_CreateNewDCB(Def(OBJDEF_ID_MISSION_CAMERA), &p, 1.0f);
    ASSERT_NE(camera, nullptr);
    c3_SetPlayerCamera(camera);
    c3_HandleKeyDown('T', 0);
    EXPECT_EQ(c3_GetTrackedDCB(), a);
    c3_HandleKeyDown('T', 0);
    EXPECT_EQ(c3_GetTrackedDCB(), nullptr);

    // B opens the build tree with nothing selected; X leaves it.
    c3_HandleKeyDown('B', 0);
    EXPECT_EQ(groupmgr_GetSelectionCount(), 0);
    // At this point the change is only asked for. The new state waits in newState until the next
    // update makes it the current one, so the order of the two checks around the update matters.
    EXPECT_EQ(c3_GetInterfaceState()->newState, C3_STATE_BUILD_TREE);
    c3_UpdateInterfaceState();
    ASSERT_EQ(c3_GetInterfaceState()->state, C3_STATE_BUILD_TREE);
    EXPECT_EQ(c3_HandleKeyDown('X', 0), 1);
    EXPECT_EQ(c3_GetSelectedDCB(), nullptr);
}

TEST_F(C3InputTest, UnitCyclingWithUAndShiftAndFocusWithTab) {
    DCBPlacement p = Place(50.5f, 50.5f, 0);
    p.id = DCBS_ID_CAMERA;
    DCB* camera = dcbs_CreateNewDCB(Def(OBJDEF_ID_MISSION_CAMERA), &p, 1.0f);
    ASSERT_NE(camera, nullptr);
    c3_SetPlayerCamera(camera);
    DCB* a = At(kTroop, 10, 10);
    At(kTroop, 12, 10, 2);  // another team's
    DCB* dying = At(kTroop, 14, 10);
    // Marked as dying and not removed, so that its slot between the two live units is still in use
    // and the cycling has to step over it.
    dying->flags |= DCBF_DYING;
    DCB* b = At(kTroop, 16, 10);
    auto LookX = [&] { return camera->extra->camera.lookX; };
    std::vector<float> seen;
    // The third press has to wrap from 16.5 to 10.5. The other team's unit at 12.5 and the dying
    // one at 14.5 may not appear in between. Shift then steps back from the first unit, which
    // wraps the other way to 16.5.
    for (int i = 0; i < 3; i++) {
        c3_HandleKeyDown('U', 0);
        seen.push_back(LookX());
    }
    shiftHeld = (int16_t)0x8000;
    c3_HandleKeyDown('U', 0);
    seen.push_back(LookX());
    shiftHeld = 0;
    EXPECT_EQ(seen, std::vector<float>({10.5f, 16.5f, 10.5f, 16.5f})) << "own live units, wrapping; Shift goes back";

    Select({a, b});
    DCB* focus = groupmgr_GetSelectionFocus();
    c3_HandleKeyDown(VK_TAB, 0);
    EXPECT_NE(groupmgr_GetSelectionFocus(), focus);
    // Bit 30 of a Win32 key message is set when the key was already down, so this is a held key
    // repeating. The focus has to stay where the first press put it.
    c3_HandleKeyDown(VK_TAB, 1u << 30);
    EXPECT_NE(groupmgr_GetSelectionFocus(), focus) << "a repeated Tab does nothing";
    // With two members, two presses that count bring the focus back to where it began. That would
    // fail if the repeated Tab had counted too.
    c3_HandleKeyDown(VK_TAB, 0);
    EXPECT_EQ(groupmgr_GetSelectionFocus(), focus);
    dying->flags &= ~DCBF_DYING;
}

TEST_F(C3InputTest, TheRallyKeyTheRotateKeyAndTheHideKey) {
    DCB* building = At(kBuilding, 20, 20);
    DCB* unit = At(kTroop, 10, 10);
    Select({building});
    // F has no point of its own; it uses the last place the pointer was moved to. A move is
    // therefore sent before each of the two presses.
    c3_MapWndProc(nullptr, 103, 0, Px(unit));
    c3_HandleKeyDown('F', 0);
    c3_MapWndProc(nullptr, 103, 0, c3_PackPoint(305, 405));
    c3_HandleKeyDown('F', 0);
    std::vector<PlayerCommand> got = Commands();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].kind, PLAYER_CMD_SETRALLYPOINT);
    EXPECT_EQ(got[0].ids[0], building->id);
    EXPECT_EQ(got[0].target, unit->id) << "the unit under the mouse";
    EXPECT_EQ(got[1].target, 0);
    EXPECT_EQ(std::vector<int>({got[1].x, got[1].y}), std::vector<int>({30, 40})) << "else the ground under it";

    // The mode lasts as long as the key is held: the press starts it and the release ends it,
    // without a click.
    c3_HandleKeyDown(VK_OEM_2, 0);
    EXPECT_EQ(c3_GetCursorMode(), C3_MODE_ROTATE);
    c3_HandleKeyUp(VK_OEM_2, 0);
    EXPECT_EQ(c3_GetCursorMode(), 0);

    // Mode 3 is temporary, and the release brings back the mode from before, here the 1 of SetUp.
    c3_HandleKeyDown('C', 0);
    EXPECT_EQ(c3_GetHUDMode(), 3) << "the HUD hides while C is held";
    c3_HandleKeyUp('C', 0);
    EXPECT_EQ(c3_GetHUDMode(), 1);
}

TEST_F(C3InputTest, F1WithTheAbilityBitClearDoesNothing) {
    DCB* kest = At(kKest, 10, 10);
    Select({kest});
    c3_SetSelectedDCB(kest);
    c3_UpdateInterfaceState();
    // The Kest is selected and shown in the panel, so the cleared bit is the one thing that stands
    // in the way of its ability. The key then answers 0, as not used, and starts no targeting.
    kest->extra->specialSwitches &= ~0x10u;
    EXPECT_EQ(c3_HandleKeyDown(VK_F1, 0), 0);
    EXPECT_EQ(c3_GetCursorMode(), 0);
    EXPECT_EQ(player_GetCommandCount(), 0);
}

TEST_F(C3InputTest, AbilityRefusalsSayTheirTextAndGameMessage) {
    DCB* kest = At(kKest, 10, 10);
    DCB* enemyKest = At(kKest, 20, 10, 2);
    const Spell* spell = spell_GetResolvedSpell(kest, 0);
    ASSERT_NE(spell, nullptr);
    // A copy on the stack, so that changing its kind does not touch the table that other tests
    // read.
    Spell active = *spell;
    active.typeID = 21;
    struct Case {
        const char* what;
        const DCB* caster;
        const Spell* spell;
        int reason;
        int text;         // 0: no line
        int gameMessage;  // 0: none
    } cases[] = {
        {"a bad target", kest, spell, 4, 1766, 62},
        {"another's pet", kest, spell, 7, 1769, 0},
        {"foreign resurrection", kest, spell, 15, 1774, 66},
        {"level gap", kest, spell, 13, 1772, 62},
        {"harms an ally", kest, spell, 20, 1779, 0},
        {"an unknown reason", kest, spell, 8, 0, 0},
        {"another team's caster", enemyKest, spell, 4, 0, 0},
        {"kind 21 already carried: a bad target", kest, &active, 4, 1765, 62},
        {"kind 21 already carried: nothing else", kest, &active, 5, 0, 0},
    };
    // The reason alone does not settle the text: reason 4 gives 1766 as a rule, 1765 when the
    // caster already carries the spell of kind 21, and nothing at all when the caster is another
    // team's. Some refusals have a text but no game message, so the two are checked apart.
    for (const Case& c : cases) {
        // The spell counts as carried when a buff points at it. The rows with an ordinary spell
        // put the pointer back to null, so the state does not leak from one row to the next.
        kest->extra->buffs[0].spell = c.spell == &active ? &active : nullptr;
        c3_ClearMessageLines();
        sound_ClearRequests();
        c3_ReportSpellRefusal(c.caster, c.spell, c.reason);
        if (c.text) {
            ASSERT_EQ(c3_GetMessageLineCount(), 1) << c.what;
            EXPECT_STREQ(c3_GetMessageLine(0)->text, text_GetText(c.text)) << c.what;
        } else {
            EXPECT_EQ(c3_GetMessageLineCount(), 0) << c.what;
        }
        // The paths are joined into one string, because the position of the message among the
        // sounds does not matter here.
        std::string sounds;
        for (int i = 0; i < sound_GetRequestCount(); i++) sounds += sound_GetRequest(i)->path;
        if (c.gameMessage)
            EXPECT_NE(sounds.find("GameMessage_" + std::to_string(c.gameMessage)), std::string::npos) << c.what;
        else
            EXPECT_EQ(sounds.find("GameMessage_"), std::string::npos) << c.what;
    }
    // The buff may still point at the copy on this stack, which is gone once the test returns,
    // while the object lives on until TearDown.
    kest->extra->buffs[0].spell = nullptr;
}

TEST_F(C3InputTest, AnAttackTheGroupCannotMakeIsRefusedAloud) {
    constexpr int kHawk = 127;           // flies
    DCB* mule = At(kHarvester, 10, 10);  // no weapon
    DCB* walker = At(kTroop, 20, 10, 2);
    DCB* flier = At(kHawk, 22, 10, 2);
    ASSERT_NE(flier, nullptr);
    // The second case depends on this object being a flier. If the data changed, it would fail
    // here and not with a puzzling message text further down.
    ASSERT_EQ(flier->def->movetype, 2);
    Select({mule});
    struct Case {
        const char* what;
        DCB* target;
        int text, gameMessage;
    } cases[] = {{"a walking target", walker, 1766, 62}, {"a flying target", flier, 1780, 63}};
    for (const Case& c : cases) {
        c3_ClearMessageLines();
        sound_ClearRequests();
        // The target is fine in itself; it is the mule that has nothing to attack with. The answer
        // is 0, nothing is queued, and the player is told why, with a text and a voice that differ
        // for walking and flying targets.
        EXPECT_EQ(c3_GroupAttack(C3_GROUP_SELECTION, c.target->id, 0), 0) << c.what;
        EXPECT_EQ(player_GetCommandCount(), 0) << c.what;
        ASSERT_EQ(c3_GetMessageLineCount(), 1) << c.what;
        EXPECT_STREQ(c3_GetMessageLine(0)->text, text_GetText(c.text)) << c.what;
        std::string sounds;
        for (int i = 0; i < sound_GetRequestCount(); i++) sounds += sound_GetRequest(i)->path;
        EXPECT_NE(sounds.find("GameMessage_" + std::to_string(c.gameMessage)), std::string::npos) << c.what;
    }
}

TEST_F(C3InputTest, AGroundItemIsPickedUpByThoseWhoCanCarry) {
    DCB* kest = At(kKest, 10, 10);
    DCB* mule = At(kHarvester, 12, 10);  // harvesters carry no items
    DCB* item = At(971, 20, 10, 0);
    ASSERT_NE(item, nullptr);
    Select({kest, mule});
    c3_IssueDefaultCommand(c3_PointX(Px(item)), c3_PointY(Px(item)), 0, nullptr);
    std::vector<PlayerCommand> got = Commands();
    // One command and no more: the mule gets no order to walk to the item either.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, PLAYER_CMD_PICKUPITEM);
    EXPECT_EQ(Ids(got[0]), Ids({kest}));
    EXPECT_EQ(got[0].target, item->id);

    player_InitMission();
    c3_ClearMessageLines();
    // With nobody left who could carry the item, the click may not turn into a move. The player
    // reads the reason instead.
    Select({mule});
    c3_IssueDefaultCommand(c3_PointX(Px(item)), c3_PointY(Px(item)), 0, nullptr);
    EXPECT_EQ(player_GetCommandCount(), 0);
    ASSERT_EQ(c3_GetMessageLineCount(), 1);
    EXPECT_STREQ(c3_GetMessageLine(0)->text, text_GetText(1781));
}

TEST_F(C3InputTest, TheCommandTraceWritesACommandFileLineWithTheFrameItRunsIn) {
    DCB* a = At(kTroop, 10, 10);
    DCB* b = At(kTroop, 12, 10);
    Select({a, b});
    // The trace names the frame in which the command will run and not the present one, so with
    // frame 40 the line has to begin with 40 + PLAYER_FRAME_LEAD.
    gameframe_Set(40);
    PlayerProfile* profile = playerprofile_GetCurrent();
    uint32_t options = profile->optionsA;
    // The formation option lives in the player's profile and shows up in the command as v3=1. The
    // old bits were kept, as the profile is shared with other tests.
    profile->optionsA |= C3_FORMATION_OPTION;
    player_SetCommandTrace(1);
    testing::internal::CaptureStderr();
    shiftHeld = (int16_t)0x8000;
    c3_MapWndProc(nullptr, 109, C3_BUTTON_SHIFT, c3_PackPoint(405, 305));
    shiftHeld = 0;
    std::string err = testing::internal::GetCapturedStderr();
    // The trace, the profile and the frame are all put back before the first ASSERT, which would
    // leave the test at once and carry the changed settings into the next one. The captured output
    // is fetched before that for the same reason.
    player_SetCommandTrace(-1);
    profile->optionsA = options;
    gameframe_Set(0);
    ASSERT_EQ(player_GetCommandCount(), 1);
    // The trace writes the ids in the order the command holds them, which is the group manager's,
    // so the expected line is built from the command. The next check makes sure that they are the
    // right two.
    std::string ids = std::to_string(player_GetCommand(0)->ids[0]) + "," + std::to_string(player_GetCommand(0)->ids[1]);
    EXPECT_EQ(Join({player_GetCommand(0)->ids[0], player_GetCommand(0)->ids[1]}), Ids({a, b}));
    EXPECT_EQ(
        err, "command " + std::to_string(40 + PLAYER_FRAME_LEAD) + " 1 MoveTo ids=" + ids + " x=40 y=30 v3=1 queued\n");
}

TEST_F(C3InputTest, PlacingFromTheBuildTree) {
    int tree = -1;
    const BuildTreeSlot* rows = c3_GetLocalBuildTree(&tree);
    ASSERT_NE(rows, nullptr);
    int free = -1, dependent = -1;
    // Picks the rows by what they need and not by number, so the test holds when the table
    // changes: the first building without a dependency and the first with one.
    for (int r = 0; r < BUILDTREE_SLOTS; r++) {
        const ObjDef* d = rows[r].building;
        if (!d || d->type != OBJDEF_TYPE_BUILDING) continue;
        if (d->dependency1 == 0 && free < 0) free = r;
        if (d->dependency1 != 0 && dependent < 0) dependent = r;
    }
    ASSERT_GE(free, 0);
    ASSERT_GE(dependent, 0);
    const ObjDef* freeDef = rows[free].building;
    TeamRecord* team = teammgr_GetTeam(1);
    TeamRestrictions* restrictions = teammgr_GetRestrictions();
    // Each row of the table closes off one way to begin, and the last leaves the way open. The
    // first two have far more plat than needed, so that the refusal cannot be about the price.
    struct Case {
        const char* what;
        int row;
        int plat;
        bool disabled;
        int text;  // 0: placement begins
        const char* name;
    } cases[] = {
        {"disabled by the mission", free, 100000, true, 270, freeDef->name},
        {"not yet available", dependent, 100000, false, 272, rows[dependent].building->name},
        {"plat short", free, freeDef->cost - 1, false, 271, ""},
        {"available with the plat", free, freeDef->cost, false, 0, ""},
    };
    for (const Case& c : cases) {
        // The limit is tested on both sides: one plat less than the cost is refused, and exactly
        // the cost is enough.
        team->plat = c.plat;
        // Each bit of the mask stands for one row of this tree, so row 3 is switched off by 8. The
        // mask is written in full each time, which also clears the bit of the case before.
        restrictions->buildingMasks[tree] = c.disabled ? 1u << c.row : 0u;
        c3_ClearMessageLines();
        sound_ClearRequests();
        int began = c3_PlaceFromBuildTree(c.row);
        EXPECT_EQ(began, c.text == 0) << c.what;
        EXPECT_EQ(c3_GetCursorMode(), c.text == 0 ? C3_MODE_PLACE_BUILDING : 0) << c.what;
        if (c.text) {
            ASSERT_EQ(c3_GetMessageLineCount(), 1) << c.what;
            EXPECT_EQ(c3_GetMessageLine(0)->type, 5) << c.what;
            std::string want = text_GetText(c.text);
            // Some of these texts have a place for the building's name, so the expected line is
            // made the same way as the shown one. A text without that place is compared as it is.
            size_t at = want.find("%s");
            if (at != std::string::npos) want.replace(at, 2, c.name);
            EXPECT_EQ(c3_GetMessageLine(0)->text, want) << c.what;
        }
        std::string sounds;
        for (int i = 0; i < sound_GetRequestCount(); i++) sounds += sound_GetRequest(i)->path;
        // Either of the two voices will do, but they belong to the lack of plat alone. The other
        // refusals and the accepted placement have to be without them.
        EXPECT_EQ(
            sounds.find("GameMessage_07") != std::string::npos || sounds.find("GameMessage_08") != std::string::npos,
            c.text == 271)
            << c.what;
        // The last case leaves a placement running, and the ghost would follow into whatever comes
        // next. For the refused cases this changes nothing.
        c3_EndCursorMode();
    }
    restrictions->buildingMasks[tree] = 0;
}

TEST_F(C3InputTest, AMiddleDragRotatesAndZoomsTheCamera) {
    DCBPlacement p = Place(30.5f, 30.5f, 0);
    p.id = DCBS_ID_CAMERA;
    DCB* camera = dcbs_CreateNewDCB(Def(OBJDEF_ID_MISSION_CAMERA), &p, 1.0f);
    ASSERT_NE(camera, nullptr);
    c3_SetPlayerCamera(camera);
    camera->extra->camera.zoom = 0.5f;
    // The yaw is compared by its change, so the test does not depend on the direction the camera
    // starts in. The subtraction is unsigned and stays right even if the angle passes zero on the
    // way.
    uint32_t yaw = c3_GetCameraYaw();
    c3_MapWndProc(nullptr, 111, 0, c3_PackPoint(100, 100));
    EXPECT_EQ(c3_GetCursorMode(), C3_MODE_ROTATE);
    EXPECT_STREQ(c3_GetCursorName(), "Cursor_RotateView.tga");
    EXPECT_TRUE(c3_IsMouseCaptured());
    // One drag changes both at once. 24 pixels up add 0.1 to the zoom, from 0.5 to 0.6, and one
    // pixel to the left adds 2^21 to the yaw. A full turn is 2^32, so that makes 2048 pixels for a
    // turn.
    c3_MapWndProc(nullptr, 103, 0, c3_PackPoint(99, 76));  // up 24 pixels, left 1
    EXPECT_NEAR(camera->extra->camera.zoom, 0.6f, 1e-5f);
    EXPECT_EQ(c3_GetCameraYaw() - yaw, 1u << 21);
    c3_MapWndProc(nullptr, 112, 0, c3_PackPoint(99, 76));
    EXPECT_EQ(c3_GetCursorMode(), 0);
    EXPECT_FALSE(c3_IsMouseCaptured());
    EXPECT_STREQ(c3_GetCursorName(), "");
    EXPECT_EQ(player_GetCommandCount(), 0) << "the camera is this machine's own";
}

TEST_F(C3InputTest, ItemsAtOnceOrByTargeting) {
    const Equipment* item = nullptr;
    Spell* spell = nullptr;
    // The loop stops as soon as an item is found, before spell can be overwritten, so the two
    // belong together afterwards. Rows without a spell, and those whose spell has to be aimed at
    // an object (kind 4), are passed over.
    for (int i = 0; i < equipment_GetEquipmentCount() && !item; i++) {
        const Equipment* e = equipment_GetEquipmentByIndex(i);
        spell = e ? spells_GetSpellByID(e->activateSpellID) : nullptr;
        if (spell && spell->targetID != 4) item = e;
    }
    ASSERT_NE(item, nullptr);
    // The test changes this field in the shared spell table further down, so the old value is kept
    // here to be put back at the end.
    const int kind = spell->targetID;
    DCB* kest = At(kKest, 10, 10);
    DCB* other = At(kTroop, 20, 10);
    Select({kest});
    // The table's row stands in for a carried item; it is taken back before the end.
    kest->extra->items[2] = const_cast<Equipment*>(item);

    // The last argument asks for queueing. This spell needs no aiming, so the command goes out at
    // once, with the owner as its target, and no cursor mode is started.
    EXPECT_EQ(c3_UseItem(kest->id, item->id, 1), 1);
    ASSERT_EQ(player_GetCommandCount(), 1);
    EXPECT_EQ(player_GetCommand(0)->kind, PLAYER_CMD_USEITEM);
    EXPECT_EQ(player_GetCommand(0)->target, kest->id) << "used on its owner";
    EXPECT_EQ(player_GetCommand(0)->queued, 1);

    // The same item as one whose spell needs an object to aim at.
    spell->targetID = 4;
    player_InitMission();
    c3_UseItem(kest->id, item->id, 1);
    EXPECT_EQ(c3_GetCursorMode(), 0) << "a queued targeted item does nothing";
    EXPECT_EQ(player_GetCommandCount(), 0);

    c3_UseItem(kest->id, item->id, 0);
    ASSERT_EQ(c3_GetCursorMode(), C3_MODE_TARGETING);
    // The command carries the slot: the item lies in slot 2, so it is the first item command plus
    // 2. This is how the targeting can tell below whether the item that goes away is its own.
    EXPECT_EQ(c3_GetTargetingCommand(), C3_TARGET_ITEM0 + 2);
    EXPECT_STREQ(c3_GetCursorName(), "Cursor_Target01.tga");
    c3_CancelTargetingForItem(kest, 1);
    EXPECT_EQ(c3_GetCursorMode(), C3_MODE_TARGETING) << "another slot's item leaves it running";
    c3_MapWndProc(nullptr, 105, 0, Px(other));
    ASSERT_EQ(player_GetCommandCount(), 1);
    EXPECT_EQ(player_GetCommand(0)->kind, PLAYER_CMD_USEITEM);
    EXPECT_EQ(player_GetCommand(0)->value, item->id);
    EXPECT_EQ(player_GetCommand(0)->target, other->id);
    EXPECT_EQ(player_GetCommand(0)->queued, 0);

    c3_UseItem(kest->id, item->id, 0);
    c3_CancelTargetingForItem(kest, 2);
    EXPECT_EQ(c3_GetCursorMode(), 0) << "the item's going away ends its targeting";
    // The spell's row is shared by the whole program and would stay changed for later tests. The
    // borrowed table row leaves the Kest as well, before the object is taken down.
    spell->targetID = kind;
    kest->extra->items[2] = nullptr;
}

TEST_F(C3InputTest, EscapeSpaceAndTheSystemKeys) {
    // Skipping goes through the queue like an order and does not stop the cinematic on the spot,
    // so that each peer and each replay skips it in the same frame.
    c3_BeginCinematic();
    EXPECT_EQ(c3_HandleKeyDown(VK_ESCAPE, 0), 1);
    ASSERT_EQ(player_GetCommandCount(), 1);
    EXPECT_EQ(player_GetCommand(0)->kind, PLAYER_CMD_SKIPCINEMATIC);
    EXPECT_EQ(player_GetCommand(0)->team, 1);
    c3_EndCinematic();

    // In the credits Escape asks for the mission's end.
    MissionSetup credits = *missionsetup_Get();
    str_SafeCopy(credits.fileName, "maps\\TMW_Credits.bms", sizeof credits.fileName);
    missionsetup_Set(&credits);
    // A request left over from before would make the check below pass by itself. It is cleared
    // again after that check, so that the last press is judged from zero too.
    gameloop_ClearRequestForTest();
    EXPECT_EQ(c3_HandleKeyDown(VK_ESCAPE, 0), 1);
    EXPECT_EQ(gameloop_GetRequestedState(), MAIN_STATE_ENDMISSION);
    gameloop_ClearRequestForTest();
    credits.fileName[0] = 0;
    missionsetup_Set(&credits);
    c3_HandleKeyDown(VK_ESCAPE, 0);
    EXPECT_EQ(gameloop_GetRequestedState(), 0) << "elsewhere Escape ends nothing";

    // Space looks around freely only while this flag is set. The cursor is hidden for as long as
    // the key is held and comes back with the release.
    c3_SetFreeCameraFlag(1);
    EXPECT_EQ(c3_HandleKeyDown(VK_SPACE, 0), 1);
    EXPECT_EQ(c3_GetCursorMode(), C3_MODE_FREE_LOOK);
    EXPECT_TRUE(c3_IsCursorHidden());
    EXPECT_EQ(c3_HandleKeyUp(VK_SPACE, 0), 1);
    EXPECT_EQ(c3_GetCursorMode(), 0);
    EXPECT_FALSE(c3_IsCursorHidden());
    c3_SetFreeCameraFlag(0);

    // Static because the handler is a lambda without captures, which may use a static variable but
    // not a local one. It outlives the test, so it is emptied before use.
    static std::vector<int> sent;
    sent.clear();
    c3_SetMenuBarCommandHandler([](int command) { sent.push_back(command); });
    EXPECT_EQ(c3_HandleSysKeyDown(VK_F10, 0), 1);
    // The letters come in both cases, as Caps Lock and Shift would send them, and the answer is 0
    // whether or not a letter has a command.
    for (uint32_t key : {'a', 'C', 'k', 'L', 'm', 'P', 'q', 'W', 'x'}) EXPECT_EQ(c3_HandleSysChar(key, 0), 0);
    c3_HandleSysChar('Q', 1u << 30);  // repeated: nothing
    // From here on nothing more may be sent: in mode 2 the letters are ignored and F10 answers 0.
    // Either of them, like the repeated Q above, would make the list at the end longer.
    c3_SetHUDMode(2);
    c3_HandleSysChar('W', 0);
    EXPECT_EQ(c3_HandleSysKeyDown(VK_F10, 0), 0);
    c3_SetMenuBarCommandHandler(nullptr);
    // Alt+A asks for the alliances only in a network game.
    EXPECT_EQ(sent, std::vector<int>({10, 5, 8, 4, 3, 7, 9, 6}));
}

// F9 saves the stand-alone mission as "Quicksave", unless Shift is held or
// the key repeats.
TEST_F(C3InputTest, F9QuickSaves) {
    MissionSetup s = *missionsetup_Get();
    s.missiontype = 2;
    missionsetup_Set(&s);
    // The main loop's state is global, so it is kept here and put back at the end.
    const int state = gameloop_GetState();
    gameloop_SetState(MAIN_STATE_MISSION);  // a save is made only in a running mission
    const std::string file = "SavedGames/Quicksave.bms";
    struct Case {
        int16_t shift;
        uint32_t flags;
        bool saved;
    } cases[] = {{(int16_t)0x8000, 0, false}, {0, 1u << 30, false}, {0, 0, true}};
    for (const Case& c : cases) {
        // Removed before each press, so that a file found afterwards can come only from this press
        // and not from an earlier case or an earlier run.
        std::remove(file.c_str());
        shiftHeld = c.shift;
        // This is F9, as the function keys have consecutive codes. The answer is 0 even when the
        // mission is saved, so the file is the one sign that it worked.
        EXPECT_EQ(c3_HandleKeyDown(VK_F1 + 8, c.flags), 0);
        shiftHeld = 0;
        FILE* f = fopen(file.c_str(), "rb");
        EXPECT_EQ(f != nullptr, c.saved) << c.shift << " " << c.flags;
        if (f) fclose(f);
    }
    std::remove(file.c_str());
    gameloop_SetState(state);
}

// In a network game Alt+A opens the alliances, and a mission that locks its
// alliances refuses a request without a command; elsewhere a request is
// one AllianceRequest command of the local team.
TEST_F(C3InputTest, AltAInANetworkGameAndTheAllianceLock) {
    static std::vector<int> sent;
    sent.clear();
    c3_SetMenuBarCommandHandler([](int command) { sent.push_back(command); });
    // A copy of the present imports with one function replaced, so that the interface believes in
    // a running network game while everything else works as before.
    UiImports ui = *uiimports_Get();
    ui.sessionActive = [] { return 1; };
    uiimports_Set(&ui);
    EXPECT_EQ(c3_HandleSysChar('a', 0), 0);
    EXPECT_EQ(c3_HandleSysChar('A', 0), 0);
    EXPECT_EQ(sent, std::vector<int>({10, 10}));
    uiimports_Set(nullptr);
    c3_SetMenuBarCommandHandler(nullptr);

    MissionSetup s = *missionsetup_Get();
    struct Case {
        uint32_t flags;
        int issued;
    } cases[] = {{0, 1}, {0x2, 0}};
    for (const Case& c : cases) {
        // Bit 0x2 is the mission's lock on alliances. It is cleared before the case's own value
        // goes in, so that the locked case cannot mark the others, and the remaining flags are
        // kept.
        s.flags = (s.flags & ~0x2u) | c.flags;
        missionsetup_Set(&s);
        player_InitMission();
        EXPECT_EQ(c3_RequestAlliance(2, 1), c.issued) << c.flags;
        std::vector<PlayerCommand> got = Commands();
        ASSERT_EQ(got.size(), (size_t)c.issued) << c.flags;
        if (c.issued) {
            EXPECT_EQ(got[0].kind, PLAYER_CMD_ALLIANCEREQUEST);
            // The asking team, the other team and the state travel as values.
            EXPECT_EQ(got[0].value, 1);
            EXPECT_EQ(got[0].value2, 2);
            EXPECT_EQ(got[0].value3, 1);
        }
    }
    s.flags &= ~0x2u;
    missionsetup_Set(&s);
}

// L walks the hero panel: the Kest, then each Knight, wrapping, each
// selected alone and looked at; Shift+L walks back; a held key repeats nothing.
TEST_F(C3InputTest, LCyclesTheHeroPanel) {
    DCBPlacement p = Place(50.5f, 50.5f, 0);
    p.id = DCBS_ID_CAMERA;
    DCB* camera = dcbs_CreateNewDCB(Def(OBJDEF_ID_MISSION_CAMERA), &p, 1.0f);
    ASSERT_NE(camera, nullptr);
    c3_SetPlayerCamera(camera);
    DCB* kest = At(kKest, 10, 10);
    DCB* first = At(kKnight, 20, 10);
    DCB* second = At(kKnight, 30, 10);
    At(kKnight, 40, 10, 2);  // another team's
    // The panel does not notice by itself the heroes made just above. The scan fills it with the
    // local team's Kest and knights, and L walks through what it found.
    c3_RescanHeroPanel();
    ASSERT_EQ(c3_GetKestDCB(), kest);
    std::vector<DCB*> seen;
    // Presses L once and notes who is then selected, or null unless it is exactly one object. With
    // each press it also checks that the panel's focus and the camera have followed the selection.
    auto press = [&](int shift, uint32_t flags) {
        shiftHeld = shift ? (int16_t)0x8000 : 0;
        c3_HandleKeyDown('L', flags);
        shiftHeld = 0;
        DCB* selected = groupmgr_GetSelectionCount() == 1 ? groupmgr_GetSelectedMember(0) : nullptr;
        seen.push_back(selected);
        EXPECT_EQ(c3_GetPanelFocus(), selected);
        if (selected) {
            EXPECT_FLOAT_EQ(camera->extra->camera.lookX, (float)selected->x / 65536.0f);
        }
    };
    // The walk starts from the Kest although nothing is selected yet, so the first press already
    // goes on to the first knight. The third press returns to the Kest.
    for (int i = 0; i < 4; i++) press(0, 0);
    EXPECT_EQ(seen, (std::vector<DCB*>{first, second, kest, first}))
        << "from the Kest in focus: the Knights, then round again";
    seen.clear();
    // The walk stands on the first knight here, so going back gives the Kest and then wraps to the
    // second knight.
    press(1, 0);
    press(1, 0);
    EXPECT_EQ(seen, (std::vector<DCB*>{kest, second}));
    seen.clear();
    press(0, 1u << 30);
    EXPECT_EQ(seen, (std::vector<DCB*>{second})) << "a repeated press changes nothing";
}

TEST_F(C3InputTest, TheReorderModeEndsAndHomeBuildingsCycle) {
    // The places for the move are set before the mode begins, and the click then carries it out.
    // Nothing is selected yet, so there is nobody to move, and the click still has to end the
    // mode.
    c3_SetReorder(0, 2);
    ASSERT_TRUE(c3_SetCursorMode(C3_MODE_REORDER, 0, 0));
    EXPECT_STREQ(c3_GetCursorName(), "Cursor_SortOrder.tga");
    c3_ApplyCursorClick(0, 0, 0);
    EXPECT_EQ(c3_GetCursorMode(), 0);
    EXPECT_STREQ(c3_GetCursorName(), "");

    // A click in the mode moves the member, and a move names nothing to the
    // simulation: orders then carry the ids in the new order.
    Select({At(kTroop, 5, 5), At(kTroop, 6, 5), At(kTroop, 7, 5)});
    std::vector<DCB*> before = Selection();
    c3_SetReorder(0, 2);
    ASSERT_TRUE(c3_SetCursorMode(C3_MODE_REORDER, 0, 0));
    c3_ApplyCursorClick(0, 0, 0);
    // The member in place 0 goes to place 2 and the others close up: {0, 1, 2} becomes {1, 2, 0}.
    // It is not a swap of the two places, which would give {2, 1, 0}.
    EXPECT_EQ(Selection(), (std::vector<DCB*>{before[1], before[2], before[0]}));
    EXPECT_EQ(player_GetCommandCount(), 0);
    // Three members have the places 0 to 2, so place 3 does not exist. The mode ends all the same,
    // and the order from the first move stays.
    c3_SetReorder(1, 3);  // past the count: nothing moves
    ASSERT_TRUE(c3_SetCursorMode(C3_MODE_REORDER, 0, 0));
    c3_ApplyCursorClick(0, 0, 0);
    EXPECT_EQ(Selection(), (std::vector<DCB*>{before[1], before[2], before[0]}));
    groupmgr_ClearSelection();

    DCBPlacement p = Place(50.5f, 50.5f, 0);
    p.id = DCBS_ID_CAMERA;
    DCB* camera = dcbs_CreateNewDCB(Def(OBJDEF_ID_MISSION_CAMERA), &p, 1.0f);
    ASSERT_NE(camera, nullptr);
    c3_SetPlayerCamera(camera);
    DCB* home1 = At(kHeadquarters, 20, 40);
    At(kHeadquarters, 40, 20, 2);  // another team's
    DCB* home2 = At(kHeadquarters, 40, 40);
    std::vector<float> seen;
    // Each press adds two numbers to the list, x and y. Three presses for two homes show the wrap,
    // and the other team's headquarters may not appear.
    for (int i = 0; i < 3; i++) {
        c3_HandleKeyDown('H', 0);
        seen.push_back(camera->extra->camera.lookX);
        seen.push_back(camera->extra->camera.lookY);
    }
    // Taken from the objects and not from the cells asked for, so the comparison stays exact
    // wherever the objects were really put.
    float x1 = (float)home1->x / 65536.0f, y1 = (float)home1->y / 65536.0f;
    float x2 = (float)home2->x / 65536.0f, y2 = (float)home2->y / 65536.0f;
    EXPECT_EQ(seen, std::vector<float>({x1, y1, x2, y2, x1, y1})) << "own homes in turn, wrapping";
}

TEST_F(C3InputTest, MiniMapTargetingOrdersWithAColouredPing) {
    DCB* troop = At(kTroop, 10, 10);
    DCB* building = At(kBuilding, 20, 20);
    struct Case {
        const char* what;
        DCB* selected;
        int command, kind;
        int order;
        uint32_t colour;
    } cases[] = {
        {"move", troop, C3_TARGET_MOVE, 5, PLAYER_CMD_MOVETO, 0x7F00FF00u},
        {"advance", troop, C3_TARGET_ADVANCE, 6, PLAYER_CMD_ADVANCE, 0x7FFF0000u},
        {"patrol", troop, C3_TARGET_PATROL, 8, PLAYER_CMD_PATROL, 0x7FFFFF00u},
        {"rally point", building, C3_TARGET_RALLY, 7, PLAYER_CMD_SETRALLYPOINT, 0xAF0000FFu},
        {"map ping", troop, C3_TARGET_PING, 0, PLAYER_CMD_PINGMAP, 0},
    };
    for (const Case& c : cases) {
        // Both the queue and the pings are emptied, so that the one command and the one ping found
        // belong to this row.
        player_InitMission();
        automap_ClearPings();
        Select({c.selected});
        c3_BeginTargeting(c.command, c.kind, nullptr);
        // The mini-map gives a cell and not a pixel, so (33, 44) has to turn up unchanged in the
        // command. The answer 1 tells the mini-map that the click has been used up.
        EXPECT_EQ(c3_MiniMapTargetClick(0, 33, 44), 1) << c.what;
        EXPECT_EQ(c3_GetCursorMode(), 0) << c.what;
        std::vector<PlayerCommand> got = Commands();
        ASSERT_EQ(got.size(), 1u) << c.what;
        EXPECT_EQ(got[0].kind, c.order) << c.what;
        EXPECT_EQ(got[0].x, 33) << c.what;
        EXPECT_EQ(got[0].y, 44) << c.what;
        // The row with colour 0 leaves the mini-map's pings unchecked. Its command is itself the
        // ping, so it is judged by what is queued.
        if (c.colour) {
            ASSERT_EQ(automap_GetActivePingCount(), 1) << c.what;
            const AutomapPing* ping = nullptr;
            for (int i = 0; i < 32 && !ping; i++)
                if (automap_GetPing(i) && automap_GetPing(i)->active) ping = automap_GetPing(i);
            ASSERT_NE(ping, nullptr) << c.what;
            EXPECT_EQ(ping->colour, c.colour) << c.what;
            EXPECT_EQ(ping->x, 33) << c.what;
        }
    }
    // The last case has ended its targeting, so the click is handed back with 0 and the mini-map
    // can deal with it itself.
    EXPECT_EQ(c3_MiniMapTargetClick(0, 1, 1), 0) << "outside targeting the mini-map's click is its own";
}

TEST_F(C3InputTest, ThePicksThroughAView) {
    // From 20 cells up at x 10, looking along x and 45 degrees down at the ground.
    View view;
    view_SetPerspective(&view, 0, 0, 500, 480, 60.0f, 1.0f, 1000.0f);
    const float position[3] = {10.0f, 32.0f, 20.0f};
    // Angles run through the full 32 bits, with 2^32 for a whole turn, so 0x20000000 is an eighth
    // of it, or 45 degrees.
    view_SetViewFromAngles(&view, position, 0, 0x20000000u, 0);
    // Takes away the flat view that SetUp put in, so that from here on the real projection and the
    // real picking are tested through the view set below.
    c3_SetPickHooks(nullptr);
    c3_SetPickView(&view);
    // At 45 degrees the ray goes as far forward as it goes down. From 20 above and x 10, over
    // ground of height h, it lands at x = 10 + (20 - h), which is 30 for h = 0. Pixel (250, 240)
    // is the middle of the view.
    const float ground = terrain_GetHeight(30.5f, 32.5f, 0);
    int cx = -1, cy = -1;
    ASSERT_TRUE(c3_PickGroundPoint(250, 240, &cx, &cy));
    EXPECT_EQ(cx, (int)(10.0f + (20.0f - ground))) << "the centre's ray meets the ground 45 degrees ahead";
    EXPECT_EQ(cy, 32);

    DCB* unit = At(kTroop, 30, 32);
    float sx = 0, sy = 0;
    // Checks the two directions against each other: the unit's point goes to the screen, and
    // picking the ground at that pixel has to lead back to the unit's own cell.
    ASSERT_TRUE(c3_ProjectDCB(unit, &sx, &sy));
    EXPECT_TRUE(c3_PickGroundPoint((int)sx, (int)sy, &cx, &cy));
    EXPECT_EQ(std::vector<int>({cx, cy}), std::vector<int>({30, 32})) << "the ground under the unit's foot";
    DCB* under = nullptr;
    // The unit's point is at its foot, so the click goes 3 pixels higher, onto the body. Near the
    // view's corner, at (20, 20), there is no object to be found.
    EXPECT_TRUE(c3_PickDCBAt(&under, (int)sx, (int)sy - 3, 0));
    EXPECT_EQ(under, unit);
    EXPECT_FALSE(c3_PickDCBAt(&under, 20, 20, 0));
    c3_SelectAt((int)sx, (int)sy - 3, 0);
    EXPECT_EQ(Selection(), std::vector<DCB*>({unit}));
    DCB* found[4];
    EXPECT_EQ(c3_CollectUnitsInBox(found, 4, 0, 0, 500, 480), 1);
    // This box ends one pixel above the unit's projected point. The unit is left out even though
    // part of its body reaches into the box, since the point decides for a box and the figure does
    // for a click.
    EXPECT_EQ(c3_CollectUnitsInBox(found, 4, 0, 0, 500, (int)sy - 1), 0) << "above the unit";
}

// ---------------------------------------------------------------------------
// The command trace's line

TEST(C3CommandLine, IsACommandFileLine) {
    // The rows show what the line leaves out. A field that is 0 is not written, so the ping at x 0
    // has just y=7, and the Cancel with a count of 0 still names its one object.
    struct Case {
        PlayerCommand c;
        const char* want;
    } cases[] = {
        {{0, 0, 120, 1, PLAYER_CMD_MOVETO, 0, {7, 9}, 2, 0, 30, 41, 0, 0, 1}, "120 1 MoveTo ids=7,9 x=30 y=41 v3=1"},
        {{0, 0, 9, 2, PLAYER_CMD_CANCEL, 0, {12}, 0, 0, 0, 0, 0, 0, 0}, "9 2 Cancel ids=12"},
        {{0, 0, 5, 1, PLAYER_CMD_ATTACK, 1, {3}, 1, 44, 0, 0, 0, 0, 0}, "5 1 Attack ids=3 target=44 queued"},
        {{0, 0, 6, 1, PLAYER_CMD_PINGMAP, 0, {}, 0, 0, 0, 7, 0, 0, 0}, "6 1 PingMap y=7"},
    };
    for (const Case& c : cases) {
        char line[256];
        player_FormatCommandLine(&c.c, line, sizeof line);
        EXPECT_STREQ(line, c.want);
    }
    // Eight bytes hold seven characters and the closing zero, so the line is cut after "120 1 M".
    // It has to stay a proper string even then.
    char small[8];
    player_FormatCommandLine(&cases[0].c, small, sizeof small);
    EXPECT_STREQ(small, "120 1 M") << "cut to the buffer";
}

// A click picks what is drawn: an upright figure on the object's point, as
// tall as its model's bound (at the object's scale) and about as wide as its
// footprint, where the game reports an object's place on the screen (its
// bound centre). A slim figure whose footprint is small against its height
// is picked anywhere on its drawn body, and where a unit stands before a
// large building the unit is picked on itself and the building around it.
TEST_F(C3InputTest, AClickPicksTheDrawnFigure) {
    View view;
    view_SetPerspective(&view, 0, 0, 500, 480, 60.0f, 1.0f, 1000.0f);
    const float eye[3] = {10.0f, 32.0f, 20.0f};
    view_SetViewFromAngles(&view, eye, 0, 0x20000000u, 0);
    c3_SetPickHooks(nullptr);
    c3_SetPickView(&view);
    // Where the game reports the object: its bound centre on the screen.
    auto drawnAt = [&](const DCB* d, float lift, int* sx, int* sy) {
        // The bound's centre is given relative to the object, so it is added to the object's own
        // position. lift raises the point from there, to aim at a head or a roof.
        float p[3] = {(float)d->x / 65536.0f + d->boundCentre[0], (float)d->y / 65536.0f + d->boundCentre[1],
                      (float)d->z / 65536.0f + d->boundCentre[2] + lift};
        float s[3];
        if (!view_ProjectToScreen(&view, s, p)) return false;
        *sx = (int)s[0];
        *sy = (int)s[1];
        return true;
    };
    struct Figure {
        // One figure with the size of its bound and the spot that is clicked. For the warrior's
        // head the click is at 1.1 + 0.8 = 1.9 above the ground point, while its bound reaches up
        // to 1.1 + 1.2 = 2.3.
        const char* what;
        int def;
        float radius, centreZ;  // the model's sphere at the object's scale
        float lift;             // where on the figure the click lands, above its centre
    };
    const Figure figures[] = {
        {"a warrior's middle", kTroop, 1.2f, 1.1f, 0.0f},        {"a warrior's head", kTroop, 1.2f, 1.1f, 0.8f},
        {"a harvester", kHarvester, 1.6f, 1.0f, 0.0f},           {"a Kest", kKest, 1.3f, 1.2f, 0.0f},
        {"a tall building's roof", kBuilding, 4.5f, 3.5f, 2.5f},
    };
    for (const Figure& f : figures) {
        SCOPED_TRACE(f.what);
        DCB* d = At(f.def, 30, 32);
        ASSERT_NE(d, nullptr);
        // The bound is written in by hand, so the test sets the figure's size itself and does not
        // depend on a model having been loaded.
        d->boundRadius = f.radius;
        d->boundCentre[0] = d->boundCentre[1] = 0.0f;
        d->boundCentre[2] = f.centreZ;
        int sx = 0, sy = 0;
        ASSERT_TRUE(drawnAt(d, f.lift, &sx, &sy));
        DCB* under = nullptr;
        EXPECT_TRUE(c3_PickDCBAt(&under, sx, sy, 0));
        EXPECT_EQ(under, d);
        // A click on nothing keeps the old selection, so without this a miss could pass thanks to
        // the figure selected before.
        groupmgr_ClearSelection();
        c3_SelectAt(sx, sy, 0);
        EXPECT_EQ(Selection(), std::vector<DCB*>({d}));
        // Well above the drawn figure (where that is still in view) there is nothing.
        if (drawnAt(d, f.radius * 2.0f, &sx, &sy) && sy >= 0) {
            // The point is now two radii above the centre. For the warrior that is 1.1 + 2.4 =
            // 3.5, well over the top of its bound at 2.3.
            EXPECT_FALSE(c3_PickDCBAt(&under, sx, sy, 0)) << "above the figure";
        }
        // The next figure stands on the same cell, where this one would be in its way.
        dcbs_RemoveDCB(d);
    }

    // A warrior before a building: each is picked where it is drawn.
    DCB* hall = At(kBuilding, 34, 32);
    // It stands three cells nearer to the eye than the building and in the same row, so the two
    // are close together on the screen and the pick has to choose between them.
    DCB* warrior = At(kTroop, 31, 32);
    ASSERT_TRUE(hall && warrior);
    hall->boundRadius = 4.5f;
    hall->boundCentre[2] = 3.0f;
    warrior->boundRadius = 1.2f;
    warrior->boundCentre[2] = 1.1f;
    int sx = 0, sy = 0;
    DCB* under = nullptr;
    // The click aims at the middle of the warrior. The building is larger and right behind it, but
    // the unit that is drawn there has to win.
    ASSERT_TRUE(drawnAt(warrior, 0.0f, &sx, &sy));
    EXPECT_TRUE(c3_PickDCBAt(&under, sx, sy, 0));
    EXPECT_EQ(under, warrior);
    // The spot is 3.0 + 2.5 = 5.5 up the building, seen well above the warrior's top at 2.3. The
    // unit in front may not draw this click to itself.
    ASSERT_TRUE(drawnAt(hall, 2.5f, &sx, &sy));
    EXPECT_TRUE(c3_PickDCBAt(&under, sx, sy, 0));
    EXPECT_EQ(under, hall);
}
