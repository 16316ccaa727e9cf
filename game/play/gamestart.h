// The game's start-up list: the steps of the layers up to the missions'
// folder (the core, the data tables, the simulation, the missions), in the
// program's order. It extends the simulation's list (game/sim/simstart.h)
// with the missions' steps; the interface's list (game/ui/uistart.h), the
// front end's (game/frontend/frontstart.h) and the game program's
// (game/program/startup.h) extend it in turn with their own steps (the
// interface, the front end; the window, the device, sound, the network and
// the online service) between these. The simulation's tools and the missions' test fixtures run this one
// alone.
#pragma once
#include "shared/core/startlist.h"

const StartupStep* gamestart_GetSteps(int* count);
// Runs the steps of the given groups (see startlist_Run).
int gamestart_Run(uint32_t groups, uint32_t strict);
