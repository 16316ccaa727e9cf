// Where the window toolkit's windows stand and how they move (rwinlayout):
// moving, centring, the layout rectangle and the screen size, slides, the
// toolkit's timers, the per-tick rwin_Update, the standard tooltip and the
// resize grip.
#pragma once
#include <cstdint>

#include "game/ui/rwin.h"
#include "platform/win32/winuser.h"

struct RWinTimer;

// ---------------------------------------------------------------- timers, slides and layout
// A timer sends RWM_TIMER (a = its id) to its window every period ticks.
RWinTimer* rwin_SetTimer(RWin* window, int id, int period);  // NULL when all 32 run
int rwin_KillTimer(RWinTimer* timer);
int rwin_GetTimerCount(const RWinTimer* timer);  // ticks left, 0 for NULL
// Slides: the window moves from the start to where it is now over duration
// ticks after delay ticks, its alpha rising from 0 to 255.
void rwin_StartSlide(RWin* window, int startX, int startY, int duration, int delay);
// Edge bits: 1 from above, 2 from the left, 4 from below, 8 from the right;
// no bits: the window stays in place and only fades in.
void rwin_SlideInFromEdge(RWin* window, int edges, int duration);
RWin* rwin_FinishSlide(RWin* window);
void rwin_CenterWindow(RWin* window, RWin* container);
void rwin_CenterWindowInLayout(RWin* window, RWin* container);

// ---------------------------------------------------------------- layout
void rwin_MoveWindow(RWin* window, int x, int y, int width, int height);
void rwin_CenterChildren(RWin* window);
void rwin_PlaceInColumn(RWin* container, RWin* window, int column, int columns, int margin, int y);
// The rectangle screens are laid out in; NULL while the root is not live
// (the rectangle is then that of an 800 x 600 screen).
RECT* rwin_GetLayoutRect(RECT* rect);
void rwin_ComputeLayoutRect(int width, int height, RECT* rect);
void rwin_SetScreenSize(int width, int height);
// The renderer's display mode (an index of its mode list) as the screen size;
// in a window the game window is sized to it too.
void rwin_ApplyDisplayMode(int mode);
void rwin_GetScreenSize(int32_t* width, int32_t* height);
RWin* rwin_AddResizeGrip(RWin* window);
int64_t rwin_ResizeGripWndProc(RWin* window, uint32_t message, int64_t a, int64_t b);
void rwin_Update(void);  // one 10 ms tick: timers, slides, tooltips

// For the toolkit's own modules.
// The standard tooltip of RWM_DRAWTOOLTIP (b = the packed position).
int64_t rwin_DrawStandardTooltip(RWin* window, int64_t a, int64_t b);
// Recomputes the stored layout rectangle from the root's size.
void rwin_UpdateLayoutRect(void);
