// The game's sound front end, least form (see sound.h).
#include "shared/sound/sound.h"

#include <cstring>

#include "shared/core/str.h"
#include "shared/sound/miles.h"

namespace {
struct SoundData {
    float listenerX, listenerY, listenerZ;
    uint32_t listenerHeading;
    int (*inCinematic)(void);
    int errorClicks;
    SoundRequest ring[SOUND_KEPT];
    int requests;
};
SoundData snd;

SoundRequest* Record(int32_t kind) {
    memmove(&snd.ring[1], &snd.ring[0], sizeof snd.ring[0] * (SOUND_KEPT - 1));
    SoundRequest* r = &snd.ring[0];
    memset(r, 0, sizeof *r);
    r->kind = kind;
    snd.requests++;
    return r;
}

// Category 4 always loads the ".wav"; the force-mp3 flag cuts the name at its
// first dot and appends ".mp3".
void ApplyExtension(char* name, int size, int category, int forceMp3) {
    if (category == SOUND_CATEGORY_AMBIENT) {
        char* dot = strrchr(name, '.');
        if (dot) *dot = 0;
        str_SafeCopy(name + strlen(name), ".wav", size - (int)strlen(name));
    } else if (forceMp3) {
        char* dot = strchr(name, '.');
        if (dot) *dot = 0;
        str_SafeCopy(name + strlen(name), ".mp3", size - (int)strlen(name));
    }
}
}  // namespace

void sound_SetMusicEnabled(int on) { miles_SetCategoryEnabled(MILES_MUSIC, on); }
void sound_SetAmbientEnabled(int on) { miles_SetCategoryEnabled(MILES_AMBIENT, on); }
void sound_SetEffectsEnabled(int on) { miles_SetCategoryEnabled(MILES_EFFECTS, on); }
void sound_SetSpeechEnabled(int on) { miles_SetCategoryEnabled(MILES_SPEECH, on); }

void sound_SetListener(float x, float y, float z, uint32_t heading) {
    snd.listenerX = x;
    snd.listenerY = y;
    snd.listenerZ = z;
    snd.listenerHeading = heading;
}

void sound_SetCinematicTest(int (*inCinematic)(void)) { snd.inCinematic = inCinematic; }

MilesSample* sound_PlaySound(const char* file, float x, float y, int loop, const char* folder, int category,
                             float volumeScale, int forceMp3) {
    (void)volumeScale;
    SoundRequest* r = Record(SOUND_REQUEST_FILE);
    r->category = category;
    r->x = x;
    r->y = y;
    r->flag = loop;
    str_SafeCopy(r->name, file ? file : "", SOUND_NAME);
    ApplyExtension(r->name, SOUND_NAME, category, forceMp3);
    str_SafeSprintf(r->path, SOUND_PATH, "%s\\%s", folder ? folder : "", r->name);
    if (!file || !file[0]) return nullptr;
    if (x != 0.0f || y != 0.0f) {
        float dx = x - snd.listenerX, dy = y - snd.listenerY;
        if (dx * dx + dy * dy >= SOUND_HEARING_RANGE * SOUND_HEARING_RANGE) return nullptr;
    }
    MilesSample* s = nullptr;
    if (category == SOUND_ROUTE_VOICE || (strstr(r->path, "Tutorial") && category != SOUND_CATEGORY_AMBIENT)) {
        s = miles_StartSample(MILES_VOICE_SLOT, r->path, r->name, category, x, y, loop);
        if (s) miles_DuckVolumes(s);
    } else if (category == SOUND_ROUTE_AMBIENT_LOOP) {
        s = miles_StartSample(MILES_AMBIENT_SLOT, r->path, r->name, SOUND_CATEGORY_AMBIENT, x, y, loop);
    } else {
        s = miles_StartSample(-1, r->path, r->name, category, x, y, loop);
    }
    r->started = s != nullptr;
    return s;
}

void sound_PlayGameMessage(int n) {
    if (snd.inCinematic && snd.inCinematic()) return;
    char name[SOUND_NAME];
    str_SafeSprintf(name, sizeof name, "GameMessage_%02d.mp3", n);
    if (miles_IsNamePlaying(name)) return;
    sound_PlaySound(name, 0.0f, 0.0f, 0, "audio\\GameMessage", SOUND_CATEGORY_SPEECH, 0.0f, 1);
}

void sound_PlayUnitSound(const DCB* object, int event, int atPosition) {
    if (event == -1) return;
    SoundRequest* r = Record(SOUND_REQUEST_UNIT);
    r->object = object;
    r->event = event;
    r->flag = atPosition;
}

// The random variant of the name is chosen when spell sounds are played.
void sound_PlaySpellSound(const DCB* object, const char* name, int caster) {
    if (!name || !name[0]) return;
    SoundRequest* r = Record(SOUND_REQUEST_SPELL);
    r->object = object;
    r->flag = caster;
    str_SafeCopy(r->name, name, SOUND_NAME);
}

void sound_PlayBuildingSound(const DCB* object, int event) {
    SoundRequest* r = Record(SOUND_REQUEST_BUILDING);
    r->object = object;
    r->event = event;
}

void sound_PlayErrorSound(void) {
    snd.errorClicks++;
    sound_PlaySound("NewNew_Error01.mp3", 0.0f, 0.0f, 0, "audio", SOUND_CATEGORY_EFFECTS, 1.0f, 0);
}

int sound_GetErrorSoundCount(void) { return snd.errorClicks; }
int sound_GetRequestCount(void) { return snd.requests; }

const SoundRequest* sound_GetRequest(int index) {
    int kept = snd.requests < SOUND_KEPT ? snd.requests : SOUND_KEPT;
    return index >= 0 && index < kept ? &snd.ring[index] : nullptr;
}

void sound_ClearRequests(void) {
    memset(snd.ring, 0, sizeof snd.ring);
    snd.requests = 0;
}
