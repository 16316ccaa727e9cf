// The Clouds dialog (352), which Edit Cloud (command 32834) opens: the
// cloud variant of the map and the clouds' Disable flag.
#pragma once
#include "platform/win32/windlg.h"
#include "platform/win32/winuser.h"

constexpr int CLOUDSDLG_ID = 352;
constexpr int CLOUDSDLG_COMMAND = 32834;
enum : int {
    CLOUDSDLG_COMBO = 1265,
    CLOUDSDLG_SPEED = 1266,
    CLOUDSDLG_DISABLE = 1267,
    CLOUDSDLG_DENSITY = 1268,
};

// Registers the dialog's template (once).
void cloudsdlg_RegisterTemplate(void);
// The modal dialog over owner; IDOK or IDCANCEL.
INT_PTR cloudsdlg_Show(HINSTANCE instance, HWND owner);
INT_PTR cloudsdlg_DlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
