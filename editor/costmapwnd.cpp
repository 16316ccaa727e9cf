// The cost-map tool's grid in its least form (see costmapwnd.h).
#include "editor/costmapwnd.h"

#include "editor/undo.h"
#include "shared/core/error.h"
#include "shared/core/mem.h"

namespace {
constexpr int kMaxSide = 512;
constexpr int kTileColumns = 16, kTileRows = 8;  // 128 cells: one record's mask
static_assert(kTileColumns * kTileRows == COSTMAP_DAB_RECORD_CELLS);

struct CostMapData {
    uint16_t* grid;
    uint16_t width, height;
};
CostMapData cm;

struct Rect {
    int x0, y0, x1, y1;  // inclusive; empty when x0 > x1 or y0 > y1
};

// The dab's rectangle, clipped to the grid.
Rect DabRect(int x, int y, int w, int h) {
    Rect r{x - w / 2, y - h / 2, x - w / 2 + w - 1, y - h / 2 + h - 1};
    if (r.x0 < 0) r.x0 = 0;
    if (r.y0 < 0) r.y0 = 0;
    if (r.x1 > cm.width - 1) r.x1 = cm.width - 1;
    if (r.y1 > cm.height - 1) r.y1 = cm.height - 1;
    return r;
}
}  // namespace

int costmapwnd_AllocCostMap(int w, int h) {
    if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "costmapwnd", "A cost grid of %d x %d cells", w, h);
        return 0;
    }
    costmapwnd_FreeCostMap();
    cm.grid = (uint16_t*)MEM_ALLOC((uint32_t)(w * h) * 2u, MEMA_ZERO, "costmap");
    if (!cm.grid) return 0;
    cm.width = (uint16_t)w;
    cm.height = (uint16_t)h;
    costmapwnd_RefreshAll();
    return 1;
}

void costmapwnd_FreeCostMap(void) {
    if (cm.grid) MEM_FREE(cm.grid);
    cm = CostMapData{};
}

int costmapwnd_GetWidth(void) { return cm.width; }
int costmapwnd_GetHeight(void) { return cm.height; }

uint16_t costmapwnd_GetCell(int x, int y) {
    if (!cm.grid || x < 0 || y < 0 || x >= cm.width || y >= cm.height) return 0;
    return cm.grid[y * cm.width + x];
}

int costmapwnd_SetCostBits(int kind, int x, int y, int w, int h, uint16_t bits, int op) {
    (void)kind;  // the least form has no texture to redraw
    if (!cm.grid || x < 0 || y < 0 || x >= cm.width || y >= cm.height) return 0;
    if (op != 0 && op != 1) return 1;
    Rect r = DabRect(x, y, w, h);
    for (int row = r.y0; row <= r.y1; row++)
        for (int column = r.x0; column <= r.x1; column++) {
            uint16_t& cell = cm.grid[row * cm.width + column];
            cell = op ? (uint16_t)(cell | bits) : (uint16_t)(cell & ~bits);
        }
    return 1;
}

int costmapwnd_BlockGround(int x, int y) { return costmapwnd_SetCostBits(-1, x, y, 1, 1, COST_GROUND_BLOCKED, 1); }
int costmapwnd_BlockAir(int x, int y) { return costmapwnd_SetCostBits(-1, x, y, 1, 1, COST_AIR_BLOCKED, 1); }
void costmapwnd_RefreshAll(void) {}

void costmapwnd_RecordDab(int x, int y, int w, int h, uint16_t bits, int op) {
    if (!cm.grid || x < 0 || y < 0 || x >= cm.width || y >= cm.height || (op != 0 && op != 1)) return;
    Rect r = DabRect(x, y, w, h);
    if (r.x0 > r.x1 || r.y0 > r.y1 || !bits) return;
    undo_BeginGroup();
    for (int flag = 1; flag <= 0x8000; flag <<= 1) {
        if (!(bits & flag)) continue;
        // Tiles of at most 128 cells, each named by the centre the dab's
        // rule gives back its rectangle from.
        for (int ty = r.y0; ty <= r.y1; ty += kTileRows)
            for (int tx = r.x0; tx <= r.x1; tx += kTileColumns) {
                int tw = r.x1 - tx + 1 < kTileColumns ? r.x1 - tx + 1 : kTileColumns;
                int th = r.y1 - ty + 1 < kTileRows ? r.y1 - ty + 1 : kTileRows;
                uint32_t mask[4] = {0, 0, 0, 0};
                for (int i = 0; i < tw * th; i++)
                    if (cm.grid[(ty + i / tw) * cm.width + tx + i % tw] & flag) mask[i / 32] |= 1u << (i % 32);
                undo_Push(UNDO_COST_DAB, tx + tw / 2, ty + th / 2, tw, th, op, flag, (int32_t)mask[0], (int32_t)mask[1],
                          (int32_t)mask[2], (int32_t)mask[3], "");
            }
    }
    undo_EndGroup();
}

void costmapwnd_ReverseDab(const int32_t p[10]) {
    int x = p[0], y = p[1], w = p[2], h = p[3];
    uint16_t bits = (uint16_t)p[5];
    if (!cm.grid || x < 0 || y < 0 || x >= cm.width || y >= cm.height || w < 1 || h < 1 ||
        w * h > COSTMAP_DAB_RECORD_CELLS)
        return;
    const int x0 = x - w / 2, y0 = y - h / 2;
    for (int i = 0; i < w * h; i++) {
        int column = x0 + i % w, row = y0 + i / w;
        if (column < 0 || row < 0 || column >= cm.width || row >= cm.height) continue;
        uint16_t& cell = cm.grid[row * cm.width + column];
        bool had = ((uint32_t)p[6 + i / 32] >> (i % 32)) & 1u;
        cell = had ? (uint16_t)(cell | bits) : (uint16_t)(cell & ~bits);
    }
    costmapwnd_RefreshAll();
}

namespace {
int costStrokes;
}
void costmapwnd_Paint(float, float) { costStrokes++; }
int costmapwnd_GetStrokes(void) { return costStrokes; }
