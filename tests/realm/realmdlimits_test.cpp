// The test realm server's own limits: connections that never finish the
// session set-up cannot lock others out, names and messages are bounded, no
// reply ever exceeds a frame, and channels go with their last member.
#include <gtest/gtest.h>

#include <arpa/inet.h>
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

class Client : public realmtest::LoginClient {
public:
    using LoginClient::LoginClient;
    void OnChannelJoined(uint32_t track, uint32_t result, const char16_t*, const char16_t*, const char16_t* const*,
                         uint32_t, const char16_t* const*, uint32_t, uint32_t) override {
        results[track] = result;
    }
    void OnChannelLeft(uint32_t track, uint32_t result, uint32_t) override { results[track] = result; }
    void OnChannelList(uint32_t track, uint32_t result, const char16_t* const*, const char16_t* const*, const uint32_t*,
                       const uint32_t*, uint32_t count, uint32_t) override {
        results[track] = result;
        listed = count;
    }
    void OnChannelMessageSent(uint32_t track, uint32_t result, uint32_t) override { results[track] = result; }
    uint32_t listed = 0;
};

class RealmdLimits : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.Start(0, 0)); }
    void TearDown() override {
        for (int fd : raw) close(fd);
    }
    // Rounds until done() or the rounds run out.
    bool Until(Client& c, const std::function<bool()>& done) {
        for (int i = 0; i < 3000; i++) {
            if (done()) return true;
            c.Pump();
            server.Pump(1);
            clock.Advance(10);
        }
        return done();
    }
    // The answer to a request, by its track (~0u when none came).
    uint32_t Answer(Client& c, uint32_t track) {
        Until(c, [&] { return c.results.count(track) != 0; });
        return c.results.count(track) ? c.results[track] : ~0u;
    }
    void LogIn(Client& c, const char16_t* user) {
        ASSERT_TRUE(Until(c, [&] { return c.connects == 1; }));
        ASSERT_EQ(Answer(c, c.CreateAccount(user, u"pw", u"", u"", user)), 0u);
        ASSERT_EQ(Answer(c, c.Login(user, u"pw")), 0u);
    }
    int RawConnection() {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sa.sin_port = htons(server.Port());
        if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
            close(fd);
            return -1;
        }
        raw.push_back(fd);
        return fd;
    }
    RealmManualClock clock;
    realmd::Server server{RealmBuildClientKey(), RealmBuildFixedKey()};
    std::vector<int> raw;
};

// 200 connections that never say a word: the server stays open to a real
// client, and closes the silent ones after the set-up time.
TEST_F(RealmdLimits, HalfOpenConnectionsLockNobodyOut) {
    server.SetTimeouts(300, 60000);
    for (int i = 0; i < 200; i++) {
        ASSERT_GE(RawConnection(), 0) << i;
        if (i % 16 == 0) server.Pump(1);
    }
    for (int i = 0; i < 20; i++) server.Pump(1);
    EXPECT_LE(server.ClientCount(), realmd::kMaxClients);
    Client c(server.Port(), &clock);
    LogIn(c, u"late");
    EXPECT_FALSE(c.session.empty());
    // The silent ones still waiting to be taken come in and go the same way.
    for (int round = 0; round < 10 && server.ClientCount() > 1; round++) {
        usleep(350 * 1000);
        for (int i = 0; i < 5; i++) server.Pump(1);
    }
    EXPECT_EQ(server.ClientCount(), 1u);  // only the client with a session is left
    EXPECT_EQ(c.disconnects, 0);
}

// Names past the bound are refused, the list of channels always fits a
// frame, and a channel its last member leaves is gone (offered ones stay).
TEST_F(RealmdLimits, NamesAreBoundedAndEmptyChannelsGo) {
    Client c(server.Port(), &clock);
    LogIn(c, u"namer");
    const char16_t* s = c.session.c_str();
    std::u16string longName(12000, u'x');
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(Answer(c, c.JoinChannel(s, (longName + char16_t(u'a' + i)).c_str())), realmd::kBadRequest);
    std::u16string edge(realmd::kMaxName, u'y');
    EXPECT_EQ(Answer(c, c.JoinChannel(s, edge.c_str())), 0u);
    EXPECT_EQ(server.ChannelCount(), 3u);
    std::u16string longMessage(realmd::kMaxMessage + 1, u'm');
    EXPECT_EQ(Answer(c, c.SendChannelMessage(s, edge.c_str(), longMessage.c_str())), realmd::kBadRequest);
    EXPECT_EQ(Answer(c, c.LeaveChannel(s, edge.c_str())), 0u);
    EXPECT_EQ(server.ChannelCount(), 2u);
    // As many channels as may be made, of the longest names: the list fits.
    // One account holds only its share, so several make them.
    std::vector<std::unique_ptr<Client>> makers;
    Client* maker = &c;
    const char16_t* ms = s;
    size_t held = 0;
    for (size_t i = server.ChannelCount(); i < realmd::kMaxChannels; i++) {
        if (held == realmd::kMaxChannelsPerUser) {
            makers.push_back(std::make_unique<Client>(server.Port(), &clock));
            maker = makers.back().get();
            std::u16string user = u"maker" + std::u16string(1, char16_t(u'a' + makers.size()));
            LogIn(*maker, user.c_str());
            ms = maker->session.c_str();
            held = 0;
        }
        std::u16string name(realmd::kMaxName, u'c');
        name[0] = char16_t(u'A' + i % 26);
        name[1] = char16_t(u'A' + i / 26);
        ASSERT_EQ(Answer(*maker, maker->JoinChannel(ms, name.c_str())), 0u) << i;
        held++;
    }
    EXPECT_EQ(Answer(c, c.JoinChannel(s, u"one too many")), realmd::kFull);
    uint32_t track = c.GetChannelList(nullptr);
    EXPECT_EQ(Answer(c, track), 0u);
    EXPECT_EQ(c.listed, realmd::kMaxChannels);
    EXPECT_EQ(c.disconnects, 0);
}

}  // namespace
