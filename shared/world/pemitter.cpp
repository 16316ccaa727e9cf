// Particle emitters.
//
// The free and live lists are rebuilt by every update and sized to the whole
// pool, so every live emitter's clock advances even with all 1000 in use.
// Creation takes entries of the free list the last update built; the cursor
// stops one short of the list's end, so between two updates at most all but
// one of the free emitters are handed out, and right after a reset (empty
// list) creation fails until the next update.
//
// Particles are only seen: the random numbers here come from stream 0, never
// the simulation's stream.
#include "shared/world/pemitter.h"

#include <strings.h>
#include <cmath>
#include <cstring>

#include "shared/core/matrix.h"
#include "shared/core/rand.h"
#include "shared/world/pdef.h"
#include "shared/world/phandler.h"

namespace {

constexpr float kPi = 3.14159265358979f;
// Angles are 32-bit fractions of a full turn, so 2 to the power 32 is one whole circle:
// 1073741824, a quarter of that, becomes pi / 2.
constexpr float kAngleToRadians = 2.0f * kPi / 4294967296.0f;

// The state that the functions here share. Entries never move and the two lists only point at
// them, so a pointer from pemitter_Create still points into the pool after a release, though the
// entry may by then run another effect. The hooks may be null, and each use tests for that first.
struct PEmitterData {
    ParticleEmitter pool[PEMITTER_MAX];
    ParticleEmitter* freeList[PEMITTER_MAX];
    ParticleEmitter* liveList[PEMITTER_MAX];
    int freeCount, liveCount, freeCursor;
    int hidden;
    int portrait;
    PEmitterTimeFn timeSource;
    PEmitterHeightFn groundHeight;
    PEmitterViewTestFn viewTest;
    PEmitterAxisFn cameraAxis;
    int32_t clock;
    int updates;
    uint32_t serial;  // the last start's; kept across resets
};
PEmitterData emitters;

// Turns the source's ticks into milliseconds at 20 ms a tick, so 50 ticks are 1000 ms. Without a
// source the time stays 0 and no emitter ages.
int32_t Now(void) { return emitters.timeSource ? emitters.timeSource() * 20 : 0; }

// Works in whole thousandths: a remainder of 250 gives 0.25, and 1.0 itself is not reached.
float Random01(void) { return (float)(rand_Rand(0) % 1000) * 0.001f; }

// A paused, hidden or delayed emitter still counts as live, because those conditions are flags or
// a countdown and not states.
int IsLive(const ParticleEmitter* e) { return e->state == PEMITTER_TIMED || e->state == PEMITTER_LOOPING; }

// The counts go to zero together with the pool, so no list entry can lead the next update to an
// emitter from before the clear.
void ClearPool(void) {
    memset(emitters.pool, 0, sizeof emitters.pool);
    for (ParticleEmitter& e : emitters.pool) e.state = PEMITTER_FREE;
    emitters.freeCount = emitters.liveCount = emitters.freeCursor = 0;
}

// Copies the current mode into one emitter. Changing the mode does not touch running emitters;
// each picks it up when it is next created or placed.
void PortraitFlag(ParticleEmitter* e) {
    if (emitters.portrait)
        e->flags |= PEMITTER_PORTRAIT;
    else
        e->flags &= ~PEMITTER_PORTRAIT;
}

// Gives a unit vector in the horizontal plane. The angle itself is kept too, because flat
// particles add it to their own heading in SetUpParticle.
void DirectionFromAngle(ParticleEmitter* e, uint32_t angle) {
    float a = (float)angle * kAngleToRadians;
    e->direction[0] = cosf(a);
    e->direction[1] = sinf(a);
    e->direction[2] = 0.0f;
    e->direction[3] = 0.0f;
    e->angle = angle;
}

// The 0.2 keeps the point just above the ground. Without a height hook the ground counts as level
// at 0.
float GroundZ(float x, float y) { return emitters.groundHeight ? emitters.groundHeight(x, y, 0) + 0.2f : 0.2f; }

// Works out where the next particles start from the definition's shape flags. The first flag that
// matches wins, so the order of the tests matters when a definition carries several. The ellipse
// and the plain case set their own height and return early; the others fall through to the ground
// height at the end.
void EmissionPoint(ParticleEmitter* e) {
    const ParticleDef* def = e->definition;
    float x = e->position[0], y = e->position[1];
    float r = def ? def->moveRadius : 1.0f;
    uint32_t flags = def ? def->flags : 0;
    // The share of the whole lifetime, which for a looping emitter means 65536000 ms and not the
    // 2000 ms loop of pemitter_GetLifeFraction. A lifetime of 0 gives 0 and avoids the division.
    float life = e->lifetime > 0 ? (float)e->elapsed / (float)e->lifetime : 0.0f;
    if (flags & PDEF_MOVE_CYLINDER) {
        // One trip round the circle in a lifetime: at a quarter of it the point is at (x, y + r).
        float a = life * 2.0f * kPi;
        e->emission[0] = x + r * cosf(a);
        e->emission[1] = y + r * sinf(a);
    } else if (flags & PDEF_EMIT_LINE) {
        e->emission[0] = x + pemitter_RandomSigned() * r;
        e->emission[1] = y + pemitter_RandomSigned() * r;
    } else if (flags & PDEF_EMIT_SPIRAL) {
        // c runs from 0 to 3 and serves as both the number of turns and the distance. Halfway
        // through the life c is 1.5, which puts the point at x - 1.5 r after one and a half turns.
        float c = 3.0f * life;
        e->emission[0] = x + c * cosf(2.0f * kPi * c) * r;
        e->emission[1] = y + c * sinf(2.0f * kPi * c) * r;
    } else if (flags & PDEF_EMIT_CIRCLE) {
        // Each axis gets its own random number, so the points fill a square whose half side grows
        // from 0 at the start to r at the end of the life.
        e->emission[0] = x + pemitter_RandomSigned() * r * life;
        e->emission[1] = y + pemitter_RandomSigned() * r * life;
    } else if (flags & PDEF_EMIT_ELLIPSE) {
        // The radius follows the key track over the life, and the point lies on the ring of that
        // radius, at the emitter's own height.
        float f = pdef_SampleXRad(def, pemitter_GetLifeFraction(e));
        float offset[2];
        pemitter_RandomCircleOffset(f, offset);
        e->emission[0] = x + offset[0];
        e->emission[1] = y + offset[1];
        e->emission[2] = e->position[2];
        return;
    } else {
        memcpy(e->emission, e->position, sizeof e->emission);
        return;
    }
    e->emission[2] = GroundZ(e->emission[0], e->emission[1]);
}

// Fills a record taken from the free list for sub-effect i, as particle j of n. Most tracks are
// read at their first key only, since the closing call to phandler_UpdateParticle samples size,
// colour, weight and spin for the particle's age.
void SetUpParticle(ParticleEmitter* e, Particle* p, int i, int j, int n, int32_t ageOffset) {
    ParticleDef* def = e->definition;
    const ParticleSubEffect* sub = &def->subEffects[i];
    uint32_t sf = sub->flags;
    // One random number serves both speed and lifetime, so the two variations of a particle go
    // together.
    float rho = Random01();

    // Position.
    if ((def->flags & PDEF_EMIT_AT_POINTS) && def->emitAtPoints != 0 && n > 0) {
        float t = pemitter_GetLifeFraction(e);
        // Spreads the particles evenly round the emission point: with n = 4 they sit at 0, 90, 180
        // and 270 degrees. The x and y radii come from separate tracks, so the ring can be an
        // ellipse.
        float a = (float)j * 360.0f / (float)n * kPi / 180.0f;
        const ParticleKeyTrack* xr = &def->tracks[PDEF_XRAD];
        const ParticleKeyTrack* yr = &def->tracks[PDEF_YRAD];
        p->position[0] = e->emission[0] + pdef_SampleKeyTrack(t, xr->keys, xr->count) * def->radiusFactor * cosf(a);
        p->position[1] = e->emission[1] + pdef_SampleKeyTrack(t, yr->keys, yr->count) * def->radiusFactor * sinf(a);
        p->position[2] = e->emission[2];
    } else if (e->flags & PEMITTER_BEAM) {
        // The starting point runs along the beam once every 300 ms: at 450 ms the remainder is
        // 150, which is the middle. It wraps just before the target.
        float f = (float)(e->elapsed % 300) / 300.0f;
        for (int k = 0; k < 3; k++) p->position[k] = e->position[k] + f * (e->target[k] - e->position[k]);
    } else {
        memcpy(p->position, e->emission, sizeof p->position);
    }

    // Direction.
    float alpha = def->tracks[PDEF_EMISSION_ANGLE].keys[0].value +
                  pemitter_RandomSigned() * def->tracks[PDEF_EMISSION_RANGE].keys[0].value;
    // The tracks hold degrees. An angle of 90 with a range of 10 gives roughly 80 to 100.
    float alphaRad = alpha * kPi / 180.0f;
    float emitterAngle = (float)e->angle * kAngleToRadians;
    float d[3];
    // Picks the heading. Its length is not evened out afterwards and goes into the velocity: with
    // a speed of 2, a unit direction gives 10 for a jet and 26 for a beam.
    if (def->flags & PDEF_ALIGN_MOVEMENT) {
        float a = alphaRad;
        if ((def->flags & PDEF_EMIT_ZVECTOR) && (sf & PSUB_WORLD_FLAT)) a += emitterAngle;
        phandler_SetVector3(d, cosf(a), sinf(a), 0.0f);
    } else if (def->flags & PDEF_JET) {
        phandler_SetVector3(d, e->direction[0] * 5.0f, e->direction[1] * 5.0f, e->direction[2] * 5.0f);
    } else if (e->flags & PEMITTER_BEAM) {
        phandler_SetVector3(d, e->direction[0] * 13.0f, e->direction[1] * 13.0f, e->direction[2] * 13.0f);
    } else {
        float side[3] = {1.0f, 0.0f, 0.0f};
        if (emitters.cameraAxis) emitters.cameraAxis(side);
        float c = cosf(alphaRad), s = sinf(alphaRad);
        // Turns from the camera's side axis towards straight up: at 0 degrees the particle leaves
        // sideways, at 90 it rises.
        phandler_SetVector3(d, side[0] * c, side[1] * c, side[2] * c + s);
    }
    memcpy(p->direction, d, sizeof d);
    float speed = e->scale * def->speedFactor *
                  (sub->tracks[PSUB_VELOCITY].keys[0].value + sub->tracks[PSUB_VELOCITY_VAR].keys[0].value * rho);
    phandler_ScaleVector3(p->velocity, d, speed);

    // Drawing kind and texture coordinates.
    p->flags &= PARTICLE_UNCOUNTED;
    if (sf & PSUB_WORLD_FLAT) p->flags |= PARTICLE_FLAT;
    if (sf & PSUB_WORLD_3D) p->flags |= PARTICLE_STRETCHED;
    if (sf & PSUB_WORLD_SPLAT) p->flags |= PARTICLE_SPLAT;
    if (sf & PSUB_WORLD_VERTICAL) p->flags |= PARTICLE_UPRIGHT;
    // The random bit is drawn only when the fixed flip is off and the random one is on.
    int flipY = (sf & PSUB_FLIP_Y) || ((sf & PSUB_RANDOM_FLIP_Y) && (rand_Rand(0) & 1));
    int flipX = (sf & PSUB_FLIP_X) || ((sf & PSUB_RANDOM_FLIP_X) && (rand_Rand(0) & 1));
    float v0 = flipY ? 1.0f : 0.0f, v1 = flipY ? 0.0f : 1.0f;
    p->v[0] = v0, p->v[1] = v1, p->v[2] = v0, p->v[3] = v1;
    float uLow = 0.0f, uHigh = 1.0f;
    p->frame = 0;
    p->frameTicks = 0;
    p->frameRate = 0;
    if ((sf & PSUB_FRAME_ANIMATION) && sub->frameCount > 0) {
        int frame;
        if (sf & PSUB_RANDOM_START_FRAME) {
            frame = rand_Rand(0) % sub->frameCount;
        } else {
            // The frame counter belongs to the emitter and is shared by its sub-effects. One with
            // more frames may have left it too high for this one, hence the return to frame 0
            // below.
            frame = e->nextFrame;
            e->nextFrame = (int16_t)(e->nextFrame + 1 >= sub->frameCount ? 0 : e->nextFrame + 1);
            if (frame >= sub->frameCount) frame = 0;
        }
        p->flags |= PARTICLE_FRAMED;
        p->frame = (int16_t)frame;
        // Frames lie side by side in the texture: frame 2 of 8 covers 0.25 to 0.375.
        uLow = (float)frame / (float)sub->frameCount;
        uHigh = (float)(frame + 1) / (float)sub->frameCount;
    } else if ((sf & PSUB_CYCLE_FRAME_ANIMATION) && sub->frameCount > 0) {
        p->flags |= PARTICLE_CYCLING;
        p->frameRate = sub->frameRate;
        // A cycling particle starts on the first frame; the particle update moves it on from
        // there.
        uHigh = 1.0f / (float)sub->frameCount;
    }
    // Exchanging the two edges mirrors the picture without touching its position.
    if (flipX) {
        float t = uLow;
        uLow = uHigh;
        uHigh = t;
    }
    // The same corner order as a free record's coordinates (1, 1, 0, 0).
    p->u[0] = uHigh, p->u[1] = uHigh, p->u[2] = uLow, p->u[3] = uLow;

    // Size, life, rotation, colour.
    p->size = def->sizeFactor * sub->tracks[PSUB_SIZE].keys[0].value * def->tracks[PDEF_SIZE].keys[0].value;
    p->effectSize = 1.0f;
    p->effectVisibility = 1.0f;
    p->scale = e->scale;
    if (e->lifetime != 0) {
        // A looping emitter runs through its size and visibility tracks every 4000 ms here: at
        // 5000 ms the remainder is 1000, so t is 0.25. The sampled values stay with the particle
        // for its whole life and scale what the update computes.
        float t = e->state == PEMITTER_LOOPING ? (float)(e->elapsed % 4000) * 0.00025f : pemitter_GetLifeFraction(e);
        p->effectSize = pdef_SampleEffectSize(def, t) * e->scale;
        const ParticleKeyTrack* vis = &def->tracks[PDEF_VISIBILITY];
        p->effectVisibility = pdef_SampleKeyTrack(t, vis->keys, vis->count);
    }
    // In milliseconds. If the result does not exceed ageOffset, the closing update ends the
    // particle at once.
    p->lifetime =
        (int32_t)rintf(def->tracks[PDEF_LIFE].keys[0].value * def->lifeFactor *
                       (sub->tracks[PSUB_LIFE].keys[0].value + sub->tracks[PSUB_LIFE_VAR].keys[0].value * rho));
    p->age = 0;
    p->alive = 1;
    if (sf & PSUB_RANDOM_ANGLE) {
        p->rotation = (float)(rand_Rand(0) % 1000) * (2.0f * kPi / 1000.0f);
    } else if (sf & PSUB_ANGLE_ALIGN) {
        // Uses the same random angle as the direction above, so the picture lines up with the way
        // the particle moves.
        float a = alphaRad;
        if (sf & PSUB_WORLD_FLAT) {
            if (def->flags & PDEF_EMIT_ZVECTOR) a += emitterAngle;
            a += kPi;
        }
        p->rotation = a;
    } else {
        p->rotation = (180.0f - (float)sub->angle) * kPi / 180.0f;
    }
    p->spin = 0.0f;
    // This colour is kept for life and only its alpha changes later. In the other two cases the
    // update replaces the colour with a sampled one.
    if (sf & PSUB_NO_CYCLE_COLOR) {
        p->colour = pdef_SampleColor(def, i);
    } else if (sub->color.count > 0) {
        const ParticleColorKey* k = &sub->color.keys[0];
        float a = sub->alpha.count > 0 ? sub->alpha.keys[0].value : k->a;
        // Turns 0..1 into a byte, rounded and clamped: 0.5 becomes 128, and anything from 1.0 up
        // becomes 255. The clamp keeps a channel from spilling into its neighbour when they are
        // packed with alpha on top.
        auto ch = [](float x) {
            float v = rintf(x * 255.0f);
            return v <= 0.0f ? 0u : v >= 255.0f ? 255u : (uint32_t)v;
        };
        p->colour = ch(a) << 24 | ch(k->r) << 16 | ch(k->g) << 8 | ch(k->b);
    } else {
        p->colour = 0xFFFFFFFFu;
    }
    memcpy(p->reference, sub->reference, sizeof p->reference);
    p->material = sub->shapeMaterial;
    p->definition = def;
    p->emitter = e;
    p->emitterSerial = e->serial;
    // The complement of the strength: at 0.25 the particle is dimmed by 0.75.
    p->dim = 1.0f - e->strength;
    p->subEffect = (int16_t)i;
    p->text[0] = 0;
    memcpy(p->attach, e->target, sizeof p->attach);
    // This must come last, as it needs the finished record. It moves the particle on by ageOffset
    // and puts it on the draw list, so it can be drawn before the next pool update. If its life is
    // already over, the record goes back to the free list.
    phandler_UpdateParticle(p, ageOffset, phandler_GetCameraPosition());
}

// Starts the particles that are due for one emitter. The early returns come before the catch-up
// flag is cleared, so an emitter that is paused or still delayed keeps its catch-up for later.
void Emit(ParticleEmitter* e) {
    ParticleDef* def = e->definition;
    if (!def) return;
    if (e->flags & (PEMITTER_PAUSED | PEMITTER_HIDDEN | PEMITTER_WAITING)) return;
    if (e->delay > 0) return;
    if (e->strength <= 0.0f) return;
    // Catching up runs ten passes whose particles are aged 0, 100, up to 900 ms, so the effect
    // looks as if it had been running for the last second.
    int passes = (e->flags & PEMITTER_CATCH_UP) ? 10 : 1;
    int catchUp = passes > 1;
    e->flags &= ~PEMITTER_CATCH_UP;
    float t = pemitter_GetLifeFraction(e);
    int count = def->subEffectCount > PDEF_MAX_SUBEFFECTS ? PDEF_MAX_SUBEFFECTS : def->subEffectCount;
    // An effect made of one single particle skips the interval test and is started again as soon
    // as its particle is gone.
    int oneSingle = count == 1 && (def->subEffects[0].flags & PSUB_SINGLE);
    int32_t now = Now();
    const ParticleKeyTrack* effectNumber = &def->tracks[PDEF_NUMBER];
    for (int pass = 0; pass < passes; pass++) {
        for (int i = 0; i < count; i++) {
            ParticleSubEffect* sub = &def->subEffects[i];
            if (sub->flags & PSUB_INACTIVE) continue;
            float w = pdef_SampleKeyTrack(t, effectNumber->keys, effectNumber->count) *
                      pdef_SampleKeyTrackRaw(t, sub->tracks[PSUB_NUMBER].keys, sub->tracks[PSUB_NUMBER].count);
            // Either track at zero switches the sub-effect off for this moment of the life.
            if (w == 0.0f) continue;
            if (!oneSingle && !catchUp) {
                float rho = Random01();
                float var = sub->tracks[PSUB_NUMBER_VAR].keys[0].value;
                int32_t since = now - e->lastEmission[i];
                if (def->flags & PDEF_VER100) {
                    // A higher number shortens the wait: without variation, w = 0.5 gives 250 ms,
                    // 1 gives 200 and 2 gives 100.
                    int32_t interval = (int32_t)rintf((1.0f - (w + rho * var)) * 100.0f + 200.0f);
                    if (interval >= 0 && since < interval) continue;
                } else {
                    float f = e->lifetime > 0 ? (float)e->elapsed / (float)e->lifetime : 0.0f;
                    float dn = pdef_SampleKeyTrackRaw(f, sub->tracks[PSUB_NUMBER].keys, sub->tracks[PSUB_NUMBER].count);
                    if (dn == 0.0f) continue;
                    // With dn = 5, an effect number of 1 and no variation, this is (1 - 0.5) * 50
                    // = 25 ms. As the clock moves in steps of 20, that wait is over at 40. A
                    // product of 10 or more makes the interval zero or negative, and every update
                    // emits.
                    float interval = (1.0f - (rho * var + dn) * effectNumber->keys[0].value * 0.1f) * 50.0f;
                    if (interval > (float)since) continue;
                }
            }
            // Set before any particle is taken, so the wait starts again even if the pool turns
            // out to be used up.
            e->lastEmission[i] = now;
            int n = (def->flags & PDEF_EMIT_AT_POINTS) ? def->emitPoints[0] : def->emitAtPoints;
            for (int j = 0; j < n; j++) {
                Particle* p = phandler_TakeFree();
                // With no free particle left the other sub-effects and passes could not start any
                // either, so the whole emission ends.
                if (!p) return;
                // The count covers all sub-effects of the emitter, so a single starts only when
                // none of its counted particles is alive. The record already taken stays dead and
                // is listed as free again by the next pool update.
                if ((sub->flags & PSUB_SINGLE) && e->liveParticles > 0) continue;
                e->liveParticles++;
                if ((sub->flags & PSUB_WORLD_3D) && e->target[0] == 0.0f && e->target[1] == 0.0f &&
                    e->target[2] == 0.0f) {
                    // A stretched particle needs a far end; without one it is
                    // not started, and the count taken for it is given back.
                    e->liveParticles--;
                    continue;
                }
                SetUpParticle(e, p, i, j, n, 100 * pass);
            }
        }
    }
}

}  // namespace

// Drops the time source and the height hook, so they have to be set after this call. The view test
// and camera axis stay as they were.
void pemitter_Init(void) {
    emitters.timeSource = nullptr;
    emitters.groundHeight = nullptr;
    emitters.portrait = 0;
    emitters.hidden = 0;
    ClearPool();
    emitters.clock = 0;
}

// Keeps the hooks and takes the present time, so the next update does not count the time before
// the reset.
void pemitter_ResetAll(void) {
    ClearPool();
    emitters.clock = Now();
}

void pemitter_SetTimeSource(PEmitterTimeFn source) {
    emitters.timeSource = source;
    // The new source may start from a different value; reading it here keeps that jump out of the
    // next update's elapsed time.
    emitters.clock = Now();
}
void pemitter_SetGroundHeightFunc(PEmitterHeightFn query) { emitters.groundHeight = query; }
void pemitter_SetViewTest(PEmitterViewTestFn test) { emitters.viewTest = test; }
void pemitter_SetCameraAxisFunc(PEmitterAxisFn axis) { emitters.cameraAxis = axis; }

ParticleEmitter* pemitter_Create(const char* script, const float position[3], const float* target, uint32_t angle,
                                 float seconds, int32_t delay, float scale) {
    if (script && strcasecmp(script, "NONE") == 0) return nullptr;
    if (emitters.freeCursor >= emitters.freeCount - 1) return nullptr;
    ParticleEmitter* e = emitters.freeList[emitters.freeCursor++];
    memset(e, 0, sizeof *e);
    // Zero is skipped when the counter wraps, because the particle update takes serial 0 as having
    // no start to check.
    if (++emitters.serial == 0) emitters.serial = 1;
    e->serial = emitters.serial;
    if (emitters.hidden) e->flags |= PEMITTER_HIDDEN;
    // The definition may be null. Such an emitter runs its time and moves, but Emit starts nothing
    // for it.
    e->definition = pdef_FindDefinition(script);
    e->lifetime = (int32_t)rintf(seconds * 1000.0f);
    e->state = PEMITTER_TIMED;
    if (seconds == PEMITTER_LOOPING_SECONDS) {
        // A random start within the lifetime keeps loops created together from running in step.
        e->elapsed = (int32_t)(((uint32_t)rand_Rand(0) << 16 | (uint32_t)rand_Rand(0)) % (uint32_t)e->lifetime);
        e->state = PEMITTER_LOOPING;
    }
    e->scale = scale;
    e->strength = 1.0f;
    e->delay = delay;
    e->radius = 1.0f;
    memcpy(e->position, position, sizeof e->position);
    memcpy(e->emission, position, sizeof e->emission);
    // Without a target the emitter's own position stands in for it.
    memcpy(e->target, target ? target : position, sizeof e->target);
    DirectionFromAngle(e, angle);
    PortraitFlag(e);
    return e;
}

// A null target leaves the old one in place. The direction is rebuilt from the angle, which
// replaces one set by a beam or a jet. The emission point follows at the next update.
void pemitter_SetPosition(ParticleEmitter* e, const float position[3], const float* target, uint32_t angle) {
    if (!e) return;
    memcpy(e->position, position, sizeof e->position);
    if (target) memcpy(e->target, target, sizeof e->target);
    DirectionFromAngle(e, angle);
    PortraitFlag(e);
}

void pemitter_SetPositionAndDirection(ParticleEmitter* e, const float position[3], const float direction[3]) {
    if (!e) return;
    memcpy(e->position, position, sizeof e->position);
    // Stored as given, without normalising, so its length also scales the speed of a jet.
    memcpy(e->direction, direction, 3 * sizeof(float));
    if (e->definition) e->definition->flags |= PDEF_JET;
    e->angle = matrix_Atan2(direction[0], direction[1]);
    PortraitFlag(e);
}

void pemitter_SetBeam(ParticleEmitter* e, const float start[3], const float end[3]) {
    if (!e) return;
    e->flags |= PEMITTER_BEAM;
    memcpy(e->position, start, sizeof e->position);
    memcpy(e->target, end, sizeof e->target);
    float d[3] = {end[0] - start[0], end[1] - start[1], end[2] - start[2]};
    float length = sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // Start and end that nearly coincide give a zero direction instead of a division by almost
    // nothing.
    for (int k = 0; k < 3; k++) e->direction[k] = length < 0.00001f ? 0.0f : d[k] / length;
    e->direction[3] = 0.0f;
    PortraitFlag(e);
}

// Ends the effect; the entry can be handed out again after the next update. The particles must be
// killed first, since phandler_KillEmitterParticles does nothing once the live count is 0. Those
// it spares live out their time.
int pemitter_Release(ParticleEmitter* e) {
    if (!e) return 0;
    phandler_KillEmitterParticles(e);
    e->elapsed = 0;
    e->lifetime = 0;
    memset(e->direction, 0, sizeof e->direction);
    e->flags = 0;
    memset(e->target, 0, sizeof e->target);
    e->liveParticles = 0;
    memset(e->lastEmission, 0, sizeof e->lastEmission);
    e->state = PEMITTER_FREE;
    return 0;
}

void pemitter_SetStrength(ParticleEmitter* e, float strength) {
    if (!e) return;
    // Written so that a value that is not a number also ends up as 0, and at 0 the emitter stops
    // emitting.
    e->strength = strength > 1.0f ? 1.0f : strength > 0.0f ? strength : 0.0f;
}

int32_t pemitter_GetAge(const ParticleEmitter* e) { return e ? e->activeTime : 0; }

// Only the emission stops: the update still advances the elapsed time, so a timed emitter can run
// out while paused.
void pemitter_Pause(ParticleEmitter* e) {
    if (!e) return;
    e->flags |= PEMITTER_PAUSED;
    e->activeTime = 0;
    phandler_KillEmitterParticles(e);
}

void pemitter_Resume(ParticleEmitter* e) {
    // A running emitter is left alone, so a needless resume does not restart its age.
    if (!e || !(e->flags & PEMITTER_PAUSED)) return;
    e->flags &= ~PEMITTER_PAUSED;
    e->activeTime = 0;
}

// Sets the mode that pemitter_Create copies into new emitters; those already running are not
// marked here.
void pemitter_HideAll(void) { emitters.hidden = 1; }

void pemitter_ShowAll(void) {
    emitters.hidden = 0;
    for (ParticleEmitter& e : emitters.pool) e.flags &= ~PEMITTER_HIDDEN;
}

void pemitter_SetFogMode(int on) { emitters.portrait = on ? 1 : 0; }

void pemitter_UpdateViewVisibility(ParticleEmitter* e, const void* view) {
    int inside = !emitters.viewTest || !view || emitters.viewTest(view, e->position, e->radius);
    if (inside) {
        e->flags &= ~PEMITTER_OUT_OF_VIEW;
    } else {
        // Set on the step out of view and used by the first emission after it, usually the one on
        // the return, so the effect comes back already filled.
        if (!(e->flags & PEMITTER_OUT_OF_VIEW)) e->flags |= PEMITTER_CATCH_UP;
        e->flags |= PEMITTER_OUT_OF_VIEW;
    }
}

// Works in a fixed order: clocks and releases first, then the lists, then each live emitter's
// point, view test and emission. Emission has to come last because it uses the point and the flags
// set just before.
void pemitter_Update(const void* view) {
    emitters.updates++;
    int32_t now = Now();
    int32_t elapsed = now - emitters.clock;
    emitters.clock = now;
    // Walks the list of the last update, so an emitter created since then is first aged by the
    // next one. Even one with a lifetime of 0 therefore gets one chance to emit.
    for (int i = 0; i < emitters.liveCount; i++) {
        ParticleEmitter* e = emitters.liveList[i];
        // An entry may have been released since the list was built.
        if (!IsLive(e)) continue;
        e->activeTime += elapsed;
        e->elapsed += elapsed;
        e->delay -= elapsed;
        if (e->delay < 0) e->delay = 0;
        if (e->state == PEMITTER_TIMED && e->elapsed >= e->lifetime) pemitter_Release(e);
    }
    emitters.freeCount = emitters.liveCount = 0;
    for (ParticleEmitter& e : emitters.pool) {
        if (!IsLive(&e)) {
            emitters.freeList[emitters.freeCount++] = &e;
            continue;
        }
        emitters.liveList[emitters.liveCount++] = &e;
        EmissionPoint(&e);
        pemitter_UpdateViewVisibility(&e, view);
        if (!(e.flags & PEMITTER_OUT_OF_VIEW) || (e.flags & PEMITTER_ALWAYS_EMIT)) Emit(&e);
    }
    emitters.freeCursor = 0;
}

float pemitter_GetLifeFraction(const ParticleEmitter* e) {
    // Looping emitters repeat their tracks every 2000 ms: 2500 ms gives 0.25.
    if (e->state == PEMITTER_LOOPING) return (float)(e->elapsed % 2000) * 0.0005f;
    return e->lifetime > 0 ? (float)e->elapsed / (float)e->lifetime : 0.0f;
}

// Runs from -1 to 0.999 in steps of 0.001.
float pemitter_RandomSigned(void) { return (float)(rand_Rand(0) % 2000) * 0.001f - 1.0f; }

// The point lies on the circle, not inside it, at a whole number of degrees.
void pemitter_RandomCircleOffset(float radius, float out[2]) {
    float a = (float)(rand_Rand(0) % 360) * kPi / 180.0f;
    out[0] = radius * cosf(a);
    out[1] = radius * sinf(a);
}

float pemitter_GroundHeightAbove(float x, float y) {
    return (emitters.groundHeight ? emitters.groundHeight(x, y, 0) : 0.0f) + 0.1f;
}

int pemitter_GetUpdateCount(void) { return emitters.updates; }
int pemitter_IsHidden(void) { return emitters.hidden; }
// Counts the pool itself, so emitters created or released since the last update are taken into
// account.
int pemitter_GetLiveCount(void) {
    int n = 0;
    for (const ParticleEmitter& e : emitters.pool) n += IsLive(&e);
    return n;
}
ParticleEmitter* pemitter_GetEmitter(int index) {
    return index >= 0 && index < PEMITTER_MAX ? &emitters.pool[index] : nullptr;
}
