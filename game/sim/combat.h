// Combat: the arithmetic of fighting (damage, armour, one weapon attack, the
// delay between attacks, effective hit points, the threat rating by which
// units rank their targets). Least form, standing in until the combat rules
// are built: an attack is resolved (the attacker turns to its target) but
// deals no damage yet; the attack delay is the weapon's with the random
// spread; effective hit points count the spells flying at a unit without
// armour; the threat rating is the weapon's damage rate alone.
#pragma once
#include <cstdint>

#include "game/sim/dcbs.h"

struct ObjDef;

enum : int { COMBAT_PRIMARY = 1, COMBAT_SECONDARY = 2 };

// Damage dealt by one weapon attack (weapon flags: primary or secondary).
int combat_ResolveAttack(DCB* attacker, DCB* target, int weaponFlags);
// The target within the weapon's range and of a movement type it hits.
int combat_IsInWeaponRange(const DCB* attacker, const DCB* target, int weaponFlags);
// Neither side dying, the attack timer run out, in range, an armed weapon.
int combat_CanStrike(const DCB* attacker, const DCB* target);
// Frames until the next attack, at least 25; random draws from stream 1.
int32_t combat_GetAttackDelay(const DCB* unit, int weaponFlags, int base, int random);
int32_t combat_GetEffectiveHP(const DCB* unit);
// Packed rating of a definition at a rank against a movement type.
uint32_t combat_RateDefinition(const ObjDef* def, int rank, int moveType);
void combat_PlayAttackEffects(DCB* attacker, DCB* target);
