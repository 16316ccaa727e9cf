// The SDL window system behind the window layer (see winsdl.h).
//
// Each top-level window the layer makes is an SDL window that carries its
// handle; SDL events are read only by the main thread, when it drains its
// messages, and turned into the window messages the procedures expect.
#include "platform/win32/winsdl.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include "platform/win32/wincursor.h"
#include "platform/win32/winmsgbox.h"
#include "platform/win32/winuser_internal.h"

namespace {

// A key message's lParam bit that the system leaves reserved: set when
// Control was held as the key went down (see TranslateMessage in winuser.cpp).
constexpr LPARAM kControlHeld = (LPARAM)1 << 25;
// The name under which an SDL window carries the handle of its window.
constexpr const char* kHandleKey = "oru.hwnd";

// Finds the window an SDL event belongs to through the handle stored in the SDL window's data. The
// handle is used only if it is still live and its native window is this very SDL window. Without
// SDL video the lookup is skipped, so the first window answers. The result can be null, which is
// why each caller tests it before using it.
HWND winsdl_FromSDL(uint32_t windowId) {
    SDL_Window* sdl = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetWindowFromID(windowId) : nullptr;
    HWND hwnd = sdl ? (HWND)SDL_GetWindowData(sdl, kHandleKey) : nullptr;
    if (winuser_Live(hwnd) && hwnd->native == sdl) return hwnd;
    // Events of SDL windows we did not make (or of a window just closed) go to the first window.
    return winuser_FirstWindow();
}

// Letters, digits and punctuation go by key code, so they follow the keyboard layout; F1 to F12
// and keypad 1 to 9 go by scan code, so they follow the key's position. 0 means the key has no
// virtual key here, and the caller then drops the event.
UINT winsdl_VirtualKey(SDL_Keycode key, SDL_Scancode scan) {
    // SDL names letter keys by their lower-case character, while virtual keys are the upper-case
    // ones: 'a' (97) becomes 'A' (65).
    if (key >= 'a' && key <= 'z') return (UINT)(key - 'a' + 'A');
    if (key >= '0' && key <= '9') return (UINT)key;
    if (scan >= SDL_SCANCODE_F1 && scan <= SDL_SCANCODE_F12) return VK_F1 + (UINT)(scan - SDL_SCANCODE_F1);
    // SDL numbers keypad 1 to 9 in a row but puts keypad 0 after 9, so 0 cannot join this range
    // and has its own case below.
    if (scan >= SDL_SCANCODE_KP_1 && scan <= SDL_SCANCODE_KP_9)
        return VK_NUMPAD0 + 1 + (UINT)(scan - SDL_SCANCODE_KP_1);
    switch (key) {
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_PAUSE: return VK_PAUSE;
    case SDLK_CAPSLOCK: return VK_CAPITAL;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_END: return VK_END;
    case SDLK_HOME: return VK_HOME;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_UP: return VK_UP;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_PRINTSCREEN: return VK_SNAPSHOT;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_LGUI: return VK_LWIN;
    case SDLK_RGUI: return VK_RWIN;
    case SDLK_APPLICATION: return VK_APPS;
    case SDLK_KP_0: return VK_NUMPAD0;
    case SDLK_KP_MULTIPLY: return VK_MULTIPLY;
    case SDLK_KP_PLUS: return VK_ADD;
    case SDLK_KP_MINUS: return VK_SUBTRACT;
    case SDLK_KP_PERIOD: return VK_DECIMAL;
    case SDLK_KP_DIVIDE: return VK_DIVIDE;
    case SDLK_NUMLOCKCLEAR: return VK_NUMLOCK;
    case SDLK_SCROLLLOCK: return VK_SCROLL;
    // Left and right modifiers share one virtual key. For Control and Alt the extended bit from
    // winsdl_IsExtendedKey still tells the sides apart.
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT: return VK_MENU;
    case SDLK_SEMICOLON: return VK_OEM_1;
    case SDLK_EQUALS: return VK_OEM_PLUS;
    case SDLK_COMMA: return VK_OEM_COMMA;
    case SDLK_MINUS: return VK_OEM_MINUS;
    case SDLK_PERIOD: return VK_OEM_PERIOD;
    case SDLK_SLASH: return VK_OEM_2;
    case SDLK_BACKQUOTE: return VK_OEM_3;
    case SDLK_LEFTBRACKET: return VK_OEM_4;
    case SDLK_BACKSLASH: return VK_OEM_5;
    case SDLK_RIGHTBRACKET: return VK_OEM_6;
    case SDLK_QUOTE: return VK_OEM_7;
    default: return 0;
    }
}

// True for the keys whose messages carry the extended flag (bit 24 of lParam). It separates keys
// that share a virtual key, such as keypad Enter and the main Enter, which both give VK_RETURN.
bool winsdl_IsExtendedKey(SDL_Scancode scan) {
    switch (scan) {
    case SDL_SCANCODE_RALT:
    case SDL_SCANCODE_RCTRL:
    case SDL_SCANCODE_INSERT:
    case SDL_SCANCODE_DELETE:
    case SDL_SCANCODE_HOME:
    case SDL_SCANCODE_END:
    case SDL_SCANCODE_PAGEUP:
    case SDL_SCANCODE_PAGEDOWN:
    case SDL_SCANCODE_LEFT:
    case SDL_SCANCODE_RIGHT:
    case SDL_SCANCODE_UP:
    case SDL_SCANCODE_DOWN:
    case SDL_SCANCODE_KP_ENTER:
    case SDL_SCANCODE_KP_DIVIDE:
    case SDL_SCANCODE_LGUI:
    case SDL_SCANCODE_RGUI: return true;
    default: return false;
    }
}

// Decodes one UTF-8 sequence; returns its length (at least 1).
int winsdl_DecodeUtf8(const unsigned char* p, uint32_t* code) {
    if (p[0] < 0x80) {
        *code = p[0];
        return 1;
    }
    // The top bits of the first byte give the length. A stray continuation byte or an impossible
    // lead byte counts as length 1 and ends up as U+FFFD.
    int len = (p[0] & 0xE0) == 0xC0 ? 2 : (p[0] & 0xF0) == 0xE0 ? 3 : (p[0] & 0xF8) == 0xF0 ? 4 : 1;
    uint32_t c = len == 2 ? p[0] & 0x1F : len == 3 ? p[0] & 0x0F : p[0] & 0x07;
    for (int i = 1; i < len; i++) {
        // Returning i leaves the offending byte to be read as the start of the next character. A
        // terminating zero also fails this test, so a sequence cut short never leads past the end
        // of the string.
        if ((p[i] & 0xC0) != 0x80) {
            *code = 0xFFFD;
            return i;
        }
        // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes (3 << 6) | 0x29 =
        // 0xE9.
        c = (c << 6) | (p[i] & 0x3F);
    }
    *code = len == 1 ? 0xFFFD : c;
    return len;
}

}  // namespace

// Besides filling messages, this updates what the window layer remembers: client size, minimized
// and active state, keys and mouse buttons. Each event should therefore pass through once and in
// order. An event with no window to go to is dropped before it changes anything.
int winsdl_TranslateEvent(const SDL_Event* event, MSG* out, int max) {
    int n = 0;
    auto emit = [&](HWND hwnd, UINT message, WPARAM w, LPARAM l) {
        // Messages beyond max are dropped silently, so the count returned never exceeds the
        // caller's array.
        if (n < max) out[n++] = MSG{hwnd, message, w, l, (DWORD)winuser_Now(), {}};
    };
    switch (event->type) {
    case SDL_WINDOWEVENT: {
        HWND hwnd = winsdl_FromSDL(event->window.windowID);
        if (!hwnd) break;
        switch (event->window.event) {
        // SDL sends this for every size change, whether made by the user or by the program. The
        // separate RESIZED event falls to the default case, so one change does not give two
        // WM_SIZE messages.
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            hwnd->clientWidth = event->window.data1;
            hwnd->clientHeight = event->window.data2;
            emit(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(event->window.data1, event->window.data2));
            break;
        // The client size is left alone here, so that the restore below can report the size the
        // window had.
        case SDL_WINDOWEVENT_MINIMIZED:
            hwnd->minimized = true;
            emit(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
            hwnd->minimized = false;
            emit(hwnd, WM_SIZE, event->window.event == SDL_WINDOWEVENT_MAXIMIZED ? SIZE_MAXIMIZED : SIZE_RESTORED,
                 MAKELPARAM(hwnd->clientWidth, hwnd->clientHeight));
            break;
        // The active state is set before the messages are queued. Losing the focus sends the same
        // two messages in the opposite order.
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            winuser_SetActive(hwnd, true);
            emit(hwnd, WM_ACTIVATEAPP, 1, 0);
            emit(hwnd, WM_ACTIVATE, WA_ACTIVE, 0);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            winuser_SetActive(hwnd, false);
            emit(hwnd, WM_ACTIVATE, WA_INACTIVE, 0);
            emit(hwnd, WM_ACTIVATEAPP, 0, 0);
            break;
        // No message comes from here: the window is only marked as needing a paint.
        case SDL_WINDOWEVENT_EXPOSED: hwnd->needsPaint = true; break;
        // The close box arrives as a system command, not as WM_CLOSE, so a procedure sees SC_CLOSE
        // first.
        case SDL_WINDOWEVENT_CLOSE: emit(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0); break;
        case SDL_WINDOWEVENT_MOVED: emit(hwnd, WM_MOVE, 0, MAKELPARAM(event->window.data1, event->window.data2)); break;
        default: break;
        }
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        HWND hwnd = winsdl_FromSDL(event->key.windowID);
        if (!hwnd) break;
        bool down = event->type == SDL_KEYDOWN;
        UINT vk = winsdl_VirtualKey(event->key.keysym.sym, event->key.keysym.scancode);
        if (!vk) break;
        // Must be read before winuser_SetKey overwrites it: it tells a first press from a repeat.
        bool wasDown = winuser_IsKeyDown(vk);
        winuser_SetKey(vk, down);
        // The second test covers the press of Alt itself, whatever the modifier mask says.
        bool alt = (event->key.keysym.mod & KMOD_ALT) != 0 || (vk == VK_MENU && down);
        // The low word is the repeat count, here 1, and bits 16 to 23 hold the low byte of SDL's
        // own scan code. Pressing A (SDL scan code 4) gives 0x00040001; releasing it without
        // modifiers adds bits 30 and 31, giving 0xC0040001.
        LPARAM l = 1 | ((LPARAM)(event->key.keysym.scancode & 0xFF) << 16);
        if (winsdl_IsExtendedKey(event->key.keysym.scancode)) l |= (LPARAM)1 << 24;
        if (alt) l |= (LPARAM)1 << 29;
        if ((event->key.keysym.mod & KMOD_CTRL) || winuser_IsKeyDown(VK_CONTROL)) l |= kControlHeld;
        // Bit 30 says that the key was down before this message, so it is set on every release and
        // on repeats, but not on a first press.
        if (!down || wasDown || event->key.repeat) l |= (LPARAM)1 << 30;
        if (!down) l |= (LPARAM)1 << 31;
        // Keys pressed with Alt, Alt itself and F10 are system keys.
        bool system = alt || vk == VK_F10;
        UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
        emit(hwnd, message, vk, l);
        break;
    }
    case SDL_TEXTINPUT: {
        HWND hwnd = winsdl_FromSDL(event->text.windowID);
        if (!hwnd) break;
        const unsigned char* p = (const unsigned char*)event->text.text;
        // The decoder returns at least 1, so the loop moves on until the terminating zero. For
        // "é€" it emits one WM_CHAR with 0xE9; the euro sign (0x20AC) lies above the range and is
        // skipped.
        while (*p) {
            uint32_t code;
            p += winsdl_DecodeUtf8(p, &code);
            // The system's texts are single-byte: characters beyond Latin-1 have no code.
            if (code >= 32 && code < 256) emit(hwnd, WM_CHAR, code, 1);
        }
        break;
    }
    case SDL_MOUSEMOTION: {
        HWND hwnd = winsdl_FromSDL(event->motion.windowID);
        if (hwnd) emit(hwnd, WM_MOUSEMOVE, winuser_MouseKeys(), MAKELPARAM(event->motion.x, event->motion.y));
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        HWND hwnd = winsdl_FromSDL(event->button.windowID);
        if (!hwnd) break;
        bool down = event->type == SDL_MOUSEBUTTONDOWN;
        UINT base;
        UINT vk;
        switch (event->button.button) {
        case SDL_BUTTON_LEFT:
            base = WM_LBUTTONDOWN;
            vk = VK_LBUTTON;
            break;
        case SDL_BUTTON_RIGHT:
            base = WM_RBUTTONDOWN;
            vk = VK_RBUTTON;
            break;
        case SDL_BUTTON_MIDDLE:
            base = WM_MBUTTONDOWN;
            vk = VK_MBUTTON;
            break;
        // Other buttons have no message here, and leaving at once keeps base and vk from being
        // used unset.
        default: return n;
        }
        // Recorded before the message is built, so that winuser_MouseKeys is asked once the button
        // has its new state.
        winuser_SetKey(vk, down);
        // Win32 numbers each button's messages down, up, double-click in a row: 0x201, 0x202 and
        // 0x203 for the left button.
        UINT message = down ? base : base + 1;
        // SDL keeps counting quick clicks, while Win32 alternates. Clicks 1, 2, 3, 4 become down,
        // double, down, double, and only for classes that asked for double clicks.
        if (down && event->button.clicks >= 2 && event->button.clicks % 2 == 0 && (hwnd->classStyle & CS_DBLCLKS))
            message = base + 2;
        emit(hwnd, message, winuser_MouseKeys(), MAKELPARAM(event->button.x, event->button.y));
        break;
    }
    case SDL_MOUSEWHEEL: {
        HWND hwnd = winsdl_FromSDL(event->wheel.windowID);
        if (!hwnd) break;
        // One wheel notch is 120 in Win32. A notch towards the user (y = -1) gives -120, which
        // travels as 0xFF88 in the high word of wParam.
        int delta = event->wheel.y * 120;
        if (event->wheel.direction == SDL_MOUSEWHEEL_FLIPPED) delta = -delta;
        int x = 0, y = 0;
        // WM_MOUSEWHEEL carries screen coordinates, unlike the other mouse messages, which carry
        // client ones. Without SDL video the position stays 0, 0.
        if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_GetGlobalMouseState(&x, &y);
        emit(hwnd, WM_MOUSEWHEEL, (WPARAM)((winuser_MouseKeys() & 0xFFFF) | ((uint32_t)(uint16_t)delta << 16)),
             MAKELPARAM(x, y));
        break;
    }
    default: break;
    }
    return n;
}

namespace {

// Returns nonzero on success. The environment variable and the hints must be set before
// SDL_InitSubSystem, which chooses the video driver.
int winsdl_Start(void) {
    const char* headless = getenv("ORU_HEADLESS");
    // The last argument, 0, keeps an SDL_VIDEODRIVER that is already set, so an explicit choice of
    // driver wins over ORU_HEADLESS.
    if (headless && headless[0] == '1') setenv("SDL_VIDEODRIVER", "dummy", 0);
    // The program installs its own SIGINT and SIGTERM handling.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Otherwise SDL would add a quit event when the last window closes, and winsdl_TranslateEvent
    // has no case for one.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    return SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
}

void winsdl_Stop(void) { SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS); }

// Makes the hidden SDL window for w at its client size. It returns null when SDL can make none,
// and *placed is written only on success.
void* winsdl_Create(Window* w, int x, int y, POINT* placed) {
    int sx = x == CW_USEDEFAULT ? (int)SDL_WINDOWPOS_UNDEFINED : x;
    int sy = y == CW_USEDEFAULT ? (int)SDL_WINDOWPOS_UNDEFINED : y;
    Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL;
    if (w->style & WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
    if (w->style & WS_POPUP) flags |= SDL_WINDOW_BORDERLESS;
    SDL_Window* sdl = SDL_CreateWindow(w->title.c_str(), sx, sy, w->clientWidth, w->clientHeight, flags);
    if (!sdl)  // drivers without OpenGL (the dummy driver) still give a plain window
        sdl = SDL_CreateWindow(w->title.c_str(), sx, sy, w->clientWidth, w->clientHeight, flags & ~SDL_WINDOW_OPENGL);
    if (!sdl) return nullptr;
    // This is the link winsdl_FromSDL follows back from an event. SDL merely stores the pointer
    // and does not own the window.
    SDL_SetWindowData(sdl, kHandleKey, w);
    int px = 0, py = 0;
    // Asked of SDL instead of taken from x and y, since a default position is chosen only when the
    // window is made.
    SDL_GetWindowPosition(sdl, &px, &py);
    *placed = {px, py};
    return sdl;
}

void winsdl_Destroy(void* native) { SDL_DestroyWindow((SDL_Window*)native); }

void winsdl_Show(void* native, int command) {
    SDL_Window* sdl = (SDL_Window*)native;
    switch (command) {
    case SW_HIDE: SDL_HideWindow(sdl); break;
    case SW_MINIMIZE: SDL_MinimizeWindow(sdl); break;
    // Restoring also shows the window and brings it to the front, so it works on a hidden window
    // as well as a minimized one.
    case SW_RESTORE:
        SDL_ShowWindow(sdl);
        SDL_RestoreWindow(sdl);
        SDL_RaiseWindow(sdl);
        break;
    default: SDL_ShowWindow(sdl); break;
    }
}

void winsdl_Raise(void* native) { SDL_RaiseWindow((SDL_Window*)native); }
void winsdl_Move(void* native, int x, int y) { SDL_SetWindowPosition((SDL_Window*)native, x, y); }
void winsdl_Resize(void* native, int width, int height) { SDL_SetWindowSize((SDL_Window*)native, width, height); }
void winsdl_SetTitle(void* native, const char* title) { SDL_SetWindowTitle((SDL_Window*)native, title); }
void winsdl_SetTopmost(void* native, int topmost) {
    SDL_SetWindowAlwaysOnTop((SDL_Window*)native, topmost ? SDL_TRUE : SDL_FALSE);
}

// Empties SDL's queue into the window layer's. Only handle, message and parameters are passed on;
// the time set by the translation is not.
void winsdl_Gather(void) {
    SDL_Event event;
    MSG msgs[16];
    while (SDL_PollEvent(&event)) {
        int n = winsdl_TranslateEvent(&event, msgs, 16);
        for (int i = 0; i < n; i++) PostMessage(msgs[i].hwnd, msgs[i].message, msgs[i].wParam, msgs[i].lParam);
    }
}

// Pumps and then counts without removing anything. Events that translate to no message count too,
// so a nonzero answer does not promise one.
int winsdl_Pending(void) {
    SDL_PumpEvents();
    return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;
}

// Measures display 0. On failure it returns 0 and leaves both outputs untouched.
int winsdl_ScreenSize(int* width, int* height) {
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return 0;
    *width = mode.w;
    *height = mode.h;
    return 1;
}

void winsdl_CursorPos(int* x, int* y) { SDL_GetGlobalMouseState(x, y); }
int winsdl_SetCursorPos(int x, int y) { return SDL_WarpMouseGlobal(x, y) == 0; }
void winsdl_ShowCursor(int show) { SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE); }
// While captured, the mouse keeps reporting to the window even when it is outside it.
void winsdl_CaptureMouse(int capture) { SDL_CaptureMouse(capture ? SDL_TRUE : SDL_FALSE); }

// Through SDL_ShowMessageBox, which needs no window or SDL_Init.
int winsdl_MessageBox(const char* caption, const char* text, UINT type, const WinMsgBoxButton* buttons, int count,
                      int defaultIndex, int escapeAnswer) {
    // There is room for three buttons, so count must not be higher.
    SDL_MessageBoxButtonData data[3] = {};
    for (int i = 0; i < count; i++) {
        // The answer doubles as the button's id, so what SDL reports as chosen can be returned
        // without a lookup.
        data[i].buttonid = buttons[i].answer;
        data[i].text = buttons[i].label;
        if (i == defaultIndex) data[i].flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (buttons[i].answer == escapeAnswer) data[i].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    }
    Uint32 flags = SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    switch (type & MB_ICONMASK) {
    case MB_ICONERROR: flags |= SDL_MESSAGEBOX_ERROR; break;
    case MB_ICONWARNING: flags |= SDL_MESSAGEBOX_WARNING; break;
    default: flags |= SDL_MESSAGEBOX_INFORMATION; break;
    }
    SDL_MessageBoxData box = {};
    box.flags = flags;
    box.title = caption;
    box.message = text;
    box.numbuttons = count;
    box.buttons = data;
    // SDL reports -1 when the box closes without a button, so starting from -1 treats both cases
    // alike.
    int chosen = -1;
    if (SDL_ShowMessageBox(&box, &chosen) != 0) {
        // No display could be opened after all: the layer answers as a headless box does.
        fprintf(stderr, "MessageBox: not shown (%s)\n", SDL_GetError());
        return -1;
    }
    // A box closed through its window frame answers like Escape.
    return chosen < 0 ? escapeAnswer : chosen;
}

// SDL's system cursors, made once each; nothing before SDL's video starts.
void winsdl_SetCursor(int shape) {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    static SDL_Cursor* cursors[2] = {};
    const int index = shape == WINCURSOR_WAIT ? 1 : 0;
    // If the cursor cannot be made, its slot stays null, the present cursor stays, and the next
    // call tries again.
    if (!cursors[index])
        cursors[index] = SDL_CreateSystemCursor(index ? SDL_SYSTEM_CURSOR_WAIT : SDL_SYSTEM_CURSOR_ARROW);
    if (cursors[index]) SDL_SetCursor(cursors[index]);
}

// The pixels are 32-bit ARGB with no padding between rows. The surface only borrows them, and
// SDL_SetWindowIcon takes its own copy, so both can go after the call.
void winsdl_SetIcon(void* native, const uint32_t* pixels, int width, int height) {
    SDL_Surface* icon =
        SDL_CreateRGBSurfaceWithFormatFrom((void*)pixels, width, height, 32, width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!icon) return;
    SDL_SetWindowIcon((SDL_Window*)native, icon);
    SDL_FreeSurface(icon);
}

// The entries are matched by position, so their order must be that of WinUserVideo. Several share
// a signature, such as winsdl_Start and winsdl_Pending, and the compiler would not notice those
// being swapped.
const WinUserVideo kVideo = {
    winsdl_Start,      winsdl_Stop,         winsdl_Create,     winsdl_Destroy,   winsdl_Show,
    winsdl_Raise,      winsdl_Move,         winsdl_Resize,     winsdl_SetTitle,  winsdl_SetTopmost,
    winsdl_Gather,     winsdl_Pending,      winsdl_ScreenSize, winsdl_CursorPos, winsdl_SetCursorPos,
    winsdl_ShowCursor, winsdl_CaptureMouse, winsdl_MessageBox, winsdl_SetCursor, winsdl_SetIcon,
};

}  // namespace

void winsdl_Install(void) { winuser_SetVideo(&kVideo); }

// The native pointer is an SDL window only while this table is the installed one, hence the second
// test before the cast.
SDL_Window* GetSDLWindow(HWND hwnd) {
    return winuser_Live(hwnd) && winuser_InstalledVideo() == &kVideo ? (SDL_Window*)hwnd->native : nullptr;
}
