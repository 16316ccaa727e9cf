/*
rwinedit.cpp

The one-line edit box (kind 4). Only the focused box is being edited, and it
edits a copy of its text in the toolkit's shared edit buffer; the copy goes
back into the window's own text, and the parent is told, when the box loses
the focus, unless Escape cancelled the edit. Everything the rest of the game
reads is the own text.

Kind state: word 0 the maximum length (the text holds at most one character
less), word 1 the caret, a character index into the edit text.

Pasted text comes from a reader the platform layer is asked for; without one
nothing is pasted.
*/
#include "game/ui/rwinedit.h"

#include <cctype>
#include <cstring>

#include "game/ui/rwin.h"
#include "game/ui/rwinbutton.h"
#include "game/ui/rwindraw.h"
#include "game/ui/rwinint.h"
#include "shared/core/str.h"

namespace {
constexpr int kMaxLength = RWIN_TEXT_SIZE;
constexpr char kCaretMark = 7;
constexpr uint32_t kDisabledFill = 0xFF9F9F9F;
constexpr uint32_t kDisabledText = 0xFF7F7F7F;
constexpr int kBlinkBits = 0x50;

RWinClipboardReader clipboardReader;

int& rwin_MaxLength(RWin* w) { return w->kindState[0]; }
int& rwin_Caret(RWin* w) { return w->kindState[1]; }

char rwin_Printable(char c) {
    unsigned char u = (unsigned char)c;
    return u < 32 || u >= 128 ? '.' : c;
}

// Moves the focus from the box to another field; nothing when there is none
// or it already has the focus.
void rwin_MoveFocus(RWin* target) {
    RWinData* d = rwin_State();
    if (!rwin_IsLive(target) || target == d->focusWindow) return;
    RWin* old = d->focusWindow;
    rwin_SendMessage(old, RWM_FOCUS, RWIN_FOCUS_LOST, (int64_t)(intptr_t)target);
    if (!rwin_IsLive(target)) return;
    d->focusWindow = target;
    rwin_SendMessage(target, RWM_FOCUS, RWIN_FOCUS_GOT, (int64_t)(intptr_t)old);
}

// Ends the edit: the focus window loses the focus (which commits the text).
void rwin_DropFocus(void) {
    RWinData* d = rwin_State();
    RWin* focus = d->focusWindow;
    rwin_SendMessage(focus, RWM_FOCUS, RWIN_FOCUS_LOST, 0);
    d->focusWindow = nullptr;
}

void rwin_Paste(RWin* window) {
    if (!clipboardReader) return;
    char text[RWIN_TEXT_SIZE + 1];
    if (!clipboardReader(text, sizeof(text))) return;
    text[sizeof(text) - 1] = 0;
    rwin_TypeText(window, text);
}

void rwin_InsertChar(RWin* window, char c) {
    RWinData* d = rwin_State();
    char* text = d->editText;
    int length = (int)strnlen(text, RWIN_TEXT_SIZE - 1);
    if (length >= rwin_MaxLength(window) - 1) return;
    bool letter = isalpha((unsigned char)c) != 0, digit = isdigit((unsigned char)c) != 0;
    if (((window->style & RWIN_ES_ALNUM) && !letter && !digit) ||
        ((window->style & RWIN_ES_NAME) && !letter && !digit && c != ' ' && c != '_')) {
        rwin_PlayRefusal();
        return;
    }
    if ((window->style & RWIN_ES_CAPITALS) && letter) c = (char)toupper((unsigned char)c);
    int caret = rwin_Caret(window);
    if (caret < 0 || caret > length) caret = length;
    memmove(text + caret + 1, text + caret, (size_t)(length - caret + 1));
    text[caret] = c;
    rwin_Caret(window) = caret + 1;
    if ((window->style & RWIN_ES_NEXTWHENFULL) && length + 1 >= rwin_MaxLength(window) - 1)
        rwin_MoveFocus(rwin_NextTabWindow(window));
}

void rwin_DeleteAt(RWin* window, int at) {
    char* text = rwin_State()->editText;
    int length = (int)strnlen(text, RWIN_TEXT_SIZE - 1);
    if (at < 0 || at >= length) return;
    memmove(text + at, text + at + 1, (size_t)(length - at));
}

int64_t rwin_EditChar(RWin* window, int64_t a, int64_t b) {
    RWinData* d = rwin_State();
    switch (a) {
    case 8:
        if (rwin_Caret(window) > 0) {
            rwin_DeleteAt(window, rwin_Caret(window) - 1);
            rwin_Caret(window)--;
        } else if (window->flags & RWF_BACKSPACEPREV) {
            rwin_MoveFocus(rwin_PrevTabWindow(window));
        }
        return 1;
    case 9: rwin_MoveFocus(rwin_NextTabWindow(window)); return 1;
    case 13: {
        RWin* parent = window->parent;
        bool toParent = (window->style & RWIN_ES_ENTERTOPARENT) != 0;
        rwin_DropFocus();
        if (toParent && rwin_IsLive(parent)) rwin_SendMessage(parent, RWM_CHAR, 13, b);
        return 1;
    }
    case 22: rwin_Paste(window); return 1;
    case 27:
        d->editCancelled = 1;
        rwin_DropFocus();
        return 1;
    default:
        if (a > 0 && a < 256) rwin_InsertChar(window, (char)a);
        return 1;
    }
}

// What the box shows: the edit text (with the caret mark while it blinks)
// scrolled so that the caret stays in view, or the own text.
void rwin_ShownText(RWin* window, bool focused, char* out, int size) {
    RWinData* d = rwin_State();
    bool password = (window->style & RWIN_ES_PASSWORD) != 0;
    if (!focused) {
        if (!password)
            str_SafeCopy(out, window->text, size);
        else if (window->text[0])
            str_SafeCopy(out, "************", size);
        else
            out[0] = 0;
        return;
    }
    char shown[RWIN_TEXT_SIZE + 2];
    int length = (int)strnlen(d->editText, RWIN_TEXT_SIZE - 1);
    for (int i = 0; i < length; i++) shown[i] = password ? '*' : d->editText[i];
    shown[length] = 0;
    int caret = rwin_Caret(window);
    if (caret < 0 || caret > length) caret = length;
    int caretEnd = caret;  // index just past the caret mark, or the caret
    if (d->tickCount & kBlinkBits) {
        memmove(shown + caret + 1, shown + caret, (size_t)(length - caret + 1));
        shown[caret] = kCaretMark;
        caretEnd = caret + 1;
    }
    int start = 0;
    char part[RWIN_TEXT_SIZE + 2];
    for (;;) {
        int n = caretEnd - start;
        memcpy(part, shown + start, (size_t)n);
        part[n] = 0;
        int32_t w = 0;
        rwin_GetTextSize(window->font, part, &w, nullptr);
        if (w <= window->width - 10 || start >= caretEnd) break;
        start++;
    }
    str_SafeCopy(out, shown + start, size);
}

void rwin_DrawEdit(RWin* window) {
    RWinData* d = rwin_State();
    bool focused = d->focusWindow == window;
    bool disabled = (window->flags & RWF_DISABLED) != 0;
    bool fill = true;
    uint32_t background = window->backgroundColour;
    if (window->style & RWIN_ES_FOCUSBACKGROUND) {
        fill = focused;
        background |= 0x80000000u;
    }
    if (disabled) background = kDisabledFill;
    // A box with a picture shows the picture (its frame and face) instead of
    // the fill: without it, nothing would show where to type.
    if (window->bitmap) {
        fill = false;
        rwin_DrawWindowBackground(window);
    }
    if (fill && (background >> 24))
        rwin_DrawBitmap(window, 0, 0, window->width, window->height, nullptr,
                        rwin_ScaleColour(background, window->alpha));
    char shown[RWIN_TEXT_SIZE + 2];
    rwin_ShownText(window, focused, shown, sizeof(shown));
    uint32_t colour = disabled ? kDisabledText : window->textColour;
    rwin_SetTextClipRect(window, 1, 2, -2, window->width, window->height);
    int x = (window->textFlags & RWIN_TEXT_CENTRE) ? window->width / 2 : 2;
    int y = (window->textFlags & RWIN_TEXT_VCENTRE) ? window->height / 2 : 2;
    rwin_DrawText(window, window->font, shown, x, y, colour, window->textFlags);
    rwin_SetTextClipRect(window, 0, 0, 0, 0, 0);
}
}  // namespace

void rwin_SetClipboardReader(RWinClipboardReader reader) { clipboardReader = reader; }

void rwin_TypeText(RWin* window, const char* text) {
    if (!text) return;
    for (int i = 0; i < RWIN_TEXT_SIZE && text[i]; i++) {
        if (!rwin_IsLive(window)) return;
        rwin_SendMessage(window, RWM_CHAR, (unsigned char)rwin_Printable(text[i]), 0);
    }
}

void rwin_RestartEdit(RWin* window) {
    RWinData* d = rwin_State();
    if (!d || !rwin_IsLive(window) || window->kind != RWIN_KIND_EDIT || window != d->focusWindow) return;
    // A password is never shown back: its box starts empty as on the focus.
    if (window->style & RWIN_ES_PASSWORD) return;
    str_SafeCopy(d->editText, window->text, sizeof(d->editText));
    rwin_Caret(window) = (int)strlen(d->editText);
}

/*
rwin_EditWndProc

Clicks give the box the focus and place the caret; characters and keys edit
the shared copy; losing the focus commits it unless Escape cancelled.
*/
int64_t rwin_EditWndProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    RWinData* d = rwin_State();
    switch (message) {
    case RWM_CREATE:
        window->flags |= RWF_NOBACKGROUND;  // the box fills its own, by its focus
        rwin_MaxLength(window) = kMaxLength;
        if (!window->backgroundColour) window->backgroundColour = 0xFFFFFFFF;
        if (!window->textColour) window->textColour = 0xFF000000;
        break;
    case RWM_EDIT_SETMAXLEN: rwin_MaxLength(window) = a <= 0 || a > kMaxLength ? kMaxLength : (int)a; break;
    case RWM_LBUTTONDOWN: {
        if (d->focusWindow != window) {
            RWin* old = d->focusWindow;
            if (rwin_IsLive(old)) rwin_SendMessage(old, RWM_FOCUS, RWIN_FOCUS_LOST, (int64_t)(intptr_t)window);
            if (!rwin_IsLive(window)) return 1;
            d->focusWindow = window;
            rwin_SendMessage(window, RWM_FOCUS, RWIN_FOCUS_GOT, (int64_t)(intptr_t)old);
            if (!rwin_IsLive(window)) return 1;
        }
        int hit = rwin_TextHitTest(window->font, d->editText, 2, 2, rwin_PointX(b), rwin_PointY(b));
        if (hit >= 0)
            rwin_Caret(window) = hit;
        else if (hit == -2)
            rwin_SendMessage(window, RWM_KEYDOWN, 36, 0);
        else if (hit == -3)
            rwin_SendMessage(window, RWM_KEYDOWN, 35, 0);
        break;
    }
    case RWM_FOCUS:
        if (a == RWIN_FOCUS_GOT || a == 2) {
            d->editCancelled = 0;
            if (window->style & RWIN_ES_PASSWORD)
                d->editText[0] = 0;
            else
                str_SafeCopy(d->editText, window->text, sizeof(d->editText));
            rwin_Caret(window) = (int)strlen(d->editText);
        } else if (a == RWIN_FOCUS_LOST) {
            // The shared copy is wiped whole: it may have held a password.
            if (d->editCancelled && !(window->style & RWIN_ES_KEEPONESCAPE)) {
                memset(d->editText, 0, sizeof(d->editText));
                break;
            }
            str_SafeCopy(window->text, d->editText, sizeof(window->text));
            memset(d->editText, 0, sizeof(d->editText));
            if (rwin_IsLive(window->parent))
                rwin_SendMessage(window->parent, RWM_COMMAND, window->id, (int64_t)(intptr_t)window);
            if (!rwin_IsLive(window)) return 1;
        }
        break;
    case RWM_CHAR: return rwin_EditChar(window, a, b);
    case RWM_KEYDOWN: {
        int length = (int)strnlen(d->editText, RWIN_TEXT_SIZE - 1);
        int& caret = rwin_Caret(window);
        switch (a) {
        case 35: caret = length; break;
        case 36: caret = 0; break;
        case 37:
            if (caret > 0) caret--;
            break;
        case 39:
            if (caret < length) caret++;
            break;
        case 46: rwin_DeleteAt(window, caret); break;
        default: break;
        }
        return 1;
    }
    case RWM_DRAW: rwin_DrawEdit(window); return 1;
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}
