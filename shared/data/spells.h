// Spells (Spells.tab) and mega spells (megaspells.tab): a mega spell names
// the spells of ranks 1 to 4 of one ability.
#pragma once
#include <cstdint>
#include "shared/data/builtinids.h"
#include "shared/data/tabletext.h"

// Bits of Spell::targetFlags and Spell::effectFlags.
enum : uint32_t {
    SPELL_TARGET_GROUND = 0x1,
    SPELL_TARGET_AIR = 0x2,
    SPELL_AUTO_CAST = 0x2,
    SPELL_FORCE_FIRE = 0x4,
    SPELL_INVISIBLE_BUFF = 0x8,
    SPELL_LEAVE_EFFECT = 0x10,
    SPELL_COMBAT_ONLY = 0x20,
    SPELL_DAMAGE_FRIENDLY = 0x40,
    SPELL_DEAD_TARGETS_ONLY = 0x100,
    SPELL_PET_TARGETS_ONLY = 0x200,
    SPELL_EFFECTS_BUILDINGS = 0x400,
    SPELL_MEZ = 0x1000000,
    SPELL_STUN = 0x2000000,
    SPELL_INVIS = 0x4000000,
    SPELL_FEIGN_DEATH = 0x8000000,
    SPELL_FEAR = 0x10000000,
    SPELL_CHARM = 0x20000000,
};

// One row of Spells.tab. Damage, armour and modifier run pierce, slash,
// crush, magical, elemental, poison.
struct Spell {
    int32_t id;
    int32_t procSpellID;
    int32_t procPercentage;
    char name[128];
    char casterSound[64];
    char targetSound[64];
    float duration;
    int32_t typeID;
    int32_t targetID;
    int32_t manaCost;
    int32_t staminaCost;
    float castTime;
    float recastTime;
    float onsetTime;
    float range;
    float radius;
    int32_t damageShield;
    int32_t hps;
    float hpRegen;
    int32_t mana;
    float manaRegen;
    int32_t stamina;
    float staminaRegen;
    float attackSpeed;
    float moveSpeed;
    float dispelMagic;
    float damage[6];
    float armor[6];
    float modifier[6];
    uint32_t targetFlags;
    uint32_t effectFlags;
    char buttonName[64];
    int32_t casterParticleID;
    int32_t targetParticleID;
    float targetEffectTime;
    int32_t casterVisual;
    int32_t targetVisual;
    int32_t petUnitID;
    int32_t textID;
    float var01, var02, var03, var04;
};

struct MegaSpell {
    int32_t id;
    char name[128];
    int32_t rankID[4];
};

int spells_Init(void);
// The same from the two tables' texts (megaspells, Spells); see TableText.
int spells_InitText(const TableText& mega, const TableText& spells);
int spells_Shutdown(void);

Spell* spells_GetSpellByID(int id);
MegaSpell* spells_GetMegaSpellByID(int id);
Spell* spells_GetSpellByName(const char* name);
int spells_GetSpellCount(void);
int spells_GetMegaSpellCount(void);
Spell* spells_GetSpellByIndex(int index);
MegaSpell* spells_GetMegaSpellByIndex(int index);
// The empty spell (named "None"), or null when the table has none.
const Spell* spells_GetNoneSpell(void);
// out[0] the mega row, out[1..4] the spells of ranks 1..4; null for a rank
// that names no row or names the empty spell.
void spells_GetMegaSpell(void* out[5], int megaID);
MegaSpell* spells_FindMegaSpellOf(int spellID);
const char* spells_GetButtonFileName(const Spell* spell);
uint32_t spells_GetChecksum(void);
uint32_t spells_GetMegaChecksum(void);
