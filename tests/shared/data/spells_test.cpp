// Spell and upgrade tables: the damage-kind columns land by kind whatever
// the file's column order, "None" ranks, the missing "None" report, mega
// spell searches and the upgrade rows.
#include "support/tables_fixture.h"

#include <cstring>

using namespace tabletest;

namespace {

// Writes small spell, object and upgrade tables to disk, lets the modules load them and checks the
// rows looked up afterwards. The tables must be written before the init call that reads them, and
// reports are cleared just before it where a test judges them. A mega spell groups four rank
// spells by ID, and the spell named "None" marks a rank that is empty. The upgrade tests load
// object definitions first where they ask whether an upgrade concerns a building.
const char* kMegaHeader =
    "Mega Spell ID|Mega Spell Name|Rank 1 Spell ID|Rank 2 Spell ID|Rank 3 Spell ID|Rank 4 Spell ID";

// Rows are given as one string with '|' between cells, in the order of the header, which keeps the
// tables readable in the tests.
class SpellsTest : public TableTest {
protected:
    void WriteSpells(const std::string& header, const std::vector<std::string>& rows) {
        std::vector<std::vector<std::string>> cells;
        for (const std::string& r : rows) cells.push_back(Cells(r));
        Write("Spells.tab", Table(Cells(header), cells));
    }
    // The header is fixed, so a row is an ID, a name and four rank spell IDs. An empty vector
    // writes the header alone.
    void WriteMega(const std::vector<std::string>& rows) {
        std::vector<std::vector<std::string>> cells;
        for (const std::string& r : rows) cells.push_back(Cells(r));
        Write("megaspells.tab", Table(Cells(kMegaHeader), cells));
    }
};

// Two files with the damage, armour and modifier columns in different
// orders give the same rows.
TEST_F(SpellsTest, DamageKindColumnsLandByKind) {
    const char* headers[] = {
        "Spell ID|Spell|Piercing Damage|Crushing Damage|Slashing Damage|Piercing AF|Crushing AF|Slashing AF|"
        "Piercing Mod|Crushing Mod|Slashing Mod|Poison/Disease AF|Magical Mod",
        "Spell ID|Spell|Slashing Damage|Piercing Damage|Crushing Damage|Slashing AF|Crushing AF|Piercing AF|"
        "Crushing Mod|Slashing Mod|Piercing Mod|Magical Mod|Poison/Disease AF",
    };
    // Both rows describe the same spell. Piercing damage 1, for instance, is the third cell in the
    // first row and the fourth in the second, and must reach damage[0] both times.
    const char* rows[] = {"5|Strike|1|3|2|11|13|12|21|23|22|16|24", "5|Strike|2|1|3|12|13|11|23|22|21|24|16"};
    for (int i = 0; i < 2; i++) {
        // Spell 131 named None is included so that its absence isn't reported, which would upset
        // the check for reports below.
        WriteSpells(headers[i], {"131|None|0|0|0|0|0|0|0|0|0|0|0", rows[i]});
        WriteMega({});
        ClearReports();
        spells_Init();
        const Spell* s = spells_GetSpellByID(5);
        ASSERT_NE(s, nullptr);
        // Index 0 is piercing, 1 slashing and 2 crushing in the three arrays. The magical modifier
        // goes to index 3 and the poison/disease armour to index 5; kinds without a column stay 0.
        const float damage[6] = {1, 2, 3, 0, 0, 0}, armor[6] = {11, 12, 13, 0, 0, 16}, mod[6] = {21, 22, 23, 24, 0, 0};
        for (int k = 0; k < 6; k++) {
            EXPECT_EQ(s->damage[k], damage[k]) << i << " damage " << k;
            EXPECT_EQ(s->armor[k], armor[k]) << i << " armor " << k;
            EXPECT_EQ(s->modifier[k], mod[k]) << i << " modifier " << k;
        }
        EXPECT_FALSE(SawAnyBelow3()) << AllReports();
    }
}

TEST_F(SpellsTest, NoneRanksAreNoSpell) {
    WriteSpells("Spell ID|Spell|Base Button Filename",
                {"131|none|", "201|Heal I|heal", "202|Heal II|heal", "204|Heal IV|heal"});
    WriteMega({"1|None|131|131|131|131", "2|Heal|201|131|202|204", "3|Bad|201|999|202|204", "4|Again|204|0|0|0"});
    spells_Init();
    // The row spells it "none", so the search by name ignores case.
    ASSERT_NE(spells_GetNoneSpell(), nullptr);
    EXPECT_EQ(spells_GetNoneSpell()->id, 131);
    // Slot 0 receives the mega spell and slots 1 to 4 its ranks.
    void* out[5];
    spells_GetMegaSpell(out, 2);
    EXPECT_EQ(out[0], spells_GetMegaSpellByID(2));
    EXPECT_EQ(out[1], spells_GetSpellByID(201));
    // An empty rank leaves a null in its own slot and the later ranks don't move up: 201, 131,
    // 202, 204 gives spell, null, spell, spell.
    EXPECT_EQ(out[2], nullptr);
    EXPECT_EQ(out[3], spells_GetSpellByID(202));
    EXPECT_EQ(out[4], spells_GetSpellByID(204));
    spells_GetMegaSpell(out, 3);
    // Rank ID 999 has no row in the spell table. It gives null like an empty rank and doesn't stop
    // the ranks after it.
    EXPECT_EQ(out[2], nullptr);
    EXPECT_EQ(out[3], spells_GetSpellByID(202));
    spells_GetMegaSpell(out, 1);
    EXPECT_NE(out[0], nullptr);
    for (int i = 1; i < 5; i++) EXPECT_EQ(out[i], nullptr);
    // The array still holds mega spell 1 in slot 0 from the call before, so this shows that an
    // unknown ID clears the slots instead of leaving them alone.
    spells_GetMegaSpell(out, 9);
    for (void* p : out) EXPECT_EQ(p, nullptr);
    // The first mega spell in table order that lists the spell.
    EXPECT_EQ(spells_FindMegaSpellOf(204), spells_GetMegaSpellByID(2));
    // The search compares the IDs stored in the mega rows, so 999 is found in row 3 although no
    // such spell exists.
    EXPECT_EQ(spells_FindMegaSpellOf(999), spells_GetMegaSpellByID(3));
    EXPECT_EQ(spells_FindMegaSpellOf(555), nullptr);
}

TEST_F(SpellsTest, MissingNoneSpellIsReported) {
    // ID 131 is present but under another name: the None spell is recognised by its name, not by
    // its number.
    WriteSpells("Spell ID|Spell", {"131|Nothing", "201|Heal"});
    WriteMega({"2|Heal|201|131|201|201"});
    ClearReports();
    // The missing None spell is reported, yet init still returns 1.
    EXPECT_EQ(spells_Init(), 1);
    EXPECT_TRUE(Saw("spells_Init(): Unable to find spellID None", ERROR_LEVEL_ERROR));
    EXPECT_EQ(spells_GetNoneSpell(), nullptr);
    void* out[5];
    spells_GetMegaSpell(out, 2);
    EXPECT_EQ(out[2], spells_GetSpellByID(131));  // no rank counts as empty
}

TEST_F(SpellsTest, ButtonFileNamesFlagsAndNames) {
    std::string longName(100, 'm');
    WriteSpells(
        "Spell ID|Spell|Base Button Filename|Fear Effect|Charm Effect|Auto Cast|Ground|Air|Effects Buildings|Dispell Magic|Colour",
        {"131|None||0|0|0|0|0|0|0|x", "7|Terror|terror_btn|1|1|1|1|0|1|2.5|x"});
    WriteMega({"2|" + longName + "|7|7|7|7"});
    ClearReports();
    spells_Init();
    EXPECT_TRUE(Saw("spells_ReadCB(): Unknown Header: Colour", ERROR_LEVEL_ERROR));
    const Spell* s = spells_GetSpellByName("TERROR");
    ASSERT_NE(s, nullptr);
    // The flag columns feed two separate masks: Ground and Air go to targetFlags, the others to
    // effectFlags.
    EXPECT_EQ(s->effectFlags, SPELL_FEAR | SPELL_CHARM | SPELL_AUTO_CAST | SPELL_EFFECTS_BUILDINGS);
    EXPECT_EQ(s->targetFlags, SPELL_TARGET_GROUND);
    EXPECT_FLOAT_EQ(s->dispelMagic, 2.5f);
    // The table holds the bare name and the extension is added on the way out. An empty cell, as
    // for spell 131, gives null and not ".tga".
    EXPECT_STREQ(spells_GetButtonFileName(s), "terror_btn.tga");
    EXPECT_EQ(spells_GetButtonFileName(spells_GetSpellByID(131)), nullptr);
    EXPECT_EQ(spells_GetButtonFileName(nullptr), nullptr);
    // The 100-letter name is cut to 63 characters.
    EXPECT_EQ(strlen(spells_GetMegaSpellByID(2)->name), 63u);
}

TEST_F(SpellsTest, MissingFilesLeaveEmptyTables) {
    ClearReports();
    // Nothing was written, so both tables are absent. The return value is still 1, and only the
    // counts and the report tell that no spell was loaded.
    EXPECT_EQ(spells_Init(), 1);
    EXPECT_EQ(spells_GetSpellCount(), 0);
    EXPECT_EQ(spells_GetMegaSpellCount(), 0);
    EXPECT_EQ(spells_GetSpellByID(131), nullptr);
    EXPECT_TRUE(Saw("spells_Init(): Unable to find spellID None"));
}

class UpgradeTest : public TableTest {};

TEST_F(UpgradeTest, ColumnsAndBuildingUpgrades) {
    // The upgrade rows hold only unit IDs; whether 44 is a building comes from these definitions.
    Write("objdef.tab", ObjDefTable({{{"Item ID", "44"}, {"Item Type Name", "Building"}},
                                     {{"Item ID", "21"}, {"Item Type Name", "Object"}}}));
    ASSERT_EQ(objdef_ReadFile("objdef.tab"), 1);
    // The numbered columns used include the first and last unit, so that both ends of the array
    // are checked. Column N lands at index N - 1: "Upgrade Unit 8" fills units[7].
    std::vector<std::string> header = Cells(
        "Upgrade ID|Upgrade Name|Icon Name|Research Building|Research Cost|Research Time|Building Dependency 1|"
        "Building Dependency 4|Upgrade Dependency 1|Upgrade Dependency 3|Upgrade Unit 1|Upgrade Unit 8|"
        "Upgrade Equipment Unit 1 Slot 1|Upgrade Equipment Unit 8 Slot 2|Text ID");
    Write("upgrades.tab", Table(header, {Cells("1|None||383|0|0|383|383|1|1|0|0|0|0|0"),
                                         Cells("5|Walls|walls|44|200|50|45|46|1|7|44|21|70|71|40005"),
                                         Cells("6|Spears|spear|44|100|30|0|0|5|1|21|0|70|0|0"),
                                         Cells("7|Anything|x|44|100|30|0|0|1|1|383|44|70|0|0")}));
    EXPECT_FALSE(upgrade_IsInitialized());
    EXPECT_EQ(upgrade_Init(), 1);
    EXPECT_TRUE(upgrade_IsInitialized());
    const Upgrade* u = upgrade_GetUpgradeByID(5);
    ASSERT_NE(u, nullptr);
    EXPECT_STREQ(u->iconName, "walls");
    EXPECT_EQ(u->researchCost, 200);
    EXPECT_EQ(u->dependencies[0].buildingID, 45);
    EXPECT_EQ(u->dependencies[3].buildingID, 46);
    EXPECT_EQ(u->dependencies[2].upgradeID, 7);
    EXPECT_EQ(u->units[0].unitID, 44);
    EXPECT_EQ(u->units[7].unitID, 21);
    EXPECT_EQ(u->units[0].equipment1, 70);
    EXPECT_EQ(u->units[7].equipment2, 71);
    EXPECT_EQ(u->textID, 40005);
    EXPECT_EQ(upgrade_UpgradesBuilding(u), 1);
    EXPECT_EQ(upgrade_UpgradesBuilding(upgrade_GetUpgradeByID(6)), 0);  // a unit
    // Unit 8 of this upgrade is building 44, and the answer is still 0.
    EXPECT_EQ(upgrade_UpgradesBuilding(upgrade_GetUpgradeByID(7)), 0);  // 383: every object
    EXPECT_EQ(upgrade_UpgradesBuilding(nullptr), 0);
    EXPECT_EQ(upgrade_GetCount(), 4);
    EXPECT_NE(upgrade_GetChecksum(), 0u);
}

TEST_F(UpgradeTest, MissingFileStillInitialises) {
    // Being initialised doesn't mean that rows were loaded: without a file the count is 0 and
    // lookups give null.
    EXPECT_EQ(upgrade_Init(), 1);
    EXPECT_TRUE(upgrade_IsInitialized());
    EXPECT_EQ(upgrade_GetCount(), 0);
    EXPECT_EQ(upgrade_GetUpgradeByID(1), nullptr);
    upgrade_Shutdown();
    EXPECT_FALSE(upgrade_IsInitialized());
}

}  // namespace
