// Player commands and the queue: the record's words and the wire form, every
// builder, the queue's order and limits, sending, what a peer's command must
// pass, replay playback, the frame walk, the player list, the computer
// players' schedule and the debug files.
#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "game/net/p2p.h"
#include "game/net/p2ppacket.h"
#include "game/play/gameframe.h"
#include "game/play/missionsetup.h"
#include "game/play/player.h"
#include "game/play/session.h"
#include "game/sim/teammgr.h"
#include "shared/core/file.h"
#include "support/report_capture.h"
#include "support/temp_folder.h"

namespace {

using Words = std::array<int32_t, PLAYER_COMMAND_WORDS>;

// Goes through player_EncodeCommand and not the struct's members, so a comparison of two results
// is one of the record's layout. Word i is taken from bytes 4 * i to 4 * i + 3.
Words ToWords(const PlayerCommand& c) {
    uint8_t bytes[PLAYER_COMMAND_SIZE];
    player_EncodeCommand(&c, bytes);
    Words w{};
    // The low byte comes first and each byte is widened to unsigned before its shift, since a byte
    // of 0x80 or more shifted by 24 would not fit a signed int. Bytes FB FF FF FF give 0xFFFFFFFB,
    // which reads as -5.
    for (int i = 0; i < PLAYER_COMMAND_WORDS; i++)
        w[i] = (int32_t)((uint32_t)bytes[4 * i] | (uint32_t)bytes[4 * i + 1] << 8 | (uint32_t)bytes[4 * i + 2] << 16 |
                         (uint32_t)bytes[4 * i + 3] << 24);
    return w;
}

// Fields without a parameter stay 0, the frame among them. A caller gives the frame to
// player_AddCommand or sets it in the result.
PlayerCommand Command(int kind, int team, int value = 0, int issued = 0) {
    PlayerCommand c{};
    c.kind = kind;
    c.team = team;
    c.value = value;
    c.issuedByUser = issued;
    return c;
}

// The network as the queue sees it: its session record, set as a test
// describes, and every wire form the queue sends (queued for the one partner).
P2PData& Net() { return *p2p_EditData(); }
// Leaves the record as it is when the network was never started: no session, no delay and no
// active peer.
void EmptyNet() { memset(&Net(), 0, sizeof(P2PData)); }
// Starts from a blank record and makes peer 0 the one active partner, whose list Sent() reads. The
// session field stays 0, so the queue still acts as outside a network game until FakeSession.
void ClearNet() {
    EmptyNet();
    Net().peers[0].active = 1;
    Net().peers[0].nextSendId = 1;
}
// Returns copies, in the order of the send list, so a result stays valid when the list is cleared
// or grows afterwards. Entries of other types are passed over.
std::vector<std::vector<uint8_t>> Sent() {
    std::vector<std::vector<uint8_t>> out;
    const P2PClient& peer = p2p_GetData()->peers[0];
    for (int i = 0; i < peer.splistCount; i++) {
        const SendListEntry& e = peer.splist[i];
        // The command is the tail of its entry: the copy runs from length - P2P_COMMAND_SIZE up to
        // length, which leaves out whatever stands in front of it.
        if (e.type == SP_COMMAND) out.emplace_back(e.bytes + e.length - P2P_COMMAND_SIZE, e.bytes + e.length);
    }
    return out;
}
// Sets back the count and nothing else; the peer's next send id keeps running.
void ClearSent() { Net().peers[0].splistCount = 0; }

// Gives the exact bytes a command has on the wire, both to compare with what Sent() returns and to
// play the part of a peer.
std::vector<uint8_t> WireOf(const PlayerCommand& c) {
    uint8_t wire[PLAYER_WIRE_SIZE];
    player_EncodeWireCommand(&c, wire);
    return std::vector<uint8_t>(wire, wire + PLAYER_WIRE_SIZE);
}

// Binary mode keeps line ends as they were written, which the exact log comparisons need. A file
// that cannot be opened reads as an empty string, so a search in it finds nothing.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The queue, the player list, the teams, the frame and the network record are global, so the
// fixture brings them to a known state before a test and clears them again after it.
class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes first, because the tests read playerlog.tab and the queue's dump by bare name and
        // must find their own in a fresh folder. If it fails, the test body is not run.
        ASSERT_TRUE(folder.Enter());
        file_Init(nullptr);
        teammgr_Init();
        ClearNet();  // no session runs yet
        player_Init();
        // The base of the frame numbers expected below: a new command runs at 100 + 5 = 105, or at
        // 100 + 15 + 5 = 120 in a session with a delay of 15.
        gameframe_Set(100);
        // Clears the playback flag too, with which the queue would refuse the user's commands.
        missionsetup_Edit()->flags = 0;
        missionsetup_Edit()->missiontype = 2;
    }
    // Runs after a failed test as well, so a full queue, a leftover player or a session record
    // does not reach the next test.
    void TearDown() override {
        EmptyNet();
        player_RemoveAllPlayers();
        player_ClearCommands();
        player_SetPlayerLog(0);
        gameframe_Set(0);
        missionsetup_Edit()->flags = 0;
        file_Shutdown();
    }
    // A session that this machine leads.
    void FakeSession(int delay) {
        // A session other than 0 is what makes the queue add the delay and send the user's
        // commands; a delay or a leader mark alone changes nothing.
        Net().session = 1;
        Net().leader = 1;
        Net().commandDelay = delay;
    }
    // The tests use value as a tag for telling queued commands apart, so this list shows the
    // queue's order at a glance.
    std::vector<int> QueueValues() {
        std::vector<int> v;
        for (int i = 0; i < player_GetCommandCount(); i++) v.push_back(player_GetCommand(i)->value);
        return v;
    }
    testsupport::TempFolder folder{"oru_player"};
    // Built with the fixture, before SetUp, and destroyed after TearDown, so it covers both. As
    // the later member it goes before the folder does.
    testsupport::ReportCapture reports;
};

TEST_F(PlayerTest, RecordIsTwentyFiveLittleEndianWords) {
    PlayerCommand c{};
    c.issuedByUser = 1;
    c.recordFlags = 1;
    // Four different bytes, so a wrong byte order shows: word 2 starts at byte 8, which must hold
    // 04, and byte 11 must hold 01.
    c.frame = 0x01020304;
    c.team = 7;
    c.kind = PLAYER_CMD_GUARD;
    c.queued = 1;
    // Fills all twelve id places, words 6 to 17, which puts the count at word 18, byte 4 * 18 =
    // 72.
    for (int i = 0; i < PLAYER_COMMAND_IDS; i++) c.ids[i] = 1000 + i;
    c.count = 12;
    c.target = 77;
    // A negative number tests the sign: -5 is 0xFFFFFFFB, so byte 80 holds FB and byte 83 holds
    // FF.
    c.x = -5;
    c.y = 300;
    c.value = 22;
    c.value2 = 23;
    c.value3 = 24;
    uint8_t bytes[PLAYER_COMMAND_SIZE];
    player_EncodeCommand(&c, bytes);
    EXPECT_EQ(bytes[8], 0x04);
    EXPECT_EQ(bytes[11], 0x01);
    EXPECT_EQ(bytes[24], 1000 & 0xFF);  // word 6: the first id
    EXPECT_EQ(bytes[72], 12);           // word 18: the count
    EXPECT_EQ(bytes[80], 0xFB);         // word 20: x = -5
    EXPECT_EQ(bytes[83], 0xFF);
    EXPECT_EQ(bytes[96], 24);  // word 24: value3
    // Decoding into a zeroed record and comparing all words catches a field that one direction
    // forgets or puts elsewhere.
    PlayerCommand back{};
    player_DecodeCommand(bytes, &back);
    EXPECT_EQ(ToWords(back), ToWords(c));
}

// Every builder fills exactly its words (the replay file and the peers rely
// on the layout); arguments are distinct so that a swap shows.
TEST_F(PlayerTest, BuildersFillTheirWords) {
    // Three ids, of which the cases pass one, two or three, so that a builder copying more than
    // its count leaves a word that is not expected.
    const int32_t ids[3] = {501, 502, 503};
    struct Case {
        const char* name;
        std::function<int()> build;
        std::vector<std::pair<int, int32_t>> words;  // word, value; every other word 0 but the frame (2)
    };
    // Word 3 is the team, 4 the kind, 5 the queued mark, 6 onwards the ids, 18 the count, 19 the
    // target, 20 and 21 x and y, 22 to 24 the values. Builders for a single unit fill word 6 but
    // leave the count 0. The alliance request leaves the team 0 and names its own side in word 22.
    // Kinds are written as plain numbers, so renumbering the constants fails here.
    const std::vector<Case> cases = {
        {"Cancel", [] { return player_CommandCancel(3, 501, 0); }, {{3, 3}, {4, 1}, {6, 501}}},
        {"MoveTo",
         [&] { return player_CommandMoveTo(3, 3, ids, 40, 41, 42, 43, 44, 1, 0); },
         {{3, 3},
          {4, 2},
          {18, 3},
          {6, 501},
          {7, 502},
          {8, 503},
          {20, 40},
          {21, 41},
          {22, 42},
          {23, 43},
          {24, 44},
          {5, 1}}},
        {"Attack",
         [&] { return player_CommandAttack(3, 2, ids, 700, 1, 0); },
         {{3, 3}, {4, 3}, {18, 2}, {6, 501}, {7, 502}, {19, 700}, {5, 1}}},
        {"ForceFire",
         [&] { return player_CommandForceFire(3, 1, ids, 40, 41, 1, 0); },
         {{3, 3}, {4, 4}, {18, 1}, {6, 501}, {20, 40}, {21, 41}, {5, 1}}},
        {"UseItem",
         [] { return player_CommandUseItem(3, 501, 9, 700, 1, 0); },
         {{3, 3}, {4, 5}, {6, 501}, {22, 9}, {19, 700}, {5, 1}}},
        {"DropItem",
         [] { return player_CommandDropItem(3, 501, 9, 1, 0); },
         {{3, 3}, {4, 6}, {6, 501}, {22, 9}, {5, 1}}},
        {"PickupItem",
         [&] { return player_CommandPickupItem(3, 1, ids, 700, 1, 0); },
         {{3, 3}, {4, 7}, {18, 1}, {6, 501}, {19, 700}, {5, 1}}},
        {"LookAt",
         [&] { return player_CommandLookAt(3, 1, ids, 700, 1, 0); },
         {{3, 3}, {4, 8}, {18, 1}, {6, 501}, {19, 700}, {5, 1}}},
        {"Advance",
         [&] { return player_CommandAdvance(3, 1, ids, 700, 40, 41, 42, 1, 0); },
         {{3, 3}, {4, 9}, {18, 1}, {6, 501}, {19, 700}, {20, 40}, {21, 41}, {22, 42}, {5, 1}}},
        {"Guard",
         [&] { return player_CommandGuard(3, 1, ids, 700, 40, 41, 42, 1, 0); },
         {{3, 3}, {4, 10}, {18, 1}, {6, 501}, {19, 700}, {20, 40}, {21, 41}, {22, 42}, {5, 1}}},
        {"StandFirm",
         [&] { return player_CommandStandFirm(3, 1, ids, 1, 0); },
         {{3, 3}, {4, 11}, {18, 1}, {6, 501}, {5, 1}}},
        {"Special",
         [] { return player_CommandSpecial(3, 501, 4, 700, 1, 0); },
         {{3, 3}, {4, 12}, {6, 501}, {22, 4}, {19, 700}, {5, 1}}},
        {"Build",
         [] { return player_CommandBuild(3, 501, 45, 40, 41, 43, 44, 0); },
         {{3, 3}, {4, 13}, {6, 501}, {22, 45}, {20, 40}, {21, 41}, {23, 43}, {24, 44}}},
        {"CancelBuildQueue",
         [] { return player_CommandCancelBuildQueue(3, 501, 2, 0); },
         {{3, 3}, {4, 14}, {6, 501}, {22, 2}}},
        {"SetRallyPoint",
         [] { return player_CommandSetRallyPoint(3, 501, 700, 40, 41, 0); },
         {{3, 3}, {4, 15}, {6, 501}, {19, 700}, {20, 40}, {21, 41}}},
        {"Harvest",
         [&] { return player_CommandHarvest(3, 1, ids, 700, 1, 0); },
         {{3, 3}, {4, 16}, {18, 1}, {6, 501}, {19, 700}, {5, 1}}},
        {"Patrol",
         [&] { return player_CommandPatrol(3, 1, ids, 40, 41, 42, 43, 1, 0); },
         {{3, 3}, {4, 17}, {18, 1}, {6, 501}, {20, 40}, {21, 41}, {22, 42}, {23, 43}, {5, 1}}},
        {"KnightUnit", [] { return player_CommandKnightUnit(3, 501, 0); }, {{3, 3}, {4, 18}, {6, 501}}},
        {"Upgrade", [] { return player_CommandUpgrade(3, 501, 62, 0); }, {{3, 3}, {4, 19}, {6, 501}, {22, 62}}},
        {"AutoRequest",
         [] { return player_CommandAutoRequest(3, 501, 2, 1, 0); },
         {{3, 3}, {4, 20}, {6, 501}, {22, 2}, {23, 1}}},
        {"RepairBuilding", [] { return player_CommandRepairBuilding(3, 501, 0); }, {{3, 3}, {4, 21}, {6, 501}}},
        {"DestroyBuilding", [] { return player_CommandDestroyBuilding(3, 501, 0); }, {{3, 3}, {4, 22}, {6, 501}}},
        {"AllianceRequest",
         [] { return player_CommandAllianceRequest(3, 5, 2, 0); },
         {{4, 23}, {22, 3}, {23, 5}, {24, 2}}},
        {"Concede", [] { return player_CommandConcede(3, 1, 0); }, {{3, 3}, {4, 24}, {22, 1}}},
        {"PingMap", [] { return player_CommandPingMap(3, 40, 41, 0); }, {{3, 3}, {4, 25}, {20, 40}, {21, 41}}},
        {"SkipCinematic", [] { return player_CommandSkipCinematic(3, 0); }, {{3, 3}, {4, 26}}},
    };
    for (const Case& c : cases) {
        // Without this the new command would join the earlier ones and index 0 would still be the
        // first case's.
        player_ClearCommands();
        ASSERT_EQ(c.build(), 1) << c.name;
        ASSERT_EQ(player_GetCommandCount(), 1) << c.name;
        Words expected{};
        // Word 2 is the frame: 100 from SetUp plus five. Words 0 and 1 stay 0, since the last
        // argument of the builders says that the user did not issue the command.
        expected[2] = 105;
        for (auto [word, value] : c.words) expected[word] = value;
        EXPECT_EQ(ToWords(*player_GetCommand(0)), expected) << c.name;
    }
    EXPECT_FALSE(reports.SawAny());
}

TEST_F(PlayerTest, MultiUnitBuildersClampTheirCount) {
    int32_t ids[15];
    for (int i = 0; i < 15; i++) ids[i] = 600 + i;
    // Fifteen ids are offered and the first twelve kept, so the last one is 600 + 11 = 611. The
    // command is still queued; the loss shows in the warning alone.
    ASSERT_EQ(player_CommandMoveTo(1, 15, ids, 1, 1, 0, 0, 0, 0, 0), 1);
    EXPECT_EQ(player_GetCommand(0)->count, 12);
    EXPECT_EQ(player_GetCommand(0)->ids[11], 611);
    ASSERT_TRUE(reports.Saw("Issueing a player command for more units than allowed", ERROR_LEVEL_WARNING));
    EXPECT_EQ(reports.Reports().back().caption, "player_CommandMoveTo");

    player_ClearCommands();
    // A count of 0 is reported but does not stop the command, which is queued with an empty list
    // and returns 1.
    ASSERT_EQ(player_CommandAttack(1, 0, ids, 5, 0, 0), 1);
    EXPECT_EQ(player_GetCommand(0)->count, 0);
    EXPECT_TRUE(reports.Saw("Issueing a player command for 0 units", ERROR_LEVEL_WARNING));
    EXPECT_EQ(reports.Reports().back().caption, "player_CommandAttack");
    // A negative count is taken as 0, so the id list is not read with it.
    player_CommandStandFirm(1, -4, ids, 0, 0);
    EXPECT_EQ(player_GetCommand(1)->count, 0);
    // A count of 3 without a list must become 0 before the ids are copied.
    player_CommandHarvest(1, 3, nullptr, 5, 0, 0);  // no list at all
    EXPECT_EQ(player_GetCommand(2)->count, 0);
    // One warning each from Attack, StandFirm and Harvest; MoveTo above got the other text.
    EXPECT_EQ(reports.Count("Issueing a player command for 0 units"), 3);
}

TEST_F(PlayerTest, QueueOrdersByFrameThenTeamThenArrival) {
    // The value is the place in the order of arrival, so the expected list tells which command
    // stands where.
    struct Entry {
        int frame, team, value;
    } arrivals[] = {{50, 3, 1}, {50, 1, 2}, {40, 9, 3}, {50, 3, 4}, {60, 0, 5}, {50, 1, 6}, {40, 2, 7}};
    for (const Entry& a : arrivals) {
        PlayerCommand c = Command(PLAYER_CMD_NULL, a.team, a.value);
        // These frames lie before the current frame 100 and are still accepted: a command that
        // brings its frame is not held against the clock here. Old ones are dropped later by the
        // frame walk.
        ASSERT_EQ(player_AddCommand(&c, a.frame), 1);
    }
    // Frame 40 gives team 2 and then team 9 (7, 3); frame 50 gives team 1 with 2 before 6, then
    // team 3 with 1 before 4; frame 60 comes last (5). Commands of one side for one frame must
    // keep their order, as a later order may depend on an earlier one.
    EXPECT_EQ(QueueValues(), std::vector<int>({7, 3, 2, 6, 1, 4, 5}));
    EXPECT_EQ(player_GetCommand(0)->frame, 40);
    EXPECT_EQ(player_GetCommand(6)->frame, 60);
}

TEST_F(PlayerTest, FreshCommandsRunFiveFramesAfterTheFrameTheyAreMadeIn) {
    player_CommandConcede(2, 0, 0);
    EXPECT_EQ(player_GetCommand(0)->frame, 105);
    // In a network game the command delay comes on top.
    FakeSession(15);
    player_CommandConcede(2, 0, 0);
    // 100 + 15 + 5 = 120. It stands at index 1 because the command for 105 was queued before it
    // and runs earlier.
    EXPECT_EQ(player_GetCommand(1)->frame, 120);
}

TEST_F(PlayerTest, UserCommandsAreSentAndMarkedForTheReplayScriptCommandsAreNot) {
    FakeSession(15);
    // The last argument is the user's mark; with it set and a session running, the command is both
    // queued here and sent.
    ASSERT_EQ(player_CommandPingMap(4, 10, 11, 1), 1);
    ASSERT_EQ(Sent().size(), 1u);
    EXPECT_EQ(Sent()[0], WireOf(*player_GetCommand(0)));  // as it runs here, frame included
    EXPECT_EQ(player_GetCommand(0)->recordFlags & PLAYER_RECORD, PLAYER_RECORD);
    ASSERT_EQ(player_CommandPingMap(4, 10, 11, 0), 1);  // a script or the computer player
    // Still the one from before: the second ping is queued here but not sent, as every machine is
    // expected to run its scripts itself.
    EXPECT_EQ(Sent().size(), 1u);
    EXPECT_EQ(player_GetCommand(1)->recordFlags, 0);
    // A command received with its frame is neither sent again nor stamped anew.
    PlayerCommand received = Command(PLAYER_CMD_NULL, 4, 0, 1);
    // The user's mark is set, and yet nothing goes out: the frame handed in decides. Sending such
    // a command again would make it run twice elsewhere.
    ASSERT_EQ(player_AddCommand(&received, 300), 1);
    EXPECT_EQ(Sent().size(), 1u);
    EXPECT_EQ(player_GetCommand(2)->frame, 300);
    // The leader's concede for a dropped side goes out stamped and recorded.
    ASSERT_EQ(player_CommandConcedeDropped(6, 3), 1);
    ASSERT_EQ(Sent().size(), 2u);
    // Read back from the wire and not from the queue, so the test proves what the partner
    // receives, including the frame 100 + 15 + 5 = 120.
    PlayerCommand concede;
    player_DecodeWireCommand(Sent()[1].data(), &concede);
    EXPECT_EQ(concede.kind, PLAYER_CMD_CONCEDE);
    EXPECT_EQ(concede.team, 6);
    EXPECT_EQ(concede.frame, 120);
}

// What a peer's command must pass, as the leader checks a follower's (team 2)
// and as every machine takes the leader's: the frame is 100, the command
// delay 15, so a follower's window runs to 100 + 2 * 15 + 5 + 250.
TEST_F(PlayerTest, PeerCommandsAreCheckedBeforeTheyAreQueued) {
    FakeSession(15);
    // One peer command and the state of the queue it meets. The refusal is the exact text
    // player_ReceivePeerCommand returns.
    struct Case {
        const char* name;
        int fromFollower;
        int senderTeam;
        int team, kind, value;
        int32_t frame;
        int sideQueued;    // recorded commands of team 2 already queued for frame 120
        int scriptQueued;  // unrecorded commands already queued
        int length;
        const char* refusal;  // null: queued
    } cases[] = {
        {"its own side", 1, 2, 2, PLAYER_CMD_PINGMAP, 0, 120, 0, 0, PLAYER_WIRE_SIZE, nullptr},
        {"another side", 1, 2, 3, PLAYER_CMD_PINGMAP, 0, 120, 0, 0, PLAYER_WIRE_SIZE, "another side"},
        {"a sender without a team yet", 1, 0, 0, PLAYER_CMD_PINGMAP, 0, 120, 0, 0, PLAYER_WIRE_SIZE, "another side"},
        {"its alliance request", 1, 2, 0, PLAYER_CMD_ALLIANCEREQUEST, 2, 120, 0, 0, PLAYER_WIRE_SIZE, nullptr},
        {"another's alliance request", 1, 2, 0, PLAYER_CMD_ALLIANCEREQUEST, 3, 120, 0, 0, PLAYER_WIRE_SIZE,
         "another side"},
        {"another's alliance request under its own team", 1, 2, 2, PLAYER_CMD_ALLIANCEREQUEST, 3, 120, 0, 0,
         PLAYER_WIRE_SIZE, "another side"},
        {"the current frame", 1, 2, 2, PLAYER_CMD_PINGMAP, 0, 100, 0, 0, PLAYER_WIRE_SIZE, "frame outside the window"},
        {"a frame run already", 1, 2, 2, PLAYER_CMD_PINGMAP, 0, 40, 0, 0, PLAYER_WIRE_SIZE, "frame outside the window"},
        {"the window's last frame", 1, 2, 2, PLAYER_CMD_PINGMAP, 0, 385, 0, 0, PLAYER_WIRE_SIZE, nullptr},
        {"past the window", 1, 2, 2, PLAYER_CMD_PINGMAP, 0, 386, 0, 0, PLAYER_WIRE_SIZE, "frame outside the window"},
        {"one under the frame's limit", 1, 2, 2, PLAYER_CMD_PINGMAP, 0, 120, PLAYER_SIDE_COMMANDS_PER_FRAME - 1, 0,
         PLAYER_WIRE_SIZE, nullptr},
        {"too many for the frame", 1, 2, 2, PLAYER_CMD_PINGMAP, 0, 120, PLAYER_SIDE_COMMANDS_PER_FRAME, 0,
         PLAYER_WIRE_SIZE, "too many in one frame"},
        {"the limit is per frame", 1, 2, 2, PLAYER_CMD_PINGMAP, 0, 121, PLAYER_SIDE_COMMANDS_PER_FRAME, 0,
         PLAYER_WIRE_SIZE, nullptr},
        {"the user's share of the queue used", 1, 2, 2, PLAYER_CMD_PINGMAP, 0, 120, 0, PLAYER_USER_QUEUE_LIMIT,
         PLAYER_WIRE_SIZE, "command queue full"},
        {"the leader's for any side and frame", 0, 1, 7, PLAYER_CMD_PINGMAP, 0, 5000, PLAYER_SIDE_COMMANDS_PER_FRAME,
         PLAYER_USER_QUEUE_LIMIT, PLAYER_WIRE_SIZE, nullptr},
        {"the leader's for the current frame", 0, 1, 1, PLAYER_CMD_PINGMAP, 0, 100, 0, 0, PLAYER_WIRE_SIZE,
         "not queued"},
        {"the leader's into a full queue", 0, 1, 1, PLAYER_CMD_PINGMAP, 0, 120, 0, PLAYER_QUEUE_SIZE, PLAYER_WIRE_SIZE,
         "not queued"},
        {"a short command", 0, 1, 1, PLAYER_CMD_PINGMAP, 0, 120, 0, 0, PLAYER_WIRE_SIZE - 1, "not a command"},
    };
    for (const Case& k : cases) {
        // Each case sets up its own queue, as the limits count what is already there.
        player_ClearCommands();
        for (int i = 0; i < k.sideQueued; i++) {
            PlayerCommand q = Command(PLAYER_CMD_PINGMAP, 2, 1000 + i);
            // Stands for commands of team 2 accepted earlier; a peer's command gets the same mark
            // when it is queued, as checked below.
            q.recordFlags = PLAYER_RECORD;
            ASSERT_EQ(player_AddCommand(&q, 120), 1);
        }
        for (int i = 0; i < k.scriptQueued; i++) {
            // Another team, another frame and no record mark, so these fill the queue without
            // adding to what team 2 has for frame 120.
            PlayerCommand q = Command(PLAYER_CMD_PINGMAP, 1, 2000 + i);
            ASSERT_EQ(player_AddCommand(&q, 150), 1);
        }
        PlayerCommand c = Command(k.kind, k.team, k.value);
        c.frame = k.frame;
        // Marks the command under test. The fillers have x = 0, so the loop below can find it
        // wherever the order put it.
        c.x = 70;
        std::vector<uint8_t> wire = WireOf(c);
        int before = player_GetCommandCount();
        PlayerCommand read;
        // Returns null when the command was queued, else the reason as text. The length is passed
        // apart from the buffer, so the short case claims one byte less of a full command.
        const char* refusal = player_ReceivePeerCommand(wire.data(), k.length, k.senderTeam, k.fromFollower, &read);
        // EXPECT_STREQ takes two null pointers as equal, which covers the accepted cases too.
        EXPECT_STREQ(refusal, k.refusal) << k.name;
        // The record starts out uninitialised and a command of the wrong length is refused as no
        // command at all, so its fields are not looked at then.
        if (k.length == PLAYER_WIRE_SIZE) {
            EXPECT_EQ(read.frame, k.frame) << k.name;  // for the caller's report
            EXPECT_EQ(read.team, k.team) << k.name;
        }
        // A refusal must leave the queue as it was, with nothing added or pushed out.
        EXPECT_EQ(player_GetCommandCount(), before + (k.refusal ? 0 : 1)) << k.name;
        for (int i = 0; !k.refusal && i < player_GetCommandCount(); i++) {
            const PlayerCommand* q = player_GetCommand(i);
            if (q->x != 70) continue;
            EXPECT_EQ(q->frame, k.frame) << k.name;
            // The mark puts the peer's command into this machine's replay, though the user here
            // did not issue it.
            EXPECT_EQ(q->recordFlags, PLAYER_RECORD) << k.name;
            EXPECT_EQ(q->issuedByUser, 0) << k.name;
        }
    }
    // A null buffer is refused before its length counts, and the place for the decoded command may
    // be null. The std::string makes the comparison go by text and not by pointer.
    EXPECT_EQ(player_ReceivePeerCommand(nullptr, PLAYER_WIRE_SIZE, 2, 1, nullptr), std::string("not a command"));
    EXPECT_TRUE(Sent().empty());  // what arrives is never sent again from here
    // Covers the full queue as well, where one more local command would raise a fatal report.
    EXPECT_FALSE(reports.SawAny()) << "refusals are the caller's to report";
}

// With the network never started the queue acts as with one that runs no
// session: no delay, no side or per-frame test of the user's commands,
// nothing sent, no debug log; the requests to the network do nothing.
TEST_F(PlayerTest, WithoutANetworkTheQueueActsAsWithoutASession) {
    // Returns copies of the queue it built, so the two runs can be compared after the second has
    // cleared the first one's. It uses EXPECT because ASSERT cannot stand in a function that
    // returns a value.
    auto run = [] {
        player_ClearCommands();
        ClearSent();
        // Two more than a side may have in one frame from a peer, all for frame 105; without a
        // session the user's own are taken all the same.
        for (int i = 0; i < PLAYER_SIDE_COMMANDS_PER_FRAME + 2; i++) EXPECT_EQ(player_CommandPingMap(3, i, 0, 1), 1);
        EXPECT_EQ(player_CommandConcede(9, 0, 1), 1);
        EXPECT_EQ(player_CommandConcedeDropped(4, 3), 1);
        std::vector<PlayerCommand> queue;
        for (int i = 0; i < player_GetCommandCount(); i++) queue.push_back(*player_GetCommand(i));
        return queue;
    };
    // If the delay were read without a session, the commands would run at 100 + 40 + 5 = 145 and
    // not at 105.
    Net().commandDelay = 40;  // read only while a session runs
    Net().leader = 1;
    std::vector<PlayerCommand> idle = run();
    EmptyNet();
    std::vector<PlayerCommand> none = run();
    // Must stop the test when it fails, as memcmp below would read past the end of a shorter
    // queue.
    ASSERT_EQ(none.size(), idle.size());
    EXPECT_EQ(memcmp(none.data(), idle.data(), none.size() * sizeof none[0]), 0);
    for (const PlayerCommand& c : none) EXPECT_EQ(c.frame, 105);
    EXPECT_TRUE(Sent().empty());

    SessionView view = session_GetView();
    EXPECT_EQ(view.active, 0);
    EXPECT_EQ(view.leader, 0);
    EXPECT_EQ(view.commandDelay, 0);
    EXPECT_EQ(view.debugDump, 0);
    session_Update();
    session_Leave();
    session_End();
    uint8_t wire[PLAYER_WIRE_SIZE] = {};
    session_SendCommand(wire, PLAYER_WIRE_SIZE);
    player_ClearCommands();
    player_CommandPingMap(2, 3, 4, 0);
    gameframe_Set(105);
    player_ExecuteGameFrame(105);
    // The folder is fresh and both the player log and the network's debug switch are off, so
    // running a command must not have made the file.
    EXPECT_EQ(access("playerlog.tab", F_OK), -1);
}

// The network's debug switch logs every command run, as the player log does.
TEST_F(PlayerTest, TheNetworksDebugSwitchLogsTheCommandsRun) {
    // Neither the player log nor a session is on, so this switch alone must start the logging.
    Net().debugDump = 1;
    player_CommandPingMap(2, 3, 4, 0);
    gameframe_Set(105);
    player_ExecuteGameFrame(105);
    // The first 105 is the frame being run and the second the command's own frame.
    EXPECT_NE(ReadFile("playerlog.tab").find("\t105\t105\tPingMap\t"), std::string::npos);
}

TEST_F(PlayerTest, TheUserWaitsAt128CommandsScriptsAndPlaybackDoNot) {
    // Filled with commands that are not the user's: the user's limit counts the whole queue, not
    // just what the user put in.
    for (int i = 0; i < PLAYER_USER_QUEUE_LIMIT; i++) ASSERT_EQ(player_CommandPingMap(1, i, 0, 0), 1);
    EXPECT_EQ(player_CommandPingMap(1, 0, 0, 1), 0);  // the user: silently refused
    EXPECT_EQ(player_GetCommandCount(), 128);
    EXPECT_FALSE(reports.SawAny());
    // The user stops at 128 of 256 places, which leaves the other half to scripts and to commands
    // that arrive with their frame.
    EXPECT_EQ(player_CommandPingMap(1, 0, 0, 0), 1);  // a script: accepted
    // A user command that comes back with its frame (a replay, a peer) was
    // accepted where it was made and must run here too.
    PlayerCommand replayed = Command(PLAYER_CMD_PINGMAP, 1, 0, 1);
    EXPECT_EQ(player_AddCommand(&replayed, 200), 1);
    // 128 from the loop, one from the script and one with its frame; the refused one left nothing
    // behind.
    EXPECT_EQ(player_GetCommandCount(), 130);
}

TEST_F(PlayerTest, A257thCommandIsAFatalReportAndTheQueueIsWritten) {
    for (int i = 0; i < PLAYER_QUEUE_SIZE; i++) ASSERT_EQ(player_CommandPingMap(1, i, 0, 0), 1);
    EXPECT_FALSE(reports.SawAny());
    // Unlike the user's limit this is reported as an error, since a lost script command cannot
    // simply be given again.
    EXPECT_EQ(player_CommandPingMap(1, 0, 0, 0), 0);
    EXPECT_EQ(player_GetCommandCount(), PLAYER_QUEUE_SIZE);
    ASSERT_TRUE(reports.Saw("Command Queue Blown!", ERROR_LEVEL_ERROR));
    EXPECT_EQ(reports.Reports().back().caption, "player_AddCommand()");
    std::string dump = ReadFile("playercammandqueue.tab");
    // One line for each queued command and no header; the refused 257th is not among them.
    EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), PLAYER_QUEUE_SIZE);
    // Searching backwards from position 0 matches only the very start. The line holds the index,
    // the current frame 100 and the command's frame 105; the last index is 255.
    EXPECT_EQ(dump.rfind("0\t\t100\t105\tPingMap\t", 0), 0u) << dump.substr(0, 80);
    EXPECT_NE(dump.find("\n255\t\t100\t105\tPingMap\t"), std::string::npos);
}

TEST_F(PlayerTest, PlaybackRefusesTheUserAndFeedsTheRecordsOfEachFrame) {
    missionsetup_Edit()->flags |= PLAYER_SETUP_PLAYBACK;
    EXPECT_EQ(player_CommandPingMap(1, 0, 0, 1), 0);
    EXPECT_EQ(player_GetCommandCount(), 0);
    EXPECT_EQ(player_CommandPingMap(1, 0, 0, 0), 1);  // scripts still make theirs
    // The script's command waits for frame 105 and would spoil the counts of 0 expected below.
    player_ClearCommands();

    PlayerCommand records[3] = {Command(PLAYER_CMD_NULL, 1, 1, 1), Command(PLAYER_CMD_NULL, 2, 2, 1),
                                Command(PLAYER_CMD_NULL, 1, 3, 1)};
    records[0].frame = 110;
    records[1].frame = 110;
    records[2].frame = 112;
    // The records stand in rising frame order and the index counts those already fed: 0 after
    // frame 109, 2 after 110, still 2 after 111 and 3 after 112. They carry the user's mark but
    // also a frame, so playback does not refuse them.
    player_SetReplayRecords(records, 3);
    player_ExecuteGameFrame(109);
    EXPECT_EQ(player_GetReplayIndex(), 0);
    player_ExecuteGameFrame(110);  // both records of 110 queued and run at once
    EXPECT_EQ(player_GetReplayIndex(), 2);
    EXPECT_EQ(player_GetCommandCount(), 0);
    player_ExecuteGameFrame(111);
    EXPECT_EQ(player_GetReplayIndex(), 2);
    player_ExecuteGameFrame(112);
    EXPECT_EQ(player_GetReplayIndex(), 3);
    EXPECT_FALSE(reports.SawAny());
    player_FreeReplay();
    // With the records freed the index is back at 0 and a further frame feeds nothing.
    player_ExecuteGameFrame(113);
    EXPECT_EQ(player_GetReplayIndex(), 0);
}

TEST_F(PlayerTest, FrameWalkRunsItsFrameDropsOldOnesAndKeepsLaterOnes) {
    PlayerCommand old = Command(PLAYER_CMD_NULL, 1, 1);
    PlayerCommand now = Command(PLAYER_CMD_NULL, 1, 2);
    PlayerCommand later = Command(PLAYER_CMD_NULL, 1, 3);
    // Added latest first, so the walk depends on the queue's sorting: 118 is dropped, 120 run and
    // 130 kept.
    player_AddCommand(&later, 130);
    player_AddCommand(&now, 120);
    player_AddCommand(&old, 118);
    // An executor that queues a command: a human team declaring hostility to a
    // computer team that is not hostile gets the answer, five frames on.
    teammgr_GetTeam(2)->controller = TEAM_CONTROLLER_PLAYER;
    teammgr_GetTeam(5)->controller = TEAM_CONTROLLER_COMPUTER;
    // Set on purpose: were team 5 hostile already, it would give no answer and the queue would not
    // grow during the walk.
    teammgr_SetRelation(5, 2, ATTITUDE_NEUTRAL);
    // The record's team stays 0; value names the side that asks (2), value2 the other side (5) and
    // value3 the new attitude.
    PlayerCommand hostile = Command(PLAYER_CMD_ALLIANCEREQUEST, 0, 2);
    hostile.value2 = 5;
    hostile.value3 = ATTITUDE_HOSTILE;
    player_AddCommand(&hostile, 120);

    gameframe_Set(120);
    // Running the alliance request adds a command to the very queue being walked. The walk must
    // neither lose its place nor run the new command, which is for frame 125.
    player_ExecuteGameFrame(120);
    ASSERT_TRUE(reports.Saw("Old command found: 118, 120", ERROR_LEVEL_WARNING));
    EXPECT_EQ(reports.Reports().back().caption, "player_ExecuteGameFrame()");
    // Left are the answer for frame 125 and the later one for 130, in that order. The old command
    // is reported with its own frame and the current one, and is not run.
    ASSERT_EQ(player_GetCommandCount(), 2);
    EXPECT_EQ(player_GetCommand(0)->kind, PLAYER_CMD_ALLIANCEREQUEST);
    EXPECT_EQ(player_GetCommand(0)->frame, 125);
    EXPECT_EQ(player_GetCommand(0)->value, 5);
    EXPECT_EQ(player_GetCommand(1)->value, 3);
    // Relations are one way: team 2 is hostile to team 5 at once, while the other direction
    // changes when the answer runs at frame 125.
    EXPECT_EQ(teammgr_GetRelation(2, 5), ATTITUDE_HOSTILE);

    gameframe_Set(125);
    player_ExecuteGameFrame(125);
    EXPECT_EQ(teammgr_GetRelation(5, 2), ATTITUDE_HOSTILE);
    EXPECT_EQ(player_GetCommandCount(), 1);  // the computer's answer asks for nothing more
}

TEST_F(PlayerTest, PlayerList) {
    // AddPlayer returns the slot it filled and 0 when it added nothing. The first player gets slot
    // 1, so 0 is free to mean failure.
    EXPECT_EQ(AddPlayer("Nobody", 3, 0, 0), 0);  // kind 0 adds nothing
    EXPECT_EQ(AddPlayer("Alda", 3, 2, 0), 1);
    EXPECT_EQ(AddPlayer("A name that is much longer than thirty-two characters", 5, 1, 2), 2);
    // 31 characters and the closing zero fill 32 bytes; a longer name is cut without a refusal.
    EXPECT_EQ(strlen(player_GetSlot(2)->name), 31u);
    EXPECT_EQ(player_FindSlotOfTeam(5), 2);
    EXPECT_EQ(player_FindSlotOfTeam(9), -1);
    EXPECT_EQ(player_GetSlotTeam(1), 3);
    // Searches go by the slot's present team, so the player is found under 9 from here on.
    player_SetSlotTeam(1, 9);
    EXPECT_EQ(player_FindSlotOfTeam(9), 1);
    // A slot that does not exist reads as team 0, and its pointer as null, so callers can ask
    // before they check.
    EXPECT_EQ(player_GetSlotTeam(16), 0);
    EXPECT_EQ(player_GetSlot(-1), nullptr);

    RemovePlayer(1);
    EXPECT_EQ(player_FindSlotOfTeam(9), -1);
    EXPECT_EQ(AddPlayer("Bo", 4, 2, 0), 1);  // the freed slot is taken again
    RemovePlayer(16);
    EXPECT_TRUE(reports.Saw("RemovePlayer(): Player not found.", ERROR_LEVEL_ERROR));

    // Slots 1 and 2 are taken, so the rest fill up in rising order from 3. The list then counts as
    // full although slot 0 is empty.
    for (int i = 3; i < PLAYER_SLOTS; i++) EXPECT_EQ(AddPlayer("C", i, 1, 0), i);
    EXPECT_EQ(AddPlayer("Extra", 1, 1, 0), 0);
    EXPECT_TRUE(reports.Saw("AddPlayer(): Player list blown!", ERROR_LEVEL_ERROR));

    // Shutting down with players still listed is reported; they are to be removed first, as the
    // next line does.
    player_Shutdown();
    EXPECT_TRUE(reports.Saw("Shutdown(): hanging players", ERROR_LEVEL_ERROR));
    player_RemoveAllPlayers();
    for (int i = 0; i < PLAYER_SLOTS; i++) EXPECT_EQ(player_GetSlot(i)->kind, 0);
    // Counts the reports so far, because the earlier errors stay in the capture and SawAny could
    // not tell a new one.
    int before = (int)reports.Reports().size();
    player_Shutdown();
    EXPECT_EQ((int)reports.Reports().size(), before);
    // TearDown still uses the player list and the queue, so the module is started again after its
    // shutdown.
    player_Init();
}

TEST_F(PlayerTest, CommandNames) {
    EXPECT_STREQ(player_GetCommandName(0), "Null");
    EXPECT_STREQ(player_GetCommandName(14), "CancelBuildQueue");
    EXPECT_STREQ(player_GetCommandName(25), "PingMap");
    // player_CommandSkipCinematic queues kind 26, but the name table ends at 25, so it reads like
    // any number outside it.
    EXPECT_STREQ(player_GetCommandName(26), "Unknown (26)");
    EXPECT_STREQ(player_GetCommandName(-3), "Unknown (-3)");
}

TEST_F(PlayerTest, ComputerTurnsFallOnEveryThirdFrameOfEachFifty) {
    std::vector<int> teams;
    for (int frame = 1000; frame < 1050; frame++) {
        PlayerSchedule s;
        // A frame gives a turn to at most one team, 3 * team frames into its round of fifty;
        // between turns the team is negative. Frame 1009 gives team 3 with a team frame of 1000,
        // so all teams of a round share the same team frame.
        player_GetSchedule(frame, 1, &s);
        if (s.team >= 0) {
            EXPECT_EQ(frame % 50, 3 * s.team) << frame;
            EXPECT_EQ(s.teamFrame, frame - 3 * s.team);
            teams.push_back(s.team);
        }
    }
    EXPECT_EQ(teams, std::vector<int>({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));  // 48: no team 16

    // With divider 1 the six bits stand for intervals of 50, 250, 750, 1000, 1500 and 3000 frames,
    // and the divider shortens them. Frame 1000 is a multiple of 50, 250 and 1000 but not of 750,
    // which sets bits 0, 1 and 3: 0x0B.
    struct Case {
        int frame, divider;
        uint32_t due;
    } cases[] = {
        {0, 1, 0x3F},    {250, 1, 0x03},  {750, 1, 0x07},  {1000, 1, 0x0B},
        {1500, 1, 0x17}, {3000, 1, 0x3F}, {100, 1, 0x01},  {500, 2, 0x0B},     // 25, 125, 375, 500, 750, 1500
        {100, 50, 0x0B}, {150, 50, 0x17},                                      // 1, 5, 15, 20, 30, 60
        {100, 0, 0x01},  {100, -7, 0x01}, {100, 51, 0x0B}, {100, 1000, 0x0B},  // cut to 1..50
    };
    for (const Case& c : cases) {
        PlayerSchedule s;
        player_GetSchedule(c.frame, c.divider, &s);
        EXPECT_GE(s.divider, 1);
        EXPECT_LE(s.divider, 50);
        // All frames of the table are multiples of fifty, so it is team 0's turn and the team
        // frame is the frame itself.
        EXPECT_EQ(s.team, 0) << c.frame;
        EXPECT_EQ(s.due, c.due) << c.frame << " / " << c.divider;
    }
}

TEST_F(PlayerTest, PlatBonusByDifficultyTimeAndHoldings) {
    // The difficulty is cut to 0..2 and picks a row of amounts; from frame 12000 on the next row
    // is taken. Difficulty 1 gives 2, 1, 1 at frame 11999 and 5, 2, 1 at 12000, while difficulty 2
    // then reaches the last row, 10, 5, 2.
    struct Case {
        int difficulty, frame;
        int32_t a, b, c;
    } cases[] = {{0, 0, 1, 0, 0},     {1, 11999, 2, 1, 1}, {2, 100, 5, 2, 1},    {7, 100, 5, 2, 1},
                 {0, 12000, 2, 1, 1}, {1, 12000, 5, 2, 1}, {2, 50000, 10, 5, 2}, {-1, 0, 1, 0, 0}};
    for (const Case& c : cases) {
        int32_t out[3];
        player_GetPlatBonus(c.difficulty, c.frame, out);
        EXPECT_EQ(out[0], c.a) << c.difficulty << " " << c.frame;
        EXPECT_EQ(out[1], c.b);
        EXPECT_EQ(out[2], c.c);
    }
    // The holdings before the bonus choose the amount: the first below 500, the second below 1000,
    // the third below 2000 and none from there on. The sum is not cut at a limit, so 499 becomes
    // 509 and 1999 becomes 2001.
    const int32_t amounts[3] = {10, 5, 2};
    EXPECT_EQ(player_ApplyPlatBonus(0, amounts), 10);
    EXPECT_EQ(player_ApplyPlatBonus(499, amounts), 509);
    EXPECT_EQ(player_ApplyPlatBonus(500, amounts), 505);
    EXPECT_EQ(player_ApplyPlatBonus(999, amounts), 1004);
    EXPECT_EQ(player_ApplyPlatBonus(1000, amounts), 1002);
    EXPECT_EQ(player_ApplyPlatBonus(1999, amounts), 2001);
    EXPECT_EQ(player_ApplyPlatBonus(2000, amounts), 2000);
}

TEST_F(PlayerTest, PlayerLogHasItsHeaderAndOneLinePerCommand) {
    // Switched on before the mission starts, because player_InitMission is what begins the file
    // with its header.
    player_SetPlayerLog(1);
    player_InitMission();
    teammgr_SetTeamNameServer(2, "Reds");
    player_CommandPingMap(2, 3, 4, 1);
    // Ids without a unit behind them, which the log must write as Null and not follow.
    int32_t ids[2] = {0, 70000};
    player_CommandMoveTo(2, 2, ids, 1, 1, 0, 0, 0, 0, 0);
    player_CommandBuild(2, 0, 45, 3, 4, 0, 0, 0);
    gameframe_Set(105);
    player_ExecuteGameFrame(105);
    std::string log = ReadFile("playerlog.tab");
    // Compares the whole file, so an extra line or column fails too. The three commands share
    // frame and team and so run in the order they were made; the R marks the one the user issued,
    // which is recorded for the replay.
    EXPECT_EQ(log,
              "\tGameframe\tcommand gameframe\tcommand\tteam\tdcbidlist\n"
              "R\t105\t105\tPingMap\tReds (2)\t\n"
              "\t105\t105\tMoveTo\tReds (2)\tNull\tNull\t\n"
              "\t105\t105\tBuild\tReds (2)\tNULL\tNULL\t0\t\n");
    // A mission start empties the queue and starts the log again.
    player_CommandPingMap(2, 3, 4, 0);
    // The ping made just before is still waiting for its frame; it must go with the old mission
    // and not run in the new one.
    player_InitMission();
    EXPECT_EQ(player_GetCommandCount(), 0);
    EXPECT_EQ(ReadFile("playerlog.tab"), "\tGameframe\tcommand gameframe\tcommand\tteam\tdcbidlist\n");
}

}  // namespace
