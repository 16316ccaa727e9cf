// The window toolkit's list box (rwinlist, kind 8): its messages, item record
// and styles.
#pragma once
#include <cstdint>

#include "game/ui/rwin.h"

// The list box (rwinlist): its messages, item record and styles. Its items
// grow by 1,024; the hooks of the description colour and draw the rows.
enum : uint32_t {
    RWM_LB_ADDITEM = 201,       // a = text; the item's final index
    RWM_LB_REMOVEITEM = 202,    // a = index
    RWM_LB_REMOVEBYDATA = 203,  // a = data; 1 removed, 0 none had it
    RWM_LB_GETCOUNT = 204,
    RWM_LB_GETSEL = 205,   // -1 none
    RWM_LB_GETDATA = 206,  // a = index; 0 outside the list
    RWM_LB_CLEAR = 207,
    RWM_LB_SETSEL = 208,        // a = index, -1 none
    RWM_LB_SETDATA = 209,       // a = index, b = data
    RWM_LB_ADDCOLUMN = 210,     // a = x, b = text flags
    RWM_LB_GETTEXT = 211,       // a = index, b = buffer of 128; the length or -1
    RWM_LB_FINDTEXT = 212,      // a = start (-1 all), b = text; the index or -1
    RWM_LB_SETROWHEIGHT = 213,  // b = pixels; empties the list
    RWM_LB_ADDFLAGS = 214,      // a = index, b = bits
    RWM_LB_SORT = 215,
    RWM_LB_GETTOP = 216,
    RWM_LB_SETTOP = 217,  // a = index
    RWM_LB_GETROWS = 218,
    RWM_LB_GETFLAGS = 219,      // a = index
    RWM_LB_SELECTBYDATA = 220,  // a = data; 0 selected, -1 none had it
};
enum : uint32_t {
    RWIN_LBS_HOVERSELECT = 0x1,
    RWIN_LBS_SORTED = 0x2,
    RWIN_LBS_NOPAGING = 0x4,
    RWIN_LBS_OUTLINE = 0x8,
    RWIN_LBS_BORDERBITMAP = 0x10,
};
constexpr uint32_t RWIN_LB_FOLDER = 0x1;  // item flag: drawn in brackets, sorted first
constexpr int RWIN_LB_GROWTH = 1024;
constexpr int RWIN_LB_COLUMNS = 8;
constexpr int RWIN_LB_SCROLLBAR_ID = 1;
struct RWinListItem {
    char text[128];
    int32_t data;
    int32_t flags;
};
int64_t rwin_ListBoxWndProc(RWin* window, uint32_t message, int64_t a, int64_t b);
// Scrolls so that the selection is shown, half a page down when it was not.
void rwin_ListScrollToSelection(RWin* list);
