// Player commands and the command queue. Every order a side gives (move,
// attack, build, research, alliances, conceding) is a PlayerCommand made by
// one of the player_Command builders. player_AddCommand stamps it with the
// game frame in which it runs, sends this machine's user's commands to the
// peers, and inserts it into one queue ordered by frame, then team, then
// arrival; player_ExecuteGameFrame runs exactly one frame's commands on every
// machine. The module also keeps the 16-slot player list and the computer
// players' schedule (player_Update).
#pragma once
#include <cstddef>
#include <cstdint>

#include "game/play/playercommand.h"

struct SimImports;

// One entry of the player list; slot 0 is never used.
struct PlayerSlot {
    char name[PLAYER_NAME];
    int32_t team;
    int32_t kind;  // 0 free; the mission set-up gives 1 (computer) or 2 (human)
    int32_t reserved;
    int32_t difficulty;  // 0, 1, 2 and higher as one class
};

int player_Init(void);
// The orders the simulation's units give themselves, written into a table its
// filler sets (the game's start-up list, game/play/gamestart.h).
void player_SimEntries(SimImports* imports);
void player_Shutdown(void);

// The player list.
int AddPlayer(const char* name, int team, int kind, int difficulty);  // slot 1..15, or 0
void RemovePlayer(int slot);
void player_RemoveAllPlayers(void);
int player_FindSlotOfTeam(int team);  // first used slot of the team, or -1
int player_GetSlotTeam(int slot);     // 0 for a slot out of range
void player_SetSlotTeam(int slot, int team);
const PlayerSlot* player_GetSlot(int slot);  // null out of range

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

// Builders: each fills its words and queues the command (frame 0). Returns
// what player_AddCommand returns. Multi-unit builders clamp count to 0..12.
int player_CommandCancel(int team, int object, int issued);
int player_CommandForceFire(int team, int count, const int32_t* ids, int x, int y, int queued, int issued);
int player_CommandUseItem(int team, int unit, int item, int target, int queued, int issued);
int player_CommandDropItem(int team, int unit, int item, int queued, int issued);
int player_CommandPickupItem(int team, int count, const int32_t* ids, int itemObject, int queued, int issued);
int player_CommandLookAt(int team, int count, const int32_t* ids, int target, int queued, int issued);
int player_CommandStandFirm(int team, int count, const int32_t* ids, int queued, int issued);
int player_CommandSpecial(int team, int unit, int slot, int target, int queued, int issued);
int player_CommandBuild(int team, int builder, int definition, int x, int y, int value2, int value3, int issued);
int player_CommandCancelBuildQueue(int team, int building, int entry, int issued);
int player_CommandSetRallyPoint(int team, int building, int target, int x, int y, int issued);
int player_CommandPatrol(int team, int count, const int32_t* ids, int x, int y, int value, int value2, int queued,
                         int issued);
int player_CommandKnightUnit(int team, int unit, int issued);
int player_CommandUpgrade(int team, int building, int upgrade, int issued);
int player_CommandAutoRequest(int team, int unit, int slot, int on, int issued);
int player_CommandRepairBuilding(int team, int building, int issued);
int player_CommandDestroyBuilding(int team, int building, int issued);
int player_CommandAllianceRequest(int team, int otherTeam, int value, int issued);
int player_CommandPingMap(int team, int x, int y, int issued);
int player_CommandSkipCinematic(int team, int issued);

// A command a peer sent, as it travelled (length bytes of the wire form),
// queued with its own frame. The leader first checks a follower's command
// (fromFollower 1) against that follower's side (senderTeam, 0 when not yet
// known), the frames an honest follower stamps, the side's commands per frame
// and the user's share of the queue; any command needs a frame after the
// current one and room in the queue. Null when queued, else why not, without
// a report: the caller counts and reports, for another machine's commands
// never end this one's game. decoded, when given, receives the command read.
const char* player_ReceivePeerCommand(const uint8_t* bytes, int length, int senderTeam, int fromFollower,
                                      PlayerCommand* decoded);
// The leader concedes a side whose machine it dropped: no machine is left to
// speak for that side, so the leader stamps the concede as one of its own
// commands, sends it to every remaining partner and records it, and every
// machine runs it at the same frame. 0 when the queue is full (nothing sent).
int player_CommandConcedeDropped(int team, int reason);

// Runs the commands of the frame (feeding a replay's records first).
void player_ExecuteGameFrame(int32_t frame);
const char* player_GetCommandName(int kind);  // "Unknown (%i)" in a shared buffer for others
// A command as a line of simrun's command files: "<frame> <team> <kind>
// [ids=A,B,...] [target=N] [x=N] [y=N] [v1=N] [v2=N] [v3=N] [queued]", the
// fields that are 0 left out. Returns the length written (cut to size).
int player_FormatCommandLine(const PlayerCommand* command, char* out, int size);
// Reads such a line ("#" starts a comment; words split by blanks; numbers
// decimal and within their field's range; at most PLAYER_COMMAND_LINE_MAX - 1
// bytes): 1 with the command (its frame set), 0 for a blank or comment line,
// -1 with the reason in why ("bad frame 0", "unknown field z", ...).
constexpr size_t PLAYER_COMMAND_LINE_MAX = 1024;
int player_ParseCommandLine(const char* line, size_t length, PlayerCommand* out, char* why, size_t whySize);
// Trace ORU_TRACE_COMMANDS=1 (or player_SetCommandTrace(1)): every fresh
// command of this machine's user that the queue accepts is written to
// standard error as "command " and its command-file line, with the frame it
// runs in, so that a command file fed to simrun runs it in the same frame.
void player_SetCommandTrace(int on);  // -1: the environment decides again
// The computer players' schedule, once per simulation frame.
void player_Update(void);

// What the schedule does for a frame: the team whose turn it is (-1 none),
// the frame counted from the team's turn, the divider used (1..50) and
// which task groups are due (bits 0x1 plat, 0x2 every 250, 0x4 every 750,
// 0x8 every 1000, 0x10 every 1500, 0x20 every 3000 frames, each / divider).
struct PlayerSchedule {
    int32_t team;
    int32_t teamFrame;
    int32_t divider;
    uint32_t due;
};
void player_GetSchedule(int32_t gameFrame, int divider, PlayerSchedule* out);
// The plat bonus amounts (a, b, c) for a difficulty and game frame.
void player_GetPlatBonus(int difficulty, int32_t gameFrame, int32_t out[3]);
// The plat after the bonus: +a below 500, +b below 1000, +c below 2000.
int32_t player_ApplyPlatBonus(int32_t plat, const int32_t amounts[3]);

// Debug files: "playercammandqueue.tab" and "playerlog.tab".
void player_DumpCommandQueue(void);
void player_LogCommand(const PlayerCommand* command);
void player_SetPlayerLog(int on);

// Mission start and end.
void player_InitMission(void);  // empties the queue and the replay index
void player_FreeReplay(void);   // forgets the loaded replay's records
// The loaded replay's records (owned by the replay loader), played from index 0.
void player_SetReplayRecords(const PlayerCommand* records, int count);
int player_GetReplayIndex(void);

// Replays through the player module (the file's reader and writer are
// replay.cpp's). Starting a recording creates the file with its header and
// the current setup: 0 while a replay plays or when it cannot be made.
int player_StartReplayRecording(const char* path);
// One record appended to the recording; a failed append loses it silently.
void player_AppendReplayCommand(const PlayerCommand* command);
// 1 when the replay at path was loaded (its setup is the program's).
int player_LoadReplay(const char* path);
// Hands the loaded records of that frame to the queue, from the replay index on.
void player_QueueReplayCommands(int32_t frame);

// The queue, for the network layer, diagnostics and tests.
int player_GetCommandCount(void);
const PlayerCommand* player_GetCommand(int index);
void player_ClearCommands(void);  // empties the queue and the player list
