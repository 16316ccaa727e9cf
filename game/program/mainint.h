// Inside game/program only: the program's record, which main.cpp owns, for
// the folder's modules to change in place (the loop's states and counters,
// the window's flags), and the trace of start-up, shutdown and state changes.
#pragma once
#include "game/program/main.h"

MainData* main_EditData(void);
// One entry "kind:name" of the trace (main_GetTrace).
void main_Trace(const char* kind, const char* name);
// The loop's own record back to a fresh process's (main_ResetForTest).
void main_ResetLoop(void);
