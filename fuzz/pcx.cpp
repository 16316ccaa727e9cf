// Fuzz target: the PCX readers (indices with and without the palette, and
// ARGB pixels of either kind), over arbitrary bytes held in a buffer of
// exactly their length.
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
    int w = 0, h = 0;
    if (!tload_ReadPCXSize(bytes.data(), bytes.size(), &w, &h)) return 0;
    if ((uint64_t)w * h > (1u << 20)) return 0;
    std::vector<uint8_t> px((size_t)w * h);
    uint32_t palette[256];
    tload_ReadPCX(bytes.data(), bytes.size(), px.data(), px.size(), palette);
    tload_ReadPCX(bytes.data(), bytes.size(), px.data(), px.size(), nullptr);
    std::vector<uint32_t> argb((size_t)w * h);
    tload_ReadPCX32(bytes.data(), bytes.size(), argb.data(), argb.size());
    return 0;
}
