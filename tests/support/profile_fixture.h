// A profiler on a clock the test sets: enabled and started for each test,
// its stack unwound to the Null State and switched off afterwards.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>

#include "shared/core/profile.h"

namespace testsupport {

// States of the profiler's table the tests use.
enum {
    PROFILE_NULL_STATE = 0,
    PROFILE_MAIN_UPDATE = 1,
    PROFILE_BASIC = 2,
    PROFILE_DCB_UPDATE = 11,
    PROFILE_OBJECTS = 12,
    PROFILE_AI_FUNCS = 14,
    PROFILE_MAIN_RENDER = 32,
    PROFILE_GATEHALL = 50,
};

class ProfileFixture : public testing::Test {
protected:
    void SetUp() override {
        profile_SetClock(Clock);
        now = 0;
        profile_Enable(1);
        profile_Init();
    }
    void TearDown() override {
        // Tests leave the stack balanced down to the Null State.
        while (profile_GetDepth() > 0) profile_PopState(PROFILE_NULL_STATE);
        profile_EndFrame();
        profile_Enable(0);
        profile_SetClock(nullptr);
    }
    static uint64_t Clock(void) { return now; }
    static void At(uint64_t time) { now = time; }
    static inline uint64_t now;
};

}  // namespace testsupport
