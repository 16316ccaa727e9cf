// What the world's modules share inside the folder: the particle emitter's
// record, which pemitter owns and changes, and which the particle handler
// reads (an emitter's live particles, its strength, whether a particle's
// start still holds it). Other folders reach it through pemitter.h.
#pragma once
#include <cstdint>

struct ParticleDef;

// Emitter flags.
enum : uint32_t {
    PEMITTER_OUT_OF_VIEW = 0x1,
    PEMITTER_CATCH_UP = 0x2,
    PEMITTER_BEAM = 0x4,
    PEMITTER_PAUSED = 0x10,
    PEMITTER_HIDDEN = 0x20,
    PEMITTER_WAITING = 0x40,
    PEMITTER_ALWAYS_EMIT = 0x80,
    PEMITTER_PORTRAIT = 0x100,
};

// Emitter states.
enum : int32_t {
    PEMITTER_FREE = 1,
    PEMITTER_TIMED = 2,
    PEMITTER_LOOPING = 4,
};

struct ParticleEmitter {
    ParticleDef* definition;
    int32_t elapsed;
    int32_t lifetime;
    uint32_t flags;
    int32_t state;
    float emission[3];
    float position[3];
    float target[3];
    float direction[4];
    float scale;
    uint32_t angle;
    float radius;
    int32_t activeTime;
    int32_t lastEmission[8];
    int16_t liveParticles;
    int16_t nextFrame;
    int32_t delay;
    // Numbers each start (never 0), so that a holder can tell its effect
    // from a later one that took the same entry after it ended.
    uint32_t serial;
    // How strongly it shows, 0..1 (1 at creation): its particles' alpha is
    // scaled by it while they live, and at 0 it emits nothing. A holder that
    // pulses or fades an effect (the construction beams) sets it each frame.
    float strength;
};

// Whether the entry still runs the start that was given this serial.
inline int pemitter_IsHeld(const ParticleEmitter* e, uint32_t serial) {
    return e && serial != 0 && e->serial == serial && e->state != PEMITTER_FREE;
}
