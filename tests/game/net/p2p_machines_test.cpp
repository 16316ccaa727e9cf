// A leader and two followers in one process. Each machine has its own copy of
// the peer-to-peer block, the command queue and the game clock, swapped in
// while it runs; datagrams go through the send hook into the receiving
// machine's inbox, so no socket is involved. The machines step their frames
// together, as the lockstep allowance keeps them, and every frame's commands
// are noted as they run: what one machine ran, the others must have run too.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "game/net/p2p.h"
#include "game/play/player.h"
#include "game/program/main.h"
#include "game/sim/dcbs.h"
#include "game/sim/teammgr.h"
#include "shared/core/byteorder.h"
#include "shared/core/file.h"
#include "support/report_capture.h"
#include "support/temp_folder.h"

namespace {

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
    bool silent = false;  // neither ticks nor answers
    std::vector<Datagram> inbox;
    std::vector<PlayerCommand> ran;
    std::vector<std::vector<uint8_t>> chats;  // the data of every Chat L subpacket that reached it
};

Machine machines[kMachines];
int current = -1;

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
    m.frame = main_GetData()->gameFrame;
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
    main_SetGameFrame(m.frame);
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
    int32_t frame = main_GetData()->gameFrame + 1;
    for (int k = 0; k < player_GetCommandCount(); k++)
        if (player_GetCommand(k)->frame == frame) machines[i].ran.push_back(*player_GetCommand(k));
    main_SetGameFrame(frame);
    player_ExecuteGameFrame(frame);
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
        ASSERT_TRUE(folder.Enter());
        file_Init(nullptr);
        main_SetState(MAIN_STATE_MISSION);
        MissionSetup setup = main_GetData()->setup;
        setup.flags = 0;
        main_SetSetup(&setup);
        dcbs_Init();  // the executors run against an empty world
        teammgr_Init();
        player_ClearCommands();
        ASSERT_EQ(p2p_Init(), 1);
        p2p_SetSendHook(Route);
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
        p2p_SetSendHook(nullptr);
        p2p_Shutdown();
        player_ClearCommands();
        main_SetState(0);
        main_SetGameFrame(0);
        dcbs_SetLocalTeam(0);
        dcbs_Shutdown();
        file_Shutdown();
        for (Machine& m : machines) m = Machine();
    }
    // A follower that ignores the rules: the Command subpacket goes straight
    // onto its leader link.
    static void Forge(int follower, PlayerCommand c) {
        Enter(follower);
        uint8_t wire[P2P_COMMAND_SIZE];
        p2p_EncodeCommand(&c, wire);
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

// A follower's chat request that names another team reaches everyone under
// the team the leader knows its sender by.
TEST_F(P2PMachines, RelayedChatNamesTheSendersRealTeam) {
    const char text[] = "all yours, Cy";
    uint8_t request[3 + sizeof text] = {1, 3, 0};  // kind 1, team 3: the other follower's
    memcpy(request + 3, text, sizeof text);
    Enter(1);
    ASSERT_GT(p2p_AddSubPacket(SP_CHAT_REQUEST_F, &p2p_EditData()->leaderLink, request, sizeof request), 0);
    RunTicks(40);
    Enter(0);
    for (int i = 1; i < kMachines; i++) {
        ASSERT_FALSE(machines[i].chats.empty()) << "machine " << i;
        for (const std::vector<uint8_t>& chat : machines[i].chats) {
            ASSERT_EQ(chat.size(), sizeof request);
            EXPECT_EQ(chat[1], 2) << "machine " << i;
            EXPECT_STREQ((const char*)chat.data() + 3, text);
        }
    }
    EXPECT_FALSE(reports.SawAnyAtOrBelow(ERROR_LEVEL_ERROR)) << reports.Text();
}

}  // namespace
