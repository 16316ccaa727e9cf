// Model instances, the controls that play animations on them, and poses.
//
// A control plays one track group of an animation on one instance, from a
// start clock, with an optional fade in and fade out and a loop count (0
// loops forever). Its owner keeps a pointer to it, so the runtime frees a
// completed control only once the owner has said it no longer uses it
// (GrannyFreeControlOnceUnused); freeing every completed control behind the
// owner's back would leave the owner a dangling pointer.
//
// Each instance counts the changes to what its pose is sampled from (a
// control added or freed, a clock, a loop count, a completion or a fade
// changed): a caller that keeps a sampled pose keeps it while the count
// and its own inputs stand.
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "platform/granny/granny_internal.h"

// Plays animations on model instances and turns the blended result into bone matrices. A builder
// collects the start time, track group and instance, and GrannyEndControlledAnimation turns it
// into a control linked into the instance's ring. Clocks, loops and fades only alter fields of the
// control; its weight and local time are worked out when asked for. GrannySampleModelAnimations
// walks the ring to blend a local pose over the rest pose, and GrannyBuildWorldPose chains that
// pose down the skeleton into world and composite matrices.
struct granny_model_control_binding {
    granny_model_control_binding* prev;
    granny_model_control_binding* next;
    granny_control* control;  // null for an instance's list head
    granny_model_instance* instance;
    const granny_track_group* group;
    std::vector<int32_t> boneTracks;  // transform track per bone, -1 for none
};

struct granny_control {
    // Borrowed, not copied: the animation and its track groups must outlive the control, since
    // durations and curves are read from them at each sampling.
    const granny_animation* animation;
    float clock;
    float startClock;  // the clock at local time 0
    int32_t loopCount;
    bool completionCheck;
    // When set, completionClock replaces the end worked out from the loop count, even for a
    // control that loops forever.
    bool explicitCompletion;
    float completionClock;
    bool easeIn, easeOut;
    // These are values of clock, not local times, so moving startClock leaves the fades where they
    // are.
    float easeInStart, easeInEnd, easeOutStart, easeOutEnd;
    float easeInFrom;  // the weight the fade in starts from
    bool freeOnceUnused;
    // The ring node is part of the control, so linking needs no allocation and freeing the control
    // destroys the node with it.
    granny_model_control_binding binding;
};

struct granny_controlled_animation_builder {
    float startTime;
    const granny_animation* animation;
    // Starts at -1, which GrannyEndControlledAnimation refuses, so a builder without a target
    // never yields a control.
    int32_t trackGroup;
    granny_model_instance* instance;
};

struct granny_model_instance {
    const granny_model* model;
    // With no controls, head points to itself both ways. Neighbours in the ring are therefore
    // never null, and head doubles as the end marker for iteration.
    granny_model_control_binding head;  // the controls, a ring through head
    uint32_t changes;                   // see GrannyGetModelInstanceChanges
};

struct granny_local_pose {
    int32_t boneCount;
    granny_transform* transforms;
};

struct granny_world_pose {
    int32_t boneCount;
    float* world;  // 16 floats a bone, 16-byte aligned
    // Points into the block that world owns, so it must not be freed by itself.
    float* composite;
};

namespace {
constexpr float kForever = std::numeric_limits<float>::infinity();

// A null prev marks a node outside the ring, so unlinking it again does nothing.
void Unlink(granny_model_control_binding* b) {
    if (!b->prev) return;
    b->prev->next = b->next;
    b->next->prev = b->prev;
    b->prev = b->next = nullptr;
}

// A change to what the control's instance is posed from.
void Changed(granny_control* c) {
    if (c->binding.instance) c->binding.instance->changes++;
}

// The change is counted and the node unlinked first, because both steps read the binding that lies
// inside the memory being freed. The destructor is called by hand since the control was built with
// placement new, and it releases the boneTracks vector.
void FreeControlNow(granny_control* c) {
    Changed(c);
    Unlink(&c->binding);
    c->~granny_control();
    GRANNY_FREE(c);
}
}  // namespace

// ---- Instances ------------------------------------------------------------------------
granny_model_instance* GrannyInstantiateModel(const granny_model* Model) {
    if (!Model) return nullptr;
    void* memory = GRANNY_ALLOC(sizeof(granny_model_instance));
    if (!memory) return nullptr;
    auto* instance = new (memory) granny_model_instance{Model, {}, 0};
    // Closes the empty ring, so GrannyModelControlsBegin equals GrannyModelControlsEnd until a
    // control is added.
    instance->head.prev = instance->head.next = &instance->head;
    instance->head.instance = instance;
    return instance;
}

// Each FreeControlNow unlinks the first node, which moves head.next on until the ring is empty.
// The controls must go while the instance still exists, because freeing one writes to the
// instance's count and to its ring. Pointers that owners still hold to these controls are dead
// afterwards.
void GrannyFreeModelInstance(granny_model_instance* Instance) {
    if (!Instance) return;
    while (Instance->head.next != &Instance->head) FreeControlNow(Instance->head.next->control);
    Instance->~granny_model_instance();
    GRANNY_FREE(Instance);
}

const granny_model* GrannyGetSourceModel(const granny_model_instance* Instance) {
    return Instance ? Instance->model : nullptr;
}

const granny_skeleton* GrannyGetSourceSkeleton(const granny_model_instance* Instance) {
    return Instance && Instance->model ? Instance->model->Skeleton : nullptr;
}

// The first bone whose name matches wins. BoneIndex may be null for a mere test, and it is left
// untouched when the bone is not found.
bool GrannyFindBoneByName(const granny_skeleton* Skeleton, const char* BoneName, int32_t* BoneIndex) {
    if (!Skeleton || !BoneName) return false;
    for (int32_t i = 0; i < Skeleton->BoneCount; i++)
        if (Skeleton->Bones[i].Name && strcasecmp(Skeleton->Bones[i].Name, BoneName) == 0) {
            if (BoneIndex) *BoneIndex = i;
            return true;
        }
    return false;
}

// Gives every control in the ring the same clock. Controls already at that clock do not move the
// change count.
void GrannySetModelClock(granny_model_instance* Instance, float NewClock) {
    if (!Instance) return;
    for (auto* b = Instance->head.next; b != &Instance->head; b = b->next) GrannySetControlClock(b->control, NewClock);
}

// The count is unsigned and may wrap, so compare it for equality, not for order.
uint32_t GrannyGetModelInstanceChanges(const granny_model_instance* Instance) {
    return Instance ? Instance->changes : 0;
}

// Frees only controls that are complete and that GrannyFreeControlOnceUnused has released; a
// completed control still in its owner's hands stays in the ring at weight 0.
void GrannyFreeCompletedModelControls(granny_model_instance* Instance) {
    if (!Instance) return;
    for (auto* b = Instance->head.next; b != &Instance->head;) {
        granny_control* c = b->control;
        // Steps on before the free, because b lies inside the control that may go.
        b = b->next;
        if (c->freeOnceUnused && GrannyControlIsComplete(c)) FreeControlNow(c);
    }
}

// ---- Controls ---------------------------------------------------------------------------
granny_controlled_animation_builder* GrannyBeginControlledAnimation(float StartTime,
                                                                    const granny_animation* Animation) {
    if (!Animation) return nullptr;
    void* memory = GRANNY_ALLOC(sizeof(granny_controlled_animation_builder));
    if (!memory) return nullptr;
    return new (memory) granny_controlled_animation_builder{StartTime, Animation, -1, nullptr};
}

// Holds a single target: a second call replaces the first. The index is checked only in
// GrannyEndControlledAnimation.
void GrannySetTrackGroupTarget(granny_controlled_animation_builder* Builder, int32_t TrackGroupIndex,
                               granny_model_instance* Instance) {
    if (!Builder) return;
    Builder->trackGroup = TrackGroupIndex;
    Builder->instance = Instance;
}

// Uses up the builder whatever the outcome: it is copied and freed before the checks, so the
// caller must not touch it again even when null comes back.
granny_control* GrannyEndControlledAnimation(granny_controlled_animation_builder* Builder) {
    if (!Builder) return nullptr;
    granny_controlled_animation_builder b = *Builder;
    GRANNY_FREE(Builder);
    const granny_animation* a = b.animation;
    if (!b.instance || b.trackGroup < 0 || b.trackGroup >= a->TrackGroupCount || !a->TrackGroups[b.trackGroup])
        return nullptr;
    void* memory = GRANNY_ALLOC(sizeof(granny_control));
    if (!memory) return nullptr;
    auto* c = new (memory) granny_control{};
    c->animation = a;
    // Both clocks begin at the start time, so local time is 0 until the control's clock is moved.
    c->clock = c->startClock = b.startTime;
    c->loopCount = 1;
    c->completionCheck = true;
    c->binding.control = c;
    c->binding.instance = b.instance;
    c->binding.group = a->TrackGroups[b.trackGroup];
    // Bones find their tracks by name once, here.
    const granny_skeleton* s = GrannyGetSourceSkeleton(b.instance);
    int32_t bones = s ? s->BoneCount : 0;
    // Sized by the skeleton as it is now; the sampler treats a bone beyond the end of this table
    // like one without a track.
    c->binding.boneTracks.assign(bones, -1);
    for (int32_t i = 0; i < bones; i++)
        for (int32_t t = 0; t < c->binding.group->TransformTrackCount; t++) {
            const char* name = c->binding.group->TransformTracks[t].Name;
            // Names match without regard to case and the first matching track wins. A bone or
            // track without a name never matches, which leaves the bone at -1 and thus out of this
            // control's influence.
            if (name && s->Bones[i].Name && strcasecmp(name, s->Bones[i].Name) == 0) {
                c->binding.boneTracks[i] = t;
                break;
            }
        }
    // Inserting just before head appends at the tail, so the ring keeps the controls in the order
    // they were made.
    granny_model_control_binding* head = &b.instance->head;
    c->binding.prev = head->prev;
    c->binding.next = head;
    head->prev->next = &c->binding;
    head->prev = &c->binding;
    Changed(c);
    return c;
}

void GrannyFreeControl(granny_control* Control) {
    if (Control) FreeControlNow(Control);
}

// The caller gives up its pointer here, since the control may be freed at once. Otherwise it plays
// on until a GrannyFreeCompletedModelControls call finds it complete.
void GrannyFreeControlOnceUnused(granny_control* Control) {
    if (!Control) return;
    if (GrannyControlIsComplete(Control))
        FreeControlNow(Control);
    else
        Control->freeOnceUnused = true;
}

void GrannySetControlClock(granny_control* Control, float NewClock) {
    // An unchanged clock returns early, so the change count stands and a caller can go on using
    // its kept pose.
    if (!Control || Control->clock == NewClock) return;
    Control->clock = NewClock;
    Changed(Control);
}
float GrannyGetControlClock(const granny_control* Control) { return Control ? Control->clock : 0.0f; }

void GrannySetControlRawLocalClock(granny_control* Control, float LocalClock) {
    if (!Control) return;
    // Moves the start, not the clock: at clock 12, a local clock of 0.5 puts the start at 11.5. A
    // completion clock derived from the start moves with it, while an explicit one stays.
    Control->startClock = Control->clock - LocalClock;
    Changed(Control);
}
float GrannyGetControlRawLocalClock(const granny_control* Control) {
    return Control ? Control->clock - Control->startClock : 0.0f;
}

float GrannyGetControlLocalDuration(const granny_control* Control) {
    return Control ? Control->animation->Duration : 0.0f;
}

// Maps the raw local time into the animation. With duration 2 and 3 loops, t = 5 folds to 1, while
// t = 6 or later stays at 2, so a finished control holds its last frame instead of jumping back to
// the first. With loop count 0 the time folds without end, and times before the start give 0.
float GrannyGetControlClampedLocalClock(const granny_control* Control) {
    if (!Control) return 0.0f;
    float duration = Control->animation->Duration;
    float t = GrannyGetControlRawLocalClock(Control);
    if (duration <= 0) return 0.0f;
    if (t <= 0) return 0.0f;
    if (Control->loopCount > 0 && t >= duration * Control->loopCount) return duration;
    float folded = std::fmod(t, duration);
    return folded < 0 ? folded + duration : folded;
}

void GrannySetControlLoopCount(granny_control* Control, int32_t LoopCount) {
    if (!Control) return;
    // A negative count becomes 0, which means looping forever.
    Control->loopCount = std::max(0, LoopCount);
    Changed(Control);
}
int32_t GrannyGetControlLoopCount(const granny_control* Control) { return Control ? Control->loopCount : 0; }

void GrannySetControlCompletionCheckFlag(granny_control* Control, bool Check) {
    if (!Control) return;
    Control->completionCheck = Check;
    Changed(Control);
}
bool GrannyGetControlCompletionCheckFlag(const granny_control* Control) { return Control && Control->completionCheck; }

// Overrides the end that follows from the loop count and also works on an endless loop. A Clock at
// or before the control's present clock completes it at once.
void GrannyCompleteControlAt(granny_control* Control, float Clock) {
    if (!Control) return;
    Control->explicitCompletion = true;
    Control->completionClock = Clock;
    Control->completionCheck = true;
    Changed(Control);
}

// An explicit clock comes first, then infinity for an endless loop, which no finite clock reaches.
// Otherwise the end is start plus loops: start 10, duration 2 and 3 loops give 16.
float GrannyGetControlCompletionClock(const granny_control* Control) {
    if (!Control) return 0.0f;
    if (Control->explicitCompletion) return Control->completionClock;
    if (Control->loopCount == 0) return kForever;
    return Control->startClock + Control->animation->Duration * Control->loopCount;
}

// With the check flag off a control is never complete, whatever its clock, so it keeps its weight
// past its end.
bool GrannyControlIsComplete(const granny_control* Control) {
    return Control && Control->completionCheck && Control->clock >= GrannyGetControlCompletionClock(Control);
}

// The starting weight is taken before the fade fields are overwritten, because
// GrannyGetControlEffectiveWeight must still see the earlier fade. A negative duration counts as
// 0, which puts the control in at once.
float GrannyEaseControlIn(granny_control* Control, float Duration, bool FromCurrent) {
    if (!Control) return 0.0f;
    // From the current weight, or from nothing.
    Control->easeInFrom = FromCurrent ? GrannyGetControlEffectiveWeight(Control) : 0.0f;
    Control->easeIn = true;
    Control->easeInStart = Control->clock;
    Control->easeInEnd = Control->clock + std::max(0.0f, Duration);
    Changed(Control);
    return Control->easeInEnd;
}

// Fades out over clock time and leaves any fade in running; the two factors multiply in
// GrannyGetControlEffectiveWeight. The control is not completed by this, so an owner that wants it
// freed at the end can pass the returned clock to GrannyCompleteControlAt.
float GrannyEaseControlOut(granny_control* Control, float Duration) {
    if (!Control) return 0.0f;
    Control->easeOut = true;
    Control->easeOutStart = Control->clock;
    Control->easeOutEnd = Control->clock + std::max(0.0f, Duration);
    Changed(Control);
    return Control->easeOutEnd;
}

// Starts from 1, applies the fade in, multiplies by the fade out and drops to 0 on completion. A
// fade in from 0 between clocks 10 and 12 gives 0.25 at 10.5; a fade out half done at that moment
// makes it 0.125.
float GrannyGetControlEffectiveWeight(const granny_control* Control) {
    if (!Control) return 0.0f;
    float w = 1.0f;
    float t = Control->clock;
    if (Control->easeIn) {
        float from = Control->easeInFrom;
        // A fade of no length counts as finished already at its start. The division below is
        // reached only when the end lies after the start.
        if (t <= Control->easeInStart)
            w = Control->easeInEnd > Control->easeInStart ? from : 1.0f;
        else if (t < Control->easeInEnd)
            w = from + (1.0f - from) * (t - Control->easeInStart) / (Control->easeInEnd - Control->easeInStart);
    }
    if (Control->easeOut) {
        if (t >= Control->easeOutEnd)
            w = 0.0f;
        else if (t > Control->easeOutStart)
            w *= (Control->easeOutEnd - t) / (Control->easeOutEnd - Control->easeOutStart);
    }
    if (GrannyControlIsComplete(Control)) w = 0.0f;
    return w;
}

granny_model_control_binding* GrannyModelControlsBegin(granny_model_instance* Instance) {
    return Instance ? Instance->head.next : nullptr;
}
granny_model_control_binding* GrannyModelControlsNext(granny_model_control_binding* Binding) {
    return Binding ? Binding->next : nullptr;
}
granny_model_control_binding* GrannyModelControlsEnd(granny_model_instance* Instance) {
    return Instance ? &Instance->head : nullptr;
}
granny_control* GrannyGetControlFromBinding(granny_model_control_binding* Binding) {
    return Binding ? Binding->control : nullptr;
}

// ---- Poses --------------------------------------------------------------------------------
granny_local_pose* GrannyNewLocalPose(int32_t BoneCount) {
    if (BoneCount < 0) return nullptr;
    auto* pose = static_cast<granny_local_pose*>(GRANNY_ALLOC(sizeof(granny_local_pose)));
    if (!pose) return nullptr;
    pose->boneCount = BoneCount;
    // The extra element keeps the request above zero bytes for a pose without bones.
    pose->transforms = static_cast<granny_transform*>(GRANNY_ALLOC(sizeof(granny_transform) * (BoneCount + 1)));
    if (!pose->transforms) {
        GRANNY_FREE(pose);
        return nullptr;
    }
    for (int32_t i = 0; i < BoneCount; i++) GrannyMakeIdentity(&pose->transforms[i]);
    return pose;
}

void GrannyFreeLocalPose(granny_local_pose* Pose) {
    if (!Pose) return;
    GRANNY_FREE(Pose->transforms);
    GRANNY_FREE(Pose);
}

int32_t GrannyGetLocalPoseBoneCount(const granny_local_pose* Pose) { return Pose ? Pose->boneCount : 0; }

// The pointer leads into the pose itself, so writes through it change the pose and it dies with
// GrannyFreeLocalPose.
granny_transform* GrannyGetLocalPoseTransform(granny_local_pose* Pose, int32_t BoneIndex) {
    if (!Pose || BoneIndex < 0 || BoneIndex >= Pose->boneCount) return nullptr;
    return &Pose->transforms[BoneIndex];
}

granny_world_pose* GrannyNewWorldPose(int32_t BoneCount) {
    if (BoneCount < 0) return nullptr;
    auto* pose = static_cast<granny_world_pose*>(GRANNY_ALLOC(sizeof(granny_world_pose)));
    if (!pose) return nullptr;
    pose->boneCount = BoneCount;
    // One block serves both matrix arrays: 16 world and 16 composite floats a bone, with one spare
    // bone in each.
    pose->world = static_cast<float*>(GRANNY_ALLOC(sizeof(float) * 32 * (BoneCount + 1)));
    if (!pose->world) {
        GRANNY_FREE(pose);
        return nullptr;
    }
    // The composites start after the world matrices and their spare: for 3 bones at float 64, or
    // byte 256. The offset is a multiple of 64 bytes, so the composites keep the block's 16-byte
    // alignment.
    pose->composite = pose->world + 16 * (BoneCount + 1);
    for (int32_t i = 0; i < BoneCount; i++) {
        GrannyMakeIdentity4x4(pose->world + 16 * i);
        GrannyMakeIdentity4x4(pose->composite + 16 * i);
    }
    return pose;
}

void GrannyFreeWorldPose(granny_world_pose* Pose) {
    if (!Pose) return;
    // Releases the composites as well, as they share this block.
    GRANNY_FREE(Pose->world);
    GRANNY_FREE(Pose);
}

int32_t GrannyGetWorldPoseBoneCount(const granny_world_pose* Pose) { return Pose ? Pose->boneCount : 0; }

float* GrannyGetWorldPose4x4(granny_world_pose* Pose, int32_t BoneIndex) {
    if (!Pose || BoneIndex < 0 || BoneIndex >= Pose->boneCount) return nullptr;
    return Pose->world + 16 * BoneIndex;
}

float* GrannyGetWorldPoseComposite4x4(granny_world_pose* Pose, int32_t BoneIndex) {
    if (!Pose || BoneIndex < 0 || BoneIndex >= Pose->boneCount) return nullptr;
    return Pose->composite + 16 * BoneIndex;
}

float* GrannyGetWorldPoseComposite4x4Array(granny_world_pose* Pose) { return Pose ? Pose->composite : nullptr; }

namespace {

// The last knot found for one control's time: a track group's curves mostly
// share one knot array, so a control's bones need one search, not one a curve.
struct KnotCache {
    // The array's address and the knot count form the key. The time is not part of it, so a cache
    // serves one time only and has to start empty for each sampling.
    const float* knots = nullptr;
    int32_t count = 0;
    int32_t knot = 0;
    float alpha = 0;  // where the time lies between knot - 1 and knot
};

// A curve at t. A straight line between two keys is computed directly (the
// same arithmetic de Boor's evaluation does for degree 1), the rest through
// the sampling buffers.
void SampleCurve(const granny_curve& c, float t, bool loop, float* out, int32_t dimension, KnotCache* cache) {
    // A one-knot curve has to leave here: GrannyFindKnot gives 0 for it, and k - 1 below would
    // index before the array.
    if (c.Degree == 0 || c.KnotCount == 1) {
        memcpy(out, c.Controls, dimension * sizeof(float));
        return;
    }
    if (cache->knots != c.Knots || cache->count != c.KnotCount) {
        int32_t k = GrannyFindKnot(c.KnotCount, c.Knots, t);
        float low = c.Knots[k - 1], high = c.Knots[k];
        // Times outside the span stay on its nearer end, and two equal knots give alpha 0 instead
        // of a division by zero. Between knots 1 and 3, t = 1.5 gives alpha 0.25.
        float clamped = std::clamp(t, low, high);
        *cache = {c.Knots, c.KnotCount, k, high > low ? (clamped - low) / (high - low) : 0.0f};
    }
    int32_t k = cache->knot;
    if (c.Degree == 1) {
        const float alpha = cache->alpha;
        const float* a = c.Controls + static_cast<int64_t>(k - 1) * dimension;
        const float* b = a + dimension;
        if (dimension == 3) {
            for (int32_t e = 0; e < 3; e++) out[e] = (1 - alpha) * a[e] + alpha * b[e];
        } else if (dimension == 4) {
            for (int32_t e = 0; e < 4; e++) out[e] = (1 - alpha) * a[e] + alpha * b[e];
            // A straight blend of two unit quaternions is in general shorter than 1, so it is
            // brought back to unit length. Four dimensions are taken to mean a quaternion here and
            // in the spline call below.
            granny_Normalize(out, 4);
        } else {
            for (int32_t e = 0; e < dimension; e++) out[e] = (1 - alpha) * a[e] + alpha * b[e];
        }
        return;
    }
    // Sized for the largest curve, 6 knots and 4 controls of 16 floats. A higher degree or
    // dimension would overrun both buffers.
    float ti[2 * GrannyMaxCurveDegree], pi[(GrannyMaxCurveDegree + 1) * GrannyMaxCurveDimension];
    // A looping curve is its own neighbour on both sides, so the spline runs smoothly across the
    // seam.
    const granny_curve* around = loop ? &c : nullptr;
    GrannyConstructBSplineBuffers(dimension, around, &c, around, k, ti, pi);
    GrannySampleBSpline(c.Degree, dimension, dimension == 4, ti, pi, t, out);
}

// What every bone needs of a control, worked out once per sampling.
struct ActiveControl {
    const granny_model_control_binding* binding;
    float weight;
    float time;
    bool loop;
    // Belongs to one control because the cached knot depends on that control's time.
    KnotCache knots;
};

}  // namespace

// First gathers the controls that have weight, then blends them bone by bone. Each bone sums
// weighted samples from the controls with a track for it, fills a sum below 1 with the rest pose,
// and divides a larger sum out. Weights 0.5 and 0.25 leave 0.25 to the rest pose; two controls at
// weight 1 give their average.
void GrannySampleModelAnimations(granny_model_instance* Instance, int32_t FirstBone, int32_t BoneCount,
                                 granny_local_pose* Result) {
    const granny_skeleton* s = GrannyGetSourceSkeleton(Instance);
    if (!s || !Result) return;
    int32_t end = std::min({FirstBone + BoneCount, s->BoneCount, Result->boneCount});
    constexpr int kInline = 8;
    ActiveControl inlineControls[kInline];
    std::vector<ActiveControl> moreControls;
    ActiveControl* controls = inlineControls;
    int count = 0;
    for (auto* b = Instance->head.next; b != &Instance->head; b = b->next) {
        float w = GrannyGetControlEffectiveWeight(b->control);
        // Faded-out and completed controls drop out here. If none remain, every bone in the range
        // gets its rest transform.
        if (w <= 0) continue;
        ActiveControl a{b, w, GrannyGetControlClampedLocalClock(b->control), b->control->loopCount == 0, {}};
        // The ninth control moves the first eight from the stack to the vector, so up to eight
        // need no allocation.
        if (count == kInline) {
            moreControls.assign(inlineControls, inlineControls + kInline);
            controls = nullptr;
        }
        if (count >= kInline)
            moreControls.push_back(a);
        else
            inlineControls[count] = a;
        count++;
    }
    // Taken only after the loop, since push_back may move the vector's storage.
    if (count > kInline) controls = moreControls.data();
    for (int32_t bone = std::max(0, FirstBone); bone < end; bone++) {
        const granny_transform& rest = s->Bones[bone].LocalTransform;
        granny_transform& out = Result->transforms[bone];
        if (count == 1 && controls[0].weight == 1.0f) {
            // One control at full weight, the common case: its sample is the pose.
            ActiveControl& a = controls[0];
            const auto& tracks = a.binding->boneTracks;
            // The rest transform goes in first, so the parts without a curve, or the whole bone
            // when it has no track, keep their rest values.
            out = rest;
            if (bone >= static_cast<int32_t>(tracks.size()) || tracks[bone] < 0) continue;
            const granny_transform_track& track = a.binding->group->TransformTracks[tracks[bone]];
            if (track.PositionCurve.KnotCount) {
                SampleCurve(track.PositionCurve, a.time, a.loop, out.Position, 3, &a.knots);
                out.Flags |= GrannyHasPosition;
            }
            if (track.OrientationCurve.KnotCount) {
                SampleCurve(track.OrientationCurve, a.time, a.loop, out.Orientation, 4, &a.knots);
                out.Flags |= GrannyHasOrientation;
            }
            if (track.ScaleShearCurve.KnotCount) {
                SampleCurve(track.ScaleShearCurve, a.time, a.loop, &out.ScaleShear[0][0], 9, &a.knots);
                out.Flags |= GrannyHasScaleShear;
            }
            continue;
        }
        float weight = 0, position[3] = {}, orientation[4] = {}, shear[9] = {};
        uint32_t flags = rest.Flags;
        bool sampled = false;
        for (int c = 0; c < count; c++) {
            ActiveControl& a = controls[c];
            const auto& tracks = a.binding->boneTracks;
            if (bone >= static_cast<int32_t>(tracks.size()) || tracks[bone] < 0) continue;
            const granny_transform_track& track = a.binding->group->TransformTracks[tracks[bone]];
            float p[3], q[4], m[9];
            // Missing curves contribute the rest value at the control's full weight. Each sampled
            // control thus adds to all three parts, and one weight sum holds for position,
            // orientation and scale-shear alike.
            memcpy(p, rest.Position, sizeof p);
            memcpy(q, rest.Orientation, sizeof q);
            memcpy(m, rest.ScaleShear, sizeof m);
            if (track.PositionCurve.KnotCount) {
                SampleCurve(track.PositionCurve, a.time, a.loop, p, 3, &a.knots);
                flags |= GrannyHasPosition;
            }
            if (track.OrientationCurve.KnotCount) {
                SampleCurve(track.OrientationCurve, a.time, a.loop, q, 4, &a.knots);
                flags |= GrannyHasOrientation;
            }
            if (track.ScaleShearCurve.KnotCount) {
                SampleCurve(track.ScaleShearCurve, a.time, a.loop, m, 9, &a.knots);
                flags |= GrannyHasScaleShear;
            }
            // Quaternions blend in one hemisphere.
            float dot = q[0] * orientation[0] + q[1] * orientation[1] + q[2] * orientation[2] + q[3] * orientation[3];
            // q and -q are the same rotation, but summing opposite signs would cancel them. For
            // the first control the sum is still zero, so dot is 0 and the sign stays positive.
            float w = dot < 0 ? -a.weight : a.weight;
            for (int i = 0; i < 3; i++) position[i] += a.weight * p[i];
            for (int i = 0; i < 4; i++) orientation[i] += w * q[i];
            for (int i = 0; i < 9; i++) shear[i] += a.weight * m[i];
            // Counts only controls that have a track for this bone, so the sum can differ from
            // bone to bone.
            weight += a.weight;
            sampled = true;
        }
        if (!sampled) {
            out = rest;
            continue;
        }
        if (weight < 1) {
            float w = 1 - weight;
            float dot = rest.Orientation[0] * orientation[0] + rest.Orientation[1] * orientation[1] +
                        rest.Orientation[2] * orientation[2] + rest.Orientation[3] * orientation[3];
            // The rest orientation joins the hemisphere of the sum for the same reason as above.
            float sign = dot < 0 ? -1.0f : 1.0f;
            for (int i = 0; i < 3; i++) position[i] += w * rest.Position[i];
            for (int i = 0; i < 4; i++) orientation[i] += sign * w * rest.Orientation[i];
            for (int i = 0; i < 9; i++) shear[i] += w * (&rest.ScaleShear[0][0])[i];
            weight = 1;
        }
        out.Flags = flags;
        if (weight == 1.0f) {
            // One control at full weight: its sample as it is (already unit length).
            memcpy(out.Position, position, sizeof position);
            memcpy(out.Orientation, orientation, sizeof orientation);
            memcpy(out.ScaleShear, shear, sizeof shear);
            if (count > 1) granny_Normalize(out.Orientation, 4);
            continue;
        }
        // Reached only with a sum above 1. Position and scale-shear are divided by it, while
        // normalizing does that for the orientation.
        float inverse = 1.0f / weight;
        for (int i = 0; i < 3; i++) out.Position[i] = position[i] * inverse;
        memcpy(out.Orientation, orientation, sizeof orientation);
        granny_Normalize(out.Orientation, 4);
        for (int i = 0; i < 9; i++) (&out.ScaleShear[0][0])[i] = shear[i] * inverse;
    }
}

namespace {
// A x B where A's last column is (0, 0, 0, 1), as a local transform's is.
void AffineMultiply(float* r, const float* a, const float* b) {
    // Builds the product aside, so r may be the same matrix as a or b.
    float out[16];
    for (int row = 0; row < 3; row++) {
        const float x = a[4 * row], y = a[4 * row + 1], z = a[4 * row + 2];
        for (int c = 0; c < 4; c++) out[4 * row + c] = x * b[c] + y * b[4 + c] + z * b[8 + c];
    }
    const float x = a[12], y = a[13], z = a[14];
    // The fourth row of A ends in 1, so B's fourth row is added once; this carries B's translation
    // into the result.
    for (int c = 0; c < 4; c++) out[12 + c] = x * b[c] + y * b[4 + c] + z * b[8 + c] + b[12 + c];
    memcpy(r, out, sizeof out);
}
}  // namespace

// Goes through the bones in ascending order, since a bone needs its parent's world matrix
// finished. When FirstBone is above 0, the parents before it must already be in Result from an
// earlier call.
void GrannyBuildWorldPose(const granny_skeleton* Skeleton, int32_t FirstBone, int32_t BoneCount,
                          const granny_local_pose* LocalPose, const float* Offset4x4, granny_world_pose* Result) {
    if (!Skeleton || !Result) return;
    int32_t end = std::min({FirstBone + BoneCount, Skeleton->BoneCount, Result->boneCount});
    for (int32_t bone = std::max(0, FirstBone); bone < end; bone++) {
        const granny_bone& b = Skeleton->Bones[bone];
        const granny_transform* local =
            LocalPose && bone < LocalPose->boneCount ? &LocalPose->transforms[bone] : &b.LocalTransform;
        float m[16];
        GrannyBuildCompositeTransform4x4(local, m);
        float* world = Result->world + 16 * bone;
        // A parent index that is not earlier than the bone is treated like a root's, so a matrix
        // not yet built in this pass is never used as the parent.
        if (b.ParentIndex >= 0 && b.ParentIndex < bone)
            AffineMultiply(world, m, Result->world + 16 * b.ParentIndex);
        else if (Offset4x4)
            GrannyMatrixMultiply4x4(world, m, Offset4x4);
        else
            memcpy(world, m, sizeof m);
        const float* inverse = b.InverseWorld4x4;
        // Picks the cheaper product when the inverse's last column is (0, 0, 0, 1). The composite
        // undoes the rest placement and applies the posed one, so a bone standing in its rest
        // world gives the identity, up to rounding.
        if (inverse[3] == 0 && inverse[7] == 0 && inverse[11] == 0 && inverse[15] == 1)
            AffineMultiply(Result->composite + 16 * bone, inverse, world);
        else
            GrannyMatrixMultiply4x4(Result->composite + 16 * bone, inverse, world);
    }
}

// Scratch receives the sampled local pose and can be read afterwards. If it is null the sampling
// returns without work and the world pose is built from the rest transforms.
void GrannySampleModelAnimationsAccelerated(granny_model_instance* Instance, int32_t BoneCount, const float* Offset4x4,
                                            granny_local_pose* Scratch, granny_world_pose* Result) {
    const granny_skeleton* s = GrannyGetSourceSkeleton(Instance);
    if (!s) return;
    GrannySampleModelAnimations(Instance, 0, BoneCount, Scratch);
    GrannyBuildWorldPose(s, 0, BoneCount, Scratch, Offset4x4, Result);
}
