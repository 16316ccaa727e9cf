// Least form of the create/destroy functions: the name table (the modules
// that implement the behaviours register them) and the small create
// functions that only set timing words.
#pragma once
#include "game/sim/dcbs.h"

enum : int { CDEVENT_CREATE = 1, CDEVENT_DESTROY = 2 };

CDFunc cdfunc_GetCDFunc(const char* name);
int cdfunc_RegisterCDFunc(const char* name, CDFunc fn);
