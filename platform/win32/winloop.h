// The editor's message loop. Each message is offered, in order, to a list of
// filters (a modeless dialog takes its own keys through IsDialogMessage);
// one that none takes is translated and dispatched. While a menu is open
// from the keyboard, letters and Escape go to it first. The idle work runs
// only when no message waits, and the loop sleeps only when the idle work
// says it has nothing more to do.
#pragma once
#include "platform/win32/winuser.h"

// A filter takes the message (answering nonzero) or leaves it.
typedef BOOL (*WinLoopFilterFn)(HWND window, MSG* msg);
// Idle work: 1 while it has more to do (the loop then does not sleep).
typedef int (*WinLoopIdleFn)(void* user);

constexpr int kWinLoopMaxFilters = 16;

// Adds a window to the end of the filter list (null fn: IsDialogMessage); 0 when full.
int winloop_AddFilter(HWND window, WinLoopFilterFn fn);
void winloop_RemoveFilter(HWND window);
int winloop_FilterCount(void);

// One turn: every waiting message, then the idle work if none waits. 0 once
// WM_QUIT arrived (its code in *exitCode), 1 otherwise.
int winloop_Turn(WinLoopIdleFn idle, void* user, int* exitCode);
// Turns until WM_QUIT; sleeps for input when the idle work has nothing to do.
int winloop_Run(WinLoopIdleFn idle, void* user);
