// The mission list reader: a folder of maps or saved games read into one list
// that the save and load windows show and sort. Only each file's header is
// read; a preview texture of its picture is made on request. Main thread only.
#pragma once
#include <cstdint>

struct FileListEntry;
struct TmTexture;

constexpr int BMSLIST_NAME_SIZE = 64;
constexpr int BMSLIST_PATH_SIZE = 260;
constexpr int BMSLIST_PREVIEW_SIDE = 128;

struct MissionListEntry {
    char name[BMSLIST_NAME_SIZE];  // file name with extension; a folder's name ("..", too)
    char path[BMSLIST_PATH_SIZE];  // folder and file name as read
    uint8_t reserved[8];
    int32_t valid;   // 1 for every entry in the list
    uint32_t flags;  // the header's flags (bit 0: a saved game)
    int32_t minPlayers, maxPlayers;
    int32_t textureSet;
    int32_t width, height;  // tiles
    int32_t folder;
    uint16_t nameText, descriptionText, objectiveText, areaText;
    uint16_t kestDef;  // a saved game's Kest
    uint16_t campaign;
    uint16_t missionIndex;
    uint16_t missionType;  // 1 story, 2 stand-alone map, 3 multiplayer
    uint32_t checksum;     // the one the header reader delivers
    uint32_t fileTime[2];  // last write, system file time: low word, high word
    TmTexture* preview;    // or null
};

struct MissionList {
    int32_t capacity;  // entries allocated; the block only grows
    int32_t count;
    MissionListEntry* entries;
};

// What a list window's item gives a comparison: its shown text and the index
// of its entry in the list.
struct MissionListItem {
    const char* text;
    int32_t index;
};

int bmslist_Init(void);
void bmslist_Shutdown(void);

// Reads folder (null: none) into the list. filter as bmsload_ReadHeader's;
// files refused by it or unreadable are left out. previews: make the textures.
const MissionList* bmslist_ReadFolder(const char* folder, int filter, int previews);
// 1 when path's header was read (and passed the filter) into entry.
int bmslist_ReadEntry(const char* path, MissionListEntry* entry, int filter, int previews);
const MissionList* bmslist_GetList(void);

// The sort comparisons of the save and load windows: 1 when a stands before
// b; direction 1 ascending, 0 descending. A folder and a file never change
// places (0 whatever the direction).
typedef int (*BmsListCompareFn)(const MissionListItem* a, const MissionListItem* b, int direction,
                                const MissionList* list);
int bmslist_CompareNames(const MissionListItem* a, const MissionListItem* b, int direction, const MissionList* list);
int bmslist_CompareMissionIndex(const MissionListItem* a, const MissionListItem* b, int direction,
                                const MissionList* list);
int bmslist_CompareCampaigns(const MissionListItem* a, const MissionListItem* b, int direction,
                             const MissionList* list);
int bmslist_CompareKests(const MissionListItem* a, const MissionListItem* b, int direction, const MissionList* list);
int bmslist_CompareDates(const MissionListItem* a, const MissionListItem* b, int direction, const MissionList* list);

// The campaign names come from the front end's mission type names; the front
// end hands the lookup down when it starts. Without one every name is empty.
typedef const char* (*BmsListNameFn)(int index);
void bmslist_SetCampaignNames(BmsListNameFn name);

// A 128 x 128 preview texture of a header's picture (0xAARRGGBB, row after
// row), named name, with every pixel opaque; with keyBlack a pixel of exactly
// 0xFF000000 becomes fully transparent instead. Null without a device or
// when the texture cannot be made.
TmTexture* bmslist_CreatePreview(const uint32_t* pixels, const char* name, int keyBlack);
// 1 when a name from a folder listing is a plain name inside that folder: not
// empty, no separator of either kind, no drive, not "." or "..".
int bmslist_IsPlainName(const char* name);
// The entries of folder's map listing: "..", when the listing adds it, the
// "*.bms" files, then the sub-folders, merged with the archives. 0 and no
// list without a folder. Free with file_FreeFileList.
int bmslist_ListFolder(const char* folder, FileListEntry** files);
// 1 when a listed entry can be joined to folder: a plain name (a folder may
// also be "..") whose path fits; otherwise reported (level 2) and 0.
int bmslist_CheckListedName(const char* folder, const FileListEntry* entry);
