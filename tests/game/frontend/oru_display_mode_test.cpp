// The options window's Graphics page switching the display mode, tried as a
// new user would: the game program in an X window on a private X server of
// its own, larger than the game's window, that offers 1024 x 768 and 800 x 600
// beside its own size. The test adds those modes itself (with XRandR) and
// keeps its X connection open while the game runs: the server drops a mode
// when the client that added it leaves.
//
// Options, the Graphics tab, the mode list, its 1024 x 768 item and the mode
// OK button: the screen shows 1024 x 768 with the confirmation box; left
// unanswered, it shows 800 x 600 again after 15 seconds. The game runs full
// screen, so the mode is read from the server's output: with no window
// manager on the server, nothing resizes the full-screen window itself.
// Pictures of each step are kept in the build folder's screenshots.
//
// Skips without the built game program, xdotool's X tools, or a server
// whose output takes the modes.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/x_game_test.h"
#include "support/xvfb.h"

namespace {

using namespace std::chrono_literals;

struct Size {
    int width, height;
};

// Offers sizes as modes of the X server's first output for as long as the
// object lives. A size the output already has is left as it is.
class OfferedModes {
public:
    // False, with the reason, when the server has no output or refuses a mode.
    bool Offer(const std::vector<Size>& sizes, std::string* why) {
        display_ = XOpenDisplay(nullptr);
        if (!display_) return Fail(why, "no X connection");
        int event = 0, error = 0;
        if (!XRRQueryExtension(display_, &event, &error)) return Fail(why, "the X server has no RandR");
        Window root = DefaultRootWindow(display_);
        XRRScreenResources* resources = XRRGetScreenResources(display_, root);
        if (!resources || resources->noutput < 1) {
            if (resources) XRRFreeScreenResources(resources);
            return Fail(why, "the X server has no output");
        }
        RROutput output = resources->outputs[0];
        for (const Size& size : sizes) {
            bool known = false;
            for (int i = 0; i < resources->nmode; i++)
                known |= (int)resources->modes[i].width == size.width && (int)resources->modes[i].height == size.height;
            if (known) continue;
            std::string name = std::to_string(size.width) + "x" + std::to_string(size.height);
            XRRModeInfo info{};
            info.width = (unsigned)size.width;
            info.height = (unsigned)size.height;
            info.hTotal = (unsigned)size.width;
            info.vTotal = (unsigned)size.height;
            info.dotClock = (unsigned long)size.width * (unsigned long)size.height * 60;  // 60 Hz
            info.name = name.data();
            info.nameLength = (unsigned)name.size();
            RRMode mode = XRRCreateMode(display_, root, &info);
            if (!mode) {
                XRRFreeScreenResources(resources);
                return Fail(why, "the X server refused the mode " + name);
            }
            XRRAddOutputMode(display_, output, mode);
        }
        XRRFreeScreenResources(resources);
        XSync(display_, False);
        return true;
    }
    // The size of the mode the first output shows now; 0 x 0 when it shows none.
    Size Shown() const {
        Size size{0, 0};
        if (!display_) return size;
        XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display_, DefaultRootWindow(display_));
        if (!resources) return size;
        if (resources->noutput > 0) {
            XRROutputInfo* output = XRRGetOutputInfo(display_, resources, resources->outputs[0]);
            if (output && output->crtc) {
                if (XRRCrtcInfo* crtc = XRRGetCrtcInfo(display_, resources, output->crtc)) {
                    size = {(int)crtc->width, (int)crtc->height};
                    XRRFreeCrtcInfo(crtc);
                }
            }
            if (output) XRRFreeOutputInfo(output);
        }
        XRRFreeScreenResources(resources);
        return size;
    }
    // The root window's size.
    Size Screen() const {
        if (!display_) return {0, 0};
        return {DisplayWidth(display_, DefaultScreen(display_)), DisplayHeight(display_, DefaultScreen(display_))};
    }
    ~OfferedModes() {
        if (display_) XCloseDisplay(display_);
    }

private:
    static bool Fail(std::string* why, const std::string& reason) {
        if (why) *why = reason;
        return false;
    }
    Display* display_ = nullptr;
};

struct Point {
    int x, y;
};
// The options window (800 x 540) centred in the 800 x 600 game window: its
// Graphics tab (at 256, 55, 140 x 40); the page at (120, 132) with the mode
// list at (260, 190); the mode OK button, first of the row's four
// columns with a margin of 102, at y 478.
constexpr int kOptionsY = 30;
constexpr Point kOptions = {200, 200 + 159 + 24};
constexpr Point kGraphicsTab = {256 + 70, kOptionsY + 55 + 20};
constexpr int kModeListX = 120 + 260, kModeListY = kOptionsY + 132 + 190;
constexpr Point kModeOk = {102 + (800 - 204) / 8, kOptionsY + 478 + 16};
// The list takes its picture's width (200); its button is the 16 x 16 arrow
// 17 from its right edge, 2 from its top, and each item is as high.
constexpr Point kModeButton = {kModeListX + 200 - 17 + 8, kModeListY + 2 + 8};
constexpr Point kModeItem1024 = {kModeListX + 60, kModeListY + 16 + 16 + 8};

class OruDisplayMode : public testsupport::XGameTest {
protected:
    OruDisplayMode() : XGameTest("oru_display_mode") {}

    // The game window's size as the X server has it; 0 x 0 when unknown.
    Size WindowSize() {
        testsupport::ChildResult geometry = testsupport::RunProgram("xdotool", {"getwindowgeometry", window});
        Size size{0, 0};
        size_t at = geometry.out.find("Geometry: ");
        if (geometry.exitCode != 0 || at == std::string::npos ||
            sscanf(geometry.out.c_str() + at, "Geometry: %dx%d", &size.width, &size.height) != 2)
            return {0, 0};
        return size;
    }
    // Polls the window until it has the size (or the time is up), then
    // keeps a picture of it under the name. The window is moved to the
    // screen's corner first: the server's screen is larger than the game
    // window, which may start partly off it, and a grab shows only what is
    // on the screen.
    bool PollSize(const std::string& name, Size size, std::chrono::seconds timeout) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        bool ok = false;
        while (!ok && std::chrono::steady_clock::now() < deadline && child.Running()) {
            last = WindowSize();
            ok = last.width == size.width && last.height == size.height;
            if (!ok) usleep(100 * 1000);
        }
        testsupport::RunProgram("xdotool", {"windowmove", window, "0", "0"});
        std::vector<uint32_t> pixels;
        int w = 0, h = 0;
        usleep(300 * 1000);
        if (GrabWindow(&pixels, &w, &h)) KeepPicture(name, pixels, w, h);
        return ok;
    }
    // Whether the input trace shows a press (message 105) reaching the
    // window with this id after offset from of the program's errors.
    bool PressReached(int id, size_t from) {
        const std::string wanted = "(id " + std::to_string(id) + ") at";
        for (int tries = 0; tries < 100; tries++) {
            std::string console = child.Errors();
            for (size_t at = console.find("rwin: message 105 ", from); at != std::string::npos;
                 at = console.find("rwin: message 105 ", at + 1))
                if (console.substr(at, console.find('\n', at) - at).find(wanted) != std::string::npos) return true;
            usleep(100 * 1000);
        }
        return false;
    }
    // Polls the server's output until it shows a mode of the size (or the
    // time is up).
    bool PollShown(const OfferedModes& modes, Size size, std::chrono::seconds timeout) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        bool ok = false;
        while (!ok && std::chrono::steady_clock::now() < deadline && child.Running()) {
            last = modes.Shown();
            ok = last.width == size.width && last.height == size.height;
            if (!ok) usleep(100 * 1000);
        }
        return ok;
    }
    void Keep(const std::string& name) {
        std::vector<uint32_t> pixels;
        int w = 0, h = 0;
        if (GrabWindow(&pixels, &w, &h)) KeepPicture(name, pixels, w, h);
    }
    Size last{0, 0};
};

TEST_F(OruDisplayMode, AModeLeftUnconfirmedIsRevertedAfterFifteenSeconds) {
    ASSERT_TRUE(testsupport::EnsureDisplay("1280x1024x24")) << "no X server";
    OfferedModes modes;
    std::string why;
    if (!modes.Offer({{1024, 768}, {800, 600}}, &why)) GTEST_SKIP() << why;
    if (modes.Screen().width < 1024 || modes.Screen().height < 768)
        GTEST_SKIP() << "the X server's screen is smaller than 1024 x 768";
    ASSERT_TRUE(StartOnX({{"ORU_TRACE_INPUT", "1"}})) << program;
    ASSERT_TRUE(child.WaitForErrors("front end drawn\n", 60s)) << child.Errors();
    ASSERT_TRUE(FindGameWindow());
    ASSERT_TRUE(PollSize("oru_display_mode_start", {800, 600}, 60s)) << last.width << " x " << last.height;
    EXPECT_TRUE(PollShown(modes, {800, 600}, 10s)) << "the screen shows " << last.width << " x " << last.height;

    ASSERT_TRUE(Press(kOptions.x, kOptions.y, 11)) << child.Errors();
    ASSERT_TRUE(Press(kGraphicsTab.x, kGraphicsTab.y, 2)) << "the Graphics tab\n" << child.Errors();
    // The list's button opens the drop-down list; its second item is
    // 1024 x 768 x 32 (the device lists its modes from the smallest up).
    ASSERT_TRUE(Press(kModeButton.x, kModeButton.y, 1)) << "the mode list's button\n" << child.Errors();
    // The list chooses on the press and closes, so the release lands on the page.
    ASSERT_TRUE(HoverReaches(kModeItem1024.x, kModeItem1024.y, 2)) << "the drop-down list\n" << child.Errors();
    size_t mark = child.Errors().size();
    testsupport::RunProgram("xdotool", {"mousemove", "--window", window, std::to_string(kModeItem1024.x),
                                        std::to_string(kModeItem1024.y), "click", "1"});
    ASSERT_TRUE(PressReached(2, mark)) << "the list's 1024 x 768 item\n" << child.Errors();
    Keep("oru_display_mode_chosen");
    ASSERT_TRUE(Press(kModeOk.x, kModeOk.y, 1008)) << "the mode OK button\n" << child.Errors();
    auto switched = std::chrono::steady_clock::now();

    // The screen takes the mode at once and waits for an answer...
    ASSERT_TRUE(PollShown(modes, {1024, 768}, 30s)) << "the screen shows " << last.width << " x " << last.height << "\n"
                                                    << child.Errors();
    auto shown = std::chrono::steady_clock::now();
    Keep("oru_display_mode_1024");
    // ...and, left unanswered, goes back after 15 seconds.
    ASSERT_TRUE(PollShown(modes, {800, 600}, 120s)) << "the screen shows " << last.width << " x " << last.height << "\n"
                                                    << child.Errors();
    Keep("oru_display_mode_reverted");
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - shown).count();
    // Seen a little late on a busy machine, the 15 seconds may look shorter.
    EXPECT_GE(waited, 12.0) << "the mode went back before its 15 seconds";
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - switched).count(), 120.0);
    child.Signal(SIGTERM);
    child.Wait(30s);
}

}  // namespace
