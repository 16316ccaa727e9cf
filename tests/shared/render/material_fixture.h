// Helpers of the material tests.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace rendertest {

// The little-endian bytes of 32-bit words, as a compiled shader object file holds them.
inline std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> b;
    for (uint32_t w : words)
        for (int i = 0; i < 4; i++) b.push_back((uint8_t)(w >> (8 * i)));
    return b;
}

}  // namespace rendertest
