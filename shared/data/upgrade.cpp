// Upgrade table.
#include "shared/data/upgrade.h"

#include <cstring>

#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/data/objdef.h"
#include "shared/data/tablecell.h"
#include "shared/data/tablehead.h"
#include "shared/data/tabletext.h"

namespace {

// Column ids: 0..5 the head, 6..9 building and 10..13 upgrade dependencies,
// 14..21 the units, 22..29 their first and 30..37 their second equipment.
const FileHeader upgradeHeader[] = {
    {0, "Upgrade ID"},
    {1, "Upgrade Name"},
    {2, "Icon Name"},
    {3, "Research Building"},
    {4, "Research Cost"},
    {5, "Research Time"},
    {6, "Building Dependency 1"},
    {7, "Building Dependency 2"},
    {8, "Building Dependency 3"},
    {9, "Building Dependency 4"},
    {10, "Upgrade Dependency 1"},
    {11, "Upgrade Dependency 2"},
    {12, "Upgrade Dependency 3"},
    {13, "Upgrade Dependency 4"},
    {14, "Upgrade Unit 1"},
    {15, "Upgrade Unit 2"},
    {16, "Upgrade Unit 3"},
    {17, "Upgrade Unit 4"},
    {18, "Upgrade Unit 5"},
    {19, "Upgrade Unit 6"},
    {20, "Upgrade Unit 7"},
    {21, "Upgrade Unit 8"},
    {22, "Upgrade Equipment Unit 1 Slot 1"},
    {23, "Upgrade Equipment Unit 2 Slot 1"},
    {24, "Upgrade Equipment Unit 3 Slot 1"},
    {25, "Upgrade Equipment Unit 4 Slot 1"},
    {26, "Upgrade Equipment Unit 5 Slot 1"},
    {27, "Upgrade Equipment Unit 6 Slot 1"},
    {28, "Upgrade Equipment Unit 7 Slot 1"},
    {29, "Upgrade Equipment Unit 8 Slot 1"},
    {30, "Upgrade Equipment Unit 1 Slot 2"},
    {31, "Upgrade Equipment Unit 2 Slot 2"},
    {32, "Upgrade Equipment Unit 3 Slot 2"},
    {33, "Upgrade Equipment Unit 4 Slot 2"},
    {34, "Upgrade Equipment Unit 5 Slot 2"},
    {35, "Upgrade Equipment Unit 6 Slot 2"},
    {36, "Upgrade Equipment Unit 7 Slot 2"},
    {37, "Upgrade Equipment Unit 8 Slot 2"},
    {38, "Text ID"},
    {0, nullptr},
};
// The 39 columns and the null end mark make 40 entries. upgrade_ReadCB computes array slots from
// these ids, so the ids and its ranges have to change together.
static_assert(sizeof upgradeHeader / sizeof upgradeHeader[0] == 40, "upgrades.tab has 39 columns");

// row is only the scratch copy of the line being read; the lookups below answer from table, which
// receives each finished row.
struct UpgradeState {
    int initialised;
    FLTable table;
    uint32_t checksum;
    Upgrade row;
};

UpgradeState up;

// Fills up.row one cell at a time. Events go to tablehead_HandleEvent first, which copies the
// whole row into up.table at the end of each line. No column sets buildPos, so it is 0 in every
// row stored here.
int upgrade_ReadCB(int row, int column, const char* text) {
    // tablecell_StoreRow copies a row only when this size equals the table's rowSize, so it has to
    // match the size upgrade_InitText passes to the reader.
    static const TableHead head = {"upgrade_ReadCB", &up.row, sizeof up.row, &up.table, nullptr, 0};
    Upgrade& u = up.row;
    if (!text) text = "";
    if (tablehead_HandleEvent(head, row, column, text)) return 1;
    switch (column) {
    case 0: u.id = tablecell_Int(text); return 1;
    case 1: tablecell_Text(u.name, sizeof u.name, text); return 1;
    case 2: tablecell_Text(u.iconName, sizeof u.iconName, text); return 1;
    case 3: u.researchBuilding = tablecell_Int(text); return 1;
    case 4: u.researchCost = tablecell_Int(text); return 1;
    case 5: u.researchTime = tablecell_Int(text); return 1;
    case 38: u.textID = tablecell_Int(text); return 1;
    default: {
        int32_t v = tablecell_Int(text);
        // Subtracting the first id of a group gives the slot. Column 24 is 24 - 22 = 2 and sets
        // units[2].equipment1, and column 32 is 32 - 30 = 2 and sets equipment2 of the same unit,
        // so one UpgradeUnit is put together from three separate column groups.
        if (column >= 6 && column <= 9)
            u.dependencies[column - 6].buildingID = v;
        else if (column >= 10 && column <= 13)
            u.dependencies[column - 10].upgradeID = v;
        else if (column >= 14 && column <= 21)
            u.units[column - 14].unitID = v;
        else if (column >= 22 && column <= 29)
            u.units[column - 22].equipment1 = v;
        else if (column >= 30 && column <= 37)
            u.units[column - 30].equipment2 = v;
        return 1;
    }
    }
}

}  // namespace

int upgrade_Init(void) { return upgrade_InitText({"upgrades.tab", nullptr, 0}); }

int upgrade_InitText(const TableText& text) {
    // The old table is released first, so a second call reloads instead of leaking the earlier
    // rows. The result is 1 whatever the read returned; upgrade_GetCount tells whether there are
    // rows.
    file_FreeTable(&up.table);
    up.checksum = 0;
    tabletext_ReadIndexed(text, &up.table, sizeof(Upgrade), "UpgradeTable", upgradeHeader, upgrade_ReadCB,
                          &up.checksum);
    up.initialised = 1;
    return 1;
}

// Upgrade pointers obtained earlier refer to the table freed here and must not be used afterwards.
int upgrade_Shutdown(void) {
    file_FreeTable(&up.table);
    up.checksum = 0;
    up.initialised = 0;
    return 0;
}

int upgrade_IsInitialized(void) { return up.initialised; }

// Goes straight through the table's id index, without a search; a negative id, or one at or past
// the index length, gives null.
Upgrade* upgrade_GetUpgradeByID(int id) { return (Upgrade*)tablecell_Lookup(up.table, id); }

// Without row storage the answer is 0, whatever the table's count field holds.
int upgrade_GetCount(void) { return up.table.rows ? up.table.count : 0; }

Upgrade* upgrade_GetUpgradeByIndex(int index) { return (Upgrade*)file_GetEntryByIndex(index, &up.table); }

// The first unit slot alone decides; the other seven are not looked at. A null upgrade, an empty
// first slot and a unit without an object definition all give 0.
int upgrade_UpgradesBuilding(const Upgrade* upgrade) {
    if (!upgrade || upgrade->units[0].unitID == OBJDEF_ID_NONE) return 0;
    const ObjDef* d = objdef_GetObjDefByID(upgrade->units[0].unitID);
    return d && d->type == OBJDEF_TYPE_BUILDING;
}

uint32_t upgrade_GetChecksum(void) { return up.checksum; }
