// Automatic spell casting (see autospell.h).
//
// The choice runs on a Spell Ready event and at most every 51 frames of the
// unit's order update. Every enabled slot with a target that passes the
// combat-only rule, its type's worth test and the caster's own cast checks
// draws a priority (projectile spells always outrank the rest); the highest
// is cast, the lower slot on a tie. All draws come from stream 1 and in slot
// order, so every machine picks the same slot.
#include "game/sim/autospell.h"

#include <initializer_list>

#include "game/sim/aifunc.h"
#include "game/sim/combat.h"
#include "game/sim/dcb.h"
#include "game/sim/formation.h"
#include "game/sim/proximitylist.h"
#include "game/sim/spell.h"
#include "game/sim/teammgr.h"
#include "game/sim/unitstate.h"
#include "shared/core/error.h"
#include "shared/core/rand.h"
#include "shared/data/equipment.h"
#include "shared/data/objdef.h"
#include "shared/data/spells.h"

namespace {

constexpr int kSimStream = 1;
// Values of a spell's typeID that the code below tests by name. The last one bounds the types
// autospell_FindTarget passes on to the buff search.
constexpr int kProjectile = 21, kSlayLesser = 7, kSummonPet = 13, kUnassigned = 1, kLastSearched = 26;
constexpr int kTaunt = 8, kEvacuate = 16;
// A slay target must be at least this many levels below the caster: a level 15 caster can pick
// targets up to level 5.
constexpr int kLevelGap = 10;
constexpr int kAreaQuorum = 3;  // objects an area spell with a cost must reach
// Any single one of these flags on the caster keeps autospell_Run from choosing a spell.
constexpr uint32_t kDisabled = (uint32_t)DCBF_DYING | SPELL_MEZ | SPELL_STUN | SPELL_FEAR | (uint32_t)DCBF_DISABLED;
constexpr uint32_t kControl = SPELL_MEZ | SPELL_CHARM | SPELL_FEAR;
// Sizes the candidate arrays on the stack. Candidates stops filling at this count, so neighbours
// later in the proximity list are not considered.
constexpr int kMaxCandidates = 64;

// An object that is null or has no extra state counts as team 0, so relations can be asked for
// without checking first.
int TeamOf(const DCB* o) { return o && o->extra ? o->extra->team : 0; }
int Relation(const DCB* a, const DCB* b) { return teammgr_GetRelation(TeamOf(a), TeamOf(b)); }
bool Hostile(const DCB* a, const DCB* b) { return Relation(a, b) == ATTITUDE_HOSTILE; }
bool Allied(const DCB* a, const DCB* b) { return Relation(a, b) >= ATTITUDE_ALLIED; }
// A kind of 0 marks an empty slot, so a stored pointer can be non-null and still refer to an
// object that is gone.
bool Exists(const DCB* o) { return o && o->kind != 0; }
bool Has(const Spell* s, uint32_t f) { return (s->effectFlags & f) != 0; }
int MaxHP(const DCB* o) { return combat_computeHPs(o, 0); }
int HP(const DCB* o) { return o->extra ? o->extra->hitPoints : 0; }
bool SeesInvisible(const DCB* u) { return u->def && (u->def->attrib & OBJDEF_SEE_INVISIBLE); }

// Damage columns: positive ones harm, negative ones heal.
void CountDamage(const Spell* s, int* harm, int* heal) {
    *harm = *heal = 0;
    // Columns are counted, not added up: damage of 10, -1 and -1 gives one harm and two heals, so
    // the spell is treated as a heal.
    for (float d : s->damage) {
        if (d > 0.0f) ++*harm;
        if (d < 0.0f) ++*heal;
    }
}

bool Heals(const Spell* s) {
    int harm, heal;
    CountDamage(s, &harm, &heal);
    // A tie is not a heal; such a spell is aimed at enemies.
    return heal > harm;
}

bool DealsDamage(const Spell* s) {
    int harm, heal;
    CountDamage(s, &harm, &heal);
    // One harmful column is enough here, even when the healing columns outnumber it, and so is a
    // negative regeneration without any damage column.
    return harm > 0 || s->hpRegen < 0.0f;
}

// A heal on the target stays below its maximum.
bool HealFits(const DCB* t, const Spell* s) {
    // The estimate is negative for a heal, so the sign is turned to get the points restored.
    int heal = -spell_EstimateDamage(t, s);
    // The comparison is strict, so a heal that would exactly fill the target is refused too: at 60
    // of 100 points a heal of 39 fits and one of 40 does not.
    return combat_GetEffectiveHP(t) + heal < MaxHP(t);
}

bool Visible(const DCB* u, const DCB* o) { return !(o->flags & SPELL_INVIS) || SeesInvisible(u); }

bool InReach(const DCB* u, const DCB* o, const Spell* s) {
    // The distance is handled as already squared, hence the squared range. The fraction is dropped
    // after squaring: a range of 5.5 gives 30.
    return (int64_t)dcb_DistanceToDCB(u, o) <= (int64_t)(s->range * s->range);
}

// The reach of the single-target searches: a box and then a circle of
// radius "Range" around the unit's position, in 16.16.
bool InReachFixed(const DCB* u, const DCB* o, const Spell* s) {
    // Widening to 64 bits before subtracting keeps the difference, and later the squares, from
    // overflowing 32-bit fixed point.
    int64_t dx = (int64_t)o->x - u->x, dy = (int64_t)o->y - u->y;
    if (dx < 0) dx = -dx;
    if (dy < 0) dy = -dy;
    int64_t r = (int64_t)(s->range * 65536.0f);
    // The box rejects far objects without multiplying. For a range of 3 cells, an offset of 3 and
    // 1 passes the box but fails the circle (10 > 9), while 2 and 2 passes both (8 <= 9).
    if (dx > r || dy > r) return false;
    return dx * dx + dy * dy <= r * r;
}

// Units within the unit's sight radius (itself left out) whose team stands
// in the given relation to its own.
template <typename Visit>
void ForNearbyUnits(const DCB* u, bool allies, Visit visit) {
    // The caller must pass a unit with extra state. Without a proximity list nobody is visited.
    const DCBExtra* e = u->extra;
    if (!e->proximityList) return;
    for (int k = 0; k < e->proximityCount; k++) {
        DCB* o = proximitylist_GetNeighbour(u, e->proximityFirst + k, PLIST_SIGHT);
        // Buildings and dying units are left out. Visibility is not tested here, unlike in
        // Candidates, so invisible enemies count as well.
        if (!o || o == u || !o->extra || o->kind != OBJDEF_TYPE_OBJECT || (o->flags & DCBF_DYING)) continue;
        if (allies ? Allied(u, o) : Hostile(u, o)) visit(o);
    }
}

// The objects a cast at the target would affect; the target alone when the
// spell gathers nothing, as a cast does.
int Affected(DCB* u, DCB* t, const Spell* s, DCB* out[SPELL_GATHER_MAX]) {
    int m = spell_GatherTargets(u, t, s, out);
    // The result is thus at least 1, and callers need no case for an empty group.
    if (m == 0) out[m++] = t;
    return m;
}

// A taunt draws the attack of enemies that are not yet on the caster, while
// the caster can take it and the allies around are hurt.
bool TauntWorth(DCB* u, DCB* t, const Spell* s) {
    // The caster must have at least half its hit points: 50 of 100 will do, 49 will not.
    if (HP(u) * 2 < MaxHP(u)) return false;
    DCB* g[SPELL_GATHER_MAX];
    int m = Affected(u, t, s, g), onCaster = 0;
    for (int i = 0; i < m; i++) onCaster += g[i]->extra && g[i]->extra->interactionTarget == u;
    // When everyone affected already has the caster as target, the taunt would change nothing.
    if (onCaster == m) return false;
    int count = 0, percent = 0;
    ForNearbyUnits(u, true, [&](const DCB* o) {
        int most = MaxHP(o);
        // Each ally weighs the same whatever its size, as percentages are averaged rather than
        // points: 30 of 100 and 140 of 200 give (30 + 70) / 2 = 50, which still passes. A maximum
        // of 0 counts as 0 percent and avoids the division.
        percent += most > 0 ? HP(o) * 100 / most : 0;
        count++;
    });
    // The caster is not among the visited units, so without another ally in sight there is no
    // taunt.
    return count > 0 && percent / count <= 50;
}

// A pet is worth summoning only when it stays: its armour at the caster's
// rank carries no timed spell.
bool PetIsPermanent(const DCB* u, const Spell* s) {
    const ObjDef* def = s->petUnitID != OBJDEF_ID_NONE ? objdef_GetObjDefByID(s->petUnitID) : nullptr;
    if (!def) return false;
    const MegaEquipment* set = equipment_GetMegaEquipmentByID(def->ArmorSlotMegaID);
    int rank = u->extra->rank;
    // A missing armour set or a rank outside 0 to 3 leaves this null, and the pet then counts as
    // permanent.
    const Equipment* armour = set && rank >= 0 && rank < 4 ? equipment_GetEquipmentByID(set->rankID[rank]) : nullptr;
    if (!armour || armour->permSpellID == 0 || armour->permSpellID == SPELL_ID_NONE) return true;
    const Spell* perm = spells_GetSpellByID(armour->permSpellID);
    // Only a known spell with a duration makes the pet temporary; duration 0 stands for no time
    // limit.
    return !perm || perm->duration == 0.0f;
}

// Evacuating pays when everything it would move is nearly dead, outmatched
// by the enemies around, and not already close to where it would go.
bool EvacuationWorth(DCB* u, DCB* t, const Spell* s) {
    DCB* g[SPELL_GATHER_MAX];
    int m = Affected(u, t, s, g), levels = 0, hostile = 0;
    for (int i = 0; i < m; i++) {
        // One member above a quarter of its hit points vetoes the evacuation: 25 of 100 passes, 26
        // does not.
        if (HP(g[i]) * 4 > MaxHP(g[i])) return false;
        levels += g[i]->extra ? g[i]->extra->level : 0;
    }
    ForNearbyUnits(u, false, [&](const DCB* o) { hostile += o->extra->level; });
    // Summed levels stand for strength, and equal sums refuse. With no hostile unit in sight the
    // hostile sum is 0, so this refuses as well.
    if (levels >= hostile) return false;
    int x, y;
    // Without a refinery there is no distance to compare, and x and y are not read.
    if (!dcbs_FindNearestRefinery(u, &x, &y)) return true;
    // The unit's 16.16 position is cut to whole cells to match the refinery's coordinates and the
    // sight radius.
    int64_t dx = (int64_t)(u->x >> 16) - x, dy = (int64_t)(u->y >> 16) - y;
    int64_t sight = u->extra->sightRange;
    return dx * dx + dy * dy >= sight * sight;
}

// Allies: the unit itself, then its allied neighbours within sight. Enemies:
// hostile neighbours within its aggro radius.
int Candidates(DCB* u, bool allies, DCB* out[kMaxCandidates]) {
    int n = 0;
    // The caster goes in first without the neighbour filters, so an ally search has at least one
    // candidate and the caster wins ties wherever the first best is kept.
    if (allies) out[n++] = u;
    const DCBExtra* e = u->extra;
    if (!e->proximityList) return n;
    int32_t kind = allies ? PLIST_SIGHT : PLIST_AGGRO;
    for (int k = 0; k < e->proximityCount && n < kMaxCandidates; k++) {
        DCB* o = proximitylist_GetNeighbour(u, e->proximityFirst + k, kind);
        // Buildings stay in the list; searches that want units alone test the kind themselves.
        if (!o || o == u || !o->extra || (o->flags & DCBF_DYING) || !Visible(u, o)) continue;
        if (allies ? Allied(u, o) : Hostile(u, o)) out[n++] = o;
    }
    return n;
}

// Decides which gathered objects BestGroup counts and whether a low or a high average wins a tie.
enum GroupRule { GROUP_DAMAGE, GROUP_HEAL, GROUP_BUFF };

// The candidate around which the spell would reach the most objects that
// count; ties go to the lower average hit points (or higher average buff
// score), then to the nearer candidate.
DCB* BestGroup(DCB* u, const Spell* s, bool allies, GroupRule rule) {
    DCB* c[kMaxCandidates];
    int n = Candidates(u, allies, c);
    DCB* best = nullptr;
    int bestCount = 0;
    int64_t bestAvg = 0, bestDist = 0;
    for (int i = 0; i < n; i++) {
        // Only the centre has to be in range; objects gathered around it may lie farther away.
        if (!InReach(u, c[i], s)) continue;
        DCB* g[SPELL_GATHER_MAX];
        int m = spell_GatherTargets(u, c[i], s, g);
        int counted = 0;
        int64_t sum = 0;
        for (int j = 0; j < m; j++) {
            const DCB* o = g[j];
            // Mezzed objects and those with negative effective hit points add nothing to the
            // count, though the spell may still gather them.
            if (rule == GROUP_DAMAGE && !(o->flags & SPELL_MEZ) && combat_GetEffectiveHP(o) >= 0) {
                counted++;
                sum += combat_GetEffectiveHP(o);
            } else if (rule == GROUP_HEAL && HealFits(o, s)) {
                counted++;
                sum += combat_GetEffectiveHP(o);
            } else if (rule == GROUP_BUFF && autospell_IsWorthBuffing(u, g[j], s)) {
                counted++;
                sum += autospell_ScoreBuff(u, o, s);
            }
        }
        // A centre whose group holds nothing that counts is dropped, which also guards the
        // division below.
        if (counted == 0) continue;
        int64_t avg = sum / counted, dist = dcb_DistanceToDCB(u, c[i]);
        bool better = !best || counted > bestCount;
        // The count decides before the average: three enemies averaging 40 points beat two
        // averaging 10. Another group of three averaging 35 would then replace the first under the
        // damage rule. On a full tie the earlier candidate stays.
        if (best && counted == bestCount) {
            if (avg != bestAvg)
                better = rule == GROUP_BUFF ? avg > bestAvg : avg < bestAvg;
            else
                better = dist < bestDist;
        }
        if (better) {
            best = c[i];
            bestCount = counted;
            bestAvg = avg;
            bestDist = dist;
        }
    }
    return best;
}

DCB* MostWoundedAlly(DCB* u, const Spell* s) {
    DCB* c[kMaxCandidates];
    int n = Candidates(u, true, c);
    DCB* best = nullptr;
    int bestHP = 0;
    for (int i = 0; i < n; i++) {
        int hp = combat_GetEffectiveHP(c[i]);
        // HealFits keeps out allies the heal would fill or overfill, so a large heal may find no
        // target although someone is hurt.
        if (hp <= 0 || !InReachFixed(u, c[i], s) || !HealFits(c[i], s)) continue;
        // Points are compared, not shares of the maximum: an ally at 40 of 50 is chosen before one
        // at 60 of 200.
        if (!best || hp < bestHP) best = c[i], bestHP = hp;
    }
    return best;
}

DCB* WeakestEnemy(DCB* u, const Spell* s) {
    DCB* c[kMaxCandidates];
    int n = Candidates(u, false, c);
    DCB* best = nullptr;
    int bestHP = 0;
    for (int i = 0; i < n; i++) {
        if (c[i]->kind != OBJDEF_TYPE_OBJECT || (c[i]->flags & SPELL_MEZ) || !InReachFixed(u, c[i], s)) continue;
        int hp = combat_GetEffectiveHP(c[i]);
        if (hp > MaxHP(c[i])) continue;
        if (!best || hp < bestHP) best = c[i], bestHP = hp;
    }
    return best;
}

DCB* BestBuffScore(DCB* u, const Spell* s, bool allies) {
    DCB* c[kMaxCandidates];
    int n = Candidates(u, allies, c);
    DCB* best = nullptr;
    int bestScore = 0;
    for (int i = 0; i < n; i++) {
        if (!InReachFixed(u, c[i], s) || !autospell_IsWorthBuffing(u, c[i], s)) continue;
        int score = autospell_ScoreBuff(u, c[i], s);
        // Starting from 0 means a candidate scoring 0 is not picked even if it passed the worth
        // test. Equal scores keep the earlier candidate.
        if (score > bestScore) best = c[i], bestScore = score;
    }
    return best;
}

DCB* SearchDamage(DCB* u, const Spell* s) {
    int harm, heal;
    CountDamage(s, &harm, &heal);
    // Without damage columns there is nothing to aim by, except for projectiles, which go on to
    // the enemy search.
    if (harm + heal == 0 && s->typeID != kProjectile) return nullptr;
    if (heal > harm) return s->radius != 0.0f ? BestGroup(u, s, true, GROUP_HEAL) : MostWoundedAlly(u, s);
    const DCBExtra* e = u->extra;
    if (s->radius != 0.0f) {
        // An ordered attack fixes the centre of an area spell. Range is not tested here; the
        // target is left to the cast checks in autospell_Run, and no other group is tried if it
        // fails them.
        if (e->command.kind == AIFUNC_ATTACK) {
            DCB* t = dcbs_GetDCBByID(e->command.target);
            if (Exists(t)) return t;
        }
        return BestGroup(u, s, false, GROUP_DAMAGE);
    }
    // The enemy already being fought comes first, again without a range test; the weakest one is
    // searched for only when there is none.
    return Exists(e->interactionTarget) ? e->interactionTarget : WeakestEnemy(u, s);
}

DCB* SearchSlay(DCB* u, const Spell* s) {
    DCB* c[kMaxCandidates];
    int n = Candidates(u, false, c);
    DCB* best = nullptr;
    for (int i = 0; i < n; i++) {
        if (c[i]->kind != OBJDEF_TYPE_OBJECT || c[i]->extra->level + kLevelGap > u->extra->level) continue;
        if (!InReachFixed(u, c[i], s)) continue;
        // The highest level still under the gap wins, the earlier candidate on a tie.
        if (!best || c[i]->extra->level > best->extra->level) best = c[i];
    }
    return best;
}

DCB* SearchBuff(DCB* u, const Spell* s) {
    int good, bad;
    spell_CountParts(s, &good, &bad);
    // More bad parts than good make it a debuff for enemies; a tie goes to the allies.
    if (bad > good) {
        DCB* t = u->extra->interactionTarget;
        // With a current target the spell goes to it if worthwhile, otherwise to the best single
        // score, even for an area spell. The group search runs only when the caster has no target.
        if (Exists(t)) return autospell_IsWorthBuffing(u, t, s) ? t : BestBuffScore(u, s, false);
        return s->radius != 0.0f ? BestGroup(u, s, false, GROUP_BUFF) : BestBuffScore(u, s, false);
    }
    if (good + bad == 0 && s->duration == 0.0f) return nullptr;
    return s->radius != 0.0f ? BestGroup(u, s, true, GROUP_BUFF) : BestBuffScore(u, s, true);
}

void NotForAutocast(const Spell* s) {
    REPORT_CAPTION(ERROR_LEVEL_DEBUG, "Autocast", "%s has not been implemented for autocast yet", s->name);
}

void NotImplemented(const Spell* s) {
    REPORT_CAPTION(ERROR_LEVEL_DEBUG, "Autocast", "%s has not been implemented yet", s->name);
}

bool HasBuffFrom(const DCB* t, const Spell* s, int level) {
    const MegaSpell* mega = spells_FindMegaSpellOf(s->id);
    for (const BuffEntry& b : t->extra->buffs) {
        if (!b.spell) continue;
        // Spells of the same mega spell count as one, so another rank of it on the target matches
        // too; a spell outside any mega spell matches only itself.
        bool same = mega ? spells_FindMegaSpellOf(b.spell->id) == mega : b.spell == s;
        // A weaker copy does not block: a level 12 caster may replace a level 10 entry, but not
        // one of level 12 or above.
        if (same && b.level >= level) return true;
    }
    return false;
}

bool Incoming(const DCB* t, const Spell* s) {
    const MegaSpell* mega = spells_FindMegaSpellOf(s->id);
    // Unlike HasBuffFrom, this ignores levels: any pending spell of the same family blocks
    // another.
    for (const Spell* p : t->extra->pendingSpells) {
        if (!p) continue;
        if (mega ? spells_FindMegaSpellOf(p->id) == mega : p == s) return true;
    }
    return false;
}

// The caster has exactly one hostile neighbour in range that a control spell
// would still work on.
bool LoneEnemy(DCB* u, const Spell* s) {
    DCB* c[kMaxCandidates];
    int n = Candidates(u, false, c), fresh = 0;
    // Enemies that already carry one of the spell's control flags, or have such a spell pending,
    // are not counted as fresh.
    uint32_t status = s->effectFlags & kControl;
    for (int i = 0; i < n; i++)
        if (InReach(u, c[i], s) && !(c[i]->flags & status) && !Incoming(c[i], s)) fresh++;
    return fresh == 1;
}

// Buff and debuff sets hold eight entries each: debuffs take the upper half.
bool SetFull(const DCB* t, bool debuff) {
    // With eight entries to a set, buffs look at indices 0 to 7 and debuffs at 8 to 15.
    int from = debuff ? DCBS_BUFFS / 2 : 0;
    for (int i = from; i < from + DCBS_BUFFS / 2; i++)
        if (!t->extra->buffs[i].spell) return false;
    return true;
}

// Objects an area spell would touch that count towards its quorum.
int QualifyingAround(DCB* u, DCB* t, const Spell* s) {
    DCB* g[SPELL_GATHER_MAX];
    int m = spell_GatherTargets(u, t, s, g), n = 0;
    bool beneficial = spell_IsBeneficial(s) != 0;
    for (int i = 0; i < m; i++) {
        const DCB* o = g[i];
        if (beneficial) {
            if (Allied(u, o)) n++;
            continue;
        }
        if (!Hostile(u, o) || (o->flags & ((uint32_t)DCBF_DYING | SPELL_FEIGN_DEATH)) || !Visible(u, o) ||
            dcbs_IsTrap(o))
            continue;
        // A damaging spell gets no credit for mezzed enemies, so they cannot help it reach the
        // quorum.
        if (DealsDamage(s) && (o->flags & SPELL_MEZ)) continue;
        n++;
    }
    return n;
}

}  // namespace

/*
==============
autospell_IsCombatAllowed
==============
*/
int autospell_IsCombatAllowed(const DCB* u, const Spell* s, const DCB* t) {
    // Spells without the combat-only flag pass at once. For the others, a harmful spell asks
    // whether the caster is fighting, a beneficial one whether its target is.
    if (!Has(s, SPELL_COMBAT_ONLY)) return 1;
    if (!spell_IsBeneficial(s)) return Exists(u->extra->interactionTarget);
    if (!t || !t->extra) return 0;
    const DCB* foe = t->extra->interactionTarget;
    // The target's opponent must be a living slot holding a unit of a real team; fighting a
    // building or team 0 does not count as combat.
    if (!Exists(foe) || foe->kind != OBJDEF_TYPE_OBJECT || TeamOf(foe) == 0) return 0;
    // Hostility is measured from the caster's team, not from the target's.
    if (teammgr_GetRelation(TeamOf(u), TeamOf(foe)) != ATTITUDE_HOSTILE) return 0;
    return combat_IsInWeaponRange(t, foe, COMBAT_WEAPON_PRIMARY);
}

/*
==============
autospell_ScoreBuff
==============
*/
int autospell_ScoreBuff(const DCB* u, const DCB* t, const Spell* s) {
    if (!t || !t->extra) return 0;
    int tier = dcb_GetLevelTier(t), r = formation_GetClassRank(t);
    // The class rank shifts weight between two values. At tier 2, rank 1 gives c = 42 and a = 10,
    // rank 5 gives c = 10 and a = 42, and at rank 3 both are 26.
    int c = tier + (6 - r) * 8, a = tier + r * 8;
    int score = 0;
    auto sign = [&](float v, int up, int down) { score += v > 0.0f ? up : v < 0.0f ? down : 0; };
    sign((float)s->hps, c, a);
    // Regeneration earns points only on a hurt target. At full hit points the score so far is
    // cleared, but the parts below can still add to it.
    if (s->hpRegen != 0.0f) {
        if (HP(t) < MaxHP(t))
            score += c;
        else
            score = 0;
    }
    if (s->hpRegen < 0.0f) score += a;
    // Mana and stamina parts count only for targets that have such a pool. The weights are
    // mirrored: a mana gain scores a and a loss c, stamina the other way round.
    if (combat_ComputeMaxMana(t) > 0)
        for (float v : {(float)s->mana, s->manaRegen}) sign(v, a, c);
    if (combat_ComputeMaxStamina(t) > 0)
        for (float v : {(float)s->stamina, s->staminaRegen}) sign(v, c, a);
    // Any non-zero value counts here, whatever its sign.
    for (float v : {s->moveSpeed, s->attackSpeed, s->armor[DAMAGE_PIERCE], s->armor[DAMAGE_SLASH],
                    s->armor[DAMAGE_CRUSH], (float)s->damageShield})
        if (v != 0.0f) score += c;
    for (int k : {DAMAGE_MAGICAL, DAMAGE_ELEMENTAL, DAMAGE_POISON})
        if (s->armor[k] != 0.0f) score += a;
    const Equipment* weapon = dcb_GetPrimaryWeapon(t);
    // A damage modifier is worth something only for kinds the target's primary weapon deals.
    for (int k = 0; k < DAMAGE_KINDS; k++)
        if (s->modifier[k] != 0.0f && weapon && weapon->damage[k] != 0.0f) score += k < DAMAGE_MAGICAL ? c : a;
    // A status the target already has adds nothing.
    for (uint32_t f : {SPELL_MEZ, SPELL_STUN, SPELL_FEAR, SPELL_FEIGN_DEATH, SPELL_CHARM})
        if (Has(s, f) && !(t->flags & f)) score += a;
    // The caster gets a token 1 for invisibility, so an ally normally scores higher.
    if (Has(s, SPELL_INVIS) && !(t->flags & SPELL_INVIS)) score += t == u ? 1 : c;
    return score;
}

/*
==============
autospell_IsWorthBuffing
==============
*/
int autospell_IsWorthBuffing(DCB* u, DCB* t, const Spell* s) {
    if (!t || !t->extra) return 0;
    uint32_t immune = t->def ? t->def->attrib : 0;
    if ((Has(s, SPELL_STUN) && (immune & OBJDEF_IMMUNE_STUN)) || (Has(s, SPELL_MEZ) && (immune & OBJDEF_IMMUNE_MEZ)) ||
        (Has(s, SPELL_CHARM) && (immune & OBJDEF_IMMUNE_CHARM)) ||
        (Has(s, SPELL_FEAR) && (immune & OBJDEF_IMMUNE_FEAR)))
        return 0;
    if (!Visible(u, t)) return 0;
    // Skips targets that have the effect at the caster's level or above, or are about to get it.
    if (HasBuffFrom(t, s, u->extra->level) || Incoming(t, s)) return 0;
    // A control spell is kept off the enemy the caster was ordered to attack, and is not used when
    // just one fresh enemy is in range.
    if (s->effectFlags & kControl) {
        const UnitCommand& c = u->extra->command;
        if (c.kind == AIFUNC_ATTACK && c.target == t->id) return 0;
        if (LoneEnemy(u, s)) return 0;
    }
    if (!autospell_IsCombatAllowed(u, s, t)) return 0;
    if (DealsDamage(s) && (t->flags & SPELL_MEZ)) return 0;
    int good, bad;
    spell_CountParts(s, &good, &bad);
    // An instant spell without parts takes no buff entry, so a full set does not matter.
    if (good + bad == 0 && s->duration == 0.0f) return 1;
    return !SetFull(t, bad > good);
}

/*
==============
autospell_IsWorthCasting
==============
*/
int autospell_IsWorthCasting(DCB* u, DCB* t, const Spell* s) {
    if (!t || !s) return 0;
    bool worth = false;
    switch (s->typeID) {
    case 2:
    case kProjectile:
    // Harmful spells of these types need no further reason; heals must fit below the maximum.
    case 26: worth = !Heals(s) || HealFits(t, s); break;
    case 17:
    case SPELL_TYPE_PET_CASTER: worth = true; break;
    // Types 3 and 14 look at the caster's own hit points, not the target's.
    case 3: worth = HP(u) < MaxHP(u); break;
    case 4:
    case 5:
    case 6:
    case 9:
    case 10:
    case 19:
    case 20:
    case 23:
    case 24: worth = autospell_IsWorthBuffing(u, t, s) != 0; break;
    // An eighth or less: 12 of 100 passes (96 <= 100), 13 does not (104).
    case 14: worth = HP(u) * 8 <= MaxHP(u); break;
    case kTaunt: worth = TauntWorth(u, t, s); break;
    // A caster that already has a pet does not summon another.
    case kSummonPet: worth = !(u->extra && u->extra->petCount > 0) && PetIsPermanent(u, s); break;
    case kEvacuate: worth = EvacuationWorth(u, t, s); break;
    case kUnassigned: NotImplemented(s); return 0;
    default: NotForAutocast(s); return 0;
    }
    if (!worth || dcbs_IsTrap(t)) return 0;
    if (s->radius != 0.0f) {
        // An area spell that costs mana or stamina must reach three qualifying objects; free ones
        // and evacuation need one.
        int quorum = (s->manaCost != 0 || s->staminaCost != 0) && s->typeID != kEvacuate ? kAreaQuorum : 1;
        if (QualifyingAround(u, t, s) < quorum) return 0;
    }
    return 1;
}

/*
==============
autospell_FindTarget
==============
*/
DCB* autospell_FindTarget(DCB* u, const Spell* s) {
    if (!u || !u->extra || !s) return nullptr;
    switch (s->typeID) {
    case 2:
    case 3:
    case kProjectile:
    case 26: return SearchDamage(u, s);
    case kSlayLesser: return SearchSlay(u, s);
    case 11:
    case 12:
    case 15:
    case 16:
    case 17:
    case 18:
    case 22:
    case 25: NotForAutocast(s); return nullptr;
    case kSummonPet:
        REPORT_CAPTION(ERROR_LEVEL_DEBUG, "Autocast", "Looking for a target on summon pet spell, how did this happen?");
        NotImplemented(s);
        return nullptr;
    case kUnassigned: NotImplemented(s); return nullptr;
    default: break;
    }
    // Types without a case above go to the buff search, provided they lie in the known range of 1
    // to 26.
    if (s->typeID < 1 || s->typeID > kLastSearched) {
        NotForAutocast(s);
        return nullptr;
    }
    return SearchBuff(u, s);
}

/*
==============
autospell_Run
==============
*/
int autospell_Run(DCB* u) {
    if (!u || !u->extra) return 0;
    DCBExtra* e = u->extra;
    if (u->flags & (kDisabled | SPELL_INVIS | SPELL_FEIGN_DEATH)) return 0;
    // A move or pickup order is not interrupted by an automatic cast.
    if (e->command.kind == AIFUNC_MOVETO || e->command.kind == AIFUNC_PICKUPITEM) return 0;
    if (!(u->flags & DCBF_SPECIALS) || e->castCountdown > 0) return 0;
    int bestSlot = -1, bestPriority = -1;
    DCB* bestTarget = nullptr;
    for (int slot = 0; slot < DCBS_SPELL_SLOTS; slot++) {
        // The lowest flag bits mark the slots in use, bit n for slot n.
        if (!(u->flags & (1u << slot))) continue;
        // The first four slots also have a switch in bits 4 to 7: slot 2 needs 0x40. Higher slots
        // have none and count as enabled.
        if (slot < 4 && !(e->specialSwitches & (0x10u << slot))) continue;
        const Spell* s = spell_GetResolvedSpell(u, slot);
        if (!s) continue;
        DCB* t = nullptr;
        if (s->targetID == SPELL_TARGET_CASTER)
            t = u;
        else if (s->targetID == SPELL_TARGET_OTHER)
            t = spell_ResolveTarget(u, s, nullptr);
        else if (s->targetID == SPELL_TARGET_SEARCHED)
            t = autospell_FindTarget(u, s);
        // These tests come before the draw, so a rejected slot uses no random number. They must
        // give the same answer on every machine, or the shared stream would drift apart.
        if (!t || !autospell_IsCombatAllowed(u, s, t) || !autospell_IsWorthCasting(u, t, s)) continue;
        if (!spell_CanCast(u, slot, nullptr, t, 0)) continue;
        // The offsets keep the two ranges apart: a draw of 9 gives an ordinary spell 10, while a
        // draw of 0 already gives a projectile 11.
        int priority = rand_WholeNumber(kSimStream, 10) + (s->typeID == kProjectile ? 11 : 1);
        if (priority > bestPriority) {
            bestSlot = slot;
            bestPriority = priority;
            bestTarget = t;
        }
    }
    if (bestSlot < 0) return 0;
    // The cast starts only after every slot has been weighed. The result of 1 means a cast was
    // handed over; what spell_StartCast makes of it is not checked.
    spell_StartCast(u, bestSlot, bestTarget);
    return 1;
}
