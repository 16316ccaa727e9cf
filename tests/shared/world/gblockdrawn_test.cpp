// A drawn visual's animation tracks: a base state asked for while an action
// plays waits for the action's end, then starts on the drawn copy eased in
// from the action over a quarter second and looping for ever.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model_fixture.h"
#include "platform/granny_fixture.h"
#include "shared/data/objdef.h"
#include "shared/world/gblock.h"
#include "shared/world/modelmgr.h"
#include "shared/world/tmmodel.h"

namespace {

using modeltest::ModelFile;

constexpr int kBody = 12;
constexpr int kWalkState = 8;     // "Walk", a base state
constexpr int kActionState = 21;  // an action of track 0

class GBlockDrawnTest : public modeltest::ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        // The animation every slot of the body plays: one second long.
        grannytest::SampleFile walk;
        walk.art = {"builder", 100.0f, {0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, 0};
        walk.trackGroup.Name = "body";  // the model it moves
        walk.track.Name = "Master";
        std::vector<uint8_t> bytes = walk.Image();
        mkdir("animations", 0700);
        ASSERT_TRUE(rendertest::WriteBytes("animations/walk.gr2", bytes));
        ModelFile body("body");
        WriteModel("body", body);
        // Tables() binds no animation; this row binds "walk" (5) to every slot.
        bindings = modeltest::BindingsHeader() + std::to_string(kBody) + "\tbody\tNone\tNone\tAuto\tNone\t0";
        for (int s = 0; s < MODELDATA_SLOTS; s++) bindings += "\t5";
        bindings += "\n";
        lookup = "Animation ID\tAnimation Filename\n5\twalk\n";
        attach =
            "Base Model ID\tAttachment 1 Model ID\tInherit Base Anim State 1\tAttachment 2 Model ID\tInherit Base "
            "Anim State 2\n";
        ASSERT_TRUE(modeldata_ReadTablesText({"modeldatabindings.tab", bindings.data(), (int)bindings.size()},
                                             {"animationlookup.tab", lookup.data(), (int)lookup.size()},
                                             {"modelattachments.tab", attach.data(), (int)attach.size()}));
        ASSERT_EQ(modelmgr_Init(device), 1);
        gblock_Init(nullptr);
        gblock_SetFrameTime(20);
        gblock_SetDrawing(1);
        gblock_Clear(&g);
    }
    void TearDown() override {
        gblock_Clear(&g);
        gblock_SetDrawing(0);
        ModelTest::TearDown();
    }
    granny_control* Playing() const {
        return g.instance && g.instance->control ? g.instance->control->layers[0].control : nullptr;
    }
    gblock g{};
};

TEST_F(GBlockDrawnTest, AQueuedBaseStateStartsEasedInFromTheActionAndLoops) {
    ASSERT_EQ(gblock_Set(&g, kBody, GBLOCK_KNIGHT, 0), 1);
    ASSERT_NE(g.instance, nullptr);
    ASSERT_FLOAT_EQ(gblock_GetStateDuration(&g, kActionState), 1.0f);
    granny_model_instance* instance = g.instance->levels[0].instance;
    ASSERT_NE(instance, nullptr);
    // The animation clock stands still while the ticks count: the action is
    // still playing when its ticks run out.
    const float clock = modelmgr_GetClock();

    ASSERT_EQ(gblock_SetTrackState(&g, 0, kActionState, 0, 0.25f), 1);
    granny_control* action = Playing();
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(g.track[0].ticksLeft, 50);
    ASSERT_EQ(gblock_SetTrackState(&g, 1, kWalkState, 0, 0.25f), 1);
    EXPECT_EQ(Playing(), action) << "only queued while the action plays";
    EXPECT_EQ(g.track[1].active, 0);

    for (int tick = 1; tick < 50; tick++) gblock_Update(&g, g.facing, 1.0f, 7);
    EXPECT_EQ(Playing(), action);
    gblock_Update(&g, g.facing, 1.0f, 7);
    EXPECT_EQ(g.track[0].active, 0);
    EXPECT_EQ(g.track[1].active, 1);
    EXPECT_EQ(g.track[1].state, kWalkState);
    granny_control* base = Playing();
    ASSERT_NE(base, nullptr);
    ASSERT_NE(base, action);
    EXPECT_EQ(GrannyGetControlLoopCount(base), 0) << "the base state loops for ever";
    EXPECT_NEAR(GrannyGetControlCompletionClock(action), clock + 0.25f, 1e-5) << "the action fades out in 0.25 s";
    struct Case {
        float after, actionWeight, baseWeight;
    } const cases[] = {{0.0f, 1.0f, 0.0f}, {0.125f, 0.5f, 0.5f}, {0.25f, 0.0f, 1.0f}};
    for (const Case& c : cases) {
        GrannySetModelClock(instance, clock + c.after);
        EXPECT_NEAR(GrannyGetControlEffectiveWeight(action), c.actionWeight, 1e-5) << c.after;
        EXPECT_NEAR(GrannyGetControlEffectiveWeight(base), c.baseWeight, 1e-5) << c.after;
    }
}

}  // namespace
