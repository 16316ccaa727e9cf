// The tree view: items with a text, normal and selected images from an image
// list, an lParam and a children flag, kept in their order under their
// parent. Item handles are serial numbers: a deleted item's handle answers as
// no item and reaches nothing. A user's selection (by mouse or keyboard) and
// the program's are told to the parent as TVN_SELCHANGED with their action.
#pragma once
#include "platform/win32/winctl.h"

#define WC_TREEVIEW "SysTreeView32"

typedef struct TreeItemTag* HTREEITEM;
#define TVI_ROOT ((HTREEITEM)(intptr_t)-0x10000)
#define TVI_FIRST ((HTREEITEM)(intptr_t)-0x0FFFF)
#define TVI_LAST ((HTREEITEM)(intptr_t)-0x0FFFE)
#define TVI_SORT ((HTREEITEM)(intptr_t)-0x0FFFD)

constexpr DWORD TVS_HASBUTTONS = 0x1;
constexpr DWORD TVS_HASLINES = 0x2;
constexpr DWORD TVS_LINESATROOT = 0x4;
constexpr DWORD TVS_SHOWSELALWAYS = 0x20;

enum : UINT {
    TVIF_TEXT = 0x1,
    TVIF_IMAGE = 0x2,
    TVIF_PARAM = 0x4,
    TVIF_STATE = 0x8,
    TVIF_HANDLE = 0x10,
    TVIF_SELECTEDIMAGE = 0x20,
    TVIF_CHILDREN = 0x40,
};
enum : UINT { TVIS_SELECTED = 0x2, TVIS_EXPANDED = 0x20 };
enum : UINT {
    TVGN_ROOT = 0x0,
    TVGN_NEXT = 0x1,
    TVGN_PREVIOUS = 0x2,
    TVGN_PARENT = 0x3,
    TVGN_CHILD = 0x4,
    TVGN_FIRSTVISIBLE = 0x5,
    TVGN_NEXTVISIBLE = 0x6,
    TVGN_PREVIOUSVISIBLE = 0x7,
    TVGN_CARET = 0x9,
};
enum : UINT { TVE_COLLAPSE = 0x1, TVE_EXPAND = 0x2, TVE_TOGGLE = 0x3 };
enum : UINT { TVSIL_NORMAL = 0 };
enum : UINT { TVC_UNKNOWN = 0, TVC_BYMOUSE = 1, TVC_BYKEYBOARD = 2 };

enum : UINT {
    TVM_INSERTITEM = 0x1100,
    TVM_DELETEITEM = 0x1101,
    TVM_EXPAND = 0x1102,
    TVM_GETITEMRECT = 0x1104,
    TVM_GETCOUNT = 0x1105,
    TVM_GETIMAGELIST = 0x1108,
    TVM_SETIMAGELIST = 0x1109,
    TVM_GETNEXTITEM = 0x110A,
    TVM_SELECTITEM = 0x110B,
    TVM_GETITEM = 0x110C,
    TVM_SETITEM = 0x110D,
    TVM_SORTCHILDREN = 0x1113,
    TVM_ENSUREVISIBLE = 0x1114,
};
constexpr UINT TVN_SELCHANGING = (UINT)-401;
constexpr UINT TVN_SELCHANGED = (UINT)-402;
constexpr UINT TVN_ITEMEXPANDING = (UINT)-405;
constexpr UINT TVN_ITEMEXPANDED = (UINT)-406;

struct TVITEM {
    UINT mask;
    HTREEITEM hItem;
    UINT state;
    UINT stateMask;
    char* pszText;
    int cchTextMax;  // a read copies at most cchTextMax - 1 characters
    int iImage;
    int iSelectedImage;
    int cChildren;
    LPARAM lParam;
};
struct TVINSERTSTRUCT {
    HTREEITEM hParent;
    HTREEITEM hInsertAfter;  // an item, TVI_FIRST, TVI_LAST or TVI_SORT
    TVITEM item;
};
struct NMTREEVIEW {
    NMHDR hdr;
    UINT action;  // TVC_* for a selection, TVE_* for an expansion
    TVITEM itemOld;
    TVITEM itemNew;
    POINT ptDrag;
};

void wintree_RegisterClasses(void);

// The user clicks an item (selecting it, TVC_BYMOUSE), double-clicks it, or
// opens or closes it with its button. Nothing happens for no such item.
void wintree_UserClick(HWND tree, HTREEITEM item);
void wintree_UserExpand(HWND tree, HTREEITEM item, UINT how);
// A double-click on an item: it is clicked, the parent hears NM_DBLCLK, and
// unless the parent answers nonzero the item opens or closes.
void wintree_UserDoubleClick(HWND tree, HTREEITEM item);
// Items in the order shown, from the top: only those whose parents are all
// expanded. Writes up to max handles and returns how many there are.
int wintree_VisibleItems(HWND tree, HTREEITEM* out, int max);
// Nesting depth of an item (0 for a root item), -1 for no such item.
int wintree_Depth(HWND tree, HTREEITEM item);
// How many children an item has (the root's for TVI_ROOT); 0 for no such item.
int wintree_ChildCount(HWND tree, HTREEITEM item);
