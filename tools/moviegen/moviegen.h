// The demo movies, drawn by code and encoded with FFmpeg: a title over a
// moving gradient, two moving shapes and the frame number in the top left
// corner of every frame, with a soundtrack of slow chords. The drawing is
// integer arithmetic alone, so tests can draw any frame again and compare it
// with what a lossless movie decodes to.
#pragma once
#include <cstddef>
#include <cstdint>

struct MovieGenSpec {
    const char* title;  // drawn large in the middle
    int width, height;
    int frames;
    int fps;         // frames per second
    int sampleRate;  // 0: no sound
    int lossless;    // FFV1 video and PCM sound; else MPEG-4 Part 2 and MP3
};

// Frame `index` (0-based) as X8R8G8B8 pixels (the X byte 0xFF), rows of `pitch` bytes.
void moviegen_DrawFrame(const MovieGenSpec* spec, int index, uint8_t* pixels, size_t pitch);
// The soundtrack's sample `index` (0-based) of the left (0) or right (1) channel.
int16_t moviegen_Sample(const MovieGenSpec* spec, int64_t index, int channel);
// Writes a Matroska movie (under a temporary name, then renamed); 1 on
// success, else 0 with the reason in `error`.
int moviegen_Write(const char* path, const MovieGenSpec* spec, char* error, size_t errorSize);
