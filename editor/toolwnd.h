// The six tool windows shown in the tool frame. The height map, height brush
// and texture tools make their own (hgt, heightwnd, texturewnd); the object,
// water and cost map windows are in their least form, a dialog with its
// title line, until their tools replace them in place.
#pragma once
#include <cstdint>

#include "platform/win32/winuser.h"

// The tool modes, as command ids.
enum : int {
    TOOL_HEIGHTMAP = 32804,
    TOOL_TEXTURES = 32805,
    TOOL_OBJECTS = 32806,
    TOOL_WATER = 32822,
    TOOL_COSTMAP = 32838,
    TOOL_HEIGHTBRUSH = 32839,
};
constexpr int TOOLWND_COUNT = 6;

// Creates the six windows (hidden) in the frame; 1 when all exist.
int toolwnd_Create(HWND frame);
void toolwnd_Destroy(void);
// The window of a tool mode, or null for no mode.
HWND toolwnd_Get(int mode);
// The dialog template id of a tool mode's window (0 for none).
int toolwnd_TemplateId(int mode);
// The window with that template id, or null.
HWND toolwnd_FindByTemplate(int templateId);
// The mode at index 0..5, in the frame's order.
int toolwnd_Mode(int index);
// The frame's messages for a mode's tool.
LRESULT toolwnd_Proc(int mode, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Whether the object tool loads models ("-nomodels" on the command line:
// not); set before toolwnd_Create. The object window then shows a line
// (control TOOLWND_NO_MODELS_LINE) saying so.
constexpr int TOOLWND_NO_MODELS_LINE = 1001;
void toolwnd_SetNoModels(int noModels);
int toolwnd_NoModels(void);

// The object and texture tools' label tables, read from the text table
// again after every load (toolwnd_RefreshLabels is a text reload listener).
constexpr int TOOLWND_OBJECT_LABELS = 20;
constexpr int TOOLWND_TEXTURE_LABELS = 11;
constexpr int TOOLWND_LABEL_SIZE = 64;
void toolwnd_RefreshLabels(void);
// The label at index (empty outside the table).
const char* toolwnd_ObjectLabel(int index);
const char* toolwnd_TextureLabel(int index);
