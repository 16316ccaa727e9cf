// What a player hears: the game program runs a mission headless on the demo
// skirmish map with the audio capture on, and is ended by SIGTERM; the
// capture is a whole WAV file and holds sound (the faction's music starts
// with the mission). Skips without the built program and its sounds.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/game_run.h"

namespace {

struct Capture {
    bool whole = false;
    uint32_t rate = 0;
    int channels = 0;
    std::vector<int16_t> samples;
};

Capture ReadCapture(const std::string& path) {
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
    c.samples.resize(data / 2);
    memcpy(c.samples.data(), bytes.data() + 44, c.samples.size() * 2);
    return c;
}

double Rms(const std::vector<int16_t>& v, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to && i < v.size(); i++) sum += (double)v[i] * v[i];
    return to > from ? std::sqrt(sum / (double)(to - from)) : 0.0;
}

TEST(Heard, AMissionPlaysItsMusicIntoTheCapture) {
    std::string runDir;
    std::string program = testsupport::FindGameProgram(&runDir);
    if (program.empty()) GTEST_SKIP() << "no built game program";
    if (access((runDir + "/audio/music").c_str(), R_OK) != 0) GTEST_SKIP() << "no demo sounds in " << runDir;
    testsupport::GameRun game{"oru_heard"};
    std::string why;
    ASSERT_TRUE(game.LayOut(runDir, &why)) << why;
    std::string capture = game / "capture.wav";
    testsupport::ChildOptions options = game.Options();
    options.setEnv.insert(
        options.setEnv.end(),
        {{"ORU_HEADLESS", "1"}, {"ORU_DEV_START_MAP", "Twin Fords.bms"}, {"ORU_DEV_AUDIO_CAPTURE", capture}});
    testsupport::Child child;
    ASSERT_TRUE(child.Start(program, {}, options)) << program;
    std::this_thread::sleep_for(std::chrono::seconds(10));
    child.Signal(SIGTERM);
    for (int i = 0; i < 100 && child.Running(); i++) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Capture c = ReadCapture(capture);
    ASSERT_TRUE(c.whole) << "capture " << capture << " is no whole WAV file\n" << child.Errors();
    EXPECT_EQ(c.rate, 44100u);
    EXPECT_EQ(c.channels, 2);
    ASSERT_GT(c.samples.size(), 44100u * 2 * 3) << "less than three seconds were mixed";
    EXPECT_GT(Rms(c.samples, 0, c.samples.size()), 50.0) << "the capture is silent\n" << child.Errors();
}

}  // namespace
