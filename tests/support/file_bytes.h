// A whole file's bytes, for fuzz targets and benchmarks that read seeds and
// demo files outside any test framework. Empty when it cannot be read.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

namespace testsupport {

inline std::vector<uint8_t> ReadFileBytes(const char* path) {
    std::vector<uint8_t> bytes;
    FILE* f = fopen(path, "rb");
    if (!f) return bytes;
    uint8_t block[65536];
    for (size_t n; (n = fread(block, 1, sizeof block, f)) > 0;) bytes.insert(bytes.end(), block, block + n);
    fclose(f);
    return bytes;
}

}  // namespace testsupport
