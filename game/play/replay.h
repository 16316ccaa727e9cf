// Replays: the mission setup plus every user and network command in the
// order in which it ran. The simulation is deterministic, so feeding the
// recorded commands back into the queue in their frames plays the mission
// again. One file, "OrU Replay.rpl", in the current folder.
#pragma once
#include <cstdint>

#include "game/play/missionsetup.h"
#include "game/play/playercommand.h"

constexpr char REPLAY_FILE_NAME[] = "OrU Replay.rpl";
constexpr uint32_t REPLAY_MAGIC = 0x4B445200;  // bytes 00 52 44 4B
constexpr uint32_t REPLAY_VERSION = 1;
constexpr int REPLAY_HEADER_SIZE = 32;
constexpr int REPLAY_RECORDS_AT = REPLAY_HEADER_SIZE + MISSION_SETUP_FILE_SIZE;  // 9,068
// The first of the header's three spare words: the command delay of the
// recorded game (0 outside a networked game; files written before it was kept
// hold 0 there too).
constexpr int REPLAY_DELAY_AT = 20;
constexpr uint32_t REPLAY_MAX_COMMAND_DELAY = 1000;
// The second spare word: the frame during which a networked game's session
// ended (the machine conceded as out of sync plays on alone), from which on
// the delay is 0; 0 when the session lasted (and in older files).
constexpr int REPLAY_SESSION_END_AT = 24;
// The third: the frame during which the leader dropped the recording machine
// from a networked game (told with Kick Player), where its mission ended; 0
// when it was not dropped (and in older files).
constexpr int REPLAY_DROPPED_AT = 28;

// The setup field by field, 9,036 little-endian bytes.
void replay_EncodeSetup(const MissionSetup* setup, uint8_t out[MISSION_SETUP_FILE_SIZE]);
void replay_DecodeSetup(const uint8_t in[MISSION_SETUP_FILE_SIZE], MissionSetup* setup);
// The header and the setup as a recording starts them.
void replay_EncodeStart(const MissionSetup* setup, uint8_t out[REPLAY_RECORDS_AT]);

// Creates the file with its header and the current setup and remembers its
// path. 0, silently, while a replay plays or when the file cannot be made.
int replay_StartRecording(const char* path);
void replay_StopRecording(void);
// A saved game being loaded whose setup asks for recording: its replay would
// play the map from the first frame while the game began at the saved one,
// so the recording stops (the file started for it is removed), the setup's
// record bit is cleared and a report says so.
void replay_RefuseLoadedGame(void);
int replay_IsRecording(void);
// Appends one record; a failed append loses the command silently.
void replay_AppendCommand(const PlayerCommand* command);
// The mission-start step: records when the setup asks for it (never while a
// replay plays: the record bit is then cleared).
void replay_InitMission(void);

// Loads a replay: its setup becomes the program's (with the playback bit
// set) and its records are handed to the command queue. 0 when the bytes are
// not a replay (reported) or, for the path form, the file does not open
// (silently: the front end stays where it was).
int replay_LoadBuffer(const uint8_t* data, int length);
// Whether a replay's setup may be played: a bare map name, a folder below the
// data folder, a game speed of 1 to 1,000 and a mission type of 1 to 3.
int replay_IsPlayableSetup(const MissionSetup* setup);
int replay_Load(const char* path);
void replay_Free(void);
int replay_GetRecordCount(void);
// The command delay the loaded replay's playback runs with at the current
// frame: the recorded game's, and 0 from the frame its session ended.
int32_t replay_GetCommandDelay(void);
// The frame the loaded replay's game ended in when the leader dropped the
// recording machine; 0 when it did not.
int32_t replay_GetDroppedFrame(void);
const PlayerCommand* replay_GetRecords(void);
