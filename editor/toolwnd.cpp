// The tool windows in their least form (see toolwnd.h). The height map
// tool has its Height field and Set button.
#include "editor/toolwnd.h"

#include <cstdlib>

#include "editor/costmapwnd.h"
#include "editor/terredit.h"
#include "editor/waterwnd.h"
#include "platform/win32/windlg.h"
#include "shared/core/str.h"
#include "shared/core/text.h"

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
// The height map tool's Height field and its Set button.
constexpr int kHeightField = 1111, kHeightSet = 1015;
DialogItem items[TOOLWND_COUNT][3];
DialogTemplate templates[TOOLWND_COUNT];

// The text ids of the two label tables, in their order.
const int kObjectLabelTexts[TOOLWND_OBJECT_LABELS] = {197, 188, 189, 190, 197, 146, 147, 145, 192, 197,
                                                      193, 194, 195, 196, 197, 149, 143, 140, 139, 142};
const int kTextureLabelTexts[TOOLWND_TEXTURE_LABELS] = {139, 140, 141, 142, 143, 200, 201, 202, 203, 204, 205};

struct ToolWndData {
    HWND windows[TOOLWND_COUNT];
    int noModels;
    // Copies, so that a label outlives the load it came from.
    char objectLabels[TOOLWND_OBJECT_LABELS][TOOLWND_LABEL_SIZE];
    char textureLabels[TOOLWND_TEXTURE_LABELS][TOOLWND_LABEL_SIZE];
};
ToolWndData tw;

int toolwnd_Index(int mode) {
    for (int i = 0; i < TOOLWND_COUNT; i++)
        if (kTools[i].mode == mode) return i;
    return -1;
}

// Set: every selected vertex to the Height field's value (nothing when empty).
void toolwnd_SetHeights(HWND dialog) {
    char text[32] = "";
    GetDlgItemText(dialog, kHeightField, text, sizeof text);
    char* end = nullptr;
    long value = strtol(text, &end, 10);
    if (end == text) return;
    terr_SetSelectedHeights(value < 0 ? 0 : (value > 255 ? 255 : (int)value));
}

INT_PTR toolwnd_DlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) return 1;
    if (message == WM_COMMAND && LOWORD(wParam) == kHeightSet && dialog == toolwnd_Get(TOOL_HEIGHTMAP)) {
        toolwnd_SetHeights(dialog);
        return 1;
    }
    return 0;
}
}  // namespace

int toolwnd_Create(HWND frame) {
    int ok = 1;
    for (int i = 0; i < TOOLWND_COUNT; i++) {
        items[i][0] = {"STATIC", kTools[i].title, kTitleControl, 4, 4, 92, 10, 0};
        // The object tool loads no models under -nomodels, and says so.
        int count = 1;
        if (kTools[i].mode == TOOL_HEIGHTMAP) {
            items[i][count++] = {"EDIT", "", kHeightField, 4, 18, 40, 12, 0};
            items[i][count++] = {"BUTTON", "Set", kHeightSet, 48, 18, 30, 12, 0};
        }
        if (kTools[i].mode == TOOL_OBJECTS && tw.noModels)
            items[i][count++] = {"STATIC", "Models not loaded (-nomodels)", TOOLWND_NO_MODELS_LINE, 4, 18, 92, 10, 0};
        // The water and cost-map tools make their own windows.
        if (kTools[i].mode == TOOL_WATER || kTools[i].mode == TOOL_COSTMAP) {
            tw.windows[i] =
                kTools[i].mode == TOOL_WATER ? waterwnd_Create(nullptr, frame) : costmapwnd_Create(nullptr, frame);
            if (!tw.windows[i]) ok = 0;
            continue;
        }
        templates[i] = {kTools[i].templateId, kTools[i].title, 0, 0, 0, 100, 140, items[i], count};
        windlg_RegisterTemplate(&templates[i]);
        tw.windows[i] = CreateDialogParam(nullptr, MAKEINTRESOURCE(kTools[i].templateId), frame, toolwnd_DlgProc, 0);
        if (!tw.windows[i]) ok = 0;
    }
    return ok;
}

void toolwnd_Destroy(void) {
    waterwnd_Shutdown();
    costmapwnd_Shutdown();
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

void toolwnd_SetNoModels(int noModels) { tw.noModels = noModels != 0; }
int toolwnd_NoModels(void) { return tw.noModels; }

void toolwnd_RefreshLabels(void) {
    for (int i = 0; i < TOOLWND_OBJECT_LABELS; i++)
        str_SafeCopy(tw.objectLabels[i], text_GetTextOr(kObjectLabelTexts[i], ""), TOOLWND_LABEL_SIZE);
    for (int i = 0; i < TOOLWND_TEXTURE_LABELS; i++)
        str_SafeCopy(tw.textureLabels[i], text_GetTextOr(kTextureLabelTexts[i], ""), TOOLWND_LABEL_SIZE);
}

const char* toolwnd_ObjectLabel(int index) {
    return index >= 0 && index < TOOLWND_OBJECT_LABELS ? tw.objectLabels[index] : "";
}

const char* toolwnd_TextureLabel(int index) {
    return index >= 0 && index < TOOLWND_TEXTURE_LABELS ? tw.textureLabels[index] : "";
}
