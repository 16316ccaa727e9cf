// The staging room's rules: start slots from lobby slots (positions, factions,
// Kests, computer players, addresses), the start messages' bytes and what a
// follower takes from them.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

#include "game/net/imports.h"
#include "game/net/p2p.h"
#include "game/net/p2pstaging.h"
#include "game/play/mission.h"
#include "game/play/missionsetup.h"
#include "game/play/playercommand.h"
#include "game/play/session.h"
#include "game/program/main.h"
#include "game/program/mainloop.h"
#include "shared/core/rand.h"
#include "support/report_capture.h"

namespace {

class P2PStaging : public ::testing::Test {
protected:
    testsupport::ReportCapture reports;
    void SetUp() override {
        NetImports net = *netimports_Get();  // the missions' folder answers the network
        session_NetEntries(&net);
        netimports_Set(&net);
        ASSERT_EQ(p2p_Init(), 1);
        *missionsetup_Edit() = MissionSetup{};
        P2PData* p = p2p_EditData();
        p->session = 77;
        p->leader = 1;
        p->ownPeerId = 1;
        p->lobbySlotCount = 4;
        for (int i = 0; i < 4; i++) {
            p->startPositions[i] = StartPosition{10 + i, 100 * i, 50};
            p->lobbySlots[i].colour = i;
            p->lobbySlots[i].allianceGroup = i + 1;
        }
    }
    void TearDown() override {
        p2p_Shutdown();
        *missionsetup_Edit() = MissionSetup{};
    }
    static LobbySlot& Lobby(int i) { return p2p_EditData()->lobbySlots[i]; }
    static const StartSlot& Start(int i) { return missionsetup_Get()->startSlots[i]; }
    static void Human(int i, const char* name, int peerId) {
        snprintf(Lobby(i).name, sizeof Lobby(i).name, "%s", name);
        Lobby(i).state = LOBBY_HUMAN;
        Lobby(i).peerId = peerId;
    }
};

// Slots on random positions never share one and never take a position that
// a slot named; the draws cover every free position.
TEST_F(P2PStaging, RandomPositionsAreDistinctAndFree) {
    Human(0, "Alda", 1);
    Human(1, "Bo", 2);
    Lobby(1).startPosition = 2;
    Lobby(2).state = LOBBY_COMPUTER_EASY;
    Lobby(3).state = LOBBY_CLOSED;
    std::set<int> seen;
    for (uint32_t seed = 1; seed <= 60; seed++) {
        rand_Seed(0, seed);
        p2p_BuildStartSlots();
        ASSERT_EQ(missionsetup_Get()->startSlotCount, 3);
        EXPECT_EQ(Start(1).team, 11);
        EXPECT_NE(Start(0).team, Start(2).team);
        for (int i : {0, 2}) {
            EXPECT_NE(Start(i).team, 11);
            EXPECT_GE(Start(i).team, 10);
            EXPECT_LE(Start(i).team, 13);
            seen.insert(Start(i).team);
        }
    }
    EXPECT_EQ(seen, (std::set<int>{10, 12, 13}));
}

TEST_F(P2PStaging, FactionChoices) {
    const struct {
        int choice;
        int low, high;
    } cases[] = {{0, 3, 3}, {1, 1, 1}, {2, 2, 2}, {3, 1, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice);
        Human(0, "Alda", 1);
        Lobby(0).faction = c.choice;
        p2p_BuildStartSlots();
        EXPECT_GE(Start(0).faction, c.low);
        EXPECT_LE(Start(0).faction, c.high);
    }
}

// A Kest of the faction is kept; one of another faction, or none, is replaced
// by one of the faction's six; a faction outside 1..3 gets the stand-in.
TEST_F(P2PStaging, KestChoices) {
    const int third[P2P_KEST_CHOICES] = {233, 354, 348, 260, 335, 963};
    EXPECT_EQ(p2p_ChooseKest(963, 3), 963);
    EXPECT_EQ(p2p_ChooseKest(373, 1), 373);
    std::set<int> drawn;
    for (uint32_t seed = 1; seed <= 60; seed++) {
        rand_Seed(0, seed);
        int kest = p2p_ChooseKest(373, 3);  // faction 1's
        EXPECT_NE(std::find(third, third + P2P_KEST_CHOICES, kest), third + P2P_KEST_CHOICES) << kest;
        drawn.insert(kest);
    }
    EXPECT_EQ(drawn.size(), (size_t)P2P_KEST_CHOICES);
    EXPECT_EQ(p2p_ChooseKest(233, 0), P2P_KEST_NONE);
    EXPECT_EQ(p2p_ChooseKest(233, 4), P2P_KEST_NONE);

    Human(0, "Alda", 1);
    Lobby(0).faction = 0;
    Lobby(0).kest = 303;  // faction 2's, while the player starts as faction 3
    p2p_BuildStartSlots();
    EXPECT_NE(std::find(third, third + P2P_KEST_CHOICES, Start(0).kest), third + P2P_KEST_CHOICES);
}

// Computer players get their difficulty and a made-up name; humans their
// names and, for followers, the address the leader knows them by.
TEST_F(P2PStaging, ComputerAndHumanSlots) {
    Human(0, "Alda", 1);
    Human(1, "Bo", 2);
    Lobby(2).state = LOBBY_COMPUTER_HARD;
    Lobby(3).state = LOBBY_OPEN;
    P2PClient& peer = p2p_EditData()->peers[0];
    peer.active = 1;
    peer.peerId = 2;
    peer.address = INADDR_LOOPBACK;
    peer.port = 4018;
    peer.tag = 9;
    p2p_BuildStartSlots();
    ASSERT_EQ(missionsetup_Get()->startSlotCount, 3);
    EXPECT_STREQ(Start(0).name, "Alda");
    EXPECT_EQ(Start(0).kind, START_SLOT_HUMAN);
    EXPECT_EQ(Start(0).address, 0u);
    EXPECT_EQ(Start(0).sessionTag, 77);
    EXPECT_EQ(Start(1).address, (uint32_t)INADDR_LOOPBACK);
    EXPECT_EQ(Start(1).port, 4018);
    EXPECT_EQ(Start(1).sessionTag, 9);
    EXPECT_EQ(Start(2).kind, START_SLOT_COMPUTER);
    EXPECT_EQ(Start(2).difficulty, 2);
    EXPECT_EQ(Start(2).peerId, 0);
    EXPECT_EQ(Start(2).address, 0u);
    EXPECT_NE(Start(2).name[0], 0);
    EXPECT_EQ(Start(2).colour, 2);
    EXPECT_EQ(Start(2).allianceGroup, 3);
}

// Player Start L and Initiate Game L at their offsets, and a follower's setup
// from them: the start slot field by field, the map in the multiplayer maps
// folder, a multiplayer mission, its own peer id.
TEST_F(P2PStaging, AFollowerTakesTheStartMessages) {
    StartSlot slot = StartSlot{{'B', 'o'}, 2, START_SLOT_HUMAN, 11, 3, 963, 5, 2, 0, INADDR_LOOPBACK, 4018, 9};
    uint8_t start[P2P_PLAYER_START_SIZE];
    p2p_EncodePlayerStart(1, &slot, start);
    EXPECT_EQ(start[0], 1);
    EXPECT_EQ(start[35], 11);
    EXPECT_EQ(start[38], 963 & 0xFF);
    EXPECT_EQ(start[40], 5);
    EXPECT_EQ(start[46], 4018 & 0xFF);
    EXPECT_EQ(start[48], 9);

    NetGameStart s{};
    snprintf(s.fileName, sizeof s.fileName, "Four Winds.bms");
    s.startSlotCount = 2;
    s.seed = 1234567;
    s.gameSpeed = 100;
    s.expFactor = 1.5f;
    s.flags = PLAYER_SETUP_RECORD;
    uint8_t initiate[P2P_INITIATE_GAME_SIZE];
    p2p_EncodeInitiateGame(&s, 15, initiate);

    P2PData* p = p2p_EditData();
    p->leader = 0;
    p->ownPeerId = 2;
    p->commandDelay = 0;
    p2p_OnPlayerStartData(start);
    p2p_OnInitiateGameData(initiate);
    const MissionSetup& got = *missionsetup_Get();
    EXPECT_EQ(memcmp(&got.startSlots[1], &slot, sizeof slot), 0);
    EXPECT_STREQ(got.fileName, "Four Winds.bms");
    EXPECT_STREQ(got.folder, P2P_MAP_FOLDER);
    EXPECT_EQ(got.missiontype, MISSION_TYPE_MULTIPLAYER);
    EXPECT_EQ(got.localPeerId, 2);
    EXPECT_EQ(got.seed, 1234567u);
    EXPECT_EQ(got.expFactor, 1.5f);
    EXPECT_EQ(got.flags, PLAYER_SETUP_RECORD);
    EXPECT_EQ(p->commandDelay, 15);
    EXPECT_TRUE(p->startLoading);
}

// The map a leader names is used only as a plain ".bms" name.
TEST_F(P2PStaging, OnlyPlainMapNamesStartAGame) {
    const struct {
        const char* name;
        bool starts;
    } cases[] = {
        {"Four Winds.bms", true},
        {"four winds.BMS", true},
        {"../Four Winds.bms", false},
        {"..bms", false},
        {"maps/x.bms", false},
        {"maps\\x.bms", false},
        {"C:x.bms", false},
        {"x.bmp", false},
        {".bms", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reports.Clear();
        *missionsetup_Edit() = MissionSetup{};
        p2p_EditData()->startLoading = 0;
        NetGameStart s{};
        snprintf(s.fileName, sizeof s.fileName, "%s", c.name);
        uint8_t initiate[P2P_INITIATE_GAME_SIZE];
        p2p_EncodeInitiateGame(&s, 15, initiate);
        p2p_OnInitiateGameData(initiate);
        EXPECT_EQ(p2p_GetData()->startLoading != 0, c.starts);
        EXPECT_EQ(missionsetup_Get()->missiontype == MISSION_TYPE_MULTIPLAYER, c.starts);
        EXPECT_EQ(reports.Saw("not started", ERROR_LEVEL_WARNING), !c.starts);
    }
}

// The command delay comes from the leader's datagram; a follower starts only
// on one its lockstep arithmetic can hold.
TEST_F(P2PStaging, OnlyABoundedCommandDelayStartsAGame) {
    const struct {
        uint32_t delay;
        bool starts;
    } cases[] = {
        {0, true},
        {15, true},
        {(uint32_t)P2P_MAX_COMMAND_DELAY, true},
        {(uint32_t)P2P_MAX_COMMAND_DELAY + 1, false},
        {1660944399u, false},
        {0xFFFFFFFFu, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.delay);
        reports.Clear();
        *missionsetup_Edit() = MissionSetup{};
        p2p_EditData()->startLoading = 0;
        p2p_EditData()->commandDelay = 15;
        NetGameStart s{};
        snprintf(s.fileName, sizeof s.fileName, "Four Winds.bms");
        uint8_t initiate[P2P_INITIATE_GAME_SIZE];
        p2p_EncodeInitiateGame(&s, (int32_t)c.delay, initiate);
        p2p_OnInitiateGameData(initiate);
        EXPECT_EQ(p2p_GetData()->startLoading != 0, c.starts);
        EXPECT_EQ(p2p_GetData()->commandDelay, c.starts ? (int32_t)c.delay : 15);
        EXPECT_EQ(reports.Saw("not started", ERROR_LEVEL_WARNING), !c.starts);
    }
}

}  // namespace
