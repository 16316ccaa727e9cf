// The object tool from outside, under X: an editor script lists faction 1's
// buildings in the object tool, places two of the first, selects both with
// a Shift drag, gives them team 2 through the Edit Properties sheet's Game
// page, saves and exports. The game's reader (simrun) finds both with team 2
// where they were placed; the 3D view shows them over the ground, and with
// Display Objects off shows the empty ground again.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/display_run.h"
#include "support/editor_data.h"
#include "support/editor_defs.h"
#include "support/game_screenshot.h"
#include "support/picture_regions.h"
#include "support/temp_folder.h"
#include "support/view_matrix.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Region;

constexpr float kGroundHeight = 6.4f;  // the flat new map's ground

struct Listed {
    int def, team, x, y;
};

// simrun's "object <id> def=<d> team=<t> x=<x> y=<y> ..." lines.
std::vector<Listed> Objects(const std::string& err) {
    std::vector<Listed> objects;
    std::istringstream in(err);
    std::string line;
    while (std::getline(in, line)) {
        Listed o{};
        int id = 0;
        if (sscanf(line.c_str(), "object %d def=%d team=%d x=%d y=%d", &id, &o.def, &o.team, &o.x, &o.y) == 5)
            objects.push_back(o);
    }
    return objects;
}

int MaxChannelDifference(uint32_t p, uint32_t q) {
    int most = 0;
    for (int c = 0; c < 3; c++)
        most = std::max(most, std::abs(testsupport::Channel(p, c) - testsupport::Channel(q, c)));
    return most;
}

TEST(EditorObjectToolX, TwoBuildingsPlacedSelectedAndGivenATeamAreExportedAndDrawn) {
    testsupport::TempFolder folder("objecttool");
    const fs::path data = testsupport::LinkEditorRunData(folder.Path());
    if (!testsupport::EnsureDisplay()) GTEST_SKIP() << "no X display";
    const std::string source = folder / "objects.lxt", map = folder / "objects.bms", empty = folder / "empty.tga",
                      shown = folder / "shown.tga", hidden = folder / "hidden.tga", script = folder / "script.txt";
    // Water mode draws objects by their display flag alone (Objects mode
    // always draws them and the one to place under the cursor).
    std::ofstream(script) << "camera 64 64 200 90 90\ncommand 32822\nwait 3\nscreenshot \"" << empty << "\"\n"
                          << "command 32806\nin 189 pick 1018 2\nin 189 pick 1022 1\nprint 189 32816\n"
                          << "cell 20 20\ncell 30 20\ndrag 18 18 32 22 shift\n"
                          << "command 32796\nin 257 pick 1095 2\nprint 257 1095\nin 257 close\n"
                          << "save \"" << source << "\"\nexport \"" << map << "\"\n"
                          << "command 32822\nwait 3\nscreenshot \"" << shown << "\"\n"
                          << "command 32803\nwait 3\nscreenshot \"" << hidden << "\"\nquit\n";
    std::vector<std::pair<std::string, std::string>> env =
        testsupport::EditorEnv(folder.Path(), data.string(), script, false, false);
    testsupport::DisplayRun r = testsupport::RunOnDisplay(ORU_EDITOR_EXE, {}, env, std::chrono::seconds(180));
    if (!r.started) GTEST_SKIP() << r.Describe();
    ASSERT_TRUE(r.Succeeded()) << r.Describe();
    const std::string& err = r.result.err;
    for (int line = 1; line <= 24; line++)
        EXPECT_NE(err.find("editor-script " + std::to_string(line) + " ok\n"), std::string::npos) << line << err;
    EXPECT_NE(err.find("text 257 1095 \" 2 - "), std::string::npos) << err;  // team 2 chosen
    EXPECT_NE(err.find("export " + map + " ok"), std::string::npos) << err;

    // ---- the game's reader finds both, team 2, where they were placed
    testsupport::ChildResult run = testsupport::RunProgram(
        ORU_SIMRUN_EXE, {"--data", ORU_RUN_DIR, "--map", map, "--frames", "1", "--list-objects"},
        testsupport::ChildOptions{}, std::chrono::seconds(120));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<Listed> team2;
    for (const Listed& o : Objects(run.err))
        if (o.team == 2) team2.push_back(o);
    ASSERT_EQ(team2.size(), 2u) << run.err;
    EXPECT_EQ(team2[0].def, team2[1].def);
    // The first line the tool listed: a building of faction 1.
    ASSERT_TRUE(editortest::LoadDefinitions());
    const ObjDef* placed = objdef_GetObjDefByID(team2[0].def);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->type, OBJDEF_TYPE_BUILDING);
    EXPECT_EQ(placed->mega_faction, 1);
    EXPECT_NE(err.find("text 189 32816 \"" + std::string(placed->name) + "\""), std::string::npos) << err;
    // Tiles (20, 20) and (30, 20): world points (41, 41) and (61, 41).
    std::sort(team2.begin(), team2.end(), [](const Listed& p, const Listed& q) { return p.x < q.x; });
    const int wantX[2] = {41, 61};
    for (int i = 0; i < 2; i++) {
        EXPECT_LE(std::abs(team2[(size_t)i].x - wantX[i]), 1) << run.err;
        EXPECT_LE(std::abs(team2[(size_t)i].y - 41), 1) << run.err;
    }

    // ---- the view: the buildings over the ground, gone with Display Objects off
    std::map<std::string, Region> rects = testsupport::ParseRects(err);
    ASSERT_TRUE(rects.count("view")) << err;
    testsupport::ViewMatrix vm;
    ASSERT_TRUE(vm.Read(err)) << err;
    testsupport::Picture before, on, off;
    ASSERT_TRUE(testsupport::ReadPicture(empty, &before));
    ASSERT_TRUE(testsupport::ReadPicture(shown, &on));
    ASSERT_TRUE(testsupport::ReadPicture(hidden, &off));
    for (float x : {41.0f, 61.0f}) {
        int px = 0, py = 0;
        vm.Pixel(rects["view"], x, 41.0, kGroundHeight, &px, &py);
        uint32_t ground = 0, building = 0, none = 0;
        ASSERT_TRUE(testsupport::MeanColour(before, Region{px - 2, py - 2, 5, 5}, &ground));
        ASSERT_TRUE(testsupport::MeanColour(on, Region{px - 2, py - 2, 5, 5}, &building));
        ASSERT_TRUE(testsupport::MeanColour(off, Region{px - 2, py - 2, 5, 5}, &none));
        EXPECT_GT(MaxChannelDifference(ground, building), 8) << x << std::hex << " " << ground << " " << building;
        EXPECT_LE(MaxChannelDifference(ground, none), 8) << x << std::hex << " " << ground << " " << none;
    }
}

}  // namespace
