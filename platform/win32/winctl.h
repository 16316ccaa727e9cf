// Common controls, first part: what every common control shares (WM_NOTIFY
// headers, image lists, the class registration) and the controls of a main
// window's frame: the toolbar, its tooltip control and the status bar.
//
// Each control keeps its whole state here, so a window procedure that uses
// them runs without a display, and tests act as the user through the
// winctl_User* calls; the dialog module shows the same state in widgets and
// turns the user's actions into the same calls.
#pragma once
#include "platform/win32/wingdi.h"

#define TOOLBARCLASSNAME "ToolbarWindow32"
#define STATUSCLASSNAME "msctls_statusbar32"
#define TOOLTIPS_CLASS "tooltips_class32"

// Registers every control class (the dialog layer's and the common ones);
// needed again after winuser_Shutdown.
struct INITCOMMONCONTROLSEX {
    DWORD dwSize;
    DWORD dwICC;
};
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init);
void winctl_RegisterClasses(void);
// Registers a control class that needs only its procedure (a class that
// exists is refused quietly).
void winctl_Register(const char* name, WNDPROC proc);

// The header of every WM_NOTIFY (lParam points at it).
struct NMHDR {
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
};
enum : UINT {
    NM_CLICK = (UINT)-2,
    NM_DBLCLK = (UINT)-3,
    NM_RETURN = (UINT)-4,
    NM_RCLICK = (UINT)-5,
};
// Sends WM_NOTIFY from a control to its parent with the header filled in.
LRESULT winctl_Notify(HWND control, UINT code, NMHDR* header);

// Image lists: pictures of one size, added from bitmaps (a wider bitmap
// adds one image per width).
typedef struct ImageListTag* HIMAGELIST;
enum : UINT { ILC_MASK = 0x1, ILC_COLOR8 = 0x8, ILC_COLOR16 = 0x10, ILC_COLOR24 = 0x18, ILC_COLOR32 = 0x20 };
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
BOOL ImageList_Destroy(HIMAGELIST list);
int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask);
int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask);
int ImageList_GetImageCount(HIMAGELIST list);
BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy);
// Image i's pixel as 0xRRGGBB (0 outside it or for no such image).
DWORD winctl_ImagePixel(HIMAGELIST list, int index, int x, int y);

// Toolbar.
struct TBBUTTON {
    int iBitmap;
    int idCommand;
    BYTE fsState;
    BYTE fsStyle;
    BYTE bReserved[6];
    uintptr_t dwData;
    intptr_t iString;
};
enum : BYTE { TBSTATE_CHECKED = 0x1, TBSTATE_PRESSED = 0x2, TBSTATE_ENABLED = 0x4, TBSTATE_HIDDEN = 0x8 };
enum : BYTE { TBSTYLE_BUTTON = 0x0, TBSTYLE_SEP = 0x1, TBSTYLE_CHECK = 0x2, TBSTYLE_GROUP = 0x4 };
constexpr DWORD TBSTYLE_TOOLTIPS = 0x100;
constexpr DWORD TBSTYLE_FLAT = 0x800;
constexpr DWORD CCS_TOP = 0x1;
constexpr DWORD CCS_BOTTOM = 0x3;
enum : UINT {
    TB_ENABLEBUTTON = WM_USER + 1,
    TB_CHECKBUTTON = WM_USER + 2,
    TB_PRESSBUTTON = WM_USER + 3,
    TB_HIDEBUTTON = WM_USER + 4,
    TB_ISBUTTONENABLED = WM_USER + 9,
    TB_ISBUTTONCHECKED = WM_USER + 10,
    TB_ISBUTTONPRESSED = WM_USER + 11,
    TB_SETSTATE = WM_USER + 17,
    TB_GETSTATE = WM_USER + 18,
    TB_ADDBUTTONS = WM_USER + 20,
    TB_INSERTBUTTON = WM_USER + 21,
    TB_DELETEBUTTON = WM_USER + 22,
    TB_GETBUTTON = WM_USER + 23,
    TB_BUTTONCOUNT = WM_USER + 24,
    TB_COMMANDTOINDEX = WM_USER + 25,
    TB_BUTTONSTRUCTSIZE = WM_USER + 30,
    TB_SETBUTTONSIZE = WM_USER + 31,
    TB_SETBITMAPSIZE = WM_USER + 32,
    TB_AUTOSIZE = WM_USER + 33,
    TB_GETTOOLTIPS = WM_USER + 35,
    TB_SETTOOLTIPS = WM_USER + 36,
    TB_SETIMAGELIST = WM_USER + 48,
    TB_GETIMAGELIST = WM_USER + 49,
};
// The user clicks a toolbar button: an enabled one sends WM_COMMAND (id, 0)
// with the toolbar as lParam to the toolbar's parent.
BOOL winctl_UserPressButton(HWND toolbar, int id);
// A button's place in the toolbar's client area (buttons and separators side by side).
BOOL winctl_ToolbarButtonRect(HWND toolbar, int index, RECT* rect);

// Tooltips.
#define LPSTR_TEXTCALLBACK ((char*)(intptr_t)-1)
struct TOOLINFO {
    UINT cbSize;
    UINT uFlags;
    HWND hwnd;     // the window told when the text is needed
    UINT_PTR uId;  // the tool: an id, or a window with TTF_IDISHWND
    RECT rect;
    HINSTANCE hinst;
    char* lpszText;  // a text, or LPSTR_TEXTCALLBACK: asked for through TTN_NEEDTEXT
    LPARAM lParam;
};
constexpr DWORD TTS_ALWAYSTIP = 0x1;  // shown even when the owner is not active
enum : UINT { TTF_IDISHWND = 0x1, TTF_CENTERTIP = 0x2, TTF_SUBCLASS = 0x10 };
enum : UINT {
    TTM_ACTIVATE = WM_USER + 1,
    TTM_ADDTOOL = WM_USER + 4,
    TTM_DELTOOL = WM_USER + 5,
    TTM_GETTEXT = WM_USER + 11,
    TTM_UPDATETIPTEXT = WM_USER + 12,
    TTM_GETTOOLCOUNT = WM_USER + 13,
};
constexpr UINT TTN_NEEDTEXT = (UINT)-520;
struct NMTTDISPINFO {
    NMHDR hdr;
    char* lpszText;
    char szText[80];
    HINSTANCE hinst;
    UINT uFlags;
    LPARAM lParam;
};
// The pointer rests on a tool: the tooltip asks for its text when it has
// none of its own, and shows it. 1 when there is such a tool.
int winctl_UserHover(HWND tooltip, HWND toolWindow, UINT_PTR id);
// The text the tooltip shows (empty when none), cut to size.
int winctl_TooltipText(HWND tooltip, char* text, int size);

// Status bar.
constexpr DWORD SBARS_SIZEGRIP = 0x100;
enum : UINT {
    SB_SETTEXT = WM_USER + 1,
    SB_GETTEXT = WM_USER + 2,
    SB_GETTEXTLENGTH = WM_USER + 3,
    SB_SETPARTS = WM_USER + 4,
    SB_GETPARTS = WM_USER + 6,
    SB_SIMPLE = WM_USER + 9,
    SB_GETRECT = WM_USER + 10,
};
constexpr int kStatusMaxParts = 256;
constexpr int kStatusHeight = 20;
