// The troop transfer lists: the grants, moving units both ways against the
// points and the 64 places, locked units, the selection after a move, the
// slots and scroll ranges, the displayed levels, and stored lists whose size
// and count disagree.
#include <gtest/gtest.h>

#include <cstring>

#include "game/frontend/troop.h"
#include "shared/data/objdef.h"
#include "support/tables_fixture.h"

namespace {

// The tests drive the troop functions on a TroopScreen filled by hand, with records from Unit, and
// check its counts, points, selection and slots afterwards. These ids must stay those of a troop,
// a knight and a kest in the demo objdef.tab, since the sort order and the displayed level depend
// on them.
constexpr int kTroopId = 10, kKnightId = 13, kKestId = 47;

// The record is zeroed first, so fields not set here are 0. Cost and level are cast to 16 bits, so
// a negative argument would wrap.
TroopRecord Unit(int defID, int level, int cost, uint32_t flags = 0) {
    TroopRecord r;
    memset(&r, 0, sizeof(r));
    snprintf(r.name, sizeof(r.name), "Unit %d-%d", defID, level);
    r.defID = (uint16_t)defID;
    r.level = (uint16_t)level;
    r.transferCost = (uint16_t)cost;
    r.flags = flags;
    return r;
}

// Lives outside the fixture because the captureless lambda in SetUp has to reach it; SetUp resets
// it so that no count carries over between tests.
int refusals;

class Troops : public tabletest::TableTest {
protected:
    void SetUp() override {
        TableTest::SetUp();
        CopyDemoData();
        ASSERT_EQ(objdef_ReadFile("objdef.tab"), 1);
        ClearReports();
        // Must come before the lines below, as it would wipe the callback and turn the -1 of
        // "nothing selected" into 0, a valid index.
        memset(&screen, 0, sizeof(screen));
        screen.selectedColumn = -1;
        screen.selectedUnit = -1;
        screen.refused = [] { refusals++; };
        refusals = 0;
    }
    // Neither Add helper checks bounds, sorts or touches the points; a test must stay within the
    // arrays itself.
    void AddReserve(const TroopRecord& r) { screen.reserve[screen.reserveCount++] = r; }
    void AddArmy(const TroopRecord& r) { screen.army[screen.armyCount++] = r; }
    // selectedColumn holds a slot id, not the TROOP_ARMY or TROOP_RESERVE index that the scroll
    // and slots arrays use.
    void Select(int column, int index) {
        screen.selectedColumn = (int16_t)(column == TROOP_ARMY ? TROOP_ARMY_SLOT_ID : TROOP_RESERVE_SLOT_ID);
        screen.selectedUnit = (int16_t)index;
    }
    TroopScreen screen;
};

TEST(TroopGrant, FollowsTheMissionIndex) {
    struct Case {
        // Mission 0 and the indexes outside the range, 12 and -1, grant nothing.
        int mission, points;
    } cases[] = {{0, 0}, {1, 24}, {5, 42}, {11, 84}, {12, 0}, {-1, 0}};
    for (const Case& c : cases) EXPECT_EQ(frontend_TroopGrant(c.mission), c.points) << c.mission;
}

TEST_F(Troops, TakingAUnitSpendsItsCostAndRefusesBeyondThePoints) {
    screen.points = 10;
    AddReserve(Unit(kTroopId, 3, 8));
    AddReserve(Unit(kTroopId, 2, 8));
    AddReserve(Unit(kTroopId, 1, 0));
    EXPECT_EQ(frontend_MoveTroop(&screen, 0, TROOP_TO_ARMY), 1);
    EXPECT_EQ(screen.points, 2);
    EXPECT_EQ(screen.armyCount, 1);
    EXPECT_EQ(screen.reserveCount, 2);
    EXPECT_EQ(screen.reserve[0].level, 2) << "the gap closed";
    // The unit now at index 0 costs 8 and only 2 points are left, so nothing may change but the
    // refusal count.
    EXPECT_EQ(frontend_MoveTroop(&screen, 0, TROOP_TO_ARMY), 0);
    EXPECT_EQ(refusals, 1) << "the error sound";
    EXPECT_EQ(screen.points, 2);
    EXPECT_EQ(screen.reserveCount, 2);
    screen.points = 0;
    EXPECT_EQ(frontend_MoveTroop(&screen, 1, TROOP_TO_ARMY), 1) << "a unit of cost 0 never fails for points";
    // A bad index fails silently: the refusal count stays at 1.
    EXPECT_EQ(frontend_MoveTroop(&screen, -1, TROOP_TO_ARMY), 0);
    EXPECT_EQ(refusals, 1);

    // Sending back refunds; a locked unit stays without a sound.
    AddArmy(Unit(kKnightId, 9, 0, TROOP_LOCKED));
    // AddArmy put the knight last; sorting brings it to index 0, ahead of the two units taken
    // earlier.
    qsort(screen.army, (size_t)screen.armyCount, sizeof(TroopRecord), frontend_CompareTroops);
    ASSERT_EQ(screen.army[0].defID, kKnightId) << "knights sort before troops";
    Select(TROOP_ARMY, 0);
    EXPECT_EQ(frontend_MoveTroop(&screen, 0, TROOP_TO_RESERVE), 0);
    EXPECT_EQ(refusals, 1);
    Select(TROOP_ARMY, 1);
    EXPECT_EQ(frontend_MoveTroop(&screen, 1, TROOP_TO_RESERVE), 1);
    // Points were 0 and the level 3 unit of cost 8 returns, so the sort must have put it before
    // the level 1 unit of cost 0.
    EXPECT_EQ(screen.points, 8);
    EXPECT_EQ(screen.reserveCount, 2);
}

TEST_F(Troops, TheArmyHoldsSixtyFour) {
    for (int i = 0; i < PLAYERPROFILE_TROOPS; i++) AddArmy(Unit(kTroopId, 1, 0));
    AddReserve(Unit(kTroopId, 1, 0));
    // Ample points and a cost of 0 leave the full army as the only ground for refusal.
    screen.points = 100;
    EXPECT_EQ(frontend_MoveTroop(&screen, 0, TROOP_TO_ARMY), 0);
    EXPECT_EQ(refusals, 1);
    EXPECT_EQ(screen.armyCount, 64);
}

TEST_F(Troops, TakingTheLastReserveUnitLeavesNoSelection) {
    AddReserve(Unit(kTroopId, 1, 0));
    AddReserve(Unit(kTroopId, 2, 0));
    Select(TROOP_RESERVE, 1);
    ASSERT_EQ(frontend_MoveTroop(&screen, 1, TROOP_TO_ARMY), 1);
    EXPECT_EQ(screen.selectedUnit, 0) << "past the end: the reserve's last";
    ASSERT_EQ(frontend_MoveTroop(&screen, 0, TROOP_TO_ARMY), 1);
    EXPECT_EQ(screen.selectedUnit, -1);
    EXPECT_EQ(frontend_SelectedTroop(&screen), nullptr);
}

TEST_F(Troops, SlotsAndScrollBarsFollowTheCounts) {
    for (int i = 0; i < 10; i++) AddReserve(Unit(kTroopId, 1, 0));
    for (int i = 0; i < 11; i++) AddArmy(Unit(kTroopId, 1, 0));
    screen.scroll[TROOP_ARMY].position = 5;
    // Eleven units in ten rows give a maximum of 1, so position 5 becomes 1. The slots are
    // assigned afterwards and start from it: row 0 shows unit 1, row 9 unit 10.
    frontend_UpdateTroopScrollBars(&screen);
    frontend_AssignTroopSlots(&screen);
    EXPECT_EQ(screen.scroll[TROOP_RESERVE].shown, 0) << "ten fit";
    EXPECT_EQ(screen.scroll[TROOP_ARMY].shown, 1);
    EXPECT_EQ(screen.scroll[TROOP_ARMY].maximum, 1);
    EXPECT_EQ(screen.scroll[TROOP_ARMY].position, 1) << "kept, clamped to the range";
    EXPECT_EQ(screen.slots[TROOP_ARMY][0], 1);
    EXPECT_EQ(screen.slots[TROOP_ARMY][9], 10);
    EXPECT_EQ(screen.slots[TROOP_RESERVE][9], 9);
    screen.reserveCount = 3;
    frontend_AssignTroopSlots(&screen);
    EXPECT_EQ(screen.slots[TROOP_RESERVE][2], 2);
    // Rows past the last unit hold -1.
    EXPECT_EQ(screen.slots[TROOP_RESERVE][3], -1);
}

TEST_F(Troops, KnightsAndKestsShowTheirLevelLess) {
    // A knight shows 5 less (9 gives 4) and a kest 10 less (14 gives 4). Id 0 shows 1 whatever its
    // level, and an id not in the table shows its level unchanged.
    struct Case {
        int defID, level, shown;
    } cases[] = {{kTroopId, 4, 4}, {kKnightId, 9, 4}, {kKestId, 14, 4}, {0, 7, 1}, {9999, 6, 6}};
    for (const Case& c : cases) {
        TroopRecord r = Unit(c.defID, c.level, 0);
        EXPECT_EQ(frontend_TroopDisplayedLevel(&r), c.shown) << c.defID;
    }
}

TEST_F(Troops, AStoredListMustAgreeWithItsCount) {
    // Larger than the limit, so the case of 65 stays inside the array even if the copy were to
    // accept it.
    static TroopRecord stored[PLAYERPROFILE_TROOPS + 8];
    for (auto& r : stored) r = Unit(kTroopId, 1, 0);
    memset(stored[0].name, 'x', sizeof(stored[0].name));  // no terminator
    TroopRecord out[PLAYERPROFILE_TROOPS];
    struct Case {
        uint32_t bytes;
        // A record takes 124 bytes, and the size must equal count times 124. 65 * 124 agrees with
        // its count but exceeds 64, so nothing is taken rather than the first 64.
        int count, taken;
    } cases[] = {{3 * 124, 3, 3}, {64 * 124, 64, 64}, {65 * 124, 65, 0}, {3 * 124, 4, 0}, {0, 0, 0}, {124, -1, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(frontend_CopyTroopList(out, stored, c.bytes, c.count), c.taken) << c.count;
        // Without a copy out may be uninitialised, so its name is read only after a successful
        // one.
        if (c.taken) {
            EXPECT_EQ(strlen(out[0].name), 31u);
        }
    }
}

TEST_F(Troops, TheMissionsListsReplaceBothColumnsWithinSixtyFour) {
    static TroopRecord given[PLAYERPROFILE_TROOPS + 1];
    for (auto& r : given) r = Unit(kTroopId, 2, 7);
    memset(given[0].name, 'x', sizeof(given[0].name));  // no terminator
    const TroopRecord locked[] = {Unit(kKestId, 12, 0, TROOP_LOCKED)};
    struct Case {
        // Each list is judged alone: 65 reserve units empty the reserve while the army still gets
        // its one, and a count of -1 gives an empty army. The army count must not exceed 1, the
        // size of locked.
        int armyCount, reserveCount, army, reserve;
    } cases[] = {{1, 3, 1, 3}, {0, 64, 0, 64}, {1, 65, 1, 0}, {-1, 2, 0, 2}, {0, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reserveCount);
        // Restarts both columns so that each case begins with exactly one old unit in each.
        screen.armyCount = screen.reserveCount = 0;
        AddArmy(Unit(kTroopId, 9, 3));  // what the screen held before goes
        AddReserve(Unit(kKnightId, 9, 0));
        Select(TROOP_RESERVE, 0);
        screen.scroll[0].position = 4;
        frontend_SetTroopLists(&screen, locked, c.armyCount, given, c.reserveCount);
        EXPECT_EQ(screen.armyCount, c.army);
        EXPECT_EQ(screen.reserveCount, c.reserve);
        if (c.army) {
            // The old army unit was a plain troop, so a kest here shows it was replaced and not
            // appended to.
            EXPECT_EQ(screen.army[0].defID, kKestId);
        }
        if (c.reserve) {
            EXPECT_EQ(strlen(screen.reserve[0].name), 31u);
        }
        if (c.reserveCount > PLAYERPROFILE_TROOPS) {
            EXPECT_TRUE(Saw("Troop list of 65 units refused"));
        }
        EXPECT_EQ(screen.selectedUnit, -1);
        EXPECT_EQ(screen.selectedColumn, -1);
        EXPECT_EQ(screen.scroll[0].position, 0);
    }
}

TEST_F(Troops, RenamingIsBoundedAndNeedsAUnit) {
    AddArmy(Unit(kTroopId, 1, 0));
    // A record with id 0 counts as no unit even though it lies within armyCount and can be
    // selected.
    AddArmy(Unit(0, 1, 0));
    Select(TROOP_ARMY, 0);
    std::string longName(100, 'n');
    EXPECT_EQ(frontend_RenameTroop(&screen, longName.c_str()), 1);
    // 100 characters are cut to 31, leaving room for the terminator.
    EXPECT_EQ(std::string(screen.army[0].name), std::string(31, 'n'));
    EXPECT_EQ(frontend_RenameTroop(&screen, ""), 0) << "an empty box keeps the name";
    Select(TROOP_ARMY, 1);
    EXPECT_EQ(frontend_RenameTroop(&screen, "Nobody"), 0) << "no unit, no name";
}

}  // namespace
