// What the dialogs of the map's tables share (see tabledlg.h).
#include "editor/tabledlg.h"

#include <cstdio>
#include <cstring>

#include "platform/win32/winmsgbox.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "shared/core/textformat.h"

namespace {

// Keeps the host window, the message box function and the change counter that the table dialogs
// share, with the helpers they build on. After tabledlg_SetHost, boxes and centring find their
// owner through tabledlg_MainWindow, which gives null once that window no longer exists. For the
// file lists, tabledlg_FileListMessage turns a double-click or Delete into calls through the
// TableDlgFileList function pointers, then has tabledlg_FillFileList rebuild the rows, so that row
// numbers match entry indexes again.
enum : int { kTextName = 1632, kTextFile = 1633, kTextNewEntry = 221 };
constexpr int kNameWidth = 120, kFileWidth = 305;

struct TableDlgData {
    HWND mainWindow;
    TableDlgBoxFn box;
    int changes;
};
TableDlgData td;

}  // namespace

void tabledlg_SetHost(HWND mainWindow, TableDlgBoxFn box) {
    td.mainWindow = mainWindow;
    td.box = box;
}

HWND tabledlg_MainWindow(void) { return td.mainWindow && IsWindow(td.mainWindow) ? td.mainWindow : nullptr; }

int tabledlg_MessageBoxText(const char* text, int captionId, UINT type) {
    const char* caption = text_GetTextOr(captionId, "");
    HWND owner = tabledlg_MainWindow();
    return td.box ? td.box(owner, text, caption, type) : MessageBox(owner, text, caption, type);
}

int tabledlg_MessageBox(int textId, int captionId, UINT type) {
    return tabledlg_MessageBoxText(text_GetTextOr(textId, ""), captionId, type);
}

void tabledlg_CenterOver(HWND window, HWND over, BOOL repaint) {
    RECT w, o;
    if (!window || !GetWindowRect(window, &w)) return;
    if (!over || !GetWindowRect(over, &o)) o = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    int width = (int)(w.right - w.left), height = (int)(w.bottom - w.top);
    // Half the other window's width minus half of this one's: over a window from 100 to 900, a 300
    // pixel wide dialog gets x = 100 + 400 - 150 = 350.
    int x = (int)o.left + (int)(o.right - o.left) / 2 - width / 2;
    int y = (int)o.top + (int)(o.bottom - o.top) / 2 - height / 2;
    MoveWindow(window, x, y, width, height, repaint);
}

void tabledlg_Center(HWND window) { tabledlg_CenterOver(window, tabledlg_MainWindow(), FALSE); }

void tabledlg_SetText(HWND dialog, int control, int textId) {
    const char* text = text_GetTextOr(textId, nullptr);
    if (!text || !*text) return;
    if (control == 0)
        SetWindowText(dialog, text);
    else
        SetDlgItemText(dialog, control, text);
}

void tabledlg_SetupListView(HWND list) {
    SendMessage(list, LVM_DELETEALLITEMS, 0, 0);
    // Column 0 is deleted until the message fails; the remaining columns move down after each
    // deletion.
    while (SendMessage(list, LVM_DELETECOLUMN, 0, 0)) {}
    const int texts[2] = {kTextName, kTextFile}, widths[2] = {kNameWidth, kFileWidth};
    for (int c = 0; c < 2; c++) {
        char header[128];
        str_SafeCopy(header, text_GetTextOr(texts[c], ""), sizeof header);
        LVCOLUMN column{};
        column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        column.fmt = 0;  // left-aligned
        column.cx = widths[c];
        column.pszText = header;
        column.iSubItem = c;
        SendMessage(list, LVM_INSERTCOLUMN, (WPARAM)c, (LPARAM)&column);
    }
    const DWORD styles = LVS_EX_GRIDLINES | LVS_EX_HEADERDRAGDROP | LVS_EX_FULLROWSELECT;
    // The first styles argument is the mask of bits to change, so other extended styles keep their
    // state.
    SendMessage(list, LVM_SETEXTENDEDLISTVIEWSTYLE, styles, styles);
}

void tabledlg_AddRow(HWND list, const char* first, const char* second, LPARAM data) {
    LVITEM item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = (int)SendMessage(list, LVM_GETITEMCOUNT, 0, 0);
    item.pszText = (char*)first;
    item.lParam = data;
    // The second column's text can be set only once the row exists, and it goes to the row number
    // the list returned.
    int row = (int)SendMessage(list, LVM_INSERTITEM, 0, (LPARAM)&item);
    if (row < 0) return;
    LVITEM sub{};
    sub.iSubItem = 1;
    sub.pszText = (char*)second;
    SendMessage(list, LVM_SETITEMTEXT, (WPARAM)row, (LPARAM)&sub);
}

void tabledlg_NewEntryText(char* text, int size) {
    snprintf(text, (size_t)(size > 0 ? size : 0), "<< %s >>", text_GetTextOr(kTextNewEntry, ""));
}

int tabledlg_SelectedRow(HWND list) {
    // The mark is checked against the row count, so callers get a row that exists or -1.
    int row = (int)SendMessage(list, LVM_GETSELECTIONMARK, 0, 0);
    return row >= 0 && row < (int)SendMessage(list, LVM_GETITEMCOUNT, 0, 0) ? row : -1;
}

// The row is recognised by its text, not by its data, so the list must be filled with the text
// tabledlg_NewEntryText makes.
int tabledlg_IsNewEntryRow(HWND list, int row) {
    char text[256] = "", placeholder[256];
    LVITEM item{};
    item.iSubItem = 0;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    SendMessage(list, LVM_GETITEMTEXT, (WPARAM)row, (LPARAM)&item);
    tabledlg_NewEntryText(placeholder, sizeof placeholder);
    return strcmp(text, placeholder) == 0;
}

void tabledlg_FormatText(char* out, int size, int textId, const char* signature, const char* string, int number) {
    const char* text = text_GetTextOr(textId, "");
    if (textformat_Matches(text, signature))
        str_FormatDataText(out, size, text, string, number);
    else
        str_SafeCopy(out, text, size);
}

int tabledlg_AddTreeImage(HIMAGELIST images, int bitmap, COLORREF plain, int* missing) {
    char path[64];
    snprintf(path, sizeof path, "editor/bitmap%d.bmp", bitmap);
    auto picture = (HBITMAP)LoadImage(nullptr, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
    if (!picture) {
        if (missing) ++*missing;
        BITMAPINFO info{};
        // The negative height makes the rows run top-down; at 32 bits a pixel there is no row
        // padding, so the picture is exactly 256 values.
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), 16, -16, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        picture = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (picture && bits) {
            auto* p = (uint32_t*)bits;
            // A COLORREF holds red in its low byte, a 32-bit DIB pixel holds blue there. RGB(255,
            // 128, 0) is 0x0080FF as a COLORREF and becomes 0xFF8000 here.
            uint32_t rgb = ((uint32_t)GetRValue(plain) << 16) | ((uint32_t)GetGValue(plain) << 8) | GetBValue(plain);
            for (int i = 0; i < 256; i++) p[i] = rgb;
        }
    }
    if (!picture) return 0;
    int at = ImageList_Add(images, picture, nullptr);
    // The image list has copied the picture, so the bitmap is still ours to delete, whether or not
    // adding it worked.
    DeleteObject(picture);
    return at < 0 ? 0 : at;
}

void tabledlg_NoteChange(void) { td.changes++; }
int tabledlg_GetChangeCount(void) { return td.changes; }

void tabledlg_Blank(char* text) {
    for (char* c = text; c && *c; c++)
        if (*c == '\t' || *c == '\r' || *c == '\n') *c = ' ';
}

namespace {
enum : int { kTextPickRow = 1635, kTextPickCaption = 234, kTextNewRow = 1636, kTextNewRowCaption = 1634 };

void CloseFileList(HWND dialog, const TableDlgFileList& table) {
    *table.listDialog = nullptr;
    EndDialog(dialog, 0);
}
}  // namespace

void tabledlg_FillFileList(HWND dialog, const TableDlgFileList& table) {
    HWND list = GetDlgItem(dialog, table.listView);
    SendMessage(list, LVM_DELETEALLITEMS, 0, 0);
    SendMessage(list, LVM_SETITEMCOUNT, (WPARAM)table.capacity, 0);
    int count = table.count();
    for (int i = 0; i < count; i++) {
        int id = 0;
        const char *name = "", *file = "";
        table.entry(i, &id, &name, &file);
        char first[512];
        // Without a file the row shows the id instead of the name: id 7 gives "   7 - <<< ... >>>"
        // around the text noFileText.
        if (file[0])
            str_SafeCopy(first, name, sizeof first);
        else
            snprintf(first, sizeof first, "%4i - <<< %s >>>", id, text_GetTextOr(table.noFileText, ""));
        // The row's position is the entry index, which editing uses; its data is the id, which
        // Delete uses.
        tabledlg_AddRow(list, first, file, id);
    }
    if (table.newRowWhenFull || count < table.capacity) {
        char placeholder[128];
        tabledlg_NewEntryText(placeholder, sizeof placeholder);
        tabledlg_AddRow(list, placeholder, text_GetTextOr(table.newFileText, ""), 0);
    }
    SetFocus(dialog);
}

int tabledlg_FileListMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, const TableDlgFileList& table) {
    HWND list = GetDlgItem(dialog, table.listView);
    if (message == WM_NOTIFY) {
        auto* note = (const NMHDR*)lParam;
        if (!note || note->idFrom != (UINT_PTR)table.listView || note->code != NM_DBLCLK) return 0;
        int row = tabledlg_SelectedRow(list);
        if (row < 0) return 1;
        if (tabledlg_IsNewEntryRow(list, row)) {
            int id = table.addEmpty();
            // This relies on addEmpty appending: the new entry is edited as the last one. A
            // nonzero edit result means cancelled and removes it again by id; id 0 opens no
            // dialog.
            if (id && table.edit(table.count() - 1, dialog)) table.removeById(id);
        } else if (row < table.count()) {
            table.edit(row, dialog);
        }
        // The rows are rebuilt after a cancelled edit too, which also brings back the placeholder
        // row if there is room.
        tabledlg_FillFileList(dialog, table);
        return 1;
    }
    if (message == WM_CLOSE) {
        CloseFileList(dialog, table);
        return 1;
    }
    if (message != WM_COMMAND) return 0;
    int command = LOWORD(wParam);
    if (command == IDOK || command == IDCANCEL) {
        CloseFileList(dialog, table);
        return 1;
    }
    if (command != table.deleteButton) return 0;
    int row = tabledlg_SelectedRow(list);
    if (row < 0) {
        tabledlg_MessageBox(kTextPickRow, kTextPickCaption, MB_ICONEXCLAMATION);
    } else if (tabledlg_IsNewEntryRow(list, row)) {
        tabledlg_MessageBox(kTextNewRow, kTextNewRowCaption, MB_ICONEXCLAMATION);
    } else {
        LVITEM item{};
        item.mask = LVIF_PARAM;
        item.iItem = row;
        // The id has to be read from the row before removal, since removeById takes an id and not
        // a row number.
        SendMessage(list, LVM_GETITEM, 0, (LPARAM)&item);
        table.removeById((int)item.lParam);
        tabledlg_FillFileList(dialog, table);
    }
    return 1;
}
