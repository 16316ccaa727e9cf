// Grid A* path search.
//
// One node per cell, indexed by (y << shift) + x, and an open list on the
// core's binary heap ordered by f. The estimate is the Manhattan distance
// times 16384, far above any step's cost (a few hundred per cell of cost 1),
// so the search runs close to best-first: it heads for the goal and settles
// for the first way it finds. A goal in another region, or on a cell that
// cannot be entered, is first moved to the nearest cell that will do, along
// a square spiral around it; when the goal cannot be reached the explored
// cell nearest to it (smallest estimate) ends the path.
//
// Threads: one at a time; the pool and the list are kept between searches.
#include "shared/core/astar.h"

#include <cstdlib>
#include <cstring>

#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/core/mem.h"
#include "shared/core/pqueue.h"
#include "shared/core/shutdown.h"
#include "shared/core/text.h"
#include "shared/core/textids.h"
#include "shared/core/timers.h"
#include "shared/core/util.h"

namespace {

constexpr int32_t ASTAR_MAX_SIDE = 65535;
// Enough for any map (the editor's cost grid is 512 x 512) and small enough
// that the pool's size and the estimates stay far inside 32 bits.
constexpr int64_t ASTAR_MAX_CELLS = 1 << 22;
constexpr int64_t ASTAR_MAX_F = 0x7FFFFFFF;

struct AstarState {
    bool registered;
    AstarSettings settings;
    const uint8_t* costs;
    const uint8_t* regions;
    int32_t width, height, shift;
    AstarNode* nodes;
    void** openSlots;
    PQueue open;
    AstarStats stats;
    int32_t option;
};

AstarState astar = {false, {}, nullptr, nullptr, 0, 0, 0, nullptr, nullptr, {1, 0, nullptr, nullptr}, {}, 1};

// The neighbours in the order they are visited; the even ones are straight.
constexpr int kStepX[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int kStepY[8] = {1, 1, 0, -1, -1, -1, 0, 1};

float astar_Priority(void* item) { return (float)((AstarNode*)item)->f; }

bool astar_Inside(int32_t x, int32_t y) { return x >= 0 && y >= 0 && x < astar.width && y < astar.height; }
int32_t astar_Index(int32_t x, int32_t y) { return (y << astar.shift) + x; }
uint8_t astar_Cost(int32_t x, int32_t y) { return astar.costs[astar_Index(x, y)]; }

int32_t astar_Estimate(int32_t x, int32_t y, AstarPoint goal) {
    return (abs(x - goal.x) + abs(y - goal.y)) * ASTAR_ESTIMATE_FACTOR;
}

void astar_FreeNodes(void) {
    if (astar.nodes) MEM_FREE(astar.nodes);
    if (astar.openSlots) MEM_FREE(astar.openSlots);
    astar.nodes = nullptr;
    astar.openSlots = nullptr;
    pqueue_Init(&astar.open, nullptr, 0, astar_Priority);
}

/*
================
astar_Spiral

The nearest cell around the goal that passes the test, ring after ring out
to twice the width: right 1, down 1, left 2, up 2, right 3 and so on. Only
cells inside the grid are tested. (-1, -1) when none passes.
================
*/
typedef bool (*AstarCellTest)(int32_t x, int32_t y, int32_t wanted);

AstarPoint astar_Spiral(AstarPoint goal, AstarCellTest test, int32_t wanted) {
    int32_t x = goal.x, y = goal.y;
    int32_t maxRun = 2 * (2 * astar.width) + 1;  // the outermost ring's side
    static constexpr int kDirX[4] = {1, 0, -1, 0};
    static constexpr int kDirY[4] = {0, 1, 0, -1};
    for (int32_t run = 1, dir = 0; run <= maxRun; dir = (dir + 1) & 3) {
        for (int32_t i = 0; i < run; i++) {
            x += kDirX[dir];
            y += kDirY[dir];
            if (astar_Inside(x, y) && test(x, y, wanted)) return {x, y};
        }
        if (dir & 1) run++;
    }
    return {-1, -1};
}

bool astar_InRegion(int32_t x, int32_t y, int32_t region) { return astar.regions[astar_Index(x, y)] == region; }
bool astar_Enterable(int32_t x, int32_t y, int32_t) { return astar_Cost(x, y) < astar.settings.impassable; }

// Clears every node and empties the open list for the next search.
void astar_Reset(void) {
    memset(astar.nodes, 0, sizeof(AstarNode) * (size_t)astar.width * (size_t)astar.height);
    astar.open.next = 1;
}

AstarPath* astar_Finish(AstarNode* end, float* cost, uint32_t flags) {
    *cost = (float)end->f / (float)ASTAR_COST_SCALE;
    AstarPath* path = nullptr;
    if (flags & ASTAR_FLAG_MAKE_PATH) {
        int32_t count = 0;
        for (AstarNode* n = end; n; n = n->parent) count++;
        path = astar_AllocPath(count);
        if (path) {
            AstarPoint* points = astar_PathPoints(path);
            int32_t i = count;
            for (AstarNode* n = end; n; n = n->parent) points[--i] = {n->x, n->y};
            path->cost = *cost;
            astar.stats.lastCost = *cost;
        }
    }
    return path;
}

}  // namespace

/*
================
astar_Init
================
*/
void astar_Init(uint8_t impassable, uint8_t second, int32_t baseCost) {
    astar.settings.impassable = impassable;
    astar.settings.second = second;
    astar.settings.baseCost = baseCost;
    astar.settings.baseDiagonal = baseCost * ASTAR_DIAGONAL_FACTOR;
    for (int i = 0; i < 256; i++) astar.settings.diagonal[i] = i * ASTAR_DIAGONAL_FACTOR;
    if (!astar.registered) astar.registered = shutdown_Register(astar_Shutdown) != 0;
}

void astar_Shutdown(void) {
    astar_FreeNodes();
    astar.costs = astar.regions = nullptr;
    astar.width = astar.height = astar.shift = 0;
    memset(&astar.stats, 0, sizeof astar.stats);
    astar.registered = false;
}

const AstarSettings* astar_GetSettings(void) { return &astar.settings; }

/*
================
astar_AllocNodes
================
*/
int astar_AllocNodes(int32_t width, int32_t height) {
    astar_FreeNodes();
    if (width <= 0 || height <= 0 || (int64_t)width * height > ASTAR_MAX_CELLS) return 0;
    size_t cells = (size_t)width * (size_t)height;
    astar.nodes = (AstarNode*)MEM_ALLOC((uint32_t)(cells * sizeof(AstarNode)), MEMA_ZERO, "astarNodes");
    if (!astar.nodes) {
        REPORT(ERROR_LEVEL_ERROR, "Cannot allocated Nodes List");
        return 0;
    }
    // Slot 0 of the heap is unused, so it holds one more than the cells.
    astar.openSlots = (void**)MEM_ALLOC((uint32_t)((cells + 1) * sizeof(void*)), MEMA_ZERO, "Open List");
    if (!astar.openSlots) {
        REPORT(ERROR_LEVEL_ERROR, "Cannot allocate Open List");
        astar_FreeNodes();
        return 0;
    }
    pqueue_Init(&astar.open, astar.openSlots, (int32_t)cells + 1, astar_Priority);
    return 1;
}

/*
================
astar_SetGrid
================
*/
const uint8_t* astar_SetGrid(const uint8_t* costs, const uint8_t* regions, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0 || width > ASTAR_MAX_SIDE || height > ASTAR_MAX_SIDE ||
        (int64_t)width * height > ASTAR_MAX_CELLS || (width & (width - 1)) != 0) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "astar",
                       "A grid of %d x %d cannot be searched: the width must be a power of two and the cells at "
                       "most 4,194,304",
                       width, height);
        return nullptr;
    }
    const uint8_t* previous = astar.costs;
    astar.costs = costs;
    astar.regions = regions;
    if (width != astar.width || height != astar.height || !astar.nodes) {
        astar.width = width;
        astar.height = height;
        astar.shift = util_FindShiftSize16((uint16_t)width);
        if (!astar_AllocNodes(width, height)) astar.width = astar.height = 0;
    }
    return previous;
}

const uint8_t* astar_GetGrid(void) { return astar.costs; }

/*
================
astar_FindPath
================
*/
AstarPath* astar_FindPath(AstarPoint start, AstarPoint* goalInOut, float* costOut, uint32_t flags) {
    float ignored;
    float* cost = costOut ? costOut : &ignored;
    *cost = 0.0f;
    if (!goalInOut || !astar.costs || !astar.nodes || !astar_Inside(start.x, start.y)) return nullptr;
    AstarPoint goal = *goalInOut;
    if (goal.x < 0) goal.x = 0;
    if (goal.y < 0) goal.y = 0;
    if (goal.x >= astar.width) goal.x = astar.width - 1;
    if (goal.y >= astar.height) goal.y = astar.height - 1;
    *goalInOut = goal;
    if (goal.x == start.x && goal.y == start.y) return nullptr;

    if (astar.regions) {
        int32_t region = astar.regions[astar_Index(start.x, start.y)];
        if (astar.regions[astar_Index(goal.x, goal.y)] != region) goal = astar_Spiral(goal, astar_InRegion, region);
        *goalInOut = goal;
        if (goal.x < 0) return nullptr;
    }
    if (astar_Cost(goal.x, goal.y) >= astar.settings.impassable) {
        goal = astar_Spiral(goal, astar_Enterable, 0);
        *goalInOut = goal;
        if (goal.x < 0) return nullptr;
    }

    timers_ResetTimer(ASTAR_STATS_TIMER);
    timers_StartTimer(ASTAR_STATS_TIMER);
    memset(&astar.stats, 0, sizeof astar.stats);

    AstarNode* first = &astar.nodes[astar_Index(start.x, start.y)];
    first->x = start.x;
    first->y = start.y;
    first->g = 0;
    first->h = astar_Estimate(start.x, start.y, goal);
    first->f = first->h;
    first->state = ASTAR_NODE_OPEN;
    pqueue_Push(&astar.open, first);
    astar.stats.largestOpen = astar.open.next;

    AstarNode* end = nullptr;
    while (AstarNode* node = (AstarNode*)pqueue_Pop(&astar.open)) {
        node->state &= (uint8_t)~ASTAR_NODE_OPEN;
        astar.stats.nodesExpanded++;
        if (node->x == goal.x && node->y == goal.y) {
            end = node;
            break;
        }
        uint8_t here = astar_Cost(node->x, node->y);
        for (int i = 0; i < 8; i++) {
            int32_t x = node->x + kStepX[i], y = node->y + kStepY[i];
            if (!astar_Inside(x, y)) continue;
            uint8_t there = astar_Cost(x, y);
            if (there >= astar.settings.impassable) continue;
            int32_t step = (i & 1) ? astar.settings.diagonal[here] + astar.settings.diagonal[there]
                                   : (here + there) * ASTAR_STRAIGHT_FACTOR;
            // A long path over dear cells saturates rather than wraps.
            int32_t h = astar_Estimate(x, y, goal);
            int64_t sum = (int64_t)node->g + step;
            int32_t g = (int32_t)(sum + h > ASTAR_MAX_F ? ASTAR_MAX_F - h : sum);
            AstarNode* next = &astar.nodes[astar_Index(x, y)];
            if (next->state != 0 && g >= next->g) continue;  // reached before, and not worse
            next->x = x;
            next->y = y;
            next->parent = node;
            next->g = g;
            next->h = h;
            next->f = g + h;
            next->state &= (uint8_t)~ASTAR_NODE_CLOSED;
            if (!(next->state & ASTAR_NODE_OPEN)) {
                next->state |= ASTAR_NODE_OPEN;
                pqueue_Push(&astar.open, next);
                if (astar.open.next > astar.stats.largestOpen) astar.stats.largestOpen = astar.open.next;
            }
        }
        node->state |= ASTAR_NODE_CLOSED;
    }

    if (!end) {
        // The goal cannot be reached: the explored cell nearest to it ends the path.
        int32_t cells = astar.width * astar.height;
        for (int32_t i = 0; i < cells; i++) {
            AstarNode* n = &astar.nodes[i];
            if (n->state != 0 && n->h != 0 && (!end || n->h < end->h)) end = n;
        }
        if (end) *goalInOut = {end->x, end->y};
    }
    AstarPath* path = end ? astar_Finish(end, cost, flags) : nullptr;
    timers_StopTimer(ASTAR_STATS_TIMER);
    astar.stats.lastDuration = timers_GetElapsedTime(ASTAR_STATS_TIMER);
    astar_Reset();
    return path;
}

AstarPath* astar_AllocPath(int32_t count) {
    if (count < 0) return nullptr;
    uint32_t size = (uint32_t)(sizeof(AstarPath) + (size_t)count * sizeof(AstarPoint));
    AstarPath* path = (AstarPath*)MEM_ALLOC(size, MEMA_ZERO, "PathStruct");
    if (!path) {
        REPORT_CAPTION(ERROR_LEVEL_ERROR, text_GetText(TEXT_FILE_ERROR_ID), "%s", text_GetText(TEXT_OUT_OF_MEMORY_ID));
        return nullptr;
    }
    path->count = count;
    return path;
}

void astar_FreePath(AstarPath* path) {
    if (path) MEM_FREE(path);
}

const AstarStats* astar_GetStats(void) { return &astar.stats; }
void astar_SetOption(int32_t option) { astar.option = option; }
int32_t astar_GetOption(void) { return astar.option; }

/*
================
astar_WriteDebugFile

Nodes are named by their place in the pool; a node without a parent names
FFFFFFFF.
================
*/
int astar_WriteDebugFile(void) {
    int file = file_OpenReplacing(ASTAR_DEBUG_FILE, FILE_WRITE_TEXT);
    if (!file) return 0;
    bool ok = file_Printf(file, "Data List:\n") >= 0 && file_Printf(file, "Open List:\n") >= 0;
    for (int32_t slot = 1; ok && astar.openSlots && slot < astar.open.next; slot++) {
        const AstarNode* n = (const AstarNode*)astar.openSlots[slot];
        uint32_t self = (uint32_t)(n - astar.nodes);
        uint32_t parent = n->parent ? (uint32_t)(n->parent - astar.nodes) : 0xFFFFFFFFu;
        ok = file_Printf(file, "\t%08x: (%i,%i) f=%i, g=%i, h=%i -> %08X\n", self, n->x, n->y, n->f, n->g, n->h,
                         parent) >= 0;
    }
    return file_CloseReplacing(file, ok ? 1 : 0);
}
