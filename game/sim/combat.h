// Combat and experience: the damage a unit deals of each of the six damage
// types, the share of it a target's armour stops, one weapon attack, the
// delay between attacks, the maxima and regeneration of hit points, mana and
// stamina, death with the experience and plat bounty it gives, the mission's
// hit-point scale and the threat rating units rank their targets by.
//
// All arithmetic is single precision in the order the rules give it, and
// every whole number stored is truncated toward zero, so that every peer
// computes the same bits. The only random draws (procs, the attack-delay
// spread) come from stream 1.
#pragma once
#include <cstdint>

#include "game/sim/simint.h"

// Damage types; 1 to 3 are physical. Equipment and spell rows keep their
// six values in this order (index = type - 1).
enum : int {
    COMBAT_PIERCE = 1,
    COMBAT_SLASH = 2,
    COMBAT_CRUSH = 3,
    COMBAT_MAGICAL = 4,
    COMBAT_ELEMENTAL = 5,
    COMBAT_POISON = 6,
};

// Weapon flags of an attack.
enum : int { COMBAT_WEAPON_PRIMARY = 1, COMBAT_WEAPON_SECONDARY = 2 };

int combat_Init(void);  // the hit-point scale back to 1.0

// The weapon (selector 1 primary, 2 secondary) and armour rows at the unit's rank.
const Equipment* combat_GetWeapon(const DCB* unit, int selector);
const Equipment* combat_GetArmor(const DCB* unit);

// A unit's damage of a type from a base value; baseFlag asks for the value
// the panels show (no inventory items, buffs or aura factors).
float combat_ComputeDamage(const DCB* unit, float base, int damageType, int baseFlag);
// The share 0..1 of damage of a type the unit's armour stops.
float combat_ComputeArmorFactor(const DCB* unit, int damageType, int baseFlag);
// One weapon attack's damage against the target, procs included (they draw
// from stream 1); not applied.
int combat_ComputeWeaponDamage(DCB* attacker, DCB* target, const Equipment* weapon);
// One proc's chance: a draw of 0..99 from stream 1 at most the percentage.
int combat_ProcSucceeds(int percentage);
// One weapon attack, applied; the damage dealt.
int combat_ResolveAttack(DCB* attacker, DCB* target, int weaponFlags);
void combat_Strike(DCB* attacker, DCB* target, int weaponFlags);
int combat_IsInWeaponRange(const DCB* attacker, const DCB* target, int flag);
int combat_CanStrike(const DCB* attacker, const DCB* target);
// Frames until the next attack, at least 25.
int combat_GetAttackDelay(const DCB* unit, int weaponSelector, int baseFlag, int randomFlag);
void combat_PlayAttackEffects(DCB* attacker, DCB* target);

// Maxima and regeneration per 50 frames, whole numbers.
int combat_computeHPs(const DCB* unit, int unscaled);
int combat_ComputeMaxMana(const DCB* unit);
int combat_ComputeMaxStamina(const DCB* unit);
int combat_ComputeHPRegen(const DCB* unit);
int combat_ComputeManaRegen(const DCB* unit);
int combat_ComputeStaminaRegen(const DCB* unit);
// Hit points less the damage of the spells flying towards the unit.
int combat_GetEffectiveHP(const DCB* unit);

// Death in combat: vitals to 0, buffs removed, experience shared, kills
// counted, the bounty paid, then the registry's kill.
void combat_HandleDeath(DCB* killer, DCB* victim);
void combat_DetermineExp(DCB* victim);
void combat_GivePlatBounty(DCB* victim);
// The bounty a unit of a level pays (about 22.5 x level^1.25).
int combat_GetPlatBounty(int level);

// The mission's hit-point scale, held to 0.5..2.0.
int combat_SetHPScale(float value);
float combat_GetHPScale(void);

// Packed threat rating of a definition at a rank against movement type 1
// (ground) or 2 (air): disable << 24 | signed harm << 16 | damage rate << 8 | debuff.
uint32_t combat_RateDefinition(const ObjDef* def, int rank, int movementType);
