// The cost-map tool's grid in its least form: 16-bit cells, one a world
// unit, 2 x width2 columns by 2 x height2 rows for a map of width x height
// cells (row stride 2 x width2, as the game's cost layers have it), and the
// undo of a brush dab. The tool window, its texture and its derived passes
// come with their module, which replaces this one in place. Main thread only.
#pragma once
#include <cstdint>

// CostCellFlags.
enum : uint16_t {
    COST_FOOTPRINT = 0x01,
    COST_STEEP = 0x02,
    COST_GROUND_BLOCKED = 0x04,
    COST_SHALLOW = 0x08,
    COST_AIR_BLOCKED = 0x10,
};
// The cells one undo record of a dab remembers (p7 .. p10, a bit a cell).
constexpr int COSTMAP_DAB_RECORD_CELLS = 128;

// A clear grid of w x h cells; the old one goes. 0 (reported) for a size
// outside 1..512 a side.
int costmapwnd_AllocCostMap(int w, int h);
void costmapwnd_FreeCostMap(void);
int costmapwnd_GetWidth(void);
int costmapwnd_GetHeight(void);
// Cell (x, y); 0 outside the grid.
uint16_t costmapwnd_GetCell(int x, int y);
// op 1 sets, op 0 clears the bits in columns x - w/2 .. x - w/2 + w - 1 and
// rows y - h/2 .. y - h/2 + h - 1, clipped to the grid; 0 when (x, y) lies
// outside it. kind is the object kind the display redraws (-1: the caller
// redraws).
int costmapwnd_SetCostBits(int kind, int x, int y, int w, int h, uint16_t bits, int op);
int costmapwnd_BlockGround(int x, int y);
int costmapwnd_BlockAir(int x, int y);
void costmapwnd_RefreshAll(void);
// Records the undo of a dab about to be applied with these arguments: each
// record keeps, a bit a cell, which cells held one flag before the dab, so
// its undo puts back exactly those (several records in one group for a
// large dab or several flags).
void costmapwnd_RecordDab(int x, int y, int w, int h, uint16_t bits, int op);
// The reversal of one such record (undo kind 17; p holds p1 .. p10).
void costmapwnd_ReverseDab(const int32_t p[10]);
// The cost brush at the picked point; counted until the brush lands.
void costmapwnd_Paint(float x, float y);
int costmapwnd_GetStrokes(void);
