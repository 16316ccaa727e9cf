// The height tool's vertex selection in its least form (see hgt.h).
#include "editor/hgt.h"

#include <cstring>

#include "editor/undo.h"
#include "shared/core/error.h"

namespace {
struct HgtData {
    int minColumn, minRow, maxColumn, maxRow;
    int count;
    HgtVertex vertices[HGT_MAX_VERTICES];
};
HgtData hgt;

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

void hgt_ClearSelection(void) { hgt.count = 0; }

int hgt_AddVertex(int column, int row) {
    for (int i = 0; i < hgt.count; i++)
        if (hgt.vertices[i].column == column && hgt.vertices[i].row == row) return 0;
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
    undo_Push(UNDO_VERTEX_SELECT, index, 0, 0, 0, 0, 0, 0, 0, 0, 0, "");
    return 1;
}

int hgt_RemoveVertex(int index) {
    if (index < 0 || index >= hgt.count) return 0;
    HgtVertex v = hgt.vertices[index];
    memmove(&hgt.vertices[index], &hgt.vertices[index + 1], sizeof(HgtVertex) * (size_t)(hgt.count - index - 1));
    hgt.count--;
    undo_Push(UNDO_VERTEX_DESELECT, index, v.column, v.row, 0, 0, 0, 0, 0, 0, 0, "");
    return 1;
}

int hgt_GetSelectionCount(void) { return hgt.count; }
const HgtVertex* hgt_GetVertex(int index) { return index >= 0 && index < hgt.count ? &hgt.vertices[index] : nullptr; }
