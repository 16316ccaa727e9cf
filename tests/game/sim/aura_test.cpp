// Auras: the emitter list, the strongest allied boost times the strongest
// hostile penalty per factor, the glow flags, and an emitter's death.
#include <cstddef>
#include <cstring>

#include "game/sim/aura.h"
#include "game/sim/combat.h"
#include "game/sim/dcbs.h"
#include "game/sim/teammgr.h"
#include "shared/data/spells.h"
#include "support/objects_fixture.h"
#include "support/report_capture.h"

using namespace objtest;

namespace {

// The unit under test stands on team 1, so the relations below make team 2 its hostile side, team
// 3 its ally and team 4 neutral. The team number given to Emitter therefore picks which rule
// applies to that aura.
class AuraTest : public ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        teammgr_SetRelation(1, 2, ATTITUDE_HOSTILE);
        teammgr_SetRelation(2, 1, ATTITUDE_HOSTILE);
        teammgr_SetRelation(1, 3, ATTITUDE_ALLIED);
        teammgr_SetRelation(3, 1, ATTITUDE_ALLIED);
        teammgr_SetRelation(1, 4, ATTITUDE_NEUTRAL);
        teammgr_SetRelation(4, 1, ATTITUDE_NEUTRAL);
        // Emitters are built from a private copy of the troop definition, so plain kTroop units
        // keep their own AuraMegaID. The 9000 here has to agree with the id that Emitter writes
        // into its MegaSpell.
        emitterDef = *Def(kTroop);
        emitterDef.AuraMegaID = 9000;
    }
    // A table spell made over into an aura of one attack-speed value.
    Spell* AuraSpell(int id, float attackSpeed, float radius = 10.0f) {
        // This edits the table's own entry, so a second call with the same id also retunes
        // emitters already carrying that spell.
        Spell* s = spells_GetSpellByID(id);
        EXPECT_NE(s, nullptr);
        // The wipe starts at hps; what is declared before it survives, including the id that
        // callers read from the returned spell.
        memset(&s->hps, 0, sizeof *s - offsetof(Spell, hps));
        s->attackSpeed = attackSpeed;
        s->radius = radius;
        s->procSpellID = SPELL_ID_NONE;
        return s;
    }
    DCB* Emitter(int spellID, float x, float y, int team) {
        DCBPlacement p = Place(x, y, team);
        DCB* r = dcbs_CreateNewDCB(&emitterDef, &p, 1.0f);
        EXPECT_NE(r, nullptr);
        if (!r) return nullptr;
        // auraSet keeps a raw pointer, so each emitter gets an entry in the fixture, which
        // outlives the test body. setCount is never wound back: a test may create at most 300
        // emitters.
        MegaSpell& m = sets[setCount++];
        m.id = 9000;
        for (int& rank : m.rankID) rank = spellID;
        r->extra->auraSet = &m;
        r->extra->rank = 0;
        return r;
    }
    // The order matters: the list is rebuilt first, the factors are worked out from it, and only
    // then is one read. A change to a spell or an emitter shows up through this helper without
    // running frames.
    float AttackSpeed(DCB* unit) {
        aura_GenerateListServer();
        aura_ComputeFactors(unit);
        return aura_GetFactor(unit, AURA_ATTACK_SPEED);
    }
    ObjDef emitterDef;
    MegaSpell sets[300] = {};
    int setCount = 0;
};

}  // namespace

TEST_F(AuraTest, StrongestBoostTimesStrongestPenalty) {
    struct Case {
        float a;
        int teamA;
        float b;
        int teamB;
        float factor;
        uint32_t glow;
        const char* why;
    };
    // In the first row 1.2 and 1.5 give 1.5, not 1.8. In the third, 0.8 * 1.25 is 1.0, yet both
    // glow flags are expected, so the glow can't be derived from the final factor.
    const Case cases[] = {
        {1.2f, 3, 1.5f, 3, 1.5f, DCBF_GOOD_AURA, "two allied boosts: the stronger, not the product"},
        {0.8f, 3, 1.3f, 2, 1.0f, 0, "an allied penalty and a hostile boost are ignored"},
        {0.8f, 2, 1.25f, 3, 1.0f, DCBF_GOOD_AURA | DCBF_BAD_AURA, "a hostile 0.8 and an allied 1.25 give 1.0"},
        {0.5f, 2, 0.8f, 2, 0.5f, DCBF_BAD_AURA, "two hostile penalties: the stronger"},
        {1.5f, 4, 0.5f, 4, 1.0f, 0, "neutral emitters do nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        DCB* unit = Make(kTroop, 20.5f, 20.5f, 1);
        DCB* ea = Emitter(AuraSpell(201, c.a)->id, 22.5f, 20.5f, c.teamA);
        DCB* eb = Emitter(AuraSpell(202, c.b)->id, 20.5f, 23.5f, c.teamB);
        EXPECT_FLOAT_EQ(AttackSpeed(unit), c.factor);
        EXPECT_EQ(unit->flags & (DCBF_GOOD_AURA | DCBF_BAD_AURA), c.glow);
        EXPECT_FLOAT_EQ(aura_GetFactor(unit, AURA_MOVE_SPEED), 1.0f) << "other factors stay";
        // All three go before the next case, or their auras and flags would carry over into it.
        for (DCB* r : {unit, ea, eb}) dcbs_RemoveDCB(r);
    }
}

TEST_F(AuraTest, OwnAuraAndReachOnAnAxis) {
    // A radius of 100 leaves the box as the only limit for the two units on the axis: 74.5 - 10.5
    // is exactly 64.
    DCB* self = Emitter(AuraSpell(201, 1.4f, 100.0f)->id, 10.5f, 10.5f, 1);
    EXPECT_FLOAT_EQ(AttackSpeed(self), 1.4f) << "a unit's own aura boosts it";
    // 64 cells on one axis is inside the box; a fraction more is not.
    DCB* near = Make(kTroop, 74.5f, 10.5f, 1);
    DCB* far = Make(kTroop, 74.5f, 10.5f, 1);
    far->x += 1;
    EXPECT_FLOAT_EQ(AttackSpeed(near), 1.4f);
    EXPECT_FLOAT_EQ(AttackSpeed(far), 1.0f);
    // Outside the radius on the diagonal.
    AuraSpell(201, 1.4f, 5.0f);
    // Four cells off on both axes is about 5.66 cells away, beyond the radius of 5 although each
    // axis alone is within it.
    DCB* diagonal = Make(kTroop, 14.5f, 14.5f, 1);
    EXPECT_FLOAT_EQ(AttackSpeed(diagonal), 1.0f);
}

TEST_F(AuraTest, DeadEmitterDropsOutAtTheNextRebuild) {
    DCB* unit = Make(kTroop, 20.5f, 20.5f, 1);
    DCB* enemy = Emitter(AuraSpell(201, 0.6f)->id, 21.5f, 20.5f, 2);
    ASSERT_FLOAT_EQ(AttackSpeed(unit), 0.6f);
    ASSERT_EQ(aura_GetEmitterCount(), 1);
    combat_HandleDeath(nullptr, enemy);
    EXPECT_FLOAT_EQ(AttackSpeed(unit), 1.0f);
    EXPECT_EQ(aura_GetEmitterCount(), 0);
    EXPECT_FALSE(unit->flags & DCBF_BAD_AURA);
}

TEST_F(AuraTest, PerSecondStepRebuildsTheList) {
    DCB* unit = Make(kTroop, 20.5f, 20.5f, 1);
    Emitter(AuraSpell(201, 1.3f)->id, 21.5f, 20.5f, 3);
    // Nothing here calls the aura functions that build the list or the factors, so the 1.3 can
    // only come from the frames themselves.
    RunFrames(50);
    EXPECT_FLOAT_EQ(aura_GetFactor(unit, AURA_ATTACK_SPEED), 1.3f);
}

TEST_F(AuraTest, The257thEmitterIsReportedAndLeftOut) {
    int spell = AuraSpell(201, 1.3f, 1.0f)->id;
    // A grid of 30 columns, two cells apart, gives each emitter its own cell; the last, i = 256,
    // lands at 33.5, 17.5.
    for (int i = 0; i < 257; i++)
        ASSERT_NE(Emitter(spell, 1.5f + (float)(i % 30) * 2.0f, 1.5f + (float)(i / 30) * 2.0f, 4), nullptr);
    // Cleared after the emitters are made, so the warning checked below must come from this
    // rebuild.
    ClearReports();
    aura_GenerateListServer();
    EXPECT_EQ(aura_GetEmitterCount(), AURA_MAX_EMITTERS);
    EXPECT_TRUE(testsupport::ReportCapture::Saw("Aura unit list blown - server", ERROR_LEVEL_WARNING));
}
