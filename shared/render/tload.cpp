// TGA and PCX image files (see tload.h).
//
// Every reader checks the header's sizes against the bytes really held before
// converting: width x height x bytes per pixel is computed in 64 bits, so a
// header cannot claim more pixels than the file carries. PCX runs that would
// pass the end of the data stop the decode and refuse the file. A PCX file of
// a kind the readers do not take (other depths, plane counts or encodings, a
// palette without its marker) is reported, never read as something else.
#include "shared/render/tload.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "shared/core/byteorder.h"
#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/core/mem.h"

namespace {

// Smallest file the TGA readers look at. The pixels start here only when the id field is empty;
// tload_ReadTGAInfo adds that field's length.
constexpr size_t kTgaHeader = 18;
constexpr char kTgaFooterText[] = "TRUEVISION-XFILE.";
// Two four-byte offsets, then the signature with its closing zero byte, which sizeof counts: 8 +
// 18 = 26.
constexpr size_t kTgaFooter = 8 + sizeof(kTgaFooterText);  // 26 with the zero byte

uint32_t tload_Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

// Pixel i of the file (file order), as ARGB; opaque forces A = 255.
uint32_t tload_Pixel(const TgaInfo& t, const uint8_t* data, size_t i, bool opaque) {
    const uint8_t* p = data + t.pixelOffset + i * (size_t)(t.bits / 8);
    if (t.type == 3) return tload_Argb(255, p[0], p[0], p[0]);
    uint32_t a = (t.bits == 32 && !opaque) ? p[3] : 255;
    return tload_Argb(a, p[2], p[1], p[0]);
}

// Some 32-bit files leave the alpha channel at zero throughout, which would make the whole picture
// invisible. The scan stops at the first byte that is not zero, so one such pixel is enough for
// the stored alpha to be kept.
bool tload_AllAlphaZero(const TgaInfo& t, const uint8_t* data) {
    if (t.bits != 32) return false;
    size_t n = (size_t)t.width * t.height;
    for (size_t i = 0; i < n; i++)
        if (data[t.pixelOffset + i * 4 + 3]) return false;
    return true;
}

}  // namespace

// Works on a local copy, so *info changes only on success. Every TGA converter here calls it first
// and then indexes the bytes without further checks, so a kind let through here also needs
// handling in tload_Pixel.
bool tload_ReadTGAInfo(const uint8_t* data, size_t length, TgaInfo* info) {
    if (!data || !info || length < kTgaHeader) return false;
    TgaInfo t;
    t.type = data[2];
    t.bits = data[16];
    t.width = byteorder_GetU16(data + 12);
    t.height = byteorder_GetU16(data + 14);
    // The first header byte is the id field's length, 0 to 255, so pixels start between offsets 18
    // and 273.
    t.pixelOffset = kTgaHeader + data[0];
    if (data[1] != 0) return false;  // colour-mapped files are not read
    bool known = (t.type == 2 && (t.bits == 24 || t.bits == 32)) || (t.type == 3 && t.bits == 8);
    if (!known || t.width == 0 || t.height == 0) return false;
    // The largest header, 65535 x 65535 at 4 bytes, needs about 17 billion bytes, which would wrap
    // in 32 bits and pass the test below. Bytes beyond the pixels, such as a footer, are allowed.
    uint64_t need = (uint64_t)t.pixelOffset + (uint64_t)t.width * t.height * (uint64_t)(t.bits / 8);
    if (need > length) return false;
    *info = t;
    return true;
}

// The outputs are written only on success, when the caller takes over the buffer. A size of 0 with
// a buffer still counts as success, so callers must check the length themselves.
bool tload_LoadFile(const char* path, uint8_t** data, size_t* length) {
    if (!path || !data || !length || !file_Exists(path)) return false;
    void* buffer = nullptr;
    int size = file_ReadWholeFile(path, &buffer, FILE_READ_BINARY, 0);
    if (size < 0 || !buffer) {
        // A failed read can still have handed back a buffer, which nobody else would free.
        if (buffer) MEM_FREE(buffer);
        return false;
    }
    *data = (uint8_t*)buffer;
    *length = (size_t)size;
    return true;
}

// *data must be initialised before the call, because its value picks the source: null reads path,
// anything else is parsed as it is with the caller's *length, and path is not used.
bool tload_LoadTGAFile(const char* path, int* width, int* height, uint8_t** data, size_t* length) {
    if (!width || !height || !data || !length) return false;
    uint8_t* owned = nullptr;
    // owned stays null when the caller supplied the bytes; the failure path below uses it to tell
    // the two cases apart.
    if (!*data) {
        if (!tload_LoadFile(path, &owned, length)) return false;
        *data = owned;
    }
    TgaInfo t;
    if (!tload_ReadTGAInfo(*data, *length, &t)) {
        // What this call read it also frees; bytes the caller gave stay theirs.
        if (owned) {
            MEM_FREE(owned);
            *data = nullptr;
            *length = 0;
        }
        return false;
    }
    *width = t.width;
    *height = t.height;
    return true;
}

// Reads just the header, without loading the whole file. On a short read the array may be partly
// filled, so its contents count only when this returns true.
bool tload_ReadTGAHeader(const char* path, uint8_t header[TLOAD_TGA_HEADER_SIZE]) {
    if (!path || !header || !file_Exists(path)) return false;
    int id = file_Open(path, FILE_READ_BINARY);
    if (!id) return false;
    int got = file_Read(id, header, TLOAD_TGA_HEADER_SIZE);
    file_Close(id);
    return got == TLOAD_TGA_HEADER_SIZE;
}

// Rows are packed at the image's own width, and the stored alpha is kept even when it is 0
// everywhere, unlike in the Into readers.
bool tload_ReadTGA32(const uint8_t* data, size_t length, uint32_t* pixels, size_t capacity) {
    TgaInfo t;
    if (!pixels || !tload_ReadTGAInfo(data, length, &t)) return false;
    // Capacity counts pixels, not bytes; the product is taken in 64 bits so a large header cannot
    // wrap below it.
    if ((uint64_t)t.width * t.height > capacity) return false;
    for (int y = 0; y < t.height; y++)
        for (int x = 0; x < t.width; x++)
            pixels[(size_t)(t.height - 1 - y) * t.width + x] = tload_Pixel(t, data, (size_t)y * t.width + x, false);
    return true;
}

// The buffer must hold destWidth x destHeight pixels; no capacity is passed to check that. An
// image larger than that in either direction is refused before anything is written, never cropped
// or scaled.
bool tload_ReadTGA32Into(const uint8_t* data, size_t length, uint32_t* pixels, int destWidth, int destHeight,
                         bool direct) {
    TgaInfo t;
    if (!pixels || !tload_ReadTGAInfo(data, length, &t)) return false;
    if (t.width > destWidth || t.height > destHeight) return false;
    // Only what the image leaves of the buffer needs clearing.
    if (!direct && (t.width < destWidth || t.height < destHeight))
        memset(pixels, 0, (size_t)destWidth * destHeight * 4);
    // Decided once for the whole image, before converting, because a single pixel cannot tell
    // whether its zero alpha is meant.
    bool opaque = tload_AllAlphaZero(t, data);
    for (int y = 0; y < t.height; y++) {
        // Steps by the buffer's width but flips by the image's height, which keeps the image at
        // the top. For a 64 x 32 image in a 128 x 64 buffer, file row 0 lands on row 31, at pixel
        // 31 x 128 = 3968.
        uint32_t* row = pixels + (size_t)(t.height - 1 - y) * destWidth;
        if (t.type == 2 && t.bits == 32) {
            // Blue, green, red, alpha: the little-endian ARGB word, a row at a time.
            const uint8_t* p = data + t.pixelOffset + (size_t)y * t.width * 4;
            // OR-ing can stand in for setting alpha here because opaque is true only when every
            // alpha byte is 0.
            const uint32_t forced = opaque ? 0xFF000000u : 0;
            for (int x = 0; x < t.width; x++) row[x] = byteorder_GetU32(p + (size_t)x * 4) | forced;
        } else {
            for (int x = 0; x < t.width; x++) row[x] = tload_Pixel(t, data, (size_t)y * t.width + x, opaque);
        }
    }
    return true;
}

bool tload_ReadTGA32IntoDirect(const uint8_t* data, size_t length, uint32_t* pixels, int destWidth, int destHeight) {
    return tload_ReadTGA32Into(data, length, pixels, destWidth, destHeight, true);
}

// Same placement and all-zero alpha rule as tload_ReadTGA32Into, but the whole buffer is cleared
// each time, even when the image fills it.
bool tload_ReadTGA16Into(const uint8_t* data, size_t length, uint16_t* pixels, int destWidth, int destHeight) {
    TgaInfo t;
    if (!pixels || !tload_ReadTGAInfo(data, length, &t)) return false;
    if (t.width > destWidth || t.height > destHeight) return false;
    memset(pixels, 0, (size_t)destWidth * destHeight * 2);
    bool opaque = tload_AllAlphaZero(t, data);
    for (int y = 0; y < t.height; y++)
        for (int x = 0; x < t.width; x++) {
            uint32_t c = tload_Pixel(t, data, (size_t)y * t.width + x, opaque);
            // Keeps the top four bits of each channel, without rounding: 0x80FF4020 gives 8, F, 4
            // and 2, so 0x8F42.
            uint16_t v =
                (uint16_t)((c >> 28) << 12 | ((c >> 20) & 0xF) << 8 | ((c >> 12) & 0xF) << 4 | ((c >> 4) & 0xF));
            pixels[(size_t)(t.height - 1 - y) * destWidth + x] = v;
        }
    return true;
}

namespace {
// Bottom-left files store the last row first; top-left ones (descriptor bit
// 0x20) store the rows in the picture's own order.
bool tload_EncodeTGA32Rows(int width, int height, const uint32_t* pixels, bool keepAlpha, bool topLeft, uint8_t* out,
                           size_t capacity, size_t* written) {
    if (!pixels || !out || width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) return false;
    // A 2 x 2 picture takes 18 + 16 + 26 = 60 bytes. tload_WriteTGA32Rows allocates by the same
    // formula, so the two must change together.
    size_t need = kTgaHeader + (size_t)width * height * 4 + kTgaFooter;
    if (capacity < need) return false;
    // Clearing first leaves the id length, colour map fields and origin at 0, so the pixels follow
    // the header directly.
    memset(out, 0, kTgaHeader);
    out[2] = 2;
    byteorder_PutU16(out + 12, (uint16_t)width);
    byteorder_PutU16(out + 14, (uint16_t)height);
    out[16] = 32;
    // The low bits give 8 bits of alpha per pixel; 0x28 adds the top-left origin bit 0x20. It must
    // agree with the row order chosen in the loop below.
    out[17] = (uint8_t)(topLeft ? 0x28 : 8);
    uint8_t* p = out + kTgaHeader;
    for (int row = 0; row < height; row++)
        for (int x = 0; x < width; x++) {
            int y = topLeft ? row : height - 1 - row;
            uint32_t c = pixels[(size_t)y * width + x];
            *p++ = (uint8_t)c;
            *p++ = (uint8_t)(c >> 8);
            *p++ = (uint8_t)(c >> 16);
            *p++ = keepAlpha ? (uint8_t)(c >> 24) : 255;
        }
    // Zero offsets tell a reader that the file has no extension or developer area.
    memset(p, 0, 8);
    memcpy(p + 8, kTgaFooterText, sizeof(kTgaFooterText));
    *written = need;
    return true;
}
}  // namespace

bool tload_EncodeTGA32(int width, int height, const uint32_t* pixels, bool keepAlpha, uint8_t* out, size_t capacity,
                       size_t* written) {
    return tload_EncodeTGA32Rows(width, height, pixels, keepAlpha, false, out, capacity, written);
}

namespace {
// Writes a whole file under a temporary name, renamed over the old one.
int tload_WriteWhole(const char* path, const uint8_t* bytes, size_t length) {
    int id = file_OpenReplacing(path, FILE_WRITE_BINARY);
    if (!id) return 2;
    bool ok = file_Write(id, bytes, (int)length) == (int)length;
    // The close comes first in the condition so that it runs even after a failed write, passing 0
    // then; success needs both the write and the close to succeed.
    return file_CloseReplacing(id, ok ? 1 : 0) && ok ? 1 : 2;
}

int tload_WriteTGA32Rows(const char* path, int width, int height, const uint32_t* pixels, bool keepAlpha,
                         bool topLeft) {
    // Missing pixels are tested before the path, so a call lacking both returns 4, not 2.
    if (!pixels || width <= 0 || height <= 0) return 4;
    if (!path || width > 0xFFFF || height > 0xFFFF) return 2;
    size_t need = kTgaHeader + (size_t)width * height * 4 + kTgaFooter;
    auto* buffer = (uint8_t*)MEM_ALLOC((uint32_t)std::min<size_t>(need, 0xFFFFFFFFu), 0, "tload_TempTGABuffer");
    if (!buffer) return 2;
    size_t written = 0;
    int result = tload_EncodeTGA32Rows(width, height, pixels, keepAlpha, topLeft, buffer, need, &written)
                     ? tload_WriteWhole(path, buffer, written)
                     : 2;
    MEM_FREE(buffer);
    return result;
}
}  // namespace

int tload_WriteTGA32(const char* path, int width, int height, const uint32_t* pixels, bool keepAlpha) {
    return tload_WriteTGA32Rows(path, width, height, pixels, keepAlpha, false);
}

int tload_WriteTGA32TopLeft(const char* path, int width, int height, const uint32_t* pixels, bool keepAlpha) {
    return tload_WriteTGA32Rows(path, width, height, pixels, keepAlpha, true);
}

// Length of the run of equal pixels at the start, at most 128 because a packet header has seven
// bits for the length. 300 equal pixels become runs of 128, 128 and 44.
int tload_CountRun(const uint32_t* pixels, int count) {
    int n = 1;
    while (n < count && n < 128 && pixels[n] == pixels[0]) n++;
    return count > 0 ? n : 0;
}

// Counts pixels up to the next equal pair, which is left for a run packet: A B C C gives 2, and A
// A gives 0. The last pixel has no neighbour, so the count test must come before pixels[n + 1] is
// read.
int tload_CountRaw(const uint32_t* pixels, int count) {
    int n = 0;
    while (n < count && n < 128 && (n + 1 >= count || pixels[n] != pixels[n + 1])) n++;
    return n;
}

// Alternates raw and run packets. A A A B at 4 bytes becomes 0x82 A, 0x00 B: 10 bytes. There is no
// capacity check, and output can outgrow the input: at 1 byte per pixel, A B B takes 4 bytes. Runs
// compare all 32 bits, even when fewer are written or alpha is forced.
int tload_EncodeTGARLE(const uint32_t* pixels, uint8_t* out, int count, int bytesPerPixel, bool keepAlpha) {
    if (!pixels || !out || bytesPerPixel < 1 || bytesPerPixel > 4) return 0;
    int written = 0;
    auto put = [&](uint32_t c) {
        for (int b = 0; b < bytesPerPixel; b++) {
            uint8_t v = (uint8_t)(c >> (8 * b));
            if (b == 3 && !keepAlpha) v = 255;
            out[written++] = v;
        }
    };
    int i = 0;
    while (i < count) {
        int raw = tload_CountRaw(pixels + i, count - i);
        if (raw > 0) {
            out[written++] = (uint8_t)(raw - 1);
            for (int k = 0; k < raw; k++) put(pixels[i + k]);
            i += raw;
            continue;
        }
        // A raw count of 0 means the next two pixels are equal, so this run is at least 2 and the
        // loop always moves on.
        int run = tload_CountRun(pixels + i, count - i);
        out[written++] = (uint8_t)((run - 1) | 0x80);
        put(pixels[i]);
        i += run;
    }
    return written;
}

void tload_FlipHorizontally32(uint32_t* pixels, int width, int height) {
    if (!pixels || width <= 0) return;
    tload_FlipHorizontally8((uint8_t*)pixels, width * 4, height);
}

// Swaps whole rows from the two ends inwards, so the picture turns upside down while each row
// keeps its pixel order. With 5 rows, 0 swaps with 4 and 1 with 3; the middle row stays.
void tload_FlipHorizontally8(uint8_t* pixels, int rowBytes, int rows) {
    if (!pixels || rowBytes <= 0 || rows <= 1) return;
    std::vector<uint8_t> row((size_t)rowBytes);
    for (int i = 0; i < rows / 2; i++) {
        uint8_t* a = pixels + (size_t)i * rowBytes;
        uint8_t* b = pixels + (size_t)(rows - 1 - i) * rowBytes;
        memcpy(row.data(), a, rowBytes);
        memcpy(a, b, rowBytes);
        memcpy(b, row.data(), rowBytes);
    }
}

// ---------------------------------------------------------------- PCX

namespace {

constexpr uint8_t kPcxPaletteMarker = 12;

// Decodes the run-length scan lines. A scan line is planes x bytes-per-line
// bytes, plane after plane; a run may go on from one plane into the next but
// is cut at the scan line's end. put(x, y, plane, byte) gets every byte
// inside the width. False when the data ends before the last line.
template <typename Put>
bool tload_DecodePCXLines(const uint8_t* data, const PcxInfo& info, Put put) {
    uint64_t lineBytes = (uint64_t)info.bytesPerLine * (uint32_t)info.planes;
    size_t at = PCX_HEADER_BYTES;
    for (int y = 0; y < info.height; y++) {
        uint64_t produced = 0;
        while (produced < lineBytes) {
            if (at >= info.linesEnd) return false;
            uint8_t b = data[at++];
            uint32_t count = 1;
            // The top two bits mark a run and the low six hold its length: 0xC5 0x20 means five
            // bytes of 0x20. A length of 0 uses up its two bytes and yields nothing.
            if (b >= 192) {
                count = b & 63;
                if (at >= info.linesEnd) return false;
                b = data[at++];
            }
            for (uint32_t k = 0; k < count && produced < lineBytes; k++, produced++) {
                // With 4 bytes per line, byte 6 of a scan line is x = 2 in plane 1. Bytes at or
                // past the width are padding: they are counted but not passed on.
                uint32_t x = (uint32_t)(produced % info.bytesPerLine);
                if (x < (uint32_t)info.width) put((int)x, y, (int)(produced / info.bytesPerLine), b);
            }
        }
    }
    return true;
}

}  // namespace

bool tload_ReadPCXInfo(const uint8_t* data, size_t length, PcxInfo* info) {
    // A wrong first byte means the data is not PCX at all, so it is refused without a report.
    if (!data || length < PCX_HEADER_BYTES || data[0] != 10) return false;
    if (data[2] != 1) {
        REPORT(ERROR_LEVEL_WARNING, "PCX picture with encoding %d: only run-length (1) pictures are read", data[2]);
        return false;
    }
    int planes = data[65];
    if (data[3] != 8 || (planes != 1 && planes != 3)) {
        REPORT(ERROR_LEVEL_WARNING,
               "PCX picture of %d bits per pixel, planes %d: only 8 bits in 1 plane (palette) or 3 (colour) are read",
               data[3], planes);
        return false;
    }
    // The header stores inclusive corners, hence the + 1: 0 to 639 is 640 pixels wide. Reversed
    // corners give zero or less and are refused below.
    int w = (int)byteorder_GetU16(data + 8) - (int)byteorder_GetU16(data + 4) + 1;
    int h = (int)byteorder_GetU16(data + 10) - (int)byteorder_GetU16(data + 6) + 1;
    uint32_t bytesPerLine = byteorder_GetU16(data + 66);
    if (w <= 0 || h <= 0 || bytesPerLine < (uint32_t)w) return false;
    size_t linesEnd = length;
    if (planes == 1) {
        // The 256-colour palette ends the file, after its marker byte.
        if (length < PCX_HEADER_BYTES + 1 + PCX_PALETTE_BYTES ||
            data[length - PCX_PALETTE_BYTES - 1] != kPcxPaletteMarker) {
            REPORT(ERROR_LEVEL_WARNING, "PCX picture of 8 bits lacks the palette marker (%d) before its palette",
                   kPcxPaletteMarker);
            return false;
        }
        // Stops the line decoder at the marker byte, so a truncated picture cannot take palette
        // bytes for pixels.
        linesEnd = length - PCX_PALETTE_BYTES - 1;
    }
    if (info) *info = {w, h, planes, bytesPerLine, linesEnd};
    return true;
}

bool tload_ReadPCXSize(const uint8_t* data, size_t length, int* width, int* height) {
    PcxInfo info;
    if (!tload_ReadPCXInfo(data, length, &info)) return false;
    if (width) *width = info.width;
    if (height) *height = info.height;
    return true;
}

bool tload_ReadPCX(const uint8_t* data, size_t length, uint8_t* pixels, size_t capacity, uint32_t* palette) {
    PcxInfo info;
    if (!pixels || !tload_ReadPCXInfo(data, length, &info)) return false;
    if (info.planes != 1) {
        REPORT(ERROR_LEVEL_WARNING, "PCX picture of %d planes has no palette indices to read", info.planes);
        return false;
    }
    if ((uint64_t)info.width * info.height > capacity) return false;
    // Filled before the lines are decoded, so it is already overwritten if the decode then fails.
    // Each entry gets A = 255, as the file stores only red, green and blue.
    if (palette) {
        const uint8_t* p = data + length - PCX_PALETTE_BYTES;
        for (int i = 0; i < 256; i++) palette[i] = tload_Argb(255, p[i * 3], p[i * 3 + 1], p[i * 3 + 2]);
    }
    size_t width = (size_t)info.width;
    return tload_DecodePCXLines(data, info, [&](int x, int y, int, uint8_t b) { pixels[(size_t)y * width + x] = b; });
}

bool tload_ReadPCX32(const uint8_t* data, size_t length, uint32_t* pixels, size_t capacity) {
    PcxInfo info;
    if (!pixels || !tload_ReadPCXInfo(data, length, &info)) return false;
    if ((uint64_t)info.width * info.height > capacity) return false;
    size_t width = (size_t)info.width;
    if (info.planes == 1) {
        const uint8_t* p = data + length - PCX_PALETTE_BYTES;
        return tload_DecodePCXLines(data, info, [&](int x, int y, int, uint8_t b) {
            pixels[(size_t)y * width + x] = tload_Argb(255, p[b * 3], p[b * 3 + 1], p[b * 3 + 2]);
        });
    }
    // Planes red, green, blue: each fills its byte of the opaque pixel.
    for (size_t i = 0; i < width * (size_t)info.height; i++) pixels[i] = 0xFF000000u;
    return tload_DecodePCXLines(data, info, [&](int x, int y, int plane, uint8_t b) {
        // OR-ing works only because the loop above cleared the colour bits. Planes 0, 1 and 2
        // shift by 16, 8 and 0.
        pixels[(size_t)y * width + x] |= (uint32_t)b << (16 - 8 * plane);
    });
}

// The measuring pass and the writing pass run the same code, so the sizes always match. Nothing
// limits writes to out, so it must hold the size that a null call with the same arguments
// returned.
size_t tload_EncodePCX(int width, int height, const uint8_t* pixels, const uint32_t* palette, uint8_t* out) {
    if (!pixels || width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) return 0;
    // Rounds up to an even count, so a width of 5 is stored as 6 bytes per line.
    int bytesPerLine = (width + 1) & ~1;
    size_t at = 0;
    auto put = [&](uint8_t v) {
        if (out) out[at] = v;
        at++;
    };
    uint8_t header[PCX_HEADER_BYTES] = {};
    header[0] = 10;
    header[1] = 5;
    header[2] = 1;
    header[3] = 8;
    // The minimum corners stay 0 from the cleared header, so these maxima are the size less one,
    // matching the + 1 in tload_ReadPCXInfo.
    byteorder_PutU16(header + 8, (uint16_t)(width - 1));
    byteorder_PutU16(header + 10, (uint16_t)(height - 1));
    byteorder_PutU16(header + 12, 75);
    byteorder_PutU16(header + 14, 75);
    header[65] = 1;
    byteorder_PutU16(header + 66, (uint16_t)bytesPerLine);
    byteorder_PutU16(header + 68, 1);
    for (uint8_t b : header) put(b);
    for (int y = 0; y < height; y++) {
        const uint8_t* row = pixels + (size_t)y * width;
        // The padding byte of an odd line repeats the line's last pixel.
        auto at_x = [&](int x) { return row[std::min(x, width - 1)]; };
        int x = 0;
        while (x < bytesPerLine) {
            uint8_t v = at_x(x);
            int run = 1;
            while (x + run < bytesPerLine && run < 63 && at_x(x + run) == v) run++;
            // A lone value of 192 or more must also be written as a run, or a reader would take it
            // for a run header: 200 becomes 0xC1 0xC8. Runs stop at 63, the most six bits hold,
            // and at the line's end.
            if (run >= 2 || v >= 192) {
                put((uint8_t)(0xC0 | run));
                put(v);
            } else {
                put(v);
            }
            x += run;
        }
    }
    // The marker tload_ReadPCXInfo looks for 769 bytes before the end; nothing may be written
    // after the palette.
    put(12);
    for (int i = 0; i < 256; i++) {
        if (palette) {
            put((uint8_t)(palette[i] >> 16));
            put((uint8_t)(palette[i] >> 8));
            put((uint8_t)palette[i]);
        } else {
            // Without a palette the indices become a grey ramp, entry i being the grey level i.
            put((uint8_t)i);
            put((uint8_t)i);
            put((uint8_t)i);
        }
    }
    return at;
}

int tload_WritePCX(const char* path, int width, int height, const uint8_t* pixels, const uint32_t* palette) {
    if (!pixels || width <= 0 || height <= 0) return 4;
    // Measures first to size the buffer exactly. A size of 0 here means a side is over 65535, as
    // the other refusals were handled above.
    size_t need = tload_EncodePCX(width, height, pixels, palette, nullptr);
    if (!path || need == 0) return 2;
    std::vector<uint8_t> bytes(need);
    tload_EncodePCX(width, height, pixels, palette, bytes.data());
    return tload_WriteWhole(path, bytes.data(), need);
}
