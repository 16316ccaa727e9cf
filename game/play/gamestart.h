// The game's start-up list: the steps of the layers up to the missions'
// folder (the core, the data tables, the simulation, the missions), in the
// program's order. It extends the simulation's list (game/sim/simstart.h)
// with the missions' steps; the interface's list (game/ui/uistart.h), the
// front end's (game/frontend/frontstart.h) and the game program's
// (game/program/startup.h) extend it in turn with their own steps (the
// interface, the front end; the window, the device, sound, the network and
// the online service) between these. The simulation's tools and the missions' test fixtures run this one
// alone.
//
// Its "imports" step, in the place of the simulation's list's, fills the
// core's, the simulation's and the network's import tables and the state
// hash's with what this folder answers (and the core's own entries), each
// table once, and puts them back at shutdown. A higher list's "imports"
// step takes its place and starts from these entries.
#pragma once
#include "shared/core/startlist.h"

struct NetImports;
struct PlayImports;
struct SimImports;
struct StateHashImports;

// What one list's "imports" step adds to the tables, on top of the core's
// own entries and the state hash's: the simulation's and the network's
// entries, and play's (null: the list leaves play's table as it is).
struct GameImportEntries {
    void (*sim)(SimImports*);
    void (*net)(NetImports*);
    void (*play)(PlayImports*);
};

const StartupStep* gamestart_GetSteps(int* count);
// Runs the steps of the given groups (see startlist_Run).
int gamestart_Run(uint32_t groups, uint32_t strict);
// What this folder answers in the simulation's table (the units' own orders,
// the computer player's notices, the scripts' answers), in the network's (the
// session) and in the state hash's (the mission's clock).
void gamestart_SimEntries(SimImports* imports);
void gamestart_NetEntries(NetImports* imports);
void gamestart_StateHashEntries(StateHashImports* imports);
// The "imports" step of the game's list and of the lists built on it: sets
// each table once with the given entries, keeping what was there for
// gamestart_EmptyTables, the step's shutdown, to put back.
int gamestart_FillTables(const GameImportEntries* entries);
void gamestart_EmptyTables(void);
