// The path search.
//
// Each cell has its search state in three flat arrays indexed by cell (g, a
// state byte, heap position), and the open list is a binary heap
// preallocated to the cell count, so a search allocates nothing. The arrays
// are kept apart because the neighbour scan reads only the state byte and g,
// and those two stay in the cache on grids where whole records would not.
// A node's f is not stored: it is g plus the heuristic of its side, which is
// cheaper to compute than to fetch, and a node's parent is the direction it
// was reached in, kept in the state byte (an origin has none). Each heap
// entry carries its node's f beside the cell, so sifting reads the heap
// alone; a node knows its heap position so that the copy follows when its f
// changes. The search ends at the first neighbour that is open on the other
// side (with a look at the remaining directions for a cheaper meeting node),
// which is not always the cheapest path but is found fast on open ground.
//
// An open node whose g is lowered keeps its place in the heap: the order of
// expansion that follows is part of what every machine must repeat, so it is
// not "repaired" here, and the heap is sifted exactly as it always was.
//
// Before a search only the state bytes of the nodes the last one touched are
// cleared: the other arrays are read only for nodes whose state says they
// were set.
#include "game/sim/biastar.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/core/mem.h"
#include "shared/core/util.h"

namespace {

// An open list entry is one word: the node's f in the high half (never
// negative) and its cell in the low half. The list orders by f alone, equal
// fs keeping their places, so a comparison of two entries looks at the high
// halves, or masks the cell off one side: a < (b & kFMask) holds exactly
// when a's f is below b's.
using OpenEntry = uint64_t;
constexpr uint64_t kFMask = 0xffffffff00000000ULL;
constexpr OpenEntry kOpenSentinel = (uint64_t)INT32_MAX << 32;  // an f no entry beats
OpenEntry Entry(int32_t f, int32_t cell) { return (uint64_t)(uint32_t)f << 32 | (uint32_t)cell; }
uint32_t EntryF(OpenEntry e) { return (uint32_t)(e >> 32); }
uint32_t EntryCell(OpenEntry e) { return (uint32_t)e; }
// State byte: open, closed, touched (to be cleared after the search), the
// side (set: reached from the goal), and in the top bits the direction from
// the parent.
constexpr uint8_t kOpen = 1, kClosed = 2, kTouched = 4, kGoalSide = 8;
constexpr int kDirShift = 4;

struct BiastarData {
    int32_t initialised;
    int32_t width, height, cellCount, shift;
    const uint8_t* costs;
    const uint8_t* regions;
    int32_t impassable, threshold, baseCost;
    int32_t stepCost[256];  // 181 x c
    int32_t* g;
    uint8_t* state;
    int32_t origin[2];  // the start and goal cells of the search under way
    int32_t offset[8];  // cell index steps of the eight directions
    int32_t* heapPos;   // where the node sits in the open list while open
    OpenEntry* open;    // 1-based heap
    int32_t openNext;
    int32_t* touched;  // cells whose nodes the search wrote
    int32_t touchedCount;
    int32_t sideOpen[2];
    int32_t persistent, temporary, pointsPerBlock, preallocated;
    uint8_t* blocks;
    BiastarPath* slots;
};
BiastarData bs;

const int kDx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
const int kDy[8] = {1, 1, 0, -1, -1, -1, 0, 1};

bool Inside(int x, int y) { return x >= 0 && y >= 0 && x < bs.width && y < bs.height; }
int32_t Cell(int x, int y) { return (y << bs.shift) + x; }
int CellX(int32_t cell) { return cell & (bs.width - 1); }
int CellY(int32_t cell) { return cell >> bs.shift; }
bool Passable(int32_t cell) { return bs.costs[cell] < bs.impassable; }

void FreeNodes(void) {
    void** blocks[] = {(void**)&bs.g, (void**)&bs.state, (void**)&bs.heapPos, (void**)&bs.open, (void**)&bs.touched};
    for (void** block : blocks) {
        if (*block) MEM_FREE(*block);
        *block = nullptr;
    }
}

}  // namespace

int biastar_AllocNodes(int width, int height) {
    FreeNodes();
    uint32_t cells = (uint32_t)width * (uint32_t)height;
    if (cells == 0) return 1;
    // Cells are numbered y << shift | x, so a side that is not a power of two
    // would give two cells one number: such a grid is not searched.
    if (width & (width - 1)) {
        REPORT_CAPTION(ERROR_LEVEL_ERROR, "biastar Init", "Grid width %i is not a power of 2", width);
        return 0;
    }
    bs.state = (uint8_t*)MEM_ALLOC(cells, MEMA_ZERO, "biastarNodes");
    bs.g = (int32_t*)MEM_ALLOC(cells * sizeof(int32_t), 0, "biastarNodes");
    bs.heapPos = (int32_t*)MEM_ALLOC(cells * sizeof(int32_t), 0, "biastarNodes");
    if (!bs.state || !bs.g || !bs.heapPos) {
        FreeNodes();
        REPORT_CAPTION(ERROR_LEVEL_ERROR, "biastar Init", "Cannot allocated Nodes List");
        return 0;
    }
    // Twice the heap's size: every slot past the last entry, up to the
    // children of the last, holds an f no entry beats (see Reset and the pop).
    bs.open = (OpenEntry*)MEM_ALLOC((2 * cells + 2) * sizeof(OpenEntry), 0, "Open List");
    bs.touched = (int32_t*)MEM_ALLOC(cells * sizeof(int32_t), 0, "Open List");
    if (!bs.open || !bs.touched) {
        FreeNodes();
        REPORT_CAPTION(ERROR_LEVEL_ERROR, "biastar Init", "Cannot allocate Open List");
        return 0;
    }
    // Filled by doubling: each copy takes what is already filled.
    const uint32_t entries = 2 * cells + 2;
    bs.open[0] = kOpenSentinel;
    for (uint32_t filled = 1; filled < entries; filled *= 2)
        memcpy(bs.open + filled, bs.open, (filled < entries - filled ? filled : entries - filled) * sizeof(OpenEntry));
    return 1;
}

namespace {

/*
==============
Search state
==============
*/
// The open list is emptied when a search ends; the nodes it touched keep
// their state until the next search starts, so that the debug dump can show
// them.
void ClearOpen(void) {
    for (int32_t i = 1; i < bs.openNext; i++) bs.open[i] = kOpenSentinel;
    bs.openNext = 1;
    bs.sideOpen[0] = bs.sideOpen[1] = 0;
}

void Reset(void) {
    for (int32_t i = 0; i < bs.touchedCount; i++) bs.state[bs.touched[i]] = 0;
    bs.touchedCount = 0;
    ClearOpen();
}

/*
==============
Relocation
==============
*/
// The square spiral around (x, y): ring k takes k steps in y, then k in x,
// -1 a step on odd rings and +1 on even ones. The first cell inside the grid
// that passes the test. Of each leg only the steps inside the grid are
// looked at, in the leg's order: a leg along a column or row outside the
// grid is passed over whole.
template <typename Test>
bool Spiral(int* x, int* y, Test test) {
    int cx = *x, cy = *y;
    for (int k = 1; k < 2 * bs.width; k++) {
        const int step = (k & 1) ? -1 : 1;
        for (int axis = 0; axis < 2; axis++) {
            int& moving = axis == 0 ? cy : cx;
            const int fixed = axis == 0 ? cx : cy;
            const int fixedSide = axis == 0 ? bs.width : bs.height, movingSide = axis == 0 ? bs.height : bs.width;
            if (fixed >= 0 && fixed < fixedSide) {
                // Step i reaches moving + step * i; the steps 1..k that stay
                // inside 0..movingSide - 1.
                const int lo = step > 0 ? -moving : moving - (movingSide - 1);
                const int hi = step > 0 ? movingSide - 1 - moving : moving;
                for (int i = lo > 1 ? lo : 1, last = hi < k ? hi : k; i <= last; i++) {
                    const int m = moving + step * i;
                    if (test(axis == 0 ? Cell(cx, m) : Cell(m, cy))) {
                        moving = m;
                        *x = cx;
                        *y = cy;
                        return true;
                    }
                }
            }
            moving += step * k;
        }
    }
    return false;
}

// The cell a node was reached from; -1 at an origin.
int32_t Parent(int32_t cell) {
    if (cell == bs.origin[0] || cell == bs.origin[1]) return -1;
    return cell - bs.offset[bs.state[cell] >> kDirShift];
}

int32_t ChainLength(int32_t cell) {
    int32_t n = 0;
    for (int32_t c = cell; c >= 0; c = Parent(c)) n++;
    return n;
}

BiastarPath* BuildPath(int32_t current, int32_t meeting, float cost, int slot) {
    int32_t a = ChainLength(current), b = ChainLength(meeting);
    BiastarPath* path = biastar_AllocPath(a + b, slot);
    if (!path) return nullptr;
    // The start side's chain is written reversed, the goal side's in order.
    bool startSide = !(bs.state[current] & kGoalSide);
    int32_t fromStart = startSide ? current : meeting;
    int32_t toGoal = startSide ? meeting : current;
    int32_t startLength = startSide ? a : b;
    int32_t i = startLength - 1;
    for (int32_t c = fromStart; c >= 0; c = Parent(c), i--) path->points[i] = {CellX(c), CellY(c)};
    i = startLength;
    for (int32_t c = toGoal; c >= 0; c = Parent(c), i++) path->points[i] = {CellX(c), CellY(c)};
    path->cost = cost;
    return path;
}

}  // namespace

/*
==============
Module
==============
*/
int biastar_Init(int impassable, int threshold, int baseCost, int persistentSlots, int temporarySlots,
                 int pointsPerBlock) {
    biastar_Shutdown();
    bs.impassable = impassable;
    bs.threshold = threshold;
    bs.baseCost = baseCost;
    for (int c = 0; c < 256; c++) bs.stepCost[c] = BIASTAR_DIAGONAL_FACTOR * c;
    bs.openNext = 1;
    bs.initialised = 1;
    if (persistentSlots <= 0) return 0;
    uint32_t blocks = (uint32_t)(persistentSlots + (temporarySlots > 0 ? temporarySlots : 0));
    bs.blocks =
        (uint8_t*)MEM_ALLOC(blocks * (uint32_t)pointsPerBlock * sizeof(BiastarPoint), MEMA_ZERO, "Biastar Paths");
    bs.slots = (BiastarPath*)MEM_ALLOC(blocks * sizeof(BiastarPath), MEMA_ZERO, "Biastar Paths");
    if (!bs.blocks || !bs.slots) {
        REPORT_CAPTION(ERROR_LEVEL_ERROR, "biastar_Init", "Unable to allocate memory for the global path data");
        return 0;
    }
    for (uint32_t i = 0; i < blocks; i++)
        bs.slots[i].points = (BiastarPoint*)(bs.blocks + i * (uint32_t)pointsPerBlock * sizeof(BiastarPoint));
    bs.persistent = persistentSlots;
    bs.temporary = temporarySlots > 0 ? temporarySlots : 0;
    bs.pointsPerBlock = pointsPerBlock;
    bs.preallocated = 1;
    return 1;
}

int biastar_StartUp(void) { return biastar_Init(BIASTAR_IMPASSABLE, 254, 640, 512, 2, 512); }

void biastar_Shutdown(void) {
    FreeNodes();
    if (bs.blocks) MEM_FREE(bs.blocks);
    if (bs.slots) MEM_FREE(bs.slots);
    bs = BiastarData{};
}

const uint8_t* biastar_SetGrid(const uint8_t* costLayer, const uint8_t* regionGrid, int width, int height) {
    const uint8_t* previous = bs.costs;
    bs.costs = costLayer;
    bs.regions = regionGrid;
    if (width != bs.width || height != bs.height) {
        bs.width = width;
        bs.height = height;
        bs.cellCount = width * height;
        bs.shift = width > 0 ? util_FindShiftSize16((uint16_t)width) : 0;
        for (int d = 0; d < 8; d++) bs.offset[d] = kDy[d] * width + kDx[d];
        bs.touchedCount = 0;
        biastar_AllocNodes(width, height);
    }
    return previous;
}

const uint8_t* biastar_GetGrid(void) { return bs.costs; }
const uint8_t* biastar_GetRegionGrid(void) { return bs.regions; }
int biastar_GetOpenCount(void) { return bs.openNext - 1; }

// One node of the last search as the debug file shows it: its cell number
// stands for its address, and an origin's parent is written as -1.
static void DumpNode(int file, int32_t cell) {
    const int side = bs.state[cell] & kGoalSide ? 1 : 0;
    const int32_t aim = bs.origin[side ? 0 : 1];
    const int32_t h =
        BIASTAR_HEURISTIC_STEP * (std::abs(CellX(aim) - CellX(cell)) + std::abs(CellY(aim) - CellY(cell)));
    file_Printf(file, "\t%08x: (%i,%i) f=%i, g=%i, h=%i -> %08X\n", (unsigned)cell, CellX(cell), CellY(cell),
                bs.g[cell] + h, bs.g[cell], h, (unsigned)Parent(cell));
}

void biastar_DumpDebug(void) {
    if (!bs.state) return;
    int file = file_Open("biastardebug.txt", FILE_APPEND_TEXT);
    if (!file) return;
    file_Printf(file, "Data List:\n");
    for (int32_t i = 0; i < bs.touchedCount; i++) DumpNode(file, bs.touched[i]);
    file_Printf(file, "Open List:\n");
    for (int32_t i = 1; i < bs.openNext; i++) DumpNode(file, (int32_t)EntryCell(bs.open[i]));
    file_Close(file);
}

int32_t biastar_StepCost(int fromCost, int toCost, bool diagonal) {
    if (diagonal) return bs.stepCost[fromCost & 255] + bs.stepCost[toCost & 255];
    return (fromCost + toCost) * BIASTAR_STRAIGHT_FACTOR;
}

/*
==============
Search
==============
*/
BiastarPath* biastar_FindPath(const BiastarPoint* start, BiastarPoint* goal, float* cost, int flags, int slot) {
    *cost = 0.0f;
    bs.sideOpen[0] = bs.sideOpen[1] = 0;
    if (!bs.costs || !bs.state || !Inside(start->x, start->y)) return nullptr;
    int gx = goal->x < 0 ? 0 : (goal->x >= bs.width ? bs.width - 1 : goal->x);
    int gy = goal->y < 0 ? 0 : (goal->y >= bs.height ? bs.height - 1 : goal->y);
    goal->x = gx;
    goal->y = gy;
    if (start->x == gx && start->y == gy) return nullptr;
    const int32_t startCell = Cell(start->x, start->y);
    if (bs.regions && bs.regions[Cell(gx, gy)] != bs.regions[startCell]) {
        uint8_t want = bs.regions[startCell];
        if (!Spiral(&gx, &gy, [want](int32_t c) { return bs.regions[c] == want; })) return nullptr;
    }
    if (!Passable(Cell(gx, gy)) && !Spiral(&gx, &gy, [](int32_t c) { return Passable(c); })) return nullptr;
    goal->x = gx;
    goal->y = gy;
    if (start->x == gx && start->y == gy) return nullptr;
    const int32_t goalCell = Cell(gx, gy);

    Reset();
    // The start side aims at the goal and the goal side at the start.
    const int32_t aimX[2] = {gx, start->x}, aimY[2] = {gy, start->y};
    const int32_t mask = bs.width - 1, shift = bs.shift;
    auto heuristic = [&](int32_t cell, int side) {
        return BIASTAR_HEURISTIC_STEP * (std::abs(aimX[side] - (cell & mask)) + std::abs(aimY[side] - (cell >> shift)));
    };
    auto fOf = [&](int32_t cell) {
        int side = bs.state[cell] & kGoalSide ? 1 : 0;
        return bs.g[cell] + heuristic(cell, side);
    };
    int32_t* const gs = bs.g;
    uint8_t* const state = bs.state;
    const uint8_t* const costs = bs.costs;
    const int32_t impassable = bs.impassable;
    auto origin = [&](int32_t cell, uint8_t side) {
        state[cell] = (uint8_t)(kTouched | side);
        gs[cell] = 0;
        bs.touched[bs.touchedCount++] = cell;
    };
    origin(startCell, 0);
    origin(goalCell, kGoalSide);
    bs.origin[0] = startCell;
    bs.origin[1] = goalCell;

    // The loop works on local copies of the search's pointers and counters:
    // its byte stores into the state array could otherwise alias them and
    // force every one to be read again after each store.
    const int32_t* const offset = bs.offset;
    OpenEntry* const open = bs.open;
    int32_t* const heapPos = bs.heapPos;
    int32_t* const touched = bs.touched;
    const int32_t capacity = bs.cellCount, width = bs.width, height = bs.height;
    int32_t openNext = bs.openNext, touchedCount = bs.touchedCount;
    int32_t sideOpen[2] = {bs.sideOpen[0], bs.sideOpen[1]};
    auto push = [&](int32_t cell, int32_t f, int side) {
        if (openNext > capacity) {
            REPORT_CAPTION(ERROR_LEVEL_ERROR, "Priority Queue", "No space in pqueue");
            return;
        }
        int32_t i = openNext++;
        const OpenEntry entry = Entry(f, cell);
        // A parent moves down while its f is above f: above entry with every
        // cell bit set.
        const OpenEntry above = entry | ~kFMask;
        while (i > 1 && open[i / 2] > above) {
            const OpenEntry parent = open[i / 2];
            open[i] = parent;
            heapPos[EntryCell(parent)] = i;
            i /= 2;
        }
        open[i] = entry;
        heapPos[cell] = i;
        state[cell] |= kOpen;
        sideOpen[side]++;
    };
    // The slots past the last entry hold an f no entry beats, so that the
    // sift needs no bounds checks: a lone left child still wins, and a node
    // without children stops the sift as the last entry is never above them.
    // The sift itself is the textbook one, step for step.
    auto pop = [&]() {
        const int32_t top = (int32_t)EntryCell(open[1]);
        const int32_t next = --openNext;
        const OpenEntry last = open[next];
        const OpenEntry lastF = last & kFMask;
        open[next] = kOpenSentinel;
        // Positions are pointer-sized so that no step widens them.
        intptr_t i = 1;
        for (;;) {
            intptr_t child = 2 * i;
            child += EntryF(open[child + 1]) < EntryF(open[child]) ? 1 : 0;
            const OpenEntry up = open[child];
            if (up >= lastF) break;
            open[i] = up;
            heapPos[EntryCell(up)] = (int32_t)i;
            i = child;
        }
        if (next > 1) {
            open[i] = last;
            heapPos[EntryCell(last)] = (int32_t)i;
        }
        return top;
    };
    auto finish = [&]() {
        bs.openNext = openNext;
        bs.touchedCount = touchedCount;
        bs.sideOpen[0] = sideOpen[0];
        bs.sideOpen[1] = sideOpen[1];
    };
    push(startCell, heuristic(startCell, 0), 0);
    push(goalCell, heuristic(goalCell, 1), 1);

    while (openNext > 1) {
        if (sideOpen[0] == 0 || sideOpen[1] == 0) break;
        const int32_t current = pop();
        const uint8_t curSide = state[current] & kGoalSide;
        const int side = curSide ? 1 : 0;
        sideOpen[side]--;
        state[current] &= (uint8_t)~kOpen;
        const int cx = current & mask, cy = current >> shift;
        const int32_t curG = gs[current];
        const int32_t curCost = costs[current];
        int32_t met = -1;
        // The state bits of a node open on the other side.
        const uint8_t otherOpen = (uint8_t)(kOpen | (curSide ^ kGoalSide));
        // One neighbour: the other side met (its direction), or a relaxation.
        auto visit = [&](int d, int32_t nCost, uint8_t ns) __attribute__((always_inline)) {
            const int32_t nc = current + offset[d];
            if (nCost >= impassable) return false;
            if ((ns & (kOpen | kGoalSide)) == otherOpen) {
                met = d;
                return true;
            }
            // Diagonal steps cost 181 x each cell's cost, straight ones 128 x.
            const int32_t tentative =
                curG + (curCost + nCost) * ((d & 1) ? BIASTAR_DIAGONAL_FACTOR : BIASTAR_STRAIGHT_FACTOR);
            if (!(ns & (kOpen | kClosed)) || tentative < gs[nc]) {
                if (!(ns & kTouched)) touched[touchedCount++] = nc;
                gs[nc] = tentative;
                state[nc] = (uint8_t)((ns & kOpen) | kTouched | curSide | (d << kDirShift));
                const int32_t f = tentative + heuristic(nc, side);
                if (ns & kOpen)
                    open[heapPos[nc]] = Entry(f, nc);
                else
                    push(nc, f, side);
            }
            return false;
        };
        // Inside the border all eight neighbours exist and need no test, and
        // their costs and states are read together before any is looked at:
        // a visit writes only its own neighbour's state, so the early reads
        // see what the visits in turn would. Both loops are unrolled: in each
        // copy the direction is a constant, and so are its step factor and
        // parent bits.
        if (cx > 0 && cy > 0 && cx < width - 1 && cy < height - 1) {
            int32_t nCosts[8];
            uint8_t nStates[8];
#pragma GCC unroll 8
            for (int d = 0; d < 8; d++) {
                nCosts[d] = costs[current + offset[d]];
                nStates[d] = state[current + offset[d]];
            }
#pragma GCC unroll 8
            for (int d = 0; d < 8; d++)
                if (visit(d, nCosts[d], nStates[d])) break;
        } else {
            for (int d = 0; d < 8; d++)
                if (Inside(cx + kDx[d], cy + kDy[d]) &&
                    visit(d, costs[current + offset[d]], state[current + offset[d]]))
                    break;
        }
        if (met >= 0) {
            int32_t meeting = current + offset[met];
            for (int e = met + 1; e < 8; e++) {
                int mx = cx + kDx[e], my = cy + kDy[e];
                if (!Inside(mx, my)) continue;
                int32_t mc = Cell(mx, my);
                if (Passable(mc) && (state[mc] & kOpen) && (state[mc] & kGoalSide) != curSide && gs[mc] < gs[meeting])
                    meeting = mc;
            }
            finish();
            *cost = (float)((fOf(current) + fOf(meeting)) / 256);
            BiastarPath* path = nullptr;
            if (flags & BIASTAR_WANT_PATH) path = BuildPath(current, meeting, *cost, slot);
            ClearOpen();
            return path;
        }
        state[current] |= kClosed;
    }
    finish();
    ClearOpen();
    return nullptr;
}

/*
==============
Path records
==============
*/
BiastarPath* biastar_AllocPath(int count, int slot) {
    int index = slot >= 0 ? slot : bs.persistent - slot - 1;
    if (bs.preallocated && (slot >= bs.persistent || index < 0 || index >= bs.persistent + bs.temporary)) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "biastar_AllocPath", "Index out of range");
        return nullptr;
    }
    if (bs.preallocated && count <= bs.pointsPerBlock) {
        BiastarPath* path = &bs.slots[index];
        if (path->count != 0) REPORT_CAPTION(ERROR_LEVEL_WARNING, "biastar_AllocPath", "Path has not been freed!");
        path->count = count;
        path->cost = 0.0f;
        path->heapBlock = 0;
        return path;
    }
    if (bs.preallocated)
        REPORT_CAPTION(ERROR_LEVEL_DEBUG, "biastar_AllocPath",
                       "Path is too long %i to fit in prealloced block of size %i, using malloc instead", count,
                       bs.pointsPerBlock);
    uint32_t bytes = (uint32_t)sizeof(BiastarPath) + (uint32_t)count * (uint32_t)sizeof(BiastarPoint);
    BiastarPath* path = (BiastarPath*)MEM_ALLOC(bytes, MEMA_ZERO, "PathStruct");
    if (!path) {
        REPORT_CAPTION(ERROR_LEVEL_ERROR, "Pathfinding", "Out of Memory");
        return nullptr;
    }
    path->count = count;
    path->heapBlock = 1;
    path->points = (BiastarPoint*)(path + 1);
    return path;
}

void biastar_FreePath(BiastarPath* path) {
    if (!path) return;
    if (path->heapBlock || !bs.preallocated) {
        MEM_FREE(path);
        return;
    }
    path->count = 0;
    path->cost = 0.0f;
    path->heapBlock = 0;
}
