// Region maps.
//
// A fill walks a component breadth first through one queue shared by all
// maps. Every cell is relabelled as it is queued, so it enters the queue at
// most once per fill: a queue of one entry per cell of the largest map can
// never overrun, whatever the shape of the open ground.
//
// Blocking a cell can only split its region when its blocked neighbours do
// not form one run around it; with 0, 1, 7 or 8 of them nothing is checked.
// Freeing a cell merges every region around it into the largest one.
#include "game/sim/regionmap.h"

#include <cstring>

#include "shared/core/error.h"
#include "shared/core/mem.h"
#include "shared/core/util.h"

namespace {

struct RegionMapData {
    int32_t* queue;
    int32_t queueCapacity;
    int32_t badFillReported;
};
RegionMapData rm;

// Neighbours in fill order: north (y - 1), north-east, east, south-east,
// south, south-west, west, north-west.
void NeighbourOffsets(const RegionMap* map, int32_t out[8]) {
    const int32_t w = map->width;
    const int32_t offsets[8] = {-w, -w + 1, 1, w + 1, w, w - 1, -1, -w - 1};
    memcpy(out, offsets, sizeof offsets);
}

int GrowQueue(int32_t cells) {
    if (cells <= rm.queueCapacity) return 1;
    int32_t* queue = (int32_t*)MEM_ALLOC((uint32_t)cells * sizeof(int32_t), 0, "RegionMap queue");
    if (!queue) return 0;
    if (rm.queue) MEM_FREE(rm.queue);
    rm.queue = queue;
    rm.queueCapacity = cells;
    return 1;
}

void Relabel(RegionMap* map, int32_t cell, int id) {
    map->counts[map->cells[cell]]--;
    map->cells[cell] = (uint8_t)id;
    map->counts[id]++;
}

bool InPointRange(const RegionMap* map, int x, int y) {
    if (x >= 1 && x <= map->width - 2 && y >= 1 && y <= map->height - 2) return true;
    REPORT_CAPTION(ERROR_LEVEL_WARNING, "regionmap", "Point: %i, %i", x, y);
    return false;
}

// Eight cells at a time. Bytes are only tested and set, never ordered, so the
// host's byte order does not matter except where a flag's place in memory is
// asked for.
constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
constexpr uint64_t kHigh = 0x8080808080808080ULL;
constexpr uint64_t kOnes = 0x0101010101010101ULL;

uint64_t Load8(const uint8_t* p) {
    uint64_t v;
    memcpy(&v, p, sizeof v);
    return v;
}

void Store8(uint8_t* p, uint64_t v) { memcpy(p, &v, sizeof v); }

// 0x80 in each byte of v that is 0, 0 in every other byte (no carry ever
// crosses from one byte into the next).
uint64_t ZeroBytes(uint64_t v) { return ~(((v & kLow7) + kLow7) | v | kLow7); }

// The place in memory (0 first) of the first and of the last byte flagged
// 0x80 in a non-zero mask.
int FirstFlagged(uint64_t flags) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return __builtin_ctzll(flags) >> 3;
#else
    return __builtin_clzll(flags) >> 3;
#endif
}

int LastFlagged(uint64_t flags) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return (63 - __builtin_clzll(flags)) >> 3;
#else
    return (63 - __builtin_ctzll(flags)) >> 3;
#endif
}

// The ends of the unlabelled run through a cell, read a word at a time. The
// ring stops every run inside its row, and with rows of at least 8 cells a
// word read up to the ring (or back to it) stays inside the map.
int32_t RunFirst(const uint8_t* cells, int32_t at) {
    for (int32_t k = at - 8;; k -= 8) {
        const uint64_t taken = ~ZeroBytes(Load8(cells + k)) & kHigh;
        if (taken) return k + LastFlagged(taken) + 1;
    }
}

int32_t RunLast(const uint8_t* cells, int32_t at) {
    for (int32_t k = at + 1;; k += 8) {
        const uint64_t taken = ~ZeroBytes(Load8(cells + k)) & kHigh;
        if (taken) return k + FirstFlagged(taken) - 1;
    }
}

// A fill during a fresh labelling, where every open cell not yet reached is
// still unlabelled: a cell joins exactly when it is unlabelled, and the
// counts change once at the end. The fill goes by runs of a row: a run is
// labelled whole, and the rows above and below it are searched once from one
// cell before its start to one after its end (the diagonal neighbours) for
// the unlabelled runs they hold, so a cell is read about three times instead
// of once for each of its eight neighbours. The labels are those
// regionmap_FillRegion gives (the same region, the same id); the cell is
// inside the ring, which is never open.
//
// The queue holds the runs still to look around, two words each. Two runs
// of a row are parted by at least one closed cell, so a map holds at most
// half its cells' count of runs, and each run is queued once: the queue of
// cellCount words always has room.
void FillFresh(RegionMap* map, int32_t cell, int id) {
    const int32_t w = map->width;
    const bool wide = w >= 8;
    uint8_t* cells = map->cells;
    int32_t* queue = rm.queue;
    int32_t top = 0, filled = 0;
    // Labels the open run through at and queues it; its last cell.
    auto run = [&](int32_t at) {
        int32_t first = at, last = at;
        if (wide) {
            first = RunFirst(cells, at);
            last = RunLast(cells, at);
        } else {
            while (cells[first - 1] == REGIONMAP_FREE) first--;
            while (cells[last + 1] == REGIONMAP_FREE) last++;
        }
        memset(cells + first, id, (size_t)(last - first + 1));
        filled += last - first + 1;
        queue[top++] = first;
        queue[top++] = last;
        return last;
    };
    run(cell);
    while (top > 0) {
        const int32_t last = queue[--top], first = queue[--top];
        for (int32_t row = -w; row <= w; row += 2 * w)  // the row above, then the row below
            for (int32_t k = first - 1 + row, end = last + 1 + row; k <= end;) {
                const void* open = memchr(cells + k, REGIONMAP_FREE, (size_t)(end - k + 1));
                if (!open) break;
                k = run((int32_t)((const uint8_t*)open - cells)) + 1;
            }
    }
    map->counts[REGIONMAP_FREE] -= filled;
    map->counts[id] += filled;
}

}  // namespace

int regionmap_Init(RegionMap* map, int width, int height) {
    if (map->inUse) regionmap_Free(map);
    memset(map, 0, sizeof *map);
    int xShift = util_FindShiftSize32((uint32_t)width), yShift = util_FindShiftSize32((uint32_t)height);
    if (width <= 0 || height <= 0 || (1 << xShift) != width || (1 << yShift) != height) return 0;
    int32_t cells = width * height;
    map->cells = (uint8_t*)MEM_ALLOC((uint32_t)cells, MEMA_ZERO, "RegionMap");
    if (!map->cells || !GrowQueue(cells)) {
        if (map->cells) MEM_FREE(map->cells);
        memset(map, 0, sizeof *map);
        return 0;
    }
    map->inUse = 1;
    map->xShift = xShift;
    map->yShift = yShift;
    map->width = width;
    map->height = height;
    map->cellCount = cells;
    regionmap_Rebuild(map, nullptr);
    return 1;
}

int regionmap_Free(RegionMap* map) {
    if (map->inUse && map->cells) MEM_FREE(map->cells);
    memset(map, 0, sizeof *map);
    return 0;
}

int regionmap_StartUp(void) { return 1; }

void regionmap_Shutdown(void) {
    if (rm.queue) MEM_FREE(rm.queue);
    rm = RegionMapData{};
}

/*
==============
Labelling
==============
*/
void regionmap_Rebuild(RegionMap* map, const uint8_t* costLayer) {
    if (!map || !map->inUse) return;
    const int32_t w = map->width, h = map->height;
    memset(map->counts, 0, sizeof map->counts);
    // The ring is always blocked; inside it a cell is blocked where the layer
    // is. Rows are written whole: a map is labelled at every load, twice.
    memset(map->cells, REGIONMAP_BLOCKED, (size_t)map->cellCount);
    const int32_t inner = w > 2 && h > 2 ? (w - 2) * (h - 2) : 0;
    int32_t open = 0;
    if (inner && !costLayer) {
        // No layer: the inside is one open rectangle, the first region, as a
        // fill from its first cell would label it.
        for (int32_t y = 1; y < h - 1; y++) memset(map->cells + ((size_t)y << map->xShift) + 1, 1, (size_t)w - 2);
        map->counts[1] = inner;
        map->counts[REGIONMAP_BLOCKED] = map->cellCount - inner;
        return;
    }
    if (w >= 8 && h > 2) {
        // The inner rows as one stretch, eight cells a word (rows of 8 cells
        // or more make it a multiple of 8), then their ends put back into the
        // ring.
        int32_t blocked = 0;
        for (int32_t k = w; k < map->cellCount - w; k += 8) {
            const uint64_t ones = ZeroBytes(~Load8(costLayer + k)) >> 7;  // 1 in each byte of cost 255
            Store8(map->cells + k, ones * 0xFF);
            blocked += (int32_t)((ones * kOnes) >> 56);
        }
        for (int32_t y = 1; y < h - 1; y++) {
            uint8_t* row = map->cells + ((size_t)y << map->xShift);
            blocked += (row[0] == REGIONMAP_FREE) + (row[w - 1] == REGIONMAP_FREE);
            row[0] = row[w - 1] = REGIONMAP_BLOCKED;
        }
        open = (h - 2) * w - blocked;
    } else {
        for (int32_t y = 1; y < h - 1; y++) {
            const int32_t row = y << map->xShift;
            for (int32_t x = 1; x < w - 1; x++)
                if (costLayer[row + x] != 255) {
                    map->cells[row + x] = REGIONMAP_FREE;
                    open++;
                }
        }
    }
    map->counts[REGIONMAP_FREE] = open;
    map->counts[REGIONMAP_BLOCKED] = map->cellCount - open;
    // Each unlabelled cell left, in reading order, starts a region (the ring
    // is never unlabelled, so the inner rows are searched as one stretch).
    for (int32_t k = w + 1, end = map->cellCount - w; map->counts[REGIONMAP_FREE] > 0 && k < end; k++) {
        const void* next = memchr(map->cells + k, REGIONMAP_FREE, (size_t)(end - k));
        if (!next) break;
        k = (int32_t)((const uint8_t*)next - map->cells);
        // No id left (reported) labels nothing, as a fill with id 0 would.
        int id = regionmap_GetNextRegion(map);
        if (id != REGIONMAP_FREE) FillFresh(map, k, id);
    }
}

int regionmap_GetRegion(const RegionMap* map, int x, int y) {
    if (!map || !map->inUse) return 0;
    if (x < 0 || x >= map->width || y < 0 || y >= map->height) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "regionmap_GetRegion", "Location %i (%i), %i (%i) is out of range", x,
                       map->width, y, map->height);
        return 0;
    }
    return map->cells[(y << map->xShift) + x];
}

int regionmap_GetNextRegion(RegionMap* map) {
    for (int pass = 0; pass < 2; pass++) {
        for (int id = 1; id <= REGIONMAP_MAX_REGIONS; id++)
            if (map->counts[id] == 0) return id;
        if (pass == 0) regionmap_Compact(map);
    }
    REPORT_CAPTION(ERROR_LEVEL_ERROR, "regionmap_GetNextRegion",
                   "Region Map: Catastrophic Failure compacting regionmap");
    return 0;
}

int regionmap_FillRegion(RegionMap* map, int32_t cell, int id) {
    if (cell < map->width + 1 || cell > map->cellCount - map->width - 2) {
        if (!rm.badFillReported)
            REPORT_CAPTION(ERROR_LEVEL_WARNING, "regionmap_FillRegion()",
                           "Bad ptr: %08X (map: %08X - %08X, mapsize: %i)", (unsigned)cell, 0u,
                           (unsigned)map->cellCount, map->cellCount);
        rm.badFillReported = 1;
        return 0;
    }
    if (map->cells[cell] == REGIONMAP_BLOCKED || map->cells[cell] == id) return 0;
    int32_t offsets[8];
    NeighbourOffsets(map, offsets);
    int32_t head = 0, tail = 0, most = 1;
    Relabel(map, cell, id);
    rm.queue[tail++] = cell;
    while (head < tail) {
        int32_t at = rm.queue[head++];
        for (int32_t offset : offsets) {
            int32_t n = at + offset;
            uint8_t label = map->cells[n];
            if (label == REGIONMAP_BLOCKED || label == id) continue;
            Relabel(map, n, id);
            rm.queue[tail++] = n;
        }
        if (tail - head > most) most = tail - head;
    }
    return most;
}

/*
==============
Single cells
==============
*/
void regionmap_SetPoint(RegionMap* map, int x, int y) {
    if (!InPointRange(map, x, y)) return;
    int32_t cell = (y << map->xShift) + x;
    if (map->cells[cell] == REGIONMAP_BLOCKED) return;
    Relabel(map, cell, REGIONMAP_BLOCKED);
    int32_t offsets[8];
    NeighbourOffsets(map, offsets);
    int blocked = 0;
    for (int32_t offset : offsets) blocked += map->cells[cell + offset] == REGIONMAP_BLOCKED;
    if (blocked <= 1 || blocked >= 7) return;
    for (int32_t offset : offsets)
        if (map->cells[cell + offset] != REGIONMAP_BLOCKED) Relabel(map, cell + offset, REGIONMAP_FREE);
    // The first fill reaches every neighbour still joined to it; each cut-off
    // part gets an id of its own.
    for (int32_t offset : offsets)
        if (map->cells[cell + offset] == REGIONMAP_FREE)
            regionmap_FillRegion(map, cell + offset, regionmap_GetNextRegion(map));
}

void regionmap_ClearPoint(RegionMap* map, int x, int y) {
    if (!InPointRange(map, x, y)) return;
    int32_t cell = (y << map->xShift) + x;
    int32_t offsets[8];
    NeighbourOffsets(map, offsets);
    int chosen = 0;
    for (int32_t offset : offsets) {
        int label = map->cells[cell + offset];
        if (label == REGIONMAP_FREE || label == REGIONMAP_BLOCKED) continue;
        if (chosen == 0 || map->counts[label] > map->counts[chosen]) chosen = label;
    }
    Relabel(map, cell, REGIONMAP_FREE);
    regionmap_FillRegion(map, cell, chosen ? chosen : regionmap_GetNextRegion(map));
}

void regionmap_SetRect(RegionMap* map, const RegionRect* rect) {
    if (!map || !map->inUse) return;
    for (int y = rect->lowY; y < rect->highY; y++)
        for (int x = rect->lowX; x < rect->highX; x++) regionmap_SetPoint(map, x, y);
}

void regionmap_ClearRect(RegionMap* map, const RegionRect* rect) {
    if (!map || !map->inUse) return;
    for (int y = rect->lowY; y < rect->highY; y++)
        for (int x = rect->lowX; x < rect->highX; x++) regionmap_ClearPoint(map, x, y);
}

// Frees ids when all 254 are taken: the smallest region takes in every region
// no larger than the next smallest. Merged regions only share a label.
void regionmap_Compact(RegionMap* map) {
    int s = 1;
    for (int id = 2; id <= REGIONMAP_MAX_REGIONS; id++)
        if (map->counts[id] < map->counts[s]) s = id;
    if (map->counts[s] == 0) return;
    int32_t m = INT32_MAX;
    for (int id = 1; id <= REGIONMAP_MAX_REGIONS; id++)
        if (id != s && map->counts[id] < m) m = map->counts[id];
    bool merge[256] = {};
    for (int id = 1; id <= REGIONMAP_MAX_REGIONS; id++) merge[id] = id != s && map->counts[id] <= m;
    for (int32_t k = 0; k < map->cellCount; k++)
        if (merge[map->cells[k]]) Relabel(map, k, s);
}
