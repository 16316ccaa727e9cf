// The front end on the OpenGL back end in a real window (a private Xvfb when
// there is no display) with the demo data set's pictures: the main menu as
// the screen table makes it, then hidden behind the options window that its
// Options button opens, read back pixel by pixel.
#include <gtest/gtest.h>

#include "game/frontend/frontend.h"
#include "game/frontend/mainmenu.h"
#include "game/frontend/options.h"
#include "game/ui/rwin.h"
#include "game/ui/rwindraw.h"
#include "game/ui/rwinint.h"
#include "game/ui/rwinlayout.h"
#include "platform/d3d8/d3d8.h"
#include "shared/render/render_fixture.h"
#include "support/interface_host.h"

namespace {

// The toolkit over the device (its root window 800 x 600) and the front end
// made by its screen table.
class MainMenuGL : public rendertest::DemoGLDevice {
protected:
    MainMenuGL() : DemoGLDevice("oru_mainmenu_gl", "main menu pixels", 800, 600) {}

    void SetUp() override {
        DemoGLDevice::SetUp();
        if (!started) return;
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
            frontend_GetState()->enabled = 0;
            frontend_Shutdown();
            rwin_Shutdown();
            testsupport::ResetInterfaceHost();
        }
        DemoGLDevice::TearDown();
    }

    void DrawFrame() {
        DemoGLDevice::DrawFrame([] { ASSERT_EQ(rwin_DrawAll(), 1); });
    }

    // Pixels of the rectangle (every fourth in each direction) that are not
    // the black of the cleared screen.
    int LitPixels(int x0, int y0, int x1, int y1) { return DemoGLDevice::LitPixels(x0, y0, x1, y1, 4, 12); }

    bool toolkit = false;
};

// The options window (800 x 540, centred) leaves a strip at the top of the
// screen where the main menu's logo is; once the window is open and the front
// end has ticked, nothing of the menu is drawn there, while the options
// window itself is.
TEST_F(MainMenuGL, TheMainMenuIsHiddenBehindTheOptionsWindow) {
    frontend_GetState()->enabled = 1;
    rwin_ShowWindow(frontend_GetData()->root, RWIN_SHOW);
    frontend_ShowScreen(FRONTEND_SCREEN_MAIN);
    RWin* menu = frontend_GetScreen(FRONTEND_SCREEN_MAIN);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->y, 0);
    DrawFrame();
    const int strip = 28;
    EXPECT_GT(LitPixels(0, 0, 400, strip), 100) << "the logo at the top of the menu";

    RWin* options = rwin_GetChildByID(rwin_GetChildByID(menu, MAINMENU_BUTTON_PANEL), MAINMENU_OPTIONS);
    ASSERT_NE(options, nullptr);
    rwin_SendMessage(options, RWM_LBUTTONDOWN, 0, rwin_PackPoint(1, 1));
    rwin_SendMessage(options, RWM_LBUTTONUP, 0, rwin_PackPoint(1, 1));
    ASSERT_TRUE(options_IsOpen());
    for (int tick = 0; tick < 60; tick++) rwin_Update();  // the window slides in from the top
    frontend_Update();
    RWin* window = rwin_FindWindowByGlobalID(OPTIONS_GLOBAL_ID);
    ASSERT_NE(window, nullptr);
    int top = 0, left = 0;
    rwin_WindowToScreen(window, &left, &top);
    ASSERT_GE(top, strip) << "the options window leaves the strip free";
    DrawFrame();
    EXPECT_EQ(LitPixels(0, 0, 400, strip), 0) << "nothing of the menu above the options window";
    EXPECT_GT(LitPixels(left + 20, top + 20, left + 200, top + 100), 100) << "the options window is drawn";
}

}  // namespace
