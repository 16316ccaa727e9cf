// The player camera in the running game: the program starts the demo map
// under Xvfb with the camera trace on; the mission's start writes a camera
// line, and holding the Right key for a second moves the look-at point to
// the right of the view, which a later line shows; the camera's footprint on the mini-map (a
// green outline) moves the same way; the mini-map shows the ground of the terrain's colour map
// under the fog, lit about the team's own marks. Pictures of the window after the start
// and after the key are kept in the build's screenshots folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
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

// The mini-map's ground under the fog: the pixels of the map area the fog
// leaves lit, the share of them in the terrain's colour map (the forest's
// grass: green well above red and blue), and the mean row of that ground and of
// the local team's marks, in its colour: red, as the person plays the map's
// Red Host. The fog leaves lit only the ground about the team's own units,
// so the two rows meet unless the ground is mirrored.
struct Ground {
    int lit = 0;
    double share = 0;
    double groundY = 0, marksY = 0;
    int marks = 0;
};
Ground FindGround(const std::vector<uint32_t>& pixels, int width, int height) {
    Ground out;
    int ground = 0;
    for (int y = 30; y < 180 && y < height; y++)
        for (int x = 640; x < 790 && x < width; x++) {
            uint32_t p = pixels[(size_t)y * (size_t)width + (size_t)x];
            int r = (int)(p >> 16 & 255), g = (int)(p >> 8 & 255), b = (int)(p & 255);
            if (r >= 120 && r > b + 60 && r > g + 60) {
                out.marks++;
                out.marksY += y;
                continue;
            }
            if (y < 50 || y >= 160 || x < 660 || x >= 770 || std::max(r, std::max(g, b)) < 40) continue;
            out.lit++;
            if (g >= 60 && g > 3 * r / 2 && g > 3 * b / 2) {
                ground++;
                out.groundY += y;
            }
        }
    out.share = out.lit ? (double)ground / out.lit : 0.0;
    if (ground) out.groundY /= ground;
    if (out.marks) out.marksY /= out.marks;
    return out;
}

// The camera footprint's pixels on the mini-map (top right of an 800 x 600
// window): its half-seen green over the map; their count and mean place.
struct Outline {
    int pixels = 0;
    Ground ground;
    double x = 0, y = 0;
};
Outline FindOutline(const std::vector<uint32_t>& pixels, int width, int height) {
    Outline o;
    for (int y = 0; y < 220 && y < height; y++)
        for (int x = 600; x < width; x++) {
            uint32_t p = pixels[(size_t)y * (size_t)width + (size_t)x];
            int r = (int)(p >> 16 & 255), g = (int)(p >> 8 & 255), b = (int)(p & 255);
            if (g >= 100 && g > r + 60 && g > b + 60) {
                o.pixels++;
                o.x += x;
                o.y += y;
            }
        }
    if (o.pixels) {
        o.x /= o.pixels;
        o.y /= o.pixels;
    }
    return o;
}

class C3CameraScreen : public testsupport::XGameTest {
protected:
    C3CameraScreen() : XGameTest("oru_camera_screen") {}
    // The window kept as a picture; its footprint outline into out.
    bool Keep(const std::string& name, Outline* out = nullptr) {
        std::vector<uint32_t> pixels;
        int w = 0, h = 0;
        if (!GrabWindow(&pixels, &w, &h)) return false;
        KeepPicture(name, pixels, w, h);
        if (out) {
            *out = FindOutline(pixels, w, h);
            out->ground = FindGround(pixels, w, h);
        }
        return true;
    }
};

TEST_F(C3CameraScreen, HoldingRightMovesTheLookAtPoint) {
    ASSERT_TRUE(testsupport::EnsureDisplay("800x600x24")) << "no X server";
    ASSERT_TRUE(StartOnX({{"ORU_DEV_START_MAP", "Twin Fords.bms"}, {"ORU_TRACE_CAMERA", "1"}})) << program;
    ASSERT_TRUE(child.WaitForErrors("camera ", std::chrono::seconds(60))) << child.Errors();
    usleep(500 * 1000);
    ASSERT_TRUE(FindGameWindow());
    // The footprint shows once the mini-map has drawn a frame.
    Outline before;
    auto drawn = [&] {
        const Ground& g = before.ground;
        return before.pixels >= 40 && g.lit >= 100 && g.share >= 0.5 && g.marks > 0 &&
               std::abs(g.groundY - g.marksY) < 25.0;
    };
    for (int i = 0; i < 100 && !drawn(); i++) {
        ASSERT_TRUE(Keep("camera_start", &before));
        if (!drawn()) usleep(200 * 1000);
    }
    EXPECT_GE(before.pixels, 40) << "the camera's footprint is outlined on the mini-map";
    EXPECT_GE(before.ground.lit, 100) << "the fog leaves the ground about the team's units lit";
    EXPECT_GE(before.ground.share, 0.5) << "the mini-map shows the terrain's colour map";
    EXPECT_GT(before.ground.marks, 0) << "the team's units are marked";
    EXPECT_LT(std::abs(before.ground.groundY - before.ground.marksY), 25.0)
        << "the lit ground (row " << before.ground.groundY << ") lies about the team's marks (row "
        << before.ground.marksY << "), not mirrored";
    float x0, y0, z0;
    ASSERT_TRUE(LastCameraLine(child.Errors(), &x0, &y0, &z0)) << child.Errors();

    testsupport::RunProgram("xdotool", {"windowactivate", "--sync", window});
    ASSERT_EQ(testsupport::RunProgram("xdotool", {"keydown", "Right"}).exitCode, 0);
    usleep(1000 * 1000);
    ASSERT_EQ(testsupport::RunProgram("xdotool", {"keyup", "Right"}).exitCode, 0);
    usleep(300 * 1000);
    float x1, y1, z1;
    ASSERT_TRUE(LastCameraLine(child.Errors(), &x1, &y1, &z1)) << child.Errors();
    // The mission camera faces the map's +y: Right runs towards +x, the right of the view.
    EXPECT_GT(x1, x0) << child.Errors();
    EXPECT_FLOAT_EQ(y1, y0) << "Right does not move the view forwards or back";
    EXPECT_FLOAT_EQ(z1, z0) << "the key does not zoom";
    // The footprint follows: its mean place moves the way the look-at moved
    // (the mini-map's rows grow downward as the world's y grows upward).
    Outline after;
    auto followed = [&] {
        return after.pixels >= 40 && (after.x - before.x) * (x1 - x0) - (after.y - before.y) * (y1 - y0) > 0.0;
    };
    for (int i = 0; i < 50 && !followed(); i++) {
        ASSERT_TRUE(Keep("camera_after_right", &after));
        if (!followed()) usleep(200 * 1000);
    }
    EXPECT_TRUE(followed()) << "the outline " << before.x << "," << before.y << " -> " << after.x << "," << after.y
                            << " for the look-at " << x0 << "," << y0 << " -> " << x1 << "," << y1;

    child.Signal(SIGTERM);
    EXPECT_EQ(child.Wait(std::chrono::seconds(30)).exitCode, 0);
}

}  // namespace
