// picgen: writes the demo data set's start-up pictures (the splash picture in
// each of its four size classes and the black logo) as 32-bit TGA files, the
// editor's toolbar pictures, icon and splash picture as BMP files (editorpics.cpp), and
// its ground pictures (terrain textures with their list files, clouds, decals)
// and water pictures as DDS files (ground.cpp, water.cpp), through the game's own writers, so that no large
// picture is kept in the source tree. The pictures are drawn from integer arithmetic alone: every
// build writes the same bytes.
//
//   picgen DATA     writes DATA/textures/interface/*.tga, DATA/textures/*.dds, DATA/editor/*.bmp
//                   and DATA/terrain_*_list.txt; exit 0 written,
//                   1 a file cannot be written, 2 bad usage
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/render/tload.h"
#include "tools/picgen/editorpics.h"
#include "tools/picgen/ground.h"
#include "tools/picgen/water.h"

namespace {

uint32_t Rgb(int r, int g, int b) {
    auto clamp = [](int v) { return (uint32_t)(v < 0 ? 0 : v > 255 ? 255 : v); };
    return 0xFF000000u | clamp(r) << 16 | clamp(g) << 8 | clamp(b);
}

// Squared distance of (x, y) from the picture's centre, in units of the
// smaller side's sixty-fourths (so the figure scales with the picture).
int Ring(int x, int y, int w, int h) {
    int side = w < h ? w : h;
    int dx = (2 * x - w) * 64 / side, dy = (2 * y - h) * 64 / side;
    return dx * dx + dy * dy;
}

// A dusk sky over dark hills with a gold ring in the middle and a thin frame.
std::vector<uint32_t> Splash(int w, int h) {
    std::vector<uint32_t> px((size_t)w * h);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            int t = y * 255 / h;
            uint32_t c = Rgb(20 + t / 2, 24 + t / 4, 90 - t / 3);
            int period = w / 5, phase = x % period;
            int hill = h * 3 / 4 - (phase < period / 2 ? phase : period - phase) * h / (2 * w);
            if (y > hill) c = Rgb(18, 30 + (y - hill) * 40 / h, 16);
            int r = Ring(x, y, w, h);
            if (r >= 576 && r <= 1024) c = Rgb(230, 180 - r / 16, 60);
            if (x < 3 || y < 3 || x >= w - 3 || y >= h - 3) c = Rgb(200, 160, 80);
            px[(size_t)y * w + x] = c;
        }
    }
    return px;
}

// The maker's mark on black: a gold ring crossed by a bar.
std::vector<uint32_t> Logo(int w, int h) {
    std::vector<uint32_t> px((size_t)w * h, 0xFF000000u);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            int r = Ring(x, y, w, h);
            bool bar = y >= h * 7 / 16 && y < h * 9 / 16 && x >= w / 8 && x < w * 7 / 8;
            if ((r >= 1600 && r <= 2304) || bar) px[(size_t)y * w + x] = Rgb(220, 170 + y * 60 / h, 70);
        }
    }
    return px;
}

int Write(const std::string& folder, const char* name, int w, int h, const std::vector<uint32_t>& px) {
    std::string path = folder + "/" + name;
    if (tload_WriteTGA32(path.c_str(), w, h, px.data(), false) != 1) {
        fprintf(stderr, "picgen: cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int ShowReport(const char* message, const char* caption, int level, uint32_t flags) {
    fprintf(stderr, "picgen: %s%s%s\n", caption ? caption : "", caption ? ": " : "", message);
    return 0;
}

int main(int argc, char** argv) {
    const char* usage = "usage: picgen DATA    write the start-up and ground pictures into DATA\n";
    if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
        fputs(usage, stdout);
        return 0;
    }
    for (int i = 1; i < argc; i++) {
        if (argv[i][0] == '-') {
            fprintf(stderr, "picgen: unknown option %s\n", argv[i]);
            fputs(usage, stderr);
            return 2;
        }
    }
    if (argc != 2) {
        fputs(usage, stderr);
        return 2;
    }
    error_Init(ShowReport, nullptr, nullptr, 0, "picgen");
    file_Init(nullptr);
    std::string folder = std::string(argv[1]) + "/textures/interface";
    // The splash of each size class is half the class's screen, centred on black.
    struct Size {
        const char* name;
        int w, h;
    } splashes[] = {{"KestsALL_800x600.tga", 400, 300},
                    {"KestsALL_1024x768.tga", 512, 384},
                    {"KestsALL_1280x1024.tga", 640, 512},
                    {"KestsALL_1600x1200.tga", 800, 600}};
    int failed = 0;
    for (const Size& s : splashes) failed |= Write(folder, s.name, s.w, s.h, Splash(s.w, s.h));
    failed |= Write(folder, "BlackLogoTest_8-12-03.tga", 256, 128, Logo(256, 128));
    failed |= ground_WriteDemo(argv[1]);
    failed |= picwater_WriteDemo(argv[1]);
    failed |= editorpics_WriteDemo(argv[1]);
    file_Shutdown();
    return failed;
}
