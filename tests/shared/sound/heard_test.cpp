// What a player hears: the game program runs a mission headless on the demo
// skirmish map with the audio capture on, and is ended by SIGTERM; the
// capture is a whole WAV file and holds sound (the faction's music starts
// with the mission), and nothing at all when the profile's sound is off. A
// fight's hits, shots and voices lie in the capture where the sound trace
// puts them. Skips without the built program and its sounds.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "shared/core/binfile.h"
#include "shared/core/util.h"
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
// The hit families of the weapon classes the demo units carry besides the
// one-handed blades and spears: two-handed blunt, hand to hand and ranged.
bool HeavyBash(const std::string& path) { return Contains(path, "audio\\metalheavybash"); }
bool HandToHand(const std::string& path) { return Contains(path, "audio\\woodlightbashflesh"); }
bool Shot(const std::string& path) { return Contains(path, "ArrowAttack") || Contains(path, "_Extra1_"); }
bool Fight(const std::string& path) { return Hit(path) || Voice(path) || Shot(path); }

// The demo skirmish map with some placed objects given other definitions:
// the map's object records are rewritten and the container's checksum made
// again. False when the map could not be read or an id was not found.
bool Rearmed(const std::string& from, const std::string& to, const std::map<uint32_t, uint32_t>& defs) {
    std::ifstream in(from, std::ios::binary);
    std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.size() < 16) return false;
    auto u32 = [&](size_t at) {
        return (uint32_t)(uint8_t)file[at] | (uint32_t)(uint8_t)file[at + 1] << 8 |
               (uint32_t)(uint8_t)file[at + 2] << 16 | (uint32_t)(uint8_t)file[at + 3] << 24;
    };
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; i++) file[at + (size_t)i] = (char)(uint8_t)(v >> (8 * i));
    };
    size_t changed = 0;
    for (size_t at = 16; at + 16 <= file.size();) {
        uint32_t size = u32(at + 8);
        if (size > file.size() - at - 16) return false;
        if (u32(at) == BINFILE_ID("DCBE") && size >= 8) {
            auto def = defs.find(u32(at + 16 + 4));
            if (def != defs.end()) {
                put32(at + 16, def->second);
                changed++;
            }
        }
        at += 16 + size;
    }
    put32(12, util_Crc32(0, file.data() + 16, file.size() - 16));
    std::ofstream(to, std::ios::binary) << file;
    return changed == defs.size();
}

// A fight on a map of the demo folder (or a map a test writes there),
// played headless from a command file with the music and ambience off in
// the profile, so that what the capture holds is the fight. Ends once
// enough was heard (or after a minute), four seconds later.
struct FightRun {
    std::vector<Heard> heard;
    Capture capture;
    std::string errors, list;
};
FightRun RunFight(testsupport::GameRun& game, const std::string& map, const std::string& commands,
                  bool (*enough)(const std::vector<Heard>&)) {
    FightRun run;
    PlayerProfile p;
    playerprofile_SetDefaults(&p, "Listener");
    p.musicOn = p.ambientOn = 0;
    std::vector<uint8_t> bytes(PLAYERPROFILE_FILE_SIZE + 1);
    int size = playerprofile_WriteBuffer(&p, bytes.data(), (int)bytes.size());
    EXPECT_EQ(size, PLAYERPROFILE_FILE_SIZE);
    std::ofstream(game.Data() + "/Profile00.ppr", std::ios::binary).write((const char*)bytes.data(), size);
    std::string file = game / "fight.txt";
    std::ofstream(file) << commands;
    std::string capture = game / "capture.wav";
    testsupport::ChildOptions options = game.Options();
    options.setEnv.insert(options.setEnv.end(), {{"ORU_HEADLESS", "1"},
                                                 {"ORU_DEV_START_MAP", map},
                                                 {"ORU_DEV_COMMANDS", file},
                                                 {"ORU_TRACE_SOUNDS", "1"},
                                                 {"ORU_DEV_AUDIO_CAPTURE", capture}});
    std::string runDir;
    std::string program = testsupport::FindGameProgram(&runDir);
    testsupport::Child child;
    EXPECT_TRUE(child.Start(program, {}, options)) << program;
    EXPECT_TRUE(child.WaitForErrors("main state 4\n", std::chrono::seconds(60))) << child.Errors();
    auto start = std::chrono::steady_clock::now();
    while (child.Running() && std::chrono::steady_clock::now() - start < std::chrono::seconds(60) &&
           !enough(TracedSounds(child.Errors())))
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The capture takes in the 200 ms after each traced start before the end.
    long long last = 0;
    for (const Heard& h : TracedSounds(child.Errors())) last = std::max(last, h.ms);
    while (child.Running() && std::chrono::steady_clock::now() - start < std::chrono::seconds(90) &&
           testsupport::CaptureMs(capture) < last + 400)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    child.Signal(SIGTERM);
    for (int i = 0; i < 100 && child.Running(); i++) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    run.errors = child.Errors();
    run.heard = TracedSounds(run.errors);
    run.capture = ReadCapture(capture);
    for (const Heard& h : run.heard)
        run.list += std::to_string(h.ms) + " " + std::to_string(h.started) + " " + h.path + "\n";
    return run;
}

int Played(const std::vector<Heard>& heard, bool (*part)(const std::string&)) {
    int n = 0;
    for (const Heard& h : heard) n += h.started && part(h.path);
    return n;
}

// Each started sound of the fight: the 200 ms from its time are heard (some
// far off and quiet); the time of the first.
long long ExpectFightHeard(const FightRun& run) {
    const Capture& c = run.capture;
    auto at = [&](long long ms) { return testsupport::CaptureSampleAt(c, ms); };
    long long first = -1;
    for (const Heard& h : run.heard) {
        if (!h.started || h.ms < 0 || !Fight(h.path)) continue;
        if (first < 0) first = h.ms;
        if (at(h.ms + 200) > c.samples.size()) continue;
        EXPECT_GT(Rms(c.samples, at(h.ms), at(h.ms + 200)), 5.0) << h.path << " at " << h.ms << " ms";
    }
    return first;
}

// A fight on the demo skirmish map: team 1's three fighters raid team 2's
// Rallyhall, under the camera of the local team (2), whose Kest and three
// fighters fall on them there once they came (20 seconds in). Both sides
// take orders, so the fight is played on the hosted copy of the map, where
// both are people's and the second the local one (played alone, the single-play
// copy gives the person the first and the computer the second). The sound trace names each hit
// and each fighter's voice (the engage call and the death cry) with its time
// in the capture, and the capture is loud just after every such time;
// stretches long before the first started sound are silent, so what is
// heard is what was traced.
TEST(Heard, AFightsHitsAndVoicesLieInTheCaptureWhereTheTraceSaysTheyStart) {
    std::string runDir;
    std::string program = testsupport::FindGameProgram(&runDir);
    if (program.empty()) GTEST_SKIP() << "no built game program";
    if (access((runDir + "/audio/units").c_str(), R_OK) != 0) GTEST_SKIP() << "no demo sounds in " << runDir;
    testsupport::GameRun game{"oru_fight_heard"};
    std::string why;
    ASSERT_TRUE(game.LayOut(runDir, &why)) << why;
    FightRun run = RunFight(game, "multiplayer/Twin Fords.bms",
                            "30 1 Attack ids=27,28,29 target=7\n1000 2 Attack ids=6,32,33,34 target=27\n",
                            [](const std::vector<Heard>& h) { return Played(h, Hit) >= 6 && Played(h, Voice) >= 2; });
    const Capture& c = run.capture;
    ASSERT_TRUE(c.whole) << run.errors;
    ASSERT_EQ(c.channels, 2);
    EXPECT_GE(Played(run.heard, Hit), 6) << "hits heard:\n" << run.list;
    EXPECT_GE(Played(run.heard, Voice), 2) << "voices heard:\n" << run.list;
    long long first = ExpectFightHeard(run);
    auto at = [&](long long ms) { return testsupport::CaptureSampleAt(c, ms); };
    ASSERT_GT(first, 2500) << run.list;
    EXPECT_LT(Rms(c.samples, at(1000), at(first - 500)), 2.0) << "sound before the fight:\n" << run.list;
}

// The other weapon classes heard: each side's three fighters re-armed as an
// archer, a hand-to-hand fighter and a staff bearer (team 1 a Hunter, a
// Drummer and a Seer; team 2 a Longbowman, a Herald and an Acolyte); team
// 1's raid team 2's Rallyhall, whose fighters meet them there, within
// hearing of the local team's camera (a shot far off is not started), on
// a re-armed copy of the hosted map as above. The trace names
// the shots, the hand-to-hand blows and the two-handed blunt blows, and
// each lies loud in the capture where the trace puts it.
TEST(Heard, ShotsClawsAndStaffBlowsLieInTheCaptureWhereTheTraceSaysTheyStart) {
    std::string runDir;
    std::string program = testsupport::FindGameProgram(&runDir);
    if (program.empty()) GTEST_SKIP() << "no built game program";
    if (access((runDir + "/audio/units").c_str(), R_OK) != 0) GTEST_SKIP() << "no demo sounds in " << runDir;
    testsupport::GameRun game{"oru_arms_heard"};
    std::string why;
    ASSERT_TRUE(game.LayOut(runDir, &why)) << why;
    constexpr uint32_t kHunter = 11, kDrummer = 8, kSeer = 18, kLongbowman = 22, kHerald = 20, kAcolyte = 25;
    ASSERT_TRUE(
        Rearmed(game.Data() + "/maps/multiplayer/Twin Fords.bms", game.Data() + "/maps/Twin Fords armed.bms",
                {{27, kHunter}, {28, kDrummer}, {29, kSeer}, {32, kLongbowman}, {33, kHerald}, {34, kAcolyte}}));
    FightRun run =
        RunFight(game, "Twin Fords armed.bms", "30 1 Attack ids=27,28,29 target=7\n", [](const std::vector<Heard>& h) {
            return Played(h, HeavyBash) >= 2 && Played(h, HandToHand) >= 2 && Played(h, Shot) >= 2;
        });
    ASSERT_TRUE(run.capture.whole) << run.errors;
    ASSERT_EQ(run.capture.channels, 2);
    EXPECT_GE(Played(run.heard, HeavyBash), 2) << "two-handed blunt blows heard:\n" << run.list;
    EXPECT_GE(Played(run.heard, HandToHand), 2) << "hand-to-hand blows heard:\n" << run.list;
    EXPECT_GE(Played(run.heard, Shot), 2) << "shots heard:\n" << run.list;
    EXPECT_GT(ExpectFightHeard(run), 2500) << run.list;
}

}  // namespace
