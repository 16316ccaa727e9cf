/*
rwinlayout.cpp

Where windows stand and how they move: moving with the resize grip and the
linked window kept along, centring, the screen's layout rectangle, slides
that bring a window in from a start point with rising alpha, the toolkit's 32
timers, the per-tick work of rwin_Update and the standard tooltip.

The layout rectangle is the part of the screen that screens are laid out in:
a 4:3 or 5:4 rectangle of the full height, centred on one screen, at the left
of two screens side by side and in the middle one of three.

Slides and timers count game ticks (10 ms), never wall time, so a slide
looks the same at any frame rate. A timer holds only its window's record;
owners kill their timers themselves (a destroyed window's timers are cleared
by the core so no message reaches the next window in that record).
*/
#include "game/ui/rwinlayout.h"

#include <cstring>

#include "game/ui/rwin.h"
#include "game/ui/rwindraw.h"
#include "game/ui/rwinint.h"
#include "shared/core/error.h"
#include "shared/data/playerprofile.h"
#include "shared/render/d3d.h"

namespace {
constexpr int kTooltipIdleTicks = 40;
constexpr int kTooltipFont = 2;
constexpr uint32_t kTooltipBox = 0xBF000000;
constexpr int kGripSize = 8;
constexpr int kResizeCursor = 6;

void rwin_StoreLayoutRect(int width, int height) {
    RWinData* d = rwin_State();
    if (!d) return;
    RECT r;
    rwin_ComputeLayoutRect(width, height, &r);
    d->layoutLeft = r.left;
    d->layoutTop = r.top;
    d->layoutRight = r.right;
    d->layoutBottom = r.bottom;
}
}  // namespace

// ---------------------------------------------------------------- moving

/*
rwin_MoveWindow

Stores the new rectangle and tells the window; keeps its grip in the corner,
tells the children of a new size, drags a linked window along and finds the
hover window again, since what lies under the mouse may have changed.
*/
void rwin_MoveWindow(RWin* window, int x, int y, int width, int height) {
    if (!rwin_IsLive(window)) return;
    bool resized = width != window->width || height != window->height;
    int oldX = window->x, oldY = window->y;
    window->x = x;
    window->y = y;
    window->width = width;
    window->height = height;
    rwin_SendMessage(window, RWM_MOVED, 0, 0);
    if (!rwin_IsLive(window)) return;
    RWin* grip = rwin_IsLive(window->resizeGrip) ? window->resizeGrip : nullptr;
    if (grip) {
        grip->x = window->width - grip->width;
        grip->y = window->height - grip->height;
    }
    if (resized) rwin_SendToChildren(window, RWM_PARENTRESIZED, 0, 0, false);
    RWin* linked = window->linkedWindow;
    if (rwin_IsLive(window) && rwin_IsLive(linked) && linked != window && (window->flags & RWF_DRAGLINKED)) {
        if (grip) {
            if (linked->x > window->x)
                rwin_MoveWindow(linked, window->x + window->width, window->y, linked->width, linked->height);
        } else {
            rwin_MoveWindow(linked, linked->x + (x - oldX), linked->y + (y - oldY), linked->width, linked->height);
        }
    }
    rwin_UpdateHover();
}

void rwin_CenterWindow(RWin* window, RWin* container) {
    if (!rwin_IsLive(window)) return;
    container = rwin_OrRoot(container);
    if (!container) return;
    rwin_MoveWindow(window, (container->width - window->width) / 2, (container->height - window->height) / 2,
                    window->width, window->height);
}

void rwin_CenterWindowInLayout(RWin* window, RWin* container) {
    if (!rwin_IsLive(window)) return;
    if (container) {
        rwin_CenterWindow(window, container);
        return;
    }
    RWinData* d = rwin_State();
    if (!rwin_Root()) return;
    int left = d->layoutLeft, top = d->layoutTop, right = d->layoutRight, bottom = d->layoutBottom;
    rwin_MoveWindow(window, left + (right - window->width - left) / 2, top + (bottom - window->height - top) / 2,
                    window->width, window->height);
}

void rwin_CenterChildren(RWin* window) {
    window = rwin_OrRoot(window);
    if (!rwin_IsLive(window)) return;
    RWin* children[RWIN_MAX_CHILDREN];
    int count = rwin_CopyChildren(window, children);
    for (int i = 0; i < count; i++)
        if (rwin_IsLive(children[i]) && children[i]->parent == window) rwin_CenterWindow(children[i], window);
    rwin_State()->mouseX = 0;
    rwin_State()->mouseY = 0;
}

void rwin_PlaceInColumn(RWin* container, RWin* window, int column, int columns, int margin, int y) {
    container = rwin_OrRoot(container);
    if (!rwin_IsLive(window) || !container || columns <= 0) return;
    int x = (container->width - 2 * margin) * (2 * column - 1) / (2 * columns) + margin - window->width / 2;
    rwin_MoveWindow(window, x, y, window->width, window->height);
}

// ---------------------------------------------------------------- the layout rectangle

/*
rwin_ComputeLayoutRect

One screen: the widest 4:3 (or narrower, the screen's own shape) rectangle of
the full height, centred. Two screens side by side: the left one; three: the
middle one. A 5:4 screen pair or triple keeps the 5:4 shape.
*/
void rwin_ComputeLayoutRect(int width, int height, RECT* rect) {
    if (!rect) return;
    float r = height > 0 ? (float)width / (float)height : 1.0f;
    float shape;
    int left;
    if (r < 2.0f) {
        shape = r < 1.3333333f ? r : 1.3333333f;
    } else if (r < 3.0f) {
        shape = r - 2.5f < 0.1f ? 1.25f : 1.3333333f;
    } else {
        shape = r - 4.0f < -0.1f ? 1.25f : 1.3333333f;
    }
    int layoutWidth = (int)((float)height * shape + 0.1f);
    if (r >= 2.0f && r < 3.0f)
        left = 0;
    else
        left = (int)((float)width / 2.0f - (float)layoutWidth / 2.0f);
    rect->left = left;
    rect->top = 0;
    rect->right = left + layoutWidth;
    rect->bottom = height;
}

/*
rwin_GetLayoutRect

The stored rectangle. Without a root the answer is NULL, but the rectangle
is still filled with that of an 800 x 600 screen: the start-up pictures are
placed with it before the toolkit starts, and must not read garbage.
*/
RECT* rwin_GetLayoutRect(RECT* rect) {
    RWinData* d = rwin_State();
    if (!rect) return nullptr;
    if (!d || !rwin_Root()) {
        rwin_ComputeLayoutRect(800, 600, rect);
        return nullptr;
    }
    rect->left = d->layoutLeft;
    rect->top = d->layoutTop;
    rect->right = d->layoutRight;
    rect->bottom = d->layoutBottom;
    return rect;
}

void rwin_SetScreenSize(int width, int height) {
    RWin* root = rwin_Root();
    if (!root) return;
    if (width == root->width && height == root->height) return;
    rwin_StoreLayoutRect(width, height);
    rwin_MoveWindow(root, root->x, root->y, width, height);
}

/*
rwin_ApplyDisplayMode

A new display mode: the tree takes the mode's size, and in a window the game
window grows by its frame so that its client area is the mode's size (full
screen, the device's reset sizes it).
*/
void rwin_ApplyDisplayMode(int mode) {
    int32_t width = 0, height = 0;
    d3d_GetDisplayMode(mode, &width, &height);
    if (width <= 0 || height <= 0) return;  // no such mode on this device
    rwin_SetScreenSize(width, height);
    RWinData* d = rwin_State();
    if (!d || !d->mainWindow || !d3d_IsWindowed()) return;
    int frameWidth = 2 * (GetSystemMetrics(SM_CXEDGE) + GetSystemMetrics(SM_CXBORDER));
    int frameHeight =
        GetSystemMetrics(SM_CYCAPTION) + 2 * (GetSystemMetrics(SM_CYEDGE) + GetSystemMetrics(SM_CYBORDER));
    SetWindowPos(d->mainWindow, HWND_TOP, 0, 0, width + frameWidth, height + frameHeight, SWP_NOMOVE | SWP_NOZORDER);
}

void rwin_UpdateLayoutRect(void) {
    if (RWin* root = rwin_Root()) rwin_StoreLayoutRect(root->width, root->height);
}

void rwin_GetScreenSize(int32_t* width, int32_t* height) {
    RWin* root = rwin_Root();
    if (width) *width = root ? root->width : 0;
    if (height) *height = root ? root->height : 0;
}

// ---------------------------------------------------------------- slides

void rwin_StartSlide(RWin* window, int startX, int startY, int duration, int delay) {
    if (!rwin_IsLive(window)) return;
    if (duration < 1) duration = 1;  // a step per tick needs at least one tick
    window->slideTargetX = (int16_t)window->x;
    window->slideTargetY = (int16_t)window->y;
    window->slideStartX = (int16_t)startX;
    window->slideStartY = (int16_t)startY;
    window->slideTick = 0;
    window->slideDuration = (uint16_t)duration;
    window->slideDelay = (uint16_t)(delay < 0 ? 0 : delay);
    window->alpha = 0;
    window->preferredAlpha = 255;
    window->x = startX;
    window->y = startY;
    window->slideStepX = (float)(window->slideTargetX - startX) / (float)duration;
    window->slideStepY = (float)(window->slideTargetY - startY) / (float)duration;
    window->flags |= RWF_SLIDING;
}

void rwin_SlideInFromEdge(RWin* window, int edges, int duration) {
    if (!rwin_IsLive(window)) return;
    RWin* parent = window->parent;
    int px = parent ? parent->x : 0, py = parent ? parent->y : 0;
    int pw = parent ? parent->width : 0, ph = parent ? parent->height : 0;
    int x = window->x, y = window->y;
    if (edges & 1) y = py - window->height;
    if (edges & 2) x = px - window->width;
    if (edges & 4) y = py + ph;
    if (edges & 8) x = px + pw;
    rwin_StartSlide(window, x, y, duration, 0);
    rwin_SendMessage(window, RWM_SETALPHA, 0, 0);
}

RWin* rwin_FinishSlide(RWin* window) {
    if (!rwin_IsLive(window)) return window;
    window->x = window->slideTargetX;
    window->y = window->slideTargetY;
    window->flags &= ~RWF_SLIDING;
    return window;
}

// ---------------------------------------------------------------- timers

/*
rwin_SetTimer

The first free timer of the 32, counting down from the period. A full list
is the caller's problem, not this machine's broken state: the caller keeps a
NULL timer and goes on.
*/
RWinTimer* rwin_SetTimer(RWin* window, int id, int period) {
    RWinData* d = rwin_State();
    if (!d) return nullptr;
    for (RWinTimer& t : d->timers) {
        if (t.active) continue;
        t.active = 1;
        t.window = window;
        t.id = id;
        t.period = period;
        t.countdown = period;
        return &t;
    }
    RWIN_ERROR(RWIN_ERROR_TIMERS_FULL, nullptr);
    return nullptr;
}

int rwin_KillTimer(RWinTimer* timer) {
    if (timer) memset(timer, 0, sizeof(*timer));
    return 1;
}

int rwin_GetTimerCount(const RWinTimer* timer) { return timer ? timer->countdown : 0; }

/*
rwin_Update

The toolkit's work of one 10 ms tick: timers, slides, the idle count that
brings up tooltips, and the tick count. A timer's window may destroy itself
(and kill its timer) inside RWM_TIMER, so each record is read afresh.
*/
void rwin_Update(void) {
    RWinData* d = rwin_State();
    if (!d) return;
    for (RWinTimer& t : d->timers) {
        if (!t.active) continue;
        if (--t.countdown > 0) continue;
        t.countdown = t.period;
        if (rwin_IsLive(t.window)) rwin_SendMessage(t.window, RWM_TIMER, t.id, 0);
    }
    for (RWin& w : d->windows) {
        if (!w.live || !(w.flags & RWF_SLIDING)) continue;
        int alpha = 0;
        if (w.slideTick > w.slideDelay) {
            int step = w.slideTick - w.slideDelay;
            w.x = (int)((float)step * w.slideStepX + (float)w.slideStartX);
            w.y = (int)((float)step * w.slideStepY + (float)w.slideStartY);
            alpha = step * 255 / (w.slideDuration ? w.slideDuration : 1);
            alpha = alpha < 0 ? 0 : alpha > 255 ? 255 : alpha;
        }
        rwin_SendMessage(&w, RWM_SETALPHA, alpha, 0);
        if (!w.live) continue;
        w.slideTick++;
        if (w.slideTick >= w.slideDuration + w.slideDelay) {
            w.alpha = 255;
            w.x = w.slideTargetX;
            w.y = w.slideTargetY;
            w.flags &= ~RWF_SLIDING;
            // The children took the rising alpha with the window; they end with it.
            rwin_SendMessage(&w, RWM_SETALPHA, 255, 0);
        }
    }
    d->idleTicks++;
    if (d->tooltipWindow) {
        if (d->tooltipWindow != d->hoverWindow) d->tooltipWindow = nullptr;
    } else if (d->idleTicks == kTooltipIdleTicks && rwin_IsLive(d->hoverWindow)) {
        rwin_SendMessage(d->hoverWindow, RWM_HOVER, 0, 0);
    }
    d->tickCount++;
}

// ---------------------------------------------------------------- tooltips

/*
rwin_DrawStandardTooltip

The window's tooltip text wrapped only at its newlines, in a dark box below
the point where the mouse rested, or above it near the bottom of the screen
and right-aligned near its right edge. A window with a drawer of its own
makes its text when it is drawn (the command panel's slots and buttons keep
no text), so the drawer is asked whether or not the window holds a text.
*/
int64_t rwin_DrawStandardTooltip(RWin* window, int64_t a, int64_t b) {
    if (!rwin_IsLive(window) || playerprofile_GetTooltipLevel() == 0) return 1;
    if (window->tooltipDrawer) {
        window->tooltipDrawer(window->id, a, b);
        return 1;
    }
    if (!window->tooltip[0]) return 1;
    int32_t screenWidth, screenHeight;
    rwin_GetScreenSize(&screenWidth, &screenHeight);
    int x = rwin_PointX(b), y = rwin_PointY(b);
    const RWinWrapLayout* layout = rwin_WrapText(kTooltipFont, window->tooltip, 0, 0);
    bool right = false;
    if (x + layout->widest > screenWidth) {
        x = screenWidth - 4;
        right = true;
    }
    if (y + layout->totalHeight + 20 > screenHeight)
        y -= layout->totalHeight;
    else
        y += 20;
    int boxX = right ? x - layout->widest - 2 : x - 2;
    rwin_DrawBitmap(nullptr, boxX, y - 2, layout->widest + 4, layout->totalHeight + 4, nullptr, kTooltipBox);
    for (int i = 0; i < layout->lineCount; i++)
        rwin_DrawText(nullptr, kTooltipFont, layout->lines[i], x, y + i * layout->lineHeight, 0xFFFFFFFF,
                      right ? (uint32_t)RWIN_TEXT_RIGHT : 0u);
    return 1;
}

// ---------------------------------------------------------------- the resize grip

RWin* rwin_AddResizeGrip(RWin* window) {
    if (!rwin_IsLive(window)) return nullptr;
    RWinDesc grip;
    memset(&grip, 0, sizeof(grip));
    grip.parent = window;
    grip.proc = rwin_ResizeGripWndProc;
    window->resizeGrip = rwin_CreateWindow(RWIN_KIND_WINDOW, &grip);
    return window->resizeGrip;
}

/*
rwin_ResizeGripWndProc

The 8 x 8 corner of a resizable window. It takes the capture itself (nobody
else loses anything by it) and grows its parent by the mouse's movement. The
position it follows is the last mouse position the toolkit was told of,
which is the cursor's client position while the grip holds the capture.
*/
int64_t rwin_ResizeGripWndProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    RWinData* d = rwin_State();
    switch (message) {
    case RWM_CREATE:
        window->flags |= RWF_VISIBLE | RWF_NOBACKGROUND;
        if (RWin* parent = window->parent) {
            window->x = parent->width - kGripSize;
            window->y = parent->height - kGripSize;
        }
        window->width = window->height = kGripSize;
        break;
    case RWM_LBUTTONDOWN:
        if (!d->captureWindow) {
            d->captureWindow = window;
            window->kindState[0] = d->mouseX;
            window->kindState[1] = d->mouseY;
            d->currentCursor = kResizeCursor;
            const RWinCursor& c = d->cursors[kResizeCursor];
            d3d_SetD3DCursor(c.slot, c.hotX, c.hotY);
        }
        break;
    case RWM_MOUSEMOVE:
        if (d->captureWindow == window && rwin_IsLive(window->parent)) {
            int x = d->mouseX, y = d->mouseY;
            RWin* parent = window->parent;
            rwin_MoveWindow(parent, parent->x, parent->y, parent->width + x - window->kindState[0],
                            parent->height + y - window->kindState[1]);
            if (!rwin_IsLive(window)) return 1;
            window->x = parent->width - window->width;
            window->y = parent->height - window->height;
            window->kindState[0] = x;
            window->kindState[1] = y;
        }
        break;
    case RWM_LBUTTONUP:
        if (d->captureWindow == window) {
            rwin_ReleaseCapture();
            if (!rwin_IsLive(window)) return 1;
            d3d_SetWindowsCursor(nullptr);  // null: the platform's own arrow
            d->currentCursor = 0;
            const RWinCursor& c = d->cursors[0];
            d3d_SetD3DCursor(c.slot, c.hotX, c.hotY);
        }
        break;
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}
