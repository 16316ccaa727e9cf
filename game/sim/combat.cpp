// Combat (see combat.h), least form. Everything here runs inside the
// simulation frame: its one random draw is from stream 1.
#include "game/sim/combat.h"

#include "game/sim/aifunc.h"
#include "game/sim/dcb.h"
#include "game/sim/spell.h"
#include "shared/core/rand.h"
#include "shared/data/equipment.h"
#include "shared/data/objdef.h"

namespace {
constexpr int32_t kShortestDelay = 25;
constexpr uint32_t kRatingNone = 1;  // a unit is never rated nothing
}  // namespace

static bool Own(const DCB* r) { return r && r->extra && r->kind != 0 && r->kind != OBJDEF_TYPE_DECORATION; }

static const Equipment* RankRow(const MegaEquipment* set, int rank) {
    if (!set || rank < 0 || rank > 3) return nullptr;
    return equipment_GetEquipmentByID(set->rankID[rank]);
}

static const Equipment* Weapon(const DCB* u, int weaponFlags) {
    if (!Own(u)) return nullptr;
    return RankRow(u->extra->equipmentSets[weaponFlags == COMBAT_SECONDARY ? 1 : 0], u->extra->rank);
}

static uint32_t MoveBit(int moveType) {
    return moveType == MOVETYPE_GROUND ? (uint32_t)EQUIP_ATTACK_GROUND
           : moveType == MOVETYPE_AIR  ? (uint32_t)EQUIP_ATTACK_AIR
                                       : 0u;
}

int combat_ResolveAttack(DCB* attacker, DCB* target, int weaponFlags) {
    if (!Own(attacker) || !Own(target) || !attacker->def || !target->def) return 0;
    const Equipment* w = Weapon(attacker, weaponFlags);
    if (!w || w->weaponType == WEAPON_NULL) return 0;
    dcb_FacePoint(attacker, target->x, target->y);
    return 0;
}

int combat_IsInWeaponRange(const DCB* attacker, const DCB* target, int weaponFlags) {
    const Equipment* w = Weapon(attacker, weaponFlags);
    if (!w || !target || !target->def) return 0;
    int64_t range = (int64_t)w->range;
    if (range * range < dcb_DistanceToDCB(attacker, target)) return 0;
    return (w->attackFlags & MoveBit(target->def->movetype)) != 0;
}

int combat_CanStrike(const DCB* attacker, const DCB* target) {
    if (!Own(attacker) || !target) return 0;
    if ((attacker->flags | target->flags) & DCBF_DYING) return 0;
    if (attacker->extra->attackCountdown > 0) return 0;
    const Equipment* w = Weapon(attacker, COMBAT_PRIMARY);
    return w && w->weaponType != WEAPON_NULL && combat_IsInWeaponRange(attacker, target, COMBAT_PRIMARY);
}

int32_t combat_GetAttackDelay(const DCB* unit, int weaponFlags, int base, int random) {
    (void)base;
    const Equipment* w = Weapon(unit, weaponFlags);
    float speed = w && w->attackSpeed != 0.0f ? w->attackSpeed : 1.0f;
    int32_t d = (int32_t)(speed * 50.0f);
    if (random) {
        float r = (float)rand_Rand(1) / 65535.0f;
        d = (int32_t)((r * 0.2f + 0.9f) * (float)d);
    }
    return d < kShortestDelay ? kShortestDelay : d;
}

int32_t combat_GetEffectiveHP(const DCB* unit) {
    if (!Own(unit)) return 0;
    const DCBExtra* e = unit->extra;
    int32_t hp = e->hitPoints;
    for (const Spell* s : e->pendingSpells)
        if (s) hp -= spell_EstimateDamage(unit, s);
    int32_t most = dcbs_GetMaxHitPoints(unit);
    if (hp > most) hp = most;
    return hp < 0 ? 0 : hp;
}

uint32_t combat_RateDefinition(const ObjDef* def, int rank, int moveType) {
    if (!def || rank < 0 || rank > 3) return 0;
    float rate = 0.1f;
    const Equipment* w = RankRow(equipment_GetMegaEquipmentByID(def->PrimarySlotMegaID), rank);
    if (w && w->weaponType != WEAPON_NULL && (w->attackFlags & MoveBit(moveType)) && w->attackSpeed > 0.0f) {
        float sum = 0.0f;
        for (float d : w->damage) sum += d;
        rate = sum / w->attackSpeed;
    }
    int32_t byte = (int32_t)(rate * 0.01f);
    if (byte > 255) byte = 255;
    if (byte < 0) byte = 0;
    uint32_t rating = (uint32_t)byte << 8;
    if (rating == 0 && def->type == OBJDEF_TYPE_OBJECT) rating = kRatingNone;
    return rating;
}

void combat_PlayAttackEffects(DCB* attacker, DCB* target) {
    (void)target;
    if (Own(attacker)) aifunc_SetActionAnimation(attacker);
}
