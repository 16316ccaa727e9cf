// The main loop and the main states. A turn of the loop drains the window
// messages, turns elapsed tick-clock time into 10 ms ticks (at most 100 per
// turn) and draws once. A tick runs the per-tick work, as many frame steps as
// the game-frame period allows, and applies at most one requested main
// state. The calls other folders make (state requests, one turn of the loop,
// drawing, pausing, the loop's hooks) are declared in services.h.
#pragma once
#include <cstdint>

#include "game/program/services.h"
#include "platform/win32/winuser.h"

constexpr int MAIN_TICK_MS = 10;
constexpr int MAIN_TICK_CAP_MS = 1000;
constexpr int MAIN_FRAME_PERIOD_MS = 20;

// The tick clock (GetTickCount); tests inject their own.
typedef DWORD (*MainClockFn)(void);
void main_SetClock(MainClockFn clock);

void main_UpdateState(void);
void main_StartClock(void);
void main_Update(void);
void main_StepFrame(void);
// Writes the frame line after a simulation frame when asked to (ORU_DEV_PRINT_FRAMES).
void main_PrintFrame(void);
// Called right after each simulation frame the main loop runs (a headless
// runner prints its checks there); null for none.
void main_SetFrameHook(void (*hook)(void));
// The game-frame period in ms for a state and game speed (clamped: never below 1).
int32_t main_FramePeriod(int32_t state, int32_t gameSpeed, int cinematic);
