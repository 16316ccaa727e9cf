// Fuzz target: archives from outside, opened from memory, every entry read,
// the folders searched. The target writes no files: what the path forms
// read from a "tlm" folder comes in as the files' bytes instead.
//
// The input is shaped: its first byte chooses how it is opened (bit 0: as
// the preloaded archive, bit 1: as a main file and its split parts, as the
// path forms find "<name>.i01", "<name>.i02", ..., rather than as whole
// images), bits 2-3 how many split parts follow the main file; each part
// after the first starts at the next "PART" marker. As whole images the
// preloaded archive is its main file followed by the parts' raw
// continuations, and the parts of an ordinary archive are archives of their
// own.
#include <cstdint>
#include <cstring>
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
    bool preload = mode & 1, asParts = mode & 2;
    std::vector<std::vector<uint8_t>> pieces = Cut(data + 1, size - 1, (mode >> 2) & 3);

    if (asParts) {
        std::vector<TolanGDImage> parts;
        for (const auto& p : pieces) parts.push_back({p.empty() ? (const uint8_t*)"" : p.data(), (uint32_t)p.size()});
        TolanGD_AddArchiveParts(preload ? "preloaded.tlm" : "maps.tlm", parts.data(), (int)parts.size(), preload);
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
