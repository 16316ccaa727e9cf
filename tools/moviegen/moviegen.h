// The demo movies, drawn by code and encoded with FFmpeg, with a soundtrack
// of slow chords. The intro is a flight over a demo map's ground, drawn from
// the map's heights and texture ids and its climate's ground pictures, with
// the title rising over it. Without a ground a movie is a title over a moving
// gradient, two moving shapes and the frame number in the top left corner of
// every frame; that drawing is integer arithmetic alone, so tests can draw
// any frame again and compare it with what a lossless movie decodes to.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct MovieGenSpec {
    const char* title;  // drawn large in the middle
    int width, height;
    int frames;
    int fps;         // frames per second
    int sampleRate;  // 0: no sound
    int lossless;    // FFV1 video and PCM sound; else MPEG-4 Part 2 and MP3
};

// A map's ground as the flight sees it: heights (a tenth of a world unit a
// step, (width + 1) x (height + 1) vertices, 2 units apart), a texture id per
// cell, and by id the texture's square picture (ARGB, side x side) that
// repeats every 4 cells.
struct MovieGenGround {
    int width = 0, height = 0;
    std::vector<uint8_t> heights, ids;
    struct Texture {
        int side = 0;
        std::vector<uint32_t> argb;
    };
    std::vector<Texture> textures;
    int waterId = -1;  // the id of the beds under rivers and lakes, drawn under water
};

// Frame `index` (0-based) as X8R8G8B8 pixels (the X byte 0xFF), rows of `pitch` bytes.
void moviegen_DrawFrame(const MovieGenSpec* spec, int index, uint8_t* pixels, size_t pitch);
// The flight's frame `index` over `ground`, in the same pixel form. The
// camera circles the map's middle, looking in, and the title rises into the
// sky after the first second.
void moviegen_DrawFlight(const MovieGenSpec* spec, const MovieGenGround* ground, int index, uint8_t* pixels,
                         size_t pitch);
// The soundtrack's sample `index` (0-based) of the left (0) or right (1) channel.
int16_t moviegen_Sample(const MovieGenSpec* spec, int64_t index, int channel);
// Writes a Matroska movie (under a temporary name, then renamed); 1 on
// success, else 0 with the reason in `error`.
// `ground` null draws the title over the moving gradient, else the flight.
// For tests of what a hostile movie may do, `monoFrom` > 0: from that sample
// on the MP3 sound goes on in the same stream as one channel, as a stream
// that changes its layout part-way (the stream still says two).
int moviegen_Write(const char* path, const MovieGenSpec* spec, char* error, size_t errorSize,
                   const MovieGenGround* ground = nullptr, int64_t monoFrom = 0);
