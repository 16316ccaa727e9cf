// Auras (see aura.h). The list holds pointers into the registry's slots and
// lives only from one rebuild to the reads of the same frame's step, so a
// removed emitter never outlives the second it was listed in.
#include "game/sim/aura.h"

#include "game/sim/dcbs.h"
#include "game/sim/teammgr.h"
#include "shared/core/error.h"
#include "shared/data/objdef.h"
#include "shared/data/spells.h"

static struct {
    DCB* emitters[AURA_MAX_EMITTERS];
    int count;
} as;

float aura_GetFactor(const DCB* unit, int factor) {
    if (!dcbs_HasState(unit) || factor < 0 || factor >= DCBS_FACTORS) return 1.0f;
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
    if (!dcbs_HasState(unit) || !unit->extra->auraSet) return nullptr;
    int rank = unit->extra->rank;
    if (rank > 3) return nullptr;
    const Spell* s = spells_GetSpellByID(unit->extra->auraSet->rankID[rank]);
    return s && s->id != SPELL_ID_NONE ? s : nullptr;
}

float aura_GetSpellColumn(const Spell* s, int factor) {
    // Within a group the factors run pierce, crush, slash, elemental,
    // magical, poison; the spell's columns pierce, slash, crush, magical,
    // elemental, poison.
    static const int kColumn[6] = {0, 2, 1, 4, 3, 5};
    switch (factor) {
    case AURA_HP_REGEN: return s->hpRegen;
    case AURA_MANA_REGEN: return s->manaRegen;
    case AURA_STAMINA_REGEN: return s->staminaRegen;
    case AURA_MOVE_SPEED: return s->moveSpeed;
    case AURA_ATTACK_SPEED: return s->attackSpeed;
    default: break;
    }
    if (factor >= AURA_MOD_PIERCE && factor < AURA_AF_PIERCE) return s->modifier[kColumn[factor - AURA_MOD_PIERCE]];
    if (factor >= AURA_AF_PIERCE && factor < DCBS_FACTORS) return s->armor[kColumn[factor - AURA_AF_PIERCE]];
    return 0.0f;
}

// Towers that fire from their build queue emit nothing while producing.
static bool ProducingTower(const DCB* r) {
    int id = r->def ? r->def->id : 0;
    bool tower = id == OBJDEF_ID_SENTRY_TOWER || id == OBJDEF_ID_EYE_TOWER || id == OBJDEF_ID_BASTION;
    return tower && (r->flags & DCBF_PRODUCING);
}

static bool Emits(const DCB* r) {
    if (r->kind == 0 || !dcbs_HasState(r) || (r->flags & (DCBF_DYING | (uint32_t)SPELL_FEIGN_DEATH))) return false;
    if (!r->def || r->def->AuraMegaID == 0 || r->def->AuraMegaID == SPELL_ID_NONE) return false;
    if (r->flags & DCBF_CONSTRUCTING) return false;
    if (ProducingTower(r)) return false;
    return aura_GetOwnSpell(r) != nullptr;
}

void aura_GenerateListServer(void) {
    as.count = 0;
    DCBSData* d = dcbs_GetData();
    if (!d) return;
    for (int i = 0; i < DCBS_UNITS_AND_BUILDINGS; i++) {
        DCB* r = &d->slots[i];
        if (!Emits(r)) continue;
        if (as.count >= AURA_MAX_EMITTERS) {
            REPORT_CAPTION(ERROR_LEVEL_WARNING, "Generate List Server", "Aura unit list blown - server");
            continue;
        }
        as.emitters[as.count++] = r;
    }
}

int aura_GetEmitterCount(void) { return as.count; }

const DCB* aura_GetEmitter(int index) { return index >= 0 && index < as.count ? as.emitters[index] : nullptr; }

// Whether the emitter's aura covers the unit: a box of 64 cells on each
// axis first, then the radius, all in 16.16 squared.
static bool Reaches(const DCB* emitter, const Spell* s, const DCB* unit) {
    int64_t dx = emitter->x > unit->x ? (int64_t)emitter->x - unit->x : (int64_t)unit->x - emitter->x;
    int64_t dy = emitter->y > unit->y ? (int64_t)emitter->y - unit->y : (int64_t)unit->y - emitter->y;
    const int64_t reach = (int64_t)AURA_REACH_CELLS << 16;
    if (dx > reach || dy > reach) return false;
    int64_t r = (int64_t)(s->radius * 65536.0f);
    return dx * dx + dy * dy <= r * r;
}

void aura_ComputeFactors(DCB* unit) {
    if (!dcbs_HasState(unit)) return;
    DCBExtra* e = unit->extra;
    unit->flags &= ~(uint32_t)(DCBF_GOOD_AURA | DCBF_BAD_AURA);
    float boost[DCBS_FACTORS], penalty[DCBS_FACTORS];
    for (int f = 0; f < DCBS_FACTORS; f++) boost[f] = penalty[f] = 1.0f;
    int ownFaction = unit->def ? unit->def->mega_faction : 0;
    for (int i = 0; i < as.count; i++) {
        const DCB* m = as.emitters[i];
        // An emitter removed since the rebuild has an empty slot.
        if (m->kind == 0 || !dcbs_HasState(m)) continue;
        const Spell* s = aura_GetOwnSpell(m);
        if (!s || !Reaches(m, s, unit)) continue;
        int relation = teammgr_GetRelation(m->extra->team, e->team);
        int faction = m->def ? m->def->mega_faction : 0;
        if (relation == ATTITUDE_ALLIED || relation == ATTITUDE_SELF) {
            if (e->glowGoodFaction != ownFaction) e->glowGoodFaction = faction;
            for (int f = 0; f < DCBS_FACTORS; f++) {
                float v = aura_GetSpellColumn(s, f);
                if (v > 1.0f && v > boost[f]) boost[f] = v;
            }
        } else if (relation == ATTITUDE_HOSTILE) {
            if (e->glowBadFaction != ownFaction) e->glowBadFaction = faction;
            for (int f = 0; f < DCBS_FACTORS; f++) {
                float v = aura_GetSpellColumn(s, f);
                if (v > 0.0f && v < 1.0f && v < penalty[f]) penalty[f] = v;
            }
        }
    }
    if (!(unit->flags & (DCBF_DYING | (uint32_t)SPELL_FEIGN_DEATH))) {
        for (int f = 0; f < DCBS_FACTORS; f++) {
            if (boost[f] > 1.0f) unit->flags |= DCBF_GOOD_AURA;
            if (penalty[f] < 1.0f) unit->flags |= DCBF_BAD_AURA;
        }
    }
    for (int f = 0; f < DCBS_FACTORS; f++) e->factors[f] = boost[f] * penalty[f];
}

void aura_UpdateUnit(DCB* unit) {
    if (!dcbs_HasState(unit) || unit->kind != OBJDEF_TYPE_OBJECT) return;
    aura_GenerateListServer();
    aura_ComputeFactors(unit);
}
