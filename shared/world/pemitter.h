// Particle emitters, least form: the time source, the ground-height query and the global hidden switch are kept; no emitter exists yet, so an update steps nothing.
#pragma once
#include <cstdint>

typedef int32_t (*PEmitterTimeFn)(void);
typedef float (*PEmitterHeightFn)(float x, float y, int withWater);
void pemitter_SetTimeSource(PEmitterTimeFn source);
void pemitter_SetGroundHeightFunc(PEmitterHeightFn query);
void pemitter_Update(const void* view);
void pemitter_HideAll(void);
void pemitter_ShowAll(void);
void pemitter_ResetAll(void);
int pemitter_GetUpdateCount(void);
int pemitter_IsHidden(void);
