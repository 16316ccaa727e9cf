// Fuzz target: archives from outside, opened from memory and from files,
// every entry read, the folders searched.
//
// The input is shaped: its first byte chooses how it is opened (bit 0: as
// the preloaded archive, bit 1: from files in a "tlm" folder rather than
// from memory), bits 2-3 how many split parts follow the main file; each
// part after the first starts at the next "PART" marker. From memory the
// preloaded archive is its main file followed by the parts' raw
// continuations, and the parts of an ordinary archive are archives of their
// own; from files they are "<name>.i01", "<name>.i02", ...
#include <sys/stat.h>
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "shared/core/file.h"
#include "shared/core/tolangd.h"
#include "tests/support/quiet_errors.h"

namespace {

std::vector<std::vector<uint8_t>> Cut(const uint8_t* data, size_t size, int parts) {
    std::vector<std::vector<uint8_t>> out;
    const uint8_t* at = data;
    const uint8_t* end = data + size;
    while ((int)out.size() < parts) {
        const uint8_t* mark = (const uint8_t*)memmem(at, (size_t)(end - at), "PART", 4);
        if (!mark) break;
        out.emplace_back(at, mark);
        at = mark + 4;
    }
    out.emplace_back(at, end);
    return out;
}

void Put(const std::string& path, const std::vector<uint8_t>& bytes) {
    if (FILE* f = fopen(path.c_str(), "wb")) {
        if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
}

// The files one input can leave in a folder.
void RemoveInputFiles(const std::string& folder) {
    for (const char* stale : {"tlm/preloaded", "tlm/maps"})
        for (int i = 0; i < 4; i++) {
            char name[32];
            snprintf(name, sizeof name, i ? "%s.i%02d" : "%s.tlm", stale, i);
            unlink((folder + "/" + name).c_str());
        }
}

char folder[] = "/tmp/fuzz_archive.XXXXXX";

// The run's folder goes when the run ends, however many inputs it took.
void RemoveFolder(void) {
    RemoveInputFiles(folder);
    rmdir((std::string(folder) + "/tlm").c_str());
    rmdir(folder);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        testsupport::QuietErrors("fuzz");
        file_Init(nullptr);
        started = true;
    }
    if (size < 1 || size > (1 << 20)) return 0;
    int mode = data[0];
    bool preload = mode & 1, fromFiles = mode & 2;
    std::vector<std::vector<uint8_t>> pieces = Cut(data + 1, size - 1, (mode >> 2) & 3);

    // The archives' files go to a folder of this run's own, the current one
    // while they are opened (libFuzzer's own paths are relative to the first).
    static char home[4096];
    if (fromFiles && folder[sizeof folder - 2] == 'X') {
        if (!getcwd(home, sizeof home) || !mkdtemp(folder)) abort();
        mkdir((std::string(folder) + "/tlm").c_str(), 0700);
        atexit(RemoveFolder);
    }
    if (fromFiles) {
        // Only this input's files lie in the folder.
        RemoveInputFiles(folder);
        if (chdir(folder) != 0) abort();
        const char* base = preload ? "tlm/preloaded" : "tlm/maps";
        for (size_t i = 0; i < pieces.size(); i++) {
            char name[32];
            snprintf(name, sizeof name, i ? "%s.i%02d" : "%s.tlm", base, (int)i);
            Put(name, pieces[i]);
        }
        TolanGD_Init();
        if (chdir(home) != 0) abort();
    } else if (preload) {
        std::vector<uint8_t> image;
        for (const auto& p : pieces) image.insert(image.end(), p.begin(), p.end());
        if (!image.empty()) TolanGD_AddArchiveBuffer("preloaded.tlm", image.data(), (uint32_t)image.size(), 1);
    } else {
        const char* names[4] = {"maps.tlm", "team.tlm", "kests.tlm", "sounds.tlm"};
        for (size_t i = 0; i < pieces.size(); i++) {
            // Exact-size copies, so that a read one byte past the end is caught.
            if (pieces[i].empty()) continue;
            TolanGD_AddArchiveBuffer(names[i], pieces[i].data(), (uint32_t)pieces[i].size(), 0);
        }
    }
    std::vector<uint8_t> buffer;
    for (int a = 0; a < TolanGD_GetArchiveCount(); a++) {
        const TolanGDArchive* archive = TolanGD_GetArchive(a);
        for (int i = 0; i < archive->entryCount; i++) {
            const TolanGDEntry& e = archive->entries[i];
            size_t want = e.size < (64u << 20) ? e.size : 0;
            buffer.assign(want + 1, 0);
            TolanGD_ReadEntry(archive, &e, buffer.data(), (int)want);
            TolanGD_ReadEntry(archive, &e, buffer.data(), 1);
            FileSlot slot{};
            if (TolanGD_Lookup(e.path, &slot)) {
                TolanGD_Read(&slot, buffer.data(), (int)want);
                TolanGD_GetPreloadedData(&slot);
            }
            file_Exists(e.path);
        }
    }
    WIN32_FIND_DATA fd;
    for (const char* pattern : {"maps\\*", "*", "team\\*.*"})
        if (TolanGD_FindFirst(pattern, &fd) != -1)
            while (TolanGD_FindNext(&fd)) {}
    TolanGD_Shutdown();
    return 0;
}
