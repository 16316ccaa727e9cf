// Movement of the objects that do not walk: projectiles flying a ballistic
// arc ("Thrown") or homing ("Tracking"), objects glued to an owner
// ("AttachedDCB", "KSword", "OnHead"), the effect that spirals around its
// owner ("BbBTarget") and the camera ("StandardCamera"), with the camera
// controls the interface and the mission scripts call. Projectiles and
// attachments are deterministic and draw no random numbers; the camera is
// this machine's own and may read the keyboard and stream 0.
#pragma once
#include <cstdint>

#include "game/sim/simint.h"

struct BSpline;

// What the interface hands the camera each frame (its least form hands
// nothing: no keys, no pointer). Keys are 1 while held.
struct CameraInput {
    int32_t accepts;  // the interface takes camera input now
    int32_t up, down, left, right, slow, zoomIn, zoomOut;
    int32_t pointerScrolls;  // the pointer mode allows edge scrolling
    int32_t pointerX, pointerY, screenWidth, screenHeight;
    float scrollSpeed;     // the player profile's; 0 leaves the pace alone
    const BSpline* track;  // by zoom: x distance, y height, z look-at height
};

// Registers the movement functions under their names (from movfunc_Init).
void movobject_Register(void);
// The input the next camera steps read; null for none. The record is copied.
void movfunc_SetCameraInput(const CameraInput* input);

void movfunc_AttachedDCB(DCB* object);
void movfunc_KSword(DCB* object);
void movfunc_OnHead(DCB* object);
void movfunc_BbBTarget(DCB* effect);
void movfunc_Thrown(DCB* projectile);
void movfunc_Tracking(DCB* projectile);
void movfunc_StandardCamera(DCB* camera);

// Aims a new projectile at the target object, or at the cell point (x, y)
// (16.16) on the ground when there is none.
void movfunc_LaunchProjectile(DCB* projectile, DCB* target, int32_t x, int32_t y);
// The point of a bone of the object's model at rest, scaled and turned by
// the object's facing (16.16); 0 without that bone.
int movfunc_GetRestBonePoint(const DCB* object, int bone, int32_t* x, int32_t* y, int32_t* z);

// Camera controls; seconds 0 apply at once, otherwise the value glides over
// seconds x 50 frames. Objects that are not cameras are left alone.
void movfunc_SetCameraMode(DCB* camera, int mode);
void movfunc_SetCameraPosition(DCB* camera, float x, float y, float z, float seconds);
void movfunc_SetCameraTarget(DCB* camera, DCB* object, float x, float y, float seconds);
void movfunc_SetCameraZoom(DCB* camera, float zoom, int headingDegrees, float seconds);
void movfunc_SetCameraTint(DCB* camera, uint32_t argb, float seconds);
void movfunc_SetCameraFieldOfView(DCB* camera, float degrees, float seconds);
void movfunc_RotateCamera(DCB* camera, uint32_t angle);
// Any object; the camera's shake runs in its movement step.
void movfunc_StartShake(DCB* object, float amplitude, int milliseconds, uint32_t axisSwitches);
// One frame of an object's shake (stream 0: it only moves what is drawn).
void movfunc_UpdateShake(DCB* object);
