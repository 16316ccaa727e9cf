// The save-game window: the running mission saved under a typed name, or
// the name of a saved game taken from the list, asking before overwriting
// or deleting. Opened over the game's interface.
#pragma once
#include <cstdint>

#include "game/play/bmslist.h"

struct RWin;

RWin* savegame_OpenSaveWindow(RWin* parent, RWin* returnWindow);
void savegame_CloseSaveWindow(void);
int savegame_IsSaveWindowOpen(void);
RWin* savegame_GetSaveWindow(void);
int64_t savegame_WindowProc(RWin* window, uint32_t message, int64_t a, int64_t b);
void savegame_OnDeleteAnswer(int32_t answer);
void savegame_OnOverwriteAnswer(int32_t answer);
// The list window filled from a file list (one line an entry, its index as
// data, folders flagged), and sorted by one of the mission list's
// comparisons over the window's current list, the selected entry kept.
void savegame_FillList(RWin* list, const MissionList* files);
void savegame_SortList(RWin* list, BmsListCompareFn compare, int direction);

constexpr int SAVEWIN_ID = 107;
constexpr int SAVEWIN_NAME_ID = 4;
constexpr int SAVEWIN_LIST_ID = 5;
