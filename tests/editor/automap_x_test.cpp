// TolanEditorD's mini-map from outside, under X: texture slot 3 painted over
// cells 24..39 shows as a block of its colour where the mini-map puts those
// cells, and a click (xdotool) at the mini-map's centre moves the 3D view's
// camera so that the map's centre comes to the middle of the view.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/editor_data.h"
#include "support/game_screenshot.h"
#include "support/picture_regions.h"
#include "support/temp_folder.h"
#include "support/view_matrix.h"
#include "support/xvfb.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Region;

constexpr double kFlatHeight = 6.4;  // the ground of a new map (height byte 64)

// A data folder of its own: the editor's folder copied, the rest of the run
// folder linked, never written.
struct DataFolder {
    testsupport::TempFolder folder{"minimap"};
    fs::path data = testsupport::LinkEditorRunData(folder.Path());
};

// Slot 3's colour in the forest list (red, green, blue), as 0xRRGGBB.
uint32_t ListColour(int slot) {
    std::ifstream in(std::string(ORU_RUN_DIR) + "/terrain_forest_list.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        int id = -1, r = 0, g = 0, b = 0;
        std::string name;
        if (words >> id >> name >> r >> g >> b && id == slot) return (uint32_t)(r << 16 | g << 8 | b);
    }
    return 0;
}

// The colour map shades a cell by its height byte over 128 (at least half).
uint32_t Shaded(uint32_t rgb, double shade) {
    uint32_t out = 0;
    for (int c = 0; c < 3; c++) out |= (uint32_t)((double)((rgb >> (16 - 8 * c)) & 0xFF) * shade) << (16 - 8 * c);
    return out;
}

std::string After(const std::string& text, const std::string& mark) {
    size_t at = text.find(mark);
    return at == std::string::npos ? std::string() : text.substr(at);
}

std::string Xdotool(const std::vector<std::string>& args) {
    testsupport::ChildResult r = testsupport::RunProgram("xdotool", args, {}, std::chrono::seconds(20));
    return r.exitCode == 0 ? r.out : std::string();
}

TEST(EditorMiniMapX, APaintedBlockShowsAndAClickMovesTheCamera) {
    DataFolder run;
    if (access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "xdotool is not installed";
    if (!testsupport::EnsureDisplay()) GTEST_SKIP() << "no X display";
    const std::string first = run.folder / "first.tga", second = run.folder / "second.tga";
    const std::string script = run.folder / "script.txt";
    // The camera ends away from the map's middle, looking north and down, so
    // that the click has somewhere to move it; the second picture waits for
    // at least ten seconds of frames, which the test's click takes well
    // within.
    std::ofstream(script) << "command 32846\ncommand 32805\ntexture 3\ndrag point 47 47 81 81 shift\n"
                          << "camera 30 10 40 90 45\nwait 5\nscreenshot \"" << first << "\"\n"
                          << "wait 250\nscreenshot \"" << second << "\"\nanswer no\nquit\n";
    testsupport::ChildOptions options;
    options.setEnv = testsupport::EditorEnv(run.folder.Path(), run.data.string(), script, false, false);
    testsupport::Child editor;
    ASSERT_TRUE(editor.Start(ORU_EDITOR_EXE, {}, options));
    ASSERT_TRUE(editor.WaitForErrors("editor-script 7 ok", std::chrono::seconds(120))) << editor.Errors();
    std::string err = editor.Errors();
    std::map<std::string, Region> rects = testsupport::ParseRects(err);
    ASSERT_TRUE(rects.count("minimap")) << err;
    ASSERT_TRUE(rects.count("view")) << err;
    const Region map = rects["minimap"], view = rects["view"];
    EXPECT_EQ(map.w, 154);
    EXPECT_EQ(map.h, 154);

    // ---- the painted block, where the mini-map puts cells 24..39 (world
    // 48..80 of the 128 a side: the picture's 48..80 of 128, north up)
    testsupport::Picture picture;
    ASSERT_TRUE(testsupport::ReadPicture(first, &picture));
    const double scale = 154.0 / 128.0;
    Region block{map.x + (int)std::ceil(52 * scale), map.y + (int)std::ceil(52 * scale), (int)(24 * scale),
                 (int)(24 * scale)};
    uint32_t seen = 0, outside = 0;
    ASSERT_TRUE(testsupport::MeanColour(picture, block, &seen));
    const uint32_t slot3 = Shaded(ListColour(3), 64.0 / 128.0), slot0 = Shaded(ListColour(0), 64.0 / 128.0);
    EXPECT_TRUE(testsupport::ColourNear(seen, slot3, 40)) << std::hex << seen << " for " << slot3;
    EXPECT_GT(testsupport::ShareNear(picture, block, slot3, 40), 0.95);
    // The untouched ground around it keeps the grass.
    ASSERT_TRUE(testsupport::MeanColour(
        picture, {map.x + (int)(8 * scale), map.y + (int)(8 * scale), (int)(24 * scale), (int)(24 * scale)}, &outside));
    EXPECT_TRUE(testsupport::ColourNear(outside, slot0, 40)) << std::hex << outside << " for " << slot0;
    EXPECT_FALSE(testsupport::ColourNear(outside, slot3, 40));

    // ---- the click at the mini-map's centre. The main window's client area
    // lies at the bottom of its X window, under the menu bar.
    testsupport::ViewMatrix before;
    ASSERT_TRUE(before.Read(err)) << err;
    int cx = 0, cy = 0;
    before.Pixel(view, 64, 64, kFlatHeight, &cx, &cy);
    EXPECT_GT(std::hypot(cx - (view.x + view.w / 2), cy - (view.y + view.h / 2)), view.h / 8.0) << "already there";
    std::string id = Xdotool({"search", "--sync", "--name", " V1\\.0 "});
    id = id.substr(0, id.find('\n'));
    ASSERT_FALSE(id.empty());
    std::string geometry = Xdotool({"getwindowgeometry", "--shell", id});
    int windowHeight = 0;
    std::istringstream shell(geometry);
    for (std::string line; std::getline(shell, line);)
        if (line.rfind("HEIGHT=", 0) == 0) windowHeight = std::stoi(line.substr(7));
    int clientHeight = 0;
    {
        std::istringstream words(After(err, "screenshot " + first));
        std::string tag, file;
        int w = 0;
        words >> tag >> file >> w >> clientHeight;
    }
    ASSERT_GT(windowHeight, 0) << geometry;
    ASSERT_GT(clientHeight, 0) << err;
    int x = map.x + map.w / 2, y = map.y + map.h / 2 + (windowHeight - clientHeight);
    ASSERT_FALSE(Xdotool({"mousemove", "--window", id, std::to_string(x), std::to_string(y), "click", "1"}).size() >
                 1000);

    testsupport::ChildResult ended = editor.Wait(std::chrono::seconds(120));
    ASSERT_EQ(ended.exitCode, 0) << ended.err;
    testsupport::ViewMatrix after;
    ASSERT_TRUE(after.Read(After(ended.err, "screenshot " + second))) << ended.err;
    after.Pixel(view, 64, 64, kFlatHeight, &cx, &cy);
    EXPECT_LT(std::abs(cx - (view.x + view.w / 2)), view.w / 20) << cx;
    EXPECT_LT(std::abs(cy - (view.y + view.h / 2)), view.h / 20) << cy;
}

}  // namespace
