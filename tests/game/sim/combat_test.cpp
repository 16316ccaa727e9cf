// Combat and experience: weapon damage against armour, procs and attack
// delays drawing from stream 1, maxima and the hit-point scale, experience
// shared at a death and the plat bounty.
#include <cstring>
#include <utility>
#include <vector>

#include "game/sim/combat.h"
#include "game/sim/imports.h"
#include "game/sim/proximitylist.h"
#include "game/sim/spell.h"
#include "game/sim/unitstate.h"
#include "ground_fixture.h"
#include "shared/data/combattables.h"
#include "shared/data/equipment.h"
#include "shared/data/exp.h"
#include "shared/data/spells.h"
#include "support/objects_fixture.h"
#include "support/report_capture.h"

using namespace objtest;

namespace {

constexpr int kSpear = 10;  // the Clan Warrior's weapon: pierce 18, 1.2 s, range 1.5

// The memset clears the whole record, so a field the test does not set adds nothing to armour,
// damage or pools; it is sound only while Spell stays a plain struct. procSpellID is then set to
// the explicit "none" value, since ProcsDrawOnlyWhenTheyNameASpell counts draws and a buff naming
// a spell costs one.
Spell MakeSpell(int id) {
    Spell s;
    memset(&s, 0, sizeof s);
    s.id = id;
    s.procSpellID = SPELL_ID_NONE;
    s.duration = 10.0f;
    return s;
}

// These tests call the combat functions directly and run no frames, so a result depends only on
// the units, buffs and seeds set up just before the call. FightTest further down covers the same
// rules through the per-frame update.
class CombatTest : public ObjectsTest {
protected:
    // HitPointScale ends with a scale of 2.0 in force, which could otherwise carry over into the
    // hit points of a later test in the same process. The reset comes before the base class takes
    // its own set-up down.
    void TearDown() override {
        combat_Init();  // the hit-point scale is the module's
        ObjectsTest::TearDown();
    }
    // A unit whose armour counts for nothing, so that a test sets it.
    static DCB* Bare(int defID, float x, float y, int team) {
        DCB* u = Make(defID, x, y, team);
        // Without this set the unit's armour factor reads 0, as ArmourFactorIsHeldBelowOne checks.
        // A null from Make is passed on to the caller.
        if (u) u->extra->equipmentSets[2] = nullptr;
        return u;
    }
};

}  // namespace

// Each case builds a fresh pair whose target has only the guard buff for armour. Damage is raised
// by the attacker's buff, then cut by the armour, and the fraction is dropped only at the end: 18
// * 1.5 = 27, half stopped is 13.5, so 13. A drained copy turns the buff's sign round: 18 * (1 -
// 0.5) = 9.
TEST_F(CombatTest, WeaponDamageAgainstArmour) {
    struct Case {
        float armour[3];  // target's pierce, slash, crush armour factor
        bool piercing;    // attacker holds an armour-ignoring buff
        float modifier;   // attacker's pierce damage buff
        int reversedTag;  // the buff is a drained copy
        int expected;
        const char* why;
    };
    const Case cases[] = {
        {{0.0f, 0.0f, 0.0f}, false, 0.0f, 0, 18, "no armour: the spear's 18"},
        {{0.5f, 0.0f, 0.0f}, false, 0.0f, 0, 9, "half stopped"},
        {{0.75f, 0.0f, 0.0f}, false, 0.0f, 0, 4, "4.5 truncated"},
        {{1.0f, 1.0f, 1.0f}, false, 0.0f, 0, 0, "full physical armour stops a physical weapon"},
        {{1.0f, 1.0f, 1.0f}, true, 0.0f, 0, 0, "also when armour is ignored"},
        {{0.5f, 0.0f, 0.0f}, true, 0.0f, 0, 18, "armour below 1 is ignored whole"},
        {{0.5f, 0.0f, 0.0f}, false, 0.5f, 0, 13, "27 damage, half stopped, 13.5 truncated"},
        {{0.0f, 0.0f, 0.0f}, false, 0.5f, 1, 9, "a drained copy counts against its holder"},
    };
    Spell guard = MakeSpell(9001), might = MakeSpell(9002), pierce = MakeSpell(9003);
    // This type is what makes the buff ignore armour; its other effects stay at zero, so the
    // damage itself is not changed. It lets 0.5 armour through whole, 18 instead of 9, but does
    // nothing against a factor of 1.
    pierce.typeID = 20;
    for (const Case& c : cases) {
        DCB* attacker = Make(kTroop, 10.5f, 10.5f, 2);
        DCB* target = Bare(kTroop, 11.5f, 10.5f, 1);
        // The three entries follow the order pierce, slash, crush. guard and might are rewritten
        // for every case, after the units of the previous case have been removed.
        for (int k = 0; k < 3; k++) guard.armor[k] = c.armour[k];
        might.modifier[0] = c.modifier;
        ASSERT_EQ(dcbs_AddToBuffList(nullptr, target, &guard, 1, 0, 0, 30), 1);
        if (c.piercing) {
            ASSERT_EQ(dcbs_AddToBuffList(nullptr, attacker, &pierce, 1, 0, 0, 30), 1);
        }
        if (c.modifier != 0.0f) {
            ASSERT_EQ(dcbs_AddToBuffList(nullptr, attacker, &might, 1, 0, c.reversedTag, 30), 1);
        }
        // The expected numbers rest on the spear's 18 pierce damage, so a change of the troop's
        // weapon should stop the test here and not show up as wrong damage.
        const Equipment* spear = combat_GetWeapon(attacker, COMBAT_WEAPON_PRIMARY);
        ASSERT_NE(spear, nullptr);
        ASSERT_EQ(spear->id, kSpear);
        EXPECT_EQ(combat_ComputeWeaponDamage(attacker, target, spear), c.expected) << c.why;
        // Read after the computed damage was checked, so the difference below is what
        // combat_ResolveAttack alone took off.
        int hp = target->extra->hitPoints;
        EXPECT_EQ(combat_ResolveAttack(attacker, target, COMBAT_WEAPON_PRIMARY), c.expected) << c.why;
        EXPECT_EQ(target->extra->hitPoints, hp - c.expected) << c.why;
        dcbs_RemoveDCB(attacker);
        dcbs_RemoveDCB(target);
    }
}

// The factor is the worn armour plus the buffs, held between 0 and 1 inclusive. With leather at a
// and a ward of 1 - a the sum is 1.0, which is reported at debug level and returned as 1.0. On a
// bare unit a reversed 0.25 would give -0.25 and comes back as 0.
TEST_F(CombatTest, ArmourFactorIsHeldBelowOne) {
    DCB* u = Make(kTroop);
    const Equipment* leather = combat_GetArmor(u);
    ASSERT_NE(leather, nullptr);
    EXPECT_EQ(combat_ComputeArmorFactor(u, COMBAT_PIERCE, 0), leather->armor[0]) << "the demo armour as it stands";
    Spell ward = MakeSpell(9001);
    ward.armor[0] = 1.0f - leather->armor[0];
    ASSERT_EQ(dcbs_AddToBuffList(nullptr, u, &ward, 1, 0, 0, 30), 1);
    {
        testsupport::ReportCapture capture;
        EXPECT_EQ(combat_ComputeArmorFactor(u, COMBAT_PIERCE, 0), 1.0f) << "a sum reaching 1 is held there";
        EXPECT_TRUE(capture.Saw("Armor Factor is greater than or equal to 1.0", ERROR_LEVEL_DEBUG));
    }
    DCB* bare = Bare(kTroop, 12.5f, 12.5f, 1);
    EXPECT_EQ(combat_ComputeArmorFactor(bare, COMBAT_PIERCE, 0), 0.0f);
    Spell curse = MakeSpell(9002);
    curse.armor[0] = 0.25f;
    ASSERT_EQ(dcbs_AddToBuffList(nullptr, bare, &curse, 1, 1, 1, 30), 1);
    EXPECT_EQ(combat_ComputeArmorFactor(bare, COMBAT_PIERCE, 0), 0.0f) << "a reversed entry subtracts, held at 0";
}

// A delay is seconds times 50 frames, times one less the buff's attack speed: 1.2 * 50 = 60, with
// 0.5 it is 60 * 0.5 = 30, and with -0.5 it is 60 * 1.5 = 90. Results under 25 frames are raised
// to 25.
TEST_F(CombatTest, AttackDelays) {
    struct Case {
        float attackSpeed;
        float buff;  // a buff's attack speed
        int frames;
    };
    const Case cases[] = {
        {0.3f, 0.0f, 25},   // 15 frames are raised to the least delay
        {1.2f, 0.0f, 60},   // 1.2 seconds
        {0.0f, 0.0f, 50},   // no speed counts as a second
        {1.2f, 0.5f, 30},   // hastened by half
        {1.2f, -0.5f, 90},  // slowed by half
    };
    // This is the shared table record, so writing attackSpeed changes the delay of any unit
    // holding the spear. It is written before the unit of each case is made.
    Equipment* spear = equipment_GetEquipmentByID(kSpear);
    ASSERT_NE(spear, nullptr);
    Spell haste = MakeSpell(9001);
    for (const Case& c : cases) {
        spear->attackSpeed = c.attackSpeed;
        haste.attackSpeed = c.buff;
        DCB* u = Make(kTroop);
        if (c.buff != 0.0f) {
            ASSERT_EQ(dcbs_AddToBuffList(nullptr, u, &haste, 1, 0, 0, 30), 1);
        }
        // The last argument of combat_GetAttackDelay asks for a random spread. With 0 the state of
        // stream 1 must not move, since a needless draw would shift every later draw from that
        // stream.
        uint32_t before = rand_GetState(1);
        EXPECT_EQ(combat_GetAttackDelay(u, COMBAT_WEAPON_PRIMARY, 0, 0), c.frames) << c.attackSpeed;
        EXPECT_EQ(rand_GetState(1), before) << "no spread, no draw";
        dcbs_RemoveDCB(u);
    }
}

// The spear's 1.2 seconds are 60 frames, and the spread keeps within a tenth of that either way,
// 54 to 66. Both passes seed stream 1 alike and stream 0 differently, so equal sequences show that
// the local stream has no part in the delay.
TEST_F(CombatTest, AttackDelaySpreadDrawsOnceFromStreamOne) {
    DCB* u = Make(kTroop);
    int seen[2][50];
    for (int peer = 0; peer < 2; peer++) {
        rand_Seed(1, 77);
        rand_Seed(0, 1000 + peer);  // the local stream differs between machines
        for (int i = 0; i < 50; i++) seen[peer][i] = combat_GetAttackDelay(u, COMBAT_WEAPON_PRIMARY, 0, 1);
    }
    for (int i = 0; i < 50; i++) {
        EXPECT_EQ(seen[0][i], seen[1][i]);
        EXPECT_GE(seen[0][i], 54);
        EXPECT_LE(seen[0][i], 66);
    }
    // Seeds stream 1 twice alike, once for a delay and once for a single plain draw. Equal states
    // afterwards mean the delay took exactly one draw.
    rand_Seed(1, 5);
    combat_GetAttackDelay(u, COMBAT_WEAPON_PRIMARY, 0, 1);
    uint32_t after = rand_GetState(1);
    rand_Seed(1, 5);
    rand_Rand(1);
    EXPECT_EQ(rand_GetState(1), after);
}

// Both ends fit a chance of p + 1 in a hundred: 0 percent succeeds about 100 times in 10000, and
// 99 already succeeds every time. The bounds 60 and 140 lie about four standard deviations (some
// 10 hits each) from 100, and the fixed seed makes the count repeatable.
TEST_F(CombatTest, ProcChances) {
    rand_Seed(1, 3);
    int hits = 0;
    for (int i = 0; i < 10000; i++) hits += combat_ProcSucceeds(0);
    EXPECT_GT(hits, 60);
    EXPECT_LT(hits, 140) << "0 percent still succeeds about once a hundred";
    for (int p : {99, 100, 250}) {
        int always = 0;
        for (int i = 0; i < 1000; i++) always += combat_ProcSucceeds(p);
        EXPECT_EQ(always, 1000) << p;
    }
}

TEST_F(CombatTest, ProcsDrawOnlyWhenTheyNameASpell) {
    DCB* attacker = Make(kTroop, 10.5f, 10.5f, 2);
    DCB* target = Bare(kTroop, 11.5f, 10.5f, 1);
    Equipment* spear = equipment_GetEquipmentByID(kSpear);
    rand_Seed(1, 9);
    combat_ComputeWeaponDamage(attacker, target, spear);
    EXPECT_EQ(rand_GetState(1), (rand_Seed(1, 9), rand_GetState(1))) << "the empty spell draws nothing";
    spear->procSpellID = 5;
    // The draw is made even at 0 percent; it depends on a spell being named, not on the chance.
    // The charged buff has 0 percent as well, from MakeSpell.
    spear->procPercentage = 0;
    Spell charged = MakeSpell(9001);
    charged.procSpellID = 6;
    ASSERT_EQ(dcbs_AddToBuffList(nullptr, attacker, &charged, 1, 0, 0, 30), 1);
    rand_Seed(1, 9);
    combat_ComputeWeaponDamage(attacker, target, spear);
    uint32_t after = rand_GetState(1);
    // Builds the expected state by replaying two rolls of 1 to 100 from the same seed. A third
    // roll, or one left out, would leave the stream in another state.
    rand_Seed(1, 9);
    rand_WholeNumber(1, 100);
    rand_WholeNumber(1, 100);
    EXPECT_EQ(rand_GetState(1), after) << "the weapon's proc and the buff's, one draw each";
}

// Requests are held between 0.5 and 2.0, and the setter still returns 1 when it had to change the
// value. The second argument of combat_computeHPs chooses whether the scale is left out (1) or
// applied (0).
TEST_F(CombatTest, HitPointScale) {
    DCB* u = Make(kTroop);
    int unscaled = combat_computeHPs(u, 1);
    struct Case {
        float requested, used;
    };
    for (Case c : {Case{3.0f, 2.0f}, Case{0.1f, 0.5f}, Case{1.5f, 1.5f}}) {
        EXPECT_EQ(combat_SetHPScale(c.requested), 1);
        EXPECT_EQ(combat_GetHPScale(), c.used);
    }
    combat_SetHPScale(3.0f);
    EXPECT_EQ(combat_computeHPs(u, 0), 2 * unscaled) << "3.0 requested gives double";
    EXPECT_EQ(combat_computeHPs(u, 1), unscaled);
}

TEST_F(CombatTest, MaximaFromArmourLevelItemsAndBuffs) {
    DCB* u = Make(kTroop);
    const CombatLevel* level = combattables_GetLevel(1);
    ASSERT_NE(level, nullptr);
    ASSERT_EQ(u->extra->level, 1);
    Equipment* leather = equipment_GetEquipmentByID(40);
    ASSERT_EQ(combat_GetArmor(u), leather);
    // The armour's pools by the level's factors.
    int base = combat_computeHPs(u, 1);
    // The level's factor multiplies the armour's pool and the fraction is dropped last. Mana and
    // stamina follow the same rule with their own factors.
    EXPECT_EQ(base, (int)(leather->hp * level->hitPoints));
    EXPECT_GT(base, 0);
    EXPECT_EQ(combat_ComputeMaxMana(u), (int)(leather->mana * level->mana));
    EXPECT_EQ(combat_ComputeMaxStamina(u), (int)(leather->stamina * level->stamina));
    {
        // The record is the shared one from the equipment table, so the value has to be put back
        // before the next block, which expects no report. With no hit points on the armour the
        // result falls back to 1000.
        float kept = leather->hp;
        leather->hp = 0.0f;
        testsupport::ReportCapture capture;
        EXPECT_EQ(combat_computeHPs(u, 1), 1000) << "armour without hit points";
        EXPECT_TRUE(capture.Saw("HPs are zero for", ERROR_LEVEL_DEBUG));
        leather->hp = kept;
    }
    {
        testsupport::ReportCapture capture;
        combat_computeHPs(u, 1);
        EXPECT_FALSE(capture.Saw("HPs are zero for", ERROR_LEVEL_DEBUG)) << "no report while the armour counts";
    }
    Spell vigour = MakeSpell(9001);
    vigour.hps = 250;
    vigour.mana = 40;
    vigour.stamina = 15;
    ASSERT_EQ(dcbs_AddToBuffList(nullptr, u, &vigour, 1, 0, 0, 30), 1);
    // Buffs are added after the level's factor and are not multiplied by it: 250 hit points on the
    // buff are 250 on the unit.
    EXPECT_EQ(combat_computeHPs(u, 1), (int)(leather->hp * level->hitPoints + 250.0f));
    EXPECT_EQ(combat_ComputeMaxMana(u), (int)(leather->mana * level->mana + 40.0f));
    EXPECT_EQ(combat_ComputeMaxStamina(u), (int)(leather->stamina * level->stamina + 15.0f));
    // Healing goes by the level's factor alone, times 50; neither the armour's pool nor the 250
    // from the buff enters into it.
    EXPECT_EQ(combat_ComputeHPRegen(u), (int)(level->hitPoints * 50.0f));
    DCB* building = Make(kBuilding, 30.5f, 30.5f);
    EXPECT_EQ(combat_ComputeHPRegen(building), 0) << "only units heal by their level";
}

// Spells on their way count against the target before they land. One bolt of 30 leaves 70 of 100;
// four make 120, more than the unit has, and the result is held at 0. No frame runs in between, so
// all four stay pending.
TEST_F(CombatTest, EffectiveHitPointsLessIncomingSpells) {
    DCB* u = Bare(kTroop, 10.5f, 10.5f, 1);
    dcbs_SetHP(u, 100);
    Spell bolt = MakeSpell(9001);
    bolt.damage[DAMAGE_ELEMENTAL] = 30.0f;
    bolt.onsetTime = 1.0f;
    dcb_RecordIncomingSpell(u, &bolt);
    EXPECT_EQ(spell_EstimateDamage(nullptr, &bolt), 30);
    EXPECT_EQ(combat_GetEffectiveHP(u), 70);
    dcb_RecordIncomingSpell(u, &bolt);
    dcb_RecordIncomingSpell(u, &bolt);
    dcb_RecordIncomingSpell(u, &bolt);
    EXPECT_EQ(combat_GetEffectiveHP(u), 0) << "never below 0";
}

// near stands one cell away, inside the spear's range of 1.5, and far stands ten cells away.
TEST_F(CombatTest, RangeAndReadiness) {
    DCB* attacker = Make(kTroop, 10.5f, 10.5f, 2);
    DCB* near = Make(kTroop, 11.5f, 10.5f, 1);
    DCB* far = Make(kTroop, 20.5f, 10.5f, 1);
    EXPECT_TRUE(combat_IsInWeaponRange(attacker, near, COMBAT_WEAPON_PRIMARY));
    EXPECT_FALSE(combat_IsInWeaponRange(attacker, far, COMBAT_WEAPON_PRIMARY));
    EXPECT_TRUE(combat_CanStrike(attacker, near));
    attacker->extra->attackCountdown = 3;
    EXPECT_FALSE(combat_CanStrike(attacker, near));
    // The countdown is cleared first, so that the refusal after the kill can come only from the
    // target being dead.
    attacker->extra->attackCountdown = 0;
    dcbs_KillDCB(near, 1);
    EXPECT_FALSE(combat_CanStrike(attacker, near));
}

// The two hostile witnesses in sight have levels 1 and 3, four together, so they get a quarter and
// three quarters. The other two units show what bars a witness: distance for one, an allied team
// for the other. The killer gets no more than its share.
TEST_F(CombatTest, ExperienceSharedByLevelAmongHostileWitnesses) {
    teammgr_SetRelation(1, 2, ATTITUDE_HOSTILE);
    teammgr_SetRelation(3, 2, ATTITUDE_ALLIED);
    DCB* victim = Make(kTroop, 20.5f, 20.5f, 2);
    dcbs_SetLevelAndExperience(victim, 4, 0);
    DCB* low = Make(kTroop, 22.5f, 20.5f, 1);
    DCB* high = Make(kTroop, 18.5f, 20.5f, 1);
    DCB* far = Make(kTroop, 60.5f, 60.5f, 1);
    DCB* friendly = Make(kTroop, 20.5f, 22.5f, 3);
    dcbs_SetLevelAndExperience(high, 3, 0);
    // Taken after the levels are set, because setting a level may change the experience too.
    int before[4] = {low->extra->experience, high->extra->experience, far->extra->experience,
                     friendly->extra->experience};
    int exp = exp_GetKillExp(4, UNITTYPE_TROOP);
    ASSERT_GT(exp, 0);
    combat_HandleDeath(low, victim);
    EXPECT_TRUE(victim->flags & DCBF_DYING);
    // Multiplied before dividing, with the remainder dropped for each share: 10 points would give
    // 10 * 1 / 4 = 2 and 10 * 3 / 4 = 7, and one point goes to nobody.
    EXPECT_EQ(low->extra->experience - before[0], exp * 1 / 4);
    EXPECT_EQ(high->extra->experience - before[1], exp * 3 / 4);
    EXPECT_EQ(far->extra->experience, before[2]) << "out of sight";
    EXPECT_EQ(friendly->extra->experience, before[3]) << "not hostile";
    EXPECT_EQ(teammgr_GetTeam(1)->enemyUnitsKilled, 1);
    EXPECT_EQ(teammgr_GetTeam(2)->unitsLost, 1);
}

TEST_F(CombatTest, BuildingExperienceUsesLevelOneAndUnitTypeOne) {
    teammgr_SetRelation(1, 2, ATTITUDE_HOSTILE);
    DCB* building = Make(kBuilding, 20.5f, 20.5f, 2);
    // A level other than 1, so that the result would differ if the building's own level were used.
    building->extra->level = 10;
    DCB* witness = Make(kTroop, 24.5f, 20.5f, 1);
    int before = witness->extra->experience;
    const ObjDef* d = building->def;
    // Both divisions drop their remainders before the product is formed, so the order matters: a
    // time of 60 and a cost of 125 give 2 * 12 = 24, not 30. The assertion below keeps the test
    // from passing on a zero, which a time under 25 or a cost under 10 would give.
    int expected = ((d->buildingTime / 25) * (d->cost / 10) * exp_GetKillExp(1, UNITTYPE_TROOP)) >> 2;
    ASSERT_GT(expected, 0);
    combat_DetermineExp(building);
    EXPECT_EQ(witness->extra->experience - before, expected);
}

// A level 5 victim is worth 168, split evenly among the player teams with a unit near it: 168 / 3
// = 56 each. Team 5 also has a unit there, but as a computer player it neither receives a share
// nor makes the others' smaller.
TEST_F(CombatTest, PlatBounty) {
    const int levels[][2] = {{1, 22}, {5, 168}, {10, 400}, {20, 951}, {30, 1579}};
    for (const auto& l : levels) EXPECT_EQ(combat_GetPlatBounty(l[0]), l[1]) << l[0];

    teammgr_GetTeam(2)->attributes |= 0x4;
    for (int t : {1, 3, 4}) teammgr_GetTeam(t)->controller = TEAM_CONTROLLER_PLAYER;
    teammgr_GetTeam(5)->controller = TEAM_CONTROLLER_COMPUTER;
    DCB* victim = Make(kTroop, 20.5f, 20.5f, 2);
    dcbs_SetLevelAndExperience(victim, 5, 0);
    Make(kTroop, 22.5f, 20.5f, 1);
    Make(kTroop, 18.5f, 20.5f, 3);
    Make(kTroop, 20.5f, 22.5f, 4);
    Make(kTroop, 20.5f, 18.5f, 5);
    Make(kTroop, 21.5f, 20.5f, 1);  // a team is counted once
    int plat[6];
    for (int t = 1; t <= 5; t++) plat[t] = teammgr_GetTeam(t)->plat;
    // The interface is told of each share at the victim.
    static std::vector<std::pair<const DCB*, int>> shown;
    // The vector is static so that the lambda below can use it without a capture. It therefore
    // outlives the test and has to be emptied in case the test is repeated in one process.
    shown.clear();
    // Copied by value, since the table in force is about to be replaced. It is put back straight
    // after the bounty, with no assertion in between that could leave the test early and keep the
    // lambda installed.
    const SimImports saved = *simimports_Get();
    SimImports imports = saved;
    imports.showPlatGain = [](const DCB* at, int amount) { shown.emplace_back(at, amount); };
    simimports_Set(&imports);
    combat_GivePlatBounty(victim);
    simimports_Set(&saved);
    for (int t : {1, 3, 4}) EXPECT_EQ(teammgr_GetTeam(t)->plat - plat[t], 168 / 3) << t;
    EXPECT_EQ(teammgr_GetTeam(5)->plat, plat[5]) << "a computer player takes no bounty";
    ASSERT_EQ(shown.size(), 3u) << "one notice a share";
    for (const auto& s : shown) {
        EXPECT_EQ(s.first, victim);
        EXPECT_EQ(s.second, 168 / 3);
    }
}

// Fights run by the per-frame update on a small open ground, as the game
// runs them: the unit behaviour finds the enemy, strikes and the stat step
// heals and burns once a second.
namespace {

constexpr int kHawk = 127;  // Great Hawk, a flier

// Fights between teams 1 and 2, driven by RunFrames and not by direct calls. The tests place
// units, let frames pass and read what the update did to them.
class FightTest : public GroundTest {
protected:
    void SetUp() override {
        GroundTest::SetUp();
        // Relations are set for each ordered pair, so both directions become hostile and either
        // side may start the fight.
        for (int a = 1; a <= 2; a++)
            for (int b = 1; b <= 2; b++) teammgr_SetRelation(a, b, a == b ? ATTITUDE_SELF : ATTITUDE_HOSTILE);
        BuildGround();
        ASSERT_TRUE(plistserver_Init());  // as a mission start makes them
    }
    void TearDown() override {
        plistserver_Free();
        GroundTest::TearDown();
    }
    // The tests keep their pointers after a death, so a unit that is still dying and a record
    // whose kind is already 0 both count as dead.
    static bool Alive(const DCB* u) { return u->kind != 0 && !(u->flags & DCBF_DYING); }
};

}  // namespace

TEST_F(FightTest, TwoKestsSideBySideFightUntilOneDies) {
    // Both teams are set up alike because the test does not fix which Kest wins; the checks below
    // pick out winner and loser afterwards.
    for (int t = 1; t <= 2; t++) {
        teammgr_GetTeam(t)->attributes |= 0x4;  // both pay a bounty for their dead
        teammgr_GetTeam(t)->controller = TEAM_CONTROLLER_PLAYER;
    }
    DCB* kests[2] = {Make(kKest, 10.5f, 10.5f, 1), Make(kKest, 11.5f, 10.5f, 2)};
    int experience[2], plat[2];
    for (int i = 0; i < 2; i++) {
        ASSERT_NE(kests[i], nullptr);
        const CombatLevel* level = combattables_GetLevel(kests[i]->extra->level);
        ASSERT_NE(level, nullptr);
        EXPECT_EQ(kests[i]->extra->hitPoints, (int)(combat_GetArmor(kests[i])->hp * level->hitPoints))
            << "starts at the armour's hit points by the level's factor";
        dcbs_SetLevelAndExperience(kests[i], kests[i]->extra->level, 0);  // a Kest's least experience
        experience[i] = kests[i]->extra->experience;
        plat[i] = teammgr_GetTeam(i + 1)->plat;
    }
    int frames = 0;
    // One frame at a time, so that the loop stops on the frame of the death and the values are
    // read before anything else happens. The limit of 50 * 300 frames is five minutes.
    while (Alive(kests[0]) && Alive(kests[1]) && frames < 50 * 300) {
        RunFrames(1);
        frames++;
    }
    // The two must differ, so this fails when time ran out with both alive and also when both died
    // in the same frame. The index below is then certain; a team's number is the index plus one.
    ASSERT_NE(Alive(kests[0]), Alive(kests[1])) << "one of them died within five minutes";
    int loser = Alive(kests[0]) ? 1 : 0, winner = 1 - loser;
    EXPECT_GE(frames, 50 * 10) << "a fight of tens of seconds, not a few blows";
    EXPECT_LE(frames, 50 * 100);
    EXPECT_EQ(kests[loser]->extra->hitPoints, 0);
    EXPECT_LT(kests[winner]->extra->hitPoints, dcbs_GetMaxHitPoints(kests[winner])) << "the winner was hurt too";
    int level = kests[loser]->extra->level;
    EXPECT_EQ(kests[winner]->extra->experience - experience[winner], exp_GetKillExp(level, UNITTYPE_KEST))
        << "the killer is the only witness";
    // The winner's team is the only one to share the bounty, so it gets the whole sum, and the
    // loser's team gets nothing for its own dead.
    EXPECT_EQ(teammgr_GetTeam(winner + 1)->plat - plat[winner], combat_GetPlatBounty(level));
    EXPECT_EQ(teammgr_GetTeam(loser + 1)->plat, plat[loser]);
    EXPECT_EQ(teammgr_GetTeam(winner + 1)->enemyUnitsKilled, 1);
    EXPECT_EQ(teammgr_GetTeam(loser + 1)->unitsLost, 1);
}

// Two towers in range of each other: a blow wakes its target, which strikes
// back at once; the striker has struck for this frame and does not answer
// again inside the same blow (they once struck back and forth until the
// stack ran out).
TEST_F(FightTest, TwoTowersInRangeStrikeEachOtherOnceABlow) {
    constexpr int kSentryTower = 54, kEyeTower = 69;
    DCB* towers[2] = {Make(kSentryTower, 10.5f, 10.5f, 1), Make(kEyeTower, 13.5f, 10.5f, 2)};
    for (DCB* t : towers) {
        ASSERT_NE(t, nullptr);
        // The towers have to count as finished buildings for the fight.
        t->flags &= ~DCBF_CONSTRUCTING;
    }
    int frames = 0;
    auto hurt = [&](const DCB* t) { return t->extra->hitPoints < dcbs_GetMaxHitPoints(t); };
    // Stops on the first frame in which either tower is hurt. Both countdowns are read in that
    // same frame, so a running countdown on each shows that the struck tower answered at once.
    while (!hurt(towers[0]) && !hurt(towers[1]) && frames < 50 * 20) {
        RunFrames(1);
        frames++;
    }
    ASSERT_TRUE(hurt(towers[0]) || hurt(towers[1])) << "the towers fought within twenty seconds";
    for (const DCB* t : towers) {
        EXPECT_TRUE(Alive(t));
        EXPECT_GT(t->extra->attackCountdown, 0) << "each struck, and waits for its next blow";
    }
}

TEST_F(FightTest, HotWaterBurnsGroundUnitsOnceASecondThroughElementalArmour) {
    // A shallow hot pool over water cell (5, 2): world cell (10, 4).
    for (int y = 0; y <= side / 2; y++)
        for (int x = 0; x <= side / 2; x++) terrain_SetHeightByte(x, y, 12);
    // A water cell covers two world cells each way, so cell (5, 2) begins at world cell (10, 4),
    // where the units at x 10.5 stand. The one at 14.5 is in world cell (14, 4), outside the pool.
    terrain_SetWaterCell(5, 2, 2.0f, 0xFFC04020u);
    ASSERT_EQ(terrain_GetWaterType(10, 4), TERRAIN_TYPE_SHALLOW_HOT);
    ASSERT_EQ(terrain_GetWaterType(14, 4), TERRAIN_TYPE_DRY);
    struct Case {
        const char* what;
        int def;
        float x;
        float elementalArmour;
        int burnt;
    };
    const Case cases[] = {
        {"standing in it", kKest, 10.5f, 0.0f, 500},
        {"half stopped by elemental armour", kKest, 10.5f, 0.5f, 250},
        {"beside it", kKest, 14.5f, 0.0f, 0},
        {"flying over it", kHawk, 10.5f, 0.0f, 0},
    };
    Spell vigour = MakeSpell(9001);
    vigour.hps = 2000;  // enough to live through a second of it
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DCB* u = Make(c.def, c.x, 4.5f, 1);
        ASSERT_NE(u, nullptr);
        vigour.armor[DAMAGE_ELEMENTAL] = c.elementalArmour;
        ASSERT_EQ(dcbs_AddToBuffList(nullptr, u, &vigour, 1, 0, 0, 30), 1);
        // The maximum is read with the buff already on, and the unit is filled up to it, so the
        // loss after the second is measured from a known value.
        int maximum = dcbs_GetMaxHitPoints(u);
        dcbs_SetHP(u, maximum);
        // A second is 50 frames and the burn comes on the last of them: 49 frames leave the unit
        // whole, and the 50th takes 500, or 250 when elemental armour stops half.
        RunFrames(49);
        EXPECT_EQ(u->extra->hitPoints, maximum) << "nothing before the second's step";
        RunFrames(1);
        EXPECT_EQ(maximum - u->extra->hitPoints, c.burnt);
        // The next case starts with no units and from frame 0, so that its 49 and 1 frames are
        // counted afresh.
        dcbs_RemoveAllDCBs();
        dcbs_SetGameFrame(0);
    }
    // This unit gets no vigour buff. With fewer than 500 hit points, which the assertion makes
    // sure of, the first burn is enough to kill it.
    DCB* troop = Make(kTroop, 10.5f, 4.5f, 1);
    ASSERT_LT(troop->extra->hitPoints, 500);
    RunFrames(50);
    EXPECT_FALSE(Alive(troop)) << "a troop does not live through a second of it";
}
