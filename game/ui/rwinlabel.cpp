/*
rwinlabel.cpp

Two small kinds: the text label (kind 11), which draws its text wrapped into
its rectangle, plainly or centred, and the slider (kind 12), a horizontal
track with a draggable thumb child that maps the thumb's place onto an
integer range.

Slider kind state: minimum, maximum, position, step. The thumb (id 1) is a
plain window with its own procedure; its state field is 1 while it is
dragged, and its kind state holds the capture window it replaced (pool
index, -1 none) and the x inside the thumb where it was grabbed. Place and
value are converted with 10 bits of fixed point, rounding by 500/1024.

The slider's parent hears RWM_COMMAND (a = the slider's id, b = the slider)
whenever the mouse changes the position, and RWM_LBUTTONDOWN / RWM_LBUTTONUP
(a = the slider's id, b = 0) when a drag starts and ends. Setting the
position by message tells nobody.
*/
#include "game/ui/rwinlabel.h"

#include <cstring>

#include "game/ui/rwin.h"
#include "game/ui/rwindraw.h"
#include "game/ui/rwinint.h"
#include "game/ui/rwinlayout.h"
#include "shared/core/str.h"
#include "shared/render/primitive.h"

namespace {
enum { kMin, kMax, kPos, kStep };
enum { kThumbSavedCapture, kThumbGrabX };
constexpr int kThumbId = 1;
constexpr const char* kThumbBitmap = "slider_on_side.tga";
constexpr uint32_t kLabelDefaultColour = 0xFFFFFFFF;
constexpr uint32_t kTrackColour = 0xFF000000;
constexpr uint32_t kTrackDisabledColour = 0xFF6F6F6F;
constexpr uint32_t kTickColour = 0xFF202020;
constexpr int kTextInset = 2;

int rwin_Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// ---------------------------------------------------------------- label

void rwin_DrawLabel(RWin* label) {
    uint32_t t = label->textFlags;
    const RWinWrapLayout* wrap = rwin_WrapText(label->font, label->text, label->width, label->height);
    if (!wrap) return;
    if (!(t & (RWIN_TEXT_CENTRE | RWIN_TEXT_VCENTRE))) {
        for (int i = 0; i < wrap->lineCount; i++)
            rwin_DrawText(label, label->font, wrap->lines[i], kTextInset, kTextInset + i * wrap->lineHeight,
                          kLabelDefaultColour, 0);
        return;
    }
    int y = (t & RWIN_TEXT_VCENTRE) ? label->height / 2 + kTextInset : kTextInset;
    int x = (t & RWIN_TEXT_CENTRE) ? label->width / 2 + kTextInset : kTextInset;
    uint32_t colour = label->textColour ? label->textColour : kLabelDefaultColour;
    if (t & RWIN_TEXT_VCENTRE)
        y -= wrap->totalHeight / 2;
    else if (t & RWIN_TEXT_BOTTOM)
        y -= wrap->totalHeight;
    uint32_t passed = t & (RWIN_TEXT_CENTRE | RWIN_TEXT_RIGHT | RWIN_TEXT_SHADOW | RWIN_TEXT_OUTLINE);
    for (int i = 0; i < wrap->lineCount; i++)
        rwin_DrawText(label, label->font, wrap->lines[i], x, y + i * wrap->lineHeight, colour, passed);
}

// ---------------------------------------------------------------- slider

RWin* rwin_SliderThumb(RWin* slider) { return rwin_GetChildByID(slider, kThumbId); }

void rwin_SliderTellParent(RWin* slider, uint32_t message, int64_t b) {
    if (rwin_IsLive(slider) && rwin_IsLive(slider->parent)) rwin_SendMessage(slider->parent, message, slider->id, b);
}

// The room the thumb moves in.
int rwin_SliderTravel(const RWin* slider, const RWin* thumb) { return slider->width - thumb->width; }

void rwin_MoveThumbTo(RWin* thumb, int x) { rwin_MoveWindow(thumb, x, thumb->y, thumb->width, thumb->height); }

void rwin_SliderCreate(RWin* slider) {
    RWinDesc desc;
    memset(&desc, 0, sizeof(desc));
    desc.parent = slider;
    desc.id = kThumbId;
    desc.flags = RWF_VISIBLE;
    desc.proc = rwin_SliderThumbWndProc;
    // Without its bitmap the thumb is a square as high as the track.
    desc.width = slider->height;
    desc.height = slider->height * 4;
    str_SafeCopy(desc.bitmap, kThumbBitmap, sizeof(desc.bitmap));
    RWin* thumb = rwin_CreateWindow(RWIN_KIND_WINDOW, &desc);
    if (!rwin_IsLive(slider)) return;
    int* s = slider->kindState;
    s[kMin] = 0;
    s[kMax] = 100;
    s[kPos] = 0;
    s[kStep] = 1;
    if (thumb) rwin_MoveThumbTo(thumb, 0);
}

// A press on the track centres the thumb on the press, within the track.
void rwin_SliderTrackClick(RWin* slider, int64_t b) {
    RWin* thumb = rwin_SliderThumb(slider);
    if (!thumb) return;
    int x = (int)(b & 0xFFFF);
    if (x > slider->width) return;
    int half = thumb->width / 2;
    int nx = x < half ? 0 : x - half;
    int travel = rwin_SliderTravel(slider, thumb);
    if (nx > travel) nx = travel;
    rwin_MoveThumbTo(thumb, nx);
    rwin_SliderPosFromThumb(slider);
}

void rwin_SliderDrawTrack(RWin* slider) {
    if (slider->bitmap) return;
    uint32_t colour = (slider->flags & RWF_DISABLED) ? kTrackDisabledColour : kTrackColour;
    int y = slider->height / 2;
    rwin_DrawLine(slider, 0, y, slider->width, y, colour);
}

// The thumb hands the capture back to the window it took it from.
void rwin_ThumbRestoreCapture(RWin* thumb) {
    RWinData* d = rwin_State();
    if (!d || d->captureWindow != thumb) return;
    int kept = thumb->kindState[kThumbSavedCapture];
    RWin* back = kept >= 0 && kept < RWIN_MAX_WINDOWS ? &d->windows[kept] : nullptr;
    if (!rwin_IsLive(back)) back = nullptr;
    d->captureWindow = back;
    thumb->kindState[kThumbSavedCapture] = -1;
    rwin_SendMessage(thumb, RWM_CAPTURELOST, 0, (int64_t)(intptr_t)back);
}

void rwin_ThumbStartDrag(RWin* thumb, RWin* slider, int64_t b) {
    RWinData* d = rwin_State();
    RWin* previous = d->captureWindow;
    thumb->kindState[kThumbSavedCapture] = rwin_Index(previous);
    d->captureWindow = thumb;
    rwin_SendMessage(previous, RWM_CAPTURELOST, 0, (int64_t)(intptr_t)thumb);
    if (!rwin_IsLive(thumb)) return;
    thumb->state = 1;
    thumb->kindState[kThumbGrabX] = rwin_PointX(b);
    rwin_SliderTellParent(slider, RWM_LBUTTONDOWN, 0);
}

void rwin_ThumbDrag(RWin* thumb, RWin* slider, int64_t b) {
    int x = thumb->x + rwin_PointX(b) - thumb->kindState[kThumbGrabX];
    int travel = rwin_SliderTravel(slider, thumb);
    rwin_MoveThumbTo(thumb, rwin_Clamp(x, 0, travel > 0 ? travel : 0));
    if (rwin_IsLive(slider)) rwin_SliderPosFromThumb(slider);
}

void rwin_ThumbDraw(RWin* thumb) {
    RWinBitmapSlot* slot = thumb->bitmap;
    if (!slot || !slot->inUse || !rwin_EnsureBitmapLoaded(slot)) return;
    int frame = thumb->state == 1 ? 1 : (thumb->flags & RWF_DISABLED) ? 3 : thumb == rwin_GetHoverWindow() ? 2 : 0;
    int x = 0, y = 0;
    rwin_WindowToScreen(thumb, &x, &y);
    rwin_DrawTexturePiece(thumb, slot->texture, x, y, thumb->width, thumb->height,
                          rwin_ScaleColour(0xFFFFFFFF, thumb->alpha), frame, 4);
}
}  // namespace

/*
rwin_LabelWndProc

Without alignment flags the text is white at the top left whatever the text
colour; centred layouts use the text colour and pass the drawing flags on.
*/
int64_t rwin_LabelWndProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    if (message == RWM_DRAW) rwin_DrawLabel(window);
    return rwin_DefWindowProc(window, message, a, b);
}

void rwin_SliderPosFromThumb(RWin* slider) {
    if (!rwin_IsLive(slider)) return;
    RWin* thumb = rwin_SliderThumb(slider);
    if (!thumb) return;
    int* s = slider->kindState;
    int travel = rwin_SliderTravel(slider, thumb);
    int64_t ratio = travel != 0 ? ((int64_t)thumb->x * 1024) / travel : 0;
    int64_t span = (int64_t)s[kMax] - s[kMin];
    int position = (int)(s[kMin] + ((span * ratio + 500) >> 10));
    if (position == s[kPos]) return;
    s[kPos] = position;
    rwin_SliderTellParent(slider, RWM_COMMAND, (int64_t)(intptr_t)slider);
}

void rwin_SliderPlaceThumb(RWin* slider) {
    if (!rwin_IsLive(slider)) return;
    RWin* thumb = rwin_SliderThumb(slider);
    if (!thumb) return;
    int* s = slider->kindState;
    int64_t span = (int64_t)s[kMax] - s[kMin];
    int x = 0;
    if (span != 0) x = (int)(((((int64_t)s[kPos] - s[kMin]) * 1024 / span) * rwin_SliderTravel(slider, thumb)) >> 10);
    rwin_MoveThumbTo(thumb, x);
}

/*
rwin_SliderWndProc

The range, the position and the track click; the thumb does the dragging.
Everything but RWM_SL_GETPOS goes on to the default procedure.
*/
int64_t rwin_SliderWndProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    int* s = window->kindState;
    switch (message) {
    case RWM_CREATE: rwin_SliderCreate(window); break;
    case RWM_LBUTTONDOWN: rwin_SliderTrackClick(window, b); break;
    case RWM_RBUTTONDOWN:
        if (rwin_IsLive(window->parent)) rwin_SendMessage(window->parent, message, a, b);
        break;
    case RWM_DRAW: rwin_SliderDrawTrack(window); break;
    case RWM_SL_SETRANGE:
        s[kMin] = (int16_t)((b >> 16) & 0xFFFF);
        s[kMax] = (int)(b & 0xFFFF);
        s[kPos] = rwin_Clamp(s[kPos], s[kMin], s[kMax]);
        rwin_SliderPlaceThumb(window);
        break;
    case RWM_SL_GETPOS: return s[kPos];
    case RWM_SL_SETPOS:
        s[kPos] = rwin_Clamp((int)b, s[kMin], s[kMax]);
        rwin_SliderPlaceThumb(window);
        break;
    case RWM_SL_SETSTEP:
        s[kStep] = (int)b;
        rwin_SliderPlaceThumb(window);
        break;
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}

/*
rwin_SliderThumbWndProc

A press starts a drag with the capture borrowed from whoever held it (a
second press while dragging ends it); the release hands the capture back,
takes the value and snaps the thumb to that value's place.
*/
int64_t rwin_SliderThumbWndProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    RWinData* d = rwin_State();
    RWin* slider = window->parent;
    switch (message) {
    case RWM_CREATE:
        window->flags |= RWF_NOBACKGROUND;
        window->height /= 4;
        window->kindState[kThumbSavedCapture] = -1;
        break;
    case RWM_MOUSEMOVE:
        if (window->state == 1 && rwin_IsLive(slider)) rwin_ThumbDrag(window, slider, b);
        break;
    case RWM_LBUTTONDOWN:
        if (window->flags & RWF_DISABLED) break;
        if (window->state != 1) {
            rwin_ThumbStartDrag(window, slider, b);
        } else {
            window->state = 0;
            rwin_ReleaseCapture();
            rwin_SliderTellParent(slider, RWM_LBUTTONUP, 0);
        }
        break;
    case RWM_LBUTTONUP:
        window->state = 0;
        if (d && d->captureWindow == window) {
            rwin_ThumbRestoreCapture(window);
            rwin_SliderPosFromThumb(slider);
            rwin_SliderPlaceThumb(slider);
        }
        rwin_SliderTellParent(slider, RWM_LBUTTONUP, 0);
        break;
    case RWM_RBUTTONDOWN:
        if (rwin_IsLive(slider)) rwin_SendMessage(slider, message, a, b);
        break;
    case RWM_DRAW: rwin_ThumbDraw(window); return 1;
    case RWM_DESTROY: rwin_ThumbRestoreCapture(window); break;
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}

/*
rwin_SliderTicksWndProc

Tick marks for a child of a slider: one vertical line per value of the
slider's range, drawn as one held batch.
*/
int64_t rwin_SliderTicksWndProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    if (message != RWM_DRAW) return rwin_DefWindowProc(window, message, a, b);
    RWin* slider = window->parent;
    if (!rwin_IsLive(slider) || slider->kind != RWIN_KIND_SLIDER) return 1;
    int64_t n = (int64_t)slider->kindState[kMax] - slider->kindState[kMin] + 1;
    if (n <= 0) return 1;
    int spacing = (int)((window->width - 32) / n);
    primitive_HoldMaterial();
    for (int64_t i = 0; i < n; i++) {
        int x = 16 + spacing / 2 + (int)i * spacing;
        rwin_DrawLine(window, x, 0, x, window->height, kTickColour);
    }
    primitive_ReleaseMaterialHold();
    primitive_Flush();
    return 1;
}
