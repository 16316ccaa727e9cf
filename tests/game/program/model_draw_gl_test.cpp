// A demo model drawn through the model manager on the OpenGL back end in a
// real window (a private Xvfb when there is no display), with the materials
// its file names, under one directional light: read back, the model covers
// the middle of the window in more than eight colours and leaves the corners
// clear. (It lives with the program's tests because they link the OpenGL
// device.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <vector>

#include "game/frontend/preview.h"
#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/d3dx.h"
#include "shared/core/allocator.h"
#include "shared/data/grnfile.h"
#include "shared/render/d3d.h"
#include "shared/render/d3dstate.h"
#include "shared/render/material.h"
#include "shared/render/primitive.h"
#include "shared/render/render_fixture.h"
#include "shared/render/texturemgr.h"
#include "shared/render/view.h"
#include "shared/world/animcontrol.h"
#include "shared/world/clouds.h"
#include "shared/world/modeldata.h"
#include "shared/world/modelmaterials.h"
#include "shared/world/modelmgr.h"
#include "shared/world/tmmodel.h"

namespace {

class ModelDrawGL : public rendertest::DemoGLDevice {
protected:
    ModelDrawGL() : DemoGLDevice("oru_model_draw", "model", 320, 240) {}
    void SetUp() override {
        DemoGLDevice::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        std::filesystem::path run = testsupport::BuildFolder() / "run";
        for (const char* entry :
             {"models", "animations", "modeldatabindings.tab", "animationlookup.tab", "modelattachments.tab"}) {
            std::error_code ec;
            std::filesystem::create_symlink(run / entry, entry, ec);
            ASSERT_FALSE(ec) << entry;
        }
        grnfile_SetArchiveMode(0);
        animcontrol_Init();
        ASSERT_EQ(modeldata_ReadTables(), 1);
        modelmaterials_Install();
        ASSERT_EQ(modelmgr_Init(device), 1);
        modelsStarted = true;
    }
    void TearDown() override {
        if (modelsStarted) {
            modelmgr_Shutdown();
            modelmaterials_Uninstall();
            animcontrol_Shutdown();
            modeldata_Shutdown();
            grnfile_FreeAll();
            grnfile_SetArchiveMode(-1);
        }
        DemoGLDevice::TearDown();
    }
    // The game's own view of the model's middle from its side (from -y,
    // facing +y, level), far enough for all of it.
    static void LookFromTheSide(const ModelData* d, D3DXMATRIX* view, D3DXMATRIX* projection) {
        float r = d->level->centreRadius > 0 ? d->level->centreRadius : 1.0f;
        View v{};
        view_SetPerspective(&v, 0, 0, 320, 240, 0.8f * 180.0f / 3.14159265f, 0.1f * r, 10.0f * r);
        const float eye[4] = {0.0f, -3.0f * r, d->level->centre[2], 1.0f};
        view_SetViewFromAngles(&v, eye, 0x40000000u, 0, 0);
        *view = D3DXMATRIX(v.d3dView);
        *projection = D3DXMATRIX(v.projection);
    }
    // One frame of the model under a dim ambient and a light from the upper
    // left, which shade its sides apart; before() runs first in the scene.
    template <class Before>
    void DrawModel(TmModel* m, Before before) {
        D3DXMATRIX identity, view, projection;
        D3DXMatrixIdentity(&identity);
        LookFromTheSide(m->data, &view, &projection);
        DrawFrame([&] {
            d3d_SetWorldTransform(&identity);
            d3d_SetViewTransform(&view);
            d3d_SetProjectionTransform(&projection);
            device->SetRenderState(D3DRS_AMBIENT, 0xFF404040u);
            D3DLIGHT8 sun = {};
            sun.Type = (D3DLIGHTTYPE)D3DLIGHT_DIRECTIONAL;
            sun.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
            sun.Direction = {0.6f, 0.5f, -0.62f};
            device->SetLight(0, &sun);
            device->LightEnable(0, 1);
            before();
            modelmgr_DrawInstance(m, nullptr);
            primitive_Flush();
        });
    }
    std::vector<uint32_t> Picture() {
        std::vector<uint32_t> pixels;
        for (int y = 0; y < 240; y += 2)
            for (int x = 0; x < 320; x += 2) pixels.push_back(Pixel(x, y));
        return pixels;
    }
    static int Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
        int n = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); i++) n += !rendertest::Near(a[i], b[i], 8);
        return n;
    }
    // The first unit of the tables: a model with a "Walk" animation bound.
    static int FirstUnit() {
        for (int i = 0; i < modeldata_GetBindingsCount(); i++) {
            const ModelDataBindings* row = modeldata_GetBindingsByIndex(i);
            if (row && row->animations[7] != MODELDATA_NO_ANIMATION) return row->modelID;
        }
        return -1;
    }
    bool modelsStarted = false;
};

TEST_F(ModelDrawGL, AUnitIsDrawnWithItsMaterialsInTheMiddleOfTheWindow) {
    int id = FirstUnit();
    ASSERT_GE(id, 0);
    TmModel* m = modelmgr_CreateInstance("view", id, 0);
    ASSERT_NE(m, nullptr);
    ModelData* d = modelmgr_FindModelData(id);
    ASSERT_NE(d, nullptr);
    ASSERT_GT(d->level->meshes[0].materialCount, 0);
    modelmgr_ComputeWorldPose(m);
    DrawModel(m, [] {});
    if (HasFatalFailure()) return;

    std::set<uint32_t> colours;
    for (int y = 40; y < 200; y += 2)
        for (int x = 100; x < 220; x += 2) colours.insert(Pixel(x, y));
    colours.erase(0);
    EXPECT_GT(LitPixels(100, 40, 220, 200, 2, 8), 100) << "the model";
    EXPECT_GT(colours.size(), 8u) << "lit and shaded, not one flat colour";
    EXPECT_EQ(LitPixels(0, 0, 40, 30, 2, 8), 0) << "a corner";
    EXPECT_EQ(LitPixels(280, 210, 320, 240, 2, 8), 0) << "the opposite corner";
    tmmodel_Release(m);
}

// The front end's preview turns its hero through the model's world matrix:
// drawn the same way, half a turn shows the unit from behind (some 850 of
// the 19,200 pixels read differ), and the same turn draws the same picture.
TEST_F(ModelDrawGL, ThePreviewsTurnTurnsTheDrawnUnit) {
    int id = FirstUnit();
    ASSERT_GE(id, 0);
    TmModel* m = modelmgr_CreateInstance("view", id, 0);
    ASSERT_NE(m, nullptr);
    auto picture = [&](uint32_t turn) {
        float world[16];
        frontend_PreviewTurnMatrix(turn, world);
        tmmodel_SetWorldMatrix(m, world);
        modelmgr_ComputeWorldPose(m);
        DrawModel(m, [] {});
        return Picture();
    };
    std::vector<uint32_t> front = picture(0), again = picture(0), turned = picture(0x80000000u);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_GT(LitPixels(100, 40, 220, 200, 2, 8), 100) << "the turned model is drawn";
    EXPECT_EQ(Differing(front, again), 0) << "the same turn, the same picture";
    EXPECT_GT(Differing(front, turned), 300) << "half a turn shows the unit from behind";
    tmmodel_Release(m);
}

// The model's materials cull its back faces themselves: whatever cull mode
// the pass before left on the device, the unit is drawn as with culling off
// and the depth test sorting its faces, which shows its front. Culling the
// other winding, held so that the materials cannot change it, shows its
// back faces instead: a different picture.
TEST_F(ModelDrawGL, TheModelsOwnCullModeShowsItsFrontWhateverThePassBeforeLeft) {
    int id = FirstUnit();
    ASSERT_GE(id, 0);
    TmModel* m = modelmgr_CreateInstance("view", id, 0);
    ASSERT_NE(m, nullptr);
    modelmgr_ComputeWorldPose(m);
    auto held = [&](uint32_t cullMode) {
        DrawModel(m, [&] {
            d3d_SetRenderState(D3DRS_CULLMODE, cullMode);
            d3d_LockRenderState(D3DRS_CULLMODE, 1);
        });
        d3d_LockRenderState(D3DRS_CULLMODE, 0);
        return Picture();
    };
    std::vector<uint32_t> front = held(D3DCULL_NONE);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_GT(LitPixels(100, 40, 220, 200, 2, 8), 100) << "the model";
    std::vector<uint32_t> back = held(D3DCULL_CCW);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_GT(Differing(front, back), 100) << "culling counter-clockwise faces leaves the back faces";
    EXPECT_LE(Differing(front, held(D3DCULL_CW)), 2) << "culling clockwise faces takes only hidden ones";
    for (uint32_t before : {D3DCULL_CCW, D3DCULL_CW, D3DCULL_NONE}) {
        DrawModel(m, [&] { d3d_SetRenderState(D3DRS_CULLMODE, before); });
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_LE(Differing(front, Picture()), 2) << "the front, after cull mode " << before;
    }
    tmmodel_Release(m);
}

// The cloud shadow falls on models as on the ground: a cloud texture dark
// over the first half of the map's width and clear over the second, the map
// four model radii wide, puts the model's half on one side of x = 0 in shadow
// (its coordinates wrap to the dark half) and leaves the other half as
// without clouds. A map without clouds afterwards draws it plain again.
TEST_F(ModelDrawGL, ACloudShadowDarkensTheHalfOfTheUnitItFallsOn) {
    int id = FirstUnit();
    ASSERT_GE(id, 0);
    TmModel* m = modelmgr_CreateInstance("view", id, 0);
    ASSERT_NE(m, nullptr);
    modelmgr_ComputeWorldPose(m);
    float r = m->data->level->centreRadius > 0 ? m->data->level->centreRadius : 1.0f;

    IDirect3DTexture8* t = d3d_CreateFilledTexture(16, 16, 15, 15, 15, 15);
    ASSERT_NE(t, nullptr);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(t->LockRect(0, &locked, nullptr, 0), D3D_OK);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 8; x++) {
            const uint16_t dark = 0xF333;
            memcpy((uint8_t*)locked.pBits + (size_t)y * (size_t)locked.Pitch + 2 * x, &dark, 2);
        }
    t->UnlockRect(0);
    TmTexture* texture = tmtexture_CreateFromD3DTexture("clouds_test.dds", t);
    t->Release();
    ASSERT_NE(texture, nullptr);
    Material* cloud = material_Create(device, 0, &allocator_Default);
    ASSERT_NE(cloud, nullptr);
    material_AddPass(cloud, "base");
    material_AddStage(cloud, 0);
    material_SetStageTexture(cloud, 0, 0, texture);
    tmtexture_Release(texture);

    // The plain team texture on the stage, as the game puts it there.
    ModelData* d = modelmgr_FindModelData(id);
    ASSERT_NE(d, nullptr);
    for (int k = 0; k < d->level->meshes[0].materialCount; k++)
        if (d->level->meshes[0].materials[k]) modelmaterials_EnsureTeamTexture(d->level->meshes[0].materials[k]);
    DrawModel(m, [] {});
    std::vector<uint32_t> clear = Picture();
    clouds_SetMapSize(4.0f * r, 4.0f * r);
    clouds_SetMaterial(cloud);
    DrawModel(m, [] {});
    std::vector<uint32_t> shaded = Picture();
    clouds_SetMaterial(nullptr);
    DrawModel(m, [] {});
    std::vector<uint32_t> after = Picture();
    clouds_SetMapSize(1.0f, 1.0f);
    material_Release(cloud);
    ASSERT_FALSE(HasFatalFailure());

    // The summed brightness of the model's pixels in each half of the window.
    auto halves = [](const std::vector<uint32_t>& p, double out[2]) {
        out[0] = out[1] = 0;
        for (size_t i = 0; i < p.size(); i++) {
            uint32_t c = p[i];
            out[(i % 160) >= 80] += ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF);
        }
    };
    double a[2], b[2];
    halves(clear, a);
    halves(shaded, b);
    ASSERT_GT(a[0], 0);
    ASSERT_GT(a[1], 0);
    double left = b[0] / a[0], right = b[1] / a[1];
    EXPECT_LT(std::min(left, right), 0.7) << "the shadowed half is darker: " << left << " " << right;
    EXPECT_GT(std::max(left, right), 0.9) << "the other half is as without clouds: " << left << " " << right;
    EXPECT_LE(Differing(clear, after), 2) << "without clouds again, the plain picture";
    tmmodel_Release(m);
}

}  // namespace
