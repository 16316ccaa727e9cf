// What the toolkit's modules share among themselves and show nobody else: the
// state block, the liveness checks every delivery makes, the root and the
// child-list walk. Callers outside game/ui use rwin.h.
#pragma once
#include <cstdint>

#include "game/ui/rwin.h"

RWinData* rwin_State(void);  // null before rwin_Init
bool rwin_InPool(const RWin* window);
bool rwin_IsLive(const RWin* window);
RWin* rwin_Root(void);               // null while the root is not live
RWin* rwin_OrRoot(RWin* window);     // the root for NULL
int rwin_Index(const RWin* window);  // pool index, -1 outside the pool
// The character 12 places after the last colour-code marker, or 0.
int rwin_FindHotKey(const char* text);
// A copy of the child list (at most 128), so that the walk survives changes.
int rwin_CopyChildren(const RWin* parent, RWin** out);
void rwin_SendToChildren(RWin* parent, uint32_t message, int64_t a, int64_t b, bool visibleOnly);
const char* rwin_ErrorCaption(void);     // the caption of the toolkit's own errors
void rwin_ClientOrigin(int* x, int* y);  // the main window's client origin on the screen

// Drawing shared by the kinds.
uint32_t rwin_ScaleColour(uint32_t colour, int alpha);  // alpha of the colour times alpha / 255
uint32_t rwin_PulseColour(const RWin* window);          // white pulsing once a second, in the window's alpha
// A texture, or frame `frame` of frameCount stacked in it, at a screen rectangle:
// through the window's material when it has one, else as a textured quad.
void rwin_DrawTexturePiece(RWin* window, const TmTexture* texture, int x, int y, int w, int h, uint32_t colour,
                           int frame, int frameCount);
// The standard tooltip of RWM_DRAWTOOLTIP (b = the packed position).
int64_t rwin_DrawStandardTooltip(RWin* window, int64_t a, int64_t b);
// Recomputes the stored layout rectangle from the root's size.
void rwin_UpdateLayoutRect(void);
// The interface's two sounds: the click and the refusal beep.
void rwin_PlayClick(void);
void rwin_PlayRefusal(void);
