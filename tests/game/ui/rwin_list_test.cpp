// The list box and the combo box without a device: items, growth, sorting,
// selection and its scrolling through the scroll bar child, the wheel and the
// keys, removal and its notification, drawing of rows; the combo box's
// heights, its drop-down list opening and choosing, spinning and removal.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/ui/rwin.h"
#include "game/ui/rwincombo.h"
#include "game/ui/rwinint.h"
#include "game/ui/rwinlayout.h"
#include "game/ui/rwinlist.h"
#include "game/ui/rwinscroll.h"
#include "shared/render/fontmgr.h"
#include "shared/render/materiallist.h"
#include "shared/render/texturemgr.h"
#include "shared/sound/sound.h"
#include "support/report_capture.h"

namespace {

// One message that reached the parent window, with its two arguments as sent. For RWM_COMMAND, a
// is the id of the sending control; b depends on the control: the row for a click in a list box,
// the combo box's pointer for a choice in a combo box.
struct Heard {
    uint32_t message;
    int64_t a, b;
};
// Global because Parent is a plain window procedure with no access to the fixture. SetUp empties
// it, and tests clear it again before a step whose messages they count from zero.
std::vector<Heard> heard;

// Window procedure of the parent window. It notes the three messages a control may send or pass
// upwards, then hands everything on to the default procedure, so recording changes nothing in how
// the parent behaves.
int64_t Parent(RWin* window, uint32_t message, int64_t a, int64_t b) {
    if (message == RWM_COMMAND || message == RWM_MOUSEWHEEL || message == RWM_LISTDBLCLK)
        heard.push_back({message, a, b});
    return rwin_DefWindowProc(window, message, a, b);
}

// Windows virtual-key codes, sent as the first argument of RWM_KEYDOWN.
constexpr int kKeyPageDown = 0x22, kKeyUp = 0x26, kKeyDown = 0x28;

// Fixture with a main window and a visible 600 by 500 parent under test. Controls are made as
// children of that parent, driven purely by messages, and judged by their answers, by what the
// parent heard, and by the recorded sounds and drawn texts.
class RWinList : public ::testing::Test {
protected:
    // The texture manager and the material list come up before the window system, and TearDown
    // takes them down in the opposite order. A failed assertion here leaves the function early,
    // and googletest then skips the test body.
    void SetUp() override {
        heard.clear();
        texturemgr_Init(nullptr);
        materiallist_Init(nullptr);
        ASSERT_EQ(rwin_Init(), 1);
        RWinDesc root = {};
        ASSERT_EQ(rwin_CreateMainWindow(nullptr, &root), 1);
        RWinDesc desc = {};
        desc.flags = RWF_VISIBLE;
        desc.width = 600;
        desc.height = 500;
        desc.proc = Parent;
        parent = rwin_CreateWindow(RWIN_KIND_WINDOW, &desc);
        ASSERT_NE(parent, nullptr);
        // Cleared last, so that sounds and texts caused by creating the windows do not count in a
        // test.
        sound_ClearRequests();
        fontmgr_ClearRecord();
    }
    void TearDown() override {
        // TearDown runs even when SetUp stopped at a failed assertion, so the window system may
        // never have come up; its data pointer tells.
        if (rwin_GetData()) rwin_Shutdown();
        materiallist_Shutdown();
        texturemgr_Shutdown();
    }
    // Creates a visible child of the parent window. Kind and style choose the control; no
    // procedure is given in the description. The result can be null, which List and Combo check.
    RWin* Make(int kind, int id, int x, int y, int w, int h, uint32_t style = 0) {
        RWinDesc desc = {};
        desc.parent = parent;
        desc.id = id;
        desc.flags = RWF_VISIBLE;
        desc.x = x;
        desc.y = y;
        desc.width = w;
        desc.height = h;
        desc.style = style;
        return rwin_CreateWindow(kind, &desc);
    }
    // A list of 10 rows of 10 pixels holding n items "item i" with data i.
    RWin* List(int n, uint32_t style = 0) {
        // The id 7 is what tests later expect as the first argument of the list's RWM_COMMAND.
        // With the box 100 high and rows of 10, a click at y lands on row y / 10 below the first
        // visible one.
        RWin* list = Make(RWIN_KIND_LISTBOX, 7, 10, 10, 120, 100, style);
        EXPECT_NE(list, nullptr);
        Send(list, RWM_LB_SETROWHEIGHT, 0, 10);
        rwin_MoveWindow(list, 10, 10, 120, 100);  // the font's rows may have cut it
        for (int i = 0; i < n; i++) {
            std::string text = "item " + std::to_string(i);
            // The answer is the index where the item landed, and the data goes to that index, so
            // text and data stay paired wherever the list puts the item. The string dies at the
            // end of the pass, so later checks of the texts also show that the list does not rely
            // on the caller's memory.
            int64_t at = Send(list, RWM_LB_ADDITEM, Text(text.c_str()));
            Send(list, RWM_LB_SETDATA, at, i);
        }
        return list;
    }
    static int64_t Send(RWin* w, uint32_t message, int64_t a = 0, int64_t b = 0) {
        return rwin_SendMessage(w, message, a, b);
    }
    // Messages carry only integers, so a text travels as its address. The string must outlive the
    // call to Send.
    static int64_t Text(const char* text) { return (int64_t)(intptr_t)text; }
    static std::string ItemText(RWin* list, int index) {
        char buffer[128];
        return Send(list, RWM_LB_GETTEXT, index, (int64_t)(intptr_t)buffer) >= 0 ? buffer : "<none>";
    }
    static RWin* Bar(RWin* list) { return rwin_GetChildByID(list, RWIN_LB_SCROLLBAR_ID); }
    // Counts recorded sound requests whose name contains the part. The count of requests may
    // exceed what is kept, so the index also stops at SOUND_KEPT, and a null record is skipped.
    static int SoundsNamed(const char* part) {
        int n = 0;
        for (int i = 0; i < sound_GetRequestCount() && i < SOUND_KEPT; i++)
            if (const SoundRequest* r = sound_GetRequest(i); r && strstr(r->name, part)) n++;
        return n;
    }
    // Counts only RWM_COMMAND; wheel and double-click messages in the same record are left out.
    // The comparison adds 1 or 0.
    static int Commands() {
        int n = 0;
        for (const Heard& h : heard) n += h.message == RWM_COMMAND;
        return n;
    }
    // Returns the texts of one draw in the order they were drawn. The font record is emptied
    // first, so texts of earlier draws cannot mix in.
    static std::vector<std::string> Drawn(RWin* w) {
        fontmgr_ClearRecord();
        Send(w, RWM_DRAW);
        std::vector<std::string> texts;
        for (int i = 0; i < fontmgr_GetRecordCount(); i++) texts.push_back(fontmgr_GetRecord(i)->text);
        return texts;
    }

    RWin* parent = nullptr;
    // A member, so capturing starts when the fixture is built, before SetUp, and lasts until the
    // test object is gone.
    testsupport::ReportCapture reports;
};

// ---------------------------------------------------------------- list box: items

TEST_F(RWinList, GrowingPastTheFirstThousandItemsKeepsTextsDataAndFlags) {
    // One item more than 1024, so index 1023 is the last item of the first block and 1024 the
    // first of the second. The indices checked below sit on both sides of that border.
    RWin* list = List(1025);
    EXPECT_EQ(Send(list, RWM_LB_GETCOUNT), 1025);
    Send(list, RWM_LB_ADDFLAGS, 1023, RWIN_LB_FOLDER);
    for (int i : {0, 511, 1023, 1024}) {
        EXPECT_EQ(ItemText(list, i), "item " + std::to_string(i));
        EXPECT_EQ(Send(list, RWM_LB_GETDATA, i), i);
    }
    // The flag set on the last item of the first block must stay there and not show up on its
    // neighbour across the border.
    EXPECT_EQ(Send(list, RWM_LB_GETFLAGS, 1023), (int64_t)RWIN_LB_FOLDER);
    EXPECT_EQ(Send(list, RWM_LB_GETFLAGS, 1024), 0);
    // Into the third block.
    for (int i = 1025; i < 2049; i++) Send(list, RWM_LB_ADDITEM, Text("more"));
    // The loop added 1024 more items, 2049 in all, so index 2048 opens the third block. Item 1024
    // is read again to see that growing once more kept the second block.
    EXPECT_EQ(ItemText(list, 1024), "item 1024");
    EXPECT_EQ(ItemText(list, 2048), "more");
    EXPECT_FALSE(reports.SawAny()) << reports.Text();
}

TEST_F(RWinList, TextsAreCutToTheRecordAndBadIndicesAnswerNothing) {
    RWin* list = List(2);
    std::string longText(200, 'x');
    // 200 characters go in and 127 come back, which with the terminator fills a record of 128.
    int64_t at = Send(list, RWM_LB_ADDITEM, Text(longText.c_str()));
    EXPECT_EQ(ItemText(list, (int)at), std::string(127, 'x'));
    char buffer[128] = "junk";
    // The list has three items, so index 3 is just past the end. The answer is -1 and the buffer
    // is emptied as well, so a caller that ignores the answer does not read its old contents.
    EXPECT_EQ(Send(list, RWM_LB_GETTEXT, 3, (int64_t)(intptr_t)buffer), -1);
    EXPECT_STREQ(buffer, "");
    // A valid index with a null buffer is refused too, rather than answered with a length.
    EXPECT_EQ(Send(list, RWM_LB_GETTEXT, 0, 0), -1);
    // Out of range: no data, no change.
    for (int64_t index : {-1, 3, 1000}) EXPECT_EQ(Send(list, RWM_LB_GETDATA, index), 0) << index;
    // Writes to indices just outside either end must be dropped; item 1 still having its own data
    // shows that nothing spilled over.
    Send(list, RWM_LB_SETDATA, 3, 99);
    Send(list, RWM_LB_ADDFLAGS, -1, 1);
    EXPECT_EQ(Send(list, RWM_LB_GETDATA, 1), 1);
}

TEST_F(RWinList, SortedInsertionAndTheSortMessage) {
    RWin* list = List(0, RWIN_LBS_SORTED);
    // The answer is the place where the item ended up, not the count. "Alpha" goes in front of
    // "beta" and answers 0, "gamma" goes behind both and answers 2.
    EXPECT_EQ(Send(list, RWM_LB_ADDITEM, Text("beta")), 0);
    EXPECT_EQ(Send(list, RWM_LB_ADDITEM, Text("Alpha")), 0);
    EXPECT_EQ(Send(list, RWM_LB_ADDITEM, Text("gamma")), 2);
    EXPECT_EQ(ItemText(list, 0), "Alpha");
    EXPECT_EQ(ItemText(list, 1), "beta");
    EXPECT_EQ(ItemText(list, 2), "gamma");

    struct Case {
        const char *first, *second;
        int firstFlags, secondFlags;
        const char* expectedFirst;
    } cases[] = {
        {"b", "a", 0, 1, "a"},  // the flagged item goes first
        {"z", "a", 1, 0, "a"},  // the text rule exchanges them as well
        {"a", "b", 0, 0, "a"},
    };
    // Made without the sorted style, so items stay in the order of adding until RWM_LB_SORT. That
    // is why the flags can be set by the fixed indices 0 and 1 in the loop.
    RWin* plain = List(0);
    for (const Case& c : cases) {
        Send(plain, RWM_LB_CLEAR);
        Send(plain, RWM_LB_ADDITEM, Text(c.first));
        Send(plain, RWM_LB_ADDFLAGS, 0, c.firstFlags);
        Send(plain, RWM_LB_ADDITEM, Text(c.second));
        Send(plain, RWM_LB_ADDFLAGS, 1, c.secondFlags);
        Send(plain, RWM_LB_SORT);
        EXPECT_EQ(ItemText(plain, 0), c.expectedFirst) << c.first << "," << c.second;
    }
}

TEST_F(RWinList, SortedInsertHookReplacesTheBuiltInOrder) {
    // Static so that the lambda can reach it without a capture, which would keep it from
    // converting to a function pointer. It outlives the test, hence the clear for repeated runs.
    static std::vector<int> called;
    called.clear();
    RWinDesc desc = {};
    desc.parent = parent;
    desc.flags = RWF_VISIBLE;
    desc.width = 100;
    desc.height = 100;
    desc.style = RWIN_LBS_SORTED;
    desc.sortedInsert = [](RWin*, int index) { called.push_back(index); };
    RWin* list = rwin_CreateWindow(RWIN_KIND_LISTBOX, &desc);
    ASSERT_NE(list, nullptr);
    Send(list, RWM_LB_ADDITEM, Text("b"));
    Send(list, RWM_LB_ADDITEM, Text("a"));
    // The hook gets the index of the item just added, first 0, then 1. It moves nothing, so "b"
    // stays in front, where the built-in order would have put "a" first.
    EXPECT_EQ(called, (std::vector<int>{0, 1}));
    EXPECT_EQ(ItemText(list, 0), "b");
}

TEST_F(RWinList, FindTextWrapsAroundAndSelectByDataKeepsAMiss) {
    RWin* list = List(6);
    // Starting at 3, the match at 1 lies behind the start, so it is found only by wrapping around;
    // the upper case text shows that case does not matter. A start of -1 searches from the
    // beginning.
    EXPECT_EQ(Send(list, RWM_LB_FINDTEXT, 3, Text("ITEM 1")), 1);
    EXPECT_EQ(Send(list, RWM_LB_FINDTEXT, -1, Text("item 4")), 4);
    EXPECT_EQ(Send(list, RWM_LB_FINDTEXT, 3, Text("nothing")), -1);
    EXPECT_EQ(Send(list, RWM_LB_FINDTEXT, 3, 0), -1);
    // The answer is 0 for a hit, not the index; the index has to be read with RWM_LB_GETSEL. A
    // miss answers -1 and leaves the old selection.
    EXPECT_EQ(Send(list, RWM_LB_SELECTBYDATA, 2), 0);
    EXPECT_EQ(Send(list, RWM_LB_GETSEL), 2);
    EXPECT_EQ(Send(list, RWM_LB_SELECTBYDATA, 77), -1);
    EXPECT_EQ(Send(list, RWM_LB_GETSEL), 2);
    // Selecting by message is silent; the parent hears nothing of it.
    EXPECT_EQ(Commands(), 0);
}

TEST_F(RWinList, RemovingTheSelectionTellsTheParentAndRemovingAboveKeepsTheItem) {
    RWin* list = List(5);
    Send(list, RWM_LB_SETSEL, 3);
    // Item 1 lies above the selected item 3, so the selection index drops to 2 and still means
    // "item 3". As the same item stays selected, the parent is not told.
    Send(list, RWM_LB_REMOVEITEM, 1);
    EXPECT_EQ(Send(list, RWM_LB_GETSEL), 2);
    EXPECT_EQ(ItemText(list, 2), "item 3");
    EXPECT_EQ(Commands(), 0);
    // Data equals the original item number here, so this removes the selected item. The selection
    // becomes -1 and the parent gets one command with the list's id and -1. A second try finds no
    // such data and answers 0.
    EXPECT_EQ(Send(list, RWM_LB_REMOVEBYDATA, 3), 1);
    EXPECT_EQ(Send(list, RWM_LB_GETSEL), -1);
    ASSERT_EQ(Commands(), 1);
    EXPECT_EQ(heard[0].a, 7);
    EXPECT_EQ(heard[0].b, -1);
    EXPECT_EQ(Send(list, RWM_LB_REMOVEBYDATA, 3), 0);
    EXPECT_EQ(Send(list, RWM_LB_GETCOUNT), 3);
    Send(list, RWM_LB_REMOVEITEM, 3);  // outside: nothing
    EXPECT_EQ(Send(list, RWM_LB_GETCOUNT), 3);
}

// ---------------------------------------------------------------- list box: scrolling

TEST_F(RWinList, TheEleventhItemShowsTheScrollBarWithItsRange) {
    RWin* list = List(10);
    EXPECT_EQ(Send(list, RWM_LB_GETROWS), 10);
    ASSERT_NE(Bar(list), nullptr);
    // The bar exists from the start and is merely hidden while the items fit: ten items in ten
    // rows need no scrolling.
    EXPECT_FALSE(Bar(list)->flags & RWF_VISIBLE);
    Send(list, RWM_LB_SETTOP, 0);
    Send(list, RWM_LB_ADDITEM, Text("eleventh"));
    EXPECT_TRUE(Bar(list)->flags & RWF_VISIBLE);
    RWinScrollInfo info;
    rwin_GetScrollInfo(Bar(list), &info);
    EXPECT_EQ(info.minimum, 0);
    // The maximum is the highest first row, items minus rows: 11 - 10 = 1. The page is the number
    // of visible rows.
    EXPECT_EQ(info.maximum, 1);
    EXPECT_EQ(info.page, 10);
    EXPECT_EQ(Send(list, RWM_LB_GETTOP), 0);
    Send(list, RWM_LB_CLEAR);
    EXPECT_FALSE(Bar(list)->flags & RWF_VISIBLE);
    EXPECT_EQ(Send(list, RWM_LB_GETCOUNT), 0);
}

TEST_F(RWinList, SelectingScrollsHalfAPageAndStopsAtTheEnd) {
    RWin* list = List(100);
    struct Case {
        // The cases share one list and run in this order. 50 is out of view, so the top becomes 50
        // - 5 = 45. 47 is already visible in 45 to 54, so nothing moves. 95 gives 90, also the
        // last possible top of 100 - 10. 3 would give -2 and is held at 0. -1 clears the selection
        // and leaves the top.
        int select, top;
    } cases[] = {{50, 45}, {47, 45}, {95, 90}, {3, 0}, {-1, 0}};
    for (const Case& c : cases) {
        Send(list, RWM_LB_SETSEL, c.select);
        EXPECT_EQ(Send(list, RWM_LB_GETTOP), c.top) << c.select;
        RWinScrollInfo info;
        rwin_GetScrollInfo(Bar(list), &info);
        // The bar must follow when the list scrolls itself, not only the other way round.
        EXPECT_EQ(info.position, c.top) << c.select;
    }
    Send(list, RWM_LB_SETSEL, 100);  // outside: the selection stays
    EXPECT_EQ(Send(list, RWM_LB_GETSEL), -1);
    // 95 would leave empty rows at the bottom, so the top is held at 100 - 10 = 90.
    Send(list, RWM_LB_SETTOP, 95);
    EXPECT_EQ(Send(list, RWM_LB_GETTOP), 90);
    EXPECT_EQ(Commands(), 0);
}

TEST_F(RWinList, TheWheelScrollsThreeRowsANotchWithinTheListOrGoesToTheParent) {
    RWin* list = List(15);
    // The wheel's turn sits in the upper 16 bits, 120 to a notch, negative towards the user. With
    // 15 items in 10 rows the top may reach 5: one notch gives 3, two more would give 9 and stop
    // at 5, one back gives 2. The cast to uint32_t keeps the sign from filling the upper half of
    // the 64-bit argument.
    Send(list, RWM_MOUSEWHEEL, (int64_t)(uint32_t)(-120 << 16));
    EXPECT_EQ(Send(list, RWM_LB_GETTOP), 3);
    Send(list, RWM_MOUSEWHEEL, (int64_t)(uint32_t)(-240 << 16));
    EXPECT_EQ(Send(list, RWM_LB_GETTOP), 5);
    Send(list, RWM_MOUSEWHEEL, (int64_t)(uint32_t)(120 << 16));
    EXPECT_EQ(Send(list, RWM_LB_GETTOP), 2);
    // A list that can scroll uses up the wheel, even when it is stopped at its end.
    EXPECT_TRUE(heard.empty());

    // Three items fit in ten rows, so there is nothing to scroll and the message goes on to the
    // parent, which could scroll instead.
    RWin* shortList = List(3);
    Send(shortList, RWM_MOUSEWHEEL, (int64_t)(uint32_t)(-120 << 16));
    EXPECT_EQ(Send(shortList, RWM_LB_GETTOP), 0);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].message, RWM_MOUSEWHEEL);
}

TEST_F(RWinList, TheScrollBarsPartsMoveTheRows) {
    RWin* list = List(30);
    RWin* bar = Bar(list);
    ASSERT_NE(bar, nullptr);
    // The arrow is a child of the bar, which is a child of the list, so the step has to travel up
    // through both. A press and release move one row.
    rwin_SendMessage(rwin_GetChildByID(bar, RWIN_SB_DOWN), RWM_LBUTTONDOWN, 0, 0);
    rwin_SendMessage(rwin_GetChildByID(bar, RWIN_SB_DOWN), RWM_LBUTTONUP, 0, 0);
    EXPECT_EQ(Send(list, RWM_LB_GETTOP), 1);
    // From top 1 the page key goes to 10, nine rows on, so the last visible row becomes the first.
    Send(list, RWM_KEYDOWN, kKeyPageDown);
    EXPECT_EQ(Send(list, RWM_LB_GETTOP), 10);
    // Without paging the page keys do nothing.
    RWin* noPaging = List(30, RWIN_LBS_NOPAGING);
    Send(noPaging, RWM_KEYDOWN, kKeyPageDown);
    EXPECT_EQ(Send(noPaging, RWM_LB_GETTOP), 0);
}

// ---------------------------------------------------------------- list box: input

TEST_F(RWinList, AClickSelectsTellsTheParentAndTakesTheFocus) {
    RWin* list = List(5);
    // y = 25 falls in row 25 / 10 = 2. The command carries the list's id and the row.
    Send(list, RWM_LBUTTONDOWN, 0, rwin_PackPoint(5, 25));
    EXPECT_EQ(Send(list, RWM_LB_GETSEL), 2);
    ASSERT_EQ(Commands(), 1);
    EXPECT_EQ(heard[0].a, 7);
    EXPECT_EQ(heard[0].b, 2);
    EXPECT_EQ(SoundsNamed("Click"), 1);
    EXPECT_EQ(rwin_GetFocus(), list);
    // Below the last item: nothing; outside the box: -1, the selection stays.
    heard.clear();
    // y = 75 would be row 7 of a list with five items, so it is ignored. x = 500 is outside the
    // 120 wide box: the parent hears -1 although the selection is kept, so the -1 reports the
    // click, not the state of the list.
    Send(list, RWM_LBUTTONDOWN, 0, rwin_PackPoint(5, 75));
    EXPECT_EQ(Commands(), 0);
    Send(list, RWM_LBUTTONDOWN, 0, rwin_PackPoint(500, 5));
    ASSERT_EQ(Commands(), 1);
    EXPECT_EQ(heard[0].b, -1);
    EXPECT_EQ(Send(list, RWM_LB_GETSEL), 2);
    heard.clear();
    Send(list, RWM_LBUTTONDBLCLK, 0, rwin_PackPoint(5, 5));
    // The double click sends its own message and no extra command.
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].message, RWM_LISTDBLCLK);
}

TEST_F(RWinList, ArrowKeysStepTheSelectionAndRefuseAtTheEnds) {
    RWin* list = List(3);
    struct Case {
        // Start is the selection before the key, -1 for none; refusals is how many error sounds
        // the key makes. Up with nothing selected picks the first item but still sounds a refusal.
        int start, key, expected, refusals;
    } cases[] = {
        {1, kKeyUp, 0, 0}, {0, kKeyUp, 0, 1}, {-1, kKeyUp, 0, 1}, {1, kKeyDown, 2, 0}, {2, kKeyDown, 2, 1},
    };
    for (const Case& c : cases) {
        Send(list, RWM_LB_SETSEL, c.start);
        // Cleared after the selection is set up, so only the effects of the key are counted.
        sound_ClearRequests();
        heard.clear();
        Send(list, RWM_KEYDOWN, c.key);
        EXPECT_EQ(Send(list, RWM_LB_GETSEL), c.expected) << c.start << " key " << c.key;
        EXPECT_EQ(SoundsNamed("NewNew_Error01"), c.refusals) << c.start << " key " << c.key;
        // The parent is told once even when the step was refused. The second argument is 0
        // whatever the new row, unlike a click, so a parent has to ask for the selection after a
        // key.
        ASSERT_EQ(Commands(), 1);
        EXPECT_EQ(heard[0].b, 0);
    }
}

TEST_F(RWinList, HoverSelectionFollowsTheMouseSilentlyAndFindsNoItemBelowTheLast) {
    RWin* list = List(4, RWIN_LBS_HOVERSELECT);
    // y = 32 is row 3, the last item. y = 85 is row 8 with no item, and here the selection is
    // cleared, whereas a click below the last item leaves it alone.
    Send(list, RWM_MOUSEMOVE, 0, rwin_PackPoint(5, 32));
    EXPECT_EQ(Send(list, RWM_LB_GETSEL), 3);
    Send(list, RWM_MOUSEMOVE, 0, rwin_PackPoint(5, 85));
    EXPECT_EQ(Send(list, RWM_LB_GETSEL), -1);
    EXPECT_EQ(Commands(), 0);
    RWin* plain = List(4);
    Send(plain, RWM_MOUSEMOVE, 0, rwin_PackPoint(5, 32));
    EXPECT_EQ(Send(plain, RWM_LB_GETSEL), -1);
}

TEST_F(RWinList, ARowHeightOfZeroCannotDivideByZero) {
    RWin* list = List(0);
    Send(list, RWM_LB_SETROWHEIGHT, 0, 0);
    // A height of zero counts as one pixel, so the box of 100 pixels has 100 rows. The click and
    // the wheel below go through the code that works with the row height as well.
    EXPECT_EQ(Send(list, RWM_LB_GETROWS), 100);
    Send(list, RWM_LB_ADDITEM, Text("a"));
    Send(list, RWM_LBUTTONDOWN, 0, rwin_PackPoint(2, 0));
    Send(list, RWM_MOUSEWHEEL, (int64_t)(uint32_t)(-120 << 16));
    EXPECT_EQ(Send(list, RWM_LB_GETSEL), 0);
}

TEST_F(RWinList, AMissingScrollBarIsReportedAndTheListGoesOn) {
    RWin* list = List(10);
    // The list is left without its child on purpose. Clearing the reports afterwards makes sure
    // that the one found below comes from adding the item.
    rwin_DestroyWindow(Bar(list));
    reports.Clear();
    // The eleventh item needs the bar shown, and with the bar gone this call is where the report
    // arises. The item is added all the same, at index 10.
    EXPECT_EQ(Send(list, RWM_LB_ADDITEM, Text("over")), 10);
    EXPECT_TRUE(reports.Saw("rwin_ShowWindow(): win = NULL", 2)) << reports.Text();
    EXPECT_EQ(Send(list, RWM_LB_GETCOUNT), 11);
}

// ---------------------------------------------------------------- list box: drawing

TEST_F(RWinList, DrawingShowsTheRowsFromTheFirstWithFoldersAndColumns) {
    RWin* list = List(12);
    Send(list, RWM_LB_ADDFLAGS, 2, RWIN_LB_FOLDER);
    // With 12 items and 10 rows, 2 is the last possible top, and rows 2 to 11 are drawn. The
    // folder flag puts the text in brackets when drawing.
    Send(list, RWM_LB_SETTOP, 2);
    std::vector<std::string> texts = Drawn(list);
    ASSERT_EQ(texts.size(), 10u);
    EXPECT_EQ(texts[0], "[item 2]");
    EXPECT_EQ(texts[9], "item 11");

    RWin* columns = List(0);
    // Two columns, at 2 and 60. The item's text is split at its tabs, and the third part has no
    // column, so it is not drawn.
    Send(columns, RWM_LB_ADDCOLUMN, 2, 0);
    Send(columns, RWM_LB_ADDCOLUMN, 60, 0);
    Send(columns, RWM_LB_ADDITEM, Text("name\tsize\textra"));
    texts = Drawn(columns);
    EXPECT_EQ(texts, (std::vector<std::string>{"name", "size"}));
}

// ---------------------------------------------------------------- combo box

class RWinCombo : public RWinList {
protected:
    // The data is 100 more than the index, so a test cannot pass by mixing up the two. The height
    // of 100 asked for is not what the closed box gets; that is its button's height.
    RWin* Combo(int id, int x, int n, uint32_t style = 0) {
        RWin* combo = Make(RWIN_KIND_COMBOBOX, id, x, 20, 150, 100, style);
        EXPECT_NE(combo, nullptr);
        for (int i = 0; i < n; i++) {
            std::string text = "choice " + std::to_string(i);
            int64_t at = Send(combo, RWM_CB_ADDITEM, Text(text.c_str()));
            Send(combo, RWM_CB_SETDATA, at, 100 + i);
        }
        return combo;
    }
    static RWin* Button(RWin* combo) { return rwin_GetChildByID(combo, RWIN_CB_BUTTON_ID); }
    // Null while the box is closed, since the list is created on opening and destroyed on closing.
    // Tests use this to tell the two states apart.
    static RWin* DropList(RWin* combo) { return rwin_GetChildByID(combo, RWIN_CB_LIST_ID); }
    // A full click on the button, press and release, which opens a closed box and closes an open
    // one.
    static void Press(RWin* combo) {
        rwin_SendMessage(Button(combo), RWM_LBUTTONDOWN, 0, rwin_PackPoint(1, 1));
        rwin_SendMessage(Button(combo), RWM_LBUTTONUP, 0, rwin_PackPoint(1, 1));
    }
};

TEST_F(RWinCombo, ClosedItIsAsTallAsItsButtonAndOpenItHoldsTheList) {
    struct Case {
        // Five items give 5 * 16 = 80. Thirty would need 480 but stop at 192, the height of twelve
        // such rows. An empty box still opens, with a list of height 0.
        int items, listHeight;
    } cases[] = {{30, 192}, {5, 80}, {0, 0}};
    for (const Case& c : cases) {
        RWin* combo = Combo(4, 10, c.items);
        EXPECT_EQ(combo->height, 16);
        Press(combo);
        ASSERT_NE(DropList(combo), nullptr) << c.items;
        EXPECT_EQ(DropList(combo)->height, c.listHeight) << c.items;
        EXPECT_EQ(DropList(combo)->y, 16);
        // The box itself grows to cover the list, 16 + 192 = 208 for thirty items, and must shrink
        // back to 16 on closing.
        EXPECT_EQ(combo->height, 16 + c.listHeight) << c.items;
        EXPECT_EQ(rwin_GetData()->openComboBox, combo);
        Send(combo, RWM_CB_CLOSEDROPDOWN);
        EXPECT_EQ(DropList(combo), nullptr);
        EXPECT_EQ(combo->height, 16);
        EXPECT_EQ(rwin_GetData()->openComboBox, nullptr);
        rwin_DestroyWindow(combo);
    }
}

TEST_F(RWinCombo, OnlyOneDropDownIsOpenAndASecondPressCloses) {
    RWin* a = Combo(4, 10, 3);
    RWin* b = Combo(5, 200, 3);
    Press(a);
    ASSERT_NE(DropList(a), nullptr);
    // Opening b closes a first; the shared openComboBox pointer then names b.
    Press(b);
    EXPECT_EQ(DropList(a), nullptr);
    EXPECT_NE(DropList(b), nullptr);
    EXPECT_EQ(rwin_GetData()->openComboBox, b);
    Press(b);
    EXPECT_EQ(DropList(b), nullptr);
    EXPECT_EQ(rwin_GetData()->openComboBox, nullptr);
    // Losing the focus closes it too; destroying it forgets it.
    Press(a);
    Send(a, RWM_FOCUS, RWIN_FOCUS_LOST, 0);
    EXPECT_EQ(DropList(a), nullptr);
    Press(a);
    // Destroyed while open, so the shared pointer has to be cleared or it would point to a window
    // that is gone.
    rwin_DestroyWindow(a);
    EXPECT_EQ(rwin_GetData()->openComboBox, nullptr);
    EXPECT_EQ(Commands(), 0);
}

TEST_F(RWinCombo, ChoosingInTheListSelectsClosesAndTellsTheParentOnce) {
    RWin* combo = Combo(4, 10, 5);
    Send(combo, RWM_CB_SETSEL, 1);
    Press(combo);
    RWin* list = DropList(combo);
    ASSERT_NE(list, nullptr);
    // The new list takes over the box's selection and the items' data when it opens.
    EXPECT_EQ(Send(list, RWM_LB_GETSEL), 1);
    EXPECT_EQ(Send(list, RWM_LB_GETDATA, 3), 103);
    // The list is destroyed inside its own click and must not keep the focus.
    int rowHeight = list->height / (int)Send(list, RWM_LB_GETROWS);
    // The top pixel of row 3, computed from the list's real row height. After this call the list
    // pointer is dead and must not be used.
    Send(list, RWM_LBUTTONDOWN, 0, rwin_PackPoint(5, 3 * rowHeight));
    EXPECT_EQ(DropList(combo), nullptr);
    EXPECT_EQ(Send(combo, RWM_CB_GETSEL), 3);
    EXPECT_EQ(Send(combo, RWM_CB_GETDATA, 3), 103);
    EXPECT_EQ(rwin_GetFocus(), nullptr);
    ASSERT_EQ(Commands(), 1);
    EXPECT_EQ(heard[0].a, 4);
    // A combo box sends its own pointer as the second argument, not the row. The click inside the
    // drop-down list is not heard by the parent separately.
    EXPECT_EQ(heard[0].b, (int64_t)(intptr_t)combo);
    EXPECT_EQ(combo->height, 16);

    // A combo box with id 0 tells nobody.
    heard.clear();
    RWin* silent = Combo(0, 200, 5);
    Press(silent);
    Send(DropList(silent), RWM_LBUTTONDOWN, 0, rwin_PackPoint(5, 4));
    EXPECT_EQ(Send(silent, RWM_CB_GETSEL), 0);
    EXPECT_EQ(Commands(), 0);
}

TEST_F(RWinCombo, AClickBesideTheOpenListClosesIt) {
    RWin* combo = Combo(4, 10, 5);
    Press(combo);
    ASSERT_NE(DropList(combo), nullptr);
    // The points are relative to the combo box. Its closed part is 16 high, so y = 30 is over the
    // list and y = 5 is on the closed part.
    Send(combo, RWM_LBUTTONDOWN, 0, rwin_PackPoint(20, 30));  // on the list
    EXPECT_NE(DropList(combo), nullptr);
    Send(combo, RWM_LBUTTONDOWN, 0, rwin_PackPoint(20, 5));  // on the closed part
    EXPECT_EQ(DropList(combo), nullptr);
}

TEST_F(RWinCombo, ASpinBoxStepsBothWaysAroundTheEnds) {
    RWin* combo = Combo(4, 10, 4, RWIN_CBS_SPIN | RWIN_CBS_WHOLEBUTTON);
    RWin* button = Button(combo);
    ASSERT_NE(button, nullptr);
    // With the whole-button style the button starts at the left edge and fills the full width of
    // 150.
    EXPECT_EQ(button->x, 0);
    EXPECT_EQ(button->width, 150);
    struct Case {
        int start;
        bool forward;
        // Four items: forward from 3 wraps to 0 and back from 0 wraps to 3. With nothing selected,
        // forward begins at the first item and back at the last.
        int expected;
    } cases[] = {{3, true, 0}, {0, false, 3}, {-1, false, 3}, {-1, true, 0}, {1, true, 2}};
    for (const Case& c : cases) {
        Send(combo, RWM_CB_SETSEL, c.start);
        heard.clear();
        // Stands in for the button's own message to the box: a non-zero second argument steps
        // forward, zero steps back.
        Send(combo, RWM_COMMAND, RWIN_CB_BUTTON_ID, c.forward ? (int64_t)(intptr_t)button : 0);
        EXPECT_EQ(Send(combo, RWM_CB_GETSEL), c.expected) << c.start << (c.forward ? " forward" : " back");
        EXPECT_EQ(Commands(), 1);
    }
    // The right button steps back.
    Send(combo, RWM_CB_SETSEL, 2);
    rwin_SendMessage(button, RWM_RBUTTONDOWN, 0, rwin_PackPoint(1, 1));
    rwin_SendMessage(button, RWM_RBUTTONUP, 0, rwin_PackPoint(1, 1));
    EXPECT_EQ(Send(combo, RWM_CB_GETSEL), 1);
    // A spin box steps and does not open a list.
    EXPECT_EQ(DropList(combo), nullptr);
    // Disabled or empty: no step.
    rwin_EnableWindow(combo, 0);
    heard.clear();
    Send(combo, RWM_COMMAND, RWIN_CB_BUTTON_ID, (int64_t)(intptr_t)button);
    EXPECT_EQ(Send(combo, RWM_CB_GETSEL), 1);
    EXPECT_EQ(Commands(), 0);
}

TEST_F(RWinCombo, ItemsSortRemoveAndSelectByData) {
    RWin* sorted = Combo(4, 10, 0, RWIN_CBS_SORTED);
    // Text order, not numeric: each lands at the end.
    EXPECT_EQ(Send(sorted, RWM_CB_ADDITEM, Text("10")), 0);
    EXPECT_EQ(Send(sorted, RWM_CB_ADDITEM, Text("20")), 1);
    EXPECT_EQ(Send(sorted, RWM_CB_ADDITEM, Text("9")), 2);
    // "1" is a prefix of "10" and so sorts in front of it, which makes the order 1, 10, 20, 9.
    EXPECT_EQ(Send(sorted, RWM_CB_ADDITEM, Text("1")), 0);
    EXPECT_EQ(Send(sorted, RWM_CB_GETCOUNT), 4);

    RWin* combo = Combo(5, 200, 40);  // past the first block of 32
    EXPECT_EQ(Send(combo, RWM_CB_GETDATA, 39), 139);
    EXPECT_EQ(Send(combo, RWM_CB_GETDATA, 40), 0);
    EXPECT_EQ(Send(combo, RWM_CB_GETDATA, -1), 0);
    EXPECT_EQ(Send(combo, RWM_CB_SELECTBYDATA, 105), 0);
    EXPECT_EQ(Send(combo, RWM_CB_GETSEL), 5);
    EXPECT_EQ(Send(combo, RWM_CB_SELECTBYDATA, 999), -1);
    EXPECT_EQ(Send(combo, RWM_CB_GETSEL), 5);
    // Removal really removes, and the selection follows its item.
    EXPECT_EQ(Send(combo, RWM_CB_REMOVEBYDATA, 102), 1);
    EXPECT_EQ(Send(combo, RWM_CB_GETCOUNT), 39);
    EXPECT_EQ(Send(combo, RWM_CB_GETDATA, 2), 103);
    EXPECT_EQ(Send(combo, RWM_CB_GETSEL), 4);
    EXPECT_EQ(Send(combo, RWM_CB_REMOVEBYDATA, 102), 0);
    // This is the selected item, so the selection becomes -1.
    EXPECT_EQ(Send(combo, RWM_CB_REMOVEBYDATA, 105), 1);
    EXPECT_EQ(Send(combo, RWM_CB_GETSEL), -1);
    Send(combo, RWM_CB_CLEAR);
    EXPECT_EQ(Send(combo, RWM_CB_GETCOUNT), 0);
    // Unlike the list box, the combo box does not tell the parent when its selected item is
    // removed.
    EXPECT_EQ(Commands(), 0);
}

TEST_F(RWinCombo, DrawingShowsTheSelectedText) {
    RWin* combo = Combo(4, 10, 3);
    // With nothing selected no text is drawn; afterwards just the selected one is, as the list is
    // closed.
    EXPECT_TRUE(Drawn(combo).empty());
    Send(combo, RWM_CB_SETSEL, 2);
    EXPECT_EQ(Drawn(combo), (std::vector<std::string>{"choice 2"}));
}

}  // namespace
