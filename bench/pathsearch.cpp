// The path search beside two textbook single-direction 8-connected A*
// searches with a binary heap (the Manhattan/2 one clearing its whole state
// per query, kept as the earlier baseline, and a fair octile one), on generated grids: open ground with scattered blocks, a maze
// of walls with gaps, and goals sealed off (the textbook search fails only
// after exhausting the start's side; the game's search moves the goal into
// the start's region first).
//
// BM_PathRatio times the fair octile A* and the game's search side by side
// in interleaved rounds on the maze grids and on every demo skirmish map of
// the runnable folder: its `ratio` is the octile search's time over the
// game's. Beside it, untimed, the game's path cost (the step costs along its
// points) over the cheapest path's (a Dijkstra search to the same goal):
// `cost_mean` and `cost_worst`.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include "bench/interleave.h"
#include "game/play/bmsload.h"
#include "game/sim/biastar.h"
#include "game/sim/costmap.h"
#include "game/sim/regionmap.h"
#include "shared/world/terrain.h"

namespace {

enum Kind { kOpen, kMaze, kSealed };

struct Grid {
    int side;
    std::vector<uint8_t> cells;
    std::vector<BiastarPoint> starts, goals;
    RegionMap regions{};
};

Grid Make(int side, Kind kind) {
    Grid g{side, std::vector<uint8_t>((size_t)side * side, 64), {}, {}};
    std::mt19937 random(7);
    auto at = [&](int x, int y) -> uint8_t& { return g.cells[(size_t)y * side + x]; };
    for (int i = 0; i < side; i++) at(i, 0) = at(i, side - 1) = at(0, i) = at(side - 1, i) = 255;
    if (kind == kOpen)
        for (int i = 0; i < side * side / 20; i++) at(1 + random() % (side - 2), 1 + random() % (side - 2)) = 255;
    if (kind == kMaze)
        for (int x = 16; x < side - 1; x += 16)
            for (int y = 1; y < side - 1; y++) at(x, y) = ((y / 32) % 4 == (x / 16) % 4 && y % 32 < 4) ? 64 : 255;
    if (kind == kSealed)
        for (int i = 0; i < 9; i++) {
            at(side - 20 + i, side - 20) = at(side - 20 + i, side - 12) = 255;
            at(side - 20, side - 20 + i) = at(side - 12, side - 20 + i) = 255;
        }
    for (int q = 0; q < 64; q++) {
        BiastarPoint s, t;
        do s = {(int)(1 + random() % (side / 4)), (int)(1 + random() % (side - 2))};
        while (at(s.x, s.y) == 255);
        if (kind == kSealed)
            t = {side - 16, side - 16};
        else
            do t = {(int)(side - 2 - random() % (side / 4)), (int)(1 + random() % (side - 2))};
            while (at(t.x, t.y) == 255);
        g.starts.push_back(s);
        g.goals.push_back(t);
    }
    regionmap_Init(&g.regions, side, side);
    regionmap_Rebuild(&g.regions, g.cells.data());
    return g;
}

// Textbook A*: one direction, octile-free Manhattan heuristic on the same
// step costs, binary heap with lazy deletion.
int64_t Textbook(const Grid& g, BiastarPoint s, BiastarPoint t, std::vector<int64_t>& best) {
    const int w = g.side;
    std::fill(best.begin(), best.end(), INT64_MAX);
    using Item = std::pair<int64_t, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
    auto h = [&](int c) { return 16384LL * (std::abs(c % w - t.x) + std::abs(c / w - t.y)) / 2; };
    int start = s.y * w + s.x, goal = t.y * w + t.x;
    best[start] = 0;
    open.push({h(start), start});
    while (!open.empty()) {
        auto [f, c] = open.top();
        open.pop();
        if (c == goal) return best[c];
        if (f - h(c) > best[c]) continue;
        for (int dy = -1; dy <= 1; dy++)
            for (int dx = -1; dx <= 1; dx++) {
                int x = c % w + dx, y = c / w + dy;
                if ((!dx && !dy) || x < 0 || y < 0 || x >= w || y >= w) continue;
                int n = y * w + x;
                if (g.cells[n] == 255) continue;
                int64_t step = dx && dy ? 181LL * (g.cells[c] + g.cells[n]) : 128LL * (g.cells[c] + g.cells[n]);
                if (best[c] + step < best[n]) {
                    best[n] = best[c] + step;
                    open.push({best[n] + h(n), n});
                }
            }
    }
    return -1;
}

// A fairer textbook A*: the octile heuristic on the same scale (a straight
// step between two cells of cost 64 is 16,384, a diagonal one 23,168), and
// only the cells a query touched are reset after it.
struct OctileState {
    std::vector<int64_t> best;
    std::vector<int> touched;
    explicit OctileState(size_t cells) : best(cells, INT64_MAX) {}
};

// With `cheapest` set the heuristic is 0: a Dijkstra search, whose cost is the
// cheapest path's.
int64_t Octile(const Grid& g, BiastarPoint s, BiastarPoint t, OctileState& st, bool cheapest = false) {
    const int w = g.side;
    using Item = std::pair<int64_t, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
    auto h = [&](int c) -> int64_t {
        if (cheapest) return 0;
        int64_t dx = std::abs(c % w - t.x), dy = std::abs(c / w - t.y);
        int64_t lo = dx < dy ? dx : dy, hi = dx < dy ? dy : dx;
        return 23168LL * lo + 16384LL * (hi - lo);
    };
    auto set = [&](int c, int64_t v) {
        if (st.best[c] == INT64_MAX) st.touched.push_back(c);
        st.best[c] = v;
    };
    int start = s.y * w + s.x, goal = t.y * w + t.x;
    set(start, 0);
    open.push({h(start), start});
    int64_t found = -1;
    while (!open.empty()) {
        auto [f, c] = open.top();
        open.pop();
        if (c == goal) {
            found = st.best[c];
            break;
        }
        if (f - h(c) > st.best[c]) continue;
        int cx = c % w, cy = c / w;
        for (int dy = -1; dy <= 1; dy++)
            for (int dx = -1; dx <= 1; dx++) {
                int x = cx + dx, y = cy + dy;
                if ((!dx && !dy) || x < 0 || y < 0 || x >= w || y >= w) continue;
                int n = y * w + x;
                if (g.cells[n] == 255) continue;
                int64_t step = dx && dy ? 181LL * (g.cells[c] + g.cells[n]) : 128LL * (g.cells[c] + g.cells[n]);
                if (st.best[c] + step < st.best[n]) {
                    set(n, st.best[c] + step);
                    open.push({st.best[n] + h(n), n});
                }
            }
    }
    for (int c : st.touched) st.best[c] = INT64_MAX;
    st.touched.clear();
    return found;
}

void Game(benchmark::State& state) {
    static Grid grids[3][2] = {{Make(256, kOpen), Make(512, kOpen)},
                               {Make(256, kMaze), Make(512, kMaze)},
                               {Make(256, kSealed), Make(512, kSealed)}};
    Grid& g = grids[state.range(0)][state.range(1) == 512];
    biastar_Init(255, 254, 640, 512, 2, 512);
    biastar_SetGrid(g.cells.data(), g.regions.cells, g.side, g.side);
    size_t q = 0;
    for (auto _ : state) {
        BiastarPoint goal = g.goals[q % g.goals.size()];
        float cost;
        BiastarPath* path = biastar_FindPath(&g.starts[q % g.starts.size()], &goal, &cost, BIASTAR_WANT_PATH, -1);
        benchmark::DoNotOptimize(path);
        biastar_FreePath(path);
        q++;
    }
    biastar_Shutdown();
}

void Book(benchmark::State& state) {
    static Grid grids[3][2] = {{Make(256, kOpen), Make(512, kOpen)},
                               {Make(256, kMaze), Make(512, kMaze)},
                               {Make(256, kSealed), Make(512, kSealed)}};
    Grid& g = grids[state.range(0)][state.range(1) == 512];
    std::vector<int64_t> best(g.cells.size());
    size_t q = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Textbook(g, g.starts[q % g.starts.size()], g.goals[q % g.goals.size()], best));
        q++;
    }
}

void BookOctile(benchmark::State& state) {
    static Grid grids[3][2] = {{Make(256, kOpen), Make(512, kOpen)},
                               {Make(256, kMaze), Make(512, kMaze)},
                               {Make(256, kSealed), Make(512, kSealed)}};
    Grid& g = grids[state.range(0)][state.range(1) == 512];
    OctileState st(g.cells.size());
    size_t q = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Octile(g, g.starts[q % g.starts.size()], g.goals[q % g.goals.size()], st));
        q++;
    }
}

// A map's ground layer, read through the map reader, with random open
// starts and goals; false when the file cannot be read or loaded.
bool LoadMapGrid(const std::string& file, Grid& g) {
    FILE* f = fopen(file.c_str(), "rb");
    if (!f) return false;
    std::vector<uint8_t> bytes;
    int c;
    while ((c = fgetc(f)) != EOF) bytes.push_back((uint8_t)c);
    fclose(f);
    bmsload_Init();
    const std::string name = file.substr(file.find_last_of('/') + 1);
    if (!bmsload_LoadMapBuffer(name.c_str(), bytes.data(), (uint32_t)bytes.size(), nullptr)) return false;
    CostMapContainer* cm = costmapserver_Get();
    if (!cm->initialised || cm->width != cm->height) {
        costmapserver_Shutdown();
        return false;
    }
    costmapserver_RebuildRegions();
    g.side = cm->width;
    const uint8_t* layer = costmap_GetLayer(cm, COSTMAP_LAYER_MAP, COSTMAP_SET_GROUND, COSTMAP_UNIT_NORMAL);
    g.cells.assign(layer, layer + (size_t)g.side * g.side);
    regionmap_Init(&g.regions, g.side, g.side);
    regionmap_Rebuild(&g.regions, g.cells.data());
    std::mt19937 random(11);
    while (g.starts.size() < 64) {
        BiastarPoint s{(int)(random() % g.side), (int)(random() % g.side)};
        BiastarPoint t{(int)(random() % g.side), (int)(random() % g.side)};
        int rs = g.regions.cells[s.y * g.side + s.x], rt = g.regions.cells[t.y * g.side + t.x];
        if (rs == 255 || rs != rt || (s.x == t.x && s.y == t.y)) continue;
        g.starts.push_back(s);
        g.goals.push_back(t);
    }
    costmapserver_Shutdown();
    return true;
}

// The demo skirmish map the older benchmarks search, from the committed fixtures.
Grid* DemoMap() {
    static Grid g{};
    static bool tried = false;
    if (!tried) {
        tried = true;
        if (!LoadMapGrid(ORU_SOURCE_DIR "/tests/fixtures/maps/Twin Fords.bms", g)) g.side = 0;
    }
    return g.side ? &g : nullptr;
}

void GameDemo(benchmark::State& state) {
    Grid* g = DemoMap();
    if (!g) {
        state.SkipWithError("the demo map did not load");
        return;
    }
    biastar_Init(255, 254, 640, 512, 2, 512);
    biastar_SetGrid(g->cells.data(), g->regions.cells, g->side, g->side);
    size_t q = 0;
    for (auto _ : state) {
        BiastarPoint goal = g->goals[q % g->goals.size()];
        float cost;
        BiastarPath* path = biastar_FindPath(&g->starts[q % g->starts.size()], &goal, &cost, BIASTAR_WANT_PATH, -1);
        benchmark::DoNotOptimize(path);
        biastar_FreePath(path);
        q++;
    }
    biastar_Shutdown();
}

void BookDemo(benchmark::State& state) {
    Grid* g = DemoMap();
    if (!g) {
        state.SkipWithError("the demo map did not load");
        return;
    }
    std::vector<int64_t> best(g->cells.size());
    size_t q = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Textbook(*g, g->starts[q % g->starts.size()], g->goals[q % g->goals.size()], best));
        q++;
    }
}
void BookOctileDemo(benchmark::State& state) {
    Grid* g = DemoMap();
    if (!g) {
        state.SkipWithError("the demo map did not load");
        return;
    }
    OctileState st(g->cells.size());
    size_t q = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Octile(*g, g->starts[q % g->starts.size()], g->goals[q % g->goals.size()], st));
        q++;
    }
}
/*
 * The interleaved comparison.
 */
// The cost of a path's steps, as the search counts them.
int64_t PathCost(const Grid& g, const BiastarPath* path) {
    int64_t sum = 0;
    for (int i = 1; i < path->count; i++) {
        BiastarPoint a = path->points[i - 1], b = path->points[i];
        sum += biastar_StepCost(g.cells[(size_t)a.y * g.side + a.x], g.cells[(size_t)b.y * g.side + b.x],
                                a.x != b.x && a.y != b.y);
    }
    return sum;
}

void PathRatio(benchmark::State& state, Grid* g, const std::string& missing) {
    if (!g || !g->side) {
        state.SkipWithError(missing.c_str());
        return;
    }
    biastar_Init(255, 254, 640, 512, 2, 512);
    biastar_SetGrid(g->cells.data(), g->regions.cells, g->side, g->side);
    OctileState st(g->cells.size());
    // Untimed: the game's path cost over the cheapest one to the goal it used.
    double sum = 0, worst = 0;
    int counted = 0;
    for (size_t q = 0; q < g->starts.size(); q++) {
        BiastarPoint goal = g->goals[q];
        float cost;
        BiastarPath* path = biastar_FindPath(&g->starts[q], &goal, &cost, BIASTAR_WANT_PATH, -1);
        if (path) {
            int64_t cheapest = Octile(*g, g->starts[q], goal, st, true);
            if (cheapest > 0) {
                double r = (double)PathCost(*g, path) / (double)cheapest;
                sum += r;
                worst = std::max(worst, r);
                counted++;
            }
        }
        biastar_FreePath(path);
    }
    size_t qa = 0, qb = 0;
    benchsupport::Interleave(state,
                             {"octile",
                              [&](int64_t n) {
                                  for (int64_t i = 0; i < n; i++, qa++)
                                      benchmark::DoNotOptimize(Octile(*g, g->starts[qa % g->starts.size()],
                                                                      g->goals[qa % g->goals.size()], st));
                              },
                              [&] { qa = 0; }},
                             {"game",
                              [&](int64_t n) {
                                  for (int64_t i = 0; i < n; i++, qb++) {
                                      BiastarPoint goal = g->goals[qb % g->goals.size()];
                                      float cost;
                                      BiastarPath* path = biastar_FindPath(&g->starts[qb % g->starts.size()], &goal,
                                                                           &cost, BIASTAR_WANT_PATH, -1);
                                      benchmark::DoNotOptimize(path);
                                      biastar_FreePath(path);
                                  }
                              },
                              [&] { qb = 0; }});
    state.counters["cost_mean"] = counted ? sum / counted : 0.0;
    state.counters["cost_worst"] = worst;
    biastar_Shutdown();
}

// The demo skirmish maps, as the runnable folder holds them.
const char* const kSkirmishMaps[] = {"Twin Fords",   "Four Winds",  "Reed Marsh",    "Ashen Reach",
                                     "Ember Hollow", "Cinder Gate", "Hallow Stones", "Thrask Crossing"};

// A grid of the comparison by name, made or loaded once; null when it cannot be.
Grid* RatioGrid(const std::string& name) {
    static std::map<std::string, Grid> grids;
    auto found = grids.find(name);
    if (found != grids.end()) return found->second.side ? &found->second : nullptr;
    Grid& g = grids[name];
    if (name == "maze256" || name == "maze512")
        g = Make(name == "maze256" ? 256 : 512, kMaze);
    else if (!LoadMapGrid(ORU_RUN_MAPS "/" + name + ".bms", g))
        g.side = 0;
    return g.side ? &g : nullptr;
}

int RegisterPathRatios() {
    std::vector<std::string> names = {"maze256", "maze512"};
    names.insert(names.end(), std::begin(kSkirmishMaps), std::end(kSkirmishMaps));
    for (const std::string& name : names)
        benchmark::RegisterBenchmark(
            ("BM_PathRatio/" + name).c_str(),
            [name](benchmark::State& state) {
                PathRatio(state, RatioGrid(name),
                          "cannot load " ORU_RUN_MAPS "/" + name + ".bms (the target oru_demo_maps writes it)");
            })
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    return 0;
}
const int pathRatiosRegistered = RegisterPathRatios();

BENCHMARK(GameDemo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BookDemo)->Unit(benchmark::kMicrosecond);  // the old baseline: Manhattan/2, a full clear per query
BENCHMARK(BookOctileDemo)->Unit(benchmark::kMicrosecond);

// Arguments: grid kind (0 open, 1 maze, 2 sealed goal), side.
BENCHMARK(Game)->ArgsProduct({{0, 1, 2}, {256, 512}})->Unit(benchmark::kMicrosecond);
BENCHMARK(Book)->ArgsProduct({{0, 1, 2}, {256, 512}})->Unit(benchmark::kMicrosecond);  // the old baseline
BENCHMARK(BookOctile)->ArgsProduct({{0, 1, 2}, {256, 512}})->Unit(benchmark::kMicrosecond);

}  // namespace
