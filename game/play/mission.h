// The mission: turns a filled MissionSetup into a running mission (seeded
// random stream, loaded map, teams and heroes, the mission camera object),
// keeps the mission clock, countdown and timed victory while it runs, holds
// the map's string and animation tables and scenes, and tears everything
// down again at mission end.
#pragma once
#include <cstddef>
#include <cstdint>

#include "game/play/bmsformat.h"
#include "game/play/missionsetup.h"
#include "shared/data/builtinids.h"

struct Scene;
struct Light;
struct DCB;
struct StateVisit;

constexpr int MISSION_TEAM_RESULTS = 15;
constexpr int MISSION_KEPT_TROOPS = 64;
constexpr int MISSION_ROSTER = 100;
constexpr int MISSION_SCENES = 5;  // the scene list's initial room; it grows

enum : int32_t { MISSION_TYPE_STORY = 1, MISSION_TYPE_STANDALONE = 2, MISSION_TYPE_MULTIPLAYER = 3 };

// One team's results of the last mission (124 bytes in the results screen's view).
struct MissionTeamResult {
    char name[32];
    int32_t valid;
    int32_t allied;
    int32_t stats[21];
};

struct MissionTableEntry {
    int32_t id;
    const char* text;  // points into the raw chunk
};

struct MissionData {
    int32_t resultMissionType, resultFlags, resultCampaign;
    MissionTeamResult teamResults[MISSION_TEAM_RESULTS];
    KeptUnit keptTroops[MISSION_KEPT_TROOPS];
    int32_t keptTroopCount;
    int32_t renderedObjectCount;
    int32_t result;
    int32_t timeOfDay;  // seconds of the day
    int32_t daytime;
    int32_t clockStep;  // seconds per simulation frame; 0 stops the clock
    MissionTableEntry* strings;
    int32_t stringCount;
    uint8_t* stringChunk;  // the raw string-table chunk (the map reader fills it)
    int32_t stringChunkSize;
    MissionTableEntry* anims;
    int32_t animCount;
    uint8_t* animChunk;  // the raw animation-table chunk
    int32_t animChunkSize;
    Scene** scenes;  // each holds one reference of the mission
    int32_t sceneCount;
    int32_t sceneCapacity;
    int32_t missionFrames;
    int32_t countdown;
    uint32_t missionFlags;  // kept across missions: only mission_Init clears it
    int32_t previousTroopTransfer;
    int32_t troopTransfer;
    int32_t musicStarted;
    MapHeader mapHeader;  // the loaded map's header
    KeptUnit roster[MISSION_ROSTER];
    int32_t rosterCount;
    void* soundList;  // allocated by the map reader, freed at mission end
};

int mission_Init(void);
// The mission's synchronised clock for the full-state hash: the entry the
// game's start-up list (game/play/gamestart.h) hands the hash.
void mission_VisitState(StateVisit* v);
void mission_Shutdown(void);
const MissionData* mission_GetData(void);
// A saved game's countdown and clock (the time of day is taken modulo a day;
// day or night follows from it).
void mission_SetCountdown(int32_t frames);
// The mission flag word (script actions 5.1 and 5.2, saved games).
void mission_SetMissionFlags(uint32_t flags);
// Keeps a unit that left the mission for the next story mission: its name,
// value, definition, level, experience percent, base statistics and items
// (1 when kept; 0 when the roster is full or the unit may not be kept, see
// missionend_UnitQualifies).
int mission_RosterAddUnit(const DCB* unit);
void mission_RestoreClock(int32_t missionFrames, uint32_t timeOfDay);
// The results of the mission just ended: its type, flags and campaign, and
// one team's record (teams 1 .. MISSION_TEAM_RESULTS).
void mission_SetResults(int32_t missionType, int32_t flags, int32_t campaign);
void mission_SetTeamResult(int team, const MissionTeamResult* result);
// A saved game's kept troops: the MISSION_KEPT_TROOPS records and the count
// (held to 0 .. MISSION_KEPT_TROOPS).
void mission_SetKeptTroops(const KeptUnit* troops, int count);
// The record to change in place: for tests that arrange the mission's state.
MissionData* mission_GetDataForTest(void);

void mission_StartMission(void);
void mission_EndMission(void);
int mission_LoadMissionMap(void);
void mission_Update(void);
// The count of objects the last drawn frame listed (renderedObjectCount).
void mission_SetRenderedObjectCount(int32_t count);
void mission_GetStartPosition(int32_t* x, int32_t* y);
// The ground circle's half sizes under an object: footprint x 0.45 for a
// unit, x 0.7 for anything else; the definition circle is the larger mark
// (0.55 and 0.8). game/view/missiondraw.h draws them.
void mission_SelectionCircleSize(const DCB* object, int definition, float* w, float* h);

// The map reader's tables: allocate the raw chunk (1; 0 when one exists or
// memory ran out), then index it.
int mission_AllocStringTable(int32_t size);
int mission_AllocAnimTable(int32_t size);
void mission_BuildStringTable(void);
void mission_BuildAnimTable(void);
const char* mission_GetString(int32_t id);
const char* mission_GetAnimName(int32_t id);
void mission_FreeStringTables(void);
void mission_FreeAnimTables(void);
int mission_LoadStringTable(const char* path);

void mission_SetMissionType(int32_t type, int32_t result);
void mission_AddScene(Scene* scene);
void mission_AddLight(Light* light);
int mission_IsTutorial(void);
int mission_IsCredits(void);
// Whether a mission file name stays inside its folder (a bare name, or plain
// folder names and the name joined by either separator), and whether a folder
// stays below the data folder (relative, no "..").
int mission_IsSafeFileName(const char* name, size_t size);
int mission_IsSafeFolder(const char* folder, size_t size);
// Whether the named file's real place (symbolic links followed) lies below
// the folder's; a file or folder not there passes (the load reports it).
int mission_IsInsideMapFolder(const char* folder, const char* name);
constexpr int MISSION_HOST_PATH = 1024;
