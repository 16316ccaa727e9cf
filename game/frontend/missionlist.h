// Mission headers and the front end's one mission list: every map file of a
// folder (or the twelve of a campaign) as a record of its header values with
// a 128 x 128 preview texture, shared by all map, mission and saved-game
// choosers, and the campaign screen's mission names. Main thread only.
#pragma once
#include <cstdint>

struct TmTexture;

constexpr int FRONTEND_MISSION_NAME_SIZE = 64;
constexpr int FRONTEND_MISSION_PATH_SIZE = 260;
constexpr int FRONTEND_START_POSITIONS = 16;
constexpr int FRONTEND_CAMPAIGN_FACTIONS = 3;  // 0 QM, 1 JT, 2 VQ
constexpr int FRONTEND_CAMPAIGN_MISSIONS = 12;
constexpr int FRONTEND_CAMPAIGN_TITLE_SIZE = 128;
constexpr uint32_t FRONTEND_MAP_SINGLE_PLAY = 0x4;  // map flags: offered for single play
constexpr uint32_t FRONTEND_MAP_MULTIPLAYER = 0x8;  // and for multiplayer

struct FrontEndStartPosition {
    uint32_t attributes;  // bit 0: a player can take the position
    int32_t value1, value2;
    uint8_t value3;
};

struct FrontEndMission {
    char name[FRONTEND_MISSION_NAME_SIZE];  // file name without folder; a folder's name
    char path[FRONTEND_MISSION_PATH_SIZE];  // as passed in
    int32_t valid;                          // the header was read; 1 for folders
    uint32_t mapFlags;
    int32_t value2;
    int32_t playerPositions;
    int32_t climate;  // 0-4
    int32_t width, height;
    int32_t isFolder;
    uint16_t titleText;
    uint16_t descriptionText, secondText, thirdText;
    uint16_t value10;
    uint32_t extra;    // what the header reader gives back with the header
    uint32_t value11;  // the multiplayer lists offer a map only when it is 0
    TmTexture* preview;
    FrontEndStartPosition starts[FRONTEND_START_POSITIONS];
};

struct FrontEndMissionList {
    FrontEndMission* missions;
    int32_t capacity;  // only grows
    int32_t count;
};

// Reads path's header into record; always 1 (valid = 0 and no preview when
// the header could not be read).
int frontend_ReadMissionHeader(const char* path, FrontEndMission* record);
// Fills the list with the maps and folders of folder; null empties it.
void frontend_ReadMissionList(const char* folder);
// Fills the list with the twelve missions of faction's campaign and that
// faction's title table; the mission string table then holds the last map's.
void frontend_LoadCampaignMissions(int faction);
// Releases the previews and frees the list (the front end's shutdown).
void frontend_FreeMissionList(void);
const FrontEndMissionList* frontend_GetMissionList(void);
// Title m (0-11) of faction's campaign; empty outside the tables.
const char* frontend_GetCampaignMissionTitle(int faction, int mission);
