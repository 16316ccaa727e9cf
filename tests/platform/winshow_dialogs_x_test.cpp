// The property sheet and the common dialogs as a display shows them:
// winshow's sheet and dialogs modes under an X server, xdotool acting as the
// user, the program's lines and the screen's pixels checked.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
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
    bool Inside(const Box& o) const {
        return left >= o.left && top >= o.top && right <= o.right && bottom <= o.bottom && right > left;
    }
};

class WinShowDialogsX : public testsupport::XWindowTest {
protected:
    std::string ShotFile() override { return folder / "screen.ppm"; }

    void SetUp() override {
        if (access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "xdotool is not installed";
        if (!testsupport::EnsureDisplay()) GTEST_SKIP() << "no X display and no Xvfb";
        window = "root";
    }

    void Start(const std::vector<std::string>& args) {
        testsupport::ChildOptions options;
        options.unsetEnv = {"ORU_HEADLESS", "ORU_DIALOG_DEFAULTS", "SDL_VIDEODRIVER"};
        // The toolkit's settings stay in memory: there is no session bus to keep them.
        options.setEnv = {{"GSETTINGS_BACKEND", "memory"}};
        ASSERT_TRUE(child.Start(ORU_WINSHOW_EXE, args, options));
        started = true;
    }

    void TearDown() override {
        if (!started) return;
        if (!endsByItself) child.Signal(SIGTERM);
        testsupport::ChildResult end = child.Wait(std::chrono::seconds(10));
        if (!IsSkipped()) {
            EXPECT_EQ(end.exitCode, 0) << end.err;
        }
    }

    bool Xdotool(const std::vector<std::string>& args) {
        return testsupport::RunProgram("xdotool", args).exitCode == 0;
    }

    // Waits for a window whose title holds name; its size, or 0 x 0 (and
    // where it is on the screen, through at).
    Box WaitForWindow(const std::string& name, Box* at = nullptr) {
        for (int i = 0; i < 100; i++) {
            testsupport::ChildResult found =
                testsupport::RunProgram("xdotool", {"search", "--onlyvisible", "--name", name, "getwindowgeometry"});
            std::istringstream words(found.out);
            std::string word;
            Box b;
            Box place;
            while (words >> word) {
                if (word == "Position:" && words >> word) {
                    place.left = atoi(word.c_str());
                    place.top = atoi(word.substr(word.find(',') + 1).c_str());
                }
                if (word == "Geometry:" && words >> word) {
                    b.right = atoi(word.c_str());
                    b.bottom = atoi(word.substr(word.find('x') + 1).c_str());
                }
            }
            if (found.exitCode == 0 && b.right > 0) {
                if (at) *at = {place.left, place.top, place.left + b.right, place.top + b.bottom};
                return b;
            }
            usleep(100 * 1000);
        }
        return {};
    }

    ::testing::AssertionResult Heard(const std::string& line) {
        if (child.WaitForErrors(line + "\n", std::chrono::seconds(10))) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no \"" << line << "\" in:\n" << child.Errors();
    }

    int Count(const std::string& text) { return (int)testsupport::Occurrences(child.Errors(), text); }

    testsupport::TempFolder folder{"winshowdialogs"};
    bool started = false;
    bool endsByItself = false;  // a run that ends once it is through is not signalled
};

TEST_F(WinShowDialogsX, TheSheetShowsItsPagesInsideItAndItsTabsChangePages) {
    Start({"sheet"});
    ASSERT_TRUE(child.WaitForErrors("ready\n", std::chrono::seconds(30))) << child.Errors();
    std::map<std::string, Box> where;
    std::istringstream lines(child.Errors());
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string tag, name;
        Box b;
        if (words >> tag >> name >> b.left >> b.top >> b.right >> b.bottom && tag == "where") where[name] = b;
    }
    for (const char* name : {"tabcontrol", "tab0", "tab1", "field105"})
        ASSERT_TRUE(where.count(name)) << name << " was not shown:\n" << child.Errors();
    // Page 105's field is shown inside the sheet's tab control, under the tabs.
    EXPECT_TRUE(where["field105"].Inside(where["tabcontrol"]));
    EXPECT_GE(where["field105"].top, where["tab0"].bottom);
    EXPECT_EQ(Count("win 105 0 78 -200 0\n"), 1);

    // A click on the second tab leaves page 105 for page 106.
    const Box tab = where["tab1"];
    ASSERT_TRUE(Xdotool({"mousemove", std::to_string(tab.CentreX()), std::to_string(tab.CentreY()), "click", "1"}));
    EXPECT_TRUE(Heard("win 106 0 78 -200 0"));
    EXPECT_EQ(Count("win 105 0 78 -201 0\n"), 1);
}

TEST_F(WinShowDialogsX, APathIsTypedInTheFileDialogAndTheColourAndFolderDialogsAnswer) {
    std::filesystem::path root = std::filesystem::canonical(folder.Path());
    // A file the open dialog's filter hides, named to come first in the list.
    for (const char* name : {"0.txt", "m.lxt"}) std::ofstream(root / name) << "x";
    endsByItself = true;
    Start({"dialogs", root.string()});

    // The open dialog shows the caller's child template beside its file list,
    // and offers only what its filter lets through: the first file is m.lxt.
    Box open;
    ASSERT_GT(WaitForWindow("Open map", &open).right, 0) << child.Errors();
    EXPECT_TRUE(Heard("initdone"));
    // Down until the list answers: it may still be filling.
    for (int i = 0; i < 10 && !child.WaitForErrors("selchange ", std::chrono::milliseconds(800)); i++)
        Xdotool({"key", "Down"});
    const std::string picked = (root / "m.lxt").string();
    EXPECT_TRUE(Heard("selchange " + picked + " text m.lxt"));
    Box shown;
    std::istringstream lines(child.Errors());
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string tag, name;
        Box b;
        if (words >> tag >> name >> b.left >> b.top >> b.right >> b.bottom && tag == "where" && name == "template")
            shown = b;
    }
    EXPECT_TRUE(shown.Inside(open)) << "the template's text is not shown in the dialog:\n" << child.Errors();
    ASSERT_TRUE(Xdotool({"key", "Return"}));
    EXPECT_TRUE(Heard("open " + picked));
    EXPECT_EQ(child.Errors().find("0.txt"), std::string::npos) << child.Errors();
    EXPECT_EQ(Count("selchange "), 1);

    // The save dialog opens in the folder: the name typed there gets the default extension.
    ASSERT_GT(WaitForWindow("Save map").right, 0) << child.Errors();
    ASSERT_TRUE(Xdotool({"mousemove", "300", "200", "type", "--delay", "50", "typed"}));
    // The toolkit may still be completing the name: Enter until the dialog answers.
    for (int i = 0; i < 5 && !child.WaitForErrors("save ", std::chrono::milliseconds(800)); i++)
        Xdotool({"key", "Return"});
    EXPECT_TRUE(Heard("save " + (root / "typed.lxt").string()));

    // The chooser starts on the caller's colour; a colour typed by name is chosen.
    Box colour = WaitForWindow("Colo");
    ASSERT_GT(colour.right, 0) << child.Errors();
    // The chooser's swatch, once it is drawn.
    std::vector<uint32_t> pixels;
    int width = 0, height = 0, swatch = 0;
    for (int i = 0; i < 100 && swatch <= 1000; i++) {
        if (i > 0) usleep(100 * 1000);
        ASSERT_TRUE(GrabWindow(&pixels, &width, &height));
        swatch = 0;
        for (uint32_t p : pixels) swatch += (p & 0xFFFFFF) == 0x336699;
    }
    KeepPicture("winshow_colour", pixels, width, height);
    EXPECT_GT(swatch, 1000) << "the starting colour is not shown";
    ASSERT_TRUE(Xdotool({"mousemove", "370", "155", "click", "--repeat", "3", "--delay", "80", "1"}));
    usleep(300 * 1000);
    ASSERT_TRUE(Xdotool({"type", "--delay", "80", "#FF8000"}));
    usleep(300 * 1000);
    ASSERT_TRUE(Xdotool({"key", "Return"}));
    usleep(300 * 1000);
    // The dialog's Select button sits in its bottom-right corner.
    ASSERT_TRUE(
        Xdotool({"mousemove", std::to_string(colour.right - 55), std::to_string(colour.bottom - 30), "click", "1"}));
    // The caller's custom colours come back as they went in.
    EXPECT_TRUE(Heard("colour FF8000 123456"));

    // The folder browser opens on its root, and Enter picks the folder shown.
    ASSERT_GT(WaitForWindow("Choose a folder").right, 0) << child.Errors();
    for (int i = 0; i < 10 && !child.WaitForErrors("folder ", std::chrono::milliseconds(800)); i++)
        Xdotool({"mousemove", "500", "300", "key", "Return"});
    EXPECT_TRUE(Heard("folder " + root.string()));
    EXPECT_TRUE(Heard("done"));
}

}  // namespace
