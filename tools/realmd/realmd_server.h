// realmd's server: a small realm service for tests, on 127.0.0.1 only.
//
// It has its own codec, written apart from the client library's, so that the
// two check each other: frames are a big-endian length that counts itself
// and a body (type u16, track u32, then for requests the client id u32 and
// the payload, for replies the result u32 and the payload); wide texts are a
// u32 count of UTF-16LE units; byte texts a u32 count of bytes; sealed texts
// are AES-256 (each block on its own) over length-prefixed, zero-padded
// bytes, the form's bytes carried as units.
//
// Every session key comes from getrandom. The keys the client program is
// built with are this build's settings (ORU_REALM_CLIENT_KEY and
// ORU_REALM_FIXED_KEY, passed by the build).
//
// Faults make it misbehave on purpose, for the client's hostile-server
// tests: they act on the replies to requests after the session set-up,
// except stall (nothing answered), close-after-hello (the hello read, then
// the connection closed unanswered), bad-hello (the hello names port 0),
// short-key (a 16-byte session key) and
// bad-crypt (sealed texts whose length runs beyond their blocks).
//
// Single-threaded: Pump does one round of accepting, reading, answering and
// writing; a test calls it in-process, the program in a loop.
#pragma once
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <time.h>
#include <tomcrypt.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace realmd {

enum Fault : uint32_t {
    kStall = 1u << 0,
    kCloseAfterHello = 1u << 1,
    kHugeLength = 1u << 2,
    kShortLength = 1u << 3,
    kWrongType = 1u << 4,
    kTruncate = 1u << 5,
    kSplit = 1u << 6,
    kDupTrack = 1u << 7,
    kShortKey = 1u << 8,
    kBadCrypt = 1u << 9,
    kGarbage = 1u << 10,
    kBadHello = 1u << 11,
};

struct FaultName {
    const char* name;
    uint32_t bit;
};
inline const FaultName kFaults[] = {
    {"stall", kStall},
    {"close-after-hello", kCloseAfterHello},
    {"huge-length", kHugeLength},
    {"short-length", kShortLength},
    {"wrong-type", kWrongType},
    {"truncate", kTruncate},
    {"split", kSplit},
    {"dup-track", kDupTrack},
    {"short-key", kShortKey},
    {"bad-crypt", kBadCrypt},
    {"garbage", kGarbage},
    {"bad-hello", kBadHello},
};

inline uint32_t FaultBit(const std::string& name) {
    for (const FaultName& f : kFaults)
        if (name == f.name) return f.bit;
    return 0;
}

// Result codes of this server (0 success; the others its own choice).
constexpr uint32_t kBadKey = 2, kExists = 3, kNoAccount = 4, kNoSession = 5, kNoTarget = 6, kUnknown = 7,
                   kBadRequest = 8, kTooLarge = 9, kFull = 10;
constexpr uint32_t kMaxBody = 65536;
// What one client may name and make: a name (account, handle, channel, game,
// location) of at most kMaxName units, none of them a control unit (below
// 0x20, 0x7F to 0x9F) or half of a surrogate pair; a message of at most
// kMaxMessage; at most kMaxChannels channels and kMaxGames games in all, of
// which one account holds at most kMaxChannelsPerUser channels (those it is
// in) and kMaxGamesPerUser games; at most kMaxAccounts accounts, each with
// at most kMaxFriends friends. The totals are chosen so that the fullest
// channel list and the fullest game list each fit a frame, which every reply
// is checked against too.
constexpr size_t kMaxName = 64;
constexpr size_t kMaxMessage = 4096;
constexpr size_t kMaxChannels = 160;
constexpr size_t kMaxGames = 160;
constexpr size_t kMaxChannelsPerUser = 16;
constexpr size_t kMaxGamesPerUser = 16;
constexpr size_t kMaxAccounts = 1024;
constexpr size_t kMaxFriends = 100;
// A game list entry: address (the location), name and host, each a count and
// up to kMaxName units, and a number; then the reply's header and list counts.
static_assert(6 + 4 + 4 * 4 + kMaxGames * (3 * (4 + 2 * kMaxName) + 4) <= kMaxBody);
// A channel list entry: name, "topic of " and the name, and two numbers.
static_assert(6 + 4 + 4 * 4 + kMaxChannels * ((4 + 2 * kMaxName) + (4 + 2 * (9 + kMaxName)) + 8) <= kMaxBody);
// Connections: at most kMaxClients. One that has no session key within
// kSetupMs of connecting, or has not logged in within kLoginMs of its key
// exchange, is closed, and so is one that has sent no whole request (a
// keep-alive counts) for kIdleMs: bytes that do not complete a frame keep
// nothing open. At most kMaxPendingPerAddress connections from one address
// may be without a login: a further one from there makes the oldest of them
// go. When all kMaxClients places are taken, the oldest connection without a
// login makes room; when every one has logged in, the newcomer is closed.
constexpr size_t kMaxClients = 64;
constexpr size_t kMaxPendingPerAddress = 16;
constexpr int64_t kSetupMs = 10000;
constexpr int64_t kLoginMs = 60000;
constexpr int64_t kIdleMs = 300000;  // the client sends a keep-alive after 120 s of its own silence
// The kind of the games the game program hosts and matches.
constexpr uint32_t kGameKind = 5;

// ---------------------------------------------------------------------------
// Codec

struct Out {
    std::vector<uint8_t> b;
    Out& u8(uint32_t v) {
        // A range insert: gcc 12's bounds check misreads an inlined first
        // push_back into an empty vector.
        const uint8_t byte = static_cast<uint8_t>(v);
        b.insert(b.end(), &byte, &byte + 1);
        return *this;
    }
    Out& u16(uint32_t v) { return u8(v).u8(v >> 8); }
    Out& u32(uint32_t v) { return u16(v).u16(v >> 16); }
    Out& wide(const std::u16string& s) {
        u32(static_cast<uint32_t>(s.size()));
        for (char16_t c : s) u16(c);
        return *this;
    }
    Out& bytes(const std::string& s) {
        u32(static_cast<uint32_t>(s.size()));
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    Out& wideList(const std::vector<std::u16string>& list) {
        u32(static_cast<uint32_t>(list.size()));
        for (const auto& s : list) wide(s);
        return *this;
    }
};

struct In {
    const uint8_t* p;
    size_t n;
    size_t at = 0;
    bool ok = true;
    bool need(size_t k) {
        if (!ok || n - at < k) ok = false;
        return ok;
    }
    uint32_t u8() { return need(1) ? p[at++] : 0; }
    uint32_t u16() {
        if (!need(2)) return 0;
        uint32_t v = p[at] | (p[at + 1] << 8);
        at += 2;
        return v;
    }
    uint32_t u32() {
        if (!need(4)) return 0;
        uint32_t v = p[at] | (p[at + 1] << 8) | (p[at + 2] << 16) | (static_cast<uint32_t>(p[at + 3]) << 24);
        at += 4;
        return v;
    }
    std::u16string wide() {
        uint32_t count = u32();
        if (!ok || count > (n - at) / 2) {
            ok = false;
            return {};
        }
        std::u16string s;
        for (uint32_t i = 0; i < count; i++) s.push_back(static_cast<char16_t>(u16()));
        return s;
    }
    std::string bytes() {
        uint32_t count = u32();
        if (!ok || count > n - at) {
            ok = false;
            return {};
        }
        std::string s(reinterpret_cast<const char*>(p + at), count);
        at += count;
        return s;
    }
    // A game attribute set, skipped.
    void skipAttributes() {
        uint32_t count = u32();
        for (uint32_t i = 0; ok && i < count; i++) {
            u16();
            u32();
            wide();
            u32();
            u32();
            u32();
            u16();
        }
    }
};

// ---------------------------------------------------------------------------
// Layouts

// The payload of each message realmd reads (requests) or writes (replies,
// notifications), one code a field: W 16-bit text, B 8-bit text, 1/2/4
// unsigned of that many bytes, A game attribute set (read for its count,
// its entries skipped), L list of 16-bit texts, N list of u32 numbers. The
// handlers read and write every payload through this table, and the check
// of the committed vectors (realmd_vectors.h) reads the same table, so what
// the vectors confirm is what the server does.
struct Layout {
    const char* kind;  // "request", "reply" or "notification"
    int type;
    const char* fields;
};

inline constexpr Layout kLayouts[] = {
    {"request", 67, "4"},        {"request", 39, "B4"},      {"request", 6, "WWWWW"},     {"request", 22, "WW"},
    {"request", 66, "BB"},       {"request", 14, "W"},       {"request", 36, "W"},        {"request", 23, "W"},
    {"request", 1, "WW"},        {"request", 28, "WW"},      {"request", 12, "WW"},       {"request", 21, "WW"},
    {"request", 34, "WWW"},      {"request", 33, "WWW"},     {"request", 10, "W2444WAW"}, {"request", 24, "W2444A144"},
    {"request", 5, "W"},         {"request", 7, "W"},        {"request", 13, "WW"},       {"request", 8, "WWW"},
    {"reply", 7, "LL"},          {"reply", 13, "WW4"},       {"reply", 8, "B4"},          {"reply", 67, "B4"},
    {"reply", 39, "B"},          {"reply", 6, "W"},          {"reply", 22, "WW"},         {"reply", 66, "W"},
    {"reply", 14, "LLNN"},       {"reply", 36, ""},          {"reply", 23, ""},           {"reply", 1, ""},
    {"reply", 28, ""},           {"reply", 12, "WWLL"},      {"reply", 21, ""},           {"reply", 34, ""},
    {"reply", 33, ""},           {"reply", 10, "B4"},        {"reply", 24, "LLLN"},       {"reply", 5, ""},
    {"notification", 46, "WW"},  {"notification", 47, "W1"}, {"notification", 48, "WW"},  {"notification", 51, "WW"},
    {"notification", 61, "WWW"}, {"notification", 62, "B4"},
};

inline const Layout* FindLayout(const std::string& kind, int type) {
    for (const Layout& l : kLayouts)
        if (l.type == type && kind == l.kind) return &l;
    return nullptr;
}

// One value of a payload. code says which member holds it: 'n' number (the
// codes 1, 2, 4 and A's count), 'W' wide, 'B' bytes, 'L' list, 'N' numbers.
struct Value {
    char code = 'n';
    uint32_t number = 0;
    std::u16string wide;
    std::string bytes;
    std::vector<std::u16string> list;
    std::vector<uint32_t> numbers;
};
using Values = std::vector<Value>;

inline Value Num(uint32_t n) {
    Value v;
    v.number = n;
    return v;
}
inline Value Wide(std::u16string s) {
    Value v;
    v.code = 'W';
    v.wide = std::move(s);
    return v;
}
inline Value Bytes(std::string s) {
    Value v;
    v.code = 'B';
    v.bytes = std::move(s);
    return v;
}
inline Value List(std::vector<std::u16string> list) {
    Value v;
    v.code = 'L';
    v.list = std::move(list);
    return v;
}
inline Value Numbers(std::vector<uint32_t> numbers) {
    Value v;
    v.code = 'N';
    v.numbers = std::move(numbers);
    return v;
}

inline char CodeOf(char field) { return field == '1' || field == '2' || field == '4' || field == 'A' ? 'n' : field; }

// Reads the rest of in by fields; false unless it fits exactly (nothing cut,
// nothing left over).
inline bool ReadPayload(In& in, const char* fields, Values* out) {
    out->clear();
    for (const char* f = fields; in.ok && *f; f++) {
        switch (*f) {
        case 'W': out->push_back(Wide(in.wide())); break;
        case 'B': out->push_back(Bytes(in.bytes())); break;
        case '1': out->push_back(Num(in.u8())); break;
        case '2': out->push_back(Num(in.u16())); break;
        case '4': out->push_back(Num(in.u32())); break;
        case 'A': {
            In probe = in;
            out->push_back(Num(probe.u32()));
            in.skipAttributes();
            break;
        }
        case 'L': {
            uint32_t n = in.u32();
            Value v = List({});
            // Each text takes at least its 4-byte count.
            if (n > (in.n - in.at) / 4) in.ok = false;
            for (uint32_t i = 0; in.ok && i < n; i++) v.list.push_back(in.wide());
            out->push_back(std::move(v));
            break;
        }
        case 'N': {
            uint32_t n = in.u32();
            Value v = Numbers({});
            if (n > (in.n - in.at) / 4) in.ok = false;
            for (uint32_t i = 0; in.ok && i < n; i++) v.numbers.push_back(in.u32());
            out->push_back(std::move(v));
            break;
        }
        default: in.ok = false;
        }
    }
    return in.ok && in.at == in.n;
}

// Writes values by fields; false when they do not match (count or kind), or
// the fields hold a code realmd does not write (A).
inline bool WritePayload(const char* fields, const Values& values, Out* o) {
    size_t at = 0;
    for (const char* f = fields; *f; f++, at++) {
        if (at >= values.size() || *f == 'A' || values[at].code != CodeOf(*f)) return false;
        const Value& v = values[at];
        switch (*f) {
        case 'W': o->wide(v.wide); break;
        case 'B': o->bytes(v.bytes); break;
        case '1': o->u8(v.number); break;
        case '2': o->u16(v.number); break;
        case '4': o->u32(v.number); break;
        case 'L': o->wideList(v.list); break;
        case 'N':
            o->u32(static_cast<uint32_t>(v.numbers.size()));
            for (uint32_t n : v.numbers) o->u32(n);
            break;
        default: return false;
        }
    }
    return at == values.size();
}

// AES-256 over the length-prefixed, zero-padded form.
inline std::string Seal(const std::string& key, const std::string& plain, bool badLength = false) {
    symmetric_key k;
    if (key.size() != 32 || rijndael_setup(reinterpret_cast<const unsigned char*>(key.data()), 32, 0, &k) != CRYPT_OK)
        return {};
    size_t n = 16 * (plain.size() / 16 + 1);
    std::string padded(n, '\0');
    std::memcpy(padded.data(), plain.data(), plain.size());
    uint32_t l = badLength ? static_cast<uint32_t>(n + 2) : static_cast<uint32_t>(plain.size());
    std::string out(4 + n, '\0');
    for (int i = 0; i < 4; i++) out[i] = static_cast<char>(l >> (8 * i));
    for (size_t at = 0; at < n; at += 16)
        rijndael_ecb_encrypt(reinterpret_cast<const unsigned char*>(padded.data() + at),
                             reinterpret_cast<unsigned char*>(out.data() + 4 + at), &k);
    return out;
}

inline bool Open(const std::string& key, const std::string& form, std::string* plain) {
    plain->clear();
    size_t m = form.size();
    if (key.size() != 32 || m < 20 || (m - 4) % 16) return false;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(form.data());
    uint32_t l = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
    if (l > m - 4) return false;
    symmetric_key k;
    if (rijndael_setup(reinterpret_cast<const unsigned char*>(key.data()), 32, 0, &k) != CRYPT_OK) return false;
    std::string out(m - 4, '\0');
    for (size_t at = 0; at < m - 4; at += 16)
        rijndael_ecb_decrypt(p + 4 + at, reinterpret_cast<unsigned char*>(out.data() + at), &k);
    *plain = out.substr(0, l);
    return true;
}

inline std::string UnitsToBytes(const std::u16string& s) {
    std::string b;
    for (char16_t c : s) {
        b.push_back(static_cast<char>(c & 0xFF));
        b.push_back(static_cast<char>(c >> 8));
    }
    return b;
}

inline std::u16string BytesToUnits(const std::string& b) {
    std::u16string s;
    for (size_t i = 0; i + 1 < b.size(); i += 2)
        s.push_back(static_cast<char16_t>(static_cast<uint8_t>(b[i]) | (static_cast<uint8_t>(b[i + 1]) << 8)));
    return s;
}

inline std::vector<uint8_t> FrameOf(const std::vector<uint8_t>& body) {
    uint32_t n = static_cast<uint32_t>(body.size() + 4);
    std::vector<uint8_t> f = {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                              static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
    f.insert(f.end(), body.begin(), body.end());
    return f;
}

// ---------------------------------------------------------------------------
// Server

class Server {
public:
    Server(std::string clientKey, std::string fixedKey)
        : clientKey_(std::move(clientKey)), fixedKey_(std::move(fixedKey)) {}
    ~Server() {
        for (auto& [fd, c] : clients_) close(fd);
        if (listen_ >= 0) close(listen_);
        if (udp_ >= 0) close(udp_);
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // A chat channel that exists from the start (before anyone joins it).
    // Without any, Start offers "Oru+General" and "Oru+Help".
    void OfferChannel(const std::u16string& name) {
        if (!name.empty()) {
            channels_[name];
            offeredNames_.insert(name);
        }
        offered_ = true;
    }

    // Listens on 127.0.0.1:port (0: a free one); the UDP discovery socket
    // takes the same port number.
    bool Start(uint16_t port, uint32_t faults) {
        faults_ = faults;
        if (!offered_) {
            OfferChannel(u"Oru+General");
            OfferChannel(u"Oru+Help");
        }
        listen_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (listen_ < 0) return false;
        int one = 1;
        setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sa.sin_port = htons(port);
        socklen_t len = sizeof sa;
        if (bind(listen_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(listen_, 64) != 0 ||
            getsockname(listen_, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
            return false;
        port_ = ntohs(sa.sin_port);
        udp_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        if (udp_ >= 0 && bind(udp_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
            close(udp_);
            udp_ = -1;
        }
        return true;
    }
    uint16_t Port() const { return port_; }
    size_t ClientCount() const { return clients_.size(); }
    // The server the hello names ("127.0.0.1", this one, by default; empty:
    // the client stays where it is).
    void SetRedirect(const std::string& host, uint32_t port) {
        redirectHost_ = host;
        redirectPort_ = port;
    }
    // Closes every client connection (a lost session, for the client).
    void DropAll() {
        std::vector<int> fds;
        for (auto& [fd, c] : clients_) fds.push_back(fd);
        for (int fd : fds) Drop(fd);
    }
    uint32_t Hellos() const { return hellos_; }
    uint32_t KeyExchanges() const { return keyExchanges_; }
    uint32_t KeepAliveFrames() const { return keepAliveFrames_; }
    // Discovery packets received, and those that named a session.
    size_t Discoveries() const { return discoveries_; }
    size_t DiscoveriesMatched() const { return discovered_; }
    // The last request body of a type received (empty: none), for tests that
    // look at what the client put on the wire.
    std::vector<uint8_t> LastRequest(uint16_t type) const {
        auto it = lastRequest_.find(type);
        return it == lastRequest_.end() ? std::vector<uint8_t>() : it->second;
    }

    // One round; waits up to waitMs for something to do.
    void Pump(int waitMs) {
        std::vector<pollfd> fds;
        fds.push_back({listen_, POLLIN, 0});
        if (udp_ >= 0) fds.push_back({udp_, POLLIN, 0});
        for (auto& [fd, c] : clients_)
            fds.push_back({fd, static_cast<short>(POLLIN | (c.out.empty() ? 0 : POLLOUT)), 0});
        // Nothing to read still lets the time-outs below run.
        if (poll(fds.data(), fds.size(), waitMs) < 0) return;
        int64_t now = Now();
        for (;;) {
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            int fd = accept4(listen_, reinterpret_cast<sockaddr*>(&from), &fromLength, SOCK_NONBLOCK);
            if (fd < 0) break;
            uint32_t address = fromLength == sizeof from ? from.sin_addr.s_addr : 0;
            if (PendingFrom(address) >= kMaxPendingPerAddress) EvictPending(&address);
            if (clients_.size() >= kMaxClients && !EvictPending(nullptr)) {
                close(fd);
                continue;
            }
            // Replies go out as written: a split reply's single bytes are not
            // held back waiting for acknowledgements.
            int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            Client& c = clients_[fd];
            c.fd = fd;
            c.address = address;
            c.since = c.lastHeard = now;
        }
        if (udp_ >= 0) ReadDiscovery();
        std::vector<int> dead;
        for (auto& [fd, c] : clients_) {
            if (!c.dead) Read(c, now);
            if (!c.dead) Write(c);
            if (!c.dead && TimedOut(c, now)) c.dead = true;
            if (c.dead) dead.push_back(fd);
        }
        for (int fd : dead) Drop(fd);
    }

    // Time limits for tests (milliseconds): the set-up, the silence a
    // connection may take before it is closed, and the wait for a login
    // after the key exchange.
    void SetTimeouts(int64_t setupMs, int64_t idleMs, int64_t loginMs = kLoginMs) {
        setupMs_ = setupMs;
        idleMs_ = idleMs;
        loginMs_ = loginMs;
    }
    // The clock the time limits read (milliseconds, never running backwards);
    // without one, the process's monotonic clock.
    void SetClock(std::function<int64_t()> clock) { clock_ = std::move(clock); }
    size_t ChannelCount() const { return channels_.size(); }
    size_t GameCount() const { return games_.size(); }
    size_t AccountCount() const { return accounts_.size(); }
    // Connections that have not logged in (with or without a session key).
    size_t PendingCount() const {
        size_t n = 0;
        for (const auto& [fd, c] : clients_) n += c.user.empty();
        return n;
    }

private:
    struct Client {
        int fd = -1;
        std::vector<uint8_t> in;
        std::vector<uint8_t> out;
        std::string key;
        std::u16string user;     // logged in as (empty: not)
        std::u16string session;  // the session text handed out
        bool dead = false;
        uint32_t address = 0;   // the peer's IPv4 address, as on the wire
        int64_t since = 0;      // when it connected (ms)
        int64_t keyedAt = 0;    // when it got its session key, or last logged out
        int64_t lastHeard = 0;  // when it last completed a frame
    };
    struct Account {
        std::u16string password;
        std::u16string handle;
        std::set<std::u16string> friends;  // handles
    };
    struct Game {
        std::u16string name, address, owner;  // owner: the host's handle
        uint32_t kind;
        int ownerFd;               // the connection that made it: it goes with that login
        std::u16string ownerUser;  // the account that made it
    };

    // A hosted game's discovery packet is its owner's session text sealed
    // under that session's key, sent from the game's own UDP socket. The
    // packet's source is where others reach the game, so the owner is told
    // it (notification 62: address text, port). Packets that open under no
    // session are counted and dropped.
    void ReadDiscovery() {
        uint8_t buf[512];
        for (;;) {
            sockaddr_in from{};
            socklen_t len = sizeof from;
            ssize_t n = recvfrom(udp_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n <= 0) break;
            discoveries_++;
            if (n > 64 || n % 2 || len != sizeof from) continue;
            std::u16string sealed = BytesToUnits(std::string(reinterpret_cast<const char*>(buf), n));
            for (auto& [fd, c] : clients_) {
                if (c.key.empty() || c.session.empty()) continue;
                bool ok = true;
                if (OpenText(c, sealed, &ok) != c.session || !ok) continue;
                char host[INET_ADDRSTRLEN] = "";
                inet_ntop(AF_INET, &from.sin_addr, host, sizeof host);
                Notify(fd, 62, {Bytes(host), Num(ntohs(from.sin_port))});
                discovered_++;
                break;
            }
        }
    }

    int64_t Now() const { return clock_ ? clock_() : NowMs(); }

    static int64_t NowMs() {
        timespec t{};
        clock_gettime(CLOCK_MONOTONIC, &t);
        return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
    }

    bool TimedOut(const Client& c, int64_t now) const {
        if (now - c.lastHeard > idleMs_) return true;
        if (c.key.empty()) return now - c.since > setupMs_;
        return c.user.empty() && now - c.keyedAt > loginMs_;
    }

    size_t PendingFrom(uint32_t address) const {
        size_t n = 0;
        for (const auto& [fd, c] : clients_) n += c.user.empty() && c.address == address;
        return n;
    }

    // Closes the oldest connection that has not logged in (from address, when
    // one is given); false when there is none.
    bool EvictPending(const uint32_t* address) {
        int oldest = -1;
        int64_t since = 0;
        for (auto& [fd, c] : clients_)
            if (c.user.empty() && (!address || c.address == *address) && (oldest < 0 || c.since < since)) {
                oldest = fd;
                since = c.since;
            }
        if (oldest < 0) return false;
        Drop(oldest);
        return true;
    }

    void Read(Client& c, int64_t now) {
        uint8_t buf[16384];
        for (;;) {
            ssize_t n = recv(c.fd, buf, sizeof buf, 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                c.dead = true;
                return;
            }
            if (n < 0) break;
            c.in.insert(c.in.end(), buf, buf + n);
            if (c.in.size() > 4 * (kMaxBody + 4)) break;
        }
        size_t at = 0;
        while (c.in.size() - at >= 4 && !c.dead) {
            uint32_t len =
                (static_cast<uint32_t>(c.in[at]) << 24) | (c.in[at + 1] << 16) | (c.in[at + 2] << 8) | c.in[at + 3];
            if (len < 4 || len - 4 > kMaxBody) {
                c.dead = true;
                return;
            }
            if (c.in.size() - at < len) break;
            c.lastHeard = now;
            if (len > 4) {
                Handle(c, c.in.data() + at + 4, len - 4);
            } else {
                keepAliveFrames_++;
            }
            at += len;
        }
        c.in.erase(c.in.begin(), c.in.begin() + static_cast<std::ptrdiff_t>(at));
    }

    void Write(Client& c) {
        while (!c.out.empty()) {
            size_t chunk = (faults_ & kSplit) ? 1 : c.out.size();
            ssize_t n = send(c.fd, c.out.data(), chunk, MSG_NOSIGNAL);
            if (n < 0) {
                if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) c.dead = true;
                return;
            }
            c.out.erase(c.out.begin(), c.out.begin() + n);
            if (faults_ & kSplit) return;  // one byte per round
        }
    }

    void Drop(int fd) {
        auto it = clients_.find(fd);
        if (it == clients_.end()) return;
        LogOut(it->second);
        for (auto& [name, members] : channels_) members.erase(fd);
        close(fd);
        clients_.erase(fd);
        RemoveEmptyChannels();
    }

    // A channel somebody made goes with its last member; offered ones stay.
    void RemoveEmptyChannels() {
        for (auto it = channels_.begin(); it != channels_.end();)
            it = it->second.empty() && !offeredNames_.count(it->first) ? channels_.erase(it) : std::next(it);
    }

    // A name the server keeps: at most kMaxName units, no control unit and no
    // half of a surrogate pair.
    static bool NameOk(const std::u16string& s) {
        if (s.size() > kMaxName) return false;
        for (size_t i = 0; i < s.size(); i++) {
            char16_t u = s[i];
            if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || (u >= 0xDC00 && u <= 0xDFFF)) return false;
            if (u >= 0xD800 && u <= 0xDBFF) {
                if (i + 1 >= s.size() || s[i + 1] < 0xDC00 || s[i + 1] > 0xDFFF) return false;
                i++;
            }
        }
        return true;
    }

    // The account a connection is logged in as (null when none). Look-ups
    // never make an account.
    Account* AccountOf(const Client& c) {
        if (c.user.empty()) return nullptr;
        auto it = accounts_.find(c.user);
        return it == accounts_.end() ? nullptr : &it->second;
    }
    std::u16string HandleOf(const Client& c) {
        const Account* a = AccountOf(c);
        return a ? a->handle : std::u16string();
    }

    // The channels an account is in (over all its connections), and its games.
    size_t ChannelsOf(const std::u16string& user) const {
        size_t n = 0;
        for (const auto& [name, members] : channels_)
            for (int fd : members) {
                auto it = clients_.find(fd);
                if (it != clients_.end() && it->second.user == user) {
                    n++;
                    break;
                }
            }
        return n;
    }
    size_t GamesOf(const std::u16string& user) const {
        size_t n = 0;
        for (const Game& g : games_) n += g.ownerUser == user;
        return n;
    }

    // A login ends (logout, another login on the connection, or the
    // connection closing): the user's friends see it go, it leaves its
    // channels (their members told) and its games are removed.
    void LogOut(Client& c) {
        if (c.user.empty()) return;
        SetOnline(c, false);
        const std::u16string me = HandleOf(c);
        for (auto& [name, members] : channels_)
            if (members.erase(c.fd))
                for (int fd : members) Notify(fd, 51, {Wide(name), Wide(me)});
        games_.erase(std::remove_if(games_.begin(), games_.end(), [&](const Game& g) { return g.ownerFd == c.fd; }),
                     games_.end());
        c.user.clear();
        c.session.clear();
        c.keyedAt = Now();
        RemoveEmptyChannels();
    }

    void Queue(Client& c, const std::vector<uint8_t>& body) {
        std::vector<uint8_t> f = FrameOf(body);
        if (c.out.size() + f.size() > (4u << 20)) {
            c.dead = true;  // a client that stops reading is dropped
            return;
        }
        c.out.insert(c.out.end(), f.begin(), f.end());
    }

    // A reply, with the faults that act on replies after the set-up. A
    // success carries its payload by the type's reply layout; a refusal
    // carries none.
    void Reply(Client& c, uint16_t type, uint32_t track, uint32_t result, const Values& payload = {},
               bool setup = false) {
        Out body;
        uint16_t t = type;
        if (!setup && (faults_ & kWrongType)) t = static_cast<uint16_t>(type == 74 ? 73 : type + 1);
        body.u16(t).u32(track);
        size_t header = body.b.size() + 4;
        if (result == 0 || !payload.empty()) {
            const Layout* layout = FindLayout("reply", type);
            Out p;
            if (!layout || !WritePayload(layout->fields, payload, &p)) {
                std::fprintf(stderr, "realmd: reply %u does not fit its layout\n", type);
                result = kUnknown;
                p.b.clear();
            }
            body.u32(result);
            body.b.insert(body.b.end(), p.b.begin(), p.b.end());
        } else {
            body.u32(result);
        }
        if (body.b.size() > kMaxBody) {
            // Never a frame the client must refuse: the answer says too large.
            std::fprintf(stderr, "realmd: reply %u of %zu bytes is over the frame limit; refused\n", type,
                         body.b.size());
            body.b.resize(header - 4);
            body.u32(kTooLarge);
        }
        if (!setup && (faults_ & kTruncate)) {
            body.b.resize(body.b.size() == header ? 9 : body.b.size() - 1);
        }
        if (!setup && (faults_ & kHugeLength)) {
            c.out.insert(c.out.end(), {0xFF, 0xFF, 0xFF, 0xFF});
            return;
        }
        if (!setup && (faults_ & kShortLength)) {
            c.out.insert(c.out.end(), {0, 0, 0, 3, 0, 0, 0});
            return;
        }
        if (!setup && (faults_ & kGarbage)) {
            std::vector<uint8_t> junk(64);
            if (getrandom(junk.data(), junk.size(), 0) != 64) junk.assign(64, 0xA5);
            junk[0] = 0x7F;  // a length far beyond any frame
            c.out.insert(c.out.end(), junk.begin(), junk.end());
            return;
        }
        Queue(c, body.b);
        if (!setup && (faults_ & kDupTrack)) Queue(c, body.b);
    }

    // A notification, its payload by the type's notification layout.
    void Notify(int fd, uint16_t type, const Values& payload) {
        auto it = clients_.find(fd);
        if (it == clients_.end()) return;
        Out body;
        body.u16(type).u32(0);
        const Layout* layout = FindLayout("notification", type);
        if (!layout || !WritePayload(layout->fields, payload, &body)) {
            std::fprintf(stderr, "realmd: notification %u does not fit its layout\n", type);
            return;
        }
        Queue(it->second, body.b);
    }

    std::u16string OpenText(const Client& c, const std::u16string& sealed, bool* ok) {
        std::string plain;
        if (!Open(c.key, UnitsToBytes(sealed), &plain) || plain.size() % 2) {
            *ok = false;
            return {};
        }
        return BytesToUnits(plain);
    }
    std::u16string SealText(const Client& c, const std::u16string& text) {
        return BytesToUnits(Seal(c.key, UnitsToBytes(text), (faults_ & kBadCrypt) != 0));
    }

    // The client whose sealed session text this is (null when none).
    Client* BySession(Client& c, const std::u16string& sealed) {
        bool ok = true;
        std::u16string s = OpenText(c, sealed, &ok);
        if (!ok || s.empty() || s != c.session) return nullptr;
        return &c;
    }

    int FdOfHandle(const std::u16string& handle) {
        for (auto& [fd, c] : clients_) {
            const Account* a = AccountOf(c);
            if (a && a->handle == handle) return fd;
        }
        return -1;
    }

    void SetOnline(Client& c, bool online) {
        const Account* mine = AccountOf(c);
        if (!mine) return;
        const std::u16string handle = mine->handle;
        for (auto& [fd, other] : clients_) {
            const Account* a = AccountOf(other);
            if (fd == c.fd || !a) continue;
            if (a->friends.count(handle)) Notify(fd, 47, {Wide(handle), Num(online ? 1 : 0)});
        }
    }

    // The channel list needs no session: anyone may look before logging in.
    void ChannelList(Client& c, uint32_t track) {
        std::vector<std::u16string> names, texts;
        std::vector<uint32_t> members;
        for (auto& [name, fds] : channels_) {
            names.push_back(name);
            texts.push_back(u"topic of " + name);
            members.push_back(static_cast<uint32_t>(fds.size()));
        }
        return Reply(c, 14, track, 0, {List(names), List(texts), Numbers(members), Numbers(members)});
    }

    void Handle(Client& c, const uint8_t* body, size_t length) {
        if (faults_ & kStall) return;
        In in{body, length};
        uint16_t type = static_cast<uint16_t>(in.u16());
        uint32_t track = in.u32();
        in.u32();  // client id
        if (!in.ok) return;
        lastRequest_[type].assign(body, body + length);
        const Layout* layout = FindLayout("request", type);
        Values v;
        bool fits = layout && ReadPayload(in, layout->fields, &v);
        if (type == 67) {
            // Names this same server, so the client's move is a real one.
            hellos_++;
            if (faults_ & kCloseAfterHello) {
                c.dead = true;  // reads the hello and hangs up without an answer
                return;
            }
            if (!fits) return Reply(c, 67, track, kBadRequest, {}, true);
            uint32_t port = redirectPort_ ? redirectPort_ : port_;
            if (faults_ & kBadHello) port = 0;  // a server no client can move to
            return Reply(c, 67, track, 0, {Bytes(redirectHost_), Num(port)}, true);
        }
        if (type == 39) {
            keyExchanges_++;
            if (!fits || v[0].bytes != clientKey_) return Reply(c, 39, track, kBadKey, {}, true);
            c.key.assign(32, '\0');
            c.keyedAt = Now();
            if (getrandom(c.key.data(), 32, 0) != 32) {
                c.dead = true;
                return;
            }
            std::string sent = (faults_ & kShortKey) ? c.key.substr(0, 16) : c.key;
            return Reply(c, 39, track, 0, {Bytes(Seal(fixedKey_, sent))}, true);
        }
        if (c.key.empty()) return Reply(c, type, track, kNoSession);
        if (!layout) return Reply(c, type, track, kUnknown);
        if (!fits) return Reply(c, type, track, kBadRequest);
        bool ok = true;
        switch (type) {
        case 6: {
            std::u16string f[5];
            for (int i = 0; i < 5; i++) f[i] = v[i].wide;
            for (int i = 0; i < 4; i++) f[i] = OpenText(c, f[i], &ok);
            if (!f[4].empty()) f[4] = OpenText(c, f[4], &ok);
            if (!ok || f[0].empty()) return Reply(c, 6, track, kUnknown);
            if (!NameOk(f[0]) || !NameOk(f[4]) || f[1].size() > kMaxName) return Reply(c, 6, track, kBadRequest);
            if (accounts_.count(f[0])) return Reply(c, 6, track, kExists);
            if (accounts_.size() >= kMaxAccounts) return Reply(c, 6, track, kFull);
            accounts_[f[0]] = {f[1], f[4].empty() ? f[0] : f[4], {}};
            return Reply(c, 6, track, 0, {Wide(SealText(c, u"account created"))});
        }
        case 22: {
            std::u16string user = OpenText(c, v[0].wide, &ok);
            std::u16string pass = OpenText(c, v[1].wide, &ok);
            auto it = accounts_.find(user);
            if (!ok || user.empty() || it == accounts_.end() || it->second.password != pass)
                return Reply(c, 22, track, kNoAccount);
            LogOut(c);  // a second login on one connection ends the first
            c.user = user;
            std::string number = std::to_string(nextSession_++);
            c.session = u"S" + std::u16string(number.begin(), number.end()) + u"-" + user;
            Reply(c, 22, track, 0, {Wide(SealText(c, c.session)), Wide(SealText(c, it->second.handle))});
            SetOnline(c, true);
            return;
        }
        case 66: return Reply(c, 66, track, 0, {Wide(u"Be kind.")});
        case 14: return ChannelList(c, track);
        default: break;
        }
        // Everything else names a session first.
        Account* account = BySession(c, v[0].wide) ? AccountOf(c) : nullptr;
        if (!account) return Reply(c, type, track, kNoSession);
        const std::u16string me = account->handle;
        switch (type) {
        case 36: return Reply(c, 36, track, 0);
        case 7: {
            // The friends list, and which of them are logged in now.
            std::vector<std::u16string> friends, online;
            for (const std::u16string& handle : account->friends) {
                friends.push_back(handle);
                if (FdOfHandle(handle) >= 0) online.push_back(handle);
            }
            return Reply(c, 7, track, 0, {List(friends), List(online)});
        }
        case 13: {
            const std::u16string& name = v[1].wide;
            for (const Game& g : games_)
                if (g.name == name) return Reply(c, 13, track, 0, {Wide(g.name), Wide(g.owner), Num(g.kind)});
            return Reply(c, 13, track, kNoTarget);
        }
        case 8: {
            // session, name, location (may be empty): a game of the usual kind.
            const std::u16string &name = v[1].wide, &location = v[2].wide;
            if (name.empty()) return Reply(c, 8, track, kUnknown);
            if (!NameOk(name) || !NameOk(location)) return Reply(c, 8, track, kBadRequest);
            if (games_.size() >= kMaxGames || GamesOf(c.user) >= kMaxGamesPerUser) return Reply(c, 8, track, kFull);
            games_.push_back({name, location, me, kGameKind, c.fd, c.user});
            return Reply(c, 8, track, 0, {Bytes("127.0.0.1"), Num(port_)});
        }
        case 23: {
            LogOut(c);
            return Reply(c, 23, track, 0);
        }
        case 1:
        case 28: {
            const std::u16string& handle = v[1].wide;
            if (!NameOk(handle)) return Reply(c, type, track, kBadRequest);
            if (type == 1) {
                if (!account->friends.count(handle) && account->friends.size() >= kMaxFriends)
                    return Reply(c, 1, track, kFull);
                account->friends.insert(handle);
            } else {
                account->friends.erase(handle);
            }
            return Reply(c, type, track, 0);
        }
        case 12: {
            const std::u16string& channel = v[1].wide;
            if (channel.empty()) return Reply(c, 12, track, kNoTarget);
            if (!NameOk(channel)) return Reply(c, 12, track, kBadRequest);
            auto known = channels_.find(channel);
            if (known == channels_.end() && channels_.size() >= kMaxChannels) return Reply(c, 12, track, kFull);
            if ((known == channels_.end() || !known->second.count(c.fd)) && ChannelsOf(c.user) >= kMaxChannelsPerUser)
                return Reply(c, 12, track, kFull);
            std::set<int>& members = channels_[channel];
            for (int fd : members) Notify(fd, 46, {Wide(channel), Wide(me)});
            members.insert(c.fd);
            std::vector<std::u16string> names;
            for (int fd : members) {
                auto member = clients_.find(fd);
                if (member != clients_.end()) names.push_back(HandleOf(member->second));
            }
            return Reply(c, 12, track, 0, {Wide(channel), Wide(u"topic of " + channel), List(names), List({})});
        }
        case 21: {
            const std::u16string& channel = v[1].wide;
            auto it = channels_.find(channel);
            if (it == channels_.end() || !it->second.erase(c.fd)) return Reply(c, 21, track, kNoTarget);
            for (int fd : it->second) Notify(fd, 51, {Wide(channel), Wide(me)});
            Reply(c, 21, track, 0);
            RemoveEmptyChannels();
            return;
        }
        case 34: {
            const std::u16string &channel = v[1].wide, &message = v[2].wide;
            if (message.size() > kMaxMessage) return Reply(c, 34, track, kBadRequest);
            auto it = channels_.find(channel);
            if (it == channels_.end() || !it->second.count(c.fd)) return Reply(c, 34, track, kNoTarget);
            Reply(c, 34, track, 0);
            for (int fd : it->second) Notify(fd, 61, {Wide(channel), Wide(me), Wide(message)});
            return;
        }
        case 33: {
            const std::u16string &handle = v[1].wide, &message = v[2].wide;
            if (message.size() > kMaxMessage) return Reply(c, 33, track, kBadRequest);
            int fd = FdOfHandle(handle);
            if (fd < 0) return Reply(c, 33, track, kNoTarget);
            Reply(c, 33, track, 0);
            Notify(fd, 48, {Wide(me), Wide(message)});
            return;
        }
        case 10: {
            // session, kind, three values, name, attributes, location
            const std::u16string &name = v[5].wide, &location = v[7].wide;
            if (name.empty()) return Reply(c, 10, track, kUnknown);
            if (!NameOk(name) || !NameOk(location)) return Reply(c, 10, track, kBadRequest);
            if (games_.size() >= kMaxGames || GamesOf(c.user) >= kMaxGamesPerUser) return Reply(c, 10, track, kFull);
            games_.push_back({name, location, me, v[1].number, c.fd, c.user});
            return Reply(c, 10, track, 0, {Bytes("127.0.0.1"), Num(port_)});
        }
        case 24: {
            uint32_t kind = v[1].number;
            std::vector<std::u16string> addresses, names, owners;
            std::vector<uint32_t> numbers;
            for (const Game& g : games_) {
                if (g.kind != kind) continue;
                addresses.push_back(g.address);
                names.push_back(g.name);
                owners.push_back(g.owner);
                numbers.push_back(0);
            }
            return Reply(c, 24, track, 0, {List(addresses), List(names), List(owners), Numbers(numbers)});
        }
        case 5: {
            size_t before = games_.size();
            games_.erase(std::remove_if(games_.begin(), games_.end(), [&](const Game& g) { return g.ownerFd == c.fd; }),
                         games_.end());
            return Reply(c, 5, track, games_.size() < before ? 0 : kNoTarget);
        }
        default: return Reply(c, type, track, kUnknown);
        }
    }

    std::string clientKey_, fixedKey_;
    uint32_t faults_ = 0;
    int listen_ = -1;
    int udp_ = -1;
    uint16_t port_ = 0;
    size_t discoveries_ = 0, discovered_ = 0;
    std::string redirectHost_ = "127.0.0.1";
    uint32_t redirectPort_ = 0;
    uint32_t hellos_ = 0, keyExchanges_ = 0, keepAliveFrames_ = 0;
    uint32_t nextSession_ = 1;
    std::map<int, Client> clients_;
    std::map<std::u16string, Account> accounts_;
    std::map<std::u16string, std::set<int>> channels_;
    std::vector<Game> games_;
    bool offered_ = false;
    std::set<std::u16string> offeredNames_;
    int64_t setupMs_ = kSetupMs, idleMs_ = kIdleMs, loginMs_ = kLoginMs;
    std::function<int64_t()> clock_;
    std::map<uint16_t, std::vector<uint8_t>> lastRequest_;
};

}  // namespace realmd
