// The start-up table: the order in which the program brings up every engine
// and game module, written once. The front end's list
// (game/frontend/frontstart.h) holds the steps of the layers up to the
// interface and the front end (the game's list, game/play/gamestart.h, with
// the in-game interface's and the front end's steps); this table adds the
// program's own steps between them (the window, the device, sound, pictures,
// the network and the online service). The game program runs every step; the
// simulation's tools, the test fixtures and the benchmarks run the list of
// the layer they link, in the same order.
#pragma once
#include "shared/core/startlist.h"

// Runs the steps of the given groups in order (see startlist_Run).
int startup_Run(uint32_t groups, uint32_t strict);
const StartupStep* startup_GetSteps(int* count);
// Told of every step run ("step") and every shutdown registered ("register").
void startup_SetTrace(void (*trace)(const char* kind, const char* name));
