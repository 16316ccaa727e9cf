// The discovery path: a hosted game's packet, built by the client from its
// session text, sent over UDP from the game's own socket to where the
// game-created reply points, comes back to its owner as the game's address;
// packets that do not open under that session are dropped.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "realm/realmclient.h"
#include "tools/realmd/realmd_server.h"

namespace {

// Runs two recording clients, a realm server and a plain UDP socket in one thread, where the
// clients and server advance only when the test pumps them. Replies arrive as callbacks that Host
// stores in its fields, and the test waits on those fields. The steps depend on each other: login
// yields the session text, that text goes into both the game request and the packet, and the
// game-created reply says where to send it.
class Host : public RealmClient {
public:
    Host(uint16_t port, RealmClock* clock) : RealmClient(9, "127.0.0.1", port, clock) {}
    int connects = 0;
    std::u16string session;
    std::string gameHost;
    uint32_t gamePort = 0;
    bool created = false;
    std::vector<std::pair<std::string, uint32_t>> discovered;
    void OnConnect() override { connects++; }
    void OnDisconnect() override {}
    void OnLogin(uint32_t, uint32_t result, const char16_t* s, const char16_t*, uint32_t) override {
        // Stays empty after a refused login, so a non-empty session is the test's sign of success.
        if (result == 0) session = s;
    }
    void OnGameCreated(uint32_t, uint32_t result, const char* host, uint32_t port, uint32_t) override {
        created = result == 0;
        gameHost = host;
        gamePort = port;
    }
    void OnGameDiscovered(const char* text, uint32_t number) override { discovered.emplace_back(text, number); }
};

// A UDP socket on loopback standing for the game's own socket.
struct GameSocket {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    uint16_t port = 0;
    GameSocket() {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port zero lets the kernel pick a free one; getsockname then reads the choice back into
        // sa.
        bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        socklen_t len = sizeof sa;
        getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
        port = ntohs(sa.sin_port);
    }
    ~GameSocket() { close(fd); }
    void SendTo(const std::string& host, uint32_t port, const uint8_t* bytes, size_t n) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, host.c_str(), &to.sin_addr);
        // A fatal assertion leaves only SendTo, so after a failed send the test body carries on.
        ASSERT_EQ(sendto(fd, bytes, n, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), static_cast<ssize_t>(n));
    }
};

TEST(RealmDiscovery, HostedGamePacketComesBackAsItsAddressAndStrangersAreDropped) {
    RealmManualClock clock;
    realmd::Server server{RealmBuildClientKey(), RealmBuildFixedKey()};
    ASSERT_TRUE(server.Start(0, 0));
    Host host(server.Port(), &clock), other(server.Port(), &clock);
    // At most 3000 rounds of 10 ms, 30 seconds on the injected clock; done is asked before each
    // round and once more at the end.
    auto until = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 3000 && !done(); i++) {
            host.Pump();
            other.Pump();
            server.Pump(1);
            clock.Advance(10);
        }
        return done();
    };
    ASSERT_TRUE(until([&] { return host.connects && other.connects; }));
    host.CreateAccount(u"hana", u"pw", u"x", u"2000-01-01", u"hana");
    host.Login(u"hana", u"pw");
    other.CreateAccount(u"omar", u"pw", u"x", u"2000-01-01", u"omar");
    other.Login(u"omar", u"pw");
    ASSERT_TRUE(until([&] { return !host.session.empty() && !other.session.empty(); }));
    RealmGameAttributeSet attributes;
    // The discovered port is later compared with game.port, not 4017, so this location text cannot
    // satisfy the check.
    host.CreateGame(host.session.c_str(), 5, 0, 0, 0, u"hana's game", attributes, u"127.0.0.1:4017");
    ASSERT_TRUE(until([&] { return host.created; }));
    ASSERT_EQ(host.gameHost, "127.0.0.1");
    ASSERT_EQ(host.gamePort, server.Port());

    GameSocket game;
    uint8_t packet[REALM_DISCOVERY_PACKET_MAX];
    size_t n = host.BuildDiscoveryPacket(packet, host.session.c_str());
    ASSERT_GT(n, 0u);
    game.SendTo(host.gameHost, host.gamePort, packet, n);
    ASSERT_TRUE(until([&] { return !host.discovered.empty(); }));
    EXPECT_EQ(host.discovered[0].first, "127.0.0.1");
    EXPECT_EQ(host.discovered[0].second, game.port);
    EXPECT_TRUE(other.discovered.empty());

    // Another session's text under this one's key, bytes cut, a packet over
    // 64 bytes and noise: counted, matched to no one.
    uint8_t foreign[REALM_DISCOVERY_PACKET_MAX];
    // host does the building, but with the session text of other, so key and text belong to
    // different logins.
    size_t f = host.BuildDiscoveryPacket(foreign, other.session.c_str());
    ASSERT_GT(f, 0u);
    std::vector<uint8_t> noise(80, 0x5A);
    game.SendTo(host.gameHost, host.gamePort, foreign, f);
    game.SendTo(host.gameHost, host.gamePort, packet, n - 2);
    game.SendTo(host.gameHost, host.gamePort, noise.data(), noise.size());
    // 36 bytes is under the 64-byte bound, so this noise tests more than the length limit.
    game.SendTo(host.gameHost, host.gamePort, noise.data(), 36);
    // One good packet plus four bad ones; waiting for all five keeps the checks below from passing
    // merely because a packet had not arrived.
    ASSERT_TRUE(until([&] { return server.Discoveries() == 5; }));
    for (int i = 0; i < 50; i++) {  // let any stray notification arrive
        host.Pump();
        other.Pump();
        server.Pump(1);
        clock.Advance(10);
    }
    // The one match is the first packet's, so host's list must not have grown either.
    EXPECT_EQ(server.DiscoveriesMatched(), 1u);
    EXPECT_EQ(host.discovered.size(), 1u);
    EXPECT_TRUE(other.discovered.empty());
}

}  // namespace
