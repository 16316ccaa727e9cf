// Fuzz target: an archive file from outside, opened both as an ordinary and
// as the preloaded archive, every entry read, the folder searched.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <sys/stat.h>
#include <vector>

#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/core/tolangd.h"

namespace {

int Quiet(const char*, const char*, int, uint32_t) { return 0; }

void Write(const char* path, const uint8_t* data, size_t size) {
    FILE* f = fopen(path, "wb");
    if (!f) abort();
    fwrite(data, 1, size, f);
    fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        char folder[] = "/tmp/oru_fuzz_archive_XXXXXX";
        if (!mkdtemp(folder) || chdir(folder) != 0) abort();
        mkdir("tlm", 0755);
        static std::string removeAtExit = folder;
        atexit([] { std::error_code ec; std::filesystem::remove_all(removeAtExit, ec); });
        error_Init(Quiet, nullptr, nullptr, 0, "fuzz");
        file_Init(nullptr);
        started = true;
    }
    if (size > (1 << 20)) return 0;
    Write("tlm/maps.tlm", data, size);
    Write("tlm/preloaded.tlm", data, size);
    TolanGD_Init();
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
        while (TolanGD_FindNext(&fd)) {
        }
    TolanGD_Shutdown();
    return 0;
}
