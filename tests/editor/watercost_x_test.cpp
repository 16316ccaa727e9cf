// TolanEditorD's water and cost-map tools from outside, under X: an editor
// script walls off column 20 of the cost grid but for rows 60 to 63 and
// paints a lake, saves, exports and opens the map again. The game's path
// finder (pathprobe) finds the wall in the ground layer, not in the air
// layer, and goes through its gap; the reopened source keeps the water and
// the blocked cells; and the lake shows the cells' colour as the water
// material's two layers blend it.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/dds_mean.h"
#include "support/display_run.h"
#include "support/editor_data.h"
#include "support/game_screenshot.h"
#include "support/picture_regions.h"
#include "support/temp_folder.h"
#include "support/view_matrix.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Region;

constexpr uint32_t kWaterColour = 0xFF0080FFu;  // the water tool's colour at start

// A data folder of its own: the editor's folder copied, the rest of the run
// folder linked, never written.
struct DataFolder {
    testsupport::TempFolder folder{"watercost"};
    fs::path data = testsupport::LinkEditorRunData(folder.Path());
};

// pathprobe's dump of a layer: rows of values.
std::vector<std::vector<int>> Layer(const std::string& out) {
    std::vector<std::vector<int>> rows;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream values(line);
        std::vector<int> row;
        for (int v; values >> v;) row.push_back(v);
        if (!row.empty()) rows.push_back(row);
    }
    return rows;
}

constexpr int kLakeShots = 5;

bool Blocked(int x, int y) { return x == 20 && (y < 60 || y > 63) && y < 128; }

TEST(EditorWaterCostX, AWallAndALakeAreSavedExportedAndDrawn) {
    DataFolder run;
    if (!testsupport::EnsureDisplay()) GTEST_SKIP() << "no X display";
    const std::string lake = run.folder / "lake.lxt", again = run.folder / "again.lxt", map = run.folder / "lake.bms",
                      shot = run.folder / "lake";
    const std::string script = run.folder / "script.txt";
    // A stroke paints where it moves and where it ends, not where it is
    // pressed, so each drag's first cell is clicked on its own; and the
    // script's moves land on whole pixels (a quarter of a unit here): moves
    // half a cell apart leave no cell out.
    std::ofstream out(script);
    out << "camera 64 64 200 90 90\n"
        << "command 32838\nin 363 click 1321\nin 363 check 1341 1\nin 363 pick 1324 1\n"
        << "drag point 20.5 0.5 20.5 59.5 moves 120\n"
        << "drag point 20.5 64.5 20.5 127.5 moves 128\n"
        << "point 20.5 0.5\npoint 20.5 64.5\n"
        << "command 32822\nin 262 pick 1008 100\ncell 40 40\nwait 3\n"
        << "save \"" << lake << "\"\nexport \"" << map << "\"\nopen \"" << lake << "\"\n"
        << "save \"" << again << "\"\n"
        << "camera 81 81 40 90 90\n";
    // The shores' waves drift over the lake now and then: several grabs.
    for (int i = 0; i < kLakeShots; i++) out << "wait 5\nscreenshot \"" << shot << i << ".tga\"\n";
    out << "quit\n";
    out.close();
    std::vector<std::pair<std::string, std::string>> env =
        testsupport::EditorEnv(run.folder.Path(), run.data.string(), script, false, false);
    testsupport::DisplayRun r = testsupport::RunOnDisplay(ORU_EDITOR_EXE, {}, env, std::chrono::seconds(180));
    if (!r.started) GTEST_SKIP() << r.Describe();
    ASSERT_TRUE(r.Succeeded()) << r.Describe();
    const std::string& err = r.result.err;
    for (int line = 1; line <= 21; line++)
        EXPECT_NE(err.find("editor-script " + std::to_string(line) + " ok\n"), std::string::npos) << line << err;
    EXPECT_NE(err.find("export " + map + " ok"), std::string::npos) << err;
    EXPECT_NE(err.find("opened " + lake + " warnings=0"), std::string::npos) << err;

    // ---- the map source, before and after the open
    std::vector<std::string> ground = testsupport::SourceSection(lake, "costcelllist"),
                             air = testsupport::SourceSection(lake, "costcellskylist");
    std::set<std::pair<int, int>> listed;
    for (const std::string& l : ground) {
        int x = 0, y = 0;
        if (sscanf(l.c_str(), " costcell %d %d", &x, &y) == 2) listed.insert({x, y});
    }
    std::set<std::pair<int, int>> wall;
    for (int y = 0; y < 128; y++)
        if (Blocked(20, y)) wall.insert({20, y});
    EXPECT_EQ(listed, wall);
    EXPECT_TRUE(air.empty());
    std::vector<std::string> water = testsupport::SourceSection(lake, "watercelllist");
    EXPECT_GT(water.size(), 5u * 9u) << "a lake of several cells";
    EXPECT_EQ(testsupport::SourceSection(again, "watercelllist"), water);
    EXPECT_EQ(testsupport::SourceSection(again, "costcelllist"), ground);
    EXPECT_EQ(testsupport::SourceSection(again, "costcellskylist"), air);

    // ---- the game's path finder over the exported map
    const std::string pathprobe = std::string(ORU_RUN_DIR) + "/pathprobe";
    testsupport::ChildResult layer0 = testsupport::RunProgram(
        pathprobe, {map, "--data", run.data.string(), "--dump-layer", "0"}, {}, std::chrono::seconds(60));
    ASSERT_EQ(layer0.exitCode, 0) << layer0.err;
    testsupport::ChildResult layer2 = testsupport::RunProgram(
        pathprobe, {map, "--data", run.data.string(), "--dump-layer", "2"}, {}, std::chrono::seconds(60));
    ASSERT_EQ(layer2.exitCode, 0) << layer2.err;
    std::vector<std::vector<int>> g = Layer(layer0.out), a = Layer(layer2.out);
    ASSERT_GE(g.size(), 128u);
    ASSERT_GE(a.size(), 128u);
    for (int y = 1; y < 127; y++) {
        ASSERT_GT(g[(size_t)y].size(), 21u);
        if (Blocked(20, y)) {
            EXPECT_EQ(g[(size_t)y][20], 255) << "row " << y;
        }
        EXPECT_NE(a[(size_t)y][20], 255) << "row " << y;
    }
    for (int y = 60; y <= 63; y++) EXPECT_NE(g[(size_t)y][20], 255) << "the gap, row " << y;
    // The query on its standard input.
    testsupport::ChildResult path = testsupport::RunProgram(
        "/bin/sh", {"-c", "echo '10 20 30 20' | '" + pathprobe + "' '" + map + "' --data '" + run.data.string() + "'"},
        {}, std::chrono::seconds(60));
    ASSERT_EQ(path.exitCode, 0) << path.err;
    ASSERT_EQ(path.out.rfind("path ", 0), 0u) << path.out;
    std::vector<std::pair<double, double>> points;
    {
        std::istringstream in(path.out.substr(path.out.find(' ', 5) + 1));
        int n = 0;
        in >> n;
        std::string xy;
        while (in >> xy) {
            double x = 0, y = 0;
            if (sscanf(xy.c_str(), "%lf,%lf", &x, &y) == 2) points.push_back({x, y});
        }
        ASSERT_EQ((int)points.size(), n) << path.out;
    }
    // The path's cells: none blocked, and those in column 20 in the gap.
    int crossings = 0;
    for (const auto& [x, y] : points) {
        EXPECT_FALSE(Blocked((int)x, (int)y)) << x << "," << y << " in " << path.out;
        if ((int)x != 20) continue;
        EXPECT_GE((int)y, 60) << path.out;
        EXPECT_LE((int)y, 63) << path.out;
        crossings++;
    }
    EXPECT_GT(crossings, 0) << path.out;

    // ---- the lake from above
    std::map<std::string, Region> rects = testsupport::ParseRects(err);
    ASSERT_TRUE(rects.count("view")) << err;
    testsupport::ViewMatrix vm;
    ASSERT_TRUE(vm.Read(err)) << err;
    double m0[4], m1[4];
    ASSERT_TRUE(testsupport::DdsMean(std::string(ORU_RUN_DIR) + "/textures/water_layer0.dds", m0));
    ASSERT_TRUE(testsupport::DdsMean(std::string(ORU_RUN_DIR) + "/textures/water_layer1.dds", m1));
    // The cells' colour times each layer's picture, the second layer over
    // the first by its alpha; the water deep enough there to hide its bed.
    int expected[3];
    for (int c = 0; c < 3; c++) {
        double cell = (double)((kWaterColour >> (16 - 8 * c)) & 0xFF), a1 = m1[3] / 255.0;
        expected[c] = (int)std::lround(cell * m1[c] / 255.0 * a1 + cell * m0[c] / 255.0 * (1.0 - a1));
    }
    // The level found on the flat ground (6.4) less Cliff (0.6).
    int px = 0, py = 0;
    vm.Pixel(rects["view"], 81.0, 81.0, 5.8, &px, &py);
    // The first grab whose block there is the water's colour passes.
    uint32_t block = 0;
    bool shown = false;
    for (int i = 0; i < kLakeShots && !shown; i++) {
        testsupport::Picture picture;
        if (!testsupport::ReadPicture(shot + std::to_string(i) + ".tga", &picture) ||
            !testsupport::MeanColour(picture, Region{px - 2, py - 2, 5, 5}, &block))
            continue;
        shown = true;
        for (int c = 0; c < 3; c++) shown = shown && std::abs(testsupport::Channel(block, c) - expected[c]) <= 40;
    }
    EXPECT_TRUE(shown) << "last block " << std::hex << block << std::dec << " against " << expected[0] << ","
                       << expected[1] << "," << expected[2];
}

// The cost view on a 96 x 96 map (a cost row of 256 cells, of which the map
// uses 192): the blocked square shows where it lies on the ground, and
// the ground around it as it was.
TEST(EditorWaterCostX, TheCostViewLinesUpWithTheGroundOnAMapOf96) {
    DataFolder run;
    if (!testsupport::EnsureDisplay()) GTEST_SKIP() << "no X display";
    const std::string before = run.folder / "before.tga", after = run.folder / "after.tga";
    const std::string script = run.folder / "script.txt";
    std::ofstream(script) << "dialog 148\npick 1001 1\npick 1003 1\nclick 1\nend\ncommand 32778\nstatus 1\n"
                          << "camera 160 150 40 90 90\ncommand 32838\nwait 3\nscreenshot \"" << before << "\"\n"
                          << "in 363 click 1321\nin 363 pick 1324 6\npoint 160.5 150.5\nin 363 click 1323\nwait 3\n"
                          << "screenshot \"" << after << "\"\nanswer no\nquit\n";
    std::vector<std::pair<std::string, std::string>> env =
        testsupport::EditorEnv(run.folder.Path(), run.data.string(), script, false, false);
    testsupport::DisplayRun r = testsupport::RunOnDisplay(ORU_EDITOR_EXE, {}, env, std::chrono::seconds(120));
    if (!r.started) GTEST_SKIP() << r.Describe();
    ASSERT_TRUE(r.Succeeded()) << r.Describe();
    const std::string& err = r.result.err;
    ASSERT_NE(err.find("text status 1 \"96 x 96\""), std::string::npos) << err;
    std::map<std::string, Region> rects = testsupport::ParseRects(err);
    ASSERT_TRUE(rects.count("view")) << err;
    testsupport::ViewMatrix vm;
    ASSERT_TRUE(vm.Read(err)) << err;
    testsupport::Picture a, b;
    ASSERT_TRUE(testsupport::ReadPicture(before, &a));
    ASSERT_TRUE(testsupport::ReadPicture(after, &b));
    ASSERT_EQ(a.width, b.width);
    // Blocked: cells 157..162 by 147..152 (View mode then: no brush outline).
    // A 3 x 3 block of pixels at each point; inside, the ground turns red
    // (0x80C00000 over it); a cell and more outside, nothing changes.
    auto at = [&](const testsupport::Picture& p, double x, double y) {
        int px = 0, py = 0;
        vm.Pixel(rects["view"], x, y, 6.4, &px, &py);
        uint32_t c = 0;
        testsupport::MeanColour(p, Region{px - 1, py - 1, 3, 3}, &c);
        return c;
    };
    for (double y = 147.5; y <= 152.5; y += 1.0)
        for (double x = 157.5; x <= 162.5; x += 1.0) {
            uint32_t was = at(a, x, y), now = at(b, x, y);
            EXPECT_GT(testsupport::Channel(now, 0) - testsupport::Channel(was, 0), 30)
                << x << "," << y << std::hex << " " << was << " -> " << now;
            EXPECT_GT(testsupport::Channel(was, 1) - testsupport::Channel(now, 1), 20)
                << x << "," << y << std::hex << " " << was << " -> " << now;
        }
    for (double k = 145.0; k <= 165.0; k += 0.5)
        for (const auto& [x, y] : {std::pair{k, 145.5}, {k, 154.5}, {155.5, k - 5.0}, {164.5, k - 5.0}}) {
            uint32_t was = at(a, x, y), now = at(b, x, y);
            for (int c = 0; c < 3; c++)
                EXPECT_LE(std::abs(testsupport::Channel(now, c) - testsupport::Channel(was, c)), 8)
                    << x << "," << y << std::hex << " " << was << " -> " << now;
        }
}

}  // namespace
