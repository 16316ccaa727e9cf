// Automatic spell casting: which of its spells a unit casts by itself, and
// at whom. Least form, standing in until automatic casting is built: no
// unit casts by itself yet.
#pragma once
#include "game/sim/dcbs.h"

// 1 when a cast was started.
int autospell_Run(DCB* unit);
