// Movement of projectiles, attached objects and the camera: the ballistic
// arc and its hit frame, homing, the attachment points, the spiral, camera
// modes 0 to 2, transitions, shake and keyboard control, and a camera that
// leaves every peer's checksum alone.
#include <algorithm>
#include <cmath>
#include <vector>

#include "game/sim/dcbs.h"
#include "game/sim/movfunc.h"
#include "game/sim/movobject.h"
#include "ground_fixture.h"
#include "shared/core/imath.h"
#include "shared/data/objdef.h"

using namespace objtest;

namespace {
constexpr int kArrow = 1602;  // "Thrown", Var01 1: gravity 0.1
constexpr int kStone = 1603;  // "Thrown", Var01 2: gravity 0.2
constexpr int kBolt = 1604;   // "Tracking"
constexpr int kCamera = OBJDEF_ID_MISSION_CAMERA;

// The frame of the last hit event and how many there were.
int32_t hitFrame = 0;
int hits = 0;
void RecordHit(DCB* r, int event) {
    if (event != AIEVENT_PROJECTILE_HIT) return;
    hitFrame = dcbs_GetGameFrame();
    hits++;
    dcbs_RemoveDCB(r);
}

float Cells(int32_t v) { return (float)v / 65536.0f; }
double Turns(uint32_t a) { return (double)a / 4294967296.0; }
}  // namespace

class MovObjectTest : public GroundTest {
protected:
    void SetUp() override {
        GroundTest::SetUp();
        BuildGround();
        hitFrame = 0;
        hits = 0;
        movfunc_SetCameraInput(nullptr);
    }
    void TearDown() override {
        movfunc_SetCameraInput(nullptr);
        GroundTest::TearDown();
    }
    static DCB* Shoot(int def, DCB* caster, DCB* target) {
        DCB* p = dcbs_CreateProjectile(def, caster, target, target->x >> 16, target->y >> 16);
        if (p) p->extra->aiFunc = RecordHit;
        return p;
    }
    static DCB* MakeCamera(float x, float y) {
        DCBPlacement p = Place(x, y, 0);
        p.id = DCBS_ID_CAMERA;
        DCB* c = dcbs_CreateNewDCB(Def(kCamera), &p, 1.0f);
        if (c) c->flags |= DCBF_USER_CAMERA;
        return c;
    }
};

// A thrown projectile hits when its ground position comes within one step
// of the aim point: on frame floor(d / speed) + 1 after its launch. Its
// height follows the parabola that starts at the launch height and lands at
// the aim height (raised by 0.125 for a Var01 other than 0).
TEST_F(MovObjectTest, ThrownFollowsItsArcAndHitsOnThePredictedFrame) {
    struct Case {
        int def;
        float dx, dy;
        float var01;  // gravity 0.1 x Var01; the demo rows fall too little to see an arc
    };
    const Case cases[] = {
        {kArrow, -13.3f, 0.0f, 3000.0f},
        {kArrow, 0.0f, -9.6f, 0.0f},
        {kStone, 6.2f, 6.2f, 2000.0f},
        {kStone, -11.4f, 3.1f, 1500.0f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.def << " to " << k.dx << "," << k.dy);
        dcbs_SetGameFrame(0);
        Def(k.def)->var01 = k.var01;
        DCB* caster = Make(kTroop, 15.5f, 15.5f, 1);
        DCB* target = Make(kTroop, 15.5f + k.dx, 15.5f + k.dy, 2);
        ASSERT_TRUE(caster && target);
        DCB* p = Shoot(k.def, caster, target);
        ASSERT_NE(p, nullptr);
        const ObjDef* def = Def(k.def);
        double speed = def->speedFixed / 65536.0;
        double d = std::sqrt((double)k.dx * k.dx + (double)k.dy * k.dy);
        int32_t predicted = (int32_t)std::floor(d / speed) + 1;
        double g = 0.1 * k.var01 / 2500.0;  // per frame squared
        double z0 = Cells(p->z), aim = Cells(target->z) + (k.var01 == 0.0f ? 0.5 : 0.125);
        double w = Cells(p->extra->projectile.verticalSpeed);
        double frames = d / speed;
        EXPECT_NEAR(w, (aim - z0) / frames + g * frames / 2.0, 1e-3);
        EXPECT_NEAR(Cells(p->extra->projectile.gravityStep), g, 1e-4);
        g = Cells(p->extra->projectile.gravityStep);
        double highest = z0, last = z0;
        for (int f = 1; f <= predicted + 1 && hits == 0; f++) {
            RunFrames(1);
            if (hits) break;
            // The height after f steps: z0 + f w - g f (f + 1) / 2.
            last = Cells(p->z);
            EXPECT_NEAR(last, z0 + f * w - g * f * (f + 1) / 2.0, 0.01) << f;
            if (last > highest) highest = last;
        }
        EXPECT_EQ(hits, 1);
        EXPECT_EQ(hitFrame, predicted);
        // Within the last frame's fall of the aim point.
        EXPECT_NEAR(last, aim, std::fabs(w - g * frames) + g) << "the arc comes down on the aim point";
        if (k.var01 != 0.0f) {
            EXPECT_GT(highest, (z0 + aim) / 2.0 + 0.05) << "it bulges above the straight line";
        }
        dcbs_RemoveAllDCBs();
        hits = 0;
    }
}

TEST_F(MovObjectTest, AProjectileAimedCloserThanAFractionOfACellFliesFlat) {
    DCB* caster = Make(kTroop, 15.5f, 15.5f, 1);
    DCB* target = Make(kTroop, 20.5f, 15.5f, 2);
    DCB* p = Shoot(kStone, caster, target);
    ASSERT_NE(p, nullptr);
    p->z += 5 * 65536;  // far above: a near aim still gives no vertical speed
    movfunc_LaunchProjectile(p, nullptr, p->x + 100, p->y);
    EXPECT_EQ(p->extra->projectile.verticalSpeed, 0);
    movfunc_LaunchProjectile(p, nullptr, p->x + 65536, p->y);
    EXPECT_LT(p->extra->projectile.verticalSpeed, 0);
}

// A homing bolt turns after a target that walks away sideways and hits it
// where it stands; a bolt whose target is gone hits at once.
TEST_F(MovObjectTest, TrackingHomesOnAMovingTarget) {
    DCB* caster = Make(kTroop, 5.5f, 15.5f, 1);
    DCB* target = Make(kTroop, 15.5f, 15.5f, 2);
    DCB* p = Shoot(kBolt, caster, target);
    ASSERT_NE(p, nullptr);
    int32_t step = Def(kBolt)->speedFixed / 4;
    for (int f = 0; f < 200 && hits == 0; f++) {
        target->y += step;  // drifting north at a quarter of the bolt's pace
        int32_t bx = p->x, by = p->y;
        RunFrames(1);
        if (hits) break;
        // The target settles back toward its cell centre in the same frame,
        // before the bolt moves.
        uint32_t toTarget = dcb_GetAngleBetween(bx, by, target->x, target->y);
        EXPECT_NEAR(Turns(p->facing - toTarget + 0x80000000u) - 0.5, 0.0, 0.01) << f;
    }
    ASSERT_EQ(hits, 1);
    EXPECT_GT(Cells(target->y), 16.0f);

    DCB* again = Shoot(kBolt, caster, Make(kTroop, 12.5f, 12.5f, 2));
    ASSERT_NE(again, nullptr);
    dcbs_RemoveDCB(dcbs_GetDCBByID(again->extra->projectile.targetID));
    int32_t frame = dcbs_GetGameFrame();
    RunFrames(1);
    EXPECT_EQ(hits, 2);
    EXPECT_EQ(hitFrame, frame + 1);
}

// Attached objects take their owner's place each frame; without an owner
// they stay where they are.
TEST_F(MovObjectTest, AttachedObjectsFollowTheirOwner) {
    DCB* owner = Make(kTroop, 12.5f, 14.5f, 1);
    ASSERT_NE(owner, nullptr);
    owner->z = 3 * 65536;
    float radius = 90.0f;
    if (const ModelData* md = dcbs_GetVisual(owner)->model.data; md && md->boundRadius != 0.0f)
        radius = md->boundRadius;
    struct Case {
        MoveFunc fn;
        float dz;
    };
    const Case cases[] = {
        {movfunc_AttachedDCB, 0.0f},
        {movfunc_KSword, 1.0f},
        {movfunc_OnHead, owner->scale * owner->scaleFactor * radius + 0.5f},
    };
    for (const Case& k : cases) {
        DCB* fx = Make(kEffect, 2.5f, 2.5f, 1);
        ASSERT_NE(fx, nullptr);
        fx->extra->ownerID = owner->id;
        k.fn(fx);
        EXPECT_EQ(fx->x, owner->x);
        EXPECT_EQ(fx->y, owner->y);
        EXPECT_NEAR(Cells(fx->z), 3.0f + k.dz, 1e-3);
        fx->extra->ownerID = 0;
        fx->x = 7 << 16;
        k.fn(fx);
        EXPECT_EQ(fx->x, 7 << 16);
        dcbs_RemoveDCB(fx);
    }
}

// The spiral: at a quarter of its life it stands half a turn round, a
// quarter of its radius out, and faces a quarter turn further on.
TEST_F(MovObjectTest, TheSpiralWidensAroundItsOwner) {
    DCB* owner = Make(kTroop, 16.5f, 16.5f, 1);
    DCB* fx = Make(kEffect, 2.5f, 2.5f, 1);
    ASSERT_TRUE(owner && fx);
    fx->extra->ownerID = owner->id;
    fx->extra->spiralRadius = 4.0f;
    fx->extra->lifetime = 200;
    fx->extra->age = 50;
    movfunc_BbBTarget(fx);
    EXPECT_NEAR(Cells(fx->x), 16.5f - 1.0f, 0.01f);
    EXPECT_NEAR(Cells(fx->y), 16.5f, 0.01f);
    EXPECT_NEAR(Turns(fx->facing), 0.75, 0.001);
}

// Mode 0 looks from where the camera stands, mode 1 orbits the look-at
// point at the track's distance, mode 2 rides on the followed object.
TEST_F(MovObjectTest, CameraModesPlaceAndTurnTheCamera) {
    DCB* cam = MakeCamera(10.5f, 10.5f);
    DCB* unit = Make(kTroop, 14.5f, 10.5f, 1);
    ASSERT_TRUE(cam && unit);
    EXPECT_EQ(cam->extra->camera.fieldOfView, 90.0f);
    movfunc_SetCameraTarget(cam, unit, 0, 0, 0);
    cam->z = unit->z + 4 * 65536;
    movfunc_StandardCamera(cam);
    EXPECT_NEAR(Turns(cam->facing + 0x80000000u) - 0.5, 0.0, 0.001);
    EXPECT_NEAR(Turns(cam->tiltX), Turns(imath_Atan2(4 << 16, 4 << 16)), 0.002) << "looking down at 45 degrees";
    EXPECT_EQ(cam->x, (int32_t)(10.5f * 65536.0f)) << "mode 0 keeps its place";

    movfunc_SetCameraMode(cam, 1);
    EXPECT_FLOAT_EQ(cam->extra->camera.zoom, 0.3f);
    movfunc_SetCameraTarget(cam, nullptr, 20.0f, 20.0f, 0);
    movfunc_StandardCamera(cam);
    // Heading 0: the camera faces north, standing south of the point.
    EXPECT_NEAR(Turns(cam->facing), 0.25, 0.001);
    EXPECT_NEAR(Cells(cam->x), 20.0f, 0.01f);
    EXPECT_NEAR(Cells(cam->y), 20.0f - (6.0f + 10.0f * 0.3f), 0.01f);
    EXPECT_GE(cam->z, terrain_GetHeightFixed(cam->x, cam->y, 0) + 2 * 65536);
    // Standing above the point it looks down at it, as in mode 0.
    float distance = 6.0f + 10.0f * 0.3f, height = 4.0f + 12.0f * 0.3f;
    EXPECT_NEAR(Turns(cam->tiltX), Turns(imath_Atan2((int32_t)(distance * 256.0f), (int32_t)(height * 256.0f))), 0.002)
        << "looking down at the point";
    EXPECT_LT(Turns(cam->tiltX), 0.25);

    movfunc_SetCameraMode(cam, 2);
    movfunc_SetCameraTarget(cam, unit, 0, 0, 0);
    unit->facing = 0x12345678u;
    movfunc_StandardCamera(cam);
    EXPECT_EQ(cam->x, unit->x);
    EXPECT_EQ(cam->y, unit->y);
    EXPECT_EQ(cam->z, unit->z + 32768);
    EXPECT_EQ(cam->facing, unit->facing);
}

// Glides take duration x 50 frames and end exactly on their target; values
// are cut to their ranges; the heading turns the shorter way.
TEST_F(MovObjectTest, CameraTransitionsRunDownFrameByFrame) {
    DCB* cam = MakeCamera(10.5f, 10.5f);
    ASSERT_NE(cam, nullptr);
    movfunc_SetCameraMode(cam, 1);
    CameraState& c = cam->extra->camera;
    movfunc_SetCameraTint(cam, 0xFF336699u, 2.0f);
    EXPECT_EQ(c.tint, 0x336699u) << "the colour changes at once";
    EXPECT_EQ(c.tintAlpha, 0.0f);
    for (int f = 1; f <= 100; f++) {
        movfunc_StandardCamera(cam);
        if (f < 100) {
            EXPECT_LT(c.tintAlpha, 1.0f) << f;
        }
    }
    EXPECT_EQ(c.tintAlpha, 1.0f);
    EXPECT_EQ(c.glides[CAMERA_GLIDE_ALPHA].frames, 0);

    movfunc_SetCameraZoom(cam, 2.5f, 0, 0);
    EXPECT_FLOAT_EQ(c.zoom, 1.99f);
    movfunc_SetCameraFieldOfView(cam, 5.0f, 0);
    EXPECT_EQ(c.fieldOfView, 10.0f);
    movfunc_SetCameraFieldOfView(cam, 200.0f, 0);
    EXPECT_EQ(c.fieldOfView, 180.0f);

    movfunc_SetCameraZoom(cam, 1.0f, 350, 0);
    movfunc_SetCameraZoom(cam, 0.5f, 10, 1.0f);
    for (int f = 1; f <= 50; f++) {
        movfunc_StandardCamera(cam);
        double deg = Turns(c.heading) * 360.0;
        if (deg > 180.0) deg -= 360.0;
        EXPECT_GT(deg, -10.5) << "through north, not the long way round: " << f;
        EXPECT_LT(deg, 10.5) << f;
    }
    EXPECT_FLOAT_EQ(c.zoom, 0.5f);
    EXPECT_NEAR(Turns(c.heading) * 360.0, 10.0, 0.01);

    movfunc_SetCameraTarget(cam, nullptr, 30.0f, 12.0f, 0.5f);
    for (int f = 0; f < 25; f++) movfunc_StandardCamera(cam);
    EXPECT_EQ(c.lookX, 30.0f);
    EXPECT_EQ(c.lookY, 12.0f);

    DCB* unit = Make(kTroop, 14.5f, 10.5f, 1);
    movfunc_SetCameraTarget(cam, nullptr, 2.0f, 2.0f, 1.0f);
    movfunc_SetCameraTarget(cam, unit, 0, 0, 0);
    EXPECT_EQ(c.glides[CAMERA_GLIDE_LOOK_X].frames, 0) << "following ends the look-at glide";

    // Controls on an object that is not a camera do nothing.
    movfunc_SetCameraMode(unit, 1);
    movfunc_SetCameraZoom(unit, 1.0f, 90, 0);
    EXPECT_EQ(unit->extra->camera.mode, 0);
    EXPECT_EQ(unit->extra->camera.zoom, 0.0f);
}

// The shake decays over its duration and moves only the axes whose switch
// is clear; at its end every offset is back to 0.
TEST_F(MovObjectTest, CameraShakeMovesTheAxesLeftOn) {
    DCB* cam = MakeCamera(10.5f, 10.5f);
    ASSERT_NE(cam, nullptr);
    movfunc_SetCameraMode(cam, 1);
    struct Case {
        uint32_t switches;
        bool x, y, z;
    };
    const Case cases[] = {
        {0, true, true, true}, {3, false, false, true}, {4, true, true, false}, {5, false, true, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.switches);
        movfunc_StartShake(cam, 0.5f, 1000, k.switches);
        DCBExtra* e = cam->extra;
        EXPECT_EQ(e->shakeDuration, 50);
        bool moved[3] = {false, false, false};
        for (int f = 0; f < 50; f++) {
            movfunc_StandardCamera(cam);
            for (int a = 0; a < 3; a++) moved[a] |= e->shakeOffset[a] != 0;
        }
        EXPECT_EQ(moved[0], k.x);
        EXPECT_EQ(moved[1], k.y);
        EXPECT_EQ(moved[2], k.z);
        movfunc_StandardCamera(cam);
        EXPECT_EQ(e->shakeDuration, 0);
        EXPECT_EQ(e->shakeOffset[0] | e->shakeOffset[1] | e->shakeOffset[2], 0);
    }
}

// The arrow keys move the look-at point the way the camera faces (a quarter
// turn past its heading: up the screen) and across it, at the definition's
// pace, Shift at a quarter of it; Insert and Delete zoom.
// Without the user-control flag or the interface's consent nothing moves.
TEST_F(MovObjectTest, TheKeyboardSteersTheCamera) {
    DCB* cam = MakeCamera(10.5f, 10.5f);
    ASSERT_NE(cam, nullptr);
    movfunc_SetCameraMode(cam, 1);
    CameraState& c = cam->extra->camera;
    movfunc_SetCameraTarget(cam, nullptr, 16.0f, 16.0f, 0);
    movfunc_SetCameraZoom(cam, 0.5f, 0, 0);
    Def(kCamera)->speed = 0.6f;
    float pace = Def(kCamera)->speed / 2.0f;
    struct Case {
        const char* what;
        CameraInput in;
        float dx, dy, dzoom;
    };
    CameraInput up = {}, slowRight = {}, zoom = {}, refused = {};
    up.accepts = up.up = 1;
    slowRight.accepts = slowRight.right = slowRight.slow = 1;
    zoom.accepts = zoom.zoomIn = 1;
    refused.up = 1;
    const Case cases[] = {
        {"up runs the way the camera faces", up, 0.0f, pace, 0.0f},
        {"right with Shift: a quarter pace to the right", slowRight, pace / 4.0f, 0.0f, 0.0f},
        {"Insert zooms in", zoom, 0.0f, 0.0f, 0.01f},
        {"no consent: nothing", refused, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        float x = c.lookX, y = c.lookY, z = c.zoom;
        movfunc_SetCameraInput(&k.in);
        movfunc_StandardCamera(cam);
        EXPECT_NEAR(c.lookX - x, k.dx, 1e-4);
        EXPECT_NEAR(c.lookY - y, k.dy, 1e-4);
        EXPECT_NEAR(c.zoom - z, k.dzoom, 1e-5);
    }
    // Turned a quarter turn, the camera faces -x, its right is +y.
    movfunc_SetCameraZoom(cam, 0.5f, 90, 0);
    movfunc_StandardCamera(cam);
    for (const Case& k :
         {Case{"up, turned", up, -pace, 0.0f, 0.0f}, Case{"right, turned", slowRight, 0.0f, pace / 4.0f, 0.0f}}) {
        SCOPED_TRACE(k.what);
        float x = c.lookX, y = c.lookY;
        movfunc_SetCameraInput(&k.in);
        movfunc_StandardCamera(cam);
        EXPECT_NEAR(c.lookX - x, k.dx, 1e-4);
        EXPECT_NEAR(c.lookY - y, k.dy, 1e-4);
    }
    cam->flags &= ~DCBF_USER_CAMERA;
    float x = c.lookX, y = c.lookY;
    movfunc_SetCameraInput(&up);
    movfunc_StandardCamera(cam);
    EXPECT_EQ(c.lookX, x);
    EXPECT_EQ(c.lookY, y);
}

// Two runs of the same walking units, one with a camera steered by the
// keyboard, following a unit and shaking: the same checksums every frame
// and the same state of the simulation's random stream.
TEST_F(MovObjectTest, TheCameraNeverChangesTheChecksum) {
    auto run = [&](bool withCamera) {
        rand_Seed(1, 7);
        rand_Seed(0, withCamera ? 99 : 3);
        DCB* a = Make(kTroop, 4.5f, 4.5f, 1);
        DCB* b = Make(kTroop, 6.5f, 20.5f, 2);
        EXPECT_TRUE(a && b);
        movfunc_SetMovementTarget(a, MOVETARGET_POINT, nullptr, 25, 9, 0);
        movfunc_SetMovementTarget(b, MOVETARGET_POINT, nullptr, 20, 25, 0);
        CameraInput in = {};
        if (withCamera) {
            DCB* cam = MakeCamera(10.5f, 10.5f);
            EXPECT_NE(cam, nullptr);
            movfunc_SetCameraMode(cam, 1);
            movfunc_SetCameraTarget(cam, a, 0, 0, 0);
            movfunc_StartShake(cam, 0.3f, 2000, 0);
            movfunc_SetCameraZoom(cam, 1.5f, 90, 1.0f);
            in.accepts = in.left = in.zoomOut = 1;
        }
        movfunc_SetCameraInput(&in);
        std::vector<uint32_t> sums;
        for (int f = 0; f < 120; f++) {
            RunFrames(1);
            sums.push_back(dcbs_ComputeChecksum());
        }
        sums.push_back(rand_GetState(1));
        EXPECT_NE(a->x, (int32_t)(4.5f * 65536.0f)) << "the units walked";
        return sums;
    };
    // Each run on a fresh ground: paths and cost layers keep their history.
    std::vector<uint32_t> plain = run(false);
    TearDown();
    SetUp();
    std::vector<uint32_t> steered = run(true);
    EXPECT_EQ(plain, steered);
    EXPECT_NE(dcbs_GetDCBByID(DCBS_ID_CAMERA), nullptr);
}
