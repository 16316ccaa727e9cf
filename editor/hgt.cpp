/*
The height-map tool (see hgt.h).

The selection is an ordered list, because the undo entries name indices:
undoing a removal inserts the vertex again where it was, so one undo of a
cleared selection gives back the old order. A byte per vertex of the largest
map says whether it is selected, so that asking is quick and a whole-map
toggle or invert is not quadratic; the list stays the one true order.

The window's fields are read afresh from the dialog each time: the document's
height operations and the wheel ask for them when they run.
*/
#include "editor/hgt.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "editor/dlgfield.h"
#include "editor/terredit.h"
#include "editor/undo.h"
#include "platform/win32/windlg.h"
#include "platform/win32/winrange.h"
#include "shared/core/str.h"
#include "shared/core/text.h"

namespace {

// Columns and rows run from 0 to 256, so the marks need 257 * 257 = 66049 bytes and a mark's index
// is row * kSide + column.
constexpr int kSide = 257;
constexpr int kFieldChars = 120;

// Rule of this record: vertices[0..count) holds the selection in order, and the mark of a vertex
// is 1 exactly while the vertex is in that range. Code that changes one side must change the
// other, or hgt_IsSelected and the list disagree.
struct HgtData {
    HINSTANCE instance;
    HWND parent;
    HWND window;
    int minColumn, minRow, maxColumn, maxRow;
    int count;
    HgtVertex vertices[HGT_MAX_VERTICES];
    uint8_t marks[kSide * kSide];
    uint8_t oldMarks[kSide * kSide];  // the selection before an invert
};
HgtData hgt;

// Dialog 187, 96 x 369 dialog units; captions are replaced from the text table.
const DialogItem kItems[] = {
    {"STATIC", "Height Delta", HGT_DELTA_LABEL, 6, 6, 84, 9, 0},
    {"EDIT", "", HGT_DELTA_FIELD, 6, 16, 40, 12, ES_AUTOHSCROLL},
    {UPDOWN_CLASS, "", HGT_DELTA_UPDOWN, 46, 16, 10, 12, UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS},
    {"BUTTON", "Set", HGT_FOCUS_BUTTON, 60, 16, 30, 12, BS_PUSHBUTTON},
    {"STATIC", "Height", HGT_HEIGHT_LABEL, 6, 34, 84, 9, 0},
    {"EDIT", "", HGT_HEIGHT_FIELD, 6, 44, 40, 12, ES_AUTOHSCROLL},
    {UPDOWN_CLASS, "", HGT_HEIGHT_UPDOWN, 46, 44, 10, 12, UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS},
    {"BUTTON", "Set", HGT_SET_BUTTON, 60, 44, 30, 12, BS_PUSHBUTTON},
    {"BUTTON", "Curve", HGT_CURVE_GROUP, 4, 62, 88, 150, BS_GROUPBOX},
    {"STATIC", "Convex", HGT_CONVEX_LABEL, 34, 74, 50, 9, 0},
    {TRACKBAR_CLASS, "", HGT_CURVE_SLIDER, 10, 74, 20, 128, TBS_VERT | TBS_AUTOTICKS},
    {"STATIC", "Concave", HGT_CONCAVE_LABEL, 34, 192, 50, 9, 0},
    {"BUTTON", "Noise", HGT_NOISE_GROUP, 4, 218, 88, 124, BS_GROUPBOX},
    {"STATIC", "Intensity", HGT_INTENSITY_LABEL, 10, 230, 76, 9, 0},
    {TRACKBAR_CLASS, "", HGT_INTENSITY_SLIDER, 10, 240, 76, 20, TBS_AUTOTICKS},
    {"STATIC", "Saturation", HGT_SATURATION_LABEL, 10, 264, 76, 9, 0},
    {TRACKBAR_CLASS, "", HGT_SATURATION_SLIDER, 10, 274, 76, 20, TBS_AUTOTICKS},
    {"BUTTON", "Apply", HGT_APPLY_BUTTON, 10, 300, 76, 14, BS_PUSHBUTTON},
    {"BUTTON", "Smooth", HGT_SMOOTH_BUTTON, 10, 320, 76, 14, BS_PUSHBUTTON},
};
const DialogTemplate kTemplate = {
    HGT_DIALOG, "Height Map", 0, 0, 0, 96, 369, kItems, (int)(sizeof kItems / sizeof kItems[0])};

// Pairs a control with its number in the text table; hgt_Create walks the table once, after the
// dialog exists.
struct Caption {
    int control, text;
};
const Caption kCaptions[] = {
    {HGT_DELTA_LABEL, 1401},     {HGT_FOCUS_BUTTON, 1108},     {HGT_HEIGHT_LABEL, 1382},  {HGT_SET_BUTTON, 1108},
    {HGT_CURVE_GROUP, 1394},     {HGT_CONVEX_LABEL, 1395},     {HGT_CONCAVE_LABEL, 1396}, {HGT_NOISE_GROUP, 1411},
    {HGT_INTENSITY_LABEL, 1397}, {HGT_SATURATION_LABEL, 1398}, {HGT_APPLY_BUTTON, 1399},  {HGT_SMOOTH_BUTTON, 1400},
};

// Row 2, column 3 gives index 2 * 257 + 3 = 517. Null for a position off the largest map, so
// callers test the pointer before reading or writing.
uint8_t* Mark(uint8_t* marks, int column, int row) {
    return column >= 0 && row >= 0 && column < kSide && row < kSide ? &marks[row * kSide + column] : nullptr;
}

// Both ends are inclusive. With the all-zero bounds left by hgt_Create only vertex (0, 0) passes,
// so the bounds must be set before selecting.
int Inside(int column, int row) {
    return column >= hgt.minColumn && column <= hgt.maxColumn && row >= hgt.minRow && row <= hgt.maxRow;
}

// Index of the vertex in the ordered list, or -1. A miss is answered by the mark alone; only a
// selected vertex costs the walk along the list.
int Find(int column, int row) {
    const uint8_t* mark = Mark(hgt.marks, column, row);
    if (!mark || !*mark) return -1;
    for (int i = 0; i < hgt.count; i++)
        if (hgt.vertices[i].column == column && hgt.vertices[i].row == row) return i;
    return -1;
}

// The field's leading decimal digits (after an optional sign), 0 when none;
// -1 when the field is empty and emptyIsMinusOne is set.
int ReadField(int control, int emptyIsMinusOne) {
    // Starts empty, so that without a window the result is the same as for an empty field.
    char text[kFieldChars] = "";
    if (hgt.window) GetDlgItemText(hgt.window, control, text, sizeof text);
    if (emptyIsMinusOne && !text[0]) return -1;
    // atoi skips leading blanks and stops at the first character that is no digit: "12abc" gives
    // 12, "abc" gives 0.
    return atoi(text);
}

int SliderPosition(int control) {
    return hgt.window ? (int)SendDlgItemMessage(hgt.window, control, TBM_GETPOS, 0, 0) : 0;
}

INT_PTR HgtDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) return 1;
    // Tests and scripts act in the dialog; the tool frame forwards the same.
    if (message == WM_COMMAND) {
        // Called for its effect on the four buttons; its result is dropped, because a dialog
        // procedure answers only whether it handled the message.
        hgt_ToolProc(dialog, message, wParam, lParam);
        return 1;
    }
    return 0;
}

}  // namespace

// The selection and bounds are reset before the window is made, so a failed creation still leaves
// an empty, consistent selection.
int hgt_Create(HINSTANCE instance, HWND parent) {
    hgt.instance = instance;
    hgt.parent = parent;
    hgt.count = 0;
    memset(hgt.marks, 0, sizeof hgt.marks);
    hgt.minColumn = hgt.minRow = hgt.maxColumn = hgt.maxRow = 0;
    windlg_RegisterTemplate(&kTemplate);
    hgt.window = CreateDialogParam(instance, MAKEINTRESOURCE(HGT_DIALOG), parent, HgtDlgProc, 0);
    if (!hgt.window) return 0;
    for (const Caption& c : kCaptions) SetDlgItemText(hgt.window, c.control, text_GetTextOr(c.text, ""));
    // Each slider with its starting position on the scale 0..10: the curve starts in the middle,
    // the two noise sliders at 0.
    const int sliders[3][2] = {{HGT_CURVE_SLIDER, 5}, {HGT_INTENSITY_SLIDER, 0}, {HGT_SATURATION_SLIDER, 0}};
    for (const auto& s : sliders) {
        // The range goes in before the position, because a trackbar holds its position within the
        // range it has at that moment. The low word is the minimum and the high word the maximum.
        SendDlgItemMessage(hgt.window, s[0], TBM_SETRANGE, TRUE, MAKELPARAM(0, 10));
        SendDlgItemMessage(hgt.window, s[0], TBM_SETPOS, TRUE, s[1]);
    }
    // The up-down has no automatic buddy style, so the field it drives is named here.
    SendDlgItemMessage(hgt.window, HGT_DELTA_UPDOWN, UDM_SETBUDDY, (WPARAM)GetDlgItem(hgt.window, HGT_DELTA_FIELD), 0);
    // An up-down takes its upper limit in the low word and its lower one in the high word, the
    // reverse of the trackbar: this is 1..10, and the Height range below is 0..255.
    SendDlgItemMessage(hgt.window, HGT_DELTA_UPDOWN, UDM_SETRANGE, 0, MAKELPARAM(10, 1));
    hgt_SetHeightDelta(2);
    SendDlgItemMessage(hgt.window, HGT_HEIGHT_UPDOWN, UDM_SETBUDDY, (WPARAM)GetDlgItem(hgt.window, HGT_HEIGHT_FIELD),
                       0);
    SendDlgItemMessage(hgt.window, HGT_HEIGHT_UPDOWN, UDM_SETRANGE, 0, MAKELPARAM(255, 0));
    return 1;
}

void hgt_Shutdown(void) {
    hgt.count = 0;
    memset(hgt.marks, 0, sizeof hgt.marks);
    // The parent may have destroyed the dialog together with itself already, hence the test before
    // destroying it.
    if (hgt.window && IsWindow(hgt.window)) DestroyWindow(hgt.window);
    hgt.window = nullptr;
}

HWND hgt_GetWindow(void) { return hgt.window; }

// The focus goes back to the parent after either Set button, so that the keyboard no longer types
// into the field.
LRESULT hgt_ToolProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) {
        switch (LOWORD(wParam)) {
        case HGT_FOCUS_BUTTON: SetFocus(hgt.parent); break;
        case HGT_SET_BUTTON:
            // An empty Height field arrives here as -1 and is passed on as it is.
            terr_SetSelectedHeights(hgt_GetHeightField());
            SetFocus(hgt.parent);
            break;
        case HGT_APPLY_BUTTON: terr_NoiseSelectedHeights(hgt_GetNoiseIntensity(), hgt_GetNoiseChance()); break;
        case HGT_SMOOTH_BUTTON: terr_SmoothSelectedHeights(); break;
        default: break;
        }
    }
    return DefWindowProc(window, message, wParam, lParam);
}

int hgt_GetHeightDelta(void) { return ReadField(HGT_DELTA_FIELD, 0); }
void hgt_SetHeightDelta(int value) {
    if (hgt.window) dlgfield_SetTextf(hgt.window, HGT_DELTA_FIELD, "%d", value);
}
int hgt_GetHeightField(void) { return ReadField(HGT_HEIGHT_FIELD, 1); }
void hgt_SetHeightField(int value) {
    if (hgt.window) dlgfield_SetTextf(hgt.window, HGT_HEIGHT_FIELD, "%d", value);
}
// Leaves the field in the state that hgt_GetHeightField reports as -1, which a written 0 would not
// do.
void hgt_ClearHeightField(void) {
    if (hgt.window) SetDlgItemText(hgt.window, HGT_HEIGHT_FIELD, "");
}
int hgt_GetCurveShape(void) { return SliderPosition(HGT_CURVE_SLIDER); }
int hgt_GetNoiseIntensity(void) { return SliderPosition(HGT_INTENSITY_SLIDER); }
// Slider position 3 means 30 percent; the scale 0..10 therefore covers 0..100 in steps of ten.
int hgt_GetNoiseChance(void) { return 10 * SliderPosition(HGT_SATURATION_SLIDER); }

// Only later insertions are tested against the new bounds; the list and the marks are left as they
// are.
void hgt_SetVertexBounds(int minColumn, int minRow, int maxColumn, int maxRow) {
    hgt.minColumn = minColumn;
    hgt.minRow = minRow;
    hgt.maxColumn = maxColumn;
    hgt.maxRow = maxRow;
}

// Each result is optional: a null pointer is skipped.
void hgt_GetVertexBounds(int* minColumn, int* minRow, int* maxColumn, int* maxRow) {
    if (minColumn) *minColumn = hgt.minColumn;
    if (minRow) *minRow = hgt.minRow;
    if (maxColumn) *maxColumn = hgt.maxColumn;
    if (maxRow) *maxRow = hgt.maxRow;
}

// The marks are wiped along with the count, else hgt_IsSelected would still answer yes for
// vertices that are no longer in the list.
void hgt_ClearSelection(void) {
    hgt.count = 0;
    memset(hgt.marks, 0, sizeof hgt.marks);
}

int hgt_AddVertex(int column, int row) {
    if (Find(column, row) >= 0) return 0;
    return hgt_InsertVertex(hgt.count, column, row);
}

// Does not look for a duplicate itself: hgt_AddVertex and hgt_SelectVertex ask Find first. Two
// entries of one vertex would share a single mark, and removing one would unmark both.
int hgt_InsertVertex(int index, int column, int row) {
    // A vertex outside the bounds or a full selection is ignored without a word.
    if (!Inside(column, row) || !Mark(hgt.marks, column, row) || hgt.count >= HGT_SELECTION_CAP) return 0;
    if (index < 0 || index > hgt.count) return 0;
    // Recorded after the checks, so a refused insertion leaves no entry. The index is enough,
    // since the reversal only has to remove what stands there.
    undo_Push(UNDO_VERTEX_SELECT, index, 0, 0, 0, 0, 0, 0, 0, 0, 0, "");
    // Opens a gap at index. With 5 entries and index 2, entries 2..4 move to 3..5; when appending,
    // the size is 0. The ranges overlap, so memcpy would not do.
    memmove(&hgt.vertices[index + 1], &hgt.vertices[index], sizeof(HgtVertex) * (size_t)(hgt.count - index));
    // The narrowing to 16 bits loses nothing, because the Mark test has held both numbers to
    // 0..256.
    hgt.vertices[index] = HgtVertex{(uint16_t)column, (uint16_t)row, 0.0f};
    hgt.count++;
    *Mark(hgt.marks, column, row) = 1;
    return 1;
}

int hgt_RemoveVertex(int index) {
    if (index < 0 || index >= hgt.count) return 0;
    // Copied before the move below overwrites the entry; the undo entry and the mark both need its
    // column and row.
    HgtVertex v = hgt.vertices[index];
    undo_Push(UNDO_VERTEX_DESELECT, index, v.column, v.row, 0, 0, 0, 0, 0, 0, 0, "");
    // Closes the gap: with 5 entries and index 2, the 5 - 2 - 1 = 2 entries behind it move down
    // one place.
    memmove(&hgt.vertices[index], &hgt.vertices[index + 1], sizeof(HgtVertex) * (size_t)(hgt.count - index - 1));
    hgt.count--;
    if (uint8_t* mark = Mark(hgt.marks, v.column, v.row)) *mark = 0;
    return 1;
}

int hgt_GetSelectionCount(void) { return hgt.count; }
// The pointer leads into the list itself, so an insertion or removal at or before that index puts
// another vertex under it.
const HgtVertex* hgt_GetVertex(int index) { return index >= 0 && index < hgt.count ? &hgt.vertices[index] : nullptr; }

// The position is looked up once and decides each case: adding a selected vertex or removing an
// unselected one does nothing and records nothing.
void hgt_SelectVertex(int column, int row, int operation) {
    if (!Inside(column, row)) return;
    int at = Find(column, row);
    switch (operation) {
    case HGT_ADD:
        if (at < 0) hgt_InsertVertex(hgt.count, column, row);
        break;
    case HGT_REMOVE:
        if (at >= 0) hgt_RemoveVertex(at);
        break;
    case HGT_TOGGLE:
        if (at >= 0)
            hgt_RemoveVertex(at);
        else
            hgt_InsertVertex(hgt.count, column, row);
        break;
    default: break;
    }
}

int hgt_IsSelected(int column, int row) {
    const uint8_t* mark = Mark(hgt.marks, column, row);
    return mark && *mark;
}

void hgt_ClearVertices(void) {
    // The group is opened and closed even when the selection is empty.
    undo_BeginGroup();
    // Last first, so that the undo inserts them again first record first.
    while (hgt.count > 0) hgt_RemoveVertex(hgt.count - 1);
    undo_EndGroup();
}

// Both corners belong to the rectangle. No undo group is opened here: each vertex records its own
// entry.
void hgt_ToggleVerticesInRect(int column0, int row0, int column1, int row1) {
    if (column1 < column0) std::swap(column0, column1);
    if (row1 < row0) std::swap(row0, row1);
    for (int row = row0; row <= row1; row++)
        for (int column = column0; column <= column1; column++) hgt_SelectVertex(column, row, HGT_TOGGLE);
}

void hgt_InvertVerticesInRect(int column0, int row0, int column1, int row1) {
    // The copy must be taken before the clearing, which wipes the marks one by one.
    memcpy(hgt.oldMarks, hgt.marks, sizeof hgt.marks);
    hgt_ClearVertices();
    for (int row = row0; row <= row1; row++)
        for (int column = column0; column <= column1; column++) {
            // Positions off the largest map have no mark and are skipped. Example: in columns 0..2
            // of one row with column 1 selected before, columns 0 and 2 are selected afterwards.
            const uint8_t* was = Mark(hgt.oldMarks, column, row);
            if (was && !*was) hgt_SelectVertex(column, row, HGT_ADD);
        }
}
