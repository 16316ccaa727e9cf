// Fuzz target: arbitrary bytes opened as a movie through the movie library end
// in a refusal or a playable movie: every frame is decoded and copied in two
// of its pixel layouts, with a jump back and one past the end. The sound goes
// to a sound system that checks what it is handed, so that every decoded
// sound frame is converted and scaled as a played movie's would be.
//
// Seeds: the movie maker's movies (lossless, MPEG-4 with MP3) and one whose
// MP3 sound changes from two channels to one part-way, written by
//
//   fuzz_movie --seeds <folder>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/bink/bink.h"
#include "tools/moviegen/moviegen.h"

namespace {

int soundRate;

BinkSoundSystem CheckingSound(void) {
    BinkSoundSystem s{};
    s.open = [](void* context, int rate) -> void* {
        if (rate <= 0) abort();
        soundRate = rate;
        return context;
    };
    s.write = [](void*, const int16_t* samples, int frames) {
        if (frames <= 0 || !samples) abort();
        volatile int64_t sum = 0;
        for (int i = 0; i < 2 * frames; i++) sum = sum + samples[i];  // every sample handed over is readable
    };
    s.close = [](void*) {};
    s.context = &soundRate;
    return s;
}

int WriteSeeds(const char* folder) {
    const struct {
        const char* name;
        MovieGenSpec spec;
        int64_t monoFrom;
    } seeds[] = {
        {"small-lossless.bik", {"ORU", 32, 24, 6, 25, 8000, 1}, 0},
        {"small-mp3.bik", {"ORU", 32, 24, 12, 25, 22050, 0}, 0},
        {"changing.bik", {"ORU", 32, 24, 25, 25, 22050, 0}, 22050 / 2},
    };
    for (const auto& seed : seeds) {
        std::string path = std::string(folder) + "/" + seed.name;
        char error[128];
        if (!moviegen_Write(path.c_str(), &seed.spec, error, sizeof error, nullptr, seed.monoFrom))
            return fprintf(stderr, "%s: %s\n", path.c_str(), error), 1;
        printf("%s\n", path.c_str());
    }
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    if (*argc == 3 && strcmp((*argv)[1], "--seeds") == 0) exit(WriteSeeds((*argv)[2]));
    static const BinkSoundSystem sound = CheckingSound();
    BinkSetSoundSystem(&sound);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static uint64_t now = 0;
    BinkSetTimer([] { return now; });
    HBINK movie = BinkOpenMemory(data, size, 0);
    if (!movie) return 0;
    if (movie->Width == 0 || movie->Height == 0 || movie->Width > BINK_MAX_SIDE || movie->Height > BINK_MAX_SIDE ||
        movie->Frames == 0)
        __builtin_trap();
    std::vector<uint8_t> pixels((size_t)movie->Width * movie->Height * 4);
    for (uint32_t i = 0; i < 64 && movie->FrameNum <= movie->Frames; i++) {
        now += 40000;
        BinkWait(movie);
        BinkDoFrame(movie);
        BinkCopyToBuffer(movie, pixels.data(), (int32_t)movie->Width * 4, movie->Height, 0, 0, BINKSURFACE32);
        BinkCopyToBufferRect(movie, pixels.data(), (int32_t)movie->Width * 2, movie->Height / 2 + 1, 1, 1, 3, 3, 300,
                             300, BINKSURFACE565);
        if (movie->FrameNum == movie->Frames) break;
        BinkNextFrame(movie);
    }
    BinkGoto(movie, 1, BINKGOTOQUICK);
    BinkDoFrame(movie);
    BinkGoto(movie, movie->Frames + 10, BINKGOTOQUICK);
    BinkDoFrame(movie);
    BinkClose(movie);
    return 0;
}
