// The height tool's vertex selection in its least form: the list of
// selected height-map vertices and the bounds a vertex must lie in. The
// height tool window, its picking and its height edits come with their
// module, which replaces this one in place. Main thread only.
#pragma once
#include <cstdint>

constexpr int HGT_MAX_VERTICES = 257 * 257;  // every vertex of the largest map

struct HgtVertex {
    int16_t column, row;
};

// Vertices outside columns minColumn..maxColumn and rows minRow..maxRow
// cannot be selected. The document sets 0..width and 0..height.
void hgt_SetVertexBounds(int minColumn, int minRow, int maxColumn, int maxRow);
void hgt_GetVertexBounds(int* minColumn, int* minRow, int* maxColumn, int* maxRow);
// Empties the selection; nothing is recorded.
void hgt_ClearSelection(void);
// Adds a vertex at the end of the selection (recording undo kind 14); 0 when
// it lies outside the bounds, is selected already or the list is full.
int hgt_AddVertex(int column, int row);
// Inserts a vertex at index (0..count) and records undo kind 14; 0 when the
// index or the vertex is out of range or the list is full.
int hgt_InsertVertex(int index, int column, int row);
// Removes entry index and records undo kind 13 (index, column, row); 0 for a
// bad index.
int hgt_RemoveVertex(int index);
int hgt_GetSelectionCount(void);
// Entry index, or null.
const HgtVertex* hgt_GetVertex(int index);

// Operations on the selection: 1 adds, 2 removes, 3 toggles; a vertex
// outside the bounds is ignored.
enum : int { HGT_ADD = 1, HGT_REMOVE = 2, HGT_TOGGLE = 3 };
void hgt_SelectVertex(int column, int row, int operation);
// 1 when (column, row) is selected.
int hgt_IsSelected(int column, int row);
// Empties the selection as one undo group that puts every vertex back.
void hgt_ClearVertices(void);
// Toggles every vertex of the rectangle (corners in either order).
void hgt_ToggleVerticesInRect(int column0, int row0, int column1, int row1);
// The rectangle minus the old selection becomes the selection.
void hgt_InvertVerticesInRect(int column0, int row0, int column1, int row1);

// The tool window's fields in their least form: Height (-1 when empty),
// Height Delta (1..10), the Curve slider (0..10), Noise intensity and chance.
void hgt_SetHeightField(int value);
void hgt_ClearHeightField(void);
int hgt_GetHeightField(void);
void hgt_SetHeightDelta(int delta);
int hgt_GetHeightDelta(void);
void hgt_SetCurveShape(int shape);
int hgt_GetCurveShape(void);
