// The sound wrapper (see miles.h).
//
// Everything here runs on the main thread. The sound system's callbacks only
// post messages to the main window. Levels of positional sounds are worked
// out from the listener: distance attenuation over 32 cells, a pan from the
// angle between the facing and the sound, three quarters behind, half while
// a voice plays.
#include "shared/sound/miles.h"

#include <strings.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include "platform/bink/bink.h"
#include "platform/miles/mss.h"
#include "platform/win32/winmsgbox.h"
#include "platform/win32/wintime.h"
#include "platform/win32/winuser.h"
#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/core/filesearch.h"
#include "shared/core/mem.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "shared/data/playerprofile.h"
#include "shared/render/d3d.h"

namespace {

// Plays cached sound files through a fixed array of sample handles and streams one music track,
// with most of its state in one struct. A play request picks a slot, binds the entry's data to its
// handle, tags the handle with user data and starts it; later volume, position and stop passes
// read those tags to decide what to touch. miles_Init must run first, as it opens the driver and
// fills the slots. A starting voice halves the general samples and the music, and
// miles_RestoreVolumes undoes that. Cached data is played in place, so a sample must end before
// its entry is freed.
MilesData miles;
// This pointer and the music list below sit outside miles, so the zeroing in miles_Init and
// miles_Shutdown leaves them as they were.
int (*fogHidden)(int x, int y) = nullptr;
constexpr int kMaxMusicFiles = 64;
char musicFiles[kMaxMusicFiles][WINFILE_MAX_PATH];
int musicFileCount = 0;

// The position in this list is the cache index that callers play by: ArrowAttack1.wav is entry 7.
// Moving a name changes what its index plays, and removing one without lowering
// MILES_FIXED_ENTRIES leaves a null pointer for miles_LoadSoundList to format.
const char* const kFixedList[MILES_FIXED_ENTRIES] = {"Button_Click1.mp3",
                                                     "Drag_onMouseDown2.mp3",
                                                     "Drag_onMouseUp2.mp3",
                                                     "Set_Rally_Point1.mp3",
                                                     "Window_Open03.mp3",
                                                     "Window_Close03.mp3",
                                                     "Night Ambience_Loop01.mp3",
                                                     "ArrowAttack1.wav",
                                                     "MetalHeavyBashFlesh1.wav",
                                                     "MetalHeavyBashFlesh2.wav",
                                                     "MetalHeavyBashFlesh3.wav",
                                                     "MetalHeavyBashMetal1.wav",
                                                     "MetalHeavyBashMetal2.wav",
                                                     "MetalHeavyBashMetal3.wav",
                                                     "MetalHeavySliceMetal1.wav",
                                                     "MetalHeavySliceMetal2.wav",
                                                     "MetalHeavySliceMetal3.wav",
                                                     "metalPierceStabflesh1.wav",
                                                     "metalPierceStabflesh2.wav",
                                                     "metalPierceStabflesh3.wav",
                                                     "MetalLightSliceMetal1.wav",
                                                     "MetalLightSliceMetal2.wav",
                                                     "MetalLightSliceMetal3.wav",
                                                     "MetalMediumBashMetal1.wav",
                                                     "MetalMediumBashMetal2.wav",
                                                     "MetalMediumBashMetal3.wav",
                                                     "WoodLightBashFlesh1.wav",
                                                     "WoodLightBashFlesh2.wav",
                                                     "WoodLightBashFlesh3.wav",
                                                     "NewNew_Error01.mp3",
                                                     "Plat_Spend.mp3",
                                                     "Plat_Return2.mp3"};

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

AilSample* H(MilesSample* s) { return s ? s->handle : nullptr; }

// Asks the handle for its status and stores the answer in the slot, so the playing field is only
// as fresh as the last call here. A null sample or one without a handle counts as not playing.
bool Playing(MilesSample* s) {
    bool on = s && s->handle && AIL_sample_status(s->handle) == AIL_STATUS_PLAYING;
    if (s) s->playing = on;
    return on;
}

int SlotCount(void) { return (int)miles.handleCount; }
// Two handles are held back from general use: 32 give general slots 0 to 29, 10 give 0 to 7, and
// fewer than 3 give none. The range therefore never reaches MILES_VOICE_SLOT.
int GeneralSlots(void) { return miles.handleCount >= 3 ? (int)miles.handleCount - 2 : 0; }

bool VoicePlaying(void) {
    if (miles.handleCount <= MILES_VOICE_SLOT) return false;
    MilesSample* v = &miles.slots[MILES_VOICE_SLOT];
    return Playing(v) && AIL_sample_user_data(v->handle, SAMPLE_DATA_INDEX) == MILES_VOICE_ENTRY;
}

// The profile's option for a category: its volume setting (0 when off).
float ProfileSetting(int category) {
    const PlayerProfile* p = playerprofile_GetCurrent();
    if (!p) return 0.0f;
    switch (category) {
    case MILES_MUSIC: return p->musicOn ? Clamp01(p->musicVolume * 0.01f) : 0.0f;
    case MILES_AMBIENT: return p->ambientOn ? Clamp01(p->ambientVolume * 0.01f) : 0.0f;
    case MILES_EFFECTS: return p->effectsOn ? Clamp01(p->effectsVolume * 0.01f) : 0.0f;
    default: return p->speechOn ? Clamp01(p->speechVolume * 0.01f) : 0.0f;
    }
}

// Samples carry their category as a bit so that miles_StopSamplesByCategory can take a mask of
// several. Music gives 0 because it plays as a stream and has no sample to tag.
int CategoryBit(int category) {
    return category == MILES_EFFECTS ? 1 : (category == MILES_SPEECH ? 2 : (category == MILES_AMBIENT ? 4 : 0));
}

// Stores and applies a category volume; -1.0 when it did not change.
float SetVolume(int category, float v) {
    v = Clamp01(v);
    // The stored value is already clamped, so a request of 1.5 when the volume is 1 also counts as
    // unchanged and skips the walk over the slots.
    if (v == miles.volume[category]) return -1.0f;
    miles.volume[category] = v;
    if (category == MILES_MUSIC) {
        if (miles.stream) AIL_set_stream_volume_levels(miles.stream, v, v);
        return v;
    }
    int bit = CategoryBit(category);
    for (int i = 0; i < SlotCount(); i++) {
        MilesSample* s = &miles.slots[i];
        if (!Playing(s) || AIL_sample_user_data(s->handle, SAMPLE_DATA_CATEGORY) != bit) continue;
        // A positional sample's level also depends on distance and pan, so it is worked out again
        // from its stored cell. Writing the plain volume would make a distant sound as loud as a
        // near one.
        if (AIL_sample_user_data(s->handle, SAMPLE_DATA_POSITIONAL)) {
            MilesSample* ref = s;
            miles_SetSamplePosition(&ref, (float)AIL_sample_user_data(s->handle, SAMPLE_DATA_X),
                                    (float)AIL_sample_user_data(s->handle, SAMPLE_DATA_Y), 0.0f, 0.0f);
        } else {
            AIL_set_sample_volume_levels(s->handle, v, v);
        }
    }
    return v;
}

// Empties the entry but keeps its slot and lastPlay. No sample is stopped here, so the caller must
// end one that still reads this data.
void FreeEntry(int index) {
    SoundCacheEntry* e = &miles.cache[index];
    if (e->data) MEM_FREE(e->data);
    e->data = nullptr;
    e->size = 0;
    e->name[0] = 0;
}

void* HookAlloc(uint32_t size) { return miles_Alloc(size); }
void HookFree(void* block) { miles_Free(block); }

}  // namespace

void miles_SampleEndCallback(AilSample* sample) {
    // The work is left to the main thread because the slots and volumes have no lock. The handle
    // travels in wParam so that the receiver can tell which sample ended.
    PostMessage(d3d_GetData()->window, MILES_WM_VOICE_SAMPLE_DONE, (WPARAM)sample, 0);
}

void miles_StreamCallback(AilStream* stream) {
    PostMessage(d3d_GetData()->window, MILES_WM_MUSIC_STREAM_DONE, (WPARAM)stream, 0);
}

// A request for 0 bytes is raised to 1, so the heap is not asked for an empty block. The memory
// comes back zeroed.
void* miles_Alloc(uint32_t size) { return MEM_ALLOC(size ? size : 1, MEMA_ZERO, "Miles"); }
void miles_Free(void* block) {
    if (block) MEM_FREE(block);
}

AilSample* miles_Handle(MilesSample* sample) { return H(sample); }

int miles_Init(void) {
    // A second call starts afresh: the old driver, handles and cached files must be given up
    // before the zeroing below loses the pointers to them.
    if (miles.initialised) miles_Shutdown();
    memset(&miles, 0, sizeof(miles));
    miles.initialised = 1;
    // Zero is a real slot number, so the zeroed entries need -1 to mean never played.
    for (SoundCacheEntry& e : miles.cache) e.slot = -1;
    for (int i = 0; i < MILES_CATEGORIES; i++) miles.enabled[i] = 1;
    // No handle or stream exists yet, so this only stores the values that later samples and
    // streams start with.
    for (int c : {MILES_MUSIC, MILES_AMBIENT, MILES_EFFECTS, MILES_SPEECH}) SetVolume(c, ProfileSetting(c));
    miles.musicRateFactor = 64;
    // Both hooks go in before AIL_startup, so that blocks the sound system takes while starting
    // are returned to the same heap that gave them.
    AIL_mem_use_malloc(HookAlloc);
    AIL_mem_use_free(HookFree);
    AIL_startup();
    miles.driver = AIL_open_digital_driver(44100, 16, 2, 0);
    miles.openedAt =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    if (!miles.driver) {
        // The silent state: the options read off and every request gives null.
        PlayerProfile* p = playerprofile_GetCurrent();
        if (p) p->musicOn = p->ambientOn = p->effectsOn = p->speechOn = 0;
        for (int c = 0; c < MILES_CATEGORIES; c++) SetVolume(c, 0.0f);
        return 1;
    }
    miles_LoadSoundList();
    // The sound system may grant fewer handles than asked for. Stopping at the first refusal keeps
    // the slots filled without gaps, so each index below handleCount has a handle.
    while (miles.handleCount < MILES_SLOTS) {
        AilSample* h = AIL_allocate_sample_handle(miles.driver);
        if (!h) break;
        miles.slots[miles.handleCount++].handle = h;
    }
    // Movies play their sound through the same driver, mixed with the game's.
    if (!BinkSetSoundSystem(BinkOpenMiles, (uintptr_t)miles.driver))
        REPORT(ERROR_LEVEL_WARNING, "Movies cannot play their sound through the sound driver");
    return 1;
}

void miles_Shutdown(void) {
    if (!miles.initialised) return;
    // Samples end first because they still read from the cache, which is freed further down. The
    // driver closes after its samples and stream are gone, and the final zeroing makes a repeated
    // call return at once.
    for (int i = 0; i < SlotCount(); i++) AIL_end_sample(miles.slots[i].handle);
    if (miles.stream) {
        AIL_pause_stream(miles.stream, 1);
        AIL_close_stream(miles.stream);
    }
    for (int i = 0; i < SlotCount(); i++) AIL_release_sample_handle(miles.slots[i].handle);
    for (int i = 0; i < MILES_CACHE; i++) FreeEntry(i);
    // A movie still open keeps no hold on the driver's streams once it closes.
    if (miles.driver) BinkSetSoundSystem(nullptr);
    if (miles.driver) AIL_close_digital_driver(miles.driver);
    AIL_shutdown();
    memset(&miles, 0, sizeof(miles));
}

int miles_LoadSoundList(void) {
    int loaded = 0;
    for (int i = 0; i < MILES_FIXED_ENTRIES; i++) {
        char path[MILES_SLOT_PATH];
        str_SafeSprintf(path, sizeof path, "audio\\%s", kFixedList[i]);
        if (!file_Exists(path)) continue;
        int id = file_Open(path, FILE_READ_BINARY);
        if (!id) continue;
        int size = file_GetSize(id);
        void* data = size > 0 ? MEM_ALLOC((uint32_t)size, 0, kFixedList[i]) : nullptr;
        // The entry is replaced only after the whole file was read. On a short read the block is
        // freed and the entry keeps what it had, so the other indexes do not shift.
        if (data && file_Read(id, data, size) == size) {
            FreeEntry(i);
            str_SafeCopy(miles.cache[i].name, kFixedList[i], MILES_SLOT_NAME);
            miles.cache[i].data = data;
            miles.cache[i].size = size;
            loaded++;
        } else if (data) {
            MEM_FREE(data);
        }
        file_Close(id);
    }
    miles.cacheCount = loaded;
    return loaded;
}

MilesSample* miles_PlaySample(SampleRequest r) {
    bool special = r.index == MILES_VOICE_ENTRY || r.index == MILES_AMBIENT_ENTRY;
    if (r.index >= MILES_CACHE || (!special && !miles.cache[r.index].data)) return nullptr;
    if (!miles.driver || !miles.enabled[MILES_EFFECTS]) return nullptr;
    SoundCacheEntry* e = &miles.cache[r.index];
    if (!e->data) return nullptr;
    const PlayerProfile* p = playerprofile_GetCurrent();
    float level = 0.0f;
    // The level comes from the category in the request, not from the entry's index. A category
    // other than 1, 2 or 4, a missing profile or a switched-off option leaves 0, and the sample
    // still starts, but silently.
    if (r.category == 1 && p && p->effectsOn) level = miles.volume[MILES_EFFECTS];
    if (r.category == 2 && p && p->speechOn) level = miles.volume[MILES_SPEECH];
    if (r.category == 4 && p && p->ambientOn) level = miles.volume[MILES_AMBIENT];
    if (r.volumeScale != 0.0f) level *= r.volumeScale;
    int slot = -1;
    if (r.index == MILES_AMBIENT_ENTRY) {
        slot = MILES_AMBIENT_SLOT < SlotCount() ? MILES_AMBIENT_SLOT : -1;
    } else if (r.index == MILES_VOICE_ENTRY) {
        slot = MILES_VOICE_SLOT < SlotCount() ? MILES_VOICE_SLOT : -1;
    } else {
        // The first finished general slot is taken. When all are busy the request gives null
        // rather than cutting off a sound that is playing. The voice and ambient entries skip this
        // search: each has one fixed slot, and a new start replaces what was there.
        for (int i = 0; i < GeneralSlots() && slot < 0; i++)
            if (AIL_sample_status(miles.slots[i].handle) == AIL_STATUS_DONE) slot = i;
    }
    if (slot < 0) return nullptr;
    MilesSample* s = &miles.slots[slot];
    AIL_init_sample(s->handle);
    // The name is passed along with the data because the sound system picks a decoder by the file
    // suffix, such as .mp3 or .wav.
    if (!AIL_set_named_sample_file(s->handle, e->name, e->data, (uint32_t)e->size, 0)) {
        REPORT_CAPTION(ERROR_LEVEL_INGAME, e->name, "No ASI provider available for this file type");
        return nullptr;
    }
    e->slot = slot;
    str_SafeCopy(s->name, e->name, MILES_SLOT_NAME);
    s->owner = nullptr;
    s->category = r.category;
    s->loop = r.loop != 0;
    s->x = r.x;
    s->y = r.y;
    // The tags must be set before miles_SetSamplePosition runs, since it reads the category to
    // choose a volume and the index to see whether this sample is the voice.
    AIL_set_sample_user_data(s->handle, SAMPLE_DATA_INDEX, (intptr_t)r.index);
    AIL_set_sample_user_data(s->handle, SAMPLE_DATA_OWNER, 0);
    AIL_set_sample_user_data(s->handle, SAMPLE_DATA_CATEGORY, r.category);
    e->lastPlay = (int32_t)time(nullptr);
    if (r.x != 0.0f || r.y != 0.0f) {
        MilesSample* ref = s;
        miles_SetSamplePosition(&ref, r.x, r.y, r.originX, r.originY);
        if (!ref) return nullptr;  // out of hearing or sight: a loop is not started
    } else {
        AIL_set_sample_user_data(s->handle, SAMPLE_DATA_POSITIONAL, 0);
        // The voice and ambient entries, 64 and 65, are not halved. Other sounds starting during a
        // voice begin at half level, matching those that miles_DuckVolumes has already turned
        // down.
        if (r.index < MILES_DEMAND_END && VoicePlaying()) level *= 0.5f;
        AIL_set_sample_volume_levels(s->handle, level, level);
    }
    if (r.loop) AIL_set_sample_loop_count(s->handle, -1);
    AIL_start_sample(s->handle);
    s->playing = 1;
    miles.started++;
    // Ducking touches general slots only, so the voice that has just started in its own slot keeps
    // its full level.
    if (r.index == MILES_VOICE_ENTRY) miles_DuckVolumes(s);
    return s;
}

void miles_SetSamplePosition(MilesSample** ref, float x, float y, float ox, float oy) {
    MilesSample* s = ref ? *ref : nullptr;
    if (!s || !s->handle) return;
    float origX = miles.listenerX, origY = miles.listenerY, origZ = miles.listenerZ;
    // An explicit origin replaces the listener's place but not its heading. Only then can dz below
    // differ from 0, because the origin's height is taken as 0.
    if (ox != 0.0f || oy != 0.0f) {
        origX = ox;
        origY = oy;
        origZ = 0.0f;
    }
    float dx = x - origX, dy = y - origY;
    float distance = sqrtf(dx * dx + dy * dy);
    // The factor is 1/32, so the level falls evenly to 0 at the hearing range: 8 cells away gives
    // 0.75 and 16 gives 0.5. Height is left out of this distance.
    float a = distance < MILES_HEARING_RANGE ? 1.0f - distance * 0.03125f : 0.0f;
    // The heading uses the full 32-bit range for one turn: 2 to the 32nd times this factor is
    // about 6.28 radians. Heading 0 faces towards negative y.
    float h = (float)miles.listenerHeading * 1.4621765e-9f;
    float fx = sinf(h), fy = -cosf(h);
    float dz = miles.listenerZ - origZ;
    float length = sqrtf(dx * dx + dy * dy + dz * dz);
    float nx = 1.0f, ny = 0.0f;
    // A sound exactly at the origin has no direction, so the preset one is kept and nothing is
    // divided by zero.
    if (length > 0.0f) {
        nx = dx / length;
        ny = dy / length;
    }
    float d = nx * fx + ny * fy;
    // Rounding can push the dot product slightly past 1 or -1, where acosf would give NaN and
    // spoil both levels.
    if (d > 1.0f) d = 1.0f;
    if (d < -1.0f) d = -1.0f;
    float pan = distance <= 0.0001f ? 0.5f : acosf(d) / 3.14159265f;
    int category = (int)AIL_sample_user_data(s->handle, SAMPLE_DATA_CATEGORY);
    float v = category == 2 ? miles.volume[MILES_SPEECH]
                            : (category == 4 ? miles.volume[MILES_AMBIENT] : miles.volume[MILES_EFFECTS]);
    // A negative dot product means the sound lies behind the facing. The cuts multiply: at 16
    // cells, behind and during a voice, 0.5 becomes 0.375 and then 0.1875.
    if (d < 0.0f) a *= 0.75f;
    bool isVoice = AIL_sample_user_data(s->handle, SAMPLE_DATA_INDEX) == MILES_VOICE_ENTRY;
    if (!isVoice && VoicePlaying()) a *= 0.5f;
    float first = pan * a * v, second = (1.0f - pan) * a * v;
    bool silent = first == 0.0f && second == 0.0f;
    // Fog is asked about only for a sound that would otherwise be heard. The place is cut to whole
    // cells, so x 12.7 is tested as 12.
    if (!silent && fogHidden && fogHidden((int)x, (int)y)) silent = true;
    if (silent) {
        // An unheard loop is ended and the caller's pointer cleared, so the caller must start it
        // again later. A one-shot sound runs on at level 0 and can become audible if the listener
        // moves closer before it ends.
        if (s->loop || AIL_sample_loop_count(s->handle) == -1) {
            AIL_end_sample(s->handle);
            s->playing = 0;
            *ref = nullptr;
            return;
        }
        first = second = 0.0f;
    }
    AIL_set_sample_volume_levels(s->handle, first, second);
    // These tags let the periodic update and SetVolume place the sample again without the caller.
    // The position is stored as whole numbers, so later passes work from the cell and not the
    // exact point.
    AIL_set_sample_user_data(s->handle, SAMPLE_DATA_POSITIONAL, 1);
    AIL_set_sample_user_data(s->handle, SAMPLE_DATA_X, (intptr_t)x);
    AIL_set_sample_user_data(s->handle, SAMPLE_DATA_Y, (intptr_t)y);
    s->x = x;
    s->y = y;
}

void miles_UpdatePositionalSamples(void) {
    if (!miles.handleCount) return;
    // The playing flags are refreshed on each call, ahead of the time check that limits the
    // costlier placing of sounds.
    for (int i = 0; i < SlotCount(); i++) Playing(&miles.slots[i]);
    uint32_t now = GetTickCount();
    // Unsigned subtraction stays right when the tick count wraps: a stamp 16 ticks before the wrap
    // and a time of 96 after it differ by 112, so the update runs.
    if (now - miles.positionalStamp <= 100) return;
    miles.positionalStamp = now;
    for (int i = 0; i < GeneralSlots(); i++) {
        MilesSample* s = &miles.slots[i];
        if (!Playing(s) || !AIL_sample_user_data(s->handle, SAMPLE_DATA_POSITIONAL)) continue;
        MilesSample* ref = s;
        miles_SetSamplePosition(&ref, (float)AIL_sample_user_data(s->handle, SAMPLE_DATA_X),
                                (float)AIL_sample_user_data(s->handle, SAMPLE_DATA_Y), 0.0f, 0.0f);
    }
}

void miles_EndSample(MilesSample* s) {
    // Only pointers into the slot array are accepted, so null or a sample from elsewhere is
    // ignored.
    if (!s || s < miles.slots || s >= miles.slots + MILES_SLOTS || !s->handle) return;
    AIL_end_sample(s->handle);
    // Waits for the handle to leave the playing state, sleeping 1, 2, 3 and so on up to 20
    // milliseconds. The requested sleeps add up to at most 210, so a stuck handle cannot hang the
    // caller.
    for (int poll = 1; poll <= 20 && AIL_sample_status(s->handle) == AIL_STATUS_PLAYING; poll++) Sleep((DWORD)poll);
    s->playing = 0;
}

void miles_StopSamplesByCategory(uint32_t mask) {
    for (int i = 0; i < SlotCount(); i++) {
        MilesSample* s = &miles.slots[i];
        intptr_t c = AIL_sample_user_data(s->handle, SAMPLE_DATA_CATEGORY);
        // A sample with no category bit is stopped whatever the mask says.
        if (c == 0 || (c & (intptr_t)mask)) miles_EndSample(s);
    }
}

void miles_StopAllSamples(void) {
    if (!miles.initialised) return;
    miles_StopSamplesByCategory(0xff);
    // The stream is paused and not closed, which keeps its place in the track for
    // miles_ResumeAudio.
    if (miles.stream) AIL_pause_stream(miles.stream, 1);
    miles.paused = 1;
    miles.ducked = 0;
    miles.stopAllCount++;
}

void miles_StopAmbientLoop(void) {
    SoundCacheEntry* e = &miles.cache[MILES_AMBIENT_ENTRY];
    // The loop must end before its data is freed on the next line. An entry that never played has
    // slot -1 and skips this step.
    if (e->slot > 0 && e->slot < SlotCount()) miles_EndSample(&miles.slots[e->slot]);
    FreeEntry(MILES_AMBIENT_ENTRY);
}

void sound_PlayMusic(const char* track);

void miles_ResumeAudio(void) {
    miles.paused = 0;
    const PlayerProfile* p = playerprofile_GetCurrent();
    // The ambient handle can be started again without loading because the entry still holds the
    // file it was bound to. After miles_StopAmbientLoop the data is null and this is skipped.
    if (p && p->ambientOn && miles.cache[MILES_AMBIENT_ENTRY].data && MILES_AMBIENT_SLOT < SlotCount()) {
        AilSample* h = miles.slots[MILES_AMBIENT_SLOT].handle;
        AIL_set_sample_volume_levels(h, miles.volume[MILES_AMBIENT], miles.volume[MILES_AMBIENT]);
        AIL_start_sample(h);
    }
    if (p && p->musicOn && miles.stream) {
        uint32_t status = AIL_stream_status(miles.stream);
        // A stopped stream was paused part way and simply continues. One that reached its end has
        // nothing left to continue, so its track is started anew by name.
        if (status == AIL_STATUS_STOPPED) {
            AIL_pause_stream(miles.stream, 0);
        } else if (status == AIL_STATUS_DONE) {
            char track[260];
            // miles_OpenMusicStream writes miles.musicTrack, so a copy is passed to keep the name
            // from being read out of the buffer it is written to.
            str_SafeCopy(track, miles.musicTrack, sizeof track);
            sound_PlayMusic(track);
        }
    }
}

void miles_DuckVolumes(MilesSample* voice) {
    if (!miles.initialised) return;
    miles.ducked = 1;
    for (int i = 0; i < GeneralSlots(); i++) {
        MilesSample* s = &miles.slots[i];
        if (!Playing(s)) continue;
        float l = 0, r = 0;
        // The present level is halved, whatever mix of volume, scale and distance produced it: 0.8
        // becomes 0.4, and miles_RestoreVolumes doubles it back to 0.8.
        AIL_sample_volume_levels(s->handle, &l, &r);
        AIL_set_sample_volume_levels(s->handle, l * 0.5f, r * 0.5f);
    }
    // Music is worked out from the profile and not from its present level, so repeated ducking
    // does not add up: a setting of 0.6 gives 0.3 each time.
    SetVolume(MILES_MUSIC, ProfileSetting(MILES_MUSIC) * 0.5f);
    if (voice && voice->handle) AIL_register_EOS_callback(voice->handle, miles_SampleEndCallback);
}

void miles_RestoreVolumes(void) {
    miles.ducked = 0;
    for (int i = 0; i < GeneralSlots(); i++) {
        MilesSample* s = &miles.slots[i];
        if (!Playing(s)) continue;
        float l = 0, r = 0;
        AIL_sample_volume_levels(s->handle, &l, &r);
        // Doubling also suits a non-positional sound that began during the voice, since
        // miles_PlaySample started it at half level.
        AIL_set_sample_volume_levels(s->handle, l * 2.0f, r * 2.0f);
    }
    SetVolume(MILES_MUSIC, ProfileSetting(MILES_MUSIC));
}

float miles_SetMusicVolume(float v) { return SetVolume(MILES_MUSIC, v); }
float miles_SetEffectsVolume(float v) { return SetVolume(MILES_EFFECTS, v); }
float miles_SetSpeechVolume(float v) { return SetVolume(MILES_SPEECH, v); }
float miles_SetAmbientVolume(float v) { return SetVolume(MILES_AMBIENT, v); }

void miles_OpenMusicStream(const char* track) {
    // The old stream is closed before anything else is checked, so a null track serves to stop the
    // music.
    miles_CloseMusicStream();
    if (!miles.driver || !track) return;
    str_SafeCopy(miles.musicTrack, track, sizeof miles.musicTrack);
    char path[MILES_SLOT_PATH + 16];
    str_SafeSprintf(path, sizeof path, "audio\\music\\%s", track);
    miles.stream = AIL_open_stream(miles.driver, path, 0);
    if (!miles.stream) return;
    uint32_t natural = AIL_stream_playback_rate(miles.stream);
    AIL_set_stream_user_data(miles.stream, 0, (intptr_t)natural);
    // The multiplication comes before the whole-number division to keep precision. With the factor
    // of 64 set by miles_Init, the rate is 65/64 of natural: 44100 becomes 44789.
    AIL_set_stream_playback_rate(miles.stream, natural * (uint32_t)(miles.musicRateFactor + 1) / 64);
    AIL_set_stream_volume_levels(miles.stream, miles.volume[MILES_MUSIC], miles.volume[MILES_MUSIC]);
    // This is a pointer into miles and not a copy, so it shows whatever name the buffer holds when
    // it is read.
    AIL_set_stream_user_data(miles.stream, 1, (intptr_t)miles.musicTrack);
    AIL_register_stream_callback(miles.stream, miles_StreamCallback);
}

void miles_CloseMusicStream(void) {
    if (miles.stream) AIL_close_stream(miles.stream);
    miles.stream = nullptr;
}

int miles_IsMusicDone(void) { return miles.stream && AIL_stream_status(miles.stream) == AIL_STATUS_DONE ? 1 : 0; }

// Searched by path, never by changing the current folder, which other
// threads' file work relies on.
int miles_ScanMusicFolder(const char* pattern) {
    musicFileCount = 0;
    if (!pattern) return 0;
    char path[MILES_SLOT_PATH];
    str_SafeSprintf(path, sizeof path, "Audio\\Music\\%s", pattern);
    WIN32_FIND_DATA find;
    HANDLE h = FindFirstFile(path, &find);
    if (h == INVALID_HANDLE_VALUE) return 0;
    do {
        // In a do-while loop, continue goes on to the FindNextFile test, so skipping a folder
        // still moves to the next match.
        if (find.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        if (musicFileCount < kMaxMusicFiles)
            str_SafeCopy(musicFiles[musicFileCount++], find.cFileName, WINFILE_MAX_PATH);
    } while (FindNextFile(h, &find));
    FindClose(h);
    // Three files give 4, so a result above 0 is never 1. Matches past kMaxMusicFiles are dropped,
    // which limits the result to 65.
    return musicFileCount ? musicFileCount + 1 : 0;
}

const char* miles_GetMusicFile(int index) { return index >= 0 && index < musicFileCount ? musicFiles[index] : nullptr; }

int miles_List3DProviders(HWND combo) {
    miles.providerCount = 0;
    uint32_t next = 0;
    AilProvider p = 0;
    const char* name = nullptr;
    const char* names[64];
    while (miles.providerCount < 64 && AIL_enumerate_3D_providers(&next, &p, &name)) {
        names[miles.providerCount] = name;
        miles.providers[miles.providerCount++] = p;
    }
    // An insertion sort by name, ignoring case. Each swap moves the provider along with its name,
    // because the position in the sorted list is what miles_Open3DProvider later uses to find the
    // provider.
    for (int i = 1; i < miles.providerCount; i++)
        for (int j = i; j > 0 && strcasecmp(names[j - 1], names[j]) > 0; j--) {
            const char* n = names[j];
            names[j] = names[j - 1];
            names[j - 1] = n;
            uint32_t h = miles.providers[j];
            miles.providers[j] = miles.providers[j - 1];
            miles.providers[j - 1] = h;
        }
    // Without a combo box the provider list is still filled and sorted; only the display and the
    // width are skipped.
    if (!combo) return 0;
    SendMessage(combo, 307, 0, 0);
    int widest = 0;
    const char* none = text_GetTextOr(827, "No 3D sound");
    LRESULT at = SendMessage(combo, 301, 0, (LPARAM)none);
    SendMessage(combo, 309, (WPARAM)at, (LPARAM)-1);
    // The width is an estimate of 8 per character, so a name of 20 characters counts as 160.
    widest = (int)strlen(none) * 8;
    for (int i = 0; i < miles.providerCount; i++) {
        at = SendMessage(combo, 301, 0, (LPARAM)names[i]);
        SendMessage(combo, 309, (WPARAM)at, (LPARAM)i);
        if ((int)strlen(names[i]) * 8 > widest) widest = (int)strlen(names[i]) * 8;
    }
    SendMessage(combo, 308, 0, 0);
    return widest;
}

void miles_Open3DProvider(HWND combo) {
    LRESULT sel = combo ? SendMessage(combo, 305, 0, 0) : 0;
    LRESULT data = combo ? SendMessage(combo, 306, (WPARAM)sel, 0) : -1;
    // The provider in use is closed before the choice is checked, so picking the "none" row or
    // passing no combo box leaves no provider open.
    if (miles.provider) AIL_close_3D_provider(miles.provider);
    miles.provider = 0;
    miles.roomTypes = 0;
    // The value -1 belongs to the "none" row. Other values index the list filled by
    // miles_List3DProviders, which must therefore have run before.
    if (data == -1 || data < 0 || data >= miles.providerCount) return;
    AilProvider p = miles.providers[data];
    if (AIL_open_3D_provider(p) != 0) {
        MessageBox(nullptr, AIL_last_error(), "Error opening...", 1);
        SendMessage(combo, 308, 0, 0);
        return;
    }
    miles.provider = p;
    miles.roomTypes = 1;
    AIL_set_3D_room_type(p, 22);
}

int miles_GetCpuPercent(void) { return miles.driver ? AIL_digital_CPU_percent(miles.driver) : 0; }
void miles_Update(void) {}

// Only the switch is stored: samples already playing go on, and the volumes stay as they are. A
// category out of range is ignored.
void miles_SetCategoryEnabled(int category, int on) {
    if (category >= 0 && category < MILES_CATEGORIES) miles.enabled[category] = on != 0;
}

void miles_SetListener(float x, float y, float z, uint32_t heading) {
    miles.listenerX = x;
    miles.listenerY = y;
    miles.listenerZ = z;
    // Nothing is placed again here. Playing sounds follow the new listener at the next
    // miles_UpdatePositionalSamples that passes its time check.
    miles.listenerHeading = heading;
}

const MilesData* miles_GetData(void) {
    // The flags are refreshed so that the reader sees samples that have ended since.
    // miles_GetMutable skips this and shows them as last refreshed.
    for (int i = 0; i < SlotCount(); i++) Playing(&miles.slots[i]);
    return &miles;
}
MilesData* miles_GetMutable(void) { return &miles; }

int miles_IsNamePlaying(const char* name) {
    if (!name) return 0;
    for (int i = 0; i < GeneralSlots(); i++)
        if (Playing(&miles.slots[i]) && strcasecmp(miles.slots[i].name, name) == 0) return 1;
    return 0;
}

int miles_IsPlaying(MilesSample* sample) { return Playing(sample) ? 1 : 0; }

void miles_SetFogTest(int (*hidden)(int x, int y)) { fogHidden = hidden; }

int miles_EntryOf(MilesSample* sample) {
    if (!sample || !sample->handle) return -1;
    return (int)AIL_sample_user_data(sample->handle, SAMPLE_DATA_INDEX);
}

const char* miles_GetFixedName(int index) { return index >= 0 && index < MILES_FIXED_ENTRIES ? kFixedList[index] : ""; }

void miles_PauseMusic(int pause) {
    if (miles.stream) AIL_pause_stream(miles.stream, pause ? 1 : 0);
}

int miles_LoopSample(MilesSample* sample, int category) {
    if (!sample || !sample->handle) return 0;
    // A sample that already plays is left untouched, even if it runs on another category or does
    // not loop.
    if (Playing(sample)) return 1;
    // Turns the category bit back into a volume index: 2 gives speech, 4 gives ambient, and any
    // other value falls to effects.
    int index = category == CategoryBit(MILES_SPEECH)    ? MILES_SPEECH
                : category == CategoryBit(MILES_AMBIENT) ? MILES_AMBIENT
                                                         : MILES_EFFECTS;
    sample->category = category;
    sample->loop = 1;
    sample->owner = nullptr;
    sample->x = sample->y = 0.0f;
    AIL_set_sample_user_data(sample->handle, SAMPLE_DATA_OWNER, 0);
    AIL_set_sample_user_data(sample->handle, SAMPLE_DATA_CATEGORY, category);
    // Clearing this tag keeps miles_UpdatePositionalSamples from placing the loop at an old
    // position and so changing its level.
    AIL_set_sample_user_data(sample->handle, SAMPLE_DATA_POSITIONAL, 0);
    AIL_set_sample_volume_levels(sample->handle, miles.volume[index], miles.volume[index]);
    AIL_set_sample_loop_count(sample->handle, -1);
    AIL_start_sample(sample->handle);
    sample->playing = 1;
    return 1;
}
