// realmcall: one exchange with a realm server through the client library,
// for scripts and tests.
//
//   realmcall ADDRESS:PORT [--timeout S] COMMAND ARGS
//     create-account USER PASS HANDLE | login USER PASS | channels |
//     say USER PASS CHANNEL TEXT
//
// Prints "connected" once the session is up, "reply <type> result=<code>"
// per reply and "notify <type>" per notification, each followed by the
// values handed to its handler as field and list lines, then "done". On
// failure: "error <connect|timeout|disconnected|malformed> <detail>".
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

namespace {

const char kUsage[] =
    "usage: realmcall ADDRESS:PORT [--timeout S] COMMAND ARGS\n"
    "  commands: create-account USER PASS HANDLE | login USER PASS | channels |\n"
    "            say USER PASS CHANNEL TEXT\n"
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

std::string Quote(const char16_t* text) {
    std::string out = "\"";
    char buf[16];
    for (; text && *text; text++) {
        char16_t unit = *text;
        if (unit >= 0x20 && unit < 0x7F && unit != '"' && unit != '\\') {
            out += static_cast<char>(unit);
        } else {
            std::snprintf(buf, sizeof buf, unit > 0xFF ? "\\u%04X" : "\\x%02X", static_cast<unsigned>(unit));
            out += buf;
        }
    }
    return out + "\"";
}

std::string Quote(const char* text) {
    std::u16string units;
    for (; text && *text; text++) units.push_back(static_cast<unsigned char>(*text));
    return Quote(units.c_str());
}

// The values a handler receives, as field and list lines.
void PrintArgs(const RealmArgs& args) {
    for (size_t i = 0; i < args.count; i++) {
        const RealmArg& a = args.items[i];
        uint32_t count = 0;
        for (size_t j = i + 1; j < args.count; j++)
            if (args.items[j].kind == RealmArgKind::Count) {
                count = args.items[j].number;
                break;
            }
        for (size_t j = i; j-- > 0;)
            if (args.items[j].kind == RealmArgKind::Count) {
                if (!count) count = args.items[j].number;
                break;
            }
        switch (a.kind) {
        case RealmArgKind::Text: std::printf("field %s %s\n", a.name, Quote(a.text).c_str()); break;
        case RealmArgKind::ByteText: std::printf("field %s %s\n", a.name, Quote(a.byteText).c_str()); break;
        case RealmArgKind::Number:
        case RealmArgKind::Flag:
        case RealmArgKind::Count: std::printf("field %s %" PRIu32 "\n", a.name, a.number); break;
        case RealmArgKind::Texts:
            std::printf("list %s %" PRIu32 "\n", a.name, a.texts ? count : 0);
            for (uint32_t k = 0; a.texts && k < count; k++) std::printf("item %s\n", Quote(a.texts[k]).c_str());
            break;
        case RealmArgKind::ByteTexts:
            std::printf("list %s %" PRIu32 "\n", a.name, a.byteTexts ? count : 0);
            for (uint32_t k = 0; a.byteTexts && k < count; k++) std::printf("item %s\n", Quote(a.byteTexts[k]).c_str());
            break;
        case RealmArgKind::Numbers:
            std::printf("list %s %" PRIu32 "\n", a.name, a.numbers ? count : 0);
            for (uint32_t k = 0; a.numbers && k < count; k++) std::printf("item %" PRIu32 "\n", a.numbers[k]);
            break;
        default: break;
        }
    }
}

class Call : public RealmClient {
public:
    Call(const char* host, uint16_t port, std::vector<std::string> cmd)
        : RealmClient(1, host, port), cmd_(std::move(cmd)) {}
    bool done = false, failed = false, anyRefused = false, connected = false;
    std::string error;

    void OnConnect() override {
        if (connected) return;
        connected = true;
        std::printf("connected\n");
        const std::string& c = cmd_[0];
        if (c == "create-account") {
            CreateAccount(Wide(cmd_[1]).c_str(), Wide(cmd_[2]).c_str(), u"", u"", Wide(cmd_[3]).c_str());
        } else if (c == "login" || c == "say") {
            Login(Wide(cmd_[1]).c_str(), Wide(cmd_[2]).c_str());
        } else if (c == "channels") {
            GetChannelList(nullptr);
        }
    }
    void OnDisconnect() override { Fail("disconnected", "the server closed the session"); }
    void OnLogin(uint32_t, uint32_t result, const char16_t* session, const char16_t*, uint32_t) override {
        if (result == 0 && cmd_[0] == "say") {
            session_ = session;
            JoinChannel(session_.c_str(), Wide(cmd_[3]).c_str());
        }
    }
    void OnChannelJoined(uint32_t, uint32_t result, const char16_t*, const char16_t*, const char16_t* const*, uint32_t,
                         const char16_t* const*, uint32_t, uint32_t) override {
        if (result == 0) SendChannelMessage(session_.c_str(), Wide(cmd_[3]).c_str(), Wide(cmd_[4]).c_str());
    }
    void OnReplyValues(uint16_t type, uint32_t, uint32_t result, const RealmArgs& args, uint32_t) override {
        if (failed) return;
        std::printf("reply %u result=%" PRIu32 "\n", type, result);
        PrintArgs(args);
        if (result == REALM_RESULT_MALFORMED) return Fail("malformed", "reply " + std::to_string(type));
        if (result == REALM_RESULT_TIMEOUT) return Fail("timeout", "no reply " + std::to_string(type));
        if (result != 0) {
            anyRefused = true;
            done = true;
            return;
        }
        const std::string& c = cmd_[0];
        if ((c == "create-account" && type == 6) || (c == "login" && type == 22) || (c == "channels" && type == 14))
            done = true;
        if (c == "say" && type == 34) sayReplied_ = true;
        if (sayReplied_ && sayEchoed_) done = true;
    }
    void OnNotificationValues(uint16_t type, const RealmArgs& args) override {
        if (failed) return;
        std::printf("notify %u\n", type);
        PrintArgs(args);
        if (cmd_[0] == "say" && type == 61) sayEchoed_ = true;
        if (sayReplied_ && sayEchoed_) done = true;
    }
    void Fail(const std::string& kind, const std::string& detail) {
        if (failed || done) return;
        failed = true;
        error = "error " + kind + " " + detail;
    }

private:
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
    } commands[] = {{"create-account", 3}, {"login", 2}, {"channels", 0}, {"say", 4}};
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
