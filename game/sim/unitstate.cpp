// The registry's operations on a living unit's state (see unitstate.h).
//
// What only this machine shows or hears (alerts, voices, HUD refreshes, the
// knighting glow) is chosen by the local team; everything else runs alike on
// every peer and draws nothing at random.
#include "game/sim/unitstate.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "game/sim/aifunc.h"
#include "game/sim/aura.h"
#include "game/sim/combat.h"
#include "game/sim/dcb.h"
#include "game/sim/dcbmap.h"
#include "game/sim/dcbsbuild.h"
#include "game/sim/dcbsfreecell.h"
#include "game/sim/imports.h"
#include "game/sim/teammgr.h"
#include "shared/core/error.h"
#include "shared/data/builtinids.h"
#include "shared/data/equipment.h"
#include "shared/data/exp.h"
#include "shared/data/objdef.h"
#include "shared/data/spells.h"
#include "shared/data/upgrade.h"
#include "shared/world/modelquery.h"
#include "shared/world/terrain.h"

// The buff array of a record is cut into sets of eight entries, and each set into two lists of
// four: entries 0 to 3 hold ordinary buffs, 4 to 7 those flagged SPELL_INVISIBLE_BUFF. Set 0 takes
// buffs and set 1 debuffs, so the two never push each other out.
constexpr int kListLength = 4;
constexpr int kSetLength = 8;
constexpr int32_t kSpellTypeSight = 19;
constexpr int32_t kSpellTypeSiegeBuff = 34;
constexpr int kHUDBuffWindow = 5;
// Definition ids below this index the cache directly; any other id is rated anew at each query.
constexpr int kThreatCacheIDs = 4096;
constexpr int kMaxRank = 3;
// The first level of a building's highest valid local rank (tier 3).
constexpr int kBuildingTopLevel = (kMaxRank - 1) * 5 + 1;

// Threat ratings per definition id: [rank][ground, air].
struct ThreatEntry {
    // The definition the figures were worked out from. Null, or a pointer other than the one asked
    // for, marks the entry as stale and makes the query functions rate it again.
    const ObjDef* def;
    // Packed as combat_RateDefinition returns it; dcbs_UnpackThreatRating turns it into a plain
    // number. The second index is the movement type minus one.
    uint32_t rating[4][2];
    float perCost[4][2];  // what a unit of it is worth per plat and build time
};

static struct { ThreatEntry threat[kThreatCacheIDs]; } us;

// A slot of the block with its own state block.
static bool OwnState(const DCB* r) { return dcbs_HasOwnState(r) && dcbs_IsInBlock(r); }
// Tests the local team, so its answer differs between peers: it may choose sounds and effects, but
// must not steer simulation state.
static bool IsLocal(const DCB* r) { return OwnState(r) && r->extra->team == dcbs_GetLocalTeam(); }
static int UnitType(const DCB* r) { return r && r->def ? r->def->unit_type : 0; }

// The handler runs at once, inside the caller, and may change or even remove the record. Callers
// that go on using the record have to allow for that.
static void Event(DCB* r, int event) {
    if (OwnState(r) && r->extra->aiFunc) r->extra->aiFunc(r, event);
}

static void RefreshBuffWindow(const DCB* r) {
    if (simimports_Get()->isFocus(r)) simimports_Get()->refreshHUDWindow(kHUDBuffWindow);
}

// ---------------------------------------------------------------------------
// Buffs

static BuffEntry* SetStart(DCB* r, int listSet) {
    DCBExtra* e = r->extra;
    if (listSet == 0) return e->buffs;
    // Set 1 lies in the alternate array when the record has one, otherwise in the second eight
    // entries of its own array.
    return e->alternateBuffs ? e->alternateBuffs : e->buffs + kSetLength;
}

// One matching immunity refuses the spell as a whole, including whatever other effects it carries.
static bool Immune(const DCB* target, const Spell* s) {
    uint32_t a = target->def ? target->def->attrib : 0;
    uint32_t f = s->effectFlags;
    return ((f & SPELL_STUN) && (a & OBJDEF_IMMUNE_STUN)) || ((f & SPELL_MEZ) && (a & OBJDEF_IMMUNE_MEZ)) ||
           ((f & SPELL_CHARM) && (a & OBJDEF_IMMUNE_CHARM)) || ((f & SPELL_FEAR) && (a & OBJDEF_IMMUNE_FEAR));
}

// Whether an entry holds "the same spell": of the same mega spell when the
// new one has one (an entry without a mega spell by id), else by id.
static bool SameSpell(const Spell* entry, const Spell* s, const MegaSpell* mega) {
    if (!mega) return entry->id == s->id;
    const MegaSpell* other = spells_FindMegaSpellOf(entry->id);
    return other ? other == mega : entry->id == s->id;
}

// Returns 1 when the spell was stored and 0 when it was refused. It writes the entry and what
// follows directly from it (status flags, sight range); stopping the unit and refreshing the HUD
// are left to dcbs_AddBuff and dcbs_AddDebuff.
int dcbs_AddToBuffList(DCB* caster, DCB* target, const Spell* spell, int level, int listSet, int tag, int seconds) {
    if (!target) {
        REPORT(ERROR_LEVEL_WARNING, "dcbs_AddToBuffList(): NULL target");
        return 0;
    }
    if (!OwnState(target) || !spell || Immune(target, spell)) return 0;
    BuffEntry* list = SetStart(target, listSet) + ((spell->effectFlags & SPELL_INVISIBLE_BUFF) ? kListLength : 0);
    const MegaSpell* mega = spells_FindMegaSpellOf(spell->id);
    BuffEntry* slot = nullptr;
    for (int i = 0; i < kListLength && !slot; i++) {
        BuffEntry& b = list[i];
        if (!b.spell || !SameSpell(b.spell, spell, mega)) continue;
        // A spell already held is replaced only by one at least as strong. Against level 3 with 10
        // seconds left, level 3 for 8 seconds is refused, level 3 for 10 seconds renews it, level
        // 4 for 2 seconds replaces it, and level 2 is refused however long it lasts.
        if (level < b.level || (level == b.level && seconds < b.secondsLeft)) return 0;
        slot = &b;
    }
    for (int i = 0; i < kListLength && !slot; i++)
        if (!list[i].spell) slot = &list[i];
    if (!slot) {
        // With all four entries taken by other spells, the one with the least time left gives way;
        // on a tie, the lowest index.
        slot = &list[0];
        for (int i = 1; i < kListLength; i++)
            if (list[i].secondsLeft < slot->secondsLeft) slot = &list[i];
    }
    slot->secondsLeft = seconds;
    slot->spell = spell;
    slot->level = level;
    // Only the low byte of the tag is kept.
    slot->caller = tag & 0xFF;
    // The status bits are copied into the entry so that dcbs_SyncStatusFlags can gather them
    // without looking at the spells.
    slot->status = spell->effectFlags & DCBF_STATUS;
    // The caster is kept by id, not by pointer, with 0 for none, so the entry does not depend on
    // the caster's record staying in place.
    slot->casterID = caster ? caster->id : 0;
    dcbs_SyncStatusFlags(target);
    // Worked out from the definition's sight, not the current range, so renewing the spell does
    // not compound it. The sum rounds to the nearest whole: a sight of 7 times 1.5 gives 10.5,
    // stored as 11.
    if (spell->typeID == kSpellTypeSight && target->def)
        target->extra->sightRange = (int32_t)std::floor((float)target->def->los * spell->var01 + 0.5f);
    return 1;
}

// An unknown spell id comes from a table, a map's script or a saved game:
// reported and refused, never the end of the game.
static const Spell* FindSpell(const char* who, int spellID, const DCB* caster, const DCB* target) {
    const Spell* s = spells_GetSpellByID(spellID);
    if (s) return s;
    // Holds the target's name, cut to the buffer's size, or an empty string when there is no
    // target, so both messages below can print it.
    char targetName[DCBS_NAME + 16];
    snprintf(targetName, sizeof targetName, "%s", target ? dcbs_GetDCBDisplayName(target) : "");
    if (caster)
        REPORT(ERROR_LEVEL_WARNING, "%s: unable to find spellID: %i , caster %s, target %s", who, spellID,
               dcbs_GetDCBDisplayName(caster), targetName);
    else
        REPORT(ERROR_LEVEL_WARNING, "%s: unable to find spellID: %i , target %s", who, spellID, targetName);
    return nullptr;
}

// Returns the seconds the buff was stored for, or 0 when the spell is unknown or was refused.
int dcbs_AddBuff(DCB* caster, DCB* target, int spellID, int level, int tag, int seconds) {
    const Spell* s = FindSpell("dcbs_AddBuff()", spellID, caster, target);
    if (!s) return 0;
    // Zero seconds asks for the spell's own duration, with the fraction dropped: 7.5 becomes 7.
    if (seconds == 0) seconds = (int)s->duration;
    int stored = dcbs_AddToBuffList(caster, target, s, level, 0, tag, seconds);
    RefreshBuffWindow(target);
    return stored ? seconds : 0;
}

// A spell without a duration does not count, nor does a mere slowdown such as a moveSpeed of -0.5.
static bool StopsMovement(const Spell* s) { return s->duration != 0.0f && s->moveSpeed < -0.98f; }

int dcbs_AddDebuff(DCB* caster, DCB* target, int spellID, int level, int tag, int seconds) {
    const Spell* s = FindSpell("dcbs_AddDebuff()", spellID, caster, target);
    if (!s) return 0;
    // Magical armour shortens what is laid on a target.
    if (seconds == 0) seconds = (int)((1.0f - combat_ComputeArmorFactor(target, COMBAT_MAGICAL, 0)) * s->duration);
    // A duration shortened to less than one second ends up as 0, and the debuff is then not laid
    // at all.
    if (seconds == 0) return 0;
    if (!dcbs_AddToBuffList(caster, target, s, level, 1, tag, seconds)) return 0;
    // The unit's next update is held back 1.5 seconds while the track state set here plays.
    if (s->id == SPELL_ID_RISEN) {
        dcb_DelayNextUpdate(target, 1.5f);
        gblock_SetTrackState(dcbs_GetVisual(target), 0, 23, 0, 0.25f);
        aifunc_SetActionAnimation(target);
    }
    // Done only once the entry is stored, so a refused spell does not cost the unit its orders.
    if (StopsMovement(s)) aifunc_ClearCommands(target);
    RefreshBuffWindow(target);
    return seconds;
}

// Rebuilds the status flags from all the entries instead of clearing single bits: two entries can
// carry the same bit, and the end of one must not lift the effect of the other. Flags outside
// DCBF_STATUS stay untouched. Whatever changes an entry has to call this afterwards.
void dcbs_SyncStatusFlags(DCB* r) {
    if (!OwnState(r)) return;
    uint32_t bits = 0;
    for (const BuffEntry& b : r->extra->buffs) bits |= b.status;
    r->flags = (r->flags & ~(uint32_t)DCBF_STATUS) | (bits & DCBF_STATUS);
}

// Answers 1 only for a spell that all but stops movement, by the test of StopsMovement; lesser
// slowing gives 0.
int dcbs_IsSlowed(const DCB* unit) {
    if (!OwnState(unit)) return 0;
    for (const BuffEntry& b : unit->extra->buffs)
        if (b.spell && StopsMovement(b.spell)) return 1;
    return 0;
}

// A charm ends: a building's queue is refunded to the team that held it,
// and the record goes back to its own team.
static void EndCharm(DCB* r) {
    DCBExtra* e = r->extra;
    // A stored team of 0 means there is none to go back to, and a record already home needs
    // nothing.
    if (e->teamBeforeConversion == 0 || e->team == e->teamBeforeConversion) return;
    // Has to happen before dcb_SetTeam, while the record still belongs to the team that is owed
    // the refund.
    if (r->kind == OBJDEF_TYPE_BUILDING) dcbs_EmptyBuildQueue(r);
    aifunc_ClearCommands(r);
    dcbs_ClearTargetLinks(r);
    dcb_SetTeam(r, e->teamBeforeConversion);
    aifunc_SetActionState(r, ASTATE_NULL);
    Event(r, AIEVENT_CALLBACK);
}

// Clears one entry and undoes what its spell did to the unit. An index out of range is ignored,
// and an entry without a spell is merely zeroed.
void dcbs_RemoveBuffEntry(DCB* r, int entry) {
    if (!OwnState(r) || entry < 0 || entry >= DCBS_BUFFS) return;
    BuffEntry& b = r->extra->buffs[entry];
    const Spell* s = b.spell;
    // The entry is wiped and the flags rebuilt before the effects below run, so the handlers
    // called from here already see the unit without the spell. The spell pointer was saved above
    // for that reason.
    memset(&b, 0, sizeof b);
    dcbs_SyncStatusFlags(r);
    if (!s) return;
    uint32_t bits = s->effectFlags & DCBF_STATUS;
    if (bits & SPELL_FEAR) {
        aifunc_ClearCommands(r);
        Event(r, AIEVENT_CALLBACK);
    }
    if (bits & SPELL_FEIGN_DEATH) {
        // The unit has to get up first: its next update waits for the length of model state 37, or
        // not at all if the model gives no time for it.
        float rise = modelquery_GetStateSeconds(r->modelID, 37);
        if (rise > 0.0f) dcb_DelayNextUpdate(r, rise);
    }
    if (bits & SPELL_CHARM) EndCharm(r);
    if (bits & SPELL_MEZ) Event(r, AIEVENT_CALLBACK);
    if (s->typeID == kSpellTypeSight && r->def) r->extra->sightRange = r->def->los;
    RefreshBuffWindow(r);
}

// Removes every entry carrying one of the status bits.
static void RemoveEntriesWith(DCB* r, uint32_t bits) {
    // Removal leaves a gap and does not shift later entries, so the loop can go on to the next
    // index.
    for (int i = 0; i < DCBS_BUFFS; i++)
        if (r->extra->buffs[i].spell && (r->extra->buffs[i].status & bits)) dcbs_RemoveBuffEntry(r, i);
}

// ---------------------------------------------------------------------------
// Damage

void dcbs_PostAttackAlert(DCB* attacker, DCB* target) {
    if (!OwnState(target)) return;
    // Alerts are this machine's alone.
    int local = dcbs_GetLocalTeam();
    // Positions are 16.16 fixed point; dividing by 65536 gives map units, so 0x58000 becomes 5.5.
    float x = (float)target->x / 65536.0f, y = (float)target->y / 65536.0f;
    bool trap = attacker && dcbs_IsTrap(attacker);
    if (target->extra->team == local) {
        // The player's own objects raise no alert while in view. Allied ones, further down, do,
        // and pass the in-view state along as an argument.
        if (target->flags & DCBF_IN_VIEW) return;
        if (target->kind == OBJDEF_TYPE_BUILDING) {
            simimports_Get()->postAlert(15, x, y, 0, 0);
            return;
        }
        int type = UnitType(target);
        // For Kests and ordinary units the alert number also tells whether a trap did the damage;
        // for Knights it does not.
        if (type == UNITTYPE_KEST)
            simimports_Get()->postAlert(trap ? 18 : 19, x, y, 0, 0);
        else if (type == UNITTYPE_KNIGHT)
            simimports_Get()->postAlert(20, x, y, 0, 0);
        else
            simimports_Get()->postAlert(trap ? 17 : 16, x, y, 0, 0);
        return;
    }
    int relation = teammgr_GetRelation(local, target->extra->team);
    if (relation == ATTITUDE_ALLIED || relation == ATTITUDE_SELF)
        simimports_Get()->postAlert(21, x, y, (target->flags & DCBF_IN_VIEW) ? 1 : 0, 0);
}

// Damage against buildings and walls grows for siege engines and siege buffs.
static int SiegeAmount(const DCB* attacker, const DCB* target, int amount) {
    // Other targets take the amount unchanged.
    if (target->kind != OBJDEF_TYPE_BUILDING && target->kind != OBJDEF_TYPE_WALL) return amount;
    if (attacker->def && attacker->def->charclass == CHARCLASS_SIEGE)
        amount = (int)((float)amount * attacker->def->var02);
    // Each siege buff multiplies in turn and each step drops the fraction: 10 from an engine with
    // a factor of 1.5 is 15, and a buff of 1.5 makes that 22, not 22.5.
    for (const BuffEntry& b : attacker->extra->buffs)
        if (b.spell && b.spell->typeID == kSpellTypeSiegeBuff) amount = (int)((float)amount * b.spell->var01);
    return amount;
}

// Takes a null spell, so empty buff entries and items without a permanent spell can be passed
// straight in.
static int Reflects(const Spell* s) { return s && s->id != SPELL_ID_NONE ? s->damageShield : 0; }

static const Spell* PermSpell(const Equipment* q) {
    return q && q->permSpellID != SPELL_ID_NONE ? spells_GetSpellByID(q->permSpellID) : nullptr;
}

// Runs in a fixed order: the target's AI and the alert, loss of invisibility, the hit points,
// reflected damage, and last the death check. Handlers called on the way can remove the target,
// hence the repeated tests of its kind.
void dcbs_ApplyDamage(DCB* attacker, DCB* target, int amount, int switches) {
    // An attacker without its own state block is treated as no attacker: the damage still lands,
    // but nobody is alerted, revealed or struck back.
    if (!OwnState(attacker)) attacker = nullptr;
    if (!OwnState(target)) return;
    // Damage to oneself, or with either side already dying, is no attack: it leaves no trace in
    // attackedBy and wakes no AI.
    if (attacker && attacker != target && !(attacker->flags & DCBF_DYING) && !(target->flags & DCBF_DYING)) {
        // The mission scripts ask which teams have attacked an object.
        if (attacker->extra->team < 32) target->extra->attackedBy |= 1u << attacker->extra->team;
        aifunc_SetLastAttacker(target, attacker);
        Event(target, AIEVENT_UNDER_ATTACK);
        // Kind 0 marks a record no longer in use. The AI handler may have brought that about, so
        // nothing further may be done to the target.
        if (target->kind == 0) return;
        dcbs_PostAttackAlert(attacker, target);
        if (target->kind == 0) return;
    }
    // Attacking ends the attacker's invisibility, except for a unit able to disarm traps that acts
    // on a trap.
    if (attacker && !((attacker->def && (attacker->def->attrib & OBJDEF_DISARM_TRAPS)) && dcbs_IsTrap(target)))
        RemoveEntriesWith(attacker, DCBF_INVISIBLE);
    RemoveEntriesWith(target, DCBF_INVISIBLE);
    // An amount of 0 has revealed both sides above, but does not wake a mesmerised target.
    if (amount != 0) {
        if (attacker) amount = SiegeAmount(attacker, target, amount);
        // dcbs_SetHP holds the result between 0 and the maximum, so a large hit cannot leave
        // negative points and a negative amount cannot heal past full.
        dcbs_SetHP(target, target->extra->hitPoints - amount);
        RemoveEntriesWith(target, (uint32_t)SPELL_MEZ | (uint32_t)DCBF_INVISIBLE);
    }
    // Damage shields in buffs, items and upgrade slots each strike back on their own, with the
    // roles swapped. These calls pass no switches, so the damage given back is not reflected
    // again; otherwise two shielded units would recurse without end.
    if (attacker && (switches & DCBS_DAMAGE_CONTACT)) {
        const DCBExtra* e = target->extra;
        for (const BuffEntry& b : e->buffs)
            if (int back = Reflects(b.spell)) dcbs_ApplyDamage(target, attacker, back, 0);
        for (const Equipment* q : e->items)
            if (int back = Reflects(PermSpell(q))) dcbs_ApplyDamage(target, attacker, back, 0);
        for (const Equipment* q : e->upgradeSlots)
            if (int back = Reflects(PermSpell(q))) dcbs_ApplyDamage(target, attacker, back, 0);
    }
    // Checked after the reflection, so a killing blow still hurts the one who struck it.
    if (target->kind != 0 && target->extra->hitPoints < 1) combat_HandleDeath(attacker, target);
}

// ---------------------------------------------------------------------------
// Vitals

static int32_t Percent(int32_t value, int32_t maximum) {
    // A maximum of 0 or less gives 0 and avoids the division. The result is cut, not rounded: 1 of
    // 300 points shows as 0 percent although the unit lives.
    if (maximum <= 0) return 0;
    float f = (float)value / (float)maximum;
    if (f > 1.0f) f = 1.0f;
    return (int32_t)(f * 100.0f);
}

// Bounds a value to 0 through the maximum; a negative maximum gives 0.
static int32_t Held(int32_t v, int32_t maximum) { return v < 0 ? 0 : v > maximum ? (maximum < 0 ? 0 : maximum) : v; }

// Returns the new percentage, not the points. Reaching 0 does not kill here: the death check
// belongs to the caller, as in dcbs_ApplyDamage.
int dcbs_SetHP(DCB* r, int value) {
    if (!OwnState(r)) return 0;
    int32_t m = dcbs_GetMaxHitPoints(r);
    r->extra->hitPoints = Held(value, m);
    return r->extra->hitPointPercent = Percent(r->extra->hitPoints, m);
}

int dcbs_SetMana(DCB* r, int value) {
    if (!OwnState(r)) return 0;
    int32_t m = dcbs_GetMaxMana(r);
    r->extra->mana = Held(value, m);
    return r->extra->manaPercent = Percent(r->extra->mana, m);
}

int dcbs_SetStamina(DCB* r, int value) {
    if (!OwnState(r)) return 0;
    int32_t m = dcbs_GetMaxStamina(r);
    r->extra->stamina = Held(value, m);
    return r->extra->staminaPercent = Percent(r->extra->stamina, m);
}

// These three work from the current maximum, whereas the percentage stored in the record dates
// from the last time the value was set.
int dcbs_GetHPPercent(const DCB* r) { return OwnState(r) ? Percent(r->extra->hitPoints, dcbs_GetMaxHitPoints(r)) : 0; }
int dcbs_GetManaPercent(const DCB* r) { return OwnState(r) ? Percent(r->extra->mana, dcbs_GetMaxMana(r)) : 0; }
int dcbs_GetStaminaPercent(const DCB* r) { return OwnState(r) ? Percent(r->extra->stamina, dcbs_GetMaxStamina(r)) : 0; }

// ---------------------------------------------------------------------------
// Levels and experience

void dcbs_GetLevelRange(const DCB* r, int* lowest, int* highest) {
    int type = UnitType(r);
    // Every type spans twenty levels: 6 to 25 for Knights, 11 to 30 for Kests, 1 to 20 for the
    // rest. Either output pointer may be null.
    int lo = type == UNITTYPE_KNIGHT ? 6 : type == UNITTYPE_KEST ? 11 : 1;
    if (lowest) *lowest = lo;
    if (highest) *highest = lo + 19;
}

int dcbs_GetMinExperience(const DCB* r) {
    int type = UnitType(r);
    if (type == UNITTYPE_KNIGHT) return exp_GetExpAtPercentUnclamped(6, 0);
    if (type == UNITTYPE_KEST) return exp_GetExpAtPercentUnclamped(11, 0);
    return 0;
}

int dcbs_GetMaxExperience(const DCB* r) {
    int highest = 20;
    dcbs_GetLevelRange(r, nullptr, &highest);
    // Stops at 99 percent of the highest level, short of the step to the next one.
    return exp_GetExpAtPercentUnclamped(highest, 99);
}

// Sets only the two numbers. Vitals, rank and looks still belong to the old level until the caller
// runs dcbs_ApplyLevelChange or dcb_ShowLevelChange with the old values.
void dcbs_SetLevelAndExperience(DCB* r, int level, int expPercent) {
    if (!OwnState(r)) return;
    // Creation sets the level before the definition is bound: then only the
    // table's bounds apply.
    int lo = 1, hi = 30;
    if (r->def) dcbs_GetLevelRange(r, &lo, &hi);
    level = level < lo ? lo : level > hi ? hi : level;
    r->extra->level = (int8_t)level;
    r->extra->experience = exp_GetExpAtPercent(level, expPercent);
}

// A level above 0 is stored as given, unchecked against the experience; 0 or less has it looked up
// from the experience after bounding.
void dcbs_SetExperience(DCB* r, int experience, int level) {
    if (!OwnState(r)) return;
    if (experience < 0) experience = 0;
    int type = UnitType(r);
    // Knights and Kests cannot fall below the start of their range. With no level given, one
    // brought up to that floor gets the lowest level directly, 6 or 11.
    if ((type == UNITTYPE_KNIGHT || type == UNITTYPE_KEST) && experience < dcbs_GetMinExperience(r)) {
        experience = dcbs_GetMinExperience(r);
        if (level <= 0) dcbs_GetLevelRange(r, &level, nullptr);
    }
    int maximum = dcbs_GetMaxExperience(r);
    if (experience > maximum) experience = maximum;
    r->extra->experience = experience;
    r->extra->level = (int8_t)(level > 0 ? level : exp_GetLevelForExp((uint32_t)experience));
}

void dcbs_AddExperience(DCB* r, int amount) {
    if (!OwnState(r)) return;
    int old = r->extra->level;
    // Summed wide and bounded: the cap applies after the sum, so the sum
    // itself must not wrap.
    int64_t sum = (int64_t)r->extra->experience + amount;
    dcbs_SetExperience(r, sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : (int32_t)sum, 0);
    // The statistic takes the amount as passed in, even where the cap kept part of it from the
    // unit.
    teammgr_AddExperienceStat(r, amount);
    if (r->extra->level != old) dcbs_ApplyLevelChange(r, old, 0);
}

// Expects the record to hold the new level already, with the old one passed in. A fall in level
// leaves the current hit points, mana and stamina alone.
void dcbs_ApplyLevelChange(DCB* r, int oldLevel, int knighting) {
    const char* problem = !r             ? "dcb is null"
                          : !r->def      ? "dcb object def is null"
                          : !OwnState(r) ? "dcb extra is null or decoration block"
                                         : nullptr;
    if (problem) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "Validate DCB", "%s", problem);
        return;
    }
    DCBExtra* e = r->extra;
    int level = e->level;
    if (level > oldLevel) {
        // The old level is put back for a moment to measure the old maxima. The unit then gains
        // just the difference, so wounds stay: 60 of 100 becomes 80 of 120.
        e->level = (int8_t)oldLevel;
        int hp0 = dcbs_GetMaxHitPoints(r), mana0 = dcbs_GetMaxMana(r), stamina0 = dcbs_GetMaxStamina(r);
        // The new level has to be back before the setters run, since they bound the values by the
        // maximum of the level in the record.
        e->level = (int8_t)level;
        dcbs_SetHP(r, e->hitPoints + dcbs_GetMaxHitPoints(r) - hp0);
        dcbs_SetMana(r, e->mana + dcbs_GetMaxMana(r) - mana0);
        dcbs_SetStamina(r, e->stamina + dcbs_GetMaxStamina(r) - stamina0);
    }
    // Read, and the rise counted, before dcb_ShowLevelChange runs, while the record still holds
    // the old rank to compare with.
    int oldRank = e->rank;
    if (dcb_GetLocalRank(r) > oldRank) teammgr_CountRankRise(r);
    dcb_ShowLevelChange(r, oldLevel, oldRank, 1);
    // Knighting moves the level up as well but is not counted as a level rise; a rank rise it
    // brings is counted above.
    if (!knighting && level > oldLevel) teammgr_CountLevelRise(r);
}

int dcbs_GetExperiencePercent(const DCB* r) {
    return OwnState(r) ? (int)(exp_GetLevelFraction((uint32_t)r->extra->experience) * 100.0f) : 0;
}

// ---------------------------------------------------------------------------
// Knighting and upgrades

void dcbs_KnightUnit(DCB* r) {
    // A definition without a Knight form cannot be knighted, and the call then changes nothing.
    if (!OwnState(r) || !r->def || r->def->knightUnitID == OBJDEF_ID_NONE) return;
    const ObjDef* knight = objdef_GetObjDefByID(r->def->knightUnitID);
    if (!knight) return;
    DCBExtra* e = r->extra;
    // At most two Knights a team: a dead one makes room, two living ones do not.
    DCB* knights[2] = {nullptr, nullptr};
    int count = 0;
    dcbs_ForEach(OBJDEF_TYPE_OBJECT, [&](DCB* u) {
        // The unit itself is left out, and the search keeps the first two Knights it meets on the
        // team, dying ones included.
        if (count < 2 && u != r && UnitType(u) == UNITTYPE_KNIGHT && OwnState(u) && u->extra->team == e->team)
            knights[count++] = u;
    });
    if (count == 2) {
        bool dead0 = knights[0]->flags & DCBF_DYING, dead1 = knights[1]->flags & DCBF_DYING;
        if (!dead0 && !dead1) return;
        // If both are dying, the one with more death frames goes; on equal counts, the first
        // found.
        DCB* gone = dead0 && dead1
                        ? (knights[1]->extra->deathFrames > knights[0]->extra->deathFrames ? knights[1] : knights[0])
                    : dead0 ? knights[0]
                            : knights[1];
        dcbs_RemoveDCB(gone);
    }
    // Level and progress are read before the definition changes, because they are carried over to
    // the Knight.
    int oldLevel = e->level;
    float fraction = exp_GetLevelFraction((uint32_t)e->experience);
    dcbs_ChangeDCBDef(r, knight->id, 0, 1);
    // Five levels up with the same progress: level 3 at 40 percent becomes level 8 at 40 percent.
    // The ordinary range 1 to 20 thus lands exactly on the Knight's 6 to 25.
    dcbs_SetLevelAndExperience(r, oldLevel + 5, (int)(fraction * 100.0f));
    dcbs_ApplyLevelChange(r, oldLevel, 1);
    if (IsLocal(r)) {
        simimports_Get()->playUnitSound(r, 13, 0);
        // The glow is only seen (a local effect on the unit); its definition
        // names the visual item it shows.
        if (const ObjDef* glow = objdef_GetObjDefByID(OBJDEF_ID_KNIGHTING_GLOW))
            dcb_CreateEffectOnDCB(r, glow->id, equipment_GetVisualItemByID((int)std::lround(glow->var01)), 0);
    }
    aura_UpdateUnit(r);
    if (TeamRecord* t = teammgr_GetTeam(e->team)) t->knightsMade++;
    Event(r, AIEVENT_UPDATE);
}

static void UpgradeRecord(DCB* r, DCB* building, const UpgradeUnit& u) {
    if (r->kind == OBJDEF_TYPE_BUILDING) {
        // Of the buildings, only the one that did the research changes; others of its type keep
        // their rank and equipment.
        if (r != building) return;
        DCBExtra* e = r->extra;
        int oldLevel = e->level, oldRank = e->rank;
        int rank = oldRank + 1 > kMaxRank ? kMaxRank : oldRank + 1;
        // A building's local rank is its level tier itself, so rank x 5 + 1
        // past the first level of tier 3 would name a rank beyond the last
        // row of its equipment sets: the level stays there.
        int level = rank * 5 + 1 > kBuildingTopLevel ? kBuildingTopLevel : rank * 5 + 1;
        // From rank 0 the successive upgrades give levels 6, 11 and again 11, where the formula
        // alone would give 16 for the third.
        dcbs_SetLevelAndExperience(r, level, 0);
        dcb_ShowLevelChange(r, oldLevel, oldRank, 1);
        // A building's rank is the count of its researched upgrades, not a level tier.
        e->rank = (uint8_t)rank;
    }
    if (u.equipment1 != EQUIPMENT_ID_NONE) dcb_UpgradeUnit(r, u.equipment1, 0);
    if (u.equipment2 != EQUIPMENT_ID_NONE) dcb_UpgradeUnit(r, u.equipment2, 1);
}

// Tells from the equipment in its slots whether a building has had this upgrade, without asking
// the team's list.
int dcbs_BuildingCarriesUpgrade(const DCB* building, const Upgrade* upgrade) {
    if (!OwnState(building) || building->kind != OBJDEF_TYPE_BUILDING || !building->def || !upgrade) return 0;
    const DCBExtra* e = building->extra;
    for (const UpgradeUnit& u : upgrade->units) {
        if (u.unitID != building->def->id) continue;
        int wanted[2] = {u.equipment1, u.equipment2};
        bool any = false, all = true;
        for (int slot = 0; slot < 2; slot++) {
            // Both the none id and 0 mean that the upgrade puts nothing in this slot, so the slot
            // is not compared.
            if (wanted[slot] == EQUIPMENT_ID_NONE || wanted[slot] == 0) continue;
            any = true;
            if (!e->upgradeSlots[slot] || e->upgradeSlots[slot]->id != wanted[slot]) all = false;
        }
        // An entry that names no equipment proves nothing, hence the test of any; a later entry
        // for the same building may still match.
        if (any && all) return 1;
    }
    return 0;
}

void dcbs_ExecuteUpgrade(int team, DCB* building, int upgradeID) {
    const Upgrade* up = upgrade_GetUpgradeByID(upgradeID);
    if (!up) {
        REPORT(ERROR_LEVEL_WARNING, "dcbs_ExecuteUpgrade(): Unknown upgradeid (%i) for team %i", upgradeID, team);
        return;
    }
    for (int kind : {OBJDEF_TYPE_OBJECT, OBJDEF_TYPE_BUILDING})
        dcbs_ForEach(kind, [&](DCB* r) {
            if (!OwnState(r) || !r->def || r->extra->team != team) return;
            for (int k = 0; k < 8; k++) {
                const UpgradeUnit& u = up->units[k];
                // A first entry without a unit id stands for every object of the team, but not for
                // its buildings. In any later entry the none id has no such meaning.
                bool all = k == 0 && u.unitID == OBJDEF_ID_NONE && r->kind == OBJDEF_TYPE_OBJECT;
                if (u.unitID == r->def->id || all) UpgradeRecord(r, building, u);
            }
        });
}

// ---------------------------------------------------------------------------
// Teleport, revive, refineries, occupancy

void dcbs_MarkOccupancy(DCB* r) {
    if (OwnState(r) && !(r->flags & DCBF_NO_COLLISION)) dcbmap_MarkFootprint(r->x >> 16, r->y >> 16, r, DCBMAP_MARK);
}

// Works from the current position, so it must run before the record is moved; afterwards it would
// clear the new cells and leave the old ones marked.
void dcbs_ClearOccupancy(DCB* r) {
    if (OwnState(r) && !(r->flags & DCBF_NO_COLLISION)) dcbmap_MarkFootprint(r->x >> 16, r->y >> 16, r, 0);
}

static void MoveToCell(DCB* r, int32_t x, int32_t y) {
    // Half a cell is added to put the record in the middle: cell 5 becomes 5.5 in fixed point.
    r->x = (x << 16) + 0x8000;
    r->y = (y << 16) + 0x8000;
    bool floats = r->def && (r->def->attrib & OBJDEF_FLOATS);
    r->z = terrain_GetHeightFixed(r->x, r->y, floats) + (int32_t)(r->heightOffset * 65536.0f);
}

void dcbs_TeleportDCB(DCB* r, int x, int y) {
    if (!OwnState(r)) return;
    aifunc_ClearCommands(r);
    // Comes before the search and the move: the old footprint can only be found while the position
    // still stands, and the unit's own marks should not block the cells it looks for.
    dcbs_ClearOccupancy(r);
    int32_t cx = x, cy = y;
    // Changes cx and cy in place, so the unit can land beside the cell asked for.
    dcbs_FindFreeCellFacing(r, &cx, &cy, 2, 5);
    gblock_SetTrackState(dcbs_GetVisual(r), 0, 28, 0, 0.25f);
    MoveToCell(r, cx, cy);
    // The command position follows, so that it does not still name a cell from before the jump.
    r->extra->command.x = cx;
    r->extra->command.y = cy;
    dcbs_MarkOccupancy(r);
    dcbs_ClearTargetLinks(r);
    // Its sounds jump with it.
    simimports_Get()->updateObjectSamples(r);
}

void dcbs_ReviveDCB(DCB* r, int refill) {
    // Only a dying record can be revived; a living one is left as it is.
    if (!OwnState(r) || !r->def || !(r->flags & DCBF_DYING)) return;
    int32_t cx = r->x >> 16, cy = r->y >> 16;
    DCB* there = dcbmap_GetDCBInSquare(cx, cy, r->def->movetype);
    // Another unit may have taken the cell meanwhile, so a free one is looked for nearby. A
    // negative result means none was found, and the unit then rises where it lies.
    if (there && there != r) {
        int32_t fx = cx, fy = cy;
        dcbs_FindFreeCellSpiral(&fx, &fy, r->def->movetype, -1, 0, 1, 5);
        if (fx >= 0 && fy >= 0) {
            cx = fx;
            cy = fy;
        }
    }
    MoveToCell(r, cx, cy);
    r->flags &= ~(uint32_t)DCBF_DYING;
    dcbs_MarkOccupancy(r);
    r->extra->sightRange = r->def->los;
    // Without refill the hit points stay as they are, and the caller has to see to them.
    if (refill) dcbs_SetHP(r, dcbs_GetMaxHitPoints(r));
    r->extra->deathFrames = 0;
    aifunc_SetActionState(r, ASTATE_NULL);
    gblock_SetTrackState(dcbs_GetVisual(r), 0, 28, 0, 0.25f);
}

// Any of the three hall types below counts. Returns 0 and gives -1 for both coordinates when the
// team has none; either pointer may be null.
int dcbs_FindNearestRefinery(const DCB* r, int* x, int* y) {
    const DCB* best = nullptr;
    int32_t bestDistance = 0;
    if (OwnState(r))
        dcbs_ForEach(OBJDEF_TYPE_BUILDING, [&](DCB* b) {
            if (b->id == 0 || !OwnState(b) || !b->def || b->extra->team != r->extra->team) return;
            int id = b->def->id;
            if (id != OBJDEF_ID_RALLYHALL && id != OBJDEF_ID_ASSEMBLY_HALL && id != OBJDEF_ID_STRONGHOLD) return;
            int32_t d = dcb_DistanceToDCB(r, b);
            // Only a strictly shorter distance replaces the best, so on a tie the first building
            // visited stays.
            if (!best || d < bestDistance) {
                best = b;
                bestDistance = d;
            }
        });
    if (x) *x = best ? best->x >> 16 : -1;
    if (y) *y = best ? best->y >> 16 : -1;
    return best != nullptr;
}

// ---------------------------------------------------------------------------
// Threat ratings

static void RateInto(ThreatEntry* t, const ObjDef* def) {
    t->def = def;
    // Only what can be built has a price to weigh the rating against.
    int priced = def->cost != 0 && def->buildingTime != 0 && def->builderUnit != OBJDEF_ID_NONE;
    for (int rank = 0; rank <= kMaxRank; rank++)
        for (int m = 0; m < 2; m++) {
            // The loop's m + 1 is the movement type, matching the movementType - 1 with which the
            // queries read the tables.
            t->rating[rank][m] = combat_RateDefinition(def, rank, m + 1);
            // With cost 200 and building time 30 the divisor is 60, so an unpacked rating of 90
            // gives 1.5. A definition that cannot be built gets 0.
            t->perCost[rank][m] = priced ? (float)dcbs_UnpackThreatRating(t->rating[rank][m]) /
                                               ((float)def->cost * (float)def->buildingTime * 0.01f)
                                         : 0.0f;
        }
}

// Zeroing sets every def to null, so each entry is rated again when next asked for.
void dcbs_ForgetThreatRatings(void) { memset(us.threat, 0, sizeof us.threat); }

// Fills the cache ahead of use. Queries do not depend on it, since they rate a missing entry
// themselves.
void dcbs_ComputeThreatRatings(void) {
    dcbs_ForgetThreatRatings();
    for (int i = 0; i < objdef_GetCount(); i++) {
        const ObjDef* def = objdef_GetObjDefByIndex(i);
        if (def && def->id >= 0 && def->id < kThreatCacheIDs) RateInto(&us.threat[def->id], def);
    }
}

int dcbs_UnpackThreatRating(uint32_t b) {
    int b0 = (int)(b & 0xFF), b1 = (int)(b >> 8 & 0xFF), b2 = (int)(b >> 16 & 0xFF), b3 = (int)(b >> 24);
    // The third byte counts only while its top bit is clear. 0x00051810 gives 24 + 16 / 8 + 5 =
    // 31; 0x00851810 drops the third byte and gives 26.
    return b1 + b0 / 8 + ((b & 0x800000) ? 0 : b2) + (b3 << 16);
}

float dcbs_GetThreatRatingPerCost(const ObjDef* def, int rank, int movementType) {
    if (!def || rank < 0 || (movementType != MOVETYPE_GROUND && movementType != MOVETYPE_AIR)) return 0.0f;
    // Ranks above 3 are read as 3, the last row of the table.
    if (rank > kMaxRank) rank = kMaxRank;
    ThreatEntry scratch;
    ThreatEntry* t = def->id >= 0 && def->id < kThreatCacheIDs ? &us.threat[def->id] : &scratch;
    // The scratch test comes first because scratch starts uninitialised and its def must not be
    // read. A cached entry is rated again if another definition now holds that id.
    if (t == &scratch || t->def != def) RateInto(t, def);
    return t->perCost[rank][movementType - 1];
}

int dcbs_GetThreatRating(const DCB* unit, int movementType) {
    if (!OwnState(unit) || !unit->def || (movementType != MOVETYPE_GROUND && movementType != MOVETYPE_AIR)) return 0;
    int rank = unit->extra->rank > kMaxRank ? kMaxRank : unit->extra->rank;
    const ObjDef* def = unit->def;
    // Ids beyond the cache are rated directly for the one rank and movement type, and nothing is
    // stored.
    if (def->id < 0 || def->id >= kThreatCacheIDs)
        return dcbs_UnpackThreatRating(combat_RateDefinition(def, rank, movementType));
    ThreatEntry* t = &us.threat[def->id];
    if (t->def != def) RateInto(t, def);
    return dcbs_UnpackThreatRating(t->rating[rank][movementType - 1]);
}
