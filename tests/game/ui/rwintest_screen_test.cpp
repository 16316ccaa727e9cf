// Every kind of the toolkit driven for real: the game program opens its
// developer test screen in an X window (a private Xvfb unless there is a
// display), xdotool clicks, types and drags through the X test extension, and
// the lines the screen writes for each notification are checked. A picture of
// the screen is kept in the build folder (ui_test_screen.png); pasting takes
// text this process puts on the X clipboard. Skips without
// a built game program, xdotool or an X server.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win32/winclip.h"
#include "platform/win32/winsdl.h"
#include "support/child_process.h"
#include "support/x_game_test.h"
#include "support/xvfb.h"

namespace {

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    int cx() const { return x + w / 2; }
    int cy() const { return y + h / 2; }
};

class RWinTestScreen : public testsupport::XGameTest {
protected:
    RWinTestScreen() : XGameTest("oru_ui_test_screen") {}
    void SetUp() override {
        XGameTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (!testsupport::EnsureDisplay("800x600x24")) GTEST_SKIP() << "no X server";
    }
    void TearDown() override {
        if (child.Running()) {
            child.Signal(SIGTERM);
            child.Wait(std::chrono::seconds(30));
        }
    }

    bool WaitFor(const std::string& line, int seconds = 10) {
        return child.WaitForErrors(line + "\n", std::chrono::seconds(seconds));
    }
    // The numbers after "ui <name> <what> " in the screen's output.
    std::vector<int> Numbers(const std::string& name, const std::string& what) {
        std::string key = "ui " + name + " " + what + " ";
        std::string out = child.Errors();
        size_t at = out.rfind(key);
        std::vector<int> numbers;
        if (at == std::string::npos) return numbers;
        std::istringstream line(out.substr(at + key.size(), out.find('\n', at) - at - key.size()));
        int n;
        while (line >> n) numbers.push_back(n);
        return numbers;
    }
    Rect Place(const std::string& name) {
        std::vector<int> n = Numbers(name, "at");
        EXPECT_EQ(n.size(), 4u) << name << "\n" << child.Errors();
        return n.size() == 4 ? Rect{n[0], n[1], n[2], n[3]} : Rect{};
    }
    void Xdotool(const std::vector<std::string>& args) {
        testsupport::ChildResult r = testsupport::RunProgram("xdotool", args);
        EXPECT_EQ(r.exitCode, 0) << r.out;
    }
    void Click(int x, int y) {
        Xdotool({"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"});
    }
    void Drag(int x0, int y0, int x1, int y1) {
        Xdotool({"mousemove", "--window", window, std::to_string(x0), std::to_string(y0), "mousedown", "1"});
        usleep(100 * 1000);  // the press is seen before the moves
        for (int step = 1; step <= 4; step++)
            Xdotool({"mousemove", "--window", window, std::to_string(x0 + (x1 - x0) * step / 4),
                     std::to_string(y0 + (y1 - y0) * step / 4)});
        usleep(100 * 1000);
        Xdotool({"mouseup", "1"});
    }

    // SDL's video on the X server, for its clipboard; false when this
    // process started its video with another driver already.
    static bool StartXClipboard() {
        if (!SDL_WasInit(SDL_INIT_VIDEO)) {
            setenv("SDL_VIDEODRIVER", "x11", 1);
            unsetenv("ORU_HEADLESS");
            winsdl_Install();
            if (!winuser_InitVideo()) return false;
        }
        const char* driver = SDL_GetCurrentVideoDriver();
        return driver && strcmp(driver, "x11") == 0;
    }

    // Answers other programs' requests for this process's clipboard.
    static void PumpEvents(int milliseconds) {
        for (int i = 0; i < milliseconds / 10; i++) {
            SDL_PumpEvents();
            usleep(10 * 1000);
        }
    }
};

TEST_F(RWinTestScreen, EveryKindAnswersRealInput) {
    ASSERT_TRUE(StartOnX({{"ORU_DEV_UI_TEST_SCREEN", "1"}})) << program;
    ASSERT_TRUE(WaitFor("ui screen ready 1", 300)) << child.Errors();
    ASSERT_TRUE(FindGameWindow());
    Xdotool({"windowfocus", "--sync", window});
    usleep(300 * 1000);

    // Clicks, each with the line it must bring.
    struct Case {
        std::string target;  // a window's name in the "at" lines
        int dx, dy;          // from its centre
        std::string line;
    } clicks[] = {
        {"1", 0, 0, "ui 1 button 0"},    {"2", 0, 0, "ui 2 check 1"},    {"2", 0, 0, "ui 2 check 0"},
        {"4", 0, 0, "ui 4 radio 1"},     {"6/5", 0, 0, "ui 6 scroll 1"}, {"6/5", 0, 0, "ui 6 scroll 2"},
        {"11/2", 0, 0, "ui 112 show 1"},
    };
    for (const Case& c : clicks) {
        Rect r = Place(c.target);
        Click(r.cx() + c.dx, r.cy() + c.dy);
        EXPECT_TRUE(WaitFor(c.line)) << c.line << "\n" << child.Errors();
    }

    // A list row: rows of 20 pixels from the top.
    Rect list = Place("7");
    Click(list.x + 20, list.y + 2 * 20 + 10);
    EXPECT_TRUE(WaitFor("ui 7 list 2")) << child.Errors();

    // Typing into the edit box; Return commits the text.
    Rect edit = Place("5");
    Click(edit.cx(), edit.cy());
    usleep(100 * 1000);
    Xdotool({"type", "--delay", "50", "hello"});
    Xdotool({"key", "Return"});
    EXPECT_TRUE(WaitFor("ui 5 edit hello")) << child.Errors();

    // Pasting: this process puts text on the X clipboard and answers the
    // game's request for it while Ctrl+V is handled.
    if (StartXClipboard()) {
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 8);
        memcpy(GlobalLock(block), "pasted", 7);
        GlobalUnlock(block);
        ASSERT_EQ(OpenClipboard(nullptr), 1);
        EmptyClipboard();
        ASSERT_EQ(SetClipboardData(CF_TEXT, block), block);
        CloseClipboard();
        Click(edit.cx(), edit.cy());
        // Control is held over a few frames, as a hand holds it: the game
        // reads the key state when it translates the V.
        Xdotool({"keydown", "ctrl"});
        PumpEvents(200);
        Xdotool({"key", "v"});
        PumpEvents(1500);  // the game asks for the text meanwhile
        Xdotool({"keyup", "ctrl"});
        Xdotool({"key", "Return"});
        EXPECT_TRUE(WaitFor("ui 5 edit hellopasted")) << child.Errors();
    }

    // The combo box's drop-down list, then its second row (the list selects
    // under the mouse, so the mouse goes there first).
    Rect combo = Place("8");
    Click(combo.x + combo.w - 8, combo.cy());
    ASSERT_TRUE(child.WaitForErrors("ui 8 dropdown ", std::chrono::seconds(5))) << child.Errors();
    std::vector<int> drop = Numbers("8", "dropdown");
    ASSERT_EQ(drop.size(), 5u) << child.Errors();
    ASSERT_GE(drop[4], 2) << "rows shown";
    int rowX = drop[0] + 20, rowY = drop[1] + drop[3] / drop[4] * 3 / 2;
    Xdotool({"mousemove", "--window", window, std::to_string(rowX), std::to_string(rowY)});
    usleep(200 * 1000);
    Click(rowX, rowY);
    EXPECT_TRUE(WaitFor("ui 8 combo 1")) << child.Errors();

    // The popup menu under its button, and its second entry.
    Rect menuButton = Place("9");
    Click(menuButton.cx(), menuButton.cy());
    ASSERT_TRUE(WaitFor("ui 9 button 0")) << child.Errors();
    ASSERT_TRUE(child.WaitForErrors("ui 12 at ", std::chrono::seconds(5))) << child.Errors();
    Rect menu = Place("12");
    ASSERT_GT(menu.h, 0);
    Xdotool({"mousemove", "--window", window, std::to_string(menu.cx()), std::to_string(menu.cy())});
    usleep(100 * 1000);
    Click(menu.cx(), menu.cy());
    EXPECT_TRUE(WaitFor("ui 12 menu 902")) << child.Errors();

    // Drags: the slider's thumb past the end of its track, the scroll bar's
    // thumb down its track.
    Rect slider = Place("10"), thumb = Place("10/1");
    Drag(thumb.cx(), slider.cy(), slider.x + slider.w + 40, slider.cy());
    EXPECT_TRUE(WaitFor("ui 10 slider 100")) << child.Errors();
    Rect barThumb = Place("6/3");
    Drag(barThumb.cx(), barThumb.cy(), barThumb.cx(), barThumb.cy() + 80);
    usleep(300 * 1000);
    std::vector<int> scrolled = Numbers("6", "scroll");
    ASSERT_EQ(scrolled.size(), 1u) << child.Errors();
    EXPECT_GT(scrolled[0], 20) << child.Errors();

    // The picture, taken while the screen shows every kind: it must not be blank.
    std::string picture = (testsupport::BuildFolder() / "ui_test_screen.png").string();
    testsupport::ChildResult shot = testsupport::RunProgram("import", {"-window", window, picture});
    EXPECT_EQ(shot.exitCode, 0) << shot.out;
    testsupport::ChildResult colours = testsupport::RunProgram("identify", {"-format", "%k", picture});
    EXPECT_EQ(colours.exitCode, 0) << colours.out;
    EXPECT_GT(atoi(colours.out.c_str()), 8) << "distinct colours in " << picture;

    // OK on the tab control tells both pages and closes it.
    Rect ok = Place("11/1000");
    Click(ok.cx(), ok.cy());
    EXPECT_TRUE(WaitFor("ui 111 page 1000")) << child.Errors();
    EXPECT_TRUE(WaitFor("ui 112 page 1000")) << child.Errors();

    child.Signal(SIGTERM);
    EXPECT_EQ(child.Wait(std::chrono::seconds(30)).exitCode, 0);
}

}  // namespace
