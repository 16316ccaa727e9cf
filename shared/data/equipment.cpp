// Equipment tables.
//
// Three id-indexed tables read once at start-up, and the list of items that
// may be placed at random. Id 1147 stands for such an item: it is drawn from
// the synchronised random stream, so every peer creates the same item. The
// readers' own failures are reported by the file layer; a missing file
// leaves its table empty and every lookup in it gives null.
#include "shared/data/equipment.h"

#include <strings.h>
#include <cstring>

#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/core/mem.h"
#include "shared/core/rand.h"
#include "shared/data/spells.h"
#include "shared/data/tablecell.h"
#include "shared/data/tablehead.h"
#include "shared/data/tabletext.h"

namespace {

// Reads the equipment, mega equipment and visual item tables, each through its own column list and
// cell callback. A callback first offers the event to tablehead_HandleEvent, and otherwise stores
// the cell in that table's working row in the shared state. equipment_InitText clears what was
// loaded, reads the three tables and then gathers the random items, an order that matters because
// the list is built from the finished equipment rows. equipment_CreateItem copies a row into an
// item of its own, to be released with equipment_FreeItem.
const FileHeader equipmentHeader[] = {
    {0, "Equipment ID"},
    {1, "Name"},
    {2, "Weapon Type"},
    {3, "Pierce Damage"},
    {4, "Slash Damage"},
    {5, "Crush Damage"},
    {6, "Magical Damage"},
    {7, "Elemental Damage"},
    {8, "Poison Damage"},
    {9, "Pierce AF"},
    {10, "Slash AF"},
    {11, "Crush AF"},
    {12, "Magical AF"},
    {13, "Elemental AF"},
    {14, "Poison AF"},
    {15, "Attack Speed"},
    {16, "Range"},
    {17, "Radius"},
    {18, "HP"},
    {19, "Mana"},
    {20, "Stamina"},
    {21, "Proc Spell ID"},
    {22, "Perm Spell ID"},
    {23, "Ground Attack"},
    {24, "Air Attack"},
    {25, "Primary Slot Useable"},
    {26, "Secondary Slot Useable"},
    {27, "Armor Slot Useable"},
    {28, "Inventory Slots Useable"},
    {29, "Upgrade Slot Useable"},
    {30, "Brd Useable"},
    {31, "Qvd Useable"},
    {32, "Clr Useable"},
    {33, "Dru Useable"},
    {34, "Enc Useable"},
    {35, "Mag Useable"},
    {36, "Mnk Useable"},
    {37, "Nec Useable"},
    {38, "Pal Useable"},
    {39, "Ran Useable"},
    {40, "Rog Useable"},
    {41, "Vrz Useable"},
    {42, "Shm Useable"},
    {43, "War Useable"},
    {44, "Wiz Useable"},
    {45, "Building Useable"},
    {46, "Visual Item ID"},
    {47, "Source Particle Mega-script ID"},
    {48, "Target Particle Mega-script ID"},
    {49, "Proc Percentage"},
    {50, "Activate Spell ID"},
    {51, "Charges"},
    {52, "Icon Name"},
    {53, "Cursor Name"},
    {54, "Text ID"},
    {55, "Random Item List"},
    {0, nullptr},
};
// The 57th entry is the null terminator. The callback goes by column number, so a row lost from or
// added to the list above has to stop the build.
static_assert(sizeof equipmentHeader / sizeof equipmentHeader[0] == 57, "equipment.tab has 56 columns");

const FileHeader megaHeader[] = {
    {0, "Mega Equipment ID"},
    {1, "Mega Equipment Name"},
    {2, "Rank 1 Equipment ID"},
    {3, "Rank 2 Equipment ID"},
    {4, "Rank 3 Equipment ID"},
    {5, "Rank 4 Equipment ID"},
    {0, nullptr},
};

const FileHeader visualHeader[] = {
    {0, "Visual Item ID"},
    {1, "Visual Item Name"},
    {2, "Model ID"},
    {3, "Particle Mega-script ID"},
    {4, "Animation ID"},
    {5, "Model ID 2"},
    {6, "Particle Mega-script ID 2"},
    {7, "Animation ID 2"},
    {0, nullptr},
};

// The non-negative result of the keyword lookup is stored unchanged as the weapon type, so the
// order of these names is part of the data's meaning. The lookup is passed the count 8 by hand; a
// new name needs that number raised.
const char* const weaponTypeNames[] = {"Null", "1HS", "2HS", "1HB", "2HB", "1HP", "HTH", "Ranged"};

struct EquipmentState {
    FLTable mega;
    FLTable equipment;
    FLTable visual;
    // Ids of the items that may be drawn, owned by this module and null while there are none.
    // randomCount is the number of ids filled in, and zero makes the draw answer
    // EQUIPMENT_ID_NONE.
    int32_t* randomItems;
    int randomCount;
    // The working rows that the callbacks fill cell by cell. There is one per table, so two reads
    // of the same table cannot overlap.
    Equipment row;
    MegaEquipment megaRow;
    VisualItem visualRow;
};

EquipmentState equip;

int equipment_ReadCB(int row, int column, const char* text) {
    // Built once and kept between calls, which works because the row and the table it points to
    // are static as well.
    static const TableHead head = {"equipment_ReadCB", &equip.row, sizeof equip.row, &equip.equipment, nullptr, 0};
    Equipment& e = equip.row;
    if (!text) text = "";
    // A non-zero answer means the event has been dealt with, so it must not reach the switch as an
    // ordinary cell.
    if (tablehead_HandleEvent(head, row, column, text)) return 1;
    switch (column) {
    case 0: e.id = tablecell_Int(text); return 1;
    case 1: tablecell_Text(e.name, sizeof e.name, text); return 1;
    case 2: {
        int type = tablehead_Keyword(weaponTypeNames, 8, text, "equipment_ReadCB", "weapon type", equipmentHeader,
                                     column, row);
        // An unknown weapon type does not end the read: the row goes on with WEAPON_NULL.
        e.weaponType = type < 0 ? WEAPON_NULL : type;
        return 1;
    }
    case 15: e.attackSpeed = tablecell_Float(text); return 1;
    case 16: e.range = tablecell_Float(text); return 1;
    case 17: return 1;  // "Radius" is accepted and kept nowhere
    case 18: e.hp = tablecell_Float(text); return 1;
    case 19: e.mana = tablecell_Float(text); return 1;
    case 20: e.stamina = tablecell_Float(text); return 1;
    case 21: e.procSpellID = tablecell_Int(text); return 1;
    case 22: e.permSpellID = tablecell_Int(text); return 1;
    // Columns 23 and 24 each pass their own bit of the same flag word.
    case 23: tablecell_Flag(&e.attackFlags, EQUIP_ATTACK_GROUND, text); return 1;
    case 24: tablecell_Flag(&e.attackFlags, EQUIP_ATTACK_AIR, text); return 1;
    case 46: e.visualItemID = tablecell_Int(text); return 1;
    case 47: e.sourceParticleID = tablecell_Int(text); return 1;
    case 48: e.targetParticleID = tablecell_Int(text); return 1;
    case 49: e.procPercentage = tablecell_Int(text); return 1;
    case 50: e.activateSpellID = tablecell_Int(text); return 1;
    case 51: e.charges = tablecell_Int(text); return 1;
    case 52: tablecell_Text(e.iconName, sizeof e.iconName, text); return 1;
    case 53: tablecell_Text(e.cursorName, sizeof e.cursorName, text); return 1;
    case 54: e.textID = tablecell_Int(text); return 1;
    // Shares useFlags with columns 30 to 45, which take bits 0 to 15, so this flag has to be a bit
    // outside those sixteen.
    case 55: tablecell_Flag(&e.useFlags, EQUIP_USE_RANDOM_LIST, text); return 1;
    // Each range subtracts its first column: column 5 goes to damage[2], column 9 to armor[0],
    // column 27 to slot bit 1 << 2 = 4, and column 45 to use bit 1 << 15. Moving a column in the
    // header list means moving these limits too.
    default:
        // The column table runs damage, armour, slots and classes in bit order.
        if (column >= 3 && column <= 8)
            e.damage[column - 3] = tablecell_Float(text);
        else if (column >= 9 && column <= 14)
            e.armor[column - 9] = tablecell_Float(text);
        else if (column >= 25 && column <= 29)
            tablecell_Flag(&e.slotFlags, 1u << (column - 25), text);
        else if (column >= 30 && column <= 45)
            tablecell_Flag(&e.useFlags, 1u << (column - 30), text);
        return 1;
    }
}

int equipment_ReadMegaCB(int row, int column, const char* text) {
    static const TableHead head = {
        "equipment_ReadMegaCB", &equip.megaRow, sizeof equip.megaRow, &equip.mega, nullptr, 0};
    MegaEquipment& m = equip.megaRow;
    if (!text) text = "";
    if (tablehead_HandleEvent(head, row, column, text)) return 1;
    switch (column) {
    case 0: m.id = tablecell_Int(text); return 1;
    case 1: tablecell_Text(m.name, sizeof m.name, text); return 1;
    default:
        // Rank 1 is in column 2 and lands in rankID[0], rank 4 in column 5 and lands in rankID[3].
        if (column >= 2 && column <= 5) m.rankID[column - 2] = tablecell_Int(text);
        return 1;
    }
}

int equipment_ReadVisualItemCB(int row, int column, const char* text) {
    static const TableHead head = {
        "equipment_ReadVisualItemCB", &equip.visualRow, sizeof equip.visualRow, &equip.visual, nullptr, 0};
    VisualItem& v = equip.visualRow;
    if (!text) text = "";
    if (tablehead_HandleEvent(head, row, column, text)) return 1;
    switch (column) {
    case 0: v.id = tablecell_Int(text); return 1;
    case 1: tablecell_Text(v.name, sizeof v.name, text); return 1;
    case 2: v.modelID = tablecell_Int(text); return 1;
    case 3: v.particleID = tablecell_Int(text); return 1;
    case 4: v.animationID = tablecell_Int(text); return 1;
    case 5: v.modelID2 = tablecell_Int(text); return 1;
    case 6: v.particleID2 = tablecell_Int(text); return 1;
    case 7: v.animationID2 = tablecell_Int(text); return 1;
    default: return 1;
    }
}

bool IsRandomItem(const Equipment* e) {
    // An item needs both the inventory slot and the random list flag. The random id is kept out
    // because drawing it would give the placeholder again, and the none id because
    // equipment_GetRandomItemID uses it to say that the list is empty.
    return (e->slotFlags & EQUIP_SLOT_INVENTORY) && (e->useFlags & EQUIP_USE_RANDOM_LIST) &&
           e->id != EQUIPMENT_ID_RANDOM && e->id != EQUIPMENT_ID_NONE;
}

void BuildRandomList(void) {
    int count = 0;
    // First pass, to size the block. The second pass applies the same test to the same rows, so it
    // cannot write past the end.
    for (int i = 0; i < equip.equipment.count; i++) count += IsRandomItem((const Equipment*)equip.equipment.rows + i);
    // The list stays null and its count 0, as equipment_Shutdown left them before the load.
    if (count == 0) return;
    equip.randomItems = (int32_t*)MEM_ALLOC((uint32_t)count * sizeof(int32_t), MEMA_ZERO, "InventoryList");
    if (!equip.randomItems) return;
    for (int i = 0; i < equip.equipment.count; i++) {
        const Equipment* e = (const Equipment*)equip.equipment.rows + i;
        // Ids are stored in table order. Peers need the same rows in the same order, or an equal
        // draw would pick different items.
        if (IsRandomItem(e)) equip.randomItems[equip.randomCount++] = e->id;
    }
}

}  // namespace

int equipment_Init(void) {
    return equipment_InitText({"megaequipment.tab", nullptr, 0}, {"equipment.tab", nullptr, 0},
                              {"visualitem.tab", nullptr, 0});
}

int equipment_InitText(const TableText& mega, const TableText& equipment, const TableText& visual) {
    // Makes a repeated load start clean: the old tables are released, and randomCount is back at 0
    // before the list builder counts it up.
    equipment_Shutdown();
    tabletext_ReadIndexed(mega, &equip.mega, sizeof(MegaEquipment), "MegaEquipTable", megaHeader, equipment_ReadMegaCB,
                          nullptr);
    tabletext_ReadIndexed(equipment, &equip.equipment, sizeof(Equipment), "EquipmentTable", equipmentHeader,
                          equipment_ReadCB, nullptr);
    tabletext_ReadIndexed(visual, &equip.visual, sizeof(VisualItem), "VisualItemTable", visualHeader,
                          equipment_ReadVisualItemCB, nullptr);
    BuildRandomList();
    // The readers' results are not looked at, so a table that failed to load does not make this
    // step fail.
    return 1;
}

// Also runs before each load, the first one included, so it has to cope with tables that were
// never filled. Resetting the pointer and the count keeps a second call from freeing the list
// again.
int equipment_Shutdown(void) {
    file_FreeTable(&equip.mega);
    file_FreeTable(&equip.equipment);
    file_FreeTable(&equip.visual);
    if (equip.randomItems) MEM_FREE(equip.randomItems);
    equip.randomItems = nullptr;
    equip.randomCount = 0;
    return 0;
}

Equipment* equipment_GetEquipmentByID(int id) { return (Equipment*)tablecell_Lookup(equip.equipment, id); }
VisualItem* equipment_GetVisualItemByID(int id) { return (VisualItem*)tablecell_Lookup(equip.visual, id); }
MegaEquipment* equipment_GetMegaEquipmentByID(int id) { return (MegaEquipment*)tablecell_Lookup(equip.mega, id); }

Equipment* equipment_GetEquipmentByName(const char* name) {
    if (!name || !equip.equipment.rows) return nullptr;
    // A linear search that ignores case; with duplicate names the first row wins. The result
    // points into the table and is not valid after a shutdown or a new load.
    for (int i = 0; i < equip.equipment.count; i++) {
        Equipment* e = (Equipment*)equip.equipment.rows + i;
        if (strcasecmp(e->name, name) == 0) return e;
    }
    return nullptr;
}

int equipment_GetEquipmentCount(void) { return equip.equipment.rows ? equip.equipment.count : 0; }
int equipment_GetMegaCount(void) { return equip.mega.rows ? equip.mega.count : 0; }
int equipment_GetVisualItemCount(void) { return equip.visual.rows ? equip.visual.count : 0; }
Equipment* equipment_GetEquipmentByIndex(int index) {
    return (Equipment*)file_GetEntryByIndex(index, &equip.equipment);
}
MegaEquipment* equipment_GetMegaByIndex(int index) { return (MegaEquipment*)file_GetEntryByIndex(index, &equip.mega); }
VisualItem* equipment_GetVisualItemByIndex(int index) {
    return (VisualItem*)file_GetEntryByIndex(index, &equip.visual);
}

void equipment_GetMegaEquipment(void* out[5], int megaID) {
    MegaEquipment* m = equipment_GetMegaEquipmentByID(megaID);
    out[0] = m;
    // Slots 1 to 4 hold the ranks in order. All five are null for an unknown mega id, and a single
    // rank is null when its equipment id is not found.
    for (int i = 0; i < 4; i++) out[i + 1] = m ? equipment_GetEquipmentByID(m->rankID[i]) : nullptr;
}

int equipment_GetRandomItemID(void) {
    // An empty list returns before the draw, so the synchronised stream does not move; with items,
    // each call takes exactly one draw from it.
    if (equip.randomCount <= 0) return EQUIPMENT_ID_NONE;
    return equip.randomItems[rand_Rand(1) % equip.randomCount];
}

int equipment_GetRandomItemCount(void) { return equip.randomCount; }

int equipment_GetRandomItemAt(int index) {
    return index >= 0 && index < equip.randomCount ? equip.randomItems[index] : 0;
}

Equipment* equipment_CreateItem(int id) {
    // Resolved before the lookup, so the new item carries the id of the item drawn and not the
    // placeholder's. Each creation with the random id draws again.
    if (id == EQUIPMENT_ID_RANDOM) id = equipment_GetRandomItemID();
    const Equipment* row = equipment_GetEquipmentByID(id);
    if (!row) return nullptr;
    Equipment* item = (Equipment*)MEM_ALLOC(sizeof(Equipment), MEMA_ZERO, row->name);
    if (!item) return nullptr;
    // Copies the whole row by value, so a later change to the item, such as to its charges, leaves
    // the table row as loaded.
    memcpy(item, row, sizeof *item);
    return item;
}

void equipment_FreeItem(Equipment* item) {
    if (item) MEM_FREE(item);
}

int equipment_HasEffects(const Equipment* row) {
    if (!row) return 0;
    // Spell ids are compared with SPELL_ID_NONE, while the numbers below count as an effect when
    // they differ from zero, negative ones included. The activated spell, range and flags are not
    // considered.
    if (row->procSpellID != SPELL_ID_NONE || row->permSpellID != SPELL_ID_NONE) return 1;
    if (row->attackSpeed != 0.0f || row->hp != 0.0f || row->mana != 0.0f || row->stamina != 0.0f) return 1;
    for (int i = 0; i < DAMAGE_KINDS; i++)
        if (row->damage[i] != 0.0f || row->armor[i] != 0.0f) return 1;
    return 0;
}
