// The numbers the game knows by heart: the ids of the object definitions,
// spells, upgrades and items that code names, and the fixed rule numbers of
// the simulation and the mission clock. Each is named once, here; every data
// set must hold the ids (the demo data's test checks them by these names).
// Factions are the megafactions 1 Jevra Tessmund, 2 Vossan Quorath, 3 Quelmoor.
#pragma once
#include <cstdint>

// ---------------------------------------------------------------- object definitions

// Markers.
constexpr int32_t OBJDEF_ID_MISSION_CAMERA = 43;  // the mission camera; its marker values are not kept
constexpr int32_t OBJDEF_ID_PLAYER_START = 382;   // a team's start position
constexpr int32_t OBJDEF_ID_NONE = 383;           // "no object": no builder, no dependency
constexpr int32_t OBJDEF_ID_RALLY_FLAG = 386;
constexpr int32_t OBJDEF_ID_FORCE_FIRE_MARKER = 410;
constexpr int32_t OBJDEF_ID_EFFECT_MARKER = 550;
constexpr int32_t OBJDEF_ID_START_MARKER = 922;   // where a story mission's kept units come in
constexpr int32_t OBJDEF_ID_SOUND_MARKER = 1123;  // plays its mission sound while in view

// Effects.
constexpr int32_t OBJDEF_ID_CLICK_MARKER = 387;
constexpr int32_t OBJDEF_ID_KNIGHTING_GLOW = 590;
constexpr int32_t OBJDEF_ID_DUST_CLOUD = 1118;  // raised by a building's collapse
constexpr int32_t OBJDEF_ID_LEVEL_UP_BURST = 1271;
constexpr int32_t OBJDEF_ID_CRATER_QUELMOOR = 1403;  // left by a destroyed building, by faction
constexpr int32_t OBJDEF_ID_CRATER_JEVRA_TESSMUND = 1404;
constexpr int32_t OBJDEF_ID_CRATER_VOSSAN_QUORATH = 1405;
constexpr int32_t OBJDEF_ID_COMPANION_EFFECT = 1530;  // never recycled by the effect ring

// Props.
constexpr int32_t OBJDEF_ID_GROUND_ITEM = 971;  // a treasure chest holding one item

// Buildings: each faction's main base (which trains its harvester for
// nothing when finished), its tower and its inn.
constexpr int32_t OBJDEF_ID_RALLYHALL = 44;      // Jevra Tessmund main base
constexpr int32_t OBJDEF_ID_ASSEMBLY_HALL = 61;  // Vossan Quorath main base
constexpr int32_t OBJDEF_ID_STRONGHOLD = 72;     // Quelmoor main base
constexpr int32_t OBJDEF_ID_SENTRY_TOWER = 54;   // Jevra Tessmund
constexpr int32_t OBJDEF_ID_EYE_TOWER = 69;      // Vossan Quorath
constexpr int32_t OBJDEF_ID_BASTION = 73;        // Quelmoor
constexpr int32_t OBJDEF_ID_JEVRAN_INN = 1226;
constexpr int32_t OBJDEF_ID_VOSSAN_DEN = 1224;
constexpr int32_t OBJDEF_ID_QUELMOOR_LONGHOUSE = 1225;
constexpr int32_t OBJDEF_ID_PLAT_MINE = 385;  // a negative plat amount in a map means 10,000
constexpr int32_t OBJDEF_ID_WORKED_PLAT_MINE = 1207;
constexpr int32_t OBJDEF_ID_RUINED_TOWER = 1162;

// Units: harvesters and recruiters by faction, the random Kest a map may
// place for a team's hero, the summoned units a headcount leaves out, and
// the one definition that shows no speed read-out.
constexpr int32_t OBJDEF_ID_MULE_TRAIN = 132;     // Quelmoor harvester
constexpr int32_t OBJDEF_ID_PLAT_CART = 133;      // Jevra Tessmund harvester
constexpr int32_t OBJDEF_ID_THRALL_HAULER = 134;  // Vossan Quorath harvester
constexpr int32_t OBJDEF_ID_DRUMMER = 8;          // Quelmoor recruiter
constexpr int32_t OBJDEF_ID_HERALD = 20;          // Jevra Tessmund recruiter
constexpr int32_t OBJDEF_ID_SLAVER = 33;          // Vossan Quorath recruiter
constexpr int32_t OBJDEF_ID_RANDOM_KEST = 921;
constexpr int32_t OBJDEF_ID_SKELETON_THRALL = 1156;
constexpr int32_t OBJDEF_ID_SPIRIT_WOLF = 1157;
constexpr int32_t OBJDEF_ID_NO_SPEED_DISPLAY = 530;

// The Kests, six a faction, named by race and class.
constexpr int32_t OBJDEF_ID_KEST_HUMAN_PALADIN = 47;  // Jevra Tessmund
constexpr int32_t OBJDEF_ID_KEST_HUMAN_WARRIOR = 214;
constexpr int32_t OBJDEF_ID_KEST_HIGH_ELF_WIZARD = 238;
constexpr int32_t OBJDEF_ID_KEST_DWARF_CLERIC = 270;
constexpr int32_t OBJDEF_ID_KEST_HALFLING_ROGUE = 325;
constexpr int32_t OBJDEF_ID_KEST_GNOME_ENCHANTER = 373;
constexpr int32_t OBJDEF_ID_KEST_DARK_ELF_NECROMANCER = 281;  // Vossan Quorath
constexpr int32_t OBJDEF_ID_KEST_TROLL_SHAMAN = 288;
constexpr int32_t OBJDEF_ID_KEST_OGRE_WARRIOR = 297;
constexpr int32_t OBJDEF_ID_KEST_DARK_ELF_VORZEN_THRASK = 303;
constexpr int32_t OBJDEF_ID_KEST_ZHURR_ROGUE = 364;
constexpr int32_t OBJDEF_ID_KEST_RHISSA_MAGICIAN = 994;
constexpr int32_t OBJDEF_ID_KEST_BARBARIAN_WARRIOR = 233;  // Quelmoor
constexpr int32_t OBJDEF_ID_KEST_WOOD_ELF_DRUID = 260;
constexpr int32_t OBJDEF_ID_KEST_BARBARIAN_QUARNVALD = 335;
constexpr int32_t OBJDEF_ID_KEST_SJARENE_BARD = 348;
constexpr int32_t OBJDEF_ID_KEST_WOOD_ELF_RANGER = 354;
constexpr int32_t OBJDEF_ID_KEST_SJARENE_MONK = 963;

// The five Kests of each faction that the player's profile cycles through
// and a random Kest is drawn from, by the front end's faction index (0
// Quelmoor, 1 Jevra Tessmund, 2 Vossan Quorath), in their order.
constexpr int32_t OBJDEF_IDS_PROFILE_KESTS[3][5] = {
    {OBJDEF_ID_KEST_SJARENE_BARD, OBJDEF_ID_KEST_WOOD_ELF_DRUID, OBJDEF_ID_KEST_WOOD_ELF_RANGER,
     OBJDEF_ID_KEST_BARBARIAN_QUARNVALD, OBJDEF_ID_KEST_BARBARIAN_WARRIOR},
    {OBJDEF_ID_KEST_HIGH_ELF_WIZARD, OBJDEF_ID_KEST_GNOME_ENCHANTER, OBJDEF_ID_KEST_DWARF_CLERIC,
     OBJDEF_ID_KEST_HALFLING_ROGUE, OBJDEF_ID_KEST_HUMAN_WARRIOR},
    {OBJDEF_ID_KEST_DARK_ELF_VORZEN_THRASK, OBJDEF_ID_KEST_OGRE_WARRIOR, OBJDEF_ID_KEST_TROLL_SHAMAN,
     OBJDEF_ID_KEST_DARK_ELF_NECROMANCER, OBJDEF_ID_KEST_ZHURR_ROGUE},
};

// Buildings that cannot be taken over: the towers and the plat mines.
constexpr int32_t OBJDEF_IDS_UNCAPTURABLE[5] = {OBJDEF_ID_SENTRY_TOWER, OBJDEF_ID_EYE_TOWER, OBJDEF_ID_BASTION,
                                                OBJDEF_ID_PLAT_MINE, OBJDEF_ID_WORKED_PLAT_MINE};

constexpr bool builtinids_IsUncapturable(int32_t id) {
    for (int32_t fixed : OBJDEF_IDS_UNCAPTURABLE)
        if (id == fixed) return true;
    return false;
}

// Harvesters gather plat instead of fighting.
constexpr bool builtinids_IsHarvester(int32_t id) {
    return id == OBJDEF_ID_MULE_TRAIN || id == OBJDEF_ID_PLAT_CART || id == OBJDEF_ID_THRALL_HAULER;
}

// The model whose units never take a rank texture set (no report when it fails).
constexpr int32_t OBJDEF_MODEL_NO_RANK_TEXTURES = 98;

// ---------------------------------------------------------------- spells, upgrades, items

constexpr int32_t SPELL_ID_NONE = 131;                   // the spell named "None"
constexpr int32_t SPELL_ID_RESURRECTION_SICKNESS = 388;  // on the caster of a resurrection
constexpr int32_t SPELL_ID_RISEN = 389;                  // on the resurrected
constexpr int32_t SPELL_TYPE_PET_CASTER = 36;            // a spell type whose pet's first mega spell stands in for it

constexpr int32_t UPGRADE_ID_NONE = 1;  // an upgrade dependency of 1 needs no upgrade
// The upgrades that let a faction's recruiter recruit.
constexpr int32_t UPGRADE_ID_CALL_OF_THE_CLANS = 61;  // Quelmoor
constexpr int32_t UPGRADE_ID_CONSCRIPTION = 62;       // Jevra Tessmund
constexpr int32_t UPGRADE_ID_ENSLAVEMENT = 63;        // Vossan Quorath

constexpr int32_t EQUIPMENT_ID_NONE = 1;       // the empty item
constexpr int32_t EQUIPMENT_ID_RANDOM = 1147;  // stands for an item drawn from the random list

// ---------------------------------------------------------------- rule numbers

// An object gets its update event when (frame ^ slot) & mask is 0, which
// spreads the partition over the frames: every 64th frame for units,
// buildings, walls and props, every 128th for markers.
constexpr int DCB_UPDATE_MASK = 63;
constexpr int DCB_UPDATE_MASK_MARKERS = 127;

// The mission clock: seconds of a day, noon (the start), the daylight hours
// 08:00 to 20:00, and simulation frames per minute.
constexpr int MISSION_DAY_SECONDS = 86400;
constexpr int MISSION_NOON = 43200;
constexpr int MISSION_DAY_START = 28800;
constexpr int MISSION_DAY_END = 72000;
constexpr int MISSION_FRAMES_PER_MINUTE = 3000;
