// Fuzzes the peer-to-peer datagram parser: the header and every kind's
// payload, game packets with their subpackets included. The first byte picks
// the machine's role (leader in the staging room, follower with a leader,
// browser); the rest is one received datagram from 127.0.0.1:4017. Unless
// the first byte's top bit is set, the datagram's protocol byte is made this
// build's, so that seeds written under an older one still reach the parser.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "game/net/imports.h"
#include "game/net/p2p.h"
#include "game/net/p2ppacket.h"
#include "game/play/gameloop.h"
#include "game/play/player.h"
#include "game/play/session.h"
#include "shared/core/error.h"
#include "tests/support/quiet_errors.h"

namespace {

constexpr uint32_t kSender = 0x7F000001;
constexpr uint16_t kPort = 4017;

int Discard(uint32_t, uint16_t, const uint8_t*, int) { return 1; }

// The network's transport (null: the game socket).
void SetTransport(NetSendFn send) {
    NetImports t = *netimports_Get();
    t.sendDatagram = send;
    netimports_Set(&t);
}

// Dumps of bad packets stay in memory: a fuzzer makes thousands a second.
std::string lastDump;
void KeepDump(const char*, const char* text, int length) { lastDump.assign(text, (size_t)length); }

void Setup() {
    p2p_SetDumpSink(KeepDump);
    testsupport::QuietErrors("fuzz");
    NetImports net = *netimports_Get();  // the command queue and the setup answer the network
    session_NetEntries(&net);
    netimports_Set(&net);
}

P2PClient* Activate(P2PClient* c, int peerId, int team) {
    memset(c, 0, sizeof *c);
    c->active = 1;
    c->address = kSender;
    c->port = kPort;
    c->nextSendId = 1;
    c->peerId = peerId;
    c->team = team;
    return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = false;
    if (!ready) {
        Setup();
        ready = true;
    }
    if (size < 1) return 0;
    int role = (data[0] & 0x7F) % 3;
    p2p_Init();
    SetTransport(Discard);
    player_ClearCommands();
    P2PData* p = p2p_EditData();
    p->session = 1;
    p->sessionMode = 1;
    gameloop_SetState(MAIN_STATE_FRONTEND);
    if (role == 0) {
        P2PMapEntry map{};
        snprintf(map.name, sizeof map.name, "Map");
        for (int j = 1; j <= 4; j++) map.teams[j].flags = 1;
        p2p_HostGame("Game", "pw", &map, "Host", 1, 2, 3);
        Activate(&p->peers[0], 2, 2);
        p->lobbySlots[1].state = 1;
        p->lobbySlots[1].peerId = 2;
        p->peerCount = 1;
    } else if (role == 1) {
        Activate(&p->leaderLink, 1, 1);
        p->ownPeerId = 2;
        p->joining = 1;
        p->joinAddress = kSender;
        p->joinPort = kPort;
    } else {
        p->browsing = 1;
        p->joining = 1;
        p->joinAddress = kSender;
        p->joinPort = kPort;
        GameListEntry& e = p->gameList[0];
        e.address = kSender;
        e.port = kPort;
        e.pingId = 1;
        e.pingTimer = 5;
    }
    // An exact copy, so that a read past the end is caught.
    size_t length = size - 1;
    std::unique_ptr<uint8_t[]> copy(new uint8_t[length ? length : 1]);
    if (length) memcpy(copy.get(), data + 1, length);
    if (!(data[0] & 0x80) && length > 4) copy[4] = P2P_PROTOCOL;
    if (length <= 0x7FFFFFFF) p2p_CacheDatagram(kSender, kPort, copy.get(), (int)length);
    server_IPRecvCB();
    SetTransport(nullptr);
    p->session = 0;
    return 0;
}
