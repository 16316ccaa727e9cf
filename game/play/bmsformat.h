// The map and saved-game file (.bms): chunk ids, sizes and the field-by-field
// encoders and decoders of the chunks the map reader and writer share. The
// file is a chunked binary file of user value 2; every number is little-endian.
// Records here are in-memory forms; the byte layouts live only in the
// encoders and decoders, which check every size against what was read.
#pragma once
#include <cstdint>

#include "shared/core/binfile.h"
#include "shared/core/byteorder.h"

constexpr uint32_t BMS_USER_VALUE = 2;
constexpr int BMS_DIPT_SIZE = 256;  // the diplomatic table: 16 x 16 attitudes

// Chunk ids (four characters as one little-endian word; GEN ends with a blank).
constexpr uint32_t BMS_ID_HDR0 = BINFILE_ID("HDR0");
constexpr uint32_t BMS_ID_GEN = BINFILE_ID("GEN ");
constexpr uint32_t BMS_ID_LGHT = BINFILE_ID("LGHT");
constexpr uint32_t BMS_ID_LOST = BINFILE_ID("LOST");
constexpr uint32_t BMS_ID_TEAM = BINFILE_ID("TEAM");
constexpr uint32_t BMS_ID_DIPT = BINFILE_ID("DIPT");
constexpr uint32_t BMS_ID_BTDL = BINFILE_ID("BTDL");
constexpr uint32_t BMS_ID_SCRI = BINFILE_ID("SCRI");
constexpr uint32_t BMS_ID_SCRL = BINFILE_ID("SCRL");
constexpr uint32_t BMS_ID_SCRC = BINFILE_ID("SCRC");
constexpr uint32_t BMS_ID_SCRA = BINFILE_ID("SCRA");
constexpr uint32_t BMS_ID_IGCL = BINFILE_ID("IGCL");
constexpr uint32_t BMS_ID_IGCA = BINFILE_ID("IGCA");
constexpr uint32_t BMS_ID_DLGS = BINFILE_ID("DLGS");
constexpr uint32_t BMS_ID_PAD0 = BINFILE_ID("PAD0");
constexpr uint32_t BMS_ID_STBL = BINFILE_ID("STBL");
constexpr uint32_t BMS_ID_ATBL = BINFILE_ID("ATBL");
constexpr uint32_t BMS_ID_SNDL = BINFILE_ID("SNDL");
constexpr uint32_t BMS_ID_HMAP = BINFILE_ID("HMAP");
constexpr uint32_t BMS_ID_TMAP = BINFILE_ID("TMAP");
constexpr uint32_t BMS_ID_WCEL = BINFILE_ID("WCEL");
constexpr uint32_t BMS_ID_DCBE = BINFILE_ID("DCBE");
constexpr uint32_t BMS_ID_DCBG = BINFILE_ID("DCBG");
constexpr uint32_t BMS_ID_STRP = BINFILE_ID("STRP");
constexpr uint32_t BMS_ID_SCEN = BINFILE_ID("SCEN");
constexpr uint32_t BMS_ID_COST = BINFILE_ID("COST");
constexpr uint32_t BMS_ID_CSKY = BINFILE_ID("CSKY");
constexpr uint32_t BMS_ID_FOGW = BINFILE_ID("FOGW");
constexpr uint32_t BMS_ID_CAMR = BINFILE_ID("CAMR");
constexpr uint32_t BMS_ID_CAMP = BINFILE_ID("CAMP");
constexpr uint32_t BMS_ID_MISN = BINFILE_ID("MISN");
constexpr uint32_t BMS_ID_QSTL = BINFILE_ID("QSTL");
constexpr uint32_t BMS_ID_DEC0 = BINFILE_ID("DEC0");
constexpr uint32_t BMS_ID_GRPS = BINFILE_ID("GRPS");
constexpr uint32_t BMS_ID_AI00 = BINFILE_ID("AI00");
constexpr uint32_t BMS_ID_MOTS = BINFILE_ID("MOTS");
// The simulation state beyond the object records (game/sim/simsave.h);
// optional, and skipped by readers that do not know it.
constexpr uint32_t BMS_ID_SIMS = BINFILE_ID("SIMS");
// A saved game's script state: the mission flag word and the runtime's words.
constexpr uint32_t BMS_ID_SCRS = BINFILE_ID("SCRS");
// A saved game's computer player beyond its AI00 words (game/play/playerai.h);
// optional, and skipped by readers that do not know it.
constexpr uint32_t BMS_ID_AIST = BINFILE_ID("AIST");
// The upgrade equipment objects carry (a building's researched upgrades are
// kept nowhere else); optional: u32 count, then per object u32 id and the
// two slots' equipment ids.
constexpr uint32_t BMS_ID_UPGS = BINFILE_ID("UPGS");
// The player commands queued for frames after the saved one (the computer
// player's among them, which no machine sends); optional: u32 count, then
// the commands in their record form.
constexpr uint32_t BMS_ID_CMDQ = BINFILE_ID("CMDQ");
constexpr uint32_t BMS_ID_EFCT = BINFILE_ID("EFCT");
// What a multiplayer game's staging room chose (optional, 72 bytes): u32 game
// options, s32 victory condition, 16 x s32 the teams' colour table entries.
constexpr uint32_t BMS_ID_STAG = BINFILE_ID("STAG");
constexpr int BMS_STAG_SIZE = 72;

// Sizes of the chunk bodies (bytes).
constexpr int BMS_HEADER_SIZE = 65924;
constexpr int BMS_HEADER_V0_SIZE = 65568;
constexpr int BMS_PREVIEW_SIDE = 128;
constexpr int BMS_TEAMS = 16;
constexpr int BMS_GEN_SIZE = 136;
constexpr int BMS_LIGHT_SIZE = 84;
constexpr int BMS_BTDL_SIZE = 280;
constexpr int BMS_SCRI_SIZE = 24;
constexpr int BMS_SCRIPT_SIZE = 80;
constexpr int BMS_CONDITION_SIZE = 32;
constexpr int BMS_ACTION_SIZE = 32;
constexpr int BMS_CINEMATIC_SIZE = 48;
constexpr int BMS_CINEMATIC_ACTION_SIZE = 32;
constexpr int BMS_DIALOG_SIZE = 328;
constexpr int BMS_PAD_SIZE = 4096;
constexpr int BMS_WATER_CELLS = 65536;
constexpr int BMS_WATER_SIZE = BMS_WATER_CELLS * 8;  // 524,288
constexpr int BMS_WATER_V0_SIZE = 131072;
constexpr int BMS_SCENE_NAME = 256;
constexpr int BMS_CAMR_SIZE = 16;
constexpr int BMS_MISN_SIZE = 132;
constexpr int BMS_CAMPAIGN_BLOCK_SIZE = 191088;     // CAMP version 1
constexpr int BMS_CAMPAIGN_BLOCK_V0_SIZE = 178692;  // CAMP version 0
constexpr int BMS_QUEST_ENTRY_SIZE = 12;
constexpr int BMS_GROUPS = 12;
constexpr int BMS_GROUP_MEMBERS = 12;
constexpr int BMS_GROUP_RECORD_SIZE = 56;
constexpr int BMS_GROUPS_SIZE = BMS_GROUPS * BMS_GROUP_RECORD_SIZE;  // 672
constexpr int BMS_AI_WORDS = 16;
constexpr int BMS_AI_RECORD_SIZE = 64;
constexpr int BMS_AI_SIZE = BMS_TEAMS * BMS_AI_RECORD_SIZE;  // 1,024
constexpr int BMS_TRANSFER_RECORD_SIZE = 124;
constexpr int BMS_DEC0_SIZE = 32;
constexpr int BMS_DCBE_SIZE = 176;   // version 1
constexpr int BMS_DCBG_SIZE = 1240;  // version 7

// Limits the reader holds every file to (nothing larger is ever written).
constexpr int BMS_MAX_TILES = 256;  // width and height in tiles: the water table has 256 cells a row
constexpr int BMS_MAX_STRIPS = 100;
constexpr int BMS_MAX_STRIP_POINTS = 100;
constexpr int BMS_STRIP_POINT_SIZE = 36;
constexpr int BMS_MAX_SOUNDS = 1024;
constexpr int BMS_MAX_SOUND_PATH = 4095;
constexpr int BMS_MAX_SCENES = 8;  // the scene stack's depth
constexpr int BMS_MAX_SCENE_LIGHTS = 64;
constexpr int BMS_MAX_LIGHTS = 256;
constexpr int BMS_MAX_QUESTS = 256;
constexpr int BMS_MAX_TRANSFER = 100;  // the roster of kept units
constexpr int BMS_MAX_SCRIPTS = 4096;
constexpr int BMS_MAX_CONDITIONS = 65536;
constexpr int BMS_MAX_ACTIONS = 65536;
constexpr int BMS_MAX_CINEMATICS = 1024;
constexpr int BMS_MAX_CINEMATIC_ACTIONS = 65536;
constexpr int BMS_MAX_DIALOGS = 4096;
constexpr int BMS_MAX_TEXT_LIST = 4 * 1024 * 1024;  // STBL, ATBL, SNDL bytes
constexpr int BMS_MAX_FOG_SIZE = 4 * 1024 * 1024;
constexpr int BMS_MAX_LOS_SIZE = 16 * 1024 * 1024;
constexpr int BMS_PROFILE_CAMPAIGNS = 4;  // campaign blocks a player profile holds

// Header flag bits.
enum : uint32_t { BMS_HEADER_SAVEDGAME = 0x1, BMS_HEADER_MULTIPLAYER = 0x8 };

struct MapHeaderTeam {
    uint32_t attributes;  // bit 0: a player can take the team
    uint16_t reserved0;
    uint16_t reserved1;
    uint8_t megaFaction;
    uint8_t teamGroup;
    uint8_t reserved[10];
};

// The map header (chunk HDR0, 65,924 bytes in files).
struct MapHeader {
    uint32_t flags;
    uint16_t nameText;
    uint16_t descriptionText;
    uint16_t objectiveText;
    uint16_t areaText;
    uint32_t preview[BMS_PREVIEW_SIDE * BMS_PREVIEW_SIDE];  // 0xAARRGGBB, row after row
    uint32_t textureSet;
    uint32_t minPlayers;
    uint32_t maxPlayers;
    uint16_t width;  // tiles
    uint16_t height;
    uint8_t troopTransfer[3];
    uint8_t reserved0;
    uint16_t campaign;
    uint16_t kestDef;
    uint16_t missionIndex;
    uint16_t missionType;  // 1 story, 2 stand-alone map, 3 multiplayer
    uint32_t headerVersion;
    uint32_t teamGroupings;
    uint8_t reserved[20];
    MapHeaderTeam teams[BMS_TEAMS];
};

// One light (chunk LGHT, 84 bytes).
enum : uint32_t { BMS_LIGHT_POINT = 0, BMS_LIGHT_DIRECTIONAL = 1, BMS_LIGHT_SPOT = 2, BMS_LIGHT_AMBIENT = 3 };
struct MapLightRecord {
    uint32_t kind;
    uint32_t id;
    uint32_t ambient, diffuse, specular;  // 0xAARRGGBB
    float direction[4];
    float position[4];
    float attenuation[4];
    float range, falloff, theta, phi;
};

// One scene (chunk SCEN).
struct MapScene {
    char name[BMS_SCENE_NAME];
    uint32_t lightCount;
    uint32_t lightIds[BMS_MAX_SCENE_LIGHTS];
};

// The six counts of chunk SCRI.
struct MapScriptCounts {
    uint32_t scripts, conditions, actions, cinematics, cinematicActions, dialogs;
};

// The held-back mission record (chunk MISN, 132 bytes). The mission clock
// (simulation frames and time of day) lives in the chunk's last twelve bytes,
// which older saved games leave zero: clockSaved tells the two apart.
struct MapMissionRecord {
    uint32_t countdown;
    uint32_t assignedHero;
    char fileName[32];
    char folder[80];
    uint32_t missionFrames;
    uint32_t timeOfDay;
    uint32_t clockSaved;
};

// One group of chunk GRPS (56 bytes).
struct MapGroupRecord {
    uint32_t count;
    uint32_t leader;
    uint32_t members[BMS_GROUP_MEMBERS];
};

// One quest-log entry of chunk QSTL (12 bytes).
struct MapQuestEntry {
    uint16_t stringId;
    uint16_t state;
};

// One strip's head in chunk STRP (the points stay as bytes).
struct MapStripHead {
    uint32_t pointCount;
    uint32_t flags;
    uint32_t value;
    const uint8_t* points;  // pointCount x 36 bytes inside the chunk
};

// HDR0. Decode: 1 when the version is known (0, 1, 2); the header is zeroed
// first and its version field set to the chunk's version.
void bmsformat_EncodeHeader(const MapHeader* header, uint8_t out[BMS_HEADER_SIZE]);
int bmsformat_DecodeHeader(const uint8_t* data, uint32_t size, uint32_t version, MapHeader* out);

void bmsformat_EncodeLight(const MapLightRecord* light, uint8_t out[BMS_LIGHT_SIZE]);
int bmsformat_DecodeLight(const uint8_t* data, uint32_t size, MapLightRecord* out);

// SCEN: the encoded size is 260 + 4 x lights.
int bmsformat_EncodeScene(const MapScene* scene, uint8_t* out, int capacity);
int bmsformat_DecodeScene(const uint8_t* data, uint32_t size, MapScene* out);

void bmsformat_EncodeScriptCounts(const MapScriptCounts* counts, uint8_t out[BMS_SCRI_SIZE]);
int bmsformat_DecodeScriptCounts(const uint8_t* data, uint32_t size, MapScriptCounts* out);
// The script lists agree with their counts: every script's condition and
// action counts, summed in list order, stay inside the condition and action
// lists, and the cinematics' action counts inside the cinematic actions.
int bmsformat_CheckScriptLinks(const MapScriptCounts* counts, const uint8_t* scripts, const uint8_t* cinematics);

void bmsformat_EncodeMission(const MapMissionRecord* mission, uint8_t out[BMS_MISN_SIZE]);
int bmsformat_DecodeMission(const uint8_t* data, uint32_t size, MapMissionRecord* out);

// GRPS, QSTL, AI00, MOTS bodies: the counted head and the records.
int bmsformat_EncodeGroups(const MapGroupRecord groups[BMS_GROUPS], uint8_t* out, int capacity);
int bmsformat_DecodeGroups(const uint8_t* data, uint32_t size, MapGroupRecord groups[BMS_GROUPS]);
int bmsformat_EncodeQuestLog(const MapQuestEntry* entries, int count, uint8_t* out, int capacity);
int bmsformat_DecodeQuestLog(const uint8_t* data, uint32_t size, MapQuestEntry* entries, int capacity);
int bmsformat_EncodeAI(const uint32_t words[BMS_TEAMS][BMS_AI_WORDS], uint8_t* out, int capacity);
int bmsformat_DecodeAI(const uint8_t* data, uint32_t size, uint32_t words[BMS_TEAMS][BMS_AI_WORDS]);
// MOTS: the record count (0..99) or -1 when the body is malformed.
int bmsformat_CheckTransfer(const uint8_t* data, uint32_t size);
// CAMP: the campaign index or -1 when the body is malformed for its version.
int bmsformat_CheckCampaign(const uint8_t* data, uint32_t size, uint32_t version);

// STBL, ATBL, SNDL (IdTextList): the entry count, or -1 when the ids are not
// ended by a 0 within the body or a text is not ended by a NUL within it.
int bmsformat_CountIdTextList(const uint8_t* data, uint32_t size);
// Entry index of a checked list: its id and text (a pointer into data).
int bmsformat_GetIdTextEntry(const uint8_t* data, uint32_t size, int index, uint32_t* id, const char** text);
// Builds a list from ids and texts; the size written, or 0 when it does not fit.
int bmsformat_BuildIdTextList(const uint32_t* ids, const char* const* texts, int count, uint8_t* out, int capacity);

// STRP: the strip count, or -1 when malformed (more than 100 strips or
// points, or data outside the body). heads may be null.
int bmsformat_DecodeStrips(const uint8_t* data, uint32_t size, MapStripHead* heads, int capacity);
// STRP as the map reader takes it: the strip count when every strip's head
// and points lie inside the body, whatever the counts say otherwise (the
// strip module leaves out the strips and points its tables do not hold, one
// by one); -1 when the body ends inside a strip.
int bmsformat_CheckStripBytes(const uint8_t* data, uint32_t size);
// STRP as a saved game keeps it from the map: the heads of the strips of 1
// to 100 points, in order and at most capacity of them (a strip of more
// points is passed over, as the strip module leaves it out); -1 when the
// body ends inside a strip.
int bmsformat_DecodeKeptStrips(const uint8_t* data, uint32_t size, MapStripHead* heads, int capacity);

// GEN fields the reader uses.
struct MapTerrainSize {
    uint32_t width, height, textureSet;
    uint16_t width2, height2;  // powers of two not below width and height
};
int bmsformat_DecodeTerrainSize(const uint8_t* data, uint32_t size, MapTerrainSize* out);
// Fills a 136-byte GEN body for a map of width x height tiles.
void bmsformat_EncodeTerrainSize(uint32_t width, uint32_t height, uint32_t textureSet, uint8_t out[BMS_GEN_SIZE]);

// A file or folder name from a map, a saved game or a setup stays inside
// the folder it is used in: not empty, no "..", no absolute path or drive.
int bmsformat_IsSafeName(const char* name, int allowEmpty);
