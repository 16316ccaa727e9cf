// Particle emitters: a fixed pool of 1000 running effects. Each game tick the
// update advances their clocks, releases the timed ones that have run out,
// moves their emission points, tests them against the view and emits new
// particles into the particle pool at the rate their definitions give.
//
// The view test and the camera's side axis come through hooks that the
// renderer's side installs (pdef_Init); without them every emitter counts as
// in view and particles leave along the world's x axis, which keeps the game
// loop's update free of the renderer for the headless programs.
#pragma once
#include <cstdint>

struct ParticleDef;

constexpr int PEMITTER_MAX = 1000;
constexpr int32_t PEMITTER_LOOPING_MS = 65536000;
constexpr float PEMITTER_LOOPING_SECONDS = 65536.0f;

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

typedef int32_t (*PEmitterTimeFn)(void);
typedef float (*PEmitterHeightFn)(float x, float y, int withWater);
// Whether a sphere lies in the view (the view is the renderer's `View`).
typedef int (*PEmitterViewTestFn)(const void* view, const float centre[3], float radius);
// The camera's side axis.
typedef void (*PEmitterAxisFn)(float side[3]);

void pemitter_Init(void);
void pemitter_ResetAll(void);
void pemitter_SetTimeSource(PEmitterTimeFn source);
void pemitter_SetGroundHeightFunc(PEmitterHeightFn query);
void pemitter_SetViewTest(PEmitterViewTestFn test);
void pemitter_SetCameraAxisFunc(PEmitterAxisFn axis);

// Starts an effect: lifetime in seconds (65536 loops), delay in ms. None for
// "none" or when no free emitter is left since the last update.
ParticleEmitter* pemitter_Create(const char* script, const float position[3], const float* target, uint32_t angle,
                                 float seconds, int32_t delay, float scale);
void pemitter_SetPosition(ParticleEmitter* e, const float position[3], const float* target, uint32_t angle);
void pemitter_SetPositionAndDirection(ParticleEmitter* e, const float position[3], const float direction[3]);
void pemitter_SetBeam(ParticleEmitter* e, const float start[3], const float end[3]);
int pemitter_Release(ParticleEmitter* e);
// Clamped to 0..1.
void pemitter_SetStrength(ParticleEmitter* e, float strength);
// The emitter's age: milliseconds since it started or was last paused,
// resumed, hidden or shown (its active time).
int32_t pemitter_GetAge(const ParticleEmitter* e);
// Whether the entry still runs the start that was given this serial.
int pemitter_IsHeld(const ParticleEmitter* e, uint32_t serial);
void pemitter_Pause(ParticleEmitter* e);
void pemitter_Resume(ParticleEmitter* e);
void pemitter_HideAll(void);
void pemitter_ShowAll(void);
void pemitter_SetFogMode(int on);
void pemitter_Update(const void* view);

float pemitter_GetLifeFraction(const ParticleEmitter* e);
float pemitter_RandomSigned(void);
void pemitter_RandomCircleOffset(float radius, float out[2]);
float pemitter_GroundHeightAbove(float x, float y);
void pemitter_UpdateViewVisibility(ParticleEmitter* e, const void* view);

int pemitter_GetUpdateCount(void);
int pemitter_IsHidden(void);
int pemitter_GetLiveCount(void);
ParticleEmitter* pemitter_GetEmitter(int index);
