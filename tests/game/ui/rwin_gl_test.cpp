// The toolkit drawn on the OpenGL back end in a real window (a private Xvfb
// when there is no display) with the demo data set's pictures, read back
// pixel by pixel: a popup menu opened by a window other than the root, and
// the slider's thumb from its picture.
#include <gtest/gtest.h>

#include "game/ui/rwin.h"
#include "game/ui/rwindraw.h"
#include "game/ui/rwinint.h"
#include "game/ui/rwinlabel.h"
#include "game/ui/rwinmenu.h"
#include "platform/d3d8/d3d8.h"
#include "shared/render/render_fixture.h"

namespace {

constexpr uint32_t kBackground = 0x203040;

// The toolkit started over the device, its root window 800 x 600.
class RWinGL : public rendertest::DemoGLDevice {
protected:
    RWinGL() : DemoGLDevice("oru_rwin_gl", "toolkit pixels", 800, 600) {}

    void SetUp() override {
        DemoGLDevice::SetUp();
        if (!started) return;
        ASSERT_EQ(rwin_Init(), 1);
        toolkit = true;
        RWinDesc root = {};
        ASSERT_EQ(rwin_CreateMainWindow(nullptr, &root), 1);
    }

    void TearDown() override {
        if (toolkit) rwin_Shutdown();
        DemoGLDevice::TearDown();
    }

    // A window of the root in the test's background colour.
    static RWin* Panel(int x, int y, int w, int h) {
        RWinDesc desc = {};
        desc.flags = RWF_VISIBLE;
        desc.x = x;
        desc.y = y;
        desc.width = w;
        desc.height = h;
        desc.backgroundColour = 0xFF000000u | kBackground;
        return rwin_CreateWindow(RWIN_KIND_WINDOW, &desc);
    }

    void DrawFrame() {
        DemoGLDevice::DrawFrame([] { ASSERT_EQ(rwin_DrawAll(), 1); });
    }

    bool toolkit = false;
};

// The menu lies in its creator's child list with the root as its parent:
// its white paper appears over the creator, at the screen place it was
// opened at, and nowhere beside it.
TEST_F(RWinGL, APopupMenuOfAWindowOtherThanTheRootIsDrawn) {
    RWin* creator = Panel(100, 100, 400, 300);
    ASSERT_NE(creator, nullptr);
    RWinDesc desc = {};
    desc.parent = creator;
    desc.flags = RWF_VISIBLE;
    desc.x = 150;
    desc.y = 160;
    RWin* menu = rwin_CreateWindow(RWIN_KIND_POPUPMENU, &desc);
    ASSERT_NE(menu, nullptr);
    for (const char* entry : {"First", "Second", "Third"})
        rwin_SendMessage(menu, RWM_PM_ADDITEM, (int64_t)(intptr_t)entry, 1);
    ASSERT_EQ(menu->parent, rwin_GetRootWindow());
    ASSERT_GE(menu->width, 100);
    ASSERT_GE(menu->height, 3);
    DrawFrame();
    // Right of the entries' text, where only the paper is.
    int right = menu->x + menu->width - 3;
    for (int y : {menu->y + 1, menu->y + menu->height / 2, menu->y + menu->height - 2})
        EXPECT_EQ(Pixel(right, y), 0xFFFFFFu) << "menu row at y " << y;
    EXPECT_EQ(Pixel(menu->x + menu->width + 2, menu->y + 1), kBackground) << "beside the menu";
    EXPECT_EQ(Pixel(menu->x + 2, menu->y + menu->height + 2), kBackground) << "below the menu";
}

// The thumb is frame 0 of the four-frame picture slider_on_side.tga (its
// face light gold), one frame high, at the start of the track and, moved to
// the end of the range, at the end.
TEST_F(RWinGL, TheSliderThumbIsDrawnFromItsPicture) {
    const uint32_t face = 0xD8B070;
    RWin* panel = Panel(100, 100, 400, 200);
    RWinDesc desc = {};
    desc.parent = panel;
    desc.flags = RWF_VISIBLE;
    desc.x = 20;
    desc.y = 50;
    desc.width = 300;
    desc.height = 16;
    RWin* slider = rwin_CreateWindow(RWIN_KIND_SLIDER, &desc);
    ASSERT_NE(slider, nullptr);
    RWin* thumb = rwin_GetChildByID(slider, 1);
    ASSERT_NE(thumb, nullptr);
    ASSERT_NE(thumb->bitmap, nullptr) << "slider_on_side.tga is in the demo data set";
    EXPECT_EQ(thumb->width, 16);
    EXPECT_EQ(thumb->height, 16);
    rwin_SendMessage(slider, RWM_SL_SETRANGE, 0, rwin_SliderRange(0, 100));
    struct Case {
        int position, thumbX;
    } cases[] = {{0, 0}, {100, 300 - 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        rwin_SendMessage(slider, RWM_SL_SETPOS, 0, c.position);
        ASSERT_EQ(thumb->x, c.thumbX);
        DrawFrame();
        int x = 120 + c.thumbX, y = 150;
        EXPECT_TRUE(rendertest::Near(Pixel(x + 8, y + 5), face, 6)) << std::hex << Pixel(x + 8, y + 5);
        EXPECT_TRUE(rendertest::Near(Pixel(x + 4, y + 11), face, 6)) << std::hex << Pixel(x + 4, y + 11);
        EXPECT_EQ(Pixel(x + 8, y + 16 + 2), kBackground) << "one frame high";
        int elsewhere = c.thumbX ? 120 + 8 : 120 + 300 - 8;
        EXPECT_EQ(Pixel(elsewhere, y + 4), kBackground);
    }
}

}  // namespace
