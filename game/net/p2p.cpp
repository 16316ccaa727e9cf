// Peer-to-peer sessions and datagrams.
//
// Every machine has one UDP game socket on the first free port of 4017..4032.
// The socket layer hands each datagram to p2p_CacheDatagram between ticks; the
// tick (p2p_Update) then takes them from the 24-entry cache, so handling runs
// at a steady point of the game loop and never inside the socket callback.
//
// Everything read from a datagram is bounded by what arrived: a header that
// disagrees with the received length, a payload shorter than its kind needs,
// names without a terminator. A bad datagram is dropped and counted, and the
// first one is logged; nothing past the received bytes is ever read.
//
// The join password travels in the join request as typed; it is never written
// to a report or shown.
#include "game/net/p2p.h"

#include <arpa/inet.h>
#include <strings.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/net/dsock.h"
#include "game/net/imports.h"
#include "game/net/p2plockstep.h"
#include "game/net/p2ppacket.h"
#include "shared/core/byteorder.h"
#include "shared/core/envswitch.h"
#include "shared/core/error.h"
#include "shared/core/str.h"
#include "shared/core/text.h"

// The attributes a hosted or looked-for online game carries: none yet.
struct P2PGameAttributes {
    int32_t count;
};

// The module's state: the session record the folder's other modules read
// and change (p2p_GetData, p2p_EditData), the counters, the test transport,
// the (empty) game attributes handed to the realm, and the buffer a received
// datagram is handled in.
static struct {
    // Set by p2p_Init and cleared by p2p_Shutdown, which does nothing while this is 0.
    int32_t initialised;
    P2PData data;
    P2PStats stats;
    P2PGameAttributes browseAttributes;
    P2PGameAttributes hostAttributes;
    // As large as one cache entry. The payload pointers given to the message handlers point into
    // it, so they hold until the next datagram is taken.
    uint8_t receiveBuffer[P2P_CACHE_BYTES];
} p2p;

// Kept apart from the session record, which every start clears.
static int32_t ownFeatures = P2P_FEATURES;

// Bits this build does not know are masked off. With 0 the join request goes out in its shorter
// form, without the features byte.
void p2p_SetOwnFeatures(int32_t features) { ownFeatures = features & P2P_FEATURES; }
int32_t p2p_GetOwnFeatures(void) { return ownFeatures; }

// Kept outside the session record, so the targets survive the reset before each game. `loaded`
// tells a list that was set from one still to be read from the environment.
static struct {
    uint32_t addresses[P2P_MAX_DISCOVERY_TARGETS];
    int32_t count;
    int32_t loaded;
} discovery;

// Senders of wrong-length datagrams lately reported, and when: one sender
// flooding them gets one report a minute, not one each.
constexpr int P2P_LENGTH_REPORTERS = 16;
// Counted in session ticks: a minute of 6000 means 100 ticks a second.
constexpr int32_t P2P_LENGTH_REPORT_TICKS = 6000;
static struct {
    uint32_t address[P2P_LENGTH_REPORTERS];
    uint16_t port[P2P_LENGTH_REPORTERS];
    int32_t tick[P2P_LENGTH_REPORTERS];
    int32_t used;
    int32_t next;  // the entry a new sender takes when all are used
} lengthReports;

// Returns 1 when a report is due and notes the time. The wait runs from the last report, not the
// last datagram: a sender reported at tick 100 is silent up to tick 6099 and reported again at
// 6100, however many datagrams came between.
static int p2p_ShouldReportLength(uint32_t address, uint16_t port) {
    int32_t now = p2p.data.ticks;
    for (int i = 0; i < lengthReports.used; i++) {
        if (lengthReports.address[i] != address || lengthReports.port[i] != port) continue;
        if (now - lengthReports.tick[i] < P2P_LENGTH_REPORT_TICKS) return 0;
        lengthReports.tick[i] = now;
        return 1;
    }
    // The table fills from entry 0 up; after that `next` walks round it. It stays 0 until the
    // table is full, so the seventeenth sender replaces entry 0, the eighteenth entry 1.
    int at = lengthReports.used < P2P_LENGTH_REPORTERS ? lengthReports.used++ : lengthReports.next++;
    lengthReports.next %= P2P_LENGTH_REPORTERS;
    lengthReports.address[at] = address;
    lengthReports.port[at] = port;
    lengthReports.tick[at] = now;
    return 1;
}

// Game list window messages.
enum : uint32_t { P2P_WM_ADDLINE = 201, P2P_WM_REMOVELINE = 203, P2P_WM_CLEAR = 207, P2P_WM_SETDATA = 209 };

// Reads a fixed-size name field from a datagram. It stops at a zero byte, at the end of the field
// or when the output is full, so a 32-byte field without a terminator gives 31 characters in a
// 32-byte buffer. `size` must be at least 1.
void p2p_CopyName(char* out, int size, const uint8_t* in, int inSize) {
    int n = 0;
    while (n < inSize && n < size - 1 && in[n]) {
        out[n] = (char)in[n];
        n++;
    }
    // n is at most size - 1 here, so at least one zero byte is written and the result is
    // terminated.
    memset(out + n, 0, (size_t)(size - n));
}

// The sending side of p2p_CopyName. The field is zeroed first, so no stale memory goes out behind
// a short name, and at most size - 1 characters are kept, so the field ends in a zero. A null name
// gives an empty field.
static void p2p_PutName(uint8_t* out, int size, const char* name) {
    memset(out, 0, (size_t)size);
    if (!name) return;
    size_t n = strnlen(name, (size_t)size - 1);
    memcpy(out, name, n);
}

// Copies with truncation; null becomes an empty string. The text is an argument and not the
// format, so a percent sign in a typed name stays plain text.
static void p2p_SetText(char* out, int size, const char* text) { snprintf(out, (size_t)size, "%s", text ? text : ""); }

// Writes the fields one by one at fixed offsets, bytes 0 to 13, so the wire form does not depend
// on how the compiler lays out P2PHeader. p2p_DecodeHeader must keep the same offsets.
void p2p_EncodeHeader(const P2PHeader* h, uint8_t out[P2P_HEADER_SIZE]) {
    byteorder_PutU32(out, h->magic);
    out[4] = h->protocol;
    out[5] = h->kind;
    byteorder_PutU16(out + 6, h->length);
    byteorder_PutU16(out + 8, h->tag);
    byteorder_PutU16(out + 10, h->packetId);
    byteorder_PutU16(out + 12, h->ackId);
}

// Checks nothing: the caller must know that a whole header arrived, as server_IPRecvCB does, and
// must judge magic, protocol and length itself.
void p2p_DecodeHeader(const uint8_t in[P2P_HEADER_SIZE], P2PHeader* h) {
    h->magic = byteorder_GetU32(in);
    h->protocol = in[4];
    h->kind = in[5];
    h->length = byteorder_GetU16(in + 6);
    h->tag = byteorder_GetU16(in + 8);
    h->packetId = byteorder_GetU16(in + 10);
    h->ackId = byteorder_GetU16(in + 12);
}

const P2PData* p2p_GetData(void) { return &p2p.data; }
// The address stays the same for the whole run, but p2p_Init, p2p_ResetGame and p2p_Shutdown zero
// the record behind it, so values read before a start do not hold after it.
P2PData* p2p_EditData(void) { return &p2p.data; }
P2PStats* p2p_GetStats(void) { return &p2p.stats; }

// Counts every bad datagram and reports the first. The counter is part of the statistics that
// p2p_ResetGame zeroes, so the first one after a reset is reported again.
static void p2p_BadDatagram(const char* what) {
    // Logged once per run: a flood of bad datagrams must not flood the log.
    if (p2p.stats.badDatagrams++ == 0) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "server_IPRecvCB", "p2p: bad datagram dropped (%s)", what);
    }
}

// --- Discovery targets ------------------------------------------------------

int p2p_SetDiscoveryTargets(const char* list) {
    discovery.count = 0;
    // Set even for an empty list, so that p2p_GetDiscoveryTargets does not read the environment
    // over an explicit choice.
    discovery.loaded = 1;
    // No list means the broadcast address alone, so discovery has at least one target.
    if (!list || !*list) {
        discovery.addresses[discovery.count++] = INADDR_BROADCAST;
        return 1;
    }
    // strtok_r writes terminators into the text it splits, so it works on a copy; a list beyond
    // 511 characters is cut.
    char copy[512];
    snprintf(copy, sizeof copy, "%s", list);
    int ok = 1;
    char* save = nullptr;
    for (char* item = strtok_r(copy, ", ", &save); item; item = strtok_r(nullptr, ", ", &save)) {
        in_addr parsed{};
        // An item that is not an IPv4 address, or one that no longer fits, turns the result into
        // 0, but the good items are still kept.
        if (inet_pton(AF_INET, item, &parsed) != 1 || discovery.count >= P2P_MAX_DISCOVERY_TARGETS) {
            ok = 0;
            continue;
        }
        discovery.addresses[discovery.count++] = ntohl(parsed.s_addr);
    }
    if (discovery.count == 0) discovery.addresses[discovery.count++] = INADDR_BROADCAST;
    return ok;
}

// Copies at most `capacity` targets and returns how many. The first call reads the environment,
// unless p2p_SetDiscoveryTargets ran before.
int p2p_GetDiscoveryTargets(uint32_t* out, int capacity) {
    if (!discovery.loaded) p2p_SetDiscoveryTargets(envswitch_Get("ORU_DEV_DISCOVERY_TARGETS", "ORU_DISCOVERY_TARGETS"));
    int n = discovery.count < capacity ? discovery.count : capacity;
    for (int i = 0; i < n; i++) out[i] = discovery.addresses[i];
    return n;
}

int p2p_ParseAddress(const char* text, uint32_t* address, uint16_t* port) {
    *address = 0;
    *port = 0;
    if (!text || !*text) return 0;
    // Takes at most 64 characters and terminates them itself, so strtoul stops inside the buffer
    // whatever the text holds.
    char buf[65];
    size_t n = strnlen(text, 64);
    memcpy(buf, text, n);
    buf[n] = 0;
    uint32_t parts[5] = {};
    const char* p = buf;
    for (int i = 0; i < 5; i++) {
        char* end;
        unsigned long v = strtoul(p, &end, 10);
        // strtoul leaves `end` at the start when it found no digits, as for an empty part in
        // "10..0.7:4017".
        if (end == p) return 0;
        parts[i] = (uint32_t)v;
        // The first three numbers must be followed by a dot and the fourth by a colon; after the
        // fifth nothing is expected.
        if (i < 4) {
            char expect = i < 3 ? '.' : ':';
            if (*end != expect) return 0;
            p = end + 1;
        }
    }
    *address = (parts[0] & 0xFF) << 24 | (parts[1] & 0xFF) << 16 | (parts[2] & 0xFF) << 8 | (parts[3] & 0xFF);
    *port = (uint16_t)parts[4];
    return 1;
}

// --- Start and end ----------------------------------------------------------

static void p2p_RegisterOps(int on) { netimports_Get()->sessionChanged(on); }

// Prepares the record and the lockstep but opens no socket; that waits for p2p_StartSession.
int p2p_Init(void) {
    memset(&p2p.data, 0, sizeof p2p.data);
    memset(&p2p.stats, 0, sizeof p2p.stats);
    // 0 is a refusal code of its own, so "not refused" has to be -1.
    p2p.stats.lastRefusal = -1;
    p2p_ResetLockstep();
    p2p.data.subpacketTable = p2p_GetSubPacketTable();
    // Entry i of the table must describe sub-packet type i. A mismatch is reported, and the start
    // goes on.
    for (int i = 0; i < P2P_SUBPACKET_TYPES; i++) {
        if (p2p.data.subpacketTable[i].type != i) {
            REPORT_CAPTION(ERROR_LEVEL_ERROR, "p2p_Init()", "sptype mismatch for type %i", i);
        }
    }
    p2p.data.packetInterval = 10;
    p2p.initialised = 1;
    p2p_RegisterOps(1);
    return 1;
}

// May be called without p2p_Init or twice; the later call finds `initialised` at 0 and does
// nothing.
int p2p_Shutdown(void) {
    if (p2p.initialised) {
        // Must come before the record is zeroed: ending the session needs the peers, the mode and
        // the socket stored there.
        if (p2p.data.session) p2p_EndSession();
        memset(&p2p.data, 0, sizeof p2p.data);
        p2p.initialised = 0;
        p2p_RegisterOps(0);
    }
    return 0;
}

// Every networked game starts from one reset of the whole session record,
// the lockstep's blocks and the counters, as p2p_Init leaves them: only the
// game socket, which stays open from game to game, and what p2p_Init set
// are kept. So nothing of a game before (a peer's game-state or full-state
// record, a send list, held and agreed commands, the allowed frame and the
// lockstep marks, the command delay, a removal) reaches the next one, and a
// field added later is reset with the rest.
static void p2p_ResetGame(void) {
    // These values are carried across the memset in locals. Anything else that must outlive a
    // reset needs the same treatment.
    const int32_t socket = p2p.data.socket, localPort = p2p.data.localPort;
    const uint32_t localAddress = p2p.data.localAddress;
    const int32_t debugDump = p2p.data.debugDump;
    memset(&p2p.data, 0, sizeof p2p.data);
    memset(&p2p.stats, 0, sizeof p2p.stats);
    // The noted ticks belong to p2p.data.ticks, which restarts at 0. Kept, they would lie in the
    // future and silence reports until the new count caught up.
    memset(&lengthReports, 0, sizeof lengthReports);
    p2p.stats.lastRefusal = -1;
    p2p_ResetLockstep();
    // The memset wiped this pointer too, so it is fetched again, as in p2p_Init.
    p2p.data.subpacketTable = p2p_GetSubPacketTable();
    p2p.data.packetInterval = 10;
    p2p.data.debugDump = debugDump;
    p2p.data.socket = socket;
    p2p.data.localPort = localPort;
    p2p.data.localAddress = localAddress;
}

// Opens the game socket if there is none and marks a session as running. Returns 0 without a
// session when no port could be opened. p2p_HostGame and joining build on the socket and mode set
// here.
int p2p_StartSession(int mode) {
    p2p_ResetGame();
    if (p2p.data.socket == 0) {
        // Without the socket layer (it failed to start) no port is tried.
        for (int i = 0; i < P2P_PORT_COUNT && p2p.data.socket == 0 && dsock_IsInitialized(); i++) {
            // Ports are tried upwards from P2P_FIRST_PORT and the first that opens is kept, so
            // several copies of the game can run on one machine. Browsers query the whole range
            // for that reason.
            SocketDesc desc{DSOCK_TYPE_UDP, (uint16_t)(P2P_FIRST_PORT + i), p2p_CacheDatagram};
            p2p.data.socket = dsock_Open(&desc);
        }
        if (p2p.data.socket == 0) {
            // Networked play is unavailable; the rest of the program goes on.
            p2p.stats.unavailable = 1;
            REPORT(ERROR_LEVEL_WARNING, "p2p_StartSession(): Unable to open socket");
            return 0;
        }
        // The port is asked of the socket layer, since the loop does not keep the number that
        // succeeded.
        p2p.data.localPort = dsock_GetLocalPort(p2p.data.socket);
        p2p.data.localAddress = dsock_GetLocalAddress();
    }
    int32_t tick = netimports_Get()->getTickCounter();
    // Session 0 means that none is running, so a tick counter of 0 is stored as 1.
    p2p.data.session = tick ? tick : 1;
    // Bit 1 stands for discovery on the local network, bit 2 for the online service; with both
    // set, both are used.
    p2p.data.sessionMode = mode;
    return 1;
}

// Makes this machine the leader of a new game. p2p_StartSession must have opened the socket. The
// strings and the map must not lie in the session record, which is cleared before they are copied.
int p2p_HostGame(const char* gameName, const char* password, const P2PMapEntry* map, const char* playerName,
                 int settingA, int settingB, int settingC) {
    // A game hosted in a session that played one before starts afresh too.
    const int32_t session = p2p.data.session, mode = p2p.data.sessionMode;
    // The reset clears session and mode, which are put back below; the open socket and its port it
    // keeps by itself.
    p2p_ResetGame();
    p2p.data.session = session;
    p2p.data.sessionMode = mode;
    p2p_SetText(p2p.data.gameName, sizeof p2p.data.gameName, gameName);
    p2p_SetText(p2p.data.password, sizeof p2p.data.password, password);
    p2p_SetText(p2p.data.playerName, sizeof p2p.data.playerName, playerName);
    p2p_SetText(p2p.data.mapName, sizeof p2p.data.mapName, map ? map->name : "");
    p2p.data.mapValue = map ? map->value : 0;
    // The host is peer 1, and p2p_OnJoinRequest numbers the joining players from 2 upwards.
    p2p.data.ownPeerId = 1;
    p2p.data.nextPeerId = 2;
    p2p.data.leader = 1;
    p2p.data.commandDelay = 15;
    p2p.data.lobbySlotCount = 0;
    // Team 0 is passed over, and a null map offers no slots. Slots are packed: if teams 1, 3 and 4
    // have the flag, they become start positions 0, 1 and 2 and the slot count is 3.
    for (int j = 1; map && j <= 15; j++) {
        // The staging room has 12 slots: teams past the twelfth playable one are not offered.
        if (!(map->teams[j].flags & 1) || p2p.data.lobbySlotCount >= P2P_LOBBY_SLOTS) continue;
        StartPosition& pos = p2p.data.startPositions[p2p.data.lobbySlotCount++];
        pos.team = j;
        pos.x = map->teams[j].x;
        pos.y = map->teams[j].y;
    }
    p2p.data.settingA = settingA;
    p2p.data.settingB = settingB;
    p2p.data.settingC = settingC;
    for (int i = 0; i < p2p.data.lobbySlotCount; i++) {
        memset(&p2p.data.lobbySlots[i], 0, sizeof p2p.data.lobbySlots[i]);
        // Each slot starts with a colour and an alliance group of its own, so no two players are
        // allied at first: slot 0 has colour 0 and group 1, slot 1 colour 1 and group 2.
        p2p.data.lobbySlots[i].colour = i;
        p2p.data.lobbySlots[i].allianceGroup = i + 1;
    }
    LobbySlot& host = p2p.data.lobbySlots[0];
    p2p_SetText(host.name, sizeof host.name, p2p.data.playerName);
    // The same state p2p_OnJoinRequest gives a joined player, so the host's name is covered by its
    // check for names already taken.
    host.state = 1;
    host.peerId = 1;
    p2p.data.ownLobbySlot = 0;
    // Comes last, since the game name handed over is set only above.
    if (p2p.data.sessionMode & 2)
        netimports_Get()->createOnlineGame(p2p.data.socket, p2p.data.gameName, p2p.data.localPort, &p2p.hostAttributes);
    return 1;
}

// Takes leave of every partner, closes the socket and marks the session as ended. Without a
// session it does nothing. The rest of the record, such as the game list, stays until the next
// reset.
void p2p_EndSession(void) {
    if (!p2p.data.session) return;
    if (p2p.data.sessionMode & 2) netimports_Get()->closeOnlineGame();
    for (P2PClient& peer : p2p.data.peers) {
        if (!peer.active) continue;
        // Sent while the peer's record and the socket still exist: the message needs the address
        // from the one and leaves through the other.
        p2p_SendEndConnection(&peer);
        memset(&peer, 0, sizeof peer);
    }
    p2p.data.peerCount = 0;
    if (p2p.data.leaderLink.active) {
        p2p_SendEndConnection(&p2p.data.leaderLink);
        memset(&p2p.data.leaderLink, 0, sizeof p2p.data.leaderLink);
    }
    dsock_Close(p2p.data.socket);
    // 0 makes the next p2p_StartSession look for a port again; p2p_ResetGame would otherwise carry
    // the closed handle over.
    p2p.data.socket = 0;
    p2p.data.localPort = 0;
    p2p.data.joining = 0;
    p2p.data.browsing = 0;
    p2p.data.leader = 0;
    p2p.data.commandDelay = 0;
    // This is what p2p_IsSessionActive, p2p_Update and the receive loop test, so ending a session
    // inside a message handler stops the tick.
    p2p.data.session = 0;
}

int p2p_IsSessionActive(void) { return p2p.data.session != 0; }

// --- Sending ----------------------------------------------------------------

int p2p_SendRaw(uint32_t address, uint16_t port, const uint8_t* data, int length) {
    // The default behind the import table's sendDatagram. Sending from the game socket makes the
    // sender's port the one that replies must go to.
    return dsock_SendTo(p2p.data.socket, address, port, data, length);
}

// Every message of this module that carries a header is built here. The payload is copied behind
// the header and passed to the transport in the import table, whose result is returned.
static int p2p_Send(const char* caption, int kind, int tag, int packetId, int ackId, uint32_t address, int port,
                    const void* payload, int length) {
    // A negative length, a message that would not fit with its header, or a length without data is
    // reported and not sent; the result is 0.
    if (length < 0 || length + P2P_HEADER_SIZE > P2P_MAX_DATAGRAM || (length > 0 && !payload)) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, caption, "Buffer Overrun");
        return 0;
    }
    uint8_t datagram[P2P_MAX_DATAGRAM];
    // The length field counts the header as well, because server_IPRecvCB compares it with the
    // size of the whole datagram.
    P2PHeader h{P2P_MAGIC,     P2P_PROTOCOL,       (uint8_t)kind,  (uint16_t)(length + P2P_HEADER_SIZE),
                (uint16_t)tag, (uint16_t)packetId, (uint16_t)ackId};
    p2p_EncodeHeader(&h, datagram);
    if (length > 0) memcpy(datagram + P2P_HEADER_SIZE, payload, (size_t)length);
    int total = length + P2P_HEADER_SIZE;
    return netimports_Get()->sendDatagram(address, (uint16_t)port, datagram, total);
}

// For messages that carry a tag or packet ids; p2p_SendSimpleMessage sends those fields as 0,
// which is enough for discovery and pings.
int p2p_SendMessage(int kind, int tag, int packetId, int ackId, uint32_t address, int port, const void* payload,
                    int length) {
    return p2p_Send("p2p_SendMessage", kind, tag, packetId, ackId, address, port, payload, length);
}

int p2p_SendSimpleMessage(int kind, uint32_t address, int port, const void* payload, int length) {
    return p2p_Send("p2p_SendSimpleMessage", kind, 0, 0, 0, address, port, payload, length);
}

// --- Receive cache ----------------------------------------------------------

int p2p_CacheDatagram(uint32_t address, uint16_t port, const uint8_t* data, int length) {
    // Length 0 marks a free cache entry, so an empty datagram could not be stored.
    if (length <= 0 || !data) return 0;
    // Takes the first free entry. When all are in use the datagram is dropped and the result is 0.
    for (int i = 0; i < P2P_CACHE_ENTRIES; i++) {
        P2PReceiveEntry& e = p2p.data.cache[i];
        // The busy flag makes the storing and the taking side each pass over an entry the other is
        // working on.
        if (e.length != 0 || p2p.data.cacheBusy[i]) continue;
        p2p.data.cacheBusy[i] = 1;
        e.address = address;
        e.port = port;
        memcpy(e.bytes, data, (size_t)(length < P2P_CACHE_BYTES ? length : P2P_CACHE_BYTES));
        e.length = length;  // the real length: a longer datagram is refused when taken
        p2p.data.cacheBusy[i] = 0;
        return 1;
    }
    return 0;
}

// Moves one datagram into the caller's buffer and frees its entry; returns 0, with the outputs
// untouched, when nothing waits. Entries are searched from 0, so the order is not strictly that of
// arrival: a refilled entry 0 is taken before an older entry 1.
int p2p_GetCachedPacket(uint32_t* address, uint16_t* port, uint8_t* buffer, int* length, int size) {
    for (int i = 0; i < P2P_CACHE_ENTRIES; i++) {
        P2PReceiveEntry& e = p2p.data.cache[i];
        if (e.length == 0 || p2p.data.cacheBusy[i]) continue;
        p2p.data.cacheBusy[i] = 1;
        // p2p_CacheDatagram stores the real length but at most P2P_CACHE_BYTES bytes, so copying
        // such an entry would read past its end. It is freed, and the search goes on.
        if (e.length > size || e.length > P2P_CACHE_BYTES) {
            REPORT(ERROR_LEVEL_WARNING, "p2p_GetCachedPacket(): packet overflow");
            e.length = 0;
            p2p.data.cacheBusy[i] = 0;
            continue;
        }
        *address = e.address;
        *port = e.port;
        *length = e.length;
        memcpy(buffer, e.bytes, (size_t)e.length);
        // Frees the entry for p2p_CacheDatagram, so it must follow the copy.
        e.length = 0;
        p2p.data.cacheBusy[i] = 0;
        return 1;
    }
    return 0;
}

// --- Discovery and the game list --------------------------------------------

static int p2p_InFrontEnd(void) { return netimports_Get()->getPhase() == NET_PHASE_FRONTEND; }
// Discovery is answered only by a leader whose mode includes the local network and who is still in
// the front end; once a mission loads, the game drops out of the browsers' lists.
static int p2p_IsLanLeader(void) { return p2p.data.leader && (p2p.data.sessionMode & 1) && p2p_InFrontEnd(); }

// Counts every state other than open and closed, so any occupied slot is included, whoever holds
// it.
static int p2p_UsedLobbySlots(void) {
    int used = 0;
    for (int i = 0; i < p2p.data.lobbySlotCount; i++)
        if (p2p.data.lobbySlots[i].state != LOBBY_OPEN && p2p.data.lobbySlots[i].state != LOBBY_CLOSED) used++;
    return used;
}

// Answers a browser with names at bytes 0, 32 and 64, then the password flag, used slots and slot
// count at 96 to 98. p2p_FileGameInfo reads the same offsets.
static void p2p_OnDiscoveryQuery(uint32_t address, uint16_t port, const P2PHeader* h) {
    if (!p2p_IsLanLeader()) return;
    uint8_t info[P2P_GAME_INFO_SIZE] = {};
    p2p_PutName(info, 32, p2p.data.gameName);
    p2p_PutName(info + 32, 32, p2p.data.mapName);
    p2p_PutName(info + 64, 32, p2p.data.playerName);
    // Browsers learn that a password is needed, not what it is.
    info[96] = p2p.data.password[0] ? 1 : 0;
    info[97] = (uint8_t)p2p_UsedLobbySlots();
    info[98] = (uint8_t)p2p.data.lobbySlotCount;
    // The map value goes out as 0 here; a browser gets the real one from the ping reply.
    byteorder_PutU32(info + 99, 0);
    // The query's tag is sent back in the answer.
    p2p_SendMessage(P2P_MSG_GAME_INFO, h->tag, 0, 0, address, port, info, sizeof info);
}

// Files one found game, from a discovery answer or from the online list. A game is known by
// address and port: a repeat only refreshes its row, a new one takes the first free row, and with
// no free row it is dropped.
static void p2p_FileGameInfo(uint32_t address, uint16_t port, const uint8_t* info) {
    for (GameListEntry& e : p2p.data.gameList) {
        if (e.address != address || e.port != port) continue;
        e.age = 0;
        // Records made from the online list have zeros for these counts, so without the local mode
        // a repeat must not overwrite what the ping reply brought.
        if (p2p.data.sessionMode & 1) {
            e.usedSlots = info[97];
            e.slots = info[98];
        }
        return;
    }
    for (int i = 0; i < P2P_GAME_LIST_SIZE; i++) {
        GameListEntry& e = p2p.data.gameList[i];
        // Address 0 marks a free row, here and wherever the list is walked.
        if (e.address != 0) continue;
        memset(&e, 0, sizeof e);
        e.address = address;
        e.port = port;
        e.usedSlots = info[97];
        e.slots = info[98];
        e.password = info[96];
        // At or above 200, so the next p2p_PingStep pings the new game at once and does not wait
        // out the interval.
        e.pingTimer = 0xFFFF;
        p2p_CopyName(e.gameName, sizeof e.gameName, info, 32);
        p2p_CopyName(e.mapName, sizeof e.mapName, info + 32, 32);
        p2p_CopyName(e.hostName, sizeof e.hostName, info + 64, 32);
        e.mapValue = (int32_t)byteorder_GetU32(info + 99);
        if (p2p.data.gameListWindow) {
            char line[128];
            // Shows for example "Skirmish, 2/8". The buffer ends with this block, so the window
            // must not keep the pointer.
            snprintf(line, sizeof line, "%s, %i/%i", e.gameName, e.usedSlots, e.slots);
            int64_t row =
                netimports_Get()->sendMessage(p2p.data.gameListWindow, P2P_WM_ADDLINE, (int64_t)(intptr_t)line, 0);
            // Ties the window's line to the index in gameList.
            netimports_Get()->sendMessage(p2p.data.gameListWindow, P2P_WM_SETDATA, row, i);
        }
        return;
    }
}

static void p2p_OnGameInfo(uint32_t address, uint16_t port, const uint8_t* payload, int length) {
    // p2p_FileGameInfo reads up to byte 102 without checking, so the size is settled here.
    if (length < P2P_GAME_INFO_SIZE) {
        p2p_BadDatagram("short game info");
        return;
    }
    p2p_FileGameInfo(address, port, payload);
}

// The callback for online matches. It dresses the result as a game info record with only game and
// host name; map, counts and settings stay zero until the ping reply fills them in.
void p2p_OnOnlineGameFound(const char* addressText, const char* gameName, const char* hostName) {
    uint8_t info[P2P_GAME_INFO_SIZE] = {};
    p2p_PutName(info, 32, gameName);
    p2p_PutName(info + 64, 32, hostName);
    uint32_t address = 0;
    uint16_t port = 0;
    // A result whose address cannot be read could be neither pinged nor joined, so it is left out.
    if (!addressText || !p2p_ParseAddress(addressText, &address, &port)) return;
    p2p_FileGameInfo(address, port, info);
}

// Starts with an empty list. The window may be null; games are then filed without any messages.
// Online matches are asked for at once, while the local network waits for the next round in
// p2p_Update.
void p2p_StartBrowsing(RWin* window) {
    memset(p2p.data.gameList, 0, sizeof p2p.data.gameList);
    p2p.data.browsing = 1;
    p2p.data.gameListWindow = window;
    if (window) netimports_Get()->sendMessage(window, P2P_WM_CLEAR, 0, 0);
    if (p2p.data.sessionMode & 2) netimports_Get()->matchOnlineGames(&p2p.browseAttributes, p2p_OnOnlineGameFound);
}

void p2p_StopBrowsing(void) {
    p2p.data.browsing = 0;
    if (p2p.data.gameListWindow) netimports_Get()->sendMessage(p2p.data.gameListWindow, P2P_WM_CLEAR, 0, 0);
    // Games that still arrive are then filed without a message to a window that may be gone.
    p2p.data.gameListWindow = nullptr;
}

static void p2p_BrowseRound(void) {
    // Rounds a game may stay unheard. An answer sets its age to 0, three silent rounds bring it to
    // 3, and the fourth removes it.
    int limit = 3;
    if (p2p.data.sessionMode & 1) {
        uint32_t targets[P2P_MAX_DISCOVERY_TARGETS];
        int n = p2p_GetDiscoveryTargets(targets, P2P_MAX_DISCOVERY_TARGETS);
        // Each target gets one query per port of the range, since a host may sit on any of them.
        for (int t = 0; t < n; t++)
            for (int i = 0; i < P2P_PORT_COUNT; i++)
                p2p_SendSimpleMessage(P2P_MSG_DISCOVERY, targets[t], P2P_FIRST_PORT + i, nullptr, 0);
    }
    if (p2p.data.sessionMode & 2) {
        // The online list is asked only every tenth round, so with a limit of 3 its games would
        // vanish between two answers.
        limit = 20;
        if (p2p.data.browseRounds % 10 == 0)
            netimports_Get()->matchOnlineGames(&p2p.browseAttributes, p2p_OnOnlineGameFound);
    }
    for (int i = 0; i < P2P_GAME_LIST_SIZE; i++) {
        GameListEntry& e = p2p.data.gameList[i];
        if (e.address == 0) continue;
        if (++e.age > limit) {
            if (p2p.data.gameListWindow)
                netimports_Get()->sendMessage(p2p.data.gameListWindow, P2P_WM_REMOVELINE, i, 0);
            memset(&e, 0, sizeof e);
        }
    }
    // Counted after use, so the first round, number 0, already asks the online service.
    p2p.data.browseRounds++;
}

// Pings each listed game until its round trip is known. pingTimer counts the ticks since the last
// ping; 0xFFFF means that no ping is running.
static void p2p_PingStep(void) {
    for (GameListEntry& e : p2p.data.gameList) {
        if (e.address == 0 || e.roundTrip != 0) continue;
        if (e.pingTimer < 0xFFFF) e.pingTimer++;
        if (e.pingTimer < 200) continue;
        // Runs from 1 to 255 and then back to 1. 0 is left out, so it can stand for a game not
        // pinged yet.
        e.pingId = e.pingId % 255 + 1;
        uint8_t ping[2];
        byteorder_PutU16(ping, (uint32_t)e.pingId);
        p2p_SendSimpleMessage(P2P_MSG_PING, e.address, e.port, ping, sizeof ping);
        // Starts at 1 so that a reply taken on the next tick gives a round trip of 1; 0 would mean
        // not measured. Without a reply the timer reaches 200 after 199 more ticks, and a new ping
        // goes out.
        e.pingTimer = 1;
    }
}

// Any leader in the front end answers, online too: an online browser lists a
// game from the realm's list with its name and host only, and learns its map,
// counts and settings from this reply; without it the game cannot be joined.
static void p2p_OnPing(uint32_t address, uint16_t port, const uint8_t* payload, int length) {
    // The two bytes are the ping id, which is copied into the reply below.
    if (length < 2) {
        p2p_BadDatagram("short ping");
        return;
    }
    if (!p2p.data.leader || !p2p_InFrontEnd()) return;
    uint8_t reply[P2P_PING_REPLY_SIZE] = {};
    p2p_PutName(reply, 32, p2p.data.mapName);
    reply[32] = (uint8_t)p2p_UsedLobbySlots();
    reply[33] = (uint8_t)p2p.data.lobbySlotCount;
    reply[34] = p2p.data.password[0] ? 1 : 0;
    reply[35] = (uint8_t)p2p.data.settingA;
    reply[36] = (uint8_t)p2p.data.settingB;
    reply[37] = (uint8_t)p2p.data.settingC;
    // The id goes back byte for byte, so that the sender can tell which of its pings is answered.
    reply[38] = payload[0];
    reply[39] = payload[1];
    byteorder_PutU32(reply + 40, (uint32_t)p2p.data.mapValue);
    p2p_SendSimpleMessage(P2P_MSG_PING_REPLY, address, port, reply, sizeof reply);
}

// Completes a listed game with what only the host knows and records the round trip. A reply that
// fits no row is ignored.
static void p2p_OnPingReply(uint32_t address, uint16_t port, const uint8_t* payload, int length) {
    if (length < P2P_PING_REPLY_SIZE) {
        p2p_BadDatagram("short ping reply");
        return;
    }
    if (!p2p.data.browsing) return;
    int id = byteorder_GetU16(payload + 38);
    for (GameListEntry& e : p2p.data.gameList) {
        // The id must be that of the latest ping; a late reply to an earlier one would give too
        // short a time.
        if (e.address != address || e.port != port || e.pingId != id || e.address == 0) continue;
        // In ticks: the timer was set to 1 when the ping left and has risen by one on each later
        // tick.
        e.roundTrip = e.pingTimer;
        e.pingTimer = 0xFFFF;
        e.usedSlots = payload[32];
        e.slots = payload[33];
        e.password = payload[34];
        e.settingA = payload[35];
        e.settingB = payload[36];
        e.settingC = payload[37];
        p2p_CopyName(e.mapName, sizeof e.mapName, payload, 32);
        e.mapValue = (int32_t)byteorder_GetU32(payload + 40);
        // Moves the id on, so that a second copy of the same reply no longer matches.
        e.pingId = e.pingId % 255 + 1;
        return;
    }
}

// --- Joining ----------------------------------------------------------------

int p2p_SetJoinTarget(uint32_t address, int port, const char* playerName, const char* password) {
    // A join under way is not replaced: the result is 1 and the new target is ignored. 0 means
    // that the target was taken.
    if (p2p.data.joining) return p2p.data.joining;
    p2p.data.joining = 1;
    p2p.data.joinAddress = address;
    p2p.data.joinPort = port;
    // Nothing is sent here. p2p_Update sends the request at its next round and repeats it each
    // round while `joining` is set.
    p2p.data.joinTicks = 0;
    // The host refuses an empty name, so a default name takes its place.
    p2p_SetText(p2p.data.playerName, sizeof p2p.data.playerName,
                playerName && *playerName ? playerName : text_GetTextOr(TEXT_DEFAULT_PLAYER_NAME_ID, "Player"));
    p2p_SetText(p2p.data.joinPassword, sizeof p2p.data.joinPassword, password);
    return 0;
}

int p2p_ClearJoinTarget(void) {
    // The typed password is kept no longer than the join.
    volatile char* password = p2p.data.joinPassword;
    // Written through a volatile pointer so that the compiler cannot drop the clearing as having
    // no effect. The whole buffer is wiped, not just the typed length.
    for (int i = 0; i < P2P_PASSWORD_SIZE; i++) password[i] = 0;
    p2p.data.joining = 0;
    p2p.data.joinAddress = 0;
    p2p.data.joinPort = 0;
    p2p.data.joinTicks = 0;
    return 0;
}

static void p2p_SendJoinRequest(void) {
    // Byte 0 stays 0, and the host refuses any other value. Then come the name at 1, the password
    // at 33, the data checksum at 49 and the features byte at the end.
    uint8_t request[P2P_JOIN_FEATURES_AT + 1] = {};
    p2p_PutName(request + 1, 32, p2p.data.playerName);
    p2p_PutName(request + 33, 16, p2p.data.joinPassword);
    byteorder_PutU32(request + 49, netimports_Get()->getDataChecksum());
    request[P2P_JOIN_FEATURES_AT] = (uint8_t)ownFeatures;
    int length = ownFeatures ? (int)sizeof request : P2P_JOIN_REQUEST_SIZE;  // as an earlier build sends it
    p2p_SendMessage(P2P_MSG_JOIN_REQUEST, 0, 0, 0, p2p.data.joinAddress, p2p.data.joinPort, request, length);
}

// The answer is a single byte, the reason, which p2p_OnJoinRefusal turns into a text.
static void p2p_Refuse(uint32_t address, uint16_t port, const P2PHeader* h, uint8_t code) {
    p2p_SendMessage(P2P_MSG_JOIN_REFUSAL, h->tag, 0, 0, address, port, &code, 1);
}

// The host's side of a join. Every check comes before the first change, so a refused request
// leaves slots and peers as they were. A machine that is not the leader stays silent.
static void p2p_OnJoinRequest(uint32_t address, uint16_t port, const P2PHeader* h, const uint8_t* payload, int length) {
    if (length < P2P_JOIN_REQUEST_SIZE) {
        p2p_BadDatagram("short join request");
        return;
    }
    if (!p2p.data.leader) return;
    if (!p2p_InFrontEnd()) return p2p_Refuse(address, port, h, P2P_REFUSE_NOT_IN_FRONTEND);
    // Both sides must hold the same data set; a differing checksum is refused before name or
    // password is looked at.
    if (byteorder_GetU32(payload + 49) != netimports_Get()->getDataChecksum())
        return p2p_Refuse(address, port, h, P2P_REFUSE_CHECKSUM);
    if (payload[0] != 0) return p2p_Refuse(address, port, h, P2P_REFUSE_BAD_REQUEST);
    char name[P2P_NAME_SIZE], password[P2P_PASSWORD_SIZE];
    p2p_CopyName(name, sizeof name, payload + 1, 32);
    p2p_CopyName(password, sizeof password, payload + 33, 16);
    // Compared without regard to case. A game without a password accepts whatever was sent.
    if (p2p.data.password[0] && strcasecmp(password, p2p.data.password) != 0)
        return p2p_Refuse(address, port, h, P2P_REFUSE_PASSWORD);
    // Requests are repeated until the join ends, so one may arrive after its sender was seated.
    // This has to stand before the name check, or the player would be refused over their own name.
    for (const P2PClient& peer : p2p.data.peers)
        if (peer.active && peer.address == address && peer.port == port) return;  // a repeat
    for (int i = 0; i < p2p.data.lobbySlotCount; i++)
        if (p2p.data.lobbySlots[i].state == 1 && strcasecmp(p2p.data.lobbySlots[i].name, name) == 0)
            return p2p_Refuse(address, port, h, P2P_REFUSE_NAME_TAKEN);
    // Empty, or a word that could be taken for the state of a slot and not for a player.
    if (!name[0] || !strcasecmp(name, "Open") || !strcasecmp(name, "Closed") || !strcasecmp(name, "Empty"))
        return p2p_Refuse(address, port, h, P2P_REFUSE_NAME_RESERVED);
    int slot = -1;
    for (int i = 0; i < p2p.data.lobbySlotCount && slot < 0; i++)
        if (p2p.data.lobbySlots[i].state == 0) slot = i;
    P2PClient* peer = nullptr;
    for (P2PClient& p : p2p.data.peers)
        if (!p.active) {
            peer = &p;
            break;
        }
    // A join needs both a slot in state 0 and a free peer record; with either missing the game
    // counts as full.
    if (slot < 0 || !peer) return p2p_Refuse(address, port, h, P2P_REFUSE_FULL);

    LobbySlot& s = p2p.data.lobbySlots[slot];
    // Colour and group belong to the slot and not to its player, so they are carried across the
    // clearing.
    int colour = s.colour, group = s.allianceGroup;
    memset(&s, 0, sizeof s);
    s.colour = colour;
    s.allianceGroup = group;
    memset(peer, 0, sizeof *peer);
    // Counts up without reuse during a game, so a player who leaves and returns gets a new id.
    peer->peerId = p2p.data.nextPeerId++;
    s.peerId = peer->peerId;
    p2p_SetText(peer->name, sizeof peer->name, name);
    peer->address = address;
    peer->port = port;
    // p2p_OnGamePacket compares the tag of each later packet with this one.
    peer->tag = h->tag;
    peer->active = 1;
    peer->nextSendId = 1;
    // Only the features this build knows: a later build's others mean nothing here.
    if (length > P2P_JOIN_FEATURES_AT) peer->features = payload[P2P_JOIN_FEATURES_AT] & P2P_FEATURES;
    p2p.data.peerCount++;
    s.state = 1;
    p2p_SetText(s.name, sizeof s.name, name);
    // Tells the player their peer id, their slot, the slot count and the host's id: the first to
    // join a game of 8 slots, seated in slot 1, gets 2, 1, 8, 1.
    uint8_t ack[4] = {(uint8_t)peer->peerId, (uint8_t)slot, (uint8_t)p2p.data.lobbySlotCount,
                      (uint8_t)p2p.data.ownPeerId};
    p2p_AddSubPacket(SP_LOGON_ACK_L, peer, ack, 0);
}

// Ends the join on the joining machine: builds the text for the code, drops the target and tells
// the player and the front end.
static void p2p_OnJoinRefusal(uint32_t address, uint16_t port, const uint8_t* payload, int length) {
    if (length < 1) {
        p2p_BadDatagram("short join refusal");
        return;
    }
    // Only the machine being joined may refuse the join.
    if (!p2p.data.joining || address != p2p.data.joinAddress || port != p2p.data.joinPort) return;
    int code = payload[0];
    // This table and the fallbacks are indexed by the refusal code and must stay in step, ten
    // entries each, with the bound tested below.
    static const int texts[] = {TEXT_JOIN_REFUSED_ID,        TEXT_JOIN_WRONG_PASSWORD_ID, TEXT_JOIN_HOST_NOT_FOUND_ID,
                                TEXT_JOIN_PASSWORD_WRONG_ID, TEXT_JOIN_GAME_FULL_ID,      TEXT_JOIN_GAME_STARTED_ID,
                                TEXT_JOIN_NAME_TAKEN_ID,     TEXT_JOIN_NAME_TAKEN_ID,     TEXT_JOIN_VERSION_ID,
                                TEXT_JOIN_DATA_DIFFERS_ID};
    static const char* const fallbacks[] = {"Unable to join the game.",    "Wrong password.",
                                            "Unable to join the game.",    "Unable to join the game.",
                                            "The game is full.",           "The game has already started.",
                                            "That name is not available.", "That name is not available.",
                                            "Unable to join the game.",    "Your game data differs from the host's."};
    netimports_Get()->abortOnlineAction();
    if (code < 10) {
        snprintf(p2p.stats.refusalText, sizeof p2p.stats.refusalText, "%s",
                 text_GetTextOr(texts[code], fallbacks[code]));
    } else {
        // At most 128 characters of the text, with the code as its number.
        char format[129];
        snprintf(format, sizeof format, "%s",
                 text_GetTextOr(TEXT_JOIN_REFUSED_CODE_ID, "Unable to join the game (%i)."));
        str_FormatDataText(p2p.stats.refusalText, sizeof p2p.stats.refusalText, format, nullptr, code);
    }
    p2p.stats.lastRefusal = code;
    // Stops the repeated requests and wipes the password before the message box is shown.
    p2p_ClearJoinTarget();
    netimports_Get()->messageBox(p2p.stats.refusalText);
    netimports_Get()->joinFailed();
}

// --- Receiving --------------------------------------------------------------

static void p2p_OnGamePacket(uint32_t address, uint16_t port, const P2PHeader* h, const uint8_t* datagram, int length) {
    // The length still includes the header here, unlike in the other handlers.
    if (length - P2P_HEADER_SIZE > P2P_MAX_GAME_PACKET) {
        p2p_BadDatagram("game packet too long");
        return;
    }
    // Finds the partner by address and port, first among the peers of a leader and then as this
    // machine's own leader.
    P2PClient* rec = nullptr;
    for (P2PClient& peer : p2p.data.peers)
        if (peer.active && peer.address == address && (uint16_t)peer.port == port) {
            rec = &peer;
            break;
        }
    P2PClient& link = p2p.data.leaderLink;
    if (!rec && link.active && link.address == address && (uint16_t)link.port == port) rec = &link;
    // The host's first game packet is what opens the link on the joining side. It needs a join
    // under way, no peers and no leader yet.
    if (!rec && p2p.data.peerCount == 0 && p2p.data.joining && !link.active) {
        // Only the machine being joined may become this machine's leader.
        if (address == p2p.data.joinAddress && port == (uint16_t)p2p.data.joinPort) {
            memset(&link, 0, sizeof link);
            link.active = 1;
            // Taken from this first packet, so the comparison below holds for it and binds those
            // that follow.
            link.tag = h->tag;
            link.address = address;
            link.port = port;
            link.nextSendId = 1;
            rec = &link;
        }
    }
    // A known address with another tag, as from an earlier connection, counts as foreign too.
    if (!rec || (uint16_t)rec->tag != h->tag) {
        p2p.stats.foreignPackets++;
        return;
    }
    // The handling ended the partner (End Connection, kick), or the leader
    // link now stands for the next leader, whose packet ids are its own.
    if (!p2p_HandleGamePacket(rec, datagram, length) || !p2p_SamePartner(rec, address, port)) return;
    // Foreign packets, and those whose handling failed, have returned by now and leave the clock
    // as it was.
    rec->timeoutClock = 0;
}

// Called by p2p_Update, not by the socket layer. Takes datagrams from the cache, checks the header
// and passes each on by kind.
void server_IPRecvCB(void) {
    uint8_t* buffer = p2p.receiveBuffer;
    // The limit keeps a burst from holding up the tick; what is left waits in the cache. The
    // session is tested each time because a handler may end it.
    for (int handled = 0; handled < P2P_RECV_PER_TICK && p2p.data.session; handled++) {
        uint32_t address;
        uint16_t port;
        int length;
        if (!p2p_GetCachedPacket(&address, &port, buffer, &length, P2P_CACHE_BYTES)) return;
        if (length < P2P_HEADER_SIZE) {
            p2p_BadDatagram("shorter than its header");
            continue;
        }
        P2PHeader h;
        p2p_DecodeHeader(buffer, &h);
        if (h.magic != P2P_MAGIC || h.protocol != P2P_PROTOCOL) return;
        // The header's length counts the header itself, so it must equal the size received;
        // payload sizes are worked out from it below.
        if (h.length != length) {
            if (p2p_ShouldReportLength(address, port))
                REPORT(ERROR_LEVEL_WARNING, "server_IPRecvCB(): datalen not correct");
            return;
        }
        const uint8_t* payload = buffer + P2P_HEADER_SIZE;
        int payloadLength = length - P2P_HEADER_SIZE;
        switch (h.kind) {
        case P2P_MSG_DISCOVERY: p2p_OnDiscoveryQuery(address, port, &h); break;
        case P2P_MSG_GAME_INFO: p2p_OnGameInfo(address, port, payload, payloadLength); break;
        case P2P_MSG_JOIN_REQUEST: p2p_OnJoinRequest(address, port, &h, payload, payloadLength); break;
        case P2P_MSG_JOIN_REFUSAL: p2p_OnJoinRefusal(address, port, payload, payloadLength); break;
        // Game packets are passed on with their header, the other kinds as payload alone.
        case P2P_MSG_GAME_PACKET: p2p_OnGamePacket(address, port, &h, buffer, length); break;
        case P2P_MSG_PING: p2p_OnPing(address, port, payload, payloadLength); break;
        case P2P_MSG_PING_REPLY: p2p_OnPingReply(address, port, payload, payloadLength); break;
        default: p2p.stats.ignoredKinds++; break;
        }
    }
}

// --- The tick ---------------------------------------------------------------

void p2p_SendLobbyInfo(void) {
    // Sized for all slots of the staging room; only the part for the slots in use is sent.
    uint8_t data[50 + 40 * P2P_LOBBY_SLOTS] = {};
    int n = p2p.data.lobbySlotCount;
    data[0] = (uint8_t)n;
    // Factors travel as tenths in one byte: 1.5 becomes 15, and anything finer is cut off.
    data[1] = (uint8_t)(int)(p2p.data.expFactor * 10.0f);
    data[2] = (uint8_t)(int)(p2p.data.hitPointFactor * 10.0f);
    // Sent in hundreds: 1500 becomes 15, and a remainder below 100 is lost.
    data[3] = (uint8_t)(p2p.data.startingPlat / 100);
    data[4] = (uint8_t)p2p.data.furtherSetting;
    data[5] = (uint8_t)p2p.data.settingA;
    data[6] = (uint8_t)p2p.data.settingB;
    data[7] = (uint8_t)p2p.data.settingC;
    data[8] = (uint8_t)p2p.data.gameOption1;
    data[9] = (uint8_t)p2p.data.gameOption2;
    for (int i = 0; i < n; i++) {
        // Ten bytes of settings, then 40 per slot: slot 0 starts at byte 10, slot 1 at 50. Within
        // a slot the name takes 32 bytes and the numbers 7, and the last byte stays 0.
        uint8_t* s = data + 10 + 40 * i;
        const LobbySlot& slot = p2p.data.lobbySlots[i];
        p2p_PutName(s, 32, slot.name);
        s[32] = (uint8_t)slot.state;
        s[33] = (uint8_t)slot.faction;
        s[34] = (uint8_t)slot.peerId;
        s[35] = (uint8_t)slot.allianceGroup;
        s[36] = (uint8_t)slot.colour;
        byteorder_PutU16(s + 37, (uint32_t)slot.kest);
    }
    // With 8 slots 370 bytes go out; the slots end at byte 330, and the remaining 40 are zero.
    p2p_AddSubPacketToAll(SP_LOBBY_INFO_L, data, 50 + 40 * n);
}

// One step of the network, run once per game tick. Datagrams are handled first, so the browsing,
// joining and lockstep steps below already see what they brought.
void p2p_Update(void) {
    if (!p2p.data.session) return;
    p2p.data.ticks++;
    server_IPRecvCB();
    // A handled datagram may have ended the session and closed the socket, so nothing more may be
    // sent this tick.
    if (!p2p.data.session) return;
    // True on every hundredth tick, first at tick 100; it paces discovery, join requests and lobby
    // updates.
    int round = p2p.data.ticks % 100 == 0;
    if (round && p2p.data.browsing) p2p_BrowseRound();
    if (p2p.data.browsing) p2p_PingStep();
    if (p2p.data.joining) {
        if (round) p2p_SendJoinRequest();
        p2p.data.joinTicks++;
    }
    // Sent again every round whether or not anything changed, so a lost update is made good by the
    // next.
    if (round && p2p.data.leader && p2p_InFrontEnd() && p2p.data.peerCount > 0) p2p_SendLobbyInfo();
    // Cleared after the request, so setting the flag asks for one load and not one on every tick.
    if (p2p.data.startLoading) {
        netimports_Get()->requestLoadMission();
        p2p.data.startLoading = 0;
    }
    p2p_LockstepTick();
    p2p_SendSchedule();
}
