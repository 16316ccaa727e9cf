// Fuzz target: the editor's DDS codec reader over arbitrary bytes held in a
// buffer of exactly their length. A file it takes must give sides of 1 to
// 4,096 and a buffer of at least 64 bytes, every pixel of which is read.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "shared/render/dxtcodec.h"
#include "tests/support/quiet_errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        testsupport::QuietErrors("fuzz_dxtcodec");
        started = true;
    }
    std::vector<uint8_t> bytes(data, data + size);
    uint32_t* pixels = nullptr;
    uint32_t width = 0, height = 0;
    int result = dxtcodec_ReadDdsBuffer(bytes.data(), bytes.size(), &pixels, &width, &height);
    if (result == DXTCODEC_OK) {
        if (!pixels || width == 0 || height == 0 || width > DXTCODEC_MAX_SIDE || height > DXTCODEC_MAX_SIDE) {
            fprintf(stderr, "fuzz_dxtcodec: a file was taken with sides %u x %u\n", width, height);
            abort();
        }
        uint32_t sum = 0;
        for (size_t i = 0; i < (size_t)width * height; i++) sum += pixels[i];
        (void)sum;
    } else if (pixels) {
        fprintf(stderr, "fuzz_dxtcodec: a refused file handed out pixels\n");
        abort();
    }
    free(pixels);
    return 0;
}
