// The map's sound list: up to 1,024 numbered sounds, each an audio file
// below the audio folder (a .wav or .mp3 file) and a name the map maker
// gives it, to which mission scripts and dialogues refer by id.
//
// The list is edited in the Edit Sound Files dialog (349), whose entries are
// named and given their file in dialog 368 and the audio browser (375). The
// map document saves it beside the map source as a tab-separated companion
// file ("%ssnd.tab": id, name and file on each line), reads it back when a
// map is opened, and packs it at export into the block the map writer stores
// as the SNDL chunk: the ids in list order, a 0, then each file with its
// NUL (the names stay with the editor). Main thread only.
#pragma once
#include <cstdint>

#include "platform/win32/windlg.h"
#include "platform/win32/wintree.h"

constexpr int SOUNDLIST_ENTRIES = 1024;
constexpr int SOUNDLIST_TEXT_SIZE = 2048;  // file and name, 2,047 characters each
constexpr int SOUNDLIST_COMMAND = 32833;
constexpr int SOUNDLIST_FOLDER_STACK = 1024;
constexpr int SOUNDLIST_ITEM_STACK = 180;

// Dialogs and their controls.
enum : int {
    SOUNDLIST_DLG_LIST = 349,
    SOUNDLIST_DLG_ENTRY = 368,
    SOUNDLIST_DLG_BROWSE = 375,
    SOUNDLIST_DELETE = 3,
    SOUNDLIST_LISTVIEW = 1263,
    SOUNDLIST_NAME = 1200,
    SOUNDLIST_BROWSE = 1016,
    SOUNDLIST_GROUP = 1435,
    SOUNDLIST_FILE = 1264,
    SOUNDLIST_TREE = 1498,
    SOUNDLIST_TREE_GROUP = 1499,
};

struct SoundListEntry {
    int32_t id;
    char file[SOUNDLIST_TEXT_SIZE];
    char name[SOUNDLIST_TEXT_SIZE];
};

void soundlist_Init(void);
void soundlist_FreeBlock(void);
// Frees the block and empties the list (a new or opened map).
void soundlist_Reset(void);

int soundlist_GetCount(void);
const SoundListEntry* soundlist_GetEntry(int index);  // null outside the count
// Highest id in use + 1 (1 for an empty list).
int soundlist_GetNextId(void);
// Appends {next id, file, no name}; the new id, or 0 for a null file or a
// full list (reported).
int soundlist_AddString(const char* file);
// Inserts at a list position (a negative one is the front; at or past the
// count appends); the new id, or 0 as for soundlist_AddString.
int soundlist_InsertString(int position, const char* file);
// Removes the first entry with the id; 1, or 0 when there is none.
int soundlist_RemoveById(int id);
int soundlist_FindIndex(int id);        // -1 when none
const char* soundlist_GetFile(int id);  // null when none
// The name of entry index (its tabs and line breaks become blanks, so that
// the companion file keeps it whole); 0 outside the count.
int soundlist_SetName(int index, const char* name);

// The companion file: written whole or not at all; 1 when written.
int soundlist_WriteTab(const char* path);
// Reads a companion file into the list (not emptied first); 1 when read.
int soundlist_ReadTab(const char* path);
int soundlist_ReadTabBuffer(char* data, int length);
// Field callback of the reader: field 0 the id, 1 the name, 2 the file.
int soundlist_ReadTabField(int line, int field, const char* text);

// Packs the list and hands the block to the map writer.
void soundlist_BuildBlock(void);
const uint8_t* soundlist_GetBlock(int* size);

// Registers the three dialogs' templates (once).
void soundlist_RegisterTemplates(void);
// The Edit Sound List command: dialog 349, modal over owner.
INT_PTR soundlist_Show(HWND owner);
INT_PTR soundlist_DlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void soundlist_FillListView(HWND dialog);
void soundlist_EditEntry(int index, HWND owner);
INT_PTR soundlist_SelectWavDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void soundlist_BrowseAudio(void);
INT_PTR soundlist_BrowseAudioDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void soundlist_ClearTree(void);
void soundlist_FillFileList(void);
