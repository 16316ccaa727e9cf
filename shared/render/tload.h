// TGA and PCX image files: uncompressed TGA (true colour 24/32-bit, grey 8-bit)
// read into 32-bit ARGB or 16-bit A4R4G4B4 buffers, 32-bit TGA written for
// screenshots, and run-length PCX: 8-bit with a 256-colour palette read and
// written, 24-bit (three planes) read. Readers take the file's bytes and their length and refuse anything
// short or inconsistent; path forms read through the file layer (disk or
// archive). Pixel buffers are top-down. TGA rows are always taken as stored
// bottom-up, whatever the origin bit says. Results are return values; a PCX
// file of a kind the readers do not take is reported as well.
#pragma once
#include <cstddef>
#include <cstdint>

struct TgaInfo {
    int32_t width, height;
    int32_t type, bits;
    size_t pixelOffset;  // where the pixels start: after the header and the id field
};

// A TGA the converters take (type 2 with 24 or 32 bits, type 3 with 8 bits)
// whose pixels are all present; false otherwise.
bool tload_ReadTGAInfo(const uint8_t* data, size_t length, TgaInfo* info);
// Reads a whole file through the file layer into a new buffer (freed with
// mem_Free); false when it does not exist or cannot be read.
bool tload_LoadFile(const char* path, uint8_t** data, size_t* length);
// The first step of reading a TGA: when *data is null the whole file is read
// into a new buffer (mem_Free), otherwise the bytes given are used; the size
// comes from the header. False when the file does not exist or cannot be read,
// or its bytes are not a TGA the converters take.
bool tload_LoadTGAFile(const char* path, int* width, int* height, uint8_t** data, size_t* length);
constexpr int TLOAD_TGA_HEADER_SIZE = 18;
// The first 18 bytes of a file, unchecked; false when it cannot be opened or
// is shorter than that.
bool tload_ReadTGAHeader(const char* path, uint8_t header[TLOAD_TGA_HEADER_SIZE]);
// Converts into width x height ARGB pixels (capacity in pixels).
bool tload_ReadTGA32(const uint8_t* data, size_t length, uint32_t* pixels, size_t capacity);
// Into a larger ARGB buffer, zero-filled first, the image top-left; an image
// whose alpha bytes are all 0 is read as opaque. direct leaves the rest of the
// buffer as it was.
bool tload_ReadTGA32Into(const uint8_t* data, size_t length, uint32_t* pixels, int destWidth, int destHeight,
                         bool direct);
// tload_ReadTGA32Into leaving the rest of the buffer as it was.
bool tload_ReadTGA32IntoDirect(const uint8_t* data, size_t length, uint32_t* pixels, int destWidth, int destHeight);
// Into a larger A4R4G4B4 buffer, zero-filled first.
bool tload_ReadTGA16Into(const uint8_t* data, size_t length, uint16_t* pixels, int destWidth, int destHeight);

// The whole 32-bit TGA file with its footer (18 + 4 x w x h + 26 bytes).
bool tload_EncodeTGA32(int width, int height, const uint32_t* pixels, bool keepAlpha, uint8_t* out, size_t capacity,
                       size_t* written);
// 1 written, 2 the file cannot be written, 4 no pixels.
int tload_WriteTGA32(const char* path, int width, int height, const uint32_t* pixels, bool keepAlpha);
// The same with the top-left origin bit and the rows stored top first, for
// pictures shown outside the game: a viewer that takes the stored rows in
// order sees them upright too. The game's own readers take every TGA as
// stored bottom-up, so it never reads these.
int tload_WriteTGA32TopLeft(const char* path, int width, int height, const uint32_t* pixels, bool keepAlpha);
int tload_CountRun(const uint32_t* pixels, int count);
int tload_CountRaw(const uint32_t* pixels, int count);
// Run-length packets of 1..4-byte pixels; bytes written.
int tload_EncodeTGARLE(const uint32_t* pixels, uint8_t* out, int count, int bytesPerPixel, bool keepAlpha);
void tload_FlipHorizontally32(uint32_t* pixels, int width, int height);
void tload_FlipHorizontally8(uint8_t* pixels, int rowBytes, int rows);

constexpr size_t PCX_HEADER_BYTES = 128;
constexpr size_t PCX_PALETTE_BYTES = 768;
struct PcxInfo {
    int32_t width, height;
    int32_t planes;         // 1: palette indices; 3: red, green and blue lines
    uint32_t bytesPerLine;  // of one plane
    size_t linesEnd;        // where the run-length lines end: the palette marker, or the file's end
};
// A run-length PCX the readers take: 8 bits per pixel in 1 plane, with the
// marker byte 12 before the closing 256-colour palette, or in 3 planes (24-bit
// colour). A PCX file of another kind is reported and refused.
bool tload_ReadPCXInfo(const uint8_t* data, size_t length, PcxInfo* info);
bool tload_ReadPCXSize(const uint8_t* data, size_t length, int* width, int* height);
// Width x height palette indices (capacity in bytes); palette (256 BGRA
// entries) when not null. A 3-plane picture has no indices: reported and refused.
bool tload_ReadPCX(const uint8_t* data, size_t length, uint8_t* pixels, size_t capacity, uint32_t* palette);
// Either kind as width x height opaque ARGB pixels (capacity in pixels).
bool tload_ReadPCX32(const uint8_t* data, size_t length, uint32_t* pixels, size_t capacity);
// The whole PCX file; out null measures it.
size_t tload_EncodePCX(int width, int height, const uint8_t* pixels, const uint32_t* palette, uint8_t* out);
int tload_WritePCX(const char* path, int width, int height, const uint8_t* pixels, const uint32_t* palette);
