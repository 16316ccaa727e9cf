// The escape menu in the running game: the program starts the demo map under
// Xvfb with the frame lines on. Escape opens the menu over the view and the
// single-player game stops (no frame line follows for two seconds); Resume
// closes it and the frames go on; the menu's Options button opens the
// options window over it. Pictures of the window are kept in the build's
// screenshots folder and read back as pixels.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/x_game_test.h"
#include "support/xvfb.h"

namespace {

// Where the escape menu stands on an 800 x 600 screen: its 240 x 440
// backdrop centred, its buttons 128 x 32 in the middle column.
constexpr int kMenuX = (800 - 240) / 2, kMenuY = (600 - 440) / 2;
constexpr int kOptionsY = kMenuY + 175 + 16;  // stand-alone: save, load, then options
constexpr int kResumeY = kMenuY + 440 - 32 - 25 + 16;
// A point on the backdrop beside the buttons and below the title.
constexpr int kBackdropX = kMenuX + 30, kBackdropY = kMenuY + 250;

int Channel(uint32_t p, int c) { return (int)(p >> (16 - 8 * c)) & 255; }
bool Near(uint32_t a, uint32_t b, int tolerance) {
    for (int c = 0; c < 3; c++)
        if (std::abs(Channel(a, c) - Channel(b, c)) > tolerance) return false;
    return true;
}

class OruEscapeMenu : public testsupport::XGameTest {
protected:
    OruEscapeMenu() : XGameTest("oru_escape_menu") {}
    // The pixel at (x, y) of the game window (0xRRGGBB), the picture kept.
    uint32_t Grab(const std::string& name, int x, int y) {
        std::vector<uint32_t> pixels;
        int w = 0, h = 0;
        if (!GrabWindow(&pixels, &w, &h) || x >= w || y >= h) return 0xFFFFFFFF;
        KeepPicture(name, pixels, w, h);
        return pixels[(size_t)y * w + x] & 0xFFFFFF;
    }
    // Grabs until the pixel is (or is not) near the colour, up to the time;
    // the last pixel seen. A busy machine draws late.
    uint32_t GrabUntil(const std::string& name, int x, int y, uint32_t colour, bool near,
                       std::chrono::seconds timeout) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        uint32_t p = Grab(name, x, y);
        while (Near(p, colour, 48) != near && std::chrono::steady_clock::now() < deadline && child.Running()) {
            usleep(250 * 1000);
            p = Grab(name, x, y);
        }
        return p;
    }
    size_t FrameLines() {
        std::string out = child.Output();
        size_t n = 0;
        for (size_t at = out.find("frame "); at != std::string::npos; at = out.find("frame ", at + 1))
            n += at == 0 || out[at - 1] == '\n';
        return n;
    }
    // Waits up to the time for more frame lines than seen; the count.
    size_t WaitForFrames(size_t seen, std::chrono::seconds timeout) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        size_t n = FrameLines();
        while (n <= seen && std::chrono::steady_clock::now() < deadline && child.Running()) {
            usleep(50 * 1000);
            n = FrameLines();
        }
        return n;
    }
    void Key(const char* key) { testsupport::RunProgram("xdotool", {"key", "--window", window, key}); }
    void Click(int x, int y) {
        testsupport::RunProgram("xdotool", {"mousemove", "--window", window, std::to_string(x), std::to_string(y)});
        usleep(200 * 1000);
        testsupport::RunProgram("xdotool", {"click", "--window", window, "1"});
    }
};

TEST_F(OruEscapeMenu, EscapePausesBehindTheMenuResumeGoesOnAndOptionsOpenOverIt) {
    ASSERT_TRUE(testsupport::EnsureDisplay("800x600x24")) << "no X server";
    ASSERT_TRUE(StartOnX({{"ORU_DEV_START_MAP", "Twin Fords.bms"}, {"ORU_PRINT_FRAMES", "1"}})) << program;
    ASSERT_GT(WaitForFrames(20, std::chrono::seconds(90)), 20u) << child.Errors();
    ASSERT_TRUE(FindGameWindow());
    testsupport::RunProgram("xdotool", {"windowactivate", "--sync", window});
    uint32_t before = Grab("escape_before", kBackdropX, kBackdropY);
    // The menu bar's mini-map box (at the centre + 22) shows its own picture.
    uint32_t mapBox = Grab("escape_before", 400 + 22 + 8, 10);
    EXPECT_NE(mapBox, 0xFFFFFFu) << "the box is drawn with its picture, not as a blank quad";
    EXPECT_GT(Channel(mapBox, 2), Channel(mapBox, 0)) << std::hex << mapBox << ": the map box is blue";

    Key("Escape");
    uint32_t menu = GrabUntil("escape_menu", kBackdropX, kBackdropY, 0xD8C8A0, true, std::chrono::seconds(10));
    ASSERT_TRUE(Near(menu, 0xD8C8A0, 48)) << std::hex << menu << " (before: " << before << ")";
    usleep(300 * 1000);
    size_t stopped = FrameLines();
    usleep(2000 * 1000);
    EXPECT_EQ(FrameLines(), stopped) << "the game is paused behind the menu";

    Click(400, kResumeY);
    EXPECT_GT(WaitForFrames(stopped, std::chrono::seconds(10)), stopped) << "Resume lets the game go on";
    uint32_t resumed = GrabUntil("escape_resumed", kBackdropX, kBackdropY, 0xD8C8A0, false, std::chrono::seconds(10));
    EXPECT_FALSE(Near(resumed, 0xD8C8A0, 48)) << std::hex << resumed << ": the menu is gone";

    Key("Escape");
    ASSERT_TRUE(Near(GrabUntil("escape_menu_again", kBackdropX, kBackdropY, 0xD8C8A0, true, std::chrono::seconds(10)),
                     0xD8C8A0, 48));
    Click(400, kOptionsY);
    uint32_t options = GrabUntil("escape_options", kBackdropX, kBackdropY, 0xD8C8A0, false, std::chrono::seconds(10));
    EXPECT_FALSE(Near(options, 0xD8C8A0, 48)) << std::hex << options << ": the options window covers the menu";

    child.Signal(SIGTERM);
    EXPECT_EQ(child.Wait(std::chrono::seconds(30)).exitCode, 0);
}

}  // namespace
