// Fuzz target: the TGA readers (32-bit, into a larger buffer, 16-bit) over
// arbitrary bytes held in a buffer of exactly their length.
#include <cstdint>
#include <vector>

#include "shared/render/tload.h"
#include "tests/support/quiet_errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        testsupport::QuietErrors("fuzz");
        started = true;
    }
    std::vector<uint8_t> bytes(data, data + size);
    TgaInfo info;
    if (!tload_ReadTGAInfo(bytes.data(), bytes.size(), &info)) return 0;
    if ((uint64_t)info.width * info.height > (1u << 20)) return 0;
    std::vector<uint32_t> px((size_t)info.width * info.height);
    tload_ReadTGA32(bytes.data(), bytes.size(), px.data(), px.size());
    int w = info.width + 1, h = info.height + 1;
    std::vector<uint32_t> into((size_t)w * h);
    tload_ReadTGA32Into(bytes.data(), bytes.size(), into.data(), w, h, size & 1);
    std::vector<uint16_t> sixteen((size_t)w * h);
    tload_ReadTGA16Into(bytes.data(), bytes.size(), sixteen.data(), w, h);
    return 0;
}
