// Map files and saved games from outside: the map reader in its four load
// modes over arbitrary bytes in memory, with the container's checksum made
// to match so that every chunk handler is reached (the container itself has
// its own target).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/play/bmsload.h"
#include "game/sim/teammgr.h"
#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/core/util.h"
#include "tests/support/quiet_errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        testsupport::QuietErrors("fuzz_bmsload");
        file_Init(nullptr);
        teammgr_Init();
        bmsload_Init();
        started = true;
    }
    if (size > 0xFFFFFFFFu) return 0;
    // An exact-size copy, so that a read one byte past the end is caught.
    std::vector<uint8_t> bytes(data, data + size);
    if (bytes.size() >= 16) {
        uint32_t crc = util_Crc32(0, bytes.data() + 16, bytes.size() - 16);
        for (int i = 0; i < 4; i++) bytes[12 + i] = (uint8_t)(crc >> (8 * i));
    }
    const uint8_t* map = bytes.empty() ? (const uint8_t*)"" : bytes.data();
    uint32_t length = (uint32_t)bytes.size();

    uint32_t checksum = 0;
    if (bmsload_LoadMapBuffer("fuzz.bms", map, length, &checksum)) {
        // What was kept must be readable to its end.
        uint32_t sum = 0;
        for (int which = 0; which < BMSKEEP_COUNT; which++) {
            uint32_t kept = 0;
            const uint8_t* p = bmsload_GetKeptChunk(which, &kept, nullptr);
            for (uint32_t i = 0; p && i < kept; i += 97) sum += p[i];
        }
        bmsload_GetString(1);
        bmsload_ApplyDeferred();
        (void)sum;
    }
    MapHeader header;
    bmsload_ReadHeaderBuffer(map, length, &header, &checksum, BMSLOAD_FILTER_ANY);
    bmsload_LoadStringTableBuffer("fuzz.bms", map, length);
    bmsload_GetString(2);
    bmsload_LoadEditorDCBsBuffer(map, length);
    bmsload_FreeKept();
    return 0;
}
