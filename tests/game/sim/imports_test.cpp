// The simulation's import table: the defaults do nothing and answer "no",
// and a filled table's missing entries keep them.
#include "game/sim/imports.h"

#include <gtest/gtest.h>

namespace {

int alerts;
void CountAlert(int, float, float, int, int) { alerts++; }
int Yes(void) { return 1; }

class SimImportsTest : public ::testing::Test {
protected:
    void SetUp() override { saved = *simimports_Get(); }
    void TearDown() override { simimports_Set(&saved); }
    SimImports saved;
};

}  // namespace

TEST_F(SimImportsTest, DefaultsDoNothingAndAnswerNo) {
    simimports_Set(nullptr);
    const SimImports* t = simimports_Get();
    int slot = 7;
    EXPECT_EQ(t->inCinematic(), 0);
    EXPECT_EQ(t->findInBuildTree(54, 1, &slot), 0);
    EXPECT_EQ(slot, 7);
    EXPECT_EQ(t->isFocus(nullptr), 0);
    EXPECT_EQ(t->isShown(nullptr), 0);
    EXPECT_EQ(t->playSound("a.wav", 1.0f, 1.0f, 0, "audio", SIM_SOUND_EFFECTS, 1.0f, 0), nullptr);
    EXPECT_EQ(t->soundFile(3), nullptr);
    EXPECT_LT(t->sampleStillPlays(nullptr), 0);  // unknown: the emitter decides by its loop
    EXPECT_EQ(t->inView(1.0f, 1.0f, 0.0f, 2.0f), 1);
    // The self-orders are refused until the command queue takes them.
    const int32_t id = 5;
    EXPECT_EQ(t->orderMoveTo(1, 1, &id, 3, 4, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(t->orderHarvest(1, 1, &id, 9, 0, 0), 0);
    EXPECT_EQ(t->orderAttack(1, 1, &id, 9, 1, 0), 0);
    EXPECT_EQ(t->orderAdvance(1, 1, &id, 9, 3, 4, 0, 0, 0), 0);
    EXPECT_EQ(t->orderGuard(1, 1, &id, 9, 0, 0, 2, 1, 0), 0);
    float left = 0.5f, right = 0.5f;
    t->sampleLevels(nullptr, &left, &right);
    EXPECT_EQ(left, 0.5f);
}

// A folder fills only its part: the entries it leaves null keep what they
// were, and a second fill from the table in force keeps the first one's.
TEST_F(SimImportsTest, MissingEntriesKeepTheDefaults) {
    SimImports mine;
    mine.postAlert = CountAlert;
    mine.refreshHUD = nullptr;
    mine.orderGuard = nullptr;
    mine.inCinematic = nullptr;
    simimports_Set(&mine);
    const SimImports* t = simimports_Get();
    ASSERT_NE(t->refreshHUD, nullptr);
    ASSERT_NE(t->orderGuard, nullptr);
    t->refreshHUD();
    EXPECT_EQ(t->inCinematic(), 0);
    alerts = 0;
    t->postAlert(3, 1.0f, 2.0f, 0, 0);
    EXPECT_EQ(alerts, 1);

    SimImports more = *simimports_Get();
    more.inCinematic = Yes;
    simimports_Set(&more);
    EXPECT_EQ(simimports_Get()->inCinematic(), 1);
    simimports_Get()->postAlert(3, 1.0f, 2.0f, 0, 0);
    EXPECT_EQ(alerts, 2);
}
