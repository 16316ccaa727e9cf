// The game opens on its main menu in an X window; the player opens the
// options, turns on "skip movies", presses OK and quits through the menu's
// Quit button, all through real mouse clicks (xdotool). The setting must be
// in the saved profile afterwards. A picture of the main menu is kept in the
// build folder (test-output/oru_main_menu.png) for a person to look at.
// Started from a copy of the whole runnable folder, as a fresh clone's first
// run has it, the menu is drawn with its pictures and font sheets.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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
    bool HoverReaches(Point p, int id) { return XGameTest::HoverReaches(p.x, p.y, id); }
    bool PressReached(int id) { return ReleaseReached(id, 0); }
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

// The runnable folder copied whole (programs, module and data) to a folder
// of its own outside the build tree, as a fresh clone's first run lays it
// out, and the game started from there with no data folder named: the main
// menu is drawn from the folder's own pictures (the logo, the button strip)
// and font sheets (the captions, their hot-key letters red), and the start
// reports nothing.
TEST_F(OruMainMenu, IsDrawnFromACopyOfTheRunFolder) {
    ASSERT_TRUE(testsupport::EnsureDisplay("800x600x24")) << "no X server";
    std::string folder = game / "fresh";
    std::error_code ec;
    std::filesystem::copy(runDir, folder, std::filesystem::copy_options::recursive, ec);
    ASSERT_FALSE(ec) << ec.message();
    std::filesystem::remove(folder + "/errors.txt");
    program = folder + "/ORU";
    ASSERT_TRUE(StartOnX({}, {"ORU_DATA"})) << program;
    ASSERT_TRUE(WaitFor("front end drawn\n", 300)) << child.Errors();
    ASSERT_TRUE(FindGameWindow());

    constexpr uint32_t kGold = 0xC8A060;    // the pictures' borders
    constexpr uint32_t kLogo = 0x241B12;    // the logo's face over black
    constexpr uint32_t kButton = 0x4F361A;  // the button's face over black
    constexpr uint32_t kHotKey = 0xFF0000;  // a caption's hot-key letter
    auto near = [](uint32_t a, uint32_t b) {
        for (int s = 0; s < 24; s += 8)
            if (abs((int)((a >> s) & 0xFF) - (int)((b >> s) & 0xFF)) > 24) return false;
        return true;
    };
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    auto at = [&](int x, int y) { return pixels[(size_t)y * (size_t)width + (size_t)x]; };
    // The first frames come a moment after the front end is entered.
    bool drawn = false;
    for (int tries = 0; tries < 50 && !drawn; tries++) {
        if (tries) usleep(100 * 1000);
        drawn = GrabWindow(&pixels, &width, &height) && width == 800 && height == 600 && near(at(20, 90), kGold);
    }
    ASSERT_TRUE(drawn) << width << " x " << height << "\n" << child.Errors();

    // The logo (360 x 180, centred in the menu's 400) from FE_LOGO_ALPHA.tga.
    EXPECT_TRUE(near(at(200, 0), kGold)) << std::hex << at(200, 0);
    EXPECT_TRUE(near(at(200, 90), kLogo)) << std::hex << at(200, 90);
    EXPECT_EQ(at(390, 90), 0u) << "right of the logo";
    // The seven buttons (256 x 48, 53 apart from y 200) from button_long_alpha.tga,
    // every one enabled (Local Network's game browser is built).
    for (int button = 0; button < 7; button++) {
        SCOPED_TRACE("button " + std::to_string(button));
        int top = 200 + 53 * button;
        uint32_t gold = kGold, face = kButton;
        EXPECT_TRUE(near(at(72, top + 24), gold)) << std::hex << at(72, top + 24);
        EXPECT_TRUE(near(at(200, top), gold)) << std::hex << at(200, top);
        EXPECT_TRUE(near(at(80, top + 24), face)) << std::hex << at(80, top + 24);
        int red = 0;
        for (int y = top + 12; y < top + 36; y++)
            for (int x = 100; x < 300; x++) red += near(at(x, y), kHotKey);
        EXPECT_GT(red, 8) << "the caption's hot-key letter";
    }
    EXPECT_EQ(at(200, 200 + 53 * 6 + 52), 0u) << "below the buttons";
    // Right of the menu the faction's scene stands: its lit models.
    int scene = 0;
    for (int y = 260; y < 580; y++)
        for (int x = 440; x < 780; x++) {
            uint32_t c = at(x, y);
            scene += (int)(c >> 16 & 0xFF) + (int)(c >> 8 & 0xFF) + (int)(c & 0xFF) > 60;
        }
    EXPECT_GT(scene, 2000) << "the menu scene's models right of the menu";

    child.Signal(SIGTERM);
    testsupport::ChildResult end = child.Wait(std::chrono::seconds(30));
    EXPECT_EQ(end.exitCode, 0) << child.Errors();
    EXPECT_FALSE(std::filesystem::exists(folder + "/errors.txt")) << child.Errors();
}

}  // namespace
