// The menu scene built from a script without a device: blocks that cannot
// be built are reported and left out while the rest is kept, and the view
// keeps the scenes' aspect on any screen.
#include "game/frontend/menuscene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/data/grnfile.h"
#include "shared/render/camera.h"
#include "shared/render/scene.h"
#include "tests/platform/granny_fixture.h"
#include "tests/support/file_fixture.h"
#include "tests/support/report_capture.h"

namespace {

using testsupport::ReportCapture;

FrontendScene* Load(const std::string& text) {
    return frontend_LoadSceneFromText(text.data(), (int)text.size(), "test.scn");
}

// Each script holds one block that lacks a needed line, names a missing file or model, or uses the
// reserved ID -1. The load must still return a scene, only without that block's model or camera,
// and must raise the report at the given level. A malformed block is a warning, while a failed
// file, animation or model lookup is an asset error.
TEST(MenuScene, BlocksThatCannotBeBuiltAreReportedAndLeftOut) {
    struct Case {
        const char* script;
        const char* report;
        int level;
    } cases[] = {
        {"AddModel {\nDBID 5\n}\n", "Unable to build minimum AddModel info (test.scn, line 1)", ERROR_LEVEL_WARNING},
        {"AddModel {\nFileName missing.gr2\n}\n", "Failed to Load file missing.gr2 for Frontend Model ",
         ERROR_LEVEL_ASSET},
        {"AddCamera {\nName Eye\n}\n", "Unable to build minimum AddCamera info", ERROR_LEVEL_WARNING},
        {"AddCamera {\nName Eye\nFileName missing.gr2\n}\n", "Failed to add camera Eye to the frontend scene",
         ERROR_LEVEL_ASSET},
        {"AddLight {\nAssetName Sun\n}\n", "Unable to build minimum AddvLight info", ERROR_LEVEL_WARNING},
        {"BindAnimation {\nModel Rider\nID -1\nFileName a.gr2\nAssetName Walk\n}\n",
         "Animation Walk from a.gr2 uses a reserved animID of -1.  This animation will not be loaded",
         ERROR_LEVEL_ASSET},
        {"BindAnimation {\nModel Rider\nID 4\nFileName a.gr2\n}\n", "Failed to bind animation to model Rider",
         ERROR_LEVEL_ASSET},
        {"SetModelBehavior {\nModel Rider\nDefaultAnim 4\n}\n", "Unable to find model Rider for behavior settings",
         ERROR_LEVEL_ASSET},
        {"SetModelBehavior {\nModel Rider\n}\n", "Failed to set behavior on model Rider", ERROR_LEVEL_ASSET},
    };
    for (const Case& c : cases) {
        // The capture has to exist before the load, because the reports are raised while the
        // script is being read.
        ReportCapture capture;
        FrontendScene* scene = Load(c.script);
        ASSERT_NE(scene, nullptr) << c.script;
        EXPECT_EQ(scene->modelCount, 0) << c.script;
        EXPECT_EQ(scene->cameraCount, 0) << c.script;
        EXPECT_TRUE(ReportCapture::Saw(c.report, c.level)) << c.script << "\n" << ReportCapture::Text();
        // Zero is the count of references left, so a scene with a failed block is still held just
        // once and goes away with this single release.
        EXPECT_EQ(frontend_ReleaseScene(scene), 0);
    }
}

// A file that cannot be opened and a null name both give null, unlike a script with bad blocks,
// which still gives a scene.
TEST(MenuScene, AMissingScriptGivesNoScene) {
    EXPECT_EQ(frontend_LoadScene("no_such_FrontEnd.scn"), nullptr);
    EXPECT_EQ(frontend_LoadScene(nullptr), nullptr);
}

// Add and release return the new count: loading gives 1, the added reference 2, then the releases
// 1 and 0. After the 0 the scene must not be used again. An empty script is enough here, since it
// still yields a scene.
TEST(MenuScene, ReferencesKeepTheSceneUntilTheLast) {
    ReportCapture capture;
    FrontendScene* scene = Load("");
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(frontend_AddSceneRef(scene), 2);
    EXPECT_EQ(frontend_ReleaseScene(scene), 1);
    EXPECT_EQ(frontend_ReleaseScene(scene), 0);
    // The null calls matter because callers may have no scene: release returns 0, update does
    // nothing and the view setup returns false.
    EXPECT_EQ(frontend_ReleaseScene(nullptr), 0);
    frontend_UpdateScene(nullptr, 1, rand);
    EXPECT_FALSE(frontend_SetupSceneView(nullptr, 800, 600));
}

// Up to 4:3 the view fills the height and is centred; wider screens get a
// 4:3 (or 5:4) view, a double-wide screen's on the left.
TEST(MenuScene, TheViewKeepsTheScenesAspect) {
    // The view's width comes from the height. 1920x1080 gives 1080 * 4 / 3 = 1440, centred at
    // (1920 - 1440) / 2 = 240. 2560x1024 is two 5:4 screens side by side, so the view is 1024 * 5
    // / 4 = 1280 at x 0. Three-wide screens such as 3840x1024 put it on the middle one, at 1280.
    struct Case {
        int width, height, x, viewWidth;
    } cases[] = {
        {800, 600, 0, 800},       {1024, 768, 0, 1024},     {1280, 1024, 0, 1280},
        {1920, 1080, 240, 1440},  {2560, 1024, 0, 1280},    {2800, 1000, 0, 1333},
        {3840, 1024, 1280, 1280}, {4000, 1000, 1333, 1333}, {3000, 1000, 875, 1250},
    };
    for (const Case& c : cases) {
        // Neither -1 is an expected result, so an output that the function leaves unwritten fails
        // the check.
        int x = -1, w = -1;
        frontend_SceneViewport(c.width, c.height, &x, &w);
        EXPECT_EQ(w, c.viewWidth) << c.width << "x" << c.height;
        EXPECT_EQ(x, c.x) << c.width << "x" << c.height;
    }
}

// A model file of three camera models: AddCamera without AssetName adds every
// camera in file order and the last one added is the active one; with an
// AssetName (any case) only that one.
class MenuSceneCameras : public filetest::FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        // The archive mode is set before the file system starts, so that the model written below
        // is found as a loose file.
        grnfile_SetArchiveMode(0);
        grnfile_Init();
        grannytest::SampleFile f;
        // Three copies of the sample's model differ only in name. Their mesh bindings are dropped,
        // as cameras need no geometry. The info structure points into these local arrays, so the
        // image has to be made before they go out of scope.
        granny_model models[3] = {f.model, f.model, f.model};
        const char* const names[3] = {"Near", "Far", "High"};
        granny_model* list[3];
        for (int i = 0; i < 3; i++) {
            models[i].Name = names[i];
            models[i].MeshBindingCount = 0;
            models[i].MeshBindings = nullptr;
            list[i] = &models[i];
        }
        f.info.ModelCount = 3;
        f.info.Models = list;
        std::vector<uint8_t> image = f.Image();
        filetest::WriteBytes("models/cameras.gr2", std::string(image.begin(), image.end()));
    }
    // Undoes the set-up in reverse: the loaded files are freed first, then the archive mode is put
    // back to -1, and the base fixture cleans up last.
    void TearDown() override {
        grnfile_FreeAll();
        grnfile_SetArchiveMode(-1);
        FileTest::TearDown();
    }
    // The active camera comes with a reference that has to be given back. The name is copied into
    // the string before the release, as the camera may not outlive it. No active camera gives an
    // empty name.
    static std::string ActiveName(FrontendScene* scene) {
        Camera* camera = Scene_GetActiveCamera(scene->renderScene);
        std::string name = camera ? camera->name : "";
        if (camera) camera_Release(camera);
        return name;
    }
};

TEST_F(MenuSceneCameras, ThreeCamerasWithoutAnAssetNameAreAllAddedTheThirdActive) {
    ReportCapture capture;
    // The script writes the path with a backslash although the file was written with a forward
    // slash, so this also covers the path conversion.
    FrontendScene* scene = Load("AddCamera\n{\n\tFileName\tmodels\\cameras.gr2\n\tActivate\n}\n");
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->cameraCount, 3) << ReportCapture::Text();
    EXPECT_EQ(ActiveName(scene), "High");
    EXPECT_EQ(frontend_ReleaseScene(scene), 0);

    // Here "far" has to match the model "Far", and the camera takes the block's Name instead of
    // the model's. The block has no Activate line, yet its camera still ends up as the active one.
    scene = Load("AddCamera\n{\n\tName\tEye\n\tFileName\tmodels\\cameras.gr2\n\tAssetName\tfar\n}\n");
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->cameraCount, 1) << ReportCapture::Text();
    EXPECT_EQ(ActiveName(scene), "Eye") << "the block's name for the camera made";
    EXPECT_EQ(frontend_ReleaseScene(scene), 0);
}

}  // namespace
