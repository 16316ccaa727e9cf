// The particle pool and its update.
//
// The draw and free lists are rebuilt by every update (at most every 25 ms)
// and sized to the whole pool. A particle added by hand goes into a free
// record and is seen by the draw list only from the next update on. Taking
// and adding stop one short of the free list's end.
#include "shared/world/phandler.h"

#include <cstring>

#include "shared/world/pdef.h"
#include "shared/world/worldint.h"

namespace {

// The state behind all functions here. The lists point into the pool, and their contents hold only
// until the next update. Between updates particles that start are added to the draw list, and
// those that end on a step are added to the free list, so both counts can grow.
struct PHandlerData {
    Particle pool[PHANDLER_MAX_PARTICLES];
    Particle* drawList[PHANDLER_MAX_PARTICLES];
    Particle* freeList[PHANDLER_MAX_PARTICLES];
    int drawCount, freeCount, freeCursor;
    PHandlerTimeFn timeSource;
    const void* view;
    uint32_t clock;
    float camera[3];
    int unitViewOnly;
    int updates;
};
PHandlerData handler;

// Clearing the record also sets alive to 0, which is what makes it free. The factors become 1 so
// that a record filled in by hand is not scaled to nothing.
void Defaults(Particle* p) {
    memset(p, 0, sizeof *p);
    p->colour = PHANDLER_FREE_COLOUR;
    p->scale = p->effectSize = p->effectVisibility = p->size = 1.0f;
    p->v[0] = 0.0f, p->v[1] = 1.0f, p->v[2] = 0.0f, p->v[3] = 1.0f;
    p->u[0] = 1.0f, p->u[1] = 1.0f, p->u[2] = 0.0f, p->u[3] = 0.0f;
}

// With the clock at 0 the next update normally sees a long time gone by and rebuilds the free list
// at once. The pool is empty, so nothing ages by that time.
void ClearPool(void) {
    for (Particle& p : handler.pool) memset(&p, 0, sizeof p);
    handler.drawCount = handler.freeCount = handler.freeCursor = 0;
    handler.clock = 0;
}

// The emitter's count must be lowered before the defaults wipe the pointer to it. The count can
// already be 0 here, because releasing an emitter clears it while some of its particles live on.
void End(Particle* p) {
    if (p->emitter && !(p->flags & PARTICLE_UNCOUNTED) && p->emitter->liveParticles > 0) p->emitter->liveParticles--;
    Defaults(p);
}

void UpdateParticle(Particle* p, int32_t elapsed, float seconds);

uint32_t SubFlags(const Particle* p) {
    const ParticleDef* def = p->definition;
    // The count in a definition may exceed the array, so both limits are tested. Without a valid
    // sub-effect the particle simply has no flags.
    if (!def || p->subEffect < 0 || p->subEffect >= def->subEffectCount || p->subEffect >= PDEF_MAX_SUBEFFECTS)
        return 0;
    return def->subEffects[p->subEffect].flags;
}

}  // namespace

void phandler_Init(void) {
    handler.timeSource = nullptr;
    handler.view = nullptr;
    handler.unitViewOnly = 0;
    ClearPool();
}

void phandler_SetTimeSource(PHandlerTimeFn source) { handler.timeSource = source; }
int32_t phandler_GetTime(void) { return handler.timeSource ? handler.timeSource() * 20 : 0; }
void phandler_SetView(const void* view) { handler.view = view; }
const void* phandler_GetView(void) { return handler.view; }
void phandler_ResetAll(void) { ClearPool(); }
int phandler_GetUpdateCount(void) { return handler.updates; }
void phandler_SetUnitViewOnly(int on) { handler.unitViewOnly = on ? 1 : 0; }
int phandler_GetUnitViewOnly(void) { return handler.unitViewOnly; }
const float* phandler_GetCameraPosition(void) { return handler.camera; }

// The camera is stored even when the call returns early for lack of elapsed time.
void phandler_Update(const float cameraPosition[3]) {
    if (cameraPosition) memcpy(handler.camera, cameraPosition, sizeof handler.camera);
    uint32_t now = (uint32_t)phandler_GetTime();
    // The clock is left alone here, so short steps add up until they suffice. The unsigned
    // difference stays right when the time wraps round.
    if (now - handler.clock < (uint32_t)PHANDLER_UPDATE_MS) return;
    int32_t elapsed = (int32_t)(now - handler.clock);
    handler.clock = now;
    handler.updates++;
    // Emptied before the loop because UpdateParticle appends to both: survivors to the draw list,
    // ended ones to the free list.
    handler.drawCount = handler.freeCount = 0;
    const float seconds = (float)elapsed / 1000.0f;  // once, not once a particle
    for (Particle& p : handler.pool) {
        if (p.alive)
            UpdateParticle(&p, elapsed, seconds);
        else
            handler.freeList[handler.freeCount++] = &p;
    }
    handler.freeCursor = 0;
}

// Moves one particle outside the regular update. SetUpParticle uses it to bring a new particle to
// its starting age; an elapsed time of 0 still samples its size and colour and lists it for
// drawing.
void phandler_UpdateParticle(Particle* p, int32_t elapsed, const float cameraPosition[3]) {
    (void)cameraPosition;
    UpdateParticle(p, elapsed, (float)elapsed / 1000.0f);
}

namespace {
// Ages and moves one particle, then samples its look for the new age. Every call ends with the
// particle on exactly one list, as long as that list has room.
void UpdateParticle(Particle* p, int32_t elapsed, float seconds) {
    p->age += elapsed;
    if (p->age >= p->lifetime) {
        End(p);
        if (handler.freeCount < PHANDLER_MAX_PARTICLES) handler.freeList[handler.freeCount++] = p;
        return;
    }
    for (int k = 0; k < 3; k++) p->position[k] += p->velocity[k] * seconds;
    uint32_t sf = SubFlags(p);
    ParticleEmitter* e = p->emitter;
    if ((sf & PSUB_ATTACHED_TO_EMITTER) && e) {
        // An attached particle sits at the emission point, which replaces the movement just added
        // from its velocity.
        memcpy(p->position, e->emission, sizeof p->position);
        float d[3] = {e->target[0] - e->position[0], e->target[1] - e->position[1], e->target[2] - e->position[2]};
        // 900 is the square of 30: a target 31 away from the emitter gives 961 and is pulled to
        // the particle's position, while one at 30 stays.
        if ((int)(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) > 900) memcpy(e->target, p->position, sizeof e->target);
        // A target x of 0 is taken as no target, and the particle keeps its old attachment.
        if (e->target[0] != 0.0f) memcpy(p->attach, e->target, sizeof p->attach);
    }
    const ParticleDef* def = p->definition;
    if ((p->flags & PARTICLE_CYCLING) && def && p->subEffect >= 0 && p->subEffect < PDEF_MAX_SUBEFFECTS) {
        int frames = def->subEffects[p->subEffect].frameCount;
        if (frames > 0) {
            p->frameTicks++;
            // Counts updates, not milliseconds: with a frame rate of 2 the frame changes on every
            // third update.
            if (p->frameTicks > p->frameRate) {
                p->frame = (int16_t)(p->frame + 1 > frames - 1 ? 0 : p->frame + 1);
                p->frameTicks = 0;
                // Frame 3 of 4 covers 0.75 to 1.
                float s = 1.0f / (float)frames, f = (float)p->frame * s;
                p->u[0] = f + s, p->u[1] = f + s, p->u[2] = f, p->u[3] = f;
            }
        }
    }
    // The particle follows its emitter's strength only while the entry still runs the same start.
    // After that it keeps its last dimming.
    if (e && p->emitterSerial != 0 && pemitter_IsHeld(e, p->emitterSerial)) p->dim = 1.0f - e->strength;
    if (def && p->subEffect >= 0 && p->subEffect < def->subEffectCount) {
        float t = p->lifetime > 0 ? (float)p->age / (float)p->lifetime : 0.0f;
        // An effect visibility of 0.8 with a dimming of 0.25 gives 0.6.
        float visibility = p->effectVisibility * (1.0f - p->dim);
        p->size = pdef_SampleSize(def, t, p->subEffect) * p->effectSize;
        if (sf & PSUB_NO_CYCLE_COLOR)
            p->colour = pdef_SampleAlphaOnly(def, t, p->subEffect, p->colour, visibility);
        else
            p->colour = pdef_SampleColorOverLife(def, t, p->subEffect, visibility);
        p->weight = pdef_SampleWeight(def, t, p->subEffect) * p->scale;
        p->spin = pdef_SampleSpin(def, t, p->subEffect);
    }
    // The weight acts as downward acceleration: a weight of 2 over half a second takes 1 off the
    // upward speed.
    p->velocity[2] -= seconds * p->weight;
    p->position[2] += seconds * p->velocity[2];
    if (handler.drawCount < PHANDLER_MAX_PARTICLES) handler.drawList[handler.drawCount++] = p;
}

}  // namespace

// Clears only the flags; the other fields keep what they held. The record is not alive yet, so one
// that the caller never fills in is listed as free again by the next update.
Particle* phandler_TakeFree(void) {
    if (handler.freeCursor >= handler.freeCount - 1) return nullptr;
    Particle* p = handler.freeList[handler.freeCursor++];
    p->flags = 0;
    return p;
}

// Copies the whole record, so its alive field must be set or the next update treats it as free;
// phandler_InitParticle sets it. With no room left nothing is copied and the cursor comes back
// unchanged.
int phandler_AddParticle(const Particle* record) {
    if (!record || handler.freeCount == 0) return 0;
    if (handler.freeCursor >= handler.freeCount - 1) return handler.freeCursor;
    *handler.freeList[handler.freeCursor++] = *record;
    return handler.freeCursor;
}

void phandler_InitParticle(Particle* record) {
    if (!record) return;
    Defaults(record);
    record->lifetime = 1000;
    record->alive = 1;
}

// Ends only single and stretched particles; the others live out their time. Ended records stay on
// the draw list with alive at 0 until the next update, so code that walks the list has to test for
// that.
void phandler_KillEmitterParticles(ParticleEmitter* emitter) {
    if (!emitter || emitter->liveParticles <= 0) return;
    for (int i = 0; i < handler.drawCount; i++) {
        Particle* p = handler.drawList[i];
        if (p->emitter != emitter || !p->alive) continue;
        if (!(SubFlags(p) & (PSUB_SINGLE | PSUB_WORLD_3D))) continue;
        End(p);
    }
}

Particle* phandler_GetParticle(int index) {
    return index >= 0 && index < PHANDLER_MAX_PARTICLES ? &handler.pool[index] : nullptr;
}
int phandler_GetDrawCount(void) { return handler.drawCount; }
// Tests against the draw count, not the array size, because entries beyond it are left over from
// earlier updates.
Particle* phandler_GetDrawn(int index) {
    return index >= 0 && index < handler.drawCount ? handler.drawList[index] : nullptr;
}
Particle* const* phandler_GetDrawList(void) { return handler.drawList; }
// Includes the records already taken since the last update.
int phandler_GetFreeCount(void) { return handler.freeCount; }

void phandler_SetVector3(float* v, float x, float y, float z) { v[0] = x, v[1] = y, v[2] = z; }
// Works one component at a time, so the output may be one of the inputs; the same goes for the two
// functions below.
void phandler_AddVector3(float* out, const float* a, const float* b) {
    for (int k = 0; k < 3; k++) out[k] = a[k] + b[k];
}
void phandler_SubVector3(float* out, const float* a, const float* b) {
    for (int k = 0; k < 3; k++) out[k] = a[k] - b[k];
}
void phandler_ScaleVector3(float* out, const float* a, float s) {
    for (int k = 0; k < 3; k++) out[k] = a[k] * s;
}
