// Build tree: slots and positions, unit ordering, upgrade columns and
// levels, the blown lists, and the faction equivalents.
#include "support/tables_fixture.h"

using namespace tabletest;

namespace {

using Row = std::vector<std::pair<std::string, std::string>>;

// A definition row as pairs of column name and value, for a building of the given faction.
Row Building(int id, const std::string& name, const char* faction = "Jevra Tessmund") {
    return {{"Item ID", std::to_string(id)},
            {"Name", name},
            {"Item Type Name", "Building"},
            {"Mega Faction Name", faction}};
}

// An object row naming the building that makes it. A builder of 383 stands for none in these
// tests.
Row Unit(int id, const std::string& name, int builder, int deps = 0, const char* faction = "Jevra Tessmund") {
    Row r = {{"Item ID", std::to_string(id)},
             {"Name", name},
             {"Item Type Name", "Object"},
             {"Builder Unit", std::to_string(builder)},
             {"Mega Faction Name", faction}};
    // Every dependency names 44, because the ordering test only needs their number to differ.
    for (int i = 0; i < deps; i++) r.push_back({"Dependency" + std::to_string(i + 1), "44"});
    return r;
}

// The upgrade strings follow these columns: "11|Towers|44|10|1" is upgrade 11, researched in
// building 44, depending on upgrade 10. A dependency of 1 points to the None row and so means no
// dependency.
const char* kUpgradeHeader = "Upgrade ID|Upgrade Name|Research Building|Upgrade Dependency 1|Upgrade Dependency 2";

class BuildTreeTest : public TableTest {
protected:
    // Writes both tables, loads them and then builds the tree. The order matters, since
    // buildtree_Init links to definitions and upgrades that must already be loaded.
    void Load(const std::vector<Row>& defs, const std::vector<std::string>& upgrades = {}) {
        Write("objdef.tab", ObjDefTable(defs));
        // The None row comes first in every table, so that the dependencies on 1 have a row to
        // point to.
        std::vector<std::vector<std::string>> cells = {Cells("1|None|383|1|1")};
        for (const std::string& u : upgrades) cells.push_back(Cells(u));
        Write("upgrades.tab", Table(Cells(kUpgradeHeader), cells));
        ASSERT_EQ(objdef_ReadFile("objdef.tab"), 1);
        upgrade_Init();
        // Drops what loading the tables reported, so the tests see only the messages of the tree.
        ClearReports();
        EXPECT_EQ(buildtree_Init(), BUILDTREE_SLOTS);
    }
    static const BuildTreeSlot& Slot(int faction, int slot) { return buildtree_GetFactionSlots(faction)[slot]; }
    static std::vector<int> Units(const BuildTreeSlot& s) {
        std::vector<int> ids;
        for (int i = 0; i < s.unitCount; i++) ids.push_back(s.unitList[i].id);
        return ids;
    }
};

TEST_F(BuildTreeTest, BuildingsTakeTheirSlotsAndHotKeys) {
    Load({Building(44, "Rallyhall"), Building(45, "Garrison"), Building(61, "Assembly", "Vosen Quorath"),
          Building(1225, "Longhouse", "Quelmoor")});
    EXPECT_EQ(Slot(1, 0).building, objdef_GetObjDefByID(44));
    EXPECT_EQ(Slot(1, 0).hotkey, 'R');
    // A position is the faction times 13 plus the slot: faction 1, slot 0 gives 13 and faction 2,
    // slot 0 gives 26.
    EXPECT_EQ(objdef_GetObjDefByID(44)->buildPos, 13);
    EXPECT_EQ(objdef_GetObjDefByID(45)->buildPos, 14);
    EXPECT_EQ(objdef_GetObjDefByID(61)->buildPos, 26);
    EXPECT_EQ(objdef_GetObjDefByID(1225)->buildPos, 3 * 13 + 12);
    // This slot has no building assigned at all, unlike slot 5 of faction 2 below, which keeps its
    // hot key but finds no definition for its ID.
    EXPECT_EQ(Slot(1, 10).buildingID, 0);
    EXPECT_EQ(Slot(3, 12).hotkey, 'I');
    EXPECT_EQ(Slot(2, 5).hotkey, 'Y');
    EXPECT_EQ(Slot(2, 5).building, nullptr);  // 63 has no row
    EXPECT_TRUE(Saw("buildtree_Init(): Unable to find building ObjDefId 63.", ERROR_LEVEL_ERROR));
    // Factions 0 and 4 have rows of empty slots, while 5 is out of range and gives null.
    EXPECT_EQ(buildtree_GetFactionSlots(0)[0].buildingID, 0);
    EXPECT_EQ(buildtree_GetFactionSlots(4)[12].buildingID, 0);
    EXPECT_EQ(buildtree_GetFactionSlots(5), nullptr);
}

TEST_F(BuildTreeTest, UnitsOrderedByHarvesterAndDependencies) {
    // The cart has the most dependencies of its building's units, so it can only come first by the
    // harvester rule.
    Load({Building(44, "Rallyhall"), Building(45, "Garrison"), Unit(21, "Spearman", 44, 2), Unit(22, "Archer", 44, 2),
          Unit(133, "Cart", 44, 3), Unit(30, "Fourth", 44), Unit(23, "Pikeman", 45, 2), Unit(24, "Scout", 45, 2),
          Unit(25, "Militia", 45, 1)});
    // The harvester, added third, moves to the front; the others move up.
    EXPECT_EQ(Units(Slot(1, 0)), (std::vector<int>{133, 21, 22}));
    EXPECT_EQ(objdef_GetObjDefByID(133)->buildPos, 13);
    EXPECT_EQ(objdef_GetObjDefByID(21)->buildPos, 13 | 1 << 8);
    // The low byte holds the building's position and the next one the place in its unit list: 13
    // with place 2 is 13 + 512 = 525.
    EXPECT_EQ(objdef_GetObjDefByID(22)->buildPos, 13 | 2 << 8);
    // A building takes three units. Fourth has no dependencies and would rank ahead of the others,
    // but a full list turns it away before any ordering, and its position stays 0.
    EXPECT_TRUE(Saw("buildtree_Init(): BuildUnit list blown for Rallyhall", ERROR_LEVEL_WARNING));
    EXPECT_EQ(objdef_GetObjDefByID(30)->buildPos, 0);
    // Equal dependencies keep table order; fewer move ahead.
    EXPECT_EQ(Units(Slot(1, 1)), (std::vector<int>{25, 23, 24}));
    EXPECT_EQ(objdef_GetObjDefByID(24)->buildPos, 14 | 2 << 8);
}

TEST_F(BuildTreeTest, UnitsWithoutABuildingOrNotUnits) {
    // Lost names builder 46, which has no row here. Stockade names an existing builder but is
    // itself a building, so it isn't listed as a unit either.
    Load({Building(44, "Rallyhall"),
          Unit(21, "Lost", 46),
          {{"Item ID", "48"}, {"Name", "Stockade"}, {"Item Type Name", "Building"}, {"Builder Unit", "44"}}});
    EXPECT_TRUE(Saw("buildtree_Init(): Unable to find builderunit for Lost", ERROR_LEVEL_WARNING));
    EXPECT_TRUE(Saw("buildtree_ResetSet(): Object Stockade has a builder, but it is not a unit", ERROR_LEVEL_WARNING));
    EXPECT_EQ(Slot(1, 0).unitCount, 0);
}

TEST_F(BuildTreeTest, UpgradeColumnsAndLevels) {
    Load({Building(44, "Rallyhall"), Building(45, "Garrison")},
         {"10|Walls|44|1|1", "11|Towers|44|10|1", "12|Keep|44|11|1", "13|Citadel|44|12|1", "14|Banners|44|1|1",
          "15|Horns|44|1|1", "16|Drums|44|1|1", "17|Hidden|46|1|1", "18|Nowhere|383|1|1", "19|Deep Towers|44|11|1",
          "20|Drills|45|1|1"});
    const BuildTreeSlot& hall = Slot(1, 0);
    // An upgrade without a dependency opens a new column, and there are three: Walls, Banners and
    // Horns take them, and Drums comes too late.
    ASSERT_EQ(hall.columnCount, 3);
    EXPECT_EQ(hall.upgradeColumns[0][0].id, 10);
    EXPECT_EQ(hall.upgradeColumns[1][0].id, 14);
    EXPECT_EQ(hall.upgradeColumns[2][0].id, 15);
    EXPECT_TRUE(Saw("buildtree_Init(): BuildUpgrade list blown for Rallyhall", ERROR_LEVEL_WARNING));
    // An upgrade that depends on a placed one goes below it: Towers under Walls, then Keep under
    // Towers, which fills the column's three levels.
    EXPECT_EQ(hall.columnDepth[0], 3);
    EXPECT_EQ(hall.upgradeColumns[0][1].id, 11);
    EXPECT_EQ(hall.upgradeColumns[0][2].id, 12);
    EXPECT_EQ(upgrade_GetUpgradeByID(11)->buildPos, 13 | 0 << 8 | 1 << 16);
    // The building's position is in the low byte, the column in the next and the level in the
    // third: column 0, level 2 gives 13 + 131072 = 131085.
    EXPECT_EQ(upgrade_GetUpgradeByID(12)->buildPos, 13 | 0 << 8 | 2 << 16);
    EXPECT_EQ(upgrade_GetUpgradeByID(14)->buildPos, 13 | 1 << 8);
    EXPECT_EQ(upgrade_GetUpgradeByID(20)->buildPos, 14);
    // A second upgrade under the same parent finds the column full.
    EXPECT_TRUE(Saw("buildtree_Init(): BuildUpgrade depth blown for Rallyhall", ERROR_LEVEL_WARNING));
    // Deep Towers depends on Towers, but Keep already has the place below it.
    EXPECT_EQ(upgrade_GetUpgradeByID(19)->buildPos, 0);
    // Depending on a third-level upgrade is never placed and not reported.
    EXPECT_EQ(upgrade_GetUpgradeByID(13)->buildPos, 0);
    EXPECT_FALSE(Saw("Citadel"));
    EXPECT_TRUE(Saw("buildtree_Init(): Unable to find building for upgrade Hidden (ID 46?)", ERROR_LEVEL_WARNING));
    EXPECT_TRUE(Saw("buildtree_Init(): Unable to find building for upgrade Drums (ID 44?)", ERROR_LEVEL_WARNING));
    // Research building 383 means none, so this upgrade is passed over without a report.
    EXPECT_FALSE(Saw("Nowhere"));
}

TEST_F(BuildTreeTest, FactionEquivalents) {
    Load({Building(57, "Dwarf Hold"),
          Unit(133, "Cart", 383),
          Unit(900, "Stranger", 383),
          Building(67, "Ritual Circle", "Vosen Quorath"),
          Unit(131, "Raider Knight", 383, 0, "Vossan Quorath"),
          {{"Item ID", "44"}, {"Name", "Unaligned Hall"}, {"Mega Faction Name", "Unaligned"}}});
    // The row of the ID's own faction is searched for it, and the entry in the same column of the
    // wanted faction's row is the answer.
    EXPECT_EQ(buildtree_GetFactionEquivalent(57, 2), 67);  // first matching column is 10
    EXPECT_EQ(buildtree_GetFactionEquivalent(57, 3), 82);
    // Faction 4 has no entry in that column and 9 is no faction; both give 0.
    EXPECT_EQ(buildtree_GetFactionEquivalent(57, 4), 0);
    EXPECT_EQ(buildtree_GetFactionEquivalent(57, 9), 0);
    EXPECT_EQ(buildtree_GetFactionEquivalent(133, 3), 132);
    // The lookup works in either direction: 57 led to 67, and 67 leads back to 57.
    EXPECT_EQ(buildtree_GetFactionEquivalent(67, 1), 57);
    EXPECT_EQ(buildtree_GetFactionEquivalent(131, 3), 13);
    // An ID that can't be looked up comes back unchanged, so the caller still has a usable ID.
    EXPECT_EQ(buildtree_GetFactionEquivalent(900, 2), 900);      // in no column
    EXPECT_EQ(buildtree_GetFactionEquivalent(12345, 2), 12345);  // no definition
    EXPECT_EQ(buildtree_GetFactionEquivalent(44, 2), 44);        // its faction's row is empty
}

TEST_F(BuildTreeTest, WithoutTablesItWarnsAndStaysEmpty) {
    // Load isn't called here, and both tables are shut down so that the tree starts with nothing
    // to link to.
    objdef_Shutdown();
    upgrade_Shutdown();
    ClearReports();
    EXPECT_EQ(buildtree_Init(), BUILDTREE_SLOTS);
    EXPECT_TRUE(Saw("buildtree_Init(): ObjDef not initialized, there will be no buildtree", ERROR_LEVEL_WARNING));
    EXPECT_TRUE(Saw("buildtree_Init(): Upgrades not initialized, there will be no upgrades", ERROR_LEVEL_WARNING));
    // The building IDs and the equivalents don't come from the table files, so they are filled in
    // even now; only the pointer to the definition stays null.
    EXPECT_EQ(Slot(1, 0).buildingID, 44);
    EXPECT_EQ(Slot(1, 0).building, nullptr);
    EXPECT_EQ(buildtree_GetEquivalentEntry(2, 12), 134);
    // Shutting down clears the slots as well as the equivalents, and reading either afterwards
    // gives 0.
    buildtree_Shutdown();
    EXPECT_EQ(Slot(1, 0).buildingID, 0);
    EXPECT_EQ(buildtree_GetEquivalentEntry(2, 12), 0);
}

}  // namespace
