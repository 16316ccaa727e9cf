// What other folders ask of the missions' folder: the team module hands its
// teams, the diplomatic table and the build restrictions to the saved-game
// writer; the simulation's units and spells queue the orders they give
// themselves.
#pragma once
#include <cstdint>

struct PlayerCommand;
struct TeamRecord;
struct TeamRestrictions;

constexpr int BMS_DIPT_SIZE = 256;  // the diplomatic table: 16 x 16 attitudes

void bmssave_SetTeamData(const TeamRecord* teams);  // 16 records
void bmssave_SetDiplomaticTable(const uint8_t table[BMS_DIPT_SIZE]);
void bmssave_SetBuildTreeDisableList(const TeamRestrictions* list);

// Stamps and inserts the command (a copy). frame 0: a fresh command, run in
// gameFrame + command delay + 5; otherwise (replay playback, peers) the frame
// given. 1 when queued, 0 when refused.
int player_AddCommand(const PlayerCommand* command, int32_t frame);
int player_CommandConcede(int team, int reason, int issued);
// The commands units give themselves (a unit walking over to an ally that
// can hit its attacker, a harvester sent to a mine it found, a spell that
// sends its caster at the target, a summoned pet told to guard its owner):
// every peer's simulation derives them alike, so they are queued with
// issued 0, never sent, and run on every machine from the queue.
int player_CommandMoveTo(int team, int count, const int32_t* ids, int x, int y, int value, int value2, int value3,
                         int queued, int issued);
int player_CommandHarvest(int team, int count, const int32_t* ids, int mine, int queued, int issued);
int player_CommandAttack(int team, int count, const int32_t* ids, int target, int queued, int issued);
// A produced unit sent to its building's rally point: on to the point or
// the target, then guarding the target.
int player_CommandAdvance(int team, int count, const int32_t* ids, int target, int x, int y, int value, int queued,
                          int issued);
// value: the follow range around the target.
int player_CommandGuard(int team, int count, const int32_t* ids, int target, int x, int y, int value, int queued,
                        int issued);
