// The sound wrapper, least form (see miles.h).
#include "shared/miles.h"

#include <cstring>

namespace {
MilesData miles;
}  // namespace

int miles_Init(void) {
    memset(&miles, 0, sizeof(miles));
    miles.initialised = 1;
    for (int i = 0; i < MILES_CATEGORIES; i++) {
        miles.enabled[i] = 1;
        miles.volume[i] = 1.0f;
    }
    return 1;
}

// Stops everything; also the first step of the program's shutdown, so a second call is harmless.
void miles_Shutdown(void) {
    if (!miles.initialised) return;
    memset(&miles, 0, sizeof(miles));
}

void miles_StopAllSamples(void) {
    if (!miles.initialised) return;
    miles.paused = 1;
    miles.stopAllCount++;
}

void miles_ResumeAudio(void) { miles.paused = 0; }
void miles_DuckVolumes(void* sample) {
    if (miles.initialised) miles.ducked = 1;
}
void miles_RestoreVolumes(void) { miles.ducked = 0; }
void miles_UpdatePositionalSamples(void) {}

void miles_SetCategoryEnabled(int category, int on) {
    if (category >= 0 && category < MILES_CATEGORIES) miles.enabled[category] = on != 0;
}

const MilesData* miles_GetData(void) { return &miles; }
