// The map export's entry point and message log (see export.h).
#include "editor/export.h"

#include <cstdio>
#include <cstring>

#include "editor/terrexport.h"
#include "platform/win32/wincursor.h"
#include "platform/win32/winmsgbox.h"
#include "shared/core/str.h"

namespace {

// The log keeps one entry free, as it always has.
constexpr int kStoredMessages = EXPORT_LOG_ENTRIES - 1;
constexpr UINT kFailureIcon = 0x10;  // stop

struct ExportModuleData {
    ExportMessageLog log;
    HWND owner;
    int (*box)(HWND, const char*, const char*, UINT);
};
ExportModuleData em;

}  // namespace

int export_WriteBms(const char* path) {
    export_ClearLog();
    // A large map takes a moment: the wait cursor shows while it is written.
    HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    int ok = terr_ExportBms(path, 0);
    SetCursor(previous ? previous : LoadCursor(nullptr, IDC_ARROW));
    if (ok) return 1;
    char text[EXPORT_TEXT_SIZE + 512];
    snprintf(text, sizeof text, "The map could not be exported to %s: %s", path ? path : "", terr_ExportFailure());
    if (em.box)
        em.box(em.owner, text, "Export Map", kFailureIcon);
    else
        MessageBox(em.owner, text, "Export Map", kFailureIcon);
    return 0;
}

const ExportMessageLog* export_ClearLog(void) {
    memset(&em.log, 0, sizeof em.log);
    return &em.log;
}

void export_LogMessage(int kind, const char* text) {
    if (em.log.count >= kStoredMessages) return;
    ExportLogEntry& e = em.log.entries[em.log.count++];
    str_SafeCopy(e.text, text ? text : "", sizeof e.text);
    e.kind = kind;
    if (kind == EXPORT_WARNING) em.log.warnings++;
    if (kind == EXPORT_ERROR) em.log.errors++;
}

const ExportMessageLog* export_GetLog(void) { return &em.log; }

void export_SetMessageBox(HWND owner, int (*box)(HWND, const char*, const char*, UINT)) {
    em.owner = owner;
    em.box = box;
}
