// The device layer on the Direct3D stand-in's null back end: the adapter
// list, device creation on the configured mode, frames, lost devices and the
// reset callbacks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/d3d8/d3d8.h"
#include "shared/d3d.h"
#include "shared/report_capture.h"

namespace {

// The callbacks are plain functions without a context argument, so they log to this shared string.
// Each adds a letter for its role and the number of its set, and the string then shows the order
// of the calls.
std::string calls;
void Create1() { calls += "c1 "; }
void Release1() { calls += "r1 "; }
void Restore1() { calls += "s1 "; }
void Create2() { calls += "c2 "; }
void Release2() { calls += "r2 "; }
void Restore2() { calls += "s2 "; }

// Gives each test a freshly built adapter list, an empty call log and its own report capture, and
// shuts the device layer down afterwards.
class DeviceLayer : public ::testing::Test {
protected:
    void SetUp() override {
        // The last argument replaces a value that is already in the environment.
        setenv("ORU_HEADLESS", "1", 1);
        d3d_SetEnumerator(nullptr);
        IDirect3D8* direct3d = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(direct3d, nullptr);
        ASSERT_GT(d3d_BuildDeviceList(direct3d), 0);
        // The list must stand on its own, as the tests read it after this object has been
        // released.
        direct3d->Release();
        calls.clear();
    }
    void TearDown() override { d3d_Shutdown(); }
    ReportCapture reports;
};

TEST_F(DeviceLayer, TheAdapterListHoldsDescriptionsAndModes) {
    const D3DDeviceList* list = d3d_GetDeviceList();
    ASSERT_GE(list->adapterCount, 1);
    EXPECT_STRNE(list->adapters[0].description, "");
    ASSERT_GT(list->adapters[0].modeCount, 0);
    for (int i = 0; i < list->adapters[0].modeCount; i++) {
        const D3DAdapterMode& m = list->adapters[0].modes[i];
        EXPECT_GT(m.width, 0);
        EXPECT_TRUE(m.bitsPerPixel == 16 || m.bitsPerPixel == 32);
    }
}

TEST_F(DeviceLayer, ADeviceComesUpOnTheModeAndPresentsFrames) {
    ASSERT_EQ(d3d_Init(nullptr, 0, 0, 0, 0), 1);
    const D3DData* d = d3d_GetData();
    EXPECT_EQ(d->deviceUp, 1);
    EXPECT_EQ(d->width, d3d_GetDeviceList()->adapters[0].modes[0].width);
    ASSERT_EQ(d3d_BeginFrame(), 1);
    EXPECT_EQ(d3d_BeginFrame(), 0) << "one frame at a time";
    d3d_EndFrame();
    // The refused second begin must not count as a frame.
    EXPECT_EQ(d->framesPresented, 1);
    d3d_OnWindowSize(SIZE_MINIMIZED, 0);
    EXPECT_EQ(d3d_BeginFrame(), 0) << "nothing is drawn while minimised";
    d3d_OnWindowSize(SIZE_RESTORED, 0);
    EXPECT_EQ(d3d_BeginFrame(), 1);
    d3d_EndFrame();
}

TEST_F(DeviceLayer, AModeOutsideTheListIsAFailedStart) {
    // The last argument picks the mode and lies far beyond the end of the list.
    EXPECT_EQ(d3d_Init(nullptr, 0, 0, 0, 100000), 0);
    EXPECT_TRUE(reports.Saw("no device for the configured adapter and mode", 1));
    EXPECT_EQ(d3d_GetData()->deviceUp, 0);
}

TEST_F(DeviceLayer, ALostDeviceIsResetWithTheCallbacksInTheirOrder) {
    ASSERT_EQ(d3d_Init(nullptr, 0, 0, 0, 0), 1);
    d3d_RegisterCallbacks(Create1, Release1, Restore1);
    d3d_RegisterCallbacks(Create2, Release2, Restore2);
    EXPECT_EQ(calls, "c1 c2 ") << "a device that is up creates at once";
    calls.clear();
    IDirect3DDevice8* device = d3d_GetData()->device;
    // While the device is lost and can't be reset yet, a frame is refused and no callback runs.
    d3d8_LoseDevice(device, D3DERR_DEVICELOST);
    EXPECT_EQ(d3d_BeginFrame(), 0);
    EXPECT_EQ(calls, "");
    d3d8_LoseDevice(device, D3D_OK);  // now it can be reset
    // Beginning a frame is what performs the reset; no separate call is needed.
    ASSERT_EQ(d3d_BeginFrame(), 1);
    d3d_EndFrame();
    // Releases run in the reverse order of registration and restores in the order of registration.
    // Create isn't called again after a reset.
    EXPECT_EQ(calls, "r2 r1 s1 s2 ");
    EXPECT_EQ(d3d_GetData()->resets, 1);
}

TEST_F(DeviceLayer, ToggleSwitchesBetweenWindowAndFullScreen) {
    ASSERT_EQ(d3d_Init(nullptr, 0, 0, 0, 0), 1);
    EXPECT_EQ(d3d_IsWindowed(), 1);
    // One toggle must leave the window and the next return to it, so both directions are covered.
    d3d_ToggleFullscreen();
    EXPECT_EQ(d3d_IsWindowed(), 0);
    d3d_ToggleFullscreen();
    EXPECT_EQ(d3d_IsWindowed(), 1);
    d3d_SetGamma(1.0f, 1.0f, 1.0f, 1);
    EXPECT_EQ(d3d_GetData()->gamma[0], 1.0f);
}

}  // namespace
