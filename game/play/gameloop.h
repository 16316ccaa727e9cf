// The game's part of the main loop: the main state and the one request that
// waits to be applied, the tick clock, and the frame steps that run the
// simulation at the game speed. The game program's loop (game/program)
// drives it and adds the window, the interface, drawing and sound through
// the import table (game/play/imports.h); a headless runner drives it alone.
//
// A tick is 10 ms of clock time; its frame steps follow the game-frame
// period of the state and game speed; in a mission a frame step runs the
// simulation frame only as far as the peer-to-peer layer allows. A requested
// main state is applied at the end of a tick, one at a time.
#pragma once
#include <cstdint>

#include "game/play/imports.h"  // the main states

constexpr int GAMELOOP_TICK_MS = 10;
constexpr int GAMELOOP_TICK_CAP_MS = 1000;
constexpr int GAMELOOP_FRAME_PERIOD_MS = 20;
// Dying objects stay this many frames; each mission start copies it into its setup.
constexpr int GAMELOOP_REMOVAL_DELAY = 350;

// The parts of other modules the loop drives, registered by those modules when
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
void gameloop_SetOps(const MainGameOps* ops);
const MainGameOps* gameloop_GetOps(void);

// The main state.
int32_t gameloop_GetState(void);
void gameloop_SetState(int32_t state);     // runners and tests that stand in for the front end
int32_t gameloop_GetRequestedState(void);  // MAIN_STATE_NULL when none waits
int gameloop_RequestState(int32_t state);  // 1 when recorded, 0 when refused
void gameloop_ClearRequestForTest(void);   // tests that press on after a request
void gameloop_UpdateState(void);           // applies the waiting request
int gameloop_IsPaused(void);
void gameloop_SetPaused(int flag);  // only in a mission that is no networked game
int gameloop_IsNetworkGame(void);   // a peer-to-peer session runs

// The tick clock (GetTickCount); runners and tests set their own (null: the real one).
typedef uint32_t (*GameLoopClockFn)(void);
void gameloop_SetClock(GameLoopClockFn clock);
void gameloop_StartClock(void);
// The clock time since the last call (held to the cap), added to the ticks
// owed; the caller then runs gameloop_Tick while gameloop_TakeTick answers 1,
// and gameloop_EndTicks.
uint32_t gameloop_AdvanceClock(void);
int gameloop_TakeTick(void);
void gameloop_EndTicks(void);
// One tick: the interface's parts, the session, the frame steps owed, the
// waiting request.
void gameloop_Tick(void);
// One frame step: the visual effects' clocks, then in a mission the
// simulation frame if the session allows it.
void gameloop_StepFrame(void);
// The game-frame period in ms for a state and game speed (clamped: never below 1).
int32_t gameloop_FramePeriod(int32_t state, int32_t gameSpeed, int cinematic);
// Called right after each simulation frame the loop runs (a headless runner
// prints its checks there); null for none.
void gameloop_SetFrameHook(void (*hook)(void));
// Writes the frame line after a simulation frame when asked to (ORU_DEV_PRINT_FRAMES).
void gameloop_PrintFrame(void);

int32_t gameloop_GetTickCounter(void);
int32_t gameloop_GetFrameStepCounter(void);
int32_t gameloop_GetStallCount(void);
int gameloop_IsRestartPending(void);  // a saved game loads once the mission has ended

// The sum of the data tables' and the math tables' checksums: peers with
// different data refuse each other when they join.
uint32_t gameloop_GetDataChecksum(void);

// Back to a fresh process's state.
void gameloop_Reset(void);
