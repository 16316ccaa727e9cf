// Equipment tables: the random item list and id 1147, mega equipment
// ranks, the no-effect test and the reader's columns.
#include "support/tables_fixture.h"

#include "shared/core/rand.h"

using namespace tabletest;

namespace {

const char* kEquipHeader =
    "Equipment ID|Name|Weapon Type|Pierce Damage|Slash Damage|Crush Damage|Magical Damage|Elemental Damage|"
    "Poison Damage|Pierce AF|Slash AF|Crush AF|Magical AF|Elemental AF|Poison AF|Attack Speed|Range|Radius|HP|"
    "Mana|Stamina|Proc Spell ID|Perm Spell ID|Ground Attack|Air Attack|Primary Slot Useable|"
    "Secondary Slot Useable|Armor Slot Useable|Inventory Slots Useable|Upgrade Slot Useable|Brd Useable|"
    "Qvd Useable|Clr Useable|Dru Useable|Enc Useable|Mag Useable|Mnk Useable|Nec Useable|Pal Useable|Ran Useable|"
    "Rog Useable|Vrz Useable|Shm Useable|War Useable|Wiz Useable|Building Useable|Visual Item ID|"
    "Source Particle Mega-script ID|Target Particle Mega-script ID|Proc Percentage|Activate Spell ID|Charges|"
    "Icon Name|Cursor Name|Text ID|Random Item List";

// An equipment row: id, name, inventory flag, random flag; other cells neutral.
std::vector<std::string> Item(int id, const std::string& name, int inventory, int random) {
    // The row is built by walking the header, so each cell stands under its column whatever the
    // order of the names.
    std::vector<std::string> header = Cells(kEquipHeader), row;
    for (const std::string& h : header) {
        std::string v = "0";
        if (h == "Equipment ID")
            v = std::to_string(id);
        else if (h == "Name")
            v = name;
        else if (h == "Weapon Type")
            v = "Null";
        else if (h == "Proc Spell ID" || h == "Perm Spell ID")
            v = "131";
        else if (h == "Inventory Slots Useable")
            v = std::to_string(inventory);
        else if (h == "Random Item List")
            v = std::to_string(random);
        row.push_back(v);
    }
    return row;
}

// Nothing is loaded by the fixture's own code: each test writes its files first and then calls
// equipment_Init, which reads them.
class EquipmentTest : public TableTest {
protected:
    void WriteItems(const std::vector<std::vector<std::string>>& rows) {
        Write("equipment.tab", Table(Cells(kEquipHeader), rows));
        // Rank 2 names item 77, which the tests give no row, and ranks 1 and 4 share item 10, so a
        // gap and a repeat are both covered.
        Write("megaequipment.tab",
              Table(Cells("Mega Equipment ID|Mega Equipment Name|Rank 1 Equipment ID|Rank 2 Equipment ID|"
                          "Rank 3 Equipment ID|Rank 4 Equipment ID"),
                    {Cells("5|Swords|10|77|11|10")}));
        Write("visualitem.tab",
              Table(Cells("Visual Item ID|Visual Item Name|Model ID|Particle Mega-script ID|Animation ID|Model ID 2|"
                          "Particle Mega-script ID 2|Animation ID 2"),
                    {Cells("3|Blade|500|7|2|254|0|0")}));
    }
};

TEST_F(EquipmentTest, RandomListTakesMarkedInventoryItemsOnly) {
    // Items 1 and 1147 carry both marks and are still left out by their IDs. Item 11 lacks the
    // inventory mark and item 12 the random mark, so 10 and 13 remain, in file order.
    WriteItems({Item(1, "None", 1, 1), Item(10, "Potion", 1, 1), Item(11, "Sword", 0, 1), Item(12, "Ring", 1, 0),
                Item(13, "Amulet", 1, 1), Item(1147, "Random", 1, 1)});
    // Earlier reports are dropped so that the check at the end sees only what equipment_Init says.
    ClearReports();
    EXPECT_EQ(equipment_Init(), 1);
    ASSERT_EQ(equipment_GetRandomItemCount(), 2);
    EXPECT_EQ(equipment_GetRandomItemAt(0), 10);
    EXPECT_EQ(equipment_GetRandomItemAt(1), 13);
    EXPECT_FALSE(SawAnyBelow3()) << AllReports();
}

// 1147 draws once from the synchronised stream: the same seed gives the
// same item, and the draw picks the list entry the stream's number names.
TEST_F(EquipmentTest, Item1147IsDrawnFromStreamOne) {
    WriteItems({Item(1, "None", 1, 1), Item(10, "Potion", 1, 1), Item(12, "Ring", 1, 1), Item(13, "Amulet", 1, 1)});
    equipment_Init();
    // The list that the rows above should give: item 1 is marked but does not take part, so the
    // draw is taken modulo 3.
    const int list[] = {10, 12, 13};
    for (uint32_t seed : {1u, 77u, 123456u}) {
        rand_Seed(1, seed);
        int expected = list[rand_Rand(1) % 3];
        // The seed is set again so that the item is made from the same number that was used for
        // the expected value.
        rand_Seed(1, seed);
        Equipment* item = equipment_CreateItem(EQUIPMENT_ID_RANDOM);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->id, expected);
        // The state is kept before the seed is set again, then compared with the state after a
        // single plain draw.
        uint32_t after = rand_GetState(1);
        rand_Seed(1, seed);
        rand_Rand(1);
        EXPECT_EQ(rand_GetState(1), after) << "exactly one draw";
        equipment_FreeItem(item);
        // Asking for the ID alone makes the same choice from the same seed as creating the item.
        rand_Seed(1, seed);
        EXPECT_EQ(equipment_GetRandomItemID(), expected);
    }
}

TEST_F(EquipmentTest, EmptyRandomListGivesItemOneWithoutADraw) {
    // Item 1 lacks the random mark and item 10 the inventory mark, so no row enters the list.
    WriteItems({Item(1, "None", 1, 0), Item(10, "Sword", 0, 1)});
    equipment_Init();
    rand_Seed(1, 99);
    uint32_t before = rand_GetState(1);
    Equipment* item = equipment_CreateItem(EQUIPMENT_ID_RANDOM);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->id, 1);
    EXPECT_EQ(equipment_GetRandomItemID(), 1);
    EXPECT_EQ(rand_GetState(1), before);
    equipment_FreeItem(item);

    // Now item 1 has no row either, so the fall-back finds nothing to copy and the result is null.
    WriteItems({Item(10, "Sword", 0, 1)});
    equipment_Init();
    EXPECT_EQ(equipment_CreateItem(EQUIPMENT_ID_RANDOM), nullptr);
    EXPECT_EQ(equipment_CreateItem(55), nullptr);
    equipment_FreeItem(nullptr);
}

TEST_F(EquipmentTest, ItemInstanceIsACopyOfItsRow) {
    WriteItems({Item(10, "Potion", 1, 1)});
    equipment_Init();
    Equipment* item = equipment_CreateItem(10);
    ASSERT_NE(item, nullptr);
    // The instance must be separate memory with the same bytes. memcmp compares padding too, so a
    // copy made field by field could fail here.
    EXPECT_NE(item, equipment_GetEquipmentByID(10));
    EXPECT_EQ(memcmp(item, equipment_GetEquipmentByID(10), sizeof *item), 0);
    item->finderTeams |= 4;  // the row stays as read
    EXPECT_EQ(equipment_GetEquipmentByID(10)->finderTeams, 0u);
    equipment_FreeItem(item);
}

TEST_F(EquipmentTest, MegaEquipmentRanks) {
    WriteItems({Item(10, "Sword", 0, 0), Item(11, "Great Sword", 0, 0)});
    equipment_Init();
    // One slot for the mega equipment row itself and four for its ranks.
    void* out[5];
    equipment_GetMegaEquipment(out, 5);
    EXPECT_EQ(out[0], equipment_GetMegaEquipmentByID(5));
    EXPECT_EQ(out[1], equipment_GetEquipmentByID(10));
    EXPECT_EQ(out[2], nullptr);  // 77 has no row
    EXPECT_EQ(out[3], equipment_GetEquipmentByID(11));
    EXPECT_EQ(out[4], equipment_GetEquipmentByID(10));
    // The slots still hold pointers from the call before; a count of 6 is refused and leaves all
    // five null.
    equipment_GetMegaEquipment(out, 6);
    for (void* p : out) EXPECT_EQ(p, nullptr);
    const VisualItem* v = equipment_GetVisualItemByID(3);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->modelID, 500);
    EXPECT_EQ(v->particleID, 7);
    EXPECT_EQ(v->animationID, 2);
    EXPECT_EQ(v->modelID2, 254);
}

// Damage, armour, slot and class columns land in their fields; "Radius" is
// accepted without a report; unknown weapon types and headers are reported.
TEST_F(EquipmentTest, ColumnsFlagsAndReports) {
    std::vector<std::string> header = Cells(kEquipHeader);
    header.push_back("Weight");
    std::vector<std::string> row = Item(20, "Axe", 0, 0);
    // The column is found by its name. The name must be in the header, because a failed search
    // would give an index past the end of the row.
    auto set = [&](const char* h, const char* v) {
        row[std::find(header.begin(), header.end(), h) - header.begin()] = v;
    };
    // This cell belongs to the added Weight column and must come last, as its header does.
    row.push_back("12");
    set("Weapon Type", "ranged");
    set("Slash Damage", "7.5");
    set("Poison AF", "2");
    set("Radius", "99");
    set("Secondary Slot Useable", "1");
    set("Upgrade Slot Useable", "1");
    set("Qvd Useable", "1");
    set("Wiz Useable", "1");
    set("Building Useable", "1");
    set("Air Attack", "1");
    set("Icon Name", "axe_icon");
    std::vector<std::string> bad = Item(21, "Club", 0, 0);
    // Index 2 is the Weapon Type column.
    bad[2] = "Bow";
    bad.push_back("");
    Write("equipment.tab", Table(header, {row, bad}));
    ClearReports();
    equipment_Init();
    const Equipment* e = equipment_GetEquipmentByID(20);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->weaponType, WEAPON_RANGED);
    EXPECT_FLOAT_EQ(e->damage[DAMAGE_SLASH], 7.5f);
    EXPECT_FLOAT_EQ(e->armor[DAMAGE_POISON], 2.0f);
    // The comparison is exact, so a slot that was not marked must stay clear.
    EXPECT_EQ(e->slotFlags, EQUIP_SLOT_SECONDARY | EQUIP_SLOT_UPGRADE);
    // Class bits follow the order of the class columns: Qvd is the second, giving 0x2, and Wiz the
    // fifteenth, giving 1 << 14 or 0x4000. The building flag is kept in the same field.
    EXPECT_EQ(e->useFlags, 0x2u | 0x4000u | EQUIP_USE_BUILDING);
    EXPECT_EQ(e->attackFlags, EQUIP_ATTACK_AIR);
    EXPECT_STREQ(e->iconName, "axe_icon");
    EXPECT_EQ(equipment_GetEquipmentByName("AXE"), e);
    // An unknown weapon type does not cost the item its row; it is reported and the type is
    // WEAPON_NULL. Rows are counted from 0 in the report, so row 1 is the second item.
    EXPECT_EQ(equipment_GetEquipmentByID(21)->weaponType, WEAPON_NULL);
    EXPECT_TRUE(Saw("equipment_ReadCB(): Unknown weapon type Bow ( Weapon Type, row 1 )", ERROR_LEVEL_ERROR));
    EXPECT_TRUE(Saw("equipment_ReadCB(): Unknown Header: Weight", ERROR_LEVEL_ERROR));
    EXPECT_FALSE(Saw("Radius"));
}

TEST_F(EquipmentTest, HasEffects) {
    Equipment row = {};
    // These two fields mark "no spell" with SPELL_ID_NONE, so they are set by hand after the row
    // is zeroed.
    row.procSpellID = row.permSpellID = SPELL_ID_NONE;
    EXPECT_EQ(equipment_HasEffects(&row), 0);
    row.range = 5;
    row.charges = 3;
    row.activateSpellID = 200;
    row.slotFlags = 0xFF;
    EXPECT_EQ(equipment_HasEffects(&row), 0);  // none of these change the carrier
    // Each copy changes a single field of the row without effects, so that field alone must turn
    // the answer to 1.
    Equipment hp = row;
    hp.hp = 1;
    EXPECT_EQ(equipment_HasEffects(&hp), 1);
    Equipment armor = row;
    // A penalty counts as an effect as much as a bonus does.
    armor.armor[DAMAGE_POISON] = -1;
    EXPECT_EQ(equipment_HasEffects(&armor), 1);
    Equipment proc = row;
    proc.procSpellID = 200;
    EXPECT_EQ(equipment_HasEffects(&proc), 1);
    EXPECT_EQ(equipment_HasEffects(nullptr), 0);
}

TEST_F(EquipmentTest, MissingFilesLeaveEmptyTables) {
    // Missing files are no failure for the caller: the result is still 1 and the lookups find
    // nothing.
    EXPECT_EQ(equipment_Init(), 1);
    EXPECT_EQ(equipment_GetEquipmentCount(), 0);
    EXPECT_EQ(equipment_GetEquipmentByID(1), nullptr);
    EXPECT_EQ(equipment_GetVisualItemByID(1), nullptr);
    EXPECT_EQ(equipment_CreateItem(1), nullptr);
    // The fall-back ID is given without a look at the table, so it can name an item that has no
    // row.
    EXPECT_EQ(equipment_GetRandomItemID(), 1);
}

}  // namespace
