// Auras: a unit or building whose definition names an aura mega spell emits
// the spell of its rank, and every unit carries 17 factors that the auras
// around it leave: the strongest allied boost times the strongest hostile
// penalty, per factor, so overlapping auras of one side never stack. The
// emitter list is rebuilt once a second, before the per-second step reads
// it; readers go through aura_GetFactor.
#pragma once

#include "game/sim/simint.h"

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

constexpr int AURA_MAX_EMITTERS = 256;
constexpr int AURA_REACH_CELLS = 64;  // no aura reaches farther on either axis

// A unit's factor; 1.0 for an object without its own state.
float aura_GetFactor(const DCB* unit, int factor);
// The damage (or armour) factor of a damage type 1..6 (pierce, slash, crush,
// magical, elemental, poison): the factors run in another order.
int aura_DamageFactorOf(int damageType);
int aura_ArmorFactorOf(int damageType);
// The aura spell the object emits at its rank, or null.
const struct Spell* aura_GetOwnSpell(const DCB* unit);
// The spell column a factor is taken from.
float aura_GetSpellColumn(const struct Spell* spell, int factor);

// Rebuilds the emitter list (once a second, before the stat step).
void aura_GenerateListServer(void);
int aura_GetEmitterCount(void);
const DCB* aura_GetEmitter(int index);
// Rebuilds the list and the unit's factors at once (knighting, rank change).
void aura_UpdateUnit(DCB* unit);
// Recomputes the unit's factors and glow flags (once a second).
void aura_ComputeFactors(DCB* unit);
