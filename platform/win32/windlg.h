// Dialogs and their controls, from templates defined in code.
//
// A dialog is a window of the class "#32770" whose controls are child windows
// (buttons, check boxes, radio buttons, edit fields, static texts, combo boxes,
// list boxes). The controls keep their own state, so a dialog procedure can be
// driven completely without a display: tests act as the user through the
// windlg_User* calls. With a display, a view shows the dialog and feeds the
// user's actions through the same calls.
#pragma once
#include "platform/win32/wingdi.h"

typedef intptr_t INT_PTR;
typedef INT_PTR (*DLGPROC)(HWND, UINT, WPARAM, LPARAM);

#define MAKEINTRESOURCE(id) ((const char*)(uintptr_t)(id))
inline WPARAM MAKEWPARAM(int lo, int hi) { return (WPARAM)(((uint32_t)(uint16_t)lo) | ((uint32_t)(uint16_t)hi << 16)); }

// The answer ids are shared with the message boxes; whichever header comes first defines them.
#ifndef ORU_DIALOG_ANSWERS_DEFINED
#define ORU_DIALOG_ANSWERS_DEFINED
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };
#endif

// Button styles (the low four bits select the kind).
constexpr DWORD BS_PUSHBUTTON = 0;
constexpr DWORD BS_DEFPUSHBUTTON = 1;
constexpr DWORD BS_CHECKBOX = 2;
constexpr DWORD BS_AUTOCHECKBOX = 3;
constexpr DWORD BS_RADIOBUTTON = 4;
constexpr DWORD BS_3STATE = 5;
constexpr DWORD BS_AUTO3STATE = 6;
constexpr DWORD BS_GROUPBOX = 7;
constexpr DWORD BS_AUTORADIOBUTTON = 9;
constexpr DWORD BS_OWNERDRAW = 0xB;
constexpr DWORD BS_TYPEMASK = 0xF;
constexpr DWORD BS_BITMAP = 0x80;
constexpr DWORD BS_PUSHLIKE = 0x1000;
constexpr DWORD ES_AUTOHSCROLL = 0x80;
constexpr DWORD ES_NUMBER = 0x2000;
constexpr DWORD ES_READONLY = 0x800;
constexpr DWORD ES_MULTILINE = 0x4;
constexpr DWORD CBS_SIMPLE = 0x1;
constexpr DWORD CBS_DROPDOWN = 0x2;
constexpr DWORD CBS_DROPDOWNLIST = 0x3;
constexpr DWORD CBS_SORT = 0x100;
constexpr DWORD LBS_NOTIFY = 0x1;
constexpr DWORD LBS_SORT = 0x2;
constexpr DWORD LBS_USETABSTOPS = 0x80;
constexpr DWORD DS_MODALFRAME = 0x80;
constexpr DWORD DS_CENTER = 0x800;

// Control messages and notifications.
enum : UINT {
    BM_GETCHECK = 0x00F0,
    BM_SETCHECK = 0x00F1,
    BM_GETSTATE = 0x00F2,
    BM_SETSTATE = 0x00F3,
    BM_CLICK = 0x00F5,
    BM_GETIMAGE = 0x00F6,
    BM_SETIMAGE = 0x00F7,
    EM_LIMITTEXT = 0x00C5,
    CB_LIMITTEXT = 0x0141,
    CB_ADDSTRING = 0x0143,
    CB_DELETESTRING = 0x0144,
    CB_GETCOUNT = 0x0146,
    CB_GETCURSEL = 0x0147,
    CB_GETLBTEXT = 0x0148,
    CB_GETLBTEXTLEN = 0x0149,
    CB_INSERTSTRING = 0x014A,
    CB_RESETCONTENT = 0x014B,
    CB_SETCURSEL = 0x014E,
    CB_GETITEMDATA = 0x0150,
    CB_SETITEMDATA = 0x0151,
    CB_SHOWDROPDOWN = 0x014F,
    CB_GETDROPPEDSTATE = 0x0157,
    CB_FINDSTRINGEXACT = 0x0158,
    LB_ADDSTRING = 0x0180,
    LB_INSERTSTRING = 0x0181,
    LB_DELETESTRING = 0x0182,
    LB_RESETCONTENT = 0x0184,
    LB_SETCURSEL = 0x0186,
    LB_GETCURSEL = 0x0188,
    LB_GETTEXT = 0x0189,
    LB_GETTEXTLEN = 0x018A,
    LB_GETCOUNT = 0x018B,
    LB_GETITEMDATA = 0x0199,
    LB_SETITEMDATA = 0x019A,
    LB_SETTABSTOPS = 0x0192,
    LB_FINDSTRINGEXACT = 0x01A2,
};
enum : UINT { BST_UNCHECKED = 0, BST_CHECKED = 1, BST_INDETERMINATE = 2 };
enum : UINT { BST_PUSHED = 4, BST_FOCUS = 8 };
enum : UINT {
    BN_CLICKED = 0,
    CBN_SELCHANGE = 1,
    CBN_DBLCLK = 2,
    CBN_EDITCHANGE = 5,
    CBN_DROPDOWN = 7,
    CBN_CLOSEUP = 8,
    CBN_SELENDOK = 9,
    LBN_SELCHANGE = 1,
    LBN_DBLCLK = 2,
    EN_SETFOCUS = 0x0100,
    EN_KILLFOCUS = 0x0200,
    EN_CHANGE = 0x0300,
};

// Owner-drawn buttons: the parent draws them on WM_DRAWITEM.
enum : UINT { ODT_BUTTON = 4 };
enum : UINT { ODA_DRAWENTIRE = 1, ODA_SELECT = 2, ODA_FOCUS = 4 };
enum : UINT { ODS_SELECTED = 0x1, ODS_GRAYED = 0x2, ODS_DISABLED = 0x4, ODS_CHECKED = 0x8, ODS_FOCUS = 0x10 };
struct DRAWITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemAction;
    UINT itemState;
    HWND hwndItem;
    HDC hDC;
    RECT rcItem;
    uintptr_t itemData;
};
constexpr LRESULT CB_ERR = -1, LB_ERR = -1;

// One control of a template; coordinates are in dialog units.
struct DialogItem {
    const char* className;  // "BUTTON", "EDIT", "STATIC", "COMBOBOX", "LISTBOX"
    const char* text;
    int id;
    int16_t x, y, cx, cy;
    DWORD style;
};

struct DialogTemplate {
    int id;
    const char* title;
    DWORD style;
    int16_t x, y, cx, cy;
    const DialogItem* items;
    int itemCount;
};

// Templates are registered once by the module that owns the dialog.
void windlg_RegisterTemplate(const DialogTemplate* dialogTemplate);
const DialogTemplate* windlg_FindTemplate(int id);

INT_PTR DialogBoxParam(HINSTANCE instance, const char* templateName, HWND parent, DLGPROC proc, LPARAM param);
HWND CreateDialogParam(HINSTANCE instance, const char* templateName, HWND parent, DLGPROC proc, LPARAM param);
BOOL EndDialog(HWND dialog, INT_PTR result);
BOOL IsDialogMessage(HWND dialog, MSG* msg);
LRESULT DefDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
BOOL SetDlgItemText(HWND dialog, int id, const char* text);
UINT GetDlgItemText(HWND dialog, int id, char* text, int size);
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId);

// The user's actions, as a view or a test performs them: each changes the
// control and notifies the dialog as the real control would.
void windlg_UserClick(HWND control);
// A click at a point of a button, in its client pixels, as a mouse makes it:
// while the button's BN_CLICKED is handled, windlg_GetClickPoint answers the
// point (an owner-drawn button that acts on where it was clicked reads it).
void windlg_UserClickAt(HWND control, int x, int y);
BOOL windlg_GetClickPoint(HWND control, POINT* point);
void windlg_UserSelect(HWND control, int index);
void windlg_UserType(HWND control, const char* text);
// A double-click on a list box item (LBN_DBLCLK with LBS_NOTIFY) or a combo's.
void windlg_UserDoubleClick(HWND control, int index);
// The user opens (1) or closes (0) a combo's drop-down list.
void windlg_UserDropDown(HWND combo, int open);
// Draws a control as the window system would and returns the picture (the
// caller deletes it): an owner-drawn button is drawn by its parent through
// WM_DRAWITEM into this bitmap; a bitmap button shows its bitmap stretched
// to the button; others are filled with the button face. The picture is
// width x height pixels (0: the control's own size, as a view that shows
// dialog units larger asks for its own).
HBITMAP windlg_PaintControl(HWND control, int width, int height);
// How a list box shows an item with leading tabs: the text after them, and
// the indent (in dialog units) that the tab stops give them. -1 for no item.
int windlg_ListItemIndent(HWND list, int index, char* shown, int size);

// Registers the control classes and the dialog class (needed again after winuser_Shutdown).
void windlg_RegisterClasses(void);
// The program changed a control: the view shows it, unless WM_SETREDRAW holds drawing back.
void windlg_ControlChanged(HWND control);
// WM_SETREDRAW: FALSE holds a control's drawing back; TRUE shows all that changed meanwhile.
void windlg_SetRedraw(HWND control, BOOL redraw);

// A modal dialog runs its driver right after WM_INITDIALOG; the driver acts as
// the user and ends the dialog. Without a driver, a modal dialog is shown by
// the view when there is a display, else its default button is pressed.
typedef void (*DialogDriverFn)(HWND dialog, int templateId, void* user);
void windlg_SetDriver(DialogDriverFn driver, void* user);

// The view that shows dialogs on a display (registered by the toolkit layer).
struct DialogView {
    int (*available)(void);
    void (*runModal)(HWND dialog);  // returns once EndDialog has been called
    void (*showModeless)(HWND dialog, int show);
    void (*destroy)(HWND dialog);
    void (*controlChanged)(HWND control);  // the program changed a control's state
    // Where a shown control is on the screen; 0 when it is not shown.
    int (*screenRect)(HWND control, RECT* rect);
};
void windlg_SetView(const DialogView* view);
// wxWidgets, when a display exists: the view of the dialog module, loaded on
// the first use. A module that cannot be loaded is said once on standard
// error, and dialogs then answer with their default buttons.
const DialogView* windlg_DefaultView(void);
// The dialog module's one entry, looked up by this name once it is loaded.
extern "C" __attribute__((visibility("default"))) const DialogView* windlg_ModuleView(void);
#define WINDLG_MODULE_ENTRY "windlg_ModuleView"
#define WINDLG_MODULE_FILE "oru_dialogs.so"
int windlg_IsEnded(HWND dialog);
// Whether a modeless dialog is shown inside its parent rather than as a
// window of its own: a property sheet's page, a dialog in a tool window, a
// dialog whose template has the WS_CHILD style.
int windlg_ShownInParent(HWND dialog);
// Where the view shows a control (or dialog) on the screen; FALSE when it is not shown.
BOOL windlg_GetScreenRect(HWND control, RECT* rect);
// The template a dialog was made from (0 for a window that is no dialog).
int windlg_TemplateOf(HWND dialog);
// Makes the dialog module's window system (wxWidgets frames with menus and
// controls) the one behind the window layer, for a program that shows
// windows other than the game's: called before the first window. 0 when
// there is no display or the module cannot be loaded; windows are then
// message-only.
int windlg_InstallWindowSystem(void);
#define WINWX_MODULE_ENTRY "winwx_ModuleVideo"
// Another entry of the dialog module by name, the module loaded on first
// use; null without a display or when it cannot be loaded or has none.
void* windlg_ModuleEntry(const char* name);
// Whether dialogs answer with their default button (ORU_HEADLESS or ORU_DIALOG_DEFAULTS).
int windlg_AnswerWithDefaults(void);
