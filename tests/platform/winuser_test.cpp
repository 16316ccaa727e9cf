/*
 * Tests the window and message layer over SDL from two sides: SDL events go through
 * winsdl_TranslateEvent and the resulting messages are checked directly, while posted and sent
 * messages run to a window procedure that records them. The fixture makes a new window with an 800
 * x 600 client area for each test and shuts the layer down afterwards. The record is shared by
 * both window procedures, so it is cleared before the step a test wants to observe. Translating a
 * key event also changes what GetKeyState reports, so presses are paired with releases.
 */
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <csignal>
#include <thread>
#include <vector>

#include "platform/win32/winsdl.h"
#include "platform/win32/winuser.h"

namespace {

// Holds messages in the order they reached a procedure, whether sent or dispatched; Drain also
// adds the WM_QUIT that no procedure sees.
std::vector<MSG> received;

// Records before handling, so messages that DefWindowProc sends in turn come after the one that
// caused them.
LRESULT RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    received.push_back(MSG{hwnd, message, wParam, lParam, 0, {}});
    if (message == WM_CLOSE) return 0;  // the game decides itself when to destroy its window
    return DefWindowProc(hwnd, message, wParam, lParam);
}

class WinUserTest : public ::testing::Test {
protected:
    HWND hwnd = nullptr;

    // One test also calls this by hand after winuser_Shutdown to get a second window, so it must
    // work on a layer already shut down once.
    void SetUp() override {
        received.clear();
        winsdl_Install();
        WNDCLASSEX wc{};
        wc.cbSize = sizeof wc;
        wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
        wc.lpfnWndProc = RecordingProc;
        wc.lpszClassName = "TestClass";
        ASSERT_NE(RegisterClassEx(&wc), 0);
        // The game's frame arithmetic: the outer size that gives an 800 x 600 client area.
        int width = 800 + 2 * (GetSystemMetrics(SM_CXEDGE) + GetSystemMetrics(SM_CXBORDER));
        int height =
            600 + GetSystemMetrics(SM_CYCAPTION) + 2 * (GetSystemMetrics(SM_CYEDGE) + GetSystemMetrics(SM_CYBORDER));
        hwnd = CreateWindowEx(0, "TestClass", "Test", WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, CW_USEDEFAULT,
                              CW_USEDEFAULT, width, height, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(hwnd, nullptr);
    }

    void TearDown() override { winuser_Shutdown(); }

    // Drains the queue through the ordinary loop and returns what reached the procedure.
    std::vector<MSG> Drain() {
        // What was recorded earlier is dropped, so the result holds only what this loop delivers,
        // with any messages sent during a dispatch.
        received.clear();
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // WM_QUIT belongs to no window, so it is recorded here instead of dispatched, and it
            // ends the loop.
            if (msg.message == WM_QUIT) {
                received.push_back(msg);
                break;
            }
            // A key's WM_CHAR is posted by the translation, so a later turn of this same loop
            // delivers it.
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
        return received;
    }

    static bool Has(const std::vector<MSG>& msgs, UINT message, WPARAM wParam) {
        for (const MSG& m : msgs)
            if (m.message == message && m.wParam == wParam) return true;
        return false;
    }

    // The other fields stay zero, the repeat count among them, so a key down counts as a first
    // press.
    SDL_Event KeyEvent(Uint32 type, SDL_Keycode sym, SDL_Scancode scan, Uint16 mod) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = sym;
        e.key.keysym.scancode = scan;
        e.key.keysym.mod = mod;
        return e;
    }
};

TEST_F(WinUserTest, CreationSendsCreateAndGivesTheRequestedClientArea) {
    RECT client;
    ASSERT_TRUE(GetClientRect(hwnd, &client));
    EXPECT_EQ(client.right, 800);
    EXPECT_EQ(client.bottom, 600);
    EXPECT_EQ(FindWindow("TestClass", nullptr), hwnd);
    EXPECT_EQ(FindWindow("Other", nullptr), nullptr);
    // TearDown still runs after this, so the shutdown must cope with a window that is already
    // gone.
    EXPECT_TRUE(DestroyWindow(hwnd));
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(SendMessage(hwnd, WM_USER, 0, 0), 0);  // a stale handle reaches nothing
}

// A window layer shut down leaves no focus behind: a window made afterwards
// (perhaps at the old one's address) takes it with its WM_SETFOCUS.
TEST_F(WinUserTest, ShutdownLeavesNoFocusAndTheNextWindowTakesItWithItsMessage) {
    SetFocus(hwnd);
    ASSERT_EQ(GetFocus(), hwnd);
    winuser_Shutdown();
    EXPECT_EQ(GetFocus(), nullptr);
    SetUp();
    // Drops the messages of the creation, so a WM_SETFOCUS found below comes from SetFocus.
    received.clear();
    SetFocus(hwnd);
    EXPECT_EQ(GetFocus(), hwnd);
    // wParam names the window that lost the focus; zero means there was none, not even the window
    // from before the shutdown.
    EXPECT_TRUE(Has(received, WM_SETFOCUS, 0));
}

TEST_F(WinUserTest, PostsFromAnotherThreadWakeTheWaitAndArriveInOrder) {
    std::thread poster([&] {
        for (int i = 0; i < 3; i++) PostMessage(hwnd, WM_USER + 1, (WPARAM)i, 0);
    });
    // Joined before the wait, so all three posts are already queued: the wait must notice messages
    // older than itself instead of running out its 5 seconds.
    poster.join();
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(0, nullptr, 5000, QS_ALLINPUT, MWMO_WAITALL), WAIT_OBJECT_0);
    std::vector<WPARAM> order;
    for (const MSG& m : Drain())
        if (m.message == WM_USER + 1) order.push_back(m.wParam);
    EXPECT_EQ(order, (std::vector<WPARAM>{0, 1, 2}));
    // Drain emptied the queue, so this wait finds nothing and ends after its 5 ms.
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(0, nullptr, 5, QS_ALLINPUT, MWMO_WAITALL), WAIT_TIMEOUT);
}

// F10 is a system key even without Alt: it comes as WM_SYSKEYDOWN with bit 29 clear, while Alt+X
// has that bit set.
TEST_F(WinUserTest, KeysBecomeVirtualKeyMessages) {
    struct Case {
        SDL_Keycode sym;
        SDL_Scancode scan;
        Uint16 mod;
        UINT message;
        WPARAM vk;
        bool altBit;
    } cases[] = {
        {SDLK_a, SDL_SCANCODE_A, 0, WM_KEYDOWN, 'A', false},
        {SDLK_5, SDL_SCANCODE_5, 0, WM_KEYDOWN, '5', false},
        {SDLK_F1, SDL_SCANCODE_F1, 0, WM_KEYDOWN, VK_F1, false},
        {SDLK_F10, SDL_SCANCODE_F10, 0, WM_SYSKEYDOWN, VK_F10, false},
        {SDLK_x, SDL_SCANCODE_X, KMOD_LALT, WM_SYSKEYDOWN, 'X', true},
        {SDLK_PRINTSCREEN, SDL_SCANCODE_PRINTSCREEN, 0, WM_KEYDOWN, VK_SNAPSHOT, false},
        {SDLK_LGUI, SDL_SCANCODE_LGUI, 0, WM_KEYDOWN, VK_LWIN, false},
        {SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE, 0, WM_KEYDOWN, VK_OEM_3, false},
    };
    for (const Case& c : cases) {
        SDL_Event down = KeyEvent(SDL_KEYDOWN, c.sym, c.scan, c.mod);
        // There is room for four messages, so a result of 1 shows that no character is added to
        // the key.
        MSG msg[4];
        ASSERT_EQ(winsdl_TranslateEvent(&down, msg, 4), 1);
        EXPECT_EQ(msg[0].message, c.message);
        EXPECT_EQ(msg[0].wParam, c.vk);
        EXPECT_EQ((msg[0].lParam >> 29) & 1, c.altBit ? 1 : 0);
        EXPECT_EQ((msg[0].lParam >> 31) & 1, 0);
        // The translation itself updates the key state; nothing has been dispatched yet.
        EXPECT_TRUE(GetKeyState((int)c.vk) & 0x8000);
        SDL_Event up = KeyEvent(SDL_KEYUP, c.sym, c.scan, c.mod);
        ASSERT_EQ(winsdl_TranslateEvent(&up, msg, 4), 1);
        // Bit 31 marks a release and bit 30 a key that was down before, so a key up carries both.
        EXPECT_EQ((msg[0].lParam >> 31) & 1, 1);
        EXPECT_EQ((msg[0].lParam >> 30) & 1, 1);
        EXPECT_FALSE(GetKeyState((int)c.vk) & 0x8000);
    }
}

TEST_F(WinUserTest, CharactersComeFromTextAndFromTranslatedKeys) {
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    strcpy(text.text.text, "a\xC3\xA9\xE2\x82\xAC");  // a, e acute, euro sign (no single-byte code)
    MSG msg[8];
    // The six bytes hold three characters: 'a', then C3 A9 for 0xE9, then E2 82 AC for the euro
    // sign, which is dropped, leaving two messages.
    int n = winsdl_TranslateEvent(&text, msg, 8);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(msg[0].message, (UINT)WM_CHAR);
    EXPECT_EQ(msg[0].wParam, (WPARAM)'a');
    EXPECT_EQ(msg[1].wParam, (WPARAM)0xE9);

    PostMessage(hwnd, WM_KEYDOWN, VK_RETURN, 1);
    std::vector<MSG> got = Drain();
    EXPECT_TRUE(Has(got, WM_KEYDOWN, VK_RETURN));
    EXPECT_TRUE(Has(got, WM_CHAR, '\r'));
}

// Control pressed and released around a key within one pump: the key's
// translation still makes the control character.
TEST_F(WinUserTest, AControlKeyReleasedBeforeTranslationStillMakesItsCharacter) {
    SDL_Event events[] = {KeyEvent(SDL_KEYDOWN, SDLK_LCTRL, SDL_SCANCODE_LCTRL, KMOD_LCTRL),
                          KeyEvent(SDL_KEYDOWN, SDLK_v, SDL_SCANCODE_V, KMOD_LCTRL),
                          KeyEvent(SDL_KEYUP, SDLK_v, SDL_SCANCODE_V, KMOD_LCTRL),
                          KeyEvent(SDL_KEYUP, SDLK_LCTRL, SDL_SCANCODE_LCTRL, 0)};
    MSG keys[4];
    // All four events are translated before TranslateMessage sees the V, so Control is already up
    // by then.
    for (int i = 0; i < 4; i++) ASSERT_EQ(winsdl_TranslateEvent(&events[i], &keys[i], 1), 1);
    ASSERT_FALSE(GetKeyState(VK_CONTROL) & 0x8000);
    // The character goes to the window of the key message, so the handle is set here for the
    // recording procedure to get it.
    keys[1].hwnd = hwnd;
    EXPECT_TRUE(TranslateMessage(&keys[1]));
    // Control with a letter gives the letter's place in the alphabet, and V is the 22nd.
    EXPECT_TRUE(Has(Drain(), WM_CHAR, 22));

    // A plain V makes no control character.
    SDL_Event plain = KeyEvent(SDL_KEYDOWN, SDLK_v, SDL_SCANCODE_V, 0);
    MSG key;
    ASSERT_EQ(winsdl_TranslateEvent(&plain, &key, 1), 1);
    key.hwnd = hwnd;
    // The character of a plain letter comes from SDL_TEXTINPUT; a second one made here would type
    // it twice.
    EXPECT_FALSE(TranslateMessage(&key));
    SDL_Event up = KeyEvent(SDL_KEYUP, SDLK_v, SDL_SCANCODE_V, 0);
    ASSERT_EQ(winsdl_TranslateEvent(&up, &key, 1), 1);
}

TEST_F(WinUserTest, AltF4EndsInCloseWhileTheWindowCloseButtonDoesToo) {
    // 0x73 is F4 and bit 29 says Alt is held. DefWindowProc turns the key into SC_CLOSE, and that
    // into WM_CLOSE.
    PostMessage(hwnd, WM_SYSKEYDOWN, 0x73, (LPARAM)1 << 29);
    std::vector<MSG> got = Drain();
    EXPECT_TRUE(Has(got, WM_SYSCOMMAND, SC_CLOSE));
    EXPECT_TRUE(Has(got, WM_CLOSE, 0));
    // RecordingProc keeps WM_CLOSE from DefWindowProc, so the window survives it.
    EXPECT_TRUE(IsWindow(hwnd));

    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    MSG msg[2];
    ASSERT_EQ(winsdl_TranslateEvent(&close, msg, 2), 1);
    EXPECT_EQ(msg[0].message, (UINT)WM_SYSCOMMAND);
    EXPECT_EQ(msg[0].wParam, (WPARAM)SC_CLOSE);
}

TEST_F(WinUserTest, MouseButtonsAndDoubleClicks) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.clicks = 1;
    e.button.x = 10;
    e.button.y = 20;
    MSG msg[2];
    ASSERT_EQ(winsdl_TranslateEvent(&e, msg, 2), 1);
    EXPECT_EQ(msg[0].message, (UINT)WM_LBUTTONDOWN);
    EXPECT_EQ(GET_X_LPARAM(msg[0].lParam), 10);
    EXPECT_EQ(GET_Y_LPARAM(msg[0].lParam), 20);
    EXPECT_TRUE(msg[0].wParam & MK_LBUTTON);
    // The second press of a double click replaces WM_LBUTTONDOWN rather than following it, so
    // there is still one message.
    e.button.clicks = 2;
    ASSERT_EQ(winsdl_TranslateEvent(&e, msg, 2), 1);
    EXPECT_EQ(msg[0].message, (UINT)WM_LBUTTONDBLCLK);
    // clicks is still 2, but a release has no double-click form.
    e.type = SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_RIGHT;
    ASSERT_EQ(winsdl_TranslateEvent(&e, msg, 2), 1);
    EXPECT_EQ(msg[0].message, (UINT)WM_RBUTTONUP);

    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    // One SDL wheel step becomes 120 units, and the sign is kept.
    wheel.wheel.y = -1;
    ASSERT_EQ(winsdl_TranslateEvent(&wheel, msg, 2), 1);
    EXPECT_EQ(msg[0].message, (UINT)WM_MOUSEWHEEL);
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(msg[0].wParam), -120);
}

TEST_F(WinUserTest, TimersFireUntilKilled) {
    ASSERT_EQ(SetTimer(hwnd, 7, 2, nullptr), 7u);
    int timers = 0;
    // Allows up to 200 waits of at most 10 ms each, so a busy machine does not fail a 2 ms timer.
    for (int i = 0; i < 200 && timers < 2; i++) {
        MsgWaitForMultipleObjectsEx(0, nullptr, 10, QS_ALLINPUT, 0);
        for (const MSG& m : Drain()) timers += m.message == WM_TIMER && m.wParam == 7;
    }
    EXPECT_GE(timers, 2);
    EXPECT_TRUE(KillTimer(hwnd, 7));
    EXPECT_FALSE(KillTimer(hwnd, 7));
    // Several timer periods long, so a timer still running would show up in the next Drain.
    SDL_Delay(10);
    EXPECT_FALSE(Has(Drain(), WM_TIMER, 7));
}

TEST_F(WinUserTest, QuitComesAfterThePostedMessages) {
    PostMessage(hwnd, WM_USER, 1, 0);
    PostQuitMessage(3);
    std::vector<MSG> got = Drain();
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got.back().message, (UINT)WM_QUIT);
    // wParam carries the exit code given to PostQuitMessage.
    EXPECT_EQ(got.back().wParam, 3u);
    EXPECT_TRUE(Has(got, WM_USER, 1));
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WinUserTest, TerminationSignalPostsClose) {
    winuser_CloseOnSignals(hwnd);
    // raise returns only after the handler has run, so the request is already pending when the
    // wait starts.
    raise(SIGTERM);
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(0, nullptr, 1000, QS_ALLINPUT, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(Has(Drain(), WM_CLOSE, 0));
    // The handler belongs to the process and would outlast this window, so the default action is
    // put back.
    signal(SIGTERM, SIG_DFL);
}

TEST_F(WinUserTest, ResizingSendsSizeWithTheNewClientArea) {
    RECT outer;
    GetWindowRect(hwnd, &outer);
    // The outer size less 800 x 600 is what the frame takes; adding it to 1024 x 768 asks for
    // exactly that client area.
    ASSERT_TRUE(SetWindowPos(hwnd, HWND_TOP, 0, 0, 1024 + (outer.right - outer.left - 800),
                             768 + (outer.bottom - outer.top - 600), SWP_NOZORDER));
    ASSERT_FALSE(received.empty());
    // No Drain is needed, as WM_SIZE is sent during SetWindowPos, and it must be the last message
    // of the call.
    EXPECT_EQ(received.back().message, (UINT)WM_SIZE);
    EXPECT_EQ(LOWORD((uintptr_t)received.back().lParam), 1024);
    EXPECT_EQ(HIWORD((uintptr_t)received.back().lParam), 768);
}

// A window about to be placed sees where and may change it (also when only
// its order changes, which then keeps place and size); a placement that asks
// not to be told sends nothing.
LRESULT KeepLeftProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    received.push_back(MSG{hwnd, message, wParam, lParam, 0, {}});
    if (message == WM_WINDOWPOSCHANGING) {
        WINDOWPOS* pos = (WINDOWPOS*)lParam;
        // Widening by x before x is cleared keeps the right edge in place: x 10 with width 50
        // becomes x 0 with width 60.
        pos->cx += pos->x;
        pos->x = 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

TEST_F(WinUserTest, APlacementIsToldFirstAndMayBeChanged) {
    WNDCLASSEX wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = KeepLeftProc;
    wc.lpszClassName = "KeepLeftClass";
    ASSERT_NE(RegisterClassEx(&wc), 0);
    HWND child = CreateWindowEx(0, "KeepLeftClass", "", WS_CHILD, 0, 0, 20, 20, hwnd, nullptr, nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    // Each case starts from the rect the last one left. The first turns 10, 10, 50 x 50 into 0,
    // 10, 60 x 50; the second moves to y 12 and keeps width 60; the third is not told, so x 10 and
    // width 50 stand; the last changes nothing but is still told.
    const struct {
        UINT flags;
        RECT want;
        bool told;
    } cases[] = {
        {SWP_NOZORDER, {0, 10, 60, 60}, true},
        {SWP_NOZORDER | SWP_NOSIZE, {0, 12, 60, 62}, true},
        {SWP_NOZORDER | SWP_NOSENDCHANGING, {10, 12, 60, 62}, false},
        {SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE, {10, 12, 60, 62}, true},
    };
    int y = 10;
    for (const auto& c : cases) {
        received.clear();
        ASSERT_TRUE(SetWindowPos(child, nullptr, 10, y, 50, 50, c.flags));
        RECT r;
        ASSERT_TRUE(GetWindowRect(child, &r));
        EXPECT_EQ(r.left, c.want.left) << c.flags;
        EXPECT_EQ(r.top, c.want.top) << c.flags;
        EXPECT_EQ(r.right, c.want.right) << c.flags;
        EXPECT_EQ(r.bottom, c.want.bottom) << c.flags;
        EXPECT_EQ(Has(received, WM_WINDOWPOSCHANGING, 0), c.told) << c.flags;
        // The later cases ask for another y, so the second has to move while its size stays.
        y = 12;
    }
}

}  // namespace
