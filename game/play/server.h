// The server rules: who plays which team at mission start, the Kest each
// team's hero placeholder becomes, faction-dependent objects switched to
// their team's faction, and, every 50 frames of a multiplayer game, the
// elimination of teams that have lost and the end of the mission when only
// allies or no human players are left. Every peer runs them on the same data.
#pragma once
#include <cstdint>

struct ServerData {
    int32_t initialised;
    int32_t word;  // 1 once started
    int32_t unused[6];
};

enum : int {
    SERVER_ERR_ALREADY_INITIALISED = 1,
    SERVER_ERR_NOT_INITIALISED = 2,
    SERVER_ERR_CLIENT_LIST = 3,
    SERVER_ERR_CLIENT_NOT_LOGGED_OUT = 4,
};

int server_Init(void);
void server_Shutdown(void);
const ServerData* server_GetData(void);
void server_ReportError(int code, const char* text, const char* file, int line);

// Mission start, in this order.
void server_SetupTeams(void);
void server_AssignKests(void);
void server_ApplyFactionEquivalents(void);
// Every 50th frame of a multiplayer game.
void server_Update(void);

void server_Resume(void);
int server_FindOpenTeam(int randomSwitch);  // -1 when none
int server_PickRandomKest(int megaFaction);
int server_ValidateKest(int definition, int megaFaction);
// The colour table entry a team was given by the last server_SetupTeams.
int server_GetColourEntry(int team);

// What the staging room chose that a saved game keeps for a multiplayer game
// loaded again: the game options (bit 0: a team that may be played is out
// once it has no buildings), the victory condition, and each team's colour
// table entry. The rules in force are the setup's, or a saved game's.
constexpr int SERVER_TEAMS = 16;
constexpr uint32_t SERVER_OPTION_BUILDING_DEFEAT = 0x1;
struct ServerRules {
    uint32_t options;
    int32_t victoryCondition;
    int32_t colours[SERVER_TEAMS];
};
void server_GetRules(ServerRules* out);
// This machine's player, team and faction, named by the mission set-up (the
// interface is told too); the team answers 0 until one is named.
void server_SetLocalPlayer(int player, int team, int megaFaction);
int server_GetLocalTeam(void);
