// Every reply and notification type reaches its own handler: the numbered
// requests go to the test server and their replies come back to the handler
// named for their type, and each committed reply and notification vector is
// handed to its handler with the values it holds.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "realm/realmclient.h"
#include "realm/realmnotify.h"
#include "tools/realmd/realmd_server.h"

namespace {

// Copies each UTF-16 unit into one char, so only ASCII texts come out right. A null pointer gives
// "-", which keeps it apart from an empty text, rendered as "".
std::string U8(const char16_t* s) { return s ? std::string(s, s + std::char_traits<char16_t>::length(s)) : "-"; }

// Records the handler each delivery reached, with a short rendering of what
// it was given.
class Recorder : public RealmClient {
public:
    Recorder(uint16_t port, RealmClock* clock) : RealmClient(5, "127.0.0.1", port, clock) {}
    // A notification has neither result nor context, so Notify leaves both at 0 and only the
    // handler name and values tell its calls apart.
    struct Call {
        std::string handler;
        uint32_t result = 0, context = 0;
        std::string values;
    };
    // One entry for each track. A second reply on the same track would replace the first, so the
    // size counts the tracks answered, not the replies received.
    std::map<uint32_t, Call> byTrack;  // replies
    // The vector test clears this before each delivery and then expects exactly one call, which
    // catches a delivery that reaches no handler or two.
    std::vector<Call> calls;           // every handler call, in order
    int connects = 0;

    // The text is moved into the local call once, then that call is copied into both containers.
    // Handlers that render nothing leave the values empty.
    void Reply(const char* name, uint32_t track, uint32_t result, uint32_t context, std::string values = {}) {
        Call c{name, result, context, std::move(values)};
        byTrack[track] = c;
        calls.push_back(c);
    }
    void Notify(const char* name, std::string values) { calls.push_back({name, 0, 0, std::move(values)}); }

    void OnConnect() override { connects++; }
    void OnDisconnect() override {}
// The list macro applies this to each type it names. The type number is both pasted into the
// method name and turned into text, so the recorded name, such as OnReply and its number, cannot
// drift from the override that ran.
#define RECORD_EMPTY(t)                                                           \
    void OnReply##t(uint32_t track, uint32_t result, uint32_t context) override { \
        Reply("OnReply" #t, track, result, context);                              \
    }
    ORU_REALM_EMPTY_REPLIES(RECORD_EMPTY)
#undef RECORD_EMPTY
    void OnFriendAdded(uint32_t k, uint32_t r, uint32_t c) override { Reply("OnFriendAdded", k, r, c); }
    // In the reply handlers k is the track, r the result and c the context, which comes last
    // whatever values stand between them.
    void OnGameClosed(uint32_t k, uint32_t r, uint32_t c) override { Reply("OnGameClosed", k, r, c); }
    void OnAccountCreated(uint32_t k, uint32_t r, const char16_t* t, uint32_t c) override {
        Reply("OnAccountCreated", k, r, c, U8(t));
    }
    // The lists are left unnamed because no expected value is held for this type; only the
    // handler, result and context are recorded. The same goes for the other handlers here that
    // pass no text to Reply.
    void OnAvatar(uint32_t k, uint32_t r, const char16_t* const*, uint32_t, const char16_t* const*, uint32_t,
                  uint32_t c) override {
        Reply("OnAvatar", k, r, c);
    }
    // The byte text goes straight into a std::string, which must not be given a null pointer;
    // there is no "-" for it as there is in U8.
    void OnGameCreatedByName(uint32_t k, uint32_t r, const char* t, uint32_t n, uint32_t c) override {
        Reply("OnGameCreatedByName", k, r, c, std::string(t) + "|" + std::to_string(n));
    }
    // Renders both texts, then the first entry of one list and the last of the other, each with
    // its count. "a|b|m|1|y|2" thus means a first list of one entry, m, and a second of two
    // entries ending in y. The counts are tested before indexing, as an empty list has no entry to
    // read.
    void OnReply9(uint32_t k, uint32_t r, const char16_t* a, const char16_t* b, const char16_t* const* l1, uint32_t n1,
                  const char16_t* const* l2, uint32_t n2, uint32_t c) override {
        Reply("OnReply9", k, r, c,
              U8(a) + "|" + U8(b) + "|" + (n1 ? U8(l1[0]) : "") + "|" + std::to_string(n1) + "|" +
                  (n2 ? U8(l2[n2 - 1]) : "") + "|" + std::to_string(n2));
    }
    void OnGameCreated(uint32_t k, uint32_t r, const char*, uint32_t, uint32_t c) override {
        Reply("OnGameCreated", k, r, c);
    }
    void OnChannelJoined(uint32_t k, uint32_t r, const char16_t*, const char16_t*, const char16_t* const*, uint32_t,
                         const char16_t* const*, uint32_t, uint32_t c) override {
        Reply("OnChannelJoined", k, r, c);
    }
    void OnGetGame(uint32_t k, uint32_t r, const char16_t*, const char16_t*, uint32_t, uint32_t c) override {
        Reply("OnGetGame", k, r, c);
    }
    void OnChannelList(uint32_t k, uint32_t r, const char16_t* const*, const char16_t* const*, const uint32_t*,
                       const uint32_t*, uint32_t, uint32_t c) override {
        Reply("OnChannelList", k, r, c);
    }
    // The eight numbers are joined without a separator. The vector's values are single digits, so
    // "12345678" still shows any two that were swapped.
    void OnReply15(uint32_t k, uint32_t r, uint32_t v1, uint32_t v2, uint32_t v3, uint32_t v4, uint32_t v5, uint32_t v6,
                   uint32_t v7, uint32_t v8, uint32_t c) override {
        std::string s;
        for (uint32_t v : {v1, v2, v3, v4, v5, v6, v7, v8}) s += std::to_string(v);
        Reply("OnReply15", k, r, c, s);
    }
    void OnReply16(uint32_t k, uint32_t r, uint32_t n, uint32_t c) override {
        Reply("OnReply16", k, r, c, std::to_string(n));
    }
    void OnReply17(uint32_t k, uint32_t r, const char16_t* a, const char16_t*, const char16_t* const*, uint32_t,
                   const char16_t* const*, uint32_t, uint32_t c) override {
        Reply("OnReply17", k, r, c, U8(a));
    }
    // Each flag prints as 1 or 0, so "10t" is true, false and the text t.
    void OnReply18(uint32_t k, uint32_t r, bool f1, bool f2, const char16_t* t, uint32_t c) override {
        Reply("OnReply18", k, r, c, std::to_string(f1) + std::to_string(f2) + U8(t));
    }
    // The single record may be null and then prints as "-". Reading a late value of it and the
    // first value of the last listed record shows that whole records arrived: "1,11|2|200" is head
    // 1, values[11] of 11, two records, and 200 opening the second.
    void OnReply19(uint32_t k, uint32_t r, const RealmNumericRecord* first, const RealmNumericRecord* const* list,
                   uint32_t n, uint32_t c) override {
        Reply("OnReply19", k, r, c,
              (first ? std::to_string(first->head) + "," + std::to_string(first->values[11]) : "-") + "|" +
                  std::to_string(n) + "|" + (n ? std::to_string(list[n - 1]->values[0]) : ""));
    }
    void OnChannelLeft(uint32_t k, uint32_t r, uint32_t c) override { Reply("OnChannelLeft", k, r, c); }
    void OnLogin(uint32_t k, uint32_t r, const char16_t*, const char16_t*, uint32_t c) override {
        Reply("OnLogin", k, r, c);
    }
    void OnLogout(uint32_t k, uint32_t r, uint32_t c) override { Reply("OnLogout", k, r, c); }
    void OnMatchGames(uint32_t k, uint32_t r, uint32_t, const char16_t* const*, const char16_t* const*,
                      const char16_t* const*, const uint32_t*, uint32_t c) override {
        Reply("OnMatchGames", k, r, c);
    }
    void OnFriendRemoved(uint32_t k, uint32_t r, uint32_t c) override { Reply("OnFriendRemoved", k, r, c); }
    void OnPrivateMessageSent(uint32_t k, uint32_t r, uint32_t c) override { Reply("OnPrivateMessageSent", k, r, c); }
    void OnChannelMessageSent(uint32_t k, uint32_t r, uint32_t c) override { Reply("OnChannelMessageSent", k, r, c); }
    void OnReply35(uint32_t k, uint32_t r, uint32_t n, uint32_t c) override {
        Reply("OnReply35", k, r, c, std::to_string(n));
    }
    void OnKeepAlive(uint32_t k, uint32_t r, uint32_t c) override { Reply("OnKeepAlive", k, r, c); }
    void OnReply37(uint32_t k, uint32_t r, const char* t, uint32_t n, uint32_t c) override {
        Reply("OnReply37", k, r, c, std::string(t) + "|" + std::to_string(n));
    }
    void OnRulesText(uint32_t k, uint32_t r, const char16_t*, uint32_t, uint32_t c) override {
        Reply("OnRulesText", k, r, c);
    }
    void OnReply68(uint32_t k, uint32_t r, uint32_t a, const char* t, uint32_t b, uint32_t c) override {
        Reply("OnReply68", k, r, c, std::to_string(a) + "|" + t + "|" + std::to_string(b));
    }

// Like RECORD_EMPTY, this derives the recorded name from the type number, and it joins the texts
// with "|" so that a swapped or shifted text changes the result.
#define RECORD_TWO(t) \
    void OnNotify##t(const char16_t* a, const char16_t* b) override { Notify("OnNotify" #t, U8(a) + "|" + U8(b)); }
#define RECORD_THREE(t)                                                                  \
    void OnNotify##t(const char16_t* a, const char16_t* b, const char16_t* c) override { \
        Notify("OnNotify" #t, U8(a) + "|" + U8(b) + "|" + U8(c));                        \
    }
    ORU_REALM_TWO_TEXT_NOTIFICATIONS(RECORD_TWO)
    ORU_REALM_THREE_TEXT_NOTIFICATIONS(RECORD_THREE)
#undef RECORD_TWO
#undef RECORD_THREE
    void OnPrivateMessage(const char16_t* a, const char16_t*) override { Notify("OnPrivateMessage", U8(a)); }
    void OnMemberJoined(const char16_t* a, const char16_t*) override { Notify("OnMemberJoined", U8(a)); }
    void OnMemberLeft(const char16_t* a, const char16_t*) override { Notify("OnMemberLeft", U8(a)); }
    void OnFriendStatus(const char16_t* a, bool) override { Notify("OnFriendStatus", U8(a)); }
    void OnChannelMessage(const char16_t* a, const char16_t*, const char16_t*) override {
        Notify("OnChannelMessage", U8(a));
    }
    void OnGameDiscovered(const char* t, uint32_t n) override {
        Notify("OnGameDiscovered", std::string(t) + "|" + std::to_string(n));
    }
    void OnNotify63(const char* t, uint32_t n) override {
        Notify("OnNotify63", std::string(t) + "|" + std::to_string(n));
    }
    void OnNotify64(const char* t, uint32_t n) override {
        Notify("OnNotify64", std::string(t) + "|" + std::to_string(n));
    }
    void OnNotify65(uint32_t n) override { Notify("OnNotify65", std::to_string(n)); }
    // The one count n covers the three parallel lists, and the last entry of each is rendered.
    // "11|2|b|2|y|9|1|22" reads as a = 11, two entries ending in b, 2 and y, then b = 9, a set of
    // one attribute and c = 22.
    void OnNotify75(uint32_t a, const char* const* bytes, const uint32_t* numbers, const char16_t* const* texts,
                    uint32_t n, uint32_t b, const RealmReceivedAttributeSet* set, uint32_t c) override {
        Notify("OnNotify75", std::to_string(a) + "|" + std::to_string(n) + "|" + (n ? bytes[n - 1] : "") + "|" +
                                 (n ? std::to_string(numbers[n - 1]) : "") + "|" + (n ? U8(texts[n - 1]) : "") + "|" +
                                 std::to_string(b) + "|" + (set ? std::to_string(set->Count()) : "-") + "|" +
                                 std::to_string(c));
    }
    void OnNotify76(const char16_t* t) override { Notify("OnNotify76", U8(t)); }
    void OnNotify77(const char16_t* t) override { Notify("OnNotify77", U8(t)); }
    void OnNotify78(uint32_t n) override { Notify("OnNotify78", std::to_string(n)); }
    void OnNotify79(const char16_t* t) override { Notify("OnNotify79", U8(t)); }
};

// Reads hex bytes parted by white space. A file that does not exist gives an empty vector, which
// the vector test takes to mean that the type has no vector; a word that is not hex makes stoul
// throw.
std::vector<uint8_t> ReadHex(const std::string& path) {
    std::ifstream in(path);
    std::string word;
    std::vector<uint8_t> out;
    while (in >> word) out.push_back(static_cast<uint8_t>(std::stoul(word, nullptr, 16)));
    return out;
}

const std::string kFolder = std::string(ORU_FIXTURES) + "/realm/";

TEST(RealmHandlers, EveryNumberedRequestIsAnsweredToItsOwnHandler) {
    // Time moves only when round() advances this clock, so the client's deadlines depend on the
    // number of rounds and not on the speed of the machine.
    RealmManualClock clock;
    realmd::Server server{RealmBuildClientKey(), RealmBuildFixedKey()};
    ASSERT_TRUE(server.Start(0, 0));
    // Built after Start, because it needs the port of the running server.
    Recorder c(server.Port(), &clock);
    // Client and server share this thread, so they have to be pumped in turn for a request to go
    // out and its reply to come back.
    auto round = [&] {
        c.Pump();
        server.Pump(1);
        clock.Advance(10);
    };
    // The limit on rounds turns a connection that never comes up into the failed assertion below
    // instead of an endless loop.
    for (int i = 0; i < 3000 && !c.connects; i++) round();
    ASSERT_EQ(c.connects, 1);

    // Each numbered request, its context its own type plus 1000.
    std::map<uint32_t, uint16_t> typeOf;  // track -> request type
    // Keyed by track, so two requests given the same track would leave one entry too few and fail
    // the size check further down.
    auto sent = [&](uint16_t type, uint32_t track) { typeOf[track] = type; };
    const char16_t* s = u"session";
// The tables also pass a sealed mark for the texts, which is ignored here; what was really sealed
// is checked against the cases at the end of this test. Type 11, for example, is sent with context
// 1011.
#define SEND0(t, sealed) sent(t, c.RequestType##t(1000 + t));
#define SEND1(t, sealed) sent(t, c.RequestType##t(s, 1000 + t));
#define SEND2(t, sealed) sent(t, c.RequestType##t(s, u"a", 1000 + t));
#define SEND3(t, sealed) sent(t, c.RequestType##t(s, u"a", u"b", 1000 + t));
    ORU_REALM_TEXT_REQUESTS0(SEND0)
    ORU_REALM_TEXT_REQUESTS1(SEND1)
    ORU_REALM_TEXT_REQUESTS2(SEND2)
    ORU_REALM_TEXT_REQUESTS3(SEND3)
#undef SEND0
#undef SEND1
#undef SEND2
#undef SEND3
    RealmValueRecord record;
    // These stay as default-built: replies are matched by track and context, so what the sets hold
    // has no part in the result.
    RealmTextNumberSet numbers;
    RealmTextPairSet pairs;
    RealmGameAttributeSet attributes;
    // The null text is passed on purpose: the server must see it as an empty text in the clear, as
    // the case for type 8 below expects.
    sent(8, c.CreateGameByName(s, u"game", nullptr, 1008));
    // A count of 1 lets the address of a single set stand for a list.
    sent(26, c.RequestType26(s, 1, &record, &numbers, 1, &numbers, 1, 1026));
    sent(35, c.RequestType35(s, 1, -2, &record, 1, pairs, &pairs, 1035));
    sent(37, c.RequestType37(s, 3, u"1.2.3.4:5", 1037));
    sent(68, c.RequestType68(s, 4, attributes, u"1.2.3.4:5", 1068));
    ASSERT_EQ(typeOf.size(), 31u);  // every numbered request has its own track

    for (int i = 0; i < 3000 && c.byTrack.size() < typeOf.size(); i++) round();
    // Has to stop the test here if a reply is missing, since the lookup below would otherwise add
    // an empty call for that track.
    ASSERT_EQ(c.byTrack.size(), typeOf.size());
    for (const auto& [track, type] : typeOf) {
        SCOPED_TRACE("type " + std::to_string(type));
        const Recorder::Call& call = c.byTrack[track];
        EXPECT_EQ(call.handler, RealmReplyHandler(type));
        EXPECT_EQ(call.context, 1000u + type);
        // The server's own refusal, not a time-out (1) or a reply of another type (45).
        EXPECT_TRUE(call.result == realmd::kNoSession || call.result == realmd::kUnknown) << call.result;
    }

    // The texts each request sealed: those the table marks open under the
    // session key to what was passed, the others went in the clear.
    struct Sealing {
        uint16_t type;
        // One flag for each text, in the order of the decoded fields and of the passed texts.
        std::vector<bool> sealed;
        std::vector<std::u16string> passed;
    } cases[] = {
        {9, {true, false}, {s, u"a"}},
        {18, {false}, {s}},
        {11, {true}, {s}},
        {40, {true, true, true}, {s, u"a", u"b"}},
        {0, {true, false, false}, {s, u"a", u"b"}},
        {8, {true, false, false}, {s, u"game", u""}},
    };
    for (const Sealing& k : cases) {
        SCOPED_TRACE("type " + std::to_string(k.type));
        // Each type was sent once above, so the last request of a type is the one made with these
        // texts.
        std::vector<uint8_t> body = server.LastRequest(k.type);
        RealmDecodedRequest decoded;
        ASSERT_TRUE(RealmDecodeRequest(body.data(), body.size(), &decoded));
        // Fatal, because the loop indexes the decoded fields by the size of the expected list.
        ASSERT_EQ(decoded.fields.size(), k.sealed.size());
        for (size_t i = 0; i < k.sealed.size(); i++) {
            std::u16string text = decoded.fields[i].text;
            // The text must first differ from what was passed, which catches one sent in the
            // clear. It is then decrypted in place with the key of the still living connection, so
            // that the comparison below serves both sealed and open texts.
            if (k.sealed[i]) {
                EXPECT_NE(text, k.passed[i]);
                EXPECT_TRUE(c.Connection().Crypt().DecryptTextWithSessionKey(&text)) << i;
            }
            EXPECT_EQ(text, k.passed[i]) << i;
        }
    }
}

TEST(RealmHandlers, EachVectorReachesItsHandlerWithItsValues) {
    Recorder c(1, nullptr);  // never pumped: nothing connects
    // The values a few handlers must be given, from the vectors' listings.
    std::map<std::string, std::string> want = {
        {"OnGameCreatedByName", "game.example|4017"},
        {"OnReply9", "a|b|m|1|y|2"},
        {"OnReply15", "12345678"},
        {"OnReply16", "51966"},
        {"OnReply18", "10t"},
        {"OnReply19", "1,11|2|200"},
        {"OnReply35", "35"},
        {"OnReply37", "text|37"},
        {"OnReply68", "1|x|2"},
        {"OnNotify42", "one|two"},
        {"OnNotify43", "one|two|three"},
        {"OnNotify63", "63|63"},
        {"OnNotify65", "4660"},
        {"OnNotify75", "11|2|b|2|y|9|1|22"},
        {"OnNotify76", "seventy-six"},
        {"OnNotify78", "78"},
    };
    // Types without a vector or a handler are skipped silently, so these counts are what reveals a
    // vector that went missing.
    int replies = 0, notifications = 0;
    for (uint16_t type = 0; type < 80; type++) {
        SCOPED_TRACE("type " + std::to_string(type));
        std::vector<uint8_t> body = ReadHex(kFolder + "reply-" + std::to_string(type) + ".hex");
        if (!body.empty() && RealmReplyHandler(type)) {
            // The context 7 comes from the test and not from the vector, so finding it again in
            // the call shows that it was carried through to the handler.
            RealmFieldReply reply(type, 7);
            reply.Parse(body.data(), body.size());
            RealmArgs args;
            reply.HandlerValues(&args);
            c.calls.clear();
            c.DeliverReply(type, reply.Track(), reply.Result(), args, reply.Context());
            // Fatal, because calls[0] is read next.
            ASSERT_EQ(c.calls.size(), 1u);
            EXPECT_EQ(c.calls[0].handler, RealmReplyHandler(type));
            EXPECT_EQ(c.calls[0].context, 7u);
            // Asks with count first, as indexing the map with an unlisted handler would add an
            // empty text and compare against that.
            if (want.count(c.calls[0].handler)) {
                EXPECT_EQ(c.calls[0].values, want[c.calls[0].handler]);
            }
            replies++;
        }
        body = ReadHex(kFolder + "notification-" + std::to_string(type) + ".hex");
        if (!body.empty() && RealmNotificationHandler(type)) {
            // Unlike a reply, which parses its whole body, a notification takes only the payload,
            // so the header is stepped over and its size taken off. The body must be at least as
            // long as the header.
            RealmNotification note(type, body.data() + REALM_NOTIFICATION_HEADER_SIZE,
                                   body.size() - REALM_NOTIFICATION_HEADER_SIZE);
            RealmArgs args;
            note.HandlerValues(&args);
            c.calls.clear();
            c.DeliverNotification(type, args);
            ASSERT_EQ(c.calls.size(), 1u);
            EXPECT_EQ(c.calls[0].handler, RealmNotificationHandler(type));
            if (want.count(c.calls[0].handler)) {
                EXPECT_EQ(c.calls[0].values, want[c.calls[0].handler]);
            }
            notifications++;
        }
    }
    EXPECT_EQ(replies, 48);        // every reply type with a handler
    EXPECT_EQ(notifications, 29);  // and every notification type
}

}  // namespace
