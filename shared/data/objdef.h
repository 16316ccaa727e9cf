// Object definitions: objdef.tab (one row per kind of game object) and the
// sound set table soundcommandbindings.tab, read once at start-up and kept
// for the whole run. Every game object keeps a pointer to its row.
#pragma once
#include <cstdint>
#include "shared/core/file.h"
#include "shared/data/builtinids.h"
#include "shared/data/tabletext.h"

// Object kinds (column "Item Type Name").
enum ObjDefType : int32_t {
    OBJDEF_TYPE_NULL = 0,
    OBJDEF_TYPE_OBJECT = 1,  // units
    OBJDEF_TYPE_BUILDING = 2,
    OBJDEF_TYPE_DECORATION = 3,
    OBJDEF_TYPE_MARKER = 4,
    OBJDEF_TYPE_EFFECT = 5,
    OBJDEF_TYPE_PROP = 6,
    OBJDEF_TYPE_PROJECTILE = 7,
    OBJDEF_TYPE_WALL = 8,
};

// Bits of ObjDef::attrib.
enum ObjDefFlags : uint32_t {
    OBJDEF_NO_COLLISION = 0x1,
    OBJDEF_NETWORK_PROPAGATE = 0x2,
    OBJDEF_SPECIAL1_HIDDEN = 0x4,
    OBJDEF_SPECIAL2_HIDDEN = 0x8,
    OBJDEF_SPECIAL3_HIDDEN = 0x10,
    OBJDEF_SPECIAL4_HIDDEN = 0x20,
    OBJDEF_FIXED_SPLAT_SIZE = 0x40,
    OBJDEF_BASE_BUILDING = 0x80,  // set after reading on 44, 61, 72, 1224, 1225, 1226
    OBJDEF_SEE_INVISIBLE = 0x100,
    OBJDEF_DETECT_TRAPS = 0x200,
    OBJDEF_DISARM_TRAPS = 0x400,
    OBJDEF_SET_TRAPS = 0x800,
    OBJDEF_DOESNT_LEVEL = 0x1000,
    OBJDEF_BLOCKS_AIR = 0x2000,
    OBJDEF_FLOATS = 0x4000,
    OBJDEF_SPECIAL1_AUTOCAST = 0x10000,  // specials 2..6 follow, one bit each
    OBJDEF_HAS_INVENTORY = 0x1000000,
    OBJDEF_IMMUNE_STUN = 0x2000000,
    OBJDEF_IMMUNE_MEZ = 0x4000000,
    OBJDEF_IMMUNE_CHARM = 0x8000000,
    OBJDEF_IMMUNE_FEAR = 0x10000000,
    OBJDEF_ADDITIVE_SPLAT = 0x20000000,
};

enum GBlockType : int32_t {
    GBLOCK_NONE = 0,
    GBLOCK_TROOP = 1,
    GBLOCK_KNIGHT = 2,
    GBLOCK_KEST = 3,
    GBLOCK_MONSTER = 4,
    GBLOCK_BUILDING = 5,
    GBLOCK_DECORATION = 6,
    GBLOCK_MARKER = 7,
    GBLOCK_EFFECT = 8,
    GBLOCK_WEAPON = 9,
};

// Column "Rank"; the experience kill table has one column per type in this order.
enum UnitType : int32_t {
    UNITTYPE_NONE = 0,
    UNITTYPE_TROOP = 1,
    UNITTYPE_KNIGHT = 2,
    UNITTYPE_KEST = 3,
    UNITTYPE_MONSTER = 4,
};

enum MoveType : int32_t { MOVETYPE_NONE = 0, MOVETYPE_GROUND = 1, MOVETYPE_AIR = 2 };

enum TileSet : int32_t {
    TILESET_NONE = 0,
    TILESET_FOREST = 1,
    TILESET_DESERT = 2,
    TILESET_SNOW = 3,
    TILESET_BLIGHTED = 4
};

enum MegaFaction : int32_t {
    MEGAFACTION_NONE = 0,
    MEGAFACTION_JEVRA_TESSMUND = 1,
    MEGAFACTION_VOSSAN_QUORATH = 2,
    MEGAFACTION_QUELMOOR = 3,
    MEGAFACTION_UNALIGNED = 4,
    MEGAFACTION_TEST = 5,
};

constexpr int RACE_COUNT = 26;       // 0 "None" .. 25 "Pudrask"
constexpr int CHARCLASS_COUNT = 18;  // 0 "None" .. 17 "Harvester"; 1..15 are hero classes
enum : int32_t { CHARCLASS_SIEGE = 16, CHARCLASS_HARVESTER = 17 };

enum AttackType : int32_t {
    ATTACKTYPE_NONE = 0,
    ATTACKTYPE_ELEMENTAL = 1,
    ATTACKTYPE_MAGICAL = 2,
    ATTACKTYPE_POISON = 3,
    ATTACKTYPE_PIERCE = 4,
    ATTACKTYPE_CRUSH = 5,
    ATTACKTYPE_SLASH = 6,
};

enum Sex : int32_t { SEX_IT = 0, SEX_MALE = 1, SEX_FEMALE = 2 };

// One row of soundcommandbindings.tab: how many numbered variants of each
// voice the sound layer may pick from.
struct SoundSet {
    int32_t id;
    char baseName[32];
    int32_t what, yes, engage, build, death, ready, special, pissed, extra2, extra3;
};

constexpr int OBJDEF_CANBUILD_MAX = 4;

// One row of objdef.tab.
struct ObjDef {
    int32_t id;
    char name[32];
    char iconname[64];
    int32_t type;
    uint32_t attrib;
    int32_t modelID;
    int32_t gblocktype;
    char cdfunc[16];
    char aifunc[16];
    char movfunc[16];
    char rfunc[16];
    const SoundSet* soundset;
    int32_t race;
    int32_t charclass;
    int32_t level;
    float softradius;
    float hardradius;
    int32_t width;
    int32_t height;
    float speed;         // column value times the speed scale
    int32_t speedFixed;  // the same in 16.16, truncated
    float scale;
    float turnRate;
    int32_t mega_faction;
    int32_t movetype;
    int32_t unit_type;
    int32_t tile_set;
    int32_t shield;
    int32_t mana;
    int32_t los;
    int32_t aggroradius;
    int32_t hps;
    int32_t specialMegaID[6];
    int32_t AuraMegaID;
    int32_t PrimarySlotMegaID;
    int32_t SecondarySlotMegaID;
    int32_t ArmorSlotMegaID;
    int32_t InventorySlotID[4];
    int32_t cost;
    int32_t buildingTime;
    int32_t dependency1, dependency2, dependency3, dependency4;
    int32_t builderUnit;
    ObjDef* canbuild[OBJDEF_CANBUILD_MAX];
    int32_t canbuildnum;
    int32_t constructionVID;
    int32_t constructionEffect1, constructionEffect2;
    int32_t destructionEffect1;
    int32_t repairEffect1;
    float var01, var02, var03, var04;
    int32_t var01Fixed, var02Fixed, var03Fixed, var04Fixed;
    char BaseSplatName[64];
    char ShadowSplatName[64];
    int32_t knightUnitID;
    int32_t spawnonDeathID;
    int32_t mountID;
    int32_t buildPos;
    int32_t textID;
};

// Start-up settings: the speed scale turns table speeds into cells per frame.
struct ObjDefSettings {
    float speedScale;
    float speedLimit;
};
// The game's settings: every program and test that loads the game's objects uses them.
constexpr ObjDefSettings OBJDEF_GAME_SETTINGS = {0.06f, 50.0f};

int objdef_Init(const ObjDefSettings* settings);  // null: 0.03 and 100.0
int objdef_Shutdown(void);
int objdef_IsInitialized(void);
int objdef_ReadSoundSetFile(const char* path);
int objdef_ReadFile(const char* path);
// The same from the tables' texts; see TableText.
int objdef_ReadSoundSetText(const TableText& text);
int objdef_ReadText(const TableText& text);

ObjDef* objdef_GetObjDefByID(int id);
ObjDef* objdef_GetObjDefByIndex(int index);
int objdef_GetCount(void);
ObjDef* objdef_GetObjDefByName(const char* name);
const char* objdef_GetNameByID(int id);
const SoundSet* objdef_GetSoundSetByID(int id);
int objdef_GetSoundSetCount(void);
float objdef_GetSpeedLimit(void);
float objdef_GetSpeedScale(void);
uint32_t objdef_GetChecksum(void);

const char* objdef_GetTypeName(int type);
int objdef_ParseTypeName(const char* text);
const char* objdef_GetRaceName(int race);
const char* objdef_GetClassName(int charclass);
const char* objdef_GetMegaFactionName(int faction);
const char* objdef_GetSexName(int sex);
int objdef_ParseAttackType(int a, int b, const char* text);
const char* objdef_BuildKestName(int race, int charclass, int sex);

// The "ChangeDef" console command: edits one field of a row.
const char* objdef_ChangeDef(int id, const char* parameter, const char* value);
const char* objdef_GetChangeDefHelp(int line);
