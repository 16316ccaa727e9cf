// The online adapter against the test realm server, in-process and pumped by
// the test under an injected clock (10 ms a tick): its state and timing, its
// operations and handlers, the result texts, hosted games and addresses, and
// a table of hostile server behaviours.
#include "game/online/tarn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "game/net/dsock.h"
#include "game/online/imports.h"
#include "game/online/tarnscript.h"
#include "platform/win32/winuser.h"
#include "realm/realmcrypt.h"
#include "realm/realmtcp.h"
#include "shared/core/registry.h"
#include "support/demo_texts.h"
#include "support/loopback_port.h"
#include "support/report_capture.h"
#include "support/temp_folder.h"
#include "tools/realmd/realmd_server.h"

namespace {

using testsupport::ReportCapture;

// One call of the executeAction import: the action id the test passed in and the result it ended
// with. Every call is appended, so an action that ends twice leaves two records.
struct Done {
    int32_t action;
    uint32_t result;
};
// These live at namespace scope because the lambdas installed in SetUp capture nothing. SetUp
// clears them, as the tests of one run share the process and would otherwise find each other's
// records.
std::vector<Done> done;
std::vector<std::string> chat;
int connectionLost = 0, cancelled = 0;

// Tells an action that ended once from one that ended twice, which FindDone cannot show.
int CountDone(int32_t action) {
    int n = 0;
    for (const Done& d : done) n += d.action == action;
    return n;
}
// Returns the oldest record of the action, or null while it is pending. The pointer goes into the
// vector, so a later record may invalidate it: use it at once and do not keep it across a tick.
const Done* FindDone(int32_t action) {
    for (const Done& d : done)
        if (d.action == action) return &d;
    return nullptr;
}

// The socket layer is driven by window messages, so this procedure must hand DSOCK_MESSAGE to it
// for socket events to reach it. The message then still goes on to the default handling.
LRESULT SocketProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == DSOCK_MESSAGE) dsock_OnSocketMessage(w, l);
    return DefWindowProc(h, m, w, l);
}

// Brings up the adapter with recording imports, a hand-driven clock and a private settings folder
// for each test. Tests that need a peer call StartServer first and then Connect or LogIn, since
// the server's address reaches the adapter through the environment.
class Tarn : public ::testing::Test {
protected:
    ReportCapture reports;
    // The settings the adapter reads are this test's own.
    testsupport::TempFolder config{"tarn_config"};
    // Empty means the variable was unset or empty before the test; TearDown then removes it
    // instead of restoring it.
    std::string oldConfig;
    RealmManualClock clock;
    // Null until StartServer runs, and Tick then moves the adapter and the clock alone.
    std::unique_ptr<realmd::Server> server;
    HWND window = nullptr;

    // The settings folder is put in place first, before code that could read settings. The
    // imports, the lobby hooks, the sockets and the clock all stand before tarn_Init, so the
    // adapter starts with them.
    void SetUp() override {
        if (const char* old = getenv("XDG_CONFIG_HOME")) oldConfig = old;
        setenv("XDG_CONFIG_HOME", config.String().c_str(), 1);
        ASSERT_TRUE(testsupport::LoadDemoTexts());
        done.clear();
        chat.clear();
        connectionLost = cancelled = 0;
        OnlineImports imports;
        imports.executeAction = [](int32_t action, uint32_t result) { done.push_back({action, result}); };
        imports.connectionLost = [] { connectionLost++; };
        imports.cancelAction = [] { cancelled++; };
        imports.getLocalAddress = [] { return 0x0A000005u; };
        onlineimports_Set(&imports);
        TarnLobbyHooks hooks;
        hooks.addChatLine = [](const char* line) { chat.push_back(line); };
        tarn_SetLobbyHooks(&hooks);
        WNDCLASSEX wc{};
        wc.lpfnWndProc = SocketProc;
        wc.lpszClassName = "TarnTest";
        RegisterClassEx(&wc);
        // Created without WS_VISIBLE, so it is not shown; it serves as the target of the socket
        // messages.
        window = CreateWindowEx(0, "TarnTest", "", WS_CAPTION, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
        ASSERT_EQ(dsock_Init(window), 1);
        tarn_SetClockForTest(&clock);
        tarn_Init();
    }
    // The adapter goes down first, while its clock, hooks and sockets still exist. The socket
    // layer follows, and the window it posts to goes last.
    void TearDown() override {
        tarn_Shutdown();
        tarn_SetClockForTest(nullptr);
        tarn_SetLobbyHooks(nullptr);
        onlineimports_Set(nullptr);
        unsetenv("ORU_DEV_REALM");
        if (oldConfig.empty())
            unsetenv("XDG_CONFIG_HOME");
        else
            setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1);
        dsock_Shutdown();
        winuser_Shutdown();
    }

    // Passing port 0 lets the system pick a free port, which is read back and published in
    // ORU_DEV_REALM. Call it before connecting. A second call replaces the earlier server, so the
    // adapter should be shut down first, as the fault table does.
    void StartServer(uint32_t faults = 0) {
        server = std::make_unique<realmd::Server>(RealmBuildClientKey(), RealmBuildFixedKey());
        ASSERT_TRUE(server->Start(0, faults));
        setenv("ORU_DEV_REALM", ("127.0.0.1:" + std::to_string(server->Port())).c_str(), 1);
    }
    // One main tick: the adapter, then the server, then 10 ms of the clock.
    void Tick() {
        // With the adapter first, a request it sends can be read by the server in the same tick,
        // while an answer is seen by the adapter in the next tick at the earliest.
        tarn_Update();
        if (server) server->Pump(0);
        clock.Advance(10);
    }
    // Checks before each tick, so a condition that already holds costs no tick, and once more at
    // the end, so the condition must have no side effects. The default of 20000 ticks is 200 s on
    // the manual clock, not of real time.
    bool Until(const std::function<bool()>& what, int ticks = 20000) {
        for (int i = 0; i < ticks && !what(); i++) Tick();
        return what();
    }
    // Uses action id 1. A failed ASSERT leaves this helper alone; the calling test carries on.
    void Connect() {
        ASSERT_EQ(tarn_Connect(1), 1);
        ASSERT_TRUE(Until([] { return tarn_IsConnected() != 0; }));
    }
    // Uses action ids 2 and 3 on top of the 1 of Connect, so tests pick other ids for their own
    // actions. The account is created first and then used for the login. FindDone takes the oldest
    // record, so clear the list before running this twice in one test.
    void LogIn(const char* user = "alice") {
        Connect();
        ASSERT_EQ(tarn_CreateAccount(user, "pw-secret", "x", "01/02/1990", nullptr, 2), 1);
        ASSERT_TRUE(Until([] { return FindDone(2) != nullptr; }));
        ASSERT_EQ(FindDone(2)->result, 0u);
        tarn_Login(user, "pw-secret", 3);
        ASSERT_TRUE(Until([] { return FindDone(3) != nullptr; }));
        ASSERT_EQ(FindDone(3)->result, 0u);
        ASSERT_EQ(tarn_IsLoggedIn(), 1);
    }
    const TarnData* D() { return tarn_GetData(); }
};

// ---------------------------------------------------------------- state

TEST_F(Tarn, WithoutAClientTheTickCountsNothing) {
    // 25 calls would pass two multiples of 10 if the counter ran, so a zero shows that it stands
    // still without a client.
    for (int i = 0; i < 25; i++) tarn_Update();
    EXPECT_EQ(D()->tick, 0u);
    EXPECT_EQ(D()->usable, 1);
}

// Pumps show as queued requests going out; the discovery resend as a
// datagram at the server; the keep-alive as a request queued after the pump.
TEST_F(Tarn, TheTickPumpsResendsAndKeepsAliveOnItsMultiples) {
    StartServer();
    LogIn();
    SocketDesc desc{DSOCK_TYPE_UDP, 0, [](uint32_t, uint16_t, const uint8_t*, int) { return 0; }};
    int socket = dsock_Open(&desc);
    ASSERT_NE(socket, 0);
    // The game's port is the socket's real local port, and the socket's receive callback ignores
    // what arrives.
    tarn_CreateGame(socket, "Skirmish", 0, 0, 0, nullptr, dsock_GetLocalPort(socket));
    ASSERT_EQ(D()->hosting, 1);
    ASSERT_NE(D()->discoverylength, 0);
    ASSERT_TRUE(Until([&] { return server->Discoveries() == 1; }));
    // An idle connection is needed here, as the cases below expect exactly one queued request
    // after adding theirs.
    ASSERT_TRUE(Until([] { return tarn_AwaitedRepliesForTest() == 0 && tarn_QueuedRequestsForTest() == 0; }));
    // The next multiple of 10 that is no multiple of 1,500, the next of
    // 1,500 that is none of 6,000, then two of 6,000.
    uint32_t ten = 10 * (D()->tick / 10 + 2);
    // The +2 leaves at least ten ticks of room: tick 47 gives 60. Should the sum fall on 1500,
    // this moves it to 1510, where no resend is due.
    if (ten % 1500 == 0) ten += 10;
    uint32_t fifteen = 1500 * (ten / 1500 + 1);
    // For 60 this keeps 1500; for 1510 the line above gives 3000. After 4510 it would give 6000,
    // which is also a keep-alive tick, and the step on to 7500 fails the check below.
    if (fifteen % 6000 == 0) fifteen += 1500;
    // The cases must be in rising order, because the tick counter never runs back to an earlier
    // case.
    ASSERT_LT(fifteen, 6000u);
    struct Case {
        uint32_t tick;
        bool resend, keepAlive;
    } const cases[] = {{ten, false, false}, {fifteen, true, false}, {6000, true, true}, {12000, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tick);
        // Stops one tick short, so that the single tarn_Update below is the tick under test.
        ASSERT_TRUE(Until([&] { return D()->tick == c.tick - 1; }, 20000));
        tarn_GetChannelList();
        ASSERT_EQ(tarn_QueuedRequestsForTest(), 1);
        size_t before = server->Discoveries();
        tarn_Update();
        // Several pumps with no adapter tick between them give the datagram time to be read before
        // it is counted.
        for (int i = 0; i < 5; i++) server->Pump(0);
        EXPECT_EQ(D()->tick, c.tick);
        // The pump sent the list request; a keep-alive is queued behind it.
        EXPECT_EQ(tarn_QueuedRequestsForTest(), c.keepAlive ? 1 : 0);
        EXPECT_EQ(server->Discoveries(), before + (c.resend ? 1 : 0));
        // The tick was run by hand rather than through Tick, so the clock has to be moved here to
        // keep to 10 ms a tick.
        clock.Advance(10);
        // A tick that is no multiple of 10 sends nothing.
        tarn_GetChannelList();
        // Taken after the new request is added: 2 behind a keep-alive, otherwise 1. At a tick such
        // as 6001 the number must stay the same.
        int queued = tarn_QueuedRequestsForTest();
        Tick();
        EXPECT_EQ(tarn_QueuedRequestsForTest(), queued);
    }
    dsock_Close(socket);
}

// Five adds leave four entries, as the second "bob" is accepted with 1 but not stored again. "Bob"
// is a different name and sorts first, because capitals have lower byte values than small letters.
TEST_F(Tarn, NameListsAreInByteOrderAndBounded) {
    for (const char* name : {"bob", "anna", "Bob", "ann", "bob"}) EXPECT_EQ(tarn_AddFriendName(name, 0), 1);
    ASSERT_EQ(D()->numfriends, 4);
    const char* order[] = {"Bob", "ann", "anna", "bob"};
    for (int i = 0; i < 4; i++) EXPECT_STREQ(D()->friends[i].name, order[i]);
    // Removing a name that is not there also counts as success and leaves the list as it was.
    EXPECT_EQ(tarn_RemoveFriendName("nobody"), 1);
    EXPECT_EQ(D()->numfriends, 4);

    // A fresh init empties the lists, which the exact counts below depend on.
    tarn_Init();
    char name[32];
    for (int i = 0; i < TARN_FRIENDS; i++) {
        snprintf(name, sizeof name, "f%03d", i);
        ASSERT_EQ(tarn_AddFriendName(name, 0), 1);
    }
    // A full list answers 0, unlike a duplicate, which answers 1.
    EXPECT_EQ(tarn_AddFriendName("zz-129th", 0), 0);
    EXPECT_EQ(D()->numfriends, TARN_FRIENDS);
    for (int i = 0; i < TARN_MEMBERS; i++) {
        snprintf(name, sizeof name, "m%03d", i);
        ASSERT_EQ(tarn_AddMember(name), 1);
    }
    EXPECT_EQ(tarn_AddMember("zz-513th"), 0);
    EXPECT_EQ(D()->nummembers, TARN_MEMBERS);
    // A name longer than the field is cut to 31 characters.
    tarn_Init();
    tarn_AddMember("abcdefghijklmnopqrstuvwxyz0123456789");
    // The 26 letters and the first five digits make 31 characters, and the terminator takes the
    // last byte.
    EXPECT_STREQ(D()->members[0].name, "abcdefghijklmnopqrstuvwxyz01234");
}

// The flags are bits: 1 for a friend, 2 for a member in the channel, 4 for an ignored name. Friend
// and ignore changes must reach the member entry as well as their own list, so a befriended and
// ignored member shows 1 + 2 + 4 = 7, and each removal takes back its own bit alone.
TEST_F(Tarn, BefriendingAMemberFlagsItAndRemovingClearsIt) {
    tarn_AddMember("carol");
    tarn_AddMember("dave");
    EXPECT_EQ(D()->members[0].flags, 2u);
    tarn_AddFriendName("carol", 0);
    EXPECT_EQ(D()->members[0].flags, 3u);
    EXPECT_EQ(D()->members[1].flags, 2u);
    tarn_RemoveFriendName("carol");
    EXPECT_EQ(D()->members[0].flags, 2u);
    // A member joining while already a friend comes flagged.
    tarn_AddFriendName("erin", 1);
    // The second argument of 1 adds bit 2 to the friend's own bit 1. In the friend list that bit
    // follows the online status, as the notifications test shows.
    EXPECT_EQ(D()->friends[0].flags, 3u);
    tarn_AddMember("erin");
    // Members are sorted, so "erin" comes after "carol" and "dave" at index 2.
    EXPECT_EQ(D()->members[2].flags, 3u);
    tarn_AddIgnoredName("erin", 0);
    EXPECT_EQ(D()->members[2].flags, 7u);
    tarn_RemoveIgnoredName("erin");
    EXPECT_EQ(D()->members[2].flags, 3u);
}

// The result is a string for every input here: a trailing plus gives an empty text, a name without
// a plus comes back whole, and null counts as empty.
TEST_F(Tarn, ChannelDisplayNameIsTheTextAfterTheLastPlus) {
    struct Case {
        const char* name;
        const char* shown;
    } const cases[] = {{"a+b+c", "c"}, {"a+", ""}, {"abc", "abc"}, {"", ""}, {nullptr, ""}};
    for (const Case& c : cases) EXPECT_STREQ(tarn_ChannelDisplayName(c.name), c.shown);
}

// A second connect while the first is still under way takes its place (the
// one who asked first no longer waits) and has a whole connect's time from
// its own start; a connect never done is given up then.
TEST_F(Tarn, ASecondConnectTakesOverTheFirstAndAConnectNeverDoneIsGivenUp) {
    // No server is started in this test, so the connection is never completed and the time limit
    // has to end it.
    setenv("ORU_DEV_REALM", ("127.0.0.1:" + std::to_string(testsupport::LoopbackPort())).c_str(), 1);
    EXPECT_EQ(tarn_Connect(7), 1);
    // These 100 ticks belong to the first connect. If the second inherited its start time, it
    // would end 100 ticks early and the check for no results below would fail.
    for (int i = 0; i < 100; i++) Tick();
    EXPECT_EQ(tarn_Connect(8), 1);
    EXPECT_EQ(D()->connectaction, 8);
    // Starting at 1 runs one tick less than the limit, so the extra Tick below is the one that
    // ends the connect.
    for (uint32_t i = 1; i < TARN_CONNECT_TICKS; i++) Tick();
    EXPECT_TRUE(done.empty());
    Tick();
    // A single record means action 7 was dropped without a result when action 8 took its place.
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].action, 8);
    EXPECT_EQ(done[0].result, 1u);
    // Giving up frees the client and resets the counter but keeps the adapter usable, so another
    // connect may follow.
    EXPECT_EQ(D()->client, nullptr);
    EXPECT_EQ(D()->usable, 1);
    EXPECT_EQ(D()->tick, 0u);
    // Not usable: nothing is made.
    tarn_Shutdown();
    EXPECT_EQ(tarn_Connect(9), 0);
}

TEST_F(Tarn, TheServerIsTheSettingUnlessTheSwitchNamesOne) {
    registry_SetNames("Tolan Games", "Tarn Test", "1");
    // With neither the setting nor the switch present, the host is the loopback address.
    EXPECT_STREQ(tarn_ServerHost(), "127.0.0.1");
    registry_WriteString("RealmServer", "realm.example");
    EXPECT_STREQ(tarn_ServerHost(), "realm.example");
    // A switch that does not parse is reported and the setting is used, while an empty one counts
    // as absent and is not reported. The bad values cover a missing port, port 0, an empty host
    // and a port above 65535.
    struct Case {
        const char* value;
        const char* host;
        bool warns;
    } const cases[] = {
        {"127.0.0.2:4242", "127.0.0.2", false}, {"", "realm.example", false},
        {"nonsense", "realm.example", true},    {"127.0.0.1:0", "realm.example", true},
        {":4242", "realm.example", true},       {"127.0.0.1:70000", "realm.example", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Without this, a warning of an earlier case would still be found and count for this one.
        ReportCapture::Forget();
        setenv("ORU_DEV_REALM", c.value, 1);
        EXPECT_STREQ(tarn_ServerHost(), c.host);
        EXPECT_EQ(ReportCapture::Saw("ORU_DEV_REALM"), c.warns);
    }
}

// A client still connecting is freed by the shutdown (the sanitizer build
// sees any leak), and a session longer than its field keeps a terminator.
TEST_F(Tarn, ShutdownFreesAConnectingClientAndTheSessionIsBounded) {
    setenv("ORU_DEV_REALM", ("127.0.0.1:" + std::to_string(testsupport::LoopbackPort())).c_str(), 1);
    ASSERT_EQ(tarn_Connect(1), 1);
    Tick();
    tarn_Shutdown();
    EXPECT_EQ(D()->client, nullptr);
    EXPECT_EQ(D()->usable, 0);
    tarn_Init();
    std::u16string longSession(600, u's');
    tarn_SetSession(longSession.c_str());
    // Building the string reads up to the terminator, so a length of one less than the field shows
    // both the cut and the terminator.
    EXPECT_EQ(std::u16string(D()->session).size(), size_t(TARN_SESSION_UNITS - 1));
    // Null empties the session.
    tarn_SetSession(nullptr);
    EXPECT_EQ(D()->session[0], 0);
}

// ---------------------------------------------------------------- operations

TEST_F(Tarn, LoginAndLogoutEndTheirActionsAsTheStateSays) {
    // No connection: the login ends at once with the time-out result.
    tarn_Login("alice", "pw-secret", 4);
    // There is no tick between the call and this check: the action ends inside tarn_Login itself.
    ASSERT_NE(FindDone(4), nullptr);
    EXPECT_EQ(FindDone(4)->result, 1u);
    StartServer();
    Connect();
    // Logged out: the logout ends with 0 and sends nothing.
    tarn_Logout(5);
    ASSERT_NE(FindDone(5), nullptr);
    EXPECT_EQ(FindDone(5)->result, 0u);
    EXPECT_EQ(tarn_QueuedRequestsForTest(), 0);
    done.clear();
    // LogIn makes its own connection, so the adapter is taken back to its starting state first.
    tarn_Shutdown();
    tarn_Init();
    LogIn();
    // A second success while logged in leaves its action pending.
    tarn_Login("alice", "pw-secret", 6);
    // Once nothing is queued or awaited, the second login has been answered. The missing record
    // below is then the adapter's choice and not a late reply.
    ASSERT_TRUE(Until([] { return tarn_AwaitedRepliesForTest() == 0 && tarn_QueuedRequestsForTest() == 0; }));
    EXPECT_EQ(FindDone(6), nullptr);
    EXPECT_EQ(D()->loginaction, 6);
    EXPECT_TRUE(ReportCapture::Saw("trying to log us in again"));
    // The logout forgets the session at once.
    tarn_Logout(7);
    // No tick has run since the logout, so the session is gone before the server could answer.
    EXPECT_EQ(D()->session[0], 0);
    EXPECT_EQ(tarn_IsLoggedIn(), 0);
    EXPECT_FALSE(ReportCapture::Saw("pw-secret"));
}

// Names, texts and values arrive as parallel arrays and must move together when sorted:
// "Oru+Alpha" was second in the input and still has its value of 2 in first place. Its empty text
// is replaced by the name.
TEST_F(Tarn, ChannelListsAreSortedCutAndCleaned) {
    const char16_t* names[] = {u"Oru+Zeta", u"Oru+Alpha", u"Oru+Mid"};
    const char16_t* texts[] = {u"last", u"", u"middle"};
    const uint32_t v1[] = {1, 2, 3}, v2[] = {4, 5, 6};
    tarn_OnChannelList(1, 0, names, texts, v1, v2, 3);
    ASSERT_EQ(D()->numchannels, 3);
    EXPECT_STREQ(D()->channels[0].name, "Oru+Alpha");
    EXPECT_STREQ(D()->channels[0].text, "Oru+Alpha");
    EXPECT_EQ(D()->channels[0].value1, 2u);
    EXPECT_STREQ(D()->channels[1].name, "Oru+Mid");
    EXPECT_STREQ(D()->channels[2].text, "last");

    // The names arrive in falling order, c299 down to c000, to show which ones a full list keeps.
    // The list takes entries as they come and sorts them afterwards, so it holds c044 to c299;
    // sorting first would have kept c000 onwards.
    std::vector<std::u16string> many;
    for (int i = 299; i >= 0; i--) {
        char n[8];
        snprintf(n, sizeof n, "c%03d", i);
        many.emplace_back(n, n + 4);
    }
    std::vector<const char16_t*> p;
    for (const auto& s : many) p.push_back(s.c_str());
    // The two value arrays may be null.
    tarn_OnChannelList(2, 0, p.data(), p.data(), nullptr, nullptr, (uint32_t)p.size());
    ASSERT_EQ(D()->numchannels, TARN_CHANNELS);
    EXPECT_STREQ(D()->channels[0].name, "c044");
    EXPECT_STREQ(D()->channels[TARN_CHANNELS - 1].name, "c299");

    // A server text: control bytes dropped, cut to the field.
    std::u16string hostile = u"Oru+\x1B[31mRed\x01";
    hostile += std::u16string(400, u'x');
    const char16_t* one[] = {hostile.c_str()};
    tarn_OnChannelList(3, 0, one, one, nullptr, nullptr, 1);
    std::string stored = D()->channels[0].name;
    EXPECT_EQ(stored.size(), size_t(TARN_TEXT_SIZE - 1));
    // The escape byte is dropped, but the "[31m" behind it is printable and stays: 4 + 4 + 3
    // characters make the 11 compared here.
    EXPECT_EQ(stored.substr(0, 11), "Oru+[31mRed");
    for (unsigned char c : stored) EXPECT_GE(c, 0x20);
    // A failed reply hands on nothing.
    tarn_OnChannelList(4, 8, nullptr, nullptr, nullptr, nullptr, 0);
    // The entry of the previous reply is gone too, so a failure empties the list instead of
    // leaving old channels in it.
    EXPECT_EQ(D()->numchannels, 0);
}

// Joins go by index into the sorted channel list, so the list must have arrived first: index 0 is
// "Oru+General" and index 1 "Oru+Help".
TEST_F(Tarn, AJoinLeavesTheChannelFirstAndARefusedJoinSetsNoChannel) {
    StartServer();
    LogIn();
    tarn_GetChannelList();
    ASSERT_TRUE(Until([&] { return D()->numchannels == 2; }));
    EXPECT_STREQ(D()->channels[0].name, "Oru+General");
    tarn_JoinChannel(11, 0);
    ASSERT_TRUE(Until([] { return FindDone(11) != nullptr; }));
    EXPECT_EQ(FindDone(11)->result, 0u);
    EXPECT_EQ(D()->inchannel, 1);
    EXPECT_STREQ(D()->channel.name, "Oru+General");
    EXPECT_EQ(D()->nummembers, 1);
    EXPECT_STREQ(D()->members[0].name, "alice");

    tarn_JoinChannel(12, 1);
    // The leave goes before the join, and the channel is gone at once.
    EXPECT_EQ(D()->inchannel, 0);
    EXPECT_STREQ(D()->channel.name, "");
    // No tick has run since the call, so both requests are still waiting.
    EXPECT_EQ(tarn_QueuedRequestsForTest(), 2);
    ASSERT_TRUE(Until([] { return FindDone(12) != nullptr; }));
    EXPECT_FALSE(server->LastRequest(21).empty());
    EXPECT_STREQ(D()->channel.name, "Oru+Help");

    // An index outside the list cancels the front end's action.
    tarn_JoinChannel(13, 2);
    EXPECT_EQ(cancelled, 1);
    // Index 2 is one past the end of a list of two. The refused call must not leave its action
    // waiting for a reply that will never come.
    EXPECT_EQ(D()->joinaction, 0);

    // A refused join: no channel, and chat has nowhere to go.
    tarn_LeaveChannel();
    tarn_JoinChannel(14, 0);
    // The handler is called directly, with no tick after the join, so this refusal is handled
    // before the server can answer. Its result 6 is passed on unchanged to the action.
    const char16_t* none[] = {nullptr};
    tarn_OnChannelJoined(99, 6, u"", u"", none, 0);
    ASSERT_NE(FindDone(14), nullptr);
    EXPECT_EQ(FindDone(14)->result, 6u);
    EXPECT_EQ(D()->inchannel, 0);
    int queued = tarn_QueuedRequestsForTest();
    tarn_SendChannelMessage("into the void");
    EXPECT_EQ(tarn_QueuedRequestsForTest(), queued);
}

// The notifications: members come and go only while in a channel, chat of
// another channel is dropped, and what others send is cleaned and cut.
TEST_F(Tarn, NotificationsKeepMembersFriendsAndChat) {
    // Most notifications here are fed straight into the handlers, which allows texts and orders
    // that a well-behaved server would not produce.
    tarn_OnMemberJoined(u"Oru+General", u"zed");
    EXPECT_EQ(D()->nummembers, 0) << "not in a channel";
    StartServer();
    LogIn();
    tarn_GetChannelList();
    ASSERT_TRUE(Until([&] { return D()->numchannels == 2; }));
    tarn_JoinChannel(11, 0);
    ASSERT_TRUE(Until([] { return FindDone(11) != nullptr; }));
    tarn_OnMemberJoined(u"Oru+General", u"zed");
    tarn_OnMemberJoined(u"Oru+General", u"Bob");
    ASSERT_EQ(D()->nummembers, 3);
    // "Bob" sorts before "alice", the test's own login, and "zed" comes last.
    EXPECT_STREQ(D()->members[0].name, "Bob");
    tarn_OnMemberLeft(u"Oru+General", u"nobody");
    tarn_OnMemberLeft(u"Oru+General", u"Bob");
    ASSERT_EQ(D()->nummembers, 2);
    EXPECT_STREQ(D()->members[1].name, "zed");

    // Lines added during the login or the join would upset the count below.
    chat.clear();
    tarn_OnChannelMessage(u"Oru+Help", u"zed", u"elsewhere");
    tarn_OnChannelMessage(u"Oru+General", u"zed", u"hi \x1B[1mall\r\n");
    std::u16string flood(3000, u'a');
    tarn_OnPrivateMessage(u"eve\x07", flood.c_str());
    ASSERT_EQ(chat.size(), 2u);
    // The escape, carriage return and line feed are gone, while the printable "[1m" remains.
    EXPECT_EQ(chat[0], "zed: hi [1mall");
    EXPECT_EQ(chat[1].substr(0, 15), "eve (Private): ");
    // The limit covers the whole line: the prefix "eve (Private): " takes 15 characters, which
    // leaves 1008 of the 3000. The control byte in the sender's name is dropped as well.
    EXPECT_EQ(chat[1].size(), 1023u);

    tarn_AddFriendName("zed", 0);
    tarn_OnFriendStatus(u"zed", true);
    EXPECT_EQ(D()->friends[0].flags, 3u);
    tarn_OnFriendStatus(u"zed", false);
    // Going offline clears bit 2 and keeps the friend bit, so the entry stays in the list.
    EXPECT_EQ(D()->friends[0].flags, 1u);
}

TEST_F(Tarn, PrivateMessagesAreBoundedAndATimeOutFreesItsEntry) {
    StartServer();
    LogIn();
    for (int i = 0; i < TARN_PENDING_MESSAGES + 1; i++) tarn_SendPrivateMessage("nobody", "hello");
    // One message more is sent than the table holds, and that last one is not queued. No tick has
    // run, so all the others are still waiting.
    EXPECT_EQ(tarn_QueuedRequestsForTest(), TARN_PENDING_MESSAGES);
    for (const TarnPendingMessage& m : D()->pendingmessages) EXPECT_EQ(m.used, 1);
    // The server reads nothing more: after 60 s every message times out.
    for (int i = 0; i < 6200; i++) {
        // Tick is avoided because it would pump the server. 6200 rounds of 10 ms make 62 s, just
        // beyond the time-out.
        tarn_Update();
        clock.Advance(10);
    }
    for (const TarnPendingMessage& m : D()->pendingmessages) EXPECT_EQ(m.used, 0);
    // Each message that held an entry yields one line; the one turned away yields none.
    ASSERT_EQ(chat.size(), size_t(TARN_PENDING_MESSAGES));
    EXPECT_EQ(chat[0], "nobody could not be sent: The realm service did not answer in time.");
}

// The echo of a whisper says whom it went to: it does not read as if the
// recipient had said it.
TEST_F(Tarn, AWhispersEchoSaysWhomItWentTo) {
    StartServer();
    LogIn();
    std::string me = D()->chathandle;
    ASSERT_FALSE(me.empty());
    chat.clear();
    // Whispering to the test's own handle gives a recipient that exists without a second client.
    tarn_SendPrivateMessage(me.c_str(), "psst private");
    // A freed entry shows that the message was answered, so the echo can be looked for afterwards.
    ASSERT_TRUE(Until([&] {
        for (const TarnPendingMessage& m : D()->pendingmessages)
            if (m.used) return false;
        return true;
    }));
    EXPECT_NE(std::find(chat.begin(), chat.end(), "To " + me + ": psst private"), chat.end());
    EXPECT_EQ(std::find(chat.begin(), chat.end(), me + ": psst private"), chat.end());
}

TEST_F(Tarn, FriendTogglesWorkAfterManyIgnoreCommands) {
    StartServer();
    LogIn();
    // Twice the table's size: if ignore commands held on to entries, the table would be full and
    // the toggles below would find no room. No tick runs before the check, so no entry may wait
    // for a reply.
    for (int i = 0; i < 2 * TARN_PENDING_FRIENDS; i++) tarn_AddPendingName("troll");
    for (const TarnPendingFriend& f : D()->pendingfriends) EXPECT_EQ(f.used, 0);
    tarn_ToggleFriend("bob");
    // The friend appears in the list after some ticks, so the second toggle must wait for it to
    // act as a removal.
    ASSERT_TRUE(Until([&] { return D()->numfriends == 1; }));
    EXPECT_EQ(chat.back(), "bob was added to your friends.");
    tarn_ToggleFriend("bob");
    ASSERT_TRUE(Until([&] { return D()->numfriends == 0; }));
    EXPECT_EQ(chat.back(), "bob was removed from your friends.");
    for (const TarnPendingFriend& f : D()->pendingfriends) EXPECT_EQ(f.used, 0);
}

// The unit count comes with the message and may not match the text. Copying ends at the terminator
// or at the count, whichever comes first: "Rules" with 100000 gives five units, with 3 gives
// "Rul". A count above the maximum or a null text gives empty rules, and a line feed survives
// where other control bytes are dropped.
TEST_F(Tarn, RulesTextsCopyOnlyTheTextsOwnUnits) {
    struct Case {
        const char16_t* text;
        uint32_t units;
        const char* rules8;
    } const cases[] = {
        {u"", 0, ""},
        {u"Rules", 100000, "Rules"},
        {u"Be\x01 kind\nto all", 16, "Be kind\nto all"},
        {u"Rules", 3, "Rul"},
        {u"Rules", TARN_RULES_MAX_UNITS + 1, ""},
        {nullptr, 5, ""},
    };
    tarn_SetLanguage(21);
    for (const Case& c : cases) {
        tarn_OnRulesText(1, 0, c.text, c.units);
        // Both buffers exist even when the text is empty, null or over the limit.
        ASSERT_NE(D()->rules16, nullptr);
        ASSERT_NE(D()->rules8, nullptr);
        EXPECT_STREQ(D()->rules8, c.rules8);
    }
    // The action is set once and stays set, so each of the six texts ends it again.
    EXPECT_EQ(CountDone(21), 6);
    EXPECT_EQ(D()->languageaction, 21);
}

// ---------------------------------------------------------------- texts

TEST_F(Tarn, ResultTextsAndReports) {
    // Result 44 takes its words from the loaded game texts, 45 and 53 have fixed names, and 54
    // falls through to a numbered form.
    EXPECT_STREQ(tarn_GetResultText(44), text_GetText(462));
    EXPECT_STREQ(tarn_GetResultText(45), "Protocol Violation");
    EXPECT_STREQ(tarn_GetResultText(53), "Chat Handle Taken");
    EXPECT_STREQ(tarn_GetResultText(54), "Realm service result 54.");
    const char* text = tarn_GetResultText(54);
    EXPECT_STREQ(tarn_GetResultText(60), "Realm service result 60.");
    EXPECT_STREQ(text, "Realm service result 60.") << "one buffer, overwritten by the next call";
    // A second capture with its own report flags, under which the quit count below is taken.
    ReportCapture quits(ERROR_GAME_FLAGS | ERRF_SHOW_LEVEL2 | ERRF_SHOW_LEVEL5);
    // Result 11 returns 0 like a failure but makes no report. Result 0 returns 1, also without
    // one, so the single report counted below belongs to result 1.
    EXPECT_EQ(tarn_ReportRealmResult(11), 0);
    EXPECT_FALSE(ReportCapture::SawAny());
    EXPECT_EQ(tarn_ReportRealmResult(0), 1);
    EXPECT_EQ(tarn_ReportRealmResult(1), 0);
    ASSERT_EQ(ReportCapture::Reports().size(), 1u);
    EXPECT_EQ(ReportCapture::Reports()[0].level, ERROR_LEVEL_WARNING);
    EXPECT_EQ(ReportCapture::Reports()[0].caption, "Gatehall");
    EXPECT_EQ(ReportCapture::Reports()[0].message, "Realm Result: Timeout");
    EXPECT_EQ(ReportCapture::QuitCalls(), 0);
}

// ---------------------------------------------------------------- games

TEST_F(Tarn, AddressTexts) {
    char text[32];
    ASSERT_EQ(tarn_FormatAddress(0x0A000005u, 2300, text, sizeof text), 1);
    EXPECT_STREQ(text, "10.0.0.5:2300");
    EXPECT_EQ(tarn_FormatAddress(1, 2, nullptr, 10), 0);
    // A dot is accepted before the port as well as a colon. Everything else must be exactly four
    // parts up to 255 and a port up to 65535, with no sign and nothing left over.
    struct Case {
        const char* text;
        int ok;
        uint32_t address;
        uint16_t port;
    } const cases[] = {
        {"10.0.0.5:2300", 1, 0x0A000005u, 2300},
        {"10.0.0.5.2300", 1, 0x0A000005u, 2300},
        {"255.255.255.255:65535", 1, 0xFFFFFFFFu, 65535},
        {"10.0.5:2300", 0, 0, 0},
        {"300.0.0.1:80", 0, 0, 0},
        {"1.2.3.4:70000", 0, 0, 0},
        {"1.2.3.4:5:6", 0, 0, 0},
        {"1.2.3.4:", 0, 0, 0},
        {"-1.2.3.4:5", 0, 0, 0},
        {"a.b.c.d:1", 0, 0, 0},
        {"", 0, 0, 0},
        {nullptr, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        // Starting at 77 shows that a failed parse writes zeros and does not merely leave the
        // outputs alone.
        uint32_t address = 77;
        uint16_t port = 77;
        EXPECT_EQ(tarn_ParseAddress(c.text, &address, &port), c.ok);
        EXPECT_EQ(address, c.address);
        EXPECT_EQ(port, c.port);
    }
    uint32_t address = 5;
    EXPECT_EQ(tarn_ParseIPAddress("192.168.1.20", &address), 1);
    // 192, 168, 1 and 20 are C0, A8, 01 and 14 in hex, with the first part in the high byte.
    EXPECT_EQ(address, 0xC0A80114u);
    EXPECT_EQ(tarn_ParseIPAddress("192.168.1.256", &address), 0);
    EXPECT_EQ(address, 0u);
    EXPECT_EQ(tarn_ParseIPAddress("192.168.1", &address), 0);
    EXPECT_EQ(tarn_ParseIPAddress(nullptr, &address), 0);
}

TEST_F(Tarn, HostedGamesNeedALoginAndAnUnresolvedHostGetsNothing) {
    StartServer();
    Connect();
    // Connected but not logged in: the game is not hosted and nothing is queued. The match request
    // below is likewise refused with 0.
    tarn_CreateGame(3, "Skirmish", 0, 0, 0, nullptr, 2300);
    EXPECT_EQ(D()->hosting, 0);
    EXPECT_EQ(tarn_QueuedRequestsForTest(), 0);
    EXPECT_EQ(tarn_MatchGames(5, 0, 0, -1, nullptr, 1, 10, 5, 0, nullptr), 0);
    tarn_Shutdown();
    tarn_Init();
    LogIn();
    SocketDesc desc{DSOCK_TYPE_UDP, 0, [](uint32_t, uint16_t, const uint8_t*, int) { return 0; }};
    int socket = dsock_Open(&desc);
    ASSERT_NE(socket, 0);
    tarn_CreateGame(socket, "Skirmish", 0, 0, 0, nullptr, 2300);
    EXPECT_EQ(D()->hosting, 1);
    // The request names this machine's address and the game's port; the
    // reply's target gets the packet at once.
    ASSERT_TRUE(Until([&] { return server->Discoveries() == 1; }));
    std::vector<uint8_t> body = server->LastRequest(10);
    std::string bytes(body.begin(), body.end()), location;
    // Text travels as 16-bit units with the low byte first, so each character is followed by a
    // zero byte before the request's bytes are searched.
    for (char c : std::string("10.0.0.5:2300")) location += std::string{c, '\0'};
    EXPECT_NE(bytes.find(location), std::string::npos);
    // A target that does not resolve gets nothing, then or later (address
    // 0 would reach this machine's own port).
    ReportCapture::Forget();
    // The empty host comes with the server's real port, so a packet sent anyway could be counted
    // there.
    tarn_OnGameCreated(0, 0, "", server->Port());
    EXPECT_EQ(D()->discoveryaddress, 0u);
    EXPECT_TRUE(ReportCapture::Saw("We have created a game!"));
    // The next resend tick, for example 3000 from tick 1600. Waiting until one tick later makes
    // sure the server was pumped after it.
    uint32_t next = 1500 * (D()->tick / 1500 + 1);
    ASSERT_TRUE(Until([&] { return D()->tick == next + 1; }));
    EXPECT_EQ(server->Discoveries(), 1u);
    ReportCapture::Forget();
    tarn_OnGameCreated(0, 8, "127.0.0.1", 2300);
    EXPECT_TRUE(ReportCapture::Saw("Unable to create game"));
    // A failed reply leaves the hosting state set; it takes tarn_CloseGame to clear it.
    EXPECT_EQ(D()->hosting, 1);
    tarn_CloseGame();
    EXPECT_EQ(D()->hosting, 0);
    dsock_Close(socket);
}

// The match callback is a plain function, so its count has to be a global, reset before the search
// that is measured.
int gamesFound = 0;
int CountGame(const char*, const char*, const char*) { return ++gamesFound; }

TEST_F(Tarn, MatchCallbacksClearOnSuccessOnly) {
    StartServer();
    LogIn();
    EXPECT_NE(tarn_MatchGames(5, 0, 0, -1, nullptr, 1, 10, 5, 0, CountGame), 0);
    EXPECT_EQ(D()->matchcallback, CountGame);
    // Result 8 is a failure and keeps the callback. Result 0 without a game marks the end of the
    // matches and clears it.
    tarn_OnMatchGame(0, 8, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(D()->matchcallback, CountGame);
    EXPECT_TRUE(ReportCapture::Saw("Match game failed"));
    tarn_OnMatchGame(0, 0, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(D()->matchcallback, nullptr);
    EXPECT_TRUE(ReportCapture::Saw("OnMatchGame(): No games found"));
    // The request's own reply (no games yet) goes by.
    ASSERT_TRUE(Until([] { return tarn_AwaitedRepliesForTest() == 0 && tarn_QueuedRequestsForTest() == 0; }));
    // A hosted game is found by the next match, once.
    tarn_CreateGameByName("Duel");
    // The search must not start before the server has received the new game.
    ASSERT_TRUE(Until([&] { return !server->LastRequest(8).empty(); }));
    gamesFound = 0;
    tarn_MatchGames(5, 0, 0, -1, nullptr, 1, 10, 5, 0, CountGame);
    ASSERT_TRUE(Until([&] { return D()->matchcallback == nullptr; }));
    // The closing reply that clears the callback does not call it, so one game gives a count of 1.
    EXPECT_EQ(gamesFound, 1);
    tarn_GetGame("Duel");
    ASSERT_TRUE(Until([] { return ReportCapture::Saw("We have gotten the game!"); }));
}

// ---------------------------------------------------------------- hostile server

TEST_F(Tarn, HostileServerFaultsEndEachActionOnce) {
    // Each row starts a server with one fault. Where the connection is never made, the connect
    // itself ends with 1, the time-out; otherwise it succeeds and the account action carries the
    // result, with 45 being the protocol violation of the result texts. The last two faults must
    // be tolerated and give 0.
    struct Case {
        const char* fault;
        bool connects;
        uint32_t result;  // of the account action, or of the connect when it never connects
    } const cases[] = {
        {"stall", false, 1},      {"close-after-hello", false, 1}, {"short-key", false, 1},
        {"huge-length", true, 1}, {"short-length", true, 1},       {"garbage", true, 1},
        {"wrong-type", true, 45}, {"truncate", true, 45},          {"bad-crypt", true, 45},
        {"split", true, 0},       {"dup-track", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        // The action ids 1 and 2 are used again in every row, so old records would be taken for
        // new ones.
        done.clear();
        // The adapter lets go of its connection before StartServer replaces the server of the
        // previous row.
        tarn_Shutdown();
        tarn_Init();
        StartServer(realmd::FaultBit(c.fault));
        ASSERT_EQ(tarn_Connect(1), 1);
        // Stops at whichever comes first, a connection or a failed connect. 4000 ticks are 40 s on
        // the manual clock.
        ASSERT_TRUE(Until([] { return tarn_IsConnected() || FindDone(1); }, 4000));
        ASSERT_EQ(CountDone(1), 1);
        if (!c.connects) {
            EXPECT_EQ(FindDone(1)->result, c.result);
            EXPECT_EQ(D()->client, nullptr);
            EXPECT_EQ(D()->connected, 0);
            continue;
        }
        EXPECT_EQ(FindDone(1)->result, 0u);
        ASSERT_EQ(tarn_CreateAccount("eve", "pw-secret", "x", "y", nullptr, 2), 1);
        // A private message and a friend change, answered or timed out.
        tarn_SendPrivateMessage("eve", "hi");
        tarn_ToggleFriend("eve");
        ASSERT_TRUE(Until(
            [&] {
                // Waiting for both tables to empty shows that entries are released under every
                // fault, and not just that the account action ended.
                for (const TarnPendingMessage& m : D()->pendingmessages)
                    if (m.used) return false;
                for (const TarnPendingFriend& f : D()->pendingfriends)
                    if (f.used) return false;
                return FindDone(2) != nullptr;
            },
            20000));
        // Anything more of the faulty server (duplicates, reconnects) changes nothing.
        for (int i = 0; i < 300; i++) Tick();
        EXPECT_EQ(CountDone(2), 1);
        EXPECT_EQ(FindDone(2)->result, c.result);
        EXPECT_EQ(D()->loggedin, 0);
        // Once connected, the client is kept even after a failed action, in contrast to a connect
        // that never succeeded.
        EXPECT_NE(D()->client, nullptr);
    }
}

// ---------------------------------------------------------------- the script switch

TEST_F(Tarn, ScriptLinesAreCheckedBeforeAnyIsFed) {
    // Each faulty script names the line and the reason. The doubled backslash passes an escape on
    // to the script parser, which refuses \x00 inside a text but takes \x20 as a space.
    struct Case {
        const char* text;
        const char* why;  // empty: the script is good
    } const cases[] = {
        {"0 connect\n5 bogus\n", "line 2: unknown op"},
        {"0 login bob\n", "line 1: too few arguments"},
        {"0 connect now\n", "line 1: too many arguments"},
        {"x connect\n", "line 1: the tick is not a number"},
        {"0 join x\n", "line 1: a bad number"},
        {"0 host Duel 70000\n", "line 1: a bad number"},
        {"0 say\n", "line 1: the text is missing"},
        {"0 say a\\x00b\n", "line 1: a bad text"},
        {"# a comment\n\n0 login bob pw\n3 whisper bob a\\x20b\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ReportCapture::Forget();
        done.clear();
        EXPECT_EQ(tarnscript_Load(c.text), c.why[0] ? 0 : 1);
        if (c.why[0]) {
            EXPECT_TRUE(ReportCapture::Saw(c.why)) << ReportCapture::Text();
            // The first row begins with a valid connect, yet even a late tick feeds nothing and no
            // client appears: one bad line rejects the whole script.
            EXPECT_EQ(tarnscript_Feed(1000), 0);
            EXPECT_EQ(D()->client, nullptr);
        }
    }
    // The good one: a line waits for its tick; its action id is its line
    // number (a login without a connection ends at once with 1).
    EXPECT_EQ(tarnscript_Feed(0), 1);
    ASSERT_NE(FindDone(3), nullptr);
    EXPECT_EQ(FindDone(3)->result, 1u);
    // Feed returns the number of lines it ran: none at tick 2, and the whisper at tick 3.
    EXPECT_EQ(tarnscript_Feed(2), 0);
    EXPECT_EQ(tarnscript_Feed(3), 1);
    EXPECT_FALSE(ReportCapture::Saw("pw\n"));
    // Drops the loaded script so that it does not carry over into another test.
    tarnscript_Reset();
}

}  // namespace
