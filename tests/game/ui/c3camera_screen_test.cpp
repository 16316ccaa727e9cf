// The player camera in the running game: the program starts the demo map
// under Xvfb with the camera trace on; the mission's start writes a camera
// line, and holding the Right key for a second moves the look-at point,
// which a later line shows. Pictures of the window after the start and
// after the key are kept in the build's screenshots folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/x_game_test.h"
#include "support/xvfb.h"

namespace {

// The last "camera x y zoom" line of the trace; false without one.
bool LastCameraLine(const std::string& errors, float* x, float* y, float* zoom) {
    size_t at = errors.rfind("camera ");
    while (at != std::string::npos && at > 0 && errors[at - 1] != '\n') at = errors.rfind("camera ", at - 1);
    return at != std::string::npos && sscanf(errors.c_str() + at, "camera %f %f %f", x, y, zoom) == 3;
}

class C3CameraScreen : public testsupport::XGameTest {
protected:
    C3CameraScreen() : XGameTest("oru_camera_screen") {}
    void Keep(const std::string& name) {
        std::vector<uint32_t> pixels;
        int w = 0, h = 0;
        if (!GrabWindow(&pixels, &w, &h)) return;
        KeepPicture(name, pixels, w, h);
    }
};

TEST_F(C3CameraScreen, HoldingRightMovesTheLookAtPoint) {
    ASSERT_TRUE(testsupport::EnsureDisplay("800x600x24")) << "no X server";
    ASSERT_TRUE(StartOnX({{"ORU_DEV_START_MAP", "Twin Fords.bms"}, {"ORU_TRACE_CAMERA", "1"}})) << program;
    ASSERT_TRUE(child.WaitForErrors("camera ", std::chrono::seconds(60))) << child.Errors();
    usleep(500 * 1000);
    ASSERT_TRUE(FindGameWindow());
    Keep("camera_start");
    float x0, y0, z0;
    ASSERT_TRUE(LastCameraLine(child.Errors(), &x0, &y0, &z0)) << child.Errors();

    testsupport::RunProgram("xdotool", {"windowactivate", "--sync", window});
    ASSERT_EQ(testsupport::RunProgram("xdotool", {"keydown", "Right"}).exitCode, 0);
    usleep(1000 * 1000);
    ASSERT_EQ(testsupport::RunProgram("xdotool", {"keyup", "Right"}).exitCode, 0);
    usleep(300 * 1000);
    Keep("camera_after_right");
    float x1, y1, z1;
    ASSERT_TRUE(LastCameraLine(child.Errors(), &x1, &y1, &z1)) << child.Errors();
    EXPECT_TRUE(x1 != x0 || y1 != y0) << child.Errors();
    EXPECT_FLOAT_EQ(z1, z0) << "the key does not zoom";

    child.Signal(SIGTERM);
    EXPECT_EQ(child.Wait(std::chrono::seconds(30)).exitCode, 0);
}

}  // namespace
