// 10,000 channel messages through the realm client and the test server on
// loopback (each a request sealed and framed, a reply and the channel's echo
// back), beside a plain socket echo of the same request bytes in the same
// run, so that one run shows what the client's layers cost over the socket.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "realm/realmclient.h"
#include "tools/realmd/realmd_server.h"

namespace {

constexpr int kMessages = 10000;

class Chatter : public RealmClient {
public:
    explicit Chatter(uint16_t port) : RealmClient(1, "127.0.0.1", port) {}
    bool up = false;
    std::u16string session;
    bool joined = false;
    int replies = 0, echoes = 0;
    void OnConnect() override { up = true; }
    void OnDisconnect() override { up = false; }
    void OnLogin(uint32_t, uint32_t result, const char16_t* s, const char16_t*, uint32_t) override {
        if (result == 0) session = s;
    }
    void OnChannelJoined(uint32_t, uint32_t result, const char16_t*, const char16_t*, const char16_t* const*, uint32_t,
                         const char16_t* const*, uint32_t, uint32_t) override {
        joined = result == 0;
    }
    void OnChannelMessageSent(uint32_t, uint32_t result, uint32_t) override { replies += result == 0; }
    void OnChannelMessage(const char16_t*, const char16_t*, const char16_t*) override { echoes++; }
};

void RealmChannelMessages(benchmark::State& state) {
    realmd::Server server(RealmBuildClientKey(), RealmBuildFixedKey());
    if (!server.Start(0, 0)) {
        state.SkipWithError("realmd cannot listen");
        return;
    }
    Chatter c(server.Port());
    auto until = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 2000000 && !done(); i++) {
            c.Pump();
            server.Pump(0);
        }
        return done();
    };
    if (!until([&] { return c.up; })) return state.SkipWithError("no session");
    c.CreateAccount(u"bench", u"pw", u"", u"", u"bench");
    c.Login(u"bench", u"pw");
    if (!until([&] { return !c.session.empty(); })) return state.SkipWithError("no login");
    c.JoinChannel(c.session.c_str(), u"lobby");
    if (!until([&] { return c.joined; })) return state.SkipWithError("no channel");
    for (auto _ : state) {
        c.replies = c.echoes = 0;
        for (int i = 0; i < kMessages; i++) c.SendChannelMessage(c.session.c_str(), u"lobby", u"a line of chat text");
        if (!until([&] { return c.replies == kMessages && c.echoes == kMessages; }))
            return state.SkipWithError("messages lost");
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(RealmChannelMessages)->Unit(benchmark::kMillisecond);

// The same number of frames of a channel message's size, written to a
// loopback socket, echoed by a plain server and read back.
void PlainSocketEcho(benchmark::State& state) {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    if (bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
        close(listener);
        return state.SkipWithError("cannot listen");
    }
    int client = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    connect(client, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    int server = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK);
    // A sealed channel message's frame: header, a 20-unit sealed session
    // text, the channel and the message.
    const size_t frameSize = 4 + 10 + (4 + 2 * 26) + (4 + 2 * 5) + (4 + 2 * 19);
    std::vector<uint8_t> frame(frameSize, 0x41);
    std::vector<uint8_t> buf(1 << 16);
    for (auto _ : state) {
        size_t sent = 0, echoed = 0, back = 0, total = frameSize * kMessages;
        std::vector<uint8_t> pending;
        while (back < total) {
            if (sent < total) {
                ssize_t n = send(client, frame.data() + sent % frameSize, frameSize - sent % frameSize, MSG_NOSIGNAL);
                if (n > 0) sent += static_cast<size_t>(n);
            }
            ssize_t r = recv(server, buf.data(), buf.size(), 0);
            if (r > 0) pending.insert(pending.end(), buf.begin(), buf.begin() + r);
            if (!pending.empty()) {
                ssize_t w = send(server, pending.data(), pending.size(), MSG_NOSIGNAL);
                if (w > 0) {
                    pending.erase(pending.begin(), pending.begin() + w);
                    echoed += static_cast<size_t>(w);
                }
            }
            ssize_t b = recv(client, buf.data(), buf.size(), 0);
            if (b > 0) back += static_cast<size_t>(b);
        }
        benchmark::DoNotOptimize(echoed);
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
    close(client);
    close(server);
    close(listener);
}
BENCHMARK(PlainSocketEcho)->Unit(benchmark::kMillisecond);

}  // namespace
