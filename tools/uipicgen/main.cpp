// uipicgen: draws the window toolkit's interface pictures (frame pieces,
// button and check box strips, arrow buttons, the message box background,
// folder icons, cursors, the campaigns' maps and the initials icons of the tables' units,
// buildings, upgrades, spells and items) from a table into 32-bit TGA files through the
// game's own writer. Everything is integer arithmetic, so every build writes
// the same bytes.
//
//   uipicgen TABLE DATA   writes DATA/textures/interface/*.tga; exit 0 written,
//                         1 a file cannot be written or a line is bad, 2 bad usage
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/render/tload.h"

namespace {

constexpr int kMaxSide = 1024;  // the options window is 800 wide
constexpr int kCursorSide = 32;

struct Picture {
    std::vector<uint32_t> px;
    int w, h;
    Picture(int width, int height, uint32_t fill) : px((size_t)width * height, fill), w(width), h(height) {}
    void Set(int x, int y, uint32_t c) {
        if (x >= 0 && y >= 0 && x < w && y < h) px[(size_t)y * w + x] = c;
    }
    void Fill(int x0, int y0, int x1, int y1, uint32_t c) {
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) Set(x, y, c);
    }
};

// A colour's RGB scaled by percent, its alpha kept.
uint32_t Shade(uint32_t c, int percent) {
    auto part = [&](int shift) {
        int v = (int)((c >> shift) & 0xFF) * percent / 100;
        return (uint32_t)(v > 255 ? 255 : v) << shift;
    };
    return (c & 0xFF000000u) | part(16) | part(8) | part(0);
}

// A bevelled panel: light top-left edge, dark bottom-right edge.
void Panel(Picture& p, int x0, int y0, int x1, int y1, uint32_t face, uint32_t edge, bool sunken) {
    p.Fill(x0, y0, x1, y1, face);
    uint32_t light = sunken ? Shade(edge, 50) : edge, dark = sunken ? edge : Shade(edge, 50);
    for (int x = x0; x < x1; x++) {
        p.Set(x, y0, light);
        p.Set(x, y1 - 1, dark);
    }
    for (int y = y0; y < y1; y++) {
        p.Set(x0, y, light);
        p.Set(x1 - 1, y, dark);
    }
}

// The four states of a button: normal, pressed, hover, disabled.
const int kStateShade[6] = {100, 70, 135, 55, 0, 0};

void Strip4(Picture& p, int frameHeight, uint32_t face, uint32_t edge) {
    for (int f = 0; f < 4; f++)
        Panel(p, 0, f * frameHeight, p.w, (f + 1) * frameHeight, Shade(face, kStateShade[f]),
              f == 3 ? Shade(edge, 60) : edge, f == 1);
}

// Normal, hover, disabled; then the same three checked (a mark in the middle).
void Strip6(Picture& p, int frameHeight, uint32_t face, uint32_t mark) {
    const int shade[3] = {100, 140, 55};
    for (int f = 0; f < 6; f++) {
        int y0 = f * frameHeight;
        Panel(p, 0, y0, p.w, y0 + frameHeight, Shade(face, shade[f % 3]), Shade(mark, 70), true);
        if (f >= 3)
            p.Fill(p.w / 4, y0 + frameHeight / 4, p.w * 3 / 4, y0 + frameHeight * 3 / 4, Shade(mark, shade[f % 3]));
    }
}

void Arrow(Picture& p, int frameHeight, uint32_t face, uint32_t mark, bool up) {
    Strip4(p, frameHeight, face, mark);
    for (int f = 0; f < 4; f++) {
        int y0 = f * frameHeight, side = p.w;
        for (int r = 0; r < side / 2 - 2; r++) {
            int y = up ? y0 + side / 4 + r : y0 + side * 3 / 4 - r;
            for (int x = side / 2 - r / 2 - 1; x <= side / 2 + r / 2; x++) p.Set(x, y, Shade(mark, kStateShade[f]));
        }
    }
}

// An arrow pointer from the hot spot, or a ring round it for centred cursors.
Picture Cursor(int hotX, int hotY, uint32_t colour, uint32_t outline) {
    Picture p(kCursorSide, kCursorSide, 0);
    bool centred = hotX > 4 && hotX < kCursorSide - 5 && hotY > 4 && hotY < kCursorSide - 5;
    for (int y = 0; y < kCursorSide; y++)
        for (int x = 0; x < kCursorSide; x++) {
            int dx = x - hotX, dy = y - hotY;
            bool inside, edge;
            if (centred) {
                int d = dx * dx + dy * dy;
                inside = (d >= 64 && d <= 144) || (dx == 0 && dy * dy <= 196) || (dy == 0 && dx * dx <= 196);
                edge = d >= 49 && d <= 169;
            } else {
                int ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
                inside = ax + ay < 18 && ax <= ay * 2 && ay <= ax * 2 + 1;
                edge = ax + ay < 20 && ax <= ay * 2 + 2 && ay <= ax * 2 + 3;
            }
            if (inside)
                p.Set(x, y, colour);
            else if (edge)
                p.Set(x, y, outline);
        }
    return p;
}

void Folder(Picture& p, uint32_t face, uint32_t edge) {
    p.Fill(0, 0, p.w, p.h, 0);
    Panel(p, 1, p.h / 4, p.w - 1, p.h - 1, face, edge, false);
    p.Fill(1, p.h / 8, p.w / 2, p.h / 4, face);
}

// A triangle wave of the period and amplitude at t, in whole pixels.
int Wave(int t, int period, int amplitude) {
    int phase = ((t % period) + period) % period, half = period / 2;
    int rise = phase < half ? phase : period - phase;
    return half > 0 ? rise * 2 * amplitude / half - amplitude : 0;
}

// A campaign map: land in the first colour against a sea along the right
// and top edges, the coast, a few hills and a winding road in the second
// colour, and a border. A small congruential generator seeded by the size
// places the hills, so every build draws the same map.
void CampaignMap(Picture& p, uint32_t land, uint32_t ink) {
    const uint32_t sea = 0xFF5E7E98u, shallows = 0xFF86A2B4u;
    for (int y = 0; y < p.h; y++) {
        int east = p.w * 7 / 10 + Wave(y, 46, p.w / 16) + Wave(y, 17, 3);
        for (int x = 0; x < p.w; x++) {
            int north = p.h / 10 + Wave(x, 38, p.h / 30) + Wave(x, 13, 2);
            int inland = std::min(east - x, y - north);  // pixels from the coast, negative at sea
            uint32_t c = inland < -4 ? sea : inland < 0 ? shallows : inland < 2 ? Shade(ink, 80) : land;
            // Faint field strokes keep the land from looking flat.
            if (inland >= 2 && (x * 3 + y * 5) % 23 == 0) c = Shade(land, 92);
            p.Set(x, y, c);
        }
    }
    uint32_t seed = (uint32_t)(p.w * 7919 + p.h);
    auto next = [&seed](int range) {
        seed = seed * 1103515245u + 12345u;
        return (int)((seed >> 16) % (uint32_t)(range > 0 ? range : 1));
    };
    for (int i = 0; i < 14; i++) {
        int cx = 8 + next(p.w * 6 / 10), cy = p.h / 6 + next(p.h * 3 / 4), size = 3 + next(4);
        for (int k = 0; k <= size; k++) {
            p.Set(cx - size + k, cy - k, ink);
            p.Set(cx + size - k, cy - k, ink);
        }
    }
    // The road from the south-west corner towards the north-east, dashed.
    for (int y = p.h - 4; y > p.h / 6; y--) {
        int x = (p.h - y) * p.w / 2 / p.h + 10 + Wave(y, 60, 9);
        if ((y / 3) % 2 == 0) {
            p.Set(x, y, Shade(ink, 70));
            p.Set(x + 1, y, Shade(ink, 70));
        }
    }
    for (int x = 0; x < p.w; x++)
        for (int t = 0; t < 2; t++) {
            p.Set(x, t, ink);
            p.Set(x, p.h - 1 - t, ink);
        }
    for (int y = 0; y < p.h; y++)
        for (int t = 0; t < 2; t++) {
            p.Set(t, y, ink);
            p.Set(p.w - 1 - t, y, ink);
        }
}

// A 5 x 7 face for the icons' initials: one row a byte, bit 4 the left column.
const uint8_t kGlyphs[36][7] = {
    {14, 17, 17, 31, 17, 17, 17}, {30, 17, 17, 30, 17, 17, 30}, {14, 17, 16, 16, 16, 17, 14},  // A B C
    {30, 17, 17, 17, 17, 17, 30}, {31, 16, 16, 30, 16, 16, 31}, {31, 16, 16, 30, 16, 16, 16},  // D E F
    {14, 17, 16, 23, 17, 17, 15}, {17, 17, 17, 31, 17, 17, 17}, {14, 4, 4, 4, 4, 4, 14},       // G H I
    {7, 2, 2, 2, 2, 18, 12},      {17, 18, 20, 24, 20, 18, 17}, {16, 16, 16, 16, 16, 16, 31},  // J K L
    {17, 27, 21, 21, 17, 17, 17}, {17, 17, 25, 21, 19, 17, 17}, {14, 17, 17, 17, 17, 17, 14},  // M N O
    {30, 17, 17, 30, 16, 16, 16}, {14, 17, 17, 17, 21, 18, 13}, {30, 17, 17, 30, 20, 18, 17},  // P Q R
    {15, 16, 16, 14, 1, 1, 30},   {31, 4, 4, 4, 4, 4, 4},       {17, 17, 17, 17, 17, 17, 14},  // S T U
    {17, 17, 17, 17, 17, 10, 4},  {17, 17, 17, 21, 21, 21, 10}, {17, 17, 10, 4, 10, 17, 17},   // V W X
    {17, 17, 10, 4, 4, 4, 4},     {31, 1, 2, 4, 8, 16, 31},                                    // Y Z
    {14, 17, 19, 21, 25, 17, 14}, {4, 12, 4, 4, 4, 4, 14},      {14, 17, 1, 2, 4, 8, 31},      // 0 1 2
    {30, 1, 1, 14, 1, 1, 30},     {2, 6, 10, 18, 31, 2, 2},     {31, 16, 30, 1, 1, 17, 14},    // 3 4 5
    {6, 8, 16, 30, 17, 17, 14},   {31, 1, 2, 4, 8, 8, 8},       {14, 17, 17, 14, 17, 17, 14},  // 6 7 8
    {14, 17, 17, 15, 1, 2, 12},                                                                // 9
};

// Up to three letters or digits centred at twice the face's size; the
// picture's number as dots along the bottom edge keeps two icons with the
// same initials on the same colour apart.
void Initials(Picture& p, const char* text, uint32_t ink, int number) {
    int glyphs[3], n = 0;
    for (const char* c = text; *c && n < 3; c++) {
        char u = *c >= 'a' && *c <= 'z' ? (char)(*c - 32) : *c;
        if (u >= 'A' && u <= 'Z') glyphs[n++] = u - 'A';
        if (u >= '0' && u <= '9') glyphs[n++] = 26 + (u - '0');
    }
    int scale = p.w >= 32 ? 2 : 1;
    int width = n * 6 * scale - scale;
    int x0 = (p.w - width) / 2, y0 = (p.h - 7 * scale) / 2;
    for (int g = 0; g < n; g++)
        for (int row = 0; row < 7; row++)
            for (int col = 0; col < 5; col++)
                if (kGlyphs[glyphs[g]][row] & (16 >> col))
                    p.Fill(x0 + (g * 6 + col) * scale, y0 + row * scale, x0 + (g * 6 + col + 1) * scale,
                           y0 + (row + 1) * scale, ink);
    for (int bit = 0; bit < 12 && 3 + bit * 2 < p.w - 2; bit++)
        if (number & (1 << bit)) p.Set(3 + bit * 2, p.h - 3, ink);
}

int Write(const std::string& folder, const std::string& name, const Picture& p) {
    std::string path = folder + "/" + name;
    if (tload_WriteTGA32(path.c_str(), p.w, p.h, p.px.data(), true) != 1) {
        fprintf(stderr, "uipicgen: cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}

// The nine frame pieces: corners are bevelled squares, edges bands.
int Frame(const std::string& folder, const char* name, int side, uint32_t face, uint32_t edge) {
    static const char* const pieces[9] = {"TopLeft", "TopRight",   "Top",         "Left",  "Right",
                                          "Bottom",  "BottomLeft", "BottomRight", "Resize"};
    int failed = 0;
    for (int i = 0; i < 9; i++) {
        bool horizontal = i == 2 || i == 5, vertical = i == 3 || i == 4;
        int w = vertical ? side / 2 : side, h = horizontal ? side / 2 : side;
        Picture p(w, h, 0);
        Panel(p, 0, 0, w, h, face, edge, false);
        if (i == 8)
            for (int k = 3; k < side; k += 4)
                for (int t = 0; t < k; t++) p.Set(side - 1 - t, side - 1 - (k - t), Shade(edge, 140));
        failed |= Write(folder, std::string(name) + "_" + pieces[i] + ".tga", p);
    }
    return failed;
}

int Line(const std::string& folder, const char* line, int number) {
    char kind[16], name[64];
    int w, h;
    unsigned a, b;
    if (sscanf(line, "%15s %63s %d %d %x %x", kind, name, &w, &h, &a, &b) != 6 || w < 0 || h < 0 || w > kMaxSide ||
        h > kMaxSide) {
        fprintf(stderr, "uipicgen: line %d is not kind name width height colour colour\n", number);
        return 1;
    }
    std::string k = kind;
    if (k == "cursor") return Write(folder, name, Cursor(w, h, a, b));
    if (w == 0 || h == 0) {
        fprintf(stderr, "uipicgen: line %d: a picture needs a size\n", number);
        return 1;
    }
    if (k == "frame") return Frame(folder, name, w, a, b);
    if (k == "strip4" || k == "arrowup" || k == "arrowdown") {
        Picture p(w, h * 4, 0);
        if (k == "strip4")
            Strip4(p, h, a, b);
        else
            Arrow(p, h, a, b, k == "arrowup");
        return Write(folder, name, p);
    }
    if (k == "strip6") {
        Picture p(w, h * 6, 0);
        Strip6(p, h, a, b);
        return Write(folder, name, p);
    }
    if (k == "campmap") {
        Picture p(w, h, a);
        CampaignMap(p, a, b);
        return Write(folder, name, p);
    }
    if (k == "tile" || k == "icon") {
        Picture p(w, h, a);
        if (k == "tile")
            Panel(p, 0, 0, w, h, a, b, false);
        else
            Folder(p, a, b);
        return Write(folder, name, p);
    }
    if (k == "initials") {
        // initials NAME W H FACE INK TEXT: TEXT's first three letters or digits.
        char text[16] = "";
        if (sscanf(line, "%*s %*s %*d %*d %*x %*x %15s", text) != 1) {
            fprintf(stderr, "uipicgen: line %d: initials need a text\n", number);
            return 1;
        }
        Picture p(w, h, a);
        Panel(p, 0, 0, w, h, a, Shade(a, 160), false);
        Initials(p, text, b, number);
        return Write(folder, name, p);
    }
    fprintf(stderr, "uipicgen: line %d: unknown kind %s\n", number, kind);
    return 1;
}

}  // namespace

int ShowReport(const char* message, const char* caption, int level, uint32_t flags) {
    (void)level;
    (void)flags;
    fprintf(stderr, "uipicgen: %s%s%s\n", caption ? caption : "", caption ? ": " : "", message);
    return 0;
}

int main(int argc, char** argv) {
    const char* usage = "usage: uipicgen TABLE DATA    draw the interface pictures into DATA/textures/interface\n";
    if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
        fputs(usage, stdout);
        return 0;
    }
    for (int i = 1; i < argc; i++) {
        if (argv[i][0] == '-') {
            fprintf(stderr, "uipicgen: unknown option %s\n", argv[i]);
            fputs(usage, stderr);
            return 2;
        }
    }
    if (argc != 3) {
        fputs(usage, stderr);
        return 2;
    }
    FILE* table = fopen(argv[1], "r");
    if (!table) {
        fprintf(stderr, "uipicgen: cannot read %s\n", argv[1]);
        return 1;
    }
    error_Init(ShowReport, nullptr, nullptr, 0, "uipicgen");
    file_Init(nullptr);
    std::string folder = std::string(argv[2]) + "/textures/interface";
    char line[512];
    int failed = 0, number = 0;
    while (fgets(line, sizeof(line), table)) {
        number++;
        const char* p = line;
        while (*p == ' ' || *p == '\t') p++;
        if (*p == '#' || *p == '\n' || *p == '\r' || !*p) continue;
        failed |= Line(folder, p, number);
    }
    fclose(table);
    file_Shutdown();
    return failed;
}
