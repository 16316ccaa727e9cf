// Game packets and reliable subpackets (p2ppacket.cpp): the subpacket types
// and their handlers, each partner's send list and the send schedule, chat,
// and the Command subpacket, which carries a player command's wire form
// (game/play/playercommand.h) from the queue of one machine to the others'.
#pragma once
#include <cstdint>

#include "game/net/p2p.h"

constexpr int P2P_MAX_GAME_PACKET = 2048;
constexpr int P2P_SUBPACKET_TYPES = 19;
constexpr int P2P_SUBPACKET_TYPES_EARLIER = 17;  // what a build without feature bits reads
constexpr int P2P_TIMEOUT_TICKS = 1500;
constexpr int P2P_START_TIMEOUT_TICKS = 4000;
constexpr int P2P_COMMAND_SIZE = 50;  // a command in its wire form, carried as it is
constexpr int P2P_CHAT_TEXT_MAX = 160;
constexpr int P2P_DUMPS_PER_PARTNER = 3;         // malformed packets dumped per partner
constexpr int P2P_REPORT_INTERVAL_TICKS = 6000;  // a minute: one report of them per partner
constexpr int P2P_CHAT_ALL = 2;                  // chat kinds carried and shown
constexpr int P2P_CHAT_TEAM = 3;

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
    SP_HELD_COMMANDS_F = 15,    // after a change of leader: the commands a follower holds
    SP_AGREED_COMMANDS_L = 16,  // and the set the new leader made of them
    SP_FULL_STATE_F = 17,       // a follower's full-state record (P2P_FEATURE_FULL_STATE)
    SP_FULL_STATE_ON_L = 18,    // every machine of the game sends them
};

constexpr int32_t SPF_UNRELIABLE = 1;  // sent once, no id tag
constexpr int32_t SPF_VARIABLE = 2;    // a 16-bit length precedes the data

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
// Handles a game packet from the partner of the record; 1 when it was taken
// (its id in the window and confirmed, its subpackets well formed).
int p2p_HandleGamePacket(P2PClient* client, const uint8_t* datagram, int length);
int p2p_VerifyGamePacket(const uint8_t* payload, int length);
// The subpacket types this machine reads: all of them, or an earlier build's.
int p2p_KnownSubPacketTypes(void);
void p2p_HandleSubPacket(int type, const uint8_t* data, int length);
void p2p_AckSubPackets(P2PClient* client, uint16_t ackId);
// Whether the record still stands for the partner at that address: handling
// a packet may end it or (the leader link) hand it to the next leader.
int p2p_SamePartner(const P2PClient* client, uint32_t address, int32_t port);
// Sends what is queued for the partner, then End Connection on its own,
// several times (the record stays; the caller clears it).
void p2p_SendEndConnection(P2PClient* client);
void p2p_ClearPeer(P2PClient* client);
// Drops a follower: in a mission it is told first (Kick Player), so that it
// ends its game at once instead of waiting out its own time-out.
void p2p_RemovePeer(P2PClient* client);
void p2p_KickPlayer(int lobbySlot);
void p2p_DumpSendList(const P2PClient* client);
void p2p_DumpGamePacket(const uint8_t* payload, int length);
// Where dumps go instead of numbered files in the working folder (null: the
// files). The name is the files' numbered pattern; the text is the whole dump.
typedef void (*P2PDumpSink)(const char* name, const char* text, int length);
void p2p_SetDumpSink(P2PDumpSink sink);
void p2p_SendSchedule(void);
// Queues a command of this machine's user, its wire form's P2P_COMMAND_SIZE
// bytes, for the partners (leader: every follower; follower: the leader).
void p2p_SendCommand(const uint8_t* bytes, int length);
// A follower's own team, against which its commands are checked.
void p2p_SetPeerTeam(int peerId, int team);
