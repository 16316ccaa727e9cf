// Object definitions.
//
// objdef.tab is read through the id-indexed table reader: the row callback
// builds one row at a time from the cells it is handed (the header row is
// matched by name, so the file's column order is free) and copies it into
// the table when the row ends. The sound sets are read first, because the
// object rows resolve their sound set ids while they are read. After the
// read, every row that names a builder is entered in that builder's
// can-build list, and the base buildings get their flag bit.
//
// Keyword cells are compared without regard to case; a keyword outside its
// list is reported with the column and the data row, and the field stays 0.
// An empty keyword cell gives no keyword and stays 0 without a report.
#include "shared/data/objdef.h"

#include <strings.h>
#include <cstddef>
#include <cstring>

#include "shared/core/error.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "shared/data/tablecell.h"
#include "shared/data/tablehead.h"
#include "shared/data/tabletext.h"

namespace {

// Column ids of objdef.tab; there is no column 10.
enum : int32_t {
    // These ids are the column numbers that ReadCell switches on. They start at 1, and the header
    // list below ends with id 0 and a null name.
    COL_ID = 1,
    COL_NAME,
    COL_TYPE,
    COL_RFUNC,
    COL_MOVFUNC,
    COL_AIFUNC,
    COL_CDFUNC,
    COL_SOFTRADIUS,
    COL_HARDRADIUS,
    COL_NETWORK = 11,
    COL_HPS,
    COL_SPEED,
    COL_RACE,
    COL_CLASS,
    COL_LEVEL,
    COL_FACTION,
    COL_AURA,
    COL_SHIELD,
    COL_LOS,
    COL_MOVETYPE,
    COL_MANA,
    COL_RANK,
    COL_MODEL,
    COL_SOUNDSET,
    COL_SCALE,
    COL_PRIMARY,
    COL_SECONDARY,
    COL_ARMOR,
    COL_INV1,
    COL_INV2,
    COL_INV3,
    COL_INV4,
    COL_SPECIAL1,
    COL_SPECIAL2,
    COL_SPECIAL3,
    COL_SPECIAL4,
    COL_SPECIAL5,
    COL_SPECIAL6,
    COL_COST,
    COL_BUILDTIME,
    COL_DEP1,
    COL_DEP2,
    COL_DEP3,
    COL_DEP4,
    COL_BUILDER,
    COL_AGGRO,
    COL_VAR01,
    COL_VAR02,
    COL_VAR03,
    COL_VAR04,
    COL_BASESPLAT,
    COL_SHADOWSPLAT,
    COL_SEEINVIS,
    COL_DETECTTRAPS,
    COL_DISARMTRAPS,
    COL_SETTRAPS,
    COL_NOCOLLISION,
    COL_KNIGHT,
    COL_DOESNTLEVEL,
    COL_BLOCKSAIR,
    // The six auto-cast ids must stay consecutive and in this order, because ReadCell turns the
    // distance from COL_AUTO1 into a bit shift.
    COL_AUTO1,
    COL_AUTO2,
    COL_AUTO3,
    COL_AUTO4,
    COL_AUTO5,
    COL_AUTO6,
    COL_WIDTH,
    COL_HEIGHT,
    COL_FLOATS,
    COL_TILESET,
    COL_CONSTVID,
    COL_SPAWN,
    COL_MOUNT,
    COL_CONSTEFFECT1,
    COL_CONSTEFFECT2,
    COL_GBLOCK,
    COL_SPLATSIZE,
    COL_ICON,
    COL_INVENTORY,
    COL_IMMUNESTUN,
    COL_IMMUNEMEZ,
    COL_IMMUNECHARM,
    COL_IMMUNEFEAR,
    COL_TURNRATE,
    COL_HIDDEN1,
    COL_HIDDEN2,
    COL_HIDDEN3,
    COL_HIDDEN4,
    COL_TEXTID,
    COL_ADDITIVESPLAT,
    COL_DESTRUCTEFFECT,
    COL_REPAIREFFECT,
};

// Ties the header text of each column to its id. The order of entries carries no meaning, as
// Special 1 standing before Aura shows, but the spelling must match the header row of the table.
const FileHeader objdefHeader[] = {
    {COL_ID, "Item ID"},
    {COL_NAME, "Name"},
    {COL_TYPE, "Item Type Name"},
    {COL_RFUNC, "Render Function"},
    {COL_MOVFUNC, "Movement Function"},
    {COL_AIFUNC, "AI Function"},
    {COL_CDFUNC, "CD Function"},
    {COL_SOFTRADIUS, "Collision Soft Radius"},
    {COL_HARDRADIUS, "Collision Hard Radius"},
    {COL_NETWORK, "Network Propagate"},
    {COL_HPS, "Hit Points"},
    {COL_SPEED, "Speed"},
    {COL_RACE, "Race Name"},
    {COL_CLASS, "Class Name"},
    {COL_LEVEL, "Level"},
    {COL_FACTION, "Mega Faction Name"},
    {COL_SPECIAL1, "Special 1 Mega ID"},
    {COL_AURA, "Aura Mega ID"},
    {COL_SHIELD, "Shield"},
    {COL_LOS, "LOS"},
    {COL_MOVETYPE, "Movement Type"},
    {COL_MANA, "Mana"},
    {COL_RANK, "Rank"},
    {COL_MODEL, "Model ID"},
    {COL_SOUNDSET, "Sound Set ID"},
    {COL_SCALE, "Scale"},
    {COL_PRIMARY, "Primary Slot Mega ID"},
    {COL_SECONDARY, "Secondary Slot Mega ID"},
    {COL_ARMOR, "Base Armor Slot Mega ID"},
    {COL_INV1, "Inventory 1 Slot ID"},
    {COL_INV2, "Inventory 2 Slot ID"},
    {COL_INV3, "Inventory 3 Slot ID"},
    {COL_INV4, "Inventory 4 Slot ID"},
    {COL_SPECIAL2, "Special 2 Mega ID"},
    {COL_SPECIAL3, "Special 3 Mega ID"},
    {COL_SPECIAL4, "Special 4 Mega ID"},
    {COL_SPECIAL5, "Special 5 Mega ID"},
    {COL_SPECIAL6, "Special 6 Mega ID"},
    {COL_COST, "Cost"},
    {COL_BUILDTIME, "Building Time"},
    {COL_DEP1, "Dependency1"},
    {COL_DEP2, "Dependency2"},
    {COL_DEP3, "Dependency3"},
    {COL_DEP4, "Dependency4"},
    {COL_BUILDER, "Builder Unit"},
    {COL_AGGRO, "Aggro Radius"},
    {COL_VAR01, "Var01"},
    {COL_VAR02, "Var02"},
    {COL_VAR03, "Var03"},
    {COL_VAR04, "Var04"},
    {COL_BASESPLAT, "Base Splat Name"},
    {COL_SHADOWSPLAT, "Shadow Splat Name"},
    {COL_SEEINVIS, "See Invisible"},
    {COL_DETECTTRAPS, "Detect Traps"},
    {COL_DISARMTRAPS, "Disarm Traps"},
    {COL_SETTRAPS, "Set Traps"},
    {COL_NOCOLLISION, "No Collision"},
    {COL_KNIGHT, "Knight Unit ID"},
    {COL_DOESNTLEVEL, "Doesn't Level"},
    {COL_BLOCKSAIR, "Blocks Air Units"},
    {COL_AUTO1, "Special 1 Auto cast"},
    {COL_AUTO2, "Special 2 Auto cast"},
    {COL_AUTO3, "Special 3 Auto cast"},
    {COL_AUTO4, "Special 4 Auto cast"},
    {COL_AUTO5, "Special 5 Auto cast"},
    {COL_AUTO6, "Special 6 Auto cast"},
    {COL_WIDTH, "Width"},
    {COL_HEIGHT, "Height"},
    {COL_FLOATS, "Floats on water"},
    {COL_TILESET, "Tile set name"},
    {COL_CONSTVID, "Construction Visual ID"},
    {COL_SPAWN, "Spawn on Death ID"},
    {COL_MOUNT, "Mount ID"},
    {COL_CONSTEFFECT1, "Construction Effect 1"},
    {COL_CONSTEFFECT2, "Construction Effect 2"},
    {COL_GBLOCK, "Gblock Type Name"},
    {COL_SPLATSIZE, "Don't increase splat size"},
    {COL_ICON, "Icon Name"},
    {COL_INVENTORY, "Has Inventory"},
    {COL_IMMUNESTUN, "Immunity: Stun"},
    {COL_IMMUNEMEZ, "Immunity: Mez"},
    {COL_IMMUNECHARM, "Immunity: Charm"},
    {COL_IMMUNEFEAR, "Immunity: Fear"},
    {COL_TURNRATE, "Turn Rate"},
    {COL_HIDDEN1, "Special 1 Hidden"},
    {COL_HIDDEN2, "Special 2 Hidden"},
    {COL_HIDDEN3, "Special 3 Hidden"},
    {COL_HIDDEN4, "Special 4 Hidden"},
    {COL_TEXTID, "Text ID"},
    {COL_ADDITIVESPLAT, "Additive base splat"},
    {COL_DESTRUCTEFFECT, "Destruction effect 1"},
    {COL_REPAIREFFECT, "Repair effect 1"},
    {0, nullptr},
};
// The 93 entries are 92 columns and the closing null entry. The ids run from 1 to 93 without 10,
// which also makes 92, so a new id without a header entry, or the reverse, shows up when this
// number is updated.
static_assert(sizeof objdefHeader / sizeof objdefHeader[0] == 93, "objdef.tab has 92 columns");

enum : int32_t {
    // These ids start at 0, which is also the id of the closing entry in the list below; only the
    // null name tells that entry from the ID column.
    SCOL_ID,
    SCOL_BASE,
    SCOL_WHAT,
    SCOL_YES,
    SCOL_ENGAGE,
    SCOL_BUILD,
    SCOL_DEATH,
    SCOL_READY,
    SCOL_SPECIAL,
    SCOL_PISSED,
    SCOL_EXTRA2,
    SCOL_EXTRA3,
};

const FileHeader soundSetHeader[] = {
    {SCOL_ID, "Sound Set ID"},
    {SCOL_BASE, "Base Filename"},
    {SCOL_WHAT, "What"},
    {SCOL_YES, "Yes"},
    {SCOL_ENGAGE, "Engage"},
    {SCOL_BUILD, "Build"},
    {SCOL_DEATH, "Death"},
    {SCOL_READY, "Ready"},
    {SCOL_SPECIAL, "Special"},
    {SCOL_PISSED, "Pissed"},
    {SCOL_EXTRA2, "Extra 2"},
    {SCOL_EXTRA3, "Extra 3"},
    {0, nullptr},
};

// In this and the following keyword lists the position is the number stored in the definition, so
// entries may not be reordered. The object type cell is searched from position 1, so "Null" in the
// table is reported as unknown, while objdef_ParseTypeName accepts it and gives 0.
const char* const typeNames[] = {"Null",   "Object", "Building",   "Decoration", "Marker",
                                 "Effect", "Prop",   "Projectile", "Wall"};
// Searched from 0, so "None" is a valid cell here and stores 0 without a report.
const char* const gblockNames[] = {"None",     "Troop",      "Knight", "Kest",   "Monster",
                                   "Building", "Decoration", "Marker", "Effect", "Weapon"};
// The null at 0 holds the place of "no keyword": "Troop" is 1 and "Monster" is 4.
const char* const unitTypeNames[] = {nullptr, "Troop", "Knight", "Kest", "Monster"};
const char* const moveTypeNames[] = {nullptr, "Ground", "Air"};
const char* const tileSetNames[] = {"None", "Forest", "Desert", "Snow", "Blighted"};
const char* const factionNames[] = {nullptr, "Jevra Tessmund", "Vosen Quorath", "Quelmoor", "Unaligned", "Test"};
// The declared size makes too many names a compile error; too few would leave null entries, which
// FindKeyword passes over.
const char* const raceNames[RACE_COUNT] = {
    "None",   "Human",    "Barbarian", "Sjarene", "High Elf", "Wood Elf", "Dark Elf", "Troll",  "Ogre",
    "Rhissa", "Halfling", "Gnome",     "Dwarf",   "Zhurr",    "Dragon",   "Cyclops",  "Kobold", "Gnoll",
    "Wisp",   "Thaskvol", "Imp",       "Orc",     "Goblin",   "Half Elf", "Skeleton", "Pudrask"};
// "Siege" stands at 16 and "Harvester" at 17, after the fifteen classes whose display texts
// objdef_GetClassName finds by adding the number to a base id.
const char* const classNames[CHARCLASS_COUNT] = {
    "None",    "Bard",   "Quarnvald", "Cleric",        "Druid",  "Enchanter", "Magician", "Monk",  "Necromancer",
    "Paladin", "Ranger", "Rogue",     "Vorzen Thrask", "Shaman", "Warrior",   "Wizard",   "Siege", "Harvester"};
const char* const attackTypeNames[] = {"None", "Elemental", "Magical", "Poison / Disease", "Pierce", "Crush", "Slash"};
const char* const sexNames[] = {"It", "Male", "Female"};

// Display text ids of the mega factions 0..5.
const int factionTextIDs[] = {TEXT_FACTION_NONE_ID,     TEXT_FACTION_JEVRA_TESSMUND_ID, TEXT_FACTION_VOSSAN_QUORATH_ID,
                              TEXT_FACTION_QUELMOOR_ID, TEXT_FACTION_UNALIGNED_ID,      TEXT_FACTION_TEST_ID};

// Indexed by race number, 1 to 13. Each entry ends in a blank, so objdef_BuildKestName can join
// the parts without adding separators.
const char* const kestRaceAbbrev[] = {nullptr, "Hum ", "Bar ", "Sja ", "Hie ", "Elf ", "Def ",
                                      "Trl ",  "Ogr ", "Rhx ", "Hfl ", "Gnm ", "Dwf ", "Zhr "};
// Indexed by class number, 1 to 17, with the same trailing blank.
const char* const kestClassAbbrev[] = {nullptr, "Brd ", "Qvd ", "Clr ", "Dru ", "Enc ", "Mag ", "Mnk ", "Nec ",
                                       "Pal ",  "Rng ", "Rog ", "Vrz ", "Shm ", "War ", "Wiz ", "Sie ", "Har "};

// The definitions that get OBJDEF_BASE_BUILDING after reading.
const int32_t baseBuildingIDs[] = {OBJDEF_ID_RALLYHALL,  OBJDEF_ID_ASSEMBLY_HALL,      OBJDEF_ID_STRONGHOLD,
                                   OBJDEF_ID_VOSSAN_DEN, OBJDEF_ID_QUELMOOR_LONGHOUSE, OBJDEF_ID_JEVRAN_INN};

// All changing state of the module. objdef_Init and objdef_Shutdown clear it as a whole, so
// anything that owns memory must be freed before that.
struct ObjDefState {
    int initialised;
    // Multiplies the speeds read from the table and those set through objdef_ChangeDef, so it must
    // be set before the definitions are read.
    float speedScale;
    // Kept in table units; objdef_GetSpeedLimit applies the scale.
    float speedLimit;
    FLTable defs;
    FLTable soundSets;
    // Handed to the reader only with the object definitions; the sound set read passes null
    // instead.
    uint32_t checksum;
    ObjDef row;  // the row under construction
    SoundSet soundRow;
    // Each name function has its own buffer, so an unknown type and an unknown race can be shown
    // in one message. A second unknown value of the same sort overwrites the first text.
    char typeBuffer[64];
    char raceBuffer[64];
    char classBuffer[64];
    char factionBuffer[64];
    char sexBuffer[64];
    char kestBuffer[32];
    char changeBuffer[256];
};

ObjDefState objdef;

// The index of text in names[first..count-1] compared without regard to
// case, or -1.
int FindKeyword(const char* const* names, int first, int count, const char* text) {
    // The result is the position in the whole list and not the distance from first: "Air" in
    // moveTypeNames gives 2 although the search begins at 1. Null entries are skipped before the
    // comparison, which can't take them.
    for (int i = first; i < count; i++)
        if (names[i] && strcasecmp(names[i], text) == 0) return i;
    return -1;
}

// A keyword cell: stores the keyword's number, or reports it and stores 0.
void ReadKeyword(int32_t* field, const char* const* names, int first, int count, const char* text, const char* what,
                 int column, int row) {
    *field = 0;
    if (!text || !*text) return;
    int value = FindKeyword(names, first, count, text);
    if (value >= 0) {
        *field = value;
        return;
    }
    REPORT(ERROR_LEVEL_ERROR, "objdef_ReadFileCB(): Unknown %s %s ( %s, row %i )", what, text,
           file_GetHeaderName(objdefHeader, column), row);
}

// Bits are only added here and a 0 cell clears nothing, so the row must begin with attrib at 0.
// Any number other than 0 counts as set.
void ReadFlag(uint32_t bit, const char* text) {
    if (tablecell_Int(text) != 0) objdef.row.attrib |= bit;
}

// A dependency of 383 means none and is kept as 0.
int32_t ReadDependency(const char* text) {
    // Both 383 and 0 end up as 0, so later code needs one test for "no dependency". The builder
    // column does not pass through here and keeps its 383.
    int32_t id = tablecell_Int(text);
    return id == OBJDEF_ID_NONE ? 0 : id;
}

// The field must hold 64 bytes, since that capacity is fixed here and not passed in. "None" in any
// case becomes an empty name. The text must not be null, because it goes straight into the
// comparison.
void ReadSplatName(char* field, const char* text) {
    if (strcasecmp(text, "None") == 0)
        field[0] = 0;
    else
        tablecell_Text(field, 64, text);
}

// The result points into the sound set table, and definitions store it, so the sound sets must
// stay loaded and in place as long as the definitions are used.
const SoundSet* FindSoundSet(int id) { return (const SoundSet*)tablecell_Lookup(objdef.soundSets, id); }

// Stores one cell in the row under construction and touches no table. The text is never null here,
// because objdef_ReadFileCB replaces null with an empty string.
void ReadCell(int row, int column, const char* text) {
    ObjDef& d = objdef.row;
    switch (column) {
    case COL_ID: d.id = tablecell_Int(text); break;
    case COL_NAME: tablecell_Text(d.name, sizeof d.name, text); break;
    case COL_TYPE: ReadKeyword(&d.type, typeNames, 1, 9, text, "object type", column, row); break;
    case COL_RFUNC: tablecell_Text(d.rfunc, sizeof d.rfunc, text); break;
    case COL_MOVFUNC: tablecell_Text(d.movfunc, sizeof d.movfunc, text); break;
    case COL_AIFUNC: tablecell_Text(d.aifunc, sizeof d.aifunc, text); break;
    case COL_CDFUNC: tablecell_Text(d.cdfunc, sizeof d.cdfunc, text); break;
    case COL_SOFTRADIUS: d.softradius = tablecell_Float(text); break;
    case COL_HARDRADIUS: d.hardradius = tablecell_Float(text); break;
    case COL_NETWORK: ReadFlag(OBJDEF_NETWORK_PROPAGATE, text); break;
    case COL_HPS: d.hps = tablecell_Int(text); break;
    case COL_SPEED:
        // With the default scale of 0.03 a cell of 10 is stored as 0.3. The fixed-point twin is
        // made from the scaled value, so the two describe the same speed.
        d.speed = tablecell_Float(text) * objdef.speedScale;
        d.speedFixed = tablecell_Fixed(d.speed);
        break;
    case COL_RACE: ReadKeyword(&d.race, raceNames, 0, RACE_COUNT, text, "race", column, row); break;
    case COL_CLASS: ReadKeyword(&d.charclass, classNames, 0, CHARCLASS_COUNT, text, "class", column, row); break;
    case COL_LEVEL: d.level = tablecell_Int(text); break;
    case COL_FACTION:
        // The faction has been spelled two ways; both name faction 2.
        if (text && strcasecmp(text, "Vossan Quorath") == 0)
            d.mega_faction = MEGAFACTION_VOSSAN_QUORATH;
        else
            ReadKeyword(&d.mega_faction, factionNames, 1, 6, text, "mega faction", column, row);
        break;
    case COL_SPECIAL1: d.specialMegaID[0] = tablecell_Int(text); break;
    case COL_SPECIAL2: d.specialMegaID[1] = tablecell_Int(text); break;
    case COL_SPECIAL3: d.specialMegaID[2] = tablecell_Int(text); break;
    case COL_SPECIAL4: d.specialMegaID[3] = tablecell_Int(text); break;
    case COL_SPECIAL5: d.specialMegaID[4] = tablecell_Int(text); break;
    case COL_SPECIAL6: d.specialMegaID[5] = tablecell_Int(text); break;
    case COL_AURA: d.AuraMegaID = tablecell_Int(text); break;
    case COL_SHIELD: d.shield = tablecell_Int(text); break;
    case COL_LOS: d.los = tablecell_Int(text); break;
    case COL_MOVETYPE: ReadKeyword(&d.movetype, moveTypeNames, 1, 3, text, "movement type", column, row); break;
    case COL_MANA: d.mana = tablecell_Int(text); break;
    case COL_RANK: ReadKeyword(&d.unit_type, unitTypeNames, 1, 5, text, "unit type", column, row); break;
    case COL_MODEL: d.modelID = tablecell_Int(text); break;
    case COL_SOUNDSET: {
        int32_t id = tablecell_Int(text);
        d.soundset = nullptr;
        // With no sound sets loaded the pointer stays null and nothing is reported, so a tool can
        // read the definitions alone. Once there are sets, an unknown id is reported and also
        // leaves null.
        if (objdef.soundSets.count > 0) {
            d.soundset = FindSoundSet(id);
            if (!d.soundset) {
                REPORT(ERROR_LEVEL_WARNING, "objdef_ReadFileCB(): Unable to find Sound Set %i for ObjDef %i", id, d.id);
            }
        }
        break;
    }
    case COL_SCALE: d.scale = tablecell_Float(text); break;
    case COL_PRIMARY: d.PrimarySlotMegaID = tablecell_Int(text); break;
    case COL_SECONDARY: d.SecondarySlotMegaID = tablecell_Int(text); break;
    case COL_ARMOR: d.ArmorSlotMegaID = tablecell_Int(text); break;
    case COL_INV1: d.InventorySlotID[0] = tablecell_Int(text); break;
    case COL_INV2: d.InventorySlotID[1] = tablecell_Int(text); break;
    case COL_INV3: d.InventorySlotID[2] = tablecell_Int(text); break;
    case COL_INV4: d.InventorySlotID[3] = tablecell_Int(text); break;
    case COL_COST: d.cost = tablecell_Int(text); break;
    case COL_BUILDTIME: {
        float time = tablecell_Float(text);
        // Converting a float outside the range of int32_t is undefined, so large values are pinned
        // to the limits first. The upper test uses >= because 2147483647 has no exact float and
        // rounds to 2147483648. Values in range lose their fraction: 12.7 becomes 12.
        d.buildingTime = time >= 2147483647.0f ? INT32_MAX : time <= -2147483648.0f ? INT32_MIN : (int32_t)time;
        break;
    }
    case COL_DEP1: d.dependency1 = ReadDependency(text); break;
    case COL_DEP2: d.dependency2 = ReadDependency(text); break;
    case COL_DEP3: d.dependency3 = ReadDependency(text); break;
    case COL_DEP4: d.dependency4 = ReadDependency(text); break;
    // Kept as written, including 383 for "no builder", which objdef_PreprocessDefs looks for.
    case COL_BUILDER: d.builderUnit = tablecell_Int(text); break;
    case COL_AGGRO: d.aggroradius = tablecell_Int(text); break;
    // The four variables are kept both as float and as fixed point, made from the same cell so
    // that the two forms agree.
    case COL_VAR01:
        d.var01 = tablecell_Float(text);
        d.var01Fixed = tablecell_Fixed(d.var01);
        break;
    case COL_VAR02:
        d.var02 = tablecell_Float(text);
        d.var02Fixed = tablecell_Fixed(d.var02);
        break;
    case COL_VAR03:
        d.var03 = tablecell_Float(text);
        d.var03Fixed = tablecell_Fixed(d.var03);
        break;
    case COL_VAR04:
        d.var04 = tablecell_Float(text);
        d.var04Fixed = tablecell_Fixed(d.var04);
        break;
    case COL_BASESPLAT: ReadSplatName(d.BaseSplatName, text); break;
    case COL_SHADOWSPLAT: ReadSplatName(d.ShadowSplatName, text); break;
    case COL_SEEINVIS: ReadFlag(OBJDEF_SEE_INVISIBLE, text); break;
    case COL_DETECTTRAPS: ReadFlag(OBJDEF_DETECT_TRAPS, text); break;
    case COL_DISARMTRAPS: ReadFlag(OBJDEF_DISARM_TRAPS, text); break;
    case COL_SETTRAPS: ReadFlag(OBJDEF_SET_TRAPS, text); break;
    case COL_NOCOLLISION: ReadFlag(OBJDEF_NO_COLLISION, text); break;
    case COL_KNIGHT: d.knightUnitID = tablecell_Int(text); break;
    case COL_DOESNTLEVEL: ReadFlag(OBJDEF_DOESNT_LEVEL, text); break;
    case COL_BLOCKSAIR: ReadFlag(OBJDEF_BLOCKS_AIR, text); break;
    case COL_AUTO1:
    case COL_AUTO2:
    case COL_AUTO3:
    case COL_AUTO4:
    case COL_AUTO5:
    // The third auto-cast column is 2 past the first and so sets the first bit shifted left by 2.
    // This needs six adjacent bits in attrib, starting at OBJDEF_SPECIAL1_AUTOCAST.
    case COL_AUTO6: ReadFlag(OBJDEF_SPECIAL1_AUTOCAST << (column - COL_AUTO1), text); break;
    case COL_WIDTH: d.width = tablecell_Int(text); break;
    case COL_HEIGHT: d.height = tablecell_Int(text); break;
    case COL_FLOATS: ReadFlag(OBJDEF_FLOATS, text); break;
    case COL_TILESET: ReadKeyword(&d.tile_set, tileSetNames, 0, 5, text, "tile set", column, row); break;
    case COL_CONSTVID: d.constructionVID = tablecell_Int(text); break;
    case COL_SPAWN: d.spawnonDeathID = tablecell_Int(text); break;
    case COL_MOUNT: d.mountID = tablecell_Int(text); break;
    case COL_CONSTEFFECT1: d.constructionEffect1 = tablecell_Int(text); break;
    case COL_CONSTEFFECT2: d.constructionEffect2 = tablecell_Int(text); break;
    case COL_GBLOCK: ReadKeyword(&d.gblocktype, gblockNames, 0, 10, text, "gblock type", column, row); break;
    case COL_SPLATSIZE: ReadFlag(OBJDEF_FIXED_SPLAT_SIZE, text); break;
    case COL_ICON: tablecell_Text(d.iconname, sizeof d.iconname, text); break;
    case COL_INVENTORY: ReadFlag(OBJDEF_HAS_INVENTORY, text); break;
    case COL_IMMUNESTUN: ReadFlag(OBJDEF_IMMUNE_STUN, text); break;
    case COL_IMMUNEMEZ: ReadFlag(OBJDEF_IMMUNE_MEZ, text); break;
    case COL_IMMUNECHARM: ReadFlag(OBJDEF_IMMUNE_CHARM, text); break;
    case COL_IMMUNEFEAR: ReadFlag(OBJDEF_IMMUNE_FEAR, text); break;
    case COL_TURNRATE: d.turnRate = tablecell_Float(text); break;
    // The hidden flags are named one by one, so unlike the auto-cast flags their bits need not be
    // adjacent.
    case COL_HIDDEN1: ReadFlag(OBJDEF_SPECIAL1_HIDDEN, text); break;
    case COL_HIDDEN2: ReadFlag(OBJDEF_SPECIAL2_HIDDEN, text); break;
    case COL_HIDDEN3: ReadFlag(OBJDEF_SPECIAL3_HIDDEN, text); break;
    case COL_HIDDEN4: ReadFlag(OBJDEF_SPECIAL4_HIDDEN, text); break;
    case COL_TEXTID: d.textID = tablecell_Int(text); break;
    case COL_ADDITIVESPLAT: ReadFlag(OBJDEF_ADDITIVE_SPLAT, text); break;
    case COL_DESTRUCTEFFECT: d.destructionEffect1 = tablecell_Int(text); break;
    case COL_REPAIREFFECT: d.repairEffect1 = tablecell_Int(text); break;
    default: break;
    }
}

// The row callback for objdef.tab. tablehead_HandleEvent gets each call first and returns non-zero
// for those it deals with itself; what is left is a plain cell for ReadCell. The result is 1 on
// every path.
int objdef_ReadFileCB(int row, int column, const char* text) {
    // Built once and kept between reads. That works because it holds the addresses of members of
    // the static state, which stay the same when objdef_Init clears their contents.
    static const TableHead head = {"objdef_ReadFileCB", &objdef.row, sizeof objdef.row, &objdef.defs, nullptr, 1};
    if (tablehead_HandleEvent(head, row, column, text)) return 1;
    ReadCell(row, column, text ? text : "");
    return 1;
}

// Works like objdef_ReadFileCB, but with its own row and table, so the two reads share no row
// data. Columns outside the switch are ignored.
int objdef_ReadSoundSetCB(int row, int column, const char* text) {
    static const TableHead head = {"objdef_ReadSoundSetCB", &objdef.soundRow, sizeof objdef.soundRow,
                                   &objdef.soundSets,       nullptr,          1};
    SoundSet& s = objdef.soundRow;
    if (tablehead_HandleEvent(head, row, column, text)) return 1;
    switch (column) {
    case SCOL_ID: s.id = tablecell_Int(text); return 1;
    case SCOL_BASE: tablecell_Text(s.baseName, sizeof s.baseName, text); return 1;
    case SCOL_WHAT: s.what = tablecell_Int(text); return 1;
    case SCOL_YES: s.yes = tablecell_Int(text); return 1;
    case SCOL_ENGAGE: s.engage = tablecell_Int(text); return 1;
    case SCOL_BUILD: s.build = tablecell_Int(text); return 1;
    case SCOL_DEATH: s.death = tablecell_Int(text); return 1;
    case SCOL_READY: s.ready = tablecell_Int(text); return 1;
    case SCOL_SPECIAL: s.special = tablecell_Int(text); return 1;
    case SCOL_PISSED: s.pissed = tablecell_Int(text); return 1;
    case SCOL_EXTRA2: s.extra2 = tablecell_Int(text); return 1;
    case SCOL_EXTRA3: s.extra3 = tablecell_Int(text); return 1;
    default: return 1;
    }
}

// Enters every row with a builder in its builder's can-build list and marks
// the base buildings.
void objdef_PreprocessDefs(void) {
    // Runs after the whole table is read, because a builder may stand below the rows that name it.
    // It must run once for a set of rows: a second pass would enter each of them again.
    int count = objdef.defs.count;
    for (int i = 0; i < count; i++) {
        ObjDef* d = (ObjDef*)objdef.defs.rows + i;
        if (d->builderUnit == OBJDEF_ID_NONE) continue;
        ObjDef* builder = objdef_GetObjDefByID(d->builderUnit);
        // An id that leads to no row costs only the list entry; the definition itself stays
        // usable.
        if (!builder) {
            REPORT(ERROR_LEVEL_WARNING, "objdef_PreprocessDefs(): %s, unable to find builder (%i)", d->name,
                   d->builderUnit);
        } else if (builder->canbuildnum >= OBJDEF_CANBUILD_MAX) {
            // The list has a fixed size, so a row that finds it full is left out. The report names
            // the builder, whose list is full, and not the row that was dropped.
            REPORT(ERROR_LEVEL_WARNING, "objdef_PreprocessDefs(): Canbuild list blown on object %s", builder->name);
        } else {
            // Stores a pointer to the row itself, so the table must not move or be freed while
            // these lists are in use. Entries keep the order of the table.
            builder->canbuild[builder->canbuildnum++] = d;
        }
    }
    for (int32_t id : baseBuildingIDs) {
        ObjDef* d = objdef_GetObjDefByID(id);
        // An id that the table lacks is passed over without a report, so a small table without
        // these buildings still loads.
        if (d) d->attrib |= OBJDEF_BASE_BUILDING;
    }
}

}  // namespace

// Calling it again is a full restart: the old tables are freed and every ObjDef or SoundSet
// pointer handed out before is dead. Null settings give a scale of 0.03 and a limit of 100. The
// result is 1 in all cases.
int objdef_Init(const ObjDefSettings* settings) {
    if (objdef.initialised) objdef_Shutdown();
    memset(&objdef, 0, sizeof objdef);
    objdef.speedScale = settings ? settings->speedScale : 0.03f;
    objdef.speedLimit = settings ? settings->speedLimit : 100.0f;
    objdef.initialised = 1;
    return 1;
}

int objdef_Shutdown(void) {
    if (!objdef.initialised) return 0;
    // The tables go before the memset, which would otherwise wipe the only pointers to their rows.
    // The result is 0 whether or not there was anything to shut down.
    file_FreeTable(&objdef.defs);
    file_FreeTable(&objdef.soundSets);
    memset(&objdef, 0, sizeof objdef);
    return 0;
}

int objdef_IsInitialized(void) { return objdef.initialised; }

namespace {

// Turns the reader's result, where 0 is success, into 1 for success and 0 for failure. Only
// results 1 and 2 have a report here. Call it before ReadDefs, or the definitions get null sound
// sets.
int ReadSoundSets(const TableText& text) {
    int result = tabletext_ReadIndexed(text, &objdef.soundSets, sizeof(SoundSet), "SoundSets", soundSetHeader,
                                       objdef_ReadSoundSetCB, nullptr);
    if (result == 1) {
        REPORT(ERROR_LEVEL_ERROR, "objdef_ReadSoundSetFile(): Unable to open file %s", text.name);
    } else if (result == 2) {
        REPORT(ERROR_LEVEL_ERROR, "objdef_ReadSoundSetFile(): Malloc fail on file_ParseTextFileMalloc");
    }
    return result == 0;
}

// objdef_Init must have run first, since until then the speed scale is 0 and each speed would be
// read as 0. A failed read returns before the second pass, so builder lists are made only from a
// table that was read with success.
int ReadDefs(const TableText& text) {
    int result = tabletext_ReadIndexed(text, &objdef.defs, sizeof(ObjDef), "ObjDef", objdefHeader, objdef_ReadFileCB,
                                       &objdef.checksum);
    if (result == 1) {
        REPORT(ERROR_LEVEL_ERROR, "objdef_ReadFile(): Unable to open file %s", text.name);
    } else if (result == 2) {
        REPORT(ERROR_LEVEL_ERROR, "objdef_ReadFile(): Malloc fail on file_ParseTextFileMalloc");
    }
    if (result != 0) return 0;
    objdef_PreprocessDefs();
    return 1;
}

}  // namespace

// The path and text forms meet in the same helper; a path is passed as a TableText that has a name
// but no text.
int objdef_ReadSoundSetFile(const char* path) { return ReadSoundSets({path, nullptr, 0}); }
int objdef_ReadSoundSetText(const TableText& text) { return ReadSoundSets(text); }
int objdef_ReadFile(const char* path) { return ReadDefs({path, nullptr, 0}); }
int objdef_ReadText(const TableText& text) { return ReadDefs(text); }

// Null for an id that is not found, which callers must test. The pointer leads to the row in the
// table and not to a copy, so writes through it change the definition for everyone, and it dies
// with objdef_Shutdown.
ObjDef* objdef_GetObjDefByID(int id) { return (ObjDef*)tablecell_Lookup(objdef.defs, id); }

ObjDef* objdef_GetObjDefByIndex(int index) { return (ObjDef*)file_GetEntryByIndex(index, &objdef.defs); }

int objdef_GetCount(void) { return objdef.defs.rows ? objdef.defs.count : 0; }

// A linear search without regard to case; if two rows share a name, the first in table order wins.
// For repeated lookups the id is the better key.
ObjDef* objdef_GetObjDefByName(const char* name) {
    if (!name || !objdef.defs.rows) return nullptr;
    for (int i = 0; i < objdef.defs.count; i++) {
        ObjDef* d = (ObjDef*)objdef.defs.rows + i;
        if (strcasecmp(d->name, name) == 0) return d;
    }
    return nullptr;
}

// Gives a text and not null for an unknown id, so the result can go straight into a message. It
// can't be used to test whether an id exists.
const char* objdef_GetNameByID(int id) {
    const ObjDef* d = objdef_GetObjDefByID(id);
    return d ? d->name : "Unkown ObjDef ID";
}

const SoundSet* objdef_GetSoundSetByID(int id) { return FindSoundSet(id); }

int objdef_GetSoundSetCount(void) { return objdef.soundSets.rows ? objdef.soundSets.count : 0; }

// Brings the limit to the same scale as ObjDef::speed: the defaults give 100 * 0.03 = 3.
float objdef_GetSpeedLimit(void) { return objdef.speedLimit * objdef.speedScale; }

float objdef_GetSpeedScale(void) { return objdef.speedScale; }

uint32_t objdef_GetChecksum(void) { return objdef.checksum; }

// For a number outside the list the text lies in a shared buffer and lasts until the next such
// call, so copy it if it must be kept.
const char* objdef_GetTypeName(int type) {
    if (type >= 0 && type <= OBJDEF_TYPE_WALL) return typeNames[type];
    str_SafeSprintf(objdef.typeBuffer, sizeof objdef.typeBuffer, "Unknown Objdef Type (%i)", type);
    return objdef.typeBuffer;
}

int objdef_ParseTypeName(const char* text) {
    if (!text) return -1;
    // The search stops after the entry at OBJDEF_TYPE_EFFECT, so the type names beyond it give -1,
    // as do unknown text and null. The table reader searches the full list.
    return FindKeyword(typeNames, 0, OBJDEF_TYPE_EFFECT + 1, text);
}

// These are display texts, not the keywords of raceNames. Race 0 gives an empty string, and the
// text ids must follow the race numbers without a gap because they are formed by adding the number
// to the base id.
const char* objdef_GetRaceName(int race) {
    if (race == 0) return "";
    if (race > 0 && race < RACE_COUNT) return text_GetText(TEXT_RACE_BASE_ID + race);
    str_SafeSprintf(objdef.raceBuffer, sizeof objdef.raceBuffer, "Unknown Race (%i)", race);
    return objdef.raceBuffer;
}

const char* objdef_GetClassName(int charclass) {
    if (charclass == 0) return "";
    // Only classes 1 to 15 have consecutive text ids; the two after them have ids of their own. A
    // class added to classNames needs a case here too, or it is shown as unknown.
    if (charclass >= 1 && charclass <= 15) return text_GetText(TEXT_CLASS_BASE_ID + charclass);
    if (charclass == CHARCLASS_SIEGE) return text_GetText(TEXT_CLASS_SIEGE_ID);
    if (charclass == CHARCLASS_HARVESTER) return text_GetText(TEXT_CLASS_HARVESTER_ID);
    str_SafeSprintf(objdef.classBuffer, sizeof objdef.classBuffer, "Unkown Class (%i)", charclass);
    return objdef.classBuffer;
}

const char* objdef_GetMegaFactionName(int faction) {
    // Faction 0 has a display text of its own, unlike race 0 and class 0, which give an empty
    // string. The upper bound must stay within factionTextIDs.
    if (faction >= 0 && faction <= MEGAFACTION_TEST) return text_GetText(factionTextIDs[faction]);
    str_SafeSprintf(objdef.factionBuffer, sizeof objdef.factionBuffer, "Unknown Megafaction (%i)", faction);
    return objdef.factionBuffer;
}

const char* objdef_GetSexName(int sex) {
    // The sex number indexes sexNames directly, so the three constants must keep the order of that
    // list.
    if (sex >= SEX_IT && sex <= SEX_FEMALE) return sexNames[sex];
    str_SafeSprintf(objdef.sexBuffer, sizeof objdef.sexBuffer, "Unknown Sex (%i)", sex);
    return objdef.sexBuffer;
}

// The numbers a and b serve only to mark the place in the report. "None" is a known keyword and
// passes without one, but an empty or null text is reported, unlike an empty cell in ReadKeyword.
// On failure the result is ATTACKTYPE_NONE.
int objdef_ParseAttackType(int a, int b, const char* text) {
    int value = text ? FindKeyword(attackTypeNames, 0, 7, text) : -1;
    if (value >= 0) return value;
    REPORT(ERROR_LEVEL_ERROR, "objdef_ReadFileCB(): Unknown attack type %s ( %i, %i )", text ? text : "", a, b);
    return ATTACKTYPE_NONE;
}

// Joins the parts in a fixed order: race 1, class 14 and male give "Kest Hum War M". An illegal
// part is reported and left out while the rest is still built, so an illegal race gives "Kest War
// M". The result lies in one shared buffer that the next call overwrites.
const char* objdef_BuildKestName(int race, int charclass, int sex) {
    char* name = objdef.kestBuffer;
    str_SafeCopy(name, "Kest ", sizeof objdef.kestBuffer);
    if (race >= 1 && race <= 13)
        str_SafeCat(name, kestRaceAbbrev[race], sizeof objdef.kestBuffer);
    else
        REPORT(ERROR_LEVEL_ERROR, "objdef_BuildKestName(): Illegal Kest Race");
    if (charclass >= 1 && charclass <= 17)
        str_SafeCat(name, kestClassAbbrev[charclass], sizeof objdef.kestBuffer);
    else
        REPORT(ERROR_LEVEL_ERROR, "objdef_BuildKestName(): Illegal Kest Class");
    if (sex == SEX_MALE)
        str_SafeCat(name, "M", sizeof objdef.kestBuffer);
    else if (sex == SEX_FEMALE)
        str_SafeCat(name, "F", sizeof objdef.kestBuffer);
    else
        REPORT(ERROR_LEVEL_ERROR, "objdef_BuildKestName(): Illegal Kest Sex");
    return name;
}

// ---------------------------------------------------------------------------
// Field editing.

namespace {

// Decides how objdef_ChangeDef reads the value and whether it writes at all; the last two kinds
// only choose the answer text.
enum ChangeKind { CHANGE_TEXT, CHANGE_INT, CHANGE_FLOAT, CHANGE_SPEED, CHANGE_UNSUPPORTED, CHANGE_RETIRED };

struct ChangeField {
    const char* name;
    ChangeKind kind;
    // Distance of the field from the start of ObjDef. It is 0 and unused for the kinds that write
    // nothing.
    size_t offset;
    int size;  // text fields: capacity
};

// The field name serves both as the parameter text and for the offset, so the two can't drift
// apart. The capacity comes from the member itself and follows a change of its size.
#define CF_TEXT(f) \
    { #f, CHANGE_TEXT, offsetof(ObjDef, f), (int)sizeof(ObjDef::f) }
// The member must be 4 bytes wide, because an int32_t is copied over it.
#define CF_INT(f) \
    { #f, CHANGE_INT, offsetof(ObjDef, f), 0 }
// Takes the name separately for array elements, whose parameter is spelled with the index, as in
// "specialMegaID[0]".
#define CF_INTN(n, f) \
    { n, CHANGE_INT, offsetof(ObjDef, f), 0 }
#define CF_FLOAT(f) \
    { #f, CHANGE_FLOAT, offsetof(ObjDef, f), 0 }

// The parameters that objdef_ChangeDef knows; one that is missing here is answered as unknown.
// Names are compared without regard to case. A new field must use the macro that fits its type,
// since the kind alone decides how many bytes are written and in which form.
const ChangeField changeFields[] = {
    CF_TEXT(name),
    CF_TEXT(iconname),
    CF_TEXT(cdfunc),
    CF_TEXT(aifunc),
    CF_TEXT(movfunc),
    CF_TEXT(rfunc),
    CF_TEXT(BaseSplatName),
    CF_TEXT(ShadowSplatName),
    CF_INT(type),
    CF_INT(attrib),
    CF_INT(modelID),
    CF_INT(gblocktype),
    CF_INT(race),
    CF_INT(charclass),
    CF_INT(level),
    CF_INT(width),
    CF_INT(height),
    CF_INT(mega_faction),
    CF_INT(movetype),
    CF_INT(unit_type),
    CF_INT(tile_set),
    CF_INT(los),
    CF_INT(aggroradius),
    CF_INTN("specialMegaID[0]", specialMegaID[0]),
    CF_INTN("specialMegaID[1]", specialMegaID[1]),
    CF_INTN("specialMegaID[2]", specialMegaID[2]),
    CF_INTN("specialMegaID[3]", specialMegaID[3]),
    CF_INTN("specialMegaID[4]", specialMegaID[4]),
    CF_INTN("specialMegaID[5]", specialMegaID[5]),
    CF_INT(AuraMegaID),
    CF_INT(PrimarySlotMegaID),
    CF_INT(SecondarySlotMegaID),
    CF_INT(ArmorSlotMegaID),
    CF_INTN("InventorySlotID[0]", InventorySlotID[0]),
    CF_INTN("InventorySlotID[1]", InventorySlotID[1]),
    CF_INTN("InventorySlotID[2]", InventorySlotID[2]),
    CF_INTN("InventorySlotID[3]", InventorySlotID[3]),
    CF_INT(cost),
    CF_INT(buildingTime),
    CF_INT(dependency1),
    CF_INT(dependency2),
    CF_INT(dependency3),
    CF_INT(dependency4),
    CF_INT(builderUnit),
    CF_INT(constructionEffect1),
    CF_INT(constructionEffect2),
    CF_INT(knightUnitID),
    CF_INT(spawnonDeathID),
    CF_INT(mountID),
    CF_FLOAT(softradius),
    CF_FLOAT(hardradius),
    CF_FLOAT(scale),
    CF_FLOAT(var01),
    CF_FLOAT(var02),
    CF_FLOAT(var03),
    CF_FLOAT(var04),
    {"speed", CHANGE_SPEED, offsetof(ObjDef, speed), 0},
    {"soundset", CHANGE_UNSUPPORTED, 0, 0},
    {"canbuild[0]", CHANGE_UNSUPPORTED, 0, 0},
    {"canbuild[1]", CHANGE_UNSUPPORTED, 0, 0},
    {"canbuild[2]", CHANGE_UNSUPPORTED, 0, 0},
    {"canbuild[3]", CHANGE_UNSUPPORTED, 0, 0},
    {"canbuildnum", CHANGE_UNSUPPORTED, 0, 0},
    {"constructionVID", CHANGE_UNSUPPORTED, 0, 0},
    {"shield", CHANGE_RETIRED, 0, 0},
    {"mana", CHANGE_RETIRED, 0, 0},
    {"hps", CHANGE_RETIRED, 0, 0},
};

#undef CF_TEXT
#undef CF_INT
#undef CF_INTN
#undef CF_FLOAT

// Each entry is one line of help, fetched by its position through objdef_GetChangeDefHelp. The
// text is written by hand, so a change to changeFields has to be repeated here.
const char* const changeDefHelp[] = {
    "ChangeDef <id> <param> <value>",
    "param: name,iconnamne,type,attrib,modelID,gblocktype,level,softradius,hardradius,width,height,speed,",
    "scale,movetype,los,aggroradius,cost,buildingTime,constructionEffect1,constructionEffect2,var01,",
    "var02,var03,var04,BaseSplatName,ShadowSplatName,knightUnitID,spawnonDeathID,mountID",
    "cdfunc,aifunc,movfunc,rfunc,race,charclass,mega_faction,unit_type,tile_set,",
    "specialMegaID[6],AuraMegaID,PrimarySlotMegaID,SecondarySlotMegaID,ArmorSlotMegaID,InventorySlotID[4],",
    "dependency1,dependency2,dependency3,dependency4,builderUnit",
};

}  // namespace

// Changes one field of a loaded definition in place and returns a sentence for the user, both on
// success and on failure. The change lasts until the table is freed; nothing is written back to
// the file. The answer lies in a shared buffer that the next call overwrites.
const char* objdef_ChangeDef(int id, const char* parameter, const char* value) {
    char* out = objdef.changeBuffer;
    const int size = sizeof objdef.changeBuffer;
    // Null arguments become empty text. An empty parameter matches no field and ends in the
    // "Unknown parameter" answer; an empty value is passed on like any other.
    if (!parameter) parameter = "";
    if (!value) value = "";
    ObjDef* d = objdef_GetObjDefByID(id);
    if (!d) {
        str_SafeSprintf(out, size, "Unable to find def ID %i", id);
        return out;
    }
    for (const ChangeField& f : changeFields) {
        if (strcasecmp(f.name, parameter) != 0) continue;
        uint8_t* field = (uint8_t*)d + f.offset;
        switch (f.kind) {
        case CHANGE_TEXT:
            // The copy is bounded by the capacity of the field, while the answer repeats the value
            // as it was typed. A long value can therefore appear longer in the answer than it is
            // in the field.
            str_SafeCopy((char*)field, value, f.size);
            str_SafeSprintf(out, size, "Changing %s to %s for ID %i", parameter, value, id);
            break;
        case CHANGE_INT: {
            // Keyword fields take their number here and not the word: race Barbarian is set with
            // 2, its position in raceNames.
            int32_t v = tablecell_Int(value);
            // The field is reached as raw bytes at an offset, and memcpy writes it without
            // treating those bytes as another type.
            memcpy(field, &v, sizeof v);
            str_SafeSprintf(out, size, "Changing %s to %i for ID %i", parameter, v, id);
            break;
        }
        case CHANGE_FLOAT: {
            float v = tablecell_Float(value);
            memcpy(field, &v, sizeof v);
            str_SafeSprintf(out, size, "Changing %s to %0.2f for ID %i", parameter, v, id);
            break;
        }
        case CHANGE_SPEED: {
            float v = tablecell_Float(value);
            // The user types the speed in table units and the same scale as in the table read is
            // applied. With the default scale, 10 is stored as 0.3 while the answer shows 10.00.
            d->speed = v * objdef.speedScale;
            str_SafeSprintf(out, size, "Changing %s to %0.2f for ID %i", parameter, v, id);
            break;
        }
        // These fields are known by name, so the user is told that they can't be changed and not
        // that they don't exist. The sound set and can-build entries are pointers into tables,
        // which a typed number can't replace directly.
        case CHANGE_UNSUPPORTED:
            str_SafeSprintf(out, size, "Changing %s parameter is not currently supported", parameter);
            break;
        case CHANGE_RETIRED: str_SafeSprintf(out, size, "Parameter %s is no longer supported", parameter); break;
        }
        // The first matching name ends the search, so a name entered twice would only ever use its
        // first entry.
        return out;
    }
    str_SafeSprintf(out, size, "Unknown parameter %s", parameter);
    return out;
}

const char* objdef_GetChangeDefHelp(int line) {
    // The size is cast to int to keep the comparison signed. With seven lines, 0 to 6 give help
    // and 7 gives "bad paramstring", which a caller can use as the end mark when it prints line
    // after line.
    if (line >= 0 && line < (int)(sizeof changeDefHelp / sizeof changeDefHelp[0])) return changeDefHelp[line];
    return "bad paramstring";
}
