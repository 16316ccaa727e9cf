// The test realm server against hostile clients, in-process under an injected
// clock: connections that only do the key exchange (with keep-alives or a
// drip of bytes) lock nobody out, games go with their owner and their list
// fits a frame, no look-up makes an account, each account's share is capped
// and every name the server keeps refuses control units and lone surrogates.
//
// The hostile side speaks the wire with realmd's own codec from sockets bound
// to other loopback addresses (127.0.0.2 up), so that limits per address are
// seen; the real client is the library's, from 127.0.0.1.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "realm/realmclient.h"
#include "tests/realm/realm_login_client.h"
#include "tools/realmd/realmd_server.h"

namespace {

// A client on the wire, written with realmd's codec: a request is a frame,
// each reply is kept by its track.
class Wire {
public:
    struct Answer {
        uint32_t result = ~0u;
        std::vector<uint8_t> payload;
    };
    Wire(uint16_t port, const std::string& from) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in src{};
        src.sin_family = AF_INET;
        inet_pton(AF_INET, from.c_str(), &src.sin_addr);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sa.sin_port = htons(port);
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&src), sizeof src) != 0 ||
            connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
            if (fd_ >= 0) close(fd_);
            fd_ = -1;
            return;
        }
        fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    }
    ~Wire() {
        if (fd_ >= 0) close(fd_);
    }
    bool Open() const { return fd_ >= 0 && !closed_; }
    void Send(const std::vector<uint8_t>& bytes) {
        if (fd_ >= 0) (void)send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
    uint32_t Request(uint16_t type, const std::function<void(realmd::Out&)>& fields) {
        realmd::Out body;
        uint32_t track = ++track_;
        body.u16(type).u32(track).u32(9);
        fields(body);
        Send(realmd::FrameOf(body.b));
        return track;
    }
    uint32_t KeyExchange(const std::string& clientKey) {
        return Request(39, [&](realmd::Out& o) { o.bytes(clientKey).u32(0); });
    }
    std::u16string Seal(const std::u16string& text) const {
        return realmd::BytesToUnits(realmd::Seal(key, realmd::UnitsToBytes(text)));
    }
    // Reads what has come; notices the server closing.
    void Drain() {
        if (fd_ < 0 || closed_) return;
        uint8_t buf[65536];
        for (;;) {
            ssize_t n = recv(fd_, buf, sizeof buf, 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                closed_ = true;
                break;
            }
            if (n < 0) break;
            in_.insert(in_.end(), buf, buf + n);
        }
        while (in_.size() >= 4) {
            uint32_t len = (uint32_t(in_[0]) << 24) | (in_[1] << 16) | (in_[2] << 8) | in_[3];
            if (len < 14 || in_.size() < len) break;
            realmd::In r{in_.data() + 4, len - 4};
            uint16_t type = static_cast<uint16_t>(r.u16());
            uint32_t track = r.u32();
            if (track != 0) {
                Answer& a = answers[track];
                a.result = r.u32();
                a.payload.assign(in_.begin() + 14, in_.begin() + len);
                if (type == 39 && a.result == 0) {
                    realmd::In p{a.payload.data(), a.payload.size()};
                    std::string plain;
                    if (realmd::Open(fixedKey, p.bytes(), &plain)) key = plain;
                }
            }
            in_.erase(in_.begin(), in_.begin() + len);
        }
    }
    std::string key, fixedKey;
    std::map<uint32_t, Answer> answers;

private:
    int fd_ = -1;
    bool closed_ = false;
    uint32_t track_ = 0;
    std::vector<uint8_t> in_;
};

using Real = realmtest::LoginClient;

class RealmdHostile : public ::testing::Test {
protected:
    void SetUp() override {
        server.SetClock([this] { return static_cast<int64_t>(clock.now); });
        ASSERT_TRUE(server.Start(0, 0));
    }
    // One round for everyone: the server, the wires and the real clients.
    void Round(int64_t advanceMs = 10) {
        server.Pump(1);
        for (auto& w : wires)
            if (w) w->Drain();
        for (Real* r : reals) r->Pump();
        clock.Advance(static_cast<uint64_t>(advanceMs));
    }
    bool Until(const std::function<bool()>& done, int rounds = 2000) {
        for (int i = 0; i < rounds; i++) {
            if (done()) return true;
            Round();
        }
        return done();
    }
    Wire& NewWire(const std::string& from = "127.0.0.2") {
        wires.push_back(std::make_unique<Wire>(server.Port(), from));
        wires.back()->fixedKey = RealmBuildFixedKey();
        return *wires.back();
    }
    // A wire that has done the key exchange, as a hostile client does.
    Wire& KeyedWire(const std::string& from) {
        Wire& w = NewWire(from);
        w.KeyExchange(RealmBuildClientKey());
        return w;
    }
    uint32_t Result(Wire& w, uint32_t track) {
        Until([&] { return w.answers.count(track) != 0 || !w.Open(); }, 500);
        return w.answers.count(track) ? w.answers[track].result : ~0u;
    }
    // A wire logged in as user (the account made first); its sealed session.
    std::u16string LoggedIn(Wire& w, const std::u16string& user, const std::u16string& handle = u"") {
        uint32_t k = w.KeyExchange(RealmBuildClientKey());
        EXPECT_EQ(Result(w, k), 0u);
        EXPECT_EQ(CreateAccount(w, user, handle), 0u);
        uint32_t t = w.Request(22, [&](realmd::Out& o) { o.wide(w.Seal(user)).wide(w.Seal(u"pw")); });
        EXPECT_EQ(Result(w, t), 0u);
        realmd::In p{w.answers[t].payload.data(), w.answers[t].payload.size()};
        return p.wide();
    }
    uint32_t CreateAccount(Wire& w, const std::u16string& user, const std::u16string& handle) {
        uint32_t t = w.Request(6, [&](realmd::Out& o) {
            o.wide(w.Seal(user)).wide(w.Seal(u"pw")).wide(w.Seal(u"")).wide(w.Seal(u""));
            o.wide(handle.empty() ? handle : w.Seal(handle));
        });
        return Result(w, t);
    }
    uint32_t Login(Wire& w, const std::u16string& user, const std::u16string& pass) {
        return Result(w, w.Request(22, [&](realmd::Out& o) { o.wide(w.Seal(user)).wide(w.Seal(pass)); }));
    }
    uint32_t MakeGame(Wire& w, const std::u16string& session, const std::u16string& name,
                      const std::u16string& location = u"") {
        return Result(w, w.Request(8, [&](realmd::Out& o) { o.wide(session).wide(name).wide(location); }));
    }
    uint32_t Join(Wire& w, const std::u16string& session, const std::u16string& channel) {
        return Result(w, w.Request(12, [&](realmd::Out& o) { o.wide(session).wide(channel); }));
    }
    // The game list as the game's browser asks for it: its result and names.
    uint32_t Match(Wire& w, const std::u16string& session, std::vector<std::u16string>* names) {
        uint32_t t = w.Request(24, [&](realmd::Out& o) {
            o.wide(session).u16(realmd::kGameKind).u32(0).u32(0).u32(~0u).u32(0).u8(1).u32(10).u32(5);
        });
        uint32_t r = Result(w, t);
        names->clear();
        if (r == 0) {
            realmd::Values v;
            realmd::In p{w.answers[t].payload.data(), w.answers[t].payload.size()};
            EXPECT_TRUE(realmd::ReadPayload(p, "LLLN", &v));
            if (v.size() == 4) *names = v[1].list;
        }
        return r;
    }
    bool LogsIn(Real& r, const char16_t* user) {
        reals.push_back(&r);
        if (!Until([&] { return r.connects >= 1; })) return false;
        uint32_t a = r.CreateAccount(user, u"pw", u"", u"", user);
        if (!Until([&] { return r.results.count(a) != 0; }) || r.results[a] != 0) return false;
        uint32_t l = r.Login(user, u"pw");
        return Until([&] { return r.results.count(l) != 0; }) && r.results[l] == 0;
    }

    RealmManualClock clock;
    realmd::Server server{RealmBuildClientKey(), RealmBuildFixedKey()};
    std::vector<std::unique_ptr<Wire>> wires;
    std::vector<Real*> reals;
};

std::string Address(int i) { return "127.0.0." + std::to_string(2 + i); }

// Connections that only do the key exchange, then keep the line warm with a
// keep-alive each minute or drip a byte of a frame that never ends. A real
// client logs in at once while they are there and while more come; within
// the login limit they are all gone, and a logged-in client that only drips
// goes after the idle limit, while the real one (keep-alives) stays.
TEST_F(RealmdHostile, KeyExchangesAloneLockNobodyOut) {
    struct Case {
        const char* name;
        int connections;
        int addresses;
        bool drip;
    };
    const Case cases[] = {
        {"64 with keep-alives from 8 addresses", 64, 8, false},
        {"100 with keep-alives from 8 addresses", 100, 8, false},
        {"100 dripping from 8 addresses", 100, 8, true},
        {"40 with keep-alives from one address", 40, 1, false},
    };
    const std::vector<uint8_t> keepAlive = {0, 0, 0, 4};
    const std::vector<uint8_t> drip = {0};
    int run = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        wires.clear();
        reals.clear();
        server.DropAll();
        for (int i = 0; i < k.connections; i++) {
            KeyedWire(Address(i % k.addresses));
            if (i % 8 == 7) Round();
        }
        for (int i = 0; i < 10; i++) Round();
        EXPECT_LE(server.ClientCount(), realmd::kMaxClients);
        if (k.addresses == 1) {
            EXPECT_LE(server.PendingCount(), realmd::kMaxPendingPerAddress);
        }
        // A logged-in wire that then only drips.
        Wire& dripper = NewWire(Address(20));
        std::u16string dripSession = LoggedIn(dripper, u"dripper" + std::u16string(1, char16_t(u'a' + run)));
        ASSERT_FALSE(dripSession.empty());
        // The real client logs in at once, within the login limit.
        uint64_t start = clock.now;
        std::u16string user = u"real" + std::u16string(1, char16_t(u'a' + run++));
        Real real(server.Port(), &clock);
        ASSERT_TRUE(LogsIn(real, user.c_str()));
        EXPECT_LT(clock.now - start, static_cast<uint64_t>(realmd::kLoginMs));
        // A second real client, while a hostile one comes each round.
        Real second(server.Port(), &clock);
        reals.push_back(&second);
        auto whileTheyCome = [&](const std::function<bool()>& done) {
            return Until(
                [&] {
                    KeyedWire(Address(static_cast<int>(wires.size()) % k.addresses));
                    return done();
                },
                400);
        };
        ASSERT_TRUE(whileTheyCome([&] { return second.connects >= 1; }));
        uint32_t a = second.CreateAccount((user + u"2").c_str(), u"pw", u"", u"", u"");
        ASSERT_TRUE(whileTheyCome([&] { return second.results.count(a) != 0; }));
        EXPECT_EQ(second.results[a], 0u);
        uint32_t l = second.Login((user + u"2").c_str(), u"pw");
        ASSERT_TRUE(whileTheyCome([&] { return second.results.count(l) != 0; }));
        EXPECT_EQ(second.results[l], 0u);
        // Six minutes and a bit of keep-alives or drips from everyone still
        // open but the real client, which keeps its own line warm.
        for (int minute = 0; minute < 7; minute++) {
            for (auto& w : wires)
                if (w->Open()) w->Send(k.drip || w.get() == &dripper ? drip : keepAlive);
            for (int i = 0; i < 6; i++) Round(10000);
            if (minute == 0) {
                EXPECT_TRUE(dripper.Open());
            }
        }
        for (int i = 0; i < 4; i++) Round();
        for (auto& w : wires) EXPECT_FALSE(w->Open());
        EXPECT_EQ(real.disconnects, 0);
        EXPECT_EQ(second.disconnects, 0);
        EXPECT_FALSE(real.session.empty());
        EXPECT_EQ(server.ClientCount(), 2u);
        EXPECT_EQ(server.PendingCount(), 0u);
        reals.clear();
    }
}

// Games go with their owner: whether it logs out or its connection ends, and
// one account holds only its share. After the whole table was full and its
// owners went, others make, list and close games with result 0; and the
// fullest list (longest names, locations and handles) fits one frame.
TEST_F(RealmdHostile, GamesGoWithTheirOwnerAndTheirListFits) {
    std::u16string longest(realmd::kMaxName, u'g');
    std::vector<Wire*> owners;
    std::vector<std::u16string> sessions;
    size_t made = 0;
    for (int u = 0; made < realmd::kMaxGames; u++) {
        Wire& w = NewWire();
        std::u16string handle(realmd::kMaxName, char16_t(u'A' + u));
        std::u16string s = LoggedIn(w, u"owner" + std::u16string(1, char16_t(u'a' + u)), handle);
        owners.push_back(&w);
        sessions.push_back(s);
        // One account tries the old whole table: it gets its share.
        for (size_t i = 0; i < 256; i++) {
            std::u16string name = longest;
            name[0] = char16_t(u'A' + u);
            name[1] = char16_t(0x100 + i);
            uint32_t r = MakeGame(w, s, name, longest);
            if (r != 0) {
                EXPECT_EQ(r, realmd::kFull) << u << " " << i;
                EXPECT_TRUE(i == realmd::kMaxGamesPerUser || made == realmd::kMaxGames) << i;
                break;
            }
            made++;
        }
    }
    EXPECT_EQ(server.GameCount(), realmd::kMaxGames);
    Wire& viewer = NewWire();
    std::u16string vs = LoggedIn(viewer, u"viewer");
    EXPECT_EQ(MakeGame(viewer, vs, u"late"), realmd::kFull);
    std::vector<std::u16string> names;
    EXPECT_EQ(Match(viewer, vs, &names), 0u);
    EXPECT_EQ(names.size(), realmd::kMaxGames);
    // The first owner logs out; the others' connections end.
    Wire& first = *owners[0];
    EXPECT_EQ(Result(first, first.Request(23, [&](realmd::Out& o) { o.wide(sessions[0]); })), 0u);
    for (size_t i = 1; i < owners.size(); i++)
        for (auto& w : wires)
            if (w.get() == owners[i]) w.reset();
    for (int i = 0; i < 5; i++) Round();
    EXPECT_EQ(server.GameCount(), 0u);
    EXPECT_EQ(MakeGame(viewer, vs, u"fresh"), 0u);
    EXPECT_EQ(Match(viewer, vs, &names), 0u);
    EXPECT_EQ(names, std::vector<std::u16string>{u"fresh"});
    EXPECT_EQ(Result(viewer, viewer.Request(5, [&](realmd::Out& o) { o.wide(vs); })), 0u);
}

// A channel member logs out and another joins: no account with an empty name
// appears, the logged-out member left, and an empty name never logs in.
TEST_F(RealmdHostile, NoLookUpMakesAnAccount) {
    Wire& a = NewWire();
    Wire& b = NewWire();
    Wire& c = NewWire();
    std::u16string sa = LoggedIn(a, u"ann"), sb = LoggedIn(b, u"bob"), sc = LoggedIn(c, u"cid");
    EXPECT_EQ(Join(a, sa, u"room"), 0u);
    EXPECT_EQ(Join(b, sb, u"room"), 0u);
    EXPECT_EQ(Result(a, a.Request(23, [&](realmd::Out& o) { o.wide(sa); })), 0u);
    uint32_t t = c.Request(12, [&](realmd::Out& o) { o.wide(sc).wide(u"room"); });
    ASSERT_EQ(Result(c, t), 0u);
    realmd::Values v;
    realmd::In p{c.answers[t].payload.data(), c.answers[t].payload.size()};
    ASSERT_TRUE(realmd::ReadPayload(p, "WWLL", &v));
    EXPECT_EQ(v[2].list, (std::vector<std::u16string>{u"bob", u"cid"}));
    EXPECT_EQ(server.AccountCount(), 3u);
    Wire& d = NewWire();
    ASSERT_EQ(Result(d, d.KeyExchange(RealmBuildClientKey())), 0u);
    EXPECT_EQ(Login(d, u"", u""), realmd::kNoAccount);
    EXPECT_EQ(MakeGame(d, u"", u"phantom"), realmd::kNoSession);
}

// Each account's share and the number of accounts are capped: result 10
// beyond each, and another account is not shut out by one that is full.
TEST_F(RealmdHostile, CapsOnAccountsFriendsAndChannels) {
    Wire& w = NewWire();
    std::u16string s = LoggedIn(w, u"keeper");
    // Friends.
    for (size_t i = 0; i < realmd::kMaxFriends; i++) {
        std::u16string friendName = u"f" + std::u16string(1, char16_t(0x100 + i));
        ASSERT_EQ(Result(w, w.Request(1, [&](realmd::Out& o) { o.wide(s).wide(friendName); })), 0u) << i;
    }
    EXPECT_EQ(Result(w, w.Request(1, [&](realmd::Out& o) { o.wide(s).wide(u"one more"); })), realmd::kFull);
    EXPECT_EQ(Result(w, w.Request(1, [&](realmd::Out& o) { o.wide(s).wide(u"f\u0100"); })), 0u);  // already one
    // Channels one account is in.
    for (size_t i = 0; i < realmd::kMaxChannelsPerUser; i++)
        ASSERT_EQ(Join(w, s, u"ch" + std::u16string(1, char16_t(0x100 + i))), 0u) << i;
    EXPECT_EQ(Join(w, s, u"ch extra"), realmd::kFull);
    EXPECT_EQ(Join(w, s, u"ch\u0100"), 0u);  // one it is in already
    Wire& other = NewWire();
    std::u16string so = LoggedIn(other, u"other");
    EXPECT_EQ(Join(other, so, u"ch extra"), 0u);
    // Accounts, made down the same connection.
    Wire& maker = NewWire();
    ASSERT_EQ(Result(maker, maker.KeyExchange(RealmBuildClientKey())), 0u);
    size_t made = server.AccountCount();
    std::vector<uint32_t> tracks;
    for (size_t i = made; i < realmd::kMaxAccounts; i++) {
        std::u16string name = u"acct" + std::u16string(1, char16_t(0x100 + i));
        tracks.push_back(maker.Request(6, [&](realmd::Out& o) {
            o.wide(maker.Seal(name)).wide(maker.Seal(u"pw")).wide(maker.Seal(u"")).wide(maker.Seal(u"")).wide(u"");
        }));
        if (tracks.size() % 64 == 0) Round();
    }
    for (uint32_t t : tracks) ASSERT_EQ(Result(maker, t), 0u) << t;
    EXPECT_EQ(server.AccountCount(), realmd::kMaxAccounts);
    EXPECT_EQ(CreateAccount(maker, u"one too many", u""), realmd::kFull);
}

// Every name the server keeps: control units and halves of surrogate pairs
// are refused with result 8, as are names over 64 units.
TEST_F(RealmdHostile, NamesRefuseControlUnitsAndLoneSurrogates) {
    const std::u16string at64(realmd::kMaxName, u'n');
    const struct Row {
        const char* what;
        std::u16string name;
        uint32_t result;
    } rows[] = {
        {"NUL", std::u16string(u"a\0b", 3), realmd::kBadRequest},
        {"U+0001", u"a\u0001", realmd::kBadRequest},
        {"tab", u"a\tb", realmd::kBadRequest},
        {"U+001F", u"\u001Fa", realmd::kBadRequest},
        {"DEL", u"a\u007F", realmd::kBadRequest},
        {"U+0085", u"a\u0085", realmd::kBadRequest},
        {"U+009F", u"a\u009F", realmd::kBadRequest},
        {"lone high at the end", std::u16string(u"a") + char16_t(0xD800), realmd::kBadRequest},
        {"lone high before a letter", std::u16string(1, char16_t(0xDBFF)) + u"a", realmd::kBadRequest},
        {"lone low", std::u16string(u"a") + char16_t(0xDC00) + u"b", realmd::kBadRequest},
        {"low then high", std::u16string{char16_t(0xDC00), char16_t(0xD800)}, realmd::kBadRequest},
        {"a pair", std::u16string{u'p', char16_t(0xD83D), char16_t(0xDE00)}, 0},
        {"64 units", at64, 0},
        {"65 units", at64 + u"x", realmd::kBadRequest},
    };
    Wire& w = NewWire();
    std::u16string s = LoggedIn(w, u"namer");
    const char* kinds[] = {"account", "handle", "channel", "game", "location"};
    // What an empty name gets, by kind: the account name is needed, the
    // handle defaults to it, a channel must be named, a game too, a location
    // may be left out.
    const uint32_t empty[] = {realmd::kUnknown, 0, realmd::kNoTarget, realmd::kUnknown, 0};
    int n = 0;
    for (int kind = 0; kind < 5; kind++) {
        std::vector<Row> all(std::begin(rows), std::end(rows));
        all.push_back({"empty", u"", empty[kind]});
        for (const Row& row : all) {
            SCOPED_TRACE(std::string(kinds[kind]) + ": " + row.what);
            // Each success needs a name of its own.
            std::u16string name = row.name;
            if (!name.empty() && name.size() < realmd::kMaxName && kind != 0) name += char16_t(u'a' + n % 26);
            std::u16string other = u"x" + std::u16string(1, char16_t(0x100 + n++));
            uint32_t r = 0;
            switch (kind) {
            case 0: r = CreateAccount(w, row.name, u""); break;
            case 1: r = CreateAccount(w, other, name); break;
            case 2: r = Join(w, s, name); break;
            case 3: r = MakeGame(w, s, name); break;
            case 4: r = MakeGame(w, s, other, name); break;
            }
            EXPECT_EQ(r, row.result);
        }
    }
}

}  // namespace
