// Build tree.
//
// Which building sits in which panel slot, with which hot key, is fixed
// here; which units and upgrades hang under a building comes from the
// object definitions (their builder) and the upgrade rows (their research
// building and first upgrade dependency). Positions are written back into
// the rows' buildPos so the panel can find a row's place directly.
#include "shared/data/buildtree.h"

#include <cstring>

#include "shared/core/error.h"
#include "shared/data/objdef.h"
#include "shared/data/upgrade.h"

namespace {

// Builds the panel's tree of buildings, units and upgrades for each faction. buildtree_Init clears
// the state, then places buildings, units and upgrades in that order, because the later steps look
// for slots whose building was found. The slots keep pointers to the object and upgrade rows, and
// each placed row's buildPos records its place in return. Object definitions and upgrades must
// therefore be loaded first, and the tree built again if their rows move. A separate table
// translates an object to its counterpart in another faction.
struct BuiltInSlot {
    int32_t id;
    char hotkey;
};

// Factions 1..3, slots 0..12; factions 0 and 4 have no buildings.
const BuiltInSlot builtInSlots[3][BUILDTREE_SLOTS] = {
    {{44, 'R'},
     {45, 'G'},
     {52, 'P'},
     {54, 'S'},
     {46, 'T'},
     {56, 'K'},
     {50, 'L'},
     {53, 'B'},
     {51, 'H'},
     {57, 'D'},
     {0, 0},
     {0, 0},
     {1226, 'I'}},
    {{61, 'A'},
     {60, 'D'},
     {64, 'H'},
     {69, 'E'},
     {58, 'T'},
     {63, 'Y'},
     {59, 'S'},
     {66, 'W'},
     {68, 'C'},
     {65, 'L'},
     {67, 'R'},
     {71, 'N'},
     {1224, 'I'}},
    {{72, 'S'},
     {74, 'O'},
     {78, 'P'},
     {79, 'T'},
     {73, 'B'},
     {75, 'A'},
     {76, 'M'},
     {77, 'U'},
     {80, 'G'},
     {81, 'F'},
     {83, 'N'},
     {82, 'H'},
     {1225, 'I'}},
};

// The entries of one column take the same role in each faction.
const int32_t builtInEquivalents[BUILDTREE_FACTIONS][BUILDTREE_EQUIVALENTS] = {
    {},
    {44, 45, 46, 52, 54, 50, 48, 53, 51, 56, 57, 57, 133, 21, 22, 23, 25, 24, 20, 27, 29, 130, 31, 26, 129, 28, 30},
    {61, 60, 64, 58, 69, 66, 65, 59, 63, 68, 67, 71, 134, 35, 36, 37, 32, 34, 33, 131, 41, 70, 42, 38, 766, 39, 40},
    {72, 74, 75, 76, 73, 78, 79, 80, 81, 77, 82, 83, 132, 10, 11, 16, 18, 12, 8, 13, 13, 126, 14, 15, 127, 17, 128},
    {},
};

// The slots form one flat array, indexed by faction * BUILDTREE_SLOTS + slot: with 13 slots,
// faction 2 slot 3 is index 29.
constexpr int SLOT_COUNT = BUILDTREE_FACTIONS * BUILDTREE_SLOTS;

struct BuildTreeState {
    int initialised;
    BuildTreeSlot slots[SLOT_COUNT];
    int32_t equivalents[BUILDTREE_FACTIONS][BUILDTREE_EQUIVALENTS];
};

BuildTreeState bt;

int DependencyCount(const ObjDef* d) {
    return (d->dependency1 != 0) + (d->dependency2 != 0) + (d->dependency3 != 0) + (d->dependency4 != 0);
}

// Packs the slot index into the low byte and the list position above it: slot 29, position 2 gives
// 29 + 512 = 541. Call it again whenever an entry moves.
void SetUnitPos(BuildTreeSlot& slot, int slotIndex, int position) {
    ObjDef* d = slot.unitList[position].def;
    if (d) d->buildPos = slotIndex | position << 8;
}

void PlaceBuildings(void) {
    for (int faction = 1; faction <= 3; faction++)
        for (int s = 0; s < BUILDTREE_SLOTS; s++) {
            BuildTreeSlot& slot = bt.slots[faction * BUILDTREE_SLOTS + s];
            slot.buildingID = builtInSlots[faction - 1][s].id;
            slot.hotkey = builtInSlots[faction - 1][s].hotkey;
        }
    for (int i = 0; i < SLOT_COUNT; i++) {
        BuildTreeSlot& slot = bt.slots[i];
        // An id of 0 marks an empty slot, which includes all those of factions 0 and 4.
        if (slot.buildingID == 0) continue;
        slot.building = objdef_GetObjDefByID(slot.buildingID);
        if (slot.building) {
            // A building's buildPos is the bare slot index, with nothing packed above it.
            slot.building->buildPos = i;
        } else {
            REPORT(ERROR_LEVEL_ERROR, "buildtree_Init(): Unable to find building ObjDefId %i.", slot.buildingID);
        }
    }
}

// Slots whose object definition was not found are passed over, so callers can use the slot's
// building pointer freely. Returns -1 when nothing matches.
int FindSlotOfBuilding(int32_t id) {
    for (int i = 0; i < SLOT_COUNT; i++)
        if (bt.slots[i].building && bt.slots[i].buildingID == id) return i;
    return -1;
}

// Hangs each object that names a builder under that building. Those that are not units, have no
// matching slot or meet a full list are reported and skipped.
void PlaceUnits(void) {
    int count = objdef_GetCount();
    for (int n = 0; n < count; n++) {
        ObjDef* d = objdef_GetObjDefByIndex(n);
        if (!d || d->builderUnit == OBJDEF_ID_NONE) continue;
        if (d->type != OBJDEF_TYPE_OBJECT) {
            REPORT(ERROR_LEVEL_WARNING, "buildtree_ResetSet(): Object %s has a builder, but it is not a unit", d->name);
            continue;
        }
        int s = FindSlotOfBuilding(d->builderUnit);
        if (s < 0) {
            REPORT(ERROR_LEVEL_WARNING, "buildtree_Init(): Unable to find builderunit for %s", d->name);
            continue;
        }
        BuildTreeSlot& slot = bt.slots[s];
        if (slot.unitCount >= BUILDTREE_UNITS) {
            REPORT(ERROR_LEVEL_WARNING, "buildtree_Init(): BuildUnit list blown for %s", slot.building->name);
            continue;
        }
        // The unit is appended first and then moved forward by swaps, an insertion sort done as
        // the units arrive.
        int p = slot.unitCount++;
        slot.unitList[p] = {d->id, d};
        SetUnitPos(slot, s, p);
        // Harvesters lead the list; otherwise fewer prerequisites come first.
        while (p > 0) {
            const ObjDef* before = slot.unitList[p - 1].def;
            // Equal counts do not swap, so such units keep the order of their definitions. With
            // counts 0 and 2 in the list, a new unit with 1 passes the 2 and stops behind the 0. A
            // harvester moves on to the front whatever its count.
            bool ahead = builtinids_IsHarvester(d->id) || (before && DependencyCount(d) < DependencyCount(before));
            if (!ahead) break;
            BuildTreeUnit moved = slot.unitList[p];
            slot.unitList[p] = slot.unitList[p - 1];
            slot.unitList[p - 1] = moved;
            // Both units have changed places, so both rows' buildPos must be written again.
            SetUnitPos(slot, s, p);
            SetUnitPos(slot, s, p - 1);
            p--;
        }
    }
}

// Each column starts with an upgrade that needs no other, and its dependents are stacked below it.
// Only the first dependency decides the place.
void PlaceUpgrades(void) {
    int count = upgrade_GetCount();
    // Pass 0: upgrades that need no other upgrade open a column.
    for (int n = 0; n < count; n++) {
        Upgrade* u = upgrade_GetUpgradeByIndex(n);
        if (!u || u->id == UPGRADE_ID_NONE || u->dependencies[0].upgradeID != UPGRADE_ID_NONE) continue;
        bool placed = false;
        for (int s = 0; s < SLOT_COUNT; s++) {
            BuildTreeSlot& slot = bt.slots[s];
            if (!slot.building || slot.buildingID != u->researchBuilding) continue;
            if (slot.columnCount >= BUILDTREE_COLUMNS) {
                REPORT(ERROR_LEVEL_WARNING, "buildtree_Init(): BuildUpgrade list blown for %s", slot.building->name);
                continue;
            }
            int c = slot.columnCount++;
            slot.upgradeColumns[c][0] = {u->id, u};
            slot.columnDepth[c] = 1;
            // No level is packed because a column's opening upgrade sits at level 0.
            u->buildPos = s | c << 8;
            placed = true;
        }
        if (!placed && u->researchBuilding != OBJDEF_ID_NONE) {
            REPORT(ERROR_LEVEL_WARNING, "buildtree_Init(): Unable to find building for upgrade %s (ID %i?)", u->name,
                   u->researchBuilding);
        }
    }
    // Passes 1 and 2: an upgrade goes under the one it depends on.
    for (int pass = 1; pass < BUILDTREE_LEVELS; pass++)
        for (int n = 0; n < count; n++) {
            Upgrade* u = upgrade_GetUpgradeByIndex(n);
            if (!u || u->id == UPGRADE_ID_NONE || u->dependencies[0].upgradeID == UPGRADE_ID_NONE) continue;
            for (int s = 0; s < SLOT_COUNT; s++) {
                BuildTreeSlot& slot = bt.slots[s];
                if (!slot.building) continue;
                for (int c = 0; c < slot.columnCount; c++) {
                    // Each pass looks for the parent exactly one level above its own number. The
                    // parent alone decides the column; the upgrade's own research building is not
                    // consulted.
                    if (slot.upgradeColumns[c][pass - 1].id != u->dependencies[0].upgradeID) continue;
                    if (slot.columnDepth[c] >= BUILDTREE_LEVELS) {
                        REPORT(ERROR_LEVEL_WARNING, "buildtree_Init(): BuildUpgrade depth blown for %s",
                               slot.building->name);
                        continue;
                    }
                    // The new entry takes the next free level, which need not equal the pass. If B
                    // and C both depend on A at level 0, pass 1 puts B at level 1 and C at level
                    // 2.
                    int level = slot.columnDepth[c]++;
                    slot.upgradeColumns[c][level] = {u->id, u};
                    // Slot 29, column 2, level 1 packs to 29 + 512 + 65536 = 66077. If the parent
                    // stands in several columns, the last placement stays in buildPos.
                    u->buildPos = s | c << 8 | level << 16;
                }
            }
        }
}

}  // namespace

// Missing object definitions or upgrades only bring warnings, and the build goes on. Returns the
// number of slots per faction.
int buildtree_Init(void) {
    memset(&bt, 0, sizeof bt);
    bt.initialised = 1;
    if (!objdef_IsInitialized())
        REPORT(ERROR_LEVEL_WARNING, "buildtree_Init(): ObjDef not initialized, there will be no buildtree");
    if (!upgrade_IsInitialized())
        REPORT(ERROR_LEVEL_WARNING, "buildtree_Init(): Upgrades not initialized, there will be no upgrades");
    PlaceBuildings();
    PlaceUnits();
    PlaceUpgrades();
    memcpy(bt.equivalents, builtInEquivalents, sizeof bt.equivalents);
    return BUILDTREE_SLOTS;
}

int buildtree_Shutdown(void) {
    memset(&bt, 0, sizeof bt);
    return 0;
}

// Points into the live table, whose contents buildtree_Init and buildtree_Shutdown wipe.
BuildTreeSlot* buildtree_GetFactionSlots(int faction) {
    if (faction < 0 || faction >= BUILDTREE_FACTIONS) return nullptr;
    return &bt.slots[faction * BUILDTREE_SLOTS];
}

// Finds the id's column in its own faction's row and reads that column in the other's: 45 of
// faction 1 is in column 1, so faction 3 gives 74. An unknown object, or one not in the table,
// comes back unchanged.
int buildtree_GetFactionEquivalent(int id, int faction) {
    const ObjDef* d = objdef_GetObjDefByID(id);
    if (!d) return id;
    int own = d->mega_faction;
    if (own < 0 || own >= BUILDTREE_FACTIONS) return id;
    for (int c = 0; c < BUILDTREE_EQUIVALENTS; c++) {
        // The first matching column wins. In faction 1, 57 fills columns 10 and 11, so for faction
        // 2 it gives 67 and not 71, while 71 translates back to 57. Zeros are padding and never
        // match.
        if (bt.equivalents[own][c] == 0 || bt.equivalents[own][c] != id) continue;
        // Gives 0 for a faction out of range, and also for factions 0 and 4, whose rows are empty.
        return faction >= 0 && faction < BUILDTREE_FACTIONS ? bt.equivalents[faction][c] : 0;
    }
    return id;
}

int buildtree_GetEquivalentEntry(int faction, int column) {
    if (faction < 0 || faction >= BUILDTREE_FACTIONS || column < 0 || column >= BUILDTREE_EQUIVALENTS) return 0;
    return bt.equivalents[faction][column];
}
