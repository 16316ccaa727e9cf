// The sample-based sound system (see mss.h).
//
// All handle state sits behind one lock, taken by every call and by the
// output while it mixes. Callbacks are collected while mixing and run after
// the lock is let go, so that a callback that posts a window message never
// waits on the mixer.
#include "platform/miles/mss.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/miles/mssdecode.h"
#include "platform/miles/mssmix.h"
#include "platform/win32/winfile.h"

// Plays up to AIL_MAX_SAMPLES decoded samples and a list of streams per driver, summed into one
// 16-bit stereo output at AIL_MIX_RATE. Calls on a handle mostly change its status, position or
// levels; the sound is made when an output (SDL, a clock thread or mss_Pull) calls Mix, which goes
// through MixLocked to MixSample and MixStream. A sample is decoded whole when its file is set,
// while a stream decodes piecemeal through FillStream or is given frames by mss_FeedStream. The
// order of use is: open a driver, take a handle from it, load, start, and drop the handles once
// the driver closes, since it frees them.
struct AilSample {
    AilDriver* driver = nullptr;
    bool allocated = false;
    uint32_t status = AIL_STATUS_FREE;
    MssPcm pcm;
    uint64_t pos = 0;
    uint64_t step = 0;
    int loops = 1;  // -1 endless
    int loopsLeft = 1;
    float left = 1.0f, right = 1.0f;
    intptr_t user[AIL_USER_WORDS] = {};
    AilSampleCallback eos = nullptr;
};

// Owned by its driver's list until AIL_close_stream or the closing of the driver frees it. A file
// stream has file and decoder set; a fed one has neither and does not reach AIL_STATUS_DONE by
// itself.
struct AilStream {
    AilDriver* driver = nullptr;
    uint8_t* file = nullptr;  // the whole file, from the library's memory hooks
    size_t fileSize = 0;
    MssFileType type = MSS_TYPE_NONE;
    std::unique_ptr<MssStreamDecoder> decoder;
    std::vector<int16_t> buf;  // decoded stereo frames from bufStart on
    // Source frame number of buf's first frame: frame k sits at buf[2 * (k - bufStart)]. It grows
    // by what is erased from the front, so pos can stay absolute.
    size_t bufStart = 0;
    bool eof = false;
    uint64_t pos = 0;  // 32.32 source frames from the start
    // natural is the source's own rate and is used to turn frames into milliseconds; rate is the
    // one it plays at and may be changed.
    uint32_t natural = 0, rate = 0;
    uint32_t status = AIL_STATUS_STOPPED;
    float left = 1.0f, right = 1.0f;
    intptr_t user[8] = {};
    AilStreamCallback done = nullptr;
    bool fed = false;  // frames come from mss_FeedStream, not from a file
};

namespace {

enum OutputKind { OUTPUT_NULL_MANUAL, OUTPUT_NULL_TIMED, OUTPUT_SDL };

}  // namespace

struct AilDriver {
    OutputKind output = OUTPUT_NULL_MANUAL;
    // A fixed array, so the handles given out point into it and stay put for the driver's life.
    AilSample samples[AIL_MAX_SAMPLES];
    std::vector<AilStream*> streams;
    SDL_AudioDeviceID device = 0;
    std::thread ticker;
    // Read by the ticker thread without the lock, hence atomic.
    std::atomic<bool> running{false};
    FILE* capture = nullptr;
    uint32_t captured = 0;  // bytes of sound data in the capture
    // Time spent mixing against the length of the sound mixed, for AIL_digital_CPU_percent.
    double mixSeconds = 0, mixedSeconds = 0;
    std::vector<float> acc;
    std::vector<int16_t> scratch;
};

namespace {

std::recursive_mutex lock;
AilAllocFn allocFn = nullptr;
AilFreeFn freeFn = nullptr;
bool started = false;
bool manualOutput = false;
bool refuseDriver = false;
// One buffer for the whole library: each new failure overwrites the text of the last, and longer
// texts are cut to 255 characters.
char lastError[256];
std::vector<AilDriver*> drivers;

struct ProviderState {
    bool open = false;
    int room = 0;
};
ProviderState provider3d;
constexpr AilProvider kSoftwareProvider = 1;
const char kSoftwareProviderName[] = "Software 3D Audio";

void SetError(const char* text) { snprintf(lastError, sizeof lastError, "%s", text ? text : ""); }

void* Alloc(size_t bytes) {
    // The hook takes a 32-bit size; a larger one would be cut short and give a block smaller than
    // asked for.
    if (bytes > 0xffffffffu) return nullptr;
    return allocFn ? allocFn((uint32_t)bytes) : calloc(1, bytes);
}
void Free(void* block) {
    if (!block) return;
    // Blocks go back through whichever hook is set now, so both hooks have to be set before the
    // first stream opens and stay the same while any is open.
    if (freeFn)
        freeFn(block);
    else
        free(block);
}

// What ended while mixing, called back after the lock is let go.
struct Ended {
    std::vector<std::pair<AilSampleCallback, AilSample*>> samples;
    std::vector<std::pair<AilStreamCallback, AilStream*>> streams;
    void Run() {
        for (auto& s : samples) s.first(s.second);
        for (auto& s : streams) s.first(s.second);
    }
};

// Adds up to count output frames of the sample to acc, wrapping at the end of each pass while
// loops remain. With loops at 3, loopsLeft goes 3, 2, 1 and the third pass is the last.
void MixSample(AilSample* s, float* acc, int count, Ended* ended) {
    const size_t frames = s->pcm.FrameCount();
    const uint64_t end = (uint64_t)frames << 32;
    int done = 0;
    while (done < count) {
        done += mss_MixVoice(acc + 2 * done, count - done, s->pcm.frames.data(), frames, s->pcm.channels, &s->pos,
                             s->step, s->left, s->right);
        if (s->pos < end) continue;
        // An empty sample must not loop: end would be 0, the position would never fall below it
        // and this would spin for good.
        if (frames && (s->loops == -1 || s->loopsLeft > 1)) {
            if (s->loops != -1) s->loopsLeft--;
            // Subtracting instead of setting 0 keeps the overshoot, so the loop point stays in
            // time: with 1000 frames, a position of 1000.25 goes on at 0.25.
            s->pos -= end;
            continue;
        }
        s->status = AIL_STATUS_DONE;
        if (s->eos) ended->samples.push_back({s->eos, s});
        break;
    }
}

// Decodes ahead until the frame after index is held, or the end.
void FillStream(AilStream* st, size_t index) {
    if (st->fed) return;
    // A read that gives nothing marks the end, as does a missing decoder, so the loop stops even
    // when index lies beyond the last frame.
    while (!st->eof && index + 1 >= st->bufStart + st->buf.size() / 2) {
        if (!st->decoder || st->decoder->Read(&st->buf, 4096) == 0) st->eof = true;
    }
}

// Alternates between decoding a little ahead and mixing what is held, until count frames are done,
// the stream ends or a fed one runs dry. pos counts from the start of the stream, while the mixer
// is handed rel, counted from the start of buf.
void MixStream(AilStream* st, float* acc, int count, Ended* ended) {
    // Worked out for every block, so a new playback rate is heard from the next block on.
    uint64_t step = mss_Step(st->rate, AIL_MIX_RATE);
    int done = 0;
    while (done < count) {
        size_t at = (size_t)(st->pos >> 32);
        // Frames already played are let go, keeping one for interpolation.
        if (at > st->bufStart + 1 && at - st->bufStart > 8192) {
            // Erasing moves the rest of the buffer, so it waits until more than 8192 frames are
            // behind. With bufStart 0 and at 9000, 8999 frames go and the current one becomes the
            // second in buf.
            size_t drop = at - 1 - st->bufStart;
            if (drop > st->buf.size() / 2) drop = st->buf.size() / 2;
            st->buf.erase(st->buf.begin(), st->buf.begin() + (ptrdiff_t)drop * 2);
            st->bufStart += drop;
        }
        FillStream(st, at + 1024);
        size_t held = st->bufStart + st->buf.size() / 2;
        // A fed stream that ran dry waits, silent, for the next frames; it
        // keeps one frame beyond its position for the interpolation.
        if (st->fed && at + 1 >= held) return;
        // FillStream has just tried to hold 1024 frames beyond at, so falling short of at itself
        // means the source has ended.
        if (at >= held) {
            st->status = AIL_STATUS_DONE;
            if (st->done) ended->streams.push_back({st->done, st});
            return;
        }
        // Mix no further than the held frames allow (the next piece decodes first).
        uint64_t rel = st->pos - ((uint64_t)st->bufStart << 32);
        size_t frames = held - st->bufStart;
        int want = count - done;
        if (!st->eof) {
            // Distance from the position to the last held frame. With 5000 frames held, rel at
            // frame 100 and a step of exactly 1, most is 4899; the next round then decodes more
            // before going on.
            uint64_t room = ((uint64_t)(frames - 1) << 32) - rel;
            uint64_t most = room / step;
            // Less than one step may be left; asking for 0 frames would leave the loop standing
            // still.
            if (most == 0) most = 1;
            if ((uint64_t)want > most) want = (int)most;
        }
        int n = mss_MixVoice(acc + 2 * done, want, st->buf.data(), frames, 2, &rel, step, st->left, st->right);
        st->pos = rel + ((uint64_t)st->bufStart << 32);
        done += n;
        // The position can still lie within the held frames when the mixer takes nothing more.
        // Without this check the loop would not end, as no further frames will come.
        if (n == 0 && st->eof) {
            st->status = AIL_STATUS_DONE;
            if (st->done) ended->streams.push_back({st->done, st});
            return;
        }
    }
}

// Mixes count frames of everything playing on the driver into out.
void MixLocked(AilDriver* d, int16_t* out, int count, Ended* ended) {
    auto t0 = std::chrono::steady_clock::now();
    // Cleared for each block, since every voice adds to it; clipping to 16 bits waits until all
    // voices are in, so that loud voices can still cancel out.
    d->acc.assign((size_t)count * 2, 0.0f);
    for (AilSample& s : d->samples)
        if (s.allocated && s.status == AIL_STATUS_PLAYING) MixSample(&s, d->acc.data(), count, ended);
    for (AilStream* st : d->streams)
        if (st->status == AIL_STATUS_PLAYING) MixStream(st, d->acc.data(), count, ended);
    mss_Clip(d->acc.data(), out, count);
    if (d->capture) {
        // One item of 4 bytes is a stereo frame of two 16-bit values.
        fwrite(out, 4, (size_t)count, d->capture);
        d->captured += (uint32_t)count * 4;
        // The header is kept current: a program ended by a signal leaves a whole file.
        uint32_t riff = 36 + d->captured;
        // Offset 4 holds the file's length less 8 and offset 40 the length of the sound data.
        // After a first block of 1024 frames they are 4132 and 4096. The seek to the end
        // afterwards is needed, or the next block would overwrite the sound.
        fseek(d->capture, 4, SEEK_SET);
        fwrite(&riff, 4, 1, d->capture);
        fseek(d->capture, 40, SEEK_SET);
        fwrite(&d->captured, 4, 1, d->capture);
        fseek(d->capture, 0, SEEK_END);
        fflush(d->capture);
    }
    // The time taken includes writing the capture, so capturing raises the reported load.
    d->mixSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    d->mixedSeconds += (double)count / AIL_MIX_RATE;
}

// Every output comes through here. The inner block ends the lock's hold before Run, and the
// callbacks run on the thread that mixed.
void Mix(AilDriver* d, int16_t* out, int count) {
    Ended ended;
    {
        std::lock_guard<std::recursive_mutex> hold(lock);
        MixLocked(d, out, count, &ended);
    }
    ended.Run();
}

// Runs on SDL's audio thread. Four bytes make a stereo frame, so 4096 bytes ask for 1024 frames.
void SdlCallback(void* user, Uint8* stream, int bytes) { Mix((AilDriver*)user, (int16_t*)stream, bytes / 4); }

// The timed null output: mixes what the clock says is due, every 10 ms.
void Tick(AilDriver* d) {
    auto start = std::chrono::steady_clock::now();
    uint64_t mixed = 0;
    std::vector<int16_t> out;
    while (d->running) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Counted from the start and not from the last wake-up, so late wake-ups do not add up to
        // a drift.
        uint64_t due = (uint64_t)(seconds * AIL_MIX_RATE);
        while (mixed < due) {
            // After a stall the backlog is made up in pieces, each taking the lock anew so that
            // other calls get a turn. 250 ms is 11025 frames: 4096, 4096 and 2833.
            int n = due - mixed > 4096 ? 4096 : (int)(due - mixed);
            out.resize((size_t)n * 2);
            Mix(d, out.data(), n);
            mixed += (uint64_t)n;
        }
    }
}

// Writes the mixed output to a WAV file when the variable names one. If the file cannot be opened
// the driver plays on without a capture.
void OpenCapture(AilDriver* d) {
    const char* path = getenv("ORU_DEV_AUDIO_CAPTURE");
    if (!path || !path[0]) return;
    d->capture = fopen(path, "wb");
    if (!d->capture) {
        fprintf(stderr, "audio capture: cannot write %s\n", path);
        return;
    }
    // A 44-byte header for 16-bit stereo PCM that describes an empty file (36 bytes after the
    // length field); MixLocked brings both lengths up to date after each block.
    uint8_t h[44] = {'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 2, 0};
    uint32_t rate = AIL_MIX_RATE, bytesPerSecond = AIL_MIX_RATE * 4;
    memcpy(h + 24, &rate, 4);
    memcpy(h + 28, &bytesPerSecond, 4);
    h[32] = 4;
    h[34] = 16;
    memcpy(h + 36, "data", 4);
    fwrite(h, 1, sizeof h, d->capture);
    fflush(d->capture);
}

// False is no error for the caller, which then falls back to the timed null output; a machine
// without a sound device still sees its samples end.
bool OpenSdl(AilDriver* d) {
    const char* headless = getenv("ORU_HEADLESS");
    if (headless && strcmp(headless, "1") == 0) return false;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec want{}, have{};
    want.freq = (int)AIL_MIX_RATE;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = SdlCallback;
    want.userdata = d;
    // With no changes allowed, SDL converts to the device's own format itself, so the callback can
    // rely on 16-bit stereo at AIL_MIX_RATE. The device opens paused.
    d->device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!d->device) {
        // SDL counts subsystem starts, so each one that succeeded needs its own quit, here or in
        // StopOutput.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    return true;
}

// Must be called without the lock held: both branches wait for a thread that may itself be waiting
// for the lock inside Mix, and the two would block each other.
void StopOutput(AilDriver* d) {
    if (d->output == OUTPUT_SDL && d->device) {
        SDL_CloseAudioDevice(d->device);  // waits for a callback in progress
        d->device = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    if (d->output == OUTPUT_NULL_TIMED && d->running) {
        d->running = false;
        d->ticker.join();
    }
}

void FreeStream(AilStream* st) {
    Free(st->file);
    delete st;
}

bool ValidSample(AilSample* s) { return s && s->allocated; }

}  // namespace

void AIL_mem_use_malloc(AilAllocFn fn) { allocFn = fn; }
void AIL_mem_use_free(AilFreeFn fn) { freeFn = fn; }

int AIL_startup(void) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    started = true;
    return 1;
}

void AIL_shutdown(void) {
    // Works on a copy, because closing a driver erases it from the list, and lets go of the lock
    // first, because closing waits for the output's thread.
    std::vector<AilDriver*> open;
    {
        std::lock_guard<std::recursive_mutex> hold(lock);
        open = drivers;
    }
    for (AilDriver* d : open) AIL_close_digital_driver(d);
    std::lock_guard<std::recursive_mutex> hold(lock);
    started = false;
}

// Points to the shared buffer, so a caller that wants to keep the text has to copy it before the
// next failure.
const char* AIL_last_error(void) { return lastError; }

// Picks the output in this order: manual when mss_UseManualOutput asked for it, then SDL, then the
// timed null output. Only a wrong format or mss_RefuseDriver makes it fail.
AilDriver* AIL_open_digital_driver(uint32_t rate, int bits, int channels, uint32_t flags) {
    (void)flags;
    if (rate != AIL_MIX_RATE || bits != 16 || channels != 2) {
        SetError("only 44100 Hz, 16-bit stereo output is offered");
        return nullptr;
    }
    if (refuseDriver) {
        SetError("no output device");
        return nullptr;
    }
    AilDriver* d = new AilDriver;
    if (manualOutput) {
        d->output = OUTPUT_NULL_MANUAL;
    } else if (OpenSdl(d)) {
        d->output = OUTPUT_SDL;
    } else {
        d->output = OUTPUT_NULL_TIMED;
    }
    // Opened before any output runs, since the mixer reads the capture pointer with each block.
    OpenCapture(d);
    {
        std::lock_guard<std::recursive_mutex> hold(lock);
        drivers.push_back(d);
    }
    // Started only now that the driver is complete and listed; the first callback can come at
    // once.
    if (d->output == OUTPUT_SDL) SDL_PauseAudioDevice(d->device, 0);
    if (d->output == OUTPUT_NULL_TIMED) {
        // Set before the thread exists, or Tick could find it false and return straight away.
        d->running = true;
        d->ticker = std::thread(Tick, d);
    }
    return d;
}

// Frees the driver along with its streams and sample handles, without running their end callbacks;
// no handle from it may be used afterwards.
void AIL_close_digital_driver(AilDriver* d) {
    if (!d) return;
    // The output stops first, so that nothing is mixing when the streams and the capture go.
    StopOutput(d);
    std::lock_guard<std::recursive_mutex> hold(lock);
    for (size_t i = 0; i < drivers.size(); i++)
        if (drivers[i] == d) drivers.erase(drivers.begin() + (ptrdiff_t)i);
    for (AilStream* st : d->streams) FreeStream(st);
    if (d->capture) fclose(d->capture);
    delete d;
}

int AIL_digital_CPU_percent(AilDriver* d) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (!d || d->mixedSeconds <= 0) return 0;
    // Mixing 1024 frames yields about 23.2 ms of sound; if that took 0.5 ms the answer is 2. It is
    // an average since the driver opened, not the present load.
    int percent = (int)(d->mixSeconds * 100.0 / d->mixedSeconds);
    return percent > 100 ? 100 : percent;
}

// Hands out the first free slot, reset to defaults so that nothing of its former user remains. It
// starts as done, since there is no sound to play yet.
AilSample* AIL_allocate_sample_handle(AilDriver* d) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (!d) return nullptr;
    for (AilSample& s : d->samples) {
        if (s.allocated) continue;
        s = AilSample{};
        s.driver = d;
        s.allocated = true;
        s.status = AIL_STATUS_DONE;
        return &s;
    }
    SetError("all sample handles are in use");
    return nullptr;
}

// Also drops the sound data and the callback, so a playing sample falls silent without its end
// being reported. Its status becomes AIL_STATUS_FREE again.
void AIL_release_sample_handle(AilSample* s) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (!ValidSample(s)) return;
    AilDriver* d = s->driver;
    *s = AilSample{};
    s->driver = d;
}

// Puts everything back to defaults, including sound data, volume, loops, user words and callback,
// but the handle stays allocated.
void AIL_init_sample(AilSample* s) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (!ValidSample(s)) return;
    AilDriver* d = s->driver;
    *s = AilSample{};
    s->driver = d;
    s->allocated = true;
    s->status = AIL_STATUS_DONE;
}

// Replaces the sample's sound and leaves it done at position 0; volume, loop count, user words and
// callback are kept. If decoding fails, the former sound stays as it was.
int AIL_set_named_sample_file(AilSample* s, const char* name, const void* data, uint32_t size, int block) {
    (void)block;
    if (!ValidSample(s)) return 0;
    MssFileType type = mss_FileTypeOf(name);
    MssPcm pcm;
    const char* error = nullptr;
    // Decoded outside the lock: the output keeps mixing meanwhile.
    bool ok = mss_Decode(type, data, size, &pcm, &error);
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (!ok) {
        SetError(error);
        return 0;
    }
    s->status = AIL_STATUS_DONE;
    // Swapped in under the lock, as the mixer reads straight from these frames.
    s->pcm = std::move(pcm);
    s->pos = 0;
    s->step = mss_Step(s->pcm.rate, AIL_MIX_RATE);
    return 1;
}

// Plays from the beginning with the full loop count, even if already playing. A sample without
// sound data is left alone.
void AIL_start_sample(AilSample* s) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (!ValidSample(s) || !s->pcm.FrameCount()) return;
    s->pos = 0;
    s->loopsLeft = s->loops;
    s->status = AIL_STATUS_PLAYING;
}

// Keeps position and loops, so AIL_resume_sample goes on from the same place. Unlike
// AIL_end_sample it does not run the callback.
void AIL_stop_sample(AilSample* s) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (ValidSample(s) && s->status == AIL_STATUS_PLAYING) s->status = AIL_STATUS_STOPPED;
}

void AIL_resume_sample(AilSample* s) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (ValidSample(s) && s->status == AIL_STATUS_STOPPED) s->status = AIL_STATUS_PLAYING;
}

// Ending counts as the sample's end: its callback runs once, here.
void AIL_end_sample(AilSample* s) {
    AilSampleCallback cb = nullptr;
    {
        std::lock_guard<std::recursive_mutex> hold(lock);
        if (!ValidSample(s)) return;
        // A sample that is already done has had its callback, or was never started, so it gets
        // none here.
        if (s->status == AIL_STATUS_PLAYING || s->status == AIL_STATUS_STOPPED) cb = s->eos;
        s->status = AIL_STATUS_DONE;
    }
    if (cb) cb(s);
}

uint32_t AIL_sample_status(AilSample* s) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    return ValidSample(s) ? s->status : AIL_STATUS_FREE;
}

void AIL_set_sample_volume_levels(AilSample* s, float left, float right) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (!ValidSample(s)) return;
    s->left = left;
    s->right = right;
}

void AIL_sample_volume_levels(AilSample* s, float* left, float* right) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (left) *left = ValidSample(s) ? s->left : 0.0f;
    if (right) *right = ValidSample(s) ? s->right : 0.0f;
}

void AIL_set_sample_loop_count(AilSample* s, int count) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (!ValidSample(s)) return;
    // Any negative count means endless, and 0 plays once, like 1.
    s->loops = count < 0 ? -1 : (count == 0 ? 1 : count);
    // Takes effect on a playing sample too: the current pass counts as the first of the new
    // number.
    s->loopsLeft = s->loops;
}

int AIL_sample_loop_count(AilSample* s) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    return ValidSample(s) ? s->loops : 0;
}

void AIL_set_sample_user_data(AilSample* s, uint32_t index, intptr_t value) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (ValidSample(s) && index < AIL_USER_WORDS) s->user[index] = value;
}

intptr_t AIL_sample_user_data(AilSample* s, uint32_t index) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    return ValidSample(s) && index < AIL_USER_WORDS ? s->user[index] : 0;
}

AilSampleCallback AIL_register_EOS_callback(AilSample* s, AilSampleCallback callback) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (!ValidSample(s)) return nullptr;
    AilSampleCallback old = s->eos;
    s->eos = callback;
    return old;
}

// The current position is within the present pass, not summed over loops. For 33075 frames at
// 22050 Hz the total is 1500 ms.
void AIL_sample_ms_position(AilSample* s, int32_t* total, int32_t* current) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    int32_t t = 0, c = 0;
    if (ValidSample(s) && s->pcm.rate) {
        t = (int32_t)((uint64_t)s->pcm.FrameCount() * 1000 / s->pcm.rate);
        c = (int32_t)((s->pos >> 32) * 1000 / s->pcm.rate);
        // A finished sample's position may have stepped past its last frame.
        if (c > t) c = t;
    }
    if (total) *total = t;
    if (current) *current = c;
}

uint32_t AIL_sample_playback_rate(AilSample* s) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    return ValidSample(s) ? s->pcm.rate : 0;
}

// The file is read whole through the file layer (which finds names without
// regard to case and takes backslashes); it decodes as it plays.
AilStream* AIL_open_stream(AilDriver* d, const char* fileName, int memory) {
    (void)memory;
    if (!d || !fileName) return nullptr;
    MssFileType type = mss_FileTypeOf(fileName);
    if (type == MSS_TYPE_NONE) {
        SetError("No ASI provider available for this file type");
        return nullptr;
    }
    HANDLE f = CreateFile(fileName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) {
        SetError("cannot open the stream's file");
        return nullptr;
    }
    DWORD high = 0;
    DWORD size = GetFileSize(f, &high);
    // A high part means 4 GiB or more, and 0xffffffff is GetFileSize's failure; both are refused.
    // An empty file still gets a block of 1 byte, so that a null pointer means failure alone.
    uint8_t* bytes = high || size == 0xffffffffu ? nullptr : (uint8_t*)Alloc(size ? size : 1);
    DWORD read = 0;
    bool ok = bytes && ReadFile(f, bytes, size, &read, nullptr) && read == size;
    CloseHandle(f);
    const char* error = "cannot read the stream's file";
    MssStreamDecoder* decoder = ok ? mss_OpenStreamDecoder(type, bytes, size, &error) : nullptr;
    if (!decoder) {
        Free(bytes);
        SetError(error);
        return nullptr;
    }
    AilStream* st = new AilStream;
    st->driver = d;
    // Handed over to the stream, which frees it when closed; AIL_start_stream opens a new decoder
    // on the same bytes.
    st->file = bytes;
    st->fileSize = size;
    st->type = type;
    st->decoder.reset(decoder);
    st->natural = st->rate = decoder->Rate();
    std::lock_guard<std::recursive_mutex> hold(lock);
    // Joins the mixer's list while still stopped; it is heard after AIL_start_stream.
    d->streams.push_back(st);
    return st;
}

void AIL_close_stream(AilStream* st) {
    if (!st) return;
    std::lock_guard<std::recursive_mutex> hold(lock);
    auto& list = st->driver->streams;
    for (size_t i = 0; i < list.size(); i++)
        if (list[i] == st) list.erase(list.begin() + (ptrdiff_t)i);
    FreeStream(st);
}

// A finished stream starts again from its beginning.
void AIL_start_stream(AilStream* st) {
    if (!st) return;
    std::lock_guard<std::recursive_mutex> hold(lock);
    // A stream still at position 0 keeps what AIL_service_stream decoded ahead. Any other file
    // stream, paused ones included, gets a new decoder and an empty buffer; a fed one has nothing
    // to rewind and just goes on.
    if (!st->fed && (st->status == AIL_STATUS_DONE || st->pos)) {
        const char* error = nullptr;
        st->decoder.reset(mss_OpenStreamDecoder(st->type, st->file, st->fileSize, &error));
        st->buf.clear();
        st->bufStart = 0;
        st->pos = 0;
        st->eof = false;
    }
    st->status = AIL_STATUS_PLAYING;
}

// Pausing keeps the position. A stream that was opened but not yet started is also in the stopped
// state, so onOff 0 sets it playing; a finished one is not revived.
void AIL_pause_stream(AilStream* st, int onOff) {
    if (!st) return;
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (onOff && st->status == AIL_STATUS_PLAYING) st->status = AIL_STATUS_STOPPED;
    if (!onOff && st->status == AIL_STATUS_STOPPED) st->status = AIL_STATUS_PLAYING;
}

void AIL_service_stream(AilStream* st, int fillUp) {
    (void)fillUp;
    if (!st) return;
    std::lock_guard<std::recursive_mutex> hold(lock);
    // Decodes about 11025 frames ahead on the caller's thread, a quarter second at 44100 Hz, so
    // the mixer has less to do. It does nothing for a fed stream.
    FillStream(st, (size_t)(st->pos >> 32) + AIL_MIX_RATE / 4);
}

uint32_t AIL_stream_status(AilStream* st) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    return st ? st->status : AIL_STATUS_FREE;
}

uint32_t AIL_stream_playback_rate(AilStream* st) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    return st ? st->rate : 0;
}

void AIL_set_stream_playback_rate(AilStream* st, uint32_t rate) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    // Zero is refused because MixStream divides by the step made from this rate. Other values out
    // of range leave the old rate in place without an error.
    if (st && rate > 0 && rate <= 8 * 192000) st->rate = rate;
}

void AIL_set_stream_volume_levels(AilStream* st, float left, float right) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (!st) return;
    st->left = left;
    st->right = right;
}

void AIL_stream_volume_levels(AilStream* st, float* left, float* right) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (left) *left = st ? st->left : 0.0f;
    if (right) *right = st ? st->right : 0.0f;
}

void AIL_set_stream_user_data(AilStream* st, uint32_t index, intptr_t value) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (st && index < 8) st->user[index] = value;
}

intptr_t AIL_stream_user_data(AilStream* st, uint32_t index) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    return st && index < 8 ? st->user[index] : 0;
}

AilStreamCallback AIL_register_stream_callback(AilStream* st, AilStreamCallback callback) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (!st) return nullptr;
    AilStreamCallback old = st->done;
    st->done = callback;
    return old;
}

void AIL_stream_ms_position(AilStream* st, int32_t* total, int32_t* current) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    int32_t t = 0, c = 0;
    if (st && st->natural) {
        // A fed stream has no known length, so its total is the frames taken so far, those already
        // played included.
        size_t frames = st->decoder ? st->decoder->TotalFrames() : st->bufStart + st->buf.size() / 2;
        t = (int32_t)((uint64_t)frames * 1000 / st->natural);
        // Measured at the source's own rate: frame 22050 of a 44100 Hz file is 500 ms whatever the
        // playback rate.
        c = (int32_t)((st->pos >> 32) * 1000 / st->natural);
    }
    if (total) *total = t;
    if (current) *current = c;
}

// Start with *next at 0: the first call gives the one provider and sets it to 1, the second
// returns 0 and ends the listing.
int AIL_enumerate_3D_providers(uint32_t* next, AilProvider* provider, const char** name) {
    if (!next || *next != 0) return 0;
    *next = 1;
    if (provider) *provider = kSoftwareProvider;
    if (name) *name = kSoftwareProviderName;
    return 1;
}

// Returns 0 for success and 1 for failure, the reverse of calls such as AIL_startup.
int AIL_open_3D_provider(AilProvider provider) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (provider != kSoftwareProvider) {
        SetError("no such 3D provider");
        return 1;
    }
    provider3d.open = true;
    return 0;
}

void AIL_close_3D_provider(AilProvider provider) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    // Closing also forgets the room type, so a provider opened again starts at 0.
    if (provider == kSoftwareProvider) provider3d = ProviderState{};
}

int AIL_3D_room_type(AilProvider provider) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    return provider == kSoftwareProvider && provider3d.open ? provider3d.room : 0;
}

// The value is kept for AIL_3D_room_type to give back; the mixing here does not depend on it.
// Without an open provider it is ignored.
void AIL_set_3D_room_type(AilProvider provider, int roomType) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (provider == kSoftwareProvider && provider3d.open) provider3d.room = roomType;
}

// Read when a driver opens, so drivers already open keep their output.
void mss_UseManualOutput(int on) { manualOutput = on != 0; }
void mss_RefuseDriver(int on) { refuseDriver = on != 0; }

// Mixes on the caller's thread, end callbacks included, so time moves only as fast as it is
// called. out must hold 2 * frames values; silence counts as frames too.
int mss_Pull(AilDriver* d, int16_t* out, int frames) {
    if (!d || d->output != OUTPUT_NULL_MANUAL || !out || frames <= 0) return 0;
    Mix(d, out, frames);
    return frames;
}

int mss_IsNullOutput(AilDriver* d) { return d && d->output != OUTPUT_SDL; }

// Has no file or decoder: mss_FeedStream supplies interleaved stereo frames. It starts stopped
// and, once started, stays playing through gaps in the supply.
AilStream* mss_OpenFedStream(AilDriver* d, uint32_t rate) {
    if (!d || rate == 0 || rate > 4 * AIL_MIX_RATE) return nullptr;
    AilStream* st = new AilStream;
    st->driver = d;
    st->fed = true;
    st->eof = false;
    st->natural = st->rate = rate;
    std::lock_guard<std::recursive_mutex> hold(lock);
    d->streams.push_back(st);
    return st;
}

// Returns how many frames were taken, which may be fewer than count, even 0.
int mss_FeedStream(AilStream* st, const int16_t* frames, int count) {
    if (!st || !st->fed || !frames || count <= 0) return 0;
    std::lock_guard<std::recursive_mutex> hold(lock);
    // Frames already played are let go (one kept for the interpolation).
    size_t at = (size_t)(st->pos >> 32);
    if (at > st->bufStart + 1) {
        // Bounded by what is held. With bufStart 0 and at 500, frames 0 to 498 go and 499 stays.
        size_t drop = std::min(at - 1 - st->bufStart, st->buf.size() / 2);
        st->buf.erase(st->buf.begin(), st->buf.begin() + (ptrdiff_t)drop * 2);
        st->bufStart += drop;
    }
    // A writer far ahead of the mixer (no output running) keeps at most this
    // much waiting; what does not fit is dropped rather than held without end.
    const size_t most = (size_t)st->rate * MSS_FED_SECONDS;
    size_t waiting = st->buf.size() / 2;
    // With room for 100 more frames and a count of 1024, the first 100 are kept and 100 is
    // returned.
    size_t take = waiting >= most ? 0 : std::min((size_t)count, most - waiting);
    st->buf.insert(st->buf.end(), frames, frames + take * 2);
    return (int)take;
}
