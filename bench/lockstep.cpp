// The leader's lockstep work with 8 followers: one frame's network work
// (taking each follower's packet with its heartbeat and a command, relaying
// the commands, heartbeats and packets out, the frame's commands run) and
// the comparison of the game-state records. The records' own cost over a
// full world is bench_objects' BM_GameStateCheck.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>

#include <cstring>
#include <vector>

#include "game/net/imports.h"
#include "game/net/p2p.h"
#include "game/net/p2plockstep.h"
#include "game/net/p2ppacket.h"
#include "game/play/gameframe.h"
#include "game/play/gameloop.h"
#include "game/play/gamestate.h"
#include "game/play/player.h"
#include "game/play/session.h"
#include "game/sim/dcbs.h"
#include "game/sim/teammgr.h"
#include "shared/core/byteorder.h"
#include "shared/core/file.h"
#include "tests/support/quiet_errors.h"

namespace {

constexpr int kFollowers = 8;
constexpr uint16_t kFirstPort = 5001;
constexpr int kTicksPerFrame = 2;  // a frame at normal speed

int64_t sentBytes;
int Discard(uint32_t, uint16_t, const uint8_t*, int length) {
    sentBytes += length;
    return 1;
}

// The network's transport (null: the game socket).
void SetTransport(NetSendFn send) {
    NetImports t = *netimports_Get();
    t.sendDatagram = send;
    netimports_Set(&t);
}

void Setup() {
    static bool done = false;
    if (!done) {
        done = true;
        testsupport::QuietErrors("bench");
        NetImports net = *netimports_Get();  // the missions' folder answers the network
        session_NetEntries(&net);
        netimports_Set(&net);
        file_Init(nullptr);
        dcbs_Init();
        teammgr_Init();
    }
    gameloop_SetState(MAIN_STATE_MISSION);
    gameframe_Set(100);
    player_ClearCommands();
    p2p_Init();
    SetTransport(Discard);
    P2PData* p = p2p_EditData();
    p->session = 1;
    p->leader = 1;
    p->ownPeerId = 1;
    p->commandDelay = 15;
    dcbs_SetLocalTeam(1);
    for (int i = 0; i < kFollowers; i++) {
        P2PClient& c = p->peers[i];
        memset(&c, 0, sizeof c);
        c.active = 1;
        c.peerId = i + 2;
        c.team = i + 2;
        c.address = INADDR_LOOPBACK;
        c.port = kFirstPort + i;
        c.nextSendId = 1;
    }
    p->peerCount = kFollowers;
}

// A follower's game packet: its heartbeat and one command for a later frame.
std::vector<uint8_t> FollowerPacket(int follower, uint16_t packetId, uint16_t ackId, int32_t frame) {
    uint8_t payload[64];
    int at = 0;
    payload[at++] = SP_FOLLOWER_HEARTBEAT_F;
    byteorder_PutU32(payload + at, (uint32_t)(frame + 15));
    at += 4;
    PlayerCommand c{};
    c.kind = PLAYER_CMD_NULL;
    c.team = follower + 2;
    c.frame = frame + 10;
    payload[at++] = SP_COMMAND;
    byteorder_PutU16(payload + at, packetId);
    at += 2;
    player_EncodeWireCommand(&c, payload + at);
    at += PLAYER_WIRE_SIZE;
    std::vector<uint8_t> d(P2P_HEADER_SIZE + at);
    P2PHeader h{P2P_MAGIC, P2P_PROTOCOL, P2P_MSG_GAME_PACKET, (uint16_t)d.size(), 0, packetId, ackId};
    p2p_EncodeHeader(&h, d.data());
    memcpy(d.data() + P2P_HEADER_SIZE, payload, (size_t)at);
    return d;
}

void BM_LeaderFrameWith8Followers(benchmark::State& state) {
    Setup();
    int32_t frame = 100;
    uint16_t id = 1;
    sentBytes = 0;
    for (auto _ : state) {
        const P2PData* p = p2p_GetData();
        for (int i = 0; i < kFollowers; i++) {
            std::vector<uint8_t> d = FollowerPacket(i, id, p->peers[i].nextSendId - 1, frame);
            p2p_CacheDatagram(INADDR_LOOPBACK, (uint16_t)(kFirstPort + i), d.data(), (int)d.size());
        }
        id = (uint16_t)(id == 0xFFFF ? 1 : id + 1);
        for (int t = 0; t < kTicksPerFrame; t++) p2p_Update();
        benchmark::DoNotOptimize(p2p_GetAllowedFrame());
        gameframe_Set(++frame);
        player_ExecuteGameFrame(frame);
    }
    state.counters["bytes_sent_per_frame"] = (double)sentBytes / (double)state.iterations();
    state.counters["commands_refused"] = p2p_GetStats()->refusedCommands;
    state.counters["peers_left"] = p2p_GetData()->peerCount;
    SetTransport(nullptr);
    p2p_Shutdown();
    player_ClearCommands();
}
BENCHMARK(BM_LeaderFrameWith8Followers)->Unit(benchmark::kMicrosecond);

// The leader's comparison with 8 followers' records, all agreeing (the usual
// case) and with two followers disagreeing (warnings and a concede).
void BM_CompareGameStates8Followers(benchmark::State& state) {
    Setup();
    P2PData* p = p2p_EditData();
    p2p_ComputeGameState();
    p->ownGameState.frame = 200;
    for (int i = 0; i < kFollowers; i++) p->peers[i].gameState = p->ownGameState;
    if (state.range(0)) {
        p->peers[2].gameState.components[GAMESTATE_GAME]++;
        p->peers[2].gameState.components[GAMESTATE_DCBS]++;
        p->peers[5].gameState.components[GAMESTATE_GAME]--;
        p->peers[5].gameState.components[GAMESTATE_RAND]--;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(p2p_CheckGameFrameCRC());
        if (!state.range(0)) continue;
        // The concedes queued: gone again, so that no send list fills.
        player_ClearCommands();
        for (P2PClient& peer : p->peers) peer.splistCount = 0;
    }
    state.counters["peers_left"] = p->peerCount;
    SetTransport(nullptr);
    p2p_Shutdown();
    player_ClearCommands();
}
BENCHMARK(BM_CompareGameStates8Followers)->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);

// Taking this machine's record on an empty world: the fixed part of the check.
void BM_GameStateRecord(benchmark::State& state) {
    Setup();
    for (auto _ : state) {
        p2p_ComputeGameState();
        benchmark::DoNotOptimize(p2p_GetData()->ownGameState.components[GAMESTATE_GAME]);
    }
    SetTransport(nullptr);
    p2p_Shutdown();
}
BENCHMARK(BM_GameStateRecord)->Unit(benchmark::kMicrosecond);

}  // namespace
