// A program that links the window layer and the Direct3D stand-in without
// their SDL and OpenGL libraries, as the headless tools do: its windows are
// message-only, its boxes answer by themselves and its device is the null one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/d3d8/d3d8.h"
#include "platform/win32/winmsgbox.h"
#include "platform/win32/winuser.h"

namespace {

std::vector<UINT> seen;

LRESULT LoopProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    seen.push_back(message);
    if (message == WM_TIMER) {
        KillTimer(hwnd, wParam);
        PostMessage(hwnd, WM_USER + 1, 0, 0);
    }
    if (message == WM_USER + 1) DestroyWindow(hwnd);
    if (message == WM_DESTROY) PostQuitMessage(5);
    return DefWindowProc(hwnd, message, wParam, lParam);
}

class Headless : public ::testing::Test {
protected:
    HWND hwnd = nullptr;

    void SetUp() override {
        seen.clear();
        WNDCLASSEX wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = LoopProc;
        wc.lpszClassName = "HeadlessLoop";
        RegisterClassEx(&wc);
        hwnd =
            CreateWindowEx(0, "HeadlessLoop", "loop", WS_POPUP, 10, 20, 320, 200, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(hwnd, nullptr);
    }

    void TearDown() override { winuser_Shutdown(); }

    static bool Saw(UINT message) {
        for (UINT m : seen)
            if (m == message) return true;
        return false;
    }
};

// Neither library is in the process, not even loaded by a dependency.
TEST_F(Headless, NoWindowOrGraphicsLibraryIsLoaded) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        EXPECT_EQ(line.find("libSDL2"), std::string::npos) << line;
        EXPECT_EQ(line.find("libGL"), std::string::npos) << line;
        EXPECT_EQ(line.find("libwx"), std::string::npos) << line;
    }
}

TEST_F(Headless, TheMessageLoopRunsOnAMessageOnlyWindow) {
    EXPECT_EQ(winuser_InitVideo(), 0);
    RECT client, frame;
    ASSERT_TRUE(GetClientRect(hwnd, &client));
    EXPECT_EQ(client.right, 320);
    EXPECT_EQ(client.bottom, 200);
    ASSERT_TRUE(GetWindowRect(hwnd, &frame));
    EXPECT_EQ(frame.left, 10);
    EXPECT_EQ(frame.top, 20);
    // Shown, it is painted; moved and resized, it says so.
    ShowWindow(hwnd, SW_SHOW);
    EXPECT_TRUE(IsWindowVisible(hwnd));
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, hwnd, WM_PAINT, WM_PAINT, PM_REMOVE));
    DispatchMessage(&msg);
    EXPECT_TRUE(Saw(WM_PAINT));
    ASSERT_TRUE(SetWindowPos(hwnd, HWND_TOP, 0, 0, 640, 480, SWP_NOMOVE | SWP_NOZORDER));
    EXPECT_TRUE(Saw(WM_SIZE));
    SetWindowText(hwnd, "renamed");
    char title[16];
    EXPECT_EQ(GetWindowText(hwnd, title, sizeof title), 7);

    // A post from another thread arrives, the timer fires, and its message
    // ends the window and so the loop.
    ASSERT_NE(SetTimer(hwnd, 3, 20, nullptr), 0u);
    std::thread poster([this] { PostMessage(hwnd, WM_USER + 2, 0, 0); });
    poster.join();
    int rounds = 0;
    while (GetMessage(&msg, nullptr, 0, 0) && rounds++ < 1000) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    EXPECT_EQ(msg.message, (UINT)WM_QUIT);
    EXPECT_EQ(msg.wParam, 5u);
    EXPECT_TRUE(Saw(WM_USER + 2));
    EXPECT_TRUE(Saw(WM_TIMER));
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(Headless, AMessageBoxAnswersWithItsDefaultButtonAndOneLine) {
    // Even with a display named and no headless setting, nothing can show it.
    setenv("DISPLAY", ":0", 1);
    unsetenv("ORU_HEADLESS");
    unsetenv("ORU_DIALOG_DEFAULTS");
    ::testing::internal::CaptureStderr();
    int answer = MessageBox(hwnd, "disk full", "Save", MB_YESNOCANCEL | MB_DEFBUTTON2);
    std::string said = ::testing::internal::GetCapturedStderr();
    setenv("ORU_HEADLESS", "1", 1);
    unsetenv("DISPLAY");
    EXPECT_EQ(answer, IDNO);
    EXPECT_EQ(said, "MessageBox [Save]: disk full\n");
}

TEST_F(Headless, TheDeviceIsTheNullOne) {
    unsetenv("ORU_HEADLESS");
    // No OpenGL to ask for, and none chosen by itself.
    EXPECT_EQ(Direct3DCreate8(D3D_SDK_VERSION, D3D8_BACKEND_OPENGL), nullptr);
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    setenv("ORU_HEADLESS", "1", 1);
    ASSERT_NE(d3d, nullptr);
    EXPECT_TRUE(d3d8_IsNullBackend(d3d));
    D3DPRESENT_PARAMETERS pp{};
    pp.Windowed = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferWidth = 320;
    pp.BackBufferHeight = 200;
    IDirect3DDevice8* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, hwnd, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device), D3D_OK);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0), D3D_OK);
    uint32_t pixel = 0;
    ASSERT_TRUE(d3d8_ReadBackBufferPixel(device, 5, 5, &pixel));
    EXPECT_EQ(pixel & 0xFFFFFF, 0x102030u);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    device->Release();
    d3d->Release();
}

}  // namespace
