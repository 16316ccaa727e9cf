// The front end's trace (see fetrace.h).
#include "game/frontend/fetrace.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "game/online/tarn.h"
#include "game/ui/rwin.h"
#include "game/ui/rwinutil.h"
#include "shared/core/envswitch.h"

namespace {
// Writes what the front end shows as text lines, and nothing while the switch is off. A shown
// screen is kept as pending, and fetrace_Update writes its controls on the first tick when nothing
// under it slides, so the coordinates are those at rest. Whole screens and single controls share
// WriteControlLine, so their lines look alike.
struct FeTraceData {
    int checked;
    int on;
    int pendingSlot;  // a shown screen whose controls are not written yet
    RWin* pendingScreen;
};
FeTraceData fetrace;

bool IsControl(const RWin* w) {
    return w->kind == RWIN_KIND_BUTTON || w->kind == RWIN_KIND_EDIT || w->kind == RWIN_KIND_LISTBOX ||
           w->kind == RWIN_KIND_COMBOBOX;
}

// One sliding window at any depth holds back the whole screen; null and dead windows count as
// still.
bool AnySliding(const RWin* w) {
    if (!w || !w->live) return false;
    if (w->flags & RWF_SLIDING) return true;
    for (int i = 0; i < w->childCount; i++)
        if (AnySliding(w->children[i])) return true;
    return false;
}

void WriteControlLine(int slot, RWin* child, const std::string& p) {
    int x = 0, y = 0;
    rwin_WindowToScreen(child, &x, &y);
    fetrace_Line("control %d %s x=%d y=%d w=%d h=%d enabled=%d", slot, p.c_str(), x, y, child->width, child->height,
                 (child->flags & RWF_DISABLED) ? 0 : 1);
}

void WriteTree(int slot, RWin* w, const std::string& path) {
    for (int i = 0; i < w->childCount; i++) {
        RWin* child = w->children[i];
        if (!child || !child->live || !(child->flags & RWF_VISIBLE)) continue;
        // Ids are joined from the screen down: button 3 in panel 12 is "12/3".
        std::string p = path.empty() ? std::to_string(child->id) : path + "/" + std::to_string(child->id);
        if (IsControl(child)) WriteControlLine(slot, child, p);
        // A list's scroll bar and a combo's parts are the control's own.
        if (child->kind != RWIN_KIND_LISTBOX && child->kind != RWIN_KIND_COMBOBOX) WriteTree(slot, child, p);
    }
}
}  // namespace

void fetrace_Refresh(void) {
    fetrace.on = envswitch_IsOn("ORU_TRACE_FRONTEND", nullptr) ? 1 : 0;
    fetrace.checked = 1;
}

int fetrace_IsOn(void) {
    // The environment is read at first use and then cached until fetrace_Refresh.
    if (!fetrace.checked) fetrace_Refresh();
    return fetrace.on;
}

void fetrace_Line(const char* format, ...) {
    if (!fetrace_IsOn()) return;
    char line[1024];
    va_list args;
    va_start(args, format);
    // Text beyond 1023 bytes is cut.
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    fprintf(stderr, "%s\n", line);
    fflush(stderr);
}

std::string fetrace_Quote(const char* text) { return tarn_TraceText(text); }

void fetrace_ScreenShown(int slot, RWin* screen) {
    if (!fetrace_IsOn()) return;
    fetrace_Line("screen %d", slot);
    // Slot 0 means nothing is pending. A newer screen replaces one still waiting, whose controls
    // then go unwritten.
    fetrace.pendingSlot = screen ? slot : 0;
    fetrace.pendingScreen = screen;
}

void fetrace_Update(void) {
    if (!fetrace.pendingSlot) return;
    RWin* screen = fetrace.pendingScreen;
    // A screen hidden before it settled is dropped.
    if (!screen || !screen->live || !(screen->flags & RWF_VISIBLE)) {
        fetrace.pendingSlot = 0;
        return;
    }
    if (AnySliding(screen)) return;
    int slot = fetrace.pendingSlot;
    // Cleared first, so each show writes its controls once.
    fetrace.pendingSlot = 0;
    fetrace_WriteControls(slot, screen);
}

void fetrace_WriteControls(int slot, RWin* screen) {
    if (!fetrace_IsOn() || !screen) return;
    WriteTree(slot, screen, "");
}

void fetrace_WriteControl(int slot, RWin* screen, RWin* control) {
    if (!fetrace_IsOn() || !screen || !control || !control->live) return;
    std::string path;
    // Climbs from the control to the screen, putting each parent's id in front. Visibility is not
    // tested here, unlike in WriteTree.
    for (RWin* w = control; w != screen; w = w->parent) {
        if (!w) return;  // not under the screen
        path = path.empty() ? std::to_string(w->id) : std::to_string(w->id) + "/" + path;
    }
    WriteControlLine(slot, control, path);
}

RWin* fetrace_MessageBox(const char* text, const char* title) {
    fetrace_Line("message box \"%s\"", fetrace_Quote(text).c_str());
    // The box opens whether or not tracing is on.
    RWin* backdrop = rwin_MessageBox(nullptr, text, title ? title : "", RWIN_MB_OK, nullptr);
    fetrace_WriteControls(0, backdrop);
    return backdrop;
}
