// The game's window toolkit, least form: the root window over the game window
// with its procedure, size, layout rectangle and alpha; the per-tick work; the
// entry for Windows messages; drawing the (so far empty) window tree. Windows
// of the other kinds are not made yet: creation answers null, and messages to a
// missing window answer 0 as they will for a freed one.
#pragma once
#include <cstdint>

#include "platform/win32/winuser.h"

struct RWin;
typedef int64_t (*RWinProc)(RWin* window, uint32_t message, int64_t a, int64_t b);

// A window description: what a window is made from.
struct RWinDesc {
    int32_t kind;
    int32_t id;
    uint32_t flags;
    int32_t x, y, width, height;
    const char* bitmap;
    int32_t font;
    uint32_t colors[4];
    RWinProc proc;
};

struct RWin {
    int32_t used;
    int32_t kind;
    int32_t id;
    int32_t visible;
    int32_t x, y, width, height;
    RWinProc proc;
};

int rwin_Init(void);
void rwin_Shutdown(void);
RWin* rwin_CreateMainWindow(HWND window, const RWinDesc* desc);
RWin* rwin_GetRootWindow(void);
RWin* rwin_CreateWindow(int kind, const RWinDesc* desc);  // null: the kind is not built yet
int64_t rwin_SendMessage(RWin* window, uint32_t message, int64_t a, int64_t b);
int64_t rwin_DefWindowProc(RWin* window, uint32_t message, int64_t a, int64_t b);
int64_t rwin_HandleWindowsMessage(UINT message, WPARAM wParam, LPARAM lParam);
RWin* rwin_FindWindowByGlobalID(int id);
RWin* rwin_GetFocus(void);
void rwin_SetFocus(RWin* window);
int rwin_IsWindowVisible(const RWin* window);
void rwin_SetCursor(int cursor);
void rwin_Update(void);
int rwin_DrawAll(void);  // nonzero when the tree was drawn
void rwin_DropBitmapTextures(void);
void rwin_GetLayoutRect(RECT* rect);  // the largest 4:3 rectangle centred in the root
void rwin_GetScreenSize(int32_t* width, int32_t* height);
void rwin_SetRootAlpha(int alpha);
int rwin_GetRootAlpha(void);
int rwin_GetUpdateCount(void);
