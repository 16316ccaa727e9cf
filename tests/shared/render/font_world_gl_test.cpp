// World text on the OpenGL back end in a real window (a private Xvfb when
// there is no display): font_DrawTextInWorld with a world material of the
// demo data set and a font sheet of it, under a view that looks along +z and
// an orthographic projection of one world unit to 80 pixels, so that a
// sheet pixel (0.0125 units) is a screen pixel. Read back, the glyphs lie
// right of the position and above it, and nowhere else, also under a view
// that mirrors the world as the mission's views do (world +x to the left of
// view space), where the camera's side axis points left.
#include <gtest/gtest.h>

#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/d3dx.h"
#include "render_fixture.h"
#include "shared/core/allocator.h"
#include "shared/render/d3d.h"
#include "shared/render/d3dstate.h"
#include "shared/render/font.h"
#include "shared/render/material.h"
#include "shared/render/materiallist.h"
#include "shared/render/primitive.h"

namespace {

class FontWorldGL : public rendertest::DemoGLDevice {
protected:
    FontWorldGL() : DemoGLDevice("oru_font_world", "world text", 320, 240) {}

    void TearDown() override {
        if (started) {
            font_Destroy(&font);
            if (material) material_Release(material);
        }
        DemoGLDevice::TearDown();
    }

    Font font = {};
    Material* material = nullptr;
};

TEST_F(FontWorldGL, TextInTheWorldIsDrawnWithTheGivenMaterial) {
    ASSERT_EQ(font_Init(&font, "Arial", 12, 0), 1);
    Material* simple =
        materiallist_LoadMaterial("materials\\PrimitiveMaterials.rmt", "SimpleTex", "Auto", &allocator_Default);
    ASSERT_NE(simple, nullptr);
    material = material_Copy(simple, nullptr);
    material_Release(simple);
    ASSERT_NE(material, nullptr);

    D3DXMATRIX identity, mirror, projection;
    D3DXMatrixIdentity(&identity);
    D3DXMatrixScaling(&mirror, -1.0f, 1.0f, 1.0f);
    D3DXMatrixOrthoLH(&projection, 4.0f, 3.0f, 0.1f, 10.0f);
    D3DVECTOR position = {0.0f, 0.0f, 1.0f};
    int width = 0, height = 0;
    ASSERT_TRUE(font_GetTextExtent(&font, "HHEE", &width, &height));
    ASSERT_GT(width, 8);
    const struct {
        const char* name;
        const D3DXMATRIX* view;
    } views[] = {{"plain", &identity}, {"mirroring", &mirror}};
    for (const auto& v : views) {
        SCOPED_TRACE(v.name);
        DrawFrame([&] {
            d3d_SetWorldTransform(&identity);
            d3d_SetViewTransform(v.view);
            d3d_SetProjectionTransform(&projection);
            EXPECT_TRUE(font_DrawTextInWorld(&font, material, &position, 0xFFFFFFFFu, "HHEE", 0));
            primitive_Flush();
        });
        if (HasFatalFailure()) return;

        // The position is the screen's centre (160, 120); the first line's
        // top is a line height above it.
        int top = 120 - height;
        EXPECT_GT(LitPixels(160, top, 160 + width, 121, 1, 40), width) << "the glyphs";
        EXPECT_EQ(LitPixels(0, 0, 320, top - 2, 2, 40), 0) << "above the line";
        EXPECT_EQ(LitPixels(0, 124, 320, 240, 2, 40), 0) << "below the line";
        EXPECT_EQ(LitPixels(0, top, 156, 121, 2, 40), 0) << "left of the position (a mirrored line runs there)";
    }
}

}  // namespace
