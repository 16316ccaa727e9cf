// The sound wrapper, least form: the digital driver is "opened" with no device
// (nothing is heard yet), and the state its callers rely on is kept: whether
// sound is up, the category switches, paused, ducked volumes, and the 32
// sample slots (0..29 general, 30 the voice, 31 the ambient loop) with the
// name each was started with. With no device a started sample counts as
// playing until the sound layer is next serviced (after each drawn frame) or
// stopped; then it is done, and a finished voice ends the ducking as its
// end-of-voice message would.
#pragma once
#include <cstdint>

enum : int { MILES_MUSIC = 0, MILES_AMBIENT = 1, MILES_EFFECTS = 2, MILES_SPEECH = 3, MILES_CATEGORIES = 4 };

constexpr int MILES_SLOTS = 32;
constexpr int MILES_GENERAL_SLOTS = 30;
constexpr int MILES_VOICE_SLOT = 30;
constexpr int MILES_AMBIENT_SLOT = 31;
constexpr int MILES_SLOT_NAME = 100;
constexpr int MILES_SLOT_PATH = 260;

// One sample slot.
struct MilesSample {
    int32_t playing;
    int32_t category;  // SoundCategory: 1 effects, 2 speech, 4 ambient
    int32_t loop;
    float x, y;                  // cells; 0, 0 when not positional
    const void* owner;           // the object the sample belongs to, or null
    char name[MILES_SLOT_NAME];  // file name the slot was last started with
    char path[MILES_SLOT_PATH];  // folder and file
};

struct MilesData {
    int32_t initialised;
    int32_t paused;
    int32_t ducked;
    int32_t enabled[MILES_CATEGORIES];
    float volume[MILES_CATEGORIES];
    int32_t stopAllCount;
    MilesSample slots[MILES_SLOTS];
    int32_t started;  // samples started since miles_Init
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

// Starts a named sample on a slot: MILES_VOICE_SLOT, MILES_AMBIENT_SLOT, or
// -1 for the first general slot that is done. Null without a driver, with
// the effects switch off (it gates every category) or with no free slot.
MilesSample* miles_StartSample(int slot, const char* path, const char* name, int category, float x, float y, int loop);
void miles_EndSample(MilesSample* sample);
// Whether a general slot started with this name (case-insensitive) still plays.
int miles_IsNamePlaying(const char* name);
