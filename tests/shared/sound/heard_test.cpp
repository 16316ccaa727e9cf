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
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "shared/data/playerprofile.h"
#include "support/child_process.h"
#include "support/game_run.h"
#include "support/wav_bytes.h"

namespace {

using testsupport::Capture;
using testsupport::Heard;
using testsupport::ReadCapture;
using testsupport::Rms;
using testsupport::TracedSounds;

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

bool Contains(const std::string& path, const char* part) {
    std::string a = path, b = part;
    for (char& c : a) c = (char)tolower((unsigned char)c);
    for (char& c : b) c = (char)tolower((unsigned char)c);
    return a.find(b) != std::string::npos;
}
bool Hit(const std::string& path) { return Contains(path, "audio\\metal") || Contains(path, "audio\\wood"); }
bool Voice(const std::string& path) { return Contains(path, "_Engage") || Contains(path, "_Death"); }
bool Fight(const std::string& path) { return Hit(path) || Voice(path); }

// A fight on the demo skirmish map, played headless from a command file:
// team 2's three fighters raid team 1's Stronghold and team 1's three meet
// them. The music and ambience are off in the profile, so that what the
// capture holds is the fight. The sound trace names each hit and each
// fighter's voice (the engage call and the death cry) with its time in the
// capture, and the capture is loud just after every such time; stretches
// long after the last started sound are silent, so what is heard is what
// was traced.
TEST(Heard, AFightsHitsAndVoicesLieInTheCaptureWhereTheTraceSaysTheyStart) {
    std::string runDir;
    std::string program = testsupport::FindGameProgram(&runDir);
    if (program.empty()) GTEST_SKIP() << "no built game program";
    if (access((runDir + "/audio/units").c_str(), R_OK) != 0) GTEST_SKIP() << "no demo sounds in " << runDir;
    testsupport::GameRun game{"oru_fight_heard"};
    std::string why;
    ASSERT_TRUE(game.LayOut(runDir, &why)) << why;
    PlayerProfile p;
    playerprofile_SetDefaults(&p, "Listener");
    p.musicOn = p.ambientOn = 0;
    std::vector<uint8_t> bytes(PLAYERPROFILE_FILE_SIZE + 1);
    int size = playerprofile_WriteBuffer(&p, bytes.data(), (int)bytes.size());
    ASSERT_EQ(size, PLAYERPROFILE_FILE_SIZE);
    std::ofstream(game.Data() + "/Profile00.ppr", std::ios::binary).write((const char*)bytes.data(), size);
    std::string commands = game / "fight.txt";
    std::ofstream(commands) << "30 2 Attack ids=32,33,34 target=3\n30 1 Attack ids=27,28,29 target=32\n";
    std::string capture = game / "capture.wav";
    testsupport::ChildOptions options = game.Options();
    options.setEnv.insert(options.setEnv.end(), {{"ORU_HEADLESS", "1"},
                                                 {"ORU_DEV_START_MAP", "Twin Fords.bms"},
                                                 {"ORU_DEV_COMMANDS", commands},
                                                 {"ORU_TRACE_SOUNDS", "1"},
                                                 {"ORU_DEV_AUDIO_CAPTURE", capture}});
    testsupport::Child child;
    ASSERT_TRUE(child.Start(program, {}, options)) << program;
    ASSERT_TRUE(child.WaitForErrors("main state 4\n", std::chrono::seconds(60))) << child.Errors();
    // At most a minute of the fight, ended once hits and voices were heard.
    auto start = std::chrono::steady_clock::now();
    auto played = [&](bool (*part)(const std::string&)) {
        int n = 0;
        for (const Heard& h : TracedSounds(child.Errors())) n += h.started && part(h.path);
        return n;
    };
    while (child.Running() && std::chrono::steady_clock::now() - start < std::chrono::seconds(60) &&
           (played(Hit) < 6 || played(Voice) < 2))
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::this_thread::sleep_for(std::chrono::seconds(4));
    child.Signal(SIGTERM);
    for (int i = 0; i < 100 && child.Running(); i++) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::string errors = child.Errors();
    std::vector<Heard> heard = TracedSounds(errors);
    Capture c = ReadCapture(capture);
    ASSERT_TRUE(c.whole) << errors;
    ASSERT_EQ(c.channels, 2);
    std::string list;
    for (const Heard& h : heard) list += std::to_string(h.ms) + " " + std::to_string(h.started) + " " + h.path + "\n";
    int hits = 0, voices = 0;
    for (const Heard& h : heard) {
        if (!h.started) continue;
        hits += Hit(h.path);
        voices += Voice(h.path);
    }
    EXPECT_GE(hits, 6) << "hits heard:\n" << list;
    EXPECT_GE(voices, 2) << "voices heard:\n" << list;
    // Each started sound of the fight: the 200 ms from its time are heard
    // (some far off and quiet). Before the first of them, after the
    // mission's first second, the capture is silent.
    auto at = [&](long long ms) { return testsupport::CaptureSampleAt(c, ms); };
    long long first = -1;
    for (const Heard& h : heard) {
        if (!h.started || h.ms < 0 || !Fight(h.path)) continue;
        if (first < 0) first = h.ms;
        if (at(h.ms + 200) > c.samples.size()) continue;
        EXPECT_GT(Rms(c.samples, at(h.ms), at(h.ms + 200)), 5.0) << h.path << " at " << h.ms << " ms";
    }
    ASSERT_GT(first, 2500) << list;
    EXPECT_LT(Rms(c.samples, at(1000), at(first - 500)), 2.0) << "sound before the fight:\n" << list;
}

}  // namespace
