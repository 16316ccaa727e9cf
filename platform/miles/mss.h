// The sample-based sound system the game's sound wrapper calls.
//
// One digital driver mixes up to 32 sample voices and any open music streams
// at 44,100 Hz, 16-bit stereo: each voice is resampled linearly from its own
// rate and scaled by its two levels, the sum clipped. Samples are whole sound
// files held in memory, decoded when they are loaded (RIFF WAV read directly,
// MP3 through libmpg123; the decoder is chosen by the name's extension).
// Streams read their file through the file layer and decode as they play.
//
// The driver plays through SDL's default audio device. Where SDL has none,
// or with ORU_HEADLESS=1, a null output stands in: it mixes as time passes on
// a thread of its own, or, once mss_UseManualOutput(1) was called, only when
// mss_Pull asks it to (tests pull a known number of frames and read them).
// With ORU_DEV_AUDIO_CAPTURE=FILE everything either output mixed is written
// to FILE as a 44,100 Hz 16-bit stereo WAV, its header kept current so that a
// program that is killed still leaves a whole file.
//
// End callbacks run on the thread that mixed the end (the audio thread, or
// the caller of mss_Pull / AIL_end_sample), outside the library's lock.
#pragma once
#include <cstddef>
#include <cstdint>

struct AilDriver;
struct AilSample;
struct AilStream;
typedef uint32_t AilProvider;

// Sample and stream statuses.
enum : uint32_t {
    AIL_STATUS_FREE = 1,      // not allocated
    AIL_STATUS_DONE = 2,      // nothing playing
    AIL_STATUS_PLAYING = 4,   // playing
    AIL_STATUS_STOPPED = 8,   // paused (a stream opened and not yet started too)
    AIL_STATUS_RELEASED = 16  // playing its last loop after a release (not used by this mixer)
};

constexpr int AIL_MAX_SAMPLES = 32;
constexpr int AIL_USER_WORDS = 6;
constexpr uint32_t AIL_MIX_RATE = 44100;

typedef void* (*AilAllocFn)(uint32_t bytes);
typedef void (*AilFreeFn)(void* block);
typedef void (*AilSampleCallback)(AilSample* sample);
typedef void (*AilStreamCallback)(AilStream* stream);

// Library.
void AIL_mem_use_malloc(AilAllocFn fn);
void AIL_mem_use_free(AilFreeFn fn);
int AIL_startup(void);
void AIL_shutdown(void);
const char* AIL_last_error(void);

// Driver: only 44,100 Hz, 16 bits, 2 channels is offered; null otherwise.
AilDriver* AIL_open_digital_driver(uint32_t rate, int bits, int channels, uint32_t flags);
void AIL_close_digital_driver(AilDriver* driver);
// Time spent mixing as a share of the time mixed, in percent.
int AIL_digital_CPU_percent(AilDriver* driver);

// Samples.
AilSample* AIL_allocate_sample_handle(AilDriver* driver);
void AIL_release_sample_handle(AilSample* sample);
void AIL_init_sample(AilSample* sample);
// Loads a whole sound file held in memory (the caller keeps it); the name's
// extension picks the decoder. 0 on failure (AIL_last_error says why).
int AIL_set_named_sample_file(AilSample* sample, const char* name, const void* data, uint32_t size, int block);
void AIL_start_sample(AilSample* sample);
void AIL_stop_sample(AilSample* sample);
void AIL_resume_sample(AilSample* sample);
void AIL_end_sample(AilSample* sample);
uint32_t AIL_sample_status(AilSample* sample);
void AIL_set_sample_volume_levels(AilSample* sample, float left, float right);
void AIL_sample_volume_levels(AilSample* sample, float* left, float* right);
// -1 plays until ended; n >= 1 plays n times (0 counts as 1).
void AIL_set_sample_loop_count(AilSample* sample, int count);
int AIL_sample_loop_count(AilSample* sample);
void AIL_set_sample_user_data(AilSample* sample, uint32_t index, intptr_t value);
intptr_t AIL_sample_user_data(AilSample* sample, uint32_t index);
AilSampleCallback AIL_register_EOS_callback(AilSample* sample, AilSampleCallback callback);
void AIL_sample_ms_position(AilSample* sample, int32_t* total, int32_t* current);
uint32_t AIL_sample_playback_rate(AilSample* sample);

// Music streams.
AilStream* AIL_open_stream(AilDriver* driver, const char* fileName, int memory);
void AIL_close_stream(AilStream* stream);
void AIL_start_stream(AilStream* stream);
void AIL_pause_stream(AilStream* stream, int onOff);
void AIL_service_stream(AilStream* stream, int fillUp);
uint32_t AIL_stream_status(AilStream* stream);
uint32_t AIL_stream_playback_rate(AilStream* stream);
void AIL_set_stream_playback_rate(AilStream* stream, uint32_t rate);
void AIL_set_stream_volume_levels(AilStream* stream, float left, float right);
void AIL_stream_volume_levels(AilStream* stream, float* left, float* right);
void AIL_set_stream_user_data(AilStream* stream, uint32_t index, intptr_t value);
intptr_t AIL_stream_user_data(AilStream* stream, uint32_t index);
AilStreamCallback AIL_register_stream_callback(AilStream* stream, AilStreamCallback callback);
void AIL_stream_ms_position(AilStream* stream, int32_t* total, int32_t* current);

// 3D providers: one software provider that supports room types.
// *next starts at 0; each call gives the next provider, 0 after the last.
int AIL_enumerate_3D_providers(uint32_t* next, AilProvider* provider, const char** name);
int AIL_open_3D_provider(AilProvider provider);  // 0 when opened
void AIL_close_3D_provider(AilProvider provider);
int AIL_3D_room_type(AilProvider provider);
void AIL_set_3D_room_type(AilProvider provider, int roomType);

// Beyond the library's own calls: the output behind the driver.
// With on set before AIL_open_digital_driver the null output mixes only when pulled.
void mss_UseManualOutput(int on);
// Mixes frames stereo frames into out (2 x frames values); 0 when the driver
// does not use a manual null output.
int mss_Pull(AilDriver* driver, int16_t* out, int frames);
// With on set, AIL_open_digital_driver fails as it does on a machine with no
// usable output (for tests of the callers' silent state).
void mss_RefuseDriver(int on);
// Whether the driver plays through the null output.
int mss_IsNullOutput(AilDriver* driver);

// A stream fed by its caller instead of a file (a movie's sound): frames
// (interleaved 16-bit stereo at rate Hz) are handed in as they are made and
// played through the mixer like a music stream, with its levels, pause and
// close. Running dry is a silent wait, not an end. At most MSS_FED_SECONDS
// of frames wait to be played; mss_FeedStream answers how many it took.
constexpr int MSS_FED_SECONDS = 30;
AilStream* mss_OpenFedStream(AilDriver* driver, uint32_t rate);
int mss_FeedStream(AilStream* stream, const int16_t* frames, int count);
