// A map's language file from outside ("id<TAB>text" lines): read from
// memory into the string table, which must come out a sound id-and-text list
// whose every text is found by its id.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/play/bmsformat.h"
#include "game/play/bmsload.h"
#include "game/sim/teammgr.h"
#include "shared/core/byteorder.h"
#include "shared/core/file.h"
#include "tests/support/quiet_errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        testsupport::QuietErrors("fuzz_languagestrings");
        file_Init(nullptr);
        teammgr_Init();
        bmsload_Init();
        started = true;
    }
    if (size > (1 << 20)) return 0;
    // An exact-size copy, so that a read one byte past the end is caught.
    std::vector<uint8_t> bytes(data, data + size);
    if (bmsload_LoadLanguageStringsBuffer(bytes.empty() ? "" : (const char*)bytes.data(), (uint32_t)size)) {
        uint32_t kept = 0;
        const uint8_t* list = bmsload_GetKeptChunk(BMSKEEP_STBL, &kept, nullptr);
        int count = list ? bmsformat_CountIdTextList(list, kept) : -1;
        if (count < 0) __builtin_trap();
        for (int i = 0; i < count; i++)
            if (!bmsload_GetString(byteorder_GetU32(list + 4 * i))) __builtin_trap();
    }
    bmsload_FreeKept();
    return 0;
}
