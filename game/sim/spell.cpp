// Spell casting (see spell.h).
//
// A slot cast runs in two phases. spell_StartCast checks the target and the
// caster's readiness, records the spell as incoming on every object it will
// touch and starts the cast and onset timers; nothing is paid yet. When the
// onset timer runs out the unit's behaviour calls spell_ApplyCast, which
// checks everything again (with three cells of slack for a target that
// moved), and only then pays, starts the recast timer and applies the
// effect to each gathered object. A cast that fails its checks at onset
// costs nothing. Instant casts (procs, items, traps, scripts) skip slots,
// timers and costs but pass the same target checks.
#include "game/sim/spell.h"

#include <cstring>
#include <initializer_list>

#include "game/sim/aifunc.h"
#include "game/sim/aura.h"
#include "game/sim/combat.h"
#include "game/sim/dcb.h"
#include "game/sim/imports.h"
#include "game/sim/proximitylist.h"
#include "game/sim/spelleffect.h"
#include "game/sim/teammgr.h"
#include "game/sim/unitstate.h"
#include "shared/core/error.h"
#include "shared/data/equipment.h"
#include "shared/data/objdef.h"
#include "shared/data/spells.h"
#include "shared/world/gblock.h"
#include "shared/world/modelquery.h"

namespace {

constexpr int kFramesPerSecond = 50;
constexpr int kOnsetSlack = 3;  // cells of range a target may gain before the onset
// The recast timer starts when the onset ends, with castTime minus onsetTime of the cast still to
// run. One frame more (0.02 s at 50 frames a second) keeps the slot from being ready before its
// own cast is over.
constexpr float kRecastMargin = 0.02f;
constexpr int kLevelGap = 10;  // slay-lesser needs the caster this many levels above
constexpr int kUnassigned = 1, kNotCastable = 12, kSummonPet = 13, kSlayLesser = 7, kSetTrap = 15;
constexpr int kResurrect = 18, kProjectile = 21, kRecastModifier = 25, kAmbush = 26;
constexpr int kStealPlat = 28, kSummonPack = 32, kEvacuate = 16;
constexpr int kCastAnimationState = 15;                   // the cast animation of slot n is state 15 + n
constexpr int kCastLengthState = 14;                      // a cast without cast time lasts as long as state 14 + n
constexpr int kNoEffect = 1;                              // particle script and visual effect id 1: none
constexpr int kDelayedCasterFrames = 50;                  // a delayed caster with no times of its own
constexpr int kCastEffectDef = OBJDEF_ID_KNIGHTING_GLOW;  // the plain effect that carries a cast's visual item
// DCBF and SPELL bits are tested together against the one flags word of an object, so the two
// families have to keep to separate bits.
constexpr uint32_t kDisabledFlags =
    (uint32_t)DCBF_DYING | SPELL_MEZ | SPELL_STUN | SPELL_FEAR | (uint32_t)DCBF_DISABLED;

// An exemption lifts the payment in spell_DoSpell and nothing else: spell_CannotCastNow still
// wants the full mana and stamina in hand. The team number is taken modulo 32, so team 33 would
// share the bit of team 1.
struct SpellState {
    uint32_t manaExempt, staminaExempt;  // one bit per team
};
SpellState g_spell;

// A null object or one without an extra block counts as team 0, which Affects and Gatherable leave
// out of harmful spells (Gatherable does so unless the spell damages friends).
int TeamOf(const DCB* o) { return o && o->extra ? o->extra->team : 0; }
int Relation(const DCB* a, const DCB* b) { return teammgr_GetRelation(TeamOf(a), TeamOf(b)); }
bool Hostile(const DCB* a, const DCB* b) { return Relation(a, b) == ATTITUDE_HOSTILE; }
// A threshold, not an equality: relations ranked above ATTITUDE_ALLIED pass as well, so the
// attitude values have to keep their order.
bool Allied(const DCB* a, const DCB* b) { return Relation(a, b) >= ATTITUDE_ALLIED; }
bool Dying(const DCB* o) { return (o->flags & DCBF_DYING) != 0; }
bool IsStructure(const DCB* o) { return o->kind == OBJDEF_TYPE_BUILDING || o->kind == OBJDEF_TYPE_WALL; }
bool Has(const Spell* s, uint32_t flag) { return (s->effectFlags & flag) != 0; }
bool HasPets(const DCB* o) { return o->extra && o->extra->petCount > 0; }
int Level(const DCB* o) { return o->extra ? o->extra->level : 0; }
// Truncates: 1.5 s gives 75 frames, 0.03 s gives 1 and less than 0.02 s gives 0. A countdown that
// must run at least once needs its own guard against 0.
int Frames(float seconds) { return (int)(seconds * (float)kFramesPerSecond); }
// A pointer to an object can outlast the object: kind 0 marks a free slot, so a non-null pointer
// alone proves nothing.
bool Exists(const DCB* o) { return o && o->kind != 0; }

// Whatever does not move by air is asked for the ground flag, including an object without a
// definition.
bool CoversMovement(const Spell* s, const DCB* o) {
    int moveType = o->def ? o->def->movetype : MOVETYPE_NONE;
    uint32_t need = moveType == MOVETYPE_AIR ? SPELL_TARGET_AIR : SPELL_TARGET_GROUND;
    return (s->targetFlags & need) != 0;
}

// Tries the first entry of the pet list and no other. When that id no longer finds a living slot
// the answer is null, even if petCount is higher than one.
DCB* FirstPet(const DCB* caster) {
    if (!caster->extra || caster->extra->petCount <= 0) return nullptr;
    DCB* pet = dcbs_GetDCBByID(caster->extra->pets[0]);
    return Exists(pet) ? pet : nullptr;
}

// A pet-caster spell without a pet definition, or whose definition has no
// first special, cannot be cast.
bool PetCasterBroken(const Spell* s) {
    if (s->typeID != SPELL_TYPE_PET_CASTER) return false;
    const ObjDef* pet = s->petUnitID != OBJDEF_ID_NONE ? objdef_GetObjDefByID(s->petUnitID) : nullptr;
    return !pet || !spells_GetMegaSpellByID(pet->specialMegaID[0]);
}

// A pet-caster spell is judged by the spell its pet will release: the pet's first special at the
// caster's rank, so a caster of rank 2 gets rankID[2]. Other spells, and a pet caster whose chain
// breaks at some link, come back unchanged, so the result is null only for a null s. StandIn
// further down does the like for projectiles, but takes the rank from the spell itself.
const Spell* StandInFor(const Spell* s, int rank) {
    if (!s || s->typeID != SPELL_TYPE_PET_CASTER || s->petUnitID == OBJDEF_ID_NONE) return s;
    const ObjDef* pet = objdef_GetObjDefByID(s->petUnitID);
    const MegaSpell* mega = pet ? spells_GetMegaSpellByID(pet->specialMegaID[0]) : nullptr;
    if (!mega || rank < 0 || rank > 3) return s;
    const Spell* stand = spells_GetSpellByID(mega->rankID[rank]);
    return stand && stand->id != SPELL_ID_NONE ? stand : s;
}

}  // namespace

// The effects of a cast are only seen and heard; the simulation reads
// nothing back from them. The cast animation plays for a slot cast; the
// particles run for the animation's length, or the cast time without one,
// aimed at the target when there is one.
void spell_StartCasterEffects(DCB* caster, const Spell* s, DCB* target, int slot) {
    if (!caster || !s) return;
    float seconds = s->castTime;
    // Instant casts pass slot -1 and so play no cast animation; their particles then last for the
    // spell's cast time.
    if (slot >= 0 && slot < DCBS_SPELL_SLOTS) {
        gblock_SetTrackState(dcbs_GetVisual(caster), 0, kCastAnimationState + slot, 0, 0.25f);
        float animation = modelquery_GetStateSeconds(caster->modelID, kCastAnimationState + slot);
        if (animation > 0.0f) seconds = animation;
    }
    if (s->casterParticleID != kNoEffect)
        gblock_StartEmitterSet1(dcbs_GetVisual(caster), target ? dcbs_GetVisual(target) : nullptr, caster->facing,
                                s->casterParticleID, seconds);
    dcb_ShowVisualItem(caster, kCastEffectDef, s->casterVisual);
    if (s->casterSound[0]) simimports_Get()->playSpellSound(caster, s->casterSound, 1);
}

void spell_StartTargetEffects(const DCB* caster, DCB* const* targets, int count, const Spell* s) {
    if (!s) return;
    for (int i = 0; i < count; i++) {
        if (!targets[i]) continue;
        if (s->targetParticleID != kNoEffect)
            gblock_StartEmitterSet2(dcbs_GetVisual(targets[i]), caster ? dcbs_GetVisual(caster) : nullptr,
                                    targets[i]->facing, s->targetParticleID, s->targetEffectTime);
        dcb_ShowVisualItem(targets[i], kCastEffectDef, s->targetVisual);
    }
    // The sound plays once, at the first target, however many objects the spell touches; particles
    // and visual item are started per target.
    if (count > 0 && targets[0] && s->targetSound[0]) simimports_Get()->playSpellSound(targets[0], s->targetSound, 0);
}

namespace {

// The spell a delayed caster releases is its own first special at its
// rank: it takes the caster's rank so that it is the spell the cast was
// judged by.
DCB* CreateDelayedCaster(DCB* caster, const Spell* s, int slot, DCB* const* targets, int count) {
    const ObjDef* def = s->petUnitID != OBJDEF_ID_NONE ? objdef_GetObjDefByID(s->petUnitID) : nullptr;
    if (!def || !caster->extra) return nullptr;
    DCBPlacement p;
    memset(&p, 0, sizeof p);
    // Object positions are 16.16 fixed point while a placement takes floats: 98304 becomes 1.5.
    p.x = (float)caster->x / 65536.0f;
    p.y = (float)caster->y / 65536.0f;
    p.team = caster->extra->team;
    p.level = caster->extra->level;
    p.facing = caster->facing;
    DCB* d = dcbs_CreateNewDCB(def, &p, 1.0f);
    if (!d || !d->extra) return nullptr;
    DCBExtra* e = d->extra;
    e->rank = caster->extra->rank;
    e->ownerID = caster->id;  // the source the spell is released from
    e->castSlot = slot;
    e->gatheredCount = 0;
    // Targets are kept by id, not by pointer, because the release comes frames later and a slot
    // may hold another object by then. Null entries are skipped, and targets beyond the array's
    // capacity are dropped.
    for (int i = 0; i < count && e->gatheredCount < (int)(sizeof e->gatheredTargets / sizeof e->gatheredTargets[0]);
         i++)
        if (targets[i]) e->gatheredTargets[e->gatheredCount++] = targets[i]->id;
    // The delayed caster has to live until its own spell has had its onset and duration. With an
    // onset of 0.5 s, a duration of 1 s and a var02 of 0 that is 75 frames; a sum of 0 frames
    // falls back to kDelayedCasterFrames.
    const Spell* own = dcb_GetSlotSpell(d, 0);
    float seconds = (own ? own->onsetTime + own->duration : 0.0f) + def->var02;
    e->lifetime = Frames(seconds);
    if (e->lifetime == 0) e->lifetime = kDelayedCasterFrames;
    // Its behaviour only works on its callbacks, and nothing else starts the
    // timer: without a first callback on the next frame it would stand idle
    // until its lifetime ran out and the paid-for spell would never land.
    e->callbackCountdown = 1;
    return d;
}

// The effect is applied one target at a time through the address of a local copy, so whatever the
// call writes to that pointer does not reach the caller's list.
void ApplyToGathered(DCB* caster, const Spell* s, DCB* const* targets, int count) {
    for (int i = 0; i < count; i++) {
        DCB* t = targets[i];
        spell_DoSpellEffect(caster, s, &t);
    }
}

}  // namespace

/*
==============
spell_GetResolvedSpell
==============
*/
const Spell* spell_GetResolvedSpell(const DCB* unit, int slot) {
    // Checks, costs and effects work on this resolved spell, while dcb_GetSlotSpell gives the
    // spell the slot really holds. Code that must know whether the slot has a pet-caster spell has
    // to ask for the latter, since resolving normally hides the type. A slot spell that was found
    // is taken as proof that unit->extra exists.
    const Spell* s = dcb_GetSlotSpell(unit, slot);
    return s ? StandInFor(s, unit->extra->rank) : nullptr;
}

/*
==============
spell_ResolveTarget
==============
*/
DCB* spell_ResolveTarget(DCB* caster, const Spell* spell, DCB* target) {
    // A target that is given wins over the spell's own targeting, so resolving an already resolved
    // target again changes nothing. The callers rely on this: they resolve first and
    // spell_ValidateTarget resolves once more.
    if (target) return target;
    if (!caster) return nullptr;
    if (spell && spell->targetID == SPELL_TARGET_CASTER) return caster;
    if (spell && spell->targetID == SPELL_TARGET_OTHER) {
        if (Has(spell, SPELL_PET_TARGETS_ONLY)) return FirstPet(caster);
        DCB* t = caster->extra ? caster->extra->interactionTarget : nullptr;
        return Exists(t) ? t : nullptr;
    }
    // Other targeting kinds, and a call without a spell, fall back to the caster.
    return caster;
}

/*
==============
spell_ValidateTarget

The codes are tested in a fixed order: the first that applies is given.
==============
*/
int spell_ValidateTarget(DCB* caster, const Spell* s, DCB* target) {
    if (!s) return SPELL_NO_SPELL;
    if (!caster || Dying(caster)) return SPELL_CASTER_DYING;
    DCB* t = spell_ResolveTarget(caster, s, target);
    if (!Exists(t)) return SPELL_BAD_TARGET;
    if (IsStructure(t) && !Has(s, SPELL_EFFECTS_BUILDINGS)) return SPELL_BAD_TARGET;
    // A structure is normally judged by the building flag alone. One that casts on itself must
    // pass the movement test too.
    if ((t == caster || !IsStructure(t)) && !CoversMovement(s, t)) return SPELL_BAD_TARGET;
    // The flag and the target's state have to agree both ways. As a dying caster was refused
    // above, a spell for the dead can never pass with the caster as its target.
    bool forDead = Has(s, SPELL_DEAD_TARGETS_ONLY);
    if (forDead && !Dying(t)) return SPELL_TARGET_ALIVE;
    if (Dying(t) && !forDead) return SPELL_TARGET_DYING;
    // A target without an owner passes; what is refused is a target owned by someone other than
    // the caster.
    if (Has(s, SPELL_PET_TARGETS_ONLY) && t->extra && t->extra->ownerID != 0 && t->extra->ownerID != caster->id)
        return SPELL_OTHERS_PET;
    if (s->typeID == kNotCastable) return SPELL_NOT_CASTABLE;
    if ((s->typeID == kSummonPet || s->typeID == kSummonPack) && HasPets(caster)) return SPELL_HAS_PETS;
    if (s->typeID == kSetTrap && HasPets(caster)) return SPELL_TRAP_WITH_PETS;
    if (s->typeID == kSetTrap && !(caster->def && (caster->def->attrib & OBJDEF_SET_TRAPS)))
        return SPELL_CANNOT_SET_TRAPS;
    if (caster->kind == OBJDEF_TYPE_BUILDING && (caster->flags & DCBF_PRODUCING)) return SPELL_CASTER_PRODUCING;
    // With a gap of 10, a caster of level 20 may slay a target of level 10 (20 < 20 is false) but
    // not one of level 11.
    if (s->typeID == kSlayLesser && Level(caster) < Level(t) + kLevelGap) return SPELL_LEVEL_GAP;
    if (s->typeID == kResurrect && Dying(t)) {
        int type = t->def ? t->def->unit_type : UNITTYPE_NONE;
        if (type != UNITTYPE_KEST && type != UNITTYPE_KNIGHT) return SPELL_NOT_RESURRECTABLE;
        if (Relation(caster, t) < ATTITUDE_SELF) return SPELL_RESURRECT_FOREIGN;
        const TeamRecord* team = teammgr_GetTeam(TeamOf(t));
        if (!team || team->eliminated) return SPELL_RESURRECT_OUT_OF_GAME;
    }
    if (s->typeID == kAmbush && t->extra && t->extra->interactionTarget == caster) return SPELL_TARGET_ENGAGED;
    const Spell* resolved = StandInFor(s, caster->extra ? caster->extra->rank : 0);
    if (s->typeID == kStealPlat || resolved->typeID == kStealPlat) {
        int id = t->def ? t->def->id : 0;
        if (id != OBJDEF_ID_RALLYHALL && id != OBJDEF_ID_ASSEMBLY_HALL && id != OBJDEF_ID_STRONGHOLD)
            return SPELL_NOT_A_PLAT_HOLD;
    }
    if (PetCasterBroken(s)) return SPELL_NOT_A_PLAT_HOLD;
    // Neutral targets pass both tests. A harmful spell may be cast on the caster itself, and on
    // other allies only with SPELL_DAMAGE_FRIENDLY. Such a spell is never beneficial by
    // spell_IsBeneficial, so the first test does not stop it.
    bool beneficial = spell_IsBeneficial(s) != 0;
    if (beneficial && Hostile(caster, t)) return SPELL_HELPS_HOSTILE;
    if (!beneficial && !Has(s, SPELL_DAMAGE_FRIENDLY) && t != caster && Allied(caster, t)) return SPELL_HARMS_ALLY;
    return SPELL_OK;
}

/*
==============
spell_CannotCastNow
==============
*/
int spell_CannotCastNow(const DCB* caster, const Spell* s, int slot, const DCB* target, int extraRange) {
    // Note the sense of the answer: nonzero means the cast is refused. Missing arguments count as
    // a refusal, so callers may hand over an unresolved null target.
    if (!s || !Exists(target) || !caster || !caster->extra) return 1;
    const DCBExtra* e = caster->extra;
    // A running cast blocks a new one, but the check is repeated at the onset, while the countdown
    // of that very cast may still run. The casting state lets it through then.
    if (e->castCountdown > 0 && e->actionState != ASTATE_CASTING) return 1;
    if (slot >= 0 && slot < DCBS_SPELL_SLOTS && e->spellCooldowns[slot] > 0) return 1;
    if (e->mana < s->manaCost || e->stamina < s->staminaCost) return 1;
    // Both sides are squared distances, in 64 bits so that a long range cannot overflow. The range
    // loses its fraction first: 7.8 with the onset slack of 3 gives a reach of 10, compared as
    // 100.
    int64_t reach = (int64_t)(int)s->range + extraRange;
    return (int64_t)dcb_DistanceToDCB(caster, target) > reach * reach;
}

/*
==============
spell_CanCast
==============
*/
int spell_CanCast(DCB* caster, int slot, const Spell* spell, DCB* target, int extraRange) {
    if (!caster || !caster->extra) return 0;
    // For a slot of 0 or more the spell argument is ignored and the slot's resolved spell is used;
    // a negative slot judges the spell passed in and skips the cooldown.
    const Spell* s = slot >= 0 ? spell_GetResolvedSpell(caster, slot) : spell;
    if (!s || spell_ValidateTarget(caster, s, target) != SPELL_OK) return 0;
    return !spell_CannotCastNow(caster, s, slot, spell_ResolveTarget(caster, s, target), extraRange);
}

/*
==============
spell_IsSpellSlotReady
==============
*/
int spell_IsSpellSlotReady(const DCB* u, int slot) {
    // Answers for a unit as it stands, without a target argument or a reason code. Its conditions
    // are written out here rather than taken from spell_ValidateTarget, so a changed casting rule
    // has to be considered in both places. Alliance and hostility are not looked at.
    if (!u || !u->extra || slot < 0 || slot >= DCBS_SPELL_SLOTS) return 0;
    const DCBExtra* e = u->extra;
    if (u->flags & kDisabledFlags) return 0;
    if (e->spellCooldowns[slot] > 0) return 0;
    // While a special is being cast on command, the question becomes whether the commanded spell
    // is the one held in slot 4 or 5. The slot asked about has by then counted only through its
    // cooldown.
    if (e->castCountdown > 0 && e->command.kind == AIFUNC_SPECIAL) {
        for (int k : {4, 5}) {
            const Spell* s = dcb_GetSlotSpell(u, k);
            if (s && s->id == e->command.param) return 1;
        }
        return 0;
    }
    const Spell* s = spell_GetResolvedSpell(u, slot);
    if (!s || s->typeID == kUnassigned) return 0;
    if ((s->typeID == kSummonPet || s->typeID == kSetTrap) && HasPets(u)) return 0;
    if (s->typeID == kSetTrap && !(u->def && (u->def->attrib & OBJDEF_SET_TRAPS))) return 0;
    if (e->mana < s->manaCost || e->stamina < s->staminaCost) return 0;
    if (s->typeID == kEvacuate && !dcbs_FindNearestRefinery(u, nullptr, nullptr)) return 0;
    if (s->targetID == SPELL_TARGET_OTHER) {
        // A spell for another object is ready only when the unit already has a fitting one: its
        // first pet for pet spells, otherwise its current interaction target, which must be of a
        // permitted kind and within range.
        const DCB* t = Has(s, SPELL_PET_TARGETS_ONLY) ? FirstPet(u) : e->interactionTarget;
        if (!Exists(t)) return 0;
        if (IsStructure(t) ? !Has(s, SPELL_EFFECTS_BUILDINGS) : !CoversMovement(s, t)) return 0;
        if (s->typeID == kSlayLesser && Level(u) < Level(t) + kLevelGap) return 0;
        if (s->typeID == kAmbush && t->extra && t->extra->interactionTarget == u) return 0;
        if (!dcb_InRange(u, t, (int)s->range)) return 0;
    }
    if ((u->flags & SPELL_FEIGN_DEATH) && s->typeID == 14) return 0;
    return 1;
}

/*
==============
spell_StartCast
==============
*/
void spell_StartCast(DCB* caster, int slot, DCB* target) {
    if (!caster || !caster->extra) return;
    const Spell* s = spell_GetResolvedSpell(caster, slot);
    if (!s) return;
    DCB* t = spell_ResolveTarget(caster, s, target);
    // Casting ends invisibility, except for laying a trap.
    if (s->typeID != kSetTrap)
        for (int i = 0; i < DCBS_BUFFS; i++) {
            // This comes before the checks, so an attempt that is then refused has already ended
            // the invisibility.
            const BuffEntry& b = caster->extra->buffs[i];
            if (b.spell && (b.status & SPELL_INVIS)) dcbs_RemoveBuffEntry(caster, i);
        }
    // Also guards the uses of t below: a null target fails validation as SPELL_BAD_TARGET, so
    // t->id is read only for an object that exists.
    if (spell_ValidateTarget(caster, s, t) != SPELL_OK || spell_CannotCastNow(caster, s, slot, t, 0)) return;
    DCB* gathered[SPELL_GATHER_MAX];
    int n = spell_GatherTargets(caster, t, s, gathered);
    // With nobody gathered the main target still stands in, so that the incoming spell is recorded
    // on it. Whether the cast then has an effect is decided at the onset.
    if (n == 0) {
        gathered[0] = t;
        n = 1;
    }
    spell_BeginSpell(caster, slot, gathered, n);
    caster->extra->castSlot = slot;
    caster->extra->castTargetID = t->id;
    // Just the main target is remembered. spell_ApplyCast gathers the area anew, so an object that
    // walks out before the onset escapes and one that walks in is hit.
    caster->extra->gatheredTargets[0] = t->id;
    caster->extra->gatheredCount = 1;
    // A pet-caster spell shows its cast through the delayed caster it makes.
    const Spell* own = dcb_GetSlotSpell(caster, slot);
    if (own && own->typeID != SPELL_TYPE_PET_CASTER) spell_StartCasterEffects(caster, s, nullptr, slot);
}

/*
==============
spell_BeginSpell
==============
*/
void spell_BeginSpell(DCB* caster, int slot, DCB* const* targets, int count) {
    const Spell* own = dcb_GetSlotSpell(caster, slot);
    const Spell* s = spell_GetResolvedSpell(caster, slot);
    if (!s || !own) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "spell_BeginSpell", "Spell not found");
        return;
    }
    DCBExtra* e = caster->extra;
    int castFrames = Frames(s->castTime);
    if (castFrames == 0) {
        // No cast time of its own: the caster's animation for the slot
        // sets it. A model without that animation (every model until models
        // are drawn) gives 0 s, and the cast still takes the one frame in
        // which the per-frame count ends it.
        float animation = slot >= 0 && slot < DCBS_SPELL_SLOTS
                              ? modelquery_GetStateSeconds(caster->modelID, kCastLengthState + slot)
                              : 0.0f;
        castFrames = Frames(animation);
        if (castFrames < 1) castFrames = 1;
        REPORT(ERROR_LEVEL_INGAME, "%s's cast time for %s is zero, setting to animation time of %.2fs",
               dcbs_GetDCBDisplayName(caster), s->name, (double)animation);
    }
    // The weapon waits for the longer of the cast and its own delay: a cast of 30 frames with a
    // delay of 75 gives 75, a cast of 100 gives 100.
    int attack = castFrames;
    if (dcb_GetPrimaryWeapon(caster)) {
        int delay = combat_GetAttackDelay(caster, COMBAT_WEAPON_PRIMARY, 0, 1);
        if (delay > attack) attack = delay;
    }
    e->attackCountdown = attack;
    e->castCountdown = castFrames;
    // For a pet-caster slot the onset is that of the slot's own spell, the moment the delayed
    // caster is made. The resolved spell's onset is counted later, in that caster's lifetime.
    float onset = s->typeID == SPELL_TYPE_PET_CASTER ? own->onsetTime : s->onsetTime;
    // A spell without onset gets one frame, so that the countdown still has something to run out.
    e->onsetCountdown = onset == 0.0f ? 1 : Frames(onset);
    for (int i = 0; i < count; i++)
        if (targets[i]) dcb_RecordIncomingSpell(targets[i], s);
    // Needed for the cast to land: with castCountdown set and any other action state,
    // spell_CannotCastNow would refuse the check at the onset.
    aifunc_SetActionState(caster, ASTATE_CASTING);
}

/*
==============
spell_ApplyCast
==============
*/
int spell_ApplyCast(DCB* caster, int slot, DCB* target) {
    if (!caster || !caster->extra) return 0;
    const Spell* s = spell_GetResolvedSpell(caster, slot);
    if (!s) return 0;
    DCB* t = spell_ResolveTarget(caster, s, target);
    // The first of two ways out with 0; on both, nothing has been paid and no recast has started.
    if (spell_ValidateTarget(caster, s, t) != SPELL_OK || spell_CannotCastNow(caster, s, slot, t, kOnsetSlack))
        return 0;
    DCB* gathered[SPELL_GATHER_MAX];
    int n = spell_GatherTargets(caster, t, s, gathered);
    const Spell* own = dcb_GetSlotSpell(caster, slot);
    if (own && own->typeID == SPELL_TYPE_PET_CASTER) {
        // The pet's spell is released later by a delayed caster.
        spell_DoSpell(caster, slot);
        CreateDelayedCaster(caster, own, slot, gathered, n);
        return 1;
    }
    // An area spell centred on the caster goes off and is paid for even when it reaches nobody.
    // Other casts without a target end here at no cost.
    if (n == 0 && !(t == caster && s->radius != 0.0f)) return 0;
    spell_DoSpell(caster, slot);
    spell_StartTargetEffects(caster, gathered, n, s);
    ApplyToGathered(caster, s, gathered, n);
    return 1;
}

/*
==============
spell_DoSpell
==============
*/
void spell_DoSpell(DCB* caster, int slot) {
    const Spell* s = spell_GetResolvedSpell(caster, slot);
    if (!s) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "spell_DoSpell", "Spell not found");
        return;
    }
    DCBExtra* e = caster->extra;
    // The time includes the caster's current upgrades, items, buffs and aura, and is fixed now: a
    // later change of equipment does not alter a recast already running.
    int recast = Frames(spell_GetRecastTime(caster, s, 0));
    e->spellCooldowns[slot] = recast;
    // The last two slots share one timer when they hold the same ability.
    if ((slot == 4 || slot == 5) && e->spellSlots[4] && e->spellSlots[4] == e->spellSlots[5]) {
        e->spellCooldowns[4] = recast;
        e->spellCooldowns[5] = recast;
    }
    uint32_t bit = 1u << (TeamOf(caster) & 31);
    if (!(g_spell.manaExempt & bit)) dcbs_SetMana(caster, e->mana - s->manaCost);
    if (!(g_spell.staminaExempt & bit)) dcbs_SetStamina(caster, e->stamina - s->staminaCost);
}

/*
==============
spell_GetRecastTime
==============
*/
// The recast of a weapon special (a projectile spell of slot 4 or 5) shrinks
// with the caster's attack speed, as its weapon's attack delay does.
static float AttackSpeedRecast(const DCB* caster, float t, int baseFlag) {
    const DCBExtra* e = caster->extra;
    // Each bonus cuts what the ones before it left, so they compound: 10 s with two items of 0.1
    // becomes 9 s and then 8.1 s, not 8 s.
    auto faster = [&](const Equipment* item) {
        if (!item || item->permSpellID == SPELL_ID_NONE) return;
        if (const Spell* p = spells_GetSpellByID(item->permSpellID)) t -= t * p->attackSpeed;
    };
    float aura = 1.0f;
    // The base value counts the upgrade slots and the unit's own aura, the latter only when it
    // speeds attacks up. The current value adds carried items and buffs, and takes the aura factor
    // in force on the unit.
    if (baseFlag) {
        for (const Equipment* item : e->upgradeSlots) faster(item);
        const Spell* own = aura_GetOwnSpell(caster);
        if (own && own->attackSpeed > 1.0f) aura = own->attackSpeed;
    } else {
        for (const Equipment* item : e->items) faster(item);
        for (const Equipment* item : e->upgradeSlots) faster(item);
        for (const BuffEntry& b : e->buffs)
            if (b.spell && b.spell->attackSpeed != 0.0f) t -= t * b.spell->attackSpeed;
        aura = aura_GetFactor(caster, AURA_ATTACK_SPEED);
    }
    // A factor of 1 changes nothing; 1.2 takes a fifth off, so 8.1 s becomes 6.48 s. Large bonuses
    // can bring the result to zero or below, which the lower limit in spell_GetRecastTime catches.
    return t - (aura - 1.0f) * t;
}

float spell_GetRecastTime(const DCB* caster, const Spell* s, int baseFlag) {
    if (!s) return 0.0f;
    float t = s->recastTime;
    if (caster && caster->extra) {
        const DCBExtra* e = caster->extra;
        // A recast modifier names a slot in var01 and the seconds it saves in var02. It counts
        // only when s is the very record that slot holds, as the comparison is by pointer.
        for (const Equipment* item : e->upgradeSlots) {
            if (!item || item->permSpellID == SPELL_ID_NONE) continue;
            const Spell* p = spells_GetSpellByID(item->permSpellID);
            if (!p || p->typeID != kRecastModifier) continue;
            int slot = (int)p->var01;
            if (slot >= 0 && slot < DCBS_SPELL_SLOTS && dcb_GetSlotSpell(caster, slot) == s) t -= p->var02;
        }
        // The flat savings come off before the attack speed: 10 s less 2 s is 8 s, and a bonus of
        // 0.25 then leaves 6 s.
        if (s->typeID == kProjectile && (dcb_GetSlotSpell(caster, 4) == s || dcb_GetSlotSpell(caster, 5) == s))
            t = AttackSpeedRecast(caster, t, baseFlag);
    }
    // With a cast time of 2 s and an onset of 0.5 s the recast never falls below 1.52 s, whatever
    // the bonuses.
    float least = s->castTime + kRecastMargin - s->onsetTime;
    return t < least ? least : t;
}

/*
==============
spell_CastSpellOnTarget
==============
*/
int spell_CastSpellOnTarget(DCB* caster, int spellID, DCB* target) {
    const Spell* s = spells_GetSpellByID(spellID);
    if (!s || !caster) return 0;
    DCB* t = spell_ResolveTarget(caster, s, target);
    // Slot -1 leaves out the cooldown, but the caster must still have the mana and stamina in hand
    // and the target in range, although neither is deducted. A caster in the middle of a cast is
    // judged as for a slot.
    if (spell_ValidateTarget(caster, s, t) != SPELL_OK || spell_CannotCastNow(caster, s, -1, t, 0)) return 0;
    DCB* gathered[SPELL_GATHER_MAX];
    int n = spell_GatherTargets(caster, t, s, gathered);
    if (s->typeID == SPELL_TYPE_PET_CASTER) {
        CreateDelayedCaster(caster, s, -1, gathered, n);
        return 1;
    }
    // The answer 1 means that the checks passed, not that anything was hit: a spell that gathers
    // nobody away from the caster does nothing and still returns 1.
    if (n > 0 || t == caster) {
        spell_StartCasterEffects(caster, s, nullptr, -1);
        spell_StartTargetEffects(caster, gathered, n, s);
        ApplyToGathered(caster, s, gathered, n);
    }
    return 1;
}

/*
==============
spell_GatherTargets
==============
*/
static bool Affects(const DCB* caster, const DCB* o, bool beneficial) {
    // The rule for a spell without radius. Help may go to anyone not hostile, neutrals included,
    // which is wider than the allies-only rule Gatherable has for areas.
    if (beneficial) return !Hostile(caster, o);
    return !Allied(caster, o) && TeamOf(o) != 0;
}

static bool Gatherable(const DCB* caster, const DCB* target, const DCB* o, const Spell* s, bool beneficial) {
    // An area passes over dying objects even when the spell is meant for the dead, so such a spell
    // finds its target only with a radius of 0.
    if (o->kind == 0 || Dying(o) || dcbs_IsTrap(o)) return false;
    if (o->kind == OBJDEF_TYPE_OBJECT && !CoversMovement(s, o)) return false;
    if (IsStructure(o) && !Has(s, SPELL_EFFECTS_BUILDINGS)) return false;
    // A harmful spell that damages friends skips the team test altogether and takes in all sides,
    // team 0 as well.
    if (beneficial || !Has(s, SPELL_DAMAGE_FRIENDLY)) {
        if (beneficial && !Allied(caster, o)) return false;
        if (!beneficial && (Allied(caster, o) || TeamOf(o) == 0)) return false;
    }
    int64_t dx = (int64_t)o->x - target->x, dy = (int64_t)o->y - target->y;
    // Squared 16.16 differences carry 32 fraction bits; the shift by 16 brings them to the scale
    // of reach. With a radius of 3 reach is 589824, and an object exactly 3 cells away gives the
    // same number and is still hit.
    int64_t reach = (int64_t)(s->radius * s->radius * 65536.0f);
    return ((dx * dx + dy * dy) >> 16) <= reach;
}

int spell_GatherTargets(const DCB* caster, DCB* target, const Spell* s, DCB* out[SPELL_GATHER_MAX]) {
    if (!caster || !Exists(target) || !s) return 0;
    bool beneficial = spell_IsBeneficial(s) != 0;
    if (s->radius == 0.0f) {
        if (!Affects(caster, target, beneficial)) return 0;
        out[0] = target;
        return 1;
    }
    // A var04 other than 0 caps the number of targets, never above the size of out. The first
    // found are taken, not the nearest, so the order of the search decides who is hit when the cap
    // is reached.
    int limit = s->var04 != 0.0f ? (int)s->var04 : SPELL_GATHER_MAX;
    if (limit > SPELL_GATHER_MAX) limit = SPELL_GATHER_MAX;
    int n = 0;
    auto consider = [&](DCB* o) {
        if (n < limit && o && Gatherable(caster, target, o, s, beneficial)) out[n++] = o;
    };
    int aggro = target->def ? target->def->aggroradius : 0;
    int sight = target->extra ? target->extra->sightRange : 0;
    int da = (int)((float)aggro - s->radius), ds = (int)((float)sight - s->radius);
    // The target's neighbour list can replace the full scan when its aggro or sight radius reaches
    // beyond the spell's.
    bool scanList =
        (da > 0 || ds > 0) && caster->kind != OBJDEF_TYPE_PROJECTILE && target->extra && target->extra->proximityList;
    if (scanList) {
        // Takes the tighter list that still covers the radius. For a spell radius of 5 and a sight
        // of 12, an aggro radius of 8 gives 3 against 7 and picks the aggro list; one of 4 gives
        // -1 and picks sight.
        int32_t kind = da >= 0 && (ds < 0 || da < ds) ? PLIST_AGGRO : PLIST_SIGHT;
        // The target is considered apart from its neighbours, and first, so that a cap cannot
        // crowd it out.
        consider(target);
        for (int k = 0; k < target->extra->proximityCount && n < limit; k++)
            consider(proximitylist_GetNeighbour(target, target->extra->proximityFirst + k, kind));
        return n;
    }
    // Without a usable list both partitions are walked in slot order. The target has no precedence
    // here and takes its turn like the rest.
    for (int kind : {OBJDEF_TYPE_OBJECT, OBJDEF_TYPE_BUILDING}) {
        DCB* start = dcbs_GetPartitionStart(kind);
        int size = dcbs_GetPartitionSize(kind);
        for (int i = 0; i < size && n < limit; i++)
            if (start[i].kind != 0) consider(&start[i]);
    }
    return n;
}

/*
==============
spell_SetSlotEnableBits
==============
*/
int spell_SetSlotEnableBits(DCB* u, int slot) {
    if (!u || !u->extra || slot < 0 || slot > 3) return 0;
    // Slots 0 to 3 use bits 0x10 to 0x80. A unit of type UNITTYPE_KEST has them set from its rank,
    // so rank 2 turns on slots 0, 1 and 2; other units keep the switch they have, and the call
    // just reports it.
    uint32_t bit = 0x10u << slot;
    if (u->def && u->def->unit_type == UNITTYPE_KEST) {
        if (u->extra->rank >= slot)
            u->extra->specialSwitches |= bit;
        else
            u->extra->specialSwitches &= ~bit;
    }
    return (u->extra->specialSwitches & bit) != 0;
}

static const Spell* StandIn(const Spell* s);

/*
==============
spell_GetDisplayDamage
==============
*/
int spell_GetDisplayDamage(const DCB* caster, const Spell* spell, int* amount, int* damageType, uint32_t* moveFlags,
                           int baseFlag) {
    if (!spell || !caster) return 0;
    const Spell* s = spell;
    if (s->typeID == kProjectile) s = StandIn(spell);
    // Shows the single strongest kind of damage, not the sum. On a tie the kind listed first wins,
    // and without positive damage the outputs stay untouched.
    float best = 0.0f;
    int type = -1;
    for (int k : {DAMAGE_PIERCE, DAMAGE_SLASH, DAMAGE_CRUSH, DAMAGE_MAGICAL, DAMAGE_ELEMENTAL, DAMAGE_POISON})
        if (s->damage[k] > best) {
            best = s->damage[k];
            type = k;
        }
    if (type < 0) return 0;
    // Damage kinds index the array from 0, but the combat functions and the caller's damageType
    // count from 1.
    if (amount) *amount = (int)combat_ComputeDamage(caster, best, type + 1, baseFlag);
    if (damageType) *damageType = type + 1;
    if (moveFlags) *moveFlags = spell->targetFlags & (SPELL_TARGET_GROUND | SPELL_TARGET_AIR);
    return 1;
}

// Toggles the exemption despite its name: a second call for the same team takes it away again.
void spell_SetTeamManaExemption(int team) { g_spell.manaExempt ^= 1u << (team & 31); }
void spell_SetTeamStaminaExemption(int team) { g_spell.staminaExempt ^= 1u << (team & 31); }
uint32_t spell_GetManaExemptions(void) { return g_spell.manaExempt; }
uint32_t spell_GetStaminaExemptions(void) { return g_spell.staminaExempt; }

// A projectile spell is rated by what its projectile procs on arrival: the
// projectile's first special at the rank this spell holds in its own mega
// spell.
static const Spell* StandIn(const Spell* s) {
    if (s->typeID != 21) return s;
    const ObjDef* pet = objdef_GetObjDefByID(s->petUnitID);
    const MegaSpell* petSet = pet ? spells_GetMegaSpellByID(pet->specialMegaID[0]) : nullptr;
    const MegaSpell* own = spells_FindMegaSpellOf(s->id);
    if (!petSet || !own) return s;
    // No caster is at hand to give a rank, so it is found by position: a spell that is rankID[2]
    // of its own set is rated by rankID[2] of the projectile's.
    for (int rank = 0; rank < 4; rank++)
        if (own->rankID[rank] == s->id) {
            const Spell* p = spells_GetSpellByID(petSet->rankID[rank]);
            return p ? p : s;
        }
    return s;
}

int spell_EstimateDamage(const DCB* target, const Spell* spell) {
    if (!spell) return 0;
    const Spell* s = StandIn(spell);
    bool any = false;
    for (float d : s->damage) any = any || d != 0.0f;
    if (!any && spell->typeID != 21) return 0;
    // Harm in the order slash, crush, pierce, magical, elemental, poison.
    static const int kOrder[DAMAGE_KINDS] = {DAMAGE_SLASH,   DAMAGE_CRUSH,     DAMAGE_PIERCE,
                                             DAMAGE_MAGICAL, DAMAGE_ELEMENTAL, DAMAGE_POISON};
    // Each kind is cut to a whole number before it is added: 5.6 slash and 5.6 crush without a
    // target make 10, not 11. Without a target no armour is counted.
    int total = 0;
    for (int k : kOrder) {
        float v = s->damage[k];
        if (v <= 0.0f) continue;
        if (target)
            total += (int)((1.0f - combat_ComputeArmorFactor(target, k + 1, 0)) * v);
        else
            total += (int)v;
    }
    // Negative damage heals and is added without regard to armour, so a healing spell gives a
    // negative estimate.
    for (int k : kOrder)
        if (s->damage[k] < 0.0f) total += (int)s->damage[k];
    return total;
}

// Counts signs, not sizes: hps of 100, a manaRegen of 5 and a moveSpeed of -0.1 make two good
// parts and one bad. Both pointers must be valid, as they are cleared first.
void spell_CountParts(const Spell* s, int* good, int* bad) {
    *good = *bad = 0;
    auto count = [&](float v) {
        if (v > 0.0f) ++*good;
        if (v < 0.0f) ++*bad;
    };
    for (float v : {(float)s->hps, s->hpRegen, (float)s->mana, s->manaRegen, (float)s->stamina, s->staminaRegen,
                    s->moveSpeed, s->attackSpeed})
        count(v);
    for (int k = 0; k < DAMAGE_KINDS; k++) {
        count(s->armor[k]);
        count(s->modifier[k]);
    }
    if (s->damageShield != 0) ++*good;
    if (s->effectFlags & SPELL_INVIS) ++*good;
    if (s->effectFlags & SPELL_FEIGN_DEATH) ++*good;
    // For a projectile spell this unit is the missile, not a helper, so it does not count in the
    // spell's favour.
    if (s->petUnitID != 0 && s->petUnitID != OBJDEF_ID_NONE && s->typeID != kProjectile) ++*good;
    for (uint32_t bit : {SPELL_MEZ, SPELL_STUN, SPELL_FEAR, SPELL_CHARM})
        if (s->effectFlags & bit) ++*bad;
}

int spell_IsBeneficial(const Spell* s) {
    if (!s) return 0;
    int good, bad;
    spell_CountParts(s, &good, &bad);
    int score = 0;
    // A spell with no parts at all is taken as good if it lasts. With as many good parts as bad it
    // counts as good, too.
    if (good + bad == 0)
        score = s->duration != 0.0f ? 1 : 0;
    else
        score = bad > good ? -1 : 1;
    // A projectile starts with one point of harm, as its damage usually sits in the spell it procs
    // and not in its own table.
    int harm = s->typeID == 21 ? 1 : 0, heal = 0;
    for (float d : s->damage) {
        if (d > 0.0f) harm++;
        if (d < 0.0f) heal++;
    }
    // For this type a positive amount is harm, the reverse of how spell_CountParts reads it. A
    // mana of 30 scores 1 there and loses it again below, so the spell ends at 0 and is not
    // beneficial.
    if (s->typeID == 2)
        for (int v : {s->mana, s->stamina}) {
            if (v > 0) harm++;
            if (v < 0) heal++;
        }
    // Here a tie goes against the spell: as much harm as healing takes a point off.
    if (harm + heal > 0) score += heal > harm ? 1 : -1;
    if (s->typeID == 16 || s->typeID == 18 || s->typeID == 31) score++;
    if (s->typeID == 33) score--;
    if (s->typeID == 27 && s->dispelMagic > 0.0f) score++;
    // For pet casters var01 alone decides; the score so far and the friendly-fire flag below do
    // not matter.
    if (s->typeID == SPELL_TYPE_PET_CASTER) return s->var01 == 1.0f;
    if (s->typeID == 28) score = 0;
    // Overrides a positive score, so that a spell which hurts friends is always aimed and gathered
    // as a harmful one.
    if (s->effectFlags & SPELL_DAMAGE_FRIENDLY) return 0;
    return score > 0;
}

// This and the two functions below add the item's bonus to the current value, not to a maximum,
// and go through the setter rather than writing the field. The fraction of the bonus is dropped.
void spell_AddItemHP(DCB* unit, const Equipment* item) {
    if (unit && unit->extra && item) dcbs_SetHP(unit, unit->extra->hitPoints + (int)item->hp);
}

void spell_AddItemMana(DCB* unit, const Equipment* item) {
    if (unit && unit->extra && item) dcbs_SetMana(unit, unit->extra->mana + (int)item->mana);
}

void spell_AddItemStamina(DCB* unit, const Equipment* item) {
    if (unit && unit->extra && item) dcbs_SetStamina(unit, unit->extra->stamina + (int)item->stamina);
}
