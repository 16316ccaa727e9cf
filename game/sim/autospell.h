// Automatic spell casting: a unit casts the spells of the special slots whose
// autocast switch is on by itself. Each enabled slot searches a target by the
// spell's type and judges whether casting is worth it; of the slots that
// qualify, one is picked by a random priority drawn from stream 1 and cast.
#pragma once
#include "game/sim/simint.h"

// 1 when a cast was started.
int autospell_Run(DCB* unit);
// The target of a searched-for ("Target ID" 4) spell, or null.
DCB* autospell_FindTarget(DCB* unit, const Spell* spell);
int autospell_IsWorthCasting(DCB* unit, DCB* target, const Spell* spell);
int autospell_IsWorthBuffing(DCB* unit, DCB* target, const Spell* spell);
int autospell_IsCombatAllowed(const DCB* unit, const Spell* spell, const DCB* target);
int autospell_ScoreBuff(const DCB* unit, const DCB* target, const Spell* spell);
