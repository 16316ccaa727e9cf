// realmcall: one exchange with a realm server through the client library,
// for scripts and tests.
//
//   realmcall ADDRESS:PORT [--timeout S] COMMAND ARGS
//     create-account USER PASS HANDLE | login USER PASS | channels |
//     say USER PASS CHANNEL TEXT | match USER PASS
//
// match logs in and asks for the hosted games as the game's browser does
// (kind 5); its reply lists each game's address, name and host.
//
// Prints "connected" once the session is up, "reply <type> result=<code>"
// per reply and "notify <type>" per notification, each followed by the field
// lines of its body as received, as realmdump lists them (field, list, item
// and set lines, then "trailing" or "malformed" when the body ends so; sealed
// texts stay sealed), then "done". A reply that never came has no field
// lines. On failure: "error <connect|timeout|disconnected|malformed> <detail>".
//
// Exit codes: 0 every reply had result 0, 3 a reply had another result,
// 1 error, 2 bad usage.
#include <netdb.h>
#include <poll.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "realm/realmclient.h"
#include "realm/realmconnection.h"
#include "realm/realmlisting.h"
#include "realm/realmsets.h"
#include "realm/realmtransport.h"

namespace {

const char kUsage[] =
    "usage: realmcall ADDRESS:PORT [--timeout S] COMMAND ARGS\n"
    "  commands: create-account USER PASS HANDLE | login USER PASS | channels |\n"
    "            say USER PASS CHANNEL TEXT | match USER PASS\n"
    "  --timeout S  bounds the whole run (default 30 seconds)\n";

int BadUsage(const std::string& what) {
    std::fprintf(stderr, "realmcall: %s\n%s", what.c_str(), kUsage);
    return 2;
}

std::u16string Wide(const std::string& s) {
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out.push_back(c);
            i++;
        } else if ((c & 0xE0) == 0xC0 && i + 1 < s.size()) {
            out.push_back(static_cast<char16_t>(((c & 0x1F) << 6) | (s[i + 1] & 0x3F)));
            i += 2;
        } else if ((c & 0xF0) == 0xE0 && i + 2 < s.size()) {
            out.push_back(static_cast<char16_t>(((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F)));
            i += 3;
        } else {
            out.push_back(u'?');
            i++;
        }
    }
    return out;
}

// The body of what is about to reach the handlers, kept for its listing.
class Bodies : public RealmBodyListener {
public:
    void OnReplyBody(uint32_t track, const uint8_t* body, uint32_t length) override {
        replyTrack = track;
        reply.assign(body, body + length);
    }
    void OnNotificationBody(const uint8_t* body, uint32_t length) override { notification.assign(body, body + length); }
    uint32_t replyTrack = 0;
    std::vector<uint8_t> reply, notification;
};

// The listing's field lines of a body, and the body forgotten.
void PrintFields(bool (*list)(const uint8_t*, size_t, RealmListingPart, std::string*), std::vector<uint8_t>* body) {
    std::string lines;
    list(body->data(), body->size(), RealmListingPart::Fields, &lines);
    std::fputs(lines.c_str(), stdout);
    body->clear();
}

class Call : public RealmClient {
public:
    Call(const char* host, uint16_t port, std::vector<std::string> cmd)
        : RealmClient(1, host, port), cmd_(std::move(cmd)) {
        SetBodyListener(&bodies_);
    }
    bool done = false, failed = false, anyRefused = false, connected = false;
    std::string error;

    void OnConnect() override {
        if (connected) return;
        connected = true;
        std::printf("connected\n");
        const std::string& c = cmd_[0];
        if (c == "create-account") {
            CreateAccount(Wide(cmd_[1]).c_str(), Wide(cmd_[2]).c_str(), u"", u"", Wide(cmd_[3]).c_str());
        } else if (c == "login" || c == "say" || c == "match") {
            Login(Wide(cmd_[1]).c_str(), Wide(cmd_[2]).c_str());
        } else if (c == "channels") {
            GetChannelList(nullptr);
        }
    }
    // Said as it was: this side refusing a frame is not the server hanging up.
    void OnDisconnect() override {
        const std::string& why = Connection().Transport(0).LastCloseReason();
        if (why.empty()) return Fail("disconnected", "the server closed the session");
        Fail("refused", why);
    }
    void OnLogin(uint32_t, uint32_t result, const char16_t* session, const char16_t*, uint32_t) override {
        if (result == 0 && cmd_[0] == "say") {
            session_ = session;
            JoinChannel(session_.c_str(), Wide(cmd_[3]).c_str());
        }
        if (result == 0 && cmd_[0] == "match") {
            session_ = session;
            RealmGameAttributeSet none;
            MatchGames(session_.c_str(), 5, 0, 0, static_cast<uint32_t>(-1), none, 1, 10, 5);
        }
    }
    void OnChannelJoined(uint32_t, uint32_t result, const char16_t*, const char16_t*, const char16_t* const*, uint32_t,
                         const char16_t* const*, uint32_t, uint32_t) override {
        if (result == 0) SendChannelMessage(session_.c_str(), Wide(cmd_[3]).c_str(), Wide(cmd_[4]).c_str());
    }
    void OnReplyValues(uint16_t type, uint32_t track, uint32_t result, const RealmArgs&, uint32_t) override {
        if (failed) return;
        std::printf("reply %u result=%" PRIu32 "\n", type, result);
        // A reply that never came (a time-out) has no body to list.
        if (!bodies_.reply.empty() && bodies_.replyTrack == track) PrintFields(RealmListReply, &bodies_.reply);
        bodies_.reply.clear();
        if (result == REALM_RESULT_MALFORMED) return Fail("malformed", "reply " + std::to_string(type));
        if (result == REALM_RESULT_TIMEOUT) return Fail("timeout", "no reply " + std::to_string(type));
        if (result != 0) {
            anyRefused = true;
            done = true;
            return;
        }
        const std::string& c = cmd_[0];
        if ((c == "create-account" && type == 6) || (c == "login" && type == 22) || (c == "channels" && type == 14) ||
            (c == "match" && type == 24))
            done = true;
        if (c == "say" && type == 34) sayReplied_ = true;
        if (sayReplied_ && sayEchoed_) done = true;
    }
    void OnNotificationValues(uint16_t type, const RealmArgs&) override {
        if (failed) return;
        std::printf("notify %u\n", type);
        PrintFields(RealmListNotification, &bodies_.notification);
        if (cmd_[0] == "say" && type == 61) sayEchoed_ = true;
        if (sayReplied_ && sayEchoed_) done = true;
    }
    void Fail(const std::string& kind, const std::string& detail) {
        if (failed || done) return;
        failed = true;
        error = "error " + kind + " " + detail;
    }

private:
    Bodies bodies_;
    std::vector<std::string> cmd_;
    std::u16string session_;
    bool sayReplied_ = false, sayEchoed_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> rest;
    double timeout = 30;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a == "--timeout") {
            if (i + 1 >= argc) return BadUsage("--timeout needs a value");
            char* end = nullptr;
            timeout = std::strtod(argv[++i], &end);
            if (!*argv[i] || *end || !(timeout > 0) || timeout > 86400)
                return BadUsage(std::string("bad value ") + argv[i] + " for --timeout");
            continue;
        }
        if (a.rfind("--", 0) == 0) return BadUsage("unknown option " + a);
        rest.push_back(a);
    }
    if (rest.size() < 2) return BadUsage("an address and a command are needed");
    std::string endpoint = rest[0];
    size_t colon = endpoint.rfind(':');
    char* end = nullptr;
    long port = colon == std::string::npos ? -1 : std::strtol(endpoint.c_str() + colon + 1, &end, 10);
    if (colon == std::string::npos || colon == 0 || !end || *end || port < 1 || port > 65535)
        return BadUsage("bad address " + endpoint);
    std::string host = endpoint.substr(0, colon);
    std::vector<std::string> cmd(rest.begin() + 1, rest.end());
    const struct {
        const char* name;
        size_t args;
    } commands[] = {{"create-account", 3}, {"login", 2}, {"channels", 0}, {"say", 4}, {"match", 2}};
    bool known = false;
    for (const auto& c : commands) {
        if (cmd[0] != c.name) continue;
        known = true;
        if (cmd.size() != c.args + 1) return BadUsage(cmd[0] + " takes " + std::to_string(c.args) + " arguments");
    }
    if (!known) return BadUsage("unknown command " + cmd[0]);

    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) {
        std::printf("error connect cannot resolve %s\n", host.c_str());
        return 1;
    }
    freeaddrinfo(found);
    Call call(host.c_str(), static_cast<uint16_t>(port), cmd);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
    while (!call.done && !call.failed) {
        call.Pump();
        if (std::chrono::steady_clock::now() >= deadline) {
            call.Fail("timeout", call.connected ? "no answer" : "no session with " + endpoint);
            break;
        }
        poll(nullptr, 0, 5);
    }
    std::fflush(stdout);
    if (call.failed) {
        std::printf("%s\n", call.error.c_str());
        return 1;
    }
    std::printf("done\n");
    return call.anyRefused ? 3 : 0;
}
