// Cameras: small reference-counted records of a viewer's position, three
// rotation angles, clip distances and a film-camera description (focal length
// and film apertures) from which the vertical field of view follows. Scenes
// keep lists of cameras, views are built from one, and a camera can follow
// the "camera1" track group of an animation. Main thread only.
#pragma once
#include <cstdint>

struct Allocator;
struct granny_animation;
struct granny_track_group;

constexpr int CAMERA_NAME_SIZE = 32;
constexpr float CAMERA_DEFAULT_FOCAL_LENGTH = 40.779f;       // millimetres
constexpr float CAMERA_DEFAULT_HORIZONTAL_APERTURE = 1.33f;  // inches
constexpr float CAMERA_DEFAULT_VERTICAL_APERTURE = 1.0f;
constexpr float CAMERA_DEFAULT_NEAR = 1.0f;
constexpr float CAMERA_DEFAULT_FAR = 100.0f;
constexpr float CAMERA_TRACK_POSITION_SCALE = 0.6f;
constexpr const char* CAMERA_TRACK_GROUP_NAME = "camera1";

// The animation a camera follows: the owner's record of one loaded
// animation (its reference count and free function stay the owner's), seen
// here without the higher layers that own it. A camera follows the
// animation's "camera1" track group and holds one reference while bound.
struct AnimationResource {
    int32_t refs;
    float duration;  // seconds
    const granny_animation* animation;
    void (*free)(AnimationResource* resource);
};

struct Camera {
    char name[CAMERA_NAME_SIZE];
    uintptr_t ownerKey;  // scenes find cameras by it
    float fieldOfView;   // degrees, vertical
    float position[4];
    float trackBasePosition[4];
    uint32_t trackBaseAngles[3];  // z, y, x
    uint32_t angleZ, angleY, angleX;
    float nearPlane, farPlane;
    float focalLength;         // millimetres
    float horizontalAperture;  // inches
    float verticalAperture;
    AnimationResource* animation;
    const granny_track_group* trackGroup;
    float trackPositionScale;
    float lastUpdateTime, trackTime;  // seconds
    int32_t refs;
    Allocator* allocator;
};

// One reference; null when the allocator refuses (null: the default
// allocator). The name is cut to 31 characters.
Camera* camera_Create(const char* name, uintptr_t ownerKey, Allocator* allocator);
int camera_AddRef(Camera* camera);
// The new count; at zero the camera is unbound and freed. Null gives 0.
int camera_Release(Camera* camera);

uintptr_t camera_GetOwnerKey(const Camera* camera);
const float* camera_GetPosition(const Camera* camera);  // x, y, z, w
void camera_SetPosition(Camera* camera, float x, float y, float z, float w);

// Angles in units of a full turn = 2^32; the setters answer the previous angle.
uint32_t camera_SetRotationZ(Camera* camera, uint32_t angle);
uint32_t camera_SetRotationY(Camera* camera, uint32_t angle);
uint32_t camera_SetRotationX(Camera* camera, uint32_t angle);
uint32_t camera_GetRotationZ(const Camera* camera);
uint32_t camera_GetRotationY(const Camera* camera);
uint32_t camera_GetRotationX(const Camera* camera);

float camera_SetNearPlane(Camera* camera, float distance);  // previous value
float camera_SetFarPlane(Camera* camera, float distance);
float camera_GetNearPlane(const Camera* camera);
float camera_GetFarPlane(const Camera* camera);

// The field of view and the focal length follow each other through the
// vertical aperture; the horizontal aperture does not enter the field of view.
float camera_SetFieldOfView(Camera* camera, float degrees);  // previous fov
float camera_GetFieldOfView(const Camera* camera);
float camera_SetFocalLength(Camera* camera, float millimetres);  // previous value
float camera_SetHorizontalFilmAperture(Camera* camera, float inches);
float camera_SetVerticalFilmAperture(Camera* camera, float inches);
float camera_GetFocalLength(const Camera* camera);
float camera_GetHorizontalFilmAperture(const Camera* camera);
float camera_GetVerticalFilmAperture(const Camera* camera);
void camera_AdjustFocalLength(Camera* camera, float delta);  // focal length minus delta

// Binds the resource's "camera1" track group (null, or a resource without
// one, leaves the camera unbound); the current position and angles become
// the track's base.
void camera_BindAnimation(Camera* camera, AnimationResource* resource);
const AnimationResource* camera_GetAnimation(const Camera* camera);  // null when unbound
// Advances the track by the time since the last update and follows it; at the
// end of the track the camera stays at the last key and unbinds.
void camera_UpdateAnimation(Camera* camera, float seconds);
