// The game program: the entry, the program's own start-up steps, the
// shutdown that runs once however the program ends, the error and crash
// hooks, and the program's record. The main loop and states are in
// mainloop.h, the game window and its procedure in mainwnd.h, the start-up
// pictures and the About box in mainpics.h.
#pragma once
#include <cstdint>
#include <cstdio>

#include "game/play/gameloop.h"  // the main states
#include "game/play/missionsetup.h"
#include "platform/win32/winexcept.h"
#include "platform/win32/winuser.h"

constexpr int MAIN_REMOVAL_DELAY = GAMELOOP_REMOVAL_DELAY;

struct MainData {
    // Start-up and shutdown.
    char title[64];
    char windowTitle[64];
    char versionText[16];
    int32_t versionMinor, versionBuild, versionRevision;
    HINSTANCE instance;
    char* commandLine;
    HWND window;
    void* accelerators;  // never loaded
    uint32_t timerId;
    int32_t shutdownDone;
    int32_t minimized;
    int32_t fullScreen;
    uint32_t localAddress;
    HBRUSH blackBrush;
    uint32_t savedStickyKeys;
    double splashTime;
    int32_t frameWidth, frameHeight;  // outer size minus client size
    // The main loop's drawing and once-a-second figures (the states, the tick
    // clock and the counters are the game loop's, game/play/gameloop.h).
    int32_t secondAccumulator;
    int32_t ticksThisSecond;
    int32_t framesThisSecond;
    int32_t frameRate;  // drawn frames in the last second
    int32_t lastGroupKey;
    int32_t groupKeyWindow;
};

int32_t main_GetState(void);
int32_t main_GetRequestedState(void);  // MAIN_STATE_NULL when none waits
int main_IsPaused(void);
double main_GetSplashTime(void);  // when the splash picture went up (seconds)
int32_t main_GetTicksThisSecond(void);
void main_ResetDevice(void);
// The peer-to-peer layer's answer when the link to the game host is lost:
// the mission-end popup of kind 5.
void main_ShowDisconnectPopup(void);
int32_t main_GetTickCounter(void);
uint32_t main_GetDataChecksum(void);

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
// The movie player's entries (the program's window and layout), written into
// the table the program fills (main_FillImports).
struct MovieImports;
void main_MovieEntries(MovieImports* imports);
int main_StartBlackLogo(void);
int main_StartSockets(void);
int main_StartPortraitScene(void);
void main_ShutdownPortraitScene(void);
void main_ShutdownP2P(void);
int main_StartIntroMovie(void);
int main_StartSplash(void);
int main_StartAlerts(void);
int main_StartFrontEndRequest(void);

// The frame steps the main loop has run.
int32_t main_GetFrameCounter(void);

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
