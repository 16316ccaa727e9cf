// Region checks on a grabbed picture (game_screenshot.h's Picture) and the
// window rectangles a program reports beside its grab, one line each on
// standard error: "rect <name> <x> <y> <w> <h>".
#pragma once
#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "support/game_screenshot.h"

namespace testsupport {

struct Region {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Region&) const = default;
};

// The last "rect" line of each name; lines of another shape are skipped.
inline std::map<std::string, Region> ParseRects(const std::string& errors) {
    std::map<std::string, Region> rects;
    std::istringstream lines(errors);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string word, name, rest;
        Region r;
        if (!(words >> word) || word != "rect" || !(words >> name >> r.x >> r.y >> r.w >> r.h) || (words >> rest))
            continue;
        if (r.w >= 0 && r.h >= 0) rects[name] = r;
    }
    return rects;
}

// The part of r inside the picture.
inline Region ClipRegion(const Picture& p, Region r) {
    int x0 = r.x < 0 ? 0 : r.x, y0 = r.y < 0 ? 0 : r.y;
    int x1 = r.x + r.w > p.width ? p.width : r.x + r.w, y1 = r.y + r.h > p.height ? p.height : r.y + r.h;
    if (x1 <= x0 || y1 <= y0) return {x0, y0, 0, 0};
    return {x0, y0, x1 - x0, y1 - y0};
}

// The colour at a point; false outside the picture.
inline bool ColourAt(const Picture& p, int x, int y, uint32_t* colour) {
    if (x < 0 || y < 0 || x >= p.width || y >= p.height) return false;
    *colour = p.At(x, y);
    return true;
}

// The mean colour (0xRRGGBB, each channel rounded) of the region's part in
// the picture; false when no pixel of it is.
inline bool MeanColour(const Picture& p, Region r, uint32_t* colour) {
    r = ClipRegion(p, r);
    if (r.w == 0) return false;
    uint64_t sum[3] = {0, 0, 0};
    for (int y = r.y; y < r.y + r.h; y++)
        for (int x = r.x; x < r.x + r.w; x++)
            for (int c = 0; c < 3; c++) sum[c] += (uint64_t)Channel(p.At(x, y), c);
    uint64_t n = (uint64_t)r.w * (uint64_t)r.h;
    *colour = 0;
    for (int c = 0; c < 3; c++) *colour |= (uint32_t)((sum[c] + n / 2) / n) << (16 - 8 * c);
    return true;
}

// Whether two colours differ by at most tolerance in every channel.
inline bool ColourNear(uint32_t a, uint32_t b, int tolerance) {
    for (int c = 0; c < 3; c++)
        if (std::abs(Channel(a, c) - Channel(b, c)) > tolerance) return false;
    return true;
}

// The share (0 to 1) of the region's pixels near a colour, counting the part
// outside the picture as not near; 0 for an empty region.
inline double ShareNear(const Picture& p, Region r, uint32_t colour, int tolerance) {
    if (r.w <= 0 || r.h <= 0) return 0;
    Region in = ClipRegion(p, r);
    uint64_t near = 0;
    for (int y = in.y; y < in.y + in.h; y++)
        for (int x = in.x; x < in.x + in.w; x++) near += ColourNear(p.At(x, y), colour, tolerance);
    return (double)near / ((double)r.w * (double)r.h);
}

}  // namespace testsupport
