// Auras (least form): the 17 factors the auras of other objects leave on a
// unit, and the unit's own aura spell. Until the emitter list and the factor
// computation are built the factors stay as creation set them (1.0), so
// every reader sees no aura; readers go through aura_GetFactor so that the
// computation can land without touching them.
#pragma once

#include "game/sim/dcbs.h"

// The factors, in the order the objects keep them.
enum AuraFactor : int {
    AURA_HP_REGEN = 0,
    AURA_MANA_REGEN = 1,
    AURA_STAMINA_REGEN = 2,
    AURA_MOVE_SPEED = 3,
    AURA_ATTACK_SPEED = 4,
    AURA_MOD_PIERCE = 5,  // damage: pierce, crush, slash, elemental, magical, poison
    AURA_AF_PIERCE = 11,  // armour, in the same order
};

// A unit's factor; 1.0 for an object without its own state.
float aura_GetFactor(const DCB* unit, int factor);
// The damage (or armour) factor of a damage type 1..6 (pierce, slash, crush,
// magical, elemental, poison): the factors run in another order.
int aura_DamageFactorOf(int damageType);
int aura_ArmorFactorOf(int damageType);
// The aura spell the object emits at its rank, or null.
const struct Spell* aura_GetOwnSpell(const DCB* unit);
// Rebuilds the list and the unit's factors at once (knighting, rank change).
void aura_UpdateUnit(DCB* unit);
// Recomputes the unit's factors and glow flags (once a second).
void aura_ComputeFactors(DCB* unit);
