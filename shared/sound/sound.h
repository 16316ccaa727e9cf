// The game's sound front end, least form. The four category switches are kept
// by the sound wrapper. Requests by file name are routed as the front end
// routes them (hearing range around the listener, the extension rules, the
// voice and ambient-loop slots, general slots otherwise) and started on the
// wrapper's slots, which hold their names but play nothing audible yet; no
// file is loaded. Numbered game messages build "GameMessage_%02d.mp3" in
// "audio\GameMessage" and are skipped during a cinematic or while the same
// message still plays. Unit voices and building sounds are recorded with
// their object and event until the sound sets are played. Every request that
// reaches the front end is kept in a ring of the last 64, which tests read.
#pragma once
#include <cstdint>

struct DCB;
struct MilesSample;

// Routing values of sound_PlaySound's category besides the SoundCategory bits.
enum : int {
    SOUND_CATEGORY_EFFECTS = 1,
    SOUND_CATEGORY_SPEECH = 2,
    SOUND_CATEGORY_AMBIENT = 4,
    SOUND_ROUTE_VOICE = 64,
    SOUND_ROUTE_AMBIENT_LOOP = 65
};

// Plays "folder\file" (see sound.h). Returns the sample or null.
MilesSample* sound_PlaySound(const char* file, float x, float y, int loop, const char* folder, int category,
                             float volumeScale, int forceMp3);
// "GameMessage_%02d.mp3", skipped during a cinematic or while the same message plays.
void sound_PlayGameMessage(int n);
// A unit's voice for an event (1 select, 5 death, 6 ready, 11 level up, 12
// and 14 rank up ...); -1 plays nothing.
void sound_PlayUnitSound(const DCB* object, int event, int atPosition);
// A spell's caster (caster 1) or target (caster 0) sound, by the spell's
// sound base name, at the object's position.
void sound_PlaySpellSound(const DCB* object, const char* name, int caster);
// A building's sound for an event (1 selected, 6 construction complete, 15 mine exhausted).
void sound_PlayBuildingSound(const DCB* object, int event);

constexpr int SOUND_KEPT = 64;
constexpr int SOUND_NAME = 100;
constexpr int SOUND_PATH = 260;
constexpr float SOUND_HEARING_RANGE = 32.0f;  // cells

enum : int32_t {
    SOUND_REQUEST_FILE = 1,      // sound_PlaySound (game messages and the error click too)
    SOUND_REQUEST_UNIT = 2,      // sound_PlayUnitSound
    SOUND_REQUEST_BUILDING = 3,  // sound_PlayBuildingSound
    SOUND_REQUEST_SPELL = 4,     // sound_PlaySpellSound: name, flag 1 caster or 0 target
};

struct SoundRequest {
    int32_t kind;
    int32_t started;    // file requests: whether a slot took it
    const DCB* object;  // unit and building requests
    int32_t event;
    int32_t flag;
    int32_t category;
    float x, y;
    char name[SOUND_NAME];  // file name after the extension rules
    char path[SOUND_PATH];  // folder and file
};

void sound_SetMusicEnabled(int on);
void sound_SetAmbientEnabled(int on);
void sound_SetEffectsEnabled(int on);
void sound_SetSpeechEnabled(int on);
void sound_SetListener(float x, float y, float z, uint32_t heading);
// The interface's cinematic switch, asked before a game message plays.
void sound_SetCinematicTest(int (*inCinematic)(void));

void sound_PlayErrorSound(void);

// Recording of the least form.
int sound_GetErrorSoundCount(void);               // error clicks since start
int sound_GetRequestCount(void);                  // requests since start or the last clear
const SoundRequest* sound_GetRequest(int index);  // 0 newest; null outside the kept ones
void sound_ClearRequests(void);
