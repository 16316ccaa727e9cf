// The interface's entries of the simulation's import table answer from the
// interface's state, which its end empties: what the HUD shows, and the local
// defeat's fog and record. Whether a cinematic runs is the scripts' answer,
// never the interface's.
#include <gtest/gtest.h>

#include "game/sim/dcbs.h"
#include "game/sim/imports.h"
#include "game/ui/c3.h"

namespace {

class C3SimImportsTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved = *simimports_Get();
        SimImports t;
        c3_SimEntries(&t);
        simimports_Set(&t);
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
    c3_BeginCinematic();
    EXPECT_EQ(t->inCinematic(), 0) << "the scripts' answer, not the interface's";
    c3_EndCinematic();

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
