// A peer that lies on the wire (see simlie.h). The lies are made in the
// bytes as they travel, as a program written from the wire format would
// make them, not through the session's own checks.
#include "tools/simrun/simlie.h"

#include <cstring>

#include "game/net/p2p.h"
#include "game/net/p2plockstep.h"
#include "game/net/p2ppacket.h"
#include "game/play/gameframe.h"
#include "game/play/playercommand.h"
#include "game/sim/dcb.h"
#include "game/sim/dcbs.h"
#include "shared/core/byteorder.h"
#include "shared/data/objdef.h"

namespace {
enum Lie { kNone, kFlood, kFutureRecord, kWrongRecord, kForgeHeld };

constexpr int kFloodTotal = 600;
constexpr int kFloodPerFrame = 20;
constexpr int kHeldHeader = 6;  // Held Commands F: frame, last part, count
constexpr int kHeldPerSubpacket = 11;

struct {
    Lie lie;
    int from;
    int flooded;
    SimForge forge;
    uint32_t forgeDraw;
} simlie;

// The units of this peer's team a flood moves about.
int OwnUnits(int team, int32_t* ids, int capacity) {
    int n = 0;
    dcbs_ForEach(OBJDEF_TYPE_OBJECT, [&](DCB* r) {
        if (n < capacity && r->extra && r->extra->team == team && r->extra->hitPoints > 0) ids[n++] = r->id;
    });
    return n;
}

// Commands of this peer's team for the frames just ahead (the leader may
// already have allowed them to another follower): StandFirm, and MoveTo of
// its own units to changing cells, so that a command run on one machine
// and not on another shows in the game.
void Flood(int frame, int team) {
    const P2PData* p = p2p_GetData();
    int32_t units[3];
    int count = OwnUnits(team, units, 3);
    for (int n = 0; n < kFloodPerFrame && simlie.flooded < kFloodTotal; n++) {
        // Room on the own link: a flood that blows it drops the leader here.
        if (p->leaderLink.splistCount >= P2P_SPLIST_SIZE - 8) return;
        PlayerCommand c;
        memset(&c, 0, sizeof c);
        c.frame = frame + 1 + simlie.flooded % (p->commandDelay + 5);
        c.team = team;
        c.kind = PLAYER_CMD_STANDFIRM;
        c.ids[0] = count > 0 ? units[0] : 1;
        c.count = 1;
        if (count > 0 && simlie.flooded % 2) {
            c.kind = PLAYER_CMD_MOVETO;
            c.count = count;
            for (int i = 0; i < count; i++) c.ids[i] = units[i];
            const DCB* r = dcbs_GetDCBByID(units[0]);
            int x = r ? (int)(r->x >> 16) : 64, y = r ? (int)(r->y >> 16) : 64;
            c.x = x - 3 + simlie.flooded % 7;
            c.y = y - 3 + (simlie.flooded * 3) % 7;
        }
        uint8_t wire[PLAYER_WIRE_SIZE];
        player_EncodeWireCommand(&c, wire);
        if (!p2p_AddSubPacketToLeader(SP_COMMAND, wire, 0)) return;
        simlie.flooded++;
    }
}

// Game State F as the lie has it.
void RewriteRecord(uint8_t* data) {
    if (simlie.lie == kFutureRecord) {
        byteorder_PutU32(data, 0xFFFFFFFFu);
    } else {
        // The DCBS term, and the sum that covers it, one off.
        byteorder_PutU32(data + 16, byteorder_GetU32(data + 16) + 1);
        byteorder_PutU32(data + 8, byteorder_GetU32(data + 8) + 1);
    }
}

// The new leader's first building, destroyed by its own side's command,
// added to the last part of the held commands (when it has room).
int ForgeHeld(const uint8_t* data, int size, uint8_t* out) {
    if (size < kHeldHeader || !data[4] || data[5] >= kHeldPerSubpacket) return -1;
    const P2PData* p = p2p_GetData();
    int32_t building = 0;
    int team = p->leaderLink.team;
    dcbs_ForEach(OBJDEF_TYPE_BUILDING, [&](DCB* r) {
        if (!building && r->extra && r->extra->team == team) building = r->id;
    });
    if (!building) return -1;
    memcpy(out, data, (size_t)size);
    PlayerCommand c;
    memset(&c, 0, sizeof c);
    c.frame = (int32_t)byteorder_GetU32(data) + p->commandDelay + 5;
    c.team = team;
    c.kind = PLAYER_CMD_DESTROYBUILDING;
    c.ids[0] = building;
    c.count = 1;
    player_EncodeWireCommand(&c, out + size);
    out[5] = (uint8_t)(data[5] + 1);
    return size + PLAYER_WIRE_SIZE;
}
// The forger's datagram (see SimForge), into this peer's receive callback.
void Forge(int frame) {
    const SimForge& f = simlie.forge;
    if (f.frame <= 0 || frame < f.frame) return;
    if (frame != f.frame && (f.every <= 0 || (frame - f.frame) % f.every != 0)) return;
    const P2PData* p = p2p_GetData();
    const P2PClient* partner = nullptr;
    if (p->leaderLink.active) partner = &p->leaderLink;
    for (const P2PClient& peer : p->peers)
        if (!partner && peer.active) partner = &peer;
    if (!partner) return;
    int offset = f.offset;
    if (f.randomOffset) {
        simlie.forgeDraw = simlie.forgeDraw * 1103515245u + 12345u;
        offset = (int)((simlie.forgeDraw >> 8) % 1601) - 600;
    }
    uint16_t id = (uint16_t)(partner->lastRecvId + offset);
    if (id == 0) id = 1;
    uint16_t ack = f.ack ? (uint16_t)(partner->lastSentId + f.ack) : 0;
    bool fromLeader = partner == &p->leaderLink;
    uint8_t d[P2P_HEADER_SIZE + 3 + 2 + 64];
    int n = P2P_HEADER_SIZE;
    if (f.content == "chat") {
        const char text[] = "forged";
        d[n++] = (uint8_t)(fromLeader ? SP_CHAT_L : SP_CHAT_REQUEST_F);
        byteorder_PutU16(d + n, id);
        byteorder_PutU16(d + n + 2, 3 + sizeof text);
        n += 4;
        d[n++] = 2;
        d[n++] = (uint8_t)partner->team;
        d[n++] = 0;
        memcpy(d + n, text, sizeof text);
        n += (int)sizeof text;
    } else if (f.content == "command") {
        PlayerCommand c;
        memset(&c, 0, sizeof c);
        c.frame = frame + p->commandDelay + 40;
        c.team = partner->team;
        c.kind = PLAYER_CMD_STANDFIRM;
        d[n++] = SP_COMMAND;
        byteorder_PutU16(d + n, id);
        n += 2;
        player_EncodeWireCommand(&c, d + n);
        n += PLAYER_WIRE_SIZE;
    } else if (f.content == "malformed") {
        d[n++] = SP_COMMAND;
        byteorder_PutU16(d + n, id);
        n += 2;
        d[n++] = 9;
    }
    P2PHeader h{P2P_MAGIC, P2P_PROTOCOL, P2P_MSG_GAME_PACKET, (uint16_t)n, (uint16_t)partner->tag, id, ack};
    p2p_EncodeHeader(&h, d);
    p2p_CacheDatagram(partner->address, (uint16_t)partner->port, d, n);
}
}  // namespace

void simlie_SetForge(const SimForge& forge) {
    simlie.forge = forge;
    simlie.forgeDraw = 1;
}

void simlie_Set(const std::string& kind, int fromFrame) {
    simlie.lie = kind == "flood"           ? kFlood
                 : kind == "future-record" ? kFutureRecord
                 : kind == "wrong-record"  ? kWrongRecord
                 : kind == "forge-held"    ? kForgeHeld
                                           : kNone;
    simlie.from = fromFrame;
    simlie.flooded = 0;
}

int simlie_RewritesDatagrams(void) { return simlie.lie != kNone && simlie.lie != kFlood; }

void simlie_FrameDone(int frame, int team) {
    if (simlie.lie == kFlood && frame >= simlie.from && team > 0) Flood(frame, team);
    Forge(frame);
}

int simlie_SendDatagram(uint32_t address, uint16_t port, const uint8_t* data, int length) {
    P2PHeader h;
    if (length < P2P_HEADER_SIZE || length > P2P_MAX_DATAGRAM || gameframe_Get() < simlie.from)
        return p2p_SendRaw(address, port, data, length);
    p2p_DecodeHeader(data, &h);
    if (h.kind != P2P_MSG_GAME_PACKET) return p2p_SendRaw(address, port, data, length);
    uint8_t out[P2P_MAX_DATAGRAM + PLAYER_WIRE_SIZE];
    int kept = P2P_HEADER_SIZE;
    memcpy(out, data, P2P_HEADER_SIZE);
    const SubPacketType* types = p2p_GetSubPacketTable();
    int at = P2P_HEADER_SIZE;
    while (at < length) {
        int start = at, type = data[at++];
        if (type >= P2P_SUBPACKET_TYPES) return p2p_SendRaw(address, port, data, length);
        if (!(types[type].flags & SPF_UNRELIABLE)) at += 2;
        int size = types[type].length, sizeAt = -1;
        if (types[type].flags & SPF_VARIABLE) {
            if (at + 2 > length) return p2p_SendRaw(address, port, data, length);
            sizeAt = at;
            size = data[at] | data[at + 1] << 8;
            at += 2;
        }
        if (at + size > length) return p2p_SendRaw(address, port, data, length);
        int head = at - start;
        memcpy(out + kept, data + start, (size_t)head);
        int wrote = -1;
        if (type == SP_GAME_STATE_F && (simlie.lie == kFutureRecord || simlie.lie == kWrongRecord)) {
            memcpy(out + kept + head, data + at, (size_t)size);
            RewriteRecord(out + kept + head);
            wrote = size;
        } else if (type == SP_HELD_COMMANDS_F && simlie.lie == kForgeHeld) {
            wrote = ForgeHeld(data + at, size, out + kept + head);
            if (wrote >= 0) byteorder_PutU16(out + kept + (sizeAt - start), (uint32_t)wrote);
        }
        if (wrote < 0) {
            memcpy(out + kept + head, data + at, (size_t)size);
            wrote = size;
        }
        kept += head + wrote;
        at += size;
        if (kept > P2P_MAX_DATAGRAM) return p2p_SendRaw(address, port, data, length);
    }
    h.length = (uint16_t)kept;
    p2p_EncodeHeader(&h, out);
    return p2p_SendRaw(address, port, out, kept);
}
