// The simulation's start-up list: the core, the data tables and the
// simulation's own steps, in the program's order. The game's list
// (game/play/gamestart.h) extends it with the missions' steps (rules,
// commands, the map reader, missions); the simulation's tests run this one
// alone, without anything above the simulation.
//
// Its step "imports" (after the shutdown list's) fills the core's import
// table with the core's own entries (simstart_CoreEntries) and puts the table
// back at shutdown. A higher list puts its own "imports" step in its place,
// which fills every table that list's layers fill, each once, starting from
// the entries of the list below.
#pragma once
#include "shared/core/startlist.h"

struct CoreImports;

const StartupStep* simstart_GetSteps(int* count);
// Runs the steps of the given groups (see startlist_Run).
int simstart_Run(uint32_t groups, uint32_t strict);
// The core's entries the core's own modules answer (the heap's texts and its
// free file names), written into the table the imports step sets.
void simstart_CoreEntries(CoreImports* imports);
