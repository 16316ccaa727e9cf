// Cameras: the film-camera description and the field of view that follows
// from it, reference counts, and following a camera track.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/granny/granny.h"
#include "shared/core/allocator.h"
#include "shared/render/camera.h"

namespace {

double FovFor(double focal, double vertical) {
    return 2.0 * atan(vertical * 0.5 / (focal * 0.03937008)) * 180.0 / 3.14159265358979323846;
}

TEST(Camera, ANewCameraHasTheDefaultFilmCameraAndItsFieldOfView) {
    Camera* c = camera_Create("portrait", 77, &allocator_Default);
    ASSERT_NE(c, nullptr);
    EXPECT_NEAR(camera_GetFieldOfView(c), 34.59, 0.01);
    EXPECT_NEAR(camera_GetFieldOfView(c), FovFor(40.779, 1.0), 1e-4);
    EXPECT_FLOAT_EQ(camera_GetFocalLength(c), 40.779f);
    EXPECT_FLOAT_EQ(camera_GetHorizontalFilmAperture(c), 1.33f);
    EXPECT_FLOAT_EQ(camera_GetVerticalFilmAperture(c), 1.0f);
    EXPECT_FLOAT_EQ(camera_GetNearPlane(c), 1.0f);
    EXPECT_FLOAT_EQ(camera_GetFarPlane(c), 100.0f);
    const float* p = camera_GetPosition(c);
    EXPECT_EQ(p[0], 0.0f);
    EXPECT_EQ(p[3], 1.0f);
    EXPECT_EQ(camera_GetOwnerKey(c), 77u);
    EXPECT_STREQ(c->name, "portrait");

    // Setting the field of view it already has gives back the focal length.
    camera_SetFocalLength(c, 10.0f);
    EXPECT_NEAR(camera_SetFieldOfView(c, (float)FovFor(40.779, 1.0)), FovFor(10.0, 1.0), 1e-3);
    EXPECT_NEAR(camera_GetFocalLength(c), 40.779f, 1e-3);
    EXPECT_EQ(camera_Release(c), 0);
}

TEST(Camera, TheFieldOfViewFollowsTheFocalLengthAndTheVerticalApertureOnly) {
    struct Case {
        const char* what;
        float (*set)(Camera*, float);
        float value, previous;
        double focal, vertical;
    };
    const Case cases[] = {
        {"horizontal aperture", camera_SetHorizontalFilmAperture, 2.5f, 1.33f, 40.779, 1.0},
        {"vertical aperture", camera_SetVerticalFilmAperture, 0.5f, 1.0f, 40.779, 0.5},
        {"vertical aperture wider", camera_SetVerticalFilmAperture, 2.0f, 1.0f, 40.779, 2.0},
        {"focal length", camera_SetFocalLength, 20.0f, 40.779f, 20.0, 1.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Camera* c = camera_Create("c", 0, &allocator_Default);
        EXPECT_FLOAT_EQ(k.set(c, k.value), k.previous);
        EXPECT_NEAR(camera_GetFieldOfView(c), FovFor(k.focal, k.vertical), 1e-3);
        camera_Release(c);
    }
    Camera* c = camera_Create("c", 0, &allocator_Default);
    camera_AdjustFocalLength(c, 5.0f);
    EXPECT_NEAR(camera_GetFocalLength(c), 35.779f, 1e-4);
    EXPECT_NEAR(camera_GetFieldOfView(c), FovFor(35.779, 1.0), 1e-3);
    EXPECT_EQ(camera_SetRotationZ(c, 5u), 0u);
    EXPECT_EQ(camera_SetRotationZ(c, 9u), 5u);
    EXPECT_FLOAT_EQ(camera_SetFarPlane(c, 500.0f), 100.0f);
    camera_Release(c);
}

TEST(Camera, TheNameIsCutAndARefusingAllocatorGivesNoCamera) {
    Camera* c = camera_Create("a_camera_name_that_is_longer_than_thirty_one", 0, &allocator_Default);
    EXPECT_EQ(strlen(c->name), 31u);
    EXPECT_EQ(camera_AddRef(c), 2);
    EXPECT_EQ(camera_Release(c), 1);
    EXPECT_EQ(camera_Release(c), 0);
    EXPECT_EQ(camera_Release(nullptr), 0);

    Allocator refusing = allocator_Default;
    refusing.alloc = [](Allocator*, uint32_t, uint32_t, const char*) -> void* { return nullptr; };
    EXPECT_EQ(camera_Create("c", 0, &refusing), nullptr);
}

// A resource with a "Camera1" group moving from the origin to (10, 5, 0)
// over one second and turning a quarter turn about z, and a decoy group
// first.
struct Track {
    float knots[2] = {0.0f, 1.0f};
    float positions[6] = {0, 0, 0, 10, 5, 0};
    float orientations[8] = {0, 0, 0, 1, 0, 0, (float)sin(3.14159265358979 / 4), (float)cos(3.14159265358979 / 4)};
    granny_transform_track tracks[2] = {{"decoy", {1, 2, knots, 6, 0, positions}, {}, {}},
                                        {"camera", {1, 2, knots, 6, 0, positions}, {}, {}}};
    granny_track_group groups[2] = {};
    granny_track_group* groupList[2] = {&groups[0], &groups[1]};
    granny_animation animation{"flight", 1.0f, 0.5f, 2, 0, groupList};
    AnimationResource resource{1, 1.0f, &animation, nullptr};
    Track() {
        groups[0].Name = "decoy";
        groups[0].TransformTrackCount = 1;
        groups[0].TransformTracks = &tracks[0];
        groups[1].Name = "Camera1";
        groups[1].TransformTrackCount = 1;
        groups[1].TransformTracks = &tracks[1];
    }
    void Orient() { tracks[1].OrientationCurve = {1, 2, knots, 8, 0, orientations}; }
};

TEST(Camera, ATrackMovesTheCameraFromItsBaseAndUnbindsPastItsEnd) {
    Track t;
    t.Orient();
    Camera* c = camera_Create("c", 0, &allocator_Default);
    camera_SetPosition(c, 100, 200, 300, 1);
    camera_SetRotationY(c, 0x100u);
    camera_BindAnimation(c, &t.resource);
    ASSERT_EQ(camera_GetAnimation(c), &t.resource) << "group names match without regard to case";
    EXPECT_EQ(t.resource.refs, 2);

    // The first update only records the time; the base rotation's half turn
    // about z sends the track's forward and left the other way.
    camera_UpdateAnimation(c, 3.0f);
    EXPECT_NEAR(camera_GetPosition(c)[0], 100.0f, 1e-3);
    camera_UpdateAnimation(c, 3.5f);
    EXPECT_FLOAT_EQ(c->trackTime, 0.5f);
    EXPECT_NEAR(camera_GetPosition(c)[0], 100.0f - 0.6f * 5.0f, 1e-2);
    EXPECT_NEAR(camera_GetPosition(c)[1], 200.0f - 0.6f * 2.5f, 1e-2);
    EXPECT_NEAR(camera_GetPosition(c)[2], 300.0f, 1e-2);

    // Past the end: the last key, and unbound with the reference dropped.
    camera_UpdateAnimation(c, 6.0f);
    EXPECT_FLOAT_EQ(c->trackTime, 1.0f);
    EXPECT_NEAR(camera_GetPosition(c)[0], 100.0f - 6.0f, 1e-2);
    EXPECT_NEAR(camera_GetPosition(c)[1], 200.0f - 3.0f, 1e-2);
    EXPECT_EQ(camera_GetPosition(c)[3], 1.0f);
    // The sample's angles are read as the matrix module reads angles, which
    // gives a quarter turn about z built with its column vectors as minus a quarter.
    int64_t turn = (int64_t)(int32_t)(camera_GetRotationZ(c) - 0xC0000000u);
    EXPECT_LT(std::llabs(turn), 0x10000) << std::hex << camera_GetRotationZ(c);
    EXPECT_EQ(camera_GetRotationY(c), 0x100u);
    EXPECT_EQ(camera_GetAnimation(c), nullptr);
    EXPECT_EQ(t.resource.refs, 1);

    float x = camera_GetPosition(c)[0];
    camera_UpdateAnimation(c, 7.0f);
    EXPECT_EQ(camera_GetPosition(c)[0], x) << "an unbound camera stays put";
    camera_Release(c);
}

TEST(Camera, BindingNeedsTheGroupAndTheLastReleaseDropsTheResource) {
    Track t;
    t.resource.free = [](AnimationResource* r) { r->refs = -100; };
    Camera* c = camera_Create("c", 0, &allocator_Default);
    t.animation.TrackGroupCount = 1;  // only the decoy
    camera_BindAnimation(c, &t.resource);
    EXPECT_EQ(camera_GetAnimation(c), nullptr);
    EXPECT_EQ(t.resource.refs, 1);

    t.animation.TrackGroupCount = 2;
    camera_BindAnimation(c, &t.resource);
    camera_BindAnimation(c, &t.resource);  // a second bind drops the first reference
    EXPECT_EQ(t.resource.refs, 2);
    camera_AddRef(c);
    camera_Release(c);
    EXPECT_EQ(t.resource.refs, 2) << "only the last reference of the camera unbinds";
    camera_Release(c);
    EXPECT_EQ(t.resource.refs, 1);

    // A camera holding the only reference frees the resource.
    c = camera_Create("c", 0, &allocator_Default);
    camera_BindAnimation(c, &t.resource);
    t.resource.refs = 1;
    camera_BindAnimation(c, nullptr);
    EXPECT_EQ(t.resource.refs, -100);
    camera_Release(c);
}

}  // namespace
