// Player commands and the command queue. Every order a side gives (move,
// attack, build, research, alliances, conceding) is a PlayerCommand made by
// one of the player_Command builders. player_AddCommand stamps it with the
// game frame in which it runs, sends this machine's user's commands to the
// peers, and inserts it into one queue ordered by frame, then team, then
// arrival; player_ExecuteGameFrame runs exactly one frame's commands on every
// machine. The module also keeps the 16-slot player list and the computer
// players' schedule (player_Update).
#pragma once
#include <cstdint>

constexpr int PLAYER_COMMAND_SIZE = 100;  // on disk and in replays: 25 little-endian words
constexpr int PLAYER_COMMAND_WORDS = 25;
constexpr int PLAYER_COMMAND_IDS = 12;
constexpr int PLAYER_QUEUE_SIZE = 256;
constexpr int PLAYER_USER_QUEUE_LIMIT = 128;  // the user's commands wait while this many are queued
constexpr int PLAYER_SLOTS = 16;
constexpr int PLAYER_NAME = 32;
constexpr int PLAYER_PATH = 260;
constexpr int PLAYER_FRAME_LEAD = 5;  // frames between issuing and running, besides the network delay
constexpr int PLAYER_MAX_OBJECT_ID = 65535;  // ids travel as 16-bit values between peers

// ePlayer_Command
enum : int32_t {
    PLAYER_CMD_NULL = 0,
    PLAYER_CMD_CANCEL = 1,
    PLAYER_CMD_MOVETO = 2,
    PLAYER_CMD_ATTACK = 3,
    PLAYER_CMD_FORCEFIRE = 4,
    PLAYER_CMD_USEITEM = 5,
    PLAYER_CMD_DROPITEM = 6,
    PLAYER_CMD_PICKUPITEM = 7,
    PLAYER_CMD_LOOKAT = 8,
    PLAYER_CMD_ADVANCE = 9,
    PLAYER_CMD_GUARD = 10,
    PLAYER_CMD_STANDFIRM = 11,
    PLAYER_CMD_SPECIAL = 12,
    PLAYER_CMD_BUILD = 13,
    PLAYER_CMD_CANCELBUILDQUEUE = 14,
    PLAYER_CMD_SETRALLYPOINT = 15,
    PLAYER_CMD_HARVEST = 16,
    PLAYER_CMD_PATROL = 17,
    PLAYER_CMD_KNIGHTUNIT = 18,
    PLAYER_CMD_UPGRADE = 19,
    PLAYER_CMD_AUTOREQUEST = 20,
    PLAYER_CMD_REPAIRBUILDING = 21,
    PLAYER_CMD_DESTROYBUILDING = 22,
    PLAYER_CMD_ALLIANCEREQUEST = 23,
    PLAYER_CMD_CONCEDE = 24,
    PLAYER_CMD_PINGMAP = 25,
    PLAYER_CMD_SKIPCINEMATIC = 26,
};

// Mission setup flag bits that concern the queue.
enum : uint32_t {
    PLAYER_SETUP_RECORD = 0x4,    // running commands are appended to the replay file
    PLAYER_SETUP_PLAYBACK = 0x8,  // a replay plays back: the user's own commands are refused
};

enum : int32_t { PLAYER_RECORD = 0x1 };  // recordFlags: write to the replay when it runs

struct PlayerCommand {
    int32_t issuedByUser;
    int32_t recordFlags;
    int32_t frame;
    int32_t team;
    int32_t kind;
    int32_t queued;
    int32_t ids[PLAYER_COMMAND_IDS];
    int32_t count;
    int32_t target;
    int32_t x;
    int32_t y;
    int32_t value;
    int32_t value2;
    int32_t value3;
};

// One entry of the player list; slot 0 is never used.
struct PlayerSlot {
    char name[PLAYER_NAME];
    int32_t team;
    int32_t kind;  // 0 free; the mission set-up gives 1 (computer) or 2 (human)
    int32_t reserved;
    int32_t difficulty;  // 0, 1, 2 and higher as one class
};

// Field by field, 25 little-endian words.
void player_EncodeCommand(const PlayerCommand* command, uint8_t out[PLAYER_COMMAND_SIZE]);
void player_DecodeCommand(const uint8_t in[PLAYER_COMMAND_SIZE], PlayerCommand* command);

int player_Init(void);
void player_Shutdown(void);

// The player list.
int AddPlayer(const char* name, int team, int kind, int difficulty);  // slot 1..15, or 0
void RemovePlayer(int slot);
void player_RemoveAllPlayers(void);
int player_FindSlotOfTeam(int team);  // first used slot of the team, or -1
int player_GetSlotTeam(int slot);     // 0 for a slot out of range
void player_SetSlotTeam(int slot, int team);
const PlayerSlot* player_GetSlot(int slot);  // null out of range

// Builders: each fills its words and queues the command (frame 0). Returns
// what player_AddCommand returns. Multi-unit builders clamp count to 0..12.
int player_CommandCancel(int team, int object, int issued);
int player_CommandMoveTo(int team, int count, const int32_t* ids, int x, int y, int value, int value2, int value3,
                         int queued, int issued);
int player_CommandAttack(int team, int count, const int32_t* ids, int target, int queued, int issued);
int player_CommandForceFire(int team, int count, const int32_t* ids, int x, int y, int queued, int issued);
int player_CommandUseItem(int team, int unit, int item, int target, int queued, int issued);
int player_CommandDropItem(int team, int unit, int item, int queued, int issued);
int player_CommandPickupItem(int team, int count, const int32_t* ids, int itemObject, int queued, int issued);
int player_CommandLookAt(int team, int count, const int32_t* ids, int target, int queued, int issued);
int player_CommandAdvance(int team, int count, const int32_t* ids, int target, int x, int y, int value, int queued,
                          int issued);
int player_CommandGuard(int team, int count, const int32_t* ids, int target, int x, int y, int value, int queued,
                        int issued);
int player_CommandStandFirm(int team, int count, const int32_t* ids, int queued, int issued);
int player_CommandSpecial(int team, int unit, int slot, int target, int queued, int issued);
int player_CommandBuild(int team, int builder, int definition, int x, int y, int value2, int value3, int issued);
int player_CommandCancelBuildQueue(int team, int building, int entry, int issued);
int player_CommandSetRallyPoint(int team, int building, int target, int x, int y, int issued);
int player_CommandHarvest(int team, int count, const int32_t* ids, int mine, int queued, int issued);
int player_CommandPatrol(int team, int count, const int32_t* ids, int x, int y, int value, int value2, int queued,
                         int issued);
int player_CommandKnightUnit(int team, int unit, int issued);
int player_CommandUpgrade(int team, int building, int upgrade, int issued);
int player_CommandAutoRequest(int team, int unit, int slot, int on, int issued);
int player_CommandRepairBuilding(int team, int building, int issued);
int player_CommandDestroyBuilding(int team, int building, int issued);
int player_CommandAllianceRequest(int team, int otherTeam, int value, int issued);
int player_CommandConcede(int team, int reason, int issued);
int player_CommandPingMap(int team, int x, int y, int issued);
int player_CommandSkipCinematic(int team, int issued);

// Stamps and inserts the command (a copy). frame 0: a fresh command, run in
// gameFrame + command delay + 5; otherwise (replay playback, peers) the frame
// given. 1 when queued, 0 when refused.
int player_AddCommand(const PlayerCommand* command, int32_t frame);
// Runs the commands of the frame (feeding a replay's records first).
void player_ExecuteGameFrame(int32_t frame);
const char* player_GetCommandName(int kind);  // "Unknown (%i)" in a shared buffer for others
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

// The queue, for the network layer, diagnostics and tests.
int player_GetCommandCount(void);
const PlayerCommand* player_GetCommand(int index);
void player_ClearCommands(void);  // empties the queue and the player list
