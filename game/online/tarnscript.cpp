// The online adapter driven from a file (see tarnscript.h).
#include "game/online/tarnscript.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/net/dsock.h"
#include "game/online/imports.h"
#include "game/online/tarn.h"
#include "game/play/imports.h"  // the main states
#include "shared/core/envswitch.h"
#include "shared/core/error.h"

namespace {

enum TarnOp : int {
    OP_CONNECT,
    OP_CREATE_ACCOUNT,
    OP_LOGIN,
    OP_AVATAR,
    OP_CHANNELS,
    OP_JOIN,
    OP_SAY,
    OP_WHISPER,
    OP_FRIEND,
    OP_LANGUAGE,
    OP_HOST,
    OP_CREATE_GAME,
    OP_GET_GAME,
    OP_MATCH,
    OP_CLOSE,
    OP_LOGOUT,
    OP_QUIT,
};

// words: the arguments before the rest; rest: 1 when the last takes the rest of the line.
struct OpInfo {
    const char* name;
    int words;
    int rest;
};
const OpInfo kOps[] = {
    {"connect", 0, 0},  {"create-account", 4, 0}, {"login", 2, 0}, {"avatar", 0, 0},
    {"channels", 0, 0}, {"join", 1, 0},           {"say", 0, 1},   {"whisper", 1, 1},
    {"friend", 1, 0},   {"language", 0, 0},       {"host", 2, 0},  {"create-game", 1, 0},
    {"get-game", 1, 0}, {"match", 0, 0},          {"close", 0, 0}, {"logout", 0, 0},
    {"quit", 0, 0},
};
constexpr int TARNSCRIPT_ARGS = 4;

struct ScriptLine {
    int32_t tick;
    int32_t line;  // its number in the file: the action id
    int op;
    char args[TARNSCRIPT_ARGS][TARNSCRIPT_LINE_SIZE];
};

struct TarnScript {
    int loaded;   // the switch was looked at
    int stopped;  // a bad line was read: nothing more is fed
    int count;
    int next;
    int numbered;  // lines read so far (numbers of the lines to come follow on)
    long offset;   // bytes of the file read so far
    char path[1024];
    ScriptLine lines[TARNSCRIPT_LINES];
};
TarnScript script;

// Replaces \xNN with its byte; false for a zero byte (it would cut the text).
bool tarnscript_Unescape(const std::string& in, char* out, int size) {
    std::string s;
    for (size_t i = 0; i < in.size(); i++) {
        if (in[i] == '\\' && i + 3 < in.size() && in[i + 1] == 'x' && isxdigit((unsigned char)in[i + 2]) &&
            isxdigit((unsigned char)in[i + 3])) {
            int v = (int)strtol(in.substr(i + 2, 2).c_str(), nullptr, 16);
            if (v == 0) return false;
            s += (char)v;
            i += 3;
        } else {
            s += in[i];
        }
    }
    if ((int)s.size() >= size) return false;
    memcpy(out, s.c_str(), s.size() + 1);
    return true;
}

// The next space-separated word of text from at; empty at the end.
std::string tarnscript_Word(const std::string& text, size_t* at) {
    while (*at < text.size() && text[*at] == ' ') (*at)++;
    size_t start = *at;
    while (*at < text.size() && text[*at] != ' ') (*at)++;
    return text.substr(start, *at - start);
}

bool tarnscript_Bad(int line, const char* why) {
    REPORT(ERROR_LEVEL_WARNING, "ORU_DEV_ONLINE line %d: %s; nothing of the file is fed", line, why);
    return false;
}

bool tarnscript_ParseLine(const std::string& text, int number, ScriptLine* out) {
    size_t at = 0;
    std::string tickText = tarnscript_Word(text, &at);
    char* end = nullptr;
    errno = 0;
    long tick = strtol(tickText.c_str(), &end, 10);
    if (tickText.empty() || *end || errno || tick < 0 || tick > 100000000)
        return tarnscript_Bad(number, "the tick is not a number");
    std::string name = tarnscript_Word(text, &at);
    int op = -1;
    for (int i = 0; i < (int)(sizeof kOps / sizeof kOps[0]); i++)
        if (name == kOps[i].name) op = i;
    if (op < 0) return tarnscript_Bad(number, "unknown op");
    memset(out, 0, sizeof *out);
    out->tick = (int32_t)tick;
    out->line = number;
    out->op = op;
    for (int w = 0; w < kOps[op].words; w++) {
        std::string word = tarnscript_Word(text, &at);
        if (word.empty()) return tarnscript_Bad(number, "too few arguments");
        if (!tarnscript_Unescape(word, out->args[w], TARNSCRIPT_LINE_SIZE))
            return tarnscript_Bad(number, "a bad argument");
    }
    if (kOps[op].rest) {
        while (at < text.size() && text[at] == ' ') at++;
        std::string rest = text.substr(at);
        if (rest.empty()) return tarnscript_Bad(number, "the text is missing");
        if (!tarnscript_Unescape(rest, out->args[kOps[op].words], TARNSCRIPT_LINE_SIZE))
            return tarnscript_Bad(number, "a bad text");
    } else if (!tarnscript_Word(text, &at).empty()) {
        return tarnscript_Bad(number, "too many arguments");
    }
    if (op == OP_JOIN || op == OP_HOST) {
        const char* digits = out->args[op == OP_JOIN ? 0 : 1];
        long v = strtol(digits, &end, 10);
        if (!*digits || *end || v < 0 || v > (op == OP_JOIN ? TARN_CHANNELS : 65535))
            return tarnscript_Bad(number, "a bad number");
    }
    return true;
}

int tarnscript_OnGame(const char*, const char*, const char*) { return 0; }

void tarnscript_Run(const ScriptLine& l) {
    int action = l.line;
    const auto* a = l.args;
    switch (l.op) {
    case OP_CONNECT: tarn_Connect(action); break;
    case OP_CREATE_ACCOUNT: tarn_CreateAccount(a[0], a[1], a[2], a[3], nullptr, action); break;
    case OP_LOGIN: tarn_Login(a[0], a[1], action); break;
    case OP_AVATAR: tarn_GetAvatar(action); break;
    case OP_CHANNELS: tarn_GetChannelList(); break;
    case OP_JOIN: tarn_JoinChannel(action, atoi(a[0])); break;
    case OP_SAY: tarn_SendChannelMessage(a[0]); break;
    case OP_WHISPER: tarn_SendPrivateMessage(a[0], a[1]); break;
    case OP_FRIEND: tarn_ToggleFriend(a[0]); break;
    case OP_LANGUAGE: tarn_SetLanguage(action); break;
    case OP_HOST: {
        // As the peer-to-peer host does: its own UDP socket, then the game.
        SocketDesc desc{DSOCK_TYPE_UDP, (uint16_t)atoi(a[1]),
                        [](uint32_t, uint16_t, const uint8_t*, int) { return 0; }};
        int socket = dsock_Open(&desc);
        if (!socket) {
            REPORT(ERROR_LEVEL_WARNING, "ORU_DEV_ONLINE line %d: no UDP socket on port %s", l.line, a[1]);
            break;
        }
        tarn_CreateGame(socket, a[0], 0, 0, 0, nullptr, atoi(a[1]));
        break;
    }
    case OP_CREATE_GAME: tarn_CreateGameByName(a[0]); break;
    case OP_GET_GAME: tarn_GetGame(a[0]); break;
    case OP_MATCH: tarn_MatchGames(5, 0, 0, -1, nullptr, 1, 10, 5, 0, tarnscript_OnGame); break;
    case OP_CLOSE: tarn_CloseGame(); break;
    case OP_LOGOUT: tarn_Logout(action); break;
    case OP_QUIT: onlineimports_Get()->requestState(MAIN_STATE_QUIT); break;
    default: break;
    }
}

// The realm server named for the next connect must be this machine.
bool tarnscript_ServerIsLocal(void) {
    uint32_t address = dsock_ResolveHost(tarn_ServerHost());
    return (address >> 24) == 127;
}

}  // namespace

void tarnscript_Reset(void) { memset(&script, 0, sizeof script); }

namespace {

// Adds the lines of text (whole lines) to the script, numbered on from the
// lines before. A bad line adds nothing of text and stops the script.
int tarnscript_Add(const std::string& all) {
    if (script.stopped) return 0;
    int count = script.count;
    size_t at = 0;
    while (at < all.size()) {
        size_t end = all.find('\n', at);
        if (end == std::string::npos) end = all.size();
        std::string line = all.substr(at, end - at);
        at = end + 1;
        int number = ++script.numbered;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        for (char& c : line)
            if (c == '\t') c = ' ';
        size_t first = line.find_first_not_of(' ');
        if (first == std::string::npos || line[first] == '#') continue;
        bool ok = false;
        if (count >= TARNSCRIPT_LINES)
            tarnscript_Bad(number, "too many lines");
        else if (line.size() >= TARNSCRIPT_LINE_SIZE)
            tarnscript_Bad(number, "the line is too long");
        else if (line.find('\0') != std::string::npos)
            tarnscript_Bad(number, "the line is not text");
        else
            ok = tarnscript_ParseLine(line.substr(first), number, &script.lines[count]);
        if (!ok) {
            script.stopped = 1;
            return 0;
        }
        count++;
    }
    script.count = count;
    return 1;
}

// Reads what was added to the file since the last look, up to its last
// line feed (a line still being written waits).
void tarnscript_ReadMore(void) {
    FILE* f = fopen(script.path, "rb");
    if (!f) return;
    std::string text;
    if (fseek(f, script.offset, SEEK_SET) == 0) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, f)) > 0 && text.size() < (1u << 20)) text.append(buffer, n);
    }
    fclose(f);
    size_t end = text.rfind('\n');
    if (end == std::string::npos) return;
    script.offset += (long)end + 1;
    tarnscript_Add(text.substr(0, end + 1));
}

}  // namespace

int tarnscript_Load(const char* text) {
    tarnscript_Reset();
    script.loaded = 1;
    if (!text) return 0;
    return tarnscript_Add(text);
}

int tarnscript_Feed(int32_t tick) {
    int fed = 0;
    while (script.next < script.count && script.lines[script.next].tick <= tick) {
        tarnscript_Run(script.lines[script.next++]);
        fed++;
    }
    return fed;
}

void tarnscript_Update(int32_t frontendTick) {
    if (!script.loaded) {
        script.loaded = 1;
        const char* path = envswitch_Get("ORU_DEV_ONLINE", nullptr);
        if (!path || !*path) return;
        if (strlen(path) >= sizeof script.path) {
            REPORT(ERROR_LEVEL_WARNING, "ORU_DEV_ONLINE: the path is too long; nothing is fed");
            return;
        }
        if (!tarnscript_ServerIsLocal()) {
            REPORT(ERROR_LEVEL_WARNING, "ORU_DEV_ONLINE needs a realm server on this machine; nothing is fed");
            return;
        }
        strcpy(script.path, path);
        tarnscript_ReadMore();
    } else if (script.path[0] && !script.stopped && frontendTick % 10 == 0) {
        tarnscript_ReadMore();  // lines a test appends while the game runs
    }
    tarnscript_Feed(frontendTick);
}
