// Combat and experience (see combat.h).
//
// A unit's fighting values come from what it holds: the weapon and armour
// rows of its rank, four inventory items and two upgrade items (each with a
// permanent spell), up to 16 buffs, and the factors auras leave on it. The
// sums below walk those sources in a fixed order; float additions are not
// associative, so the order is part of the result every peer must share.
#include "game/sim/combat.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>

#include "game/sim/aifunc.h"
#include "game/sim/aura.h"
#include "game/sim/dcb.h"
#include "game/sim/imports.h"
#include "game/sim/spell.h"
#include "game/sim/teammgr.h"
#include "game/sim/unitstate.h"
#include "shared/core/error.h"
#include "shared/core/rand.h"
#include "shared/data/combattables.h"
#include "shared/data/equipment.h"
#include "shared/data/exp.h"
#include "shared/data/objdef.h"
#include "shared/data/spells.h"

// Derives a unit's damage, armour, attack delay, maxima and regeneration from its equipment,
// spells, buffs and auras, and uses them to resolve blows. A blow runs from the attacker's weapon
// through damage and armour per damage type to dcbs_ApplyDamage, casting procs on the way. Death
// pays experience and bounty to units that saw it before the victim is handed to dcbs_KillDCB. A
// separate part rates object definitions, packing four strengths into one word. Nearly everything
// is computed afresh from the DCB; the one value kept here that affects results is the hit-point
// scale.
constexpr int kExpListSize = 64;
// Delays count frames at 50 to an attackSpeed of 1.0, so this floor is met by an attackSpeed of
// 0.5.
constexpr int kMinAttackDelay = 25;
constexpr int kZeroHitPoints = 1000;  // what an object without armour hit points gets
constexpr int32_t kSpellTypeArmourPiercing = 20;
constexpr int32_t kSpellTypeSummon = 21;
constexpr int32_t kSpellTypeDrain = 2;

static struct {
    int initialised;
    // Multiplies the whole sum in combat_computeHPs unless the caller asks for the unscaled value;
    // combat_SetHPScale keeps it within 0.5..2.0.
    float hpScale;
} cm = {0, 1.0f};

// Puts the scale back to 1, so a scale set before this call is lost.
int combat_Init(void) {
    cm.hpScale = 1.0f;
    cm.initialised = 1;
    return 1;
}

// ---------------------------------------------------------------------------
// What a unit holds

static const Equipment* RankRow(const MegaEquipment* set, int rank) {
    // The rank indexes the four entries of rankID, so anything outside 0..3 is turned away here.
    // Callers take null as an empty slot.
    if (!set || rank < 0 || rank > 3) return nullptr;
    return equipment_GetEquipmentByID(set->rankID[rank]);
}

// Any selector other than COMBAT_WEAPON_SECONDARY reads set 0, the primary weapon; set 2 holds the
// armour.
const Equipment* combat_GetWeapon(const DCB* unit, int selector) {
    if (!dcbs_HasState(unit)) return nullptr;
    return RankRow(unit->extra->equipmentSets[selector == COMBAT_WEAPON_SECONDARY ? 1 : 0], unit->extra->rank);
}

const Equipment* combat_GetArmor(const DCB* unit) {
    return dcbs_HasState(unit) ? RankRow(unit->extra->equipmentSets[2], unit->extra->rank) : nullptr;
}

static const Spell* PermSpell(const Equipment* q) {
    // Filtering SPELL_ID_NONE here lets the sums below test the pointer alone. A null item is
    // accepted too, so they can pass slots unchecked.
    if (!q || q->permSpellID == SPELL_ID_NONE) return nullptr;
    return spells_GetSpellByID(q->permSpellID);
}

// A buff entry given with tag bit 0 is a drained copy: its values count against the holder.
static bool Reversed(const BuffEntry& b) { return (b.caller & 1) != 0; }

// Damage types count from 1 and the columns from 0, so type 1 reads column 0. Type 0 or one above
// DAMAGE_KINDS gives -1, which callers must catch before indexing.
static int Column(int damageType) { return damageType >= 1 && damageType <= DAMAGE_KINDS ? damageType - 1 : -1; }

// The level row: level 1's for everything but units; a missing table counts as factor 1.
static void LevelFactors(const DCB* r, float* hp, float* mana, float* stamina) {
    // Reads extra without a test, so callers check dcbs_HasState first.
    int level = r->kind == OBJDEF_TYPE_OBJECT ? r->extra->level : 1;
    const CombatLevel* row = combattables_GetLevel(level);
    *hp = row ? row->hitPoints : 1.0f;
    *mana = row ? row->mana : 1.0f;
    *stamina = row ? row->stamina : 1.0f;
}

// ---------------------------------------------------------------------------
// Damage and armour

float combat_ComputeDamage(const DCB* unit, float base, int damageType, int baseFlag) {
    // Flat bonuses are added to the base first, then the factors multiply the sum. With base 10,
    // an upgrade of +2 and an item of +3 whose spell has modifier 0.5, the result is (2 + 3 + 10)
    // x 1.5 = 22.5 before buffs and auras. A unit without state or an unknown type gets its base
    // back unchanged.
    int c = Column(damageType);
    if (!dcbs_HasState(unit) || c < 0) return base;
    const DCBExtra* e = unit->extra;
    float upgradeSum = 0.0f, upgradeFactor = 1.0f;
    for (const Equipment* q : e->upgradeSlots) {
        if (!q) continue;
        upgradeSum += q->damage[c];
        if (const Spell* s = PermSpell(q)) upgradeFactor *= 1.0f + s->modifier[c];
    }
    // The base figure leaves out items, buffs and received auras, but keeps upgrades and the
    // unit's own aura. The own aura's modifier is a whole factor (1.2 means 20% more), while a
    // permanent spell's is a share added to 1.
    if (baseFlag) {
        const Spell* own = aura_GetOwnSpell(unit);
        float b = own && own->modifier[c] > 1.0f ? own->modifier[c] : 1.0f;
        return b * (upgradeSum + base) * upgradeFactor;
    }
    float itemSum = 0.0f, itemFactor = 1.0f;
    for (const Equipment* q : e->items) {
        if (!q) continue;
        itemSum += q->damage[c];
        if (const Spell* s = PermSpell(q)) itemFactor *= 1.0f + s->modifier[c];
    }
    float buffFactor = 1.0f;
    for (const BuffEntry& b : e->buffs) {
        if (!b.spell || b.spell->modifier[c] == 0.0f) continue;
        // A modifier of 0.25 multiplies by 1.25, or by 0.75 when the entry is a drained copy.
        buffFactor *= Reversed(b) ? 1.0f - b.spell->modifier[c] : 1.0f + b.spell->modifier[c];
    }
    float aura = aura_GetFactor(unit, aura_DamageFactorOf(damageType));
    return aura * (upgradeSum + itemSum + base) * upgradeFactor * itemFactor * buffFactor;
}

// Gives the share of a blow that is absorbed, from 0 to 1. Unlike damage bonuses, all sources are
// added and only the aura multiplies: 0.3 from armour, 0.1 from an item and 0.1 from a buff under
// an aura of 1.2 make 0.6, so a blow of 50 does about 20.
float combat_ComputeArmorFactor(const DCB* unit, int damageType, int baseFlag) {
    int c = Column(damageType);
    if (!dcbs_HasState(unit) || c < 0) return 0.0f;
    const DCBExtra* e = unit->extra;
    const Equipment* armour = combat_GetArmor(unit);
    float sum = armour ? armour->armor[c] : 0.0f;
    float multiplier;
    if (baseFlag) {
        for (const Equipment* q : e->upgradeSlots)
            if (q) sum += q->armor[c];
        for (const Equipment* q : e->upgradeSlots)
            if (const Spell* s = PermSpell(q)) sum += s->armor[c];
        const Spell* own = aura_GetOwnSpell(unit);
        multiplier = own && own->armor[c] > 1.0f ? own->armor[c] : 1.0f;
    } else {
        for (const Equipment* q : e->items)
            if (q) sum += q->armor[c];
        for (const Equipment* q : e->items)
            if (const Spell* s = PermSpell(q)) sum += s->armor[c];
        for (const Equipment* q : e->upgradeSlots)
            if (q) sum += q->armor[c];
        for (const Equipment* q : e->upgradeSlots)
            if (const Spell* s = PermSpell(q)) sum += s->armor[c];
        for (const BuffEntry& b : e->buffs)
            if (b.spell) sum += Reversed(b) ? -b.spell->armor[c] : b.spell->armor[c];
        multiplier = aura_GetFactor(unit, aura_ArmorFactorOf(damageType));
    }
    float f = sum * multiplier;
    // At 1.0 nothing gets through, and combat_ComputeWeaponDamage relies on that exact value to
    // recognise full immunity. The lower clamp means that negative armour cannot raise a blow
    // above its full damage.
    if (f >= 1.0f) {
        REPORT(ERROR_LEVEL_DEBUG, "Armor Factor is greater than or equal to 1.0 for %s", dcbs_GetDCBDisplayName(unit));
        return 1.0f;
    }
    return f < 0.0f ? 0.0f : f;
}

// Casts a proc when its percentage reaches a draw of 0..99; the empty spell
// draws nothing, every other proc draws once whether it hits or not.
int combat_ProcSucceeds(int percentage) { return percentage >= rand_WholeNumber(1, 100); }

static void Proc(DCB* attacker, DCB* target, int spellID, int percentage) {
    if (spellID == SPELL_ID_NONE) return;
    // The draw comes before the cast, so random numbers used by the spell itself follow it in the
    // sequence.
    if (combat_ProcSucceeds(percentage)) spell_CastSpellOnTarget(attacker, spellID, target);
}

// Returns the damage without taking it from the target, but it does cast the procs and use up
// random draws. Calling it merely to preview a blow would therefore change the game.
int combat_ComputeWeaponDamage(DCB* attacker, DCB* target, const Equipment* w) {
    if (!dcbs_HasState(attacker) || !dcbs_HasState(target) || !w) return 0;
    const DCBExtra* e = attacker->extra;
    bool piercing = false;
    // One armour-piercing buff is enough; further ones add nothing.
    for (const BuffEntry& b : e->buffs) piercing = piercing || (b.spell && b.spell->typeID == kSpellTypeArmourPiercing);
    int total = 0;
    for (int type = COMBAT_PIERCE; type <= COMBAT_POISON; type++) {
        float damage = combat_ComputeDamage(attacker, w->damage[type - 1], type, 0);
        float af = combat_ComputeArmorFactor(target, type, 0);
        // Piercing ignores partial armour for the types up to COMBAT_CRUSH, so an armour factor of
        // 0.9 still lets the full damage through. Only a factor of 1.0 stops it. The later types
        // go through armour as usual.
        if (piercing && type <= COMBAT_CRUSH) {
            if (af < 1.0f) total += (int)damage;
        } else {
            // Each type is cut to a whole number before it is added: two types of 2.5 give 4, not
            // 5.
            total += (int)((1.0f - af) * damage);
        }
    }
    // The total is already fixed, so a proc that changes armour or buffs does not alter this blow.
    // Weapon, items, upgrades and buffs must keep this order, since each proc with a spell takes
    // the next random draw.
    Proc(attacker, target, w->procSpellID, w->procPercentage);
    for (const Equipment* q : e->items)
        if (q) Proc(attacker, target, q->procSpellID, q->procPercentage);
    for (const Equipment* q : e->upgradeSlots)
        if (q) Proc(attacker, target, q->procSpellID, q->procPercentage);
    for (const BuffEntry& b : e->buffs)
        if (b.spell) Proc(attacker, target, b.spell->procSpellID, b.spell->procPercentage);
    return total;
}

// The three reports of an object that cannot take part.
static int Validate(const DCB* r, const char* caption) {
    // The tests run in this order because each later one reads through the pointer checked before
    // it.
    const char* problem = !r                  ? "dcb is null"
                          : !r->def           ? "dcb object def is null"
                          : !dcbs_HasState(r) ? "dcb extra is null or decoration block"
                                              : nullptr;
    if (!problem) return 1;
    REPORT_CAPTION(ERROR_LEVEL_WARNING, caption, "%s", problem);
    return 0;
}

// Checks neither range nor the attack countdown; combat_CanStrike answers those, for the primary
// weapon. Returns the damage dealt, or 0 when the attacker has no usable weapon.
int combat_ResolveAttack(DCB* attacker, DCB* target, int weaponFlags) {
    if (!Validate(attacker, "Validate DCB") || !Validate(target, "Validate DCB")) return 0;
    const Equipment* w = combat_GetWeapon(attacker, weaponFlags);
    if (!w || w->weaponType == WEAPON_NULL) return 0;
    dcb_FacePoint(attacker, target->x, target->y);
    int damage = combat_ComputeWeaponDamage(attacker, target, w);
    // Negative weapon damage or modifiers can bring the sum below zero, which would heal the
    // target, so such a blow is reported and then lands with 0.
    if (damage < 0) {
        char who[DCBS_NAME + 16];
        // The attacker's name is copied before the target's is asked for, so the report holds both
        // even if the name function reuses one buffer.
        snprintf(who, sizeof who, "%s", dcbs_GetDCBDisplayName(attacker));
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "combat_ResolveAttack",
                       "%s is trying to attack %s and heal %i hps!\nSetting damage to 0", who,
                       dcbs_GetDCBDisplayName(target), damage);
        damage = 0;
    }
    // A blow from close by lets the target's damage shields strike back.
    dcbs_ApplyDamage(attacker, target, damage, w->weaponType != WEAPON_RANGED ? DCBS_DAMAGE_CONTACT : 0);
    return damage;
}

void combat_Strike(DCB* attacker, DCB* target, int weaponFlags) {
    if (weaponFlags & COMBAT_WEAPON_PRIMARY) combat_ResolveAttack(attacker, target, COMBAT_WEAPON_PRIMARY);
    // The kind is read after the primary blow, so a target whose kind that blow has cleared to 0
    // gets no second one.
    if ((weaponFlags & COMBAT_WEAPON_SECONDARY) && target && target->kind != 0)
        combat_ResolveAttack(attacker, target, COMBAT_WEAPON_SECONDARY);
}

static uint32_t MoveBit(const DCB* target) {
    int m = target && target->def ? target->def->movetype : 0;
    // Any other movement type gives no bit, and the mask test in combat_IsInWeaponRange then fails
    // whatever the weapon can attack.
    return m == MOVETYPE_GROUND ? (uint32_t)EQUIP_ATTACK_GROUND : m == MOVETYPE_AIR ? (uint32_t)EQUIP_ATTACK_AIR : 0u;
}

int combat_IsInWeaponRange(const DCB* attacker, const DCB* target, int flag) {
    const Equipment* w = combat_GetWeapon(attacker, flag);
    if (!w || !target) return 0;
    if (!(w->attackFlags & MoveBit(target))) return 0;
    // Both sides are squares: a range of 6 reaches distances up to 36. dcb_DistanceToDCB must
    // therefore keep giving the squared distance.
    return (float)dcb_DistanceToDCB(attacker, target) <= w->range * w->range;
}

int combat_CanStrike(const DCB* attacker, const DCB* target) {
    if (!dcbs_HasState(attacker) || !target || target->kind == 0) return 0;
    if ((attacker->flags & DCBF_DYING) || (target->flags & DCBF_DYING)) return 0;
    // A unit still waiting out its last attack delay cannot strike, however close the target is.
    if (attacker->extra->attackCountdown > 0) return 0;
    const Equipment* w = combat_GetWeapon(attacker, COMBAT_WEAPON_PRIMARY);
    return w && w->weaponType != WEAPON_NULL && combat_IsInWeaponRange(attacker, target, COMBAT_WEAPON_PRIMARY);
}

// Takes the share from the delay as it stands, so bonuses compound: 100 frames with 0.2 twice go
// to 80 and then 64, not 60. A negative share lengthens the delay.
static int32_t Faster(int32_t d, float share) { return d - (int32_t)((float)d * share); }

int combat_GetAttackDelay(const DCB* unit, int weaponSelector, int baseFlag, int randomFlag) {
    if (!dcbs_HasState(unit)) return kMinAttackDelay;
    const DCBExtra* e = unit->extra;
    const Equipment* w = combat_GetWeapon(unit, weaponSelector);
    // No weapon, or one without a speed, counts as 1.0 and so starts from 50 frames; a speed of
    // 2.0 starts from 100.
    float s = w && w->attackSpeed != 0.0f ? w->attackSpeed : 1.0f;
    int32_t d = (int32_t)(s * 50.0f);
    float aura;
    // As with damage, the base figure takes only upgrades and the unit's own aura.
    if (baseFlag) {
        for (const Equipment* q : e->upgradeSlots)
            if (const Spell* sp = PermSpell(q)) d = Faster(d, sp->attackSpeed);
        const Spell* own = aura_GetOwnSpell(unit);
        aura = own && own->attackSpeed > 1.0f ? own->attackSpeed : 1.0f;
    } else {
        for (const Equipment* q : e->items)
            if (const Spell* sp = PermSpell(q)) d = Faster(d, sp->attackSpeed);
        for (const Equipment* q : e->upgradeSlots)
            if (const Spell* sp = PermSpell(q)) d = Faster(d, sp->attackSpeed);
        for (const BuffEntry& b : e->buffs)
            if (b.spell && b.spell->attackSpeed != 0.0f) d = Faster(d, b.spell->attackSpeed);
        aura = aura_GetFactor(unit, AURA_ATTACK_SPEED);
    }
    // The aura's excess over 1 is taken off as a share: 1.25 on 80 frames removes 20 and leaves
    // 60.
    d -= (int32_t)((aura - 1.0f) * (float)d);
    if (randomFlag) {
        // A draw of 0 gives a factor of 0.9 and one of 65535 gives 1.1, so the delay varies by
        // about a tenth either way. Without randomFlag no number is drawn and the random sequence
        // stays where it was.
        int r = rand_Rand(1);
        d = (int32_t)(((float)r / 65535.0f * 0.2f + 0.9f) * (float)d);
    }
    // The floor comes last, so no bonus, aura or random factor can undercut it.
    return d < kMinAttackDelay ? kMinAttackDelay : d;
}

void combat_PlayAttackEffects(DCB* attacker, DCB* target) {
    (void)target;
    if (!dcbs_HasState(attacker)) return;
    // The ranged weapon's particles belong to the effect layer; the sound
    // is what this machine hears and changes nothing here.
    aifunc_SetActionAnimation(attacker);
    const Equipment* w = combat_GetWeapon(attacker, COMBAT_WEAPON_PRIMARY);
    simimports_Get()->playAttackSound(w ? w->weaponType : WEAPON_NULL, attacker);
}

// ---------------------------------------------------------------------------
// Maxima and regeneration

int combat_computeHPs(const DCB* unit, int unscaled) {
    if (!dcbs_HasState(unit)) return 0;
    const DCBExtra* e = unit->extra;
    float hpFactor, manaFactor, staminaFactor;
    LevelFactors(unit, &hpFactor, &manaFactor, &staminaFactor);
    const Equipment* armour = combat_GetArmor(unit);
    float hp = (armour ? armour->hp : 0.0f) * hpFactor;
    // Tested before the items are added, so their hit points come on top of the 1000 rather than
    // hiding missing armour.
    if (hp <= 0.0f) {
        REPORT(ERROR_LEVEL_DEBUG, "HPs are zero for %s - Setting HPs to 1000", dcbs_GetDCBDisplayName(unit));
        hp = (float)kZeroHitPoints;
    }
    for (const Equipment* q : e->items) {
        if (!q) continue;
        hp += q->hp;
        if (const Spell* s = PermSpell(q)) hp += (float)s->hps;
    }
    for (const Equipment* q : e->upgradeSlots) {
        if (!q) continue;
        hp += q->hp;
        if (const Spell* s = PermSpell(q)) hp += (float)s->hps;
    }
    for (const BuffEntry& b : e->buffs)
        if (b.spell) hp += (float)b.spell->hps;
    // The scale covers the bonuses too: armour 400 at level factor 1.5 plus an item of 50 is 650,
    // and a scale of 2.0 makes that 1300.
    if (!unscaled) hp *= cm.hpScale;
    return (int)hp;
}

// Mana (which 0) or stamina (1): the armour's column by the level factor,
// plus the items, their permanent spells and the buffs.
static int MaxPool(const DCB* unit, int which) {
    if (!dcbs_HasState(unit)) return 0;
    const DCBExtra* e = unit->extra;
    float hpFactor, manaFactor, staminaFactor;
    LevelFactors(unit, &hpFactor, &manaFactor, &staminaFactor);
    auto item = [which](const Equipment* q) { return which == 0 ? q->mana : q->stamina; };
    auto spell = [which](const Spell* s) { return (float)(which == 0 ? s->mana : s->stamina); };
    const Equipment* armour = combat_GetArmor(unit);
    // Only the armour's share grows with level. There is no fallback as for hit points, so without
    // armour the pool is just what items, upgrades and buffs give.
    float v = (armour ? item(armour) : 0.0f) * (which == 0 ? manaFactor : staminaFactor);
    for (const Equipment* q : e->items) {
        if (!q) continue;
        v += item(q);
        if (const Spell* s = PermSpell(q)) v += spell(s);
    }
    for (const Equipment* q : e->upgradeSlots) {
        if (!q) continue;
        v += item(q);
        if (const Spell* s = PermSpell(q)) v += spell(s);
    }
    for (const BuffEntry& b : e->buffs)
        if (b.spell) v += spell(b.spell);
    return (int)v;
}

int combat_ComputeMaxMana(const DCB* unit) { return MaxPool(unit, 0); }
int combat_ComputeMaxStamina(const DCB* unit) { return MaxPool(unit, 1); }

// Regeneration of hit points (0), mana (1) or stamina (2) per 50 frames.
static int Regen(const DCB* unit, int which) {
    if (!dcbs_HasState(unit)) return 0;
    const DCBExtra* e = unit->extra;
    float factors[3];
    LevelFactors(unit, &factors[0], &factors[1], &factors[2]);
    auto column = [which](const Spell* s) {
        return which == 0 ? s->hpRegen : which == 1 ? s->manaRegen : s->staminaRegen;
    };
    // The level factor gives the base, so 1.5 makes 75 per 50 frames. Anything but a unit gets no
    // base hit-point regeneration, though it keeps the mana and stamina base and still gains from
    // spells.
    int sum = which == 0 && unit->kind != OBJDEF_TYPE_OBJECT ? 0 : (int)(factors[which] * 50.0f);
    auto add = [&](const Spell* s) {
        // Each spell's share is cut to a whole number on its own, so 2.75 adds 2.
        if (s && column(s) != 0.0f) sum += (int)column(s);
    };
    add(PermSpell(combat_GetArmor(unit)));
    for (const Equipment* q : e->items) add(PermSpell(q));
    for (const Equipment* q : e->upgradeSlots) add(PermSpell(q));
    for (const BuffEntry& b : e->buffs) add(b.spell);
    // Needs the mana and stamina aura factors to follow AURA_HP_REGEN directly, in that order.
    return (int)((float)sum * aura_GetFactor(unit, AURA_HP_REGEN + which));
}

int combat_ComputeHPRegen(const DCB* unit) { return Regen(unit, 0); }
int combat_ComputeManaRegen(const DCB* unit) { return Regen(unit, 1); }
int combat_ComputeStaminaRegen(const DCB* unit) { return Regen(unit, 2); }

// The hit points expected once the pending spells have landed: 300 with estimates of 120 and 250
// comes to -70 and is given as 0. A negative estimate raises the figure, at most to the maximum.
int combat_GetEffectiveHP(const DCB* unit) {
    if (!dcbs_HasState(unit)) return 0;
    const DCBExtra* e = unit->extra;
    int hp = e->hitPoints;
    for (const Spell* s : e->pendingSpells)
        if (s) hp -= spell_EstimateDamage(unit, s);
    int maximum = dcbs_GetMaxHitPoints(unit);
    if (hp > maximum) hp = maximum;
    return hp < 0 ? 0 : hp;
}

// ---------------------------------------------------------------------------
// Death, experience and bounty

void combat_HandleDeath(DCB* killer, DCB* victim) {
    // A victim already dying is passed over, so one death is not paid for twice. The killer may be
    // null: the kill is then not counted, but experience and bounty are still given.
    if (!dcbs_HasState(victim) || (victim->flags & DCBF_DYING)) return;
    dcbs_SetHP(victim, 0);
    for (int i = 0; i < DCBS_BUFFS; i++)
        if (victim->extra->buffs[i].spell) dcbs_RemoveBuffEntry(victim, i);
    combat_DetermineExp(victim);
    if (dcbs_HasState(killer)) teammgr_CountKill(victim, killer->extra->team, victim->extra->team);
    combat_GivePlatBounty(victim);
    // Comes last because the steps above still read the victim's team, level, kind and position.
    dcbs_KillDCB(victim, 0);
}

// Whether a unit stands within its own sight of the victim, whole cells apart.
static bool Sees(const DCB* u, const DCB* victim) {
    // Positions are 16.16 fixed point, subtracted in 64 bits so that far corners cannot overflow.
    // The shift rounds down, so half a cell counts as 0 one way and -1 the other. Offsets of 3 and
    // 4 cells give 25, just within a sight of 5.
    int64_t dx = ((int64_t)u->x - victim->x) >> 16, dy = ((int64_t)u->y - victim->y) >> 16;
    int64_t sight = u->extra->sightRange;
    return dx * dx + dy * dy <= sight * sight;
}

static bool Living(const DCB* u) { return dcbs_HasState(u) && u->def && !(u->flags & DCBF_DYING); }

// Shares one pool among the living hostile units that can see the victim, in proportion to their
// levels. The killer has no special claim.
void combat_DetermineExp(DCB* victim) {
    if (!dcbs_HasState(victim) || !victim->def) return;
    if (victim->kind != OBJDEF_TYPE_OBJECT && victim->kind != OBJDEF_TYPE_BUILDING) return;
    // A victim that leaves a successor object behind pays nothing here, and no bounty either.
    if (victim->def->spawnonDeathID != OBJDEF_ID_NONE) return;
    // Objects whose armour casts on them (a delayed rising) give nothing.
    const Spell* armourSpell = PermSpell(combat_GetArmor(victim));
    if (armourSpell && armourSpell->castTime > 0.0f) return;
    DCB* receivers[kExpListSize];
    int count = 0;
    int64_t levels = 0;
    DCB* units = dcbs_GetPartitionStart(OBJDEF_TYPE_OBJECT);
    for (int i = 0; units && i < DCBS_OBJECTS; i++) {
        DCB* u = &units[i];
        if (!Living(u) || (u->def->attrib & OBJDEF_DOESNT_LEVEL)) continue;
        if (teammgr_GetRelation(u->extra->team, victim->extra->team) != ATTITUDE_HOSTILE) continue;
        if (!Sees(u, victim)) continue;
        // The scan stops when the list is full, so units later in the partition get nothing and do
        // not thin the others' shares.
        if (count == kExpListSize) {
            REPORT_CAPTION(ERROR_LEVEL_DEBUG, "combat_DetermineExp", "Exp list blown");
            break;
        }
        receivers[count++] = u;
        levels += u->extra->level;
    }
    // Also keeps the division by levels below from dividing by zero.
    if (count == 0 || levels <= 0) return;
    // For a building the pool is (time / 25) x (cost / 10) x a level 1 troop's experience, divided
    // by 4. Time 500 and cost 200 give 20 x 20 / 4 = 100 times that experience. The divisions drop
    // remainders, so a time under 25 or a cost under 10 gives nothing.
    int64_t exp;
    if (victim->kind == OBJDEF_TYPE_BUILDING)
        exp = ((int64_t)(victim->def->buildingTime / 25) * (victim->def->cost / 10) *
               exp_GetKillExp(1, UNITTYPE_TROOP)) >>
              2;
    else
        exp = exp_GetKillExp(victim->extra->level, victim->def->unit_type);
    // Multiplying before dividing keeps the precision: a pool of 100 for levels 1 and 3 gives 25
    // and 75. Remainders are lost, so three equal units get 33 each.
    for (int i = 0; i < count; i++) dcbs_AddExperience(receivers[i], (int)(exp * receivers[i]->extra->level / levels));
}

int combat_GetPlatBounty(int level) {
    if (level < 1) return 0;
    // level^1.25 through square roots, which are exact on every machine.
    float l = (float)level;
    float power = l * std::sqrt(std::sqrt(l));
    // Turns the power into 16.16 fixed point and clears the low 8 bits, leaving steps of 1/256.
    // The rest is integer arithmetic.
    int64_t fixed = (int64_t)(power * 65536.0f) & ~(int64_t)0xFF;
    // Multiplies by 25 and then by 58982 / 65536, just under 0.9. At level 16 the power is 32, and
    // the result is 719 rather than 720 because the factor falls slightly short.
    int64_t product = (fixed * 25) * 58982 / 65536;
    return (int)(product >> 16);
}

// Pays teams, not units: each other player-controlled team with a living unit in sight of the
// victim gets one equal share, however many units it has there. The victim's own team must carry
// TEAM_ATTR_BOUNTY.
void combat_GivePlatBounty(DCB* victim) {
    if (!dcbs_HasState(victim) || !victim->def || victim->kind != OBJDEF_TYPE_OBJECT) return;
    if (victim->def->spawnonDeathID != OBJDEF_ID_NONE) return;
    const TeamRecord* own = teammgr_GetTeam(victim->extra->team);
    if (!own || !(own->attributes & TEAM_ATTR_BOUNTY)) return;
    bool marked[TEAM_COUNT] = {};
    int teams = 0;
    DCB* units = dcbs_GetPartitionStart(OBJDEF_TYPE_OBJECT);
    for (int i = 0; units && i < DCBS_OBJECTS; i++) {
        DCB* u = &units[i];
        // The bound on the team number also protects the index into marked below.
        if (!Living(u) || u->extra->team == victim->extra->team || u->extra->team >= TEAM_COUNT) continue;
        const TeamRecord* t = teammgr_GetTeam(u->extra->team);
        if (!t || t->controller != TEAM_CONTROLLER_PLAYER || !Sees(u, victim)) continue;
        if (!marked[u->extra->team]) teams++;
        marked[u->extra->team] = true;
    }
    if (teams == 0) return;
    // The remainder is paid to nobody: 719 between two teams gives 359 each.
    int share = combat_GetPlatBounty(victim->extra->level) / teams;
    for (int t = 0; t < TEAM_COUNT; t++)
        if (marked[t])
            if (TeamRecord* r = teammgr_GetTeam(t)) {
                r->plat += share;
                simimports_Get()->showPlatGain(victim, share);
            }
}

// ---------------------------------------------------------------------------
// Hit-point scale

int combat_SetHPScale(float value) {
    // Written as a negated comparison so that a NaN, which fails every comparison, ends at 0.5
    // instead of passing through.
    cm.hpScale = !(value >= 0.5f) ? 0.5f : value > 2.0f ? 2.0f : value;
    return 1;
}

float combat_GetHPScale(void) { return cm.hpScale; }

// ---------------------------------------------------------------------------
// Threat rating

static uint32_t SpellBit(int movementType) {
    return movementType == MOVETYPE_GROUND ? (uint32_t)SPELL_TARGET_GROUND
           : movementType == MOVETYPE_AIR  ? (uint32_t)SPELL_TARGET_AIR
                                           : 0u;
}

static float Cap(float v, float limit) { return v > limit ? limit : v; }

// One special's packed rating: disable << 24 | signed harm << 16 | debuff.
static uint32_t RateSpell(const Spell* s) {
    // The area weight is a quarter of the squared radius and at least 1: radius 6 weighs 9, while
    // a radius of 2 or less weighs 1.
    float h = s->radius * s->radius * 0.25f;
    if (h < 1.0f) h = 1.0f;
    // The slower of casting and recasting limits how often the spell can be used. With both at
    // zero there is no rate to divide by, and the spell rates 0.
    float t = s->castTime > s->recastTime ? s->castTime : s->recastTime;
    if (t == 0.0f) return 0;
    float total = 0.0f;
    int healing = 0, harmful = 0;
    // Positive damage harms and negative damage heals. The number of columns on each side, not
    // their size, later decides which side the total goes to.
    for (float d : s->damage) {
        total += d;
        if (d < 0.0f) healing++;
        if (d > 0.0f) harmful++;
    }
    if (s->typeID == kSpellTypeDrain) {
        for (int v : {s->mana, s->stamina}) {
            total += (float)v;
            if (v < 0) healing++;
            if (v > 0) harmful++;
        }
    }
    // A summoning spell goes to harm even when more of its columns heal.
    float heal = 0.0f, harm = 0.0f;
    if (healing > harmful && s->typeID != kSpellTypeSummon)
        heal = -(total / t * h);
    else
        harm = total / t * h;
    // Disabling effects add up, each by area, duration and its own weight: a stun of duration 10
    // with area weight 1 gives 14. A slowdown of 99% or more counts as a hold.
    float d = 0.0f;
    if (s->effectFlags & SPELL_CHARM) d += h * s->duration * 2.0f;
    if (s->effectFlags & SPELL_STUN) d += h * s->duration * 1.4f;
    if (s->effectFlags & SPELL_MEZ) d += h * s->duration * 1.2f;
    if (s->effectFlags & SPELL_FEAR) d += h * s->duration * 1.3f;
    if (s->moveSpeed <= -0.99f) d += h * s->duration;
    float debuff = 0.0f;
    // Only a spell that disables nothing is looked at for regeneration and debuff, so a stun is
    // not counted again as a debuff.
    if (d == 0.0f) {
        if (spell_IsBeneficial(s)) {
            heal += h * s->duration * s->hpRegen / t;
        } else {
            debuff = h * s->duration;
            if (s->hpRegen < 0.0f) harm += h * s->duration * -s->hpRegen / t;
        }
    }
    // Heal and harm are divided by 100 and capped at 127 to fit a signed byte, so a harm of 2500
    // becomes 25.
    int healByte = (int)Cap(heal * 0.01f, 127.0f), harmByte = (int)Cap(harm * 0.01f, 127.0f);
    int disable = (int)Cap(d, 255.0f), debuffByte = (int)Cap(debuff, 255.0f);
    int signedByte = harm >= heal ? harmByte : -healByte;
    // Going through int8_t and uint8_t keeps a negative value to its own 8 bits: -5 becomes 0xFB
    // and does not spill into the disable byte.
    return (uint32_t)disable << 24 | (uint32_t)(uint8_t)(int8_t)signedByte << 16 | (uint32_t)debuffByte;
}

// Packs, from the top byte down, disable, signed harm or heal, weapon rate and debuff, counting
// only the weapon and specials that can reach the given movement type.
uint32_t combat_RateDefinition(const ObjDef* def, int rank, int movementType) {
    if (!def || (def->type != OBJDEF_TYPE_OBJECT && def->type != OBJDEF_TYPE_BUILDING) || rank < 0 || rank > 3)
        return 0;
    float rate = 0.1f;
    const Equipment* w = RankRow(equipment_GetMegaEquipmentByID(def->PrimarySlotMegaID), rank);
    uint32_t moveBit = movementType == MOVETYPE_GROUND ? (uint32_t)EQUIP_ATTACK_GROUND
                       : movementType == MOVETYPE_AIR  ? (uint32_t)EQUIP_ATTACK_AIR
                                                       : 0u;
    if (w && w->weaponType != WEAPON_NULL && (w->attackFlags & moveBit)) {
        float sum = 0.0f;
        for (float d : w->damage) sum += d;
        // Damage over the attack interval: 100 in all at a speed of 0.5 is 200, which ends as 2 in
        // the rate byte.
        rate = w->attackSpeed != 0.0f ? sum / w->attackSpeed : sum;
    }
    int disable = 0, harm = 0, heal = 0, debuff = 0;
    for (int k = 0; k < 6; k++) {
        const MegaSpell* m = spells_GetMegaSpellByID(def->specialMegaID[k]);
        const Spell* s = m ? spells_GetSpellByID(m->rankID[rank]) : nullptr;
        if (!s || s->id == SPELL_ID_NONE || !(s->targetFlags & SpellBit(movementType))) continue;
        uint32_t packed = RateSpell(s);
        disable += (int)(packed >> 24);
        // Restores the sign RateSpell packed. Harm and heal are summed apart, so a healing special
        // does not cancel a harmful one.
        int8_t signedByte = (int8_t)(packed >> 16);
        if (signedByte >= 0)
            harm += signedByte;
        else
            heal += -signedByte;
        debuff += (int)(packed & 0xFF);
    }
    // Six specials can add up to 1530, so the sums are cut to their byte before packing or they
    // would run into the neighbouring fields.
    disable = disable > 255 ? 255 : disable;
    harm = harm > 127 ? 127 : harm;
    heal = heal > 127 ? 127 : heal;
    debuff = debuff > 255 ? 255 : debuff;
    int signedHarm = heal >= harm ? -heal : harm;
    int rateByte = (int)Cap(rate * 0.01f, 255.0f);
    // Negative weapon damage can make the rate negative, and its sign bits would then overwrite
    // the upper fields.
    if (rateByte < 0) rateByte = 0;
    uint32_t rating = (uint32_t)disable << 24 | (uint32_t)(uint8_t)(int8_t)signedHarm << 16 | (uint32_t)rateByte << 8 |
                      (uint32_t)debuff;
    // A valid unit definition rates at least 1, so 0 is left for buildings with nothing to rate
    // and for definitions or ranks turned away above.
    if (rating == 0 && def->type == OBJDEF_TYPE_OBJECT) rating = 1;
    return rating;
}
