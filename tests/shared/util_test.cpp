/*
 * Checks util_Crc32 against the standard check value, in one call and chained through its first
 * argument, and against zlib's crc32 on fifty buffers.
 */
#include <gtest/gtest.h>
#include <zlib.h>
#include <random>
#include <vector>
#include "shared/util.h"

TEST(Crc32, CheckValueWholeAndInPieces) {
    const char* digits = "123456789";
    EXPECT_EQ(util_Crc32(0, digits, 9), 0xCBF43926u);
    EXPECT_EQ(util_Crc32(util_Crc32(0, digits, 4), digits + 4, 5), 0xCBF43926u);
    // A null buffer yields 0 even with a length of 5.
    EXPECT_EQ(util_Crc32(0, nullptr, 5), 0u);
}

TEST(Crc32, MatchesZlibOnRandomBuffers) {
    std::mt19937 gen(7);
    for (int round = 0; round < 50; round++) {
        std::vector<uint8_t> data(gen() % 5000);
        for (auto& b : data) b = (uint8_t)gen();
        EXPECT_EQ(util_Crc32(0, data.data(), data.size()),
                  (uint32_t)crc32(0, data.data(), (uInt)data.size()));
    }
}
