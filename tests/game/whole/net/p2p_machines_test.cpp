// A leader and two followers in one process. Each machine has its own copy of
// the peer-to-peer block, the command queue and the game clock, swapped in
// while it runs; datagrams go through the send hook into the receiving
// machine's inbox, so no socket is involved. The machines step their frames
// together, as the lockstep allowance keeps them, and every frame's commands
// are noted as they run: what one machine ran, the others must have run too.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "game/net/imports.h"
#include "game/net/p2p.h"
#include "game/net/p2plockstep.h"
#include "game/net/p2ppacket.h"
#include "game/net/p2pstaging.h"
#include "game/play/gameframe.h"
#include "game/play/gameloop.h"
#include "game/play/mission.h"
#include "game/play/missionend.h"
#include "game/play/missionsetup.h"
#include "game/play/player.h"
#include "game/play/server.h"
#include "game/play/session.h"
#include "game/program/main.h"
#include "game/program/mainloop.h"
#include "game/sim/dcbs.h"
#include "game/sim/teammgr.h"
#include "game/ui/c3.h"
#include "game/ui/console.h"
#include "shared/core/byteorder.h"
#include "shared/core/file.h"
#include "support/report_capture.h"
#include "support/temp_folder.h"

namespace {

// The network's transport (null: the game socket).
void SetTransport(NetSendFn send) {
    NetImports t = *netimports_Get();
    t.sendDatagram = send;
    netimports_Set(&t);
}

constexpr int kMachines = 3;
constexpr uint16_t kFirstPort = 5001;  // machine i listens on kFirstPort + i
constexpr int kTicksPerFrame = 4;

struct Datagram {
    uint16_t from;
    std::vector<uint8_t> bytes;
};

struct Machine {
    std::unique_ptr<P2PData> data = std::make_unique<P2PData>();
    P2PStats stats{};
    std::vector<PlayerCommand> queue;
    int32_t frame = 0;
    int team = 0;
    MissionSetup setup{};
    bool silent = false;            // neither ticks nor answers
    bool withholdsRecords = false;  // takes and sends no game-state record
    int loseEvery = 0;              // every n-th datagram it sends is lost (0: none)
    int sent = 0;
    std::vector<Datagram> inbox;
    std::vector<PlayerCommand> ran;
    std::vector<std::vector<uint8_t>> chats;  // the data of every Chat L subpacket that reached it
};

Machine machines[kMachines];
int current = -1;
bool obeyAllowedFrame = false;  // frames run only as far as the lockstep allows
bool reorder = false;           // each tick's datagrams arrive last first

// Notes the data of each Chat L subpacket in a game packet (type, a tag when
// reliable, a length when variable, then the data).
void NoteChats(Machine& to, const uint8_t* data, int length) {
    P2PHeader h;
    if (length < P2P_HEADER_SIZE) return;
    p2p_DecodeHeader(data, &h);
    if (h.kind != P2P_MSG_GAME_PACKET) return;
    const SubPacketType* types = p2p_GetSubPacketTable();
    for (int at = P2P_HEADER_SIZE; at < length;) {
        const SubPacketType& t = types[data[at++]];
        if (!(t.flags & SPF_UNRELIABLE)) at += 2;
        int n = t.length;
        if (t.flags & SPF_VARIABLE) {
            n = byteorder_GetU16(data + at);
            at += 2;
        }
        if (t.type == SP_CHAT_L) to.chats.emplace_back(data + at, data + at + n);
        at += n;
    }
}

int Route(uint32_t, uint16_t port, const uint8_t* data, int length) {
    int to = port - kFirstPort;
    if (to < 0 || to >= kMachines) return 1;
    Machine& from = machines[current];
    if (from.loseEvery > 0 && ++from.sent % from.loseEvery == 0) return 1;
    machines[to].inbox.push_back({(uint16_t)(kFirstPort + current), {data, data + length}});
    NoteChats(machines[to], data, length);
    return 1;
}

void Leave() {
    Machine& m = machines[current];
    *m.data = *p2p_GetData();
    m.stats = *p2p_GetStats();
    m.queue.clear();
    for (int i = 0; i < player_GetCommandCount(); i++) m.queue.push_back(*player_GetCommand(i));
    m.frame = gameframe_Get();
    m.setup = *missionsetup_Get();
    current = -1;
}

void Enter(int i) {
    if (current == i) return;
    if (current >= 0) Leave();
    Machine& m = machines[i];
    *p2p_EditData() = *m.data;
    *p2p_GetStats() = m.stats;
    player_ClearCommands();
    for (const PlayerCommand& c : m.queue) player_AddCommand(&c, c.frame);
    gameframe_Set(m.frame);
    missionsetup_Set(&m.setup);
    dcbs_SetLocalTeam(m.team);
    current = i;
}

P2PClient Partner(int machine, int team, const char* name) {
    P2PClient c{};
    snprintf(c.name, sizeof c.name, "%s", name);
    c.active = 1;
    c.peerId = machine + 1;
    c.team = team;
    c.address = INADDR_LOOPBACK;
    c.port = kFirstPort + machine;
    c.nextSendId = 1;
    return c;
}

// Delivers what arrived, then one tick of the session (sends and time-outs).
void Tick(int i) {
    if (machines[i].silent) {
        machines[i].inbox.clear();
        return;
    }
    Enter(i);
    std::vector<Datagram> arrived;
    arrived.swap(machines[i].inbox);
    if (reorder) std::reverse(arrived.begin(), arrived.end());
    for (const Datagram& d : arrived) {
        p2p_CacheDatagram(INADDR_LOOPBACK, d.from, d.bytes.data(), (int)d.bytes.size());
        server_IPRecvCB();
    }
    p2p_Update();
}

// The next frame: its commands are noted, then run.
void Step(int i) {
    if (machines[i].silent) return;
    Enter(i);
    if (obeyAllowedFrame && gameframe_Get() > p2p_GetAllowedFrame()) return;
    int32_t frame = gameframe_Get() + 1;
    for (int k = 0; k < player_GetCommandCount(); k++)
        if (player_GetCommand(k)->frame == frame) machines[i].ran.push_back(*player_GetCommand(k));
    gameframe_Set(frame);
    player_ExecuteGameFrame(frame);
    if (!machines[i].withholdsRecords) p2p_GameFrameDone(frame);
}

void RunTicks(int ticks) {
    for (int t = 0; t < ticks; t++) {
        for (int i = 0; i < kMachines; i++) Tick(i);
        if (t % kTicksPerFrame == kTicksPerFrame - 1)
            for (int i = 0; i < kMachines; i++) Step(i);
    }
}

// What two machines ran must agree word for word but for who issued it.
std::vector<PlayerCommand> Comparable(std::vector<PlayerCommand> ran) {
    for (PlayerCommand& c : ran) c.issuedByUser = 0;
    return ran;
}

bool SameRuns(int a, int b) {
    std::vector<PlayerCommand> x = Comparable(machines[a].ran), y = Comparable(machines[b].ran);
    return x.size() == y.size() && (x.empty() || memcmp(x.data(), y.data(), x.size() * sizeof x[0]) == 0);
}

// Teams 1 (leader), 2 and 3 (followers), all in a mission at frame 100.
class P2PMachines : public ::testing::Test {
protected:
    testsupport::ReportCapture reports;
    testsupport::TempFolder folder{"oru_p2pmachines"};  // where a dropped partner's send list is dumped
    void SetUp() override {
        main_FillImports();  // the program fills what the network asks of the interface and the missions
        ASSERT_TRUE(folder.Enter());
        file_Init(nullptr);
        gameloop_SetState(MAIN_STATE_MISSION);
        MissionSetup setup = *missionsetup_Get();
        setup.flags = 0;
        missionsetup_Set(&setup);
        dcbs_Init();  // the executors run against an empty world
        teammgr_Init();
        player_ClearCommands();
        ASSERT_EQ(p2p_Init(), 1);
        SetTransport(Route);
        P2PData base = *p2p_GetData();
        base.session = 1;
        base.commandDelay = 15;
        for (int i = 0; i < kMachines; i++) {
            Machine& m = machines[i];
            m = Machine();
            m.team = i + 1;
            m.frame = 100;
            *m.data = base;
            m.data->ownPeerId = i + 1;
            m.data->ticks = i;  // the machines' ticks need not agree
            m.setup = setup;
        }
        P2PData& leader = *machines[0].data;
        leader.leader = 1;
        leader.peers[0] = Partner(1, 2, "Bo");
        leader.peers[1] = Partner(2, 3, "Cy");
        leader.peerCount = 2;
        for (int i = 1; i < kMachines; i++) machines[i].data->leaderLink = Partner(0, 1, "Alda");
        current = -1;
    }
    void TearDown() override {
        if (current >= 0) Leave();
        MissionSetup setup = *missionsetup_Get();
        memset(setup.startSlots, 0, sizeof setup.startSlots);
        setup.startSlotCount = 0;
        missionsetup_Set(&setup);
        SetTransport(nullptr);
        p2p_Shutdown();
        player_ClearCommands();
        gameloop_SetState(0);
        gameframe_Set(0);
        dcbs_SetLocalTeam(0);
        dcbs_Shutdown();
        file_Shutdown();
        for (Machine& m : machines) m = Machine();
        obeyAllowedFrame = false;
        reorder = false;
    }
    // A follower that ignores the rules: the Command subpacket goes straight
    // onto its leader link.
    static void Forge(int follower, PlayerCommand c) {
        Enter(follower);
        uint8_t wire[PLAYER_WIRE_SIZE];
        player_EncodeWireCommand(&c, wire);
        p2p_AddSubPacket(SP_COMMAND, &p2p_EditData()->leaderLink, wire, 0);
    }
    static int Count(int machine, int kind) {
        int n = 0;
        for (const PlayerCommand& c : machines[machine].ran) n += c.kind == kind;
        return n;
    }
    bool StillPlaying(int machine) {
        const P2PData& d = *machines[machine].data;
        if (!d.session) return false;
        return machine == 0 ? true : d.leaderLink.active != 0;
    }
};

// Every machine runs what the leader accepted, with the values of the wire:
// the leader's own command with a position past 16 bits, a follower's
// alliance request (its builder leaves the team word 0), and an object id
// past 16 bits from the other follower. Each arrives recorded.
TEST_F(P2PMachines, EveryMachineRunsTheSameCommandsWithTheSameValues) {
    int32_t far[1] = {70001};
    Enter(0);
    ASSERT_EQ(player_CommandMoveTo(1, 1, far, 70000, -3, 5, 0, 0, 0, 1), 1);
    Enter(1);
    ASSERT_EQ(player_CommandAllianceRequest(2, 3, 2, 1), 1);
    Enter(2);
    ASSERT_EQ(player_CommandPingMap(3, 66000, 12, 1), 1);
    RunTicks(200);
    Enter(0);
    for (int i = 0; i < kMachines; i++) {
        EXPECT_EQ(machines[i].ran.size(), 3u) << "machine " << i;
        for (const PlayerCommand& c : machines[i].ran) EXPECT_EQ(c.recordFlags, PLAYER_RECORD) << "machine " << i;
    }
    EXPECT_TRUE(SameRuns(0, 1));
    EXPECT_TRUE(SameRuns(0, 2));
    EXPECT_EQ(Count(0, PLAYER_CMD_ALLIANCEREQUEST), 1);
    EXPECT_EQ(p2p_GetStats()->refusedCommands, 0);
    EXPECT_FALSE(reports.SawAnyAtOrBelow(ERROR_LEVEL_ERROR)) << reports.Text();
}

// One follower floods the leader: commands of another team, for frame 0, for
// a frame already run, for a frame far ahead, and far more than a player
// makes for one frame. The leader refuses each before relaying it, counts
// them and reports once; the other follower runs exactly what the leader
// ran, and nobody's game ends.
TEST_F(P2PMachines, AFloodFromOneFollowerLeavesTheOthersPlaying) {
    PlayerCommand c{};
    c.kind = PLAYER_CMD_PINGMAP;
    c.team = 2;
    // Inside the leader's window while the flood lasts.
    const int32_t soon = 100 + 2 * 15;
    struct Forged {
        int team;
        int32_t frame;
        int copies;
    } floods[] = {{3, soon, 5}, {2, 0, 5}, {2, 90, 5}, {2, 100 + 2000, 5}, {2, soon, 300}};
    int forged = 0;
    for (const Forged& f : floods)
        for (int k = 0; k < f.copies; k++) {
            // The send list holds 128: let packets carry the flood out.
            Enter(1);
            if (p2p_GetData()->leaderLink.splistCount >= 100) RunTicks(20);
            c.team = f.team;
            c.frame = f.frame;
            c.value = forged++;
            Forge(1, c);
        }
    Enter(2);
    ASSERT_EQ(player_CommandPingMap(3, 5, 5, 1), 1);  // an honest command goes on as ever
    RunTicks(400);
    Enter(0);
    for (int i = 0; i < kMachines; i++) EXPECT_TRUE(StillPlaying(i)) << "machine " << i;
    EXPECT_TRUE(SameRuns(0, 2));
    EXPECT_EQ(Count(0, PLAYER_CMD_PINGMAP), PLAYER_SIDE_COMMANDS_PER_FRAME + 1);
    const P2PStats& leaderStats = machines[0].stats;
    EXPECT_EQ(leaderStats.refusedCommands, forged - PLAYER_SIDE_COMMANDS_PER_FRAME);
    EXPECT_EQ(reports.Count("Command from Bo refused"), 1) << reports.Text();
    EXPECT_FALSE(reports.Saw("Command Queue Blown!"));
    EXPECT_FALSE(reports.SawAnyAtOrBelow(ERROR_LEVEL_ERROR)) << reports.Text();
}

// A follower goes silent while the others keep playing: the leader's send
// list for it fills long before its time-out. It is dropped and its team
// conceded on the leader and the other follower alike, at the same frame;
// both play on.
TEST_F(P2PMachines, ASilentFollowerIsDroppedAndTheOthersPlayOn) {
    machines[2].silent = true;
    for (int round = 0; round < 200; round++) {
        Enter(0);
        player_CommandPingMap(1, round, 1, 1);
        Enter(1);
        player_CommandPingMap(2, round, 2, 1);
        Leave();
        RunTicks(12);
    }
    RunTicks(200);
    Enter(0);
    EXPECT_TRUE(StillPlaying(0));
    EXPECT_TRUE(StillPlaying(1));
    EXPECT_FALSE(machines[0].data->peers[1].active);
    EXPECT_TRUE(machines[0].data->peers[0].active);
    EXPECT_EQ(Count(0, PLAYER_CMD_CONCEDE), 1);
    EXPECT_EQ(Count(1, PLAYER_CMD_CONCEDE), 1);
    EXPECT_EQ(Count(0, PLAYER_CMD_PINGMAP), 400);
    EXPECT_EQ(Count(1, PLAYER_CMD_PINGMAP), 400);
    EXPECT_TRUE(SameRuns(0, 1));
    for (const PlayerCommand& c : machines[1].ran) EXPECT_TRUE(c.kind != PLAYER_CMD_CONCEDE || c.team == 3);
    EXPECT_TRUE(reports.Saw("splist Blown! Cy", ERROR_LEVEL_WARNING)) << reports.Text();
    EXPECT_EQ(access("p2pspcache000.txt", F_OK), 0);
    EXPECT_FALSE(reports.SawAnyAtOrBelow(ERROR_LEVEL_ERROR)) << reports.Text();
}

// A machine that joins keeps nothing of its earlier partners or staging room:
// after the leader's Logon Ack L its only partner is the leader, and the
// slots wait for the leader's Lobby Info L.
TEST_F(P2PMachines, ALogonAckLeavesTheJoinerOnlyItsLeader) {
    Enter(1);
    P2PData* stale = p2p_EditData();
    stale->peers[0] = Partner(2, 3, "Cy");
    stale->peers[4] = Partner(2, 5, "Old");
    stale->peerCount = 2;
    for (int i = 0; i < 4; i++) {
        LobbySlot& slot = stale->lobbySlots[i];
        snprintf(slot.name, sizeof slot.name, "Old %d", i);
        slot.state = 1;
        slot.peerId = i + 1;
        slot.faction = 2;
    }
    p2p_SetJoinTarget(INADDR_LOOPBACK, kFirstPort, "Bo", "");
    Enter(0);
    const uint8_t ack[4] = {2, 1, 3, 1};  // peer id, lobby slot, slot count, the leader's peer id
    ASSERT_NE(p2p_AddSubPacket(SP_LOGON_ACK_L, &p2p_EditData()->peers[0], ack, 0), 0);
    p2p_SendGamePacket(&p2p_EditData()->peers[0]);
    Tick(1);
    Leave();
    const P2PData& joined = *machines[1].data;
    EXPECT_EQ(joined.joining, 0);
    EXPECT_EQ(joined.ownPeerId, 2);
    EXPECT_EQ(joined.ownLobbySlot, 1);
    EXPECT_EQ(joined.lobbySlotCount, 3);
    EXPECT_TRUE(joined.leaderLink.active);
    EXPECT_EQ(joined.leaderLink.peerId, 1);
    EXPECT_EQ(joined.peerCount, 0);
    for (const P2PClient& peer : joined.peers) EXPECT_FALSE(peer.active) << peer.name;
    for (const LobbySlot& slot : joined.lobbySlots) {
        EXPECT_EQ(slot.state, 0) << slot.name;
        EXPECT_EQ(slot.peerId, 0) << slot.name;
        EXPECT_EQ(slot.name[0], 0) << slot.name;
    }
}

// A follower's chat request that names another team reaches everyone under
// the team the leader knows its sender by.
TEST_F(P2PMachines, RelayedChatNamesTheSendersRealTeam) {
    const char text[] = "all yours, Cy";
    uint8_t request[3 + sizeof text] = {2, 3, 0};  // kind 2, team 3: the other follower's
    memcpy(request + 3, text, sizeof text);
    Enter(1);
    ASSERT_GT(p2p_AddSubPacket(SP_CHAT_REQUEST_F, &p2p_EditData()->leaderLink, request, sizeof request), 0);
    RunTicks(40);
    Enter(0);
    EXPECT_TRUE(machines[1].chats.empty()) << "the sender shows its own line";
    ASSERT_EQ(machines[2].chats.size(), 1u);
    const std::vector<uint8_t>& chat = machines[2].chats[0];
    ASSERT_EQ(chat.size(), sizeof request);
    EXPECT_EQ(chat[1], 2);
    EXPECT_STREQ((const char*)chat.data() + 3, text);
    EXPECT_FALSE(reports.SawAnyAtOrBelow(ERROR_LEVEL_ERROR)) << reports.Text();
}

// Chat sent by the leader and by a follower reaches every other machine, is
// shown there as a chat message of the sender's team, and team chat only
// where the two teams are allied both ways.
TEST_F(P2PMachines, ChatReachesTheOthersAndTeamChatOnlyAllies) {
    teammgr_SetRelation(1, 2, ATTITUDE_ALLIED);
    teammgr_SetRelation(2, 1, ATTITUDE_ALLIED);
    teammgr_SetRelation(1, 3, ATTITUDE_ALLIED);  // one way only
    struct Case {
        int from, kind;
        const char* text;
        bool shownOn[kMachines];
    } cases[] = {
        {0, P2P_CHAT_ALL, "from the leader", {false, true, true}},
        {2, P2P_CHAT_ALL, "from Cy", {true, true, false}},
        {1, P2P_CHAT_TEAM, "to my allies", {true, false, false}},
        {0, 0, "kind 0 is not sent", {false, false, false}},
        {0, P2P_CHAT_ALL, "", {false, false, false}},
    };
    for (const Case& c : cases) {
        Enter(c.from);
        p2p_SendChat(c.text, c.kind, machines[c.from].team);
        bool shown[kMachines] = {};
        for (int t = 0; t < 40; t++)
            for (int i = 0; i < kMachines; i++) {
                Enter(i);
                server_SetLocalPlayer(i, machines[i].team, 0);
                int before = console_GetPostedCount();
                Tick(i);
                if (console_GetPostedCount() == before) continue;
                shown[i] = true;
                EXPECT_STREQ(console_GetLine(0)->text, c.text);
                EXPECT_EQ(console_GetLine(0)->team, machines[c.from].team);
                EXPECT_EQ(console_GetLine(0)->kind, c.kind);
            }
        for (int i = 0; i < kMachines; i++) EXPECT_EQ(shown[i], c.shownOn[i]) << c.text << " on machine " << i;
    }
}

// Start slots for teams 1 to 3 as the leader built them: its own slot has no
// address, the followers' name the ports their machines listen on.
void SetStartSlots() {
    if (current >= 0) Leave();
    const char* names[kMachines] = {"Alda", "Bo", "Cy"};
    for (Machine& m : machines) {
        MissionSetup& setup = m.setup;
        memset(setup.startSlots, 0, sizeof setup.startSlots);
        for (int i = 0; i < kMachines; i++) {
            StartSlot& slot = setup.startSlots[i];
            snprintf(slot.name, sizeof slot.name, "%s", names[i]);
            slot.peerId = i + 1;
            slot.kind = START_SLOT_HUMAN;
            slot.team = i + 1;
            slot.address = i == 0 ? 0 : INADDR_LOOPBACK;
            slot.port = i == 0 ? 0 : kFirstPort + i;
        }
        setup.startSlotCount = kMachines;
    }
}

int32_t FrameOf(int machine) {
    if (current == machine) return gameframe_Get();
    return machines[machine].frame;
}

// A machine alone in its session is never held back; without a session the
// allowed frame is the frame itself.
TEST_F(P2PMachines, ALoneMachineIsNeverHeldBack) {
    Enter(0);
    p2p_EditData()->peerCount = 0;
    memset(p2p_EditData()->peers, 0, sizeof p2p_EditData()->peers);
    EXPECT_EQ(p2p_GetAllowedFrame(), 100 + 15);
    EXPECT_EQ(p2p_GetData()->waitSeconds, 0);
    p2p_EditData()->session = 0;
    p2p_EditData()->commandDelay = 0;
    EXPECT_EQ(p2p_GetAllowedFrame(), 100);
    p2p_EditData()->session = 1;
}

// The second follower stops 30 frames ahead of the start and goes silent: the
// leader and the other follower run no further than its last report, and
// after more than 100 silent ticks the leader's heartbeats name it and the
// whole seconds waited.
TEST_F(P2PMachines, AStuckFollowerHoldsEveryMachineAtItsFrame) {
    obeyAllowedFrame = true;
    machines[2].silent = true;
    machines[0].data->peers[1].reportedFrame = 130;
    RunTicks(600);
    Enter(0);
    EXPECT_EQ(FrameOf(0), 131);
    EXPECT_LE(FrameOf(1), 131);
    EXPECT_GE(FrameOf(1), 125);
    EXPECT_EQ(machines[0].data->slowestTeam, 3);
    EXPECT_EQ(machines[0].data->allowedFrame, 130);
    EXPECT_GE(machines[0].data->waitSeconds, 4);
    EXPECT_EQ(machines[1].data->slowestTeam, 3);
    EXPECT_GE(machines[1].data->waitSeconds, 4);
    EXPECT_EQ(machines[1].data->allowedFrame, 130);
    EXPECT_FALSE(reports.SawAnyAtOrBelow(ERROR_LEVEL_ERROR)) << reports.Text();
}

// Late heartbeats never move either value back.
TEST_F(P2PMachines, HeartbeatValuesOnlyGrow) {
    Enter(1);
    uint8_t beat[6] = {};
    byteorder_PutU32(beat, 200);
    p2p_OnLeaderHeartbeatData(beat);
    byteorder_PutU32(beat, 150);
    beat[4] = 2;
    p2p_OnLeaderHeartbeatData(beat);
    EXPECT_EQ(p2p_GetAllowedFrame(), 200);
    EXPECT_EQ(p2p_GetData()->slowestTeam, 2);
    Enter(0);
    P2PClient& peer = p2p_EditData()->peers[0];
    byteorder_PutU32(beat, 180);
    p2p_OnFollowerHeartbeatData(&peer, beat);
    byteorder_PutU32(beat, 170);
    p2p_OnFollowerHeartbeatData(&peer, beat);
    EXPECT_EQ(peer.reportedFrame, 180);
}

// Packet ids run past 65,535 while every tick's datagrams arrive in reverse
// order: each reliable subpacket is still handled exactly once, so every
// machine runs the same commands.
TEST_F(P2PMachines, PacketIdsWrapAfterReordering) {
    reorder = true;
    obeyAllowedFrame = true;
    const uint16_t start = 65500;
    for (int i = 1; i < kMachines; i++) {
        P2PClient& down = machines[0].data->peers[i - 1];
        P2PClient& up = machines[i].data->leaderLink;
        down.nextSendId = up.nextSendId = start;
        down.lastRecvId = up.lastRecvId = start - 1;
        down.lastAckId = up.lastAckId = start - 1;
    }
    for (int round = 0; round < 40; round++) {
        for (int i = 0; i < kMachines; i++) {
            Enter(i);
            player_CommandPingMap(i + 1, round, i, 1);
        }
        Leave();
        RunTicks(40);
    }
    RunTicks(400);
    Enter(0);
    EXPECT_LT(machines[0].data->peers[0].nextSendId, start);  // wrapped
    EXPECT_LT(machines[1].data->leaderLink.nextSendId, start);
    for (int i = 0; i < kMachines; i++) EXPECT_EQ(Count(i, PLAYER_CMD_PINGMAP), 3 * 40) << "machine " << i;
    EXPECT_TRUE(SameRuns(0, 1));
    EXPECT_TRUE(SameRuns(0, 2));
    EXPECT_FALSE(reports.SawAnyAtOrBelow(ERROR_LEVEL_ERROR)) << reports.Text();
}

// Followers send their records every 200 frames and the leader compares them:
// with no fault nothing is conceded and nothing reported.
TEST_F(P2PMachines, AgreeingRecordsConcedeNobody) {
    obeyAllowedFrame = true;
    RunTicks(4 * 300);
    Enter(0);
    EXPECT_GE(FrameOf(0), 264);
    EXPECT_EQ(machines[0].data->peers[0].gameState.frame, 200u);
    EXPECT_EQ(machines[0].data->peers[1].gameState.frame, 200u);
    EXPECT_EQ(Count(0, PLAYER_CMD_CONCEDE), 0);
    EXPECT_FALSE(reports.Saw("Gamestate disagreement"));
}

// Cy's game-state records never come, or only some of them do. A machine
// that keeps its records back is warned about and, after the partners'
// time-out, dropped with its side conceded on every other machine alike and
// told so, which ends its session; the checks then go on between the others.
// Records lost on the way are sent again, so an honest machine on a lossy
// line is never dropped.
TEST_F(P2PMachines, AMachineThatSendsNoRecordsCannotStopTheChecks) {
    struct Case {
        const char* what;
        bool withholds;
        int loseEvery;
        bool dropped;
    } cases[] = {
        {"every record kept back", true, 0, true},
        {"every second datagram lost", false, 2, false},
        {"every fifth datagram lost", false, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        obeyAllowedFrame = true;
        machines[2].withholdsRecords = c.withholds;
        machines[2].loseEvery = c.loseEvery;
        RunTicks(4 * 900);
        Enter(0);
        EXPECT_GE(FrameOf(0), 900);
        EXPECT_GE(FrameOf(1), 900);
        // The checks went on to the latest record frame but one.
        EXPECT_GE(p2p_GetComparedFrame(), 800);
        EXPECT_EQ(machines[0].data->peers[1].active != 0, !c.dropped);
        // A dropped machine is told, and its session ends at once instead of
        // after its own time-out.
        EXPECT_EQ(machines[2].stats.removed, c.dropped ? 1 : 0);
        EXPECT_EQ(machines[2].data->session == 0, c.dropped);
        if (c.dropped) {
            EXPECT_GT(machines[2].stats.removedAtFrame, 200);
        }
        EXPECT_TRUE(SameRuns(0, 1));
        for (int i = 0; i < 2; i++) {
            EXPECT_EQ(Count(i, PLAYER_CMD_CONCEDE), c.dropped ? 1 : 0) << "machine " << i;
            for (const PlayerCommand& q : machines[i].ran)
                if (q.kind == PLAYER_CMD_CONCEDE) {
                    EXPECT_EQ(q.team, 3);
                    EXPECT_EQ(q.value, 3);
                }
        }
        EXPECT_EQ(reports.Count("p2p: no game-state record from Cy for frame 200"), c.dropped ? 1 : 0)
            << reports.Text();
        EXPECT_EQ(reports.Count("Cy sent no game-state record"), c.dropped ? 1 : 0) << reports.Text();
        EXPECT_FALSE(reports.Saw("Gamestate disagreement"));
        EXPECT_FALSE(reports.SawAnyAtOrBelow(ERROR_LEVEL_ERROR)) << reports.Text();
        reports.Clear();
    }
}

// The leader times out: the machine of the next start slot leads, concedes
// the old leader's team and serves the third, which follows it; both play on
// together. When that leader goes too, the last machine plays alone.
TEST_F(P2PMachines, LosingTheLeaderHandsTheGameToTheNextSlot) {
    obeyAllowedFrame = true;
    missionend_Reset();
    SetStartSlots();
    RunTicks(100);
    machines[0].silent = true;
    RunTicks(P2P_TIMEOUT_TICKS + 400);
    Enter(1);
    EXPECT_TRUE(machines[1].data->leader);
    EXPECT_FALSE(machines[1].data->leaderLink.active);
    EXPECT_TRUE(machines[1].data->peers[0].active);
    EXPECT_EQ(machines[1].data->peers[0].peerId, 3);
    EXPECT_FALSE(machines[2].data->leader);
    EXPECT_TRUE(machines[2].data->leaderLink.active);
    EXPECT_EQ(machines[2].data->leaderLink.port, kFirstPort + 1);
    EXPECT_TRUE(machines[2].data->leaderChanged);
    for (int i = 1; i < kMachines; i++) {
        int concedes = 0;
        for (const PlayerCommand& c : machines[i].ran)
            if (c.kind == PLAYER_CMD_CONCEDE) {
                concedes++;
                EXPECT_EQ(c.team, 1);
                EXPECT_EQ(c.value, 3);
            }
        EXPECT_EQ(concedes, 1) << "machine " << i;
    }
    EXPECT_TRUE(SameRuns(1, 2));
    int32_t stopped = FrameOf(1);
    EXPECT_GT(stopped, 150);  // both went on after the change
    EXPECT_GE(FrameOf(2), stopped - 20);
    EXPECT_EQ(missionend_GetData()->popupCount, 0);

    machines[1].silent = true;
    RunTicks(P2P_TIMEOUT_TICKS + 200);
    Enter(2);
    EXPECT_TRUE(p2p_GetData()->leader);
    EXPECT_FALSE(p2p_GetData()->leaderLink.active);
    EXPECT_EQ(p2p_GetData()->peerCount, 0);
    EXPECT_EQ(missionend_GetData()->lastKind, MISSIONEND_HOST_LOST);
    EXPECT_GT(FrameOf(2), stopped + 30);  // alone, nobody holds it back
    EXPECT_FALSE(reports.SawAnyAtOrBelow(ERROR_LEVEL_ERROR)) << reports.Text();
}

// The leader goes between its packets: its last command reached Bo only, and
// Cy's own command never reached it. Bo takes over, gathers what Cy holds and
// hands out one set before either runs on, so both run both commands, and
// the old leader's concede after its last command on both.
TEST_F(P2PMachines, CommandsInFlightWhenTheLeaderGoesRunOnEverySurvivor) {
    obeyAllowedFrame = true;
    missionend_Reset();
    SetStartSlots();
    RunTicks(100);
    Enter(0);
    ASSERT_EQ(player_CommandPingMap(1, 7, 7, 1), 1);
    p2p_SendGamePacket(&p2p_EditData()->peers[0]);  // to Bo, not to Cy
    Leave();
    machines[0].silent = true;
    Enter(2);
    ASSERT_EQ(player_CommandPingMap(3, 9, 9, 1), 1);
    Leave();
    RunTicks(P2P_TIMEOUT_TICKS + 400);
    for (int i = 1; i < kMachines; i++) {
        EXPECT_EQ(Count(i, PLAYER_CMD_PINGMAP), 2) << "machine " << i;
        EXPECT_EQ(Count(i, PLAYER_CMD_CONCEDE), 1) << "machine " << i;
    }
    EXPECT_TRUE(SameRuns(1, 2));
    EXPECT_GT(FrameOf(1), 150);  // both went on after the change
    Enter(1);
    EXPECT_FALSE(p2p_IsGathering());
    EXPECT_FALSE(reports.SawAnyAtOrBelow(ERROR_LEVEL_WARNING)) << reports.Text();
}

// A follower that goes with the leader never sends what it holds: the new
// leader does not wait for it for ever, but drops it as a silent partner,
// concedes both sides after the agreed set and plays on.
TEST_F(P2PMachines, ANewLeaderDropsAFollowerThatSendsNothing) {
    obeyAllowedFrame = true;
    missionend_Reset();
    SetStartSlots();
    RunTicks(100);
    machines[0].silent = true;
    machines[2].silent = true;
    int32_t before = FrameOf(1);
    RunTicks(2 * P2P_TIMEOUT_TICKS + 400);
    Enter(1);
    EXPECT_TRUE(p2p_GetData()->leader);
    EXPECT_FALSE(p2p_IsGathering());
    EXPECT_EQ(p2p_GetData()->peerCount, 0);
    EXPECT_GT(FrameOf(1), before + 30);
    EXPECT_EQ(Count(1, PLAYER_CMD_CONCEDE), 2);
}

// The leader's comparison on records set by hand: who is conceded, and the
// warnings naming each differing term.
struct CheckCase {
    const char* what;
    int32_t leader;
    int32_t peers[3];
    int peerCount;
    int conceded;  // team, 0 none
    int warnings;
};

TEST_F(P2PMachines, TheMostDisagreeingMachineIsConceded) {
    const CheckCase cases[] = {
        {"all agree", 7, {7, 7}, 2, 0, 0},
        {"one follower differs", 7, {8, 7}, 2, 2, 1},
        {"the leader alone differs", 7, {8, 8}, 2, 1, 2},
        {"a tie between the leader and a follower", 7, {8}, 1, 2, 1},
        {"two followers differ from all", 7, {8, 9, 7}, 3, 2, 2},
        // A pair of liars with the same records against the leader and an
        // honest follower: every machine scores 2, and the leader keeps its
        // side, whichever comes first in record order.
        {"a pair of liars after the honest follower", 7, {7, 8, 8}, 3, 3, 2},
        {"a pair of liars before the honest follower", 7, {8, 8, 7}, 3, 2, 2},
        {"a pair of liars around the honest follower", 7, {8, 7, 8}, 3, 2, 2},
        {"the second follower differs", 7, {7, 8}, 2, 3, 1},
    };
    Enter(0);
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.what);
        player_ClearCommands();
        reports.Clear();
        P2PData* p = p2p_EditData();
        memset(p->peers, 0, sizeof p->peers);
        p->peerCount = c.peerCount;
        p->ownGameState = NetGameState{400, {0, c.leader, 1, c.leader - 1, 0, 0, 0}};
        for (int i = 0; i < c.peerCount; i++) {
            p->peers[i] = Partner(1 + i, 2 + i, i == 0 ? "Bo" : i == 1 ? "Cy" : "Di");
            // Only the object checksum differs.
            p->peers[i].gameState = NetGameState{400, {0, c.peers[i], 1, c.peers[i] - 1, 0, 0, 0}};
        }
        EXPECT_EQ(p2p_CheckGameFrameCRC(), c.conceded);
        int concedes = 0;
        for (int k = 0; k < player_GetCommandCount(); k++) {
            const PlayerCommand* q = player_GetCommand(k);
            if (q->kind != PLAYER_CMD_CONCEDE) continue;
            concedes++;
            EXPECT_EQ(q->team, c.conceded);
            EXPECT_EQ(q->value, 2);
        }
        EXPECT_EQ(concedes, c.conceded ? 1 : 0);
        EXPECT_EQ(reports.Count("Gamestate disagreement"), c.warnings) << reports.Text();
        EXPECT_EQ(reports.Count(", DCBS (on frame 400, current frame is 100)"), c.warnings) << reports.Text();
    }
    // Not compared: a record of frame 0, or a follower still on another frame.
    P2PData* p = p2p_EditData();
    p->ownGameState.frame = 0;
    EXPECT_EQ(p2p_CheckGameFrameCRC(), 0);
    p->ownGameState.frame = 400;
    p->peers[0].gameState.frame = 200;
    EXPECT_EQ(p2p_CheckGameFrameCRC(), 0);
}

// A follower whose record of the frame is overdue (the warning has come) is
// left out, and the others are judged without it; one whose record is
// merely still to come is waited for.
TEST_F(P2PMachines, AnOverdueRecordIsNotWaitedForAndItsMachineNotJudged) {
    struct Case {
        const char* what;
        int32_t peers[3];  // 0: no record of the frame
        int32_t waits[3];  // ticks waited for each one's record
        int conceded;
    } cases[] = {
        {"a record still to come", {0, 8, 7}, {5, 0, 0}, 0},
        {"an overdue record, another follower split", {0, 8, 7}, {101, 0, 0}, 3},
        {"an overdue record, the rest agree", {7, 0, 7}, {0, 500, 0}, 0},
        {"two overdue, the leader and one split", {0, 0, 8}, {300, 101, 0}, 4},
    };
    Enter(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        player_ClearCommands();
        P2PData* p = p2p_EditData();
        memset(p->peers, 0, sizeof p->peers);
        p->peerCount = 3;
        p->ownGameState = NetGameState{400, {0, 7, 1, 6, 0, 0, 0}};
        for (int i = 0; i < 3; i++) {
            p->peers[i] = Partner(1 + i, 2 + i, i == 0 ? "Bo" : i == 1 ? "Cy" : "Di");
            int32_t v = c.peers[i] ? c.peers[i] : 7;
            p->peers[i].gameState = NetGameState{c.peers[i] ? 400u : 200u, {0, v, 1, v - 1, 0, 0, 0}};
            p->peers[i].recordWaitTicks = c.waits[i];
        }
        EXPECT_EQ(p2p_CheckGameFrameCRC(), c.conceded);
    }
}

// With full-state records on, two machines whose Game terms agree but whose
// full-state hashes differ disagree as much as if the terms did; with them
// off the hashes count for nothing, and a follower whose full-state record
// of the frame is not in yet is waited for.
TEST_F(P2PMachines, FullStateHashesAreJudgedAsTheRecordIs) {
    struct Case {
        const char* what;
        int on;
        uint64_t peers[2];
        uint32_t secondFrame;  // of the second follower's full-state record
        int conceded;
        int warnings;
    } cases[] = {
        {"all agree", 1, {5, 5}, 400, 0, 0},
        {"one follower's hash differs", 1, {6, 5}, 400, 2, 1},
        {"the leader's alone differs", 1, {6, 6}, 400, 1, 2},
        {"hashes differ but full state is off", 0, {6, 7}, 400, 0, 0},
        {"a follower's full-state record of the frame is not in", 1, {6, 5}, 200, 0, 0},
    };
    Enter(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        player_ClearCommands();
        reports.Clear();
        P2PData* p = p2p_EditData();
        memset(p->peers, 0, sizeof p->peers);
        p->peerCount = 2;
        p->fullStateOn = c.on;
        p->ownGameState = NetGameState{400, {0, 7, 1, 6, 0, 0, 0}};
        p->ownFullState = NetFullState{400, 5};
        for (int i = 0; i < 2; i++) {
            p->peers[i] = Partner(1 + i, 2 + i, i == 0 ? "Bo" : "Cy");
            p->peers[i].gameState = p->ownGameState;
            p->peers[i].fullState = NetFullState{i == 1 ? c.secondFrame : 400, c.peers[i]};
        }
        EXPECT_EQ(p2p_CheckGameFrameCRC(), c.conceded);
        EXPECT_EQ(reports.Count("Gamestate disagreement"), c.warnings) << reports.Text();
        EXPECT_EQ(reports.Count(", FullState (on frame 400, current frame is 100)"), c.warnings) << reports.Text();
    }
}

// The full state each machine reports (the test's machines share one world).
uint64_t fullStateOf[kMachines];

// Starting the game, the leader turns full-state records on only when every
// follower's join request said its build sends them; then a machine whose
// full state alone differs is conceded at the next record frame. With one
// follower of an earlier build no machine sends them or hears of them.
TEST_F(P2PMachines, FullStateRecordsRunOnlyWhenEveryMachineSendsThem) {
    struct Case {
        const char* what;
        int32_t features[2];  // the followers' own, as their join requests said
        int on;
    } cases[] = {
        {"every follower sends them", {P2P_FEATURE_FULL_STATE, P2P_FEATURE_FULL_STATE}, 1},
        {"one follower of an earlier build", {P2P_FEATURE_FULL_STATE, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        NetImports net = *netimports_Get();
        net.computeFullState = [] { return current >= 0 ? fullStateOf[current] : (uint64_t)0; };
        netimports_Set(&net);
        fullStateOf[0] = fullStateOf[1] = 0x600D;
        fullStateOf[2] = 0xBAD;  // Cy's hit points went their own way
        obeyAllowedFrame = true;
        for (int i = 0; i < 2; i++) machines[0].data->peers[i].features = c.features[i];
        Enter(0);
        p2p_DecideFullState();
        RunTicks(4 * 300);
        Enter(0);
        for (int i = 0; i < kMachines; i++) EXPECT_EQ(machines[i].data->fullStateOn, c.on) << "machine " << i;
        if (c.on)
            EXPECT_GE(machines[0].data->peers[0].fullState.frame, 200u);
        else
            EXPECT_EQ(machines[0].data->peers[0].fullState.frame, 0u);
        EXPECT_EQ(machines[0].stats.refusedSubpackets, 0);
        for (int i = 0; i < 2; i++) {
            EXPECT_EQ(Count(i, PLAYER_CMD_CONCEDE), c.on) << "machine " << i;
            for (const PlayerCommand& q : machines[i].ran)
                if (q.kind == PLAYER_CMD_CONCEDE) {
                    EXPECT_EQ(q.team, 3);
                    EXPECT_EQ(q.value, 2);
                }
        }
        EXPECT_EQ(reports.Count("Gamestate disagreement: Cy, FullState (on frame 200"), c.on) << reports.Text();
        EXPECT_TRUE(SameRuns(0, 1));
        reports.Clear();
    }
    NetImports net = *netimports_Get();
    net.computeFullState = nullptr;  // the default again
    netimports_Set(&net);
}

// Three human lobby slots on the leader, each at the position of its number.
void FillLobby(P2PData* p) {
    const char* names[kMachines] = {"Alda", "Bo", "Cy"};
    p->lobbySlotCount = kMachines;
    for (int i = 0; i < kMachines; i++) {
        LobbySlot& slot = p->lobbySlots[i];
        memset(&slot, 0, sizeof slot);
        snprintf(slot.name, sizeof slot.name, "%s", names[i]);
        slot.state = LOBBY_HUMAN;
        slot.peerId = i + 1;
        slot.colour = i;
        slot.allianceGroup = i + 1;
        slot.startPosition = i + 1;
        p->startPositions[i].team = i + 1;
    }
}

// A follower's colour change reaches the leader, then every follower with
// the leader's next Lobby Info L; the other slots keep theirs.
TEST_F(P2PMachines, AColourChangeInTheStagingRoomReachesEveryFollower) {
    gameloop_SetState(MAIN_STATE_FRONTEND);
    Enter(0);
    FillLobby(p2p_EditData());
    Enter(2);
    ASSERT_EQ(p2p_SendNewStartInfo(3, 9), 1);
    RunTicks(250);  // the Lobby Info L goes out every 100th tick
    Leave();
    for (int i = 0; i < kMachines; i++) {
        const P2PData& d = *machines[i].data;
        ASSERT_EQ(d.lobbySlotCount, kMachines) << "machine " << i;
        EXPECT_EQ(d.lobbySlots[0].colour, 0) << "machine " << i;
        EXPECT_EQ(d.lobbySlots[1].colour, 1) << "machine " << i;
        EXPECT_EQ(d.lobbySlots[2].colour, 9) << "machine " << i;
        EXPECT_EQ(d.lobbySlots[2].peerId, 3) << "machine " << i;
    }
    EXPECT_EQ(machines[2].data->ownLobbySlot, 2);
    EXPECT_FALSE(reports.SawAnyAtOrBelow(ERROR_LEVEL_ERROR)) << reports.Text();
}

// A follower's start request reaches the leader, which neither starts nor
// refuses it; the leader itself cannot send one.
TEST_F(P2PMachines, AStartRequestIsCarriedAndIgnored) {
    gameloop_SetState(MAIN_STATE_FRONTEND);
    Enter(0);
    FillLobby(p2p_EditData());
    EXPECT_EQ(p2p_SendStartGameRequest(), 0);
    const int refused = p2p_GetStats()->refusedSubpackets, bad = p2p_GetStats()->badDatagrams;
    Enter(2);
    ASSERT_EQ(p2p_SendStartGameRequest(), 1);
    RunTicks(250);
    Enter(0);
    EXPECT_EQ(p2p_GetStats()->refusedSubpackets, refused);
    EXPECT_EQ(p2p_GetStats()->badDatagrams, bad);
    EXPECT_EQ(gameloop_GetState(), MAIN_STATE_FRONTEND);
    Leave();
    gameloop_SetState(MAIN_STATE_MISSION);
    EXPECT_FALSE(reports.SawAnyAtOrBelow(ERROR_LEVEL_ERROR)) << reports.Text();
}

// A follower's choices outside what the start's wire form carries and the
// game takes are refused with a report, and its slot keeps the last value on
// every machine; the leader's start slots are what its Player Start L says.
TEST_F(P2PMachines, AFollowersChoicesAreBoundedByTheLeader) {
    struct Case {
        int what;
        int32_t value;
        bool taken;
    } cases[] = {
        {4, 257, false}, {4, -1, false}, {4, 255, true}, {3, 258, false},   {3, TEAM_COUNT, false},
        {3, 15, true},   {1, 4, false},  {1, 3, true},   {2, 70000, false}, {2, 401, true},
    };
    gameloop_SetState(MAIN_STATE_FRONTEND);
    Enter(0);
    FillLobby(p2p_EditData());
    for (const Case& k : cases) {
        Enter(0);
        const LobbySlot kept = p2p_GetData()->lobbySlots[2];
        int refused = p2p_GetStats()->refusedSubpackets;
        Enter(2);
        ASSERT_EQ(p2p_SendNewStartInfo(k.what, k.value), 1);
        RunTicks(250);
        Enter(0);
        const LobbySlot& slot = p2p_GetData()->lobbySlots[2];
        const int32_t* fields[5] = {nullptr, &slot.faction, &slot.kest, &slot.colour, &slot.allianceGroup};
        const int32_t* before[5] = {nullptr, &kept.faction, &kept.kest, &kept.colour, &kept.allianceGroup};
        EXPECT_EQ(*fields[k.what], k.taken ? k.value : *before[k.what]) << k.what << " " << k.value;
        EXPECT_EQ(p2p_GetStats()->refusedSubpackets - refused, k.taken ? 0 : 1) << k.what << " " << k.value;
        for (int i = 1; i < kMachines; i++)
            EXPECT_EQ(machines[i].data->lobbySlots[2].allianceGroup, slot.allianceGroup) << "machine " << i;
    }
    Enter(0);
    // Six refused within a minute: each counted, one reported.
    EXPECT_EQ(reports.Count("outside"), 1) << reports.Text();
    EXPECT_EQ(p2p_GetData()->peers[1].refusedChoices, 6);
    p2p_EditData()->lobbySlots[1].colour = 300;  // the leader's own table, set by hand
    p2p_BuildStartSlots();
    EXPECT_EQ(missionsetup_Get()->startSlots[1].colour, 300 & 0xFF);
    Leave();
    gameloop_SetState(MAIN_STATE_MISSION);
}

// Followers join without a team; at the start the leader notes each one's
// start-slot team, against which their commands are then checked.
TEST_F(P2PMachines, TheLeaderNotesEachFollowersTeamAtTheStart) {
    Enter(0);
    P2PData* p = p2p_EditData();
    p->peers[0].team = 0;
    p->peers[1].team = 0;
    FillLobby(p);
    p2p_BuildStartSlots();
    p2p_StartGame();
    EXPECT_EQ(p->peers[0].team, 2);
    EXPECT_EQ(p->peers[1].team, 3);
    for (Machine& m : machines) m.inbox.clear();  // no follower loads the mission here
    Enter(1);
    ASSERT_EQ(player_CommandPingMap(2, 5, 5, 1), 1);
    RunTicks(100);
    EXPECT_EQ(machines[0].stats.refusedCommands, 0);
    EXPECT_EQ(Count(0, PLAYER_CMD_PINGMAP), 1);
    EXPECT_TRUE(SameRuns(0, 2));
}

// A follower whose mission ends says goodbye: the leader clears its record
// at once instead of waiting out its time-out and conceding its team, and
// the others play on.
TEST_F(P2PMachines, AFollowerWhoseMissionEndsIsClearedAtOnce) {
    Enter(1);
    mission_EndMission();
    gameloop_UpdateState();  // the front end the end asked for
    gameloop_SetState(MAIN_STATE_MISSION);
    Leave();
    machines[1].silent = true;
    RunTicks(20);
    Leave();
    EXPECT_FALSE(machines[0].data->peers[0].active);
    EXPECT_TRUE(machines[0].data->peers[1].active);
    EXPECT_TRUE(StillPlaying(2));
    EXPECT_EQ(Count(0, PLAYER_CMD_CONCEDE), 0);
    EXPECT_EQ(Count(2, PLAYER_CMD_CONCEDE), 0);
}

// Online, a game is listed from the realm's list with its name and host
// only; the browser's ping gets the map and counts from the online leader,
// and the join request that follows is answered with a place.
TEST_F(P2PMachines, AnOnlineGameFromTheRealmsListIsPingedAndJoined) {
    gameloop_SetState(MAIN_STATE_FRONTEND);
    machines[2].silent = true;
    Enter(0);
    P2PData* leader = p2p_EditData();
    memset(leader->peers, 0, sizeof leader->peers);
    leader->peerCount = 0;
    leader->sessionMode = 2;
    P2PMapEntry map{};
    snprintf(map.name, sizeof map.name, "Twin Fords.bms");
    map.value = 4;
    for (int j = 1; j <= 2; j++) map.teams[j] = {1, 10 * j, 20 * j};
    ASSERT_EQ(p2p_HostGame("Fords at dusk", "", &map, "Alda", 1, 30, 0), 1);
    Enter(1);
    P2PData* browser = p2p_EditData();
    memset(&browser->leaderLink, 0, sizeof browser->leaderLink);
    browser->sessionMode = 2;
    p2p_StartBrowsing(nullptr);
    char address[32];
    snprintf(address, sizeof address, "127.0.0.1:%d", kFirstPort);
    p2p_OnOnlineGameFound(address, "Fords at dusk", "Alda");
    const GameListEntry& listed = p2p_GetData()->gameList[0];
    ASSERT_EQ(listed.port, kFirstPort);
    EXPECT_STREQ(listed.mapName, "");
    RunTicks(10);
    Enter(1);
    EXPECT_NE(listed.roundTrip, 0);
    EXPECT_STREQ(listed.mapName, "Twin Fords.bms");
    EXPECT_EQ(listed.mapValue, 4);
    EXPECT_EQ(listed.usedSlots, 1);
    EXPECT_EQ(listed.slots, 2);
    EXPECT_EQ(listed.settingB, 30);

    p2p_StopBrowsing();
    ASSERT_EQ(p2p_SetJoinTarget(listed.address, listed.port, "Bo", ""), 0);
    RunTicks(250);  // the request goes out every 100th tick
    Leave();
    const P2PData& joined = *machines[1].data;
    EXPECT_EQ(joined.joining, 0);
    EXPECT_TRUE(joined.leaderLink.active);
    EXPECT_EQ(joined.ownLobbySlot, 1);
    EXPECT_EQ(joined.lobbySlotCount, 2);
    EXPECT_EQ(machines[0].data->peerCount, 1);
    EXPECT_STREQ(machines[0].data->lobbySlots[1].name, "Bo");
    EXPECT_FALSE(reports.SawAnyAtOrBelow(ERROR_LEVEL_ERROR)) << reports.Text();
}

// The record travels as 32 little-endian bytes.
TEST(P2PGameState, RecordBytesAndNames) {
    NetImports net = *netimports_Get();  // the missions' folder names the terms
    session_NetEntries(&net);
    netimports_Set(&net);
    NetGameState g{200, {0, 0x11223344, 2, 3, 4, 5, -1}};
    uint8_t wire[P2P_GAME_STATE_SIZE];
    p2p_EncodeGameState(&g, wire);
    const uint8_t start[8] = {200, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(wire, start, 8), 0);
    EXPECT_EQ(wire[8], 0x44);
    EXPECT_EQ(wire[31], 0xFF);
    NetGameState back{};
    p2p_DecodeGameState(wire, &back);
    EXPECT_EQ(memcmp(&back, &g, sizeof g), 0);
    EXPECT_STREQ(p2p_GetGameStateName(3), "DCBS");
    EXPECT_STREQ(p2p_GetGameStateName(7), "Unknown (7)");
}

}  // namespace
