// Menus: menu bars and their drop-down menus, made from templates defined in
// code or item by item, changed by command id (texts for the language,
// check marks, gray), and chosen by the user with the mouse or with Alt and
// an item's underlined letter. Choosing an item sends WM_COMMAND with its id
// to the window that owns the bar. The menus keep their whole state here; the
// window system only shows them.
#pragma once
#include "platform/win32/winuser.h"

// Item flags (the MF_BYCOMMAND / MF_BYPOSITION pair chooses how an item is named).
enum : UINT {
    MF_STRING = 0x0000,
    MF_BYCOMMAND = 0x0000,
    MF_ENABLED = 0x0000,
    MF_UNCHECKED = 0x0000,
    MF_GRAYED = 0x0001,
    MF_DISABLED = 0x0002,
    MF_CHECKED = 0x0008,
    MF_POPUP = 0x0010,
    MF_END = 0x0080,  // templates only: the last item of its menu
    MF_BYPOSITION = 0x0400,
    MF_SEPARATOR = 0x0800,
};
constexpr UINT kMenuNotFound = 0xFFFFFFFFu;  // GetMenuState's and CheckMenuItem's answer for a missing item

// One item of a menu template: a popup's items follow it, up to and including
// the one flagged MF_END.
struct MenuTemplateItem {
    UINT flags;
    UINT id;
    const char* text;
};
struct MenuTemplate {
    int id;
    const MenuTemplateItem* items;
    int itemCount;
};
void winmenu_RegisterTemplate(const MenuTemplate* menuTemplate);

HMENU LoadMenu(HINSTANCE instance, const char* name);
HMENU CreateMenu(void);
HMENU CreatePopupMenu(void);
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);
BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR idOrPopup, const char* text);
// Before the item named by position (by command: found in sub-menus too); a
// position past the end appends.
BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, const char* text);
BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, const char* text);
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);
// The previous check or enable state, kMenuNotFound when there is no such item.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT check);
BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable);
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
int GetMenuItemCount(HMENU menu);
UINT GetMenuItemID(HMENU menu, int position);  // kMenuNotFound for a popup or no item
HMENU GetSubMenu(HMENU menu, int position);
// Copies at most size - 1 characters; the length copied.
int GetMenuString(HMENU menu, UINT item, char* text, int size, UINT flags);
BOOL SetMenu(HWND hwnd, HMENU menu);
HMENU GetMenu(HWND hwnd);
BOOL DrawMenuBar(HWND hwnd);

// The user chooses an item by its id: nothing happens for a grayed, disabled
// or missing item; otherwise the window gets WM_COMMAND (id, 0).
BOOL winmenu_UserChoose(HWND hwnd, UINT id);
// The keyboard in menus: Alt with a letter opens the bar's popup whose text
// has that letter underlined (after "&"); a letter then chooses the item of
// the open popup underlined so, and Escape closes it. 1 when the key was used.
int winmenu_UserSysChar(HWND hwnd, int letter);
int winmenu_UserChar(HWND hwnd, int letter);
// The popup opened from the keyboard (null when none).
HMENU winmenu_OpenPopup(HWND hwnd);
// The item's underlined letter in lower case (0 when none).
int winmenu_Mnemonic(const char* text);
// The window system that shows menus is told when a bar changes (null: none).
void winmenu_SetChangedHook(void (*changed)(HWND hwnd));
