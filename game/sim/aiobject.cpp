// AI functions of buildings, traps, effects and other objects (see
// aiobject.h). They run inside the simulation frame and draw no random
// numbers, except the sound emitters: when an ambient sound plays again is
// only heard, so it comes from the C library's generator, and the emitter's
// timer never reaches a checksum or another object.
//
// Opacities, shakes and sounds are what this machine shows; the fading
// functions also end their objects by lifetime, which every peer does alike
// because the lifetimes and ages are simulation state.
#include "game/sim/aiobject.h"

#include <cstdlib>
#include <cstring>

#include "game/sim/aifunc.h"
#include "game/sim/aiunit.h"
#include "game/sim/costmap.h"
#include "game/sim/dcb.h"
#include "game/sim/dcbmap.h"
#include "game/sim/imports.h"
#include "game/sim/movfunc.h"
#include "game/sim/movobject.h"
#include "game/sim/proximitylist.h"
#include "game/sim/spell.h"
#include "game/sim/spelleffect.h"
#include "game/sim/teammgr.h"
#include "game/sim/unitstate.h"
#include "shared/core/error.h"
#include "shared/core/imath.h"
#include "shared/core/path.h"
#include "shared/core/str.h"
#include "shared/data/objdef.h"
#include "shared/data/spells.h"
#include "shared/world/modelquery.h"

namespace {
// Effect state bits.
constexpr uint32_t kStarted = 1, kPhaseA = 2, kPhaseB = 4;
// Countdown a trap sets on each Callback. Its search for victims runs on the Update event, so the
// callback has no other work and can be rare.
constexpr int kTrapRest = 10000;
constexpr int kGateEvery = 50;
// Mask over markerValues[4]. A sound loops when none of these three low bits is set: 0 loops,
// while 1, 2 or 4 plays once.
constexpr int kSoundLoopBits = 7;
}  // namespace

// Filled by BuildDamageTable when aiobject_Register runs. Until then all thresholds are 0, so any
// percentage from 0 up would read as state 0.
static struct { BuildingDamageState damage[AIOBJECT_DAMAGE_STATES]; } ao;

// Thresholds must stay in descending order and end with 0, because aifunc_GetBuildingDamageState
// takes the first one that the percentage reaches.
static void BuildDamageTable(void) {
    static const int32_t thresholds[AIOBJECT_DAMAGE_STATES] = {100, 80, 60, 40, 20, 15, 10, 0};
    static const int32_t slots[AIOBJECT_DAMAGE_STATES][4] = {
        {0, 0, 0, 0},         {219, 219, 219, 219}, {220, 220, 219, 219}, {220, 220, 220, 220},
        {221, 220, 220, 220}, {221, 221, 220, 220}, {221, 221, 221, 220}, {221, 221, 221, 221},
    };
    // Slots 4 to 7 of states 0 to 6 are written nowhere else, so this is what makes them 0, also
    // when the table is built again.
    memset(ao.damage, 0, sizeof ao.damage);
    for (int s = 0; s < AIOBJECT_DAMAGE_STATES; s++) {
        ao.damage[s].threshold = thresholds[s];
        for (int k = 0; k < 4; k++) ao.damage[s].slots[k] = slots[s][k];
    }
    for (int k = 4; k < 8; k++) ao.damage[7].slots[k] = 335;  // the destruction fires
}

const BuildingDamageState* aiobject_GetDamageStates(void) { return ao.damage; }

/*
==============
Small helpers
==============
*/
static bool Alive(const DCB* o) { return o && o->kind != 0 && !(o->flags & DCBF_DYING); }
static int TeamOf(const DCB* o) { return o && o->extra ? o->extra->team : 0; }
// Can be zero or negative once the age has reached the lifetime, so callers that divide by it or
// use it as a countdown guard the result first.
static int32_t Remaining(const DCB* r) { return r->extra->lifetime - r->extra->age; }
// Moves the end of life to the current age, so Remaining becomes 0. The record itself is not
// removed here.
static void End(DCB* r) { r->extra->lifetime = r->extra->age; }
static void SetOpacity(DCB* r, float v) { dcb_SetAlpha(r, v, 1); }
// Id 0 means no object and is not looked up. A dying object is still returned, so a caller that
// needs a living one must also ask Alive.
static DCB* Lookup(int id) {
    DCB* o = id ? dcbs_GetDCBByID(id) : nullptr;
    return o && o->kind != 0 ? o : nullptr;
}
// The owner is found anew by id on each call rather than kept as a pointer, so an owner that is
// gone gives null.
static DCB* SourceOf(const DCB* r) { return Lookup(r->extra->ownerID); }
// For computed countdowns. The functions below write 0 when they want no further callback, so a
// delay that came out as 0 or less would end their sequence early.
static int32_t AtLeast1(int32_t v) { return v < 1 ? 1 : v; }

// k counts from 0 to proximityCount - 1 within the object's own stretch of the proximity list. The
// result can be null for an entry that does not qualify, and callers skip it.
static DCB* AggroNeighbour(const DCB* o, int k) {
    return proximitylist_GetNeighbour(o, o->extra->proximityFirst + k, PLIST_AGGRO);
}

// The object's slot-0 spell cast at once on itself (its radius hits what is around).
static int CastSlot0OnSelf(DCB* r) {
    const Spell* s = spell_GetResolvedSpell(r, 0);
    if (!s) return 0;
    spell_CastSpellOnTarget(r, s->id, r);
    return 1;
}

// The stored target ids, bounded by the list they are kept in.
static int StoredTargets(const DCBExtra* e) {
    constexpr int kMax = (int)(sizeof e->gatheredTargets / sizeof e->gatheredTargets[0]);
    return e->gatheredCount < 0 ? 0 : e->gatheredCount > kMax ? kMax : e->gatheredCount;
}

/*
==============
Buildings
==============
*/
int aifunc_GetBuildingDamageState(int percent) {
    for (int s = 0; s < AIOBJECT_DAMAGE_STATES; s++)
        if (ao.damage[s].threshold <= percent) return s;
    return AIOBJECT_DAMAGE_STATES - 1;
}

// The damage look: the particle emitters themselves belong to the render
// side, which reads the state.
static void UpdateDamageState(DCB* b) {
    DCBExtra* e = b->extra;
    int state = aifunc_GetBuildingDamageState(e->hitPointPercent);
    // Without this return the emitters would be cleared on each Update, not just when the building
    // crosses a threshold.
    if (state == e->damageState) return;
    objview_ClearEmitters(dcbs_GetViewIndex(b));
    e->damageState = state;
}

static void DropFeignDeath(DCB* b) {
    for (int i = 0; i < DCBS_BUFFS; i++) {
        const BuffEntry& f = b->extra->buffs[i];
        if (f.spell && (f.status & SPELL_FEIGN_DEATH)) dcbs_RemoveBuffEntry(b, i);
    }
}

// Only a special order has an effect of its own here. Whatever the kind, and whether or not the
// cast could start, the command is finished within this event; the spell is applied later, on the
// onset event, from castSlot and castTargetID rather than from the command.
static void BuildingOrder(DCB* b) {
    DCBExtra* e = b->extra;
    DropFeignDeath(b);
    UnitCommand& c = e->command;
    if (c.kind == AIFUNC_NULL) {
        aifunc_ClearCommands(b);
    } else if (c.kind == AIFUNC_SPECIAL) {
        DCB* t = Lookup(c.target);
        if (spell_CanCast(b, c.param, nullptr, t, 0)) spell_StartCast(b, c.param, t);
    }
    aifunc_CommandDone(b);
}

// Construction and destruction looks, once a callback.
static void BuildingVisuals(DCB* b) {
    DCBExtra* e = b->extra;
    if (b->flags & DCBF_DYING) {
        // The fade takes the first half of the removal delay and the building stays invisible for
        // the rest. With a delay of 500, half is 250 and each callback takes off 0.004, so full
        // opacity is gone after 250 callbacks.
        int32_t half = dcbs_GetRemovalDelay() / 2;
        float step = half > 0 ? 1.0f / (float)half : 1.0f;
        float o = b->fade - step;
        SetOpacity(b, o < 0.0f ? 0.0f : o);
        return;
    }
    if (!(b->flags & DCBF_CONSTRUCTING)) return;
    // The building starts to appear once construction is half done. With a build time of 600
    // frames the fade begins at progress 300 and adds 1/300 per callback, so it needs another 300
    // callbacks from 0 to full opacity.
    int32_t half = dcb_GetBuildTimeFrames(b->def) / 2;
    if (!(e->effectState & kStarted)) {
        e->effectState |= kStarted;
        e->effectRate = half > 0 ? 1.0f / (float)half : 1.0f;
    }
    if (e->constructionProgress >= half && b->fade < 1.0f) {
        float o = b->fade + e->effectRate;
        SetOpacity(b, o > 1.0f ? 1.0f : o);
    }
}

// Callback drives the looks, Update the damage state, and the other events the orders and
// fighting. Buildings under construction get looks, animation and commands, but they neither
// answer attacks nor run the shared order update.
void aifunc_BuildingFunc(DCB* b, int event) {
    if (!b || !b->extra) return;
    DCBExtra* e = b->extra;
    bool constructing = (b->flags & DCBF_CONSTRUCTING) != 0;
    if (event == AIEVENT_CALLBACK) {
        // A countdown of 1 brings the callback back every frame, which the per-callback fade steps
        // rely on. This stands before the dying test because a dying building must still fade out.
        e->callbackCountdown = 1;
        BuildingVisuals(b);
    }
    if (b->flags & DCBF_DYING) return;
    switch (event) {
    case AIEVENT_PLAYER_COMMAND: BuildingOrder(b); break;
    case AIEVENT_UNDER_ATTACK: {
        DCB* a = e->lastAttacker;
        // An effect stands for its owner. The result is written back to lastAttacker, not just to
        // the local pointer, because aifunc_DefaultFunc reads the field again when it answers the
        // attack.
        if (a && a->kind == OBJDEF_TYPE_EFFECT) e->lastAttacker = a = SourceOf(a);
        // An attacker whose record has been emptied is cleared here, before aifunc_DefaultFunc
        // would meet it and report a bad last attacker.
        if (a && a->kind == 0) e->lastAttacker = a = nullptr;
        if (a && !constructing) aifunc_DefaultFunc(b, AIEVENT_UNDER_ATTACK);
        break;
    }
    case AIEVENT_UPDATE:
        if (!constructing) UpdateDamageState(b);
        break;
    case AIEVENT_ATTACK_TIMER:
        // Without a target, or when the strike did not happen, the building drops out of its
        // attacking state.
        if (!e->interactionTarget || !aifunc_AttackStep(b)) aifunc_SetActionState(b, ASTATE_NULL);
        break;
    case AIEVENT_SPELL_ONSET:
        if (spell_ApplyCast(b, e->castSlot, Lookup(e->castTargetID)) && e->command.kind == AIFUNC_SPECIAL)
            aifunc_CommandDone(b);
        break;
    default: break;
    }
    // Tested again because the event just handled may have killed or removed the building: a
    // strike, for one, can be answered within the same call.
    if (b->kind == 0 || (b->flags & DCBF_DYING)) return;
    if (!constructing) aifunc_UpdateOrders(b);
    aifunc_SetActionAnimation(b);
}

/*
==============
Traps
==============
*/
static bool TriggersTrap(DCB* trap, DCB* n) {
    if (!Alive(n) || !n->extra) return false;
    if (teammgr_GetRelation(TeamOf(trap), TeamOf(n)) != ATTITUDE_HOSTILE) return false;
    if (n->def && (n->def->attrib & OBJDEF_DISARM_TRAPS)) return false;
    const Spell* s = spell_GetResolvedSpell(trap, 0);
    return s && spell_ValidateTarget(trap, s, n) == SPELL_OK;
}

void aifunc_TrapFunc(DCB* t, int event) {
    if (!t || !t->extra || (t->flags & DCBF_DYING)) return;
    DCBExtra* e = t->extra;
    // Done before the switch, because two of its branches end the trap.
    aifunc_SetActionAnimation(t);
    switch (event) {
    case AIEVENT_CALLBACK: e->callbackCountdown = kTrapRest; break;
    case AIEVENT_UPDATE:
        // The first neighbour in list order that qualifies sets the trap off, not the nearest one.
        // The trap fires once: it is killed straight after the cast and the walk stops.
        for (int k = 0; k < e->proximityCount; k++) {
            DCB* n = AggroNeighbour(t, k);
            if (!n || !TriggersTrap(t, n)) continue;
            // The cast itself is aimed at the trap; the interaction target only records who set it
            // off.
            aifunc_SetInteractionTarget(t, n);
            CastSlot0OnSelf(t);
            dcbs_KillDCB(t, 0);
            return;
        }
        break;
    case AIEVENT_UNDER_ATTACK: {
        const DCB* a = e->lastAttacker;
        // A disarming attacker removes the trap outright, without the cast that goes with being
        // triggered.
        if (a && a->def && (a->def->attrib & OBJDEF_DISARM_TRAPS)) dcbs_RemoveDCB(t);
        break;
    }
    default: break;
    }
}

/*
==============
Walking markers
==============
*/
void aifunc_DummyFunc(DCB* d, int event) {
    if (!d || !d->extra) return;
    DCBExtra* e = d->extra;
    bool arrived = false;
    if (event == AIEVENT_UPDATE && !e->inMotion && e->command.kind == AIFUNC_MOVETO) {
        // Positions are 16.16 fixed point, so the shift gives the cell. On arrival the marker is
        // put at the middle of its cell: for cell 12 that is 12 * 65536 + 32768 = 819200, or 12.5.
        if ((d->x >> 16) == e->command.x && (d->y >> 16) == e->command.y) {
            d->x = (e->command.x << 16) + 0x8000;
            d->y = (e->command.y << 16) + 0x8000;
            aifunc_CommandDone(d);
            arrived = true;
        } else {
            // The point is set only when the marker is not already walking to one, so an ordinary
            // Update just carries the walk on.
            if (e->moveTargetType != MOVETARGET_POINT)
                movfunc_SetMovementTarget(d, MOVETARGET_POINT, nullptr, e->command.x, e->command.y, 0);
            movfunc_UpdateMovementTarget(d);
            movfunc_StepAlongPath(d);
        }
    }
    // On the arrival event neither the animation nor moveFunc runs, so nothing here touches the
    // marker once its order is finished.
    if (arrived) return;
    aifunc_SetActionAnimation(d);
    if (e->moveFunc) e->moveFunc(d);
}

/*
==============
Sound emitters
==============
*/
int aifunc_BuildSoundPath(char* out, size_t size, const char* name) {
    if (!out || size == 0) return 0;
    out[0] = 0;
    if (!path_IsSafeRelative(name)) return 0;
    // The prefix "audio\" takes 6 characters and the terminator 1. With a buffer of 260 the
    // longest accepted name has 253 characters; a longer one is refused rather than cut short.
    if (strlen(name) + 7 > size) return 0;
    str_SafeSprintf(out, size, "audio\\%s", name);
    return 1;
}

// Without an answer from the sound front end a kept loop plays on and a
// one-shot has ended.
static bool StillPlays(MilesSample* s, bool looping) {
    if (!s) return false;
    int plays = simimports_Get()->sampleStillPlays(s);
    return plays < 0 ? looping : plays != 0;
}

// The marker keeps its sample in its view record: whether the loop still
// plays decides only what is heard, never the marker's state.
static void PlayEmitter(DCB* r) {
    DCBExtra* e = r->extra;
    int id = e->markerValues[1];
    float radius = (float)e->markerValues[2] * 0.32f;
    float x = (float)r->x / 65536.0f, y = (float)r->y / 65536.0f, z = (float)r->z / 65536.0f;
    const SimImports* imp = simimports_Get();
    if (!imp->inView(x, y, z, radius)) return;
    if (!r->def || r->def->id != OBJDEF_ID_SOUND_MARKER) return;
    const char* file = imp->soundFile(id);
    char path[260];
    // The built path is not used further. The call is there to refuse an unsafe or overlong name,
    // while playSound receives the bare file name and "audio" as separate arguments.
    if (!file || !aifunc_BuildSoundPath(path, sizeof path, file)) {
        REPORT(ERROR_LEVEL_WARNING, "Script Error: Unable to find sound %i", id);
        return;
    }
    int volume = e->markerValues[3];
    // Volumes from 0 to 99 become levels from 0.01 to 1.0, so 49 gives 0.5. Anything above 99
    // gives level 0.
    float level = volume > 99 ? 0.0f : (float)(volume + 1) * 0.01f;
    bool looping = (e->markerValues[4] & kSoundLoopBits) == 0;
    ObjView* v = dcbs_GetView(r);
    // While the earlier sample still plays no second one is laid over it. Without a view record
    // there is nowhere to keep a sample, so none is started.
    if (!v || StillPlays(v->soundSample, looping)) return;
    MilesSample* s = imp->playSound(file, x, y, looping ? 1 : 0, "audio", SIM_SOUND_AMBIENT, level, 0);
    // Stored before the null test, so a failed start also clears the pointer to the sample that
    // has ended.
    v->soundSample = s;
    if (!s) return;
    // Preset to full, so the sample is kept unless both levels are reported as exactly 0. A sample
    // silent on both sides is ended and forgotten, which lets a later callback start it afresh.
    float left = 1.0f, right = 1.0f;
    imp->sampleLevels(s, &left, &right);
    if (left == 0.0f && right == 0.0f) {
        imp->sampleEnd(s);
        v->soundSample = nullptr;
    } else {
        imp->sampleTag(s, r);
    }
}

// A removed emitter's kept loop would play on with nothing left to stop it.
// A one-shot is left alone: once ended, its sample may serve another sound.
void aiobject_EndSound(DCB* r) {
    ObjView* v = dcbs_GetView(r);
    if (!r || !r->extra || !v || !v->soundSample) return;
    bool looping = (r->extra->markerValues[4] & kSoundLoopBits) == 0;
    // Passing true makes a missing answer count as still playing, so a loop is ended even when the
    // sound front end cannot tell.
    if (looping && StillPlays(v->soundSample, true)) simimports_Get()->sampleEnd(v->soundSample);
    v->soundSample = nullptr;
}

// Callback plays the sound and sets the next turn. With sound id 0 the countdown is left at 0, and
// the Update branch then starts the cycle again, so an emitter given its sound later still comes
// to life.
void aifunc_SoundFunc(DCB* r, int event) {
    if (!r || !r->extra) return;
    DCBExtra* e = r->extra;
    if (event == AIEVENT_CALLBACK) {
        if (e->markerValues[1] == 0) {
            e->callbackCountdown = 0;
            return;
        }
        // For a draw of 0 or more, flag 1 gives 250 to 700 frames, flag 2 gives 1000 to 1950, and
        // neither gives 250 to 450, in steps of 50. With both set, flag 1 decides.
        int flags = e->markerValues[4], n = dcb_LocalDraw(r, 1);
        if (flags & 1)
            e->callbackCountdown = (n % 10 + 5) * 50;
        else if (flags & 2)
            e->callbackCountdown = (n % 20 + 20) * 50;
        else
            e->callbackCountdown = (n % 5 + 5) * 50;
        PlayEmitter(r);
    } else if (event == AIEVENT_UPDATE && e->callbackCountdown == 0) {
        // Waits 750 to 1700 frames in steps of 50, so emitters that start together drift apart.
        e->callbackCountdown = (dcb_LocalDraw(r, 2) % 20) * 50 + 750;
    }
}

/*
==============
Projectiles
==============
*/
void aifunc_ProjectileFunc(DCB* r, int event) {
    if (!r || !r->extra) return;
    if (event == AIEVENT_CALLBACK) r->extra->callbackCountdown = 0;
    if (event != AIEVENT_PROJECTILE_HIT) return;
    // The projectile is its own caster and target, so the cast has to come before the removal.
    if (!CastSlot0OnSelf(r)) {
        REPORT_CAPTION(ERROR_LEVEL_ASSET, "aifunc_ProjecitleFunc", "Projectile %s does not have a spell to proc",
                       r->extra->name);
        return;
    }
    dcbs_RemoveDCB(r);
}

/*
==============
Plat mines
==============
*/
static void SetUpAccessPoints(DCB* m) {
    DCBExtra* e = m->extra;
    int32_t x = m->x >> 16, y = m->y >> 16;
    int32_t hw = m->footprintWidth / 2, hh = m->footprintHeight / 2;
    const int32_t points[DCBS_MINE_ACCESS_POINTS][2] = {
        {x, y + hh + 1}, {x + hw + 1, y}, {x, y - hh - 1}, {x - hw - 1, y}};
    CostMapContainer* c = costmapserver_Get();
    const uint8_t* layer =
        c->initialised ? costmap_GetLayer(c, COSTMAP_LAYER_FINAL, COSTMAP_SET_GROUND, COSTMAP_UNIT_NORMAL) : nullptr;
    for (int i = 0; i < DCBS_MINE_ACCESS_POINTS; i++) {
        MineAccessPoint& a = e->access[i];
        a.x = points[i][0];
        a.y = points[i][1];
        a.occupant = nullptr;
        a.occupantID = 0;
        bool inside = a.x >= 0 && a.y >= 0 && a.x < c->width && a.y < c->height;
        // The order of the tests matters: the layer is read only when it exists and the point lies
        // on the map. A row takes 1 << shift entries, so with a shift of 8 cell (23, 30) is entry
        // 30 * 256 + 23 = 7703.
        a.usable = layer && inside && layer[(a.y << c->shift) + a.x] != COSTMAP_BLOCKED;
    }
    // From here on the points and their usability stand; later events refresh only the occupants.
    e->accessSetUp = 1;
}

void aifunc_PlatMineFunc(DCB* m, int event) {
    if (!m || !m->extra) return;
    DCBExtra* e = m->extra;
    if (event == AIEVENT_CALLBACK) e->callbackCountdown = 0;
    // Runs on whichever event reaches the mine first, so the occupant update below never works on
    // points that were not laid out.
    if (!e->accessSetUp) SetUpAccessPoints(m);
    if (event == AIEVENT_UPDATE_MINE) {
        for (MineAccessPoint& a : e->access) {
            DCB* o = a.usable ? dcbmap_GetDCBInSquare(a.x, a.y, MOVETYPE_GROUND) : nullptr;
            a.occupant = o;
            a.occupantID = o ? o->id : 0;
        }
    }
    aifunc_SetActionAnimation(m);
}

/*
==============
The delayed caster
==============
The stored targets are the gathered ids; the source is the owner. Its
slot-0 spell is applied once its onset has passed, and the visuals of the
targets follow at the visual time (the definition's Var02, else the onset).
*/
enum : int { kEffectAge = 0, kVisualAge = 1 };

// The source, not this object, is the one who casts, and nothing happens if it is dead or dying by
// now. Targets are kept as ids, so those that have gone since they were gathered are passed over.
static void ApplyDelayed(DCB* r, const Spell* s) {
    DCBExtra* e = r->extra;
    DCB* source = SourceOf(r);
    if (!s || !Alive(source)) return;
    int n = StoredTargets(e);
    for (int i = 0; i < n; i++) {
        DCB* t = Lookup(e->gatheredTargets[i]);
        if (t) spell_DoSpellEffect(source, s, &t);
    }
}

// A definition id held in a variable column; out of range, none.
static int DefinitionIn(float v) { return v >= 0.0f && v < 1.0e6f ? (int)v : 0; }

// Only seen and heard: the source's cast look and the effect on it, which
// keeps the targets the visuals will later be shown on.
static void DelayedVisuals(DCB* r, const Spell* s) {
    DCB* source = SourceOf(r);
    if (!source) return;
    // A negative slot counts as slot 0; slot 2 gives state 17.
    int state = 15 + (r->extra->castSlot < 0 ? 0 : r->extra->castSlot);
    gblock_SetTrackState(dcbs_GetVisual(source), 0, state, 0, 0.25f);
    if (!s) return;
    if (DCB* fx = r->def ? dcb_ShowVisualItem(source, DefinitionIn(r->def->var03), s->casterVisual) : nullptr) {
        fx->extra->gatheredCount = r->extra->gatheredCount;
        memcpy(fx->extra->gatheredTargets, r->extra->gatheredTargets, sizeof fx->extra->gatheredTargets);
    }
    float seconds = modelquery_GetStateSeconds(source->modelID, state);
    // A model without a length for this state falls back to the spell's own cast time.
    if (seconds <= 0.0f) seconds = s->castTime;
    gblock_StartEmitterSet1(dcbs_GetVisual(source), nullptr, source->facing, s->casterParticleID, seconds);
    if (s->casterSound[0]) simimports_Get()->playSpellSound(source, s->casterSound, 1);
}

// Unlike ApplyDelayed, this does not need a living source: the targets still get their visuals,
// with a null source visual if the owner is gone.
static void DelayedTargetVisuals(DCB* r, const Spell* s) {
    if (!s) return;
    DCBExtra* e = r->extra;
    DCB* source = SourceOf(r);
    int n = StoredTargets(e);
    bool heard = false;
    for (int i = 0; i < n; i++) {
        DCB* t = Lookup(e->gatheredTargets[i]);
        if (!t) continue;
        if (r->def) dcb_ShowVisualItem(t, DefinitionIn(r->def->var04), s->targetVisual);
        gblock_StartEmitterSet2(dcbs_GetVisual(t), source ? dcbs_GetVisual(source) : nullptr, t->facing,
                                s->targetParticleID, s->targetEffectTime);
        if (!heard && s->targetSound[0]) simimports_Get()->playSpellSound(t, s->targetSound, 0);
        // Set after the first target that still exists, so a crowd of targets gives one sound, not
        // one each.
        heard = true;
    }
}

// Frames left until the age at, or 0 when it has been reached, which the caller takes as nothing
// more to wait for.
static int32_t Ahead(int32_t at, int32_t age) { return at > age ? at - age : 0; }

// The first callback works out when the effect and the visuals are due and waits for the earlier
// one; each later callback runs what is due and waits for the other. With an onset of 1 second and
// Var02 at 0.5 the ages are 50 and 25: from age 0 it waits 25 frames, shows the visuals, waits 25
// more and applies the spell.
void aifunc_ProxyCasterFunc(DCB* r, int event) {
    if (!r || !r->extra || event != AIEVENT_CALLBACK) return;
    DCBExtra* e = r->extra;
    const Spell* s = spell_GetResolvedSpell(r, 0);
    int32_t age = e->age;
    if (!(e->effectState & kStarted)) {
        e->effectState |= kStarted;
        float onset = s ? s->onsetTime : 0.0f;
        float visual = r->def && r->def->var02 != 0.0f ? r->def->var02 : onset;
        // These are ages of this object, not delays from now, which is why the current age is
        // taken off before they become a countdown.
        e->behaviourState[kEffectAge] = (int32_t)(onset * 50.0f);
        e->behaviourState[kVisualAge] = (int32_t)(visual * 50.0f);
        int32_t effect = AtLeast1(e->behaviourState[kEffectAge] - age);
        int32_t seen = AtLeast1(e->behaviourState[kVisualAge] - age);
        e->callbackCountdown = effect < seen ? effect : seen;
        DelayedVisuals(r, s);
        return;
    }
    e->callbackCountdown = 0;
    // The phase bits make each part run once. When both are due in the same callback, the spell is
    // applied before its visuals are shown.
    if (!(e->effectState & kPhaseA) && age >= e->behaviourState[kEffectAge]) {
        e->effectState |= kPhaseA;
        ApplyDelayed(r, s);
        if (int32_t next = Ahead(e->behaviourState[kVisualAge], age)) e->callbackCountdown = next;
    }
    if (!(e->effectState & kPhaseB) && age >= e->behaviourState[kVisualAge]) {
        e->effectState |= kPhaseB;
        DelayedTargetVisuals(r, s);
        if (int32_t next = Ahead(e->behaviourState[kEffectAge], age)) e->callbackCountdown = next;
    }
}

/*
==============
Warp gates
==============
*/
void aifunc_WarpGateFunc(DCB* g, int event) {
    if (!g || !g->extra) return;
    DCBExtra* e = g->extra;
    e->callbackCountdown = kGateEvery;
    if (event != AIEVENT_CALLBACK) return;
    DCB* dest = Lookup(e->linkedObjectID);
    if (!dest) return;
    int moved = 0;
    // Room for one callback's travellers. Units beyond the 64th are left where they are, with
    // their orders, and can go on a later callback.
    DCB* travellers[64];
    int n = 0;
    // Gathered first, then moved: a teleport clears the traveller's orders
    // and ground marks, which the walk over the list should not see half done.
    for (int k = 0; k < e->proximityCount && n < 64; k++) {
        DCB* u = AggroNeighbour(g, k);
        if (!u || u->kind != OBJDEF_TYPE_OBJECT || !Alive(u) || !u->extra) continue;
        if (u->extra->command.kind != AIFUNC_DEFEND || u->extra->command.target != g->id) continue;
        travellers[n++] = u;
    }
    for (int i = 0; i < n; i++) {
        dcbs_TeleportDCB(travellers[i], dest->x >> 16, dest->y >> 16);
        moved++;
    }
    // The ping is shown only on the machine of the gate's own team, and only when someone came
    // through.
    if (moved && e->team == dcbs_GetLocalTeam())
        simimports_Get()->addPing(dest->x >> 16, dest->y >> 16, teammgr_GetTeamColor(e->team));
}

/*
==============
Fading effects and markers
==============
*/
static float Clamp01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

// Fades in by 0.05 every 5 frames, holds, then fades out so that it vanishes as its lifetime ends.
static void DeadSplat(DCB* r, int event) {
    if (event != AIEVENT_CALLBACK || !r->extra) return;
    DCBExtra* e = r->extra;
    if (!(e->effectState & kStarted)) {
        e->effectState = kStarted | kPhaseA;
        e->effectRate = 0.05f;
        e->callbackCountdown = 5;
        return;
    }
    if (e->effectState & kPhaseA) {
        SetOpacity(r, Clamp01(r->fade + e->effectRate));
        e->callbackCountdown = 5;
        if (r->fade < 1.0f) return;
        int32_t rem = Remaining(r);
        int32_t span = rem < 500 ? rem : 500;
        // The fade-out takes the last 500 frames, or all that is left if less. With 2000 frames
        // remaining and full opacity, it waits 1500 and then takes off 1 / 100 every 5 frames.
        // Under 5 frames, a single step takes it all.
        e->effectRate = span >= 5 ? r->fade / ((float)span / 5.0f) : r->fade;
        e->callbackCountdown = AtLeast1(rem - span);
        e->effectState = kStarted | kPhaseB;
        return;
    }
    SetOpacity(r, Clamp01(r->fade - e->effectRate));
    e->callbackCountdown = r->fade > 0.0f ? 5 : 0;
}

static void DeadMount(DCB* r, int event) {
    if (event != AIEVENT_CALLBACK || !r->extra) return;
    DCBExtra* e = r->extra;
    if (!(e->effectState & kStarted)) {
        e->effectState = kStarted;
        int32_t rem = Remaining(r);
        // One even fade over the whole remaining life: with 300 frames left the rate is 1/30, and
        // 30 callbacks of 10 frames use them up.
        e->effectRate = rem > 0 ? 1.0f / ((float)rem * 0.1f) : 1.0f;
    } else {
        SetOpacity(r, Clamp01(r->fade - e->effectRate));
    }
    e->callbackCountdown = 10;
}

static void MarkerSplat(DCB* r, int event) {
    if (event != AIEVENT_CALLBACK || !r->extra) return;
    DCBExtra* e = r->extra;
    e->callbackCountdown = 10;
    if (r->flags & DCBF_DYING) {
        SetOpacity(r, Clamp01(1.0f - (float)(e->deathFrames / 500)));
        if (e->deathFrames > 500) End(r);
        return;
    }
    int32_t s, c;
    // The shift wraps every 256 frames, so the pulse repeats with that period. It follows the game
    // frame rather than the marker's age, so all such markers pulse in step, between 0.6 and 1.0.
    imath_SinCos((uint32_t)dcbs_GetGameFrame() << 24, &s, &c);
    SetOpacity(r, 0.8f + 0.2f * ((float)s / 65536.0f));
}

static void HoETarget(DCB* r, int event) {
    if (event != AIEVENT_CALLBACK || !r->extra) return;
    DCBExtra* e = r->extra;
    if (!(e->effectState & kStarted)) {
        e->effectState = kStarted;
        movfunc_StartShake(SourceOf(r), 0.05f, 500, 0);
        int32_t c = Remaining(r);
        // Holds for 60 percent of the remaining life and fades over the rest, one step per frame.
        // With 200 frames left it waits 120 and spreads the fade over 80.
        int32_t d = (int32_t)((float)c * 0.6f);
        e->effectRate = c - d > 0 ? r->fade / (float)(c - d) : r->fade;
        e->callbackCountdown = AtLeast1(d);
        return;
    }
    SetOpacity(r, Clamp01(r->fade - e->effectRate));
    e->callbackCountdown = r->fade > 0.0f ? 1 : 0;
}

static void BbBTarget(DCB* r, int event) {
    if (event != AIEVENT_CALLBACK || !r->extra) return;
    DCBExtra* e = r->extra;
    if (!(e->effectState & kStarted)) {
        e->effectState = kStarted | kPhaseA;
        SetOpacity(r, 0.0f);
        e->effectRate = 1.0f / 30.0f;
        e->callbackCountdown = 1;
        return;
    }
    if (e->effectState & kPhaseA) {
        SetOpacity(r, Clamp01(r->fade + e->effectRate));
        e->callbackCountdown = 1;
        if (r->fade >= 1.0f) {
            e->effectState = kStarted | kPhaseB;
            // The fade-out uses the same rate of 1/30 but steps every 5 frames, so it needs 30 * 5
            // = 150 frames, the amount kept back here.
            e->callbackCountdown = AtLeast1(Remaining(r) - 150);
        }
        return;
    }
    SetOpacity(r, Clamp01(r->fade - e->effectRate));
    e->callbackCountdown = 5;
}

static void BuildingDestruc(DCB* r, int event) {
    if (event != AIEVENT_CALLBACK || !r->extra) return;
    DCBExtra* e = r->extra;
    if (!(e->effectState & kStarted)) {
        e->effectState = kStarted;
        int32_t timer = (int32_t)((float)Remaining(r) * 0.75f);
        // The fade takes the last quarter in steps of 10 frames. Started at age 0 with a lifetime
        // of 400, it waits 300, the span is 10 steps and each takes off 0.1.
        float span = (float)(e->lifetime - timer) * 0.1f;
        e->effectRate = span > 0.0f ? 1.0f / span : 1.0f;
        e->callbackCountdown = AtLeast1(timer);
        return;
    }
    SetOpacity(r, Clamp01(r->fade - e->effectRate));
    e->callbackCountdown = 10;
}

static void ICTarget(DCB* r, int event) {
    if (event != AIEVENT_CALLBACK || !r->extra) return;
    DCBExtra* e = r->extra;
    if (!(e->effectState & kStarted)) {
        e->effectState = kStarted;
        // A fortieth of the starting opacity per step; 40 steps of 5 frames fill the 200 frames
        // kept back below.
        e->effectRate = r->fade * 0.025f;
        e->callbackCountdown = AtLeast1(Remaining(r) - 200);
        return;
    }
    SetOpacity(r, Clamp01(r->fade - e->effectRate));
    e->callbackCountdown = 5;
}

static void SetShadeAlpha(DCB* o, float opacity) {
    SetOpacity(o, opacity);
    objview_SetShadeAlpha(dcbs_GetViewIndex(o), opacity);
}

static void EvacTarget(DCB* r, int event) {
    if (event != AIEVENT_CALLBACK || !r->extra) return;
    DCBExtra* e = r->extra;
    DCB* source = SourceOf(r);
    if (!source) {
        e->callbackCountdown = 0;
        return;
    }
    if (!(e->effectState & kStarted)) {
        e->effectState = kStarted | kPhaseA;
        float frames = r->def ? r->def->var01 * 50.0f : 0.0f;
        // The opacity changed here is the source's, not the effect's own, so the starting value is
        // kept to bring the source back to exactly that.
        e->effectSaved = source->fade;
        e->effectRate = frames > 0.0f ? source->fade / frames : source->fade;
        e->callbackCountdown = 10;
        return;
    }
    if (e->effectState & kPhaseA) {
        SetShadeAlpha(source, source->fade - e->effectRate);
        e->callbackCountdown = 10;
        if (source->fade > 0.0f) return;
        int32_t rem = Remaining(r);
        // The return is spread over what is left of the effect's life, one step per frame: from 0
        // to a saved opacity of 1.0 with 100 frames left, each adds 0.01.
        e->effectRate = rem > 0 ? e->effectSaved / (float)rem : e->effectSaved;
        e->effectState = kStarted | kPhaseB;
        e->callbackCountdown = 1;
        return;
    }
    float o = source->fade + e->effectRate;
    SetShadeAlpha(source, o > e->effectSaved ? e->effectSaved : o);
    e->callbackCountdown = source->fade < e->effectSaved ? 1 : 0;
}

// Repair and construction marks end with the work they show.
static void WatchSource(DCB* r, int event, bool repair) {
    if (event != AIEVENT_CALLBACK || !r->extra) return;
    DCBExtra* e = r->extra;
    if (!(e->effectState & kStarted)) {
        e->effectState = kStarted;
        // The owner's id is copied once, and the later checks follow this copy.
        e->effectObject = e->ownerID;
        e->callbackCountdown = 200;
        return;
    }
    e->callbackCountdown = 200;
    DCB* s = e->effectObject ? dcbs_GetDCBByID(e->effectObject) : nullptr;
    // Looked at every 200 frames, so a mark can outlast its cause by up to that long. Only a
    // repair mark also ends when the repairing flag clears; a construction mark ends when its
    // object is gone or dying.
    bool over = !s || s->kind == 0 || (s->flags & DCBF_DYING) || (repair && !(s->flags & DCBF_REPAIRING));
    if (over) End(r);
}

static void RepairEffect(DCB* r, int event) { WatchSource(r, event, true); }
static void ConstEffect(DCB* r, int event) { WatchSource(r, event, false); }

static void AnimFadeProp(DCB* r, int event) {
    if (!r->extra) return;
    // Comes before the event test, so the animation is kept up on every event while the fade
    // advances on Callback alone.
    aifunc_SetActionAnimation(r);
    if (event != AIEVENT_CALLBACK) return;
    DCBExtra* e = r->extra;
    if (!(e->effectState & kStarted)) {
        e->effectState = kStarted;
        e->effectRate = 0.2f;
        e->callbackCountdown = AtLeast1(Remaining(r) - 50);
        return;
    }
    SetOpacity(r, Clamp01(r->fade - e->effectRate));
    e->callbackCountdown = 500;
}

// Big spells shake this machine's camera when their caster is seen.
static void CameraShakeCaster(DCB* r, int event) {
    if (event != AIEVENT_CALLBACK || !r->extra) return;
    r->extra->callbackCountdown = 0;
    const DCB* s = SourceOf(r);
    if (s && (s->flags & DCBF_IN_VIEW)) movfunc_StartShake(dcbs_GetDCBByID(DCBS_ID_CAMERA), 0.3f, 500, 0);
}

static void GranCCaster(DCB* r, int event) {
    if (event != AIEVENT_CALLBACK || !r->extra) return;
    DCBExtra* e = r->extra;
    if (!(e->effectState & kStarted)) {
        e->effectState = kStarted;
        e->effectObject = e->ownerID;
        e->callbackCountdown = 5;
        return;
    }
    const DCB* s = e->effectObject ? dcbs_GetDCBByID(e->effectObject) : nullptr;
    // Looks again every 5 frames for as long as the source is casting. A source that has vanished
    // counts as finished, so the stored targets are shaken then too.
    if (s && s->kind != 0 && s->extra && s->extra->actionState == ASTATE_CASTING) {
        e->callbackCountdown = 5;
        return;
    }
    e->callbackCountdown = 0;
    float amplitude = r->def ? r->def->var01 * 0.1f : 0.0f;
    int n = StoredTargets(e);
    for (int i = 0; i < n; i++) movfunc_StartShake(Lookup(e->gatheredTargets[i]), amplitude, 500, 3);
}

// The names are the keys the functions are registered under, so their spelling has to stay as it
// is. The strings are literals and outlive this local table. Two of the names share one camera
// shake function.
void aiobject_Register(void) {
    BuildDamageTable();
    struct {
        const char* name;
        AIFunc fn;
    } const table[] = {
        {"Building", aifunc_BuildingFunc},
        {"Trap", aifunc_TrapFunc},
        {"Dummy", aifunc_DummyFunc},
        {"Sound", aifunc_SoundFunc},
        {"Projectile", aifunc_ProjectileFunc},
        {"PlatMine", aifunc_PlatMineFunc},
        {"ProxyCaster", aifunc_ProxyCasterFunc},
        {"WarpGate", aifunc_WarpGateFunc},
        {"DeadSplat", DeadSplat},
        {"DeadMount", DeadMount},
        {"MarkerSplat", MarkerSplat},
        {"HoETarget", HoETarget},
        {"BbBTarget", BbBTarget},
        {"BuildingDestruc", BuildingDestruc},
        {"ICTargetFunc", ICTarget},
        {"EvacTarget", EvacTarget},
        {"RepairEffect", RepairEffect},
        {"ConstEffect", ConstEffect},
        {"AnimFadeProp", AnimFadeProp},
        {"DragRCaster", CameraShakeCaster},
        {"LigtBCaster", CameraShakeCaster},
        {"GranCCaster", GranCCaster},
    };
    for (const auto& t : table) aifunc_RegisterAIFunc(t.name, t.fn);
}
