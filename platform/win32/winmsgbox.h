// Message boxes. Every box is logged to standard error; with a display it is
// shown by the installed window system (winuser.h), without one
// (ORU_HEADLESS=1, ORU_DIALOG_DEFAULTS=1, no display to open, or no window
// system installed) it answers at once with its default button, which for the
// OK boxes is IDOK. While a caught SIGINT or SIGTERM waits to close the game,
// a box answers at once as Escape would.
#pragma once
#include "platform/win32/windefs.h"

// Button sets (the low four bits of the type).
enum : UINT {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_ABORTRETRYIGNORE = 0x2,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5,
    MB_CANCELTRYCONTINUE = 0x6,
    MB_TYPEMASK = 0xF,

    MB_ICONERROR = 0x10,
    MB_ICONHAND = 0x10,
    MB_ICONSTOP = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_ICONASTERISK = 0x40,
    MB_ICONMASK = 0xF0,

    MB_DEFBUTTON1 = 0x0,
    MB_DEFBUTTON2 = 0x100,
    MB_DEFBUTTON3 = 0x200,
    MB_DEFMASK = 0xF00,

    MB_APPLMODAL = 0x0,
    MB_SYSTEMMODAL = 0x1000,
    MB_TASKMODAL = 0x2000,
    MB_SETFOREGROUND = 0x10000,
    MB_TOPMOST = 0x40000,
};

// Answers.
#ifndef ORU_DIALOG_ANSWERS_DEFINED
#define ORU_DIALOG_ANSWERS_DEFINED
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };
#endif
enum : int {
    IDTRYAGAIN = 10,
    IDCONTINUE = 11,
};

// Shows the box and returns the chosen answer (0 only for a null text).
int MessageBox(HWND owner, const char* text, const char* caption, UINT type);

// 1 when boxes are answered without being shown.
int winmsgbox_IsHeadless(void);
// The answer a box of this type gives without a person: its default button.
int winmsgbox_DefaultAnswer(UINT type);
