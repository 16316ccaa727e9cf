// Windows and the message queue (see winuser_internal.h for the window system
// behind shown windows).
//
// Windows live in a table owned by the main thread; the posted-message queue is
// the only shared state and is guarded by one mutex, so that worker threads
// (the patcher, the skinning pool) and signal-driven requests can post to the
// game window. The window system's input is read only by the main thread, when
// it drains its messages, and arrives as the window messages the procedures
// expect.
#include "platform/win32/winuser.h"
#include "platform/win32/winuser_internal.h"

#include "platform/win32/wingdi.h"
#include "platform/win32/winmenu.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// A key message's lParam bit that the system leaves reserved: set when
// Control was held as the key went down. Control pressed and released within
// one pump (as a fast hand or a test tool does) is up again by the time the
// key is translated, so the held state travels with the key.
constexpr LPARAM kControlHeld = (LPARAM)1 << 25;

// CreateWindowEx copies the name, procedure and style out of the entry, so a window keeps working
// after its class is unregistered.
struct WindowClass {
    std::string name;
    WNDCLASSEX wc;
};

// One SetTimer request. The pair of hwnd and id identifies it, and due is an absolute reading of
// winuser_Now. While pending is set, a WM_TIMER for it is already queued and no second one is
// posted.
struct Timer {
    HWND hwnd;
    UINT_PTR id;
    UINT elapse;
    TIMERPROC proc;
    uint64_t due;
    bool pending;
};

struct WinUser {
    std::vector<WindowClass> classes;
    // A handle is the address of its Window, so each record is allocated on its own: the vector
    // may grow and move its pointers while the handles stay valid. DestroyWindow leaves the record
    // here with alive cleared, and winuser_Shutdown frees it.
    std::vector<std::unique_ptr<Window>> windows;
    std::vector<Timer> timers;
    // Starts at 1 because SetTimer returns 0 for failure, so no windowless timer may get that id.
    UINT_PTR nextTimerId = 1;
    HWND foreground = nullptr;
    HWND capture = nullptr;
    HWND focus = nullptr;
    // Indexed by virtual key, 0 to 255, with the mouse buttons in the same table. It holds the
    // state as last reported through winuser_SetKey, which may run ahead of the key messages still
    // in the queue.
    uint8_t keyDown[256] = {};
    uint8_t keyToggled[256] = {};
    // The modifiers as of the key message last taken from the queue: one let
    // go before its neighbour's message is handled (Control in a quick Ctrl+Z)
    // still counts as held for that message.
    uint8_t keyTaken[256] = {};
    void (*focusHook)(HWND) = nullptr;  // the window system follows the focus
    int cursorCount = 0;
    const WinUserVideo* video = nullptr;  // the installed window system
    bool videoStarted = false;
    // Remembers a failed start, so that winuser_InitVideo does not try again for every window
    // created or screen size asked for. Installing a different window system or shutting down
    // clears it.
    bool videoFailed = false;

    WinUserPollFn pollHooks[4] = {};

    // Guards queue, quitPosted and quitCode. It is not recursive, so no window procedure, poll
    // hook or winuser_Post call may run while it is held: posting takes the same lock and would
    // deadlock.
    std::mutex lock;
    std::condition_variable posted;
    std::deque<MSG> queue;
    bool quitPosted = false;
    int quitCode = 0;
};

// The state is built on first use, and the language makes that construction thread-safe, so a
// worker thread may be the first to post.
WinUser& winuser() {
    static WinUser state;
    return state;
}

// Signals post messages through these slots: the handler only raises a flag,
// and the next message drain posts the message.
struct SignalPost {
    // A signo of 0 marks a free slot. The fields are atomic because the signal handler reads and
    // writes slots while ordinary code may be changing them.
    std::atomic<int> signo{0};
    std::atomic<HWND> hwnd{nullptr};
    std::atomic<UINT> message{0};
    std::atomic<WPARAM> wParam{0};
    std::atomic<int> raised{0};
};
SignalPost signalPosts[8];
// Sums up the raised flags of the slots, so that a drain or a wait tests one value instead of
// scanning the table.
std::atomic<int> signalRaised{0};

// Frame sizes that GetSystemMetrics reports, so that AdjustWindowRect and the
// game's own frame arithmetic agree on the client area.
constexpr int kBorder = 1, kEdge = 2, kCaption = 19;

// Gives the frame's thickness on each side, from which both the client size and the outer
// rectangle are worked out. A captioned window gets 1 + 2 = 3 on the left, right and bottom and 3
// + 19 = 22 on top, so a 640 by 480 client area has a 646 by 505 frame.
void winuser_FrameInsets(DWORD style, RECT* insets) {
    *insets = {};
    // Popups have no frame; controls draw inside their parent's client area.
    if (style & (WS_POPUP | WS_CHILD)) return;
    int side = kBorder + kEdge;
    insets->left = side;
    insets->right = side;
    insets->bottom = side;
    // WS_CAPTION is made of more than one style bit, so it is compared whole: a window with a
    // plain border shares a bit with it but has no title bar.
    insets->top = side + ((style & WS_CAPTION) == WS_CAPTION ? kCaption : 0);
}

// The one way into the posted queue, callable from any thread. The lock is released before the
// waiter is woken, so that the waiter does not wake just to block on it. The message time is cut
// to 32 bits and wraps after about 49.7 days of milliseconds.
void winuser_Post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WinUser& s = winuser();
    MSG msg{hwnd, message, wParam, lParam, (DWORD)winuser_Now(), {}};
    {
        std::lock_guard<std::mutex> guard(s.lock);
        s.queue.push_back(msg);
    }
    s.posted.notify_all();
}

void winuser_FireTimers() {
    WinUser& s = winuser();
    uint64_t now = winuser_Now();
    for (Timer& t : s.timers) {
        // A timer whose last message has not been taken yet is skipped, so a slow reader never
        // finds a pile of ticks.
        if (t.pending || now < t.due) continue;
        t.pending = true;
        // The next due time counts from now, not from the missed one, so lost ticks are not made
        // up. With an elapse of 50 and a due time of 100, a check at 230 posts one message and
        // sets the next due time to 280.
        t.due = now + t.elapse;
        winuser_Post(t.hwnd, WM_TIMER, t.id, (LPARAM)(uintptr_t)t.proc);
    }
}

int winuser_RunPollHooks() {
    int posted = 0;
    for (WinUserPollFn hook : winuser().pollHooks)
        if (hook) posted += hook();
    return posted;
}

// Runs inside a signal handler, so it touches nothing but atomics: taking the queue's lock or
// allocating here could deadlock with the code it interrupted. The slot is raised before the
// shared flag, so whoever sees the flag also finds the slot.
void winuser_OnSignal(int signo) {
    for (SignalPost& p : signalPosts)
        if (p.signo.load() == signo) p.raised.store(1);
    signalRaised.store(1);
}

// The running window system: started and not stopped since.
const WinUserVideo* winuser_Video() {
    WinUser& s = winuser();
    return s.videoStarted ? s.video : nullptr;
}

// Moves the window system's input, due timers and signal requests into the posted queue.
void winuser_Gather() {
    // The flag is taken before the slots are scanned. A signal that arrives during the scan sets
    // it again and is found by the next drain; clearing it after the scan could lose that signal.
    if (signalRaised.exchange(0)) {
        // A signal caught before its window was given stays raised until one is.
        bool waiting = false;
        for (SignalPost& p : signalPosts) {
            if (!p.raised.load()) continue;
            HWND hwnd = p.hwnd.load();
            if (!hwnd) {
                waiting = true;
                continue;
            }
            p.raised.store(0);
            // If the window died meanwhile, the request is dropped: its raised flag is already
            // cleared.
            if (winuser_Live(hwnd)) winuser_Post(hwnd, p.message.load(), p.wParam.load(), 0);
        }
        if (waiting) signalRaised.store(1);
    }
    // Input is gathered before timers are checked, so in one drain a key or mouse message stands
    // in the queue ahead of a timer that came due at the same time.
    if (const WinUserVideo* video = winuser_Video()) video->gather();
    winuser_FireTimers();
    winuser_RunPollHooks();
}

// A null hwnd accepts messages for every window, and a range of 0 to 0 accepts every message.
// Otherwise both ends of the range are included.
bool winuser_Matches(const MSG& m, HWND hwnd, UINT lo, UINT hi) {
    if (hwnd && m.hwnd != hwnd) return false;
    if (lo == 0 && hi == 0) return true;
    return m.message >= lo && m.message <= hi;
}

}  // namespace

namespace {
uint64_t (*clockNow)(void) = nullptr;
}

// The replacement clock drives message times, timers and wait time-outs alike, and null brings
// back the system's. Due times already stored in timers are readings of the clock in use when they
// were set.
void winuser_SetClock(uint64_t (*now)(void)) { clockNow = now; }

uint64_t winuser_Now(void) {
    if (clockNow) return clockNow();
    using namespace std::chrono;
    // The steady clock never runs backwards, so a change of the wall clock neither stalls timers
    // nor fires them early.
    return (uint64_t)duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Compares addresses with the table and reads the record only after a match, so a stale or made-up
// handle is answered without being dereferenced. The table is not locked, which makes this a
// main-thread call.
bool winuser_Live(HWND hwnd) {
    if (!hwnd) return false;
    for (auto& w : winuser().windows)
        if (w.get() == hwnd) return w->alive;
    return false;
}

HWND winuser_FirstWindow(void) {
    for (auto& w : winuser().windows)
        if (w->alive) return w.get();
    return nullptr;
}

void winuser_SetKey(UINT vk, bool down) {
    WinUser& s = winuser();
    if (vk > 255) return;
    // The toggle flips only on the step from up to down, so the repeated down reports of a held
    // key do not switch it back and forth.
    if (down && !s.keyDown[vk]) s.keyToggled[vk] ^= 1;
    s.keyDown[vk] = down;
}

bool winuser_IsKeyDown(UINT vk) { return vk <= 255 && winuser().keyDown[vk]; }

WPARAM winuser_MouseKeys(void) {
    WinUser& s = winuser();
    WPARAM mk = 0;
    if (s.keyDown[VK_LBUTTON]) mk |= MK_LBUTTON;
    if (s.keyDown[VK_RBUTTON]) mk |= MK_RBUTTON;
    if (s.keyDown[VK_MBUTTON]) mk |= MK_MBUTTON;
    if (s.keyDown[VK_SHIFT]) mk |= MK_SHIFT;
    if (s.keyDown[VK_CONTROL]) mk |= MK_CONTROL;
    return mk;
}

// A loss of activity clears the foreground only if this window still holds it. When another window
// was reported active first, the late report about the old one changes nothing.
void winuser_SetActive(HWND hwnd, bool active) {
    WinUser& s = winuser();
    if (active)
        s.foreground = hwnd;
    else if (s.foreground == hwnd)
        s.foreground = nullptr;
}

void winuser_SetVideo(const WinUserVideo* video) {
    WinUser& s = winuser();
    if (s.video == video) return;
    // A running window system is stopped before another takes its place.
    if (s.videoStarted) s.video->stop();
    s.video = video;
    s.videoStarted = s.videoFailed = false;
}

const WinUserVideo* winuser_InstalledVideo(void) { return winuser().video; }

// Starts the installed window system on first need and returns 1 while it runs. A 0 means none is
// installed or its start failed, and callers then go on without one.
int winuser_InitVideo(void) {
    WinUser& s = winuser();
    if (s.videoStarted) return 1;
    if (s.videoFailed || !s.video) return 0;
    if (!s.video->start()) {
        s.videoFailed = true;
        return 0;
    }
    s.videoStarted = true;
    return 1;
}

// Frees everything at once without sending WM_DESTROY. The native windows go first, while their
// records still exist and the window system still runs, which is why stop comes last. The queue is
// emptied because its messages hold handles to the freed records. Poll hooks stay installed.
void winuser_Shutdown(void) {
    WinUser& s = winuser();
    const WinUserVideo* video = winuser_Video();
    for (auto& w : s.windows)
        if (w->native && video) video->destroy(w->native);
    s.windows.clear();
    s.classes.clear();
    s.timers.clear();
    // No window is left holding the focus: a window made later at the same address would be taken for it.
    s.foreground = s.capture = s.focus = nullptr;
    memset(s.keyTaken, 0, sizeof s.keyTaken);
    {
        std::lock_guard<std::mutex> guard(s.lock);
        s.queue.clear();
        s.quitPosted = false;
    }
    if (video) video->stop();
    s.videoStarted = s.videoFailed = false;
}

// The whole table is searched for the hook before a free slot is taken: removal leaves holes, so a
// hook may sit behind an empty slot and would otherwise be entered twice and run twice per drain.
// Returns 0 when all four slots are in use by others.
int winuser_AddPollHook(WinUserPollFn hook) {
    WinUser& s = winuser();
    for (WinUserPollFn& slot : s.pollHooks)
        if (slot == hook) return 1;
    for (WinUserPollFn& slot : s.pollHooks)
        if (!slot) {
            slot = hook;
            return 1;
        }
    return 0;
}

void winuser_RemovePollHook(WinUserPollFn hook) {
    for (WinUserPollFn& slot : winuser().pollHooks)
        if (slot == hook) slot = nullptr;
}

// Ties a signal to a message for one window. Calling it again for the same signal changes the
// target in its slot without installing the handler anew. With a null window the signal is
// remembered and delivered once a later call names one. Returns 0 when the table is full or the
// handler cannot be installed.
int winuser_PostOnSignal(int signo, HWND hwnd, UINT message, WPARAM wParam) {
    SignalPost* slot = nullptr;
    for (SignalPost& p : signalPosts)
        if (p.signo.load() == signo) slot = &p;
    for (SignalPost& p : signalPosts)
        if (!slot && p.signo.load() == 0) slot = &p;
    if (!slot) return 0;
    slot->hwnd.store(hwnd);
    slot->message.store(message);
    slot->wParam.store(wParam);
    // The target is written before the number, so a slot that can be matched by its signal already
    // has its window and message.
    if (slot->signo.exchange(signo) == signo) {
        if (slot->raised.load()) signalRaised.store(1);  // caught before: posted at the next drain
        return 1;
    }
    struct sigaction action {};
    action.sa_handler = winuser_OnSignal;
    sigemptyset(&action.sa_mask);
    // System calls that the signal interrupts are restarted where the system allows it, so other
    // code sees fewer calls fail just because a signal came in.
    action.sa_flags = SA_RESTART;
    return sigaction(signo, &action, nullptr) == 0;
}

int winuser_SignalPending(void) {
    for (SignalPost& p : signalPosts)
        if (p.raised.load()) return 1;
    return 0;
}

void winuser_CloseOnSignals(HWND hwnd) {
    winuser_PostOnSignal(SIGINT, hwnd, WM_CLOSE, 0);
    winuser_PostOnSignal(SIGTERM, hwnd, WM_CLOSE, 0);
}

// Returns 0 for a missing name or procedure and for a name already in the table, and a nonzero
// value once the class is stored.
WORD RegisterClassEx(const WNDCLASSEX* wc) {
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) return 0;
    WinUser& s = winuser();
    for (auto& c : s.classes)
        if (c.name == wc->lpszClassName) return 0;  // already registered
    s.classes.push_back({wc->lpszClassName, *wc});
    s.classes.back().wc.lpszClassName = s.classes.back().name.c_str();
    return (WORD)s.classes.size();
}

BOOL UnregisterClass(const char* className, HINSTANCE) {
    WinUser& s = winuser();
    auto it = std::find_if(s.classes.begin(), s.classes.end(),
                           [&](const WindowClass& c) { return className && c.name == className; });
    if (it == s.classes.end()) return 0;
    s.classes.erase(it);
    return 1;
}

// Builds the record, gives it a place and a native window where one applies, enters it in the
// table and then sends WM_CREATE. An unknown class, a child with no live parent, or a WM_CREATE
// answer of -1 yields null.
HWND CreateWindowEx(DWORD exStyle, const char* className, const char* title, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU menu, HINSTANCE, void* param) {
    WinUser& s = winuser();
    const WindowClass* cls = nullptr;
    for (auto& c : s.classes)
        if (className && c.name == className) cls = &c;
    if (!cls) return nullptr;

    auto window = std::make_unique<Window>();
    Window* w = window.get();
    w->className = cls->name;
    w->title = title ? title : "";
    w->proc = cls->wc.lpfnWndProc;
    w->classStyle = cls->wc.style;
    w->style = style;
    w->exStyle = exStyle;
    // WM_CREATE is sent with an lParam of 0, so a procedure that needs the creation parameter
    // reads it back with GetWindowUserData.
    w->userData = param;
    if (style & WS_CHILD) {
        // Controls have no window of their own: they live inside their parent's.
        if (!winuser_Live(parent)) return nullptr;
        w->parent = parent;
        w->id = (int)(intptr_t)menu;
        w->enabled = !(style & WS_DISABLED);
        w->clientWidth = std::max(0, width);
        w->clientHeight = std::max(0, height);
        w->frame = {x, y, x + w->clientWidth, y + w->clientHeight};
        w->visible = (style & WS_VISIBLE) != 0;
        // The record must be in the table before WM_CREATE, since SendMessage delivers nothing to
        // a window winuser_Live does not find. The raw pointer stays good because moving the
        // unique_ptr does not move the Window.
        s.windows.push_back(std::move(window));
        if (SendMessage(w, WM_CREATE, 0, 0) == -1) {
            DestroyWindow(w);
            return nullptr;
        }
        return w;
    }
    if (winuser_Live(parent)) w->owner = parent;
    RECT insets;
    winuser_FrameInsets(style, &insets);
    // The default size is a client area of 640 by 480 with the frame added around it. The
    // subtraction below takes the frame off again, so the client area comes out at exactly that
    // size.
    if (width == CW_USEDEFAULT || width <= 0) width = 640 + insets.left + insets.right;
    if (height == CW_USEDEFAULT || height <= 0) height = 480 + insets.top + insets.bottom;
    w->clientWidth = std::max(1, (int)(width - insets.left - insets.right));
    w->clientHeight = std::max(1, (int)(height - insets.top - insets.bottom));
    int px = x == CW_USEDEFAULT ? 0 : x, py = y == CW_USEDEFAULT ? 0 : y;

    // Dialogs are shown by the dialog view, never in a window of their own;
    // without a window system the window is message-only.
    if (w->className != "#32770" && winuser_InitVideo()) {
        POINT placed{};
        // The window system places the client area while callers speak of the outer frame, so the
        // insets are added on the way in and taken off the answer. With a 3-pixel side, a frame at
        // x = 100 has its client area at 103. CW_USEDEFAULT passes unchanged, as adding to it
        // would turn it into an ordinary coordinate.
        w->native = s.video->create(w, x == CW_USEDEFAULT ? CW_USEDEFAULT : x + insets.left,
                                    y == CW_USEDEFAULT ? CW_USEDEFAULT : y + insets.top, &placed);
        if (w->native) {
            px = placed.x - insets.left;
            py = placed.y - insets.top;
        }
    }
    w->frame = {px, py, px + w->clientWidth + insets.left + insets.right,
                py + w->clientHeight + insets.top + insets.bottom};
    // Entered here because SetMenu, WM_CREATE and ShowWindow below act on a live window, and a
    // window counts as live only once it is in the table.
    s.windows.push_back(std::move(window));
    // A top-level window's menu argument is its menu bar (a child's is its id).
    if (menu) SetMenu(w, menu);
    if (SendMessage(w, WM_CREATE, 0, 0) == -1) {
        DestroyWindow(w);
        return nullptr;
    }
    if (style & WS_VISIBLE) ShowWindow(w, SW_SHOW);
    return w;
}

// Tells the window first, while it is still alive and its children exist, so its procedure can
// still read their state. Its children and owned windows follow, and only then is it marked dead
// and cut out of everything that refers to it. Returns 0 for a window that is already dead.
BOOL DestroyWindow(HWND hwnd) {
    if (!winuser_Live(hwnd)) return 0;
    WinUser& s = winuser();
    SendMessage(hwnd, WM_DESTROY, 0, 0);
    // The recursion marks records dead instead of erasing them, so it does not shift the entries
    // this loop walks over.
    for (auto& w : s.windows)
        if (w->alive && (w->parent == hwnd || w->owner == hwnd)) DestroyWindow(w.get());
    hwnd->alive = false;
    wingdi_ForgetWindow(hwnd);
    if (s.focus == hwnd) s.focus = nullptr;
    if (hwnd->native) winuser_Video()->destroy(hwnd->native);
    hwnd->native = nullptr;
    s.timers.erase(std::remove_if(s.timers.begin(), s.timers.end(), [&](const Timer& t) { return t.hwnd == hwnd; }),
                   s.timers.end());
    if (s.foreground == hwnd) s.foreground = nullptr;
    if (s.capture == hwnd) s.capture = nullptr;
    // The slot keeps its signal but loses its window, so a signal caught from now on waits until
    // winuser_PostOnSignal names a new one.
    for (SignalPost& p : signalPosts)
        if (p.hwnd.load() == hwnd) p.hwnd.store(nullptr);
    {
        std::lock_guard<std::mutex> guard(s.lock);
        s.queue.erase(std::remove_if(s.queue.begin(), s.queue.end(), [&](const MSG& m) { return m.hwnd == hwnd; }),
                      s.queue.end());
    }
    // The record stays (marked dead) so that stale handles are recognised, not reused.
    return 1;
}

BOOL IsWindow(HWND hwnd) { return winuser_Live(hwnd); }

HWND GetParent(HWND hwnd) { return winuser_Live(hwnd) ? hwnd->parent : nullptr; }
int GetDlgCtrlID(HWND hwnd) { return winuser_Live(hwnd) ? hwnd->id : 0; }

// Looks at direct children only; a control nested inside another control is not found from the
// dialog. If two children share an id, the one created first is returned.
HWND GetDlgItem(HWND dialog, int id) {
    if (!winuser_Live(dialog)) return nullptr;
    for (auto& w : winuser().windows)
        if (w->alive && w->parent == dialog && w->id == id) return w.get();
    return nullptr;
}

// Children count from 0 in the order they were created. The index goes down only on a live child
// of this parent, because the tests before it must hold first.
HWND GetChildWindow(HWND parent, int index) {
    if (!winuser_Live(parent) || index < 0) return nullptr;
    for (auto& w : winuser().windows)
        if (w->alive && w->parent == parent && index-- == 0) return w.get();
    return nullptr;
}

// Returns whether the window was disabled before the call, not whether the call succeeded.
// WM_ENABLE is sent only on a real change, so repeating a call is silent.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
    if (!winuser_Live(hwnd)) return 0;
    BOOL wasDisabled = !hwnd->enabled;
    if (hwnd->enabled != (enable != 0)) {
        hwnd->enabled = enable != 0;
        SendMessage(hwnd, WM_ENABLE, enable != 0, 0);
    }
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) { return winuser_Live(hwnd) && hwnd->enabled; }

HWND SetFocus(HWND hwnd) {
    WinUser& s = winuser();
    HWND old = s.focus;
    if (hwnd && !winuser_Live(hwnd)) return nullptr;
    if (old == hwnd) {
        // Asking for the focus that is already held sends no messages but still tells the window
        // system, whose own focus may have moved elsewhere.
        if (hwnd && s.focusHook) s.focusHook(hwnd);
        return old;
    }
    // The old window hears of its loss while GetFocus still names it, and the new one hears of its
    // gain once GetFocus names the new one.
    if (winuser_Live(old)) SendMessage(old, WM_KILLFOCUS, (WPARAM)(uintptr_t)hwnd, 0);
    s.focus = hwnd;
    if (hwnd) SendMessage(hwnd, WM_SETFOCUS, (WPARAM)(uintptr_t)old, 0);
    // The window system moves its own focus to where the program put it.
    if (s.focusHook && s.focus == hwnd && hwnd) s.focusHook(hwnd);
    return old;
}

void winuser_SetFocusHook(void (*hook)(HWND hwnd)) { winuser().focusHook = hook; }

void winuser_UserFocus(HWND hwnd) {
    WinUser& s = winuser();
    if (!winuser_Live(hwnd) || s.focus == hwnd) return;
    void (*hook)(HWND) = s.focusHook;
    s.focusHook = nullptr;  // the window system has it there already
    SetFocus(hwnd);
    s.focusHook = hook;
}

// Lets go of every key held down, so that none stays stuck when its release will not be reported
// here. Keys get a WM_KEYUP if the window is live; mouse buttons are cleared silently.
void winuser_ReleaseKeys(HWND hwnd) {
    WinUser& s = winuser();
    for (UINT vk = 0; vk < 256; vk++) {
        if (!s.keyDown[vk]) continue;
        s.keyDown[vk] = 0;
        s.keyTaken[vk] = 0;
        bool button = vk == VK_LBUTTON || vk == VK_RBUTTON || vk == VK_MBUTTON;
        if (!button && winuser_Live(hwnd)) winuser_Post(hwnd, WM_KEYUP, vk, (LPARAM)0xC0000001);
    }
}

HWND GetFocus(void) { return winuser().focus; }
const char* GetWindowClassName(HWND hwnd) { return winuser_Live(hwnd) ? hwnd->className.c_str() : ""; }
DWORD GetWindowStyle(HWND hwnd) { return winuser_Live(hwnd) ? hwnd->style : 0; }

HWND FindWindow(const char* className, const char* title) {
    for (auto& w : winuser().windows) {
        if (!w->alive) continue;
        if (className && w->className != className) continue;
        if (title && w->title != title) continue;
        return w.get();
    }
    return nullptr;
}

BOOL ShowWindow(HWND hwnd, int command) {
    if (!winuser_Live(hwnd)) return 0;
    BOOL wasVisible = hwnd->visible;
    switch (command) {
    case SW_HIDE: hwnd->visible = false; break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
        hwnd->visible = true;
        hwnd->minimized = true;
        // Both ways of minimizing reach the window system as one command.
        command = SW_MINIMIZE;
        break;
    case SW_RESTORE:
        hwnd->visible = true;
        hwnd->minimized = false;
        break;
    default:
        hwnd->visible = true;
        hwnd->needsPaint = true;
        break;
    }
    if (hwnd->native) winuser_Video()->show(hwnd->native, command);
    // Sent on a change of visibility only. Minimizing counts as visible, so minimizing a window
    // already shown sends nothing.
    if (!wasVisible != !hwnd->visible) SendMessage(hwnd, WM_SHOWWINDOW, hwnd->visible, 0);
    return wasVisible;
}

BOOL IsWindowVisible(HWND hwnd) { return winuser_Live(hwnd) && hwnd->visible; }
BOOL IsIconic(HWND hwnd) { return winuser_Live(hwnd) && hwnd->minimized; }

BOOL SetForegroundWindow(HWND hwnd) {
    if (!winuser_Live(hwnd)) return 0;
    if (hwnd->native) winuser_Video()->raise(hwnd->native);
    winuser().foreground = hwnd;
    return 1;
}

HWND GetForegroundWindow(void) { return winuser().foreground; }

BOOL SetWindowText(HWND hwnd, const char* text) {
    if (!winuser_Live(hwnd)) return 0;
    // Goes through the window's procedure so that a control can keep its text its own way.
    // DefWindowProc stores it as the title.
    return (BOOL)SendMessage(hwnd, WM_SETTEXT, 0, (LPARAM)(uintptr_t)(text ? text : ""));
}

int GetWindowText(HWND hwnd, char* text, int size) {
    if (!text || size <= 0) return 0;
    // The buffer is ended first, so the caller finds an empty string even when the window is dead
    // or its procedure writes nothing.
    text[0] = 0;
    if (!winuser_Live(hwnd)) return 0;
    return (int)SendMessage(hwnd, WM_GETTEXT, (WPARAM)size, (LPARAM)(uintptr_t)text);
}

BOOL SetWindowPos(HWND hwnd, HWND after, int x, int y, int width, int height, UINT flags) {
    if (!winuser_Live(hwnd)) return 0;
    if (!(flags & SWP_NOSENDCHANGING)) {
        // The window may change the place before it is taken.
        WINDOWPOS pos{hwnd, after, x, y, width, height, flags};
        // Parts the caller asked to leave alone are filled with the present place and size, so the
        // handler sees where the window will really be and not the ignored arguments.
        if (flags & SWP_NOMOVE) pos.x = (int)hwnd->frame.left, pos.y = (int)hwnd->frame.top;
        if (flags & SWP_NOSIZE)
            pos.cx = (int)(hwnd->frame.right - hwnd->frame.left), pos.cy = (int)(hwnd->frame.bottom - hwnd->frame.top);
        SendMessage(hwnd, WM_WINDOWPOSCHANGING, 0, (LPARAM)&pos);
        // The handler may have destroyed the window.
        if (!winuser_Live(hwnd)) return 0;
        x = pos.x, y = pos.y, width = pos.cx, height = pos.cy;
        flags = pos.flags;
    }
    RECT insets;
    winuser_FrameInsets(hwnd->style, &insets);
    if (!(flags & SWP_NOMOVE)) {
        // The far edges move first, while left and top still hold the old place. A frame from 10
        // to 656 moved to x = 100 gets 656 + 90 = 746 and keeps its width of 646.
        hwnd->frame.right += x - hwnd->frame.left;
        hwnd->frame.bottom += y - hwnd->frame.top;
        hwnd->frame.left = x;
        hwnd->frame.top = y;
        if (hwnd->native) winuser_Video()->move(hwnd->native, x + insets.left, y + insets.top);
    }
    if (!(flags & SWP_NOSIZE)) {
        int cw = std::max(1, (int)(width - insets.left - insets.right));
        int ch = std::max(1, (int)(height - insets.top - insets.bottom));
        hwnd->frame.right = hwnd->frame.left + width;
        hwnd->frame.bottom = hwnd->frame.top + height;
        // WM_SIZE is sent only when the client area really changes. The record is updated before
        // it, so a handler that calls GetClientRect gets the new size.
        if (cw != hwnd->clientWidth || ch != hwnd->clientHeight) {
            hwnd->clientWidth = cw;
            hwnd->clientHeight = ch;
            if (hwnd->native) winuser_Video()->resize(hwnd->native, cw, ch);
            SendMessage(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(cw, ch));
        }
    }
    if (after == HWND_TOPMOST) hwnd->exStyle |= WS_EX_TOPMOST;
    if (after == HWND_NOTOPMOST) hwnd->exStyle &= ~(DWORD)WS_EX_TOPMOST;
    if (hwnd->native && (after == HWND_TOPMOST || after == HWND_NOTOPMOST))
        winuser_Video()->setTopmost(hwnd->native, after == HWND_TOPMOST);
    if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, SW_SHOW);
    if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
    return 1;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    BOOL ok = SetWindowPos(hwnd, HWND_TOP, x, y, width, height, SWP_NOZORDER);
    if (ok && repaint) hwnd->needsPaint = true;
    return ok;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
    if (!rect || !winuser_Live(hwnd)) return 0;
    *rect = {0, 0, hwnd->clientWidth, hwnd->clientHeight};
    return 1;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
    if (!rect || !winuser_Live(hwnd)) return 0;
    *rect = hwnd->frame;
    return 1;
}

// Grows a wanted client area into the frame around it. For a captioned window {0, 0, 640, 480}
// becomes {-3, -22, 643, 483}, and passing that width of 646 and height of 505 to CreateWindowEx
// gives the client area back.
BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL) {
    if (!rect) return 0;
    RECT insets;
    winuser_FrameInsets(style, &insets);
    rect->left -= insets.left;
    rect->top -= insets.top;
    rect->right += insets.right;
    rect->bottom += insets.bottom;
    return 1;
}

// The whole window is marked, whatever rectangle is given. Several calls before the next paint
// merge into one WM_PAINT, since there is just the one flag.
BOOL InvalidateRect(HWND hwnd, const RECT*, BOOL) {
    if (!winuser_Live(hwnd)) return 0;
    hwnd->needsPaint = true;
    winuser().posted.notify_all();
    return 1;
}

BOOL UpdateWindow(HWND hwnd) {
    if (!winuser_Live(hwnd)) return 0;
    if (hwnd->needsPaint) {
        // Cleared before the paint, so that an InvalidateRect made by the handler asks for another
        // paint instead of being wiped out.
        hwnd->needsPaint = false;
        SendMessage(hwnd, WM_PAINT, 0, 0);
    }
    return 1;
}

int GetSystemMetrics(int index) {
    switch (index) {
    case SM_CXBORDER:
    case SM_CYBORDER: return kBorder;
    case SM_CXEDGE:
    case SM_CYEDGE: return kEdge;
    case SM_CYCAPTION: return kCaption;
    case SM_CXSCREEN:
    case SM_CYSCREEN: {
        int width, height;
        // Asking for the screen size may start the window system. Without one the answer is 1024
        // by 768.
        if (winuser_InitVideo() && winuser_Video()->screenSize(&width, &height))
            return index == SM_CXSCREEN ? width : height;
        return index == SM_CXSCREEN ? 1024 : 768;
    }
    default: return 0;
    }
}

WNDPROC GetWindowProc(HWND hwnd) { return winuser_Live(hwnd) ? hwnd->proc : nullptr; }

// Returns the procedure it replaces, so that a new one can pass on the messages it does not
// handle. A null procedure is refused and the old one stays.
WNDPROC SetWindowProc(HWND hwnd, WNDPROC proc) {
    if (!winuser_Live(hwnd) || !proc) return nullptr;
    WNDPROC old = hwnd->proc;
    hwnd->proc = proc;
    return old;
}

LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value) {
    if (index == DWLP_MSGRESULT && winuser_Live(hwnd)) {
        LONG_PTR old = hwnd->msgResult;
        hwnd->msgResult = value;
        return old;
    }
    if (index == GWL_EXSTYLE && winuser_Live(hwnd)) {
        LONG_PTR old = (LONG_PTR)hwnd->exStyle;
        hwnd->exStyle = (DWORD)value;
        return old;
    }
    if (index != GWL_WNDPROC) return 0;
    return (LONG_PTR)SetWindowProc(hwnd, (WNDPROC)value);
}

LONG_PTR GetWindowLongPtr(HWND hwnd, int index) {
    if (index == DWLP_MSGRESULT) return winuser_Live(hwnd) ? hwnd->msgResult : 0;
    if (index == GWL_EXSTYLE) return winuser_Live(hwnd) ? (LONG_PTR)hwnd->exStyle : 0;
    if (index != GWL_WNDPROC) return 0;
    return (LONG_PTR)GetWindowProc(hwnd);
}

void* GetWindowUserData(HWND hwnd) { return winuser_Live(hwnd) ? hwnd->userData : nullptr; }
void SetWindowUserData(HWND hwnd, void* data) {
    if (winuser_Live(hwnd)) hwnd->userData = data;
}

// Calls the procedure at once on the caller's stack, ahead of anything queued, so handlers can be
// entered again from within themselves. A dead window answers 0.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!winuser_Live(hwnd) || !hwnd->proc) return 0;
    return hwnd->proc(hwnd, message, wParam, lParam);
}

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Any thread may post; the window is checked when the message is dispatched.
    if (!hwnd) return 0;
    winuser_Post(hwnd, message, wParam, lParam);
    return 1;
}

void PostQuitMessage(int exitCode) {
    WinUser& s = winuser();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        // Kept as a flag and not as a queue entry, so that messages posted after this call are
        // still delivered before WM_QUIT. A second call before that replaces the exit code.
        s.quitPosted = true;
        s.quitCode = exitCode;
    }
    s.posted.notify_all();
}

// Gathers new input first, then offers posted messages, then WM_QUIT, then paint. Without
// PM_REMOVE nothing is used up: the message, the quit flag or the paint request stays and will be
// found again.
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT remove) {
    if (!msg) return 0;
    WinUser& s = winuser();
    winuser_Gather();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        for (auto it = s.queue.begin(); it != s.queue.end(); ++it) {
            if (!winuser_Matches(*it, hwnd, filterMin, filterMax)) continue;
            *msg = *it;
            if (remove & PM_REMOVE) s.queue.erase(it);
            // wParam is a key code only in key messages; the message range tested next keeps a
            // timer or command with the same number from being taken for a modifier.
            bool modifier = msg->wParam == VK_SHIFT || msg->wParam == VK_CONTROL || msg->wParam == VK_MENU;
            if ((remove & PM_REMOVE) && modifier && msg->message >= WM_KEYDOWN && msg->message <= WM_SYSKEYUP)
                s.keyTaken[msg->wParam] = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
            // Taking the message frees its timer to post again. A peek that leaves it in the queue
            // must not, or a second tick could join it.
            if (msg->message == WM_TIMER && (remove & PM_REMOVE))
                for (Timer& t : s.timers)
                    if (t.hwnd == msg->hwnd && t.id == msg->wParam) t.pending = false;
            return 1;
        }
        // WM_QUIT comes once the posted messages are drained.
        if (s.quitPosted && !hwnd) {
            *msg = MSG{nullptr, WM_QUIT, (WPARAM)s.quitCode, 0, (DWORD)winuser_Now(), {}};
            if (remove & PM_REMOVE) s.quitPosted = false;
            return 1;
        }
    }
    // Paint comes last, when nothing else waits.
    for (auto& w : s.windows) {
        if (!w->alive || !w->needsPaint || !w->visible) continue;
        if (hwnd && w.get() != hwnd) continue;
        if (!winuser_Matches(MSG{w.get(), WM_PAINT, 0, 0, 0, {}}, hwnd, filterMin, filterMax)) continue;
        *msg = MSG{w.get(), WM_PAINT, 0, 0, (DWORD)winuser_Now(), {}};
        if (remove & PM_REMOVE) w->needsPaint = false;
        return 1;
    }
    return 0;
}

BOOL GetMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    // The result of the wait does not matter, because the queue is looked at again either way. The
    // 10 ms limit just bounds each round.
    while (!PeekMessage(msg, hwnd, filterMin, filterMax, PM_REMOVE))
        MsgWaitForMultipleObjectsEx(0, nullptr, 10, QS_ALLINPUT, 0);
    return msg->message != WM_QUIT;
}

BOOL TranslateMessage(const MSG* msg) {
    if (!msg) return 0;
    WinUser& s = winuser();
    if (msg->message == WM_KEYDOWN) {
        // Keys whose characters the window system does not deliver as text.
        WPARAM ch = 0;
        switch (msg->wParam) {
        case VK_RETURN: ch = '\r'; break;
        case VK_BACK: ch = '\b'; break;
        case VK_TAB: ch = '\t'; break;
        case VK_ESCAPE: ch = 27; break;
        default:
            // Control with a letter gives its place in the alphabet: for Z that is 90 - 65 + 1 =
            // 26. Other keys leave ch at 0 and post nothing here.
            if (((msg->lParam & kControlHeld) || s.keyDown[VK_CONTROL]) && msg->wParam >= 'A' && msg->wParam <= 'Z')
                ch = msg->wParam - 'A' + 1;
            break;
        }
        if (ch) {
            // The character joins the end of the queue, behind messages already waiting, and
            // reaches the procedure through a later DispatchMessage.
            winuser_Post(msg->hwnd, WM_CHAR, ch, msg->lParam);
            return 1;
        }
    } else if (msg->message == WM_SYSKEYDOWN && (msg->lParam & ((LPARAM)1 << 29))) {
        WPARAM vk = msg->wParam;
        // Alt with a letter or digit becomes a WM_SYSCHAR, with letters in lower case: F arrives
        // as f. DefWindowProc hands it to the menu code.
        if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) {
            winuser_Post(msg->hwnd, WM_SYSCHAR, (vk >= 'A' && vk <= 'Z') ? vk - 'A' + 'a' : vk, msg->lParam);
            return 1;
        }
    }
    return 0;
}

LRESULT DispatchMessage(const MSG* msg) {
    if (!msg || !winuser_Live(msg->hwnd)) {
        // A message to a destroyed window is dropped; only a thread timer (no
        // window at all) runs its callback here.
        if (msg && !msg->hwnd && msg->message == WM_TIMER && msg->lParam)
            ((TIMERPROC)(uintptr_t)msg->lParam)(nullptr, WM_TIMER, msg->wParam, msg->time);
        return 0;
    }
    // A timer with a callback runs it in place of the window procedure, which never sees that
    // WM_TIMER.
    if (msg->message == WM_TIMER && msg->lParam) {
        ((TIMERPROC)(uintptr_t)msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
        return 0;
    }
    return SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

namespace {
// The window system shows the big icon (the small one when there is none),
// when it has a picture.
void winuser_ShowIcon(HWND hwnd) {
    const WinUserVideo* video = winuser_Video();
    if (!hwnd->native || !video || !video->setIcon) return;
    // Slot 1 holds the big icon and slot 0 the small one, as WM_SETICON stores them.
    HBITMAP picture = wingdi_IconPicture(hwnd->icons[1] ? hwnd->icons[1] : hwnd->icons[0]);
    int width = 0, height = 0;
    if (!picture || !wingdi_BitmapSize(picture, &width, &height) || width <= 0 || height <= 0 || width > 256 ||
        height > 256)
        return;
    std::vector<uint32_t> pixels((size_t)width * (size_t)height);
    // Pixels are laid out row by row from the top, with the highest byte set to 0xFF.
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) pixels[(size_t)(y * width + x)] = 0xFF000000u | wingdi_GetPixel(picture, x, y);
    video->setIcon(hwnd->native, pixels.data(), width, height);
}
}  // namespace

// Gives the common behaviour for messages a procedure passes on. Closing is a chain: Alt+F4 posts
// WM_SYSCOMMAND, which sends WM_CLOSE, which destroys the window, so a procedure can step in at
// any link, for instance to ask before quitting.
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_SYSKEYDOWN:
        if (wParam == 0x73 /* F4 */ && (lParam & ((LPARAM)1 << 29))) PostMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits of a system command are reserved for the system, so they are masked
        // off before comparing.
        switch (wParam & 0xFFF0) {
        case SC_CLOSE: return SendMessage(hwnd, WM_CLOSE, 0, 0);
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); return 0;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); return 0;
        default: return 0;
        }
    case WM_SETTEXT:
        if (!winuser_Live(hwnd)) return 0;
        hwnd->title = lParam ? (const char*)(uintptr_t)lParam : "";
        if (hwnd->native) winuser_Video()->setTitle(hwnd->native, hwnd->title.c_str());
        return 1;
    case WM_GETTEXT: {
        char* out = (char*)(uintptr_t)lParam;
        if (!winuser_Live(hwnd) || !out || wParam == 0) return 0;
        // Leaves room for the ending zero, which the returned length does not count. For the title
        // Hello and a size of 4, three characters are copied, the buffer holds Hel and 3 is
        // returned.
        size_t n = std::min<size_t>(hwnd->title.size(), wParam - 1);
        memcpy(out, hwnd->title.data(), n);
        out[n] = 0;
        return (LRESULT)n;
    }
    case WM_GETTEXTLENGTH: return winuser_Live(hwnd) ? (LRESULT)hwnd->title.size() : 0;
    case WM_SETICON: {
        if (!winuser_Live(hwnd)) return 0;
        HICON& slot = hwnd->icons[wParam == ICON_SMALL ? 0 : 1];
        HICON old = slot;
        slot = (HICON)(uintptr_t)lParam;
        winuser_ShowIcon(hwnd);
        return (LRESULT)(uintptr_t)old;
    }
    case WM_GETICON: return winuser_Live(hwnd) ? (LRESULT)(uintptr_t)hwnd->icons[wParam == ICON_SMALL ? 0 : 1] : 0;
    case WM_ERASEBKGND: return 1;
    case WM_SETCURSOR: return 0;
    case WM_SYSCHAR: return winmenu_UserSysChar(hwnd, (int)wParam);
    case WM_MOUSEWHEEL:
        // A child that does not take the wheel hands it to its parent.
        if (winuser_Live(hwnd) && hwnd->parent) return SendMessage(hwnd->parent, message, wParam, lParam);
        return 0;
    case WM_SETREDRAW:
        if (winuser_Live(hwnd)) hwnd->redraw = wParam != 0;
        return 0;
    default: return 0;
    }
}

// Waits until PeekMessage could have something to give or the time is up. It takes nothing from
// the queue. The count of handles is used only to form the return value, where WAIT_OBJECT_0 +
// count means a message is waiting.
DWORD MsgWaitForMultipleObjectsEx(DWORD count, const void*, DWORD milliseconds, DWORD, DWORD) {
    WinUser& s = winuser();
    uint64_t start = winuser_Now();
    for (;;) {
        if (signalRaised.load()) return WAIT_OBJECT_0 + count;
        const WinUserVideo* video = winuser_Video();
        if (video && video->pending()) return WAIT_OBJECT_0 + count;
        // Run before the lock is taken, since a hook may post. What it posts is seen by the queue
        // test below in the same round.
        winuser_RunPollHooks();
        uint64_t now = winuser_Now();
        bool timerDue = false;
        for (const Timer& t : s.timers) timerDue |= !t.pending && now >= t.due;
        bool paint = false;
        for (auto& w : s.windows) paint |= w->alive && w->visible && w->needsPaint;
        {
            std::unique_lock<std::mutex> guard(s.lock);
            if (!s.queue.empty() || s.quitPosted || timerDue || paint) return WAIT_OBJECT_0 + count;
            // The queue is tested before the time-out, so a call with 0 milliseconds still reports
            // a message that is already there.
            if (milliseconds != INFINITE && now - start >= milliseconds) return WAIT_TIMEOUT;
            // The window system has no wake-up for our queue, so wait in short slices.
            uint64_t slice = milliseconds == INFINITE ? 1 : std::min<uint64_t>(1, milliseconds - (now - start));
            // Gives up the lock while it sleeps, so other threads can post, and a post ends the
            // sleep early.
            s.posted.wait_for(guard, std::chrono::milliseconds(slice));
        }
    }
}

// Makes the same tests as the wait above, but at once and without running the poll hooks.
int winuser_MessageWaiting(void) {
    WinUser& s = winuser();
    const WinUserVideo* video = winuser_Video();
    if (signalRaised.load() || (video && video->pending())) return 1;
    uint64_t now = winuser_Now();
    for (const Timer& t : s.timers)
        if (!t.pending && now >= t.due) return 1;
    for (auto& w : s.windows)
        if (w->alive && w->visible && w->needsPaint) return 1;
    std::lock_guard<std::mutex> guard(s.lock);
    return !s.queue.empty() || s.quitPosted;
}

// Setting a timer again with the same window and id restarts it with the new time and callback. A
// null window always makes a new timer: the id passed in is ignored and the new one is returned,
// which KillTimer then needs.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    WinUser& s = winuser();
    if (hwnd && !winuser_Live(hwnd)) return 0;
    if (!hwnd) id = s.nextTimerId++;
    // An elapse of 0 is raised to 1, so a timer is never due again within the same millisecond.
    if (elapse < 1) elapse = 1;
    for (Timer& t : s.timers) {
        if (t.hwnd == hwnd && t.id == id) {
            t.elapse = elapse;
            t.proc = proc;
            t.due = winuser_Now() + elapse;
            return hwnd ? 1 : id;
        }
    }
    s.timers.push_back({hwnd, id, elapse, proc, winuser_Now() + elapse, false});
    return hwnd ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    WinUser& s = winuser();
    auto it =
        std::find_if(s.timers.begin(), s.timers.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    if (it == s.timers.end()) return 0;
    s.timers.erase(it);
    std::lock_guard<std::mutex> guard(s.lock);
    // Ticks already queued go too; otherwise a callback could still run after its timer was
    // killed.
    s.queue.erase(
        std::remove_if(s.queue.begin(), s.queue.end(),
                       [&](const MSG& m) { return m.message == WM_TIMER && m.hwnd == hwnd && m.wParam == id; }),
        s.queue.end());
    return 1;
}

int16_t GetKeyState(int virtualKey) {
    if (virtualKey < 0 || virtualKey > 255) return 0;
    WinUser& s = winuser();
    // Counts a key as held if it is down now or was down as of the last key message taken. For a
    // quick Ctrl+Z, Control still answers as held while Z is handled, though the user has let go.
    bool down = s.keyDown[virtualKey] || s.keyTaken[virtualKey];
    return (int16_t)((down ? 0x8000 : 0) | (s.keyToggled[virtualKey] ? 1 : 0));
}

// Reports the newest known state, whatever messages are still queued, and unlike GetKeyState gives
// no toggle bit.
int16_t GetAsyncKeyState(int virtualKey) {
    if (virtualKey < 0 || virtualKey > 255) return 0;
    return winuser().keyDown[virtualKey] ? (int16_t)0x8000 : 0;
}

// Without a running window system the position is 0, 0 and the call still succeeds.
BOOL GetCursorPos(POINT* point) {
    if (!point) return 0;
    int x = 0, y = 0;
    if (const WinUserVideo* video = winuser_Video()) video->cursorPos(&x, &y);
    *point = {x, y};
    return 1;
}

BOOL SetCursorPos(int x, int y) {
    const WinUserVideo* video = winuser_Video();
    return video && video->setCursorPos(x, y);
}

int ShowCursor(BOOL show) {
    WinUser& s = winuser();
    // Hiding and showing are counted, and the pointer shows while the count is 0 or more. After
    // two hides the count is -2, so two shows are needed to bring it back.
    s.cursorCount += show ? 1 : -1;
    if (const WinUserVideo* video = winuser_Video()) video->showCursor(s.cursorCount >= 0);
    return s.cursorCount;
}

HWND SetCapture(HWND hwnd) {
    WinUser& s = winuser();
    HWND old = s.capture;
    // A dead or null window ends the capture, and the window system is told to let go of the
    // mouse. The previous holder is returned in either case.
    s.capture = winuser_Live(hwnd) ? hwnd : nullptr;
    if (const WinUserVideo* video = winuser_Video()) video->captureMouse(s.capture != nullptr);
    return old;
}

BOOL ReleaseCapture(void) {
    WinUser& s = winuser();
    s.capture = nullptr;
    if (const WinUserVideo* video = winuser_Video()) video->captureMouse(0);
    return 1;
}

HWND GetCapture(void) { return winuser().capture; }

void winuser_StyleInsets(DWORD style, RECT* insets) { winuser_FrameInsets(style, insets); }
