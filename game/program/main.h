// The game program: start-up, the main loop with its fixed 10 ms ticks and
// the main states, the game window and its procedure, and the shutdown that
// runs once however the program ends.
#pragma once
#include <cstdint>
#include <cstdio>

#include "platform/win32/winexcept.h"
#include "platform/win32/winuser.h"
#include "game/program/services.h"

// Window messages the game window handles besides the system's.
enum : UINT {
    WM_SOCKET_NOTIFY = WM_USER + 1,
    WM_MUSIC_STREAM_DONE = 2024,
    WM_VOICE_SAMPLE_DONE = 2025,
};
constexpr int MAIN_CMD_ABOUT = 40001;
constexpr int MAIN_DLG_ABOUT = 103;

constexpr int MAIN_TICK_MS = 10;
constexpr int MAIN_TICK_CAP_MS = 1000;
constexpr int MAIN_FRAME_PERIOD_MS = 20;
constexpr int MAIN_REMOVAL_DELAY = 350;

// The tick clock (GetTickCount); tests inject their own.
typedef DWORD (*MainClockFn)(void);
void main_SetClock(MainClockFn clock);

// Entry and start-up.
int WinMain(HINSTANCE instance, HINSTANCE previous, char* commandLine, int showMode);
int main_Init(HINSTANCE instance, char* commandLine);
void main_Shutdown(void);
[[noreturn]] void main_FatalExit(void);
long main_ExceptionFilter(EXCEPTION_POINTERS* pointers);
[[noreturn]] void main_ExceptionHandler(void);
// Runs body under the program's exception filter; a crash inside it writes
// "exception.txt" in the data folder, runs the shutdown once and ends the
// process with code 1.
void main_RunGuarded(void (*body)(void*), void* arg);
int main_ErrorMessageBox(const char* text, const char* caption, int level, uint32_t flags);
void main_PrintCrashInfo(FILE* stream);
LRESULT main_WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
struct RWin;
int64_t main_RootWindowProc(RWin* window, uint32_t message, int64_t a, int64_t b);
void main_ShowSplashScreen(void);
void main_ShowBlackLogo(void);
intptr_t main_AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void main_ToggleFullscreen(void);
void main_OnChar(uint32_t character);
// A popup menu at (x, y): "Exit Mission" (value 2) while a mission runs, then "Exit Program" (value 1).
RWin* main_ShowExitMenu(int x, int y);

// The program's own start-up steps, called from the start-up table in its
// order (1: start-up goes on), and the shutdowns the table registers for them.
int main_StartCommandLine(void);
int main_StartDataFolder(void);
int main_StartVersion(void);
int main_StartStickyKeys(void);
int main_StartSettingsNames(void);
int main_StartWindow(void);
int main_StartRandom(void);
int main_StartErrorReporter(void);
int main_StartConfig(void);
int main_StartProfileNames(void);
int main_StartDevice(void);
int main_StartFullScreen(void);
int main_StartVisuals(void);
int main_StartToolkit(void);
int main_StartLogoMovie(void);
int main_StartBlackLogo(void);
int main_StartSockets(void);
int main_StartPortraitScene(void);
void main_ShutdownPortraitScene(void);
void main_ShutdownP2P(void);
int main_StartIntroMovie(void);
int main_StartSplash(void);
int main_StartAlerts(void);
int main_StartFrontEndRequest(void);

// Main loop and states.
void main_UpdateState(void);
void main_StartClock(void);
void main_Update(void);
void main_StepFrame(void);
// Writes the frame line after a simulation frame when asked to (ORU_PRINT_FRAMES).
void main_PrintFrame(void);
int32_t main_GetFrameCounter(void);
// Called right after each simulation frame the main loop runs (a headless
// runner prints its checks there); null for none.
void main_SetFrameHook(void (*hook)(void));
// The game-frame period in ms for a state and game speed (clamped: never below 1).
int32_t main_FramePeriod(int32_t state, int32_t gameSpeed, int cinematic);

// What start-up and shutdown did, in order ("step:..." and "register:..."
// entries), for diagnostics and tests.
constexpr int MAIN_TRACE_SIZE = 256;
int main_GetTraceCount(void);
const char* main_GetTrace(int index);
// Back to a fresh process's state (tests that start the program more than once).
void main_ResetForTest(void);
// Runners and tests that stand in for the front end or skip a state's start.
void main_SetState(int32_t state);
// The program's record: for reading, and to change in place for tests that
// arrange the program's state.
const MainData* main_GetData(void);
MainData* main_GetDataForTest(void);
