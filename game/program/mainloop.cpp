// The main loop and the main states (see mainloop.h).
//
// Everything runs on the main thread. The main states, the tick clock and
// the frame steps are the game loop's (game/play/gameloop.h); the program
// adds the window's messages, the interface's part of each tick, drawing and
// sound, and what the states mean to the screens, through the game loop's
// import table.
#include "game/program/mainloop.h"
#include "game/program/config.h"
#include "game/program/devcommands.h"
#include "game/program/main.h"
#include "game/program/mainint.h"
#include "game/program/mainview.h"
#include "game/program/mainwnd.h"
#include "game/program/missionview.h"
#include "game/program/modelview.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/frontend/frontend.h"
#include "game/frontend/frontstart.h"
#include "game/frontend/imports.h"
#include "game/frontend/loadwin.h"
#include "game/frontend/options.h"
#include "game/frontend/savewin.h"
#include "game/frontend/tarnaction.h"
#include "game/net/imports.h"
#include "game/online/imports.h"
#include "game/online/tarn.h"
#include "game/play/gameframe.h"
#include "game/play/gameloop.h"
#include "game/play/gamestart.h"
#include "game/play/imports.h"
#include "game/play/mission.h"
#include "game/play/missionsetup.h"
#include "game/sim/imports.h"
#include "game/sim/simstart.h"
#include "game/sim/statehash.h"
#include "game/ui/c3.h"
#include "game/ui/c3menu.h"
#include "game/ui/imports.h"
#include "game/ui/rwin.h"
#include "game/ui/rwindraw.h"
#include "game/ui/rwinlayout.h"
#include "game/ui/rwintest.h"
#include "game/ui/uistart.h"
#include "platform/win32/wintime.h"
#include "shared/core/envswitch.h"
#include "shared/core/error.h"
#include "shared/core/imports.h"
#include "shared/core/profile.h"
#include "shared/core/str.h"
#include "shared/render/d3d.h"
#include "shared/render/gamemsg.h"
#include "shared/render/primitive.h"
#include "shared/render/scene.h"
#include "shared/sound/miles.h"
#include "shared/sound/movie.h"
#include "shared/world/clouds.h"

namespace {
// Profiler states by their names in the profiler's table.
struct ProfileIds {
    int update, basic, c3, render, rwin;
};

struct MainLoop {
    // Switches read once, at their first use (-1: not read yet).
    int showFigures = -1;
    int32_t drawEachFrame = -1;  // the first frame drawn once each, 0 none
    int32_t drawPeriodMs = -1;   // ORU_DEV_FRAME_RATE's least time between pictures, 0 none
    uint32_t lastDrawMs;         // the wall clock at the last picture drawn under it
    int drawnUnderRate;          // lastDrawMs holds a picture's time
    int developerStartDone;      // the developer start plays once
    int profileLooked;           // profile holds the profiler's ids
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
            main_ProfileState("main_Update()"), main_ProfileState("Basic"),       main_ProfileState("c3_Update()"),
            main_ProfileState("main_Render()"), main_ProfileState("rwin render"),
        };
        loop.profileLooked = 1;
    }
    return loop.profile;
}
}  // namespace

namespace {

int main_SessionActive(void) { return gameloop_IsNetworkGame(); }
void main_PumpOnce(void) { main_PumpFrame(); }

// The interface's parts of a tick (the game loop's PLAY_TICK_* stages).
void main_TickInterface(int stage) {
    const ProfileIds& ids = main_Profile();
    switch (stage) {
    case PLAY_TICK_BEGIN:
        profile_PushState(ids.update);
        profile_PushState(ids.basic);
        rwin_Update();
        break;
    case PLAY_TICK_SESSION_DONE:
        if (gameloop_GetState() == MAIN_STATE_FRONTEND) frontend_Update();
        profile_SwitchState(ids.basic, ids.c3);
        c3_Update();
        profile_PopState(ids.c3);
        break;
    case PLAY_TICK_END: {
        // The cloud shadows drift with game time, a tick at a time (paused, they hold).
        if (gameloop_GetState() == MAIN_STATE_MISSION && !gameloop_IsPaused()) clouds_AdvanceTime(1);
        MainData& mainData = *main_EditData();
        if (mainData.groupKeyWindow > 0) mainData.groupKeyWindow--;
        tarn_Update();
        profile_PopState(ids.update);
        break;
    }
    default: break;
    }
}

// The scene in view: the particles follow its camera, and without one the
// frame step waits.
int main_ViewCamera(float out[3]) {
    Scene* scene = Scene_GetCurrent();
    if (!scene) return 0;
    Scene_GetCameraPosition(scene, out);
    Scene_Release(scene);
    return 1;
}

void main_DeveloperStart(void);

// The mission opens into the view; a developer command file starts feeding
// with the commands of its first frame.
void main_BeginMission(void) {
    c3_BeginMission();
    if (devcommands_LoadFromSwitch()) devcommands_FeedNext();
}

// After each simulation frame: the next frame's commands of a developer file.
void main_FrameDone(void) {
    if (devcommands_LoadFromSwitch()) devcommands_FeedNext();
}

void main_EnterFrontEnd(void) {
    if (modelview_OpenIfRequested()) return;  // the developers' model view stands in
    if (rwintest_OpenIfRequested()) return;   // the developers' test screen stands in
    frontend_Enable();
    main_DeveloperStart();
}

void main_LeaveFrontEnd(void) {
    rwin_DropBitmapTextures();
    tarn_CloseGame();
    frontend_Leave();
}

void main_Quit(void) {
    main_Shutdown();
    PostMessage(main_GetData()->window, WM_DESTROY, 0, 0);
}

// Each change goes to the trace; on standard error too when asked for (tests wait for them there).
void main_StateChanged(int32_t state) {
    char text[16];
    str_SafeSprintf(text, sizeof(text), "%i", state);
    main_Trace("state", text);
    if (envswitch_IsOn("ORU_TRACE_STATES", nullptr)) fprintf(stderr, "main state %i\n", state);
}

}  // namespace

namespace {

// The tables as they were before the program filled them, for the "imports"
// step's shutdown to put back.
struct ProgramImports {
    CoreImports core;
    SimImports sim;
    NetImports net;
    PlayImports play;
    UiImports ui;
    FrontendImports frontend;
    OnlineImports online;
};
ProgramImports before;

// The program's own answers to the missions' folder: its loop, its device,
// its states.
void main_PlayEntries(PlayImports* imports) {
    PlayImports& play = *imports;
    play.pumpFrame = main_PumpOnce;
    play.resetDevice = main_ResetDevice;
    play.tickInterface = main_TickInterface;
    play.viewCamera = main_ViewCamera;
    play.gameFrameDone = c3_UpdateFogTexture;
    play.enterFrontEnd = main_EnterFrontEnd;
    play.leaveFrontEnd = main_LeaveFrontEnd;
    play.beginMission = main_BeginMission;
    play.quit = main_Quit;
    play.stateChanged = main_StateChanged;
}

void main_FrontendEntries(FrontendImports* imports) {
    FrontendImports& frontend = *imports;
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
    frontend.getTitle = [] { return (const char*)main_GetData()->title; };
    frontend.getLocalAddress = [] { return main_GetData()->localAddress; };
    frontend.getVideoMode = [] { return config_GetData()->videoMode; };
    frontend.setVideoMode = config_SetVideoMode;
    frontend.getGamma = [] { return config_GetData()->gamma; };
    frontend.setGamma = config_SetGamma;
}

}  // namespace

void main_FillImports(void) {
    before = {*coreimports_Get(), *simimports_Get(),      *netimports_Get(),   *playimports_Get(),
              *uiimports_Get(),   *frontendimports_Get(), *onlineimports_Get()};
    CoreImports core = before.core;
    simstart_CoreEntries(&core);
    mainwnd_CoreEntries(&core);
    coreimports_Set(&core);
    SimImports sim = before.sim;
    uistart_SimEntries(&sim);
    simimports_Set(&sim);
    NetImports net = before.net;
    frontstart_NetEntries(&net);
    tarn_NetEntries(&net);
    net.hostLost = main_ShowDisconnectPopup;
    netimports_Set(&net);
    // The interface's and the front end's entries after the program's: where
    // both answer, theirs holds.
    PlayImports play = before.play;
    main_PlayEntries(&play);
    mainview_PlayEntries(&play);
    frontstart_PlayEntries(&play);
    playimports_Set(&play);
    UiImports ui = before.ui;
    ui.setPaused = main_SetPaused;
    ui.isPaused = main_IsPaused;
    ui.getState = main_GetState;
    ui.sessionActive = main_SessionActive;
    uiimports_Set(&ui);
    FrontendImports frontend = before.frontend;
    main_FrontendEntries(&frontend);
    frontendimports_Set(&frontend);
    OnlineImports online = before.online;
    online.requestState = main_RequestNewState;
    online.cancelAction = frontend_CancelTarnAction;
    online.executeAction = frontend_ExecuteTarnAction;
    online.connectionLost = frontend_OnServiceConnectionLost;
    online.getLocalAddress = [] { return main_GetData()->localAddress; };
    onlineimports_Set(&online);
    StateHashImports hash{};
    gamestart_StateHashEntries(&hash);
    statehash_SetImports(&hash);
    MovieImports movies{};
    main_MovieEntries(&movies);
    movie_SetImports(&movies);
    // Not import tables: the loop's hook after each frame, and the windows
    // the interface's menu opens.
    gameloop_SetFrameHook(main_FrameDone);
    C3MenuWindows menus = {savegame_OpenSaveWindow, load_OpenLoadWindow, options_OpenWindow};
    c3_SetMenuWindows(&menus);
}

void main_EmptyImports(void) {
    movie_SetImports(nullptr);
    statehash_SetImports(nullptr);
    onlineimports_Set(&before.online);
    frontendimports_Set(&before.frontend);
    uiimports_Set(&before.ui);
    playimports_Set(&before.play);
    netimports_Set(&before.net);
    simimports_Set(&before.sim);
    coreimports_Set(&before.core);
}
namespace {
// The clock under the loop's (GetTickCount unless a test injects one) and
// how many times as fast the loop's runs in a mission (ORU_DEV_CLOCK_RATE).
// The loop's clock is start + (under - underStart) x current, rebased on the
// last reading when the rate in force changes.
struct LoopClock {
    MainClockFn under = nullptr;
    uint32_t rate = 1;     // in a mission
    uint32_t current = 1;  // the rate in force
    uint32_t start = 0, underStart = 0, lastUnder = 0;
};
LoopClock loopClock;

uint32_t main_TickCount(void) { return (uint32_t)GetTickCount(); }

// Unsigned: the wrap of the clock under it gives the right differences.
uint32_t main_RatedClock(void) {
    LoopClock& c = loopClock;
    uint32_t now = c.under();
    uint32_t rate = gameloop_GetState() == MAIN_STATE_MISSION ? c.rate : 1;
    if (rate != c.current) {
        c.start += (c.lastUnder - c.underStart) * c.current;
        c.underStart = c.lastUnder;
        c.current = rate;
    }
    c.lastUnder = now;
    return c.start + (now - c.underStart) * c.current;
}

void main_InstallClock(void) {
    if (!loopClock.under) loopClock.under = main_TickCount;
    gameloop_SetClock(loopClock.rate > 1 ? main_RatedClock : loopClock.under);
}
}  // namespace

void main_SetClock(MainClockFn clock) {
    loopClock.under = clock;
    main_InstallClock();
}

int main_ParseClockRate(const char* text) {
    if (!text || !*text) return 1;
    char* end = nullptr;
    long rate = strtol(text, &end, 10);
    if (end == text || *end != 0 || rate < 1 || rate > MAIN_CLOCK_RATE_MAX) return 0;
    return (int)rate;
}

void main_ResetLoop(void) {
    loopClock = LoopClock{};  // the game loop's reset below puts back the real clock
    loop = MainLoop{};
    devcommands_Reset();
    missionview_Reset();
    gameloop_Reset();
}

int main_RequestNewState(int32_t state) { return gameloop_RequestState(state); }

int main_RequestQuit(void) {
    main_RequestNewState(MAIN_STATE_QUIT);
    return 1;
}

int main_IsNetworkGame(void) { return gameloop_IsNetworkGame(); }

void main_SetPaused(int flag) { gameloop_SetPaused(flag); }

/*
main_StartClock

Developer switch ORU_DEV_CLOCK_RATE=N (1 to MAIN_CLOCK_RATE_MAX): in a
mission the loop's clock runs N times as fast as the wall clock, and with
it the ticks, the simulation frames at their game speed and all that
counts ticks; the frames drawn stay as many per second, so fewer are drawn
per simulation frame. Elsewhere (the front end, loading) it keeps its rate;
the particles age by the wall clock whatever the rate.
Tests that wait for late simulation frames run with it. A value that is
not such a number is reported and the clock keeps its rate.
*/
void main_StartClock(void) {
    const char* text = envswitch_Get("ORU_DEV_CLOCK_RATE", nullptr);
    int rate = main_ParseClockRate(text);
    if (rate == 0) {
        REPORT(ERROR_LEVEL_WARNING, "ORU_DEV_CLOCK_RATE=%.64s is not a whole number 1 to %d", text,
               MAIN_CLOCK_RATE_MAX);
        rate = 1;
    }
    loopClock.rate = (uint32_t)rate;
    main_InstallClock();
    loopClock.current = 1;
    loopClock.start = loopClock.underStart = loopClock.lastUnder = loopClock.under();
    gameloop_StartClock();
    main_EditData()->secondAccumulator = 0;
}

namespace {
// Developer switch ORU_DEV_QUIT_FRAME=F: once simulation frame F has run and
// the frame after it is drawn, the program ends through its ordinary quit
// request (the same shutdown as the menu's, exit status 0). Picture tests
// end a run at a known frame this way. A mission that ends before frame F
// (a multiplayer start with one team is decided at its first check) would
// leave the program in the front end for good: the program ends then too,
// saying so.
void main_CheckQuitFrame(void) {
    static int32_t quitFrame = -2;  // -2 not read yet, -1 unset or done
    static int32_t missionRan = 0;
    if (quitFrame == -2) {
        const char* text = envswitch_Get("ORU_DEV_QUIT_FRAME", nullptr);
        char* end = nullptr;
        long value = text && *text ? strtol(text, &end, 10) : -1;
        quitFrame = (end && *end == 0 && value >= 0 && value < INT32_MAX) ? (int32_t)value : -1;
    }
    if (quitFrame < 0) return;
    // The frame counter keeps the mission's last frame until the next mission
    // starts, however many frames the last pass ran; a mission that started
    // and ended within one pass has moved it from the start's 0.
    if (gameloop_GetState() == MAIN_STATE_FRONTEND && (missionRan || gameframe_Get() > 0)) {
        fprintf(stderr, "developer quit: the mission ended at frame %d, before frame %d\n", (int)gameframe_Get(),
                quitFrame);
        quitFrame = -1;
        main_RequestQuit();
        return;
    }
    if (gameloop_GetState() == MAIN_STATE_MISSION || gameloop_GetState() == MAIN_STATE_ENDMISSION) missionRan = 1;
    if (gameloop_GetState() != MAIN_STATE_MISSION || gameframe_Get() < quitFrame) return;
    quitFrame = -1;
    main_RequestQuit();
}
}  // namespace

/*
main_HoldsThePicture

Developer switch ORU_DEV_FRAME_RATE=N (1 to 1000): at most N pictures a
second. Unbounded, a game on a display without a vertical sync (a test's
Xvfb) draws as fast as the processor lets it while the mission's clock sets
its pace, and takes the processor from whatever runs beside it. A shot that
is due and ORU_DEV_DRAW_EACH_FRAME's pictures (drawEach) are never held, so
the frames they show are the same with the switch or without it. Not for
players.
*/
namespace {
bool main_HoldsThePicture(bool drawEach) {
    if (loop.drawPeriodMs < 0) {
        const char* text = envswitch_Get("ORU_DEV_FRAME_RATE", nullptr);
        char* end = nullptr;
        long rate = text && *text ? strtol(text, &end, 10) : 0;
        loop.drawPeriodMs = end && *end == 0 && rate >= 1 && rate <= 1000 ? (int32_t)(1000 / rate) : 0;
    }
    if (loop.drawPeriodMs == 0 || drawEach || missionview_IsShotDue()) return false;
    // The wall clock under the loop's (a test's, when it injected one); the
    // difference is unsigned, right across the clock's wrap.
    uint32_t now = loopClock.under ? loopClock.under() : main_TickCount();
    if (loop.drawnUnderRate && now - loop.lastDrawMs < (uint32_t)loop.drawPeriodMs) return true;
    loop.lastDrawMs = now;
    loop.drawnUnderRate = 1;
    return false;
}
}  // namespace

int main_PumpFrame(void) {
    MainData& mainData = *main_EditData();
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) return 0;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    if (mainData.shutdownDone) return 0;

    mainData.secondAccumulator += (int32_t)gameloop_AdvanceClock();
    if (gameloop_GetRequestedState() == MAIN_STATE_ENDMISSION) main_Render();

    // Developer switch ORU_DEV_DRAW_EACH_FRAME=F: from simulation frame F on,
    // a running mission is drawn once after every frame, never twice and
    // never skipping one, however fast the machine draws. What is drawn
    // between frames (the emitters placed on their bones, the local effects'
    // ages) then follows the frames alone, so a picture of frame F or later
    // is the same on a loaded machine as on an idle one; the mission runs
    // slower than real time where drawing is slow. Picture tests set it.
    if (loop.drawEachFrame < 0) {
        const char* text = envswitch_Get("ORU_DEV_DRAW_EACH_FRAME", nullptr);
        char* end = nullptr;
        long from = text && *text ? strtol(text, &end, 10) : 0;
        loop.drawEachFrame = end && *end == 0 && from > 0 && from < INT32_MAX ? (int32_t)from : 0;
    }
    // The frame before F is drawn too, so that frame F runs after a drawing.
    const int32_t frameBefore = gameframe_Get(), drawFrom = loop.drawEachFrame - 1;
    const bool running = loop.drawEachFrame > 0 && gameloop_GetState() == MAIN_STATE_MISSION && !gameloop_IsPaused();
    while (gameloop_TakeTick()) {
        main_Update();
        if (mainData.shutdownDone) return 0;
        if (missionview_IsShotDue()) break;  // the rest of the ticks wait for the next pass
        if (running && gameframe_Get() != frameBefore && gameframe_Get() >= drawFrom) break;
    }
    gameloop_EndTicks();

    // Between frames nothing is drawn.
    bool between = gameframe_Get() == frameBefore && gameloop_GetState() == MAIN_STATE_MISSION;
    if (running && frameBefore >= drawFrom && between && !gameloop_IsPaused()) return 1;
    // The quit frame waits for a picture drawn after it, as it does between frames.
    if (!main_HoldsThePicture(running && gameframe_Get() >= drawFrom)) {
        main_Render();
        main_CheckQuitFrame();
    }

    while (mainData.secondAccumulator > 1000) {
        mainData.ticksThisSecond = 0;
        mainData.frameRate = mainData.framesThisSecond;
        mainData.framesThisSecond = 0;
        profile_EndFrame();
        mainData.secondAccumulator -= 1000;
    }
    return 1;
}

int32_t main_FramePeriod(int32_t state, int32_t gameSpeed, int cinematic) {
    return gameloop_FramePeriod(state, gameSpeed, cinematic);
}

void main_Update(void) {
    gameloop_Tick();
    main_EditData()->ticksThisSecond++;
}

void main_StepFrame(void) { gameloop_StepFrame(); }

void main_PrintFrame(void) { gameloop_PrintFrame(); }

namespace {
// The once-a-second figures (ORU_DEV_SHOW_FIGURES=1): the frames drawn in
// the last whole second and the simulation frame, at the bottom right: the
// top right is the menu bar's, with the plat count.
void main_DrawFigures(void) {
    if (loop.showFigures < 0) loop.showFigures = envswitch_IsOn("ORU_DEV_SHOW_FIGURES", "ORU_SHOW_FIGURES");
    if (!loop.showFigures) return;
    int32_t width, height;
    rwin_GetScreenSize(&width, &height);
    char figures[64];
    str_SafeSprintf(figures, sizeof figures, "%d fps  frame %d", main_GetData()->frameRate, gameframe_Get());
    rwin_DrawText(nullptr, 0, figures, width - 8, height - 8, 0xFFFFFFFFu,
                  RWIN_TEXT_RIGHT | RWIN_TEXT_BOTTOM | RWIN_TEXT_SHADOW);
}
}  // namespace

void main_Render(void) {
    MainData& mainData = *main_EditData();
    int32_t state = gameloop_GetState();
    if (mainData.minimized || state == MAIN_STATE_NULL || state == MAIN_STATE_INIT || state == MAIN_STATE_ENDMISSION)
        return;
    const ProfileIds& ids = main_Profile();
    profile_PushState(ids.render);
    if (d3d_BeginFrame()) {
        modelview_Draw();
        if (state == MAIN_STATE_MISSION) {
            int32_t width, height;
            rwin_GetScreenSize(&width, &height);
            missionview_Draw(width, height);
        }
        bool interface = state != MAIN_STATE_MISSION || !missionview_HidesInterface();
        profile_PushState(ids.rwin);
        int drawn = interface ? rwin_DrawAll() : 1;
        profile_PopState(ids.rwin);
        if (state == MAIN_STATE_MISSION && interface) gamemsg_DrawMessages();
        main_DrawFigures();
        if (drawn && gameloop_GetRequestedState() == MAIN_STATE_ENDMISSION) {
            int32_t width, height;
            rwin_GetScreenSize(&width, &height);
            primitive_DrawQuad2D(0.0f, 0.0f, (float)width, (float)height, 0.0f, 0.0f, 1.0f, 1.0f, nullptr, 0,
                                 0xAF000000, 0);
        }
        primitive_Flush();
        if (state == MAIN_STATE_MISSION) missionview_AfterFrame();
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
stand-alone mission (or of the type ORU_DEV_START_TYPE names), and the setup it made goes to standard error (tests
start a mission this way and run the same setup headless). Not for players.
*/
namespace {
void main_DeveloperStart(void) {
    const char* map = envswitch_Get("ORU_DEV_START_MAP", nullptr);
    if (loop.developerStartDone || !map || !*map) return;
    loop.developerStartDone = 1;
    // ORU_DEV_START_TYPE=1..3 picks the mission type (2 when unset or
    // anything else); type 3 records a replay as every multiplayer mission does.
    int type = MISSION_TYPE_STANDALONE;
    if (const char* t = envswitch_Get("ORU_DEV_START_TYPE", nullptr); t && t[0] >= '1' && t[0] <= '3' && !t[1])
        type = t[0] - '0';
    if (!frontend_StartMission(map, "maps", type)) return;
    const MissionSetup& s = *missionsetup_Get();
    fprintf(stderr, "developer start: map=\"%s\" folder=\"%s\" type=%d seed=%u speed=%d flags=%u fog=%d\n", s.fileName,
            s.folder, s.missiontype, s.seed, s.gameSpeed, s.flags, s.fogMode);
}
}  // namespace

void main_UpdateState(void) { gameloop_UpdateState(); }
