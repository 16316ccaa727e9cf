// The window toolkit's tab control (rwintab, kind 13): its messages, the ids
// of its buttons and its styles.
#pragma once
#include <cstdint>

#include "game/ui/rwin.h"

// The tab control: up to 8 pages, its buttons' ids (also the commands its
// pages hear, with b = the tab control) and its styles.
constexpr int RWIN_TC_PAGES = 8;
enum : uint32_t {
    RWM_TC_ADDPAGE = 701,      // a = the page window
    RWM_TC_SELECTPAGE = 702,   // a = the page window
    RWM_TC_ENABLEAPPLY = 703,  // APPLY may be pressed again
};
enum : int { RWIN_TC_OK = 1000, RWIN_TC_EXIT = 1001, RWIN_TC_APPLY = 1004, RWIN_TC_PAGECOMMAND1 = 1005 };
enum : uint32_t { RWIN_TCS_OKONLY = 0x1, RWIN_TCS_NOBUTTONS = 0x2 };
int64_t rwin_TabControlWndProc(RWin* window, uint32_t message, int64_t a, int64_t b);
