// What the water asks of the particle pool: the record of a wake and of a
// wave (whose definition is not loaded, so the pool's default stands in),
// and nothing for a point on dry ground.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "particle_fixture.h"
#include "shared/world/terrain.h"
#include "shared/world/water.h"

namespace {

// The live records of the pool, in pool order.
std::vector<const Particle*> Alive() {
    std::vector<const Particle*> live;
    for (int i = 0; i < PHANDLER_MAX_PARTICLES; i++)
        if (phandler_GetParticle(i)->alive) live.push_back(phandler_GetParticle(i));
    return live;
}

class WaterParticles : public particletest::ParticleTest {
protected:
    void SetUp() override {
        ParticleTest::SetUp();
        ASSERT_EQ(terrain_Allocate(32, 32), 1);  // flat at 6.4
        terrain_SetWaterCell(5, 5, 7.4f, 0x9030608Au);
        ASSERT_NE(particletest::Load("water_wake", particletest::Lines("effect/{/subeffect a/{/size/{/0 1/}/}/}")), 0);
        water_ResetEffectCounts();
        // The pool's free list is made by its first update, 40 ms in.
        particletest::ticks += 2;
        phandler_Update(camera);
    }
    void TearDown() override {
        terrain_Free();
        ParticleTest::TearDown();
    }
};

TEST_F(WaterParticles, AWakeAndAWaveAreFilledAsTheWaterSaysAndDryGroundAsksNothing) {
    float dry[3] = {40.0f, 40.0f, 6.4f};
    EXPECT_FALSE(water_SpawnWake(dry, 0));
    EXPECT_TRUE(Alive().empty());

    float wet[3] = {10.2f, 9.8f, 0.0f};
    ASSERT_TRUE(water_SpawnWake(wet, 0x40000000u));  // a quarter turn
    ASSERT_EQ(Alive().size(), 1u);
    const Particle* p = Alive()[0];
    EXPECT_EQ(p->definition, pdef_FindDefinition("water_wake"));
    EXPECT_FLOAT_EQ(p->position[0], 10.2f);
    EXPECT_FLOAT_EQ(p->position[1], 9.8f);
    EXPECT_FLOAT_EQ(p->position[2], 7.4f);  // on the surface, whatever height was asked
    EXPECT_EQ(p->colour, 0x9030608Au);
    EXPECT_EQ(p->lifetime, 2000);
    EXPECT_NEAR(p->rotation, 1.5707963f, 1e-5f);
    EXPECT_FLOAT_EQ(p->reference[0], 0.001f);
    EXPECT_EQ(p->flags, 0x3u);
    EXPECT_FLOAT_EQ(p->size, 1.0f);
    EXPECT_FLOAT_EQ(p->weight, 1.0f);

    ASSERT_TRUE(water_SpawnWave(wet, 0));  // facing along x: drifts back along -x
    ASSERT_EQ(Alive().size(), 2u);
    const Particle* w = Alive()[0] == p ? Alive()[1] : Alive()[0];
    EXPECT_EQ(w->definition, pdef_FindDefinition("water_wake"));
    EXPECT_FLOAT_EQ(w->size, 2.0f);
    EXPECT_NEAR(w->velocity[0], -0.2f, 1e-6f);
    EXPECT_NEAR(w->velocity[1], 0.0f, 1e-6f);
    EXPECT_EQ(water_GetEffectCount(WATER_EFFECT_WAKE), 1);
    EXPECT_EQ(water_GetEffectCount(WATER_EFFECT_WAVE), 1);
}

}  // namespace
