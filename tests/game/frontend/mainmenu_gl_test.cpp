// The front end on the OpenGL back end in a real window (a private Xvfb when
// there is no display) with the demo data set's pictures: the main menu as
// the screen table makes it, then hidden behind the options window that its
// Options button opens, read back pixel by pixel.
#include <gtest/gtest.h>

#include "game/frontend/frontend.h"
#include "game/frontend/mainmenu.h"
#include "game/frontend/options.h"
#include "game/program/main.h"
#include "game/program/mainloop.h"
#include "game/ui/rwin.h"
#include "game/ui/rwindraw.h"
#include "game/ui/rwinint.h"
#include "game/ui/rwinlayout.h"
#include "platform/d3d8/d3d8.h"
#include "platform/win32/winuser.h"
#include "shared/core/file.h"
#include "shared/render/d3d.h"
#include "shared/render/fontmgr.h"
#include "shared/render/materiallist.h"
#include "shared/render/primitive.h"
#include "shared/render/render_fixture.h"
#include "shared/render/texturemgr.h"

namespace {

bool haveDisplay;

class MainMenuGL : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        haveDisplay = rendertest::StartXVideo("1024x768x24", "MainMenuGLWindow", DefWindowProc);
    }

    void SetUp() override {
        if (!haveDisplay) GTEST_SKIP() << "no X display";
        rendertest::StartGLDevice(temp, "MainMenuGLWindow", "main menu pixels", &window, &device, 800, 600);
        if (HasFatalFailure()) return;
        if (!rendertest::LinkDemoPicturesAndMaterials()) GTEST_SKIP() << "the run folder is not laid out";
        main_ResetForTest();
        mainmenu_ResetForTest();
        ASSERT_EQ(texturemgr_Init(nullptr), 1);
        ASSERT_EQ(materiallist_Init(device), 1);
        ASSERT_EQ(primitive_Init(nullptr), 1);
        fontmgr_Shutdown();
        ASSERT_EQ(fontmgr_Init(0), 1);
        ASSERT_EQ(rwin_Init(), 1);
        RWinDesc root = {};
        ASSERT_EQ(rwin_CreateMainWindow(nullptr, &root), 1);  // 800 x 600
        started = true;
        ASSERT_EQ(frontend_Init(), 1);
    }

    void TearDown() override {
        if (started) {
            frontend_GetState()->enabled = 0;
            frontend_Shutdown();
            rwin_Shutdown();
            fontmgr_Shutdown();
            primitive_Shutdown();
            materiallist_Shutdown();
            texturemgr_Shutdown();
            main_ResetForTest();
        }
        if (!window) return;
        d3d_Shutdown();
        file_Shutdown();
        DestroyWindow(window);
    }

    void DrawFrame() {
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0), D3D_OK);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        ASSERT_EQ(rwin_DrawAll(), 1);
        ASSERT_EQ(device->EndScene(), D3D_OK);
    }

    // Pixels of the rectangle (every fourth in each direction) that are not
    // the black of the cleared screen.
    int LitPixels(int x0, int y0, int x1, int y1) {
        int lit = 0;
        for (int y = y0; y < y1; y += 4)
            for (int x = x0; x < x1; x += 4) lit += !rendertest::Near(rendertest::BackBufferPixel(device, x, y), 0, 12);
        return lit;
    }

    testsupport::TempFolder temp{"oru_mainmenu_gl"};
    HWND window = nullptr;
    IDirect3DDevice8* device = nullptr;
    bool started = false;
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
