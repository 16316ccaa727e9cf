// Developer command files (see devcommands.h).
#include "game/program/devcommands.h"

#include <cstring>
#include <vector>

#include "game/net/p2p.h"
#include "game/play/gameframe.h"
#include "game/play/mission.h"
#include "game/play/missionsetup.h"
#include "game/play/player.h"
#include "game/play/server.h"
#include "shared/core/envswitch.h"
#include "shared/core/error.h"

namespace {

constexpr size_t kLargestFile = 16u << 20;

struct DevCommands {
    std::vector<DevCommand> commands;
    size_t next;
    int loaded;  // the switch has been read
};
DevCommands dc;

}  // namespace

int devcommands_ParseLine(const char* line, size_t length, DevCommand* out, char* why, size_t whySize) {
    *out = DevCommand{};
    int got = player_ParseCommandLine(line, length, &out->command, why, whySize);
    out->frame = out->command.frame;
    return got;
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

// In a networked game this machine's user gives only its own team's orders:
// each line of that team is issued once the frame before it has run, as the
// user's order, which the command queue sends to the peers and runs at its
// execute frame on every machine (as simrun --join issues them).
static void devcommands_IssueNetworked(int32_t frame) {
    int team = server_GetLocalTeam();
    for (; dc.next < dc.commands.size() && dc.commands[dc.next].frame <= frame; dc.next++) {
        const DevCommand& t = dc.commands[dc.next];
        if (t.command.team != team) continue;
        PlayerCommand c = t.command;
        c.frame = 0;
        c.issuedByUser = 1;
        if (!player_AddCommand(&c, 0))
            REPORT(ERROR_LEVEL_WARNING, "ORU_DEV_COMMANDS: line %d was refused at frame %d", t.line, (int)frame);
    }
}

void devcommands_FeedNext(void) {
    int32_t frame = gameframe_Get() + 1;
    if (p2p_IsSessionActive() && missionsetup_Get()->missiontype == MISSION_TYPE_MULTIPLAYER) {
        devcommands_IssueNetworked(frame);
        return;
    }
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
