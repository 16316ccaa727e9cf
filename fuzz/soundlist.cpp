// Fuzz target: the mission's sound list (a map's SNDL chunk, an id-and-text
// list) over arbitrary bytes held in a buffer of exactly their length: its
// entries counted and read, then the list handed to the scripts, which find
// a sound's file by its id as a sound marker or a script does. Every path
// handed out lies inside the list and ends there.
//
// Seeds: lists built by the list builder, written by
//
//   fuzz_soundlist --seeds <folder>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/play/bmsformat.h"
#include "game/play/scriptbin.h"
#include "tests/support/quiet_errors.h"

namespace {

void CheckInside(const std::vector<uint8_t>& list, const char* path) {
    if (!path) return;
    const char* begin = (const char*)list.data();
    if (path < begin || path >= begin + list.size()) abort();
    if (!memchr(path, 0, (size_t)(begin + list.size() - path))) abort();
}

int WriteSeeds(const char* folder) {
    const uint32_t ids[] = {3, 7, 12};
    const char* const texts[] = {"ambient\\wind.wav", "voices\\intro.mp3", "fx\\gate.wav"};
    const struct {
        const char* name;
        int count;
    } seeds[] = {{"three", 3}, {"one", 1}, {"empty", 0}};
    for (const auto& seed : seeds) {
        uint8_t out[512];
        int n = bmsformat_BuildIdTextList(ids, texts, seed.count, out, sizeof out);
        std::string path = std::string(folder) + "/" + seed.name;
        FILE* f = fopen(path.c_str(), "wb");
        if (n <= 0 || !f || fwrite(out, 1, (size_t)n, f) != (size_t)n || fclose(f) != 0)
            return fprintf(stderr, "%s: not written\n", path.c_str()), 1;
        printf("%s: %d bytes\n", path.c_str(), n);
    }
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    if (*argc == 3 && strcmp((*argv)[1], "--seeds") == 0) exit(WriteSeeds((*argv)[2]));
    testsupport::QuietErrors("fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A map's list is at most a few hundred entries; the reader reads it again for each.
    if (size > 8192) return 0;
    std::vector<uint8_t> list(data, data + size);
    int count = bmsformat_CountIdTextList(list.data(), (uint32_t)list.size());
    std::vector<uint32_t> ids;
    for (int i = 0; i < count; i++) {
        uint32_t id = 0;
        const char* path = nullptr;
        if (!bmsformat_GetIdTextEntry(list.data(), (uint32_t)list.size(), i, &id, &path)) abort();
        CheckInside(list, path);
        ids.push_back(id);
    }
    scriptbin_SetSoundList(list.data(), (uint32_t)list.size());
    for (uint32_t id : ids) CheckInside(list, scriptbin_GetSoundFile((int)id));
    for (int id : {-1, 0, 1, 2, 0x7FFFFFFF}) CheckInside(list, scriptbin_GetSoundFile(id));
    scriptbin_SetSoundList(nullptr, 0);
    return 0;
}
