// fontgen: writes the demo data set's font sheets. Each sheet is a 32-bit TGA
// holding one glyph cell for each character code 0..254 of one face at one
// size, rendered from the installed TrueType fonts; the font loader finds the
// cells by their marker outlines.
//
// A cell is a marker row along its top and a marker column down its left,
// each one pixel longer than the glyph's box on the far side, with a clear
// pixel after the row so that the next cell's outline starts a run of its
// own. Rows of cells are FONT_ROW_GAP pixels apart below their lowest box.
// Codes the face has no glyph for get an empty cell, which draws nothing and
// does not advance.
//
//   fontgen DATA FACE:SIZE...   writes DATA/textures/interface/font_<FACE><SIZE>.tga
//                               exit 0 written, 1 a face or file failed, 2 bad usage
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/fonts/fonts.h"
#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/render/font.h"
#include "shared/render/tload.h"

namespace {

constexpr int kCodes = FONT_GLYPHS;
constexpr int kCellGap = 1;  // clear pixels between one cell's outline and the next

// Sheet pixels per point: the sizes are points on a 96-dot-per-inch screen.
int PixelHeight(int size) { return (size * 96 + 36) / 72; }

struct Cell {
    int code;
    int width;  // box width: the glyph's advance
    FontsGlyph glyph;
    bool drawn;
};

uint32_t NextPowerOfTwo(uint32_t v) {
    uint32_t p = 1;
    while (p < v) p <<= 1;
    return p;
}

int MakeSheet(const std::string& folder, const std::string& face, int size) {
    FontsFace f;
    std::string error;
    if (!fonts_OpenFace(face.c_str(), PixelHeight(size), &f, &error)) {
        fprintf(stderr, "fontgen: %s\n", error.c_str());
        return 1;
    }
    int boxHeight = f.lineHeight;
    std::vector<Cell> cells(kCodes);
    for (int code = 0; code < kCodes; code++) {
        Cell& c = cells[code];
        c.code = code;
        c.drawn = code >= 32 && fonts_RenderGlyph(&f, (unsigned)code, &c.glyph);
        c.width = c.drawn ? c.glyph.advance : 0;
    }
    fonts_CloseFace(&f);

    // Lay the cells out in rows across a power-of-two width.
    int sheetWidth = boxHeight <= 16 ? 256 : 512;
    struct Place {
        int x, y;
    };
    std::vector<Place> places(kCodes);
    int x = 0, y = 0;
    for (int i = 0; i < kCodes; i++) {
        int span = cells[i].width + 3 + kCellGap;
        if (x + span > sheetWidth) {
            x = 0;
            y += boxHeight + 1 + FONT_ROW_GAP;
        }
        places[i] = {x, y};
        x += span;
    }
    int used = y + boxHeight + 3;
    int sheetHeight = (int)NextPowerOfTwo((uint32_t)used);
    std::vector<uint32_t> px((size_t)sheetWidth * (size_t)sheetHeight, 0);
    for (int i = 0; i < kCodes; i++) {
        const Cell& c = cells[i];
        int x0 = places[i].x, y0 = places[i].y;
        for (int k = 0; k < c.width + 3; k++) px[(size_t)y0 * sheetWidth + x0 + k] = FONT_MARKER_ARGB;
        for (int k = 0; k < boxHeight + 3; k++) px[(size_t)(y0 + k) * sheetWidth + x0] = FONT_MARKER_ARGB;
        if (!c.drawn) continue;
        // The box's top is the line's ascender; the glyph sits on the baseline.
        int baseline = y0 + 1 + (boxHeight + f.descender);
        for (int gy = 0; gy < c.glyph.height; gy++) {
            int py = baseline - c.glyph.top + gy;
            if (py < y0 + 1 || py > y0 + boxHeight) continue;
            for (int gx = 0; gx < c.glyph.width; gx++) {
                int pxx = x0 + 1 + c.glyph.left + gx;
                if (pxx < x0 + 1 || pxx > x0 + c.width) continue;
                uint32_t a = c.glyph.coverage[(size_t)gy * c.glyph.width + gx];
                if (a) px[(size_t)py * sheetWidth + pxx] = a << 24 | 0x00FFFFFFu;
            }
        }
    }
    std::string path = folder + "/font_" + face + std::to_string(size) + ".tga";
    if (tload_WriteTGA32(path.c_str(), sheetWidth, sheetHeight, px.data(), true) != 1) {
        fprintf(stderr, "fontgen: cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int ShowReport(const char* message, const char* caption, int level, uint32_t flags) {
    fprintf(stderr, "fontgen: %s%s%s\n", caption ? caption : "", caption ? ": " : "", message);
    return 0;
}

int main(int argc, char** argv) {
    const char* usage = "usage: fontgen DATA FACE:SIZE...    write font sheets into DATA/textures/interface\n";
    if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
        fputs(usage, stdout);
        return 0;
    }
    for (int i = 1; i < argc; i++) {
        if (argv[i][0] == '-') {
            fprintf(stderr, "fontgen: unknown option %s\n", argv[i]);
            fputs(usage, stderr);
            return 2;
        }
    }
    if (argc < 3) {
        fputs(usage, stderr);
        return 2;
    }
    error_Init(ShowReport, nullptr, nullptr, 0, "fontgen");
    file_Init(nullptr);
    std::string folder = std::string(argv[1]) + "/textures/interface";
    int failed = 0;
    for (int i = 2; i < argc; i++) {
        const char* colon = strrchr(argv[i], ':');
        int size = colon ? atoi(colon + 1) : 0;
        if (!colon || colon == argv[i] || size <= 0 || size > 200) {
            fprintf(stderr, "fontgen: %s is not FACE:SIZE\n", argv[i]);
            failed = 1;
            continue;
        }
        failed |= MakeSheet(folder, std::string(argv[i], (size_t)(colon - argv[i])), size);
    }
    fonts_Finish();
    file_Shutdown();
    return failed;
}
