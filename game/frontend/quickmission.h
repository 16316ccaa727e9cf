// The quick mission screen, front-end slot 4: a stand-alone map picked from
// the folder tree under "maps" (only maps offered for single play, and the
// folders), its preview, its two texts, its climate and size, and the way on
// to the Kest select screen, which starts the mission.
#pragma once
#include <cstdint>

struct RWin;

enum : int {
    QUICKMISSION_LIST = 1,
    QUICKMISSION_CONTINUE = 3,
    QUICKMISSION_PREVIEW = 4,
    QUICKMISSION_BACK = 5,
    QUICKMISSION_DESCRIPTION = 8,
    QUICKMISSION_SECOND_TEXT = 9,
};
constexpr int QUICKMISSION_LIST_GLOBAL_ID = 140;
constexpr int QUICKMISSION_FOLDER_SIZE = 260;
constexpr const char* QUICKMISSION_ROOT = "maps";

int64_t frontend_QuickMissionProc(RWin* window, uint32_t message, int64_t a, int64_t b);
// The map list's item colour: black for every item.
uint32_t frontend_MapListItemColor(int64_t itemData, int32_t selected);
// Fills the list with the single-play maps and the sub-folders of folder
// (folders first); item data is the entry's index in the mission list.
void frontend_FillMapList(RWin* list, const char* folder);
// List 1 from the map folder, the profile's last map selected again.
void frontend_FillQuickMissionList(RWin* screen);
void frontend_ShowQuickMissionInfo(RWin* screen);
int64_t frontend_MapPreviewProc(RWin* window, uint32_t message, int64_t a, int64_t b);
// The folder a double click on a folder entry leads to: ".." removes the last
// "\" component (nothing at the top), a plain name is appended. 0 (reported)
// and the folder unchanged for any other name or a path of 260 characters or more.
int frontend_EnterMapFolder(char* folder, int size, const char* entry);
