// The window layer's wx form as a person meets it, one case a row: winshow's
// cases frame under an X server, driven by xdotool alone, checked by the
// messages the program heard, the X server's window geometry and pointer,
// and the screen's pixels. Every step waits for what it checks and fails
// when it does not come.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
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

struct Geometry {
    int x = -1, y = -1, width = -1, height = -1;
};

class WinShowCases;

struct Case {
    const char* name;
    std::function<void(WinShowCases&)> run;
};

class WinShowCases : public testsupport::XWindowTest, public ::testing::WithParamInterface<Case> {
public:
    std::string ShotFile() override { return folder / "screen.ppm"; }
    using testsupport::XWindowTest::child;
    using testsupport::XWindowTest::FindWindowNamed;
    using testsupport::XWindowTest::window;

    void SetUp() override {
        ASSERT_EQ(access("/usr/bin/xdotool", X_OK), 0) << "xdotool is not installed";
        ASSERT_TRUE(testsupport::EnsureDisplay()) << "no X display and no Xvfb";
        testsupport::ChildOptions options;
        options.unsetEnv = {"ORU_HEADLESS", "ORU_DIALOG_DEFAULTS", "SDL_VIDEODRIVER"};
        ASSERT_TRUE(child.Start(ORU_WINSHOW_EXE, {"cases"}, options));
        ASSERT_TRUE(child.WaitForErrors("ready\n", std::chrono::seconds(30))) << child.Errors();
        std::istringstream lines(child.Errors());
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string tag, name;
            Box b;
            if (words >> tag >> name >> b.left >> b.top >> b.right >> b.bottom && tag == "where") where[name] = b;
        }
        for (const char* name : {"view", "field1201", "field1202"})
            ASSERT_TRUE(where.count(name)) << name << " was not shown:\n" << child.Errors();
        ASSERT_TRUE(FindWindowNamed("^Window cases$")) << child.Errors();
        frameWindow = window;
        window = "root";
    }

    void TearDown() override {
        child.Signal(SIGTERM);
        testsupport::ChildResult end = child.Wait(std::chrono::seconds(10));
        EXPECT_FALSE(end.timedOut) << end.err;
    }

    bool Xdotool(const std::vector<std::string>& args) {
        return testsupport::RunProgram("xdotool", args).exitCode == 0;
    }

    // The pointer over a point of the screen, then the X input given.
    void At(int x, int y, const std::vector<std::string>& then = {}) {
        std::vector<std::string> args = {"mousemove", std::to_string(x), std::to_string(y)};
        args.insert(args.end(), then.begin(), then.end());
        ASSERT_TRUE(Xdotool(args));
    }
    // Keys typed into a window (the frame unless named): with no window
    // manager to give it the keyboard on a click, the test gives it as one would.
    void Keys(const std::vector<std::string>& keys, const std::string& into = "") {
        ASSERT_TRUE(Xdotool({"windowfocus", "--sync", into.empty() ? frameWindow : into}));
        std::vector<std::string> args = {"key", "--delay", "60"};
        args.insert(args.end(), keys.begin(), keys.end());
        ASSERT_TRUE(Xdotool(args));
    }

    // Waits for a line of the program's (the count-th of them); the lines seen when it does not come.
    ::testing::AssertionResult Heard(const std::string& line, int count = 1) {
        for (int i = 0; i < 200; i++) {
            if (Count(line + "\n") >= count) return ::testing::AssertionSuccess();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return ::testing::AssertionFailure() << "no \"" << line << "\" (" << count << ") in:\n" << child.Errors();
    }
    int Count(const std::string& text) { return (int)testsupport::Occurrences(child.Errors(), text); }
    // Where the count-th of these lines stands in what the program wrote (npos when it is not there).
    size_t At(const std::string& line, int count = 1) {
        std::string errors = child.Errors();
        size_t at = std::string::npos;
        for (int i = 0; i < count; i++) {
            at = errors.find(line + "\n", at == std::string::npos ? 0 : at + 1);
            if (at == std::string::npos) break;
        }
        return at;
    }
    // A click in a window of its own: with no window manager, the test gives it the keyboard as a click would.
    void ClickIn(const std::string& id, int x, int y) {
        ASSERT_TRUE(Xdotool({"windowfocus", "--sync", id}));
        At(x, y, {"click", "1"});
    }

    // Clicks the view until the view hears a press more: the frame may still be arriving.
    void ClickView() {
        const Box view = where["view"];
        const int before = Count("msg view 513 ");
        for (int i = 0; i < 50 && Count("msg view 513 ") == before; i++) {
            At(view.CentreX(), view.CentreY(), {"click", "1"});
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ASSERT_GT(Count("msg view 513 "), before) << child.Errors();
    }

    Geometry GeometryOf(const std::string& id) {
        Geometry g;
        testsupport::ChildResult r = testsupport::RunProgram("xdotool", {"getwindowgeometry", "--shell", id});
        std::smatch m;
        for (const char* key : {"X", "Y", "WIDTH", "HEIGHT"}) {
            if (!std::regex_search(r.out, m, std::regex(std::string("\\b") + key + "=(-?\\d+)"))) continue;
            int v = std::stoi(m[1]);
            if (key[0] == 'X') g.x = v;
            if (key[0] == 'Y') g.y = v;
            if (key[0] == 'W') g.width = v;
            if (key[0] == 'H') g.height = v;
        }
        return g;
    }

    // Waits until the geometry of the window answers the test.
    ::testing::AssertionResult GeometryBecomes(const std::string& id, const std::function<bool(const Geometry&)>& ok,
                                               Geometry* seen) {
        for (int i = 0; i < 100; i++) {
            *seen = GeometryOf(id);
            if (ok(*seen)) return ::testing::AssertionSuccess();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return ::testing::AssertionFailure()
               << "geometry " << seen->x << "," << seen->y << " " << seen->width << "x" << seen->height;
    }

    bool ScreenSize(int* width, int* height) {
        std::string out = testsupport::RunProgram("xdotool", {"getdisplaygeometry"}).out;
        return sscanf(out.c_str(), "%d %d", width, height) == 2;
    }

    // The screen once it differs from before by more than a few pixels and
    // then holds still (a menu sliding open); false when it never does.
    bool ScreenChangedFrom(const std::vector<uint32_t>& before, std::vector<uint32_t>* after) {
        int w = 0, h = 0;
        std::vector<uint32_t> last;
        for (int i = 0; i < 60; i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (!GrabWindow(after, &w, &h) || after->size() != before.size()) continue;
            if (Differing(before, *after) > 20 && last == *after) return true;
            last = *after;
        }
        return false;
    }
    static int Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
        int n = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); i++) n += a[i] != b[i];
        return n;
    }
    bool Grab(std::vector<uint32_t>* pixels) {
        int w = 0, h = 0;
        return GrabWindow(pixels, &w, &h);
    }

    testsupport::TempFolder folder{"winshowcases"};
    std::map<std::string, Box> where;
    std::string frameWindow;
};

constexpr const char* kKeyDown = "256";
constexpr const char* kKeyUp = "257";

const Case kCases[] = {
    {"TheBarOfAFrameMadeWithAMenuOpensByAltAndByF10",
     [](WinShowCases& t) {
         t.ClickView();
         t.Keys({"alt+f", "n"});
         EXPECT_TRUE(t.Heard("msg frame 273 57600 0"));
         t.Keys({"F10", "Down", "Return"});
         EXPECT_TRUE(t.Heard("msg frame 273 57600 0", 2));
     }},
    {"SetMenuPutsAnotherBarAndTakesItAway",
     [](WinShowCases& t) {
         t.ClickView();
         t.Keys({"m"});
         ASSERT_TRUE(t.Heard(std::string("msg frame ") + kKeyDown + " 77 0"));
         t.Keys({"alt+o", "p"});
         EXPECT_TRUE(t.Heard("msg frame 273 40001 0"));
         Geometry with = t.GeometryOf(t.frameWindow), seen;
         t.Keys({"b"});
         // The bar's room goes from the frame: the client area keeps its size.
         EXPECT_TRUE(t.GeometryBecomes(
             t.frameWindow, [&](const Geometry& g) { return g.height > 0 && g.height < with.height - 10; }, &seen));
     }},
    {"ACheckedItemShowsSoAndAGrayedOneIsNotChosen",
     [](WinShowCases& t) {
         t.ClickView();
         std::vector<uint32_t> closed, checked, unchecked;
         ASSERT_TRUE(t.Grab(&closed));
         t.Keys({"alt+v"});
         ASSERT_TRUE(t.ScreenChangedFrom(closed, &checked)) << "the View pop-up did not open";
         t.Keys({"t", "Escape", "Escape"});  // Textures is grayed: nothing is chosen
         t.Keys({"g"});                      // the frame unchecks Grid
         ASSERT_TRUE(t.Heard(std::string("msg frame ") + kKeyDown + " 71 0"));
         ASSERT_TRUE(t.Grab(&closed));
         t.Keys({"alt+v"});
         ASSERT_TRUE(t.ScreenChangedFrom(closed, &unchecked)) << "the View pop-up did not open again";
         EXPECT_GT(WinShowCases::Differing(checked, unchecked), 10) << "the check mark shows no different";
         t.Keys({"g"});
         EXPECT_TRUE(t.Heard("msg frame 273 32801 0"));
         EXPECT_EQ(t.Count("msg frame 273 32802 "), 0) << t.child.Errors();
     }},
    {"MaximisingWithNoWindowManagerFillsTheWorkArea",
     [](WinShowCases& t) {
         int width = 0, height = 0;
         ASSERT_TRUE(t.ScreenSize(&width, &height));
         t.ClickView();
         t.Keys({"x"});
         Geometry seen;
         EXPECT_TRUE(t.GeometryBecomes(
             t.frameWindow,
             [&](const Geometry& g) { return g.x == 0 && g.y == 0 && g.width == width && g.height == height; }, &seen));
     }},
    {"AClickOrTabInAFieldMovesTheModelsFocusWithItsMessagesInOrder",
     [](WinShowCases& t) {
         // The dialog gave the first field the focus as it was made; a click in the view takes it away.
         t.ClickView();
         ASSERT_TRUE(t.Heard("msg field1201 8 0 0"));
         ASSERT_TRUE(t.FindWindowNamed("^Fields$"));
         const std::string fields = t.window;
         const Box first = t.where["field1201"];
         t.ClickIn(fields, first.CentreX(), first.CentreY());
         ASSERT_TRUE(t.Heard("msg field1201 7 0 0"));
         ASSERT_TRUE(t.Heard("win 302 1201 273 256 0"));  // EN_SETFOCUS to the dialog
         t.Keys({"Tab"}, fields);
         ASSERT_TRUE(t.Heard("msg field1202 7 0 0"));
         ASSERT_TRUE(t.Heard("win 302 1202 273 256 0"));
         EXPECT_LT(t.At("msg field1201 8 0 0", 2), t.At("msg field1202 7 0 0"));  // killed before the next is set
         EXPECT_LT(t.At("win 302 1201 273 512 0", 2), t.At("win 302 1202 273 256 0"));
         // The program's SetFocus moves the toolkit's: what is typed next lands in field 1201.
         t.ClickView();
         ASSERT_TRUE(t.Heard("msg field1202 8 0 0"));
         t.Keys({"f"});
         ASSERT_TRUE(t.Heard("msg field1201 7 0 0", 2));
         t.Keys({"7"}, fields);
         EXPECT_TRUE(t.Heard("win 302 1201 273 768 0"));  // EN_CHANGE of field 1201
         EXPECT_EQ(t.Count("win 302 1202 273 768 "), 0);
     }},
    {"KeysTheMiddleButtonDoubleClicksAndTheWheelArriveFromTheView",
     [](WinShowCases& t) {
         t.ClickView();
         const Box view = t.where["view"];
         t.Keys({"Up"});
         EXPECT_TRUE(t.Heard(std::string("msg frame ") + kKeyDown + " 38 0"));
         EXPECT_TRUE(t.Heard(std::string("msg frame ") + kKeyUp + " 38 0"));
         t.At(view.CentreX(), view.CentreY(), {"click", "2"});
         EXPECT_TRUE(t.Heard("msg view 519 16 " +
                             std::to_string((view.CentreY() - view.top) << 16 | (view.CentreX() - view.left))));
         EXPECT_TRUE(t.Heard("msg view 520 0 " +
                             std::to_string((view.CentreY() - view.top) << 16 | (view.CentreX() - view.left))));
         t.At(view.CentreX(), view.CentreY(), {"click", "--repeat", "2", "--delay", "80", "1"});
         EXPECT_TRUE(t.Heard("msg view 515 1 " +
                             std::to_string((view.CentreY() - view.top) << 16 | (view.CentreX() - view.left))));
         // A notch up and one down, their deltas in the high word; the view
         // leaves them to its parent.
         const long long screen = (long long)view.CentreY() << 16 | view.CentreX();
         t.At(view.CentreX(), view.CentreY(), {"click", "4"});
         EXPECT_TRUE(t.Heard("msg frame 522 " + std::to_string(120ull << 16) + " " + std::to_string(screen)));
         t.At(view.CentreX(), view.CentreY(), {"click", "5"});
         EXPECT_TRUE(t.Heard("msg frame 522 " + std::to_string((unsigned long long)(uint16_t)-120 << 16) + " " +
                             std::to_string(screen)));
         EXPECT_TRUE(t.Heard("msg view 522 " + std::to_string(120ull << 16) + " " + std::to_string(screen)));
     }},
    {"ArrowsTypedInTheViewStayTheFramesKeysAndLeaveTheKeyboardThere",
     [](WinShowCases& t) {
         t.ClickView();
         const int fieldFocus = t.Count("msg field1203 7 ");
         // Right first: the field of the frame stands at the view's right.
         for (const char* key : {"Right", "Down", "Right", "Up", "Left"}) t.Keys({key});
         EXPECT_TRUE(t.Heard(std::string("msg frame ") + kKeyDown + " 39 0", 2));
         for (const char* vk : {" 40 0", " 38 0", " 37 0"})
             EXPECT_TRUE(t.Heard(std::string("msg frame ") + kKeyDown + vk));
         // The toolkit did not take the arrows to move the keyboard to the field.
         EXPECT_EQ(t.Count("msg field1203 7 "), fieldFocus) << t.child.Errors();
     }},
    {"SetCursorPosMovesTheXPointer",
     [](WinShowCases& t) {
         t.ClickView();
         t.Keys({"p"});
         std::string location;
         for (int i = 0; i < 100; i++) {
             location = testsupport::RunProgram("xdotool", {"getmouselocation"}).out;
             if (location.rfind("x:100 y:200 ", 0) == 0) break;
             std::this_thread::sleep_for(std::chrono::milliseconds(50));
         }
         EXPECT_EQ(location.rfind("x:100 y:200 ", 0), 0u) << location;
     }},
    {"AWindowPlacedPastTheScreensCornerComesBackInside",
     [](WinShowCases& t) {
         int width = 0, height = 0;
         ASSERT_TRUE(t.ScreenSize(&width, &height));
         t.ClickView();
         t.Keys({"o"});
         std::string id;
         for (int i = 0; i < 100 && id.empty(); i++) {
             testsupport::ChildResult r = testsupport::RunProgram("xdotool", {"search", "--name", "^Past the edge$"});
             id = r.exitCode == 0 ? r.out.substr(0, r.out.find('\n')) : "";
             if (id.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
         }
         ASSERT_FALSE(id.empty()) << t.child.Errors();
         Geometry seen;
         EXPECT_TRUE(t.GeometryBecomes(
             id,
             [&](const Geometry& g) {
                 return g.width > 0 && g.x >= 0 && g.y >= 0 && g.x + g.width <= width && g.y + g.height <= height;
             },
             &seen));
     }},
};

TEST_P(WinShowCases, Case) { GetParam().run(*this); }

INSTANTIATE_TEST_SUITE_P(WinShowX, WinShowCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
