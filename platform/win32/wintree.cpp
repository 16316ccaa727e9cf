// Tree views. Every item of every tree lives in one table keyed by a serial
// handle, with its tree, its parent and its children in order; a deleted
// item (and with it its children) leaves the table, so a stale handle finds
// nothing. Filling a tree in a batch between WM_SETREDRAW FALSE and TRUE
// tells the window system once, at the end.
#include "platform/win32/wintree.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/win32/windlg.h"

namespace {

// The vector and map positions are not handles: parent and children hold keys of the shared table,
// so each link is followed by a lookup. An item and its place in its parent's list (or the tree's
// roots) must be added and removed together.
struct TreeItem {
    uint32_t tree = 0;     // the serial of the tree it belongs to
    uintptr_t parent = 0;  // 0: a root item
    std::vector<uintptr_t> children;
    std::string text;
    // childrenFlag is what the owner claimed through TVIF_CHILDREN. It lets TVM_GETITEM report
    // children for an item that has none inserted yet.
    int image = 0, selectedImage = 0, childrenFlag = 0;
    LPARAM param = 0;
    bool expanded = false;
};

// A tree is known by a serial rather than its window: a window record freed
// without WM_DESTROY (the window layer's shutdown) may be reused at the same
// address, and must not find the old tree's items.
struct Tree {
    uint32_t serial = 0;
    std::vector<uintptr_t> roots;
    // 0 when nothing is selected.
    uintptr_t selected = 0;
    HIMAGELIST images = nullptr;
};

// State shared by all tree windows. Trees are held by unique_ptr because each window keeps a raw
// Tree pointer in its user data, which must stay valid when the vector grows.
struct WinTree {
    std::unordered_map<uintptr_t, TreeItem> items;
    std::vector<std::unique_ptr<Tree>> trees;
    // Handles only count up and are not given out again after a delete, which is what makes a
    // stale handle miss.
    uintptr_t next = 0x100000;
    // Serials start at 1, so the 0 of a default TreeItem does not match a tree.
    uint32_t nextTree = 1;
};

WinTree& wintree() {
    static WinTree state;
    return state;
}

// Pixels per row and per level, used for TVM_GETITEMRECT.
constexpr int kRowHeight = 16;
constexpr int kIndent = 19;

// Null for a window that is gone, is of another class, or has already handled WM_DESTROY. Code
// that has just notified the parent calls this again, since the handler may have destroyed the
// tree.
Tree* wintree_Get(HWND hwnd) {
    if (!IsWindow(hwnd) || strcmp(GetWindowClassName(hwnd), WC_TREEVIEW) != 0) return nullptr;
    return (Tree*)GetWindowUserData(hwnd);
}

// Null for a stale handle and also for a live handle that belongs to another tree. The pointer
// survives inserts, because unordered_map does not move its elements, but not the item's deletion,
// so look it up again after a notification.
TreeItem* wintree_Item(HWND tree, HTREEITEM h) {
    Tree* t = wintree_Get(tree);
    auto it = wintree().items.find((uintptr_t)h);
    return !t || it == wintree().items.end() || it->second.tree != t->serial ? nullptr : &it->second;
}

// The ordered list that holds the children of parent, or the roots for 0. A nonzero parent must be
// in the table, because operator[] would otherwise add a blank item under that handle.
std::vector<uintptr_t>& wintree_Siblings(Tree* t, uintptr_t parent) {
    return parent ? wintree().items[parent].children : t->roots;
}

// Removes an item and everything below it from the table only. Unlinking it from its siblings and
// clearing the selection are left to wintree_Delete.
void wintree_Erase(uintptr_t h) {
    auto it = wintree().items.find(h);
    if (it == wintree().items.end()) return;
    // Copied because erasing the item destroys its own list.
    std::vector<uintptr_t> children = it->second.children;
    wintree().items.erase(it);
    for (uintptr_t c : children) wintree_Erase(c);
}

// Fills a TVITEM of the notifications (no text: the parent asks for it).
TVITEM wintree_Describe(uintptr_t h) {
    // For 0 or a deleted handle the record still carries the handle, with lParam and state left at
    // zero.
    TVITEM out{};
    auto it = wintree().items.find(h);
    out.hItem = (HTREEITEM)h;
    out.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_STATE;
    if (it != wintree().items.end()) {
        out.lParam = it->second.param;
        out.state = it->second.expanded ? (UINT)TVIS_EXPANDED : 0u;
    }
    return out;
}

// Moves the selection, telling the parent; FALSE when it refused.
BOOL wintree_Select(HWND hwnd, Tree* t, uintptr_t h, UINT action) {
    // Selecting the current item again succeeds without any notification.
    if (t->selected == h) return TRUE;
    NMTREEVIEW note{};
    note.action = action;
    note.itemOld = wintree_Describe(t->selected);
    note.itemNew = wintree_Describe(h);
    if (winctl_Notify(hwnd, TVN_SELCHANGING, &note.hdr)) return FALSE;
    // The TVN_SELCHANGING handler may have destroyed the tree, so the old pointer cannot be used.
    if (!(t = wintree_Get(hwnd))) return FALSE;
    t->selected = h;
    // Selecting an item opens its parents, so that it can be seen.
    for (uintptr_t p = h ? wintree().items[h].parent : 0; p; p = wintree().items[p].parent)
        wintree().items[p].expanded = true;
    windlg_ControlChanged(hwnd);
    // Described again because its state may have changed since. Moving from a closed item A to its
    // child B opens A, so itemOld goes from state 0 to TVIS_EXPANDED.
    note.itemOld = wintree_Describe(note.itemOld.hItem ? (uintptr_t)note.itemOld.hItem : 0);
    winctl_Notify(hwnd, TVN_SELCHANGED, &note.hdr);
    return TRUE;
}

// Opens or closes an item by the low two bits of how; higher bits are ignored. With user false the
// two expand notifications are skipped and the parent cannot refuse, but a selection moved by
// closing is still announced through wintree_Select.
BOOL wintree_Expand(HWND hwnd, uintptr_t h, UINT how, bool user) {
    TreeItem* item = wintree_Item(hwnd, (HTREEITEM)h);
    if (!item) return FALSE;
    bool open = (how & 3) == TVE_TOGGLE ? !item->expanded : (how & 3) == TVE_EXPAND;
    if ((how & 3) == 0) return FALSE;
    // Already in the wanted state: success, with nothing sent.
    if (open == item->expanded) return TRUE;
    NMTREEVIEW note{};
    note.action = open ? TVE_EXPAND : TVE_COLLAPSE;
    note.itemNew = wintree_Describe(h);
    if (user && winctl_Notify(hwnd, TVN_ITEMEXPANDING, &note.hdr)) return FALSE;
    // The handler may have deleted the item or the whole tree.
    if (!(item = wintree_Item(hwnd, (HTREEITEM)h))) return FALSE;
    item->expanded = open;
    // Closing a parent of the selection moves the selection to it.
    Tree* t = wintree_Get(hwnd);
    if (!open && t)
        for (uintptr_t p = t->selected ? wintree().items[t->selected].parent : 0; p; p = wintree().items[p].parent)
            if (p == h) {
                // The walk goes up from the selection: with C selected under B under A, closing A
                // visits B, then A, and selects A. wintree_Select opens only the parents of its
                // item, so A itself stays closed. The walk must stop here because the handlers may
                // have changed the items.
                wintree_Select(hwnd, t, h, user ? TVC_BYMOUSE : TVC_UNKNOWN);
                break;
            }
    windlg_ControlChanged(hwnd);
    note.itemNew = wintree_Describe(h);
    if (user) winctl_Notify(hwnd, TVN_ITEMEXPANDED, &note.hdr);
    return TRUE;
}

// Appends the rows in display order, each item before its children, going down only into open
// items. Roots A (open, with B and C) and D give A, B, C, D; with A closed they give A, D.
void wintree_Visible(Tree*, const std::vector<uintptr_t>& level, std::vector<uintptr_t>* out) {
    for (uintptr_t h : level) {
        out->push_back(h);
        const TreeItem& item = wintree().items[h];
        if (item.expanded) wintree_Visible(nullptr, item.children, out);
    }
}

// Adds one item and returns its handle, or 0 when the record is null or the parent is not an item
// of this tree. Null and TVI_ROOT both mean a root item.
LRESULT wintree_Insert(HWND hwnd, Tree* t, const TVINSERTSTRUCT* in) {
    if (!in) return 0;
    uintptr_t parent = in->hParent == TVI_ROOT || !in->hParent ? 0 : (uintptr_t)in->hParent;
    if (parent && !wintree_Item(hwnd, (HTREEITEM)parent)) return 0;
    std::vector<uintptr_t>& siblings = wintree_Siblings(t, parent);
    TreeItem item;
    item.tree = t->serial;
    item.parent = parent;
    const TVITEM& v = in->item;
    // LPSTR_TEXTCALLBACK is a marker, not a string to read; such an item keeps an empty text.
    if ((v.mask & TVIF_TEXT) && v.pszText && v.pszText != LPSTR_TEXTCALLBACK) item.text = v.pszText;
    if (v.mask & TVIF_IMAGE) item.image = v.iImage;
    if (v.mask & TVIF_SELECTEDIMAGE) item.selectedImage = v.iSelectedImage;
    if (v.mask & TVIF_CHILDREN) item.childrenFlag = v.cChildren;
    if (v.mask & TVIF_PARAM) item.param = v.lParam;
    if ((v.mask & TVIF_STATE) && (v.stateMask & TVIS_EXPANDED)) item.expanded = (v.state & TVIS_EXPANDED) != 0;
    // The end is also where an item goes when hInsertAfter names no sibling.
    size_t at = siblings.size();
    if (in->hInsertAfter == TVI_FIRST) {
        at = 0;
    } else if (in->hInsertAfter == TVI_SORT) {
        // Passes every leading sibling that is not greater, ignoring case, so equal texts keep
        // their order of insertion: "pear" into "apple", "Pear" lands at 2. The siblings are
        // expected to be sorted already, since the scan stops at the first greater one.
        at = 0;
        while (at < siblings.size() && strcasecmp(wintree().items[siblings[at]].text.c_str(), item.text.c_str()) <= 0)
            at++;
    } else if (in->hInsertAfter != TVI_LAST) {
        auto it = std::find(siblings.begin(), siblings.end(), (uintptr_t)in->hInsertAfter);
        if (it != siblings.end()) at = (size_t)(it - siblings.begin()) + 1;
    }
    uintptr_t h = wintree().next++;
    siblings.insert(siblings.begin() + (long)at, h);  // siblings stays valid: the map only grows below
    wintree().items[h] = std::move(item);
    windlg_ControlChanged(hwnd);
    return (LRESULT)h;
}

// Answers TVM_GETNEXTITEM, with 0 for no such item.
LRESULT wintree_Next(HWND hwnd, Tree* t, UINT how, uintptr_t h) {
    TreeItem* item = h ? wintree_Item(hwnd, (HTREEITEM)h) : nullptr;
    switch (how) {
    case TVGN_ROOT: return t->roots.empty() ? 0 : (LRESULT)t->roots.front();
    case TVGN_CARET: return (LRESULT)t->selected;
    case TVGN_CHILD:
        if (!h || (HTREEITEM)h == TVI_ROOT) return t->roots.empty() ? 0 : (LRESULT)t->roots.front();
        return item && !item->children.empty() ? (LRESULT)item->children.front() : 0;
    case TVGN_PARENT: return item ? (LRESULT)item->parent : 0;
    case TVGN_NEXT:
    case TVGN_PREVIOUS: {
        if (!item) return 0;
        std::vector<uintptr_t>& siblings = wintree_Siblings(t, item->parent);
        auto it = std::find(siblings.begin(), siblings.end(), h);
        if (how == TVGN_NEXT) return it + 1 < siblings.end() ? (LRESULT) * (it + 1) : 0;
        return it > siblings.begin() ? (LRESULT) * (it - 1) : 0;
    }
    case TVGN_FIRSTVISIBLE:
    case TVGN_NEXTVISIBLE:
    case TVGN_PREVIOUSVISIBLE: {
        // Visible here means that all parents are open; scrolling plays no part, so the first
        // visible item is the first root. The row list is rebuilt on each call, so stepping
        // through a large tree this way is slow.
        std::vector<uintptr_t> shown;
        wintree_Visible(t, t->roots, &shown);
        if (how == TVGN_FIRSTVISIBLE) return shown.empty() ? 0 : (LRESULT)shown.front();
        auto it = std::find(shown.begin(), shown.end(), h);
        if (it == shown.end()) return 0;
        if (how == TVGN_NEXTVISIBLE) return it + 1 < shown.end() ? (LRESULT) * (it + 1) : 0;
        return it > shown.begin() ? (LRESULT) * (it - 1) : 0;
    }
    default: return 0;
    }
}

// Fills only the fields named in mask; the item is found by hItem whether or not TVIF_HANDLE is
// set.
LRESULT wintree_GetItem(HWND hwnd, Tree* t, TVITEM* v) {
    TreeItem* item = v ? wintree_Item(hwnd, v->hItem) : nullptr;
    if (!item) return FALSE;
    if ((v->mask & TVIF_TEXT) && v->pszText && v->cchTextMax > 0) {
        // One byte is kept for the terminator: "Terrain" with cchTextMax 5 comes back as "Terr".
        size_t n = std::min(item->text.size(), (size_t)v->cchTextMax - 1);
        memcpy(v->pszText, item->text.data(), n);
        v->pszText[n] = 0;
    }
    if (v->mask & TVIF_IMAGE) v->iImage = item->image;
    if (v->mask & TVIF_SELECTEDIMAGE) v->iSelectedImage = item->selectedImage;
    if (v->mask & TVIF_PARAM) v->lParam = item->param;
    if (v->mask & TVIF_CHILDREN) v->cChildren = item->childrenFlag || !item->children.empty() ? 1 : 0;
    // A stateMask of 0 asks for all the state bits kept here.
    if (v->mask & TVIF_STATE)
        v->state = ((item->expanded ? (UINT)TVIS_EXPANDED : 0u) |
                    (t->selected == (uintptr_t)v->hItem ? (UINT)TVIS_SELECTED : 0u)) &
                   (v->stateMask ? v->stateMask : ~0u);
    return TRUE;
}

// Changes the fields named in mask. Setting TVIS_EXPANDED this way sends no notification and does
// not move a selection out of a closed branch, unlike wintree_Expand; the selected bit is ignored.
LRESULT wintree_SetItem(HWND hwnd, const TVITEM* v) {
    TreeItem* item = v ? wintree_Item(hwnd, v->hItem) : nullptr;
    if (!item) return FALSE;
    if ((v->mask & TVIF_TEXT) && v->pszText && v->pszText != LPSTR_TEXTCALLBACK) item->text = v->pszText;
    if (v->mask & TVIF_IMAGE) item->image = v->iImage;
    if (v->mask & TVIF_SELECTEDIMAGE) item->selectedImage = v->iSelectedImage;
    if (v->mask & TVIF_PARAM) item->param = v->lParam;
    if (v->mask & TVIF_CHILDREN) item->childrenFlag = v->cChildren;
    if ((v->mask & TVIF_STATE) && (v->stateMask & TVIS_EXPANDED)) item->expanded = (v->state & TVIS_EXPANDED) != 0;
    windlg_ControlChanged(hwnd);
    return TRUE;
}

// Deletes an item with its children, or everything for 0 or TVI_ROOT. The parent is not notified,
// even when the selection is lost.
LRESULT wintree_Delete(HWND hwnd, Tree* t, uintptr_t h) {
    if (!h || (HTREEITEM)h == TVI_ROOT) {
        std::vector<uintptr_t> roots = t->roots;
        t->roots.clear();
        t->selected = 0;
        for (uintptr_t r : roots) wintree_Erase(r);
        windlg_ControlChanged(hwnd);
        return TRUE;
    }
    TreeItem* item = wintree_Item(hwnd, (HTREEITEM)h);
    if (!item) return FALSE;
    // Unlinked before wintree_Erase, because the parent's handle is read from the item, which the
    // erase destroys.
    std::vector<uintptr_t>& siblings = wintree_Siblings(t, item->parent);
    siblings.erase(std::remove(siblings.begin(), siblings.end(), h), siblings.end());
    wintree_Erase(h);
    // The selection went with the item (or under it): none is left selected.
    if (t->selected && !wintree().items.count(t->selected)) t->selected = 0;
    windlg_ControlChanged(hwnd);
    return TRUE;
}

// The window procedure. The Tree lives from WM_CREATE to WM_DESTROY; outside that span the other
// messages fall through to DefWindowProc.
LRESULT wintree_Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WinTree& w = wintree();
    if (message == WM_CREATE) {
        w.trees.push_back(std::make_unique<Tree>());
        w.trees.back()->serial = w.nextTree++;
        SetWindowUserData(hwnd, w.trees.back().get());
        return 0;
    }
    Tree* t = (Tree*)GetWindowUserData(hwnd);
    if (message == WM_DESTROY) {
        // The items go first: they are reached through the roots of the Tree that is freed below.
        if (t) wintree_Delete(hwnd, t, 0);
        SetWindowUserData(hwnd, nullptr);
        for (auto it = w.trees.begin(); it != w.trees.end(); ++it)
            if (it->get() == t) {
                w.trees.erase(it);
                break;
            }
        return 0;
    }
    if (!t) return DefWindowProc(hwnd, message, wParam, lParam);
    switch (message) {
    case TVM_INSERTITEM: return wintree_Insert(hwnd, t, (const TVINSERTSTRUCT*)lParam);
    case TVM_DELETEITEM: return wintree_Delete(hwnd, t, (uintptr_t)lParam);
    case TVM_EXPAND: return wintree_Expand(hwnd, (uintptr_t)lParam, (UINT)wParam, false);
    case TVM_GETCOUNT: {
        size_t n = 0;
        // Counts items in closed branches too. The table is shared, so this walks the items of all
        // trees.
        for (auto& [h, item] : w.items) n += item.tree == t->serial;
        return (LRESULT)n;
    }
    case TVM_SETIMAGELIST: {
        // Only the handle is kept. The previous one goes back to the caller, and the tree does not
        // free either.
        HIMAGELIST old = t->images;
        t->images = (HIMAGELIST)lParam;
        windlg_ControlChanged(hwnd);
        return (LRESULT)old;
    }
    case TVM_GETIMAGELIST: return (LRESULT)t->images;
    case TVM_GETNEXTITEM: return wintree_Next(hwnd, t, (UINT)wParam, (uintptr_t)lParam);
    case TVM_SELECTITEM:
        if (wParam != TVGN_CARET) return FALSE;
        // A null item is let through and clears the selection.
        if (lParam && !wintree_Item(hwnd, (HTREEITEM)lParam)) return FALSE;
        return wintree_Select(hwnd, t, (uintptr_t)lParam, TVC_UNKNOWN);
    case TVM_GETITEM: return wintree_GetItem(hwnd, t, (TVITEM*)lParam);
    case TVM_SETITEM: return wintree_SetItem(hwnd, (const TVITEM*)lParam);
    case TVM_ENSUREVISIBLE: {
        TreeItem* item = wintree_Item(hwnd, (HTREEITEM)lParam);
        if (!item) return FALSE;
        // Opens every parent without notifying; nothing is scrolled.
        for (uintptr_t p = item->parent; p; p = w.items[p].parent) w.items[p].expanded = true;
        windlg_ControlChanged(hwnd);
        return TRUE;
    }
    case TVM_GETITEMRECT: {
        auto* rect = (RECT*)lParam;
        if (!rect) return FALSE;
        uintptr_t h;
        // Must be read before the rectangle is written, as both share the same memory; memcpy
        // avoids reading a RECT through a pointer of another type.
        memcpy(&h, rect, sizeof h);  // the item comes in the rectangle's place
        std::vector<uintptr_t> shown;
        wintree_Visible(t, t->roots, &shown);
        auto it = std::find(shown.begin(), shown.end(), h);
        // An item inside a closed branch has no rectangle.
        if (it == shown.end()) return FALSE;
        int row = (int)(it - shown.begin());
        // A root's child in the third row has depth 1, so its indent is 1 * 19 + 19 = 38, and it
        // spans 32 to 48 vertically. A nonzero wParam starts the rectangle at the indent, zero at
        // the left edge.
        int indent = wintree_Depth(hwnd, (HTREEITEM)h) * kIndent + kIndent;
        RECT client;
        GetClientRect(hwnd, &client);
        *rect = {wParam ? indent : 0, row * kRowHeight, client.right, (row + 1) * kRowHeight};
        return TRUE;
    }
    case WM_SETREDRAW: windlg_SetRedraw(hwnd, (BOOL)wParam); return 0;
    case WM_KEYDOWN: {
        uintptr_t at = t->selected;
        // Stays 0 when the key moves nothing, as at either end of the list. Without a selection
        // only Home finds an item.
        uintptr_t to = 0;
        switch (wParam) {
        case VK_DOWN: to = at ? (uintptr_t)wintree_Next(hwnd, t, TVGN_NEXTVISIBLE, at) : 0; break;
        case VK_UP: to = at ? (uintptr_t)wintree_Next(hwnd, t, TVGN_PREVIOUSVISIBLE, at) : 0; break;
        case VK_HOME: to = (uintptr_t)wintree_Next(hwnd, t, TVGN_FIRSTVISIBLE, 0); break;
        case VK_RIGHT:
            // The first press opens a closed item and the next goes to its first child. Only
            // children really inserted count, not childrenFlag.
            if (at && !w.items[at].children.empty()) {
                if (!w.items[at].expanded)
                    wintree_Expand(hwnd, at, TVE_EXPAND, true);
                else
                    to = w.items[at].children.front();
            }
            break;
        case VK_LEFT:
            // The mirror of the right key: close an open item, else go to its parent. A closed
            // root has parent 0, so nothing happens.
            if (at && w.items[at].expanded)
                wintree_Expand(hwnd, at, TVE_COLLAPSE, true);
            else if (at)
                to = w.items[at].parent;
            break;
        default: break;
        }
        if (to && (t = wintree_Get(hwnd))) wintree_Select(hwnd, t, to, TVC_BYKEYBOARD);
        return 0;
    }
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

}  // namespace

// Must run before the first tree window is created. wintree_Get recognizes trees by this same
// class name.
void wintree_RegisterClasses(void) {
    WNDCLASSEX wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = wintree_Proc;
    wc.lpszClassName = WC_TREEVIEW;
    RegisterClassEx(&wc);
}

// Acts as a mouse click on an item: NM_CLICK first, then the selection, which the parent may
// refuse. A disabled tree ignores it.
void wintree_UserClick(HWND tree, HTREEITEM item) {
    Tree* t = wintree_Get(tree);
    if (!t || !IsWindowEnabled(tree) || !wintree_Item(tree, item)) return;
    NMHDR click{};
    winctl_Notify(tree, NM_CLICK, &click);
    // The click handler may have destroyed the tree or deleted the item.
    if ((t = wintree_Get(tree)) && wintree_Item(tree, item)) wintree_Select(tree, t, (uintptr_t)item, TVC_BYMOUSE);
}

// A double click includes a full single click, so the parent gets NM_CLICK and any selection
// change before NM_DBLCLK.
void wintree_UserDoubleClick(HWND tree, HTREEITEM item) {
    if (!wintree_Get(tree) || !IsWindowEnabled(tree) || !wintree_Item(tree, item)) return;
    wintree_UserClick(tree, item);
    if (!wintree_Get(tree) || !wintree_Item(tree, item)) return;
    // The parent hears of it first; an item with children opens or closes too.
    NMHDR click{};
    // A nonzero answer means the parent dealt with the double click, and the item is not toggled.
    if (winctl_Notify(tree, NM_DBLCLK, &click) || !wintree_Get(tree) || !wintree_Item(tree, item)) return;
    wintree_Expand(tree, (uintptr_t)item, TVE_TOGGLE, true);
}

// Like TVM_EXPAND, but as the user's action: the parent is notified and may refuse.
void wintree_UserExpand(HWND tree, HTREEITEM item, UINT how) {
    if (!wintree_Get(tree) || !IsWindowEnabled(tree)) return;
    wintree_Expand(tree, (uintptr_t)item, how, true);
}

// Returns the number of rows even when fewer are stored: with 5 rows and max 3, it fills 3 and
// returns 5. Pass a null out to learn the size first.
int wintree_VisibleItems(HWND tree, HTREEITEM* out, int max) {
    Tree* t = wintree_Get(tree);
    if (!t) return 0;
    std::vector<uintptr_t> shown;
    wintree_Visible(t, t->roots, &shown);
    for (int i = 0; out && i < max && i < (int)shown.size(); i++) out[i] = (HTREEITEM)shown[i];
    return (int)shown.size();
}

// 0 for a root item, -1 when the item is not in this tree.
int wintree_Depth(HWND tree, HTREEITEM item) {
    TreeItem* it = wintree_Item(tree, item);
    if (!it) return -1;
    int depth = 0;
    for (uintptr_t p = it->parent; p; p = wintree().items[p].parent) depth++;
    return depth;
}

// Direct children only, open or not; a null item or TVI_ROOT counts the roots.
int wintree_ChildCount(HWND tree, HTREEITEM item) {
    Tree* t = wintree_Get(tree);
    if (!t) return 0;
    if (!item || item == TVI_ROOT) return (int)t->roots.size();
    TreeItem* it = wintree_Item(tree, item);
    return it ? (int)it->children.size() : 0;
}
