// Cameras of the renderer (see camera.h), and the engine-wide 4 x 4 matrix
// product.
//
// The field of view is never stored on its own: it is derived from the focal
// length and the vertical film aperture as a film camera's is, so that a
// camera track that animates the focal length and a caller that sets the
// field of view agree. 0.03937008 converts millimetres to inches.
#include "shared/render/camera.h"

#include <strings.h>

#include <cmath>
#include <cstring>

#include "platform/granny/granny.h"
#include "shared/core/allocator.h"
#include "shared/core/matrix.h"
#include "shared/core/str.h"
#include "shared/data/grnbridge.h"

namespace {

// Creates reference-counted cameras and drives them from an optional Granny transform track. Focal
// length and vertical aperture feed a cached field of view, which the lens setters refresh;
// setting the angle works backwards to the focal length. Binding an animation takes a reference on
// the resource and records the current pose as a base; each later update advances the track clock,
// samples the track and writes base plus offset into the camera. Once the clock reaches the
// animation's duration, the last pose stays and the reference is given up.
constexpr float kInchesPerMillimetre = 0.03937008f;
constexpr float kMillimetresPerInch = 25.4f;
constexpr double kPi = 3.14159265358979323846;

// Twice the angle whose tangent is half the aperture over the focal length, both in inches. An
// aperture of 1 inch with a focal length of 25.4 mm gives 2 * atan(0.5), about 53.13 degrees.
float camera_FieldOfViewFor(float focalLength, float verticalAperture) {
    return (float)(2.0 * atan(verticalAperture * 0.5 / (focalLength * kInchesPerMillimetre)) * 180.0 / kPi);
}

void camera_UpdateFieldOfView(Camera* camera) {
    camera->fieldOfView = camera_FieldOfViewFor(camera->focalLength, camera->verticalAperture);
}

// Radians to angle units (a full turn = 2^32), wrapping.
uint32_t camera_AngleUnits(float radians) {
    // Rounding to a signed 64-bit value first lets negative angles wrap when cut to 32 bits: minus
    // a quarter turn becomes -1073741824, stored as 0xC0000000.
    return (uint32_t)(int64_t)llround((double)radians / (2.0 * kPi) * 4294967296.0);
}

// Both pointers are cleared together because the track group belongs to the resource's animation,
// which may go away with the last reference. Does nothing further when no animation is bound.
void camera_DropAnimation(Camera* camera) {
    AnimationResource* resource = camera->animation;
    camera->animation = nullptr;
    camera->trackGroup = nullptr;
    if (!resource) return;
    if (--resource->refs <= 0 && resource->free) resource->free(resource);
}

// The track group's first transform track at a time, as a 4 x 4 matrix for
// column vectors (the runtime's composite, transposed); the flags say which
// parts the track holds.
uint32_t camera_SampleTrack(const granny_track_group* group, float time, float* m) {
    // Set first, so that a missing group or one without tracks leaves an identity matrix along
    // with flags of 0.
    matrix_Identity(m);
    if (!group || group->TransformTrackCount <= 0) return 0;
    granny_transform sample;
    GrannyMakeIdentity(&sample);
    grnbridge_SampleTransformCurves(time, &group->TransformTracks[0], false, &sample);
    float composite[16];
    GrannyBuildCompositeTransform4x4(&sample, composite);
    // The transpose moves the translation from the last row to the last column, elements 3, 7 and
    // 11, where camera_UpdateAnimation reads it.
    grnbridge_TransposeMatrix(m, composite);
    return sample.Flags;
}

// The time of the track's last key: the latest end of its curves.
float camera_TrackEnd(const granny_track_group* group) {
    if (!group || group->TransformTrackCount <= 0) return 0.0f;
    const granny_transform_track& t = group->TransformTracks[0];
    float end = 0.0f;
    // The three curves may differ in length, so the longest one decides.
    for (const granny_curve* c : {&t.PositionCurve, &t.OrientationCurve, &t.ScaleShearCurve})
        end = fmaxf(end, GrannyGetCurveDuration(c));
    return end;
}

}  // namespace

// Returns null when the allocation fails; otherwise the caller holds the one initial reference and
// gives it back with camera_Release.
Camera* camera_Create(const char* name, uintptr_t ownerKey, Allocator* allocator) {
    const char* tag = name ? name : "";
    if (!allocator) allocator = &allocator_Default;
    Camera* camera = (Camera*)allocator->alloc(allocator, sizeof(Camera), 0, tag);
    if (!camera) return nullptr;
    memset(camera, 0, sizeof(*camera));
    str_SafeCopy(camera->name, tag, sizeof(camera->name));
    camera->ownerKey = ownerKey;
    camera->position[3] = 1.0f;
    camera->trackBasePosition[3] = 1.0f;
    camera->nearPlane = CAMERA_DEFAULT_NEAR;
    camera->farPlane = CAMERA_DEFAULT_FAR;
    camera->focalLength = CAMERA_DEFAULT_FOCAL_LENGTH;
    camera->horizontalAperture = CAMERA_DEFAULT_HORIZONTAL_APERTURE;
    camera->verticalAperture = CAMERA_DEFAULT_VERTICAL_APERTURE;
    // Must follow the focal length and vertical aperture, since the angle is computed from both.
    camera_UpdateFieldOfView(camera);
    camera->refs = 1;
    // Remembered because camera_Release has to return the block to the allocator it came from.
    camera->allocator = allocator;
    return camera;
}

int camera_AddRef(Camera* camera) { return camera ? ++camera->refs : 0; }

// Returns the references left. At zero the camera gives up its animation reference before its own
// memory is freed.
int camera_Release(Camera* camera) {
    if (!camera) return 0;
    int refs = --camera->refs;
    if (refs > 0) return refs;
    camera_DropAnimation(camera);
    camera->allocator->free(camera->allocator, camera);
    return 0;
}

uintptr_t camera_GetOwnerKey(const Camera* camera) { return camera->ownerKey; }
const float* camera_GetPosition(const Camera* camera) { return camera->position; }

void camera_SetPosition(Camera* camera, float x, float y, float z, float w) {
    camera->position[0] = x;
    camera->position[1] = y;
    camera->position[2] = z;
    camera->position[3] = w;
}

// Hands back the old value, so a caller of the setters can restore it later.
static uint32_t camera_Swap(uint32_t* slot, uint32_t value) {
    uint32_t previous = *slot;
    *slot = value;
    return previous;
}

static float camera_Swap(float* slot, float value) {
    float previous = *slot;
    *slot = value;
    return previous;
}

uint32_t camera_SetRotationZ(Camera* camera, uint32_t angle) { return camera_Swap(&camera->angleZ, angle); }
uint32_t camera_SetRotationY(Camera* camera, uint32_t angle) { return camera_Swap(&camera->angleY, angle); }
uint32_t camera_SetRotationX(Camera* camera, uint32_t angle) { return camera_Swap(&camera->angleX, angle); }
uint32_t camera_GetRotationZ(const Camera* camera) { return camera->angleZ; }
uint32_t camera_GetRotationY(const Camera* camera) { return camera->angleY; }
uint32_t camera_GetRotationX(const Camera* camera) { return camera->angleX; }

float camera_SetNearPlane(Camera* camera, float distance) { return camera_Swap(&camera->nearPlane, distance); }
float camera_SetFarPlane(Camera* camera, float distance) { return camera_Swap(&camera->farPlane, distance); }
float camera_GetNearPlane(const Camera* camera) { return camera->nearPlane; }
float camera_GetFarPlane(const Camera* camera) { return camera->farPlane; }

float camera_SetFieldOfView(Camera* camera, float degrees) {
    float previous = camera->fieldOfView;
    camera->fieldOfView = degrees;
    // Inverse of camera_FieldOfViewFor: 53.13 degrees with a 1 inch aperture gives 0.5 / 0.5 = 1
    // inch, stored as 25.4 mm.
    camera->focalLength =
        (float)(camera->verticalAperture * 0.5 / tan(degrees * (1.0 / 180.0) * kPi * 0.5) * kMillimetresPerInch);
    return previous;
}

float camera_GetFieldOfView(const Camera* camera) { return camera->fieldOfView; }

float camera_SetFocalLength(Camera* camera, float millimetres) {
    float previous = camera_Swap(&camera->focalLength, millimetres);
    camera_UpdateFieldOfView(camera);
    return previous;
}

float camera_SetHorizontalFilmAperture(Camera* camera, float inches) {
    float previous = camera_Swap(&camera->horizontalAperture, inches);
    camera_UpdateFieldOfView(camera);
    return previous;
}

float camera_SetVerticalFilmAperture(Camera* camera, float inches) {
    float previous = camera_Swap(&camera->verticalAperture, inches);
    camera_UpdateFieldOfView(camera);
    return previous;
}

float camera_GetFocalLength(const Camera* camera) { return camera->focalLength; }
float camera_GetHorizontalFilmAperture(const Camera* camera) { return camera->horizontalAperture; }
float camera_GetVerticalFilmAperture(const Camera* camera) { return camera->verticalAperture; }

void camera_AdjustFocalLength(Camera* camera, float delta) {
    // A positive delta shortens the focal length and so widens the view.
    camera->focalLength -= delta;
    camera_UpdateFieldOfView(camera);
}

void camera_BindAnimation(Camera* camera, AnimationResource* resource) {
    // The old animation goes before the new one is checked, so a failed bind leaves the camera
    // with none.
    camera_DropAnimation(camera);
    if (!resource) return;
    int32_t index = -1;
    if (!resource->animation || !GrannyFindTrackGroupForModel(resource->animation, CAMERA_TRACK_GROUP_NAME, &index))
        return;
    camera->trackGroup = resource->animation->TrackGroups[index];
    camera->animation = resource;
    // The pose at this moment becomes the base that samples are added to; moving the camera by its
    // setters during playback does not shift the track.
    memcpy(camera->trackBasePosition, camera->position, sizeof(camera->position));
    camera->trackBaseAngles[0] = camera->angleZ;
    camera->trackBaseAngles[1] = camera->angleY;
    camera->trackBaseAngles[2] = camera->angleX;
    camera->trackTime = 0.0f;
    camera->trackPositionScale = CAMERA_TRACK_POSITION_SCALE;
    // Counted once the track group has been found, so the early returns leave the count alone;
    // camera_DropAnimation undoes it.
    resource->refs++;
}

const AnimationResource* camera_GetAnimation(const Camera* camera) { return camera->animation; }

/*
==================
camera_UpdateAnimation

The sampled orientation is added to the base angles; the sampled position,
turned by the base orientation (half a turn about z, as the tracks are
authored facing the other way), is scaled and added to the base position.
==================
*/
void camera_UpdateAnimation(Camera* camera, float seconds) {
    // A last time of zero means there is no earlier update to measure from, so that call just
    // records the time.
    if (camera->lastUpdateTime != 0.0f) camera->trackTime += seconds - camera->lastUpdateTime;
    camera->lastUpdateTime = seconds;
    if (!camera->animation) return;
    const granny_track_group* group = camera->trackGroup;
    bool ended = camera->trackTime >= camera->animation->duration;
    // Pulls an overshooting clock back to the last key, so that the final sample is the track's
    // end pose.
    if (ended) camera->trackTime = camera_TrackEnd(group);

    float sample[16];
    uint32_t parts = camera_SampleTrack(group, camera->trackTime, sample);
    const uint32_t* base = camera->trackBaseAngles;
    // A track without orientation leaves the camera's angles as they are. The angles are read here
    // because the product below overwrites the sample matrix.
    if (parts & GrannyHasOrientation) {
        float angles[4];
        matrix_GetAngles(angles, sample);
        // Unsigned addition wraps at a full turn: 0xC0000000 plus 0x80000000 gives 0x40000000, a
        // quarter turn.
        camera->angleZ = base[0] + camera_AngleUnits(angles[2]);
        camera->angleY = base[1] + camera_AngleUnits(angles[1]);
        camera->angleX = base[2] + camera_AngleUnits(angles[0]);
    }
    float rotation[16];
    // Built from the base angles, not the current ones, so the path keeps its direction while the
    // camera turns. 0x7FFFFFFF is one unit short of half a turn.
    matrix_FromAnglesXYZ(rotation, nullptr, base[0] + 0x7FFFFFFFu, 0u - base[1], 0u - base[2]);
    matrix_Multiply(sample, rotation, sample);
    if (parts & GrannyHasPosition) {
        // Reads the last column, now turned into the base's frame. With a base of 100, a scale of
        // 2 and a sample of 5, the coordinate becomes 110.
        for (int i = 0; i < 3; i++)
            camera->position[i] = camera->trackBasePosition[i] + camera->trackPositionScale * sample[4 * i + 3];
        camera->position[3] = 1.0f;
    }
    // Left until last because the sampling above still reads the track group through the resource.
    if (ended) camera_DropAnimation(camera);
}
