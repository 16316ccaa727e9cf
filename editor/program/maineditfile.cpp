/*
The map file commands of the main window: New (dialog 148), Open with the
preview of the map file beside the source (template 370), Save, Save As,
the check before saving, Export Map, Batch BMS Update, Resize Map (dialog
372), the question about unsaved changes, the read-only dialog 361, the
default map name and the four recent files.

The map path names the open map's source. A file dialog answers into a
buffer of its own: the map path changes only once the map was opened or
saved there, so a source that is refused leaves the editor naming the map
it still shows.
*/
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "editor/automap.h"
#include "editor/export.h"
#include "editor/objpalette.h"
#include "editor/program/editscript.h"
#include "editor/program/mainedit.h"
#include "editor/renderwnd.h"
#include "editor/sourcesafe.h"
#include "editor/terr.h"
#include "editor/terrlxt.h"
#include "editor/terrobj.h"
#include "editor/undo.h"
#include "platform/win32/wincommdlg.h"
#include "platform/win32/windlg.h"
#include "platform/win32/winfile.h"
#include "platform/win32/wingdi.h"
#include "platform/win32/winmenu.h"
#include "platform/win32/winmsgbox.h"
#include "platform/win32/winrange.h"
#include "shared/core/binfile.h"
#include "shared/core/byteorder.h"
#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/core/mem.h"
#include "shared/core/path.h"
#include "shared/core/registry.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "shared/data/objdef.h"

namespace {

// Numbers of translated texts. Each is looked up with text_GetTextOr, which also gets the wording
// to use when the table has no such text.
enum : int {
    kTextSaveQuestion = 154,
    kTextBadName = 155,
    kTextBufferSmall = 156,
    kTextSubclass = 157,
    kTextAppName = 262,
    kTextReadOnlySave = 1323,
    kTextReadOnlyCaption = 1324,
    kTextSourceFilter = 1322,
    kTextMapFilter = 1325,
    kTextBatchTitle = 1326,
    kTextNoString = 1316,
    kTextPlatQuestion = 1889,
    kTextPlatCaption = 1890,
    kTextTooMany = 1891,
    kTextTooManyCaption = 1892,
};
// A multiple selection comes back as the folder and every chosen name in one buffer, so it needs
// far more room than a single path.
constexpr int kBatchBuffer = 26000;
// Counts the base name without its extension: a name cut to 27 characters becomes 31 with ".bms".
constexpr int kExportBaseMax = 27;
constexpr int kPlatCarrierAllowed = 385;  // the one definition that may carry plat
constexpr int kCountMessageSize = 521;

// Object kinds: the name shown and the game's partition size.
struct KindLimit {
    // Number of the text that names the kind in the question of mainedit_CheckMapBeforeSave.
    int text;
    // The highest count that passes without a question: with 256, the 257th object is the first
    // one to raise it.
    int limit;
};
// Indexed by the type of an object definition, 0 to 8, so the order of the rows matters. Kind 0
// has the limit 0: a single object of it already raises the question.
const KindLimit kKindLimits[9] = {{149, 0},    {1752, 512}, {268, 256},  {1753, 16384}, {1754, 512},
                                  {1755, 256}, {1756, 256}, {1757, 256}, {1758, 512}};
// The map sides the size lists offer. The resize dialog also checks typed numbers against this
// table, so a side added here is both shown and accepted.
const int kSizes[7] = {64, 96, 128, 160, 192, 224, 256};

// State that has to outlive one call: the dialog procedures, the chunk handlers and the commands
// receive no object of their own and meet here.
struct FileData {
    char recentName[MAINEDIT_RECENT_FILES][MAINEDIT_PATH_SIZE];
    char recentPath[MAINEDIT_RECENT_FILES][MAINEDIT_PATH_SIZE];
    // Raw copy of the map's header chunk, read by byte offset: flags at 0, text ids at 4 to 10,
    // the 128 x 128 picture from 12, and the numbers from 65548 (12 + 128 * 128 * 4) on.
    uint8_t header[MAINEDIT_PREVIEW_HEADER_SIZE];
    // Owned copy of the string chunk, freed with MEM_FREE. mainedit_TakePreviewStrings rewrites
    // its leading id table in place, so it no longer equals the bytes in the map.
    uint8_t* strings;  // "stringtablebin"
    uint32_t stringsSize;
    // Stays 0 until the whole table has been checked, so a lookup finds nothing in a table that
    // was refused halfway.
    int stringCount;
    // Owned here. The picture button of the preview pane only borrows it, so it has to live as
    // long as that pane shows it.
    HBITMAP preview;
    int headerRead;  // the last preview read found its header
    int stringsBad;  // and a string table chunk that breaks its own bounds
    int guard;       // the resize dialog's handlers ignore their own changes
    int templatesRegistered;
    char exportPath[MAINEDIT_PATH_SIZE];  // the last export's file
};
// Static storage starts as zeros, which the code relies on: null pointers mean nothing to free,
// and empty recent names mean unused places.
FileData fd;

// ---------------------------------------------------------------- dialog templates

const DialogItem kNewItems[] = {
    {"EDIT", "", 1002, 8, 8, 184, 12, WS_TABSTOP | ES_AUTOHSCROLL},
    {"BUTTON", "Size", 1345, 8, 26, 184, 44, BS_GROUPBOX},
    {"STATIC", "Width", 1346, 16, 40, 40, 10, 0},
    {"COMBOBOX", "", 1001, 60, 38, 60, 80, CBS_DROPDOWNLIST | WS_TABSTOP},
    {"STATIC", "Height", 1111, 16, 54, 40, 10, 0},
    {"COMBOBOX", "", 1003, 60, 52, 60, 80, CBS_DROPDOWNLIST | WS_TABSTOP},
    {"BUTTON", "OK", IDOK, 80, 76, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
    {"BUTTON", "Cancel", IDCANCEL, 140, 76, 50, 14, BS_PUSHBUTTON | WS_TABSTOP},
};
// The last number is the count of items in the array and has to follow any item added or removed.
const DialogTemplate kNew = {MAINEDIT_DLG_NEW, "New Map", DS_MODALFRAME, 0, 0, 200, 96, kNewItems, 8};

// These two size boxes are CBS_DROPDOWN and can be typed into, unlike the lists of the New dialog.
// That is why this dialog strips non-digits and checks the sizes on OK.
const DialogItem kResizeItems[] = {
    {"BUTTON", "Size", 1345, 8, 6, 184, 44, BS_GROUPBOX},
    {"STATIC", "Width", 1346, 16, 20, 40, 10, 0},
    {"COMBOBOX", "", 1001, 60, 18, 60, 80, CBS_DROPDOWN | WS_TABSTOP},
    {"STATIC", "Height", 1111, 16, 34, 40, 10, 0},
    {"COMBOBOX", "", 1003, 60, 32, 60, 80, CBS_DROPDOWN | WS_TABSTOP},
    {"BUTTON", "Preserve height at edges", 1336, 8, 56, 184, 10, BS_AUTOCHECKBOX | WS_TABSTOP},
    {"BUTTON", "Set boundaries automatically", 1337, 8, 70, 184, 10, BS_AUTOCHECKBOX | WS_TABSTOP},
    {"STATIC", "Default height", 1496, 8, 86, 60, 10, 0},
    {"EDIT", "", 1200, 72, 84, 30, 12, WS_TABSTOP},
    {UPDOWN_CLASS, "", 1338, 102, 84, 10, 12, 0},
    {"BUTTON", "OK", IDOK, 80, 104, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
    {"BUTTON", "Cancel", IDCANCEL, 140, 104, 50, 14, BS_PUSHBUTTON | WS_TABSTOP},
};
// The 12 is the count of items above and has to change with them.
const DialogTemplate kResize = {MAINEDIT_DLG_RESIZE, "Resize Map", DS_MODALFRAME, 0, 0, 200, 124, kResizeItems, 12};

// The ids 1276, 1277 and IDCANCEL are also the dialog's results, which mainedit_OpenMapFile
// compares by number.
const DialogItem kReadOnlyItems[] = {
    {"STATIC", "", 1278, 8, 8, 224, 30, 0},
    {"BUTTON", "Read-Only", 1276, 8, 44, 70, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
    {"BUTTON", "Check Out", 1277, 84, 44, 70, 14, BS_PUSHBUTTON | WS_TABSTOP},
    {"BUTTON", "Cancel", IDCANCEL, 160, 44, 70, 14, BS_PUSHBUTTON | WS_TABSTOP},
};
const DialogTemplate kReadOnly = {
    MAINEDIT_DLG_READ_ONLY, "Read-Only Map", DS_MODALFRAME, 0, 0, 240, 64, kReadOnlyItems, 4};

// The captions are empty because mainedit_OpenHookProc sets them when the pane is created inside
// the Open dialog. The edits show values of the map that mainedit_FillPreviewPane writes.
const DialogItem kPreviewItems[] = {
    {"BUTTON", "", 1329, 4, 4, 232, 176, BS_GROUPBOX},       {"BUTTON", "", 1327, 10, 16, 64, 64, BS_PUSHBUTTON},
    {"BUTTON", "", 1485, 80, 16, 150, 22, BS_GROUPBOX},      {"EDIT", "", 1222, 84, 25, 142, 11, ES_AUTOHSCROLL},
    {"BUTTON", "", 1486, 80, 40, 150, 22, BS_GROUPBOX},      {"EDIT", "", 1223, 84, 49, 142, 11, ES_AUTOHSCROLL},
    {"BUTTON", "", 1487, 80, 64, 150, 22, BS_GROUPBOX},      {"EDIT", "", 1224, 84, 73, 142, 11, ES_AUTOHSCROLL},
    {"BUTTON", "", 1483, 10, 88, 70, 22, BS_GROUPBOX},       {"EDIT", "", 1202, 14, 97, 62, 11, ES_AUTOHSCROLL},
    {"BUTTON", "", 1484, 84, 88, 70, 22, BS_GROUPBOX},       {"EDIT", "", 1203, 88, 97, 62, 11, ES_AUTOHSCROLL},
    {"BUTTON", "", 1328, 158, 88, 72, 22, BS_GROUPBOX},      {"BUTTON", "", 1334, 10, 114, 220, 60, BS_GROUPBOX},
    {"BUTTON", "", 1330, 16, 126, 100, 10, BS_AUTOCHECKBOX}, {"BUTTON", "", 1331, 120, 126, 100, 10, BS_AUTOCHECKBOX},
    {"BUTTON", "", 1332, 16, 140, 100, 10, BS_AUTOCHECKBOX}, {"BUTTON", "", 1333, 120, 140, 100, 10, BS_AUTOCHECKBOX},
};
// A pane without buttons of its own to close it: the Open dialog takes it in as a child window
// through OFN_ENABLETEMPLATE.
const DialogTemplate kPreview = {MAINEDIT_DLG_OPEN_PREVIEW,
                                 "",
                                 0,
                                 0,
                                 0,
                                 240,
                                 184,
                                 kPreviewItems,
                                 (int)(sizeof kPreviewItems / sizeof kPreviewItems[0])};

void SetText(HWND dialog, int control, int textId, const char* fallback) {
    SetDlgItemText(dialog, control, text_GetTextOr(textId, fallback));
}

// Turns the "|" form of a filter into the form the file dialogs expect, where NULs part the pieces
// and an empty piece ends the list. "Maps|*.lxt||" becomes "Maps", "*.lxt" and the closing empty
// text.
void FilterFromText(const char* text, char* filter, int size) {
    int n = 0;
    // Stopping at size - 2 keeps room for the two NULs below, so a filter that is too long is cut
    // but still properly ended.
    for (const char* c = text; *c && n < size - 2; c++) filter[n++] = *c == '|' ? '\0' : *c;
    filter[n] = 0;
    filter[n + 1] = 0;
}

// The fields every file dialog of the editor fills alike.
OPENFILENAME FileDialog(const char* filter, char* file, int fileSize, char* title, int titleSize, const char* folder,
                        const char* extension) {
    const MainEditData* d = mainedit_Data();
    // The zeroed rest matters: Flags, the hook and the template stay empty unless the caller sets
    // them afterwards.
    OPENFILENAME ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = d->mainWindow;
    ofn.hInstance = d->instance;
    ofn.lpstrFilter = filter;
    ofn.nFilterIndex = 1;
    // This buffer goes both ways: its content is the name first shown, and the chosen path
    // replaces it. The structure keeps bare pointers, so the caller's buffers must live until the
    // dialog has returned.
    ofn.lpstrFile = file;
    ofn.nMaxFile = (DWORD)fileSize;
    ofn.lpstrFileTitle = title;
    ofn.nMaxFileTitle = (DWORD)titleSize;
    ofn.lpstrInitialDir = folder;
    ofn.lpstrDefExt = extension;
    return ofn;
}

// The path with its extension (after the last "." of the file name) replaced.
void WithExtension(const char* path, const char* extension, char* out, int size) {
    // The work is done inside out, so path and out should be different buffers.
    str_SafeCopy(out, path, size);
    // Finding the file name first keeps a dot in a folder from being taken for the extension:
    // "maps.old/town" becomes "maps.old/town.lxt", not "maps.lxt".
    char* name = out;
    for (char* c = out; *c; c++)
        if (*c == '/' || *c == '\\') name = c + 1;
    char* dot = strrchr(name, '.');
    if (dot) *dot = 0;
    // Without a dot the extension is simply appended. The size left over is passed on, so a long
    // path is cut rather than written past the end.
    int n = (int)strlen(out);
    str_SafeCopy(out + n, extension, size - n);
}

// Fills a box with the allowed sides and selects current. Each row carries its side as item data,
// so selecting and reading work with numbers and not with the row's text.
void FillSizeCombo(HWND combo, int current) {
    SendMessage(combo, CB_RESETCONTENT, 0, 0);
    for (int side : kSizes) {
        char text[8];
        snprintf(text, sizeof text, "%d", side);
        // The data is set on the row the box reports back, so the pair stays right wherever the
        // box has placed the text.
        int at = (int)SendMessage(combo, CB_ADDSTRING, 0, (LPARAM)text);
        SendMessage(combo, CB_SETITEMDATA, (WPARAM)at, side);
    }
    mainedit_SelectComboItemByData(combo, current);
}

// Reads the side from the selected row's data; with no row selected the answer is 64, a side that
// is always allowed.
int SelectedSize(HWND dialog, int control) {
    HWND combo = GetDlgItem(dialog, control);
    int at = (int)SendMessage(combo, CB_GETCURSEL, 0, 0);
    return at >= 0 ? (int)SendMessage(combo, CB_GETITEMDATA, (WPARAM)at, 0) : 64;
}

// Gives -1 for an empty field or for any character that is not a digit, a sign included. That
// value fails both the size check and the 0 to 255 check, so the callers need no separate test for
// bad text.
int TypedNumber(HWND dialog, int control) {
    char text[16] = "";
    GetDlgItemText(dialog, control, text, sizeof text);
    if (!text[0]) return -1;
    for (const char* c = text; *c; c++)
        if (*c < '0' || *c > '9') return -1;
    return atoi(text);
}

// The text of a control cut at its first character that is not a digit.
void KeepDigits(HWND dialog, int control, int isEdit) {
    char text[11] = "";
    GetDlgItemText(dialog, control, text, sizeof text);
    int cut = 0;
    while (text[cut] >= '0' && text[cut] <= '9') cut++;
    // Text made of digits alone is left untouched, so ordinary typing does not reset the control.
    if (!text[cut]) return;
    text[cut] = 0;
    // Writing into the edit sends EN_CHANGE back to the dialog while this call is still running.
    // The guard makes the handler pass over it; "12a4" is then simply replaced by "12".
    fd.guard = 1;
    SetDlgItemText(dialog, control, text);
    // (The window layer keeps no caret, so the edit's stays where the text ends.)
    if (!isEdit) SendDlgItemMessage(dialog, control, CB_SHOWDROPDOWN, 1, 0);
    fd.guard = 0;
}

// Exact match against the table, so 100 is refused although it lies between two allowed sides, and
// so is the -1 of TypedNumber.
int SizeAllowed(int side) {
    for (int s : kSizes)
        if (s == side) return 1;
    return 0;
}

// The export's file for a chosen one: a base name over 27 characters cut,
// with the warning (line: where the command reports it).
void ExportName(const char* chosen, char* out, int size, int line) {
    // The folder copy is for cutting at its last separator, while the base is cut at its dot and
    // perhaps at 27 characters. The chosen path stays whole for the case where nothing has to
    // change.
    char folder[MAINEDIT_PATH_SIZE], base[MAINEDIT_PATH_SIZE];
    str_SafeCopy(folder, chosen, sizeof folder);
    const char* name = chosen;
    char* cut = nullptr;
    for (char* c = folder; *c; c++)
        if (*c == '/' || *c == '\\') cut = c;
    for (const char* c = chosen; *c; c++)
        if (*c == '/' || *c == '\\') name = c + 1;
    str_SafeCopy(base, name, sizeof base);
    char* dot = strrchr(base, '.');
    if (dot) *dot = 0;
    // A name within the limit goes through exactly as chosen, with whatever extension it has; the
    // ".bms" below is set only for names that were cut.
    if ((int)strlen(base) <= kExportBaseMax) {
        str_SafeCopy(out, chosen, size);
        return;
    }
    base[kExportBaseMax] = 0;
    error_Report("mainedit", line, ERROR_LEVEL_WARNING,
                 str_Format("Max map filename exceeded, truncating name to %s.bms", base), nullptr, 0, 0);
    // The separator itself is overwritten and written again as "/". For "/name" the folder part
    // becomes empty and the result is still "/name.bms". Without any separator the name stays
    // relative.
    if (cut) {
        *cut = 0;
        str_SafeSprintf(out, size, "%s/%s.bms", folder, base);
    } else {
        str_SafeSprintf(out, size, "%s.bms", base);
    }
}

// InvalidateRect only marks the window; UpdateWindow makes it paint at once, so a change of
// selection or camera is visible before a message box comes up.
void Repaint(void) {
    HWND main = mainedit_Data()->mainWindow;
    InvalidateRect(main, nullptr, FALSE);
    UpdateWindow(main);
}

// ---------------------------------------------------------------- preview chunks

int PreviewHeaderChunk(uint32_t, void* data, uint32_t size) {
    // Tells a map that has this chunk from one that merely could be read through;
    // mainedit_ReadBmsPreviewBuffer needs it for its result.
    fd.headerRead = 1;
    // A chunk shorter than the buffer leaves zeros behind its end, so the fixed offsets can still
    // be read. A longer one is cut to the buffer.
    memset(fd.header, 0, sizeof fd.header);
    memcpy(fd.header, data, size < sizeof fd.header ? size : sizeof fd.header);
    return 1;
}

// The ids before the 0 id, each slot rewritten as the 16-bit id and the
// 16-bit offset of its text; only ids, offsets and texts inside the chunk
// count, and a chunk that breaks that is refused.
int PreviewStringChunk(uint32_t version, void* data, uint32_t size) {
    // The verdict is kept as well as returned, so the final result of the preview does not hang on
    // how the chunk reader treats a handler's 0.
    fd.stringsBad = !mainedit_TakePreviewStrings(data, size);
    return !fd.stringsBad;
}
}  // namespace

// Keeps a copy of the chunk and turns its id table into an index. The chunk holds 32-bit ids, a 0
// id, and then the texts in the same order. Ids 5, 9, 0 with "ab" and "c" make 17 bytes: the texts
// start at 12 and 15, and the slots become 0x000C0005 and 0x000F0009.
int mainedit_TakePreviewStrings(const void* data, uint32_t size) {
    // The last table goes first, so any pointer mainedit_PreviewString gave out earlier ends here.
    if (fd.strings) MEM_FREE(fd.strings);
    fd.strings = nullptr;
    fd.stringCount = 0;
    fd.stringsSize = 0;
    // Offsets must fit the upper 16 bits of a slot, so a chunk longer than 65535 bytes cannot be
    // indexed.
    if (size == 0 || size > 0xFFFF) return 0;
    fd.strings = (uint8_t*)MEM_ALLOC(size + 1, 0, "stringtablebin");
    if (!fd.strings) return 0;
    memcpy(fd.strings, data, size);
    // One byte beyond the chunk is set to NUL, so even the last text ends inside the allocation.
    fd.strings[size] = 0;
    fd.stringsSize = size;
    // Counts ids up to the 0 id, reading a slot only if all four of its bytes lie inside the
    // chunk.
    int count = 0;
    while ((uint32_t)(count + 1) * 4 <= size && byteorder_GetU32(fd.strings + count * 4) != 0) count++;
    // The loop also ends when the chunk runs out. Eight bytes with two ids give count 2, and 12 >
    // 8 shows that no 0 id was found.
    if ((uint32_t)(count + 1) * 4 > size) return 0;  // no 0 id inside the chunk
    // The texts begin right behind the 0 id, so rewriting the slots cannot touch them.
    uint32_t at = (uint32_t)(count + 1) * 4;
    for (int i = 0; i < count; i++) {
        uint32_t id = byteorder_GetU32(fd.strings + i * 4);
        if (at >= size) return 0;
        // The search stops at the end of the chunk, so the extra NUL added above does not count as
        // the end of a text.
        uint32_t length = (uint32_t)strnlen((const char*)fd.strings + at, size - at);
        // If the length reaches the end of the chunk, no NUL was found. In the 17-byte example the
        // last text gives 15 + 1 = 16, which still passes.
        if (at + length >= size) return 0;  // a text without its NUL
        // The id is read before its slot is overwritten. Only its low 16 bits survive, which is
        // the width of the ids in the map header.
        byteorder_PutU32(fd.strings + i * 4, (id & 0xFFFF) | (at << 16));
        at += length + 1;
    }
    // Set last: after a refusal above the buffer stays allocated but counts as empty, and the next
    // read or FreePreview releases it.
    fd.stringCount = count;
    return 1;
}

namespace {
// Called once the Open dialog has returned and its picture button is gone. The fields are set back
// to empty, so a second call or a new preview starts clean.
void FreePreview(void) {
    if (fd.preview) DeleteObject(fd.preview);
    fd.preview = nullptr;
    if (fd.strings) MEM_FREE(fd.strings);
    fd.strings = nullptr;
    fd.stringsSize = 0;
    fd.stringCount = 0;
}

// Builds a 32-bit bitmap from the picture in fd.header, so the header must have been read before.
void CreatePreviewBitmap(HWND dialog) {
    if (fd.preview) DeleteObject(fd.preview);
    fd.preview = nullptr;
    BITMAPINFO info{};
    // The negative height makes the rows run from the top down, so the header's first pixel lands
    // in the top left corner. At 32 bits a row of 128 pixels needs no padding, which allows the
    // single running index below.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 128, -128, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC dc = GetDC(dialog);
    fd.preview = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // The picture starts at byte 12 and its last pixel ends at 65548, where the next header value
    // begins.
    if (fd.preview && bits)
        for (int i = 0; i < 128 * 128; i++) ((uint32_t*)bits)[i] = byteorder_GetU32(fd.header + 12 + i * 4);
    if (dc) ReleaseDC(dialog, dc);
}

}  // namespace

// ---------------------------------------------------------------- templates

void mainedit_RegisterFileTemplates(void) {
    // Makes a repeated call harmless: the templates are registered once per run.
    if (fd.templatesRegistered) return;
    windlg_RegisterTemplate(&kNew);
    windlg_RegisterTemplate(&kResize);
    windlg_RegisterTemplate(&kReadOnly);
    windlg_RegisterTemplate(&kPreview);
    terrlxt_RegisterTemplate();
    fd.templatesRegistered = 1;
}

// ---------------------------------------------------------------- the question and saving

int mainedit_QuerySaveChanges(void) {
    // Returns 1 when the caller may go on and 0 when it must stop. An unmodified map passes
    // without a question.
    if (!terr_IsModified()) return 1;
    MainEditData* d = mainedit_Data();
    int answer = mainedit_MessageBox(d->mainWindow, text_GetTextOr(kTextSaveQuestion, "Save the map first?"),
                                     text_GetTextOr(kTextAppName, d->appName), MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDCANCEL) return 0;
    // The result of the save decides: if it is refused, fails or its Save As dialog is cancelled,
    // the calling command stops and the changes are still in the editor.
    if (answer == IDYES) return mainedit_SaveMap();
    return 1;
}

// Returns 1 only when the map was written. The steps go from refusal to path to check, and nothing
// is written before all three have passed.
int mainedit_SaveMap(void) {
    MainEditData* d = mainedit_Data();
    // A read-only map can still be kept through Save As, which does not look at this flag and
    // clears it after writing.
    if (d->readOnly) {
        mainedit_MessageBox(d->mainWindow, text_GetTextOr(kTextReadOnlySave, "This map was opened read-only."),
                            text_GetTextOr(kTextReadOnlyCaption, "Read-Only Map"), MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    // Handed over before the check below because Save As runs the same check itself; the other
    // order would ask its questions twice.
    if (!d->mapPath[0]) return mainedit_SaveMapAs();
    if (mainedit_CheckMapBeforeSave()) return 0;
    return terr_WriteLxt(d->mapPath, 0);  // a failure is reported by the writer, which says why
}

int mainedit_SaveMapAsCommand(void) { return mainedit_SaveMapAs(); }

int mainedit_SaveMapAs(void) {
    MainEditData* d = mainedit_Data();
    // Checked before the dialog, so a user who wants to mend the map first is not asked for a
    // name.
    if (mainedit_CheckMapBeforeSave()) return 0;
    char filter[160];
    FilterFromText(text_GetTextOr(kTextSourceFilter, "Map sources (*.lxt)|*.lxt||"), filter, sizeof filter);
    char file[MAINEDIT_PATH_SIZE], title[MAINEDIT_PATH_SIZE] = "", folder[MAINEDIT_PATH_SIZE] = "";
    GetCurrentDirectory(sizeof folder, folder);
    // The dialog gets a copy of the map path to work in, so a cancelled dialog leaves the editor's
    // own path as it was.
    str_SafeCopy(file, d->mapPath, sizeof file);
    OPENFILENAME ofn = FileDialog(filter, file, sizeof file, title, sizeof title, folder, "lxt");
    ofn.Flags = OFN_PATHMUSTEXIST;
    if (!GetSaveFileName(&ofn)) {
        mainedit_ReportDialogError();
        // With null no folder is remembered; the call is here to bring back the start folder,
        // which the dialog may have changed.
        mainedit_RememberSavePath(nullptr);
        undo_ClearStack(UNDO_STACK_UNDO);
        return 0;
    }
    return mainedit_WriteMapAs(file);
}

// The part of Save As behind the dialog. Path, read-only state and title follow only after the
// write has succeeded, so after a failure the editor still names the map it had.
int mainedit_WriteMapAs(const char* file) {
    MainEditData* d = mainedit_Data();
    int result = 0;
    if (terr_WriteLxt(file, 0)) {
        // The caller may pass the map path itself, and a buffer must not be copied onto itself.
        if (file != d->mapPath) str_SafeCopy(d->mapPath, file, sizeof d->mapPath);
        // The map now lives in a file the editor has just written, so the read-only state of its
        // former source no longer holds.
        d->readOnly = 0;
        terr_SetReadOnly(0);
        mainedit_SetTitle(d->mainWindow, d->mapPath);
        result = 1;
    }
    // After a failed write the remembered folder stays, but the start folder is still restored.
    mainedit_RememberSavePath(result ? file : nullptr);
    // The undo records name the map as it was before this file: they go.
    undo_ClearStack(UNDO_STACK_UNDO);
    return result;
}

// Save As with a given name instead of the dialog, including the same check. It returns 0 when the
// check stops it or the write fails.
int mainedit_SaveMapTo(const char* file) {
    if (mainedit_CheckMapBeforeSave()) return 0;
    char copy[MAINEDIT_PATH_SIZE];
    str_SafeCopy(copy, file, sizeof copy);
    return mainedit_WriteMapAs(copy);
}

// Returns 1 when saving must stop and 0 when it may go on, the reverse of the save functions that
// call it. In both kinds of question, Yes means stop.
int mainedit_CheckMapBeforeSave(void) {
    MainEditData* d = mainedit_Data();
    int counts[9] = {};
    // The plat question comes at most once per check, for the first such object found. After No
    // the loop goes on counting without asking again.
    int asked = 0;
    terrobj_CountObjects();
    for (int slot = 0; slot < TERR_OBJECT_SLOTS; slot++) {
        const TerrObject* o = terr_GetObject(slot);
        // A slot with id 0 holds no object.
        if (!o || !o->id) continue;
        const ObjDef* def = objdef_GetObjDefByID(o->id);
        // The type is used as an index into counts, so an object without a definition or with a
        // type outside 0 to 8 is left out of the count.
        if (def && def->type >= 0 && def->type <= 8) counts[def->type]++;
        if (!asked && o->id != kPlatCarrierAllowed && o->plat != 0) {
            asked = 1;
            // The object becomes the sole selection and the camera goes to it, with a repaint
            // before the box opens, so the user sees which object is meant.
            terrobj_SelectNone();
            terrobj_SelectObject(slot);
            objpalette_FocusCamera(slot);
            Repaint();
            int answer =
                mainedit_MessageBox(d->mainWindow, text_GetTextOr(kTextPlatQuestion, "An object carries plat."),
                                    text_GetTextOr(kTextPlatCaption, "Plat"), MB_YESNO | MB_ICONEXCLAMATION);
            if (answer == IDYES) return 1;
        }
    }
    // Each kind over its limit asks separately, and the first Yes ends the check. With 513 objects
    // of kind 1 the question appears, with 512 it does not.
    for (int kind = 0; kind <= 8; kind++) {
        if (counts[kind] <= kKindLimits[kind].limit) continue;
        char count[16], message[kCountMessageSize];
        snprintf(count, sizeof count, "%d", counts[kind]);
        const char* name = text_GetTextOr(kKindLimits[kind].text, "");
        // Count and name are given twice because the text picks its arguments by position, so a
        // translation can repeat or reorder them.
        str_FormatPositional(message, sizeof message, text_GetTextOr(kTextTooMany, "%1 %2 %3 %4"), 4, count, name,
                             count, name);
        int answer = mainedit_MessageBox(d->mainWindow, message, text_GetTextOr(kTextTooManyCaption, "Objects"),
                                         MB_YESNO | MB_ICONEXCLAMATION);
        if (answer == IDYES) return 1;
    }
    return 0;
}

void mainedit_ReportDialogError(void) {
    // Reads 0 when the user simply cancelled. That case, like any failure not listed below, gives
    // no text and therefore no report.
    DWORD failure = CommDlgExtendedError();
    int textId = failure == FNERR_INVALIDFILENAME   ? kTextBadName
                 : failure == FNERR_BUFFERTOOSMALL  ? kTextBufferSmall
                 : failure == FNERR_SUBCLASSFAILURE ? kTextSubclass
                                                    : 0;
    // A warning, not an error: Cancel in an error box would end the editor over a mistyped name.
    if (textId)
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "MainEdit", "%s", text_GetTextOr(textId, "The file dialog failed."));
}

// Remembers the folder of a chosen file for the next default name and brings back the start
// folder. With null or an empty path only the second part happens.
void mainedit_RememberSavePath(const char* chosen) {
    MainEditData* d = mainedit_Data();
    if (chosen && chosen[0]) {
        // The folder the dialog ended in, with its separator.
        char folder[MAINEDIT_PATH_SIZE];
        str_SafeCopy(folder, chosen, sizeof folder);
        char* cut = nullptr;
        // The cut lies behind the last separator, so "maps/town.lxt" gives "maps/". A bare name
        // has no separator and leaves the remembered folder unchanged.
        for (char* c = folder; *c; c++)
            if (*c == '/' || *c == '\\') cut = c + 1;
        if (cut) {
            *cut = 0;
            str_SafeCopy(d->savePath, folder, sizeof d->savePath);
        }
    }
    // Runs on every path through here, since a file dialog can move the process to another folder
    // while other code uses relative paths.
    if (d->startFolder[0]) SetCurrentDirectory(d->startFolder);
}

// ---------------------------------------------------------------- new and default name

void mainedit_SetDefaultMapName(void) {
    MainEditData* d = mainedit_Data();
    char folder[MAINEDIT_PATH_SIZE];
    str_SafeCopy(folder, d->savePath, sizeof folder);
    int n = (int)strlen(folder);
    // An empty folder gets no separator: "/" alone would point to the root instead of the current
    // folder.
    if (n && folder[n - 1] != '/' && folder[n - 1] != '\\') str_SafeCopy(folder + n, "/", (int)sizeof folder - n);
    const char* name = path_GetUniqueFileName(folder, "orumap", ".lxt");
    // If no free name was found, the map path keeps its old value.
    if (name && name[0]) str_SafeCopy(d->mapPath, name, sizeof d->mapPath);
    mainedit_SetTitle(d->mainWindow, d->mapPath);
}

INT_PTR mainedit_NewMapDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    MainEditData* d = mainedit_Data();
    if (message == WM_INITDIALOG) {
        SetWindowText(dialog, text_GetTextOr(1383, "New Map"));
        SetText(dialog, 1345, 1380, "Size");
        SetText(dialog, 1346, 1381, "Width");
        SetText(dialog, 1111, 1382, "Height");
        SetText(dialog, IDOK, 0, "OK");
        SetText(dialog, IDCANCEL, 1, "Cancel");
        // Shows the default name that mainedit_NewMapCommand has put into the map path just
        // before.
        SetDlgItemText(dialog, 1002, d->mapPath);
        FillSizeCombo(GetDlgItem(dialog, 1001), terr_GetWidth());
        FillSizeCombo(GetDlgItem(dialog, 1003), terr_GetHeight());
        mainedit_CenterWindow(dialog, d->mainWindow, FALSE);
        return 1;
    }
    if (message != WM_COMMAND) return 0;
    if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return 1;
    }
    if (LOWORD(wParam) != IDOK) return 0;
    char path[MAINEDIT_PATH_SIZE] = "";
    GetDlgItemText(dialog, 1002, path, sizeof path);
    // If the map cannot be made, the message counts as handled but the dialog stays open, and the
    // path and read-only state have not been touched.
    if (!terr_NewMap(SelectedSize(dialog, 1001), SelectedSize(dialog, 1003))) return 1;
    automap_Clear();
    // Whatever extension was typed is replaced: "town.bms" becomes "town.lxt".
    WithExtension(path, ".lxt", d->mapPath, sizeof d->mapPath);
    // A new map is the editor's own to save, whatever the last one was.
    d->readOnly = 0;
    terr_SetReadOnly(0);
    mainedit_SetTitle(d->mainWindow, d->mapPath);
    EndDialog(dialog, IDOK);
    return 1;
}

void mainedit_NewMapCommand(void) {
    MainEditData* d = mainedit_Data();
    if (!mainedit_QuerySaveChanges()) return;
    // Must come before the dialog, which takes its proposed name from the map path when it opens.
    mainedit_SetDefaultMapName();
    DialogBoxParam(d->instance, MAKEINTRESOURCE(MAINEDIT_DLG_NEW), d->mainWindow, mainedit_NewMapDlgProc, 0);
}

// ---------------------------------------------------------------- open

INT_PTR mainedit_ReadOnlyDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowText(dialog, text_GetTextOr(1582, "Read-Only Map"));
        SetText(dialog, 1276, 1583, "Read-Only");
        SetText(dialog, 1277, 1584, "Check Out");
        SetText(dialog, IDCANCEL, 1, "Cancel");
        char text[MAINEDIT_PATH_SIZE + 128];
        // The dialog's parameter is the path of the file in question, handed over by
        // mainedit_OpenMapFile.
        str_SafeSprintf(text, sizeof text, text_GetTextOr(1315, "%s is read-only."), (const char*)lParam);
        SetDlgItemText(dialog, 1278, text);
        mainedit_CenterWindow(dialog, mainedit_Data()->mainWindow, FALSE);
        return 1;
    }
    // Closing the window counts as Cancel, so the open is given up.
    if (message == WM_CLOSE) {
        EndDialog(dialog, IDCANCEL);
        return 1;
    }
    if (message == WM_COMMAND) {
        int id = LOWORD(wParam);
        // The button's id becomes the result of the dialog, which tells read-only, check-out and
        // cancel apart.
        if (id == IDCANCEL || id == 1276 || id == 1277) {
            EndDialog(dialog, id);
            return 1;
        }
    }
    return 0;
}

// Opens a map source and returns 1 once it is the editor's map. Asking about unsaved changes is
// left to the callers, who must do it first.
int mainedit_OpenMapFile(const char* path) {
    MainEditData* d = mainedit_Data();
    char file[MAINEDIT_PATH_SIZE];
    // Works on a copy, so the path stays steady through the dialogs and the reader even when the
    // caller passed a pointer into the editor's own data.
    str_SafeCopy(file, path, sizeof file);
    int readOnly = 0;
    // Goes round again after each check-out and ends when the file is writable or the user settles
    // for read-only. If a check-out ran but the file is still read-only, the question returns.
    while (file_GetAttributes(file) & FILE_ATTRIBUTE_READONLY) {
        INT_PTR answer = DialogBoxParam(d->instance, MAKEINTRESOURCE(MAINEDIT_DLG_READ_ONLY), d->mainWindow,
                                        mainedit_ReadOnlyDlgProc, (LPARAM)file);
        if (answer == 1276) {
            readOnly = 1;
            break;
        }
        // A check-out through source control that ran asks the file again; anything else stops.
        if (answer != 1277 || !sourcesafe_ShowDialog(d->instance, d->mainWindow)) return 0;
    }
    // The editor's path, title and read-only state are set below this line, so a refused source
    // leaves them alone.
    if (!terr_OpenMap(file, d->startFolder)) return 0;  // the reader has said why
    automap_Clear();
    str_SafeCopy(d->mapPath, file, sizeof d->mapPath);
    d->readOnly = readOnly;
    terr_SetReadOnly(readOnly);
    mainedit_SetTitle(d->mainWindow, d->mapPath);
    renderwnd_CenterView();
    objpalette_ShowLoading();
    return 1;
}

// Returns a pointer into the preview's table, or the placeholder text for id 0 and unknown ids.
// Use it at once: the next preview read or FreePreview releases the table.
const char* mainedit_PreviewString(int id) {
    if (id != 0)
        for (int i = 0; i < fd.stringCount; i++) {
            // The lower half of the slot is the id and the upper half the offset of its text:
            // 0x000C0005 answers for id 5 with the text at byte 12.
            uint32_t slot = byteorder_GetU32(fd.strings + i * 4);
            if ((int)(slot & 0xFFFF) == id) return (const char*)fd.strings + (slot >> 16);
        }
    return text_GetTextOr(kTextNoString, "(no text)");
}

int mainedit_ReadBmsPreview(const char* sourcePath) {
    char map[MAINEDIT_PATH_SIZE];
    // The preview comes from the exported map beside the source: for "town.lxt" it is "town.bms".
    // If that does not exist, the result 0 makes the pane show its empty state.
    WithExtension(sourcePath, ".bms", map, sizeof map);
    if (!file_Exists(map)) return 0;
    void* data = nullptr;
    int length = file_ReadWholeFile(map, &data, FILE_READ_BINARY, 0);
    if (length < 0 || !data) {
        if (data) MEM_FREE(data);
        return 0;
    }
    int read = mainedit_ReadBmsPreviewBuffer(map, data, (uint32_t)length);
    // Can be freed right away, as the chunk handlers have copied what they keep.
    MEM_FREE(data);
    return read;
}

int mainedit_ReadBmsPreviewBuffer(const char* name, const void* data, uint32_t size) {
    uint32_t user = 0;
    // Only data with the user value 2 is read as a map. This is tested before the previous header
    // is cleared.
    if (!binfile_ReadUserValueBuffer(data, size, &user) || user != 2) return 0;
    // Nothing of the last selected map may show through if this one lacks a chunk.
    memset(fd.header, 0, sizeof fd.header);
    fd.headerRead = 0;
    fd.stringsBad = 0;
    static const MapChunkHandler kHeader[] = {{BINFILE_ID("HDR0"), "Header", PreviewHeaderChunk}, {0, "", nullptr}};
    static const MapChunkHandler kStrings[] = {{BINFILE_ID("STBL"), "String Table", PreviewStringChunk},
                                               {0, "", nullptr}};
    // The data is walked twice, each time with a handler for one chunk, so the header is taken
    // first wherever the chunks lie.
    if (!binfile_ReadBinFileNoPreLoadBuffer(name, data, size, kHeader, nullptr, nullptr)) return 0;
    // Drops the last map's texts between the two walks. A map without a string chunk then still
    // has a valid preview, with the placeholder in place of each text.
    if (fd.strings) MEM_FREE(fd.strings);
    fd.strings = nullptr;
    fd.stringCount = 0;
    if (!binfile_ReadBinFileNoPreLoadBuffer(name, data, size, kStrings, nullptr, nullptr)) return 0;
    // A completed walk is not enough: the header chunk must have been met and the string table
    // must have passed its check. A missing string table is no failure.
    return fd.headerRead && !fd.stringsBad;
}

// Shows what the last read left in fd when read is 1, or empties the fields when it is 0. It must
// therefore follow mainedit_ReadBmsPreview directly.
void mainedit_FillPreviewPane(HWND child, int read) {
    static const int kChecks[4] = {1330, 1331, 1332, 1333};
    SetText(child, 1334, 1319, "Options");
    if (!read) {
        SetText(child, 1329, 1320, "No map selected");
        for (int edit : {1222, 1223, 1224, 1202, 1203}) SetDlgItemText(child, edit, "");
        SetText(child, 1328, 1321, "No texts");
        for (int check : kChecks) CheckDlgButton(child, check, BST_UNCHECKED);
        return;
    }
    // Ids are read as signed 16-bit numbers, so 0xFFFF arrives as -1, matches no slot and shows
    // the placeholder.
    auto id16 = [](int at) { return (int)(int16_t)byteorder_GetU16(fd.header + at); };
    char text[MAINEDIT_PATH_SIZE + 64];
    str_SafeSprintf(text, sizeof text, text_GetTextOr(1317, "%s"), mainedit_PreviewString(id16(4)));
    SetDlgItemText(child, 1329, text);
    SetDlgItemText(child, 1222, mainedit_PreviewString(id16(6)));
    SetDlgItemText(child, 1223, mainedit_PreviewString(id16(8)));
    SetDlgItemText(child, 1224, mainedit_PreviewString(id16(10)));
    // These values lie behind the picture: 32 bits at 65548, 65552 and 65556, then 16 bits at
    // 65560 and 65562. The header buffer must reach at least to byte 65564.
    str_SafeSprintf(text, sizeof text, "%d / %d", byteorder_GetU16(fd.header + 65560),
                    byteorder_GetU16(fd.header + 65562));
    SetDlgItemText(child, 1202, text);
    str_SafeSprintf(text, sizeof text, "%d / %d", (int)byteorder_GetU32(fd.header + 65552),
                    (int)byteorder_GetU32(fd.header + 65556));
    SetDlgItemText(child, 1203, text);
    char set[32];
    snprintf(set, sizeof set, "%u", byteorder_GetU32(fd.header + 65548));
    str_SafeSprintf(text, sizeof text, text_GetTextOr(1318, "%s"), set);
    SetDlgItemText(child, 1328, text);
    uint32_t flags = byteorder_GetU32(fd.header);
    CheckDlgButton(child, 1330, (flags & 0x1) ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(child, 1332, (flags & 0x4) ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(child, 1333, (flags & 0x8) ? BST_CHECKED : BST_UNCHECKED);
    // Needs the header of this map, and must come before the button is given the bitmap.
    CreatePreviewBitmap(child);
    SendDlgItemMessage(child, 1327, BM_SETIMAGE, IMAGE_BITMAP, (LPARAM)fd.preview);
}

// Returns 0 for every message, so the Open dialog goes on with its own handling.
UINT_PTR mainedit_OpenHookProc(HWND child, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        static const int kTexts[][2] = {{1330, 808},  {1331, 1650}, {1332, 1385}, {1333, 1652},
                                        {1328, 1321}, {1485, 1653}, {1486, 1654}, {1334, 1319},
                                        {1329, 1320}, {1487, 1655}, {1483, 1656}, {1484, 1657}};
        for (const auto& t : kTexts) SetText(child, t[0], t[1], "");
        return 0;
    }
    if (message != WM_NOTIFY || !lParam) return 0;
    const NMHDR* header = (const NMHDR*)lParam;
    // The hook receives the pane made from the template; the Open dialog proper is its parent.
    // Centering and asking for the path need the parent, filling the fields needs the pane.
    HWND dialog = GetParent(child);
    // Sent when the dialog has finished arranging its controls, so it is centered with its final
    // size.
    if (header->code == CDN_INITDONE) {
        mainedit_CenterWindow(dialog ? dialog : child, mainedit_Data()->mainWindow, FALSE);
    } else if (header->code == CDN_SELCHANGE) {
        char path[MAINEDIT_PATH_SIZE];
        // Answers the size needed, or a negative number on failure. A path that does not fit the
        // buffer is not used, and the pane keeps what it showed.
        int need = CommDlg_OpenSave_GetFilePath(dialog, path, sizeof path);
        if (need <= 0 || need > (int)sizeof path) return 0;
        mainedit_FillPreviewPane(child, mainedit_ReadBmsPreview(path));
    }
    return 0;
}

void mainedit_OpenMapDialog(void) {
    MainEditData* d = mainedit_Data();
    char filter[160], folder[MAINEDIT_PATH_SIZE] = "", file[MAINEDIT_PATH_SIZE], title[MAINEDIT_PATH_SIZE] = "";
    FilterFromText(text_GetTextOr(kTextSourceFilter, "Map sources (*.lxt)|*.lxt||"), filter, sizeof filter);
    GetCurrentDirectory(sizeof folder, folder);
    // The dialog starts in the maps folder below the current one; the length left over is passed
    // so the join cannot run past the buffer.
    str_SafeCopy(folder + strlen(folder), "/maps", (int)(sizeof folder - strlen(folder)));
    str_SafeCopy(file, d->mapPath, sizeof file);
    OPENFILENAME ofn = FileDialog(filter, file, sizeof file, title, sizeof title, folder, "lxt");
    ofn.lpTemplateName = MAKEINTRESOURCE(MAINEDIT_DLG_OPEN_PREVIEW);
    ofn.lpfnHook = mainedit_OpenHookProc;
    ofn.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_ENABLETEMPLATE | OFN_ENABLEHOOK;
    const char* chosen = nullptr;
    if (GetOpenFileName(&ofn)) {
        d->fileDialogOpen = 1;
        // Stays null when the source was refused, so neither the recent files nor the remembered
        // folder take up a map that did not open.
        if (mainedit_OpenMapFile(file)) chosen = file;
        d->fileDialogOpen = 0;
        if (chosen) {
            // The menu shows the short title if the dialog gave one, otherwise the whole path.
            mainedit_AddRecentFile(title[0] ? title : file, file);
            mainedit_SaveRecentFiles();
        }
    } else {
        mainedit_ReportDialogError();
    }
    // Reached after a cancel as well, so the last preview is released either way.
    FreePreview();
    mainedit_RememberSavePath(chosen);
    renderwnd_CenterView();
}

void mainedit_OpenMapCommand(void) {
    if (!mainedit_QuerySaveChanges()) return;
    mainedit_OpenMapDialog();
}

// ---------------------------------------------------------------- export and batch

int mainedit_ExportMap(void) {
    MainEditData* d = mainedit_Data();
    char filter[160], file[MAINEDIT_PATH_SIZE], title[MAINEDIT_PATH_SIZE] = "", folder[MAINEDIT_PATH_SIZE] = "";
    FilterFromText(text_GetTextOr(kTextMapFilter, "Game maps (*.bms)|*.bms||"), filter, sizeof filter);
    // Proposes the name of the source with the map's extension: "maps/town.lxt" offers
    // "maps/town.bms".
    WithExtension(d->mapPath, ".bms", file, sizeof file);
    GetCurrentDirectory(sizeof folder, folder);
    OPENFILENAME ofn = FileDialog(filter, file, sizeof file, title, sizeof title, folder, "bms");
    // A map is exported under a new name the first time: the file need not exist.
    ofn.Flags = OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST;
    if (!GetSaveFileName(&ofn)) {
        mainedit_ReportDialogError();
        return 0;
    }
    // The name is kept before writing, so mainedit_LastExportPath tells the file last tried, also
    // when the export failed. The number goes into the warning as its place.
    ExportName(file, fd.exportPath, sizeof fd.exportPath, 1933);
    return export_WriteBms(fd.exportPath);
}

// Empty until an export has got past its dialog. The batch update does not change it.
const char* mainedit_LastExportPath(void) { return fd.exportPath; }

// Opens the chosen sources one after another in the editor itself and exports each beside its
// source. The map in work is lost by that, hence the question first.
void mainedit_BatchBmsUpdate(void) {
    MainEditData* d = mainedit_Data();
    if (!mainedit_QuerySaveChanges()) return;
    char filter[160], folder[MAINEDIT_PATH_SIZE] = "", title[MAINEDIT_PATH_SIZE] = "";
    FilterFromText(text_GetTextOr(kTextSourceFilter, "Map sources (*.lxt)|*.lxt||"), filter, sizeof filter);
    GetCurrentDirectory(sizeof folder, folder);
    str_SafeCopy(folder + strlen(folder), "/maps", (int)(sizeof folder - strlen(folder)));
    // The zeros have two uses: the dialog starts without a name, and after a single path the next
    // text reads as empty.
    auto* files = (char*)MEM_ALLOC(kBatchBuffer, MEMA_ZERO, "batchfiles");
    if (!files) return;
    OPENFILENAME ofn = FileDialog(filter, files, kBatchBuffer, title, sizeof title, folder, "lxt");
    ofn.Flags = OFN_EXPLORER | OFN_ALLOWMULTISELECT | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_NOCHANGEDIR;
    if (!GetOpenFileName(&ofn)) {
        MEM_FREE(files);
        return;
    }
    // One path: that file; several: the folder, then each name, then an empty text.
    const char* first = files;
    const char* name = first + strlen(first) + 1;
    // A second text means the first is the folder. "maps", "a.lxt", "b.lxt" and an empty text give
    // "maps/a.lxt" and "maps/b.lxt"; "maps/a.lxt" followed by an empty text is one file.
    int several = *name != 0;
    for (const char* at = several ? name : first; *at; at += strlen(at) + 1) {
        char path[MAINEDIT_PATH_SIZE];
        if (several)
            str_SafeSprintf(path, sizeof path, "%s/%s", first, at);
        else
            str_SafeCopy(path, at, sizeof path);
        str_SafeCopy(d->mapPath, path, sizeof d->mapPath);
        char shown[MAINEDIT_PATH_SIZE + 64];
        str_SafeSprintf(shown, sizeof shown, text_GetTextOr(kTextBatchTitle, "%s"), path);
        mainedit_SetTitle(d->mainWindow, shown);
        // A source that cannot be read is not exported: the map held before
        // would be written under its name.
        if (terr_OpenMap(path, nullptr)) {
            char bms[MAINEDIT_PATH_SIZE], out[MAINEDIT_PATH_SIZE];
            WithExtension(path, ".bms", bms, sizeof bms);
            ExportName(bms, out, sizeof out, 2401);
            export_WriteBms(out);
        } else {
            REPORT_CAPTION(ERROR_LEVEL_WARNING, "mainedit", "%s is not exported: %s", path, terrlxt_GetFailure());
        }
        if (!several) break;
    }
    MEM_FREE(files);
    // The last source is still loaded at this point. Replacing it with an empty map under a fresh
    // name keeps a later Save from writing to that source.
    mainedit_SetDefaultMapName();
    terr_NewMap(64, 64);
    d->readOnly = 0;
    terr_SetReadOnly(0);
    char named[MAINEDIT_PATH_SIZE];
    // WithExtension copies its path into the output first, so the map path cannot be both at once.
    str_SafeCopy(named, d->mapPath, sizeof named);
    WithExtension(named, ".lxt", d->mapPath, sizeof d->mapPath);
    mainedit_SetTitle(d->mainWindow, d->mapPath);
}

// ---------------------------------------------------------------- resize

INT_PTR mainedit_ResizeMapDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    MainEditData* d = mainedit_Data();
    if (message == WM_INITDIALOG) {
        // Filling in the controls sends the same change messages as typing; the guard keeps the
        // handlers below out until everything is set.
        fd.guard = 1;
        SetWindowText(dialog, text_GetTextOr(1662, "Resize Map"));
        SetText(dialog, IDOK, 0, "OK");
        SetText(dialog, IDCANCEL, 1, "Cancel");
        SetText(dialog, 1345, 1380, "Size");
        SetText(dialog, 1346, 1381, "Width");
        SetText(dialog, 1111, 1382, "Height");
        SetText(dialog, 1336, 1663, "Preserve height at edges");
        SetText(dialog, 1337, 1665, "Set boundaries automatically");
        SetText(dialog, 1496, 1664, "Default height");
        // Three characters are enough for the largest side, 256.
        for (int combo : {1001, 1003}) SendDlgItemMessage(dialog, combo, CB_LIMITTEXT, 3, 0);
        FillSizeCombo(GetDlgItem(dialog, 1001), terr_GetWidth());
        FillSizeCombo(GetDlgItem(dialog, 1003), terr_GetHeight());
        SendDlgItemMessage(dialog, 1200, EM_LIMITTEXT, 3, 0);
        SetDlgItemText(dialog, 1200, "64");
        SendDlgItemMessage(dialog, 1338, UDM_SETBUDDY, (WPARAM)GetDlgItem(dialog, 1200), 0);
        // The upper bound comes first in the packed value: the arrows run from 0 to 255, the same
        // range that OK accepts.
        SendDlgItemMessage(dialog, 1338, UDM_SETRANGE, 0, MAKELPARAM(255, 0));
        SendDlgItemMessage(dialog, 1338, UDM_SETPOS, 0, MAKELPARAM(64, 0));
        mainedit_CenterWindow(dialog, d->mainWindow, FALSE);
        fd.guard = 0;
        return 1;
    }
    if (message != WM_COMMAND) return 0;
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    // Covers typing and pasting alike: whatever comes after the first non-digit is dropped as soon
    // as the field changes.
    if (!fd.guard && id == 1200 && code == EN_CHANGE) {
        KeepDigits(dialog, 1200, 1);
        return 1;
    }
    if (!fd.guard && (id == 1001 || id == 1003) && code == CBN_EDITCHANGE) {
        KeepDigits(dialog, id, 0);
        return 1;
    }
    if (id == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return 1;
    }
    if (id != IDOK) return 0;
    // All three numbers are read before any check; a field that holds no number gives -1 and is
    // caught below.
    const int width = TypedNumber(dialog, 1001), height = TypedNumber(dialog, 1003), fill = TypedNumber(dialog, 1200);
    struct Check {
        bool bad;
        int text, caption;
    };
    // Tested in the order width, height, fill, and the first bad one is reported with its own
    // text. A width of 100 brings text 1893 and leaves the dialog open for another try.
    const Check checks[3] = {
        {!SizeAllowed(width), 1893, 1894}, {!SizeAllowed(height), 1895, 1896}, {fill < 0 || fill > 255, 1897, 1898}};
    for (const Check& c : checks)
        if (c.bad) {
            mainedit_MessageBox(dialog, text_GetTextOr(c.text, "Out of range"), text_GetTextOr(c.caption, ""),
                                MB_OK | MB_ICONEXCLAMATION);
            return 1;
        }
    terr_ResizeMap(width, height, fill, IsDlgButtonChecked(dialog, 1336) ? 1 : 0,
                   IsDlgButtonChecked(dialog, 1337) ? 1 : 0);
    EndDialog(dialog, IDOK);
    return 1;
}

void mainedit_ResizeMapCommand(void) {
    MainEditData* d = mainedit_Data();
    // Asked before the dialog because the resize changes the map in place.
    if (!mainedit_QuerySaveChanges()) return;
    DialogBoxParam(d->instance, MAKEINTRESOURCE(MAINEDIT_DLG_RESIZE), d->mainWindow, mainedit_ResizeMapDlgProc, 0);
}

// ---------------------------------------------------------------- recent files

void mainedit_AddRecentFile(const char* name, const char* path) {
    // Runs from the last place down, so each entry is copied before it is overwritten. The oldest
    // one drops out and place 0 becomes free for the new file.
    for (int i = MAINEDIT_RECENT_FILES - 1; i > 0; i--) {
        memcpy(fd.recentName[i], fd.recentName[i - 1], MAINEDIT_PATH_SIZE);
        memcpy(fd.recentPath[i], fd.recentPath[i - 1], MAINEDIT_PATH_SIZE);
    }
    str_SafeCopy(fd.recentName[0], name ? name : "", MAINEDIT_PATH_SIZE);
    str_SafeCopy(fd.recentPath[0], path ? path : "", MAINEDIT_PATH_SIZE);
    // Updates the menu only; writing the list to the registry is a separate call.
    mainedit_InsertRecentFiles();
}

void mainedit_InsertRecentFiles(void) {
    HMENU menu = mainedit_Data()->menu;
    if (!menu) return;
    // Takes out the old entries first so the list can be built again without doubles. The range
    // counts on the separator's id coming after those of the files.
    for (int id = MAINEDIT_RECENT_FIRST; id <= MAINEDIT_RECENT_SEPARATOR; id++)
        DeleteMenu(menu, (UINT)id, MF_BYCOMMAND);
    // Each entry goes in directly before Exit, so they end up in list order with the newest on
    // top. Unused places are skipped.
    for (int i = 0; i < MAINEDIT_RECENT_FILES; i++)
        if (fd.recentName[i][0])
            InsertMenu(menu, ID_EXIT, MF_BYCOMMAND | MF_STRING, (UINT_PTR)(MAINEDIT_RECENT_FIRST + i),
                       fd.recentName[i]);
    // Added last, so it stands between the files and Exit, and only when there is a file to
    // separate.
    if (fd.recentName[0][0])
        InsertMenu(menu, ID_EXIT, MF_BYCOMMAND | MF_SEPARATOR, (UINT_PTR)MAINEDIT_RECENT_SEPARATOR, nullptr);
}

void mainedit_SaveRecentFiles(void) {
    for (int i = 0; i < MAINEDIT_RECENT_FILES; i++) {
        char key[32];
        // The registry names count from 1 while the list counts from 0: "RecentFile1" belongs to
        // place 0. Loading uses the same names, so both must change together.
        snprintf(key, sizeof key, "RecentFile%i", i + 1);
        registry_WriteString(key, fd.recentName[i]);
        snprintf(key, sizeof key, "RecentPath%i", i + 1);
        registry_WriteString(key, fd.recentPath[i]);
    }
}

void mainedit_LoadRecentFiles(void) {
    for (int i = 0; i < MAINEDIT_RECENT_FILES; i++) {
        char key[32];
        snprintf(key, sizeof key, "RecentFile%i", i + 1);
        // A value that is missing gives an empty entry, which the menu leaves out. Each text is
        // copied into the list before the next one is read.
        str_SafeCopy(fd.recentName[i], registry_ValueExists(key) ? registry_ReadString(key) : "", MAINEDIT_PATH_SIZE);
        snprintf(key, sizeof key, "RecentPath%i", i + 1);
        str_SafeCopy(fd.recentPath[i], registry_ValueExists(key) ? registry_ReadString(key) : "", MAINEDIT_PATH_SIZE);
    }
    mainedit_InsertRecentFiles();
}

// Returns the path when path is not 0, otherwise the shown name; an index outside the list gives
// an empty text. The pointer leads into the list, so its content changes when a file is added.
const char* mainedit_GetRecentFile(int index, int path) {
    if (index < 0 || index >= MAINEDIT_RECENT_FILES) return "";
    return path ? fd.recentPath[index] : fd.recentName[index];
}

void mainedit_OpenRecentFile(int index) {
    // An index outside the list or an unused place does nothing, and the user is not asked about
    // unsaved changes for it.
    if (index < 0 || index >= MAINEDIT_RECENT_FILES || !fd.recentPath[index][0]) return;
    if (!mainedit_QuerySaveChanges()) return;
    // The order of the list stays as it is, since nothing is added to it here.
    mainedit_OpenMapFile(fd.recentPath[index]);
}

const char* mainedit_GetMapPath(void) { return mainedit_Data()->mapPath; }

// The file commands of the command table; 1 when the command was one of them.
int mainedit_OnFileCommand(int id) {
    // While a map is loading, any id counts as handled, also those that are not listed below, so
    // the caller does not act on it either.
    if (terrlxt_IsLoading()) return 1;  // commands wait until the map is open
    switch (id) {
    case ID_FILE_NEW: mainedit_NewMapCommand(); return 1;
    case ID_FILE_OPEN: mainedit_OpenMapCommand(); return 1;
    case ID_FILE_SAVE: mainedit_SaveMap(); return 1;
    case ID_FILE_SAVEAS: mainedit_SaveMapAsCommand(); return 1;
    case ID_EXPORT_MAP: mainedit_ExportMap(); return 1;
    case ID_BATCH_BMS: mainedit_BatchBmsUpdate(); return 1;
    case ID_RESIZE_MAP: mainedit_ResizeMapCommand(); return 1;
    default: break;
    }
    // The ids of the recent files follow each other, so the distance from the first one is the
    // place in the list: the first id plus 2 opens place 2.
    if (id >= MAINEDIT_RECENT_FIRST && id < MAINEDIT_RECENT_FIRST + MAINEDIT_RECENT_FILES) {
        mainedit_OpenRecentFile(id - MAINEDIT_RECENT_FIRST);
        return 1;
    }
    return 0;
}
