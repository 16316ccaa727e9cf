// The particle pool: the 25 ms update, a particle's end, particles added by
// hand, and the free list's last entry.
#include <gtest/gtest.h>

#include "particle_fixture.h"

namespace {

class PHandler : public particletest::ParticleTest {
protected:
    void SetUp() override {
        ParticleTest::SetUp();
        // A first update builds the free list.
        particletest::ticks = 2;
        phandler_Update(camera);
    }
    // One tick of the fake clock stands for 20 ms, so ms has to be a multiple of 20. The division
    // drops any remainder: Step(30) would advance one tick, just like Step(20).
    void Step(int ms) {
        particletest::ticks += ms / 20;
        phandler_Update(camera);
    }
};

TEST_F(PHandler, AnUpdateLessThan25MsAfterTheLastDoesNothing) {
    Particle p;
    phandler_InitParticle(&p);
    p.velocity[0] = 1000.0f;
    phandler_AddParticle(&p);
    Step(40);
    int updates = phandler_GetUpdateCount();
    float x = phandler_GetParticle(0)->position[0];
    // Only 20 ms have passed since the last update, so this one is skipped, but its time is not
    // lost. The next Step(20) makes the gap 40 ms, the age goes from 40 to 80, and x becomes 1000
    // x 0.08 s = 80.
    Step(20);
    EXPECT_EQ(phandler_GetUpdateCount(), updates);
    EXPECT_FLOAT_EQ(phandler_GetParticle(0)->position[0], x);
    EXPECT_EQ(phandler_GetParticle(0)->age, 40);
    Step(20);
    EXPECT_EQ(phandler_GetUpdateCount(), updates + 1);
    EXPECT_EQ(phandler_GetParticle(0)->age, 80);
    EXPECT_FLOAT_EQ(phandler_GetParticle(0)->position[0], 80.0f);
}

TEST_F(PHandler, AParticleEndsWhenItsAgeReachesItsLifetime) {
    Particle p;
    phandler_InitParticle(&p);
    EXPECT_EQ(p.lifetime, 1000);
    EXPECT_EQ(p.alive, 1);
    p.colour = 0x12345678u;
    p.v[0] = 1.0f, p.v[1] = 0.0f;
    phandler_AddParticle(&p);
    Particle* record = phandler_GetParticle(0);
    for (int i = 0; i < 24; i++) Step(40);  // 960 ms
    EXPECT_EQ(record->alive, 1);
    EXPECT_EQ(record->colour, 0x12345678u);
    Step(40);  // 1000 ms
    EXPECT_EQ(record->alive, 0);
    // Ending a particle puts its record back to the default colour, coordinates and size, so the
    // values set above must be gone. The record pointer can still be read because the record stays
    // in the pool.
    EXPECT_EQ(record->colour, 0xFF0000FFu);
    const float v[4] = {0, 1, 0, 1}, u[4] = {1, 1, 0, 0};
    for (int k = 0; k < 4; k++) {
        EXPECT_FLOAT_EQ(record->v[k], v[k]);
        EXPECT_FLOAT_EQ(record->u[k], u[k]);
    }
    EXPECT_FLOAT_EQ(record->size, 1.0f);
    EXPECT_EQ(phandler_GetDrawCount(), 0);
    EXPECT_EQ(phandler_GetFreeCount(), PHANDLER_MAX_PARTICLES);
}

TEST_F(PHandler, AnAddedParticleIsDrawnFromTheNextUpdateOn) {
    Particle p;
    phandler_InitParticle(&p);
    phandler_AddParticle(&p);
    EXPECT_EQ(phandler_GetDrawCount(), 0);
    Step(40);
    ASSERT_EQ(phandler_GetDrawCount(), 1);
    EXPECT_EQ(phandler_GetDrawn(0), phandler_GetParticle(0));
}

TEST_F(PHandler, TakingAndAddingStopAtTheFreeListsLastEntry) {
    Particle p;
    phandler_InitParticle(&p);
    // Two entries are left after this loop. One add uses up what can be handed out, and then
    // TakeFree gives null. The number an add returns does not prove that the particle was stored:
    // both adds return the last index, yet that record is still not alive.
    for (int i = 0; i < PHANDLER_MAX_PARTICLES - 2; i++) ASSERT_NE(phandler_TakeFree(), nullptr) << i;
    EXPECT_EQ(phandler_AddParticle(&p), PHANDLER_MAX_PARTICLES - 1);
    EXPECT_EQ(phandler_TakeFree(), nullptr);
    EXPECT_EQ(phandler_AddParticle(&p), PHANDLER_MAX_PARTICLES - 1);
    EXPECT_EQ(phandler_GetParticle(PHANDLER_MAX_PARTICLES - 1)->alive, 0);
    phandler_ResetAll();
    EXPECT_EQ(phandler_AddParticle(&p), 0);  // no free list until the next update
}

TEST_F(PHandler, ParticlesFallUnderTheirWeight) {
    ASSERT_NE(particletest::Load("heavy", particletest::Lines("effect/{/weight/{/0 2/}/subeffect a/{/weight/{/0 10/}/"
                                                              "weight_over_life/{/0 1/}/size_over_life/{/0 1/1 1/}/"
                                                              "size/{/0 4/}/}/}")),
              0);
    Particle p;
    phandler_InitParticle(&p);
    p.definition = pdef_FindDefinition("heavy");
    p.lifetime = 10000;
    phandler_AddParticle(&p);
    Step(40);
    const Particle* r = phandler_GetParticle(0);
    // weight = 2 x 10 x 0.5 x 1 x scale 1; the speed changes first, then the height.
    EXPECT_FLOAT_EQ(r->weight, 10.0f);
    // One 40 ms step: -10 x 0.04 = -0.4 for the speed, then -0.4 x 0.04 = -0.016 for the height.
    // Moving before the speed change would leave the height at 0.
    EXPECT_FLOAT_EQ(r->velocity[2], -0.4f);
    EXPECT_FLOAT_EQ(r->position[2], -0.016f);
    EXPECT_FLOAT_EQ(r->size, 2.0f);  // 4 x size factor 0.5 x 1
}

}  // namespace
