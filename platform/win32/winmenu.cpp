// Menus in a table of records named by serial handles: a destroyed menu's
// handle answers as no menu, and nothing reaches freed memory through it.
// A popup belongs to the menu it was put in and is destroyed with it.
#include "platform/win32/winmenu.h"

#include <cctype>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/win32/winuser_internal.h"

namespace {

// An item has either a command id or a popup: a popup item leaves id at 0.
struct MenuItem {
    UINT flags = 0;  // MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_POPUP, MF_SEPARATOR
    UINT id = 0;
    std::string text;
    HMENU popup = nullptr;
};

// A menu has at most one parent, which is what lets a popup be freed together with the menu that
// holds it.
struct Menu {
    std::vector<MenuItem> items;
    HMENU parent = nullptr;  // the menu holding this one as a popup
    HWND owner = nullptr;    // the window whose bar this is
};

struct WinMenu {
    // A map keeps its entries in place when others are added or erased, so a Menu pointer stays
    // good until that very menu is erased.
    std::map<uintptr_t, Menu> menus;
    // Counts up with each new menu and is not wound back, so an old handle does not come to mean a
    // newer menu. Null is below the start and finds nothing.
    uintptr_t next = 0x5000;
    // Holds the caller's pointers without copying the templates, so these must stay alive as long
    // as menus are loaded from them.
    std::vector<const MenuTemplate*> templates;
    void (*changed)(HWND) = nullptr;
};

WinMenu& winmenu() {
    static WinMenu state;
    return state;
}

Menu* winmenu_Get(HMENU h) {
    auto it = winmenu().menus.find((uintptr_t)h);
    return it == winmenu().menus.end() ? nullptr : &it->second;
}

HMENU winmenu_New() {
    WinMenu& m = winmenu();
    uintptr_t h = m.next++;
    m.menus[h] = Menu{};
    return (HMENU)h;
}

// Tells the window system about a change to a menu shown in a bar.
void winmenu_Changed(HMENU h) {
    // Climbs from a popup to the outermost menu, for only that one has an owner window to report.
    // The limit ends the climb if menus were put into each other in a ring.
    for (int depth = 0; depth < 64; depth++) {
        Menu* m = winmenu_Get(h);
        if (!m) return;
        if (!m->parent) {
            if (m->owner && winuser_Live(m->owner) && winmenu().changed) winmenu().changed(m->owner);
            return;
        }
        h = m->parent;
    }
}

// The item named by position or (searching popups too) by command; where
// receives the menu that holds it.
MenuItem* winmenu_Find(HMENU h, UINT item, UINT flags, HMENU* where, int* index, int depth = 0) {
    // The pointer returned lies inside the menu's vector, so it is good only until an item is
    // added to or removed from that menu.
    Menu* m = winmenu_Get(h);
    if (!m || depth > 32) return nullptr;
    // A position counts within this one menu and does not look into popups.
    if (flags & MF_BYPOSITION) {
        if (item >= m->items.size()) return nullptr;
        if (where) *where = h;
        if (index) *index = (int)item;
        return &m->items[item];
    }
    // Searches depth first in item order, so with duplicate ids the first one met wins, and a
    // popup's items come before the items after that popup. Popup items and separators do not
    // match, as their id names no command.
    for (size_t i = 0; i < m->items.size(); i++) {
        MenuItem& it = m->items[i];
        if (!(it.flags & MF_POPUP) && !(it.flags & MF_SEPARATOR) && it.id == item) {
            if (where) *where = h;
            if (index) *index = (int)i;
            return &it;
        }
        if (it.flags & MF_POPUP)
            if (MenuItem* found = winmenu_Find(it.popup, item, flags, where, index, depth + 1)) return found;
    }
    return nullptr;
}

bool winmenu_MakeItem(HMENU owner, UINT flags, UINT_PTR idOrPopup, const char* text, MenuItem* out) {
    // Only the flags that describe the item are kept; MF_BYPOSITION and the like belong to the
    // call.
    out->flags = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP | MF_SEPARATOR);
    out->text = text && !(flags & MF_SEPARATOR) ? text : "";
    if (flags & MF_POPUP) {
        Menu* popup = winmenu_Get((HMENU)idOrPopup);
        // A popup must exist, have no parent yet and not be the menu it goes into. A second parent
        // would have it freed twice over and leave one menu with a dead handle.
        if (!popup || popup->parent || (HMENU)idOrPopup == owner) return false;
        // The popup is tied to its owner here already, so after a success the caller has to store
        // the item in that menu.
        popup->parent = owner;
        out->popup = (HMENU)idOrPopup;
    } else {
        out->id = (UINT)idOrPopup;
    }
    return true;
}

void winmenu_Free(HMENU h) {
    Menu* m = winmenu_Get(h);
    if (!m) return;
    // The handles are copied out because erasing the menu destroys its items. Erasing before going
    // into the popups also ends the recursion if menus hold each other in a ring.
    std::vector<HMENU> popups;
    for (MenuItem& it : m->items)
        if (it.popup) popups.push_back(it.popup);
    winmenu().menus.erase((uintptr_t)h);
    for (HMENU p : popups) winmenu_Free(p);
}

// Builds the items of one menu from the template, up to its MF_END item.
int winmenu_Build(HMENU h, const MenuTemplate* t, int at, int depth) {
    // Returns the index after the last item used, where the level above goes on. For File (popup),
    // Open, Exit (end), Help (popup, end), About (end), the File popup takes 1 and 2 and returns
    // 3; Help then takes 4 and returns 5.
    while (at < t->itemCount && depth < 16) {
        const MenuTemplateItem& item = t->items[at++];
        UINT_PTR idOrPopup = item.id;
        if (item.flags & MF_POPUP) {
            HMENU popup = CreatePopupMenu();
            at = winmenu_Build(popup, t, at, depth + 1);
            idOrPopup = (UINT_PTR)popup;
        }
        // The popup is filled before it is appended. MF_END only marks the end of a level in the
        // template and is not passed on.
        AppendMenu(h, item.flags & ~MF_END, idOrPopup, item.text);
        if (item.flags & MF_END) break;
    }
    return at;
}

}  // namespace

// Finds the character after the first single '&', in lower case, or 0. A pair "&&" stands for a
// plain ampersand and is stepped over: "Save && E&xit" gives 'x'. Testing p[1] first keeps p + 2
// inside the string when the text ends in '&'.
int winmenu_Mnemonic(const char* text) {
    for (const char* p = text ? strchr(text, '&') : nullptr; p && p[1]; p = strchr(p + 2, '&'))
        if (p[1] != '&') return tolower((unsigned char)p[1]);
    return 0;
}

void winmenu_RegisterTemplate(const MenuTemplate* menuTemplate) {
    if (!menuTemplate) return;
    // A template with a known id takes the place of the old one; menus already loaded from that
    // keep their items.
    for (auto& t : winmenu().templates)
        if (t->id == menuTemplate->id) {
            t = menuTemplate;
            return;
        }
    winmenu().templates.push_back(menuTemplate);
}

HMENU LoadMenu(HINSTANCE, const char* name) {
    for (const MenuTemplate* t : winmenu().templates) {
        // name carries a number in the pointer, as resource ids do, and is compared but not read
        // as text.
        if (t->id != (int)(uintptr_t)name) continue;
        HMENU bar = CreateMenu();
        // Build stops at the first MF_END of the top level, so it is called again until the
        // template is used up; what follows joins the same bar.
        for (int at = 0; at < t->itemCount;) at = winmenu_Build(bar, t, at, 0);
        return bar;
    }
    return nullptr;
}

HMENU CreateMenu(void) { return winmenu_New(); }
HMENU CreatePopupMenu(void) { return winmenu_New(); }

BOOL DestroyMenu(HMENU menu) {
    Menu* m = winmenu_Get(menu);
    if (!m) return FALSE;
    // A popup still in a menu is taken out of it first.
    if (Menu* parent = winmenu_Get(m->parent))
        for (size_t i = 0; i < parent->items.size(); i++)
            if (parent->items[i].popup == menu) {
                parent->items.erase(parent->items.begin() + (long)i);
                break;
            }
    // Saved first, as freeing the menu ends the life of m. The change is then reported from the
    // parent, since the menu itself can no longer be looked up.
    HMENU parent = m->parent;
    winmenu_Free(menu);
    winmenu_Changed(parent);
    return TRUE;
}

BOOL IsMenu(HMENU menu) { return winmenu_Get(menu) != nullptr; }

BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR idOrPopup, const char* text) {
    Menu* m = winmenu_Get(menu);
    MenuItem item;
    if (!m || !winmenu_MakeItem(menu, flags, idOrPopup, text, &item)) return FALSE;
    m->items.push_back(item);
    winmenu_Changed(menu);
    return TRUE;
}

// Inserts before the item found, which for a command may lie in a popup; where then names that
// popup. A position past the end appends: 9 in a menu of 3 items gives index 3. An unknown command
// fails.
BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, const char* text) {
    HMENU where = menu;
    int index = 0;
    if (!winmenu_Get(menu)) return FALSE;
    if (!winmenu_Find(menu, position, flags, &where, &index)) {
        if (!(flags & MF_BYPOSITION)) return FALSE;
        index = (int)winmenu_Get(menu)->items.size();
    }
    MenuItem item;
    if (!winmenu_MakeItem(where, flags, idOrPopup, text, &item)) return FALSE;
    Menu* m = winmenu_Get(where);
    m->items.insert(m->items.begin() + index, item);
    winmenu_Changed(where);
    return TRUE;
}

// The flags serve both to find the item and as its new state, so an old check mark or graying is
// lost unless flags repeat it.
BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, const char* text) {
    HMENU where = nullptr;
    MenuItem* it = winmenu_Find(menu, position, flags, &where, nullptr);
    if (!it) return FALSE;
    MenuItem item;
    // Giving the item the popup it already has would fail in winmenu_MakeItem, which refuses one
    // with a parent, so it is let go first.
    if ((flags & MF_POPUP) && it->popup == (HMENU)idOrPopup) winmenu_Get(it->popup)->parent = nullptr;
    if (!winmenu_MakeItem(where, flags, idOrPopup, text, &item)) return FALSE;
    // A popup that is replaced has no menu left to free it later.
    if (it->popup && it->popup != item.popup) winmenu_Free(it->popup);
    *it = item;
    winmenu_Changed(where);
    return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
    HMENU where = nullptr;
    int index = 0;
    MenuItem* it = winmenu_Find(menu, position, flags, &where, &index);
    if (!it) return FALSE;
    // Copied before the erase, which makes it point at a moved or dead item. Unlike RemoveMenu,
    // this frees the popup with all it holds.
    HMENU popup = it->popup;
    Menu* m = winmenu_Get(where);
    m->items.erase(m->items.begin() + index);
    if (popup) winmenu_Free(popup);
    winmenu_Changed(where);
    return TRUE;
}

BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) {
    HMENU where = nullptr;
    int index = 0;
    MenuItem* it = winmenu_Find(menu, position, flags, &where, &index);
    if (!it) return FALSE;
    if (Menu* popup = winmenu_Get(it->popup)) popup->parent = nullptr;  // kept: the caller owns it now
    Menu* m = winmenu_Get(where);
    m->items.erase(m->items.begin() + index);
    winmenu_Changed(where);
    return TRUE;
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT check) {
    HMENU where = nullptr;
    // check carries both the way to look the item up and the new mark; without MF_CHECKED the mark
    // is cleared. The earlier mark is returned.
    MenuItem* it = winmenu_Find(menu, item, check, &where, nullptr);
    if (!it) return kMenuNotFound;
    DWORD old = it->flags & MF_CHECKED;
    it->flags = (it->flags & ~(UINT)MF_CHECKED) | (check & MF_CHECKED);
    winmenu_Changed(where);
    return old;
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable) {
    HMENU where = nullptr;
    MenuItem* it = winmenu_Find(menu, item, enable, &where, nullptr);
    // -1 marks a missing item, since 0 is the answer for one that was enabled.
    if (!it) return (BOOL)-1;
    BOOL old = (BOOL)(it->flags & (MF_GRAYED | MF_DISABLED));
    it->flags = (it->flags & ~(UINT)(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    winmenu_Changed(where);
    return old;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
    MenuItem* it = winmenu_Find(menu, item, flags, nullptr, nullptr);
    if (!it) return kMenuNotFound;
    UINT state = it->flags & ~(UINT)MF_POPUP;
    // The number of items in the popup goes above the low 8 bits: a popup with 3 items adds 0x300.
    if (it->popup) state |= MF_POPUP | ((UINT)GetMenuItemCount(it->popup) << 8);
    return state;
}

int GetMenuItemCount(HMENU menu) {
    Menu* m = winmenu_Get(menu);
    return m ? (int)m->items.size() : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
    Menu* m = winmenu_Get(menu);
    // A popup has no command id, so it answers the same as a position outside the menu.
    if (!m || position < 0 || position >= (int)m->items.size() || m->items[position].popup) return kMenuNotFound;
    return m->items[position].id;
}

HMENU GetSubMenu(HMENU menu, int position) {
    Menu* m = winmenu_Get(menu);
    if (!m || position < 0 || position >= (int)m->items.size()) return nullptr;
    return m->items[position].popup;
}

int GetMenuString(HMENU menu, UINT item, char* text, int size, UINT flags) {
    MenuItem* it = winmenu_Find(menu, item, flags, nullptr, nullptr);
    if (!it) return 0;
    // Without a buffer the full length is returned, not counting the closing zero, so a caller can
    // size one. Otherwise it is the number copied: "Edit" into 3 bytes gives "Ed" and 2.
    if (!text || size <= 0) return (int)it->text.size();
    size_t n = std::min(it->text.size(), (size_t)size - 1);
    memcpy(text, it->text.data(), n);
    text[n] = 0;
    return (int)n;
}

BOOL SetMenu(HWND hwnd, HMENU menu) {
    if (!winuser_Live(hwnd) || (menu && !winmenu_Get(menu))) return FALSE;
    // The old bar loses its owner before the new one gets it; the other way round, setting the
    // same menu again would leave it without one. The old menu is not destroyed, and a null menu
    // takes the bar off.
    if (Menu* old = winmenu_Get(hwnd->menu)) old->owner = nullptr;
    hwnd->menu = menu;
    // The open popup belonged to the bar that was just replaced.
    hwnd->openPopup = nullptr;
    if (Menu* m = winmenu_Get(menu)) m->owner = hwnd;
    if (winmenu().changed) winmenu().changed(hwnd);
    return TRUE;
}

// The window may still hold the handle of a destroyed menu; the lookup makes that read as no menu.
HMENU GetMenu(HWND hwnd) { return winuser_Live(hwnd) && winmenu_Get(hwnd->menu) ? hwnd->menu : nullptr; }

BOOL DrawMenuBar(HWND hwnd) {
    if (!winuser_Live(hwnd)) return FALSE;
    if (winmenu().changed) winmenu().changed(hwnd);
    return TRUE;
}

BOOL winmenu_UserChoose(HWND hwnd, UINT id) {
    HMENU bar = GetMenu(hwnd);
    MenuItem* it = winmenu_Find(bar, id, MF_BYCOMMAND, nullptr, nullptr);
    hwnd = winuser_Live(hwnd) ? hwnd : nullptr;
    // The popup closes even when the item turns out to be missing or disabled, and before the
    // command is sent.
    if (hwnd) hwnd->openPopup = nullptr;
    if (!it || (it->flags & (MF_GRAYED | MF_DISABLED))) return FALSE;
    SendMessage(hwnd, WM_COMMAND, (WPARAM)(id & 0xFFFF), 0);
    return TRUE;
}

int winmenu_UserSysChar(HWND hwnd, int letter) {
    Menu* bar = winmenu_Get(GetMenu(hwnd));
    if (!bar) return 0;
    letter = tolower(letter);
    for (MenuItem& it : bar->items)
        if (it.popup && !(it.flags & (MF_GRAYED | MF_DISABLED)) && winmenu_Mnemonic(it.text.c_str()) == letter) {
            // Set before the message, so a handler that fills the popup already finds it open. The
            // return follows at once because that handler may change the items being looped over.
            hwnd->openPopup = it.popup;
            SendMessage(hwnd, WM_INITMENUPOPUP, (WPARAM)(uintptr_t)it.popup, 0);
            return 1;
        }
    return 0;
}

int winmenu_UserChar(HWND hwnd, int letter) {
    if (!winuser_Live(hwnd)) return 0;
    Menu* open = winmenu_Get(hwnd->openPopup);
    if (!open) return 0;
    // 27 is the Escape character. It closes the menu altogether, also from a nested popup, and
    // does not go back a level.
    if (letter == 27) {
        hwnd->openPopup = nullptr;
        return 1;
    }
    letter = tolower(letter);
    for (MenuItem& it : open->items) {
        if (winmenu_Mnemonic(it.text.c_str()) != letter || (it.flags & MF_SEPARATOR)) continue;
        if (it.popup) {
            hwnd->openPopup = it.popup;
            SendMessage(hwnd, WM_INITMENUPOPUP, (WPARAM)(uintptr_t)it.popup, 0);
            return 1;
        }
        UINT id = it.id;
        bool usable = !(it.flags & (MF_GRAYED | MF_DISABLED));
        // Closed before the command is sent: if the handler runs its own message loop, keys typed
        // there must not go to this menu. A disabled item closes the popup too but sends nothing.
        hwnd->openPopup = nullptr;
        if (usable) SendMessage(hwnd, WM_COMMAND, (WPARAM)(id & 0xFFFF), 0);
        return 1;
    }
    return 1;  // an open menu takes every letter, as the real one beeps at a wrong one
}

// The message loop asks this for each plain key to decide whether a menu should get it. A popup
// destroyed while open reads as closed.
HMENU winmenu_OpenPopup(HWND hwnd) {
    return winuser_Live(hwnd) && winmenu_Get(hwnd->openPopup) ? hwnd->openPopup : nullptr;
}

// There is one hook, so a new one replaces the old; null turns the reports off.
void winmenu_SetChangedHook(void (*changed)(HWND hwnd)) { winmenu().changed = changed; }
