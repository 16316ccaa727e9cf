// Windows, window procedures and the message queue.
//
// The game drives everything through numbered window messages: the window
// system's input is translated into the messages a window procedure expects
// (size, activation, close, paint, keys with virtual-key codes, characters,
// mouse), and any thread may post a message to the queue. Message arguments
// and results are pointer-sized, since several messages carry pointers.
//
// The layer itself needs no window system. A program that shows windows
// installs one (winsdl_Install, in the SDL library) before it makes any; in a
// program that installs none every window is message-only: it has its
// procedure, messages, timers and sizes, and nothing is shown.
#pragma once
#include <cstdint>

#include "platform/win32/windefs.h"

typedef struct IconTag* HICON;
// A window's icons: WM_SETICON (wParam ICON_SMALL or ICON_BIG, lParam the
// icon) answers the one it had; WM_GETICON answers the one it has. An icon
// with a picture (wingdi.h) is shown by the window system.
enum : UINT { WM_GETICON = 0x007F, WM_SETICON = 0x0080 };
enum : int { ICON_SMALL = 0, ICON_BIG = 1 };
typedef struct CursorTag* HCURSOR;
typedef struct BrushTag* HBRUSH;
typedef struct MenuTag* HMENU;

typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef void (*TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

struct WNDCLASSEX {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    const char* lpszMenuName;
    const char* lpszClassName;
    HICON hIconSm;
};

inline WORD LOWORD(uintptr_t v) { return (WORD)(v & 0xFFFF); }
inline WORD HIWORD(uintptr_t v) { return (WORD)((v >> 16) & 0xFFFF); }
inline LPARAM MAKELPARAM(int lo, int hi) {
    return (LPARAM)(uint32_t)(((uint32_t)(uint16_t)lo) | ((uint32_t)(uint16_t)hi << 16));
}
inline int GET_X_LPARAM(LPARAM l) { return (int)(int16_t)LOWORD((uintptr_t)l); }
inline int GET_Y_LPARAM(LPARAM l) { return (int)(int16_t)HIWORD((uintptr_t)l); }
inline int GET_WHEEL_DELTA_WPARAM(WPARAM w) { return (int)(int16_t)HIWORD(w); }

// Messages.
enum : UINT {
    WM_NULL = 0x0000,
    WM_CREATE = 0x0001,
    WM_DESTROY = 0x0002,
    WM_MOVE = 0x0003,
    WM_SIZE = 0x0005,
    WM_ACTIVATE = 0x0006,
    WM_SETFOCUS = 0x0007,
    WM_KILLFOCUS = 0x0008,
    WM_PAINT = 0x000F,
    WM_CLOSE = 0x0010,
    WM_QUIT = 0x0012,
    WM_ERASEBKGND = 0x0014,
    WM_ENABLE = 0x000A,
    WM_SETTEXT = 0x000C,
    WM_GETTEXT = 0x000D,
    WM_GETTEXTLENGTH = 0x000E,
    WM_SHOWWINDOW = 0x0018,
    WM_ACTIVATEAPP = 0x001C,
    WM_SETCURSOR = 0x0020,
    WM_SETREDRAW = 0x000B,
    WM_DRAWITEM = 0x002B,
    WM_WINDOWPOSCHANGING = 0x0046,
    WM_NOTIFY = 0x004E,
    WM_KEYDOWN = 0x0100,
    WM_KEYUP = 0x0101,
    WM_CHAR = 0x0102,
    WM_SYSKEYDOWN = 0x0104,
    WM_SYSKEYUP = 0x0105,
    WM_SYSCHAR = 0x0106,
    WM_INITDIALOG = 0x0110,
    WM_COMMAND = 0x0111,
    WM_SYSCOMMAND = 0x0112,
    WM_TIMER = 0x0113,
    WM_HSCROLL = 0x0114,
    WM_VSCROLL = 0x0115,
    WM_INITMENUPOPUP = 0x0117,
    WM_MOUSEMOVE = 0x0200,
    WM_LBUTTONDOWN = 0x0201,
    WM_LBUTTONUP = 0x0202,
    WM_LBUTTONDBLCLK = 0x0203,
    WM_RBUTTONDOWN = 0x0204,
    WM_RBUTTONUP = 0x0205,
    WM_RBUTTONDBLCLK = 0x0206,
    WM_MBUTTONDOWN = 0x0207,
    WM_MBUTTONUP = 0x0208,
    WM_MBUTTONDBLCLK = 0x0209,
    WM_MOUSEWHEEL = 0x020A,
    WM_SIZING = 0x0214,
    WM_EXITSIZEMOVE = 0x0232,
    WM_USER = 0x0400,
};

// WM_SIZE kinds, WM_ACTIVATE states, WM_SYSCOMMAND commands.
enum : UINT { SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2 };
enum : UINT { WA_INACTIVE = 0, WA_ACTIVE = 1, WA_CLICKACTIVE = 2 };
enum : UINT {
    SC_SIZE = 0xF000,
    SC_MOVE = 0xF010,
    SC_MINIMIZE = 0xF020,
    SC_MAXIMIZE = 0xF030,
    SC_CLOSE = 0xF060,
    SC_KEYMENU = 0xF100,
    SC_RESTORE = 0xF120,
    SC_MONITORPOWER = 0xF170,
};

// Mouse-key flags of mouse messages.
enum : UINT { MK_LBUTTON = 0x1, MK_RBUTTON = 0x2, MK_SHIFT = 0x4, MK_CONTROL = 0x8, MK_MBUTTON = 0x10 };

// Class and window styles.
enum : UINT { CS_VREDRAW = 0x1, CS_HREDRAW = 0x2, CS_DBLCLKS = 0x8, CS_OWNDC = 0x20 };
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000u;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_EX_TOPMOST = 0x8;
constexpr DWORD WS_EX_TOOLWINDOW = 0x80;
constexpr DWORD WS_EX_CLIENTEDGE = 0x200;
constexpr DWORD WS_EX_CONTEXTHELP = 0x400;
constexpr DWORD WS_EX_CONTROLPARENT = 0x10000;
constexpr DWORD WS_EX_STATICEDGE = 0x20000;
constexpr int CW_USEDEFAULT = (int)0x80000000;

// ShowWindow commands.
enum : int {
    SW_HIDE = 0,
    SW_SHOWNORMAL = 1,
    SW_SHOWMINIMIZED = 2,
    SW_MAXIMIZE = 3,
    SW_SHOW = 5,
    SW_MINIMIZE = 6,
    SW_RESTORE = 9
};

// SetWindowPos.
#define HWND_TOP ((HWND)0)
#define HWND_TOPMOST ((HWND)(intptr_t)-1)
#define HWND_NOTOPMOST ((HWND)(intptr_t)-2)
enum : UINT {
    SWP_NOSIZE = 0x1,
    SWP_NOMOVE = 0x2,
    SWP_NOZORDER = 0x4,
    SWP_SHOWWINDOW = 0x40,
    SWP_HIDEWINDOW = 0x80,
    SWP_NOSENDCHANGING = 0x400,
};
// WM_WINDOWPOSCHANGING's lParam: the place asked for, which the window may
// change before it is taken (fields SWP_NOMOVE or SWP_NOSIZE leaves hold
// the window's own).
struct WINDOWPOS {
    HWND hwnd;
    HWND hwndInsertAfter;
    int x, y, cx, cy;
    UINT flags;
};

// PeekMessage.
enum : UINT { PM_NOREMOVE = 0, PM_REMOVE = 1 };

// MsgWaitForMultipleObjectsEx.
enum : DWORD { QS_ALLINPUT = 0x04FF, MWMO_WAITALL = 0x1, MWMO_INPUTAVAILABLE = 0x4 };
enum : DWORD { WAIT_OBJECT_0 = 0, WAIT_TIMEOUT = 258 };

// GetSystemMetrics.
enum : int {
    SM_CXSCREEN = 0,
    SM_CYSCREEN = 1,
    SM_CXBORDER = 5,
    SM_CYBORDER = 6,
    SM_CYCAPTION = 4,
    SM_CXEDGE = 45,
    SM_CYEDGE = 46,
};

// Virtual-key codes.
enum : UINT {
    VK_LBUTTON = 0x01,
    VK_RBUTTON = 0x02,
    VK_MBUTTON = 0x04,
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_RETURN = 0x0D,
    VK_SHIFT = 0x10,
    VK_CONTROL = 0x11,
    VK_MENU = 0x12,
    VK_PAUSE = 0x13,
    VK_CAPITAL = 0x14,
    VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20,
    VK_PRIOR = 0x21,
    VK_NEXT = 0x22,
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_SNAPSHOT = 0x2C,
    VK_INSERT = 0x2D,
    VK_DELETE = 0x2E,
    VK_LWIN = 0x5B,
    VK_RWIN = 0x5C,
    VK_APPS = 0x5D,
    VK_NUMPAD0 = 0x60,
    VK_MULTIPLY = 0x6A,
    VK_ADD = 0x6B,
    VK_SEPARATOR = 0x6C,
    VK_SUBTRACT = 0x6D,
    VK_DECIMAL = 0x6E,
    VK_DIVIDE = 0x6F,
    VK_F1 = 0x70,
    VK_F10 = 0x79,
    VK_F12 = 0x7B,
    VK_F24 = 0x87,
    VK_NUMLOCK = 0x90,
    VK_SCROLL = 0x91,
    VK_LSHIFT = 0xA0,
    VK_RSHIFT = 0xA1,
    VK_LCONTROL = 0xA2,
    VK_RCONTROL = 0xA3,
    VK_LMENU = 0xA4,
    VK_RMENU = 0xA5,
    VK_OEM_1 = 0xBA,
    VK_OEM_PLUS = 0xBB,
    VK_OEM_COMMA = 0xBC,
    VK_OEM_MINUS = 0xBD,
    VK_OEM_PERIOD = 0xBE,
    VK_OEM_2 = 0xBF,
    VK_OEM_3 = 0xC0,
    VK_OEM_4 = 0xDB,
    VK_OEM_5 = 0xDC,
    VK_OEM_6 = 0xDD,
    VK_OEM_7 = 0xDE,
};

// Classes and windows.
WORD RegisterClassEx(const WNDCLASSEX* wc);
BOOL UnregisterClass(const char* className, HINSTANCE instance);
HWND CreateWindowEx(DWORD exStyle, const char* className, const char* title, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU menu, HINSTANCE instance, void* param);
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
HWND GetParent(HWND hwnd);
int GetDlgCtrlID(HWND hwnd);
HWND GetDlgItem(HWND dialog, int id);
// Children in creation order: index 0 is the first; null past the last.
HWND GetChildWindow(HWND parent, int index);
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);
HWND SetFocus(HWND hwnd);
HWND GetFocus(void);
const char* GetWindowClassName(HWND hwnd);
DWORD GetWindowStyle(HWND hwnd);
HWND FindWindow(const char* className, const char* title);
BOOL ShowWindow(HWND hwnd, int command);
BOOL IsWindowVisible(HWND hwnd);
BOOL IsIconic(HWND hwnd);
BOOL SetForegroundWindow(HWND hwnd);
HWND GetForegroundWindow(void);
BOOL SetWindowText(HWND hwnd, const char* text);
int GetWindowText(HWND hwnd, char* text, int size);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL SetWindowPos(HWND hwnd, HWND after, int x, int y, int width, int height, UINT flags);
BOOL GetClientRect(HWND hwnd, RECT* rect);
BOOL GetWindowRect(HWND hwnd, RECT* rect);
BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu);
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL UpdateWindow(HWND hwnd);
int GetSystemMetrics(int index);
WNDPROC GetWindowProc(HWND hwnd);
WNDPROC SetWindowProc(HWND hwnd, WNDPROC proc);  // the movie player swaps the procedure
// The window-long form of the same swap, and a dialog procedure's answer to
// the message it handled (DWLP_MSGRESULT: what SendMessage to the dialog
// returns, as for WM_NOTIFY) and the extended styles (GWL_EXSTYLE); other
// indices answer 0 and change nothing.
typedef intptr_t LONG_PTR;
constexpr int GWL_WNDPROC = -4;
constexpr int GWL_EXSTYLE = -20;
constexpr int DWLP_MSGRESULT = 0;
LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value);
LONG_PTR GetWindowLongPtr(HWND hwnd, int index);
void* GetWindowUserData(HWND hwnd);
void SetWindowUserData(HWND hwnd, void* data);

// Messages.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);  // any thread
void PostQuitMessage(int exitCode);
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT remove);
BOOL GetMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessage(const MSG* msg);
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
DWORD MsgWaitForMultipleObjectsEx(DWORD count, const void* handles, DWORD milliseconds, DWORD wakeMask, DWORD flags);

// Timers: WM_TIMER to the window, or the callback when one is given.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

// Keyboard and mouse state.
int16_t GetKeyState(int virtualKey);
int16_t GetAsyncKeyState(int virtualKey);
BOOL GetCursorPos(POINT* point);
BOOL SetCursorPos(int x, int y);
int ShowCursor(BOOL show);
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture(void);
HWND GetCapture(void);

// Layers whose events the system would announce with window messages (the
// sockets) poll from the message drain and the input wait: a hook posts what
// it found and returns how many messages it posted. At most 4 hooks.
typedef int (*WinUserPollFn)(void);
int winuser_AddPollHook(WinUserPollFn hook);
void winuser_RemovePollHook(WinUserPollFn hook);
// A signal posts a message to a window (from the next message drain); at most 8 signals.
// A null window only catches the signal: it is posted once a window is given.
int winuser_PostOnSignal(int signo, HWND hwnd, UINT message, WPARAM wParam);
// SIGINT and SIGTERM post WM_CLOSE to this window (null: caught and kept until a window is given).
void winuser_CloseOnSignals(HWND hwnd);
// 1 while a caught signal has not been posted yet (a modal loop of its own ends on it).
int winuser_SignalPending(void);
// Starts the installed window system (once); 0 when none is installed or it
// could not start, and windows are then message-only.
int winuser_InitVideo(void);
void winuser_Shutdown(void);
// The clock timers run on, in milliseconds (null: the steady clock again).
// Tests give their own, so that no test waits for real time.
void winuser_SetClock(uint64_t (*now)(void));
// 1 while a message waits in the queue (posted, a due timer, a paint) or the
// window system holds input; the editor's loop runs idle work only when none does.
int winuser_MessageWaiting(void);
