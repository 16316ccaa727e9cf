// Developer command files (see devcommands.h).
#include "game/program/devcommands.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/play/gameframe.h"
#include "game/play/player.h"
#include "game/sim/teammgr.h"
#include "shared/core/envswitch.h"
#include "shared/core/error.h"

namespace {

constexpr size_t kLongestLine = 1024;
constexpr size_t kLargestFile = 16u << 20;

struct DevCommands {
    std::vector<DevCommand> commands;
    size_t next;
    int loaded;  // the switch has been read
};
DevCommands dc;

// A decimal whole number lo..hi and nothing else ("010" is ten).
bool Number(const char* text, long long lo, long long hi, long long* out) {
    if (!text || !*text) return false;
    errno = 0;
    char* end = nullptr;
    long long v = strtoll(text, &end, 10);
    if (errno || *end || v < lo || v > hi) return false;
    *out = v;
    return true;
}

// The queue's own names, and ours for the kinds it names only by number.
bool Kind(const char* name, int32_t* kind) {
    for (int k = 0; k <= PLAYER_CMD_SKIPCINEMATIC; k++)
        if (strcmp(name, player_GetCommandName(k)) == 0) {
            *kind = k;
            return true;
        }
    if (strcmp(name, "SkipCinematic") == 0) {
        *kind = PLAYER_CMD_SKIPCINEMATIC;
        return true;
    }
    return false;
}

bool Ids(char* text, PlayerCommand* c) {
    c->count = 0;
    char* p = text;
    for (;;) {
        char* comma = strchr(p, ',');
        if (comma) *comma = 0;
        long long v = 0;
        if (c->count >= PLAYER_COMMAND_IDS || !Number(p, 0, 65535, &v)) return false;
        c->ids[c->count++] = (int32_t)v;
        if (!comma) break;
        p = comma + 1;
    }
    return c->count > 0;
}

int Fail(char* why, size_t size, const char* what, const char* word) {
    if (why && size) snprintf(why, size, "%s%s%.64s", what, word ? " " : "", word ? word : "");
    return -1;
}

}  // namespace

int devcommands_ParseLine(const char* line, size_t length, DevCommand* out, char* why, size_t whySize) {
    if (length >= kLongestLine) return Fail(why, whySize, "line too long", nullptr);
    char text[kLongestLine];
    memcpy(text, line, length);
    text[length] = 0;
    if (strlen(text) != length) return Fail(why, whySize, "line holds a NUL byte", nullptr);
    if (char* hash = strchr(text, '#')) *hash = 0;
    char* words[64];
    int count = 0;
    for (char *save = nullptr, *w = strtok_r(text, " \t\r\n", &save); w; w = strtok_r(nullptr, " \t\r\n", &save)) {
        if (count == 64) return Fail(why, whySize, "too many words", nullptr);
        words[count++] = w;
    }
    if (count == 0) return 0;
    if (count < 3) return Fail(why, whySize, "expected <frame> <team> <kind name>", nullptr);
    *out = DevCommand{};
    long long v = 0;
    if (!Number(words[0], 1, INT_MAX, &v)) return Fail(why, whySize, "bad frame", words[0]);
    out->frame = (int32_t)v;
    PlayerCommand& c = out->command;
    if (!Number(words[1], 0, TEAM_COUNT - 1, &v)) return Fail(why, whySize, "bad team", words[1]);
    c.team = (int32_t)v;
    if (!Kind(words[2], &c.kind)) return Fail(why, whySize, "unknown command kind", words[2]);
    for (int i = 3; i < count; i++) {
        char* word = words[i];
        if (strcmp(word, "queued") == 0) {
            c.queued = 1;
            continue;
        }
        char* eq = strchr(word, '=');
        if (!eq) return Fail(why, whySize, "unknown word", word);
        *eq = 0;
        const char* key = word;
        char* value = eq + 1;
        if (strcmp(key, "ids") == 0) {
            char copy[kLongestLine];
            snprintf(copy, sizeof copy, "%s", value);
            if (!Ids(value, &c)) return Fail(why, whySize, "bad id list", copy);
            continue;
        }
        int32_t* field = strcmp(key, "target") == 0 ? &c.target
                         : strcmp(key, "x") == 0    ? &c.x
                         : strcmp(key, "y") == 0    ? &c.y
                         : strcmp(key, "v1") == 0   ? &c.value
                         : strcmp(key, "v2") == 0   ? &c.value2
                         : strcmp(key, "v3") == 0   ? &c.value3
                                                    : nullptr;
        if (!field) return Fail(why, whySize, "unknown field", key);
        if (!Number(value, INT32_MIN, INT32_MAX, &v)) return Fail(why, whySize, "bad number", value);
        *field = (int32_t)v;
    }
    c.frame = out->frame;
    return 1;
}

int devcommands_ReadBuffer(const char* data, size_t length, const char* source) {
    std::vector<DevCommand> read;
    int number = 0;
    for (size_t at = 0; at < length;) {
        const char* begin = data + at;
        const void* nl = memchr(begin, '\n', length - at);
        size_t n = nl ? (size_t)((const char*)nl - begin) : length - at;
        at += n + (nl ? 1 : 0);
        number++;
        DevCommand c;
        char why[128] = "";
        int got = devcommands_ParseLine(begin, n, &c, why, sizeof why);
        if (got < 0) {
            REPORT(ERROR_LEVEL_WARNING, "%.200s:%d: %s; no command of the file is fed", source, number, why);
            return 0;
        }
        if (got == 0) continue;
        c.line = number;
        // In frame order, lines of one frame in file order.
        size_t k = read.size();
        read.push_back(c);
        while (k > 0 && read[k - 1].frame > c.frame) {
            read[k] = read[k - 1];
            k--;
        }
        read[k] = c;
    }
    dc.commands.swap(read);
    dc.next = 0;
    return 1;
}

int devcommands_Count(void) { return (int)dc.commands.size(); }

const DevCommand* devcommands_Get(int index) {
    return index >= 0 && (size_t)index < dc.commands.size() ? &dc.commands[(size_t)index] : nullptr;
}

int devcommands_LoadFromSwitch(void) {
    if (dc.loaded) return !dc.commands.empty();
    dc.loaded = 1;
    const char* path = envswitch_Get("ORU_DEV_COMMANDS", nullptr);
    if (!path || !*path) return 0;
    FILE* f = fopen(path, "rb");
    std::vector<char> bytes;
    bool ok = f != nullptr;
    if (ok) {
        char chunk[65536];
        for (size_t n; (n = fread(chunk, 1, sizeof chunk, f)) > 0;) {
            if (bytes.size() + n > kLargestFile) {
                ok = false;
                break;
            }
            bytes.insert(bytes.end(), chunk, chunk + n);
        }
        ok = ok && !ferror(f);
        fclose(f);
    }
    if (!ok) {
        REPORT(ERROR_LEVEL_WARNING, "ORU_DEV_COMMANDS: the command file %.200s cannot be read (at most %u MB)", path,
               (unsigned)(kLargestFile >> 20));
        return 0;
    }
    return devcommands_ReadBuffer(bytes.data(), bytes.size(), path) && !dc.commands.empty();
}

void devcommands_FeedNext(void) {
    int32_t frame = gameframe_Get() + 1;
    for (; dc.next < dc.commands.size() && dc.commands[dc.next].frame <= frame; dc.next++) {
        DevCommand& t = dc.commands[dc.next];
        if (t.frame < frame) {
            REPORT(ERROR_LEVEL_WARNING, "ORU_DEV_COMMANDS: line %d is for frame %d, which has passed", t.line, t.frame);
            continue;
        }
        // The file's commands stand for this machine's user's: recorded.
        t.command.recordFlags = PLAYER_RECORD;
        player_AddCommand(&t.command, t.frame);
    }
}

void devcommands_Reset(void) { dc = DevCommands{}; }
