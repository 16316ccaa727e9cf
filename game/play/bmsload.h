// The map reader: turns a map file or a saved game into a mission's state,
// and reads only the header, only the string table or only the editor's
// object records for the front end. Chunks whose owning module is not part
// of this program yet are kept, bounded, in the reader's own record so that
// a saved game writes them back unchanged.
#pragma once
#include <cstdint>

#include "game/play/bmsformat.h"
#include "game/play/server.h"

constexpr int BMSLOAD_FOLDER_SIZE = 260;

enum : int32_t {
    BMSLOAD_MODE_FULL = 0,
    BMSLOAD_MODE_HEADER = 1,
    BMSLOAD_MODE_STRINGS = 2,
    BMSLOAD_MODE_EDITOR = 3,  // the editor-object scan (a full-mode read of DCBE only)
};

// bmsload_ReadHeader filters.
enum : int { BMSLOAD_FILTER_MAPS = 0, BMSLOAD_FILTER_SAVEDGAMES = 1, BMSLOAD_FILTER_ANY = 2 };

// Chunks kept as bytes (one of each), in file order.
enum : int {
    BMSKEEP_GEN,
    BMSKEEP_SCRL,
    BMSKEEP_SCRC,
    BMSKEEP_SCRA,
    BMSKEEP_IGCL,
    BMSKEEP_IGCA,
    BMSKEEP_DLGS,
    BMSKEEP_PAD0,
    BMSKEEP_STBL,
    BMSKEEP_ATBL,
    BMSKEEP_SNDL,
    BMSKEEP_HMAP,
    BMSKEEP_TMAP,
    BMSKEEP_WCEL,
    BMSKEEP_COST,
    BMSKEEP_CSKY,
    BMSKEEP_STRP,
    BMSKEEP_FOGW,
    BMSKEEP_CAMP,
    BMSKEEP_QSTL,
    BMSKEEP_GRPS,
    BMSKEEP_AI00,
    BMSKEEP_MOTS,
    BMSKEEP_SIMS,
    BMSKEEP_AIST,
    BMSKEEP_UPGS,
    BMSKEEP_CMDQ,
    BMSKEEP_EFCT,
    BMSKEEP_COUNT
};

struct BmsKeptChunk {
    uint8_t* data;  // tracked heap, null when the chunk was not read
    uint32_t size;
    uint32_t version;
    int32_t present;
};

// The values a saved game holds back until the mission is set up.
struct BmsDeferred {
    int32_t cameraFlag;
    uint32_t camera[4];  // CAMR
    int32_t missionFlag;
    MapMissionRecord mission;       // MISN
    int32_t groupsFlag;             // GRPS read
    int32_t aiFlag;                 // AI00 read
    int32_t campaignFlag;           // CAMP read
    int32_t troopTransfer;          // the second troop-transfer byte of the last map header
    int32_t previousTroopTransfer;  // the value of the map read before
    int32_t rulesFlag;              // STAG read: what the staging room chose
    ServerRules rules;
    int32_t questCount;  // QSTL entries waiting for the mission's string table
};

int bmsload_Init(void);
void bmsload_Shutdown(void);

void bmsload_SetMapFolder(const char* folder);  // at most 259 characters
char* bmsload_GetMapFolder(void);               // the module's buffer; callers may write into it

// Full load of "<map folder>\<name>"; 1 on success (also for a null name).
int bmsload_LoadMap(const char* name, uint32_t* checksum);
// Reads only HDR0 of path (null: the header read last). Filter as above.
int bmsload_ReadHeader(const char* path, MapHeader* out, uint32_t* checksum, int filter);
// Reads the file up to and including STBL; 1 on success (also for a null path).
int bmsload_LoadStringTable(const char* path);
// Scans the editor's object records of "<map folder>\<name>" for the front end.
int bmsload_LoadEditorDCBs(const char* name);
// The same over a map file or saved game already in memory (size bytes at
// data, read whole, its checksum checked before any chunk is handled). name
// stands for the file: the full load takes it for the language file's name.
int bmsload_LoadMapBuffer(const char* name, const void* data, uint32_t size, uint32_t* checksum);
int bmsload_ReadHeaderBuffer(const void* data, uint32_t size, MapHeader* out, uint32_t* checksum, int filter);
int bmsload_LoadStringTableBuffer(const char* name, const void* data, uint32_t size);
// A map's language file ("id<TAB>text" lines) in memory, kept as the string
// table in place of the map's own; 1 when it was kept.
int bmsload_LoadLanguageStringsBuffer(const void* data, uint32_t size);
int bmsload_LoadEditorDCBsBuffer(const void* data, uint32_t size);
// Applies the held-back values after the mission's set-up.
void bmsload_ApplyDeferred(void);

// What the editor-object scan found for the front end's choice of Kest: the
// map's Kest definition and the faction (0 QM, 1 JT, 2 VQ) it gives the
// profile, whether a random Kest was already drawn, and whether a record asked
// for the faction swap.
struct BmsEditorScan {
    int32_t found;  // a Kest or a random Kest was taken
    int32_t kestDef;
    int32_t faction;
    int32_t randomDone;
    int32_t factionSwap;
};
const BmsEditorScan* bmsload_GetEditorScan(void);

int bmsload_GetLoadMode(void);
const MapHeader* bmsload_GetHeader(void);           // the header read last
const MapHeader* bmsload_GetLoadedMapHeader(void);  // the header of the last full load
const BmsDeferred* bmsload_GetDeferred(void);

// Kept chunks: the bytes, size and version of one kept chunk (null when not read).
const uint8_t* bmsload_GetKeptChunk(int which, uint32_t* size, uint32_t* version);
int bmsload_GetKeptLightCount(void);
const MapLightRecord* bmsload_GetKeptLight(int index);
int bmsload_GetKeptSceneCount(void);
const MapScene* bmsload_GetKeptScene(int index);
const MapScriptCounts* bmsload_GetScriptCounts(void);
int bmsload_HasScriptChunk(void);
const MapTerrainSize* bmsload_GetTerrainSize(void);  // null before a GEN chunk

// The mission's raw string, animation and sound tables (IdTextList bytes).
const uint8_t* bmsload_GetStringTable(uint32_t* size);
const uint8_t* bmsload_GetAnimTable(uint32_t* size);
const uint8_t* bmsload_GetSoundList(uint32_t* size);
// The text of a string-table id of the loaded map, or null.
const char* bmsload_GetString(uint32_t id);
void bmsload_FreeStringTable(void);
void bmsload_FreeAnimTable(void);

// Frees the script lists and clears their counts.
void bmsload_FreeScriptLists(void);
// Frees everything kept from the last map (mission end).
void bmsload_FreeKept(void);

// The language-file name source: the map name the front end recorded.
void bmsload_SetLanguageMapName(const char* name);
