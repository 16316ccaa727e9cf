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
// The game-state record sees only some of the state (positions and paths,
// the team table, the random stream): two machines whose hit points differ
// agree in it. So once every machine of the game is known to send it, each
// also sends the hash of the whole synchronised state of each record frame
// (Full State F, a subpacket of its own: Game State F stays as it is, and an
// earlier build would refuse the whole packet, commands and all, for a
// longer one). The leader knows its followers' builds from their join
// requests (the features byte, which an earlier build neither sends nor
// reads) and, starting the game, tells them all (Full State On L) only when
// every one sends the records; an earlier build among them never hears of
// them, and since every machine of the game sends them, any of them may
// lead after a change of leader. A difference in the full state is judged
// as one in the record: the same scores and the same concede.
//
// A follower's record travels unreliably, so it goes again with each of its
// heartbeats until a newer one is taken. A follower whose record for a frame
// it has run does not come is warned about, like a silent partner, and after
// the partners' time-out its side is conceded and it is dropped (told so
// with Kick Player): one machine that keeps its records back cannot stop the
// checks for everyone.
//
// When the leader is lost in a mission, the first start slot with an address
// (in start-slot order, the same on every machine) takes over: every
// remaining machine reaches the same choice without talking to the others.
//
// A lost leader may have handed a command to one follower and not yet to
// another, and a follower's own commands may not have reached it; each
// machine has queued what it holds. So every machine keeps the commands it
// queued for the partners' frames. A follower that switches to the new
// leader stops where it is and sends it all it holds (Held Commands F, the
// last part carrying the frame it has run); the new leader, which runs no
// frame and gives no allowed frame meanwhile, makes one set of them (each
// command as often as the machine that holds it most often has it), queues
// what it lacks and sends the set to every follower (Agreed Commands L)
// before its first heartbeat. A machine that has run a frame holds every
// command of that frame (no heartbeat allowed the frame before its commands
// were sent along), so the set never lacks a command that someone has run;
// what nobody received is lost for everyone alike.
#include "game/net/p2plockstep.h"

#include <cstring>

#include "game/net/imports.h"
#include "game/net/p2p.h"
#include "game/net/p2ppacket.h"
#include "game/sim/dcbs.h"
#include "shared/core/byteorder.h"
#include "shared/core/error.h"

constexpr int32_t P2P_WAIT_REPORT_TICKS = 100;
constexpr int32_t P2P_CONCEDE_OUT_OF_SYNC = 2;
constexpr int32_t P2P_CONCEDE_TIMED_OUT = 3;
constexpr int32_t P2P_CONCEDE_GRACE_FRAMES = 100;         // after the concede's frame, before the drop
constexpr const char* P2P_FULL_STATE_NAME = "FullState";  // in reports beside the record's terms

constexpr int P2P_HELD_PER_SUBPACKET = 11;  // 50-byte commands in one subpacket
constexpr int P2P_HELD_HEADER = 6;          // Held Commands F: frame, last part, count
constexpr int P2P_AGREED_HEADER = 1;        // Agreed Commands L: count
constexpr int P2P_POOL_PER_PEER = 512;      // held commands taken from one follower
constexpr int P2P_AGREED_SUBPACKETS = 64;   // at most, to one follower
// A follower that missed the old leader's End Connection joins only after
// the leader link's time-out: the new leader waits that long and a margin.
constexpr int P2P_GATHER_TIMEOUT_TICKS = P2P_TIMEOUT_TICKS + 500;
static_assert(P2P_HELD_COMMAND_BYTES == P2P_COMMAND_SIZE, "held commands are kept in their wire form");

using HeldCommand = P2PHeldCommand;

static struct {
    int32_t comparedFrame;  // the game frame of the last comparison: a frame lasts several ticks
    // The peers (by record index) whose records of comparedFrame were judged:
    // one whose record came late is judged when it comes.
    uint32_t judged;
} lockstep;

static P2PHandover& p2p_Handover(void) { return p2p_EditData()->handover; }

static int32_t p2p_CurrentFrame(void) { return netimports_Get()->getGameFrame(); }
static void p2p_GatherStep(void);

// The team of the start slot a peer plays in; without such a slot, the peer
// record's note of it, or for this machine its own team.
static int p2p_TeamOfPeer(int peerId, const P2PClient* client) {
    StartSlot slots[NET_START_SLOTS];
    int count = netimports_Get()->getStartSlots(slots);
    int n = count < NET_START_SLOTS ? count : NET_START_SLOTS;
    for (int i = 0; i < n; i++)
        if (slots[i].kind == START_SLOT_HUMAN && slots[i].peerId == peerId) return slots[i].team;
    if (client) return client->team;
    return peerId == p2p_GetData()->ownPeerId ? dcbs_GetLocalTeam() : 0;
}

void p2p_Concede(int team, int reason) {
    if (team <= 0) return;  // a peer without a start slot has no team to give up
    if (p2p_Handover().gathering) {
        // The side's last commands may still come with the agreed set; the
        // concede must follow them on every machine, not only on this one.
        if (p2p_Handover().deferredCount <= P2P_MAX_PEERS) {
            p2p_Handover().deferredTeams[p2p_Handover().deferredCount] = team;
            p2p_Handover().deferredReasons[p2p_Handover().deferredCount++] = reason;
        }
        return;
    }
    if (!netimports_Get()->concedeDropped(team, reason))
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
    if (p2p_Handover().gathering) {
        // No frame runs until the followers' commands are in.
        p->allowedFrame = p2p_CurrentFrame() - 1;
        return;
    }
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
        if (p2p_Handover().gathering) return;  // the agreed set goes first
        p2p_ComputeAllowedFrame();
        if (p->allowedFrame > p->announcedFrame) p->announcedFrame = p->allowedFrame;
        uint8_t beat[6];
        byteorder_PutU32(beat, (uint32_t)p->allowedFrame);
        beat[4] = (uint8_t)p->slowestTeam;
        beat[5] = (uint8_t)(p->waitSeconds > 255 ? 255 : p->waitSeconds);
        p2p_AddSubPacketToAll(SP_LEADER_HEARTBEAT_L, beat, 0);
    } else if (p->leaderLink.active) {
        uint8_t beat[4];
        byteorder_PutU32(beat, (uint32_t)(p2p_CurrentFrame() + p->commandDelay));
        p2p_AddSubPacketToLeader(SP_FOLLOWER_HEARTBEAT_F, beat, 0);
        if (p->ownGameState.frame != 0) {
            // Repeated: a record lost on the way would hold the checks.
            uint8_t wire[P2P_GAME_STATE_SIZE];
            p2p_EncodeGameState(&p->ownGameState, wire);
            p2p_AddSubPacketToLeader(SP_GAME_STATE_F, wire, 0);
        }
        if (p->fullStateOn && p->ownFullState.frame != 0) {
            uint8_t wire[P2P_FULL_STATE_BYTES];
            p2p_EncodeFullState(&p->ownFullState, wire);
            p2p_AddSubPacketToLeader(SP_FULL_STATE_F, wire, 0);
        }
    }
}

// --- Game-state records -----------------------------------------------------

void p2p_EncodeGameState(const NetGameState* g, uint8_t out[P2P_GAME_STATE_SIZE]) {
    byteorder_PutU32(out, g->frame);
    for (int i = 0; i < NET_GAME_STATE_TERMS; i++) byteorder_PutU32(out + 4 + 4 * i, (uint32_t)g->components[i]);
}

void p2p_DecodeGameState(const uint8_t in[P2P_GAME_STATE_SIZE], NetGameState* g) {
    g->frame = byteorder_GetU32(in);
    for (int i = 0; i < NET_GAME_STATE_TERMS; i++) g->components[i] = (int32_t)byteorder_GetU32(in + 4 + 4 * i);
}

void p2p_ComputeGameState(void) {
    P2PData* p = p2p_EditData();
    netimports_Get()->computeGameState(&p->ownGameState, (uint32_t)p2p_CurrentFrame());
    if (p->fullStateOn) {
        p->ownFullState.frame = p->ownGameState.frame;
        p->ownFullState.hash = netimports_Get()->computeFullState();
    }
}

void p2p_EncodeFullState(const NetFullState* r, uint8_t out[P2P_FULL_STATE_BYTES]) {
    byteorder_PutU32(out, r->frame);
    byteorder_PutU32(out + 4, (uint32_t)r->hash);
    byteorder_PutU32(out + 8, (uint32_t)(r->hash >> 32));
}

void p2p_DecodeFullState(const uint8_t in[P2P_FULL_STATE_BYTES], NetFullState* r) {
    r->frame = byteorder_GetU32(in);
    r->hash = (uint64_t)byteorder_GetU32(in + 4) | (uint64_t)byteorder_GetU32(in + 8) << 32;
}

int p2p_TakesRecordFrame(P2PClient* from, uint32_t frame) {
    int32_t now = p2p_CurrentFrame();
    uint32_t reached = now > 0 ? (uint32_t)now : 0;
    if (frame != 0 && frame % P2P_RECORD_INTERVAL == 0 && frame <= reached) return 1;
    p2p_GetStats()->refusedSubpackets++;
    if (frame > reached + (uint32_t)P2P_RECORD_INTERVAL && from->refusedRecords++ == 0)
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "p2p_OnGameState", "Game-state record from %s refused: frame %u, now %i",
                       from->name, (unsigned)frame, (int)now);
    return 0;
}

void p2p_OnFullStateData(P2PClient* from, const uint8_t* d) {
    const P2PData* p = p2p_GetData();
    // Unasked for, it is not taken: the game compares full states on every
    // machine or on none.
    if (!p->leader || !p->fullStateOn || !from || !(from->features & P2P_FEATURE_FULL_STATE)) {
        p2p_GetStats()->refusedSubpackets++;
        return;
    }
    NetFullState r;
    p2p_DecodeFullState(d, &r);
    if (!p2p_TakesRecordFrame(from, r.frame)) return;
    if (r.frame >= from->fullState.frame) from->fullState = r;
}

void p2p_OnFullStateOnData(void) {
    P2PData* p = p2p_EditData();
    if (p->leader || !(p2p_GetOwnFeatures() & P2P_FEATURE_FULL_STATE)) return;
    p->fullStateOn = 1;
}

void p2p_DecideFullState(void) {
    P2PData* p = p2p_EditData();
    if (!p->leader) return;
    int all = (p2p_GetOwnFeatures() & P2P_FEATURE_FULL_STATE) != 0;
    for (const P2PClient& peer : p->peers)
        if (peer.active && !(peer.features & P2P_FEATURE_FULL_STATE)) all = 0;
    p->fullStateOn = all;
    memset(&p->ownFullState, 0, sizeof p->ownFullState);
    if (all) p2p_AddSubPacketToAll(SP_FULL_STATE_ON_L, nullptr, 0);
}

const char* p2p_GetGameStateName(int index) { return netimports_Get()->getGameStateTermName(index); }

static int p2p_GameTerm(const NetGameState& g) { return g.components[NET_GAME_STATE_SUM]; }

// Whether a peer's records of the frame are in: the game-state record, and
// the full-state record when the game compares them.
static int p2p_HasRecords(const P2PClient& peer, uint32_t frame) {
    if (peer.gameState.frame != frame) return 0;
    return !p2p_GetData()->fullStateOn || peer.fullState.frame == frame;
}

// Whether two machines' records disagree (null: this machine's own).
static int p2p_Disagree(const P2PClient* a, const P2PClient* b) {
    const P2PData* p = p2p_GetData();
    const NetGameState& ga = a ? a->gameState : p->ownGameState;
    const NetGameState& gb = b ? b->gameState : p->ownGameState;
    if (p2p_GameTerm(ga) != p2p_GameTerm(gb)) return 1;
    if (!p->fullStateOn) return 0;
    return (a ? a->fullState.hash : p->ownFullState.hash) != (b ? b->fullState.hash : p->ownFullState.hash);
}

// The peers whose records take part in the comparison: a peer conceded as
// out of sync no longer does, or a peer that lies about its records would
// take the blame for a real split and keep it from ever being judged.
static int p2p_Compared(const P2PClient& peer) { return peer.active && !peer.conceded; }

// A follower whose records of the leader's record frame are overdue (the
// warning has come): the others are judged without it, and it is judged
// when its records come. It takes no part in the scores meanwhile, so the
// wait for it can neither hide a split among the others nor make a delayed
// honest machine count against anyone, itself included.
static int p2p_Overdue(const P2PClient& peer) { return peer.recordWaitTicks > P2P_WAIT_REPORT_TICKS; }

// Whether the comparison of the frame may run: every compared follower's
// records are in or overdue.
static int p2p_ReadyToJudge(uint32_t frame) {
    for (const P2PClient& peer : p2p_GetData()->peers)
        if (p2p_Compared(peer) && !p2p_HasRecords(peer, frame) && !p2p_Overdue(peer)) return 0;
    return 1;
}

// The peers whose records of the frame are judged.
static int p2p_Judged(const P2PClient& peer, uint32_t frame) {
    return p2p_Compared(peer) && p2p_HasRecords(peer, frame);
}

int p2p_CheckGameFrameCRC(void) {
    P2PData* p = p2p_EditData();
    const NetGameState& own = p->ownGameState;
    if (own.frame == 0) return 0;
    if (!p2p_ReadyToJudge(own.frame)) return 0;  // a follower's records are still to come
    lockstep.judged = 0;
    for (int i = 0; i < P2P_MAX_PEERS; i++)
        if (p2p_Judged(p->peers[i], own.frame)) lockstep.judged |= 1u << i;
    int32_t now = p2p_CurrentFrame();
    int leaderScore = 0;
    for (const P2PClient& peer : p->peers) {
        if (!p2p_Judged(peer, own.frame) || !p2p_Disagree(&peer, nullptr)) continue;
        leaderScore++;
        for (int term = NET_GAME_STATE_SUM + 1; term < NET_GAME_STATE_TERMS; term++) {
            if (peer.gameState.components[term] == own.components[term]) continue;
            REPORT_CAPTION(ERROR_LEVEL_WARNING, "p2p_CheckGameFrameCRC()",
                           "Gamestate disagreement: %s, %s (on frame %i, current frame is %i)", peer.name,
                           p2p_GetGameStateName(term), (int)own.frame, now);
        }
        if (p->fullStateOn && peer.fullState.hash != p->ownFullState.hash)
            REPORT_CAPTION(ERROR_LEVEL_WARNING, "p2p_CheckGameFrameCRC()",
                           "Gamestate disagreement: %s, %s (on frame %i, current frame is %i)", peer.name,
                           P2P_FULL_STATE_NAME, (int)own.frame, now);
    }
    int scores[P2P_MAX_PEERS] = {};
    int best = leaderScore;
    for (int i = 0; i < P2P_MAX_PEERS; i++) {
        const P2PClient& peer = p->peers[i];
        if (!p2p_Judged(peer, own.frame)) continue;
        scores[i] = p2p_Disagree(&peer, nullptr);
        for (int j = 0; j < P2P_MAX_PEERS; j++)
            if (j != i && p2p_Judged(p->peers[j], own.frame) && p2p_Disagree(&p->peers[j], &peer)) scores[i]++;
        if (scores[i] > best) best = scores[i];
    }
    if (best == 0) return 0;
    // In a tie the leader keeps its own state's side: of the top scores, a
    // peer that differs from the leader goes first, one that agrees with it
    // only when none does (the leader's side then has the most against it).
    // So a pair of liars, each scoring as high as the leader and an honest
    // peer, is conceded one after the other, never the honest one.
    P2PClient* chosen = nullptr;
    for (int pass = 0; pass < 2 && !chosen; pass++)
        for (int i = 0; i < P2P_MAX_PEERS && !chosen; i++)
            if (p2p_Judged(p->peers[i], own.frame) && scores[i] == best &&
                (pass == 1 || p2p_Disagree(&p->peers[i], nullptr)))
                chosen = &p->peers[i];
    if (chosen) {
        P2PClient& peer = *chosen;
        int team = p2p_TeamOfPeer(peer.peerId, &peer);
        REPORT(ERROR_LEVEL_WARNING, "p2p: %s is out of step with the game at frame %i, its side is conceded", peer.name,
               (int)own.frame);
        peer.conceded = 1;
        peer.concededAtFrame = now;
        p2p_Concede(team, P2P_CONCEDE_OUT_OF_SYNC);
        // The others are judged again on the same records without it: the
        // one conceded may only have lied about its own.
        lockstep.comparedFrame = 0;
        return team;
    }
    int team = p2p_TeamOfPeer(p->ownPeerId, nullptr);
    p2p_Concede(team, P2P_CONCEDE_OUT_OF_SYNC);
    return team;
}

// A peer conceded as out of sync is dropped (told so) once its concede has
// run everywhere: an honest one has left by itself by then, and one that
// lies must not go on holding the game back with its heartbeats.
static void p2p_DropConceded(void) {
    P2PData* p = p2p_EditData();
    int32_t grace = 2 * p->commandDelay + P2P_CONCEDE_GRACE_FRAMES;
    for (P2PClient& peer : p->peers) {
        if (!peer.active || !peer.conceded || p2p_CurrentFrame() - peer.concededAtFrame <= grace) continue;
        REPORT(ERROR_LEVEL_WARNING, "p2p: %s, conceded as out of sync, is dropped", peer.name);
        p2p_RemovePeer(&peer);
    }
}

// The leader's wait for each follower's record of the latest record frame.
// Only the ticks after the follower has run past that frame count: one that
// is behind holds every machine anyway and its heartbeats say so.
static void p2p_WatchRecords(void) {
    P2PData* p = p2p_EditData();
    const NetGameState& own = p->ownGameState;
    for (P2PClient& peer : p->peers) {
        if (!p2p_Compared(peer)) continue;
        // Only a record of the leader's own record frame counts as reported.
        if (own.frame == 0 || p2p_HasRecords(peer, own.frame)) {
            peer.recordWaitTicks = 0;
            peer.recordWaitReported = 0;
            continue;
        }
        // The wait pauses, but goes on, while the follower has yet to reach
        // the newest record frame: a record kept back over several record
        // frames is still one wait.
        int64_t ran = (int64_t)peer.reportedFrame - p->commandDelay;
        if (ran <= (int64_t)own.frame) continue;
        peer.recordWaitTicks++;
        if (peer.recordWaitTicks > P2P_WAIT_REPORT_TICKS && !peer.recordWaitReported) {
            peer.recordWaitReported = 1;
            REPORT(ERROR_LEVEL_WARNING, "p2p: no game-state record from %s for frame %i", peer.name, (int)own.frame);
        }
        if (peer.recordWaitTicks <= P2P_TIMEOUT_TICKS) continue;
        REPORT(ERROR_LEVEL_WARNING, "p2p: %s sent no game-state record, its side is conceded", peer.name);
        int team = peer.team;
        p2p_RemovePeer(&peer);
        p2p_Concede(team, P2P_CONCEDE_TIMED_OUT);
    }
}

// Steps 7 and 8 of the tick, in a mission.
void p2p_LockstepTick(void) {
    P2PData* p = p2p_EditData();
    if (netimports_Get()->getPhase() != NET_PHASE_MISSION) return;
    p2p_GatherStep();
    // One comparison per record, as soon as every follower's is in: a tick
    // can see several frames go by (at high speed, or catching up).
    if (p->leader && !p2p_Handover().gathering) {
        p2p_WatchRecords();
        p2p_DropConceded();
    }
    const NetGameState& own = p->ownGameState;
    if (p->leader && own.frame != 0 && lockstep.comparedFrame != (int32_t)own.frame) {
        // As soon as every follower's records are in, or those still
        // missing are overdue: one that keeps its records back must not
        // hold back the judgement of the others.
        if (p2p_ReadyToJudge(own.frame)) {
            lockstep.comparedFrame = (int32_t)own.frame;
            p2p_CheckGameFrameCRC();
        }
    } else if (p->leader && own.frame != 0) {
        // Records that came after the judgement of their frame: judged now.
        for (int i = 0; i < P2P_MAX_PEERS; i++)
            if (p2p_Judged(p->peers[i], own.frame) && !(lockstep.judged & (1u << i))) {
                p2p_CheckGameFrameCRC();
                break;
            }
    }
    int interval = p->packetInterval > 0 ? p->packetInterval : 10;
    if (p->ticks % interval == 0) p2p_SendHeartbeats();
}

// The end of a simulation frame: a record frame takes its record here, so
// that no record frame is missed however many frames one tick runs.
void p2p_GameFrameDone(int32_t frame) {
    P2PData* p = p2p_EditData();
    if (!p->session || netimports_Get()->getPhase() != NET_PHASE_MISSION) return;
    if (frame % P2P_RECORD_INTERVAL != 0) return;
    p2p_ComputeGameState();
    if (!p->leader && p->leaderLink.active) {
        uint8_t wire[P2P_GAME_STATE_SIZE];
        p2p_EncodeGameState(&p->ownGameState, wire);
        p2p_AddSubPacketToLeader(SP_GAME_STATE_F, wire, 0);
        if (p->fullStateOn) {
            uint8_t full[P2P_FULL_STATE_BYTES];
            p2p_EncodeFullState(&p->ownFullState, full);
            p2p_AddSubPacketToLeader(SP_FULL_STATE_F, full, 0);
        }
    }
}

int32_t p2p_GetComparedFrame(void) { return lockstep.comparedFrame; }

void p2p_ResetLockstep(void) {
    memset(&lockstep, 0, sizeof lockstep);
    memset(&p2p_EditData()->handover, 0, sizeof(P2PHandover));
}

// --- Commands held across a change of leader --------------------------------

static int32_t p2p_CommandFrame(const uint8_t* bytes) { return (int32_t)byteorder_GetU32(bytes); }

static int p2p_SameCommand(const HeldCommand& h, const uint8_t* bytes) {
    return memcmp(h.bytes, bytes, P2P_COMMAND_SIZE) == 0;
}

// Frames a held command is kept behind the current one: two machines are
// never further apart than the command delay, and a follower's report may
// lag a few frames more.
static int32_t p2p_HeldHorizon(void) { return p2p_CurrentFrame() - 2 * p2p_GetData()->commandDelay - 64; }

void p2p_HoldCommand(const uint8_t* bytes) {
    if (!bytes) return;
    int32_t horizon = p2p_HeldHorizon();
    int kept = 0;
    for (int i = 0; i < p2p_Handover().heldCount; i++)
        if (p2p_Handover().held[i].frame >= horizon) p2p_Handover().held[kept++] = p2p_Handover().held[i];
    p2p_Handover().heldCount = kept;
    if (p2p_Handover().heldCount >= P2P_HELD_CAPACITY) {
        if (p2p_Handover().heldLost++ == 0)
            REPORT(ERROR_LEVEL_WARNING, "p2p_HoldCommand(): %i commands held, the oldest is dropped",
                   P2P_HELD_CAPACITY);
        memmove(p2p_Handover().held, p2p_Handover().held + 1, sizeof(HeldCommand) * (P2P_HELD_CAPACITY - 1));
        p2p_Handover().heldCount--;
    }
    HeldCommand& h = p2p_Handover().held[p2p_Handover().heldCount++];
    h.frame = p2p_CommandFrame(bytes);
    h.source = -1;
    memcpy(h.bytes, bytes, P2P_COMMAND_SIZE);
}

int p2p_GetHeldCount(void) { return p2p_Handover().heldCount; }
int p2p_IsGathering(void) { return p2p_Handover().gathering; }

static int p2p_CountHeld(const uint8_t* bytes) {
    int n = 0;
    for (int i = 0; i < p2p_Handover().heldCount; i++) n += p2p_SameCommand(p2p_Handover().held[i], bytes);
    return n;
}

static int p2p_CountPool(const uint8_t* bytes, int source) {
    int n = 0;
    for (int i = 0; i < p2p_Handover().poolCount; i++)
        if (p2p_Handover().pool[i].source == source && p2p_SameCommand(p2p_Handover().pool[i], bytes)) n++;
    return n;
}

// Queues a command of the agreed set that this machine lacks; a frame it has
// already run cannot take it (which a sound partner never asks).
static void p2p_QueueAgreed(const uint8_t* bytes) {
    int32_t frame = p2p_CommandFrame(bytes);
    if (frame <= p2p_CurrentFrame()) {
        if (p2p_Handover().lateAgreed++ == 0)
            REPORT(ERROR_LEVEL_WARNING, "p2p: an agreed command of frame %i came after that frame (now %i)", (int)frame,
                   (int)p2p_CurrentFrame());
        return;
    }
    int32_t team = 0, at = 0;
    if (const char* why = netimports_Get()->receiveCommand(bytes, P2P_COMMAND_SIZE, 0, 0, &team, &at)) {
        REPORT(ERROR_LEVEL_WARNING, "p2p: an agreed command of team %i, frame %i was not queued: %s", (int)team,
               (int)at, why);
        return;
    }
    p2p_HoldCommand(bytes);
}

// A follower that has switched to a new leader: everything it holds for the
// frames the others may not have run yet.
static void p2p_SendHeldCommands(void) {
    const P2PData* p = p2p_GetData();
    int32_t now = p2p_CurrentFrame();
    int32_t from = now - p->commandDelay - 2;
    uint8_t data[P2P_HELD_HEADER + P2P_HELD_PER_SUBPACKET * P2P_COMMAND_SIZE];
    int n = 0, i = 0;
    for (;;) {
        while (i < p2p_Handover().heldCount && p2p_Handover().held[i].frame <= from) i++;
        int last = i >= p2p_Handover().heldCount;
        if (n == P2P_HELD_PER_SUBPACKET || last) {
            byteorder_PutU32(data, (uint32_t)now);
            data[4] = (uint8_t)last;
            data[5] = (uint8_t)n;
            p2p_AddSubPacketToLeader(SP_HELD_COMMANDS_F, data, P2P_HELD_HEADER + n * P2P_COMMAND_SIZE);
            n = 0;
            if (last) return;
        }
        memcpy(data + P2P_HELD_HEADER + n * P2P_COMMAND_SIZE, p2p_Handover().held[i].bytes, P2P_COMMAND_SIZE);
        n++;
        i++;
    }
}

void p2p_OnHeldCommandsData(P2PClient* from, const uint8_t* d, int length) {
    P2PData* p = p2p_EditData();
    if (!p->leader || !p2p_Handover().gathering || !from || from->heldDone) return;
    int n = length >= P2P_HELD_HEADER ? d[5] : -1;
    if (n < 0 || n > P2P_HELD_PER_SUBPACKET || length != P2P_HELD_HEADER + n * P2P_COMMAND_SIZE) {
        p2p_GetStats()->refusedSubpackets++;
        return;
    }
    int source = (int)(from - p->peers);
    int32_t last = p2p_CurrentFrame() + 2 * p->commandDelay + 260;  // no honest command lies further ahead
    int mine = 0;
    for (int i = 0; i < p2p_Handover().poolCount; i++) mine += p2p_Handover().pool[i].source == source;
    for (int k = 0; k < n; k++) {
        const uint8_t* bytes = d + P2P_HELD_HEADER + k * P2P_COMMAND_SIZE;
        int32_t frame = p2p_CommandFrame(bytes);
        if (frame > last || mine >= P2P_POOL_PER_PEER || p2p_Handover().poolCount >= P2P_POOL_CAPACITY) {
            p2p_GetStats()->refusedCommands++;
            continue;
        }
        HeldCommand& h = p2p_Handover().pool[p2p_Handover().poolCount++];
        h.frame = frame;
        h.source = source;
        memcpy(h.bytes, bytes, P2P_COMMAND_SIZE);
        mine++;
    }
    if (d[4]) {
        from->heldDone = 1;
        from->heldFrame = (int32_t)byteorder_GetU32(d);
    }
}

// How many copies of a command the agreed set holds. A side still in the
// game speaks for itself: the machine that issues a side's commands holds
// every one of them, so a command of such a side gets as many copies as
// that machine holds (this machine's own count for its own side) and no
// follower can put commands of another machine's side into the set. A
// command of a side no machine here plays (the lost leader's, a dropped
// peer's concede) gets as many as the machine holding it most often has.
// And a machine that has run the command's frame holds every command of it:
// the set never has more copies than such a machine, or it would run what
// that machine did not.
static int p2p_AgreedCopies(const HeldCommand& h) {
    const P2PData* p = p2p_GetData();
    int team = h.bytes[4];
    int own = p2p_CountHeld(h.bytes);
    int owner = team != 0 && team == p2p_TeamOfPeer(p->ownPeerId, nullptr) ? P2P_MAX_PEERS : -1;
    for (int i = 0; i < P2P_MAX_PEERS && owner < 0; i++)
        if (team != 0 && p->peers[i].active && p->peers[i].team == team) owner = i;
    int most = own;
    if (owner >= 0 && owner < P2P_MAX_PEERS) {
        most = p2p_CountPool(h.bytes, owner);
    } else if (owner < 0) {
        for (int i = 0; i < P2P_MAX_PEERS; i++) {
            int c = p->peers[i].active ? p2p_CountPool(h.bytes, i) : 0;
            if (c > most) most = c;
        }
    }
    if (h.frame <= p2p_CurrentFrame() && own < most) most = own;
    for (int i = 0; i < P2P_MAX_PEERS; i++) {
        // (What it sent: the frames after its own less the delay.)
        const P2PClient& peer = p->peers[i];
        if (!peer.active || h.frame > peer.heldFrame || h.frame <= peer.heldFrame - p->commandDelay - 2) continue;
        int c = p2p_CountPool(h.bytes, i);
        if (c < most) most = c;
    }
    return most;
}

// The agreed set, each command as often as p2p_AgreedCopies allows, in the
// order first seen (this machine's, then the pool's).
static int p2p_MakeAgreedSet(int32_t above, HeldCommand* out, int capacity) {
    int n = 0;
    auto consider = [&](const HeldCommand& h) {
        if (h.frame <= above || n >= capacity) return;
        int have = 0;
        for (int i = 0; i < n; i++) have += p2p_SameCommand(out[i], h.bytes);
        if (have >= p2p_AgreedCopies(h)) return;
        out[n] = h;
        out[n].source = -1;
        n++;
    };
    for (int i = 0; i < p2p_Handover().heldCount; i++) consider(p2p_Handover().held[i]);
    for (int i = 0; i < p2p_Handover().poolCount; i++) consider(p2p_Handover().pool[i]);
    return n;
}

static void p2p_FinishGathering(void) {
    P2PData* p = p2p_EditData();
    p2p_Handover().gathering = 0;
    int32_t lowest = p2p_CurrentFrame();
    for (const P2PClient& peer : p->peers)
        if (peer.active && peer.heldFrame < lowest) lowest = peer.heldFrame;
    // Nothing the followers send may fall into a frame one of them has run.
    p->announcedFrame = p2p_CurrentFrame();
    for (const P2PClient& peer : p->peers)
        if (peer.active && peer.heldFrame > p->announcedFrame) p->announcedFrame = peer.heldFrame;
    static HeldCommand agreed[P2P_HELD_CAPACITY + P2P_POOL_CAPACITY];
    int count = p2p_MakeAgreedSet(lowest, agreed, (int)(sizeof agreed / sizeof agreed[0]));
    p2p_Handover().poolCount = 0;
    // This machine's share: the k-th copy is lacking when it holds fewer than k.
    for (int i = 0; i < count; i++) {
        int k = 0;
        for (int j = 0; j <= i; j++) k += p2p_SameCommand(agreed[j], agreed[i].bytes);
        if (p2p_CountHeld(agreed[i].bytes) < k) p2p_QueueAgreed(agreed[i].bytes);
    }
    for (P2PClient& peer : p->peers) {
        if (!peer.active) continue;
        uint8_t data[P2P_AGREED_HEADER + P2P_HELD_PER_SUBPACKET * P2P_COMMAND_SIZE];
        int n = 0, parts = 0;
        auto flush = [&]() {
            if (parts++ >= P2P_AGREED_SUBPACKETS) {
                REPORT(ERROR_LEVEL_WARNING, "p2p: the agreed commands for %s are cut short", peer.name);
                return false;
            }
            data[0] = (uint8_t)n;
            p2p_AddSubPacket(SP_AGREED_COMMANDS_L, &peer, data, P2P_AGREED_HEADER + n * P2P_COMMAND_SIZE);
            n = 0;
            return peer.active != 0;  // a full send list drops the partner
        };
        bool going = true;
        for (int i = 0; i < count && going; i++) {
            if (agreed[i].frame <= peer.heldFrame) continue;  // it has run that frame: it holds them
            if (n == P2P_HELD_PER_SUBPACKET && !(going = flush())) break;
            memcpy(data + P2P_AGREED_HEADER + n * P2P_COMMAND_SIZE, agreed[i].bytes, P2P_COMMAND_SIZE);
            n++;
        }
        if (going && n > 0) flush();
    }
    int deferred = p2p_Handover().deferredCount;
    p2p_Handover().deferredCount = 0;
    for (int i = 0; i < deferred; i++) p2p_Concede(p2p_Handover().deferredTeams[i], p2p_Handover().deferredReasons[i]);
}

// A new leader waits for every follower's held commands; one that sends
// none is dropped as a silent partner would be.
static void p2p_GatherStep(void) {
    P2PData* p = p2p_EditData();
    if (!p->leader || !p2p_Handover().gathering) return;
    p2p_Handover().gatherTicks++;
    int waiting = 0;
    for (P2PClient& peer : p->peers) {
        if (!peer.active || peer.heldDone) continue;
        if (p2p_Handover().gatherTicks <= P2P_GATHER_TIMEOUT_TICKS) {
            waiting = 1;
            continue;
        }
        REPORT(ERROR_LEVEL_WARNING, "p2p: %s sent no commands to the new leader", peer.name);
        int team = peer.team;
        p2p_RemovePeer(&peer);
        p2p_Concede(team, P2P_CONCEDE_TIMED_OUT);
    }
    if (!waiting) p2p_FinishGathering();
}

void p2p_OnAgreedCommandsData(const uint8_t* d, int length) {
    const P2PData* p = p2p_GetData();
    int n = length >= P2P_AGREED_HEADER ? d[0] : -1;
    if (p->leader || n < 0 || n > P2P_HELD_PER_SUBPACKET || length != P2P_AGREED_HEADER + n * P2P_COMMAND_SIZE) {
        p2p_GetStats()->refusedSubpackets++;
        return;
    }
    for (int k = 0; k < n; k++) {
        const uint8_t* bytes = d + P2P_AGREED_HEADER + k * P2P_COMMAND_SIZE;
        if (p2p_Handover().poolCount >= P2P_POOL_CAPACITY) return;
        HeldCommand& h = p2p_Handover().pool[p2p_Handover().poolCount++];
        h.frame = p2p_CommandFrame(bytes);
        h.source = -1;
        memcpy(h.bytes, bytes, P2P_COMMAND_SIZE);
        if (p2p_CountHeld(bytes) < p2p_CountPool(bytes, -1)) p2p_QueueAgreed(bytes);
    }
}

// --- Losing the leader ------------------------------------------------------

static void p2p_PlayAlone(void) {
    P2PData* p = p2p_EditData();
    netimports_Get()->hostLost();
    p->leader = 1;
    memset(p->peers, 0, sizeof p->peers);
    p->peerCount = 0;
    memset(&p->leaderLink, 0, sizeof p->leaderLink);
}

void p2p_ReplaceLeader(int concede) {
    P2PData* p = p2p_EditData();
    int lostPeerId = p->leaderLink.peerId;
    int phase = netimports_Get()->getPhase();
    StartSlot slots[NET_START_SLOTS];
    int count = netimports_Get()->getStartSlots(slots);
    int n = count < NET_START_SLOTS ? (count > 0 ? count : 0) : NET_START_SLOTS;
    int lostTeam = 0;
    for (int i = 0; i < n; i++) {
        StartSlot& slot = slots[i];
        if (slot.kind != START_SLOT_HUMAN || slot.peerId != lostPeerId) continue;
        if (!lostTeam) lostTeam = slot.team;
        slot.address = 0;
        slot.port = 0;
        slot.sessionTag = 0;
    }
    netimports_Get()->setStartSlots(slots, count);

    if (phase == NET_PHASE_FRONTEND) {
        memset(&p->leaderLink, 0, sizeof p->leaderLink);
        p2p_EndSession();
        if (netimports_Get()->getCurrentScreen() == P2P_SCREEN_STAGING_ROOM)
            netimports_Get()->showScreen(P2P_SCREEN_GAME_LIST);
        return;
    }
    if (phase != NET_PHASE_LOADING && phase != NET_PHASE_MISSION) {
        memset(&p->leaderLink, 0, sizeof p->leaderLink);
        return;
    }
    if (concede && p->leaderChanged && phase == NET_PHASE_MISSION) {
        // A second leader lost: no one is left to follow.
        p2p_PlayAlone();
        return;
    }
    const StartSlot* next = nullptr;
    for (int i = 0; i < n && !next; i++)
        if (slots[i].address != 0) next = &slots[i];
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
            const StartSlot& slot = slots[i];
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
            // Every machine of a game that compares full states sends them.
            peer.features = p->fullStateOn ? P2P_FEATURE_FULL_STATE : 0;
        }
        // As a follower it may have been allowed further than it has run.
        p->announcedFrame = p->allowedFrame > p2p_CurrentFrame() ? p->allowedFrame : p2p_CurrentFrame();
        p2p_Handover().poolCount = 0;
        p2p_Handover().gatherTicks = 0;
        p2p_Handover().deferredCount = 0;
        p2p_Handover().gathering = p->peerCount > 0;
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
    // Not even the next frame runs before the new leader's set has come: it
    // may hold a command for that frame which the old leader gave to another
    // machine only.
    p->allowedFrame = p2p_CurrentFrame() - 1;
    p->leaderChanged = 1;
    p2p_Handover().poolCount = 0;
    p2p_SendHeldCommands();
}

// --- Leaving ----------------------------------------------------------------

void p2p_LeaveSession(void) {
    P2PData* p = p2p_EditData();
    if (!p->session) return;
    p2p_SendHeartbeats();
    for (P2PClient& peer : p->peers)
        if (peer.active) p2p_SendEndConnection(&peer);
    if (p->leaderLink.active) p2p_SendEndConnection(&p->leaderLink);
    p->leader = 0;
}
