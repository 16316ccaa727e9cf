// Animation controls, least form: they start and stop; no animation file is loaded yet, so every lookup answers none.
#pragma once
#include <cstdint>

struct Animation;
int animcontrol_Init(void);  // nonzero on success
void animcontrol_Shutdown(void);
Animation* animcontrol_GetAnimation(const char* name);  // null: cannot be loaded
