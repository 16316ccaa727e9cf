// Render scenes and the scene stack: ambient sums that clamp instead of
// wrapping, light lists by kind, active cameras and the stack.
#include <gtest/gtest.h>

#include <string>

#include "platform/granny/granny.h"
#include "shared/render/camera.h"
#include "shared/render/lightmgr.h"
#include "shared/render/scene.h"
#include "support/report_capture.h"

namespace {

// Checks the reference counts, ambient colour, light and camera lists and stack of render scenes.
// Each test gets a fresh scene, made after the light manager and scene system start and released
// before they stop in reverse order. Lookups that return a light, camera or scene hand out a
// reference of their own, so the tests release each result before reading counts. Those counts
// show who still holds an object: the test, the manager, a scene or the stack.
class SceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(lightmgr_Init(nullptr));
        ASSERT_TRUE(Scene_Init());
        scene = Scene_Create("test");
        ASSERT_NE(scene, nullptr);
    }
    void TearDown() override {
        Scene_Release(scene);
        Scene_Shutdown();
        lightmgr_Shutdown();
    }
    // A light of the manager that only the manager and the scene hold.
    Light* Add(uint32_t kind, float ambient = 0.0f) {
        Light* light = lightmgr_CreateLight(kind, lightmgr_GetNextLightID());
        // The ambient values go in before the light is added, because the tests read the scene's
        // colour straight afterwards without asking for a recompute.
        for (int i = 0; i < 3; i++) light->ambient[i] = ambient;
        EXPECT_TRUE(Scene_AddLight(scene, light));
        // Drops the creator's reference, so the returned pointer is borrowed and lives only as
        // long as the manager or the scene holds the light.
        light_Release(light);
        return light;
    }
    // Gives back the lookup's reference at once; the result serves for comparing pointers.
    Light* At(uint32_t kind, int index) {
        Light* light = Scene_GetLightOfKind(scene, kind, index);
        light_Release(light);
        return light;
    }
    Scene* scene = nullptr;
    testsupport::ReportCapture reports;
};

TEST_F(SceneTest, AmbientLightsAddUpAndClampInsteadOfWrapping) {
    Add(LIGHT_AMBIENT, 0.5f);
    EXPECT_EQ(Scene_GetAmbientColor(scene), 0x7F7F7Fu) << "0.5 x 255 truncated";
    Add(LIGHT_AMBIENT, 0.5f);
    Light* third = Add(LIGHT_AMBIENT, 0.5f);
    // Each light adds 127, so three make 381, which clamps to 255. Wrapped to a byte it would be
    // 125, darker than a single light.
    EXPECT_EQ(Scene_GetAmbientColor(scene), 0xFFFFFFu) << "three halves are not darker than one";
    Scene_RemoveLight(scene, third);
    // 381 - 127 = 254, or 0xFE. Subtracting from the clamped 255 would leave 128 instead.
    EXPECT_EQ(Scene_GetAmbientColor(scene), 0xFEFEFEu) << "the wide sums give back exactly what they took";
    // A sum rebuilt from the remaining lights must agree with the one kept through adding and
    // removing.
    Scene_RecomputeAmbient(scene);
    EXPECT_EQ(Scene_GetAmbientColor(scene), 0xFEFEFEu);
}

TEST_F(SceneTest, AddingThenRemovingAnAmbientLightLeavesTheColour) {
    Add(LIGHT_AMBIENT, 0.2f);
    uint32_t before = Scene_GetAmbientColor(scene);
    // Made without Add so that the test keeps its own reference and can still read the count after
    // the removal.
    Light* light = lightmgr_CreateLight(LIGHT_AMBIENT, 77);
    // The channels differ so that a mix-up between them shows. Red also passes 255 together with
    // the first light, so removal has to work from the unclamped sum.
    light->ambient[0] = 0.9f;
    light->ambient[1] = 0.1f;
    light->ambient[2] = 0.6f;
    ASSERT_TRUE(Scene_AddLight(scene, light));
    EXPECT_NE(Scene_GetAmbientColor(scene), before);
    // The test, the manager and the scene hold one each.
    EXPECT_EQ(light->refs, 3);
    Scene_RemoveLight(scene, light);
    EXPECT_EQ(Scene_GetAmbientColor(scene), before);
    EXPECT_EQ(light->refs, 2) << "the scene's reference went";
    Scene_RemoveLight(scene, light);  // not in the scene: nothing happens
    EXPECT_EQ(light->refs, 2);
    light_Release(light);
}

TEST_F(SceneTest, LightsAreCountedAndIndexedAcrossTheKindLists) {
    Light* spot = Add(LIGHT_SPOT);
    Light* p0 = Add(LIGHT_POINT);
    Light* p1 = Add(LIGHT_POINT);
    Light* p2 = Add(LIGHT_POINT);
    Light* sun = Add(LIGHT_DIRECTIONAL);
    EXPECT_FALSE(Scene_AddLight(scene, nullptr));
    EXPECT_EQ(Scene_GetLightCount(scene), 5);
    EXPECT_EQ(Scene_GetLightCountOfKind(scene, LIGHT_POINT), 3);
    EXPECT_EQ(Scene_GetLightCountOfKind(scene, 9), 0);
    // The index runs through the point lights, then directional, then spot, whatever the order of
    // adding: the spot light went in first and comes last.
    Light* order[] = {p0, p1, p2, sun, spot};
    for (int i = 0; i < 5; i++) {
        Light* got = Scene_GetLight(scene, i);
        EXPECT_EQ(got, order[i]) << i;
        light_Release(got);
    }
    EXPECT_EQ(Scene_GetLight(scene, 5), nullptr);
    EXPECT_EQ(Scene_GetLightOfKind(scene, 9, 0), nullptr);

    // The middle light's place goes to the list's last.
    Scene_RemoveLight(scene, p0);
    // The list p0, p1, p2 becomes p2, p1: the last entry fills the gap and nothing shifts, so an
    // index does not survive a removal.
    EXPECT_EQ(At(LIGHT_POINT, 0), p2);
    EXPECT_EQ(At(LIGHT_POINT, 1), p1);
    EXPECT_EQ(Scene_GetLightCountOfKind(scene, LIGHT_POINT), 2);
}

TEST_F(SceneTest, TheNewestCameraIsActiveUntilAnotherIsActivated) {
    Camera* first = camera_Create("first", 1, nullptr);
    Camera* second = camera_Create("second", 2, nullptr);
    ASSERT_TRUE(first && second);
    camera_SetPosition(first, 1, 2, 3, 1);
    camera_SetPosition(second, 4, 5, 6, 1);
    // The second camera follows a track that moves it along x over a second.
    float knots[2] = {0.0f, 1.0f}, positions[6] = {0, 0, 0, 10, 0, 0};
    // The track data are locals of the test, which outlive the updates and the release of both
    // cameras below.
    granny_transform_track path{"camera", {1, 2, knots, 6, 0, positions}, {}, {}};
    granny_track_group group{};
    group.Name = "camera1";
    group.TransformTrackCount = 1;
    group.TransformTracks = &path;
    granny_track_group* groups[1] = {&group};
    granny_animation animation{"flight", 1.0f, 0.5f, 1, 0, groups};
    AnimationResource track{1, 1.0f, &animation, nullptr};
    camera_BindAnimation(second, &track);

    EXPECT_EQ(Scene_GetActiveCamera(scene), nullptr);
    ASSERT_TRUE(Scene_AddCamera(scene, first));
    ASSERT_TRUE(Scene_AddCamera(scene, second));
    EXPECT_EQ(first->refs, 2);
    Camera* active = Scene_GetActiveCamera(scene);
    EXPECT_EQ(active, second) << "the second camera became active";
    camera_Release(active);
    float at[3];
    Scene_GetCameraPosition(scene, at);
    EXPECT_EQ(at[0], 4.0f);

    // The argument is the key given to camera_Create, not a position in the list; an unknown key
    // such as 99 is refused.
    EXPECT_TRUE(Scene_ActivateCamera(scene, 1));
    active = Scene_GetActiveCamera(scene);
    EXPECT_EQ(active, first);
    camera_Release(active);
    EXPECT_FALSE(Scene_ActivateCamera(scene, 99));
    Camera* found = Scene_FindCameraByKey(scene, 2);
    EXPECT_EQ(found, second);
    camera_Release(found);

    // The first camera is active by now, so this checks that the update also moves a camera that
    // is not active.
    float before = camera_GetPosition(second)[0];
    Scene_UpdateAnimation(scene, 2.0f);
    Scene_UpdateAnimation(scene, 2.5f);
    EXPECT_FLOAT_EQ(Scene_GetAnimationTime(scene), 0.5f) << "the first update only records the time";
    EXPECT_NE(camera_GetPosition(second)[0], before) << "the scene moved its cameras along their tracks";

    Scene_RemoveCamera(scene, first);
    EXPECT_EQ(first->refs, 1);
    EXPECT_EQ(Scene_GetCameraCount(scene), 1);
    Scene_AddRef(scene);
    Scene_Release(scene);
    EXPECT_EQ(second->refs, 2) << "a scene still referenced keeps its cameras";
    Scene* last = Scene_Create("cameras");
    Scene_AddCamera(last, second);
    // The camera was in two scenes, with three references; freeing this one takes back only its
    // own.
    Scene_Release(last);
    EXPECT_EQ(second->refs, 2) << "a freed scene released its camera";
    Scene_RemoveCameraByKey(scene, 2);
    EXPECT_EQ(second->refs, 1);
    camera_Release(first);
    camera_Release(second);
}

TEST_F(SceneTest, TheStackHoldsReferencesAndTheTopIsCurrent) {
    EXPECT_EQ(Scene_GetCurrent(), nullptr) << "the empty stack";
    EXPECT_EQ(Scene_GetStackDepth(), 0);
    Scene_Pop();  // nothing to pop
    Scene* menu = Scene_Create("menu");
    // Push returns the new depth.
    EXPECT_EQ(Scene_Push(scene), 1);
    EXPECT_EQ(Scene_Push(menu), 2);
    EXPECT_EQ(Scene_GetRefCount(scene), 2);
    Scene* current = Scene_GetCurrent();
    EXPECT_EQ(current, menu);
    Scene_Release(current);
    Scene* bottom = Scene_GetAt(0);
    EXPECT_EQ(bottom, scene);
    Scene_Release(bottom);
    EXPECT_EQ(Scene_GetAt(2), nullptr);
    // From here the stack alone keeps the menu scene alive, so the pointer must not be used after
    // the pop.
    EXPECT_EQ(Scene_Release(menu), 1) << "the stack's reference is left";
    Scene_Pop();
    current = Scene_GetCurrent();
    EXPECT_EQ(current, scene);
    Scene_Release(current);
    Scene_PopAll();
    EXPECT_EQ(Scene_GetStackDepth(), 0);
    EXPECT_EQ(Scene_GetRefCount(scene), 1);
}

TEST_F(SceneTest, ALongNameIsReportedAndCut) {
    std::string name(300, 'n');
    Scene* named = Scene_Create(name.c_str());
    ASSERT_NE(named, nullptr);
    EXPECT_TRUE(reports.Saw("is exceeds max scene name.  It will be trucated"));
    EXPECT_EQ(std::string(Scene_GetName(named)), std::string(255, 'n'));
    Scene_Release(named);
}

TEST_F(SceneTest, ReleasingTheSceneReleasesItsLights) {
    Light* light = Add(LIGHT_POINT);
    EXPECT_EQ(light->refs, 2);
    Scene_Release(scene);
    // Keeps TearDown from releasing the freed scene a second time.
    scene = nullptr;
    // The manager's reference remains, which is why the light can still be read here.
    EXPECT_EQ(light->refs, 1);
}

}  // namespace
