// The online-service adapter (see tarn.h).
//
// One TarnClient talks to the realm server; its handlers, called from the
// client's pump inside tarn_Update, keep TarnData and complete the front
// end's pending online actions through the import table. The record's lists
// are fixed tables kept in byte order of their names.
//
// What comes from the server is untrusted: every text is cut to its field at
// a whole character and loses its control bytes before anything shows it,
// every count is bounded by the table it fills, and the address texts of
// other players are read strictly. Passwords and the session never reach a
// report or a trace; their 16-bit copies are zeroed once sent, the session
// at logout and disconnection.
#include "game/online/tarn.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "game/net/dsock.h"
#include "game/net/imports.h"
#include "game/online/imports.h"
#include "game/online/lobby.h"
#include "realm/realmclient.h"
#include "realm/realmsets.h"
#include "shared/core/envswitch.h"
#include "shared/core/error.h"
#include "shared/core/mem.h"
#include "shared/core/profile.h"
#include "shared/core/registry.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "shared/core/util.h"

// The game's realm client: every handler it overrides hands on to a tarn_
// function.
struct TarnClient final : public RealmClient {
    TarnClient(const char* host, uint16_t port, RealmClock* clock) : RealmClient(TARN_CLIENT_ID, host, port, clock) {}
    void OnConnect() override { Tarn_OnConnect(); }
    void OnDisconnect() override { tarn_OnDisconnect(); }
    void OnAccountCreated(uint32_t track, uint32_t result, const char16_t* text, uint32_t) override {
        tarn_OnAccountCreated(track, result, text);
    }
    void OnLogin(uint32_t track, uint32_t result, const char16_t* session, const char16_t* handle, uint32_t) override {
        tarn_OnLogin(track, result, session, handle);
    }
    void OnAvatar(uint32_t track, uint32_t result, const char16_t* const* friends, uint32_t friendCount,
                  const char16_t* const* online, uint32_t onlineCount, uint32_t) override {
        tarn_OnAvatar(track, result, friends, friendCount, online, onlineCount);
    }
    void OnChannelList(uint32_t track, uint32_t result, const char16_t* const* names, const char16_t* const* texts,
                       const uint32_t* values1, const uint32_t* values2, uint32_t count, uint32_t) override {
        tarn_OnChannelList(track, result, names, texts, values1, values2, count);
    }
    void OnChannelJoined(uint32_t track, uint32_t result, const char16_t* channel, const char16_t* topic,
                         const char16_t* const* members, uint32_t count, const char16_t* const*, uint32_t,
                         uint32_t) override {
        tarn_OnChannelJoined(track, result, channel, topic, members, count);
    }
    void OnPrivateMessageSent(uint32_t track, uint32_t result, uint32_t) override {
        tarn_OnPrivateMessageResult(track, result);
    }
    void OnFriendAdded(uint32_t track, uint32_t result, uint32_t) override { tarn_OnFriendAdded(track, result); }
    void OnFriendRemoved(uint32_t track, uint32_t result, uint32_t) override { tarn_OnFriendRemoved(track, result); }
    void OnGameCreated(uint32_t track, uint32_t result, const char* host, uint32_t port, uint32_t) override {
        tarn_OnGameCreated(track, result, host, port);
    }
    // Both ways of creating a game answer through tarn_OnGameCreated, so either reply sets the
    // discovery target.
    void OnGameCreatedByName(uint32_t track, uint32_t result, const char* host, uint32_t port, uint32_t) override {
        tarn_OnGameCreated(track, result, host, port);
    }
    void OnMatchGames(uint32_t track, uint32_t result, uint32_t count, const char16_t* const* addresses,
                      const char16_t* const* names, const char16_t* const* thirds, const uint32_t*, uint32_t) override {
        tarn_OnMatchGame(track, result, count, addresses, names, thirds);
    }
    void OnGetGame(uint32_t track, uint32_t result, const char16_t*, const char16_t*, uint32_t, uint32_t) override {
        tarn_OnGetGame(track, result);
    }
    void OnRulesText(uint32_t track, uint32_t result, const char16_t* text, uint32_t units, uint32_t) override {
        tarn_OnRulesText(track, result, text, units);
    }
    void OnPrivateMessage(const char16_t* sender, const char16_t* message) override {
        tarn_OnPrivateMessage(sender, message);
    }
    void OnChannelMessage(const char16_t* channel, const char16_t* sender, const char16_t* message) override {
        tarn_OnChannelMessage(channel, sender, message);
    }
    void OnFriendStatus(const char16_t* name, bool online) override { tarn_OnFriendStatus(name, online); }
    void OnMemberJoined(const char16_t* channel, const char16_t* member) override {
        tarn_OnMemberJoined(channel, member);
    }
    void OnMemberLeft(const char16_t* channel, const char16_t* member) override { tarn_OnMemberLeft(channel, member); }
    void OnGameDiscovered(const char* text, uint32_t value) override { Tarn_NotifyGameDiscovered(text, value); }
};

namespace {

constexpr int TARN_PROFILE_STATE = 50;
constexpr const char* TARN_CAPTION = "Gatehall";
constexpr const char* TARN_DEFAULT_HOST = "127.0.0.1";
constexpr uint32_t TARN_GAME_KIND = 5;
// Names, passwords and locations sent to the server are cut to 63 units and a terminator.
constexpr int TARN_NAME_UNITS = 64;
constexpr int TARN_MESSAGE_UNITS = 2048;

// The one record shared by the requests, the handlers and tarn_Update; tarn_GetData hands out its
// address. tarn_Disconnect zeroes it, while lobbyHooks and inner keep their contents, so the
// hooks, the trace switch and the test clock outlast a connection.
TarnData tarn;
TarnLobbyHooks lobbyHooks;

// What is not part of the shown record: the trace switch, the test clock, a
// client whose destruction waits for its own pump to return, and the host
// and port the next connect uses.
struct TarnInternal {
    int trace;
    // Set only around the client's Pump call in tarn_Update. While it is set, tarn_DropClient
    // parks the client in doomed instead of deleting it.
    int pumping;
    TarnClient* doomed;
    RealmClock* clock;
    char host[256];
    uint16_t port;
    // Holds the text tarn_GetResultText builds for a code without a text of its own; the next such
    // call overwrites it.
    char resultText[32];
    char displayName[TARN_TEXT_SIZE];
};
TarnInternal inner;

// ---------------------------------------------------------------- helpers

void tarn_Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
void tarn_Trace(const char* format, ...) {
    if (!inner.trace) return;
    char line[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    fprintf(stderr, "online %s\n", line);
}

// The text goes through a fixed format, so a percent sign in it is printed and not read as a
// directive.
void tarn_Debug(const char* text) { REPORT_CAPTION(ERROR_LEVEL_DEBUG, TARN_CAPTION, "%s", text); }

// 8-bit text to 16-bit units, cut to units - 1 and terminated; null is empty.
void tarn_ToWide(const char* text, char16_t* dest, int units) {
    // Bytes are converted one at a time, so each byte fills exactly one unit and n counts both.
    // The caller's buffer needs room for at least the terminator.
    int n = 0;
    if (text) {
        for (; text[n] && n < units - 1; n++) {
            wchar16 w = 0;
            util_AnsiToWideText(&text[n], 1, &w, 1);
            dest[n] = (char16_t)w;
        }
    }
    dest[n] = 0;
}

// Zeroes a 16-bit copy of a secret where the compiler cannot drop it.
void tarn_Wipe(char16_t* text, size_t units) {
    // The length is in 16-bit units, not bytes: passing a plain sizeof would write twice as far as
    // the buffer reaches.
    volatile char16_t* p = text;
    for (size_t i = 0; i < units; i++) p[i] = 0;
}

// 16-bit text from the server to an 8-bit field: whole characters only (a
// surrogate pair is one), cut to size - 1, terminated. Control bytes are
// dropped (keepLines keeps the line feed), so no server text can carry
// colour or layout codes into what the player sees.
void tarn_ToNarrow(const char16_t* text, char* dest, int size, bool keepLines = false) {
    int out = 0;
    if (text) {
        for (int i = 0; text[i] && out < size - 1;) {
            wchar16 units[2] = {(wchar16)text[i], 0};
            int length = 1;
            // Looking at text[i + 1] stays inside the text, because text[i] is not the terminator.
            // A high surrogate without its low half is converted as a single unit.
            if (text[i] >= 0xD800 && text[i] < 0xDC00 && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
                units[1] = (wchar16)text[i + 1];
                length = 2;
            }
            char bytes[8];
            int k = util_WideToAnsiText(units, length, bytes, (int)sizeof bytes);
            // The index moves on before the tests below, so a unit that does not convert is
            // skipped and cannot hold the loop in place.
            i += length;
            if (k <= 0) continue;
            // A character that does not fit whole ends the text. With size 4 and 2 bytes written,
            // a two-byte character would need 4 of the 3 usable bytes, so the result stays at 2
            // bytes.
            if (out + k > size - 1) break;
            for (int b = 0; b < k; b++) {
                unsigned char c = (unsigned char)bytes[b];
                if (c < 0x20 && !(keepLines && c == '\n')) continue;
                dest[out++] = (char)c;
            }
        }
    }
    dest[out] = 0;
}

// a + b + c into dest, cut to its size (a chat line of a name and a text).
void tarn_Join(char* dest, int size, const char* a, const char* b, const char* c) {
    int n = 0;
    // A null part counts as empty. All three share the one limit, so a long first part leaves less
    // room for the later ones.
    for (const char* part : {a, b, c})
        for (; part && *part && n < size - 1; part++) dest[n++] = *part;
    dest[n] = 0;
}

void tarn_CopyName(char* dest, const char* src, int size) {
    // strnlen stops at size - 1, so the source is not read beyond what fits. A size below 1 is not
    // allowed, as the terminator is written in any case.
    size_t n = src ? strnlen(src, (size_t)size - 1) : 0;
    if (n) memcpy(dest, src, n);
    dest[n] = 0;
}

// The front end's pending action: completed with the result, and traced.
void tarn_Complete(int32_t* field, uint32_t result) {
    // Zero in the field means that nobody is waiting, so a second reply completes nothing. The
    // field is cleared before executeAction runs, because the front end may start a new action
    // from there and store it in the same field.
    int32_t action = *field;
    if (!action) return;
    *field = 0;
    tarn_Trace("done %d result=%u", action, result);
    onlineimports_Get()->executeAction(action, result);
}

void tarn_ChatLine(const char* line) {
    tarn_Trace("chat \"%s\"", tarn_TraceText(line).c_str());
    // The hook is called without a test: tarn_SetLobbyHooks puts a default in place of a null one.
    lobbyHooks.addChatLine(line);
}

void tarn_RefreshFriends(void) {
    int online = 0;
    for (int i = 0; i < tarn.numfriends; i++) online += (tarn.friends[i].flags & TARN_FLAG_ONLINE) != 0;
    tarn_Trace("friends %d online=%d", tarn.numfriends, online);
    lobbyHooks.refreshFriends();
}

// ---------------------------------------------------------------- sorted name lists

struct NameList {
    // A view of one of the record's tables. The count is a pointer, so that tarn_Insert and
    // tarn_Remove change the record itself although the view is passed as const.
    TarnNameEntry* entries;
    int32_t* count;
    int capacity;
};

NameList tarn_Friends(void) { return {tarn.friends, &tarn.numfriends, TARN_FRIENDS}; }
NameList tarn_Ignored(void) { return {tarn.ignored, &tarn.numignored, TARN_IGNORED}; }
NameList tarn_Members(void) { return {tarn.members, &tarn.nummembers, TARN_MEMBERS}; }

// An exact comparison, so names that differ in case are different names. Callers cut the name to
// TARN_NAME_SIZE first, as the stored names are; an uncut long name would not be found.
int tarn_Find(const NameList& list, const char* name) {
    for (int i = 0; i < *list.count; i++)
        if (strcmp(list.entries[i].name, name) == 0) return i;
    return -1;
}

void tarn_MarkMembers(const char* name, uint32_t flag, bool on) {
    for (int i = 0; i < tarn.nummembers; i++) {
        if (strcmp(tarn.members[i].name, name) != 0) continue;
        if (on)
            tarn.members[i].flags |= flag;
        else
            tarn.members[i].flags &= ~flag;
    }
}

// Answers 1 when the name is in the list afterwards, and 0 for a null name or a full table.
int tarn_Insert(const NameList& list, const char* text, uint32_t flags) {
    if (!text) return 0;
    char name[TARN_NAME_SIZE];
    tarn_CopyName(name, text, TARN_NAME_SIZE);  // also keeps a name that points into the list
    // A name already listed keeps its flags; the flags passed here count only for a new entry.
    if (tarn_Find(list, name) >= 0) return 1;
    if (*list.count >= list.capacity) return 0;
    // Finds the first entry that sorts after the new name. With Anna and Carl listed, Bert gets
    // place 1 and Carl moves to 2. The capacity test above guarantees the extra place that the
    // move needs.
    int at = 0;
    while (at < *list.count && strcmp(list.entries[at].name, name) <= 0) at++;
    memmove(&list.entries[at + 1], &list.entries[at], (size_t)(*list.count - at) * sizeof(TarnNameEntry));
    memset(&list.entries[at], 0, sizeof(TarnNameEntry));
    memcpy(list.entries[at].name, name, sizeof name);
    list.entries[at].flags = flags;
    (*list.count)++;
    return 1;
}

// Answers 1 even for a null or unlisted name, since the name is not in the list afterwards either
// way.
int tarn_Remove(const NameList& list, const char* text) {
    if (!text) return 1;
    char name[TARN_NAME_SIZE];
    // The caller may pass a pointer to the very entry being removed, which the move below
    // overwrites.
    tarn_CopyName(name, text, TARN_NAME_SIZE);
    int at = tarn_Find(list, name);
    if (at < 0) return 1;
    memmove(&list.entries[at], &list.entries[at + 1], (size_t)(*list.count - at - 1) * sizeof(TarnNameEntry));
    (*list.count)--;
    // The count has already dropped, so this clears the place the last entry moved out of.
    memset(&list.entries[*list.count], 0, sizeof(TarnNameEntry));
    return 1;
}

// ---------------------------------------------------------------- the connection

int tarn_SessionReady(void) { return tarn.loggedin && tarn.connected && tarn.usable; }

void tarn_FreeRules(void) {
    if (tarn.rules16) MEM_FREE(tarn.rules16);
    if (tarn.rules8) MEM_FREE(tarn.rules8);
    // Cleared so that a second call, as from a shutdown after a disconnect, frees nothing twice.
    tarn.rules16 = nullptr;
    tarn.rules8 = nullptr;
}

// The realm server: ORU_DEV_REALM=HOST:PORT, else the setting RealmServer
// (127.0.0.1 when unset) on the service's port.
void tarn_ChooseServer(void) {
    // Default, setting and environment switch are applied in this order, and a later one that is
    // present overrides the earlier. The port changes only through the switch.
    str_SafeCopy(inner.host, TARN_DEFAULT_HOST, (int)sizeof inner.host);
    inner.port = TARN_REALM_PORT;
    const char* setting = registry_ReadString("RealmServer");
    if (setting && *setting) str_SafeCopy(inner.host, setting, (int)sizeof inner.host);
    const char* dev = envswitch_Get("ORU_DEV_REALM", nullptr);
    if (!dev || !*dev) return;
    // The last colon divides host and port: "localhost:7000" gives a host of 9 characters and port
    // 7000. Refused are ":7000" for its empty host, "localhost:" because the port reads as 0, and
    // "localhost:70x" because strtol stops at the x.
    const char* colon = strrchr(dev, ':');
    char* end = nullptr;
    long port = colon ? strtol(colon + 1, &end, 10) : 0;
    size_t hostLength = colon ? (size_t)(colon - dev) : 0;
    if (!colon || hostLength == 0 || hostLength >= sizeof inner.host || !end || *end || port <= 0 || port > 65535) {
        REPORT(ERROR_LEVEL_WARNING, "ORU_DEV_REALM \"%.64s\" is not HOST:PORT; the setting is used", dev);
        // Nothing of the switch has been written to inner yet, so the setting or the default stays
        // in force.
        return;
    }
    memcpy(inner.host, dev, hostLength);
    inner.host[hostLength] = 0;
    inner.port = (uint16_t)port;
}

// Destroys the client now, or, inside its own pump, once the pump returns.
void tarn_DropClient(void) {
    TarnClient* client = tarn.client;
    // Cleared before anything else, so code running after this sees no client, even while the old
    // object still waits in doomed.
    tarn.client = nullptr;
    if (!client) return;
    // A handler is being called from the client's own Pump. Deleting the client here would free
    // the object whose method is still on the stack; tarn_Update deletes it once Pump has
    // returned.
    if (inner.pumping) {
        delete inner.doomed;
        inner.doomed = client;
        return;
    }
    delete client;
}

}  // namespace

namespace {

// Adapts the network's argument order to tarn_CreateGame, which takes the port last; the three
// game values are sent as 0.
void tarn_CreateForNet(int gameSocket, const char* gameName, int port, const void* attributes) {
    tarn_CreateGame(gameSocket, gameName, 0, 0, 0, attributes, port);
}
// The network's found function takes no context and returns nothing, so it is kept here and
// tarn_NetFound passes the results on. Only one can be held: a new search replaces it.
void (*netFound)(const char*, const char*, const char*) = nullptr;
int tarn_NetFound(const char* address, const char* name, const char* third) {
    if (netFound) netFound(address, name, third);
    return 0;
}
int tarn_MatchForNet(const void* attributes, void (*found)(const char*, const char*, const char*)) {
    netFound = found;
    // The -1 reaches the client as 0xFFFFFFFF, since tarn_MatchGames casts its values to unsigned.
    // The answer is 0 when no session is ready to carry the request.
    return tarn_MatchGames(TARN_GAME_KIND, 0, 0, -1, attributes, 1, 10, 5, 0, tarn_NetFound);
}

}  // namespace

// ---------------------------------------------------------------- state

// What the network asks of the online service and the staging room. Each
// answer does nothing until the adapter is connected.
void tarn_NetEntries(NetImports* imports) {
    // Only these four entries are set; the rest of the network's table is left as it was.
    imports->createOnlineGame = tarn_CreateForNet;
    imports->closeOnlineGame = tarn_CloseGame;
    imports->matchOnlineGames = tarn_MatchForNet;
    imports->addChatLine = lobby_AddChatLine;
}

int tarn_Init(void) {
    // The record is cleared without freeing anything, so this must not run while a client or rules
    // texts exist; tarn_Shutdown or tarn_Disconnect comes first.
    memset(&tarn, 0, sizeof tarn);
    // Without this flag tarn_Connect refuses. tarn_Shutdown leaves it 0, so a new tarn_Init is
    // needed after a shutdown, but not after a disconnect.
    tarn.usable = 1;
    inner.trace = envswitch_IsOn("ORU_TRACE_ONLINE", nullptr);
    return 1;
}

// Frees the client and the rules texts whatever the connection's state: a
// client still connecting is freed too.
void tarn_Shutdown(void) {
    // The client and the rules texts go before the memset, which wipes the pointers to them.
    tarn_DropClient();
    tarn_FreeRules();
    tarn_Wipe(tarn.session, TARN_SESSION_UNITS);
    memset(&tarn, 0, sizeof tarn);
}

const TarnData* tarn_GetData(void) { return &tarn; }

void tarn_SetLobbyHooks(const TarnLobbyHooks* hooks) {
    const TarnLobbyHooks defaults;
    // Works on a copy that starts from the defaults when no table is given, and fills single null
    // hooks from them. The finished copy is stored in one go.
    TarnLobbyHooks h = hooks ? *hooks : defaults;
    if (!h.refreshChannels) h.refreshChannels = defaults.refreshChannels;
    if (!h.refreshMembers) h.refreshMembers = defaults.refreshMembers;
    if (!h.refreshFriends) h.refreshFriends = defaults.refreshFriends;
    if (!h.refreshIgnored) h.refreshIgnored = defaults.refreshIgnored;
    if (!h.addChatLine) h.addChatLine = defaults.addChatLine;
    lobbyHooks = h;
}

const char* tarn_ServerHost(void) {
    // Reads the setting and the switch afresh on each call. The answer points into inner.host,
    // which the next call or connect rewrites.
    tarn_ChooseServer();
    return inner.host;
}

int tarn_Connect(int action) {
    if (!tarn.usable) return 0;
    // A client still setting up its session (a first connect, or one finding
    // its way back after a loss) answers this action when its session is up,
    // or gives it up after as long as a new client would have: the action that
    // asked before is no longer awaited by anyone. A connected client is left
    // to the caller, who knows what comes after a connect.
    if (tarn.client) {
        if (!tarn.connected) {
            tarn.connectaction = action;
            tarn.tick = 0;
        }
        return 1;
    }
    tarn_ChooseServer();
    TarnClient* client = new (std::nothrow) TarnClient(inner.host, inner.port, inner.clock);
    // The nothrow form gives null when memory runs out. No action has been stored at this point,
    // so the caller learns of the failure from the 0 alone.
    if (!client) return 0;
    tarn.client = client;
    tarn.connectaction = action;
    // The connect time-out in tarn_Update counts from here.
    tarn.tick = 0;
    return 1;
}

// Pending actions are cleared without being completed, so a caller that owes the front end an
// answer must give it first, as the time-out in tarn_Update does. May be called from a handler,
// because tarn_DropClient then puts off the deletion.
void tarn_Disconnect(void) {
    tarn_DropClient();
    tarn_FreeRules();
    tarn_Wipe(tarn.session, TARN_SESSION_UNITS);
    memset(&tarn, 0, sizeof tarn);
    tarn.usable = 1;
}

void tarn_Update(void) {
    if (!tarn.client) return;
    // Pushed and popped in pairs: no path between here and the pop at the end may return.
    profile_PushState(TARN_PROFILE_STATE);
    tarn.tick++;
    if (tarn.tick % TARN_PUMP_TICKS == 0) {
        inner.pumping = 1;
        // The handlers run inside this call and may drop the client or change any part of the
        // record, which is why tarn.client is tested again in each step below.
        tarn.client->Pump();
        inner.pumping = 0;
        if (inner.doomed) {
            delete inner.doomed;
            inner.doomed = nullptr;
        }
    }
    // Hosting starts with the request, but packets leave only once tarn_OnGameCreated has found a
    // target address; until then tarn_SendDiscoveryPacket returns at once.
    if (tarn.client && tarn.hosting && tarn.tick % TARN_DISCOVERY_TICKS == 0) tarn_SendDiscoveryPacket();
    if (tarn.client && tarn.loggedin && tarn.tick % TARN_KEEPALIVE_TICKS == 0) tarn.client->KeepAlive(tarn.session);
    // A connect the server never finishes is given up after 30 s.
    if (tarn.client && !tarn.connected && tarn.connectaction && tarn.tick >= TARN_CONNECT_TICKS) {
        // Must come before the disconnect, which zeroes the action and would leave the front end
        // waiting.
        tarn_Complete(&tarn.connectaction, REALM_RESULT_TIMEOUT);
        tarn_Disconnect();
    }
    profile_PopState(TARN_PROFILE_STATE);
}

int tarn_IsConnected(void) { return tarn.connected; }
int tarn_IsLoggedIn(void) { return tarn.loggedin; }

// At most 511 units and a terminator, whatever the text's length.
void tarn_SetSession(const char16_t* text) {
    int n = 0;
    if (text)
        for (; text[n] && n < TARN_SESSION_UNITS - 1; n++) tarn.session[n] = text[n];
    // The rest of the field is zeroed too, so a shorter session leaves no tail of a longer earlier
    // one.
    for (int i = n; i < TARN_SESSION_UNITS; i++) tarn.session[i] = 0;
}

namespace {

// A name joins (or leaves) the friends' or the ignored list, and the channel
// members of that name take (or lose) the list's flag with it.
int tarn_AddListName(const NameList& list, const char* name, uint32_t flag, uint32_t flags) {
    // With a full list or a null name nothing is inserted, and the members keep their flags.
    if (!tarn_Insert(list, name, flags)) return 0;
    char copy[TARN_NAME_SIZE];
    // The name is cut as the members' names are; an uncut long name would match no member.
    tarn_CopyName(copy, name, TARN_NAME_SIZE);
    tarn_MarkMembers(copy, flag, true);
    return 1;
}

int tarn_RemoveListName(const NameList& list, const char* name, uint32_t flag) {
    // Copied before the removal: the name may point into the list, where another entry takes its
    // place, and the members must still be compared with the right name.
    char copy[TARN_NAME_SIZE];
    tarn_CopyName(copy, name, TARN_NAME_SIZE);
    tarn_Remove(list, copy);
    tarn_MarkMembers(copy, flag, false);
    return 1;
}

}  // namespace

// A non-zero added lists a new friend as online from the start; tarn_OnAvatar passes 0 and marks
// the online ones afterwards. Members of that name get the friend flag, not the online one.
int tarn_AddFriendName(const char* name, int added) {
    return tarn_AddListName(tarn_Friends(), name, TARN_FLAG_FRIEND,
                            added ? TARN_FLAG_FRIEND | TARN_FLAG_ONLINE : TARN_FLAG_FRIEND);
}

int tarn_RemoveFriendName(const char* name) { return tarn_RemoveListName(tarn_Friends(), name, TARN_FLAG_FRIEND); }

int tarn_AddIgnoredName(const char* name, int added) {
    return tarn_AddListName(tarn_Ignored(), name, TARN_FLAG_IGNORED, added ? TARN_FLAG_IGNORED | 2 : TARN_FLAG_IGNORED);
}

int tarn_RemoveIgnoredName(const char* name) { return tarn_RemoveListName(tarn_Ignored(), name, TARN_FLAG_IGNORED); }

int tarn_AddMember(const char* name) {
    char copy[TARN_NAME_SIZE];
    if (!name) return 0;
    tarn_CopyName(copy, name, TARN_NAME_SIZE);
    // tarn_MarkMembers reaches only members present when the friends' list changes, so someone who
    // joins later is looked up here.
    uint32_t flags = tarn_Find(tarn_Friends(), copy) >= 0 ? TARN_FLAG_FRIEND | 2 : 2;
    return tarn_Insert(tarn_Members(), copy, flags);
}

int tarn_RemoveMember(const char* name) { return tarn_Remove(tarn_Members(), name); }

const char* tarn_ChannelDisplayName(const char* name) {
    if (!name) name = "";
    // The part after the last plus sign is shown: "east+Tavern" gives "Tavern", and a name without
    // a plus sign is kept whole. The answer lies in a shared buffer that the next call overwrites.
    const char* plus = strrchr(name, '+');
    str_SafeCopy(inner.displayName, plus ? plus + 1 : name, (int)sizeof inner.displayName);
    return inner.displayName;
}

// ---------------------------------------------------------------- account, chat and friends

int tarn_CreateAccount(const char* user, const char* password, const char* third, const char* birthDate,
                       const char* handle, int action) {
    // A refusal stores no action, so the caller has only the 0 to go by; tarn_Login, in contrast,
    // completes its action itself.
    if (!tarn.connected || !tarn.client) return 0;
    char16_t wide[4][TARN_NAME_UNITS];
    tarn_ToWide(password, wide[0], TARN_NAME_UNITS);
    tarn_ToWide(third, wide[1], TARN_NAME_UNITS);
    tarn_ToWide(birthDate, wide[2], TARN_NAME_UNITS);
    tarn_ToWide(handle, wide[3], TARN_NAME_UNITS);
    tarn.accountaction = action;
    str_SafeCopy(tarn.username, user ? user : "", (int)sizeof tarn.username);
    // Zeroed in full before the new name goes in, so no end of a longer earlier name remains
    // behind the terminator.
    memset(tarn.usernamewide, 0, sizeof tarn.usernamewide);
    tarn_ToWide(user, tarn.usernamewide, TARN_NAME_UNITS);
    // A missing handle is passed on as null, which the client can tell from an empty one.
    tarn.client->CreateAccount(tarn.usernamewide, wide[0], wide[1], wide[2], handle ? wide[3] : nullptr);
    // Wipes the four rows as one run of 4 * 64 = 256 units, so the client must be done with the
    // texts when the call above returns.
    tarn_Wipe(&wide[0][0], sizeof wide / sizeof(char16_t));
    return 1;
}

// Without a connection the login cannot be sent: its action ends at once
// with the time-out result instead of waiting for a reply that never comes.
void tarn_Login(const char* user, const char* password, int action) {
    // Stored before the connection is tested, because tarn_Complete below needs it in the field to
    // end it.
    tarn.loginaction = action;
    str_SafeCopy(tarn.username, user ? user : "", (int)sizeof tarn.username);
    memset(tarn.usernamewide, 0, sizeof tarn.usernamewide);
    tarn_ToWide(user, tarn.usernamewide, TARN_NAME_UNITS);
    if (!tarn.connected || !tarn.client) {
        tarn_Complete(&tarn.loginaction, REALM_RESULT_TIMEOUT);
        return;
    }
    char16_t wide[TARN_NAME_UNITS];
    tarn_ToWide(password, wide, TARN_NAME_UNITS);
    tarn.client->Login(tarn.usernamewide, wide);
    tarn_Wipe(wide, TARN_NAME_UNITS);
}

void tarn_Logout(int action) {
    if (tarn.loggedin) {
        // The session goes into the request before it is wiped. The client itself stays, so a new
        // login needs no new connect.
        if (tarn.client) tarn.client->Logout(tarn.session);
        tarn.loggedin = 0;
        tarn.hosting = 0;
        tarn.inchannel = 0;
        tarn_Wipe(tarn.session, TARN_SESSION_UNITS);
    }
    // The logout is not waited for: the action ends here with result 0, also when nobody was
    // logged in. A local field is enough, as no later reply has to find it.
    int32_t field = action;
    tarn_Complete(&field, 0);
}

int tarn_GetAvatar(int action) {
    if (!tarn.connected || !tarn.loggedin || !tarn.client) return 0;
    tarn.avataraction = action;
    tarn.client->GetAvatar(tarn.session);
    return 1;
}

void tarn_GetChannelList(void) {
    if (!tarn_SessionReady() || !tarn.client) return;
    tarn.client->GetChannelList(tarn.session);
}

void tarn_LeaveChannel(void) {
    if (!tarn.inchannel) return;
    if (tarn.client) {
        char16_t name[TARN_TEXT_SIZE];
        tarn_ToWide(tarn.channel.name, name, TARN_TEXT_SIZE);
        tarn.client->LeaveChannel(tarn.session, name);
    }
    // The channel counts as left as soon as the request is made. From here on chat and member news
    // are ignored until a join succeeds.
    memset(&tarn.channel, 0, sizeof tarn.channel);
    tarn.inchannel = 0;
}

void tarn_JoinChannel(int action, int index) {
    // The index refers to the sorted list that tarn_OnChannelList left, so one taken before a
    // newer list arrived may mean another channel. An index outside the list cancels the action
    // and keeps the current channel.
    if (index < 0 || index >= tarn.numchannels) {
        onlineimports_Get()->cancelAction();
        return;
    }
    // Has to come before the join request: tarn_OnChannelJoined ignores a reply that arrives while
    // inchannel is still set.
    tarn_LeaveChannel();
    tarn.joinaction = action;
    if (!tarn.client) return;
    char16_t name[TARN_TEXT_SIZE];
    tarn_ToWide(tarn.channels[index].name, name, TARN_TEXT_SIZE);
    tarn.client->JoinChannel(tarn.session, name);
}

void tarn_SendChannelMessage(const char* text) {
    if (!tarn.inchannel || !tarn.client) return;
    // Static, to keep 4096 bytes off the stack. A longer text is cut to 2047 units.
    static char16_t message[TARN_MESSAGE_UNITS];
    char16_t name[TARN_TEXT_SIZE];
    tarn_ToWide(tarn.channel.name, name, TARN_TEXT_SIZE);
    tarn_ToWide(text, message, TARN_MESSAGE_UNITS);
    tarn.client->SendChannelMessage(tarn.session, name, message);
}

void tarn_SendPrivateMessage(const char* handle, const char* text) {
    if (!tarn.client) return;
    // The first free entry remembers the message until its result arrives, when
    // tarn_OnPrivateMessageResult needs the handle and text for the chat line. With all entries in
    // use the message is not sent.
    for (TarnPendingMessage& entry : tarn.pendingmessages) {
        if (entry.used) continue;
        static char16_t message[TARN_MESSAGE_UNITS];
        char16_t to[TARN_NAME_SIZE];
        tarn_ToWide(handle, to, TARN_NAME_SIZE);
        tarn_ToWide(text, message, TARN_MESSAGE_UNITS);
        memset(&entry, 0, sizeof entry);
        tarn_CopyName(entry.handle, handle, TARN_NAME_SIZE);
        // This copy serves the report alone and may be shorter than the message sent.
        tarn_CopyName(entry.text, text, TARN_TEXT_SIZE);
        entry.track = tarn.client->SendPrivateMessage(tarn.session, to, message);
        entry.used = 1;
        return;
    }
}

void tarn_ToggleFriend(const char* name) {
    if (!tarn.client || !name) return;
    for (TarnPendingFriend& entry : tarn.pendingfriends) {
        if (entry.used) continue;
        memset(&entry, 0, sizeof entry);
        tarn_CopyName(entry.name, name, TARN_NAME_SIZE);
        char16_t wide[TARN_NAME_SIZE];
        // Made from the entry's cut name, so that the name sent and the name listed on success are
        // the same.
        tarn_ToWide(entry.name, wide, TARN_NAME_SIZE);
        // The list as it stands now decides between add and remove. It is not changed here:
        // tarn_OnNameListChange does that when the server agrees, finding this entry by its track.
        if (tarn_Find(tarn_Friends(), entry.name) >= 0)
            entry.track = tarn.client->RemoveFriend(tarn.session, wide);
        else
            entry.track = tarn.client->AddFriend(tarn.session, wide);
        entry.used = 1;
        return;
    }
}

// The lobby's ignore command: no realm request carries an ignore change, so
// nothing is sent and no pending entry is taken (an entry without a request
// would never be answered, and the table would fill for good).
void tarn_AddPendingName(const char* name) {
    char copy[TARN_NAME_SIZE];
    tarn_CopyName(copy, name, TARN_NAME_SIZE);
    (void)tarn_Find(tarn_Ignored(), copy);
}

int tarn_SetLanguage(int action) {
    // tarn_OnRulesText completes this action, when the rules text arrives.
    tarn.languageaction = action;
    if (tarn.client) tarn.client->SetLanguage("en", "US");
    return action;
}

// ---------------------------------------------------------------- handlers: connection and account

void Tarn_OnConnect(void) {
    if (tarn.connected) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "Tarn_OnConnect()", "Already Connected, callback ignored");
        return;
    }
    tarn.connected = 1;
    tarn_Trace("connected");
    // After a reconnect that nobody asked for, the field is 0 and this does nothing.
    tarn_Complete(&tarn.connectaction, 0);
    tarn_Debug("We have connected to the Gatehall server!");
}

void tarn_OnDisconnect(void) {
    // tarn_Logout has already cleared this flag, so losing the connection after a logout does not
    // send the player back to the main screen.
    if (tarn.loggedin) {
        // The login state and session are gone before connectionLost runs, so whatever the program
        // does there finds nobody logged in.
        tarn.loggedin = 0;
        tarn_Wipe(tarn.session, TARN_SESSION_UNITS);
        onlineimports_Get()->connectionLost();
    }
    // The client is kept. With connected at 0, a later tarn_Connect hands its action to this
    // client instead of making a new one.
    tarn.connected = 0;
    tarn_Trace("disconnected");
    tarn_Debug("We have disconnected to the Gatehall server!");
}

void tarn_OnAccountCreated(uint32_t, uint32_t result, const char16_t*) {
    tarn_Debug(result == 0 ? "Account Creation Succesfull!" : "Account Creation Failure");
    tarn_Complete(&tarn.accountaction, result);
}

void tarn_OnLogin(uint32_t, uint32_t result, const char16_t* session, const char16_t* handle) {
    if (result != 0) {
        tarn_Complete(&tarn.loginaction, result);
        tarn_Debug("Login failed");
        return;
    }
    // A second success must not replace the session in use, nor run the login's completion again.
    if (tarn.loggedin) {
        tarn_Debug("Gatehall is trying to log us in again...!");
        return;
    }
    tarn.loggedin = 1;
    // Session and handles are set before the action completes, because the front end may go
    // straight on to requests such as tarn_GetAvatar, which send the session.
    tarn_SetSession(session);
    tarn_ToNarrow(handle, tarn.chathandle, (int)sizeof tarn.chathandle);
    // Widened from the narrowed handle, not copied from the server's text, so both forms have lost
    // the same control bytes.
    tarn_ToWide(tarn.chathandle, tarn.chathandlewide, 512);
    tarn_Complete(&tarn.loginaction, 0);
    tarn_Debug("We have logged onto the Gatehall server!");
}

void tarn_OnAvatar(uint32_t, uint32_t result, const char16_t* const* friends, uint32_t friendCount,
                   const char16_t* const* online, uint32_t onlineCount) {
    if (result != 0) {
        tarn_Debug("Avatar Creation Failure");
    } else {
        tarn_Debug("Avatar Creation Successfull!");
        // The reply replaces the whole list. The count from the server needs no test of its own,
        // since tarn_Insert refuses names once the table is full.
        tarn.numfriends = 0;
        for (uint32_t i = 0; friends && i < friendCount; i++) {
            char name[TARN_NAME_SIZE];
            tarn_ToNarrow(friends[i], name, TARN_NAME_SIZE);
            tarn_AddFriendName(name, 0);
        }
        for (uint32_t i = 0; online && i < onlineCount; i++) {
            char name[TARN_NAME_SIZE];
            tarn_ToNarrow(online[i], name, TARN_NAME_SIZE);
            // Marks friends listed just above; an online name that is not among them is ignored.
            for (int f = 0; f < tarn.numfriends; f++)
                if (strcmp(tarn.friends[f].name, name) == 0) tarn.friends[f].flags |= TARN_FLAG_ONLINE;
        }
        tarn_RefreshFriends();
        lobbyHooks.refreshIgnored();
    }
    tarn_Complete(&tarn.avataraction, result);
}

// ---------------------------------------------------------------- handlers: channels and messages

void tarn_OnChannelList(uint32_t, uint32_t, const char16_t* const* names, const char16_t* const* texts,
                        const uint32_t* values1, const uint32_t* values2, uint32_t count) {
    tarn.numchannels = 0;
    for (uint32_t i = 0; names && i < count && tarn.numchannels < TARN_CHANNELS; i++) {
        // The entry is counted before it is filled, which the loop condition allows: it has just
        // made sure that a place is free.
        TarnChannel& c = tarn.channels[tarn.numchannels++];
        tarn_ToNarrow(names[i], c.name, TARN_TEXT_SIZE);
        tarn_ToNarrow(texts ? texts[i] : nullptr, c.text, TARN_TEXT_SIZE);
        c.value1 = values1 ? values1[i] : 0;
        c.value2 = values2 ? values2[i] : 0;
        // A channel without a text shows its name. The copy takes sizeof c.text bytes, so both
        // fields must have the same size.
        if (!c.text[0]) memcpy(c.text, c.name, sizeof c.text);
    }
    // An exchange sort: entry i is swapped with every later entry whose name
    // is smaller, so equal names keep the order this gives. It runs on the
    // entries' indexes, and the entries move once at the end.
    static uint16_t order[TARN_CHANNELS];
    static TarnChannel sorted[TARN_CHANNELS];
    int n = tarn.numchannels;
    for (int i = 0; i < n; i++) order[i] = (uint16_t)i;
    // For c, a, b the first round swaps c with a, giving a, c, b, and the second swaps c with b.
    // Writing i + 1 < n keeps an empty list out of the loop.
    for (int i = 0; i + 1 < n; i++) {
        for (int j = i + 1; j < n; j++) {
            if (strcmp(tarn.channels[order[i]].name, tarn.channels[order[j]].name) > 0) {
                uint16_t swap = order[i];
                order[i] = order[j];
                order[j] = swap;
            }
        }
    }
    // The entries are gathered in a second table, since moving them in place would overwrite some
    // that are still to be read.
    for (int i = 0; i < n; i++) sorted[i] = tarn.channels[order[i]];
    memcpy(tarn.channels, sorted, (size_t)n * sizeof(TarnChannel));
    tarn_Trace("channels %d", tarn.numchannels);
    lobbyHooks.refreshChannels();
}

// A refused join changes nothing but the front end's action: the user is in
// no channel, and chat is not sent to a channel without a name.
void tarn_OnChannelJoined(uint32_t, uint32_t result, const char16_t* channel, const char16_t* topic,
                          const char16_t* const* members, uint32_t memberCount) {
    // A reply that comes after a logout, or while a channel is held, must not replace the current
    // channel and its members.
    if (!tarn.loggedin || tarn.inchannel) return;
    if (result == 0) {
        tarn_ToNarrow(channel, tarn.channel.name, TARN_TEXT_SIZE);
        tarn_ToNarrow(topic, tarn.channel.text, TARN_TEXT_SIZE);
        tarn.nummembers = 0;
        for (uint32_t i = 0; members && i < memberCount && i < (uint32_t)TARN_MEMBERS; i++) {
            char name[TARN_NAME_SIZE];
            tarn_ToNarrow(members[i], name, TARN_NAME_SIZE);
            tarn_AddMember(name);
        }
        // The name is tested after cleaning, so one made up of nothing but control bytes leaves
        // the user in no channel, and the outcome below becomes REALM_RESULT_MALFORMED.
        tarn.inchannel = tarn.channel.name[0] != 0;
        if (tarn.inchannel)
            tarn_Trace("joined \"%s\" members=%d", tarn_TraceText(tarn.channel.name).c_str(), tarn.nummembers);
        lobbyHooks.refreshMembers();
    }
    // A success that names no channel is as good as a malformed reply.
    uint32_t outcome = result == 0 && !tarn.inchannel ? REALM_RESULT_MALFORMED : result;
    tarn_Complete(&tarn.joinaction, outcome);
}

void tarn_OnPrivateMessageResult(uint32_t track, uint32_t result) {
    for (TarnPendingMessage& entry : tarn.pendingmessages) {
        // The track from the send call ties the reply to its message; the used test keeps cleared
        // entries, whose track is 0, from matching.
        if (!entry.used || entry.track != track) continue;
        char line[512];
        if (result == 0)
            str_FormatPositional(line, (int)sizeof line, text_GetText(TEXT_TARN_MESSAGE_SENT_ID), 2, entry.handle,
                                 entry.text);
        else
            str_FormatPositional(line, (int)sizeof line, text_GetText(TEXT_TARN_MESSAGE_FAILED_ID), 2, entry.handle,
                                 tarn_GetResultText(result));
        tarn_ChatLine(line);
        // Frees the entry for another message, whether this one arrived or failed.
        memset(&entry, 0, sizeof entry);
    }
}

namespace {

// What a friends or ignore result does with its list: the list's own add and
// remove, its four lines and its refresh. The ignore results come with no
// request yet, so no pending entry has a track; a track of 0 matches none.
struct TarnNameList {
    int (*add)(const char* name, int added);
    int (*remove)(const char* name);
    int added, removed, notAdded, notRemoved;  // text ids
    void (*refresh)(void);
    bool needsTrack;
};

// Looks the hook up at the time of the call. The constant table below is built before the program
// sets its hooks, so a stored pointer would stay the default.
void RefreshIgnored(void) { lobbyHooks.refreshIgnored(); }

const TarnNameList kFriendList = {tarn_AddFriendName,
                                  tarn_RemoveFriendName,
                                  TEXT_TARN_FRIEND_ADDED_ID,
                                  TEXT_TARN_FRIEND_REMOVED_ID,
                                  TEXT_TARN_FRIEND_NOT_ADDED_ID,
                                  TEXT_TARN_FRIEND_NOT_REMOVED_ID,
                                  tarn_RefreshFriends,
                                  false};
const TarnNameList kIgnoredList = {tarn_AddIgnoredName,
                                   tarn_RemoveIgnoredName,
                                   TEXT_TARN_IGNORE_ADDED_ID,
                                   TEXT_TARN_IGNORE_REMOVED_ID,
                                   TEXT_TARN_IGNORE_NOT_ADDED_ID,
                                   TEXT_TARN_FRIEND_NOT_REMOVED_ID,
                                   RefreshIgnored,
                                   true};

void tarn_OnNameListChange(const TarnNameList& list, uint32_t track, uint32_t result, bool add) {
    for (TarnPendingFriend& entry : tarn.pendingfriends) {
        if (!entry.used || entry.track != track || (list.needsTrack && track == 0)) continue;
        char line[256];
        char name[TARN_NAME_SIZE];
        // The name is saved and the entry freed before the list, the chat line and the refresh are
        // touched, so a hook called from there finds this place free again.
        memcpy(name, entry.name, sizeof name);
        memset(&entry, 0, sizeof entry);
        if (result == 0) {
            if (add)
                list.add(name, 1);
            else
                list.remove(name);
            // The list was changed before this line and is refreshed after it. A failure below
            // writes its line and leaves the list as it was.
            str_FormatDataText(line, (int)sizeof line, text_GetText(add ? list.added : list.removed), name, 0);
            tarn_ChatLine(line);
            list.refresh();
        } else {
            str_FormatPositional(line, (int)sizeof line, text_GetText(add ? list.notAdded : list.notRemoved), 2, name,
                                 tarn_GetResultText(result));
            tarn_ChatLine(line);
        }
    }
}

}  // namespace

void tarn_OnFriendAdded(uint32_t track, uint32_t result) { tarn_OnNameListChange(kFriendList, track, result, true); }
void tarn_OnFriendRemoved(uint32_t track, uint32_t result) { tarn_OnNameListChange(kFriendList, track, result, false); }
void tarn_OnIgnoredAdded(uint32_t track, uint32_t result) { tarn_OnNameListChange(kIgnoredList, track, result, true); }
void tarn_OnIgnoredRemoved(uint32_t track, uint32_t result) {
    tarn_OnNameListChange(kIgnoredList, track, result, false);
}

// The length comes from the server: only the text's own units are copied,
// and a length beyond any rules text gives empty texts.
void tarn_OnRulesText(uint32_t, uint32_t result, const char16_t* text, uint32_t units) {
    tarn_FreeRules();
    uint32_t length = 0;
    if (text && units <= TARN_RULES_MAX_UNITS)
        while (length < units && text[length]) length++;
    // The zeroed memory supplies the terminators. If the server states 10 units but the text ends
    // after 2, length is 2, and the blocks are 6 and 3 bytes.
    tarn.rules16 = (char16_t*)MEM_ALLOC((length + 1) * 2, MEMA_ZERO, "Tarn Rules16");
    tarn.rules8 = (char*)MEM_ALLOC(length + 1, MEMA_ZERO, "Tarn Rules8");
    if (tarn.rules16 && length) memcpy(tarn.rules16, text, length * 2);
    // Reads the bounded copy, not the server's text, which need not end in a terminator. Line
    // feeds are kept here because the rules run over several lines.
    if (tarn.rules8) tarn_ToNarrow(tarn.rules16, tarn.rules8, (int)(length + 1), true);
    if (tarn.languageaction) tarn_Trace("done %d result=%u", tarn.languageaction, result);
    onlineimports_Get()->executeAction(tarn.languageaction, result);
}

void tarn_OnMemberJoined(const char16_t*, const char16_t* member) {
    // Outside a channel the members are of no use: the next successful join builds the list anew.
    if (!tarn.inchannel) return;
    char name[TARN_NAME_SIZE];
    tarn_ToNarrow(member, name, TARN_NAME_SIZE);
    tarn_AddMember(name);
    lobbyHooks.refreshMembers();
}

void tarn_OnMemberLeft(const char16_t*, const char16_t* member) {
    if (!tarn.inchannel) return;
    char name[TARN_NAME_SIZE];
    tarn_ToNarrow(member, name, TARN_NAME_SIZE);
    tarn_RemoveMember(name);
    lobbyHooks.refreshMembers();
}

void tarn_OnPrivateMessage(const char16_t* sender, const char16_t* text) {
    char name[TARN_NAME_SIZE];
    char message[1024];
    char line[1024];
    tarn_ToNarrow(sender, name, TARN_NAME_SIZE);
    tarn_ToNarrow(text, message, (int)sizeof message);
    // Name, label and message share 1023 bytes, so a message near the limit loses its end.
    tarn_Join(line, (int)sizeof line, name, " (Private): ", message);
    tarn_ChatLine(line);
}

void tarn_OnChannelMessage(const char16_t* channel, const char16_t* sender, const char16_t* text) {
    if (!tarn.inchannel) return;
    char name[TARN_TEXT_SIZE];
    // Narrowed just as the joined channel's name was, so the same server name gives the same bytes
    // and the comparison holds.
    tarn_ToNarrow(channel, name, TARN_TEXT_SIZE);
    if (strcmp(name, tarn.channel.name) != 0) return;
    char from[TARN_NAME_SIZE];
    char message[1024];
    char line[1024];
    tarn_ToNarrow(sender, from, TARN_NAME_SIZE);
    tarn_ToNarrow(text, message, (int)sizeof message);
    tarn_Join(line, (int)sizeof line, from, ": ", message);
    tarn_ChatLine(line);
}

void tarn_OnFriendStatus(const char16_t* name, bool online) {
    char friendName[TARN_NAME_SIZE];
    tarn_ToNarrow(name, friendName, TARN_NAME_SIZE);
    for (int i = 0; i < tarn.numfriends; i++) {
        if (strcmp(tarn.friends[i].name, friendName) != 0) continue;
        if (online)
            tarn.friends[i].flags |= TARN_FLAG_ONLINE;
        else
            tarn.friends[i].flags &= ~TARN_FLAG_ONLINE;
    }
    // Refreshes even when the name is no friend's; the flags are then unchanged.
    tarn_RefreshFriends();
}

// ---------------------------------------------------------------- result texts

const char* tarn_GetResultText(uint32_t code) {
    static const char* const kLiterals[] = {"Protocol Violation",   "Invalid Game Name",   "Invalid Game Location",
                                            "Invalid Banner",       "Invalid Message",     "Invalid Language Code",
                                            "Invalid Country Code", "Invalid Chat Handle", "Chat Handle Taken"};
    // Codes 0 to 44 follow one another in the text table, 45 to 53 are the literals above, so 47
    // takes entry 2, "Invalid Game Location". Higher codes are put into a general text as a
    // number. A new literal must move the bound 53 as well.
    if (code <= 44) return text_GetText(TEXT_REALM_RESULT_FIRST_ID + (int)code);
    if (code <= 53) return text_Literal(kLiterals[code - 45]);
    str_FormatDataText(inner.resultText, (int)sizeof inner.resultText, text_GetText(TEXT_REALM_RESULT_OTHER_ID),
                       nullptr, (int)code);
    return inner.resultText;
}

// A failed request is the server's doing, never this machine's: reported as
// a warning, on which the game's reporter does not quit.
int tarn_ReportRealmResult(uint32_t code) {
    static const char* const kTexts[] = {"Realm Result: Timeout",
                                         "Realm Result: Database failure",
                                         "Realm Result: Already have account",
                                         "Realm Result: Invalid login info",
                                         "Realm Result: No realm account",
                                         "Realm Result: No Wayhold account",
                                         "Realm Result: Invalid session",
                                         "Realm Result: Chat server error",
                                         "Realm Result: Login server error",
                                         "Realm Result: Realm server error"};
    // Answers 1 for success and 0 for every other code. Codes above 10 have no text here and give
    // 0 without a report; code 10 takes entry 9, the last.
    if (code == 0) return 1;
    if (code <= 10) REPORT_CAPTION(ERROR_LEVEL_WARNING, TARN_CAPTION, "%s", kTexts[code - 1]);
    return 0;
}

// ---------------------------------------------------------------- hosted games

void tarn_CreateGame(int gameSocket, const char* gameName, int value1, int value2, int value3, const void*, int port) {
    if (!tarn_SessionReady() || !tarn.client) return;
    char address[64];
    tarn_FormatAddress(onlineimports_Get()->getLocalAddress(), (uint16_t)port, address, (int)sizeof address);
    char16_t name[TARN_NAME_UNITS], location[TARN_NAME_UNITS];
    tarn_ToWide(gameName, name, TARN_NAME_UNITS);
    tarn_ToWide(address, location, TARN_NAME_UNITS);
    RealmGameAttributeSet attributes;
    tarn.client->CreateGame(tarn.session, TARN_GAME_KIND, (uint32_t)value1, (uint32_t)value2, (uint32_t)value3, name,
                            attributes, location);
    tarn.gamesocket = gameSocket;
    tarn.hosting = 1;
    // Built now, with the current session, so that the packet is ready when tarn_OnGameCreated
    // learns where to send it.
    tarn_BuildDiscoveryPacket();
}

void tarn_CloseGame(void) {
    if (!tarn.connected || !tarn.loggedin || !tarn.hosting || !tarn.client) return;
    tarn.client->CloseGame(tarn.session);
    // Stops the repeated discovery packets in tarn_Update.
    tarn.hosting = 0;
}

int tarn_MatchGames(int gameKind, int value1, int value2, int value3, const void*, int value4, int value5, int value6,
                    int context, TarnMatchFn callback) {
    if (!tarn_SessionReady() || !tarn.client) return 0;
    // Stored before the request is made; tarn_OnMatchGame calls it once for each game found.
    tarn.matchcallback = callback;
    RealmGameAttributeSet attributes;
    return (int)tarn.client->MatchGames(tarn.session, (uint32_t)gameKind, (uint32_t)value1, (uint32_t)value2,
                                        (uint32_t)value3, attributes, (uint32_t)value4, (uint32_t)value5,
                                        (uint32_t)value6, (uint32_t)context);
}

void tarn_GetGame(const char* name) {
    if (!tarn_SessionReady() || !tarn.client) return;
    char16_t wide[TARN_NAME_UNITS];
    tarn_ToWide(name, wide, TARN_NAME_UNITS);
    tarn.client->GetGame(tarn.session, wide);
}

void tarn_CreateGameByName(const char* name) {
    if (!tarn_SessionReady() || !tarn.client) return;
    char16_t wide[TARN_NAME_UNITS];
    tarn_ToWide(name, wide, TARN_NAME_UNITS);
    tarn.client->CreateGameByName(tarn.session, wide, nullptr);
}

bool tarn_BuildDiscoveryPacket(void) {
    // Zero stands for no packet, and tarn_SendDiscoveryPacket tests for it. Resetting it first
    // keeps an old packet from being sent when there is no client to build a new one.
    tarn.discoverylength = 0;
    if (tarn.client)
        tarn.discoverylength = (int32_t)tarn.client->BuildDiscoveryPacket(tarn.discoverypacket, tarn.session);
    return tarn.discoverylength != 0;
}

// A target that did not resolve is skipped: address 0 is nobody.
void tarn_SendDiscoveryPacket(void) {
    if (!tarn.discoverylength || !tarn.discoveryaddress) return;
    uint32_t a = tarn.discoveryaddress;
    tarn_Trace("discovery %u.%u.%u.%u:%u bytes=%d", a >> 24, (a >> 16) & 255, (a >> 8) & 255, a & 255,
               tarn.discoveryport & 0xFFFF, tarn.discoverylength);
    // Sent from the game's own socket, not over the client's connection to the realm server.
    dsock_SendTo(tarn.gamesocket, tarn.discoveryaddress, (uint16_t)tarn.discoveryport, tarn.discoverypacket,
                 tarn.discoverylength);
}

void tarn_OnGameCreated(uint32_t, uint32_t result, const char* host, uint32_t port) {
    if (result != 0) {
        tarn_Debug("Unable to create game");
        return;
    }
    tarn_CopyName(tarn.discoveryhost, host, (int)sizeof tarn.discoveryhost);
    tarn.discoveryaddress = dsock_ResolveHost(tarn.discoveryhost);
    tarn.discoveryport = port & 0xFFFF;
    if (tarn.discoveryaddress) {
        // The first packet leaves at once; tarn_Update repeats it every TARN_DISCOVERY_TICKS ticks
        // while the game is hosted.
        tarn_SendDiscoveryPacket();
        tarn_Debug("We have created a game and sent discovery packet!");
    } else {
        tarn_Debug("We have created a game!");
    }
}

void tarn_OnMatchGame(uint32_t, uint32_t result, uint32_t count, const char16_t* const* addresses,
                      const char16_t* const* names, const char16_t* const* thirds) {
    if (result != 0) {
        tarn_Debug("Match game failed");
        return;
    }
    if (tarn.matchcallback) {
        TarnMatchFn callback = tarn.matchcallback;
        for (uint32_t i = 0; i < count; i++) {
            // The buffers belong to this round of the loop, so the callback must copy whatever it
            // wants to keep. A missing array gives empty texts, so no null reaches the callback.
            char address[128], name[128], third[128];
            tarn_ToNarrow(addresses ? addresses[i] : nullptr, address, 128);
            tarn_ToNarrow(names ? names[i] : nullptr, name, 128);
            tarn_ToNarrow(thirds ? thirds[i] : nullptr, third, 128);
            tarn_Trace("game \"%s\" \"%s\"", tarn_TraceText(address).c_str(), tarn_TraceText(name).c_str());
            callback(address, name, third);
        }
        tarn.matchcallback = nullptr;
    }
    tarn_Debug(count > 0 ? "OnMatchGame(): We found some games!" : "OnMatchGame(): No games found");
}

void tarn_OnGetGame(uint32_t, uint32_t result) {
    tarn_Debug(result == 0 ? "We have gotten the game!" : "We failed to get the game");
}

void Tarn_NotifyGameDiscovered(const char* text, uint32_t value) {
    char line[128];
    char shown[64];
    tarn_CopyName(shown, text, (int)sizeof shown);
    // This text is already 8-bit and does not pass through tarn_ToNarrow, so its control bytes are
    // dealt with here, each becoming a space.
    for (char* p = shown; *p; p++)
        if ((unsigned char)*p < 0x20) *p = ' ';
    snprintf(line, sizeof line, "Tarn_NotifyGameDiscovered(): %s, %i", shown, (int)value);
    tarn_Trace("discovered \"%s\" %u", tarn_TraceText(shown).c_str(), value);
    tarn_Debug(line);
}

// ---------------------------------------------------------------- address texts

namespace {

// A decimal number of at most 5 digits, nothing else; -1 when not.
long tarn_ReadNumber(const char* part) {
    size_t n = strlen(part);
    // Five digits reach 99999 at most, so the sum cannot overflow. Signs and blanks, which strtol
    // would accept, are refused; leading zeros are allowed.
    if (n == 0 || n > 5) return -1;
    long v = 0;
    for (size_t i = 0; i < n; i++) {
        if (part[i] < '0' || part[i] > '9') return -1;
        v = v * 10 + (part[i] - '0');
    }
    return v;
}

// Splits a copy of text (at most 63 characters) at the separators into
// exactly want parts; 0 when the count differs.
int tarn_Split(const char* text, const char* separators, char copy[64], const char* parts[], int want) {
    // The parts point into this copy, so the caller's buffer must live as long as they are used.
    tarn_CopyName(copy, text, 64);
    int n = 0;
    char* p = copy;
    parts[n++] = p;
    for (; *p; p++) {
        if (!strchr(separators, *p)) continue;
        *p = 0;
        if (n == want) return 0;
        // Two separators in a row leave an empty part here, which tarn_ReadNumber then refuses.
        parts[n++] = p + 1;
    }
    return n == want;
}

int tarn_ReadOctets(const char* const* parts, uint32_t* address) {
    uint32_t a = 0;
    for (int i = 0; i < 4; i++) {
        long v = tarn_ReadNumber(parts[i]);
        if (v < 0 || v > 255) return 0;
        a = (a << 8) | (uint32_t)v;
    }
    *address = a;
    return 1;
}

}  // namespace

int tarn_ParseAddress(const char* text, uint32_t* address, uint16_t* port) {
    // Both results are zeroed first, so a refused text leaves 0 and not an earlier address. Either
    // pointer may be null.
    if (address) *address = 0;
    if (port) *port = 0;
    if (!text || !*text) return 0;
    char copy[64];
    const char* parts[5];
    if (!tarn_Split(text, ".:", copy, parts, 5)) return 0;
    uint32_t a = 0;
    long p = tarn_ReadNumber(parts[4]);
    if (!tarn_ReadOctets(parts, &a) || p < 0 || p > 65535) return 0;
    if (address) *address = a;
    if (port) *port = (uint16_t)p;
    return 1;
}

int tarn_FormatAddress(uint32_t address, uint16_t port, char* out, int size) {
    if (!out || size <= 0) return 0;
    snprintf(out, (size_t)size, "%i.%i.%i.%i:%i", (int)(address >> 24), (int)((address >> 16) & 255),
             (int)((address >> 8) & 255), (int)(address & 255), (int)port);
    return 1;
}

int tarn_ParseIPAddress(const char* text, uint32_t* address) {
    if (!text || !address) return 0;
    *address = 0;
    char copy[64];
    const char* parts[4];
    if (!tarn_Split(text, ".", copy, parts, 4)) return 0;
    return tarn_ReadOctets(parts, address);
}

// ---------------------------------------------------------------- traces
std::string tarn_TraceText(const char* text) {
    std::string out;
    if (!text) return out;
    for (int i = 0; text[i] && i < TARN_TRACE_TEXT; i++) {
        unsigned char c = (unsigned char)text[i];
        // Quotes and backslashes are escaped too, so a traced text cannot end its own quotes or
        // imitate an escape. A line feed becomes \x0A, which keeps the trace on one line.
        if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += (char)c;
        }
    }
    return out;
}

// ---------------------------------------------------------------- tests

void tarn_SetClockForTest(RealmClock* clock) { inner.clock = clock; }

int tarn_QueuedRequestsForTest(void) { return tarn.client ? (int)tarn.client->Connection().QueuedCount() : 0; }
int tarn_AwaitedRepliesForTest(void) { return tarn.client ? (int)tarn.client->Connection().PendingCount() : 0; }
