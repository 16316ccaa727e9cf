// Spell casting (least form). What stands here in full is the arithmetic
// other rules share with casting: the expected damage of a spell on a
// target, whether a spell is beneficial, and the vitals an upgrade item
// brings. Casting itself (the slot casts and spell_CastSpellOnTarget) stands in until the
// casting module is built: it refuses every cast, so procs draw their
// numbers but change nothing.
#pragma once

#include "game/sim/dcbs.h"

// The target a cast of the spell would take: the given one, else the caster.
DCB* spell_ResolveTarget(DCB* caster, const Spell* spell, DCB* target);
// Whether the spell of the slot may be cast at the target now (with extra
// range in cells); until casting is built, never.
int spell_CanCast(DCB* caster, int slot, const Spell* spell, DCB* target, int extraRange);
void spell_StartCast(DCB* caster, int slot, DCB* target);
// Applies the slot's cast to the target; 1 when it took effect.
int spell_ApplyCast(DCB* caster, int slot, DCB* target);
// Instant cast without slot, timers or costs; 1 when the checks passed.
int spell_CastSpellOnTarget(DCB* caster, int spellID, DCB* target);
// The damage a spell is expected to deal to the target (null: without
// armour); healing spells give a negative number.
int spell_EstimateDamage(const DCB* target, const Spell* spell);
int spell_IsBeneficial(const Spell* spell);
// An upgrade item's "HP", "Mana" and "Stamina" added to the unit's current values.
void spell_AddItemHP(DCB* unit, const Equipment* item);
void spell_AddItemMana(DCB* unit, const Equipment* item);
void spell_AddItemStamina(DCB* unit, const Equipment* item);
