// Automatic casting: which slot wins among several that qualify (projectile
// spells first, else the higher draw from stream 1, the lower slot on a
// tie), the combat-only rule, orders that forbid casting, and the worth
// tests that keep a unit from repeating a debuff or mezzing its own target,
// or that judge a taunt, a summon and an evacuation by what is around, and
// the reach of the single-target searches.
#include <cstring>

#include "game/sim/autospell.h"
#include "game/sim/combat.h"
#include "game/sim/dcb.h"
#include "game/sim/proximitylist.h"
#include "game/sim/spell.h"
#include "game/sim/unitstate.h"
#include "shared/core/rand.h"
#include "shared/data/equipment.h"
#include "shared/data/objdef.h"
#include "shared/data/spells.h"
#include "spell_fixture.h"
#include "support/objects_fixture.h"

using namespace objtest;

namespace {

// Caster and enemy stand two cells apart on hostile teams, with the enemy as the caster's
// interaction target. Tests add spells through Slot and then change one condition at a time.
class AutospellTest : public ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        for (int a = 1; a <= 2; a++)
            for (int b = 1; b <= 2; b++) teammgr_SetRelation(a, b, a == b ? ATTITUDE_SELF : ATTITUDE_HOSTILE);
        caster = Make(kTroop, 10.5f, 10.5f, 1);
        enemy = Make(kTroop, 12.5f, 10.5f, 2);
        ASSERT_TRUE(caster && enemy);
        // Rank 0 goes with rankID[0], the entry that Slot rewrites.
        caster->extra->rank = 0;
        caster->extra->interactionTarget = enemy;
    }
    // Slot k holds the k-th usable ability of the table, its rank-1 spell
    // cleared to a harmful spell at the interaction target; the slot's
    // switch and enable bit are on.
    Spell* Slot(int slot, int n) {
        // Two slots in one test need different n, or they would share a spell and the second call
        // would overwrite the first one's settings.
        MegaSpell* m = spelltest::Ability(n);
        if (!m) return nullptr;
        Spell* s = spells_GetSpellByID(m->rankID[0]);
        s->typeID = 2;
        s->targetID = SPELL_TARGET_OTHER;
        s->onsetTime = 0.0f;
        caster->extra->spellSlots[slot] = m;
        // Two separate bits gate a slot: the enable bit sits four places up in specialSwitches,
        // the switch at the slot's own place in flags. For slot 3 these are 0x80 and 0x8.
        caster->extra->specialSwitches |= 0x10u << slot;
        caster->flags |= 1u << slot;
        return s;
    }
    // A successful autospell_Run leaves a cast under way, which would block the next run. Setting
    // castSlot to -1 also keeps a slot chosen earlier from passing for a new choice. Cooldowns are
    // not touched here.
    void Reset() {
        caster->extra->castCountdown = 0;
        caster->extra->onsetCountdown = 0;
        caster->extra->castSlot = -1;
        caster->extra->actionState = ASTATE_NULL;
    }
    DCB* caster = nullptr;
    DCB* enemy = nullptr;
};

}  // namespace

TEST_F(AutospellTest, AProjectileSlotOutranksEveryOtherDraw) {
    ASSERT_NE(Slot(0, 0), nullptr);
    Spell* projectile = Slot(3, 1);
    ASSERT_NE(projectile, nullptr);
    // This type makes slot 3 the projectile spell, while slot 0 keeps the type 2 that Slot gave
    // it.
    projectile->typeID = 21;
    // Over twenty seeds a choice made by draw alone would be expected to favour slot 0 at least
    // once, so a steady 3 shows that the type decides.
    for (int seed = 1; seed <= 20; seed++) {
        Reset();
        rand_Seed(1, seed);
        ASSERT_TRUE(autospell_Run(caster)) << seed;
        EXPECT_EQ(caster->extra->castSlot, 3) << seed;
    }
}

TEST_F(AutospellTest, OtherSlotsDrawFromStreamOneAndTiesGoToTheLowerSlot) {
    ASSERT_NE(Slot(1, 0), nullptr);
    ASSERT_NE(Slot(4, 1), nullptr);
    int seen[DCBS_SPELL_SLOTS] = {};
    bool tie = false;
    for (int seed = 1; seed <= 40; seed++) {
        rand_Seed(1, seed);
        // The test predicts the choice by making the same two draws itself: a belongs to slot 1
        // and b to slot 4, in ascending slot order. Draws of 3 and 8 pick slot 4; 7 and 7 pick
        // slot 1.
        int a = rand_WholeNumber(1, 10), b = rand_WholeNumber(1, 10);
        tie = tie || a == b;
        Reset();
        // Stream 1 is wound back so that autospell_Run sees the numbers just predicted. Stream 0
        // gets another seed, so drawing from it instead would not match the prediction.
        rand_Seed(1, seed);
        rand_Seed(0, seed + 100);  // what is only seen may draw as it likes
        ASSERT_TRUE(autospell_Run(caster));
        EXPECT_EQ(caster->extra->castSlot, b > a ? 4 : 1) << seed;
        seen[caster->extra->castSlot]++;
    }
    // These checks guard the test itself: without a tie and a win for each slot among the seeds,
    // the loop would prove less than its name says.
    EXPECT_TRUE(tie) << "the seeds should cover a tie";
    EXPECT_GT(seen[1], 0);
    EXPECT_GT(seen[4], 0);
}

TEST_F(AutospellTest, WhenNoCastStarts) {
    Spell* s = Slot(0, 0);
    ASSERT_NE(s, nullptr);
    struct Case {
        const char* why;
        void (*arrange)(DCB* caster, Spell* s);
    };
    // Each row spoils exactly one condition of a setup that otherwise casts, so a refusal can be
    // put down to that row alone.
    const Case cases[] = {
        {"stunned", [](DCB* u, Spell*) { u->flags |= SPELL_STUN; }},
        {"invisible", [](DCB* u, Spell*) { u->flags |= SPELL_INVIS; }},
        {"walking somewhere", [](DCB* u, Spell*) { u->extra->command.kind = AIFUNC_MOVETO; }},
        {"the switch off", [](DCB* u, Spell*) { u->flags &= ~1u; }},
        {"the slot not enabled", [](DCB* u, Spell*) { u->extra->specialSwitches &= ~0x10u; }},
        {"a cast under way", [](DCB* u, Spell*) { u->extra->castCountdown = 5; }},
        {"recast timer running", [](DCB* u, Spell*) { u->extra->spellCooldowns[0] = 5; }},
        {"no target", [](DCB* u, Spell*) { u->extra->interactionTarget = nullptr; }},
    };
    for (const Case& c : cases) {
        uint32_t flags = caster->flags, switches = caster->extra->specialSwitches;
        DCB* it = caster->extra->interactionTarget;
        // Reset comes before arrange, because the row with a cast under way sets castCountdown,
        // which Reset would clear again. That same order removes the countdown before the
        // following row.
        Reset();
        c.arrange(caster, s);
        EXPECT_FALSE(autospell_Run(caster)) << c.why;
        caster->flags = flags;
        caster->extra->specialSwitches = switches;
        caster->extra->interactionTarget = it;
        // The order and the cooldown go back to fixed idle values rather than saved ones, so a new
        // row that touches other fields needs its own restore here.
        caster->extra->command.kind = AIFUNC_NULL;
        caster->extra->spellCooldowns[0] = 0;
    }
    // This last run shows that the refusals above came from the rows and not from a setup that
    // could never cast.
    Reset();
    EXPECT_TRUE(autospell_Run(caster)) << "and with nothing in the way, it casts";
}

TEST_F(AutospellTest, ACombatOnlyHealWaitsForAFight) {
    Spell* heal = Slot(0, 0);
    ASSERT_NE(heal, nullptr);
    heal->targetID = SPELL_TARGET_CASTER;
    // Negative damage is what makes the spell a heal; with the caster as its target, no enemy is
    // needed to aim it.
    heal->damage[DAMAGE_MAGICAL] = -20.0f;
    heal->effectFlags |= SPELL_COMBAT_ONLY;
    caster->extra->hitPoints = 50;
    caster->extra->interactionTarget = nullptr;
    Reset();
    EXPECT_FALSE(autospell_IsCombatAllowed(caster, heal, caster));
    EXPECT_FALSE(autospell_Run(caster)) << "out of combat";
    // The enemy moves from two cells away to the cell next to the caster, so that it is within
    // weapon range when it becomes the interaction target.
    dcbs_TeleportDCB(enemy, 11, 10);
    caster->extra->interactionTarget = enemy;
    EXPECT_TRUE(autospell_IsCombatAllowed(caster, heal, caster)) << "fighting an enemy within weapon range";
    caster->extra->interactionTarget = enemy;
    Reset();
    EXPECT_TRUE(autospell_Run(caster));
    heal->effectFlags &= ~(uint32_t)SPELL_COMBAT_ONLY;
    caster->extra->interactionTarget = nullptr;
    EXPECT_TRUE(autospell_IsCombatAllowed(caster, heal, caster)) << "without the rule, always";
}

TEST_F(AutospellTest, WorthTestsForDebuffs) {
    Spell* curse = Slot(0, 0);
    ASSERT_NE(curse, nullptr);
    curse->typeID = 4;
    curse->damage[DAMAGE_MAGICAL] = 0.0f;
    // With damage at zero, the negative armour is the only harm left, which makes this a pure
    // debuff.
    curse->armor[DAMAGE_SLASH] = -0.2f;
    curse->duration = 10.0f;
    caster->extra->level = 3;
    EXPECT_TRUE(autospell_IsWorthBuffing(caster, enemy, curse));
    // The buff goes on at level 3, equal to the caster's level, so a repeat gains nothing. At
    // level 4 the caster outranks the copy already there and the same spell is worth casting
    // again.
    ASSERT_EQ(dcbs_AddToBuffList(caster, enemy, curse, 3, 1, 0, 10), 1);
    EXPECT_FALSE(autospell_IsWorthBuffing(caster, enemy, curse)) << "already carries it at the caster's level";
    caster->extra->level = 4;
    EXPECT_TRUE(autospell_IsWorthBuffing(caster, enemy, curse)) << "a stronger caster renews it";

    Spell* mez = Slot(1, 1);
    mez->typeID = 4;
    mez->damage[DAMAGE_MAGICAL] = 0.0f;
    mez->effectFlags |= SPELL_MEZ;
    mez->duration = 10.0f;
    caster->extra->command.kind = AIFUNC_ATTACK;
    // The order names its target by id, not by pointer, so the test has to match the two.
    caster->extra->command.target = enemy->id;
    EXPECT_FALSE(autospell_IsWorthBuffing(caster, enemy, mez)) << "never the unit's own Attack target";
}

TEST_F(AutospellTest, BuffScoreOfARegenOnAWholeTarget) {
    // A zeroed local spell keeps the table out of the score: only the fields set below can add to
    // it.
    Spell s;
    memset(&s, 0, sizeof s);
    s.hpRegen = 2.0f;
    s.moveSpeed = 0.5f;
    s.hps = 10;
    // combat_computeHPs gives the full hit points, so the target starts whole. The 10 taken off
    // for the second score are put back before the third.
    caster->extra->hitPoints = combat_computeHPs(caster, 0);
    int whole = autospell_ScoreBuff(caster, caster, &s);
    caster->extra->hitPoints -= 10;
    int hurt = autospell_ScoreBuff(caster, caster, &s);
    EXPECT_GT(hurt, whole) << "the regen counts on a hurt target";
    s.hps = 0;
    s.moveSpeed = 0.0f;
    caster->extra->hitPoints += 10;
    // With the regen as the only value left in the spell, a whole target scores exactly 0.
    EXPECT_EQ(autospell_ScoreBuff(caster, caster, &s), 0) << "the parts before the regen are forgotten";
}

namespace {

// The worth tests that look at the unit's surroundings read its proximity
// lists, which a mission start makes and the frames refresh.
class AutospellAroundTest : public AutospellTest {
protected:
    void SetUp() override {
        AutospellTest::SetUp();
        // Any lists left from before are freed first, so Init starts from nothing.
        plistserver_Free();
        ASSERT_TRUE(plistserver_Init());
    }
    void TearDown() override {
        // The lists go before the base fixture is torn down, the reverse of the order in SetUp.
        plistserver_Free();
        AutospellTest::TearDown();
    }
    static void RefreshLists() {
        // One call refreshes only one slice, so a full round is needed before the lists can be
        // relied on. Call it after making, removing or moving units that a worth test should
        // notice.
        for (int i = 0; i < PLIST_SERVER_SLICES; i++)
            proximitylist_UpdateSlice(plistserver_Get(), PLIST_SIGHT | PLIST_AGGRO);
    }
    // Sets the hit points to a share of the full amount rather than subtracting, so 100 heals the
    // unit. The multiplication must come first: percent / 100 on its own would be 0 for anything
    // below 100.
    static void Hurt(DCB* u, int percent) { dcbs_SetHP(u, combat_computeHPs(u, 0) * percent / 100); }
    // Slot 0's spell made a spell of the type on the caster itself.
    Spell* OnItself(int type) {
        Spell* s = Slot(0, 0);
        if (!s) return nullptr;
        s->typeID = type;
        s->targetID = SPELL_TARGET_CASTER;
        return s;
    }
};

}  // namespace

TEST_F(AutospellAroundTest, ATauntIsWorthItWhileTheCasterCanTakeWhatItDraws) {
    Spell* s = Slot(0, 0);
    ASSERT_NE(s, nullptr);
    s->typeID = 8;
    DCB* ally = Make(kTroop, 10.5f, 12.5f, 1);
    ASSERT_NE(ally, nullptr);
    struct Case {
        const char* why;
        int casterPercent, allyPercent;
        bool enemyOnCaster, worth;
    };
    // An ally at exactly 50 percent still counts as hurt. The last two rows keep the ally at 40,
    // so only the caster's health or the enemy's present target can turn the answer.
    const Case cases[] = {
        {"a hurt ally nearby", 100, 40, false, true},
        {"an ally at half health", 100, 50, false, true},
        {"a whole ally", 100, 100, false, false},
        {"a caster below half health", 40, 40, false, false},
        {"the enemy already on the caster", 100, 40, true, false},
    };
    for (const Case& c : cases) {
        Hurt(caster, c.casterPercent);
        Hurt(ally, c.allyPercent);
        // Set on every pass, since a value left from an earlier row would change the result of the
        // next.
        enemy->extra->interactionTarget = c.enemyOnCaster ? caster : nullptr;
        RefreshLists();
        EXPECT_EQ(autospell_IsWorthCasting(caster, enemy, s) != 0, c.worth) << c.why;
    }
    dcbs_RemoveDCB(ally);
    Hurt(caster, 100);
    RefreshLists();
    EXPECT_FALSE(autospell_IsWorthCasting(caster, enemy, s)) << "no ally around to protect";
}

TEST_F(AutospellAroundTest, ASummonIsWorthItOnlyForAPermanentPetAndNoPets) {
    Spell* s = OnItself(13);
    ASSERT_NE(s, nullptr);
    s->petUnitID = kTroop;
    EXPECT_TRUE(autospell_IsWorthCasting(caster, caster, s));
    caster->extra->petCount = 1;
    EXPECT_FALSE(autospell_IsWorthCasting(caster, caster, s)) << "already has a pet";
    caster->extra->petCount = 0;
    // A pet whose armour carries a timed spell would fade: not worth it.
    const ObjDef* def = objdef_GetObjDefByID(kTroop);
    // The summoned unit is a kTroop, so its lasting spell is reached through that definition's
    // armour: mega equipment, then the rank 0 piece, then permSpellID.
    Equipment* armour = equipment_GetEquipmentByID(equipment_GetMegaEquipmentByID(def->ArmorSlotMegaID)->rankID[0]);
    ASSERT_NE(armour, nullptr);
    // Ability 2 is a different entry from the one in slot 0, so changing its duration leaves the
    // summon spell alone.
    Spell* timed = spells_GetSpellByID(spelltest::Ability(2)->rankID[0]);
    timed->duration = 30.0f;
    // The armour belongs to the shared table, so its spell is kept here and put back before the
    // last check.
    const int32_t kept = armour->permSpellID;
    armour->permSpellID = timed->id;
    EXPECT_FALSE(autospell_IsWorthCasting(caster, caster, s));
    // Only the duration changes and the spell stays on the armour, which shows that the time
    // limit, not the spell's presence, makes the pet unsuitable.
    timed->duration = 0.0f;
    EXPECT_TRUE(autospell_IsWorthCasting(caster, caster, s)) << "a spell without duration lasts";
    armour->permSpellID = kept;
    s->petUnitID = OBJDEF_ID_NONE;
    EXPECT_FALSE(autospell_IsWorthCasting(caster, caster, s)) << "nothing to summon";
}

TEST_F(AutospellAroundTest, AnEvacuationIsWorthItWhenOutmatchedAndFarFromHome) {
    Spell* s = OnItself(16);
    ASSERT_NE(s, nullptr);
    s->damage[DAMAGE_MAGICAL] = 0.0f;  // beneficial: it saves the caster
    // Level 2 against 5 makes the caster outmatched, and 20 percent is under the quarter of hit
    // points that the test allows. Each check below breaks one condition and then restores it.
    caster->extra->level = 2;
    enemy->extra->level = 5;
    Hurt(caster, 20);
    RefreshLists();
    EXPECT_TRUE(autospell_IsWorthCasting(caster, caster, s)) << "no hall: nowhere is too close";
    Hurt(caster, 30);
    EXPECT_FALSE(autospell_IsWorthCasting(caster, caster, s)) << "above a quarter of its hit points";
    Hurt(caster, 20);
    enemy->extra->level = 2;
    EXPECT_FALSE(autospell_IsWorthCasting(caster, caster, s)) << "not outmatched";
    enemy->extra->level = 5;
    // One cell away on each axis, this hall is near enough to make the trip pointless.
    DCB* hall = Make(kHeadquarters, 11.5f, 11.5f, 1);
    ASSERT_NE(hall, nullptr);
    EXPECT_FALSE(autospell_IsWorthCasting(caster, caster, s)) << "already beside the hall";
    dcbs_RemoveDCB(hall);
    // With the near hall gone, the only one left is 40 cells off on each axis, so distance no
    // longer stands in the way.
    ASSERT_NE(Make(kHeadquarters, 50.5f, 50.5f, 1), nullptr);
    EXPECT_TRUE(autospell_IsWorthCasting(caster, caster, s)) << "the hall lies beyond its sight";
}

TEST_F(AutospellAroundTest, SingleTargetSearchesReachFromThePositionNotTheCell) {
    Spell* s = Slot(0, 0);
    ASSERT_NE(s, nullptr);
    s->targetID = SPELL_TARGET_SEARCHED;
    // Without an interaction target, whatever autospell_FindTarget returns must come from its own
    // search.
    caster->extra->interactionTarget = nullptr;
    // The enemy stands exactly 2.0 cells away and could be found at the first range tried, so it
    // has to go.
    dcbs_RemoveDCB(enemy);
    // 2.4 cells from the caster: its cell lies two whole cells away, its
    // position farther than two cells.
    DCB* big = Make(kBigTroop, 12.9f, 10.5f, 2);
    ASSERT_NE(big, nullptr);
    RefreshLists();
    s->range = 2.0f;
    // This confirms that the two measures disagree: by cells, 12 - 10 is 2 and in range, while by
    // position 12.9 - 10.5 is 2.4. The search therefore finds nothing at 2.0 and the big unit at
    // 2.5.
    ASSERT_TRUE(dcb_InRange(caster, big, 2));
    EXPECT_EQ(autospell_FindTarget(caster, s), nullptr);
    s->range = 2.5f;
    EXPECT_EQ(autospell_FindTarget(caster, s), big);
}
