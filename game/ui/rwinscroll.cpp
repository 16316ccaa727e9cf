/*
rwinscroll.cpp

The vertical scroll bar (kind 7): two auto-repeating arrow buttons, two page
areas that act at the press, and a thumb that can be dragged, as five child
windows in that drawing order. Its position is an integer between a minimum
and a maximum, and every change goes to the parent as RWM_COMMAND (a = the
bar's id, b = the bar).

Kind state of the bar: minimum, maximum, position, page, arrow size. Of the
thumb: the capture window it replaced, by pool index (-1 none), and the y
inside the thumb where it was grabbed. The thumb's place and the position
are converted with 10 bits of fixed point.
*/
#include "game/ui/rwinscroll.h"

#include <cstring>

#include "game/ui/rwin.h"
#include "game/ui/rwinbutton.h"
#include "game/ui/rwindraw.h"
#include "game/ui/rwinint.h"
#include "game/ui/rwinlayout.h"
#include "shared/core/str.h"

namespace {
enum { kMin, kMax, kPos, kPage, kArrow };
constexpr uint32_t kPageArea = 0x40000000;

int rwin_Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

RWin* rwin_Part(RWin* bar, int id) { return rwin_GetChildByID(bar, id); }

int64_t rwin_TellParent(RWin* bar) {
    if (!rwin_IsLive(bar->parent)) return 0;
    return rwin_SendMessage(bar->parent, RWM_COMMAND, bar->id, (int64_t)(intptr_t)bar);
}

RWin* rwin_MakePart(RWin* bar, int id, int kind, uint32_t style, const char* bitmap, RWinProc proc) {
    RWinDesc desc;
    memset(&desc, 0, sizeof(desc));
    desc.parent = bar;
    desc.id = id;
    desc.flags = RWF_VISIBLE;
    desc.style = style;
    desc.proc = proc;
    desc.width = bar->width;
    desc.height = bar->width;
    if (bitmap) {
        str_SafeCopy(desc.bitmap, bitmap, sizeof(desc.bitmap));
        desc.bitmapReload = 1;
    } else {
        desc.backgroundColour = kPageArea;
    }
    return rwin_CreateWindow(kind, &desc);
}

// The room the thumb moves in: the bar's height less the arrows and the thumb.
int rwin_Range(RWin* bar, RWin* thumb) { return bar->height - 2 * bar->kindState[kArrow] - thumb->height; }

void rwin_Step(RWin* bar, int id) {
    int* s = bar->kindState;
    int page = s[kPage];
    bool pagesOff = rwin_IsLive(bar->parent) && (bar->parent->style & 0x4);
    switch (id) {
    case RWIN_SB_UP: s[kPos]--; break;
    case RWIN_SB_DOWN: s[kPos]++; break;
    case RWIN_SB_PAGEUP:
        if (pagesOff) return;
        s[kPos] -= page > 1 ? page - 1 : 1;
        break;
    case RWIN_SB_PAGEDOWN:
        if (pagesOff) return;
        s[kPos] += page > 1 ? page - 1 : 1;
        break;
    default: return;
    }
    s[kPos] = rwin_Clamp(s[kPos], s[kMin], s[kMax]);
    rwin_ScrollPlaceThumb(bar);
    rwin_TellParent(bar);
}

// The thumb hands the capture back to the window it took it from.
void rwin_ThumbReturnCapture(RWin* thumb) {
    RWinData* d = rwin_State();
    if (d->captureWindow != thumb) return;
    int kept = thumb->kindState[0];
    RWin* back = kept >= 0 && kept < RWIN_MAX_WINDOWS ? &d->windows[kept] : nullptr;
    if (!rwin_IsLive(back)) back = nullptr;
    d->captureWindow = back;
    thumb->kindState[0] = -1;
    rwin_SendMessage(thumb, RWM_CAPTURELOST, 0, (int64_t)(intptr_t)back);
}
}  // namespace

void rwin_ScrollLayoutTracks(RWin* bar) {
    if (!rwin_IsLive(bar)) return;
    RWin* thumb = rwin_Part(bar, RWIN_SB_THUMB);
    if (!thumb) return;
    int a = bar->kindState[kArrow];
    if (RWin* up = rwin_Part(bar, RWIN_SB_PAGEUP)) {
        up->x = 0;
        up->y = a;
        up->width = a;
        up->height = thumb->y - a;
    }
    if (RWin* down = rwin_Part(bar, RWIN_SB_PAGEDOWN)) {
        down->x = 0;
        down->y = thumb->y + thumb->height;
        down->width = a;
        down->height = bar->height - a - down->y;
    }
}

void rwin_ScrollPlaceThumb(RWin* bar) {
    if (!rwin_IsLive(bar)) return;
    RWin* thumb = rwin_Part(bar, RWIN_SB_THUMB);
    if (!thumb) return;
    int* s = bar->kindState;
    int span = s[kMax] - s[kMin];
    if (span > 0) {
        int range = rwin_Range(bar, thumb);
        thumb->y = s[kArrow] + ((range * (((s[kPos] - s[kMin]) * 1024) / span)) >> 10);
    }
    rwin_ScrollLayoutTracks(bar);
}

void rwin_ScrollPosFromThumb(RWin* bar) {
    if (!rwin_IsLive(bar)) return;
    RWin* thumb = rwin_Part(bar, RWIN_SB_THUMB);
    if (!thumb) return;
    int* s = bar->kindState;
    int range = rwin_Range(bar, thumb);
    if (range == 0) return;
    int position = s[kMin] + (((((thumb->y - s[kArrow]) * 1024) / range) * (s[kMax] - s[kMin]) + 500) >> 10);
    position = rwin_Clamp(position, s[kMin], s[kMax]);
    if (position == s[kPos]) return;
    s[kPos] = position;
    rwin_TellParent(bar);
}

int64_t rwin_SetScrollInfo(RWin* bar, int minimum, int maximum, int position, int page) {
    if (!rwin_IsLive(bar)) return 0;
    int* s = bar->kindState;
    s[kMin] = minimum;
    s[kMax] = maximum;
    s[kPos] = rwin_Clamp(position, minimum, maximum);
    s[kPage] = page;
    rwin_ScrollPlaceThumb(bar);
    return rwin_TellParent(bar);
}

void rwin_GetScrollInfo(RWin* bar, RWinScrollInfo* out) {
    if (!out) return;
    memset(out, 0, sizeof(*out));
    if (!rwin_IsLive(bar)) return;
    out->minimum = bar->kindState[kMin];
    out->maximum = bar->kindState[kMax];
    out->position = bar->kindState[kPos];
    out->page = bar->kindState[kPage];
}

/*
rwin_ScrollBarWndProc

Builds its five parts, steps on their commands and lays them out again when
its rectangle is set.
*/
int64_t rwin_ScrollBarWndProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    int* s = window->kindState;
    switch (message) {
    case RWM_CREATE: {
        RWin* up = rwin_MakePart(window, RWIN_SB_UP, RWIN_KIND_BUTTON, RWIN_BS_NOTIFYONPRESS | RWIN_BS_AUTOREPEAT,
                                 "TT_Button_ScrUP.tga", nullptr);
        if (up) window->width = up->width;
        s[kArrow] = up ? up->height : window->width;
        rwin_MakePart(window, RWIN_SB_PAGEUP, RWIN_KIND_BUTTON, RWIN_BS_NOTIFYONPRESS, nullptr, nullptr);
        RWin* thumb =
            rwin_MakePart(window, RWIN_SB_THUMB, RWIN_KIND_WINDOW, 0, "TT_Button_Slider.tga", rwin_ScrollThumbWndProc);
        rwin_MakePart(window, RWIN_SB_PAGEDOWN, RWIN_KIND_BUTTON, RWIN_BS_NOTIFYONPRESS, nullptr, nullptr);
        RWin* down = rwin_MakePart(window, RWIN_SB_DOWN, RWIN_KIND_BUTTON, RWIN_BS_NOTIFYONPRESS | RWIN_BS_AUTOREPEAT,
                                   "TT_Button_ScrDWN.tga", nullptr);
        if (down) down->y = window->height - s[kArrow];
        s[kMin] = 0;
        s[kMax] = 100;
        s[kPos] = 0;
        if (thumb) thumb->y = s[kArrow];
        rwin_ScrollLayoutTracks(window);
        return 1;
    }
    case RWM_COMMAND: rwin_Step(window, (int)a); return 1;
    case RWM_MOVED: {
        static const int order[] = {RWIN_SB_PAGEUP, RWIN_SB_PAGEDOWN, RWIN_SB_THUMB, RWIN_SB_UP};
        for (int id : order)
            if (RWin* part = rwin_Part(window, id)) rwin_MoveWindow(part, 0, 0, part->width, part->height);
        if (!rwin_IsLive(window)) return 1;
        if (RWin* up = rwin_Part(window, RWIN_SB_UP)) s[kArrow] = up->height;
        if (RWin* down = rwin_Part(window, RWIN_SB_DOWN))
            rwin_MoveWindow(down, 0, window->height - s[kArrow], down->width, down->height);
        return 1;
    }
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}

/*
rwin_ScrollThumbWndProc

Dragged with the capture it borrowed from whoever held it; on release the
position is taken from where it stands and it snaps to that position's place.
*/
int64_t rwin_ScrollThumbWndProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    RWinData* d = rwin_State();
    RWin* bar = window->parent;
    switch (message) {
    case RWM_CREATE:
        window->flags |= RWF_NOBACKGROUND;
        window->height /= 4;
        window->kindState[0] = -1;
        break;
    case RWM_LBUTTONDOWN:
        if (!(window->flags & RWF_DISABLED)) {
            RWin* previous = d->captureWindow;
            window->kindState[0] = rwin_Index(previous);
            d->captureWindow = window;
            rwin_SendMessage(previous, RWM_CAPTURELOST, 0, (int64_t)(intptr_t)window);
            window->state = 1;
            window->kindState[1] = rwin_PointY(b);
        }
        return 1;
    case RWM_MOUSEMOVE:
        if (window->state == 1 && rwin_IsLive(bar)) {
            int arrow = bar->kindState[kArrow];
            int y = rwin_PointY(b) + window->y - window->kindState[1];
            window->y = rwin_Clamp(y, arrow, bar->height - window->height - arrow);
            rwin_ScrollPosFromThumb(bar);
            if (rwin_IsLive(bar)) rwin_ScrollLayoutTracks(bar);
        }
        return 1;
    case RWM_LBUTTONUP:
        window->state = 0;
        if (d->captureWindow == window) {
            rwin_ThumbReturnCapture(window);
            if (!rwin_IsLive(bar)) return 1;
            rwin_ScrollPosFromThumb(bar);
            rwin_ScrollPlaceThumb(bar);
        }
        return 1;
    case RWM_DESTROY: rwin_ThumbReturnCapture(window); break;
    case RWM_MOVED:
        if (rwin_IsLive(bar) && bar->kind == RWIN_KIND_SCROLLBAR) {
            rwin_ScrollPosFromThumb(bar);
            if (rwin_IsLive(bar)) rwin_ScrollLayoutTracks(bar);
        }
        return 1;
    case RWM_DRAW: {
        RWinBitmapSlot* slot = window->bitmap;
        if (!slot || !slot->inUse || !rwin_EnsureBitmapLoaded(slot)) return 1;
        int frame = window->state == 1                ? 1
                    : (window->flags & RWF_DISABLED)  ? 3
                    : window == rwin_GetHoverWindow() ? 2
                                                      : 0;
        int x = 0, y = 0;
        rwin_WindowToScreen(window, &x, &y);
        rwin_DrawTexturePiece(window, slot->texture, x, y, window->width, window->height,
                              rwin_ScaleColour(0xFFFFFFFF, window->alpha), frame, 4);
        return 1;
    }
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}
