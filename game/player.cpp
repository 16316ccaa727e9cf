// Player commands, least form (see player.h).
#include "game/player.h"

#include <cstring>

#include "game/main.h"
#include "game/p2p.h"
#include "shared/error.h"

// Holds pending commands in one fixed array, sorted by frame and then by team, and converts
// commands to and from a byte form. New entries come in through player_AddCommand, which picks a
// future frame when the caller gives none and passes a user's own command to the network before
// queuing it. Readers go through the array by index, in running order.
static struct {
    PlayerCommand queue[PLAYER_QUEUE_SIZE];
    int32_t count;
} player;

// Stores the lowest byte first whatever the machine's own byte order: 0x01020304 becomes 04 03 02
// 01. player_Get32 is the inverse.
static void player_Put32(uint8_t* p, int32_t v) {
    uint32_t u = (uint32_t)v;
    p[0] = (uint8_t)u;
    p[1] = (uint8_t)(u >> 8);
    p[2] = (uint8_t)(u >> 16);
    p[3] = (uint8_t)(u >> 24);
}

static int32_t player_Get32(const uint8_t* p) {
    return (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
}

// The ids start at word 6 and count sits at word 18, which leaves room for twelve ids.
// player_DecodeCommand uses the same positions, so the two must change together.
void player_EncodeCommand(const PlayerCommand* c, uint8_t out[PLAYER_COMMAND_SIZE]) {
    int32_t words[25] = {c->issuedByUser, c->recordFlags, c->frame, c->team, c->kind, c->queued};
    for (int i = 0; i < PLAYER_COMMAND_IDS; i++) words[6 + i] = c->ids[i];
    words[18] = c->count;
    words[19] = c->target;
    words[20] = c->x;
    words[21] = c->y;
    words[22] = c->value;
    words[23] = c->value2;
    words[24] = c->value3;
    for (int i = 0; i < 25; i++) player_Put32(out + 4 * i, words[i]);
}

void player_DecodeCommand(const uint8_t in[PLAYER_COMMAND_SIZE], PlayerCommand* c) {
    int32_t w[25];
    for (int i = 0; i < 25; i++) w[i] = player_Get32(in + 4 * i);
    c->issuedByUser = w[0];
    c->recordFlags = w[1];
    c->frame = w[2];
    c->team = w[3];
    c->kind = w[4];
    c->queued = w[5];
    for (int i = 0; i < PLAYER_COMMAND_IDS; i++) c->ids[i] = w[6 + i];
    c->count = w[18];
    c->target = w[19];
    c->x = w[20];
    c->y = w[21];
    c->value = w[22];
    c->value2 = w[23];
    c->value3 = w[24];
}

int player_AddCommand(const PlayerCommand* command, int32_t frame) {
    // Checked before anything is sent, so a command refused for lack of room never reaches the
    // partners.
    if (player.count >= PLAYER_QUEUE_SIZE) {
        error_Report(__FILE__, __LINE__, ERROR_LEVEL_ERROR, "Command Queue Blown!", "player_AddCommand()", 0, 0);
        return 0;
    }
    PlayerCommand c = *command;
    if (frame != 0) {
        c.frame = frame;
    } else {
        // With game frame 100 and a command delay of 10, the command is stamped for frame 115.
        c.frame = main_GetData()->gameFrame + p2p_GetData()->commandDelay + 5;
        if (c.issuedByUser) {
            p2p_SendCommand(&c);
            // Set after the send, so the command handed to the network has its frame but not this
            // bit.
            c.recordFlags |= 1;
        }
    }
    // Searches from the back and stops at an equal key, so commands with the same frame and team
    // keep their order of arrival. Adding frame 10, team 1 to (10,1), (10,3), (12,0) puts it at
    // index 1.
    int at = player.count;
    while (at > 0) {
        const PlayerCommand& before = player.queue[at - 1];
        if (before.frame < c.frame || (before.frame == c.frame && before.team <= c.team)) break;
        at--;
    }
    memmove(&player.queue[at + 1], &player.queue[at], sizeof(PlayerCommand) * (size_t)(player.count - at));
    player.queue[at] = c;
    player.count++;
    return 1;
}

int player_CommandConcede(int32_t team, int32_t reason, int32_t issued) {
    PlayerCommand c{};
    c.issuedByUser = issued;
    c.team = team;
    c.kind = PLAYER_CMD_CONCEDE;
    c.value = reason;
    return player_AddCommand(&c, 0);
}

int player_GetCommandCount(void) { return player.count; }

// The pointer leads into the queue itself, so a later add or clear can change what it shows.
const PlayerCommand* player_GetCommand(int index) {
    return index >= 0 && index < player.count ? &player.queue[index] : nullptr;
}

void player_ClearCommands(void) { memset(&player, 0, sizeof player); }
