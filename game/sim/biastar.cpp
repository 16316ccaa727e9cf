// The path search.
//
// Nodes sit in a flat pool indexed by cell and the open list is a binary
// heap preallocated to the cell count, so a search allocates nothing. Both
// frontiers share the heap; a node knows its side. Each heap entry carries
// its node's f beside the cell, so sifting reads the heap alone rather than
// a node scattered somewhere in the pool; a node knows its heap position so
// that the copy follows when its f changes. The search ends at the
// first neighbour that is open on the other side (with a look at the
// remaining directions for a cheaper meeting node), which is not always the
// cheapest path but is found fast on open ground.
//
// An open node whose g is lowered keeps its place in the heap: the order of
// expansion that follows is part of what every machine must repeat, so it is
// not "repaired" here.
//
// After a search only the nodes it touched are cleared, which gives the same
// zero pool as clearing all of it at a fraction of the cost.
#include "game/sim/biastar.h"

#include <cstdlib>
#include <cstring>

#include "shared/core/error.h"
#include "shared/core/mem.h"
#include "shared/core/util.h"

namespace {

struct Node {
    int32_t g, f;
    int32_t parent;     // cell index + 1; 0 at an origin
    int32_t heapIndex;  // where the node sits in the open list while open
    uint16_t x, y;      // grids are at most 65,535 cells a side
    uint8_t state;      // bit 0 open, bit 1 closed
    uint8_t side;       // 0 from the start, 1 from the goal
};
struct OpenEntry {
    int32_t f;
    int32_t cell;
};
constexpr uint8_t kOpen = 1, kClosed = 2, kTouched = 4;  // touched: to be cleared after the search

struct BiastarData {
    int32_t initialised;
    int32_t width, height, cellCount, shift;
    const uint8_t* costs;
    const uint8_t* regions;
    int32_t impassable, threshold, baseCost;
    int32_t stepCost[256];  // 181 x c
    Node* nodes;
    OpenEntry* open;  // 1-based heap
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

int32_t Heuristic(int x0, int y0, int x1, int y1) {
    return BIASTAR_HEURISTIC_STEP * (std::abs(x1 - x0) + std::abs(y1 - y0));
}

bool Inside(int x, int y) { return x >= 0 && y >= 0 && x < bs.width && y < bs.height; }
int32_t Cell(int x, int y) { return (y << bs.shift) + x; }
bool Passable(int32_t cell) { return bs.costs[cell] < bs.impassable; }

void FreeNodes(void) {
    if (bs.nodes) MEM_FREE(bs.nodes);
    if (bs.open) MEM_FREE(bs.open);
    if (bs.touched) MEM_FREE(bs.touched);
    bs.nodes = nullptr;
    bs.open = nullptr;
    bs.touched = nullptr;
}

int AllocNodes(int width, int height) {
    FreeNodes();
    uint32_t cells = (uint32_t)width * (uint32_t)height;
    if (cells == 0) return 1;
    uint32_t poolBytes = (cells * (uint32_t)sizeof(Node) + 127u) & ~127u;
    bs.nodes = (Node*)MEM_ALLOC(poolBytes, MEMA_ZERO, "biastarNodes");
    if (!bs.nodes) {
        REPORT_CAPTION(ERROR_LEVEL_ERROR, "biastar Init", "Cannot allocated Nodes List");
        return 0;
    }
    bs.open = (OpenEntry*)MEM_ALLOC((cells + 1) * sizeof(OpenEntry), MEMA_ZERO, "Open List");
    bs.touched = (int32_t*)MEM_ALLOC(cells * sizeof(int32_t), 0, "Open List");
    if (!bs.open || !bs.touched) {
        FreeNodes();
        REPORT_CAPTION(ERROR_LEVEL_ERROR, "biastar Init", "Cannot allocate Open List");
        return 0;
    }
    return 1;
}

/*
==============
Open list
==============
*/
void Touch(int32_t cell) {
    Node& n = bs.nodes[cell];
    if (n.state & kTouched) return;
    n.state |= kTouched;
    bs.touched[bs.touchedCount++] = cell;
}

void Place(int32_t i, OpenEntry entry) {
    bs.open[i] = entry;
    bs.nodes[entry.cell].heapIndex = i;
}

void Push(int32_t cell) {
    if (bs.openNext > bs.cellCount) {
        REPORT_CAPTION(ERROR_LEVEL_ERROR, "Priority Queue", "No space in pqueue");
        return;
    }
    int32_t i = bs.openNext++;
    Node& n = bs.nodes[cell];
    int32_t f = n.f;
    while (i > 1 && bs.open[i / 2].f > f) {
        Place(i, bs.open[i / 2]);
        i /= 2;
    }
    Place(i, {f, cell});
    n.state |= kOpen;
    bs.sideOpen[n.side]++;
}

int32_t Pop(void) {
    int32_t top = bs.open[1].cell;
    OpenEntry last = bs.open[--bs.openNext];
    int32_t i = 1;
    for (;;) {
        int32_t child = 2 * i;
        if (child >= bs.openNext) break;
        if (child + 1 < bs.openNext && bs.open[child + 1].f < bs.open[child].f) child++;
        if (bs.open[child].f >= last.f) break;
        Place(i, bs.open[child]);
        i = child;
    }
    if (bs.openNext > 1) Place(i, last);
    return top;
}

// An open node's f changed: its heap entry's copy follows, the entry stays
// where it is.
void Reprice(const Node& n) { bs.open[n.heapIndex].f = n.f; }

void Reset(void) {
    for (int32_t i = 0; i < bs.touchedCount; i++) bs.nodes[bs.touched[i]] = Node{};
    bs.touchedCount = 0;
    bs.openNext = 1;
    bs.sideOpen[0] = bs.sideOpen[1] = 0;
}

/*
==============
Relocation
==============
*/
// The square spiral around (x, y): ring k takes k steps in y, then k in x,
// -1 a step on odd rings and +1 on even ones. The first cell inside the grid
// that passes the test.
template <typename Test>
bool Spiral(int* x, int* y, Test test) {
    int cx = *x, cy = *y;
    for (int k = 1; k < 2 * bs.width; k++) {
        int step = (k & 1) ? -1 : 1;
        for (int axis = 0; axis < 2; axis++)
            for (int i = 0; i < k; i++) {
                if (axis == 0)
                    cy += step;
                else
                    cx += step;
                if (Inside(cx, cy) && test(Cell(cx, cy))) {
                    *x = cx;
                    *y = cy;
                    return true;
                }
            }
    }
    return false;
}

int32_t ChainLength(int32_t cell) {
    int32_t n = 0;
    for (int32_t c = cell + 1; c; c = bs.nodes[c - 1].parent) n++;
    return n;
}

BiastarPath* BuildPath(int32_t current, int32_t meeting, float cost, int slot) {
    int32_t a = ChainLength(current), b = ChainLength(meeting);
    BiastarPath* path = biastar_AllocPath(a + b, slot);
    if (!path) return nullptr;
    // The start side's chain is written reversed, the goal side's in order.
    int32_t fromStart = bs.nodes[current].side == 0 ? current : meeting;
    int32_t toGoal = bs.nodes[current].side == 0 ? meeting : current;
    int32_t startLength = bs.nodes[current].side == 0 ? a : b;
    int32_t i = startLength - 1;
    for (int32_t c = fromStart + 1; c; c = bs.nodes[c - 1].parent, i--)
        path->points[i] = {bs.nodes[c - 1].x, bs.nodes[c - 1].y};
    i = startLength;
    for (int32_t c = toGoal + 1; c; c = bs.nodes[c - 1].parent, i++)
        path->points[i] = {bs.nodes[c - 1].x, bs.nodes[c - 1].y};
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
        bs.touchedCount = 0;
        AllocNodes(width, height);
    }
    return previous;
}

const uint8_t* biastar_GetGrid(void) { return bs.costs; }
const uint8_t* biastar_GetRegionGrid(void) { return bs.regions; }
int biastar_GetOpenCount(void) { return bs.openNext - 1; }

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
    if (!bs.costs || !bs.nodes || !Inside(start->x, start->y)) return nullptr;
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
    Node& s = bs.nodes[startCell];
    s = Node{0, Heuristic(start->x, start->y, gx, gy), 0, 0, (uint16_t)start->x, (uint16_t)start->y, 0, 0};
    Touch(startCell);
    Node& g = bs.nodes[goalCell];
    g = Node{0, Heuristic(gx, gy, start->x, start->y), 0, 0, (uint16_t)gx, (uint16_t)gy, 0, 1};
    Touch(goalCell);
    Push(startCell);
    Push(goalCell);

    while (bs.openNext > 1) {
        if (bs.sideOpen[0] == 0 || bs.sideOpen[1] == 0) break;
        int32_t current = Pop();
        Node& cur = bs.nodes[current];
        bs.sideOpen[cur.side]--;
        cur.state &= (uint8_t)~kOpen;
        for (int d = 0; d < 8; d++) {
            int nx = cur.x + kDx[d], ny = cur.y + kDy[d];
            if (!Inside(nx, ny)) continue;
            int32_t nc = Cell(nx, ny);
            if (!Passable(nc)) continue;
            Node& n = bs.nodes[nc];
            if ((n.state & kOpen) && n.side != cur.side) {
                int32_t meeting = nc;
                for (int e = d + 1; e < 8; e++) {
                    int mx = cur.x + kDx[e], my = cur.y + kDy[e];
                    if (!Inside(mx, my)) continue;
                    int32_t mc = Cell(mx, my);
                    const Node& m = bs.nodes[mc];
                    if (Passable(mc) && (m.state & kOpen) && m.side != cur.side && m.g < bs.nodes[meeting].g)
                        meeting = mc;
                }
                *cost = (float)((cur.f + bs.nodes[meeting].f) / 256);
                BiastarPath* path = nullptr;
                if (flags & BIASTAR_WANT_PATH) path = BuildPath(current, meeting, *cost, slot);
                Reset();
                return path;
            }
            int32_t tentative = cur.g + biastar_StepCost(bs.costs[current], bs.costs[nc], (d & 1) != 0);
            bool fresh = !(n.state & (kOpen | kClosed));
            if (fresh || tentative < n.g) {
                Touch(nc);
                n.parent = current + 1;
                n.g = tentative;
                n.side = cur.side;
                n.x = (uint16_t)nx;
                n.y = (uint16_t)ny;
                n.f = n.g + (cur.side == 0 ? Heuristic(nx, ny, gx, gy) : Heuristic(nx, ny, start->x, start->y));
                n.state &= (uint8_t)~kClosed;
                if (n.state & kOpen)
                    Reprice(n);
                else
                    Push(nc);
            }
        }
        cur.state |= kClosed;
    }
    Reset();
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
