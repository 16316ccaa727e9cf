// Projectile, attachment and camera movement (see movobject.h).
//
// Projectiles and attached objects are part of the lockstep state: they use
// 16.16 positions, the fixed-point tables and no random numbers, and the
// points they leave from or stick to come from the owner's model at rest
// turned by its facing, never from a pose this machine happened to animate.
// The camera is different: each machine has its own, steered by its own
// keyboard and shaken by stream 0, so nothing here that touches a camera may
// write to another object.
#include "game/sim/movobject.h"

#include <cmath>
#include <cstring>

#include "game/sim/aifunc.h"
#include "game/sim/dcb.h"
#include "game/sim/dcbs.h"
#include "game/sim/imports.h"
#include "game/sim/movfunc.h"
#include "shared/core/bspline.h"
#include "shared/core/imath.h"
#include "shared/core/rand.h"
#include "shared/data/objdef.h"
#include "shared/world/modelquery.h"
#include "shared/world/terrain.h"
#include "shared/world/tmmodel.h"

namespace {
// One cell in 16.16 fixed point. Dividing a position by 65536.0f gives float cells again.
constexpr int32_t kOne = 65536;
// Angles spread a full turn over the 32 bits, so this is 90 degrees and sums wrap round without a
// range check.
constexpr uint32_t kQuarterTurn = 0x40000000u;
constexpr float kMaxZoom = 1.99f;
constexpr int kEdgePixels = 3;
}  // namespace

// The latest input, zero until the first call. The struct is copied but its track is a pointer, so
// the curve must outlive every camera step that reads it.
static struct { CameraInput input; } mob;

void movfunc_SetCameraInput(const CameraInput* input) {
    // Null clears the record: accepts becomes 0, which stops UserControl, and the track becomes
    // null, which sends TrackAt to its straight rise.
    if (input)
        mob.input = *input;
    else
        memset(&mob.input, 0, sizeof mob.input);
}

void movobject_Register(void) {
    // Registering fills a name the table already holds and adds none, so each string here must
    // match an entry in movfunc's table.
    movfunc_RegisterMovementFunction("AttachedDCB", movfunc_AttachedDCB);
    movfunc_RegisterMovementFunction("KSword", movfunc_KSword);
    movfunc_RegisterMovementFunction("OnHead", movfunc_OnHead);
    movfunc_RegisterMovementFunction("BbBTarget", movfunc_BbBTarget);
    movfunc_RegisterMovementFunction("Thrown", movfunc_Thrown);
    movfunc_RegisterMovementFunction("Tracking", movfunc_Tracking);
    movfunc_RegisterMovementFunction("StandardCamera", movfunc_StandardCamera);
}

// The link is kept as an ID and looked up at every step, so an owner whose slot has been emptied
// (kind 0) comes back as null instead of a stale pointer. ID 0 means no owner.
static DCB* OwnerOf(const DCB* r) {
    if (!r || !r->extra || r->extra->ownerID == 0) return nullptr;
    DCB* o = dcbs_GetDCBByID(r->extra->ownerID);
    return o && o->kind != 0 ? o : nullptr;
}

// Truncates toward zero, and the result must fit 32 bits, so values have to stay within about
// 32767 cells either way.
static int32_t Fixed(float v) { return (int32_t)(v * 65536.0f); }

int movfunc_GetRestBonePoint(const DCB* o, int bone, int32_t* x, int32_t* y, int32_t* z) {
    float rest[3];
    if (!o || bone < 0 || !modelquery_GetBoneRest(o->modelID, bone, rest)) return 0;
    // The rest point is scaled first, then turned about the vertical axis and added to the
    // object's place. The products of two 16.16 numbers need 64 bits before the shift. With a
    // quarter turn (s one, c zero) a point at (1, 0) ends at (0, 1). The outputs are written only
    // when 1 is returned.
    int32_t fx = Fixed(rest[0] * o->scale), fy = Fixed(rest[1] * o->scale), fz = Fixed(rest[2] * o->scale);
    int32_t s, c;
    imath_SinCos(o->facing, &s, &c);
    *x = o->x + (int32_t)(((int64_t)fx * c - (int64_t)fy * s) >> 16);
    *y = o->y + (int32_t)(((int64_t)fx * s + (int64_t)fy * c) >> 16);
    *z = o->z + fz;
    return 1;
}

/*
==============
Attached objects
==============
*/
void movfunc_AttachedDCB(DCB* r) {
    const DCB* o = OwnerOf(r);
    // Without a living owner the object stays where it last was.
    if (!o) return;
    r->x = o->x;
    r->y = o->y;
    r->z = o->z;
}

void movfunc_KSword(DCB* r) {
    const DCB* o = OwnerOf(r);
    if (!o) return;
    r->x = o->x;
    r->y = o->y;
    r->z = o->z + kOne;
}

void movfunc_OnHead(DCB* r) {
    const DCB* o = OwnerOf(r);
    if (!o) return;
    int32_t head[3];
    // The head bone is preferred. Without one, the height is estimated from the model's bounding
    // radius.
    if (dcbs_GetHeadBonePosition(o, head)) {
        r->x = head[0];
        r->y = head[1];
        r->z = head[2];
        return;
    }
    ModelBounds md;
    // Missing bounds or a zero radius count as 90 model units. With scale x scaleFactor at 0.01
    // that puts the object 0.9 + 0.5 = 1.4 cells above the owner's z.
    float radius = modelquery_GetBounds(o->modelID, &md) && md.radius != 0.0f ? md.radius : 90.0f;
    r->x = o->x;
    r->y = o->y;
    r->z = o->z + Fixed(o->scale * o->scaleFactor * radius + 0.5f);
}

void movfunc_BbBTarget(DCB* r) {
    const DCB* o = OwnerOf(r);
    if (!o || !r->extra) return;
    const DCBExtra* e = r->extra;
    // The fraction of life spent. A lifetime of 0 gives 0, which holds the effect on its owner.
    float a = e->lifetime > 0 ? (float)e->age / (float)e->lifetime : 0.0f;
    // Two full turns over the lifetime. Going through int64 lets the second turn wrap by dropping
    // the high bits: at a = 0.75 the value is 1.5 turns, which becomes half a turn.
    uint32_t angle = (uint32_t)(int64_t)(2.0 * (double)a * 4294967296.0);
    // A quarter turn ahead of the spoke, so the effect faces along its circle.
    r->facing = angle + kQuarterTurn;
    // The radius grows with age, which makes the circle a spiral: at a = 0.25 the effect is half a
    // turn round at a quarter of spiralRadius.
    int32_t radius = Fixed(a * e->spiralRadius);
    int32_t s, c;
    imath_SinCos(angle, &s, &c);
    r->x = o->x + (int32_t)(((int64_t)radius * c) >> 16);
    r->y = o->y + (int32_t)(((int64_t)radius * s) >> 16);
    // Needs the new x and y, so it comes last.
    r->z = terrain_GetHeightFixed(r->x, r->y, 0);
}

/*
==============
Projectiles
==============
*/
static void Hit(DCB* r) {
    // Ends a flight: the object is put on its ground-track point, z is left alone, and the AI
    // function hears of the hit. Both movers return right after this, so no step follows the
    // event.
    ProjectileState& p = r->extra->projectile;
    r->x = p.groundX;
    r->y = p.groundY;
    if (r->extra->aiFunc) r->extra->aiFunc(r, AIEVENT_PROJECTILE_HIT);
}

// Widens before subtracting, because a single cell is 65536 units and its square already overflows
// 32 bits. The result is in the same raw units as speed2.
static int64_t Distance2(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    int64_t dx = (int64_t)x2 - x1, dy = (int64_t)y2 - y1;
    return dx * dx + dy * dy;
}

// Facing 0 runs along +x. Only x and y move; height is the caller's business.
static void StepAlongFacing(DCB* r, int32_t speed) {
    int32_t s, c;
    imath_SinCos(r->facing, &s, &c);
    r->x += (int32_t)(((int64_t)speed * c) >> 16);
    r->y += (int32_t)(((int64_t)speed * s) >> 16);
}

// Place the projectile before calling this: the facing, flight time and arc are all worked out
// from its current x, y and z. Any earlier flight state is wiped.
void movfunc_LaunchProjectile(DCB* r, DCB* target, int32_t x, int32_t y) {
    if (!r || !r->extra || !r->def) return;
    ProjectileState& p = r->extra->projectile;
    memset(&p, 0, sizeof p);
    // The ground track starts at the launch point and is carried separately from r->x and r->y.
    // The hit tests use it.
    p.groundX = r->x;
    p.groundY = r->y;
    int32_t ax = x, ay = y, az;
    // The target's place is read once, and Thrown flies to that point even if the target moves on.
    // Tracking goes by targetID, so one launched at a bare point hits on its first step.
    if (target) {
        ax = target->x;
        ay = target->y;
        az = target->z;
        p.targetID = target->id;
    } else {
        az = terrain_GetHeightFixed(x, y, 0);
    }
    float var01 = r->def->var01;
    // Aims a little above the target's base: half a cell for a projectile without gravity, an
    // eighth of a cell for one with it.
    az += var01 == 0.0f ? kOne / 2 : kOne / 8;
    p.targetX = ax;
    p.targetY = ay;
    p.speed = r->def->speedFixed;
    // The square of one frame's step, so the movers can ask whether the goal is nearer than one
    // step without a square root.
    p.speed2 = (int64_t)p.speed * p.speed;
    r->facing = dcb_GetAngleBetween(r->x, r->y, ax, ay);
    int32_t s, c;
    imath_SinCos(r->facing, &s, &c);
    p.vx = (int32_t)(((int64_t)p.speed * c) >> 16);
    p.vy = (int32_t)(((int64_t)p.speed * s) >> 16);
    // Gravity in cells per second squared. Dividing by 50 x 50 turns it into a change per frame
    // each frame: var01 = 100 gives g = 10, or 0.004 cells, stored as 262.
    double g = 0.1 * (double)var01;
    p.gravityStep = (int32_t)(g / 2500.0 * 65536.0);
    double dx = ((double)ax - r->x) / 65536.0, dy = ((double)ay - r->y) / 65536.0;
    double d = std::sqrt(dx * dx + dy * dy);
    double v = 50.0 * (double)p.speed / 65536.0;
    double w = 0.0;
    // A target almost underfoot or a zero speed has no usable flight time, so the vertical speed
    // stays 0 and nothing is divided by zero.
    if (d >= 1.0 / 512.0 && v > 0.0) {
        double t = d / v;
        double dz = ((double)az - r->z) / 65536.0;
        // Rising by g t / 2 more than the straight line lands the arc on
        // the aim point after t; less would land it g t squared short.
        w = dz / t + g * t / 2.0;
    }
    // From cells per second to 16.16 cells per frame. For a level shot over 10 cells at 10 cells
    // per second with g = 10, t is 1 and w is 5, which is 0.1 cells per frame.
    p.verticalSpeed = (int32_t)(w / 50.0 * 65536.0);
}

void movfunc_Thrown(DCB* r) {
    if (!r || !r->extra) return;
    ProjectileState& p = r->extra->projectile;
    // Tested before moving, against the point fixed at launch, so the hit comes on the frame after
    // the step that brought the track within one step of it.
    if (Distance2(p.groundX, p.groundY, p.targetX, p.targetY) < p.speed2) {
        Hit(r);
        return;
    }
    p.verticalSpeed -= p.gravityStep;
    StepAlongFacing(r, p.speed);
    r->z += p.verticalSpeed;
    // The ground track uses the velocity fixed at launch while the object steps along its facing.
    // The two stay together only as long as nothing turns the projectile in flight.
    p.groundX += p.vx;
    p.groundY += p.vy;
    // The horizontal part goes first and the fall second. A falling projectile has a negative
    // verticalSpeed, so its pitch comes out positive, nose down.
    r->tiltX = imath_Atan2(p.speed, -p.verticalSpeed);
}

void movfunc_Tracking(DCB* r) {
    if (!r || !r->extra) return;
    ProjectileState& p = r->extra->projectile;
    // Looked up afresh each frame. If the target is gone, the flight ends where the ground track
    // stands.
    DCB* t = p.targetID ? dcbs_GetDCBByID(p.targetID) : nullptr;
    if (!t || t->kind == 0 || Distance2(p.groundX, p.groundY, t->x, t->y) < p.speed2) {
        Hit(r);
        return;
    }
    // Aims anew from the ground track at every step, so the vx and vy from launch play no part
    // here.
    r->facing = dcb_GetAngleBetween(p.groundX, p.groundY, t->x, t->y);
    r->tiltX = dcb_PitchToward(r, t->x, t->y, t->z + kOne / 2);
    int32_t s, c;
    imath_SinCos(r->facing, &s, &c);
    // The horizontal step takes the full speed whatever the pitch, and the vertical part is added
    // on top. Height therefore does not change how soon the ground track reaches the target.
    int32_t stepX = (int32_t)(((int64_t)p.speed * c) >> 16), stepY = (int32_t)(((int64_t)p.speed * s) >> 16);
    int32_t ps, pc;
    imath_SinCos(r->tiltX, &ps, &pc);
    r->x += stepX;
    r->y += stepY;
    r->z += (int32_t)(((int64_t)p.speed * ps) >> 16);
    p.groundX += stepX;
    p.groundY += stepY;
}

/*
==============
Camera controls
==============
*/
static bool IsCamera(const DCB* r) {
    // Accepts an object by its definition or by its movement function. The mode, position and
    // target setters use this test; zoom, tint, field of view and rotation require the definition
    // itself.
    return r && r->extra && r->def &&
           (r->def->id == OBJDEF_ID_MISSION_CAMERA || r->extra->moveFunc == movfunc_StandardCamera);
}

static bool IsCameraDef(const DCB* r) { return r && r->extra && r->def && r->def->id == OBJDEF_ID_MISSION_CAMERA; }

// 90 degrees gives 16384 x 65536, a quarter turn. Negative degrees wrap to the matching positive
// angle.
static uint32_t DegreesToAngle(int degrees) { return (uint32_t)(((int64_t)degrees * 65536 / 360) * 65536); }

static float AngleToDegrees(uint32_t angle) { return (float)((double)angle * 360.0 / 4294967296.0); }

// Starts a glide of value toward target; 0 frames applies at once.
static void Glide(CameraGlide* g, float* value, float target, float seconds) {
    // 50 frames a second, rounded down, so anything under 0.02 seconds applies at once.
    int32_t frames = (int32_t)(seconds * 50.0f);
    if (frames <= 0) {
        *value = target;
        // Stops a glide still running from an earlier call, which would otherwise pull the value
        // away again.
        g->frames = 0;
        return;
    }
    g->target = target;
    g->frames = frames;
    // An even share for each frame: from 10 to 20 in one second is 50 frames of 0.2. RunGlide adds
    // it 49 times and stores the target itself on the last frame.
    g->step = (target - *value) / (float)frames;
}

void movfunc_SetCameraMode(DCB* r, int mode) {
    if (!IsCamera(r)) return;
    CameraState& c = r->extra->camera;
    // Setting the current mode again changes nothing, so repeated calls do not reset the player's
    // view.
    if (c.mode == mode) return;
    c.mode = mode;
    // Entering the orbit mode looks at the spot the camera stood over, with a fixed zoom and
    // heading to start from.
    if (mode == 1) {
        c.lookX = (float)r->x / 65536.0f;
        c.lookY = (float)r->y / 65536.0f;
        c.zoom = 0.3f;
        c.heading = 0;
    }
}

void movfunc_SetCameraPosition(DCB* r, float x, float y, float z, float seconds) {
    if (!IsCamera(r)) return;
    CameraGlide* g = r->extra->camera.glides;
    // Glide works on float cells while the position is 16.16, so it is given copies to start from.
    float cur[3] = {(float)r->x / 65536.0f, (float)r->y / 65536.0f, (float)r->z / 65536.0f};
    const float target[3] = {x, y, z};
    for (int a = 0; a < 3; a++) Glide(&g[CAMERA_GLIDE_POS_X + a], &cur[a], target[a], seconds);
    // An immediate move only reached the copies, so it is written to the object here. All three
    // axes share the same seconds, so the x glide speaks for the others.
    if (g[CAMERA_GLIDE_POS_X].frames == 0) {
        r->x = Fixed(x);
        r->y = Fixed(y);
        r->z = Fixed(z);
    }
}

void movfunc_SetCameraTarget(DCB* r, DCB* object, float x, float y, float seconds) {
    if (!IsCamera(r)) return;
    CameraState& c = r->extra->camera;
    // An object takes precedence over the point: x, y and seconds are ignored, and running look
    // glides stop.
    if (object) {
        c.followID = object->id;
        c.glides[CAMERA_GLIDE_LOOK_X].frames = c.glides[CAMERA_GLIDE_LOOK_Y].frames = 0;
        return;
    }
    c.followID = 0;
    // The glide starts from the stored look point, which Orbit does not move while it follows an
    // object.
    Glide(&c.glides[CAMERA_GLIDE_LOOK_X], &c.lookX, x, seconds);
    Glide(&c.glides[CAMERA_GLIDE_LOOK_Y], &c.lookY, y, seconds);
}

void movfunc_SetCameraZoom(DCB* r, float zoom, int headingDegrees, float seconds) {
    if (!IsCameraDef(r)) return;
    CameraState& c = r->extra->camera;
    if (zoom < 0.0f) zoom = 0.0f;
    if (zoom > kMaxZoom) zoom = kMaxZoom;
    Glide(&c.glides[CAMERA_GLIDE_ZOOM], &c.zoom, zoom, seconds);
    // The heading cannot use Glide, because it is a wrapping angle and has to turn the short way
    // round.
    CameraGlide& h = c.glides[CAMERA_GLIDE_HEADING];
    int32_t frames = (int32_t)(seconds * 50.0f);
    if (frames <= 0) {
        c.heading = DegreesToAngle(headingDegrees);
        h.frames = 0;
        return;
    }
    // Brought into -180 to 180: from 350 degrees to 10 the difference is -340, which becomes a
    // turn of +20.
    float diff = (float)headingDegrees - AngleToDegrees(c.heading);
    while (diff > 180.0f) diff -= 360.0f;
    while (diff < -180.0f) diff += 360.0f;
    // The target is kept in degrees but the step in raw angle units per frame. RunGlides relies on
    // that split.
    h.target = (float)headingDegrees;
    h.frames = frames;
    h.step = diff / (float)frames * (4294967296.0f / 360.0f);
}

void movfunc_SetCameraTint(DCB* r, uint32_t argb, float seconds) {
    if (!IsCameraDef(r)) return;
    CameraState& c = r->extra->camera;
    // The colour changes at once and only the alpha glides: 0x80FF0000 stores 0xFF0000 and heads
    // for 128 / 255, about 0.5.
    c.tint = argb & 0xFFFFFFu;
    Glide(&c.glides[CAMERA_GLIDE_ALPHA], &c.tintAlpha, (float)(argb >> 24) / 255.0f, seconds);
}

void movfunc_SetCameraFieldOfView(DCB* r, float degrees, float seconds) {
    if (!IsCameraDef(r)) return;
    if (degrees < 10.0f) degrees = 10.0f;
    if (degrees > 180.0f) degrees = 180.0f;
    CameraState& c = r->extra->camera;
    Glide(&c.glides[CAMERA_GLIDE_FOV], &c.fieldOfView, degrees, seconds);
}

void movfunc_RotateCamera(DCB* r, uint32_t angle) {
    if (!IsCameraDef(r)) return;
    CameraState& c = r->extra->camera;
    // Mode 1 turns the heading, since Orbit rebuilds the facing from it at every step. Modes other
    // than 0 and 1 ignore the call.
    if (c.mode == 0)
        r->facing += angle;
    else if (c.mode == 1)
        c.heading += angle;
}

void movfunc_StartShake(DCB* r, float amplitude, int milliseconds, uint32_t axisSwitches) {
    if (!r || !r->extra) return;
    DCBExtra* e = r->extra;
    // Only a fresh shake starts from zero. Restarting during a shake keeps the present offset, so
    // the picture does not jump.
    if (e->shakeDuration == 0) e->shakeOffset[0] = e->shakeOffset[1] = e->shakeOffset[2] = 0;
    e->shakeAmplitude = amplitude;
    // 500 milliseconds make 25 frames. Under 20 milliseconds gives 0, which UpdateShake takes as
    // no shake.
    e->shakeDuration = milliseconds * 50 / 1000;
    e->shakeDone = 0;
    e->shakeAxes = axisSwitches;
}

void movfunc_UpdateShake(DCB* r) {
    if (!r || !r->extra || r->extra->shakeDuration == 0) return;
    DCBExtra* e = r->extra;
    if (e->shakeDone < e->shakeDuration) {
        e->shakeDone++;
        // Fades in a straight line: of 25 frames the fifth has 0.8 of the amplitude and the last
        // has none.
        float amplitude = (1.0f - (float)e->shakeDone / (float)e->shakeDuration) * e->shakeAmplitude;
        for (int a = 0; a < 3; a++) {
            // A set bit switches its axis off: 4 keeps z still. A skipped axis draws no random
            // number.
            if (e->shakeAxes & (1u << a)) continue;
            float f = (float)rand_Rand(0) / 65536.0f;
            // Each draw is added to the offset so far, so the shake wanders instead of jumping
            // about a fixed centre.
            e->shakeOffset[a] += Fixed((2.0f * f - 1.0f) * amplitude);
        }
        return;
    }
    // One frame after the last draw the offset is dropped and the duration of 0 marks the shake as
    // over.
    e->shakeDuration = 0;
    e->shakeOffset[0] = e->shakeOffset[1] = e->shakeOffset[2] = 0;
}

/*
==============
The camera step
==============
*/
static void UserControl(DCB* r) {
    const CameraInput& in = mob.input;
    if (!(r->flags & DCBF_USER_CAMERA) || !in.accepts) return;
    CameraState& c = r->extra->camera;
    // Opposite keys held together cancel out.
    int forward = in.up - in.down, across = in.right - in.left;
    if (in.pointerScrolls && in.screenWidth > 0 && in.screenHeight > 0) {
        // The pointer counts within three pixels of an edge: on a screen 800 wide, from x = 796
        // rightwards.
        if (in.pointerY <= kEdgePixels) forward++;
        if (in.pointerY >= in.screenHeight - 1 - kEdgePixels) forward--;
        if (in.pointerX <= kEdgePixels) across--;
        if (in.pointerX >= in.screenWidth - 1 - kEdgePixels) across++;
    }
    // Pace falls as zoom rises: the full definition speed at zoom 0, half of it at 0.5.
    float pace = (r->def ? r->def->speed : 0.0f) / (2.0f * c.zoom + 1.0f);
    // A setting of 10 leaves the pace as it is and 20 doubles it; 0 skips the factor.
    if (in.scrollSpeed != 0.0f) pace *= 0.1f * in.scrollSpeed;
    if (in.slow) pace *= 0.25f;
    double h = (double)c.heading * (2.0 * M_PI / 4294967296.0);
    float hx = (float)std::cos(h), hy = (float)std::sin(h);
    // A key and the screen edge can add up to 2, so the sum is cut back to one step.
    if (forward > 0) forward = 1;
    if (forward < 0) forward = -1;
    if (across > 0) across = 1;
    if (across < 0) across = -1;
    // The camera faces a quarter turn past its heading: up runs the way it
    // faces (up the screen) and right a quarter turn clockwise of that,
    // which is the heading itself (taken literally, up along the heading
    // moved the view sideways and right moved it backwards).
    c.lookX += pace * (-(float)forward * hy + (float)across * hx);
    c.lookY += pace * ((float)forward * hx + (float)across * hy);
    if (in.zoomIn) c.zoom = c.zoom + 0.01f > kMaxZoom ? kMaxZoom : c.zoom + 0.01f;
    if (in.zoomOut) c.zoom = c.zoom - 0.01f < 0.0f ? 0.0f : c.zoom - 0.01f;
    // Keeps the look point inside the playable area after keys and edges have moved it. Only the
    // first two values matter.
    const float point[4] = {c.lookX, c.lookY, 0.0f, 0.0f};
    float clamped[4];
    terrain_ClampToPlayableArea(clamped, point);
    c.lookX = clamped[0];
    c.lookY = clamped[1];
}

static uint32_t PitchOf(float horizontal, float down) {
    // The factor of 256 keeps fractions of a cell in the integer arguments; it scales both sides,
    // so the angle is unchanged.
    return imath_Atan2((int32_t)(horizontal * 256.0f), (int32_t)(down * 256.0f));
}

// The track by zoom: camera distance, camera height, look-at height. The
// interface's least form has no track; a straight rise stands in for it.
static void TrackAt(float zoom, float out[3]) {
    const BSpline* track = mob.input.track;
    if (track && track->count > 0) {
        float end = bspline_GetEnd(track);
        // Holds the zoom within the curve, because the zoom limit and the curve's end are set
        // independently.
        float u = zoom < 0.0f ? 0.0f : zoom > end ? end : zoom;
        float p[4];
        bspline_EvalPosition(track, u, p);
        out[0] = p[0];
        out[1] = p[1];
        out[2] = p[2];
        return;
    }
    // At zoom 1 this stands 16 cells back and 16 up, looking down at 45 degrees.
    out[0] = 6.0f + 10.0f * zoom;
    out[1] = 4.0f + 12.0f * zoom;
    out[2] = 0.0f;
}

static void Orbit(DCB* r, const DCB* followed) {
    CameraState& c = r->extra->camera;
    float track[3];
    TrackAt(c.zoom, track);
    float lx = followed ? (float)followed->x / 65536.0f : c.lookX;
    float ly = followed ? (float)followed->y / 65536.0f : c.lookY;
    // The camera stands behind the look point along its own facing. Heading 0 faces +y, which
    // places it track[0] cells toward -y from that point.
    r->facing = c.heading + kQuarterTurn;
    double f = (double)r->facing * (2.0 * M_PI / 4294967296.0);
    r->x = Fixed(lx - track[0] * (float)std::cos(f));
    r->y = Fixed(ly - track[0] * (float)std::sin(f));
    // Pitch as in mode 0 and the projectiles: positive looks down. The
    // camera stands track[1] above the hull and looks at track[2] above it.
    r->tiltX = PitchOf(track[0], track[1] - track[2]);
    // The height comes from the hull under the look point, not under the camera.
    int32_t z = terrain_GetHullHeightFixed(Fixed(lx), Fixed(ly)) + Fixed(track[1]);
    // Uses the new x and y, so it must follow them. It keeps the camera at least two cells above
    // the ground beneath it.
    int32_t floor = terrain_GetHeightFixed(r->x, r->y, 0) + 2 * kOne;
    r->z = z < floor ? floor : z;
}

static void RunGlide(CameraGlide* g, float* value) {
    if (g->frames <= 0) return;
    // The last frame stores the target itself, which removes the rounding that the added steps
    // gathered.
    if (--g->frames == 0)
        *value = g->target;
    else
        *value += g->step;
}

static void RunGlides(DCB* r) {
    CameraState& c = r->extra->camera;
    RunGlide(&c.glides[CAMERA_GLIDE_ALPHA], &c.tintAlpha);
    RunGlide(&c.glides[CAMERA_GLIDE_FOV], &c.fieldOfView);
    RunGlide(&c.glides[CAMERA_GLIDE_LOOK_X], &c.lookX);
    RunGlide(&c.glides[CAMERA_GLIDE_LOOK_Y], &c.lookY);
    RunGlide(&c.glides[CAMERA_GLIDE_ZOOM], &c.zoom);
    CameraGlide& h = c.glides[CAMERA_GLIDE_HEADING];
    // The same countdown in angle units. Going through int32 lets a negative step wrap and turn
    // the heading backwards.
    if (h.frames > 0) {
        if (--h.frames == 0)
            c.heading = DegreesToAngle((int)h.target);
        else
            c.heading += (uint32_t)(int32_t)h.step;
    }
    for (int a = 0; a < 3; a++) {
        CameraGlide& g = c.glides[CAMERA_GLIDE_POS_X + a];
        int32_t* axis = a == 0 ? &r->x : a == 1 ? &r->y : &r->z;
        float v = (float)*axis / 65536.0f;
        // An axis without a glide is left untouched, so its 16.16 value does not lose low bits on
        // a trip through float.
        if (g.frames <= 0) continue;
        RunGlide(&g, &v);
        *axis = Fixed(v);
    }
}

void movfunc_StandardCamera(DCB* r) {
    if (!r || !r->extra) return;
    // A camera other than the main one moves only while a cinematic runs.
    if (r->id != DCBS_ID_CAMERA && !simimports_Get()->inCinematic()) return;
    UserControl(r);
    CameraState& c = r->extra->camera;
    DCB* followed = c.followID ? dcbs_GetDCBByID(c.followID) : nullptr;
    if (followed && followed->kind == 0) followed = nullptr;
    switch (c.mode) {
    case 0: {
        if (!followed) return;
        r->facing = dcb_GetAngleBetween(r->x, r->y, followed->x, followed->y);
        float dx = (float)(followed->x - r->x) / 65536.0f, dy = (float)(followed->y - r->y) / 65536.0f;
        float dz = (float)(followed->z - r->z) / 65536.0f;
        // Minus dz is how far the object lies below the camera, so looking down gives a positive
        // pitch.
        r->tiltX = PitchOf(std::sqrt(dx * dx + dy * dy), -dz);
        break;
    }
    case 1: Orbit(r, followed); break;
    case 2:
        // Mode 2 rides the object, half a cell above its position and with its orientation.
        // Without an object it holds still.
        if (followed) {
            r->x = followed->x;
            r->y = followed->y;
            r->z = followed->z + kOne / 2;
            r->facing = followed->facing;
            r->tiltX = followed->tiltX;
            r->tiltY = followed->tiltY;
        }
        break;
    default: break;
    }
    // Runs after the mode has placed the camera, so in mode 1 a change to the look point, zoom or
    // heading shows on the next step.
    RunGlides(r);
    movfunc_UpdateShake(r);
}
