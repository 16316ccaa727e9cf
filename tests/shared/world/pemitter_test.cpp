// Emitters: creation and its limits, lifetimes and looping, the view test
// and the catch-up emission, "Single" sub-effects and jets.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "particle_fixture.h"

namespace {

using particletest::Lines;
using particletest::Load;

// A steady puff: particles of 7 s, one every 45 ms or so.
constexpr char kPuff[] =
    "effect/{/life/{/0 1/}/number/{/0 1/}/size/{/0 1/}/emission_angle/{/0 90/}/subeffect a/{/life/{/0 1/}/"
    "number/{/0 1/}/size/{/0 1/}/velocity/{/0 1/}/size_over_life/{/0 1/1 1/}/}/}";

// Shared by the tests and the fake view test. SetUp sets it back to true, since a test may leave
// it false.
bool inView = true;
// Has the signature pemitter_SetViewTest expects, and answers the same for any position and size.
int FakeViewTest(const void*, const float*, float) { return inView ? 1 : 0; }
const int kView = 0;  // any view: the fake test ignores it

// Loads the puff script and runs one update, so that each test can create emitters straight away.
// The emitters and particles it hands out are pool entries, which stay readable after they are
// freed.
class PEmitter : public particletest::ParticleTest {
protected:
    void SetUp() override {
        ParticleTest::SetUp();
        ASSERT_NE(Load("puff", Lines(kPuff)), 0);
        inView = true;
        // Both pools' free lists are built by a first update.
        particletest::ticks = 1;
        // One tick is 20 ms, which is what the tests' times rest on: 99 ticks make 1980 ms.
        Tick();
    }
    ParticleEmitter* Make(const char* script = "puff", float seconds = 10.0f, uint32_t angle = 0) {
        // The null stands for the far end, which only stretched particles need, and the 0 after
        // the seconds is the start delay in milliseconds.
        return pemitter_Create(script, origin, nullptr, angle, seconds, 0, 1.0f);
    }
    std::vector<Particle*> ParticlesOf(const ParticleEmitter* e) {
        std::vector<Particle*> out;
        for (int i = 0; i < PHANDLER_MAX_PARTICLES; i++) {
            Particle* p = phandler_GetParticle(i);
            // A particle goes on pointing at its emitter's entry after that emitter has ended.
            // Once the entry is used again, old and new particles both match here, and only
            // emitterSerial tells them apart.
            if (p->alive && p->emitter == e) out.push_back(p);
        }
        return out;
    }
    float origin[3] = {10.0f, 20.0f, 0.0f};
};

TEST_F(PEmitter, NoneGivesNoEmitterAndLoopingStartsInsideItsCycle) {
    EXPECT_EQ(Make("none"), nullptr);
    EXPECT_EQ(Make("NONE"), nullptr);
    // Repeated because a looping emitter may start at any point of its cycle; each start has to
    // fall inside it.
    for (int i = 0; i < 20; i++) {
        ParticleEmitter* e = Make("puff", PEMITTER_LOOPING_SECONDS);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->state, PEMITTER_LOOPING);
        EXPECT_EQ(e->lifetime, PEMITTER_LOOPING_MS);
        EXPECT_GE(e->elapsed, 0);
        EXPECT_LT(e->elapsed, PEMITTER_LOOPING_MS);
    }
    ParticleEmitter* timed = Make("puff", 2.5f);
    EXPECT_EQ(timed->state, PEMITTER_TIMED);
    EXPECT_EQ(timed->lifetime, 2500);
    EXPECT_EQ(timed->elapsed, 0);
    // An unknown script still gives an emitter, with the last loaded definition. Only "none", in
    // either case, gives null.
    EXPECT_STREQ(Make("no such script")->definition->name, "puff");
}

TEST_F(PEmitter, CreationFailsAfterAResetUntilTheNextUpdate) {
    EXPECT_NE(Make(), nullptr);
    // A reset leaves no free list behind. The next update builds it, so creating in between fails
    // even though no emitter is in use.
    pemitter_ResetAll();
    EXPECT_EQ(Make(), nullptr);
    Tick();
    EXPECT_NE(Make(), nullptr);
}

TEST_F(PEmitter, AllButOneFreeEmitterCanBeTakenBetweenUpdates) {
    int made = 0;
    while (Make()) made++;
    // Creation stops while one free entry is left, so the pool never fills completely between
    // updates.
    EXPECT_EQ(made, PEMITTER_MAX - 1);
    Tick();
    EXPECT_EQ(Make(), nullptr);  // only the one left over is free now
    EXPECT_EQ(pemitter_GetLiveCount(), PEMITTER_MAX - 1);
}

TEST_F(PEmitter, ATwoSecondEmitterIsFreeAfter2000Ms) {
    ParticleEmitter* e = Make("puff", 2.0f);
    ASSERT_NE(e, nullptr);
    // The update after its creation lists it; its clock runs from the one after.
    Tick();
    EXPECT_EQ(e->elapsed, 0);
    // The clock stands at 0 after the first tick, so 99 more bring it to 99 x 20 = 1980 ms and the
    // next one to the limit of 2000.
    Tick(99);  // 1980 ms
    EXPECT_EQ(e->state, PEMITTER_TIMED);
    EXPECT_EQ(e->elapsed, 1980);
    Tick();
    EXPECT_EQ(e->state, PEMITTER_FREE);
    // The emitter's own count drops to 0 when it ends, though its particles, which last 7 s, are
    // still alive in the pool.
    EXPECT_EQ(e->liveParticles, 0);
    // Its particles live on until their own end.
    EXPECT_FALSE(ParticlesOf(e).empty());
}

TEST_F(PEmitter, AnEmitterBackInViewCatchesUpWithTenPasses) {
    pemitter_SetViewTest(FakeViewTest);
    inView = false;
    ParticleEmitter* e = Make();
    // Three updates out of view start nothing but leave both flags set, and the second of them
    // asks for the catch-up.
    Tick(3, &kView);
    EXPECT_TRUE(ParticlesOf(e).empty());
    EXPECT_TRUE(e->flags & PEMITTER_OUT_OF_VIEW);
    EXPECT_TRUE(e->flags & PEMITTER_CATCH_UP);
    inView = true;
    Tick(1, &kView);
    std::vector<int> ages;
    for (Particle* p : ParticlesOf(e)) ages.push_back(p->age);
    std::sort(ages.begin(), ages.end());
    // One update back in view makes ten passes 100 ms apart, each starting one particle already
    // aged to match, so the puff looks as if it had run for the last second.
    EXPECT_EQ(ages, (std::vector<int>{0, 100, 200, 300, 400, 500, 600, 700, 800, 900}));
    EXPECT_EQ(e->liveParticles, 10);
    EXPECT_FALSE(e->flags & (PEMITTER_OUT_OF_VIEW | PEMITTER_CATCH_UP));
}

TEST_F(PEmitter, OutOfViewEmittersEmitOnlyWhenAskedTo) {
    pemitter_SetViewTest(FakeViewTest);
    inView = false;
    ParticleEmitter* quiet = Make();
    ParticleEmitter* loud = Make();
    loud->flags |= PEMITTER_ALWAYS_EMIT;
    // 200 ms is time for several particles at one every 45 ms or so, so an empty list means the
    // emitter was held back.
    Tick(10, &kView);
    EXPECT_TRUE(ParticlesOf(quiet).empty());
    EXPECT_FALSE(ParticlesOf(loud).empty());
}

TEST_F(PEmitter, ASingleSubEffectNeverHasTwoLiveParticles) {
    ASSERT_NE(Load("single", Lines("effect/{/life/{/0 1/}/number/{/0 1/}/size/{/0 1/}/subeffect a/{/flag Single/"
                                   "life/{/0 0.05/}/number/{/0 1/}/size/{/0 1/}/}/}")),
              0);
    pemitter_SetViewTest(FakeViewTest);
    // The sub-effect's life of 0.05 makes each particle last about 350 ms, so the 1200 ms of the
    // loop see several follow one another.
    ParticleEmitter* e = Make("single");
    int most = 0, seen = 0;
    for (int i = 0; i < 60; i++) {
        // Out of view now and then, so that catch-up passes are tried too.
        inView = (i % 7) != 3;
        Tick(1, &kView);
        int live = (int)ParticlesOf(e).size();
        most = std::max(most, live);
        seen += live;
        // The emitter's counter has to agree with the pool after each update, both when a particle
        // starts and when it dies.
        EXPECT_EQ(live, e->liveParticles) << i;
    }
    EXPECT_EQ(most, 1);
    // With at most one particle alive at a time, this sum is the number of updates that had one,
    // so the limit is not met by emitting almost nothing.
    EXPECT_GT(seen, 10);
    // Releasing the emitter ends its single particle at once.
    pemitter_Release(e);
    EXPECT_TRUE(ParticlesOf(e).empty());
}

TEST_F(PEmitter, SettingADirectionMakesEveryEmitterOfTheEffectAJet) {
    ParticleEmitter* steered = Make();
    // A full turn is the whole 32-bit range, so 0x40000000 is a quarter turn.
    ParticleEmitter* other = Make("puff", 10.0f, 0x40000000u);  // facing +y
    Tick(4);
    for (Particle* p : ParticlesOf(other)) {
        EXPECT_NEAR(p->velocity[1], 0.0f, 1e-4f);
        EXPECT_GT(p->velocity[2], 0.4f);  // upwards: the effect's emission angle is 90
    }
    const float up[3] = {0.0f, 0.0f, 1.0f};
    pemitter_SetPositionAndDirection(steered, origin, up);
    // The flag is set in the definition, which both emitters share. That is why steering one
    // changes how the other emits.
    EXPECT_TRUE(pdef_FindDefinition("puff")->flags & PDEF_JET);
    // The particles started before the change keep their upward velocity, so they are ended here
    // to leave only new ones to check.
    for (Particle* p : ParticlesOf(other)) p->alive = 0;
    Tick(4);
    std::vector<Particle*> later = ParticlesOf(other);
    ASSERT_FALSE(later.empty());
    for (Particle* p : later) {
        EXPECT_NEAR(p->velocity[0], 0.0f, 1e-4f);
        EXPECT_NEAR(p->velocity[1], 2.5f, 1e-4f);  // direction x 5 x speed factor 0.5 x velocity 1
        EXPECT_NEAR(p->velocity[2], 0.0f, 1e-4f);
    }
}

TEST_F(PEmitter, PausedHiddenAndDelayedEmittersEmitNothing) {
    ParticleEmitter* paused = Make();
    pemitter_Pause(paused);
    // Hiding covers the emitter created while it is in force. ShowAll brings that one back but
    // does not undo the pause of the first.
    pemitter_HideAll();
    ParticleEmitter* hidden = Make();
    pemitter_ShowAll();
    ParticleEmitter* delayed = pemitter_Create("puff", origin, nullptr, 0, 10.0f, 200, 1.0f);
    Tick(5);  // 100 ms
    EXPECT_TRUE(ParticlesOf(paused).empty());
    EXPECT_FALSE(ParticlesOf(hidden).empty());  // shown again by ShowAll
    EXPECT_TRUE(ParticlesOf(delayed).empty());
    // 300 ms have passed now, which is beyond the 200 ms delay.
    Tick(10);
    EXPECT_FALSE(ParticlesOf(delayed).empty());
    pemitter_Resume(paused);
    Tick(5);
    EXPECT_FALSE(ParticlesOf(paused).empty());
}

}  // namespace

namespace {

TEST_F(PEmitter, AStretchedParticleWithoutAFarEndIsNotStartedNorCounted) {
    ASSERT_NE(Load("beam", Lines("effect/{/life/{/0 1/}/number/{/0 1/}/subeffect a/{/flag World3D/life/{/0 1/}/"
                                 "number/{/0 1/}/}/}")),
              0);
    const float origin0[3] = {0, 0, 0}, far[3] = {50, 0, 0};
    ParticleEmitter* none = pemitter_Create("beam", origin0, nullptr, 0, 10.0f, 0, 1.0f);
    ParticleEmitter* aimed = pemitter_Create("beam", origin0, far, 0, 10.0f, 0, 1.0f);
    Tick(10);
    EXPECT_TRUE(ParticlesOf(none).empty());
    // The start that is turned down must not be counted, or the counter would stay above the
    // number of particles really alive.
    EXPECT_EQ(none->liveParticles, 0);
    std::vector<Particle*> drawn = ParticlesOf(aimed);
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(aimed->liveParticles, (int)drawn.size());
    EXPECT_TRUE(drawn[0]->flags & PARTICLE_STRETCHED);
    EXPECT_FLOAT_EQ(drawn[0]->attach[0], 50.0f);
}

TEST_F(PEmitter, FrameStripsOfNoFramesCountAsOne) {
    ASSERT_NE(Load("strip", Lines("effect/{/life/{/0 1/}/number/{/0 1/}/subeffect a/{/flag FrameAnimation/"
                                  "frames 0 3/life/{/0 1/}/number/{/0 1/}/}/}")),
              0);
    const ParticleSubEffect& s = pdef_FindDefinition("strip")->subEffects[0];
    // The count of 0 is stored as 1 and the step as 1.0, so the single frame covers the full width
    // of the texture, as the u values show below.
    EXPECT_EQ(s.frameCount, 1);
    EXPECT_FLOAT_EQ(s.frameStep, 1.0f);
    ParticleEmitter* e = Make("strip");
    Tick(4);
    for (Particle* p : ParticlesOf(e)) {
        EXPECT_FLOAT_EQ(p->u[0], 1.0f);
        EXPECT_FLOAT_EQ(p->u[2], 0.0f);
    }
}

}  // namespace

namespace {

// The colour's top byte is its alpha.
uint32_t Alpha(const Particle* p) { return p->colour >> 24; }

TEST_F(PEmitter, AnEmittersStrengthScalesItsParticlesAlphaAndNoneEmitsNothing) {
    // The puff with an opaque alpha track.
    ASSERT_NE(Load("lit", Lines("effect/{/life/{/0 1/}/number/{/0 1/}/size/{/0 1/}/visibility/{/0 1/1 1/}/"
                                "subeffect a/{/life/{/0 1/}/number/{/0 1/}/size/{/0 1/}/alpha/{/0 255/1 255/}/}/}")),
              0);
    // Both emitters use one definition, so a difference in alpha can come only from the strength
    // each holds for itself.
    ParticleEmitter* strong = Make("lit");
    ParticleEmitter* weak = Make("lit");
    ASSERT_NE(strong, nullptr);
    ASSERT_NE(weak, nullptr);
    EXPECT_FLOAT_EQ(strong->strength, 1.0f) << "an effect starts at full strength";
    pemitter_SetStrength(weak, 0.5f);
    Tick(4);
    ASSERT_FALSE(ParticlesOf(strong).empty());
    ASSERT_FALSE(ParticlesOf(weak).empty());
    for (Particle* p : ParticlesOf(strong)) EXPECT_EQ(Alpha(p), 255u);
    // 0.5 x 255 is 127.5, so the check allows 1 either way for rounding.
    for (Particle* p : ParticlesOf(weak)) EXPECT_NEAR((int)Alpha(p), 128, 1);

    // The strength reaches the particles already on their way.
    pemitter_SetStrength(weak, 0.25f);
    Tick(3);
    for (Particle* p : ParticlesOf(weak)) EXPECT_NEAR((int)Alpha(p), 64, 1);

    // Out of 0..1 it is clamped; at 0 nothing new is started.
    pemitter_SetStrength(strong, 7.0f);
    EXPECT_FLOAT_EQ(strong->strength, 1.0f);
    pemitter_SetStrength(weak, -1.0f);
    EXPECT_FLOAT_EQ(weak->strength, 0.0f);
    size_t before = ParticlesOf(weak).size();
    Tick(4);
    // Older particles may end in the meantime, so the number may fall but must not rise.
    EXPECT_LE(ParticlesOf(weak).size(), before) << "no particle started at strength 0";
    for (Particle* p : ParticlesOf(weak)) EXPECT_EQ(Alpha(p), 0u);

    // An ended effect's particles keep the strength they last had, even
    // when a new start takes the entry and shows at full strength.
    pemitter_SetStrength(weak, 0.5f);
    Tick(3);  // particles are updated every 25 ms
    // Taken before the release, because later the same entry belongs to another emitter and a
    // search by pointer would mix both sets.
    std::vector<Particle*> left = ParticlesOf(weak);
    ASSERT_FALSE(left.empty());
    pemitter_Release(weak);
    // This update puts the released entry back on the free list, so that the next creation can
    // take it.
    Tick();
    ParticleEmitter* next = Make("lit");
    ASSERT_EQ(next, weak) << "the freed entry is the first free one";
    Tick();
    for (Particle* p : left) {
        // A pool slot in the list may have been freed or given to a particle of the new emitter.
        // Those are skipped, leaving the ones that belong to the ended emitter.
        if (!p->alive || p->emitterSerial == next->serial) continue;
        EXPECT_NEAR((int)Alpha(p), 128, 1);
    }
    EXPECT_EQ(pemitter_GetAge(nullptr), 0);
    // Nothing is checked after this call: it only has to return when given null.
    pemitter_SetStrength(nullptr, 1.0f);
}

}  // namespace
