// The menu rain: the pool fills 40 drops a step, drops fall along the slant
// and go back to the pool at the floor, the streak faces the camera, and a
// cloud that could not be made does nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "game/frontend/rain.h"
#include "shared/core/mem.h"

namespace {

const float kMin[3] = {0, 0, 100}, kMax[3] = {400, 400, 100};

int CountList(const RainDrop* drop) {
    int n = 0;
    for (; drop; drop = drop->next) n++;
    return n;
}

TEST(Rain, ThePoolFillsFortyDropsAStep) {
    srand(7);
    RainCloud* cloud = frontend_CreateRain(kMin, kMax, RAIN_FRONTEND_DROPS);
    ASSERT_TRUE(cloud);
    EXPECT_EQ(cloud->activeCount, 0);
    EXPECT_EQ(CountList(cloud->free), 2000);
    EXPECT_EQ(cloud->free, &cloud->drops[0]) << "the free list is in order";
    frontend_UpdateRain(cloud);
    EXPECT_EQ(cloud->activeCount, 40);
    for (int step = 1; step < 50; step++) frontend_UpdateRain(cloud);
    EXPECT_EQ(cloud->activeCount, 2000);
    EXPECT_EQ(CountList(cloud->active), 2000);
    EXPECT_EQ(cloud->free, nullptr);
    for (const RainDrop* d = cloud->active; d; d = d->next) {
        EXPECT_GE(d->speedFactor, 1.0f);
        EXPECT_LE(d->speedFactor, 8.0f);
        EXPECT_GE(d->position[0], 0.0f);
        EXPECT_LE(d->position[0], 400.0f);
        EXPECT_LT(d->position[2], 100.0f) << "every drop has fallen since it started";
        EXPECT_EQ(d->colours[0], RAIN_COLOUR);
    }
    frontend_FreeRain(cloud);
}

TEST(Rain, ADropFallsAlongTheSlantAndReturnsAtTheFloor) {
    RainCloud* cloud = frontend_CreateRain(kMin, kMax, 2);
    ASSERT_TRUE(cloud);
    frontend_UpdateRain(cloud);
    ASSERT_EQ(cloud->activeCount, 2);
    RainDrop* drop = cloud->active;
    drop->position[1] = 200;
    drop->position[2] = 100;
    drop->speedFactor = 1.0f;
    float y = drop->position[1];
    frontend_UpdateRain(cloud);
    EXPECT_NEAR(drop->position[2], 100 - 0.2f * 0.70710677f, 1e-4);
    EXPECT_NEAR(drop->position[1], y - 0.2f * 0.70710677f, 1e-4);
    // 105 units at 0.1414 a step: about 743 steps, then one more to retire.
    int steps = 0;
    while (drop->position[2] > RAIN_FLOOR && steps < 1000) {
        frontend_UpdateRain(cloud);
        steps++;
    }
    EXPECT_NEAR(steps, 742, 2);
    // The next step retires it and starts it again from the free list's head.
    int before = cloud->activeCount;
    frontend_UpdateRain(cloud);
    EXPECT_LE(cloud->activeCount, before);
    EXPECT_EQ(CountList(cloud->active) + CountList(cloud->free), 2);
    frontend_FreeRain(cloud);
}

TEST(Rain, TheStreakIsNarrowAndSideways) {
    RainCloud* cloud = frontend_CreateRain(kMin, kMax, 2);
    ASSERT_TRUE(cloud);
    float side[3];
    frontend_RainSideVector(cloud, 0, side);  // looking along +x
    EXPECT_NEAR(std::sqrt(side[0] * side[0] + side[1] * side[1] + side[2] * side[2]), 0.025f, 1e-5);
    EXPECT_NEAR(side[0], 0.0f, 1e-5) << "perpendicular to the view";
    float dot = side[1] * cloud->direction[1] + side[2] * cloud->direction[2];
    EXPECT_NEAR(dot, 0.0f, 1e-5) << "perpendicular to the fall";
    frontend_FreeRain(cloud);
}

TEST(Rain, WithoutACloudNothingHappens) {
    frontend_UpdateRain(nullptr);
    frontend_DrawRain(nullptr, nullptr);
    frontend_FreeRain(nullptr);
    RainCloud* tiny = frontend_CreateRain(kMin, kMax, 0);
    ASSERT_TRUE(tiny);
    EXPECT_EQ(tiny->capacity, 2) << "at least two drops";
    frontend_FreeRain(tiny);
}

}  // namespace
