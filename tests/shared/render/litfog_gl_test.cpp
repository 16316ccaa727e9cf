// Lit and fogged geometry on the OpenGL back end in a real window (a private
// Xvfb when there is no display), set up by the renderer's own layers: lights
// made by the light manager and held by the current scene, the fog settings
// applied, then a material's lit pass applied to the device. Quads face the
// view, so every pixel of one has the same normal, light and fog distance.
// Read back, each is the fixed-function colour worked out here: the scene's
// ambient times the material's ambient, plus each light's diffuse times the
// material's diffuse times N.L (and its attenuation), then blended towards
// the fog colour by the linear fog factor of its distance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "material_fixture.h"
#include "platform/d3d8/d3d8.h"
#include "platform/win32/winuser.h"
#include "render_fixture.h"
#include "shared/core/allocator.h"
#include "shared/core/registry.h"
#include "shared/render/d3dpass.h"
#include "shared/render/fog.h"
#include "shared/render/lightmgr.h"
#include "shared/render/material.h"
#include "shared/render/scene.h"
#include "shared/render/texturemgr.h"
#include "shared/render/view.h"

namespace {

using rendertest::Lists;

bool haveDisplay;

struct LitVertex {
    float x, y, z;
    float nx, ny, nz;
};
constexpr uint32_t kLitFVF = D3DFVF_XYZ | D3DFVF_NORMAL;
constexpr uint32_t kFrame = 0xFF000000u;
constexpr uint32_t kFogColour = 0x204080u;
constexpr float kFogStart = 10.0f, kFogEnd = 50.0f;
constexpr float kAmbient = 0.25f;  // the ambient light's grey; the scene sums it as 63 of 255
constexpr float kMaterialDiffuse[3] = {0.8f, 0.6f, 0.4f};
constexpr int kSlack = 3;  // per channel: eight-bit light colours and the driver's rounding

struct Rgb {
    float c[3];
};

class GLLitFog : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        haveDisplay = rendertest::StartXVideo("1024x768x24", "LitFogTestWindow", DefWindowProc);
    }

    void SetUp() override {
        if (!haveDisplay) GTEST_SKIP() << "no X display";
        rendertest::StartGLDevice(temp, "LitFogTestWindow", "lit fog", &window, &device);
        if (HasFatalFailure()) return;
        ASSERT_EQ(texturemgr_Init(nullptr), 1);
        ASSERT_TRUE(lightmgr_Init(device));
        ASSERT_TRUE(Scene_Init());
        ASSERT_EQ(fog_Init(device), 1);
        scene = Scene_Create("lit");
        Scene_Push(scene);
        Light* ambient = AddLight(LIGHT_AMBIENT);
        for (int c = 0; c < 3; c++) ambient->ambient[c] = kAmbient;
        Scene_RecomputeAmbient(scene);
        material = material_Create(device, 0, &allocator_Default);
        ASSERT_NE(material, nullptr);
        ASSERT_EQ(material_AddPass(material, "lit"), 0);
        ASSERT_TRUE(material_SetPassFVF(material, 0, kLitFVF));
        material_SetPassDiffuse(material, 0, kMaterialDiffuse[0], kMaterialDiffuse[1], kMaterialDiffuse[2], 1.0f);
        material_SetPassAmbient(material, 0, 1.0f, 1.0f, 1.0f, 1.0f);
        material_SetPassSpecular(material, 0, 0.0f, 0.0f, 0.0f, 0.0f);
        material_SetPassEmissive(material, 0, 0.0f, 0.0f, 0.0f, 0.0f);
        D3DVIEWPORT8 screen;
        ASSERT_EQ(d3d_GetViewport(&screen), D3D_OK);
        view_SetPerspective(&view, 0, 0, (int32_t)screen.Width, (int32_t)screen.Height, 90.0f, 1.0f, 200.0f);
        const float origin[4] = {0, 0, 0, 1};
        view_SetViewFromAngles(&view, origin, 0, 0, 0);
    }

    void TearDown() override {
        if (!window) return;
        material_Release(material);
        Scene_Release(scene);
        Scene_Shutdown();
        fog_Shutdown();
        lightmgr_Shutdown();
        texturemgr_Shutdown();
        d3d_Shutdown();
        file_Shutdown();
        DestroyWindow(window);
    }

    Light* AddLight(uint32_t kind) {
        Light* light = lightmgr_CreateLight(kind, lightmgr_GetNextLightID());
        EXPECT_TRUE(Scene_AddLight(scene, light));
        light_Release(light);
        return light;
    }

    // The pass's render states: lighting, and fog when asked.
    void SetPassStates(bool fogged) {
        Lists states{{MATERIAL_RSI_LIGHTING, 1}, {MATERIAL_RSI_FOGENABLE, fogged ? 1u : 0u}};
        ASSERT_TRUE(material_SetPassRenderStates(material, 0, states.a, states.b));
    }

    void BeginFrame() {
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kFrame, 1.0f, 0), D3D_OK);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        d3d_SetViewTransform(&view.d3dView);
        d3d_SetProjectionTransform(&view.projection);
        d3d_SetWorldTransform(nullptr);
        d3d_SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        d3d_SetRenderState(D3DRS_ZENABLE, 1);
        d3d_SetRenderState(D3DRS_ZWRITEENABLE, 1);
        d3d_SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
        fog_Apply();
        ASSERT_TRUE(d3d_ApplyMaterialPass(material, 0));
        d3d_SetVertexShader(kLitFVF, 1);
    }

    // A square facing the view at `depth`, centred at (left, up) in engine
    // axes (x forward, y left, z up), `half` to each side; its normal points
    // back at the eye. Returns the pixel of its centre.
    void DrawQuad(float depth, float left, float up, float half, int* px, int* py) {
        LitVertex q[4] = {{depth, left - half, up - half, -1, 0, 0},
                          {depth, left + half, up - half, -1, 0, 0},
                          {depth, left - half, up + half, -1, 0, 0},
                          {depth, left + half, up + half, -1, 0, 0}};
        EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(LitVertex)), D3D_OK);
        const float centre[3] = {depth, left, up};
        float screen[3];
        EXPECT_TRUE(view_ProjectToScreen(&view, screen, centre));
        *px = (int)screen[0];
        *py = (int)screen[1];
    }

    // The lit colour without fog: the scene's ambient (as it sums it) times
    // the material's white ambient, plus `light` times the material's diffuse.
    static Rgb Lit(const Rgb& light) {
        Rgb out;
        float ambient = std::floor(kAmbient * 255.0f) / 255.0f;
        for (int c = 0; c < 3; c++) out.c[c] = std::min(1.0f, ambient + light.c[c] * kMaterialDiffuse[c]);
        return out;
    }

    // The linear fog blend at the fog distance.
    static Rgb Fogged(const Rgb& lit, float distance) {
        float f = std::clamp((kFogEnd - distance) / (kFogEnd - kFogStart), 0.0f, 1.0f);
        const float fog[3] = {((kFogColour >> 16) & 255) / 255.0f, ((kFogColour >> 8) & 255) / 255.0f,
                              (kFogColour & 255) / 255.0f};
        Rgb out;
        for (int c = 0; c < 3; c++) out.c[c] = f * lit.c[c] + (1.0f - f) * fog[c];
        return out;
    }

    void ExpectPixel(int x, int y, const Rgb& want, const char* what) {
        uint32_t got = 0;
        ASSERT_TRUE(d3d8_ReadBackBufferPixel(device, (uint32_t)x, (uint32_t)y, &got));
        for (int c = 0; c < 3; c++) {
            int channel = (int)((got >> (16 - 8 * c)) & 255);
            int expected = (int)std::lround(want.c[c] * 255.0f);
            EXPECT_NEAR(channel, expected, kSlack) << what << ": channel " << c << " of " << std::hex << got;
        }
    }

    testsupport::TempFolder temp{"oru_litfog"};
    HWND window = nullptr;
    IDirect3DDevice8* device = nullptr;
    Scene* scene = nullptr;
    Material* material = nullptr;
    View view{};
    testsupport::ReportCapture reports;
};

// A coloured directional light at N.L = 0.6 and linear fog from 10 to 50:
// nearer than the start a quad is lit alone, between start and end it is
// blended by the fog factor, beyond the end it is the fog colour.
TEST_F(GLLitFog, LinearFogBlendsTheLitColourByDepth) {
    Light* sun = AddLight(LIGHT_DIRECTIONAL);
    const float direction[3] = {0.6f, 0.0f, -0.8f};  // away from the eye and down: N.L 0.6
    const Rgb colour = {{1.0f, 0.8f, 0.6f}};
    for (int c = 0; c < 3; c++) {
        sun->direction[c] = direction[c];
        sun->diffuse[c] = colour.c[c];
    }
    fog_SetMode(D3DFOG_LINEAR);
    fog_SetColor(kFogColour);
    fog_SetStart(kFogStart);
    fog_SetEnd(kFogEnd);
    SetPassStates(true);

    const float depths[] = {6, 20, 30, 45, 70};
    int x[5], y[5];
    BeginFrame();
    for (int i = 0; i < 5; i++) {
        // Side by side across the screen, each the same size on it.
        float d = depths[i];
        DrawQuad(d, d * (0.8f - 0.4f * (float)i), 0.0f, d * 0.08f, &x[i], &y[i]);
    }
    ASSERT_EQ(device->EndScene(), D3D_OK);
    Rgb lit = Lit({{colour.c[0] * 0.6f, colour.c[1] * 0.6f, colour.c[2] * 0.6f}});
    for (int i = 0; i < 5; i++) {
        SCOPED_TRACE(testing::Message() << "depth " << depths[i]);
        ExpectPixel(x[i], y[i], Fogged(lit, depths[i]), "fogged");
    }
    ExpectPixel(2, 2, {{0, 0, 0}}, "frame");
    EXPECT_FALSE(reports.SawAny()) << reports.Text();
}

// Range fog measures the distance to the eye: a small quad 45 degrees to
// the side at depth 20 lies 28.3 away, so it is fogged more than plain fog
// (by depth) fogs it. A device without range fog keeps the state at 0.
TEST_F(GLLitFog, RangeFogMeasuresTheDistanceToTheEye) {
    fog_SetMode(D3DFOG_LINEAR);
    fog_SetColor(kFogColour);
    fog_SetStart(kFogStart);
    fog_SetEnd(kFogEnd);
    SetPassStates(true);
    bool rangeFog = (d3d_GetData()->caps.RasterCaps & D3DPRASTERCAPS_FOGRANGE) != 0;
    const Rgb ambientOnly = Lit({{0, 0, 0}});
    for (bool range : {false, true}) {
        SCOPED_TRACE(range ? "range fog" : "plain fog");
        fog_SetRangeFog(range ? 1 : 0);
        d3d_SetRenderState(D3DRS_RANGEFOGENABLE, 0);  // fog_Apply only ever turns it on
        int x, y;
        BeginFrame();
        DrawQuad(20.0f, 20.0f, 0.0f, 0.5f, &x, &y);
        ASSERT_EQ(device->EndScene(), D3D_OK);
        float distance = range && rangeFog ? std::sqrt(20.0f * 20.0f * 2.0f) : 20.0f;
        ExpectPixel(x, y, Fogged(ambientOnly, distance), "side quad");
    }
    EXPECT_FALSE(reports.SawAny()) << reports.Text();
}

// A point light reaches what lies within its range, attenuated, and nothing
// beyond it: at depth 14 the quad's corners are 4.24 from the light at depth
// 10 and get its colour times the attenuation times N.L = 4 / 4.24; the quad
// at depth 30 is out of range and gets the ambient alone.
TEST_F(GLLitFog, APointLightStopsAtItsRange) {
    Light* lamp = AddLight(LIGHT_POINT);
    const Rgb colour = {{0.2f, 1.0f, 0.5f}};
    for (int c = 0; c < 3; c++) lamp->diffuse[c] = colour.c[c];
    lamp->position[0] = 10.0f;
    lamp->position[1] = 0.0f;
    lamp->position[2] = 0.0f;
    lamp->range = 6.0f;
    const float attenuation[3] = {0.5f, 0.1f, 0.0f};  // 1 / (0.5 + 0.1 d)
    for (int c = 0; c < 3; c++) lamp->attenuation[c] = attenuation[c];
    fog_SetMode(D3DFOG_NONE);
    SetPassStates(false);

    int nearX, nearY, farX, farY;
    BeginFrame();
    DrawQuad(14.0f, 0.0f, 0.0f, 1.0f, &nearX, &nearY);
    DrawQuad(30.0f, -20.0f, 0.0f, 2.0f, &farX, &farY);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    float d = std::sqrt(18.0f);
    float scale = (4.0f / d) / (attenuation[0] + attenuation[1] * d);
    ExpectPixel(nearX, nearY, Lit({{colour.c[0] * scale, colour.c[1] * scale, colour.c[2] * scale}}), "in range");
    ExpectPixel(farX, farY, Lit({{0, 0, 0}}), "out of range");
    EXPECT_FALSE(reports.SawAny()) << reports.Text();
}

}  // namespace
