// Small utilities: text conversions with explicit lengths, the CRC-32, bit
// arrays, power-of-two helpers, hexadecimal parsing and colour scaling.
#include "shared/core/util.h"
#include <zlib.h>
#include <cstring>
#include "platform/win32/winnls.h"
#include "shared/core/error.h"

/*
==================
util_WideToAnsi / util_AnsiToWide

The system conversions with explicit lengths; -1 converts up to and
including the terminator.
==================
*/
int util_WideToAnsi(const wchar16* wide, int wideLength, char* dest, int destSize) {
    return WideCharToMultiByte(CP_ACP, 0, wide, wideLength, dest, destSize, nullptr, nullptr);
}

int util_AnsiToWide(const char* text, int length, wchar16* dest, int destSize) {
    return MultiByteToWideChar(CP_ACP, 0, text, length, dest, destSize);
}

int util_WideToAnsiText(const wchar16* wide, int wideLength, char* dest, int destSize) {
    return util_WideToAnsi(wide, wideLength, dest, destSize);
}

int util_AnsiToWideText(const char* text, int length, wchar16* dest, int destSize) {
    return util_AnsiToWide(text, length, dest, destSize);
}

/*
==================
util_AnsiToAnsi

With -1 copies the whole string with its terminator and returns its length;
otherwise copies exactly length characters and adds no terminator.
==================
*/
int util_AnsiToAnsi(const char* src, int length, char* dest) {
    if (!src || !dest) return 0;
    if (length == -1) {
        size_t n = strlen(src);
        memcpy(dest, src, n + 1);
        return (int)n;
    }
    if (length <= 0) return 0;
    memcpy(dest, src, (size_t)length);
    return length;
}

int util_AnsiToAnsiText(const char* src, int length, char* dest) { return util_AnsiToAnsi(src, length, dest); }

/*
==================
util_Crc32

The CRC-32 of IEEE 802.3 (and zlib): reflected polynomial 0xEDB88320, the
value inverted before and after, so a CRC can be continued over pieces.
zlib's own routine works several bytes a step; the game checksums its team
table every check interval, so the byte-at-a-time loop showed in profiles.
zlib takes a 32-bit length, so a longer buffer goes in pieces.
==================
*/
uint32_t util_Crc32(uint32_t crc, const void* data, size_t length) {
    if (!data) return 0;
    const Bytef* p = (const Bytef*)data;
    uLong value = crc;
    constexpr size_t kPiece = 1u << 30;
    while (length > 0) {
        size_t n = length < kPiece ? length : kPiece;
        value = crc32(value, p, (uInt)n);
        p += n;
        length -= n;
    }
    return (uint32_t)value;
}

/*
==================
util_SetBit / util_GetBit

Bit 0 of an array is the most significant bit of byte 0.
==================
*/
void util_SetBit(uint8_t* array, uint32_t bit, int on) {
    if (!array) return;
    uint8_t mask = (uint8_t)(0x80u >> (bit & 7));
    if (on)
        array[bit >> 3] |= mask;
    else
        array[bit >> 3] &= (uint8_t)~mask;
}

int util_GetBit(const uint8_t* array, uint32_t bit) {
    if (!array) return 0;
    return (array[bit >> 3] >> (7 - (bit & 7))) & 1;
}

/*
==================
util_WriteBits / util_ReadBits

The low n bits of a value, most significant first, from a bit position
(n is at most 32).
==================
*/
void util_WriteBits(uint8_t* array, uint32_t position, int n, uint32_t value) {
    if (!array || n <= 0) return;
    if (n > 32) n = 32;
    for (int i = 0; i < n; i++) util_SetBit(array, position + (uint32_t)i, (value >> (n - 1 - i)) & 1);
}

/*
==================
util_SetBits

As util_WriteBits, with any count: the low n bits of the value, most
significant first; the bits of a count above 32 that the value cannot hold
are written as 0.
==================
*/
void util_SetBits(uint8_t* array, uint32_t position, int n, uint32_t value) {
    if (!array || n < 1) return;
    for (int i = 0; i < n; i++) {
        int shift = n - 1 - i;
        util_SetBit(array, position + (uint32_t)i, shift < 32 ? (int)((value >> shift) & 1) : 0);
    }
}

uint32_t util_ReadBits(const uint8_t* array, uint32_t position, int n) {
    if (!array || n <= 0) return 0;
    if (n > 32) n = 32;
    uint32_t value = 0;
    for (int i = 0; i < n; i++) value = (value << 1) | (uint32_t)util_GetBit(array, position + (uint32_t)i);
    return value;
}

/*
==================
util_FindShiftSize

The exponent of a power of two; 0 with a report for anything else.
==================
*/
static int util_ShiftOf(uint32_t size) {
    if (size == 0) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "util_FindShiftSize", "Size equals zero, no shift");
        return 0;
    }
    if (size & (size - 1)) {
        REPORT_CAPTION(ERROR_LEVEL_ERROR, "util_FindShiftSize", "%i is not a power of 2", (int)size);
        return 0;
    }
    int shift = 0;
    while (size > 1) {
        size >>= 1;
        shift++;
    }
    return shift;
}

int util_FindShiftSize(uint8_t size) { return util_ShiftOf(size); }
int util_FindShiftSize16(uint16_t size) { return util_ShiftOf(size); }
int util_FindShiftSize32(uint32_t size) { return util_ShiftOf(size); }

/*
==================
util_NextPowerOfTwo

The smallest power of two not below the value; 0 for 0, and 0 for a value
above 2^31, which has none in 32 bits (a doubling loop would never end).
==================
*/
uint32_t util_NextPowerOfTwo(uint32_t value) {
    if (value == 0 || value > 0x80000000u) return 0;
    uint32_t power = 1;
    while (power < value) power <<= 1;
    return power;
}

/*
==================
util_HexDigitValue / util_ParseHex
==================
*/
int util_HexDigitValue(int character) {
    if (character >= '0' && character <= '9') return character - '0';
    if (character >= 'a' && character <= 'f') return character - 'a' + 10;
    if (character >= 'A' && character <= 'F') return character - 'A' + 10;
    return 0;
}

// Digit by digit, other characters counting as 0; the value wraps at 32 bits.
uint32_t util_ParseHex(const char* text) {
    if (!text) return 0;
    uint32_t value = 0;
    for (const char* p = text; *p; p++) value = value * 16 + (uint32_t)util_HexDigitValue((unsigned char)*p);
    return value;
}

/*
==================
util_ScaleColor

Scales red, green and blue by a factor, lowered so that the brightest
channel does not pass full intensity, which keeps the colour's hue; alpha
is kept. Worked in channel steps (0..255) rather than fractions: with the
factor lowered, brightest * 255 / brightest is exactly 255, where the
fraction form lost a step to rounding for some channel values.
==================
*/
uint32_t util_ScaleColor(uint32_t argb, float factor) {
    const uint32_t channel[3] = {(argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF};
    uint32_t largest = channel[0];
    if (channel[1] > largest) largest = channel[1];
    if (channel[2] > largest) largest = channel[2];
    const bool limited = largest > 0 && (float)largest * factor > 255.0f;
    uint32_t result = argb & 0xFF000000u;
    for (int i = 0; i < 3; i++) {
        float v = limited ? (float)(channel[i] * 255) / (float)largest : (float)channel[i] * factor;
        if (!(v > 0.0f)) v = 0.0f;  // also catches a NaN factor
        if (v > 255.0f) v = 255.0f;
        result |= (uint32_t)v << (16 - 8 * i);
    }
    return result;
}
