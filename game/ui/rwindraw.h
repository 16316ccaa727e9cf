// Drawing the window toolkit's windows (rwindraw): the walk of the tree,
// backgrounds, frames, bitmaps, lines, texts and their layout, and the mouse
// cursor's visibility.
#pragma once
#include <cstdint>

#include "game/ui/rwin.h"

// ---------------------------------------------------------------- text
// Text flags of rwin_DrawText (combined with the window's text flags).
enum : uint32_t {
    RWIN_TEXT_CENTRE = 0x1,
    RWIN_TEXT_RIGHT = 0x2,
    RWIN_TEXT_VCENTRE = 0x4,
    RWIN_TEXT_BOTTOM = 0x8,
    RWIN_TEXT_SHADOW = 0x10,
    RWIN_TEXT_OUTLINE = 0x40,
    RWIN_TEXT_STYLE16 = 0x80,
};
constexpr int RWIN_WRAP_LINES = 256;
constexpr int RWIN_WRAP_BUFFER = 102400;
// The result of rwin_WrapText, valid until the next wrap.
struct RWinWrapLayout {
    int32_t widest;
    int32_t totalHeight;
    int32_t lineHeight;
    int32_t lineCount;
    const char* lines[RWIN_WRAP_LINES];
    int32_t widths[RWIN_WRAP_LINES];
};
int rwin_GetTextSize(int slot, const char* text, int32_t* width, int32_t* height);
const RWinWrapLayout* rwin_WrapText(int slot, const char* text, int width, int height);  // 0 = no limit
// Draws at a position relative to the window (NULL: the root).
void rwin_DrawText(RWin* window, int slot, const char* text, int x, int y, uint32_t colour, uint32_t flags);
void rwin_DrawWindowTree(RWin* window);

// ---------------------------------------------------------------- drawing
int rwin_DrawAll(void);  // nonzero when the tree was drawn
void rwin_DrawWindowBackground(RWin* window);
void rwin_DrawFrame(RWin* window, int x, int y, int width, int height, RWinFrameSet* set);
// A slot's texture, or a plain quad in the colour without one; NULL window:
// screen coordinates. 0 when the slot cannot be drawn.
int rwin_DrawBitmap(RWin* window, int x, int y, int width, int height, RWinBitmapSlot* slot, uint32_t colour);
void rwin_DrawStateBitmap(RWin* window, uint32_t flags);
void rwin_DrawRectOutline(RWin* window, int x, int y, int width, int height, uint32_t colour);
void rwin_DrawLineRect(RWin* window, int x, int y, int width, int height, uint32_t colour);
void rwin_DrawLine(RWin* window, int x1, int y1, int x2, int y2, uint32_t colour);
void rwin_DrawWrappedText(RWin* window, int slot, const char* text, int x, int y, int width, int height,
                          uint32_t colour, uint32_t flags);
// The character under a point (-1 bad font or outside vertically, -2 left, -3 right).
int rwin_TextHitTest(int slot, const char* text, int x, int y, int pointX, int pointY);
void rwin_SetTextClipRect(RWin* window, int on, int left, int top, int right, int bottom);
void rwin_BeginTextLines(int slot, int x, int y, uint32_t colour, uint32_t flags);
int rwin_DrawTextLine(RWin* window, const char* text);  // the line height
void rwin_GetTextLinePos(int32_t* x, int32_t* y);
int rwin_ShowMouseCursor(int show);  // the new count; hidden below 0

// Drawing shared by the kinds.
uint32_t rwin_ScaleColour(uint32_t colour, int alpha);  // alpha of the colour times alpha / 255
uint32_t rwin_PulseColour(const RWin* window);          // white pulsing once a second, in the window's alpha
// A texture, or frame `frame` of frameCount stacked in it, at a screen rectangle:
// through the window's material when it has one, else as a textured quad.
void rwin_DrawTexturePiece(RWin* window, const TmTexture* texture, int x, int y, int w, int h, uint32_t colour,
                           int frame, int frameCount);
