// Game packets and reliable subpackets.
//
// Each partner has a peer record with a send list. Subpackets queued on it all
// go out together in the next game packet to that partner (every 10 ticks). A
// reliable subpacket carries an id tag and stays on the list, repeated in
// every packet, until the partner acknowledges a packet id not older than its
// tag; the receiver handles it only while its tag is newer than the last
// packet id it received from that partner, so it is handled exactly once.
//
// A reliable entry that did not fit into a packet is tagged again with the id
// of the next packet: otherwise the receiver, having seen that packet id
// already, would take the entry as a repeat when it finally arrives.
//
// Who may send what: types named "... L" come only from the leader, "... F"
// only from a follower. What a Command may carry is the command queue's rule
// (through the import table): the network counts and reports its refusals.
#include "game/net/p2ppacket.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "game/net/imports.h"
#include "game/net/p2p.h"
#include "game/net/p2plockstep.h"
#include "game/net/p2pstaging.h"
#include "game/sim/teammgr.h"
#include "shared/core/byteorder.h"
#include "shared/core/error.h"
#include "shared/core/file.h"

static void p2p_OnLogonAck(const uint8_t* data, int length);
static void p2p_OnEndConnection(const uint8_t* data, int length);
static void p2p_OnChatRequest(const uint8_t* data, int length);
static void p2p_OnChat(const uint8_t* data, int length);
static void p2p_OnPlayerStart(const uint8_t* data, int length);
static void p2p_OnInitiateGame(const uint8_t* data, int length);
static void p2p_OnLobbyInfo(const uint8_t* data, int length);
static void p2p_OnNewStartInfo(const uint8_t* data, int length);
static void p2p_OnKickPlayer(const uint8_t* data, int length);
static void p2p_OnCommand(const uint8_t* data, int length);
static void p2p_OnLeaderHeartbeat(const uint8_t* data, int length);
static void p2p_OnFollowerHeartbeat(const uint8_t* data, int length);
static void p2p_OnGameState(const uint8_t* data, int length);
static void p2p_OnHeldCommands(const uint8_t* data, int length);
static void p2p_OnAgreedCommands(const uint8_t* data, int length);
static void p2p_OnFullState(const uint8_t* data, int length);
static void p2p_OnFullStateOn(const uint8_t* data, int length);

static void p2p_DropPeer(P2PClient* client);

static const SubPacketType subpacketTable[P2P_SUBPACKET_TYPES] = {
    {SP_NULL, "Null", 0, nullptr, SPF_UNRELIABLE, SPDIR_NONE},
    {SP_LOGON_ACK_L, "Logon Ack L", 4, p2p_OnLogonAck, 0, SPDIR_FROM_LEADER},
    {SP_END_CONNECTION, "End Connection", 0, p2p_OnEndConnection, 0, SPDIR_BOTH},
    {SP_CHAT_REQUEST_F, "Chat Request F", 0, p2p_OnChatRequest, SPF_VARIABLE, SPDIR_FROM_FOLLOWER},
    {SP_CHAT_L, "Chat L", 0, p2p_OnChat, SPF_VARIABLE, SPDIR_FROM_LEADER},
    {SP_PLAYER_START_L, "Player Start L", P2P_PLAYER_START_SIZE, p2p_OnPlayerStart, 0, SPDIR_FROM_LEADER},
    {SP_INITIATE_GAME_L, "Initiate Game L", P2P_INITIATE_GAME_SIZE, p2p_OnInitiateGame, 0, SPDIR_FROM_LEADER},
    {SP_LOBBY_INFO_L, "Lobby Info L", 0, p2p_OnLobbyInfo, SPF_UNRELIABLE | SPF_VARIABLE, SPDIR_FROM_LEADER},
    {SP_START_GAME_REQ_F, "Start Game Req F", 0, nullptr, 0, SPDIR_FROM_FOLLOWER},
    {SP_NEW_START_INFO_F, "New Start Info F", 5, p2p_OnNewStartInfo, 0, SPDIR_FROM_FOLLOWER},
    {SP_KICK_PLAYER, "Kick Player", 0, p2p_OnKickPlayer, 0, SPDIR_FROM_LEADER},
    {SP_COMMAND, "Command", P2P_COMMAND_SIZE, p2p_OnCommand, 0, SPDIR_BOTH},
    {SP_LEADER_HEARTBEAT_L, "Leader Heartbeat L", 6, p2p_OnLeaderHeartbeat, SPF_UNRELIABLE, SPDIR_FROM_LEADER},
    {SP_FOLLOWER_HEARTBEAT_F, "Follower Heartbeat F", 4, p2p_OnFollowerHeartbeat, SPF_UNRELIABLE, SPDIR_FROM_FOLLOWER},
    {SP_GAME_STATE_F, "Game State F", P2P_GAME_STATE_SIZE, p2p_OnGameState, SPF_UNRELIABLE, SPDIR_FROM_FOLLOWER},
    {SP_HELD_COMMANDS_F, "Held Commands F", 0, p2p_OnHeldCommands, SPF_VARIABLE, SPDIR_FROM_FOLLOWER},
    {SP_AGREED_COMMANDS_L, "Agreed Commands L", 0, p2p_OnAgreedCommands, SPF_VARIABLE, SPDIR_FROM_LEADER},
    {SP_FULL_STATE_F, "Full State F", P2P_FULL_STATE_BYTES, p2p_OnFullState, SPF_UNRELIABLE, SPDIR_FROM_FOLLOWER},
    {SP_FULL_STATE_ON_L, "Full State On L", 0, p2p_OnFullStateOn, 0, SPDIR_FROM_LEADER},
};

static struct {
    int32_t handling;      // the reentrancy mark
    int32_t handlingType;  // the type being handled
} packet;

const SubPacketType* p2p_GetSubPacketTable(void) { return subpacketTable; }

// --- Queuing ----------------------------------------------------------------

int p2p_AddSubPacket(int type, P2PClient* client, const void* data, int length) {
    if (type < 0 || type >= P2P_SUBPACKET_TYPES) {
        REPORT(ERROR_LEVEL_WARNING, "p2p_AddSubPacket(): Undefined sptype: %i", type);
        return 0;
    }
    if (!client) return 0;
    const SubPacketType& t = subpacketTable[type];
    if (client->splistCount >= P2P_SPLIST_SIZE) {
        // A partner that acknowledges nothing for this long has gone silent:
        // it is dropped, and this machine plays on.
        p2p_DumpSendList(client);
        REPORT(ERROR_LEVEL_WARNING, "p2p_AddSubPacket: client->splist Blown! %s", client->name);
        p2p_DropPeer(client);
        return 0;
    }
    if (!(t.flags & SPF_VARIABLE) && length != 0) {
        REPORT(ERROR_LEVEL_ERROR, "p2p_AddSubPacket(): datalen on fixed sized subpacket %s (%i) should be zero", t.name,
               type);
        return 0;
    }
    int dataLength = (t.flags & SPF_VARIABLE) ? length : t.length;
    if (dataLength < 0 || dataLength > 0xFFFF) return 0;
    if (dataLength > 0 && !data) {
        REPORT(ERROR_LEVEL_ERROR, "p2p_AddSubPacket(): data = NULL!? Subpacket type %s (%i)", t.name, type);
        return 0;
    }
    SendListEntry& e = client->splist[client->splistCount];
    int at = 0;
    e.bytes[at++] = (uint8_t)type;
    if (!(t.flags & SPF_UNRELIABLE)) {
        byteorder_PutU16(e.bytes + at, client->nextSendId);
        at += 2;
    }
    if (t.flags & SPF_VARIABLE) {
        byteorder_PutU16(e.bytes + at, (uint32_t)dataLength);
        at += 2;
    }
    if (at + dataLength > P2P_SUBPACKET_BYTES) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "p2p_AddSubPacket", "Subpacket too long: %s (%i bytes)", t.name,
                       dataLength);
        return 0;
    }
    if (dataLength > 0) memcpy(e.bytes + at, data, (size_t)dataLength);
    at += dataLength;
    e.idTag = client->nextSendId;
    e.type = type;
    e.length = at;
    e.flags = t.flags;
    client->splistCount++;
    return at;
}

int p2p_AddSubPacketToLeader(int type, const void* data, int length) {
    P2PData* p = p2p_EditData();
    if (!p->leaderLink.active) return 0;
    return p2p_AddSubPacket(type, &p->leaderLink, data, length);
}

int p2p_AddSubPacketToAll(int type, const void* data, int length) {
    P2PData* p = p2p_EditData();
    int any = 0;
    for (P2PClient& peer : p->peers)
        if (peer.active && p2p_AddSubPacket(type, &peer, data, length)) any = 1;
    return any;
}

// --- Chat -------------------------------------------------------------------

void p2p_SendChat(const char* text, int kind, int team) {
    if (!text || !text[0] || kind == 0) return;
    uint8_t data[3 + P2P_CHAT_TEXT_MAX];
    size_t n = strnlen(text, P2P_CHAT_TEXT_MAX - 1);
    data[0] = (uint8_t)kind;
    data[1] = (uint8_t)team;
    data[2] = 0;
    memcpy(data + 3, text, n);
    data[3 + n] = 0;
    int length = (int)(4 + n);
    if (p2p_GetData()->leader)
        p2p_AddSubPacketToAll(SP_CHAT_L, data, length);
    else
        p2p_AddSubPacketToLeader(SP_CHAT_REQUEST_F, data, length);
}

void p2p_ShowChat(const char* text, int kind, int team) {
    if (kind != P2P_CHAT_ALL && kind != P2P_CHAT_TEAM) return;
    if (netimports_Get()->getPhase() == NET_PHASE_FRONTEND) {
        netimports_Get()->addChatLine(text, kind);
        return;
    }
    if (kind == P2P_CHAT_TEAM) {
        int local = netimports_Get()->getLocalTeam();
        if (teammgr_GetRelation(local, team) < ATTITUDE_ALLIED || teammgr_GetRelation(team, local) < ATTITUDE_ALLIED)
            return;
    }
    netimports_Get()->postMessage(kind, team, text);
}

// --- Sending ----------------------------------------------------------------

int p2p_SendGamePacket(P2PClient* client) {
    if (!client || !client->active) return 0;  // dropped while its packet was being made
    uint8_t payload[P2P_MAX_GAME_PACKET];
    int size = 0;
    int carried = 0;
    for (; carried < client->splistCount; carried++) {
        const SendListEntry& e = client->splist[carried];
        if (size + e.length > P2P_MAX_GAME_PACKET) {
            REPORT_CAPTION(ERROR_LEVEL_WARNING, "p2p_SendGamePacket", "NDEFS_MAXPACKETSIZE blown!");
            break;
        }
        memcpy(payload + size, e.bytes, (size_t)e.length);
        size += e.length;
    }
    if (!p2p_VerifyGamePacket(payload, size)) {
        REPORT(ERROR_LEVEL_WARNING, "server_VerifyGamePacket() failed, server game packet saved.");
        return 0;
    }
    uint16_t id = client->nextSendId;
    int sent = p2p_SendMessage(P2P_MSG_GAME_PACKET, client->tag, id, client->lastRecvId, client->address, client->port,
                               payload, size);
    client->lastSentId = id;
    client->nextSendId = (uint16_t)(id == 0xFFFF ? 1 : id + 1);
    client->packetSizes[client->nextSendId % 16] = size;
    if (size > client->largestPacket) client->largestPacket = size;
    int kept = 0;
    for (int i = 0; i < client->splistCount; i++) {
        SendListEntry& e = client->splist[i];
        if (e.flags & SPF_UNRELIABLE) continue;
        if (i >= carried) {
            // Not in this packet: it first travels in the next one.
            e.idTag = client->nextSendId;
            byteorder_PutU16(e.bytes + 1, e.idTag);
        }
        if (kept != i) client->splist[kept] = e;
        kept++;
    }
    client->splistCount = kept;
    return sent;
}

// --- Receiving --------------------------------------------------------------

// Walks the subpackets; calls visit for each. 1 when they end exactly at length.
template <typename Visit>
static int p2p_WalkSubPackets(const uint8_t* payload, int length, Visit visit) {
    int at = 0;
    const int known = p2p_KnownSubPacketTypes();
    while (at < length) {
        int type = payload[at++];
        if (type >= known) return 0;
        const SubPacketType& t = subpacketTable[type];
        int tag = -1;
        if (!(t.flags & SPF_UNRELIABLE)) {
            if (at + 2 > length) return 0;
            tag = byteorder_GetU16(payload + at);
            at += 2;
        }
        int dataLength = t.length;
        if (t.flags & SPF_VARIABLE) {
            if (at + 2 > length) return 0;
            dataLength = byteorder_GetU16(payload + at);
            at += 2;
        }
        if (at + dataLength > length) return 0;
        visit(type, tag, payload + at, dataLength);
        at += dataLength;
    }
    return 1;
}

int p2p_KnownSubPacketTypes(void) {
    return (p2p_GetOwnFeatures() & P2P_FEATURE_FULL_STATE) ? P2P_SUBPACKET_TYPES : P2P_SUBPACKET_TYPES_EARLIER;
}

int p2p_VerifyGamePacket(const uint8_t* payload, int length) {
    if (length == 0) return 1;
    if (!payload || length < 0) return 0;
    return p2p_WalkSubPackets(payload, length, [](int, int, const uint8_t*, int) {});
}

static int p2p_DirectionAllowed(const P2PClient* client, int type) {
    int from = client == &p2p_GetData()->leaderLink ? SPDIR_FROM_LEADER : SPDIR_FROM_FOLLOWER;
    return (subpacketTable[type].direction & from) != 0;
}

// Ids run 1 to 65,535 and then 1 again: the id before 1 is 65,535.
static uint16_t p2p_PreviousId(uint16_t id) { return (uint16_t)(id == 1 ? 0xFFFF : id - 1); }

static int p2p_Received(const P2PClient* client, uint16_t id) {
    return id != 0 && client->receivedIds[id % P2P_ID_RING] == id;
}

// Where a packet id stands against the newest packet taken from the partner.
enum { ID_OUTSIDE, ID_NEW, ID_OLD };
static int p2p_PlaceOfId(const P2PClient* client, uint16_t id) {
    uint16_t last = client->lastRecvId;
    if (id == 0) return ID_OUTSIDE;
    if (last == 0) return id <= P2P_ID_AHEAD ? ID_NEW : ID_OUTSIDE;  // nothing taken yet: ids start at 1
    uint16_t ahead = (uint16_t)(id - last), behind = (uint16_t)(last - id);
    if (ahead >= 1 && ahead <= P2P_ID_AHEAD) return ID_NEW;
    if (behind < P2P_ID_BEHIND) return ID_OLD;
    return ID_OUTSIDE;
}

// A new id is taken when it lies close to the newest taken or to an id that
// came before it: a genuine partner's ids come one after the other.
static int p2p_Confirmed(const P2PClient* client, uint16_t id) {
    uint16_t ahead = (uint16_t)(id - client->lastRecvId);
    if (ahead <= P2P_ID_NEAR) return 1;
    uint16_t q = id;
    for (int i = 0; i < P2P_ID_NEAR; i++) {
        q = p2p_PreviousId(q);
        if (p2p_Received(client, q)) return 1;
    }
    return 0;
}

// A run of reliable subpackets of one tag against the packet that carries
// it: 1 when it is to be handled now. Every packet carries every reliable
// subpacket still unacknowledged, those of one tag together and always the
// same, so a tag once handled with those bytes is done; whatever a packet's
// id, no other tag counts as handled, and a forger's subpackets under a tag
// the partner also uses are handled beside the partner's, not instead.
static int p2p_RunIsNew(const P2PClient* client, uint16_t tag, uint32_t digest, uint16_t packetId) {
    uint16_t past = (uint16_t)(tag - packetId);
    if (past >= 1 && past < 0x8000) return 0;  // tagged after the packet that carries it: never sent so
    uint16_t age = (uint16_t)(client->lastRecvId - tag);
    if (client->lastRecvId != 0 && age >= P2P_ID_BEHIND && age < 0x8000) return 0;  // long handled
    const P2PHandledTag& handled = client->handledTags[tag % P2P_ID_RING];
    if (handled.tag != tag) return 1;
    for (int i = 0; i < handled.count; i++)
        if (handled.digests[i] == digest) return 0;
    return 1;
}

static void p2p_MarkRun(P2PClient* client, uint16_t tag, uint32_t digest) {
    P2PHandledTag& handled = client->handledTags[tag % P2P_ID_RING];
    if (handled.tag != tag) handled = P2PHandledTag{tag, 0, 0, {}};
    if (handled.count < P2P_TAG_DIGESTS) {
        handled.digests[handled.count++] = digest;
        return;
    }
    // Full: the first stays (the partner's, unless a forger came first and
    // the partner's is among the others), the others take turns.
    handled.digests[1 + handled.next] = digest;
    handled.next = (uint8_t)((handled.next + 1) % (P2P_TAG_DIGESTS - 1));
}

static uint32_t p2p_Digest(uint32_t digest, int type, const uint8_t* data, int length) {
    digest = (digest ^ (uint32_t)type) * 16777619u;
    for (int i = 0; i < length; i++) digest = (digest ^ data[i]) * 16777619u;
    return digest;
}

// One report a minute per partner of what a forger sends in its name.
static void p2p_ReportForgery(P2PClient* client, const char* what, unsigned id) {
    int32_t now = p2p_GetData()->ticks;
    if (client->forgeryReports != 0 && now - client->forgeryReportTick < P2P_REPORT_INTERVAL_TICKS) return;
    client->forgeryReports++;
    client->forgeryReportTick = now;
    REPORT(ERROR_LEVEL_WARNING, "Game packet from %s refused: %s %u (%u packet(s), %u acknowledgement(s) refused)",
           client->name, what, id, (unsigned)client->refusedIds, (unsigned)client->refusedAcks);
}

int p2p_HandleGamePacket(P2PClient* client, const uint8_t* datagram, int length) {
    if (packet.handling)
        REPORT(ERROR_LEVEL_ERROR, "p2p_HandleGamePacket(): Already processing, pstype: %s",
               subpacketTable[packet.handlingType].name);
    if (length < P2P_HEADER_SIZE) return 0;
    P2PHeader h;
    p2p_DecodeHeader(datagram, &h);
    // The header's ids are anybody's to write: a datagram with the partner's
    // address and an id outside the window is refused whole, and one far
    // ahead of the ids taken waits for a neighbour (see P2P_ID_AHEAD).
    int place = p2p_PlaceOfId(client, h.packetId);
    if (place == ID_OUTSIDE) {
        client->refusedIds++;
        p2p_GetStats()->refusedPacketIds++;
        p2p_ReportForgery(client, "packet id", h.packetId);
        return 0;
    }
    client->receivedIds[h.packetId % P2P_ID_RING] = h.packetId;
    if (place == ID_NEW && !p2p_Confirmed(client, h.packetId)) {
        client->unconfirmedPackets++;
        p2p_GetStats()->unconfirmedPackets++;
        return 0;
    }
    const uint8_t* payload = datagram + P2P_HEADER_SIZE;
    int size = length - P2P_HEADER_SIZE;
    if (!p2p_VerifyGamePacket(payload, size)) {
        // A partner sending nothing but malformed packets must fill neither
        // the folder nor the log: a few dumps, one report a minute. The id
        // is not taken: acknowledged, the reliable subpackets the packet
        // carried would never come again.
        if (client->badPacketDumps < P2P_DUMPS_PER_PARTNER) {
            client->badPacketDumps++;
            p2p_DumpGamePacket(payload, size);
        }
        int32_t now = p2p_GetData()->ticks;
        if (client->badPacketReports == 0 || now - client->badPacketReportTick >= P2P_REPORT_INTERVAL_TICKS) {
            client->badPacketReports++;
            client->badPacketReportTick = now;
            REPORT(ERROR_LEVEL_WARNING, "p2p_HandleGamePacket(): p2p_VerifyGamePacket() failed, game packet dumped");
        }
        client->timeoutClock = 0;  // the partner is there, if confused
        return 0;
    }
    P2PData* p = p2p_EditData();
    const uint32_t address = client->address;
    const int32_t port = client->port;
    // The reliable subpackets in runs of one tag, each with the digest of
    // its bytes; a run handled is marked once the packet is through.
    struct Run {
        uint16_t tag;
        uint32_t digest;
        int fresh;
    };
    Run runs[P2P_MAX_GAME_PACKET / 3];
    int runCount = 0;
    p2p_WalkSubPackets(payload, size, [&](int type, int tag, const uint8_t* data, int dataLength) {
        if (tag < 0) return;
        if (runCount == 0 || runs[runCount - 1].tag != (uint16_t)tag)
            runs[runCount++] = {(uint16_t)tag, 2166136261u, 0};
        runs[runCount - 1].digest = p2p_Digest(runs[runCount - 1].digest, type, data, dataLength);
    });
    for (int i = 0; i < runCount; i++) runs[i].fresh = p2p_RunIsNew(client, runs[i].tag, runs[i].digest, h.packetId);
    int run = -1;
    p2p_WalkSubPackets(payload, size, [&](int type, int tag, const uint8_t* data, int dataLength) {
        if (tag >= 0 && (run < 0 || runs[run].tag != (uint16_t)tag)) run++;
        // Ended by an earlier subpacket of this packet, or (the leader link
        // after End Connection) taken over for another partner: the rest
        // was meant for the record as it was.
        if (!p2p_SamePartner(client, address, port)) return;
        if (tag >= 0 && !runs[run].fresh) return;  // handled before
        if (!p2p_DirectionAllowed(client, type)) {
            p2p_GetStats()->refusedSubpackets++;
            return;
        }
        packet.handling = 1;
        packet.handlingType = type;
        p->currentPeer = client;
        p2p_HandleSubPacket(type, data, dataLength);
        packet.handling = 0;
    });
    // The acknowledgement speaks of this partner's send list only: applied
    // to a leader link that now leads elsewhere, it would throw away what
    // was just queued for the new leader.
    if (!p2p_SamePartner(client, address, port)) return 1;
    for (int i = 0; i < runCount; i++)
        if (runs[i].fresh) p2p_MarkRun(client, runs[i].tag, runs[i].digest);
    p2p_AckSubPackets(client, h.ackId);
    // A late or repeated packet does not move the mark back; the partner's
    // own packets do when a forger's id moved it past them.
    if (place == ID_NEW) {
        client->lastRecvId = h.packetId;
        client->behindRun = 0;
    } else if (h.packetId != client->lastRecvId) {
        uint16_t newer = (uint16_t)(h.packetId - client->behindNewest);
        if (client->behindRun == 0 || (newer >= 1 && newer < 0x8000)) {
            client->behindNewest = h.packetId;
            if (++client->behindRun >= P2P_ID_BEHIND_RUN) {
                client->lastRecvId = h.packetId;
                client->behindRun = 0;
            }
        }
    }
    return 1;
}

int p2p_SamePartner(const P2PClient* client, uint32_t address, int32_t port) {
    return client && client->active && client->address == address && (uint16_t)client->port == (uint16_t)port;
}

void p2p_HandleSubPacket(int type, const uint8_t* data, int length) {
    if (type < 0 || type >= P2P_SUBPACKET_TYPES) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "p2p_HandleSubPacket", "Unknown subpacket type %d", type);
        return;
    }
    if (subpacketTable[type].handler) subpacketTable[type].handler(data, length);
}

void p2p_AckSubPackets(P2PClient* client, uint16_t ackId) {
    if (ackId == 0) return;  // the partner has had nothing yet
    // An acknowledgement of a packet this machine never sent is a forger's:
    // taken, it would throw away what the partner has not had.
    uint16_t beyond = (uint16_t)(ackId - client->lastSentId);
    if (client->lastSentId == 0 || (beyond >= 1 && beyond < 0x8000)) {
        client->refusedAcks++;
        p2p_GetStats()->refusedAcks++;
        p2p_ReportForgery(client, "acknowledgement", ackId);
        return;
    }
    // An old acknowledgement (a late packet) must not move the mark back.
    uint16_t ahead = (uint16_t)(ackId - client->lastAckId);
    if (client->lastAckId != 0 && ahead >= 1000) return;
    int n = 0;
    while (n < client->splistCount) {
        uint16_t t = client->splist[n].idTag;
        if (t != ackId && (uint16_t)(t - ackId) < 1000) break;
        n++;
    }
    if (n > 0) {
        memmove(client->splist, client->splist + n, sizeof(SendListEntry) * (size_t)(client->splistCount - n));
        client->splistCount -= n;
    }
    client->lastAckId = ackId;
}

// --- Peers ------------------------------------------------------------------

static void p2p_ClearLobbySlotsOf(int peerId) {
    P2PData* p = p2p_EditData();
    for (LobbySlot& slot : p->lobbySlots) {
        if (slot.peerId != peerId || peerId == 0) continue;
        int colour = slot.colour, group = slot.allianceGroup;
        memset(&slot, 0, sizeof slot);
        slot.colour = colour;
        slot.allianceGroup = group;
    }
}

void p2p_ClearPeer(P2PClient* client) {
    P2PData* p = p2p_EditData();
    if (netimports_Get()->getPhase() == NET_PHASE_FRONTEND) p2p_ClearLobbySlotsOf(client->peerId);
    int wasActive = client->active;
    memset(client, 0, sizeof *client);
    if (wasActive && client != &p->leaderLink && p->peerCount > 0) p->peerCount--;
}

void p2p_KickPlayer(int lobbySlot) {
    P2PData* p = p2p_EditData();
    if (!p->leader || lobbySlot < 0 || lobbySlot >= P2P_LOBBY_SLOTS) return;
    int peerId = p->lobbySlots[lobbySlot].peerId;
    for (P2PClient& peer : p->peers) {
        if (!peer.active || peer.peerId != peerId) continue;
        p2p_AddSubPacket(SP_KICK_PLAYER, &peer, nullptr, 0);
        p2p_SendGamePacket(&peer);
        p2p_ClearPeer(&peer);
        return;
    }
}

// Times Kick Player is sent to a partner dropped from a mission: the record
// is cleared at once, so the subpacket cannot wait for its acknowledgement,
// and one lost datagram must not leave the partner waiting out its time-out.
constexpr int P2P_REMOVAL_SENDS = 3;

void p2p_RemovePeer(P2PClient* client) {
    if (!client || client == &p2p_GetData()->leaderLink) return;
    if (client->active && netimports_Get()->getPhase() == NET_PHASE_MISSION) {
        // What it has not acknowledged no longer matters, and the word must
        // fit in one packet (a full list would also drop it again).
        client->splistCount = 0;
        if (p2p_AddSubPacket(SP_KICK_PLAYER, client, nullptr, 0) > 0)
            for (int i = 0; i < P2P_REMOVAL_SENDS && client->active; i++) p2p_SendGamePacket(client);
    }
    p2p_ClearPeer(client);
}

void p2p_SendEndConnection(P2PClient* client) {
    if (!client || !client->active) return;
    p2p_SendGamePacket(client);  // what is queued, as far as one packet takes it
    // Then the word alone, a few times: a partner that misses it waits out
    // its time-out, and a new leader may have given up on it by then. (What
    // is still unacknowledged is what a change of leader hands over.)
    client->splistCount = 0;
    if (p2p_AddSubPacket(SP_END_CONNECTION, client, nullptr, 0) > 0)
        for (int i = 0; i < P2P_REMOVAL_SENDS && client->active; i++) p2p_SendGamePacket(client);
}

void p2p_SetPeerTeam(int peerId, int team) {
    P2PData* p = p2p_EditData();
    for (P2PClient& peer : p->peers)
        if (peer.active && peer.peerId == peerId) peer.team = team;
    if (p->leaderLink.active && p->leaderLink.peerId == peerId) p->leaderLink.team = team;
}

// A leader that stopped answering is conceded by whoever leads next.
static void p2p_LoseLeader(void) { p2p_ReplaceLeader(1); }

// In a mission the partner's team (its start slot's) is conceded as timed
// out, on every remaining machine alike. The record is cleared first: the
// concede must not be queued for the partner that is gone.
static void p2p_DropPeer(P2PClient* client) {
    if (client == &p2p_GetData()->leaderLink) return p2p_LoseLeader();
    int team = client->team;
    p2p_RemovePeer(client);
    if (netimports_Get()->getPhase() == NET_PHASE_MISSION) p2p_Concede(team, 3);
}

static void p2p_DropTimedOut(P2PClient* client) {
    int phase = netimports_Get()->getPhase();
    if (phase == NET_PHASE_FRONTEND || phase == NET_PHASE_MISSION) p2p_DropPeer(client);
}

void p2p_SendSchedule(void) {
    P2PData* p = p2p_EditData();
    int interval = p->packetInterval > 0 ? p->packetInterval : 10;
    int r = p->ticks % interval;
    int phase = netimports_Get()->getPhase();
    int limit = netimports_Get()->getGameFrame() <= 1 ? P2P_START_TIMEOUT_TICKS : P2P_TIMEOUT_TICKS;
    for (int i = 0; i < P2P_MAX_PEERS; i++) {
        P2PClient& peer = p->peers[i];
        if (!peer.active) continue;
        if (phase != NET_PHASE_LOADING && ++peer.timeoutClock > limit) {
            p2p_DropTimedOut(&peer);
            continue;
        }
        if (i % 10 == r) p2p_SendGamePacket(&peer);
    }
    P2PClient& link = p->leaderLink;
    if (!link.active) return;
    if (phase != NET_PHASE_LOADING && ++link.timeoutClock > limit) {
        p2p_LoseLeader();
        return;
    }
    if (r == 0) p2p_SendGamePacket(&link);
}

void p2p_SendCommand(const uint8_t* bytes, int length) {
    const P2PData* p = p2p_GetData();
    if (!p->session) return;
    if (!bytes || length != P2P_COMMAND_SIZE) {
        REPORT(ERROR_LEVEL_WARNING, "p2p_SendCommand(): a command of %i bytes not sent", length);
        return;
    }
    // This machine runs it whether or not it reaches a partner now: a new
    // leader must be able to learn of it.
    p2p_HoldCommand(bytes);
    if (p->leader)
        p2p_AddSubPacketToAll(SP_COMMAND, bytes, 0);
    else
        p2p_AddSubPacketToLeader(SP_COMMAND, bytes, 0);
}

// --- Handlers ---------------------------------------------------------------

static P2PClient* p2p_Current(void) { return p2p_GetData()->currentPeer; }

static void p2p_OnLogonAck(const uint8_t* d, int) {
    P2PData* p = p2p_EditData();
    if (!p->joining) return;
    p->ownPeerId = d[0];
    p->ownLobbySlot = d[1] < P2P_LOBBY_SLOTS ? d[1] : 0;
    p->lobbySlotCount = d[2] <= P2P_LOBBY_SLOTS ? d[2] : P2P_LOBBY_SLOTS;
    p->leaderLink.peerId = d[3];
    p->leader = 0;
    // Whatever an earlier session or join left behind goes: the leader's
    // next Lobby Info L fills the slots, and this machine's partners are the
    // leader's to give.
    memset(p->peers, 0, sizeof p->peers);
    p->peerCount = 0;
    memset(p->lobbySlots, 0, sizeof p->lobbySlots);
    p2p_ClearJoinTarget();
    netimports_Get()->joinSucceeded();
}

static void p2p_OnEndConnection(const uint8_t*, int) {
    const P2PData* p = p2p_GetData();
    P2PClient* client = p2p_Current();
    if (client == &p->leaderLink) {
        p2p_ReplaceLeader(0);
        return;
    }
    int phase = netimports_Get()->getPhase();
    if (phase == NET_PHASE_FRONTEND || phase == NET_PHASE_LOADING || phase == NET_PHASE_MISSION) p2p_ClearPeer(client);
}

// Chat data: kind, team, 0, then a terminated text of at most 160 bytes.
static int p2p_ChatValid(const uint8_t* d, int length) {
    if (length < 4 || length > 3 + P2P_CHAT_TEXT_MAX) return 0;
    return memchr(d + 3, 0, (size_t)(length - 3)) != nullptr;
}

static void p2p_OnChatRequest(const uint8_t* d, int length) {
    if (!p2p_ChatValid(d, length)) return;
    // The relay names the team the leader knows the sender by, not the one it wrote.
    P2PClient* sender = p2p_Current();
    uint8_t relay[3 + P2P_CHAT_TEXT_MAX];
    memcpy(relay, d, (size_t)length);
    relay[1] = (uint8_t)sender->team;
    for (P2PClient& peer : p2p_EditData()->peers)
        if (peer.active && &peer != sender) p2p_AddSubPacket(SP_CHAT_L, &peer, relay, length);
    p2p_ShowChat((const char*)relay + 3, relay[0], relay[1]);
}

static void p2p_OnChat(const uint8_t* d, int length) {
    if (p2p_GetData()->leader || !p2p_ChatValid(d, length)) return;
    p2p_ShowChat((const char*)d + 3, d[0], d[1]);
}

static void p2p_OnPlayerStart(const uint8_t* d, int) { p2p_OnPlayerStartData(d); }

static void p2p_OnInitiateGame(const uint8_t* d, int) { p2p_OnInitiateGameData(d); }

static void p2p_OnLobbyInfo(const uint8_t* d, int length) {
    P2PData* p = p2p_EditData();
    if (p->leader || length < 10) return;
    int n = d[0];
    if (n > P2P_LOBBY_SLOTS || 10 + 40 * n > length) return;
    p->expFactor = d[1] / 10.0f;
    p->hitPointFactor = d[2] / 10.0f;
    p->startingPlat = (int16_t)(d[3] * 100);
    p->furtherSetting = d[4];
    p->settingA = d[5];
    p->settingB = d[6];
    p->settingC = d[7];
    p->gameOption1 = d[8];
    p->gameOption2 = d[9];
    p->lobbySlotCount = n;
    for (int i = 0; i < n; i++) {
        const uint8_t* s = d + 10 + 40 * i;
        LobbySlot& slot = p->lobbySlots[i];
        p2p_CopyName(slot.name, sizeof slot.name, s, 32);
        slot.state = s[32];
        slot.faction = s[33];
        slot.peerId = s[34];
        slot.allianceGroup = s[35];
        slot.colour = s[36];
        slot.kest = byteorder_GetU16(s + 37);
        if (slot.peerId == p->ownPeerId && slot.state == LOBBY_HUMAN) p->ownLobbySlot = i;
    }
}

// What a follower may choose for its slot: what the start's wire form carries
// (a byte each, the Kest 16 bits) and the game takes. Anything else is
// refused and the slot keeps its choice, so that every machine builds the
// start from the same values.
struct StartChoice {
    const char* name;
    int32_t lowest, highest;
};
static const StartChoice kStartChoices[5] = {{"", 0, -1},
                                             {"faction", LOBBY_FACTION_THIRD, LOBBY_FACTION_RANDOM},
                                             {"Kest", 0, 0xFFFF},
                                             {"colour", 0, TEAM_COUNT - 1},
                                             {"alliance group", 0, 0xFF}};

static void p2p_OnNewStartInfo(const uint8_t* d, int) {
    P2PData* p = p2p_EditData();
    P2PClient* from = p2p_Current();
    int what = d[0];
    int32_t value = (int32_t)byteorder_GetU32(d + 1);
    if (what < 1 || what > 4) return;
    const StartChoice& choice = kStartChoices[what];
    if (value < choice.lowest || value > choice.highest) {
        p2p_GetStats()->refusedSubpackets++;
        // Each is refused, but a follower sending nothing else must not
        // flood the log: one report a minute.
        int32_t now = p->ticks;
        if (from->refusedChoices++ == 0 || now - from->refusedChoiceReportTick >= P2P_REPORT_INTERVAL_TICKS) {
            from->refusedChoiceReportTick = now;
            REPORT_CAPTION(ERROR_LEVEL_WARNING, "p2p_OnNewStartInfo", "%s chose %s %i, outside %i to %i: refused",
                           from->name, choice.name, (int)value, (int)choice.lowest, (int)choice.highest);
        }
        return;
    }
    for (int i = 0; i < p->lobbySlotCount; i++) {
        LobbySlot& slot = p->lobbySlots[i];
        if (slot.peerId != from->peerId || slot.state != 1) continue;
        switch (what) {
        case 1: slot.faction = value; break;
        case 2: slot.kest = value; break;
        case 3: slot.colour = value; break;
        case 4: slot.allianceGroup = value; break;
        default: break;
        }
    }
}

static void p2p_OnKickPlayer(const uint8_t*, int) {
    int phase = netimports_Get()->getPhase();
    if (phase == NET_PHASE_MISSION && p2p_GetData()->session) {
        p2p_GetStats()->removed = 1;
        p2p_GetStats()->removedAtFrame = netimports_Get()->getGameFrame();
        REPORT(ERROR_LEVEL_WARNING, "p2p: the leader dropped this machine from the game at frame %i",
               (int)p2p_GetStats()->removedAtFrame);
    }
    p2p_EndSession();
    if (phase == NET_PHASE_FRONTEND)
        netimports_Get()->showScreen(P2P_SCREEN_GAME_LIST);
    else
        netimports_Get()->requestEndMission();
}

// Counted, and reported once per partner: a flood must not flood the log.
static void p2p_RefuseCommand(P2PClient* from, int32_t team, int32_t frame, const char* why) {
    p2p_GetStats()->refusedSubpackets++;
    p2p_GetStats()->refusedCommands++;
    if (from->refusedCommands++ == 0)
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "p2p_OnCommand", "Command from %s refused: %s (team %i, frame %i)",
                       from->name, why, (int)team, (int)frame);
}

// The frame every machine has run: none is further behind this one than the
// command delay (and the one frame past the allowed frame), since this
// machine runs no further than the slowest follower's report allows. A
// silent follower stops this machine too, so it cannot hold the count.
static int32_t p2p_FrameAllHaveRun(void) { return netimports_Get()->getGameFrame() - p2p_GetData()->commandDelay - 1; }

// Why the leader cannot pass a follower's command on to every partner, or
// null. A command for a frame some follower may already have run (it runs
// past the allowed frame the leader gave out by one) would run on some
// machines and not on others. And a follower has only so many commands on
// the way that some machine has yet to run (its share of a command queue,
// see P2P_PENDING_TOTAL): a flood cannot fill another machine's queue or
// the send lists, which would split or drop an honest partner. Both limits
// lie far beyond what a person issues.
static const char* p2p_RelayFault(P2PClient* from, const uint8_t* d) {
    const P2PData* p = p2p_GetData();
    int32_t frame = (int32_t)byteorder_GetU32(d);
    // (A machine allowed frame A runs frames up to A + 1: it runs the next
    // frame while its last one is not past the allowed frame.)
    if (frame <= p->announcedFrame + 1 || frame <= netimports_Get()->getGameFrame()) return "frame already allowed";
    int followers = 0;
    for (const P2PClient& peer : p->peers) followers += peer.active != 0;
    // What every machine has run no longer counts against the follower.
    int32_t run = p2p_FrameAllHaveRun(), kept = 0;
    for (int i = 0; i < from->pendingCount; i++)
        if (from->pendingFrames[i] > run) from->pendingFrames[kept++] = from->pendingFrames[i];
    from->pendingCount = kept;
    int pending = P2P_PENDING_TOTAL / (followers > 0 ? followers : 1);
    if (pending > P2P_PEER_PENDING) pending = P2P_PEER_PENDING;
    if (from->pendingCount >= pending) return "too many on the way";
    return nullptr;
}

// The leader passes a follower's command on to the other followers once
// its own queue took it.
static void p2p_OnCommand(const uint8_t* d, int length) {
    P2PData* p = p2p_EditData();
    P2PClient* from = p2p_Current();
    int fromFollower = from != &p->leaderLink;
    int32_t team = 0, frame = 0;
    if (fromFollower && p->leader)
        if (const char* why = p2p_RelayFault(from, d))
            return p2p_RefuseCommand(from, d[4], (int32_t)byteorder_GetU32(d), why);
    if (const char* why = netimports_Get()->receiveCommand(d, length, from->team, fromFollower, &team, &frame))
        return p2p_RefuseCommand(from, team, frame, why);
    p2p_HoldCommand(d);
    if (!fromFollower) return;
    if (p->leader && from->pendingCount < P2P_PEER_PENDING) from->pendingFrames[from->pendingCount++] = frame;
    for (P2PClient& peer : p->peers)
        if (peer.active && &peer != from) p2p_AddSubPacket(SP_COMMAND, &peer, d, 0);
}

static void p2p_OnLeaderHeartbeat(const uint8_t* d, int) { p2p_OnLeaderHeartbeatData(d); }

static void p2p_OnFollowerHeartbeat(const uint8_t* d, int) { p2p_OnFollowerHeartbeatData(p2p_Current(), d); }

// Records are sent again and again and may arrive out of order: an older one
// never replaces a newer. Only the leader keeps them, and only for a record
// frame it has reached itself: a record claiming a frame still ahead (a
// follower may run up to the command delay ahead; its record comes again
// with each heartbeat) would otherwise stand for ever and hold every check.
static void p2p_OnGameState(const uint8_t* d, int) {
    P2PClient* from = p2p_Current();
    if (!p2p_GetData()->leader) return;
    NetGameState g;
    p2p_DecodeGameState(d, &g);
    if (!p2p_TakesRecordFrame(from, g.frame)) return;
    NetGameState& held = from->gameState;
    if (g.frame >= held.frame) held = g;
}

static void p2p_OnFullState(const uint8_t* d, int) { p2p_OnFullStateData(p2p_Current(), d); }

static void p2p_OnFullStateOn(const uint8_t*, int) { p2p_OnFullStateOnData(); }

static void p2p_OnHeldCommands(const uint8_t* d, int length) { p2p_OnHeldCommandsData(p2p_Current(), d, length); }

static void p2p_OnAgreedCommands(const uint8_t* d, int length) { p2p_OnAgreedCommandsData(d, length); }

// --- Dumps ------------------------------------------------------------------

static P2PDumpSink dumpSink = nullptr;

void p2p_SetDumpSink(P2PDumpSink sink) { dumpSink = sink; }

// A dump is made in memory and then written whole: to the first free
// numbered file, or to the sink when one is set.
namespace {
struct Dump {
    std::string text;
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        char line[512];
        va_list args;
        va_start(args, format);
        int n = vsnprintf(line, sizeof line, format, args);
        va_end(args);
        if (n > 0) text.append(line, (size_t)n < sizeof line ? (size_t)n : sizeof line - 1);
    }
};
}  // namespace

static void p2p_WriteNumbered(const char* format, int count, const Dump& d) {
    if (dumpSink) {
        dumpSink(format, d.text.data(), (int)d.text.size());
        return;
    }
    char name[64];
    for (int i = 0; i < count; i++) {
        snprintf(name, sizeof name, format, i);
        if (file_Exists(name)) continue;
        int f = file_Open(name, FILE_WRITE_TEXT);
        if (!f) return;
        // Through the text writer, in pieces it takes whole.
        const int piece = FILE_PRINTF_SIZE / 2;
        for (size_t at = 0; at < d.text.size(); at += piece)
            file_Printf(f, "%.*s", (int)std::min(d.text.size() - at, (size_t)piece), d.text.data() + at);
        file_Close(f);
        return;
    }
}

void p2p_DumpSendList(const P2PClient* c) {
    Dump f;
    const P2PData* p = p2p_GetData();
    f.Printf("P2P Sub Packet Cache for %s\n", c->name);
    f.Printf("\n");
    f.Printf("P2P Data:\n");
    f.Printf("  P2PData.leader:        %i\n", p->leader);
    f.Printf("  P2PData.ticks:         %i\n", p->ticks);
    f.Printf("  Phase:                 %i\n", netimports_Get()->getPhase());
    f.Printf("\n");
    f.Printf("Client Data:\n");
    f.Printf("  Name:                  %s\n", c->name);
    f.Printf("  Timout Clock (ticks):  %i\n", c->timeoutClock);
    f.Printf("  Next SendPacket ID:    %i\n", c->nextSendId);
    f.Printf("  Last Ack Packet ID:    %i\n", c->lastAckId);
    f.Printf("  Last Recvd Packet ID:  %i\n", c->lastRecvId);
    f.Printf("\n");
    f.Printf("Number of Sub Packets: %i\n\n", c->splistCount);
    for (int i = 0; i < c->splistCount; i++)
        f.Printf(" %4i, %4i, %s\n", c->splist[i].idTag, c->splist[i].type, subpacketTable[c->splist[i].type].name);
    p2p_WriteNumbered("p2pspcache%03i.txt", 1000, f);
}

void p2p_DumpGamePacket(const uint8_t* payload, int length) {
    Dump f;
    f.Printf("Server Game Packet, %i bytes\n\n", length);
    int at = 0;
    while (at < length) {
        int type = payload[at++];
        if (type >= P2P_SUBPACKET_TYPES) {
            f.Printf("Error: Illegal subpacket type: %i\n", type);
            break;
        }
        const SubPacketType& t = subpacketTable[type];
        f.Printf("%s (%i): ", t.name, type);
        int dataLength = t.length;
        if (!(t.flags & SPF_UNRELIABLE)) {
            if (at + 2 > length) {
                at += 2;
                f.Printf("\nError: Buffer Size Mis-Match (%i, %i)\n", at, length);
                break;
            }
            f.Printf("idtag %i, ", byteorder_GetU16(payload + at));
            at += 2;
        }
        if (t.flags & SPF_VARIABLE) {
            if (at + 2 > length) {
                at += 2;
                f.Printf("\nError: Buffer Size Mis-Match (%i, %i)\n", at, length);
                break;
            }
            dataLength = byteorder_GetU16(payload + at);
            at += 2;
        }
        f.Printf("length %i", dataLength);
        f.Printf("\n");
        at += dataLength;
        if (at > length) {
            f.Printf("Error: Buffer Size Mis-Match (%i, %i)\n", at, length);
            break;
        }
    }
    p2p_WriteNumbered("p2pgamepacket%02i.txt", 99, f);
}
