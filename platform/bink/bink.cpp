// The movie library over libavformat, libavcodec, libswscale and
// libswresample (see bink.h).
#include "platform/bink/bink.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/win32/winfile.h"
#include "platform/win32/wintime.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {

// Turns a movie file held in memory into lists of compressed packets, then decodes frames and
// sound from them on demand. OpenMovie demuxes the bytes once, keeps the packets in a BinkMovie
// and decodes frame 1 as proof that the movie plays. A player then repeats BinkWait, BinkDoFrame,
// a copy call and BinkNextFrame; BinkDoFrame reaches the picture through DecodeTo and hands on the
// matching sound through FeedSound. The timer, file reader, sound system and presenter are
// file-wide settings shared by the movies and buffers. The sound system must be set before a movie
// opens, since the audio decoder is set up only then.
constexpr size_t kMaxFileBytes = (size_t)1 << 30;
constexpr size_t kMaxPackets = 1000000;
constexpr int kIOBlock = 32768;
// Full-scale divisor for the volume: a movie set to this value plays its samples unchanged.
constexpr uint32_t kDefaultVolume = 32768;

// The packet is owned by the movie and freed in FreeMovie. The list keeps file order, and the
// feeding loops stop at the first packet whose time is past their limit.
struct AudioPacket {
    AVPacket* packet;
    double time;  // seconds from the start
};

}  // namespace

struct BinkMovie {
    std::vector<uint8_t> bytes;  // the file, while it opens
    // Read position of the demuxer in bytes; ReadBytes and SeekBytes keep it within 0 and the
    // size.
    size_t readAt = 0;

    AVCodecContext* video = nullptr;
    // Owned here, and kept until the movie closes so that a jump can send them to the decoder
    // again. Packet index i is taken to give frame i + 1.
    std::vector<AVPacket*> packets;  // video packets in file order
    std::vector<uint8_t> keyFrame;   // per packet
    AVFrame* frame = nullptr;        // the decoded frame `decoded`
    // Receives each new picture first, so that a failed or wrongly sized one never replaces the
    // good picture in frame.
    AVFrame* scratch = nullptr;
    uint32_t decoded = 0;  // number of the frame in `frame`; 0 none
    // Index of the next packet to send. It can run ahead of decoded when the decoder holds
    // pictures back.
    size_t nextPacket = 0;
    // Set once the end-of-stream packet has been sent; Restart clears it.
    bool draining = false;
    bool failed = false;

    SwsContext* sws = nullptr;
    std::vector<uint8_t> rgb;  // X8R8G8B8 of frame `rgbFrame`
    // Frame numbers start at 1, so 0 means that nothing has been converted yet.
    uint32_t rgbFrame = 0;

    // Sound.
    AVCodecContext* audio = nullptr;
    SwrContext* swr = nullptr;
    // What the converter was set up for: a decoded frame of another sample
    // format, channel layout or rate gets a converter of its own first.
    int swrFormat = -1;
    int swrRate = 0;
    AVChannelLayout swrLayout{};
    AVFrame* audioFrame = nullptr;
    std::vector<AudioPacket> audioPackets;
    // Only moves forward while playing, so showing a frame twice does not send its sound twice;
    // SkipSound sets it anew after a jump.
    size_t audioNext = 0;
    // Output rate told to the sound system at opening. It stays fixed even when later frames have
    // another rate, which the converter then resamples.
    int audioRate = 0;
    std::vector<int16_t> samples;
    void* soundStream = nullptr;
    uint32_t soundGeneration = 0;  // of the sound system that opened it

    // Pacing.
    bool clockStarted = false;
    uint64_t startTime = 0;
    // Frame that was current at startTime; due times are counted from this pair, not from the
    // start of the movie.
    uint32_t startFrame = 1;
};

struct BinkBufferStore {
    std::vector<uint8_t> data;
};

namespace {

char lastError[256] = "";
BinkFileIO fileIO{};
bool fileIOSet = false;
BinkTimerFn timerFn = nullptr;
BinkSoundSystem soundSystem{};
bool soundSystemSet = false;
// Counts the changes of sound system: a stream opened by an earlier one is
// no longer touched (its owner, e.g. a closed driver, may have freed it).
uint32_t soundGeneration = 0;
BinkPresentFn presenter = nullptr;

void SetError(const char* text) { std::snprintf(lastError, sizeof lastError, "%s", text); }

// Microseconds, from the replacement timer if one is set. With a counter of 10,000,000 ticks a
// second, a count of 30,000,000 gives 3,000,000.
uint64_t Now(void) {
    if (timerFn) return timerFn();
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    if (frequency.QuadPart <= 0) return 0;
    return (uint64_t)((double)count.QuadPart * 1e6 / (double)frequency.QuadPart);
}

// ---------------------------------------------------------------- reading

int ReadBytes(void* opaque, uint8_t* buffer, int size) {
    BinkMovie* m = (BinkMovie*)opaque;
    if (m->readAt >= m->bytes.size()) return AVERROR_EOF;
    size_t n = std::min((size_t)size, m->bytes.size() - m->readAt);
    std::memcpy(buffer, m->bytes.data() + m->readAt, n);
    m->readAt += n;
    return (int)n;
}

// Moves readAt for libavformat and answers the new position. With 1000 bytes, SEEK_END and -100
// give 900. Position 1000 itself is allowed and the next read reports the end; anything outside
// leaves readAt where it was.
int64_t SeekBytes(void* opaque, int64_t offset, int whence) {
    BinkMovie* m = (BinkMovie*)opaque;
    int64_t size = (int64_t)m->bytes.size();
    int64_t at;
    // AVSEEK_FORCE is only a hint that may be joined to whence, so it is masked off before the
    // comparison. AVSEEK_SIZE asks for the length and must not move the position.
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE: return size;
    case SEEK_SET: at = offset; break;
    case SEEK_CUR: at = (int64_t)m->readAt + offset; break;
    case SEEK_END: at = size + offset; break;
    default: return -1;
    }
    if (at < 0 || at > size) return -1;
    m->readAt = (size_t)at;
    return at;
}

// The default files: the window layer's, which find names in any case.
void* DefaultLoad(const char* name, size_t* length) {
    HANDLE h = CreateFile(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    DWORD high = 0;
    DWORD low = GetFileSize(h, &high);
    uint64_t size = ((uint64_t)high << 32) | low;
    uint8_t* data = nullptr;
    // An empty file still gets one byte, so that the null answer is kept for failure. An oversized
    // file or a failed size query leaves data null.
    if (low != INVALID_FILE_SIZE && size <= kMaxFileBytes) data = new uint8_t[size ? size : 1];
    size_t at = 0;
    while (data && at < size) {
        DWORD got = 0;
        // Reads at most 1 MiB a call and goes on from where the last one stopped. A file that ends
        // before its reported size counts as a failure, as the rest of the array would be unset.
        if (!ReadFile(h, data + at, (DWORD)std::min<uint64_t>(size - at, 1 << 20), &got, nullptr) || got == 0) {
            delete[] data;
            data = nullptr;
        }
        at += got;
    }
    CloseHandle(h);
    *length = (size_t)size;
    return data;
}
void DefaultRelease(void* data) { delete[](uint8_t*) data; }

const BinkFileIO kDefaultIO = {DefaultLoad, DefaultRelease};

// Copies the loaded bytes into out, so the loader's block can be released at once. The release
// also runs when the length is refused; only a null load has nothing to release.
bool ReadWholeFile(const char* name, std::vector<uint8_t>* out) {
    const BinkFileIO& io = fileIOSet ? fileIO : kDefaultIO;
    size_t length = 0;
    void* data = io.load(name, &length);
    if (!data) {
        SetError("the file cannot be read");
        return false;
    }
    bool ok = length <= kMaxFileBytes;
    if (ok)
        out->assign((const uint8_t*)data, (const uint8_t*)data + length);
    else
        SetError("the file is too large");
    io.release(data);
    return ok;
}

// ---------------------------------------------------------------- decoding

bool SoundLive(BinkMovie* m) {
    // A stream is usable only while the sound system that opened it is still the current one.
    // Otherwise the pointer is forgotten without calling close.
    if (m->soundStream && !(soundSystemSet && m->soundGeneration == soundGeneration)) m->soundStream = nullptr;
    return m->soundStream != nullptr;
}

// Also serves half-opened movies from Refuse: the libav free calls accept null pointers, so it
// does not matter how far opening got. The stream is closed first, and only if it is still live.
void FreeMovie(BinkMovie* m) {
    if (SoundLive(m)) soundSystem.close(m->soundStream);
    for (AVPacket*& p : m->packets) av_packet_free(&p);
    for (AudioPacket& p : m->audioPackets) av_packet_free(&p.packet);
    avcodec_free_context(&m->video);
    avcodec_free_context(&m->audio);
    av_frame_free(&m->frame);
    av_frame_free(&m->scratch);
    av_frame_free(&m->audioFrame);
    sws_freeContext(m->sws);
    swr_free(&m->swr);
    av_channel_layout_uninit(&m->swrLayout);
    delete m;
}

// Receives the next frame into m->frame; false at the end or on an error, the
// frame before then being kept.
bool DecodeNext(BINK* b) {
    BinkMovie* m = b->movie;
    for (;;) {
        int r = avcodec_receive_frame(m->video, m->scratch);
        if (r == 0) {
            // Width is 0 only for the first frame, which sets the size. Later frames must match
            // it, since the rgb buffer and the copy limits are computed from Width and Height.
            bool sized =
                b->Width == 0 || ((uint32_t)m->scratch->width == b->Width && (uint32_t)m->scratch->height == b->Height);
            if (!sized || m->scratch->width <= 0 || m->scratch->height <= 0) {
                av_frame_unref(m->scratch);
                return false;
            }
            // The old picture's references are dropped before the new one moves in;
            // av_frame_move_ref does not release what its destination holds.
            av_frame_unref(m->frame);
            av_frame_move_ref(m->frame, m->scratch);
            m->decoded++;
            return true;
        }
        // EAGAIN means the decoder wants more input before it can give a picture. Packets are sent
        // only in answer to it, and the loop then tries to receive again.
        if (r != AVERROR(EAGAIN)) return false;
        if (m->nextPacket < m->packets.size()) {
            if (avcodec_send_packet(m->video, m->packets[m->nextPacket++]) < 0) return false;
        } else if (!m->draining) {
            // A null packet tells the decoder that the input is over, so it gives out the pictures
            // it still holds. It is sent once; afterwards an empty decoder ends the method.
            m->draining = true;
            if (avcodec_send_packet(m->video, nullptr) < 0) return false;
        } else {
            return false;
        }
    }
}

// Makes the decoder forget its references and any end-of-stream state, without which it would
// refuse packets after draining. Setting decoded to the packet index means the next picture counts
// as frame packet + 1.
void Restart(BinkMovie* m, size_t packet) {
    avcodec_flush_buffers(m->video);
    av_frame_unref(m->frame);
    m->nextPacket = packet;
    m->decoded = (uint32_t)packet;
    m->draining = false;
}

// Decodes forward (from a key frame when that is nearer) until frame `target`
// is held. A failure ends the movie at the last good frame.
bool DecodeTo(BINK* b, uint32_t target) {
    BinkMovie* m = b->movie;
    // Showing the held frame again costs no decoding, as when playback stays on the last frame.
    if (m->decoded == target && m->frame->data[0]) return true;
    // Decoders that reorder frames start again from the beginning.
    size_t key = 0;
    if (m->video->has_b_frames == 0)
        for (size_t i = std::min<size_t>(target, m->packets.size()); i-- > 0;)
            if (m->keyFrame[i]) {
                key = i;
                break;
            }
    // Restarts for a backward jump, or when a key frame lies ahead of the position. For target 10
    // with key packets 0 and 7, a movie at frame 3 restarts at packet 7 and decodes frames 8, 9
    // and 10; one at frame 8 simply decodes on.
    if (target < m->decoded || key > m->decoded) Restart(m, key);
    while (m->decoded < target) {
        if (!DecodeNext(b)) {
            m->failed = true;
            uint32_t good = m->decoded;
            if (good == 0 || !m->frame->data[0]) return false;
            // Shortens the movie to what was decoded. If frame 50 is wanted and decoding stops
            // after 42, Frames and FrameNum both become 42.
            b->Frames = std::max<uint32_t>(1, good);
            if (b->FrameNum > b->Frames) b->FrameNum = b->Frames;
            return false;
        }
    }
    return true;
}

// Converts the held frame into B, G, R, X bytes at dest. The size does not change, so point
// sampling loses nothing. The cached context is rebuilt by libswscale if the pixel format differs
// from the last call.
bool MakeRGB(BINK* b, uint8_t* dest, int pitch) {
    BinkMovie* m = b->movie;
    AVFrame* f = m->frame;
    m->sws = sws_getCachedContext(m->sws, f->width, f->height, (AVPixelFormat)f->format, f->width, f->height,
                                  AV_PIX_FMT_BGR0, SWS_POINT, nullptr, nullptr, nullptr);
    if (!m->sws) return false;
    uint8_t* planes[4] = {dest, nullptr, nullptr, nullptr};
    int pitches[4] = {pitch, 0, 0, 0};
    // sws_scale answers the number of rows written, so anything but the full height is a failure.
    return sws_scale(m->sws, f->data, f->linesize, 0, f->height, planes, pitches) == f->height;
}

bool EnsureRGB(BINK* b) {
    BinkMovie* m = b->movie;
    // Converts a frame at most once for the copies that go through rgb; the cache is keyed by
    // frame number.
    if (m->rgbFrame == m->decoded && !m->rgb.empty()) return true;
    m->rgb.resize((size_t)b->Width * b->Height * 4);
    if (!MakeRGB(b, m->rgb.data(), (int)b->Width * 4)) return false;
    m->rgbFrame = m->decoded;
    return true;
}

// ---------------------------------------------------------------- sound

void OpenSound(BINK* b, AVFormatContext* fmt) {
    BinkMovie* m = b->movie;
    const AVCodec* codec = nullptr;
    int index = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (index < 0 || !codec) return;
    AVCodecParameters* par = fmt->streams[index]->codecpar;
    if (par->sample_rate < 8000 || par->sample_rate > 192000) return;
    m->audio = avcodec_alloc_context3(codec);
    if (!m->audio || avcodec_parameters_to_context(m->audio, par) < 0 || avcodec_open2(m->audio, codec, nullptr) < 0) {
        avcodec_free_context(&m->audio);
        return;
    }
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    AVChannelLayout in;
    if (m->audio->ch_layout.nb_channels > 0)
        av_channel_layout_copy(&in, &m->audio->ch_layout);
    else
        av_channel_layout_default(&in, 1);
    int r = swr_alloc_set_opts2(&m->swr, &stereo, AV_SAMPLE_FMT_S16, m->audio->sample_rate, &in, m->audio->sample_fmt,
                                m->audio->sample_rate, 0, nullptr);
    if (r < 0 || swr_init(m->swr) < 0) {
        av_channel_layout_uninit(&in);
        swr_free(&m->swr);
        avcodec_free_context(&m->audio);
        return;
    }
    // The stream's word: each decoded frame is checked against it (ConverterFor).
    m->swrLayout = in;
    m->swrFormat = m->audio->sample_fmt;
    m->swrRate = m->audio->sample_rate;
    m->audioFrame = av_frame_alloc();
    m->audioRate = m->audio->sample_rate;
    b->HasSound = 1;
}

// Scales by volume, then clamps, since a volume above 32768 can leave the 16-bit range. Sample
// 1000 at volume 16384 becomes 500; sample 20000 at 65535 comes to 39999 and is held at 32767. One
// frame here is a left and right pair.
void WriteSamples(BINK* b, const int16_t* samples, int frames) {
    BinkMovie* m = b->movie;
    if (!SoundLive(m) || frames <= 0) return;
    std::vector<int16_t>& out = m->samples;
    out.resize((size_t)frames * 2);
    for (size_t i = 0; i < out.size(); i++) {
        int v = (int)((int64_t)samples[i] * b->Volume / (int64_t)kDefaultVolume);
        out[i] = (int16_t)std::clamp(v, -32768, 32767);
    }
    soundSystem.write(m->soundStream, out.data(), frames);
}

// The converter for frame f: set up again from the frame itself whenever it
// differs from what the converter was made for (a stream may change its
// channels or sample format part-way, and converting a frame by another
// frame's layout reads and writes past its planes). False when the frame
// cannot be converted; it is then skipped.
bool ConverterFor(BinkMovie* m, const AVFrame* f) {
    // Frames with more channels than AV_NUM_DATA_POINTERS are turned away, as are empty ones and
    // rates outside 8000 to 192000 Hz.
    if (f->nb_samples <= 0 || f->sample_rate < 8000 || f->sample_rate > 192000 || f->ch_layout.nb_channels < 1 ||
        f->ch_layout.nb_channels > AV_NUM_DATA_POINTERS || f->format < 0 || !f->extended_data)
        return false;
    if (m->swr && f->format == m->swrFormat && f->sample_rate == m->swrRate &&
        av_channel_layout_compare(&f->ch_layout, &m->swrLayout) == 0)
        return true;
    // The old converter goes before the new one is tried, and the format is set to -1. After a
    // failure the next usable frame therefore builds a converter from scratch.
    swr_free(&m->swr);
    av_channel_layout_uninit(&m->swrLayout);
    m->swrFormat = -1;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    AVChannelLayout in{};
    if (av_channel_layout_copy(&in, &f->ch_layout) < 0 ||
        swr_alloc_set_opts2(&m->swr, &stereo, AV_SAMPLE_FMT_S16, m->audioRate, &in, (AVSampleFormat)f->format,
                            f->sample_rate, 0, nullptr) < 0 ||
        swr_init(m->swr) < 0) {
        av_channel_layout_uninit(&in);
        swr_free(&m->swr);
        return false;
    }
    // The struct copy hands the layout over to the movie, so the local one must not be
    // uninitialised here; FreeMovie or the next change of format does that.
    m->swrLayout = in;
    m->swrFormat = f->format;
    m->swrRate = f->sample_rate;
    return true;
}

// Sends one packet and takes out the frames it yields. A packet the decoder refuses is dropped, so
// damaged sound leaves a gap and does not stop the movie.
void DecodeAudioPacket(BINK* b, AVPacket* packet) {
    BinkMovie* m = b->movie;
    if (avcodec_send_packet(m->audio, packet) < 0) return;
    std::vector<int16_t> converted;
    while (avcodec_receive_frame(m->audio, m->audioFrame) == 0) {
        if (!ConverterFor(m, m->audioFrame)) {
            av_frame_unref(m->audioFrame);
            continue;
        }
        // An upper bound that includes samples the converter still holds from earlier calls; got
        // is the true count. The buffer has two values for each, as the output is interleaved
        // stereo.
        int room = swr_get_out_samples(m->swr, m->audioFrame->nb_samples);
        if (room > 0 && room < (1 << 22)) {
            converted.resize((size_t)room * 2);
            uint8_t* out[1] = {(uint8_t*)converted.data()};
            int got = swr_convert(m->swr, out, room, (const uint8_t**)m->audioFrame->extended_data,
                                  m->audioFrame->nb_samples);
            if (got > 0) WriteSamples(b, converted.data(), got);
        }
        av_frame_unref(m->audioFrame);
    }
}

// Length of a number of frames in seconds. At 30000/1001, 30 frames last 1.001 seconds. FrameRate
// cannot be 0 here, because OpenMovie replaces unusable rates.
double FrameSeconds(const BINK* b, uint32_t frames) {
    return (double)frames * (double)b->FrameRateDiv / (double)b->FrameRate;
}

// Hands on the sound that plays until the end of frame `frame`.
void FeedSound(BINK* b, uint32_t frame) {
    BinkMovie* m = b->movie;
    if (!m->audio) return;
    // At 25 frames a second, frame 1 covers packets starting before 0.04 seconds; one at exactly
    // 0.04 waits for frame 2. Packets left over from earlier frames are sent as well.
    double until = FrameSeconds(b, frame);
    while (m->audioNext < m->audioPackets.size() && m->audioPackets[m->audioNext].time < until)
        DecodeAudioPacket(b, m->audioPackets[m->audioNext++].packet);
}

// After a jump the sound goes on from the frame jumped to, unheard before it.
void SkipSound(BINK* b, uint32_t frame) {
    BinkMovie* m = b->movie;
    if (!m->audio) return;
    // Frame N starts when N - 1 frames have passed: frame 26 at 25 a second starts at 1.0 second.
    double from = FrameSeconds(b, frame > 0 ? frame - 1 : 0);
    avcodec_flush_buffers(m->audio);
    // Searches from the first packet, since the jump may go backward.
    m->audioNext = 0;
    while (m->audioNext < m->audioPackets.size() && m->audioPackets[m->audioNext].time < from) m->audioNext++;
}

// ---------------------------------------------------------------- opening

HBINK Refuse(BINK* b, const char* why) {
    SetError(why);
    FreeMovie(b->movie);
    delete b;
    return nullptr;
}

// Takes ownership of m, on failure too. The input is needed only while packets are gathered: it is
// closed before the first picture is decoded, and the sound stream is opened last, so a refused
// movie never opens one.
HBINK OpenMovie(BinkMovie* m) {
    // Bad input is answered through BinkGetError, not on standard error.
    av_log_set_level(AV_LOG_QUIET);
    BINK* b = new BINK{};
    b->movie = m;
    b->Volume = kDefaultVolume;
    AVIOContext* avio = nullptr;
    AVFormatContext* fmt = avformat_alloc_context();
    uint8_t* block = (uint8_t*)av_malloc(kIOBlock);
    if (fmt && block) avio = avio_alloc_context(block, kIOBlock, 0, m, ReadBytes, nullptr, SeekBytes);
    if (!avio) {
        av_free(block);
        avformat_free_context(fmt);
        return Refuse(b, "out of memory");
    }
    fmt->pb = avio;
    // Tells libavformat that the I/O context belongs to the caller, so closing the input leaves it
    // to closeInput.
    fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    auto closeInput = [&]() {
        avformat_close_input(&fmt);
        // Freed through the context and not through block, because libavformat may have replaced
        // the buffer since.
        av_freep(&avio->buffer);
        avio_context_free(&avio);
    };
    if (avformat_open_input(&fmt, nullptr, nullptr, nullptr) < 0) {
        // A failed open frees the format context but leaves the I/O context.
        av_freep(&avio->buffer);
        avio_context_free(&avio);
        return Refuse(b, "not a movie file");
    }
    if (avformat_find_stream_info(fmt, nullptr) < 0) {
        closeInput();
        return Refuse(b, "not a movie file");
    }
    const AVCodec* codec = nullptr;
    int vs = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (vs < 0 || !codec) {
        closeInput();
        return Refuse(b, "no decodable video");
    }
    AVStream* stream = fmt->streams[vs];
    AVCodecParameters* par = stream->codecpar;
    if (par->width > (int)BINK_MAX_SIDE || par->height > (int)BINK_MAX_SIDE) {
        closeInput();
        return Refuse(b, "frame larger than 4096 pixels a side");
    }
    m->video = avcodec_alloc_context3(codec);
    if (!m->video || avcodec_parameters_to_context(m->video, par) < 0) {
        closeInput();
        return Refuse(b, "no decodable video");
    }
    m->video->thread_count = 1;
    // Makes libavcodec itself refuse larger pictures, also when the size changes after the header
    // was checked.
    m->video->max_pixels = (int64_t)BINK_MAX_SIDE * BINK_MAX_SIDE;
    if (avcodec_open2(m->video, codec, nullptr) < 0) {
        closeInput();
        return Refuse(b, "no decodable video");
    }
    AVRational rate = av_guess_frame_rate(fmt, stream, nullptr);
    // A missing or unlikely rate falls back to 25 a second. 30000/1001 passes; 1/20, which is 0.05
    // a second, does not. This keeps the divisor in FrameSeconds above zero.
    if (rate.num <= 0 || rate.den <= 0 || rate.den > 1000000 || (double)rate.num / rate.den > 1000.0 ||
        (double)rate.num / rate.den < 0.1)
        rate = AVRational{25, 1};
    b->FrameRate = (uint32_t)rate.num;
    b->FrameRateDiv = (uint32_t)rate.den;
    if (soundSystemSet) OpenSound(b, fmt);
    int audioIndex = -1;
    if (m->audio)
        for (unsigned i = 0; i < fmt->nb_streams; i++)
            if (fmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO &&
                avcodec_descriptor_get(fmt->streams[i]->codecpar->codec_id) &&
                fmt->streams[i]->codecpar->codec_id == m->audio->codec_id) {
                audioIndex = (int)i;
                break;
            }
    AVRational audioBase = audioIndex >= 0 ? fmt->streams[audioIndex]->time_base : AVRational{1, 1};
    int64_t audioStart = audioIndex >= 0 && fmt->streams[audioIndex]->start_time != AV_NOPTS_VALUE
                             ? fmt->streams[audioIndex]->start_time
                             : 0;
    AVPacket* packet = av_packet_alloc();
    size_t total = 0;
    while (packet && av_read_frame(fmt, packet) >= 0) {
        total += (size_t)std::max(packet->size, 0);
        // Keeps the packets gathered so far when a limit is reached, so an overlong movie plays up
        // to that point.
        if (m->packets.size() + m->audioPackets.size() >= kMaxPackets || total > kMaxFileBytes) {
            av_packet_unref(packet);
            break;
        }
        if (packet->stream_index == vs) {
            m->keyFrame.push_back((packet->flags & AV_PKT_FLAG_KEY) ? 1 : 0);
            // The list now owns this packet, so reading needs a fresh one. If that allocation
            // fails, packet is null and the loop ends.
            m->packets.push_back(packet);
            packet = av_packet_alloc();
        } else if (packet->stream_index == audioIndex) {
            // Seconds from the audio stream's own start: with a time base of 1/1000 and a start of
            // 200, pts 1700 gives 1.5. A packet without a pts takes the time of the one before it,
            // or 0 if it is the first.
            double time = packet->pts != AV_NOPTS_VALUE ? av_q2d(audioBase) * (double)(packet->pts - audioStart)
                          : m->audioPackets.empty()     ? 0.0
                                                        : m->audioPackets.back().time;
            m->audioPackets.push_back({packet, time});
            packet = av_packet_alloc();
        } else {
            av_packet_unref(packet);
        }
    }
    av_packet_free(&packet);
    closeInput();
    // The bytes can go only after closeInput, since the demuxer reads from them until then. The
    // packets hold their own references to their data.
    m->bytes.clear();
    m->bytes.shrink_to_fit();
    if (m->packets.empty()) return Refuse(b, "no frames");
    m->frame = av_frame_alloc();
    m->scratch = av_frame_alloc();
    if (!m->frame || !m->scratch) return Refuse(b, "out of memory");
    // Counts packets, not pictures; DecodeTo lowers it if the decoder gives fewer.
    b->Frames = (uint32_t)m->packets.size();
    if (!DecodeNext(b)) return Refuse(b, "no decodable video");
    // The decoded size is checked as well, because it can differ from what the container stated.
    if (m->frame->width > (int)BINK_MAX_SIDE || m->frame->height > (int)BINK_MAX_SIDE)
        return Refuse(b, "frame larger than 4096 pixels a side");
    b->Width = (uint32_t)m->frame->width;
    b->Height = (uint32_t)m->frame->height;
    if (!EnsureRGB(b)) return Refuse(b, "no decodable video");
    b->FrameNum = 1;
    b->LastFrameNum = 0;
    if (m->audio && soundSystemSet) {
        m->soundStream = soundSystem.open(soundSystem.context, m->audioRate);
        m->soundGeneration = soundGeneration;
    }
    SetError("");
    return b;
}

}  // namespace

void BinkSetFileIO(const BinkFileIO* io) {
    // A table lacking either function counts as none, so load and release are always taken from
    // the same table. The struct is copied, so the caller need not keep it.
    fileIOSet = io && io->load && io->release;
    if (fileIOSet) fileIO = *io;
}

HBINK BinkOpen(const char* name, uint32_t flags) {
    (void)flags;
    if (!name) {
        SetError("no name");
        return nullptr;
    }
    BinkMovie* m = new BinkMovie;
    if (!ReadWholeFile(name, &m->bytes)) {
        delete m;
        return nullptr;
    }
    return OpenMovie(m);
}

HBINK BinkOpenMemory(const void* data, size_t length, uint32_t flags) {
    (void)flags;
    if (!data || length == 0 || length > kMaxFileBytes) {
        SetError(length > kMaxFileBytes ? "the file is too large" : "not a movie file");
        return nullptr;
    }
    BinkMovie* m = new BinkMovie;
    m->bytes.assign((const uint8_t*)data, (const uint8_t*)data + length);
    return OpenMovie(m);
}

const char* BinkGetError(void) { return lastError; }

void BinkClose(HBINK bink) {
    if (!bink) return;
    FreeMovie(bink->movie);
    delete bink;
}

// Answers 1 for a paused movie without looking at the clock. If playing starts at frame 1 at 25
// frames a second, frame 3 is due 80,000 microseconds later. Late frames answer 0 at once; none
// are dropped here.
int BinkWait(HBINK bink) {
    if (!bink) return 0;
    BinkMovie* m = bink->movie;
    uint64_t now = Now();
    if (bink->Paused) return 1;
    // The first call starts the clock and lets its frame through. Going back before startFrame
    // starts it again, which also keeps the unsigned subtraction below from wrapping.
    if (!m->clockStarted || bink->FrameNum < m->startFrame) {
        m->clockStarted = true;
        m->startTime = now;
        m->startFrame = bink->FrameNum;
        return 0;
    }
    double due = (double)m->startTime + FrameSeconds(bink, bink->FrameNum - m->startFrame) * 1e6;
    return (double)now < due ? 1 : 0;
}

// Decodes FrameNum but does not advance it; BinkNextFrame does. After a failure with a good frame
// still held, the call answers -1 yet leaves the handle on that frame, and the next call succeeds
// with it.
int BinkDoFrame(HBINK bink) {
    if (!bink) return -1;
    bool ok = DecodeTo(bink, bink->FrameNum);
    if (!ok) {
        if (!bink->movie->frame->data[0]) return -1;
        // The movie ends at the last good frame, which is shown again.
        bink->FrameNum = std::min(bink->FrameNum, bink->movie->decoded);
        if (bink->FrameNum == 0) return -1;
        bink->Frames = bink->FrameNum;
    }
    bink->NumRects = 1;
    bink->FrameRects[0] = BINKRECT{0, 0, (int32_t)bink->Width, (int32_t)bink->Height};
    // Sound is handed on only for the next frame in turn or the same one again. BinkGoto sets
    // LastFrameNum to one less than its target, so a jump passes this test.
    if (bink->LastFrameNum + 1 == bink->FrameNum || bink->LastFrameNum == bink->FrameNum)
        FeedSound(bink, bink->FrameNum);
    bink->LastFrameNum = bink->FrameNum;
    return ok ? 0 : -1;
}

void BinkNextFrame(HBINK bink) {
    // Stays on the last frame at the end; it does not wrap to 1.
    if (bink && bink->FrameNum < bink->Frames) bink->FrameNum++;
}

// Moves only the counters, the clock and the sound position; the picture changes at the next
// BinkDoFrame. Frame 0 becomes 1 and numbers past the end become Frames, which is at least 1 for
// an open movie.
void BinkGoto(HBINK bink, uint32_t frame, int32_t mode) {
    (void)mode;
    if (!bink) return;
    frame = std::clamp<uint32_t>(frame, 1, bink->Frames);
    bink->FrameNum = frame;
    bink->LastFrameNum = frame > 0 ? frame - 1 : 0;
    bink->movie->clockStarted = false;
    SkipSound(bink, frame);
}

int BinkPause(HBINK bink, int pause) {
    if (!bink) return 0;
    if (bink->Paused && !pause) bink->movie->clockStarted = false;  // pacing starts again from here
    bink->Paused = pause ? 1 : 0;
    return (int)bink->Paused;
}

void BinkSetVolume(HBINK bink, uint32_t track, int32_t volume) {
    (void)track;
    // Applied to samples as they are written, so sound already handed over keeps its old level.
    if (bink) bink->Volume = std::clamp(volume, 0, 65535);
}

int BinkGetRects(HBINK bink, uint32_t flags) {
    (void)flags;
    return bink ? bink->NumRects : 0;
}

uint32_t BinkSurfaceBytes(uint32_t surfaceType) {
    switch (surfaceType & BINKSURFACEMASK) {
    case BINKSURFACE24:
    case BINKSURFACE24R: return 3;
    case BINKSURFACE32:
    case BINKSURFACE32R:
    case BINKSURFACE32A:
    case BINKSURFACE32RA: return 4;
    case BINKSURFACE4444:
    case BINKSURFACE5551:
    case BINKSURFACE555:
    case BINKSURFACE565: return 2;
    default: return 0;
    }
}

namespace {

// Packs one row of X8R8G8B8 pixels into the surface type.
void PackRow(uint32_t type, const uint8_t* src, uint8_t* dst, uint32_t count) {
    switch (type) {
    case BINKSURFACE24:
        for (uint32_t i = 0; i < count; i++, src += 4, dst += 3) dst[0] = src[0], dst[1] = src[1], dst[2] = src[2];
        break;
    case BINKSURFACE24R:
        for (uint32_t i = 0; i < count; i++, src += 4, dst += 3) dst[0] = src[2], dst[1] = src[1], dst[2] = src[0];
        break;
    case BINKSURFACE32:
    case BINKSURFACE32A:
        for (uint32_t i = 0; i < count; i++, src += 4, dst += 4)
            dst[0] = src[0], dst[1] = src[1], dst[2] = src[2], dst[3] = 0xFF;
        break;
    case BINKSURFACE32R:
    case BINKSURFACE32RA:
        for (uint32_t i = 0; i < count; i++, src += 4, dst += 4)
            dst[0] = src[2], dst[1] = src[1], dst[2] = src[0], dst[3] = 0xFF;
        break;
    default:
        for (uint32_t i = 0; i < count; i++, src += 4, dst += 2) {
            uint32_t b = src[0], g = src[1], r = src[2], v;
            if (type == BINKSURFACE4444)
                v = 0xF000u | (r >> 4) << 8 | (g >> 4) << 4 | b >> 4;
            else if (type == BINKSURFACE5551)
                v = 0x8000u | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
            else if (type == BINKSURFACE555)
                v = (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
            else
                v = (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
            // Low byte first. In 565, red 255, green 128 and blue 64 give 0xFC08, stored as 08
            // then FC.
            dst[0] = (uint8_t)v;
            dst[1] = (uint8_t)(v >> 8);
        }
        break;
    }
}

}  // namespace

int BinkCopyToBufferRect(HBINK bink, void* dest, int32_t destPitch, uint32_t destHeight, uint32_t destX, uint32_t destY,
                         uint32_t srcX, uint32_t srcY, uint32_t srcWidth, uint32_t srcHeight, uint32_t flags) {
    // The mask removes BINKCOPYALL and other high bits, so the copy is the same with or without
    // them.
    uint32_t type = flags & BINKSURFACEMASK;
    uint32_t bytes = BinkSurfaceBytes(type);
    if (!bink || !dest || destPitch <= 0 || bytes == 0 || !bink->movie->frame->data[0]) return -1;
    BinkMovie* m = bink->movie;
    // A rectangle wholly outside is no error and copies nothing. These tests, with the one on
    // destX, also keep the unsigned subtractions below from wrapping.
    if (srcX >= bink->Width || srcY >= bink->Height || destY >= destHeight) return 0;
    // Whole pixels in one destination row: a pitch of 2560 at 4 bytes gives 640, so a copy at
    // destX 600 is cut to 40 columns.
    uint32_t fit = (uint32_t)destPitch / bytes;
    if (destX >= fit) return 0;
    uint32_t columns = std::min({srcWidth, bink->Width - srcX, fit - destX});
    uint32_t rows = std::min({srcHeight, bink->Height - srcY, destHeight - destY});
    uint8_t* out = (uint8_t*)dest;
    // The whole frame as X8R8G8B8 is converted straight into the destination.
    if (type == BINKSURFACE32 && srcX == 0 && srcY == 0 && destX == 0 && destY == 0 && columns == bink->Width &&
        rows == bink->Height && m->rgbFrame != m->decoded) {
        if (!MakeRGB(bink, out, destPitch)) return -1;
        return 0;
    }
    if (!EnsureRGB(bink)) return -1;
    size_t srcPitch = (size_t)bink->Width * 4;
    for (uint32_t y = 0; y < rows; y++)
        PackRow(type, m->rgb.data() + (srcY + y) * srcPitch + (size_t)srcX * 4,
                out + (size_t)(destY + y) * (size_t)destPitch + (size_t)destX * bytes, columns);
    return 0;
}

int BinkCopyToBuffer(HBINK bink, void* dest, int32_t destPitch, uint32_t destHeight, uint32_t destX, uint32_t destY,
                     uint32_t flags) {
    if (!bink) return -1;
    return BinkCopyToBufferRect(bink, dest, destPitch, destHeight, destX, destY, 0, 0, bink->Width, bink->Height,
                                flags);
}

void BinkSetTimer(BinkTimerFn timer) { timerFn = timer; }

int BinkSetSoundSystem(const BinkSoundSystem* system) {
    // Counted even when the same system is set again or sound is switched off, so movies already
    // open fall silent and do not move to the new system.
    soundGeneration++;
    soundSystemSet = system && system->open && system->write && system->close;
    if (soundSystemSet) soundSystem = *system;
    return soundSystemSet ? 1 : 0;
}

// A null maker, or one that answers null, switches sound off through the other form.
int BinkSetSoundSystem(BinkSoundSystemOpen open, uintptr_t param) {
    return BinkSetSoundSystem(open ? open(param) : nullptr);
}

// ---------------------------------------------------------------- window buffer

HBINKBUFFER BinkBufferOpen(HWND window, uint32_t width, uint32_t height, uint32_t flags) {
    if (width == 0 || height == 0 || width > BINK_MAX_SIDE || height > BINK_MAX_SIDE) return nullptr;
    BINKBUFFER* buffer = new BINKBUFFER{};
    buffer->pixels = new BinkBufferStore;
    // Starts black, and is not resized afterwards, so the pointer given by BinkBufferLock stays
    // good until the buffer closes.
    buffer->pixels->data.assign((size_t)width * height * 4, 0);
    buffer->Width = width;
    buffer->Height = height;
    buffer->SurfaceType = BINKSURFACE32;
    buffer->BufferPitch = (int32_t)(width * 4);
    buffer->ScaleWidth = width;
    buffer->ScaleHeight = height;
    buffer->window = window;
    buffer->flags = flags;
    return buffer;
}

void BinkBufferClose(HBINKBUFFER buffer) {
    if (!buffer) return;
    delete buffer->pixels;
    delete buffer;
}

// Locks do not nest: a second lock answers 0, and the first unlock makes Buffer null again.
int BinkBufferLock(HBINKBUFFER buffer) {
    if (!buffer || buffer->locked) return 0;
    buffer->locked = 1;
    buffer->Buffer = buffer->pixels->data.data();
    return 1;
}

int BinkBufferUnlock(HBINKBUFFER buffer) {
    if (!buffer || !buffer->locked) return 0;
    buffer->locked = 0;
    buffer->Buffer = nullptr;
    return 1;
}

// The rectangles are not used: the presenter gets the whole buffer whatever changed. A count of 0
// means nothing to show, so it is neither counted nor presented.
void BinkBufferBlit(HBINKBUFFER buffer, const BINKRECT* rects, uint32_t count) {
    (void)rects;
    if (!buffer || count == 0) return;
    buffer->blits++;
    if (presenter) presenter(buffer);
}

// Only records the size for the presenter; the pixels keep Width x Height. A zero side is refused
// and the old scale stays.
int BinkBufferSetScale(HBINKBUFFER buffer, uint32_t width, uint32_t height) {
    if (!buffer || width == 0 || height == 0) return 0;
    buffer->ScaleWidth = width;
    buffer->ScaleHeight = height;
    return 1;
}

int BinkBufferSetOffset(HBINKBUFFER buffer, int32_t x, int32_t y) {
    if (!buffer) return 0;
    buffer->DestX = x;
    buffer->DestY = y;
    return 1;
}

// Works without a lock, so a presenter can read the pixels while Buffer is null.
const uint8_t* BinkBufferPixels(HBINKBUFFER buffer) { return buffer ? buffer->pixels->data.data() : nullptr; }

void BinkSetBufferPresenter(BinkPresentFn present) { presenter = present; }
