// The cost-map tool: the map's grid of movement costs at half-tile
// resolution, its display texture, the tool window (dialog 363) and the
// brush of tool mode 32838.
//
// The grid holds 16-bit cells, one a world unit, 2 x width2 columns by
// 2 x height2 rows for a map of width x height tiles: the row stride of the
// game's cost layers, so the exported layers, the texture (whose texels the
// ground's whole-map coordinates reach) and the grid share one index. Only
// the cells of the map itself, 2 x width by 2 x height, are ever painted,
// derived, shown or listed; the rest stay 0.
//
// Bits 4 (ground blocked) and 16 (air blocked) are the user's; bits 1
// (under a placed object), 2 (steep) and 8 (water) are derived again by
// costmapwnd_RefreshAll from the placed objects and the ground, as the Show
// boxes choose. A brush dab is one undo record (kind 17) that remembers the
// blocked bits its rectangle had, so its undo puts exactly those back.
// Main thread only.
#pragma once
#include <cstdint>

#include "platform/win32/windlg.h"

// CostCellFlags.
enum : uint16_t {
    COST_FOOTPRINT = 0x01,
    COST_STEEP = 0x02,
    COST_GROUND_BLOCKED = 0x04,
    COST_SHALLOW = 0x08,
    COST_AIR_BLOCKED = 0x10,
};

// The texels of the cost view (ARGB).
constexpr uint32_t COSTMAP_TEXEL_FOOTPRINT = 0x80800000u;
constexpr uint32_t COSTMAP_TEXEL_STEEP = 0x80FF0000u;
constexpr uint32_t COSTMAP_TEXEL_GROUND = 0x80C00000u;
constexpr uint32_t COSTMAP_TEXEL_WATER = 0x80A00000u;
constexpr uint32_t COSTMAP_TEXEL_AIR = 0x800000C0u;
// The brush outline.
constexpr uint32_t COSTMAP_BRUSH_COLOUR = 0x40FFFF7Fu;
// A cell is steep when its corners' heights differ by more than this.
constexpr float COSTMAP_STEEP_RISE = 0.4244f;
// The water classification the water pass marks.
constexpr int COSTMAP_WATER_TYPE = 12;

// Dialog 363 and its controls.
constexpr int COSTMAPWND_TEMPLATE = 363;
enum : int {
    COSTMAPWND_BLOCK = 1321,
    COSTMAPWND_ERASE = 1322,
    COSTMAPWND_VIEW = 1323,
    COSTMAPWND_SIZE = 1324,
    COSTMAPWND_GROUND = 1341,
    COSTMAPWND_AIR = 1342,
    COSTMAPWND_SHOW_UNITS = 1282,
    COSTMAPWND_SHOW_DECORATIONS = 1283,
    COSTMAPWND_SHOW_BUILDINGS = 1284,
    COSTMAPWND_SHOW_TERRAIN = 1285,
    COSTMAPWND_SHOW_WATER = 1286,
    COSTMAPWND_UPDATE = 1016,
};
// CostMapToolMode.
enum : int { COSTMAP_MODE_BLOCK = 0, COSTMAP_MODE_ERASE = 1, COSTMAP_MODE_VIEW = 2 };
// The show flags of the Show boxes.
enum : int {
    COSTMAP_SHOW_UNITS = 1,
    COSTMAP_SHOW_BUILDINGS = 2,
    COSTMAP_SHOW_DECORATIONS = 4,
    COSTMAP_SHOW_TERRAIN = 8,
    COSTMAP_SHOW_WATER = 16,
};
constexpr int COSTMAP_MIN_BRUSH = 1, COSTMAP_MAX_BRUSH = 6, COSTMAP_START_BRUSH = 3;

// ---- the window
// Dialog 363 in the parent (the tool frame): View mode, brush size 3,
// Ground ticked, Air and the Show boxes clear. Null when it cannot be made.
HWND costmapwnd_Create(HINSTANCE instance, HWND parent);
// Frees the grid and texture and destroys the window.
void costmapwnd_Shutdown(void);
HWND costmapwnd_GetWindow(void);
// The window's procedure: the mode boxes tick exactly the mode's box; Update
// and the Show boxes rebuild the derived bits. Unhandled messages (0) go on
// to the default dialog procedure.
INT_PTR costmapwnd_ToolProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
int costmapwnd_GetMode(void);
void costmapwnd_SetMode(int mode);  // ticks exactly the mode's box; others ignored
int costmapwnd_GetBrushSize(void);  // 1..6
int costmapwnd_ReadShowFlags(void);
// Kind 1 (units) needs Show Units, 2 and 6 Show Buildings, 3 Show
// Decorations; any other kind (-1 among them) is never shown.
int costmapwnd_IsKindShown(int kind);

// ---- the grid
// Frees the old grid and texture, allocates a clear grid of w x h cells
// (1..512 a side, else reported and 0), creates the texture when a device
// exists, and rebuilds the derived bits.
int costmapwnd_AllocCostMap(int w, int h);
void costmapwnd_FreeCostMap(void);
int costmapwnd_GetWidth(void);
int costmapwnd_GetHeight(void);
// Cell (x, y); 0 outside the grid.
uint16_t costmapwnd_GetCell(int x, int y);
// op 1 sets, op 0 clears the bits in columns x - w/2 .. x - w/2 + w - 1 and
// rows y - h/2 .. y - h/2 + h - 1, clipped to the map's cells; another op
// changes nothing. 0 when (x, y) lies outside the map's cells. The texels
// of the rectangle are redrawn when the kind is shown (kind -1: the caller
// redraws).
int costmapwnd_SetCostBits(int kind, int x, int y, int w, int h, uint16_t bits, int op);
int costmapwnd_BlockGround(int x, int y);
int costmapwnd_BlockAir(int x, int y);
int costmapwnd_IsGroundBlocked(int x, int y);
int costmapwnd_IsAirBlocked(int x, int y);
// Zeroes size bytes of each layer, then writes 255 at y x width + x of
// ground for every ground-blocked cell and of air for every air-blocked one
// (a cell whose index lies at or past size is left out).
void costmapwnd_ExportBlockMaps(uint8_t* ground, uint8_t* air, int size);

// ---- derived bits and the texture
// Keeps only the blocked bits in the rectangle (inclusive, clipped to the
// map's cells), then the objects, terrain and water passes the Show boxes
// ask for.
void costmapwnd_RebuildRect(int x0, int y0, int x1, int y1);
void costmapwnd_RefreshAll(void);
// Bit 2 (Show Terrain) and bit 8 (Show Water) over the rectangle again;
// nothing without their Show box.
void costmapwnd_MarkSteepCells(int x0, int y0, int x1, int y1);
void costmapwnd_MarkWaterCells(int x0, int y0, int x1, int y1);
// The texel of a cell's bits.
uint32_t costmapwnd_TexelColour(uint16_t cell);
// Rewrites the texels of the inclusive rectangle, clipped to the texture.
void costmapwnd_RedrawRect(int x0, int y0, int x1, int y1);
void costmapwnd_RedrawAll(void);
// The texture of the cost view, made when a device exists and none is;
// null without one (or when it cannot be made: "Unable to create a costmap
// texture").
struct IDirect3DTexture8;
IDirect3DTexture8* costmapwnd_GetTexture(void);
// Releases the texture (the view's renderer goes); the next
// costmapwnd_GetTexture makes it again.
void costmapwnd_ReleaseTexture(void);

// ---- the brush
// The 3D view's stroke at the picked ground point: the layer bits of the
// Ground and Air boxes, painted in Block and Erase modes; nothing in View.
void costmapwnd_Paint(float px, float py);
// One dab of the brush at the cost cell under (px, py), setting (Block) or
// clearing (Erase) bits, with its undo record (kind 17: x, y, size, size,
// op, bits, then the rectangle's previous ground and air bits, two a cell
// in row order, in p7 .. p10).
void costmapwnd_PaintAtCursor(float px, float py, uint16_t bits);
// The undo of such a record: the rectangle's recorded bits are put back,
// then the derived bits are rebuilt. Records nothing.
void costmapwnd_UndoDab(const int32_t p[10]);
// The brush outline at the picked ground point, in Block and Erase modes;
// 1 when drawn.
int costmapwnd_DrawOverlay(float px, float py);
