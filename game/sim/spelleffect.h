// Spell effects: what one spell does to one object, chosen by the spell's
// type. A projectile spell replaces the target with the projectile it makes.
#pragma once
#include "game/sim/dcbs.h"

void spelleffect_DoSpellEffect(DCB* caster, DCB** target, const Spell* spell);
