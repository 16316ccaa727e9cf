// Animation controls, least form: they start and stop; no animation file is loaded yet, so every lookup answers none.
#include "shared/world/animcontrol.h"

namespace {
struct AnimControl {
    int initialised;
};
AnimControl anim;
}  // namespace

int animcontrol_Init(void) {
    anim.initialised = 1;
    return 1;
}
void animcontrol_Shutdown(void) { anim.initialised = 0; }
Animation* animcontrol_GetAnimation(const char* name) { return nullptr; }
