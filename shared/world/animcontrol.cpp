// Animations and their controls: the shared list, playing with ease and
// phase, bone curves for emitter visibility and float controls.
#include "shared/world/animcontrol.h"

#include <strings.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shared/core/error.h"
#include "shared/core/str.h"
#include "shared/data/grnbridge.h"
#include "shared/data/resourcelist.h"

namespace {

struct AnimListS {
    ResourceList* list;
};

// The pools and the shared list are null before animcontrol_Init and again after
// animcontrol_Shutdown, so functions here test for null instead of assuming a started module.
struct AnimState {
    AnimListS* shared;
    ObjectAlloc* animPool;
    ObjectAlloc* controlPool;
    float (*clock)(void);  // the model manager's animation time; null: 0
};
AnimState state = {nullptr, nullptr, nullptr, nullptr};

// Indexed by slot number, so the order is fixed: entry 20 is the first attack slot and must stay
// in step with ANIM_FIRST_ATTACK_SLOT.
const char* const kSlotNames[ANIM_SLOT_COUNT] = {"Idle",
                                                 "Idle 1",
                                                 "Idle 2",
                                                 "Idle 3",
                                                 "Idle 4",
                                                 "AIdle",
                                                 "Sneak",
                                                 "Walk",
                                                 "Sneak/Walk",
                                                 "Dying",
                                                 "Dead",
                                                 "Dying 2",
                                                 "Dead 2",
                                                 "Run",
                                                 "Special_1",
                                                 "Special_2",
                                                 "Special_3",
                                                 "Special_4",
                                                 "Special_5",
                                                 "Special_6",
                                                 "1HS",
                                                 "2HS",
                                                 "1HB",
                                                 "2HB",
                                                 "1HP",
                                                 "HTH",
                                                 "Ranged",
                                                 "Construction",
                                                 "Repair",
                                                 "Deconstruction",
                                                 "Damage",
                                                 "Unit Building",
                                                 "Unit Finished",
                                                 "Start Unit Building",
                                                 "End Unit Building",
                                                 "FD Loop",
                                                 "FD Getting Up"};

ResourceList* List() { return state.shared ? state.shared->list : nullptr; }

// Matches bones to tracks by exact, case-sensitive name, the first matching track winning.
// layer->trackGroup must be set before the call. If bone 5 has the name of track 2, boneTrack[5]
// becomes 2; a bone without a match keeps -1.
void FillBoneMap(AnimLayer* layer, const granny_skeleton* skeleton) {
    for (int i = 0; i < ANIM_MAX_BONES; i++) layer->boneTrack[i] = -1;
    if (!skeleton) return;
    // The map holds ANIM_MAX_BONES bones: a skeleton of exactly that many
    // fits, only a bigger one loses bones.
    if (skeleton->BoneCount > ANIM_MAX_BONES) REPORT(ERROR_LEVEL_ERROR, "Max bone count exceeded");
    // Bones past the limit are left out of the map, so the writes below stay inside boneTrack.
    int count = skeleton->BoneCount < ANIM_MAX_BONES ? skeleton->BoneCount : ANIM_MAX_BONES;
    const granny_track_group* group = layer->trackGroup;
    for (int b = 0; b < count; b++) {
        const char* bone = skeleton->Bones[b].Name;
        if (!bone) continue;
        for (int32_t t = 0; t < group->TransformTrackCount; t++) {
            const char* track = group->TransformTracks[t].Name;
            if (track && strcmp(track, bone) == 0) {
                layer->boneTrack[b] = t;
                break;
            }
        }
    }
}

}  // namespace

// ---- Shared animations ----------------------------------------------------

Anim* animres_Load(const char* name, ObjectAlloc* pool) {
    // A name too long for Anim::name is refused rather than cut, because the shortened name would
    // become a different list key.
    if (!name || !*name || !pool || strlen(name) >= ANIM_NAME_SIZE) return nullptr;
    char path[GRNFILE_PATH_MAX + 1];
    if (snprintf(path, sizeof path, "animations\\%s.gr2", name) >= (int)sizeof path) return nullptr;
    // From here the function holds one file reference. Failures below give it back; success hands
    // it to the new Anim, which returns it in animres_Release.
    GrnFile* file = grnfile_Load(path);
    if (!file) return nullptr;
    granny_file_info* info = grnfile_GetFileInfo(file);
    if (!info || info->AnimationCount != 1 || !info->Animations[0]) {
        grnfile_Release(file);
        return nullptr;
    }
    // The pool is used through its base allocator, which the Anim remembers so that the last
    // release can free it without knowing the pool.
    Allocator* allocator = &pool->base;
    Anim* anim = static_cast<Anim*>(allocator->alloc(allocator, sizeof(Anim), 0, name));
    if (!anim) {
        grnfile_Release(file);
        return nullptr;
    }
    memset(anim, 0, sizeof *anim);
    str_SafeCopy(anim->name, name, sizeof anim->name);
    anim->allocator = allocator;
    anim->file = file;
    anim->animation = info->Animations[0];
    anim->refcount = 1;
    return anim;
}

// Wraps the first animation of an already loaded file when one of its track groups has the given
// name, ignoring case. Unlike animres_Load it accepts a file with several animations, and it
// leaves the caller's own file reference alone.
Anim* animres_CreateFromFile(const char* trackGroupName, GrnFile* file, Allocator* allocator) {
    if (!trackGroupName || !file || !allocator) return nullptr;
    granny_file_info* info = grnfile_GetFileInfo(file);
    if (!info || info->AnimationCount < 1 || !info->Animations[0]) return nullptr;
    granny_animation* animation = info->Animations[0];
    for (int32_t g = 0; g < animation->TrackGroupCount; g++) {
        const granny_track_group* group = animation->TrackGroups[g];
        if (!group || !group->Name || strcasecmp(group->Name, trackGroupName) != 0) continue;
        Anim* anim = static_cast<Anim*>(allocator->alloc(allocator, sizeof(Anim), 0, trackGroupName));
        if (!anim) continue;
        memset(anim, 0, sizeof *anim);
        str_SafeCopy(anim->name, trackGroupName, sizeof anim->name);
        anim->allocator = allocator;
        anim->file = file;
        // The Anim takes its own reference, since animres_Release will drop one whichever way the
        // Anim was made.
        file->refcount++;
        anim->animation = animation;
        anim->refcount = 1;
        return anim;
    }
    return nullptr;
}

int animres_AddRef(Anim* anim) { return anim ? ++anim->refcount : 0; }

// At zero the file reference goes first and then the memory, so a caller that gets 0 back must not
// touch the pointer again. A null anim also returns 0.
int animres_Release(Anim* anim) {
    if (!anim) return 0;
    int count = --anim->refcount;
    if (count == 0) {
        grnfile_Release(anim->file);
        anim->file = nullptr;
        anim->allocator->free(anim->allocator, anim);
    }
    return count;
}

// ---- The shared list ---------------------------------------------------------

int animcontrol_Init(void) {
    if (!state.shared) {
        state.shared =
            static_cast<AnimListS*>(allocator_Default.alloc(&allocator_Default, sizeof(AnimListS), 0, "AnimListS"));
        if (state.shared) state.shared->list = resourcelist_Create(ANIM_LIST_SIZE);
    }
    if (!state.animPool) state.animPool = objalloc_Create(sizeof(Anim), 8, 30, "AnimAlloc");
    if (!state.controlPool) state.controlPool = objalloc_Create(sizeof(AnimControl), 8, 20, "AnimControlAlloc");
    return 1;
}

void animcontrol_SetClock(float (*clock)(void)) { state.clock = clock; }

// The list is emptied before the pools go, because releasing an animation for the last time frees
// it through the allocator it came from. The pointers are cleared so that a later animcontrol_Init
// builds everything anew.
void animcontrol_Shutdown(void) {
    animcontrol_ReleaseAll();
    if (state.shared) {
        resourcelist_Destroy(state.shared->list);
        allocator_Default.free(&allocator_Default, state.shared);
        state.shared = nullptr;
    }
    if (state.animPool) objalloc_Destroy(&state.animPool->base);
    if (state.controlPool) objalloc_Destroy(&state.controlPool->base);
    state.animPool = nullptr;
    state.controlPool = nullptr;
}

// Looks only in the list and never loads. A hit is counted for the caller, who owes one
// animres_Release.
Anim* animcontrol_FindAnimation(const char* name) {
    if (!List() || !name) return nullptr;
    Anim* anim = static_cast<Anim*>(resourcelist_Find(List(), name));
    if (anim) animres_AddRef(anim);
    return anim;
}

// Tries the list first and goes to the file only on a miss. A newly loaded animation that the list
// accepts goes through the counts 1 after loading, 2 after being added, 1 after the load's
// reference is dropped, and 2 on return: one for the list and one for the caller.
Anim* animcontrol_GetAnimation(const char* name) {
    Anim* anim = animcontrol_FindAnimation(name);
    if (anim) return anim;
    if (!state.animPool) return nullptr;
    anim = animres_Load(name, state.animPool);
    if (!anim) return nullptr;
    // The list keeps the load's reference; the caller gets its own.
    if (animcontrol_AddAnimation(anim)) animres_Release(anim);
    animres_AddRef(anim);
    return anim;
}

// Whether the list took the entry is read from its count: if that did not change, nothing is
// referenced and the result is false. On success the list has its own reference and the caller
// still holds the one it came with.
bool animcontrol_AddAnimation(Anim* anim) {
    ResourceList* list = List();
    if (!list || !anim) return false;
    int before = resourcelist_GetCount(list);
    resourcelist_Add(list, anim->name, anim);
    if (resourcelist_GetCount(list) == before) return false;
    animres_AddRef(anim);
    return true;
}

// Searches by pointer, not by name, and drops the list's reference for the entry found. Holders
// elsewhere keep the animation alive; an animation not in the list is left untouched.
void animcontrol_RemoveAnimation(Anim* anim) {
    ResourceList* list = List();
    if (!list || !anim) return;
    for (int i = resourcelist_GetCount(list) - 1; i >= 0; i--)
        if (resourcelist_GetAt(list, i) == anim) {
            resourcelist_RemoveAt(list, i);
            animres_Release(anim);
            return;
        }
}

// A count of 1 means that only the list still holds the animation, so releasing it here frees it.
// One that a control or another caller references has a higher count and stays.
void animcontrol_PurgeUnused(void) {
    ResourceList* list = List();
    if (!list) return;
    // Runs from the end so that a removal which closes its gap cannot make the loop skip an entry.
    for (int i = resourcelist_GetCount(list) - 1; i >= 0; i--) {
        Anim* anim = static_cast<Anim*>(resourcelist_GetAt(list, i));
        if (anim && anim->refcount == 1) {
            resourcelist_RemoveAt(list, i);
            animres_Release(anim);
        }
    }
}

// Gives up the list's references whether or not the animations are in use; one still referenced
// elsewhere outlives this call but can no longer be found by name.
void animcontrol_ReleaseAll(void) {
    ResourceList* list = List();
    if (!list) return;
    for (int i = resourcelist_GetCount(list) - 1; i >= 0; i--) {
        Anim* anim = static_cast<Anim*>(resourcelist_RemoveAt(list, i));
        animres_Release(anim);
    }
}

int animcontrol_GetListCount(void) { return List() ? resourcelist_GetCount(List()) : 0; }
ObjectAlloc* animcontrol_GetControlPool(void) { return state.controlPool; }
ObjectAlloc* animcontrol_GetAnimPool(void) { return state.animPool; }

// ---- Slots -----------------------------------------------------------------------

const char* animcontrol_GetAnimSlotName(int slot) {
    return slot >= 0 && slot < ANIM_SLOT_COUNT ? kSlotNames[slot] : "None";
}

const char* animcontrol_GetCurrentAnimName(const AnimTarget* target) {
    if (!target || !target->control) return "None";
    return animcontrol_GetAnimSlotName(target->control->slot);
}

// Kinds 1 to 7 map to slots 20 to 26, so kind 3 gives 20 + 3 - 1 = 22. Kind 0 gives -1, which
// playing a slot rejects. Other values are returned unchanged.
int animcontrol_GetAttackSlot(int attackKind) {
    if (attackKind == 0) return -1;
    if (attackKind >= 1 && attackKind <= 7) return ANIM_FIRST_ATTACK_SLOT + attackKind - 1;
    return attackKind;
}

// ---- Controls -------------------------------------------------------------------------

AnimControl* animcontrol_CreateControl(granny_model_instance* instance, Anim* anim, float clock, int slot,
                                       ObjectAlloc* pool) {
    if (!instance || !anim || !anim->animation || !pool) return nullptr;
    const granny_model* model = GrannyGetSourceModel(instance);
    int32_t group = -1;
    // The animation must have a track group for this instance's model. This is settled before
    // Granny is asked to build anything, so failing here leaves nothing to undo.
    if (!model || !GrannyFindTrackGroupForModel(anim->animation, model->Name, &group)) return nullptr;
    // Granny wants the target set between the begin and end calls; the control exists only once
    // the end call returns it.
    granny_controlled_animation_builder* builder = GrannyBeginControlledAnimation(clock, anim->animation);
    if (!builder) return nullptr;
    GrannySetTrackGroupTarget(builder, group, instance);
    granny_control* control = GrannyEndControlledAnimation(builder);
    if (!control) return nullptr;
    Allocator* allocator = &pool->base;
    AnimControl* c = static_cast<AnimControl*>(allocator->alloc(allocator, sizeof(AnimControl), 0, anim->name));
    if (!c) {
        // No wrapper will own the Granny control now, so it is freed at once.
        GrannyFreeControl(control);
        return nullptr;
    }
    memset(c, 0, sizeof *c);
    // The reference is taken only after the last possible failure, so none of the early returns
    // has to release it. animcontrol_DestroyControl gives it back.
    animres_AddRef(anim);
    AnimLayer& layer = c->layers[0];
    layer.anim = anim;
    layer.control = control;
    layer.trackGroup = anim->animation->TrackGroups[group];
    layer.weight = 1.0f;
    // The memset left zeros, and 0 would name a real track, so the unused layers need -1 to mean
    // that a bone has none.
    for (int l = 1; l < ANIM_LAYER_COUNT; l++)
        for (int b = 0; b < ANIM_MAX_BONES; b++) c->layers[l].boneTrack[b] = -1;
    c->slot = slot;
    c->allocator = allocator;
    // Must follow the trackGroup assignment above, since the map is built from that group's
    // tracks.
    FillBoneMap(&layer, GrannyGetSourceSkeleton(instance));
    return c;
}

// Uses only the target's instance: the new control is returned to the caller and is not stored in
// target->control, nor is the one playing there faded out.
AnimControl* animcontrol_CreateControlForInstance(AnimTarget* target, Anim* anim, float clock, int slot,
                                                  ObjectAlloc* pool) {
    if (!target) return nullptr;
    return animcontrol_CreateControl(target->instance, anim, clock, slot, pool);
}

// Frees the wrapper at once but lets Granny keep each control until it is no longer used, which is
// what allows an animation to go on fading out after its wrapper is gone.
int animcontrol_DestroyControl(AnimControl* control) {
    if (!control) return 0;
    for (AnimLayer& layer : control->layers) {
        // A layer without a Granny control holds no animation reference either, so there is
        // nothing to release.
        if (!layer.control) continue;
        GrannyFreeControlOnceUnused(layer.control);
        layer.control = nullptr;
        animres_Release(layer.anim);
        layer.anim = nullptr;
    }
    control->allocator->free(control->allocator, control);
    return 0;
}

// Returns 1 in every case; with a null argument times is left as it was, so callers should not
// take the result as proof that it was filled.
int animcontrol_GetControlTimes(const AnimControl* control, AnimControlTimes* times) {
    if (!control || !times) return 1;
    granny_control* c = control->layers[0].control;
    times->clock = GrannyGetControlClampedLocalClock(c);
    times->duration = GrannyGetControlLocalDuration(c);
    // In Granny a loop count of 0 means repeat without end.
    times->loopsForever = c && GrannyGetControlLoopCount(c) == 0;
    return 1;
}

// Reads the bone's scale at the control's current time, as one number. Whatever prevents a
// reading, such as no control, no track or no usable curve, gives the neutral 1.0, as does bone 0.
float animcontrol_SampleBoneCurve(const AnimControl* control, int bone) {
    if (!control) return 1.0f;
    const AnimLayer& layer = control->layers[0];
    if (bone <= 0 || bone >= ANIM_MAX_BONES || !layer.trackGroup || !layer.control) return 1.0f;
    if (bone >= layer.trackGroup->TransformTrackCount) return 1.0f;
    int32_t track = layer.boneTrack[bone];
    if (track < 0) return 1.0f;
    const granny_curve& curve = layer.trackGroup->TransformTracks[track].ScaleShearCurve;
    // Only a curve of nine values, a 3x3 scale and shear matrix, fits the buffer below.
    if (curve.KnotCount <= 0 || GrannyGetCurveDimension(&curve) != 9) return 1.0f;
    bool loops = GrannyGetControlLoopCount(layer.control) == 0;
    float out[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    grnbridge_SampleCurve(&curve, GrannyGetControlClampedLocalClock(layer.control), loops, loops, out);
    // The matrix's first diagonal element stands for the whole scale: 0.25 there with the layer
    // weight of 1 gives 0.25.
    return out[0] * layer.weight;
}

// Replaces what the target is playing. The new control is made before the old one is touched, so a
// failure returns 1 with the old animation still running. On success target->control owns the new
// control.
int animcontrol_PlayAnimation(Anim* anim, AnimTarget* target, float phase, float ease, int slot) {
    if (!anim || !target || !target->instance || !anim->animation || !state.controlPool) return 1;
    // A negative phase picks a start point for display only: the C library's
    // generator, never the simulation's stream, and never the duration.
    float fraction = phase;
    // The mask keeps 15 bits, so the fraction runs from 0 to 1 with both ends possible.
    if (phase < 0) fraction = static_cast<float>(rand() & 0x7fff) / 32767.0f;
    // Phase is a share of the duration: 0.25 of a 2 second animation starts it at 0.5 seconds.
    float start = fraction * anim->animation->Duration;
    AnimControl* fresh =
        animcontrol_CreateControl(target->instance, anim, state.clock ? state.clock() : 0.0f, slot, state.controlPool);
    if (!fresh) return 1;
    if (start > 0) GrannySetControlRawLocalClock(fresh->layers[0].control, start);
    if (target->control) {
        // Easing out returns the time at which the fade ends, and completing the control at that
        // time is what lets Granny free it later. This has to precede animcontrol_DestroyControl,
        // which clears the layers' control pointers.
        for (AnimLayer& layer : target->control->layers)
            if (layer.control) GrannyCompleteControlAt(layer.control, GrannyEaseControlOut(layer.control, ease));
        animcontrol_DestroyControl(target->control);
        // Only a replacement fades in. With nothing playing before, there is nothing to blend from
        // and the animation starts at full weight.
        GrannyEaseControlIn(fresh->layers[0].control, ease, false);
    }
    target->control = fresh;
    return 0;
}

namespace {
// Attachments that inherit pass a play down to their own; a chain that comes
// back to an instance already on it stops there instead of recursing forever.
constexpr int kMaxAttachmentDepth = 16;
// Plays the attachments first and ignores their results; the return value speaks for this target
// alone. They are played even if the target itself has nothing bound to the slot. With a negative
// phase each one draws its own random start.
int PlaySlot(int slot, AnimTarget* target, float phase, float ease, int depth) {
    if (!target) return 1;
    // Targets at depths 0 to 15 pass the play on; one at depth 16 still plays but goes no deeper,
    // which bounds the recursion.
    for (int32_t i = 0; i < target->attachmentCount && target->attachments && depth < kMaxAttachmentDepth; i++) {
        const AnimAttachment& a = target->attachments[i];
        if (a.sub && a.sub != target && (a.flags & ANIM_ATTACH_INHERITS)) PlaySlot(slot, a.sub, phase, ease, depth + 1);
    }
    // The range test comes before the lookup, so -1 from animcontrol_GetAttackSlot ends here with
    // 1.
    if (slot < 0 || slot >= ANIM_SLOT_COUNT || !target->slots || !target->slots[slot]) return 1;
    return animcontrol_PlayAnimation(target->slots[slot], target, phase, ease, slot);
}
}  // namespace

int animcontrol_PlayAnimSlot(int slot, AnimTarget* target, float phase, float ease) {
    return PlaySlot(slot, target, phase, ease, 0);
}

int animcontrol_Stub(void) { return 0; }
bool animcontrol_StubFalse(void) { return false; }

// ---- Float controls --------------------------------------------------------------------------

FloatControl* floatcontrol_Create(float* target, const granny_curve* curve, Allocator* allocator) {
    if (!allocator) return nullptr;
    FloatControl* c = static_cast<FloatControl*>(allocator->alloc(allocator, sizeof(FloatControl), 0, "Float Control"));
    if (!c) return nullptr;
    c->target = target;
    c->curve = curve;
    c->lastTime = 0;
    c->localTime = 0;
    c->allocator = allocator;
    return c;
}

void floatcontrol_Destroy(FloatControl* control) {
    if (control) control->allocator->free(control->allocator, control);
}

// Moves the local time on by the difference between calls, so time can come from any running
// clock. Calls at 5.0 and then 5.5 put the local time at 0.5.
void floatcontrol_Advance(FloatControl* control, float time) {
    if (!control || !control->curve) return;
    float duration = GrannyGetCurveDuration(control->curve);
    // A lastTime of 0 means no earlier call to measure from, so the first call only records the
    // time. A curve with next to no duration stays at its start.
    if (duration > 0.001f && control->lastTime != 0) {
        control->localTime += time - control->lastTime;
        // Subtracting keeps the overshoot: with a duration of 2.0, a local time of 2.1 becomes 0.1
        // instead of jumping to 0.
        if (control->localTime > duration) control->localTime -= duration;
    }
    control->lastTime = time;
}

// Writes as many floats as the curve has dimensions, so the target array must have that much room.
// It samples the time left by floatcontrol_Advance and does not move it.
void floatcontrol_Apply(FloatControl* control) {
    if (!control || !control->curve || !control->target) return;
    grnbridge_SampleCurve(control->curve, control->localTime, false, false, control->target);
    // Tiny and negative values in the first float become exactly 0; the others are left as
    // sampled.
    if (control->target[0] < 0.001f) control->target[0] = 0;
}
