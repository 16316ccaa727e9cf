// The realm connection and client against the test server, in-process and
// pumped by the test, under an injected clock: track IDs, the session
// set-up and its failures, expiry, two clients talking, and a table of
// hostile server behaviours.
#include "realm/realmclient.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "realm/realmlisting.h"
#include "realm/realmwire.h"
#include "tools/realmd/realmd_server.h"

namespace {

// One handler call as the tests compare it. The texts a, b and c and the number have no fixed
// meaning: each override of TestClient decides what it puts there, and what it leaves out stays
// empty or 0.
struct Event {
    explicit Event(std::string w, uint32_t t = 0, uint32_t r = 0, std::u16string x = {}, std::u16string y = {})
        : what(std::move(w)), track(t), result(r), a(std::move(x)), b(std::move(y)) {}
    std::string what;
    uint32_t track;
    uint32_t result;
    std::u16string a, b, c;
    uint32_t number = 0;
};

// Turns the handlers it overrides into events, in the order they run, so a test can wait for an
// event by name and check order as well as content. One reply can leave two events, a named one
// such as "login" and then "reply 22" from the values handler. The named events are stored with
// track 0, so only the "reply" events can be matched to a request by track.
class TestClient : public RealmClient {
public:
    TestClient(uint16_t port, RealmClock* clock) : RealmClient(77, "127.0.0.1", port, clock) {}
    std::vector<Event> events;
    int connects = 0, disconnects = 0;
    std::u16string session;

    void OnConnect() override {
        connects++;
        events.emplace_back("connect");
    }
    void OnDisconnect() override {
        disconnects++;
        events.emplace_back("disconnect");
    }
    void OnReplyValues(uint16_t type, uint32_t track, uint32_t result, const RealmArgs&, uint32_t) override {
        events.emplace_back("reply " + std::to_string(type), track, result);
    }
    // The session is taken only from a login that succeeded, so a later refusal leaves the earlier
    // session text in place. Both texts are copied into the event whatever the result, which needs
    // non-null pointers on a refusal or a time-out too.
    void OnLogin(uint32_t, uint32_t result, const char16_t* s, const char16_t* handle, uint32_t) override {
        if (result == 0) session = s;
        events.emplace_back("login", 0, result, s, handle);
    }
    void OnAccountCreated(uint32_t, uint32_t result, const char16_t* text, uint32_t) override {
        events.emplace_back("account", 0, result, text);
    }
    void OnChannelJoined(uint32_t, uint32_t result, const char16_t* channel, const char16_t*,
                         const char16_t* const* members, uint32_t count, const char16_t* const*, uint32_t,
                         uint32_t) override {
        Event e{"joined", 0, result, channel};
        e.number = count;
        // Keeps the last member only. The check on count matters because it is unsigned: with 0
        // members, count - 1 would wrap to 0xFFFFFFFF and index far outside the list.
        if (count) e.b = members[count - 1];
        events.push_back(e);
    }
    void OnMatchGames(uint32_t, uint32_t result, uint32_t count, const char16_t* const*, const char16_t* const* names,
                      const char16_t* const*, const uint32_t*, uint32_t) override {
        Event e{"match", 0, result};
        e.number = count;
        if (count) e.a = names[0];
        events.push_back(e);
    }
    // Texts go by position, not by how many texts came before: a text at position 2 lands in c
    // even if position 1 held a number, and b then stays empty. The number is the last flag or
    // number among the first three values. Values after the third are dropped.
    void OnNotificationValues(uint16_t type, const RealmArgs& args) override {
        Event e{"notify " + std::to_string(type)};
        for (size_t i = 0; i < args.count && i < 3; i++) {
            const RealmArg& a = args.items[i];
            std::u16string* slot = i == 0 ? &e.a : i == 1 ? &e.b : &e.c;
            if (a.kind == RealmArgKind::Text && a.text) *slot = a.text;
            if (a.kind == RealmArgKind::Flag || a.kind == RealmArgKind::Number) e.number = a.number;
        }
        events.push_back(e);
    }
    // Answers the first match, so an older event of the same name hides a newer one until events
    // is cleared. The pointer goes into the vector and dies when another event is added, so look
    // it up again after each round.
    const Event* Find(const std::string& what) const {
        for (const Event& e : events)
            if (e.what == what) return &e;
        return nullptr;
    }
    int Count(const std::string& what) const {
        int n = 0;
        for (const Event& e : events) n += e.what == what;
        return n;
    }
};

// One server, its clients and the clock the clients share, all driven from the test's own thread
// through Round. Nothing moves between rounds, neither the sockets nor the clients' time, so a
// time-out of a minute costs no real minute.
struct World {
    RealmManualClock clock;
    realmd::Server server{RealmBuildClientKey(), RealmBuildFixedKey()};
    std::vector<TestClient*> clients;
    // This initialiser replaces the default given at the member's declaration. A clientKey of the
    // test's own makes the server expect another key than the clients hold, and null means the
    // build's key.
    explicit World(uint32_t faults = 0, const char* clientKey = nullptr)
        : server(clientKey ? clientKey : RealmBuildClientKey(), RealmBuildFixedKey()) {
        EXPECT_TRUE(server.Start(0, faults));
    }
    // The clients hold a pointer to the clock and talk to the server. Deleting them in the
    // destructor's body ends them before either member is destroyed.
    ~World() {
        for (TestClient* c : clients) delete c;
    }
    // Clients are made on the heap, so the reference handed out stays good when a second Add makes
    // the vector move its pointers.
    TestClient& Add() {
        clients.push_back(new TestClient(server.Port(), &clock));
        return *clients.back();
    }
    // One round for everyone; the clients' clock moves by stepMs.
    void Round(uint64_t stepMs = 10) {
        // Clients go before the server, so a request can reach the server in the round that sends
        // it, while its answer is read in the next round at the earliest. The clock moves last,
        // which gives both sides the same moment within a round.
        for (TestClient* c : clients) c->Pump();
        server.Pump(1);
        clock.Advance(stepMs);
    }
    // The condition is asked before each round and once more after the last, so one that already
    // holds costs no round and the last round's effects still count. The defaults allow 3000
    // rounds of 10 ms, 30 s of the clock, which is below the 60 s request deadline: an ordinary
    // wait fails before a request can time out.
    bool Until(const std::function<bool()>& done, int rounds = 3000, uint64_t stepMs = 10) {
        for (int i = 0; i < rounds; i++) {
            if (done()) return true;
            Round(stepMs);
        }
        return done();
    }
    // Rounds until the clock has moved by ms.
    void Run(uint64_t ms, uint64_t stepMs = 100) {
        // Rounds up to whole steps: 59000 ms in steps of 100 is 590 rounds, while 250 ms would be
        // three rounds and 300 ms. A step of 0 would not end here, unlike in Until, which counts
        // rounds.
        for (uint64_t t = 0; t < ms; t += stepMs) Round(stepMs);
    }
};

bool Connected(const TestClient& c) { return c.connects > 0; }

// Brings a client to a logged-in state with session filled in. The login is sent without waiting
// for the account's reply, so it relies on the server taking requests in order. It suits a
// client's first login only, because Find would answer an older one. A failed ASSERT leaves this
// helper, not the test that called it.
void LogIn(World& w, TestClient& c, const char16_t* user) {
    ASSERT_TRUE(w.Until([&] { return Connected(c); }));
    c.Connection();
    c.CreateAccount(user, u"pw", u"x", u"2000-01-01", user);
    c.Login(user, u"pw");
    ASSERT_TRUE(w.Until([&] { return c.Find("login") != nullptr; }));
    ASSERT_EQ(c.Find("login")->result, 0u);
    ASSERT_FALSE(c.session.empty());
}

TEST(RealmClient, TrackIdsStartAtOneAndTheSetUpDrawsFromTheSameCounter) {
    World w;
    TestClient& c = w.Add();
    // The track ID is given out at the call, before there is any connection, so this early request
    // holds 1 and the set-up's own messages have to continue from 2.
    EXPECT_EQ(c.Login(u"nobody", u"pw"), 1u);
    ASSERT_TRUE(w.Until([&] { return Connected(c); }));
    // hello 2, key exchange 3: the next request gets 4.
    EXPECT_EQ(c.KeepAlive(u"s"), 4u);
    EXPECT_EQ(c.KeepAlive(u"s"), 5u);  // two calls in one tick: consecutive
    EXPECT_EQ(w.server.Hellos(), 1u);
    EXPECT_EQ(w.server.KeyExchanges(), 1u);
    // The login made before the session waited for it, and was answered.
    ASSERT_TRUE(w.Until([&] { return c.Find("login") != nullptr; }));
    // No test step created this account, so a refusal is the right answer. It differs from a
    // time-out, which would mean that the waiting request was not sent.
    EXPECT_EQ(c.Find("login")->result, realmd::kNoAccount);
}

TEST(RealmClient, TrackCounterPassesZero) {
    World w;
    TestClient& c = w.Add();
    // Adding one to 0xFFFFFFFF gives 0 in 32 bits. The next ID must be 1 instead, so 0 is skipped
    // when the counter wraps.
    c.Connection().SetNextTrack(0xFFFFFFFFu);
    EXPECT_EQ(c.KeepAlive(u"s"), 0xFFFFFFFFu);
    EXPECT_EQ(c.KeepAlive(u"s"), 1u);
}

TEST(RealmClient, AccountLoginAndSealedTextsRoundTrip) {
    World w;
    TestClient& c = w.Add();
    LogIn(w, c, u"demo");
    ASSERT_NE(c.Find("account"), nullptr);
    EXPECT_EQ(c.Find("account")->result, 0u);
    EXPECT_EQ(c.Find("account")->a, u"account created");
    EXPECT_EQ(c.Find("login")->b, u"demo");
    // A search backwards from position 0 can match at index 0 only, so this asks whether the
    // session text begins with S.
    EXPECT_EQ(c.session.rfind(u"S", 0), 0u);
}

TEST(RealmClient, LostSessionGivesOneDisconnectThenANewSetUp) {
    World w;
    TestClient& c = w.Add();
    ASSERT_TRUE(w.Until([&] { return Connected(c); }));
    w.server.DropAll();
    ASSERT_TRUE(w.Until([&] { return c.connects == 2; }));
    EXPECT_EQ(c.disconnects, 1);
    EXPECT_EQ(w.server.Hellos(), 2u);
    EXPECT_EQ(w.server.KeyExchanges(), 2u);
    std::vector<std::string> order;
    for (const Event& e : c.events) order.push_back(e.what);
    // No requests were made, so the whole list can be compared: a second disconnect, or a connect
    // before the loss was told, would show here. The counts above prove that the new session ran
    // the full set-up again rather than reusing the old key.
    EXPECT_EQ(order, (std::vector<std::string>{"connect", "disconnect", "connect"}));
}

TEST(RealmClient, HelloWithoutHostReconnectsToTheSameServer) {
    World w;
    w.server.SetRedirect("", 0);
    TestClient& c = w.Add();
    ASSERT_TRUE(w.Until([&] { return Connected(c); }));
    EXPECT_EQ(w.server.Hellos(), 1u);
    EXPECT_EQ(w.server.KeyExchanges(), 1u);
    EXPECT_EQ(c.Connection().Transport(0).NextHost(), "127.0.0.1");
}

// Each case spoils one field and leaves the other plausible: a host of 256 characters, and a port
// above 65535. Cut to 16 bits, 70000 would become 4464, so the check of NextPort also shows that
// no shortened port was taken over. A new World for each case starts the server's counters at
// zero.
TEST(RealmClient, UnusableRedirectsAreFailedHellos) {
    struct Case {
        std::string host;
        uint32_t port;
    } const cases[] = {{std::string(256, 'h'), 1000}, {"127.0.0.1", 70000}};
    for (const Case& k : cases) {
        World w;
        w.server.SetRedirect(k.host, k.port);
        TestClient& c = w.Add();
        // The answer of Until is not needed: if the rounds run out, the EXPECT below fails and
        // prints the count reached.
        w.Until([&] { return w.server.Hellos() >= 3; });
        EXPECT_GE(w.server.Hellos(), 3u);
        EXPECT_EQ(w.server.KeyExchanges(), 0u);
        EXPECT_EQ(c.connects, 0);
        EXPECT_EQ(c.Connection().Transport(0).NextPort(), w.server.Port());
    }
}

// The server is given another client key than the one built into the client, so it turns the key
// exchange down. A client that repeated only the exchange would end with fewer hellos than
// exchanges, which the last check rules out.
TEST(RealmClient, RefusedKeyExchangeGivesNoConnectAndStartsAgainWithHello) {
    World w(0, "ffffffffffffffffffffffffffffffff");
    TestClient& c = w.Add();
    w.Until([&] { return w.server.KeyExchanges() >= 2; });
    EXPECT_EQ(c.connects, 0);
    EXPECT_GE(w.server.Hellos(), 2u);
    EXPECT_GE(w.server.Hellos(), w.server.KeyExchanges());
}

TEST(RealmClient, WithoutServerARequestTimesOutAfterSixtySeconds) {
    RealmManualClock clock;
    uint16_t port;
    {
        // The server lives only in this block. It is started to get a real port number and then
        // destroyed, so nobody listens there when the client tries.
        realmd::Server gone(RealmBuildClientKey(), RealmBuildFixedKey());
        ASSERT_TRUE(gone.Start(0, 0));
        port = gone.Port();
    }
    TestClient c(port, &clock);
    c.Login(u"a", u"b");
    // Pumps run at 0, 100 and so on up to 58,900 ms after the request, all before the 60 s
    // deadline. The 20 rounds further down pump from 59,000 to 60,900 ms and so pass it.
    for (int i = 0; i < 590; i++) {
        c.Pump();
        clock.Advance(100);
    }
    EXPECT_EQ(c.Find("login"), nullptr);
    for (int i = 0; i < 20; i++) {
        c.Pump();
        clock.Advance(100);
    }
    ASSERT_NE(c.Find("login"), nullptr);
    EXPECT_EQ(c.Find("login")->result, REALM_RESULT_TIMEOUT);
    EXPECT_EQ(c.connects, 0);
}

// The message alone is 40,000 units of 16 bits, or 80,000 bytes, too much for a frame. The server
// sees an empty frame in its place, which it counts as a keep-alive, and with no request to answer
// the client's deadline has to end it.
TEST(RealmClient, OversizedRequestSendsAnEmptyFrameAndTimesOut) {
    World w;
    TestClient& c = w.Add();
    LogIn(w, c, u"big");
    uint32_t before = w.server.KeepAliveFrames();
    std::u16string huge(40000, u'x');
    c.SendChannelMessage(c.session.c_str(), u"lobby", huge.c_str());
    w.Until([&] { return w.server.KeepAliveFrames() > before; }, 200);
    EXPECT_EQ(w.server.KeepAliveFrames(), before + 1);
    // The wait above ends as soon as the frame is counted, so after this run the request is only a
    // little over 59 s old and must still be open. The next 2 s take it past 60.
    w.Run(59000);
    EXPECT_EQ(c.Find("reply 34"), nullptr);
    w.Run(2000);
    ASSERT_NE(c.Find("reply 34"), nullptr);
    EXPECT_EQ(c.Find("reply 34")->result, REALM_RESULT_TIMEOUT);
}

TEST(RealmClient, DiscoveryPacketHoldsTwentyThreeCharacters) {
    World w;
    TestClient& c = w.Add();
    uint8_t packet[REALM_DISCOVERY_PACKET_MAX] = {};
    EXPECT_EQ(c.BuildDiscoveryPacket(packet, u"abc"), 0u);  // no session key yet
    ASSERT_TRUE(w.Until([&] { return Connected(c); }));
    // The size agrees with the field cipher's form for 46 bytes of text: 4 bytes of length and
    // three blocks of 16, 52 in all. With 24 characters the 48 bytes would need a fourth block, 68
    // in all, and the call answers 0.
    EXPECT_EQ(c.BuildDiscoveryPacket(packet, std::u16string(23, u's').c_str()), 52u);
    EXPECT_EQ(c.BuildDiscoveryPacket(packet, std::u16string(24, u's').c_str()), 0u);
}

TEST(RealmClient, TwoClientsChatAndPlay) {
    World w;
    TestClient& a = w.Add();
    TestClient& b = w.Add();
    LogIn(w, a, u"alice");
    LogIn(w, b, u"bob");
    a.AddFriend(a.session.c_str(), u"bob");
    a.JoinChannel(a.session.c_str(), u"lobby");
    // Alice must be in the channel before Bob asks to join. Otherwise she would get no notice of
    // his joining, and his member list might not count two.
    ASSERT_TRUE(w.Until([&] { return a.Find("joined") != nullptr; }));
    b.JoinChannel(b.session.c_str(), u"lobby");
    ASSERT_TRUE(w.Until([&] { return a.Find("notify 46") != nullptr && b.Find("joined") != nullptr; }));
    EXPECT_EQ(a.Find("notify 46")->b, u"bob");
    EXPECT_EQ(b.Find("joined")->number, 2u);

    b.SendChannelMessage(b.session.c_str(), u"lobby", u"hello all");
    ASSERT_TRUE(w.Until([&] { return a.Find("notify 61") && b.Find("notify 61"); }));
    // The sender gets the channel line as well, so both clients are checked for the same three
    // texts.
    for (TestClient* c : {&a, &b}) {
        EXPECT_EQ(c->Find("notify 61")->a, u"lobby");
        EXPECT_EQ(c->Find("notify 61")->b, u"bob");
        EXPECT_EQ(c->Find("notify 61")->c, u"hello all");
    }
    EXPECT_EQ(b.Find("reply 34")->result, 0u);

    a.SendPrivateMessage(a.session.c_str(), u"bob", u"psst");
    ASSERT_TRUE(w.Until([&] { return b.Find("notify 48") != nullptr; }));
    EXPECT_EQ(b.Find("notify 48")->a, u"alice");
    EXPECT_EQ(b.Find("notify 48")->b, u"psst");

    RealmGameAttributeSet attributes;
    attributes.AddNumber(1, 4, 0);
    b.CreateGame(b.session.c_str(), 5, 0, 0, 0, u"bob's game", attributes, u"127.0.0.1:4017");
    ASSERT_TRUE(w.Until([&] { return b.Find("reply 10") != nullptr; }));
    EXPECT_EQ(b.Find("reply 10")->result, 0u);
    a.MatchGames(a.session.c_str(), 5, 0, 0, 0, attributes, 0, 0, 0);
    ASSERT_TRUE(w.Until([&] { return a.Find("match") != nullptr; }));
    EXPECT_EQ(a.Find("match")->number, 1u);
    EXPECT_EQ(a.Find("match")->a, u"bob's game");
    b.CloseGame(b.session.c_str());
    ASSERT_TRUE(w.Until([&] { return b.Find("reply 5") != nullptr; }));
    EXPECT_EQ(b.Find("reply 5")->result, 0u);
    // Find answers the oldest match. Without this, the first search's event with one game would
    // end the wait at once and be checked in place of the new one.
    a.events.clear();
    a.MatchGames(a.session.c_str(), 5, 0, 0, 0, attributes, 0, 0, 0);
    ASSERT_TRUE(w.Until([&] { return a.Find("match") != nullptr; }));
    EXPECT_EQ(a.Find("match")->number, 0u);

    b.Logout(b.session.c_str());
    ASSERT_TRUE(w.Until([&] { return a.Find("notify 47") != nullptr; }));
    EXPECT_EQ(a.Find("notify 47")->a, u"bob");
    EXPECT_EQ(a.Find("notify 47")->number, 0u);
}

// Puts each body the client shows in the same list as its handlers' events,
// so that their order shows.
struct BodyLog : RealmBodyListener {
    // Borrows the client's event list, so the log must not be used after that client is gone.
    explicit BodyLog(std::vector<Event>* e) : events(e) {}
    std::vector<Event>* events;
    std::vector<std::vector<uint8_t>> bodies;
    // The type is read from the first two bytes of the body. The bytes are copied, so they can be
    // examined after the call has returned.
    void OnReplyBody(uint32_t track, const uint8_t* body, uint32_t length) override {
        events->emplace_back("body reply " + std::to_string(RealmWire::GetU16(body)), track);
        bodies.emplace_back(body, body + length);
    }
    void OnNotificationBody(const uint8_t* body, uint32_t length) override {
        events->emplace_back("body notify " + std::to_string(RealmWire::GetU16(body)));
        bodies.emplace_back(body, body + length);
    }
};

// Two clients log in, one is refused a second login, both join a channel and
// one talks; then a request too large to send times out. Answers the first
// client's events, with its bodies in them when listen is set.
std::vector<Event> BodyScenario(bool listen, std::vector<std::vector<uint8_t>>* bodies) {
    World w;
    TestClient& a = w.Add();
    TestClient& b = w.Add();
    BodyLog log(&a.events);
    if (listen) a.SetBodyListener(&log);
    LogIn(w, a, u"alice");
    LogIn(w, b, u"bob");
    a.Login(u"alice", u"wrong");
    a.JoinChannel(a.session.c_str(), u"lobby");
    // The client's first login and the refused one make two replies of type 22. These waits
    // between the steps keep the order of events the same from run to run, which the caller needs
    // because it compares two runs event by event.
    EXPECT_TRUE(w.Until([&] { return a.Find("joined") != nullptr && a.Count("reply 22") == 2; }));
    b.JoinChannel(b.session.c_str(), u"lobby");
    EXPECT_TRUE(w.Until([&] { return a.Find("notify 46") && b.Find("joined"); }));
    b.SendChannelMessage(b.session.c_str(), u"lobby", u"hello all");
    EXPECT_TRUE(w.Until([&] { return a.Find("notify 61") != nullptr; }));
    a.SendChannelMessage(a.session.c_str(), u"lobby", std::u16string(40000, u'x').c_str());
    w.Run((REALM_REQUEST_TIMEOUT_S + 1) * 1000);
    EXPECT_EQ(a.Count("reply 34"), 1);
    // The log is declared after the World and so is destroyed before the client. Taking it out
    // here keeps the client from holding a pointer to a dead listener. The events are then copied
    // out before the World deletes the client.
    a.SetBodyListener(nullptr);
    if (bodies) *bodies = log.bodies;
    return a.events;
}

TEST(RealmClient, BodyListenerSeesEachFrameJustBeforeItsHandlersAndChangesNothing) {
    std::vector<std::vector<uint8_t>> bodies;
    std::vector<Event> seen = BodyScenario(true, &bodies);
    std::vector<Event> plain = BodyScenario(false, nullptr);

    // Each reply that came and each notification is shown just before its
    // handlers run; the time-out (result 1) and the set-up's own replies are
    // not shown.
    std::vector<std::string> shown;
    std::vector<Event> handled;
    for (size_t i = 0; i < seen.size(); i++) {
        const Event& e = seen[i];
        if (e.what.rfind("body ", 0) == 0) {
            ASSERT_LT(i + 1, seen.size());
            // Cuts off "body ", so "body reply 22" must be followed by "reply 22". For a reply,
            // the loop below steps over the named event in between, here "login". For a
            // notification it does not move, so the handler has to be the very next event.
            const std::string next = e.what.substr(5);
            // A reply's named handler runs before its values handler.
            size_t j = i + 1;
            while (j < seen.size() && seen[j].what.rfind("reply ", 0) != 0 && next.rfind("reply ", 0) == 0) j++;
            ASSERT_LT(j, seen.size()) << e.what;
            EXPECT_EQ(seen[j].what, next);
            EXPECT_EQ(seen[j].track, e.track);
            shown.push_back(e.what);
            continue;
        }
        // The other direction: each event that stems from a received frame must have had its body
        // shown. Result 1 is left out because a time-out is made by the client itself.
        bool frame = e.what.rfind("notify ", 0) == 0 || (e.what.rfind("reply ", 0) == 0 && e.result != 1);
        if (frame) {
            // Walks back to the nearest body and gives up at an earlier reply or notification, so
            // a body that belongs to another frame does not count. For "reply 22" it passes
            // "login" and finds "body reply 22". The test j-- > 0 starts at i - 1 and still visits
            // index 0 without wrapping.
            bool before = false;
            for (size_t j = i; j-- > 0 && !before;) {
                if (seen[j].what.rfind("body ", 0) == 0) before = seen[j].what == "body " + e.what;
                if (seen[j].what.rfind("reply ", 0) == 0 || seen[j].what.rfind("notify ", 0) == 0) break;
            }
            EXPECT_TRUE(before) << e.what << " shown no body";
        }
        handled.push_back(e);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"body reply 6", "body reply 22", "body reply 22", "body reply 12",
                                               "body notify 46", "body notify 61"}));
    EXPECT_EQ(shown.size(), bodies.size());
    // The bodies are the frames as received: the channel line lists as its
    // fields, the refused login as its bare header.
    std::string lines;
    for (const auto& body : bodies) {
        uint16_t type = RealmWire::GetU16(body.data());
        if (type == 61) RealmListNotification(body.data(), body.size(), RealmListingPart::Fields, &lines);
        // The result sits at offset 6, after 2 bytes of type and 4 of track. Only one of the two
        // login replies has a result other than 0.
        if (type == 22 && RealmWire::GetU32(body.data() + 6) != 0) {
            EXPECT_EQ(body.size(), REALM_REPLY_HEADER_SIZE);
        }
    }
    EXPECT_EQ(lines, "field channel \"lobby\"\nfield sender \"bob\"\nfield message \"hello all\"\n");

    // The handlers ran the same with the listener as without.
    ASSERT_EQ(handled.size(), plain.size());
    for (size_t i = 0; i < plain.size(); i++) {
        SCOPED_TRACE(plain[i].what);
        EXPECT_EQ(handled[i].what, plain[i].what);
        EXPECT_EQ(handled[i].track, plain[i].track);
        EXPECT_EQ(handled[i].result, plain[i].result);
        // A login's a is its session text, so this also needs two fresh servers to give the same
        // session text for the same steps.
        EXPECT_TRUE(handled[i].a == plain[i].a && handled[i].b == plain[i].b && handled[i].c == plain[i].c);
        EXPECT_EQ(handled[i].number, plain[i].number);
    }
}

TEST(RealmClient, BurstOfRequestsIsPacedNotCutOff) {
    // 12,000 messages of about 130 bytes are more than the socket layer's
    // 1 MiB cap at once: the queue holds them back until the server reads.
    World w;
    TestClient& c = w.Add();
    LogIn(w, c, u"burst");
    c.JoinChannel(c.session.c_str(), u"lobby");
    ASSERT_TRUE(w.Until([&] { return c.Find("joined") != nullptr; }));
    const int n = 12000;
    for (int i = 0; i < n; i++) c.SendChannelMessage(c.session.c_str(), u"lobby", u"a line of chat text");
    // With a step of 0 the clock stands still, so no request can time out however many rounds the
    // queue needs. The round limit alone bounds the wait. Each message brings its sender a reply
    // and a notification, hence both counts.
    w.Until([&] { return c.Count("reply 34") == n && c.Count("notify 61") == n; }, 200000, 0);
    EXPECT_EQ(c.Count("reply 34"), n);
    EXPECT_EQ(c.Count("notify 61"), n);
    EXPECT_EQ(c.disconnects, 0);
}

// Each fault of the test server against a client that creates an account:
// the documented outcome within the request deadline, and no hang.
TEST(RealmClient, HostileServerFaultsEndAsDocumented) {
    // For kResult the reply alone is checked. For kReconnect the client must also have lost its
    // session and made a new one. The connects column tells the faults that strike before the
    // session is up from those that come after it.
    enum Outcome { kResult, kReconnect };
    struct Case {
        const char* fault;
        Outcome outcome;
        uint32_t result;  // for kResult
        bool connects;
    } const cases[] = {
        {"stall", kResult, REALM_RESULT_TIMEOUT, false},
        {"close-after-hello", kResult, REALM_RESULT_TIMEOUT, false},
        {"short-key", kResult, REALM_RESULT_TIMEOUT, false},
        {"huge-length", kReconnect, REALM_RESULT_TIMEOUT, true},
        {"short-length", kReconnect, REALM_RESULT_TIMEOUT, true},
        {"garbage", kReconnect, REALM_RESULT_TIMEOUT, true},
        {"wrong-type", kResult, REALM_RESULT_MALFORMED, true},
        {"truncate", kResult, REALM_RESULT_MALFORMED, true},
        {"bad-crypt", kResult, REALM_RESULT_MALFORMED, true},
        {"split", kResult, 0, true},
        {"dup-track", kResult, 0, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.fault);
        World w(realmd::FaultBit(k.fault));
        TestClient& c = w.Add();
        // Asked for before there is a connection, so the request's deadline also covers a set-up
        // that does not finish, as with "stall".
        c.CreateAccount(u"eve", u"pw", u"x", u"y", nullptr);
        w.Until([&] { return c.Find("reply 6") != nullptr; }, 1000, 100);  // at most 100 s of the clock
        ASSERT_NE(c.Find("reply 6"), nullptr);
        // However the fault ends, the request must be answered once: a time-out and a late or
        // repeated reply must not both reach the handler.
        EXPECT_EQ(c.Count("reply 6"), 1);
        EXPECT_EQ(c.Find("reply 6")->result, k.result);
        EXPECT_EQ(c.connects > 0, k.connects);
        if (k.outcome == kReconnect) {
            // The session was lost and set up again.
            w.Until([&] { return c.connects >= 2; }, 200, 100);
            EXPECT_GE(c.disconnects, 1);
            EXPECT_GE(c.connects, 2);
        }
        if (std::string(k.fault) == "bad-crypt") {
            // The handler still runs, but with an empty text rather than the bytes that did not
            // decrypt.
            EXPECT_TRUE(c.Find("account")->a.empty());
        }
    }
}

}  // namespace
