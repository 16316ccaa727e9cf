// Map files and saved games from outside: the map reader in its four load
// modes over arbitrary bytes, with the container's checksum made to match so
// that every chunk handler is reached (the container itself has its own
// target).
#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "game/play/bmsload.h"
#include "game/sim/teammgr.h"
#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/core/util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        error_Init(nullptr, nullptr, nullptr, 0, "fuzz_bmsload");
        file_Init(nullptr);
        teammgr_Init();
        bmsload_Init();
        started = true;
    }
    static const std::string folder = "/tmp";
    static const std::string name = "fuzz_bmsload_" + std::to_string(getpid()) + ".bms";
    static const std::string path = folder + "/" + name;
    std::vector<uint8_t> bytes(data, data + size);
    if (bytes.size() >= 16) {
        uint32_t crc = util_Crc32(0, bytes.data() + 16, bytes.size() - 16);
        for (int i = 0; i < 4; i++) bytes[12 + i] = (uint8_t)(crc >> (8 * i));
    }
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return 0;
    if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);

    bmsload_SetMapFolder(folder.c_str());
    uint32_t checksum = 0;
    if (bmsload_LoadMap(name.c_str(), &checksum)) {
        // What was kept must be readable to its end.
        uint32_t sum = 0;
        for (int which = 0; which < BMSKEEP_COUNT; which++) {
            uint32_t length = 0;
            const uint8_t* kept = bmsload_GetKeptChunk(which, &length, nullptr);
            for (uint32_t i = 0; kept && i < length; i += 97) sum += kept[i];
        }
        bmsload_GetString(1);
        bmsload_ApplyDeferred();
        (void)sum;
    }
    MapHeader header;
    bmsload_ReadHeader(path.c_str(), &header, &checksum, BMSLOAD_FILTER_ANY);
    bmsload_LoadStringTable(path.c_str());
    bmsload_GetString(2);
    bmsload_LoadEditorDCBs(name.c_str());
    bmsload_FreeKept();
    unlink(path.c_str());
    return 0;
}
