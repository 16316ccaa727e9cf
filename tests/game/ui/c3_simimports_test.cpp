// The interface connects the simulation's import table when it starts and
// disconnects it when it stops: the answers the simulation takes back
// (cinematics, what the HUD shows) and the local defeat's fog and record.
#include <gtest/gtest.h>

#include "game/sim/dcbs.h"
#include "game/sim/imports.h"
#include "game/ui/c3.h"

namespace {

class C3SimImportsTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved = *simimports_Get();
        simimports_Set(nullptr);
        ASSERT_TRUE(c3_Init());
    }
    void TearDown() override {
        c3_Shutdown();
        simimports_Set(&saved);
    }
    SimImports saved;
};

}  // namespace

TEST_F(C3SimImportsTest, AnswersFollowTheInterfaceUntilItStops) {
    const SimImports* t = simimports_Get();
    EXPECT_EQ(t->inCinematic(), 0);
    c3_BeginCinematic();
    EXPECT_EQ(t->inCinematic(), 1);
    c3_EndCinematic();
    EXPECT_EQ(t->inCinematic(), 0);

    DCB focus = {}, member = {}, other = {};
    DCB* selection[] = {&member};
    c3_SetFocusDCB(&focus);
    c3_SetSelection(selection, 1);
    EXPECT_EQ(t->isFocus(&focus), 1);
    EXPECT_EQ(t->isFocus(&member), 0);
    for (DCB* o : {&focus, &member}) EXPECT_EQ(t->isShown(o), 1);
    EXPECT_EQ(t->isShown(&other), 0);

    // The selected object (the group manager's focus) is shown too.
    c3_SetSelectedDCB(&other);
    EXPECT_EQ(t->isShown(&other), 1);

    c3_BeginCinematic();
    c3_Shutdown();
    EXPECT_EQ(simimports_Get()->inCinematic(), 0);
    EXPECT_EQ(simimports_Get()->isShown(&member), 0);
}

TEST_F(C3SimImportsTest, LocalDefeatHidesTheFogAndIsRecorded) {
    EXPECT_EQ(c3_IsLocalDefeated(), 0);
    simimports_Get()->localDefeat();
    EXPECT_EQ(c3_IsLocalDefeated(), 1);
    EXPECT_EQ(c3_GetFogDisplayMode(), C3_FOG_HIDDEN);
}
