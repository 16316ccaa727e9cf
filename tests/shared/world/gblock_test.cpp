// The visual block of game objects: refused track and state requests, the
// queued base state, Special_4's hold, emitter bones with their fallback,
// effects of a never-placed model, the limited-rate turn and timed slaves.
// Models are described by their game-object fields (rest skeleton and
// animation lengths), as the simulation sees them.
#include "shared/world/gblock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "shared/data/objdef.h"
#include "support/report_capture.h"

namespace {

using testsupport::ReportCapture;

constexpr int kUnitModel = 40;
constexpr int kBareModel = 41;

// Builds a model from bone names and clip lengths alone, with nothing that could be drawn. A
// bone's index is its position in the list, so the expected bone numbers in the tests depend on
// the order of the names passed here.
ModelData Described(int id, const std::vector<const char*>& bones) {
    ModelData md = {};
    md.modelID = id;
    md.boundRadius = 10.0f;
    md.boneCount = (int32_t)bones.size();
    for (size_t i = 0; i < bones.size(); i++) {
        // The struct starts zeroed and at most MODELDATA_BONE_NAME - 1 characters are copied, so a
        // name that fills the field still ends in a zero byte.
        strncpy(md.bones[i].name, bones[i], MODELDATA_BONE_NAME - 1);
        md.bones[i].rest[0] = (float)i;
    }
    // The lengths are indexed by state number and become ticks at 50 per second under the 20 ms
    // frame time: 2.0 gives 100, 1.0 gives 50, 0.5 gives 25 and 0.1 gives 5. Changing one changes
    // the update counts in the tests below.
    md.stateSeconds[1] = 2.0f;   // Idle
    md.stateSeconds[8] = 1.0f;   // Walk
    md.stateSeconds[18] = 0.5f;  // Special_4
    md.stateSeconds[21] = 0.1f;  // 1HS: five ticks
    return md;
}

// Each test gets one block, already cleared but without a model, and two registered models.
// Drawing is not turned on here, so the tests look at the simulation's fields only.
class GBlockTest : public ::testing::Test {
protected:
    void SetUp() override {
        modelmgr_ResetModelData();
        // No "Emitter_3": slot 2 falls back to bone 0.
        ModelData unit = Described(kUnitModel, {"Master", "Emitter_1", "Emitter_2", "Emitter_4", "Right_Wrist",
                                                "Left_Wrist", "Pelvis", "Head"});
        ASSERT_TRUE(modelmgr_SetModelData(&unit));
        ModelData bare = Described(kBareModel, {"Master"});
        ASSERT_TRUE(modelmgr_SetModelData(&bare));
        gblock_Init(nullptr);
        gblock_SetFrameTime(20);
        // gblock_Set refuses a block that is not empty, so the block is put into its cleared state
        // explicitly instead of relying on zeroed memory.
        gblock_Clear(&g);
    }
    void TearDown() override {
        gblock_Clear(&g);
        modelmgr_ResetModelData();
    }
    gblock g{};
    ReportCapture reports;
};

// States run from 0 to 37 and tracks are 0 and 1. Each case breaks just one of these limits: 38 is
// one past the last state, -1 is below the first, and track 2 comes with a legal state so that
// only the track can be at fault.
TEST_F(GBlockTest, IllegalTrackOrStateIsRefusedWithItsReportAndChangesNothing) {
    ASSERT_EQ(gblock_Set(&g, kUnitModel, GBLOCK_KNIGHT, 0), 1);
    ASSERT_EQ(gblock_SetTrackState(&g, 1, 8, 0, 0.25f), 1);
    struct Case {
        int track, state;
        const char* message;
    } cases[] = {
        {0, 38, "gblock_SetTrackState(): Illegal state request: 38"},
        {1, -1, "gblock_SetTrackState(): Illegal state request: -1"},
        {2, 1, "gblock_SetTrackState(): Illegal track request: 2"},
    };
    for (const Case& c : cases) {
        // Forgetting the earlier reports lets each case demand exactly one report of its own.
        ReportCapture::Forget();
        // The whole block is compared byte by byte, so a refusal that touched any field, and not
        // just the tracks, would show.
        gblock before = g;
        EXPECT_EQ(gblock_SetTrackState(&g, c.track, c.state, 0, 0.25f), 0) << c.message;
        EXPECT_EQ(memcmp(&before, &g, sizeof g), 0) << c.message;
        ASSERT_EQ(ReportCapture::Reports().size(), 1u) << c.message;
        EXPECT_EQ(ReportCapture::Reports()[0].level, ERROR_LEVEL_WARNING);
        EXPECT_NE(ReportCapture::Reports()[0].message.find(c.message), std::string::npos)
            << ReportCapture::Reports()[0].message;
    }
}

// Track 0 holds the action and track 1 the base state. The action's 5 ticks cover four updates
// that change neither track's activity. The fifth brings the count to 0, puts track 0 back to
// state 0 and starts the waiting walk.
TEST_F(GBlockTest, BaseStateAskedDuringAnActionWaitsThenResumesLooping) {
    ASSERT_EQ(gblock_Set(&g, kUnitModel, GBLOCK_KNIGHT, 0), 1);
    ASSERT_EQ(gblock_SetTrackState(&g, 0, 21, 0, 0.25f), 1);
    EXPECT_EQ(g.track[0].ticksLeft, 5);  // rint(50 x 0.1)
    // A queued request already stores its state and parameter; only the active flag is held back
    // until track 0 is done.
    ASSERT_EQ(gblock_SetTrackState(&g, 1, 8, 0.5f, 0.25f), 1);
    EXPECT_EQ(g.track[1].state, 8);
    EXPECT_EQ(g.track[1].active, 0) << "only queued while track 0 plays";
    EXPECT_FLOAT_EQ(g.track[1].param, 0.5f);
    for (int tick = 1; tick <= 4; tick++) {
        gblock_Update(&g, g.facing, 1.0f, 7);
        EXPECT_EQ(g.track[0].active, 1) << tick;
        EXPECT_EQ(g.track[1].active, 0) << tick;
    }
    gblock_Update(&g, g.facing, 1.0f, 7);
    EXPECT_EQ(g.track[0].active, 0);
    EXPECT_EQ(g.track[0].state, 0);
    EXPECT_EQ(g.track[1].state, 8);
    EXPECT_EQ(g.track[1].active, 1) << "the queued state started when the action ended";
}

TEST_F(GBlockTest, FrozenVisualKeepsItsCountdown) {
    ASSERT_EQ(gblock_Set(&g, kUnitModel, GBLOCK_KNIGHT, 0), 1);
    gblock_SetTrackState(&g, 0, 21, 0, 0.25f);
    // Ten updates are twice the action's 5 ticks, so a countdown that ran while frozen would have
    // ended the action.
    for (int i = 0; i < 10; i++) gblock_Update(&g, 0, 1.0f, GBLOCK_UPDATE_FROZEN | 1);
    EXPECT_EQ(g.track[0].ticksLeft, 5);
    EXPECT_EQ(g.track[0].active, 1);
}

// The result tells whether a waiting base state was started: 0 with track 0 idle, 0 with an action
// but nothing queued, and non-zero once Idle was waiting. Only "not 0" is checked for the last, so
// its exact value is left open.
TEST_F(GBlockTest, EndTrack0RestartsAQueuedBaseStateOnly) {
    ASSERT_EQ(gblock_Set(&g, kUnitModel, GBLOCK_KNIGHT, 0), 1);
    EXPECT_EQ(gblock_EndTrack0(&g), 0) << "track 0 idle";
    gblock_SetTrackState(&g, 0, 21, 0, 0.25f);
    EXPECT_EQ(gblock_EndTrack0(&g), 0) << "nothing queued";
    // The action is asked for again so that the last call has a playing track 0 to end, whatever
    // the call before left behind.
    gblock_SetTrackState(&g, 0, 21, 0, 0.25f);
    gblock_SetTrackState(&g, 1, 1, 0, 0.25f);
    EXPECT_NE(gblock_EndTrack0(&g), 0);
    EXPECT_EQ(g.track[1].active, 1);
    EXPECT_EQ(g.track[0].ticksLeft, 0);
}

TEST_F(GBlockTest, SameBaseStateTwiceIsNotRestarted) {
    ASSERT_EQ(gblock_Set(&g, kUnitModel, GBLOCK_KNIGHT, 0), 1);
    ASSERT_EQ(gblock_SetTrackState(&g, 1, 1, 0, 0.25f), 1);
    // Script 77 serves as a marker in the record of set 1. A state change resets that record to 0,
    // so finding 77 after the second request shows that the request was accepted without a
    // restart.
    gblock_StartEmitterSet1(&g, nullptr, 0, 77, 3.0f);  // the state's effects
    ASSERT_EQ(gblock_SetTrackState(&g, 1, 1, 0, 0.25f), 1);
    EXPECT_EQ(g.track[1].state, 1);
    EXPECT_EQ(g.track[1].active, 1);
    EXPECT_EQ(g.emitterScript[0], 77) << "a restart would have stopped the state's effects";
    // Another base state does replace them.
    ASSERT_EQ(gblock_SetTrackState(&g, 1, 8, 0, 0.25f), 1);
    EXPECT_EQ(g.emitterScript[0], 0);
}

// While Special_4 plays, another action on track 0 is refused with 0, but the base track still
// accepts a state to queue. The hold ends with the animation.
TEST_F(GBlockTest, Special4CannotBeReplacedUntilItEnds) {
    ASSERT_EQ(gblock_Set(&g, kUnitModel, GBLOCK_KNIGHT, 0), 1);
    ASSERT_EQ(gblock_SetTrackState(&g, 0, 18, 0, 0.25f), 1);
    EXPECT_EQ(gblock_SetTrackState(&g, 0, 21, 0, 0.25f), 0);
    EXPECT_EQ(g.track[0].state, 18);
    EXPECT_EQ(gblock_SetTrackState(&g, 1, 8, 0, 0.25f), 1) << "the base track may still be queued";
    // Special_4 lasts 0.5 s, which is 25 ticks, so this loop runs exactly to its end and the same
    // request that was refused before now succeeds.
    for (int i = 0; i < 25; i++) gblock_Update(&g, 0, 1.0f, 7);
    EXPECT_EQ(gblock_SetTrackState(&g, 0, 21, 0, 0.25f), 1);
}

TEST_F(GBlockTest, EmitterBonesByTypeWithBone0ForMissingOnes) {
    ASSERT_EQ(gblock_Set(&g, kUnitModel, GBLOCK_KNIGHT, 0), 1);
    // Master 0, Emitter_1 1, Emitter_2 2, Emitter_4 3, Right_Wrist 4, Left_Wrist 5, Pelvis 6, Head 7.
    const int expected[GBLOCK_EMITTERS] = {1, 2, 0, 3, 4, 5, 6, 0, 6, 7, 6, 0, 0, 0, 0, 0};
    // Slots 0 to 3 look for Emitter_1 to Emitter_4, 4 and 5 for the wrists, 6, 8 and 10 for the
    // pelvis and 9 for the head. Slot 2 gets 0 because its bone is missing; slots 7 and 11 to 15
    // get 0 on a knight as well.
    for (int i = 0; i < GBLOCK_EMITTERS; i++) EXPECT_EQ(g.emitterBones[i], expected[i]) << "slot " << i;
    EXPECT_EQ(gblock_GetEmitterBone(&g, 2), 0) << "no Emitter_3: the root bone";
}

TEST_F(GBlockTest, BadEmitterSlotOrBoneUsesBone0ReportedOncePerModel) {
    ASSERT_EQ(gblock_Set(&g, kUnitModel, GBLOCK_KNIGHT, 0), 1);
    // Written straight into the table, because gblock_Set only stores bones it found or 0. The
    // lookup has to check the stored number itself.
    g.emitterBones[5] = 999;  // a bone the skeleton lacks
    ReportCapture::Forget();
    struct Case {
        int slot;
    } cases[] = {{5}, {16}, {-1}, {5}};
    // Slot 5 holds a bad bone, 16 and -1 lie just outside the table, and the second 5 repeats the
    // first fault. All four fall back to bone 0, yet together they leave a single report.
    for (const Case& c : cases) EXPECT_EQ(gblock_GetEmitterBone(&g, c.slot), 0) << c.slot;
    size_t reported = ReportCapture::Reports().size();
    EXPECT_EQ(reported, 1u) << "one report per model";
    EXPECT_EQ(gblock_GetEmitterBone(&g, 4), 4) << "a good slot is untouched";
}

TEST_F(GBlockTest, NeverPlacedModelStartsEffectsAtItsStoredPosition) {
    ASSERT_EQ(gblock_Set(&g, kUnitModel, GBLOCK_KNIGHT, 0), 1);
    // This overload takes the position as well. Without a placed skeleton the emitter point has no
    // bone transform to come from, so it must equal the x, y and z stored here.
    gblock_Update(&g, 12.0f, 34.0f, 5.0f, 0, 0, 0, 1.0f, 1.0f, 7, 0);
    float at[4];
    gblock_GetEmitterPoint(&g, 0, at);
    EXPECT_FLOAT_EQ(at[0], 12.0f);
    EXPECT_FLOAT_EQ(at[1], 34.0f);
    EXPECT_FLOAT_EQ(at[2], 5.0f);
}

TEST_F(GBlockTest, FacingTurnsAtTheRateTowardTheNearerSide) {
    struct Case {
        uint32_t wanted;
        std::vector<uint32_t> steps;
    } cases[] = {
        {0x80000000u, {0x08000000u, 0x10000000u, 0x18000000u}},  // a half turn goes up
        {0xF0000000u, {0xF8000000u, 0xF0000000u, 0xF0000000u}},  // the short way down, then stays
        {0x04000000u, {0x04000000u}},                            // closer than a step: reached
    };
    for (const Case& c : cases) {
        // Each case needs an emptied block, since gblock_Set would refuse the one still filled by
        // the case before.
        gblock_Clear(&g);
        ASSERT_EQ(gblock_Set(&g, kUnitModel, GBLOCK_KNIGHT, 0), 1);
        gblock_SetFacing(&g, 0);
        for (uint32_t want : c.steps) {
            gblock_Update(&g, c.wanted, 1.0f, 7);
            EXPECT_EQ(g.facing, want) << std::hex << c.wanted;
        }
    }
}

TEST_F(GBlockTest, ZeroTurnRateFollowsAtOnce) {
    ASSERT_EQ(gblock_Set(&g, kUnitModel, GBLOCK_EFFECT, 0), 1);
    // A rate of 0 means no limit, not standing still: the quarter turn is complete after a single
    // update.
    gblock_Update(&g, 0x40000000u, 0.0f, 7);
    EXPECT_EQ(g.facing, 0x40000000u);
}

TEST_F(GBlockTest, TimedSlaveOfCountdown2ClearedOnTheSecondUpdate) {
    gblock master{};
    gblock_Clear(&master);
    ASSERT_EQ(gblock_Set(&master, kUnitModel, GBLOCK_KNIGHT, 0), 1);
    gblock slave{};
    gblock_Clear(&slave);
    ASSERT_EQ(gblock_Set(&slave, kBareModel, GBLOCK_WEAPON, 0), 1);
    // The countdown is the slave's lifetime in updates. The first call takes it from 2 to 1 and
    // keeps the model; the second reaches 0 and clears the whole block, marker script included.
    slave.tickCountdown = 2;
    gblock_UpdateTimedSlave(&master, &slave, 7);
    EXPECT_TRUE(gblock_HasModel(&slave));
    EXPECT_EQ(slave.tickCountdown, 1);
    gblock_UpdateTimedSlave(&master, &slave, 7);
    EXPECT_FALSE(gblock_HasModel(&slave));
    EXPECT_EQ(slave.markerSubScript, GBLOCK_NO_MARKER_SCRIPT);
    // Countdown 0 is no lifetime; a frozen update stops before counting.
    ASSERT_EQ(gblock_Set(&slave, kBareModel, GBLOCK_WEAPON, 0), 1);
    for (int i = 0; i < 5; i++) gblock_UpdateTimedSlave(&master, &slave, 7);
    EXPECT_TRUE(gblock_HasModel(&slave));
    // With 1 left, one counted update would clear the slave, so its survival shows that the frozen
    // update did not count.
    slave.tickCountdown = 1;
    gblock_UpdateTimedSlave(&master, &slave, GBLOCK_UPDATE_FROZEN);
    EXPECT_TRUE(gblock_HasModel(&slave));
    // Both blocks are local to the test and outside the fixture's TearDown, so they are emptied
    // here.
    gblock_Clear(&slave);
    gblock_Clear(&master);
}

TEST_F(GBlockTest, SetRefusesANonEmptyBlockAndNullModelIsEmpty) {
    ASSERT_EQ(gblock_Set(&g, kUnitModel, GBLOCK_KNIGHT, 0), 1);
    ReportCapture::Forget();
    EXPECT_EQ(gblock_Set(&g, kBareModel, GBLOCK_TROOP, 0), 0);
    EXPECT_EQ(g.modelID, kUnitModel) << "the block keeps what it had";
    ASSERT_EQ(ReportCapture::Reports().size(), 1u);
    EXPECT_EQ(ReportCapture::Reports()[0].level, ERROR_LEVEL_ERROR);
    EXPECT_NE(ReportCapture::Reports()[0].message.find("gblock_Set() called on non-empty gblock"), std::string::npos);

    gblock_Clear(&g);
    ReportCapture::Forget();
    // Setting no model succeeds with 1 but leaves the block empty and reports at asset level.
    // Callers therefore need gblock_HasModel, not the return value, to know whether there is a
    // model.
    EXPECT_EQ(gblock_Set(&g, MODELDATA_NONE, GBLOCK_TROOP, 0), 1);
    EXPECT_FALSE(gblock_HasModel(&g));
    ASSERT_EQ(ReportCapture::Reports().size(), 1u);
    EXPECT_EQ(ReportCapture::Reports()[0].level, ERROR_LEVEL_ASSET);
    EXPECT_FLOAT_EQ(g.fade, 1.0f);
}

// A non-zero gblocktype in the definition wins outright, as in the last row. Otherwise the object
// kind decides, and for plain objects the unit type picks troop or monster. A building without a
// unit type and a wall both give GBLOCK_NONE.
TEST_F(GBlockTest, TypeComesFromTheDefinitionElseKindByUnitType) {
    struct Case {
        int gblocktype, kind, unitType, expected;
    } cases[] = {
        {0, OBJDEF_TYPE_OBJECT, UNITTYPE_TROOP, GBLOCK_TROOP},
        {0, OBJDEF_TYPE_OBJECT, UNITTYPE_MONSTER, GBLOCK_MONSTER},
        {0, OBJDEF_TYPE_BUILDING, UNITTYPE_KEST, GBLOCK_BUILDING},
        {0, OBJDEF_TYPE_DECORATION, UNITTYPE_TROOP, GBLOCK_DECORATION},
        {0, OBJDEF_TYPE_EFFECT, UNITTYPE_TROOP, GBLOCK_EFFECT},
        {0, OBJDEF_TYPE_BUILDING, UNITTYPE_NONE, GBLOCK_NONE},
        {0, OBJDEF_TYPE_WALL, UNITTYPE_TROOP, GBLOCK_NONE},
        {GBLOCK_WEAPON, OBJDEF_TYPE_OBJECT, UNITTYPE_TROOP, GBLOCK_WEAPON},
    };
    for (const Case& c : cases) {
        ObjDef def = {};
        def.gblocktype = c.gblocktype;
        def.type = c.kind;
        def.unit_type = c.unitType;
        EXPECT_EQ(gblock_GetTypeOfDef(&def), c.expected) << c.kind << " " << c.unitType;
    }
    // A null definition is refused with 0.
    EXPECT_EQ(gblock_SetFromDef(&g, kUnitModel, nullptr, 0), 0);
}

TEST_F(GBlockTest, StateTableNamesAndSlots) {
    EXPECT_EQ(gblock_GetStateInfo(38), nullptr);
    EXPECT_EQ(gblock_GetStateInfo(-1), nullptr);
    EXPECT_STREQ(gblock_GetStateInfo(0)->name, "Null");
    EXPECT_EQ(gblock_GetStateInfo(0)->slot, -1);
    EXPECT_STREQ(gblock_GetStateInfo(18)->name, "Special_4");
    EXPECT_STREQ(gblock_GetStateInfo(37)->name, "FD Getting Up");
    // State s uses animation slot s - 1, so states 1 to 37 fill slots 0 to 36. State 0 has no
    // animation and therefore slot -1.
    for (int s = 1; s < GBLOCK_STATES; s++) EXPECT_EQ(gblock_GetStateInfo(s)->slot, s - 1) << s;
}

}  // namespace
