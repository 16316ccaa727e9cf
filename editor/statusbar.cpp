// The status bar in its least form (see statusbar.h); the cursor's cell,
// height and selection parts come with the 3D view's picking.
#include "editor/statusbar.h"

#include <cstdio>

#include "editor/terr.h"
#include "platform/win32/winctl.h"

namespace {
struct StatusBarData {
    HWND bar;
    int lastWidth, lastHeight;
};
StatusBarData sb;
}  // namespace

int statusbar_Create(HWND parent) {
    sb.bar = CreateWindowEx(0, STATUSCLASSNAME, "", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0, 0, 0, 0, parent,
                            (HMENU)(uintptr_t)STATUSBAR_ID, nullptr, nullptr);
    if (!sb.bar) return 0;
    statusbar_Resize();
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
    SendMessage(sb.bar, WM_SIZE, 0, 0);
    RECT client;
    GetClientRect(sb.bar, &client);
    int w = (int)client.right;
    int parts[STATUSBAR_PARTS] = {w / 2, w / 2 + w / 6, w / 2 + w / 3, -1};
    SendMessage(sb.bar, SB_SETPARTS, STATUSBAR_PARTS, (LPARAM)parts);
}

void statusbar_Refresh(void) {
    if (!sb.bar) return;
    if (sb.lastWidth == terr_GetWidth() && sb.lastHeight == terr_GetHeight()) return;
    sb.lastWidth = terr_GetWidth();
    sb.lastHeight = terr_GetHeight();
    char text[32];
    snprintf(text, sizeof text, "%d x %d", sb.lastWidth, sb.lastHeight);
    statusbar_SetText(1, text);
}

void statusbar_SetText(int part, const char* text) {
    if (sb.bar) SendMessage(sb.bar, SB_SETTEXT, (WPARAM)part, (LPARAM)text);
}
