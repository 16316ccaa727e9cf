// A canonical 16-bit PCM WAV file in memory, for the sound tests and
// benchmarks that write their own sound files.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// The values are interleaved when there are two channels.
inline std::string MakeWav(const std::vector<int16_t>& values, int channels, uint32_t rate) {
    std::string out;
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; i++) out.push_back((char)(uint8_t)(v >> (8 * i)));
    };
    auto put16 = [&](uint32_t v) {
        out.push_back((char)(uint8_t)v);
        out.push_back((char)(uint8_t)(v >> 8));
    };
    uint32_t bytes = (uint32_t)values.size() * 2;
    out += "RIFF";
    put32(36 + bytes);
    out += "WAVEfmt ";
    put32(16);
    put16(1);
    put16((uint32_t)channels);
    put32(rate);
    put32(rate * (uint32_t)channels * 2);
    put16((uint32_t)channels * 2);
    put16(16);
    out += "data";
    put32(bytes);
    for (int16_t v : values) put16((uint16_t)v);
    return out;
}

}  // namespace testsupport
