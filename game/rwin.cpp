// The game's window toolkit, least form (see rwin.h).
#include "game/rwin.h"

#include <cstring>

#include "shared/error.h"
#include "shared/str.h"

namespace {
// Keeps the whole window state in one static record: a root window, a fixed pool of child windows,
// and the focus, cursor, alpha and counters. rwin_Init has to run first, because both creation
// calls return null until it has set its flag. A pool slot is free while its used field is 0, so
// creating a window claims the first free slot and destroying it only clears that field. Messages
// go to the window's own procedure or, without one, to the default procedure. Pointers handed out
// point into the record, so a pointer kept after destruction may later show another window.
struct RWinData {
    int initialised;
    HWND hostWindow;
    RWin root;
    RWin pool[RWIN_POOL_SIZE];
    RWin* focus;
    int cursor;
    int alpha;
    int updates;
    int drawn;
};
RWinData rwin;
}  // namespace

int rwin_Init(void) {
    memset(&rwin, 0, sizeof(rwin));
    rwin.initialised = 1;
    rwin.alpha = 255;
    return 1;
}

void rwin_Shutdown(void) { memset(&rwin, 0, sizeof(rwin)); }

RWin* rwin_CreateMainWindow(HWND window, const RWinDesc* desc) {
    if (!rwin.initialised) return nullptr;
    rwin.hostWindow = window;
    // The root sits inside the static record, so making it again keeps its address, and the parent
    // pointers of existing pool windows still lead to it.
    RWin& r = rwin.root;
    memset(&r, 0, sizeof(r));
    r.used = 1;
    r.visible = 1;
    r.proc = desc ? desc->proc : nullptr;
    RECT client = {0, 0, 800, 600};
    if (window) GetClientRect(window, &client);
    r.width = client.right - client.left;
    r.height = client.bottom - client.top;
    return &r;
}

RWin* rwin_GetRootWindow(void) { return rwin.root.used ? &rwin.root : nullptr; }
RWin* rwin_CreateWindow(int kind, const RWinDesc* desc) {
    if (!rwin.initialised) return nullptr;
    for (RWin& w : rwin.pool)
        if (!w.used) {
            memset(&w, 0, sizeof(w));
            w.used = 1;
            w.kind = kind;
            w.visible = 1;
            w.enabled = 1;
            // The parent is settled here once. A window made before the root gets a null parent,
            // and rwin_GetChildByID on the root will not find it later.
            w.parent = rwin.root.used ? &rwin.root : nullptr;
            if (desc) {
                w.id = desc->id;
                w.x = desc->x;
                w.y = desc->y;
                w.width = desc->width;
                w.height = desc->height;
                w.proc = desc->proc;
            }
            return &w;
        }
    error_Report(__FILE__, __LINE__, 2, "rwin_CreateWindow(): window pool full", nullptr, 0, 0);
    return nullptr;
}

void rwin_DestroyWindow(RWin* window) {
    if (!window || window == &rwin.root || !window->used) return;
    // Children go first, while this slot is still marked used; otherwise they would keep a parent
    // pointer to a slot that the next creation can claim.
    for (RWin& w : rwin.pool)
        if (w.used && w.parent == window) rwin_DestroyWindow(&w);
    if (rwin.focus == window) rwin.focus = nullptr;
    window->used = 0;
}

void rwin_ShowWindow(RWin* window, int command) {
    if (window && window->used) window->visible = command == 1;
}

void rwin_MoveWindow(RWin* window, int x, int y, int width, int height) {
    if (!window || !window->used) return;
    window->x = x;
    window->y = y;
    window->width = width;
    window->height = height;
}

void rwin_EnableWindow(RWin* window, int enabled) {
    if (window && window->used) window->enabled = enabled != 0;
}

RWin* rwin_GetChildByID(RWin* window, int id) {
    if (!window) return nullptr;
    for (RWin& w : rwin.pool)
        if (w.used && w.parent == window && w.id == id) return &w;
    return nullptr;
}

int rwin_GetWindowCount(void) {
    int n = 0;
    for (const RWin& w : rwin.pool) n += w.used;
    return n;
}

int64_t rwin_SendMessage(RWin* window, uint32_t message, int64_t a, int64_t b) {
    if (!window || !window->used) return 0;
    // A window with its own procedure bypasses the default one, so that procedure must pass on
    // what it does not handle, or a popup menu stores no items.
    return window->proc ? window->proc(window, message, a, b) : rwin_DefWindowProc(window, message, a, b);
}

int64_t rwin_DefWindowProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    if (window && window->kind == RWIN_KIND_POPUPMENU && message == RWIN_MSG_ADDMENUITEM) {
        if (window->menuItemCount >= RWIN_MENU_ITEMS) return 0;
        RWinMenuItem& item = window->menuItems[window->menuItemCount++];
        str_SafeCopy(item.text, a ? (const char*)(intptr_t)a : "", sizeof(item.text));
        item.value = b;
        return 1;
    }
    return 0;
}

int64_t rwin_HandleWindowsMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // A minimised window reports a zero client size; skipping that case keeps the last real size
    // for layout.
    if (message == WM_SIZE && rwin.root.used && wParam != SIZE_MINIMIZED) {
        rwin.root.width = LOWORD((uintptr_t)lParam);
        rwin.root.height = HIWORD((uintptr_t)lParam);
    }
    return 0;
}

RWin* rwin_FindWindowByGlobalID(int id) {
    for (RWin& w : rwin.pool)
        if (w.used && w.id == id) return &w;
    return nullptr;
}
RWin* rwin_GetFocus(void) { return rwin.focus; }
void rwin_SetFocus(RWin* window) { rwin.focus = window; }
int rwin_IsWindowVisible(const RWin* window) { return window && window->used && window->visible; }
void rwin_SetCursor(int cursor) { rwin.cursor = cursor; }
void rwin_Update(void) { rwin.updates++; }

int rwin_DrawAll(void) {
    if (!rwin.root.used) return 0;
    rwin.drawn++;
    return 1;
}

void rwin_DropBitmapTextures(void) {}

void rwin_GetLayoutRect(RECT* rect) {
    int32_t w = rwin.root.used ? rwin.root.width : 800, h = rwin.root.used ? rwin.root.height : 600;
    int32_t lw = w, lh = h;
    // Cross-multiplying compares the aspect with 4:3 without fractions. At 1920x1080, 5760 > 4320,
    // so the width becomes 1440 and left is 240; at 1280x1024 the height becomes 960 and top is
    // 32.
    if (w * 3 > h * 4) lw = h * 4 / 3;
    else lh = w * 3 / 4;
    rect->left = (w - lw) / 2;
    rect->top = (h - lh) / 2;
    rect->right = rect->left + lw;
    rect->bottom = rect->top + lh;
}

void rwin_GetScreenSize(int32_t* width, int32_t* height) {
    *width = rwin.root.used ? rwin.root.width : 0;
    *height = rwin.root.used ? rwin.root.height : 0;
}

void rwin_SetRootAlpha(int alpha) { rwin.alpha = alpha; }
int rwin_GetRootAlpha(void) { return rwin.alpha; }
int rwin_GetUpdateCount(void) { return rwin.updates; }
