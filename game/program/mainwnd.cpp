// The game window and its procedure (see mainwnd.h). The window's flags
// (minimised, full screen) are kept in the program's record, which the
// drawing and the shutdown read.
#include "game/program/mainwnd.h"
#include "game/program/main.h"
#include "game/program/mainint.h"
#include "game/program/mainloop.h"
#include "game/program/mainpics.h"

#include <cstring>

#include "game/frontend/frontend.h"
#include "game/net/dsock.h"
#include "game/play/mission.h"
#include "game/program/config.h"
#include "game/ui/c3.h"
#include "game/ui/console.h"
#include "game/ui/rwin.h"
#include "game/ui/rwinmenu.h"
#include "platform/win32/windlg.h"
#include "platform/win32/wingdi.h"
#include "platform/win32/wininstance.h"
#include "platform/win32/wintime.h"
#include "shared/core/error.h"
#include "shared/core/imports.h"
#include "shared/core/sysinfo.h"
#include "shared/render/d3d.h"
#include "shared/render/d3dshot.h"
#include "shared/sound/miles.h"
#include "shared/sound/movie.h"
#include "shared/world/terrain.h"

namespace {
constexpr int kIconResources[3] = {102, 136, 137};
constexpr int kFrontEndConsoleWindow = 120;
constexpr int kRootCommand = 102;
constexpr int kRootKey = 119;
constexpr int kConsoleKey = 96;

// The window layer's operations for centring windows (a null window is the desktop).
int mainwnd_GetRectOp(void* window, SysinfoRect* rect) {
    RECT r;
    if (window) {
        // On failure the caller's rectangle is left untouched and 0 is returned.
        if (!GetWindowRect((HWND)window, &r)) return 0;
    } else {
        // The desktop is taken as the primary screen from the origin, so right and bottom equal
        // its width and height, for example 0, 0, 1024, 768.
        r = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    }
    *rect = {r.left, r.top, r.right, r.bottom};
    return 1;
}

int mainwnd_MoveOp(void* window, int32_t x, int32_t y, int32_t width, int32_t height, int repaint) {
    return MoveWindow((HWND)window, x, y, width, height, repaint);
}
}  // namespace

// The record's title, windowTitle, frameWidth and frameHeight must be filled before this runs.
// Returns 1 once the window is shown, 0 when the class or the window could not be made.
int mainwnd_Create(HINSTANCE instance) {
    MainData& mainData = *main_EditData();
    mainData.blackBrush = CreateSolidBrush(RGB(0, 0, 0));
    // The millisecond clock picks one of the three icons: a reading of 1000 gives 1000 % 3 = 1, so
    // resource 136.
    HICON icon = LoadIcon(instance, MAKEINTRESOURCE(kIconResources[timeGetTime() % 3]));
    WNDCLASSEX wc;
    memset(&wc, 0, sizeof(wc));
    wc.cbSize = sizeof(wc);
    wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = mainwnd_WndProc;
    wc.hInstance = instance;
    wc.hIcon = icon;
    wc.hIconSm = icon;
    wc.hbrBackground = mainData.blackBrush;
    wc.lpszClassName = mainData.title;
    if (!RegisterClassEx(&wc)) {
        REPORT(ERROR_LEVEL_ERROR, "main_Init(): the window class could not be registered");
        return 0;
    }
    // The frame sizes are added so that the client area comes out at 800x600. Windows calls
    // mainwnd_WndProc during this call, before mainData.window holds the new handle, so the
    // procedure works with its own window argument.
    mainData.window = CreateWindowEx(0, mainData.title, mainData.windowTitle, WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
                                     CW_USEDEFAULT, CW_USEDEFAULT, 800 + mainData.frameWidth,
                                     600 + mainData.frameHeight, nullptr, nullptr, instance, nullptr);
    if (!mainData.window) {
        REPORT(ERROR_LEVEL_ERROR, "main_Init(): the game window could not be created");
        return 0;
    }
    ShowWindow(mainData.window, SW_SHOW);
    // The other layers receive the handle only now, after creation is known to have succeeded.
    instance_SetWindow(mainData.window);
    winuser_CloseOnSignals(mainData.window);
    config_SetParentWindow(mainData.window);
    InitCommonControls();
    return 1;
}

// Resizes the window to the configured mode. Nothing happens when no mode size is available or it
// is 800x600, the size mainwnd_Create already gave the window.
void mainwnd_FitToMode(void) {
    const MainData& mainData = *main_GetData();
    int32_t width, height;
    if (!config_GetModeSize(&width, &height) || (width == 800 && height == 600)) return;
    // Hidden while it is moved and centred, so the steps are not seen. The centring comes after
    // the resize because it depends on the new size.
    ShowWindow(mainData.window, SW_HIDE);
    MoveWindow(mainData.window, 0, 0, width + mainData.frameWidth, height + mainData.frameHeight, FALSE);
    sysinfo_CenterWindow(mainData.window, nullptr, 0);
    ShowWindow(mainData.window, SW_SHOW);
    movie_PaintBlack(mainData.window);
}

// Builds the popup at the given position and returns it, or null when it cannot be created. The
// item numbers, 1 for the program and 2 for the mission, are the ones mainwnd_RootWindowProc
// tests.
RWin* mainwnd_ShowExitMenu(int x, int y) {
    RWinDesc desc;
    memset(&desc, 0, sizeof(desc));
    desc.flags = RWF_VISIBLE;
    desc.x = x;
    desc.y = y;
    RWin* menu = rwin_CreateWindow(RWIN_KIND_POPUPMENU, &desc);
    if (!menu) return nullptr;
    if (main_GetState() == MAIN_STATE_MISSION)
        rwin_SendMessage(menu, RWIN_MSG_ADDMENUITEM, (int64_t)(intptr_t) "Exit Mission", 2);
    rwin_SendMessage(menu, RWIN_MSG_ADDMENUITEM, (int64_t)(intptr_t) "Exit Program", 1);
    return menu;
}

void mainwnd_ToggleFullscreen(void) {
    MainData& mainData = *main_EditData();
    // Read once before the switch, so the release and the restore of the terrain's buffers stay
    // paired.
    int inMission = main_GetState() == MAIN_STATE_MISSION;
    if (inMission) {
        c3_ResetCursorMode();
        terrain_ReleaseDeviceBuffers();
    }
    d3d_ToggleFullscreen();
    if (inMission) terrain_RestoreDeviceBuffers();
    // Read back from the renderer instead of flipped, so the flag stays right even if the switch
    // did not take place.
    mainData.fullScreen = !d3d_IsWindowed();
    if (mainData.fullScreen) {
        // The setting is a percentage: 120 becomes 1.2 for all three colour channels. It is
        // applied only on entering full screen.
        float gamma = (float)config_GetData()->gamma * 0.01f;
        d3d_SetGamma(gamma, gamma, gamma, 1);
    }
}

// Commands only request a state, which a later tick applies. Every message still goes on to the
// default procedure, handled here or not.
int64_t mainwnd_RootWindowProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    if (message == kRootCommand) {
        if (a == 1)
            main_RequestNewState(MAIN_STATE_QUIT);
        else if (a == 2)
            main_RequestNewState(MAIN_STATE_ENDMISSION);
    } else if (message == kRootKey && a == kConsoleKey) {
        if (!mission_IsCredits()) console_Open();
    }
    return rwin_DefWindowProc(window, message, a, b);
}

// In the front end, Enter first moves the focus to the entry window if that is visible and
// unfocused, and that character is consumed. With the focus already there, Enter passes on like
// any other character: to the front end, then to the toolkit if it was not taken.
void mainwnd_OnChar(uint32_t character) {
    if (main_GetState() == MAIN_STATE_FRONTEND && !console_IsOpen() && character == '\r') {
        RWin* entry = rwin_FindWindowByGlobalID(kFrontEndConsoleWindow);
        if (entry && rwin_IsWindowVisible(entry) && rwin_GetFocus() != entry) {
            rwin_SetFocus(entry);
            return;
        }
    }
    if (main_GetState() == MAIN_STATE_FRONTEND && frontend_HandleChar(character)) return;
    rwin_HandleWindowsMessage(WM_CHAR, character, 0);
}

LRESULT mainwnd_WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Cases that break go on to DefWindowProc at the end; cases that return keep the message from
    // it.
    MainData& mainData = *main_EditData();
    switch (message) {
    case WM_DESTROY: PostQuitMessage(0); return 0;
    case WM_SIZE:
        // Other size codes leave the flag as it was.
        if (wParam == SIZE_MINIMIZED)
            mainData.minimized = 1;
        else if (wParam == SIZE_RESTORED || wParam == SIZE_MAXIMIZED)
            mainData.minimized = 0;
        d3d_OnWindowSize(wParam, lParam);
        rwin_HandleWindowsMessage(message, wParam, lParam);
        break;
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) c3_ResetCursorMode();
        return 0;
    // The default procedure that follows validates the window; without it Windows would keep
    // sending WM_PAINT.
    case WM_PAINT: main_Render(); break;
    // Returning 0 keeps the default procedure from destroying the window at once, so the quit goes
    // through the main loop's states.
    case WM_CLOSE: main_RequestNewState(MAIN_STATE_QUIT); return 0;
    // Claims the erase as done, so the class's black brush is not painted over the picture.
    case WM_ERASEBKGND: return 1;
    case WM_ACTIVATEAPP:
        d3d_SetAppActive(wParam, lParam);
        c3_OnActivateApp((int)wParam);
        return 0;
    case WM_SETCURSOR:
        if (d3d_GetData()->usesDeviceCursor) {
            d3d_SetWindowsCursor(nullptr);
            d3d_ShowD3DCursor();
            return 1;
        }
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_LWIN || wParam == VK_RWIN) return 1;
        // The current state's handler has first refusal; the toolkit gets only the keys it
        // declines.
        if (main_GetState() == MAIN_STATE_FRONTEND) {
            if (!frontend_HandleKeyDown((uint32_t)wParam, (uint32_t)lParam))
                rwin_HandleWindowsMessage(message, wParam, lParam);
        } else if (main_GetState() == MAIN_STATE_MISSION) {
            if (!c3_HandleKeyDown((uint32_t)wParam, (uint32_t)lParam))
                rwin_HandleWindowsMessage(message, wParam, lParam);
        } else {
            rwin_HandleWindowsMessage(message, wParam, lParam);
        }
        break;
    case WM_KEYUP:
        // Windows normally reports Print Screen by its release alone, so the shot is taken here.
        if (wParam == VK_SNAPSHOT) {
            d3d_ScreenShot(0, 0, nullptr);
        } else if (!(main_GetState() == MAIN_STATE_MISSION && c3_HandleKeyUp((uint32_t)wParam, (uint32_t)lParam))) {
            rwin_HandleWindowsMessage(message, wParam, lParam);
        }
        break;
    case WM_CHAR: mainwnd_OnChar((uint32_t)wParam); break;
    case WM_SYSKEYDOWN:
        // Bit 29 is set while Alt is held and bit 30 when the key was already down. Either sends
        // the key to Windows, so Alt+F4 still closes; a first press of F10 without Alt goes on to
        // the game.
        if ((uintptr_t)lParam & ((uintptr_t)1 << 29 | (uintptr_t)1 << 30))
            return DefWindowProc(window, message, wParam, lParam);
        if (!(main_GetState() == MAIN_STATE_MISSION && c3_HandleSysKeyDown((uint32_t)wParam, (uint32_t)lParam)))
            rwin_HandleWindowsMessage(message, wParam, lParam);
        return 0;
    // Swallowed so that releasing Alt or F10 does not enter the window's menu mode.
    case WM_SYSKEYUP: return 0;
    case WM_SYSCHAR:
        if (!(main_GetState() == MAIN_STATE_MISSION && c3_HandleSysChar((uint32_t)wParam, (uint32_t)lParam)))
            rwin_HandleWindowsMessage(message, wParam, lParam);
        break;
    case WM_COMMAND:
        if (LOWORD(wParam) == MAINWND_CMD_ABOUT) mainpics_ShowAbout(window);
        break;
    case WM_SYSCOMMAND: {
        // Windows uses the low four bits itself: 0xF012 masks to 0xF010, SC_MOVE.
        UINT command = (UINT)(wParam & 0xFFF0);
        // In full screen these commands are refused, while minimise, restore and close still pass.
        if (mainData.fullScreen && !d3d_IsWindowed() &&
            (command == SC_SIZE || command == SC_MOVE || command == SC_MAXIMIZE || command == SC_KEYMENU ||
             command == SC_MONITORPOWER))
            return 1;
        if (command == SC_MINIMIZE) miles_StopAllSamples();
        if (command == SC_RESTORE) miles_ResumeAudio();
        break;
    }
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
    case WM_MOUSEWHEEL: rwin_HandleWindowsMessage(message, wParam, lParam); break;
    case WM_EXITSIZEMOVE: d3d_OnWindowResized(wParam, lParam); break;
    case WM_SOCKET_NOTIFY: dsock_OnSocketMessage(wParam, lParam); break;
    case WM_MUSIC_STREAM_DONE:
        // Only while the music has ended: a track replaced after its end was
        // posted (the mission-end tune taking the music's place) must not be
        // cut off by that end. (A new stream may take the old one's address,
        // so the stream in wParam cannot tell.)
        if (miles_IsMusicDone()) c3_StartNextMusicTrack();
        break;
    case WM_VOICE_SAMPLE_DONE: miles_RestoreVolumes(); break;
    default: break;
    }
    return DefWindowProc(window, message, wParam, lParam);
}

// The core centres windows through the window layer.
void mainwnd_CoreEntries(CoreImports* imports) {
    // Just these two entries are written; the rest of the table is left as it stands.
    imports->getWindowRect = mainwnd_GetRectOp;
    imports->moveWindow = mainwnd_MoveOp;
}
