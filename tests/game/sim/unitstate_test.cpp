// The unit state services: buff lists and status bits, damage side effects,
// experience limits, knighting and upgrades, and the per-second step's
// regeneration and buff expiry.
#include <cstring>

#include "game/sim/combat.h"
#include "game/sim/unitstate.h"
#include "shared/data/equipment.h"
#include "shared/data/exp.h"
#include "shared/data/spells.h"
#include "shared/data/upgrade.h"
#include "support/objects_fixture.h"

using namespace objtest;

namespace {

// A spell made for a test; ids above the table's own so that no mega spell
// claims them.
Spell MakeSpell(int id, uint32_t effectFlags = 0) {
    Spell s;
    // Zero filling means a spell does nothing beyond what its test sets: hpRegen, damageShield and
    // the rest stay at 0 until a test writes them.
    memset(&s, 0, sizeof s);
    s.id = id;
    s.procSpellID = SPELL_ID_NONE;
    s.effectFlags = effectFlags;
    s.duration = 10.0f;
    return s;
}

// Walks the whole buffs array, so visible buffs, invisible buffs and debuffs are counted together.
// An entry is in use exactly when its spell pointer is set.
int Stored(const DCB* r) {
    int n = 0;
    for (const BuffEntry& b : r->extra->buffs) n += b.spell != nullptr;
    return n;
}

class UnitStateTest : public ObjectsTest {};

}  // namespace

// Each case gets a fresh unit that already holds the spell at level 3 with 10 seconds left, then
// offers it again. The second call's return value tells whether the offer was stored (1) or
// refused (0). For example, level 3 with 5 seconds is refused because 5 is less than 10, while
// level 4 with 1 second is taken because level is compared before time.
TEST_F(UnitStateTest, SameSpellReplacedOnlyByLevelAndTime) {
    struct Case {
        int level, seconds;
        int stored;
        const char* why;
    };
    const Case cases[] = {
        {2, 20, 0, "a lower level never replaces"},
        {3, 5, 0, "the same level with less time left is refused"},
        {3, 10, 1, "the same level with as much time replaces"},
        {4, 1, 1, "a higher level replaces whatever its time"},
    };
    Spell s = MakeSpell(9001);
    for (const Case& c : cases) {
        DCB* u = Make(kTroop);
        ASSERT_EQ(dcbs_AddToBuffList(nullptr, u, &s, 3, 0, 0, 10), 1);
        EXPECT_EQ(dcbs_AddToBuffList(nullptr, u, &s, c.level, 0, 0, c.seconds), c.stored) << c.why;
        // One entry either way: a stored offer takes over the old entry, it does not open a second
        // one beside it.
        EXPECT_EQ(Stored(u), 1) << c.why;
        EXPECT_EQ(u->extra->buffs[0].level, c.stored ? c.level : 3) << c.why;
        dcbs_RemoveDCB(u);
    }
}

// Visible buffs have four places, entries 0 to 3. When they are full a new spell is still
// accepted, at the expense of the entry nearest its end.
TEST_F(UnitStateTest, FifthBuffReplacesTheLeastTimeLeft) {
    DCB* u = Make(kTroop);
    Spell s[5] = {MakeSpell(9001), MakeSpell(9002), MakeSpell(9003), MakeSpell(9004), MakeSpell(9005)};
    // Entries 1 and 3 tie at 10 seconds, so the test also pins the tie rule: the lower index gives
    // way.
    const int seconds[4] = {30, 10, 20, 10};
    for (int i = 0; i < 4; i++) ASSERT_EQ(dcbs_AddToBuffList(nullptr, u, &s[i], 1, 0, 0, seconds[i]), 1);
    ASSERT_EQ(dcbs_AddToBuffList(nullptr, u, &s[4], 1, 0, 0, 50), 1);
    EXPECT_EQ(u->extra->buffs[1].spell, &s[4]) << "the first of the two with 10 seconds left";
    EXPECT_EQ(u->extra->buffs[3].spell, &s[3]);
    EXPECT_EQ(Stored(u), 4);
    // The other lists are apart: a debuff and an invisible buff go elsewhere.
    Spell hidden = MakeSpell(9006, SPELL_INVISIBLE_BUFF);
    ASSERT_EQ(dcbs_AddToBuffList(nullptr, u, &hidden, 1, 0, 0, 5), 1);
    // This spell still sits in entry 0 at level 1 with 30 seconds, so an offer of 5 seconds would
    // be refused in the same list. It is stored because the same-spell rule looks at the debuff
    // list apart, which begins at entry 8.
    ASSERT_EQ(dcbs_AddToBuffList(nullptr, u, &s[0], 1, 1, 0, 5), 1);
    EXPECT_EQ(u->extra->buffs[4].spell, &hidden);
    EXPECT_EQ(u->extra->buffs[8].spell, &s[0]);
}

TEST_F(UnitStateTest, ImmunityRefusesItsEffectAndStatusBitsFollowTheEntries) {
    // The immunity goes into a local copy so that the table's own row, from which the second unit
    // is made, can still be stunned.
    ObjDef immune = *Def(kTroop);
    immune.attrib |= OBJDEF_IMMUNE_STUN;
    DCBPlacement p = Place(12.5f, 12.5f);
    DCB* hard = dcbs_CreateNewDCB(&immune, &p, 1.0f);
    DCB* soft = Make(kTroop);
    Spell stun = MakeSpell(9001, SPELL_STUN);
    EXPECT_EQ(dcbs_AddToBuffList(nullptr, hard, &stun, 1, 1, 0, 5), 0);
    EXPECT_FALSE(hard->flags & SPELL_STUN);
    ASSERT_EQ(dcbs_AddToBuffList(nullptr, soft, &stun, 1, 1, 0, 5), 1);
    // A spell's effect bits show up under the same values in the unit's flags, so SPELL_STUN can
    // be tested on both.
    EXPECT_TRUE(soft->flags & SPELL_STUN);
    // Entry 8 is the first debuff place, where the stun went. Removing it must also take the bit
    // back, as no other entry holds a stun.
    dcbs_RemoveBuffEntry(soft, 8);
    EXPECT_FALSE(soft->flags & SPELL_STUN);
}

TEST_F(UnitStateTest, SiegeDamageToBuildingsUsesVar02) {
    ObjDef siege = *Def(kTroop);
    siege.charclass = CHARCLASS_SIEGE;
    // The factor is picked so that the two cases cannot be confused: 100 against the building
    // becomes 100 x 3 = 300, while 30 against the unit would show as 90 if the factor leaked into
    // it.
    siege.var02 = 3.0f;
    DCBPlacement p = Place(12.5f, 12.5f, 2);
    DCB* engine = dcbs_CreateNewDCB(&siege, &p, 1.0f);
    DCB* building = Make(kBuilding, 30.5f, 30.5f, 1);
    DCB* unit = Make(kTroop, 40.5f, 40.5f, 1);
    ASSERT_TRUE(engine && building && unit);
    int buildingHP = building->extra->hitPoints, unitHP = unit->extra->hitPoints;
    dcbs_ApplyDamage(engine, building, 100, 0);
    dcbs_ApplyDamage(engine, unit, 30, 0);
    EXPECT_EQ(building->extra->hitPoints, buildingHP - 300);
    EXPECT_EQ(unit->extra->hitPoints, unitHP - 30) << "units take the plain amount";
    EXPECT_EQ(unit->extra->lastAttacker, engine);
    // attackedBy is a bit mask indexed by team number: an attacker of team 2 sets bit 2, which is
    // the value 4.
    EXPECT_EQ(unit->extra->attackedBy, 1u << 2);
}

TEST_F(UnitStateTest, DamageStripsInvisibilityAndKillsBelowOneHitPoint) {
    DCB* attacker = Make(kTroop, 10.5f, 10.5f, 2);
    DCB* target = Make(kTroop, 11.5f, 10.5f, 1);
    Spell invis = MakeSpell(9001, SPELL_INVIS);
    ASSERT_EQ(dcbs_AddToBuffList(nullptr, attacker, &invis, 1, 0, 0, 30), 1);
    ASSERT_EQ(dcbs_AddToBuffList(nullptr, target, &invis, 1, 0, 0, 30), 1);
    // A single point is enough: striking reveals the attacker and being struck reveals the target,
    // however small the amount.
    dcbs_ApplyDamage(attacker, target, 1, 0);
    EXPECT_FALSE(attacker->flags & DCBF_INVISIBLE);
    EXPECT_FALSE(target->flags & DCBF_INVISIBLE);
    // The amount is read just before the call and equals all that is left, so the hit points land
    // on exactly 0. That already counts as dead; they need not go negative.
    dcbs_ApplyDamage(attacker, target, target->extra->hitPoints, 0);
    EXPECT_TRUE(target->flags & DCBF_DYING);
    EXPECT_EQ(target->extra->hitPoints, 0);
}

TEST_F(UnitStateTest, ContactDamageStrikesBackThroughShields) {
    DCB* attacker = Make(kTroop, 10.5f, 10.5f, 2);
    DCB* target = Make(kTroop, 11.5f, 10.5f, 1);
    Spell shield = MakeSpell(9001);
    // The shield answers with a fixed 7, not with a share of the 10 points dealt.
    shield.damageShield = 7;
    ASSERT_EQ(dcbs_AddToBuffList(nullptr, target, &shield, 1, 0, 0, 30), 1);
    int before = attacker->extra->hitPoints;
    dcbs_ApplyDamage(attacker, target, 10, 0);
    EXPECT_EQ(attacker->extra->hitPoints, before) << "a blow from afar";
    // The same blow as before, now with the contact flag. The flag alone decides whether the
    // shield answers, not the distance between the two units.
    dcbs_ApplyDamage(attacker, target, 10, DCBS_DAMAGE_CONTACT);
    EXPECT_EQ(attacker->extra->hitPoints, before - 7);
}

// Both setters pull a value outside the unit type's range to its nearest end instead of refusing
// it. A Kest starts at level 11, so 0 experience becomes the start of level 11; a troop runs from
// 0 to 99 percent of level 20.
TEST_F(UnitStateTest, ExperienceLimitsByUnitType) {
    DCB* kest = Make(kKest);
    DCB* troop = Make(kTroop, 12.5f, 12.5f);
    ASSERT_EQ(kest->def->unit_type, UNITTYPE_KEST);
    dcbs_SetExperience(kest, 0, 0);
    EXPECT_EQ(kest->extra->level, 11);
    EXPECT_EQ(kest->extra->experience, exp_GetExpAtPercentUnclamped(11, 0));
    dcbs_SetExperience(troop, -5, 0);
    EXPECT_EQ(troop->extra->experience, 0);
    // Large yet still inside a 32-bit int, so this checks the upper limit itself and not an
    // overflow.
    dcbs_SetExperience(troop, 2000000000, 0);
    EXPECT_EQ(troop->extra->experience, exp_GetExpAtPercentUnclamped(20, 99));
    EXPECT_EQ(troop->extra->level, 20);
    dcbs_SetLevelAndExperience(kest, 3, 0);
    EXPECT_EQ(kest->extra->level, 11) << "a Kest's levels are 11..30";
}

TEST_F(UnitStateTest, AddedExperienceRaisesTheLevelAndTheVitals) {
    // The demo's armour rows carry no hit points; give the troop's some.
    equipment_GetEquipmentByID(40)->hp = 100.0f;
    DCB* troop = Make(kTroop);
    // Starting below the maximum leaves room to see the current hit points grow; a full unit could
    // not tell growth from a refill.
    dcbs_SetHP(troop, 50);
    int hp = troop->extra->hitPoints, maximum = dcbs_GetMaxHitPoints(troop);
    // Exactly the distance to the start of level 4, so one point less would leave the unit on
    // level 3.
    int amount = (int)exp_GetExpForLevel(4) - troop->extra->experience;
    dcbs_AddExperience(troop, amount);
    EXPECT_EQ(troop->extra->level, 4);
    int grown = dcbs_GetMaxHitPoints(troop);
    EXPECT_GT(grown, maximum);
    // The current hit points rise by as much as the maximum does, so the wound keeps its size. If
    // the maximum went from 200 to 230, 50 hit points would become 80.
    EXPECT_EQ(troop->extra->hitPoints, hp + grown - maximum);
    EXPECT_EQ(teammgr_GetTeam(1)->experienceGained, amount);
}

// Experience sums are taken wide before the cap: the largest amounts reach
// the cap or zero, never wrap (the sanitizer build would stop on a wrap).
TEST_F(UnitStateTest, ExtremeExperienceReachesTheCapWithoutWrapping) {
    DCB* troop = Make(kTroop);
    const int top = exp_GetExpAtPercentUnclamped(20, 99);
    dcbs_AddExperience(troop, INT32_MAX);
    EXPECT_EQ(troop->extra->experience, top);
    // The unit already stands at the cap, so cap + INT32_MAX does not fit in 32 bits and would
    // wrap if the sum were not taken wide.
    dcbs_AddExperience(troop, INT32_MAX);
    EXPECT_EQ(troop->extra->experience, top);
    // The team's statistic adds the amounts offered, not what the unit could still take. Two times
    // 2147483647 exceeds the type, so it stays at 2147483647.
    EXPECT_EQ(teammgr_GetTeam(1)->experienceGained, INT32_MAX) << "the statistic stops at its end";
    // The opposite end: the cap plus INT32_MIN is far below zero and is lifted to 0.
    dcbs_AddExperience(troop, INT32_MIN);
    EXPECT_EQ(troop->extra->experience, 0);
}

TEST_F(UnitStateTest, KnightingKeepsAtMostTwoKnights) {
    const ObjDef* knightDef = Def(Def(kTroop)->knightUnitID);
    ASSERT_NE(knightDef, nullptr);
    ASSERT_EQ(Def(kKnight)->unit_type, UNITTYPE_KNIGHT);
    DCB* k1 = Make(kKnight, 20.5f, 10.5f);
    DCB* k2 = Make(kKnight, 22.5f, 10.5f);
    DCB* troop = Make(kTroop, 10.5f, 10.5f);
    dcbs_SetLevelAndExperience(troop, 7, 50);
    dcbs_KnightUnit(troop);
    EXPECT_EQ(troop->def->id, kTroop) << "two living Knights: nothing happens";
    EXPECT_EQ(troop->extra->level, 7);

    // The killed Knight still occupies its slot as a corpse, but it no longer counts as living.
    // Knighting may therefore go ahead, and removes the corpse to keep the total at two.
    dcbs_KillDCB(k2, 1);
    // The id is kept because the slot is freed by the knighting; the lookup by id afterwards
    // proves the object is gone.
    int32_t k2id = k2->id;
    dcbs_KnightUnit(troop);
    EXPECT_EQ(dcbs_GetDCBByID(k2id), nullptr) << "the dead Knight makes room";
    EXPECT_NE(k1->kind, 0u);
    // The troop is changed in place: the same pointer now has the Knight's definition, and its
    // level goes from 7 to 12.
    EXPECT_EQ(troop->def, knightDef);
    EXPECT_EQ(troop->extra->level, 12);
    // The first, refused attempt must not be counted.
    EXPECT_EQ(teammgr_GetTeam(1)->knightsMade, 1);
}

TEST_F(UnitStateTest, BuildingUpgradeRaisesOnlyTheResearchingBuilding) {
    const Upgrade* up = upgrade_GetUpgradeByID(125);
    ASSERT_NE(up, nullptr);
    ASSERT_EQ(up->units[0].unitID, kHeadquarters);
    DCB* researching = Make(kHeadquarters, 20.5f, 20.5f);
    DCB* other = Make(kHeadquarters, 40.5f, 40.5f);
    const int first = researching->extra->rank;
    ASSERT_LT(first, 3);
    // With a first rank below 3, one round more than the ranks above 0 is sure to run into the
    // limit. From rank 0 the rounds give ranks 1, 2, 3, 3 and levels 6, 11, 11, 11, the third
    // being 3 x 5 + 1 = 16 cut to 11.
    for (int n = 1; n <= 4; n++) {
        dcbs_ExecuteUpgrade(1, researching, 125);
        int rank = first + n < 3 ? first + n : 3;
        EXPECT_EQ(researching->extra->rank, rank) << n;
        // A building's local rank is its level tier: its level stops at the
        // first of tier 3, the last rank its equipment rows have.
        EXPECT_EQ(researching->extra->level, rank * 5 + 1 < 11 ? rank * 5 + 1 : 11) << n;
        EXPECT_LE(dcb_GetLocalRank(researching), 3) << n;
    }
    // Same definition and same team, yet untouched: the upgrade applies to the building passed in,
    // not to its whole kind.
    EXPECT_EQ(other->extra->rank, first);
    EXPECT_EQ(other->extra->level, 1);
}

TEST_F(UnitStateTest, RegenerationAndBuffExpiryOnceASecond) {
    DCB* u = Make(kTroop);
    int regen = combat_ComputeHPRegen(u);
    ASSERT_GT(regen, 0);
    int maximum = dcbs_GetMaxHitPoints(u);
    // Guards the exact sum checked after the first second: with less room the maximum would cut
    // the regeneration short.
    ASSERT_LT(10 + regen, maximum);
    dcbs_SetHP(u, 10);
    Spell stun = MakeSpell(9001, SPELL_STUN);
    ASSERT_EQ(dcbs_AddToBuffList(nullptr, u, &stun, 1, 1, 0, 1), 1);
    // Fifty frames make one second, hence one per-second step. It takes the stun from 1 second to
    // 0 but leaves the entry and its status bit; the next step finds no time left and removes
    // both.
    RunFrames(50);
    EXPECT_EQ(u->extra->hitPoints, 10 + regen);
    EXPECT_EQ(u->extra->buffs[8].secondsLeft, 0);
    EXPECT_TRUE(u->flags & SPELL_STUN);
    RunFrames(50);
    EXPECT_EQ(u->extra->buffs[8].spell, nullptr) << "no time left: removed";
    EXPECT_FALSE(u->flags & SPELL_STUN) << "status bits follow the entries";
    EXPECT_EQ(u->extra->hitPoints, 10 + 2 * regen < maximum ? 10 + 2 * regen : maximum);
}

TEST_F(UnitStateTest, DrainingBuffMakesItsCasterAnAttacker) {
    DCB* caster = Make(kTroop, 10.5f, 10.5f, 2);
    DCB* u = Make(kTroop, 12.5f, 10.5f, 1);
    Spell poison = MakeSpell(9001);
    // A negative regeneration drains. The caster passed when the buff was added is then recorded
    // as lastAttacker by the per-second step, without any direct blow.
    poison.hpRegen = -3.0f;
    ASSERT_EQ(dcbs_AddToBuffList(caster, u, &poison, 1, 1, 0, 5), 1);
    RunFrames(50);
    EXPECT_EQ(u->extra->lastAttacker, caster);
}

TEST_F(UnitStateTest, ThreatRatingUnpacking) {
    struct Case {
        uint32_t packed;
        int priority;
    };
    const Case cases[] = {
        {0x00000000u, 0},
        {0x00000100u, 1},
        {0x00000010u, 2},          // debuff / 8
        {0x00050000u, 5},          // harm counts
        {0x00FB0000u, 0},          // a healer's negative byte does not
        {0x02000000u, 2 * 65536},  // disable weighs most
        {0x0103200Fu, 65536 + 3 + 32 + 1},
    };
    // The last case adds all four bytes: 1 x 65536 for disable, 3 for harm, 0x20 = 32 taken as it
    // is, and 0x0F / 8 = 1 rounded down, together 65572.
    for (const Case& c : cases) EXPECT_EQ(dcbs_UnpackThreatRating(c.packed), c.priority) << std::hex << c.packed;
    // The spear's 6 damage in 1.2 seconds rates below one: an all-zero unit
    // rating becomes 1. A spear of 660 rates 550 x 0.01 = 5.
    EXPECT_EQ(combat_RateDefinition(Def(kTroop), 0, MOVETYPE_GROUND), 1u);
    equipment_GetEquipmentByID(10)->damage[DAMAGE_PIERCE] = 660.0f;
    // The 5 sits in the second lowest byte, the one that unpacks at face value, so
    // dcbs_GetThreatRating gives plain 5 further down.
    EXPECT_EQ(combat_RateDefinition(Def(kTroop), 0, MOVETYPE_GROUND), 0x500u);
    EXPECT_EQ(combat_RateDefinition(Def(kTroop), 0, MOVETYPE_AIR), 1u) << "a spear cannot reach the air";
    dcbs_ComputeThreatRatings();
    DCB* u = Make(kTroop);
    EXPECT_EQ(dcbs_GetThreatRating(u, MOVETYPE_GROUND), 5);

    // Per cost: 5 / (cost x building time x 0.01); nothing for what no
    // builder makes or what costs nothing.
    ObjDef* troop = objdef_GetObjDefByID(kTroop);
    struct PriceCase {
        int32_t cost, buildingTime, builder;
        float perCost;
    };
    // The first two rows show that only the product matters: 50 x 20 x 0.01 and 100 x 10 x 0.01
    // are both 10, and 5 / 10 = 0.5. A cost or building time of 0 would make the divisor 0, so
    // those rows must give 0 instead.
    const PriceCase prices[] = {
        {50, 20, 72, 0.5f}, {100, 10, 72, 0.5f}, {50, 20, OBJDEF_ID_NONE, 0.0f}, {0, 20, 72, 0.0f}, {50, 0, 72, 0.0f},
    };
    for (const PriceCase& c : prices) {
        troop->cost = c.cost;
        troop->buildingTime = c.buildingTime;
        troop->builderUnit = c.builder;
        dcbs_ComputeThreatRatings();
        EXPECT_FLOAT_EQ(dcbs_GetThreatRatingPerCost(troop, 0, MOVETYPE_GROUND), c.perCost)
            << c.cost << " plat, " << c.buildingTime << " s, builder " << c.builder;
    }
    // The last price row left the building time at 0, which rates 0 for any rank. Without this
    // line the comparison of ranks 9 and 3 would pass as 0 == 0.
    troop->buildingTime = 20;
    dcbs_ComputeThreatRatings();
    EXPECT_FLOAT_EQ(dcbs_GetThreatRatingPerCost(troop, 9, MOVETYPE_GROUND),
                    dcbs_GetThreatRatingPerCost(troop, 3, MOVETYPE_GROUND))
        << "ranks past 3 read rank 3";
}
