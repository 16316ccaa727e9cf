// The main loop and the main states (see mainloop.h).
//
// Everything runs on the main thread. A tick's frame steps follow the
// game-frame period of the state and game speed; in a mission a frame step
// runs the simulation frame only as far as the peer-to-peer layer allows.
// A requested main state is applied at the end of a tick, one at a time.
// Modules that are not part of the program yet are reached through
// MainGameOps, which those modules fill when they start.
#include "game/program/mainloop.h"
#include "game/program/main.h"
#include "game/program/mainint.h"

#include <cstdio>
#include <cstring>

#include "game/frontend/frontend.h"
#include "game/frontend/imports.h"
#include "game/net/imports.h"
#include "game/net/p2p.h"
#include "game/net/p2plockstep.h"
#include "game/online/imports.h"
#include "game/online/tarn.h"
#include "game/play/gameframe.h"
#include "game/play/gamestate.h"
#include "game/play/imports.h"
#include "game/play/mission.h"
#include "game/play/missionsetup.h"
#include "game/sim/statehash.h"
#include "game/ui/c3.h"
#include "game/ui/imports.h"
#include "game/ui/rwin.h"
#include "game/ui/rwindraw.h"
#include "game/ui/rwinlayout.h"
#include "game/ui/rwintest.h"
#include "platform/win32/wintime.h"
#include "shared/core/envswitch.h"
#include "shared/core/error.h"
#include "shared/core/profile.h"
#include "shared/core/str.h"
#include "shared/render/d3d.h"
#include "shared/render/gamemsg.h"
#include "shared/render/primitive.h"
#include "shared/render/scene.h"
#include "shared/sound/miles.h"
#include "shared/world/modelmgr.h"
#include "shared/world/pemitter.h"
#include "shared/world/phandler.h"
#include "shared/world/terrain.h"

namespace {
// Profiler states by their names in the profiler's table.
struct ProfileIds {
    int update, basic, c3, render, rwin, phandler, pemitter, playerUpdate, dcbUpdate, missionUpdate;
};

struct MainLoop {
    MainGameOps gameOps;
    MainClockFn tickClock = GetTickCount;
    void (*frameHook)(void);
    // Switches read once, at their first use (-1: not read yet).
    int printFrames = -1;
    int traceStateHash = -1;
    int showFigures = -1;
    int developerStartDone;  // the developer start plays once
    int profileLooked;       // profile holds the profiler's ids
    ProfileIds profile;
};
MainLoop loop;

int main_ProfileState(const char* name) {
    for (int i = 0; i < PROFILE_STATES; i++)
        if (strcmp(profile_GetStateName(i), name) == 0) return i;
    return 0;
}

const ProfileIds& main_Profile(void) {
    if (!loop.profileLooked) {
        loop.profile = {
            main_ProfileState("main_Update()"),     main_ProfileState("Basic"),
            main_ProfileState("c3_Update()"),       main_ProfileState("main_Render()"),
            main_ProfileState("rwin render"),       main_ProfileState("phandler_Update()"),
            main_ProfileState("pemitter_Update()"), main_ProfileState("player_Update()"),
            main_ProfileState("dcb_Update()"),      main_ProfileState("mission_Update()"),
        };
        loop.profileLooked = 1;
    }
    return loop.profile;
}
}  // namespace

void main_SetGameOps(const MainGameOps* ops) { loop.gameOps = ops ? *ops : MainGameOps{}; }

namespace {

// While a peer-to-peer session runs, the loop drives it.
void main_SessionChanged(int on) {
    MainGameOps ops = loop.gameOps;
    ops.p2pUpdate = on ? p2p_Update : nullptr;
    ops.p2pGetAllowedFrame = on ? p2p_GetAllowedFrame : nullptr;
    ops.p2pIsSessionActive = on ? p2p_IsSessionActive : nullptr;
    ops.p2pEndSession = on ? p2p_EndSession : nullptr;
    main_SetGameOps(&ops);
}
int main_SessionActive(void) { return loop.gameOps.p2pIsSessionActive && loop.gameOps.p2pIsSessionActive(); }
int main_CinematicRunning(void) { return loop.gameOps.cinematicRunning && loop.gameOps.cinematicRunning(); }
void main_PumpOnce(void) { main_PumpFrame(); }

}  // namespace

void main_FillImports(void) {
    PlayImports play = *playimports_Get();
    play.requestState = main_RequestNewState;
    play.getState = main_GetState;
    play.setPaused = main_SetPaused;
    play.pumpFrame = main_PumpOnce;
    play.resetDevice = main_ResetDevice;
    play.getTickCounter = main_GetTickCounter;
    play.cinematicRunning = main_CinematicRunning;
    playimports_Set(&play);
    NetImports net = *netimports_Get();
    net.getTickCounter = main_GetTickCounter;
    net.getDataChecksum = main_GetDataChecksum;
    net.sessionChanged = main_SessionChanged;
    netimports_Set(&net);
    UiImports ui = *uiimports_Get();
    ui.setPaused = main_SetPaused;
    ui.isPaused = main_IsPaused;
    ui.getState = main_GetState;
    ui.sessionActive = main_SessionActive;
    uiimports_Set(&ui);
    FrontendImports frontend = *frontendimports_Get();
    frontend.requestState = main_RequestNewState;
    frontend.requestQuit = main_RequestQuit;
    frontend.getState = main_GetState;
    frontend.getRequestedState = main_GetRequestedState;
    frontend.isNetworkGame = main_IsNetworkGame;
    frontend.setPaused = main_SetPaused;
    frontend.pumpFrame = main_PumpFrame;
    frontend.render = main_Render;
    frontend.resetDevice = main_ResetDevice;
    frontend.getSplashTime = main_GetSplashTime;
    frontend.getTickCounter = main_GetTickCounter;
    frontend.getTicksThisSecond = main_GetTicksThisSecond;
    frontendimports_Set(&frontend);
    OnlineImports online = *onlineimports_Get();
    online.requestState = main_RequestNewState;
    onlineimports_Set(&online);
}
const MainGameOps* main_GetGameOps(void) { return &loop.gameOps; }
void main_SetClock(MainClockFn clock) { loop.tickClock = clock ? clock : GetTickCount; }
void main_SetFrameHook(void (*hook)(void)) { loop.frameHook = hook; }
void main_ResetLoop(void) { loop = MainLoop{}; }

/*
main_RequestNewState

One request at a time, except that a quit replaces any request still
pending (start-up's own front-end request, say): a close is never lost.
Once a quit is pending, other requests are dropped without a word.
*/
int main_RequestNewState(int32_t state) {
    MainData& mainData = *main_EditData();
    if (mainData.requestedState == MAIN_STATE_QUIT) return state == MAIN_STATE_QUIT;
    if (mainData.requestedState && state != MAIN_STATE_QUIT) {
        REPORT(ERROR_LEVEL_WARNING, "main_RequestNewState(): Not ready for new state");
        return 0;
    }
    mainData.requestedState = state;
    return 1;
}

int main_RequestQuit(void) {
    main_RequestNewState(MAIN_STATE_QUIT);
    return 1;
}

int main_IsNetworkGame(void) { return loop.gameOps.p2pIsSessionActive ? loop.gameOps.p2pIsSessionActive() : 0; }

void main_SetPaused(int flag) {
    MainData& mainData = *main_EditData();
    if (mainData.state != MAIN_STATE_MISSION || main_IsNetworkGame()) return;
    mainData.paused = flag != 0;
}

void main_StartClock(void) {
    MainData& mainData = *main_EditData();
    mainData.lastTickTime = loop.tickClock();
    mainData.tickAccumulator = 0;
    mainData.framePeriodAccumulator = 0;
    mainData.secondAccumulator = 0;
}

int main_PumpFrame(void) {
    MainData& mainData = *main_EditData();
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) return 0;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    if (mainData.shutdownDone) return 0;

    DWORD now = loop.tickClock();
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
    MainData& mainData = *main_EditData();
    const MainGameOps& gameOps = loop.gameOps;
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
    MainData& mainData = *main_EditData();
    const MainGameOps& gameOps = loop.gameOps;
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
                if (loop.frameHook) loop.frameHook();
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

Developer switch ORU_DEV_PRINT_FRAMES=1: the headless runner's frame lines
after each simulation frame, so that a played mission can be compared with
a run of it. Trace ORU_TRACE_STATE_HASH=1: its state lines, on standard
error.
*/
void main_PrintFrame(void) {
    if (loop.traceStateHash < 0) loop.traceStateHash = envswitch_IsOn("ORU_TRACE_STATE_HASH", nullptr);
    if (loop.traceStateHash)
        fprintf(stderr, "state %d %016llX\n", gameframe_Get(), (unsigned long long)statehash_Compute());
    if (loop.printFrames < 0) loop.printFrames = envswitch_IsOn("ORU_DEV_PRINT_FRAMES", "ORU_PRINT_FRAMES");
    if (!loop.printFrames) return;
    printf("frame %d %08X\n", gameframe_Get(), gamestate_GetChecksum());
    fflush(stdout);
}

namespace {
// The once-a-second figures (ORU_DEV_SHOW_FIGURES=1): the frames drawn in
// the last whole second and the simulation frame, at the top right.
void main_DrawFigures(void) {
    if (loop.showFigures < 0) loop.showFigures = envswitch_IsOn("ORU_DEV_SHOW_FIGURES", "ORU_SHOW_FIGURES");
    if (!loop.showFigures) return;
    int32_t width, height;
    rwin_GetScreenSize(&width, &height);
    char figures[64];
    str_SafeSprintf(figures, sizeof figures, "%d fps  frame %d", main_GetData()->frameRate, gameframe_Get());
    rwin_DrawText(nullptr, 0, figures, width - 8, 8, 0xFFFFFFFFu, RWIN_TEXT_RIGHT | RWIN_TEXT_SHADOW);
}
}  // namespace

void main_Render(void) {
    MainData& mainData = *main_EditData();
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
    const char* map = envswitch_Get("ORU_DEV_START_MAP", nullptr);
    if (loop.developerStartDone || !map || !*map) return;
    loop.developerStartDone = 1;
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
    MainData& mainData = *main_EditData();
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
        if (loop.gameOps.p2pEndSession) loop.gameOps.p2pEndSession();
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
    if (envswitch_IsOn("ORU_TRACE_STATES", nullptr)) fprintf(stderr, "main state %i\n", mainData.state);
}
