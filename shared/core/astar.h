// Grid A*: a one-directional search over a grid of per-cell movement costs,
// with an optional grid of region numbers. It keeps its node pool and open
// list between searches.
#pragma once
#include <cstdint>

constexpr int32_t ASTAR_STRAIGHT_FACTOR = 128;    // a straight step costs (here + there) x 128
constexpr int32_t ASTAR_DIAGONAL_FACTOR = 181;    // a diagonal step 181 x here + 181 x there
constexpr int32_t ASTAR_ESTIMATE_FACTOR = 16384;  // h = (|dx| + |dy|) x 16384
constexpr int32_t ASTAR_COST_SCALE = 256;         // the cost out is f / 256
constexpr int ASTAR_STATS_TIMER = 1;
constexpr uint32_t ASTAR_FLAG_MAKE_PATH = 1;
constexpr char ASTAR_DEBUG_FILE[] = "astardebug.txt";

// Node states.
enum : uint8_t {
    ASTAR_NODE_OPEN = 1,
    ASTAR_NODE_CLOSED = 2,
};

struct AstarSettings {
    uint8_t impassable;  // a cell whose cost is at or above it cannot be entered
    uint8_t second;      // kept; nothing reads it
    int32_t baseCost;
    int32_t baseDiagonal;   // base x 181
    int32_t diagonal[256];  // i x 181
};

struct AstarNode {
    int32_t x, y;
    int32_t g, h, f;
    uint8_t state;
    AstarNode* parent;
};

struct AstarStats {
    int32_t nodesExpanded;
    int32_t largestOpen;  // the open list's largest fill count
    double lastDuration;  // seconds of the last search
    float lastCost;       // the last path's cost
};

struct AstarPoint {
    int32_t x, y;
};

// The path block: count points from the start to the end follow the header.
struct AstarPath {
    int32_t count;
    float cost;  // f / 256 of the end
};
inline AstarPoint* astar_PathPoints(AstarPath* path) { return (AstarPoint*)(path + 1); }
inline const AstarPoint* astar_PathPoints(const AstarPath* path) { return (const AstarPoint*)(path + 1); }

void astar_Init(uint8_t impassable, uint8_t second, int32_t baseCost);
void astar_Shutdown(void);
const AstarSettings* astar_GetSettings(void);

// The previous cost grid. The width must be a power of two (a cell's index
// is (y << shift) + x); another width, a side of 0 or above 65,535, or more
// than 4,194,304 cells, is reported, changes nothing and gives null.
const uint8_t* astar_SetGrid(const uint8_t* costs, const uint8_t* regions, int32_t width, int32_t height);
const uint8_t* astar_GetGrid(void);
int astar_AllocNodes(int32_t width, int32_t height);

// Searches from start to *goal. *goal comes back as the goal searched for
// (moved out of another region or off an impassable cell, (-1, -1) when no
// cell would do, or the explored cell nearest it when it cannot be reached)
// and *cost as its cost. With ASTAR_FLAG_MAKE_PATH a new path block (free it
// with astar_FreePath), else null.
AstarPath* astar_FindPath(AstarPoint start, AstarPoint* goal, float* cost, uint32_t flags);
AstarPath* astar_AllocPath(int32_t count);
void astar_FreePath(AstarPath* path);

const AstarStats* astar_GetStats(void);
void astar_SetOption(int32_t option);
int32_t astar_GetOption(void);
// "astardebug.txt": the nodes recorded (none are) and the open list's nodes; 1 when written.
int astar_WriteDebugFile(void);
