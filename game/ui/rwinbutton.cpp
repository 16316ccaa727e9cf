/*
rwinbutton.cpp

The clickable kinds: the button (kind 2), the check box (kind 5) and the
radio button (kind 6). Each tells its parent RWM_COMMAND (a = its id, b =
itself) and passes what it does not consume to rwin_DefWindowProc.

Their bitmaps are strips of state frames stacked in one texture: a button's
and a button-look radio button's have 4 (normal, pressed, hover, disabled),
a check box's and a classic radio button's 6 (normal, hover, disabled, then
the same three checked).

The parent may destroy the control while it is told, so nothing of the
control is touched after a notification without checking it is still live.
*/
#include "game/ui/rwinbutton.h"

#include <cstring>

#include "game/ui/rwin.h"
#include "game/ui/rwindraw.h"
#include "game/ui/rwinint.h"
#include "game/ui/rwinlayout.h"
#include "shared/core/mem.h"
#include "shared/render/primitive.h"
#include "shared/sound/sound.h"

namespace {
constexpr uint32_t kDisabledText = 0xFF4F4F4F;
constexpr uint32_t kDefaultButtonText = 0xFFF0F0F0;
constexpr int kFirstDelayTicks = 80;
constexpr int kRepeatTicks = 10;
// The interface's sounds are fixed entries of the sound cache: the click
// (entry 0) at half volume, the refusal beep (entry 1) at full.
constexpr int kClickSound = 0, kRefusalSound = 1;
constexpr float kClickVolume = 0.5f, kRefusalVolume = 1.0f;

// The button's two timers live in its kind record.
struct RWinButtonState {
    RWinTimer* firstDelay;
    RWinTimer* repeat;
};

RWinButtonState* rwin_ButtonState(RWin* window) {
    if (!window->kindPointer) window->kindPointer = MEM_ALLOC(sizeof(RWinButtonState), MEMA_ZERO, "Rwin: Button");
    return (RWinButtonState*)window->kindPointer;
}

void rwin_KillButtonTimers(RWin* window) {
    RWinButtonState* s = (RWinButtonState*)window->kindPointer;
    if (!s) return;
    // A timer record may have been taken by another window since; only our own is cleared.
    if (s->firstDelay && s->firstDelay->active && s->firstDelay->window == window) rwin_KillTimer(s->firstDelay);
    if (s->repeat && s->repeat->active && s->repeat->window == window) rwin_KillTimer(s->repeat);
    s->firstDelay = s->repeat = nullptr;
}

void rwin_NotifyParent(RWin* window, bool left) {
    if (rwin_IsLive(window->parent))
        rwin_SendMessage(window->parent, RWM_COMMAND, window->id, left ? (int64_t)(intptr_t)window : 0);
}

bool rwin_Hovered(const RWin* window) { return window == rwin_GetHoverWindow(); }

// Frame n of a strip of frameCount over the whole window, in screen coordinates.
void rwin_DrawStripFrame(RWin* window, int frame, int frameCount, uint32_t colour) {
    RWinBitmapSlot* slot = window->bitmap;
    if (!slot || !slot->inUse || !rwin_EnsureBitmapLoaded(slot)) return;
    int x = 0, y = 0;
    rwin_WindowToScreen(window, &x, &y);
    rwin_DrawTexturePiece(window, slot->texture, x, y, window->width, window->height, colour, frame, frameCount);
}

bool rwin_HasBitmap(RWin* window) {
    return window->bitmap && window->bitmap->inUse && rwin_EnsureBitmapLoaded(window->bitmap);
}

int64_t rwin_TooltipToParent(RWin* window, int64_t b) {
    if (rwin_IsLive(window->parent)) rwin_SendMessage(window->parent, RWM_DRAWTOOLTIP, window->id, b);
    return 1;
}

void rwin_DrawButton(RWin* window) {
    bool disabled = (window->flags & RWF_DISABLED) != 0;
    bool pressed = window->state == 1;
    if (rwin_HasBitmap(window)) {
        if (window->flags & RWF_SINGLEIMAGE) {
            rwin_DrawStateBitmap(window, window->flags);
        } else {
            uint32_t colour = rwin_ScaleColour(0xFFFFFFFF, window->alpha);
            int frame = 0;
            if (pressed)
                frame = 1;
            else if (disabled)
                frame = 3;
            else if (rwin_Hovered(window)) {
                frame = 2;
                if (window->style & RWIN_BS_PULSEHOVER) colour = rwin_PulseColour(window);
            } else if (window->style & RWIN_BS_PULSEUNTILPRESSED)
                colour = rwin_PulseColour(window);
            rwin_DrawStripFrame(window, frame, 4, colour);
        }
    } else if (window->backgroundColour >> 24) {
        uint32_t colour = pressed ? 0xFF000000 : window->backgroundColour;
        rwin_DrawBitmap(window, 0, 0, window->width, window->height, nullptr, rwin_ScaleColour(colour, window->alpha));
    }
    uint32_t colour = (window->textColour >> 24) ? window->textColour : kDefaultButtonText;
    if (disabled) colour = kDisabledText;
    int shift = pressed ? 2 : 0;
    rwin_DrawText(window, window->font, window->text, window->width / 2 + shift, window->height / 2 + shift, colour,
                  RWIN_TEXT_CENTRE | RWIN_TEXT_VCENTRE);
}
}  // namespace

void rwin_PlayClick(void) { sound_PlayCachedSound(kClickSound, kClickVolume); }

void rwin_PlayRefusal(void) { sound_PlayCachedSound(kRefusalSound, kRefusalVolume); }

/*
rwin_ButtonWndProc

A button tells its parent when it is released after a press on it, with the
click, or at the press with style 0x1 (then without a click, and repeating
while held with 0x2: after 0.8 s, then every 0.1 s).
*/
int64_t rwin_ButtonWndProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    bool right = message == RWM_RBUTTONDOWN || message == RWM_RBUTTONUP;
    switch (message) {
    case RWM_CREATE:
        window->flags |= RWF_NOBACKGROUND;
        rwin_ButtonState(window);
        break;
    case RWM_BITMAPCHANGED:
        if (window->bitmap && !(window->flags & RWF_KEEPSIZE)) {
            window->width = window->bitmap->width;
            window->height = window->bitmap->height / 4;
        }
        return 1;
    case RWM_LBUTTONDOWN:
    case RWM_RBUTTONDOWN:
        if (right && !(window->style & RWIN_BS_RIGHTBUTTON)) break;
        window->style &= ~RWIN_BS_PULSEUNTILPRESSED;
        if (!(window->flags & RWF_DISABLED)) {
            if (window->style & RWIN_BS_NOTIFYONPRESS) {
                rwin_NotifyParent(window, !right);
                if (!rwin_IsLive(window)) return 1;
                if ((window->style & RWIN_BS_AUTOREPEAT) && rwin_ButtonState(window)) {
                    rwin_KillButtonTimers(window);
                    rwin_ButtonState(window)->firstDelay = rwin_SetTimer(window, 1, kFirstDelayTicks);
                }
            }
            window->state = 1;
        }
        break;
    case RWM_LBUTTONUP:
    case RWM_RBUTTONUP: {
        if (right && !(window->style & RWIN_BS_RIGHTBUTTON)) break;
        rwin_KillButtonTimers(window);
        bool pressed = window->state == 1;
        window->state = 0;
        if (pressed && !(window->style & RWIN_BS_NOTIFYONPRESS)) {
            rwin_PlayClick();
            rwin_NotifyParent(window, !right);
            if (!rwin_IsLive(window)) return 1;
        }
        break;
    }
    case RWM_TIMER:
        if (!(window->style & RWIN_BS_NOTIFYONPRESS)) break;
        if (a == 1) {
            rwin_NotifyParent(window, true);
            if (!rwin_IsLive(window)) return 1;
            rwin_KillButtonTimers(window);
            if (RWinButtonState* s = rwin_ButtonState(window)) s->repeat = rwin_SetTimer(window, 2, kRepeatTicks);
        } else if (a == 2) {
            rwin_NotifyParent(window, true);
            if (!rwin_IsLive(window)) return 1;
        }
        break;
    case RWM_MOUSELEAVE:
        rwin_KillButtonTimers(window);
        window->state = 0;
        break;
    case RWM_DESTROY: rwin_KillButtonTimers(window); break;
    case RWM_DRAWTOOLTIP:
        if (window->flags & RWF_PARENTTOOLTIP) return rwin_TooltipToParent(window, b);
        break;
    case RWM_DRAW: rwin_DrawButton(window); return 1;
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}

/*
rwin_CheckBoxWndProc

A click toggles the check and tells the parent; a disabled box ignores it.
*/
int64_t rwin_CheckBoxWndProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    switch (message) {
    case RWM_CREATE:
        window->flags |= RWF_NOBACKGROUND;
        if (!(window->flags & RWF_SINGLEIMAGE)) window->height /= 6;
        break;
    case RWM_LBUTTONDOWN:
        if (!(window->flags & RWF_DISABLED)) {
            window->state = window->state == 1 ? 0 : 1;
            rwin_NotifyParent(window, true);
            if (!rwin_IsLive(window)) return 1;
        }
        break;
    case RWM_DRAWTOOLTIP:
        if (window->flags & RWF_PARENTTOOLTIP) return rwin_TooltipToParent(window, b);
        break;
    case RWM_DRAW: {
        bool disabled = (window->flags & RWF_DISABLED) != 0;
        bool checked = window->state == 1;
        bool hovered = rwin_Hovered(window);
        if (rwin_HasBitmap(window)) {
            if (window->flags & RWF_SINGLEIMAGE) {
                uint32_t colour;
                if (disabled)
                    colour = rwin_ScaleColour(0x6FBFBFBF, window->alpha);
                else if (hovered)
                    colour = rwin_ScaleColour(0xFFD0D0D0, window->alpha);
                else if (!checked && (window->style & RWIN_CS_PULSEUNCHECKED))
                    colour = rwin_PulseColour(window);
                else
                    colour = rwin_ScaleColour(checked ? 0xFFFFFFFF : 0x60FFFFFF, window->alpha);
                if (window->material) rwin_DrawStripFrame(window, 0, 1, colour);
                if (hovered) {
                    int x = 0, y = 0;
                    rwin_WindowToScreen(window, &x, &y);
                    primitive_DrawRect2D((float)x, (float)y, (float)(x + window->width), (float)(y + window->height),
                                         rwin_ScaleColour(0xFFD0D0D0, window->alpha), 2.0f);
                }
            } else {
                int frame = disabled ? 2 : hovered ? 1 : 0;
                if (checked) frame += 3;
                rwin_DrawStripFrame(window, frame, 6, rwin_ScaleColour(0xFFFFFFFF, window->alpha));
            }
        }
        uint32_t colour = (window->textColour >> 24) ? window->textColour : 0xFFFFFFFF;
        if (disabled) colour = kDisabledText;
        rwin_DrawText(window, window->font, window->text, window->width + 10, 2, colour, 0);
        return 1;
    }
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}

void rwin_SetRadioGroup(RWin* parent, int group, int state) {
    parent = rwin_OrRoot(parent);
    if (!rwin_IsLive(parent) || !parent->children) return;
    for (int i = 0; i < parent->childCount; i++) {
        RWin* child = parent->children[i];
        if (rwin_IsLive(child) && child->proc == rwin_RadioButtonWndProc && child->group == group) child->state = state;
    }
}

namespace {
void rwin_DrawRadioButton(RWin* window) {
    bool disabled = (window->flags & RWF_DISABLED) != 0;
    bool selected = window->state == 1;
    bool hovered = rwin_Hovered(window);
    if (!(window->style & RWIN_RS_BUTTONLOOK)) {
        if (rwin_HasBitmap(window)) {
            int frame = disabled ? 2 : hovered ? 1 : 0;
            if (selected) frame += 3;
            rwin_DrawStripFrame(window, frame, 6, rwin_ScaleColour(0xFFFFFFFF, window->alpha));
        }
        uint32_t ink = (window->textColour >> 24) ? window->textColour : 0xFF000000;
        if (disabled) ink = kDisabledText;
        rwin_DrawText(window, window->font, window->text, window->width + 10, 10, ink, 0);
        return;
    }
    if (rwin_HasBitmap(window)) {
        int frame = selected ? 1 : disabled ? 3 : hovered ? 2 : 0;
        rwin_DrawStripFrame(window, frame, 4, rwin_ScaleColour(0xFFFFFFFF, window->alpha));
    } else if (window->backgroundColour >> 24) {
        uint32_t colour = selected ? 0xFF000000 : window->backgroundColour;
        rwin_DrawBitmap(window, 0, 0, window->width, window->height, nullptr, rwin_ScaleColour(colour, window->alpha));
    }
    uint32_t colour = (window->textColour >> 24) ? window->textColour : 0xFF000000;
    if (disabled && !selected) colour = kDisabledText;
    int shift = selected ? 2 : 0;
    if (window->style & RWIN_RS_WRAP) {
        const RWinWrapLayout* layout = rwin_WrapText(window->font, window->text, window->width - 20, window->height);
        int y = window->height / 2 - layout->totalHeight / 2 + shift;
        for (int i = 0; i < layout->lineCount; i++)
            rwin_DrawText(window, window->font, layout->lines[i], window->width / 2 + shift, y + i * layout->lineHeight,
                          colour, RWIN_TEXT_CENTRE);
        return;
    }
    rwin_DrawText(window, window->font, window->text, window->width / 2 + shift, window->height / 2 + shift, colour,
                  RWIN_TEXT_CENTRE | RWIN_TEXT_VCENTRE);
}
}  // namespace

/*
rwin_RadioButtonWndProc

A click selects this button and clears the others of its group among the
parent's children; the parent is told also when it was selected already.
*/
int64_t rwin_RadioButtonWndProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    switch (message) {
    case RWM_CREATE:
        window->flags |= RWF_NOBACKGROUND;
        window->height /= (window->style & RWIN_RS_BUTTONLOOK) ? 4 : 6;
        break;
    case RWM_LBUTTONDOWN:
        if (!(window->flags & RWF_DISABLED)) {
            if (window->state != 1) {
                rwin_SetRadioGroup(window->parent, window->group, 0);
                window->state = 1;
            }
            rwin_NotifyParent(window, true);
            if (!rwin_IsLive(window)) return 1;
        }
        break;
    case RWM_DRAW: rwin_DrawRadioButton(window); return 1;
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}
