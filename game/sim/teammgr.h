// Teams and relations: 16 teams with their records (1,256 bytes each in map
// and saved-game files), the 16 x 16 attitude matrix, the mission's build
// restrictions and the CRC of the team table that peers compare.
#pragma once
#include <cstdint>

#include "game/sim/simint.h"

constexpr int TEAM_COUNT = 16;
constexpr int TEAM_RECORD_SIZE = 1256;
constexpr int TEAM_TABLE_SIZE = TEAM_COUNT * TEAM_RECORD_SIZE;  // 20,096
constexpr int TEAM_NAME = 32;
constexpr int TEAM_UPGRADES = 128;
constexpr int TEAM_RESTRICTED_UNITS = 64;
constexpr int TEAM_BUILD_FACTIONS = 5;
constexpr int TEAM_RESTRICTIONS_SIZE = 280;
constexpr int TEAM_DIPLOMATIC_SIZE = TEAM_COUNT * TEAM_COUNT;

enum eTeamAttitude : int32_t { ATTITUDE_HOSTILE = 0, ATTITUDE_NEUTRAL = 1, ATTITUDE_ALLIED = 2, ATTITUDE_SELF = 3 };
enum : int32_t { TEAM_CONTROLLER_NONE = 0, TEAM_CONTROLLER_COMPUTER = 1, TEAM_CONTROLLER_PLAYER = 2 };
// TEAM_ATTR_BOUNTY: the team's units pay plat to the player teams that see them fall.
enum : uint32_t { TEAM_ATTR_PLAYABLE = 0x1, TEAM_ATTR_IN_USE = 0x2, TEAM_ATTR_BOUNTY = 0x4, TEAM_ATTR_COMPUTER = 0x8 };

struct TeamUpgrade {
    int32_t id;
    int32_t unused;
};

// In memory as in files; every field is 32-bit so the layout has no padding.
struct TeamRecord {
    int32_t index;
    char name[TEAM_NAME];
    uint32_t attributes;
    uint32_t colorValue;
    uint32_t displayColor;
    int32_t assigned;
    int32_t megaFaction;
    int32_t controller;
    int32_t plat;
    int32_t buildingCount;
    int32_t unitCount;
    int32_t eliminated;
    int32_t buildingsMade;
    int32_t unitsMade;
    int32_t unitCap;
    int32_t enemyBuildingsDestroyed;
    int32_t enemyUnitsKilled;
    int32_t platHarvested;
    int32_t unitsLost;
    int32_t buildingsLost;
    int32_t buildingsConverted;
    int32_t knightsMade;
    int32_t knightsLost;
    int32_t enemyKnightsKilled;
    int32_t kestsLost;
    int32_t enemyKestsKilled;
    int32_t levelRises[3];
    int32_t rankRises[3];
    int32_t experienceGained;
    int32_t itemsFound;
    int32_t kestCount;
    int32_t unitCapMaximum;
    int32_t baseUnitCap;
    int32_t exitCounter;
    int32_t requestedKest;
    int32_t exitGoal;
    uint8_t reserved[40];
    TeamUpgrade upgrades[TEAM_UPGRADES];
    int32_t upgradeCount;
};

struct TeamRestrictions {
    uint32_t buildingMasks[TEAM_BUILD_FACTIONS];
    int32_t units[TEAM_RESTRICTED_UNITS];
    int32_t unitCount;
};

int teammgr_Init(void);
void teammgr_Shutdown(void);
int teammgr_IsValidTeamIndex(int team);
// The diplomatic table of files (bytes, 0 and 1 swapped against attitudes).
void teammgr_SetDiplomaticTable(const uint8_t table[TEAM_COUNT * TEAM_COUNT]);
void teammgr_BuildRelations(void);
void teammgr_GetDiplomaticTable(uint8_t out[TEAM_COUNT * TEAM_COUNT]);
int teammgr_GetRelation(int a, int b);
void teammgr_SetRelation(int a, int b, int attitude);

// The teams' visit of one team's record and attitudes (statevisit.h); the
// caller has begun its line.
void teammgr_Visit(struct StateVisit* visitor, int team);
// The team table in file form (field by field, little-endian), and back.
void teammgr_EncodeTeam(const TeamRecord* team, uint8_t out[TEAM_RECORD_SIZE]);
int teammgr_DecodeTeam(const uint8_t* data, int size, TeamRecord* out);
// Copies a record read from a file over the team its index names.
int teammgr_LoadTeam(const uint8_t* data, int size);

uint32_t teammgr_GetTeamColor(int team);
uint32_t teammgr_GetTeamColorIndex(int team);
void teammgr_SetTeamColor(int team, uint32_t colorValue);
const char* teammgr_GetTeamName(int team);
void teammgr_SetTeamNameServer(int team, const char* name);
int teammgr_GetMegafaction(int team);
void teammgr_SetUnitCapMaximum(int team, int maximum);
void teammgr_SetUnitCap(int team, int value);
TeamRecord* teammgr_GetTeam(int team);  // null for a bad index
int teammgr_GetNamedTeamCount(void);
void teammgr_ResetTeams(void);
void teammgr_AddPlatToAllTeams(int amount);

void teammgr_AddExperienceStat(DCB* record, int amount);
void teammgr_AddItemFoundStat(DCB* record, int amount);
void teammgr_AddHarvestStat(int team, int amount);
void teammgr_CountLevelRise(DCB* record);
void teammgr_CountRankRise(DCB* record);
void teammgr_CountKill(DCB* victim, int killerTeam, int victimTeam);
void teammgr_CountProduced(DCB* record);
void teammgr_CountConversion(int newOwner, DCB* converted);

void teammgr_ApplyTeamColorToDCB(DCB* record);
void teammgr_UpdateTeamCounts(void);
// The recount of a mission start. A saved game's team records hold the
// counts of the last recount before it was saved (a unit that died since is
// still in them, as in the unbroken game): they stand until the first
// recount after the load; the unit caps are worked out as always.
void teammgr_StartMissionCounts(int savedGame);
void teammgr_EliminateTeam(int team, int newOwner);
void teammgr_AddUpgrade(int team, int upgradeID);
int teammgr_TeamHasUpgrade(int team, int upgradeID);
void teammgr_SetBuildAllowed(int defID, int allowed);
int teammgr_IsUnitAllowed(int defID);
TeamRestrictions* teammgr_GetRestrictions(void);
uint32_t teammgr_ComputeTeamListCRC(void);

// What the map and saved-game writer takes of the team module, in file form
// (little-endian, field by field): the 16 TEAM chunks (each record's first
// word holds its team index), the DIPT chunk (the relation matrix as
// diplomatic bytes, hostile and neutral swapped back) and the BTDL chunk
// (the build restrictions).
struct TeamSaveData {
    uint8_t teams[TEAM_COUNT][TEAM_RECORD_SIZE];
    uint8_t diplomatic[TEAM_DIPLOMATIC_SIZE];
    uint8_t restrictions[TEAM_RESTRICTIONS_SIZE];
};
void teammgr_SaveTeams(TeamSaveData* out);
// What the saved-game writer reads: the TEAM_COUNT team records and the
// build restrictions, as they stand (the diplomatic table through
// teammgr_GetDiplomaticTable).
const TeamRecord* teammgr_GetTeams(void);
const TeamRestrictions* teammgr_GetBuildRestrictions(void);
// The build restrictions in file form, and back: a BTDL chunk gives at most
// 280 bytes; a shorter one replaces only the bytes it holds.
void teammgr_EncodeRestrictions(const TeamRestrictions* restrictions, uint8_t out[TEAM_RESTRICTIONS_SIZE]);
int teammgr_LoadBuildRestrictions(const uint8_t* data, int size);
