// Player commands, least form: the command record with its 100-byte encoding,
// and a frame-ordered queue that commands are added to. Nothing executes the
// queue yet and no builder but Concede exists; the network layer hands received
// commands here and concedes timed-out partners through it.
#pragma once
#include <cstdint>

constexpr int PLAYER_COMMAND_SIZE = 100;
constexpr int PLAYER_COMMAND_IDS = 12;
constexpr int PLAYER_QUEUE_SIZE = 256;

enum : int32_t {
    PLAYER_CMD_NULL = 0,
    PLAYER_CMD_MOVETO = 2,
    PLAYER_CMD_CONCEDE = 24,
};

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

// Field by field, 25 little-endian words.
void player_EncodeCommand(const PlayerCommand* command, uint8_t out[PLAYER_COMMAND_SIZE]);
void player_DecodeCommand(const uint8_t in[PLAYER_COMMAND_SIZE], PlayerCommand* command);

// Inserts the command ordered by frame, then team, then arrival. A nonzero
// frame is kept; frame 0 means gameFrame + command delay + 5. 1 when queued.
int player_AddCommand(const PlayerCommand* command, int32_t frame);
// Concede for team with the reason (3: timed out).
int player_CommandConcede(int32_t team, int32_t reason, int32_t issued);

int player_GetCommandCount(void);
const PlayerCommand* player_GetCommand(int index);
void player_ClearCommands(void);
