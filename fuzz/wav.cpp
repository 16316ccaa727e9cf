// Fuzz target: the WAV layout reader, and the sound system's WAV decoder over
// it, whole and as a stream, over arbitrary bytes held in a buffer of exactly
// their length. (The sound lengths read by the same reader: fuzz/soundlen.cpp.)
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/miles/mssdecode.h"
#include "platform/wav/wavfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    WavLayout layout{};
    const char* error = nullptr;
    if (wavfile_Parse(bytes.data(), bytes.size(), &layout, &error) &&
        (layout.samples < bytes.data() || layout.bytes > (size_t)(bytes.data() + bytes.size() - layout.samples) ||
         layout.Frames() * (size_t)layout.channels * (size_t)(layout.bits / 8) != layout.bytes))
        __builtin_trap();
    MssPcm pcm;
    if (mss_DecodeWav(bytes.data(), bytes.size(), &pcm, &error) && pcm.frames.size() % (size_t)pcm.channels != 0)
        __builtin_trap();
    std::unique_ptr<MssStreamDecoder> stream(mss_OpenStreamDecoder(MSS_TYPE_WAV, bytes.data(), bytes.size(), &error));
    if (stream) {
        std::vector<int16_t> out;
        while (stream->Read(&out, 1000) > 0 && out.size() < (1u << 22)) {}
    }
    return 0;
}
