// Particle emitters, least form: the time source, the ground-height query and the global hidden switch are kept; no emitter exists yet, so an update steps nothing.
#include "shared/world/pemitter.h"

namespace {
struct PEmitterData {
    PEmitterTimeFn timeSource;
    PEmitterHeightFn groundHeight;
    int hidden;
    int updates;
};
PEmitterData emitters;
}  // namespace

void pemitter_SetTimeSource(PEmitterTimeFn source) { emitters.timeSource = source; }
void pemitter_SetGroundHeightFunc(PEmitterHeightFn query) { emitters.groundHeight = query; }
void pemitter_Update(const void* view) { emitters.updates++; }
void pemitter_HideAll(void) { emitters.hidden = 1; }
void pemitter_ShowAll(void) { emitters.hidden = 0; }
void pemitter_ResetAll(void) {}
int pemitter_GetUpdateCount(void) { return emitters.updates; }
int pemitter_IsHidden(void) { return emitters.hidden; }
