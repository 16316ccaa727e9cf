// The AI functions of everything that is not a unit: buildings (which share
// the unit's order update, so armed buildings fight), traps, walking
// markers, ambient sound emitters, projectiles, plat mines, the delayed
// spell caster, warp gates and the fading effects and markers. Most work on
// the Callback event and schedule their next one through the callback timer.
#pragma once
#include <cstddef>
#include <cstdint>

#include "game/sim/simint.h"

constexpr int AIOBJECT_DAMAGE_STATES = 8;
constexpr int AIOBJECT_DAMAGE_SLOTS = 8;

// A building's look at a hit-point threshold: particle rows of its emitters.
struct BuildingDamageState {
    int32_t threshold;  // percent
    int32_t slots[AIOBJECT_DAMAGE_SLOTS];
};

// Builds the damage table and registers the functions (from aifunc_Init).
void aiobject_Register(void);
const BuildingDamageState* aiobject_GetDamageStates(void);  // AIOBJECT_DAMAGE_STATES entries
// The emitter's kept looping sample ended (its removal); the sample forgotten.
void aiobject_EndSound(DCB* emitter);

// The damage state for a hit-point percentage.
int aifunc_GetBuildingDamageState(int hitPointPercent);
// "audio\" + name into out; 0 (out empty) unless name is a relative path
// without "..", a drive or a leading separator.
int aifunc_BuildSoundPath(char* out, size_t size, const char* name);

void aifunc_BuildingFunc(DCB* building, int event);
void aifunc_TrapFunc(DCB* trap, int event);
void aifunc_DummyFunc(DCB* dummy, int event);
void aifunc_SoundFunc(DCB* emitter, int event);
void aifunc_ProjectileFunc(DCB* projectile, int event);
void aifunc_PlatMineFunc(DCB* mine, int event);
void aifunc_ProxyCasterFunc(DCB* caster, int event);
void aifunc_WarpGateFunc(DCB* gate, int event);
