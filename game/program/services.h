// What the other folders ask of the program: the main states and their
// requests, the program's record (with the setup held over a restart), one
// turn of the main loop while something long runs, and the hooks of the loop
// that later modules fill.
#pragma once
#include <cstdint>

#include "game/play/missionsetup.h"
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
    int32_t stallCount;
    int32_t stallTotal;
    int32_t tickCounter;
    int32_t frameStepCounter;
    int32_t ticksThisSecond;
    int32_t framesThisSecond;
    int32_t frameRate;  // drawn frames in the last second
    int32_t lastGroupKey;
    int32_t groupKeyWindow;
    int32_t changingState;  // inside main_UpdateState: further requests wait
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

int main_RequestNewState(int32_t state);  // 1 when recorded, 0 when refused
int main_RequestQuit(void);
int main_IsNetworkGame(void);  // a peer-to-peer session runs
int32_t main_GetState(void);
int32_t main_GetRequestedState(void);  // MAIN_STATE_NULL when none waits
int main_IsPaused(void);
double main_GetSplashTime(void);  // when the splash picture went up (seconds)
int32_t main_GetTicksThisSecond(void);
// Turns the main loop once (messages, ticks and a frame) while a long step runs.
int main_PumpFrame(void);
void main_Render(void);
void main_SetPaused(int flag);
void main_ResetDevice(void);
int32_t main_GetTickCounter(void);
uint32_t main_GetDataChecksum(void);
