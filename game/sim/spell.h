// Spell casting: targets, readiness, starting a cast, its onset, instant
// casts and the damage a spell is expected to deal. Least form, standing in
// until spell casting is built: nothing can be cast yet (every check says
// no and every cast is refused), targets resolve to the given object or the
// caster, and the expected damage counts the damage columns without armour.
#pragma once
#include <cstdint>

#include "game/sim/dcbs.h"

struct Spell;

DCB* spell_ResolveTarget(DCB* caster, const Spell* spell, DCB* target);
// The resolved spell of the slot, or the given spell when slot is -1.
int spell_CanCast(DCB* caster, int slot, const Spell* spell, DCB* target, int extraRange);
void spell_StartCast(DCB* caster, int slot, DCB* target);
// The onset of a cast; 1 when the spell took effect.
int spell_ApplyCast(DCB* caster, int slot, DCB* target);
// An instant cast without slot, timers or costs; 1 when the checks passed.
int spell_CastSpellOnTarget(DCB* caster, int spellID, DCB* target);
int32_t spell_EstimateDamage(const DCB* target, const Spell* spell);
