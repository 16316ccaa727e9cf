// One running instance per user: the first instance holds a lock file named
// after the program's window class; a later one asks it to come to the front.
#pragma once
#include "platform/win32/winuser.h"

// 1 when this process is now the instance; 0 when another runs (it has been
// asked to restore its window); -1 when no lock could be made (then there is
// no way to tell, and the caller goes on as the instance).
int instance_Begin(const char* className);
// The window that a later start brings to the front.
void instance_SetWindow(HWND hwnd);
// Releases the lock (at exit it goes by itself).
void instance_End(void);
