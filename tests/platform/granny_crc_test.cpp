// The image checksum's fast ways against zlib's own CRC-32: every length
// around the fold's block sizes, every alignment, and a continued CRC.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

#include "platform/granny/granny_internal.h"

namespace {

uint32_t Zlib(uint32_t crc, const uint8_t* p, size_t n) {
    return static_cast<uint32_t>(crc32(crc, p, static_cast<uInt>(n)));
}

std::vector<uint8_t> Noise(size_t n) {
    std::vector<uint8_t> bytes(n);
    uint32_t x = 0x12345678;
    for (uint8_t& b : bytes) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(x >> 24);
    }
    return bytes;
}

TEST(GrannyCrc, EveryWayGivesZlibsValue) {
    const std::vector<uint8_t> bytes = Noise(4096 + 64);
    const granny_crc_kind kinds[] = {GRANNY_CRC_ZLIB, GRANNY_CRC_FOLD, GRANNY_CRC_FOLD512};
    // Lengths around 16, 64 and 256 (the block, the four-lane step and the wide
    // step), with remainders, and a long run through the loops.
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 600; n++) lengths.push_back(n);
    for (size_t n : {1023, 1024, 1025, 2047, 2048, 2049, 4095, 4096}) lengths.push_back(n);
    for (granny_crc_kind kind : kinds)
        for (size_t offset : {0, 1, 3, 8, 15, 33})
            for (size_t n : lengths) {
                const uint8_t* p = bytes.data() + offset;
                ASSERT_EQ(granny_Crc32Using(kind, 0, p, n), Zlib(0, p, n))
                    << "kind " << kind << " offset " << offset << " length " << n;
            }
}

TEST(GrannyCrc, ContinuesOverPiecesAndFindsOneFlippedBit) {
    std::vector<uint8_t> bytes = Noise(1 << 20);
    const uint32_t whole = Zlib(0, bytes.data(), bytes.size());
    EXPECT_EQ(granny_Crc32(0, bytes.data(), bytes.size()), whole);
    uint32_t pieces = granny_Crc32(0, bytes.data(), 1000);
    pieces = granny_Crc32(pieces, bytes.data() + 1000, 300000);
    pieces = granny_Crc32(pieces, bytes.data() + 301000, bytes.size() - 301000);
    EXPECT_EQ(pieces, whole);
    // A flip anywhere, the last lane's included, changes the value.
    for (size_t at : {size_t{0}, size_t{63}, size_t{200}, bytes.size() / 2, bytes.size() - 17, bytes.size() - 1}) {
        bytes[at] ^= 0x10;
        EXPECT_NE(granny_Crc32(0, bytes.data(), bytes.size()), whole) << at;
        EXPECT_EQ(granny_Crc32(0, bytes.data(), bytes.size()), Zlib(0, bytes.data(), bytes.size())) << at;
        bytes[at] ^= 0x10;
    }
}

TEST(GrannyCrc, ThisMachinesBestWayIsNamed) {
    // Not a check of the machine: the value every way gives is the same, so
    // the test above covers the way used here; this says which one it is.
    granny_crc_kind best = granny_BestCrcKind();
    EXPECT_GE(best, GRANNY_CRC_ZLIB);
    EXPECT_LE(best, GRANNY_CRC_FOLD512);
    RecordProperty("crc_kind", static_cast<int>(best));
}

}  // namespace
