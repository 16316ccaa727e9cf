// realmd: the test realm server. Listens on 127.0.0.1 only, serves the
// session set-up, accounts, friends and who of them is online, channels
// (some offered from the start), private messages, games and UDP discovery, and can misbehave on purpose (--fault) for the client's
// hostile-server tests.
//
// Exit codes: 0 on SIGTERM or SIGINT, 1 when it cannot listen, 2 bad usage.
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/realmd/realmd_server.h"

namespace {

const char kUsage[] =
    "usage: realmd [--port P] [--fault F]... [--channel NAME]...\n"
    "  serves the realm protocol on 127.0.0.1 (port 0, the default, picks a free one)\n"
    "  and prints \"listening <port>\" on standard error when ready\n"
    "  --channel NAME  a chat channel offered from the start (printable ASCII, at\n"
    "                  most 255 characters); without any: Oru+General and Oru+Help\n"
    "  faults: stall close-after-hello huge-length short-length wrong-type truncate\n"
    "          split dup-track short-key bad-crypt garbage bad-hello\n"
    "  a server for tests: accounts, friends, channels and games live in memory\n"
    "  only and are lost when it stops; no account file is read or written\n"
    "  limits: 64 connections, 16 not logged in per address, 10 s to the session\n"
    "  key, 60 s from it to a login, 300 s without a whole request; 1024 accounts,\n"
    "  100 friends each, 160 channels and 160 games (16 of each per account)\n";

// The handler does nothing but store to this flag, which is safe at any point in the program.
// volatile makes the serving loop read it afresh before each Pump, so a signal ends the loop
// between two calls and main returns 0.
volatile sig_atomic_t stop = 0;
void OnSignal(int) { stop = 1; }

// Prints what and arg with nothing between them, so the caller puts the space in one of the two.
// Returns the exit code for main to pass on.
int BadUsage(const char* what, const char* arg) {
    std::fprintf(stderr, "realmd: %s%s\n%s", what, arg, kUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    long port = 0;
    uint32_t faults = 0;
    std::vector<std::u16string> channels;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a == "--channel") {
            if (i + 1 >= argc) return BadUsage(a.c_str(), " needs a value");
            std::string v = argv[++i];
            // The limit counts bytes, which equal characters here because the loop below refuses
            // everything outside printable ASCII. That also makes the char by char widening to
            // UTF-16 correct.
            bool printable = !v.empty() && v.size() <= 255;
            for (char c : v) printable = printable && c >= 0x20 && c < 0x7F;
            if (!printable) return BadUsage(("bad value " + v + " for ").c_str(), "--channel");
            channels.emplace_back(v.begin(), v.end());
            continue;
        }
        if (a == "--port" || a == "--fault") {
            if (i + 1 >= argc) return BadUsage(a.c_str(), " needs a value");
            std::string v = argv[++i];
            if (a == "--port") {
                char* end = nullptr;
                // strtol sets errno on overflow but never clears it, so an older error would
                // otherwise refuse a good port.
                errno = 0;
                port = std::strtol(v.c_str(), &end, 10);
                // An empty value would parse as 0 with *end at the terminator, hence its own test;
                // "80x" stops at the x. The range must hold before the cast to uint16_t, where
                // 65536 would become 0.
                if (v.empty() || *end || errno || port < 0 || port > 65535)
                    return BadUsage(("bad value " + v + " for ").c_str(), "--port");
            } else {
                // Zero means an unknown name; repeated --fault options add up in the mask.
                uint32_t bit = realmd::FaultBit(v);
                if (!bit) return BadUsage(("bad value " + v + " for ").c_str(), "--fault");
                faults |= bit;
            }
            continue;
        }
        return BadUsage("unknown option ", a.c_str());
    }
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    // Writing to a connection the client has closed would otherwise end the process; now the write
    // fails with EPIPE.
    signal(SIGPIPE, SIG_IGN);
    realmd::Server server(ORU_REALM_CLIENT_KEY, ORU_REALM_FIXED_KEY);
    // Offered before Start, so the channels exist before a client can connect.
    for (const std::u16string& name : channels) server.OfferChannel(name);
    if (!server.Start(static_cast<uint16_t>(port), faults)) {
        std::fprintf(stderr, "realmd: cannot listen on 127.0.0.1:%ld: %s\n", port, std::strerror(errno));
        return 1;
    }
    // Asks the server for its port, since port is still 0 when a free one was picked.
    std::fprintf(stderr, "listening %u\n", server.Port());
    while (!stop) server.Pump(50);
    return 0;
}
