// TolanEditorD's 3D view on an X display through the real device: the
// device's trace gives the view's size, the view shows the flat map's ground
// over its frame colour, and a placed building shows where it stands.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "shared/render/tload.h"
#include "support/display_run.h"
#include "support/editor_data.h"
#include "support/game_screenshot.h"
#include "support/picture_regions.h"
#include "support/temp_folder.h"
#include "support/view_matrix.h"

namespace {

using testsupport::Region;

constexpr uint32_t kFrameColour = 0x204060;

// A data folder of its own: the editor's folder copied, the rest of the run
// folder (texts, tables, materials, textures, models) linked, never written.
struct ViewRun {
    testsupport::TempFolder folder{"editorview"};
    ViewRun() { testsupport::LinkEditorRunData(folder.Path()); }
    std::vector<std::pair<std::string, std::string>> Env(const std::string& script) const {
        return {{"ORU_HEADLESS", "0"},
                {"ORU_DIALOG_DEFAULTS", "0"},
                {"ORU_DATA", folder / "data"},
                {"XDG_CONFIG_HOME", folder / "config"},
                {"XDG_RUNTIME_DIR", folder / "runtime"},
                {"ORU_DEV_EDITOR_SCRIPT", script},
                {"ORU_TRACE_DEVICE", "1"}};
    }
    // Runs the editor: a few frames, a picture, quit. The standard error.
    testsupport::DisplayRun Show(const std::string& picture) const {
        std::string script = folder / "ground.txt";
        // South of the map's middle, looking north and 30 degrees down at it.
        std::ofstream(script) << "camera 64 -80.1 89.6 90 30\nwait 5\nscreenshot \"" << picture << "\"\nquit\n";
        return testsupport::RunOnDisplay(ORU_EDITOR_EXE, {}, Env(script), std::chrono::seconds(90));
    }
};

// The pixels of a region that differ between two pictures of one size.
int Differing(const testsupport::Picture& a, const testsupport::Picture& b, Region r) {
    int n = 0;
    for (int y = r.y; y < r.y + r.h; y++)
        for (int x = r.x; x < r.x + r.w; x++) n += !testsupport::ColourNear(a.At(x, y), b.At(x, y), 24);
    return n;
}

TEST(EditorViewX, TheViewDrawsTheGroundThroughTheDevice) {
    ViewRun run;
    std::string groundPicture = run.folder / "ground.tga";
    testsupport::DisplayRun ground = run.Show(groundPicture);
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
}

using testsupport::ViewMatrix;

int Distance(uint32_t a, uint32_t b) {
    int d = 0;
    for (int c = 0; c < 3; c++) d = std::max(d, std::abs(testsupport::Channel(a, c) - testsupport::Channel(b, c)));
    return d;
}

uint32_t Block(const testsupport::Picture& p, int x, int y) {
    uint32_t colour = 0;
    testsupport::MeanColour(p, Region{x - 2, y - 2, 5, 5}, &colour);
    return colour;
}

// From outside, on a new 64 x 64 map seen whole from above: a brush of five
// paints slot 3 where the script clicked, a shift drag selects vertices that
// the height tool raises, Display Textures off leaves Height-map mode without
// texture, and Build Detail Map joins nine tiles whose middle is the view's.
TEST(EditorViewX, PaintingRaisingAndTheDetailMapShowInThePictures) {
    ViewRun run;
    if (!testsupport::EnsureDisplay()) GTEST_SKIP() << "no X display";
    std::string painted = run.folder / "painted.tga", raised = run.folder / "raised.tga",
                bare = run.folder / "bare.tga";
    std::string script = run.folder / "edit.txt";
    std::ofstream(script) << "camera 64 64 200 90 90\ncommand 32805\ntexture 3\ncommand 32775\ncell 20 20\nwait 3\n"
                          << "screenshot \"" << painted << "\"\n"
                          << "command 32804\ndrag point 19 19 39 39 shift\nin 187 type 1111 \"120\"\n"
                          << "in 187 click 1015\nwait 3\nscreenshot \"" << raised << "\"\n"
                          << "command 32802\nwait 3\nscreenshot \"" << bare << "\"\n"
                          << "command 32802\ncommand 32847\nanswer no\nquit\n";
    testsupport::DisplayRun r =
        testsupport::RunOnDisplay(ORU_EDITOR_EXE, {}, run.Env(script), std::chrono::seconds(120));
    if (!r.started) GTEST_SKIP() << r.Describe();
    ASSERT_TRUE(r.Succeeded()) << r.Describe();
    const std::string& err = r.result.err;
    std::map<std::string, Region> rects = testsupport::ParseRects(err);
    ASSERT_TRUE(rects.count("view")) << err;
    const Region view = rects["view"];
    ViewMatrix vm;
    ASSERT_TRUE(vm.Read(err)) << err;
    testsupport::Picture a, b, c;
    ASSERT_TRUE(testsupport::ReadPicture(painted, &a));
    ASSERT_TRUE(testsupport::ReadPicture(raised, &b));
    ASSERT_TRUE(testsupport::ReadPicture(bare, &c));

    // Slot 3 of the forest list is (138, 138, 159); grass is slot 0.
    const uint32_t rock = 0x8A8A9F;
    int px, py, gx, gy;
    vm.Pixel(view, 41, 41, 6.4, &px, &py);
    vm.Pixel(view, 100, 100, 6.4, &gx, &gy);
    EXPECT_LE(Distance(Block(a, px, py), rock), 40) << std::hex << Block(a, px, py);
    EXPECT_GT(Distance(Block(a, px, py), Block(a, gx, gy)), 40) << std::hex << Block(a, gx, gy);

    // Vertices 10..19 raised to 12 units: the slopes around them (their top
    // is lit as the flat ground is) show differently from the flat shot.
    int differing = 0, samples = 0;
    for (int k = 24; k <= 34; k += 2)
        for (const auto& [x, y] : {std::pair{19, k}, {39, k}, {k, 19}, {k, 39}}) {
            vm.Pixel(view, x, y, 9.2, &px, &py);
            differing += Distance(Block(a, px, py), Block(b, px, py)) > 24;
            samples++;
        }
    EXPECT_GE(differing, samples / 4) << differing << " of " << samples;
    vm.Pixel(view, 80, 80, 6.4, &px, &py);
    EXPECT_LE(Distance(Block(a, px, py), Block(b, px, py)), 8) << "untouched ground stays";

    // No texture in Height-map mode with Display Textures off.
    EXPECT_GT(Distance(Block(c, gx, gy), Block(a, gx, gy)), 40) << std::hex << Block(c, gx, gy);

    // The detail map: nine 717 x 717 tiles joined, its middle the view's middle.
    std::string detail;
    // Named after the map file: a new map's default name (orumap000 and on).
    for (const std::string& where : {run.folder / "data/ScreenShots", run.folder / "ScreenShots"})
        if (std::filesystem::is_directory(where))
            for (const auto& entry : std::filesystem::directory_iterator(where))
                if (entry.path().filename().string().rfind("detail_orumap", 0) == 0) detail = entry.path().string();
    ASSERT_FALSE(detail.empty()) << err;
    testsupport::Picture d;
    ASSERT_TRUE(testsupport::ReadPicture(detail, &d));
    EXPECT_EQ(d.width, 2151);
    EXPECT_EQ(d.height, 2151);
    vm.Pixel(view, 64, 64, 6.4, &px, &py);
    EXPECT_LE(Distance(Block(d, 1075, 1075), Block(a, px, py)), 40)
        << std::hex << Block(d, 1075, 1075) << " " << Block(a, px, py);
    // A tile is 64 units over 717 pixels, the first row the map's far edge:
    // the painted tiles (world 41, 41) lie in the second row of tiles.
    const double perUnit = 717.0 / 64.0;
    int dx = (int)(41 * perUnit), dy = 717 + (int)((64 - 41) * perUnit);
    EXPECT_LE(Distance(Block(d, dx, dy), rock), 40) << std::hex << Block(d, dx, dy);
}

// From outside, seen from straight above: a garrison placed by the script
// changes the picture where its point projects, and the ground away from it
// stays as it was.
TEST(EditorViewX, APlacedBuildingShowsWhereItStands) {
    ViewRun run;
    if (!testsupport::EnsureDisplay()) GTEST_SKIP() << "no X display";
    std::string plain = run.folder / "plain.tga", placed = run.folder / "placed.tga";
    std::string script = run.folder / "place.txt";
    std::ofstream(script) << "camera 64 64 100 90 90\nwait 5\nscreenshot \"" << plain << "\"\n"
                          << "place 45 40 40 team=1\nwait 3\nscreenshot \"" << placed << "\"\nanswer no\nquit\n";
    testsupport::DisplayRun r =
        testsupport::RunOnDisplay(ORU_EDITOR_EXE, {}, run.Env(script), std::chrono::seconds(90));
    if (!r.started) GTEST_SKIP() << r.Describe();
    ASSERT_TRUE(r.Succeeded()) << r.Describe();
    const std::string& err = r.result.err;
    ASSERT_NE(err.find("placed "), std::string::npos) << err;
    std::map<std::string, Region> rects = testsupport::ParseRects(err);
    ASSERT_TRUE(rects.count("view")) << err;
    const Region view = rects["view"];
    ViewMatrix vm;
    ASSERT_TRUE(vm.Read(err)) << err;
    testsupport::Picture a, b;
    ASSERT_TRUE(testsupport::ReadPicture(plain, &a));
    ASSERT_TRUE(testsupport::ReadPicture(placed, &b));
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    // The garrison (3 x 3, so centred on the cell's middle) on the flat ground.
    int px, py, fx, fy;
    vm.Pixel(view, 40.5, 40.5, 6.4, &px, &py);
    EXPECT_GT(Differing(a, b, Region{px - 6, py - 6, 13, 13}), 40) << px << " " << py;
    vm.Pixel(view, 90, 90, 6.4, &fx, &fy);
    EXPECT_LE(Distance(Block(a, fx, fy), Block(b, fx, fy)), 8) << "the ground away from it stays";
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
    std::ofstream(script) << "wait 250\nscreenshot \"" << (run.folder / "grown.tga") << "\"\nquit\n";
    testsupport::ChildOptions options;
    options.setEnv = run.Env(script);
    testsupport::Child child;
    ASSERT_TRUE(child.Start(ORU_EDITOR_EXE, {}, options));
    // The view laid out once (its first reset), then the frame resized from outside: a second reset comes.
    ASSERT_TRUE(child.WaitForErrorsCount("device reset ", 1, std::chrono::seconds(60))) << child.Errors();
    ASSERT_TRUE(Resize(1218, 720)) << "the window could not be resized";
    EXPECT_TRUE(child.WaitForErrorsCount("device reset ", 2, std::chrono::seconds(30))) << "no reset after the resize\n"
                                                                                        << child.Errors();
    ASSERT_TRUE(Resize(1218, 720)) << "the window could not be resized";
    testsupport::ChildResult result = child.Wait(std::chrono::seconds(90));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::map<std::string, Region> rects = testsupport::ParseRects(result.err);
    ASSERT_TRUE(rects.count("view")) << result.err;
    const Region view = rects["view"];
    std::string size = std::to_string(view.w) + " " + std::to_string(view.h);
    // One reset to the laid-out view at start, one for the wider frame.
    EXPECT_EQ(Count(result.err, "device reset "), 2) << result.err;
    EXPECT_EQ(Count(result.err, "device reset " + size + "\n"), 1) << size << "\n" << result.err;
}

// A saved map's picture of palette indices, read with the game's PCX reader.
std::vector<uint8_t> ReadIndices(const std::string& path, int* width, int* height) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    PcxInfo info{};
    if (!tload_ReadPCXInfo(bytes.data(), bytes.size(), &info)) return {};
    std::vector<uint8_t> pixels((size_t)info.width * info.height);
    uint32_t palette[256];
    if (!tload_ReadPCX(bytes.data(), bytes.size(), pixels.data(), pixels.size(), palette)) return {};
    *width = info.width;
    *height = info.height;
    return pixels;
}

// From outside: the height brush raised in place at vertex (32, 32), and slot
// 9 painted with the 3 x 3 brush, as the saved map's pictures hold them.
TEST(EditorViewX, TheHeightBrushAndTheTextureToolShowInTheSavedMap) {
    ViewRun run;
    if (!testsupport::EnsureDisplay()) GTEST_SKIP() << "no X display";
    std::string base = run.folder / "brushed", script = run.folder / "brush.txt";
    std::ofstream(script) << "camera 64 64 200 90 90\ncommand 32839\n"
                          << "in 364 click 1287\nin 364 pick 1009 5\nin 364 type 1201 \"0.5\"\n"
                          << "drag point 64 64 64 64 moves 20\n"
                          << "command 32805\ntexture 9\ncommand 32774\ncell 10 10\n"
                          << "save \"" << base << ".lxt\"\nquit\n";
    testsupport::DisplayRun r =
        testsupport::RunOnDisplay(ORU_EDITOR_EXE, {}, run.Env(script), std::chrono::seconds(120));
    if (!r.started) GTEST_SKIP() << r.Describe();
    ASSERT_TRUE(r.Succeeded()) << r.Describe();
    EXPECT_EQ(r.result.err.find(" error "), std::string::npos) << r.result.err;

    int w = 0, h = 0;
    std::vector<uint8_t> heights = ReadIndices(base + "h.pcx", &w, &h);
    ASSERT_EQ(w, 65);
    ASSERT_EQ(h, 65);
    auto height = [&](int x, int y) { return (int)heights[(size_t)y * 65 + x]; };
    auto distance = [](int x, int y) { return std::sqrt((double)((x - 32) * (x - 32) + (y - 32) * (y - 32))); };
    EXPECT_GT(height(32, 32), 64);
    for (int y = 0; y <= 64; y++)
        for (int x = 0; x <= 64; x++) {
            if (distance(x, y) >= 5.0) {
                EXPECT_EQ(height(x, y), 64) << x << " " << y;
                continue;
            }
            // Never higher one vertex further out.
            for (auto [nx, ny] : {std::pair{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}}) {
                if (distance(nx, ny) > distance(x, y)) {
                    EXPECT_LE(height(nx, ny), height(x, y)) << x << " " << y;
                }
            }
        }

    std::vector<uint8_t> cells = ReadIndices(base + "t.pcx", &w, &h);
    ASSERT_EQ(w, 64);
    ASSERT_EQ(h, 64);
    for (int y = 8; y <= 12; y++)
        for (int x = 8; x <= 12; x++) {
            bool painted = x >= 9 && x <= 11 && y >= 9 && y <= 11;
            EXPECT_EQ(cells[(size_t)y * 64 + x], painted ? 9 : 0) << x << " " << y;
        }
}

}  // namespace
