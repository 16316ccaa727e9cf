// The status bar (see statusbar.h).
#include "editor/statusbar.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "editor/renderwnd.h"
#include "editor/terr.h"
#include "platform/win32/winctl.h"
#include "shared/core/envswitch.h"
#include "shared/core/text.h"
#include "shared/render/view.h"

namespace {

// A full turn is 2^32 angle units, so 0x40000000 becomes 90.00 degrees.
constexpr double kDegreesPerAngle = 360.0 / 4294967296.0;

struct StatusBarData {
    HWND bar;
    HWND parent;
    int paneCount;
};
StatusBarData sb;

// Sets a pane only when its text changed: the bar is refreshed every frame.
void SetPane(int part, const char* text) {
    char shown[128];
    // statusbar_GetText gives an empty string for a text that does not fit its buffer, so the
    // comparison only works for texts shorter than 128 characters.
    statusbar_GetText(part, shown, sizeof shown);
    if (strcmp(shown, text) != 0) statusbar_SetText(part, text);
}

}  // namespace

int statusbar_Create(HWND parent) {
    sb.parent = parent;
    // The size is zero because statusbar_Resize places the bar; sb.bar has to be set before that
    // call, which returns at once without a bar.
    sb.bar = CreateWindowEx(0, STATUSCLASSNAME, "Status", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0, 0, 0, 0, parent,
                            (HMENU)(uintptr_t)STATUSBAR_ID, nullptr, nullptr);
    if (!sb.bar) return 0;
    sb.paneCount = STATUSBAR_PARTS;
    statusbar_Resize();
    statusbar_SetText(STATUSBAR_PANE_STATUS, "Status");
    statusbar_Refresh();
    return 1;
}

void statusbar_Destroy(void) { sb = StatusBarData{}; }
HWND statusbar_GetWindow(void) { return sb.bar; }

int statusbar_GetHeight(void) {
    RECT r;
    if (!sb.bar || !GetWindowRect(sb.bar, &r)) return 0;
    return (int)(r.bottom - r.top);
}

void statusbar_Resize(void) {
    if (!sb.bar) return;
    // The bar places itself along its parent's bottom edge.
    SendMessage(sb.bar, WM_SIZE, 0, 0);
    RECT client;
    GetClientRect(sb.bar, &client);
    int parts[STATUSBAR_PARTS];
    statusbar_PaneEdges((int)client.right, parts);
    SendMessage(sb.bar, SB_SETPARTS, STATUSBAR_PARTS, (LPARAM)parts);
}

void statusbar_PaneEdges(int clientWidth, int edges[STATUSBAR_PARTS]) {
    int last = 0;
    for (int i = 0; i < STATUSBAR_PARTS; i++) {
        // Worked for a width of 1000: pane 0 ends at 300, pane 1 would end at 340 but is only 40
        // wide, so it grows to 380. Pane 2 ends at 400, panes 3 to 7 are widened to 480, 560, 640,
        // 720 and 800, and the last two end at 900 and 1001.
        int edge = (int)((float)(clientWidth + 1) * STATUSBAR_EDGES[i]);
        bool number = i == STATUSBAR_PANE_SIZE || (i >= STATUSBAR_PANE_X && i <= STATUSBAR_PANE_PITCH);
        if (number && edge - last < STATUSBAR_MIN_NUMBER_PANE) edge = last + STATUSBAR_MIN_NUMBER_PANE;
        // Widened panes can pass a later fraction: at width 600 pane 1 ends at 260 while pane 2's
        // fraction gives 240, so pane 2 is raised to 260 and has no width.
        edge = std::max(edge, last);
        // At width 600 pane 7 would reach 660 and is cut to 601. The last pane needs no cut, as
        // its fraction is 1.00.
        if (i < STATUSBAR_PARTS - 1) edge = std::min(edge, clientWidth + 1);
        edges[i] = last = edge;
    }
}

void statusbar_Refresh(void) {
    statusbar_ShowModified();
    statusbar_ShowCursor();
    statusbar_ShowMapSize();
}

void statusbar_ShowModified(void) {
    int id = terr_IsModified() ? STATUSBAR_TEXT_MODIFIED : STATUSBAR_TEXT_SAVED;
    SetPane(STATUSBAR_PANE_MODIFIED,
            text_GetTextOr(id, id == STATUSBAR_TEXT_MODIFIED ? "Unsaved changes" : "No unsaved changes"));
}

void statusbar_ShowCursor(void) {
    const View* v = renderwnd_GetView();
    if (v) statusbar_ShowCamera(v->position, v->angleZ, v->angleY);
}

void statusbar_ShowCamera(const float position[3], uint32_t yaw, uint32_t pitch) {
    char text[64];
    const char* formats[3] = {"X=%.2f", "Y=%.2f", "Z=%.2f"};
    for (int i = 0; i < 3; i++) {
        snprintf(text, sizeof text, formats[i], (double)position[i]);
        SetPane(STATUSBAR_PANE_X + i, text);
    }
    // The yaw shares the label "Y=" with the y position; only the pane tells them apart.
    snprintf(text, sizeof text, "Y=%.2f", (double)yaw * kDegreesPerAngle);
    SetPane(STATUSBAR_PANE_YAW, text);
    snprintf(text, sizeof text, "P=%.2f", (double)pitch * kDegreesPerAngle);
    SetPane(STATUSBAR_PANE_PITCH, text);
}

void statusbar_ShowMapSize(void) {
    char text[32];
    snprintf(text, sizeof text, "%d x %d", terr_GetWidth(), terr_GetHeight());
    SetPane(STATUSBAR_PANE_SIZE, text);
}

void statusbar_SetText(int part, const char* text) {
    if (!sb.bar || part < 0 || part >= STATUSBAR_PARTS) return;
    // ORU_TRACE_STATUS: each change of a pane's text, for checks from outside.
    char shown[128];
    // The old text has to be read before SB_SETTEXT replaces it, or the trace would see no change.
    statusbar_GetText(part, shown, sizeof shown);
    SendMessage(sb.bar, SB_SETTEXT, (WPARAM)part, (LPARAM)text);
    if (strcmp(shown, text ? text : "") != 0 && envswitch_IsOn("ORU_TRACE_STATUS", nullptr)) {
        fprintf(stderr, "status %d \"%s\"\n", part, text ? text : "");
        fflush(stderr);
    }
}

void statusbar_GetText(int part, char* text, int size) {
    if (!text || size <= 0) return;
    text[0] = 0;
    if (!sb.bar || part < 0 || part >= STATUSBAR_PARTS) return;
    // SB_GETTEXT takes no buffer size, so the length is checked first; it must be below size to
    // leave room for the terminating zero.
    if ((int)LOWORD(SendMessage(sb.bar, SB_GETTEXTLENGTH, (WPARAM)part, 0)) < size)
        SendMessage(sb.bar, SB_GETTEXT, (WPARAM)part, (LPARAM)text);
}
