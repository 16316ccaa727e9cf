// Numbers in the edit fields of the editor's dialogs and tool windows, all
// through one shared text buffer of 1,024 characters, and the water tool's
// wheel rotation. Main thread only.
#pragma once
#include "platform/win32/winuser.h"

constexpr int DLGFIELD_BUFFER_SIZE = 1024;

// Formats into the shared buffer (cut at 1,023 characters) and sets the
// control's text; 0 without a dialog.
int dlgfield_SetTextf(HWND dialog, int control, const char* format, ...) __attribute__((format(printf, 3, 4)));
int dlgfield_SetInt(HWND dialog, int control, int value);
int dlgfield_SetFloat(HWND dialog, int control, double value);  // "%.2f"
// The field's leading decimal integer or number; 0 when there is none.
int dlgfield_GetInt(HWND dialog, int control);
double dlgfield_GetFloat(HWND dialog, int control);
// The shared buffer as the last call left it.
const char* dlgfield_GetBuffer(void);
// A wheel turn in the water tool's mode 3: 5 degrees down for a negative
// delta, up otherwise, kept in 0..359.
void dlgfield_MouseWheelRotation(int delta);
