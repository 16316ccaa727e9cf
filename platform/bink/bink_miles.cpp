// The movie's sound through the sound library: every movie with sound plays
// on a fed stream of the driver, started at once and closed with the movie.
// The frames arrive already scaled by the movie's volume, so the stream
// plays at full level.
#include <cstdint>

#include "platform/bink/bink.h"
#include "platform/miles/mss.h"

namespace {

void* OpenStream(void* context, int rate) {
    if (rate <= 0) return nullptr;
    AilStream* stream = mss_OpenFedStream((AilDriver*)context, (uint32_t)rate);
    if (stream) AIL_start_stream(stream);
    return stream;
}

void WriteStream(void* stream, const int16_t* samples, int frames) {
    mss_FeedStream((AilStream*)stream, samples, frames);
}

void CloseStream(void* stream) { AIL_close_stream((AilStream*)stream); }

BinkSoundSystem milesSystem{OpenStream, WriteStream, CloseStream, nullptr};

}  // namespace

const BinkSoundSystem* BinkOpenMiles(uintptr_t driver) {
    if (!driver) return nullptr;
    milesSystem.context = (void*)driver;
    return &milesSystem;
}
