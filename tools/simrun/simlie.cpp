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
}  // namespace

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
