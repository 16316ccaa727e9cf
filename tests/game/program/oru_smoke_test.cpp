// The game program itself, started as a player would start it from the
// runnable folder: it reaches the front end, a SIGTERM (which posts a close to
// the game window) ends it with code 0, and its error log holds no error.
// CTest runs these with ORU_EXE and ORU_RUN_DIR set; without them they skip.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/child_process.h"
#include "support/game_run.h"
#include "support/program_version.h"
#include "support/xvfb.h"

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class OruSmoke : public ::testing::Test {
protected:
    void SetUp() override {
        const char* exe = getenv("ORU_EXE");
        const char* run = getenv("ORU_RUN_DIR");
        if (!exe || !*exe || !run || !*run) GTEST_SKIP() << "started by CTest with ORU_EXE and ORU_RUN_DIR";
        program = exe;
        std::string why;
        ASSERT_TRUE(game.LayOut(run, &why)) << why;
    }

    // Starts the program; its console output is kept by the child record.
    void Start(bool headless) {
        testsupport::ChildOptions options = game.Options();
        if (headless) {
            options.setEnv.insert(options.setEnv.end(), {{"ORU_HEADLESS", "1"}, {"SDL_VIDEODRIVER", "dummy"}});
        } else {
            options.unsetEnv = {"ORU_HEADLESS", "SDL_VIDEODRIVER"};
            options.setEnv.push_back({"ORU_DIALOG_DEFAULTS", "1"});
        }
        ASSERT_TRUE(child.Start(program, {}, options)) << program;
    }
    std::string Console() { return child.Errors(); }
    // Waits until the console shows the front-end state.
    bool WaitForFrontEnd() { return child.WaitForErrors("main state 2\n", std::chrono::seconds(30)); }
    int Stop() {
        child.Signal(SIGTERM);
        return child.Wait(std::chrono::seconds(30)).exitCode;
    }
    void ExpectCleanEnd(int code) {
        EXPECT_EQ(code, 0);
        std::string console = Console();
        EXPECT_NE(console.find("main state 7\n"), std::string::npos) << console;
        EXPECT_EQ(ReadFile(game.Data() + "/errors.txt").find("Error - "), std::string::npos);
    }

    testsupport::GameRun game{"oru_smoke"};
    std::string program;
    testsupport::Child child;
};

// A log left by an earlier run is not taken for this run's: the clean
// start ends without it.
TEST_F(OruSmoke, Headless) {
    {
        std::ofstream stale(game.Data() + "/errors.txt");
        stale << "Error - main.cpp,1: left by an earlier run\n";
    }
    Start(true);
    ASSERT_TRUE(WaitForFrontEnd()) << Console();
    ExpectCleanEnd(Stop());
}

TEST_F(OruSmoke, RealWindow) {
    const char* given = getenv("DISPLAY");
    bool ownServer = !given || !*given;
    ASSERT_TRUE(testsupport::EnsureDisplay("800x600x24")) << "no X server";
    Start(false);
    ASSERT_TRUE(WaitForFrontEnd()) << Console();
    usleep(500 * 1000);  // a few drawn frames
    // The game window is on the screen under its title.
    testsupport::ChildResult windows =
        testsupport::RunProgram("xdotool", {"search", "--name", testsupport::TitleWithVersion()});
    EXPECT_EQ(windows.exitCode, 0);
    EXPECT_FALSE(windows.out.empty());
    std::string dump = game / "screen.xwd";
    std::string shot = game / "screen.png";
    ASSERT_EQ(testsupport::RunProgram("xwd", {"-root", "-silent", "-out", dump}).exitCode, 0);
    ASSERT_EQ(testsupport::RunProgram("convert", {"xwd:" + dump, shot}).exitCode, 0);
    testsupport::ChildResult size = testsupport::RunProgram("identify", {"-format", "%wx%h", shot});
    ASSERT_EQ(size.exitCode, 0);
    if (ownServer) {
        EXPECT_EQ(size.out, "800x600");
    }
    if (const char* keep = getenv("ORU_SCREENSHOT_DIR"); keep && *keep) {
        std::error_code ec;
        std::filesystem::copy_file(shot, std::string(keep) + "/oru_smoke.png",
                                   std::filesystem::copy_options::overwrite_existing, ec);
        EXPECT_FALSE(ec) << ec.message();
    }
    ExpectCleanEnd(Stop());
}

}  // namespace
