// The game program: start-up, the main loop with its fixed 10 ms ticks and
// the main states, the game window and its procedure, and the shutdown that
// runs once however the program ends.
#pragma once
#include <cstdint>
#include <cstdio>

#include "platform/win32/winexcept.h"
#include "platform/win32/winuser.h"

// Main states. Requests above MAIN_STATE_QUIT are refused as unknown.
enum : int32_t {
    MAIN_STATE_NULL = 0,
    MAIN_STATE_INIT = 1,
    MAIN_STATE_FRONTEND = 2,
    MAIN_STATE_LOADMISSION = 3,
    MAIN_STATE_MISSION = 4,
    MAIN_STATE_ENDMISSION = 5,
    MAIN_STATE_LOADGAME = 6,
    MAIN_STATE_QUIT = 7,
};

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

// One start slot of a networked game (76 bytes in files and on the wire),
// filled by the staging room.
enum : int32_t { START_SLOT_HUMAN = 1, START_SLOT_COMPUTER = 2 };
struct StartSlot {
    char name[32];
    int32_t peerId;
    int32_t kind;  // START_SLOT_HUMAN or START_SLOT_COMPUTER
    int32_t team;
    int32_t faction;
    int32_t kest;
    int32_t colour;
    int32_t allianceGroup;
    int32_t difficulty;
    uint32_t address;
    int32_t port;
    int32_t sessionTag;
};
static_assert(sizeof(StartSlot) == 76, "a start slot has no padding");

// A unit carried from one story mission into the next (124 bytes in files).
struct KeptUnitItem {
    uint16_t id;
    uint16_t value1;
    uint16_t value2;
    uint16_t zero;
};
struct KeptUnit {
    char name[32];
    uint16_t value;
    uint16_t defID;
    uint16_t level;
    uint16_t expPercent;
    uint32_t flags;  // bit 0: a record of the hero-and-knight list
    int32_t stats[8];
    KeptUnitItem items[4];
    uint8_t zero[16];
};
static_assert(sizeof(KeptUnit) == 124, "a kept-unit record has no padding");

// The setup of the mission to load or running; the replay file stores it
// field by field (9,036 bytes).
struct MissionSetup {
    char fileName[32];
    char folder[80];
    uint32_t flags;
    int32_t missiontype;
    int32_t unused;
    int32_t gameSpeed;
    int32_t removalDelay;
    int32_t requestedHero;
    int32_t assignedHero;
    int32_t campaign;
    int32_t missionIndex;
    uint32_t seed;
    int32_t startingResources;
    int32_t countdownMinutes;
    float expFactor;
    float hitPointScale;
    int32_t localPeerId;
    int32_t victoryCondition;
    int32_t fogMode;
    StartSlot startSlots[12];
    int32_t startSlotCount;
    KeptUnit keptUnits[64];
    int32_t keptUnitCount;
};
constexpr int MISSION_SETUP_FILE_SIZE = 9036;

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
    // Main loop and states.
    int32_t state;
    int32_t requestedState;
    int32_t restartPending;
    int32_t paused;
    uint32_t lastTickTime;
    int32_t tickAccumulator;
    int32_t framePeriodAccumulator;
    int32_t secondAccumulator;
    int32_t gameFrame;
    int32_t stallCount;
    int32_t stallTotal;
    int32_t tickCounter;
    int32_t frameStepCounter;
    int32_t ticksThisSecond;
    int32_t framesThisSecond;
    int32_t frameRate;  // drawn frames in the last second
    int32_t lastGroupKey;
    int32_t groupKeyWindow;
    int32_t removalDelayDefault;
    int32_t changingState;  // inside main_UpdateState: further requests wait
    MissionSetup setup;
    MissionSetup holdingCopy;
};

// The parts of later modules the loop drives, registered by those modules when
// they start (the peer-to-peer layer, cinematics, the paused camera step). A
// null entry means the module is not there: no session, no cinematic.
struct MainGameOps {
    void (*p2pUpdate)(void);
    int32_t (*p2pGetAllowedFrame)(void);
    int (*p2pIsSessionActive)(void);
    void (*p2pEndSession)(void);
    int (*cinematicRunning)(void);
    void (*updateCameraObjects)(void);  // the paused step
};
void main_SetGameOps(const MainGameOps* ops);
const MainGameOps* main_GetGameOps(void);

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
// "exception.txt", runs the shutdown once and ends the process with code 1.
void main_RunGuarded(void (*body)(void*), void* arg);
int main_ErrorMessageBox(const char* text, const char* caption, int level, uint32_t flags);
void main_PrintCrashInfo(FILE* stream);
LRESULT main_WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
struct RWin;
int64_t main_RootWindowProc(RWin* window, uint32_t message, int64_t a, int64_t b);
void main_ShowSplashScreen(void);
void main_ShowBlackLogo(void);
intptr_t main_AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
int main_RequestQuit(void);
int main_IsNetworkGame(void);
uint32_t main_GetDataChecksum(void);
void main_ResetDevice(void);
void main_ToggleFullscreen(void);
void main_OnChar(uint32_t character);
// A popup menu at (x, y): "Exit Mission" (value 2) while a mission runs, then "Exit Program" (value 1).
RWin* main_ShowExitMenu(int x, int y);

// Main loop and states.
int main_RequestNewState(int32_t state);  // 1 when recorded, 0 when refused
void main_UpdateState(void);
int main_PumpFrame(void);
void main_StartClock(void);
void main_Update(void);
void main_StepFrame(void);
void main_GameFrame(void);
void main_Render(void);
void main_SetPaused(int flag);
int32_t main_GetTickCounter(void);
int32_t main_GetFrameCounter(void);
int32_t main_GetState(void);
// The game-frame period in ms for a state and game speed (clamped: never below 1).
int32_t main_FramePeriod(int32_t state, int32_t gameSpeed, int cinematic);
MainData* main_GetData(void);

// What start-up and shutdown did, in order ("step:..." and "register:..."
// entries), for diagnostics and tests.
constexpr int MAIN_TRACE_SIZE = 128;
int main_GetTraceCount(void);
const char* main_GetTrace(int index);
// Back to a fresh process's state (tests that start the program more than once).
void main_ResetForTest(void);
