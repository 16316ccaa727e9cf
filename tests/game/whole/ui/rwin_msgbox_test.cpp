// The toolkit's message boxes: the button sets, answering by click, hot key
// and time-out, the backdrop that keeps clicks from the windows behind, the
// fade-in, closing, and the text layout they draw with.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/program/main.h"
#include "game/program/mainloop.h"
#include "game/ui/rwin.h"
#include "game/ui/rwinbutton.h"
#include "game/ui/rwindraw.h"
#include "game/ui/rwinint.h"
#include "game/ui/rwinlayout.h"
#include "shared/core/text.h"
#include "shared/render/fontmgr.h"
#include "shared/render/materiallist.h"
#include "shared/render/scene.h"
#include "shared/render/texturemgr.h"
#include "support/demo_texts.h"
#include "support/report_capture.h"

namespace {

// These three logs are shared by the callbacks below, which are plain functions and cannot reach
// the fixture. SetUp empties them, so a test sees its own entries alone.
std::vector<int> answers;
std::vector<std::string> order;  // which callback heard an answer, in order
std::vector<uint32_t> behindMessages;

void Answer(int32_t answer) {
    answers.push_back(answer);
    order.push_back("box");
}
void WindowAnswer(int32_t) { order.push_back("window"); }
// Closes the boxes from inside an answer, while the box that is being answered may be among them.
void CloseAll(int32_t answer) {
    answers.push_back(answer);
    rwin_CloseMessageBoxes(nullptr);
}
// Opens a box from inside an answer, at the moment when the old one is being closed.
void OpenAnother(int32_t answer) {
    answers.push_back(answer);
    rwin_MessageBox(nullptr, "second", nullptr, RWIN_MB_OK, Answer);
}

// Logs the message and then passes it on, so the window behaves like a plain one apart from the
// record.
int64_t Behind(RWin* window, uint32_t message, int64_t a, int64_t b) {
    behindMessages.push_back(message);
    return rwin_DefWindowProc(window, message, a, b);
}

class MessageBoxTest : public ::testing::Test {
protected:
    // The texts are loaded before any box is made, since the captions and hot keys of the buttons
    // are checked. The font record is cleared last, so that it starts out empty for the test.
    void SetUp() override {
        answers.clear();
        order.clear();
        behindMessages.clear();
        ASSERT_TRUE(testsupport::LoadDemoTexts());
        texturemgr_Init(nullptr);
        materiallist_Init(nullptr);
        ASSERT_EQ(rwin_Init(), 1);
        RWinDesc root = {};
        ASSERT_EQ(rwin_CreateMainWindow(nullptr, &root), 1);  // 800 x 600
        fontmgr_ClearRecord();
    }
    void TearDown() override {
        // TearDown also runs when an assertion in SetUp has failed, in which case the toolkit may
        // not have been started.
        if (rwin_GetData()) rwin_Shutdown();
        materiallist_Shutdown();
        texturemgr_Shutdown();
        text_Shutdown();
    }
    // A backdrop holds exactly one child, the box. Null covers both a box that was not opened and
    // a window of another shape, so callers can test the result directly.
    static RWin* BoxOf(RWin* backdrop) {
        return backdrop && backdrop->childCount == 1 ? backdrop->children[0] : nullptr;
    }
    // Filters by kind, because the box also holds an invisible inner window. The children keep
    // their order, and the tables below rely on it to list the buttons from left to right.
    static std::vector<RWin*> ButtonsOf(RWin* box) {
        std::vector<RWin*> out;
        for (int i = 0; i < box->childCount; i++)
            if (box->children[i]->kind == RWIN_KIND_BUTTON) out.push_back(box->children[i]);
        return out;
    }
    static void Click(int x, int y) {
        rwin_HandleWindowsMessage(WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
        rwin_HandleWindowsMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        rwin_HandleWindowsMessage(WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    }
    // The middle is given in the window's own coordinates and turned into screen coordinates in
    // place, as Click takes those.
    static void ClickCentre(RWin* w) {
        int x = w->width / 2, y = w->height / 2;
        rwin_WindowToScreen(w, &x, &y);
        Click(x, y);
    }
    // The texts the font manager was asked to draw since the last clear.
    static std::vector<std::string> Drawn() {
        std::vector<std::string> out;
        for (int i = 0; i < fontmgr_GetRecordCount(); i++) out.push_back(fontmgr_GetRecord(i)->text);
        return out;
    }
    // Looks for a part of a drawn text, so a countdown or title is found even when more text is
    // drawn in the same call.
    static bool DrawnContains(const std::string& text) {
        for (const std::string& s : Drawn())
            if (s.find(text) != std::string::npos) return true;
        return false;
    }

    // Collects the warnings raised during a test, so tests can ask for an expected one or make
    // sure there was none.
    testsupport::ReportCapture reports;
};

// ---------------------------------------------------------------- button sets

struct SetCase {
    // The three vectors run in parallel, one entry per button. A column of 0 means the middle of
    // the box; otherwise it counts sixths of the width that is left after a margin of 50 on both
    // sides.
    int set;
    std::vector<int> answers;   // left to right
    std::vector<char> hotKeys;  // 0: none
    std::vector<int> columns;   // 0 centred, else 1, 3, 5 of the sixths
};

TEST_F(MessageBoxTest, EachButtonSetAnswersWithItsIdsAndEveryPressClosesTheBox) {
    const SetCase cases[] = {
        {1, {1000}, {'O'}, {0}},
        {2, {1000, 1001}, {'O', 'C'}, {1, 5}},
        {3, {1002, 1003}, {'Y', 'N'}, {1, 5}},
        {4, {3, 2, 1}, {0, 0, 'C'}, {1, 3, 5}},
        {5, {2, 1}, {0, 'C'}, {1, 5}},
        {6, {6}, {'C'}, {0}},
    };
    // Taken before any box is opened, so it is the root window alone. The count has to return to
    // it after each press.
    int before = rwin_GetWindowCount();
    for (const SetCase& c : cases) {
        // A press closes the box, so a new one is opened for each button, and the earlier answer
        // is cleared first.
        for (size_t press = 0; press < c.answers.size(); press++) {
            SCOPED_TRACE("set " + std::to_string(c.set) + ", button " + std::to_string(press));
            answers.clear();
            RWin* backdrop = rwin_MessageBox(nullptr, "Message", "Title", c.set, Answer);
            ASSERT_NE(backdrop, nullptr);
            RWin* box = BoxOf(backdrop);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->kind, RWIN_KIND_MESSAGEBOX);
            EXPECT_EQ(box->width, 450);
            EXPECT_EQ(box->height, 266);
            EXPECT_EQ(box->x, (800 - 450) / 2);  // centred in the layout rectangle
            EXPECT_EQ(box->y, (600 - 266) / 2);
            EXPECT_STREQ(box->caption, "Title");
            EXPECT_STREQ(box->text, "Message");
            RWin* inner = rwin_GetChildByID(box, 1);
            ASSERT_NE(inner, nullptr);
            EXPECT_EQ(inner->kind, RWIN_KIND_WINDOW);
            // The inner window exists and can be found by its id, 1, but is not drawn.
            EXPECT_FALSE(inner->flags & RWF_VISIBLE);
            EXPECT_EQ(inner->width, 450);

            std::vector<RWin*> buttons = ButtonsOf(box);
            ASSERT_EQ(buttons.size(), c.answers.size());
            for (size_t i = 0; i < buttons.size(); i++) {
                RWin* b = buttons[i];
                EXPECT_EQ(b->id, c.answers[i]);
                EXPECT_EQ(b->hotKey, c.hotKeys[i]);
                EXPECT_EQ(b->font, 8);
                EXPECT_EQ(b->textColour, 0xFF645032u);
                EXPECT_TRUE(b->style & RWIN_BS_PULSEHOVER);
                EXPECT_GT(b->width, 0);
                // The row is 450 - 100 = 350 pixels wide and starts at 50. Column 1 has its middle
                // at 350 / 6 + 50 = 108, column 3 at 1050 / 6 + 50 = 225, the middle of the box,
                // and column 5 at 1750 / 6 + 50 = 341. The multiplication comes before the
                // division, so little is lost to rounding down.
                int x = c.columns[i] == 0 ? 450 / 2 - b->width / 2 : c.columns[i] * (450 - 100) / 6 - b->width / 2 + 50;
                EXPECT_EQ(b->x, x);
                // Leaves 1.3 button heights up to the bottom edge: a button 40 high would start at
                // 266 - 52 = 214. The product is cut to a whole number before it is subtracted.
                EXPECT_EQ(b->y, 266 - (int)(b->height * 1.3));
            }
            // The hot-key colour is filled into the caption.
            if (c.hotKeys[0]) {
                // Checked when the first button has a hot key, as that caption is the one with a
                // colour to fill in.
                EXPECT_NE(strstr(buttons[0]->text, "0xFFC86414"), nullptr);
            }

            ClickCentre(buttons[press]);
            EXPECT_EQ(answers, std::vector<int>{c.answers[press]});
            EXPECT_EQ(rwin_GetWindowCount(), before);  // backdrop, box and buttons are gone
            EXPECT_EQ(rwin_GetChildByID(nullptr, 0), nullptr);
        }
    }
    EXPECT_FALSE(reports.SawAny());
}

TEST_F(MessageBoxTest, AnUnknownButtonSetMakesABoxWithoutButtons) {
    // The set 9 has no buttons defined. The box and its inner window are made all the same, so an
    // unknown set is no reason for a null result.
    RWin* box = BoxOf(rwin_MessageBox(nullptr, "m", nullptr, 9, Answer));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(ButtonsOf(box).empty());
    EXPECT_NE(rwin_GetChildByID(box, 1), nullptr);
}

// ---------------------------------------------------------------- modality

TEST_F(MessageBoxTest, ClicksBehindTheBoxReachOnlyTheBackdrop) {
    // A window over the whole screen with a logging procedure: a click that got past the backdrop
    // would have to land here.
    RWinDesc desc = {};
    desc.flags = RWF_VISIBLE;
    desc.width = 800;
    desc.height = 600;
    desc.proc = Behind;
    RWin* screen = rwin_CreateWindow(RWIN_KIND_WINDOW, &desc);
    ASSERT_NE(screen, nullptr);
    RWin* backdrop = rwin_MessageBox(nullptr, "Wait", nullptr, RWIN_MB_OK, Answer);
    ASSERT_NE(backdrop, nullptr);
    EXPECT_EQ(backdrop->width, 800);
    EXPECT_EQ(backdrop->height, 600);
    EXPECT_EQ(backdrop->flags & (RWF_VISIBLE | RWF_OWNBATCH), RWF_VISIBLE | RWF_OWNBATCH);

    // Opening the windows may already have sent messages, and those must not count.
    behindMessages.clear();
    // The box covers x from 175 and y from 167. The first two points are near the corners of the
    // screen, the third is 5 pixels left of the box, and the last is 3 pixels inside its top edge,
    // on no button.
    for (auto [x, y] : {std::pair{5, 5}, {795, 595}, {170, 300}, {400, 170}}) {
        RWin* hit = rwin_HitTest(rwin_GetRootWindow(), x, y);
        EXPECT_TRUE(hit == backdrop || hit == BoxOf(backdrop));
        Click(x, y);
    }
    EXPECT_TRUE(behindMessages.empty());
    EXPECT_TRUE(answers.empty());
    EXPECT_NE(BoxOf(backdrop), nullptr);  // still open

    ClickCentre(ButtonsOf(BoxOf(backdrop))[0]);
    EXPECT_EQ(answers, std::vector<int>{1000});
    // The same point as before now reaches the window behind, which shows that the backdrop and
    // not the window had stopped the earlier clicks.
    Click(5, 5);
    EXPECT_FALSE(behindMessages.empty());  // the screen is reachable again
}

TEST_F(MessageBoxTest, HotKeysPressTheButtonsOnlyWhenNothingHasTheFocus) {
    RWinDesc desc = {};
    desc.flags = RWF_VISIBLE;
    desc.width = 10;
    desc.height = 10;
    desc.proc = Behind;
    // Stands for a control that is being typed in. While it has the focus, the letter C belongs to
    // it and must not press Cancel.
    RWin* edit = rwin_CreateWindow(RWIN_KIND_WINDOW, &desc);
    RWin* backdrop = rwin_MessageBox(nullptr, "Sure?", nullptr, RWIN_MB_OKCANCEL, Answer);
    ASSERT_NE(backdrop, nullptr);

    rwin_SetFocus(edit);
    rwin_HandleWindowsMessage(WM_KEYDOWN, 'C', 0);
    EXPECT_TRUE(answers.empty());
    rwin_SetFocus(nullptr);
    // Bit 30 of the key message says that the key was already down, which is how Windows marks a
    // repeat. Without this rule a key held down since before the box opened would answer it.
    rwin_HandleWindowsMessage(WM_KEYDOWN, 'C', 1u << 30);  // an auto-repeat presses nothing
    EXPECT_TRUE(answers.empty());
    rwin_HandleWindowsMessage(WM_KEYDOWN, 'C', 0);
    EXPECT_EQ(answers, std::vector<int>{1001});
    EXPECT_EQ(BoxOf(backdrop), nullptr);
}

TEST_F(MessageBoxTest, APressMovedOffTheButtonAnswersNothing) {
    RWin* backdrop = rwin_MessageBox(nullptr, "m", nullptr, RWIN_MB_OK, Answer);
    RWin* ok = ButtonsOf(BoxOf(backdrop))[0];
    int x = ok->width / 2, y = ok->height / 2;
    rwin_WindowToScreen(ok, &x, &y);
    rwin_HandleWindowsMessage(WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    rwin_HandleWindowsMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    // The pointer leaves between press and release, while the release itself carries the button's
    // position again. There is still no answer, so the move has already given up the press.
    rwin_HandleWindowsMessage(WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    rwin_HandleWindowsMessage(WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    EXPECT_TRUE(answers.empty());
    EXPECT_NE(BoxOf(backdrop), nullptr);
}

// ---------------------------------------------------------------- answering

TEST_F(MessageBoxTest, TheBoxCallbackHearsFirstThenTheWindowsResultCallback) {
    RWin* backdrop = rwin_MessageBox(nullptr, "m", nullptr, RWIN_MB_OK, Answer);
    RWin* box = BoxOf(backdrop);
    // Set after the box is open, in addition to the callback passed to the call. The box's own
    // callback has to hear the answer first.
    box->resultCallback = WindowAnswer;
    rwin_SendMessage(box, RWM_COMMAND, 1000, 0);
    EXPECT_EQ(order, (std::vector<std::string>{"box", "window"}));
    EXPECT_EQ(rwin_GetWindowCount(), 1);
}

TEST_F(MessageBoxTest, CallbacksMayCloseEveryBoxOrOpenANewOne) {
    // The first box closes everything from its callback, its own backdrop included. The second one
    // lies on top, so it has to be answered before the first can be clicked.
    RWin* first = rwin_MessageBox(nullptr, "one", nullptr, RWIN_MB_OK, CloseAll);
    RWin* second = rwin_MessageBox(nullptr, "two", nullptr, RWIN_MB_OK, Answer);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ClickCentre(ButtonsOf(BoxOf(second))[0]);  // the topmost box
    EXPECT_EQ(answers, std::vector<int>{1000});
    ClickCentre(ButtonsOf(BoxOf(first))[0]);
    EXPECT_EQ(answers, (std::vector<int>{1000, 1000}));
    // One window is left, the root: the box that closed itself during its answer was not left
    // behind, and the click went through without trouble.
    EXPECT_EQ(rwin_GetWindowCount(), 1);

    answers.clear();
    RWin* third = rwin_MessageBox(nullptr, "three", nullptr, RWIN_MB_OK, OpenAnother);
    ClickCentre(ButtonsOf(BoxOf(third))[0]);
    EXPECT_EQ(answers, std::vector<int>{1000});
    // The box opened by the answer stays, alone.
    RWin* root = rwin_GetRootWindow();
    // The old box must be gone and the new one still there, so closing after the answer may take
    // only the box that was answered.
    ASSERT_EQ(root->childCount, 1);
    RWin* box = BoxOf(root->children[0]);
    ASSERT_NE(box, nullptr);
    EXPECT_STREQ(box->text, "second");
}

TEST_F(MessageBoxTest, CloseMessageBoxesTakesOnlyBackdrops) {
    RWinDesc desc = {};
    desc.flags = RWF_VISIBLE;
    RWin* plain = rwin_CreateWindow(RWIN_KIND_WINDOW, &desc);
    desc.parent = plain;
    // With exactly one child this window looks like a backdrop by its shape, so a close that went
    // by the number of children alone would take it as well.
    ASSERT_NE(rwin_CreateWindow(RWIN_KIND_WINDOW, &desc), nullptr);  // one plain child: not a backdrop
    rwin_MessageBox(nullptr, "a", nullptr, RWIN_MB_OK, Answer);
    rwin_TimedMessageBox(nullptr, "b", nullptr, RWIN_MB_OK, Answer, 500);
    // A box under a parent other than the root. The first close below is asked about the root's
    // children and must leave it; the second names this parent.
    RWin* inside = rwin_MessageBox(plain, "c", nullptr, RWIN_MB_OK, Answer);
    ASSERT_NE(inside, nullptr);
    EXPECT_EQ(inside->parent, plain);

    rwin_CloseMessageBoxes(nullptr);
    EXPECT_TRUE(answers.empty());  // closing is no answer
    EXPECT_EQ(rwin_GetRootWindow()->childCount, 1);
    EXPECT_EQ(BoxOf(inside), rwin_FindWindowByGlobalID(RWIN_MESSAGEBOX_GLOBAL_ID));  // a box under another parent stays
    rwin_CloseMessageBoxes(plain);
    EXPECT_EQ(plain->childCount, 1);
    // The timed box was closed before its time-out, so its timer must have been stopped too. A
    // timer left running would later fire for a window that is gone.
    for (const RWinTimer& t : rwin_GetData()->timers) EXPECT_FALSE(t.active);
}

// ---------------------------------------------------------------- opening

TEST_F(MessageBoxTest, TheBoxFadesInWhereItStandsAndCarriesTheGlobalId) {
    RWin* box = BoxOf(rwin_MessageBox(nullptr, "m", nullptr, RWIN_MB_OK, Answer));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(rwin_FindWindowByGlobalID(RWIN_MESSAGEBOX_GLOBAL_ID), box);
    EXPECT_EQ(box->alpha, 0);
    EXPECT_EQ(ButtonsOf(box)[0]->alpha, 0);
    int x = box->x, y = box->y, previous = 0;
    // The box starts at alpha 0 and must be fully visible after 25 ticks. The value may not drop
    // on the way, and the position stays the same, so this is a fade and not a slide. The buttons
    // fade along with the box.
    for (int tick = 1; tick <= 25; tick++) {
        rwin_Update();
        EXPECT_EQ(box->x, x);
        EXPECT_EQ(box->y, y);
        EXPECT_GE(box->alpha, previous);
        previous = box->alpha;
    }
    EXPECT_EQ(box->alpha, 255);
    EXPECT_EQ(ButtonsOf(box)[0]->alpha, 255);
    EXPECT_FALSE(box->flags & RWF_SLIDING);

    // The timed box neither fades nor takes the id.
    RWin* timed = BoxOf(rwin_TimedMessageBox(nullptr, "m", nullptr, RWIN_MB_OK, Answer, 0));
    ASSERT_NE(timed, nullptr);
    EXPECT_EQ(timed->alpha, 255);
    EXPECT_EQ(timed->globalId, 0);
}

TEST_F(MessageBoxTest, WithoutARootBothCallsWarnAndOpenNothing) {
    // Passing null takes down the root, so the two calls below find no main window to open in.
    // Each of them has to warn once, which makes the count 2.
    rwin_DestroyWindow(nullptr);
    EXPECT_EQ(rwin_MessageBox(nullptr, "m", "t", RWIN_MB_OK, Answer), nullptr);
    EXPECT_EQ(rwin_TimedMessageBox(nullptr, "m", "t", RWIN_MB_OK, Answer, 100), nullptr);
    EXPECT_EQ(reports.Count("There is no main window (RWinData.wlist[0] not set)"), 2);
    EXPECT_TRUE(reports.Saw("There is no main window", 2));
    EXPECT_EQ(rwin_GetWindowCount(), 0);
}

// ---------------------------------------------------------------- the time-out

TEST_F(MessageBoxTest, ATimedBoxCountsDownAndAnswersByItself) {
    // The time-out is in ticks, 100 to the second, so 1500 is shown as 15 seconds.
    RWin* backdrop = rwin_TimedMessageBox(nullptr, "Keep this mode?", "Display", RWIN_MB_KEEPREVERT, Answer, 1500);
    ASSERT_NE(backdrop, nullptr);
    rwin_DrawAll();
    EXPECT_TRUE(DrawnContains("Display"));
    EXPECT_TRUE(DrawnContains("Reverting in 15 seconds..."));
    EXPECT_TRUE(DrawnContains("Keep this mode?"));

    // After 100 ticks 1400 are left, which reads as 14. The record is cleared before drawing, so
    // the older text cannot be found by mistake.
    for (int i = 0; i < 100; i++) rwin_Update();
    fontmgr_ClearRecord();
    rwin_DrawAll();
    EXPECT_TRUE(DrawnContains("Reverting in 14 seconds..."));

    // Brings the total to 1499 ticks. The one that is left is shown as 0 seconds, because the
    // division rounds down, and there is no answer yet; the next update is the 1500th and gives
    // it.
    for (int i = 100; i < 1499; i++) rwin_Update();
    EXPECT_TRUE(answers.empty());
    fontmgr_ClearRecord();
    rwin_DrawAll();
    EXPECT_TRUE(DrawnContains("Reverting in 0 seconds..."));
    rwin_Update();
    EXPECT_EQ(answers, std::vector<int>{RWIN_MB_ANSWER_TIMEOUT});
    EXPECT_EQ(rwin_GetWindowCount(), 1);
    for (const RWinTimer& t : rwin_GetData()->timers) EXPECT_FALSE(t.active);
}

TEST_F(MessageBoxTest, AButtonBeforeTheTimeOutStopsTheCountdown) {
    RWin* backdrop = rwin_TimedMessageBox(nullptr, "m", nullptr, RWIN_MB_KEEPREVERT, Answer, 300);
    for (int i = 0; i < 10; i++) rwin_Update();
    ClickCentre(ButtonsOf(BoxOf(backdrop))[0]);
    // With the 10 ticks above this goes well past the 300 of the time-out, so a countdown still
    // running would have added a second answer.
    for (int i = 0; i < 400; i++) rwin_Update();
    EXPECT_EQ(answers, std::vector<int>{1002});
    for (const RWinTimer& t : rwin_GetData()->timers) EXPECT_FALSE(t.active);
}

TEST_F(MessageBoxTest, WithEveryTimerTakenTheTimedBoxOpensWithoutATimeOut) {
    std::vector<RWinTimer*> taken;
    // Takes up every timer with waits far longer than this test runs, so none of them fires in
    // between.
    for (int i = 0; i < RWIN_MAX_TIMERS; i++) taken.push_back(rwin_SetTimer(rwin_GetRootWindow(), 7, 100000));
    RWin* backdrop = rwin_TimedMessageBox(nullptr, "m", nullptr, RWIN_MB_OK, Answer, 5);
    ASSERT_NE(backdrop, nullptr);
    EXPECT_TRUE(reports.Saw("Timer list blown!"));
    // Four times the time-out of 5 ticks. The box stays open without an answer, and since it has
    // no countdown, the text about reverting is not drawn either.
    for (int i = 0; i < 20; i++) rwin_Update();
    EXPECT_TRUE(answers.empty());
    fontmgr_ClearRecord();
    rwin_DrawAll();
    EXPECT_FALSE(DrawnContains("Reverting"));
    for (RWinTimer* t : taken) rwin_KillTimer(t);
}

// The game loop's ticks drive the countdown: 15 s of loop time answer 1009.
DWORD loopNow;
// The loop reads its time from here, so the test moves it by hand and needs no real waiting.
DWORD LoopClock(void) { return loopNow; }

TEST_F(MessageBoxTest, TheGameLoopRunsTheTimeOut) {
    main_ResetForTest();
    main_SetClock(LoopClock);
    loopNow = 5000;
    main_StartClock();
    Scene* scene = Scene_Create("box scene");
    Scene_Push(scene);
    main_SetState(MAIN_STATE_FRONTEND);
    ASSERT_NE(rwin_TimedMessageBox(nullptr, "m", nullptr, RWIN_MB_KEEPREVERT, Answer, 1500), nullptr);
    // Fourteen steps of 1000 ms and one of 990 make 14990 ms, or 1499 ticks of 10 ms. The last 10
    // ms complete the 1500, so the answer has to come on exactly that frame.
    for (int second = 0; second < 14; second++) {
        loopNow += 1000;
        main_PumpFrame();
    }
    loopNow += 990;
    main_PumpFrame();
    EXPECT_TRUE(answers.empty());
    loopNow += 10;
    main_PumpFrame();
    EXPECT_EQ(answers, std::vector<int>{RWIN_MB_ANSWER_TIMEOUT});
    EXPECT_EQ(rwin_GetWindowCount(), 1);
    Scene_Pop();
    Scene_Release(scene);
    // Puts the real clock and the starting state back, as both belong to the program and not to
    // this fixture.
    main_ResetForTest();
}

// ---------------------------------------------------------------- drawing

TEST_F(MessageBoxTest, TheMessageIsWrappedToTheBoxAndCentredAboveTheButtons) {
    std::string message;
    for (int i = 0; i < 30; i++) message += "word" + std::to_string(i) + " ";
    // The timed kind is used because it does not fade in: a single draw is enough to get the text,
    // and a time-out of 0 sets no countdown.
    RWin* box = BoxOf(rwin_TimedMessageBox(nullptr, message.c_str(), "Title", RWIN_MB_OK, Answer, 0));
    ASSERT_NE(box, nullptr);
    rwin_DrawAll();
    int lines = 0, titleY = -1;
    // Starting values that the first message line is sure to replace, so the pair ends up as the
    // top and bottom line of the block.
    int firstY = 1 << 30, lastY = -1;
    for (int i = 0; i < fontmgr_GetRecordCount(); i++) {
        const FontDrawRecord* r = fontmgr_GetRecord(i);
        if (std::string(r->text) == "Title") {
            titleY = r->y;
            continue;
        }
        if (std::string(r->text).find("word") == std::string::npos) continue;
        lines++;
        int width;
        // The width has to be measured in the font the box uses for its message; with another one
        // the limit and the centring below would not agree.
        rwin_GetTextSize(5, r->text, &width, nullptr);
        EXPECT_LE(width, 450 - 55);
        // Centred on the box: the left edge sits half the line's width left of the middle.
        EXPECT_EQ(r->x, box->x + 450 / 2 - width / 2);
        firstY = std::min(firstY, r->y);
        lastY = std::max(lastY, r->y);
    }
    EXPECT_GT(lines, 1);
    EXPECT_GT(titleY, box->y);
    EXPECT_LT(titleY, firstY);
    // The block lies above the buttons.
    EXPECT_LT(lastY, box->y + ButtonsOf(box)[0]->y);
}

struct WrapCase {
    const char* name;
    const char* text;
    int width;
    std::vector<std::string> lines;
};

TEST_F(MessageBoxTest, WrappingBreaksAtBlanksNewlinesAndInsideOverlongWords) {
    // Font slot 1 (size 8) measures 4.8 pixels a character, 10 high.
    const WrapCase cases[] = {
        {"fits on one line", "one two", 100, {"one two"}},
        {"breaks at the last blank that fits", "aaa bbb ccc", 40, {"aaa bbb", "ccc"}},
        {"the last word goes on a line of its own", "aaa bbb ccc", 30, {"aaa", "bbb", "ccc"}},
        {"a newline breaks a short line", "ab\ncd", 100, {"ab", "cd"}},
        {"an empty line between newlines", "ab\n\ncd", 100, {"ab", "", "cd"}},
        {"an overlong word is cut", "abcdefghij", 20, {"abcd", "efgh", "ij"}},
        {"no limit keeps one line", "abcdefghijabcdefghij", 0, {"abcdefghijabcdefghij"}},
        {"markers are not broken",
         "\x05"
         "c0xFFFFFFFFab cd",
         12,
         {"\x05"
          "c0xFFFFFFFFab",
          "cd"}},
        {"empty text", "", 10, {""}},
    };
    for (const WrapCase& c : cases) {
        SCOPED_TRACE(c.name);
        const RWinWrapLayout* L = rwin_WrapText(1, c.text, c.width, 0);
        std::vector<std::string> got;
        for (int i = 0; i < L->lineCount; i++) got.push_back(L->lines[i]);
        EXPECT_EQ(got, c.lines);
        EXPECT_EQ(L->totalHeight, L->lineCount * 10);
    }
    // A null text has no lines at all, while the empty text in the table gives one empty line.
    EXPECT_EQ(rwin_WrapText(1, nullptr, 10, 10)->lineCount, 0);
}

TEST_F(MessageBoxTest, WrappingStopsAtTheHeightAndAtTheLineLimit) {
    // The width holds two letters, 9.6 pixels, and the height two lines of 10. Whatever remains
    // goes unwrapped into one further line, so the text is not lost.
    const RWinWrapLayout* L = rwin_WrapText(1, "aa bb cc dd ee ff", 10, 20);
    ASSERT_EQ(L->lineCount, 3);
    EXPECT_STREQ(L->lines[2], "cc dd ee ff");  // the rest, past the height

    std::string many;
    // More lines than the layout can hold: the result stops at the limit and does not write past
    // it.
    for (int i = 0; i < 600; i++) many += "x\n";
    L = rwin_WrapText(1, many.c_str(), 100, 0);
    EXPECT_EQ(L->lineCount, RWIN_WRAP_LINES);

    // Twice the size of the buffer, in a width that holds a single character, as two would need
    // 9.6 pixels. This strains the buffer and the number of lines together.
    std::string huge(RWIN_WRAP_BUFFER * 2, 'y');
    L = rwin_WrapText(1, huge.c_str(), 8, 0);
    EXPECT_EQ(L->lineCount, RWIN_WRAP_LINES);
}

}  // namespace
