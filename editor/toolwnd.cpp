// The tool windows in their least form (see toolwnd.h); the tools that
// have their own windows make them.
#include "editor/toolwnd.h"

#include "editor/costmapwnd.h"
#include "editor/heightwnd.h"
#include "editor/hgt.h"
#include "editor/miniunit.h"
#include "editor/objectwnd.h"
#include "editor/texturewnd.h"
#include "editor/waterwnd.h"
#include "platform/win32/windlg.h"
#include "shared/core/str.h"
#include "shared/core/text.h"

namespace {
// Creates the six tool windows through their own modules, keeps their handles in one table, and
// routes the frame's messages to the right tool. A tool mode is turned into an index into kTools,
// and the same index finds the window in tw.windows, so both follow one order. toolwnd_Create
// fills the table and toolwnd_Destroy shuts the modules down before clearing it. The label tables
// are separate: toolwnd_RefreshLabels copies their texts and the label getters read the copies.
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
DialogItem items[TOOLWND_COUNT][3];
DialogTemplate templates[TOOLWND_COUNT];

// The text ids of the two label tables, in their order.
const int kObjectLabelTexts[TOOLWND_OBJECT_LABELS] = {197, 188, 189, 190, 197, 146, 147, 145, 192, 197,
                                                      193, 194, 195, 196, 197, 149, 143, 140, 139, 142};
// Ids 200 to 205 are the same texts, in the same order, that the texture tool puts in its list
// combo.
const int kTextureLabelTexts[TOOLWND_TEXTURE_LABELS] = {139, 140, 141, 142, 143, 200, 201, 202, 203, 204, 205};

struct ToolWndData {
    // Indexed like kTools. These are copies of handles the tool modules also keep, so they can go
    // stale when a module destroys its window.
    HWND windows[TOOLWND_COUNT];
    int noModels;
    // Copies, so that a label outlives the load it came from.
    char objectLabels[TOOLWND_OBJECT_LABELS][TOOLWND_LABEL_SIZE];
    char textureLabels[TOOLWND_TEXTURE_LABELS][TOOLWND_LABEL_SIZE];
};
ToolWndData tw;

// Returns -1 for an unknown mode; callers must test for it before indexing kTools or tw.windows.
int toolwnd_Index(int mode) {
    for (int i = 0; i < TOOLWND_COUNT; i++)
        if (kTools[i].mode == mode) return i;
    return -1;
}

INT_PTR toolwnd_DlgProc(HWND, UINT message, WPARAM, LPARAM) {
    // The unit preview's camera moved: the preview draws again.
    if (message == OBJECTWND_PREVIEW_TURNED) {
        miniunit_SetDirty();
        return 1;
    }
    return message == WM_INITDIALOG;
}
}  // namespace

int toolwnd_Create(HWND frame) {
    // A failure clears ok but does not stop the loop, so the remaining tools are still created and
    // the caller learns of it from the 0 returned.
    int ok = 1;
    for (int i = 0; i < TOOLWND_COUNT; i++) {
        // The tools that have their own windows make them.
        int own = 1;
        switch (kTools[i].mode) {
        case TOOL_HEIGHTMAP:
            // ok is combined with 1 or 0, so a later success cannot hide an earlier failure.
            ok &= hgt_Create(nullptr, frame) ? 1 : 0;
            // The handle is fetched after the create call, since that call returns just success or
            // failure.
            tw.windows[i] = hgt_GetWindow();
            break;
        case TOOL_TEXTURES:
            ok &= texturewnd_Create(nullptr, frame) ? 1 : 0;
            tw.windows[i] = texturewnd_GetWindow();
            break;
        case TOOL_HEIGHTBRUSH:
            ok &= heightwnd_Create(nullptr, frame) ? 1 : 0;
            tw.windows[i] = heightwnd_GetWindow();
            break;
        // This create call returns the window itself, so the null test after the switch is what
        // detects a failure.
        case TOOL_WATER: tw.windows[i] = waterwnd_Create(nullptr, frame); break;
        case TOOL_COSTMAP: tw.windows[i] = costmapwnd_Create(nullptr, frame); break;
        case TOOL_OBJECTS: tw.windows[i] = objectwnd_Create(nullptr, frame); break;
        default: own = 0;
        }
        if (own) {
            if (!tw.windows[i]) ok = 0;
            continue;
        }
        items[i][0] = {"STATIC", kTools[i].title, kTitleControl, 4, 4, 92, 10, 0};
        // The object tool loads no models under -nomodels, and says so.
        int count = 1;
        if (kTools[i].mode == TOOL_OBJECTS && tw.noModels)
            items[i][count++] = {"STATIC", "Models not loaded (-nomodels)", TOOLWND_NO_MODELS_LINE, 4, 18, 92, 10, 0};
        templates[i] = {kTools[i].templateId, kTools[i].title, 0, 0, 0, 100, 140, items[i], count};
        windlg_RegisterTemplate(&templates[i]);
        tw.windows[i] = CreateDialogParam(nullptr, MAKEINTRESOURCE(kTools[i].templateId), frame, toolwnd_DlgProc, 0);
        if (!tw.windows[i]) ok = 0;
    }
    return ok;
}

void toolwnd_Destroy(void) {
    // The modules go first, so that they can release what they hold while the frame's table is
    // still filled.
    objectwnd_Destroy();
    waterwnd_Shutdown();
    costmapwnd_Shutdown();
    hgt_Shutdown();
    heightwnd_Shutdown();
    texturewnd_Shutdown();
    for (HWND& w : tw.windows) {
        // texturewnd_Shutdown, for one, has destroyed its window by now, which leaves an old
        // handle here; IsWindow keeps it from being destroyed twice.
        if (w && IsWindow(w)) DestroyWindow(w);
        w = nullptr;
    }
}

HWND toolwnd_Get(int mode) {
    int i = toolwnd_Index(mode);
    // The result can also be null for a known mode, before toolwnd_Create or when that window
    // could not be made.
    return i < 0 ? nullptr : tw.windows[i];
}

int toolwnd_TemplateId(int mode) {
    int i = toolwnd_Index(mode);
    return i < 0 ? 0 : kTools[i].templateId;
}

HWND toolwnd_FindByTemplate(int templateId) {
    // Searches by template id instead of mode: 190 finds the texture window.
    for (int i = 0; i < TOOLWND_COUNT; i++)
        if (kTools[i].templateId == templateId) return tw.windows[i];
    return nullptr;
}

// Gives 0 outside the table, which is none of the tool modes, so a caller can use it to end a
// loop.
int toolwnd_Mode(int index) { return index >= 0 && index < TOOLWND_COUNT ? kTools[index].mode : 0; }

LRESULT toolwnd_Proc(int mode, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (mode == TOOL_HEIGHTMAP) return hgt_ToolProc(hwnd, message, wParam, lParam);
    if (mode == TOOL_HEIGHTBRUSH) return heightwnd_ToolProc(hwnd, message, wParam, lParam);
    if (mode == TOOL_TEXTURES) return texturewnd_ToolProc(hwnd, message, wParam, lParam);
    if (mode == TOOL_OBJECTS) return objectwnd_ToolProc(hwnd, message, wParam, lParam);
    // The water and cost map modes have no branch above, so their frame messages get the default
    // handling, as does an unknown mode.
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// Stored as 0 or 1 whatever nonzero value is passed.
void toolwnd_SetNoModels(int noModels) { tw.noModels = noModels != 0; }
int toolwnd_NoModels(void) { return tw.noModels; }

// Must run once before the labels are read, and again after the text table changes; until then the
// getters return empty strings from the zeroed record. Texts longer than the label size are cut to
// fit.
void toolwnd_RefreshLabels(void) {
    for (int i = 0; i < TOOLWND_OBJECT_LABELS; i++)
        str_SafeCopy(tw.objectLabels[i], text_GetTextOr(kObjectLabelTexts[i], ""), TOOLWND_LABEL_SIZE);
    for (int i = 0; i < TOOLWND_TEXTURE_LABELS; i++)
        str_SafeCopy(tw.textureLabels[i], text_GetTextOr(kTextureLabelTexts[i], ""), TOOLWND_LABEL_SIZE);
}

// The pointer leads into the static record, so it stays valid, but the next refresh changes the
// text behind it.
const char* toolwnd_ObjectLabel(int index) {
    return index >= 0 && index < TOOLWND_OBJECT_LABELS ? tw.objectLabels[index] : "";
}

const char* toolwnd_TextureLabel(int index) {
    return index >= 0 && index < TOOLWND_TEXTURE_LABELS ? tw.textureLabels[index] : "";
}
