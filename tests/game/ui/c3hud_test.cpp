// The HUD's windows, modes and saved layout: snapping against windows and
// screen edges, the locked HUD, the bottom bar on large screens and the slot
// defaults below, capture and place agreeing for every anchor, the profile
// records refused when damaged, the transparency slider's percentage, and
// the HUD modes with the C key and cinematics.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/sim/teammgr.h"
#include "game/ui/c3.h"
#include "game/ui/c3cam.h"
#include "game/ui/c3hud.h"
#include "game/ui/c3main.h"
#include "game/ui/rwin.h"
#include "game/ui/rwindraw.h"
#include "game/ui/rwinlayout.h"
#include "shared/data/playerprofile.h"
#include "shared/render/materiallist.h"
#include "shared/render/texturemgr.h"
#include "support/demo_texts.h"
#include "support/objects_fixture.h"

namespace {

// Starts and stops the whole HUD around each test on a 1024 x 768 root window, then drives it by
// direct calls, toolkit messages and fake mouse input. Windows, slots, the HUD mode and the
// current player profile are global state, so Stop must undo what Start set up before another
// Start runs. A layout travels from a live window into its slot, from there into the profile
// record, and back again at the next start. Most position checks first set mode 1, then read the
// window itself; checks on stored layouts read the slot or the record.
class C3HudTest : public objtest::ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        Start(1024, 768);
    }
    void TearDown() override {
        Stop();
        ObjectsTest::TearDown();
    }
    // Brings the layers up in dependency order: textures, materials, the window toolkit with its
    // root window, then the HUD. With clearProfile false the saved records survive, which is how a
    // test plays a second program start for the same player.
    void Start(int width, int height, bool clearProfile = true) {
        if (clearProfile)
            for (ProfileHUDLayout& h : playerprofile_GetCurrent()->hud) h = {};
        // The lock is lifted even when the records are kept, so a restarted HUD can be dragged
        // again.
        playerprofile_SetHUDLocked(0);
        texturemgr_Init(nullptr);
        materiallist_Init(nullptr);
        ASSERT_EQ(rwin_Init(), 1);
        RWinDesc root = {};
        ASSERT_EQ(rwin_CreateMainWindow(nullptr, &root), 1);
        // WM_SIZE carries the width in the low word and the height in the high word. It is sent
        // before c3_Init because the start itself depends on the screen size: at 1280 x 1024 it
        // already writes the bottom bar's records.
        rwin_HandleWindowsMessage(WM_SIZE, 0, (LPARAM)((height << 16) | width));
        ASSERT_TRUE(c3_Init());
        ASSERT_TRUE(c3_HUDWindowsExist());
        c3_SetLocalPlayer(0, 1, 1);
        rwin_ShowWindow(c3_GetRootWindow(), RWIN_SHOW);
    }
    // Takes the layers down in the reverse order of Start. The rwin_GetData check lets TearDown
    // run after a Start that gave up before the toolkit existed.
    void Stop() {
        c3_Shutdown();
        if (rwin_GetData()) rwin_Shutdown();
        materiallist_Shutdown();
        texturemgr_Shutdown();
    }
    void Restart(int width, int height, bool clearProfile) {
        Stop();
        Start(width, height, clearProfile);
    }
    static RWin* W(int slot) { return c3_GetHUDWindow(slot); }
    // A HUD window moved to (x, y) in the view and shown.
    static void Put(int slot, int x, int y) {
        RWin* w = W(slot);
        rwin_MoveWindow(w, x, y, w->width, w->height);
        rwin_ShowWindow(w, RWIN_SHOW);
    }
    // Covers slots 1 up to the one before C3_HUD_MENUBAR, so the menu bar keeps its state. Kept
    // windows are not shown here; Put does that. Tests call it so that windows from the default
    // layout do not stand near the positions they try out.
    static void HideAllBut(std::initializer_list<int> keep) {
        for (int i = 1; i < C3_HUD_MENUBAR; i++) {
            bool k = false;
            for (int s : keep) k = k || s == i;
            if (!k) rwin_ShowWindow(W(i), RWIN_HIDE);
        }
    }
    // The toolkit's own drag: press, move, release at screen points.
    static void Drag(int fromX, int fromY, int toX, int toY) {
        // The pointer is moved to the start point before the press, as a real mouse would be. Each
        // point packs y into the high word and x into the low one, so x must not be negative: its
        // sign bits would overwrite y.
        rwin_HandleWindowsMessage(WM_MOUSEMOVE, 0, (LPARAM)((fromY << 16) | fromX));
        rwin_HandleWindowsMessage(WM_LBUTTONDOWN, 0, (LPARAM)((fromY << 16) | fromX));
        rwin_HandleWindowsMessage(WM_MOUSEMOVE, 0, (LPARAM)((toY << 16) | toX));
        rwin_HandleWindowsMessage(WM_LBUTTONUP, 0, (LPARAM)((toY << 16) | toX));
    }
};

}  // namespace

TEST_F(C3HudTest, WindowsSnapAgainstNeighboursAndScreenEdges) {
    HideAllBut({C3_HUD_STATS, C3_HUD_PORTRAIT});
    struct Case {
        const char* what;
        int x, y;  // where the stats window is dropped
        int wantX, wantY;
    };
    RWin* portrait = W(C3_HUD_PORTRAIT);
    Put(C3_HUD_PORTRAIT, 300, 300);
    int right = 300 + portrait->width;
    // The cases bracket the snapping reach: gaps of 12, 20 and 25 pixels close, a gap of 40 does
    // not. In the last one the 170-pixel-high window ends at 768 - 12 = 756 and drops the
    // remaining 12 pixels to the screen's bottom.
    const Case cases[] = {
        {"20 px right of the portrait snaps to its edge", right + 20, 300, right, 300},
        {"40 px right of the portrait stays", right + 40, 300, right + 40, 300},
        {"dragged to x 25 snaps to the left edge", 25, 200, 0, 200},
        {"near the bottom of the band snaps down", 600, 768 - 170 - 12, 600, 768 - 170},
    };
    for (const Case& c : cases) {
        Put(C3_HUD_STATS, c.x, c.y);
        c3_SnapHUDWindow(C3_HUD_STATS);
        EXPECT_EQ(W(C3_HUD_STATS)->x, c.wantX) << c.what;
        EXPECT_EQ(W(C3_HUD_STATS)->y, c.wantY) << c.what;
    }
}

TEST_F(C3HudTest, DraggingSnapsUnlessTheHudIsLocked) {
    c3_SetHUDMode(1);
    HideAllBut({C3_HUD_STATS});
    Put(C3_HUD_STATS, 200, 200);
    // The pointer travels 35 - 210 = -175 pixels, so the window goes from x 200 to 25, and the
    // release snaps it to 0.
    Drag(210, 210, 35, 210);  // the window lands at x 25, within reach of the edge
    EXPECT_EQ(W(C3_HUD_STATS)->x, 0);
    EXPECT_EQ(c3_GetCursorMode(), 0) << "the drag mode ends with the release";

    playerprofile_SetHUDLocked(1);
    Put(C3_HUD_STATS, 200, 200);
    Drag(210, 210, 35, 210);
    EXPECT_EQ(W(C3_HUD_STATS)->x, 200) << "a locked HUD neither drags";
    Put(C3_HUD_STATS, 25, 200);
    // A locked window cannot be dragged to the edge, so it is put at x 25 and sent the release
    // message directly; this tests the lock in the release handler apart from the lock on
    // dragging.
    EXPECT_EQ(rwin_SendMessage(W(C3_HUD_STATS), RWM_RELEASED, 0, 0), 0);
    EXPECT_EQ(W(C3_HUD_STATS)->x, 25) << "nor snaps";
    EXPECT_EQ(c3_GetCursorMode(), 0);
}

TEST_F(C3HudTest, LargeScreensGetTheBottomBarUnlessASavedLayoutWins) {
    Restart(1280, 1024, true);
    const PlayerProfile* p = playerprofile_GetCurrent();
    // The records are marked saved by the start alone, before any mode is set or any window is
    // moved.
    for (int slot : {C3_HUD_PORTRAIT, C3_HUD_STATS, C3_HUD_BUTTONPAD, C3_HUD_CHAT, C3_HUD_MINIMAP})
        EXPECT_EQ(p->hud[slot].saved, 1) << slot;
    const HUDWindowSlot* portrait = c3_GetHUDSlot(C3_HUD_PORTRAIT);
    const HUDWindowSlot* stats = c3_GetHUDSlot(C3_HUD_STATS);
    const HUDWindowSlot* pad = c3_GetHUDSlot(C3_HUD_BUTTONPAD);
    const HUDWindowSlot* chat = c3_GetHUDSlot(C3_HUD_CHAT);
    const HUDWindowSlot* map = c3_GetHUDSlot(C3_HUD_MINIMAP);
    EXPECT_EQ(portrait->x, 0);
    EXPECT_EQ(stats->x, portrait->width);
    EXPECT_EQ(pad->x, stats->x + stats->width);
    EXPECT_EQ(chat->x, pad->x + pad->width);
    // The bar is a chain from left to right in which each window begins where the previous one
    // ends. The minimap takes the last 170 pixels, from x 1110, and the chat window gets whatever
    // is left between the pad and it.
    EXPECT_EQ(chat->width, 1280 - chat->x - 170);
    EXPECT_EQ(map->x, 1280 - 170);
    EXPECT_EQ(p->hud[C3_HUD_CHAT].values[4], chat->width);
    c3_SetHUDMode(1);
    for (int slot : {C3_HUD_PORTRAIT, C3_HUD_STATS, C3_HUD_BUTTONPAD, C3_HUD_CHAT, C3_HUD_MINIMAP}) {
        EXPECT_EQ(W(slot)->y + W(slot)->height, 1024) << "slot " << slot << " sits on the bottom edge";
        EXPECT_TRUE(rwin_IsWindowVisible(W(slot))) << slot;
    }
    EXPECT_FALSE(rwin_IsWindowVisible(W(C3_HUD_HEROPANEL)));

    // The player's own place for the stats window comes back at the next start.
    Put(C3_HUD_STATS, 400, 300);
    // Leaving for mode 0 writes the windows' present places into the profile. It has to come
    // before the restart, which destroys the windows and, with clearProfile false, has only those
    // records to go by.
    c3_SetHUDMode(0);
    EXPECT_EQ(p->hud[C3_HUD_STATS].saved, 1);
    Restart(1280, 1024, false);
    c3_SetHUDMode(1);
    EXPECT_EQ(W(C3_HUD_STATS)->x, 400);
    EXPECT_EQ(W(C3_HUD_STATS)->y, 300);
}

TEST_F(C3HudTest, SmallScreensUseTheSlotDefaults) {
    c3_SetHUDMode(1);
    int top = 0, bottom = 0;
    c3_GetHUDBand(&top, &bottom);
    EXPECT_EQ(W(C3_HUD_MINIMAP)->x, 1024 - W(C3_HUD_MINIMAP)->width) << "top right";
    EXPECT_EQ(W(C3_HUD_MINIMAP)->y, top);
    EXPECT_EQ(W(C3_HUD_PORTRAIT)->x, 0);
    EXPECT_EQ(W(C3_HUD_PORTRAIT)->y + W(C3_HUD_PORTRAIT)->height, bottom);
    // The stats window and the pad stand side by side: 439 - 144 = 295, the stats width also used
    // in the record cases below.
    EXPECT_EQ(W(C3_HUD_STATS)->x, 144);
    EXPECT_EQ(W(C3_HUD_BUTTONPAD)->x, 439);
    EXPECT_FALSE(rwin_IsWindowVisible(W(C3_HUD_CHAT)));
    EXPECT_FALSE(rwin_IsWindowVisible(W(C3_HUD_QUESTLOG)));
    EXPECT_EQ(playerprofile_GetCurrent()->hud[C3_HUD_STATS].saved, 0) << "nothing is written on small screens";
}

TEST_F(C3HudTest, CaptureThenPlaceGivesBackEveryRectangle) {
    c3_SetHUDMode(1);
    int top = 0, bottom = 0;
    c3_GetHUDBand(&top, &bottom);
    struct Case {
        const char* what;
        int x, y;
    };
    // One place near each corner and one in the middle, so that capture meets windows close to
    // either side and either end of the band. A 145-pixel pad at x 874, for example, ends 5 pixels
    // short of the right edge.
    const Case cases[] = {
        {"near the top left", 10, top + 10},
        {"near the top right", 1024 - 150 - 10, top + 20},
        {"near the bottom left", 30, bottom - 170 - 5},
        {"near the bottom right", 1024 - 150, bottom - 170},
        {"the middle", 400, 300},
    };
    for (int slot : {C3_HUD_STATS, C3_HUD_PORTRAIT, C3_HUD_BUTTONPAD, C3_HUD_MINIMAP})
        for (const Case& c : cases) {
            Put(slot, c.x, c.y);
            int w = W(slot)->width, h = W(slot)->height;
            c3_CaptureHUDWindowLayout(slot);
            // The window is moved away between capture and place; otherwise a c3_PlaceHUDWindow
            // that did nothing would pass.
            rwin_MoveWindow(W(slot), 1, 1, w, h);
            c3_PlaceHUDWindow(slot);
            EXPECT_EQ(W(slot)->x, c.x) << slot << " " << c.what;
            EXPECT_EQ(W(slot)->y, c.y) << slot << " " << c.what;
            EXPECT_EQ(W(slot)->width, w) << slot << " " << c.what;
        }
}

TEST_F(C3HudTest, ButtonPadAndHeroPanelSizesFollowTheirLayout) {
    struct Case {
        int slot, state, width, height;
    };
    // The pad's layouts 1 and 2 are the same strip lying and standing, 451 x 68 and 68 x 451. The
    // hero panel has just two layouts, one narrow and one wide.
    const Case cases[] = {
        {C3_HUD_BUTTONPAD, 0, 145, 170}, {C3_HUD_BUTTONPAD, 1, 451, 68}, {C3_HUD_BUTTONPAD, 2, 68, 451},
        {C3_HUD_HEROPANEL, 0, 68, 169},  {C3_HUD_HEROPANEL, 1, 136, 84},
    };
    for (const Case& c : cases) {
        int w = 0, h = 0;
        c3_GetHUDWindowSize(c.slot, c.state, &w, &h);
        EXPECT_EQ(w, c.width) << c.slot << "/" << c.state;
        EXPECT_EQ(h, c.height) << c.slot << "/" << c.state;
    }
}

TEST_F(C3HudTest, DamagedProfileRecordsFallBackToTheSlotDefault) {
    // Fills the record in its stored order: right anchor, x, bottom anchor, y, width, height,
    // visible, minimum alpha, layout state. Visible is fixed at 1 and saved is set, so a refusal
    // comes from the damaged number and not from the record counting as absent.
    auto record = [](int right, int x, int bottom, int y, int w, int h, int alpha, int state) {
        ProfileHUDLayout r = {};
        r.saved = 1;
        int32_t v[PLAYERPROFILE_HUD_VALUES] = {right, x, bottom, y, w, h, 1, alpha, state};
        memcpy(r.values, v, sizeof v);
        return r;
    };
    struct Case {
        const char* what;
        int slot;
        ProfileHUDLayout record;
        bool used;
    };
    // The valid ranges follow from the pairs: minimum alpha runs from 64 to 255, width and height
    // must be positive, and the state must be a layout that the slot has, so 2 is good for the pad
    // while 1 is already too many for the stats window.
    const Case cases[] = {
        {"a sound record", C3_HUD_STATS, record(0, 100, 0, 50, 295, 170, 128, 0), true},
        {"right-anchored and sound", C3_HUD_STATS, record(1, 10, 1, 10, 295, 170, 255, 0), true},
        {"lying off the screen", C3_HUD_STATS, record(0, 5000, 0, 50, 295, 170, 128, 0), false},
        {"a negative place", C3_HUD_STATS, record(0, -400, 0, 50, 295, 170, 128, 0), false},
        {"no width", C3_HUD_STATS, record(0, 100, 0, 50, 0, 170, 128, 0), false},
        {"a negative height", C3_HUD_CHAT, record(0, 100, 0, 50, 200, -3, 128, 0), false},
        {"alpha below 64", C3_HUD_STATS, record(0, 100, 0, 50, 295, 170, 10, 0), false},
        {"alpha above 255", C3_HUD_STATS, record(0, 100, 0, 50, 295, 170, 400, 0), false},
        {"a fourth pad layout", C3_HUD_BUTTONPAD, record(0, 100, 0, 50, 145, 170, 255, 3), false},
        {"the pad's column layout", C3_HUD_BUTTONPAD, record(0, 100, 0, 50, 68, 451, 255, 2), true},
        {"a stats layout that does not exist", C3_HUD_STATS, record(0, 100, 0, 50, 295, 170, 255, 1), false},
    };
    for (const Case& c : cases) {
        // The slots are not reset between cases. After the second case the stats slot holds x 10,
        // so the third passes only if the refusal actively puts the default back.
        c3_ApplyHUDWindowLayout(c.slot, &c.record);
        const HUDWindowSlot* s = c3_GetHUDSlot(c.slot);
        if (c.used) {
            EXPECT_EQ(s->x, c.record.values[1]) << c.what;
            EXPECT_EQ(s->minAlpha, c.record.values[7]) << c.what;
        } else {
            // One bad number discards the whole record: with alpha 10 the sound x of 100 is
            // dropped too, and the slot returns to x 144, alpha 255 and state 0.
            EXPECT_EQ(s->minAlpha, 255) << c.what;
            EXPECT_EQ(s->stateValue, 0) << c.what;
            EXPECT_EQ(s->x, c.slot == C3_HUD_STATS ? 144 : c.slot == C3_HUD_CHAT ? 68 : 439) << c.what;
        }
    }
}

TEST_F(C3HudTest, RecordsAreFortyFourLittleEndianBytes) {
    ProfileHUDLayout r = {};
    r.saved = 1;
    // Four different bytes make the byte order visible. The saved flag takes bytes 0 to 3, so
    // values[1] starts at 4 + 4 = 8 with its low byte 04 first, and values[8] starts at 4 + 32 =
    // 36.
    r.values[1] = 0x01020304;
    r.values[8] = 2;
    uint8_t bytes[C3_HUD_RECORD_SIZE];
    c3_EncodeHUDRecord(&r, bytes);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[8], 0x04);
    EXPECT_EQ(bytes[11], 0x01);
    EXPECT_EQ(bytes[36], 2);
    ProfileHUDLayout back = {};
    EXPECT_EQ(c3_DecodeHUDRecord(bytes, sizeof bytes - 1, &back), 0) << "a short buffer is refused";
    ASSERT_EQ(c3_DecodeHUDRecord(bytes, sizeof bytes, &back), 1);
    EXPECT_EQ(memcmp(&back, &r, sizeof r), 0);
}

TEST_F(C3HudTest, TransparencySlider) {
    struct Case {
        int value, percent;
    };
    // The percentage covers the 191 steps from 64 to 255 and is rounded to the nearest: 160 gives
    // 96 * 100 / 191 = 50.3, so 50, and 65 gives 0.52, so 1.
    for (const Case& c : {Case{64, 0}, Case{255, 100}, Case{160, 50}, Case{65, 1}})
        EXPECT_EQ(c3_AlphaPercent(c.value), c.percent) << c.value;

    c3_SetHUDMode(1);
    RWin* stats = W(C3_HUD_STATS);
    rwin_SendMessage(stats, RWM_RBUTTONDOWN, 0, 0);
    RWin* slider = c3_GetAlphaSlider();
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->id, C3_ALPHA_SLIDER_ID);
    EXPECT_EQ(slider->width, 54);
    EXPECT_EQ(slider->y, stats->y);
    // The slider may open on either side of its window, touching it; 54 is its own width.
    EXPECT_TRUE(slider->x == stats->x + stats->width || slider->x == stats->x - 54);
    RWin* control = rwin_GetChildByID(slider, C3_ALPHA_SLIDER_CONTROL_ID);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->kind, RWIN_KIND_SLIDER);
    rwin_SendMessage(control, 603, 0, 100);  // set the position
    // The command carries only the control's id, with no value, so the handler has to fetch the
    // position from the control. The window takes the new alpha at once, without waiting for the
    // fade.
    rwin_SendMessage(slider, RWM_COMMAND, C3_ALPHA_SLIDER_CONTROL_ID, 0);
    EXPECT_EQ(c3_GetHUDWindowMinAlpha(C3_HUD_STATS), 100);
    EXPECT_EQ(stats->alpha, 100);
    rwin_SendMessage(stats, RWM_RBUTTONDOWN, 0, 0);
    EXPECT_EQ(c3_GetAlphaSlider(), nullptr) << "a second right press closes it";
}

TEST_F(C3HudTest, ModesFollowTheCKeyAndCinematics) {
    c3_BeginMission();
    ASSERT_EQ(c3_GetHUDMode(), 1);
    EXPECT_TRUE(rwin_IsWindowVisible(W(C3_HUD_STATS)));
    EXPECT_TRUE(c3_HandleKeyDown('C', 0));
    EXPECT_EQ(c3_GetHUDMode(), 3);
    EXPECT_FALSE(rwin_IsWindowVisible(W(C3_HUD_STATS)));
    EXPECT_TRUE(c3_HandleKeyUp('C', 0));
    EXPECT_EQ(c3_GetHUDMode(), 1);
    EXPECT_TRUE(rwin_IsWindowVisible(W(C3_HUD_STATS)));

    // A cinematic hides the cursor; the C key shows it; the next cinematic hides it again.
    c3_SetHUDMode(2);
    EXPECT_TRUE(c3_IsCursorHidden());
    EXPECT_FALSE(c3_AcceptsMapInput());
    c3_SetHUDMode(1);
    EXPECT_FALSE(c3_IsCursorHidden());
    c3_HandleKeyDown('C', 0);
    EXPECT_FALSE(c3_IsCursorHidden());
    c3_HandleKeyUp('C', 0);
    c3_SetHUDMode(2);
    EXPECT_TRUE(c3_IsCursorHidden());
    c3_SetHUDMode(1);

    // Mode 0 writes every record.
    for (ProfileHUDLayout& h : playerprofile_GetCurrent()->hud) h.saved = 0;
    // The saved flags were cleared just before, so a 1 in any slot can only come from this call.
    c3_SetHUDMode(0);
    for (int i = 1; i < C3_HUD_SLOTS; i++) EXPECT_EQ(playerprofile_GetCurrent()->hud[i].saved, 1) << i;
    c3_EndMission();
}

// Quitting while a cinematic (mode 2) or the C key (mode 3) hides the HUD
// keeps the layout the player had: the records stay shown, and the next
// mission shows the windows again.
TEST_F(C3HudTest, QuittingWhileTheHudIsHiddenKeepsThePlayersLayout) {
    for (int hiding : {2, 3}) {
        SCOPED_TRACE(hiding);
        c3_BeginMission();
        ASSERT_EQ(c3_GetHUDMode(), 1);
        ASSERT_TRUE(rwin_IsWindowVisible(W(C3_HUD_STATS)));
        // x 40 differs from the default 144, so finding it in the record proves that the player's
        // place was stored.
        Put(C3_HUD_STATS, 40, 200);
        c3_SetHUDMode(hiding);
        // The window must really be hidden when the mission ends: only then would a record that
        // simply copied the window's visibility say 0 in values[6], and the check below catch it.
        ASSERT_FALSE(rwin_IsWindowVisible(W(C3_HUD_STATS)));
        c3_EndMission();
        const ProfileHUDLayout& stats = playerprofile_GetCurrent()->hud[C3_HUD_STATS];
        EXPECT_EQ(stats.saved, 1);
        EXPECT_EQ(stats.values[6], 1) << "the record says shown";
        EXPECT_EQ(stats.values[1], 40) << "the place the player left it";

        c3_BeginMission();
        EXPECT_TRUE(rwin_IsWindowVisible(W(C3_HUD_STATS))) << "the next mission shows it";
        EXPECT_EQ(W(C3_HUD_STATS)->x, 40);
        c3_EndMission();
    }
}

TEST_F(C3HudTest, AllianceWindowOnlyInMultiplayer) {
    c3_SetHUDMode(1);
    // Nothing here sets up a multiplayer game, so the toggle must leave the alliance window
    // hidden. The quest log, toggled the same way, shows that toggling itself works in this state.
    c3_ToggleHUDWindow(C3_HUD_ALLIANCE);
    EXPECT_FALSE(rwin_IsWindowVisible(W(C3_HUD_ALLIANCE)));
    c3_ToggleHUDWindow(C3_HUD_QUESTLOG);
    EXPECT_TRUE(rwin_IsWindowVisible(W(C3_HUD_QUESTLOG)));
    c3_ToggleHUDWindow(C3_HUD_QUESTLOG);
    EXPECT_FALSE(rwin_IsWindowVisible(W(C3_HUD_QUESTLOG)));
}

TEST_F(C3HudTest, TraceWritesEachRecordAsItIsStored) {
    c3_SetHUDMode(1);
    Put(C3_HUD_STATS, 150, 200);
    c3_CaptureHUDWindowLayout(C3_HUD_STATS);
    // The variable is set long after the HUD started, and unset before the second anchor call, so
    // tracing has to follow its present value at each store. Unsetting it also keeps the trace out
    // of later tests in the same process.
    setenv("ORU_TRACE_HUD", "1", 1);
    testing::internal::CaptureStderr();
    c3_SetHUDWindowAnchor(C3_HUD_STATS, 1);
    std::string err = testing::internal::GetCapturedStderr();
    unsetenv("ORU_TRACE_HUD");
    const HUDWindowSlot* s = c3_GetHUDSlot(C3_HUD_STATS);
    char want[200];
    snprintf(want, sizeof want, "hud 4 valid=1 right=%d x=%d bottom=%d y=%d w=%d h=%d visible=1 alpha=255 state=0\n",
             s->rightAnchored, s->x, s->bottomAnchored, s->y, s->width, s->height);
    EXPECT_EQ(err, want);
    EXPECT_EQ(s->x, 150);

    testing::internal::CaptureStderr();
    c3_SetHUDWindowAnchor(C3_HUD_STATS, 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "no trace unless asked for";
}

TEST_F(C3HudTest, WindowsFadeToTheirMinimumAlphaAwayFromThePointer) {
    c3_SetHUDMode(1);
    HideAllBut({C3_HUD_STATS});
    Put(C3_HUD_STATS, 300, 300);
    c3_SetHUDWindowMinAlpha(C3_HUD_STATS, 100);
    // Alpha is set to 255 after the minimum is lowered, so the fade starts from a known value.
    rwin_SendMessage(W(C3_HUD_STATS), RWM_SETALPHA, 255, 0);
    auto tenTicks = [] {
        for (int i = 0; i < 10; i++) c3_UpdateHUD();
    };
    c3_SetHUDPointerReader([](int* x, int* y) { *x = 900, *y = 700; });  // far from the window
    // Ten ticks take off 40: 255, 215, 175, 135. The next step would reach 95 but stops at the
    // minimum of 100 and stays there.
    const int away[] = {215, 175, 135, 100, 100};
    for (int want : away) {
        tenTicks();
        EXPECT_EQ(W(C3_HUD_STATS)->alpha, want);
    }
    // The point (350, 350) lies inside the window placed at (300, 300), so alpha climbs at the
    // same rate, from 100 to 140.
    c3_SetHUDPointerReader([](int* x, int* y) { *x = *y = 350; });  // over it
    tenTicks();
    EXPECT_EQ(W(C3_HUD_STATS)->alpha, 140);
    // Placing a box with the pointer holds the fading.
    c3_SetCursorMode(3);
    // The pointer is still over the window, so without the hold these ticks would raise alpha to
    // 180.
    tenTicks();
    EXPECT_EQ(W(C3_HUD_STATS)->alpha, 140);
    c3_SetCursorMode(0);
    // The reader is shared by the whole program; nullptr removes the test's one so that it does
    // not outlive this test.
    c3_SetHUDPointerReader(nullptr);
}

// The team stats line names the local team's plat, buildings and units with
// the demo texts 233, 268 and 188 (268 once read "Cancel Order").
TEST_F(C3HudTest, TheTeamStatsLineNamesPlatBuildingsAndUnits) {
    ASSERT_TRUE(testsupport::LoadDemoTexts());
    TeamRecord* team = teammgr_GetTeam(c3_GetLocalTeam());
    ASSERT_NE(team, nullptr);
    // The numbers go straight into the local team's live record, which c3_GetTeamStat reads. They
    // all differ, so a value given under the wrong label would show.
    team->plat = 1234;
    team->buildingCount = 7;
    team->unitCount = 31;
    struct Case {
        int index;
        const char* label;
        int value;
    } cases[] = {{0, "Plat", 1234}, {1, "Buildings", 7}, {2, "Units", 31}, {3, "", 0}, {-1, "", 0}};
    for (const Case& c : cases) {
        // The label starts as null, and EXPECT_STREQ tells null from an empty string. For the
        // indexes 3 and -1 the function must therefore still write a label, an empty one, beside
        // the value 0.
        const char* label = nullptr;
        EXPECT_EQ(c3_GetTeamStat(c.index, &label), c.value) << c.index;
        EXPECT_STREQ(label, c.label) << c.index;
    }
}
