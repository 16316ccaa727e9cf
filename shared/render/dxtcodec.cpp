// The editor's DDS codec.
//
// A DDS file here is the magic, the 124-byte header and the block data of a
// mip chain, level after level. The header is read by the renderer's own
// DDS header reader; the blocks are decoded and encoded by the device
// layer's block codec with the codec's arithmetic, so there is one block
// decoder in the program.
//
// The header is outside input: a side of 0 or above 4,096 is refused before
// anything is allocated, and the data must hold every block the sides call
// for ((side + 3) / 4 blocks each way, the last column and row included)
// before a block is decoded.
//
// Buffers handed to the caller come from the general-purpose heap (the
// caller frees them with free()), as the texture tool expects.
#include "shared/render/dxtcodec.h"

#include <cstdlib>
#include <cstring>

#include "shared/core/byteorder.h"
#include "shared/core/file.h"
#include "shared/render/dxutil.h"

namespace {

// Turns DDS data into pixels and pixels into DDS files, and can strip a DXT3 file down to DXT1.
// Reading runs from the header through its checks to a block buffer whose size comes from the
// checked sides, and then to the decoder; writing builds the header and the encoded levels in
// memory before a file is opened. The block size arithmetic at the top is shared by both
// directions, so the size allocated, read and written for a level agree. Failures come back as
// result codes.
constexpr uint32_t kMaxLevels = 13;  // a 4,096 side halves to 1 in 12 steps

// Rounds up, so a side of 5 gives 2 blocks and a side of 1 still gives 1.
uint32_t dxtcodec_Blocks(uint32_t side) { return (side + 3) / 4; }

// Bytes of one level of the format.
size_t dxtcodec_LevelBytes(D3DFORMAT format, uint32_t width, uint32_t height) {
    // A format without a block size yields 0 bytes. A side of 0 counts as 1, since even the
    // smallest level takes a whole block. A 5 by 3 DXT1 level is 2 by 1 blocks of 8 bytes, 16 in
    // all.
    uint32_t block = 0;
    if (dxutil_GetDXTBlockSize(format, &block) != 0) return 0;
    return (size_t)dxtcodec_Blocks(width ? width : 1) * dxtcodec_Blocks(height ? height : 1) * block;
}

// Sides halve, rounding down, and stop at 1. A DXT1 chain of 8 by 4 with four levels takes 16, 8,
// 8 and 8 bytes, 40 in total, because the small levels can't go below one block.
size_t dxtcodec_ChainBytes(D3DFORMAT format, uint32_t width, uint32_t height, uint32_t levels) {
    size_t total = 0;
    for (uint32_t i = 0; i < levels; i++) {
        total += dxtcodec_LevelBytes(format, width, height);
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
    }
    return total;
}

// The header's block format and sides, checked; 0 or a result code.
int dxtcodec_Parse(const uint8_t* bytes, size_t length, DDSHeader* header, D3DFORMAT* format) {
    // Comes first, because the magic and the header reader below need these bytes. Callers also
    // rely on it when they subtract the header size from the length.
    if (length < DXTCODEC_HEADER_BYTES) return DXTCODEC_READ_FAILED;
    if (byteorder_GetU32(bytes) != DDS_MAGIC || !dxutil_ReadDDSHeader(bytes, length, header))
        return DXTCODEC_UNSUPPORTED;
    if (dxutil_DDSPixelFormatToD3DFormat(&header->pixelFormat, format) != 0) return DXTCODEC_UNSUPPORTED;
    // These limits keep the size arithmetic small: the largest image is 4,096 by 4,096 pixels, or
    // 67,108,864 bytes once decoded.
    if (header->width == 0 || header->height == 0 || header->width > DXTCODEC_MAX_SIDE ||
        header->height > DXTCODEC_MAX_SIDE)
        return DXTCODEC_UNSUPPORTED;
    return DXTCODEC_OK;
}

// The count is believed only when its flag is set; otherwise, or when it is 0, the file has one
// level. The cap bounds the chain size however large a count the header claims.
uint32_t dxtcodec_Levels(const DDSHeader& header) {
    uint32_t levels = (header.flags & DDSD_MIPMAPCOUNT) && header.mipMapCount > 0 ? header.mipMapCount : 1;
    return levels > kMaxLevels ? kMaxLevels : levels;
}

// The top level of checked blocks into a new buffer.
int dxtcodec_Decode(D3DFORMAT format, uint32_t width, uint32_t height, const uint8_t* blocks, uint32_t** pixels) {
    size_t bytes = (size_t)width * height * 4;
    // Small images still get a buffer of the minimum size, zeroed beyond their own pixels. The
    // caller owns it once this succeeds.
    uint32_t* out = (uint32_t*)calloc(bytes < DXTCODEC_MIN_PIXEL_BYTES ? DXTCODEC_MIN_PIXEL_BYTES : bytes, 1);
    if (!out) return DXTCODEC_NO_MEMORY;
    d3d8_DecodeDXTWith(format, blocks, width, height, out, D3D8_DXT_CODEC);
    *pixels = out;
    return DXTCODEC_OK;
}

// Reads exactly length bytes of an open file into a new buffer; 0 or a result code.
int dxtcodec_ReadBlocks(int file, size_t length, uint8_t** blocks) {
    // The file calls take an int, so a longer length would not survive the cast.
    if (length > 0x7FFFFFFF) return DXTCODEC_UNSUPPORTED;
    // Asking for at least one byte means that a null result can only be a failed allocation.
    uint8_t* data = (uint8_t*)malloc(length ? length : 1);
    if (!data) return DXTCODEC_NO_MEMORY;
    // A short read is a failure, not a partial result, so the caller never receives a buffer with
    // an unread tail.
    if ((size_t)file_Read(file, data, (int)length) != length) {
        free(data);
        return DXTCODEC_READ_FAILED;
    }
    *blocks = data;
    return DXTCODEC_OK;
}

// Writes the header and the blocks, whole or not at all.
int dxtcodec_WriteFile(const char* path, const uint8_t* header, const uint8_t* blocks, size_t length) {
    if (length > 0x7FFFFFFF) return DXTCODEC_WRITE_FAILED;
    int file = file_OpenReplacing(path, FILE_WRITE_BINARY);
    if (!file) return DXTCODEC_WRITE_FAILED;
    bool whole = file_Write(file, header, (int)DXTCODEC_HEADER_BYTES) == (int)DXTCODEC_HEADER_BYTES &&
                 (length == 0 || file_Write(file, blocks, (int)length) == (int)length);
    // The close stands first so that it runs after a failed write too; it is told whether the data
    // is whole, and its own failure also fails the write.
    return file_CloseReplacing(file, whole ? 1 : 0) && whole ? DXTCODEC_OK : DXTCODEC_WRITE_FAILED;
}

// Narrower than dxutil_IsDXTFormat: these are the formats that pixels are decoded from and encoded
// to here.
bool dxtcodec_IsCodecFormat(D3DFORMAT format) { return format == D3DFMT_DXT1 || format == D3DFMT_DXT3; }

}  // namespace

/*
================
dxtcodec_ReadDdsBuffer
================
*/
int dxtcodec_ReadDdsBuffer(const uint8_t* data, size_t length, uint32_t** pixels, uint32_t* width, uint32_t* height) {
    if (!data || !pixels) return DXTCODEC_BAD_ARGUMENT;
    DDSHeader header{};
    D3DFORMAT format = D3DFMT_UNKNOWN;
    int result = dxtcodec_Parse(data, length, &header, &format);
    if (result != DXTCODEC_OK) return result;
    if (!dxtcodec_IsCodecFormat(format)) return DXTCODEC_UNSUPPORTED;
    // Just the top level is needed; data after it, such as further levels, is ignored.
    size_t needed = dxtcodec_LevelBytes(format, header.width, header.height);
    // The subtraction can't wrap, because dxtcodec_Parse has refused anything shorter than the
    // header.
    if (length - DXTCODEC_HEADER_BYTES < needed) return DXTCODEC_READ_FAILED;
    result = dxtcodec_Decode(format, header.width, header.height, data + DXTCODEC_HEADER_BYTES, pixels);
    if (result == DXTCODEC_OK) {
        // Either pointer may be null for a caller that doesn't need the side. Both are left
        // untouched on failure.
        if (width) *width = header.width;
        if (height) *height = header.height;
    }
    return result;
}

/*
================
dxtcodec_ReadDds
================
*/
int dxtcodec_ReadDds(const char* path, uint32_t** pixels) {
    if (!path || !pixels) return DXTCODEC_BAD_ARGUMENT;
    if (!file_Exists(path)) return DXTCODEC_CANNOT_OPEN;
    int file = file_Open(path, FILE_READ_BINARY);
    if (!file) return DXTCODEC_CANNOT_OPEN;
    uint8_t bytes[DXTCODEC_HEADER_BYTES];
    DDSHeader header{};
    D3DFORMAT format = D3DFMT_UNKNOWN;
    int result = dxtcodec_ReadHeader(file, bytes);
    // Each step runs only if the ones before it succeeded, so the file is closed and the blocks
    // are freed in one place whatever fails.
    if (result == DXTCODEC_OK) result = dxtcodec_Parse(bytes, sizeof bytes, &header, &format);
    if (result == DXTCODEC_OK && !dxtcodec_IsCodecFormat(format)) result = DXTCODEC_UNSUPPORTED;
    uint8_t* blocks = nullptr;
    if (result == DXTCODEC_OK)
        result = dxtcodec_ReadBlocks(file, dxtcodec_LevelBytes(format, header.width, header.height), &blocks);
    file_Close(file);
    if (result == DXTCODEC_OK) result = dxtcodec_Decode(format, header.width, header.height, blocks, pixels);
    // Null when reading failed, which free accepts. The pixels are a separate buffer and stay with
    // the caller.
    free(blocks);
    return result;
}

// Leaves the file positioned at the first block, which dxtcodec_ReadDds and dxtcodec_ConvertDds
// count on when they read the blocks next. It checks the magic and no other field.
int dxtcodec_ReadHeader(int file, uint8_t buffer[DXTCODEC_HEADER_BYTES]) {
    if (!file || !buffer) return DXTCODEC_BAD_ARGUMENT;
    if (file_Read(file, buffer, (int)DXTCODEC_HEADER_BYTES) != (int)DXTCODEC_HEADER_BYTES) return DXTCODEC_READ_FAILED;
    return byteorder_GetU32(buffer) == DDS_MAGIC ? DXTCODEC_OK : DXTCODEC_UNSUPPORTED;
}

int dxtcodec_ReadDdsHeader(const char* path, DxtCodecHeader* record) {
    if (!path || !path[0] || !record) return DXTCODEC_BAD_ARGUMENT;
    if (!file_Exists(path)) return DXTCODEC_CANNOT_OPEN;
    int file = file_Open(path, FILE_READ_BINARY);
    if (!file) return DXTCODEC_CANNOT_OPEN;
    uint8_t bytes[DXTCODEC_HEADER_BYTES];
    int result = dxtcodec_ReadHeader(file, bytes);
    file_Close(file);
    if (result != DXTCODEC_OK) return result;
    DDSHeader header{};
    D3DFORMAT format = D3DFMT_UNKNOWN;
    // Accepts any DXT format, so a file can be described here that dxtcodec_ReadDds won't decode.
    // The record is filled only after these tests and keeps its old contents on failure.
    if (!dxutil_ReadDDSHeader(bytes, sizeof bytes, &header) ||
        dxutil_DDSPixelFormatToD3DFormat(&header.pixelFormat, &format) != 0 || !dxutil_IsDXTFormat(format))
        return DXTCODEC_UNSUPPORTED;
    record->width = header.width;
    record->height = header.height;
    record->format = format;
    return DXTCODEC_OK;
}

/*
================
dxtcodec_BuildDdsHeader
================
*/
int dxtcodec_BuildDdsHeader(uint8_t buffer[DXTCODEC_HEADER_BYTES], D3DFORMAT format, uint32_t width, uint32_t height,
                            uint32_t levels) {
    if (!buffer) return DXTCODEC_BAD_ARGUMENT;
    DDSPixelFormat pf{};
    // A format without a four-character code is not block compressed and has no place in this
    // header.
    if (dxutil_D3DFormatToDDSPixelFormat(format, &pf) != 0 || pf.fourCC == 0) return DXTCODEC_UNSUPPORTED;
    uint32_t block = 0;
    int result = dxutil_GetDXTBlockSize(format, &block);
    if (result != 0) return result;
    // Fields not written below, such as the depth and the reserved words, must be 0 in the file.
    memset(buffer, 0, DXTCODEC_HEADER_BYTES);
    bool chain = levels > 1;
    // Offsets count from the start of the file, so they are 4 more than in the header structure.
    // Height comes before width.
    byteorder_PutU32(buffer + 0, DDS_MAGIC);
    byteorder_PutU32(buffer + 4, (uint32_t)DDS_HEADER_BYTES);
    byteorder_PutU32(buffer + 8, chain ? DXTCODEC_FLAGS_MIPMAPS : DXTCODEC_FLAGS);
    byteorder_PutU32(buffer + 12, height);
    byteorder_PutU32(buffer + 16, width);
    // The size field holds the top level alone, even when a chain follows.
    byteorder_PutU32(buffer + 20, (uint32_t)dxtcodec_LevelBytes(format, width, height));
    byteorder_PutU32(buffer + 28, levels);
    const uint32_t words[8] = {pf.size,    pf.flags,     pf.fourCC,   pf.rgbBitCount,
                               pf.redMask, pf.greenMask, pf.blueMask, pf.alphaMask};
    // The eight words fill bytes 76 to 107, right up to the caps field at 108.
    for (int i = 0; i < 8; i++) byteorder_PutU32(buffer + 76 + 4 * i, words[i]);
    byteorder_PutU32(buffer + 108, chain ? DXTCODEC_CAPS_MIPMAPS : DXTCODEC_CAPS);
    return DXTCODEC_OK;
}

/*
================
dxtcodec_WriteDds
================
*/
int dxtcodec_WriteDds(const char* path, const uint32_t* pixels, uint32_t width, uint32_t height, uint32_t levels,
                      D3DFORMAT format) {
    if (!path || !pixels || width == 0 || height == 0 || levels == 0) return DXTCODEC_BAD_ARGUMENT;
    // An unknown format asks for a choice based on the alpha in the top level. The choice still
    // has to pass the test below.
    if (format == D3DFMT_UNKNOWN) {
        int explicitAlpha = 0;
        D3DFORMAT chosen = D3DFMT_UNKNOWN;
        dxutil_ChooseDXTFormatForAlpha((const uint8_t*)pixels, width, height, D3DFMT_A8R8G8B8, &chosen, &explicitAlpha);
        format = chosen;
    }
    if (!dxtcodec_IsCodecFormat(format) || width > DXTCODEC_MAX_SIDE || height > DXTCODEC_MAX_SIDE ||
        levels > kMaxLevels)
        return DXTCODEC_UNSUPPORTED;
    uint8_t header[DXTCODEC_HEADER_BYTES];
    int result = dxtcodec_BuildDdsHeader(header, format, width, height, levels);
    if (result != DXTCODEC_OK) return result;
    size_t size = dxtcodec_ChainBytes(format, width, height, levels);
    uint8_t* blocks = (uint8_t*)malloc(size);
    if (!blocks) return DXTCODEC_NO_MEMORY;
    uint8_t* out = blocks;
    // The caller supplies the whole chain, levels packed one after another with 4 bytes per pixel.
    // For 4 by 4 with three levels that is 16 + 4 + 1 = 21 pixels; nothing here shrinks the image.
    const uint32_t* in = pixels;
    for (uint32_t i = 0, w = width, h = height; i < levels; i++) {
        d3d8_EncodeDXT(format, in, w, h, out);
        // Output advances by whole blocks and input by real pixels, so the two steps differ for
        // levels smaller than a block. The halving has to match dxtcodec_ChainBytes, which sized
        // the buffer.
        out += dxtcodec_LevelBytes(format, w, h);
        in += (size_t)w * h;
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    result = dxtcodec_WriteFile(path, header, blocks, size);
    free(blocks);
    return result;
}

void dxtcodec_Dxt3ToDxt1Blocks(uint8_t* target, const uint8_t* source, uint32_t width, uint32_t height,
                               uint32_t levels) {
    if (!target || !source) return;
    for (uint32_t i = 0; i < levels; i++) {
        size_t blocks = (size_t)dxtcodec_Blocks(width ? width : 1) * dxtcodec_Blocks(height ? height : 1);
        // A DXT3 block is 8 bytes of alpha followed by 8 bytes of colour, and the colour half is
        // what is kept. The target therefore needs half the bytes of the source.
        for (size_t b = 0; b < blocks; b++, target += 8, source += 16) memcpy(target, source + 8, 8);
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
    }
}

/*
================
dxtcodec_ConvertDds

Only a DXT3 source can lose its alpha blocks; another pair of formats is
refused as unsupported.
================
*/
int dxtcodec_ConvertDds(const char* target, const char* source, D3DFORMAT* format) {
    if (!target || !source || !format) return DXTCODEC_BAD_ARGUMENT;
    if (!file_Exists(source)) return DXTCODEC_CANNOT_OPEN;
    int file = file_Open(source, FILE_READ_BINARY);
    if (!file) return DXTCODEC_CANNOT_OPEN;
    uint8_t bytes[DXTCODEC_HEADER_BYTES];
    DDSHeader header{};
    D3DFORMAT from = D3DFMT_UNKNOWN;
    int result = dxtcodec_ReadHeader(file, bytes);
    if (result == DXTCODEC_OK) result = dxtcodec_Parse(bytes, sizeof bytes, &header, &from);
    if (result == DXTCODEC_OK && !dxutil_IsDXTFormat(from)) result = DXTCODEC_UNSUPPORTED;
    // Safe to work out after a failure as well: the header then holds zeros or what was parsed,
    // and zeros give one level.
    uint32_t levels = dxtcodec_Levels(header);
    uint8_t* blocks = nullptr;
    if (result == DXTCODEC_OK)
        result = dxtcodec_ReadBlocks(file, dxtcodec_ChainBytes(from, header.width, header.height, levels), &blocks);
    file_Close(file);
    if (result != DXTCODEC_OK) return result;

    // The chosen format is written back, so the caller learns it even if the conversion is then
    // refused or fails.
    if (*format == D3DFMT_UNKNOWN) {
        int explicitAlpha = 0;
        D3DFORMAT chosen = from;
        dxutil_ChooseDXTFormatForAlpha(blocks, header.width, header.height, from, &chosen, &explicitAlpha);
        *format = chosen;
    }
    if (*format == from) {
        free(blocks);
        // The caller can't tell this result from a file that would not open, except that *format
        // is then the source's own format.
        return DXTCODEC_CANNOT_OPEN;  // nothing to do
    }
    if (from != D3DFMT_DXT3 || *format != D3DFMT_DXT1) {
        free(blocks);
        return DXTCODEC_UNSUPPORTED;
    }
    uint8_t out[DXTCODEC_HEADER_BYTES];
    result = dxtcodec_BuildDdsHeader(out, D3DFMT_DXT1, header.width, header.height, levels);
    size_t size = dxtcodec_ChainBytes(D3DFMT_DXT1, header.width, header.height, levels);
    // Skipped when the header could not be built, leaving null for the free at the end.
    uint8_t* converted = result == DXTCODEC_OK ? (uint8_t*)malloc(size) : nullptr;
    if (result == DXTCODEC_OK && !converted) result = DXTCODEC_NO_MEMORY;
    if (result == DXTCODEC_OK) {
        dxtcodec_Dxt3ToDxt1Blocks(converted, blocks, header.width, header.height, levels);
        // The target is written after the source has been read and closed, so both paths may name
        // the same file.
        result = dxtcodec_WriteFile(target, out, converted, size);
    }
    free(converted);
    free(blocks);
    return result;
}
