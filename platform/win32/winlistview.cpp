// Report list views: columns and rows in a record on the window. Row texts
// are kept per column; an index outside the rows or columns answers the
// error value and changes nothing.
#include "platform/win32/winlistview.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/windlg.h"

namespace {

// Holds a column's header data only. The place it is shown at is kept apart in ListView's order,
// so dragging a header moves neither the columns nor the row texts.
struct Column {
    std::string text;
    int width = 50, fmt = 0;
};

// The size of texts is the number of columns, but at least 1, so a row has its item text even
// while the list has no columns. Inserting and deleting columns keep that size, and the messages
// that take an iSubItem check it against the same figure before indexing.
struct Row {
    std::vector<std::string> texts;  // one per column, the item's own first
    LPARAM param = 0;
    int image = 0;
    UINT state = 0;
};

struct ListView {
    std::vector<Column> columns;
    // Maps a shown place to a column index and holds each index once: {2, 0, 1} shows column 2
    // first. Inserting or deleting a column must renumber it.
    std::vector<int> order;
    std::vector<Row> rows;
    DWORD exStyle = 0;
    // A row index, or -1 for no mark. Inserting and deleting rows shift it so that it stays with
    // its row.
    int mark = -1;
    // Only remembered and reported back; it does not change the number of rows.
    int reserved = 0;
};

// Owns the records. Each sits behind a unique_ptr, so its address holds when the vector grows; the
// window's user data points straight at it.
struct WinListView {
    std::vector<std::unique_ptr<ListView>> lists;
};

WinListView& winlistview() {
    static WinListView state;
    return state;
}

// The class is checked before the cast because the user data of another kind of window is no
// ListView. The answer is null for a dead window too, which the user actions below rely on to
// notice that a handler closed the list.
ListView* winlistview_Get(HWND hwnd) {
    if (!IsWindow(hwnd) || strcmp(GetWindowClassName(hwnd), WC_LISTVIEW) != 0) return nullptr;
    return (ListView*)GetWindowUserData(hwnd);
}

// Cuts the text to size - 1 characters and ends it with a zero: "Hello" into a buffer of 4 gives
// "Hel". With no buffer or no room nothing is written.
void winlistview_Copy(const std::string& text, char* out, int size) {
    if (!out || size <= 0) return;
    size_t n = std::min(text.size(), (size_t)size - 1);
    memcpy(out, text.data(), n);
    out[n] = 0;
}

// Sets a row's state bits, telling the parent when a user did it.
void winlistview_SetState(HWND hwnd, ListView* l, int i, UINT state, UINT mask, bool notify) {
    UINT old = l->rows[i].state;
    // Only bits in mask change: old 0x1 with state 0x2 and mask 0x2 gives 0x3. When nothing
    // changes the function leaves early, so selecting a selected row again sends no notification.
    UINT now = (old & ~mask) | (state & mask);
    if (now == old) return;
    // A single-selection list keeps one selected row.
    if ((now & LVIS_SELECTED) && (GetWindowStyle(hwnd) & LVS_SINGLESEL))
        for (int k = 0; k < (int)l->rows.size(); k++)
            if (k != i && (l->rows[k].state & LVIS_SELECTED))
                winlistview_SetState(hwnd, l, k, 0, LVIS_SELECTED, notify);
    // The other rows were cleared first, so a parent that is notified hears of the deselected row
    // before the newly selected one.
    l->rows[i].state = now;
    windlg_ControlChanged(hwnd);
    // Changes made by message pass false here, so a parent that sets states from its own handler
    // is not called back for them.
    if (!notify) return;
    NMLISTVIEW note{};
    note.iItem = i;
    note.uNewState = now;
    note.uOldState = old;
    note.uChanged = LVIF_STATE;
    note.lParam = l->rows[i].param;
    winctl_Notify(hwnd, LVN_ITEMCHANGED, &note.hdr);
}

LRESULT winlistview_Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WinListView& w = winlistview();
    // The record is made with the window and hung on its user data, where the later messages find
    // it.
    if (message == WM_CREATE) {
        w.lists.push_back(std::make_unique<ListView>());
        SetWindowUserData(hwnd, w.lists.back().get());
        return 0;
    }
    auto* l = (ListView*)GetWindowUserData(hwnd);
    if (message == WM_DESTROY) {
        // The pointer is cleared before the record is freed, so a later lookup finds null instead
        // of freed memory.
        SetWindowUserData(hwnd, nullptr);
        for (auto it = w.lists.begin(); it != w.lists.end(); ++it)
            if (it->get() == l) {
                w.lists.erase(it);
                break;
            }
        return 0;
    }
    // With no record attached, before WM_CREATE or after WM_DESTROY, there is nothing to work on.
    if (!l) return DefWindowProc(hwnd, message, wParam, lParam);
    int count = (int)l->rows.size();
    // Going through intptr_t keeps a negative index negative: -1 means all rows to
    // LVM_SETITEMSTATE and "from the start" to LVM_GETNEXTITEM.
    int index = (int)(intptr_t)wParam;
    // lParam is read as an item and as a column alike. Only the cases whose message carries that
    // structure may follow the pointer.
    auto* item = (LVITEM*)lParam;
    auto* column = (LVCOLUMN*)lParam;
    int columns = (int)l->columns.size();
    switch (message) {
    case LVM_GETITEMCOUNT: return count;
    case LVM_SETITEMCOUNT: l->reserved = std::max(0, index); return TRUE;
    case LVM_INSERTITEM: {
        if (!item || item->iSubItem != 0) return -1;
        // An index past the end appends and a negative one goes to the front: with 3 rows, iItem
        // 99 gives 3. The place really used is returned.
        int at = std::clamp(item->iItem, 0, count);
        Row row;
        row.texts.resize(std::max(1, columns));
        // LPSTR_TEXTCALLBACK is a marker and not an address of text, so it must not be read as a
        // string; the text then stays empty.
        if ((item->mask & LVIF_TEXT) && item->pszText && item->pszText != LPSTR_TEXTCALLBACK)
            row.texts[0] = item->pszText;
        if (item->mask & LVIF_PARAM) row.param = item->lParam;
        if (item->mask & LVIF_IMAGE) row.image = item->iImage;
        if (item->mask & LVIF_STATE) row.state = item->state & item->stateMask;
        l->rows.insert(l->rows.begin() + at, std::move(row));
        // A mark at or after the new row moves along with its row: mark 2 becomes 3 after an
        // insert at 1. A mark of -1 stays, as at is not below 0.
        if (l->mark >= at) l->mark++;
        windlg_ControlChanged(hwnd);
        return at;
    }
    case LVM_SETITEM:
    case LVM_GETITEM: {
        if (!item || item->iItem < 0 || item->iItem >= count || item->iSubItem < 0 ||
            item->iSubItem >= std::max(1, columns))
            return FALSE;
        Row& row = l->rows[item->iItem];
        // The mask says which fields to fill in; the others in the caller's structure stay as they
        // are.
        if (message == LVM_GETITEM) {
            if (item->mask & LVIF_TEXT) winlistview_Copy(row.texts[item->iSubItem], item->pszText, item->cchTextMax);
            if (item->mask & LVIF_PARAM) item->lParam = row.param;
            if (item->mask & LVIF_IMAGE) item->iImage = row.image;
            if (item->mask & LVIF_STATE) item->state = row.state & item->stateMask;
            return TRUE;
        }
        if ((item->mask & LVIF_TEXT) && item->pszText && item->pszText != LPSTR_TEXTCALLBACK)
            row.texts[item->iSubItem] = item->pszText;
        if (item->mask & LVIF_PARAM) row.param = item->lParam;
        if (item->mask & LVIF_IMAGE) row.image = item->iImage;
        if (item->mask & LVIF_STATE) winlistview_SetState(hwnd, l, item->iItem, item->state, item->stateMask, false);
        windlg_ControlChanged(hwnd);
        return TRUE;
    }
    case LVM_SETITEMTEXT:
    case LVM_GETITEMTEXT:
        if (!item || index < 0 || index >= count || item->iSubItem < 0 || item->iSubItem >= std::max(1, columns))
            return message == LVM_GETITEMTEXT ? 0 : FALSE;
        if (message == LVM_GETITEMTEXT) {
            winlistview_Copy(l->rows[index].texts[item->iSubItem], item->pszText, item->cchTextMax);
            // Counts what was copied and not the stored text, so a cut text answers its cut
            // length.
            return item->pszText && item->cchTextMax > 0 ? (LRESULT)strlen(item->pszText) : 0;
        }
        l->rows[index].texts[item->iSubItem] =
            item->pszText && item->pszText != LPSTR_TEXTCALLBACK ? item->pszText : "";
        windlg_ControlChanged(hwnd);
        return TRUE;
    case LVM_DELETEITEM:
        if (index < 0 || index >= count) return FALSE;
        l->rows.erase(l->rows.begin() + index);
        // The order of the two tests does no harm, since -1 is not above a valid index. Deleting
        // row 2 turns mark 4 into 3 and mark 2 into -1.
        if (l->mark == index) l->mark = -1;
        if (l->mark > index) l->mark--;
        windlg_ControlChanged(hwnd);
        return TRUE;
    case LVM_DELETEALLITEMS:
        l->rows.clear();
        l->mark = -1;
        windlg_ControlChanged(hwnd);
        return TRUE;
    case LVM_GETNEXTITEM:
        for (int i = std::max(0, index + 1); i < count; i++) {
            // The LVNI bits have the same values as the LVIS bits, so they compare directly with
            // the row state. A row must have all the wanted bits; with none wanted, the next row
            // after index matches.
            UINT want = (UINT)LOWORD((uintptr_t)lParam) & (LVNI_SELECTED | LVNI_FOCUSED);
            if ((l->rows[i].state & want) == want) return i;
        }
        return -1;
    case LVM_SETITEMSTATE: {
        if (!item) return FALSE;
        if (index == -1) {
            // In a single-selection list, selecting all rows this way leaves only the last one
            // selected, as each row clears the one before.
            for (int i = 0; i < count; i++) winlistview_SetState(hwnd, l, i, item->state, item->stateMask, false);
            return TRUE;
        }
        if (index < 0 || index >= count) return FALSE;
        winlistview_SetState(hwnd, l, index, item->state, item->stateMask, false);
        return TRUE;
    }
    case LVM_GETITEMSTATE: return index < 0 || index >= count ? 0 : (LRESULT)(l->rows[index].state & (UINT)lParam);
    case LVM_GETSELECTEDCOUNT: {
        int n = 0;
        for (const Row& r : l->rows) n += (r.state & LVIS_SELECTED) != 0;
        return n;
    }
    case LVM_GETSELECTIONMARK: return l->mark;
    case LVM_SETSELECTIONMARK: {
        int old = l->mark;
        // -1 is accepted and clears the mark. An index outside the rows changes nothing.
        if ((int)lParam < -1 || (int)lParam >= count) return -1;
        l->mark = (int)lParam;
        return old;
    }
    // Only says whether the row exists; no scroll position is kept.
    case LVM_ENSUREVISIBLE: return index >= 0 && index < count;
    case LVM_INSERTCOLUMN: {
        if (!column) return -1;
        int at = std::clamp(index, 0, columns);
        Column c;
        if ((column->mask & LVCF_TEXT) && column->pszText) c.text = column->pszText;
        if (column->mask & LVCF_WIDTH) c.width = column->cx;
        if (column->mask & LVCF_FMT) c.fmt = column->fmt;
        l->columns.insert(l->columns.begin() + at, c);
        // Indices at or after the new column are renumbered before it goes in, or two entries
        // would name the same column. Inserting at 1 turns {1, 0} into {2, 0} and then {2, 1, 0}.
        for (int& o : l->order)
            if (o >= at) o++;
        l->order.insert(l->order.begin() + std::min(at, (int)l->order.size()), at);
        // Every row gets a text for the new column (the first column is the item's own).
        for (Row& r : l->rows) {
            // columns is the count before the insert. With 0, each row already holds its one text,
            // which becomes the text of this first column.
            if (columns == 0) continue;
            r.texts.insert(r.texts.begin() + at, std::string());
        }
        windlg_ControlChanged(hwnd);
        return at;
    }
    case LVM_DELETECOLUMN:
        if (index < 0 || index >= columns) return FALSE;
        l->columns.erase(l->columns.begin() + index);
        // The deleted index is taken out first, then the higher ones close the gap: deleting
        // column 1 turns {2, 0, 1} into {2, 0} and then {1, 0}.
        l->order.erase(std::remove(l->order.begin(), l->order.end(), index), l->order.end());
        for (int& o : l->order)
            if (o > index) o--;
        // The last text of a row is kept when its last column goes, so the row still has its item
        // text.
        for (Row& r : l->rows)
            if (r.texts.size() > 1) r.texts.erase(r.texts.begin() + index);
        windlg_ControlChanged(hwnd);
        return TRUE;
    case LVM_GETCOLUMN:
    case LVM_SETCOLUMN:
        if (!column || index < 0 || index >= columns) return FALSE;
        if (message == LVM_GETCOLUMN) {
            if (column->mask & LVCF_TEXT) winlistview_Copy(l->columns[index].text, column->pszText, column->cchTextMax);
            if (column->mask & LVCF_WIDTH) column->cx = l->columns[index].width;
            if (column->mask & LVCF_FMT) column->fmt = l->columns[index].fmt;
            return TRUE;
        }
        if ((column->mask & LVCF_TEXT) && column->pszText) l->columns[index].text = column->pszText;
        if (column->mask & LVCF_WIDTH) l->columns[index].width = column->cx;
        if (column->mask & LVCF_FMT) l->columns[index].fmt = column->fmt;
        windlg_ControlChanged(hwnd);
        return TRUE;
    case LVM_GETCOLUMNWIDTH: return index < 0 || index >= columns ? 0 : l->columns[index].width;
    case LVM_SETCOLUMNWIDTH:
        if (index < 0 || index >= columns) return FALSE;
        // The low word is read as a signed 16-bit number, so 0xFFFF is stored as -1.
        l->columns[index].width = (int)(int16_t)LOWORD((uintptr_t)lParam);
        windlg_ControlChanged(hwnd);
        return TRUE;
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
        DWORD old = l->exStyle;
        // A mask of 0 means that all bits are replaced. With exStyle 0x1 and lParam 0x20, mask
        // 0x20 gives 0x21, while mask 0 gives 0x20.
        DWORD mask = wParam ? (DWORD)wParam : ~0u;
        l->exStyle = (l->exStyle & ~mask) | ((DWORD)lParam & mask);
        windlg_ControlChanged(hwnd);
        return old;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE: return l->exStyle;
    case WM_SETREDRAW: windlg_SetRedraw(hwnd, (BOOL)wParam); return 0;
    case WM_KEYDOWN: {
        // Finds the first selected row, or -1. With none selected, Down goes to row 0 and Up to
        // -2, which the range test below drops, as it does for other keys and for an empty list.
        int at = -1;
        for (int i = 0; i < count; i++)
            if (l->rows[i].state & LVIS_SELECTED) at = at < 0 ? i : at;
        int to = wParam == VK_DOWN ? at + 1 : wParam == VK_UP ? at - 1 : -2;
        if (wParam == VK_HOME) to = 0;
        if (wParam == VK_END) to = count - 1;
        if (to >= 0 && to < count) winlistview_UserClick(hwnd, to);
        return 0;
    }
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

}  // namespace

// Must run before the first list view is created, since windows are created by class name.
void winlistview_RegisterClasses(void) {
    WNDCLASSEX wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = winlistview_Proc;
    wc.lpszClassName = WC_LISTVIEW;
    RegisterClassEx(&wc);
}

// Clears the other selected rows, then selects the item, then sends NM_CLICK. With row 1 selected
// and focused, a click on row 3 notifies 0x3 to 0 for row 1, then 0 to 0x3 for row 3. A click on
// the row already selected sends NM_CLICK alone. A disabled list ignores the click.
void winlistview_UserClick(HWND list, int item) {
    ListView* l = winlistview_Get(list);
    if (!l || !IsWindowEnabled(list) || item < 0 || item >= (int)l->rows.size()) return;
    for (int i = 0; i < (int)l->rows.size(); i++) {
        if (i == item || !(l->rows[i].state & LVIS_SELECTED)) continue;
        winlistview_SetState(list, l, i, 0, LVIS_SELECTED | LVIS_FOCUSED, true);
        // The parent's handler may have closed the list or deleted rows, so the record and the
        // item are checked again after each notification.
        if (!(l = winlistview_Get(list)) || item >= (int)l->rows.size()) return;
    }
    // Set before the notification, so a handler that asks for the mark gets the new row.
    l->mark = item;
    winlistview_SetState(list, l, item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED, true);
    if (!(l = winlistview_Get(list))) return;
    NMLISTVIEW click{};
    click.iItem = item;
    winctl_Notify(list, NM_CLICK, &click.hdr);
}

void winlistview_UserDoubleClick(HWND list, int item) {
    ListView* l = winlistview_Get(list);
    if (!l || item < 0 || item >= (int)l->rows.size()) return;
    winlistview_UserClick(list, item);
    // The handlers of the click may have closed the window.
    if (!winlistview_Get(list)) return;
    NMLISTVIEW click{};
    click.iItem = item;
    winctl_Notify(list, NM_DBLCLK, &click.hdr);
}

// from and to are shown places, not column indices. Moving 0 to 2 turns {0, 1, 2} into {1, 2} and
// then {1, 2, 0}; as to is below n, it is at most the end of the shortened list.
void winlistview_UserMoveColumn(HWND list, int from, int to) {
    ListView* l = winlistview_Get(list);
    if (!l || !(l->exStyle & LVS_EX_HEADERDRAGDROP)) return;
    int n = (int)l->order.size();
    if (from < 0 || from >= n || to < 0 || to >= n) return;
    int column = l->order[from];
    l->order.erase(l->order.begin() + from);
    l->order.insert(l->order.begin() + to, column);
    windlg_ControlChanged(list);
}

// Returns the full count even when max is smaller, so a call with a null out asks how much room is
// needed.
int winlistview_ColumnOrder(HWND list, int* out, int max) {
    ListView* l = winlistview_Get(list);
    if (!l) return 0;
    for (int i = 0; out && i < max && i < (int)l->order.size(); i++) out[i] = l->order[i];
    return (int)l->order.size();
}

int winlistview_ReservedCount(HWND list) {
    ListView* l = winlistview_Get(list);
    return l ? l->reserved : 0;
}
