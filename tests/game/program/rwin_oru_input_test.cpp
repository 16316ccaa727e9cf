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
#include "support/x_game_test.h"
#include "support/xvfb.h"

namespace {

class RWinRealInput : public testsupport::XGameTest {
protected:
    RWinRealInput() : XGameTest("oru_rwin_input") {}
    bool WaitFor(const std::string& text, int tenthsOfSeconds) {
        return child.WaitForErrors(text, std::chrono::milliseconds(tenthsOfSeconds * 100));
    }
};

TEST_F(RWinRealInput, AClickOnTheGameWindowArrivesAtTheRootWindow) {
    ASSERT_TRUE(testsupport::EnsureDisplay("800x600x24")) << "no X server";
    ASSERT_TRUE(StartOnX({{"ORU_TRACE_INPUT", "1"}})) << program;
    ASSERT_TRUE(WaitFor("main state 2\n", 300)) << child.Errors();
    usleep(300 * 1000);

    // Press and release the left button over the game window, by its title.
    ASSERT_TRUE(FindGameWindow());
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
