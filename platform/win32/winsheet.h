// Property sheets: a window with a tab control, one page (a dialog made from
// a template) per tab, and OK, Cancel and Apply buttons. The editor's sheets
// are modeless: OK and Cancel only close the sheet, PSM_GETCURRENTPAGEHWND
// then answers 0, and the owner (or the loop filter below) destroys it.
//
// Pages are made when first shown. A page hears the sheet's notifications as
// WM_NOTIFY with a PSHNOTIFY; it answers through DWLP_MSGRESULT.
#pragma once
#include "platform/win32/winctl.h"
#include "platform/win32/windlg.h"

typedef struct PropSheetPageTag* HPROPSHEETPAGE;

constexpr DWORD PSP_DEFAULT = 0x0;
constexpr DWORD PSP_USETITLE = 0x8;

struct PROPSHEETPAGE {
    DWORD dwSize;
    DWORD dwFlags;
    HINSTANCE hInstance;
    const char* pszTemplate;  // MAKEINTRESOURCE of a registered dialog template
    const char* pszTitle;     // with PSP_USETITLE; else the template's title
    DLGPROC pfnDlgProc;
    LPARAM lParam;  // the page's WM_INITDIALOG gets a pointer to its copy of this record
};

// The creation callback: PSCB_PRECREATE before the sheet's window is made
// (lParam points at a PropSheetFrame whose styles it may change), then
// PSCB_INITIALIZED once the sheet, its tab control and buttons exist and
// before the first page is shown.
enum : UINT { PSCB_INITIALIZED = 1, PSCB_PRECREATE = 2 };
typedef int (*PFNPROPSHEETCALLBACK)(HWND sheet, UINT message, LPARAM lParam);
struct PropSheetFrame {
    DWORD style;
    DWORD exStyle;
};

constexpr DWORD PSH_DEFAULT = 0x0;
constexpr DWORD PSH_PROPSHEETPAGE = 0x8;  // ppsp holds the pages; else phpage
constexpr DWORD PSH_NOAPPLYNOW = 0x80;
constexpr DWORD PSH_USECALLBACK = 0x100;
constexpr DWORD PSH_MODELESS = 0x400;

struct PROPSHEETHEADER {
    DWORD dwSize;
    DWORD dwFlags;
    HWND hwndParent;
    HINSTANCE hInstance;
    const char* pszCaption;
    UINT nPages;
    UINT nStartPage;
    const PROPSHEETPAGE* ppsp;  // with PSH_PROPSHEETPAGE
    HPROPSHEETPAGE* phpage;     // otherwise
    PFNPROPSHEETCALLBACK pfnCallback;
};

// Notifications to the pages (WM_NOTIFY, lParam a PSHNOTIFY).
constexpr UINT PSN_SETACTIVE = (UINT)-200;
constexpr UINT PSN_KILLACTIVE = (UINT)-201;
constexpr UINT PSN_APPLY = (UINT)-202;
constexpr UINT PSN_RESET = (UINT)-203;
struct PSHNOTIFY {
    NMHDR hdr;
    LPARAM lParam;
};
// Answers: PSN_KILLACTIVE nonzero keeps the page; PSN_APPLY PSNRET_INVALID*
// keeps the sheet open on that page.
enum : LRESULT { PSNRET_NOERROR = 0, PSNRET_INVALID = 1, PSNRET_INVALID_NOCHANGEPAGE = 2 };

// Messages to the sheet.
enum : UINT {
    PSM_SETCURSEL = WM_USER + 101,  // wParam the page's index
    PSM_CHANGED = WM_USER + 104,    // wParam the page: Apply becomes enabled
    PSM_UNCHANGED = WM_USER + 109,
    PSM_GETTABCONTROL = WM_USER + 116,
    PSM_ISDIALOGMESSAGE = WM_USER + 117,    // lParam a MSG*: nonzero when the sheet took it
    PSM_GETCURRENTPAGEHWND = WM_USER + 118  // 0 once the sheet was closed
};
// The sheet's own controls.
enum : int { IDAPPLY_SHEET = 0x3021, IDTAB_SHEET = 0x3020 };
#define WC_TABCONTROL "SysTabControl32"
enum : UINT {
    TCM_GETITEMCOUNT = 0x1304,
    TCM_GETITEM = 0x1305,  // wParam the tab, lParam a TCITEM: its title with TCIF_TEXT
    TCM_GETITEMRECT = 0x130A,
    TCM_GETCURSEL = 0x130B,
    TCM_GETTOOLTIPS = 0x132D,
    TCM_SETTOOLTIPS = 0x132E  // wParam the tooltip window that names the tabs
};
constexpr UINT TCIF_TEXT = 0x1;
struct TCITEM {
    UINT mask;
    DWORD dwState;
    DWORD dwStateMask;
    char* pszText;
    int cchTextMax;
    int iImage;
    LPARAM lParam;
};

HPROPSHEETPAGE CreatePropertySheetPage(const PROPSHEETPAGE* page);
BOOL DestroyPropertySheetPage(HPROPSHEETPAGE page);
// A modeless sheet returns its window (as an INT_PTR); a modal one runs until
// closed and answers 1 for OK, 0 for Cancel; -1 when it could not be made.
INT_PTR PropertySheet(const PROPSHEETHEADER* header);

// A loop filter (winloop_AddFilter) for a modeless sheet: offers the message
// through PSM_ISDIALOGMESSAGE, and destroys a sheet that was closed on the
// next message it sees.
BOOL winsheet_LoopFilter(HWND sheet, MSG* msg);
// The user clicks a tab (as a view or a test does); 0 when the page refused to be left.
int winsheet_UserSelectTab(HWND sheet, int index);
// The index of the shown page; -1 for a closed sheet or no sheet.
int winsheet_CurrentIndex(HWND sheet);
// The page window of a tab, null until it was first shown.
HWND winsheet_Page(HWND sheet, int index);
