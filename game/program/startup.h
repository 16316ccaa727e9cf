// The start-up table: the order in which the program brings up every engine
// and game module, written once. The game's list (game/play/gamestart.h)
// holds the steps of the layers up to the missions' folder; this table adds
// the program's own steps between them (the window, the device, sound,
// pictures, the interface, the front end, the network and the online
// service). The game program runs every step; the simulation's tools, the
// test fixtures and the benchmarks run the game's list, in the same order.
#pragma once
#include "shared/core/startlist.h"

// Runs the steps of the given groups in order (see startlist_Run).
int startup_Run(uint32_t groups, uint32_t strict);
const StartupStep* startup_GetSteps(int* count);
// Told of every step run ("step") and every shutdown registered ("register").
void startup_SetTrace(void (*trace)(const char* kind, const char* name));
