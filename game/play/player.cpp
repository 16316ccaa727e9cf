// Player commands and the command queue.
//
// The queue is the one place where every machine agrees on what happens in a
// frame: a command runs in the frame stamped on it, and commands of one frame
// run in team order, then in the order they arrived. A command of this
// machine's user runs PLAYER_FRAME_LEAD frames plus the network's command
// delay after it is made, which gives the peers time to receive it. Commands
// made by mission scripts, computer players and executors are made by every
// machine itself in the same frame, so they are never sent.
//
// Nothing here reads the local clock or draws random numbers: the queue and
// the player list are simulation state.
#include "game/play/player.h"
#include "game/play/gameframe.h"
#include "game/play/missionsetup.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/play/playerai.h"
#include "game/play/playerexec.h"
#include "game/play/replay.h"
#include "game/play/session.h"
#include "game/sim/dcb.h"
#include "game/sim/dcbs.h"
#include "game/sim/imports.h"
#include "game/sim/teammgr.h"
#include "shared/core/envswitch.h"
#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/core/str.h"
#include "shared/data/objdef.h"

static struct {
    int initialised;
    PlayerSlot slots[PLAYER_SLOTS];
    PlayerCommand queue[PLAYER_QUEUE_SIZE];
    int32_t count;
    int32_t playerLog;  // debug switch: every run or dropped command goes to "playerlog.tab"
    char replayPath[PLAYER_PATH];
    const PlayerCommand* replay;
    int32_t replayCount;
    int32_t replayIndex;
    char unknownName[32];  // player_GetCommandName's answer for a kind without a name
} player;
// The command trace: -1 until the environment was read. A switch of the
// run, kept apart from the queue's state, which every mission starts afresh.
static int32_t traceCommands = -1;

static const char* const commandNames[] = {
    "Null",       "Cancel",     "MoveTo",           "Attack",         "ForceFire",       "UseItem",
    "DropItem",   "PickupItem", "LookAt",           "Advance",        "Guard",           "StandFirm",
    "Special",    "Build",      "CancelBuildQueue", "SetRallyPoint",  "Harvest",         "Patrol",
    "KnightUnit", "Upgrade",    "AutoRequest",      "RepairBuilding", "DestroyBuilding", "AllianceRequest",
    "Concede",    "PingMap",
};
static_assert(sizeof commandNames / sizeof commandNames[0] == PLAYER_CMD_PINGMAP + 1);

// ---------------------------------------------------------------------------
// Start-up and the player list

// The orders the simulation's units give themselves go into the queue like
// any other command (see game/sim/imports.h).
void player_SimEntries(SimImports* imports) {
    imports->orderMoveTo = player_CommandMoveTo;
    imports->orderHarvest = player_CommandHarvest;
    imports->orderAttack = player_CommandAttack;
    imports->orderAdvance = player_CommandAdvance;
    imports->orderGuard = player_CommandGuard;
}

int player_Init(void) {
    memset(&player, 0, sizeof player);
    player.initialised = 1;
    return 0;
}

void player_Shutdown(void) {
    for (const PlayerSlot& s : player.slots)
        if (s.kind != 0) {
            REPORT(ERROR_LEVEL_ERROR, "Shutdown(): hanging players");
            break;
        }
    player.initialised = 0;
}

/*
==================
AddPlayer

A computer player gets its team data (definitions, weights and a
personality drawn from stream 1) as it joins.
==================
*/
int AddPlayer(const char* name, int team, int kind, int difficulty) {
    if (kind == 0) return 0;
    for (int i = 1; i < PLAYER_SLOTS; i++) {
        PlayerSlot& s = player.slots[i];
        if (s.kind != 0) continue;
        memset(&s, 0, sizeof s);
        str_SafeCopy(s.name, name ? name : "", PLAYER_NAME);
        s.team = team;
        s.kind = kind;
        s.difficulty = difficulty;
        if (kind == 1 && playerai_IsEnabled() && playerai_GetData()->initialised)
            playerai_InitalizeTeamData(team, teammgr_GetMegafaction(team));
        return i;
    }
    REPORT(ERROR_LEVEL_ERROR, "AddPlayer(): Player list blown!");
    return 0;
}

void RemovePlayer(int slot) {
    if (slot < 0 || slot >= PLAYER_SLOTS) {
        REPORT(ERROR_LEVEL_ERROR, "RemovePlayer(): Player not found.");
        return;
    }
    if (player.slots[slot].kind == 1 && playerai_GetData()->initialised)
        playerai_ResetTeamData(player.slots[slot].team);
    memset(&player.slots[slot], 0, sizeof player.slots[slot]);
}

void player_RemoveAllPlayers(void) {
    for (int i = 0; i < PLAYER_SLOTS; i++)
        if (player.slots[i].kind != 0) RemovePlayer(i);
}

int player_FindSlotOfTeam(int team) {
    for (int i = 0; i < PLAYER_SLOTS; i++)
        if (player.slots[i].kind != 0 && player.slots[i].team == team) return i;
    return -1;
}

int player_GetSlotTeam(int slot) { return slot >= 0 && slot < PLAYER_SLOTS ? player.slots[slot].team : 0; }

void player_SetSlotTeam(int slot, int team) {
    if (slot >= 0 && slot < PLAYER_SLOTS) player.slots[slot].team = team;
}

const PlayerSlot* player_GetSlot(int slot) { return slot >= 0 && slot < PLAYER_SLOTS ? &player.slots[slot] : nullptr; }

// ---------------------------------------------------------------------------
// Builders

static PlayerCommand player_NewCommand(int kind, int team, int issued) {
    PlayerCommand c;
    memset(&c, 0, sizeof c);
    c.kind = kind;
    c.team = team;
    c.issuedByUser = issued;
    return c;
}

// The unit list of a multi-unit builder, its count cut to 0..12 with a report.
static void player_SetUnits(PlayerCommand* c, int count, const int32_t* ids, const char* caption) {
    if (!ids) count = 0;
    if (count < 1) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, caption, "Issueing a player command for 0 units");
        count = 0;
    } else if (count > PLAYER_COMMAND_IDS) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, caption, "Issueing a player command for more units than allowed");
        count = PLAYER_COMMAND_IDS;
    }
    for (int i = 0; i < count; i++) c->ids[i] = ids[i];
    c->count = count;
}

int player_CommandCancel(int team, int object, int issued) {
    PlayerCommand c = player_NewCommand(PLAYER_CMD_CANCEL, team, issued);
    c.ids[0] = object;
    return player_AddCommand(&c, 0);
}

int player_CommandMoveTo(int team, int count, const int32_t* ids, int x, int y, int value, int value2, int value3,
                         int queued, int issued) {
    PlayerCommand c = player_NewCommand(PLAYER_CMD_MOVETO, team, issued);
    player_SetUnits(&c, count, ids, "player_CommandMoveTo");
    c.x = x;
    c.y = y;
    c.value = value;
    c.value2 = value2;
    c.value3 = value3;
    c.queued = queued;
    return player_AddCommand(&c, 0);
}

int player_CommandAttack(int team, int count, const int32_t* ids, int target, int queued, int issued) {
    PlayerCommand c = player_NewCommand(PLAYER_CMD_ATTACK, team, issued);
    player_SetUnits(&c, count, ids, "player_CommandAttack");
    c.target = target;
    c.queued = queued;
    return player_AddCommand(&c, 0);
}

int player_CommandForceFire(int team, int count, const int32_t* ids, int x, int y, int queued, int issued) {
    PlayerCommand c = player_NewCommand(PLAYER_CMD_FORCEFIRE, team, issued);
    player_SetUnits(&c, count, ids, "player_CommandForceFire");
    c.x = x;
    c.y = y;
    c.queued = queued;
    return player_AddCommand(&c, 0);
}

int player_CommandUseItem(int team, int unit, int item, int target, int queued, int issued) {
    PlayerCommand c = player_NewCommand(PLAYER_CMD_USEITEM, team, issued);
    c.ids[0] = unit;
    c.value = item;
    c.target = target;
    c.queued = queued;
    return player_AddCommand(&c, 0);
}

int player_CommandDropItem(int team, int unit, int item, int queued, int issued) {
    PlayerCommand c = player_NewCommand(PLAYER_CMD_DROPITEM, team, issued);
    c.ids[0] = unit;
    c.value = item;
    c.queued = queued;
    return player_AddCommand(&c, 0);
}

int player_CommandPickupItem(int team, int count, const int32_t* ids, int itemObject, int queued, int issued) {
    PlayerCommand c = player_NewCommand(PLAYER_CMD_PICKUPITEM, team, issued);
    player_SetUnits(&c, count, ids, "player_CommandPickupItem");
    c.target = itemObject;
    c.queued = queued;
    return player_AddCommand(&c, 0);
}

int player_CommandLookAt(int team, int count, const int32_t* ids, int target, int queued, int issued) {
    PlayerCommand c = player_NewCommand(PLAYER_CMD_LOOKAT, team, issued);
    player_SetUnits(&c, count, ids, "player_CommandLookAt");
    c.target = target;
    c.queued = queued;
    return player_AddCommand(&c, 0);
}

int player_CommandAdvance(int team, int count, const int32_t* ids, int target, int x, int y, int value, int queued,
                          int issued) {
    PlayerCommand c = player_NewCommand(PLAYER_CMD_ADVANCE, team, issued);
    player_SetUnits(&c, count, ids, "player_CommandAdvance");
    c.target = target;
    c.x = x;
    c.y = y;
    c.value = value;
    c.queued = queued;
    return player_AddCommand(&c, 0);
}

int player_CommandGuard(int team, int count, const int32_t* ids, int target, int x, int y, int value, int queued,
                        int issued) {
    PlayerCommand c = player_NewCommand(PLAYER_CMD_GUARD, team, issued);
    player_SetUnits(&c, count, ids, "player_CommandGuard");
    c.target = target;
    c.x = x;
    c.y = y;
    c.value = value;
    c.queued = queued;
    return player_AddCommand(&c, 0);
}

int player_CommandStandFirm(int team, int count, const int32_t* ids, int queued, int issued) {
    PlayerCommand c = player_NewCommand(PLAYER_CMD_STANDFIRM, team, issued);
    player_SetUnits(&c, count, ids, "player_CommandStandFirm");
    c.queued = queued;
    return player_AddCommand(&c, 0);
}

int player_CommandSpecial(int team, int unit, int slot, int target, int queued, int issued) {
    PlayerCommand c = player_NewCommand(PLAYER_CMD_SPECIAL, team, issued);
    c.ids[0] = unit;
    c.value = slot;
    c.target = target;
    c.queued = queued;
    return player_AddCommand(&c, 0);
}

int player_CommandBuild(int team, int builder, int definition, int x, int y, int value2, int value3, int issued) {
    PlayerCommand c = player_NewCommand(PLAYER_CMD_BUILD, team, issued);
    c.ids[0] = builder;
    c.value = definition;
    c.x = x;
    c.y = y;
    c.value2 = value2;
    c.value3 = value3;
    return player_AddCommand(&c, 0);
}

int player_CommandCancelBuildQueue(int team, int building, int entry, int issued) {
    PlayerCommand c = player_NewCommand(PLAYER_CMD_CANCELBUILDQUEUE, team, issued);
    c.ids[0] = building;
    c.value = entry;
    return player_AddCommand(&c, 0);
}

int player_CommandSetRallyPoint(int team, int building, int target, int x, int y, int issued) {
    PlayerCommand c = player_NewCommand(PLAYER_CMD_SETRALLYPOINT, team, issued);
    c.ids[0] = building;
    c.target = target;
    c.x = x;
    c.y = y;
    return player_AddCommand(&c, 0);
}

int player_CommandHarvest(int team, int count, const int32_t* ids, int mine, int queued, int issued) {
    PlayerCommand c = player_NewCommand(PLAYER_CMD_HARVEST, team, issued);
    player_SetUnits(&c, count, ids, "player_CommandHarvest");
    c.target = mine;
    c.queued = queued;
    return player_AddCommand(&c, 0);
}

int player_CommandPatrol(int team, int count, const int32_t* ids, int x, int y, int value, int value2, int queued,
                         int issued) {
    PlayerCommand c = player_NewCommand(PLAYER_CMD_PATROL, team, issued);
    player_SetUnits(&c, count, ids, "player_CommandPatrol");
    c.x = x;
    c.y = y;
    c.value = value;
    c.value2 = value2;
    c.queued = queued;
    return player_AddCommand(&c, 0);
}

int player_CommandKnightUnit(int team, int unit, int issued) {
    PlayerCommand c = player_NewCommand(PLAYER_CMD_KNIGHTUNIT, team, issued);
    c.ids[0] = unit;
    return player_AddCommand(&c, 0);
}

int player_CommandUpgrade(int team, int building, int upgrade, int issued) {
    PlayerCommand c = player_NewCommand(PLAYER_CMD_UPGRADE, team, issued);
    c.ids[0] = building;
    c.value = upgrade;
    return player_AddCommand(&c, 0);
}

int player_CommandAutoRequest(int team, int unit, int slot, int on, int issued) {
    PlayerCommand c = player_NewCommand(PLAYER_CMD_AUTOREQUEST, team, issued);
    c.ids[0] = unit;
    c.value = slot;
    c.value2 = on;
    return player_AddCommand(&c, 0);
}

int player_CommandRepairBuilding(int team, int building, int issued) {
    PlayerCommand c = player_NewCommand(PLAYER_CMD_REPAIRBUILDING, team, issued);
    c.ids[0] = building;
    return player_AddCommand(&c, 0);
}

int player_CommandDestroyBuilding(int team, int building, int issued) {
    PlayerCommand c = player_NewCommand(PLAYER_CMD_DESTROYBUILDING, team, issued);
    c.ids[0] = building;
    return player_AddCommand(&c, 0);
}

// The requesting team travels in value, so the team word stays 0: the
// executor tests the requesting team's defeat itself.
int player_CommandAllianceRequest(int team, int otherTeam, int value, int issued) {
    PlayerCommand c = player_NewCommand(PLAYER_CMD_ALLIANCEREQUEST, 0, issued);
    c.value = team;
    c.value2 = otherTeam;
    c.value3 = value;
    return player_AddCommand(&c, 0);
}

int player_CommandConcede(int team, int reason, int issued) {
    PlayerCommand c = player_NewCommand(PLAYER_CMD_CONCEDE, team, issued);
    c.value = reason;
    return player_AddCommand(&c, 0);
}

int player_CommandPingMap(int team, int x, int y, int issued) {
    PlayerCommand c = player_NewCommand(PLAYER_CMD_PINGMAP, team, issued);
    c.x = x;
    c.y = y;
    return player_AddCommand(&c, 0);
}

int player_CommandSkipCinematic(int team, int issued) {
    PlayerCommand c = player_NewCommand(PLAYER_CMD_SKIPCINEMATIC, team, issued);
    return player_AddCommand(&c, 0);
}

// ---------------------------------------------------------------------------
// The queue

static int32_t player_CommandDelay(void) {
    const SessionView session = session_GetView();
    return session.active ? session.commandDelay : 0;
}

// Queued commands that will be recorded (the users' and the peers') of a side for a frame.
static int player_CountSideCommands(int side, int32_t frame) {
    int n = 0;
    for (int i = 0; i < player.count; i++) {
        const PlayerCommand& q = player.queue[i];
        if (q.frame == frame && (q.recordFlags & PLAYER_RECORD) && player_GetCommandSide(&q) == side) n++;
    }
    return n;
}

// A user's command in a networked game must pass the leader's test of a
// follower's command (player_ReceivePeerCommand), or this machine would run
// a command the others never see: it speaks for this machine's side, and no
// more than the per-frame number of them run in one frame.
static int player_PeersWouldAccept(const PlayerCommand* c) {
    const SessionView session = session_GetView();
    if (!session.active) return 1;
    int side = player_GetCommandSide(c);
    if (!session.leader && side != dcbs_GetLocalTeam()) return 0;
    return player_CountSideCommands(side, c->frame) < PLAYER_SIDE_COMMANDS_PER_FRAME;
}

// Sends a command to the partners as it travels.
static void player_SendCommand(const PlayerCommand* c) {
    uint8_t wire[PLAYER_WIRE_SIZE];
    player_EncodeWireCommand(c, wire);
    session_SendCommand(wire, PLAYER_WIRE_SIZE);
}

/*
==================
player_AddCommand

The 128 limit keeps room in the queue for what scripts and computer players
make; it holds only for the user's fresh commands. Commands that come back
with their frame (replay playback, peers) were already accepted somewhere
and must run, or the machines would no longer agree.
==================
*/
static void player_TraceCommand(const PlayerCommand* c) {
    if (traceCommands < 0) traceCommands = envswitch_IsOn("ORU_TRACE_COMMANDS", nullptr);
    if (!traceCommands) return;
    char line[256];
    player_FormatCommandLine(c, line, sizeof line);
    fprintf(stderr, "command %s\n", line);
    fflush(stderr);
}

void player_SetCommandTrace(int on) { traceCommands = on < 0 ? -1 : on != 0; }

namespace {
// Appends to a line of `size` bytes filled to *n, cutting at its end.
__attribute__((format(printf, 4, 5))) void AppendFormat(char* out, int size, int* n, const char* format, ...) {
    if (*n >= size - 1) return;
    va_list args;
    va_start(args, format);
    int w = vsnprintf(out + *n, (size_t)(size - *n), format, args);
    va_end(args);
    *n = w < 0 ? *n : (*n + w >= size ? size - 1 : *n + w);
}
}  // namespace

int player_FormatCommandLine(const PlayerCommand* c, char* out, int size) {
    if (!out || size <= 0) return 0;
    out[0] = 0;
    if (!c) return 0;
    int n = 0;
    AppendFormat(out, size, &n, "%d %d %s", (int)c->frame, (int)c->team, player_GetCommandName(c->kind));
    // A single-object command keeps its object in the first id word alone.
    int count = c->count < 0 ? 0 : c->count > PLAYER_COMMAND_IDS ? PLAYER_COMMAND_IDS : c->count;
    if (count == 0 && c->ids[0] != 0) count = 1;
    for (int i = 0; i < count; i++) AppendFormat(out, size, &n, i == 0 ? " ids=%d" : ",%d", (int)c->ids[i]);
    const struct {
        const char* name;
        int32_t value;
    } fields[] = {{"target", c->target}, {"x", c->x},       {"y", c->y},
                  {"v1", c->value},      {"v2", c->value2}, {"v3", c->value3}};
    for (const auto& f : fields)
        if (f.value != 0) AppendFormat(out, size, &n, " %s=%d", f.name, (int)f.value);
    if (c->queued) AppendFormat(out, size, &n, " queued");
    return n;
}

// ---- reading a command-file line

namespace {

// A decimal whole number lo..hi and nothing else ("010" is ten).
bool CommandNumber(const char* text, long long lo, long long hi, long long* out) {
    if (!text || !*text) return false;
    errno = 0;
    char* end = nullptr;
    long long v = strtoll(text, &end, 10);
    if (errno || *end || v < lo || v > hi) return false;
    *out = v;
    return true;
}

// The queue's own names, and ours for the kinds it names only by number.
bool CommandKind(const char* name, int32_t* kind) {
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

bool CommandIds(char* text, PlayerCommand* c) {
    c->count = 0;
    char* p = text;
    for (;;) {
        char* comma = strchr(p, ',');
        if (comma) *comma = 0;
        long long v = 0;
        if (c->count >= PLAYER_COMMAND_IDS || !CommandNumber(p, 0, 65535, &v)) return false;
        c->ids[c->count++] = (int32_t)v;
        if (!comma) break;
        p = comma + 1;
    }
    return c->count > 0;
}

int CommandFail(char* why, size_t size, const char* what, const char* word) {
    if (why && size) snprintf(why, size, "%s%s%.64s", what, word ? " " : "", word ? word : "");
    return -1;
}

}  // namespace

int player_ParseCommandLine(const char* line, size_t length, PlayerCommand* out, char* why, size_t whySize) {
    if (length >= PLAYER_COMMAND_LINE_MAX) return CommandFail(why, whySize, "line too long", nullptr);
    char text[PLAYER_COMMAND_LINE_MAX];
    memcpy(text, line, length);
    text[length] = 0;
    if (strlen(text) != length) return CommandFail(why, whySize, "line holds a NUL byte", nullptr);
    if (char* hash = strchr(text, '#')) *hash = 0;
    char* words[64];
    int count = 0;
    for (char *save = nullptr, *w = strtok_r(text, " \t\r\n", &save); w; w = strtok_r(nullptr, " \t\r\n", &save)) {
        if (count == 64) return CommandFail(why, whySize, "too many words", nullptr);
        words[count++] = w;
    }
    if (count == 0) return 0;
    if (count < 3) return CommandFail(why, whySize, "expected <frame> <team> <kind name>", nullptr);
    PlayerCommand& c = *out;
    c = PlayerCommand{};
    long long v = 0;
    if (!CommandNumber(words[0], 1, INT_MAX, &v)) return CommandFail(why, whySize, "bad frame", words[0]);
    int32_t frame = (int32_t)v;
    if (!CommandNumber(words[1], 0, TEAM_COUNT - 1, &v)) return CommandFail(why, whySize, "bad team", words[1]);
    c.team = (int32_t)v;
    if (!CommandKind(words[2], &c.kind)) return CommandFail(why, whySize, "unknown command kind", words[2]);
    for (int i = 3; i < count; i++) {
        char* word = words[i];
        if (strcmp(word, "queued") == 0) {
            c.queued = 1;
            continue;
        }
        char* eq = strchr(word, '=');
        if (!eq) return CommandFail(why, whySize, "unknown word", word);
        *eq = 0;
        const char* key = word;
        char* value = eq + 1;
        if (strcmp(key, "ids") == 0) {
            char copy[PLAYER_COMMAND_LINE_MAX];
            snprintf(copy, sizeof copy, "%s", value);
            if (!CommandIds(value, &c)) return CommandFail(why, whySize, "bad id list", copy);
            continue;
        }
        int32_t* field = strcmp(key, "target") == 0 ? &c.target
                         : strcmp(key, "x") == 0    ? &c.x
                         : strcmp(key, "y") == 0    ? &c.y
                         : strcmp(key, "v1") == 0   ? &c.value
                         : strcmp(key, "v2") == 0   ? &c.value2
                         : strcmp(key, "v3") == 0   ? &c.value3
                                                    : nullptr;
        if (!field) return CommandFail(why, whySize, "unknown field", key);
        if (!CommandNumber(value, INT32_MIN, INT32_MAX, &v)) return CommandFail(why, whySize, "bad number", value);
        *field = (int32_t)v;
    }
    c.frame = frame;
    return 1;
}

int player_AddCommand(const PlayerCommand* command, int32_t frame) {
    if (!command) return 0;
    if (command->issuedByUser && frame == 0 && player.count >= PLAYER_USER_QUEUE_LIMIT) return 0;
    if (player.count >= PLAYER_QUEUE_SIZE) {
        player_DumpCommandQueue();
        REPORT_CAPTION(ERROR_LEVEL_ERROR, "player_AddCommand()", "Command Queue Blown!");
        return 0;
    }
    PlayerCommand c = *command;
    if (frame != 0) {
        c.frame = frame;
    } else {
        c.frame = gameframe_Get() + player_CommandDelay() + PLAYER_FRAME_LEAD;
        if (c.issuedByUser) {
            // During playback only the recorded commands may run.
            if (missionsetup_Get()->flags & PLAYER_SETUP_PLAYBACK) return 0;
            // The peers run the command as it travels (16-bit ids and
            // coordinates, byte-sized team and kind): so does this machine.
            player_ToWireForm(&c);
            if (!player_PeersWouldAccept(&c)) return 0;
            player_SendCommand(&c);
            c.recordFlags |= PLAYER_RECORD;
        }
    }
    int at = player.count;
    while (at > 0) {
        const PlayerCommand& before = player.queue[at - 1];
        if (before.frame < c.frame || (before.frame == c.frame && before.team <= c.team)) break;
        at--;
    }
    memmove(&player.queue[at + 1], &player.queue[at], sizeof(PlayerCommand) * (size_t)(player.count - at));
    player.queue[at] = c;
    player.count++;
    if (frame == 0 && c.issuedByUser) player_TraceCommand(&c);
    return 1;
}

int player_CommandConcedeDropped(int team, int reason) {
    // Refused before it is sent: no partner may run a concede this machine does not.
    if (player.count >= PLAYER_QUEUE_SIZE) return 0;
    PlayerCommand c = player_NewCommand(PLAYER_CMD_CONCEDE, team, 0);
    c.value = reason;
    c.frame = gameframe_Get() + player_CommandDelay() + PLAYER_FRAME_LEAD;
    player_ToWireForm(&c);
    c.recordFlags = PLAYER_RECORD;
    player_SendCommand(&c);
    return player_AddCommand(&c, c.frame);
}

// A peer's command, queued with its own frame: only for a frame after the
// current one and only while the queue has room.
static int player_AddPeerCommand(const PlayerCommand* command) {
    if (command->frame <= gameframe_Get() || player.count >= PLAYER_QUEUE_SIZE) return 0;
    return player_AddCommand(command, command->frame);
}

// Frames a follower's clock may be ahead of the leader's beyond what the
// allowed frame lets it run (five seconds).
constexpr int32_t PLAYER_FRAME_DRIFT = 250;

/*
==================
player_FollowerCommandFault

Why the leader refuses a follower's command, or null. A follower runs no
further than the command delay past the leader (the allowed frame) and
stamps its commands another delay and the lead later, so a command of an
honest follower lands inside this window, where every machine still has to
run its frame. The same side and per-frame tests hold for the user's
commands on every machine (player_PeersWouldAccept), so a follower never
runs one of its own commands that the leader refuses. Followers' commands
get no more of the leader's queue than its own user does, which leaves the
rest to the scripts and computer players.
==================
*/
static const char* player_FollowerCommandFault(int senderTeam, const PlayerCommand* c) {
    if (senderTeam == 0 || player_GetCommandSide(c) != senderTeam) return "another side";
    int32_t now = gameframe_Get();
    int32_t last = now + 2 * session_GetView().commandDelay + PLAYER_FRAME_LEAD + PLAYER_FRAME_DRIFT;
    if (c->frame <= now || c->frame > last) return "frame outside the window";
    if (player_CountSideCommands(senderTeam, c->frame) >= PLAYER_SIDE_COMMANDS_PER_FRAME)
        return "too many in one frame";
    if (player.count >= PLAYER_USER_QUEUE_LIMIT) return "command queue full";
    return nullptr;
}

const char* player_ReceivePeerCommand(const uint8_t* bytes, int length, int senderTeam, int fromFollower,
                                      PlayerCommand* decoded) {
    PlayerCommand c;
    memset(&c, 0, sizeof c);
    int whole = bytes && length == PLAYER_WIRE_SIZE;
    if (whole) player_DecodeWireCommand(bytes, &c);
    if (decoded) *decoded = c;
    if (!whole) return "not a command";
    if (fromFollower)
        if (const char* fault = player_FollowerCommandFault(senderTeam, &c)) return fault;
    if (!player_AddPeerCommand(&c)) return "not queued";
    return nullptr;
}

static int player_LoggingOn(void) { return player.playerLog || session_GetView().debugDump; }

/*
==================
player_ExecuteGameFrame

Executors may add commands while the walk runs; those are always for a later
frame, so they land behind the walked records, and the count is read again
after each record so that they stay queued.
==================
*/
void player_QueueReplayCommands(int32_t frame) {
    while (player.replay && player.replayIndex < player.replayCount &&
           player.replay[player.replayIndex].frame == frame) {
        player_AddCommand(&player.replay[player.replayIndex], frame);
        player.replayIndex++;
    }
}

void player_ExecuteGameFrame(int32_t frame) {
    if (missionsetup_Get()->flags & PLAYER_SETUP_PLAYBACK) player_QueueReplayCommands(frame);

    int walked = 0;
    while (walked < player.count) {
        PlayerCommand c = player.queue[walked];
        if (c.frame > frame) break;
        walked++;
        if (c.frame < frame) {
            REPORT_CAPTION(ERROR_LEVEL_WARNING, "player_ExecuteGameFrame()", "Old command found: %i, %i", c.frame,
                           frame);
        } else {
            player_ExecuteCommand(&c);
            if ((missionsetup_Get()->flags & PLAYER_SETUP_RECORD) && (c.recordFlags & PLAYER_RECORD))
                player_AppendReplayCommand(&c);
        }
        if (player_LoggingOn()) player_LogCommand(&c);
    }
    if (walked > 0) {
        memmove(&player.queue[0], &player.queue[walked], sizeof(PlayerCommand) * (size_t)(player.count - walked));
        player.count -= walked;
    }
}

const char* player_GetCommandName(int kind) {
    if (kind >= 0 && kind <= PLAYER_CMD_PINGMAP) return commandNames[kind];
    str_SafeSprintf(player.unknownName, sizeof player.unknownName, "Unknown (%i)", kind);
    return player.unknownName;
}

// ---------------------------------------------------------------------------
// The computer players' schedule

void player_GetSchedule(int32_t gameFrame, int divider, PlayerSchedule* out) {
    if (!out) return;
    memset(out, 0, sizeof *out);
    // A console divider outside 1..50 would make an interval 0.
    int d = divider < 1 ? 1 : divider > 50 ? 50 : divider;
    out->divider = d;
    out->team = -1;
    if (gameFrame < 0) return;
    int32_t window = gameFrame % 50;
    if (window % 3 != 0) return;
    int32_t t = window / 3;
    if (t >= TEAM_COUNT) return;
    int32_t f = gameFrame - 3 * t;
    out->team = t;
    out->teamFrame = f;
    static const int32_t intervals[6] = {50, 250, 750, 1000, 1500, 3000};
    for (int i = 0; i < 6; i++)
        if (f % (intervals[i] / d) == 0) out->due |= 1u << i;
}

void player_GetPlatBonus(int difficulty, int32_t gameFrame, int32_t out[3]) {
    static const int32_t early[3][3] = {{1, 0, 0}, {2, 1, 1}, {5, 2, 1}};
    static const int32_t late[3][3] = {{2, 1, 1}, {5, 2, 1}, {10, 5, 2}};
    int row = difficulty <= 0 ? 0 : difficulty == 1 ? 1 : 2;
    const int32_t* a = gameFrame < 12000 ? early[row] : late[row];
    for (int i = 0; i < 3; i++) out[i] = a[i];
}

int32_t player_ApplyPlatBonus(int32_t plat, const int32_t a[3]) {
    if (plat < 500) return plat + a[0];
    if (plat < 1000) return plat + a[1];
    if (plat < 2000) return plat + a[2];
    return plat;
}

// The computer players' mine list holds every building of the mine
// definition; whether any still holds plat is read from the registry.
static int player_AnyMineHoldsPlat(void) {
    int found = 0;
    dcbs_ForEach(OBJDEF_TYPE_BUILDING, [&](DCB* b) {
        if (!found && b->id != 0 && b->def && b->def->id == OBJDEF_ID_PLAT_MINE && b->extra &&
            b->extra->carriedResource >= 1)
            found = 1;
    });
    return found;
}

/*
==================
player_Update

One computer team per turn: team t on frames 3t of every 50. The plat bonus
is done here; the tasks (building, harvesting, attacking, research,
revival) are the computer player's, given the team and the plat left after
the bonus. The computer player's once-a-second counts are taken at the end
of the object update of the frames that are multiples of 50; a team's turn
before the first of them counts first.
==================
*/
void player_Update(void) {
    int32_t frame = gameframe_Get();
    PlayerAIData* ai = playerai_GetData();
    bool playing = playerai_IsEnabled() && ai->initialised;
    if (playing && !ai->counted) playerai_UpdateCounts();
    PlayerSchedule s;
    player_GetSchedule(frame, dcb_GetBuildTimeDivider(), &s);
    if (s.team < 0) return;
    TeamRecord* team = teammgr_GetTeam(s.team);
    if (!team || team->controller != TEAM_CONTROLLER_COMPUTER || team->eliminated) return;
    int slot = player_FindSlotOfTeam(s.team);
    int difficulty = slot >= 0 ? player.slots[slot].difficulty : 0;
    if (s.due & 0x1) {
        int32_t amounts[3] = {0, 0, 0};
        if (player_AnyMineHoldsPlat()) player_GetPlatBonus(difficulty, frame, amounts);
        team->plat = player_ApplyPlatBonus(team->plat, amounts);
    }
    if (!playing || ai->teams[s.team].faction == 0 || (s.due & 0x3E) == 0) return;
    playerai_RefreshLists();
    playerai_RunTasks(s.team, s.due, team->plat);
}

// ---------------------------------------------------------------------------
// Debug files

static void player_WriteCommandLine(int f, const PlayerCommand* c) {
    file_Printf(f, "%s", c->issuedByUser ? "R\t" : "\t");
    int team = c->team >= 0 && c->team < TEAM_COUNT ? c->team : 0;
    file_Printf(f, "%i\t%i\t%s\t%s (%i)\t", gameframe_Get(), c->frame, player_GetCommandName(c->kind),
                teammgr_GetTeamName(team), c->team);
    int count = c->count < 0 ? 0 : c->count > PLAYER_COMMAND_IDS ? PLAYER_COMMAND_IDS : c->count;
    if (c->kind == PLAYER_CMD_BUILD && count == 0) {
        const ObjDef* def = objdef_GetObjDefByID(c->value);
        const char* defName = def ? def->name : "NULL";
        const TeamRecord* t = teammgr_GetTeam(team);
        int plat = t ? t->plat : 0;
        DCB* builder = dcbs_GetDCBByID(c->ids[0]);
        if (builder)
            file_Printf(f, "%s\t%s\t%i\t", dcbs_GetDCBDisplayName(builder), defName, plat);
        else
            file_Printf(f, "NULL\t%s\t%i\t", defName, plat);
    }
    for (int i = 0; i < count; i++) {
        DCB* o = dcbs_GetDCBByID(c->ids[i]);
        if (!o)
            file_Printf(f, "Null\t");
        else if (o->kind == OBJDEF_TYPE_DECORATION)
            file_Printf(f, "Decoration\t");
        else
            file_Printf(f, "%s\t", dcbs_GetDCBDisplayName(o));
    }
    file_Printf(f, "\n");
}

void player_DumpCommandQueue(void) {
    int f = file_Open("playercammandqueue.tab", FILE_WRITE_TEXT);
    if (!f) return;
    for (int i = 0; i < player.count; i++) {
        file_Printf(f, "%i\t", i);
        player_WriteCommandLine(f, &player.queue[i]);
    }
    file_Close(f);
}

void player_LogCommand(const PlayerCommand* c) {
    if (!c) return;
    int f = file_Open("playerlog.tab", FILE_APPEND_TEXT);
    if (!f) return;
    player_WriteCommandLine(f, c);
    file_Close(f);
}

void player_SetPlayerLog(int on) { player.playerLog = on ? 1 : 0; }

// ---------------------------------------------------------------------------
// Mission start and end

void player_InitMission(void) {
    replay_InitMission();
    playerai_StartMission();
    player.count = 0;
    player.replayIndex = 0;
    if (player.playerLog) {
        int f = file_Open("playerlog.tab", FILE_WRITE_TEXT);
        if (f) {
            file_Printf(f, "\tGameframe\tcommand gameframe\tcommand\tteam\tdcbidlist\n");
            file_Close(f);
        }
    }
}

void player_FreeReplay(void) {
    replay_StopRecording();
    replay_Free();
    player.replay = nullptr;
    player.replayCount = 0;
    player.replayIndex = 0;
}

void player_SetReplayRecords(const PlayerCommand* records, int count) {
    player.replay = count > 0 ? records : nullptr;
    player.replayCount = records && count > 0 ? count : 0;
    player.replayIndex = 0;
}

int player_GetReplayIndex(void) { return player.replayIndex; }

int player_StartReplayRecording(const char* path) { return replay_StartRecording(path); }
void player_AppendReplayCommand(const PlayerCommand* command) { replay_AppendCommand(command); }
int player_LoadReplay(const char* path) { return replay_Load(path); }

int player_GetCommandCount(void) { return player.count; }

const PlayerCommand* player_GetCommand(int index) {
    return index >= 0 && index < player.count ? &player.queue[index] : nullptr;
}

void player_ClearCommands(void) {
    player.count = 0;
    player.replayIndex = 0;
}
