/*
The height brush (see heightwnd.h).

Every operation walks the same frame: the vertex nearest the cursor is the
centre, and each vertex within the brush's radius (t = distance / size below
1, Level: up to 1) gets a new height, in row order, so later vertices read
what earlier ones wrote. Heights here are world units (a stored unit is
0.1); the document stores trunc((height + 0.0001) x 10).

Raise, Lower and the wheel add their amounts to a remainder per vertex and
move the vertex only by whole 0.1 steps, so a slow stroke of small amounts
still moves the ground; the two directions share the remainder.
*/
#include "editor/heightwnd.h"

#include <cmath>
#include <cstring>

#include "editor/dlgfield.h"
#include "editor/renderwnd.h"
#include "editor/terr.h"
#include "editor/terredit.h"
#include "editor/terrobj.h"
#include "editor/undo.h"
#include "platform/win32/windlg.h"
#include "platform/win32/winrange.h"
#include "shared/core/error.h"
#include "shared/core/mem.h"
#include "shared/core/text.h"
#include "shared/world/terrain.h"
#include "shared/world/terraindraw.h"

namespace {

// Runs the height tool's dialog and turns brush strokes into new terrain heights. heightwnd_Create
// has to come first, because height, delta and size are not kept here but read from the dialog's
// controls at each stroke. heightwnd_ApplyBrush and the wheel functions both end in Stroke, which
// finds the centre vertex, works out each height and hands it to the terrain document. Raise,
// Lower and the wheel also need the remainder table, which lives from heightwnd_Create to
// heightwnd_Shutdown.
struct HeightWndData {
    HINSTANCE instance;
    HWND parent;
    HWND window;
    int mode;
    float* frac;  // HEIGHTWND_FRAC_SIDE x HEIGHTWND_FRAC_SIDE remainders
};
HeightWndData hw{nullptr, nullptr, nullptr, HEIGHTWND_LEVEL, nullptr};

// Dialog 364, 96 x 300 dialog units; captions are replaced from the text table.
constexpr DWORD kModeStyle = BS_CHECKBOX | BS_PUSHLIKE;
const DialogItem kItems[] = {
    {"BUTTON", "Mode", HEIGHTWND_MODE_GROUP, 4, 4, 88, 86, BS_GROUPBOX},
    {"BUTTON", "Raise", HEIGHTWND_RAISE_BUTTON, 10, 16, 76, 12, kModeStyle},
    {"BUTTON", "Lower", HEIGHTWND_LOWER_BUTTON, 10, 30, 76, 12, kModeStyle},
    {"BUTTON", "Level", HEIGHTWND_LEVEL_BUTTON, 10, 44, 76, 12, kModeStyle},
    {"BUTTON", "Smooth", HEIGHTWND_SMOOTH_BUTTON, 10, 58, 76, 12, kModeStyle},
    {"BUTTON", "Reset", HEIGHTWND_RESET_BUTTON, 10, 72, 76, 12, kModeStyle},
    {"BUTTON", "Shape", HEIGHTWND_SHAPE_GROUP, 4, 94, 88, 200, BS_GROUPBOX},
    {"STATIC", "Height", HEIGHTWND_HEIGHT_LABEL, 10, 106, 36, 9, 0},
    {TRACKBAR_CLASS, "", HEIGHTWND_HEIGHT_SLIDER, 14, 118, 20, 110, TBS_VERT | TBS_AUTOTICKS},
    {"EDIT", "", HEIGHTWND_HEIGHT_FIELD, 10, 232, 30, 12, ES_AUTOHSCROLL},
    {"STATIC", "Delta", HEIGHTWND_DELTA_LABEL, 52, 106, 36, 9, 0},
    {TRACKBAR_CLASS, "", HEIGHTWND_DELTA_SLIDER, 56, 118, 20, 110, TBS_VERT | TBS_AUTOTICKS},
    {"EDIT", "", HEIGHTWND_DELTA_FIELD, 52, 232, 30, 12, ES_AUTOHSCROLL},
    {"STATIC", "Size", HEIGHTWND_SIZE_LABEL, 10, 252, 76, 9, 0},
    {TRACKBAR_CLASS, "", HEIGHTWND_SIZE_SLIDER, 10, 264, 76, 20, TBS_AUTOTICKS},
};
const DialogTemplate kTemplate = {
    HEIGHTWND_DIALOG, "Height Brush", 0, 0, 0, 96, 300, kItems, (int)(sizeof kItems / sizeof kItems[0])};

struct Caption {
    int control, text;
};
// The numbers are text table entries; one that is missing leaves the control with an empty
// caption, since heightwnd_Create passes "" as the fallback.
const Caption kCaptions[] = {
    {HEIGHTWND_MODE_GROUP, 1461},  {HEIGHTWND_RAISE_BUTTON, 1597},  {HEIGHTWND_LOWER_BUTTON, 1598},
    {HEIGHTWND_LEVEL_BUTTON, 124}, {HEIGHTWND_SMOOTH_BUTTON, 1400}, {HEIGHTWND_RESET_BUTTON, 1601},
    {HEIGHTWND_SHAPE_GROUP, 1459}, {HEIGHTWND_HEIGHT_LABEL, 1382},  {HEIGHTWND_DELTA_LABEL, 1599},
    {HEIGHTWND_SIZE_LABEL, 1208},
};

// The button of each mode, by mode number.
constexpr int kModeButtons[5] = {HEIGHTWND_RAISE_BUTTON, HEIGHTWND_LOWER_BUTTON, HEIGHTWND_LEVEL_BUTTON,
                                 HEIGHTWND_RESET_BUTTON, HEIGHTWND_SMOOTH_BUTTON};

constexpr float kStep = 0.1f;
// Equals 64 stored units, the number the Height field starts with.
constexpr float kResetHeight = 6.4f;

// Null without a table or for a vertex outside it. The accumulate functions then return 0 steps,
// so Raise, Lower and the wheel leave such a vertex at its height.
float* Remainder(int column, int row) {
    if (!hw.frac || column < 0 || row < 0 || column >= HEIGHTWND_FRAC_SIDE || row >= HEIGHTWND_FRAC_SIDE)
        return nullptr;
    return &hw.frac[row * HEIGHTWND_FRAC_SIDE + column];
}

// The vertex nearest the ground point, as the 3D view snaps it; 0 when it is
// off the map or in its last column or row.
int Centre(float x, float y, int* cx, int* cy) {
    // Vertices lie two world units apart, and a point snaps to the nearer one: x 5.3 gives
    // (int)3.15 = 3, the vertex at world 6. The cast cuts toward zero, so points a little below 0
    // still snap to column or row 0. Both outputs are set even when the result is 0.
    int px = 2 * (int)((x + 1.0f) * 0.5f), py = 2 * (int)((y + 1.0f) * 0.5f);
    *cx = px / 2;
    *cy = py / 2;
    return *cx >= 0 && *cx <= terr_GetWidth() - 1 && *cy >= 0 && *cy <= terr_GetHeight() - 1;
}

// The mean of the vertex and the ground one world unit to each side, half way to the next vertex.
// A side that would leave the map is left out of both sum and count, so an edge is not pulled
// toward 0. With h 2.0 and four samples of 1.0 the result is 6.0 / 5 = 1.2.
float SmoothHeight(float x, float y, float h) {
    float sum = h;
    int count = 1;
    float w2 = 2.0f * (float)terr_GetWidth(), h2 = 2.0f * (float)terr_GetHeight();
    if (x - 1.0f >= 0.0f) sum += terrain_GetHeight(x - 1.0f, y, 0), count++;
    if (x + 1.0f <= w2 - 1.0f) sum += terrain_GetHeight(x + 1.0f, y, 0), count++;
    if (y - 1.0f >= 0.0f) sum += terrain_GetHeight(x, y - 1.0f, 0), count++;
    // Strictly below on this side only, as the tool always did.
    if (y + 1.0f < h2 - 1.0f) sum += terrain_GetHeight(x, y + 1.0f, 0), count++;
    return sum / (float)count;
}

// A vertex's height as the height map stores it (0 off the map). The ground
// height at the far edge is read from inside the last cell, which would
// write a blend of the neighbour back into the last column and row.
float VertexHeight(int column, int row) {
    int stored = terr_GetVertexHeight(column, row);
    return stored < 0 ? 0.0f : (float)stored * kStep;
}

// The common frame: mode is one of the five, or -1 (wheel up) / -2 (wheel down).
void Stroke(int mode, float x, float y) {
    int cx = 0, cy = 0;
    if (!Centre(x, y, &cx, &cy)) return;
    int size = heightwnd_GetBrushSize();
    // Size divides the distance below, so it must not be 0.
    if (size < 1) size = 1;
    int reach = size + 1;
    float delta = 0.0f, target = 0.0f;
    if (mode == HEIGHTWND_RAISE || mode == HEIGHTWND_LOWER) {
        heightwnd_GetDelta();
        delta = heightwnd_GetDelta();  // the second reading shows the clamped value
    } else if (mode < 0) {
        delta = heightwnd_GetDelta();
    } else if (mode == HEIGHTWND_LEVEL) {
        // The field holds stored units: 64 becomes 6.4.
        target = (float)heightwnd_GetHeight() * kStep;
    }
    for (int dy = -reach; dy <= reach; dy++)
        for (int dx = -reach; dx <= reach; dx++) {
            // Distance counts in vertices, not world units. With size 3, a vertex 2 across and 1
            // down has t = 0.745 and so takes about 0.255 of the delta in Raise and Lower; a delta
            // of 0.2 adds 0.051 a dab, and from an empty remainder the second dab moves it one
            // step.
            float t = sqrtf((float)(dx * dx + dy * dy)) / (float)size;
            // At size 1 only the centre passes the strict test, while Level also visits its four
            // direct neighbours.
            if (mode == HEIGHTWND_LEVEL ? t > 1.0f : t >= 1.0f) continue;
            int c = cx + dx, r = cy + dy;
            float wx = 2.0f * (float)c, wy = 2.0f * (float)r;
            // Only the centre was checked against the map, so near an edge c and r can lie outside
            // it.
            float h = VertexHeight(c, r);
            float height = h;
            switch (mode) {
            case HEIGHTWND_RAISE:
                height = heightwnd_ClampHeight(h + heightwnd_AccumulateUp(c, r, (1.0f - t) * delta));
                break;
            case HEIGHTWND_LOWER:
                height = heightwnd_ClampHeight(h - heightwnd_AccumulateDown(c, r, (1.0f - t) * delta));
                break;
            case HEIGHTWND_LEVEL: {
                // The target counts fully at the centre and not at all on the rim: with t 0.5, h
                // 2.0 and target 6.4 the result is 4.2.
                height = heightwnd_ClampHeight(t * h + (1.0f - t) * target);
                // Storing cuts to whole steps, so a fall of less than one step would still cost
                // the vertex a full one. When the cut height plus one step equals h, the vertex is
                // skipped: h 0.2 and a new height of 0.15 give 0.1 + 0.1.
                float shown = (float)(int)(height * 10.0f) * kStep + kStep;
                if (shown == h) continue;
                break;
            }
            case HEIGHTWND_SMOOTH: height = SmoothHeight(wx, wy, h); break;
            case HEIGHTWND_RESET: height = kResetHeight; break;
            // The wheel has no falloff: every vertex inside the brush gets the full delta.
            case -1: height = heightwnd_ClampHeight(h + heightwnd_AccumulateUp(c, r, delta)); break;
            default: height = heightwnd_ClampHeight(h - heightwnd_AccumulateDown(c, r, delta)); break;
            }
            terr_SetHeightWorld(wx, wy, height);
        }
    // Comes after the loop, once all the new heights have been written.
    terrobj_RefreshHeightsInRect(2.0f * (float)cx, 2.0f * (float)cy, (float)reach);
}

INT_PTR HeightWndDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) return 1;
    // The controls notify the dialog; the tool frame forwards the same.
    if (message == WM_COMMAND || message == WM_VSCROLL) {
        heightwnd_ToolProc(dialog, message, wParam, lParam);
        return 1;
    }
    return 0;
}

}  // namespace

// Returns 0 when the window cannot be made, and also when the remainder table cannot be allocated;
// in the second case the window stays until heightwnd_Shutdown.
int heightwnd_Create(HINSTANCE instance, HWND parent) {
    hw.instance = instance;
    hw.parent = parent;
    // The dialog is created by number, so its template has to be registered before that.
    windlg_RegisterTemplate(&kTemplate);
    hw.window = CreateDialogParam(instance, MAKEINTRESOURCE(HEIGHTWND_DIALOG), parent, HeightWndDlgProc, 0);
    if (!hw.window) return 0;
    for (const Caption& c : kCaptions) SetDlgItemText(hw.window, c.control, text_GetTextOr(c.text, ""));
    SendDlgItemMessage(hw.window, HEIGHTWND_SIZE_SLIDER, TBM_SETRANGE, TRUE, MAKELPARAM(1, 10));
    SendDlgItemMessage(hw.window, HEIGHTWND_SIZE_SLIDER, TBM_SETTICFREQ, 1, 0);
    SendDlgItemMessage(hw.window, HEIGHTWND_SIZE_SLIDER, TBM_SETPOS, TRUE, 3);
    // Puts the slider at 0 and writes 0 into the still empty Height field, so both get their
    // starting 64 only afterwards.
    heightwnd_SetHeightRange(0, 255);
    SendDlgItemMessage(hw.window, HEIGHTWND_HEIGHT_SLIDER, TBM_SETPOS, TRUE, 64);
    SendDlgItemMessage(hw.window, HEIGHTWND_DELTA_SLIDER, TBM_SETRANGE, TRUE, MAKELPARAM(0, 10));
    SendDlgItemMessage(hw.window, HEIGHTWND_DELTA_SLIDER, TBM_SETTICFREQ, 1, 0);
    // Position 4 stands for 4 x 0.05 = 0.2, the value written to the Delta field below.
    SendDlgItemMessage(hw.window, HEIGHTWND_DELTA_SLIDER, TBM_SETPOS, TRUE, 4);
    heightwnd_SetMode(HEIGHTWND_LEVEL);
    dlgfield_SetFloat(hw.window, HEIGHTWND_DELTA_FIELD, 0.2);
    dlgfield_SetTextf(hw.window, HEIGHTWND_HEIGHT_FIELD, "%i", 64);
    return heightwnd_AllocFracBuffer(HEIGHTWND_FRAC_SIDE, HEIGHTWND_FRAC_SIDE);
}

void heightwnd_Shutdown(void) {
    heightwnd_FreeFracBuffer();
    // The window may already have gone with its parent.
    if (hw.window && IsWindow(hw.window)) DestroyWindow(hw.window);
    hw.window = nullptr;
}

HWND heightwnd_GetWindow(void) { return hw.window; }

// Any earlier table is freed first, so a refused size leaves none at all. The new one is zeroed,
// because a stroke adds to whatever remainder it finds.
int heightwnd_AllocFracBuffer(int width, int height) {
    heightwnd_FreeFracBuffer();
    // The remainders are looked up as a 256 x 256 table whatever is asked.
    if (width != HEIGHTWND_FRAC_SIDE || height != HEIGHTWND_FRAC_SIDE) return 0;
    hw.frac = (float*)MEM_ALLOC((uint32_t)(sizeof(float) * (size_t)width * (size_t)height), MEMA_ZERO, "frac buffer");
    return hw.frac != nullptr;
}

void heightwnd_FreeFracBuffer(void) {
    if (!hw.frac) return;
    MEM_FREE(hw.frac);
    hw.frac = nullptr;
}

LRESULT heightwnd_ToolProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) {
        switch (LOWORD(wParam)) {
        case HEIGHTWND_RAISE_BUTTON: heightwnd_SetMode(HEIGHTWND_RAISE); break;
        case HEIGHTWND_LOWER_BUTTON: heightwnd_SetMode(HEIGHTWND_LOWER); break;
        case HEIGHTWND_LEVEL_BUTTON: heightwnd_SetMode(HEIGHTWND_LEVEL); break;
        case HEIGHTWND_SMOOTH_BUTTON: heightwnd_SetMode(HEIGHTWND_SMOOTH); break;
        case HEIGHTWND_RESET_BUTTON: heightwnd_SetMode(HEIGHTWND_RESET); break;
        default: break;
        }
    }
    if (message == WM_VSCROLL) {
        int code = LOWORD(wParam);
        // Other scroll codes leave the fields alone. The Size slider is horizontal and has no
        // field, so it needs no handling here; its position is read when a stroke asks for it.
        if ((code == TB_THUMBTRACK || code == TB_ENDTRACK) && hw.window) {
            HWND control = (HWND)lParam;
            int position = control ? (int)SendMessage(control, TBM_GETPOS, 0, 0) : 0;
            if (control && control == GetDlgItem(hw.window, HEIGHTWND_HEIGHT_SLIDER))
                dlgfield_SetInt(hw.window, HEIGHTWND_HEIGHT_FIELD, position);
            else if (control && control == GetDlgItem(hw.window, HEIGHTWND_DELTA_SLIDER))
                dlgfield_SetFloat(hw.window, HEIGHTWND_DELTA_FIELD, (double)position * 0.05);
        }
        return 0;
    }
    return DefWindowProc(window, message, wParam, lParam);
}

// The buttons do not tick themselves (BS_CHECKBOX), so each one is set here. The mode is kept even
// without a window, and a number outside 0..4 leaves all five clear.
void heightwnd_SetMode(int mode) {
    hw.mode = mode;
    if (!hw.window) return;
    for (int m = 0; m < 5; m++) CheckDlgButton(hw.window, kModeButtons[m], m == mode ? BST_CHECKED : BST_UNCHECKED);
}

int heightwnd_GetMode(void) { return hw.mode; }

// Moves the slider to min but takes no value from it: the Height field keeps its own number,
// rewritten as a plain integer.
void heightwnd_SetHeightRange(int min, int max) {
    if (!hw.window) return;
    SendDlgItemMessage(hw.window, HEIGHTWND_HEIGHT_SLIDER, TBM_SETRANGE, TRUE, MAKELPARAM(min, max));
    SendDlgItemMessage(hw.window, HEIGHTWND_HEIGHT_SLIDER, TBM_SETTICFREQ, 10, 0);
    SendDlgItemMessage(hw.window, HEIGHTWND_HEIGHT_SLIDER, TBM_SETPOS, TRUE, min);
    dlgfield_SetInt(hw.window, HEIGHTWND_HEIGHT_FIELD, heightwnd_GetHeight());
}

// The field decides, not the slider, so a typed number may lie outside the slider's range; Stroke
// clamps the height it computes from it.
int heightwnd_GetHeight(void) { return hw.window ? dlgfield_GetInt(hw.window, HEIGHTWND_HEIGHT_FIELD) : 0; }

float heightwnd_GetDelta(void) {
    if (!hw.window) return 0.0f;
    float read = (float)dlgfield_GetFloat(hw.window, HEIGHTWND_DELTA_FIELD);
    float d = read < 0.0f ? 0.0f : (read > HEIGHTWND_MAX_DELTA ? HEIGHTWND_MAX_DELTA : read);
    // Only a value that had to be clamped is written back, so valid text stays as it was typed.
    // The slider has 20 positions to a unit, the inverse of the 0.05 in heightwnd_ToolProc.
    if (d != read) {
        dlgfield_SetFloat(hw.window, HEIGHTWND_DELTA_FIELD, d);
        SendDlgItemMessage(hw.window, HEIGHTWND_DELTA_SLIDER, TBM_SETPOS, TRUE, (LPARAM)(int)(d * 20.0f));
    }
    return d;
}

int heightwnd_GetBrushSize(void) {
    return hw.window ? (int)SendDlgItemMessage(hw.window, HEIGHTWND_SIZE_SLIDER, TBM_GETPOS, 0, 0) : 1;
}

float heightwnd_ClampHeight(float height) {
    return height < 0.0f ? 0.0f : (height > HEIGHTWND_MAX_HEIGHT ? HEIGHTWND_MAX_HEIGHT : height);
}

void heightwnd_ApplyBrush(float x, float y) {
    if (hw.mode < HEIGHTWND_RAISE || hw.mode > HEIGHTWND_SMOOTH) return;
    // The pair must enclose the whole stroke; Stroke's early return for a centre off the map still
    // comes back to the second call. Wheel strokes run without it.
    undo_SetSuppressed(1);
    Stroke(hw.mode, x, y);
    undo_SetSuppressed(0);
}

// A direction of 0 counts as up.
void heightwnd_WheelRaiseLowerAt(int direction, float x, float y) { Stroke(direction >= 0 ? -1 : -2, x, y); }

void heightwnd_WheelRaiseLower(int direction) {
    float point[2];
    renderwnd_GetPickedPoint(point);
    heightwnd_WheelRaiseLowerAt(direction, point[0], point[1]);
}

void heightwnd_DrawBrush(void) {
    if (hw.mode < HEIGHTWND_RAISE || hw.mode > HEIGHTWND_SMOOTH) {
        REPORT(ERROR_LEVEL_WARNING, "Unknown mode");
        return;
    }
    float point[2];
    renderwnd_GetPickedPoint(point);
    int cx = 0, cy = 0;
    // The result is ignored, so the circle is drawn at the snapped point even when a stroke there
    // would do nothing.
    Centre(point[0], point[1], &cx, &cy);
    // The size counts vertices and the circle world units: size 3 gives a radius of 6.
    float radius = 2.0f * (float)heightwnd_GetBrushSize();
    terrain_DrawSelectionCircle(2.0f * (float)cx, 2.0f * (float)cy, radius, radius, 0, 0);
}

float heightwnd_AccumulateUp(int column, int row, float amount) {
    float* rem = Remainder(column, row);
    if (!rem) return 0.0f;
    float r = *rem + amount, steps = 0.0f;
    // The test is strict, so a remainder of exactly one step is held back: from 0, an amount of
    // 0.2 returns 0.1 and keeps 0.1 for the next dab.
    while (r > kStep) {
        steps += kStep;
        r -= kStep;
    }
    *rem = r;
    return steps;
}

float heightwnd_AccumulateDown(int column, int row, float amount) {
    float* rem = Remainder(column, row);
    if (!rem) return 0.0f;
    float r = *rem - amount, steps = 0.0f;
    // Steps are borrowed until the remainder is no longer negative: 0.05 less 0.2 is -0.15, which
    // takes two steps, returns 0.2 and leaves 0.05. A remainder left by raising is used up before
    // the ground sinks.
    while (r < 0.0f) {
        steps += kStep;
        r += kStep;
    }
    *rem = r;
    return steps;
}
