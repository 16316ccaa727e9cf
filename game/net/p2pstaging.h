// The staging room (p2pstaging.cpp): the leader's start slots from the lobby
// slots, the Player Start L and Initiate Game L subpackets, and a follower's
// choices for its own slot.
#pragma once
#include <cstdint>

#include "game/net/netint.h"
#include "shared/data/builtinids.h"

constexpr int P2P_KEST_CHOICES = 6;
constexpr int32_t P2P_KEST_NONE = OBJDEF_ID_NONE;  // for a faction outside 1..3
// The folder a follower loads the leader's map from, unless set otherwise:
// the game sets its multiplayer maps' folder, the simulation runner keeps this.
constexpr char P2P_MAP_FOLDER[] = "maps";
constexpr int P2P_MAP_FOLDER_SIZE = 80;
constexpr int P2P_PLAYER_START_SIZE = 52;
constexpr int P2P_INITIATE_GAME_SIZE = 58;
// The longest command delay a leader may ask for, in frames (the game uses 15).
constexpr int32_t P2P_MAX_COMMAND_DELAY = 255;

// A Kest of the faction: the choice when it is one of the faction's, else a draw.
int p2p_ChooseKest(int choice, int faction);
// The leader turns the lobby slots into the setup's start slots (draws on stream 0).
void p2p_BuildStartSlots(void);
// The leader sends every start slot and the setup to every follower.
void p2p_StartGame(void);
// A follower's choice for its own slot (what: 1 faction, 2 Kest, 3 colour, 4 alliance group).
int p2p_SendNewStartInfo(int what, int32_t value);
// Follower only: asks the leader to start (the leader ignores it); 1 when queued.
int p2p_SendStartGameRequest(void);
// The Player Start L and Initiate Game L subpackets and what a follower makes of them.
void p2p_EncodePlayerStart(int index, const StartSlot* slot, uint8_t out[P2P_PLAYER_START_SIZE]);
// A start slot from Player Start L's data (index at byte 0 not read).
void p2p_DecodePlayerStart(const uint8_t* data, StartSlot* slot);
void p2p_EncodeInitiateGame(const NetGameStart* start, int32_t commandDelay, uint8_t out[P2P_INITIATE_GAME_SIZE]);
void p2p_OnPlayerStartData(const uint8_t* data);
void p2p_OnInitiateGameData(const uint8_t* data);
// The follower's map folder (at most 79 characters; longer or empty keeps the
// folder as it was, 0); 1 when taken.
int p2p_SetFollowerMapFolder(const char* folder);
const char* p2p_GetFollowerMapFolder(void);
// A map name a leader may hand followers: a plain ".bms" file name.
int p2p_IsPlainMapName(const char* name);
