// The mouse cursor's shape: the system cursors by their resource ids, the
// one shown over the program's windows, and the window system asked to show
// it (SDL's system cursors, or wxWidgets'). Main thread only.
#pragma once
#include <cstdint>

#include "platform/win32/windefs.h"
#include "platform/win32/winuser.h"

#define IDC_ARROW ((const char*)(uintptr_t)32512)
#define IDC_WAIT ((const char*)(uintptr_t)32514)

// The system cursor of an IDC_ id (instance null); null for any other.
HCURSOR LoadCursor(HINSTANCE instance, const char* name);
// Shows the cursor and returns the one shown before (null: none set yet).
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor(void);
// The shape a cursor stands for (WINCURSOR_ARROW for null or unknown).
enum : int { WINCURSOR_ARROW = 0, WINCURSOR_WAIT = 1 };
int wincursor_Shape(HCURSOR cursor);
