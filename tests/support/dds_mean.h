// The mean colour of a DDS picture's top level, for the tests that hold a
// drawn picture against the pictures a material multiplies.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace testsupport {

// The mean colour of an A8R8G8B8 DDS picture's top level (after the 128-byte
// header): red, green, blue and alpha in 0..255; false when it is not one.
inline bool DdsMean(const std::string& path, double out[4]) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    std::vector<uint8_t> bytes;
    uint8_t buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
    fclose(f);
    auto u32 = [&](size_t at) {
        return (uint32_t)bytes[at] | (uint32_t)bytes[at + 1] << 8 | (uint32_t)bytes[at + 2] << 16 |
               (uint32_t)bytes[at + 3] << 24;
    };
    if (bytes.size() < 128) return false;
    uint32_t h = u32(12), w = u32(16);
    if (w == 0 || h == 0 || bytes.size() < 128 + (size_t)w * h * 4) return false;
    double sum[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < (size_t)w * h; i++) {
        uint32_t p = u32(128 + 4 * i);
        sum[0] += (p >> 16) & 0xFF;
        sum[1] += (p >> 8) & 0xFF;
        sum[2] += p & 0xFF;
        sum[3] += p >> 24;
    }
    for (int k = 0; k < 4; k++) out[k] = sum[k] / ((double)w * h);
    return true;
}

}  // namespace testsupport
