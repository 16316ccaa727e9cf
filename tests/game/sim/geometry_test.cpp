// Object geometry and ranks: footprint boxes and distances, footprint turns,
// opacity, timers, tiers and ranks, weapon and spell ranges, upgrades.
#include <cstdlib>

#include "game/sim/dcbs.h"
#include "shared/core/imath.h"
#include "shared/data/equipment.h"
#include "shared/data/spells.h"
#include "support/objects_fixture.h"

using namespace objtest;

// Checks the values that object code derives from an object's fields, its definition and its
// equipment and spells, using objects made by the fixture. The tests write fields directly, as
// this helper does with the footprint of an object already made, and compare the answers with
// numbers worked out by hand. Definitions, equipment and spells are reached through pointers into
// tables, so a test first sets the entries its answer rests on. Where a call refuses its input,
// the captured report tells which refusal it was.
static DCB* WithFootprint(DCB* r, int w, int h) {
    r->footprintWidth = w;
    r->footprintHeight = h;
    return r;
}

TEST_F(ObjectsTest, FootprintBoxesAndDistances) {
    DCB* three = WithFootprint(Make(kBuilding, 10.5f, 10.5f), 3, 3);
    // Even sizes cover the same cells as the next odd size here: centred in cell 10, a width of 2
    // must measure like a width of 3.
    DCB* two = WithFootprint(Make(kBuilding, 10.5f, 10.5f), 2, 2);
    struct Case {
        float x, y;
        // Squared distance in whole cells to the nearest edge: (7, 7) is 2 cells short of 9 on
        // both axes, so 4 + 4 = 8, and (20, 12) is 8 past 12 in x and on the edge in y, so 64.
        int32_t expected;
    } cases[] = {
        {10.5f, 10.5f, 0}, {9.0f, 9.0f, 0},   {11.99f, 11.99f, 0},  // inside the box 9..12
        {8.5f, 10.0f, 0},                                           // half a cell out truncates to 0
        {7.0f, 10.0f, 4},  {14.0f, 10.0f, 4}, {7.0f, 7.0f, 8},     {20.0f, 12.0f, 64},
    };
    for (const Case& c : cases) {
        // Positions are 16.16 fixed point: 8.5 becomes 0x88000.
        int32_t x = (int32_t)(c.x * 65536), y = (int32_t)(c.y * 65536);
        EXPECT_EQ(dcb_DistanceToFootprint(x, y, three), c.expected) << c.x << "," << c.y;
        EXPECT_EQ(dcb_DistanceToFootprint(x, y, two), c.expected) << c.x << "," << c.y;
    }
    // The fine form keeps the fraction, so the squared distance itself is in 16.16.
    EXPECT_EQ(dcb_DistanceToFootprintFine(7 << 16, 10 << 16, three), 4 * 65536);
    DCB* unit = Make(kTroop, 5.5f, 10.5f);
    EXPECT_EQ(dcb_DistanceToDCB(unit, three), 12);  // 3.5 cells to the edge at 9: 12.25, truncated
    // The gap of 3.5 cells lies between the two ranges tried, 4 and 2.
    EXPECT_TRUE(dcb_InRange(unit, three, 4));
    EXPECT_FALSE(dcb_InRange(unit, three, 2));
}

TEST_F(ObjectsTest, FootprintDistancesDoNotWrapOnTheLargestMaps) {
    DCB* far = WithFootprint(Make(kBuilding, 1000.5f, 1000.5f), 1, 1);
    int32_t d = dcb_DistanceToFootprint(0, 0, far);
    EXPECT_EQ(d, 2 * 1000 * 1000);  // 1000 cells on each axis
    DCB* near = Make(kTroop, 1.5f, 1.5f);
    // The gap is about 998 cells; a square that wrapped could come out small or negative and pass
    // as in range.
    EXPECT_FALSE(dcb_InRange(near, far, 20));
    // Two million squared cells do not fit in 16.16, so the fine form stops at its cap: 0x40000000
    // is 16384 squared cells, a distance of 128.
    EXPECT_EQ(dcb_DistanceToFootprintFine(0, 0, far), 0x40000000);
    // At the edge of the 16.16 range the answer saturates instead of wrapping.
    far->x = far->y = 0x7FFF0000;
    // The axes differ by 65535 cells each, and twice that squared is about 8.6 billion, past
    // INT32_MAX. Only the sign is checked, as a wrapped result could be negative.
    EXPECT_GT(dcb_DistanceToFootprint(INT32_MIN, INT32_MIN, far), 0);
}

TEST_F(ObjectsTest, FootprintsTurnWithinAnEighthOfEastOrWest) {
    // A full turn is 2^32, so an eighth is 0x20000000. Each quarter includes its lower bound and
    // excludes its upper one: 0x60000000 swaps, 0xA0000000 no longer does.
    struct Case {
        uint32_t facing;
        bool swapped;
    } cases[] = {{0, true},           {0x1FFFFFFF, true}, {0x20000000, false}, {0x40000000, false},
                 {0x5FFFFFFF, false}, {0x60000000, true}, {0x9FFFFFFF, true},  {0xA0000000, false},
                 {0xDFFFFFFF, false}, {0xE0000000, true}, {0xFFFFFFFF, true}};
    for (const Case& c : cases) {
        // Unequal sides, or a swap would not show.
        int32_t w = 2, h = 5;
        dcb_TurnFootprint(c.facing, &w, &h);
        EXPECT_EQ(w, c.swapped ? 5 : 2) << std::hex << c.facing;
        EXPECT_EQ(h, c.swapped ? 2 : 5) << std::hex << c.facing;
    }
    ObjDef* def = Def(kBuilding);
    def->width = 4;
    def->height = 2;
    DCBPlacement p = Place(30.5f, 30.5f);
    // The turn is applied when the object is created, so one 4 by 2 definition gives both widths.
    p.facing = 0x40000000;
    DCB* north = dcbs_CreateNewDCB(def, &p, 1.0f);
    p.facing = 0;
    DCB* east = dcbs_CreateNewDCB(def, &p, 1.0f);
    EXPECT_EQ(north->footprintWidth, 4);
    EXPECT_EQ(east->footprintWidth, 2);
    // Half of 2, the turned width and also the shorter side.
    EXPECT_EQ(east->extra->footprintRadius, 1.0f);
}

TEST_F(ObjectsTest, SetAlphaClampsAndStampsOnlyChanges) {
    DCB* u = Make(kTroop);
    EXPECT_EQ(u->fade, 1.0f);
    dcbs_SetGameFrame(40);
    // With a last argument of 0 only the target and the frame stamp change; with 1 the current
    // value is set at once.
    dcb_SetAlpha(u, 0.25f, 0);
    EXPECT_EQ(u->fade, 1.0f);
    EXPECT_EQ(u->fadeTarget, 0.25f);
    EXPECT_EQ(u->fadeFrame, 40);
    dcb_SetAlpha(u, 1.5f, 1);
    EXPECT_EQ(u->fade, 1.0f);  // the current value: nothing at all happens
    EXPECT_EQ(u->fadeFrame, 40);
    dcb_SetAlpha(u, -2.0f, 1);
    EXPECT_EQ(u->fade, 0.0f);
    // A new frame number, so that the next stamp can be told from the one made at 40.
    dcbs_SetGameFrame(41);
    dcb_SetAlpha(u, 3.0f, 1);
    EXPECT_EQ(u->fade, 1.0f);
    EXPECT_EQ(u->fadeFrame, 41);
}

TEST_F(ObjectsTest, TimersAndAngles) {
    DCB* u = Make(kTroop);
    EXPECT_FALSE(dcb_TickCallbackTimer(u));
    // Zero means no timer is running. From 2, the second tick reaches zero and answers true once;
    // later ticks find it stopped.
    u->extra->callbackCountdown = 2;
    EXPECT_FALSE(dcb_TickCallbackTimer(u));
    EXPECT_TRUE(dcb_TickCallbackTimer(u));
    EXPECT_FALSE(dcb_TickCallbackTimer(u));
    u->extra->updateCountdown = 100;
    // At 50 frames a second 1.5 seconds is 75 frames, which is returned but does not shorten the
    // 100 already waiting. The 3 seconds below make 150 and do replace it.
    EXPECT_EQ(dcb_DelayNextUpdate(u, 1.5f), 75.0f);
    EXPECT_EQ(u->extra->updateCountdown, 100);
    dcb_DelayNextUpdate(u, 3.0f);
    EXPECT_EQ(u->extra->updateCountdown, 150);
    EXPECT_EQ(dcb_GetAngleBetween(5, 5, 5, 5), 0u);
    uint32_t facing = u->facing = 1234;
    // A point on the unit itself has no direction, so the present facing is the answer.
    EXPECT_EQ(dcb_FacePoint(u, u->x, u->y), facing);
    EXPECT_EQ(dcb_FacePoint(u, u->x, u->y + (4 << 16)), imath_Atan2(0, 4 << 16));
    EXPECT_EQ(dcb_GetBuildTimeFrames(Def(kBuilding)), Def(kBuilding)->buildingTime * 50);
    EXPECT_TRUE(dcbs_IsHeadquarters(Make(kHeadquarters, 40.5f, 40.5f)));
    EXPECT_FALSE(dcbs_IsHeadquarters(u));
    EXPECT_TRUE(dcbs_IsBuilderUnit(Make(8, 45.5f, 40.5f)));
}

TEST_F(ObjectsTest, HeroTiersAndRanks) {
    // A tier spans five levels, (level - 1) / 5 + 1 in whole numbers: level 12 gives 3. Rank
    // counts from the first tier of the kind, 3 for kKest, 2 for kKnight and 1 for kTroop. Outside
    // 0 to 3 it falls back to 0 with a report, so kKnight at 26, tier 6, would be rank 4 and gets
    // 0.
    struct Case {
        int def;
        int level;
        int tier;
        int rank;
        // Tells a true rank 0 from the fallback, which returns the same number.
        bool reported;
    } cases[] = {
        {kKest, 12, 3, 0, false},  {kKest, 10, 2, 0, true},    {kKest, 30, 6, 3, false},
        {kKnight, 6, 2, 0, false}, {kKnight, 21, 5, 3, false}, {kKnight, 26, 6, 0, true},
        {kTroop, 1, 1, 0, false},  {kTroop, 20, 4, 3, false},  {kTroop, 21, 5, 0, true},
    };
    for (const Case& c : cases) {
        DCBPlacement p = Place(5.5f, 5.5f);
        p.level = c.level;
        DCB* u = dcbs_CreateNewDCB(Def(c.def), &p, 1.0f);
        ASSERT_NE(u, nullptr);
        // Drops whatever creation reported, so that Saw answers for the two calls below.
        ClearReports();
        EXPECT_EQ(dcb_GetLevelTier(u), c.tier) << c.def << " " << c.level;
        EXPECT_EQ(dcb_GetLocalRank(u), c.rank) << c.def << " " << c.level;
        EXPECT_EQ(Saw("Illegal rank"), c.reported) << c.def << " " << c.level;
        dcbs_RemoveDCB(u);
    }
    DCBPlacement p = Place(5.5f, 5.5f);
    p.level = 17;
    DCB* kest = dcbs_CreateNewDCB(Def(kKest), &p, 1.0f);
    // The first tier of kKest begins at level 11, so level 17 is its seventh.
    EXPECT_EQ(dcb_GetRankLevel(kest), 7);
    EXPECT_EQ(dcb_GetLevelTier(Make(kDecoration)), 1);
}

TEST_F(ObjectsTest, WeaponAndSpellRanges) {
    DCB* u = Make(kTroop);
    DCB* target = Make(kTroop, 14.5f, 10.5f, 2);
    ASSERT_EQ(target->def->movetype, MOVETYPE_GROUND);
    // A ranged weapon for the unit's rank.
    Equipment* bow = equipment_GetEquipmentByIndex(0);
    MegaEquipment* set = equipment_GetMegaByIndex(0);
    ASSERT_TRUE(bow && set);
    // The weapon is found through the set by rank: rank 0 reads rankID[0].
    set->rankID[0] = bow->id;
    bow->weaponType = WEAPON_RANGED;
    bow->range = 5.0f;
    bow->attackFlags = EQUIP_ATTACK_GROUND;
    u->extra->equipmentSets[0] = set;
    u->extra->rank = 0;
    // Two harmful auto-cast spells with ranges 8 and then 6.
    MegaSpell* m1 = spells_GetMegaSpellByIndex(0);
    MegaSpell* m2 = spells_GetMegaSpellByIndex(1);
    Spell* s1 = nullptr;
    Spell* s2 = nullptr;
    for (int i = 0; i < spells_GetSpellCount() && !s2; i++) {
        Spell* s = spells_GetSpellByIndex(i);
        if (s->id == SPELL_ID_NONE) continue;
        if (!s1)
            s1 = s;
        else
            s2 = s;
    }
    ASSERT_TRUE(m1 && m2 && s1 && s2 && s1 != s2);
    ASSERT_NE(s1->id, SPELL_ID_NONE);
    ASSERT_NE(s2->id, SPELL_ID_NONE);
    for (Spell* s : {s1, s2}) {
        s->damage[0] = 10.0f;
        s->targetFlags = SPELL_TARGET_GROUND;
        // Clears whatever the data gave, including the force-fire flag, which the -1 expected
        // further down depends on.
        s->effectFlags = 0;
    }
    s1->range = 8.0f;
    s2->range = 6.0f;
    m1->rankID[0] = s1->id;
    m2->rankID[0] = s2->id;
    u->extra->spellSlots[0] = m1;
    u->extra->spellSlots[1] = m2;
    // Neither value is a possible range, so a call that leaves them unwritten shows.
    int lo = -1, hi = -1;
    EXPECT_TRUE(dcb_CanIDamageTarget(u, target, &lo, &hi));
    EXPECT_EQ(lo, 5);
    EXPECT_EQ(hi, 5);  // spells count only with their auto-cast switch on
    // The two lowest bits are the auto-cast switches of spell slots 0 and 1.
    u->flags |= 0x3;
    EXPECT_TRUE(dcb_CanIDamageTarget(u, target, &lo, &hi));
    EXPECT_EQ(lo, 5);
    // Not the longest reach: the spell in slot 0 has 8.
    EXPECT_EQ(hi, 6);
    // Harvesters damage nothing but still tell their ranges.
    u->extra->charclass = CHARCLASS_HARVESTER;
    EXPECT_FALSE(dcb_CanIDamageTarget(u, target, &lo, &hi));
    EXPECT_EQ(hi, 6);
    EXPECT_FALSE(dcb_CanIDamageTarget(u, nullptr, &lo, &hi));
    EXPECT_TRUE(Saw("Target is not valid"));
    // A null target also clears the ranges, which still held 5 and 6.
    EXPECT_EQ(lo, 0);
    // The force-fire slot.
    EXPECT_EQ(dcb_GetForceFireSpellSlot(u), -1);
    s2->effectFlags |= SPELL_FORCE_FIRE;
    EXPECT_EQ(dcb_GetForceFireSpellSlot(u), 1);
}

TEST_F(ObjectsTest, UpgradeEquipmentChecks) {
    DCB* u = Make(kTroop);
    EXPECT_FALSE(dcb_UpgradeUnit(u, 1, 2));
    EXPECT_TRUE(Saw("Invalid slot"));
    EXPECT_FALSE(dcb_UpgradeUnit(u, 987654, 0));
    EXPECT_TRUE(Saw("Unable to find equipment"));
    Equipment* e = equipment_GetEquipmentByIndex(1);
    // The same item is refused without this flag and accepted with it, so the flag alone decides.
    e->slotFlags &= ~EQUIP_SLOT_UPGRADE;
    EXPECT_FALSE(dcb_UpgradeUnit(u, e->id, 0));
    EXPECT_TRUE(Saw("This is NOT an upgrade piece of equipment"));
    e->slotFlags |= EQUIP_SLOT_UPGRADE;
    EXPECT_TRUE(dcb_UpgradeUnit(u, e->id, 1));
    EXPECT_EQ(u->extra->upgradeSlots[1], e);
    EXPECT_FALSE(dcb_UpgradeUnit(nullptr, e->id, 0));
    EXPECT_TRUE(Saw("Null dcb"));
}

TEST_F(ObjectsTest, IncomingSpellsCountDown) {
    DCB* u = Make(kTroop);
    Spell* s = spells_GetSpellByIndex(0);
    s->onsetTime = 0.1f;  // 5 frames
    for (int i = 0; i < 9; i++) dcb_RecordIncomingSpell(u, s);
    EXPECT_EQ(u->extra->pendingFrames[7], 5);
    // Four updates leave one of the 5 frames, so the spell is still pending; the fifth clears the
    // entry.
    for (int i = 0; i < 4; i++) dcb_UpdateFutureSpells(u);
    EXPECT_EQ(u->extra->pendingSpells[0], s);
    dcb_UpdateFutureSpells(u);
    EXPECT_EQ(u->extra->pendingSpells[0], nullptr);
}

// The strike's animation is only seen: it draws from the C library, and the
// synchronised stream is left as it was whatever this machine draws.
TEST_F(ObjectsTest, RandomAttackAnimationsLeaveTheSynchronisedStream) {
    DCB* u = Make(kTroop);
    uint32_t before = rand_GetState(1);
    for (int seed = 1; seed <= 20; seed++) {
        // Twenty seeds vary the draw, so that more than one animation choice is likely to be tried
        // before the state is compared.
        srand((unsigned)seed);
        dcb_PlayRandomAttackAnimation(u);
    }
    EXPECT_EQ(rand_GetState(1), before);
}
