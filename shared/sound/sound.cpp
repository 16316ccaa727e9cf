// The game's sound front end, least form (see sound.h).
#include "shared/sound/sound.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include <strings.h>

#include "platform/miles/mss.h"
#include "shared/core/envswitch.h"
#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/core/mem.h"
#include "shared/core/soundlen.h"
#include "shared/core/str.h"
#include "shared/sound/miles.h"

namespace {
// Turns sound requests into samples started by the Miles wrapper and keeps a record of each
// request it logs. PlayFile is the main path: it takes or makes a record, settles the file name,
// refuses what is out of range or switched off, picks a cache entry, loads the file if needed and
// starts it through Play. The records sit in ring with the newest at index 0, so a pointer to one
// stays right only until the next Record call. Cache entries, slots and category switches belong
// to the wrapper and are reached through miles_GetMutable; only the listener copy, the log and the
// cinematic test live here.
struct SoundData {
    float listenerX, listenerY, listenerZ;
    uint32_t listenerHeading;
    int (*inCinematic)(void);
    int errorClicks;
    SoundRequest ring[SOUND_KEPT];
    int requests;
    SoundRequest* sink;  // the record the next file request fills, or null
};
SoundData snd;

// Shifts the kept records down one place, dropping the oldest, and hands out a zeroed slot 0. The
// pointer describes this request only until the next call, when the same record has moved to slot
// 1. The request count goes on rising past SOUND_KEPT.
SoundRequest* Record(int32_t kind) {
    memmove(&snd.ring[1], &snd.ring[0], sizeof snd.ring[0] * (SOUND_KEPT - 1));
    SoundRequest* r = &snd.ring[0];
    memset(r, 0, sizeof *r);
    r->kind = kind;
    snd.requests++;
    return r;
}
}  // namespace

// With ORU_TRACE_SOUNDS=1 each file request writes
// sound <ms> <started> <category> "<folder\name>"
// to standard error: ms since the sound driver opened, which is where the
// request lies in an audio capture.
void sound_TraceRequest(const SoundRequest* r) {
    // The switch is read at the first call only, so changing it later has no effect.
    static const int on = envswitch_IsOn("ORU_TRACE_SOUNDS", nullptr);
    if (!on || !r) return;
    const MilesData* m = miles_GetData();
    long long now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    // Without an open driver there is no zero point to measure from, so the time is written as -1.
    long long ms = m && m->driver ? now - m->openedAt : -1;
    char quoted[SOUND_PATH * 4 + 1];
    int n = 0;
    // An escape needs four characters and a terminator, hence the margin of 5. The longest path,
    // 259 characters, all escaped, takes 1036 of the 1041 bytes and still fits.
    for (const char* c = r->path; *c && n < (int)sizeof quoted - 5; c++) {
        unsigned char b = (unsigned char)*c;
        // Quotes and bytes outside printable ASCII become hex escapes, so a quote is written as
        // \x22 and the field ends only at its closing quote. Backslashes pass unchanged.
        if (b < 32 || b > 126 || b == '"')
            n += snprintf(quoted + n, sizeof quoted - (size_t)n, "\\x%02X", b);
        else
            quoted[n++] = (char)b;
    }
    quoted[n] = 0;
    fprintf(stderr, "sound %lld %d %d \"%s\"\n", ms, r->started ? 1 : 0, (int)r->category, quoted);
}

namespace {

// Category 4 always loads the ".wav"; the force-mp3 flag cuts the name at its
// first dot and appends ".mp3".
void ApplyExtension(char* name, int size, int category, int forceMp3) {
    // This branch cuts at the last dot and the one below at the first: "a.b.ogg" becomes "a.b.wav"
    // here but "a.mp3" there. A name without a dot just gets the extension added. The ambient
    // loop's routing value is not this category, so its name follows forceMp3.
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

// The position is kept here for the range test in PlayFile and passed on for the wrapper's own
// use, so both must be set together.
void sound_SetListener(float x, float y, float z, uint32_t heading) {
    snd.listenerX = x;
    snd.listenerY = y;
    snd.listenerZ = z;
    snd.listenerHeading = heading;
    miles_SetListener(x, y, z, heading);
}

void sound_SetCinematicTest(int (*inCinematic)(void)) { snd.inCinematic = inCinematic; }

int sound_IsEffectsEnabled(void) { return miles_GetMutable()->enabled[MILES_EFFECTS]; }
int sound_IsMusicEnabled(void) { return miles_GetMutable()->enabled[MILES_MUSIC]; }
int sound_IsAmbientEnabled(void) { return miles_GetMutable()->enabled[MILES_AMBIENT]; }
int sound_IsSpeechEnabled(void) { return miles_GetMutable()->enabled[MILES_SPEECH]; }

// Looks for ".." only as a whole path component, at the start or after either separator.
// "a\..\b.mp3" is refused, while "a..b.mp3" passes. Null and empty names are refused too.
int sound_IsPlainName(const char* name) {
    if (!name || !name[0]) return 0;
    if (name[0] == '\\' || name[0] == '/' || strchr(name, ':')) return 0;
    for (const char* p = name; *p; p++) {
        bool start = p == name || p[-1] == '\\' || p[-1] == '/';
        if (start && p[0] == '.' && p[1] == '.' && (p[2] == 0 || p[2] == '\\' || p[2] == '/')) return 0;
    }
    return 1;
}

// Compares squares to avoid a root; 1024 is SOUND_HEARING_RANGE squared. A distance of exactly 32
// is already out of hearing, as in PlayFile.
int sound_IsWithinHearing(float dx, float dy) { return dx * dx + dy * dy < 1024.0f; }

// Sort comparison that puts the smallest lastPlay first: 40 against 90 gives -50.
int sound_CompareLastUse(const void* a, const void* b) {
    return ((const SoundCacheEntry*)a)->lastPlay - ((const SoundCacheEntry*)b)->lastPlay;
}

namespace {

// Reads a whole file into the entry; false (the entry left empty) when the
// file is missing, cannot be opened or is empty.
bool LoadEntry(int index, const char* path, const char* name) {
    if (!file_Exists(path)) return false;
    int id = file_Open(path, FILE_READ_BINARY);
    if (!id) return false;
    int size = file_GetSize(id);
    // An empty file gets no buffer, which makes ok false and takes the failure path below, after
    // the file is closed.
    void* data = size > 0 ? MEM_ALLOC((uint32_t)size, 0, name) : nullptr;
    bool ok = data && file_Read(id, data, size) == size;
    file_Close(id);
    if (!ok) {
        if (data) MEM_FREE(data);
        return false;
    }
    // The entry is touched only once the whole file has been read; after any failure above it
    // keeps what it held.
    SoundCacheEntry* e = &miles_GetMutable()->cache[index];
    if (e->data) MEM_FREE(e->data);
    e->data = data;
    e->size = size;
    str_SafeCopy(e->name, name, MILES_SLOT_NAME);
    return true;
}

// Null data is what marks an entry as free. cacheCount is left alone, so a caller emptying an
// on-demand entry must lower it itself.
void EmptyEntry(int index) {
    SoundCacheEntry* e = &miles_GetMutable()->cache[index];
    if (e->data) MEM_FREE(e->data);
    e->data = nullptr;
    e->size = 0;
    e->name[0] = 0;
}

MilesSample* Play(uint32_t index, float x, float y, int loop, float volumeScale, int category) {
    SampleRequest q{};
    q.index = index;
    q.x = x;
    q.y = y;
    q.loop = loop ? 1 : 0;
    q.volumeScale = volumeScale;
    q.category = category;
    return miles_PlaySample(q);
}

// The last two handles are not general slots: 16 handles leave 14 to test. With fewer than three
// handles the loop has nothing to test and the answer is true, so PlayFile starts no general
// sound.
bool AllGeneralSlotsPlaying(void) {
    MilesData* m = miles_GetMutable();
    int general = m->handleCount >= 3 ? (int)m->handleCount - 2 : 0;
    for (int i = 0; i < general; i++)
        if (!miles_IsPlaying(&m->slots[i])) return false;
    return true;
}

// The on-demand entry a new file goes to: an empty one from 32 up, else the
// first that no playing general slot refers to (emptied); -1 when all are
// referenced.
int DemandEntry(void) {
    MilesData* m = miles_GetMutable();
    for (int i = MILES_FIXED_ENTRIES; i < MILES_DEMAND_END; i++)
        if (!m->cache[i].data) return i;
    // No entry is free, so one must be given up. Entries that playing slots refer to are marked
    // first, because a slot plays straight from the entry's memory and freeing it would pull the
    // data away.
    bool used[MILES_DEMAND_END] = {};
    int general = m->handleCount >= 3 ? (int)m->handleCount - 2 : 0;
    for (int i = 0; i < general; i++) {
        if (!miles_IsPlaying(&m->slots[i])) continue;
        int e = miles_EntryOf(&m->slots[i]);
        // A slot may refer to an entry outside the table, such as none at all, so the index is
        // checked before it is used.
        if (e >= 0 && e < MILES_DEMAND_END) used[e] = true;
    }
    for (int i = MILES_FIXED_ENTRIES; i < MILES_DEMAND_END; i++) {
        if (used[i]) continue;
        EmptyEntry(i);
        // Balances the increment PlayFile makes after a successful load: a full cache drops by one
        // here and returns to its old count there. If the load fails, the entry stays empty and
        // the lower count is right.
        m->cacheCount--;
        return i;
    }
    return -1;
}

// sound_PlaySound's work; the request's record is handed back for the trace.
MilesSample* PlayFile(const char* file, float x, float y, int loop, const char* folder, int category, float volumeScale,
                      int forceMp3, SoundRequest** record) {
    // An object sound fills its own record; any other request gets one.
    SoundRequest* r = snd.sink ? snd.sink : Record(SOUND_REQUEST_FILE);
    *record = r;
    r->started = 0;
    // Must be read before the sink is cleared. The sink serves one request only, and clearing it
    // here holds even when the request is refused further down.
    bool own = !snd.sink;
    snd.sink = nullptr;
    char name[SOUND_NAME];
    str_SafeCopy(name, file ? file : "", SOUND_NAME);
    ApplyExtension(name, SOUND_NAME, category, forceMp3);
    if (own) {
        str_SafeCopy(r->name, name, SOUND_NAME);
        r->flag = loop;
    }
    r->category = category;
    r->x = x;
    r->y = y;
    str_SafeSprintf(r->path, SOUND_PATH, "%s\\%s", folder ? folder : "", name);
    // The record is already filled by now, so refused requests are logged too, with started left
    // at 0.
    if (!file || !file[0]) return nullptr;
    // A position of exactly 0, 0 means no position, and such sounds skip the range test. With the
    // listener at 100, 100, a sound at 120, 124 gives 400 + 576 = 976 and is heard; one at 120,
    // 125 gives 1025 and is dropped.
    if (x != 0.0f || y != 0.0f) {
        float dx = x - snd.listenerX, dy = y - snd.listenerY;
        if (dx * dx + dy * dy >= SOUND_HEARING_RANGE * SOUND_HEARING_RANGE) return nullptr;
    }
    if (!sound_IsPlainName(name)) {
        REPORT(ERROR_LEVEL_ASSET, "sound name \"%s\" is not a plain relative name", name);
        return nullptr;
    }
    MilesData* m = miles_GetMutable();
    // The effects switch is the one tested here, whatever category the request carries.
    if (!m->driver || !m->enabled[MILES_EFFECTS]) return nullptr;
    MilesSample* s = nullptr;
    int target = -1;
    int passOn = category;
    bool fresh = false;
    // Voices and files with "Tutorial" in their path share one entry, so a new one cuts off the
    // one before. They skip the test for a free general slot. Tutorial files keep the category
    // they came with.
    if (category == SOUND_ROUTE_VOICE || (strstr(r->path, "Tutorial") && category != SOUND_CATEGORY_AMBIENT)) {
        SoundCacheEntry* v = &m->cache[MILES_VOICE_ENTRY];
        // The sample must end before EmptyEntry frees the memory it plays from.
        if (v->slot > 0 && v->slot < MILES_SLOTS) miles_EndSample(&m->slots[v->slot]);
        EmptyEntry(MILES_VOICE_ENTRY);
        target = MILES_VOICE_ENTRY;
        // The routing value is no category: a voice is speech.
        if (category == SOUND_ROUTE_VOICE) passOn = SOUND_CATEGORY_SPEECH;
    } else if (category == SOUND_ROUTE_AMBIENT_LOOP) {
        // Stopped before LoadEntry replaces the entry's data, which the running loop may still be
        // playing.
        miles_StopAmbientLoop();
        target = MILES_AMBIENT_ENTRY;
        passOn = SOUND_CATEGORY_AMBIENT;
    } else {
        // Tested before the search and the load, so that no entry is emptied and no file read for
        // a sound that has no slot to play in.
        if (AllGeneralSlotsPlaying()) return nullptr;
        // Starts at 0, so the fixed entries can answer a request by name as well. Case is ignored,
        // and a hit needs no file access.
        for (int i = 0; i < MILES_DEMAND_END; i++) {
            if (m->cache[i].data && strcasecmp(m->cache[i].name, name) == 0) {
                s = Play((uint32_t)i, x, y, loop, volumeScale, category);
                r->started = s != nullptr;
                return s;
            }
        }
        target = DemandEntry();
        if (target < 0) return nullptr;
        fresh = true;
    }
    if (!LoadEntry(target, r->path, name)) return nullptr;
    // Counted only after the load, and only for on-demand entries; the voice and ambient-loop
    // entries are not part of this count.
    if (fresh) m->cacheCount++;
    s = Play((uint32_t)target, x, y, loop, volumeScale, passOn);
    if (s) str_SafeCopy(s->path, r->path, MILES_SLOT_PATH);
    r->started = s != nullptr;
    return s;
}

}  // namespace

MilesSample* sound_PlaySound(const char* file, float x, float y, int loop, const char* folder, int category,
                             float volumeScale, int forceMp3) {
    SoundRequest* r = nullptr;
    // PlayFile sets r before it can return, so refused requests reach the trace as well, after
    // started is settled.
    MilesSample* s = PlayFile(file, x, y, loop, folder, category, volumeScale, forceMp3, &r);
    sound_TraceRequest(r);
    return s;
}

// Message 7 asks for "GameMessage_07.mp3". The name is built with its final extension, so the
// check for a playing message compares the same name that PlayFile will store. Position 0, 0 keeps
// it free of the range test.
void sound_PlayGameMessage(int n) {
    if (snd.inCinematic && snd.inCinematic()) return;
    char name[SOUND_NAME];
    str_SafeSprintf(name, sizeof name, "GameMessage_%02d.mp3", n);
    if (miles_IsNamePlaying(name)) return;
    sound_PlaySound(name, 0.0f, 0.0f, 0, "audio\\GameMessage", SOUND_CATEGORY_SPEECH, 0.0f, 1);
}

void sound_PlayMusic(const char* track) { sound_PlayMusicScaled(track, 1.0f); }

void sound_PlayMusicScaled(const char* track, float factor) {
    SoundRequest* r = Record(SOUND_REQUEST_MUSIC);
    str_SafeCopy(r->name, track ? track : "", SOUND_NAME);
    str_SafeSprintf(r->path, SOUND_PATH, "audio\\music\\%s", r->name);
    miles_OpenMusicStream(track);
    MilesData* m = miles_GetMutable();
    // The request stays on record with started and level at 0 when the track could not be opened.
    if (!m->stream) return;
    // A music volume of 0.6 with factor 1.5 gives 0.9; 0.8 with 1.5 gives 1.2 and is cut to 1. A
    // negative factor counts as 0.
    float level = m->volume[MILES_MUSIC] * (factor > 0.0f ? factor : 0.0f);
    if (level > 1.0f) level = 1.0f;
    // Set on the stream only: the category volume is what later tracks open with.
    AIL_set_stream_volume_levels(m->stream, level, level);
    r->level = level;
    // With music off the stream stays open at its level but is not started.
    if (m->enabled[MILES_MUSIC]) {
        AIL_service_stream(m->stream, 0);
        AIL_start_stream(m->stream);
        r->started = 1;
    }
}

MilesSample* sound_PrepareSample(const char* name) {
    if (!name) return nullptr;
    char base[260];
    str_SafeCopy(base, name, sizeof base);
    // Cutting at the first dot lets a name match whatever its extension. The match is by
    // substring, so "horn.wav" also finds "horn_02.mp3"; the first loaded entry that fits wins.
    if (char* dot = strchr(base, '.')) *dot = 0;
    MilesData* m = miles_GetMutable();
    int general = m->handleCount >= 3 ? (int)m->handleCount - 2 : 0;
    for (int i = MILES_FIXED_ENTRIES; i < MILES_CACHE; i++) {
        SoundCacheEntry* e = &m->cache[i];
        if (!e->data || !strstr(e->name, base)) continue;
        MilesSample* slot = nullptr;
        MilesSample* firstDone = nullptr;
        // A general slot already holding the sound is preferred; otherwise the first finished one
        // is taken. With neither, the search moves on to the next matching entry.
        for (int k = 0; k < general && !slot; k++) {
            if (strstr(m->slots[k].name, base)) slot = &m->slots[k];
            if (!firstDone && AIL_sample_status(m->slots[k].handle) == AIL_STATUS_DONE) firstDone = &m->slots[k];
        }
        if (!slot) slot = firstDone;
        if (!slot) continue;
        // Resets the handle before the new data is attached, so settings of its last sound do not
        // carry over.
        AIL_init_sample(slot->handle);
        if (!AIL_set_named_sample_file(slot->handle, e->name, e->data, (uint32_t)e->size, 0)) {
            REPORT_CAPTION(ERROR_LEVEL_INGAME, e->name, "No ASI provider available for this file type");
            return nullptr;
        }
        str_SafeCopy(slot->name, e->name, MILES_SLOT_NAME);
        return slot;
    }
    return nullptr;
}

// Read from the file's bytes by the core's reader, which the builds without
// a sound library share: script voices wait for this length.
double sound_GetSampleLength(MilesSample* sample, const char* name) {
    (void)sample;
    if (!name || !sound_IsPlainName(name)) return 0.0;
    return soundlen_OfFile(name);
}

namespace {
// Succeeds only if all the wanted bytes could be read. The size handed back is that of the whole
// file, which the MP3 estimate divides by its frame length.
bool ReadHead(const char* path, uint8_t* head, int want, int* size) {
    if (!file_Exists(path)) return false;
    int id = file_Open(path, FILE_READ_BINARY);
    if (!id) return false;
    *size = file_GetSize(id);
    bool ok = file_Read(id, head, want) == want;
    file_Close(id);
    return ok;
}
}  // namespace

double sound_GetWavDuration(const char* path) {
    uint8_t h[44];
    int size = 0;
    if (!path || !ReadHead(path, h, 44, &size)) return 0.0;
    // The top byte is widened to unsigned first, because shifting it as an int could run into the
    // sign bit.
    uint32_t data = h[40] | h[41] << 8 | h[42] << 16 | (uint32_t)h[43] << 24;
    uint32_t channels = h[22] | h[23] << 8, bits = h[34] | h[35] << 8;
    uint32_t rate = h[24] | h[25] << 8 | h[26] << 16 | (uint32_t)h[27] << 24;
    double perSecond = (double)channels * bits * rate / 8.0;
    return perSecond > 0 ? data / perSecond : 0.0;
}

// Estimates the length from the frame header in the file's first four bytes, taking the whole file
// to have that bitrate. The extension given is replaced by ".mp3" before opening.
double sound_GetMp3Duration(const char* path) {
    if (!path) return 0.0;
    char name[SOUND_PATH];
    str_SafeCopy(name, path, sizeof name);
    if (char* dot = strrchr(name, '.')) *dot = 0;
    str_SafeCopy(name + strlen(name), ".mp3", (int)(sizeof name - strlen(name)));
    uint8_t h[4];
    int size = 0;
    if (!ReadHead(name, h, 4, &size)) return 0.0;
    int version = (h[1] >> 3) & 1;
    int layer = (h[1] >> 1) & 3;
    int bitIndex = h[2] >> 4, rateIndex = (h[2] >> 2) & 3, padding = (h[2] >> 1) & 1;
    // Refuses the header values that have no usable rate; this also keeps both indexes inside the
    // tables below.
    if (layer == 0 || layer > 3 || rateIndex > 2 || bitIndex == 0 || bitIndex == 15) return 0.0;
    static const int bitrates[2][15] = {{0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
                                        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}};
    static const int rates[2][3] = {{22050, 24000, 16000}, {44100, 48000, 32000}};
    static const double k[3] = {38.5, 32.5, 27.8};
    double bitrate = bitrates[version][bitIndex] * 1000.0;
    double rate = rates[version][rateIndex];
    // Bytes per frame: 128 kbit/s at 44100 Hz without padding gives 144 * 128000 / 44100, about
    // 418. A file of 418000 bytes is then about 1000 frames, or 26 seconds after division by 38.5.
    double frame = layer == 3 ? (12.0 * bitrate / rate + padding) * 4.0 : 144.0 * bitrate / rate + padding;
    if (frame <= 0) return 0.0;
    return size / frame / k[rateIndex];
}

SoundRequest* sound_RecordRequest(int32_t kind) { return Record(kind); }
// The record is held by pointer, so no other request may be recorded between this call and the
// sound_PlaySound it is meant for, or the ring would shift beneath it.
void sound_FillNextRequest(SoundRequest* r) { snd.sink = r; }

// The error click plays from the fixed list (entry 29); the request is
// recorded as one by file name.
void sound_PlayCachedSound(int index, float volumeScale) {
    // An index outside the fixed list is dropped without a record.
    if (index < 0 || index >= MILES_FIXED_ENTRIES) return;
    SoundRequest* r = Record(SOUND_REQUEST_FILE);
    r->category = SOUND_CATEGORY_EFFECTS;
    r->event = index;
    str_SafeCopy(r->name, miles_GetFixedName(index), SOUND_NAME);
    str_SafeSprintf(r->path, SOUND_PATH, "audio\\%s", miles_GetFixedName(index));
    r->started = Play((uint32_t)index, 0.0f, 0.0f, 0, volumeScale, SOUND_CATEGORY_EFFECTS) != nullptr;
    sound_TraceRequest(r);
}

// Counts the click even when no sample starts. This count is separate from the request log and
// survives sound_ClearRequests.
void sound_PlayErrorSound(void) {
    snd.errorClicks++;
    SoundRequest* r = Record(SOUND_REQUEST_FILE);
    r->category = SOUND_CATEGORY_EFFECTS;
    str_SafeCopy(r->name, "NewNew_Error01.mp3", SOUND_NAME);
    str_SafeCopy(r->path, "audio\\NewNew_Error01.mp3", SOUND_PATH);
    r->started = Play(29, 0.0f, 0.0f, 0, 1.0f, SOUND_CATEGORY_EFFECTS) != nullptr;
    sound_TraceRequest(r);
}

int sound_GetErrorSoundCount(void) { return snd.errorClicks; }
int sound_GetRequestCount(void) { return snd.requests; }

const SoundRequest* sound_GetRequest(int index) {
    // After 70 requests the count says 70 but only indexes 0 to 63 can be read.
    int kept = snd.requests < SOUND_KEPT ? snd.requests : SOUND_KEPT;
    return index >= 0 && index < kept ? &snd.ring[index] : nullptr;
}

// Empties the log in place, so pointers handed out earlier now show zeroed records. A record
// waiting in sink stays set.
void sound_ClearRequests(void) {
    memset(snd.ring, 0, sizeof snd.ring);
    snd.requests = 0;
}
