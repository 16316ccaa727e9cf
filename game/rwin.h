// The game's window toolkit, least form: the root window over the game window
// with its procedure, size, layout rectangle and alpha; a fixed pool of windows
// made from descriptions (kind, id, position, size, procedure), shown, hidden,
// moved, found by id and sent messages; the per-tick work; the entry for
// Windows messages. Nothing is drawn yet, and the kinds have no behaviour of
// their own beyond the popup menu keeping its items (message 401).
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

constexpr int RWIN_POOL_SIZE = 256;
constexpr int RWIN_MENU_ITEMS = 16;
constexpr int RWIN_KIND_POPUPMENU = 10;
constexpr uint32_t RWIN_MSG_ADDMENUITEM = 401;  // a: the item's text, b: its value

struct RWinMenuItem {
    char text[64];
    int64_t value;
};

struct RWin {
    int32_t used;
    int32_t kind;
    int32_t id;
    int32_t visible;
    int32_t enabled;
    int32_t x, y, width, height;
    RWinProc proc;
    RWin* parent;
    int32_t menuItemCount;
    RWinMenuItem menuItems[RWIN_MENU_ITEMS];
};

int rwin_Init(void);
void rwin_Shutdown(void);
RWin* rwin_CreateMainWindow(HWND window, const RWinDesc* desc);
RWin* rwin_GetRootWindow(void);
// A window of the pool under the root (null when the pool is full).
RWin* rwin_CreateWindow(int kind, const RWinDesc* desc);
void rwin_DestroyWindow(RWin* window);
void rwin_ShowWindow(RWin* window, int command);  // 1 show, 2 hide
void rwin_MoveWindow(RWin* window, int x, int y, int width, int height);
void rwin_EnableWindow(RWin* window, int enabled);
RWin* rwin_GetChildByID(RWin* window, int id);
int rwin_GetWindowCount(void);  // windows of the pool in use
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
