// Shared animations (loaded once, counted, refused when a file holds other
// than one), playing slots with phase and ease on instances and their
// attachments, the bone map, bone curves and float controls.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/granny_fixture.h"
#include "shared/data/grnfile.h"
#include "shared/world/animcontrol.h"
#include "shared/world/modeldata.h"
#include "support/file_fixture.h"

using namespace grannytest;
using filetest::FileTest;

namespace {

std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// The sample in the engine basis, so that a loaded file keeps its numbers.
void EngineBasis(SampleFile& s) { s.art = {"builder", 100.0f, {0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, 0}; }

// Writes one animation file, walk.gr2, from the sample and instantiates the sample's model in
// memory, so tests load animations from disk and play them on an instance whose model they can
// still change, as the renaming test does.
class AnimControlTest : public FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        grnfile_SetArchiveMode(0);
        grnfile_Init();
        ASSERT_EQ(animcontrol_Init(), 1);
        EngineBasis(sample);
        // The child bone's track: its x scale goes 1 -> 0 -> 1 over the second.
        childTrack.Name = "child";
        childTrack.ScaleShearCurve = {1, 3, sample.knots, 27, 0, scales};
        tracks[0] = sample.track;
        tracks[1] = childTrack;
        // The group takes both tracks before Image() is called, since the file's bytes are made
        // from the sample as it stands then; later changes to the sample leave walk.gr2 alone.
        sample.trackGroup.TransformTrackCount = 2;
        sample.trackGroup.TransformTracks = tracks;
        filetest::WriteBytes("animations/walk.gr2", Bytes(sample.Image()));
        instance = GrannyInstantiateModel(&sample.model);
        target.instance = instance;
    }
    void TearDown() override {
        // Controls go before the instance they are bound to, and animations before the file cache,
        // because each animation holds a reference on its file. A test that played nothing arrives
        // here with a null control.
        animcontrol_DestroyControl(target.control);
        GrannyFreeModelInstance(instance);
        animcontrol_Shutdown();
        grnfile_FreeAll();
        grnfile_SetArchiveMode(-1);
        FileTest::TearDown();
    }
    // A target whose slot 0 plays the walk.
    Anim* BindWalk() {
        // The reference from this lookup goes into held; slots only borrows the pointer, so a test
        // must call ReleaseHeld once it has finished playing.
        Anim* walk = animcontrol_GetAnimation("walk");
        if (!walk) return nullptr;
        slots[0] = walk;
        target.slots = slots;
        held.push_back(walk);
        return walk;
    }
    void ReleaseHeld() {
        for (Anim* a : held) animres_Release(a);
        held.clear();
    }

    SampleFile sample;
    // Three 3x3 matrices in a row, one for each knot. The x scale is the first number of each, at
    // indexes 0, 9 and 18: 1, 0, 1.
    float scales[27] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    granny_transform_track childTrack{};
    granny_transform_track tracks[2]{};
    granny_model_instance* instance = nullptr;
    Anim* slots[ANIM_SLOT_COUNT]{};
    AnimTarget target{};
    std::vector<Anim*> held;
};

TEST(AnimSlots, NamesAndAttackSlots) {
    struct Case {
        int slot;
        const char* name;
    } const names[] = {{0, "Idle"},  {5, "AIdle"},   {8, "Sneak/Walk"},          {13, "Run"},
                       {20, "1HS"},  {26, "Ranged"}, {31, "Unit Building"},      {36, "FD Getting Up"},
                       {37, "None"}, {-1, "None"},   {33, "Start Unit Building"}};
    for (const Case& c : names) EXPECT_STREQ(animcontrol_GetAnimSlotName(c.slot), c.name) << c.slot;
    // An attack kind k of 1, 4 or 7 gives slot 19 + k, so 4 gives 23. Kind 0 gives -1, and 8 and
    // -3, outside that range, come back unchanged.
    const int kinds[][2] = {{0, -1}, {1, 20}, {4, 23}, {7, 26}, {8, 8}, {-3, -3}};
    for (const auto& k : kinds) EXPECT_EQ(animcontrol_GetAttackSlot(k[0]), k[1]) << k[0];
    EXPECT_STREQ(animcontrol_GetCurrentAnimName(nullptr), "None");
}

TEST_F(AnimControlTest, GetAnimationLoadsOnceAndCountsEveryHolder) {
    Anim* a = animcontrol_GetAnimation("walk");
    ASSERT_NE(a, nullptr);
    Anim* b = animcontrol_GetAnimation("walk");
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->refcount, 3);  // the list and two callers
    EXPECT_EQ(grnfile_GetCachedCount(), 1);
    EXPECT_STREQ(a->name, "walk");
    EXPECT_FLOAT_EQ(a->animation->Duration, 1.0f);
    EXPECT_EQ(animres_Release(a), 2);
    EXPECT_EQ(animres_Release(b), 1);
    // Held only by the list now: the purge lets it go, and the file with it.
    animcontrol_PurgeUnused();
    EXPECT_EQ(animcontrol_GetListCount(), 0);
    // The file can go only after the animation does, as the animation holds a reference on it; the
    // two purges must run in this order.
    grnfile_PurgeUnused();
    EXPECT_EQ(grnfile_GetCachedCount(), 0);
}

TEST_F(AnimControlTest, FilesWithoutExactlyOneAnimationAreRefusedQuietly) {
    granny_animation* two[2] = {&sample.animation, &sample.animation};
    sample.info.AnimationCount = 2;
    sample.info.Animations = two;
    filetest::WriteBytes("animations/twice.gr2", Bytes(sample.Image()));
    sample.info.AnimationCount = 0;
    filetest::WriteBytes("animations/none.gr2", Bytes(sample.Image()));
    reports.Clear();
    for (const char* name : {"twice", "none", "missing", ""}) {
        EXPECT_EQ(animcontrol_GetAnimation(name), nullptr) << name;
        EXPECT_EQ(animres_Load(name, animcontrol_GetAnimPool()), nullptr) << name;
    }
    EXPECT_EQ(animcontrol_GetListCount(), 0);
    grnfile_PurgeUnused();
    EXPECT_EQ(grnfile_GetCachedCount(), 0) << "a refused file keeps no reference";
    EXPECT_EQ(animcontrol_GetAnimation(std::string(64, 'x').c_str()), nullptr) << "names longer than 63 characters";
}

TEST_F(AnimControlTest, CreateFromFileMatchesTheTrackGroupIgnoringCase) {
    GrnFile* file = grnfile_Load("animations\\walk.gr2");
    ASSERT_NE(file, nullptr);
    int before = file->refcount;
    EXPECT_EQ(animres_CreateFromFile("camera1", file, &allocator_Default), nullptr);
    Anim* a = animres_CreateFromFile("UNIT", file, &allocator_Default);
    ASSERT_NE(a, nullptr);
    // The count was taken before both calls, so a rise of one also shows that the refused camera1
    // call kept no reference.
    EXPECT_EQ(file->refcount, before + 1);
    EXPECT_EQ(animres_Release(a), 0);
    EXPECT_EQ(file->refcount, before);
    grnfile_Release(file);
}

TEST_F(AnimControlTest, ASlotTakesATrackGroupFromAFileAndHoldsTheOnlyReference) {
    ModelData data{};
    EXPECT_TRUE(modeldata_SetSlotAnimationFromFile(&data, "unit", "animations\\walk.gr2", 3));
    Anim* bound = data.animations[3];
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(bound->refcount, 1) << "the loader's own reference is dropped";
    GrnFile* file = grnfile_Load("animations\\walk.gr2");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->refcount, 3) << "the cache, the animation and this lookup";
    grnfile_Release(file);

    // A slot past the table makes the animation and binds nothing.
    EXPECT_TRUE(modeldata_SetSlotAnimationFromFile(&data, "UNIT", "animations\\walk.gr2", MODELDATA_SLOTS));
    EXPECT_EQ(data.animations[3], bound);
    EXPECT_FALSE(modeldata_SetSlotAnimationFromFile(&data, "camera1", "animations\\walk.gr2", 4));
    EXPECT_FALSE(modeldata_SetSlotAnimationFromFile(&data, "UNIT", "animations\\missing.gr2", 4));
    EXPECT_EQ(data.animations[4], nullptr);

    modeldata_SetSlotAnimation(&data, 3, nullptr);
    EXPECT_EQ(data.animations[3], nullptr);
}

TEST_F(AnimControlTest, SlotsOutsideTheTableChangeNothingButAttachmentsStillPlay) {
    ASSERT_NE(BindWalk(), nullptr);
    granny_model_instance* subInstance = GrannyInstantiateModel(&sample.model);
    granny_model_instance* plainInstance = GrannyInstantiateModel(&sample.model);
    // Both attachments share the parent's slot table, so walk is in their slot 0 as well; they
    // differ in the flag alone.
    AnimTarget sub{subInstance, nullptr, slots, 0, nullptr};
    AnimTarget plain{plainInstance, nullptr, slots, 0, nullptr};
    AnimAttachment attachments[2] = {{&sub, ANIM_ATTACH_INHERITS}, {&plain, 0x10}};
    target.attachments = attachments;
    target.attachmentCount = 2;
    // PlayAnimSlot returns 0 when the target started the animation and 1 when it refused.
    ASSERT_EQ(animcontrol_PlayAnimSlot(0, &target, 0, 0), 0);
    AnimControl* current = target.control;
    AnimControl* subCurrent = sub.control;
    ASSERT_NE(subCurrent, nullptr);
    EXPECT_EQ(plain.control, nullptr) << "only attachments that inherit play their parent's slots";
    EXPECT_STREQ(animcontrol_GetCurrentAnimName(&target), "Idle");

    for (int slot : {37, -1, 5}) {  // 5 has no animation bound
        EXPECT_EQ(animcontrol_PlayAnimSlot(slot, &target, 0, 0.25f), 1) << slot;
        EXPECT_EQ(target.control, current) << slot;
    }
    EXPECT_EQ(sub.control, subCurrent) << "a refused slot is refused on the attachment too";
    // The attachment is played first, whatever the parent then does.
    Anim* subSlots[ANIM_SLOT_COUNT]{};
    // The attachment now has its own table with walk in slot 36, while the parent has nothing
    // there: the call returns 1 for the parent although the child's control was replaced.
    subSlots[36] = held[0];
    sub.slots = subSlots;
    EXPECT_EQ(animcontrol_PlayAnimSlot(36, &target, 0, 0), 1);
    EXPECT_NE(sub.control, subCurrent);
    EXPECT_EQ(sub.control->slot, 36);
    EXPECT_EQ(target.control, current);

    // Attachments that inherit from each other in a ring end the chain.
    AnimAttachment back[1] = {{&target, ANIM_ATTACH_INHERITS}};
    // target passes its slots to sub and sub back to target, so a walk that followed each link
    // would not return. Reaching the next check is half of what is tested.
    sub.attachments = back;
    sub.attachmentCount = 1;
    EXPECT_EQ(animcontrol_PlayAnimSlot(36, &target, 0, 0), 1);
    EXPECT_EQ(sub.control->slot, 36);

    // TearDown destroys only target's own control and instance, so the two made here are freed by
    // the test, controls first. plain.control is still null.
    animcontrol_DestroyControl(sub.control);
    animcontrol_DestroyControl(plain.control);
    GrannyFreeModelInstance(subInstance);
    GrannyFreeModelInstance(plainInstance);
    ReleaseHeld();
}

TEST_F(AnimControlTest, PhaseChoosesTheStartAndNeverTheDuration) {
    Anim* walk = BindWalk();
    ASSERT_NE(walk, nullptr);
    struct Case {
        float phase;
        float start;
    } const cases[] = {{0.0f, 0.0f}, {0.5f, 0.5f}, {0.25f, 0.25f}};
    // With a duration of 1.0 the phase and the start clock are the same number, so 0.25 starts at
    // 0.25 seconds.
    for (const Case& c : cases) {
        ASSERT_EQ(animcontrol_PlayAnimSlot(0, &target, c.phase, 0), 0);
        AnimControlTimes times{};
        EXPECT_EQ(animcontrol_GetControlTimes(target.control, &times), 1);
        EXPECT_FLOAT_EQ(times.clock, c.start) << c.phase;
        EXPECT_FLOAT_EQ(times.duration, 1.0f) << c.phase;
        EXPECT_EQ(times.loopsForever, 0);
    }
    // A negative phase picks a point inside the animation; the duration the
    // simulation could read stays the animation's own.
    srand(7);
    for (int i = 0; i < 20; i++) {
        ASSERT_EQ(animcontrol_PlayAnimSlot(0, &target, -1.0f, 0), 0);
        AnimControlTimes times{};
        animcontrol_GetControlTimes(target.control, &times);
        EXPECT_GE(times.clock, 0.0f);
        EXPECT_LE(times.clock, 1.0f);
        EXPECT_FLOAT_EQ(times.duration, 1.0f);
    }
    GrannySetControlLoopCount(target.control->layers[0].control, 0);
    AnimControlTimes times{};
    animcontrol_GetControlTimes(target.control, &times);
    EXPECT_EQ(times.loopsForever, 1);
    ReleaseHeld();
}

int ControlCount(granny_model_instance* instance) {
    int n = 0;
    for (auto* b = GrannyModelControlsBegin(instance); b != GrannyModelControlsEnd(instance);
         b = GrannyModelControlsNext(b))
        n++;
    return n;
}

TEST_F(AnimControlTest, EaseCrossFadesFromThePlayingAnimationOnly) {
    Anim* walk = BindWalk();
    ASSERT_NE(walk, nullptr);
    ASSERT_EQ(animcontrol_PlayAnimSlot(0, &target, 0, 0.25f), 0);
    granny_control* first = target.control->layers[0].control;
    EXPECT_FLOAT_EQ(GrannyGetControlEffectiveWeight(first), 1.0f) << "a fresh instance starts without a fade-in";
    EXPECT_EQ(walk->refcount, 3);  // list, test and control

    ASSERT_EQ(animcontrol_PlayAnimSlot(0, &target, 0, 0.25f), 0);
    granny_control* second = target.control->layers[0].control;
    EXPECT_EQ(ControlCount(instance), 2) << "the old control lives on while it fades out";
    EXPECT_FLOAT_EQ(GrannyGetControlCompletionClock(first), 0.25f);
    EXPECT_EQ(walk->refcount, 3) << "the old control's reference went with it";
    struct Case {
        float clock, oldWeight, newWeight;
    } const cases[] = {{0.0f, 1.0f, 0.0f}, {0.125f, 0.5f, 0.5f}, {0.25f, 0.0f, 1.0f}};
    // The fade is linear over the 0.25 second ease: at 0.125, half way, both weights are 0.5, and
    // at each clock tested the two add up to 1.
    for (const Case& c : cases) {
        GrannySetModelClock(instance, c.clock);
        EXPECT_NEAR(GrannyGetControlEffectiveWeight(first), c.oldWeight, 1e-6) << c.clock;
        EXPECT_NEAR(GrannyGetControlEffectiveWeight(second), c.newWeight, 1e-6) << c.clock;
    }
    // The clock stands at 0.25, the completion time of first, so this frees it; first must not be
    // used from here on.
    GrannyFreeCompletedModelControls(instance);
    EXPECT_EQ(ControlCount(instance), 1) << "the faded control completes and goes";
    ReleaseHeld();
}

TEST_F(AnimControlTest, BoneCurvesGiveTheXScaleAndOneWithoutATrack) {
    Anim* walk = BindWalk();
    ASSERT_NE(walk, nullptr);
    // Phase 0.5 starts the clock at half a second, where the child's x scale has come down to 0.
    ASSERT_EQ(animcontrol_PlayAnimSlot(0, &target, 0.5f, 0), 0);
    const AnimControl* c = target.control;
    // boneTrack maps a bone index to a track index, with -1 for a bone that has no track. Bone 0
    // and the child have the group's two tracks, in that order.
    EXPECT_EQ(c->layers[0].boneTrack[0], 0);
    EXPECT_EQ(c->layers[0].boneTrack[1], 1);
    EXPECT_EQ(c->layers[0].boneTrack[2], -1);
    EXPECT_FLOAT_EQ(animcontrol_SampleBoneCurve(c, 0), 1.0f) << "bone 0 is always shown";
    EXPECT_NEAR(animcontrol_SampleBoneCurve(c, 1), 0.0f, 1e-6) << "halfway the child is scaled to nothing";
    for (int bone : {2, -1, 100, 1000}) EXPECT_FLOAT_EQ(animcontrol_SampleBoneCurve(c, bone), 1.0f) << bone;
    EXPECT_FLOAT_EQ(animcontrol_SampleBoneCurve(nullptr, 1), 1.0f);
    ReleaseHeld();
}

// A skeleton of n bones named b0, b1, ... with a track for its last bone.
struct BigSkeleton {
    // Bones point into names, and the skeleton, group and animation into this object's own
    // members, so the vectors must keep their size and the object must not be copied.
    std::vector<granny_bone> bones;
    std::vector<std::string> names;
    granny_skeleton skeleton{};
    granny_model model{};
    granny_transform_track track{};
    granny_track_group group{};
    granny_track_group* groups[1] = {&group};
    granny_animation animation{};
    explicit BigSkeleton(int n) : bones(n), names(n) {
        for (int i = 0; i < n; i++) {
            names[i] = "b" + std::to_string(i);
            bones[i].Name = names[i].c_str();
            // A plain chain: bone 0 gets -1 and so is the root, and each later bone hangs on the
            // one before it.
            bones[i].ParentIndex = i - 1;
            GrannyMakeIdentity(&bones[i].LocalTransform);
            GrannyMakeIdentity4x4(bones[i].InverseWorld4x4);
        }
        skeleton = {"big", n, 0, bones.data()};
        model.Name = "big";
        model.Skeleton = &skeleton;
        GrannyMakeIdentity(&model.InitialPlacement);
        // The track names the last bone that fits the map: b98 for 99 bones, b99 for 100 and again
        // b99 for 101, where b100 is left over.
        track.Name = bones[std::min(n, ANIM_MAX_BONES) - 1].Name;
        // Must match the model's name, since a model plays only a track group of its own name.
        group.Name = "big";
        group.TransformTrackCount = 1;
        group.TransformTracks = &track;
        GrannyMakeIdentity(&group.InitialPlacement);
        animation = {"pose", 1.0f, 0.5f, 1, 0, groups};
    }
};

TEST_F(AnimControlTest, TheBoneMapHoldsAHundredBonesAndReportsOnlyAbove) {
    for (int n : {99, 100, 101}) {
        BigSkeleton big(n);
        // Made by hand on the stack with a count of 1 for the test, so that destroying the control
        // brings it back to 1 and not to 0, which would destroy it.
        Anim anim{};
        strcpy(anim.name, "pose");
        anim.allocator = &allocator_Default;
        anim.animation = &big.animation;
        anim.refcount = 1;
        granny_model_instance* inst = GrannyInstantiateModel(&big.model);
        reports.Clear();
        AnimControl* c = animcontrol_CreateControl(inst, &anim, 0, 0, animcontrol_GetControlPool());
        ASSERT_NE(c, nullptr) << n;
        EXPECT_EQ(filetest::Reported("Max bone count exceeded"), n > ANIM_MAX_BONES) << n;
        // The one track has index 0, and the last mapped bone must point to it even when 101 bones
        // overflow the map and the control is still made.
        EXPECT_EQ(c->layers[0].boneTrack[std::min(n, ANIM_MAX_BONES) - 1], 0) << n;
        EXPECT_EQ(anim.refcount, 2);
        animcontrol_DestroyControl(c);
        EXPECT_EQ(anim.refcount, 1);
        GrannyFreeModelInstance(inst);
    }
}

TEST_F(AnimControlTest, ModelsWithoutATrackGroupPlayNothing) {
    Anim* walk = BindWalk();
    ASSERT_NE(walk, nullptr);
    // The instance reads the model's name in place, so renaming it here leaves walk without a
    // track group for this model.
    sample.model.Name = "other";
    EXPECT_EQ(animcontrol_PlayAnimSlot(0, &target, 0, 0), 1);
    EXPECT_EQ(target.control, nullptr);
    EXPECT_EQ(animcontrol_PlayAnimation(nullptr, &target, 0, 0, 3), 1);
    EXPECT_EQ(animcontrol_PlayAnimation(walk, nullptr, 0, 0, 3), 1);
    sample.model.Name = "unit";
    EXPECT_EQ(animcontrol_PlayAnimation(walk, &target, 0, 0, 3), 0);
    EXPECT_STREQ(animcontrol_GetCurrentAnimName(&target), "Idle 3");
    ReleaseHeld();
}

TEST(FloatControl, AdvancesFromTheSecondTimeAndWrapsOnce) {
    float knots[2] = {0.0f, 1.0f};
    float values[2] = {0.0f, 2.0f};
    granny_curve curve{1, 2, knots, 2, 0, values};
    // Starts at 5 so that the first Apply, which must write 0, cannot pass by leaving the value
    // alone.
    float target[1] = {5.0f};
    FloatControl* c = floatcontrol_Create(target, &curve, &allocator_Default);
    ASSERT_NE(c, nullptr);
    struct Step {
        float time, local, value;
    } const steps[] = {{1.0f, 0.0f, 0.0f}, {1.4f, 0.4f, 0.8f}, {2.9f, 0.9f, 1.8f}};
    // The first Advance only sets the base time, so local time stays 0 at 1.0. At 1.4 it is 0.4,
    // and the curve gives 2 * 0.4 = 0.8. At 2.9 it is 0.4 + 1.5 = 1.9, less one length of 1 = 0.9,
    // which gives 1.8.
    for (const Step& s : steps) {
        floatcontrol_Advance(c, s.time);
        EXPECT_NEAR(c->localTime, s.local, 1e-5) << s.time;
        floatcontrol_Apply(c);
        EXPECT_NEAR(target[0], s.value, 1e-5) << s.time;
    }
    floatcontrol_Destroy(c);

    // Without a curve nothing moves; a tiny first value is cut to 0.
    FloatControl* none = floatcontrol_Create(target, nullptr, &allocator_Default);
    floatcontrol_Advance(none, 3.0f);
    floatcontrol_Advance(none, 4.0f);
    EXPECT_EQ(none->localTime, 0.0f);
    floatcontrol_Destroy(none);
    values[0] = 0.0005f;
    values[1] = 0.0005f;
    FloatControl* tiny = floatcontrol_Create(target, &curve, &allocator_Default);
    // target still holds about 1.8 from the last step, so an exact 0 shows that Apply wrote the
    // cut value.
    floatcontrol_Apply(tiny);
    EXPECT_EQ(target[0], 0.0f);
    floatcontrol_Destroy(tiny);
}

}  // namespace
