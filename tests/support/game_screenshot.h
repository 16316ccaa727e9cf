// The game's screenshots read back: the developer switch
// ORU_DEV_SCREENSHOT_FRAMES writes each as an uncompressed 32-bit TGA and
// says on standard error what it shows (the view, the objects drawn).
#pragma once
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0xRRGGBB, row by row from the top
    uint32_t At(int x, int y) const { return pixels[(size_t)y * (size_t)width + (size_t)x]; }
};

// A screenshot as the game writes it: an uncompressed 32-bit TGA, rows from
// the bottom unless the descriptor's bit 5 says from the top.
inline bool ReadPicture(const std::string& tga, Picture* out) {
    FILE* f = fopen(tga.c_str(), "rb");
    if (!f) return false;
    uint8_t header[18];
    bool ok = fread(header, 1, sizeof header, f) == sizeof header && header[2] == 2 && header[16] == 32;
    out->width = header[12] | header[13] << 8;
    out->height = header[14] | header[15] << 8;
    ok = ok && out->width > 0 && out->height > 0 && fseek(f, 18 + header[0], SEEK_SET) == 0;
    std::vector<uint8_t> bgra(ok ? (size_t)out->width * (size_t)out->height * 4 : 0);
    ok = ok && fread(bgra.data(), 1, bgra.size(), f) == bgra.size();
    fclose(f);
    if (!ok) return false;
    bool topFirst = (header[17] & 0x20) != 0;
    out->pixels.assign((size_t)out->width * (size_t)out->height, 0);
    for (int row = 0; row < out->height; row++) {
        int y = topFirst ? row : out->height - 1 - row;
        for (int x = 0; x < out->width; x++) {
            const uint8_t* p = &bgra[((size_t)row * (size_t)out->width + (size_t)x) * 4];
            out->pixels[(size_t)y * (size_t)out->width + (size_t)x] = (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
        }
    }
    return true;
}

// Channel 0 red, 1 green, 2 blue of a 0xRRGGBB pixel.
inline int Channel(uint32_t p, int c) { return (int)(p >> (16 - 8 * c)) & 255; }

inline size_t DistinctColours(const Picture& p) { return std::set<uint32_t>(p.pixels.begin(), p.pixels.end()).size(); }

// A screenshot of a run and what the game wrote about it.
struct Shot {
    std::string file;
    int width = 0, height = 0;
    double m[16] = {};
    struct Object {
        int id, x, y;
        double sx, sy, r;
    };
    std::vector<Object> objects;
    std::vector<Object> others;  // "drawn" lines: trees, props, effects (id, sx, sy, r)
    // The pixel a world point falls on (false behind the camera).
    bool Project(double x, double y, double z, double* px, double* py) const {
        double p[4] = {x, y, z, 1}, o[4] = {0, 0, 0, 0};
        for (int r = 0; r < 4; r++)
            for (int c = 0; c < 4; c++) o[r] += m[r * 4 + c] * p[c];
        if (o[3] <= 0) return false;
        *px = o[0] / o[3];
        *py = o[1] / o[3];
        return true;
    }
    // The "object" line of that id, or null.
    const Object* Find(int id) const {
        for (const Object& o : objects)
            if (o.id == id) return &o;
        return nullptr;
    }
};

// The screenshot lines of a run by frame: "screenshot F FILE", then
// "view W H m00 .. m33", then "object ..." lines until the next.
inline std::map<int, Shot> ParseShots(const std::string& errors) {
    std::map<int, Shot> shots;
    std::istringstream in(errors);
    std::string line;
    Shot* current = nullptr;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "screenshot") {
            int frame = 0;
            words >> frame;
            current = &shots[frame];
            words >> current->file;
        } else if (kind == "view" && current) {
            words >> current->width >> current->height;
            for (double& v : current->m) words >> v;
        } else if (kind == "object" && current) {
            Shot::Object o{};
            if (sscanf(line.c_str(), "object %d x=%d y=%d sx=%lf sy=%lf r=%lf", &o.id, &o.x, &o.y, &o.sx, &o.sy,
                       &o.r) == 6)
                current->objects.push_back(o);
        } else if (kind == "drawn" && current) {
            Shot::Object o{};
            int kindOf = 0;
            if (sscanf(line.c_str(), "drawn %d kind=%d sx=%lf sy=%lf r=%lf", &o.id, &kindOf, &o.sx, &o.sy, &o.r) == 5)
                current->others.push_back(o);
        } else {
            current = kind.empty() ? current : nullptr;
        }
    }
    return shots;
}

}  // namespace testsupport
