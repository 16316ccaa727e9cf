// Sound lengths from the files' own bytes (see soundlen.h).
#include "shared/core/soundlen.h"

#include <strings.h>

#include <cstring>

#include "platform/wav/wavfile.h"
#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/core/mem.h"

namespace {

uint32_t Be32(const uint8_t* p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]; }

constexpr SoundLength kNone = {0, 0};

// The WAV layout reader the sound library decodes by: the same chunks, the
// same refusals, the same whole frames.
SoundLength WavLength(const void* data, size_t size, const char** error) {
    WavLayout w{};
    if (!wavfile_Parse(data, size, &w, error)) return kNone;
    return {w.Frames(), w.rate};
}

// One MPEG audio frame header, decoded.
struct MpegFrame {
    uint32_t rate;
    uint32_t bytes;    // the whole frame, header included
    uint32_t samples;  // per channel
    int mono;
    int lsf;    // MPEG-2 or 2.5: the halved layer III frame and side information
    int layer;  // 1..3
    int crc;
};

// False for anything but a header whose frame length is known (free format
// has none written down and is refused).
bool ParseHeader(const uint8_t* h, MpegFrame* f) {
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return false;
    int version = (h[1] >> 3) & 3;  // 0 MPEG-2.5, 1 reserved, 2 MPEG-2, 3 MPEG-1
    int layerBits = (h[1] >> 1) & 3;
    int bitIndex = h[2] >> 4, rateIndex = (h[2] >> 2) & 3, padding = (h[2] >> 1) & 1;
    if (version == 1 || layerBits == 0 || bitIndex == 0 || bitIndex == 15 || rateIndex == 3) return false;
    static const uint16_t kBitrates[2][3][15] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
    static const uint32_t kRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
    f->layer = 4 - layerBits;
    f->lsf = version != 3;
    f->rate = kRates[version == 3 ? 0 : version == 2 ? 1 : 2][rateIndex];
    f->mono = (h[3] >> 6) == 3;
    f->crc = !(h[1] & 1);
    uint32_t bitrate = kBitrates[f->lsf][f->layer - 1][bitIndex] * 1000u;
    if (f->layer == 1) {
        f->bytes = (12 * bitrate / f->rate + (uint32_t)padding) * 4;
        f->samples = 384;
    } else if (f->layer == 2 || !f->lsf) {
        f->bytes = 144 * bitrate / f->rate + (uint32_t)padding;
        f->samples = 1152;
    } else {
        f->bytes = 72 * bitrate / f->rate + (uint32_t)padding;
        f->samples = 576;
    }
    return f->bytes > 4;
}

// What an encoder's info frame (the first frame, holding "Xing" or "Info"
// where the audio would start) says: the frame itself is no sound; when it
// counts the frames after it, the decoder cuts the samples the encoder put
// before and after the sound (a LAME tag names them) and its own delay.
struct InfoFrame {
    bool present;
    uint32_t frames;  // of sound, after this one; 0 when not given
    uint32_t delay;
    uint32_t padding;
};

InfoFrame ReadInfoFrame(const uint8_t* frame, const MpegFrame& f) {
    InfoFrame info{false, 0, 0, 0};
    if (f.layer != 3) return info;
    size_t at = 4 + (f.crc ? 2 : 0) + (f.lsf ? (f.mono ? 9 : 17) : (f.mono ? 17 : 32));
    if (at + 8 > f.bytes) return info;
    if (memcmp(frame + at, "Xing", 4) != 0 && memcmp(frame + at, "Info", 4) != 0) return info;
    info.present = true;
    uint32_t flags = Be32(frame + at + 4);
    at += 8;
    if (flags & 1) {
        if (at + 4 > f.bytes) return info;
        info.frames = Be32(frame + at);
        at += 4;
    }
    if (flags & 2) at += 4;    // byte count
    if (flags & 4) at += 100;  // seek table
    if (flags & 8) at += 4;    // quality
    // The LAME tag: nine characters of encoder, then its fields; the delay
    // and padding are twelve bits each, 21 bytes in.
    if (at + 24 > f.bytes || memcmp(frame + at, "LAME", 4) != 0) return info;
    const uint8_t* d = frame + at + 21;
    info.delay = (uint32_t)d[0] << 4 | d[1] >> 4;
    info.padding = (uint32_t)(d[1] & 0x0F) << 8 | d[2];
    return info;
}

SoundLength Mp3Length(const uint8_t* p, size_t size, const char** error) {
    size_t at = 0;
    // An ID3v2 tag: ten bytes of header and a size in four seven-bit bytes,
    // ten more when a footer follows.
    if (size >= 10 && memcmp(p, "ID3", 3) == 0) {
        if ((p[6] | p[7] | p[8] | p[9]) & 0x80) {
            *error = "bad ID3 tag size";
            return kNone;
        }
        size_t tag = (size_t)p[6] << 21 | (size_t)p[7] << 14 | (size_t)p[8] << 7 | p[9];
        tag += 10 + ((p[5] & 0x10) ? 10 : 0);
        if (tag > size) {
            *error = "ID3 tag longer than the file";
            return kNone;
        }
        at = tag;
    }
    MpegFrame first{};
    InfoFrame info{false, 0, 0, 0};
    uint64_t samples = 0;
    uint32_t frames = 0;  // of sound
    bool started = false;
    while (size - at >= 4) {
        MpegFrame f{};
        if (!ParseHeader(p + at, &f) || f.bytes > size - at) break;
        if (started && (f.rate != first.rate || f.mono != first.mono)) break;
        if (!started) {
            first = f;
            started = true;
            info = ReadInfoFrame(p + at, f);
            if (info.present) {
                at += f.bytes;
                continue;
            }
        }
        samples += f.samples;
        frames++;
        at += f.bytes;
    }
    if (!started || (samples == 0 && !info.present)) {
        *error = "no MPEG audio frames";
        return kNone;
    }
    *error = nullptr;
    // A lone frame is no stream to the decoder: it waits for a second
    // header to be sure of the first.
    if (frames + (info.present ? 1 : 0) < 2) return {0, first.rate};
    if (!info.present || info.frames == 0) return {samples, first.rate};
    // The sound runs from the encoder's delay to the counted frames less its
    // padding, both moved by the decoder's own delay, and ends early with the
    // stream. A stream longer than counted keeps its padding off its real
    // end; a padding longer than the counted frames cuts no end at all.
    constexpr int64_t kDecoderDelay = 529;
    int64_t begin = (int64_t)info.delay + kDecoderDelay;
    int64_t end = (int64_t)info.frames * first.samples - info.padding + kDecoderDelay;
    if (end <= 0)
        end = (int64_t)samples;
    else if (info.frames < frames)
        end = (int64_t)samples - info.padding + kDecoderDelay;
    if (end > (int64_t)samples) end = (int64_t)samples;
    return {end > begin ? (uint64_t)(end - begin) : 0, first.rate};
}

SoundLength Report(const char* kind, const char* error, SoundLength length) {
    if (error) REPORT(ERROR_LEVEL_WARNING, "%s sound data: %s", kind, error);
    return length;
}

// A relative name that stays in the data folder: no root, no drive, no "..".
bool IsPlainName(const char* name) {
    if (!name || !name[0] || name[0] == '\\' || name[0] == '/' || strchr(name, ':')) return false;
    for (const char* q = name; *q; q++) {
        bool start = q == name || q[-1] == '\\' || q[-1] == '/';
        if (start && q[0] == '.' && q[1] == '.' && (q[2] == 0 || q[2] == '\\' || q[2] == '/')) return false;
    }
    return true;
}

}  // namespace

SoundFileKind soundlen_KindOf(const char* name) {
    const char* dot = name ? strrchr(name, '.') : nullptr;
    if (!dot) return SOUNDLEN_NONE;
    if (strcasecmp(dot, ".wav") == 0) return SOUNDLEN_WAV;
    if (strcasecmp(dot, ".mp3") == 0) return SOUNDLEN_MP3;
    return SOUNDLEN_NONE;
}

SoundLength soundlen_OfWav(const void* data, size_t size) {
    const char* error = nullptr;
    SoundLength length = WavLength(data, size, &error);
    return Report("WAV", error, length);
}

SoundLength soundlen_OfMp3(const void* data, size_t size) {
    const char* error = "no data";
    SoundLength length = data ? Mp3Length((const uint8_t*)data, size, &error) : kNone;
    return Report("MP3", error, length);
}

double soundlen_Seconds(SoundFileKind kind, const void* data, size_t size) {
    if (kind == SOUNDLEN_WAV) return soundlen_OfWav(data, size).Seconds();
    if (kind == SOUNDLEN_MP3) return soundlen_OfMp3(data, size).Seconds();
    return 0.0;
}

double soundlen_OfFile(const char* name) {
    SoundFileKind kind = soundlen_KindOf(name);
    if (kind == SOUNDLEN_NONE || !IsPlainName(name) || !file_Exists(name)) return 0.0;
    void* data = nullptr;
    int size = file_ReadWholeFile(name, &data, FILE_READ_BINARY, 0);
    double seconds = data && size > 0 ? soundlen_Seconds(kind, data, (size_t)size) : 0.0;
    if (data) MEM_FREE(data);
    return seconds;
}
