// Previews outside the registry and the paused camera step.
#include <cstring>

#include "game/sim/dcbspreview.h"
#include "game/sim/movfunc.h"
#include "game/sim/movobject.h"
#include "ground_fixture.h"
#include "shared/data/desc.h"

using namespace objtest;

class PreviewTest : public GroundTest {
protected:
    void SetUp() override {
        GroundTest::SetUp();
        BuildGround();
        memset(&record, 0, sizeof record);
        memset(&extra, 0, sizeof extra);
        record.extra = &extra;
        movfunc_SetCameraInput(nullptr);
    }
    void TearDown() override {
        dcbs_ResetPreviewDCB(&record);
        movfunc_SetCameraInput(nullptr);
        GroundTest::TearDown();
    }
    DCB record;
    DCBExtra extra;
};

// Set up, the preview keeps the flag for the full visual update and takes
// no id of the registry; a name from the definition goes with the reset,
// one the screen gave stays.
TEST_F(PreviewTest, SetupAndResetLeaveTheRegistryAlone) {
    EXPECT_EQ(dcbs_SetupPreviewDCB(nullptr, kTroop, 1, 1, 1, 1), nullptr);
    EXPECT_EQ(dcbs_SetupPreviewDCB(&record, 999999, 1, 1, 1, 1), nullptr);
    Def(kTroop)->textID = 0;
    ASSERT_EQ(dcbs_SetupPreviewDCB(&record, kTroop, 3.5f, 4.5f, 2, 5), &record);
    EXPECT_STREQ(extra.name, Def(kTroop)->name);
    EXPECT_EQ(record.id, 1);
    EXPECT_EQ(record.kind, (uint32_t)OBJDEF_TYPE_OBJECT);
    EXPECT_EQ(record.x, (int32_t)(3.5f * 65536.0f));
    EXPECT_EQ(extra.team, 2);
    EXPECT_EQ(extra.level, 5);
    EXPECT_EQ(extra.hitPointPercent, 100);
    EXPECT_TRUE(record.flags & DCBS_PREVIEW_FLAG);
    EXPECT_EQ(dcbs_GetDCBByID(1), nullptr) << "not in the id table";
    EXPECT_EQ(Make(kTroop)->id, 1) << "nor did it take an id";
    for (int i = 0; i < 5; i++) dcbs_UpdatePreviewDCB(&record);
    EXPECT_EQ(extra.age, 5);
    dcbs_ResetPreviewDCB(&record);
    EXPECT_EQ(extra.name[0], 0);
    EXPECT_EQ(extra.aiFunc, nullptr);

    ASSERT_EQ(dcbs_SetupPreviewDCB(&record, kTroop, 3.5f, 4.5f, 2, 5), &record);
    strcpy(extra.name, "Brann");
    dcbs_ResetPreviewDCB(&record);
    EXPECT_STREQ(extra.name, "Brann");
}

// A preview is named as the created object is: by its description's
// display name when the definition has one (a text id of the descriptions
// table, which the text table does not hold), else by its definition's name.
TEST_F(PreviewTest, APreviewTakesTheNameACreatedObjectTakes) {
    const char table[] = "ID\tName\tText1\tText2\n7001\tHuman Warrior\tA warrior.\t\n";
    ASSERT_EQ(desc_LoadBuffer(table, (int)sizeof table - 1, 0), 1);
    struct Case {
        int textID;
        const char* name;  // null: the definition's own
    };
    const Case cases[] = {{7001, "Human Warrior"}, {0, nullptr}, {7002, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.textID);
        Def(kTroop)->textID = c.textID;
        const char* expected = c.name ? c.name : Def(kTroop)->name;
        ASSERT_EQ(dcbs_SetupPreviewDCB(&record, kTroop, 3.5f, 4.5f, 1, 1), &record);
        EXPECT_STREQ(extra.name, expected);
        dcbs_ResetPreviewDCB(&record);
        DCB* made = Make(kTroop);
        ASSERT_NE(made, nullptr);
        EXPECT_STREQ(made->extra->name, expected);
    }
    Def(kTroop)->textID = 0;
    desc_Free();
}

// A preview's shake with every switch clear moves all three offsets and
// decays to rest.
TEST_F(PreviewTest, PreviewShakeMovesEveryAxis) {
    ASSERT_NE(dcbs_SetupPreviewDCB(&record, kTroop, 3.5f, 4.5f, 1, 1), nullptr);
    movfunc_StartShake(&record, 0.5f, 400, 0);
    bool moved[3] = {false, false, false};
    for (int f = 0; f < 20; f++) {
        dcbs_UpdatePreviewDCB(&record);
        for (int a = 0; a < 3; a++) moved[a] |= extra.shakeOffset[a] != 0;
    }
    EXPECT_TRUE(moved[0] && moved[1] && moved[2]);
    dcbs_UpdatePreviewDCB(&record);
    EXPECT_EQ(extra.shakeDuration, 0);
    EXPECT_EQ(extra.shakeOffset[0] | extra.shakeOffset[1] | extra.shakeOffset[2], 0);
}

// While paused the mission camera (a marker) and a camera of the object
// partition keep moving under user control; a unit does not move.
TEST_F(PreviewTest, ThePausedStepMovesOnlyCameras) {
    Def(OBJDEF_ID_MISSION_CAMERA)->speed = 0.6f;
    DCBPlacement p = Place(10.5f, 10.5f, 0);
    p.id = DCBS_ID_CAMERA;
    DCB* mission = dcbs_CreateNewDCB(Def(OBJDEF_ID_MISSION_CAMERA), &p, 1.0f);
    ObjDef* unitCamera = Def(kTroop90);
    snprintf(unitCamera->movfunc, sizeof unitCamera->movfunc, "StandardCamera");
    DCB* objectCamera = Make(kTroop90, 12.5f, 12.5f, 1);
    DCB* unit = Make(kTroop, 14.5f, 14.5f, 1);
    ASSERT_TRUE(mission && objectCamera && unit);
    movfunc_SetMovementTarget(unit, MOVETARGET_POINT, nullptr, 20, 20, 0);
    for (DCB* c : {mission, objectCamera}) {
        c->flags |= DCBF_USER_CAMERA;
        c->extra->moveFunc = movfunc_StandardCamera;
        movfunc_SetCameraMode(c, 1);
    }
    ASSERT_EQ(mission->kind, (uint32_t)OBJDEF_TYPE_MARKER);
    CameraInput in = {};
    in.accepts = in.up = 1;
    movfunc_SetCameraInput(&in);
    float missionLook = mission->extra->camera.lookY;
    int32_t ux = unit->x, uy = unit->y;
    // Only the mission camera runs outside a cinematic; the other camera
    // is walked but waits for one.
    for (int f = 0; f < 10; f++) dcbs_UpdateCameraObjects();
    EXPECT_GT(mission->extra->camera.lookY, missionLook + 1.0f);
    EXPECT_EQ(unit->x, ux);
    EXPECT_EQ(unit->y, uy);
    EXPECT_EQ(unit->extra->age, 0);
}
