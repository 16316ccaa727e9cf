// The interface's start-up list: the game's list (game/play/gamestart.h)
// with the in-game interface's steps at their places, in the program's
// order. The front end's list (game/frontend/frontstart.h) extends it, and
// the program's table (game/program/startup.h) extends that with the
// program's own steps; the interface's test fixtures run this one alone.
#pragma once
#include "shared/core/startlist.h"

const StartupStep* uistart_GetSteps(int* count);
// Runs the steps of the given groups (see startlist_Run).
int uistart_Run(uint32_t groups, uint32_t strict);
