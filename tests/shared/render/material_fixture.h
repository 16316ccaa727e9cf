// Helpers of the material tests.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "shared/core/allocator.h"
#include "shared/core/dwlist.h"

namespace rendertest {

// The little-endian bytes of 32-bit words, as a compiled shader object file holds them.
inline std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> b;
    for (uint32_t w : words)
        for (int i = 0; i < 4; i++) b.push_back((uint8_t)(w >> (8 * i)));
    return b;
}

// A chunk of a chunk stream: the tag as its little-endian 32-bit value (so
// "MTRL" is stored as "LRTM"), the body's size, then the parts in order.
inline std::vector<uint8_t> Chunk(const char (&tag)[5], std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> body;
    for (const auto& p : parts) body.insert(body.end(), p.begin(), p.end());
    std::vector<uint8_t> c = {(uint8_t)tag[3], (uint8_t)tag[2], (uint8_t)tag[1], (uint8_t)tag[0]};
    std::vector<uint8_t> size = Words({(uint32_t)body.size()});
    c.insert(c.end(), size.begin(), size.end());
    c.insert(c.end(), body.begin(), body.end());
    return c;
}

// A text as the compiled material format keeps it: UTF-16LE, no terminator.
inline std::vector<uint8_t> Utf16(const char* text) {
    std::vector<uint8_t> b;
    for (; *text; text++) b.insert(b.end(), {(uint8_t)*text, 0});
    return b;
}

// Two parallel lists of small values, as the builders keep them.
struct Lists {
    DWList* a = dwlist_Create(4, &allocator_Default);
    DWList* b = dwlist_Create(4, &allocator_Default);
    Lists(std::initializer_list<std::pair<uint32_t, uint32_t>> pairs) {
        for (auto& p : pairs) {
            dwlist_Add(a, (void*)(uintptr_t)p.first);
            dwlist_Add(b, (void*)(uintptr_t)p.second);
        }
    }
    ~Lists() {
        dwlist_Destroy(a);
        dwlist_Destroy(b);
    }
};

}  // namespace rendertest
