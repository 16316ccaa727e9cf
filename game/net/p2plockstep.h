// Lockstep (p2plockstep.cpp): the allowed frame, heartbeats, game-state
// records and their comparison, and the leader's replacement.
#pragma once
#include <cstdint>

#include "game/net/p2p.h"

constexpr int P2P_GAME_STATE_SIZE = 32;
constexpr int32_t P2P_RECORD_INTERVAL = 200;  // frames between game-state records
constexpr int P2P_FULL_STATE_BYTES = 12;      // a full-state record: u32 frame, u64 hash

void p2p_ComputeAllowedFrame(void);
int32_t p2p_GetAllowedFrame(void);
void p2p_ComputeGameState(void);
// The leader's comparison of the records; the team it conceded, or 0.
int p2p_CheckGameFrameCRC(void);
// After the leader is lost: concede 1 when it timed out, 0 when it said goodbye.
void p2p_ReplaceLeader(int concede);
// The end of a networked mission: last heartbeats and goodbyes.
void p2p_LeaveSession(void);
const char* p2p_GetGameStateName(int index);
void p2p_EncodeGameState(const NetGameState* check, uint8_t out[P2P_GAME_STATE_SIZE]);
void p2p_DecodeGameState(const uint8_t in[P2P_GAME_STATE_SIZE], NetGameState* check);
// Steps 7 and 8 of p2p_Update: records, the comparison and heartbeats in a mission.
void p2p_LockstepTick(void);
// Called by the simulation frame after it ran frame F: takes the game-state
// record on every record frame.
void p2p_GameFrameDone(int32_t frame);
void p2p_ResetLockstep(void);
// The record frame the leader last compared (0: none yet).
int32_t p2p_GetComparedFrame(void);
// What the heartbeat subpackets change (both values only grow).
void p2p_OnLeaderHeartbeatData(const uint8_t* data);
void p2p_OnFollowerHeartbeatData(P2PClient* from, const uint8_t* data);
// Commands this machine has queued for the partners' frames (its own user's
// and those received), kept for a change of leader: the command's wire form.
void p2p_HoldCommand(const uint8_t* bytes);
// Gives up a side (reason 2 out of sync, 3 timed out) on every machine; a
// new leader still gathering its followers' commands does so once they are
// in, so that the concede follows the side's last commands everywhere.
void p2p_Concede(int team, int reason);
// Held commands of this machine, and those it would hand a new leader.
int p2p_GetHeldCount(void);
// 1 while a new leader waits for its followers' held commands.
int p2p_IsGathering(void);
void p2p_OnHeldCommandsData(P2PClient* from, const uint8_t* data, int length);
// The leader: whether a follower's record of that frame is taken (a record
// frame it has reached itself); a record for a frame far ahead is reported
// once per follower.
int p2p_TakesRecordFrame(P2PClient* from, uint32_t frame);
// Full-state records, beside the game-state records once every machine of
// the game sends them: the leader, starting the game, finds whether all its
// followers' builds do and tells them (Full State On L); a follower's record
// (Full State F) and the word to send them.
void p2p_DecideFullState(void);
void p2p_EncodeFullState(const NetFullState* record, uint8_t out[P2P_FULL_STATE_BYTES]);
void p2p_DecodeFullState(const uint8_t in[P2P_FULL_STATE_BYTES], NetFullState* record);
void p2p_OnFullStateData(P2PClient* from, const uint8_t* data);
void p2p_OnFullStateOnData(void);
void p2p_OnAgreedCommandsData(const uint8_t* data, int length);
