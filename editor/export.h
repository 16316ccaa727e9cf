// The entry point of the map export and its message log: 128 entries of a
// kind (1 warning, 2 error, anything else a plain message) and a text of at
// most 255 characters, emptied before every export. Main thread only.
#pragma once
#include <cstdint>

#include "platform/win32/winuser.h"

constexpr int EXPORT_LOG_ENTRIES = 128;
constexpr int EXPORT_TEXT_SIZE = 256;
enum ExportMessageKind : int32_t { EXPORT_MESSAGE = 0, EXPORT_WARNING = 1, EXPORT_ERROR = 2 };

struct ExportLogEntry {
    char text[EXPORT_TEXT_SIZE];
    int32_t kind;
};
struct ExportMessageLog {
    int32_t count;
    int32_t warnings;
    int32_t errors;
    ExportLogEntry entries[EXPORT_LOG_ENTRIES];
};

// Exports the open map to path. 1 when the file was written; 0 when not,
// after a message box naming the file and the reason (an old file at path
// is then kept as it was).
int export_WriteBms(const char* path);
const ExportMessageLog* export_ClearLog(void);
// Stores a message while fewer than 127 are stored; later ones are dropped.
void export_LogMessage(int kind, const char* text);
const ExportMessageLog* export_GetLog(void);
// The window failure boxes are shown over and the box that shows them (the
// editor's own, which a script can answer); null keeps MessageBox.
void export_SetMessageBox(HWND owner, int (*box)(HWND, const char*, const char*, UINT));
