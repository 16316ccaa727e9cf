// A canonical 16-bit PCM WAV file in memory, for the sound tests and
// benchmarks that write their own sound files; and the game's audio capture
// read back, with the sound trace that says where each request lies in it.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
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

// A capture as the game writes it (ORU_DEV_AUDIO_CAPTURE): whole when the
// header's sizes agree with the bytes that follow.
struct Capture {
    bool whole = false;
    uint32_t rate = 0;
    int channels = 0;
    std::vector<int16_t> samples;
};

inline Capture ReadCapture(const std::string& path) {
    Capture c;
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return c;
    auto le32 = [&](size_t at) {
        return (uint32_t)(uint8_t)bytes[at] | (uint32_t)(uint8_t)bytes[at + 1] << 8 |
               (uint32_t)(uint8_t)bytes[at + 2] << 16 | (uint32_t)(uint8_t)bytes[at + 3] << 24;
    };
    c.channels = (uint8_t)bytes[22];
    c.rate = le32(24);
    uint32_t data = le32(40);
    c.whole = le32(4) == 36 + data && data <= bytes.size() - 44;
    c.samples.resize(std::min<size_t>(data, bytes.size() - 44) / 2);
    memcpy(c.samples.data(), bytes.data() + 44, c.samples.size() * 2);
    return c;
}

inline double Rms(const std::vector<int16_t>& v, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to && i < v.size(); i++) sum += (double)v[i] * v[i];
    return to > from ? std::sqrt(sum / (double)(to - from)) : 0.0;
}

// A capture being written, opened at its header: its rate, its channels and
// how many bytes of samples it holds so far; false before its header.
inline bool OpenCapture(std::ifstream& in, const std::string& path, uint32_t* rate, int* channels, long long* data) {
    in.open(path, std::ios::binary | std::ios::ate);
    long long size = in ? (long long)in.tellg() : 0;
    unsigned char header[44];
    in.seekg(0);
    if (size < 44 || !in.read((char*)header, sizeof header)) return false;
    *rate = (uint32_t)header[24] | (uint32_t)header[25] << 8 | (uint32_t)header[26] << 16 | (uint32_t)header[27] << 24;
    *channels = header[22];
    *data = (size - 44) / 2 * 2;
    return *rate != 0 && *channels != 0;
}

// How many milliseconds of sound a capture being written holds so far.
inline long long CaptureMs(const std::string& path) {
    std::ifstream in;
    uint32_t rate = 0;
    int channels = 0;
    long long data = 0;
    if (!OpenCapture(in, path, &rate, &channels, &data)) return 0;
    return data / (2LL * channels) * 1000 / rate;
}

// The loudness (root mean square) of the last milliseconds of a capture being
// written; -1 before it holds that much.
inline double CaptureTailRms(const std::string& path, long long ms) {
    std::ifstream in;
    uint32_t rate = 0;
    int channels = 0;
    long long data = 0;
    if (!OpenCapture(in, path, &rate, &channels, &data)) return -1;
    long long values = ms * (long long)rate / 1000 * channels;
    if (2 * values > data) return -1;
    std::vector<int16_t> tail((size_t)values);
    in.seekg(44 + data - 2 * values);
    if (!in.read((char*)tail.data(), 2 * values)) return -1;
    return Rms(tail, 0, tail.size());
}

// Where a moment of the sound trace lies among a stereo capture's samples.
inline size_t CaptureSampleAt(const Capture& c, long long ms) {
    return (size_t)(ms * (long long)c.rate / 1000) * (size_t)c.channels;
}

// One request of the sound trace (ORU_TRACE_SOUNDS): where it lies in the
// capture, whether it played, its category and the file asked for.
struct Heard {
    long long ms;
    int started, category;
    std::string path;
};

inline std::vector<Heard> TracedSounds(const std::string& errors) {
    std::vector<Heard> heard;
    std::istringstream lines(errors);
    for (std::string line; std::getline(lines, line);) {
        Heard h;
        char path[300] = "";
        if (sscanf(line.c_str(), "sound %lld %d %d \"%299[^\"]\"", &h.ms, &h.started, &h.category, path) == 4) {
            h.path = path;
            heard.push_back(h);
        }
    }
    return heard;
}

}  // namespace testsupport
