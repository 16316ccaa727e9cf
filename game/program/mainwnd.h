// The game window: its creation and its size for the screen mode, its
// procedure (keys go to the front end or the mission's interface first, then
// to the window toolkit), the procedure of the toolkit's root window, the
// exit menu, and the switch between full screen and a window.
#pragma once
#include <cstdint>

#include "platform/win32/winuser.h"

// Window messages the game window handles besides the system's.
enum : UINT {
    WM_SOCKET_NOTIFY = WM_USER + 1,
    WM_MUSIC_STREAM_DONE = 2024,
    WM_VOICE_SAMPLE_DONE = 2025,
};
constexpr int MAINWND_CMD_ABOUT = 40001;

// Registers the window class and opens the game window (800 x 600 inside),
// which becomes the program's window (1), or reports why not (0).
int mainwnd_Create(HINSTANCE instance);
// The window layer's entries of the core's table (centring a window), written
// into the table the program fills (main_FillImports).
struct CoreImports;
void mainwnd_CoreEntries(CoreImports* imports);
// Moves a window other than 800 x 600 to the configured mode's size, centred.
void mainwnd_FitToMode(void);
LRESULT mainwnd_WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
struct RWin;
int64_t mainwnd_RootWindowProc(RWin* window, uint32_t message, int64_t a, int64_t b);
void mainwnd_OnChar(uint32_t character);
// A popup menu at (x, y): "Exit Mission" (value 2) while a mission runs, then "Exit Program" (value 1).
RWin* mainwnd_ShowExitMenu(int x, int y);
void mainwnd_ToggleFullscreen(void);
