// The path search: a bidirectional A* over the 8-connected cells of one cost
// layer, one frontier from the start and one from the goal in one open list,
// ending where they touch. Paths go into preallocated slots (one per unit
// slot, plus temporary ones) or, when too long, into heap records.
#pragma once
#include <cstdint>

struct BiastarPoint {
    int32_t x, y;
};

struct BiastarPath {
    int32_t count;         // points; 0 marks a free slot
    float cost;            // the search's cost
    int32_t heapBlock;     // 1: a heap record of its own
    BiastarPoint* points;  // start to goal, both included
};

enum : int {
    BIASTAR_WANT_PATH = 1,  // flag bit 0: give a path record
};

constexpr int BIASTAR_IMPASSABLE = 255;
constexpr int BIASTAR_STRAIGHT_FACTOR = 128;
constexpr int BIASTAR_DIAGONAL_FACTOR = 181;       // 181 / 128 is about the square root of 2
constexpr int32_t BIASTAR_HEURISTIC_STEP = 16384;  // a straight step between two open cells of cost 64

// Start-up: (255, 254, 640, 512, 2, 512). Gives 0 with no persistent slots
// (every path then goes to the heap), non-zero otherwise.
int biastar_Init(int impassable, int threshold, int baseCost, int persistentSlots, int temporarySlots,
                 int pointsPerBlock);
int biastar_StartUp(void);  // the start-up table's form of the call above
void biastar_Shutdown(void);
// Makes a layer the searched one (regions may be null); the previous layer.
const uint8_t* biastar_SetGrid(const uint8_t* costLayer, const uint8_t* regionGrid, int width, int height);
const uint8_t* biastar_GetGrid(void);
const uint8_t* biastar_GetRegionGrid(void);
// Searches from start to goal; goal is written back as the goal used. cost
// receives the search's cost (0 when no path). With BIASTAR_WANT_PATH the
// path record in the slot, else always null.
BiastarPath* biastar_FindPath(const BiastarPoint* start, BiastarPoint* goal, float* cost, int flags, int slot);
// Slots: 0 .. persistent - 1, or -1, -2, ... for the temporary ones.
BiastarPath* biastar_AllocPath(int count, int slot);
void biastar_FreePath(BiastarPath* path);
// Cost of one step between two cells of the given costs.
int32_t biastar_StepCost(int fromCost, int toCost, bool diagonal);
// Open nodes left by the last search (0 between searches), for tests.
int biastar_GetOpenCount(void);
// Frees the node arrays and open list and makes them for a width x height
// grid (zero-filled); 0 after a report.
int biastar_AllocNodes(int width, int height);
// Appends the last search's nodes and open list to "biastardebug.txt": a
// debugging aid the game does not call.
void biastar_DumpDebug(void);
