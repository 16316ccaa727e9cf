// The mission view's developer switches and its camera: the hide list, the
// developer camera's pose (it looks down on the point it is told to, +x to
// the right), and the world-to-screen matrix the screenshot lines give,
// which must project as the view itself does.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "game/program/missionview.h"
#include "shared/render/camera.h"
#include "shared/render/view.h"
#include "support/report_capture.h"

namespace {

TEST(MissionView, HideNamesMapToTheirPasses) {
    testsupport::ReportCapture reports;
    struct Case {
        const char* text;
        uint32_t flags;
    };
    const Case cases[] = {
        {"objects", MISSIONVIEW_HIDE_OBJECTS},
        {"objects,clouds,fog", MISSIONVIEW_HIDE_OBJECTS | MISSIONVIEW_HIDE_CLOUDS | MISSIONVIEW_HIDE_FOG},
        {" Terrain , PARTICLES ", MISSIONVIEW_HIDE_TERRAIN | MISSIONVIEW_HIDE_PARTICLES},
        {"water,strips,interface", MISSIONVIEW_HIDE_WATER | MISSIONVIEW_HIDE_STRIPS | MISSIONVIEW_HIDE_INTERFACE},
        {"objects,sky", MISSIONVIEW_HIDE_OBJECTS},  // an unknown name is left out
        {"object", 0},                              // no prefixes
        {",,", 0},
        {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(missionview_ParseHide(c.text), c.flags) << c.text;
    EXPECT_EQ(reports.Count("\"sky\" is no pass"), 1);
    EXPECT_EQ(reports.Count("\"object\" is no pass"), 1);
}

TEST(MissionView, OverlayBitsAreANumberOfKnownBits) {
    testsupport::ReportCapture reports;
    struct Case {
        const char* text;
        uint32_t bits;
        bool reported;
    } const cases[] = {
        {"0x85", 0x85, false},  {"1", 1, false},       {"132 ", 0x84, false}, {"0", 0, false},
        {"0x2", 0x2, false},    {"0xBF", 0xBF, false}, {"0x40", 0, true},     {"0x100", 0, true},
        {"footprint", 0, true}, {"0x1,0x4", 0, true},  {"-1", 0, true},       {"99999999999999999999", 0, true},
    };
    for (const Case& c : cases) {
        testsupport::ReportCapture::Forget();
        EXPECT_EQ(missionview_ParseOverlays(c.text), c.bits) << c.text;
        EXPECT_EQ(reports.Count("ORU_DEV_OVERLAYS") != 0, c.reported) << c.text;
    }
}

TEST(MissionView, CameraAndFrameListsAreCheckedWhole) {
    testsupport::ReportCapture reports;
    struct Case {
        const char* text;
        int ok;
        MissionDevCamera pose;
    };
    const Case cases[] = {
        {"64,40.5,30,90", 1, {64, 40.5f, 30, 90}},
        {"10, 20, 5, 45", 1, {10, 20, 5, 45}},
        {"1,2,3", 0, {}},
        {"1,2,3,4,5", 0, {}},
        {"1,2,3,91", 0, {}},  // past straight down
        {"1,2,3,-1", 0, {}},
        {"1,x,3,4", 0, {}},
        {"1,nan,3,4", 0, {}},
        {"1,inf,3,4", 0, {}},
        {"1,,3,4", 0, {}},
    };
    for (const Case& c : cases) {
        MissionDevCamera got{-1, -1, -1, -1};
        ASSERT_EQ(missionview_ParseCamera(c.text, &got), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_FLOAT_EQ(got.x, c.pose.x) << c.text;
        EXPECT_FLOAT_EQ(got.y, c.pose.y) << c.text;
        EXPECT_FLOAT_EQ(got.height, c.pose.height) << c.text;
        EXPECT_FLOAT_EQ(got.pitch, c.pose.pitch) << c.text;
    }
    int32_t frames[3];
    EXPECT_EQ(missionview_ParseFrames("300,310", frames, 3), 2);
    EXPECT_EQ(frames[0], 300);
    EXPECT_EQ(frames[1], 310);
    EXPECT_EQ(missionview_ParseFrames("1,2,3,4", frames, 3), -1) << "more than room";
    EXPECT_EQ(missionview_ParseFrames("300,x", frames, 3), -1);
    EXPECT_EQ(missionview_ParseFrames("-1", frames, 3), -1);
    EXPECT_EQ(missionview_ParseFrames("300,", frames, 3), 1);
    EXPECT_EQ(missionview_ParseFrames("99999999999", frames, 3), -1);
}

struct Projected {
    double x, y, depth;
    bool front;
};

Projected Project(const double m[16], float x, float y, float z) {
    double p[4] = {x, y, z, 1.0}, out[4] = {0, 0, 0, 0};
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) out[r] += m[r * 4 + c] * p[c];
    return {out[0] / out[3], out[1] / out[3], out[2] / out[3], out[3] > 0.0};
}

// The developer camera over (64, 40) at height 30 above a ground of 5:
// straight down it sees that point in the middle, +x to the right and +y
// up the picture; pitched less it sees the point ahead of it (+y) in the
// middle and the point under it below the middle.
TEST(MissionView, TheDeveloperCameraLooksWhereItIsTold) {
    Camera* camera = camera_Create("test", 1, nullptr);
    ASSERT_NE(camera, nullptr);
    camera_SetNearPlane(camera, MISSIONVIEW_NEAR);
    camera_SetFarPlane(camera, MISSIONVIEW_FAR);
    View view;
    double m[16];

    missionview_PoseCamera(camera, {64, 40, 30, 90}, 5);
    view_InitFromCamera(&view, 0, 0, 800, 600, camera);
    missionview_WorldToScreen(&view, m);
    Projected centre = Project(m, 64, 40, 5);
    ASSERT_TRUE(centre.front);
    EXPECT_NEAR(centre.x, 400, 0.5);
    EXPECT_NEAR(centre.y, 300, 0.5);
    Projected east = Project(m, 70, 40, 5), north = Project(m, 64, 46, 5);
    EXPECT_GT(east.x, 450) << "+x to the right";
    EXPECT_NEAR(east.y, 300, 0.5);
    EXPECT_LT(north.y, 250) << "+y up the picture";
    EXPECT_NEAR(north.x, 400, 0.5);

    missionview_PoseCamera(camera, {64, 40, 30, 45}, 5);
    view_InitFromCamera(&view, 0, 0, 800, 600, camera);
    missionview_WorldToScreen(&view, m);
    Projected ahead = Project(m, 64, 70, 5), under = Project(m, 64, 41, 5);
    ASSERT_TRUE(ahead.front);
    EXPECT_NEAR(ahead.x, 400, 0.5);
    EXPECT_NEAR(ahead.y, 300, 0.5) << "45 degrees down sees the ground 30 ahead in the middle";
    EXPECT_GT(under.y, 300);
    camera_Release(camera);
}

// The matrix of the screenshot lines projects as the view does, off the
// middle and for a viewport that does not start at the corner.
TEST(MissionView, TheScreenMatrixProjectsAsTheView) {
    Camera* camera = camera_Create("test", 1, nullptr);
    ASSERT_NE(camera, nullptr);
    camera_SetPosition(camera, 20, 30, 40, 1);
    camera_SetRotationZ(camera, 0x12345678u);
    camera_SetRotationY(camera, 0x18000000u);
    camera_SetNearPlane(camera, 1);
    camera_SetFarPlane(camera, 500);
    View view;
    view_InitFromCamera(&view, 16, 8, 640, 480, camera);
    double m[16];
    missionview_WorldToScreen(&view, m);
    int seen = 0;
    for (int i = 0; i < 64; i++) {
        const float p[3] = {40.0f + 5.0f * (float)(i % 8), 30.0f + 5.0f * (float)(i / 8), (float)(i % 5) - 2.0f};
        float screen[3];
        if (!view_ProjectToScreen(&view, screen, p)) continue;
        seen++;
        Projected q = Project(m, p[0], p[1], p[2]);
        EXPECT_NEAR(q.x, screen[0] + 16.0f, 0.01) << p[0] << "," << p[1];
        EXPECT_NEAR(q.y, screen[1] + 8.0f, 0.01) << p[0] << "," << p[1];
    }
    EXPECT_GE(seen, 8);
    camera_Release(camera);
}

}  // namespace
