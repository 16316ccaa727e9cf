// TolanEditorD's unit preview from outside, under X: with a building chosen
// in the object tool, the pane shows it over its background colour. The
// script grabs the main window several times, a few frames apart, so a slow
// display has time to show the new picture; the first grab whose pane centre
// differs from the background passes.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/display_run.h"
#include "support/editor_data.h"
#include "support/editor_defs.h"
#include "support/game_screenshot.h"
#include "support/picture_regions.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kBackground = 0x0F0F0F;  // the pane's clear colour without its alpha
constexpr int kGrabs = 6;

// A data folder of its own: the editor's folder copied, the rest of the run
// folder linked, never written.
struct DataFolder {
    testsupport::TempFolder folder{"miniunit"};
    fs::path data = testsupport::LinkEditorRunData(folder.Path());
};

TEST(EditorUnitPreviewX, AChosenBuildingIsDrawnOverTheBackground) {
    DataFolder run;
    if (!testsupport::EnsureDisplay()) GTEST_SKIP() << "no X display";
    const std::string script = run.folder / "script.txt";
    std::ofstream out(script);
    // Nothing listed, nothing shown; then the first of the buildings.
    out << "command 32806\nin 189 type 1144 \"zzzz\"\n";
    for (int i = 0; i < kGrabs; i++)
        out << "wait " << 5 + 5 * i << "\nscreenshot \"" << (run.folder / ("before" + std::to_string(i) + ".tga"))
            << "\"\n";
    out << "in 189 pick 1018 2\nin 189 type 1144 \"\"\n";
    for (int i = 0; i < kGrabs; i++)
        out << "wait " << 5 + 10 * i << "\nscreenshot \"" << (run.folder / ("after" + std::to_string(i) + ".tga"))
            << "\"\n";
    out << "quit\n";
    out.close();
    std::vector<std::pair<std::string, std::string>> env =
        testsupport::EditorEnv(run.folder.Path(), run.data.string(), script, false, false);
    testsupport::DisplayRun r = testsupport::RunOnDisplay(ORU_EDITOR_EXE, {}, env, std::chrono::seconds(120));
    if (!r.started) GTEST_SKIP() << r.Describe();
    ASSERT_TRUE(r.Succeeded()) << r.Describe();
    const std::string& err = r.result.err;
    std::map<std::string, testsupport::Region> rects = testsupport::ParseRects(err);
    ASSERT_TRUE(rects.count("miniunit")) << err;
    const testsupport::Region pane = rects["miniunit"];
    ASSERT_GT(pane.w, 100) << err;
    // The centre of the picture: the pane's client area, 150 pixels square,
    // lies inside its edges.
    const int cx = pane.x + pane.w / 2, cy = pane.y + pane.h / 2;

    // Before the choice the pane shows its background; after it, the building.
    auto centreOf = [&](const std::string& name) {
        testsupport::Picture p;
        uint32_t c = 0xFFFFFFFF;
        if (testsupport::ReadPicture(run.folder / name, &p)) testsupport::ColourAt(p, cx, cy, &c);
        return c;
    };
    uint32_t centre = 0;
    bool background = false, drawn = false;
    for (int i = 0; i < kGrabs && !background; i++)
        background = testsupport::ColourNear(centre = centreOf("before" + std::to_string(i) + ".tga"), kBackground, 2);
    EXPECT_TRUE(background) << "the pane's centre was 0x" << std::hex << centre;
    for (int i = 0; i < kGrabs && !drawn; i++) {
        centre = centreOf("after" + std::to_string(i) + ".tga");
        drawn = centre != 0xFFFFFFFF && !testsupport::ColourNear(centre, kBackground, 2);
    }
    EXPECT_TRUE(drawn) << "the pane's centre stayed 0x" << std::hex << centre;
}

}  // namespace
