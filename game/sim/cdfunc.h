// The create/destroy functions: the name table and the create functions
// that set timing words and the camera's starting state. The construction
// looks ("QMConstruc", "QMConstRock") swap model materials; the render side
// registers them.
#pragma once
#include "game/sim/simint.h"

enum : int { CDEVENT_CREATE = 1, CDEVENT_DESTROY = 2 };

CDFunc cdfunc_GetCDFunc(const char* name);
int cdfunc_RegisterCDFunc(const char* name, CDFunc fn);
