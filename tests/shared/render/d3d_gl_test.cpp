// The device layer on the OpenGL back end in a real window on an X server
// (a private Xvfb when there is no display): cleared frames reach the window,
// a resize resets the device and drawing goes on, full screen and back.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>

#include "platform/d3d8/d3d8.h"
#include "platform/win32/winuser.h"
#include "render_fixture.h"
#include "shared/render/d3d.h"
#include "support/report_capture.h"

namespace {

// The size message goes to the device layer first and then still reaches DefWindowProc. This
// forward is how a size change delivered to this window becomes known to the layer, so the resize
// test depends on it.
LRESULT TestWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SIZE) d3d_OnWindowSize(wParam, lParam);
    return DefWindowProc(window, message, wParam, lParam);
}

// Set once by SetUpTestSuite before the first test and read in SetUp, so a machine without a
// display skips the tests instead of failing them.
bool haveDisplay;

class GLDeviceLayer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        haveDisplay = rendertest::StartXVideo("1024x768x24", "D3DTestWindow", TestWindowProc);
    }

    void SetUp() override {
        // A skip leaves SetUp at once and the test body does not run, but TearDown still does. It
        // must therefore cope with a null window and with d3d_Init not having been called.
        if (!haveDisplay) GTEST_SKIP() << "no X display";
        RECT frame = {0, 0, 800, 600};
        DWORD style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
        // Grows the 800 x 600 client area by caption and borders. The top left corner can become
        // negative, so the outer size is taken as right minus left and bottom minus top.
        AdjustWindowRect(&frame, style, 0);
        window = CreateWindowEx(0, "D3DTestWindow", "device layer", style, 0, 0, frame.right - frame.left,
                                frame.bottom - frame.top, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        ShowWindow(window, SW_SHOW);
        Pump();
        // Capturing is on before the device is created and goes off in TearDown, since DrawFrame
        // reads its pixel from the presented picture.
        d3d8_CapturePresents(true);
        ASSERT_EQ(d3d_Init(window, 0, 0, 0, 0), 1);
        // On the null back end the pixel checks would say nothing about OpenGL, so ending up there
        // stops the test here.
        ASSERT_FALSE(d3d8_IsNullBackend(d3d_GetData()->direct3d));
    }

    void TearDown() override {
        // The device is shut down before the window it was created on is destroyed.
        d3d_Shutdown();
        d3d8_CapturePresents(false);
        if (window) DestroyWindow(window);
    }

    static void Pump() {
        MSG msg;
        // Twenty rounds with 5 ms pauses give about 100 ms in total. The X server answers window
        // requests asynchronously, so a single pass could find the queue still empty.
        for (int i = 0; i < 20; i++) {
            while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
            SDL_Delay(5);
        }
    }

    // Draws one frame cleared to the colour; the pixel read back from the window's picture.
    uint32_t DrawFrame(D3DCOLOR colour, uint32_t x, uint32_t y) {
        d3d_SetFrameColour(colour);
        if (!d3d_BeginFrame()) return 0;
        if (D3D_FAILED(d3d_EndFrame())) return 0;
        uint32_t argb = 0;
        if (!d3d8_ReadPresentedPixel(d3d_GetData()->device, x, y, &argb)) return 0;
        // Alpha is forced to FF, so the result compares equal to an opaque colour whatever alpha
        // was read, and a good read cannot be confused with the 0 returned on failure.
        return argb | 0xFF000000u;
    }

    HWND window = nullptr;
    testsupport::ReportCapture reports;
};

TEST_F(GLDeviceLayer, AClearedFrameReachesTheWindowAtEightHundredBySixHundred) {
    EXPECT_EQ(d3d_GetData()->backBufferDesc.Width, 800u);
    EXPECT_EQ(d3d_GetData()->backBufferDesc.Height, 600u);
    EXPECT_EQ(DrawFrame(0xFF3366CCu, 10, 10), 0xFF3366CCu);
    // The two points lie near opposite corners, so the picture has to cover the whole client area.
    // The second colour differs, so a leftover first frame would be noticed.
    EXPECT_EQ(DrawFrame(0xFFCC2211u, 790, 590), 0xFFCC2211u);
}

TEST_F(GLDeviceLayer, AWindowResizeResetsTheDeviceAndFramesGoOn) {
    // Later counts are compared with this one, so resets that happened while the window was being
    // set up do not matter.
    int resets = d3d_GetData()->resets;
    RECT frame;
    GetWindowRect(window, &frame);
    RECT wanted = {0, 0, 640, 480};
    AdjustWindowRect(&wanted, GetWindowStyle(window), 0);
    SetWindowPos(window, HWND_TOP, frame.left, frame.top, wanted.right - wanted.left, wanted.bottom - wanted.top,
                 SWP_NOZORDER);
    Pump();
    d3d_OnWindowResized(0, 0);  // the end of a size move
    // Both the forwarded size message and the explicit call have run by now, yet the one change of
    // size must cost exactly one reset.
    EXPECT_EQ(d3d_GetData()->resets, resets + 1);
    EXPECT_EQ(d3d_GetData()->ready, 1);
    EXPECT_EQ(d3d_GetData()->backBufferDesc.Width, 640u);
    EXPECT_EQ(d3d_GetData()->backBufferDesc.Height, 480u);
    EXPECT_EQ(DrawFrame(0xFF20A040u, 630, 470), 0xFF20A040u);

    // A resize the program did not hear about loses the device; the frame resets it.
    SDL_SetWindowSize(GetSDLWindow(window), 700, 500);
    Pump();
    // The reset has to happen inside d3d_BeginFrame and the same call must go on to open the
    // frame, otherwise DrawFrame would return 0.
    EXPECT_EQ(DrawFrame(0xFF4080C0u, 5, 5), 0xFF4080C0u);
    EXPECT_EQ(d3d_GetData()->backBufferDesc.Width, 700u);
    EXPECT_EQ(d3d_GetData()->resets, resets + 2);
}

TEST_F(GLDeviceLayer, FullScreenAndBack) {
    ASSERT_EQ(d3d_ToggleFullscreen(), D3D_OK);
    EXPECT_EQ(d3d_IsWindowed(), 0);
    EXPECT_EQ(d3d_GetData()->ready, 1);
    // Asks SDL rather than the device layer, so the real window must have changed and not just the
    // layer's own flag.
    EXPECT_NE(SDL_GetWindowFlags(GetSDLWindow(window)) & SDL_WINDOW_FULLSCREEN, 0u);
    int32_t width, height;
    // The expected size is looked up from the current mode, so the test does not depend on which
    // mode was chosen on this display.
    d3d_GetDisplayMode(d3d_GetCurrentDisplayMode(), &width, &height);
    EXPECT_EQ(d3d_GetData()->backBufferDesc.Width, (uint32_t)width) << "the mode's size";
    EXPECT_EQ(d3d_GetData()->backBufferDesc.Height, (uint32_t)height);
    EXPECT_EQ(DrawFrame(0xFF102030u, 400, 300), 0xFF102030u);
    ASSERT_EQ(d3d_ToggleFullscreen(), D3D_OK);
    EXPECT_EQ(d3d_IsWindowed(), 1);
    EXPECT_EQ(SDL_GetWindowFlags(GetSDLWindow(window)) & SDL_WINDOW_FULLSCREEN, 0u);
    // Coming back must restore the client size from before the switch, not keep the size of the
    // full-screen mode.
    EXPECT_EQ(d3d_GetData()->backBufferDesc.Width, 800u);
    EXPECT_EQ(DrawFrame(0xFF506070u, 400, 300), 0xFF506070u);
}

}  // namespace
