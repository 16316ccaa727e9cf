// The 3D view's camera, input step, picking and mouse modes, headless: the
// view is a child of a test frame, the program around it is the host table
// the test fills (keys held, tool mode, clock, the Lighting window).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>

#include "editor/hgt.h"
#include "editor/objectwnd.h"
#include "editor/objtype.h"
#include "editor/renderwnd.h"
#include "editor/terr.h"
#include "editor/terredit.h"
#include "editor/terrobj.h"
#include "editor/toolwnd.h"
#include "editor/undo.h"
#include "support/editor_defs.h"
#include "support/editor_object_tool.h"
#include "support/editor_view_frame.h"
#include "support/report_capture.h"

namespace {

using testsupport::ReportCapture;

// What the view sees of the program around it. The callbacks below read this one global on each
// call, so a test changes a key, the tool mode or the clock simply by writing a field between two
// steps.
struct Host {
    int mode = TOOL_HEIGHTMAP;
    // The clock stands still until a test adds to it, which makes the elapsed time of each input
    // step exact.
    unsigned now = 1000;
    bool keys[256] = {};
    bool lighting = false;
    int boxes = 0;
};
Host host;

// The range check keeps a key code outside 0..255 from indexing past the table.
int KeyHeld(int vk) { return vk >= 0 && vk < 256 && host.keys[vk]; }
int Mode(void) { return host.mode; }
unsigned Now(void) { return host.now; }
int Lighting(void) { return host.lighting; }
// Counts the box instead of showing one, and returns the count: the first box of a test answers 1,
// which is IDOK, and a second would answer 2, IDCANCEL.
int Box(HWND, const char*, const char*, UINT) { return ++host.boxes; }
void NoPause(unsigned) {}

constexpr WPARAM kLeft = MK_LBUTTON, kShift = MK_SHIFT, kCtrl = MK_CONTROL;

// Every test starts on a new flat map of 64 x 64 cells. Vertices stand 2 world units apart, so
// world x 40 is column 20 and the map spans 0..128 each way.
class RenderWndInput : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("ORU_HEADLESS", "1", 1);
        ReportCapture::Start();
        // The global outlives each test, so keys, mode and box count left by the previous one are
        // wiped here.
        host = Host{};
        // Empty braces null the entries that are not filled in below.
        RenderWndHost h{};
        h.keyHeld = KeyHeld;
        h.toolMode = Mode;
        h.ticks = Now;
        h.lightingVisible = Lighting;
        h.messageBox = Box;
        renderwnd_SetHost(&h);
        ASSERT_TRUE(terr_Init());
        terredit_Init();
        terrobj_Init();
        undo_SetPause(NoPause);
        ASSERT_TRUE(terr_NewMap(64, 64));
        objectwnd_Destroy();
        frame = editortest::CreateViewFrame("RenderWndInputFrame");
        ASSERT_NE(frame, nullptr);
        SetFocus(frame);
    }
    // Runs even when an ASSERT in SetUp stopped it early, hence the check on the frame. The view
    // goes before the frame it is a child of, and while the host table is still set.
    void TearDown() override {
        objectwnd_Destroy();
        renderwnd_Destroy();
        renderwnd_SetHost(nullptr);
        if (frame) DestroyWindow(frame);
        terr_Shutdown();
        ReportCapture::Stop();
    }
    // Straight down from (x, y, z).
    static void LookDown(float x, float y, float z) {
        float p[4] = {x, y, z, 0};
        renderwnd_SetCamera(p, RENDERWND_QUARTER_TURN, RENDERWND_QUARTER_TURN, 0);
    }
    // SendMessage returns only after the window has handled the message, so the result can be
    // checked on the next line. Shift and Ctrl travel in the message's key flags here; host.keys
    // stays untouched and serves the input step instead.
    static void Mouse(UINT message, WPARAM keys, int x, int y) {
        SendMessage(renderwnd_GetWindow(), message, keys, MAKELPARAM(x, y));
    }
    static int MiddleX() { return renderwnd_GetView()->width / 2; }
    static int MiddleY() { return renderwnd_GetView()->height / 2; }
    // The client pixel of a world point on flat ground.
    static void Pixel(float x, float y, int* px, int* py) {
        double m[16], p[4] = {x, y, TERR_DEFAULT_FILL_HEIGHT * 0.1, 1}, out[4] = {};
        renderwnd_WorldToScreen(m);
        for (int r = 0; r < 4; r++)
            for (int c = 0; c < 4; c++) out[r] += m[r * 4 + c] * p[c];
        *px = (int)lround(out[0] / out[3]);
        *py = (int)lround(out[1] / out[3]);
    }
    static float CameraZ() {
        float p[4];
        renderwnd_GetCamera(p, nullptr, nullptr, nullptr);
        return p[2];
    }
    HWND frame = nullptr;
};

TEST_F(RenderWndInput, PicksUnderTheCursorAndKeepsThemWhenLookingAtTheSky) {
    LookDown(20, 20, 30);
    ASSERT_EQ(renderwnd_PickAt(MiddleX(), MiddleY()), 1);
    float point[2], vertex[2];
    int cell[2];
    renderwnd_GetPickedPoint(point);
    renderwnd_GetPickedVertex(vertex);
    renderwnd_GetPickedCell(cell);
    // The middle pixel of an odd height lies half a pixel off the axis.
    EXPECT_NEAR(point[0], 20.0f, 0.05f);
    EXPECT_NEAR(point[1], 20.0f, 0.05f);
    EXPECT_EQ(vertex[0], 20.0f);
    EXPECT_EQ(vertex[1], 20.0f);
    EXPECT_EQ(cell[0], 10);
    EXPECT_EQ(cell[1], 10);

    float p[4] = {20, 20, 30, 0};
    // Three quarters of the 32-bit circle, which is a quarter turn the other way.
    renderwnd_SetCamera(p, RENDERWND_QUARTER_TURN, 0xC0000000u, 0);  // straight up
    EXPECT_EQ(renderwnd_PickAt(MiddleX(), MiddleY()), 0);
    float again[2];
    int cellAgain[2];
    renderwnd_GetPickedPoint(again);
    renderwnd_GetPickedCell(cellAgain);
    // Compared exactly: a miss must leave the earlier pick as it was, not compute a new one close
    // to it.
    EXPECT_EQ(again[0], point[0]);
    EXPECT_EQ(again[1], point[1]);
    EXPECT_EQ(cellAgain[0], 10);
    EXPECT_EQ(cellAgain[1], 10);
}

// The press is on the vertex in each case and only the release moves: 9 pixels off to either side
// still selects, 10 does not.
TEST_F(RenderWndInput, AHeightClickTogglesTheNearestVertexOnlyWithinTenPixels) {
    LookDown(40, 40, 30);
    struct Case {
        int dx;
        int selected;
    };
    for (const Case& c : {Case{9, 1}, Case{10, 0}, Case{-9, 1}}) {
        // Without this the click of the next case would meet the vertex selected by the last one.
        hgt_ClearSelection();
        Mouse(WM_LBUTTONDOWN, kLeft, MiddleX(), MiddleY());
        Mouse(WM_LBUTTONUP, 0, MiddleX() + c.dx, MiddleY());
        EXPECT_EQ(hgt_GetSelectionCount(), c.selected) << c.dx;
        if (c.selected) {
            EXPECT_EQ(hgt_GetVertex(0)->column, 20);
            EXPECT_EQ(hgt_GetVertex(0)->row, 20);
        }
    }
}

TEST_F(RenderWndInput, CtrlKeepsTheVertexSelection) {
    LookDown(40, 40, 30);
    int ax, ay, bx, by;
    Pixel(40, 40, &ax, &ay);
    // World x 46 is column 23, three vertices from the first click at column 20.
    Pixel(46, 40, &bx, &by);
    Mouse(WM_LBUTTONDOWN, kLeft, ax, ay);
    Mouse(WM_LBUTTONUP, 0, ax, ay);
    Mouse(WM_LBUTTONDOWN, kLeft | kCtrl, bx, by);
    Mouse(WM_LBUTTONUP, kCtrl, bx, by);
    ASSERT_EQ(hgt_GetSelectionCount(), 2);
    EXPECT_TRUE(hgt_IsSelected(20, 20));
    EXPECT_TRUE(hgt_IsSelected(23, 20));
    Mouse(WM_LBUTTONDOWN, kLeft, bx, by);
    Mouse(WM_LBUTTONUP, 0, bx, by);
    EXPECT_EQ(hgt_GetSelectionCount(), 1) << "without Ctrl the click starts again";
}

TEST_F(RenderWndInput, ARectangleSelectsTheVerticesInsideItAndAnEmptyOneNothing) {
    LookDown(40, 40, 60);
    int x0, y0, x1, y1;
    Pixel(37, 37, &x0, &y0);  // vertices 19..21 lie inside (38, 40, 42)
    Pixel(43, 43, &x1, &y1);
    Mouse(WM_LBUTTONDOWN, kLeft | kShift, x0, y0);
    EXPECT_TRUE(renderwnd_IsRectActive());
    Mouse(WM_MOUSEMOVE, kLeft | kShift, x1, y1);
    Mouse(WM_LBUTTONUP, kShift, x1, y1);
    EXPECT_FALSE(renderwnd_IsRectActive());
    EXPECT_EQ(hgt_GetSelectionCount(), 9);
    for (int y = 19; y <= 21; y++)
        for (int x = 19; x <= 21; x++) EXPECT_TRUE(hgt_IsSelected(x, y)) << x << " " << y;

    Mouse(WM_LBUTTONDOWN, kLeft | kShift, x0, y0);
    Mouse(WM_LBUTTONUP, kShift, x0, y0);
    EXPECT_EQ(hgt_GetSelectionCount(), 0) << "the click cleared the old selection, the empty rectangle added none";
}

// The press alone places nothing: five moves leave five objects.
TEST_F(RenderWndInput, ADragWithNothingSelectedPlacesAnObjectAtEveryMove) {
    if (!editortest::LoadDefinitions()) GTEST_SKIP() << "no demo definitions";
    objtype_Reset();
    host.mode = TOOL_OBJECTS;
    ASSERT_TRUE(editortest::ChooseObjectDef(frame, editortest::kOakTree));
    LookDown(64, 64, 100);
    ASSERT_TRUE(renderwnd_IsPlacingObject());
    int x0, y0, x1, y1;
    Pixel(20, 64, &x0, &y0);
    Pixel(100, 64, &x1, &y1);
    Mouse(WM_LBUTTONDOWN, kLeft, x0, y0);
    const int moves = 5;
    // From x 20 to 100 in five steps the cursor stops at about 36, 52, 68, 84 and 100. The last
    // stop is the release point, so the release adds no sixth object.
    for (int i = 1; i <= moves; i++) Mouse(WM_MOUSEMOVE, kLeft, x0 + (x1 - x0) * i / moves, y0);
    EXPECT_EQ(terrobj_CountObjects(), moves);
    Mouse(WM_LBUTTONUP, 0, x1, y1);
    EXPECT_EQ(terrobj_CountObjects(), moves) << "the release at the last place finds it taken";
}

TEST_F(RenderWndInput, PageKeysMoveTheCameraOnlyWithoutMouseLook) {
    LookDown(40, 40, 30);
    host.keys[VK_PRIOR] = true;
    host.now += 16;
    renderwnd_InputStep(1);
    EXPECT_NEAR(CameraZ(), 30.1f, 1e-4f);
    renderwnd_BeginMouseLook();
    // Time passes here as well, so the unchanged height is due to mouse look and not to a step of
    // zero length.
    host.now += 16;
    renderwnd_InputStep(1);
    EXPECT_NEAR(CameraZ(), 30.1f, 1e-4f);
    renderwnd_EndMouseLook();
    host.keys[VK_PRIOR] = false;
    host.keys[VK_NEXT] = true;
    host.now += 16;
    renderwnd_InputStep(1);
    EXPECT_NEAR(CameraZ(), 30.0f, 1e-4f);
}

// The right arrow stays held throughout. With Shift each step is 0.025 whatever the time; without
// it the camera covers 0.4 per 16 ms, so 48 ms gives 1.2 and 100 ms gives 2.5.
TEST_F(RenderWndInput, ShiftMovesTheCameraByAFixedStepWhateverTheFrameTime) {
    LookDown(40, 40, 30);
    host.keys[VK_RIGHT] = true;
    for (unsigned elapsed : {16u, 48u, 100u}) {
        float before[4], after[4];
        renderwnd_GetCamera(before, nullptr, nullptr, nullptr);
        host.keys[VK_SHIFT] = true;
        host.now += elapsed;
        renderwnd_InputStep(1);
        renderwnd_GetCamera(after, nullptr, nullptr, nullptr);
        EXPECT_NEAR(after[0] - before[0], 0.025f, 1e-4f) << elapsed;
        host.keys[VK_SHIFT] = false;
        // The clock advances again by the same amount, so both steps of a round are measured over
        // equal time.
        host.now += elapsed;
        renderwnd_InputStep(1);
        float free[4];
        renderwnd_GetCamera(free, nullptr, nullptr, nullptr);
        EXPECT_NEAR(free[0] - after[0], 0.4f * (float)elapsed / 16.0f, 1e-3f) << elapsed;
    }
}

TEST_F(RenderWndInput, TheMiddleButtonLooksAroundUnlessTheLightingWindowIsShown) {
    Mouse(WM_MBUTTONDOWN, MK_MBUTTON, 10, 10);
    EXPECT_TRUE(renderwnd_IsMouseLook());
    Mouse(WM_MBUTTONUP, 0, 10, 10);
    EXPECT_FALSE(renderwnd_IsMouseLook());
    host.lighting = true;
    Mouse(WM_MBUTTONDOWN, MK_MBUTTON, 10, 10);
    EXPECT_FALSE(renderwnd_IsMouseLook());
}

TEST_F(RenderWndInput, PresetsAndTheRightButtonWithNothingSelected) {
    // The overhead preset centres on the map: 64 cells of 2 units are 128 across, so the middle is
    // 64.
    renderwnd_SetCameraPreset(RENDERWND_PRESET_OVERHEAD_HIGH);
    float p[4];
    uint32_t yaw, pitch, roll;
    renderwnd_GetCamera(p, &yaw, &pitch, &roll);
    EXPECT_EQ(p[0], 64.0f);
    EXPECT_EQ(p[1], 64.0f);
    EXPECT_EQ(p[2], 64.0f);
    EXPECT_EQ(pitch, RENDERWND_QUARTER_TURN);
    renderwnd_SetCameraPreset(RENDERWND_PRESET_RESET_VIEW);
    renderwnd_GetCamera(p, &yaw, &pitch, &roll);
    EXPECT_EQ(p[2], 64.0f) << "the position is kept";
    EXPECT_EQ(pitch, RENDERWND_EIGHTH_TURN);
    host.mode = TOOL_OBJECTS;
    Mouse(WM_RBUTTONDOWN, MK_RBUTTON, 10, 10);
    // With no object selected the right button brings up one message box and no property sheet.
    EXPECT_EQ(host.boxes, 1);
    EXPECT_EQ(objectwnd_GetSheet(), nullptr);
}

TEST_F(RenderWndInput, SelectAllNoneAndInvertOfTheHeightMap) {
    renderwnd_SelectAll();
    // 64 cells have 65 vertices along a side, the closing edge included: 4225 in all, and 4224
    // once the inversion drops the one selected before it.
    EXPECT_EQ(hgt_GetSelectionCount(), 65 * 65);
    renderwnd_SelectNone();
    EXPECT_EQ(hgt_GetSelectionCount(), 0);
    hgt_SelectVertex(3, 4, HGT_ADD);
    renderwnd_InvertSelection();
    EXPECT_EQ(hgt_GetSelectionCount(), 65 * 65 - 1);
    EXPECT_FALSE(hgt_IsSelected(3, 4));
}

}  // namespace
