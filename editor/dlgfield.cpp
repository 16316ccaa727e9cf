// Dialog field functions (see dlgfield.h).
#include "editor/dlgfield.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "editor/waterwnd.h"
#include "platform/win32/windlg.h"

namespace {
// Carries text and numbers between dialog controls and the program. The setters format into one
// shared buffer and hand it to the control; the getters fill the same buffer from the control and
// parse it there. A getter or successful setter thus overwrites the text dlgfield_GetBuffer points
// to.
struct DlgFieldData {
    char buffer[DLGFIELD_BUFFER_SIZE];
};
DlgFieldData df;

// The field's text into the shared buffer.
void ReadField(HWND dialog, int control) {
    // Emptied first, so a null dialog reads as no text and parses to 0.
    df.buffer[0] = 0;
    if (dialog) GetDlgItemText(dialog, control, df.buffer, DLGFIELD_BUFFER_SIZE);
    df.buffer[DLGFIELD_BUFFER_SIZE - 1] = 0;
}
}  // namespace

int dlgfield_SetTextf(HWND dialog, int control, const char* format, ...) {
    if (!dialog) return 0;
    va_list args;
    va_start(args, format);
    vsnprintf(df.buffer, DLGFIELD_BUFFER_SIZE, format, args);  // never past the buffer
    va_end(args);
    SetDlgItemText(dialog, control, df.buffer);
    return 1;
}

int dlgfield_SetInt(HWND dialog, int control, int value) { return dlgfield_SetTextf(dialog, control, "%i", value); }
int dlgfield_SetFloat(HWND dialog, int control, double value) {
    return dlgfield_SetTextf(dialog, control, "%.2f", value);
}

int dlgfield_GetInt(HWND dialog, int control) {
    ReadField(dialog, control);
    long v = strtol(df.buffer, nullptr, 10);
    // Where long has 64 bits, the value is held at the int limits rather than cut by the cast:
    // 3000000000 gives 2147483647.
    return v > 0x7FFFFFFFL ? 0x7FFFFFFF : (v < -0x7FFFFFFFL - 1 ? -0x7FFFFFFF - 1 : (int)v);
}

double dlgfield_GetFloat(HWND dialog, int control) {
    ReadField(dialog, control);
    return strtod(df.buffer, nullptr);
}

const char* dlgfield_GetBuffer(void) { return df.buffer; }

void dlgfield_MouseWheelRotation(int delta) {
    if (waterwnd_GetMode() != WATERWND_MODE_ROTATE) return;
    // One wrap is enough for a turn of 5 from 0..359: 357 up gives 362, then 2.
    int angle = waterwnd_GetRotation() + (delta < 0 ? -5 : 5);
    if (angle >= 360) angle -= 360;
    if (angle < 0) angle += 360;
    waterwnd_SetRotation(angle);
}
