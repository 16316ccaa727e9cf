// Real input through the toolkit: the game program runs in an X window, a
// mouse click is sent to that window through the X test extension (xdotool),
// and the program's input trace shows the toolkit's root window receiving the
// press and the release. The program is ORU_EXE, or the one the build put in
// run/ next to the tests folder; without either the test skips.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "support/child_process.h"
#include "support/game_run.h"
#include "support/xvfb.h"

namespace {

class RWinRealInput : public ::testing::Test {
protected:
    void SetUp() override {
        program = testsupport::FindGameProgram(&runDir);
        if (program.empty()) GTEST_SKIP() << "no built game program";
        if (access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "xdotool is not installed";
        std::string why;
        ASSERT_TRUE(game.LayOut(runDir, &why)) << why;
    }
    bool WaitFor(const std::string& text, int tenthsOfSeconds) {
        return child.WaitForErrors(text, std::chrono::milliseconds(tenthsOfSeconds * 100));
    }

    testsupport::GameRun game{"oru_rwin_input"};
    std::string program, runDir;
    testsupport::Child child;
};

TEST_F(RWinRealInput, AClickOnTheGameWindowArrivesAtTheRootWindow) {
    ASSERT_TRUE(testsupport::EnsureDisplay("800x600x24")) << "no X server";
    testsupport::ChildOptions options = game.Options();
    options.unsetEnv = {"ORU_HEADLESS", "SDL_VIDEODRIVER"};
    options.setEnv.insert(options.setEnv.end(), {{"ORU_DIALOG_DEFAULTS", "1"}, {"ORU_TRACE_INPUT", "1"}});
    ASSERT_TRUE(child.Start(program, {}, options)) << program;
    ASSERT_TRUE(WaitFor("main state 2\n", 300)) << child.Errors();
    usleep(300 * 1000);

    // Press and release the left button over the game window, by its title.
    testsupport::ChildResult ids = testsupport::RunProgram("xdotool", {"search", "--name", ORU_PRODUCT_TITLE});
    ASSERT_EQ(ids.exitCode, 0);
    std::string window = ids.out.substr(0, ids.out.find('\n'));
    ASSERT_FALSE(window.empty());
    ASSERT_EQ(testsupport::RunProgram("xdotool", {"mousemove", "--window", window, "600", "87", "click", "1"}).exitCode,
              0);

    // The press and the release reach the toolkit's window under the point
    // clicked (the front end's screens cover the root), at that point.
    bool down = WaitFor("rwin: message 105 to window ", 100);
    bool up = WaitFor("rwin: message 106 to window ", 100);
    std::string console = child.Errors();
    EXPECT_TRUE(down) << console;
    EXPECT_TRUE(up) << console;
    size_t press = console.find("rwin: message 105 to window ");
    ASSERT_NE(press, std::string::npos) << console;
    EXPECT_NE(console.substr(press, console.find('\n', press) - press).find(" at 600,87"), std::string::npos)
        << console;

    child.Signal(SIGTERM);
    EXPECT_EQ(child.Wait(std::chrono::seconds(30)).exitCode, 0);
}

}  // namespace
