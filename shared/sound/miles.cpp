// The sound wrapper, least form (see miles.h).
#include "shared/sound/miles.h"

#include <strings.h>
#include <cstring>

#include "shared/core/str.h"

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

static void EndAll(void) {
    for (MilesSample& s : miles.slots) s.playing = 0;
    miles.ducked = 0;
}

void miles_StopAllSamples(void) {
    if (!miles.initialised) return;
    EndAll();
    miles.paused = 1;
    miles.stopAllCount++;
}

void miles_ResumeAudio(void) { miles.paused = 0; }
void miles_DuckVolumes(void* sample) {
    if (miles.initialised) miles.ducked = 1;
}
void miles_RestoreVolumes(void) { miles.ducked = 0; }

// With no device every started sample has played out by the next service.
void miles_UpdatePositionalSamples(void) {
    if (!miles.initialised) return;
    bool voiceEnded = miles.slots[MILES_VOICE_SLOT].playing != 0;
    for (MilesSample& s : miles.slots)
        if (!s.loop) s.playing = 0;
    if (voiceEnded) miles_RestoreVolumes();
}

void miles_SetCategoryEnabled(int category, int on) {
    if (category >= 0 && category < MILES_CATEGORIES) miles.enabled[category] = on != 0;
}

const MilesData* miles_GetData(void) { return &miles; }

MilesSample* miles_StartSample(int slot, const char* path, const char* name, int category, float x, float y, int loop) {
    if (!miles.initialised || !miles.enabled[MILES_EFFECTS] || !name) return nullptr;
    if (slot < 0) {
        for (int i = 0; i < MILES_GENERAL_SLOTS && slot < 0; i++)
            if (!miles.slots[i].playing) slot = i;
        if (slot < 0) return nullptr;
    } else if (slot != MILES_VOICE_SLOT && slot != MILES_AMBIENT_SLOT) {
        return nullptr;
    }
    MilesSample* s = &miles.slots[slot];
    memset(s, 0, sizeof *s);
    s->playing = 1;
    s->category = category;
    s->loop = loop != 0;
    s->x = x;
    s->y = y;
    str_SafeCopy(s->name, name, MILES_SLOT_NAME);
    str_SafeCopy(s->path, path ? path : name, MILES_SLOT_PATH);
    miles.started++;
    return s;
}

void miles_EndSample(MilesSample* sample) {
    if (!sample || sample < miles.slots || sample >= miles.slots + MILES_SLOTS) return;
    sample->playing = 0;
}

int miles_IsNamePlaying(const char* name) {
    if (!name) return 0;
    for (int i = 0; i < MILES_GENERAL_SLOTS; i++)
        if (miles.slots[i].playing && strcasecmp(miles.slots[i].name, name) == 0) return 1;
    return 0;
}
