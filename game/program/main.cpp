// The game program (see main.h).
//
// Everything runs on the main thread. WinMain starts the modules in one fixed
// order, the start-up table's (startup.cpp), each registering its shutdown on
// the shutdown list right after it starts, then turns the main loop
// (mainloop.cpp) until the quit state.
//
// The shutdown sequence runs once, whichever way the program ends: the quit
// state, a failed start-up, the error reporter's quit callback or a crash.
// This file owns the program's record (MainData); the folder's other modules
// change it through mainint.h.
#include "game/program/main.h"
#include "game/program/mainint.h"
#include "game/program/mainloop.h"
#include "game/program/mainpics.h"
#include "game/program/mainwnd.h"
#include "game/program/startup.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/net/dsock.h"
#include "game/net/p2p.h"
#include "game/play/gameframe.h"
#include "game/play/mission.h"
#include "game/play/missionend.h"
#include "game/play/missionsetup.h"
#include "game/program/config.h"
#include "game/ui/c3.h"
#include "game/ui/rwin.h"
#include "game/ui/rwinedit.h"
#include "game/ui/rwinlayout.h"
#include "game/ui/rwinutil.h"
#include "game/ui/sysmsg.h"
#include "platform/win32/wingdi.h"
#include "platform/win32/wininstance.h"
#include "platform/win32/winmsgbox.h"
#include "platform/win32/winsys.h"
#include "platform/win32/winsysparam.h"
#include "platform/win32/wintime.h"
#include "shared/core/cmdline.h"
#include "shared/core/envswitch.h"
#include "shared/core/error.h"
#include "shared/core/except.h"
#include "shared/core/matrix.h"
#include "shared/core/rand.h"
#include "shared/core/registry.h"
#include "shared/core/shutdown.h"
#include "shared/core/str.h"
#include "shared/core/sysinfo.h"
#include "shared/core/text.h"
#include "shared/data/exp.h"
#include "shared/data/objdef.h"
#include "shared/data/playerprofile.h"
#include "shared/data/spells.h"
#include "shared/data/upgrade.h"
#include "shared/render/d3d.h"
#include "shared/sound/miles.h"
#include "shared/sound/movie.h"
#include "shared/world/gblock.h"
#include "shared/world/pemitter.h"
#include "shared/world/phandler.h"
#include "shared/world/terrain.h"

#ifndef ORU_PRODUCT_TITLE
#define ORU_PRODUCT_TITLE "Kests of Dunmarrow"
#endif
#ifndef ORU_COMPANY_NAME
#define ORU_COMPANY_NAME "Tolan Games"
#endif
#ifndef ORU_FILE_VERSION_MINOR
#define ORU_FILE_VERSION_MINOR 0
#define ORU_FILE_VERSION_BUILD 0
#define ORU_FILE_VERSION_REVISION 0
#endif

namespace {
MainData mainData;

// What only start-up, shutdown and the crash hooks keep.
struct MainProgram {
    char trace[MAIN_TRACE_SIZE][48];
    int traceCount;
    // The crash report and the error log name the data folder in full once
    // it is known: a module may have another folder current when the program
    // fails (the archives' "tlm" while they open).
    char crashReportPath[MAX_PATH + 16] = "exception.txt";
    char errorLogPath[ERROR_PATH_SIZE] = "errors.txt";
    double startupTime;  // when the last start-up picture went up (seconds)
};
MainProgram program;

int main_FastStart(void) { return envswitch_IsOn("ORU_FAST_START", nullptr); }

// A close asked for by a signal or the window, applied or still on its way.
int main_CloseRequested(void) {
    return gameloop_GetRequestedState() == MAIN_STATE_QUIT || gameloop_GetState() == MAIN_STATE_QUIT ||
           winuser_SignalPending();
}

double main_Seconds(void) { return (double)GetTickCount64() / 1000.0; }

// Busy wait (reading the clock) until the time is reached; the start-up
// pictures stay up at least this long. Skipped with ORU_FAST_START.
void main_WaitUntil(double until) {
    if (main_FastStart()) return;
    while (main_Seconds() < until && !main_CloseRequested()) {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                PostQuitMessage((int)msg.wParam);
                return;
            }
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
        Sleep(1);
    }
}

float main_TerrainHeight(float x, float y, int withWater) { return terrain_GetHeight(x, y, withWater); }

int32_t main_Time32(void) { return main_GetFrameCounter(); }
}  // namespace

// ---------------------------------------------------------------- records

const MainData* main_GetData(void) { return &mainData; }
MainData* main_GetDataForTest(void) { return &mainData; }
MainData* main_EditData(void) { return &mainData; }
void main_SetState(int32_t state) { gameloop_SetState(state); }
int32_t main_GetState(void) { return gameloop_GetState(); }
int32_t main_GetRequestedState(void) { return gameloop_GetRequestedState(); }
int main_IsPaused(void) { return gameloop_IsPaused(); }
double main_GetSplashTime(void) { return mainData.splashTime; }
int32_t main_GetTicksThisSecond(void) { return mainData.ticksThisSecond; }
int32_t main_GetTickCounter(void) { return gameloop_GetTickCounter(); }
int32_t main_GetFrameCounter(void) { return gameloop_GetFrameStepCounter(); }
int main_GetTraceCount(void) { return program.traceCount; }
const char* main_GetTrace(int index) { return index >= 0 && index < program.traceCount ? program.trace[index] : ""; }

void main_Trace(const char* kind, const char* name) {
    if (program.traceCount >= MAIN_TRACE_SIZE) return;
    str_SafeSprintf(program.trace[program.traceCount++], sizeof(program.trace[0]), "%s:%s", kind, name);
}

void main_ResetForTest(void) {
    memset(&mainData, 0, sizeof(mainData));
    gameframe_Set(0);
    missionsetup_Reset();
    main_ResetLoop();
    main_FillImports();  // as the start-up table fills them
    program.traceCount = 0;
}

// ---------------------------------------------------------------- entry

namespace {
struct WinMainRun {
    HINSTANCE instance;
    char* commandLine;
    int result;
};

void main_Body(void* arg) {
    WinMainRun* run = (WinMainRun*)arg;
    if (main_Init(run->instance, run->commandLine)) {
        main_StartClock();
        while (main_PumpFrame()) MsgWaitForMultipleObjectsEx(0, nullptr, 5, 0xFF, MWMO_WAITALL);
        run->result = 0;
    } else {
        // A start-up cut short because the user asked to close (a dialog
        // cancelled by the signal, say) is a normal end.
        run->result = main_CloseRequested() ? 0 : 1;
        main_Shutdown();
    }
}

long main_GuardFilter(EXCEPTION_POINTERS* pointers, void* arg) { return main_ExceptionFilter(pointers); }
}  // namespace

/*
WinMain

A second instance only brings the first to the front and ends with 0. A normal
end returns 0; a failed start-up 1 (a fatal report or a crash never return:
they end the process with 1). SIGINT and SIGTERM are caught from the first
line: one that comes before the game window exists closes it once it does.
*/
int WinMain(HINSTANCE instance, HINSTANCE previous, char* commandLine, int showMode) {
    winuser_CloseOnSignals(nullptr);
    str_SafeCopy(mainData.title, ORU_PRODUCT_TITLE, sizeof(mainData.title));
    if (instance_Begin(mainData.title) == 0) {
        fprintf(stderr, "ORU: %s is already running; it was brought to the front\n", mainData.title);
        return 0;
    }
    SetUnhandledExceptionFilter(main_ExceptionFilter);
    WinMainRun run = {instance, commandLine, 1};
    main_RunGuarded(main_Body, &run);
    return run.result;
}

void main_RunGuarded(void (*body)(void*), void* arg) {
    if (winexcept_Try(body, arg, main_GuardFilter, nullptr, nullptr) != 0) main_ExceptionHandler();
}

long main_ExceptionFilter(EXCEPTION_POINTERS* pointers) {
    return except_WriteReport(program.crashReportPath, pointers, 0) ? EXCEPTION_EXECUTE_HANDLER
                                                                    : EXCEPTION_CONTINUE_SEARCH;
}

void main_ExceptionHandler(void) { main_FatalExit(); }

/*
main_FatalExit

Ends the process with 1 after the shutdown, without running static
destructors: a crash may have interrupted a thread inside a wait (the window
layer's idle wait, for one), and destroying the condition variable that wait
still holds would block for ever. The crash report's own announcement comes
here from inside the signal handler.
*/
void main_FatalExit(void) {
    main_Shutdown();
    _exit(1);
}

// ---------------------------------------------------------------- start-up

namespace {
/*
main_EnterDataFolder

The data folder becomes the current directory: ORU_DATA, else the program's
own folder. A folder named by ORU_DATA that cannot be entered ends start-up
(0): running on with another folder's data would hide the mistake. The
error reporter is not started yet, so this says it on standard error.
*/
int main_EnterDataFolder(void) {
    char folder[MAX_PATH + 1];
    const char* data = envswitch_Get("ORU_DATA", nullptr);
    if (data && *data) {
        if (strlen(data) >= sizeof(folder) || !SetCurrentDirectory(data)) {
            fprintf(stderr, "ORU: the data folder named by ORU_DATA cannot be entered: %s\n", data);
            return 0;
        }
        return 1;
    }
    if (!GetModuleFileName(nullptr, folder, sizeof(folder))) return 1;
    char* slash = strrchr(folder, '/');
    char* back = strrchr(folder, '\\');
    if (back > slash) slash = back;
    if (!slash) return 1;
    *slash = 0;
    if (!SetCurrentDirectory(folder))
        REPORT(ERROR_LEVEL_WARNING, "main_Init(): cannot enter the data folder %s", folder);
    return 1;
}
}  // namespace

int main_Init(HINSTANCE instance, char* commandLine) {
    mainData.instance = instance;
    mainData.commandLine = commandLine;
    startup_SetTrace(main_Trace);
    return startup_Run(STARTUP_ALL, 0);
}

// ---------------------------------------------------------------- the program's own start-up steps
// The start-up table (startup.cpp) calls these in its order; each returns 1
// when start-up may go on.

int main_StartCommandLine(void) {
    cmdline_Init();
    cmdline_Parse(mainData.commandLine);
    mainData.frameWidth = 2 * (GetSystemMetrics(SM_CXEDGE) + GetSystemMetrics(SM_CXBORDER));
    mainData.frameHeight =
        GetSystemMetrics(SM_CYCAPTION) + 2 * (GetSystemMetrics(SM_CYEDGE) + GetSystemMetrics(SM_CYBORDER));
    gameloop_SetState(MAIN_STATE_INIT);
    if (!mainData.title[0]) str_SafeCopy(mainData.title, ORU_PRODUCT_TITLE, sizeof(mainData.title));
    return 1;
}

int main_StartDataFolder(void) {
    if (!main_EnterDataFolder()) return 0;
    char folder[MAX_PATH + 1];
    DWORD length = GetCurrentDirectory(sizeof(folder), folder);
    // A folder too long for the error log's path keeps the names relative.
    if (length && length < sizeof(folder) && length + strlen("/exception.txt") < (size_t)ERROR_PATH_SIZE) {
        str_SafeSprintf(program.crashReportPath, sizeof(program.crashReportPath), "%s/exception.txt", folder);
        str_SafeSprintf(program.errorLogPath, sizeof(program.errorLogPath), "%s/errors.txt", folder);
    }
    return 1;
}

int main_StartVersion(void) {
    mainData.versionMinor = ORU_FILE_VERSION_MINOR;
    mainData.versionBuild = ORU_FILE_VERSION_BUILD;
    mainData.versionRevision = ORU_FILE_VERSION_REVISION;
    char exeDate[64] = "";
    sysinfo_GetExeDate(exeDate, sizeof(exeDate));
    str_SafeSprintf(mainData.versionText, sizeof(mainData.versionText), "%i.%i.%i", mainData.versionMinor,
                    mainData.versionBuild, mainData.versionRevision);
    str_SafeSprintf(mainData.windowTitle, sizeof(mainData.windowTitle), "%s v%i.%i.%i (%s)", mainData.title,
                    mainData.versionMinor, mainData.versionBuild, mainData.versionRevision, exeDate);
    return 1;
}

int main_StartStickyKeys(void) {
    STICKYKEYS keys = {sizeof(STICKYKEYS), 0};
    SystemParametersInfo(SPI_GETSTICKYKEYS, sizeof(keys), &keys, 0);
    mainData.savedStickyKeys = keys.dwFlags;
    keys.dwFlags = 0;
    SystemParametersInfo(SPI_SETSTICKYKEYS, sizeof(keys), &keys, SPIF_SENDCHANGE);
    return 1;
}

int main_StartSettingsNames(void) {
    registry_SetNames(ORU_COMPANY_NAME, ORU_PRODUCT_TITLE, "1");
    return 1;
}

int main_StartWindow(void) { return mainwnd_Create(mainData.instance); }

int main_StartRandom(void) {
    srand(timeGetTime());
    rand_Seed(0, timeGetTime());
    rand_Seed(1, timeGetTime());
    return 1;
}

int main_StartErrorReporter(void) {
    // Warnings and missing data are logged and said on standard error too, so
    // that a picture, font sheet or material that fails to load is never
    // silent. Debug notes are not logged: a clean start writes no errors.txt.
    const uint32_t flags = ERROR_GAME_FLAGS | ERRF_LOG_LEVEL2 | ERRF_LOG_LEVEL3 | ERRF_SHOW_LEVEL2 | ERRF_SHOW_LEVEL3;
    // The log of an earlier run goes, so that what errors.txt holds is always
    // this run's: a clean run leaves none rather than an old one.
    remove(program.errorLogPath);
    error_Init(main_ErrorMessageBox, main_FatalExit, program.errorLogPath, flags, mainData.windowTitle);
    error_SetExceptionInfo(mainData.windowTitle, main_PrintCrashInfo);
    return 1;
}

int main_StartConfig(void) {
    if (!config_Init()) return 0;
    mainwnd_FitToMode();
    return 1;
}

// A default profile made at this start takes its names from the text table.
int main_StartProfileNames(void) {
    if (playerprofile_CreatedDefault())
        playerprofile_SetDefaultTexts(text_GetTextOr(TEXT_DEFAULT_PROFILE_NAME_ID, "Player"));
    return 1;
}

int main_StartDevice(void) {
    const VideoConfig* video = config_GetData();
    if (!d3d_Init(mainData.window, 0, video->adapter, 0, video->videoMode)) return 0;
    return 1;
}

// Full screen with the configured gamma, once the device's shutdown is on the list.
int main_StartFullScreen(void) {
    const VideoConfig* video = config_GetData();
    mainData.fullScreen = 1;
    SetWindowPos(mainData.window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    d3d_ToggleFullscreen();
    float gamma = (float)video->gamma * 0.01f;
    d3d_SetGamma(gamma, gamma, gamma, 1);
    movie_PaintBlack(mainData.window);
    return 1;
}

int main_StartVisuals(void) {
    gblock_InitGraphics(nullptr);
    phandler_SetTimeSource(main_Time32);
    pemitter_SetTimeSource(main_Time32);
    pemitter_SetGroundHeightFunc(main_TerrainHeight);
    pemitter_Update(nullptr);
    return 1;
}

int main_StartToolkit(void) {
    rwin_Init();
    RWinDesc rootDesc;
    memset(&rootDesc, 0, sizeof(rootDesc));
    rootDesc.proc = mainwnd_RootWindowProc;
    rwin_CreateMainWindow(mainData.window, &rootDesc);
    rwin_SetClipboardReader(rwin_ReadClipboard);
    rwin_SetCursor(0);
    return 1;
}

static HWND main_MovieWindow(void) { return mainData.window; }
static void main_MovieLayout(RECT* rect) { rwin_GetLayoutRect(rect); }
static int main_MovieBeyondStartup(void) { return main_GetState() > MAIN_STATE_INIT; }

void main_MovieEntries(MovieImports* imports) {
    *imports = {main_MovieWindow, main_MovieLayout, main_MovieBeyondStartup};
}

// The start-up's movies; with ORU_FAST_START they end at their first frame
// (the last with go-to-end), as the player's skip-movies choice makes them.
static int main_PlayStartupMovie(const char* name, int goToEnd) {
    PlayerProfile* profile = playerprofile_GetCurrent();
    uint32_t skip = profile->optionsA & PLAYERPROFILE_SKIP_MOVIES;
    if (main_FastStart()) profile->optionsA |= PLAYERPROFILE_SKIP_MOVIES;
    int goOn = movie_Play(name, goToEnd);
    profile = playerprofile_GetCurrent();
    profile->optionsA = (profile->optionsA & ~PLAYERPROFILE_SKIP_MOVIES) | skip;
    // The movie took the window's close; it is the program's all the same, so
    // the start-up it cuts short ends as a close does.
    if (!goOn) main_RequestNewState(MAIN_STATE_QUIT);
    return goOn;
}

int main_StartLogoMovie(void) {
    if (!main_PlayStartupMovie("Hdg_logo.bik", 1)) return 0;
    program.startupTime = main_Seconds();
    return 1;
}

int main_StartBlackLogo(void) {
    main_WaitUntil(program.startupTime + 2.0);
    mainpics_ShowBlackLogo();
    program.startupTime = main_Seconds();
    return 1;
}

int main_StartSockets(void) {
    if (!dsock_Init(mainData.window)) return 0;  // networked play is unavailable, start-up goes on
    mainData.localAddress = dsock_GetLocalAddress();
    return 1;
}

int main_StartPortraitScene(void) { return c3_CreatePortraitScene(); }
void main_ShutdownPortraitScene(void) { c3_ReleasePortraitScene(); }
void main_ShutdownP2P(void) { p2p_Shutdown(); }

int main_StartIntroMovie(void) {
    main_WaitUntil(program.startupTime + 2.0);
    return main_PlayStartupMovie("intro.bik", 0);
}

int main_StartSplash(void) {
    mainpics_ShowSplashScreen();
    mainData.splashTime = main_Seconds();
    return 1;
}

int main_StartAlerts(void) { return sysmsg_Init(main_Time32); }

int main_StartFrontEndRequest(void) {
    main_RequestNewState(MAIN_STATE_FRONTEND);
    POINT cursor;
    if (GetCursorPos(&cursor)) SetCursorPos(cursor.x, cursor.y);
    return 1;
}

// ---------------------------------------------------------------- shutdown

/*
main_Shutdown

Runs once. The guard is set before the first step, so that a report raised
while shutting down (whose quit callback comes back here) does not start the
sequence again.
*/
void main_Shutdown(void) {
    if (mainData.shutdownDone) return;
    mainData.shutdownDone = 1;
    main_Trace("shutdown", "begin");
    miles_Shutdown();
    if (mainData.timerId) {
        KillTimer(mainData.window, mainData.timerId);
        mainData.timerId = 0;
    }
    if (gameloop_GetState() == MAIN_STATE_MISSION) {
        gameloop_SetState(MAIN_STATE_ENDMISSION);
        mission_EndMission();
        main_Trace("shutdown", "endmission");
    }
    const MainGameOps& gameOps = *gameloop_GetOps();
    if (gameOps.p2pIsSessionActive && gameOps.p2pIsSessionActive() && gameOps.p2pEndSession) {
        gameOps.p2pEndSession();
        main_Trace("shutdown", "endsession");
    }
    config_SetFullScreen(mainData.fullScreen);
    config_SaveConfigData();
    d3d_DestroyAllD3DCursors();
    shutdown_RunAll();
    if (mainData.blackBrush) {
        DeleteObject(mainData.blackBrush);
        mainData.blackBrush = nullptr;
    }
    STICKYKEYS keys = {sizeof(STICKYKEYS), mainData.savedStickyKeys & ~(DWORD)SKF_STICKYKEYSON};
    SystemParametersInfo(SPI_SETSTICKYKEYS, sizeof(keys), &keys, SPIF_SENDCHANGE);
    main_Trace("shutdown", "end");
}

// ---------------------------------------------------------------- error and crash hooks

int main_ErrorMessageBox(const char* text, const char* caption, int level, uint32_t flags) {
    if ((flags & ERRC_NO_DISPLAY) || level == ERROR_LEVEL_INGAME) return 1;
    // Warnings and missing data go to standard error (and the log) without a box.
    if ((level == ERROR_LEVEL_WARNING || level == ERROR_LEVEL_ASSET) && !(flags & ERRC_FORCE_DISPLAY)) {
        fprintf(stderr, "ORU: %s: %s\n", caption ? caption : "", text ? text : "");
        return 1;
    }
    int switched = 0;
    if (mainData.fullScreen && d3d_GetData()->device && !d3d_IsWindowed()) {
        mainwnd_ToggleFullscreen();
        switched = 1;
    }
    int result = MessageBox(mainData.window, text, caption, (flags & 0xFFFFFE) | MB_OKCANCEL);
    if (switched) mainwnd_ToggleFullscreen();
    return result;
}

void main_PrintCrashInfo(FILE* stream) {
    if (!stream) return;
    fprintf(stream, "MainData\n");
    int32_t state = gameloop_GetState();
    fprintf(stream, "  State    %i\n", state);
    fprintf(stream, "\n");
    if (state == MAIN_STATE_LOADMISSION || state == MAIN_STATE_MISSION || state == MAIN_STATE_ENDMISSION) {
        const MissionSetup* setup = missionsetup_Get();
        char name[sizeof(setup->fileName) + 1];
        memcpy(name, setup->fileName, sizeof(setup->fileName));
        name[sizeof(setup->fileName)] = 0;
        fprintf(stream, "MissionData\n");
        fprintf(stream, "  Mission %s\n", name);
        fprintf(stream, "  Type    %i\n", setup->missiontype);
        fprintf(stream, "\n");
    }
}

// ---------------------------------------------------------------- small operations

uint32_t main_GetDataChecksum(void) { return gameloop_GetDataChecksum(); }

void main_ResetDevice(void) {
    d3d_ResetDevice();
    if (!d3d_IsWindowed()) {
        float gamma = (float)config_GetData()->gamma * 0.01f;
        d3d_SetGamma(gamma, gamma, gamma, 1);
    }
}

// The link to the game host is gone: the mission-end popup that says so.
void main_ShowDisconnectPopup(void) { missionend_ShowPopup(MISSIONEND_HOST_LOST, 0, 0); }
