// The game's sound front end. The four category switches are kept by the
// sound wrapper. A request by file name is routed (hearing range around the
// listener, the extension rules, the voice and ambient-loop entries, the
// on-demand cache otherwise), its file loaded into the wrapper's cache when
// it is not there yet (a name is cached once, whichever folder it came
// from), and started through the wrapper. Numbered game messages build "GameMessage_%02d.mp3" in
// "audio\GameMessage" and are skipped during a cinematic or while the same
// message still plays. The sounds of game objects are the interface's
// (game/ui/objsound.h), which defines the three object operations declared
// here for the simulation's import table. Every request that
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
    SOUND_REQUEST_MUSIC = 5,     // sound_PlayMusic: the track, started, level
};

struct SoundRequest {
    int32_t kind;
    int32_t started;    // file requests: whether a slot took it
    const DCB* object;  // unit and building requests
    int32_t event;
    int32_t flag;
    int32_t category;
    float x, y;
    float level;            // music requests: the stream's level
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
// One of the fixed cached sounds (0 the interface click, 1 the refusal beep)
// on the effects category at the given share of its volume.
void sound_PlayCachedSound(int index, float volumeScale);
int sound_IsEffectsEnabled(void);
int sound_IsMusicEnabled(void);
int sound_IsAmbientEnabled(void);
int sound_IsSpeechEnabled(void);
// Opens "audio\music\track" as the music stream; starts it when music is on.
void sound_PlayMusic(const char* track);
// The same with the stream's own level the music volume times factor, at
// most full: a track that must stand out. The music volume itself stays as
// the player set it, so the track after it plays at that volume again.
void sound_PlayMusicScaled(const char* track, float factor);
// A slot loaded (not started) with the cached on-demand, voice or ambient
// sound whose name holds the base of name; null when none.
MilesSample* sound_PrepareSample(const char* name);
// The length in seconds of a sound, decoded from the file's own data: the
// same on every machine, with or without a driver or sound switched on, and
// 0.0 for a missing file. Mission scripts wait for it, so peers must agree.
// The sample, when given, is not what decides it: its name is.
double sound_GetSampleLength(MilesSample* sample, const char* name);
// Header estimates; 0.0 for a file that cannot be read or is too short.
double sound_GetWavDuration(const char* path);
double sound_GetMp3Duration(const char* path);
int sound_CompareLastUse(const void* a, const void* b);
int sound_IsWithinHearing(float dx, float dy);
// Whether a sound name from data is a plain relative name: no "..", no drive
// and no leading separator.
int sound_IsPlainName(const char* name);

// Recording of the least form.
int sound_GetErrorSoundCount(void);               // error clicks since start
int sound_GetRequestCount(void);                  // requests since start or the last clear
const SoundRequest* sound_GetRequest(int index);  // 0 newest; null outside the kept ones
void sound_ClearRequests(void);
// A new record of the given kind, newest first (for the object sounds).
SoundRequest* sound_RecordRequest(int32_t kind);
// The next sound_PlaySound fills this record's path, category, position and
// started (its name and flag stay) instead of making a record of its own.
void sound_FillNextRequest(SoundRequest* r);
// Writes the request's line to the sound trace (ORU_TRACE_SOUNDS=1, see
// docs/switches.md); requests that start a cached sound without a file
// request (the clicks, the refusal beep) call it themselves.
void sound_TraceRequest(const SoundRequest* r);
