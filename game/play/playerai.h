// The computer player: the teams of kind 1 (controller computer) play by the
// same rules as a person, through the ordinary player commands of their team.
// It runs alike on every machine of a networked game: it reads only
// simulation state, draws only from stream 1, never reads the local team or
// the selection, and its commands are made by every machine itself (issued
// 0), so they are never sent nor recorded.
//
// Its state block holds the lists of mines, base buildings, buildings and
// units per team, a record per team (the five definitions of its faction, the
// 13 building weights, the personality, the attack target and size) and the
// counts refreshed once a second that the decisions read.
#pragma once
#include <cstdint>

#include "game/play/player.h"

struct DCB;
struct SimImports;

constexpr int PLAYERAI_TEAMS = 16;
constexpr int PLAYERAI_MINES = 64;
constexpr int PLAYERAI_BASES = 64;
constexpr int PLAYERAI_BUILDINGS = 128;
constexpr int PLAYERAI_UNITS = 512;
constexpr int PLAYERAI_WEIGHTS = 13;
constexpr int PLAYERAI_SLOTS = 65;  // build-tree building slots, 5 factions x 13
constexpr int PLAYERAI_UNIT_STATS = PLAYERAI_SLOTS * 3;
constexpr int PLAYERAI_UPGRADE_STATS = PLAYERAI_SLOTS * 9;
constexpr int PLAYERAI_GROUPS = 128;
constexpr int PLAYERAI_WEIGHT_MAX = 12;  // 13 x 2^11 stays within the random bound of 32,768
constexpr int PLAYERAI_PERSONALITY_TEXT = 256;

// Personality bits.
enum : int32_t {
    PLAYERAI_RUSHER = 0x1,
    PLAYERAI_NORMAL_ATTACKER = 0x2,
    PLAYERAI_SQUATTER = 0x4,
    PLAYERAI_BASE_EXPANDER = 0x10,
    PLAYERAI_NORMAL_EXPANDER = 0x20,
    PLAYERAI_NO_EXPANSION = 0x40,
};

struct PlayerAIBaseEntry {
    int32_t building;                     // object id
    float mineDistance2[PLAYERAI_MINES];  // squared cells, from the free cell nearest the building
    int32_t towersWanted;                 // 0: not drawn yet
    int32_t towersCounted;
};

struct PlayerAIBaseList {
    int32_t count;
    PlayerAIBaseEntry entries[PLAYERAI_BASES];
};

struct PlayerAIBuildingStats {
    int32_t completed, unfinished, producing, available;
};
struct PlayerAIUnitStats {
    int32_t alive, inProduction, queued, available;
};
struct PlayerAIUpgradeStats {
    int32_t researched, beingResearched, available, queued;
};

struct PlayerAITeam {
    int32_t faction;  // 1..3; 0: not played by the computer
    int32_t harvesterDef, reviverDef, mainBaseDef, forwardBaseDef, towerDef;
    int32_t weights[PLAYERAI_WEIGHTS];
    int32_t factionBits;
    int32_t freeFighters, freeHarvesters;
    int32_t attackTarget, attackSize;
    int32_t personality;
    int32_t hero, knights[2];  // object ids
    PlayerAIBuildingStats buildings[PLAYERAI_SLOTS];
    PlayerAIUnitStats units[PLAYERAI_UNIT_STATS];
    PlayerAIUpgradeStats upgrades[PLAYERAI_UPGRADE_STATS];
};

struct PlayerAIData {
    int32_t initialised;
    int32_t mineCount;
    int32_t mines[PLAYERAI_MINES];
    int32_t mineOwner[PLAYERAI_MINES];
    PlayerAIBaseList bases[PLAYERAI_TEAMS];
    int32_t buildingCount[PLAYERAI_TEAMS];
    int32_t buildings[PLAYERAI_TEAMS][PLAYERAI_BUILDINGS];
    int32_t unitCount[PLAYERAI_TEAMS];
    int32_t units[PLAYERAI_TEAMS][PLAYERAI_UNITS];
    PlayerAITeam teams[PLAYERAI_TEAMS];
    int32_t groupCount;
    int32_t groupLeaders[PLAYERAI_GROUPS];
    // Kept beside the lists: the group number of each unit slot, with the id
    // it was given to (a slot reused by another unit starts without one).
    int32_t groupOf[512];
    int32_t groupOfID[512];
    // Per list kind, a bit per team: each "blown" report is made once.
    uint32_t blownReported[4];
    int32_t groupsBlown;  // the neutral group list's report was made
    int32_t counted;      // the once-a-second counts ran at least once this mission
    int32_t listsBuilt;   // built from the objects in use; the registry's notices keep them since
};

// Start-up and mission life.
int playerai_InitMission(void);  // allocation at start-up; 1 on success
void playerai_Shutdown(void);
void playerai_StartMission(void);
// What the simulation tells the computer player (upgrades gained, research
// ended, objects listed), written into a table its filler sets.
void playerai_SimEntries(SimImports* imports);
void playerai_PrepareMissionLists(void);
void playerai_EndMission(void);
// Whether computer teams are played (a headless run may hand them to a
// command file instead). On by default.
void playerai_SetEnabled(int on);
int playerai_IsEnabled(void);

// Lists.
void playerai_UpdateListsForDCB(DCB* object, int add, int force);
void playerai_BuildBuildingLists(void);
void playerai_BuildUnitLists(void);
// Both lists from the objects in use, once a mission (the registry's notices
// keep them in step from then on); later calls do nothing.
void playerai_RefreshLists(void);

// Teams.
void playerai_InitalizeTeamData(int team, int faction);
void playerai_ResetTeamData(int team);

// The once-a-second counts.
void playerai_PreUpdateTeamData(void);
void playerai_UpdateTeamData(DCB* object);
void playerai_PostUpdateTeamData(void);
void playerai_UpdateCounts(void);  // the three steps over every object in use

void playerai_MarkUpgrade(int team, int upgrade);
void playerai_RemoveUpgradeFromBuildQueue(int team, int upgrade);

// Script hooks: these work whenever the block exists, in a mission or not.
void playerai_SetBuildingWeight(int team, int defID, int value);
void playerai_SetPersonality(int team, int personality);
const char* playerai_GetPersonalityText(int personality);
const char* playerai_GetCommandTypeText(int type);
const char* playerai_GetCommandText(const void* record);

// Decisions (each returns the plat it committed, unless said otherwise).
int playerai_BuildFirstBuildings(int team, int plat);
void playerai_Harvest(int team);
void playerai_Repair(int team);
void playerai_RespondToUnderAttack(int team);
int playerai_BuildRandomUnit(int team, int plat);
int playerai_CheckHarvesters(int team, int plat);
void playerai_Attack(int team);
void playerai_ExpansionAttack(int team);
int playerai_CheckBaseDefenses(int team, int plat);
int playerai_BuildRandomBuilding(int team, int plat);
int playerai_CheckForwardBase(int team, int plat);
int playerai_BuildUpgrade(int team, int plat);
int playerai_ManageBuildQueues(int team);  // plat refunded
int playerai_CheckKnighting(int team);     // 1 when a knighting was ordered
int playerai_CheckReviveUnit(int team, int plat);
void playerai_BuildSpecificBuilding(int team, int defID, int x, int y);
// The random building choice's weight of slot s (0..12) of the team's
// faction: 2^(w-1) for weight w, halved per building of the slot the team
// has, finished or not; 0 for weight 0 and for base buildings.
int playerai_SlotWeight(int team, int s);
// The spot the spiral search finds for def near (x, y); 0 when none.
int playerai_FindBuildSpot(int team, int defID, int x, int y, int* outX, int* outY);

// The tasks of one team's turn, as player_Update's schedule calls them: due
// holds the interval bits (250, 750, 1000, 1500, 3000 frames as bits 1..5).
// Returns the plat left.
int playerai_RunTasks(int team, uint32_t due, int plat);

// The state block, for tests and saved games.
PlayerAIData* playerai_GetData(void);

// Every command the computer player queues, as queued (its run frame set).
typedef void (*PlayerAIOrderTrace)(const PlayerCommand* queued);
void playerai_SetOrderTrace(PlayerAIOrderTrace trace);

// Saved games (AI00): per team the attack target, attack size, personality
// and the 13 weights, 16 words a team. The personality word keeps the
// personality in its low byte and, above it, one researched mark per
// building upgrade of the build tree (in stats order, the first 22): the
// team record does not keep those, and without them a loaded game would
// research them again. Its top two bits hold the difficulty + 1 of the
// team's computer player (0: the team was not the computer's, or the file
// is older): the mission set-up of a loaded game knows only the map's teams,
// and would give a staging room's computer team to a person.
constexpr int PLAYERAI_SAVE_WORDS = 16;
constexpr uint32_t PLAYERAI_PERSONALITY_MASK = 0xFF;
constexpr int PLAYERAI_MARK_SHIFT = 8;
constexpr int PLAYERAI_MARK_BITS = 22;
constexpr int PLAYERAI_PLAYER_SHIFT = 30;
void playerai_GetSaveWords(uint32_t out[PLAYERAI_TEAMS][PLAYERAI_SAVE_WORDS]);
// Out-of-range values read as the nearest sound value: a target outside
// 0..15 and a negative size as 0, weights cut to 0..12.
void playerai_SetSaveWords(const uint32_t words[PLAYERAI_TEAMS][PLAYERAI_SAVE_WORDS]);
// A saved game after its mission set-up: every team that was the computer's
// when saved and is still in the game is the computer's again, at its saved
// difficulty, and then the words are set.
void playerai_ResumeSavedGame(const uint32_t words[PLAYERAI_TEAMS][PLAYERAI_SAVE_WORDS]);

// The rest of the computer player's state for a saved game (its own chunk,
// which older readers skip): the lists in their order, the mines' owners, the
// base entries with their mine distances and the tower counts already drawn,
// every team's record with the counts of the last second, the neutral groups
// and whether this mission's lists and counts were made. Without it a loaded
// game draws the towers again and counts at another frame, and parts from
// the saved one. The block is little-endian 32-bit words; see playerai.cpp.
constexpr uint32_t PLAYERAI_STATE_VERSION = 0;
uint32_t playerai_MeasureState(void);
// Writes the block into out; the bytes written (0 when out is too small).
uint32_t playerai_WriteState(uint8_t* out, uint32_t capacity);
// Checks the whole block, then puts it back: the lists, the mine owners,
// the groups and, for every team whose faction the mission set-up gave it
// again, its record (the definitions stay the set-up's). 1 when applied; 0
// (reported, level 2) for a malformed block or one naming an object that is
// not in the game, which changes nothing.
int playerai_ApplyState(const uint8_t* data, uint32_t size);
