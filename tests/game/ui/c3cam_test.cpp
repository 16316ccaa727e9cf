// The interface's cameras: the sixteen tracks (built-in or read from their
// files, bad lines skipped), the zoom parameter, following and centring, the
// wheel, the render camera with its shake, the cinematic bars and subtitles,
// and the camera trace line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "game/sim/dcbs.h"
#include "game/sim/movobject.h"
#include "game/ui/automap.h"
#include "game/ui/c3.h"
#include "game/ui/c3cam.h"
#include "platform/win32/winuser.h"
#include "shared/core/bspline.h"
#include "shared/data/playerprofile.h"
#include "shared/render/camera.h"
#include "shared/render/scene.h"
#include "shared/sound/miles.h"
#include "support/objects_fixture.h"

namespace {

using objtest::ObjectsTest;

// Compares a track with the built-in one. Each row holds the three numbers a track line carries,
// which land in slots 0, 1 and 3 of a point, while slot 2 stays 0. Five points are checked
// although pointCount is 4, because the fifth is kept in the track without being counted. The
// ASSERT leaves only this helper on a null track, so the calling test goes on; `where` tells its
// failures apart.
void ExpectDefaultTrack(const CameraTrack* t, const std::string& where) {
    const float expected[5][3] = {
        {0.0f, 8.5f, 40.0f}, {1.98f, 6.6f, 39.0f}, {4.0f, 4.0f, 35.5f}, {6.83f, 1.4f, 23.0f}, {10.13f, 0.0f, 22.0f}};
    ASSERT_NE(t, nullptr) << where;
    EXPECT_EQ(t->pointCount, 4) << where;
    EXPECT_NE(t->curve, nullptr) << where;
    for (int p = 0; p < 5; p++) {
        EXPECT_FLOAT_EQ(t->points[p][0], expected[p][0]) << where << " point " << p;
        EXPECT_FLOAT_EQ(t->points[p][1], expected[p][1]) << where << " point " << p;
        EXPECT_FLOAT_EQ(t->points[p][2], 0.0f) << where << " point " << p;
        EXPECT_FLOAT_EQ(t->points[p][3], expected[p][2]) << where << " point " << p;
    }
}

class C3CameraTest : public ObjectsTest {
protected:
    // The objects fixture comes up first because the interface works on the objects it provides.
    // TearDown undoes this in reverse and ends the mission even for tests that never began one.
    void SetUp() override {
        ObjectsTest::SetUp();
        ASSERT_TRUE(c3_Init());
    }
    void TearDown() override {
        c3_EndMission();
        c3_Shutdown();
        ObjectsTest::TearDown();
    }
    // Creates the camera object but does not hand it to the interface; a test that needs it as the
    // view calls c3_SetPlayerCamera or c3_StartMissionCamera itself. The default place is the
    // middle of cell 20, 20. The check is an EXPECT because an ASSERT cannot be used in a function
    // that returns a value.
    DCB* MakeCamera(float x = 20.5f, float y = 20.5f) {
        DCBPlacement p = Place(x, y, 0);
        p.id = DCBS_ID_CAMERA;
        DCB* c = dcbs_CreateNewDCB(Def(OBJDEF_ID_MISSION_CAMERA), &p, 1.0f);
        EXPECT_NE(c, nullptr);
        return c;
    }
};

}  // namespace

TEST_F(C3CameraTest, WithoutFilesEveryTrackIsTheBuiltInOne) {
    for (int i = 0; i < C3_CAMERA_TRACKS; i++) ExpectDefaultTrack(c3_GetCameraTrack(i), "track " + std::to_string(i));
    // Tracks are numbered 0 to 15, so 16 is the first index past the end and gives null. The zoom
    // track is the very curve object of track 0, not a copy, so the two pointers compare equal.
    EXPECT_EQ(c3_GetCameraTrack(16), nullptr);
    EXPECT_EQ(c3_GetZoomTrack(), c3_GetCameraTrack(0)->curve);
}

TEST_F(C3CameraTest, TrackFilesAreReadAndBadOnesFallBack) {
    Write("trackcamera03.dat", "// a comment\n\n1 2 3\n4 5 6\n");
    Write("trackcamera07.dat", "/ nothing but comments\n");
    // SetUp has already run c3_Init, before these files existed, so the tracks must be read again
    // for them to count.
    c3_ReloadCameraTracks();
    const CameraTrack* t = c3_GetCameraTrack(3);
    // Two lines still make four points; the rest stay 0.
    EXPECT_EQ(t->pointCount, 4);
    // The third number of a line goes to slot 3, not slot 2: "1 2 3" becomes {1, 2, 0, 3}. Points
    // without a line are zero here rather than filled from the built-in track.
    const float expected[5][4] = {{1, 2, 0, 3}, {4, 5, 0, 6}, {}, {}, {}};
    for (int p = 0; p < 5; p++)
        for (int k = 0; k < 4; k++) EXPECT_FLOAT_EQ(t->points[p][k], expected[p][k]) << p << "," << k;
    ExpectDefaultTrack(c3_GetCameraTrack(7), "comments only");
    ExpectDefaultTrack(c3_GetCameraTrack(4), "no file");
}

TEST_F(C3CameraTest, BadTrackLinesAreSkippedWithAReport) {
    struct Case {
        const char* name;
        const char* text;
        int points;  // lines taken
        float firstX;
    };
    // In each text at least one line is good, so the read succeeds and the first good line becomes
    // point 0. With "x 1 2" followed by "7 0 1", point 0 starts at 7. A number too large for its
    // type, such as 1e999, counts as not finite, and "3q" spoils its whole line instead of being
    // read as 3.
    const Case cases[] = {
        {"sixth point line", "1 0 1\n2 0 1\n3 0 1\n4 0 1\n5 0 1\n6 0 1\n", 5, 1.0f},
        {"word", "x 1 2\n7 0 1\n", 1, 7.0f},
        {"not finite", "inf 1 2\nnan 1 1\n1e999 1 1\n8 0 1\n", 1, 8.0f},
        {"two tokens", "1 2\n9 0 1\n", 1, 9.0f},
        {"trailing garbage", "1 2 3q\n9 0 1\n", 1, 9.0f},
    };
    for (const Case& c : cases) {
        // Reports add up, so they are cleared for each case; otherwise a report from an earlier
        // case would satisfy the check below.
        ClearReports();
        CameraTrack t = {};
        EXPECT_EQ(c3_ReadCameraTrackBuffer(&t, c.text, strlen(c.text), "trackcamera00.dat"), 1) << c.name;
        EXPECT_EQ(t.pointCount, 4) << c.name;
        EXPECT_FLOAT_EQ(t.points[0][0], c.firstX) << c.name;
        EXPECT_TRUE(Saw("trackcamera00.dat", ERROR_LEVEL_ASSET)) << c.name << ": " << AllReports();
        (void)c.points;
    }
    // No usable line at all is no track.
    CameraTrack t = {};
    EXPECT_EQ(c3_ReadCameraTrackBuffer(&t, "abc\n", 4, "t"), 0);
    EXPECT_EQ(t.pointCount, 0);
}

TEST_F(C3CameraTest, TheZoomParameterIsNearestTheControlPoint) {
    const CameraTrack* t = c3_GetCameraTrack(0);
    // The curve passes its first and last points at its ends.
    EXPECT_FLOAT_EQ(c3_TrackParameterNear(t, 0), 0.0f);
    // The samples lie 0.05 apart from 0, and the nineteenth is 18 * 0.05 = 0.9. The curve's end is
    // therefore never sampled itself, and the last control point gets 0.9 instead of 1.
    EXPECT_FLOAT_EQ(c3_TrackParameterNear(t, 3), 0.9f);
    float p1 = c3_TrackParameterNear(t, 1);
    EXPECT_GT(p1, 0.0f);
    EXPECT_LT(p1, 0.5f);
    // The sample taken is the nearest of the nineteen.
    float range = 2.0f, best = 1e9f;
    // Repeats the search independently. The parameter is a fraction, and times the range of 2 it
    // becomes a position on the curve, so the samples run from 0 to 1.8. The control point is
    // scaled first because the curve is in ground units while the points keep the numbers as read.
    for (int i = 0; i < 19; i++) {
        float q[4];
        bspline_EvalPosition(t->curve, 0.05f * (float)i * range, q);
        best = std::min(best,
                        std::hypot(q[0] - t->points[1][0] * C3_TRACK_SCALE, q[1] - t->points[1][1] * C3_TRACK_SCALE));
    }
    float q[4];
    bspline_EvalPosition(t->curve, p1 * range, q);
    EXPECT_FLOAT_EQ(std::hypot(q[0] - t->points[1][0] * C3_TRACK_SCALE, q[1] - t->points[1][1] * C3_TRACK_SCALE), best);
    // The zoom is measured along the curve, not as a fraction, hence the factor 2 on the parameter
    // nearest point 1.
    EXPECT_FLOAT_EQ(c3_InitialCameraZoom(), 2.0f * p1);
}

// The curve stands scaled against the ground: its ends are the first and
// the fourth points times the scale, whose numbers the track keeps as read.
TEST_F(C3CameraTest, TheCurveIsTheTrackScaledToTheGround) {
    const CameraTrack* t = c3_GetCameraTrack(0);
    ASSERT_NE(t->curve, nullptr);
    EXPECT_FLOAT_EQ(t->points[0][1], 8.5f);
    float q[4];
    bspline_EvalPosition(t->curve, 0.0f, q);
    EXPECT_NEAR(q[0], 0.0f, 1e-4);
    EXPECT_NEAR(q[1], 8.5f * C3_TRACK_SCALE, 1e-3);
    // The curve ends at the fourth point, 6.83 and 1.4, and not at the fifth, 10.13 and 0, which
    // takes no part in it.
    bspline_EvalPosition(t->curve, bspline_GetEnd(t->curve), q);
    EXPECT_NEAR(q[0], 6.83f * C3_TRACK_SCALE, 1e-3);
    EXPECT_NEAR(q[1], 1.4f * C3_TRACK_SCALE, 1e-3);
}

TEST_F(C3CameraTest, MissionCameraStartsAtTheTrackZoomAndEndResetsIt) {
    DCB* c = MakeCamera();
    c3_StartMissionCamera(c);
    EXPECT_EQ(c3_GetPlayerCamera(), c);
    EXPECT_EQ(c3_GetActiveCamera(), c);
    EXPECT_FLOAT_EQ(c->extra->camera.zoom, c3_InitialCameraZoom());
    EXPECT_FLOAT_EQ(c->extra->camera.lookX, 20.5f) << "it looks at where it was made";
    EXPECT_FLOAT_EQ(c->extra->camera.lookY, 20.5f);
    // One wheel notch is 120 and moves the zoom by 0.05, so four notches add 0.2. This also takes
    // the zoom off its starting value before the END key is asked to restore it.
    c3_HandleMouseWheel(120 * 4);
    EXPECT_NEAR(c->extra->camera.zoom, c3_InitialCameraZoom() + 0.2f, 1e-5);
    c3_BeginMission();
    EXPECT_NE(c3_HandleKeyDown(VK_END, 0), 0);
    // The reset glides over half a second (25 frames).
    const CameraGlide& g = c->extra->camera.glides[CAMERA_GLIDE_ZOOM];
    // The key press only sets up a glide: its target is the starting zoom, and the glide's frames
    // carry the zoom there.
    EXPECT_EQ(g.frames, 25);
    EXPECT_FLOAT_EQ(g.target, c3_InitialCameraZoom());
}

TEST_F(C3CameraTest, WheelZoomIsClampedAndLeftToFreeLook) {
    DCB* c = MakeCamera();
    c3_SetPlayerCamera(c);
    struct Step {
        int delta;
        float zoom;
    };
    c->extra->camera.zoom = 1.0f;
    // The steps build on each other, so their order matters: 1.0 + 0.05 = 1.05, then two notches
    // back give 0.95. Forty notches back would reach -1.05 and stop at 0; a hundred forward would
    // add 5 and stop at C3_MAX_ZOOM.
    const Step steps[] = {{120, 1.05f}, {-240, 0.95f}, {-120 * 40, 0.0f}, {120 * 100, C3_MAX_ZOOM}};
    for (const Step& s : steps) {
        c3_HandleMouseWheel(s.delta);
        EXPECT_NEAR(c->extra->camera.zoom, s.zoom, 1e-5) << s.delta;
    }
    // The first toggle puts the camera in mode 0, where the wheel leaves the zoom alone; the
    // second brings back mode 1. The notch is a downward one because an upward one would be hidden
    // by the upper clamp.
    c3_ToggleFreeCamera();
    c3_HandleMouseWheel(-120);
    EXPECT_FLOAT_EQ(c->extra->camera.zoom, C3_MAX_ZOOM);
    EXPECT_EQ(c->extra->camera.mode, 0);
    c3_ToggleFreeCamera();
    EXPECT_EQ(c->extra->camera.mode, 1);
}

TEST_F(C3CameraTest, CentringStopsFollowingAndKillingTheFollowedObjectToo) {
    DCB* c = MakeCamera();
    c3_SetPlayerCamera(c);
    DCBPlacement at = Place(30.5f, 40.5f);
    DCB* unit = dcbs_CreateNewDCB(Def(objtest::kTroop), &at, 1.0f);
    ASSERT_NE(unit, nullptr);
    c3_TrackDCB(unit);
    EXPECT_EQ(c3_GetTrackedDCB(), unit);
    EXPECT_EQ(c->extra->camera.followID, unit->id);
    // With no object given, the coordinates are used. Following has to stop as well, in both the
    // interface's tracked object and the camera's followID, since the two must agree.
    c3_CenterCameraOn(nullptr, 12.0f, 14.0f);
    EXPECT_EQ(c3_GetTrackedDCB(), nullptr);
    EXPECT_EQ(c->extra->camera.followID, 0);
    EXPECT_FLOAT_EQ(c->extra->camera.lookX, 12.0f);
    EXPECT_FLOAT_EQ(c->extra->camera.lookY, 14.0f);

    // The look-at point still stands at 12, 14 from the centring above, so finding it at 30.5,
    // 40.5 afterwards shows that it was moved to the unit.
    c3_TrackDCB(unit);
    c3_OnDCBKilled(unit);
    EXPECT_EQ(c3_GetTrackedDCB(), nullptr);
    EXPECT_EQ(c->extra->camera.followID, 0);
    // The look-at point stays on the followed object's last place.
    EXPECT_FLOAT_EQ(c->extra->camera.lookX, 30.5f);
    EXPECT_FLOAT_EQ(c->extra->camera.lookY, 40.5f);

    // A dying object is not followed.
    unit->flags |= DCBF_DYING;
    c3_TrackDCB(unit);
    EXPECT_EQ(c3_GetTrackedDCB(), nullptr);
}

TEST_F(C3CameraTest, RenderCameraTakesTheObjectsPoseShakeAndHalfItsFieldOfView) {
    Camera* rc = camera_Create("render", 0, nullptr);
    ASSERT_NE(rc, nullptr);
    EXPECT_EQ(c3_FillRenderCamera(rc), 0) << "no camera object";
    DCB* c = MakeCamera();
    c3_SetPlayerCamera(c);
    // Places are 16.16 fixed point: 65536 is one cell and 32768 half a cell, so y comes out as
    // 20.5. The three angles differ from one another so that a mix-up of axes would show: facing
    // goes to z, tiltX to y and tiltY to x.
    c->x = 10 * 65536;
    c->y = 20 * 65536 + 32768;
    c->z = 5 * 65536;
    c->facing = 0x40000000u;
    c->tiltX = 0x10000000u;
    c->tiltY = 0x01000000u;
    c->extra->camera.fieldOfView = 80.0f;
    ASSERT_EQ(c3_FillRenderCamera(rc), 1);
    const float* p = camera_GetPosition(rc);
    EXPECT_FLOAT_EQ(p[0], 10.0f);
    EXPECT_FLOAT_EQ(p[1], 20.5f);
    EXPECT_FLOAT_EQ(p[2], 5.0f);
    EXPECT_EQ(camera_GetRotationZ(rc), 0x40000000u) << "the heading turns the view about z";
    EXPECT_EQ(camera_GetRotationY(rc), 0x10000000u);
    EXPECT_EQ(camera_GetRotationX(rc), 0x01000000u);
    EXPECT_NEAR(camera_GetFieldOfView(rc), 40.0f, 1e-3);
    // A shaking camera is drawn off its place; the object stays put.
    c->extra->shakeDuration = 10;
    c->extra->shakeOffset[0] = 65536;
    c->extra->shakeOffset[2] = -32768;
    ASSERT_EQ(c3_FillRenderCamera(rc), 1);
    p = camera_GetPosition(rc);
    EXPECT_FLOAT_EQ(p[0], 11.0f);
    EXPECT_FLOAT_EQ(p[2], 4.5f);
    EXPECT_EQ(c->x, 10 * 65536);
    camera_Release(rc);
}

TEST_F(C3CameraTest, FreeLookTurnsByThePointerOffset) {
    DCB* c = MakeCamera();
    c3_SetPlayerCamera(c);
    c->facing = 0;
    c->tiltX = 0;
    // The two axes are taken with opposite signs: 320 - 310 = 10 turns the facing and 245 - 240 =
    // 5 the tilt, each shifted left by 19 to make an angle.
    c3_FreeLookTurn(310, 245, 320, 240);
    EXPECT_EQ(c->facing, 10u << 19);
    EXPECT_EQ(c->tiltX, 5u << 19);
}

TEST_F(C3CameraTest, LetterboxBarsCloseAndOpenFromWhereTheyAre) {
    const float view = 600.0f, full = 60.0f;
    EXPECT_FLOAT_EQ(c3_LetterboxBarHeight(view), 0.0f);
    c3_BeginCinematic();
    EXPECT_EQ(c3_InCinematic(), 1);
    // Closing takes 100 ticks, so 50 leave the bars at half of 60. Opening from there takes the 50
    // ticks already spent: 15 are left after 25, and none after 50.
    for (int i = 0; i < 50; i++) c3_AgeLetterbox();
    EXPECT_FLOAT_EQ(c3_LetterboxBarHeight(view), full / 2);
    // Ended early: the bars open from their height over the remaining time.
    c3_EndCinematic();
    EXPECT_FLOAT_EQ(c3_LetterboxBarHeight(view), full / 2);
    for (int i = 0; i < 25; i++) c3_AgeLetterbox();
    EXPECT_FLOAT_EQ(c3_LetterboxBarHeight(view), full / 4);
    for (int i = 0; i < 25; i++) c3_AgeLetterbox();
    EXPECT_FLOAT_EQ(c3_LetterboxBarHeight(view), 0.0f);
    int d, e, s;
    c3_GetLetterbox(&d, &e, &s);
    EXPECT_EQ(s, 0);

    // Closed fully, the bars are 10 % of the view and open for as long.
    c3_BeginCinematic();
    // Runs 20 ticks past the full closing to show that the height stays at its limit instead of
    // growing further.
    for (int i = 0; i < 120; i++) {
        c3_AgeLetterbox();
        c3_LetterboxBarHeight(view);
    }
    EXPECT_FLOAT_EQ(c3_LetterboxBarHeight(view), full);
    c3_EndCinematic();
    EXPECT_FLOAT_EQ(c3_LetterboxBarHeight(view), full);
    for (int i = 0; i < 100; i++) c3_AgeLetterbox();
    EXPECT_FLOAT_EQ(c3_LetterboxBarHeight(view), 0.0f);
}

TEST_F(C3CameraTest, SubtitlesLastTwoTicksPerFrameAndOnlyInCinematics) {
    c3_AddSubtitle("outside", 50);
    EXPECT_EQ(c3_GetSubtitle(0)->timer, 0);
    c3_BeginCinematic();
    for (int i = 0; i < 6; i++) c3_AddSubtitle(("line " + std::to_string(i)).c_str(), 50);
    EXPECT_STREQ(c3_GetSubtitle(0)->text, "line 5");
    EXPECT_STREQ(c3_GetSubtitle(4)->text, "line 1") << "the oldest is dropped";
    EXPECT_EQ(c3_GetSubtitle(0)->timer, 100);
    EXPECT_EQ(c3_GetSubtitle(0)->colour, 0xFFFFFFFFu);
    c3_BeginMission();
    // Each update takes one tick off, so 99 leave 1 and the next reaches 0. Ending the cinematic
    // then clears the text too.
    for (int i = 0; i < 99; i++) c3_Update();
    EXPECT_EQ(c3_GetSubtitle(0)->timer, 1);
    c3_Update();
    EXPECT_EQ(c3_GetSubtitle(0)->timer, 0);
    c3_EndCinematic();
    EXPECT_STREQ(c3_GetSubtitle(0)->text, "");
}

TEST_F(C3CameraTest, TraceLineFormat) {
    DCB* c = MakeCamera();
    c->extra->camera.lookX = 12.346f;
    c->extra->camera.lookY = 7.0f;
    c->extra->camera.zoom = 0.4567f;
    char line[64];
    // Places are rounded to two decimals and the zoom to three: 12.346 prints as 12.35 and 0.4567
    // as 0.457. Without a camera the result is 0.
    ASSERT_EQ(c3_FormatCameraTrace(c, line, sizeof line), 1);
    EXPECT_STREQ(line, "camera 12.35 7.00 0.457");
    EXPECT_EQ(c3_FormatCameraTrace(nullptr, line, sizeof line), 0);
}

TEST_F(C3CameraTest, AMiniMapPressCentresTheCameraOnThatPlace) {
    DCB* c = MakeCamera();
    c3_SetPlayerCamera(c);
    automap_SetView(600, 10, 128, 128, 600, 10, 1, 1);
    automap_SetMapRect(64, 64, 0, 0, 0, 0);
    struct Case {
        float px, py;
        int taken;
        float x, y;  // cells looked at
    };
    // One pixel is one cell here, and y is flipped because screen y grows downward: 664 - 600 = 64
    // and 138 - 74 = 64. The last row expects the place left by the row before it, so it has to
    // stay last.
    const Case cases[] = {
        {600, 138, 1, 0, 0},     // lower left: the map's low corner
        {728, 10, 1, 128, 128},  // upper right
        {664, 74, 1, 64, 64},    // the middle
        {599, 100, 0, 64, 64},   // outside: nothing changes
    };
    for (const Case& k : cases) {
        EXPECT_EQ(c3_MiniMapPress(k.px, k.py), k.taken) << k.px << "," << k.py;
        EXPECT_NEAR(c->extra->camera.lookX, k.x, 1e-3) << k.px << "," << k.py;
        EXPECT_NEAR(c->extra->camera.lookY, k.y, 1e-3) << k.px << "," << k.py;
    }
    automap_Shutdown();
}

TEST_F(C3CameraTest, TheViewFrameWaitsForTheViewAndCarriesTheBars) {
    Camera* rc = camera_Create("render", 0, nullptr);
    DCB* c = MakeCamera();
    c3_SetPlayerCamera(c);
    C3ViewFrame f;
    // Having a player camera is not enough; until the mission begins the call returns 0.
    EXPECT_EQ(c3_BeginViewFrame(rc, 600, &f), 0) << "no mission yet";
    c3_BeginMission();
    ASSERT_EQ(c3_BeginViewFrame(rc, 600, &f), 1);
    EXPECT_EQ(f.barHeight, 0.0f);
    EXPECT_EQ(f.subtitle, nullptr);
    c->extra->camera.tint = 0x102030;
    c->extra->camera.tintAlpha = 0.5f;
    c3_BeginCinematic();
    c3_AddSubtitle("hello", 50);
    for (int i = 0; i < 100; i++) c3_AgeLetterbox();
    ASSERT_EQ(c3_BeginViewFrame(rc, 600, &f), 1);
    EXPECT_FLOAT_EQ(f.barHeight, 60.0f);
    // The tint's alpha becomes the top byte: 0.5 * 255 = 127.5, cut to 127, which is 0x7F above
    // the colour 0x102030.
    EXPECT_EQ(f.tint, 0x7F102030u);
    ASSERT_EQ(c3_BeginViewFrame(rc, 600, &f), 1);
    ASSERT_NE(f.subtitle, nullptr) << "shown once the bars have closed";
    EXPECT_STREQ(f.subtitle, "hello");
    camera_Release(rc);
}

// The sound layer hears from the camera the view looks through: every
// interface tick puts the listener at the active camera's place and facing,
// so a fight beside the camera is heard and one across the map is not.
TEST_F(C3CameraTest, EachTickPutsTheListenerAtTheActiveCamera) {
    DCB* c = MakeCamera(40.5f, 60.25f);
    c->facing = 0x40000000u;
    c3_SetPlayerCamera(c);
    c3_BeginMission();
    c3_Update();
    const MilesData* m = miles_GetData();
    EXPECT_FLOAT_EQ(m->listenerX, 40.5f);
    EXPECT_FLOAT_EQ(m->listenerY, 60.25f);
    EXPECT_EQ(m->listenerHeading, 0x40000000u);
    // Ten cells in 16.16 fixed point, taking x from 40.5 to 50.5. The listener follows at the next
    // update.
    c->x += 10 << 16;
    c3_Update();
    EXPECT_FLOAT_EQ(miles_GetData()->listenerX, 50.5f) << "the camera moved";
}

// The subtitle follows the Audio page's quiet-dialogue box (option flags A),
// not the Game Play page's box of the levels of others (the same bit of
// option flags B).
TEST_F(C3CameraTest, TheQuietDialogueBoxAloneHidesTheSubtitle) {
    Camera* rc = camera_Create("render", 0, nullptr);
    DCB* c = MakeCamera();
    c3_SetPlayerCamera(c);
    c3_BeginMission();
    c3_BeginCinematic();
    c3_AddSubtitle("hello", 50);
    for (int i = 0; i < 100; i++) c3_AgeLetterbox();
    PlayerProfile* profile = playerprofile_GetCurrent();
    // The flags belong to the current profile, which c3_BeginViewFrame consults, so the test keeps
    // the old values and puts them back at the end.
    const uint32_t keptA = profile->optionsA, keptB = profile->optionsB;
    struct Case {
        uint32_t a, b;
        bool shown;
    } const cases[] = {
        {0, 0, true},
        {0, PLAYERPROFILE_QUIET_DIALOGUE, true},
        {PLAYERPROFILE_QUIET_DIALOGUE, 0, false},
    };
    for (const Case& k : cases) {
        profile->optionsA = k.a;
        profile->optionsB = k.b;
        C3ViewFrame f;
        ASSERT_EQ(c3_BeginViewFrame(rc, 600, &f), 1);
        EXPECT_EQ(f.subtitle != nullptr, k.shown) << std::hex << k.a << " " << k.b;
    }
    profile->optionsA = keptA;
    profile->optionsB = keptB;
    camera_Release(rc);
}

// The mission's scene is held with a reference: the first becomes the active
// one too, a later one replaces only the mission's, the getter hands out a
// reference of its own, and the mission end lets both go.
TEST_F(C3CameraTest, TheMissionSceneIsHeldUntilTheMissionEnds) {
    Scene* first = Scene_Create("mission");
    Scene* second = Scene_Create("other");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(c3_GetActiveScene(), nullptr);
    c3_SetMissionScene(first);
    EXPECT_EQ(Scene_GetRefCount(first), 3);  // ours, the mission's and the active one
    // The second scene takes over only the mission's reference. The first drops from 3 to 2, ours
    // and the active one, and the second has 2, ours and the mission's.
    c3_SetMissionScene(second);
    EXPECT_EQ(Scene_GetRefCount(first), 2);
    EXPECT_EQ(Scene_GetRefCount(second), 2);
    Scene* active = c3_GetActiveScene();
    EXPECT_EQ(active, first);
    EXPECT_EQ(Scene_GetRefCount(first), 3);
    // The getter added a reference for its caller, which must be released or the count after the
    // mission's end would be 2 instead of 1.
    Scene_Release(active);
    c3_EndMission();
    EXPECT_EQ(Scene_GetRefCount(first), 1);
    EXPECT_EQ(Scene_GetRefCount(second), 1);
    EXPECT_EQ(c3_GetActiveScene(), nullptr);
    // The scene popped at the mission's end: both go at once.
    c3_SetMissionScene(first);
    // A null scene drops the active reference along with the mission's, unlike replacement by
    // another scene, which leaves the active one standing.
    c3_SetMissionScene(nullptr);
    EXPECT_EQ(Scene_GetRefCount(first), 1);
    EXPECT_EQ(c3_GetActiveScene(), nullptr);
    Scene_Release(first);
    Scene_Release(second);
}

TEST_F(C3CameraTest, FreeLookIsCursorModeOne) {
    // Free look is read from the cursor mode, so setting the mode is enough to enter it and going
    // back to 0 leaves it.
    c3_SetCursorMode(1);
    EXPECT_EQ(c3_IsFreeLookActive(), 1);
    c3_SetCursorMode(0);
    EXPECT_EQ(c3_IsFreeLookActive(), 0);
}
