// The window toolkit's one-line edit box (rwinedit, kind 4): its message,
// its styles, typing text into a window and where pasted text comes from.
#pragma once
#include <cstdint>

#include "game/ui/rwin.h"

int64_t rwin_EditWndProc(RWin* window, uint32_t message, int64_t a, int64_t b);

// The edit box: the maximum length message (a; <= 0 or > 260 means 260) and styles.
enum : uint32_t { RWM_EDIT_SETMAXLEN = 501 };
enum : uint32_t {
    RWIN_ES_KEEPONESCAPE = 0x1,
    RWIN_ES_PASSWORD = 0x2,
    RWIN_ES_FOCUSBACKGROUND = 0x4,
    RWIN_ES_CAPITALS = 0x8,
    RWIN_ES_NEXTWHENFULL = 0x10,
    RWIN_ES_ALNUM = 0x20,
    RWIN_ES_NAME = 0x40,
    RWIN_ES_ENTERTOPARENT = 0x80,
};
// Feeds up to 260 characters to a window as RWM_CHAR; bytes below 32 and
// from 128 up go as '.'.
void rwin_TypeText(RWin* window, const char* text);
// A focused box whose text is set anew is edited from that text (the caret
// at its end), as the player then sees it; nothing for any other window.
void rwin_RestartEdit(RWin* window);
// Where pasted text comes from: the reader copies the clipboard's text into
// out (size bytes, terminated) and answers 1, or 0 when there is none.
typedef int (*RWinClipboardReader)(char* out, int size);
void rwin_SetClipboardReader(RWinClipboardReader reader);
