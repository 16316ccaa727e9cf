/*
The map's animation table (see animtable.h).

A twin of the string table: a fixed table of 512 entries in module state,
ids the highest in use + 1, the same packing. The picker takes files from
the animations folder below the editor's current folder only: a picked path
that does not lie under that folder is refused (the stored name is the part
below it, which would mean nothing for another), and so is one without
".gr2" in lower case.
*/
#include "editor/animtable.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "editor/tabledlg.h"
#include "game/play/bmssave.h"
#include "platform/win32/wincommdlg.h"
#include "platform/win32/winfile.h"
#include "platform/win32/winmsgbox.h"
#include "shared/core/byteorder.h"
#include "shared/core/error.h"
#include "shared/core/mem.h"
#include "shared/core/str.h"
#include "shared/core/text.h"

namespace {

enum : int {
    kTextListCaption = 1631,
    kTextDelete = 1531,
    kTextNoFile = 1540,
    kTextNewFile = 1541,
    kTextEntryCaption = 1532,
    kTextBrowse = 1533,
    kTextGroup = 1534,
    kTextChooseFile = 1535,
    kTextBoxCaption = 1537,
    kTextNeedName = 1538,
    kTextNeedFile = 1539,
    kTextBrowseTitle = 1542,
    kTextWrongCaption = 1543,
    kTextWrongFile = 1544,
};
constexpr int kPathSize = 260;

// The captions here are only starting values: animtable_DlgProc sets the title and the three
// buttons again through tabledlg_SetText when it handles WM_INITDIALOG.
const DialogItem kListItems[] = {
    {WC_LISTVIEW, "", ANIMTABLE_LISTVIEW, 7, 7, 290, 150, LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_TABSTOP},
    {"BUTTON", "OK", IDOK, 7, 164, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
    {"BUTTON", "Cancel", IDCANCEL, 63, 164, 50, 14, BS_PUSHBUTTON | WS_TABSTOP},
    {"BUTTON", "Delete", ANIMTABLE_DELETE, 247, 164, 50, 14, BS_PUSHBUTTON | WS_TABSTOP},
};
const DialogTemplate kListTemplate = {ANIMTABLE_DLG_LIST,
                                      "Edit AnimFiles",
                                      DS_MODALFRAME,
                                      0,
                                      0,
                                      304,
                                      185,
                                      kListItems,
                                      (int)(sizeof kListItems / sizeof kListItems[0])};

const DialogItem kEntryItems[] = {
    {"EDIT", "", ANIMTABLE_NAME, 7, 7, 230, 12, ES_AUTOHSCROLL | WS_TABSTOP},
    {"BUTTON", "File", ANIMTABLE_GROUP, 7, 24, 230, 30, BS_GROUPBOX},
    {"STATIC", "", ANIMTABLE_FILE, 13, 36, 160, 12, 0},
    {"BUTTON", "Browse...", ANIMTABLE_BROWSE, 180, 34, 50, 14, BS_PUSHBUTTON | WS_TABSTOP},
    {"BUTTON", "OK", IDOK, 130, 60, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
    {"BUTTON", "Cancel", IDCANCEL, 187, 60, 50, 14, BS_PUSHBUTTON | WS_TABSTOP},
};
const DialogTemplate kEntryTemplate = {ANIMTABLE_DLG_ENTRY,
                                       "Select and name a .GR2 File",
                                       DS_MODALFRAME,
                                       0,
                                       0,
                                       244,
                                       81,
                                       kEntryItems,
                                       (int)(sizeof kEntryItems / sizeof kEntryItems[0])};

// All state of the module. Entries 0 to count - 1 are in use without gaps, and their order is the
// order of the list and of the packed block.
struct AnimTableData {
    int count;
    AnimTableEntry entries[ANIMTABLE_ENTRIES];
    // Owned here, allocated by animtable_BuildBlock and freed by animtable_Shutdown; blockSize is
    // its length in bytes, 0 while there is no block.
    uint8_t* block;
    int blockSize;
    // Outlives the entry dialog, because EditAnim reads it after the modal call has returned.
    int pickerResult;
    // Index, not id, of the entry that the entry dialog and the file picker work on; -1 when none
    // has been chosen.
    int editIndex;
    HWND listDialog;
    int registered;
};
AnimTableData at;

// The pointer goes into the array itself, so after an insert or a removal before it the same
// pointer names a different entry.
AnimTableEntry* Entry(int index) { return index >= 0 && index < at.count ? &at.entries[index] : nullptr; }

void ClearState(void) {
    // The flag is carried over the memset because a reset of the table does not undo the
    // registration of the dialog templates; without it each new map would register them again.
    const int registered = at.registered;
    memset(&at, 0, sizeof at);
    at.registered = registered;
    // The memset leaves 0, which would be the first entry; -1 makes Entry() give null until an
    // entry is chosen for editing.
    at.editIndex = -1;
}

// Room for one more and an id for it; 0 after a report when there is none.
int NextIdForNew(const char* who) {
    if (at.count >= ANIMTABLE_ENTRIES) {
        REPORT(ERROR_LEVEL_ERROR, "%s(): alist blown!", who);
        return 0;
    }
    int id = animtable_NextId();
    if (id <= 0) REPORT(ERROR_LEVEL_ERROR, "%s(): no id is left above %d", who, INT_MAX);
    return id;
}

// What the map source keeps on one quoted token.
void Quotable(char* text) {
    // Both replacements work in place and keep the length, so a text that fits its field still
    // fits afterwards.
    tabledlg_Blank(text);
    for (char* c = text; *c; c++)
        if (*c == '"') *c = '\'';
}

}  // namespace

// Clears without freeing, so it is for the start, before a block has been built; later on
// animtable_Reset is the call to use.
void animtable_Init(void) { ClearState(); }

void animtable_Shutdown(void) {
    if (at.block) MEM_FREE(at.block);
    at.block = nullptr;
    at.blockSize = 0;
}

void animtable_Reset(void) {
    // The block has to go first: ClearState zeroes the pointer to it, and the memory could then no
    // longer be freed.
    animtable_Shutdown();
    ClearState();
}

int animtable_GetCount(void) { return at.count; }
AnimTableEntry* animtable_Get(int index) { return Entry(index); }

AnimTableEntry* animtable_Append(void) {
    // Unlike animtable_AddAnim this gives no id, reports nothing and notes no change. The entry
    // counts at once with id 0, and the caller fills in its fields.
    if (at.count >= ANIMTABLE_ENTRIES) return nullptr;
    AnimTableEntry* e = &at.entries[at.count++];
    memset(e, 0, sizeof *e);
    return e;
}

int animtable_NextId(void) {
    // Starting from 0 means that negative ids have no influence. With ids 2, 7 and 3 the result is
    // 8; once 7 is removed it is 4, so the number of a removed last entry can be given out again.
    int highest = 0;
    for (int i = 0; i < at.count; i++)
        if (at.entries[i].id > highest) highest = at.entries[i].id;
    // INT_MAX + 1 would overflow, so 0 stands for "no id left", which NextIdForNew reports.
    return highest == INT_MAX ? 0 : highest + 1;
}

int animtable_AddAnim(const char* file) {
    if (!file) return 0;
    int id = NextIdForNew("animtable_AddAnim");
    if (!id) return 0;
    AnimTableEntry& e = at.entries[at.count++];
    // The slot may hold old data; clearing it also gives the new entry its empty name.
    memset(&e, 0, sizeof e);
    e.id = id;
    str_SafeCopy(e.file, file, sizeof e.file);
    tabledlg_NoteChange();
    return id;
}

int animtable_InsertAnim(int position, const char* file) {
    if (!file) return 0;
    // An empty table takes this way for a negative position too. The full table is tested here as
    // well so that the report names this function and not animtable_AddAnim.
    if (at.count == 0 || position >= at.count) {
        if (at.count >= ANIMTABLE_ENTRIES) {
            REPORT(ERROR_LEVEL_ERROR, "animtable_InsertAnim(): alist blown!");
            return 0;
        }
        return animtable_AddAnim(file);
    }
    int id = NextIdForNew("animtable_InsertAnim");
    if (!id) return 0;
    if (position < 0) position = 0;
    // NextIdForNew has made sure of a free slot, so the last entry can move up by one. With 5
    // entries and position 2, the 3 entries from index 2 on move to 3, 4 and 5. Ids move with
    // their entries, so references by id stay valid.
    memmove(&at.entries[position + 1], &at.entries[position], (size_t)(at.count - position) * sizeof(AnimTableEntry));
    at.count++;
    AnimTableEntry& e = at.entries[position];
    memset(&e, 0, sizeof e);
    e.id = id;
    str_SafeCopy(e.file, file, sizeof e.file);
    tabledlg_NoteChange();
    return id;
}

int animtable_RemoveAnim(int id) {
    int index = animtable_FindIndex(id);
    if (index < 0) return 0;
    // Closes the gap: with 5 entries and index 1, the 3 entries behind it move down by one. The
    // slot left over at the end is then cleared.
    memmove(&at.entries[index], &at.entries[index + 1], (size_t)(at.count - index - 1) * sizeof(AnimTableEntry));
    at.count--;
    memset(&at.entries[at.count], 0, sizeof(AnimTableEntry));
    tabledlg_NoteChange();
    return 1;
}

int animtable_FindIndex(int id) {
    for (int i = 0; i < at.count; i++)
        if (at.entries[i].id == id) return i;
    return -1;
}

const char* animtable_GetFile(int id) {
    int index = animtable_FindIndex(id);
    return index >= 0 ? at.entries[index].file : nullptr;
}

int animtable_SetName(int index, const char* name, int limit) {
    AnimTableEntry* e = Entry(index);
    if (!e) return 0;
    // The limit counts characters without the NUL. A negative or too large one becomes 511, which
    // with the NUL fills the field of 512 exactly; a null name empties it.
    if (limit < 0 || limit > ANIMTABLE_TEXT_SIZE - 1) limit = ANIMTABLE_TEXT_SIZE - 1;
    str_SafeCopy(e->name, name ? name : "", limit + 1);
    Quotable(e->name);
    tabledlg_NoteChange();
    return 1;
}

void animtable_BuildBlock(void) {
    animtable_Shutdown();
    // Four bytes for each id and for the closing 0, then each file with its NUL. Ids 1 and 3 with
    // "a.gr2" and "b\c.gr2" give 12 + 6 + 8 = 26 bytes; an empty table gives just the 4 bytes of
    // the closing 0.
    int size = 4 * (at.count + 1);
    for (int i = 0; i < at.count; i++) size += (int)strlen(at.entries[i].file) + 1;
    auto* block = (uint8_t*)MEM_ALLOC((uint32_t)size, 0, "AnimTableData");
    if (!block) return;
    uint8_t* p = block;
    for (int i = 0; i < at.count; i++, p += 4) byteorder_PutU32(p, (uint32_t)at.entries[i].id);
    byteorder_PutU32(p, 0);
    p += 4;
    // The files follow in the same order as the ids, since a reader can match them only by
    // position. An entry without a file still puts in its NUL, which keeps the two lists in step.
    for (int i = 0; i < at.count; i++) {
        size_t n = strlen(at.entries[i].file) + 1;
        memcpy(p, at.entries[i].file, n);
        p += n;
    }
    at.block = block;
    at.blockSize = size;
    bmssave_SetAnimTable(at.block, at.blockSize);
}

// The block stays owned by this module: the pointer is good only until the next build, shutdown or
// reset. Before a build it is null with size 0, and later edits of the table do not show in it.
const uint8_t* animtable_GetBlock(int* size) {
    if (size) *size = at.blockSize;
    return at.block;
}

// ---------------------------------------------------------------- dialogs

void animtable_RegisterTemplates(void) {
    if (at.registered) return;
    windlg_RegisterTemplate(&kListTemplate);
    windlg_RegisterTemplate(&kEntryTemplate);
    at.registered = 1;
}

INT_PTR animtable_Show(HWND owner) {
    // Both openers register first, because DialogBoxParam is given only the number of the
    // template.
    animtable_RegisterTemplates();
    return DialogBoxParam(nullptr, MAKEINTRESOURCE(ANIMTABLE_DLG_LIST), owner, animtable_DlgProc, 0);
}

int animtable_GetPickerResult(void) { return at.pickerResult; }

namespace {
int AnimCount(void) { return at.count; }
void AnimEntry(int index, int* id, const char** name, const char** file) {
    // No range check here: the index must be below AnimCount().
    const AnimTableEntry& e = at.entries[index];
    *id = (int)e.id;
    *name = e.name;
    *file = e.file;
}
int AddEmptyAnim(void) { return animtable_AddAnim(""); }
// True means that the entry dialog was cancelled or closed, not that it succeeded.
int EditAnim(int index, HWND owner) {
    animtable_EditEntry(index, owner);
    return at.pickerResult == 1;
}
void RemoveAnim(int id) { animtable_RemoveAnim(id); }

TableDlgFileList AnimFileList(void) {
    // Filled by position, so the order must match the fields of TableDlgFileList.
    return {ANIMTABLE_LISTVIEW, ANIMTABLE_DELETE, kTextNoFile,  kTextNewFile, 0,          ANIMTABLE_ENTRIES,
            AnimCount,          AnimEntry,        AddEmptyAnim, EditAnim,     RemoveAnim, &at.listDialog};
}
}  // namespace

void animtable_FillListView(HWND dialog) { tabledlg_FillFileList(dialog, AnimFileList()); }

void animtable_EditEntry(int index, HWND parent) {
    animtable_RegisterTemplates();
    // Must be set before the dialog opens: its procedure gets no index as a parameter and looks
    // the entry up from here, already for WM_INITDIALOG.
    at.editIndex = index;
    DialogBoxParam(nullptr, MAKEINTRESOURCE(ANIMTABLE_DLG_ENTRY), parent, animtable_SelectGr2DlgProc, 0);
}

INT_PTR animtable_DlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND list = GetDlgItem(dialog, ANIMTABLE_LISTVIEW);
    if (message == WM_INITDIALOG) {
        tabledlg_SetText(dialog, 0, kTextListCaption);
        tabledlg_SetText(dialog, IDOK, 0);
        tabledlg_SetText(dialog, IDCANCEL, 1);
        tabledlg_SetText(dialog, ANIMTABLE_DELETE, kTextDelete);
        tabledlg_SetupListView(list);
        animtable_FillListView(dialog);
        // Kept so that OK in the entry dialog can refill this list while it is still open beneath.
        at.listDialog = dialog;
        tabledlg_Center(dialog);
        return 1;
    }
    return tabledlg_FileListMessage(dialog, message, wParam, lParam, AnimFileList());
}

namespace {

// The folder root as the browser gives paths back (links resolved), from
// the current folder's "animations"; 0 when it cannot be named.
int AnimationsFolder(char* out, int size) {
    char current[kPathSize] = "", named[kPathSize + 16], linux[PATH_MAX];
    GetCurrentDirectory(sizeof current, current);
    snprintf(named, sizeof named, "%s\\animations", current);
    if (!winfile_ResolvePath(named, linux, sizeof linux)) return 0;
    // The resolved path goes through an item list and back so that it has the same spelling as a
    // picked path, which BelowFolder compares character by character. If that round trip fails,
    // the resolved path itself is used.
    PIDLIST root = ILCreateFromPath(linux);
    int ok = root && SHGetPathFromIDList(root, out) && (int)strlen(out) < size;
    if (!ok) str_SafeCopy(out, linux, size);
    if (root) CoTaskMemFree(root);
    return 1;
}

// The part of path below folder, with "\" between its names; 0 when path
// does not lie below it.
int BelowFolder(const char* path, const char* folder, char* out, int size) {
    size_t n = strlen(folder);
    // The separator test keeps out folders that merely begin alike. For "/d/animations", the path
    // "/d/animations/sub/walk.gr2" gives "sub\walk.gr2", while "/d/animations2/walk.gr2" has a '2'
    // at that place and is refused, as is the folder itself.
    if (strncmp(path, folder, n) != 0 || (path[n] != '/' && path[n] != '\\') || !path[n + 1]) return 0;
    str_SafeCopy(out, path + n + 1, size);
    for (char* c = out; *c; c++)
        if (*c == '/') *c = '\\';
    return 1;
}

}  // namespace

int animtable_BrowseGr2(HWND dialog) {
    AnimTableEntry* e = Entry(at.editIndex);
    char folder[PATH_MAX] = "";
    AnimationsFolder(folder, sizeof folder);
    char title[256];
    str_SafeCopy(title, text_GetTextOr(kTextBrowseTitle, ""), sizeof title);
    char display[kCommonMaxPath] = "";
    BROWSEINFO info{};
    info.hwndOwner = dialog;
    // Without a folder the browser opens unrooted, but the test of folder[0] below then refuses
    // whatever is picked.
    info.pidlRoot = folder[0] ? ILCreateFromPath(folder) : nullptr;
    info.pszDisplayName = display;
    info.lpszTitle = title;
    info.ulFlags = BIF_BROWSEINCLUDEFILES;
    PIDLIST picked = SHBrowseForFolder(&info);
    if (info.pidlRoot) CoTaskMemFree(info.pidlRoot);
    if (!picked) {
        at.pickerResult = 1;
        return 1;
    }
    char path[kCommonMaxPath] = "";
    SHGetPathFromIDList(picked, path);
    CoTaskMemFree(picked);
    char below[ANIMTABLE_TEXT_SIZE];
    // ".gr2" in lower case in the file's own name, below the animations folder.
    const char* name = strrchr(path, '/');
    name = name ? name + 1 : path;
    // BelowFolder comes last because it fills below, which is used only when all the tests have
    // passed. A missing entry is refused here too, with the same message.
    if (!e || !strstr(name, ".gr2") || !folder[0] || !BelowFolder(path, folder, below, sizeof below)) {
        char text[kCommonMaxPath + 256];
        tabledlg_FormatText(text, sizeof text, kTextWrongFile, "s", path, 0);
        tabledlg_MessageBoxText(text, kTextWrongCaption, MB_ICONEXCLAMATION);
        at.pickerResult = 1;
        return 1;
    }
    str_SafeCopy(e->file, below, sizeof e->file);
    Quotable(e->file);
    tabledlg_NoteChange();
    at.pickerResult = 0;
    return 0;
}

INT_PTR animtable_SelectGr2DlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    AnimTableEntry* e = Entry(at.editIndex);
    if (message == WM_INITDIALOG) {
        tabledlg_SetText(dialog, 0, kTextEntryCaption);
        tabledlg_SetText(dialog, ANIMTABLE_BROWSE, kTextBrowse);
        tabledlg_SetText(dialog, IDOK, 0);
        tabledlg_SetText(dialog, IDCANCEL, 1);
        tabledlg_SetText(dialog, ANIMTABLE_GROUP, kTextGroup);
        tabledlg_SetText(dialog, ANIMTABLE_FILE, kTextChooseFile);
        // The prompt set just before stays visible only while the entry has no file.
        if (e && e->file[0]) SetDlgItemText(dialog, ANIMTABLE_FILE, e->file);
        SetDlgItemText(dialog, ANIMTABLE_NAME, e ? e->name : "");
        tabledlg_Center(dialog);
        SetFocus(GetDlgItem(dialog, ANIMTABLE_NAME));
        // 0 tells the dialog manager that the focus has been set here; a 1 would let it move the
        // focus to its own default control.
        return 0;
    }
    if (message == WM_CLOSE) {
        at.pickerResult = 1;
        EndDialog(dialog, IDCANCEL);
        return 1;
    }
    if (message != WM_COMMAND) return 0;
    switch (LOWORD(wParam)) {
    case ANIMTABLE_BROWSE:
        // A cancelled or refused pick leaves this dialog open and the entry's file as it was. The
        // result goes back to 0, and OK, Cancel or closing sets it anew before the dialog ends.
        if (animtable_BrowseGr2(dialog)) {
            at.pickerResult = 0;
            return 1;
        }
        if (e) SetDlgItemText(dialog, ANIMTABLE_FILE, e->file);
        InvalidateRect(GetDlgItem(dialog, ANIMTABLE_FILE), nullptr, TRUE);
        SetFocus(GetDlgItem(dialog, ANIMTABLE_NAME));
        return 1;
    case IDOK: {
        // With no entry to write to, OK ends the dialog as Cancel does.
        if (!e) {
            at.pickerResult = 1;
            EndDialog(dialog, IDCANCEL);
            return 1;
        }
        char name[ANIMTABLE_NAME_LIMIT + 1] = "";
        GetDlgItemText(dialog, ANIMTABLE_NAME, name, sizeof name);
        // Stored before the two checks, so they judge the entry as it really is after cutting and
        // replacing. Either refusal keeps the dialog open for another try.
        animtable_SetName(at.editIndex, name, ANIMTABLE_NAME_LIMIT);
        if (!e->name[0]) {
            tabledlg_MessageBox(kTextNeedName, kTextBoxCaption, MB_ICONEXCLAMATION);
            return 1;
        }
        if (!e->file[0]) {
            tabledlg_MessageBox(kTextNeedFile, kTextBoxCaption, MB_ICONEXCLAMATION);
            return 1;
        }
        at.pickerResult = 0;
        // The entry dialog may also be opened without the list, and then there is nothing to
        // refill.
        if (at.listDialog) animtable_FillListView(at.listDialog);
        EndDialog(dialog, IDOK);
        return 1;
    }
    case IDCANCEL:
        at.pickerResult = 1;
        EndDialog(dialog, IDCANCEL);
        return 1;
    default: return 0;
    }
}
