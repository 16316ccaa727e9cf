// The sound wrapper, least form: the digital driver is "opened" with no device
// (nothing is heard yet), and the state its callers rely on is kept: whether
// sound is up, the category switches, paused, ducked volumes.
#pragma once
#include <cstdint>

enum : int { MILES_MUSIC = 0, MILES_AMBIENT = 1, MILES_EFFECTS = 2, MILES_SPEECH = 3, MILES_CATEGORIES = 4 };

struct MilesData {
    int32_t initialised;
    int32_t paused;
    int32_t ducked;
    int32_t enabled[MILES_CATEGORIES];
    float volume[MILES_CATEGORIES];
    int32_t stopAllCount;
};

int miles_Init(void);
void miles_Shutdown(void);
void miles_StopAllSamples(void);
void miles_ResumeAudio(void);
void miles_DuckVolumes(void* sample);
void miles_RestoreVolumes(void);
void miles_UpdatePositionalSamples(void);
void miles_SetCategoryEnabled(int category, int on);
const MilesData* miles_GetData(void);
