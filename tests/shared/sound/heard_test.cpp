// What a player hears: the game program runs a mission headless on the demo
// skirmish map with the audio capture on, and is ended by SIGTERM; the
// capture is a whole WAV file and holds sound (the faction's music starts
// with the mission), and nothing at all when the profile's sound is off.
// Skips without the built program and its sounds.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "shared/data/playerprofile.h"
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

// Runs a mission for ten seconds and ends it with SIGTERM; the capture.
Capture RunMission(bool soundOff, std::string* errors) {
    std::string runDir;
    std::string program = testsupport::FindGameProgram(&runDir);
    testsupport::GameRun game{"oru_heard"};
    std::string why;
    EXPECT_TRUE(game.LayOut(runDir, &why)) << why;
    if (soundOff) {
        // The only profile, with its four sound options off.
        PlayerProfile p;
        playerprofile_SetDefaults(&p, "Quiet");
        p.musicOn = p.effectsOn = p.speechOn = p.ambientOn = 0;
        std::vector<uint8_t> bytes(PLAYERPROFILE_FILE_SIZE + 1);
        int size = playerprofile_WriteBuffer(&p, bytes.data(), (int)bytes.size());
        EXPECT_EQ(size, PLAYERPROFILE_FILE_SIZE);
        std::ofstream(game.Data() + "/Profile00.ppr", std::ios::binary).write((const char*)bytes.data(), size);
    }
    std::string capture = game / "capture.wav";
    testsupport::ChildOptions options = game.Options();
    options.setEnv.insert(
        options.setEnv.end(),
        {{"ORU_HEADLESS", "1"}, {"ORU_DEV_START_MAP", "Twin Fords.bms"}, {"ORU_DEV_AUDIO_CAPTURE", capture}});
    testsupport::Child child;
    EXPECT_TRUE(child.Start(program, {}, options)) << program;
    // Once the mission runs, four more seconds of sound reach the capture.
    EXPECT_TRUE(child.WaitForErrors("main state 4\n", std::chrono::seconds(60))) << child.Errors();
    auto CaptureSize = [&] {
        struct stat st {};
        return stat(capture.c_str(), &st) == 0 ? (long long)st.st_size : 0LL;
    };
    const long long wanted = CaptureSize() + 4LL * 44100 * 4;
    for (int i = 0; i < 300 && child.Running() && CaptureSize() < wanted; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    child.Signal(SIGTERM);
    for (int i = 0; i < 100 && child.Running(); i++) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    *errors = child.Errors();
    return ReadCapture(capture);
}

TEST(Heard, AMissionPlaysItsMusicIntoTheCaptureUnlessSoundIsOff) {
    std::string runDir;
    if (testsupport::FindGameProgram(&runDir).empty()) GTEST_SKIP() << "no built game program";
    if (access((runDir + "/audio/music").c_str(), R_OK) != 0) GTEST_SKIP() << "no demo sounds in " << runDir;
    for (bool soundOff : {false, true}) {
        SCOPED_TRACE(soundOff ? "sound off" : "sound on");
        std::string errors;
        Capture c = RunMission(soundOff, &errors);
        ASSERT_TRUE(c.whole) << "the capture is no whole WAV file\n" << errors;
        EXPECT_EQ(c.rate, 44100u);
        EXPECT_EQ(c.channels, 2);
        ASSERT_GT(c.samples.size(), 44100u * 2 * 3) << "less than three seconds were mixed";
        double rms = Rms(c.samples, 0, c.samples.size());
        if (soundOff)
            EXPECT_EQ(rms, 0.0) << "sound is heard with the profile's sound off\n" << errors;
        else
            EXPECT_GT(rms, 50.0) << "the capture is silent\n" << errors;
    }
}

}  // namespace
