// The toolkit's drawing and layout on the null device: window alpha in what
// reaches the batcher, layout rectangles, slides, timers, the tooltip after
// the hover delay and its placement, wrapping, marker pixels and icon lists.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/ui/rwin.h"
#include "game/ui/rwincombo.h"
#include "game/ui/rwindraw.h"
#include "game/ui/rwinint.h"
#include "game/ui/rwinlayout.h"
#include "game/ui/rwinlist.h"
#include "game/ui/rwinutil.h"
#include "shared/core/error.h"
#include "shared/data/playerprofile.h"
#include "shared/render/d3d.h"
#include "shared/render/fontmgr.h"
#include "shared/render/materiallist.h"
#include "shared/render/primitive.h"
#include "shared/render/render_fixture.h"
#include "shared/render/texturemgr.h"

namespace {

// Keeps only what the tests compare, plus the number of the draw, which tells whether two quads
// shared a batch.
struct Vertex {
    float x, y;
    uint32_t colour;
    int draw;  // which device draw sent it
};
// Observe appends to this on each matching draw and never empties it, so a test clears it just
// before the pass it wants to examine.
std::vector<Vertex> drawn;
int draws = 0;

// Screen vertices (x, y, z, rhw, colour, u, v) of every draw.
void Observe(const PrimitiveDrawInfo* info) {
    // 28 bytes are seven fields of four. Draws with another vertex size are neither recorded nor
    // counted.
    if (info->stride != 28) return;
    // Counting before storing makes the first draw number 1, which leaves 0 free for DrawOf to
    // mean "none".
    draws++;
    for (uint32_t at = 0; at + 28 <= info->vertexBytes; at += 28) {
        Vertex v;
        // The fields are copied by byte offset: x at 0, y at 4 and, after z and rhw, the colour at
        // 16.
        memcpy(&v.x, info->vertices + at, 4);
        memcpy(&v.y, info->vertices + at + 4, 4);
        memcpy(&v.colour, info->vertices + at + 16, 4);
        v.draw = draws;
        drawn.push_back(v);
    }
}

// The draw that sent the colour, 0 when none did.
int DrawOf(uint32_t colour) {
    // Gives the draw of the first matching vertex, so a colour that went out in several draws
    // reports the earliest.
    for (const Vertex& v : drawn)
        if (v.colour == colour) return v.draw;
    return 0;
}

// The whole value must match, alpha included, so a faded colour does not count as the original.
bool DrewColour(uint32_t colour) {
    for (const Vertex& v : drawn)
        if (v.colour == colour) return true;
    return false;
}

// Read by Drawer when it draws its text; a test sets it before the drawing pass.
uint32_t textColour = 0xFFFFFFFF;
int drawMessages = 0;
// The usual window procedure of these tests. On a draw message it counts the message and draws
// text through the window, so that the window's alpha reaches the text too; every message then
// goes on to the default procedure.
int64_t Drawer(RWin* window, uint32_t message, int64_t a, int64_t b) {
    if (message == RWM_DRAW) {
        drawMessages++;
        rwin_DrawText(window, 2, "text", 0, 0, textColour, 0);
    }
    return rwin_DefWindowProc(window, message, a, b);
}

// Brings up the toolkit over a test device with an 800 x 600 tree. Tests then read what was drawn
// from the observer's vertices and the font manager's record.
class RWinDraw : public rendertest::FontDevice {
protected:
    // Materials and primitives start before the toolkit that draws with them. The records are
    // cleared after the main window exists, so nothing from the setup is counted in a test.
    void SetUp() override {
        rendertest::FontDevice::SetUp();
        ASSERT_EQ(materiallist_Init(device), 1);
        ASSERT_EQ(primitive_Init(nullptr), 1);
        primitive_SetDrawObserver(Observe);
        ASSERT_EQ(rwin_Init(), 1);
        RWinDesc root = {};
        // The null handle means the tree has no game window behind it.
        ASSERT_EQ(rwin_CreateMainWindow(nullptr, &root), 1);  // 800 x 600
        drawn.clear();
        drawMessages = 0;
        fontmgr_ClearRecord();
        savedOptions = playerprofile_GetCurrent()->optionsB;
        reports.Clear();
    }
    void TearDown() override {
        playerprofile_GetCurrent()->optionsB = savedOptions;
        // A test may have shut the toolkit down itself, in which case there is no data left and a
        // second shutdown is skipped.
        if (rwin_GetData()) rwin_Shutdown();
        // The observer is removed before the primitives shut down, so it does not outlive the
        // test.
        primitive_SetDrawObserver(nullptr);
        primitive_Shutdown();
        materiallist_Shutdown();
        rendertest::FontDevice::TearDown();
    }
    // Creates a visible window with no parent given. A background of 0 is fully transparent, which
    // suits tests that only need the window's area.
    RWin* Make(int x, int y, int w, int h, uint32_t background, RWinProc proc = Drawer, const char* tooltip = "") {
        RWinDesc desc = {};
        desc.flags = RWF_VISIBLE;
        desc.x = x;
        desc.y = y;
        desc.width = w;
        desc.height = h;
        desc.backgroundColour = background;
        desc.proc = proc;
        // The copy leaves out the last byte, which the zeroed description has already set, so a
        // tooltip that is too long is cut but still terminated.
        strncpy(desc.tooltip, tooltip, sizeof(desc.tooltip) - 1);
        return rwin_CreateWindow(RWIN_KIND_WINDOW, &desc);
    }
    // A 32-bit TGA in textures/interface, rows given top to bottom.
    void WriteImage(const char* name, int w, int h, const std::vector<uint32_t>& pixels) {
        // Each pixel 0xAARRGGBB is stored lowest byte first, as blue, green, red, alpha, the order
        // a TGA uses.
        std::vector<uint8_t> bytes;
        for (int row = h - 1; row >= 0; row--)  // TGA rows go bottom up
            for (int x = 0; x < w; x++)
                for (int k = 0; k < 4; k++) bytes.push_back((uint8_t)(pixels[(size_t)row * w + x] >> (8 * k)));
        std::string folder = temp.String() + "/textures/interface";
        // The quotes keep a folder name with blanks in one piece.
        std::string cmd = "mkdir -p '" + folder + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
        ASSERT_TRUE(rendertest::WriteBytes(folder + "/" + name, rendertest::MakeTGA(2, w, h, 32, bytes)));
    }
    // One update is one tick, the unit in which slides, timers and the tooltip delay are counted
    // below.
    static void Ticks(int n) {
        for (int i = 0; i < n; i++) rwin_Update();
    }
    uint32_t savedOptions = 0;
};

// ---------------------------------------------------------------- alpha

TEST_F(RWinDraw, WindowAlphaScalesTheAlphaOfWhatItDraws) {
    // Both alphas are multiplied and divided by 255: 255 * 128 / 255 = 128 is 0x80, and 128 * 128
    // / 255 = 64 is 0x40. Red, green and blue stay as they are.
    struct Case {
        int alpha;
        uint32_t colour, expected;
    } cases[] = {
        {255, 0xFF336699, 0xFF336699},
        {128, 0xFF336699, 0x80336699},
        {128, 0x80336699, 0x40336699},
        {0, 0xFF336699, 0x00336699},
    };
    for (const Case& c : cases) {
        RWin* w = Make(10, 20, 100, 50, c.colour);
        rwin_SendMessage(w, RWM_SETALPHA, c.alpha, 0);
        textColour = c.colour;
        drawn.clear();
        fontmgr_ClearRecord();
        rwin_DrawAll();
        EXPECT_TRUE(DrewColour(c.expected)) << std::hex << c.colour << " at " << std::dec << c.alpha;
        // At alpha 255 both colours are the same, so only the other cases can demand that the
        // unscaled one is absent.
        if (c.expected != c.colour) {
            EXPECT_FALSE(DrewColour(c.colour));
        }
        ASSERT_GE(fontmgr_GetRecordCount(), 1);
        // The last record is the text from Drawer, which shows that text is scaled in the same way
        // as the background quad.
        EXPECT_EQ(fontmgr_GetRecord(fontmgr_GetRecordCount() - 1)->colour, c.expected);
        // Without this the window of one case would be drawn again in the next and mix up the
        // colours.
        rwin_DestroyWindow(w);
    }
}

TEST_F(RWinDraw, ATransparentBackgroundDrawsNothingButTheWindowStillDraws) {
    Make(10, 20, 100, 50, 0x00FF0000);
    // The global keeps its value between tests, so it is set here rather than relied on.
    textColour = 0x00000000;  // nor does its text show
    rwin_DrawAll();
    EXPECT_EQ(drawMessages, 1);
    EXPECT_FALSE(DrewColour(0x00FF0000));
}

TEST_F(RWinDraw, HiddenWindowsAndTheirSubtreesAreNotDrawn) {
    RWin* outer = Make(0, 0, 100, 100, 0xFF00FF00);
    RWinDesc desc = {};
    desc.parent = outer;
    desc.flags = RWF_VISIBLE;
    desc.width = desc.height = 10;
    desc.backgroundColour = 0xFF0000FF;
    desc.proc = Drawer;
    rwin_CreateWindow(RWIN_KIND_WINDOW, &desc);
    // Only the parent is hidden; the child keeps its own visible flag and must still be skipped.
    rwin_ShowWindow(outer, RWIN_HIDE);
    rwin_DrawAll();
    EXPECT_EQ(drawMessages, 0);
    // This covers the main window too: its zeroed description gives it a transparent background.
    EXPECT_TRUE(drawn.empty());
}

TEST_F(RWinDraw, RightAlignedTextEndsAtX) {
    // With right alignment x is the right edge, so the recorded left position must be 400 minus
    // the measured width.
    rwin_DrawText(nullptr, 2, "Right", 400, 100, 0xFFFFFFFF, RWIN_TEXT_RIGHT);
    int32_t w = 0, h = 0;
    ASSERT_TRUE(rwin_GetTextSize(2, "Right", &w, &h));
    ASSERT_GT(w, 0);
    ASSERT_EQ(fontmgr_GetRecordCount(), 1);
    EXPECT_EQ(fontmgr_GetRecord(0)->x + w, 400);
}

// ---------------------------------------------------------------- the batch hold

TEST_F(RWinDraw, HeldQuadsGoOutAsOneBatchAndTheHoldIsRestored) {
    // Sends out whatever is still pending, so that it is not counted as a draw of the first case.
    primitive_Flush();
    ASSERT_EQ(primitive_Is2D(), 0);  // quads outside a drawing pass go out one by one
    struct Case {
        int hold;
        int drawsBeforeFlush, drawsAfterFlush;
    } cases[] = {{0, 3, 3}, {1, 0, 1}};
    // Without the hold three quads make three draws at once. With it nothing goes out until the
    // flush, which sends all three in one. Either way 3 * 4 = 12 vertices arrive.
    for (const Case& c : cases) {
        draws = 0;
        drawn.clear();
        // The call returns the setting it replaces, which is what lets a caller restore it
        // afterwards.
        int previous = primitive_BatchHold(c.hold);
        EXPECT_EQ(previous, 0);
        for (uint32_t i = 0; i < 3; i++) primitive_DrawColorQuad2D(10.0f * i, 0, 8, 8, 0xFF000010u + i);
        EXPECT_EQ(draws, c.drawsBeforeFlush) << "hold " << c.hold;
        primitive_Flush();
        EXPECT_EQ(draws, c.drawsAfterFlush) << "hold " << c.hold;
        EXPECT_EQ(drawn.size(), 12u);
        EXPECT_EQ(primitive_BatchHold(previous), c.hold);
        EXPECT_EQ(primitive_GetBatchHold(), 0);
    }
}

// The batch hold found while drawing; -1 means that the recorder was not called at all.
int holdSeen = -1;
int64_t HoldRecorder(RWin* window, uint32_t message, int64_t a, int64_t b) {
    if (message == RWM_DRAW) holdSeen = primitive_GetBatchHold();
    return rwin_DefWindowProc(window, message, a, b);
}

TEST_F(RWinDraw, AnOwnBatchWindowDrawsItsSubtreeHeldAndAloneThenRestoresTheHold) {
    // Its quads may still be pending when the own-batch window's turn comes, and they must not end
    // up in that window's batch.
    Make(0, 0, 50, 50, 0xFF0000AA, Drawer);  // drawn before, outside the batch
    RWin* own = Make(100, 0, 200, 200, 0xFF0000BB, Drawer);
    own->flags |= RWF_OWNBATCH;
    RWinDesc desc = {};
    desc.parent = own;
    desc.flags = RWF_VISIBLE;
    desc.width = desc.height = 20;
    desc.backgroundColour = 0xFF0000CC;
    // The child's procedure records the hold from inside the subtree, where the pass itself cannot
    // be interrupted to look.
    desc.proc = HoldRecorder;
    ASSERT_NE(rwin_CreateWindow(RWIN_KIND_WINDOW, &desc), nullptr);
    // Both starting values are tried: from 1 alone, code that simply left the hold on would pass
    // as well.
    for (int before : {0, 1}) {
        primitive_BatchHold(before);
        drawn.clear();
        holdSeen = -1;
        rwin_DrawAll();
        EXPECT_EQ(holdSeen, 1) << "held while the subtree draws";
        EXPECT_EQ(primitive_GetBatchHold(), before) << "restored";
        ASSERT_NE(DrawOf(0xFF0000AA), 0);
        ASSERT_NE(DrawOf(0xFF0000BB), 0);
        EXPECT_NE(DrawOf(0xFF0000AA), DrawOf(0xFF0000BB)) << "what was pending went out first";
        // The colours tell the windows apart: AA has to carry another draw number, while BB and
        // its child CC share one.
        EXPECT_EQ(DrawOf(0xFF0000BB), DrawOf(0xFF0000CC)) << "the subtree is one batch";
    }
    primitive_BatchHold(0);
}

int64_t KindParent(RWin* window, uint32_t message, int64_t a, int64_t b) {
    return rwin_DefWindowProc(window, message, a, b);
}
// Notes the hold and draws a quad in a colour of its own, so the test can find which draw carried
// the selection.
void HeldSelection(RWin*, float x, float y, float width, float height) {
    holdSeen = primitive_GetBatchHold();
    primitive_DrawColorQuad2D(x, y, width, height, 0xFF0000DD);
}
// Kept apart from holdSeen, as the selection and the item are drawn by separate callbacks and both
// are checked.
int itemHoldSeen = -1;
void HeldItem(RWin*, void*, uint32_t, int64_t, int32_t, int32_t, uint32_t, int32_t, int32_t) {
    itemHoldSeen = primitive_GetBatchHold();
}

// List and combo boxes without a material hold their quads while they draw
// and give the hold back as they found it.
TEST_F(RWinDraw, ListAndComboBoxesHoldTheirQuadsAndRestoreTheHold) {
    RWinDesc desc = {};
    desc.flags = RWF_VISIBLE;
    desc.width = 120;
    desc.height = 60;
    desc.backgroundColour = 0xFF0000EE;
    desc.selectionDrawer = HeldSelection;
    desc.itemDrawer = HeldItem;
    desc.proc = KindParent;
    RWin* list = rwin_CreateWindow(RWIN_KIND_LISTBOX, &desc);
    ASSERT_NE(list, nullptr);
    // The hold is expected of boxes without a material, so this has to be true for the rest to
    // mean anything.
    ASSERT_EQ(list->material, nullptr);
    // The text travels as a pointer inside the 64-bit message argument.
    rwin_SendMessage(list, RWM_LB_ADDITEM, (int64_t)(intptr_t) "one", 0);
    // Something must be selected, or the selection drawer would have no row to draw.
    rwin_SendMessage(list, RWM_LB_SETSEL, 0, 0);
    // The description is used again with a few changes, so the combo box has the same background
    // colour and item drawer as the list.
    desc.y = 100;
    desc.height = 20;
    // The combo box gets no selection drawer, which is why its case skips the selection checks.
    desc.selectionDrawer = nullptr;
    RWin* combo = rwin_CreateWindow(RWIN_KIND_COMBOBOX, &desc);
    ASSERT_NE(combo, nullptr);
    rwin_SendMessage(combo, RWM_CB_ADDITEM, (int64_t)(intptr_t) "two", 0);
    rwin_SendMessage(combo, RWM_CB_SETSEL, 0, 0);
    struct Case {
        RWin* window;
        bool selection;
    } cases[] = {{list, true}, {combo, false}};
    for (const Case& c : cases) {
        for (int before : {0, 1}) {
            primitive_BatchHold(before);
            holdSeen = itemHoldSeen = -1;
            drawn.clear();
            // The message is sent straight to the box, outside a drawing pass, so the box must
            // take the hold and flush its quads by itself.
            rwin_SendMessage(c.window, RWM_DRAW, 0, 0);
            if (c.selection) {
                EXPECT_EQ(holdSeen, 1);
                EXPECT_EQ(DrawOf(0xFF0000EE), DrawOf(0xFF0000DD)) << "background and selection in one batch";
            }
            EXPECT_EQ(itemHoldSeen, 1) << "kind " << c.window->kind;
            EXPECT_EQ(primitive_GetBatchHold(), before) << "kind " << c.window->kind;
            EXPECT_NE(DrawOf(0xFF0000EE), 0) << "flushed at the end";
        }
    }
    primitive_BatchHold(0);
}

// ---------------------------------------------------------------- layout

TEST_F(RWinDraw, LayoutRectanglesForOneTwoAndThreeScreens) {
    // 1280 x 1024 and 1600 x 1200 are used whole, 2560 wide gives the left half and 3840 the
    // middle third. The others get a centred 4:3 area: 1080 * 4 / 3 = 1440 leaves 240 on each side
    // of 1920, and 1024 * 4 / 3 = 1365 starts at (5120 - 1365) / 2 = 1877 and ends at 3242.
    struct Case {
        int width, height;
        RECT expected;
    } cases[] = {
        {1280, 1024, {0, 0, 1280, 1024}},    {1600, 1200, {0, 0, 1600, 1200}},   {2560, 1024, {0, 0, 1280, 1024}},
        {3840, 1024, {1280, 0, 2560, 1024}}, {1920, 1080, {240, 0, 1680, 1080}}, {5120, 1024, {1877, 0, 3242, 1024}},
    };
    for (const Case& c : cases) {
        rwin_SetScreenSize(c.width, c.height);
        RECT r;
        // The function returns the rectangle it was given, and null for null, as the end of the
        // test checks.
        ASSERT_EQ(rwin_GetLayoutRect(&r), &r);
        EXPECT_EQ(r.left, c.expected.left) << c.width << "x" << c.height;
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right) << c.width << "x" << c.height;
        EXPECT_EQ(r.bottom, c.expected.bottom);
        int32_t w, h;
        rwin_GetScreenSize(&w, &h);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
    }
    // A window centred in the layout of three screens sits in the middle one.
    rwin_SetScreenSize(3840, 1024);
    RWin* box = Make(0, 0, 400, 200, 0);
    rwin_CenterWindowInLayout(box, nullptr);
    // The middle screen starts at 1280 and leaves (1280 - 400) / 2 = 440 on each side, so x is
    // 1720.
    EXPECT_EQ(box->x, 1280 + (1280 - 400) / 2);
    EXPECT_EQ(box->y, (1024 - 200) / 2);
    EXPECT_EQ(rwin_GetLayoutRect(nullptr), nullptr);
}

LRESULT PlainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(window, message, wParam, lParam);
}

// A display mode sizes the tree; in a window the game window's client area
// takes the mode's size too, and full screen the window is left to the device.
TEST_F(RWinDraw, ADisplayModeSizesTheTreeAndInAWindowTheGameWindow) {
    const DeviceRecord* device = d3d_GetCurrentDeviceRecord();
    ASSERT_NE(device, nullptr);
    // The mode must differ in width from both the 800 of the fixture and the 640 each case starts
    // from, or a mode that was never applied would go unnoticed. -1 means none was found.
    int mode = -1;
    for (int i = 0; i < device->modeCount && mode < 0; i++)
        if (device->modes[i].width != 800 && device->modes[i].width != 640) mode = i;
    ASSERT_GE(mode, 0) << "the null device offers no mode but 640 and 800 wide";
    int32_t modeWidth = device->modes[mode].width, modeHeight = device->modes[mode].height;

    WNDCLASSEX wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = PlainWindowProc;
    wc.lpszClassName = "RWinDisplayModeTest";
    RegisterClassEx(&wc);
    // Starts from the wanted client area and grows it by the caption and borders, so a window
    // created at that outer size has 640 x 480 inside.
    RECT frame = {0, 0, 640, 480};
    AdjustWindowRect(&frame, WS_CAPTION | WS_SYSMENU, 0);
    HWND window =
        CreateWindowEx(0, wc.lpszClassName, "display mode", WS_CAPTION | WS_SYSMENU, 0, 0, frame.right - frame.left,
                       frame.bottom - frame.top, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    // The fixture's main window has no game window behind it, so the toolkit is started again with
    // a real one. The windows of the old tree are gone after this.
    rwin_Shutdown();
    ASSERT_EQ(rwin_Init(), 1);
    RWinDesc root = {};
    ASSERT_EQ(rwin_CreateMainWindow(window, &root), 1);
    RWin* child = Make(0, 0, 10, 10, 0);
    // Counts the resize messages in the window's own userValue, since a lambda used as a plain
    // function pointer cannot capture anything.
    child->proc = [](RWin* w, uint32_t message, int64_t a, int64_t b) -> int64_t {
        if (message == RWM_PARENTRESIZED) w->userValue++;
        return rwin_DefWindowProc(w, message, a, b);
    };

    struct Case {
        int windowed;
        int32_t clientWidth, clientHeight;  // of the game window afterwards
    } cases[] = {
        {0, 640, 480},
        {1, modeWidth, modeHeight},
    };
    int savedWindowed = d3d_GetData()->windowed;
    // Full screen comes first and must leave the client area at 640 x 480; windowed, it has to
    // take the mode's size.
    for (const Case& c : cases) {
        d3d_GetData()->windowed = c.windowed;
        rwin_SetScreenSize(640, 480);
        // Cleared after the return to 640 x 480, so that only messages from applying the mode are
        // counted.
        child->userValue = 0;
        rwin_ApplyDisplayMode(mode);
        int32_t w = 0, h = 0;
        rwin_GetScreenSize(&w, &h);
        EXPECT_EQ(w, modeWidth) << "windowed " << c.windowed;
        EXPECT_EQ(h, modeHeight);
        EXPECT_EQ(child->userValue, 1) << "the children hear of the new size";
        RECT layout, expected;
        rwin_GetLayoutRect(&layout);
        // The layout has to be the one computed for the new size, not one left from before.
        rwin_ComputeLayoutRect(modeWidth, modeHeight, &expected);
        EXPECT_EQ(layout.left, expected.left);
        EXPECT_EQ(layout.right, expected.right);
        RECT client;
        ASSERT_TRUE(GetClientRect(window, &client));
        EXPECT_EQ(client.right, c.clientWidth) << "windowed " << c.windowed;
        EXPECT_EQ(client.bottom, c.clientHeight) << "windowed " << c.windowed;
        // Gives the game window its outer size back, so the next case starts from the same client
        // area.
        SetWindowPos(window, HWND_TOP, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                     SWP_NOMOVE | SWP_NOZORDER);
    }
    // A mode the device does not have changes nothing.
    rwin_SetScreenSize(modeWidth, modeHeight);
    // Valid indices end at modeCount - 1, so this one is just past the last.
    rwin_ApplyDisplayMode(device->modeCount);
    int32_t w = 0, h = 0;
    rwin_GetScreenSize(&w, &h);
    EXPECT_EQ(w, modeWidth);
    d3d_GetData()->windowed = savedWindowed;
    // The toolkit goes before the window it was attached to is destroyed. TearDown then finds no
    // data and does not shut it down again.
    rwin_Shutdown();
    DestroyWindow(window);
}

TEST_F(RWinDraw, ASlideWaitsItsDelayThenMovesAndFadesInToItsTarget) {
    // The position at creation is the target of the slide; the call below supplies the start at
    // (0, 0), 20 ticks of movement and a delay of 10.
    RWin* w = Make(100, 40, 50, 50, 0xFF000000);
    rwin_StartSlide(w, 0, 0, 20, 10);
    // At update 12 one twentieth is done: x = 100 / 20 = 5, y = 40 / 20 = 2, alpha = 255 / 20 =
    // 12. At 29 it is 18 twentieths: 90, 36 and 229. Update 30, delay plus duration, sets the
    // exact target and clears the flag instead of taking another step.
    struct Step {
        int updates, x, y, alpha;
        bool sliding;
    } steps[] = {
        {1, 0, 0, 0, true},      {11, 0, 0, 0, true},       {12, 5, 2, 12, true},
        {29, 90, 36, 229, true}, {30, 100, 40, 255, false},
    };
    int done = 0;
    for (const Step& s : steps) {
        // The table counts updates from the start, so only the difference to the previous row is
        // run.
        Ticks(s.updates - done);
        done = s.updates;
        EXPECT_EQ(w->x, s.x) << "after " << s.updates;
        EXPECT_EQ(w->y, s.y) << "after " << s.updates;
        EXPECT_EQ(w->alpha, s.alpha) << "after " << s.updates;
        EXPECT_EQ((w->flags & RWF_SLIDING) != 0, s.sliding) << "after " << s.updates;
    }
}

// ---------------------------------------------------------------- timers

int timerFires = 0;
// Counts the timer messages of all timers together, whichever one sent them.
int64_t TimerCounter(RWin* window, uint32_t message, int64_t a, int64_t b) {
    if (message == RWM_TIMER) timerFires++;
    return rwin_DefWindowProc(window, message, a, b);
}

TEST_F(RWinDraw, ThirtyTwoTimersRunAndTheThirtyThirdIsRefusedAtLevelTwo) {
    RWin* w = Make(0, 0, 10, 10, 0, TimerCounter);
    std::vector<RWinTimer*> timers;
    for (int i = 0; i < RWIN_MAX_TIMERS; i++) {
        // Each timer has its own number and a period of one tick, so all of them are due on every
        // update.
        timers.push_back(rwin_SetTimer(w, i, 1));
        ASSERT_NE(timers.back(), nullptr);
    }
    // A full list gives a null timer and a warning; the second check makes sure that nothing more
    // serious was reported.
    EXPECT_EQ(rwin_SetTimer(w, 99, 1), nullptr);
    EXPECT_TRUE(reports.Saw("Timer list blown!", ERROR_LEVEL_WARNING));
    EXPECT_FALSE(reports.SawAnyAtOrBelow(ERROR_LEVEL_ERROR));
    timerFires = 0;
    Ticks(3);
    // With 32 timers, three ticks make 96 messages, so no timer may be skipped or fire twice.
    EXPECT_EQ(timerFires, 3 * RWIN_MAX_TIMERS);  // period 1 fires every tick
    // The timers are stopped one by one here, before the fixture takes the window away.
    for (RWinTimer* t : timers) rwin_KillTimer(t);
}

// ---------------------------------------------------------------- tooltips

TEST_F(RWinDraw, TheTooltipComesAfterFortyIdleTicksAndGoesWithTheMouse) {
    RWin* a = Make(100, 100, 100, 100, 0, Drawer, "Hint");
    RWin* b = Make(300, 100, 100, 100, 0, Drawer, "Other");
    // The message carries the position packed in one argument, as Windows sends it, and the
    // toolkit finds the window under it.
    rwin_HandleWindowsMessage(WM_MOUSEMOVE, 0, MAKELPARAM(120, 120));
    // One tick short of the delay nothing may show; the next tick completes the forty.
    Ticks(39);
    EXPECT_EQ(rwin_GetData()->tooltipWindow, nullptr);
    Ticks(1);
    EXPECT_EQ(rwin_GetData()->tooltipWindow, a);
    // Moving within the window keeps it.
    rwin_HandleWindowsMessage(WM_MOUSEMOVE, 0, MAKELPARAM(130, 125));
    Ticks(50);
    EXPECT_EQ(rwin_GetData()->tooltipWindow, a);
    // Another window: gone at the next tick, and back only after another rest.
    rwin_HandleWindowsMessage(WM_MOUSEMOVE, 0, MAKELPARAM(320, 120));
    Ticks(1);
    EXPECT_EQ(rwin_GetData()->tooltipWindow, nullptr);
    // The tick that removed the old tooltip already counts towards the new rest: 1 + 39 = 40.
    Ticks(39);
    EXPECT_EQ(rwin_GetData()->tooltipWindow, b);
}

TEST_F(RWinDraw, TooltipPlacement) {
    // The setting is switched on here, so that the placement does not depend on what the profile
    // held before.
    playerprofile_GetCurrent()->optionsB |= PLAYERPROFILE_TIPS_FULL;
    int32_t w, h;
    ASSERT_TRUE(rwin_GetTextSize(2, "Hint", &w, &h));
    // The text normally starts 20 pixels below the mouse. At x = 790 it would leave the screen, so
    // it ends at 800 - 4 = 796, and at y = 590 it sits above with its bottom at the mouse.
    struct Case {
        int mouseX, mouseY;
        int textX, textY;  // where the text's left and top come out
    } cases[] = {
        {100, 100, 100, 120},      // below the cursor, left-aligned
        {790, 100, 796 - w, 120},  // right-aligned 4 pixels from the edge
        {100, 590, 100, 590 - h},  // above the cursor near the bottom
    };
    for (const Case& c : cases) {
        // The window covers the whole screen, so every mouse position of the cases lies in it.
        RWin* tip = Make(0, 0, 800, 600, 0, Drawer, "Hint");
        rwin_HandleWindowsMessage(WM_MOUSEMOVE, 0, MAKELPARAM(c.mouseX, c.mouseY));
        Ticks(40);
        ASSERT_EQ(rwin_GetData()->tooltipWindow, tip);
        fontmgr_ClearRecord();
        drawn.clear();
        rwin_DrawAll();
        // The tooltip is drawn after the windows, so its text is the last one recorded; Drawer's
        // own text comes earlier.
        const FontDrawRecord* last = fontmgr_GetRecord(fontmgr_GetRecordCount() - 1);
        ASSERT_NE(last, nullptr);
        EXPECT_STREQ(last->text, "Hint");
        EXPECT_EQ(last->x, c.textX) << c.mouseX << "," << c.mouseY;
        EXPECT_EQ(last->y, c.textY) << c.mouseX << "," << c.mouseY;
        EXPECT_TRUE(DrewColour(0xBF000000));  // the box
        rwin_DestroyWindow(tip);
    }
    // The profile's setting turns it off.
    playerprofile_GetCurrent()->optionsB = PLAYERPROFILE_TIPS_NONE;
    RWin* tip = Make(0, 0, 800, 600, 0, Drawer, "Hint");
    rwin_HandleWindowsMessage(WM_MOUSEMOVE, 0, MAKELPARAM(50, 50));
    Ticks(40);
    fontmgr_ClearRecord();
    drawn.clear();
    rwin_DrawAll();
    // The mouse has rested for the full delay, so the missing box colour can only come from the
    // setting.
    EXPECT_FALSE(DrewColour(0xBF000000));
    (void)tip;
}

// ---------------------------------------------------------------- wrapping

std::string Joined(const RWinWrapLayout* layout) {
    std::string all;
    for (int i = 0; i < layout->lineCount; i++) all += layout->lines[i];
    return all;
}

TEST_F(RWinDraw, AWordWiderThanTheWidthIsCutWhereItStopsFitting) {
    int32_t five, h;
    ASSERT_TRUE(rwin_GetTextSize(2, "WWWWW", &five, &h));
    // One pixel more than five letters need leaves no room for a sixth, so thirteen letters split
    // into 5, 5 and 3.
    const RWinWrapLayout* layout = rwin_WrapText(2, "WWWWWWWWWWWWW", five + 1, 0);
    ASSERT_GE(layout->lineCount, 3);
    EXPECT_STREQ(layout->lines[0], "WWWWW");
    EXPECT_EQ(Joined(layout), "WWWWWWWWWWWWW");
    for (int i = 0; i < layout->lineCount; i++) EXPECT_LE(layout->widths[i], five + 1);
    // Without a limit a text with no blanks stays one line.
    layout = rwin_WrapText(2, "WWWWWWWWWWWWW", 0, 0);
    EXPECT_EQ(layout->lineCount, 1);
}

TEST_F(RWinDraw, WrappingCases) {
    // The marker strings are written in two parts because a hex escape takes every hex digit that
    // follows: in one piece, the c and the 0 after \x05 would become part of the escape.
    struct Case {
        const char* text;
        int width;
        std::vector<std::string> lines;
    } cases[] = {
        {"short\nline", 0, {"short", "line"}},    // a newline breaks a short line
        {"one two three", 0, {"one two three"}},  // no limit
        {"", 0, {""}},                            // nothing: one empty line
        {"ab\x05"
         "c0xFF00FF00cd",
         0,
         {"ab\x05"
          "c0xFF00FF00cd"}},  // a marker is part of its line
    };
    for (const Case& c : cases) {
        const RWinWrapLayout* layout = rwin_WrapText(2, c.text, c.width, 0);
        std::vector<std::string> got;
        for (int i = 0; i < layout->lineCount; i++) got.push_back(layout->lines[i]);
        EXPECT_EQ(got, c.lines) << c.text;
    }
    // A marker measures nothing.
    const RWinWrapLayout* marked = rwin_WrapText(2,
                                                 "\x05"
                                                 "c0xFF00FF00word",
                                                 0, 0);
    int32_t w, h;
    rwin_GetTextSize(2, "word", &w, &h);
    // The marker in front adds nothing to the width, so the line is as wide as "word" alone.
    EXPECT_EQ(marked->widest, w);
}

TEST_F(RWinDraw, WrappingAlwaysMovesOnAndStopsAtTheLimits) {
    // Width 1: every line still takes one character.
    const RWinWrapLayout* layout = rwin_WrapText(2, "abcdef", 1, 0);
    // No character fits into one pixel. Taking one regardless is what keeps the loop from standing
    // still on an overlong word.
    EXPECT_EQ(layout->lineCount, 6);
    EXPECT_EQ(Joined(layout), "abcdef");
    // 300 lines: the layout keeps 256, the last one holding the rest.
    std::string many;
    for (int i = 0; i < 300; i++) many += "x\n";
    layout = rwin_WrapText(2, many.c_str(), 0, 0);
    // The first 255 lines hold one x each. The last takes all that remains, its newlines included,
    // so it starts with "x", a newline and "x".
    EXPECT_EQ(layout->lineCount, RWIN_WRAP_LINES);
    EXPECT_EQ(std::string(layout->lines[RWIN_WRAP_LINES - 1]).substr(0, 3), "x\nx");
    // A text longer than the copy is cut to it; overlong words cut at every line.
    std::string huge(RWIN_WRAP_BUFFER + 5000, 'W');
    // The text has no blanks, so each line is cut by width, and the line limit is reached long
    // before the text ends.
    layout = rwin_WrapText(2, huge.c_str(), 40, 0);
    EXPECT_EQ(layout->lineCount, RWIN_WRAP_LINES);
    // A marker cut short at the end is not read past the terminator.
    layout = rwin_WrapText(2,
                           "abc \x05"
                           "c0xFF",
                           0, 0);
    EXPECT_EQ(layout->lineCount, 1);
    // The height limit ends the scan; the rest is the last line.
    int32_t lineW, lineH;
    rwin_GetTextSize(2, "a", &lineW, &lineH);
    // Two line heights leave room for a and b. What follows is not scanned any more and stays
    // together as a third line, newline included.
    layout = rwin_WrapText(2, "a\nb\nc\nd", 0, 2 * lineH);
    EXPECT_EQ(layout->lineCount, 3);
    EXPECT_STREQ(layout->lines[2], "c\nd");
}

// ---------------------------------------------------------------- cursor

TEST_F(RWinDraw, HidingTheCursorTwiceAndShowingItOnceLeavesItHidden) {
    // The toolkit keeps a count, not a switch: hiding takes one away, showing adds one, and the
    // cursor is hidden while it is below zero. Each hide therefore needs a show of its own.
    EXPECT_EQ(rwin_ShowMouseCursor(0), -1);
    EXPECT_EQ(rwin_ShowMouseCursor(0), -2);
    EXPECT_EQ(rwin_ShowMouseCursor(1), -1);
    EXPECT_LT(rwin_GetData()->cursorShowCount, 0);
}

// ---------------------------------------------------------------- marker pixels and icon lists

TEST_F(RWinDraw, MarkerPixelsGiveTargetsAndTakeANeighboursColour) {
    const int w = 64, h = 8;
    std::vector<uint32_t> px((size_t)w * h);
    // With unique colours, a pixel that equals its neighbour afterwards can only have been
    // overwritten.
    for (int i = 0; i < w * h; i++) px[i] = 0xFF000000u | (uint32_t)i;  // every pixel different and opaque
    // The index is y * w + x, so this is the point (10, 4). A marker has alpha 0, and its green
    // byte picks the target: 0x50 is target 0 and 0x51 is target 1.
    px[4 * w + 10] = 0x00005000;                                        // target 0, first
    px[4 * w + 30] = 0x00005000;                                        // target 0, second
    px[6 * w + 40] = 0xFF005000;                                        // opaque: no marker
    px[2 * w + 5] = 0x00005100;                                         // target 1, first only
    WriteImage("targets.tga", w, h, px);
    TmTexture* texture = d3d_GetInterfaceTexture("targets.tga", nullptr, 0, TMTEXTURE_32BIT);
    ASSERT_NE(texture, nullptr);
    // Zeroed first, so a point that the image does not give reads as 0 afterwards.
    RWinTarget targets[RWIN_TARGETS] = {};
    rwin_GetTargets(texture, targets);
    EXPECT_EQ(targets[0].firstX, 10);
    EXPECT_EQ(targets[0].firstY, 4);
    EXPECT_EQ(targets[0].secondX, 30);
    EXPECT_EQ(targets[0].secondY, 4);
    EXPECT_EQ(targets[1].firstX, 5);
    EXPECT_EQ(targets[1].firstY, 2);
    // Target 1 has a single marker, so its second point stays as it was.
    EXPECT_EQ(targets[1].secondX, 0);
    EXPECT_EQ(targets[0x50 - 0x50 + 2].firstX, 0);
    EXPECT_FALSE(reports.SawAny());
    // The markers took their neighbours' colours: right of the first, left of the second.
    D3DLOCKED_RECT locked = {};
    ASSERT_TRUE(D3D_SUCCEEDED(texture->texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY)));
    // Pitch is the length of a row in bytes and may exceed w * 4, so the row is found by bytes
    // before the pointer is read as pixels.
    auto at = [&](int x, int y) { return ((uint32_t*)((uint8_t*)locked.pBits + (size_t)y * locked.Pitch))[x]; };
    EXPECT_EQ(at(10, 4), at(11, 4));
    EXPECT_EQ(at(30, 4), at(29, 4));
    // The pixel has the marker's colour but is opaque, so it is part of the picture and must be
    // left unchanged.
    EXPECT_EQ(at(40, 6), 0xFF005000u);
    texture->texture->UnlockRect(0);
    // A third point of a value is the image's fault, reported at level 2.
    RWinTarget full[RWIN_TARGETS] = {};
    // Both points of target 0 are already taken, so each further marker of that value is one too
    // many.
    full[0] = {1, 1, 2, 2};
    // The pixel vector still holds the markers, as only the texture was changed, so the new image
    // has three for target 0.
    std::vector<uint32_t> third(px);
    third[3 * w + 3] = 0x00005000;
    WriteImage("third.tga", w, h, third);
    TmTexture* second = d3d_GetInterfaceTexture("third.tga", nullptr, 0, TMTEXTURE_32BIT);
    ASSERT_NE(second, nullptr);
    rwin_GetTargets(second, full);
    EXPECT_TRUE(reports.Saw("Invalid targets", ERROR_LEVEL_WARNING));
    tmtexture_Release(second);
    tmtexture_Release(texture);
}

TEST_F(RWinDraw, AnIconListLoadsANameOnceAndKeepsItsIconsOverTheDrop) {
    std::vector<uint32_t> px(16 * 16, 0xFF808080);
    WriteImage("icon.tga", 16, 16, px);
    RWinIconList list;
    // The list has room for two icons, which the third call below runs into.
    rwin_CreateIconList(&list, 2);
    rwin_AddIcon(&list, "icon.tga", 5);
    rwin_AddIcon(&list, "icon.tga", 6);
    rwin_AddIcon(&list, "icon.tga", 7);  // full: ignored
    ASSERT_EQ(list.count, 2);
    RWinBitmapSlot* a = rwin_GetIconListEntry(&list, 0);
    RWinBitmapSlot* b = rwin_GetIconListEntry(&list, 1);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    // Both slots share the texture loaded for the name, while the value given with each icon
    // belongs to its entry: 5 and 6.
    EXPECT_EQ(a->texture, b->texture);  // one load, two slots
    EXPECT_EQ(list.entries[1].value, 6);
    EXPECT_EQ(rwin_GetIconListEntry(&list, 2), nullptr);
    rwin_DropBitmapTextures();
    // Dropping the bitmap textures must not take those an icon list still uses.
    EXPECT_NE(a->texture, nullptr);
    rwin_FreeIconList(&list);
    // The slot itself can still be read after the list is freed; it is only marked as free for use
    // again.
    EXPECT_FALSE(a->inUse);
    EXPECT_EQ(list.count, 0);
    EXPECT_FALSE(reports.SawAny());
}

}  // namespace

namespace {

// ---------------------------------------------------------------- frames

class RWinFrame : public RWinDraw {};

TEST_F(RWinFrame, TheNinePiecesSitAroundTheWindowAtTheirOwnSizes) {
    // Four corners and four edges, whose names complete the image files written below. The ninth
    // part, the middle, is the window's own background.
    const char* pieces[] = {"TopLeft", "TopRight", "Top", "Left", "Right", "Bottom", "BottomLeft", "BottomRight"};
    for (const char* piece : pieces)
        WriteImage((std::string("UI_Frame_") + piece + ".tga").c_str(), 8, 8, std::vector<uint32_t>(64, 0xFFFFFFFF));
    RWinDesc desc = {};
    desc.flags = RWF_VISIBLE;
    desc.x = 100;
    desc.y = 50;
    desc.width = 200;
    desc.height = 100;
    // The style makes the window look for a frame; a frame set that is not null shows that one was
    // found.
    desc.frameStyle = 2;
    desc.backgroundColour = 0xFF102030;
    RWin* w = rwin_CreateWindow(RWIN_KIND_WINDOW, &desc);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->frameSet, nullptr);
    drawn.clear();
    rwin_DrawAll();
    // The background sits 5 pixels inside the frame.
    bool inset = false;
    // The window starts at (100, 50), so the inset puts the background's corner at (105, 55).
    // Unlike the frame pieces, it is not moved by half a pixel.
    for (const Vertex& v : drawn) inset |= v.colour == 0xFF102030 && v.x == 105.0f && v.y == 55.0f;
    EXPECT_TRUE(inset);
    // Every corner of the rectangle is covered by a white piece (quads come
    // half a pixel up and left).
    auto white = [&](float x, float y) {
        for (const Vertex& v : drawn)
            if (v.colour == 0xFFFFFFFF && v.x == x - 0.5f && v.y == y - 0.5f) return true;
        return false;
    };
    EXPECT_TRUE(white(100, 50));           // top left
    // The window's right edge is 100 + 200 = 300 and its bottom 50 + 100 = 150; a corner piece
    // starts its own size, 8, before them.
    EXPECT_TRUE(white(300 - 8, 50));       // top right
    EXPECT_TRUE(white(100, 150 - 8));      // bottom left
    EXPECT_TRUE(white(300 - 8, 150 - 8));  // bottom right
    EXPECT_TRUE(white(100 + 8, 50));       // the top edge starts after the corner
    EXPECT_TRUE(white(100 + 8, 150 - 8));  // the bottom edge likewise
}

}  // namespace
