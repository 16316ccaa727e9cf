// The unit AI (see aiunit.h). Runs inside the simulation frame. Its only
// random draw (breaking an exact tie between two targets) comes from stream
// 1; the orders a unit gives itself go through the command queue, so every
// peer runs them in the same frame.
#include "game/sim/aiunit.h"

#include "game/sim/aifunc.h"
#include "game/sim/autospell.h"
#include "game/sim/biastar.h"
#include "game/sim/combat.h"
#include "game/sim/costmap.h"
#include "game/sim/dcb.h"
#include "game/sim/dcbsfreecell.h"
#include "game/sim/dcbsitem.h"
#include "game/sim/imports.h"
#include "game/sim/movfunc.h"
#include "game/sim/proximitylist.h"
#include "game/sim/spell.h"
#include "game/sim/teammgr.h"
#include "game/sim/unitstate.h"
#include "shared/core/error.h"
#include "shared/core/profile.h"
#include "shared/core/rand.h"
#include "shared/data/equipment.h"
#include "shared/data/objdef.h"
#include "shared/data/spells.h"
#include "shared/world/terrain.h"

namespace {
constexpr int kCallbackRest = 10000;
constexpr int kAdvanceRange = 4;
constexpr int32_t kMaxGuardRange = 2 * TERRAIN_MAX_CELLS;
constexpr int kGiveUpRepaths = 10;
constexpr int kAutocastEvery = 50;
constexpr int kCandidates = 32;
constexpr int32_t kCaptureReach2 = 25;
constexpr int kFreeCellRadius = 10;  // around an ally to walk to, and around a drop-off
constexpr uint32_t kMez = SPELL_MEZ, kStun = SPELL_STUN, kInvisible = SPELL_INVIS;
constexpr uint32_t kFeignDeath = SPELL_FEIGN_DEATH, kFear = SPELL_FEAR;
constexpr uint32_t kDisabled = DCBF_DYING | kMez | kStun | kFear | DCBF_DISABLED;
// System alerts.
constexpr int kAlertBuildingLost = 12, kAlertBuildingTaken = 13, kAlertCaptureStarted = 15;
// Profiler states.
constexpr int kProfileSearch = 15, kProfileLook = 16;
}  // namespace

/*
==============
Small tests
==============
*/
static bool Exists(const DCB* t) { return t && t->kind != 0; }

static DCB* Lookup(int id) {
    DCB* t = id ? dcbs_GetDCBByID(id) : nullptr;
    return Exists(t) ? t : nullptr;
}

static DCB* Live(int id) {
    DCB* t = Lookup(id);
    return t && !(t->flags & DCBF_DYING) ? t : nullptr;
}

static bool Disabled(const DCB* u) { return (u->flags & kDisabled) != 0; }
static int TeamOf(const DCB* o) { return o->extra ? o->extra->team : 0; }
static int Relation(const DCB* u, const DCB* o) { return teammgr_GetRelation(TeamOf(u), TeamOf(o)); }
static bool Allied(const DCB* u, const DCB* o) { return Relation(u, o) >= ATTITUDE_ALLIED; }
static bool SeesTraps(const DCB* u) { return u->def && (u->def->attrib & (OBJDEF_DETECT_TRAPS | OBJDEF_DISARM_TRAPS)); }
static bool IsHarvester(const DCB* u) { return u->def && builtinids_IsHarvester(u->def->id); }
static int DefID(const DCB* o) { return o->def ? o->def->id : 0; }
static bool IsMine(const DCB* o) { return DefID(o) == OBJDEF_ID_PLAT_MINE || DefID(o) == OBJDEF_ID_WORKED_PLAT_MINE; }
static int32_t PlatIn(const DCB* mine) { return mine->extra ? mine->extra->carriedResource : 0; }

// Squared distance between two positions in 16.16 (cells squared x 65,536).
static int64_t FineDistance2(const DCB* a, const DCB* b) {
    int64_t dx = (int64_t)a->x - b->x, dy = (int64_t)a->y - b->y;
    return (dx * dx + dy * dy) >> 16;
}

static int64_t RangeFine2(int range) { return (int64_t)range * range * 65536; }

static bool OnCell(const DCB* u, int32_t x, int32_t y) { return (u->x >> 16) == x && (u->y >> 16) == y; }
static void WalkTo(DCB* u, int32_t x, int32_t y) { movfunc_SetMovementTarget(u, MOVETARGET_POINT, nullptr, x, y, 0); }
static void Follow(DCB* u, DCB* t, int range) { movfunc_SetMovementTarget(u, MOVETARGET_FOLLOW, t, 0, 0, range); }
static bool WalkingToCell(const DCB* u) { return u->extra->moveTargetType == MOVETARGET_POINT; }
static bool Following(const DCB* u) { return u->extra->moveTargetType == MOVETARGET_FOLLOW; }
// A guard's follow range comes from a command's value: bounded to the
// diagonal of the largest map before anything squares it.
static int32_t GuardRange(int32_t range) { return range < 0 ? 0 : range > kMaxGuardRange ? kMaxGuardRange : range; }
static void Finish(DCB* u) { aifunc_CommandDone(u); }

static int ShortestRange(DCB* u, DCB* t, int otherwise) {
    int lo = 0, hi = 0;
    if (!dcb_CanIDamageTarget(u, t, &lo, &hi)) return otherwise;
    return lo;
}

static bool CanStrikeBack(const DCB* t, const DCB* u) {
    return t->extra && dcb_CanIDamageTarget(t, u, nullptr, nullptr);
}

// Neighbour k of the unit's proximity list under a kind filter.
static DCB* Neighbour(const DCB* u, int k, int32_t kinds) {
    return proximitylist_GetNeighbour(u, u->extra->proximityFirst + k, kinds);
}

/*
==============
Defend range and target choice
==============
*/
int aifunc_IsTargetWithinDefenseRange(DCB* u, const DCB* object) {
    if (!u || !u->extra || u->extra->command.kind != AIFUNC_DEFEND) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "aifunc_IsTargetWithinDefenseRange",
                       "Called on a unit that is not in defend");
        return 0;
    }
    if (!object) return 0;
    const UnitCommand& c = u->extra->command;
    int64_t d2;
    if (c.target) {
        DCB* centre = Lookup(c.target);
        if (!centre) return 0;
        d2 = dcb_DistanceToDCB(centre, object);
    } else {
        d2 = dcb_DistanceToFootprint((c.x << 16) + 0x8000, (c.y << 16) + 0x8000, object);
    }
    int64_t r = u->def ? u->def->aggroradius : 0;
    return d2 <= r * r;
}

static bool DefendAllows(DCB* u, const DCB* t) {
    return u->extra->command.kind != AIFUNC_DEFEND || aifunc_IsTargetWithinDefenseRange(u, t);
}

namespace {
struct Candidate {
    DCB* object;
    int64_t distance;  // 16.16 squared
    int32_t hitPoints;
    int32_t priority;
    int shortest, longest;
};
}  // namespace

// Whether a neighbour within aggro reach is an enemy the unit could attack;
// its weapon's ranges go to the candidate. The tests are pure, so their order
// is free: what is cheap to read comes before the distance.
static bool EnemyCandidate(DCB* u, DCB* t, Candidate* out) {
    if (t->flags & (DCBF_DYING | kMez | kFeignDeath)) return false;
    if ((t->flags & kInvisible) && !(u->def->attrib & OBJDEF_SEE_INVISIBLE)) return false;
    if (dcbs_IsTrap(t) && !SeesTraps(u)) return false;
    if (!proximitylist_WithinRange(u, t, PLIST_AGGRO)) return false;
    int lo = 0, hi = 0;
    if (!dcb_CanIDamageTarget(u, t, &lo, &hi) || !DefendAllows(u, t)) return false;
    *out = {t, 0, 0, 0, lo, hi};
    return true;
}

namespace {
// The unit's relation to each team, looked up once per team met during one
// gathering of candidates rather than once per neighbour.
struct Relations {
    const DCB* self;
    bool memo;  // both teams in range; otherwise every lookup reports as before
    static_assert(TEAM_COUNT <= 32, "a bit per team");
    uint32_t seen = 0;  // bit per team looked up
    int known[TEAM_COUNT];
    explicit Relations(const DCB* u) : self(u), memo(InRange(TeamOf(u))) {}
    static bool InRange(int team) { return team >= 0 && team < TEAM_COUNT; }
    // A bit for each team allied to the unit; none when the unit's own team
    // is out of range (every lookup then goes to the team manager).
    uint32_t AlliedTeams() {
        uint32_t allied = 0;
        for (int team = 0; memo && team < TEAM_COUNT; team++) {
            if (!(seen & (1u << team))) {
                known[team] = teammgr_GetRelation(TeamOf(self), team);
                seen |= 1u << team;
            }
            if (known[team] >= ATTITUDE_ALLIED) allied |= 1u << team;
        }
        return allied;
    }
    int Of(const DCB* o) {
        int team = TeamOf(o);
        if (!memo || !InRange(team)) return Relation(self, o);
        if (!(seen & (1u << team))) {
            known[team] = Relation(self, o);
            seen |= 1u << team;
        }
        return known[team];
    }
};
}  // namespace

namespace {
// The targets the allies fight, as one gathering has judged them. In a crowd
// many allies fight the same few enemies, and all but one of the tests of
// such a target depend on the unit and the target alone: each target is
// judged once, and only whether the ally itself is in sight is asked of
// every ally that fights it. The tests are pure, so their order is free;
// the weapon test (which can report a broken record) is still asked only
// of a target fought by an ally in sight, as before.
struct Judged {
    const DCB* target;
    bool near;     // a hostile, seen, within sight
    int8_t armed;  // 0 not asked yet, 1 the unit can hurt it, -1 it cannot
    int lo, hi;    // the weapon's ranges against it
};
struct Judgements {
    static constexpr int kMost = 16;  // past these, targets are judged anew each time
    Judged seen[kMost];
    int count = 0;
};
}  // namespace

// Whether an ally in sight fights a target the unit could join against, one
// not yet among the first count candidates.
static bool AlliesTarget(DCB* u, const DCB* a, int64_t sight, Relations& relations, Judgements& judged, Candidate* list,
                         int count) {
    DCB* t = a->extra->interactionTarget;
    if (!t) return false;
    Judged* j = nullptr;
    for (int i = 0; i < judged.count && !j; i++)
        if (judged.seen[i].target == t) j = &judged.seen[i];
    Judged fresh;
    if (!j) {
        bool near = Exists(t) && t->extra && t != u && relations.Of(t) == ATTITUDE_HOSTILE &&
                    !(dcbs_IsTrap(t) && !SeesTraps(u)) && FineDistance2(u, t) <= sight;
        fresh = {t, near, 0, 0, 0};
        j = judged.count < Judgements::kMost ? &(judged.seen[judged.count++] = fresh) : &fresh;
    }
    if (!j->near || !proximitylist_WithinRange(u, a, PLIST_SIGHT)) return false;
    if (j->armed == 0) {
        int lo = 0, hi = 0;
        j->armed = dcb_CanIDamageTarget(u, t, &lo, &hi) && DefendAllows(u, t) ? 1 : -1;
        j->lo = lo, j->hi = hi;
    }
    if (j->armed < 0) return false;
    for (int i = 0; i < count; i++)
        if (list[i].object == t) return false;
    list[count] = {t, 0, 0, 0, j->lo, j->hi};
    return true;
}

// The enemies within aggro reach the unit could attack, the first
// kCandidates in list order; when there are none, the targets of the allies
// in sight that it could join against. One walk of the list serves both, so
// that each neighbour's record is read once: the allies' targets are
// gathered only while no enemy has turned up, and dropped when one does.
// An entry of neither wanted kind is passed over before its neighbour is
// read, and each team's relation is looked up once.
//
// In a crowd most entries are allies with no target, which add nothing.
// While the heads are open they are told from the entry and its head alone:
// a sieve without branches keeps the other entries of a run, and only those
// are looked at, in list order, as the walk would have.
static int CollectCandidates(DCB* u, Candidate* out) {
    const DCBExtra* e = u->extra;
    int64_t sight = RangeFine2(e->sightRange);
    Relations relations(u);
    Judgements judged;
    Candidate allies[kCandidates];
    int n = 0, m = 0;
    int available = 0;
    const ProximityEntry* entries = proximitylist_Entries(u, e->proximityFirst, e->proximityCount, &available);
    auto look = [&](const ProximityEntry& entry) {
        bool wantAllies = n == 0 && m < kCandidates;
        int32_t kinds = entry.kinds & (PLIST_AGGRO | (wantAllies ? PLIST_SIGHT : 0));
        if (!kinds) return;
        DCB* o = entry.neighbour;
        if (!proximitylist_Present(o) || !o->extra || o == u) return;
        int relation = relations.Of(o);
        if (relation == ATTITUDE_HOSTILE) {
            if ((kinds & PLIST_AGGRO) && EnemyCandidate(u, o, &out[n])) n++;
        } else if (relation >= ATTITUDE_ALLIED) {
            if ((kinds & PLIST_SIGHT) && AlliesTarget(u, o, sight, relations, judged, allies, m)) m++;
        }
    };
    const uint8_t* heads = proximitylist_HeadsOf(u);
    uint32_t quiet = heads ? relations.AlliedTeams() : 0;  // a head byte names a team of these: pass it over
    if (!quiet) {
        for (int k = 0; k < available && n < kCandidates; k++) look(entries[k]);
    } else {
        static_assert(TEAM_COUNT < 32 && (PLIST_HEAD_READ & 31) >= TEAM_COUNT, "a head to read is never quiet");
        constexpr int kRun = 64;
        for (int from = 0; from < available && n < kCandidates; from += kRun) {
            int to = available - from < kRun ? available : from + kRun;
            uint8_t kept[kRun];
            int count = 0;
            for (int k = from; k < to; k++) {
                const ProximityEntry& entry = entries[k];
                kept[count] = (uint8_t)(k - from);
                int wanted = (entry.kinds & (PLIST_AGGRO | PLIST_SIGHT)) != 0;
                int allied = (int)((quiet >> (heads[entry.slot] & 31)) & 1);
                count += wanted & (allied ^ 1);
            }
            for (int i = 0; i < count && n < kCandidates; i++) look(entries[from + kept[i]]);
        }
    }
    if (n > 0) return n;
    for (int i = 0; i < m; i++) out[i] = allies[i];
    return m;
}

// Higher priority, then fewer hit points, then nearer; an exact tie is
// drawn from stream 1, where 0 takes the challenger.
static bool Better(const Candidate& challenger, const Candidate& best) {
    if (challenger.priority != best.priority) return challenger.priority > best.priority;
    if (challenger.hitPoints != best.hitPoints) return challenger.hitPoints < best.hitPoints;
    if (challenger.distance != best.distance) return challenger.distance < best.distance;
    return rand_WholeNumber(1, 2) == 0;
}

static DCB* ChooseTarget(DCB* u) {
    Candidate list[kCandidates];
    int n = CollectCandidates(u, list);
    if (n == 0) return nullptr;
    int moveType = u->def->movetype;
    // Groups: within the shortest range, within the longest, beyond.
    const Candidate* best[3] = {nullptr, nullptr, nullptr};
    for (int i = 0; i < n; i++) {
        Candidate& c = list[i];
        c.distance = FineDistance2(u, c.object);
        c.hitPoints = combat_GetEffectiveHP(c.object);
        c.priority = (c.object->flags & kFear) ? 1 : dcbs_GetThreatRating(c.object, moveType);
        int g = c.distance < RangeFine2(c.shortest) ? 0 : c.distance < RangeFine2(c.longest) ? 1 : 2;
        if (!best[g] || Better(c, *best[g])) best[g] = &c;
    }
    // From far to near, so the nearest dangerous best wins over every
    // harmless one; a rooted unit cannot reach beyond its longest range.
    const Candidate* answer = nullptr;
    const Candidate* choice = nullptr;
    bool rooted = dcbs_IsSlowed(u) != 0;
    for (int g = 2; g >= 0; g--) {
        if (!best[g] || (g == 2 && rooted)) continue;
        if (CanStrikeBack(best[g]->object, u))
            answer = best[g];
        else
            choice = best[g];
    }
    const Candidate* pick = answer ? answer : choice;
    if (!pick) return nullptr;
    if (u->extra->command.kind != AIFUNC_STANDFIRM && !dcb_InRange(u, pick->object, pick->shortest))
        Follow(u, pick->object, pick->shortest);
    return pick->object;
}

int aifunc_AcquireTarget(DCB* u) {
    if (!u || !u->extra || !u->def) return 0;
    if (Disabled(u) || (u->flags & (kInvisible | kFeignDeath)) || !u->extra->proximityList) return 0;
    profile_PushState(kProfileSearch);
    DCB* t = ChooseTarget(u);
    if (t) aifunc_SetInteractionTarget(u, t);
    profile_PopState(kProfileSearch);
    return t != nullptr;
}

// On Update: stay on a target that fights back from within reach, else look again.
static void SecondLook(DCB* u) {
    DCBExtra* e = u->extra;
    switch (e->command.kind) {
    case AIFUNC_MOVETO:
    case AIFUNC_ATTACK:
    case AIFUNC_HARVEST:
    case AIFUNC_RECRUIT:
    case AIFUNC_SPECIAL:
    case AIFUNC_PICKUPITEM: return;
    default: break;
    }
    DCB* t = e->interactionTarget;
    int lo = 0, hi = 0;
    if (!Exists(t) || !dcb_CanIDamageTarget(u, t, &lo, &hi)) return;
    if (CanStrikeBack(t, u) && dcb_InRange(u, t, hi)) return;
    aifunc_AcquireTarget(u);
}

/*
==============
Attacks
==============
*/
// 1 when the unit struck.
static int AttackStep(DCB* u) {
    DCBExtra* e = u->extra;
    if (Disabled(u)) {
        aifunc_SetActionState(u, ASTATE_NULL);
        return 0;
    }
    DCB* t = e->interactionTarget;
    if (!Exists(t)) return 0;
    if ((t->flags & kMez) && e->command.kind != AIFUNC_ATTACK) return 0;
    if (t->extra && Allied(u, t)) {
        aifunc_SetInteractionTarget(u, nullptr);
        return 0;
    }
    if (!combat_IsInWeaponRange(u, t, COMBAT_WEAPON_PRIMARY) || !combat_CanStrike(u, t)) return 0;
    aifunc_SetActionState(u, ASTATE_ATTACKING);
    // The blow wakes the target, which may strike back at once and wake this
    // one in turn: until its delay is set below, it has struck this frame.
    // Without this two towers in range of each other struck back and forth
    // inside one blow until the stack ran out.
    e->attackCountdown = 1;
    combat_ResolveAttack(u, t, COMBAT_WEAPON_PRIMARY);
    dcb_PlayRandomAttackAnimation(u);
    combat_PlayAttackEffects(u, t);
    e->attackCountdown = combat_GetAttackDelay(u, COMBAT_WEAPON_PRIMARY, 0, 1);
    return 1;
}

// The unit cannot hurt its attacker: it walks over to the last ally in
// sight whose weapon can.
static void SeekArmedAlly(DCB* u, const DCB* attacker) {
    DCBExtra* e = u->extra;
    int moveType = attacker->def ? attacker->def->movetype : 0;
    uint32_t bit = moveType == MOVETYPE_GROUND ? (uint32_t)EQUIP_ATTACK_GROUND
                   : moveType == MOVETYPE_AIR  ? (uint32_t)EQUIP_ATTACK_AIR
                                               : 0u;
    DCB* ally = nullptr;
    for (int k = 0; k < e->proximityCount; k++) {
        DCB* a = Neighbour(u, k, PLIST_SIGHT);
        if (!a || !a->extra || a == u || !Allied(u, a)) continue;
        const Equipment* w = dcb_GetPrimaryWeapon(a);
        if (w && w->weaponType != WEAPON_NULL && (w->attackFlags & bit)) ally = a;
    }
    if (!ally) return;
    int32_t x = ally->x >> 16, y = ally->y >> 16;
    dcbs_FindFreeCellFacing(u, &x, &y, 1, kFreeCellRadius);
    int32_t id = u->id;
    simimports_Get()->orderMoveTo(e->team, 1, &id, x, y, 0, 0, 0, 0, 0);
}

static void RespondTo(DCB* u, DCB* attacker) {
    int lo = 0, hi = 0;
    if (dcb_CanIDamageTarget(u, attacker, &lo, &hi)) {
        aifunc_SetInteractionTarget(u, attacker);
        Follow(u, attacker, lo);
        return;
    }
    SeekArmedAlly(u, attacker);
}

// Whether to leave the current target for the attacker.
static bool SwitchToAttacker(DCB* u, DCB* current, DCB* attacker) {
    int cLo = 0, cHi = 0, aLo = 0, aHi = 0;
    bool canCurrent = dcb_CanIDamageTarget(u, current, &cLo, &cHi) != 0;
    bool canAttacker = dcb_CanIDamageTarget(u, attacker, &aLo, &aHi) != 0;
    if (!CanStrikeBack(current, u)) return true;
    if (!canCurrent) return canAttacker;
    if (!canAttacker) return false;
    if (dcb_InRange(u, current, cLo)) return false;
    if (dcb_InRange(u, attacker, aLo)) return true;
    if (dcb_InRange(u, current, cHi)) return false;
    if (dcb_InRange(u, attacker, aHi)) return true;
    if (cHi == aHi) return dcb_DistanceToDCB(u, current) > dcb_DistanceToDCB(u, attacker);
    return cLo - cHi > aLo - aHi;
}

static void AnswerAttack(DCB* u) {
    DCBExtra* e = u->extra;
    DCB* a = e->lastAttacker;
    if (a && a->kind == 0) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "AI: Under Attack Message", "Bad last attacker; this should NOT happen");
        e->lastAttacker = nullptr;
        return;
    }
    // A projectile stands for its shooter.
    if (a && a->kind == OBJDEF_TYPE_PROJECTILE) a = a->extra ? Lookup(a->extra->ownerID) : nullptr;
    if (!a || (a->flags & DCBF_DYING)) return;
    switch (e->command.kind) {
    case AIFUNC_MOVETO:
    case AIFUNC_HARVEST:
    case AIFUNC_RECRUIT:
    case AIFUNC_SPECIAL:
    case AIFUNC_STANDFIRM:
    case AIFUNC_PICKUPITEM: return;
    default: break;
    }
    DCB* current = e->interactionTarget;
    if (!current) {
        if (DefendAllows(u, a)) RespondTo(u, a);
        return;
    }
    if (current == a || e->command.kind == AIFUNC_ATTACK) return;
    if (!SwitchToAttacker(u, current, a)) return;
    aifunc_SetInteractionTarget(u, a);
    Follow(u, a, ShortestRange(u, a, 0));
}

/*
==============
Harvesting
==============
*/
DCB* aifunc_FindDropOff(DCB* u) {
    if (!u || !u->extra) return nullptr;
    int team = u->extra->team;
    BiastarPoint start = {u->x >> 16, u->y >> 16};
    DCB* best = nullptr;
    float bestCost = 0.0f;
    dcbs_ForEach(OBJDEF_TYPE_BUILDING, [&](DCB* b) {
        if (!b->extra || !b->def || b->extra->team != team || !(b->def->attrib & OBJDEF_BASE_BUILDING)) return;
        if ((b->flags & (DCBF_DYING | DCBF_CONSTRUCTING)) || b->id == DCBS_ID_GHOST) return;
        BiastarPoint goal = {b->x >> 16, b->y >> 16};
        dcbs_FindFreeCellFacing(u, &goal.x, &goal.y, 1, kFreeCellRadius);
        float cost = 0.0f;
        cosmapserver_FindMovementPathNew(u, &start, &goal, &cost, COSTMAP_PATH_GLOBAL);
        if (cost > 0.0f && (!best || cost < bestCost)) {
            best = b;
            bestCost = cost;
        }
    });
    return best;
}

int aifunc_FindPlatMine(DCB* u) {
    if (!u || !u->extra || Disabled(u) || (u->flags & kInvisible)) return 0;
    const DCBExtra* e = u->extra;
    DCB* best = nullptr;
    int found = 0;
    for (int k = 0; k < e->proximityCount && found < kCandidates; k++) {
        DCB* m = Neighbour(u, k, PLIST_AGGRO);
        if (!m || DefID(m) != OBJDEF_ID_PLAT_MINE || PlatIn(m) <= 0) continue;
        found++;
        if (!best || PlatIn(m) > PlatIn(best)) best = m;
    }
    if (!best) return 0;
    if (e->command.kind != AIFUNC_STANDFIRM) {
        int32_t id = u->id;
        simimports_Get()->orderHarvest(e->team, 1, &id, best->id, 0, 0);
    }
    return 1;
}

static void GoToBuilding(DCB* u, DCB* b) {
    Follow(u, b, 1);
    aifunc_SetInteractionTarget(u, b);
}

static void GoToDropOff(DCB* u) {
    DCB* b = aifunc_FindDropOff(u);
    if (b) GoToBuilding(u, b);
}

static void Stop(DCB* u) {
    aifunc_SetActionState(u, ASTATE_NULL);
    movfunc_StopMovement(u);
}

static void HarvestStep(DCB* u) {
    DCBExtra* e = u->extra;
    int32_t load = (int32_t)u->def->var01;
    DCB* at = Following(u) ? e->moveTarget : nullptr;
    if (e->actionState == ASTATE_HARVESTING) {
        if (!at)
            aifunc_SetActionState(u, ASTATE_NULL);
        else if (PlatIn(at) <= 0 || e->carriedResource >= load)
            Stop(u);
    } else if (e->actionState == ASTATE_DUMPING) {
        if (!at || e->carriedResource <= 0) Stop(u);
    }
    at = Following(u) ? e->moveTarget : nullptr;
    if (at) {
        if (dcb_DistanceToDCB(u, at) <= 1)
            aifunc_SetActionState(u, DefID(at) == OBJDEF_ID_PLAT_MINE ? ASTATE_HARVESTING : ASTATE_DUMPING);
        else if (DefID(at) == OBJDEF_ID_WORKED_PLAT_MINE)
            Stop(u);
    }
    // Still walking or working.
    if (e->moveTargetType != MOVETARGET_NONE || e->actionState == ASTATE_HARVESTING || e->actionState == ASTATE_DUMPING)
        return;
    DCB* t = Lookup(e->command.target);
    int32_t carried = e->carriedResource;
    if (t && IsMine(t)) {
        bool empty = PlatIn(t) <= 0;
        if (carried >= load || (carried > 0 && empty))
            GoToDropOff(u);
        else if (!empty)
            GoToBuilding(u, t);
        else
            Finish(u);
    } else if (t) {
        if (carried > 0)
            GoToBuilding(u, t);
        else
            Finish(u);
    } else if (carried > 0) {
        GoToDropOff(u);
    } else {
        Finish(u);
    }
}

/*
==============
Capturing buildings
==============
*/
static void RecruitStep(DCB* u) {
    DCBExtra* e = u->extra;
    DCB* b = e->interactionTarget;
    if (e->actionState == ASTATE_RECRUITING) {
        if (!Exists(b) || TeamOf(b) == e->team) Finish(u);
        return;
    }
    if (Following(u) && e->moveTarget) {
        if (dcb_DistanceToDCB(u, e->moveTarget) < kCaptureReach2) {
            movfunc_StopMovement(u);
            e->recruitCountdown = (int32_t)u->def->var01;
            if (e->recruitCountdown != 0) {
                aifunc_SetActionState(u, ASTATE_RECRUITING);
                if (Exists(b) && TeamOf(b) == dcbs_GetLocalTeam())
                    simimports_Get()->postAlert(kAlertCaptureStarted, (float)u->x / 65536.0f, (float)u->y / 65536.0f, 0,
                                                0);
            }
        }
        return;
    }
    if (!Exists(b)) {
        Finish(u);
        return;
    }
    Follow(u, b, 1);
}

// 1 when the capturing unit is gone.
static int Capture(DCB* u) {
    DCBExtra* e = u->extra;
    DCB* b = e->interactionTarget;
    if (!Exists(b) || !b->extra || TeamOf(b) == e->team) {
        Finish(u);
        return 0;
    }
    int local = dcbs_GetLocalTeam();
    if (TeamOf(b) == local)
        simimports_Get()->postAlert(kAlertBuildingLost, (float)b->x / 65536.0f, (float)b->y / 65536.0f, 0, 0);
    else if (e->team == local)
        simimports_Get()->postAlert(kAlertBuildingTaken, (float)b->x / 65536.0f, (float)b->y / 65536.0f, 0, 0);
    teammgr_CountConversion(e->team, b);
    dcbs_ChangeTeam(b, e->team);
    dcbs_RemoveDCB(u);
    return 1;
}

/*
==============
Orders
==============
*/
static void TryCast(DCB* u, int slot, DCB* target) {
    if (!Disabled(u) && spell_CanCast(u, slot, nullptr, target, 0)) spell_StartCast(u, slot, target);
}

// Returns 0 when the order ended and the event is done.
static int StartOrder(DCB* u) {
    DCBExtra* e = u->extra;
    UnitCommand& c = e->command;
    switch (c.kind) {
    case AIFUNC_NULL: aifunc_ClearCommands(u); break;
    case AIFUNC_MOVETO:
    case AIFUNC_HARVEST:
    case AIFUNC_PICKUPITEM: break;
    case AIFUNC_ATTACK: {
        DCB* t = Live(c.target);
        if (!t) {
            Finish(u);
            return 0;
        }
        aifunc_SetInteractionTarget(u, t);
        Follow(u, t, ShortestRange(u, t, kAdvanceRange));
        break;
    }
    case AIFUNC_FORCEFIRE: {
        c.param = dcb_GetForceFireSpellSlot(u);
        DCB* marker = dcbs_CreateForceFireMarker(c.x, c.y);
        if (!marker) {
            Finish(u);
            break;
        }
        c.target = marker->id;
        break;
    }
    case AIFUNC_SPECIAL: {
        DCB* t = Lookup(c.target);
        if (!t) {
            Finish(u);
            break;
        }
        const Spell* s = spell_GetResolvedSpell(u, c.param);
        DCB* resolved = spell_ResolveTarget(u, s, t);
        if (!Disabled(u) && s && resolved && spell_CanCast(u, c.param, nullptr, resolved, 0)) {
            spell_StartCast(u, c.param, resolved);
        } else {
            aifunc_SetInteractionTarget(u, t);
            Follow(u, t, ShortestRange(u, t, 1));
        }
        break;
    }
    case AIFUNC_ADVANCE:
    case AIFUNC_DEFEND: {
        if (!c.target) break;
        DCB* t = Live(c.target);
        if (!t) {
            Finish(u);
            break;
        }
        // Defend keeps the object to guard without walking yet.
        if (c.kind == AIFUNC_ADVANCE)
            Follow(u, t, kAdvanceRange);
        else
            e->moveTarget = t;
        break;
    }
    case AIFUNC_STANDFIRM:
        c.x = u->x >> 16;
        c.y = u->y >> 16;
        break;
    case AIFUNC_PATROL:
        c.x2 = u->x >> 16;
        c.y2 = u->y >> 16;
        break;
    case AIFUNC_RECRUIT: aifunc_SetInteractionTarget(u, Lookup(c.target)); break;
    case AIFUNC_LOOKAT: {
        DCB* t = Lookup(c.target);
        if (t) dcb_FacePoint(u, t->x, t->y);
        Finish(u);
        break;
    }
    case AIFUNC_USEITEM: {
        if (dcbs_UseItem(u)) {
            Finish(u);
            break;
        }
        const Equipment* item = nullptr;
        for (const Equipment* i : e->items)
            if (i && i->id == c.param && !item) item = i;
        const Spell* s = item ? spells_GetSpellByID(item->activateSpellID) : nullptr;
        DCB* t = Lookup(c.target);
        aifunc_SetInteractionTarget(u, t);
        if (t && s) Follow(u, t, (int)s->range);
        break;
    }
    case AIFUNC_DROPITEM:
        dcbs_DropItem(u);
        Finish(u);
        break;
    default:
        REPORT(ERROR_LEVEL_WARNING, "aifunc_DefaultFunc(): Invalid eAIFunc: %s", aifunc_GetCommandName(c.kind));
        Finish(u);
        break;
    }
    return 1;
}

// Patrol legs: bit 0 of the order's flags is the leg (0 toward x, y).
static void Patrol(DCB* u) {
    DCBExtra* e = u->extra;
    UnitCommand& c = e->command;
    if (e->moveDist2 != 0 && e->moveTargetType != MOVETARGET_NONE) return;
    bool back = (c.flags & 1u) != 0;
    int32_t x = back ? c.x2 : c.x, y = back ? c.y2 : c.y;
    if (OnCell(u, x, y)) {
        c.flags ^= 1u;
        back = !back;
        x = back ? c.x2 : c.x;
        y = back ? c.y2 : c.y;
    }
    WalkTo(u, x, y);
}

// Back to what a Defend order guards, after its target left the range.
static void ReturnToGuard(DCB* u) {
    UnitCommand& c = u->extra->command;
    if (!c.target) {
        WalkTo(u, c.x, c.y);
        return;
    }
    DCB* t = Live(c.target);
    if (t)
        Follow(u, t, c.param);
    else
        Finish(u);
}

// The walking of the orders when there is nothing to fight.
static void MoveOn(DCB* u) {
    DCBExtra* e = u->extra;
    UnitCommand& c = e->command;
    switch (c.kind) {
    case AIFUNC_MOVETO:
        if (OnCell(u, c.x, c.y) && e->moveDist2 == 0 && !e->inMotion) {
            u->x = (c.x << 16) + 0x8000;
            u->y = (c.y << 16) + 0x8000;
            Finish(u);
        } else if (!WalkingToCell(u)) {
            WalkTo(u, c.x, c.y);
        }
        break;
    case AIFUNC_ADVANCE:
        if (c.target) {
            DCB* t = Live(c.target);
            if (!t || (Following(u) && e->moveDist2 <= e->moveRange2))
                Finish(u);
            else if (!Following(u))
                Follow(u, t, kAdvanceRange);
        } else if (OnCell(u, c.x, c.y)) {
            Finish(u);
        } else if (!WalkingToCell(u)) {
            WalkTo(u, c.x, c.y);
        }
        break;
    case AIFUNC_DEFEND:
        if (c.target) {
            DCB* t = Live(c.target);
            if (!t)
                Finish(u);
            else if (!Following(u) && dcb_DistanceToDCB(u, t) > (int64_t)GuardRange(c.param) * GuardRange(c.param))
                Follow(u, t, GuardRange(c.param));
        } else if (!OnCell(u, c.x, c.y)) {
            WalkTo(u, c.x, c.y);
        }
        break;
    case AIFUNC_PATROL: Patrol(u); break;
    default: break;
    }
}

static bool LooksForTargets(int kind) {
    switch (kind) {
    case AIFUNC_MOVETO:
    case AIFUNC_ATTACK:
    case AIFUNC_HARVEST:
    case AIFUNC_RECRUIT:
    case AIFUNC_SPECIAL:
    case AIFUNC_PICKUPITEM: return false;
    default: return true;
    }
}

static void UpdateOrderWithTarget(DCB* u, DCB* t) {
    DCBExtra* e = u->extra;
    UnitCommand& c = e->command;
    switch (c.kind) {
    case AIFUNC_PICKUPITEM:
        if (e->moveDist2 <= 1) {
            dcbs_PickupItem(u, t);
            Finish(u);
        }
        break;
    case AIFUNC_SPECIAL:
        if (e->onsetCountdown <= 0) TryCast(u, c.param, t);
        break;
    case AIFUNC_USEITEM:
        if (dcbs_UseItem(u)) Finish(u);
        break;
    case AIFUNC_DEFEND:
        if (!aifunc_IsTargetWithinDefenseRange(u, t)) {
            aifunc_SetInteractionTarget(u, nullptr);
            ReturnToGuard(u);
        } else {
            AttackStep(u);
        }
        break;
    default: AttackStep(u); break;
    }
}

static void UpdateOrderWithoutTarget(DCB* u) {
    DCBExtra* e = u->extra;
    UnitCommand& c = e->command;
    switch (c.kind) {
    case AIFUNC_PICKUPITEM:
    case AIFUNC_SPECIAL:
    case AIFUNC_USEITEM: {
        DCB* t = Lookup(c.target);
        aifunc_SetInteractionTarget(u, t);
        if (!e->interactionTarget) {
            Finish(u);
            return;
        }
        if (c.kind == AIFUNC_PICKUPITEM) Follow(u, t, 1);
        break;
    }
    case AIFUNC_ATTACK: Finish(u); return;
    default: break;
    }
    if (LooksForTargets(c.kind)) {
        int found = IsHarvester(u) ? aifunc_FindPlatMine(u) : aifunc_AcquireTarget(u);
        if (found) return;
    }
    MoveOn(u);
}

static void UpdateOrder(DCB* u) {
    DCBExtra* e = u->extra;
    UnitCommand& c = e->command;
    if (c.kind == AIFUNC_RECRUIT) {
        RecruitStep(u);
        return;
    }
    if (c.kind == AIFUNC_HARVEST) HarvestStep(u);
    if (c.kind == AIFUNC_FORCEFIRE) {
        TryCast(u, c.param, Lookup(c.target));
        return;
    }
    if (e->castCountdown <= 0 && e->autocastCounter > kAutocastEvery) {
        autospell_Run(u);
        e->autocastCounter = 0;
    }
    DCB* t = e->interactionTarget;
    if (Exists(t))
        UpdateOrderWithTarget(u, t);
    else
        UpdateOrderWithoutTarget(u);
}

/*
==============
Events
==============
*/
static void DropFeignDeath(DCB* u) {
    for (int i = 0; i < DCBS_BUFFS; i++) {
        const BuffEntry& b = u->extra->buffs[i];
        if (b.spell && (b.status & kFeignDeath)) dcbs_RemoveBuffEntry(u, i);
    }
}

void aifunc_DefaultFunc(DCB* u, int event) {
    if (!u || !u->extra) return;
    DCBExtra* e = u->extra;
    if (event == AIEVENT_CALLBACK) e->callbackCountdown = kCallbackRest;
    if (u->flags & DCBF_DYING) {
        movfunc_StopMovement(u);
        aifunc_SetActionAnimation(u);
        return;
    }
    switch (event) {
    case AIEVENT_PLAYER_COMMAND:
        DropFeignDeath(u);
        if (!StartOrder(u)) return;
        break;
    case AIEVENT_RECRUIT_TIMER:
        if (Capture(u)) return;
        break;
    case AIEVENT_UNDER_ATTACK: AnswerAttack(u); return;
    case AIEVENT_UPDATE:
        if ((e->command.kind == AIFUNC_MOVETO || e->command.kind == AIFUNC_ADVANCE) &&
            e->repathCounter > kGiveUpRepaths) {
            e->repathCounter = 0;
            Finish(u);
        } else {
            SecondLook(u);
        }
        break;
    case AIEVENT_ATTACK_TIMER:
        if (!e->interactionTarget || !AttackStep(u)) aifunc_SetActionState(u, ASTATE_NULL);
        break;
    case AIEVENT_SPELL_READY:
        if (e->castCountdown <= 0) {
            autospell_Run(u);
            e->autocastCounter = 0;
        }
        return;
    case AIEVENT_SPELL_ONSET:
        if (spell_ApplyCast(u, e->castSlot, Lookup(e->castTargetID)) && e->command.kind == AIFUNC_SPECIAL) Finish(u);
        return;
    default: break;
    }
    if (!e->inMotion) {
        profile_PushState(kProfileLook);
        UpdateOrder(u);
        profile_PopState(kProfileLook);
        movfunc_UpdateMovementTarget(u);
        movfunc_StepAlongPath(u);
        // Waiting behind a blocker: look again next frame.
        if (e->path && !e->inMotion) e->callbackCountdown = 1;
    }
    aifunc_SetActionAnimation(u);
}

// The order update and the strike, for the other objects that fight.
void aifunc_UpdateOrders(DCB* u) {
    if (u && u->extra) UpdateOrder(u);
}

int aifunc_AttackStep(DCB* u) { return u && u->extra ? AttackStep(u) : 0; }

void aiunit_Register(void) {
    aifunc_RegisterAIFunc("Unit", aifunc_DefaultFunc);
    aifunc_RegisterAIFunc("Harvester", aifunc_DefaultFunc);
}
