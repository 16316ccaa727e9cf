// Animations and their controls. An animation file ("animations\<name>.gr2")
// holds one animation that every model naming it shares: the shared list
// loads each once and keeps it, reference-counted, until a purge finds it
// held by the list alone. A control plays one animation on one model
// instance, fading from what played before; a float control drives a float
// array from a curve. Main thread only.
#pragma once
#include <cstdint>

#include "platform/granny/granny.h"
#include "shared/core/allocator.h"
#include "shared/core/objalloc.h"
#include "shared/data/grnfile.h"

constexpr int ANIM_NAME_SIZE = 64;   // 63 characters and the end
constexpr int ANIM_SLOT_COUNT = 37;  // slots 0 .. 36
constexpr int ANIM_FIRST_ATTACK_SLOT = 20;
constexpr int ANIM_LAYER_COUNT = 4;
constexpr int ANIM_MAX_BONES = 100;  // the bone map's size
constexpr int ANIM_LIST_SIZE = 400;
constexpr uint32_t ANIM_ATTACH_INHERITS = 0x4;  // an attachment plays its parent's slots

// One shared animation: the file holding it and the animation in that file.
struct Anim {
    char name[ANIM_NAME_SIZE];  // the file name without folder and extension: the list key
    Allocator* allocator;
    GrnFile* file;  // one reference
    granny_animation* animation;
    int32_t refcount;
};

struct AnimLayer {
    Anim* anim;  // referenced
    granny_control* control;
    granny_track_group* trackGroup;
    int32_t boneTrack[ANIM_MAX_BONES];  // per skeleton bone: its transform track, -1 when none
    float weight;
};

// The playing state of one animation on one model instance. Only layer 0 is
// filled; the others are carried and cleaned up.
struct AnimControl {
    int32_t slot;
    AnimLayer layers[ANIM_LAYER_COUNT];
    Allocator* allocator;
};

struct AnimControlTimes {
    float clock;     // the clamped local clock
    float duration;  // the local duration in seconds
    int32_t loopsForever;
};

// What playing works on in a rendered model instance: its runtime instance,
// its current control, the animation bound to each slot by its model data
// (null entries: none bound) and its attachments.
struct AnimTarget;
struct AnimAttachment {
    AnimTarget* sub;  // the attached instance, or null
    uint32_t flags;   // ANIM_ATTACH_INHERITS passes slot plays on
};
struct AnimTarget {
    granny_model_instance* instance;
    AnimControl* control;
    Anim* const* slots;  // ANIM_SLOT_COUNT entries, or null
    int32_t attachmentCount;
    const AnimAttachment* attachments;
};

struct FloatControl {
    float* target;  // the curve's dimension of floats
    const granny_curve* curve;
    float lastTime;
    float localTime;
    Allocator* allocator;
};

Anim* animres_Load(const char* name, ObjectAlloc* pool);
Anim* animres_CreateFromFile(const char* trackGroupName, GrnFile* file, Allocator* allocator);
int animres_AddRef(Anim* anim);
int animres_Release(Anim* anim);  // the new count

int animcontrol_Init(void);  // 1
void animcontrol_Shutdown(void);
// Where new controls take their start time: the model manager's animation
// clock, which it hands in when it starts (null: time 0). Kept over a
// shutdown.
void animcontrol_SetClock(float (*clock)(void));
// A reference for the caller (release it with animres_Release), or null when
// the file is missing or holds other than one animation.
Anim* animcontrol_GetAnimation(const char* name);
Anim* animcontrol_FindAnimation(const char* name);  // with an added reference, or null
bool animcontrol_AddAnimation(Anim* anim);
void animcontrol_RemoveAnimation(Anim* anim);
void animcontrol_PurgeUnused(void);
void animcontrol_ReleaseAll(void);
int animcontrol_GetListCount(void);

const char* animcontrol_GetAnimSlotName(int slot);  // "None" outside 0..36
const char* animcontrol_GetCurrentAnimName(const AnimTarget* target);
int animcontrol_GetAttackSlot(int attackKind);

// 0 when started, 1 when not (and then the current control stays). A
// negative phase starts at a random point: a choice of display only, the
// duration and the clock are the same whatever it is.
int animcontrol_PlayAnimSlot(int slot, AnimTarget* target, float phase, float ease);
int animcontrol_PlayAnimation(Anim* anim, AnimTarget* target, float phase, float ease, int slot);

AnimControl* animcontrol_CreateControl(granny_model_instance* instance, Anim* anim, float clock, int slot,
                                       ObjectAlloc* pool);
AnimControl* animcontrol_CreateControlForInstance(AnimTarget* target, Anim* anim, float clock, int slot,
                                                  ObjectAlloc* pool);
int animcontrol_DestroyControl(AnimControl* control);                                  // 0
int animcontrol_GetControlTimes(const AnimControl* control, AnimControlTimes* times);  // 1
float animcontrol_SampleBoneCurve(const AnimControl* control, int bone);
ObjectAlloc* animcontrol_GetControlPool(void);
ObjectAlloc* animcontrol_GetAnimPool(void);
int animcontrol_Stub(void);
bool animcontrol_StubFalse(void);

FloatControl* floatcontrol_Create(float* target, const granny_curve* curve, Allocator* allocator);
void floatcontrol_Destroy(FloatControl* control);
void floatcontrol_Advance(FloatControl* control, float time);
void floatcontrol_Apply(FloatControl* control);
