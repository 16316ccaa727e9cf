// The game program starts a stand-alone mission on the demo skirmish map
// through the front end's own mission start (the developer switch stands in
// for the menu screens that lead there): the setup it made is logged, the
// loading screen shows (its screenshot is kept in the build folder's
// test_output), the mission runs, and its frame checksums and full-state
// hashes equal the headless runner's for the same setup. Skips without the built programs or xdotool's
// X tools.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/game_run.h"
#include "support/xvfb.h"

namespace {

constexpr int kFrames = 300;

// The "<kind> <n> <value>" lines ("frame", "state") of a run's output, frames 1 to last.
std::vector<std::string> FrameLines(const std::string& output, int last, const std::string& kind = "frame") {
    std::vector<std::string> lines;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line) && (int)lines.size() < last)
        if (line.rfind(kind + " ", 0) == 0) lines.push_back(line);
    return lines;
}

// A field name=value or name="value" of the logged setup line.
std::string Field(const std::string& line, const std::string& name) {
    size_t at = line.find(" " + name + "=");
    if (at == std::string::npos) return "";
    at += name.size() + 2;
    if (line[at] == '"') {
        at++;
        return line.substr(at, line.find('"', at) - at);
    }
    return line.substr(at, line.find(' ', at) - at);
}

TEST(OruMissionStart, TheFrontEndsMissionStartPlaysAsTheRunnerDoes) {
    std::string runDir;
    std::string program = testsupport::FindGameProgram(&runDir);
    if (program.empty()) GTEST_SKIP() << "no built game program";
    std::string simrun = runDir + "/simrun";
    if (access(simrun.c_str(), X_OK) != 0) GTEST_SKIP() << "no built simrun";
    if (access("/usr/bin/xwd", X_OK) != 0 || access("/usr/bin/convert", X_OK) != 0)
        GTEST_SKIP() << "xwd or convert is not installed";
    ASSERT_TRUE(testsupport::EnsureDisplay("800x600x24")) << "no X server";
    testsupport::GameRun game{"oru_mission_start"};
    std::string why;
    ASSERT_TRUE(game.LayOut(runDir, &why)) << why;

    testsupport::ChildOptions options = game.Options();
    options.unsetEnv = {"ORU_HEADLESS", "SDL_VIDEODRIVER"};
    options.setEnv.insert(options.setEnv.end(), {{"ORU_DIALOG_DEFAULTS", "1"},
                                                 {"ORU_DEV_START_MAP", "Twin Fords.bms"},
                                                 {"ORU_DEV_PRINT_FRAMES", "1"},
                                                 {"ORU_TRACE_STATE_HASH", "1"},
                                                 {"ORU_DEV_LOADING_HOLD_MS", "1500"}});
    testsupport::Child child;
    ASSERT_TRUE(child.Start(program, {}, options)) << program;
    ASSERT_TRUE(child.WaitForErrors("loading screen held\n", std::chrono::seconds(60))) << child.Errors();

    // The loading screen at its last step, held up for its picture.
    std::string dump = game / "loading.xwd", shot = game / "loading.png";
    ASSERT_EQ(testsupport::RunProgram("xwd", {"-root", "-silent", "-out", dump}).exitCode, 0);
    ASSERT_EQ(testsupport::RunProgram("convert", {"xwd:" + dump, shot}).exitCode, 0);
    // Something is drawn on the black window: at least the tip.
    testsupport::ChildResult mean = testsupport::RunProgram("convert", {shot, "-format", "%[fx:mean]", "info:"});
    ASSERT_EQ(mean.exitCode, 0);
    EXPECT_GT(atof(mean.out.c_str()), 0.0) << "the loading screen is all black";
    std::error_code ec;
    std::filesystem::path kept = testsupport::BuildFolder() / "test_output";
    std::filesystem::create_directories(kept, ec);
    std::filesystem::copy_file(shot, kept / "oru_loading_screen.png", std::filesystem::copy_options::overwrite_existing,
                               ec);
    EXPECT_FALSE(ec) << ec.message();

    std::string marker = "frame " + std::to_string(kFrames) + " ";
    bool ran = child.WaitForOutput(marker, std::chrono::seconds(300));
    std::string console = child.Errors();
    child.Signal(SIGTERM);
    child.Wait(std::chrono::seconds(30));
    ASSERT_TRUE(ran) << console;
    EXPECT_NE(console.find("main state 4\n"), std::string::npos) << console;

    size_t logged = console.find("developer start: ");
    ASSERT_NE(logged, std::string::npos) << console;
    std::string setup = console.substr(logged, console.find('\n', logged) - logged);
    EXPECT_EQ(Field(setup, "map"), "Twin Fords.bms") << setup;
    EXPECT_EQ(Field(setup, "folder"), "maps") << setup;
    EXPECT_EQ(Field(setup, "type"), "2") << setup;
    std::string seed = Field(setup, "seed");
    ASSERT_FALSE(seed.empty()) << setup;

    testsupport::ChildResult run = testsupport::RunProgram(
        simrun,
        {"--data", runDir, "--map", runDir + "/maps/Twin Fords.bms", "--type", "2", "--seed", seed, "--speed",
         Field(setup, "speed"), "--frames", std::to_string(kFrames), "--state-hash"},
        {}, std::chrono::seconds(300));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> played = FrameLines(child.Output(), kFrames);
    std::vector<std::string> expected = FrameLines(run.out, kFrames);
    ASSERT_EQ(expected.size(), (size_t)kFrames);
    ASSERT_EQ(played.size(), (size_t)kFrames);
    for (int i = 0; i < kFrames; i++) ASSERT_EQ(played[i], expected[i]) << setup;
    std::vector<std::string> playedStates = FrameLines(console, kFrames, "state");
    std::vector<std::string> expectedStates = FrameLines(run.out, kFrames, "state");
    ASSERT_EQ(expectedStates.size(), (size_t)kFrames);
    ASSERT_EQ(playedStates.size(), (size_t)kFrames);
    for (int i = 0; i < kFrames; i++) ASSERT_EQ(playedStates[i], expectedStates[i]) << setup;
}

}  // namespace
