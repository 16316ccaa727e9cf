// Chunked binary files from outside: the whole-file reader and the
// user-value check over arbitrary bytes in memory, once as given and once
// with the checksum made to match so that the chunk walk itself is reached.
// (The chunk-by-chunk reader reads through the file layer; its tests cover
// the same damage.)
#include <cstddef>
#include <cstdint>
#include <vector>
#include "shared/core/binfile.h"
#include "shared/core/util.h"

static int Touch(uint32_t version, void* data, uint32_t size) {
    // Every byte handed over must be readable.
    const uint8_t* p = (const uint8_t*)data;
    uint32_t sum = version;
    for (uint32_t i = 0; i < size; i++) sum += p[i];
    return size == 0 || (sum & 0xFF) != 0xFF;
}

static const MapChunkHandler kTable[] = {
    {1, "One", Touch},
    {2, "Two", nullptr},
    {0x48445230, "Header", Touch},
    {0, "Must Be LAST!", nullptr},
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0xFFFFFFFFu) return 0;
    // An exact-size copy, so that a read one byte past the end is caught.
    std::vector<uint8_t> bytes(data, data + size);
    for (int pass = 0; pass < 2; pass++) {
        if (pass == 1) {
            if (bytes.size() < 16) break;
            uint32_t crc = util_Crc32(0, bytes.data() + 16, bytes.size() - 16);
            for (int i = 0; i < 4; i++) bytes[12 + i] = (uint8_t)(crc >> (8 * i));
        }
        const uint8_t* file = bytes.empty() ? (const uint8_t*)"" : bytes.data();
        uint32_t value = 0, checksum = 0;
        binfile_ReadUserValueBuffer(file, (uint32_t)bytes.size(), &value);
        binfile_ReadBinFileBuffer("fuzz", file, (uint32_t)bytes.size(), kTable, nullptr, &checksum);
    }
    return 0;
}
