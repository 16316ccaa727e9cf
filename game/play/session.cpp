// The missions' folder's side of the network: straight calls down into the
// session, and the entries of the network's import table that this folder
// answers. The setup, the game-state record and the player command are this
// folder's records; the network sees them only as the start slots and
// settings it carries and as bytes.
#include "game/play/session.h"

#include <cstdio>
#include <cstring>

#include "game/net/imports.h"
#include "game/net/p2p.h"
#include "game/net/p2plockstep.h"
#include "game/net/p2ppacket.h"
#include "game/play/gameframe.h"
#include "game/play/gameloop.h"
#include "game/play/gamestate.h"
#include "game/play/imports.h"
#include "game/play/mission.h"
#include "game/play/missionend.h"
#include "game/play/missionsetup.h"
#include "game/play/player.h"
#include "game/play/playercommand.h"
#include "game/play/replay.h"
#include "game/play/server.h"
#include "game/sim/statehash.h"

// Traffic runs both ways here. The simulation calls the session_ wrappers, which read or drive the
// p2p session, and the network calls back through the functions in the unnamed namespace, which
// session_NetEntries puts in its table. The callbacks hold no state of their own: they work on the
// mission setup, the game loop and the player commands. A change to the setup is made on a full
// copy that is then handed to missionsetup_Set, so fields a callback does not name keep their
// values. The asserts stop the build when the records on the two sides no longer match in size or
// count.
static_assert(P2P_COMMAND_SIZE == PLAYER_WIRE_SIZE, "the Command subpacket carries a command's wire form");
static_assert(NET_GAME_STATE_TERMS == GAMESTATE_TERMS && NET_GAME_STATE_SUM == GAMESTATE_GAME,
              "peers exchange the game-state record term by term");
static_assert(sizeof(NetGameState) == sizeof(GameStateCheck), "the game-state record has no padding");
static_assert(NET_START_SLOTS == (int)(sizeof(MissionSetup::startSlots) / sizeof(StartSlot)),
              "the setup holds the network's start slots");

// --- Calls into the network -------------------------------------------------

SessionView session_GetView(void) {
    // Starts zeroed, so droppedAt stays 0 unless the network has removed this machine.
    SessionView v{};
    const P2PData* p = p2p_GetData();
    v.active = p->session != 0;
    v.leader = p->leader;
    v.commandDelay = p->commandDelay;
    v.debugDump = p->debugDump;
    // Since 0 in droppedAt means "not dropped", a removal recorded at frame 0 or below is reported
    // as frame 1.
    if (p2p_GetStats()->removed) v.droppedAt = p2p_GetStats()->removedAtFrame > 0 ? p2p_GetStats()->removedAtFrame : 1;
    // A replay whose recorded delay is 0 does not enter this branch and keeps the answers of no
    // session.
    if (!v.active && (missionsetup_Get()->flags & PLAYER_SETUP_PLAYBACK) && replay_GetCommandDelay() > 0) {
        // The replay of a networked game plays as the game ran: the queue
        // stamps what the simulation orders with the recorded delay. Nothing
        // is sent (no session runs) and the user's own commands are refused.
        v.active = 1;
        v.leader = 1;
        v.commandDelay = replay_GetCommandDelay();
    }
    return v;
}

// The test asks the network itself and not session_GetView, whose active flag is also set while a
// networked replay plays.
void session_SendCommand(const uint8_t* bytes, int length) {
    if (p2p_IsSessionActive()) p2p_SendCommand(bytes, length);
}

void session_Update(void) {
    if (p2p_IsSessionActive()) p2p_Update();
}

void session_Leave(void) {
    if (p2p_IsSessionActive()) p2p_LeaveSession();
}

void session_End(void) {
    if (p2p_IsSessionActive()) p2p_EndSession();
}

// --- What the network asks of this folder -----------------------------------

namespace {

// Main loop states without a case of their own come out as NET_PHASE_OTHER, so a state added to
// the loop reads that way until it gets a case here.
int32_t session_Phase(void) {
    switch (gameloop_GetState()) {
    case MAIN_STATE_FRONTEND: return NET_PHASE_FRONTEND;
    case MAIN_STATE_LOADMISSION: return NET_PHASE_LOADING;
    case MAIN_STATE_MISSION: return NET_PHASE_MISSION;
    default: return NET_PHASE_OTHER;
    }
}

int session_RequestLoadMission(void) { return gameloop_RequestState(MAIN_STATE_LOADMISSION); }
int session_RequestEndMission(void) { return gameloop_RequestState(MAIN_STATE_ENDMISSION); }

// While a session runs, the game loop drives it.
void session_LoopDrivesNet(int on) {
    MainGameOps ops = *gameloop_GetOps();
    ops.p2pUpdate = on ? p2p_Update : nullptr;
    ops.p2pGetAllowedFrame = on ? p2p_GetAllowedFrame : nullptr;
    ops.p2pIsSessionActive = on ? p2p_IsSessionActive : nullptr;
    ops.p2pEndSession = on ? p2p_EndSession : nullptr;
    gameloop_SetOps(&ops);
}
int32_t session_GameFrame(void) { return gameframe_Get(); }

// Copies the whole slot array whatever the count is, so out must have room for NET_START_SLOTS
// entries. The return value tells how many of them are in use.
int session_GetStartSlots(StartSlot* out) {
    const MissionSetup& s = *missionsetup_Get();
    memcpy(out, s.startSlots, sizeof s.startSlots);
    return s.startSlotCount;
}

// Reads a full array from slots even when count is smaller, so the caller must pass
// NET_START_SLOTS entries.
void session_SetStartSlots(const StartSlot* slots, int count) {
    MissionSetup s = *missionsetup_Get();
    memcpy(s.startSlots, slots, sizeof s.startSlots);
    s.startSlotCount = count;
    missionsetup_Set(&s);
}

void session_GetGameStart(NetGameStart* out) {
    const MissionSetup& s = *missionsetup_Get();
    *out = NetGameStart{};
    // The length is that of the network's field, so the setup's fileName must be at least as
    // large.
    memcpy(out->fileName, s.fileName, sizeof out->fileName);
    out->startSlotCount = s.startSlotCount;
    out->fogMode = s.fogMode;
    out->gameSpeed = s.gameSpeed;
    out->startingResources = s.startingResources;
    out->seed = s.seed;
    out->victoryCondition = s.victoryCondition;
    out->countdownMinutes = s.countdownMinutes;
    out->expFactor = s.expFactor;
    out->hitPointScale = s.hitPointScale;
    out->flags = s.flags;
}

// A follower's networked start: the leader's settings for a multiplayer map.
void session_SetGameStart(const NetGameStart* start, const char* folder, int32_t localPeerId) {
    MissionSetup s = *missionsetup_Get();
    // snprintf cuts a name that is too long and still ends it with a zero byte.
    snprintf(s.fileName, sizeof s.fileName, "%s", start->fileName);
    snprintf(s.folder, sizeof s.folder, "%s", folder);
    s.missiontype = MISSION_TYPE_MULTIPLAYER;
    s.startSlotCount = start->startSlotCount;
    s.fogMode = start->fogMode;
    s.gameSpeed = start->gameSpeed;
    s.startingResources = start->startingResources;
    s.seed = start->seed;
    s.victoryCondition = start->victoryCondition;
    s.countdownMinutes = start->countdownMinutes;
    s.expFactor = start->expFactor;
    s.hitPointScale = start->hitPointScale;
    s.flags = start->flags;
    s.localPeerId = localPeerId;
    missionsetup_Set(&s);
}

void session_SetLocalPeer(int32_t peerId) {
    MissionSetup s = *missionsetup_Get();
    s.localPeerId = peerId;
    missionsetup_Set(&s);
}

// Copied field by field because the two record types are separate. The assert on
// NET_GAME_STATE_TERMS keeps this loop in step with the simulation's terms.
void session_ComputeGameState(NetGameState* out, uint32_t frame) {
    GameStateCheck g;
    gamestate_Compute(&g, frame);
    out->frame = g.frame;
    for (int i = 0; i < NET_GAME_STATE_TERMS; i++) out->components[i] = g.components[i];
}

const char* session_ReceiveCommand(const uint8_t* bytes, int length, int senderTeam, int fromFollower, int32_t* team,
                                   int32_t* frame) {
    PlayerCommand c;
    const char* why = player_ReceivePeerCommand(bytes, length, senderTeam, fromFollower, &c);
    *team = c.team;
    *frame = c.frame;
    return why;
}

void session_HostLost(void) { missionend_ShowPopup(MISSIONEND_HOST_LOST, 0, 0); }

}  // namespace

// Sets just the entries listed and leaves the rest of the table as it was. Functions whose
// signature already fits are entered directly, without an adapter.
void session_NetEntries(NetImports* imports) {
    NetImports& t = *imports;
    t.getPhase = session_Phase;
    t.requestLoadMission = session_RequestLoadMission;
    t.requestEndMission = session_RequestEndMission;
    t.getGameFrame = session_GameFrame;
    t.getStartSlots = session_GetStartSlots;
    t.setStartSlots = session_SetStartSlots;
    t.getGameStart = session_GetGameStart;
    t.setGameStart = session_SetGameStart;
    t.setLocalPeer = session_SetLocalPeer;
    t.computeGameState = session_ComputeGameState;
    t.getGameStateTermName = gamestate_GetTermName;
    t.computeFullState = statehash_Compute;
    t.receiveCommand = session_ReceiveCommand;
    t.concedeDropped = player_CommandConcedeDropped;
    t.hostLost = session_HostLost;
    t.getLocalTeam = server_GetLocalTeam;
    t.getTickCounter = gameloop_GetTickCounter;
    t.getDataChecksum = gameloop_GetDataChecksum;
    t.sessionChanged = session_LoopDrivesNet;
}
