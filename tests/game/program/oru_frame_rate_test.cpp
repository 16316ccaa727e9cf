// ORU_DEV_FRAME_RATE holds back the pictures, never the simulation: with the
// switch a headless mission draws at most that many pictures a second (the
// device's frame report counts them) and still runs every frame on the
// mission's clock; a value that is no rate leaves the drawing unbounded.
// Headless; skips without the built game.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/game_run.h"
#include "support/x_player.h"

namespace {

// The pictures of each whole second of the mission the frame report gives:
// the loading screen draws outside the loop, so the reports before the
// mission state, and the first after it (which may cover the loading's end),
// are left out.
std::vector<int> PicturesPerSecond(const std::string& err) {
    std::istringstream in(err);
    std::string line;
    std::vector<int> seconds;
    int reportsInMission = -1;  // -1 until the mission state
    while (std::getline(in, line)) {
        if (line == "main state 4") reportsInMission = 0;
        if (reportsInMission < 0 || line.rfind("frame-report fps=", 0) != 0) continue;
        if (reportsInMission++ > 0) seconds.push_back(atoi(line.c_str() + 17));
    }
    return seconds;
}

TEST(OruFrameRate, TheSwitchHoldsThePicturesAndNotTheFrames) {
    std::string runDir;
    std::string program = testsupport::FindGameProgram(&runDir);
    if (program.empty()) GTEST_SKIP() << "no built game program";
    struct Case {
        const char* rate;  // null: unset
        bool held;
    } cases[] = {{"4", true}, {nullptr, false}, {"0", false}, {"4x", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate ? c.rate : "unset");
        testsupport::GameRun game("oru_frame_rate");
        std::string why;
        ASSERT_TRUE(game.LayOut(runDir, &why)) << why;
        testsupport::ChildOptions options = game.Options();
        options.folder = game.Data();
        // Five seconds of a mission at its normal speed (a frame every 20 ms).
        options.setEnv.insert(options.setEnv.end(), {{"ORU_HEADLESS", "1"},
                                                     {"ORU_DEV_START_MAP", "Twin Fords.bms"},
                                                     {"ORU_DEV_PRINT_FRAMES", "1"},
                                                     {"ORU_DEV_QUIT_FRAME", "250"},
                                                     {"ORU_TRACE_FRAME", "1"}});
        if (c.rate)
            options.setEnv.emplace_back("ORU_DEV_FRAME_RATE", c.rate);
        else
            options.unsetEnv.push_back("ORU_DEV_FRAME_RATE");
        testsupport::ChildResult run = testsupport::RunProgram(program, {}, options, std::chrono::seconds(180));
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // The quit waits for a picture drawn after frame 250: under the rate,
        // up to a quarter of a second of frames more.
        int frames = (int)testsupport::LinesStarting(run.out, "frame ").size();
        EXPECT_GE(frames, 250) << "every frame runs";
        EXPECT_LE(frames, 264);
        std::vector<int> seconds = PicturesPerSecond(run.err);
        ASSERT_FALSE(seconds.empty()) << run.err;
        int most = 0;
        for (int n : seconds) most = n > most ? n : most;
        if (c.held) {
            // A second's report may catch the picture of its start and of its end.
            EXPECT_LE(most, 5) << run.err;
            EXPECT_GE(most, 1) << run.err;
        } else {
            EXPECT_GT(most, 5) << run.err;
        }
    }
}

}  // namespace
