// The animation list of a simulation-only build: there is no renderer and so
// no model file cache, and nothing the simulation decides may depend on an
// animation file being there. No animation loads.
#include "shared/world/animcontrol.h"

int animres_AddRef(Anim* anim) { return anim ? ++anim->refcount : 0; }
int animres_Release(Anim* anim) { return anim ? --anim->refcount : 0; }
int animcontrol_Init(void) { return 1; }
void animcontrol_Shutdown(void) {}
Anim* animcontrol_GetAnimation(const char* name) { return nullptr; }
Anim* animcontrol_FindAnimation(const char* name) { return nullptr; }
