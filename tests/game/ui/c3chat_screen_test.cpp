// The chat window in the running game: the program starts the demo map
// under Xvfb; Alt+C opens the chat window with the keys in its line, and
// "hello" with Enter draws the local player's chat line in the window's list
// in its message colour (0x135202) on the window's parchment, where it can be
// read: the list shows the parchment, not a dark square. Pictures of the
// window are kept in the build's screenshots folder.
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

class C3ChatScreen : public testsupport::XGameTest {
protected:
    C3ChatScreen() : XGameTest("oru_chat_screen") {}
    // The game window's pixels (0xRRGGBB), kept as a picture too.
    bool Grab(const std::string& name) {
        if (!GrabWindow(&pixels, &width, &height)) return false;
        KeepPicture(name, pixels, width, height);
        return true;
    }
    // The chat window's rectangle: the rows of the top part of the screen,
    // where the chat window opens by default, that hold at least 200
    // pixels of its parchment (0xE0CCA0; the tiles' seams cut it into
    // pieces), and the columns of those pixels; the world's own pixels
    // never take that colour.
    bool ListRect(int* x0, int* y0, int* x1, int* y1) const {
        *x0 = width, *y0 = height, *x1 = -1, *y1 = -1;
        for (int y = 0; y < height && y < 300; y++) {
            int n = 0, left = width, right = -1;
            for (int x = 0; x < width && x < 700; x++) {
                if (pixels[(size_t)y * width + x] != kParchment) continue;
                n++;
                if (x < left) left = x;
                right = x;
            }
            if (n < 200) continue;
            if (left < *x0) *x0 = left;
            if (right > *x1) *x1 = right;
            if (y < *y0) *y0 = y;
            if (y > *y1) *y1 = y;
        }
        return *x1 - *x0 > 100 && *y1 - *y0 > 20;
    }
    // Pixels inside the rectangle that are not the parchment: the tiles'
    // seams, the list's frame and the text of its lines.
    int TextPixels(int x0, int y0, int x1, int y1) const {
        int n = 0;
        for (int y = y0; y <= y1 && y < height; y++)
            for (int x = x0; x <= x1 && x < width; x++) n += pixels[(size_t)y * width + x] != kParchment;
        return n;
    }
    // Pixels inside the rectangle near a colour.
    int Coloured(int x0, int y0, int x1, int y1, uint32_t colour) const {
        int n = 0;
        for (int y = y0; y <= y1 && y < height; y++)
            for (int x = x0; x <= x1 && x < width; x++) {
                uint32_t p = pixels[(size_t)y * width + x];
                int d = 0;
                for (int shift : {0, 8, 16}) d += abs((int)((p >> shift) & 0xFF) - (int)((colour >> shift) & 0xFF));
                n += d < 60;
            }
        return n;
    }
    static constexpr uint32_t kParchment = 0xE0CCA0;
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
};

TEST_F(C3ChatScreen, AltCOpensTheChatAndEnterShowsTheLine) {
    ASSERT_TRUE(testsupport::EnsureDisplay("800x600x24")) << "no X server";
    ASSERT_TRUE(StartOnX({{"ORU_DEV_START_MAP", "Twin Fords.bms"}, {"ORU_TRACE_CAMERA", "1"}})) << program;
    ASSERT_TRUE(child.WaitForErrors("camera ", std::chrono::seconds(60))) << child.Errors();
    usleep(800 * 1000);
    ASSERT_TRUE(FindGameWindow());
    testsupport::RunProgram("xdotool", {"windowactivate", "--sync", window});
    ASSERT_TRUE(Grab("chat_before"));
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    EXPECT_FALSE(ListRect(&x0, &y0, &x1, &y1)) << "the chat window starts hidden";
    ASSERT_EQ(testsupport::RunProgram("xdotool", {"key", "alt+c"}).exitCode, 0);
    // Until one picture shows the chat window with its list.
    bool open = false;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    do {
        ASSERT_TRUE(Grab("chat_open"));
        open = ListRect(&x0, &y0, &x1, &y1);
        if (!open) usleep(250 * 1000);
    } while (!open && std::chrono::steady_clock::now() < until);
    ASSERT_TRUE(open) << "Alt+C shows the chat window with its list";
    int before = TextPixels(x0, y0, x1, y1);
    ASSERT_EQ(testsupport::RunProgram("xdotool", {"type", "--delay", "60", "hello"}).exitCode, 0);
    ASSERT_EQ(testsupport::RunProgram("xdotool", {"key", "Return"}).exitCode, 0);
    // Until one picture shows the line in the list in its colour: the typed
    // letters in the edit line are text too, drawn before Enter is handled,
    // so more text alone does not yet mean the line is there.
    int text = 0, coloured = 0;
    until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    do {
        ASSERT_TRUE(Grab("chat_hello"));
        bool shown = ListRect(&x0, &y0, &x1, &y1);
        text = shown ? TextPixels(x0, y0, x1, y1) : 0;
        coloured = shown ? Coloured(x0, y0, x1, y1, 0x135202) : 0;
        if (coloured <= 20) usleep(250 * 1000);
    } while (coloured <= 20 && std::chrono::steady_clock::now() < until);
    EXPECT_GT(text, before + 20) << "the chat line is drawn in the list";
    // A chat line from the local player is a system-coloured line.
    EXPECT_GT(coloured, 20) << "the line shows in its colour on the parchment";

    child.Signal(SIGTERM);
    EXPECT_EQ(child.Wait(std::chrono::seconds(30)).exitCode, 0);
}

}  // namespace
