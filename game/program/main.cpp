// The game program (see main.h).
//
// Everything runs on the main thread. WinMain starts the modules in one fixed
// order, each registering its shutdown on the shutdown list right after it
// starts, then turns the main loop: drain the window messages, turn elapsed
// tick-clock time into 10 ms ticks (at most 100 per turn), draw once, wait at
// most 5 ms for input. A tick runs the per-tick work, as many frame steps as
// the game-frame period allows, and applies at most one requested main state.
//
// The shutdown sequence runs once, whichever way the program ends: the quit
// state, a failed start-up, the error reporter's quit callback or a crash.
// Modules that are not part of the program yet are reached through
// MainGameOps, which those modules fill when they start.
#include "game/program/main.h"
#include "game/program/startup.h"

#include "game/play/bmsload.h"
#include "game/play/gameframe.h"
#include "game/play/missionsetup.h"
#include "game/play/gamestate.h"
#include "game/sim/dcb.h"
#include "game/sim/dcbs.h"
#include "game/sim/formation.h"
#include "game/play/mission.h"
#include "game/net/p2p.h"
#include "game/play/player.h"
#include "game/play/server.h"
#include "game/sim/teammgr.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "game/ui/c3.h"
#include "shared/data/campaign.h"
#include "game/program/config.h"
#include "game/ui/console.h"
#include "game/net/dsock.h"
#include "game/frontend/frontend.h"
#include "game/online/lobby.h"
#include "game/frontend/options.h"
#include "shared/data/playerprofile.h"
#include "game/ui/rwin.h"
#include "game/ui/rwindraw.h"
#include "game/ui/rwinedit.h"
#include "game/ui/rwinlayout.h"
#include "game/ui/rwinmenu.h"
#include "game/ui/rwinutil.h"
#include "game/ui/rwintest.h"
#include "game/ui/sysmsg.h"
#include "game/online/tarn.h"
#include "platform/win32/windlg.h"
#include "platform/win32/wingdi.h"
#include "platform/win32/wininstance.h"
#include "platform/win32/winmsgbox.h"
#include "platform/win32/winsys.h"
#include "platform/win32/winsysparam.h"
#include "platform/win32/wintime.h"
#include "shared/data/objdef.h"
#include "shared/data/upgrade.h"
#include "shared/data/buildtree.h"
#include "shared/data/exp.h"
#include "shared/data/spells.h"
#include "shared/data/equipment.h"
#include "shared/data/combattables.h"
#include "shared/data/attrib.h"
#include "shared/world/animcontrol.h"
#include "shared/core/binfile.h"
#include "shared/core/cmdline.h"
#include "shared/render/d3d.h"
#include "shared/render/d3dshot.h"
#include "shared/data/desc.h"
#include "shared/core/error.h"
#include "shared/core/except.h"
#include "shared/core/file.h"
#include "shared/render/fontmgr.h"
#include "shared/render/gamemsg.h"
#include "shared/world/gblock.h"
#include "shared/core/mem.h"
#include "shared/render/materiallist.h"
#include "shared/core/matrix.h"
#include "shared/sound/miles.h"
#include "shared/world/modeldata.h"
#include "shared/world/modelmgr.h"
#include "shared/sound/movie.h"
#include "shared/world/particle.h"
#include "shared/world/pemitter.h"
#include "shared/world/phandler.h"
#include "shared/render/primitive.h"
#include "shared/core/profile.h"
#include "shared/core/rand.h"
#include "shared/core/registry.h"
#include "shared/render/scene.h"
#include "shared/core/shutdown.h"
#include "shared/sound/sound.h"
#include "shared/core/str.h"
#include "shared/core/sysinfo.h"
#include "shared/data/team.h"
#include "shared/world/terrain.h"
#include "shared/core/text.h"
#include "shared/render/texturemgr.h"
#include "shared/core/timers.h"
#include "shared/core/tolangd.h"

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
MainGameOps gameOps;
MainClockFn tickClock = GetTickCount;
void (*frameHook)(void);

char trace[MAIN_TRACE_SIZE][48];
int traceCount;

// The crash report and the error log name the data folder in full once it is
// known: a module may have another folder current when the program fails
// (the archives' "tlm" while they open).
char crashReportPath[MAX_PATH + 16] = "exception.txt";
char errorLogPath[ERROR_PATH_SIZE] = "errors.txt";

constexpr int kIconResources[3] = {102, 136, 137};
constexpr int kFrontEndConsoleWindow = 120;
constexpr int kRootCommand = 102;
constexpr int kRootKey = 119;
constexpr int kConsoleKey = 96;

void main_Trace(const char* kind, const char* name) {
    if (traceCount >= MAIN_TRACE_SIZE) return;
    str_SafeSprintf(trace[traceCount++], sizeof(trace[0]), "%s:%s", kind, name);
}

int main_EnvSet(const char* name) {
    const char* value = getenv(name);
    return value && *value && strcmp(value, "0") != 0;
}

int main_FastStart(void) { return main_EnvSet("ORU_FAST_START"); }

// A close asked for by a signal or the window, applied or still on its way.
int main_CloseRequested(void) {
    return mainData.requestedState == MAIN_STATE_QUIT || mainData.state == MAIN_STATE_QUIT || winuser_SignalPending();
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

// The window layer's operations for centring windows (a null window is the desktop).
int main_GetRectOp(void* window, SysinfoRect* rect) {
    RECT r;
    if (window) {
        if (!GetWindowRect((HWND)window, &r)) return 0;
    } else {
        r = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    }
    *rect = {r.left, r.top, r.right, r.bottom};
    return 1;
}

int main_MoveOp(void* window, int32_t x, int32_t y, int32_t width, int32_t height, int repaint) {
    return MoveWindow((HWND)window, x, y, width, height, repaint);
}

float main_TerrainHeight(float x, float y, int withWater) { return terrain_GetHeight(x, y, withWater); }

// Profiler states by their names in the profiler's table.
int main_ProfileState(const char* name) {
    for (int i = 0; i < PROFILE_STATES; i++)
        if (strcmp(profile_GetStateName(i), name) == 0) return i;
    return 0;
}
struct ProfileIds {
    int update, basic, c3, render, rwin, phandler, pemitter, playerUpdate, dcbUpdate, missionUpdate;
};
const ProfileIds& main_Profile(void) {
    static const ProfileIds ids = {
        main_ProfileState("main_Update()"),     main_ProfileState("Basic"),
        main_ProfileState("c3_Update()"),       main_ProfileState("main_Render()"),
        main_ProfileState("rwin render"),       main_ProfileState("phandler_Update()"),
        main_ProfileState("pemitter_Update()"), main_ProfileState("player_Update()"),
        main_ProfileState("dcb_Update()"),      main_ProfileState("mission_Update()"),
    };
    return ids;
}

const DialogItem aboutItems[] = {
    {"STATIC", "", 1000, 7, 7, 226, 10, 0},
    {"STATIC", "", 1001, 7, 21, 226, 30, 0},
    {"STATIC", "", 1002, 7, 55, 226, 10, 0},
    {"BUTTON", "OK", IDOK, 95, 72, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
};
const DialogTemplate aboutDialog = {
    MAIN_DLG_ABOUT,
    "About",
    DS_MODALFRAME | WS_CAPTION | WS_SYSMENU,
    0,
    0,
    240,
    93,
    aboutItems,
    (int)(sizeof(aboutItems) / sizeof(aboutItems[0])),
};

int32_t main_Time32(void) { return main_GetFrameCounter(); }
}  // namespace

// ---------------------------------------------------------------- records

const MainData* main_GetData(void) { return &mainData; }
MainData* main_GetDataForTest(void) { return &mainData; }
void main_SetState(int32_t state) { mainData.state = state; }
int32_t main_GetState(void) { return mainData.state; }
int32_t main_GetRequestedState(void) { return mainData.requestedState; }
int main_IsPaused(void) { return mainData.paused; }
double main_GetSplashTime(void) { return mainData.splashTime; }
int32_t main_GetTicksThisSecond(void) { return mainData.ticksThisSecond; }
int32_t main_GetTickCounter(void) { return mainData.tickCounter; }
int32_t main_GetFrameCounter(void) { return mainData.frameStepCounter; }
void main_SetGameOps(const MainGameOps* ops) { gameOps = ops ? *ops : MainGameOps{}; }
const MainGameOps* main_GetGameOps(void) { return &gameOps; }
void main_SetClock(MainClockFn clock) { tickClock = clock ? clock : GetTickCount; }
void main_SetFrameHook(void (*hook)(void)) { frameHook = hook; }
int main_GetTraceCount(void) { return traceCount; }
const char* main_GetTrace(int index) { return index >= 0 && index < traceCount ? trace[index] : ""; }

void main_ResetForTest(void) {
    memset(&mainData, 0, sizeof(mainData));
    gameframe_Set(0);
    missionsetup_Reset();
    gameOps = {};
    tickClock = GetTickCount;
    frameHook = nullptr;
    traceCount = 0;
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
    if (instance_Begin(mainData.title) == 0) return 0;
    SetUnhandledExceptionFilter(main_ExceptionFilter);
    WinMainRun run = {instance, commandLine, 1};
    main_RunGuarded(main_Body, &run);
    return run.result;
}

void main_RunGuarded(void (*body)(void*), void* arg) {
    if (winexcept_Try(body, arg, main_GuardFilter, nullptr, nullptr) != 0) main_ExceptionHandler();
}

long main_ExceptionFilter(EXCEPTION_POINTERS* pointers) {
    return except_WriteReport(crashReportPath, pointers, 0) ? EXCEPTION_EXECUTE_HANDLER : EXCEPTION_CONTINUE_SEARCH;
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
int main_CreateWindow(HINSTANCE instance) {
    mainData.blackBrush = CreateSolidBrush(RGB(0, 0, 0));
    HICON icon = LoadIcon(instance, MAKEINTRESOURCE(kIconResources[timeGetTime() % 3]));
    WNDCLASSEX wc;
    memset(&wc, 0, sizeof(wc));
    wc.cbSize = sizeof(wc);
    wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = main_WndProc;
    wc.hInstance = instance;
    wc.hIcon = icon;
    wc.hIconSm = icon;
    wc.hbrBackground = mainData.blackBrush;
    wc.lpszClassName = mainData.title;
    if (!RegisterClassEx(&wc)) {
        REPORT(ERROR_LEVEL_ERROR, "main_Init(): the window class could not be registered");
        return 0;
    }
    mainData.window = CreateWindowEx(0, mainData.title, mainData.windowTitle, WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
                                     CW_USEDEFAULT, CW_USEDEFAULT, 800 + mainData.frameWidth,
                                     600 + mainData.frameHeight, nullptr, nullptr, instance, nullptr);
    if (!mainData.window) {
        REPORT(ERROR_LEVEL_ERROR, "main_Init(): the game window could not be created");
        return 0;
    }
    ShowWindow(mainData.window, SW_SHOW);
    instance_SetWindow(mainData.window);
    winuser_CloseOnSignals(mainData.window);
    sysinfo_SetWindowOps(main_GetRectOp, main_MoveOp);
    config_SetParentWindow(mainData.window);
    InitCommonControls();
    return 1;
}

/*
main_EnterDataFolder

The data folder becomes the current directory: ORU_DATA, else the program's
own folder. A folder named by ORU_DATA that cannot be entered ends start-up
(0): running on with another folder's data would hide the mistake. The
error reporter is not started yet, so this says it on standard error.
*/
int main_EnterDataFolder(void) {
    char folder[MAX_PATH + 1];
    const char* data = getenv("ORU_DATA");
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

// Windows other than 800 x 600 are moved to the mode's size and centred.
void main_FitWindowToMode(void) {
    int32_t width, height;
    if (!config_GetModeSize(&width, &height) || (width == 800 && height == 600)) return;
    ShowWindow(mainData.window, SW_HIDE);
    MoveWindow(mainData.window, 0, 0, width + mainData.frameWidth, height + mainData.frameHeight, FALSE);
    sysinfo_CenterWindow(mainData.window, nullptr, 0);
    ShowWindow(mainData.window, SW_SHOW);
    movie_PaintBlack(mainData.window);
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

namespace {
double startupTime;  // when the last start-up picture went up (seconds)
}  // namespace

int main_StartCommandLine(void) {
    cmdline_Init();
    cmdline_Parse(mainData.commandLine);
    mainData.frameWidth = 2 * (GetSystemMetrics(SM_CXEDGE) + GetSystemMetrics(SM_CXBORDER));
    mainData.frameHeight =
        GetSystemMetrics(SM_CYCAPTION) + 2 * (GetSystemMetrics(SM_CYEDGE) + GetSystemMetrics(SM_CYBORDER));
    mainData.state = MAIN_STATE_INIT;
    if (!mainData.title[0]) str_SafeCopy(mainData.title, ORU_PRODUCT_TITLE, sizeof(mainData.title));
    return 1;
}

int main_StartDataFolder(void) {
    if (!main_EnterDataFolder()) return 0;
    char folder[MAX_PATH + 1];
    DWORD length = GetCurrentDirectory(sizeof(folder), folder);
    // A folder too long for the error log's path keeps the names relative.
    if (length && length < sizeof(folder) && length + strlen("/exception.txt") < (size_t)ERROR_PATH_SIZE) {
        str_SafeSprintf(crashReportPath, sizeof(crashReportPath), "%s/exception.txt", folder);
        str_SafeSprintf(errorLogPath, sizeof(errorLogPath), "%s/errors.txt", folder);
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

int main_StartWindow(void) { return main_CreateWindow(mainData.instance); }

int main_StartRandom(void) {
    srand(timeGetTime());
    rand_Seed(0, timeGetTime());
    rand_Seed(1, timeGetTime());
    return 1;
}

int main_StartErrorReporter(void) {
    error_Init(main_ErrorMessageBox, main_FatalExit, errorLogPath, ERROR_GAME_FLAGS, mainData.windowTitle);
    error_SetExceptionInfo(mainData.windowTitle, main_PrintCrashInfo);
    return 1;
}

int main_StartConfig(void) {
    if (!config_Init()) return 0;
    main_FitWindowToMode();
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
    rootDesc.proc = main_RootWindowProc;
    rwin_CreateMainWindow(mainData.window, &rootDesc);
    rwin_SetClipboardReader(rwin_ReadClipboard);
    rwin_SetCursor(0);
    return 1;
}

int main_StartLogoMovie(void) {
    if (!movie_Play("Hdg_logo.bik", 1)) return 0;
    startupTime = main_Seconds();
    return 1;
}

int main_StartBlackLogo(void) {
    main_WaitUntil(startupTime + 2.0);
    main_ShowBlackLogo();
    startupTime = main_Seconds();
    return 1;
}

int main_StartSockets(void) {
    if (!dsock_Init(mainData.window)) return 0;  // networked play is unavailable, start-up goes on
    mainData.localAddress = dsock_GetLocalAddress();
    return 1;
}

int main_StartPortraitScene(void) { return c3_InitPortraitScene(); }
void main_ShutdownPortraitScene(void) { c3_ShutdownPortraitScene(); }
void main_ShutdownP2P(void) { p2p_Shutdown(); }

int main_StartIntroMovie(void) {
    main_WaitUntil(startupTime + 2.0);
    return movie_Play("intro.bik", 0);
}

int main_StartSplash(void) {
    main_ShowSplashScreen();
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
    if (mainData.state == MAIN_STATE_MISSION) {
        mainData.state = MAIN_STATE_ENDMISSION;
        mission_EndMission();
        main_Trace("shutdown", "endmission");
    }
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
    int switched = 0;
    if (mainData.fullScreen && d3d_GetData()->device && !d3d_IsWindowed()) {
        main_ToggleFullscreen();
        switched = 1;
    }
    int result = MessageBox(mainData.window, text, caption, (flags & 0xFFFFFE) | MB_OKCANCEL);
    if (switched) main_ToggleFullscreen();
    return result;
}

void main_PrintCrashInfo(FILE* stream) {
    if (!stream) return;
    fprintf(stream, "MainData\n");
    fprintf(stream, "  State    %i\n", mainData.state);
    fprintf(stream, "\n");
    if (mainData.state == MAIN_STATE_LOADMISSION || mainData.state == MAIN_STATE_MISSION ||
        mainData.state == MAIN_STATE_ENDMISSION) {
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

int main_RequestQuit(void) {
    main_RequestNewState(MAIN_STATE_QUIT);
    return 1;
}

RWin* main_ShowExitMenu(int x, int y) {
    RWinDesc desc;
    memset(&desc, 0, sizeof(desc));
    desc.flags = RWF_VISIBLE;
    desc.x = x;
    desc.y = y;
    RWin* menu = rwin_CreateWindow(RWIN_KIND_POPUPMENU, &desc);
    if (!menu) return nullptr;
    if (mainData.state == MAIN_STATE_MISSION)
        rwin_SendMessage(menu, RWIN_MSG_ADDMENUITEM, (int64_t)(intptr_t) "Exit Mission", 2);
    rwin_SendMessage(menu, RWIN_MSG_ADDMENUITEM, (int64_t)(intptr_t) "Exit Program", 1);
    return menu;
}

int main_IsNetworkGame(void) { return gameOps.p2pIsSessionActive ? gameOps.p2pIsSessionActive() : 0; }

/*
main_GetDataChecksum

The sum of the parse checksums of the experience kill table, upgrades.tab,
objdef.tab, Spells.tab and megaspells.tab, and of the math tables: peers
with different data refuse each other when they join.
*/
uint32_t main_GetDataChecksum(void) {
    uint32_t sum = exp_GetChecksum();
    sum += upgrade_GetChecksum();
    sum += objdef_GetChecksum();
    sum += spells_GetChecksum();
    sum += spells_GetMegaChecksum();
    sum += matrix_TableChecksum();
    return sum;
}

void main_ResetDevice(void) {
    d3d_ResetDevice();
    if (!d3d_IsWindowed()) {
        float gamma = (float)config_GetData()->gamma * 0.01f;
        d3d_SetGamma(gamma, gamma, gamma, 1);
    }
}

void main_ToggleFullscreen(void) {
    int inMission = mainData.state == MAIN_STATE_MISSION;
    if (inMission) {
        c3_ResetCursorMode();
        terrain_ReleaseDeviceBuffers();
    }
    d3d_ToggleFullscreen();
    if (inMission) terrain_RestoreDeviceBuffers();
    mainData.fullScreen = !d3d_IsWindowed();
    if (mainData.fullScreen) {
        float gamma = (float)config_GetData()->gamma * 0.01f;
        d3d_SetGamma(gamma, gamma, gamma, 1);
    }
}

void main_SetPaused(int flag) {
    if (mainData.state != MAIN_STATE_MISSION || main_IsNetworkGame()) return;
    mainData.paused = flag != 0;
}

// ---------------------------------------------------------------- pictures

namespace {
// The splash's two texts: the wrap width of the first, their x offset in the
// picture, and the toolkit's font slots they are drawn in.
struct SplashTexts {
    int wrapWidth, offsetX;
    int fonts[2];
};
constexpr uint32_t kSplashTextFlags = 0x41;

/*
main_DrawSplashTexts

Text 720 wrapped to the picture's text width, its last line 38 pixels above
the version line; the version line (text 803) 32 pixels above the root's
bottom, both measured from the picture's top as the layouts were drawn.
*/
void main_DrawSplashTexts(const SplashTexts& texts, const RECT& picture) {
    RWin* root = rwin_GetRootWindow();
    if (!root) return;
    int bottom = root->y + root->height, right = root->x + root->width;
    int x = picture.left + texts.offsetX;
    const RWinWrapLayout* about =
        rwin_WrapText(texts.fonts[0], text_GetTextOr(TEXT_ABOUT_ID, mainData.title), texts.wrapWidth, 0);
    int y = bottom - about->totalHeight - picture.top - 38;
    for (int i = 0; i < about->lineCount; i++)
        rwin_DrawText(nullptr, texts.fonts[0], about->lines[i], x, y + i * about->lineHeight, 0xFFFFFFFFu,
                      kSplashTextFlags);
    // The text is data: its "%s" is replaced here, never handed to a formatter.
    const char* form = text_GetTextOr(TEXT_SPLASH_VERSION_ID, "Version %s");
    const char* at = strstr(form, "%s");
    char version[128];
    if (at)
        str_SafeSprintf(version, sizeof version, "%.*s%s%s", (int)(at - form), form, mainData.versionText, at + 2);
    else
        str_SafeCopy(version, form, sizeof version);
    const RWinWrapLayout* lines = rwin_WrapText(texts.fonts[1], version, right, 0);
    y = bottom - picture.top - 32;
    for (int i = 0; i < lines->lineCount; i++)
        rwin_DrawText(nullptr, texts.fonts[1], lines->lines[i], x, y + i * lines->lineHeight, 0xFFFFFFFFu,
                      kSplashTextFlags);
}

/*
main_ShowPicture

Draws one frame with the picture centred in the layout rectangle at its own
size, and the splash texts over it when given. Nothing is drawn when the
texture is missing or the frame cannot begin. Returns the picture's
rectangle through rect.
*/
int main_ShowPicture(const char* name, RECT* rect, const SplashTexts* texts) {
    TmTexture* texture = texturemgr_GetTexture(name, 0, 0, 8);
    if (!texture) return 0;
    RECT layout;
    rwin_GetLayoutRect(&layout);
    int x = layout.left + (layout.right - layout.left - texture->width) / 2;
    int y = layout.top + (layout.bottom - layout.top - texture->height) / 2;
    *rect = {x, y, x + texture->width, y + texture->height};
    int drawn = 0;
    if (d3d_BeginFrame()) {
        primitive_DrawTexturedQuad2D((float)x, (float)y, (float)texture->width, (float)texture->height, 0.0f, 0.0f,
                                     1.0f, 1.0f, texture, 0, 0xFFFFFFFF, 5, 6);
        if (texts) main_DrawSplashTexts(*texts, *rect);
        primitive_Flush();
        d3d_EndFrame();
        drawn = 1;
    }
    tmtexture_Release(texture);
    texturemgr_RemoveTexture(texture);
    return drawn;
}
}  // namespace

void main_ShowSplashScreen(void) {
    RECT layout;
    rwin_GetLayoutRect(&layout);
    int w = layout.right - layout.left, h = layout.bottom - layout.top;
    const char* suffix = "1600x1200.tga";
    SplashTexts texts = {1040, 750, {2, 0}};
    if (w < 1024 || h < 768) {
        suffix = "800x600.tga";
        texts = {520, 388, {1, 2}};
    } else if (w < 1280 || h < 1024) {
        suffix = "1024x768.tga";
        texts = {666, 481, {1, 2}};
    } else if (w < 1600 || h < 1200) {
        suffix = "1280x1024.tga";
        texts = {818, 607, {1, 2}};
    }
    char name[64];
    str_SafeSprintf(name, sizeof(name), "interface\\KestsALL_%s", suffix);
    int alpha = rwin_GetRootAlpha();
    rwin_SetRootAlpha(255);
    RECT picture;
    main_ShowPicture(name, &picture, &texts);
    rwin_SetRootAlpha(alpha);
}

void main_ShowBlackLogo(void) {
    RECT picture;
    main_ShowPicture("interface\\BlackLogoTest_8-12-03.tga", &picture, nullptr);
}

intptr_t main_AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        sysinfo_CenterWindow(dialog, mainData.window, 0);
        SetDlgItemText(dialog, 1000, mainData.windowTitle);
        SetDlgItemText(dialog, 1001, text_GetTextOr(TEXT_ABOUT_ID, mainData.title));
        SetDlgItemText(dialog, 1002, str_Format("%s, %s", __DATE__, __TIME__));
        return 1;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, LOWORD(wParam));
            return 1;
        }
        return 0;
    default: return 0;
    }
}

// ---------------------------------------------------------------- window procedures

int64_t main_RootWindowProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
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

void main_OnChar(uint32_t character) {
    if (mainData.state == MAIN_STATE_FRONTEND && !console_IsOpen() && character == '\r') {
        RWin* entry = rwin_FindWindowByGlobalID(kFrontEndConsoleWindow);
        if (entry && rwin_IsWindowVisible(entry) && rwin_GetFocus() != entry) {
            rwin_SetFocus(entry);
            return;
        }
    }
    if (mainData.state == MAIN_STATE_FRONTEND && frontend_HandleChar(character)) return;
    rwin_HandleWindowsMessage(WM_CHAR, character, 0);
}

LRESULT main_WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DESTROY: PostQuitMessage(0); return 0;
    case WM_SIZE:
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
    case WM_PAINT: main_Render(); break;
    case WM_CLOSE: main_RequestNewState(MAIN_STATE_QUIT); return 0;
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
        if (mainData.state == MAIN_STATE_FRONTEND) {
            if (!frontend_HandleKeyDown((uint32_t)wParam, (uint32_t)lParam))
                rwin_HandleWindowsMessage(message, wParam, lParam);
        } else if (mainData.state == MAIN_STATE_MISSION) {
            if (!c3_HandleKeyDown((uint32_t)wParam, (uint32_t)lParam))
                rwin_HandleWindowsMessage(message, wParam, lParam);
        } else {
            rwin_HandleWindowsMessage(message, wParam, lParam);
        }
        break;
    case WM_KEYUP:
        if (wParam == VK_SNAPSHOT) {
            d3d_ScreenShot(0, 0, nullptr);
        } else if (!(mainData.state == MAIN_STATE_MISSION && c3_HandleKeyUp((uint32_t)wParam, (uint32_t)lParam))) {
            rwin_HandleWindowsMessage(message, wParam, lParam);
        }
        break;
    case WM_CHAR: main_OnChar((uint32_t)wParam); break;
    case WM_SYSKEYDOWN:
        if ((uintptr_t)lParam & ((uintptr_t)1 << 29 | (uintptr_t)1 << 30))
            return DefWindowProc(window, message, wParam, lParam);
        if (!(mainData.state == MAIN_STATE_MISSION && c3_HandleSysKeyDown((uint32_t)wParam, (uint32_t)lParam)))
            rwin_HandleWindowsMessage(message, wParam, lParam);
        return 0;
    case WM_SYSKEYUP: return 0;
    case WM_SYSCHAR:
        if (!(mainData.state == MAIN_STATE_MISSION && c3_HandleSysChar((uint32_t)wParam, (uint32_t)lParam)))
            rwin_HandleWindowsMessage(message, wParam, lParam);
        break;
    case WM_COMMAND:
        if (LOWORD(wParam) == MAIN_CMD_ABOUT) {
            windlg_RegisterTemplate(&aboutDialog);
            DialogBoxParam(mainData.instance, MAKEINTRESOURCE(MAIN_DLG_ABOUT), window, main_AboutDlgProc, 0);
        }
        break;
    case WM_SYSCOMMAND: {
        UINT command = (UINT)(wParam & 0xFFF0);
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
    case WM_MUSIC_STREAM_DONE: c3_StartNextMusicTrack(); break;
    case WM_VOICE_SAMPLE_DONE: miles_RestoreVolumes(); break;
    default: break;
    }
    return DefWindowProc(window, message, wParam, lParam);
}

// ---------------------------------------------------------------- main loop

/*
main_RequestNewState

One request at a time, except that a quit replaces any request still
pending (start-up's own front-end request, say): a close is never lost.
Once a quit is pending, other requests are dropped without a word.
*/
int main_RequestNewState(int32_t state) {
    if (mainData.requestedState == MAIN_STATE_QUIT) return state == MAIN_STATE_QUIT;
    if (mainData.requestedState && state != MAIN_STATE_QUIT) {
        REPORT(ERROR_LEVEL_WARNING, "main_RequestNewState(): Not ready for new state");
        return 0;
    }
    mainData.requestedState = state;
    return 1;
}

void main_StartClock(void) {
    mainData.lastTickTime = tickClock();
    mainData.tickAccumulator = 0;
    mainData.framePeriodAccumulator = 0;
    mainData.secondAccumulator = 0;
}

int main_PumpFrame(void) {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) return 0;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    if (mainData.shutdownDone) return 0;

    DWORD now = tickClock();
    DWORD elapsed = now - mainData.lastTickTime;  // unsigned: the 49-day wrap gives the right difference
    if (elapsed > (DWORD)MAIN_TICK_CAP_MS * 1000) elapsed = (DWORD)MAIN_TICK_CAP_MS * 1000;
    mainData.tickAccumulator += (int32_t)elapsed;
    mainData.secondAccumulator += (int32_t)elapsed;
    if (mainData.tickAccumulator > MAIN_TICK_CAP_MS) mainData.tickAccumulator = MAIN_TICK_CAP_MS;

    if (mainData.requestedState == MAIN_STATE_ENDMISSION) main_Render();

    // A tick's time is taken before it runs: a mission load inside the tick
    // turns this loop again and must not run the same 10 ms a second time.
    while (mainData.tickAccumulator >= MAIN_TICK_MS) {
        mainData.tickAccumulator -= MAIN_TICK_MS;
        main_Update();
        if (mainData.shutdownDone) return 0;
    }
    mainData.lastTickTime = now;

    main_Render();

    while (mainData.secondAccumulator > 1000) {
        mainData.ticksThisSecond = 0;
        mainData.frameRate = mainData.framesThisSecond;
        mainData.framesThisSecond = 0;
        profile_EndFrame();
        mainData.secondAccumulator -= 1000;
    }
    return 1;
}

/*
main_FramePeriod

2 x (1000 / speed) in integers in a mission (100 gives 20 ms), 20 ms otherwise
and while a cinematic runs. Speeds are held to 1..1000, so the period is at
least 2 ms: a speed above 1000 would give 0 and a negative one a negative
period, and the frame-step loop would never end.
*/
int32_t main_FramePeriod(int32_t state, int32_t gameSpeed, int cinematic) {
    if (state != MAIN_STATE_MISSION || gameSpeed == 0 || cinematic) return MAIN_FRAME_PERIOD_MS;
    if (gameSpeed < 1) gameSpeed = 1;
    if (gameSpeed > 1000) gameSpeed = 1000;
    int32_t period = 2 * (1000 / gameSpeed);
    return period < 1 ? 1 : period;
}

void main_Update(void) {
    const ProfileIds& ids = main_Profile();
    profile_PushState(ids.update);
    profile_PushState(ids.basic);
    rwin_Update();
    if (gameOps.p2pUpdate) gameOps.p2pUpdate();
    if (mainData.state == MAIN_STATE_FRONTEND) frontend_Update();
    profile_SwitchState(ids.basic, ids.c3);
    c3_Update();
    profile_PopState(ids.c3);

    mainData.framePeriodAccumulator += MAIN_TICK_MS;
    int cinematic = gameOps.cinematicRunning ? gameOps.cinematicRunning() : 0;
    int32_t period = main_FramePeriod(mainData.state, missionsetup_Get()->gameSpeed, cinematic);
    if (mainData.state == MAIN_STATE_MISSION && (mainData.tickCounter & 511) == 511)
        modelmgr_ReleaseUnusedInstances(512);
    while (mainData.framePeriodAccumulator >= period) {
        main_StepFrame();
        mainData.framePeriodAccumulator -= period;
    }
    if (mainData.groupKeyWindow > 0) mainData.groupKeyWindow--;
    tarn_Update();
    profile_PopState(ids.update);
    main_UpdateState();
    mainData.tickCounter++;
    mainData.ticksThisSecond++;
}

void main_StepFrame(void) {
    if (mainData.paused) {
        if (gameOps.updateCameraObjects) gameOps.updateCameraObjects();
        return;
    }
    modelmgr_AdvanceClock();
    if (Scene* scene = Scene_GetCurrent()) {
        float camera[3];
        Scene_GetCameraPosition(scene, camera);
        const ProfileIds& ids = main_Profile();
        profile_PushState(ids.phandler);
        phandler_Update(camera);
        profile_SwitchState(ids.phandler, ids.pemitter);
        pemitter_Update(nullptr);
        profile_PopState(ids.pemitter);
        terrain_AdvanceAnimation(1);
        if (mainData.state == MAIN_STATE_MISSION) {
            int32_t allowed = gameOps.p2pGetAllowedFrame ? gameOps.p2pGetAllowedFrame() : INT32_MAX;
            if (gameframe_Get() <= allowed) {
                gameframe_Run();
                main_PrintFrame();
                if (frameHook) frameHook();
                c3_UpdateFogTexture();
                mainData.stallCount = 0;
            } else {
                mainData.stallCount++;
                mainData.stallTotal++;
            }
        }
        Scene_Release(scene);
    }
    mainData.frameStepCounter++;
}

/*
main_PrintFrame

Developer switch ORU_PRINT_FRAMES=1: the headless runner's frame lines after
each simulation frame, so that a played mission can be compared with a run
of it.
*/
void main_PrintFrame(void) {
    static int printFrames = -1;
    if (printFrames < 0) printFrames = main_EnvSet("ORU_PRINT_FRAMES");
    if (!printFrames) return;
    printf("frame %d %08X\n", gameframe_Get(), gamestate_GetChecksum());
    fflush(stdout);
}

namespace {
// The once-a-second figures (ORU_SHOW_FIGURES=1): the frames drawn in the
// last whole second and the simulation frame, at the top right.
void main_DrawFigures(void) {
    static int asked = -1;
    if (asked < 0) asked = main_EnvSet("ORU_SHOW_FIGURES");
    if (!asked) return;
    int32_t width, height;
    rwin_GetScreenSize(&width, &height);
    char figures[64];
    str_SafeSprintf(figures, sizeof figures, "%d fps  frame %d", mainData.frameRate, gameframe_Get());
    rwin_DrawText(nullptr, 0, figures, width - 8, 8, 0xFFFFFFFFu, RWIN_TEXT_RIGHT | RWIN_TEXT_SHADOW);
}
}  // namespace

void main_Render(void) {
    if (mainData.minimized || mainData.state == MAIN_STATE_NULL || mainData.state == MAIN_STATE_INIT ||
        mainData.state == MAIN_STATE_ENDMISSION)
        return;
    const ProfileIds& ids = main_Profile();
    profile_PushState(ids.render);
    if (d3d_BeginFrame()) {
        profile_PushState(ids.rwin);
        int drawn = rwin_DrawAll();
        profile_PopState(ids.rwin);
        if (mainData.state == MAIN_STATE_MISSION) gamemsg_DrawMessages();
        main_DrawFigures();
        if (drawn && mainData.requestedState == MAIN_STATE_ENDMISSION) {
            int32_t width, height;
            rwin_GetScreenSize(&width, &height);
            primitive_DrawQuad2D(0.0f, 0.0f, (float)width, (float)height, 0.0f, 0.0f, 1.0f, 1.0f, nullptr, 0,
                                 0xAF000000, 0);
        }
        primitive_Flush();
        d3d_EndFrame();
        mainData.framesThisSecond++;
    }
    profile_PopState(ids.render);
    miles_UpdatePositionalSamples();
}

/*
main_DeveloperStart

Developer switch ORU_DEV_START_MAP=<map file in maps>: the first time the
front end is entered, the front end's own mission start plays that map as a
stand-alone mission, and the setup it made goes to standard error (tests
start a mission this way and run the same setup headless). Not for players.
*/
namespace {
void main_DeveloperStart(void) {
    static int done = 0;
    const char* map = getenv("ORU_DEV_START_MAP");
    if (done || !map || !*map) return;
    done = 1;
    if (!frontend_StartMission(map, "maps", MISSION_TYPE_STANDALONE)) return;
    const MissionSetup& s = *missionsetup_Get();
    fprintf(stderr, "developer start: map=\"%s\" folder=\"%s\" type=%d seed=%u speed=%d flags=%u fog=%d\n", s.fileName,
            s.folder, s.missiontype, s.seed, s.gameSpeed, s.flags, s.fogMode);
}
}  // namespace

/*
main_UpdateState

Applies the pending request. Loading a mission turns the main loop from inside
this function; a request made meanwhile (a window close, say) waits until the
change in progress is finished instead of running inside it.
*/
void main_UpdateState(void) {
    if (!mainData.requestedState || mainData.changingState) return;
    mainData.changingState = 1;
    int restart = mainData.restartPending;
    int32_t request = mainData.requestedState;
    mainData.requestedState = 0;
    mainData.paused = 0;
    if (request < 0 || request > MAIN_STATE_QUIT) {
        mainData.changingState = 0;
        REPORT_CAPTION(ERROR_LEVEL_ERROR, "main_UpdateState()", "Unknown MAIN_STATE_*");
        return;
    }
    switch (request) {
    case MAIN_STATE_FRONTEND:
        mainData.state = MAIN_STATE_FRONTEND;
        if (!restart) {
            if (rwintest_OpenIfRequested()) break;  // the developers' test screen stands in
            frontend_Enable();
            main_DeveloperStart();
            break;
        }
        missionsetup_Set(&mainData.holdingCopy);
        mainData.restartPending = 0;
        mainData.paused = 0;
        [[fallthrough]];
    case MAIN_STATE_LOADMISSION:
        mainData.state = MAIN_STATE_LOADMISSION;
        rwin_DropBitmapTextures();
        tarn_CloseGame();
        mainData.restartPending = 0;
        frontend_Leave();
        mission_StartMission();
        break;
    case MAIN_STATE_MISSION:
        mainData.state = MAIN_STATE_MISSION;
        c3_BeginMission();
        break;
    case MAIN_STATE_ENDMISSION:
        mainData.state = MAIN_STATE_ENDMISSION;
        mission_EndMission();
        if (gameOps.p2pEndSession) gameOps.p2pEndSession();
        break;
    case MAIN_STATE_LOADGAME:
        mainData.holdingCopy = *missionsetup_Get();
        mainData.state = MAIN_STATE_ENDMISSION;
        mainData.restartPending = 1;
        mission_EndMission();
        break;
    case MAIN_STATE_QUIT:
        main_Shutdown();
        mainData.state = MAIN_STATE_QUIT;
        PostMessage(mainData.window, WM_DESTROY, 0, 0);
        break;
    default: mainData.state = request; break;
    }
    mainData.changingState = 0;
    // Each change goes to the trace; on standard error too when asked for (tests wait for them there).
    char state[16];
    str_SafeSprintf(state, sizeof(state), "%i", mainData.state);
    main_Trace("state", state);
    if (main_EnvSet("ORU_TRACE_STATES")) fprintf(stderr, "main state %i\n", mainData.state);
}
