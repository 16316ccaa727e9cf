// Lockstep: how far each machine may run, the game-state checks, and what
// happens when the leader goes away.
//
// The leader holds every machine at the slowest one: followers report the
// frame they have reached plus the command delay, the leader takes the least
// of those and its own, and its heartbeat gives that as the allowed frame.
// No machine can then run a frame for which a command may still be on the
// way to it. Both values only grow, so a late or repeated heartbeat can
// never hold anyone back.
//
// Every 200 frames each machine takes a game-state record; followers send
// theirs to the leader, which compares them term by term and concedes the
// machine that disagrees with the most others (itself when the others all
// agree against it).
//
// When the leader is lost in a mission, the first start slot with an address
// (in start-slot order, the same on every machine) takes over: every
// remaining machine reaches the same choice without talking to the others.
#include "game/net/p2plockstep.h"
#include "game/play/gameloop.h"

#include <cstring>

#include "game/net/imports.h"
#include "game/net/p2p.h"
#include "game/net/p2ppacket.h"
#include "game/play/gameframe.h"
#include "game/play/imports.h"  // the main states
#include "game/play/missionend.h"
#include "game/play/missionsetup.h"
#include "game/play/player.h"
#include "game/sim/dcbs.h"
#include "shared/core/byteorder.h"
#include "shared/core/error.h"

constexpr int32_t P2P_CHECK_INTERVAL = 200;  // frames between game-state records
constexpr int32_t P2P_COMPARE_MASK = 63;     // the leader compares when frame % 64 == 63
constexpr int32_t P2P_WAIT_REPORT_TICKS = 100;
constexpr int32_t P2P_CONCEDE_OUT_OF_SYNC = 2;
constexpr int32_t P2P_CONCEDE_TIMED_OUT = 3;

static struct {
    int32_t comparedFrame;  // the game frame of the last comparison: a frame lasts several ticks
} lockstep;

static int32_t p2p_CurrentFrame(void) { return gameframe_Get(); }

// The team of the start slot a peer plays in; without such a slot, the peer
// record's note of it, or for this machine its own team.
static int p2p_TeamOfPeer(int peerId, const P2PClient* client) {
    const MissionSetup& s = *missionsetup_Get();
    int n = s.startSlotCount < 12 ? s.startSlotCount : 12;
    for (int i = 0; i < n; i++)
        if (s.startSlots[i].kind == START_SLOT_HUMAN && s.startSlots[i].peerId == peerId) return s.startSlots[i].team;
    if (client) return client->team;
    return peerId == p2p_GetData()->ownPeerId ? dcbs_GetLocalTeam() : 0;
}

static void p2p_Concede(int team, int reason) {
    if (team <= 0) return;  // a peer without a start slot has no team to give up
    if (!player_CommandConcedeDropped(team, reason))
        REPORT(ERROR_LEVEL_WARNING, "p2p: team %i not conceded, the command queue is full", team);
}

// --- The allowed frame ------------------------------------------------------

void p2p_ComputeAllowedFrame(void) {
    P2PData* p = p2p_EditData();
    int32_t own = p2p_CurrentFrame() + p->commandDelay;
    if (!p->session) {
        p->allowedFrame = own;
        p->slowestTeam = 0;
        return;
    }
    if (!p->leader) return;  // the leader's heartbeats set it
    int32_t m = own;
    const P2PClient* slowest = nullptr;
    for (const P2PClient& peer : p->peers) {
        if (!peer.active || peer.reportedFrame >= m) continue;
        m = peer.reportedFrame;
        slowest = &peer;
    }
    p->allowedFrame = m;
    if (!slowest) {
        p->slowestTeam = p2p_TeamOfPeer(p->ownPeerId, nullptr);
        p->waitSeconds = 0;
        return;
    }
    p->slowestTeam = p2p_TeamOfPeer(slowest->peerId, slowest);
    if (slowest->timeoutClock > P2P_WAIT_REPORT_TICKS) p->waitSeconds = slowest->timeoutClock / 100;
}

int32_t p2p_GetAllowedFrame(void) {
    p2p_ComputeAllowedFrame();
    return p2p_GetData()->allowedFrame;
}

void p2p_OnLeaderHeartbeatData(const uint8_t* d) {
    P2PData* p = p2p_EditData();
    int32_t allowed = (int32_t)byteorder_GetU32(d);
    if (allowed > p->allowedFrame) p->allowedFrame = allowed;
    p->slowestTeam = d[4];
    p->waitSeconds = d[5];
}

void p2p_OnFollowerHeartbeatData(P2PClient* from, const uint8_t* d) {
    int32_t reported = (int32_t)byteorder_GetU32(d);
    if (reported > from->reportedFrame) from->reportedFrame = reported;
}

static void p2p_SendHeartbeats(void) {
    P2PData* p = p2p_EditData();
    if (p->leader) {
        p2p_ComputeAllowedFrame();
        uint8_t beat[6];
        byteorder_PutU32(beat, (uint32_t)p->allowedFrame);
        beat[4] = (uint8_t)p->slowestTeam;
        beat[5] = (uint8_t)(p->waitSeconds > 255 ? 255 : p->waitSeconds);
        p2p_AddSubPacketToAll(SP_LEADER_HEARTBEAT_L, beat, 0);
    } else if (p->leaderLink.active) {
        uint8_t beat[4];
        byteorder_PutU32(beat, (uint32_t)(p2p_CurrentFrame() + p->commandDelay));
        p2p_AddSubPacketToLeader(SP_FOLLOWER_HEARTBEAT_F, beat, 0);
    }
}

// --- Game-state records -----------------------------------------------------

void p2p_EncodeGameState(const GameStateCheck* g, uint8_t out[P2P_GAME_STATE_SIZE]) {
    byteorder_PutU32(out, g->frame);
    for (int i = 0; i < GAMESTATE_TERMS; i++) byteorder_PutU32(out + 4 + 4 * i, (uint32_t)g->components[i]);
}

void p2p_DecodeGameState(const uint8_t in[P2P_GAME_STATE_SIZE], GameStateCheck* g) {
    g->frame = byteorder_GetU32(in);
    for (int i = 0; i < GAMESTATE_TERMS; i++) g->components[i] = (int32_t)byteorder_GetU32(in + 4 + 4 * i);
}

void p2p_ComputeGameState(void) {
    P2PData* p = p2p_EditData();
    gamestate_Compute(&p->ownGameState, (uint32_t)p2p_CurrentFrame());
}

const char* p2p_GetGameStateName(int index) { return gamestate_GetTermName(index); }

static int p2p_GameTerm(const GameStateCheck& g) { return g.components[GAMESTATE_GAME]; }

int p2p_CheckGameFrameCRC(void) {
    P2PData* p = p2p_EditData();
    const GameStateCheck& own = p->ownGameState;
    if (own.frame == 0) return 0;
    for (const P2PClient& peer : p->peers)
        if (peer.active && peer.gameState.frame != own.frame) return 0;  // not every follower has reported it
    int32_t now = p2p_CurrentFrame();
    int leaderScore = 0;
    for (const P2PClient& peer : p->peers) {
        if (!peer.active || p2p_GameTerm(peer.gameState) == p2p_GameTerm(own)) continue;
        leaderScore++;
        for (int term = GAMESTATE_TEAMMGR; term < GAMESTATE_TERMS; term++) {
            if (peer.gameState.components[term] == own.components[term]) continue;
            REPORT_CAPTION(ERROR_LEVEL_WARNING, "p2p_CheckGameFrameCRC()",
                           "Gamestate disagreement: %s, %s (on frame %i, current frame is %i)", peer.name,
                           p2p_GetGameStateName(term), (int)own.frame, now);
        }
    }
    int scores[P2P_MAX_PEERS] = {};
    int best = leaderScore;
    for (int i = 0; i < P2P_MAX_PEERS; i++) {
        const P2PClient& peer = p->peers[i];
        if (!peer.active) continue;
        int32_t mine = p2p_GameTerm(peer.gameState);
        scores[i] = mine != p2p_GameTerm(own);
        for (int j = 0; j < P2P_MAX_PEERS; j++)
            if (j != i && p->peers[j].active && p2p_GameTerm(p->peers[j].gameState) != mine) scores[i]++;
        if (scores[i] > best) best = scores[i];
    }
    if (best == 0) return 0;
    for (int i = 0; i < P2P_MAX_PEERS; i++) {
        const P2PClient& peer = p->peers[i];
        if (!peer.active || scores[i] != best) continue;
        int team = p2p_TeamOfPeer(peer.peerId, &peer);
        p2p_Concede(team, P2P_CONCEDE_OUT_OF_SYNC);
        return team;
    }
    int team = p2p_TeamOfPeer(p->ownPeerId, nullptr);
    p2p_Concede(team, P2P_CONCEDE_OUT_OF_SYNC);
    return team;
}

// Steps 7 and 8 of the tick, in a mission.
void p2p_LockstepTick(void) {
    P2PData* p = p2p_EditData();
    if (gameloop_GetState() != MAIN_STATE_MISSION) return;
    int32_t frame = p2p_CurrentFrame();
    if (frame % P2P_CHECK_INTERVAL == 0) {
        p2p_ComputeGameState();
        if (!p->leader && p->leaderLink.active) {
            uint8_t wire[P2P_GAME_STATE_SIZE];
            p2p_EncodeGameState(&p->ownGameState, wire);
            p2p_AddSubPacketToLeader(SP_GAME_STATE_F, wire, 0);
        }
    }
    // The same records give the same verdict: one comparison per frame,
    // however many ticks the frame lasts.
    if (p->leader && (frame & P2P_COMPARE_MASK) == P2P_COMPARE_MASK && lockstep.comparedFrame != frame) {
        lockstep.comparedFrame = frame;
        p2p_CheckGameFrameCRC();
    }
    int interval = p->packetInterval > 0 ? p->packetInterval : 10;
    if (p->ticks % interval == 0) p2p_SendHeartbeats();
}

void p2p_ResetLockstep(void) { memset(&lockstep, 0, sizeof lockstep); }

// --- Losing the leader ------------------------------------------------------

static void p2p_PlayAlone(void) {
    P2PData* p = p2p_EditData();
    missionend_ShowPopup(MISSIONEND_HOST_LOST, 0, 0);
    p->leader = 1;
    memset(p->peers, 0, sizeof p->peers);
    p->peerCount = 0;
    memset(&p->leaderLink, 0, sizeof p->leaderLink);
}

void p2p_ReplaceLeader(int concede) {
    P2PData* p = p2p_EditData();
    int lostPeerId = p->leaderLink.peerId;
    int state = gameloop_GetState();
    MissionSetup s = *missionsetup_Get();
    int n = s.startSlotCount < 12 ? (s.startSlotCount > 0 ? s.startSlotCount : 0) : 12;
    int lostTeam = 0;
    for (int i = 0; i < n; i++) {
        StartSlot& slot = s.startSlots[i];
        if (slot.kind != START_SLOT_HUMAN || slot.peerId != lostPeerId) continue;
        if (!lostTeam) lostTeam = slot.team;
        slot.address = 0;
        slot.port = 0;
        slot.sessionTag = 0;
    }
    missionsetup_Set(&s);

    if (state == MAIN_STATE_FRONTEND) {
        memset(&p->leaderLink, 0, sizeof p->leaderLink);
        p2p_EndSession();
        if (netimports_Get()->getCurrentScreen() == P2P_SCREEN_STAGING_ROOM)
            netimports_Get()->showScreen(P2P_SCREEN_GAME_LIST);
        return;
    }
    if (state != MAIN_STATE_LOADMISSION && state != MAIN_STATE_MISSION) {
        memset(&p->leaderLink, 0, sizeof p->leaderLink);
        return;
    }
    if (concede && p->leaderChanged && state == MAIN_STATE_MISSION) {
        // A second leader lost: no one is left to follow.
        p2p_PlayAlone();
        return;
    }
    const StartSlot* next = nullptr;
    for (int i = 0; i < n && !next; i++)
        if (s.startSlots[i].address != 0) next = &s.startSlots[i];
    memset(&p->leaderLink, 0, sizeof p->leaderLink);
    if (!next) {
        // Nobody else holds a slot: play on alone.
        p->leader = 1;
        p->peerCount = 0;
        return;
    }
    if (next->peerId == p->ownPeerId) {
        p->leader = 1;
        p->peerCount = 0;
        memset(p->peers, 0, sizeof p->peers);
        for (int i = 0; i < n && p->peerCount < P2P_MAX_PEERS; i++) {
            const StartSlot& slot = s.startSlots[i];
            if (slot.address == 0 || slot.peerId == p->ownPeerId) continue;
            P2PClient& peer = p->peers[p->peerCount++];
            memcpy(peer.name, slot.name, sizeof peer.name);
            peer.name[sizeof peer.name - 1] = 0;
            peer.active = 1;
            peer.tag = slot.sessionTag;
            peer.address = slot.address;
            peer.port = slot.port;
            peer.peerId = slot.peerId;
            peer.team = slot.team;
            peer.nextSendId = 1;
            peer.reportedFrame = p2p_CurrentFrame();
        }
        if (concede) p2p_Concede(lostTeam, P2P_CONCEDE_TIMED_OUT);
        return;
    }
    P2PClient& link = p->leaderLink;
    link.active = 1;
    link.tag = next->sessionTag;
    link.address = next->address;
    link.port = next->port;
    link.peerId = next->peerId;
    link.team = next->team;
    link.nextSendId = 1;
    memcpy(link.name, next->name, sizeof link.name);
    link.name[sizeof link.name - 1] = 0;
    p->allowedFrame = p2p_CurrentFrame();
    p->leaderChanged = 1;
}

// --- Leaving ----------------------------------------------------------------

void p2p_LeaveSession(void) {
    P2PData* p = p2p_EditData();
    if (!p->session) return;
    p2p_SendHeartbeats();
    for (P2PClient& peer : p->peers) {
        if (!peer.active) continue;
        p2p_AddSubPacket(SP_END_CONNECTION, &peer, nullptr, 0);
        p2p_SendGamePacket(&peer);
    }
    if (p->leaderLink.active) {
        p2p_AddSubPacket(SP_END_CONNECTION, &p->leaderLink, nullptr, 0);
        p2p_SendGamePacket(&p->leaderLink);
    }
    p->leader = 0;
}
