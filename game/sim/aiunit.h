// The unit AI function, bound to "Unit" and "Harvester": how a unit reacts
// to each AI event and carries out its orders. Least form: the event table,
// the order starts and the order update of the moving orders (MoveTo,
// Patrol, Advance, Defend, StandFirm, Attack's approach). Target choice,
// answering attacks, the attack step, harvesting and capture join with the
// combat, spell and production modules, which this file calls by name.
#pragma once
#include "game/sim/dcbs.h"

void aiunit_DefaultFunc(DCB* unit, int event);
// Registers the function under its two names (from aifunc_Init).
void aiunit_Register(void);
