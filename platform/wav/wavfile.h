// The layout of a RIFF WAVE file held in memory: where its samples are and
// how they are stored. The sound library decodes from it and the sound
// lengths count its frames, so both read a WAV by the same rules: chunks
// walked in order, the format chunk before the data chunk, PCM only (8 or 16
// bits, mono or stereo, 1 to 192,000 Hz), and only whole frames counted.
//
// A reader of outside bytes: every chunk size is checked against what is
// left of the buffer before it is used, and the layout it gives lies wholly
// inside the buffer. It needs no other library, so the simulation-only build
// and the core have it without the sound mixer.
#pragma once
#include <cstddef>
#include <cstdint>

struct WavLayout {
    int channels;            // 1 or 2
    int bits;                // 8 (unsigned) or 16 (signed, little-endian)
    uint32_t rate;           // frames per second
    const uint8_t* samples;  // inside the buffer given
    size_t bytes;            // whole frames only
    size_t Frames() const { return bytes / ((size_t)channels * (size_t)(bits / 8)); }
};

// False with *error set (a short text naming the fault) when the bytes are no
// WAV this reads; *out is then untouched. Null data is refused as "no data".
bool wavfile_Parse(const void* data, size_t size, WavLayout* out, const char** error);
