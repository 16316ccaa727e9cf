// A screenshot of the OpenGL back end's back buffer in a real window (a
// private Xvfb when there is no display): the TGA's header says where its
// first stored row lies, and the rows agree with it. A picture with its top
// rows red over black is written bottom row first under the bottom-left
// descriptor, and the engine's own reader gives the top row back first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render_fixture.h"
#include "shared/render/d3dshot.h"
#include "shared/render/primitive.h"
#include "shared/render/tload.h"

namespace {

constexpr int kWidth = 64, kHeight = 48, kRedRows = 12;
constexpr uint32_t kRed = 0xFFFF0000u;

class ScreenShotGL : public rendertest::DemoGLDevice {
protected:
    ScreenShotGL() : DemoGLDevice("oru_screenshot_gl", "screenshot rows", kWidth, kHeight) {}
};

TEST_F(ScreenShotGL, TheRowsAreStoredAsTheHeaderSays) {
    DrawFrame([] {
        primitive_DrawColorQuad2D(0.0f, 0.0f, (float)kWidth, (float)kRedRows, kRed);
        primitive_Flush();
    });
    ASSERT_EQ(Pixel(kWidth / 2, 0) & 0xFFFFFF, kRed & 0xFFFFFF) << "the red band is at the top of the screen";
    ASSERT_EQ(d3d_ScreenShot(0, 0, "rows"), 1);
    std::vector<uint8_t> file = rendertest::ReadBytes("ScreenShots/rows.tga");
    ASSERT_GE(file.size(), 18u + (size_t)kWidth * kHeight * 4);
    ASSERT_EQ(file[12] | file[13] << 8, kWidth);
    ASSERT_EQ(file[14] | file[15] << 8, kHeight);
    const bool topFirst = (file[17] & 0x20) != 0;
    EXPECT_FALSE(topFirst) << "screenshots say bottom-left origin";
    // The stored rows: red exactly where the header puts the picture's top.
    auto storedRed = [&](int row) {
        const uint8_t* p = &file[18 + file[0] + ((size_t)row * kWidth + kWidth / 2) * 4];
        return p[2] == 0xFF && p[1] == 0 && p[0] == 0;
    };
    for (int row = 0; row < kHeight; row++) {
        int top = topFirst ? row : kHeight - 1 - row;  // the picture's row this stored row is
        EXPECT_EQ(storedRed(row), top < kRedRows) << "stored row " << row;
    }
    // The engine's reader turns it back: the top row first.
    std::vector<uint32_t> pixels((size_t)kWidth * kHeight);
    ASSERT_TRUE(tload_ReadTGA32(file.data(), file.size(), pixels.data(), pixels.size()));
    EXPECT_EQ(pixels[kWidth / 2] & 0xFFFFFF, kRed & 0xFFFFFF);
    EXPECT_EQ(pixels[(size_t)(kHeight - 1) * kWidth + kWidth / 2] & 0xFFFFFF, 0u);
}

}  // namespace
