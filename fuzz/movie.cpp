// Fuzz target: arbitrary bytes opened as a movie through the movie library end
// in a refusal or a playable movie: every frame is decoded and copied in two
// of its pixel layouts, with a jump back and one past the end.
#include <cstdint>
#include <vector>

#include "platform/bink/bink.h"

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
