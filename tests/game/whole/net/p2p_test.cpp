/*
 * Checks the peer-to-peer network layer, from the bytes of a datagram header up to whole games
 * between processes. In most tests one machine runs in this process: what it sends goes to
 * Capture, which appends to the shared `sent` list, and what it receives is built with Datagram
 * and pushed through Deliver, which queues and handles it at once. P2PTest brings up window,
 * socket layer and session in that order. The fixtures built on it add a toolkit root for message
 * boxes, or a second peer record so that one process can play both ends of a link. The last tests
 * fork real peers that talk over loopback sockets and answer through their exit codes.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "game/net/dsock.h"
#include "game/net/imports.h"
#include "game/net/p2p.h"
#include "game/net/p2ppacket.h"
#include "game/play/gameframe.h"
#include "game/play/gameloop.h"
#include "game/play/missionend.h"
#include "game/play/player.h"
#include "game/play/session.h"
#include "game/program/main.h"
#include "game/program/mainloop.h"
#include "game/ui/c3.h"
#include "game/ui/rwin.h"
#include "platform/net/winsock.h"
#include "shared/core/byteorder.h"
#include "shared/core/error.h"
#include "shared/core/text.h"
#include "shared/render/materiallist.h"
#include "shared/render/texturemgr.h"
#include "support/child_process.h"
#include "support/demo_texts.h"
#include "support/quiet_errors.h"
#include "support/report_capture.h"
#include "support/temp_folder.h"

namespace {

// The network's transport (null: the game socket).
void SetTransport(NetSendFn send) {
    // The change is made on a copy of the current table, so the other imports keep what the
    // program filled in. A table started from nothing would lose them.
    NetImports t = *netimports_Get();
    t.sendDatagram = send;
    netimports_Set(&t);
}

constexpr uint32_t kLoopback = INADDR_LOOPBACK;

// One datagram as the transport received it: where it was going and all its bytes, header
// included. Tests read the message kind at bytes[5] and the payload from P2P_HEADER_SIZE on.
struct Sent {
    uint32_t address;
    uint16_t port;
    std::vector<uint8_t> bytes;
};
// Shared by the tests in this process and growing until cleared. Tests clear it just before the
// step they measure, because hosting and ticking may send datagrams of their own.
std::vector<Sent> sent;

// Copies the bytes, since the pointer is borrowed for the call alone, and returns 1 so that the
// network layer counts the datagram as sent.
int Capture(uint32_t address, uint16_t port, const uint8_t* data, int length) {
    sent.push_back({address, port, std::vector<uint8_t>(data, data + length)});
    return 1;
}

// What the command queue hands the network for a user's command.
void SendCommand(const PlayerCommand& c) {
    uint8_t wire[PLAYER_WIRE_SIZE];
    player_EncodeWireCommand(&c, wire);
    p2p_SendCommand(wire, PLAYER_WIRE_SIZE);
}

// Passes the socket layer's window message on to dsock_OnSocketMessage. Socket events therefore
// reach the layer when somebody dispatches this window's messages, which PumpMessages does for the
// forked peers.
LRESULT GameProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == DSOCK_MESSAGE) dsock_OnSocketMessage(w, l);
    return DefWindowProc(h, m, w, l);
}

// The window is created without WS_VISIBLE; it exists to receive the socket messages. The result
// of the registration is not looked at here: a failure shows up as a null window, which PeerStart
// turns into exit code 90.
HWND MakeWindow() {
    WNDCLASSEX wc{};
    wc.lpfnWndProc = GameProc;
    wc.lpszClassName = "P2PTest";
    RegisterClassEx(&wc);
    return CreateWindowEx(0, "P2PTest", "", WS_CAPTION, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
}

// Waits up to 1 ms for a message and then empties the queue. The wait also paces the peers' loops:
// 40,000 quiet ticks take roughly 40 seconds, which stays inside the minute WaitExit allows.
void PumpMessages() {
    MSG msg;
    MsgWaitForMultipleObjectsEx(0, nullptr, 1, QS_ALLINPUT, 0);
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
}

// Builds a datagram with a valid header. The length field counts the header too: a ping with its 2
// payload bytes says 14 + 2 = 16. Tests that need a wrong length change bytes 6 and 7 afterwards.
// Packet id and acknowledgement matter for game packets; the other kinds leave them 0.
std::vector<uint8_t> Datagram(int kind, const std::vector<uint8_t>& payload, uint16_t tag = 0, uint16_t id = 0,
                              uint16_t ack = 0) {
    std::vector<uint8_t> d(P2P_HEADER_SIZE + payload.size());
    P2PHeader h{P2P_MAGIC, P2P_PROTOCOL, (uint8_t)kind, (uint16_t)d.size(), tag, id, ack};
    p2p_EncodeHeader(&h, d.data());
    std::copy(payload.begin(), payload.end(), d.begin() + P2P_HEADER_SIZE);
    return d;
}

// Stands in for the socket: the datagram is queued and the receive handler run, so its effects are
// there on return. A failing ASSERT leaves this helper alone, and the calling test goes on.
void Deliver(uint32_t address, uint16_t port, const std::vector<uint8_t>& d) {
    ASSERT_EQ(p2p_CacheDatagram(address, port, d.data(), (int)d.size()), 1);
    server_IPRecvCB();
}

// The request's fixed 53 bytes: one leading byte, a 32-byte name at 1, a 16-byte password at 33
// and the data checksum at 49. The buffer starts zeroed and the copies stop at 31 and 15
// characters, so both texts stay terminated. A nonzero `first` makes a request the leader refuses
// as bad.
std::vector<uint8_t> JoinRequest(const char* name, const char* password, uint32_t checksum, uint8_t first = 0) {
    std::vector<uint8_t> p(P2P_JOIN_REQUEST_SIZE, 0);
    p[0] = first;
    strncpy((char*)&p[1], name, 31);
    strncpy((char*)&p[33], password, 15);
    byteorder_PutU32(&p[49], checksum);
    return p;
}

// Teams are numbered from 1 and entry 0 stays zero. Map(3) fills teams 1 to 3 with (10, 20), (20,
// 40) and (30, 60); the number of filled teams is what a hosted game later reports as its slots.
P2PMapEntry Map(int teams) {
    P2PMapEntry m{};
    snprintf(m.name, sizeof m.name, "Twin Rivers");
    m.value = 77;
    for (int j = 1; j <= teams; j++) m.teams[j] = {1, 10 * j, 20 * j};
    return m;
}

// One machine in this process: a window, the socket layer and a session.
class P2PTest : public ::testing::Test {
protected:
    testsupport::ReportCapture reports{ERRF_SHOW_LEVEL1 | ERRF_SHOW_LEVEL2, "/dev/null", "test"};
    // Kept so that a test can shut the socket layer down and start it again on the same window.
    HWND window = nullptr;
    void SetUp() override {
        main_FillImports();  // the program fills what the network asks of the interface and the missions
        sent.clear();
        window = MakeWindow();
        // Has to come before p2p_StartSession, which opens the game socket and returns 0 when the
        // socket layer is not running.
        ASSERT_EQ(dsock_Init(window), 1);
        gameloop_SetState(MAIN_STATE_FRONTEND);
        gameframe_Set(0);
        player_ClearCommands();
        ASSERT_EQ(p2p_Init(), 1);
        // Keeps the discovery queries on this machine instead of sending them out to the local
        // network.
        p2p_SetDiscoveryTargets("127.0.0.1");
        ASSERT_EQ(p2p_StartSession(1), 1);
        // Comes after main_FillImports because SetTransport edits the table that call fills. From
        // here on sent datagrams land in `sent` and not on a socket.
        SetTransport(Capture);
    }
    // Takes things down in the reverse of their dependence: the session before the socket layer
    // that holds its socket, and that layer before the windows its messages arrive through. State
    // and commands are process-wide, so they are cleared for the next test.
    void TearDown() override {
        SetTransport(nullptr);
        p2p_Shutdown();
        dsock_Shutdown();
        winuser_Shutdown();
        gameloop_SetState(0);
        player_ClearCommands();
    }
    // An empty password hosts an open game. The 30 and the 5 come back in bytes 36 and 37 of a
    // ping reply, so a change here has to be made in that test as well.
    void Host(int teams = 4, const char* password = "") {
        P2PMapEntry map = Map(teams);
        ASSERT_EQ(p2p_HostGame("Friday", password, &map, "Alda", 1, 30, 5), 1);
    }
    // The refusal code in the last datagram sent, or -1 when none was sent.
    int LastRefusal() {
        if (sent.empty()) return -1;
        P2PHeader h;
        p2p_DecodeHeader(sent.back().bytes.data(), &h);
        if (h.kind != P2P_MSG_JOIN_REFUSAL) return -1;
        return sent.back().bytes[P2P_HEADER_SIZE];
    }
};

// The literal bytes pin the wire format; encoding and decoding alone would still agree if both
// were wrong in the same way. Fields are little-endian, and the values have unequal bytes so that
// a swap shows: length 0x0123 must appear as 0x23, 0x01.
TEST(P2PHeader, EncodesAndDecodesByteForByte) {
    P2PHeader h{P2P_MAGIC, P2P_PROTOCOL, P2P_MSG_GAME_PACKET, 0x0123, 0xBEEF, 0xFFFF, 0x0102};
    uint8_t bytes[P2P_HEADER_SIZE];
    p2p_EncodeHeader(&h, bytes);
    const uint8_t expected[P2P_HEADER_SIZE] = {0x01, 0x55, 0x72, 0x4F, 35,   10,   0x23,
                                               0x01, 0xEF, 0xBE, 0xFF, 0xFF, 0x02, 0x01};
    EXPECT_EQ(0, memcmp(bytes, expected, sizeof bytes));
    P2PHeader back;
    p2p_DecodeHeader(bytes, &back);
    EXPECT_EQ(back.magic, P2P_MAGIC);
    EXPECT_EQ(back.protocol, 35);
    EXPECT_EQ(back.kind, 10);
    EXPECT_EQ(back.length, 0x0123);
    EXPECT_EQ(back.tag, 0xBEEF);
    EXPECT_EQ(back.packetId, 0xFFFF);
    EXPECT_EQ(back.ackId, 0x0102);
}

// The program answers a lost host with the disconnect popup (kind 5).
TEST(P2PProgram, ALostHostShowsTheDisconnectPopup) {
    main_FillImports();
    EXPECT_EQ(netimports_Get()->hostLost, &main_ShowDisconnectPopup);
    // No fixture cleans up after this test, so the filled imports are emptied by hand. The popup
    // is then called directly, not through the import table.
    main_EmptyImports();
    missionend_SetHooks(nullptr);  // no interface: the popup is only described
    // The counter may hold popups of earlier tests in the same process, so the check is on the
    // difference and not on the value.
    int before = missionend_GetData()->popupCount;
    main_ShowDisconnectPopup();
    EXPECT_EQ(missionend_GetData()->lastKind, MISSIONEND_HOST_LOST);
    EXPECT_EQ(missionend_GetData()->popupCount, before + 1);
}

TEST_F(P2PTest, SessionUsesTheFirstFreeGamePort) {
    // Only the range is checked, because another process on the machine may hold the first port
    // and push the session to a later one.
    int port = p2p_GetData()->localPort;
    EXPECT_GE(port, P2P_FIRST_PORT);
    EXPECT_LT(port, P2P_FIRST_PORT + P2P_PORT_COUNT);
}

TEST_F(P2PTest, WithEveryPortTakenNetworkedPlayIsUnavailable) {
    // The fixture's own session holds one of the ports; it has to let go before the loop can take
    // them.
    p2p_EndSession();
    std::vector<int> held;
    for (int i = 0; i < P2P_PORT_COUNT; i++) {
        SocketDesc d{DSOCK_TYPE_UDP, (uint16_t)(P2P_FIRST_PORT + i), nullptr};
        int h = dsock_Open(&d);
        // A zero handle means that the port could not be opened. If somebody else already holds
        // it, it is just as unavailable to the session, so the test goes on without it.
        if (h) held.push_back(h);
    }
    EXPECT_EQ(p2p_StartSession(1), 0);
    EXPECT_EQ(p2p_GetStats()->unavailable, 1);
    EXPECT_EQ(reports.Last(), "p2p_StartSession(): Unable to open socket");
    EXPECT_FALSE(p2p_IsSessionActive());
    for (int h : held) dsock_Close(h);
    // Being unavailable does not stick: with the ports free again, the same call succeeds.
    EXPECT_EQ(p2p_StartSession(1), 1);
}

// The socket layer failed to start (dsock_Init refused): a session cannot
// start, which is a warning, never the end of the program.
TEST_F(P2PTest, WithoutTheSocketLayerNetworkedPlayIsUnavailable) {
    p2p_EndSession();
    dsock_Shutdown();
    // Drops what was reported up to here, so that the severity checks below judge the failed start
    // alone.
    reports.Forget();
    EXPECT_EQ(p2p_StartSession(1), 0);
    EXPECT_EQ(p2p_GetStats()->unavailable, 1);
    EXPECT_FALSE(p2p_IsSessionActive());
    EXPECT_TRUE(reports.Saw("p2p_StartSession(): Unable to open socket", ERROR_LEVEL_WARNING)) << reports.Text();
    EXPECT_FALSE(reports.SawAnyAtOrBelow(ERROR_LEVEL_ERROR)) << reports.Text();
    EXPECT_EQ(reports.QuitCalls(), 0);
    // Brings the layer back on the same window, which shows that a later start can succeed and
    // leaves the running state TearDown expects to take apart.
    ASSERT_EQ(dsock_Init(window), 1);
    EXPECT_EQ(p2p_StartSession(1), 1);
}

TEST_F(P2PTest, DiscoveryQueryIsAnsweredWithGameInfo) {
    Host(4, "secret");
    // The tag 0x55 must come back in the answer's header, and the answer must go to port 5000, the
    // port the query came from.
    Deliver(kLoopback, 5000, Datagram(P2P_MSG_DISCOVERY, {}, 0x55));
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<uint8_t>& d = sent[0].bytes;
    ASSERT_EQ(d.size(), (size_t)(P2P_HEADER_SIZE + P2P_GAME_INFO_SIZE));
    P2PHeader h;
    p2p_DecodeHeader(d.data(), &h);
    EXPECT_EQ(h.kind, P2P_MSG_GAME_INFO);
    EXPECT_EQ(h.tag, 0x55);
    // Game info starts with three 32-byte texts at 0, 32 and 64, followed by single bytes at 96 to
    // 98. The 32-bit value at 99 is not aligned, so it is read byte by byte. Byte 98 is 4, the
    // teams of the map that Host(4) made.
    const uint8_t* info = d.data() + P2P_HEADER_SIZE;
    EXPECT_STREQ((const char*)info, "Friday");
    EXPECT_STREQ((const char*)info + 32, "Twin Rivers");
    EXPECT_STREQ((const char*)info + 64, "Alda");
    EXPECT_EQ(info[96], 1);
    EXPECT_EQ(info[97], 1);
    EXPECT_EQ(info[98], 4);
    EXPECT_EQ(byteorder_GetU32(info + 99), 0u);
    EXPECT_EQ(sent[0].port, 5000);

    // Not in the front end, or not leading: no answer.
    sent.clear();
    gameloop_SetState(MAIN_STATE_MISSION);
    Deliver(kLoopback, 5000, Datagram(P2P_MSG_DISCOVERY, {}));
    EXPECT_TRUE(sent.empty());
}

// A leader in the front end answers pings on a local network and online
// alike: an online browser learns the game's map only from the reply.
TEST_F(P2PTest, PingIsAnsweredWithThePingReplyFields) {
    const struct {
        const char* what;
        int mode;
        int state;
        bool leading;
        bool answered;
    } cases[] = {
        {"local network", 1, MAIN_STATE_FRONTEND, true, 1},
        {"online", 2, MAIN_STATE_FRONTEND, true, 1},
        {"online, in a mission", 2, MAIN_STATE_MISSION, true, false},
        {"online, not leading", 2, MAIN_STATE_FRONTEND, false, 0},
        {"local network, not leading", 1, MAIN_STATE_FRONTEND, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Writes the mode straight into the session record, so that the online cases need no
        // online session.
        p2p_EditData()->sessionMode = c.mode;
        if (c.leading) Host(3, "");
        // In the cases that do not lead, the game hosted by an earlier case is still in the record
        // and this flag alone is cleared. The missing answer can then come from nothing but the
        // flag.
        p2p_EditData()->leader = c.leading;
        gameloop_SetState(c.state);
        // Hosting may send something itself; clearing here leaves in `sent` what the ping caused.
        sent.clear();
        Deliver(kLoopback, 5001, Datagram(P2P_MSG_PING, {0x34, 0x12}));
        gameloop_SetState(MAIN_STATE_FRONTEND);
        EXPECT_EQ(sent.size(), c.answered ? 1u : 0u);
    }
    p2p_EditData()->sessionMode = 1;
    Host(3, "");
    sent.clear();
    // The two payload bytes are the ping id 0x1234, low byte first. The reply repeats it at offset
    // 38, which lets the browser match a reply to its ping.
    Deliver(kLoopback, 5001, Datagram(P2P_MSG_PING, {0x34, 0x12}));
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<uint8_t>& d = sent[0].bytes;
    ASSERT_EQ(d.size(), (size_t)(P2P_HEADER_SIZE + P2P_PING_REPLY_SIZE));
    // Byte 33 holds the 3 teams of the hosted map, and the 32-bit value at 40 is the 77 that Map
    // stores. It is the last field, so a complete reply has 44 bytes.
    const uint8_t* r = d.data() + P2P_HEADER_SIZE;
    EXPECT_EQ(d[5], P2P_MSG_PING_REPLY);
    EXPECT_STREQ((const char*)r, "Twin Rivers");
    EXPECT_EQ(r[32], 1);
    EXPECT_EQ(r[33], 3);
    EXPECT_EQ(r[34], 0);
    EXPECT_EQ(r[35], 1);
    EXPECT_EQ(r[36], 30);
    EXPECT_EQ(r[37], 5);
    EXPECT_EQ(byteorder_GetU16(r + 38), 0x1234);
    EXPECT_EQ(byteorder_GetU32(r + 40), 77u);
}

TEST_F(P2PTest, BrowsingListsGamesPingsThemAndForgetsSilentOnes) {
    p2p_StartBrowsing(nullptr);
    std::vector<uint8_t> info(P2P_GAME_INFO_SIZE, 0);
    // All 32 bytes are filled, so the listed name must come out as 31 characters: the last place
    // is given up for the terminator.
    memset(info.data(), 'G', 32);  // a name with no terminator
    strcpy((char*)&info[64], "Host");
    info[97] = 2;
    info[98] = 8;
    Deliver(kLoopback, 4020, Datagram(P2P_MSG_GAME_INFO, info));
    // A reference into the live table, so the checks below see the entry change. An address of 0
    // marks a free entry, which is how its removal is noticed at the end.
    const GameListEntry& e = p2p_GetData()->gameList[0];
    ASSERT_EQ(e.address, kLoopback);
    EXPECT_EQ(strlen(e.gameName), 31u);
    EXPECT_EQ(e.slots, 8);
    // The first tick pings at once.
    p2p_Update();
    bool pinged = false;
    for (const Sent& s : sent) pinged |= s.bytes[5] == P2P_MSG_PING && s.port == 4020;
    ASSERT_TRUE(pinged);
    // A stale ping id is ignored; the matching one is measured once.
    std::vector<uint8_t> reply(P2P_PING_REPLY_SIZE, 0);
    // One more than the id that was sent, as a reply to another ping would carry. It must leave
    // the round trip at 0, which stands for not measured.
    byteorder_PutU16(&reply[38], (uint32_t)(e.pingId + 1));
    Deliver(kLoopback, 4020, Datagram(P2P_MSG_PING_REPLY, reply));
    EXPECT_EQ(e.roundTrip, 0);
    byteorder_PutU16(&reply[38], (uint32_t)e.pingId);
    reply[33] = 9;
    Deliver(kLoopback, 4020, Datagram(P2P_MSG_PING_REPLY, reply));
    // The reply arrives before another tick has passed and still measures 1. A measured entry can
    // thus be told from an unmeasured one, and FollowerBody waits for a value above 0.
    EXPECT_EQ(e.roundTrip, 1);
    // The ping reply's 9 replaces the 8 from the game info: the later message wins.
    EXPECT_EQ(e.slots, 9);
    // Discovery goes to the loopback targets only; the game ages out after its fourth silent round.
    sent.clear();
    // With the single tick above this makes 399 ticks. Three discovery rounds go out in that time,
    // each with one query for every game port, and the entry survives. The 400th tick, below,
    // removes it.
    for (int i = 0; i < 398; i++) p2p_Update();
    EXPECT_EQ(e.address, kLoopback);
    for (const Sent& s : sent) EXPECT_EQ(s.address, kLoopback);
    int queries = 0;
    for (const Sent& s : sent) queries += s.bytes[5] == P2P_MSG_DISCOVERY;
    EXPECT_EQ(queries, 3 * P2P_PORT_COUNT);
    p2p_Update();
    EXPECT_EQ(e.address, 0u);
}

// One request and the answer it must get. The rows run in order against one hosted game, so what
// an accepted row changes is still there for the rows after it.
struct JoinCase {
    const char* what;
    int state;
    // Added to the real data checksum, so 0 matches on whatever data the test runs with and 1 does
    // not.
    uint32_t checksumDelta;
    uint8_t first;
    const char* name;
    const char* password;
    int code;  // -1: accepted
};

TEST_F(P2PTest, JoinRequestsAreCheckedInOrder) {
    // The first three rows are wrong in several ways at once, and the code they get shows which
    // check comes first. The first row fails on state, checksum, leading byte, password and name,
    // yet the answer must be the front-end refusal. Reordering the checks in the leader breaks
    // these rows.
    const JoinCase cases[] = {
        {"not in front end, wrong everything", MAIN_STATE_MISSION, 1, 1, "open", "x", P2P_REFUSE_NOT_IN_FRONTEND},
        {"checksum before first byte", MAIN_STATE_FRONTEND, 1, 1, "open", "x", P2P_REFUSE_CHECKSUM},
        {"first byte before password", MAIN_STATE_FRONTEND, 0, 1, "Bo", "x", P2P_REFUSE_BAD_REQUEST},
        {"wrong password", MAIN_STATE_FRONTEND, 0, 0, "Bo", "wrong", P2P_REFUSE_PASSWORD},
        {"name taken, any case", MAIN_STATE_FRONTEND, 0, 0, "ALDA", "Secret", P2P_REFUSE_NAME_TAKEN},
        {"reserved open", MAIN_STATE_FRONTEND, 0, 0, "open", "SECRET", P2P_REFUSE_NAME_RESERVED},
        {"reserved Closed", MAIN_STATE_FRONTEND, 0, 0, "cLoSeD", "secret", P2P_REFUSE_NAME_RESERVED},
        {"reserved empty text", MAIN_STATE_FRONTEND, 0, 0, "Empty", "secret", P2P_REFUSE_NAME_RESERVED},
        {"empty name", MAIN_STATE_FRONTEND, 0, 0, "", "secret", P2P_REFUSE_NAME_RESERVED},
        {"password in other case", MAIN_STATE_FRONTEND, 0, 0, "Bo", "SeCrEt", -1},
        {"no free slot", MAIN_STATE_FRONTEND, 0, 0, "Cy", "secret", P2P_REFUSE_FULL},
    };
    // Two slots leave one place beside the leader. Bo takes it in the accepted row, which is what
    // makes the last row, Cy, find the game full.
    Host(2, "secret");
    // Every request comes from a new port and so from a new machine. From a port that had already
    // joined, a request would be ignored as a repeat.
    uint16_t port = 6000;
    for (const JoinCase& c : cases) {
        SCOPED_TRACE(c.what);
        sent.clear();
        gameloop_SetState(c.state);
        Deliver(kLoopback, port,
                Datagram(P2P_MSG_JOIN_REQUEST,
                         JoinRequest(c.name, c.password, gameloop_GetDataChecksum() + c.checksumDelta, c.first), 7));
        if (c.code < 0) {
            // Acceptance sends nothing at once: the logon acknowledgement is queued for the peer's
            // next game packet. A refusal goes out immediately.
            EXPECT_TRUE(sent.empty());
            EXPECT_EQ(p2p_GetData()->peerCount, 1);
            EXPECT_EQ(p2p_GetData()->lobbySlots[1].state, 1);
            EXPECT_STREQ(p2p_GetData()->lobbySlots[1].name, "Bo");
        } else {
            EXPECT_EQ(LastRefusal(), c.code);
            P2PHeader h;
            p2p_DecodeHeader(sent.back().bytes.data(), &h);
            EXPECT_EQ(h.tag, 7);
            EXPECT_EQ(sent.back().port, port);
        }
        port++;
    }
}

TEST_F(P2PTest, AcceptedJoinGetsLogonAckAndRepeatsAreIgnored) {
    Host(3, "");
    // The same datagram is delivered twice, as when a joining machine asks again before it has
    // heard back. The second one must add no peer, use up no peer id and queue no second
    // acknowledgement.
    auto request = Datagram(P2P_MSG_JOIN_REQUEST, JoinRequest("Bo", "", gameloop_GetDataChecksum()));
    Deliver(kLoopback, 6100, request);
    Deliver(kLoopback, 6100, request);
    P2PData* p = p2p_EditData();
    EXPECT_EQ(p->peerCount, 1);
    P2PClient& peer = p->peers[0];
    EXPECT_EQ(peer.peerId, 2);
    EXPECT_EQ(p->nextPeerId, 3);
    EXPECT_EQ(p->lobbySlots[1].peerId, 2);
    ASSERT_EQ(peer.splistCount, 1);
    EXPECT_EQ(peer.splist[0].type, SP_LOGON_ACK_L);
    // Skips the subpacket's type byte and its 2-byte tag. The four bytes after them are the new
    // peer's id 2, its lobby slot 1, the slot count 3 and the leader's own id 1.
    const uint8_t* ack = peer.splist[0].bytes + 3;
    EXPECT_EQ(ack[0], 2);
    EXPECT_EQ(ack[1], 1);
    EXPECT_EQ(ack[2], 3);
    EXPECT_EQ(ack[3], 1);
    EXPECT_TRUE(sent.empty());
    // Its game packet goes out on its tick and carries the acknowledgement request.
    for (int i = 0; i < 10; i++) p2p_Update();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().bytes[5], P2P_MSG_GAME_PACKET);
    EXPECT_EQ(sent.back().port, 6100);
    // The password never appears in any report.
    for (const testsupport::SeenReport& r : reports.Reports()) EXPECT_EQ(r.message.find("secret"), std::string::npos);
}

// A join request of this build carries its feature bits in one byte more;
// one of an earlier build (53 bytes) has none, and bits this build does not
// know are not kept.
TEST_F(P2PTest, AJoinRequestsFeaturesByteIsKeptWithThePeer) {
    struct Case {
        const char* what;
        int extra;  // the features byte; -1 none
        int32_t features;
    } cases[] = {
        {"an earlier build's request", -1, 0},
        {"full-state records", P2P_FEATURE_FULL_STATE, P2P_FEATURE_FULL_STATE},
        {"bits of a later build", 0xFF, P2P_FEATURES},
    };
    uint16_t port = 6200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case ends its session so that the next starts with an empty peer table. The first
        // case finds the fixture's session still running.
        if (!p2p_IsSessionActive()) {
            ASSERT_EQ(p2p_StartSession(1), 1);
        }
        Host(3, "");
        std::vector<uint8_t> payload = JoinRequest("Bo", "", gameloop_GetDataChecksum());
        // The features byte is optional and sits behind the fixed 53 bytes, so leaving it out
        // yields exactly the earlier build's request.
        if (c.extra >= 0) payload.push_back((uint8_t)c.extra);
        Deliver(kLoopback, port++, Datagram(P2P_MSG_JOIN_REQUEST, payload));
        ASSERT_EQ(p2p_GetData()->peerCount, 1);
        // For 0xFF the peer keeps just the bits in P2P_FEATURES, the unknown ones being masked
        // away.
        EXPECT_EQ(p2p_GetData()->peers[0].features, c.features);
        p2p_EndSession();
    }
    // This build's own request carries the byte.
    sent.clear();
    ASSERT_EQ(p2p_StartSession(0), 1);
    p2p_SetJoinTarget(kLoopback, 6300, "Bo", "");
    // Enough ticks for the joining machine to send its request by itself; nothing is delivered in
    // this part.
    for (int i = 0; i < 100; i++) p2p_Update();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().bytes.size(), (size_t)(P2P_HEADER_SIZE + P2P_JOIN_FEATURES_AT + 1));
    EXPECT_EQ(sent.back().bytes.back(), P2P_FEATURES);
}

TEST_F(P2PTest, BadDatagramsAreDroppedAndNeverReadPast) {
    Host(2, "");
    struct Bad {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // The payloads here stop short of what their kind needs: a ping carries one of its two id
    // bytes, a ping reply 43 of its 44 bytes. The headers are correct, so it is the check of the
    // payload size that has to reject them.
    auto joinShort = Datagram(P2P_MSG_JOIN_REQUEST, std::vector<uint8_t>(10, 0));
    auto pingShort = Datagram(P2P_MSG_PING, {1});
    auto infoShort = Datagram(P2P_MSG_GAME_INFO, std::vector<uint8_t>(50, 'x'));
    auto refusalEmpty = Datagram(P2P_MSG_JOIN_REFUSAL, {});
    auto replyShort = Datagram(P2P_MSG_PING_REPLY, std::vector<uint8_t>(43, 0));
    // The last entry is shorter than a header, so not even its kind can be read.
    const Bad bads[] = {{"join", joinShort},       {"ping", pingShort},   {"info", infoShort},
                        {"refusal", refusalEmpty}, {"reply", replyShort}, {"tiny", {0x01, 0x55}}};
    for (const Bad& b : bads) {
        SCOPED_TRACE(b.what);
        sent.clear();
        Deliver(kLoopback, 6200, b.bytes);
        EXPECT_TRUE(sent.empty());
    }
    EXPECT_EQ(p2p_GetStats()->badDatagrams, 6);
    EXPECT_EQ(p2p_GetData()->peerCount, 0);

    // A length that disagrees with what arrived stops the tick's handling; the rest waits.
    auto wrong = Datagram(P2P_MSG_DISCOVERY, {});
    // Byte 6 is the low byte of the length field. The datagram has 14 bytes and now claims 99.
    wrong[6] = 99;
    auto query = Datagram(P2P_MSG_DISCOVERY, {});
    // Both are queued before the handler runs. The first call uses up the wrong datagram and
    // stops; the second call finds the query still waiting and answers it.
    p2p_CacheDatagram(kLoopback, 6201, wrong.data(), (int)wrong.size());
    p2p_CacheDatagram(kLoopback, 6202, query.data(), (int)query.size());
    sent.clear();
    server_IPRecvCB();
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(reports.Last(), "server_IPRecvCB(): datalen not correct");
    server_IPRecvCB();
    EXPECT_EQ(sent.size(), 1u);

    // One sender's wrong lengths are reported once a minute, another's at once.
    auto wrongFrom = [&](uint16_t port) {
        p2p_CacheDatagram(kLoopback, port, wrong.data(), (int)wrong.size());
        server_IPRecvCB();
        return reports.Count("datalen not correct");
    };
    int said = reports.Count("datalen not correct");
    // Port 6201 has already been reported above, so five more datagrams from it add nothing, while
    // the first from 6204 is reported at once.
    for (int i = 0; i < 5; i++) EXPECT_EQ(wrongFrom(6201), said);
    EXPECT_EQ(wrongFrom(6204), said + 1);
    // Moves the clock on by the minute instead of waiting for it: 6,000 ticks, at 100 a second.
    p2p_EditData()->ticks += 6000;
    EXPECT_EQ(wrongFrom(6201), said + 2);

    // A game packet longer than a game packet may be is dropped.
    Deliver(kLoopback, 6203, Datagram(P2P_MSG_GAME_PACKET, std::vector<uint8_t>(P2P_MAX_GAME_PACKET + 1, 0)));
    // One above the 6 counted earlier. The datagrams with a wrong length in between were reported
    // but do not go into this counter.
    EXPECT_EQ(p2p_GetStats()->badDatagrams, 7);
}

TEST_F(P2PTest, WhileJoiningOnlyTheJoinedMachineBecomesTheLeader) {
    p2p_SetJoinTarget(kLoopback, 4017, "Bo", "pw");
    // A second call while a join is under way returns 1 but changes nothing: the leader accepted
    // further down is the one at 4017, not 4018.
    EXPECT_EQ(p2p_SetJoinTarget(kLoopback, 4018, "Bo", ""), 1);
    // Type, tag 1 in two bytes, own peer id 3, lobby slot 99, slot count 200 and the leader's peer
    // id 1. Slot and count are both out of range: the slot must fall back to 0 and the count be
    // cut to P2P_LOBBY_SLOTS, as both are used with a fixed table.
    uint8_t logon[1 + 2 + 4] = {SP_LOGON_ACK_L, 1, 0, 3, 99, 200, 1};  // slot index past the table
    std::vector<uint8_t> payload(logon, logon + sizeof logon);
    Deliver(kLoopback, 4999, Datagram(P2P_MSG_GAME_PACKET, payload, 0, 1, 0));
    EXPECT_FALSE(p2p_GetData()->leaderLink.active);
    EXPECT_EQ(p2p_GetStats()->foreignPackets, 1);
    // A refusal from elsewhere is ignored too.
    Deliver(kLoopback, 4999, Datagram(P2P_MSG_JOIN_REFUSAL, {1}));
    // -1 means that no refusal has been taken. The datagram from port 4999 must not end the join
    // that is still waiting on 4017.
    EXPECT_EQ(p2p_GetStats()->lastRefusal, -1);
    Deliver(kLoopback, 4017, Datagram(P2P_MSG_GAME_PACKET, payload, 0, 1, 0));
    const P2PData* p = p2p_GetData();
    ASSERT_TRUE(p->leaderLink.active);
    EXPECT_EQ(p->ownPeerId, 3);
    EXPECT_EQ(p->ownLobbySlot, 0);  // 99 is past the slots
    EXPECT_EQ(p->lobbySlotCount, P2P_LOBBY_SLOTS);
    EXPECT_EQ(p->leaderLink.peerId, 1);
    EXPECT_EQ(p->joining, 0);
    EXPECT_EQ(p->leaderLink.lastRecvId, 1);
}

TEST_F(P2PTest, JoinRefusalCodesReachTheJoiningMachine) {
    for (int code : {1, 4, 5, 6, 7, 8, 9, 42}) {
        SCOPED_TRACE(code);
        // Set again for each code, because a refusal ends the join and a further one would then be
        // ignored.
        p2p_SetJoinTarget(kLoopback, 4017, "Bo", "");
        Deliver(kLoopback, 4017, Datagram(P2P_MSG_JOIN_REFUSAL, {(uint8_t)code}));
        EXPECT_EQ(p2p_GetStats()->lastRefusal, code);
        EXPECT_NE(p2p_GetStats()->refusalText[0], 0);
        EXPECT_EQ(p2p_GetData()->joining, 0);
    }
    // 42 is the last code of the list and has no text of its own, so the message has to carry the
    // number.
    EXPECT_NE(std::string(p2p_GetStats()->refusalText).find("42"), std::string::npos);
}

// The joining machine with a toolkit root and the demo data's texts: a
// refusal shows its text in a message box.
class P2PRefusalBoxTest : public P2PTest {
protected:
    void SetUp() override {
        main_FillImports();  // the program fills what the network asks of the interface and the missions
        P2PTest::SetUp();
        ASSERT_TRUE(testsupport::LoadDemoTexts());
        texturemgr_Init(nullptr);
        materiallist_Init(nullptr);
        // The toolkit and a root window are needed before a refusal arrives, because the message
        // box is opened below the root.
        ASSERT_EQ(rwin_Init(), 1);
        RWinDesc root = {};
        ASSERT_EQ(rwin_CreateMainWindow(nullptr, &root), 1);
    }
    void TearDown() override {
        // TearDown also runs when SetUp stopped at a failed ASSERT, and the toolkit may not have
        // been started then.
        if (rwin_GetData()) rwin_Shutdown();
        materiallist_Shutdown();
        texturemgr_Shutdown();
        text_Shutdown();
        P2PTest::TearDown();
    }
};

TEST_F(P2PRefusalBoxTest, ARefusalOpensAMessageBoxWithTheTextOfItsCode) {
    struct Case {
        int code;
        const char* text;
    };
    // Codes 6 and 7 share one text. 42 and 255 have no text of their own and show their number,
    // 255 being the largest code the one-byte field can hold.
    const Case cases[] = {
        {0, "Unable to join the game."},
        {1, "Wrong password."},
        {4, "The game is full."},
        {5, "The game has already started."},
        {6, "That name is already taken."},
        {7, "That name is already taken."},
        {8, "Your version does not match the host's."},
        {9, "Your game data differs from the host's."},
        {42, "Unable to join the game (error 42)."},
        {255, "Unable to join the game (error 255)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        p2p_SetJoinTarget(kLoopback, 4017, "Bo", "");
        Deliver(kLoopback, 4017, Datagram(P2P_MSG_JOIN_REFUSAL, {(uint8_t)c.code}));
        EXPECT_STREQ(p2p_GetStats()->refusalText, c.text);
        RWin* box = rwin_FindWindowByGlobalID(RWIN_MESSAGEBOX_GLOBAL_ID);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->kind, RWIN_KIND_MESSAGEBOX);
        EXPECT_STREQ(box->text, c.text);
        EXPECT_STREQ(box->caption, "");
        ASSERT_NE(box->parent, nullptr);
        // The window found by its global id is the inner box: it sits in an outer window, and that
        // one sits in the root.
        EXPECT_EQ(box->parent->parent, rwin_GetRootWindow());
        // Button set 1: one button answering 1000, which closes the box.
        RWin* ok = rwin_GetChildByID(box, 1000);
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(ok->kind, RWIN_KIND_BUTTON);
        EXPECT_EQ(box->childCount, 2);  // the inner box and the button
        // A click is a press followed by a release on the same button; the box is gone as soon as
        // the second message returns.
        rwin_SendMessage(ok, RWM_LBUTTONDOWN, 0, 0);
        rwin_SendMessage(ok, RWM_LBUTTONUP, 0, 0);
        EXPECT_EQ(rwin_FindWindowByGlobalID(RWIN_MESSAGEBOX_GLOBAL_ID), nullptr);
        // Only the root is left, so the outer window went together with the inner box. A leftover
        // would also upset the next case, which looks for its box by the same global id.
        EXPECT_EQ(rwin_GetWindowCount(), 1);
    }
}

TEST_F(P2PRefusalBoxTest, ARefusalFromAnotherMachineOpensNoBox) {
    p2p_SetJoinTarget(kLoopback, 4017, "Bo", "");
    Deliver(kLoopback, 4999, Datagram(P2P_MSG_JOIN_REFUSAL, {1}));
    // The one window is the root.
    EXPECT_EQ(rwin_GetWindowCount(), 1);
    // After this even the right address and port must be ignored, which shows that it is the
    // pending join, and not the sender alone, that lets a refusal through.
    p2p_ClearJoinTarget();
    Deliver(kLoopback, 4017, Datagram(P2P_MSG_JOIN_REFUSAL, {1}));  // not joining any more
    EXPECT_EQ(rwin_GetWindowCount(), 1);
}

// --- Game packets between a leader link in this process and a sender record ---

class P2PPacketTest : public P2PTest {
protected:
    P2PClient* sender = nullptr;  // the leader's record for this machine, kept here
    // Datagrams delivered from this port are taken as the leader's, because leaderLink holds the
    // same address and port.
    static constexpr uint16_t kLeaderPort = 4900;
    void SetUp() override {
        main_FillImports();  // the program fills what the network asks of the interface and the missions
        P2PTest::SetUp();
        // A record outside the session's own tables. Sending from it produces the leader's packets
        // while leaderLink receives them, so one process plays both ends without the two sharing
        // any ids or lists.
        sender = new P2PClient{};
        sender->active = 1;
        // Packet ids start at 1, since 0 in an acknowledgement field stands for none.
        sender->nextSendId = 1;
        sender->address = kLoopback;
        sender->port = 7000;
        // The link is marked as joined by hand, which saves every packet test the exchange of join
        // request and logon.
        P2PClient& link = p2p_EditData()->leaderLink;
        link.active = 1;
        link.address = kLoopback;
        link.port = kLeaderPort;
        link.nextSendId = 1;
    }
    void TearDown() override {
        delete sender;
        P2PTest::TearDown();
    }
    // Queues a reliable subpacket on the sender's record without sending it. The value is what
    // Received later reports, so tests number their commands with it.
    void QueueCommand(int value, int team = 2) {
        PlayerCommand c{};
        c.frame = 50;
        c.team = team;
        c.kind = PLAYER_CMD_MOVETO;
        c.value = value;
        uint8_t data[PLAYER_WIRE_SIZE];
        player_EncodeWireCommand(&c, data);
        ASSERT_GT(p2p_AddSubPacket(SP_COMMAND, sender, data, 0), 0);
    }
    // Builds the sender's next packet and returns it undelivered, so that a test can lose, delay
    // or repeat it. Each call takes a new packet id and packs the commands not yet acknowledged
    // once more.
    std::vector<uint8_t> SendFromLeader() {
        sent.clear();
        p2p_SendGamePacket(sender);
        EXPECT_EQ(sent.size(), 1u);
        return sent.empty() ? std::vector<uint8_t>() : sent[0].bytes;
    }
    std::vector<int> Received() {
        std::vector<int> values;
        for (int i = 0; i < player_GetCommandCount(); i++) values.push_back(player_GetCommand(i)->value);
        return values;
    }
};

TEST_F(P2PPacketTest, ReliableSubpacketIsHandledOnceEvenWhenItsFirstPacketsAreLost) {
    QueueCommand(1);
    SendFromLeader();  // lost
    SendFromLeader();  // lost
    // The command was queued once but travels in packets 1, 2 and 3, because nothing acknowledged
    // it. Only the third arrives, which is why the last received id must be 3.
    auto third = SendFromLeader();
    Deliver(kLoopback, kLeaderPort, third);
    EXPECT_EQ(Received(), std::vector<int>({1}));
    Deliver(kLoopback, kLeaderPort, third);  // the same packet again
    EXPECT_EQ(Received(), std::vector<int>({1}));
    EXPECT_EQ(p2p_GetData()->leaderLink.lastRecvId, 3);
}

TEST_F(P2PPacketTest, UnreliableSubpacketsAreHandledEveryTime) {
    // The first four bytes are the frame 100, low byte first; it must show up as allowedFrame.
    uint8_t beat[6] = {100, 0, 0, 0, 2, 9};
    p2p_AddSubPacket(SP_LEADER_HEARTBEAT_L, sender, beat, 0);
    auto packet = SendFromLeader();
    // An unreliable subpacket leaves the list once it is sent. It is not waiting for an
    // acknowledgement and will not be in the next packet.
    EXPECT_EQ(sender->splistCount, 0);
    Deliver(kLoopback, kLeaderPort, packet);
    EXPECT_EQ(p2p_GetData()->allowedFrame, 100);
    // Put back to 0 so that a second handling can be seen. The same packet arrives again under the
    // same id, and the heartbeat is still taken, unlike a reliable subpacket.
    p2p_EditData()->allowedFrame = 0;
    Deliver(kLoopback, kLeaderPort, packet);
    EXPECT_EQ(p2p_GetData()->allowedFrame, 100);
}

TEST_F(P2PPacketTest, LatePacketDoesNotMoveTheReceivedIdBack) {
    QueueCommand(1);
    auto first = SendFromLeader();
    QueueCommand(2);
    // Carries both commands, since the first packet has not been acknowledged. Delivering it alone
    // already gives 1 and 2 in order.
    auto second = SendFromLeader();
    Deliver(kLoopback, kLeaderPort, second);
    EXPECT_EQ(Received(), std::vector<int>({1, 2}));
    Deliver(kLoopback, kLeaderPort, first);  // late
    // If the late packet moved this back to 1, packet 2 would look new when it came again and both
    // commands would be handled twice.
    EXPECT_EQ(p2p_GetData()->leaderLink.lastRecvId, 2);
    Deliver(kLoopback, kLeaderPort, second);  // and a repeat is still a repeat
    EXPECT_EQ(Received(), std::vector<int>({1, 2}));
}

TEST_F(P2PPacketTest, PacketIdsWrapAndAcknowledgementsCoverTheWrap) {
    // The largest 16-bit id. The next one must be 1 and not 0, because a 0 acknowledgement means
    // none.
    sender->nextSendId = 65535;
    QueueCommand(1);
    SendFromLeader();
    EXPECT_EQ(sender->nextSendId, 1);
    EXPECT_EQ(sender->splistCount, 1);
    SendFromLeader();  // packet 1, after 65,535
    // Acknowledging 1 must cover the packet 65,535 before it. A plain comparison of the numbers
    // would take 1 for the older id and keep the command queued for good.
    p2p_AckSubPackets(sender, 1);
    EXPECT_EQ(sender->splistCount, 0);
}

TEST_F(P2PPacketTest, OverfullPacketCarriesWhatFitsAndTheRestFollows) {
    for (int i = 0; i < 100; i++) QueueCommand(i);
    auto packet = SendFromLeader();
    EXPECT_EQ(reports.Last(), "NDEFS_MAXPACKETSIZE blown!");
    EXPECT_LE(packet.size(), (size_t)(P2P_HEADER_SIZE + P2P_MAX_GAME_PACKET));
    Deliver(kLoopback, kLeaderPort, packet);
    int first = (int)Received().size();
    // Whole subpackets only: each command takes a type byte, two tag bytes and its wire data, and
    // one that no longer fits waits for a later packet.
    EXPECT_EQ(first, P2P_MAX_GAME_PACKET / (1 + 2 + PLAYER_WIRE_SIZE));
    // The acknowledgement has to come before the next send. Without it the packet would fill up
    // with the same first commands again and the rest would get no room.
    for (int round = 0; round < 5 && sender->splistCount; round++) {
        p2p_AckSubPackets(sender, p2p_GetData()->leaderLink.lastRecvId);
        Deliver(kLoopback, kLeaderPort, SendFromLeader());
    }
    std::vector<int> expected;
    for (int i = 0; i < 100; i++) expected.push_back(i);
    EXPECT_EQ(Received(), expected);
}

TEST_F(P2PPacketTest, QueueRefusals) {
    uint8_t four[4] = {};
    // The number of types is itself the first invalid type: 19 types are numbered 0 to 18.
    EXPECT_EQ(p2p_AddSubPacket(P2P_SUBPACKET_TYPES, sender, four, 0), 0);
    EXPECT_EQ(reports.Last(), "p2p_AddSubPacket(): Undefined sptype: 19");
    EXPECT_EQ(p2p_AddSubPacket(SP_LOGON_ACK_L, sender, four, 4), 0);
    EXPECT_EQ(reports.Last(), "p2p_AddSubPacket(): datalen on fixed sized subpacket Logon Ack L (1) should be zero");
    EXPECT_EQ(p2p_AddSubPacket(SP_LOGON_ACK_L, sender, nullptr, 0), 0);
    EXPECT_EQ(reports.Last(), "p2p_AddSubPacket(): data = NULL!? Subpacket type Logon Ack L (1)");
    // Lobby Info L with 12 slots fits one entry.
    std::vector<uint8_t> lobby(50 + 40 * 12, 0);
    // Byte 0 is the slot count. The entry's data is 50 + 40 * 12 = 530 bytes, and the result also
    // counts the type byte and the two tag bytes, 533.
    lobby[0] = 12;
    EXPECT_EQ(p2p_AddSubPacket(SP_LOBBY_INFO_L, sender, lobby.data(), (int)lobby.size()), 3 + (int)lobby.size());
}

TEST_F(P2PPacketTest, SubpacketsAreCheckedAgainstDirectionAndTeam) {
    // A follower (this machine's peer record for it) may not send leader types nor another team's command.
    P2PData* p = p2p_EditData();
    // Here this machine leads, so the leader link that the fixture set up has to go. Otherwise the
    // session would have both a leader above it and a follower below.
    memset(&p->leaderLink, 0, sizeof p->leaderLink);
    Host(3, "");
    Deliver(kLoopback, 7100, Datagram(P2P_MSG_JOIN_REQUEST, JoinRequest("Bo", "", gameloop_GetDataChecksum())));
    ASSERT_EQ(p->peerCount, 1);
    // Peer 2 now plays team 2, which is what its commands are checked against.
    p2p_SetPeerTeam(2, 2);
    sender->port = 7100;
    uint8_t beat[6] = {200, 0, 0, 0, 1, 1};
    p2p_AddSubPacket(SP_LEADER_HEARTBEAT_L, sender, beat, 0);
    QueueCommand(10, 5);  // another team
    QueueCommand(11, 2);  // its own
    Deliver(kLoopback, 7100, SendFromLeader());
    EXPECT_EQ(p->allowedFrame, 0);
    EXPECT_EQ(Received(), std::vector<int>({11}));
    // The heartbeat, which only a leader may send, and the command for team 5. The valid command
    // in the same packet is still handled, so a refused subpacket does not spoil its neighbours.
    EXPECT_EQ(p2p_GetStats()->refusedSubpackets, 2);
}

TEST_F(P2PPacketTest, BadGamePacketIsDumpedAndNothingInItIsHandled) {
    // Dumps are written into the working directory, so the test moves to a folder of its own,
    // where file numbers also start at 00.
    testsupport::TempFolder folder("oru_p2pdump");
    ASSERT_TRUE(folder.Enter());
    QueueCommand(1);
    auto packet = SendFromLeader();
    // Cuts one byte off the last command and then corrects the length in the header. With the old
    // length the datagram would be turned away earlier and never reach the check of its
    // subpackets.
    packet.pop_back();
    packet[6] = (uint8_t)packet.size();
    packet[7] = (uint8_t)(packet.size() >> 8);
    Deliver(kLoopback, kLeaderPort, packet);
    EXPECT_TRUE(Received().empty());
    EXPECT_EQ(reports.Last(), "p2p_HandleGamePacket(): p2p_VerifyGamePacket() failed, game packet dumped");
    EXPECT_EQ(access("p2pgamepacket00.txt", F_OK), 0);

    // A partner sending only malformed packets: a few dumps and one report a
    // minute, however many arrive.
    const char* failed = "p2p_VerifyGamePacket() failed";
    int before = reports.Count(failed);
    for (int i = 0; i < 40; i++) Deliver(kLoopback, kLeaderPort, packet);
    EXPECT_EQ(reports.Count(failed), before);
    // Three dumps in all, 00 to 02, counting the one from the first delivery. The 40 packets after
    // it add two files and no report.
    EXPECT_EQ(access("p2pgamepacket02.txt", F_OK), 0);
    EXPECT_NE(access("p2pgamepacket03.txt", F_OK), 0);
    p2p_EditData()->ticks += P2P_REPORT_INTERVAL_TICKS;
    Deliver(kLoopback, kLeaderPort, packet);
    EXPECT_EQ(reports.Count(failed), before + 1);
}

// With a sink set the dumps are the same text, kept out of the folder.
std::vector<std::string> sunkDumps;
// The length is passed along and used, so the text need not end with a terminator.
void SinkDump(const char* name, const char* text, int length) {
    sunkDumps.push_back(std::string(name) + "|" + std::string(text, (size_t)length));
}

TEST_F(P2PPacketTest, DumpsGoToTheSinkInsteadOfFiles) {
    testsupport::TempFolder folder("oru_p2pdumpsink");
    ASSERT_TRUE(folder.Enter());
    sunkDumps.clear();
    p2p_SetDumpSink(SinkDump);
    QueueCommand(1);
    auto packet = SendFromLeader();
    packet.pop_back();
    packet[6] = (uint8_t)packet.size();
    packet[7] = (uint8_t)(packet.size() >> 8);
    for (int i = 0; i < 10; i++) Deliver(kLoopback, kLeaderPort, packet);
    // Removed before the first ASSERT that follows, so that a failure cannot leave the sink in
    // place for later tests.
    p2p_SetDumpSink(nullptr);
    EXPECT_NE(access("p2pgamepacket00.txt", F_OK), 0);
    ASSERT_EQ(sunkDumps.size(), (size_t)P2P_DUMPS_PER_PARTNER);
    const std::string& d = sunkDumps[0];
    // The sink gets the name as a pattern with its %02i still in it; a number is filled in for
    // files only. Searching backwards from position 0 makes this a test of how the string begins.
    EXPECT_EQ(d.rfind("p2pgamepacket%02i.txt|Server Game Packet, ", 0), 0u) << d;
    EXPECT_NE(d.find("Error: Buffer Size Mis-Match"), std::string::npos) << d;

    // Without the sink the next dump is a file again.
    P2PData* p = p2p_EditData();
    // The partner has used up its dumps. With the counters back at 0 the next malformed packet is
    // dumped again, now to a file.
    p->leaderLink.badPacketDumps = 0;
    for (P2PClient& c : p->peers) c.badPacketDumps = 0;
    Deliver(kLoopback, kLeaderPort, packet);
    EXPECT_EQ(access("p2pgamepacket00.txt", F_OK), 0);
    EXPECT_EQ(sunkDumps.size(), (size_t)P2P_DUMPS_PER_PARTNER);
}

// A forged game packet in the leader's name: its address and port, any
// packet id, any acknowledgement, any content, among the leader's packets,
// a fifth of which are lost both ways. Every command the leader sends is
// still handled once and in order, and what this machine queued for the
// leader stays queued until the leader acknowledges it; refusals are counted
// and reported once.
struct ForgeryCase {
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    int offset;  // the forged id less the leader's last packet id
    int ack;     // 0 none; else the forged acknowledgement less this machine's last id sent
    // "empty", "replay" (the leader's last packet's payload), "malformed", or
    // "command": a command of value 1000 tagged with the forged id
    const char* content;
    bool refused;  // the packet id is outside the window
    int reported;  // 1 a refusal is reported (an id, or an acknowledgement past what was sent); -1 either way
};

// Lets a failure show the case's name; without this the test library would print the record's raw
// bytes.
void PrintTo(const ForgeryCase& c, std::ostream* out) { *out << c.name; }

class P2PForgeryTest : public P2PPacketTest, public ::testing::WithParamInterface<ForgeryCase> {};

// Plays 60 rounds with one command each, loses about a fifth of the packets and acknowledgements,
// and slips in one forged packet after round 20. The danger is a forged id moving lastRecvId
// ahead: that id is what the leader gets as acknowledgement, so it would drop commands that never
// arrived.
TEST_P(P2PForgeryTest, ForgedGamePacketSkipsAndForgetsNothing) {
    const ForgeryCase& c = GetParam();
    testsupport::TempFolder folder("oru_p2pforgery");  // a malformed packet's dump
    ASSERT_TRUE(folder.Enter());
    P2PClient& link = p2p_EditData()->leaderLink;
    // This machine's own command for the leader, which the leader never receives.
    PlayerCommand own{};
    own.frame = 60;
    own.team = 1;
    own.kind = PLAYER_CMD_STANDFIRM;
    uint8_t wire[PLAYER_WIRE_SIZE];
    player_EncodeWireCommand(&own, wire);
    // Must still be queued at the end, as the leader acknowledges nothing in this test. A forged
    // acknowledgement that was believed would empty the list.
    ASSERT_GT(p2p_AddSubPacket(SP_COMMAND, &link, wire, 0), 0);
    // A fixed seed makes the same rounds lose their packets on every run.
    std::mt19937 loss(7);
    std::vector<uint8_t> last;
    for (int round = 0; round < 60; round++) {
        QueueCommand(round);
        auto packet = SendFromLeader();
        if (loss() % 5 != 0) {
            Deliver(kLoopback, kLeaderPort, packet);
            last = packet;
        }
        sent.clear();
        p2p_SendGamePacket(&link);  // to the leader, which loses it: it acknowledges nothing
        if (loss() % 5 != 0) p2p_AckSubPackets(sender, link.lastRecvId);
        if (round != 20) continue;
        std::vector<uint8_t> payload;
        if (!strcmp(c.content, "replay") && last.size() > (size_t)P2P_HEADER_SIZE)
            payload.assign(last.begin() + P2P_HEADER_SIZE, last.end());
        // A command subpacket with tag 1 and a single data byte, far short of a command's wire
        // size.
        if (!strcmp(c.content, "malformed")) payload = {SP_COMMAND, 1, 0, 9};
        // Counted from the last id the leader used. After round 20 that is 21, so an offset of 400
        // forges id 421 and one of -3 forges 18. The cast to 16 bits lets larger steps back wrap
        // round the end of the ids.
        uint16_t id = (uint16_t)(sender->nextSendId - 1 + c.offset);
        if (!strcmp(c.content, "command")) {
            PlayerCommand forged{};
            forged.frame = 50;
            forged.team = 2;
            forged.kind = PLAYER_CMD_MOVETO;
            forged.value = 1000;
            // The tag repeats the packet's id, as it does for a command first sent in that packet.
            // The forged command may therefore collide with a real one that gets the same tag
            // later.
            payload = {SP_COMMAND, (uint8_t)id, (uint8_t)(id >> 8)};
            payload.resize(3 + PLAYER_WIRE_SIZE);
            player_EncodeWireCommand(&forged, payload.data() + 3);
        }
        // This machine has also sent one packet each round, so its last id is 21 here and a case
        // with 1 acknowledges packet 22, which does not exist yet.
        uint16_t ack = c.ack ? (uint16_t)(link.nextSendId - 1 + c.ack) : 0;
        Deliver(kLoopback, kLeaderPort, Datagram(P2P_MSG_GAME_PACKET, payload, 0, id, ack));
    }
    for (int round = 0; round < 10 && sender->splistCount; round++) {  // the rest, without loss
        Deliver(kLoopback, kLeaderPort, SendFromLeader());
        p2p_AckSubPackets(sender, link.lastRecvId);
    }
    // Each of the leader's commands once (a forged one taken may stand beside them).
    std::vector<int> got = Received(), expected;
    // The forged command may be accepted, since nothing in it tells it from a real one. It is left
    // out of the comparison; what counts is that none of the leader's commands is missing or
    // doubled.
    got.erase(std::remove(got.begin(), got.end(), 1000), got.end());
    std::sort(got.begin(), got.end());
    for (int i = 0; i < 60; i++) expected.push_back(i);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(sender->splistCount, 0);
    EXPECT_EQ(link.splistCount, 1) << "this machine's command was thrown away unsent";
    EXPECT_EQ(p2p_GetStats()->refusedPacketIds, c.refused ? 1 : 0);
    if (c.reported >= 0) {
        EXPECT_EQ(reports.Count("Game packet from") > 0, c.reported == 1) << reports.Text();
    }
}

// Some cases sit on both sides of a limit: P2P_ID_AHEAD is still taken and one more is refused, as
// is one step past P2P_ID_BEHIND. 32,768 is half of the 65,536 ids, where ahead and behind are
// equally far.
INSTANTIATE_TEST_SUITE_P(Forgeries, P2PForgeryTest,
                         ::testing::Values(ForgeryCase{"Next", 1, 0, "empty", false, 0},
                                           ForgeryCase{"TwoAhead", 2, 0, "replay", false, -1},
                                           ForgeryCase{"FourAhead", 4, 0, "replay", false, 0},
                                           ForgeryCase{"FarAhead", 400, 0, "replay", false, 0},
                                           ForgeryCase{"EdgeOfTheWindow", P2P_ID_AHEAD, 1, "empty", false, 0},
                                           ForgeryCase{"PastTheWindow", P2P_ID_AHEAD + 1, 0, "empty", true, 1},
                                           ForgeryCase{"NineHundredAhead", 900, 0, "replay", true, 1},
                                           ForgeryCase{"HalfTheIds", 32768, 900, "replay", true, 1},
                                           ForgeryCase{"AnOldId", -3, 0, "replay", false, 0},
                                           ForgeryCase{"LongGone", -P2P_ID_BEHIND - 1, 0, "empty", true, 1},
                                           ForgeryCase{"AcknowledgesTheUnsent", 1, 1, "empty", false, 1},
                                           ForgeryCase{"AcknowledgesFarAhead", 2, 900, "replay", false, 1},
                                           ForgeryCase{"MalformedFarAhead", 300, 900, "malformed", false, 0},
                                           ForgeryCase{"MalformedNext", 1, 0, "malformed", false, 0},
                                           ForgeryCase{"CommandUnderTheNextTag", 1, 0, "command", false, 0},
                                           ForgeryCase{"CommandThreeAhead", 3, 0, "command", false, -1},
                                           ForgeryCase{"CommandUnderAnOldTag", -1, 0, "command", false, 0},
                                           ForgeryCase{"CommandFarAhead", 450, 0, "command", false, 0}),
                         [](const ::testing::TestParamInfo<ForgeryCase>& info) {
                             return std::string(info.param.name);
                         });

// Every byte of a record, to compare.
template <typename T>
std::vector<uint8_t> BytesOf(const T& record) {
    // Padding is copied as well, so two records compare equal only if their whole memory does.
    // This suits plain records without pointers to owned data.
    const uint8_t* b = (const uint8_t*)&record;
    return std::vector<uint8_t>(b, b + sizeof record);
}

// Where two records' bytes first differ, for a failure's message.
std::string FirstDifferentByte(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    for (size_t i = 0; i < a.size() && i < b.size(); i++)
        if (a[i] != b[i])
            return "byte " + std::to_string(i) + ": " + std::to_string(a[i]) + " not " + std::to_string(b[i]);
    return a.size() == b.size() ? "none" : "sizes";
}

// A game after another, joined (a session started again, as the game
// browser does) or hosted (in a session still open), starts from the record
// a fresh session does: every byte of the session record and the counters,
// whatever the game before left in any of them (here every byte is
// scribbled over, but for the open game socket and the dump setting).
TEST_F(P2PTest, AGameAfterAnotherStartsFromAFreshRecord) {
    // Taken right after SetUp's p2p_StartSession(1) and before hosting, so it is the state a first
    // game starts from.
    const std::vector<uint8_t> freshSession = BytesOf(*p2p_GetData()), freshStats = BytesOf(*p2p_GetStats());
    Host(3, "");
    const std::vector<uint8_t> freshHosted = BytesOf(*p2p_GetData());
    auto playedBefore = [] {
        P2PData* p = p2p_EditData();
        const P2PData kept = *p;
        // A nonzero pattern in every byte, so that a field the reset forgets stands out even if
        // its fresh value is 0.
        memset((void*)p, 0x5A, sizeof *p);
        memset((void*)p2p_GetStats(), 0x5A, sizeof(P2PStats));
        // These describe the socket that is still open. Scribbling over them would leave the
        // session unable to use or close it.
        p->socket = kept.socket;
        p->localPort = kept.localPort;
        p->localAddress = kept.localAddress;
        p->session = kept.session;
        p->sessionMode = kept.sessionMode;
        p->debugDump = kept.debugDump;  // a developer's setting, not the game's
    };
    playedBefore();
    Host(3, "");
    EXPECT_TRUE(BytesOf(*p2p_GetData()) == freshHosted)
        << "hosted after a game: " << FirstDifferentByte(BytesOf(*p2p_GetData()), freshHosted);
    EXPECT_TRUE(BytesOf(*p2p_GetStats()) == freshStats);
    playedBefore();
    // Called with the session still open, as the game browser does; the record must equal the one
    // from the very first start.
    ASSERT_EQ(p2p_StartSession(1), 1);
    EXPECT_TRUE(BytesOf(*p2p_GetData()) == freshSession)
        << "a session started again after a game: " << FirstDifferentByte(BytesOf(*p2p_GetData()), freshSession);
    EXPECT_TRUE(BytesOf(*p2p_GetStats()) == freshStats);
}

TEST_F(P2PTest, SilentFollowerTimesOut) {
    Host(3, "");
    Deliver(kLoopback, 7200, Datagram(P2P_MSG_JOIN_REQUEST, JoinRequest("Bo", "", gameloop_GetDataChecksum())));
    const P2PData* p = p2p_GetData();
    ASSERT_EQ(p->peerCount, 1);
    p2p_SetPeerTeam(2, 4);
    gameloop_SetState(MAIN_STATE_MISSION);
    gameframe_Set(2);
    // 1,500 silent calls are still tolerated and the next one drops the peer, so this pins the
    // limit exactly.
    for (int i = 0; i < 1500; i++) p2p_SendSchedule();
    EXPECT_EQ(p->peerCount, 1);
    p2p_SendSchedule();
    EXPECT_EQ(p->peerCount, 0);
    // The leader does not just forget the follower: it queues a concede for team 4, the team given
    // to peer 2 above, so that the game learns of the loss through an ordinary command.
    ASSERT_EQ(player_GetCommandCount(), 1);
    EXPECT_EQ(player_GetCommand(0)->kind, PLAYER_CMD_CONCEDE);
    EXPECT_EQ(player_GetCommand(0)->team, 4);
    EXPECT_EQ(player_GetCommand(0)->value, 3);
}

// --- Peers as separate processes on loopback ---------------------------------

// Starts a machine in a child process: window, socket layer, session on loopback.
void PeerStart() {
    // Runs in a forked child, where a failed step ends the process with its own code: 90 for
    // window or socket layer, 91 for the session. _exit skips the exit handlers inherited from the
    // test program.
    testsupport::QuietErrors("peer");
    HWND w = MakeWindow();
    if (!w || !dsock_Init(w)) _exit(90);
    main_FillImports();
    gameloop_SetState(MAIN_STATE_FRONTEND);
    gameframe_Set(0);
    player_ClearCommands();
    p2p_Init();
    p2p_SetDiscoveryTargets("127.0.0.1");
    if (!p2p_StartSession(1)) _exit(91);
}

// Takes in the waiting socket messages before the update. The peers have no main loop, so without
// the pumping nothing would be received.
void PeerTick() {
    PumpMessages();
    p2p_Update();
}

// A leader child tells the test its port on its standard output.
int TellPort(int port) { return printf("leader port %d\nleader hosting\n", port) < 0 || fflush(stdout) != 0 ? 92 : 0; }

// Waits for the second line the leader prints, so the line with the port before it is sure to be
// complete. Returns 0 on a timeout or missing text, which the callers' check against
// P2P_FIRST_PORT catches.
int ReadPort(testsupport::Child& leader) {
    if (!leader.WaitForOutput("leader hosting\n", std::chrono::seconds(20))) return 0;
    std::string out = leader.Output();
    size_t at = out.find("leader port ");
    return at == std::string::npos ? 0 : atoi(out.c_str() + at + strlen("leader port "));
}

// A peer's exit code; a peer that takes more than a minute is killed.
int WaitExit(testsupport::Child& peer) { return peer.Wait(std::chrono::seconds(60)).exitCode; }

bool HasCommand(int value) {
    for (int i = 0; i < player_GetCommandCount(); i++)
        if (player_GetCommand(i)->value == value) return true;
    return false;
}

// Gives each joined peer a team, sends its own command once all followers are in, and waits for
// theirs. Returns 0 when it has everything, 92 when the port could not be told and 1 when the
// ticks run out.
int LeaderBody(int followers) {
    PeerStart();
    P2PMapEntry map = Map(4);
    p2p_HostGame("Friday", "", &map, "Alda", 1, 30, 5);
    P2PData* p = p2p_EditData();
    if (int failed = TellPort(p->localPort)) return failed;
    bool sentOwn = false;
    for (int t = 0; t < 40000; t++) {
        PeerTick();
        // Team 0 means that none is assigned yet. The team becomes the peer's id, the same number
        // FollowerBody puts into its command; a command for another team would be refused.
        for (P2PClient& peer : p->peers)
            if (peer.active && peer.team == 0) p2p_SetPeerTeam(peer.peerId, peer.peerId);
        if (!sentOwn && p->peerCount == followers) {
            PlayerCommand c{};
            c.frame = 60;
            c.team = 1;
            c.kind = PLAYER_CMD_MOVETO;
            c.value = 77;
            SendCommand(c);
            sentOwn = true;
        }
        bool all = sentOwn;
        // A follower's command carries its peer id as value. With two followers these are 2 and 3,
        // as the leader itself is 1.
        for (int id = 2; id < 2 + followers; id++) all = all && HasCommand(id);
        if (all) {
            // Serve the relays until every follower acknowledged them.
            for (int k = 0; k < 3000; k++) {
                PeerTick();
                // A peer that is no longer active counts as done, since a follower that has
                // finished may be gone. At least 200 more ticks are served in any case.
                bool acked = true;
                for (P2PClient& peer : p->peers) acked = acked && (!peer.active || peer.splistCount == 0);
                if (acked && k > 200) break;
            }
            p2p_EndSession();
            return 0;
        }
    }
    return 1;
}

// Finds the game, joins it, and exchanges commands. Its exit code names the step that failed: 2
// game not found, 3 join failed, 4 commands missing, 5 wrong number of commands, 6 session ended
// early.
int FollowerBody(int leaderPort, const char* name, int followers) {
    PeerStart();
    const P2PData* p = p2p_GetData();
    p2p_StartBrowsing(nullptr);
    bool found = false;
    for (int t = 0; t < 5000 && !found; t++) {
        PeerTick();
        for (const GameListEntry& e : p->gameList)
            if (e.address == kLoopback && e.port == leaderPort && !strcmp(e.gameName, "Friday") && e.roundTrip > 0)
                found = true;
    }
    if (!found) return 2;
    p2p_StopBrowsing();
    p2p_SetJoinTarget(kLoopback, leaderPort, name, "");
    int t = 0;
    // Also ends when the join is refused, because `joining` then drops to 0 while... the loop's
    // limit covers a link that never comes up. The check below tells the outcomes apart by the
    // peer id, which is at least 2 for a follower.
    for (; t < 10000 && (p->joining || !p->leaderLink.active); t++) PeerTick();
    if (p->joining || p->ownPeerId < 2) return 3;
    // The leader's command comes once everybody has joined: only then are relays sure to reach all.
    for (t = 0; t < 20000 && !HasCommand(77); t++) PeerTick();
    PlayerCommand c{};
    c.frame = 60;
    c.team = p->ownPeerId;
    c.kind = PLAYER_CMD_MOVETO;
    // The value is the sender's id, so the other machines can tell whose command arrived.
    c.value = p->ownPeerId;
    SendCommand(c);
    for (t = 0; t < 20000; t++) {
        PeerTick();
        bool all = HasCommand(77);
        for (int id = 2; id < 2 + followers; id++)
            if (id != p->ownPeerId) all = all && HasCommand(id);
        if (all) {
            for (int k = 0; k < 300; k++) PeerTick();  // acknowledge what arrived
            // One command from the leader and one from each other follower: with two followers, 1
            // + 1 = 2. A command handled twice, or its own sent back, would raise the count.
            return player_GetCommandCount() == followers ? 0 : 5;
        }
        if (!p2p_IsSessionActive()) return 6;
    }
    return 4;
}

TEST(P2PPeers, ThreeMachinesHostJoinAndExchangeCommandsOverLoopback) {
    testsupport::Child leader, a, b;
    ASSERT_TRUE(leader.Fork([] { return LeaderBody(2); }));
    // The followers need the port, so they are forked after the leader has told it. A failed start
    // gives 0 and stops the test here.
    int port = ReadPort(leader);
    ASSERT_GE(port, P2P_FIRST_PORT);
    ASSERT_TRUE(a.Fork([port] { return FollowerBody(port, "Bo", 2); }));
    ASSERT_TRUE(b.Fork([port] { return FollowerBody(port, "Cy", 2); }));
    EXPECT_EQ(WaitExit(a), 0);
    EXPECT_EQ(WaitExit(b), 0);
    EXPECT_EQ(WaitExit(leader), 0);
}

// A transport that drops, repeats and reorders datagrams, seeded, still on loopback.
std::mt19937 lossyRandom;
// Datagrams waiting to be overtaken. They go out behind the next one that is really sent, and are
// lost if none follows.
std::vector<Sent> heldBack;

// Of 100 rolls, 0 to 19 lose the datagram, 20 to 39 hold it back, 40 to 49 send it twice and the
// rest send it once. It returns 1 in every case, so the sender gets no hint and must rely on
// acknowledgements.
int LossySend(uint32_t address, uint16_t port, const uint8_t* data, int length) {
    int roll = (int)(lossyRandom() % 100);
    if (roll < 20) return 1;  // lost
    if (roll < 40) {          // overtaken by the next datagram
        heldBack.push_back({address, port, std::vector<uint8_t>(data, data + length)});
        return 1;
    }
    p2p_SendRaw(address, port, data, length);
    if (roll < 50) p2p_SendRaw(address, port, data, length);  // repeated
    for (const Sent& s : heldBack) p2p_SendRaw(s.address, s.port, s.bytes.data(), (int)s.bytes.size());
    heldBack.clear();
    return 1;
}

// Shared by both processes: the leader sends the values 0 to 199 and the follower expects just
// these.
constexpr int kLossyCommands = 200;

TEST(P2PPeers, ReliableSubpacketsArriveOnceAndInOrderOverALossyTransport) {
    testsupport::Child leader, follower;
    ASSERT_TRUE(leader.Fork([] {
        PeerStart();
        // Leader and follower use different seeds, so the two directions fail in different
        // patterns, each repeatable.
        lossyRandom.seed(1);
        // Set after PeerStart, which fills the import table this changes.
        SetTransport(LossySend);
        P2PMapEntry map = Map(2);
        p2p_HostGame("Lossy", "", &map, "Alda", 0, 0, 0);
        P2PData* p = p2p_EditData();
        if (int failed = TellPort(p->localPort)) return failed;
        int next = 0;
        for (int t = 0; t < 50000; t++) {
            PeerTick();
            P2PClient& peer = p->peers[0];
            if (!peer.active || p->leaderLink.active) continue;
            // A few new commands every tick while the send list has room.
            for (int k = 0; k < 2 && next < kLossyCommands && peer.splistCount < 100; k++) {
                PlayerCommand c{};
                c.frame = 60;
                c.team = 1;
                c.kind = PLAYER_CMD_MOVETO;
                // Numbered in the order of sending, so the follower can check the order by
                // comparing value and position.
                c.value = next++;
                SendCommand(c);
            }
            // An empty list means the follower has acknowledged the last command. The leader then
            // stays for 500 ticks, while the follower is still watching for repeats.
            if (next == kLossyCommands && peer.splistCount == 0) {
                for (int k = 0; k < 500; k++) PeerTick();
                return 0;
            }
        }
        return 1;
    }));
    int port = ReadPort(leader);
    ASSERT_GE(port, P2P_FIRST_PORT);
    ASSERT_TRUE(follower.Fork([port] {
        PeerStart();
        lossyRandom.seed(2);
        SetTransport(LossySend);
        const P2PData* p = p2p_GetData();
        p2p_SetJoinTarget(kLoopback, port, "Bo", "");
        // Stops at the expected count or when the ticks run out; the exact count is checked after
        // the extra ticks, so too few and too many both end in code 3.
        for (int t = 0; t < 50000 && player_GetCommandCount() < kLossyCommands; t++) PeerTick();
        for (int k = 0; k < 500; k++) PeerTick();  // any repeat would show now
        if (p->ownPeerId != 2) return 2;
        if (player_GetCommandCount() != kLossyCommands) return 3;
        for (int i = 0; i < kLossyCommands; i++)
            if (player_GetCommand(i)->value != i) return 4;
        return 0;
    }));
    // The follower's exit code is looked at first, as it tells whether the peer id (2), the count
    // (3) or the order (4) was wrong.
    EXPECT_EQ(WaitExit(follower), 0);
    EXPECT_EQ(WaitExit(leader), 0);
}

}  // namespace
