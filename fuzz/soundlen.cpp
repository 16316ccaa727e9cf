// Fuzz target: the sound length readers (WAV, through the one WAV layout
// reader the sound system decodes by, and MP3) over arbitrary bytes
// held in a buffer of exactly their length. A length is never more frames
// than the bytes could hold.
#include <cstdint>
#include <vector>

#include "shared/core/soundlen.h"
#include "tests/support/quiet_errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        testsupport::QuietErrors("fuzz");
        started = true;
    }
    std::vector<uint8_t> bytes(data, data + size);
    SoundLength wav = soundlen_OfWav(bytes.data(), bytes.size());
    if (wav.frames > size) __builtin_trap();
    // The densest MPEG frame (8 kbit/s MPEG-2 layer II at 24,000 Hz) holds
    // 1152 samples in 48 bytes.
    SoundLength mp3 = soundlen_OfMp3(bytes.data(), bytes.size());
    if (mp3.frames > (uint64_t)size * 24 + 1152) __builtin_trap();
    return 0;
}
