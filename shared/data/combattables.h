// Combat tables: per-level factors of hit points, mana and stamina
// (level.tab), and the per-class table that the start-up never loads.
#pragma once
#include <cstdint>
#include "shared/core/file.h"
#include "shared/data/tabletext.h"

constexpr int COMBAT_LEVELS = 31;   // levels 0..30
constexpr int COMBAT_CLASSES = 18;  // classes 0..17

struct CombatLevel {
    int32_t level;
    float hitPoints;
    float mana;
    float stamina;
    float weaponFactor[7];   // by WeaponType 1..7
    float armorModifier[6];  // slashing, crushing, piercing, elemental, magical, poison
};

struct CombatClass {
    int32_t charclass;
    float hitPoints;
    float mana;
    float weaponFactor[7];
    float armorModifier[6];
};

int combattables_ReadFile(void);
// The same from the level table's text; see TableText.
int combattables_ReadText(const TableText& text);
int combattables_Shutdown(void);
int combattables_ReadTabFile(const char* path, const FileHeader* header, FileTableCallback callback);
// Reads a per-class table into a newly allocated class table; nothing at
// start-up calls it.
int combattables_ReadClassFile(const char* path);
int combattables_ReadClassText(const TableText& text);
int combattables_ReadClassTableCB(int row, int column, const char* text);
void combattables_SetLevelRow(const CombatLevel* row);
void combattables_SetClassRow(const CombatClass* row);
// The level row, or null when level.tab has not been read or the level is outside 0..30.
const CombatLevel* combattables_GetLevel(int level);
const CombatClass* combattables_GetClass(int charclass);
float combattables_GetClassFactor(int charclass, int weaponType);
float combattables_GetLevelFactor(int level, int weaponType);
float combattables_GetClassModifier(int charclass, int damageKind);
float combattables_GetLevelModifier(int level, int damageKind);
uint32_t combattables_GetChecksum(void);
