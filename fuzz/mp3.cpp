// Fuzz target: MP3 data given to a sample by name, as the game loads its
// sounds, then mixed for a moment on the null output.
#include <cstdint>
#include <vector>

#include "platform/miles/mss.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static AilDriver* driver = nullptr;
    static AilSample* sample = nullptr;
    if (!driver) {
        mss_UseManualOutput(1);
        AIL_startup();
        driver = AIL_open_digital_driver(44100, 16, 2, 0);
        sample = AIL_allocate_sample_handle(driver);
    }
    std::vector<uint8_t> bytes(data, data + size);
    AIL_init_sample(sample);
    if (AIL_set_named_sample_file(sample, "fuzz.mp3", bytes.data(), (uint32_t)bytes.size(), 0)) {
        AIL_start_sample(sample);
        int16_t out[2 * 512];
        mss_Pull(driver, out, 512);
        AIL_end_sample(sample);
    }
    return 0;
}
