// The main menu's Intro button plays the demo intro in the game's X window:
// it fills the window's width, Escape ends it and brings the menu back, and
// left alone it plays to its last frame. The movie trace says what happened;
// pictures of the movie and of the menu after it are kept in the build
// folder (test-output/oru_movie_*.png) for a person to look at.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/x_game_test.h"
#include "support/xvfb.h"

namespace {

// The main menu's button panel sits at (0, 200) of the 800 x 600 client
// area, each button 256 x 48 centred in its 400 width.
struct Point {
    int x, y;
};
constexpr Point kIntroButton = {200, 200 + 212 + 24};
constexpr Point kQuitButton = {200, 200 + 318 + 24};
constexpr int kIntroId = 22, kQuitId = 5;

class OruMovie : public testsupport::XGameTest {
protected:
    OruMovie() : XGameTest("oru_movie") {}
    bool WaitFor(const std::string& text, int seconds) {
        return child.WaitForErrors(text, std::chrono::seconds(seconds));
    }
    void ClickAt(Point p) {
        ASSERT_EQ(testsupport::RunProgram("xdotool", {"mousemove", "--window", window, std::to_string(p.x),
                                                      std::to_string(p.y), "click", "1"})
                      .exitCode,
                  0);
    }
    bool HoverReaches(Point p, int id) { return XGameTest::HoverReaches(p.x, p.y, id); }
    void Shoot(const char* name) {
        std::filesystem::path shots = testsupport::BuildFolder() / "test-output";
        std::filesystem::create_directories(shots);
        testsupport::RunProgram("import", {"-window", window, (shots / name).string()});
    }
    // Starts the game, waits for the menu and clicks Intro.
    void StartIntro() {
        ASSERT_TRUE(testsupport::EnsureDisplay("800x600x24")) << "no X server";
        ASSERT_TRUE(StartOnX({{"ORU_TRACE_INPUT", "1"}, {"ORU_TRACE_MOVIES", "1"}})) << program;
        ASSERT_TRUE(WaitFor("main state 2\n", 30)) << child.Errors();
        ASSERT_TRUE(FindGameWindow());
        ASSERT_TRUE(HoverReaches(kIntroButton, kIntroId)) << child.Errors();
        ClickAt(kIntroButton);
        ASSERT_TRUE(WaitFor("movie open Intro.bik 640x480 300 frames 25 fps ", 20)) << child.Errors();
    }
    void QuitThroughTheMenu() {
        ASSERT_TRUE(HoverReaches(kQuitButton, kQuitId)) << "the menu is back: " << child.Errors();
        ClickAt(kQuitButton);
        testsupport::ChildResult end = child.Wait(std::chrono::seconds(30));
        EXPECT_FALSE(end.timedOut) << child.Errors();
        EXPECT_EQ(end.exitCode, 0) << child.Errors();
    }
};

bool Dark(uint32_t rgb) { return (rgb >> 16 & 0xFF) < 16 && (rgb >> 8 & 0xFF) < 16 && (rgb & 0xFF) < 16; }

TEST_F(OruMovie, IntroFillsTheWindowAndEscapeBringsTheMenuBack) {
    StartIntro();
    if (HasFatalFailure()) return;
    sleep(2);
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    ASSERT_TRUE(GrabWindow(&pixels, &width, &height));
    Shoot("oru_movie_playing.png");
    // The 4:3 movie scaled to the 800 x 600 window: its flight over the map,
    // never black, reaches both sides and the bottom, with the sky (blue well
    // above red) along its top.
    auto at = [&](int x, int y) { return pixels[(size_t)y * width + x]; };
    for (int y : {height / 4, height / 2, height - 3})
        for (int x : {2, width / 2, width - 3}) EXPECT_FALSE(Dark(at(x, y))) << x << "," << y;
    for (int x : {3, width / 2, width - 4})
        EXPECT_GT((int)(at(x, 3) & 0xFF), (int)(at(x, 3) >> 16 & 0xFF) + 40) << "sky at " << x;

    // The key goes to the focused window, as a player's does.
    ASSERT_EQ(testsupport::RunProgram("xdotool", {"key", "Escape"}).exitCode, 0);
    ASSERT_TRUE(WaitFor("movie end Intro.bik frame=", 20)) << child.Errors();
    ASSERT_TRUE(WaitFor("\n", 1));
    std::string console = child.Errors();
    size_t end = console.find("movie end Intro.bik frame=");
    std::string line = console.substr(end, console.find('\n', end) - end);
    EXPECT_NE(line.find(" reason=escape"), std::string::npos) << line;
    EXPECT_EQ(line.find("frame=300 "), std::string::npos) << "ended early: " << line;
    sleep(1);
    Shoot("oru_movie_menu_after.png");
    ASSERT_TRUE(GrabWindow(&pixels, &width, &height));
    EXPECT_FALSE(Dark(at(200, 436))) << "the Intro button is drawn again";
    QuitThroughTheMenu();
}

TEST_F(OruMovie, IntroLeftAlonePlaysToItsLastFrame) {
    StartIntro();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(WaitFor("movie end Intro.bik frame=300 reason=last\n", 40)) << child.Errors();
    QuitThroughTheMenu();
}

}  // namespace
