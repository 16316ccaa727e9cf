// The map's animation table: up to 512 numbered entries, each a display name
// and a .gr2 animation file below the animations folder, to which the map's
// dialogues refer by number.
//
// It is edited in the Edit AnimFiles dialog (367), each entry named and given
// its file in dialog 350, whose Browse opens the folder browser rooted at the
// animations folder. The map source keeps it in its AnimList section; the
// export packs the files into the block the map writer stores as the ATBL
// chunk: the ids in table order, a 0, then each file with its NUL (the names
// stay with the editor). Main thread only.
#pragma once
#include <cstdint>

#include "platform/win32/windlg.h"

constexpr int ANIMTABLE_ENTRIES = 512;
constexpr int ANIMTABLE_TEXT_SIZE = 512;
constexpr int ANIMTABLE_NAME_LIMIT = 510;  // what dialog 350 stores
constexpr int ANIMTABLE_COMMAND = 32844;

enum : int {
    ANIMTABLE_DLG_LIST = 367,
    ANIMTABLE_DLG_ENTRY = 350,
    ANIMTABLE_DELETE = 3,
    ANIMTABLE_LISTVIEW = 1310,
    ANIMTABLE_NAME = 1311,
    ANIMTABLE_BROWSE = 1312,
    ANIMTABLE_FILE = 1313,
    ANIMTABLE_GROUP = 1435,
};

struct AnimTableEntry {
    int32_t id;
    char name[ANIMTABLE_TEXT_SIZE];
    char file[ANIMTABLE_TEXT_SIZE];  // relative to the animations folder, "sub\walk.gr2"
};

void animtable_Init(void);
// Frees the block (the table stays).
void animtable_Shutdown(void);
// Frees the block and empties the table (a new or opened map).
void animtable_Reset(void);

int animtable_GetCount(void);
AnimTableEntry* animtable_Get(int index);  // null outside the count
// A cleared entry appended for the map source's reader; null when the table is full.
AnimTableEntry* animtable_Append(void);
// Highest id in use + 1 (1 for an empty table).
int animtable_NextId(void);
// Appends {next id, no name, file}; the new id, or 0 for a null file or a full table (reported).
int animtable_AddAnim(const char* file);
// Inserts at a table position (a negative one is the front; at or past the
// count appends); the new id, or 0 as for animtable_AddAnim.
int animtable_InsertAnim(int position, const char* file);
int animtable_RemoveAnim(int id);       // 1, or 0 when no entry has the id
int animtable_FindIndex(int id);        // -1 when none
const char* animtable_GetFile(int id);  // null when none
// The name of entry index, at most limit characters; double quotes become
// single ones and tabs and line breaks blanks, as the map source keeps it on
// one quoted token. 0 outside the count.
int animtable_SetName(int index, const char* name, int limit);

// Packs the table and hands the block to the map writer.
void animtable_BuildBlock(void);
const uint8_t* animtable_GetBlock(int* size);

void animtable_RegisterTemplates(void);
// The Edit Anim List command: dialog 367, modal over owner.
INT_PTR animtable_Show(HWND owner);
INT_PTR animtable_DlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void animtable_FillListView(HWND dialog);
void animtable_EditEntry(int index, HWND parent);
INT_PTR animtable_SelectGr2DlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The file picker over dialog 350: 0 when the entry got a file, 1 when the
// pick was cancelled or refused.
int animtable_BrowseGr2(HWND dialog);
// 0 after a file picked or an OK of dialog 350, 1 after a cancelled or
// refused pick or a Cancel.
int animtable_GetPickerResult(void);
