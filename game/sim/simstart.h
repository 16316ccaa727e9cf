// The simulation's start-up list: the core, the data tables and the
// simulation's own steps, in the program's order. The game's list
// (game/play/gamestart.h) extends it with the missions' steps (rules,
// commands, the map reader, missions); the simulation's tests run this one
// alone, without anything above the simulation.
#pragma once
#include "shared/core/startlist.h"

const StartupStep* simstart_GetSteps(int* count);
// Runs the steps of the given groups (see startlist_Run).
int simstart_Run(uint32_t groups, uint32_t strict);
