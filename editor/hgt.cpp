// The height tool's vertex selection in its least form (see hgt.h).
#include "editor/hgt.h"

#include <cstring>
#include <utility>

#include "editor/undo.h"
#include "shared/core/error.h"

namespace {
struct HgtData {
    int minColumn, minRow, maxColumn, maxRow;
    int count;
    HgtVertex vertices[HGT_MAX_VERTICES];
    // A byte a vertex of the largest map: set while the vertex is selected,
    // so that asking is quick and a whole-map toggle is not quadratic.
    uint8_t marks[HGT_MAX_VERTICES];
    uint8_t oldMarks[HGT_MAX_VERTICES];
    int heightField;  // the value + 1; 0 empty
    int heightDelta;
    int curveShape;
};
HgtData hgt;

constexpr int kSide = 257;

uint8_t* Mark(uint8_t* marks, int column, int row) {
    return column >= 0 && row >= 0 && column < kSide && row < kSide ? &marks[row * kSide + column] : nullptr;
}

int Find(int column, int row) {
    const uint8_t* mark = Mark(hgt.marks, column, row);
    if (mark && !*mark) return -1;
    for (int i = 0; i < hgt.count; i++)
        if (hgt.vertices[i].column == column && hgt.vertices[i].row == row) return i;
    return -1;
}

int Inside(int column, int row) {
    return column >= hgt.minColumn && column <= hgt.maxColumn && row >= hgt.minRow && row <= hgt.maxRow;
}
}  // namespace

void hgt_SetVertexBounds(int minColumn, int minRow, int maxColumn, int maxRow) {
    hgt.minColumn = minColumn;
    hgt.minRow = minRow;
    hgt.maxColumn = maxColumn;
    hgt.maxRow = maxRow;
}

void hgt_GetVertexBounds(int* minColumn, int* minRow, int* maxColumn, int* maxRow) {
    if (minColumn) *minColumn = hgt.minColumn;
    if (minRow) *minRow = hgt.minRow;
    if (maxColumn) *maxColumn = hgt.maxColumn;
    if (maxRow) *maxRow = hgt.maxRow;
}

void hgt_ClearSelection(void) {
    hgt.count = 0;
    memset(hgt.marks, 0, sizeof hgt.marks);
}

int hgt_AddVertex(int column, int row) {
    if (Find(column, row) >= 0) return 0;
    return hgt_InsertVertex(hgt.count, column, row);
}

int hgt_InsertVertex(int index, int column, int row) {
    if (index < 0 || index > hgt.count || hgt.count >= HGT_MAX_VERTICES || !Inside(column, row)) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "hgt", "Vertex (%d, %d) cannot be selected at %d", column, row, index);
        return 0;
    }
    memmove(&hgt.vertices[index + 1], &hgt.vertices[index], sizeof(HgtVertex) * (size_t)(hgt.count - index));
    hgt.vertices[index] = HgtVertex{(int16_t)column, (int16_t)row};
    hgt.count++;
    if (uint8_t* mark = Mark(hgt.marks, column, row)) *mark = 1;
    undo_Push(UNDO_VERTEX_SELECT, index, 0, 0, 0, 0, 0, 0, 0, 0, 0, "");
    return 1;
}

int hgt_RemoveVertex(int index) {
    if (index < 0 || index >= hgt.count) return 0;
    HgtVertex v = hgt.vertices[index];
    memmove(&hgt.vertices[index], &hgt.vertices[index + 1], sizeof(HgtVertex) * (size_t)(hgt.count - index - 1));
    hgt.count--;
    if (uint8_t* mark = Mark(hgt.marks, v.column, v.row)) *mark = 0;
    undo_Push(UNDO_VERTEX_DESELECT, index, v.column, v.row, 0, 0, 0, 0, 0, 0, 0, "");
    return 1;
}

int hgt_GetSelectionCount(void) { return hgt.count; }
const HgtVertex* hgt_GetVertex(int index) { return index >= 0 && index < hgt.count ? &hgt.vertices[index] : nullptr; }

void hgt_SelectVertex(int column, int row, int operation) {
    if (!Inside(column, row)) return;
    int at = Find(column, row);
    if (operation == HGT_ADD || (operation == HGT_TOGGLE && at < 0)) {
        if (at < 0) hgt_InsertVertex(hgt.count, column, row);
    } else if (operation == HGT_REMOVE || operation == HGT_TOGGLE) {
        if (at >= 0) hgt_RemoveVertex(at);
    }
}

int hgt_IsSelected(int column, int row) {
    const uint8_t* mark = Mark(hgt.marks, column, row);
    return mark ? *mark != 0 : Find(column, row) >= 0;
}

void hgt_ClearVertices(void) {
    undo_BeginGroup();
    // Last first, so that the undo inserts them again first record first.
    while (hgt.count > 0) hgt_RemoveVertex(hgt.count - 1);
    undo_EndGroup();
}

void hgt_ToggleVerticesInRect(int column0, int row0, int column1, int row1) {
    if (column1 < column0) std::swap(column0, column1);
    if (row1 < row0) std::swap(row0, row1);
    for (int row = row0; row <= row1; row++)
        for (int column = column0; column <= column1; column++) hgt_SelectVertex(column, row, HGT_TOGGLE);
}

void hgt_InvertVerticesInRect(int column0, int row0, int column1, int row1) {
    memcpy(hgt.oldMarks, hgt.marks, sizeof hgt.marks);
    hgt_ClearVertices();
    for (int row = row0; row <= row1; row++)
        for (int column = column0; column <= column1; column++) {
            const uint8_t* was = Mark(hgt.oldMarks, column, row);
            if (!was || !*was) hgt_SelectVertex(column, row, HGT_ADD);
        }
}

void hgt_SetHeightField(int value) { hgt.heightField = value < 0 ? 0 : (value > 255 ? 256 : value + 1); }
void hgt_ClearHeightField(void) { hgt.heightField = 0; }
int hgt_GetHeightField(void) { return hgt.heightField - 1; }
void hgt_SetHeightDelta(int delta) { hgt.heightDelta = delta < 1 ? 1 : (delta > 10 ? 10 : delta); }
int hgt_GetHeightDelta(void) { return hgt.heightDelta ? hgt.heightDelta : 1; }
void hgt_SetCurveShape(int shape) { hgt.curveShape = shape < 0 ? 0 : (shape > 10 ? 10 : shape); }
int hgt_GetCurveShape(void) { return hgt.curveShape; }
