// The toolkit's control kinds and utilities without a device: buttons with
// auto-repeat and the click, check boxes and radio groups, the edit box
// (limits, Escape, password display, paste filtering), the scroll bar (steps,
// pages, drags) and the utilities by child id.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "game/ui/rwin.h"
#include "game/ui/rwinbutton.h"
#include "game/ui/rwinedit.h"
#include "game/ui/rwinint.h"
#include "game/ui/rwinlayout.h"
#include "game/ui/rwinscroll.h"
#include "game/ui/rwinutil.h"
#include "platform/win32/winclip.h"
#include "shared/render/fontmgr.h"
#include "shared/render/materiallist.h"
#include "shared/render/texturemgr.h"
#include "shared/sound/sound.h"
#include "support/report_capture.h"

namespace {

// One RWM_COMMAND as the parent window received it: the two message arguments and the value of the
// tick counter at that moment, so a test can check both what was sent and when.
struct Command {
    int64_t id;
    int64_t b;
    int tick;
};
// Global because a window procedure gets only the window and the message, with no way to the
// fixture. SetUp empties it, and tests clear it again to count from a chosen point.
std::vector<Command> commands;
// Counts calls of rwin_Update made through Ticks, not clock time. It is 0 until the first of them,
// so a press sent before Ticks is recorded at tick 0.
int tick;

// Window procedure of the fixture's parent window. It records commands and still hands each
// message, commands included, to the default procedure, so the window otherwise behaves like a
// plain one.
int64_t Parent(RWin* window, uint32_t message, int64_t a, int64_t b) {
    if (message == RWM_COMMAND) commands.push_back({a, b, tick});
    return rwin_DefWindowProc(window, message, a, b);
}

// The text a paste will find under ReadClipboard. Null stands for a clipboard with no text and
// makes the reader answer 0.
const char* clipboard;
// Stands in for the system clipboard. strncpy writes no terminator when the text fills the room,
// hence the explicit zero in the last byte: with size 4, "abcdef" gives "abc". The size must be at
// least 1.
int ReadClipboard(char* out, int size) {
    if (!clipboard) return 0;
    strncpy(out, clipboard, (size_t)size - 1);
    out[size - 1] = 0;
    return 1;
}

// Runs the toolkit with the texture and material managers but no drawing device. Input goes in as
// messages, and the results are read from window fields, the recorded commands, the sound requests
// and the font manager's record of drawn text.
class RWinKinds : public ::testing::Test {
protected:
    void SetUp() override {
        // The globals outlive a test, so what the previous one left in them has to go before
        // windows exist that could add to them.
        commands.clear();
        tick = 0;
        clipboard = nullptr;
        texturemgr_Init(nullptr);
        materiallist_Init(nullptr);
        ASSERT_EQ(rwin_Init(), 1);
        RWinDesc root = {};
        ASSERT_EQ(rwin_CreateMainWindow(nullptr, &root), 1);
        RWinDesc desc = {};
        desc.flags = RWF_VISIBLE;
        desc.width = 400;
        desc.height = 300;
        // This is what makes the commands of child controls reach the commands list.
        desc.proc = Parent;
        parent = rwin_CreateWindow(RWIN_KIND_WINDOW, &desc);
        ASSERT_NE(parent, nullptr);
        rwin_SetClipboardReader(ReadClipboard);
        // Cleared last, so that sounds or texts recorded while the windows were created do not
        // count in a test.
        sound_ClearRequests();
        fontmgr_ClearRecord();
    }
    // Takes things down in the reverse order of SetUp. Google Test runs this even after a failed
    // assertion in SetUp, so the toolkit is shut down only if its data exists.
    void TearDown() override {
        rwin_SetClipboardReader(nullptr);
        if (rwin_GetData()) rwin_Shutdown();
        materiallist_Shutdown();
        texturemgr_Shutdown();
    }
    // Creates a visible control inside the given window, or inside the fixture's parent when none
    // is given. Failure is not checked here; a test that needs the check makes it on the returned
    // pointer.
    RWin* Make(int kind, int id, int x, int y, int w, int h, uint32_t style = 0, RWin* in = nullptr) {
        RWinDesc desc = {};
        desc.parent = in ? in : parent;
        desc.id = id;
        desc.flags = RWF_VISIBLE;
        desc.x = x;
        desc.y = y;
        desc.width = w;
        desc.height = h;
        desc.style = style;
        return rwin_CreateWindow(kind, &desc);
    }
    static void Ticks(int n) {
        for (int i = 0; i < n; i++) {
            // Counted before the update, so a command sent during the nth update carries n and not
            // n - 1.
            tick++;
            rwin_Update();
        }
    }
    // Sends the press and release to the window itself, unlike the grip test, which goes through
    // rwin_HandleWindowsMessage with screen positions.
    static void Click(RWin* w, int x = 1, int y = 1) {
        rwin_SendMessage(w, RWM_LBUTTONDOWN, 0, rwin_PackPoint(x, y));
        rwin_SendMessage(w, RWM_LBUTTONUP, 0, rwin_PackPoint(x, y));
    }
    static void Type(RWin* w, const char* text) {
        // The cast keeps bytes from 0x80 up positive. Where char is signed they would otherwise be
        // widened to negative character codes.
        for (const char* p = text; *p; p++) rwin_SendMessage(w, RWM_CHAR, (unsigned char)*p, 0);
    }
    static int SoundsNamed(const char* part) {
        int n = 0;
        // The request count may run past the number of requests kept, so the loop is bounded by
        // both, and an entry that comes back null is skipped.
        for (int i = 0; i < sound_GetRequestCount() && i < SOUND_KEPT; i++)
            if (const SoundRequest* r = sound_GetRequest(i); r && strstr(r->name, part)) n++;
        return n;
    }
    // A click gives the focus (and puts the caret under it); End goes past the text.
    static void Focus(RWin* edit) {
        rwin_SendMessage(edit, RWM_LBUTTONDOWN, 0, rwin_PackPoint(2, 2));
        // 35 is the virtual key code of End. Tests that type after existing text depend on it:
        // "new" typed into "old" has to give "oldnew", wherever the click put the caret.
        rwin_SendMessage(edit, RWM_KEYDOWN, 35, 0);
    }
    // The text the edit box drew last.
    static std::string Shown(RWin* edit) {
        // Emptying the record first means that a box which draws no text yields an empty string
        // instead of the text of an earlier draw.
        fontmgr_ClearRecord();
        rwin_SendMessage(edit, RWM_DRAW, 0, 0);
        int n = fontmgr_GetRecordCount();
        return n > 0 ? fontmgr_GetRecord(n - 1)->text : "";
    }

    RWin* parent = nullptr;
    testsupport::ReportCapture reports;
};

// ---------------------------------------------------------------- buttons

TEST_F(RWinKinds, AnAutoRepeatButtonFiresAtThePressAfterEightyTicksAndThenEveryTen) {
    // With these two styles the press itself notifies, and holding the button repeats the
    // notification.
    RWin* button = Make(RWIN_KIND_BUTTON, 7, 0, 0, 50, 20, RWIN_BS_NOTIFYONPRESS | RWIN_BS_AUTOREPEAT);
    rwin_SendMessage(button, RWM_LBUTTONDOWN, 0, 0);
    Ticks(100);  // held for one second
    std::vector<int> at;
    for (const Command& c : commands) at.push_back(c.tick);
    // The press is recorded at tick 0, before Ticks has run. The first repeat comes after 80
    // updates, the next ones 10 apart, so 100 updates give 80, 90 and 100.
    EXPECT_EQ(at, (std::vector<int>{0, 80, 90, 100}));
    rwin_SendMessage(button, RWM_LBUTTONUP, 0, 0);
    Ticks(50);
    EXPECT_EQ(commands.size(), 4u);  // the release stops it and sends nothing itself
    EXPECT_EQ(SoundsNamed("Click"), 0);
}

TEST_F(RWinKinds, AButtonClicksAndNotifiesAtTheReleaseOnlyWhenPressedOnIt) {
    RWin* button = Make(RWIN_KIND_BUTTON, 3, 0, 0, 50, 20);
    Click(button);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].id, 3);
    // The second argument carries the button's own pointer as an integer, so a parent can tell the
    // sender apart without looking up the id.
    EXPECT_EQ(commands[0].b, (int64_t)(intptr_t)button);
    ASSERT_EQ(sound_GetRequestCount(), 1);
    EXPECT_STREQ(sound_GetRequest(0)->name, "Button_Click1.mp3");  // cached sound 0
    EXPECT_EQ(sound_GetRequest(0)->event, 0);
    // The mouse left between press and release: nothing is sent or heard.
    rwin_SendMessage(button, RWM_LBUTTONDOWN, 0, 0);
    // Leaving cancels the press, so the release that follows finds nothing to complete and both
    // counts stay at 1.
    rwin_SendMessage(button, RWM_MOUSELEAVE, 0, 0);
    rwin_SendMessage(button, RWM_LBUTTONUP, 0, 0);
    EXPECT_EQ(commands.size(), 1u);
    EXPECT_EQ(sound_GetRequestCount(), 1);
    // A disabled button neither notifies nor clicks.
    rwin_EnableWindow(button, 0);
    Click(button);
    EXPECT_EQ(commands.size(), 1u);
    EXPECT_EQ(sound_GetRequestCount(), 1);
}

TEST_F(RWinKinds, TheFirstPressStopsTheUntilPressedPulseForGood) {
    RWin* button = Make(RWIN_KIND_BUTTON, 3, 0, 0, 50, 20, RWIN_BS_PULSEUNTILPRESSED);
    Click(button);
    // The bit is removed from the window's own style, so nothing remembers the pulse once the
    // click is over.
    EXPECT_EQ(button->style & RWIN_BS_PULSEUNTILPRESSED, 0u);
}

TEST_F(RWinKinds, CheckBoxesToggleAndRadioButtonsKeepOneOfTheirGroup) {
    // The height passed in is that of the whole picture strip: 96 for six frames, of which the
    // control keeps 96 / 6 = 16.
    RWin* check = Make(RWIN_KIND_CHECKBOX, 1, 0, 0, 16, 96);
    EXPECT_EQ(check->height, 16);  // one frame of the six
    Click(check);
    EXPECT_EQ(rwin_GetCheck(parent, 1), 1);
    Click(check);
    EXPECT_EQ(rwin_GetCheck(parent, 1), 0);
    EXPECT_EQ(commands.size(), 2u);
    rwin_EnableWindow(check, 0);
    Click(check);
    EXPECT_EQ(rwin_GetCheck(parent, 1), 0);
    EXPECT_EQ(commands.size(), 2u);

    commands.clear();
    RWin* a = Make(RWIN_KIND_RADIOBUTTON, 10, 0, 0, 16, 96);
    RWin* b = Make(RWIN_KIND_RADIOBUTTON, 11, 0, 20, 16, 96);
    RWin* other = Make(RWIN_KIND_RADIOBUTTON, 12, 0, 40, 16, 96);
    // The group number, not the parent or the id, decides which radio buttons exclude each other.
    // The three here share a parent but form two groups.
    a->group = b->group = 5;
    other->group = 6;
    // Set directly, without a click, so that the third button is already selected when the clicks
    // in group 5 are made and a wrong clearing would show.
    other->state = 1;
    Click(a);
    Click(b);
    EXPECT_EQ(a->state, 0);
    EXPECT_EQ(b->state, 1);
    EXPECT_EQ(other->state, 1);  // another group
    Click(b);                    // already selected: stays so, still told
    EXPECT_EQ(b->state, 1);
    EXPECT_EQ(commands.size(), 3u);
    // Clicks cannot leave a group without a selection, since clicking the selected button keeps
    // it. This call with 0 can.
    rwin_SetRadioGroup(parent, 5, 0);
    EXPECT_EQ(b->state, 0);
}

// ---------------------------------------------------------------- the edit box

TEST_F(RWinKinds, TypingStopsOneShortOfTheMaximumLength) {
    RWin* edit = Make(RWIN_KIND_EDIT, 4, 0, 0, 300, 20);
    // The limit counts the terminator: 10 leaves room for nine characters, so of the fourteen
    // typed below "abcdefghi" remains.
    rwin_SendMessage(edit, RWM_EDIT_SETMAXLEN, 10, 0);
    Focus(edit);
    Type(edit, "abcdefghijklmn");
    // While the box has the focus the text being typed is read with rwin_GetEditText. Enter,
    // character 13, commits it to the window's text and gives up the focus.
    EXPECT_STREQ(rwin_GetEditText(), "abcdefghi");
    rwin_SendMessage(edit, RWM_CHAR, 13, 0);
    EXPECT_STREQ(edit->text, "abcdefghi");
    EXPECT_EQ(rwin_GetFocus(), nullptr);
    // Out-of-range limits mean the whole buffer.
    rwin_SendMessage(edit, RWM_EDIT_SETMAXLEN, 0, 0);
    // The box keeps its limit in the first kindState slot. Both 0 and 500 end as RWIN_TEXT_SIZE
    // instead of being refused or clamped to a nearest value.
    EXPECT_EQ(edit->kindState[0], RWIN_TEXT_SIZE);
    rwin_SendMessage(edit, RWM_EDIT_SETMAXLEN, 500, 0);
    EXPECT_EQ(edit->kindState[0], RWIN_TEXT_SIZE);
}

TEST_F(RWinKinds, EscapeRestoresTheTextUnlessKeptAndEveryCommitTellsTheParent) {
    // With style 0 Escape drops the typing and returns to "old" without a command. With
    // RWIN_ES_KEEPONESCAPE it acts as a commit: "oldnew" stays and the parent is told once.
    struct Case {
        uint32_t style;
        const char* after;
    } cases[] = {{0, "old"}, {RWIN_ES_KEEPONESCAPE, "oldnew"}};
    for (const Case& c : cases) {
        commands.clear();
        RWin* edit = Make(RWIN_KIND_EDIT, 4, 0, 0, 300, 20, c.style);
        rwin_SetWindowText(edit, "old");
        Focus(edit);
        Type(edit, "new");
        rwin_SendMessage(edit, RWM_CHAR, 27, 0);
        EXPECT_STREQ(edit->text, c.after) << c.style;
        EXPECT_EQ(commands.size(), c.style ? 1u : 0u);
        // Enter commits, also when nothing changed.
        Focus(edit);
        rwin_SendMessage(edit, RWM_CHAR, 13, 0);
        EXPECT_STREQ(edit->text, c.after);
        // Enter adds one command to the count after Escape: 0 + 1 for the plain box, 1 + 1 for the
        // one that keeps its text.
        EXPECT_EQ(commands.size(), c.style ? 2u : 1u);
        rwin_DestroyWindow(edit);
    }
}

TEST_F(RWinKinds, APasswordShowsTwelveStarsUnfocusedAndOnePerTypedCharacterFocused) {
    RWin* edit = Make(RWIN_KIND_EDIT, 4, 0, 0, 300, 20, RWIN_ES_PASSWORD);
    EXPECT_EQ(Shown(edit), "");  // empty: nothing at all
    rwin_SetWindowText(edit, "ab");
    // Twelve stars for a text of two characters: the unfocused display does not give away the
    // length.
    EXPECT_EQ(Shown(edit), "************");
    Focus(edit);
    // Focusing a password box does not load the old password for editing, so the "xyz" typed next
    // replaces "ab" instead of following it.
    EXPECT_STREQ(rwin_GetEditText(), "");  // starts empty
    Type(edit, "xyz");
    std::string shown = Shown(edit);
    // The caret is drawn as a character within the text and comes and goes with the blinking, so
    // it is taken out to make the comparison independent of its phase.
    shown.erase(std::remove(shown.begin(), shown.end(), '\x07'), shown.end());  // the caret mark, while it blinks
    EXPECT_EQ(shown, "***");
    rwin_SendMessage(edit, RWM_CHAR, 13, 0);
    EXPECT_STREQ(edit->text, "xyz");
    EXPECT_EQ(Shown(edit), "************");
}

TEST_F(RWinKinds, PastedAndFilteredCharacters) {
    // Without a filter style, a character that cannot be shown becomes a full stop and no refusal
    // is heard. The filter styles drop what they do not accept: RWIN_ES_ALNUM loses the underscore
    // and the space of "ab_1 2", two refusals, while RWIN_ES_NAME keeps both and loses only the
    // exclamation mark. RWIN_ES_CAPITALS converts letters and refuses nothing here.
    struct Case {
        uint32_t style;
        const char* pasted;
        const char* result;
        int refusals;
    } cases[] = {
        {0,
         "a\nb\x80"
         "c",
         "a.b.c", 0},
        {RWIN_ES_ALNUM, "ab_1 2", "ab12", 2},
        {RWIN_ES_NAME, "ab_1 2!", "ab_1 2", 1},
        {RWIN_ES_CAPITALS, "MiXed 1", "MIXED 1", 0},
    };
    for (const Case& c : cases) {
        // Refusals are counted by their sound, so the requests of the previous case must not be
        // left over.
        sound_ClearRequests();
        RWin* edit = Make(RWIN_KIND_EDIT, 4, 0, 0, 300, 20, c.style);
        Focus(edit);
        clipboard = c.pasted;
        // 22 is the control character of Ctrl+V. The box answers it by calling the installed
        // clipboard reader.
        rwin_SendMessage(edit, RWM_CHAR, 22, 0);
        EXPECT_STREQ(rwin_GetEditText(), c.result) << c.pasted;
        EXPECT_EQ(SoundsNamed("Drag_onMouseDown2"), c.refusals) << c.pasted;  // cached sound 1
        rwin_DestroyWindow(edit);
    }
    // rwin_TypeText feeds the same way.
    RWin* edit = Make(RWIN_KIND_EDIT, 4, 0, 0, 300, 20);
    Focus(edit);
    // The tab becomes a full stop here, as in a paste. Sent as a plain RWM_CHAR 9 it would commit
    // the text and move the focus on.
    rwin_TypeText(edit, "x\ty");
    EXPECT_STREQ(rwin_GetEditText(), "x.y");
}

// The game's reader takes the system clipboard's text (SDL's own under the
// test environment's dummy driver), filtered as any paste is, and cut to the
// reader's room.
TEST_F(RWinKinds, PastingFromTheSystemClipboard) {
    // Puts text on the clipboard by the Win32 rules: the block is movable memory, includes the
    // terminator that CF_TEXT requires, and is unlocked before it is handed over. After a
    // successful SetClipboardData the block belongs to the system, so it is not freed here.
    auto put = [](const char* text) {
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, strlen(text) + 1);
        memcpy(GlobalLock(block), text, strlen(text) + 1);
        GlobalUnlock(block);
        ASSERT_EQ(OpenClipboard(nullptr), 1);
        EmptyClipboard();
        EXPECT_EQ(SetClipboardData(CF_TEXT, block), block);
        CloseClipboard();
    };
    rwin_SetClipboardReader(rwin_ReadClipboard);
    struct Case {
        const char* clipboard;
        const char* result;
    } cases[] = {
        {"pasted", "pasted"},
        {"tab	here", "tab.here"},
        {"", ""},
    };
    for (const Case& c : cases) {
        put(c.clipboard);
        RWin* edit = Make(RWIN_KIND_EDIT, 4, 0, 0, 300, 20);
        Focus(edit);
        rwin_SendMessage(edit, RWM_CHAR, 22, 0);
        EXPECT_STREQ(rwin_GetEditText(), c.result) << c.clipboard;
        rwin_DestroyWindow(edit);
    }
    // The reader never writes past its room and always terminates.
    put("0123456789");
    char room[5];
    // Filling the array with a known letter makes a stray write visible. The reader is told of 4
    // bytes out of 5: it stores "012" and a terminator, and the fifth must still be 'z'.
    memset(room, 'z', sizeof(room));
    EXPECT_EQ(rwin_ReadClipboard(room, 4), 1);
    EXPECT_STREQ(room, "012");
    EXPECT_EQ(room[4], 'z');
    put("");
    // An empty text is reported as nothing to paste, yet the buffer is still terminated, which the
    // "012" left from the call before would otherwise reveal.
    EXPECT_EQ(rwin_ReadClipboard(room, 4), 0);
    EXPECT_STREQ(room, "");
}

TEST_F(RWinKinds, CaretKeysAndBackspaceToThePreviousField) {
    RWin* first = Make(RWIN_KIND_EDIT, 1, 0, 0, 300, 20);
    RWin* second = Make(RWIN_KIND_EDIT, 2, 0, 30, 300, 20);
    // The tab order is what Tab and the backspace below follow to find the next and the previous
    // field.
    first->tabOrder = 1;
    second->tabOrder = 2;
    second->flags |= RWF_BACKSPACEPREV;
    Focus(first);
    Type(first, "abd");
    rwin_SendMessage(first, RWM_KEYDOWN, 37, 0);  // Left
    // After Left the caret stands before the d, so this gives "abcd". Home and Delete then remove
    // the a, leaving "bcd".
    Type(first, "c");
    rwin_SendMessage(first, RWM_KEYDOWN, 36, 0);  // Home
    rwin_SendMessage(first, RWM_KEYDOWN, 46, 0);  // Delete
    EXPECT_STREQ(rwin_GetEditText(), "bcd");
    rwin_SendMessage(first, RWM_CHAR, 9, 0);  // Tab commits and moves on
    EXPECT_STREQ(first->text, "bcd");
    EXPECT_EQ(rwin_GetFocus(), second);
    // The second box is empty with its caret at the start, so there is nothing to delete, and
    // RWF_BACKSPACEPREV turns the key into a step back.
    rwin_SendMessage(second, RWM_CHAR, 8, 0);  // Backspace at the start
    EXPECT_EQ(rwin_GetFocus(), first);
}

// ---------------------------------------------------------------- the scroll bar

TEST_F(RWinKinds, ScrollSteps) {
    RWin* bar = Make(RWIN_KIND_SCROLLBAR, 9, 0, 0, 16, 200);
    ASSERT_NE(bar, nullptr);
    // A page step is one less than the page, so one line stays in view: 50 + 9 = 59 and 50 - 9 =
    // 41. A page of 1 still moves by 1. Results are held within the range: 95 + 9 = 104 becomes
    // 100.
    struct Case {
        int minimum, maximum, position, page, child, expected;
    } cases[] = {
        {0, 100, 50, 10, RWIN_SB_PAGEDOWN, 59}, {0, 100, 50, 10, RWIN_SB_PAGEUP, 41},
        {0, 100, 50, 1, RWIN_SB_PAGEDOWN, 51},  {0, 100, 50, 10, RWIN_SB_DOWN, 51},
        {0, 100, 0, 10, RWIN_SB_UP, 0},         {0, 100, 95, 10, RWIN_SB_PAGEDOWN, 100},
        {0, 0, 0, 10, RWIN_SB_PAGEDOWN, 0},
    };
    for (const Case& c : cases) {
        rwin_SetScrollInfo(bar, c.minimum, c.maximum, c.position, c.page);
        commands.clear();
        // The arrows and page tracks are child windows of the bar, and the step happens at the
        // press, before the release.
        rwin_SendMessage(rwin_GetChildByID(bar, c.child), RWM_LBUTTONDOWN, 0, 0);
        RWinScrollInfo info;
        rwin_GetScrollInfo(bar, &info);
        EXPECT_EQ(info.position, c.expected) << c.child << " from " << c.position;
        // One command per press, even when the position could not change, as with Up at 0 or a
        // range of 0 to 0.
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(commands[0].id, 9);
        rwin_SendMessage(rwin_GetChildByID(bar, c.child), RWM_LBUTTONUP, 0, 0);
    }
    // A position above the maximum is stored as the maximum.
    rwin_SetScrollInfo(bar, 0, 20, 35, 5);
    RWinScrollInfo info;
    rwin_GetScrollInfo(bar, &info);
    EXPECT_EQ(info.position, 20);
}

TEST_F(RWinKinds, TheThumbSitsByThePositionAndTheTracksAroundIt) {
    RWin* bar = Make(RWIN_KIND_SCROLLBAR, 9, 0, 0, 16, 200);
    RWin* thumb = rwin_GetChildByID(bar, RWIN_SB_THUMB);
    RWin* up = rwin_GetChildByID(bar, RWIN_SB_PAGEUP);
    RWin* down = rwin_GetChildByID(bar, RWIN_SB_PAGEDOWN);
    ASSERT_TRUE(thumb && up && down);
    int arrow = rwin_GetChildByID(bar, RWIN_SB_UP)->height;
    // The distance the thumb can travel: the bar's height without the two arrows and the thumb
    // itself.
    int range = bar->height - 2 * arrow - thumb->height;
    rwin_SetScrollInfo(bar, 0, 100, 50, 10);
    // The position is scaled in fixed point with 10 fraction bits: 50 * 1024 / 100 = 512, and the
    // range times 512, shifted right by 10, is half the range rounded down. Both steps round down,
    // so the expectation must repeat them in this order.
    EXPECT_EQ(thumb->y, arrow + ((range * (50 * 1024 / 100)) >> 10));
    EXPECT_EQ(up->y, arrow);
    // The page tracks fill what the thumb leaves free: one from the upper arrow to the thumb, the
    // other from the thumb to the lower arrow, with no gap or overlap.
    EXPECT_EQ(up->height, thumb->y - arrow);
    EXPECT_EQ(down->y, thumb->y + thumb->height);
    EXPECT_EQ(down->y + down->height, bar->height - arrow);
    // With no range the thumb stays where it was.
    int y = thumb->y;
    // With a maximum of 0 the formula above would divide by zero, so the old place is the one to
    // expect.
    rwin_SetScrollInfo(bar, 0, 0, 0, 1);
    EXPECT_EQ(thumb->y, y);
}

TEST_F(RWinKinds, DraggingTheThumbPastTheEndStopsAboveTheArrowAtTheMaximum) {
    RWin* bar = Make(RWIN_KIND_SCROLLBAR, 9, 0, 0, 16, 200);
    RWin* thumb = rwin_GetChildByID(bar, RWIN_SB_THUMB);
    int arrow = rwin_GetChildByID(bar, RWIN_SB_UP)->height;
    rwin_SetScrollInfo(bar, 0, 37, 0, 5);
    // Gives the capture to another window first, so the end of the test can tell handing it back
    // from merely releasing it.
    RWin* before = rwin_SetCapture(parent);
    (void)before;
    rwin_SendMessage(thumb, RWM_LBUTTONDOWN, 0, rwin_PackPoint(1, 1));
    EXPECT_EQ(rwin_GetCapture(), thumb);
    commands.clear();
    rwin_SendMessage(thumb, RWM_MOUSEMOVE, 0, rwin_PackPoint(1, 1000));
    // The thumb is stopped where its lower edge touches the lower arrow, however far the mouse
    // goes, and that place stands for the maximum, 37.
    EXPECT_EQ(thumb->y, bar->height - thumb->height - arrow);
    RWinScrollInfo info;
    rwin_GetScrollInfo(bar, &info);
    EXPECT_EQ(info.position, 37);
    EXPECT_FALSE(commands.empty());
    // Halfway and released: the position it reached, and the thumb snaps to its place.
    rwin_SendMessage(thumb, RWM_MOUSEMOVE, 0, rwin_PackPoint(1, 1 - 61));
    rwin_SendMessage(thumb, RWM_LBUTTONUP, 0, 0);
    rwin_GetScrollInfo(bar, &info);
    int range = bar->height - 2 * arrow - thumb->height;
    // The release puts the thumb where its whole-number position belongs, not where the mouse left
    // it. At position 18, for example, the factor would be 18 * 1024 / 37 = 498, and the range
    // times 498 / 1024 gives the offset below the arrow.
    EXPECT_EQ(thumb->y, arrow + ((range * ((info.position * 1024) / 37)) >> 10));
    EXPECT_EQ(rwin_GetCapture(), parent);  // handed back
}

// ---------------------------------------------------------------- the resize grip

TEST_F(RWinKinds, TheGripResizesItsWindowAndDragsTheLinkedOneAlong) {
    // Its left edge at 300 is exactly the right edge of the window made below, 100 + 200, which is
    // what makes it count as lying to the right.
    RWin* linked = Make(RWIN_KIND_WINDOW, 41, 300, 100, 50, 50);
    RWinDesc desc = {};
    desc.flags = RWF_VISIBLE | RWF_RESIZABLE | RWF_DRAGLINKED;
    desc.x = 100;
    desc.y = 100;
    desc.width = 200;
    desc.height = 100;
    desc.linkedWindow = linked;
    RWin* window = rwin_CreateWindow(RWIN_KIND_WINDOW, &desc);
    ASSERT_NE(window, nullptr);
    RWin* grip = window->resizeGrip;
    ASSERT_NE(grip, nullptr);
    // The grip sits 8 pixels in from the lower right corner: 200 - 8 and 100 - 8.
    EXPECT_EQ(grip->x, 192);
    EXPECT_EQ(grip->y, 92);
    // Screen positions: the parent window lies at the root's origin.
    rwin_HandleWindowsMessage(WM_MOUSEMOVE, 0, MAKELPARAM(295, 195));
    // Screen point 295, 195 is 195, 95 within the window, which is 3 pixels inside the grip on
    // both axes.
    rwin_HandleWindowsMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(295, 195));
    EXPECT_EQ(rwin_GetCapture(), grip);
    EXPECT_EQ(rwin_GetData()->currentCursor, 6);
    rwin_HandleWindowsMessage(WM_MOUSEMOVE, 0, MAKELPARAM(315, 205));
    // The size grows by the distance the mouse moved since the press, 20 and 10, not to the mouse
    // position itself. The grip follows the corner: 220 - 8 and 110 - 8.
    EXPECT_EQ(window->width, 220);
    EXPECT_EQ(window->height, 110);
    EXPECT_EQ(grip->x, 212);
    EXPECT_EQ(grip->y, 102);
    EXPECT_EQ(linked->x, window->x + window->width);  // it lay to the right: it stays beside
    EXPECT_EQ(linked->width, 50);
    rwin_HandleWindowsMessage(WM_LBUTTONUP, 0, MAKELPARAM(315, 205));
    EXPECT_EQ(rwin_GetCapture(), nullptr);
    EXPECT_EQ(rwin_GetData()->currentCursor, 0);
}

// ---------------------------------------------------------------- utilities

TEST_F(RWinKinds, UtilitiesByChildId) {
    RWin* child = Make(RWIN_KIND_WINDOW, 21, 0, 0, 10, 10);
    // The return value says whether a child with that id was found, not its check state; that is
    // why setting 2 also answers 1.
    EXPECT_EQ(rwin_SetCheck(parent, 21, 1), 1);
    EXPECT_EQ(rwin_GetCheck(parent, 21), 1);
    EXPECT_EQ(rwin_SetCheck(parent, 21, 2), 1);  // only 1 sets it
    EXPECT_EQ(rwin_GetCheck(parent, 21), 0);
    EXPECT_EQ(rwin_SetCheck(parent, 99, 1), 0);
    EXPECT_EQ(rwin_GetCheck(parent, 99), 0);
    // Shown is the window's own flag; visible asks the ancestors too.
    rwin_ShowWindow(parent, RWIN_HIDE);
    // Hiding the parent leaves the child's own flag alone, so the two questions get different
    // answers.
    EXPECT_EQ(rwin_IsShown(child), 1);
    EXPECT_EQ(rwin_IsWindowVisible(child), 0);
    EXPECT_EQ(rwin_IsShown(nullptr), 1);
    // A text's hot key is taken as at creation: 12 places after the last marker.
    rwin_SetWindowText(child,
                       "\x05"
                       "c0xFFC86414Quit");
    EXPECT_EQ(child->hotKey, 'Q');
    rwin_SetWindowText(child,
                       "\x05"
                       "c0xFFC8");  // cut short: nothing read past it
    EXPECT_EQ(child->hotKey, 0);
    // The inner box of a dialog is child 1.
    RWin* box = Make(RWIN_KIND_WINDOW, 1, 0, 0, 10, 10);
    // The label is a child of the box, not of the parent, so setting its text through the parent
    // shows that the search goes on inside child 1.
    RWin* label = Make(RWIN_KIND_WINDOW, 30, 0, 0, 10, 10, 0, box);
    rwin_SetChildText(parent, 30, "inside");
    EXPECT_STREQ(label->text, "inside");
    rwin_SetChildFont(parent, 4);
    EXPECT_EQ(box->font, 4);
    rwin_SetTooltip(child, std::string(300, 't').c_str());
    // A tooltip that is too long is cut, keeping the last byte for the terminator.
    EXPECT_EQ(strlen(child->tooltip), (size_t)RWIN_TOOLTIP_SIZE - 1);
}

TEST_F(RWinKinds, IconListsOutsideTheirBoundsAnswerNothing) {
    RWinIconList list;
    // The 2 is the capacity only. The new list holds no entries, so even index 0 is out of bounds.
    rwin_CreateIconList(&list, 2);
    EXPECT_EQ(list.capacity, 2);
    EXPECT_EQ(rwin_GetIconListEntry(&list, 0), nullptr);  // index = count
    EXPECT_EQ(rwin_GetIconListEntry(nullptr, 0), nullptr);
    // Frees what the list holds and resets its fields; the list structure itself is a local of the
    // test.
    rwin_FreeIconList(&list);
    EXPECT_EQ(list.entries, nullptr);
    EXPECT_EQ(list.capacity, 0);
}

}  // namespace
