// The height-map tool: its tool window (dialog 187: the Height Delta and
// Height fields with their up-down controls, the Curve and Noise sliders,
// Set, Apply and Smooth) and the vertex selection, the ordered list of
// height-map vertices the document's height operations work on. Every
// change of the selection records its undo entry (kinds 13 and 14), except
// hgt_ClearSelection, which the document calls when a map is started,
// opened or resized and its undo history goes. Main thread only.
#pragma once
#include <cstdint>

#include "platform/win32/winuser.h"

// Room for every vertex of the largest map (257 x 257); one fewer is used.
constexpr int HGT_MAX_VERTICES = 257 * 257;
constexpr int HGT_SELECTION_CAP = HGT_MAX_VERTICES - 1;

struct HgtVertex {
    uint16_t column, row;
    float weight;  // scratch space of the Curve operation
};

// Dialog 187 and its controls.
enum : int {
    HGT_DIALOG = 187,
    HGT_DELTA_LABEL = 1358,
    HGT_DELTA_FIELD = 1109,
    HGT_DELTA_UPDOWN = 1110,
    HGT_FOCUS_BUTTON = 1014,
    HGT_HEIGHT_LABEL = 1359,
    HGT_HEIGHT_FIELD = 1111,
    HGT_HEIGHT_UPDOWN = 1112,
    HGT_SET_BUTTON = 1015,
    HGT_CURVE_GROUP = 1360,
    HGT_CONVEX_LABEL = 1361,
    HGT_CONCAVE_LABEL = 1362,
    HGT_CURVE_SLIDER = 1007,
    HGT_NOISE_GROUP = 1363,
    HGT_INTENSITY_LABEL = 1364,
    HGT_INTENSITY_SLIDER = 1008,
    HGT_SATURATION_LABEL = 1365,
    HGT_SATURATION_SLIDER = 1009,
    HGT_APPLY_BUTTON = 1016,
    HGT_SMOOTH_BUTTON = 1017,
};

// Makes dialog 187 in the tool frame and the selection's arrays; 0 when
// either cannot be made. hgt_Shutdown frees them and destroys the window.
int hgt_Create(HINSTANCE instance, HWND parent);
void hgt_Shutdown(void);
HWND hgt_GetWindow(void);
// The tool frame's messages in mode 32804: the four buttons 1014..1017 act;
// every message then goes to the default window procedure.
LRESULT hgt_ToolProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The fields: Height Delta (its leading digits, 0 when none), Height (-1
// when empty, else its leading digits as typed), the sliders' positions
// (Noise chance in percent: ten times its slider).
int hgt_GetHeightDelta(void);
void hgt_SetHeightDelta(int value);
int hgt_GetHeightField(void);
void hgt_SetHeightField(int value);
void hgt_ClearHeightField(void);
int hgt_GetCurveShape(void);
int hgt_GetNoiseIntensity(void);
int hgt_GetNoiseChance(void);

// Vertices outside columns minColumn..maxColumn and rows minRow..maxRow are
// never selected. The document sets 0..width and 0..height.
void hgt_SetVertexBounds(int minColumn, int minRow, int maxColumn, int maxRow);
void hgt_GetVertexBounds(int* minColumn, int* minRow, int* maxColumn, int* maxRow);
// Empties the selection without undo entries (the document's New, Open and
// Resize, whose undo history goes with it).
void hgt_ClearSelection(void);
// Appends a vertex not selected yet (undo kind 14); 0 when it lies outside
// the bounds, is selected already or the selection is full.
int hgt_AddVertex(int column, int row);
// The two primitive changes, each recording the undo entry that reverses
// it: inserting at index 0..count records kind 14 (index), removing records
// kind 13 (index, column, row). 0 when nothing changed.
int hgt_InsertVertex(int index, int column, int row);
int hgt_RemoveVertex(int index);
int hgt_GetSelectionCount(void);
// Entry index, or null.
const HgtVertex* hgt_GetVertex(int index);

// Operations on the selection: 1 adds, 2 removes, 3 toggles; a vertex
// outside the bounds is ignored, and so is any other operation.
enum : int { HGT_ADD = 1, HGT_REMOVE = 2, HGT_TOGGLE = 3 };
void hgt_SelectVertex(int column, int row, int operation);
// 1 when (column, row) is selected.
int hgt_IsSelected(int column, int row);
// Empties the selection as one undo group that puts every vertex back in
// its old order: group start, a removal per vertex last first, group end.
void hgt_ClearVertices(void);
// Toggles every vertex of the rectangle (corners in either order).
void hgt_ToggleVerticesInRect(int column0, int row0, int column1, int row1);
// The rectangle (corners smaller first) minus the old selection becomes the
// selection, appended row by row after the clearing group.
void hgt_InvertVerticesInRect(int column0, int row0, int column1, int row1);
