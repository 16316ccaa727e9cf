// Player profiles: eight profile slots in memory, kept on disk as
// "Profile00.ppr" to "Profile07.ppr" in the working folder. A file is four
// bytes of magic ("PPR" and a version character) and the 765,536-byte profile
// record, read and written field by field; the older version '5' is converted
// on loading. Loading sorts the slots (used profiles first, by name) and makes
// a default player when no file gave one; saving writes the used slots and
// removes the files of empty ones. A file that was refused (damaged, newer,
// older or foreign) is never written over or removed: its file name is kept
// out of the save.
//
// The operations on the current profile (settings, the campaign progress with
// the Kest and troops it carries from mission to mission) follow the file
// operations below. None of them saves.
#pragma once
#include <cstdint>

#include "shared/data/builtinids.h"

constexpr int PLAYERPROFILE_COUNT = 8;
constexpr int PLAYERPROFILE_NAME_SIZE = 32;
constexpr int PLAYERPROFILE_PASSWORD_SIZE = 16;
constexpr int PLAYERPROFILE_CAMPAIGN_BLOCKS = 4;  // the fourth is never used
constexpr int PLAYERPROFILE_CAMPAIGNS = 3;        // front-end faction index 0 QM, 1 JT, 2 VQ
constexpr int PLAYERPROFILE_MISSIONS = 12;
constexpr int PLAYERPROFILE_LAST_MISSION = PLAYERPROFILE_MISSIONS - 1;
constexpr int PLAYERPROFILE_TROOPS = 64;  // records of a unit list
constexpr int PLAYERPROFILE_RESISTANCES = 6;
constexpr int PLAYERPROFILE_TROOP_ITEMS = 4;
constexpr int PLAYERPROFILE_HUD_SLOTS = 16;
constexpr int PLAYERPROFILE_HUD_VALUES = 9;
constexpr int PLAYERPROFILE_START_LEVEL = 11;  // the Kest level of a reset mission entry
constexpr int PLAYERPROFILE_DEFAULT_KEST = OBJDEF_ID_KEST_BARBARIAN_QUARNVALD;

// Byte sizes of the file layout.
constexpr int PLAYERPROFILE_MAGIC_SIZE = 4;
constexpr int PLAYERPROFILE_RECORD_SIZE = 765536;
constexpr int PLAYERPROFILE_FILE_SIZE = PLAYERPROFILE_MAGIC_SIZE + PLAYERPROFILE_RECORD_SIZE;
constexpr int PLAYERPROFILE_CAMPAIGN_SIZE = 191088;
constexpr int PLAYERPROFILE_OLD_CAMPAIGN_SIZE = 178692;  // the older saved-game layout
constexpr int PLAYERPROFILE_MISSION_ENTRY_SIZE = 15908;
constexpr int PLAYERPROFILE_TROOP_SIZE = 124;
constexpr char PLAYERPROFILE_VERSION = '6';
constexpr char PLAYERPROFILE_OLD_VERSION = '5';

// Option flags B.
constexpr uint32_t PLAYERPROFILE_TIPS_NONE = 0x08;
constexpr uint32_t PLAYERPROFILE_TIPS_SHORT = 0x10;
constexpr uint32_t PLAYERPROFILE_TIPS_FULL = 0x20;
constexpr uint32_t PLAYERPROFILE_HUD_LOCKED = 0x400;
// Option flags A.
constexpr uint32_t PLAYERPROFILE_SKIP_MOVIES = 0x10;
// The Audio page's quiet-dialogue box: cinematic subtitles are not drawn, and
// a mission script's request to select its speaker leaves the selection.
constexpr uint32_t PLAYERPROFILE_QUIET_DIALOGUE = 0x100;
// Campaign flags.
constexpr uint32_t PLAYERPROFILE_CAMPAIGN_WON = 0x08;

struct TroopResistance {
    uint8_t damageType;  // 1-6
    uint8_t zero;
    uint16_t percent;
};

struct TroopItem {
    uint16_t id;  // 0 = empty
    uint16_t value1;
    uint16_t value2;
    uint16_t reserved;
};

// One unit carried into a campaign mission.
struct TroopRecord {
    char name[PLAYERPROFILE_NAME_SIZE];
    uint16_t transferCost;  // 0 for locked units
    uint16_t defID;         // 0 = no unit
    uint16_t level;
    uint16_t percent;  // through the current level
    uint32_t flags;    // bit 0: locked in the army
    uint8_t damageType;
    uint8_t zero1;
    uint16_t attack;
    uint8_t moveKind;  // 1 ground, 2 air
    uint8_t zero2;
    uint16_t speed;
    TroopResistance resistances[PLAYERPROFILE_RESISTANCES];
    TroopItem items[PLAYERPROFILE_TROOP_ITEMS];
    uint8_t reserved[16];
};

// What the campaign Kest and its army carry into one mission. The counts
// come from files: every use bounds them to 0-64.
struct ProfileMissionEntry {
    uint32_t bytes1, bytes2;  // count x 124
    uint16_t kestLevel;
    uint16_t kestPercent;
    uint16_t count1, count2;
    int16_t transferPoints;
    uint16_t reserved;
    TroopRecord list1[PLAYERPROFILE_TROOPS];
    TroopRecord list2[PLAYERPROFILE_TROOPS];
    uint8_t tail[16];
};

struct ProfileCampaignBlock {
    uint16_t kestID;          // 0 = none yet
    uint16_t currentMission;  // 0-11; checked on use
    uint8_t reserved[128];
    char kestName[PLAYERPROFILE_NAME_SIZE];
    uint8_t revealed[PLAYERPROFILE_MISSIONS];
    uint32_t flags;
    uint8_t reserved2[12];
    ProfileMissionEntry missions[PLAYERPROFILE_MISSIONS];
};

// The saved layout of one HUD window.
struct ProfileHUDLayout {
    int32_t saved;
    int32_t values[PLAYERPROFILE_HUD_VALUES];
    int32_t zero;
};

// The game speed the options offer (percent): a profile's value is held to
// it when read, as the options' slider holds it.
constexpr int32_t PLAYERPROFILE_GAME_SPEED_MIN = 50;
constexpr int32_t PLAYERPROFILE_GAME_SPEED_MAX = 100;

// The profile record in memory; the file holds the same fields in this order.
struct PlayerProfile {
    char name[PLAYERPROFILE_NAME_SIZE];
    int32_t used;
    int32_t gameSpeed;    // percent, PLAYERPROFILE_GAME_SPEED_MIN to _MAX once read
    int32_t cameraSpeed;  // keyboard scrolling
    int32_t language;     // 0-7: txt frn itl grm spn chi jap kor
    uint8_t reserved1[16];
    ProfileCampaignBlock campaigns[PLAYERPROFILE_CAMPAIGN_BLOCKS];
    int32_t currentCampaign;  // -1 none chosen; checked on use
    char quickMissionMap[PLAYERPROFILE_NAME_SIZE];
    int32_t kestID;
    ProfileHUDLayout hud[PLAYERPROFILE_HUD_SLOTS];
    uint32_t optionsA;
    uint32_t optionsB;
    char accountName[PLAYERPROFILE_NAME_SIZE];
    char hostedGameName[PLAYERPROFILE_NAME_SIZE];
    char hostedPassword[PLAYERPROFILE_PASSWORD_SIZE];
    char multiplayerMap[PLAYERPROFILE_NAME_SIZE];
    uint8_t reserved2[8];
    int32_t fogChoice;  // 0-2 a mode, 3 random
    float gameSpeedFactor;
    float combatSpeedFactor;
    int32_t startingPlatinum;  // hundreds
    uint8_t victoryCondition;  // 1-5
    uint8_t countdownMinutes;  // 10-60
    uint8_t teamSwitch;
    uint8_t gameOption1;
    uint8_t gameOption2;
    char playerName[PLAYERPROFILE_NAME_SIZE];  // in multiplayer games
    uint8_t reserved3[19];
    int32_t multiplayerKest;
    int32_t multiplayerFaction;  // checked on use
    char multiplayerKestName[PLAYERPROFILE_NAME_SIZE];
    int32_t multiplayerColour;  // 0-15; checked on use
    uint8_t termsAccepted;
    uint8_t reserved4[11];
    char quickMissionText[PLAYERPROFILE_NAME_SIZE];
    char quickMissionKestName[PLAYERPROFILE_NAME_SIZE];
    int32_t quickMissionFaction;
    int32_t quickMissionKest;
    int32_t musicOn, musicVolume;
    int32_t effectsOn, effectsVolume;
    int32_t speechOn, speechVolume;
    int32_t ambientOn, ambientVolume;
    int32_t audioPreview;
    int32_t audioSwitch8;
    int32_t audioSwitch9;
    int32_t reserved5;
};

// ---------------------------------------------------------------- files and slots

// Start-up: loads the eight files into the slots, sorts them and chooses the
// current profile (making "Default Player" when none is in use). Always 1.
int playerprofile_LoadAllProfiles(void);
// Shutdown and the options window: writes every used slot, removes the files
// of empty slots; a refused file stays as it is. A failed write is reported.
void playerprofile_SaveAllProfiles(void);
// The editor's way (1): each profile is written back to the file it was read
// from, a new one to a name no file holds, and no file is removed, so a file
// the program could not read is never overwritten. 0 (the game's): as above.
void playerprofile_SetKeepFiles(int keep);
// Reads one file into record: 1 when read or converted; 0 when missing (the
// record holds the new-profile defaults, not in use) or refused (reported;
// the record is zero).
int playerprofile_LoadProfile(PlayerProfile* record, const char* path);
// The reader over a file's bytes; name is for the reports. 1 or 0 as above
// for a refused file.
int playerprofile_ReadBuffer(PlayerProfile* record, const char* name, const uint8_t* data, int length);
// Writes the file image of record: PLAYERPROFILE_FILE_SIZE bytes; 0 when out
// is too small.
int playerprofile_WriteBuffer(const PlayerProfile* record, uint8_t* out, int size);
// Writes one file through a temporary name. 1 on success, else 0 (reported).
int playerprofile_SaveProfile(const PlayerProfile* record, const char* path);
// A new profile of that name in the first free slot, made current; 0 when
// every slot (or every file name not held by a refused file) is taken.
int playerprofile_CreateProfile(const char* name);
void playerprofile_SortProfiles(void);
// The new-profile defaults, in use, with that name.
void playerprofile_SetDefaults(PlayerProfile* record, const char* name);
// 1 when loading had to make the default profile.
int playerprofile_CreatedDefault(void);
// The texts a profile made before the text table was read takes from it.
void playerprofile_SetDefaultTexts(const char* playerName);
PlayerProfile* playerprofile_GetCurrent(void);         // never null: slot 0 before loading
const PlayerProfile* playerprofile_GetSlot(int slot);  // null outside 0-7
int playerprofile_GetCurrentSlot(void);
// The current profile's language (0..7), which selects the text files.
int playerprofile_GetLanguage(void);
void playerprofile_SetLanguage(int language);

// ---------------------------------------------------------------- the current profile

// Every operation works on the current profile. The campaign operations
// first repair a current campaign that is not 0-2 to 0 ("Campaign not set" as
// a warning when none was chosen); the campaign block below is that one and
// the mission entry is its entry of the current mission.

// Campaign and its Kest.
int playerprofile_GetCurrentCampaign(void);  // as stored: -1 none chosen
void playerprofile_SetCurrentCampaign(int index);
const ProfileCampaignBlock* playerprofile_GetCampaignBlock(void);
// The campaign block in the file layout (a saved game's CAMP body):
// PLAYERPROFILE_CAMPAIGN_SIZE bytes, or 0 when out is too small.
int playerprofile_WriteCampaignBlock(uint8_t* out, int size);
// A saved game's campaign block into block index (0-2), made current: 1, or
// 0 (reported) for another index or size, and nothing changes.
int playerprofile_RestoreCampaignBlock(int index, const uint8_t* data, int size);
// The same for the older saved-game layout of PLAYERPROFILE_OLD_CAMPAIGN_SIZE
// bytes, converted into the block.
int playerprofile_RestoreOldCampaignBlock(int index, const uint8_t* data, int size);
int playerprofile_GetKest(void);
void playerprofile_SetKest(int id);  // every mission entry restarts at level 11
void playerprofile_SetDefaultKest(void);
void playerprofile_CycleKest(int forward);
const char* playerprofile_GetKestName(void);
void playerprofile_SetKestName(const char* name);
void playerprofile_ResetCampaign(void);
// The Kests offered per faction (0-2) and the default of each; 0 outside.
int playerprofile_GetKestChoice(int faction, int position);
int playerprofile_GetDefaultKestFor(int faction);

// Missions of the campaign.
int playerprofile_IsValidMissionIndex(int index);
int playerprofile_GetCurrentMission(void);  // as stored; check before indexing
void playerprofile_SetCurrentMission(int index);
void playerprofile_AdvanceMission(void);  // wraps past 11 to 0
void playerprofile_MarkCampaignWon(void);
int playerprofile_IsCampaignWon(void);
void playerprofile_RevealCurrentMission(int mode);  // 0 hides, 1 reveals
void playerprofile_RevealAllMissions(int mode);
int playerprofile_IsMissionRevealed(int index);

// The Kest and troops a mission starts with.
int playerprofile_GetKestLevel(void);
uint32_t playerprofile_GetKestExp(void);
void playerprofile_StoreKestForNextMission(int defID, uint32_t exp, int level);
ProfileMissionEntry* playerprofile_GetMissionEntry(void);  // null when the mission is not 0-11
// The records of unit list 1 or 2 of the mission entry; the count is 0-64
// whatever the file said (0 without an entry).
int playerprofile_GetTroops(int list, const TroopRecord** records);
// Counts outside 0-64 are refused (reported) and nothing is copied.
int playerprofile_SetTroops(const TroopRecord* list1, int count1, const TroopRecord* list2, int count2);
int playerprofile_StoreTroopsForNextMission(const TroopRecord* list, int count);
// One unit record in the file layout (a saved game's kept units are the same
// bytes): PLAYERPROFILE_TROOP_SIZE bytes, or 0 when out is too small.
int playerprofile_EncodeTroop(const TroopRecord* record, uint8_t* out, int size);
int playerprofile_GetTransferPoints(void);
void playerprofile_SetTransferPoints(int points);

// Quick mission, multiplayer and host settings.
int playerprofile_GetQuickMissionFaction(void);
void playerprofile_SetQuickMissionFaction(int faction);
int playerprofile_GetQuickMissionKest(void);
void playerprofile_SetQuickMissionKest(int id);
void playerprofile_CycleQuickMissionKest(int forward);
void playerprofile_SetDefaultQuickMissionKest(void);
const char* playerprofile_GetQuickMissionKestName(void);
void playerprofile_SetQuickMissionKestName(const char* name);
void playerprofile_SetQuickMissionMap(const char* text);
const char* playerprofile_GetMultiplayerName(void);
void playerprofile_SetMultiplayerName(const char* name);
int playerprofile_GetMultiplayerKest(void);
void playerprofile_SetMultiplayerKest(int id);
int playerprofile_GetMultiplayerFaction(void);  // 0-3 (3 random); 0 for anything else
void playerprofile_SetMultiplayerFaction(int faction);
int playerprofile_GetMultiplayerColour(void);  // 0-15; 0 for anything else
void playerprofile_SetMultiplayerColour(int colour);
const char* playerprofile_GetMultiplayerMap(void);
void playerprofile_SetMultiplayerMap(const char* name);
int playerprofile_GetHostChoice(void);  // victory condition 1-5
void playerprofile_SetHostChoice(int choice);
int playerprofile_GetHostComboValue(void);  // countdown minutes
void playerprofile_SetHostComboValue(int minutes);
int playerprofile_GetHostFlag(void);  // players choose their teams
void playerprofile_SetHostFlag(int flag);

// Interface settings.
int playerprofile_GetTooltipLevel(void);  // 0 none, 1 short, 2 full
int playerprofile_IsHUDLocked(void);
void playerprofile_SetHUDLocked(int on);
