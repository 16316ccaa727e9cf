// The unit AI function, bound to "Unit" and "Harvester": how a unit reacts
// to each AI event and carries out its orders, picks targets by itself,
// answers attacks, attacks, harvests plat and captures buildings. Attacks,
// casts and items go through the combat, spell and item modules.
#pragma once
#include "game/sim/simint.h"

void aifunc_DefaultFunc(DCB* unit, int event);
// Registers the function under its two names (from aifunc_Init).
void aiunit_Register(void);

// The automatic target choice; 1 when a target was chosen.
int aifunc_AcquireTarget(DCB* unit);
// Only for a unit under a Defend order: whether the object lies within the
// aggro radius of what the unit defends (the defended object, or the cell).
int aifunc_IsTargetWithinDefenseRange(DCB* unit, const DCB* object);
// A harvester's search for the richest plat mine among its aggro
// neighbours; it orders itself there. 1 when a mine was found.
int aifunc_FindPlatMine(DCB* harvester);
// The unit's order update and one strike at its interaction target (1 when
// it struck): buildings fight through these.
void aifunc_UpdateOrders(DCB* unit);
int aifunc_AttackStep(DCB* unit);
// The harvester's team's drop-off building cheapest to walk to, or null.
DCB* aifunc_FindDropOff(DCB* harvester);
