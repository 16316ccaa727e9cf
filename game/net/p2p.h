// Peer-to-peer sessions: one UDP game socket per machine, a leading peer and
// up to twelve followers, datagrams with a 14-byte header, and game packets
// that carry subpackets with reliable delivery (p2p.cpp: sessions and
// datagrams; p2ppacket.cpp: peer records, subpackets and the send schedule).
#pragma once
#include <cstdint>

#include "game/play/gamestate.h"
#include "game/play/missionsetup.h"
#include "game/play/playercommand.h"
#include "shared/core/byteorder.h"
#include "shared/data/builtinids.h"

constexpr uint32_t P2P_MAGIC = 0x4F725501;
constexpr uint8_t P2P_PROTOCOL = 34;
constexpr int P2P_HEADER_SIZE = 14;
constexpr int P2P_MAX_DATAGRAM = 4096;
constexpr int P2P_CACHE_BYTES = 2176;
constexpr int P2P_CACHE_ENTRIES = 24;
constexpr int P2P_RECV_PER_TICK = 50;
constexpr int P2P_FIRST_PORT = 4017;
constexpr int P2P_PORT_COUNT = 16;
constexpr int P2P_MAX_PEERS = 12;
constexpr int P2P_LOBBY_SLOTS = 12;
constexpr int P2P_START_POSITIONS = 16;
constexpr int P2P_GAME_LIST_SIZE = 16;
constexpr int P2P_NAME_SIZE = 32;
constexpr int P2P_PASSWORD_SIZE = 16;
constexpr int P2P_MAX_DISCOVERY_TARGETS = 8;

constexpr int P2P_GAME_INFO_SIZE = 103;
constexpr int P2P_JOIN_REQUEST_SIZE = 53;
constexpr int P2P_PING_REPLY_SIZE = 44;

// Game packets and subpackets.
constexpr int P2P_MAX_GAME_PACKET = 2048;
constexpr int P2P_SPLIST_SIZE = 128;
constexpr int P2P_SUBPACKET_BYTES = 600;  // Lobby Info L with 12 slots is the longest
constexpr int P2P_SUBPACKET_TYPES = 15;
constexpr int P2P_TIMEOUT_TICKS = 1500;
constexpr int P2P_START_TIMEOUT_TICKS = 4000;
constexpr int P2P_CHAT_TEXT_MAX = 160;
constexpr int P2P_CHAT_ALL = 2;  // chat kinds carried and shown
constexpr int P2P_CHAT_TEAM = 3;
constexpr int P2P_COMMAND_SIZE = 50;
constexpr int P2P_PLAYER_START_SIZE = 52;
constexpr int P2P_INITIATE_GAME_SIZE = 58;
constexpr int P2P_GAME_STATE_SIZE = 32;

// Front-end screens the network turns to.
constexpr int P2P_SCREEN_GAME_LIST = 18;
constexpr int P2P_SCREEN_STAGING_ROOM = 19;

enum : uint8_t {
    P2P_MSG_DISCOVERY = 6,
    P2P_MSG_GAME_INFO = 7,
    P2P_MSG_JOIN_REQUEST = 8,
    P2P_MSG_JOIN_REFUSAL = 9,
    P2P_MSG_GAME_PACKET = 10,
    P2P_MSG_PING = 11,
    P2P_MSG_PING_REPLY = 12,
};

enum : uint8_t {
    P2P_REFUSE_PASSWORD = 1,
    P2P_REFUSE_FULL = 4,
    P2P_REFUSE_NOT_IN_FRONTEND = 5,
    P2P_REFUSE_NAME_TAKEN = 6,
    P2P_REFUSE_NAME_RESERVED = 7,
    P2P_REFUSE_BAD_REQUEST = 8,
    P2P_REFUSE_CHECKSUM = 9,
};

enum : int32_t {
    SP_NULL = 0,
    SP_LOGON_ACK_L = 1,
    SP_END_CONNECTION = 2,
    SP_CHAT_REQUEST_F = 3,
    SP_CHAT_L = 4,
    SP_PLAYER_START_L = 5,
    SP_INITIATE_GAME_L = 6,
    SP_LOBBY_INFO_L = 7,
    SP_START_GAME_REQ_F = 8,
    SP_NEW_START_INFO_F = 9,
    SP_KICK_PLAYER = 10,
    SP_COMMAND = 11,
    SP_LEADER_HEARTBEAT_L = 12,
    SP_FOLLOWER_HEARTBEAT_F = 13,
    SP_GAME_STATE_F = 14,
};

constexpr int32_t SPF_UNRELIABLE = 1;  // sent once, no id tag
constexpr int32_t SPF_VARIABLE = 2;    // a 16-bit length precedes the data

struct P2PHeader {
    uint32_t magic;
    uint8_t protocol;
    uint8_t kind;
    uint16_t length;
    uint16_t tag;
    uint16_t packetId;
    uint16_t ackId;
};

struct SendListEntry {
    uint16_t idTag;
    int32_t type;
    int32_t length;
    int32_t flags;
    uint8_t bytes[P2P_SUBPACKET_BYTES];
};

struct P2PClient {
    char name[P2P_NAME_SIZE];
    int32_t tag;
    int32_t active;
    int32_t peerId;
    int32_t reportedFrame;
    uint32_t address;
    int32_t port;
    int32_t timeoutClock;
    uint16_t nextSendId;
    uint16_t lastAckId;
    uint16_t lastRecvId;
    SendListEntry splist[P2P_SPLIST_SIZE];
    int32_t splistCount;
    int32_t largestPacket;
    int32_t packetSizes[16];
    GameStateCheck gameState;
    int32_t team;             // the partner's own team once the game starts; 0 = none yet
    int32_t refusedCommands;  // its commands refused so far; the first is reported
};

// Who directs the handler: which side may send a type.
enum : int32_t { SPDIR_NONE = 0, SPDIR_FROM_LEADER = 1, SPDIR_FROM_FOLLOWER = 2, SPDIR_BOTH = 3 };

struct SubPacketType {
    int32_t type;
    char name[32];
    int32_t length;
    void (*handler)(const uint8_t* data, int length);
    int32_t flags;
    int32_t direction;
};

struct GameListEntry {
    char gameName[P2P_NAME_SIZE];
    char mapName[P2P_NAME_SIZE];
    char hostName[P2P_NAME_SIZE];
    uint32_t address;
    int32_t port;
    int32_t mapValue;
    int32_t age;
    int32_t usedSlots;
    int32_t slots;
    int32_t password;
    int32_t roundTrip;
    int32_t pingTimer;
    int32_t pingId;
    int32_t settingA, settingB, settingC;
};

// Lobby slot states: open, a human, a computer player of difficulty 0 to 2, closed.
enum : int32_t {
    LOBBY_OPEN = 0,
    LOBBY_HUMAN = 1,
    LOBBY_COMPUTER_EASY = 2,
    LOBBY_COMPUTER_HARD = 4,
    LOBBY_CLOSED = 5,
};
// Faction choices: 0 is faction 3, 1 and 2 themselves, 3 random.
enum : int32_t { LOBBY_FACTION_THIRD = 0, LOBBY_FACTION_RANDOM = 3 };

struct LobbySlot {
    char name[P2P_NAME_SIZE];
    int32_t state;    // LOBBY_*
    int32_t faction;  // the choice, LOBBY_FACTION_*
    int32_t peerId;
    int32_t allianceGroup;
    int32_t colour;
    int32_t kest;           // the chosen Kest's definition id
    int32_t startPosition;  // 1-based; 0 random
};

struct StartPosition {
    int32_t team;
    int32_t x, y;
};

struct P2PReceiveEntry {
    uint32_t address;
    uint16_t port;
    uint8_t bytes[P2P_CACHE_BYTES];
    int32_t length;
};

// The part of a map list entry hosting reads.
struct P2PMapTeam {
    uint32_t flags;  // bit 0: playable
    int32_t x, y;
};
struct P2PMapEntry {
    char name[P2P_NAME_SIZE];
    int32_t value;
    P2PMapTeam teams[16];  // 1..15 used
};

struct P2PData {
    int32_t initialized;
    const SubPacketType* subpacketTable;
    int32_t nextPeerId;
    int32_t ticks;
    int32_t packetInterval;
    int32_t debugDump;
    int32_t session;
    int32_t socket;
    int32_t localPort;
    uint32_t localAddress;
    char playerName[P2P_NAME_SIZE];
    char gameName[P2P_NAME_SIZE];
    char password[P2P_PASSWORD_SIZE];
    int32_t leader;
    int32_t ownPeerId;
    char mapName[P2P_NAME_SIZE];
    int32_t mapValue;
    int32_t sessionMode;
    int32_t startLoading;
    int32_t browsing;
    GameListEntry gameList[P2P_GAME_LIST_SIZE];
    struct RWin* gameListWindow;
    int32_t browseRounds;
    int32_t joining;
    uint32_t joinAddress;
    int32_t joinPort;
    int32_t joinTicks;
    char joinPassword[P2P_PASSWORD_SIZE];
    P2PClient peers[P2P_MAX_PEERS];
    int32_t peerCount;
    P2PClient leaderLink;
    int32_t leaderChanged;
    LobbySlot lobbySlots[P2P_LOBBY_SLOTS];
    int32_t ownLobbySlot;
    StartPosition startPositions[P2P_START_POSITIONS];
    int32_t lobbySlotCount;
    P2PReceiveEntry cache[P2P_CACHE_ENTRIES];
    int32_t cacheBusy[P2P_CACHE_ENTRIES];
    P2PClient* currentPeer;
    float expFactor;
    float hitPointFactor;
    int16_t startingPlat;
    int32_t furtherSetting;
    int32_t settingA, settingB, settingC;
    int32_t gameOption1, gameOption2;
    int32_t allowedFrame;
    int32_t commandDelay;
    int32_t slowestTeam;
    int32_t waitSeconds;
    int32_t positionFree[16];
    GameStateCheck ownGameState;
};

// Counters and the last refusal, for diagnostics and tests.
struct P2PStats {
    int32_t badDatagrams;       // dropped by the bounds checks
    int32_t ignoredKinds;       // kinds outside 6..12
    int32_t foreignPackets;     // game packets from an unknown sender or with a wrong tag
    int32_t refusedSubpackets;  // wrong direction or another team's command
    int32_t refusedCommands;    // commands refused: another side, a frame outside the window, a flood
    int32_t lastRefusal;        // -1 none
    char refusalText[129];
    int32_t unavailable;  // no game socket could be opened
};

// A test transport: when set, every datagram goes here instead of to the socket.
typedef int (*P2PSendHook)(uint32_t address, uint16_t port, const uint8_t* data, int length);

// Header and payload codecs (exposed for tests and the fuzz target).
void p2p_EncodeHeader(const P2PHeader* header, uint8_t out[P2P_HEADER_SIZE]);
void p2p_DecodeHeader(const uint8_t in[P2P_HEADER_SIZE], P2PHeader* header);

// Sessions and datagrams.
int p2p_Init(void);
int p2p_Shutdown(void);
int p2p_StartSession(int mode);
int p2p_HostGame(const char* gameName, const char* password, const P2PMapEntry* map, const char* playerName,
                 int settingA, int settingB, int settingC);
void p2p_EndSession(void);
void p2p_StartBrowsing(struct RWin* window);
void p2p_StopBrowsing(void);
int p2p_SetJoinTarget(uint32_t address, int port, const char* playerName, const char* password);
int p2p_ClearJoinTarget(void);
int p2p_IsSessionActive(void);
int32_t p2p_GetAllowedFrame(void);
void p2p_Update(void);
int p2p_SendMessage(int kind, int tag, int packetId, int ackId, uint32_t address, int port, const void* payload,
                    int length);
int p2p_SendSimpleMessage(int kind, uint32_t address, int port, const void* payload, int length);
int p2p_CacheDatagram(uint32_t address, uint16_t port, const uint8_t* data, int length);
int p2p_GetCachedPacket(uint32_t* address, uint16_t* port, uint8_t* buffer, int* length, int size);
void server_IPRecvCB(void);
void p2p_OnOnlineGameFound(const char* address, const char* gameName, const char* hostName);

// Discovery targets: addresses (host order) that discovery queries go to, on
// all 16 game ports. Read from ORU_DISCOVERY_TARGETS (comma-separated dotted
// addresses) when a session starts; the broadcast address when unset.
int p2p_SetDiscoveryTargets(const char* list);
int p2p_GetDiscoveryTargets(uint32_t* out, int capacity);

// Game packets and subpackets.
const SubPacketType* p2p_GetSubPacketTable(void);
int p2p_AddSubPacket(int type, P2PClient* client, const void* data, int length);
int p2p_AddSubPacketToLeader(int type, const void* data, int length);
int p2p_AddSubPacketToAll(int type, const void* data, int length);
// The local player's chat: the leader sends it to every peer, a follower to
// the leader, which passes it on. The caller shows its own line.
void p2p_SendChat(const char* text, int kind, int team);
// A peer's chat line: to the staging room's chat in the front end, else as a
// chat message; team chat only between teams allied both ways.
void p2p_ShowChat(const char* text, int kind, int team);
int p2p_SendGamePacket(P2PClient* client);
void p2p_HandleGamePacket(P2PClient* client, const uint8_t* datagram, int length);
int p2p_VerifyGamePacket(const uint8_t* payload, int length);
void p2p_HandleSubPacket(int type, const uint8_t* data, int length);
void p2p_AckSubPackets(P2PClient* client, uint16_t ackId);
void p2p_ClearPeer(P2PClient* client);
void p2p_KickPlayer(int lobbySlot);
void p2p_DumpSendList(const P2PClient* client);
void p2p_DumpGamePacket(const uint8_t* payload, int length);
void p2p_SendSchedule(void);
// Queues a command of this machine's user for the partners (leader: every follower; follower: the leader).
void p2p_SendCommand(const PlayerCommand* command);
// The Command subpacket's 50 bytes.
void p2p_EncodeCommand(const PlayerCommand* command, uint8_t out[P2P_COMMAND_SIZE]);
void p2p_DecodeCommand(const uint8_t in[P2P_COMMAND_SIZE], PlayerCommand* command);
// A follower's own team, against which its commands are checked.
void p2p_SetPeerTeam(int peerId, int team);

const P2PData* p2p_GetData(void);
// The record to change in place: this module's packet handlers (p2ppacket.cpp) and tests.
P2PData* p2p_EditData(void);
P2PStats* p2p_GetStats(void);
void p2p_SetSendHook(P2PSendHook hook);
// Sends bytes through the game socket unchanged (the test transport's way out).
int p2p_SendRaw(uint32_t address, uint16_t port, const uint8_t* data, int length);

// Lockstep (p2plockstep.cpp): the allowed frame, heartbeats, game-state
// records and their comparison, and the leader's replacement.
void p2p_ComputeAllowedFrame(void);
void p2p_ComputeGameState(void);
// The leader's comparison of the records; the team it conceded, or 0.
int p2p_CheckGameFrameCRC(void);
// After the leader is lost: concede 1 when it timed out, 0 when it said goodbye.
void p2p_ReplaceLeader(int concede);
// The end of a networked mission: last heartbeats and goodbyes.
void p2p_LeaveSession(void);
const char* p2p_GetGameStateName(int index);
void p2p_EncodeGameState(const GameStateCheck* check, uint8_t out[P2P_GAME_STATE_SIZE]);
void p2p_DecodeGameState(const uint8_t in[P2P_GAME_STATE_SIZE], GameStateCheck* check);
// Steps 7 and 8 of p2p_Update: records, the comparison and heartbeats in a mission.
void p2p_LockstepTick(void);
void p2p_ResetLockstep(void);
// What the heartbeat subpackets change (both values only grow).
void p2p_OnLeaderHeartbeatData(const uint8_t* data);
void p2p_OnFollowerHeartbeatData(P2PClient* from, const uint8_t* data);

// The staging room (p2pstaging.cpp).
constexpr int P2P_KEST_CHOICES = 6;
constexpr int32_t P2P_KEST_NONE = OBJDEF_ID_NONE;  // for a faction outside 1..3
constexpr char P2P_MAP_FOLDER[] = "maps";
// A Kest of the faction: the choice when it is one of the faction's, else a draw.
int p2p_ChooseKest(int choice, int faction);
// The leader turns the lobby slots into the setup's start slots (draws on stream 0).
void p2p_BuildStartSlots(void);
// The leader sends every start slot and the setup to every follower.
void p2p_StartGame(void);
// A follower's choice for its own slot (what: 1 faction, 2 Kest, 3 colour, 4 alliance group).
int p2p_SendNewStartInfo(int what, int32_t value);
void p2p_SendLobbyInfo(void);
// The Player Start L and Initiate Game L subpackets and what a follower makes of them.
void p2p_EncodePlayerStart(int index, const StartSlot* slot, uint8_t out[P2P_PLAYER_START_SIZE]);
void p2p_EncodeInitiateGame(const MissionSetup* setup, int32_t commandDelay, uint8_t out[P2P_INITIATE_GAME_SIZE]);
void p2p_OnPlayerStartData(const uint8_t* data);
void p2p_OnInitiateGameData(const uint8_t* data);
// A map name a leader may hand followers: a plain ".bms" file name.
int p2p_IsPlainMapName(const char* name);

// Little-endian helpers shared by the two halves.
// Copies a fixed-size wire text into out (size bytes), always terminated.
void p2p_CopyName(char* out, int size, const uint8_t* in, int inSize);
