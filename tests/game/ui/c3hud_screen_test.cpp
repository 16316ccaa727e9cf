// The HUD in the running game: the program starts the demo map under Xvfb
// with the HUD trace on. The HUD's windows are drawn over the view (the
// portrait window's corner is not the view's black), holding the C key
// hides them, and the game's ordinary end (SIGTERM) ends the mission, which
// writes every layout record: the trace shows the stats window's. Pictures
// of the window are kept in the build's screenshots folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/x_game_test.h"
#include "support/xvfb.h"

namespace {

class C3HudScreen : public testsupport::XGameTest {
protected:
    C3HudScreen() : XGameTest("oru_hud_screen") {}
    // The pixel at (x, y) of the game window (0xRRGGBB), kept as a picture too.
    uint32_t Grab(const std::string& name, int x, int y) {
        std::vector<uint32_t> pixels;
        int w = 0, h = 0;
        if (!GrabWindow(&pixels, &w, &h) || x >= w || y >= h) return 0xFFFFFFFF;
        KeepPicture(name, pixels, w, h);
        height = h;
        return pixels[(size_t)y * w + x] & 0xFFFFFF;
    }
    int height = 0;
};

TEST_F(C3HudScreen, TheHudShowsHidesWithCAndIsSavedAtTheEnd) {
    ASSERT_TRUE(testsupport::EnsureDisplay("800x600x24")) << "no X server";
    ASSERT_TRUE(StartOnX({{"ORU_DEV_START_MAP", "Twin Fords.bms"}, {"ORU_TRACE_HUD", "1"}, {"ORU_TRACE_CAMERA", "1"}}))
        << program;
    ASSERT_TRUE(child.WaitForErrors("camera ", std::chrono::seconds(60))) << child.Errors();
    ASSERT_TRUE(FindGameWindow());
    // Inside the portrait window, at the bottom left in the default layout:
    // pictures are taken until it is drawn (the window is black before the
    // first frame).
    constexpr uint32_t kNoPicture = 0xFFFFFFFF;
    uint32_t shown = kNoPicture;
    for (int i = 0; i < 150 && (shown == 0 || shown == kNoPicture); i++) {
        usleep(200 * 1000);
        Grab("hud_start", 0, 0);
        if (height > 200) shown = Grab("hud_start", 10, height - 10);
    }
    ASSERT_GT(height, 200);
    ASSERT_NE(shown, kNoPicture);
    EXPECT_NE(shown, 0u) << "the portrait window is drawn";

    testsupport::RunProgram("xdotool", {"windowactivate", "--sync", window});
    ASSERT_EQ(testsupport::RunProgram("xdotool", {"keydown", "c"}).exitCode, 0);
    uint32_t hidden = shown;
    for (int i = 0; i < 100 && (hidden == shown || hidden == kNoPicture); i++) {
        usleep(100 * 1000);
        hidden = Grab("hud_c_held", 10, height - 10);
    }
    ASSERT_EQ(testsupport::RunProgram("xdotool", {"keyup", "c"}).exitCode, 0);
    EXPECT_NE(hidden, shown) << "holding C hides the HUD";

    child.Signal(SIGTERM);
    EXPECT_EQ(child.Wait(std::chrono::seconds(30)).exitCode, 0);
    EXPECT_NE(child.Errors().find("hud 4 valid=1 "), std::string::npos) << child.Errors();
}

}  // namespace
