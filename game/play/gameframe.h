// The simulation frame and its clock. gameframe_Run is one simulation frame,
// identical on every peer; the program's loop runs it when the lockstep gate
// allows, and the headless runner, the benchmarks and the tests run it
// directly. The frame number is read here by everything that stamps, checks
// or saves by frame.
#pragma once
#include <cstdint>

// The number of the last simulation frame run in this mission (0 at mission start).
int32_t gameframe_Get(void);
// The mission start (0), a saved game's clock, tests.
void gameframe_Set(int32_t frame);
// One simulation frame: the frame's commands, the players, every object,
// every 50th frame the team counts and the server rules, then the mission.
void gameframe_Run(void);
