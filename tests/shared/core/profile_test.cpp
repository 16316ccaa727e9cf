/*
 * Steps a simulated time stamp counter by hand and checks how the profiler charges the elapsed
 * cycles to a stack of states. At() sets the counter, and each push, pop or switch charges the
 * cycles since the previous one to the state that was on top. Each test starts at depth 1 with the
 * Null State at the bottom. profile_EndFrame() then turns the collected ticks into shares of the
 * frame and clears them. Tests that empty the stack call profile_Init() again before they end.
 */
#include "shared/core/profile.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "support/profile_fixture.h"
#include "support/report_capture.h"

namespace {
using namespace testsupport;

using Profile = ProfileFixture;

TEST_F(Profile, DisabledProfilerDoesNothing) {
    // The Null State is popped first so the stack is already empty when profiling goes off. After
    // that every call that changes the stack returns 0, while state names can still be looked up.
    profile_PopState(PROFILE_NULL_STATE);
    profile_Enable(0);
    EXPECT_EQ(profile_PushState(PROFILE_MAIN_UPDATE), 0);
    EXPECT_EQ(profile_PopState(PROFILE_MAIN_UPDATE), 0u);
    EXPECT_EQ(profile_EndFrame(), 0);
    EXPECT_EQ(profile_Init(), 0);
    EXPECT_EQ(profile_GetDepth(), 0);
    EXPECT_STREQ(profile_GetStateName(PROFILE_AI_FUNCS), "AI Funcs");
    // Profiling is a global switch, so it is turned on again and the stack rebuilt before the test
    // ends.
    profile_Enable(1);
    profile_Init();
}

TEST_F(Profile, SharesInPerMilleWithParentsIncludingChildren) {
    ASSERT_EQ(profile_GetDepth(), 1);
    At(10000);
    // A successful push returns the new depth, here 2, so 0 can stand for a refused push.
    EXPECT_EQ(profile_PushState(PROFILE_MAIN_UPDATE), 2);  // Null State: 10000
    At(30000);
    profile_PushState(PROFILE_BASIC);  // main_Update(): 20000
    At(70000);
    EXPECT_EQ(profile_PopState(PROFILE_BASIC), 40000u);  // Basic: 40000
    At(80000);
    profile_PushState(PROFILE_DCB_UPDATE);  // main_Update(): +10000
    At(90000);
    profile_PushState(PROFILE_OBJECTS);  // dcb_Update(): 10000
    At(100000);
    EXPECT_EQ(profile_PopState(PROFILE_OBJECTS), 10000u);  // Objects: 10000
    At(100000);
    // No time has passed since Objects was popped, so this stretch is 0. A pop returns only the
    // last stretch, not the total: dcb_Update() keeps the 10000 charged before Objects was pushed.
    EXPECT_EQ(profile_PopState(PROFILE_DCB_UPDATE), 0u);
    At(110000);
    EXPECT_EQ(profile_PopState(PROFILE_MAIN_UPDATE), 10000u);  // main_Update(): +10000
    ASSERT_EQ(profile_GetDepth(), 1);
    // 20000 before Basic, 10000 between the two children and 10000 at the end. The children's own
    // cycles are not in ticks; they are added only for the share.
    EXPECT_EQ(profile_GetState(PROFILE_MAIN_UPDATE)->ticks, 40000u);
    ASSERT_EQ(profile_EndFrame(), 1);

    // Sum 110000; with children: main_Update() 100000, Basic 40000,
    // dcb_Update() 20000, Objects 10000, Null State 10000; each share is
    // (ticks / 1024) * 1000 / (sum / 1024).
    struct Case {
        // Both divisions by 1024 drop their remainder before the ratio is taken, so the order
        // matters: 100000 / 1024 is 97 and 110000 / 1024 is 107, which gives 97000 / 107 = 906 for
        // main_Update().
        int state;
        uint32_t share;
    } const cases[] = {
        {PROFILE_MAIN_UPDATE, 97 * 1000 / 107},
        {PROFILE_BASIC, 39 * 1000 / 107},
        {PROFILE_DCB_UPDATE, 19 * 1000 / 107},
        {PROFILE_OBJECTS, 9 * 1000 / 107},
        {PROFILE_NULL_STATE, 9 * 1000 / 107},
        {PROFILE_AI_FUNCS, 0},
        {PROFILE_MAIN_RENDER, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(profile_GetState(c.state)->share, c.share) << profile_GetStateName(c.state);
    for (int i = 0; i < PROFILE_STATES; i++) EXPECT_EQ(profile_GetState(i)->ticks, 0u);
}

TEST_F(Profile, CyclesAreLow32BitDifferences) {
    // The counter goes from 0xFFFFFF00 to 0x100000100, whose low half is 0x100. Unsigned 32-bit
    // subtraction gives 0x200, the true distance, despite the wrap.
    At(0xFFFFFF00u);
    profile_PopState(PROFILE_NULL_STATE);
    profile_Init();      // Null State starts at 0xFFFFFF00
    At(0x100000100ull);  // the low half wrapped
    EXPECT_EQ(profile_PushState(PROFILE_MAIN_UPDATE), 2);
    EXPECT_EQ(profile_GetState(PROFILE_NULL_STATE)->ticks, 0x200u);
    At(0x100000200ull);
    profile_PopState(PROFILE_MAIN_UPDATE);
}

TEST_F(Profile, FrameBelow1024CyclesShowsNothing) {
    // The frame sums to 1000 cycles, and 1000 / 1024 is 0. The share formula would then divide by
    // zero, so every share has to stay 0.
    At(500);
    profile_PushState(PROFILE_MAIN_UPDATE);
    At(1000);
    profile_PopState(PROFILE_MAIN_UPDATE);
    profile_EndFrame();
    for (int i = 0; i < PROFILE_STATES; i++) EXPECT_EQ(profile_GetState(i)->share, 0u);
}

TEST_F(Profile, SwitchChargesTheFirstAndReplacesItOnTop) {
    At(1000);
    profile_PushState(PROFILE_MAIN_UPDATE);
    At(3000);
    // The switch charges 3000 - 1000 = 2000 to the first state and puts the second in its place at
    // the same depth. One pop therefore ends the pair without a mismatch report.
    EXPECT_EQ(profile_SwitchState(PROFILE_MAIN_UPDATE, PROFILE_MAIN_RENDER), 2000u);
    At(7000);
    testsupport::ReportCapture reports;
    EXPECT_EQ(profile_PopState(PROFILE_MAIN_RENDER), 4000u);
    EXPECT_EQ(reports.Count("expected state incorrect"), 0);
    EXPECT_EQ(profile_GetState(PROFILE_MAIN_UPDATE)->ticks, 2000u);
    EXPECT_EQ(profile_GetState(PROFILE_MAIN_RENDER)->ticks, 4000u);
}

TEST_F(Profile, MisuseIsReported) {
    {
        testsupport::ReportCapture reports;
        // PROFILE_STATES is one past the last valid state. Both refused pushes leave the depth at
        // 1.
        EXPECT_EQ(profile_PushState(PROFILE_STATES), 0);
        EXPECT_EQ(profile_PushState(-1), 0);
        EXPECT_EQ(reports.Count("profile_PushState(): Illegal state passed in."), 2);
        EXPECT_EQ(profile_GetDepth(), 1);
    }
    profile_PushState(PROFILE_MAIN_UPDATE);
    {
        testsupport::ReportCapture reports;
        profile_PopState(PROFILE_BASIC);  // pops main_Update() all the same
        EXPECT_EQ(reports.Count("expected state incorrect, expectedstate = Basic, oldstate = main_Update()"), 1);
        EXPECT_EQ(profile_GetDepth(), 1);
    }
    {
        testsupport::ReportCapture reports;
        int depth = 1;
        // One slot is already in use, so six of these pushes do not fit. They return 0, and depth
        // keeps the last successful result.
        for (int i = 0; i < PROFILE_STACK + 5; i++) {
            int result = profile_PushState(PROFILE_BASIC);
            if (result) depth = result;
        }
        EXPECT_EQ(depth, PROFILE_STACK);
        EXPECT_EQ(profile_GetDepth(), PROFILE_STACK);
        EXPECT_GE(reports.Count("profile_PushState(): Stack Blown!"), 1);
    }
    while (profile_GetDepth() > 1) profile_PopState(PROFILE_BASIC);
    {
        testsupport::ReportCapture reports;
        // Shutdown has to empty the stack without causing a mismatch report of its own.
        profile_Shutdown();
        EXPECT_EQ(profile_GetDepth(), 0);
        EXPECT_EQ(reports.Count("expected state incorrect"), 0);
    }
    {
        // Popping an empty stack is reported and harmless.
        testsupport::ReportCapture reports;
        EXPECT_EQ(profile_PopState(PROFILE_NULL_STATE), 0u);
        EXPECT_EQ(reports.Count("expected state incorrect"), 1);
    }
    profile_Init();
}

TEST_F(Profile, StateNames) {
    EXPECT_STREQ(profile_GetStateName(0), "Null State");
    EXPECT_STREQ(profile_GetStateName(42), "ModelMgr Pre-render Model");
    EXPECT_STREQ(profile_GetStateName(50), "Gatehall Update");
    // Numbers without a state get a text made from the number instead of a read outside the table.
    EXPECT_STREQ(profile_GetStateName(60), "Unknown (60)");
    EXPECT_STREQ(profile_GetStateName(-2), "Unknown (-2)");
    EXPECT_EQ(profile_GetState(15)->level, 4);
    EXPECT_EQ(profile_GetState(42)->level, 5);
    uint32_t high = 0, low = 0;
    // The full value is returned and also split into halves: 0x1234 above and 0x56789ABC below.
    At(0x123456789ABCull);
    EXPECT_EQ(profile_ReadTimeStamp(&high, &low), 0x123456789ABCull);
    EXPECT_EQ(high, 0x1234u);
    EXPECT_EQ(low, 0x56789ABCu);
}

}  // namespace
