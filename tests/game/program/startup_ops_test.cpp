// What the start-up table hands the main loop: the game layer registers the
// paused camera step, its shutdown takes it back, and neither disturbs the
// entries other modules registered.
#include <gtest/gtest.h>

#include <cstring>

#include "game/play/gameloop.h"
#include "game/program/main.h"
#include "game/program/mainloop.h"
#include "game/program/startup.h"
#include "game/sim/dcbspreview.h"
#include "support/objects_fixture.h"

namespace {

void OtherUpdate(void) {}

class StartupOps : public objtest::ObjectsTest {
protected:
    void SetUp() override {
        main_ResetForTest();
        ObjectsTest::SetUp();
    }
    void TearDown() override {
        ObjectsTest::TearDown();
        main_ResetForTest();
    }
    static const StartupStep* Step(const char* name) {
        int count = 0;
        const StartupStep* steps = startup_GetSteps(&count);
        for (int i = 0; i < count; i++)
            if (strcmp(steps[i].name, name) == 0) return &steps[i];
        return nullptr;
    }
};

TEST_F(StartupOps, TheGameLayerRegistersThePausedCameraStep) {
    EXPECT_EQ(gameloop_GetOps()->updateCameraObjects, dcbs_UpdateCameraObjects);

    MainGameOps ops = *gameloop_GetOps();
    ops.p2pUpdate = OtherUpdate;
    gameloop_SetOps(&ops);
    const StartupStep* step = Step("dcbs");
    ASSERT_NE(step, nullptr);
    step->shutdown();
    EXPECT_EQ(gameloop_GetOps()->updateCameraObjects, nullptr);
    EXPECT_EQ(gameloop_GetOps()->p2pUpdate, OtherUpdate);
    ASSERT_TRUE(step->init());
    EXPECT_EQ(gameloop_GetOps()->updateCameraObjects, dcbs_UpdateCameraObjects);
    EXPECT_EQ(gameloop_GetOps()->p2pUpdate, OtherUpdate);
}

}  // namespace
