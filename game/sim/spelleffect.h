// Spell effects: what a spell does to one gathered object when a cast
// reaches its onset or is cast instantly, chosen by the spell's type (1..38):
// damage and healing, lifetap, buffs and debuffs, fear, charm, resurrection,
// dispels, plat theft, teleports, projectiles and summoned pets and units.
// The functions keep the casting module's prefix because casting calls them
// as part of one spell rule; the effects live here to keep each file to one
// concern.
#pragma once

#include "game/sim/simint.h"

enum eSpellType : int32_t {
    SPELLTYPE_UNASSIGNED = 1,
    SPELLTYPE_DAMAGE = 2,
    SPELLTYPE_LIFETAP = 3,
    SPELLTYPE_BUFF_DEBUFF = 4,
    SPELLTYPE_DAMAGE_AND_BUFF = 5,
    SPELLTYPE_BUFF_AND_HEAL = 6,
    SPELLTYPE_SLAY_LESSER = 7,
    SPELLTYPE_TAUNT = 8,
    SPELLTYPE_DRAIN = 9,
    SPELLTYPE_FEAR = 10,
    SPELLTYPE_BUFF_DEBUFF_2 = 11,
    SPELLTYPE_NOT_CASTABLE = 12,
    SPELLTYPE_SUMMON_PET = 13,
    SPELLTYPE_CHARM = 14,
    SPELLTYPE_SET_TRAP = 15,
    SPELLTYPE_EVACUATE = 16,
    SPELLTYPE_WEAPON_STRIKE = 17,
    SPELLTYPE_RESURRECT = 18,
    SPELLTYPE_BUFF_DEBUFF_3 = 19,
    SPELLTYPE_ARMOUR_PIERCING = 20,
    SPELLTYPE_PROJECTILE = 21,
    SPELLTYPE_BUFF_AND_MANA = 23,
    SPELLTYPE_BUFF_AND_STAMINA = 24,
    SPELLTYPE_RECAST_MODIFIER = 25,
    SPELLTYPE_AMBUSH = 26,
    SPELLTYPE_DISPEL = 27,
    SPELLTYPE_STEAL_PLAT = 28,
    SPELLTYPE_TRANSFUSE = 31,
    SPELLTYPE_SUMMON_PACK = 32,
    SPELLTYPE_BLINK = 33,
    SPELLTYPE_SIEGE_BUFF = 34,
    SPELLTYPE_SUMMON_UNIT = 35,
    SPELLTYPE_PET_SPECIAL = 36,
    SPELLTYPE_ATTACK_ORDER = 37,
    SPELLTYPE_TRUE_DAMAGE = 38,
};

// Alerts the effects post for the local team.
enum : int { SPELL_ALERT_KEST_CHARMED = 8, SPELL_ALERT_KNIGHT_CHARMED = 10, SPELL_ALERT_LOW_PLAT = 14 };
// Texts of the plat theft's console lines, and the game message of a Kest's return.
enum : int { SPELL_TEXT_PLAT_STOLEN = 416, SPELL_TEXT_PLAT_LOST = 417, SPELL_MESSAGE_KEST_RISEN = 57 };

// Applies the spell to one gathered object; the caster's level is the
// spell's level. A projectile spell replaces *target by the projectile it
// launched, which carries the spell on. Never fails: what cannot be done is
// reported and leaves the target as it was.
void spell_DoSpellEffect(DCB* caster, const struct Spell* spell, DCB** target);

// The parts of the effect dispatch that other rules reuse.
void spell_DoDamageEffect(DCB* caster, const struct Spell* spell, DCB* target, int ignoreArmour);
void spell_DoBuffDebuffEffect(DCB* caster, const struct Spell* spell, DCB* target, int level);
void spell_DoFearEffect(DCB* caster, const struct Spell* spell, DCB* target, int level);
// The cell a feared target runs to; 0 when the map has no cells.
int spell_GetFleePoint(const DCB* caster, const DCB* target, float seconds, int32_t* x, int32_t* y);
// The level of a pet a caster summons.
int spell_GetPetLevel(const DCB* caster);
DCB* spell_SummonPet(DCB* caster, const struct Spell* spell);
DCB* spell_SummonUnit(DCB* caster, const struct Spell* spell);
