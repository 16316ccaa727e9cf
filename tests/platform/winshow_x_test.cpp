// The window layer's second window system from outside: the test program
// winshow shows a frame and a dialog with the dialog module under an X
// server, xdotool acts as the user, and the program's notification lines
// and the screen's pixels are checked.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "support/x_game_test.h"
#include "support/xvfb.h"

namespace {

struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;
    int CentreX() const { return (left + right) / 2; }
    int CentreY() const { return (top + bottom) / 2; }
};

class WinShowX : public testsupport::XWindowTest {
protected:
    std::string ShotFile() override { return folder / "screen.ppm"; }

    void SetUp() override {
        if (access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "xdotool is not installed";
        if (!testsupport::EnsureDisplay()) GTEST_SKIP() << "no X display and no Xvfb";
        testsupport::ChildOptions options;
        options.unsetEnv = {"ORU_HEADLESS", "ORU_DIALOG_DEFAULTS", "SDL_VIDEODRIVER"};
        ASSERT_TRUE(child.Start(ORU_WINSHOW_EXE, {}, options));
        ASSERT_TRUE(child.WaitForErrors("ready\n", std::chrono::seconds(30))) << child.Errors();
        std::istringstream lines(child.Errors());
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string tag, name;
            Box b;
            if (words >> tag >> name >> b.left >> b.top >> b.right >> b.bottom && tag == "where") where[name] = b;
        }
        for (const char* name : {"button32804", "button32805", "button32806", "trackbar", "tree", "progress"})
            ASSERT_TRUE(where.count(name)) << name << " was not shown:\n" << child.Errors();
        window = "root";
    }

    void TearDown() override {
        // SIGTERM closes the frame; the program ends by itself, and is killed if it does not.
        child.Signal(SIGTERM);
        testsupport::ChildResult end = child.Wait(std::chrono::seconds(10));
        if (!IsSkipped()) {
            EXPECT_EQ(end.exitCode, 0) << end.err;
        }
    }

    bool Xdotool(const std::vector<std::string>& args) {
        return testsupport::RunProgram("xdotool", args).exitCode == 0;
    }

    // Waits for a line of the program's; the lines seen so far when it does not come.
    ::testing::AssertionResult Heard(const std::string& line) {
        if (child.WaitForErrors(line + "\n", std::chrono::seconds(10))) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no \"" << line << "\" in:\n" << child.Errors();
    }

    int Count(const std::string& text) { return (int)testsupport::Occurrences(child.Errors(), text); }

    testsupport::TempFolder folder{"winshow"};
    std::map<std::string, Box> where;
};

TEST_F(WinShowX, ToolbarTrackbarAndTreeAnswerTheMouseAndArePaintedFromTheModel) {
    // A toolbar button's click is its command to the frame (dialog 0) from toolbar 136.
    const Box button = where["button32806"];
    ASSERT_TRUE(
        Xdotool({"mousemove", std::to_string(button.CentreX()), std::to_string(button.CentreY()), "click", "1"}));
    EXPECT_TRUE(Heard("win 0 136 273 0 32806"));

    // A drag of the trackbar's thumb (position 5 of 0..20): code 5 per move, code 8 once at the end.
    const Box track = where["trackbar"];
    int thumb = track.left + 10 + 5 * (track.right - track.left - 20) / 20, y = track.CentreY();
    ASSERT_TRUE(Xdotool({"mousemove", std::to_string(thumb), std::to_string(y), "mousedown", "1", "sleep", "0.1",
                         "mousemove", std::to_string(thumb + 30), std::to_string(y), "sleep", "0.1", "mousemove",
                         std::to_string(thumb + 60), std::to_string(y), "sleep", "0.1", "mouseup", "1"}));
    ASSERT_TRUE(child.WaitForErrors("win 300 1004 276 8 ", std::chrono::seconds(10))) << child.Errors();
    EXPECT_GE(Count("win 300 1004 276 5 "), 2);
    EXPECT_EQ(Count("win 300 1004 276 8 "), 1);
    EXPECT_EQ(Count("win 300 1004 276 5 5\n"), 1);  // the press on the thumb where it stood

    // The tree's first item opens at its button: the category node (-2).
    const Box tree = where["tree"];
    ASSERT_TRUE(Xdotool({"mousemove", std::to_string(tree.left + 8), std::to_string(tree.top + 7), "click", "1"}));
    EXPECT_TRUE(Heard("win 300 1122 78 -406 -2"));

    // The screen: the pressed button (the tool mode's mark) is darker than
    // its neighbours, and the progress bar is filled to three quarters.
    usleep(300 * 1000);
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    ASSERT_TRUE(GrabWindow(&pixels, &width, &height));
    KeepPicture("winshow", pixels, width, height);
    auto at = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < width && y < height ? pixels[(size_t)y * width + x] : 0u;
    };
    auto light = [&](uint32_t p) { return (int)(p >> 16 & 0xFF) + (int)(p >> 8 & 0xFF) + (int)(p & 0xFF); };
    auto face = [&](const char* name) { return light(at(where[name].left + 2, where[name].top + 2)); };
    EXPECT_LT(face("button32805") + 60, face("button32804"));
    EXPECT_LT(face("button32805") + 60, face("button32806"));
    const Box bar = where["progress"];
    int filled = 0;
    for (int x = bar.left; x < bar.right; x++) filled += at(x, bar.CentreY()) == 0x000080;
    int expected = (bar.right - bar.left) * 3 / 4;
    EXPECT_NEAR(filled, expected, 2) << "of " << bar.right - bar.left;
}

}  // namespace
