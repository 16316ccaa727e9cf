// The water tool: its tool window (dialog 262) and the water brush of tool
// mode 32822. The brush edits the water module's cell table and, painting,
// carves the ground under the water and paints its shores. Water edits are
// not undoable: the brush holds the undo recorder's suppression flag while
// it carves and paints, so Undo after a stroke undoes the edit before it.
// The wheel turns a rotation in mode 3. Main thread only.
#pragma once
#include <cstdint>

#include "platform/win32/windlg.h"

// WaterToolMode.
enum : int {
    WATERWND_MODE_PAINT = 0,
    WATERWND_MODE_ERASE = 1,
    WATERWND_MODE_COLOR = 2,
    WATERWND_MODE_ROTATE = 3,
    WATERWND_MODE_ACTIVATE = 4,
};

// Dialog 262 and its controls.
constexpr int WATERWND_TEMPLATE = 262;
enum : int {
    WATERWND_PAINT = 1283,
    WATERWND_ERASE = 1284,
    WATERWND_COLOR = 1285,
    WATERWND_ACTIVATE = 1291,
    WATERWND_COLOUR_BUTTON = 1016,
    WATERWND_REFRESH = 1017,
    WATERWND_CLIFF = 1007,
    WATERWND_DEPTH = 1008,
    WATERWND_SIZE = 1009,
    WATERWND_EDGE_BLEND = 1257,
    WATERWND_AUTO_BLEND = 1258,
    WATERWND_AUTO_TEXTURE = 1259,
};
// The climate set's shore textures: under water, and at its edge.
constexpr int WATERWND_SHORE_UNDER = 12, WATERWND_SHORE_EDGE = 13;
constexpr int WATERWND_CUSTOM_COLOURS = 16;

// ---- the window
// Dialog 262 in the parent (the tool frame): Paint mode, the cell table
// cleared and the colour reset, the three Visual boxes ticked, Cliff 5,
// Depth 10, Size 5. Null when it cannot be made.
HWND waterwnd_Create(HINSTANCE instance, HWND parent);
void waterwnd_Shutdown(void);
HWND waterwnd_GetWindow(void);
// The window's procedure: the owner-drawn colour button, the mode boxes
// (each ticks exactly its own), Alpha Blend Edge, the colour chooser and
// Refresh. Unhandled messages (0) go on to the default dialog procedure.
INT_PTR waterwnd_ToolProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

int waterwnd_GetMode(void);
void waterwnd_SetMode(int mode);  // 0..4; ticks the mode's box
int waterwnd_GetRotation(void);   // degrees, 0..359
void waterwnd_SetRotation(int degrees);
// The colour as the colour chooser has it: red | green << 8 | blue << 16.
COLORREF waterwnd_GetColour(void);
void waterwnd_SetColour(COLORREF colour);
// The cells' colour: 0xFF000000 | red << 16 | green << 8 | blue.
uint32_t waterwnd_GetCellColour(void);
// The colour chooser's custom colours, kept for the run.
const COLORREF* waterwnd_GetCustomColours(void);
float waterwnd_GetCliff(void);  // Cliff position x 0.04 + 0.4
float waterwnd_GetDepth(void);  // Depth position x 0.04 + 0.1
int waterwnd_GetSize(void);     // 3..6
int waterwnd_IsAutoBlend(void);
int waterwnd_IsAutoTexture(void);
int waterwnd_GetEdgeBlend(void);

// ---- the brush
// The surface level for tile (cx, cy): its own cell's when wet, else the
// first wet cell's of the 3 x 3 block around it, else the mean height of
// its corners inside the map's tiles less Cliff, cut to 0..25.5.
float waterwnd_FindWaterLevel(int cx, int cy);
// The brush at world point (px, py): modes 0 to 2 (see waterwnd.cpp);
// nothing in other modes or off the map.
void waterwnd_EditCells(float px, float py);
// Every wet tile of the map whose four corners stand above its level dries.
void waterwnd_DrainDryCells(void);
// The 3D view's overlay at the picked point: the brush circle in modes 0
// to 2, the visible water bodies' effects in mode 4. 1 when drawn.
int waterwnd_DrawOverlay(float px, float py);
