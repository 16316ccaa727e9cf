// Render to texture on the OpenGL back end in a real window (a private Xvfb
// when there is no display): a viewport slot is drawn into through a view,
// with its depth surface deciding which of two quads shows, then sampled onto
// the screen and read back from the back buffer.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>

#include "platform/d3d8/d3d8.h"
#include "platform/win32/winuser.h"
#include "render_fixture.h"
#include "shared/core/registry.h"
#include "shared/render/view.h"
#include "shared/render/vportrend.h"

namespace {

bool haveDisplay;

struct WorldVertex {
    float x, y, z;
    uint32_t colour;
};
struct ScreenVertex {
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};
constexpr uint32_t kWorldFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE;
constexpr uint32_t kScreenFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
constexpr uint32_t kFrame = 0xFF000000u;
constexpr uint32_t kSlotClear = 0xFF800000u;
constexpr uint32_t kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu, kYellow = 0xFFFFFF00u;
constexpr int kSize = 64;

class GLRenderToTexture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        haveDisplay = rendertest::StartXVideo("1024x768x24", "RttTestWindow", DefWindowProc);
    }

    void SetUp() override {
        if (!haveDisplay) GTEST_SKIP() << "no X display";
        rendertest::StartGLDevice(temp, "RttTestWindow", "render to texture", &window, &device);
        if (HasFatalFailure()) return;
        ASSERT_EQ(vportrend_Init(), 1);
    }

    void TearDown() override {
        if (!window) return;
        vportrend_Shutdown();
        d3d_Shutdown();
        file_Shutdown();
        DestroyWindow(window);
    }

    void UntexturedStates() {
        d3d_SetRenderState(D3DRS_LIGHTING, 0);
        d3d_SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        d3d_SetRenderState(D3DRS_ZENABLE, 1);
        d3d_SetRenderState(D3DRS_ZWRITEENABLE, 1);
        d3d_SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
        d3d_SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        d3d_SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        d3d_SetD3DTexture(0, nullptr);
        d3d_SetWorldTransform(nullptr);
        d3d_SetVertexShader(kWorldFVF, 1);
    }

    // A quad facing the view at the depth, across (left0..left1, up0..up1) in
    // engine axes (x forward, y left, z up).
    void DrawWorldQuad(float depth, float left0, float left1, float up0, float up1, uint32_t colour) {
        WorldVertex q[4] = {{depth, left0, up0, colour},
                            {depth, left1, up0, colour},
                            {depth, left0, up1, colour},
                            {depth, left1, up1, colour}};
        EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(WorldVertex)), D3D_OK);
    }

    // The texture at (x, y) of the screen at its own size, texel centres on pixel centres.
    void DrawTexture(IDirect3DTexture8* texture, float x, float y) {
        float x0 = x - 0.5f, y0 = y - 0.5f, x1 = x0 + kSize, y1 = y0 + kSize;
        ScreenVertex q[4] = {{x0, y0, 0.5f, 1, 0xFFFFFFFFu, 0, 0},
                             {x1, y0, 0.5f, 1, 0xFFFFFFFFu, 1, 0},
                             {x0, y1, 0.5f, 1, 0xFFFFFFFFu, 0, 1},
                             {x1, y1, 0.5f, 1, 0xFFFFFFFFu, 1, 1}};
        d3d_SetRenderState(D3DRS_ZENABLE, 0);
        d3d_SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        d3d_SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        d3d_SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
        d3d_SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
        d3d_SetD3DTexture(0, texture);
        d3d_SetVertexShader(kScreenFVF, 1);
        EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(ScreenVertex)), D3D_OK);
        d3d_SetD3DTexture(0, nullptr);
    }

    uint32_t Pixel(int x, int y) {
        uint32_t argb = 0;
        EXPECT_TRUE(d3d8_ReadBackBufferPixel(device, (uint32_t)x, (uint32_t)y, &argb));
        return argb | 0xFF000000u;
    }

    testsupport::TempFolder temp{"oru_rtt"};
    HWND window = nullptr;
    IDirect3DDevice8* device = nullptr;
    testsupport::ReportCapture reports;
};

// Pass 1 draws a green quad over the upper left quarter of the slot's view
// and then, farther away, a blue one over all of it: the depth surface keeps
// the green. Pass 2 draws yellow over the lower right quarter into the other
// texture. Both textures are then shown side by side on the screen, whose
// frame colour and viewport the passes must not have disturbed.
TEST_F(GLRenderToTexture, TwoPassesIntoAlternateTexturesAreSampledOntoTheScreen) {
    ViewportSlot* slot = vportrend_Create(kSize, kSize, kSlotClear);
    ASSERT_NE(slot, nullptr);
    ASSERT_NE(slot->textures[0], nullptr);
    View view{};
    view_SetPerspective(&view, 0, 0, kSize, kSize, 90.0f, 1.0f, 100.0f);
    const float origin[4] = {0, 0, 0, 1};
    view_SetViewFromAngles(&view, origin, 0, 0, 0);
    D3DVIEWPORT8 screenViewport;
    d3d_GetViewport(&screenViewport);

    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kFrame, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    UntexturedStates();
    ASSERT_TRUE(vportrend_Begin(slot, &view));
    // At depth 10 the view spans 10 to either side and up and down.
    DrawWorldQuad(10, 0, 10, 0, 10, kGreen);
    DrawWorldQuad(20, -20, 20, -20, 20, kBlue);
    vportrend_End(slot);
    IDirect3DTexture8* first = vportrend_GetTexture(slot);
    ASSERT_EQ(first, slot->textures[0]);

    UntexturedStates();
    ASSERT_TRUE(vportrend_Begin(slot, &view));
    DrawWorldQuad(10, -10, 0, -10, 0, kYellow);
    vportrend_End(slot);
    ASSERT_EQ(vportrend_GetTexture(slot), slot->textures[1]);

    D3DVIEWPORT8 after;
    d3d_GetViewport(&after);
    EXPECT_EQ(after.Width, screenViewport.Width);
    EXPECT_EQ(after.Height, screenViewport.Height);
    DrawTexture(slot->textures[0], 10, 20);
    DrawTexture(slot->textures[1], 100, 20);
    ASSERT_EQ(device->EndScene(), D3D_OK);

    struct Probe {
        int x, y;
        uint32_t colour;
    };
    const Probe probes[] = {
        {10 + 16, 20 + 16, kGreen},
        {10 + 48, 20 + 16, kBlue},
        {10 + 16, 20 + 48, kBlue},
        {10 + 48, 20 + 48, kBlue},
        {10 + 1, 20 + 1, kGreen},
        {100 + 16, 20 + 16, kSlotClear},
        {100 + 48, 20 + 48, kYellow},
        {100 + 48, 20 + 16, kSlotClear},
        {5, 5, kFrame},
        {10 + kSize, 20 + 20, kFrame},
        {300, 200, kFrame},
    };
    for (const Probe& p : probes) EXPECT_EQ(Pixel(p.x, p.y), p.colour) << "at " << p.x << ", " << p.y << std::hex;
    EXPECT_FALSE(reports.SawAny()) << reports.Text();
}

}  // namespace
