// Upgrades researched in buildings (upgrades.tab).
#pragma once
#include <cstdint>
#include "shared/data/builtinids.h"
#include "shared/data/tabletext.h"

struct UpgradeDependency {
    int32_t buildingID;
    int32_t upgradeID;
};

// A unit whose equipment the upgrade replaces.
struct UpgradeUnit {
    int32_t unitID;
    int32_t equipment1;
    int32_t equipment2;
};

struct Upgrade {
    int32_t id;
    char name[64];
    char iconName[64];
    int32_t researchBuilding;  // 383: none
    int32_t researchCost;
    int32_t researchTime;
    UpgradeDependency dependencies[4];
    UpgradeUnit units[8];
    int32_t textID;
    int32_t buildPos;  // build tree: slot in bits 0-7, column 8-15, level 16-23
};

int upgrade_Init(void);
// The same from the table's text; see TableText.
int upgrade_InitText(const TableText& text);
int upgrade_Shutdown(void);
int upgrade_IsInitialized(void);
Upgrade* upgrade_GetUpgradeByID(int id);
int upgrade_GetCount(void);
Upgrade* upgrade_GetUpgradeByIndex(int index);
int upgrade_UpgradesBuilding(const Upgrade* upgrade);
uint32_t upgrade_GetChecksum(void);
