// The sound system's costs beside their plain baselines in the same run:
// mixing one second of 32 voices and a music stream beside a loop that adds
// 33 buffers with the same levels, and decoding an MP3 through a sample
// beside libmpg123 called directly.
#include <benchmark/benchmark.h>
#include <mpg123.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/miles/mss.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wav_bytes.h"

namespace {

// Times two jobs, mixing and MP3 decoding, each once through the AIL calls and once by hand.
// Signal makes the input of both mixing cases, its seed setting the pitch, and DemoMp3 reads the
// file that both decoding cases take; they skip themselves when it comes back empty. The AIL cases
// turn manual output on before AIL_startup and off after AIL_shutdown, so neither leaves its setup
// to the case that follows. Inputs are built before the timed loops.
constexpr int kFrames = 44100;

using testsupport::MakeWav;

std::vector<int16_t> Signal(int channels, int seed) {
    // Two seconds of sound: for two channels 44100 * 2 * 2 = 176400 values. The sine runs over the
    // interleaved index, so a frame's left and right are neighbouring points of one curve.
    std::vector<int16_t> v((size_t)kFrames * 2 * (size_t)channels);
    for (size_t i = 0; i < v.size(); i++) v[i] = (int16_t)(3000 * std::sin((double)i * 0.01 * (seed + 1)));
    return v;
}

void MixThroughTheSoundSystem(benchmark::State& state) {
    testsupport::TempFolder folder("oru_bench_sound");
    mss_UseManualOutput(1);
    AIL_startup();
    AilDriver* driver = AIL_open_digital_driver(44100, 16, 2, 0);
    std::vector<std::string> files;
    for (int i = 0; i < 32; i++) {
        // The WAV bytes stay in files until after AIL_shutdown, so the pointer given to the sample
        // below never outlives them.
        files.push_back(MakeWav(Signal(2, i), 2, 44100));
        AilSample* s = AIL_allocate_sample_handle(driver);
        AIL_set_named_sample_file(s, "v.wav", files.back().data(), (uint32_t)files.back().size(), 0);
        AIL_set_sample_volume_levels(s, 0.5f, 0.25f);
        AIL_set_sample_loop_count(s, -1);
        AIL_start_sample(s);
    }
    std::string music = MakeWav(Signal(2, 40), 2, 44100);
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before AIL_open_stream opens it.
    std::ofstream(folder / "m.wav", std::ios::binary) << music;
    AilStream* stream = AIL_open_stream(driver, (folder / "m.wav").c_str(), 0);
    AIL_set_stream_volume_levels(stream, 0.5f, 0.25f);
    std::vector<int16_t> out((size_t)kFrames * 2);
    for (auto _ : state) {
        AIL_start_stream(stream);  // from its start: a whole second each time
        mss_Pull(driver, out.data(), kFrames);
        benchmark::DoNotOptimize(out.data());
    }
    AIL_shutdown();
    mss_UseManualOutput(0);
}
BENCHMARK(MixThroughTheSoundSystem)->Unit(benchmark::kMillisecond);

void MixPlainLoopBaseline(benchmark::State& state) {
    std::vector<std::vector<int16_t>> buffers;
    for (int i = 0; i < 33; i++) buffers.push_back(Signal(2, i));
    std::vector<float> acc((size_t)kFrames * 2);
    std::vector<int16_t> out((size_t)kFrames * 2);
    for (auto _ : state) {
        std::fill(acc.begin(), acc.end(), 0.0f);
        for (const std::vector<int16_t>& b : buffers)
            for (size_t i = 0; i < acc.size(); i += 2) {
                acc[i] += b[i] * 0.5f;
                acc[i + 1] += b[i + 1] * 0.25f;
            }
        for (size_t i = 0; i < acc.size(); i++) {
            // The sum can pass the 16-bit range: 33 left values of up to 3000 * 0.5 give at most
            // 49500, which is held at 32767; narrowed unclamped, it would wrap to -16036.
            float v = acc[i] > 32767.0f ? 32767.0f : (acc[i] < -32768.0f ? -32768.0f : acc[i]);
            out[i] = (int16_t)lrintf(v);
        }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(MixPlainLoopBaseline)->Unit(benchmark::kMillisecond);

// The demo music track soundgen writes beside the programs.
std::string DemoMp3() {
    char exe[PATH_MAX] = {};
    // readlink writes no terminator; the zeroed array and the byte held back supply it.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return "";
    // Two steps up from the program: /b/bench/prog leads to /b/run/audio/music.
    std::filesystem::path path =
        std::filesystem::path(exe).parent_path().parent_path() / "run" / "audio" / "music" / "JevraTe_Theme1.mp3";
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void DecodeMp3ThroughASample(benchmark::State& state) {
    std::string mp3 = DemoMp3();
    if (mp3.empty()) {
        state.SkipWithError("run/audio/music/JevraTe_Theme1.mp3 is missing (build oru_demo_sounds)");
        return;
    }
    mss_UseManualOutput(1);
    AIL_startup();
    AilDriver* driver = AIL_open_digital_driver(44100, 16, 2, 0);
    AilSample* s = AIL_allocate_sample_handle(driver);
    for (auto _ : state)
        benchmark::DoNotOptimize(AIL_set_named_sample_file(s, "m.mp3", mp3.data(), (uint32_t)mp3.size(), 0));
    AIL_shutdown();
    mss_UseManualOutput(0);
}
BENCHMARK(DecodeMp3ThroughASample)->Unit(benchmark::kMillisecond);

void DecodeMp3DirectBaseline(benchmark::State& state) {
    std::string mp3 = DemoMp3();
    if (mp3.empty()) {
        state.SkipWithError("run/audio/music/JevraTe_Theme1.mp3 is missing (build oru_demo_sounds)");
        return;
    }
    mpg123_init();
    std::vector<unsigned char> buf(16384);
    std::vector<int16_t> all;
    for (auto _ : state) {
        mpg123_handle* h = mpg123_new(nullptr, nullptr);
        mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
        mpg123_open_feed(h);
        mpg123_feed(h, (const unsigned char*)mp3.data(), mp3.size());
        // Keeps the capacity, so later iterations don't pay for growing the vector again.
        all.clear();
        for (;;) {
            size_t bytes = 0;
            int err = mpg123_read(h, buf.data(), buf.size(), &bytes);
            // Samples are taken before the result is looked at, since a read that ends the loop
            // may still have delivered some.
            all.insert(all.end(), (const int16_t*)buf.data(), (const int16_t*)(buf.data() + bytes));
            // MPG123_NEW_FORMAT only announces the output format, so reading goes on; running out
            // of fed data gives another code and ends the loop.
            if (err != MPG123_OK && err != MPG123_NEW_FORMAT) break;
        }
        mpg123_delete(h);
        benchmark::DoNotOptimize(all.data());
    }
}
BENCHMARK(DecodeMp3DirectBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
