// The sound wrapper: the game's only contact with the sound system.
//
// It owns one digital driver, up to 32 sample slots (0..29 general, 30 the
// voice, 31 the ambient loop), a cache of 66 whole sound files held in memory
// (0..31 the fixed list loaded at start-up, 32..63 loaded on demand by the
// sound front end, 64 the voice, 65 the ambient loop), the four category
// volumes taken from the player profile, the listener for positional sounds,
// ducking of everything else while a voice plays, one music stream from
// "audio\music" and the choice of a 3D provider.
//
// Fixed entries keep their positions even when a file of the list is
// missing: on-demand entries are always 32..63, and an index plays while its
// entry holds data. Without a driver the wrapper stays silent: the profile's
// sound options are cleared and every request gives null.
//
// The sound system's end callbacks run on its own thread; they only post
// WM_VOICE_SAMPLE_DONE (2025) and WM_MUSIC_STREAM_DONE (2024) to the main
// window, which answers them on the main thread.
#pragma once
#include <cstdint>

#include "platform/win32/windefs.h"

struct AilSample;
struct AilStream;
struct AilDriver;

enum : int { MILES_MUSIC = 0, MILES_AMBIENT = 1, MILES_EFFECTS = 2, MILES_SPEECH = 3, MILES_CATEGORIES = 4 };

constexpr int MILES_SLOTS = 32;
constexpr int MILES_GENERAL_SLOTS = 30;
constexpr int MILES_VOICE_SLOT = 30;
constexpr int MILES_AMBIENT_SLOT = 31;
constexpr int MILES_SLOT_NAME = 100;
constexpr int MILES_SLOT_PATH = 260;
constexpr int MILES_CACHE = 66;
constexpr int MILES_FIXED_ENTRIES = 32;
constexpr int MILES_DEMAND_END = 64;  // on-demand entries are 32..63
constexpr int MILES_VOICE_ENTRY = 64;
constexpr int MILES_AMBIENT_ENTRY = 65;
constexpr float MILES_HEARING_RANGE = 32.0f;
constexpr UINT MILES_WM_MUSIC_STREAM_DONE = 2024;
constexpr UINT MILES_WM_VOICE_SAMPLE_DONE = 2025;
// The end callbacks of the voice sample and the music stream: each posts its
// message to the main window with the sample or stream as wParam.
void miles_SampleEndCallback(AilSample* sample);
void miles_StreamCallback(AilStream* stream);

// The user-data words of each sample.
enum : uint32_t {
    SAMPLE_DATA_INDEX = 0,
    SAMPLE_DATA_OWNER = 1,
    SAMPLE_DATA_CATEGORY = 2,
    SAMPLE_DATA_POSITIONAL = 3,
    SAMPLE_DATA_X = 4,
    SAMPLE_DATA_Y = 5
};

// One sample slot: the sound system's handle and what the game keeps of it.
// playing is refreshed from the handle whenever the wrapper looks.
struct MilesSample {
    AilSample* handle;
    int32_t playing;
    int32_t category;  // SoundCategory: 1 effects, 2 speech, 4 ambient
    int32_t loop;
    float x, y;                  // cells; 0, 0 when not positional
    const void* owner;           // the object the sample belongs to, or null
    char name[MILES_SLOT_NAME];  // file name the slot was last loaded with
    char path[MILES_SLOT_PATH];  // folder and file of the last request
};

struct SoundCacheEntry {
    char name[MILES_SLOT_NAME];  // without folder; empty while the entry holds nothing
    void* data;                  // the whole file, from the tracked heap
    int32_t size;
    int32_t lastPlay;  // seconds since 1970 of the last start
    int32_t slot;      // -1 when never played
};

struct SampleRequest {
    uint32_t index;
    float x, y;  // both 0: not positional
    uint8_t loop;
    float volumeScale;  // 0 means 1
    int32_t category;
    float originX, originY;  // both 0: the listener
};

struct MilesData {
    int32_t initialised;
    int32_t paused;
    int32_t ducked;
    int32_t enabled[MILES_CATEGORIES];  // the sound switches
    float volume[MILES_CATEGORIES];
    int32_t stopAllCount;
    MilesSample slots[MILES_SLOTS];
    int32_t started;  // samples started since miles_Init
    AilDriver* driver;
    int64_t openedAt;  // steady-clock milliseconds when the driver opened (its mix and capture start)
    AilStream* stream;
    uint32_t handleCount;
    int32_t cacheCount;  // entries in use among 0..63
    int32_t musicRateFactor;
    float listenerX, listenerY, listenerZ;
    uint32_t listenerHeading;
    SoundCacheEntry cache[MILES_CACHE];
    char musicTrack[260];
    uint32_t provider;
    int32_t roomTypes;
    uint32_t positionalStamp;
    uint32_t providers[64];
    int32_t providerCount;
};

int miles_Init(void);
// The file name of fixed cache entry index (0 .. MILES_FIXED_ENTRIES - 1),
// loaded or not; "" outside the list.
const char* miles_GetFixedName(int index);
void miles_Shutdown(void);
AilSample* miles_Handle(MilesSample* sample);
MilesSample* miles_PlaySample(SampleRequest request);
void miles_SetSamplePosition(MilesSample** sample, float x, float y, float originX, float originY);
void miles_UpdatePositionalSamples(void);
void miles_EndSample(MilesSample* sample);
void miles_StopSamplesByCategory(uint32_t mask);
void miles_StopAllSamples(void);
void miles_StopAmbientLoop(void);
void miles_ResumeAudio(void);
// Pauses (1) or resumes (0) the music stream alone; nothing without one.
void miles_PauseMusic(int pause);
// Sets a prepared sample to loop forever on the category (1 effects, 2
// speech, 4 ambient) at that category's volume and starts it, unless it is
// playing already. 1 when it plays.
int miles_LoopSample(MilesSample* sample, int category);
void miles_DuckVolumes(MilesSample* voice);
void miles_RestoreVolumes(void);
// Clamp to 0..1; -1.0 when the value is the current one, else the value stored.
float miles_SetMusicVolume(float v);
float miles_SetEffectsVolume(float v);
float miles_SetSpeechVolume(float v);
float miles_SetAmbientVolume(float v);
void miles_OpenMusicStream(const char* track);
void miles_CloseMusicStream(void);
// Whether the music stream played to its end (0 when there is none): the
// end message of a track that another has replaced since is stale.
int miles_IsMusicDone(void);
// Matches of pattern in "audio\music" plus one; 0 when none.
int miles_ScanMusicFolder(const char* pattern);
const char* miles_GetMusicFile(int index);  // a match of the last scan, or null
int miles_List3DProviders(HWND combo);
void miles_Open3DProvider(HWND combo);
int miles_LoadSoundList(void);
int miles_GetCpuPercent(void);
void miles_Update(void);
void* miles_Alloc(uint32_t size);
void miles_Free(void* block);

void miles_SetCategoryEnabled(int category, int on);
void miles_SetListener(float x, float y, float z, uint32_t heading);
const MilesData* miles_GetData(void);
MilesData* miles_GetMutable(void);
// Whether a general slot loaded with this name (case-insensitive) still plays.
int miles_IsNamePlaying(const char* name);
int miles_IsPlaying(MilesSample* sample);
// The interface's fog test: nonzero when fog is shown and the cell is not in
// sight. Null: every cell is in sight.
void miles_SetFogTest(int (*hidden)(int x, int y));
// The entry index of a loaded sample, or -1.
int miles_EntryOf(MilesSample* sample);
