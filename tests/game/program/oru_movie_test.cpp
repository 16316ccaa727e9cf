// The main menu's Intro button plays the demo intro in the game's X window:
// it fills the window's width, Escape ends it and brings the menu back, and
// left alone it plays to its last frame. The movie trace says what happened;
// pictures of the movie and of the menu after it are kept in the build
// folder (test-output/oru_movie_*.png) for a person to look at.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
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

// The start-up movies end early on a key or a click, as a person ends them:
// the program starts without the fast start, and while the maker's logo
// (and then the intro) plays, Escape or a click of the mouse over the
// window ends it; the movie trace gives the reason. The logo jumps to its
// last frame when it ends (its closing picture), so its reason alone tells
// an early end from one left to run.
TEST_F(OruMovie, AStartUpMovieEndsOnAKeyOrAClick) {
    ASSERT_TRUE(testsupport::EnsureDisplay("800x600x24")) << "no X server";
    struct Case {
        const char* movie;
        const char* by;  // "key" (Escape) or "click"
        const char* reason;
    };
    const Case cases[] = {
        {"Hdg_logo.bik", "key", "escape"}, {"Hdg_logo.bik", "click", "click"}, {"intro.bik", "click", "click"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.movie) + " by " + c.by);
        testsupport::GameRun run{"oru_movie_start"};
        std::string why;
        ASSERT_TRUE(run.LayOut(runDir, &why)) << why;
        testsupport::ChildOptions options = run.Options();
        options.unsetEnv = {"ORU_HEADLESS", "SDL_VIDEODRIVER", "ORU_FAST_START"};
        options.setEnv.erase(std::remove_if(options.setEnv.begin(), options.setEnv.end(),
                                            [](const auto& s) { return s.first == "ORU_FAST_START"; }),
                             options.setEnv.end());
        options.setEnv.emplace_back("ORU_DIALOG_DEFAULTS", "1");
        options.setEnv.emplace_back("ORU_TRACE_MOVIES", "1");
        testsupport::Child player;
        ASSERT_TRUE(player.Start(program, {}, options)) << program;
        const std::string opened = std::string("movie open ") + c.movie + " ";
        ASSERT_TRUE(player.WaitForErrors(opened, std::chrono::seconds(60))) << player.Errors();
        ASSERT_TRUE(FindGameWindow());
        // Over the window, where a person's pointer and keys go.
        std::vector<std::string> words = {"mousemove", "--window", window, "400", "300"};
        if (std::string(c.by) == "click") words.insert(words.end(), {"click", "1"});
        ASSERT_EQ(testsupport::RunProgram("xdotool", words).exitCode, 0);
        if (std::string(c.by) == "key") {
            ASSERT_EQ(testsupport::RunProgram("xdotool", {"key", "Escape"}).exitCode, 0);
        }
        const std::string ended = std::string("movie end ") + c.movie + " frame=";
        ASSERT_TRUE(player.WaitForErrors(ended, std::chrono::seconds(30))) << player.Errors();
        // The trace line whole.
        std::string console;
        size_t at = std::string::npos;
        for (int i = 0; i < 40; i++) {
            console = player.Errors();
            at = console.find(ended, console.find(opened));
            if (at != std::string::npos && console.find('\n', at) != std::string::npos) break;
            usleep(50 * 1000);
        }
        ASSERT_NE(at, std::string::npos) << console;
        std::string line = console.substr(at, console.find('\n', at) - at);
        EXPECT_NE(line.find(std::string(" reason=") + c.reason), std::string::npos) << line;
        player.Signal(SIGTERM);
        player.Wait(std::chrono::seconds(30));
    }
}

}  // namespace
