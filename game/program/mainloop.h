// The main loop and the main states. A turn of the loop drains the window
// messages, turns elapsed tick-clock time into 10 ms ticks (at most 100 per
// turn) and draws once. A tick runs the per-tick work, as many frame steps as
// the game-frame period allows, and applies at most one requested main
// state.
#pragma once
#include <cstdint>

#include "game/play/gameloop.h"
#include "game/program/main.h"
#include "platform/win32/winuser.h"

constexpr int MAIN_TICK_MS = GAMELOOP_TICK_MS;
constexpr int MAIN_TICK_CAP_MS = GAMELOOP_TICK_CAP_MS;
constexpr int MAIN_FRAME_PERIOD_MS = GAMELOOP_FRAME_PERIOD_MS;

// The parts of later modules the loop drives are the game loop's table
// (MainGameOps, gameloop_SetOps in game/play/gameloop.h), as is the hook
// called after each simulation frame (gameloop_SetFrameHook).
// The program's one fill of every import table of the folders below (the
// core's, the simulation's, the network's, the missions' folder's, the
// interface's, the front end's, the online service's, the state hash's and
// the movie player's): the start-up table's "imports" step. Each table is set
// once, from the entries of the front end's list (game/frontend/frontstart.h,
// which holds the interface's and the game's) and the program's own; the
// online service still adds its network entries when it starts.
void main_FillImports(void);
// Every table as it was before the fill, for tests: the program itself keeps
// its tables filled to the end, since its window's last messages, after the
// shutdown list has run, still reach the loop through them.
void main_EmptyImports(void);

int main_RequestNewState(int32_t state);  // 1 when recorded, 0 when refused
int main_RequestQuit(void);
int main_IsNetworkGame(void);  // a peer-to-peer session runs
// Turns the main loop once (messages, ticks and a frame) while a long step runs.
int main_PumpFrame(void);
void main_Render(void);
void main_SetPaused(int flag);

// The tick clock (GetTickCount); tests inject their own. ORU_DEV_CLOCK_RATE
// runs the loop's clock faster than the one set here (see main_StartClock).
typedef GameLoopClockFn MainClockFn;
void main_SetClock(MainClockFn clock);
constexpr int MAIN_CLOCK_RATE_MAX = 50;
// The rate ORU_DEV_CLOCK_RATE's text asks for: 1 when empty or null, 0 when
// it is not a whole number 1 to MAIN_CLOCK_RATE_MAX.
int main_ParseClockRate(const char* text);

void main_UpdateState(void);
void main_StartClock(void);
void main_Update(void);
void main_StepFrame(void);
// Writes the frame line after a simulation frame when asked to (ORU_DEV_PRINT_FRAMES).
void main_PrintFrame(void);
// The game-frame period in ms for a state and game speed (clamped: never below 1).
int32_t main_FramePeriod(int32_t state, int32_t gameSpeed, int cinematic);
