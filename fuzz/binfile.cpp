// Chunked binary files from outside: both readers and the user-value check
// over arbitrary bytes, once as given and once with the checksum made to
// match so that the chunk walk itself is reached.
#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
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
    {1, "One", Touch}, {2, "Two", nullptr}, {0x48445230, "Header", Touch}, {0, "Must Be LAST!", nullptr},
};

static void ReadAll(const std::string& path) {
    uint32_t value = 0, checksum = 0;
    binfile_ReadUserValue(path.c_str(), &value);
    binfile_ReadBinFile(path.c_str(), kTable, nullptr, &checksum);
    binfile_ReadBinFileNoPreLoad(path.c_str(), kTable, nullptr, &checksum);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/fuzz_binfile_" + std::to_string(getpid());
    std::vector<uint8_t> bytes(data, data + size);
    for (int pass = 0; pass < 2; pass++) {
        if (pass == 1) {
            if (bytes.size() < 16) break;
            uint32_t crc = util_Crc32(0, bytes.data() + 16, bytes.size() - 16);
            for (int i = 0; i < 4; i++) bytes[12 + i] = (uint8_t)(crc >> (8 * i));
        }
        FILE* f = fopen(path.c_str(), "wb");
        if (!f) return 0;
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
        ReadAll(path);
    }
    unlink(path.c_str());
    return 0;
}
