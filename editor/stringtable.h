// The map's string table: up to 1,024 numbered texts of at most 2,047
// characters, to which mission scripts and dialogues refer by id.
//
// It is edited in the String Table dialog (312), each text in the Edit String
// Entry dialog (314), with cut, copy and paste through the module's own
// one-text clipboard. The map document saves it beside the map source as the
// companion file "%sst.tab" (id and text on each line), reads it back when a
// map is opened, and packs it at export into the block the map writer
// stores as the STBL chunk: the ids in table order, a 0, then each text with
// its NUL. Main thread only.
#pragma once
#include <cstdint>

#include "platform/win32/windlg.h"

constexpr int STRINGTABLE_ENTRIES = 1024;
constexpr int STRINGTABLE_TEXT_SIZE = 2048;   // 2,047 characters
constexpr int STRINGTABLE_EDIT_LIMIT = 2046;  // what the edit dialog stores
constexpr int STRINGTABLE_COMMAND = 32827;

enum : int {
    STRINGTABLE_DLG_LIST = 312,
    STRINGTABLE_DLG_ENTRY = 314,
    STRINGTABLE_CUT = 1016,
    STRINGTABLE_COPY = 1017,
    STRINGTABLE_PASTE = 1014,
    STRINGTABLE_LIST = 1166,
    STRINGTABLE_EDIT = 1167,
    STRINGTABLE_LABEL = 1168,
};

struct StringTableEntry {
    int32_t id;
    char text[STRINGTABLE_TEXT_SIZE];
};

void stringtable_Init(void);
// Frees the block (the table stays).
void stringtable_Shutdown(void);
// Frees the block and empties the table and the clipboard (a new or opened map).
void stringtable_Reset(void);

int stringtable_GetCount(void);
const StringTableEntry* stringtable_GetEntry(int index);  // null outside the count
// Highest id in use + 1 (1 for an empty table).
int stringtable_NextId(void);
// Appends {next id, text}; the new id, or 0 for a null text or a full table (reported).
int stringtable_AddString(const char* text);
// Inserts at a table position (a negative one is the front; at or past the
// count appends); the new id, or 0 as for stringtable_AddString.
int stringtable_InsertString(int position, const char* text);
// Removes the first entry with the id; 1, or 0 when there is none.
int stringtable_RemoveString(int id);
int stringtable_FindIndex(int id);        // -1 when none
const char* stringtable_GetText(int id);  // null when none
// The text of entry index, at most limit characters, its tabs and line
// breaks made blanks (a companion file keeps it whole); 0 outside the count.
int stringtable_SetText(int index, const char* text, int limit);

// The companion file: written whole or not at all; 1 when written.
int stringtable_WriteTab(const char* path);
// Reads a companion file into the table (not emptied first); 1 when read.
int stringtable_ReadTab(const char* path);
int stringtable_ReadTabBuffer(char* data, int length);
// Field callback of the reader: field 0 the id, 1 the text.
int stringtable_ReadTabLine(int line, int token, const char* text);

// Packs the table and hands the block to the map writer.
void stringtable_BuildBlock(void);
const uint8_t* stringtable_GetBlock(int* size);

// The clipboard of the dialog's Cut, Copy and Paste.
const char* stringtable_GetClipboard(void);

void stringtable_RegisterTemplates(void);
// The Edit String Table command: dialog 312, modal over owner.
INT_PTR stringtable_Show(HWND owner);
INT_PTR stringtable_DlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Dialog 314 on entry index; the edit result: 0 after OK, 1 after Cancel.
int stringtable_EditEntry(int index);
INT_PTR stringtable_EditEntryDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void stringtable_FillList(HWND dialog);
