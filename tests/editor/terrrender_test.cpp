// The editor's terrain passes on the null device over the demo data's
// ground: the visible chunks uploaded and marked, the others left alone, and
// the paint overlay drawing only painted cells, or nothing without its
// material.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>

#include "editor/renderwnd.h"
#include "editor/terr.h"
#include "editor/terredit.h"
#include "editor/terrrender.h"
#include "editor/toolwnd.h"
#include "editor/undo.h"
#include "shared/core/file.h"
#include "shared/core/registry.h"
#include "shared/render/d3d.h"
#include "shared/world/terrain.h"
#include "shared/world/terraindraw.h"
#include "support/editor_view_frame.h"
#include "support/report_capture.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReportCapture;

// Runs each terrain test twice, with the editor's overlay material within reach and without it.
// SetUp builds a temporary data folder out of links and makes it the working directory before the
// file layer, the terrain document and the device start, so relative paths resolve inside it. The
// tests aim the camera through LookAtCorner, call the draw passes directly and read back counts
// and chunk marks. TearDown releases the device before the frame window and the document, then
// returns to the starting directory.
int Mode(void) { return TOOL_TEXTURES; }
int NoKey(int) { return 0; }
void NoPause(unsigned) {}

class TerrRender : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        // A data folder of its own: the run folder linked, the editor's
        // materials left out when the case asks for it.
        fs::path run = ORU_RUN_DIR, data = folder.Path() / "data";
        fs::create_directories(data / "materials");
        // A link to the whole materials folder would bring every file with it, so that folder is a
        // real one, filled file by file below.
        for (const fs::directory_entry& e : fs::directory_iterator(run)) {
            std::string name = e.path().filename().string();
            if (name == "materials" || name == "ScreenShots") continue;
            fs::create_symlink(e.path(), data / name);
        }
        // A false parameter drops a single file; the ground materials are linked in both cases, so
        // the terrain itself can still be drawn.
        for (const fs::directory_entry& e : fs::directory_iterator(run / "materials"))
            if (GetParam() || e.path().filename() != "TerrainEditorMaterials.rmt")
                fs::create_symlink(e.path(), data / "materials" / e.path().filename());
        // The skip comes before the directory changes and before any module starts. GoogleTest
        // still calls TearDown after it, which is why TearDown returns at once for a skipped test.
        if (!fs::exists(data / "materials" / "TerrainMaterials.rmt")) GTEST_SKIP() << "no ground materials";
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        ASSERT_EQ(chdir(data.c_str()), 0);
        setenv("ORU_HEADLESS", "1", 1);
        setenv("XDG_CONFIG_HOME", folder.String().c_str(), 1);
        registry_SetNames("Tolan Games", "Terrain Render Test", "1");
        ReportCapture::Start();
        file_Init(nullptr);
        // Value-initialised, so the callbacks not set here are null.
        RenderWndHost h{};
        h.toolMode = Mode;
        h.keyHeld = NoKey;
        renderwnd_SetHost(&h);
        ASSERT_TRUE(terr_Init());
        terredit_Init();
        undo_SetPause(NoPause);
        frame = editortest::CreateViewFrame("TerrRenderFrame");
        ASSERT_NE(frame, nullptr);
        ASSERT_EQ(renderwnd_CreateDevice(), 1);
        // The first test counts 64 chunks on this map: 256 x 256 cells / 64 = 1024 cells to a
        // chunk.
        ASSERT_TRUE(terr_NewMap(256, 256));
    }
    void TearDown() override {
        if (IsSkipped()) return;
        renderwnd_Destroy();
        renderwnd_SetHost(nullptr);
        // Still null when SetUp failed before the frame was made.
        if (frame) DestroyWindow(frame);
        terr_Shutdown();
        ReportCapture::Stop();
        EXPECT_EQ(chdir(here), 0);
    }
    // Low over the map's first corner, looking along the x axis.
    static void LookAtCorner() {
        float p[4] = {20, 20, 30, 0};
        renderwnd_SetCamera(p, 0, RENDERWND_EIGHTH_TURN / 2, 0);
        // The matrices below are read from the view, so the update has to come first.
        renderwnd_UpdateCameraAndPick(0);
        d3d_SetViewTransform(&renderwnd_GetView()->d3dView);
        d3d_SetProjectionTransform(&renderwnd_GetView()->projection);
    }
    testsupport::TempFolder folder{"terrrender"};
    char here[PATH_MAX] = "";
    HWND frame = nullptr;
};

TEST_P(TerrRender, OnlyTheVisibleChunksAreUploadedAndMarked) {
    ASSERT_EQ(terrain_GetChunkCount(), 64);
    LookAtCorner();
    // Taken as a starting point, so uploads counted earlier don't matter.
    int before = terrrender_GetUploads();
    int drawn = terrrender_DrawTerrain();
    EXPECT_GT(drawn, 0);
    EXPECT_LT(drawn, 64);
    EXPECT_EQ(terrrender_GetUploads() - before, drawn);
    const TerrainChunk* behind = terrain_GetChunk(63);  // the far corner, behind the camera's side
    ASSERT_NE(behind, nullptr);
    EXPECT_EQ(behind->visible, 0);
    int marked = 0;
    // The marks are added up as numbers, so the total equals the drawn count when a marked chunk
    // holds 1 and the others 0.
    for (int i = 0; i < 64; i++) marked += terrain_GetChunk(i)->visible;
    EXPECT_EQ(marked, drawn);
}

TEST_P(TerrRender, TheOverlayDrawsOnlyPaintedCellsAndNothingWithoutItsMaterial) {
    const bool withMaterial = GetParam();
    LookAtCorner();
    terrrender_DrawTerrain();
    EXPECT_EQ(terrrender_DrawPaintOverlay(), 0) << "an empty blend map and the overlay flag clear";
    terr_PaintTexture(12, 10, 3, 3, 1);
    // Nine is the 3 x 3 block just painted, each cell counted once.
    EXPECT_EQ(terrrender_DrawPaintOverlay(), withMaterial ? 9 : 0);
    renderwnd_UpdateCameraAndPick(0);
    renderwnd_Draw(0);
    EXPECT_NE(renderwnd_GetFramePasses() & RENDERWND_DREW_TERRAIN, 0u) << "the terrain is drawn either way";
}

// Bool() yields false and true; the lambda turns them into readable suffixes for the test names.
INSTANTIATE_TEST_SUITE_P(Material, TerrRender, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
    return info.param ? std::string("WithOverlay") : std::string("WithoutOverlay");
});

}  // namespace
