// The game opens on its main menu in an X window; the player opens the
// options, turns on "skip movies", presses OK and quits through the menu's
// Quit button, all through real mouse clicks (xdotool). The setting must be
// in the saved profile afterwards. A picture of the main menu is kept in the
// build folder (test-output/oru_main_menu.png) for a person to look at.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "shared/data/playerprofile.h"
#include "support/child_process.h"
#include "support/x_game_test.h"
#include "support/xvfb.h"

namespace {

// Where things are in an 800 x 600 client area: the main menu's panel of
// buttons sits at (0, 200), each button 256 x 48 centred in its 400 width;
// the options window (800 x 540) is centred, its Game Play page at (120, 132).
struct Point {
    int x, y;
};
constexpr Point kOptionsButton = {200, 200 + 159 + 24};
constexpr Point kQuitButton = {200, 200 + 318 + 24};
constexpr int kOptionsTop = (600 - 540) / 2;
constexpr Point kSkipMoviesBox = {120 + 10 + 10, kOptionsTop + 132 + 130 + 10};
constexpr Point kOkButton = {(800 - 204) / 8 + 102, kOptionsTop + 478 + 16};

class OruMainMenu : public testsupport::XGameTest {
protected:
    OruMainMenu() : XGameTest("oru_main_menu") {}
    bool WaitFor(const std::string& text, int tenthsOfSeconds) {
        return child.WaitForErrors(text, std::chrono::milliseconds(tenthsOfSeconds * 100));
    }
    // A left click at a point of the game window's client area.
    void ClickAt(Point p) {
        ASSERT_EQ(testsupport::RunProgram("xdotool", {"mousemove", "--window", window, std::to_string(p.x),
                                                      std::to_string(p.y), "click", "1"})
                      .exitCode,
                  0);
    }
    // Moves the pointer onto a point until the toolkit's trace says the window
    // with this id is under it: windows slide into place, slower on a busy
    // machine, and a click before they arrive would land elsewhere.
    bool HoverReaches(Point p, int id) {
        std::string wanted = "(id " + std::to_string(id) + ") at";
        for (int tries = 0; tries < 100; tries++) {
            size_t seen = child.Errors().size();
            int y = p.y + (tries & 1);  // a pointer that stands still sends no move
            testsupport::RunProgram("xdotool",
                                    {"mousemove", "--window", window, std::to_string(p.x), std::to_string(y)});
            usleep(100 * 1000);
            std::string console = child.Errors();
            size_t at = console.rfind("rwin: message 103 ");
            if (at != std::string::npos && at >= seen) {
                std::string line = console.substr(at, console.find('\n', at) - at);
                if (line.find(wanted) != std::string::npos) return true;
            }
        }
        return false;
    }
    // The toolkit's trace names the window a release (message 106) reached by its id.
    bool PressReached(int id) {
        std::string wanted = "(id " + std::to_string(id) + ") at";
        for (int tries = 0; tries < 50; tries++) {
            std::string console = child.Errors();
            for (size_t at = console.find("rwin: message 106 "); at != std::string::npos;
                 at = console.find("rwin: message 106 ", at + 1)) {
                std::string line = console.substr(at, console.find('\n', at) - at);
                if (line.find(wanted) != std::string::npos) return true;
            }
            usleep(100 * 1000);
        }
        return false;
    }
};

TEST_F(OruMainMenu, OptionsAreKeptInTheProfileAndQuitEndsTheGame) {
    ASSERT_TRUE(testsupport::EnsureDisplay("800x600x24")) << "no X server";
    ASSERT_TRUE(StartOnX({{"ORU_TRACE_INPUT", "1"}})) << program;
    ASSERT_TRUE(WaitFor("main state 2\n", 300)) << child.Errors();
    sleep(1);  // the first frames of the menu

    ASSERT_TRUE(FindGameWindow());

    std::filesystem::path shots = testsupport::BuildFolder() / "test-output";
    std::filesystem::create_directories(shots);
    std::string shot = (shots / "oru_main_menu.png").string();
    EXPECT_EQ(testsupport::RunProgram("import", {"-window", window, shot}).exitCode, 0);
    EXPECT_TRUE(std::filesystem::exists(shot));

    ASSERT_TRUE(HoverReaches(kOptionsButton, 11)) << child.Errors();
    ClickAt(kOptionsButton);
    ASSERT_TRUE(PressReached(11)) << child.Errors();
    ASSERT_TRUE(HoverReaches(kSkipMoviesBox, 7)) << child.Errors();  // the window slides in from the top
    ClickAt(kSkipMoviesBox);
    ASSERT_TRUE(PressReached(7)) << child.Errors();
    ASSERT_TRUE(HoverReaches(kOkButton, 1000)) << child.Errors();
    ClickAt(kOkButton);
    ASSERT_TRUE(PressReached(1000)) << child.Errors();
    ASSERT_TRUE(HoverReaches(kQuitButton, 5)) << child.Errors();  // the menu's buttons slide in again
    ClickAt(kQuitButton);
    ASSERT_TRUE(PressReached(5)) << child.Errors();

    testsupport::ChildResult end = child.Wait(std::chrono::seconds(30));
    EXPECT_FALSE(end.timedOut) << child.Errors();
    EXPECT_EQ(end.exitCode, 0) << child.Errors();

    std::ifstream in(game.Data() + "/Profile00.ppr", std::ios::binary);
    ASSERT_TRUE(in) << "no saved profile";
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    static PlayerProfile profile;
    ASSERT_EQ(playerprofile_ReadBuffer(&profile, "Profile00.ppr", (const uint8_t*)bytes.data(), (int)bytes.size()), 1);
    EXPECT_TRUE(profile.optionsA & PLAYERPROFILE_SKIP_MOVIES);
}

}  // namespace
