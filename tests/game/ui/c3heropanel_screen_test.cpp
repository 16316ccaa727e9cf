// The hero panel in the running game: the program starts the demo map under
// Xvfb, where the player has a Kest and no Knights. In the default layout
// the panel stands at the top left below the menu bar (vertical, 68 pixels
// wide); its first health bar is a red 30 x 3 strip under the Kest's
// portrait, full at the start, and the two Knights' bars are not drawn.
// Pictures are polled until the panel shows, and kept in the build's
// screenshots folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/x_game_test.h"
#include "support/xvfb.h"

namespace {

class C3HeroPanelScreen : public testsupport::XGameTest {
protected:
    C3HeroPanelScreen() : XGameTest("oru_heropanel_screen") {}

    // The strongly red pixels of the panel's column (x below 68, under the
    // 20-pixel menu bar): their count and bounding box.
    struct Red {
        int count = 0, x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
        int Width() const { return x1 - x0 + 1; }
        int Height() const { return y1 - y0 + 1; }
    };
    Red FindRed() const {
        Red r;
        for (int y = 20; y < height && y < 200; y++)
            for (int x = 0; x < width && x < 68; x++) {
                uint32_t p = pixels[(size_t)y * width + x];
                int red = (int)(p >> 16) & 255, green = (int)(p >> 8) & 255, blue = (int)p & 255;
                if (red < 180 || green > 80 || blue > 80) continue;
                r.count++;
                if (x < r.x0) r.x0 = x;
                if (y < r.y0) r.y0 = y;
                if (x > r.x1) r.x1 = x;
                if (y > r.y1) r.y1 = y;
            }
        return r;
    }
    bool Grab(const std::string& name) {
        if (!GrabWindow(&pixels, &width, &height)) return false;
        KeepPicture(name, pixels, width, height);
        return true;
    }
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
};

TEST_F(C3HeroPanelScreen, TheKestsHealthBarIsAFullRedStripUnderItsPortrait) {
    ASSERT_TRUE(testsupport::EnsureDisplay("800x600x24")) << "no X server";
    ASSERT_TRUE(StartOnX({{"ORU_DEV_START_MAP", "Twin Fords.bms"}, {"ORU_TRACE_CAMERA", "1"}})) << program;
    ASSERT_TRUE(child.WaitForErrors("camera ", std::chrono::seconds(60))) << child.Errors();
    ASSERT_TRUE(FindGameWindow());
    // Until one picture shows the whole bar: the first pictures may be black
    // or the start-up picture.
    Red red;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    do {
        ASSERT_TRUE(Grab("heropanel"));
        red = FindRed();
        if (red.count == 90 && red.Width() == 30 && red.Height() == 3) break;
        usleep(300 * 1000);
    } while (std::chrono::steady_clock::now() < until);
    EXPECT_EQ(red.Width(), 30) << "a full bar: 30 pixels";
    EXPECT_EQ(red.Height(), 3);
    EXPECT_EQ(red.count, 90) << "one bar, the Kest's; no Knight has one";
    EXPECT_EQ(red.x0, 19) << "at the first bar's place in the vertical layout";
    EXPECT_EQ(red.y0, 20 + 55);

    child.Signal(SIGTERM);
    EXPECT_EQ(child.Wait(std::chrono::seconds(30)).exitCode, 0);
}

}  // namespace
