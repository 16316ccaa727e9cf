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

#include "shared/world/worldint.h"

struct ParticleDef;

constexpr int PEMITTER_MAX = 1000;
constexpr int32_t PEMITTER_LOOPING_MS = 65536000;
constexpr float PEMITTER_LOOPING_SECONDS = 65536.0f;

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
// pemitter_IsHeld (worldint.h): whether the entry still runs the start that
// was given a serial.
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
