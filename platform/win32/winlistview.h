// The report list view: columns with header texts and widths, rows of item
// texts with an lParam each, a selection and a selection mark, grid lines,
// full-row select and header drag as extended styles. The parent hears of a
// user's selection (LVN_ITEMCHANGED) and double-click (NM_DBLCLK).
#pragma once
#include "platform/win32/winctl.h"

#define WC_LISTVIEW "SysListView32"

constexpr DWORD LVS_REPORT = 0x1;
constexpr DWORD LVS_SINGLESEL = 0x4;
constexpr DWORD LVS_SHOWSELALWAYS = 0x8;
constexpr DWORD LVS_EX_GRIDLINES = 0x1;
constexpr DWORD LVS_EX_HEADERDRAGDROP = 0x10;
constexpr DWORD LVS_EX_FULLROWSELECT = 0x20;

enum : UINT { LVIF_TEXT = 0x1, LVIF_IMAGE = 0x2, LVIF_PARAM = 0x4, LVIF_STATE = 0x8 };
enum : UINT { LVIS_FOCUSED = 0x1, LVIS_SELECTED = 0x2 };
enum : UINT { LVCF_FMT = 0x1, LVCF_WIDTH = 0x2, LVCF_TEXT = 0x4, LVCF_SUBITEM = 0x8 };
enum : UINT { LVNI_ALL = 0x0, LVNI_FOCUSED = 0x1, LVNI_SELECTED = 0x2 };
enum : UINT {
    LVM_GETITEMCOUNT = 0x1004,
    LVM_GETITEM = 0x1005,
    LVM_SETITEM = 0x1006,
    LVM_INSERTITEM = 0x1007,
    LVM_DELETEITEM = 0x1008,
    LVM_DELETEALLITEMS = 0x1009,
    LVM_GETNEXTITEM = 0x100C,
    LVM_ENSUREVISIBLE = 0x1013,
    LVM_GETCOLUMN = 0x1019,
    LVM_SETCOLUMN = 0x101A,
    LVM_INSERTCOLUMN = 0x101B,
    LVM_DELETECOLUMN = 0x101C,
    LVM_GETCOLUMNWIDTH = 0x101D,
    LVM_SETCOLUMNWIDTH = 0x101E,
    LVM_SETITEMSTATE = 0x102B,
    LVM_GETITEMSTATE = 0x102C,
    LVM_GETITEMTEXT = 0x102D,
    LVM_SETITEMTEXT = 0x102E,
    LVM_SETITEMCOUNT = 0x102F,
    LVM_GETSELECTEDCOUNT = 0x1032,
    LVM_SETEXTENDEDLISTVIEWSTYLE = 0x1036,
    LVM_GETEXTENDEDLISTVIEWSTYLE = 0x1037,
    LVM_GETSELECTIONMARK = 0x1042,
    LVM_SETSELECTIONMARK = 0x1043,
};
constexpr UINT LVN_ITEMCHANGED = (UINT)-101;

struct LVITEM {
    UINT mask;
    int iItem;
    int iSubItem;
    UINT state;
    UINT stateMask;
    char* pszText;
    int cchTextMax;  // a read copies at most cchTextMax - 1 characters
    int iImage;
    LPARAM lParam;
    int iIndent;
};
struct LVCOLUMN {
    UINT mask;
    int fmt;
    int cx;
    char* pszText;
    int cchTextMax;
    int iSubItem;
};
struct NMLISTVIEW {
    NMHDR hdr;
    int iItem;
    int iSubItem;
    UINT uNewState;
    UINT uOldState;
    UINT uChanged;
    POINT ptAction;
    LPARAM lParam;
};

void winlistview_RegisterClasses(void);

// The user clicks a row (selecting it alone) or double-clicks it.
void winlistview_UserClick(HWND list, int item);
void winlistview_UserDoubleClick(HWND list, int item);
// The user drags a column's header to another place (with LVS_EX_HEADERDRAGDROP).
void winlistview_UserMoveColumn(HWND list, int from, int to);
// The columns in the order shown: writes up to max column indices, returns the count.
int winlistview_ColumnOrder(HWND list, int* out, int max);
// The rows the program reserved room for (LVM_SETITEMCOUNT).
int winlistview_ReservedCount(HWND list);
