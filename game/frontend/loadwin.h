// The load-game window: a saved game picked from the "SavedGames" folder
// (and its sub-folders) to load or delete, asking first. Loading starts the
// saved game from the front end, or ends the running mission and loads it
// right after.
#pragma once
#include <cstdint>

#include "game/play/bmslist.h"

struct RWin;

RWin* load_OpenLoadWindow(RWin* parent, RWin* returnWindow);
void load_CloseLoadWindow(void);
int load_IsWindowOpen(void);
RWin* load_GetWindow(void);
int64_t load_WindowProc(RWin* window, uint32_t message, int64_t a, int64_t b);
void load_ConfirmLoad(int32_t answer);
void load_OnDeleteAnswer(int32_t answer);
// The list window filled from a file list (one line an entry, its index as
// data, folders flagged), and sorted by one of the mission list's
// comparisons over the window's current list, the selected entry kept.
void load_FillList(RWin* list, const MissionList* files);
void load_SortList(RWin* list, BmsListCompareFn compare, int direction);

constexpr int LOADWIN_ID = 106;
constexpr int LOADWIN_LIST_ID = 4;
