// Fuzz target: the sound system's WAV reader, whole and as a stream, over
// arbitrary bytes held in a buffer of exactly their length.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/miles/mssdecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    MssPcm pcm;
    const char* error = nullptr;
    if (mss_DecodeWav(bytes.data(), bytes.size(), &pcm, &error) && pcm.frames.size() % (size_t)pcm.channels != 0)
        __builtin_trap();
    std::unique_ptr<MssStreamDecoder> stream(mss_OpenStreamDecoder(MSS_TYPE_WAV, bytes.data(), bytes.size(), &error));
    if (stream) {
        std::vector<int16_t> out;
        while (stream->Read(&out, 1000) > 0 && out.size() < (1u << 22)) {}
    }
    return 0;
}
