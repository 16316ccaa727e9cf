// pathprobe: looks into a map's ground. Starts a mission from the map
// through the game's own mission start (so its objects stand where a
// mission puts them) and answers path queries read from standard input,
// one a line, in cost-map cells:
//
//   <x0> <y0> <x1> <y1> [L]
//
// L picks the block: 0 ground normal, 1 ground large, 2 air normal, 3 air
// large (default 0). A query is a global request on the block's map layer
// with its region map, or with --local a search of its final layer without
// regions. Each query gives one line on standard output:
//
//   path <cost> <n> x,y x,y ...   all n points, start and the goal used
//   none <reason>                 no path
//   error <reason>                the line is not a query
//
// The cost is the sum of the search's step costs along the printed points.
// --dump-layer L prints the layer a query of L searches, --dump-regions L
// its block's region labels: one row a line, row 0 first, values separated
// by spaces. Exit codes: 0 done, 1 the map could not be loaded, 2 bad usage.
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include "game/play/bmsload.h"
#include "game/play/gameloop.h"
#include "game/play/gamestart.h"
#include "game/play/mission.h"
#include "game/sim/biastar.h"
#include "game/sim/costmap.h"
#include "game/sim/regionmap.h"
#include "shared/core/error.h"
#include "tools/toolrun/toolrun.h"

namespace {

struct Options {
    std::string map;
    std::string data;
    bool local = false;
    bool help = false;
    int dumpLayer = -1;
    int dumpRegions = -1;
};

void Usage(FILE* out) {
    fprintf(out,
            "usage: pathprobe MAP [--data DIR] [--local] [--dump-layer L | --dump-regions L]\n"
            "Reads path queries from standard input, one a line, in cost-map cells:\n"
            "  <x0> <y0> <x1> <y1> [L]    L: 0 ground normal, 1 ground large, 2 air normal, 3 air large\n"
            "and prints for each \"path <cost> <n> x,y ...\", \"none <reason>\" or \"error <reason>\".\n"
            "--local searches the final layer without regions instead of the map layer with them.\n"
            "--dump-layer L and --dump-regions L print the searched layer or its region labels and exit.\n"
            "Exit codes: 0 done, 1 the map could not be loaded, 2 bad usage.\n");
}

bool ParseNumber(const std::string& text, long long lo, long long hi, long long* out) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long long v = strtoll(text.c_str(), &end, 10);
    if (errno || *end || v < lo || v > hi) return false;
    *out = v;
    return true;
}

bool ParseOptions(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
        long long v = 0;
        if (a == "--help" || a == "-h") {
            o->help = true;
            return true;
        }
        if (a == "--local") {
            o->local = true;
        } else if (a == "--data" && next) {
            o->data = next;
            i++;
        } else if ((a == "--dump-layer" || a == "--dump-regions") && next && ParseNumber(next, 0, 3, &v)) {
            (a == "--dump-layer" ? o->dumpLayer : o->dumpRegions) = (int)v;
            i++;
        } else if (a == "--data" || a == "--dump-layer" || a == "--dump-regions") {
            if (next)
                fprintf(stderr, "pathprobe: bad value %s for %s\n", next, a.c_str());
            else
                fprintf(stderr, "pathprobe: %s needs a value\n", a.c_str());
            return false;
        } else if (a.size() > 1 && a[0] == '-') {
            fprintf(stderr, "pathprobe: unknown option %s\n", a.c_str());
            return false;
        } else if (o->map.empty()) {
            o->map = a;
        } else {
            fprintf(stderr, "pathprobe: a second map %s\n", a.c_str());
            return false;
        }
    }
    if (o->map.empty()) {
        fprintf(stderr, "pathprobe: no map given\n");
        return false;
    }
    if (o->dumpLayer >= 0 && o->dumpRegions >= 0) {
        fprintf(stderr, "pathprobe: --dump-layer and --dump-regions exclude each other\n");
        return false;
    }
    return true;
}

/*
==============
Queries
==============
*/
struct Block {
    int set, size;
};

Block BlockOf(int layer) {
    return {layer < 2 ? COSTMAP_SET_GROUND : COSTMAP_SET_AIR, layer % 2 ? COSTMAP_UNIT_LARGE : COSTMAP_UNIT_NORMAL};
}

const uint8_t* SearchedLayer(CostMapContainer* c, int layer, bool local) {
    Block b = BlockOf(layer);
    return costmap_GetLayer(c, local ? COSTMAP_LAYER_FINAL : COSTMAP_LAYER_MAP, b.set, b.size);
}

void DumpGrid(const CostMapContainer* c, const uint8_t* cells) {
    std::string row;
    for (int y = 0; y < c->height; y++) {
        row.clear();
        for (int x = 0; x < c->width; x++) {
            if (x) row += ' ';
            row += std::to_string(cells[(y << c->shift) + x]);
        }
        printf("%s\n", row.c_str());
    }
}

// One input line's answer, without the line end.
std::string Answer(CostMapContainer* c, const std::string& line, bool local) {
    std::istringstream in(line);
    std::string words[6];
    int n = 0;
    while (n < 6 && in >> words[n]) n++;
    if (n < 4 || n > 5) return "error expected <x0> <y0> <x1> <y1> [L]";
    long long v[5] = {0, 0, 0, 0, 0};
    for (int i = 0; i < 4; i++)
        if (!ParseNumber(words[i], INT32_MIN, INT32_MAX, &v[i])) return "error bad number " + words[i];
    if (n == 5 && !ParseNumber(words[4], 0, 3, &v[4])) return "error bad layer " + words[4] + " (0 to 3)";
    const int layerIndex = (int)v[4];
    const uint8_t* layer = SearchedLayer(c, layerIndex, local);
    Block b = BlockOf(layerIndex);
    RegionMap* regions = costmap_GetRegionMap(c, b.set, b.size);
    if (!layer || !regions) return "none the map has no such layer";
    BiastarPoint start{(int32_t)v[0], (int32_t)v[1]};
    BiastarPoint goal{(int32_t)v[2], (int32_t)v[3]};
    if (start.x < 0 || start.y < 0 || start.x >= c->width || start.y >= c->height) return "none start outside the map";
    if (layer[(start.y << c->shift) + start.x] >= BIASTAR_IMPASSABLE) return "none start blocked";
    biastar_SetGrid(layer, local ? nullptr : regions->cells, c->width, c->height);
    float searchCost = 0.0f;
    BiastarPath* path = biastar_FindPath(&start, &goal, &searchCost, BIASTAR_WANT_PATH, -1);
    if (!path) {
        if (goal.x == start.x && goal.y == start.y) return "none goal is the start";
        return "none no path";
    }
    long long cost = 0;
    std::string points;
    for (int i = 0; i < path->count; i++) {
        const BiastarPoint& p = path->points[i];
        points += ' ' + std::to_string(p.x) + ',' + std::to_string(p.y);
        if (i == 0) continue;
        const BiastarPoint& q = path->points[i - 1];
        cost +=
            biastar_StepCost(layer[(q.y << c->shift) + q.x], layer[(p.y << c->shift) + p.x], q.x != p.x && q.y != p.y);
    }
    std::string out = "path " + std::to_string(cost) + ' ' + std::to_string(path->count) + points;
    biastar_FreePath(path);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!ParseOptions(argc, argv, &o)) {
        Usage(stderr);
        return 2;
    }
    if (o.help) {
        Usage(stdout);
        return 0;
    }
    if (o.map[0] != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd)) o.map = std::string(cwd) + "/" + o.map;
    }
    if (o.data.empty()) o.data = toolrun_ExeFolder();
    if (access(o.map.c_str(), R_OK) != 0) {
        fprintf(stderr, "pathprobe: cannot read the map %s\n", o.map.c_str());
        return 1;
    }
    if (chdir(o.data.c_str()) != 0) {
        fprintf(stderr, "pathprobe: cannot enter the data folder %s\n", o.data.c_str());
        return 1;
    }
    toolrun_StartReports("pathprobe");
    if (!gamestart_Run(STARTUP_CORE | STARTUP_TABLES | STARTUP_GAME, STARTUP_TABLES | STARTUP_GAME)) {
        fprintf(stderr, "pathprobe: the data tables or the game layer in %s did not start\n", o.data.c_str());
        return 1;
    }
    CostMapContainer* c = costmapserver_Get();
    if (!toolrun_StartMission(o.map, MISSION_TYPE_STANDALONE, 1, 100) || !c->initialised) {
        fprintf(stderr, "pathprobe: the map %s did not load\n", o.map.c_str());
        return 1;
    }
    int status = 0;
    if (o.dumpLayer >= 0) {
        const uint8_t* layer = SearchedLayer(c, o.dumpLayer, o.local);
        if (layer) DumpGrid(c, layer);
        status = layer ? 0 : 1;
    } else if (o.dumpRegions >= 0) {
        Block b = BlockOf(o.dumpRegions);
        RegionMap* regions = costmap_GetRegionMap(c, b.set, b.size);
        if (regions && regions->cells) DumpGrid(c, regions->cells);
        status = regions && regions->cells ? 0 : 1;
    } else {
        for (std::string line; std::getline(std::cin, line);) {
            if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
            printf("%s\n", Answer(c, line, o.local).c_str());
        }
    }
    fflush(stdout);
    mission_EndMission();
    return status;
}
