// The RIFF WAVE layout reader (see wavfile.h).
#include "platform/wav/wavfile.h"

#include <cstring>

namespace {

// Built byte by byte, so neither the host's byte order nor alignment matters: 44 AC 00 00 gives
// 44100.
uint32_t Le32(const uint8_t* p) { return p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }
int Le16(const uint8_t* p) { return p[0] | p[1] << 8; }

constexpr uint32_t kMaxRate = 192000;

}  // namespace

// Walks the chunks from offset 12, filling a local layout that is copied to *out just on success.
// The first data chunk after a valid format chunk ends the walk.
bool wavfile_Parse(const void* data, size_t size, WavLayout* out, const char** error) {
    if (!data) {
        *error = "no data";
        return false;
    }
    const uint8_t* p = (const uint8_t*)data;
    *error = "not a RIFF WAVE file";
    // The size test comes first, so the comparisons stay inside the buffer. The RIFF header's own
    // length field isn't consulted.
    if (size < 12 || memcmp(p, "RIFF", 4) != 0 || memcmp(p + 8, "WAVE", 4) != 0) return false;
    WavLayout w{};
    bool haveFormat = false;
    size_t at = 12;
    // at never passes size: a step is taken only when it fits what is left.
    while (size - at >= 8) {
        const uint8_t* chunk = p + at;
        uint32_t length = Le32(chunk + 4);
        size_t left = size - at - 8;
        if (memcmp(chunk, "fmt ", 4) == 0) {
            // The fields read below end at byte 16 of the chunk's body.
            if (length < 16 || length > left) {
                *error = "bad format chunk";
                return false;
            }
            int format = Le16(chunk + 8);
            w.channels = Le16(chunk + 10);
            w.rate = Le32(chunk + 12);
            w.bits = Le16(chunk + 22);
            if (format != 1 || (w.channels != 1 && w.channels != 2) || (w.bits != 8 && w.bits != 16) || w.rate == 0 ||
                w.rate > kMaxRate) {
                *error = "unsupported WAV format (PCM 8 or 16 bits, mono or stereo only)";
                return false;
            }
            haveFormat = true;
        } else if (memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) {
                *error = "data chunk before the format chunk";
                return false;
            }
            if (length > left) {
                *error = "data chunk longer than the file";
                return false;
            }
            // The format checks leave 1, 2 or 4 here, never 0. For 16-bit stereo it is 4, so a
            // length of 10 is cut to 8 bytes.
            size_t frameBytes = (size_t)w.channels * (size_t)(w.bits / 8);
            w.samples = chunk + 8;
            w.bytes = length / frameBytes * frameBytes;
            *out = w;
            *error = nullptr;
            return true;
        }
        if (length > left) break;
        // Chunks are padded to an even length.
        size_t step = 8 + (size_t)length + (length & 1);
        // An odd length of 5 makes a step of 14; a last chunk lacking its pad byte ends the walk
        // here.
        if (step > size - at) break;
        at += step;
    }
    *error = haveFormat ? "no data chunk" : "no format chunk";
    return false;
}
