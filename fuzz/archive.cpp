// Fuzz target: an archive from outside, opened from memory both as an
// ordinary and as the preloaded archive, every entry read, the folder
// searched.
#include <cstdint>
#include <vector>

#include "shared/core/file.h"
#include "shared/core/tolangd.h"
#include "tests/support/quiet_errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        testsupport::QuietErrors("fuzz");
        file_Init(nullptr);
        started = true;
    }
    if (size > (1 << 20)) return 0;
    // An exact-size copy, so that a read one byte past the end is caught.
    std::vector<uint8_t> bytes(data, data + size);
    const uint8_t* image = bytes.empty() ? (const uint8_t*)"" : bytes.data();
    TolanGD_AddArchiveBuffer("preloaded.tlm", image, (uint32_t)size, 1);
    TolanGD_AddArchiveBuffer("maps.tlm", image, (uint32_t)size, 0);
    std::vector<uint8_t> buffer;
    for (int a = 0; a < TolanGD_GetArchiveCount(); a++) {
        const TolanGDArchive* archive = TolanGD_GetArchive(a);
        for (int i = 0; i < archive->entryCount; i++) {
            const TolanGDEntry& e = archive->entries[i];
            size_t want = e.size < (64u << 20) ? e.size : 0;
            buffer.assign(want + 1, 0);
            TolanGD_ReadEntry(archive, &e, buffer.data(), (int)want);
            TolanGD_ReadEntry(archive, &e, buffer.data(), 1);
            file_Exists(e.path);
        }
    }
    WIN32_FIND_DATA fd;
    if (TolanGD_FindFirst("maps\\*", &fd) != -1)
        while (TolanGD_FindNext(&fd)) {}
    TolanGD_Shutdown();
    return 0;
}
