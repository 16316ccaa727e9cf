// The VQ menu scene on the OpenGL back end in a real window (a private Xvfb
// when there is no display) with the demo data set's models, animations and
// materials: the scene script builds its models and camera, the rain falls,
// and the main menu drawn over the scene shows it in the pixels read back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "game/frontend/frontend.h"
#include "game/frontend/mainmenu.h"
#include "game/frontend/menuscene.h"
#include "game/frontend/rain.h"
#include "game/ui/rwin.h"
#include "game/ui/rwindraw.h"
#include "platform/d3d8/d3d8.h"
#include "shared/data/grnfile.h"
#include "shared/render/camera.h"
#include "shared/render/d3d.h"
#include "shared/render/d3dstate.h"
#include "shared/render/render_fixture.h"
#include "shared/render/scene.h"
#include "shared/render/view.h"
#include "shared/world/animcontrol.h"
#include "shared/world/modeldata.h"
#include "shared/world/modelmaterials.h"
#include "shared/world/modelmgr.h"
#include "shared/world/tmmodel.h"
#include "support/interface_host.h"
#include "tests/support/report_capture.h"

namespace {

bool DeviceShaders(uint32_t* vertexShaderVersion, uint32_t* pixelShaderVersion) {
    const DeviceLayerState* d = d3d_GetData();
    if (!d) return false;
    *vertexShaderVersion = d->vertexShaderVersion;
    *pixelShaderVersion = d->pixelShaderVersion;
    return true;
}

class MenuSceneGL : public rendertest::DemoGLDevice {
protected:
    MenuSceneGL() : DemoGLDevice("oru_menuscene_gl", "menu scene pixels", 800, 600) {}

    void SetUp() override {
        DemoGLDevice::SetUp();
        if (!started) return;
        std::filesystem::path run = testsupport::BuildFolder() / "run";
        if (!std::filesystem::exists(run / "models") || !std::filesystem::exists(run / "modeldatabindings.tab"))
            GTEST_SKIP() << "no demo models in " << run;
        for (const char* name :
             {"models", "animations", "modeldatabindings.tab", "animationlookup.tab", "modelattachments.tab"}) {
            std::error_code ec;
            std::filesystem::create_symlink(run / name, name, ec);
            ASSERT_FALSE(ec) << name;
        }
        for (const char* script : {"QM_FrontEnd.scn", "JT_FrontEnd.scn", "VQ_FrontEnd.scn"})
            std::filesystem::copy_file(std::filesystem::path(ORU_SOURCE_DIR) / "data" / script, script);
        grnfile_SetArchiveMode(0);
        grnfile_Init();
        ASSERT_EQ(animcontrol_Init(), 1);
        // As the program starts: model instances ask the device whether it
        // draws with shaders, and the models' triangle groups get materials.
        tmmodel_SetShaderQuery(DeviceShaders);
        modelmaterials_Install();
        materialsInstalled = true;
        ASSERT_EQ(modelmgr_Init(device), 1);
        ASSERT_EQ(modeldata_ReadTables(), 1);
        Scene_Init();
        testsupport::ResetInterfaceHost();
        mainmenu_ResetForTest();
        ASSERT_EQ(rwin_Init(), 1);
        toolkit = true;
        RWinDesc root = {};
        ASSERT_EQ(rwin_CreateMainWindow(nullptr, &root), 1);
        ASSERT_EQ(frontend_Init(), 1);
    }

    void TearDown() override {
        if (toolkit) {
            frontend_FreeMenuScene();
            frontend_GetState()->enabled = 0;
            frontend_Shutdown();
            rwin_Shutdown();
            testsupport::ResetInterfaceHost();
            Scene_Shutdown();
            modelmgr_Shutdown();
            animcontrol_Shutdown();
            modeldata_Shutdown();
            grnfile_FreeAll();
            grnfile_SetArchiveMode(-1);
        }
        if (materialsInstalled) modelmaterials_Uninstall();
        tmmodel_SetShaderQuery(nullptr);
        DemoGLDevice::TearDown();
    }

    // Every fourth pixel of the screen in each direction.
    std::vector<uint32_t> Frame() {
        DemoGLDevice::DrawFrame([] { ASSERT_EQ(rwin_DrawAll(), 1); });
        std::vector<uint32_t> pixels;
        for (int y = 0; y < 600; y += 4)
            for (int x = 0; x < 800; x += 4) pixels.push_back(Pixel(x, y));
        return pixels;
    }

    bool toolkit = false;
    bool materialsInstalled = false;
};

TEST_F(MenuSceneGL, TheVQSceneAndItsRainShowBehindTheMainMenu) {
    frontend_GetState()->enabled = 1;
    rwin_ShowWindow(frontend_GetData()->root, RWIN_SHOW);
    frontend_ShowScreen(FRONTEND_SCREEN_MAIN);
    std::vector<uint32_t> menuAlone = Frame();

    testsupport::ReportCapture reports;
    frontend_LoadMenuScene(FRONTEND_FACTION_VQ);
    FrontEndData* fe = frontend_GetState();
    ASSERT_NE(fe->scene, nullptr) << reports.Text();
    EXPECT_EQ(fe->sceneLoaded, 1);
    EXPECT_EQ(fe->scene->modelCount, 4) << reports.Text();
    EXPECT_EQ(fe->scene->cameraCount, 1) << reports.Text();
    ASSERT_NE(fe->rain, nullptr);
    ASSERT_NE(fe->rainMaterial, nullptr) << "FrontendRain in materials\\frontendmaterials.rmt";
    for (int tick = 1; tick <= 200; tick++) {
        frontend_UpdateScene(fe->scene, (uint32_t)tick, rand);
        frontend_UpdateRain(fe->rain);
    }
    // The units play their default (4) or, rarely, one of their idles (5, 6).
    int units = 0;
    for (int i = 0; i < fe->scene->modelCount; i++) {
        const FrontendSceneModel& m = fe->scene->models[i];
        if (m.animCount == 0) continue;
        units++;
        EXPECT_EQ(m.defaultAnim, 4) << m.name;
        EXPECT_TRUE(m.playing == 4 || m.playing == 5 || m.playing == 6) << m.name << " plays " << m.playing;
    }
    EXPECT_EQ(units, 3);
    EXPECT_GT(fe->rain->activeCount, RAIN_FRONTEND_DROPS * 9 / 10) << "the oldest drops have reached the floor";
    // The camera from the first unit's model file looks at the scene's
    // origin: a good share of the drops fall in its view.
    Camera* camera = Scene_GetActiveCamera(fe->scene->renderScene);
    ASSERT_NE(camera, nullptr);
    View view;
    view_InitFromCamera(&view, 0, 0, 800, 600, camera);
    camera_Release(camera);
    int inView = 0;
    for (const RainDrop* d = fe->rain->active; d; d = d->next) {
        float out[3];
        inView +=
            view_ProjectToScreen(&view, out, d->position) && out[0] >= 0 && out[0] < 800 && out[1] >= 0 && out[1] < 600;
    }
    EXPECT_GT(inView, 50);
    DemoGLDevice::DrawFrame([&] { frontend_DrawScene(fe->scene, 800, 600, fe->rain, fe->rainMaterial); });
    EXPECT_GT(LitPixels(0, 0, 800, 600, 4, 12), 10) << "the scene drawn on its own";

    std::vector<uint32_t> withScene = Frame();
    int lit = 0;
    for (size_t i = 0; i < withScene.size(); i++) lit += menuAlone[i] == 0 && withScene[i] != 0;
    EXPECT_GT(lit, 10) << "pixels black under the menu alone that the scene lights";

    frontend_FreeMenuScene();
    EXPECT_EQ(fe->scene, nullptr);
    EXPECT_EQ(Frame(), menuAlone) << "without the scene the menu is drawn as before";
}

// Each faction's scene behind the main menu, drawn as the program draws it,
// frame after frame under the interface's screen quads: its lit models stand
// in the window's right part, beside the menu, where nothing else draws but
// the VQ scene's thin rain.
TEST_F(MenuSceneGL, EachScenesModelsStandLitBesideTheMenu) {
    FrontEndData* fe = frontend_GetState();
    fe->enabled = 1;
    rwin_ShowWindow(frontend_GetData()->root, RWIN_SHOW);
    frontend_ShowScreen(FRONTEND_SCREEN_MAIN);
    for (int faction : {FRONTEND_FACTION_QM, FRONTEND_FACTION_JT, FRONTEND_FACTION_VQ}) {
        SCOPED_TRACE(faction);
        testsupport::ReportCapture reports;
        frontend_LoadMenuScene(faction);
        ASSERT_NE(fe->scene, nullptr) << reports.Text();
        for (int i = 0; i < fe->scene->modelCount; i++) {
            const ModelData* d = fe->scene->models[i].instance ? fe->scene->models[i].instance->data : nullptr;
            ASSERT_NE(d, nullptr) << fe->scene->models[i].name;
            EXPECT_GT(d->level->meshes[0].materialCount, 0) << fe->scene->models[i].name;
        }
        for (int tick = 1; tick <= 20; tick++) frontend_UpdateScene(fe->scene, (uint32_t)tick, rand);
        // The second frame is drawn after the first one's interface.
        for (int frame = 0; frame < 2; frame++) DemoGLDevice::DrawFrame([] { ASSERT_EQ(rwin_DrawAll(), 1); });
        int lit = 0;
        for (int y = 260; y < 580; y += 4)
            for (int x = 440; x < 780; x += 4) {
                uint32_t c = Pixel(x, y);
                lit += (int)(c >> 16 & 0xFF) + (int)(c >> 8 & 0xFF) + (int)(c & 0xFF) > 60;
            }
        EXPECT_GT(lit, 400) << "lit pixels beside the menu (of 6800 sampled)";
        frontend_FreeMenuScene();
    }
}

// Each faction's units stand on their building's front places, between it
// and the menu's camera: each unit drawn shows pixels of its own, and where
// the building is drawn behind them the unit covers it (a unit atEdge the
// building, or behind it, would leave the building's pixels as they are).
// Masks: the scene, the scene without one unit, the building alone.
TEST_F(MenuSceneGL, EachScenesUnitsStandInFrontOfItsBuilding) {
    FrontEndData* fe = frontend_GetState();
    struct Case {
        int faction;
        const char* building;
    };
    for (const Case& c : {Case{FRONTEND_FACTION_QM, "Longhouse"}, Case{FRONTEND_FACTION_JT, "Knight Hall"},
                          Case{FRONTEND_FACTION_VQ, "Temple"}}) {
        SCOPED_TRACE(c.building);
        testsupport::ReportCapture reports;
        frontend_LoadMenuScene(c.faction);
        ASSERT_NE(fe->scene, nullptr) << reports.Text();
        ASSERT_EQ(fe->scene->modelCount, 4) << reports.Text();
        EXPECT_FALSE(reports.SawAny()) << reports.Text();
        FrontendSceneModel& building = fe->scene->models[0];
        ASSERT_STREQ(building.name, c.building);
        TmModel* hall = building.instance;
        ASSERT_NE(hall, nullptr);
        ASSERT_EQ(hall->attachmentCount, 3) << "every unit hangs on the building";
        for (int i = 1; i < 4; i++) EXPECT_EQ(fe->scene->models[i].master, 0) << fe->scene->models[i].name;
        for (int tick = 1; tick <= 20; tick++) frontend_UpdateScene(fe->scene, (uint32_t)tick, rand);
        constexpr int kRow = 400, kRows = 300;  // every second pixel each way
        auto draw = [&] {
            DemoGLDevice::DrawFrame([&] { frontend_DrawScene(fe->scene, 800, 600, nullptr, nullptr); });
            std::vector<uint32_t> pixels;
            for (int y = 0; y < 600; y += 2)
                for (int x = 0; x < 800; x += 2) pixels.push_back(Pixel(x, y) & 0xFFFFFF);
            return pixels;
        };
        std::vector<uint32_t> whole = draw();
        hall->attachmentCount = 0;
        std::vector<uint32_t> alone = draw();
        hall->attachmentCount = 3;
        // The lowest row the building's pixels reach: its front foot.
        int buildingFoot = -1;
        size_t buildingPixels = 0;
        for (size_t i = 0; i < alone.size(); i++)
            if (alone[i] != 0) buildingPixels++, buildingFoot = (int)(i / kRow);
        EXPECT_GT(buildingPixels, 2000u) << "the building stands in the camera's view";
        size_t covered = 0;
        for (int a = 0; a < 3; a++) {
            TmModel* unit = hall->attachments[a].instance;
            int index = 1;
            while (index < 4 && fe->scene->models[index].instance != unit) index++;
            ASSERT_LT(index, 4);
            SCOPED_TRACE(fe->scene->models[index].name);
            hall->attachments[a].instance = nullptr;
            std::vector<uint32_t> without = draw();
            hall->attachments[a].instance = unit;
            size_t own = 0, atEdge = 0;
            int foot = -1, left = kRow, right = -1;
            for (size_t i = 0; i < whole.size(); i++) {
                if (whole[i] == without[i]) continue;
                own++;
                int x = (int)(i % kRow);
                foot = (int)(i / kRow), left = std::min(left, x), right = std::max(right, x);
                covered += alone[i] != 0 && whole[i] != alone[i];
                atEdge += x == 0 || x == kRow - 1 || foot == kRows - 1;
            }
            EXPECT_GT(own, 300u) << "the unit's own pixels";
            // Standing nearer the camera than the building, on the same
            // ground, its feet are drawn lower than the building's front.
            EXPECT_GT(foot, buildingFoot) << "the unit's feet against the building's foot";
            EXPECT_EQ(atEdge, 0u) << "the unit stands whole in the view, columns " << left << ".." << right;
        }
        EXPECT_GT(covered, 100u) << "pixels where the units stand over the building";
        frontend_FreeMenuScene();
    }
}

// The QM and JT scenes build their models and camera from the demo data;
// the JT scene's mirrored drawing leaves the winding unlocked and the world
// transform at identity for what is drawn after it.
TEST_F(MenuSceneGL, TheOtherScenesBuildAndTheMirroredPassPutsTheDeviceBack) {
    FrontEndData* fe = frontend_GetState();
    for (int faction : {FRONTEND_FACTION_QM, FRONTEND_FACTION_JT}) {
        SCOPED_TRACE(faction);
        testsupport::ReportCapture reports;
        frontend_LoadMenuScene(faction);
        ASSERT_NE(fe->scene, nullptr) << reports.Text();
        EXPECT_EQ(fe->scene->modelCount, 4) << reports.Text();
        EXPECT_EQ(fe->scene->cameraCount, 1) << reports.Text();
        EXPECT_EQ(fe->rain, nullptr) << "only the VQ scene has rain";
        EXPECT_FALSE(reports.SawAny()) << reports.Text();
        for (int tick = 1; tick <= 20; tick++) frontend_UpdateScene(fe->scene, (uint32_t)tick, rand);
        DemoGLDevice::DrawFrame([] { ASSERT_EQ(rwin_DrawAll(), 1); });
        const D3DStateCache* cache = d3d_GetStateCache();
        EXPECT_EQ(cache->renderLocks[22] & 1, 0u);
        if (faction == FRONTEND_FACTION_JT) {
            EXPECT_FLOAT_EQ(cache->world._22, 1.0f) << "the mirror is undone";
        }
        frontend_FreeMenuScene();
    }
}

}  // namespace
