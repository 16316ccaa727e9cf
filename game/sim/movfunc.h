// Least form of the movement layer: the table that binds movement-function
// names to functions (the movement modules register theirs), and the few
// movement operations the registry and the orders call. The full module
// replaces this file and keeps these names.
#pragma once
#include "game/sim/dcbs.h"

typedef void (*MoveFunc)(DCB* record);

MoveFunc movfunc_GetMovementFunction(const char* name);
// Fills a name of the table with its function; 0 for a name the table lacks.
int movfunc_RegisterMovementFunction(const char* name, MoveFunc fn);
void movfunc_StopMovement(DCB* unit);
void movfunc_KillPath(DCB* unit);
