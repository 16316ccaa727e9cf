// The interface's start-up list: the game's list (game/play/gamestart.h)
// with the in-game interface's steps at their places, in the program's
// order. The front end's list (game/frontend/frontstart.h) extends it, and
// the program's table (game/program/startup.h) extends that with the
// program's own steps; the interface's test fixtures run this one alone.
//
// Its "imports" step, in the place of the game's list's, fills the tables
// the game's fills and the missions' folder's with the interface's entries
// too, each table once; the interface's entries answer from the interface's
// state, which is empty before c3_Init and after c3_Shutdown.
#pragma once
#include "shared/core/startlist.h"

struct NetImports;
struct PlayImports;
struct SimImports;

const StartupStep* uistart_GetSteps(int* count);
// Runs the steps of the given groups (see startlist_Run).
int uistart_Run(uint32_t groups, uint32_t strict);
// The entries of the game's list and the interface's, written into a table.
void uistart_SimEntries(SimImports* imports);
void uistart_NetEntries(NetImports* imports);
void uistart_PlayEntries(PlayImports* imports);
