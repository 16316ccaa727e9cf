// What the save and load windows share: the list of the "SavedGames" folder
// (and its sub-folders) with its six tab-separated columns, the column
// headers and their sort state, walking folders, and the checks on typed
// names and entered folders.
#pragma once
#include <cstdint>

#include "game/play/bmslist.h"

struct RWin;

constexpr int SAVELIST_FOLDER_SIZE = 80;  // what the mission setup's folder holds
constexpr int SAVELIST_NAME_SIZE = 32;    // what the mission setup's file name holds

// The header buttons' ids.
enum : int { SAVELIST_SORT_NAME = 6, SAVELIST_SORT_DATE = 7, SAVELIST_SORT_CAMPAIGN = 8, SAVELIST_SORT_KEST = 9 };

// One direction word for the name, campaign and Kest headers, and whether
// the last sort was by date.
struct SaveListSort {
    int32_t direction = 1;
    int32_t lastByDate = 0;
};

// The line of an entry (size at least 128).
void savelist_FormatLine(const MissionListEntry* entry, char* out, int size);
// Empties the list window and adds one line per entry (data: the entry's
// index; folders carry the folder flag).
void savelist_FillList(RWin* list, const MissionList* missions);
// Exchange sort of the list window's items by a comparison; the selected
// entry stays selected.
void savelist_SortList(RWin* list, BmsListCompareFn compare, int direction, const MissionList* missions);
// The exchange sort itself: for each place from the first, every later item
// the comparison puts before it changes places with it. order (or null)
// follows the items' moves.
void savelist_SortItems(MissionListItem* items, int count, BmsListCompareFn compare, int direction,
                        const MissionList* missions, int* order);
// A header click: the comparison and direction it sorts by (the state moves
// on); null for another id.
BmsListCompareFn savelist_SortFor(int headerId, SaveListSort* sort, int* direction);
// Creates "SavedGames" when missing and makes it the map reader's folder.
void savelist_EnterSavedGames(void);
// A double-clicked folder entry: ".." goes one folder up, never above
// "SavedGames"; another folder is entered. 1 when the current folder
// changed; 0 and a 782/783 box when the folder would not fit the setup's 80
// characters.
int savelist_EnterFolder(const char* name);
// A typed save name: 1 to save, 0 an empty name (nothing happens), -1 a name
// that is refused (it starts with a blank, or holds a separator, a drive
// colon, "..", or a control character: it would leave the folder).
int savelist_CheckSaveName(const char* name);
// The controls both windows have: the list (listId, at (46, 116), listHeight
// high), the three buttons in a row at y 527 (close, delete, and action with
// actionText) and the five header buttons.
void savelist_CreateControls(RWin* window, int listId, int listHeight, int actionText, uint32_t listFlags);
// The title and the column labels.
void savelist_DrawTitles(RWin* window, int titleText);
// A message box whose confirming button (answer 2) carries labelText.
RWin* savelist_Confirm(int titleText, int messageText, int labelText, void (*callback)(int32_t answer));
// The item colour of the lists.
uint32_t savelist_ItemColour(int64_t itemData, int32_t selected);
// A column's text as drawn: a text wider than maxWidth is shortened a
// character at a time until it and "..." fit, then ends in "...". width
// measures a text in pixels. out (size bytes) is always terminated.
void savelist_FitColumn(const char* text, int maxWidth, int (*width)(const char* text), char* out, int size);
// The lists' drawing: a selected row's background (the list's colour with
// alpha 0xD0) and each item: folders with their icon and the name 22 pixels
// on, other items by column, each column fitted to its width less 10.
void savelist_DrawSelection(RWin* list, float x, float y, float width, float height);
void savelist_DrawItem(RWin* list, void* item, uint32_t flags, int64_t data, int32_t x, int32_t y, uint32_t colour,
                       int32_t reserved, int32_t selected);
// The selected entry of a list window, or null.
const MissionListEntry* savelist_Selected(RWin* list, const MissionList* missions);
