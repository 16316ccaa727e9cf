// The front end's start-up list: the interface's list (game/ui/uistart.h)
// with the front end's steps at their places, in the program's order. The
// program's table (game/program/startup.h) extends it with the program's own
// steps; the front end's test fixtures run this one alone.
//
// Its "imports" step, in the place of the interface's list's, fills the same
// tables with the front end's entries too, each table once.
#pragma once
#include "shared/core/startlist.h"

struct NetImports;
struct PlayImports;

const StartupStep* frontstart_GetSteps(int* count);
// Runs the steps of the given groups (see startlist_Run).
int frontstart_Run(uint32_t groups, uint32_t strict);
// The entries of the interface's list and the front end's, written into a table.
void frontstart_PlayEntries(PlayImports* imports);
void frontstart_NetEntries(NetImports* imports);
