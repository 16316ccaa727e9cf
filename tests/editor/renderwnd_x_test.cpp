// TolanEditorD's 3D view on an X display through the real device: the
// device's trace gives the view's size, the view shows the flat map's ground
// over its frame colour, and a model stands at the map's middle.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/display_run.h"
#include "support/game_screenshot.h"
#include "support/picture_regions.h"
#include "support/temp_folder.h"

namespace {

using testsupport::Region;

constexpr uint32_t kFrameColour = 0x204060;
constexpr const char* kModel = "119";  // a building of the demo data

// A data folder of its own: the editor's folder copied, the rest of the run
// folder (texts, tables, materials, textures, models) linked, never written.
struct ViewRun {
    testsupport::TempFolder folder{"editorview"};
    ViewRun() {
        namespace fs = std::filesystem;
        fs::path run = ORU_RUN_DIR, data = folder / "data";
        fs::create_directories(data);
        fs::copy(run / "editor", data / "editor");
        for (const fs::directory_entry& e : fs::directory_iterator(run)) {
            std::string name = e.path().filename().string();
            if (name == "editor" || fs::exists(data / name)) continue;
            if (e.is_directory())
                fs::create_directory_symlink(e.path(), data / name);
            else if (e.is_regular_file())
                fs::create_symlink(e.path(), data / name);
        }
    }
    std::vector<std::pair<std::string, std::string>> Env(const std::string& script, bool model) const {
        return {{"ORU_HEADLESS", "0"},
                {"ORU_DIALOG_DEFAULTS", "0"},
                {"ORU_DATA", folder / "data"},
                {"XDG_CONFIG_HOME", folder / "config"},
                {"XDG_RUNTIME_DIR", folder / "runtime"},
                {"ORU_DEV_EDITOR_SCRIPT", script},
                {"ORU_TRACE_DEVICE", "1"},
                {"ORU_DEV_EDITOR_MODEL", model ? kModel : ""}};
    }
    // Runs the editor: a few frames, a picture, quit. The standard error.
    testsupport::DisplayRun Show(const std::string& picture, bool model) const {
        std::string script = folder / (model ? "model.txt" : "ground.txt");
        // South of the map's middle, looking north and 30 degrees down at it.
        std::ofstream(script) << "camera 64 -80.1 89.6 90 30\nwait 5\nscreenshot \"" << picture << "\"\nquit\n";
        return testsupport::RunOnDisplay(ORU_EDITOR_EXE, {}, Env(script, model), std::chrono::seconds(90));
    }
};

// The pixels of a region that differ between two pictures of one size.
int Differing(const testsupport::Picture& a, const testsupport::Picture& b, Region r) {
    int n = 0;
    for (int y = r.y; y < r.y + r.h; y++)
        for (int x = r.x; x < r.x + r.w; x++) n += !testsupport::ColourNear(a.At(x, y), b.At(x, y), 24);
    return n;
}

TEST(EditorViewX, TheViewDrawsTheGroundAndAModelThroughTheDevice) {
    ViewRun run;
    std::string groundPicture = run.folder / "ground.tga", modelPicture = run.folder / "model.tga";
    testsupport::DisplayRun ground = run.Show(groundPicture, false);
    if (!ground.started) GTEST_SKIP() << ground.Describe();
    ASSERT_TRUE(ground.Succeeded()) << ground.Describe();
    const std::string& errors = ground.result.err;

    // The device is made for the view and follows it to its laid-out size.
    std::map<std::string, Region> rects = testsupport::ParseRects(errors);
    ASSERT_TRUE(rects.count("view")) << errors;
    const Region view = rects["view"];
    std::smatch m;
    ASSERT_TRUE(std::regex_search(errors, m, std::regex("device ready (\\d+) (\\d+)"))) << errors;
    std::string last = m.str(0);
    const std::regex line("device (ready|reset) (\\d+) (\\d+)");
    for (std::sregex_iterator it(errors.begin(), errors.end(), line), end; it != end; ++it) last = it->str(0);
    std::string size = std::to_string(view.w) + " " + std::to_string(view.h);
    EXPECT_NE(last.find(size), std::string::npos) << last << " for a view of " << size << "\n" << errors;
    EXPECT_EQ(errors.find("device none"), std::string::npos) << errors;

    // The ground lies in the middle of the view, seen from the south; its
    // upper corners show the frame colour beyond the map's far edge.
    testsupport::Picture plain;
    ASSERT_TRUE(testsupport::ReadPicture(groundPicture, &plain));
    Region lower{view.x + view.w * 3 / 8, view.y + view.h * 3 / 4, view.w / 4, view.h / 16};
    EXPECT_LT(testsupport::ShareNear(plain, lower, kFrameColour, 8), 0.05) << "ground, not the frame colour";
    Region topLeft{view.x + 2, view.y + 2, 24, 12};
    EXPECT_GT(testsupport::ShareNear(plain, topLeft, kFrameColour, 8), 0.9) << "beyond the map's far edge";

    // The same frame with a model at the map's middle: only the middle changes.
    testsupport::DisplayRun model = run.Show(modelPicture, true);
    ASSERT_TRUE(model.Succeeded()) << model.Describe();
    testsupport::Picture withModel;
    ASSERT_TRUE(testsupport::ReadPicture(modelPicture, &withModel));
    ASSERT_EQ(withModel.width, plain.width);
    ASSERT_EQ(withModel.height, plain.height);
    Region middle{view.x + view.w / 3, view.y + view.h / 3, view.w / 3, view.h / 3};
    EXPECT_GT(Differing(plain, withModel, middle), 50) << "the model shows at the middle";
    EXPECT_EQ(Differing(plain, withModel, topLeft), 0) << "beyond the map nothing changes";
}

// The editor's main window, found by its title, resized to width x height
// from outside (xdotool); false when it could not be.
bool Resize(int width, int height) {
    // The display is this test's own: the editor's is the one window so named.
    std::string id = testsupport::RunProgram("/usr/bin/xdotool", {"search", "--sync", "--name", " V1\\.0 "}, {},
                                             std::chrono::seconds(20))
                         .out;
    if (id.empty()) return false;
    id = id.substr(0, id.find('\n'));
    testsupport::ChildResult r = testsupport::RunProgram(
        "/usr/bin/xdotool", {"windowsize", "--sync", id, std::to_string(width), std::to_string(height)}, {},
        std::chrono::seconds(20));
    return r.exitCode == 0;
}

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

// From outside: the frame grown by 200 pixels resets the device once to the
// view's new size; a second resize to that size resets nothing.
TEST(EditorViewX, GrowingTheFrameResetsTheDeviceOnceToTheNewViewSize) {
    ViewRun run;
    if (!testsupport::EnsureDisplay()) GTEST_SKIP() << "no X display";
    std::string script = run.folder / "grow.txt";
    std::ofstream(script) << "wait 150\nscreenshot \"" << (run.folder / "grown.tga") << "\"\nquit\n";
    testsupport::ChildOptions options;
    options.setEnv = run.Env(script, false);
    testsupport::Child child;
    ASSERT_TRUE(child.Start(ORU_EDITOR_EXE, {}, options));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    bool grown = Resize(1218, 720) && Resize(1218, 720);
    testsupport::ChildResult result = child.Wait(std::chrono::seconds(90));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    if (!grown) GTEST_SKIP() << "the window could not be resized here";
    std::map<std::string, Region> rects = testsupport::ParseRects(result.err);
    ASSERT_TRUE(rects.count("view")) << result.err;
    const Region view = rects["view"];
    std::string size = std::to_string(view.w) + " " + std::to_string(view.h);
    // One reset to the laid-out view at start, one for the wider frame.
    EXPECT_EQ(Count(result.err, "device reset "), 2) << result.err;
    EXPECT_EQ(Count(result.err, "device reset " + size + "\n"), 1) << size << "\n" << result.err;
}

}  // namespace
