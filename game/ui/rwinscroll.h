// The window toolkit's vertical scroll bar (rwinscroll, kind 7): the ids of
// its children, its values and the procedures of the bar and its thumb.
#pragma once
#include <cstdint>

#include "game/ui/rwin.h"

int64_t rwin_ScrollBarWndProc(RWin* window, uint32_t message, int64_t a, int64_t b);
int64_t rwin_ScrollThumbWndProc(RWin* window, uint32_t message, int64_t a, int64_t b);

// The scroll bar: ids of its children and its values.
enum : int { RWIN_SB_UP = 1, RWIN_SB_PAGEUP = 2, RWIN_SB_THUMB = 3, RWIN_SB_PAGEDOWN = 4, RWIN_SB_DOWN = 5 };
struct RWinScrollInfo {
    int32_t minimum, maximum, position, page;
};
int64_t rwin_SetScrollInfo(RWin* bar, int minimum, int maximum, int position, int page);
void rwin_GetScrollInfo(RWin* bar, RWinScrollInfo* out);
void rwin_ScrollPlaceThumb(RWin* bar);
void rwin_ScrollPosFromThumb(RWin* bar);
void rwin_ScrollLayoutTracks(RWin* bar);
