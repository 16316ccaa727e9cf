// The staging room's rules and the networked game start.
//
// The leader holds the lobby slots; followers see them through Lobby Info L
// and change only their own slot's choices. At the start the leader turns
// the lobby slots into the mission setup's start slots, making every random
// choice itself (stream 0: it is not the synchronised stream, and nothing of
// the simulation has started yet), and sends the finished slots to every
// follower: no follower ever draws, so every machine starts the same game.
//
// The map a follower loads is named by the leader. It is taken only as a
// plain ".bms" file name in the follower's own map folder (a setting of this
// machine), so no leader can make a follower open a file anywhere else.
#include "game/net/p2pstaging.h"

#include <strings.h>
#include <cstdio>
#include <cstring>

#include "game/net/imports.h"
#include "game/net/p2p.h"
#include "game/net/p2plockstep.h"
#include "game/net/p2ppacket.h"
#include "shared/core/byteorder.h"
#include "shared/core/error.h"
#include "shared/core/rand.h"
#include "shared/data/dmnamegen.h"

static struct { char mapFolder[P2P_MAP_FOLDER_SIZE]; } staging = {"maps"};

int p2p_SetFollowerMapFolder(const char* folder) {
    if (!folder || !*folder || strlen(folder) >= sizeof staging.mapFolder) return 0;
    snprintf(staging.mapFolder, sizeof staging.mapFolder, "%s", folder);
    return 1;
}

const char* p2p_GetFollowerMapFolder(void) { return staging.mapFolder; }

// Each faction's Kests, in draw order.
static const int32_t kKests[3][P2P_KEST_CHOICES] = {
    {OBJDEF_ID_KEST_GNOME_ENCHANTER, OBJDEF_ID_KEST_DWARF_CLERIC, OBJDEF_ID_KEST_HALFLING_ROGUE,
     OBJDEF_ID_KEST_HIGH_ELF_WIZARD, OBJDEF_ID_KEST_HUMAN_WARRIOR, OBJDEF_ID_KEST_HUMAN_PALADIN},
    {OBJDEF_ID_KEST_DARK_ELF_VORZEN_THRASK, OBJDEF_ID_KEST_OGRE_WARRIOR, OBJDEF_ID_KEST_TROLL_SHAMAN,
     OBJDEF_ID_KEST_DARK_ELF_NECROMANCER, OBJDEF_ID_KEST_ZHURR_ROGUE, OBJDEF_ID_KEST_RHISSA_MAGICIAN},
    {OBJDEF_ID_KEST_BARBARIAN_WARRIOR, OBJDEF_ID_KEST_WOOD_ELF_RANGER, OBJDEF_ID_KEST_SJARENE_BARD,
     OBJDEF_ID_KEST_WOOD_ELF_DRUID, OBJDEF_ID_KEST_BARBARIAN_QUARNVALD, OBJDEF_ID_KEST_SJARENE_MONK},
};

int p2p_ChooseKest(int choice, int faction) {
    if (faction < 1 || faction > 3) return P2P_KEST_NONE;
    const int32_t* kests = kKests[faction - 1];
    for (int i = 0; i < P2P_KEST_CHOICES; i++)
        if (kests[i] == choice) return choice;
    return kests[rand_WholeNumber(0, P2P_KEST_CHOICES)];
}

static int p2p_FactionOf(int choice) {
    switch (choice) {
    case 1: return 1;
    case 2: return 2;
    case LOBBY_FACTION_RANDOM: return rand_WholeNumber(0, 3) + 1;
    default: return 3;
    }
}

static int p2p_IsTaken(int state) { return state != LOBBY_OPEN && state != LOBBY_CLOSED; }

void p2p_BuildStartSlots(void) {
    P2PData* p = p2p_EditData();
    int positions = p->lobbySlotCount < P2P_START_POSITIONS ? p->lobbySlotCount : P2P_START_POSITIONS;
    for (int i = 0; i < 16; i++) p->positionFree[i] = i < positions;
    for (int i = 0; i < p->lobbySlotCount; i++) {
        const LobbySlot& slot = p->lobbySlots[i];
        if (p2p_IsTaken(slot.state) && slot.startPosition >= 1 && slot.startPosition <= positions)
            p->positionFree[slot.startPosition - 1] = 0;
    }
    StartSlot slots[NET_START_SLOTS] = {};
    int count = 0;
    for (int i = 0; i < p->lobbySlotCount && count < NET_START_SLOTS; i++) {
        const LobbySlot& lobby = p->lobbySlots[i];
        if (!p2p_IsTaken(lobby.state)) continue;
        StartSlot& slot = slots[count++];
        if (lobby.state == LOBBY_HUMAN) {
            slot.kind = START_SLOT_HUMAN;
            snprintf(slot.name, sizeof slot.name, "%s", lobby.name);
        } else {
            slot.kind = START_SLOT_COMPUTER;
            slot.difficulty = lobby.state - LOBBY_COMPUTER_EASY;
            const char* name = dmnamegen_CreateName(0, 0);
            if (name && *name)
                snprintf(slot.name, sizeof slot.name, "%s", name);
            else
                snprintf(slot.name, sizeof slot.name, "Computer %i", count);
        }
        int position = lobby.startPosition >= 1 && lobby.startPosition <= positions ? lobby.startPosition : 0;
        if (position == 0) {
            int free = 0;
            for (int k = 0; k < positions; k++) free += p->positionFree[k];
            if (free > 0) {
                int rank = rand_WholeNumber(0, free);
                for (int k = 0; k < positions && position == 0; k++) {
                    if (!p->positionFree[k]) continue;
                    if (rank-- == 0) position = k + 1;
                }
                p->positionFree[position - 1] = 0;
            }
        }
        slot.team = position ? p->startPositions[position - 1].team : 0;
        slot.faction = p2p_FactionOf(lobby.faction);
        slot.kest = p2p_ChooseKest(lobby.kest, slot.faction);
        slot.colour = lobby.colour;
        slot.allianceGroup = lobby.allianceGroup;
        slot.peerId = lobby.peerId;
        if (slot.kind != START_SLOT_HUMAN) continue;
        if (lobby.peerId == p->ownPeerId) {
            slot.sessionTag = p->session;
            continue;
        }
        for (const P2PClient& peer : p->peers) {
            if (!peer.active || peer.peerId != lobby.peerId) continue;
            slot.address = peer.address;
            slot.port = peer.port;
            slot.sessionTag = peer.tag;
        }
    }
    // The leader starts from the very bytes its Player Start L gives the
    // followers: a value the wire cannot carry would differ on the two ends.
    for (int i = 0; i < count && i < NET_START_SLOTS; i++) {
        uint8_t wire[P2P_PLAYER_START_SIZE];
        p2p_EncodePlayerStart(i, &slots[i], wire);
        p2p_DecodePlayerStart(wire, &slots[i]);
    }
    netimports_Get()->setStartSlots(slots, count);
}

static uint32_t p2p_FloatBits(float f) {
    uint32_t bits;
    memcpy(&bits, &f, sizeof bits);
    return bits;
}

static float p2p_FloatFromBits(uint32_t bits) {
    float f;
    memcpy(&f, &bits, sizeof f);
    return f;
}

void p2p_EncodePlayerStart(int index, const StartSlot* slot, uint8_t out[P2P_PLAYER_START_SIZE]) {
    memset(out, 0, P2P_PLAYER_START_SIZE);
    out[0] = (uint8_t)index;
    out[1] = (uint8_t)slot->peerId;
    size_t n = strnlen(slot->name, 31);
    memcpy(out + 2, slot->name, n);
    out[34] = (uint8_t)slot->kind;
    out[35] = (uint8_t)slot->team;
    out[36] = (uint8_t)slot->faction;
    out[37] = (uint8_t)slot->allianceGroup;
    byteorder_PutU16(out + 38, (uint16_t)slot->kest);
    out[40] = (uint8_t)slot->colour;
    out[41] = (uint8_t)slot->difficulty;
    byteorder_PutU32(out + 42, slot->address);
    byteorder_PutU16(out + 46, (uint16_t)slot->port);
    byteorder_PutU32(out + 48, (uint32_t)slot->sessionTag);
}

void p2p_EncodeInitiateGame(const NetGameStart* s, int32_t commandDelay, uint8_t out[P2P_INITIATE_GAME_SIZE]) {
    memset(out, 0, P2P_INITIATE_GAME_SIZE);
    size_t n = strnlen(s->fileName, 31);
    memcpy(out, s->fileName, n);
    out[32] = (uint8_t)s->startSlotCount;
    out[33] = (uint8_t)s->fogMode;
    out[34] = (uint8_t)s->gameSpeed;
    out[35] = (uint8_t)s->startingResources;
    byteorder_PutU32(out + 36, s->seed);
    byteorder_PutU32(out + 40, (uint32_t)commandDelay);
    out[44] = (uint8_t)s->victoryCondition;
    out[45] = (uint8_t)s->countdownMinutes;
    byteorder_PutU32(out + 46, p2p_FloatBits(s->expFactor));
    byteorder_PutU32(out + 50, p2p_FloatBits(s->hitPointScale));
    byteorder_PutU32(out + 54, s->flags);
}

void p2p_StartGame(void) {
    P2PData* p = p2p_EditData();
    if (!p->leader) return;
    if (p->sessionMode & 2) netimports_Get()->closeOnlineGame();
    StartSlot slots[NET_START_SLOTS];
    int count = netimports_Get()->getStartSlots(slots);
    NetGameStart s;
    netimports_Get()->getGameStart(&s);
    for (int i = 0; i < count && i < NET_START_SLOTS; i++) {
        const StartSlot& slot = slots[i];
        uint8_t data[P2P_PLAYER_START_SIZE];
        p2p_EncodePlayerStart(i, &slot, data);
        p2p_AddSubPacketToAll(SP_PLAYER_START_L, data, 0);
        // Each follower's commands are checked against its own team.
        if (slot.kind == START_SLOT_HUMAN && slot.peerId != p->ownPeerId) p2p_SetPeerTeam(slot.peerId, slot.team);
    }
    // Before the start itself, so that every follower knows it when the game begins.
    p2p_DecideFullState();
    uint8_t data[P2P_INITIATE_GAME_SIZE];
    p2p_EncodeInitiateGame(&s, p->commandDelay, data);
    p2p_AddSubPacketToAll(SP_INITIATE_GAME_L, data, 0);
    for (P2PClient& peer : p->peers)
        if (peer.active) p2p_SendGamePacket(&peer);
    netimports_Get()->setLocalPeer(p->ownPeerId);
}

int p2p_SendNewStartInfo(int what, int32_t value) {
    const P2PData* p = p2p_GetData();
    if (!p->session || p->leader || !p->leaderLink.active) return 0;
    uint8_t data[5];
    data[0] = (uint8_t)what;
    byteorder_PutU32(data + 1, (uint32_t)value);
    return p2p_AddSubPacketToLeader(SP_NEW_START_INFO_F, data, 0) > 0;
}

// A follower's wish to start: the leader starts when its own player says so
// and drops the request, so it carries nothing.
int p2p_SendStartGameRequest(void) {
    const P2PData* p = p2p_GetData();
    if (!p->session || p->leader || !p->leaderLink.active) return 0;
    return p2p_AddSubPacketToLeader(SP_START_GAME_REQ_F, nullptr, 0) > 0;
}

void p2p_OnPlayerStartData(const uint8_t* d) {
    const P2PData* p = p2p_GetData();
    int index = d[0];
    if (index >= NET_START_SLOTS) return;
    StartSlot slots[NET_START_SLOTS];
    int count = netimports_Get()->getStartSlots(slots);
    StartSlot& slot = slots[index];
    p2p_DecodePlayerStart(d, &slot);
    netimports_Get()->setStartSlots(slots, count);
    // The network keeps each partner's team for checking its commands.
    if (slot.peerId != p->ownPeerId && slot.kind == START_SLOT_HUMAN) p2p_SetPeerTeam(slot.peerId, slot.team);
}

void p2p_DecodePlayerStart(const uint8_t* d, StartSlot* out) {
    StartSlot& slot = *out;
    memset(&slot, 0, sizeof slot);
    p2p_CopyName(slot.name, sizeof slot.name, d + 2, 32);
    slot.peerId = d[1];
    slot.kind = d[34];
    slot.team = d[35];
    slot.faction = d[36];
    slot.allianceGroup = d[37];
    slot.kest = byteorder_GetU16(d + 38);
    slot.colour = d[40];
    slot.difficulty = d[41];
    slot.address = byteorder_GetU32(d + 42);
    slot.port = byteorder_GetU16(d + 46);
    slot.sessionTag = (int32_t)byteorder_GetU32(d + 48);
}

int p2p_IsPlainMapName(const char* name) {
    size_t n = strnlen(name, P2P_NAME_SIZE);
    if (n == 0 || n >= P2P_NAME_SIZE || n <= 4) return 0;
    if (strpbrk(name, "/\\:") || strstr(name, "..")) return 0;
    return strcasecmp(name + n - 4, ".bms") == 0;
}

void p2p_OnInitiateGameData(const uint8_t* d) {
    P2PData* p = p2p_EditData();
    NetGameStart s{};
    char name[P2P_NAME_SIZE];
    p2p_CopyName(name, sizeof name, d, 32);
    if (!p2p_IsPlainMapName(name)) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "p2p_OnInitiateGame", "The leader named no plain map file; not started");
        return;
    }
    uint32_t delay = byteorder_GetU32(d + 40);
    if (delay > (uint32_t)P2P_MAX_COMMAND_DELAY) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "p2p_OnInitiateGame",
                       "The leader asked a command delay of %u frames; not started", delay);
        return;
    }
    snprintf(s.fileName, sizeof s.fileName, "%s", name);
    s.startSlotCount = d[32] <= 12 ? d[32] : 12;
    s.fogMode = d[33];
    s.gameSpeed = d[34];
    s.startingResources = d[35];
    s.seed = byteorder_GetU32(d + 36);
    p->commandDelay = (int32_t)delay;
    s.victoryCondition = d[44];
    s.countdownMinutes = d[45];
    s.expFactor = p2p_FloatFromBits(byteorder_GetU32(d + 46));
    s.hitPointScale = p2p_FloatFromBits(byteorder_GetU32(d + 50));
    s.flags = byteorder_GetU32(d + 54);
    netimports_Get()->setGameStart(&s, staging.mapFolder, p->ownPeerId);
    p->startLoading = 1;
}
