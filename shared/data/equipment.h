// Equipment: weapons, armour and carried items (equipment.tab), the mega
// equipment rows that give a slot its item per rank (megaequipment.tab),
// and what a carried item looks like (visualitem.tab).
#pragma once
#include <cstdint>
#include "shared/data/builtinids.h"
#include "shared/data/tabletext.h"

// Damage and armour values are kept in this order.
enum DamageIndex : int {
    DAMAGE_PIERCE = 0,
    DAMAGE_SLASH = 1,
    DAMAGE_CRUSH = 2,
    DAMAGE_MAGICAL = 3,
    DAMAGE_ELEMENTAL = 4,
    DAMAGE_POISON = 5,
    DAMAGE_KINDS = 6,
};

enum WeaponType : int32_t {
    WEAPON_NULL = 0,
    WEAPON_1HS = 1,
    WEAPON_2HS = 2,
    WEAPON_1HB = 3,
    WEAPON_2HB = 4,
    WEAPON_1HP = 5,
    WEAPON_HTH = 6,
    WEAPON_RANGED = 7,
};

enum : uint32_t {
    EQUIP_ATTACK_GROUND = 0x1,
    EQUIP_ATTACK_AIR = 0x2,
    EQUIP_SLOT_PRIMARY = 0x1,
    EQUIP_SLOT_SECONDARY = 0x2,
    EQUIP_SLOT_ARMOR = 0x4,
    EQUIP_SLOT_INVENTORY = 0x8,
    EQUIP_SLOT_UPGRADE = 0x10,
    EQUIP_USE_BUILDING = 0x8000,  // bits 0..14: hero classes 1..15
    EQUIP_USE_RANDOM_LIST = 0x10000,
};

// One row of equipment.tab; an item instance is a heap copy of a row.
struct Equipment {
    int32_t id;
    char name[128];
    char iconName[64];
    char cursorName[64];
    int32_t weaponType;
    float damage[DAMAGE_KINDS];
    float armor[DAMAGE_KINDS];
    float attackSpeed;
    float range;
    float hp;
    float mana;
    float stamina;
    int32_t procSpellID;
    int32_t procPercentage;
    int32_t permSpellID;
    int32_t activateSpellID;
    int32_t charges;
    uint32_t finderTeams;  // item instances: bit t once a unit of team t picked it up
    uint32_t attackFlags;
    uint32_t slotFlags;
    uint32_t useFlags;
    int32_t visualItemID;
    int32_t sourceParticleID;
    int32_t targetParticleID;
    int32_t textID;
};

struct MegaEquipment {
    int32_t id;
    char name[128];
    int32_t rankID[4];
};

struct VisualItem {
    int32_t id;
    char name[128];
    int32_t modelID, particleID, animationID;
    int32_t modelID2, particleID2, animationID2;
};

int equipment_Init(void);
// The same from the three tables' texts (megaequipment, equipment,
// visualitem); see TableText.
int equipment_InitText(const TableText& mega, const TableText& equipment, const TableText& visual);
int equipment_Shutdown(void);

Equipment* equipment_GetEquipmentByID(int id);
VisualItem* equipment_GetVisualItemByID(int id);
MegaEquipment* equipment_GetMegaEquipmentByID(int id);
Equipment* equipment_GetEquipmentByName(const char* name);
int equipment_GetEquipmentCount(void);
int equipment_GetMegaCount(void);
int equipment_GetVisualItemCount(void);
Equipment* equipment_GetEquipmentByIndex(int index);
MegaEquipment* equipment_GetMegaByIndex(int index);
VisualItem* equipment_GetVisualItemByIndex(int index);
// out[0] the mega row, out[1..4] the items of ranks 1..4 (null where missing).
void equipment_GetMegaEquipment(void* out[5], int megaID);

Equipment* equipment_CreateItem(int id);
void equipment_FreeItem(Equipment* item);
int equipment_GetRandomItemID(void);
int equipment_GetRandomItemCount(void);
int equipment_GetRandomItemAt(int index);
int equipment_HasEffects(const Equipment* row);
