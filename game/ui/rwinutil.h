// Small operations the screens call on the window toolkit (rwinutil): texts,
// tooltips and checks of windows and of children by id, the font slots, the
// screen and cursor, the marker pixels of an interface image, and icon lists.
#pragma once
#include <cstdint>

#include "game/ui/rwin.h"

// ---------------------------------------------------------------- utilities
int rwin_IsShown(const RWin* window);  // its own visible flag; 1 for NULL
void rwin_SetWindowText(RWin* window, const char* text);
void rwin_SetChildText(RWin* dialog, int id, const char* text);
void rwin_SetChildFont(RWin* dialog, int slot);
void rwin_SetTooltip(RWin* window, const char* text);
int rwin_SetCheck(RWin* parent, int id, int state);
int rwin_GetCheck(RWin* parent, int id);
int rwin_GetFont(int slot);
int rwin_GetFontHeight(int slot);
int rwin_MeasureText(int slot, const char* text, int32_t* width, int32_t* height);
void rwin_SetFontColor(int slot, uint32_t colour);
float rwin_GetAspectRatio(RWin* window);
void rwin_GetCursorPos(int* x, int* y);  // client coordinates
void rwin_SetCursorPos(int x, int y);
void rwin_SetCursor(int cursor);  // 0..17
RWinDesc* rwin_GetDescScratch(void);
// A child window's description: its parent, id, flags, place, size and
// picture (none for NULL), everything else zero.
RWinDesc rwin_ChildDesc(RWin* parent, int id, uint32_t flags, int x, int y, int width, int height, const char* bitmap);
// Makes the window described. One whose picture is missing keeps the size
// the description asks for, and so does every one when keepAskedSize is set
// (a picture otherwise sizes its window).
RWin* rwin_CreateSized(int kind, const RWinDesc* desc, bool keepAskedSize);
const char* rwin_GetEditText(void);

// Marker pixels of an interface image: one record per green value from 0x50.
constexpr int RWIN_TARGETS = 176;
struct RWinTarget {
    int32_t firstX, firstY, secondX, secondY;
};
void rwin_GetTargets(TmTexture* texture, RWinTarget* targets);

// Icon lists: interface bitmaps loaded by name, kept over rwin_DropBitmapTextures.
struct RWinIcon {
    RWinBitmapSlot* slot;
    int32_t value;
};
struct RWinIconList {
    RWinIcon* entries;
    int32_t count;
    int32_t capacity;
};
void rwin_CreateIconList(RWinIconList* list, int capacity);
void rwin_AddIcon(RWinIconList* list, const char* name, int value);
RWinBitmapSlot* rwin_GetIconListEntry(const RWinIconList* list, int index);
void rwin_FreeIconList(RWinIconList* list);
