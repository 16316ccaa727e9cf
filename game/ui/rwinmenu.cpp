/*
rwinmenu.cpp

The popup menu (kind 10): a white box of up to 32 one-line entries that opens
where its creator says, follows the mouse with a black bar and, on a click,
tells its owner the chosen entry's command value (RWM_COMMAND, a = the value,
b = 0) and destroys itself. Losing the keyboard focus destroys it too, so a
click anywhere else closes it without a choice.

The menu stays in its creator's child list, so it is drawn and hit-tested with
that subtree, but its parent field is the root: its rectangle is in root
coordinates, and the creator passes the screen position to open at. Because
the parent field no longer names the list it sits in, the menu takes itself
out of its owner's list when it is destroyed.

Kind state: entry count, row height, owner (pool index, -1 none), text
margin. The entries are one array of 32 in kindPointer.
*/
#include "game/ui/rwinmenu.h"

#include <cstring>

#include "game/ui/rwin.h"
#include "game/ui/rwindraw.h"
#include "game/ui/rwinint.h"
#include "game/ui/rwinlayout.h"
#include "shared/core/mem.h"
#include "shared/core/str.h"

namespace {
enum { kCount, kRowHeight, kOwner, kMargin };
constexpr int kMinimumWidth = 100;
constexpr uint32_t kPaper = 0xFFFFFFFF;
constexpr uint32_t kInk = 0xFF000000;

RWin* rwin_MenuOwner(RWin* menu) {
    int index = menu->kindState[kOwner];
    RWinData* d = rwin_State();
    if (!d || index < 0 || index >= RWIN_MAX_WINDOWS) return nullptr;
    RWin* owner = &d->windows[index];
    return rwin_IsLive(owner) ? owner : nullptr;
}

// A row height of at least one pixel: a font that measures nothing must not
// make the row arithmetic divide by zero.
int rwin_MenuRowHeight(const RWin* menu) { return menu->kindState[kRowHeight] > 0 ? menu->kindState[kRowHeight] : 1; }

void rwin_MenuCreate(RWin* menu) {
    menu->kindPointer = MEM_ALLOC(RWIN_POPUP_ENTRIES * sizeof(RWinMenuItem), MEMA_ZERO, "Rwin: Popup Menu");
    int32_t height = 0;
    rwin_GetTextSize(menu->font, "A", nullptr, &height);
    int* s = menu->kindState;
    s[kCount] = 0;
    s[kRowHeight] = height > 0 ? height : 1;
    s[kMargin] = s[kRowHeight] / 2;
    menu->width = kMinimumWidth;
    RWin* owner = menu->parent;
    s[kOwner] = rwin_Index(owner);
    if (RWin* root = rwin_Root()) menu->parent = root;
    rwin_SetFocus(menu);
}

int64_t rwin_MenuAdd(RWin* menu, const char* text, int64_t value) {
    RWinMenuItem* items = (RWinMenuItem*)menu->kindPointer;
    int* s = menu->kindState;
    if (!items || s[kCount] < 0 || s[kCount] >= RWIN_POPUP_ENTRIES) return -1;
    int index = s[kCount];
    RWinMenuItem& item = items[index];
    str_SafeCopy(item.text, text ? text : "", sizeof(item.text));
    item.value = value;
    s[kCount] = index + 1;
    int32_t width = 0;
    rwin_GetTextSize(menu->font, item.text, &width, nullptr);
    int wanted = width + s[kMargin];
    int newWidth = menu->width > wanted ? menu->width : wanted;
    rwin_MoveWindow(menu, menu->x, menu->y, newWidth, s[kCount] * rwin_MenuRowHeight(menu));
    return index;
}

// The row under a point given relative to the menu, or -1.
int rwin_MenuRowAt(RWin* menu, int y) {
    if (y < 0) return -1;
    int row = y / rwin_MenuRowHeight(menu);
    return row < menu->kindState[kCount] ? row : -1;
}

void rwin_MenuChoose(RWin* menu, int64_t b) {
    int row = rwin_MenuRowAt(menu, rwin_PointY(b));
    RWinMenuItem* items = (RWinMenuItem*)menu->kindPointer;
    RWin* owner = rwin_MenuOwner(menu);
    if (row >= 0 && items && owner) {
        int64_t value = items[row].value;
        rwin_SendMessage(owner, RWM_COMMAND, value, 0);
    }
    rwin_DestroyWindow(menu);
}

void rwin_MenuDraw(RWin* menu) {
    int sx = 0, sy = 0;
    rwin_WindowToScreen(menu, &sx, &sy);
    rwin_DrawBitmap(nullptr, sx, sy, menu->width, menu->height, nullptr, kPaper);
    RWinMenuItem* items = (RWinMenuItem*)menu->kindPointer;
    if (!items) return;
    const RWinData* d = rwin_State();
    int mx = d->mouseX - sx, my = d->mouseY - sy;
    int rowHeight = rwin_MenuRowHeight(menu);
    int hot = (mx >= 0 && mx < menu->width) ? rwin_MenuRowAt(menu, my) : -1;
    for (int i = 0; i < menu->kindState[kCount]; i++) {
        uint32_t ink = kInk;
        if (i == hot) {
            rwin_DrawBitmap(nullptr, sx, sy + i * rowHeight, menu->width, rowHeight, nullptr, kInk);
            ink = kPaper;
        }
        rwin_DrawText(menu, menu->font, items[i].text, menu->kindState[kMargin] / 2, i * rowHeight, ink, 0);
    }
}

// Out of the owner's child list, where it was attached at creation.
void rwin_MenuLeaveOwner(RWin* menu) {
    RWin* owner = rwin_MenuOwner(menu);
    menu->kindState[kOwner] = -1;
    if (!owner || owner == menu->parent || !owner->children) return;
    for (int i = 0; i < owner->childCount; i++)
        if (owner->children[i] == menu) {
            rwin_RemoveChildFromParent(owner, menu);
            return;
        }
}
}  // namespace

/*
rwin_PopupMenuWndProc

Creation, entries, the choice on a click and the closing on a lost focus;
everything goes on to the default procedure afterwards, which does nothing
with a menu that destroyed itself.
*/
int64_t rwin_PopupMenuWndProc(RWin* window, uint32_t message, int64_t a, int64_t b) {
    switch (message) {
    case RWM_CREATE: rwin_MenuCreate(window); break;
    case RWM_PM_ADDITEM: return rwin_MenuAdd(window, (const char*)(intptr_t)a, b);
    case RWM_LBUTTONDOWN: rwin_MenuChoose(window, b); break;
    case RWM_DRAW: rwin_MenuDraw(window); return 1;
    case RWM_FOCUS:
        if (a == RWIN_FOCUS_LOST) rwin_DestroyWindow(window);
        break;
    case RWM_DESTROY:
        rwin_MenuLeaveOwner(window);
        if (window->kindPointer) MEM_FREE(window->kindPointer);
        window->kindPointer = nullptr;
        window->kindState[kCount] = 0;
        break;
    default: break;
    }
    return rwin_DefWindowProc(window, message, a, b);
}

RWinMenuItem* rwin_GetPopupMenuItems(RWin* menu, int* count) {
    if (!rwin_IsLive(menu) || menu->kind != RWIN_KIND_POPUPMENU) {
        if (count) *count = 0;
        return nullptr;
    }
    if (count) *count = menu->kindPointer ? menu->kindState[kCount] : 0;
    return (RWinMenuItem*)menu->kindPointer;
}
