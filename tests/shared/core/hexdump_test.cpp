/*
 * Checks the byte and dword dumps by printing them into memory and comparing the whole text,
 * blanks and line breaks included. Each dump runs as a lambda inside capture(), which supplies the
 * FILE and returns what was written. The calls ending in At take the address to show apart from
 * the data, so expected addresses can be constants; the plain calls show the address of the data
 * itself.
 */
#include "shared/core/hexdump.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Runs one dump into memory and returns what it wrote.
template <typename Dump>
std::string capture(Dump dump) {
    char* text = nullptr;
    size_t length = 0;
    FILE* file = open_memstream(&text, &length);
    dump(file);
    // Closing flushes the stream and makes text and length final, so it has to come before the
    // string is built. The buffer then belongs to the caller, hence the free.
    fclose(file);
    std::string result(text, length);
    free(text);
    return result;
}

std::vector<uint8_t> counting(int count, int first = 0) {
    std::vector<uint8_t> bytes((size_t)count);
    // The cast wraps past 255: counting from 0xF0, index 15 is FF and index 16 is 00.
    for (int i = 0; i < count; i++) bytes[(size_t)i] = (uint8_t)(first + i);
    return bytes;
}

// Eleven hex digits, more than the eight the column pads to, so an address cut to 32 bits would
// show.
constexpr uintptr_t kShownAt = 0x12345678ABCull;

struct ByteCase {
    const char* name;
    int count;
    int mode;
    const char* expected;
};

const ByteCase kByteCases[] = {
    {"plain full row", 16, 0, "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F \n"},
    {"plain partial row has no line break", 18, 0, "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F \n10 11 "},
    {"offsets", 18, HEXDUMP_ADDRESS, "00000000: 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F \n00000010: 10 11 "},
    {"real addresses print whole", 17, HEXDUMP_ADDRESS | HEXDUMP_REAL_ADDRESS,
     "12345678ABC: 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F \n12345678ACC: 10 "},
    {"real-address bit alone adds no column", 2, HEXDUMP_REAL_ADDRESS, "00 01 "},
    {"nothing", 0, HEXDUMP_ADDRESS | HEXDUMP_CHARS, ""},
};

TEST(Hexdump, BytesModes) {
    std::vector<uint8_t> bytes = counting(32);
    for (const ByteCase& c : kByteCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(capture([&](FILE* f) { hexdump_BytesAt(f, bytes.data(), kShownAt, c.count, c.mode); }), c.expected);
    }
}

TEST(Hexdump, CharacterColumnShowsPrintableBytesAndPadsTheLastRow) {
    // The values sit at the edges of the printable range: 31 prints as a dot, 32 and 127 as
    // themselves, 128 and 255 as dots.
    const uint8_t bytes[20] = {'H', 'e', 'l', 'l', 'o', 0,   31,  32,  127,  128,
                               255, '~', 'A', 'B', 'C', 'D', 'x', 'y', 0x0A, 'z'};
    // The last row holds 4 of 16 bytes, so 12 missing cells of 3 characters are filled with blanks
    // to line up the character column. With that column, a partial row also ends in a line break.
    std::string expected =
        "00000000: 48 65 6C 6C 6F 00 1F 20 7F 80 FF 7E 41 42 43 44 \tHello.. \x7F..~ABCD\n"
        "00000010: 78 79 0A 7A " +
        std::string(12 * 3, ' ') + "\txy.z\n";
    EXPECT_EQ(capture([&](FILE* f) { hexdump_Bytes(f, bytes, 20, HEXDUMP_ADDRESS | HEXDUMP_CHARS); }), expected);
    // Without the address column, a full last row needs no padding.
    EXPECT_EQ(capture([&](FILE* f) { hexdump_Bytes(f, bytes, 16, HEXDUMP_CHARS); }),
              "48 65 6C 6C 6F 00 1F 20 7F 80 FF 7E 41 42 43 44 \tHello.. \x7F..~ABCD\n");
}

TEST(Hexdump, RealAddressIsTheDataAddress) {
    std::vector<uint8_t> bytes = counting(4);
    char prefix[32];
    snprintf(prefix, sizeof prefix, "%08llX: ", (unsigned long long)(uintptr_t)bytes.data());
    EXPECT_EQ(capture([&](FILE* f) { hexdump_Bytes(f, bytes.data(), 4, HEXDUMP_ADDRESS | HEXDUMP_REAL_ADDRESS); }),
              std::string(prefix) + "00 01 02 03 ");
    EXPECT_EQ(capture([&](FILE* f) { hexdump_Dwords(f, bytes.data(), 1, HEXDUMP_ADDRESS | HEXDUMP_REAL_ADDRESS); }),
              std::string(prefix) + "03020100 ");
}

TEST(Hexdump, DwordsModes) {
    // Starts one byte in, so the words are read from an unaligned address.
    std::vector<uint8_t> bytes = counting(41, 0xF0);
    // Words print with the lowest byte last: F1 F2 F3 F4 becomes F4F3F2F1. The 40 bytes left make
    // ten words, eight to a row, so the second row starts at offset 0x20.
    const uint8_t* words = bytes.data() + 1;
    EXPECT_EQ(capture([&](FILE* f) { hexdump_DwordsAt(f, words, kShownAt, 10, 0); }),
              "F4F3F2F1 F8F7F6F5 FCFBFAF9 00FFFEFD 04030201 08070605 0C0B0A09 100F0E0D\n"
              "14131211 18171615 ");
    EXPECT_EQ(capture([&](FILE* f) { hexdump_DwordsAt(f, words, kShownAt, 9, HEXDUMP_ADDRESS); }),
              "00000000: F4F3F2F1 F8F7F6F5 FCFBFAF9 00FFFEFD 04030201 08070605 0C0B0A09 100F0E0D\n"
              "00000020: 14131211 ");
    EXPECT_EQ(
        capture([&](FILE* f) { hexdump_DwordsAt(f, words, kShownAt, 9, HEXDUMP_ADDRESS | HEXDUMP_REAL_ADDRESS); }),
        "12345678ABC: F4F3F2F1 F8F7F6F5 FCFBFAF9 00FFFEFD 04030201 08070605 0C0B0A09 100F0E0D\n"
        "12345678ADC: 14131211 ");
}

TEST(Hexdump, NothingToDumpWritesNothing) {
    uint8_t byte = 1;
    // The four calls share one capture, so output from any of them would fail the comparison.
    EXPECT_EQ(capture([&](FILE* f) {
                  hexdump_Bytes(f, nullptr, 16, HEXDUMP_ADDRESS);
                  hexdump_Bytes(f, &byte, -1, 0);
                  hexdump_Dwords(f, nullptr, 8, 0);
                  hexdump_Dwords(f, &byte, 0, HEXDUMP_ADDRESS);
              }),
              "");
    hexdump_Bytes(nullptr, &byte, 1, 0);  // no file: no crash
}

}  // namespace
