// The window toolkit's combo box (rwincombo, kind 9): its messages, styles,
// children and item record.
#pragma once
#include <cstdint>

#include "game/ui/rwin.h"

// The combo box (rwincombo): its messages and styles. At most one combo box
// has its drop-down list (child 2) open, RWinData.openComboBox.
enum : uint32_t {
    RWM_CB_ADDITEM = 301,       // a = text; the item's final index
    RWM_CB_REMOVEITEM = 302,    // a = index
    RWM_CB_REMOVEBYDATA = 303,  // a = data; 1 removed, 0 none had it
    RWM_CB_GETCOUNT = 304,
    RWM_CB_GETSEL = 305,
    RWM_CB_GETDATA = 306,  // a = index; 0 outside the list
    RWM_CB_CLEAR = 307,
    RWM_CB_SETSEL = 308,        // a = index, -1 none
    RWM_CB_SETDATA = 309,       // a = index, b = data
    RWM_CB_SELECTBYDATA = 310,  // a = data; 0 selected, -1 none had it
    RWM_CB_CLOSEDROPDOWN = 311,
};
enum : uint32_t {
    RWIN_CBS_SORTED = 0x1,
    RWIN_CBS_WHOLEBUTTON = 0x2,
    RWIN_CBS_NOBACKGROUND = 0x4,
    RWIN_CBS_SPIN = 0x8,
};
constexpr int RWIN_CB_GROWTH = 32;
constexpr int RWIN_CB_DROPDOWN_LIMIT = 200;
enum : int { RWIN_CB_BUTTON_ID = 1, RWIN_CB_LIST_ID = 2, RWIN_CB_DISPLAY_ID = 3 };
struct RWinComboItem {
    char text[128];
    int32_t data;
};
int64_t rwin_ComboBoxWndProc(RWin* window, uint32_t message, int64_t a, int64_t b);
