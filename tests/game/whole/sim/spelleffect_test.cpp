// Spell effects: each spell type's effect on a caster and a target on a
// small open ground, and the edge cases of damage, lifetap, plat theft,
// pet levels, packs, fear and dispel, and the orders effects give through
// the command queue.
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "game/play/player.h"
#include "game/sim/aifunc.h"
#include "game/sim/combat.h"
#include "game/sim/ground_fixture.h"
#include "game/sim/spell.h"
#include "game/sim/spelleffect.h"
#include "game/sim/teammgr.h"
#include "game/sim/unitstate.h"
#include "shared/data/spells.h"

using namespace objtest;

namespace {

// Each test starts from a ground with teams 1 and 2 hostile, makes its own units, rewrites one or
// two table spells through Scratch and casts them, in most tests by calling spell_DoSpellEffect
// directly. The spells are the table's own entries, not copies, so a test must call Scratch before
// it relies on any field and may not expect a spell to hold its table values.
class SpellEffectTest : public GroundTest {
protected:
    void SetUp() override {
        GroundTest::SetUp();
        BuildGround();
        // A relation is held per direction, so mutual hostility takes both calls.
        teammgr_SetRelation(1, 2, ATTITUDE_HOSTILE);
        teammgr_SetRelation(2, 1, ATTITUDE_HOSTILE);
    }
    // Summons and attack orders queue commands; none may reach another test.
    void TearDown() override {
        player_ClearCommands();
        GroundTest::TearDown();
    }
    // A table spell made over for a test: everything zero but its id.
    static Spell* Scratch(int id, int type) {
        Spell* s = spells_GetSpellByID(id);
        EXPECT_NE(s, nullptr);
        // Clears from duration to the end of the struct, so the result depends on the declaration
        // order in Spell: fields ahead of duration keep their table values, and a field moved
        // ahead of it would no longer be reset between tests.
        memset(&s->duration, 0, sizeof *s - offsetof(Spell, duration));
        s->typeID = type;
        // The two id fields get their named "none" values after the clearing, so a test that
        // leaves them alone summons nothing and triggers no second spell.
        s->petUnitID = OBJDEF_ID_NONE;
        s->procSpellID = SPELL_ID_NONE;
        return s;
    }
    // Counts the used slots in the window from first up to, but not including, first + count; a
    // slot is used when its spell is not null. Callers pass 0, 8 for the buffs and 8, 8 for the
    // debuffs, which share one array.
    static int Buffs(const DCB* r, int first, int count) {
        int n = 0;
        for (int i = first; i < first + count; i++) n += r->extra->buffs[i].spell != nullptr;
        return n;
    }
};

}  // namespace

TEST_F(SpellEffectTest, EachTypeOnAFixture) {
    // One row is one cast: make fills in the zeroed spell, and check gets both units, the result
    // pointer as the effect left it, and the target's hit points from before the cast.
    struct Case {
        int type;
        std::function<void(Spell*)> make;
        std::function<void(DCB* caster, DCB* target, DCB* result, int hp0)> check;
    };
    // A type appears twice where the value in a field changes the outcome: type 4 lays a buff for
    // attackSpeed 0.5 and a debuff for -0.5, and type 31 wounds with -10 but kills with -10000.
    // Damage is indexed by damage type minus one.
    const Case cases[] = {
        {1, [](Spell*) {}, [](DCB*, DCB* t, DCB*, int hp0) { EXPECT_EQ(t->extra->hitPoints, hp0); }},
        {2, [](Spell* s) { s->damage[COMBAT_MAGICAL - 1] = 30.0f; },
         [](DCB*, DCB* t, DCB*, int hp0) { EXPECT_LT(t->extra->hitPoints, hp0); }},
        {3, [](Spell* s) { s->damage[COMBAT_MAGICAL - 1] = 500.0f; },
         [](DCB*, DCB* t, DCB*, int) {
             // Any of three signs of death will do, since the target may already have been cleared
             // away, may still be dying, or may just stand at zero.
             EXPECT_TRUE(t->kind == 0 || (t->flags & DCBF_DYING) || t->extra->hitPoints == 0);
         }},
        {4, [](Spell* s) { s->duration = 10.0f, s->attackSpeed = 0.5f; },
         [](DCB*, DCB* t, DCB*, int) { EXPECT_EQ(Buffs(t, 0, 8), 1); }},
        {4, [](Spell* s) { s->duration = 10.0f, s->attackSpeed = -0.5f; },
         [](DCB*, DCB* t, DCB*, int) { EXPECT_EQ(Buffs(t, 8, 8), 1) << "harmful parts make a debuff"; }},
        {6, [](Spell* s) { s->duration = 10.0f, s->hpRegen = 1.0f, s->hps = 1000; },
         [](DCB*, DCB* t, DCB*, int) { EXPECT_EQ(t->extra->hitPoints, dcbs_GetMaxHitPoints(t)); }},
        {8, [](Spell*) {}, [](DCB* c, DCB* t, DCB*, int) { EXPECT_EQ(t->extra->interactionTarget, c); }},
        {9, [](Spell* s) { s->duration = 10.0f, s->attackSpeed = -0.5f; },
         [](DCB* c, DCB* t, DCB*, int) {
             // The one cast must leave an entry on both units: a debuff on the target and an entry
             // among the caster's buffs. Slot 0 can be read directly because the caster is new and
             // its list was empty.
             EXPECT_EQ(Buffs(t, 8, 8), 1);
             EXPECT_EQ(Buffs(c, 0, 8), 1);
             EXPECT_EQ(c->extra->buffs[0].caller, 1) << "the caster's entry is reversed";
         }},
        {12, [](Spell* s) { s->damage[COMBAT_MAGICAL - 1] = 30.0f; },
         [](DCB*, DCB* t, DCB*, int hp0) { EXPECT_EQ(t->extra->hitPoints, hp0); }},
        {13, [](Spell* s) { s->petUnitID = kTroop, s->duration = 5.0f; },
         [](DCB* c, DCB*, DCB*, int) { EXPECT_EQ(c->extra->petCount, 1); }},
        {17, [](Spell*) {}, [](DCB*, DCB*, DCB*, int) {}},
        {21, [](Spell* s) { s->petUnitID = kProjectile; },
         [](DCB*, DCB* t, DCB* r, int) {
             // An ASSERT inside a lambda returns from the lambda only, so a failure here skips the
             // two checks below but the loop still cleans up and goes on to the next case.
             ASSERT_NE(r, nullptr);
             EXPECT_NE(r, t) << "the projectile replaces the target";
             EXPECT_EQ(r->kind, (uint32_t)OBJDEF_TYPE_PROJECTILE);
         }},
        {23, [](Spell* s) { s->duration = 10.0f, s->manaRegen = 1.0f, s->mana = 5; },
         [](DCB*, DCB* t, DCB*, int) { EXPECT_EQ(Buffs(t, 0, 8), 1); }},
        {31, [](Spell* s) { s->hps = -10; },
         [](DCB*, DCB* t, DCB*, int hp0) { EXPECT_EQ(t->extra->hitPoints, hp0 - 10); }},
        {31, [](Spell* s) { s->hps = -10000; },
         [](DCB*, DCB* t, DCB*, int) { EXPECT_TRUE(t->kind == 0 || (t->flags & DCBF_DYING)) << "dies in combat"; }},
        {33, [](Spell*) {},
         [](DCB* c, DCB* t, DCB*, int) {
             // Positions carry 16 fraction bits, so the shift gives whole cells; the distance is
             // the sum of the steps along x and y.
             EXPECT_LE(std::abs((c->x >> 16) - (t->x >> 16)) + std::abs((c->y >> 16) - (t->y >> 16)), 4);
         }},
        {34, [](Spell* s) { s->duration = 10.0f, s->var01 = 2.0f, s->attackSpeed = 0.5f; },
         [](DCB*, DCB* t, DCB*, int) { EXPECT_EQ(Buffs(t, 0, 8), 1); }},
        {38, [](Spell* s) { s->damage[COMBAT_MAGICAL - 1] = 10.5f; },
         [](DCB*, DCB* t, DCB*, int hp0) {
             // Only whole points are lost: 10.5 damage takes 10. The exact figure is checked only
             // where the target's magical armor factor is below 1.
             if (combat_ComputeArmorFactor(t, COMBAT_MAGICAL, 0) < 1.0f) {
                 EXPECT_EQ(t->extra->hitPoints, hp0 - 10);
             }
         }},
        {39, [](Spell* s) { s->damage[COMBAT_MAGICAL - 1] = 30.0f; },
         [](DCB*, DCB* t, DCB*, int hp0) { EXPECT_EQ(t->extra->hitPoints, hp0) << "outside 1..38"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type);
        DCB* caster = Make(kBigTroop, 10.5f, 10.5f, 1);
        DCB* target = Make(kBigTroop, 14.5f, 10.5f, 2);
        ASSERT_TRUE(caster && target);
        caster->extra->level = 5;
        Spell* s = Scratch(201, c.type);
        c.make(s);
        // Read before the cast, because afterwards the target may be dead or cleared.
        int hp0 = target->extra->hitPoints;
        // The effect gets the address of this pointer and may store another object in it, as type
        // 21 does with its projectile; target itself stays unchanged for the check.
        DCB* result = target;
        spell_DoSpellEffect(caster, s, &result);
        c.check(caster, target, result, hp0);
        // The next case builds its pair on the same two cells and expects empty buff lists and no
        // pets, so nothing may stay behind.
        dcbs_RemoveAllDCBs();
    }
}

// The drain offers 500 points but the target holds only 80, so the caster goes from 100 to 180,
// not to 600.
TEST_F(SpellEffectTest, LifetapHealsAtMostTheTargetsHitPoints) {
    DCB* caster = Make(kBigTroop, 10.5f, 10.5f, 1);
    DCB* target = Make(kBigTroop, 12.5f, 10.5f, 2);
    Spell* s = Scratch(201, SPELLTYPE_LIFETAP);
    s->damage[COMBAT_MAGICAL - 1] = 500.0f;
    // A precondition of the sum below: the target's magical armor must count for next to nothing.
    ASSERT_LT(combat_ComputeArmorFactor(target, COMBAT_MAGICAL, 0), 0.01f);
    dcbs_SetHP(target, 80);
    dcbs_SetHP(caster, 100);
    // The drain kills the target; between neutral teams the kill brings no
    // experience, so no level rise adds hit points of its own.
    teammgr_SetRelation(1, 2, ATTITUDE_NEUTRAL);
    teammgr_SetRelation(2, 1, ATTITUDE_NEUTRAL);
    DCB* t = target;
    spell_DoSpellEffect(caster, s, &t);
    EXPECT_EQ(caster->extra->hitPoints, 180);
}

TEST_F(SpellEffectTest, StealPlatTakesOnlyWhatTheTeamHolds) {
    struct Case {
        // In each row thiefGains is the smaller of held and steal, and left is held minus
        // thiefGains.
        int held, steal, thiefGains, left;
    };
    // The rows are a team that holds too little (120 of 300 wanted, 0 left), one that holds enough
    // (300 taken from 500, 200 left) and an empty one, whose plat must stay at 0 and not go
    // negative.
    const Case cases[] = {{120, 300, 120, 0}, {500, 300, 300, 200}, {0, 50, 0, 0}};
    for (const Case& c : cases) {
        DCB* caster = Make(kTroop, 10.5f, 10.5f, 2);
        DCB* target = Make(kHeadquarters, 16.5f, 16.5f, 1);
        ASSERT_TRUE(caster && target);
        teammgr_GetTeam(1)->plat = c.held;
        // With the thief's team at zero, its plat after the cast is exactly the amount stolen.
        teammgr_GetTeam(2)->plat = 0;
        Spell* s = Scratch(201, SPELLTYPE_STEAL_PLAT);
        s->var01 = (float)c.steal;
        DCB* t = target;
        spell_DoSpellEffect(caster, s, &t);
        EXPECT_EQ(teammgr_GetTeam(2)->plat, c.thiefGains);
        EXPECT_EQ(teammgr_GetTeam(1)->plat, c.left);
        dcbs_RemoveAllDCBs();
    }
}

TEST_F(SpellEffectTest, PetLevelFollowsTheCastersLevel) {
    struct Case {
        int def, level, pet;
    };
    // The kTroop rows give one level below the caster's, 7 to 6 and 12 to 11, but level 20 gives
    // 16, not 19. The kKest rows do not rise with the level: 5 gives 16, 14 gives 1 and 27 gives
    // 16. One formula over the level alone cannot replace them.
    const Case cases[] = {{kKest, 14, 1}, {kTroop, 20, 16}, {kKest, 27, 16},
                          {kTroop, 7, 6}, {kTroop, 12, 11}, {kKest, 5, 16}};
    for (const Case& c : cases) {
        DCB* caster = Make(c.def, 10.5f, 10.5f, 1);
        ASSERT_NE(caster, nullptr);
        caster->extra->level = (int8_t)c.level;
        EXPECT_EQ(spell_GetPetLevel(caster), c.pet) << c.def << " level " << c.level;
        dcbs_RemoveAllDCBs();
    }
}

TEST_F(SpellEffectTest, SummonPackByRankUpToThePetLimitAndNamesFromStreamOne) {
    DCB* caster = Make(kBigTroop, 10.5f, 10.5f, 1);
    Spell* s = Scratch(201, SPELLTYPE_SUMMON_PACK);
    s->petUnitID = kTroop;
    // Rank 2 brings a pack of three, as the pet count below shows.
    caster->extra->rank = 2;
    DCB* t = caster;
    spell_DoSpellEffect(caster, s, &t);
    EXPECT_EQ(caster->extra->petCount, 3);
    for (int i = 0; i < 3; i++) {
        // The caster keeps its pets as ids, not pointers, so each one has to be looked up and may
        // come back null.
        DCB* pet = dcbs_GetDCBByID(caster->extra->pets[i]);
        ASSERT_NE(pet, nullptr);
        EXPECT_EQ(pet->extra->team, 1);
        EXPECT_EQ(pet->extra->ownerID, caster->id);
        EXPECT_NE(pet->extra->name[0], '\0');
    }
    // The same seed names the same pets.
    char first[DCBS_NAME];
    // The name lives in the pet, which the next line removes, so it is copied out first.
    memcpy(first, dcbs_GetDCBByID(caster->extra->pets[0])->extra->name, sizeof first);
    dcbs_RemoveAllDCBs();
    // Puts the random numbers back to where the first pack drew its names; without this the second
    // pack would draw on from where the first one stopped.
    rand_Seed(1, 1);
    caster = Make(kBigTroop, 10.5f, 10.5f, 1);
    // The caster is a new object and needs its rank again, while the spell still holds what was
    // set above.
    caster->extra->rank = 2;
    t = caster;
    spell_DoSpellEffect(caster, s, &t);
    EXPECT_STREQ(dcbs_GetDCBByID(caster->extra->pets[0])->extra->name, first);
}

TEST_F(SpellEffectTest, FearRunsToTheLastCellInsideTheMap) {
    DCB* caster = Make(kTroop, 20.5f, 10.5f, 2);
    DCB* target = Make(kTroop, 28.5f, 10.5f, 1);
    // Starting at -1, outside the map, makes the range checks fail if the call leaves the outputs
    // untouched.
    int32_t x = -1, y = -1;
    // Far enough that every step but the nearest leave the 32-cell map.
    ASSERT_TRUE(spell_GetFleePoint(caster, target, 1000.0f, &x, &y));
    // The caster stands west of the target in the same row, so the flight goes straight east: y
    // stays 10, and x lies between the target's own cell, 28, and the last cell, 31.
    EXPECT_EQ(y, 10);
    EXPECT_GE(x, 28);
    EXPECT_LE(x, 31);
    Spell* s = Scratch(201, SPELLTYPE_FEAR);
    s->duration = 5.0f;
    // The same bit is looked for in the target's flags after the cast.
    s->effectFlags = SPELL_FEAR;
    DCB* t = target;
    spell_DoSpellEffect(caster, s, &t);
    EXPECT_TRUE(target->flags & SPELL_FEAR);
}

TEST_F(SpellEffectTest, DispelShortensTheChosenList) {
    DCB* target = Make(kTroop, 12.5f, 10.5f, 1);
    DCB* caster = Make(kTroop, 10.5f, 10.5f, 1);
    Spell* buff = Scratch(202, SPELLTYPE_BUFF_DEBUFF);
    buff->duration = 20.0f;
    buff->attackSpeed = 0.5f;
    // The two calls differ only in the fifth argument: 0 puts the entry in slot 0, among the
    // buffs, and 1 puts it in slot 8, among the debuffs. Both start with 20 seconds, and a return
    // of 1 means the entry was laid.
    ASSERT_EQ(dcbs_AddToBuffList(nullptr, target, buff, 1, 0, 0, 20), 1);
    ASSERT_EQ(dcbs_AddToBuffList(nullptr, target, buff, 1, 1, 0, 20), 1);
    Spell* s = Scratch(201, SPELLTYPE_DISPEL);
    // The sign picks the list and the size is the share of time taken away: -0.5 cuts the buff
    // from 20 to 10 seconds and leaves the debuff at 20, then 0.25 cuts the debuff from 20 to 15.
    s->dispelMagic = -0.5f;
    DCB* t = target;
    spell_DoSpellEffect(caster, s, &t);
    EXPECT_EQ(target->extra->buffs[0].secondsLeft, 10) << "negative: the buffs";
    EXPECT_EQ(target->extra->buffs[8].secondsLeft, 20);
    s->dispelMagic = 0.25f;
    spell_DoSpellEffect(caster, s, &t);
    EXPECT_EQ(target->extra->buffs[8].secondsLeft, 15) << "positive: the debuffs";
}

// Drain hands the caster what the debuff gave, 0 included: a 0 there stands
// for the spell's own duration.
TEST_F(SpellEffectTest, DrainGivesTheCasterTheDebuffsResultEvenWhenItIsZero) {
    Spell* s = Scratch(201, 9);
    s->attackSpeed = -0.5f;  // no duration: the debuff gives 0
    DCB* caster = Make(kBigTroop, 10.5f, 10.5f, 1);
    DCB* target = Make(kBigTroop, 14.5f, 10.5f, 2);
    ASSERT_TRUE(caster && target);
    DCB* t = target;
    spell_DoSpellEffect(caster, s, &t);
    EXPECT_EQ(Buffs(target, 8, 8), 0) << "a debuff of no time is not laid";
    // An ASSERT, because the lines below read slot 0 and mean nothing if no entry was laid.
    ASSERT_EQ(Buffs(caster, 0, 8), 1);
    EXPECT_EQ(caster->extra->buffs[0].spell, s);
    EXPECT_EQ(caster->extra->buffs[0].caller, 1) << "the caster's entry is reversed";
    EXPECT_EQ(caster->extra->buffs[0].secondsLeft, 0);
}

// Resurrect raises a dying Knight of the caster's team only while that team
// is still in the game, and the caster's sickness lasts 100 seconds (the buff
// clock counts seconds).
TEST_F(SpellEffectTest, ResurrectNeedsTheTeamInTheGameAndSickensTheCasterForSeconds) {
    for (int eliminated : {0, 1}) {
        SCOPED_TRACE(eliminated ? "eliminated team" : "team in the game");
        Spell* s = Scratch(201, 18);
        DCB* caster = Make(kBigTroop, 10.5f, 10.5f, 1);
        DCB* knight = Make(kKnight, 12.5f, 10.5f, 1);
        ASSERT_TRUE(caster && knight);
        // The flag alone makes the knight count as dying; no damage is dealt.
        knight->flags |= DCBF_DYING;
        teammgr_GetTeam(1)->eliminated = eliminated;
        DCB* t = knight;
        spell_DoSpellEffect(caster, s, &t);
        // Put back right after the cast and before the checks, since a failed ASSERT below leaves
        // the test at once and the team would stay eliminated.
        teammgr_GetTeam(1)->eliminated = 0;
        if (eliminated) {
            EXPECT_TRUE(knight->flags & DCBF_DYING);
            // A refused resurrection costs nothing: the caster gets no sickness either.
            EXPECT_EQ(Buffs(caster, 8, 8), 0);
        } else {
            EXPECT_FALSE(knight->flags & DCBF_DYING);
            // The knight comes back with half its maximum, rounded down by the shift, so a maximum
            // of 75 would give 37.
            EXPECT_EQ(knight->extra->hitPoints, dcbs_GetMaxHitPoints(knight) >> 1);
            const BuffEntry* sickness = nullptr;
            // Looks through the whole list by spell id, so the test does not depend on which slot
            // the sickness takes.
            for (const BuffEntry& b : caster->extra->buffs)
                if (b.spell && b.spell->id == SPELL_ID_RESURRECTION_SICKNESS) sickness = &b;
            ASSERT_NE(sickness, nullptr);
            EXPECT_EQ(sickness->secondsLeft, 100);
        }
        dcbs_RemoveAllDCBs();
    }
}

TEST_F(SpellEffectTest, BuffWithoutDurationIsReported) {
    DCB* target = Make(kTroop, 12.5f, 10.5f, 1);
    Spell* s = Scratch(201, SPELLTYPE_BUFF_DEBUFF);
    s->attackSpeed = 0.5f;
    // Drops earlier reports, so the warning found below must come from this cast.
    ClearReports();
    DCB* t = target;
    spell_DoSpellEffect(target, s, &t);
    EXPECT_EQ(Buffs(target, 0, 16), 0);
    EXPECT_TRUE(testsupport::ReportCapture::Saw("A buff/debuff must have a duration", ERROR_LEVEL_WARNING));
}

TEST_F(SpellEffectTest, OrdersTheEffectsGiveRunFromTheCommandQueue) {
    // The checks below count commands exactly and read them by index, so the queue must start
    // empty.
    player_ClearCommands();
    DCB* caster = Make(kBigTroop, 10.5f, 10.5f, 1);
    DCB* target = Make(kBigTroop, 14.5f, 10.5f, 2);
    ASSERT_TRUE(caster && target);
    // The fields up to queued are compared with the command as it waits in the queue; order is the
    // AI function the unit must hold once the command has run.
    struct Want {
        int kind, unit, target, value, queued, order;
    };
    // An attack order sends the caster at the target after what it does now;
    // a summoned pet guards its owner from four cells.
    Spell* attack = Scratch(201, SPELLTYPE_ATTACK_ORDER);
    DCB* t = target;
    spell_DoSpellEffect(caster, attack, &t);
    ASSERT_EQ(player_GetCommandCount(), 1);
    Spell* summon = Scratch(202, SPELLTYPE_SUMMON_PET);
    summon->petUnitID = kTroop;
    t = caster;
    spell_DoSpellEffect(caster, summon, &t);
    ASSERT_EQ(caster->extra->petCount, 1);
    DCB* pet = dcbs_GetDCBByID(caster->extra->pets[0]);
    ASSERT_NE(pet, nullptr);
    // The rows follow the order of the casts, attack first. The attack has queued set, so it waits
    // behind the caster's present order; the guard has it clear and carries its four cells in
    // value.
    const Want wants[] = {{PLAYER_CMD_ATTACK, caster->id, target->id, 0, 1, AIFUNC_ATTACK},
                          {PLAYER_CMD_GUARD, pet->id, caster->id, 4, 0, AIFUNC_DEFEND}};
    ASSERT_EQ(player_GetCommandCount(), 2);
    // Both commands must bear the frame of the first, so running that single frame below empties
    // the queue.
    int32_t frame = player_GetCommand(0)->frame;
    for (int i = 0; i < 2; i++) {
        const PlayerCommand* c = player_GetCommand(i);
        const Want& w = wants[i];
        SCOPED_TRACE(player_GetCommandName(w.kind));
        EXPECT_EQ(c->kind, w.kind);
        EXPECT_EQ(c->team, 1);
        EXPECT_EQ(c->count, 1);
        EXPECT_EQ(c->ids[0], w.unit);
        EXPECT_EQ(c->target, w.target);
        EXPECT_EQ(c->value, w.value);
        EXPECT_EQ(c->queued, w.queued);
        EXPECT_EQ(c->issuedByUser, 0) << "made alike on every machine, never sent";
        EXPECT_EQ(c->recordFlags, 0) << "never recorded: a replay makes it again";
        EXPECT_EQ(c->frame, frame);
    }
    // Every machine runs them from the queue in the same frame.
    player_ExecuteGameFrame(frame);
    EXPECT_EQ(player_GetCommandCount(), 0);
    for (const Want& w : wants) {
        const UnitCommand& order = dcbs_GetDCBByID(w.unit)->extra->command;
        EXPECT_EQ(order.kind, w.order);
        EXPECT_EQ(order.target, w.target);
    }
    // The guard distance travels from the command's value into the parameter of the pet's order.
    EXPECT_EQ(pet->extra->command.param, 4);
    player_ClearCommands();
}

// The Vorzen Thrask's Ember Wisp (a pet-caster spell) leaves a delayed
// caster that burns the target with Wisp Burn once the burn's two-second
// onset has passed, and is gone when its lifetime ends. A delayed caster
// whose first callback nobody started stood idle to the end and the burn
// never landed.
TEST_F(SpellEffectTest, ADelayedCasterReleasesItsSpellAtItsOnsetAndIsThenGone) {
    constexpr int kThrask = OBJDEF_ID_KEST_DARK_ELF_VORZEN_THRASK;
    constexpr int kEmberWisp = 243, kWisp = 1612;
    DCB* caster = Make(kThrask, 10.5f, 10.5f, 1);
    DCB* target = Make(kTroop, 14.5f, 10.5f, 2);
    ASSERT_TRUE(caster && target);
    // Goes through the cast call with a spell id, not straight to the effect as the other tests
    // do, so the spell's real table values are in play.
    ASSERT_TRUE(spell_CastSpellOnTarget(caster, kEmberWisp, target));
    DCB* wisp = nullptr;
    // The cast does not hand back the object it leaves, so the wisp is found among the props by
    // its definition id.
    dcbs_ForEach(OBJDEF_TYPE_PROP, [&](DCB* r) {
        if (r->def && r->def->id == kWisp) wisp = r;
    });
    ASSERT_NE(wisp, nullptr);
    // Copied now because the wisp is expected to be gone later, when its pointer can no longer be
    // used; the id can still be looked up.
    const int32_t id = wisp->id, lifetime = wisp->extra->lifetime;
    // The target stands far from the caster now: no blow of the caster's may
    // hide the burn, which follows the target wherever it is.
    dcbs_TeleportDCB(target, 28, 28);
    const int hp0 = target->extra->hitPoints;
    // The onset falls between the two runs: after 90 frames nothing may have happened, and after
    // 110 the burn must have landed.
    RunFrames(90);
    EXPECT_EQ(target->extra->hitPoints, hp0) << "the burn waits for its onset";
    RunFrames(20);
    EXPECT_LT(target->extra->hitPoints, hp0) << "the burn has landed after two seconds";
    const int hp1 = target->extra->hitPoints;
    // With the 110 frames already run, this passes the end of the wisp's lifetime with room to
    // spare.
    RunFrames(lifetime);
    // Greater or equal, so hit points regained in the meantime do not fail the test; only a second
    // loss would.
    EXPECT_GE(target->extra->hitPoints, hp1) << "it burns once";
    EXPECT_EQ(dcbs_GetDCBByID(id), nullptr) << "the wisp is gone after its lifetime";
}
