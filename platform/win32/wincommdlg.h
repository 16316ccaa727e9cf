// The common dialogs: open and save, the colour chooser and the folder
// browser, plus the beep and the flashing caption of the message boxes.
//
// Each dialog asks its driver what the user does: a test or an editor script
// installs one (as windlg_SetDriver does for dialogs) and fills in the answer
// from what the dialog shows. Without a driver, a display shows the dialog
// module's forms (the toolkit's file, colour and folder dialogs, in which a
// path can be typed), whose answers are checked the same way; without either
// (or with ORU_HEADLESS or ORU_DIALOG_DEFAULTS) a dialog answers Cancel.
// Answers are checked as the real dialog would: a file that must exist does,
// a folder stays under the browser's root, and nothing is ever cut to fit a
// caller's buffer (a cut path could name another file).
#pragma once
#include "platform/win32/winctl.h"
#include "platform/win32/windlg.h"

constexpr int kCommonMaxPath = 260;

// Open and save.
typedef UINT_PTR (*LPOFNHOOKPROC)(HWND, UINT, WPARAM, LPARAM);
struct OPENFILENAME {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    const char* lpstrFilter;  // pairs of texts, each ended by a NUL, a second NUL at the end
    char* lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;
    char* lpstrFile;  // in: the starting name; out: the path (or the multiple-selection list)
    DWORD nMaxFile;
    char* lpstrFileTitle;  // out: the name without its folder
    DWORD nMaxFileTitle;
    const char* lpstrInitialDir;
    const char* lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    const char* lpstrDefExt;
    LPARAM lCustData;
    LPOFNHOOKPROC lpfnHook;
    const char* lpTemplateName;  // MAKEINTRESOURCE of a registered template, beside the file list
};
constexpr DWORD OFN_READONLY = 0x1;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x2;
constexpr DWORD OFN_HIDEREADONLY = 0x4;
constexpr DWORD OFN_NOCHANGEDIR = 0x8;
constexpr DWORD OFN_ENABLEHOOK = 0x20;
constexpr DWORD OFN_ENABLETEMPLATE = 0x40;
constexpr DWORD OFN_ALLOWMULTISELECT = 0x200;
constexpr DWORD OFN_PATHMUSTEXIST = 0x800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x1000;
constexpr DWORD OFN_EXPLORER = 0x80000;

// The hook's notifications (WM_NOTIFY from the file dialog, lParam an OFNOTIFY).
constexpr UINT CDN_INITDONE = (UINT)-601;
constexpr UINT CDN_SELCHANGE = (UINT)-602;
constexpr UINT CDN_FOLDERCHANGE = (UINT)-603;
struct OFNOTIFY {
    NMHDR hdr;
    OPENFILENAME* lpOFN;
    char* pszFile;
};
// Asked of the file dialog (the hook's parent): wParam the buffer's size,
// lParam the buffer. The answer is the size needed, NUL included; the buffer
// is filled only when that fits, and a negative answer means no selection.
enum : UINT { CDM_GETFILEPATH = WM_USER + 101, CDM_GETFOLDERPATH = WM_USER + 102 };
inline int CommDlg_OpenSave_GetFilePath(HWND dialog, char* buffer, int size) {
    return (int)SendMessage(dialog, CDM_GETFILEPATH, (WPARAM)size, (LPARAM)(uintptr_t)buffer);
}

BOOL GetOpenFileName(OPENFILENAME* ofn);
BOOL GetSaveFileName(OPENFILENAME* ofn);

// Why the last common dialog answered FALSE; 0 for Cancel.
enum : DWORD {
    CDERR_STRUCTSIZE = 0x1,
    CDERR_INITIALIZATION = 0x2,
    CDERR_FINDRESFAILURE = 0x6,
    FNERR_SUBCLASSFAILURE = 0x3001,
    FNERR_INVALIDFILENAME = 0x3002,
    FNERR_BUFFERTOOSMALL = 0x3003,
};
DWORD CommDlgExtendedError(void);

// The colour chooser.
struct CHOOSECOLOR {
    DWORD lStructSize;
    HWND hwndOwner;
    HWND hInstance;
    COLORREF rgbResult;      // in with CC_RGBINIT: the colour it starts on; out: the chosen one
    COLORREF* lpCustColors;  // 16 colours, read and written back on OK
    DWORD Flags;
    LPARAM lCustData;
    void* lpfnHook;
    const char* lpTemplateName;
};
constexpr DWORD CC_RGBINIT = 0x1;
constexpr DWORD CC_FULLOPEN = 0x2;
constexpr DWORD CC_ANYCOLOR = 0x100;
BOOL ChooseColor(CHOOSECOLOR* cc);

// The folder browser. An item list names a path; the browser returns one the
// caller frees with CoTaskMemFree.
typedef struct ItemIdListTag* PIDLIST;
typedef int (*BFFCALLBACK)(HWND, UINT, LPARAM, LPARAM);
struct BROWSEINFO {
    HWND hwndOwner;
    PIDLIST pidlRoot;      // null: the whole file system
    char* pszDisplayName;  // out: the chosen item's name (kCommonMaxPath characters)
    const char* lpszTitle;
    UINT ulFlags;
    BFFCALLBACK lpfn;
    LPARAM lParam;
    int iImage;
};
constexpr UINT BIF_RETURNONLYFSDIRS = 0x1;
constexpr UINT BIF_BROWSEINCLUDEFILES = 0x4000;
PIDLIST ILCreateFromPath(const char* path);
PIDLIST SHBrowseForFolder(BROWSEINFO* info);
// The path of an item list; FALSE (and an empty path) when it does not fit kCommonMaxPath.
BOOL SHGetPathFromIDList(PIDLIST list, char* path);
void CoTaskMemFree(void* memory);

// What a common dialog shows, and what the user does with it.
enum CommonDialogKind : int { kCommonOpen = 1, kCommonSave, kCommonColor, kCommonFolder };
constexpr int kCommonMaxAnswers = 64;
struct CommonDialogScreen {
    // Shown.
    int kind;
    HWND dialog;         // the file dialog's window (the hook's parent); null for the others
    const char* title;   // may be null
    const char* folder;  // file dialogs: the folder first shown; the browser: its root
    bool multiSelect;
    bool showFiles;  // the browser lists files too
    bool fullOpen;   // the colour chooser's custom part is open
    COLORREF color;  // the colour chooser starts on it
    COLORREF custom[16];
    // File dialogs: the caller's filter pairs (each text ended by a NUL, a
    // second NUL at the end; null for none), the pair first chosen (0 the
    // first), the default extension (may be null), and the caller's child
    // template's dialog, which a shown dialog shows beside its file list
    // (null for none).
    const char* filter;
    int filterIndex;
    const char* defExt;
    HWND child;
    // wincommdlg_UserSelect, for the dialog module's forms: reached through
    // here, the module needs nothing of this layer a program may not link.
    void (*userSelect)(HWND dialog, const char* path);
    // Answered. ok 0 is Cancel. A file dialog's user selects each of paths
    // in turn (a name alone lies in the folder shown) and chooses the last,
    // or with multiple selection all of them; the browser's user picks
    // paths[0]; the chooser's user picks color and leaves custom as it is.
    // The driver's texts must last until the dialog returns.
    int ok;
    const char* paths[kCommonMaxAnswers];
    int pathCount;
};
typedef void (*CommonDialogDriverFn)(CommonDialogScreen* screen, void* user);
void wincommdlg_SetDriver(CommonDialogDriverFn driver, void* user);
// The dialog module's forms, which answer as a driver does (null: none);
// looked up by this name in the module on the first dialog shown.
struct CommonDialogView {
    void (*ask)(CommonDialogScreen* screen);
};
void wincommdlg_SetView(const CommonDialogView* view);
// The user of a shown file dialog selected path (a full path; null or empty
// for none): the hook hears CDN_SELCHANGE (after CDN_FOLDERCHANGE when the
// folder changed) and can ask for it, as it does for a driver's answers.
void wincommdlg_UserSelect(HWND dialog, const char* path);
#define WINCOMMDLG_MODULE_ENTRY "wxcommdlg_ModuleView"

// The bell and a flashing caption: nothing is heard or seen; FlashWindow
// answers whether the window was the active one.
BOOL MessageBeep(UINT type);
BOOL FlashWindow(HWND window, BOOL invert);
