// The 3D view's device, headless: made by the device layer on the view with
// the editor's arguments, reset only when the view's client size changed, a
// failed reset reported to the caller, and an editor without any usable
// device that still opens its view and skips its frames.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "editor/renderwnd.h"
#include "platform/d3d8/d3d8.h"
#include "shared/core/registry.h"
#include "shared/render/d3d.h"
#include "shared/render/scene.h"
#include "support/temp_folder.h"

namespace {

int NoAdapters(D3DDeviceList*) { return 0; }

class RenderWnd : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("ORU_HEADLESS", "1", 1);
        setenv("XDG_CONFIG_HOME", folder.String().c_str(), 1);
        registry_SetNames("Tolan Games", "Render Window Test", "1");
        WNDCLASSEX wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = DefWindowProc;
        wc.lpszClassName = "RenderWndTestFrame";
        RegisterClassEx(&wc);
        frame = CreateWindowEx(0, "RenderWndTestFrame", "frame", WS_CAPTION, 0, 0, 900, 700, nullptr, nullptr, nullptr,
                               nullptr);
        ASSERT_NE(frame, nullptr);
        ASSERT_EQ(renderwnd_Create(frame), 1);
        Layout(900, 700);
        // The view draws only with a scene to light it, as a map brings.
        Scene* scene = Scene_Create("RenderWndTest");
        Scene_Push(scene);
        Scene_Release(scene);
    }
    void TearDown() override {
        unsetenv("ORU_TRACE_DEVICE");
        d3d_SetEnumerator(nullptr);
        renderwnd_Destroy();
        Scene_PopAll();
        if (frame) DestroyWindow(frame);
    }
    // The main window's layout: the view placed in a client area of the size.
    static void Layout(int width, int height) { renderwnd_Resize(0, width, height, 20); }
    static std::string Size() {
        const D3DPRESENT_PARAMETERS& pp = d3d_GetData()->presentParams;
        return std::to_string(pp.BackBufferWidth) + " " + std::to_string(pp.BackBufferHeight);
    }
    static std::string ViewSize() {
        RECT client;
        GetClientRect(renderwnd_GetWindow(), &client);
        return std::to_string(client.right) + " " + std::to_string(client.bottom);
    }
    testsupport::TempFolder folder{"renderwnd"};
    HWND frame = nullptr;
};

TEST_F(RenderWnd, TheDeviceFollowsTheViewAndResetsOnlyOnAChangedSize) {
    setenv("ORU_TRACE_DEVICE", "1", 1);
    testing::internal::CaptureStderr();
    ASSERT_EQ(renderwnd_CreateDevice(), 1);
    EXPECT_EQ(renderwnd_DeviceReady(), 1);
    std::string first = ViewSize();
    EXPECT_EQ(Size(), first) << "the back buffer is the view's client area";
    EXPECT_EQ(d3d_GetData()->windowed, 1);
    int resets = d3d_GetData()->resets;

    EXPECT_EQ(renderwnd_ResizeDevice(), 1);
    EXPECT_EQ(d3d_GetData()->resets, resets) << "the same size resets nothing";

    Layout(1100, 700);  // the frame 200 pixels wider
    std::string grown = ViewSize();
    ASSERT_NE(grown, first);
    EXPECT_EQ(renderwnd_ResizeDevice(), 1);
    EXPECT_EQ(Size(), grown);
    EXPECT_EQ(renderwnd_ResizeDevice(), 1);
    EXPECT_EQ(d3d_GetData()->resets, resets + 1);

    renderwnd_Draw(0);
    EXPECT_EQ(renderwnd_FramesDrawn(), 1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("device ready " + first + "\ndevice reset " + grown + "\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("device reset", err.find("device reset") + 1), std::string::npos) << err;
}

TEST_F(RenderWnd, AFailedResetIsToldAndTheNextResizeTriesAgain) {
    ASSERT_EQ(renderwnd_CreateDevice(), 1);
    d3d8_FailNextReset(d3d_GetData()->device, D3DERR_INVALIDCALL);
    Layout(1000, 650);
    EXPECT_EQ(renderwnd_ResizeDevice(), 0) << "the caller reports \"D3D Resize failed\"";
    EXPECT_EQ(renderwnd_DeviceReady(), 0);
    renderwnd_Draw(0);  // the frame's own device check resets it again
    EXPECT_EQ(renderwnd_DeviceReady(), 1);
    EXPECT_EQ(Size(), ViewSize());
}

TEST_F(RenderWnd, WithoutAUsableDeviceTheViewStaysAndFramesAreSkipped) {
    d3d_SetEnumerator(NoAdapters);
    setenv("ORU_TRACE_DEVICE", "1", 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(renderwnd_CreateDevice(), 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("device none "), std::string::npos) << err;
    EXPECT_EQ(renderwnd_DeviceCreated(), 0);
    EXPECT_EQ(renderwnd_DeviceReady(), 0);
    EXPECT_NE(renderwnd_GetWindow(), nullptr);
    renderwnd_Draw(0);
    EXPECT_EQ(renderwnd_FramesDrawn(), 0);
    EXPECT_EQ(renderwnd_ResizeDevice(), 0);
}

}  // namespace
