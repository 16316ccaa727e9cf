// The tool windows in their least form (see toolwnd.h).
#include "editor/toolwnd.h"

#include "platform/win32/windlg.h"

namespace {
struct ToolWndEntry {
    int mode;
    int templateId;
    const char* title;
};
// In the order the frame's tool modes are listed.
const ToolWndEntry kTools[TOOLWND_COUNT] = {
    {TOOL_HEIGHTMAP, 187, "Height Map"}, {TOOL_HEIGHTBRUSH, 364, "Height Brush"},
    {TOOL_TEXTURES, 190, "Textures"},    {TOOL_OBJECTS, 189, "Objects"},
    {TOOL_WATER, 262, "Water"},          {TOOL_COSTMAP, 363, "Cost Map"},
};

constexpr int kTitleControl = 1000;
DialogItem items[TOOLWND_COUNT][1];
DialogTemplate templates[TOOLWND_COUNT];

struct ToolWndData {
    HWND windows[TOOLWND_COUNT];
};
ToolWndData tw;

INT_PTR toolwnd_DlgProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG ? 1 : 0; }

int toolwnd_Index(int mode) {
    for (int i = 0; i < TOOLWND_COUNT; i++)
        if (kTools[i].mode == mode) return i;
    return -1;
}
}  // namespace

int toolwnd_Create(HWND frame) {
    int ok = 1;
    for (int i = 0; i < TOOLWND_COUNT; i++) {
        items[i][0] = {"STATIC", kTools[i].title, kTitleControl, 4, 4, 92, 10, 0};
        templates[i] = {kTools[i].templateId, kTools[i].title, 0, 0, 0, 100, 140, items[i], 1};
        windlg_RegisterTemplate(&templates[i]);
        tw.windows[i] = CreateDialogParam(nullptr, MAKEINTRESOURCE(kTools[i].templateId), frame, toolwnd_DlgProc, 0);
        if (!tw.windows[i]) ok = 0;
    }
    return ok;
}

void toolwnd_Destroy(void) {
    for (HWND& w : tw.windows) {
        if (w && IsWindow(w)) DestroyWindow(w);
        w = nullptr;
    }
}

HWND toolwnd_Get(int mode) {
    int i = toolwnd_Index(mode);
    return i < 0 ? nullptr : tw.windows[i];
}

int toolwnd_TemplateId(int mode) {
    int i = toolwnd_Index(mode);
    return i < 0 ? 0 : kTools[i].templateId;
}

HWND toolwnd_FindByTemplate(int templateId) {
    for (int i = 0; i < TOOLWND_COUNT; i++)
        if (kTools[i].templateId == templateId) return tw.windows[i];
    return nullptr;
}

int toolwnd_Mode(int index) { return index >= 0 && index < TOOLWND_COUNT ? kTools[index].mode : 0; }

LRESULT toolwnd_Proc(int mode, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(hwnd, message, wParam, lParam);
}

ToolObjectType* toolwnd_SelectedObjectType(void) { return nullptr; }
