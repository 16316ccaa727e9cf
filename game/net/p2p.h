// Peer-to-peer sessions: one UDP game socket per machine, a leading peer and
// up to twelve followers, datagrams with a 14-byte header, and the session
// record that the folder's other modules share (its peer records, lobby slots
// and game list). This module (p2p.cpp) starts and ends sessions, browses,
// joins and takes datagrams; game packets and subpackets are p2ppacket's,
// lockstep is p2plockstep's and the staging room's rules are p2pstaging's.
#pragma once
#include <cstdint>

#include "game/net/netint.h"

constexpr uint32_t P2P_MAGIC = 0x4F725501;
// Raised with every change a partner of an older build would misread (35:
// Held Commands F and Agreed Commands L): such a peer's datagrams are
// dropped, so it never joins. What a later build adds without changing what
// an earlier one reads goes by feature bits instead (below), so that both
// still play together.
constexpr uint8_t P2P_PROTOCOL = 35;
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
// A join request may carry one byte more: the joiner's feature bits. A leader
// of an earlier build reads the first 53 bytes and no more; a joiner of an
// earlier build sends none, and so has no features.
constexpr int P2P_JOIN_FEATURES_AT = 53;
// Feature bits. Full State F: this machine sends the full-state hash of each
// record frame, and reads the subpackets that say so (types 17 and 18).
constexpr int32_t P2P_FEATURE_FULL_STATE = 1;
constexpr int32_t P2P_FEATURES = P2P_FEATURE_FULL_STATE;
constexpr int P2P_PING_REPLY_SIZE = 44;

// A peer record's send list.
constexpr int P2P_SPLIST_SIZE = 128;
// Receiving game packets. A partner's packet ids go up by one a packet, a
// packet every 10 ticks. The window a packet id is taken in runs from
// P2P_ID_BEHIND ids before the newest packet taken to P2P_ID_AHEAD after it.
// A genuine partner never jumps further: silent for P2P_TIMEOUT_TICKS (1,500
// ticks, 150 ids) it is dropped, and at a mission's first frames after
// 4,000 ticks (400 ids); at 20% loss a run of 500 lost packets does not happen.
// A packet more than P2P_ID_NEAR ids past the newest taken is taken only
// when one of the P2P_ID_NEAR ids before it came too (at 20% loss one
// packet in 125 waits one packet more): a single forged datagram with a made-up id
// is held back, and the partner's next packet, which carries every reliable
// subpacket still unacknowledged, is taken instead. Should forged ids move
// the newest taken past the partner's, P2P_ID_BEHIND_RUN of the partner's
// packets in a row, each newer than the one before yet behind that mark,
// bring it back to them (late packets never come so).
constexpr int P2P_ID_AHEAD = 500;
constexpr int P2P_ID_BEHIND = 500;
constexpr int P2P_ID_NEAR = 3;
constexpr int P2P_ID_BEHIND_RUN = 4;
constexpr int P2P_ID_RING = 1024;  // covers the window
static_assert(P2P_ID_AHEAD + P2P_ID_BEHIND + P2P_ID_NEAR < P2P_ID_RING, "the rings cover the window");
// Followers' commands a leader takes that some machine may still have to run:
// at most this many from one follower, and together at most half of a
// command queue (the rest is the scripts' and the computer players'), so
// that no follower's flood can fill another machine's queue.
constexpr int P2P_PEER_PENDING = 64;
constexpr int P2P_PENDING_TOTAL = 128;
constexpr int P2P_SUBPACKET_BYTES = 600;  // Lobby Info L with 12 slots is the longest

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

struct P2PHeader {
    uint32_t magic;
    uint8_t protocol;
    uint8_t kind;
    uint16_t length;
    uint16_t tag;
    uint16_t packetId;
    uint16_t ackId;
};

// A full-state record: the record frame and the hash of the whole
// synchronised state at its end (game/sim/statehash.h), which peers compare
// beside the game-state record when every machine of the game sends one.
struct NetFullState {
    uint32_t frame;
    uint64_t hash;
};

struct SendListEntry {
    uint16_t idTag;
    int32_t type;
    int32_t length;
    int32_t flags;
    uint8_t bytes[P2P_SUBPACKET_BYTES];
};

// The reliable subpackets handled under one id tag: the digests of the runs
// of that tag handled (the partner's and up to three others in its name).
constexpr int P2P_TAG_DIGESTS = 4;
struct P2PHandledTag {
    uint16_t tag;
    uint8_t count;
    uint8_t next;
    uint32_t digests[P2P_TAG_DIGESTS];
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
    NetGameState gameState;
    int32_t team;             // the partner's own team once the game starts; 0 = none yet
    int32_t refusedCommands;  // its commands refused so far; the first is reported
    // After a change of leader: the partner has sent every command it holds,
    // and the last frame it had run then.
    int32_t heldDone;
    int32_t heldFrame;
    // Malformed game packets from the partner: dumps written, reports made
    // and the tick of the last report (one a minute at most).
    int32_t badPacketDumps;
    int32_t badPacketReports;
    int32_t badPacketReportTick;
    // Lobby choices refused from the partner, and the tick of the last
    // report of one (one a minute at most).
    int32_t refusedChoices;
    int32_t refusedChoiceReportTick;
    // Ticks the leader has waited for the partner's game-state record of a
    // frame the partner has already run, and whether that wait was reported.
    int32_t recordWaitTicks;
    int32_t recordWaitReported;
    // Game-state records refused from the partner (a frame not yet reached;
    // the first far-off one is reported).
    int32_t refusedRecords;
    // Conceded as out of sync by this leader: left out of the comparisons
    // from then on, and dropped once its concede has had time to reach it.
    int32_t conceded;
    int32_t concededAtFrame;
    // The leader: the frames of this follower's commands it took that some
    // machine may not have run yet (a follower's share of every queue).
    int32_t pendingFrames[P2P_PEER_PENDING];
    int32_t pendingCount;
    // The leader: the partner's feature bits (from its join request) and its
    // last full-state record.
    int32_t features;
    NetFullState fullState;
    // The last packet id sent to the partner (0: none yet): an acknowledgement
    // beyond it speaks of a packet the partner never had.
    uint16_t lastSentId;
    // Packet ids received from the partner and the id tags of the reliable
    // subpackets handled, each in its slot of a ring (id modulo the size).
    // A tag's digests tell the partner's subpackets from others a forger
    // sent with the same tag: those are handled too, never instead.
    uint16_t receivedIds[P2P_ID_RING];
    P2PHandledTag handledTags[P2P_ID_RING];
    // Game packets refused for their packet id (out of the window) and
    // acknowledgements refused (beyond lastSentId), reported together at
    // most once a minute; and packets held back for want of a neighbour.
    int32_t refusedIds;
    int32_t refusedAcks;
    int32_t forgeryReports;
    int32_t forgeryReportTick;
    int32_t unconfirmedPackets;
    // Packets taken behind the newest, each newer than the one before: the
    // partner's own ids, when a forger's moved the mark past them.
    int32_t behindRun;
    uint16_t behindNewest;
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

struct SubPacketType;

// Commands kept for a change of leader (p2plockstep.cpp): each in its wire form.
constexpr int P2P_HELD_COMMAND_BYTES = 50;
constexpr int P2P_HELD_CAPACITY = 1024;  // this machine's own and received
constexpr int P2P_POOL_CAPACITY = 2048;  // the followers' held commands, or the agreed set
struct P2PHeldCommand {
    int32_t frame;
    int32_t source;  // the peer record it came from; -1 this machine or the leader's set
    uint8_t bytes[P2P_HELD_COMMAND_BYTES];
};
struct P2PHandover {
    P2PHeldCommand held[P2P_HELD_CAPACITY];
    int32_t heldCount;
    int32_t heldLost;   // dropped from a full list (reported once)
    int32_t gathering;  // a new leader waits for its followers' held commands
    int32_t gatherTicks;
    P2PHeldCommand pool[P2P_POOL_CAPACITY];
    int32_t poolCount;
    int32_t lateAgreed;                        // agreed commands for a frame already run (reported once)
    int32_t deferredTeams[P2P_MAX_PEERS + 1];  // concedes waiting for the agreed set, and their reasons
    int32_t deferredReasons[P2P_MAX_PEERS + 1];
    int32_t deferredCount;
};

struct P2PData {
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
    // The leader: the greatest allowed frame it has given out; a follower may
    // have run that far, so no command for it or an earlier frame is taken.
    int32_t announcedFrame;
    int32_t commandDelay;
    int32_t slowestTeam;
    int32_t waitSeconds;
    int32_t positionFree[16];
    NetGameState ownGameState;
    P2PHandover handover;
    // Every machine of the game sends full-state records (the leader found
    // that all its followers' builds do and said so with Full State On L):
    // they are taken, sent and compared beside the game-state records.
    int32_t fullStateOn;
    NetFullState ownFullState;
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
    // The leader removed this machine from a running mission (Kick Player):
    // the mission frame then, 0 when it has not.
    int32_t removedAtFrame;
    int32_t removed;
    // Game packets refused for a packet id outside the window, held back for
    // want of a neighbour, and acknowledgements refused (beyond the last id sent).
    int32_t refusedPacketIds;
    int32_t unconfirmedPackets;
    int32_t refusedAcks;
};

// Header codecs (exposed for tests and the fuzz target).
void p2p_EncodeHeader(const P2PHeader* header, uint8_t out[P2P_HEADER_SIZE]);
void p2p_DecodeHeader(const uint8_t in[P2P_HEADER_SIZE], P2PHeader* header);

// Sessions and datagrams. The loop hears of the start and the shutdown
// through the import table (sessionChanged).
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
void p2p_Update(void);
int p2p_SendMessage(int kind, int tag, int packetId, int ackId, uint32_t address, int port, const void* payload,
                    int length);
int p2p_SendSimpleMessage(int kind, uint32_t address, int port, const void* payload, int length);
int p2p_CacheDatagram(uint32_t address, uint16_t port, const uint8_t* data, int length);
int p2p_GetCachedPacket(uint32_t* address, uint16_t* port, uint8_t* buffer, int* length, int size);
void server_IPRecvCB(void);
void p2p_OnOnlineGameFound(const char* address, const char* gameName, const char* hostName);
// The leader's Lobby Info L to every follower: the settings and the lobby slots.
void p2p_SendLobbyInfo(void);

// Discovery targets: addresses (host order) that discovery queries go to, on
// all 16 game ports. Read from ORU_DEV_DISCOVERY_TARGETS (comma-separated dotted
// addresses) when a session starts; the broadcast address when unset.
int p2p_SetDiscoveryTargets(const char* list);
int p2p_GetDiscoveryTargets(uint32_t* out, int capacity);

// This machine's feature bits (P2P_FEATURES unless set): a test plays a
// machine of an earlier build with 0, which also reads game packets as that
// build did (a packet with a subpacket type it did not know is refused whole).
void p2p_SetOwnFeatures(int32_t features);
int32_t p2p_GetOwnFeatures(void);

const P2PData* p2p_GetData(void);
// The record to change in place: the folder's other modules and tests.
P2PData* p2p_EditData(void);
P2PStats* p2p_GetStats(void);
// Reads "a.b.c.d:port" (at most 64 characters); 1 on success, 0 with both outputs 0 otherwise.
int p2p_ParseAddress(const char* text, uint32_t* address, uint16_t* port);
// Sends bytes through the game socket unchanged: the transport by default,
// and a test transport's way out.
int p2p_SendRaw(uint32_t address, uint16_t port, const uint8_t* data, int length);

// Copies a fixed-size wire text into out (size bytes), always terminated.
void p2p_CopyName(char* out, int size, const uint8_t* in, int inSize);
