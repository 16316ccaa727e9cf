// The player command's encodings. The record form keeps every word as the
// queue holds it (replays write and read it); the wire form is what peers
// send, narrower fields and all. Every machine runs a command as the wire
// form gives it back, the issuing machine included (player_ToWireForm), so
// the narrowing cuts the same on every machine.
#include "game/play/playercommand.h"

#include <cstring>

#include "shared/core/byteorder.h"

static_assert(PLAYER_COMMAND_WORDS * 4 == PLAYER_COMMAND_SIZE, "a command is 25 words on disk");

// ---------------------------------------------------------------------------
// The record form

void player_EncodeCommand(const PlayerCommand* c, uint8_t out[PLAYER_COMMAND_SIZE]) {
    int32_t words[PLAYER_COMMAND_WORDS] = {c->issuedByUser, c->recordFlags, c->frame, c->team, c->kind, c->queued};
    for (int i = 0; i < PLAYER_COMMAND_IDS; i++) words[6 + i] = c->ids[i];
    words[18] = c->count;
    words[19] = c->target;
    words[20] = c->x;
    words[21] = c->y;
    words[22] = c->value;
    words[23] = c->value2;
    words[24] = c->value3;
    for (int i = 0; i < PLAYER_COMMAND_WORDS; i++) byteorder_PutS32(out + 4 * i, words[i]);
}

void player_DecodeCommand(const uint8_t in[PLAYER_COMMAND_SIZE], PlayerCommand* c) {
    int32_t w[PLAYER_COMMAND_WORDS];
    for (int i = 0; i < PLAYER_COMMAND_WORDS; i++) w[i] = byteorder_GetS32(in + 4 * i);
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

// ---------------------------------------------------------------------------
// The wire form

static_assert(4 + 3 + 2 * PLAYER_COMMAND_IDS + 1 + 3 * 2 + 3 * 4 == PLAYER_WIRE_SIZE,
              "frame, team, kind, queued, the ids, count, target, x, y and three values");

void player_EncodeWireCommand(const PlayerCommand* c, uint8_t out[PLAYER_WIRE_SIZE]) {
    memset(out, 0, PLAYER_WIRE_SIZE);
    byteorder_PutU32(out, (uint32_t)c->frame);
    out[4] = (uint8_t)c->team;
    out[5] = (uint8_t)c->kind;
    out[6] = c->queued ? 1 : 0;
    for (int i = 0; i < PLAYER_COMMAND_IDS; i++) byteorder_PutU16(out + 7 + 2 * i, (uint32_t)c->ids[i]);
    out[31] = (uint8_t)c->count;
    byteorder_PutU16(out + 32, (uint32_t)c->target);
    byteorder_PutU16(out + 34, (uint32_t)c->x);
    byteorder_PutU16(out + 36, (uint32_t)c->y);
    byteorder_PutU32(out + 38, (uint32_t)c->value);
    byteorder_PutU32(out + 42, (uint32_t)c->value2);
    byteorder_PutU32(out + 46, (uint32_t)c->value3);
}

void player_DecodeWireCommand(const uint8_t in[PLAYER_WIRE_SIZE], PlayerCommand* c) {
    memset(c, 0, sizeof *c);
    c->frame = (int32_t)byteorder_GetU32(in);
    c->team = in[4];
    c->kind = in[5];
    c->queued = in[6] & 1;
    for (int i = 0; i < PLAYER_COMMAND_IDS; i++) c->ids[i] = byteorder_GetU16(in + 7 + 2 * i);
    c->count = in[31] <= PLAYER_COMMAND_IDS ? in[31] : PLAYER_COMMAND_IDS;
    c->target = byteorder_GetU16(in + 32);
    c->x = byteorder_GetU16(in + 34);
    c->y = byteorder_GetU16(in + 36);
    c->value = (int32_t)byteorder_GetU32(in + 38);
    c->value2 = (int32_t)byteorder_GetU32(in + 42);
    c->value3 = (int32_t)byteorder_GetU32(in + 46);
    c->issuedByUser = 0;
    c->recordFlags = PLAYER_RECORD;
}

void player_ToWireForm(PlayerCommand* c) {
    int32_t issued = c->issuedByUser, record = c->recordFlags;
    uint8_t wire[PLAYER_WIRE_SIZE];
    player_EncodeWireCommand(c, wire);
    player_DecodeWireCommand(wire, c);
    c->issuedByUser = issued;
    c->recordFlags = record;
}

// ---------------------------------------------------------------------------
// Rules of the record

int player_GetCommandSide(const PlayerCommand* c) {
    if (!c) return 0;
    if (c->kind == PLAYER_CMD_ALLIANCEREQUEST && c->team == 0) return c->value;
    // A request whose team word names one side and whose requesting team
    // another speaks for no side: its sender may only change its own attitude.
    if (c->kind == PLAYER_CMD_ALLIANCEREQUEST && c->team != c->value) return PLAYER_NO_SIDE;
    return c->team;
}
