/*
The map's sound list (see soundlist.h).

The list is a fixed table of 1,024 entries in module state; its order is
the order of the dialog, the companion file and the export block. Ids are
the highest in use + 1, so an id removed below the highest is never made
again and scripts that still name it find nothing rather than another
sound.

The audio browser lists the audio folder twice over: a first pass puts
every folder in the tree, a second puts the files under their folders, so
that folders come before files at every level. The scan keeps the folder
names of the path being read on a stack of 1,024 and never goes deeper than
the tree's way back up (180 items) or a path of 259 characters: a deeper
folder is skipped, with one report a fill. A folder that is a link leading
out of the audio folder is not followed.
*/
#include "editor/soundlist.h"

#include <strings.h>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "editor/tabfile.h"
#include "editor/tabledlg.h"
#include "game/play/bmssave.h"
#include "platform/win32/winctl.h"
#include "platform/win32/winfile.h"
#include "platform/win32/winmsgbox.h"
#include "shared/core/byteorder.h"
#include "shared/core/error.h"
#include "shared/core/filesearch.h"
#include "shared/core/mem.h"
#include "shared/core/str.h"
#include "shared/core/text.h"

namespace {

enum : int {
    kTextCaption = 1530,
    kTextDelete = 1531,
    kTextNoFile = 1540,
    kTextNewFile = 1641,
    kTextEntryCaption = 1637,
    kTextBrowse = 1533,
    kTextGroup = 1638,
    kTextChooseFile = 1639,
    kTextNeedName = 1640,
    kTextEntryBoxCaption = 1537,
};
enum : int { kBitmapFolder = 302, kBitmapOpenFolder = 304, kBitmapWav = 379, kBitmapMp3 = 378 };
// Also the size of a name on the folder stack and of the buffers that item texts are read into, so
// a name copied between them is not cut further.
constexpr int kPathSize = 260;  // a folder path of at most 259 characters

// The captions here are replaced by numbered texts when soundlist_DlgProc gets WM_INITDIALOG.
const DialogItem kListItems[] = {
    {WC_LISTVIEW, "", SOUNDLIST_LISTVIEW, 7, 7, 290, 150, LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_TABSTOP},
    {"BUTTON", "OK", IDOK, 7, 164, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
    {"BUTTON", "Cancel", IDCANCEL, 63, 164, 50, 14, BS_PUSHBUTTON | WS_TABSTOP},
    {"BUTTON", "Delete", SOUNDLIST_DELETE, 247, 164, 50, 14, BS_PUSHBUTTON | WS_TABSTOP},
};
const DialogTemplate kListTemplate = {SOUNDLIST_DLG_LIST,
                                      "Edit Sound Files",
                                      DS_MODALFRAME,
                                      0,
                                      0,
                                      304,
                                      185,
                                      kListItems,
                                      (int)(sizeof kListItems / sizeof kListItems[0])};

// Button and group captions are replaced by numbered texts at WM_INITDIALOG. The file label starts
// empty and then shows either the entry's file or a request to choose one.
const DialogItem kEntryItems[] = {
    {"EDIT", "", SOUNDLIST_NAME, 7, 7, 230, 12, ES_AUTOHSCROLL | WS_TABSTOP},
    {"BUTTON", "File", SOUNDLIST_GROUP, 7, 24, 230, 30, BS_GROUPBOX},
    {"STATIC", "", SOUNDLIST_FILE, 13, 36, 160, 12, 0},
    {"BUTTON", "Browse...", SOUNDLIST_BROWSE, 180, 34, 50, 14, BS_PUSHBUTTON | WS_TABSTOP},
    {"BUTTON", "OK", IDOK, 130, 60, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
    {"BUTTON", "Cancel", IDCANCEL, 187, 60, 50, 14, BS_PUSHBUTTON | WS_TABSTOP},
};
const DialogTemplate kEntryTemplate = {SOUNDLIST_DLG_ENTRY,
                                       "Select and name a .WAV File",
                                       DS_MODALFRAME,
                                       0,
                                       0,
                                       244,
                                       81,
                                       kEntryItems,
                                       (int)(sizeof kEntryItems / sizeof kEntryItems[0])};

// These captions are shown as they stand; the browser's dialog procedure does not replace them.
const DialogItem kBrowseItems[] = {
    {"BUTTON", "Select the Audio you wish to use", SOUNDLIST_TREE_GROUP, 7, 7, 200, 190, BS_GROUPBOX},
    {WC_TREEVIEW, "", SOUNDLIST_TREE, 13, 19, 188, 172,
     TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS | WS_TABSTOP},
    {"BUTTON", "OK", IDOK, 100, 203, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
    {"BUTTON", "Cancel", IDCANCEL, 157, 203, 50, 14, BS_PUSHBUTTON | WS_TABSTOP},
};
const DialogTemplate kBrowseTemplate = {SOUNDLIST_DLG_BROWSE,
                                        "Tolan Editor Browse Audio",
                                        DS_MODALFRAME,
                                        0,
                                        0,
                                        214,
                                        224,
                                        kBrowseItems,
                                        (int)(sizeof kBrowseItems / sizeof kBrowseItems[0])};

struct SoundListData {
    // Entries 0 to count - 1 are in use. Removing one closes the gap and zeroes the slot that
    // falls free at the end.
    SoundListEntry entries[SOUNDLIST_ENTRIES];
    int count;
    // The last built export block, owned here. soundlist_FreeBlock frees it, and a new build
    // replaces it.
    uint8_t* block;
    int blockSize;
    // The entry that the entry dialog and the browser work on; -1 for none. It is read through
    // Entry, so an index that no longer fits gives null.
    int editIndex;
    // How the last entry dialog or browser ended: 1 without a choice, 0 with one. The two share
    // it, so read it right after the dialog returns.
    int cancelled;
    // The tree handle is set when the browser opens, and the tree operations need it.
    HWND listDialog, entryDialog, tree;
    // Made at the first opening of the browser and used again by later ones, together with the
    // four image indexes below.
    HIMAGELIST images;
    int imageFolder, imageOpenFolder, imageWav, imageMp3;
    // One structure used for every insertion. soundlist_ClearTree sets its mask, so it has to run
    // before InsertItem.
    TVINSERTSTRUCT insert;
    // The path being scanned, one name a level with "Audio" at the bottom. Only the first
    // folderDepth names count.
    char folders[SOUNDLIST_FOLDER_STACK][kPathSize];
    int folderDepth;
    int tooDeep;  // a folder was skipped in this fill
    // The audio folder with its links resolved. While it is empty, InsideAudioFolder has nothing
    // to compare with and lets folders through.
    char audioRoot[PATH_MAX];
    // Carries the reader's place from one field to the next between tabfile_BeginSlots and
    // tabfile_EndSlots.
    TabFileSlots slots;
    int registered;
};
SoundListData sl;

SoundListData& State(void) { return sl; }

// The bounds check for the list: null for a negative index, such as an unset editIndex, and for
// one past the last entry in use.
SoundListEntry* Entry(int index) {
    SoundListData& s = State();
    return index >= 0 && index < s.count ? &s.entries[index] : nullptr;
}

// Zeroes the state, including the block pointer, without freeing anything. A caller that may hold
// a block frees it first, as soundlist_Reset does.
void ClearState(void) {
    SoundListData& s = State();
    // The templates stay registered when the list is cleared, so the flag is carried over the
    // memset to keep them from being registered twice.
    const int registered = s.registered;
    memset(&s, 0, sizeof s);
    s.registered = registered;
    // After the memset this would be 0, which names the first entry.
    s.editIndex = -1;
}

// The next id, or 0 when the highest id leaves none.
int NextIdChecked(void) {
    int next = soundlist_GetNextId();
    if (next <= 0) REPORT(ERROR_LEVEL_ERROR, "soundlist_AddString(): no id is left above %d", INT_MAX);
    return next;
}

// ---------------------------------------------------------------- the audio tree

struct MergedList {
    // Owned by whoever called ListFolder and freed with MEM_FREE. It is null when nothing was
    // found or no memory was left, and count is then 0.
    FileListEntry* entries;
    int count;
};

// Ignores case just as the test for repeats in ListFolder does. No two merged names compare equal,
// so the order does not depend on how qsort treats ties.
int CompareNames(const void* a, const void* b) {
    return strcasecmp(((const FileListEntry*)a)->name, ((const FileListEntry*)b)->name);
}

// The .wav list (folders too) and the .mp3 list of pattern base, names cut at
// their first "\", merged without repeats (the first spelling kept) and sorted.
MergedList ListFolder(const char* base) {
    // Room for a base of 259 characters, the five of "*.wav" or "*.mp3" and the end.
    char pattern[kPathSize + 8];
    FileListEntry *wav = nullptr, *mp3 = nullptr;
    snprintf(pattern, sizeof pattern, "%s*.wav", base);
    int wavCount = file_GetFileList(pattern, &wav, 1, 1);
    snprintf(pattern, sizeof pattern, "%s*.mp3", base);
    int mp3Count = file_GetFileList(pattern, &mp3, 0, 1);
    MergedList merged{nullptr, 0};
    // The sum of both lists is the most that merging can keep, so the array needs no growing.
    int capacity = wavCount + mp3Count;
    if (capacity > 0)
        merged.entries = (FileListEntry*)MEM_ALLOC((uint32_t)(capacity * (int)sizeof(FileListEntry)), MEMA_ZERO,
                                                   "soundlist_FileList");
    // The .wav list goes first, so its spelling is kept when both lists have a name. If the
    // allocation failed, the loop is skipped and the result is empty.
    for (int pass = 0; pass < 2 && merged.entries; pass++) {
        const FileListEntry* list = pass == 0 ? wav : mp3;
        int n = pass == 0 ? wavCount : mp3Count;
        for (int i = 0; i < n; i++) {
            // A copy, because cutting the name must not change the list it came from.
            FileListEntry e = list[i];
            if (char* cut = strchr(e.name, '\\')) {
                // An archive's entry below a folder stands for that folder.
                *cut = 0;
                // An archive entry "voice\hello.wav" becomes the folder "voice". Without the flag
                // it would be shown as a sound.
                e.flags |= FILELIST_FOLDER;
            }
            // Cutting turns many files of one archive folder into the same name, and a folder on
            // disk may have that name as well; one item is kept for them all.
            bool taken = false;
            for (int j = 0; j < merged.count && !taken; j++) taken = strcasecmp(merged.entries[j].name, e.name) == 0;
            if (!taken) merged.entries[merged.count++] = e;
        }
    }
    // The entries were copied by value, so both source lists can go before the sort.
    file_FreeFileList(&wav);
    file_FreeFileList(&mp3);
    if (merged.count > 1) qsort(merged.entries, (size_t)merged.count, sizeof(FileListEntry), CompareNames);
    return merged;
}

// The folder path of the stack, each name followed by "\"; 0 when it is longer than 259.
int StackPath(char* path, int size) {
    SoundListData& s = State();
    path[0] = 0;
    int length = 0;
    for (int i = 0; i < s.folderDepth; i++) {
        // snprintf returns the length it wanted to write, so the next line notices a name that did
        // not fit and not just one that was cut. With "Audio" and "voice" on the stack the path is
        // "Audio\voice\".
        int n = snprintf(path + length, (size_t)(size - length), "%s\\", s.folders[i]);
        if (n < 0 || length + n >= kPathSize || length + n >= size) return 0;
        length += n;
    }
    return 1;
}

// Whether a folder on disk lies inside the audio folder once its links are
// followed; a folder only in the archives has no links.
int InsideAudioFolder(const char* path) {
    SoundListData& s = State();
    char linux[PATH_MAX], real[PATH_MAX];
    // Without a known root, or for a path that has no place on disk, the folder counts as inside.
    if (!s.audioRoot[0] || !winfile_ResolvePath(path, linux, sizeof linux)) return 1;
    if (!realpath(linux, real)) return 1;
    size_t n = strlen(s.audioRoot);
    // The character after the prefix must end the path or a folder name; otherwise a neighbour
    // such as "audio2" would pass for "audio". A link back into the audio folder does pass, and
    // the depth limits of the scan end such a loop.
    return strncmp(real, s.audioRoot, n) == 0 && (real[n] == '/' || real[n] == 0);
}

// Adds the item after its siblings, so items appear in the order of the calls. That keeps the
// sorted order and puts the folders of the first pass before the files of the second.
HTREEITEM InsertItem(HTREEITEM parent, const char* text, int image, int selected, LPARAM data) {
    SoundListData& s = State();
    s.insert.hParent = parent;
    s.insert.hInsertAfter = TVI_LAST;
    s.insert.item.pszText = (char*)text;
    s.insert.item.iImage = image;
    s.insert.item.iSelectedImage = selected;
    // Folders carry -1 here; sounds and the waiting line carry 0.
    s.insert.item.lParam = data;
    return (HTREEITEM)SendMessage(s.tree, TVM_INSERTITEM, 0, (LPARAM)&s.insert);
}

void TooDeep(const char* name) {
    SoundListData& s = State();
    // Counts every skipped folder but reports only the first. soundlist_FillFileList sets the
    // count back to 0.
    if (s.tooDeep++) return;
    REPORT(ERROR_LEVEL_WARNING,
           "soundlist_ScanFolder(): the folder %s lies too deep in the audio folder and is skipped", name);
}

}  // namespace

// Finds a direct child of parent with the text (case counts); 1 and the item.
int soundlist_FindTreeItem(const char* text, HTREEITEM parent, HTREEITEM* found) {
    SoundListData& s = State();
    // The number of items in the tree bounds the walk, so it ends even if the chain of siblings
    // did not.
    int steps = (int)SendMessage(s.tree, TVM_GETCOUNT, 0, 0);
    HTREEITEM item = (HTREEITEM)SendMessage(s.tree, TVM_GETNEXTITEM, TVGN_CHILD, (LPARAM)parent);
    for (int i = 0; item && i < steps; i++) {
        char name[kPathSize] = "";
        TVITEM read{};
        read.mask = TVIF_TEXT | TVIF_HANDLE;
        read.hItem = item;
        read.pszText = name;
        read.cchTextMax = sizeof name;
        SendMessage(s.tree, TVM_GETITEM, 0, (LPARAM)&read);
        if (strcmp(name, text) == 0) {
            *found = item;
            return 1;
        }
        item = (HTREEITEM)SendMessage(s.tree, TVM_GETNEXTITEM, TVGN_NEXT, (LPARAM)item);
    }
    return 0;
}

// Handles one entry of the folder on top of the stack and calls itself for what lies below. With
// foldersOnly it adds folders, without it files. Each way out after a name was pushed must take it
// off again, or later paths would contain a wrong folder.
void soundlist_ScanFolder(const FileListEntry* entry, HTREEITEM parent, int foldersOnly) {
    SoundListData& s = State();
    if (!(entry->flags & FILELIST_FOLDER)) {
        if (foldersOnly) return;
        // Only the test for the image uses the lower-case copy; the item shows the name as it was
        // found.
        char lower[WINFILE_MAX_PATH];
        str_SafeCopy(lower, entry->name, sizeof lower);
        for (char* c = lower; *c; c++)
            if (*c >= 'A' && *c <= 'Z') *c = (char)(*c - 'A' + 'a');
        int image = strstr(lower, ".mp3") ? s.imageMp3 : s.imageWav;
        InsertItem(parent, entry->name, image, image, 0);
        return;
    }
    // Following these two would scan the same folder or its parent again.
    if (strcmp(entry->name, ".") == 0 || strcmp(entry->name, "..") == 0) return;
    // The tree's way back up and the folder stack bound how deep a scan goes.
    if (s.folderDepth >= SOUNDLIST_FOLDER_STACK || s.folderDepth >= SOUNDLIST_ITEM_STACK) {
        TooDeep(entry->name);
        return;
    }
    str_SafeCopy(s.folders[s.folderDepth], entry->name, kPathSize);
    s.folderDepth++;
    char path[kPathSize];
    if (!StackPath(path, sizeof path)) {
        // The name was already pushed, so it comes off before this early return.
        s.folderDepth--;
        TooDeep(entry->name);
        return;
    }
    // The first pass puts the folders it follows in the tree; the second
    // finds them there (a folder left out has no item).
    HTREEITEM item = nullptr;
    // In the second pass a folder that the first pass skipped is not found, so its files are left
    // out as well.
    if (!foldersOnly) {
        if (!soundlist_FindTreeItem(entry->name, parent, &item)) item = nullptr;
    } else if (!InsideAudioFolder(path)) {
        REPORT(ERROR_LEVEL_WARNING, "soundlist_ScanFolder(): %s leads out of the audio folder and is not followed",
               path);
    } else {
        item = InsertItem(parent, entry->name, s.imageFolder, s.imageOpenFolder, -1);
    }
    // Both passes list the folder again instead of keeping the first result, so only the lists
    // along the current path are held in memory.
    if (item) {
        MergedList list = ListFolder(path);
        for (int i = 0; i < list.count; i++) soundlist_ScanFolder(&list.entries[i], item, foldersOnly);
        if (list.entries) MEM_FREE(list.entries);
    }
    s.folderDepth--;
}

// Besides emptying the tree, this prepares the shared insert structure, so it must come before the
// first InsertItem and after s.tree is set.
void soundlist_ClearTree(void) {
    SoundListData& s = State();
    s.insert = TVINSERTSTRUCT{};
    s.insert.hParent = nullptr;
    s.insert.hInsertAfter = TVI_ROOT;
    // Names the four fields InsertItem fills: text, both images and the data.
    s.insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
    SendMessage(s.tree, TVM_DELETEITEM, 0, (LPARAM)TVI_ROOT);
    // The browser's control is new at each opening, so the kept image list is attached again here.
    SendMessage(s.tree, TVM_SETIMAGELIST, TVSIL_NORMAL, (LPARAM)s.images);
}

// Fills the browser from the audio folder: resolves the root for the link test, lists the top
// folder once, then scans that list twice, first for folders and then for files.
void soundlist_FillFileList(void) {
    SoundListData& s = State();
    s.folderDepth = 0;
    s.tooDeep = 0;
    char linux[PATH_MAX];
    s.audioRoot[0] = 0;
    // When realpath fails, its output is not to be relied on, so the root is made empty again.
    if (winfile_ResolvePath("audio", linux, sizeof linux) && !realpath(linux, s.audioRoot)) s.audioRoot[0] = 0;
    // Listed before the tree is cleared, so the waiting line stays in the tree while the top
    // folder is read.
    MergedList list = ListFolder("audio\\");
    soundlist_ClearTree();
    // The root's text becomes the start of every selected path; the browser's OK cuts off "Audio\"
    // again, so the two must agree.
    HTREEITEM root = InsertItem(nullptr, "Audio", s.imageFolder, s.imageOpenFolder, -1);
    // The root takes the first place on the stack, so the paths StackPath builds begin with
    // "Audio\".
    str_SafeCopy(s.folders[0], "Audio", kPathSize);
    s.folderDepth = 1;
    for (int i = 0; i < list.count; i++) soundlist_ScanFolder(&list.entries[i], root, 1);
    for (int i = 0; i < list.count; i++) soundlist_ScanFolder(&list.entries[i], root, 0);
    if (list.entries) MEM_FREE(list.entries);
    s.folderDepth = 0;
    // Ends with the root open, so the top level of the audio folder is in view.
    SendMessage(s.tree, TVM_EXPAND, TVE_COLLAPSE, (LPARAM)root);
    SendMessage(s.tree, TVM_EXPAND, TVE_EXPAND, (LPARAM)root);
}

// ---------------------------------------------------------------- the list

void soundlist_Init(void) { ClearState(); }

// Clears pointer and size together, so soundlist_GetBlock returns null and 0 until the next build.
// May be called when there is no block.
void soundlist_FreeBlock(void) {
    SoundListData& s = State();
    if (s.block) MEM_FREE(s.block);
    s.block = nullptr;
    s.blockSize = 0;
}

void soundlist_Reset(void) {
    // Must come first: ClearState zeroes the pointer, and the block could then no longer be freed.
    soundlist_FreeBlock();
    ClearState();
}

int soundlist_GetCount(void) { return State().count; }
const SoundListEntry* soundlist_GetEntry(int index) { return Entry(index); }

// An empty list starts at 1. Ids 1, 2 and 5 give 6; once 5 is removed the next is 3, so the
// highest id can be given out again after its removal. 0 means that no id is left.
int soundlist_GetNextId(void) {
    SoundListData& s = State();
    int highest = 0;
    for (int i = 0; i < s.count; i++)
        if (s.entries[i].id > highest) highest = s.entries[i].id;
    return highest == INT_MAX ? 0 : highest + 1;
}

// Appends a file and returns its new id, or 0 for a null file, a full table or no id left. The
// tests come before the count changes, so a failure leaves the list as it was. An empty file name
// is allowed; the dialog adds its new entries that way.
int soundlist_AddString(const char* file) {
    SoundListData& s = State();
    if (!file) return 0;
    if (s.count >= SOUNDLIST_ENTRIES) {
        REPORT(ERROR_LEVEL_ERROR, "soundlist_AddString(): slist blown!");
        return 0;
    }
    int id = NextIdChecked();
    if (!id) return 0;
    SoundListEntry& e = s.entries[s.count++];
    // Leaves the name empty; soundlist_SetName fills it later.
    memset(&e, 0, sizeof e);
    e.id = id;
    str_SafeCopy(e.file, file, sizeof e.file);
    tabledlg_NoteChange();
    return id;
}

// Puts the file before the entry at position. A position at or past the end appends and a negative
// one goes to the front. The result is the same as for soundlist_AddString.
int soundlist_InsertString(int position, const char* file) {
    SoundListData& s = State();
    if (!file) return 0;
    if (s.count == 0 || position >= s.count) return soundlist_AddString(file);
    if (s.count >= SOUNDLIST_ENTRIES) {
        REPORT(ERROR_LEVEL_ERROR, "soundlist_AddString(): slist blown!");
        return 0;
    }
    // Taken before the entries move, so running out of ids leaves the order untouched.
    int id = NextIdChecked();
    if (!id) return 0;
    if (position < 0) position = 0;
    // With 5 entries and position 2, entries 2 to 4 move to 3 to 5. The check for a full table
    // above guarantees the room for the last one.
    memmove(&s.entries[position + 1], &s.entries[position], (size_t)(s.count - position) * sizeof(SoundListEntry));
    s.count++;
    SoundListEntry& e = s.entries[position];
    memset(&e, 0, sizeof e);
    e.id = id;
    str_SafeCopy(e.file, file, sizeof e.file);
    tabledlg_NoteChange();
    return id;
}

int soundlist_RemoveById(int id) {
    SoundListData& s = State();
    int at = soundlist_FindIndex(id);
    if (at < 0) return 0;
    // Closes the gap and so keeps the order: with 5 entries and at = 1, three move down. For the
    // last entry nothing is moved.
    memmove(&s.entries[at], &s.entries[at + 1], (size_t)(s.count - at - 1) * sizeof(SoundListEntry));
    s.count--;
    memset(&s.entries[s.count], 0, sizeof(SoundListEntry));
    tabledlg_NoteChange();
    return 1;
}

// Returns the first entry with the id, should the list hold it twice, and -1 when there is none.
int soundlist_FindIndex(int id) {
    SoundListData& s = State();
    for (int i = 0; i < s.count; i++)
        if (s.entries[i].id == id) return i;
    return -1;
}

// The pointer goes into the table itself, so use it before the list is changed: removing or
// inserting moves entries.
const char* soundlist_GetFile(int id) {
    int at = soundlist_FindIndex(id);
    return at >= 0 ? State().entries[at].file : nullptr;
}

// A null name clears it. tabledlg_Blank then works on the stored copy, so the stored name is the
// one to test afterwards, as the entry dialog does.
int soundlist_SetName(int index, const char* name) {
    SoundListEntry* e = Entry(index);
    if (!e) return 0;
    str_SafeCopy(e->name, name ? name : "", sizeof e->name);
    tabledlg_Blank(e->name);
    tabledlg_NoteChange();
    return 1;
}

// ---------------------------------------------------------------- the companion file

int soundlist_WriteTab(const char* path) {
    SoundListData& s = State();
    int file = tabfile_Create(path);
    if (!file) return 0;
    // The first line that fails ends the loop, and the outcome is passed on to tabfile_Close,
    // whose result is returned.
    int ok = 1;
    for (int i = 0; i < s.count && ok; i++) {
        // The order of the columns is id, name, file; soundlist_ReadTabField expects them as
        // fields 0, 1 and 2.
        const char* texts[2] = {s.entries[i].name, s.entries[i].file};
        ok = tabfile_WriteLine(file, s.entries[i].id, texts, 2);
    }
    return tabfile_Close(file, ok);
}

int soundlist_ReadTabField(int line, int field, const char* text) {
    SoundListData& s = State();
    int slot = tabfile_Slot(&s.slots, line, field, text);
    // A negative slot means that the field has no place in the list. It is ignored with the result
    // 1, the same as for a stored field.
    if (slot < 0) return 1;
    // The count grows with the first field that reaches a slot. Nothing is cleared before, so a
    // field that a line lacks keeps what the slot held.
    if (s.count < slot + 1) s.count = slot + 1;
    SoundListEntry& e = s.entries[slot];
    if (field == 0)
        e.id = s.slots.id;
    else if (field == 1)
        str_SafeCopy(e.name, text, sizeof e.name);
    else if (field == 2)
        str_SafeCopy(e.file, text, sizeof e.file);
    return 1;
}

namespace {
// Fits soundlist_ReadTabField to the reader's callback, which has a context pointer and no result.
void ReadField(int line, int field, const char* text, void*) { soundlist_ReadTabField(line, field, text); }
}  // namespace

int soundlist_ReadTabBuffer(char* data, int length) {
    SoundListData& s = State();
    // The slots must be begun before the reader calls ReadField and ended after it. With no path
    // to give, fixed words name the source.
    tabfile_BeginSlots(&s.slots, "the sound list", SOUNDLIST_ENTRIES);
    int ok = tabfile_ReadBuffer(data, length, ReadField, nullptr);
    tabfile_EndSlots(&s.slots);
    return ok;
}

// The same steps as for a buffer, with the path as the name of the source.
int soundlist_ReadTab(const char* path) {
    SoundListData& s = State();
    tabfile_BeginSlots(&s.slots, path, SOUNDLIST_ENTRIES);
    int ok = tabfile_Read(path, ReadField, nullptr);
    tabfile_EndSlots(&s.slots);
    return ok;
}

// ---------------------------------------------------------------- the export block

void soundlist_BuildBlock(void) {
    SoundListData& s = State();
    // The old block is freed first, so a failed allocation below leaves no block at all and not
    // one of an older list.
    soundlist_FreeBlock();
    // Layout: one 32-bit id for each entry, a closing 0, then the file names in the same order,
    // each with its end byte. Two entries "a.wav" and "b.mp3" need 4 * 3 + 6 + 6 = 24 bytes. The
    // names typed by the user are not part of it.
    int size = 4 * (s.count + 1);
    for (int i = 0; i < s.count; i++) size += (int)strlen(s.entries[i].file) + 1;
    auto* block = (uint8_t*)MEM_ALLOC((uint32_t)size, 0, "SoundListData");
    if (!block) return;
    uint8_t* p = block;
    for (int i = 0; i < s.count; i++, p += 4) byteorder_PutU32(p, (uint32_t)s.entries[i].id);
    // The 0 marks the end of the ids; soundlist_GetNextId starts at 1, so it does not hand out an
    // id that looks like the mark.
    byteorder_PutU32(p, 0);
    p += 4;
    for (int i = 0; i < s.count; i++) {
        size_t n = strlen(s.entries[i].file) + 1;
        memcpy(p, s.entries[i].file, n);
        p += n;
    }
    s.block = block;
    s.blockSize = size;
    bmssave_SetSoundList(s.block, s.blockSize);
}

// Lends the block out; it stays owned by the list and is gone after the next build, free or reset.
// size may be null.
const uint8_t* soundlist_GetBlock(int* size) {
    SoundListData& s = State();
    if (size) *size = s.blockSize;
    return s.block;
}

// ---------------------------------------------------------------- dialogs

void soundlist_RegisterTemplates(void) {
    // The flag makes repeated calls harmless, so each operation that opens a dialog can call this
    // first.
    SoundListData& s = State();
    if (s.registered) return;
    windlg_RegisterTemplate(&kListTemplate);
    windlg_RegisterTemplate(&kEntryTemplate);
    windlg_RegisterTemplate(&kBrowseTemplate);
    s.registered = 1;
}

INT_PTR soundlist_Show(HWND owner) {
    soundlist_RegisterTemplates();
    return DialogBoxParam(nullptr, MAKEINTRESOURCE(SOUNDLIST_DLG_LIST), owner, soundlist_DlgProc, 0);
}

namespace {
int SoundCount(void) { return State().count; }
// Does not check the index, so the caller must stay below SoundCount. The texts are pointers into
// the table and not copies.
void SoundEntry(int index, int* id, const char** name, const char** file) {
    const SoundListEntry& e = State().entries[index];
    *id = (int)e.id;
    *name = e.name;
    *file = e.file;
}
// Gives a new entry its id before the user has named it or chosen a file.
int AddEmptySound(void) { return soundlist_AddString(""); }
// The entry dialog returns its outcome through the state, and this hands it on: 1 when it was
// cancelled.
int EditSound(int index, HWND owner) {
    soundlist_EditEntry(index, owner);
    return State().cancelled;
}
void RemoveSound(int id) { soundlist_RemoveById(id); }

// Describes the sound list to the shared table dialog code: its controls, texts, capacity and
// operations. The values are given by position, so their order must match TableDlgFileList. The
// last one is the address of the handle, so its current value is seen.
TableDlgFileList SoundFileList(void) {
    return {SOUNDLIST_LISTVIEW, SOUNDLIST_DELETE, kTextNoFile,   kTextNewFile, 1,           SOUNDLIST_ENTRIES,
            SoundCount,         SoundEntry,       AddEmptySound, EditSound,    RemoveSound, &State().listDialog};
}
}  // namespace

void soundlist_FillListView(HWND dialog) { tabledlg_FillFileList(dialog, SoundFileList()); }

void soundlist_EditEntry(int index, HWND owner) {
    soundlist_RegisterTemplates();
    // Set before the dialog opens, because its procedure finds the entry through this index from
    // the first message on.
    State().editIndex = index;
    DialogBoxParam(nullptr, MAKEINTRESOURCE(SOUNDLIST_DLG_ENTRY), owner, soundlist_SelectWavDlgProc, 0);
}

INT_PTR soundlist_DlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    SoundListData& s = State();
    HWND list = GetDlgItem(dialog, SOUNDLIST_LISTVIEW);
    if (message == WM_INITDIALOG) {
        tabledlg_SetText(dialog, 0, kTextCaption);
        tabledlg_SetText(dialog, IDOK, 0);
        tabledlg_SetText(dialog, IDCANCEL, 1);
        tabledlg_SetText(dialog, SOUNDLIST_DELETE, kTextDelete);
        tabledlg_SetupListView(list);
        soundlist_FillListView(dialog);
        // The entry dialog refills the list through this handle when it ends with OK.
        s.listDialog = dialog;
        tabledlg_Center(dialog);
        return 1;
    }
    // Everything after the set-up is left to the shared code, which works through the operations
    // in SoundFileList.
    return tabledlg_FileListMessage(dialog, message, wParam, lParam, SoundFileList());
}

INT_PTR soundlist_SelectWavDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    SoundListData& s = State();
    // Looked up again for each message, so e is null whenever the index does not name an entry in
    // use.
    SoundListEntry* e = Entry(s.editIndex);
    if (message == WM_INITDIALOG) {
        s.entryDialog = dialog;
        tabledlg_SetText(dialog, 0, kTextEntryCaption);
        tabledlg_SetText(dialog, SOUNDLIST_BROWSE, kTextBrowse);
        tabledlg_SetText(dialog, IDOK, 0);
        tabledlg_SetText(dialog, IDCANCEL, 1);
        tabledlg_SetText(dialog, SOUNDLIST_GROUP, kTextGroup);
        tabledlg_SetText(dialog, SOUNDLIST_FILE, kTextChooseFile);
        // Replaces the request to choose a file that was set just before, when the entry already
        // has one.
        if (e && e->file[0]) SetDlgItemText(dialog, SOUNDLIST_FILE, e->file);
        SetDlgItemText(dialog, SOUNDLIST_NAME, e ? e->name : "");
        tabledlg_Center(dialog);
        SetFocus(GetDlgItem(dialog, SOUNDLIST_NAME));
        // 0 tells the dialog manager that the focus has been set here; with 1 it would move it to
        // the first control.
        return 0;
    }
    if (message == WM_CLOSE) {
        s.cancelled = 1;
        EndDialog(dialog, IDCANCEL);
        return 1;
    }
    if (message != WM_COMMAND) return 0;
    switch (LOWORD(wParam)) {
    case SOUNDLIST_BROWSE:
        soundlist_BrowseAudio();
        // The browser stores the chosen file in the entry itself and sets cancelled to 0, so only
        // the label has to be brought up to date.
        if (!s.cancelled && e) {
            SetDlgItemText(dialog, SOUNDLIST_FILE, e->file);
            InvalidateRect(GetDlgItem(dialog, SOUNDLIST_FILE), nullptr, TRUE);
        }
        SetFocus(GetDlgItem(dialog, SOUNDLIST_NAME));
        return 1;
    case IDOK: {
        // Without an entry there is nothing to store, so OK ends like Cancel.
        if (!e) {
            s.cancelled = 1;
            EndDialog(dialog, IDCANCEL);
            return 1;
        }
        char name[SOUNDLIST_TEXT_SIZE] = "";
        GetDlgItemText(dialog, SOUNDLIST_NAME, name, sizeof name);
        // The name is stored before the two checks. Returning without EndDialog after a message
        // keeps the box open, so the user can fill in what is missing.
        soundlist_SetName(s.editIndex, name);
        if (!e->name[0]) {
            tabledlg_MessageBox(kTextNeedName, kTextEntryBoxCaption, MB_ICONEXCLAMATION);
            return 1;
        }
        if (!e->file[0]) {
            tabledlg_MessageBox(kTextChooseFile, kTextEntryBoxCaption, MB_ICONEXCLAMATION);
            return 1;
        }
        s.cancelled = 0;
        // Refilled while this box is still open, so the list shows the new name and file once it
        // closes.
        if (s.listDialog) soundlist_FillListView(s.listDialog);
        EndDialog(dialog, IDOK);
        return 1;
    }
    case IDCANCEL:
        s.cancelled = 1;
        EndDialog(dialog, IDCANCEL);
        return 1;
    default: return 0;
    }
}

void soundlist_BrowseAudio(void) {
    SoundListData& s = State();
    soundlist_RegisterTemplates();
    // Ended without choosing unless OK says otherwise.
    s.cancelled = 1;
    DialogBoxParam(nullptr, MAKEINTRESOURCE(SOUNDLIST_DLG_BROWSE), s.entryDialog, soundlist_BrowseAudioDlgProc, 0);
}

namespace {

// The selected item's path from the root down, its texts joined by "\".
int SelectedPath(char* path, int size) {
    SoundListData& s = State();
    // The caret item is the selected one. With none selected the result is 0 and path is left as
    // it was.
    HTREEITEM item = (HTREEITEM)SendMessage(s.tree, TVM_GETNEXTITEM, TVGN_CARET, 0);
    if (!item) return 0;
    // The stack allows 180 folders including the root, and a sound below them makes 181 items, so
    // the chain from the deepest item to the root fits.
    HTREEITEM chain[SOUNDLIST_ITEM_STACK + 2];
    int depth = 0;
    for (HTREEITEM at = item; at && depth < (int)(sizeof chain / sizeof chain[0]);
         at = (HTREEITEM)SendMessage(s.tree, TVM_GETNEXTITEM, TVGN_PARENT, (LPARAM)at))
        chain[depth++] = at;
    path[0] = 0;
    // The chain was collected from the item upwards, so it is read backwards to begin with the
    // root, giving for instance "Audio\voice\hello.wav".
    for (int i = depth - 1; i >= 0; i--) {
        char text[kPathSize] = "";
        TVITEM read{};
        read.mask = TVIF_TEXT | TVIF_HANDLE;
        read.hItem = chain[i];
        read.pszText = text;
        read.cchTextMax = sizeof text;
        SendMessage(s.tree, TVM_GETITEM, 0, (LPARAM)&read);
        str_SafeCat(path, text, size);
        if (i > 0) str_SafeCat(path, "\\", size);
    }
    return 1;
}

// Lets a double click choose a sound but only open or close a folder such as "Audio\voice". The
// test is made in lower case, so "HELLO.WAV" counts too.
int SelectedIsSound(void) {
    char path[SOUNDLIST_TEXT_SIZE];
    if (!SelectedPath(path, sizeof path)) return 0;
    for (char* c = path; *c; c++)
        if (*c >= 'A' && *c <= 'Z') *c = (char)(*c - 'A' + 'a');
    return strstr(path, ".wav") || strstr(path, ".mp3");
}

}  // namespace

INT_PTR soundlist_BrowseAudioDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    SoundListData& s = State();
    if (message == WM_INITDIALOG) {
        // Must come first, since the tree operations below send their messages to this handle.
        s.tree = GetDlgItem(dialog, SOUNDLIST_TREE);
        if (!s.images) {
            s.images = ImageList_Create(16, 16, ILC_COLOR16, 4, 4);
            s.imageFolder = tabledlg_AddTreeImage(s.images, kBitmapFolder, RGB(230, 200, 60));
            s.imageOpenFolder = tabledlg_AddTreeImage(s.images, kBitmapOpenFolder, RGB(250, 225, 110));
            s.imageWav = tabledlg_AddTreeImage(s.images, kBitmapWav, RGB(60, 120, 220));
            s.imageMp3 = tabledlg_AddTreeImage(s.images, kBitmapMp3, RGB(60, 180, 90));
        }
        // Run here for the mask it sets in the insert structure, without which the waiting line
        // would have no text.
        soundlist_ClearTree();
        // Takes the images away again, as image 0 would otherwise appear beside the waiting line.
        // soundlist_FillFileList attaches them through soundlist_ClearTree.
        SendMessage(s.tree, TVM_SETIMAGELIST, TVSIL_NORMAL, 0);
        InsertItem(nullptr, "Reading Audio Directory...", 0, 0, 0);
        tabledlg_Center(dialog);
        InvalidateRect(s.tree, nullptr, TRUE);
        soundlist_FillFileList();
        s.cancelled = 1;
        return 1;
    }
    if (message == WM_NOTIFY) {
        auto* note = (const NMHDR*)lParam;
        // A double click on a sound acts as OK, by sending the dialog the same command as the
        // button.
        if (note && note->idFrom == (UINT_PTR)SOUNDLIST_TREE && note->code == NM_DBLCLK && SelectedIsSound())
            SendMessage(dialog, WM_COMMAND, IDOK, 0);
        return 0;
    }
    if (message == WM_CLOSE) {
        EndDialog(dialog, IDCANCEL);
        return 1;
    }
    if (message != WM_COMMAND) return 0;
    if (LOWORD(wParam) == IDOK) {
        char path[SOUNDLIST_TEXT_SIZE];
        SoundListEntry* e = Entry(s.editIndex);
        // Without an entry or a selection nothing is stored and cancelled stays 1, so the entry
        // dialog leaves its label alone although this box ends with IDOK.
        if (e && SelectedPath(path, sizeof path)) {
            // The part below the root item "Audio\".
            const size_t root = strlen("Audio\\");
            e->file[0] = 0;
            // "Audio\voice\hello.wav" is stored as "voice\hello.wav". The root alone, "Audio", is
            // shorter than the prefix and leaves the file empty, which the entry dialog's OK then
            // refuses.
            if (strlen(path) > root) str_SafeCopy(e->file, path + root, sizeof e->file);
            tabledlg_NoteChange();
            s.cancelled = 0;
        }
        EndDialog(dialog, IDOK);
        return 1;
    }
    // Commands other than OK close the browser too, with cancelled still 1 from
    // soundlist_BrowseAudio.
    EndDialog(dialog, IDCANCEL);
    return 1;
}
