/*
The cost-map tool (see costmapwnd.h).

The grid's stride is the texture's width, 2 x width2 cells, and the map's
own cells are the first 2 x width columns of the first 2 x height rows
(the live area). Everything that writes bits clips to the live area, so the
cells past it stay 0 whatever a caller or a file asks, and nothing beyond
the map is shown, exported or listed.

A dab's undo record keeps the blocked bits its rectangle had: two bits a
cell (ground, then air) in row order, at most 6 x 6 cells, 72 bits in the
four parameters p7 .. p10. Undoing puts back exactly those bits, so cells
that were blocked before a Block dab stay blocked, and cells that were open
before an Erase dab stay open.

Texture updates lock the texture once per rectangle and write whole rows.
*/
#include "editor/costmapwnd.h"

#include <cstring>

#include "editor/terr.h"
#include "editor/terrobj.h"
#include "editor/undo.h"
#include "platform/d3d8/d3d8.h"
#include "platform/win32/winrange.h"
#include "shared/core/error.h"
#include "shared/core/mem.h"
#include "shared/core/text.h"
#include "shared/data/objdef.h"
#include "shared/render/d3d.h"
#include "shared/render/primitive.h"
#include "shared/world/terrain.h"

namespace {

// Largest grid side in cells. At 512 x 512 the two-byte cells take 524288 bytes, and both sides
// fit the 16-bit width and height.
constexpr int kMaxSide = 512;
// Four parameters hold 128 bits, so at two bits a cell a dab can cover 64 cells. The assertion
// below stops a larger brush from overrunning them.
constexpr int kDabCells = 64;  // two bits a cell in four 32-bit parameters
static_assert(COSTMAP_MAX_BRUSH * COSTMAP_MAX_BRUSH <= kDabCells);
// The bits a user paints. The other bits are derived from objects and terrain and can be thrown
// away and rebuilt at any time.
constexpr uint16_t kUserBits = COST_GROUND_BLOCKED | COST_AIR_BLOCKED;

struct Rect {
    int x0, y0, x1, y1;  // inclusive; empty when x0 > x1 or y0 > y1
};

struct CostMapData {
    int initialised;
    HWND window;
    // Row-major, cell (x, y) at y * width + x. Owned here and released by costmapwnd_FreeCostMap;
    // null means there is no map to work on.
    uint16_t* grid;
    uint16_t width, height;          // the grid: 2 x width2 by 2 x height2
    // Never larger than the grid, and 0 without one, so loops over the live area then do nothing.
    uint16_t liveWidth, liveHeight;  // the map's cells: 2 x width by 2 x height
    IDirect3DTexture8* texture;
    // Only compared with the current device to notice a change; no reference is taken on it.
    IDirect3DDevice8* textureDevice;  // the device the texture was made on
    int mode;
    // Indexed by number in costmapwnd_TexelColour, so the order here, in SetDefaultColours and
    // there must agree.
    uint32_t colours[5];  // footprint, steep, ground, water, air
};
CostMapData cm;

// ---- dialog 363 (96 x 318 dialog units)
constexpr DWORD kPushLike = BS_CHECKBOX | BS_PUSHLIKE;
// The three mode buttons are plain check boxes that do not toggle themselves; costmapwnd_SetMode
// sets their checks. The Show boxes are automatic, so their new state can already be read when
// their command arrives.
const DialogItem kItems[] = {
    {"BUTTON", "Mode", 1393, 4, 4, 88, 98, BS_GROUPBOX},
    {"BUTTON", "Block", COSTMAPWND_BLOCK, 10, 16, 76, 14, kPushLike},
    {"BUTTON", "Erase", COSTMAPWND_ERASE, 10, 32, 76, 14, kPushLike},
    {"BUTTON", "View", COSTMAPWND_VIEW, 10, 48, 76, 14, kPushLike},
    {"BUTTON", "Ground", COSTMAPWND_GROUND, 10, 68, 76, 12, BS_AUTOCHECKBOX},
    {"BUTTON", "Air", COSTMAPWND_AIR, 10, 84, 76, 12, BS_AUTOCHECKBOX},
    {"BUTTON", "Brush Size", 1445, 4, 106, 88, 38, BS_GROUPBOX},
    {TRACKBAR_CLASS, "", COSTMAPWND_SIZE, 10, 118, 76, 20, TBS_AUTOTICKS},
    {"BUTTON", "Show", 1446, 4, 148, 88, 90, BS_GROUPBOX},
    {"BUTTON", "Show Units", COSTMAPWND_SHOW_UNITS, 10, 160, 76, 12, BS_AUTOCHECKBOX},
    {"BUTTON", "Show Decorations", COSTMAPWND_SHOW_DECORATIONS, 10, 175, 76, 12, BS_AUTOCHECKBOX},
    {"BUTTON", "Show Buildings", COSTMAPWND_SHOW_BUILDINGS, 10, 190, 76, 12, BS_AUTOCHECKBOX},
    {"BUTTON", "Show Terrain", COSTMAPWND_SHOW_TERRAIN, 10, 205, 76, 12, BS_AUTOCHECKBOX},
    {"BUTTON", "Show Water", COSTMAPWND_SHOW_WATER, 10, 220, 76, 12, BS_AUTOCHECKBOX},
    {"BUTTON", "Update", COSTMAPWND_UPDATE, 10, 246, 76, 14, BS_PUSHBUTTON},
};
const DialogTemplate kTemplate = {
    COSTMAPWND_TEMPLATE, "Cost Map", 0, 0, 0, 96, 318, kItems, (int)(sizeof kItems / sizeof kItems[0])};

// Controls whose captions come from the text table.
const struct {
    int control, text;
} kCaptions[] = {
    {1393, 1461},
    {COSTMAPWND_BLOCK, 1592},
    {COSTMAPWND_ERASE, 1464},
    {COSTMAPWND_VIEW, 1593},
    {COSTMAPWND_GROUND, 1595},
    {COSTMAPWND_AIR, 1596},
    {1445, 1594},
    {1446, 1590},
    {COSTMAPWND_SHOW_UNITS, 1586},
    {COSTMAPWND_SHOW_DECORATIONS, 1587},
    {COSTMAPWND_SHOW_BUILDINGS, 1588},
    {COSTMAPWND_SHOW_TERRAIN, 1589},
    {COSTMAPWND_SHOW_WATER, 1591},
    {COSTMAPWND_UPDATE, 1585},
};

// Pairs each Show box with its flag. costmapwnd_ReadShowFlags walks this table, so a new box needs
// a row here to have an effect.
const struct {
    int control, flag;
} kShowBoxes[] = {
    {COSTMAPWND_SHOW_UNITS, COSTMAP_SHOW_UNITS},
    {COSTMAPWND_SHOW_BUILDINGS, COSTMAP_SHOW_BUILDINGS},
    {COSTMAPWND_SHOW_DECORATIONS, COSTMAP_SHOW_DECORATIONS},
    {COSTMAPWND_SHOW_TERRAIN, COSTMAP_SHOW_TERRAIN},
    {COSTMAPWND_SHOW_WATER, COSTMAP_SHOW_WATER},
};

void SetDefaultColours(void) {
    cm.colours[0] = COSTMAP_TEXEL_FOOTPRINT;
    cm.colours[1] = COSTMAP_TEXEL_STEEP;
    cm.colours[2] = COSTMAP_TEXEL_GROUND;
    cm.colours[3] = COSTMAP_TEXEL_WATER;
    cm.colours[4] = COSTMAP_TEXEL_AIR;
}

// Without a window every box counts as unchecked, so no derived bits are shown before the tool
// exists.
int Checked(int control) { return cm.window && IsDlgButtonChecked(cm.window, control) == BST_CHECKED; }

// The rectangle clipped to the live area.
Rect Clip(Rect r) {
    // Only the near side is raised and the far side lowered, so a rectangle wholly outside comes
    // back empty: with 200 live columns, 210 to 212 becomes 210 to 199, and loops over it do not
    // run.
    if (r.x0 < 0) r.x0 = 0;
    if (r.y0 < 0) r.y0 = 0;
    if (r.x1 > cm.liveWidth - 1) r.x1 = cm.liveWidth - 1;
    if (r.y1 > cm.liveHeight - 1) r.y1 = cm.liveHeight - 1;
    return r;
}

// False without a grid as well, so a true result also means that cm.grid may be indexed at this
// cell.
bool Live(int x, int y) { return cm.grid && x >= 0 && y >= 0 && x < cm.liveWidth && y < cm.liveHeight; }

IDirect3DDevice8* Device(void) { return d3d_GetData()->device; }

// Made on the current device; a failure is reported once per grid.
void CreateTexture(void) {
    IDirect3DDevice8* device = Device();
    if (!device || !cm.grid) return;
    IDirect3DTexture8* t = nullptr;
    if (device->CreateTexture(cm.width, cm.height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t) != D3D_OK || !t) {
        REPORT_CAPTION(ERROR_LEVEL_ERROR, "costmapwnd", "Unable to create a costmap texture");
        return;
    }
    cm.texture = t;
    cm.textureDevice = device;
}

// The objects pass: the footprint bit of every object in use whose cell
// lies in the rectangle and whose kind is shown.
void ObjectsPass(const Rect& r) {
    const int count = TERR_OBJECT_SLOTS;
    for (int slot = 0; slot < count; slot++) {
        const TerrObject* o = terr_GetObject(slot);
        // Free slots and objects without a definition are skipped before their position or kind is
        // read.
        if (!o || !o->id || !o->definition) continue;
        int x = (int)o->position[0], y = (int)o->position[1];
        if (x < r.x0 || x > r.x1 || y < r.y0 || y > r.y1) continue;
        int kind = o->definition->type, columns = 0, rows = 0;
        if (!costmapwnd_IsKindShown(kind) || !terrobj_CostFootprint(o, &columns, &rows)) continue;
        // Goes through the common bit writer, which clips the footprint to the live area and
        // redraws it.
        costmapwnd_SetCostBits(kind, x, y, columns, rows, COST_FOOTPRINT, 1);
    }
}

// The terrain pass (steep) and the water pass (water type 12) over a
// rectangle, walked once for both: each cell's four corner heights are read
// once. Then the texels of the rectangle grown by a cell on every side.
void MarkGround(int x0, int y0, int x1, int y1, int steep, int water) {
    // With neither pass wanted it returns before the redraw too, so callers that changed other
    // bits must redraw for themselves.
    if (!cm.grid || (!steep && !water)) return;
    Rect r = Clip({x0, y0, x1, y1});
    for (int y = r.y0; y <= r.y1; y++) {
        uint16_t* cell = cm.grid + y * cm.width;
        for (int x = r.x0; x <= r.x1; x++) {
            const float fx = (float)x, fy = (float)y;
            // In the order terrain_GetWaterTypeFrom takes them.
            const float h[4] = {terrain_GetHeight(fx, fy, 0), terrain_GetHeight(fx + 1.0f, fy, 0),
                                terrain_GetHeight(fx, fy + 1.0f, 0), terrain_GetHeight(fx + 1.0f, fy + 1.0f, 0)};
            if (steep) {
                // Steepness is the spread of the four corners: heights 2, 3, 2.5 and 5 give 5 - 2
                // = 3, which must exceed COSTMAP_STEEP_RISE. The bit is cleared otherwise, so
                // running the pass again after the ground was levelled removes old marks.
                float lo = h[0], hi = h[0];
                for (int k = 1; k < 4; k++) {
                    if (h[k] < lo) lo = h[k];
                    if (h[k] > hi) hi = h[k];
                }
                cell[x] =
                    hi - lo > COSTMAP_STEEP_RISE ? (uint16_t)(cell[x] | COST_STEEP) : (uint16_t)(cell[x] & ~COST_STEEP);
            }
            if (water)
                cell[x] = terrain_GetWaterTypeFrom(x, y, h) == COSTMAP_WATER_TYPE ? (uint16_t)(cell[x] | COST_SHALLOW)
                                                                                  : (uint16_t)(cell[x] & ~COST_SHALLOW);
        }
    }
    // The grown rectangle may pass the grid's edges; costmapwnd_RedrawRect clips it.
    costmapwnd_RedrawRect(r.x0 - 1, r.y0 - 1, r.x1 + 1, r.y1 + 1);
}

}  // namespace

/*
==============
The window
==============
*/
HWND costmapwnd_Create(HINSTANCE instance, HWND parent) {
    // A second call returns the window that is already open and keeps its mode, brush and boxes.
    // The IsWindow test allows for a window that was destroyed from outside, for example along
    // with its parent.
    if (cm.window && IsWindow(cm.window)) return cm.window;
    cm.mode = COSTMAP_MODE_VIEW;
    cm.initialised = 1;
    windlg_RegisterTemplate(&kTemplate);
    cm.window = CreateDialogParam(instance, MAKEINTRESOURCE(COSTMAPWND_TEMPLATE), parent, costmapwnd_ToolProc, 0);
    if (!cm.window) return nullptr;
    for (const auto& c : kCaptions) SetDlgItemText(cm.window, c.control, text_GetTextOr(c.text, ""));
    SetDefaultColours();
    // Called again once the window exists, since only then can the View button be shown as
    // pressed.
    costmapwnd_SetMode(COSTMAP_MODE_VIEW);
    SendDlgItemMessage(cm.window, COSTMAPWND_SIZE, TBM_SETRANGE, TRUE,
                       MAKELPARAM(COSTMAP_MIN_BRUSH, COSTMAP_MAX_BRUSH));
    SendDlgItemMessage(cm.window, COSTMAPWND_SIZE, TBM_SETTICFREQ, 1, 0);
    SendDlgItemMessage(cm.window, COSTMAPWND_SIZE, TBM_SETPOS, TRUE, COSTMAP_START_BRUSH);
    // Painting starts with the ground bit alone; the air bit is added when the user checks Air.
    CheckDlgButton(cm.window, COSTMAPWND_GROUND, BST_CHECKED);
    CheckDlgButton(cm.window, COSTMAPWND_AIR, BST_UNCHECKED);
    return cm.window;
}

// The grid and its texture go first, then the window. The handle is cleared at the end, so the
// functions that read the controls fall back to their windowless answers.
void costmapwnd_Shutdown(void) {
    costmapwnd_FreeCostMap();
    if (cm.window && IsWindow(cm.window)) DestroyWindow(cm.window);
    cm.window = nullptr;
}

HWND costmapwnd_GetWindow(void) { return cm.window; }

INT_PTR costmapwnd_ToolProc(HWND, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) return 1;
    if (message != WM_COMMAND) return 0;
    int id = LOWORD(wParam);
    // Relies on the Show boxes having ids in one unbroken run from Show Units to Show Water. Every
    // change of a box rebuilds the derived bits of the whole map.
    if (id == COSTMAPWND_UPDATE || (id >= COSTMAPWND_SHOW_UNITS && id <= COSTMAPWND_SHOW_WATER)) {
        costmapwnd_RefreshAll();
        return 1;
    }
    if (id >= COSTMAPWND_BLOCK && id <= COSTMAPWND_VIEW) {
        // The mode is the button's distance from Block, so the three button ids must follow the
        // order of the mode values. costmapwnd_SetMode does the reverse to find the button.
        costmapwnd_SetMode(id - COSTMAPWND_BLOCK);
        return 1;
    }
    return 0;
}

// The state starts out zeroed, so the flag keeps a 0 that nobody has set from being taken for a
// chosen mode.
int costmapwnd_GetMode(void) { return cm.initialised ? cm.mode : COSTMAP_MODE_VIEW; }

void costmapwnd_SetMode(int mode) {
    // An unknown mode is ignored and the current one stays.
    if (mode < COSTMAP_MODE_BLOCK || mode > COSTMAP_MODE_VIEW) return;
    cm.mode = mode;
    cm.initialised = 1;
    if (!cm.window) return;
    for (int m = COSTMAP_MODE_BLOCK; m <= COSTMAP_MODE_VIEW; m++)
        CheckDlgButton(cm.window, COSTMAPWND_BLOCK + m, m == mode ? BST_CHECKED : BST_UNCHECKED);
}

// The slider's position held to the brush limits, which the undo record depends on. Without a
// window it is the starting size.
int costmapwnd_GetBrushSize(void) {
    if (!cm.window) return COSTMAP_START_BRUSH;
    int size = (int)SendDlgItemMessage(cm.window, COSTMAPWND_SIZE, TBM_GETPOS, 0, 0);
    return size < COSTMAP_MIN_BRUSH ? COSTMAP_MIN_BRUSH : (size > COSTMAP_MAX_BRUSH ? COSTMAP_MAX_BRUSH : size);
}

int costmapwnd_ReadShowFlags(void) {
    int flags = 0;
    for (const auto& b : kShowBoxes)
        if (Checked(b.control)) flags |= b.flag;
    return flags;
}

// Reads the boxes afresh on each call. Kinds outside the cases, such as the -1 the brush passes,
// are never shown.
int costmapwnd_IsKindShown(int kind) {
    int show = costmapwnd_ReadShowFlags();
    switch (kind) {
    case OBJDEF_TYPE_OBJECT: return (show & COSTMAP_SHOW_UNITS) != 0;
    case OBJDEF_TYPE_BUILDING:
    case OBJDEF_TYPE_PROP: return (show & COSTMAP_SHOW_BUILDINGS) != 0;
    case OBJDEF_TYPE_DECORATION: return (show & COSTMAP_SHOW_DECORATIONS) != 0;
    default: return 0;
    }
}

/*
==============
The grid
==============
*/
int costmapwnd_AllocCostMap(int w, int h) {
    // Checked before the old grid is freed, so a refused size leaves the present grid in place.
    if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "costmapwnd", "A cost grid of %d x %d cells", w, h);
        return 0;
    }
    costmapwnd_FreeCostMap();
    cm.grid = (uint16_t*)MEM_ALLOC((uint32_t)(w * h) * 2u, MEMA_ZERO, "costmap");
    if (!cm.grid) return 0;
    cm.width = (uint16_t)w;
    cm.height = (uint16_t)h;
    // The map's own cells; a grid made without a map is live throughout.
    const TerrMapInfo* m = terr_GetMapInfo();
    // With a map width of 100 and width2 of 128 the grid is 256 cells wide, of which 200 are live.
    // The result is held to the grid's size below, so a live cell always lies inside the grid.
    int liveW = m && m->width ? 2 * m->width : w, liveH = m && m->height ? 2 * m->height : h;
    cm.liveWidth = (uint16_t)(liveW < w ? liveW : w);
    cm.liveHeight = (uint16_t)(liveH < h ? liveH : h);
    CreateTexture();
    costmapwnd_RefreshAll();
    return 1;
}

void costmapwnd_FreeCostMap(void) {
    costmapwnd_ReleaseTexture();
    if (cm.grid) MEM_FREE(cm.grid);
    cm.grid = nullptr;
    // The zeroed sizes make the whole tool see an empty map until the next allocation.
    cm.width = cm.height = cm.liveWidth = cm.liveHeight = 0;
}

int costmapwnd_GetWidth(void) { return cm.width; }
int costmapwnd_GetHeight(void) { return cm.height; }

uint16_t costmapwnd_GetCell(int x, int y) {
    // Checks against the full grid, not the live area. Outside it, or without a grid, a cell reads
    // as 0, so callers may ask for neighbours past the edge.
    if (!cm.grid || x < 0 || y < 0 || x >= cm.width || y >= cm.height) return 0;
    return cm.grid[y * cm.width + x];
}

// Sets (op 1) or clears (op 0) bits in a w by h rectangle around (x, y). The centre must be live
// or nothing happens and 0 is returned; the rest is clipped.
int costmapwnd_SetCostBits(int kind, int x, int y, int w, int h, uint16_t bits, int op) {
    if (!Live(x, y)) return 0;
    if (op != 0 && op != 1) return 1;
    // An even size reaches one cell further to the low side: at x = 10 a width of 3 covers 9 to
    // 11, a width of 4 covers 8 to 11.
    Rect r = Clip({x - w / 2, y - h / 2, x - w / 2 + w - 1, y - h / 2 + h - 1});
    for (int row = r.y0; row <= r.y1; row++) {
        uint16_t* cell = cm.grid + row * cm.width;
        for (int column = r.x0; column <= r.x1; column++)
            cell[column] = op ? (uint16_t)(cell[column] | bits) : (uint16_t)(cell[column] & ~bits);
    }
    // Redraws only for a kind that is shown. Callers passing kind -1 get no redraw and must do it
    // themselves if the change is to be seen.
    if (costmapwnd_IsKindShown(kind)) costmapwnd_RedrawRect(x - w / 2, y - h / 2, x - w / 2 + w, y - h / 2 + h);
    return 1;
}

int costmapwnd_BlockGround(int x, int y) { return costmapwnd_SetCostBits(-1, x, y, 1, 1, COST_GROUND_BLOCKED, 1); }
int costmapwnd_BlockAir(int x, int y) { return costmapwnd_SetCostBits(-1, x, y, 1, 1, COST_AIR_BLOCKED, 1); }
int costmapwnd_IsGroundBlocked(int x, int y) { return (costmapwnd_GetCell(x, y) & COST_GROUND_BLOCKED) != 0; }
int costmapwnd_IsAirBlocked(int x, int y) { return (costmapwnd_GetCell(x, y) & COST_AIR_BLOCKED) != 0; }

// Writes both layers with the grid's own stride, so they must have the same row length. Either
// layer may be null; size is the length in bytes of each.
void costmapwnd_ExportBlockMaps(uint8_t* ground, uint8_t* air, int size) {
    if (size <= 0) return;
    if (ground) memset(ground, 0, (size_t)size);
    if (air) memset(air, 0, (size_t)size);
    for (int y = 0; y < cm.liveHeight; y++)
        for (int x = 0; x < cm.liveWidth; x++) {
            int at = y * cm.width + x;
            // Offsets only grow in this walk, so once one falls past the end all later ones would
            // too.
            if (at >= size) return;
            uint16_t cell = cm.grid[at];
            if (ground && (cell & COST_GROUND_BLOCKED)) ground[at] = 255;
            if (air && (cell & COST_AIR_BLOCKED)) air[at] = 255;
        }
}

/*
==============
Derived bits
==============
*/
void costmapwnd_RebuildRect(int x0, int y0, int x1, int y1) {
    if (!cm.grid) return;
    Rect r = Clip({x0, y0, x1, y1});
    if (r.x0 > r.x1 || r.y0 > r.y1) return;
    for (int row = r.y0; row <= r.y1; row++) {
        uint16_t* cell = cm.grid + row * cm.width;
        // Drops the derived bits and keeps the painted ones, so that marks of moved objects or
        // changed ground do not linger.
        for (int column = r.x0; column <= r.x1; column++) cell[column] &= kUserBits;
    }
    ObjectsPass(r);
    const int show = costmapwnd_ReadShowFlags();
    // Runs after the mask above, which would otherwise wipe its bits again.
    MarkGround(r.x0, r.y0, r.x1, r.y1, show & COSTMAP_SHOW_TERRAIN, show & COSTMAP_SHOW_WATER);
}

void costmapwnd_RefreshAll(void) {
    if (!cm.grid) return;
    costmapwnd_RebuildRect(0, 0, cm.width - 1, cm.height - 1);
    // Needed although the passes redraw what they touch: with the Show boxes off no pass redraws,
    // and the marks just removed would stay on the texture.
    costmapwnd_RedrawAll();
}

// For callers that changed the ground: updates the steep bit in this rectangle, and does nothing
// while Show Terrain is off.
void costmapwnd_MarkSteepCells(int x0, int y0, int x1, int y1) {
    if (costmapwnd_ReadShowFlags() & COSTMAP_SHOW_TERRAIN) MarkGround(x0, y0, x1, y1, 1, 0);
}

void costmapwnd_MarkWaterCells(int x0, int y0, int x1, int y1) {
    if (costmapwnd_ReadShowFlags() & COSTMAP_SHOW_WATER) MarkGround(x0, y0, x1, y1, 0, 1);
}

/*
==============
The texture
==============
*/
uint32_t costmapwnd_TexelColour(uint16_t cell) {
    // Covers texels asked for before the window was made, which is where the colours are otherwise
    // set.
    if (!cm.colours[0]) SetDefaultColours();
    // Painted bits win over derived ones. A cell blocked for both gets the two colours combined by
    // OR; below that the first match decides, so a steep cell under a footprint shows as steep.
    if (cell & COST_AIR_BLOCKED) return cm.colours[4] | ((cell & COST_GROUND_BLOCKED) ? cm.colours[2] : 0u);
    if (cell & COST_GROUND_BLOCKED) return cm.colours[2];
    if (cell & COST_STEEP) return cm.colours[1];
    if (cell & COST_FOOTPRINT) return cm.colours[0];
    if (cell & COST_SHALLOW) return cm.colours[3];
    return 0;
}

void costmapwnd_RedrawRect(int x0, int y0, int x1, int y1) {
    // Fetched through the getter, which may replace a texture made on another device before
    // anything is drawn.
    IDirect3DTexture8* texture = costmapwnd_GetTexture();
    if (!texture) return;
    // The rectangle's corners may reach past the grid: the texture is as large.
    if (x0 < 0) x0 = 0;
    if (y0 < 0) y0 = 0;
    if (x1 > cm.width - 1) x1 = cm.width - 1;
    if (y1 > cm.height - 1) y1 = cm.height - 1;
    if (x0 > x1 || y0 > y1) return;
    // The far sides of a RECT are exclusive, hence the + 1 on the inclusive corners.
    RECT area{x0, y0, x1 + 1, y1 + 1};
    D3DLOCKED_RECT locked;
    if (texture->LockRect(0, &locked, &area, 0) != D3D_OK || !locked.pBits) return;
    for (int y = y0; y <= y1; y++) {
        // pBits points at the first texel of the locked area, not of the texture, so rows and
        // columns count from y0 and x0. Pitch is in bytes and may exceed the row's own length.
        auto* out = (uint32_t*)((uint8_t*)locked.pBits + (size_t)(y - y0) * (size_t)locked.Pitch);
        const uint16_t* cell = cm.grid + y * cm.width;
        for (int x = x0; x <= x1; x++) out[x - x0] = costmapwnd_TexelColour(cell[x]);
    }
    texture->UnlockRect(0);
}

void costmapwnd_RedrawAll(void) { costmapwnd_RedrawRect(0, 0, cm.width - 1, cm.height - 1); }

IDirect3DTexture8* costmapwnd_GetTexture(void) {
    // A texture belongs to the device that made it, so a change of device means making a new one.
    if (cm.texture && cm.textureDevice != Device()) costmapwnd_ReleaseTexture();
    if (!cm.texture && cm.grid && Device()) {
        CreateTexture();
        // A new texture has no defined contents and is filled from the grid at once. The redraw
        // calls back into this function, but the texture is set by then, so it goes no deeper.
        if (cm.texture) costmapwnd_RedrawAll();
    }
    return cm.texture;
}

void costmapwnd_ReleaseTexture(void) {
    if (cm.texture) cm.texture->Release();
    cm.texture = nullptr;
    cm.textureDevice = nullptr;
}

/*
==============
The brush
==============
*/
void costmapwnd_Paint(float px, float py) {
    int mode = costmapwnd_GetMode();
    if (mode != COSTMAP_MODE_BLOCK && mode != COSTMAP_MODE_ERASE) return;
    // The Ground and Air boxes choose which bits the dab touches, in Erase mode as well as in
    // Block mode.
    uint16_t bits = (uint16_t)((Checked(COSTMAPWND_GROUND) ? COST_GROUND_BLOCKED : 0) |
                               (Checked(COSTMAPWND_AIR) ? COST_AIR_BLOCKED : 0));
    costmapwnd_PaintAtCursor(px, py, bits);
}

void costmapwnd_PaintAtCursor(float px, float py, uint16_t bits) {
    int x = (int)px, y = (int)py;
    // The sign is tested on the floats because the cast truncates toward zero: -0.5 would become
    // cell 0.
    if (px < 0.0f || py < 0.0f || !Live(x, y)) return;
    const int s = costmapwnd_GetBrushSize();
    const int op = costmapwnd_GetMode() == COSTMAP_MODE_BLOCK ? 1 : 0;
    // The rectangle's blocked bits before the dab, two a cell in row order.
    uint32_t before[4] = {0, 0, 0, 0};
    // Must run before the bits change. Cell i uses bits 2i and 2i + 1 of the record: cell 4 has
    // bits 8 and 9 of before[0], and cell 16 starts at bit 0 of before[1].
    for (int i = 0; i < s * s; i++) {
        uint16_t cell = costmapwnd_GetCell(x - s / 2 + i % s, y - s / 2 + i / s);
        if (cell & COST_GROUND_BLOCKED) before[(2 * i) / 32] |= 1u << ((2 * i) % 32);
        if (cell & COST_AIR_BLOCKED) before[(2 * i + 1) / 32] |= 1u << ((2 * i + 1) % 32);
    }
    costmapwnd_SetCostBits(-1, x, y, s, s, bits, op);
    // costmapwnd_UndoDab reads these back by position: x, y, width, height, op, bits, then the
    // four words from p[6] on. A change of order must be made in both places.
    undo_Push(UNDO_COST_DAB, x, y, s, s, op, bits, (int32_t)before[0], (int32_t)before[1], (int32_t)before[2],
              (int32_t)before[3], "");
    // The dab passes kind -1, for which costmapwnd_SetCostBits does not redraw. This rectangle is
    // wider than the brush and so covers it whole.
    costmapwnd_RedrawRect(x - s, y - s, x + s, y + s);
    // The blocked cells are saved and exported: a dab changes the map.
    terr_SetModified();
}

void costmapwnd_UndoDab(const int32_t p[10]) {
    const int x = p[0], y = p[1], w = p[2], h = p[3];
    const uint16_t bits = (uint16_t)(p[5] & kUserBits);
    // The size limits also keep the index into p within its ten entries, since the largest brush
    // fits the four words.
    if (!Live(x, y) || w < 1 || h < 1 || w > COSTMAP_MAX_BRUSH || h > COSTMAP_MAX_BRUSH) return;
    for (int i = 0; i < w * h; i++) {
        // The same centring and row order as in costmapwnd_PaintAtCursor, so each pair of bits
        // returns to the cell it came from.
        int column = x - w / 2 + i % w, row = y - h / 2 + i / w;
        if (!Live(column, row)) continue;
        uint16_t& cell = cm.grid[row * cm.width + column];
        // The cast to unsigned makes the shift fill with zeros when the stored word has its top
        // bit set.
        const uint32_t ground = ((uint32_t)p[6 + (2 * i) / 32] >> ((2 * i) % 32)) & 1u;
        const uint32_t air = ((uint32_t)p[6 + (2 * i + 1) / 32] >> ((2 * i + 1) % 32)) & 1u;
        // Only the kinds of bit the dab touched are put back. After a dab on ground alone, the air
        // bits keep whatever they have now.
        if (bits & COST_GROUND_BLOCKED)
            cell = ground ? (uint16_t)(cell | COST_GROUND_BLOCKED) : (uint16_t)(cell & ~COST_GROUND_BLOCKED);
        if (bits & COST_AIR_BLOCKED)
            cell = air ? (uint16_t)(cell | COST_AIR_BLOCKED) : (uint16_t)(cell & ~COST_AIR_BLOCKED);
    }
    costmapwnd_RefreshAll();
}

// Returns 1 when the brush square was drawn, 0 in View mode or with the cursor off the live area.
int costmapwnd_DrawOverlay(float px, float py) {
    int mode = costmapwnd_GetMode();
    if (mode == COSTMAP_MODE_VIEW) return 0;
    if (mode != COSTMAP_MODE_BLOCK && mode != COSTMAP_MODE_ERASE) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "costmapwnd", "Unknown mode");
        return 0;
    }
    int x = (int)px, y = (int)py, s = costmapwnd_GetBrushSize();
    if (px < 0.0f || py < 0.0f || !Live(x, y)) return 0;
    // The far corner is taken before x0 and y0 are clipped, so at the map's edge the square
    // shrinks instead of shifting: x = 0 with size 3 gives -1 to 2, drawn as 0 to 2.
    float x0 = (float)(x - s / 2), y0 = (float)(y - s / 2), x1 = x0 + (float)s, y1 = y0 + (float)s;
    if (x0 < 0.0f) x0 = 0.0f;
    if (y0 < 0.0f) y0 = 0.0f;
    // Here the far edge is a boundary and not a cell, so it may equal the live width, one more
    // than the last cell's index.
    if (x1 > (float)cm.liveWidth) x1 = (float)cm.liveWidth;
    if (y1 > (float)cm.liveHeight) y1 = (float)cm.liveHeight;
    const float xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
    // One height for each corner, in the order of xs and ys. The ground between the corners is not
    // sampled.
    const float zs[4] = {terrain_GetHeight(x0, y0, 0), terrain_GetHeight(x1, y0, 0), terrain_GetHeight(x0, y1, 0),
                         terrain_GetHeight(x1, y1, 0)};
    const uint32_t colours[4] = {COSTMAP_BRUSH_COLOUR, COSTMAP_BRUSH_COLOUR, COSTMAP_BRUSH_COLOUR,
                                 COSTMAP_BRUSH_COLOUR};
    primitive_DrawColoredQuad3D(xs, ys, zs, colours);
    return 1;
}
