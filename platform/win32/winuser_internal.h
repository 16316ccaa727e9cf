// Inside of the window layer: the record behind a window handle and the seam
// to the window system that shows windows.
//
// winuser.cpp keeps every window, the posted queue, the timers and the
// signals with nothing but POSIX beneath; it needs no window system. A window
// system (winsdl.cpp, in a library of its own) fills the table below when the
// program installs it, and from then on a top-level window is shown in one of
// its windows and its input arrives as messages. A program that installs none
// (the headless tools) has message-only windows: their procedures, messages,
// timers and sizes work as ever, and nothing is shown.
#pragma once
#include <cstdint>
#include <string>

#include "platform/win32/winuser.h"

struct Window {
    std::string className;
    std::string title;
    WNDPROC proc = nullptr;
    UINT classStyle = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    void* native = nullptr;  // the window system's window, null for a message-only one
    RECT frame{};            // outer rectangle in screen coordinates
    int clientWidth = 0;
    int clientHeight = 0;
    bool visible = false;
    bool minimized = false;
    bool needsPaint = false;
    bool alive = true;
    bool enabled = true;
    HWND parent = nullptr;
    HWND owner = nullptr;  // a top-level window's owner (a tool window floats over it)
    int id = 0;
    void* userData = nullptr;
    HMENU menu = nullptr;       // a top-level window's menu bar
    HMENU openPopup = nullptr;  // the menu opened from the keyboard, until an item is chosen
    bool redraw = true;         // false while WM_SETREDRAW holds a control's drawing back
    LONG_PTR msgResult = 0;     // a dialog procedure's answer to the message it handled
    HICON icons[2] = {};        // ICON_SMALL, ICON_BIG
};

// One button of a message box, as the window system shows it.
struct WinMsgBoxButton {
    int answer;
    const char* label;
};

// The answer a key gives in a shown box: Enter (13) the default button,
// Escape (27) the escape answer, a letter the first button whose label starts
// with it, in either case; 0 for any other key. Inline: the dialog module
// uses it without the program having to link the message boxes.
inline int winmsgbox_KeyAnswer(const WinMsgBoxButton* buttons, int count, int defaultIndex, int escapeAnswer, int key) {
    if (!buttons || count <= 0) return 0;
    if (key == 13) return buttons[defaultIndex >= 0 && defaultIndex < count ? defaultIndex : 0].answer;
    if (key == 27) return escapeAnswer;
    if (key >= 'a' && key <= 'z') key -= 'a' - 'A';
    if (key < 'A' || key > 'Z') return 0;
    for (int i = 0; i < count; i++) {
        int first = buttons[i].label ? (unsigned char)buttons[i].label[0] : 0;
        if (first >= 'a' && first <= 'z') first -= 'a' - 'A';
        if (first == key) return buttons[i].answer;
    }
    return 0;
}

// What a window system does for the layer. Every entry is set.
struct WinUserVideo {
    // 1 once windows can be shown; 0 when the window system could not start.
    int (*start)(void);
    void (*stop)(void);
    // A hidden window for w (its title, client size and styles are set): x and
    // y are the client area's position or CW_USEDEFAULT. Writes where the
    // client area was placed. Null when none could be made.
    void* (*create)(Window* w, int x, int y, POINT* placed);
    void (*destroy)(void* native);
    // SW_HIDE, SW_MINIMIZE, SW_RESTORE or any other command: shown.
    void (*show)(void* native, int command);
    void (*raise)(void* native);
    void (*move)(void* native, int x, int y);  // the client area's position
    void (*resize)(void* native, int width, int height);
    void (*setTitle)(void* native, const char* title);
    void (*setTopmost)(void* native, int topmost);
    // Posts what the window system holds (input, size, focus) as messages.
    void (*gather)(void);
    // 1 while the window system holds anything not gathered yet.
    int (*pending)(void);
    int (*screenSize)(int* width, int* height);
    void (*cursorPos)(int* x, int* y);
    int (*setCursorPos)(int x, int y);
    void (*showCursor)(int show);
    void (*captureMouse)(int capture);
    // Shows a box and returns the button chosen (the escape answer when the
    // box was closed); -1 when it could not be shown.
    int (*messageBox)(const char* caption, const char* text, UINT type, const WinMsgBoxButton* buttons, int count,
                      int defaultIndex, int escapeAnswer);
    // Shows a cursor shape (wincursor.h) over the windows; does nothing before start.
    void (*setCursor)(int shape);
    // Shows width x height 0xAARRGGBB pixels, top row first, as the window's icon.
    void (*setIcon)(void* native, const uint32_t* pixels, int width, int height);
};

// The window system from now on (null: none); installed before any window is made.
void winuser_SetVideo(const WinUserVideo* video);
// The installed window system, started or not (null: none).
const WinUserVideo* winuser_InstalledVideo(void);

// The border and caption a top-level window of this style has around its client area.
void winuser_StyleInsets(DWORD style, RECT* insets);

// For the window system's input.
uint64_t winuser_Now(void);
bool winuser_Live(HWND hwnd);
// The first live window (input of windows the layer did not make goes there).
HWND winuser_FirstWindow(void);
void winuser_SetKey(UINT vk, bool down);
bool winuser_IsKeyDown(UINT vk);
WPARAM winuser_MouseKeys(void);
// The window system gave a window the focus or took it away.
void winuser_SetActive(HWND hwnd, bool active);
// The window system is told where the program puts the focus (null: nothing told).
void winuser_SetFocusHook(void (*hook)(HWND hwnd));
// The user put the window system's focus on a window: the model's focus
// follows, with its focus messages, and the window system is not told back.
void winuser_UserFocus(HWND hwnd);
// Every held key is let go (the program lost the keyboard): key-up messages
// go to the window for the keys, none for the mouse buttons.
void winuser_ReleaseKeys(HWND hwnd);
