// The river strips are a look only: the game program, which reads Twin
// Fords' strips as it loads the map, plays the same 600 frames as the
// headless runner plays on a copy of the map whose strip chunk is empty (the
// strips' jitter draws nothing from the C library's stream, which picks the
// map's random heroes). Skips without the built programs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/bms_fixture.h"
#include "support/child_process.h"
#include "support/game_run.h"

namespace {

std::vector<std::string> FrameLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("frame ", 0) == 0) lines.push_back(line);
    return lines;
}

TEST(TwinFordsStrips, TheGameWithTheStripsPlaysTheRunnersFramesWithout) {
    std::string runDir;
    const std::string program = testsupport::FindGameProgram(&runDir);
    if (program.empty()) GTEST_SKIP() << "no built game program";
    const std::string simrun = runDir + "/simrun";
    if (access(simrun.c_str(), X_OK) != 0) GTEST_SKIP() << "no built simrun";

    testsupport::GameRun game("oru_strip_frames");
    std::string why;
    ASSERT_TRUE(game.LayOut(runDir, &why)) << why;
    const std::string map = game.Data() + "/maps/Twin Fords.bms";
    std::vector<bmstest::Chunk> chunks = bmstest::Split(bmstest::ReadBytes(map));
    bmstest::Chunk* strips = bmstest::Find(chunks, BMS_ID_STRP);
    ASSERT_NE(strips, nullptr) << map << " carries no strip chunk";
    ASSERT_GE(strips->body.size(), 4u);
    ASSERT_EQ(bmstest::U32(strips->body.data()), 4u) << "Twin Fords carries four strips";
    strips->body.assign(4, 0);  // no strips
    const std::string bare = game / "Twin Fords bare.bms";
    bmstest::WriteBytes(bare, bmstest::Join(chunks));

    testsupport::ChildOptions options = game.Options();
    options.folder = game.Data();
    options.setEnv.insert(options.setEnv.end(), {{"ORU_HEADLESS", "1"},
                                                 {"ORU_DEV_START_MAP", "Twin Fords.bms"},
                                                 {"ORU_DEV_PRINT_FRAMES", "1"},
                                                 {"ORU_DEV_QUIT_FRAME", "600"}});
    testsupport::ChildResult played = testsupport::RunProgram(program, {}, options, std::chrono::seconds(400));
    ASSERT_EQ(played.exitCode, 0) << played.err;
    unsigned seed = 0;
    int speed = 0;
    ASSERT_TRUE(testsupport::DeveloperStartLine(played.err, &seed, &speed)) << played.err;
    std::vector<std::string> frames = FrameLines(played.out);
    ASSERT_GE(frames.size(), 600u);
    frames.resize(600);  // a frame or two more may run before the program ends

    testsupport::ChildResult run =
        testsupport::RunProgram(simrun,
                                {"--data", runDir, "--map", bare, "--type", "2", "--seed", std::to_string(seed),
                                 "--speed", std::to_string(speed), "--frames", "600"},
                                {}, std::chrono::seconds(300));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(frames, FrameLines(run.out));
}

}  // namespace
