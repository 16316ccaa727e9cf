// The player command record and its kinds: what the command queue, the
// executors, replays and the peers exchange, and its two encodings (playercommand.cpp):
// the record form of replays, 25 words, and the wire form the peers send.
#pragma once
#include <cstdint>

constexpr int PLAYER_COMMAND_SIZE = 100;  // on disk and in replays: 25 little-endian words
constexpr int PLAYER_WIRE_SIZE = 50;      // between peers: the Command subpacket
constexpr int PLAYER_COMMAND_WORDS = 25;
constexpr int PLAYER_COMMAND_IDS = 12;
constexpr int PLAYER_QUEUE_SIZE = 256;
constexpr int PLAYER_USER_QUEUE_LIMIT = 128;  // the user's commands wait while this many are queued
constexpr int PLAYER_SLOTS = 16;
constexpr int PLAYER_NAME = 32;
constexpr int PLAYER_PATH = 260;
constexpr int PLAYER_FRAME_LEAD = 5;         // frames between issuing and running, besides the network delay
constexpr int PLAYER_MAX_OBJECT_ID = 65535;  // ids travel as 16-bit values between peers
// Ids from here up name objects that exist on one machine only (the camera,
// the placement ghost, a protected effect): no command may name them.
constexpr int PLAYER_FIRST_LOCAL_ID = 65001;
constexpr int PLAYER_MAX_COORDINATE = 65535;  // map x and y travel as 16-bit values too
// Commands of one side that run in one frame in a networked game; more are refused.
constexpr int PLAYER_SIDE_COMMANDS_PER_FRAME = 16;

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

// The record form, field by field: 25 little-endian words.
void player_EncodeCommand(const PlayerCommand* command, uint8_t out[PLAYER_COMMAND_SIZE]);
void player_DecodeCommand(const uint8_t in[PLAYER_COMMAND_SIZE], PlayerCommand* command);
// The wire form: the frame and the three values in 32 bits, team, kind, the
// queued bit and the count in one byte, ids, target, x and y in 16 bits. A
// decoded command is a recorded one that this machine's user did not issue.
void player_EncodeWireCommand(const PlayerCommand* command, uint8_t out[PLAYER_WIRE_SIZE]);
void player_DecodeWireCommand(const uint8_t in[PLAYER_WIRE_SIZE], PlayerCommand* command);
// What the peers make of a command: the wire form and back, keeping who
// issued it and whether it is recorded.
void player_ToWireForm(PlayerCommand* command);
// The side a command speaks for: its team, or for an alliance request made
// without one, the requesting team (value). An alliance request whose team
// word and requesting team differ speaks for none (PLAYER_NO_SIDE).
constexpr int PLAYER_NO_SIDE = -1;
int player_GetCommandSide(const PlayerCommand* command);
