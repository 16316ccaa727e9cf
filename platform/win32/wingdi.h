// Brushes and icons as far as the game window needs them: a solid brush for the
// class background and icons named by resource number. SDL paints the window,
// so a brush is only its colour and an icon only its resource number.
#pragma once
#include "platform/win32/winuser.h"

typedef DWORD COLORREF;
inline COLORREF RGB(int r, int g, int b) { return (COLORREF)((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16)); }

HBRUSH CreateSolidBrush(COLORREF color);
// Frees a brush made by CreateSolidBrush; FALSE for anything else.
BOOL DeleteObject(HBRUSH brush);
// The colour of a live brush; FALSE for a freed or unknown one.
BOOL wingdi_GetBrushColor(HBRUSH brush, COLORREF* color);
// Live brushes (tests check that every brush is given back).
int wingdi_GetBrushCount(void);

// An icon handle for a resource number (the number is kept in the handle).
HICON LoadIcon(HINSTANCE instance, const char* name);
int wingdi_GetIconResource(HICON icon);

// Common controls need no registration here.
inline void InitCommonControls(void) {}
