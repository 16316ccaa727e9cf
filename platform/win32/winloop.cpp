// The editor's message loop and its filter list, a fixed table in order of
// addition. Filters of destroyed windows are skipped and dropped.
#include "platform/win32/winloop.h"

#include "platform/win32/windlg.h"
#include "platform/win32/winmenu.h"

namespace {

struct Filter {
    HWND window;
    WinLoopFilterFn fn;
};

struct WinLoop {
    Filter filters[kWinLoopMaxFilters];
    int count = 0;
};

WinLoop& winloop() {
    static WinLoop state;
    return state;
}

// The top-level window a message's window belongs to.
HWND winloop_TopLevel(HWND hwnd) {
    for (int depth = 0; hwnd && GetParent(hwnd) && depth < 64; depth++) hwnd = GetParent(hwnd);
    return hwnd;
}

// Keys for a menu opened from the keyboard: letters choose, Escape closes.
bool winloop_MenuKey(const MSG& msg) {
    HWND top = winloop_TopLevel(msg.hwnd);
    // Alt with a letter opens the popup at once, so that the keys after it
    // (already waiting) find it open.
    if (msg.message == WM_SYSKEYDOWN && (msg.lParam & ((LPARAM)1 << 29)) && msg.wParam >= 'A' && msg.wParam <= 'Z')
        return GetMenu(top) && winmenu_UserSysChar(top, (int)msg.wParam) != 0;
    if (msg.message != WM_KEYDOWN && msg.message != WM_CHAR) return false;
    if (!winmenu_OpenPopup(top)) return false;
    if (msg.message == WM_KEYDOWN) {
        if (msg.wParam == VK_ESCAPE) return winmenu_UserChar(top, 27) != 0;
        if ((msg.wParam >= 'A' && msg.wParam <= 'Z') || (msg.wParam >= '0' && msg.wParam <= '9'))
            return winmenu_UserChar(top, (int)msg.wParam) != 0;
        return false;
    }
    return true;  // characters of keys the menu took are swallowed
}

void winloop_Dispatch(MSG* msg) {
    if (winloop_MenuKey(*msg)) return;
    WinLoop& l = winloop();
    for (int i = 0; i < l.count; i++) {
        Filter f = l.filters[i];
        if (!IsWindow(f.window)) continue;
        if ((f.fn ? f.fn : IsDialogMessage)(f.window, msg)) return;
    }
    TranslateMessage(msg);
    DispatchMessage(msg);
}

}  // namespace

int winloop_AddFilter(HWND window, WinLoopFilterFn fn) {
    WinLoop& l = winloop();
    winloop_RemoveFilter(window);
    if (!IsWindow(window) || l.count >= kWinLoopMaxFilters) return 0;
    l.filters[l.count++] = {window, fn};
    return 1;
}

void winloop_RemoveFilter(HWND window) {
    WinLoop& l = winloop();
    int kept = 0;
    for (int i = 0; i < l.count; i++)
        if (l.filters[i].window != window && IsWindow(l.filters[i].window)) l.filters[kept++] = l.filters[i];
    l.count = kept;
}

int winloop_FilterCount(void) {
    winloop_RemoveFilter(nullptr);  // drops the filters of destroyed windows
    return winloop().count;
}

int winloop_Turn(WinLoopIdleFn idle, void* user, int* exitCode) {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            if (exitCode) *exitCode = (int)msg.wParam;
            return 0;
        }
        winloop_Dispatch(&msg);
    }
    if (idle && !winuser_MessageWaiting()) idle(user);
    return 1;
}

int winloop_Run(WinLoopIdleFn idle, void* user) {
    int code = 0;
    for (;;) {
        if (!winloop_Turn(nullptr, nullptr, &code)) return code;
        // Idle work only while nothing waits; sleep once it has nothing to do.
        bool busy = false;
        if (idle && !winuser_MessageWaiting()) busy = idle(user) != 0;
        if (!busy) MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, 0);
    }
}
