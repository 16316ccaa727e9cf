// Lights, the light manager and fog settings: ids, the purge that keeps what
// scenes still hold, and which fog states each fog mode sends.
#include <gtest/gtest.h>

#include <cstring>

#include "render_fixture.h"
#include "shared/render/fog.h"
#include "shared/render/lightmgr.h"
#include "shared/render/scene.h"

namespace {

// Checks light bookkeeping against a fresh manager for each test, and fog settings against a null
// device. Lights are counted by reference: the manager holds one, the creator gets another, and a
// scene adds its own, so a light leaves the table at a purge once the manager's is the last. The
// fog tests change settings, apply them, and then look in the render state cache to see which
// states went out.
class LightManagerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(lightmgr_Init(nullptr)); }
    void TearDown() override { lightmgr_Shutdown(); }
    // As a member it is built before SetUp and destroyed after TearDown, so it spans the manager's
    // whole life.
    testsupport::ReportCapture reports;
};

TEST_F(LightManagerTest, CreatedIdsPushTheNextFreeIdButSmallerOnesDoNot) {
    EXPECT_EQ(lightmgr_GetNextLightID(), LIGHTMGR_FIRST_ID);
    light_Release(lightmgr_CreateLight(LIGHT_POINT, 5000));
    EXPECT_EQ(lightmgr_GetNextLightID(), 5001u);
    light_Release(lightmgr_CreateLight(LIGHT_POINT, 10));
    // Reading the next free id uses it up: the read above took 5001, so 5002 is what follows if
    // creating id 10 changed nothing.
    EXPECT_EQ(lightmgr_GetNextLightID(), 5002u) << "id 10 left the next free id alone";
    // Both lights were released by the test and still count, since the manager keeps its own
    // reference.
    EXPECT_EQ(lightmgr_GetLightCount(), 2);
    EXPECT_EQ(lightmgr_GetLightCountOfKind(LIGHT_POINT), 2);
}

TEST_F(LightManagerTest, BadKindsAndTakenIdsAreRefusedAndReported) {
    EXPECT_EQ(lightmgr_CreateLight(4, 20), nullptr);
    EXPECT_TRUE(reports.Saw("Unsupported light type"));
    EXPECT_EQ(lightmgr_FindLight(20), nullptr) << "the id left the table again";
    Light* first = lightmgr_CreateLight(LIGHT_AMBIENT, 30);
    ASSERT_NE(first, nullptr);
    // Differs from the ambient default of 0.5, so initialising the light a second time would show
    // in the check below.
    first->ambient[0] = 0.25f;
    EXPECT_EQ(lightmgr_CreateLight(LIGHT_POINT, 30), nullptr);
    EXPECT_TRUE(reports.Saw("Light id 30 is already in use"));
    EXPECT_EQ(first->kind, (uint32_t)LIGHT_AMBIENT) << "the held light was not made again";
    EXPECT_FLOAT_EQ(first->ambient[0], 0.25f);
    light_Release(first);
}

TEST_F(LightManagerTest, EachKindStartsWithItsDefaults) {
    // The columns are picked to tell the kinds apart: a directional light has a second diffuse
    // component and a direction, whose -0.57735 is -1/sqrt(3), one part of a unit vector with
    // equal components. Point and spot lights agree in these columns.
    struct Case {
        uint32_t kind;
        float diffuse0, diffuse1, ambient0, direction2, attenuation1, attenuation3;
    } cases[] = {
        {LIGHT_POINT, 1, 0, 0, 0, 1, 0},
        {LIGHT_DIRECTIONAL, 1, 1, 0, -0.57735f, 0, 1},
        {LIGHT_SPOT, 1, 0, 0, 0, 1, 0},
        {LIGHT_AMBIENT, 0, 0, 0.5f, 0, 0, 0},
    };
    // Ids must differ per round, because the earlier lights stay in the table after their release
    // and a taken id is refused.
    uint32_t id = 1;
    for (const Case& c : cases) {
        Light* light = lightmgr_CreateLight(c.kind, id++);
        ASSERT_NE(light, nullptr);
        EXPECT_EQ(light->refs, 2) << "the manager's and the caller's";
        EXPECT_EQ(light->enabled, 1);
        EXPECT_FLOAT_EQ(light->diffuse[0], c.diffuse0) << c.kind;
        EXPECT_FLOAT_EQ(light->diffuse[1], c.diffuse1) << c.kind;
        EXPECT_FLOAT_EQ(light->ambient[0], c.ambient0) << c.kind;
        EXPECT_FLOAT_EQ(light->direction[2], c.direction2) << c.kind;
        EXPECT_FLOAT_EQ(light->attenuation[1], c.attenuation1) << c.kind;
        EXPECT_FLOAT_EQ(light->attenuation[3], c.attenuation3) << c.kind;
        light_Release(light);
    }
    // light_Init also works on a record outside the manager; an unknown kind gives null.
    Light record;
    EXPECT_EQ(light_Init(7, &record), nullptr);
}

TEST_F(LightManagerTest, PurgeKeepsWhatASceneHoldsAndDropsTheRest) {
    Light* loose = lightmgr_CreateLight(LIGHT_POINT, 1);
    Light* held = lightmgr_CreateLight(LIGHT_DIRECTIONAL, 2);
    Scene* scene = Scene_Create("purge");
    ASSERT_TRUE(Scene_AddLight(scene, held));
    // After these two releases the loose light has one reference left, the manager's, and the held
    // one has two, the manager's and the scene's.
    light_Release(loose);
    light_Release(held);
    Light* found = lightmgr_FindLight(1);
    EXPECT_EQ(found, loose) << "released by its creator, still in the table";
    // A successful find adds a reference. Without this release the purge below would see the light
    // as in use and keep it.
    light_Release(found);

    lightmgr_PurgeUnusedLights();
    EXPECT_EQ(lightmgr_FindLight(1), nullptr);
    found = lightmgr_FindLight(2);
    EXPECT_EQ(found, held) << "the scene's reference kept it";
    light_Release(found);
    EXPECT_EQ(lightmgr_GetLightCountOfKind(LIGHT_POINT), 0);
    EXPECT_EQ(lightmgr_GetLightCountOfKind(LIGHT_DIRECTIONAL), 1);

    // Dropping the scene gives up its reference to the held light, so the second purge can empty
    // the table.
    Scene_Release(scene);
    lightmgr_PurgeUnusedLights();
    EXPECT_EQ(lightmgr_GetLightCount(), 0);
}

TEST_F(LightManagerTest, AnOwnerIsToldOfTheLastReference) {
    struct Counter : LightOwner {
        int told = 0;
    } owner;
    // The callback receives the owner as its base type; the cast back is valid because this owner
    // is a Counter. It only counts and frees nothing, as the light lives on the stack.
    owner.release = [](LightOwner* self, Light*) { static_cast<Counter*>(self)->told++; };
    Light light;
    light_Init(LIGHT_POINT, &light);
    light.owner = &owner;
    // Initialising leaves one reference and this makes two, so the first release returns 1 without
    // telling the owner and the second returns 0 and tells it.
    light_AddRef(&light);
    EXPECT_EQ(light_Release(&light), 1);
    EXPECT_EQ(owner.told, 0);
    EXPECT_EQ(light_Release(&light), 0);
    EXPECT_EQ(owner.told, 1);
    EXPECT_EQ(light_Release(nullptr), 0);
}

TEST_F(LightManagerTest, TheAmbientColourSetsBothCopiesAndResets) {
    EXPECT_EQ(lightmgr_GetAmbientColor(), LIGHTMGR_DEFAULT_AMBIENT);
    // Setting returns the colour that was in force before.
    EXPECT_EQ(lightmgr_SetAmbientColor(0x10203040u), LIGHTMGR_DEFAULT_AMBIENT);
    EXPECT_EQ(lightmgr_GetAmbientColor(), 0x10203040u);
    lightmgr_ResetAmbientColor();
    EXPECT_EQ(lightmgr_GetAmbientColor(), LIGHTMGR_DEFAULT_AMBIENT);
}

// ---------------------------------------------------------------- fog

class FogTest : public rendertest::NullDevice {
protected:
    // The base class must make the device before fog_Init can take it. The cache is reset last, so
    // states sent during setup don't count as sent by a test.
    void SetUp() override {
        NullDevice::SetUp();
        ASSERT_TRUE(fog_Init(device));
        d3d_ResetStateCache();
    }
    // The cache holds a marker for states not sent since its last reset, which sets "never sent"
    // apart from "sent as 0".
    static bool Sent(uint32_t state) { return d3d_GetRenderState(state) != D3D_STATE_NOT_SENT; }
    // Direct3D takes float render states as their raw 32 bits, so expected values are compared in
    // that form: 10.0f is 0x41200000. Copying the bytes avoids an invalid pointer cast.
    static uint32_t Bits(float f) {
        uint32_t u;
        memcpy(&u, &f, 4);
        return u;
    }
};

TEST_F(FogTest, EachModeSendsOnlyItsOwnStates) {
    // Exponential squared fog sends just the enable and colour states here, with neither table
    // mode nor density, unlike plain exponential fog.
    struct Case {
        uint32_t mode;
        bool enable, table, startEnd, density;
    } cases[] = {
        {D3DFOG_NONE, false, false, false, false},
        {D3DFOG_EXP, true, true, false, true},
        {D3DFOG_EXP2, true, false, false, false},
        {D3DFOG_LINEAR, true, true, true, false},
    };
    for (const Case& c : cases) {
        // Without a reset per round, the density sent for D3DFOG_EXP would still look sent in the
        // D3DFOG_LINEAR round.
        d3d_ResetStateCache();
        fog_ResetDefaults();
        fog_SetMode(c.mode);
        fog_SetColor(0x112233u);
        fog_Apply();
        EXPECT_EQ(Sent(D3DRS_FOGENABLE), c.enable) << c.mode;
        EXPECT_EQ(Sent(D3DRS_FOGCOLOR), c.enable) << c.mode;
        EXPECT_EQ(Sent(D3DRS_FOGTABLEMODE), c.table) << c.mode;
        EXPECT_EQ(Sent(D3DRS_FOGSTART), c.startEnd) << c.mode;
        EXPECT_EQ(Sent(D3DRS_FOGEND), c.startEnd) << c.mode;
        EXPECT_EQ(Sent(D3DRS_FOGDENSITY), c.density) << c.mode;
        EXPECT_FALSE(Sent(D3DRS_RANGEFOGENABLE)) << c.mode;
        if (c.enable) {
            // Read from the device and not the cache, to prove the colour got through; starting at
            // 0 keeps a failed read from passing.
            uint32_t value = 0;
            device->GetRenderState(D3DRS_FOGCOLOR, &value);
            EXPECT_EQ(value, 0x112233u) << "on the device itself";
        }
    }
}

// No mode is set here, so the test relies on linear being the mode after fog_Init.
TEST_F(FogTest, LinearFogCarriesItsRangeAndRangeFogWhenAsked) {
    fog_SetStart(10.0f);
    fog_SetEnd(20.0f);
    fog_SetRangeFog(1);
    fog_Apply();
    EXPECT_EQ(d3d_GetRenderState(D3DRS_FOGTABLEMODE), (uint32_t)D3DFOG_LINEAR);
    EXPECT_EQ(d3d_GetRenderState(D3DRS_FOGSTART), Bits(10.0f));
    EXPECT_EQ(d3d_GetRenderState(D3DRS_FOGEND), Bits(20.0f));
    EXPECT_EQ(d3d_GetRenderState(D3DRS_RANGEFOGENABLE), 1u);
    fog_Disable();
    EXPECT_EQ(d3d_GetRenderState(D3DRS_FOGENABLE), 0u);
    // The pointer is taken before the reset and read after it, so it must refer to the live
    // settings and not to a snapshot.
    const FogSettings* f = fog_GetSettings();
    fog_ResetDefaults();
    EXPECT_EQ(f->colour, FOG_DEFAULT_COLOUR);
    EXPECT_FLOAT_EQ(f->start, FOG_DEFAULT_START);
    EXPECT_FLOAT_EQ(f->end, FOG_DEFAULT_END);
    EXPECT_EQ(f->rangeFog, 0);
}

}  // namespace
