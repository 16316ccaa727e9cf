// The editor's DDS codec: reads DXT1 and DXT3 files into 32-bit pixels
// (0xAARRGGBB, rows top first), writes pixels as DXT1 or DXT3 files, and
// rewrites a DXT3 file whose alpha is not needed as DXT1. Blocks are decoded
// and encoded by the device layer's one block codec, with the codec's
// arithmetic.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/d3d8/d3d8.h"

// Results of every operation.
enum : int {
    DXTCODEC_OK = 0,
    DXTCODEC_CANNOT_OPEN = 1,  // also: nothing to do
    DXTCODEC_UNSUPPORTED = 2,  // not a DDS file, or not a format the codec takes
    DXTCODEC_BAD_ARGUMENT = 3,
    DXTCODEC_NO_MEMORY = 4,
    DXTCODEC_READ_FAILED = 5,
    DXTCODEC_WRITE_FAILED = 6,
};

constexpr size_t DXTCODEC_HEADER_BYTES = 128;  // the magic and the header
constexpr uint32_t DXTCODEC_MAX_SIDE = 4096;
constexpr size_t DXTCODEC_MIN_PIXEL_BYTES = 64;
constexpr uint32_t DXTCODEC_FLAGS = 0x81007;          // caps, height, width, pixel format, linear size
constexpr uint32_t DXTCODEC_FLAGS_MIPMAPS = 0xA1007;  // and the mip-map count
constexpr uint32_t DXTCODEC_FLAG_LINEAR_SIZE = 0x80000;
constexpr uint32_t DXTCODEC_CAPS = 0x1000;
constexpr uint32_t DXTCODEC_CAPS_MIPMAPS = 0x401008;

struct DxtCodecHeader {
    uint32_t width;
    uint32_t height;
    D3DFORMAT format;
};

// The top level of a DXT1 or DXT3 file as width x height pixels in a new
// buffer of at least 64 bytes from the general-purpose heap (free() it).
// The header's sides must be 1 .. 4,096 and the data must hold every block:
// a short file gives 5, a larger side 2, before anything is allocated.
int dxtcodec_ReadDds(const char* path, uint32_t** pixels);
// The same over a file's bytes in memory; width and height may be null.
int dxtcodec_ReadDdsBuffer(const uint8_t* data, size_t length, uint32_t** pixels, uint32_t* width, uint32_t* height);
// Width, height and format of a block-format file.
int dxtcodec_ReadDdsHeader(const char* path, DxtCodecHeader* header);
// The magic and header from an open file of the file layer.
int dxtcodec_ReadHeader(int file, uint8_t buffer[DXTCODEC_HEADER_BYTES]);
int dxtcodec_BuildDdsHeader(uint8_t buffer[DXTCODEC_HEADER_BYTES], D3DFORMAT format, uint32_t width, uint32_t height,
                            uint32_t levels);
// Encodes the whole mip chain (level after level, each half the one before)
// as DXT1 or DXT3 (0: chosen for A8R8G8B8 data) and writes the file whole or
// not at all.
int dxtcodec_WriteDds(const char* path, const uint32_t* pixels, uint32_t width, uint32_t height, uint32_t levels,
                      D3DFORMAT format);
// Rewrites a DXT3 file as DXT1 when the format asked for (0: chosen from the
// source's alpha, and stored back) differs from the source's; 1 when it is
// the same and nothing was written.
int dxtcodec_ConvertDds(const char* target, const char* source, D3DFORMAT* format);
void dxtcodec_Dxt3ToDxt1Blocks(uint8_t* target, const uint8_t* source, uint32_t width, uint32_t height,
                               uint32_t levels);
