// The single-player screens in the game program, driven only by xdotool
// clicks and keys in an X window: the main menu's Single Player button opens
// the single-player column, whose Quick Mission and campaign buttons open
// their screens, and Escape walks back from each to the main menu, where
// Quit ends the game. Online and Local Network are drawn disabled: clicking
// them keeps the main menu. Screenshots of each screen are kept in the build
// folder's test-output for a person to look at. Skips without the built
// game program or xdotool's X tools.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "support/child_process.h"
#include "support/x_game_test.h"
#include "support/xvfb.h"

namespace {

// The main menu and the single-player column share their layout in an
// 800 x 600 client area: a button panel at (0, 200), buttons 256 x 48
// centred in its 400 width.
struct Point {
    int x, y;
};
constexpr Point Column(int y) { return {200, 200 + y + 24}; }
constexpr Point kSinglePlayer = Column(0), kOnline = Column(53), kNetwork = Column(106), kQuit = Column(318);
constexpr Point kCampaign0 = Column(53), kQuickMission = Column(212), kBack = Column(318);

class OruSinglePlayer : public testsupport::XGameTest {
protected:
    OruSinglePlayer() : XGameTest("oru_single_player") {}
    void ClickAt(Point p) {
        ASSERT_EQ(testsupport::RunProgram("xdotool", {"mousemove", "--window", window, std::to_string(p.x),
                                                      std::to_string(p.y), "click", "1"})
                      .exitCode,
                  0);
    }
    void Key(const char* key) {
        ASSERT_EQ(testsupport::RunProgram("xdotool", {"key", "--window", window, key}).exitCode, 0);
    }
    // The pointer onto a point until the toolkit's trace names the window with this id under it.
    bool HoverReaches(Point p, int id) {
        std::string wanted = "(id " + std::to_string(id) + ") at";
        for (int tries = 0; tries < 100; tries++) {
            size_t seen = child.Errors().size();
            int y = p.y + (tries & 1);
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
    // Clicks a button once it is under the pointer; true when its release was traced.
    bool Press(Point p, int id) {
        if (!HoverReaches(p, id)) return false;
        size_t seen = child.Errors().size();
        ClickAt(p);
        std::string wanted = "(id " + std::to_string(id) + ") at";
        for (int tries = 0; tries < 50; tries++) {
            std::string console = child.Errors();
            for (size_t at = console.find("rwin: message 106 ", seen); at != std::string::npos;
                 at = console.find("rwin: message 106 ", at + 1))
                if (console.substr(at, console.find('\n', at) - at).find(wanted) != std::string::npos) return true;
            usleep(100 * 1000);
        }
        return false;
    }
    void Shot(const char* name) {
        std::filesystem::path shots = testsupport::BuildFolder() / "test-output";
        std::filesystem::create_directories(shots);
        testsupport::RunProgram("import", {"-window", window, (shots / name).string()});
    }
};

TEST_F(OruSinglePlayer, EscapeWalksBackFromEveryScreenAndQuitEnds) {
    ASSERT_TRUE(testsupport::EnsureDisplay("800x600x24")) << "no X server";
    ASSERT_TRUE(StartOnX({{"ORU_TRACE_INPUT", "1"}, {"ORU_TRACE_STATES", "1"}})) << program;
    ASSERT_TRUE(child.WaitForErrors("front end drawn\n", std::chrono::seconds(30))) << child.Errors();
    ASSERT_TRUE(FindGameWindow());
    Shot("oru_sp_main_menu.png");

    // Online and Local Network lead nowhere yet: the main menu stays, no box opens.
    for (Point p : {kOnline, kNetwork}) {
        ClickAt(p);
        usleep(300 * 1000);
    }
    EXPECT_TRUE(HoverReaches(kQuit, 5)) << "the main menu is still there\n" << child.Errors();

    // Into the column, on to the quick mission screen, back with Escape twice.
    ASSERT_TRUE(Press(kSinglePlayer, 9)) << child.Errors();
    ASSERT_TRUE(HoverReaches(kQuickMission, 85)) << child.Errors();
    Shot("oru_sp_column.png");
    ASSERT_TRUE(Press(kQuickMission, 85)) << child.Errors();
    sleep(1);
    Shot("oru_sp_quick_mission.png");
    Key("Escape");
    ASSERT_TRUE(HoverReaches(kCampaign0, 23)) << "back on the column\n" << child.Errors();
    // A campaign without a Kest opens the create screen; Escape comes back.
    ASSERT_TRUE(Press(kCampaign0, 23)) << child.Errors();
    sleep(1);
    Shot("oru_sp_create_kest.png");
    Key("Escape");
    ASSERT_TRUE(HoverReaches(kBack, 6)) << "back on the column\n" << child.Errors();
    Key("Escape");
    ASSERT_TRUE(Press(kQuit, 5)) << "back on the main menu\n" << child.Errors();

    testsupport::ChildResult end = child.Wait(std::chrono::seconds(30));
    EXPECT_FALSE(end.timedOut) << child.Errors();
    EXPECT_EQ(end.exitCode, 0) << child.Errors();
    EXPECT_EQ(child.Errors().find("mission start:"), std::string::npos) << "no mission was started";
}

}  // namespace
