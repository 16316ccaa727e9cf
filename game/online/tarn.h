// The online-service adapter: the game's one realm client, the state the
// online screens show (TarnData), the operations the front end's online
// actions and the lobby call, the handlers that take the realm's replies and
// notifications, and the keep-alive and discovery timing of the main tick.
//
// Everything runs on the main thread; the handlers run inside tarn_Update
// (the realm client's pump). The screens read TarnData through tarn_GetData;
// only this module changes it.
#pragma once
#include <cstdint>
#include <string>

constexpr int TARN_CHANNELS = 256;
constexpr int TARN_MEMBERS = 512;
constexpr int TARN_FRIENDS = 128;
constexpr int TARN_IGNORED = 128;
constexpr int TARN_PENDING_MESSAGES = 16;
constexpr int TARN_PENDING_FRIENDS = 8;
constexpr int TARN_NAME_SIZE = 32;
constexpr int TARN_TEXT_SIZE = 256;
constexpr int TARN_SESSION_UNITS = 512;
constexpr int TARN_DISCOVERY_SIZE = 64;
constexpr uint16_t TARN_REALM_PORT = 40801;
constexpr uint32_t TARN_CLIENT_ID = 1;
// Ticks of 10 ms: the pump, the discovery resend, the keep-alive, and how
// long a connect may take before it is given up.
constexpr uint32_t TARN_PUMP_TICKS = 10;
constexpr uint32_t TARN_DISCOVERY_TICKS = 1500;
constexpr uint32_t TARN_KEEPALIVE_TICKS = 6000;
constexpr uint32_t TARN_CONNECT_TICKS = 3000;
// The most units of a rules text kept; a longer one is refused whole.
constexpr uint32_t TARN_RULES_MAX_UNITS = 256 * 1024;
// Flags of TarnNameEntry.
constexpr uint32_t TARN_FLAG_FRIEND = 1;
constexpr uint32_t TARN_FLAG_ONLINE = 2;  // friends; for members: in the channel
constexpr uint32_t TARN_FLAG_IGNORED = 4;

struct TarnClient;

struct TarnChannel {
    char name[TARN_TEXT_SIZE];
    char text[TARN_TEXT_SIZE];
    uint32_t value1;
    uint32_t value2;
};

struct TarnNameEntry {
    char name[TARN_NAME_SIZE];
    uint32_t flags;
};

struct TarnPendingMessage {
    int32_t used;
    uint32_t track;
    char text[TARN_TEXT_SIZE];
    char handle[TARN_NAME_SIZE];
};

struct TarnPendingFriend {
    int32_t used;
    uint32_t track;
    char name[TARN_NAME_SIZE];
};

// Called once per game a match finds: its address text, name and third text.
typedef int (*TarnMatchFn)(const char* address, const char* name, const char* third);

struct TarnData {
    int32_t usable;
    int32_t connected;
    int32_t loggedin;
    int32_t hosting;
    TarnClient* client;
    char16_t session[TARN_SESSION_UNITS];
    int32_t gamesocket;
    uint32_t tick;
    char username[256];
    char16_t usernamewide[256];
    char chathandle[256];
    char16_t chathandlewide[512];
    char16_t* rules16;
    char* rules8;
    TarnMatchFn matchcallback;
    int32_t connectaction, loginaction, accountaction, avataraction, joinaction, languageaction;
    char discoveryhost[128];
    uint32_t discoveryaddress;
    uint32_t discoveryport;
    uint8_t discoverypacket[TARN_DISCOVERY_SIZE];
    int32_t discoverylength;
    TarnChannel channels[TARN_CHANNELS];
    int32_t numchannels;
    int32_t inchannel;
    TarnChannel channel;
    TarnNameEntry members[TARN_MEMBERS];
    int32_t nummembers;
    TarnNameEntry friends[TARN_FRIENDS];
    int32_t numfriends;
    TarnNameEntry ignored[TARN_IGNORED];
    int32_t numignored;
    TarnPendingMessage pendingmessages[TARN_PENDING_MESSAGES];
    TarnPendingFriend pendingfriends[TARN_PENDING_FRIENDS];
};

// What the adapter tells the lobby screen: refreshes of its panels and
// chat lines. Until the screen sets them they do nothing; a null entry, or a
// null table, keeps the default.
struct TarnLobbyHooks {
    void (*refreshChannels)(void) = [] {};
    void (*refreshMembers)(void) = [] {};
    void (*refreshFriends)(void) = [] {};
    void (*refreshIgnored)(void) = [] {};
    void (*addChatLine)(const char* text) = [](const char*) {};
};
void tarn_SetLobbyHooks(const TarnLobbyHooks* hooks);

// State (the record, its lists, the connection and the tick).
// Writes the online service's answers into the network's import table.
struct NetImports;
void tarn_NetEntries(NetImports* imports);
int tarn_Init(void);
void tarn_Shutdown(void);
const TarnData* tarn_GetData(void);
int tarn_Connect(int action);
// The realm server's host the next connect uses (ORU_DEV_REALM, else the
// setting RealmServer, else 127.0.0.1).
const char* tarn_ServerHost(void);
void tarn_Disconnect(void);
void tarn_Update(void);
int tarn_IsConnected(void);
int tarn_IsLoggedIn(void);
void tarn_SetSession(const char16_t* text);
int tarn_AddFriendName(const char* name, int added);
int tarn_RemoveFriendName(const char* name);
int tarn_AddIgnoredName(const char* name, int added);
int tarn_RemoveIgnoredName(const char* name);
int tarn_AddMember(const char* name);
int tarn_RemoveMember(const char* name);
const char* tarn_ChannelDisplayName(const char* name);

// Account, chat and friends.
int tarn_CreateAccount(const char* user, const char* password, const char* third, const char* birthDate,
                       const char* handle, int action);
void tarn_Login(const char* user, const char* password, int action);
void tarn_Logout(int action);
int tarn_GetAvatar(int action);
void tarn_GetChannelList(void);
void tarn_JoinChannel(int action, int index);
void tarn_LeaveChannel(void);
void tarn_SendChannelMessage(const char* text);
void tarn_SendPrivateMessage(const char* handle, const char* text);
void tarn_ToggleFriend(const char* name);
void tarn_AddPendingName(const char* name);
int tarn_SetLanguage(int action);

// Result texts.
const char* tarn_GetResultText(uint32_t code);
int tarn_ReportRealmResult(uint32_t code);

// Hosted games, matching and discovery. The attribute sets the peer-to-peer
// layer passes are empty; the requests carry empty sets.
void tarn_CreateGame(int gameSocket, const char* gameName, int value1, int value2, int value3, const void* attributes,
                     int port);
void tarn_CloseGame(void);
int tarn_MatchGames(int gameKind, int value1, int value2, int value3, const void* attributes, int value4, int value5,
                    int value6, int context, TarnMatchFn callback);
void tarn_GetGame(const char* name);
void tarn_CreateGameByName(const char* name);
bool tarn_BuildDiscoveryPacket(void);
void tarn_SendDiscoveryPacket(void);
// "a.b.c.d:port" (either separator splits): 1 with both set, else 0 with
// both 0. Octets above 255 and ports above 65535 are refused.
int tarn_ParseAddress(const char* text, uint32_t* address, uint16_t* port);
int tarn_FormatAddress(uint32_t address, uint16_t port, char* out, int size);
int tarn_ParseIPAddress(const char* text, uint32_t* address);

// The realm client's handlers (the TarnClient calls them from its pump).
void Tarn_OnConnect(void);
void tarn_OnDisconnect(void);
void tarn_OnAccountCreated(uint32_t track, uint32_t result, const char16_t* text);
void tarn_OnLogin(uint32_t track, uint32_t result, const char16_t* session, const char16_t* handle);
void tarn_OnAvatar(uint32_t track, uint32_t result, const char16_t* const* friends, uint32_t friendCount,
                   const char16_t* const* online, uint32_t onlineCount);
void tarn_OnChannelList(uint32_t track, uint32_t result, const char16_t* const* names, const char16_t* const* texts,
                        const uint32_t* values1, const uint32_t* values2, uint32_t count);
void tarn_OnChannelJoined(uint32_t track, uint32_t result, const char16_t* channel, const char16_t* topic,
                          const char16_t* const* members, uint32_t memberCount);
void tarn_OnPrivateMessageResult(uint32_t track, uint32_t result);
void tarn_OnFriendAdded(uint32_t track, uint32_t result);
void tarn_OnFriendRemoved(uint32_t track, uint32_t result);
void tarn_OnIgnoredAdded(uint32_t track, uint32_t result);
void tarn_OnIgnoredRemoved(uint32_t track, uint32_t result);
void tarn_OnRulesText(uint32_t track, uint32_t result, const char16_t* text, uint32_t units);
void tarn_OnGameCreated(uint32_t track, uint32_t result, const char* host, uint32_t port);
void tarn_OnMatchGame(uint32_t track, uint32_t result, uint32_t count, const char16_t* const* addresses,
                      const char16_t* const* names, const char16_t* const* thirds);
void tarn_OnGetGame(uint32_t track, uint32_t result);
void Tarn_NotifyGameDiscovered(const char* text, uint32_t value);
void tarn_OnMemberJoined(const char16_t* channel, const char16_t* member);
void tarn_OnMemberLeft(const char16_t* channel, const char16_t* member);
void tarn_OnPrivateMessage(const char16_t* sender, const char16_t* text);
void tarn_OnChannelMessage(const char16_t* channel, const char16_t* sender, const char16_t* text);
void tarn_OnFriendStatus(const char16_t* name, bool online);

// Tests: the realm client's clock (null: the system's); taken by the next
// tarn_Connect.
class RealmClock;
void tarn_SetClockForTest(RealmClock* clock);
// The client's requests not yet sent, and those sent and not yet answered;
// 0 without a client.
int tarn_QueuedRequestsForTest(void);
int tarn_AwaitedRepliesForTest(void);

// A text as the traces quote it: at most TARN_TRACE_TEXT bytes, anything
// unprintable (and the quote and backslash) as \xNN.
constexpr int TARN_TRACE_TEXT = 200;
std::string tarn_TraceText(const char* text);
