// Fuzz target: the frame capture reader over arbitrary bytes held in a
// buffer of exactly their length.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d8/d3d8capture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    D3D8Capture capture;
    std::string why;
    d3d8capture_Read(bytes.data(), bytes.size(), &capture, &why);
    return 0;
}
