// Auras, least form (see aura.h): factors are read from the object, the own
// aura spell from its aura slot; nothing is computed yet.
#include "game/sim/aura.h"

#include "shared/data/objdef.h"
#include "shared/data/spells.h"

static bool OwnState(const DCB* r) { return r && r->extra && r->kind != 0 && r->kind != OBJDEF_TYPE_DECORATION; }

float aura_GetFactor(const DCB* unit, int factor) {
    if (!OwnState(unit) || factor < 0 || factor >= DCBS_FACTORS) return 1.0f;
    return unit->extra->factors[factor];
}

// Damage types 1..6 to their place among the six factors of a group.
static int GroupIndex(int damageType) {
    static const int kIndex[6] = {0, 2, 1, 4, 3, 5};
    return damageType >= 1 && damageType <= 6 ? kIndex[damageType - 1] : -1;
}

int aura_DamageFactorOf(int damageType) {
    int i = GroupIndex(damageType);
    return i < 0 ? -1 : AURA_MOD_PIERCE + i;
}

int aura_ArmorFactorOf(int damageType) {
    int i = GroupIndex(damageType);
    return i < 0 ? -1 : AURA_AF_PIERCE + i;
}

const Spell* aura_GetOwnSpell(const DCB* unit) {
    if (!OwnState(unit) || !unit->extra->auraSet) return nullptr;
    int rank = unit->extra->rank;
    if (rank > 3) return nullptr;
    const Spell* s = spells_GetSpellByID(unit->extra->auraSet->rankID[rank]);
    return s && s->id != SPELL_ID_NONE ? s : nullptr;
}

void aura_UpdateUnit(DCB* unit) { (void)unit; }

void aura_ComputeFactors(DCB* unit) { (void)unit; }
