// The game's part of the main loop (see gameloop.h).
//
// Everything runs on the main thread. The interface's parts of a tick, what
// entering and leaving the main states means to the screens, and the view's
// camera are the import table's (game/play/imports.h); a runner without them
// gets the simulation's part alone, paced by the same clock.
#include "game/play/gameloop.h"

#include <cstdio>
#include <cstring>

#include "game/play/gameframe.h"
#include "game/play/gamestate.h"
#include "game/play/mission.h"
#include "game/play/missionsetup.h"
#include "game/sim/statehash.h"
#include "platform/win32/wintime.h"
#include "shared/core/envswitch.h"
#include "shared/core/error.h"
#include "shared/core/matrix.h"
#include "shared/core/profile.h"
#include "shared/core/startlist.h"
#include "shared/data/exp.h"
#include "shared/data/objdef.h"
#include "shared/data/spells.h"
#include "shared/data/upgrade.h"
#include "shared/world/modelmgr.h"
#include "shared/world/pemitter.h"
#include "shared/world/phandler.h"
#include "shared/world/terrain.h"

namespace {

uint32_t gameloop_RealClock(void) { return (uint32_t)GetTickCount(); }

struct GameLoop {
    MainGameOps ops;
    GameLoopClockFn clock = gameloop_RealClock;
    void (*frameHook)(void);
    // The main state.
    int32_t state;
    int32_t requestedState;
    int32_t restartPending;
    int32_t paused;
    int32_t changingState;  // inside gameloop_UpdateState: further requests wait
    MissionSetup holdingCopy;
    // The clock and the counters.
    uint32_t lastTickTime;
    uint32_t now;
    int32_t tickAccumulator;
    int32_t framePeriodAccumulator;
    int32_t stallCount;
    int32_t stallTotal;
    int32_t tickCounter;
    int32_t frameStepCounter;
    int printFrames = -1;  // read once, at the first frame (-1: not read yet)
    int traceStateHash = -1;
    int profileLooked;
    int phandlerState, pemitterState;
    // ORU_TRACE_STARTUP: the wall and processor clocks when a mission load
    // was requested (wall < 0: no load being timed), and whether the load's
    // first simulation frame is still to come.
    int traceStartup = -1;
    double missionRequestWall = -1, missionRequestProcessor;
    int missionFirstFramePending;
};
GameLoop loop;

/*
gameloop_TraceMissionStart

Trace ORU_TRACE_STARTUP=1: a mission's start as the start-up list's steps
are timed, from the request to load it: "startup mission_loaded" when the
load is done and "startup mission_first_frame" when the mission's first
simulation frame has run, each with the wall and processor time since the
request.
*/
void gameloop_TraceMissionStart(const char* step) {
    if (loop.missionRequestWall < 0) return;
    fprintf(stderr, "startup %s %.2f ms cpu %.2f ms\n", step, startlist_WallMs() - loop.missionRequestWall,
            startlist_ProcessorMs() - loop.missionRequestProcessor);
}

int gameloop_ProfileState(const char* name) {
    for (int i = 0; i < PROFILE_STATES; i++)
        if (strcmp(profile_GetStateName(i), name) == 0) return i;
    return 0;
}

}  // namespace

void gameloop_SetOps(const MainGameOps* ops) { loop.ops = ops ? *ops : MainGameOps{}; }
const MainGameOps* gameloop_GetOps(void) { return &loop.ops; }

int32_t gameloop_GetState(void) { return loop.state; }
void gameloop_SetState(int32_t state) { loop.state = state; }
int32_t gameloop_GetRequestedState(void) { return loop.requestedState; }
void gameloop_ClearRequestForTest(void) { loop.requestedState = 0; }
int gameloop_IsPaused(void) { return loop.paused; }
int32_t gameloop_GetTickCounter(void) { return loop.tickCounter; }
int32_t gameloop_GetFrameStepCounter(void) { return loop.frameStepCounter; }
int32_t gameloop_GetStallCount(void) { return loop.stallCount; }
int gameloop_IsRestartPending(void) { return loop.restartPending; }
void gameloop_SetFrameHook(void (*hook)(void)) { loop.frameHook = hook; }
void gameloop_SetClock(GameLoopClockFn clock) { loop.clock = clock ? clock : gameloop_RealClock; }
void gameloop_Reset(void) { loop = GameLoop{}; }

/*
gameloop_RequestState

One request at a time, except that a quit replaces any request still
pending (start-up's own front-end request, say): a close is never lost.
Once a quit is pending, other requests are dropped without a word.
*/
int gameloop_RequestState(int32_t state) {
    if (loop.requestedState == MAIN_STATE_QUIT) return state == MAIN_STATE_QUIT;
    if (loop.requestedState && state != MAIN_STATE_QUIT) {
        REPORT(ERROR_LEVEL_WARNING, "main_RequestNewState(): Not ready for new state");
        return 0;
    }
    loop.requestedState = state;
    if (state == MAIN_STATE_LOADMISSION) {
        if (loop.traceStartup < 0) loop.traceStartup = envswitch_IsOn("ORU_TRACE_STARTUP", nullptr);
        if (loop.traceStartup) {
            loop.missionRequestWall = startlist_WallMs();
            loop.missionRequestProcessor = startlist_ProcessorMs();
        }
    }
    return 1;
}

int gameloop_IsNetworkGame(void) { return loop.ops.p2pIsSessionActive ? loop.ops.p2pIsSessionActive() : 0; }

void gameloop_SetPaused(int flag) {
    if (loop.state != MAIN_STATE_MISSION || gameloop_IsNetworkGame()) return;
    loop.paused = flag != 0;
}

// ---------------------------------------------------------------- the clock

void gameloop_StartClock(void) {
    loop.lastTickTime = loop.clock();
    loop.tickAccumulator = 0;
    loop.framePeriodAccumulator = 0;
}

uint32_t gameloop_AdvanceClock(void) {
    loop.now = loop.clock();
    uint32_t elapsed = loop.now - loop.lastTickTime;  // unsigned: the 49-day wrap gives the right difference
    if (elapsed > (uint32_t)GAMELOOP_TICK_CAP_MS * 1000) elapsed = (uint32_t)GAMELOOP_TICK_CAP_MS * 1000;
    loop.tickAccumulator += (int32_t)elapsed;
    if (loop.tickAccumulator > GAMELOOP_TICK_CAP_MS) loop.tickAccumulator = GAMELOOP_TICK_CAP_MS;
    return elapsed;
}

// A tick's time is taken before it runs: a mission load inside the tick
// turns the loop again and must not run the same 10 ms a second time.
int gameloop_TakeTick(void) {
    if (loop.tickAccumulator < GAMELOOP_TICK_MS) return 0;
    loop.tickAccumulator -= GAMELOOP_TICK_MS;
    return 1;
}

void gameloop_EndTicks(void) { loop.lastTickTime = loop.now; }

namespace {
// The next tick is due now, whatever the clock has owed so far.
void gameloop_OweATick(void) {
    if (loop.tickAccumulator < GAMELOOP_TICK_MS) loop.tickAccumulator = GAMELOOP_TICK_MS;
}
}  // namespace

/*
gameloop_FramePeriod

2 x (1000 / speed) in integers in a mission (100 gives 20 ms), 20 ms otherwise
and while a cinematic runs. Speeds are held to 1..1000, so the period is at
least 2 ms: a speed above 1000 would give 0 and a negative one a negative
period, and the frame-step loop would never end.
*/
int32_t gameloop_FramePeriod(int32_t state, int32_t gameSpeed, int cinematic) {
    if (state != MAIN_STATE_MISSION || gameSpeed == 0 || cinematic) return GAMELOOP_FRAME_PERIOD_MS;
    if (gameSpeed < 1) gameSpeed = 1;
    if (gameSpeed > 1000) gameSpeed = 1000;
    int32_t period = 2 * (1000 / gameSpeed);
    return period < 1 ? 1 : period;
}

// ---------------------------------------------------------------- ticks and frames

void gameloop_Tick(void) {
    const PlayImports& imports = *playimports_Get();
    imports.tickInterface(PLAY_TICK_BEGIN);
    if (loop.ops.p2pUpdate) loop.ops.p2pUpdate();
    imports.tickInterface(PLAY_TICK_SESSION_DONE);

    loop.framePeriodAccumulator += GAMELOOP_TICK_MS;
    int cinematic = loop.ops.cinematicRunning ? loop.ops.cinematicRunning() : 0;
    int32_t period = gameloop_FramePeriod(loop.state, missionsetup_Get()->gameSpeed, cinematic);
    if (loop.state == MAIN_STATE_MISSION && (loop.tickCounter & 511) == 511) modelmgr_ReleaseUnusedInstances(512);
    while (loop.framePeriodAccumulator >= period) {
        gameloop_StepFrame();
        loop.framePeriodAccumulator -= period;
    }
    imports.tickInterface(PLAY_TICK_END);
    gameloop_UpdateState();
    loop.tickCounter++;
}

void gameloop_StepFrame(void) {
    if (loop.paused) {
        if (loop.ops.updateCameraObjects) loop.ops.updateCameraObjects();
        return;
    }
    modelmgr_AdvanceClock();
    float camera[3] = {0.0f, 0.0f, 0.0f};
    if (playimports_Get()->viewCamera(camera)) {
        if (!loop.profileLooked) {
            loop.phandlerState = gameloop_ProfileState("phandler_Update()");
            loop.pemitterState = gameloop_ProfileState("pemitter_Update()");
            loop.profileLooked = 1;
        }
        profile_PushState(loop.phandlerState);
        phandler_Update(camera);
        profile_SwitchState(loop.phandlerState, loop.pemitterState);
        pemitter_Update(nullptr);
        profile_PopState(loop.pemitterState);
        terrain_AdvanceAnimation(1);
        if (loop.state == MAIN_STATE_MISSION) {
            int32_t allowed = loop.ops.p2pGetAllowedFrame ? loop.ops.p2pGetAllowedFrame() : INT32_MAX;
            if (gameframe_Get() <= allowed) {
                gameframe_Run();
                if (loop.missionFirstFramePending) {
                    loop.missionFirstFramePending = 0;
                    gameloop_TraceMissionStart("mission_first_frame");
                    loop.missionRequestWall = -1;
                }
                gameloop_PrintFrame();
                if (loop.frameHook) loop.frameHook();
                playimports_Get()->gameFrameDone();
                loop.stallCount = 0;
            } else {
                loop.stallCount++;
                loop.stallTotal++;
            }
        }
    }
    loop.frameStepCounter++;
}

/*
gameloop_PrintFrame

Developer switch ORU_DEV_PRINT_FRAMES=1: the headless runner's frame lines
after each simulation frame, so that a played mission can be compared with
a run of it. Trace ORU_TRACE_STATE_HASH=1: its state lines, on standard
error.
*/
void gameloop_PrintFrame(void) {
    if (loop.traceStateHash < 0) loop.traceStateHash = envswitch_IsOn("ORU_TRACE_STATE_HASH", nullptr);
    if (loop.traceStateHash)
        fprintf(stderr, "state %d %016llX\n", gameframe_Get(), (unsigned long long)statehash_Compute());
    if (loop.printFrames < 0) loop.printFrames = envswitch_IsOn("ORU_DEV_PRINT_FRAMES", "ORU_PRINT_FRAMES");
    if (!loop.printFrames) return;
    printf("frame %d %08X\n", gameframe_Get(), gamestate_GetChecksum());
    fflush(stdout);
}

// ---------------------------------------------------------------- the main states

/*
gameloop_UpdateState

Applies the pending request. Loading a mission turns the main loop from inside
this function; a request made meanwhile (a window close, say) waits until the
change in progress is finished instead of running inside it.
*/
void gameloop_UpdateState(void) {
    if (!loop.requestedState || loop.changingState) return;
    const PlayImports& imports = *playimports_Get();
    loop.changingState = 1;
    int restart = loop.restartPending;
    int32_t request = loop.requestedState;
    loop.requestedState = 0;
    loop.paused = 0;
    if (request < 0 || request > MAIN_STATE_QUIT) {
        loop.changingState = 0;
        REPORT_CAPTION(ERROR_LEVEL_ERROR, "main_UpdateState()", "Unknown MAIN_STATE_*");
        return;
    }
    switch (request) {
    case MAIN_STATE_FRONTEND:
        loop.state = MAIN_STATE_FRONTEND;
        if (!restart) {
            imports.enterFrontEnd();
            break;
        }
        missionsetup_Set(&loop.holdingCopy);
        loop.restartPending = 0;
        loop.paused = 0;
        [[fallthrough]];
    case MAIN_STATE_LOADMISSION:
        loop.state = MAIN_STATE_LOADMISSION;
        loop.restartPending = 0;
        imports.leaveFrontEnd();
        mission_StartMission();
        // A load that failed asked for the front end again: nothing more to time.
        loop.missionFirstFramePending = loop.requestedState == MAIN_STATE_MISSION;
        if (loop.missionFirstFramePending)
            gameloop_TraceMissionStart("mission_loaded");
        else
            loop.missionRequestWall = -1;
        break;
    case MAIN_STATE_MISSION: {
        loop.state = MAIN_STATE_MISSION;
        imports.beginMission();
        // The mission's first frame is due as the mission begins: the next
        // tick, which follows at once, completes its frame period. The
        // frames after it keep the period from there.
        int cinematic = loop.ops.cinematicRunning ? loop.ops.cinematicRunning() : 0;
        int32_t period = gameloop_FramePeriod(MAIN_STATE_MISSION, missionsetup_Get()->gameSpeed, cinematic);
        if (loop.framePeriodAccumulator < period - GAMELOOP_TICK_MS)
            loop.framePeriodAccumulator = period - GAMELOOP_TICK_MS;
        gameloop_OweATick();
        break;
    }
    case MAIN_STATE_ENDMISSION:
        loop.state = MAIN_STATE_ENDMISSION;
        mission_EndMission();
        if (loop.ops.p2pEndSession) loop.ops.p2pEndSession();
        break;
    case MAIN_STATE_LOADGAME:
        loop.holdingCopy = *missionsetup_Get();
        loop.state = MAIN_STATE_ENDMISSION;
        loop.restartPending = 1;
        mission_EndMission();
        break;
    case MAIN_STATE_QUIT:
        imports.quit();
        loop.state = MAIN_STATE_QUIT;
        break;
    default: loop.state = request; break;
    }
    loop.changingState = 0;
    imports.stateChanged(loop.state);
    // A mission's start is not kept waiting: a load or a mission's begin
    // asked for during the change (the developer start on entering the front
    // end, the mission a load asks for) is applied by the next tick, which
    // follows at once instead of a tick's time later. Other requests wait
    // their turn as ever.
    if (loop.requestedState == MAIN_STATE_LOADMISSION || loop.requestedState == MAIN_STATE_MISSION) gameloop_OweATick();
}

// ---------------------------------------------------------------- the data checksum

/*
gameloop_GetDataChecksum

The sum of the parse checksums of the experience kill table, upgrades.tab,
objdef.tab, Spells.tab and megaspells.tab, and of the math tables: peers
with different data refuse each other when they join.
*/
uint32_t gameloop_GetDataChecksum(void) {
    uint32_t sum = exp_GetChecksum();
    sum += upgrade_GetChecksum();
    sum += objdef_GetChecksum();
    sum += spells_GetChecksum();
    sum += spells_GetMegaChecksum();
    sum += matrix_TableChecksum();
    return sum;
}
