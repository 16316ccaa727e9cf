/*
 * Pins the utility functions to exact results: checksums, bit arrays, powers of two, hexadecimal
 * text and colour scaling. The tests share no state and can run in any order. Checksums are
 * compared with fixed values and with zlib, and the bit tests look at the raw bytes as well as
 * reading values back, so that a matching mistake in writer and reader can't hide.
 */
#include "shared/core/util.h"
#include <gtest/gtest.h>
#include <zlib.h>
#include <cstring>
#include <random>
#include <vector>
#include "support/report_capture.h"

TEST(Crc32, CheckValueWholeAndInPieces) {
    const char* digits = "123456789";
    // The standard check value of CRC-32 for the nine digits.
    EXPECT_EQ(util_Crc32(0, digits, 9), 0xCBF43926u);
    // The result for the first four digits is the start value for the other five, so data can be
    // checked piece by piece.
    EXPECT_EQ(util_Crc32(util_Crc32(0, digits, 4), digits + 4, 5), 0xCBF43926u);
    EXPECT_EQ(util_Crc32(0, nullptr, 5), 0u);
    EXPECT_EQ(util_Crc32(0, digits, 0), 0u);
}

// Archives, chunk files and the game-state check store these values: any
// faster form must give exactly them.
TEST(Crc32, StoredValuesStayTheSame) {
    std::vector<uint8_t> zeros(1000), pattern(65537);
    // Since 7 is odd, the pattern runs through all 256 byte values before it repeats. The length
    // of 65537 leaves one byte over after any power-of-two block size up to 65536.
    for (size_t i = 0; i < pattern.size(); i++) pattern[i] = (uint8_t)(i * 7);
    struct Case {
        uint32_t start;
        const void* data;
        size_t length;
        uint32_t crc;
    } cases[] = {
        {0, "", 0, 0x00000000u},
        {0, "a", 1, 0xE8B7BE43u},
        {0, zeros.data(), zeros.size(), 0x060B1780u},
        {0, pattern.data(), pattern.size(), 0x56C2DF49u},
        {0x12345678u, "ORU", 3, 0x80BCBEDFu},
    };
    for (const Case& c : cases) EXPECT_EQ(util_Crc32(c.start, c.data, c.length), c.crc) << c.length;
}

TEST(Crc32, MatchesZlibOnRandomBuffers) {
    // A fixed seed gives the same buffers in every run, so a failure can be repeated.
    std::mt19937 gen(7);
    for (int round = 0; round < 50; round++) {
        std::vector<uint8_t> data(gen() % 5000);
        for (auto& b : data) b = (uint8_t)gen();
        EXPECT_EQ(util_Crc32(0, data.data(), data.size()), (uint32_t)crc32(0, data.data(), (uInt)data.size()));
        // Continued over a random split, and from a non-zero start.
        size_t cut = data.empty() ? 0 : gen() % data.size();
        // The cut is 0 for an empty buffer, because taking a remainder by its size would divide by
        // zero.
        EXPECT_EQ(util_Crc32(util_Crc32(0, data.data(), cut), data.data() + cut, data.size() - cut),
                  (uint32_t)crc32(0, data.data(), (uInt)data.size()));
        EXPECT_EQ(util_Crc32(0x12345678u, data.data(), data.size()),
                  (uint32_t)crc32(0x12345678u, data.data(), (uInt)data.size()));
    }
}

TEST(Bits, MostSignificantBitOfByteZeroIsBitZero) {
    uint8_t array[2] = {};
    util_SetBit(array, 0, 1);
    // Bit 9 is bit 1 of byte 1, counted from the top: 0x80 >> 1 = 0x40.
    util_SetBit(array, 9, 1);
    EXPECT_EQ(array[0], 0x80);
    EXPECT_EQ(array[1], 0x40);
    EXPECT_EQ(util_GetBit(array, 0), 1);
    EXPECT_EQ(util_GetBit(array, 1), 0);
    EXPECT_EQ(util_GetBit(array, 9), 1);
    util_SetBit(array, 0, 0);
    EXPECT_EQ(array[0], 0x00);
    util_SetBit(nullptr, 3, 1);
    EXPECT_EQ(util_GetBit(nullptr, 3), 0);
}

TEST(Bits, WriteAndReadAcrossBytes) {
    uint8_t array[3] = {};
    util_WriteBits(array, 6, 3, 5);  // 101 at bits 6, 7, 8
    // Bits 6 and 7 are the two lowest of byte 0 and take 1 and 0, giving 0x02. The last 1 lands in
    // the top bit of byte 1, giving 0x80.
    EXPECT_EQ(array[0], 0x02);
    EXPECT_EQ(array[1], 0x80);
    EXPECT_EQ(util_GetBit(array, 6), 1);
    EXPECT_EQ(util_GetBit(array, 7), 0);
    EXPECT_EQ(util_GetBit(array, 8), 1);
    EXPECT_EQ(util_ReadBits(array, 6, 3), 5u);

    uint8_t wide[8] = {};
    // Bits 5 to 36 touch five bytes, so a 32-bit value at an odd position needs more than four.
    util_WriteBits(wide, 5, 32, 0xDEADBEEFu);
    EXPECT_EQ(util_ReadBits(wide, 5, 32), 0xDEADBEEFu);
    util_WriteBits(wide, 5, 4, 0xFFu);  // only the low 4 bits are written
    EXPECT_EQ(util_ReadBits(wide, 5, 4), 0xFu);
    // The write above replaced the leading D at bits 5 to 8; the other 28 bits must have survived
    // it.
    EXPECT_EQ(util_ReadBits(wide, 9, 28), 0xEADBEEFu);
    EXPECT_EQ(util_ReadBits(wide, 5, 0), 0u);
    EXPECT_EQ(util_ReadBits(nullptr, 5, 3), 0u);
}

TEST(Bits, SetBitsWritesAnyCountMostSignificantFirst) {
    // The starting bytes hold the opposite of what is written at bits 7 and 8, so the test sees
    // one bit cleared and one set.
    uint8_t array[2] = {0x01, 0x7F};
    util_SetBits(array, 6, 3, 5);  // 1 at bit 6, 0 at bit 7, 1 at bit 8
    EXPECT_EQ(util_GetBit(array, 6), 1);
    EXPECT_EQ(util_GetBit(array, 7), 0);
    EXPECT_EQ(util_GetBit(array, 8), 1);
    EXPECT_EQ(array[0], 0x02);
    EXPECT_EQ(array[1], 0xFF);

    // 40 bits: the 8 above the value's 32 are 0, the rest the value.
    uint8_t wide[6];
    // Filled with ones, so that the zeros written above the value can be told from bytes left
    // alone.
    memset(wide, 0xFF, sizeof wide);
    // Covers bits 4 to 43: eight zeros at 4 to 11, then the value at 12 to 43.
    util_SetBits(wide, 4, 40, 0xDEADBEEFu);
    EXPECT_EQ(util_ReadBits(wide, 4, 8), 0u);
    EXPECT_EQ(util_ReadBits(wide, 12, 32), 0xDEADBEEFu);
    EXPECT_EQ(util_ReadBits(wide, 0, 4), 0xFu);   // before the position: untouched
    EXPECT_EQ(util_ReadBits(wide, 44, 4), 0xFu);  // after the last bit: untouched

    uint8_t untouched = 0x5A;
    util_SetBits(&untouched, 0, 0, 0xFF);
    util_SetBits(&untouched, 0, -3, 0xFF);
    util_SetBits(nullptr, 0, 8, 0xFF);
    EXPECT_EQ(untouched, 0x5A);
}

TEST(Powers, ShiftSizes) {
    EXPECT_EQ(util_FindShiftSize(1), 0);
    EXPECT_EQ(util_FindShiftSize(128), 7);
    EXPECT_EQ(util_FindShiftSize16(1024), 10);
    // The highest bit alone is a power of two only if the value is taken as unsigned.
    EXPECT_EQ(util_FindShiftSize32(0x80000000u), 31);
}

// The failing inputs give 0, which is also the right answer for 1, so only the report tells them
// apart.
TEST(Powers, ZeroIsAWarningAndNonPowersAnError) {
    {
        testsupport::ReportCapture reports;
        EXPECT_EQ(util_FindShiftSize(0), 0);
        EXPECT_TRUE(reports.Saw("Size equals zero, no shift", 2));
    }
    {
        testsupport::ReportCapture reports;
        EXPECT_EQ(util_FindShiftSize16(24), 0);
        EXPECT_TRUE(reports.Saw("24 is not a power of 2", 1));
    }
    {
        testsupport::ReportCapture reports;
        EXPECT_EQ(util_FindShiftSize32(0xFFFFFFFFu), 0);
        // The message prints the value as a signed number, so 0xFFFFFFFF appears as -1.
        EXPECT_TRUE(reports.Saw("-1 is not a power of 2", 1));
    }
}

// Gives the smallest power of two that is not below the value, so powers stay as they are and 17
// becomes 32.
TEST(Powers, NextPowerOfTwo) {
    struct Case {
        uint32_t value, expected;
    } cases[] = {
        {0, 0},           {1, 1}, {2, 2}, {3, 4}, {10, 16}, {16, 16}, {17, 32}, {0x80000000u, 0x80000000u},
        {0x80000001u, 0},  // no 32-bit power of two is that large
        {0xFFFFFFFFu, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(util_NextPowerOfTwo(c.value), c.expected) << c.value;
}

TEST(Hex, DigitsAndNumbers) {
    const char* digits = "0123456789abcdefABCDEF";
    const int values[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 10, 11, 12, 13, 14, 15};
    for (int i = 0; digits[i]; i++) EXPECT_EQ(util_HexDigitValue(digits[i]), values[i]) << digits[i];
    EXPECT_EQ(util_HexDigitValue('g'), 0);
    EXPECT_EQ(util_HexDigitValue(' '), 0);
    EXPECT_EQ(util_HexDigitValue(-1), 0);

    EXPECT_EQ(util_ParseHex("FF00ff00"), 0xFF00FF00u);
    EXPECT_EQ(util_ParseHex("1a"), 0x1Au);
    // The 1 is moved up four bits and the z adds 0, which makes 0x10.
    EXPECT_EQ(util_ParseHex("1z"), 0x10u);  // other characters count as 0
    EXPECT_EQ(util_ParseHex(""), 0u);
    EXPECT_EQ(util_ParseHex(nullptr), 0u);
    // Each digit moves the value up four bits, so the ninth pushes the first one out at the top.
    EXPECT_EQ(util_ParseHex("123456789"), 0x23456789u);  // wraps, no overflow check
}

// The factor applies to red, green and blue but not to alpha: 0x80402010 doubled turns 40, 20, 10
// into 80, 40, 20 and keeps the alpha of 80. A negative factor gives black.
TEST(Colour, ScaleKeepsHueAndAlpha) {
    struct Case {
        uint32_t argb;
        float factor;
        uint32_t expected;
    } cases[] = {
        {0xFF00FF00u, 2.0f, 0xFF00FF00u},                                     // pure green stays pure green
        {0x80402010u, 2.0f, 0x80804020u},                                     // doubled, brightest below full
        {0xFF808080u, 0.5f, 0xFF404040u},  {0x7F000000u, 5.0f, 0x7F000000u},  // black stays black, alpha kept
        {0xFF804020u, -1.0f, 0xFF000000u}, {0x12FFFFFFu, 1.0f, 0x12FFFFFFu},
    };
    for (const Case& c : cases)
        EXPECT_EQ(util_ScaleColor(c.argb, c.factor), c.expected) << std::hex << c.argb << " x " << c.factor;

    // A colour whose brightest channel would pass full intensity is scaled
    // so that channel reaches it exactly and the others keep their proportion.
    uint32_t scaled = util_ScaleColor(0xFF6432C8u, 4.0f);
    // The brightest channel is C8, or 200, and 4 times that passes 255, so the factor drops to 255
    // / 200 = 1.275. Then 100 gives 127.5 and 50 gives 63.75, which are cut to 7F and 3F.
    EXPECT_EQ(scaled, 0xFF7F3FFFu);
    // Multiplying v by 255 / v in floating point can land just under 255, and cutting the fraction
    // would then give 254, so every intensity is tried.
    for (uint32_t v = 1; v < 256; v++) {
        EXPECT_EQ(util_ScaleColor(v, 300.0f), 0xFFu) << v;
        // The shift drops the blue channel, whose value depends on rounding, and leaves the green
        // one that must reach full.
        EXPECT_EQ(util_ScaleColor(v << 8 | v / 2, 300.0f) >> 8, 0xFFu) << v;
    }
}
