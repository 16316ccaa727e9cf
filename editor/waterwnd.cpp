/*
The water tool (see waterwnd.h).

A dab of the brush at tile (cx, cy), size s, r = s / 2:
- the surface level L (0 when erasing, else waterwnd_FindWaterLevel) and
  the bed B = L - Depth;
- the cells of the (4r - 1)-square block around the tile take L and the
  colour (a wet cell keeps its level against another; Color mode writes
  the colour alone), inside the map's tiles only, so nothing is ever wet
  past the map's last column or row (the ground there is still carved);
- painting, every vertex within 1.5 r of the tile's corner is carved toward
  the bed, the nearer the deeper, and the four tiles round it take the shore
  texture: 12 under the water, 13 at its edge;
- painting, the map's wet tiles whose corners all stand above their level
  dry again.
The undo recorder is suppressed meanwhile (and given back as it was).
*/
#include "editor/waterwnd.h"

#include <cmath>

#include "editor/terr.h"
#include "editor/terredit.h"
#include "editor/undo.h"
#include "platform/win32/wincommdlg.h"
#include "platform/win32/winrange.h"
#include "shared/core/error.h"
#include "shared/core/text.h"
#include "shared/world/terrain.h"
#include "shared/world/terraindraw.h"
#include "shared/world/water.h"

namespace {

// Surface levels and carved ground are both cut to this: the most a height byte can hold, 255 x
// 0.1.
constexpr float kMaxLevel = 25.5f;
// Slider positions, not world units: Cliff 5 reads as 0.6 and Depth 10 as 0.5. They also serve as
// the values while there is no window.
constexpr int kStartCliff = 5, kStartDepth = 10, kStartSize = 5;
constexpr int kMinSize = 3, kMaxSize = 6;

// The brush colour is not kept here: it lives in the water module's settings 0 to 2, and the
// colour functions below read and write it there.
struct WaterWndData {
    HWND window;
    int mode;
    int rotation;
    int edgeBlend;
    COLORREF custom[WATERWND_CUSTOM_COLOURS];  // kept for the run
};
WaterWndData ww = {nullptr, WATERWND_MODE_PAINT, 0, 1, {}};

// ---- dialog 262 (95 x 382 dialog units)
constexpr DWORD kPushLike = BS_CHECKBOX | BS_PUSHLIKE;
// The push-like boxes and Alpha Blend Edge do not tick themselves, so the code must tick them.
// Auto Blend and Auto Texture do, and their state is read from the box when needed.
const DialogItem kItems[] = {
    {"BUTTON", "Mode", 1393, 4, 4, 87, 62, BS_GROUPBOX},
    {"BUTTON", "Paint", WATERWND_PAINT, 10, 16, 75, 14, kPushLike},
    {"BUTTON", "Erase", WATERWND_ERASE, 10, 32, 75, 14, kPushLike},
    {"BUTTON", "Color", WATERWND_COLOR, 10, 48, 75, 14, kPushLike},
    {"BUTTON", "Color", 1394, 4, 70, 87, 32, BS_GROUPBOX},
    {"BUTTON", "", WATERWND_COLOUR_BUTTON, 10, 82, 75, 14, BS_OWNERDRAW},
    {"BUTTON", "Shape", 1395, 4, 106, 87, 150, BS_GROUPBOX},
    {"STATIC", "Cliff", 1396, 10, 118, 34, 8, 0},
    {TRACKBAR_CLASS, "", WATERWND_CLIFF, 12, 128, 20, 90, TBS_VERT | TBS_AUTOTICKS},
    {"STATIC", "Depth", 1397, 50, 118, 34, 8, 0},
    {TRACKBAR_CLASS, "", WATERWND_DEPTH, 52, 128, 20, 90, TBS_VERT | TBS_AUTOTICKS},
    {"STATIC", "Size", 1398, 10, 224, 34, 8, 0},
    {TRACKBAR_CLASS, "", WATERWND_SIZE, 10, 234, 75, 18, TBS_AUTOTICKS},
    {"BUTTON", "Visual", 1399, 4, 260, 87, 52, BS_GROUPBOX},
    {"BUTTON", "Alpha Blend Edge", WATERWND_EDGE_BLEND, 10, 272, 75, 12, BS_CHECKBOX},
    {"BUTTON", "Auto Blend", WATERWND_AUTO_BLEND, 10, 284, 75, 12, BS_AUTOCHECKBOX},
    {"BUTTON", "Auto Texture", WATERWND_AUTO_TEXTURE, 10, 296, 75, 12, BS_AUTOCHECKBOX},
    {"BUTTON", "Shore line", 1400, 4, 316, 87, 50, BS_GROUPBOX},
    {"BUTTON", "Activate", WATERWND_ACTIVATE, 10, 328, 75, 14, kPushLike},
    {"BUTTON", "Refresh", WATERWND_REFRESH, 10, 346, 75, 14, BS_PUSHBUTTON},
};
const DialogTemplate kTemplate = {
    WATERWND_TEMPLATE, "Water", 0, 0, 0, 95, 382, kItems, (int)(sizeof kItems / sizeof kItems[0])};

const struct {
    int control, text;
} kCaptions[] = {
    {1393, 1461},
    {WATERWND_PAINT, 1463},
    {WATERWND_ERASE, 1464},
    {WATERWND_COLOR, 1458},
    {1394, 1458},
    {1395, 1459},
    {1396, 1465},
    {1397, 1466},
    {1398, 1208},
    {1399, 1462},
    {WATERWND_EDGE_BLEND, 1460},
    {WATERWND_AUTO_BLEND, 1467},
    {1400, 1469},
    {WATERWND_AUTO_TEXTURE, 1471},
    {WATERWND_ACTIVATE, 1468},
    {WATERWND_REFRESH, 1470},
};

// The mode each mode box stands for.
const struct {
    // Rotate has no row, so choosing that mode leaves all four boxes unticked.
    int control, mode;
} kModeBoxes[] = {
    {WATERWND_PAINT, WATERWND_MODE_PAINT},
    {WATERWND_ERASE, WATERWND_MODE_ERASE},
    {WATERWND_COLOR, WATERWND_MODE_COLOR},
    {WATERWND_ACTIVATE, WATERWND_MODE_ACTIVATE},
};

// Without a window the fallback stands in, so the brush works before the dialog exists and after
// it is gone.
int Slider(int control, int fallback) {
    return ww.window ? (int)SendDlgItemMessage(ww.window, control, TBM_GETPOS, 0, 0) : fallback;
}

// The range goes first because a trackbar cuts a new position to the range it has at that moment.
void SetSlider(int control, int low, int high, int tick, int position) {
    SendDlgItemMessage(ww.window, control, TBM_SETRANGE, TRUE, MAKELPARAM(low, high));
    SendDlgItemMessage(ww.window, control, TBM_SETTICFREQ, (WPARAM)tick, 0);
    SendDlgItemMessage(ww.window, control, TBM_SETPOS, TRUE, position);
}

// A corner's height in world units; its byte x 0.1.
float Corner(int column, int row) { return (float)terr_GetVertexHeight(column, row) * 0.1f; }

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

void ChooseWaterColour(HWND window) {
    CHOOSECOLOR cc{};
    cc.lStructSize = sizeof cc;
    cc.hwndOwner = window;
    cc.rgbResult = waterwnd_GetColour();
    cc.lpCustColors = ww.custom;
    cc.Flags = CC_RGBINIT | CC_ANYCOLOR;
    // On cancel or failure the water colour stays as it was.
    if (!ChooseColor(&cc)) return;
    waterwnd_SetColour(cc.rgbResult);
    HWND button = GetDlgItem(window, WATERWND_COLOUR_BUTTON);
    if (button) {
        InvalidateRect(button, nullptr, TRUE);
        windlg_ControlChanged(button);
    }
}

}  // namespace

/*
==============
The window
==============
*/
HWND waterwnd_Create(HINSTANCE instance, HWND parent) {
    // A second call returns the living window with its settings untouched. IsWindow catches a
    // handle whose window was destroyed along with its parent; a new one is then made and set up
    // from the start.
    if (ww.window && IsWindow(ww.window)) return ww.window;
    windlg_RegisterTemplate(&kTemplate);
    ww.window = CreateDialogParam(instance, MAKEINTRESOURCE(WATERWND_TEMPLATE), parent, waterwnd_ToolProc, 0);
    if (!ww.window) return nullptr;
    for (const auto& c : kCaptions) SetDlgItemText(ww.window, c.control, text_GetTextOr(c.text, ""));
    // This empties the water of the whole table, so a map's water must be put in after the window
    // is created, not before.
    water_ClearCellTable();
    water_ResetSettings();
    ww.edgeBlend = 1;
    water_SetEdgeBlend(1);
    CheckDlgButton(ww.window, WATERWND_EDGE_BLEND, BST_CHECKED);
    CheckDlgButton(ww.window, WATERWND_AUTO_BLEND, BST_CHECKED);
    CheckDlgButton(ww.window, WATERWND_AUTO_TEXTURE, BST_CHECKED);
    // This must follow the assignment of ww.window, since the boxes are ticked only when a window
    // is known. It also drops a mode left from an earlier window.
    waterwnd_SetMode(WATERWND_MODE_PAINT);
    SetSlider(WATERWND_CLIFF, 0, 100, 25, kStartCliff);
    SetSlider(WATERWND_DEPTH, 0, 100, 25, kStartDepth);
    SetSlider(WATERWND_SIZE, kMinSize, kMaxSize, 1, kStartSize);
    return ww.window;
}

// Clearing the handle sends the getters back to their start values. Mode, rotation and custom
// colours survive.
void waterwnd_Shutdown(void) {
    if (ww.window && IsWindow(ww.window)) DestroyWindow(ww.window);
    ww.window = nullptr;
}

HWND waterwnd_GetWindow(void) { return ww.window; }

INT_PTR waterwnd_ToolProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // ww.window is not set yet when this message comes, as CreateDialogParam has not returned;
    // that is why the controls are set up in waterwnd_Create.
    if (message == WM_INITDIALOG) return 1;
    if (message == WM_DRAWITEM && wParam == WATERWND_COLOUR_BUTTON && lParam) {
        const auto* item = (const DRAWITEMSTRUCT*)lParam;
        HBRUSH brush = CreateSolidBrush(waterwnd_GetColour());
        FillRect(item->hDC, &item->rcItem, brush);
        DeleteObject(brush);
        return 1;
    }
    if (message != WM_COMMAND) return 0;
    // The low word is the control's identifier. The two automatic boxes fall to the default case,
    // as they need no work here.
    switch (LOWORD(wParam)) {
    case WATERWND_PAINT: waterwnd_SetMode(WATERWND_MODE_PAINT); return 1;
    case WATERWND_ERASE: waterwnd_SetMode(WATERWND_MODE_ERASE); return 1;
    case WATERWND_COLOR: waterwnd_SetMode(WATERWND_MODE_COLOR); return 1;
    case WATERWND_ACTIVATE: waterwnd_SetMode(WATERWND_MODE_ACTIVATE); return 1;
    case WATERWND_EDGE_BLEND:
        ww.edgeBlend = !ww.edgeBlend;
        CheckDlgButton(window, WATERWND_EDGE_BLEND, ww.edgeBlend ? BST_CHECKED : BST_UNCHECKED);
        water_SetEdgeBlend(ww.edgeBlend);
        return 1;
    case WATERWND_COLOUR_BUTTON: ChooseWaterColour(window); return 1;
    // The far corner is inclusive and counts two steps per tile: a map 64 tiles wide passes 127.
    case WATERWND_REFRESH: water_RebuildBodiesInRect(0, 0, 2 * terr_GetWidth() - 1, 2 * terr_GetHeight() - 1); return 1;
    default: return 0;
    }
}

int waterwnd_GetMode(void) { return ww.mode; }

// A mode out of range is ignored and the current one stays. Without a window the mode is still
// stored and only the ticking is skipped.
void waterwnd_SetMode(int mode) {
    if (mode < WATERWND_MODE_PAINT || mode > WATERWND_MODE_ACTIVATE) return;
    ww.mode = mode;
    if (!ww.window) return;
    for (const auto& b : kModeBoxes) CheckDlgButton(ww.window, b.control, b.mode == mode ? BST_CHECKED : BST_UNCHECKED);
}

int waterwnd_GetRotation(void) { return ww.rotation; }
// The remainder of a negative number is negative in C++, hence the added turn: -90 gives 270, and
// 720 gives 0.
void waterwnd_SetRotation(int degrees) { ww.rotation = ((degrees % 360) + 360) % 360; }

COLORREF waterwnd_GetColour(void) { return RGB(water_GetSetting(0), water_GetSetting(1), water_GetSetting(2)); }
void waterwnd_SetColour(COLORREF colour) { water_SetSettings(GetRValue(colour), GetGValue(colour), GetBValue(colour)); }
// Red and blue sit the other way round than in a COLORREF, so the two must not be mixed: red 10,
// green 20, blue 30 gives 0xFF0A141E here and 0x001E140A there.
uint32_t waterwnd_GetCellColour(void) {
    return 0xFF000000u | (uint32_t)water_GetSetting(0) << 16 | (uint32_t)water_GetSetting(1) << 8 |
           (uint32_t)water_GetSetting(2);
}
const COLORREF* waterwnd_GetCustomColours(void) { return ww.custom; }

// Positions 0 to 100 give 0.4 to 4.4, so a new surface starts at least 0.4 under the mean ground.
float waterwnd_GetCliff(void) { return (float)Slider(WATERWND_CLIFF, kStartCliff) * 0.04f + 0.4f; }
float waterwnd_GetDepth(void) { return (float)Slider(WATERWND_DEPTH, kStartDepth) * 0.04f + 0.1f; }
int waterwnd_GetSize(void) {
    int size = Slider(WATERWND_SIZE, kStartSize);
    return size < kMinSize ? kMinSize : (size > kMaxSize ? kMaxSize : size);
}
int waterwnd_IsAutoBlend(void) {
    return !ww.window || IsDlgButtonChecked(ww.window, WATERWND_AUTO_BLEND) == BST_CHECKED;
}
int waterwnd_IsAutoTexture(void) {
    return !ww.window || IsDlgButtonChecked(ww.window, WATERWND_AUTO_TEXTURE) == BST_CHECKED;
}
int waterwnd_GetEdgeBlend(void) { return ww.edgeBlend; }

/*
==============
The brush
==============
*/
float waterwnd_FindWaterLevel(int cx, int cy) {
    const int w = terr_GetWidth(), h = terr_GetHeight();
    TerrainWaterCell own = terrain_GetWaterCell(cx, cy);
    // Level 0 is the mark of a dry cell. Taking the tile's own level first keeps repeated dabs on
    // one spot at the same height instead of sinking with the carved ground.
    if (own.level != 0.0f) return own.level;
    for (int row = cy - 1; row <= cy + 1; row++)
        for (int column = cx - 1; column <= cx + 1; column++) {
            // The block is scanned row by row, so where neighbours differ in level the one in the
            // lowest row, then the lowest column, wins.
            if (column < 0 || row < 0 || column >= w || row >= h) continue;
            TerrainWaterCell cell = terrain_GetWaterCell(column, row);
            if (cell.level != 0.0f) return cell.level;
        }
    // The corners whose own column and row are the map's tiles: the last
    // column's and row's far corners never count.
    float sum = 0.0f;
    int count = 0;
    // The two bits of k pick the corner: 0 to 3 give (0,0), (1,0), (0,1) and (1,1).
    for (int k = 0; k < 4; k++) {
        int column = cx + (k & 1), row = cy + (k >> 1);
        if (column < 0 || row < 0 || column >= w || row >= h) continue;
        sum += Corner(column, row);
        count++;
    }
    if (!count) return 0.0f;
    // Corners averaging 5.0 with Cliff at 0.6 give 4.4. Ground lower than Cliff is cut to 0, which
    // means dry.
    return Clamp(sum / (float)count - waterwnd_GetCliff(), 0.0f, kMaxLevel);
}

void waterwnd_EditCells(float px, float py) {
    const int mode = ww.mode;
    if (mode != WATERWND_MODE_PAINT && mode != WATERWND_MODE_ERASE && mode != WATERWND_MODE_COLOR) return;
    const int w = terr_GetWidth(), h = terr_GetHeight();
    // Negative points are turned away before the conversion, which cuts toward zero and would
    // place -1.0 on tile 0.
    if (px < 0.0f || py < 0.0f) return;
    const int cx = (int)(px * 0.5f), cy = (int)(py * 0.5f);
    if (cx >= w || cy >= h) return;
    // The level is found once, before any cell or vertex changes, so the whole dab gets one flat
    // surface.
    const float level = mode == WATERWND_MODE_ERASE ? 0.0f : waterwnd_FindWaterLevel(cx, cy);
    const float bed = level - waterwnd_GetDepth();
    // Size 5 gives r 2, reach 3 and radius 3.0: seven cells a side, and the vertices less than
    // three tiles away. Sizes 4 and 5 share the same r and so edit alike.
    const int s = waterwnd_GetSize(), r = s / 2, reach = r + 1;
    const float radius = 1.5f * (float)r;
    const uint32_t colour = waterwnd_GetCellColour();
    const int autoTexture = waterwnd_IsAutoTexture();
    // A caller may already have suppressed recording, so the former state is put back rather than
    // 0. Between here and the restoring call nothing may return early, or recording would stay
    // off.
    const int wasSuppressed = undo_IsSuppressed();
    undo_SetSuppressed(1);
    for (int dy = -reach; dy <= reach; dy++)
        for (int dx = -reach; dx <= reach; dx++) {
            // The pair (c, row) names both a cell and the vertex at its low corner, world point
            // (2c, 2row).
            const int c = cx + dx, row = cy + dy;
            if (std::abs(dx) < 2 * r && std::abs(dy) < 2 * r) {
                // Beyond the water table the whole step is skipped, carving included; past the
                // map's tiles but within the table only the cell is skipped.
                if (c < 0 || row < 0 || c >= WATER_SIDE || row >= WATER_SIDE) continue;
                // Cells past the map's tiles are no part of it: they stay dry.
                if (c < w && row < h) water_SetCell(c, row, level, colour, mode == WATERWND_MODE_COLOR);
            }
            // Erasing and colouring end here, so erasing water does not bring back the ground
            // carved for it.
            if (mode != WATERWND_MODE_PAINT) continue;
            const float d = std::sqrt((float)(dx * dx + dy * dy));
            // The strict limit keeps t below 1.
            if (d >= radius) continue;
            const float x = 2.0f * (float)c, y = 2.0f * (float)row;
            // Tested before this vertex is carved: the other three corners come earlier in the
            // loop and may already be lowered, while (x, y) still has its old height.
            const bool under = terrain_GetHeight(x - 2.0f, y - 2.0f, 0) <= level &&
                               terrain_GetHeight(x, y - 2.0f, 0) <= level &&
                               terrain_GetHeight(x - 2.0f, y, 0) <= level && terrain_GetHeight(x, y, 0) <= level;
            if (autoTexture) {
                const int texture = under ? WATERWND_SHORE_UNDER : WATERWND_SHORE_EDGE;
                // Neighbouring vertices share tiles, so a tile keeps the texture of the last
                // vertex that painted it.
                terr_PaintTexture(c - 1, row - 1, texture, 1, 1);
                terr_PaintTexture(c, row - 1, texture, 1, 1);
                terr_PaintTexture(c - 1, row, texture, 1, 1);
                terr_PaintTexture(c, row, texture, 1, 1);
            }
            const float t = d / radius;
            const float ground = terrain_GetHeight(x, y, 0);
            // A blend from the bed at the centre to the present ground at the rim. With bed 3.9,
            // ground 5.0, d 1 and radius 3, t is 0.33 and the result about 4.27. Ground below the
            // bed is raised toward it.
            const float carved = Clamp((1.0f - t) * bed + t * ground, 0.0f, kMaxLevel);
            if (ground != (float)(int)(carved * 10.0f) * 0.1f + 0.1f) terr_SetHeightWorld(x, y, carved);
        }
    undo_SetSuppressed(wasSuppressed);
    // Draining waits until all vertices are carved, since it compares the finished ground with the
    // new levels.
    if (mode == WATERWND_MODE_PAINT) waterwnd_DrainDryCells();
    // Water cells are saved and exported: erasing and colouring change the map as painting does.
    terr_SetModified();
}

void waterwnd_DrainDryCells(void) {
    const int w = terr_GetWidth(), h = terr_GetHeight();
    // The whole map is scanned, not just the dab, so water elsewhere whose ground was raised above
    // it dries too.
    for (int row = 0; row < h; row++)
        for (int column = 0; column < w; column++) {
            TerrainWaterCell cell = terrain_GetWaterCell(column, row);
            if (cell.level == 0.0f) continue;
            // One corner at or below the level keeps the tile wet. The far corners reach column w
            // and row h, one past the last tile. A drained cell keeps its colour.
            if (Corner(column, row) > cell.level && Corner(column + 1, row) > cell.level &&
                Corner(column, row + 1) > cell.level && Corner(column + 1, row + 1) > cell.level)
                terrain_SetWaterCell(column, row, 0.0f, cell.colour);
        }
}

int waterwnd_DrawOverlay(float px, float py) {
    switch (ww.mode) {
    case WATERWND_MODE_PAINT:
    case WATERWND_MODE_ERASE:
    case WATERWND_MODE_COLOR: {
        if (px < 0.0f || py < 0.0f) return 0;
        // Snapped to the tile as in waterwnd_EditCells, so the circle's centre is the point the
        // dab is carved around.
        const int cx = (int)(px * 0.5f), cy = (int)(py * 0.5f);
        // In world units, two to a tile: size 5 draws a radius of 6.0, three tiles.
        const float radius = (float)(waterwnd_GetSize() + 1);
        terrain_DrawSelectionCircle(2.0f * (float)cx, 2.0f * (float)cy, radius, radius, 0, 0);
        return 1;
    }
    case WATERWND_MODE_ROTATE: return 0;
    // The effects are spawned on each overlay call while the mode lasts, not once when it is
    // chosen.
    case WATERWND_MODE_ACTIVATE: water_SpawnVisibleBodyEffects(); return 1;
    default: REPORT_CAPTION(ERROR_LEVEL_WARNING, "waterwnd", "Unknown mode"); return 0;
    }
}
