// Common controls that hold a position in a range: trackbars (horizontal and
// vertical), up-down controls with a buddy edit, and progress bars. Their
// state lives here; tests and the dialog module act as the user through the
// winrange_User* calls, which notify the parent as the real controls do.
#pragma once
#include "platform/win32/winuser.h"

#define TRACKBAR_CLASS "msctls_trackbar32"
#define UPDOWN_CLASS "msctls_updown32"
#define PROGRESS_CLASS "msctls_progress32"

void winrange_RegisterClasses(void);

// Trackbar: WM_HSCROLL (WM_VSCROLL when vertical) carries a code in the low
// word of wParam, the position in the high word, the trackbar in lParam.
constexpr DWORD TBS_AUTOTICKS = 0x1;
constexpr DWORD TBS_VERT = 0x2;
constexpr DWORD TBS_NOTICKS = 0x10;
enum : UINT {
    TBM_GETPOS = WM_USER,
    TBM_GETRANGEMIN = WM_USER + 1,
    TBM_GETRANGEMAX = WM_USER + 2,
    TBM_SETPOS = WM_USER + 5,
    TBM_SETRANGE = WM_USER + 6,
    TBM_SETRANGEMIN = WM_USER + 7,
    TBM_SETRANGEMAX = WM_USER + 8,
    TBM_SETTICFREQ = WM_USER + 20,
    TBM_SETPAGESIZE = WM_USER + 21,
    TBM_SETLINESIZE = WM_USER + 23,
};
enum : UINT {
    TB_LINEUP = 0,
    TB_LINEDOWN = 1,
    TB_PAGEUP = 2,
    TB_PAGEDOWN = 3,
    TB_THUMBPOSITION = 4,
    TB_THUMBTRACK = 5,
    TB_TOP = 6,
    TB_BOTTOM = 7,
    TB_ENDTRACK = 8,
};
// The user drags the thumb through these positions and lets go: one
// TB_THUMBTRACK per move (clamped to the range), then TB_ENDTRACK once.
void winrange_UserDrag(HWND trackbar, const int* positions, int count);
// The same drag a move at a time, as a window system sees it: one
// TB_THUMBTRACK per move that changes the position, TB_ENDTRACK at the release.
void winrange_UserTrack(HWND trackbar, int position);
void winrange_UserEndTrack(HWND trackbar);
// The tick frequency the program set (1 until it sets one).
int winrange_TickFrequency(HWND trackbar);

// Up-down control: UDM_SETRANGE takes MAKELPARAM(upper, lower).
constexpr DWORD UDS_WRAP = 0x1;
constexpr DWORD UDS_SETBUDDYINT = 0x2;
constexpr DWORD UDS_ALIGNRIGHT = 0x4;
constexpr DWORD UDS_AUTOBUDDY = 0x10;
constexpr DWORD UDS_ARROWKEYS = 0x20;
constexpr DWORD UDS_NOTHOUSANDS = 0x80;
enum : UINT {
    UDM_SETRANGE = WM_USER + 101,
    UDM_GETRANGE = WM_USER + 102,
    UDM_SETPOS = WM_USER + 103,
    UDM_GETPOS = WM_USER + 104,
    UDM_SETBUDDY = WM_USER + 105,
    UDM_GETBUDDY = WM_USER + 106,
    UDM_SETRANGE32 = WM_USER + 111,
    UDM_GETRANGE32 = WM_USER + 112,
    UDM_SETPOS32 = WM_USER + 113,
    UDM_GETPOS32 = WM_USER + 114,
};
enum : UINT { SB_THUMBPOSITION = 4, SB_ENDSCROLL = 8 };
constexpr UINT UDN_DELTAPOS = (UINT)-722;
struct NMUPDOWN;
// The user clicks the up (delta 1) or down (delta -1) arrow: the position
// moves within the range (wrapping with UDS_WRAP), the buddy shows it, and
// the parent gets WM_VSCROLL (SB_THUMBPOSITION, position).
void winrange_UserStep(HWND updown, int delta);

// Progress bar: the range is 16 bits (PBM_SETRANGE32 is clamped to it).
enum : UINT {
    PBM_SETRANGE = WM_USER + 1,
    PBM_SETPOS = WM_USER + 2,
    PBM_DELTAPOS = WM_USER + 3,
    PBM_SETSTEP = WM_USER + 4,
    PBM_STEPIT = WM_USER + 5,
    PBM_SETRANGE32 = WM_USER + 6,
    PBM_GETRANGE = WM_USER + 7,
    PBM_GETPOS = WM_USER + 8,
};
