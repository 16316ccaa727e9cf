// The build tree: per mega faction, the 13 building slots of the command
// panel with the units each building trains and the upgrades it
// researches, and the table of faction equivalents.
#pragma once
#include <cstdint>

struct ObjDef;
struct Upgrade;

constexpr int BUILDTREE_FACTIONS = 5;
constexpr int BUILDTREE_SLOTS = 13;  // per faction
constexpr int BUILDTREE_UNITS = 3;
constexpr int BUILDTREE_COLUMNS = 3;
constexpr int BUILDTREE_LEVELS = 3;
constexpr int BUILDTREE_EQUIVALENTS = 30;

struct BuildTreeUnit {
    int32_t id;
    ObjDef* def;
};

struct BuildTreeUpgrade {
    int32_t id;
    Upgrade* upgrade;
};

struct BuildTreeSlot {
    int32_t buildingID;  // 0: empty slot
    ObjDef* building;
    BuildTreeUnit unitList[BUILDTREE_UNITS];
    int32_t unitCount;
    BuildTreeUpgrade upgradeColumns[BUILDTREE_COLUMNS][BUILDTREE_LEVELS];
    int32_t columnDepth[BUILDTREE_COLUMNS];
    int32_t columnCount;
    int32_t hotkey;
};

int buildtree_Init(void);
int buildtree_Shutdown(void);
// The first of the faction's 13 consecutive slots, or null outside 0..4.
BuildTreeSlot* buildtree_GetFactionSlots(int faction);
int buildtree_GetFactionEquivalent(int id, int faction);
// The equivalence table's entry, 0 outside it.
int buildtree_GetEquivalentEntry(int faction, int column);
