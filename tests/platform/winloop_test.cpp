#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32/windlg.h"
#include "platform/win32/winloop.h"

namespace {

std::vector<std::string> seen;
uint64_t fakeNow = 1000;
uint64_t FakeClock() { return fakeNow; }

LRESULT MainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_KEYDOWN || message == WM_CHAR || message == WM_USER + 1 || message == WM_TIMER)
        seen.push_back("main " + std::to_string(message) + " " + std::to_string(wParam));
    return DefWindowProc(hwnd, message, wParam, lParam);
}

enum { kName = 1200, kSize = 1201 };
const DialogItem kItems[] = {
    {"EDIT", "", kName, 4, 4, 60, 12, WS_TABSTOP},
    {"EDIT", "", kSize, 4, 20, 60, 12, WS_TABSTOP},
    {"BUTTON", "Apply", IDOK, 4, 40, 40, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
};
const DialogTemplate kTool = {190, "Tool", 0, 0, 0, 96, 60, kItems, 3};

// A command is written with its notification when it has one (an edit's focus coming and going).
INT_PTR ToolProc(HWND, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_COMMAND)
        seen.push_back("tool command " + std::to_string(LOWORD(wParam)) +
                       (HIWORD(wParam) ? " " + std::to_string(HIWORD(wParam)) : ""));
    return message == WM_INITDIALOG || message == WM_COMMAND;
}

int idleRuns = 0;
int Idle(void*) {
    idleRuns++;
    return 0;
}

void CALLBACK_Timer(HWND, UINT, UINT_PTR id, DWORD) { seen.push_back("callback " + std::to_string(id)); }

class WinLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        seen.clear();
        idleRuns = 0;
        fakeNow = 1000;
        winuser_SetClock(FakeClock);
        WNDCLASSEX wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = MainProc;
        wc.lpszClassName = "looptestmain";
        RegisterClassEx(&wc);
        main =
            CreateWindowEx(0, "looptestmain", "Editor", WS_CAPTION, 0, 0, 320, 240, nullptr, nullptr, nullptr, nullptr);
        windlg_RegisterTemplate(&kTool);
        tool = CreateDialogParam(nullptr, MAKEINTRESOURCE(190), main, ToolProc, 0);
        ASSERT_NE(tool, nullptr);
        ASSERT_TRUE(winloop_AddFilter(tool, nullptr));
        // The dialog's first field took the focus as it was made.
        EXPECT_EQ(seen, std::vector<std::string>{"tool command 1200 256"});
        seen.clear();
    }
    void TearDown() override {
        winloop_RemoveFilter(tool);
        winuser_SetClock(nullptr);
        winuser_Shutdown();
    }
    void Turn() {
        int code = 0;
        ASSERT_TRUE(winloop_Turn(Idle, nullptr, &code));
    }
    HWND main = nullptr, tool = nullptr;
};

TEST_F(WinLoopTest, TabAndEnterGoToTheModelessDialogNotTheMainWindow) {
    SetFocus(GetDlgItem(tool, kName));
    PostMessage(GetDlgItem(tool, kName), WM_KEYDOWN, VK_TAB, 0);
    Turn();
    EXPECT_EQ(GetFocus(), GetDlgItem(tool, kSize));
    PostMessage(GetDlgItem(tool, kSize), WM_KEYDOWN, VK_RETURN, 0);
    Turn();
    // The fields tell the dialog of the focus leaving one (EN_KILLFOCUS) and coming to the next (EN_SETFOCUS).
    EXPECT_EQ(seen, (std::vector<std::string>{"tool command 1200 512", "tool command 1201 256", "tool command 1"}));

    // The main window's own keys pass the filter by and are translated.
    seen.clear();
    PostMessage(main, WM_KEYDOWN, VK_RETURN, 0);
    Turn();
    Turn();
    EXPECT_EQ(seen, (std::vector<std::string>{"main 256 13", "main 258 13"}));

    // A destroyed dialog's filter is dropped.
    DestroyWindow(tool);
    EXPECT_EQ(winloop_FilterCount(), 0);
}

TEST_F(WinLoopTest, PostedMessagesArriveInOrderAndIdleRunsOnlyWhenNoneWaits) {
    for (int i = 0; i < 5; i++) PostMessage(main, WM_USER + 1, (WPARAM)i, 0);
    Turn();
    EXPECT_EQ(seen,
              (std::vector<std::string>{"main 1025 0", "main 1025 1", "main 1025 2", "main 1025 3", "main 1025 4"}));
    EXPECT_EQ(idleRuns, 1);
    // A message that waits (a timer due) keeps the idle work back.
    SetTimer(main, 7, 10, nullptr);
    fakeNow += 10;
    int code = 0;
    seen.clear();
    // The timer's message is taken in this turn, so idle runs after it.
    winloop_Turn(Idle, nullptr, &code);
    EXPECT_EQ(seen, std::vector<std::string>{"main 275 7"});
    EXPECT_EQ(idleRuns, 2);
    PostQuitMessage(3);
    EXPECT_FALSE(winloop_Turn(Idle, nullptr, &code));
    EXPECT_EQ(code, 3);
}

TEST_F(WinLoopTest, ALongTimerRunsItsCallbackThroughTheLoopOnTheInjectedClock) {
    SetTimer(main, 11, 60000, CALLBACK_Timer);
    UINT_PTR thread = SetTimer(nullptr, 0, 60000, CALLBACK_Timer);
    Turn();
    fakeNow += 59999;
    Turn();
    EXPECT_TRUE(seen.empty());
    fakeNow += 1;
    Turn();
    EXPECT_EQ(seen, (std::vector<std::string>{"callback 11", "callback " + std::to_string(thread)}));
    fakeNow += 60000;
    Turn();
    EXPECT_EQ(seen.size(), 4u);
    KillTimer(nullptr, thread);
}

TEST_F(WinLoopTest, MessagesToADestroyedWindowAreDroppedAndItsTimersStop) {
    HWND doomed = CreateWindowEx(0, "looptestmain", "", WS_CHILD, 0, 0, 10, 10, main, nullptr, nullptr, nullptr);
    SetTimer(doomed, 5, 100, CALLBACK_Timer);
    SetTimer(doomed, 6, 100, nullptr);
    PostMessage(doomed, WM_USER + 1, 1, 0);
    // A posted timer message for it carrying a callback must not run once it is gone.
    PostMessage(doomed, WM_TIMER, 9, (LPARAM)(uintptr_t)CALLBACK_Timer);
    DestroyWindow(doomed);
    PostMessage(doomed, WM_USER + 1, 2, 0);
    PostMessage(doomed, WM_TIMER, 10, (LPARAM)(uintptr_t)CALLBACK_Timer);
    fakeNow += 1000;
    Turn();
    Turn();
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(SendMessage(doomed, WM_USER + 1, 3, 0), 0);
    EXPECT_TRUE(seen.empty());
}

}  // namespace
