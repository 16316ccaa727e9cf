// The window toolkit's popup menu (rwinmenu, kind 10): its message, its
// entries and their count.
#pragma once
#include <cstdint>

#include "game/ui/rwin.h"

enum : uint32_t {
    RWM_PM_ADDITEM = 401,  // popup menu: a = text, b = command value
};
constexpr uint32_t RWIN_MSG_ADDMENUITEM = RWM_PM_ADDITEM;

// Popup menu entry (the list box's item layout).
constexpr int RWIN_POPUP_ENTRIES = 32;
struct RWinMenuItem {
    char text[128];
    int64_t value;
    uint32_t flags;
};

// The popup menu: the entries and their count (the menu opens where its
// creator puts it, in root coordinates, and tells its creator the chosen
// entry's value as RWM_COMMAND (a = the value, b = 0)).
int64_t rwin_PopupMenuWndProc(RWin* window, uint32_t message, int64_t a, int64_t b);
RWinMenuItem* rwin_GetPopupMenuItems(RWin* menu, int* count);
