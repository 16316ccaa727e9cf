// Spell casting: the six special slots of a unit, how a cast's target is
// found and judged, the two phases of a cast (begin with its timers, then
// the onset that pays and applies), recast times, the objects an area spell
// gathers and whether a spell counts as beneficial. What a spell does to one
// object is the spell-effect module's; the expected damage of a spell and an
// upgrade item's vitals are shared with combat.
#pragma once

#include "game/sim/simint.h"

// Spell "Target ID" values.
enum : int32_t {
    SPELL_TARGET_CASTER = 2,
    SPELL_TARGET_OTHER = 3,    // the first pet (pet-only spells) or the interaction target
    SPELL_TARGET_SEARCHED = 4  // found by automatic casting
};

// The reasons spell_ValidateTarget gives; 0 is a valid target.
enum eSpellRefusal : int32_t {
    SPELL_OK = 0,
    SPELL_NO_SPELL = 2,
    SPELL_CASTER_DYING = 3,
    SPELL_BAD_TARGET = 4,
    SPELL_TARGET_ALIVE = 5,
    SPELL_TARGET_DYING = 6,
    SPELL_OTHERS_PET = 7,
    SPELL_NOT_CASTABLE = 8,
    SPELL_HAS_PETS = 9,
    SPELL_TRAP_WITH_PETS = 10,
    SPELL_CANNOT_SET_TRAPS = 11,
    SPELL_CASTER_PRODUCING = 12,
    SPELL_LEVEL_GAP = 13,
    SPELL_NOT_RESURRECTABLE = 14,
    SPELL_RESURRECT_FOREIGN = 15,
    SPELL_RESURRECT_OUT_OF_GAME = 16,
    SPELL_TARGET_ENGAGED = 17,
    SPELL_NOT_A_PLAT_HOLD = 18,
    SPELL_HELPS_HOSTILE = 19,
    SPELL_HARMS_ALLY = 20,
};

constexpr int SPELL_GATHER_MAX = 32;

// The spell a slot casts at the unit's rank; a pet-caster spell stands for
// its pet definition's first special at that rank. Null when none.
const Spell* spell_GetResolvedSpell(const DCB* unit, int slot);
// The given target, else the one the spell's "Target ID" names, else the caster.
DCB* spell_ResolveTarget(DCB* caster, const Spell* spell, DCB* target);
int spell_ValidateTarget(DCB* caster, const Spell* spell, DCB* target);
// Nonzero while the caster cannot cast the spell at the target now (busy,
// recast timer of the slot, costs, range plus extra cells).
int spell_CannotCastNow(const DCB* caster, const Spell* spell, int slot, const DCB* target, int extraRange);
// The resolved spell of the slot (or the given spell when slot is -1) has a
// valid target and can be cast now.
int spell_CanCast(DCB* caster, int slot, const Spell* spell, DCB* target, int extraRange);
int spell_IsSpellSlotReady(const DCB* unit, int slot);
void spell_StartCast(DCB* caster, int slot, DCB* target);
void spell_BeginSpell(DCB* caster, int slot, DCB* const* targets, int count);
// The onset of the cast: 1 when the spell was released.
int spell_ApplyCast(DCB* caster, int slot, DCB* target);
void spell_DoSpell(DCB* caster, int slot);
// The look and sound of a cast, without its effect: the caster's animation
// for a slot 0-5 (none for -1), particles, visual item and sound; then the
// targets' particles and visual items and the target sound at the first.
void spell_StartCasterEffects(DCB* caster, const Spell* spell, DCB* target, int slot);
void spell_StartTargetEffects(const DCB* caster, DCB* const* targets, int count, const Spell* spell);
float spell_GetRecastTime(const DCB* caster, const Spell* spell, int baseFlag);
// Instant cast without slot, timers or costs; 1 when the checks passed.
int spell_CastSpellOnTarget(DCB* caster, int spellID, DCB* target);
int spell_GatherTargets(const DCB* caster, DCB* target, const Spell* spell, DCB* out[SPELL_GATHER_MAX]);
int spell_SetSlotEnableBits(DCB* unit, int slot);
int spell_GetDisplayDamage(const DCB* caster, const Spell* spell, int* amount, int* damageType, uint32_t* moveFlags,
                           int baseFlag);
void spell_SetTeamManaExemption(int team);
void spell_SetTeamStaminaExemption(int team);
uint32_t spell_GetManaExemptions(void);  // one bit per team
uint32_t spell_GetStaminaExemptions(void);

// The damage a spell is expected to deal to the target (null: without
// armour); healing spells give a negative number.
int spell_EstimateDamage(const DCB* target, const Spell* spell);
// The beneficial and harmful parts of a spell, its damage columns left out.
void spell_CountParts(const Spell* spell, int* good, int* bad);
int spell_IsBeneficial(const Spell* spell);
// An upgrade item's "HP", "Mana" and "Stamina" added to the unit's current values.
void spell_AddItemHP(DCB* unit, const Equipment* item);
void spell_AddItemMana(DCB* unit, const Equipment* item);
void spell_AddItemStamina(DCB* unit, const Equipment* item);
