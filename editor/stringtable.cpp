/*
The map's string table (see stringtable.h).

A fixed table of 1,024 entries in module state, in table order (the order
of the list, the companion file and the export block). Ids are the highest
in use + 1: a text removed below the highest leaves its id unused, so a
script that still names it finds no text rather than another one. A pasted
or inserted text always gets a new id, even when it came from a cut entry.

The companion file keeps one entry a line, so the edit dialog turns tabs and
line breaks into blanks: nothing it stores can be cut when the file is read.
*/
#include "editor/stringtable.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "editor/tabfile.h"
#include "editor/tabledlg.h"
#include "game/play/bmssave.h"
#include "shared/core/byteorder.h"
#include "shared/core/error.h"
#include "shared/core/mem.h"
#include "shared/core/str.h"
#include "shared/core/text.h"

namespace {

enum : int {
    kTextCaption = 1489,
    kTextCut = 163,
    kTextCopy = 164,
    kTextPaste = 165,
    kTextEntryCaption = 1490,
    kTextEntry = 1243,
};

// LBS_NOTIFY is what makes the list send the double click that opens an entry. There is no
// LBS_SORT, so rows keep the order of the table.
const DialogItem kListItems[] = {
    {"LISTBOX", "", STRINGTABLE_LIST, 7, 7, 300, 160, LBS_NOTIFY | WS_TABSTOP},
    {"BUTTON", "Cut", STRINGTABLE_CUT, 7, 172, 50, 14, BS_PUSHBUTTON | WS_TABSTOP},
    {"BUTTON", "Copy", STRINGTABLE_COPY, 63, 172, 50, 14, BS_PUSHBUTTON | WS_TABSTOP},
    {"BUTTON", "Paste", STRINGTABLE_PASTE, 119, 172, 50, 14, BS_PUSHBUTTON | WS_TABSTOP},
    {"BUTTON", "OK", IDOK, 257, 172, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
};
const DialogTemplate kListTemplate = {STRINGTABLE_DLG_LIST,
                                      "String Table",
                                      DS_MODALFRAME,
                                      0,
                                      0,
                                      314,
                                      193,
                                      kListItems,
                                      (int)(sizeof kListItems / sizeof kListItems[0])};

const DialogItem kEntryItems[] = {
    {"STATIC", "", STRINGTABLE_LABEL, 7, 7, 200, 10, 0},
    {"EDIT", "", STRINGTABLE_EDIT, 7, 20, 300, 14, ES_AUTOHSCROLL | WS_TABSTOP},
    {"BUTTON", "OK", IDOK, 200, 42, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
    {"BUTTON", "Cancel", IDCANCEL, 257, 42, 50, 14, BS_PUSHBUTTON | WS_TABSTOP},
};
const DialogTemplate kEntryTemplate = {STRINGTABLE_DLG_ENTRY,
                                       "Edit String Entry",
                                       DS_MODALFRAME,
                                       0,
                                       0,
                                       314,
                                       63,
                                       kEntryItems,
                                       (int)(sizeof kEntryItems / sizeof kEntryItems[0])};

// Entries 0 to count - 1 are in use. The block is a heap copy made by stringtable_BuildBlock and
// freed by stringtable_Shutdown; later edits do not reach it. editIndex and editResult carry the
// index into the entry dialog and its outcome back: 0 for OK, 1 for cancelled.
struct StringTableData {
    StringTableEntry entries[STRINGTABLE_ENTRIES];
    int count;
    uint8_t* block;
    int blockSize;
    int editIndex;
    char clipboard[STRINGTABLE_TEXT_SIZE];
    int editResult;
    TabFileSlots slots;
    int registered;
};
StringTableData st;

// The pointer goes straight into the array, so an insert or removal can leave it on a different
// entry.
StringTableEntry* Entry(int index) { return index >= 0 && index < st.count ? &st.entries[index] : nullptr; }

// Keeps the registered flag, because the dialog templates outlive a change of map and are
// registered once. The block pointer is wiped without a free, which is why stringtable_Reset calls
// stringtable_Shutdown first.
void ClearState(void) {
    const int registered = st.registered;
    memset(&st, 0, sizeof st);
    st.registered = registered;
    st.editIndex = -1;
}

// Room for one more and an id for it; 0 after a report when there is none.
int NextIdForNew(void) {
    if (st.count >= STRINGTABLE_ENTRIES) {
        REPORT(ERROR_LEVEL_ERROR, "stringtable_AddString(): slist blown!");
        return 0;
    }
    int id = stringtable_NextId();
    if (id <= 0) REPORT(ERROR_LEVEL_ERROR, "stringtable_AddString(): no id is left above %d", INT_MAX);
    return id;
}

void ReadField(int line, int field, const char* text, void*) { stringtable_ReadTabLine(line, field, text); }

}  // namespace

void stringtable_Init(void) { ClearState(); }

void stringtable_Shutdown(void) {
    if (st.block) MEM_FREE(st.block);
    st.block = nullptr;
    st.blockSize = 0;
}

void stringtable_Reset(void) {
    stringtable_Shutdown();
    ClearState();
}

int stringtable_GetCount(void) { return st.count; }
const StringTableEntry* stringtable_GetEntry(int index) { return Entry(index); }

// Ids 1, 2 and 5 give 6, and an empty table gives 1. Removing the highest entry does release its
// id: without 5 the next is 3. 0 means that INT_MAX is already in use.
int stringtable_NextId(void) {
    int highest = 0;
    for (int i = 0; i < st.count; i++)
        if (st.entries[i].id > highest) highest = st.entries[i].id;
    return highest == INT_MAX ? 0 : highest + 1;
}

// Returns the new id, or 0 for a null text, a full table or no id left. An empty text is accepted;
// the list dialog uses one for a new entry.
int stringtable_AddString(const char* text) {
    if (!text) return 0;
    int id = NextIdForNew();
    if (!id) return 0;
    StringTableEntry& e = st.entries[st.count++];
    memset(&e, 0, sizeof e);
    e.id = id;
    str_SafeCopy(e.text, text, sizeof e.text);
    tabledlg_NoteChange();
    return id;
}

// Puts the text before the entry at position; a position at or past the end appends, and a
// negative one means the front.
int stringtable_InsertString(int position, const char* text) {
    if (!text) return 0;
    if (st.count == 0 || position >= st.count) return stringtable_AddString(text);
    int id = NextIdForNew();
    if (!id) return 0;
    if (position < 0) position = 0;
    // With 5 entries and position 2, entries 2 to 4 move to 3 to 5. NextIdForNew has already made
    // sure that there is a slot for the last one.
    memmove(&st.entries[position + 1], &st.entries[position], (size_t)(st.count - position) * sizeof(StringTableEntry));
    st.count++;
    StringTableEntry& e = st.entries[position];
    memset(&e, 0, sizeof e);
    e.id = id;
    str_SafeCopy(e.text, text, sizeof e.text);
    tabledlg_NoteChange();
    return id;
}

int stringtable_RemoveString(int id) {
    int at = stringtable_FindIndex(id);
    if (at < 0) return 0;
    // With 5 entries and index 1, entries 2 to 4 move down to 1 to 3. For the last entry the size
    // is 0 and nothing moves.
    memmove(&st.entries[at], &st.entries[at + 1], (size_t)(st.count - at - 1) * sizeof(StringTableEntry));
    st.count--;
    memset(&st.entries[st.count], 0, sizeof(StringTableEntry));
    tabledlg_NoteChange();
    return 1;
}

// Returns the lowest index with this id, or -1; if a file brought in the same id twice, the later
// entry is not reached by id.
int stringtable_FindIndex(int id) {
    for (int i = 0; i < st.count; i++)
        if (st.entries[i].id == id) return i;
    return -1;
}

const char* stringtable_GetText(int id) {
    int at = stringtable_FindIndex(id);
    return at >= 0 ? st.entries[at].text : nullptr;
}

// The limit counts characters without the terminating zero, hence limit + 1 for the copy. A
// negative or too large limit means the whole field, and a null text empties the entry.
int stringtable_SetText(int index, const char* text, int limit) {
    StringTableEntry* e = Entry(index);
    if (!e) return 0;
    if (limit < 0 || limit > STRINGTABLE_TEXT_SIZE - 1) limit = STRINGTABLE_TEXT_SIZE - 1;
    str_SafeCopy(e->text, text ? text : "", limit + 1);
    tabledlg_Blank(e->text);
    tabledlg_NoteChange();
    return 1;
}

int stringtable_WriteTab(const char* path) {
    int file = tabfile_Create(path);
    if (!file) return 0;
    int ok = 1;
    for (int i = 0; i < st.count && ok; i++) {
        const char* texts[1] = {st.entries[i].text};
        ok = tabfile_WriteLine(file, st.entries[i].id, texts, 1);
    }
    return tabfile_Close(file, ok);
}

// Token 0 sets the id of the entry and token 1 its text; other tokens change neither. A negative
// slot drops the field but still returns 1.
int stringtable_ReadTabLine(int line, int token, const char* text) {
    int slot = tabfile_Slot(&st.slots, line, token, text);
    if (slot < 0) return 1;
    // The count only grows here, and the read functions do not empty the table first;
    // stringtable_Reset does that.
    if (st.count < slot + 1) st.count = slot + 1;
    if (token == 0)
        st.entries[slot].id = st.slots.id;
    else if (token == 1)
        str_SafeCopy(st.entries[slot].text, text, sizeof st.entries[slot].text);
    return 1;
}

int stringtable_ReadTabBuffer(char* data, int length) {
    tabfile_BeginSlots(&st.slots, "the string table", STRINGTABLE_ENTRIES);
    int ok = tabfile_ReadBuffer(data, length, ReadField, nullptr);
    tabfile_EndSlots(&st.slots);
    return ok;
}

int stringtable_ReadTab(const char* path) {
    // The slot state in st belongs to one read at a time: it is begun before the first field
    // arrives through ReadField and ended after the last, even when the read failed.
    tabfile_BeginSlots(&st.slots, path, STRINGTABLE_ENTRIES);
    int ok = tabfile_Read(path, ReadField, nullptr);
    tabfile_EndSlots(&st.slots);
    return ok;
}

void stringtable_BuildBlock(void) {
    stringtable_Shutdown();
    // The block holds all ids as 4 bytes each, a zero id, then the texts in the same order, each
    // with its terminating zero. Entries 1 "Hi" and 3 "" take 4 * 3 + 3 + 1 = 16 bytes.
    int size = 4 * (st.count + 1);
    for (int i = 0; i < st.count; i++) size += (int)strlen(st.entries[i].text) + 1;
    auto* block = (uint8_t*)MEM_ALLOC((uint32_t)size, 0, "StringTableData");
    if (!block) return;
    uint8_t* p = block;
    for (int i = 0; i < st.count; i++, p += 4) byteorder_PutU32(p, (uint32_t)st.entries[i].id);
    // Ids given out by stringtable_NextId start at 1, so a 0 can mark the end of the ids.
    byteorder_PutU32(p, 0);
    p += 4;
    for (int i = 0; i < st.count; i++) {
        size_t n = strlen(st.entries[i].text) + 1;
        memcpy(p, st.entries[i].text, n);
        p += n;
    }
    st.block = block;
    st.blockSize = size;
    bmssave_SetStringTable(st.block, st.blockSize);
}

// Null and size 0 until stringtable_BuildBlock has run, and again after a shutdown or reset. The
// caller must not free the block.
const uint8_t* stringtable_GetBlock(int* size) {
    if (size) *size = st.blockSize;
    return st.block;
}

const char* stringtable_GetClipboard(void) { return st.clipboard; }

// ---------------------------------------------------------------- dialogs

void stringtable_RegisterTemplates(void) {
    if (st.registered) return;
    windlg_RegisterTemplate(&kListTemplate);
    windlg_RegisterTemplate(&kEntryTemplate);
    st.registered = 1;
}

INT_PTR stringtable_Show(HWND owner) {
    stringtable_RegisterTemplates();
    return DialogBoxParam(nullptr, MAKEINTRESOURCE(STRINGTABLE_DLG_LIST), owner, stringtable_DlgProc, 0);
}

void stringtable_FillList(HWND dialog) {
    HWND list = GetDlgItem(dialog, STRINGTABLE_LIST);
    SendMessage(list, LB_RESETCONTENT, 0, 0);
    // Row i has to stand for entry i, and the new-entry row for index st.count: the dialog
    // procedure uses the selected row directly as an index.
    for (int i = 0; i < st.count; i++) {
        char row[STRINGTABLE_TEXT_SIZE + 32];
        if (st.entries[i].text[0])
            snprintf(row, sizeof row, "%4i - %s", (int)st.entries[i].id, st.entries[i].text);
        else
            snprintf(row, sizeof row, "%4i - <<< Blank >>>", (int)st.entries[i].id);
        SendMessage(list, LB_ADDSTRING, 0, (LPARAM)row);
    }
    // A full table gets no new-entry row, so a double click cannot ask for an entry too many.
    if (st.count < STRINGTABLE_ENTRIES) {
        char placeholder[100];
        tabledlg_NewEntryText(placeholder, sizeof placeholder);
        SendMessage(list, LB_ADDSTRING, 0, (LPARAM)placeholder);
    }
}

int stringtable_EditEntry(int index) {
    stringtable_RegisterTemplates();
    st.editIndex = index;
    // Preset to cancelled, so a dialog that could not be opened counts as a Cancel and the caller
    // takes its new entry back.
    st.editResult = 1;
    DialogBoxParam(nullptr, MAKEINTRESOURCE(STRINGTABLE_DLG_ENTRY), tabledlg_MainWindow(), stringtable_EditEntryDlgProc,
                   0);
    return st.editResult;
}

namespace {

// The selected row when it stands for an entry (not the new-entry row), else -1.
int SelectedEntry(HWND list) {
    int row = (int)SendMessage(list, LB_GETCURSEL, 0, 0);
    return row >= 0 && row < st.count ? row : -1;
}

// Filling the list loses the selection, so the row is selected again. After a cut that is the
// following entry, or the new-entry row when the last one went.
void Refill(HWND dialog, int row) {
    stringtable_FillList(dialog);
    SendDlgItemMessage(dialog, STRINGTABLE_LIST, LB_SETCURSEL, (WPARAM)row, 0);
}

}  // namespace

INT_PTR stringtable_DlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    HWND list = GetDlgItem(dialog, STRINGTABLE_LIST);
    if (message == WM_INITDIALOG) {
        tabledlg_SetText(dialog, 0, kTextCaption);
        tabledlg_SetText(dialog, IDOK, 0);
        tabledlg_SetText(dialog, STRINGTABLE_CUT, kTextCut);
        tabledlg_SetText(dialog, STRINGTABLE_COPY, kTextCopy);
        tabledlg_SetText(dialog, STRINGTABLE_PASTE, kTextPaste);
        stringtable_FillList(dialog);
        tabledlg_Center(dialog);
        return 1;
    }
    if (message != WM_COMMAND) return 0;
    const int control = LOWORD(wParam), code = HIWORD(wParam);
    switch (control) {
    case STRINGTABLE_LIST: {
        if (code != LBN_DBLCLK) return 0;
        int row = (int)SendMessage(list, LB_GETCURSEL, 0, 0);
        if (row < 0) return 1;
        if (row >= st.count) {
            // The new-entry row: a new text that a Cancel takes back.
            int id = stringtable_AddString("");
            // The new entry was appended, so it is at st.count - 1. A result of 1 removes it
            // again; OK keeps it even with an empty text.
            if (id && stringtable_EditEntry(st.count - 1) == 1) stringtable_RemoveString(id);
        } else {
            stringtable_EditEntry(row);
        }
        Refill(dialog, row);
        return 1;
    }
    case STRINGTABLE_CUT: {
        int row = SelectedEntry(list);
        if (row < 0) return 1;
        // The copy has to come before the removal, which moves the next entry into this row. Only
        // the text is kept, not the id.
        str_SafeCopy(st.clipboard, st.entries[row].text, sizeof st.clipboard);
        stringtable_RemoveString(st.entries[row].id);
        Refill(dialog, row);
        return 1;
    }
    case STRINGTABLE_COPY: {
        int row = SelectedEntry(list);
        if (row >= 0) str_SafeCopy(st.clipboard, st.entries[row].text, sizeof st.clipboard);
        return 1;
    }
    case STRINGTABLE_PASTE: {
        // SelectedEntry would refuse the new-entry row, but here it is valid: its row equals
        // st.count, so the insert appends. Otherwise the text goes before the selected entry. With
        // nothing cut or copied yet, this adds a blank entry.
        int row = (int)SendMessage(list, LB_GETCURSEL, 0, 0);
        if (row < 0) return 1;
        stringtable_InsertString(row, st.clipboard);
        Refill(dialog, row);
        return 1;
    }
    case IDOK: EndDialog(dialog, IDOK); return 1;
    default: return 1;  // neither Escape nor the close box ends it
    }
}

INT_PTR stringtable_EditEntryDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    // Looked up afresh for each message; null when editIndex is outside the table. The dialog then
    // shows id 0 and an empty text, and OK reports 1 like a Cancel.
    StringTableEntry* e = Entry(st.editIndex);
    if (message == WM_INITDIALOG) {
        tabledlg_SetText(dialog, 0, kTextEntryCaption);
        tabledlg_SetText(dialog, IDOK, 0);
        tabledlg_SetText(dialog, IDCANCEL, 1);
        char label[64];
        snprintf(label, sizeof label, "%s: %i", text_GetTextOr(kTextEntry, ""), e ? (int)e->id : 0);
        SetDlgItemText(dialog, STRINGTABLE_LABEL, label);
        SetDlgItemText(dialog, STRINGTABLE_EDIT, e ? e->text : "");
        tabledlg_Center(dialog);
        return 1;
    }
    if (message == WM_CLOSE) {
        st.editResult = 1;
        EndDialog(dialog, IDCANCEL);
        return 1;
    }
    if (message != WM_COMMAND) return 0;
    if (LOWORD(wParam) == IDOK) {
        // The buffer holds STRINGTABLE_EDIT_LIMIT characters and the zero; GetDlgItemText cuts a
        // longer input to fit.
        char text[STRINGTABLE_EDIT_LIMIT + 1] = "";
        GetDlgItemText(dialog, STRINGTABLE_EDIT, text, sizeof text);
        stringtable_SetText(st.editIndex, text, STRINGTABLE_EDIT_LIMIT);
        st.editResult = e ? 0 : 1;
        EndDialog(dialog, IDOK);
        return 1;
    }
    if (LOWORD(wParam) == IDCANCEL) {
        st.editResult = 1;
        EndDialog(dialog, IDCANCEL);
        return 1;
    }
    return 0;
}
