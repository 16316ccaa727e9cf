// The developer quit frame ends the program also when the mission ends
// before it: a multiplayer developer start on a two-team map has one team
// playing, so the mission is decided at its first check (frame 50) and the
// game goes back to the front end. Headless; skips without the built game.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>

#include "support/child_process.h"
#include "support/game_run.h"

namespace {

int FrameLines(const std::string& out) {
    std::istringstream in(out);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) n += line.rfind("frame ", 0) == 0;
    return n;
}

TEST(OruDevQuit, AMissionEndingBeforeTheQuitFrameEndsTheProgram) {
    std::string runDir;
    std::string program = testsupport::FindGameProgram(&runDir);
    if (program.empty()) GTEST_SKIP() << "no built game program";
    testsupport::GameRun game("oru_dev_quit");
    std::string why;
    ASSERT_TRUE(game.LayOut(runDir, &why)) << why;
    testsupport::ChildOptions options = game.Options();
    options.folder = game.Data();
    options.setEnv.insert(options.setEnv.end(), {{"ORU_HEADLESS", "1"},
                                                 {"ORU_DEV_START_MAP", "Twin Fords.bms"},
                                                 {"ORU_DEV_START_TYPE", "3"},
                                                 {"ORU_DEV_PRINT_FRAMES", "1"},
                                                 {"ORU_DEV_QUIT_FRAME", "120"}});
    testsupport::ChildResult run = testsupport::RunProgram(program, {}, options, std::chrono::seconds(120));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("developer quit: the mission ended at frame 50, before frame 120"), std::string::npos)
        << run.err;
    EXPECT_EQ(FrameLines(run.out), 50);
}

}  // namespace
