// The popup menu, the label, the slider and the tab control without a device:
// menus opening, choosing and closing, their capacity and width; label
// layouts; slider clicks, drags, ranges and limits; tab pages, their buttons
// and the relays to the pages.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/ui/rwin.h"
#include "game/ui/rwindraw.h"
#include "game/ui/rwinint.h"
#include "game/ui/rwinlabel.h"
#include "game/ui/rwinlayout.h"
#include "game/ui/rwinmenu.h"
#include "game/ui/rwintab.h"
#include "game/ui/rwinutil.h"
#include "shared/render/fontmgr.h"
#include "shared/render/materiallist.h"
#include "shared/render/texturemgr.h"
#include "support/report_capture.h"

namespace {

// One message as a listening window received it. Argument b can carry a window pointer as an
// integer, as the slider's command does.
struct Message {
    RWin* to;
    uint32_t message;
    int64_t a, b;
};
std::vector<Message> heard;
// Both vectors are globals because window procedures and result callbacks are plain functions with
// no way to reach the fixture. SetUp empties them, since they outlive a test.
std::vector<int> answers;

// Records what the kinds tell their parents and the pages.
int64_t Listener(RWin* window, uint32_t message, int64_t a, int64_t b) {
    // Five kinds of message are kept and the rest pass unrecorded, so a test can count commands or
    // presses without focus, draw or creation messages among them.
    if (message == RWM_COMMAND || message == RWM_LBUTTONDOWN || message == RWM_LBUTTONUP ||
        message == RWM_RBUTTONDOWN || message == RWM_CAPTURELOST)
        heard.push_back({window, message, a, b});
    // Left presses and releases end here with 1, so the default procedure does nothing with them
    // in a listening window.
    if (message == RWM_LBUTTONDOWN || message == RWM_LBUTTONUP) return 1;
    return rwin_DefWindowProc(window, message, a, b);
}

// Make puts this into each description as the result callback, so the answer of a dialog that
// closes lands in the vector.
void Answer(int32_t answer) { answers.push_back(answer); }

class RWinMenuKinds : public ::testing::Test {
protected:
    // Textures and materials are started before the toolkit, and TearDown stops them in the
    // opposite order.
    void SetUp() override {
        heard.clear();
        answers.clear();
        texturemgr_Init(nullptr);
        materiallist_Init(nullptr);
        ASSERT_EQ(rwin_Init(), 1);
        RWinDesc root = {};
        ASSERT_EQ(rwin_CreateMainWindow(nullptr, &root), 1);
        // The member parent is still null at this call, so Make passes a null parent and the
        // window goes under the root. Windows made later without a parent of their own go into
        // this one.
        parent = Make(RWIN_KIND_WINDOW, 0, 0, 0, 700, 500, nullptr, Listener);
        ASSERT_NE(parent, nullptr);
        // Whatever was drawn or reported during start-up is dropped, so a test counts only its own
        // text draws and reports.
        fontmgr_ClearRecord();
        reports.Clear();
    }
    void TearDown() override {
        // TearDown also runs when an assertion in SetUp has failed, and then there may be no
        // toolkit to shut down.
        if (rwin_GetData()) rwin_Shutdown();
        materiallist_Shutdown();
        texturemgr_Shutdown();
    }
    // Builds a visible window from a zeroed description, so fields not set here are 0. A null in
    // means the fixture's parent, and a null proc leaves the procedure to the kind.
    RWin* Make(int kind, int id, int x, int y, int w, int h, RWin* in = nullptr, RWinProc proc = nullptr,
               const char* text = "", uint32_t style = 0) {
        RWinDesc desc = {};
        desc.parent = in ? in : parent;
        desc.id = id;
        desc.flags = RWF_VISIBLE;
        desc.x = x;
        desc.y = y;
        desc.width = w;
        desc.height = h;
        desc.proc = proc;
        desc.style = style;
        desc.resultCallback = Answer;
        // The description is zeroed and the last byte is left alone, so a text that is too long is
        // cut but still terminated.
        strncpy(desc.text, text, sizeof(desc.text) - 1);
        return rwin_CreateWindow(kind, &desc);
    }
    // Copies the matching messages in the order they came, so the result stays valid after heard
    // is cleared or grows.
    static std::vector<Message> Heard(uint32_t message) {
        std::vector<Message> out;
        for (const Message& m : heard)
            if (m.message == message) out.push_back(m);
        return out;
    }
    // Compares pointers without reading the child, so it can also be asked about a window that has
    // already been destroyed.
    static bool InChildren(const RWin* list, const RWin* child) {
        for (int i = 0; list->children && i < list->childCount; i++)
            if (list->children[i] == child) return true;
        return false;
    }
    // Measures with the toolkit's own font 0, so the expected positions follow the font's metrics
    // and hold no fixed pixel sizes. The dimension not wanted is passed as null.
    static int TextHeight(const char* text) {
        int32_t h = 0;
        rwin_GetTextSize(0, text, nullptr, &h);
        return h;
    }
    static int TextWidth(const char* text) {
        int32_t w = 0;
        rwin_GetTextSize(0, text, &w, nullptr);
        return w;
    }
    // Packs a root position as mouse messages carry it, y in the high word and x in the low: (310,
    // 10) becomes 10 * 65536 + 310 = 655670. The cast to 16 bits keeps a negative x from spilling
    // into y.
    static void Mouse(uint32_t message, int x, int y) {
        rwin_DispatchMouse(message, 0, (LPARAM)(((uint32_t)y << 16) | (uint16_t)x));
    }

    RWin* parent = nullptr;
    testsupport::ReportCapture reports;
};

// ---------------------------------------------------------------- popup menu

class RWinPopupMenu : public RWinMenuKinds {
protected:
    // Opens with width and height 0, because the menu works out its own size from its entries. The
    // row height is held to at least 1, so the rows expected by the tests never fall on one
    // another.
    RWin* Open(int x, int y) {
        RWin* menu = Make(RWIN_KIND_POPUPMENU, 0, x, y, 0, 0);
        rowHeight = TextHeight("A") > 0 ? TextHeight("A") : 1;
        return menu;
    }
    // The text pointer travels in the first argument and the value in the second. The answer is
    // the new entry's index, or -1 when the menu is full.
    static int Add(RWin* menu, const char* text, int value) {
        return (int)rwin_SendMessage(menu, RWM_PM_ADDITEM, (int64_t)(intptr_t)text, value);
    }
    int rowHeight = 1;
};

TEST_F(RWinPopupMenu, OpensInRootCoordinatesInItsCreatorsListWithTheFocus) {
    RWin* menu = Open(300, 200);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(rwin_GetFocus(), menu);
    EXPECT_TRUE(InChildren(parent, menu));
    // The two directions of the tree differ for a menu: its parent field names the root, which
    // makes its coordinates root coordinates, while the creator's child list holds it.
    EXPECT_EQ(menu->parent, &rwin_GetData()->windows[0]);  // the root
    // It was asked for with width 0, so this is the least width, applied before there is an entry.
    EXPECT_EQ(menu->width, 100);
    int x = 0, y = 0;
    rwin_WindowToScreen(menu, &x, &y);
    EXPECT_EQ(x, 300);
    EXPECT_EQ(y, 200);
}

TEST_F(RWinPopupMenu, KeepsThirtyTwoEntriesAndRefusesTheNextUnchanged) {
    RWin* menu = Open(0, 0);
    // Each text is a temporary string that dies at the end of its statement, so finding "Entry 31"
    // afterwards also shows that the menu keeps its own copy.
    for (int i = 0; i < RWIN_POPUP_ENTRIES; i++) ASSERT_EQ(Add(menu, ("Entry " + std::to_string(i)).c_str(), i), i);
    int height = menu->height, width = menu->width;
    EXPECT_EQ(height, 32 * rowHeight);
    // The refused text is longer than the others on purpose: if the menu measured it before
    // checking its capacity, the width would change.
    EXPECT_EQ(Add(menu, "One too many, and much longer than the others", 99), -1);
    int count = 0;
    RWinMenuItem* items = rwin_GetPopupMenuItems(menu, &count);
    EXPECT_EQ(count, 32);
    EXPECT_STREQ(items[31].text, "Entry 31");
    EXPECT_EQ(menu->height, height);
    EXPECT_EQ(menu->width, width);
}

TEST_F(RWinPopupMenu, IsAsWideAsTheLongestTextPlusHalfARowAndNeverUnderAHundred) {
    RWin* menu = Open(0, 0);
    Add(menu, "Go", 1);
    EXPECT_EQ(menu->width, 100);
    const char* longText = "Exit the mission and return to the front end at once";
    Add(menu, longText, 2);
    // Guards the next check. If the text were narrower than the floor of 100, the width would be
    // 100 whatever the menu measured.
    ASSERT_GT(TextWidth(longText) + rowHeight / 2, 100);
    EXPECT_EQ(menu->width, TextWidth(longText) + rowHeight / 2);
    // A shorter entry must not shrink the menu: the width follows the longest text so far, while
    // the height grows by a row.
    Add(menu, "Ok", 3);
    EXPECT_EQ(menu->width, TextWidth(longText) + rowHeight / 2);
    EXPECT_EQ(menu->height, 3 * rowHeight);
}

TEST_F(RWinPopupMenu, AClickOnARowTellsTheCreatorItsValueAndLeavesNoChildEntry) {
    RWin* menu = Open(300, 200);
    Add(menu, "Exit Mission", 2);
    Add(menu, "Exit Program", 1);
    // One pixel into the second row, counted from the menu's top at 200. The point goes through
    // the hit test, so the menu must also be found at its place in the root.
    Mouse(RWM_LBUTTONDOWN, 310, 200 + rowHeight + 1);
    std::vector<Message> commands = Heard(RWM_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].to, parent);
    EXPECT_EQ(commands[0].a, 1);
    EXPECT_EQ(commands[0].b, 0);
    // The menu has destroyed itself by now. The pointer still serves as a question to the toolkit,
    // which answers null for a menu that no longer exists.
    EXPECT_EQ(rwin_GetPopupMenuItems(menu, nullptr), nullptr);
    EXPECT_FALSE(InChildren(parent, menu));
    // The menu took the focus when it opened, so closing it has to leave no focus on the freed
    // window.
    EXPECT_EQ(rwin_GetFocus(), nullptr);
}

// Three ways to close without a command. An empty menu has no row 0 to choose, and with two
// entries row 5 lies beyond the last.
TEST_F(RWinPopupMenu, ClosesWithoutAChoice) {
    struct Case {
        const char* name;
        int entries;
        int clickRow;  // -1: a click on another window
    };
    const Case cases[] = {
        {"empty menu", 0, 0},
        {"below the last row", 2, 5},
        {"on another window", 2, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        heard.clear();
        RWin* other = Make(RWIN_KIND_WINDOW, 5, 0, 0, 50, 50, nullptr, Listener);
        RWin* menu = Open(300, 200);
        for (int i = 0; i < c.entries; i++) Add(menu, "Entry", 10 + i);
        // A point below the last row is outside the menu's rectangle and the hit test would not
        // give it to the menu, so it is sent directly. The click elsewhere is dispatched: (10, 10)
        // lies in the other window.
        if (c.clickRow >= 0)
            rwin_SendMessage(menu, RWM_LBUTTONDOWN, 0, rwin_PackPoint(5, c.clickRow * rowHeight + 1));
        else
            Mouse(RWM_LBUTTONDOWN, 10, 10);
        EXPECT_EQ(rwin_GetPopupMenuItems(menu, nullptr), nullptr);
        EXPECT_TRUE(Heard(RWM_COMMAND).empty());
        EXPECT_FALSE(InChildren(parent, menu));
        rwin_DestroyWindow(other);
    }
}

TEST_F(RWinPopupMenu, TheRowUnderTheMouseIsDrawnInverted) {
    RWin* menu = Open(300, 200);
    Add(menu, "First", 1);
    Add(menu, "Second", 2);
    Add(menu, "Third", 3);
    // Two pixels into the second row, so the middle of the three entries is the one under the
    // mouse.
    Mouse(RWM_MOUSEMOVE, 320, 200 + rowHeight + 2);
    fontmgr_ClearRecord();
    rwin_SendMessage(menu, RWM_DRAW, 0, 0);
    ASSERT_EQ(fontmgr_GetRecordCount(), 3);
    // Black text for the rows at rest and white for the one under the mouse, as alpha, red, green
    // and blue bytes.
    const uint32_t expected[] = {0xFF000000, 0xFFFFFFFF, 0xFF000000};
    for (int i = 0; i < 3; i++) {
        const FontDrawRecord* r = fontmgr_GetRecord(i);
        EXPECT_EQ(r->colour, expected[i]) << i;
        // The menu is half a row wider than its longest text, and half of that extra goes to the
        // left. With a row height of 16 the extra is 8 and the text starts 4 pixels in.
        EXPECT_EQ(r->x, 300 + (rowHeight / 2) / 2) << i;
        EXPECT_EQ(r->y, 200 + i * rowHeight) << i;
    }
}

// The menu's parent field names the root and not its owner, so the owner's child list is what ties
// their lives together. Without that the menu would outlive the window it reports to.
TEST_F(RWinPopupMenu, DestroyingTheCreatorTakesTheOpenMenuWithIt) {
    RWin* owner = Make(RWIN_KIND_WINDOW, 9, 0, 0, 100, 100);
    RWinDesc desc = {};
    desc.parent = owner;
    desc.x = 50;
    desc.y = 60;
    RWin* menu = rwin_CreateWindow(RWIN_KIND_POPUPMENU, &desc);
    Add(menu, "Entry", 1);
    rwin_DestroyWindow(owner);
    EXPECT_EQ(rwin_GetPopupMenuItems(menu, nullptr), nullptr);
    EXPECT_EQ(rwin_GetWindowCount(), 2);  // the root and the fixture's parent
}

// ---------------------------------------------------------------- label

TEST_F(RWinMenuKinds, ALabelWithoutAlignmentDrawsWhiteAtTheTopLeft) {
    RWin* label = Make(RWIN_KIND_LABEL, 1, 10, 20, 300, 100, nullptr, nullptr, "One\nTwo");
    // Green must not appear in the drawing: without alignment flags the label's own text colour is
    // not used.
    label->textColour = 0xFF00FF00;
    rwin_SendMessage(label, RWM_DRAW, 0, 0);
    // Wrapped with the label's width and height, so the line height is the one the label itself
    // works with.
    int lineHeight = rwin_WrapText(0, "One\nTwo", 300, 100)->lineHeight;
    ASSERT_EQ(fontmgr_GetRecordCount(), 2);
    for (int i = 0; i < 2; i++) {
        const FontDrawRecord* r = fontmgr_GetRecord(i);
        EXPECT_EQ(r->colour, 0xFFFFFFFFu);
        // The text is inset by 2 pixels on both axes. With the parent at (0, 0) and the label at
        // (10, 20) the first line starts at (12, 22).
        EXPECT_EQ(r->x, parent->x + 10 + 2);
        EXPECT_EQ(r->y, parent->y + 20 + 2 + i * lineHeight);
    }
}

// The cases separate the two flag bits: 0x1 centres each line across the label, 0x4 centres the
// block of lines from top to bottom, and 0x5 does both. With either of them the label's own colour
// is used.
TEST_F(RWinMenuKinds, ALabelCentresEachLineAndTheBlockByItsFlags) {
    struct Case {
        uint32_t flags;
        bool centreX;
        int blockShift;  // 0 none, 1 half the block up from the middle
    };
    const char* text = "One\nTwo lines\nThree";
    for (const Case& c : {Case{0x5, true, 1}, Case{0x1, true, 0}, Case{0x4, false, 1}}) {
        SCOPED_TRACE(c.flags);
        RWin* label = Make(RWIN_KIND_LABEL, 1, 10, 20, 300, 100, nullptr, nullptr, text);
        label->textFlags = c.flags;
        label->textColour = 0xFF112233;
        const RWinWrapLayout* wrap = rwin_WrapText(0, text, 300, 100);
        int lineHeight = wrap->lineHeight, total = wrap->totalHeight;
        const int widths[] = {TextWidth("One"), TextWidth("Two lines"), TextWidth("Three")};
        fontmgr_ClearRecord();
        rwin_SendMessage(label, RWM_DRAW, 0, 0);
        ASSERT_EQ(fontmgr_GetRecordCount(), 3);
        // The middle of the 100 pixel height plus the inset of 2, less half the block: a block 48
        // high starts at 52 - 24 = 28. Without 0x4 it starts at the inset.
        int top = c.blockShift ? 50 + 2 - total / 2 : 2;
        for (int i = 0; i < 3; i++) {
            const FontDrawRecord* r = fontmgr_GetRecord(i);
            EXPECT_EQ(r->colour, 0xFF112233u);
            // Each line is centred by its own width, not by the widest: in a label 300 wide, a
            // line of 40 pixels starts at 152 - 20 = 132.
            int x = c.centreX ? 150 + 2 - widths[i] / 2 : 2;
            EXPECT_EQ(r->x, parent->x + 10 + x) << i;
            EXPECT_EQ(r->y, parent->y + 20 + top + i * lineHeight) << i;
        }
        rwin_DestroyWindow(label);
    }
}

// ---------------------------------------------------------------- slider

class RWinSlider : public RWinMenuKinds {
protected:
    void SetUp() override {
        RWinMenuKinds::SetUp();
        slider = Make(RWIN_KIND_SLIDER, 4, 10, 10, 200, 20);
        ASSERT_NE(slider, nullptr);
        thumb = rwin_GetChildByID(slider, 1);
        ASSERT_NE(thumb, nullptr);
        // Fixes the thumb at 20 pixels in a slider of 200, which leaves 180 pixels of travel. The
        // positions expected below all rest on that number.
        rwin_MoveWindow(thumb, 0, 0, 20, thumb->height);
    }
    int Pos() { return (int)rwin_SendMessage(slider, RWM_SL_GETPOS, 0, 0); }
    RWin* slider = nullptr;
    RWin* thumb = nullptr;
};

TEST_F(RWinSlider, StartsAtZeroOfZeroToAHundredWithTheThumbAtTheLeft) {
    EXPECT_EQ(Pos(), 0);
    EXPECT_EQ(thumb->x, 0);
    // The thumb is a window of its own with its own procedure, which is why the drags below are
    // sent to it and not to the slider.
    EXPECT_EQ(thumb->proc, rwin_SliderThumbWndProc);
    EXPECT_TRUE(thumb->flags & RWF_NOBACKGROUND);
}

TEST_F(RWinSlider, ATrackClickCentresTheThumbAndTellsTheParent) {
    // The click at 110 less half the thumb gives 100. Of the 180 pixels of travel that is 55.6 per
    // cent, and the value is cut to 55.
    rwin_SendMessage(slider, RWM_LBUTTONDOWN, 0, rwin_PackPoint(110, 5));
    EXPECT_EQ(thumb->x, 100);
    EXPECT_EQ(Pos(), 55);
    std::vector<Message> commands = Heard(RWM_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].a, 4);
    EXPECT_EQ(commands[0].b, (int64_t)(intptr_t)slider);
    // Setting the same value does not bring the thumb back to 100. The exact place would be 99,
    // and 98 fits a calculation in whole 1024ths: 55 * 1024 / 100 = 563, and 563 * 180 / 1024 =
    // 98. A position set by message also sends no command.
    rwin_SendMessage(slider, RWM_SL_SETPOS, 0, 55);
    EXPECT_EQ(thumb->x, 98);
    EXPECT_EQ(Heard(RWM_COMMAND).size(), 1u);
}

TEST_F(RWinSlider, TrackClicksAtTheEdgesStopAtTheEnds) {
    struct Case {
        int start, clickX, thumbX, value;
        size_t commands;
    };
    const Case cases[] = {
        {50, 9, 0, 0, 1},        // left of half the thumb: the minimum
        {50, 200, 180, 100, 1},  // at the right edge: the maximum
        {50, 201, 90, 50, 0},    // past the slider: ignored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clickX);
        // Each case begins at 50, with the thumb at 90, so an ignored click can be told from one
        // that moved the thumb to an end.
        rwin_SendMessage(slider, RWM_SL_SETPOS, 0, c.start);
        heard.clear();
        rwin_SendMessage(slider, RWM_LBUTTONDOWN, 0, rwin_PackPoint(c.clickX, 5));
        EXPECT_EQ(thumb->x, c.thumbX);
        EXPECT_EQ(Pos(), c.value);
        EXPECT_EQ(Heard(RWM_COMMAND).size(), c.commands);
    }
}

TEST_F(RWinSlider, RangesAndPositionsAreClampedQuietly) {
    struct Case {
        int64_t range;
        int setPos;
        int minimum, maximum, position, thumbX;
    };
    // The plain 0x0000FFFF must read as 0 to 65535 and not as a maximum of -1. The 70000 must be
    // held at the maximum and not wrap to 4464, and the range from 5 to 5 has no width to divide
    // by, so its thumb stays at 0.
    const Case cases[] = {
        {rwin_SliderRange(-10, 10), 0, -10, 10, 0, 90},    {rwin_SliderRange(-10, 10), -50, -10, 10, -10, 0},
        {rwin_SliderRange(-10, 10), 50, -10, 10, 10, 180}, {0x0000FFFF, 65535, 0, 65535, 65535, 180},
        {0x0000FFFF, 70000, 0, 65535, 65535, 180},         {rwin_SliderRange(5, 5), 9, 5, 5, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setPos);
        rwin_SendMessage(slider, RWM_SL_SETRANGE, 0, c.range);
        rwin_SendMessage(slider, RWM_SL_SETPOS, 0, c.setPos);
        EXPECT_EQ(Pos(), c.position);
        // The first two words of the kind's state hold the range's ends.
        EXPECT_EQ(slider->kindState[0], c.minimum);
        EXPECT_EQ(slider->kindState[1], c.maximum);
        EXPECT_EQ(thumb->x, c.thumbX);
    }
    // Commands stand for the user's changes, so neither setting the range nor setting the position
    // may tell the parent.
    EXPECT_TRUE(Heard(RWM_COMMAND).empty());
    rwin_SendMessage(slider, RWM_SL_SETRANGE, 0, rwin_SliderRange(0, 100));
    rwin_SendMessage(slider, RWM_SL_SETPOS, 0, 80);
    rwin_SendMessage(slider, RWM_SL_SETRANGE, 0, rwin_SliderRange(0, 40));
    EXPECT_EQ(Pos(), 40);  // a narrower range pulls the position in
    EXPECT_EQ(thumb->x, 180);
}

TEST_F(RWinSlider, ADragMovesTheValueAndHandsTheCaptureBack) {
    RWin* before = Make(RWIN_KIND_WINDOW, 8, 0, 0, 10, 10, nullptr, Listener);
    // Another window holds the capture first, so the end of the drag can show that it goes back
    // there and is not just released.
    rwin_SetCapture(before);
    heard.clear();
    rwin_SendMessage(thumb, RWM_LBUTTONDOWN, 0, rwin_PackPoint(5, 3));
    EXPECT_EQ(rwin_GetCapture(), thumb);
    ASSERT_EQ(Heard(RWM_LBUTTONDOWN).size(), 1u);
    // The parent hears of the press under the slider's id 4, not the thumb's id 1, since the thumb
    // is an inner part.
    EXPECT_EQ(Heard(RWM_LBUTTONDOWN)[0].a, 4);
    EXPECT_EQ(Heard(RWM_CAPTURELOST).size(), 1u);                      // the window it took the capture from
    rwin_SendMessage(thumb, RWM_MOUSEMOVE, 0, rwin_PackPoint(50, 3));  // 45 to the right
    EXPECT_EQ(thumb->x, 45);
    EXPECT_EQ(Pos(), 25);  // (100 * 256 + 500) >> 10
    // Far past either end the thumb stops at 180 or 0, and the value stops with it.
    rwin_SendMessage(thumb, RWM_MOUSEMOVE, 0, rwin_PackPoint(500, 3));
    EXPECT_EQ(thumb->x, 180);
    EXPECT_EQ(Pos(), 100);
    rwin_SendMessage(thumb, RWM_MOUSEMOVE, 0, rwin_PackPoint(-800, 3));
    EXPECT_EQ(thumb->x, 0);
    EXPECT_EQ(Pos(), 0);
    // The press gripped the thumb 5 pixels in and the thumb now stands at 0, so 43 - 5 puts it at
    // 38.
    rwin_SendMessage(thumb, RWM_MOUSEMOVE, 0, rwin_PackPoint(43, 3));  // thumb at 38: value 21
    EXPECT_EQ(thumb->x, 38);
    EXPECT_EQ(Pos(), 21);
    // During the drag the thumb follows the mouse; the release puts it where its value belongs: 21
    // * 1024 / 100 = 215, and 215 * 180 / 1024 = 37.
    rwin_SendMessage(thumb, RWM_LBUTTONUP, 0, rwin_PackPoint(43, 3));
    EXPECT_EQ(rwin_GetCapture(), before);
    EXPECT_EQ(thumb->state, 0);
    EXPECT_EQ(thumb->x, 37);  // snapped to the value's place
    EXPECT_EQ(Heard(RWM_LBUTTONUP).size(), 1u);
    // One command for each of the four moves and none for the release, because snapping does not
    // change the value.
    EXPECT_EQ(Heard(RWM_COMMAND).size(), 4u);
    rwin_SendMessage(thumb, RWM_MOUSEMOVE, 0, rwin_PackPoint(100, 3));
    EXPECT_EQ(thumb->x, 37);  // no longer dragged
}

TEST_F(RWinSlider, ASecondPressEndsTheDragAndADisabledThumbDoesNotStartOne) {
    rwin_SendMessage(thumb, RWM_LBUTTONDOWN, 0, rwin_PackPoint(5, 3));
    // A press while a drag is on counts as its release: the state is cleared and the parent is
    // told of a button going up. Nobody held the capture before, so none is left.
    rwin_SendMessage(thumb, RWM_LBUTTONDOWN, 0, rwin_PackPoint(5, 3));
    EXPECT_EQ(thumb->state, 0);
    EXPECT_EQ(rwin_GetCapture(), nullptr);
    EXPECT_EQ(Heard(RWM_LBUTTONUP).size(), 1u);
    heard.clear();
    thumb->flags |= RWF_DISABLED;
    // Sent directly to the thumb, so it is the thumb's own procedure that has to refuse, without
    // help from the input routing.
    rwin_SendMessage(thumb, RWM_LBUTTONDOWN, 0, rwin_PackPoint(5, 3));
    EXPECT_EQ(thumb->state, 0);
    EXPECT_EQ(rwin_GetCapture(), nullptr);
    EXPECT_TRUE(Heard(RWM_LBUTTONDOWN).empty());
}

// No release ever arrives here. Destruction itself has to return the capture, or it would be left
// on a freed thumb.
TEST_F(RWinSlider, DestroyingADraggedSliderGivesTheCaptureBack) {
    RWin* before = Make(RWIN_KIND_WINDOW, 8, 0, 0, 10, 10);
    rwin_SetCapture(before);
    rwin_SendMessage(thumb, RWM_LBUTTONDOWN, 0, rwin_PackPoint(5, 3));
    rwin_DestroyWindow(slider);
    EXPECT_EQ(rwin_GetCapture(), before);
}

TEST_F(RWinSlider, RightPressesGoToTheParent) {
    rwin_SendMessage(thumb, RWM_RBUTTONDOWN, 3, rwin_PackPoint(1, 2));
    std::vector<Message> right = Heard(RWM_RBUTTONDOWN);
    ASSERT_EQ(right.size(), 1u);
    // The press passes over the slider to the fixture's parent with both arguments unchanged, so
    // the point is still the one given to the thumb.
    EXPECT_EQ(right[0].to, parent);
    EXPECT_EQ(right[0].a, 3);
    EXPECT_EQ(right[0].b, rwin_PackPoint(1, 2));
}

// ---------------------------------------------------------------- tab control

std::vector<std::pair<int, int64_t>> pageCommands;  // page id, command
// Procedure of the tab pages. It notes which page heard which command and leaves the rest to the
// default procedure.
int64_t Page(RWin* window, uint32_t message, int64_t a, int64_t b) {
    if (message == RWM_COMMAND) pageCommands.push_back({window->id, a});
    return rwin_DefWindowProc(window, message, a, b);
}

class RWinTabControl : public RWinMenuKinds {
protected:
    void SetUp() override {
        RWinMenuKinds::SetUp();
        pageCommands.clear();
    }
    // Replaces the fixture's pointer without destroying the control it named, so a test that makes
    // a second one has to be done with the first. The positions expected below follow from 600 by
    // 400.
    RWin* MakeTabs(uint32_t style) {
        tabs = Make(RWIN_KIND_TABCONTROL, 50, 0, 0, 600, 400, nullptr, nullptr, "", style);
        return tabs;
    }
    // A page has to be a child of the control and then be announced to it. The small size given
    // here is replaced by the control, and the page's text becomes its tab's caption.
    RWin* AddPage(int id, const char* text) {
        RWin* page = Make(RWIN_KIND_WINDOW, id, 0, 0, 10, 10, tabs, Page, text);
        rwin_SendMessage(tabs, RWM_TC_ADDPAGE, (int64_t)(intptr_t)page, 0);
        return page;
    }
    RWin* Child(int id) { return rwin_GetChildByID(tabs, id); }
    RWin* tabs = nullptr;
};

TEST_F(RWinTabControl, PlacesItsButtonsAndPagesByStyle) {
    struct Case {
        uint32_t style;
        bool exitAndApply;
        bool ok;
        int pageHeight;
    };
    for (const Case& c : {Case{0, true, true, 300}, Case{RWIN_TCS_OKONLY, false, true, 300},
                          Case{RWIN_TCS_NOBUTTONS, false, false, 350}}) {
        SCOPED_TRACE(c.style);
        MakeTabs(c.style);
        ASSERT_NE(tabs, nullptr);
        RWin* page = AddPage(201, "Page");
        EXPECT_EQ(page->x, 5);
        EXPECT_EQ(page->y, 50);
        // A margin of 5 on both sides leaves 590 of 600. The tabs take the top 50 pixels and the
        // row of buttons the bottom 50, so a page is 300 high with buttons and 350 without.
        EXPECT_EQ(page->width, 590);
        EXPECT_EQ(page->height, c.pageHeight);
        RWin* ok = Child(RWIN_TC_OK);
        ASSERT_EQ(ok != nullptr, c.ok);
        EXPECT_EQ(Child(RWIN_TC_EXIT) != nullptr, c.exitAndApply);
        EXPECT_EQ(Child(RWIN_TC_APPLY) != nullptr, c.exitAndApply);
        if (c.exitAndApply) {
            // The three buttons are set from the right edge with gaps of 10. If they are 80 wide,
            // OK stands at 330, Exit at 420 and Apply at 510.
            int b = ok->width;
            EXPECT_EQ(ok->x, 600 - 3 * b - 30);
            EXPECT_EQ(Child(RWIN_TC_EXIT)->x, 600 - 2 * b - 20);
            EXPECT_EQ(Child(RWIN_TC_APPLY)->x, 600 - b - 10);
            EXPECT_EQ(Child(RWIN_TC_APPLY)->y, 400 - ok->height - 5);
            // Apply starts disabled and waits for RWM_TC_ENABLEAPPLY, so there is nothing to apply
            // in a fresh dialog.
            EXPECT_FALSE(rwin_IsWindowEnabled(Child(RWIN_TC_APPLY)));
        } else if (ok) {
            EXPECT_EQ(ok->x, 600 - ok->width - 10);
        }
        if (ok) {
            EXPECT_EQ(ok->y, 400 - ok->height - 5);
            EXPECT_STREQ(ok->text, "OK");
        }
        // The eight tab buttons exist from the start with ids 1 to 8, side by side, whatever the
        // style and however few pages there are.
        for (int id = 1; id <= 8; id++) {
            RWin* tab = Child(id);
            ASSERT_NE(tab, nullptr);
            EXPECT_EQ(tab->kind, RWIN_KIND_RADIOBUTTON);
            EXPECT_EQ(tab->x, (id - 1) * tab->width);
            EXPECT_EQ(tab->y, 5);
        }
        rwin_DestroyWindow(tabs);
    }
}

TEST_F(RWinTabControl, AddedPagesShowTheirTabsWithOnlyTheFirstPageShown) {
    MakeTabs(0);
    // Initialisers in braces are evaluated from left to right, so the pages are added in this
    // order and match tabs 1 to 3.
    RWin* pages[3] = {AddPage(201, "Video"), AddPage(202, "Sound"), AddPage(203, "Game")};
    const char* names[] = {"Video", "Sound", "Game"};
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(rwin_IsShown(Child(i + 1)));
        EXPECT_STREQ(Child(i + 1)->text, names[i]);
        EXPECT_EQ(rwin_IsShown(pages[i]), i == 0 ? 1 : 0);
        EXPECT_EQ(Child(i + 1)->state, i == 0 ? 1 : 0);
    }
    // A tab without a page stays hidden, though its button exists.
    EXPECT_FALSE(rwin_IsShown(Child(4)));
}

TEST_F(RWinTabControl, PressingATabSwitchesPagesAndTheShownTabChangesNothing) {
    MakeTabs(0);
    RWin* first = AddPage(201, "One");
    RWin* second = AddPage(202, "Two");
    rwin_SendMessage(Child(2), RWM_LBUTTONDOWN, 0, rwin_PackPoint(1, 1));
    EXPECT_FALSE(rwin_IsShown(first));
    EXPECT_TRUE(rwin_IsShown(second));
    EXPECT_EQ(Child(1)->state, 0);
    EXPECT_EQ(Child(2)->state, 1);
    // The tab already shown is pressed again: its page must not be hidden as the old page after
    // being chosen as the new one.
    rwin_SendMessage(Child(2), RWM_LBUTTONDOWN, 0, rwin_PackPoint(1, 1));
    EXPECT_FALSE(rwin_IsShown(first));
    EXPECT_TRUE(rwin_IsShown(second));
    rwin_SendMessage(Child(1), RWM_LBUTTONDOWN, 0, rwin_PackPoint(1, 1));
    EXPECT_TRUE(rwin_IsShown(first));
    EXPECT_FALSE(rwin_IsShown(second));
    // Switching pages is the control's own business, and the pages hear no command about it.
    EXPECT_TRUE(pageCommands.empty());
}

TEST_F(RWinTabControl, ApplyOkAndExitTellEveryPage) {
    MakeTabs(0);
    AddPage(201, "One");
    AddPage(202, "Two");
    rwin_SendMessage(tabs, RWM_TC_ENABLEAPPLY, 0, 0);
    ASSERT_TRUE(rwin_IsWindowEnabled(Child(RWIN_TC_APPLY)));
    // Sent as the button would send it. The pages hear 1000, the same as for OK, but the dialog
    // stays open, gives no answer and disables Apply again.
    rwin_SendMessage(tabs, RWM_COMMAND, RWIN_TC_APPLY, 0);
    using Seen = std::vector<std::pair<int, int64_t>>;
    EXPECT_EQ(pageCommands, (Seen{{201, 1000}, {202, 1000}}));
    EXPECT_FALSE(rwin_IsWindowEnabled(Child(RWIN_TC_APPLY)));
    EXPECT_TRUE(answers.empty());
    rwin_SendMessage(tabs, RWM_COMMAND, RWIN_TC_PAGECOMMAND1 + 2, 0);
    // Only the last entry is looked at: page 202 heard the page command as 1007.
    EXPECT_EQ(pageCommands.back(), (std::pair<int, int64_t>{202, 1007}));
    pageCommands.clear();
    // OK tells each page first to last, gives 1000 to the result callback and destroys the dialog.
    rwin_SendMessage(tabs, RWM_COMMAND, RWIN_TC_OK, 0);
    EXPECT_EQ(pageCommands, (Seen{{201, 1000}, {202, 1000}}));
    EXPECT_EQ(answers, (std::vector<int>{1000}));
    EXPECT_EQ(rwin_GetWindowCount(), 2);  // the dialog went with its pages and buttons

    pageCommands.clear();
    answers.clear();
    // OK destroyed the first dialog, so Exit needs a new one. Pages and callback both get 1001,
    // which tells it from OK.
    MakeTabs(0);
    AddPage(201, "One");
    rwin_SendMessage(tabs, RWM_COMMAND, RWIN_TC_EXIT, 0);
    EXPECT_EQ(pageCommands, (Seen{{201, 1001}}));
    EXPECT_EQ(answers, (std::vector<int>{1001}));
    EXPECT_EQ(rwin_GetWindowCount(), 2);
}

TEST_F(RWinTabControl, ANinthPageIsRefusedWithAWarning) {
    MakeTabs(0);
    for (int i = 0; i < 8; i++) AddPage(201 + i, "Page");
    EXPECT_EQ(reports.Count("wlist blown"), 0);
    // Made at (7, 8), away from the place a page is given, so a refused page can be recognised by
    // its unchanged position.
    RWin* ninth = Make(RWIN_KIND_WINDOW, 300, 7, 8, 10, 10, tabs, Page, "Ninth");
    rwin_SendMessage(tabs, RWM_TC_ADDPAGE, (int64_t)(intptr_t)ninth, 0);
    EXPECT_EQ(reports.Count("rwin_TabControlWndProc(): wlist blown, ignoring new tab page"), 1);
    EXPECT_TRUE(rwin_IsShown(ninth));
    EXPECT_EQ(ninth->x, 7);
    // The refused page is still a child of the control, but it is no page: eight commands for nine
    // windows.
    rwin_SendMessage(tabs, RWM_COMMAND, RWIN_TC_APPLY, 0);
    EXPECT_EQ(pageCommands.size(), 8u);
}

}  // namespace
