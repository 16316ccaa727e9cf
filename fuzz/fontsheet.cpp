// Fuzz target: font sheets (a 32-bit TGA whose glyph cells are outlined by
// marker pixels) read into a font's glyph table, then text laid out with it,
// measured and hit-tested as the interface does. The first two input bytes
// are the length of a text taken from what follows (a peer's chat line can
// reach any font); the rest is the sheet, held in a buffer of exactly its
// length. A sheet refused leaves the font as it was.
//
// Seeds: sheets of a few cells in one and in two rows, written by
//
//   fuzz_fontsheet --seeds <folder>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "shared/core/byteorder.h"
#include "shared/render/font.h"
#include "tests/support/quiet_errors.h"

namespace {

struct Counted {
    int quads;
    const Font* font;
};

void Sink(const FontQuad* q, void* context) {
    Counted* c = (Counted*)context;
    c->quads++;
    if (q->code < 0 || q->code >= c->font->glyphCount) abort();  // only glyphs the sheet has
    if (std::isnan(q->x0) || std::isnan(q->u0)) abort();
}

void WorldSink(const FontWorldQuad* q, void* context) {
    const Font* font = (const Font*)context;
    if (q->code < 0 || q->code >= font->glyphCount) abort();
}

// A sheet of width x height with cells of the given size in rows, outlined
// by the marker, stored top-down.
std::vector<uint8_t> Sheet(int width, int height, int cellW, int cellH, int cells) {
    std::vector<uint32_t> pixels((size_t)width * height, 0x00000000u);
    int x = 0, y = 0;
    for (int c = 0; c < cells; c++) {
        if (x + cellW + 2 > width) {
            x = 0;
            y += cellH + 2 + 3;
        }
        if (y + cellH + 2 > height) break;
        for (int i = 0; i < cellW + 2; i++) pixels[(size_t)y * width + x + i] = FONT_MARKER_ARGB;
        for (int j = 0; j < cellH + 2; j++) pixels[(size_t)(y + j) * width + x] = FONT_MARKER_ARGB;
        for (int j = 1; j <= cellH; j++)
            for (int i = 1; i <= cellW; i++) pixels[(size_t)(y + j) * width + x + i] = 0xFFFFFFFFu;
        x += cellW + 3;
    }
    std::vector<uint8_t> out(18 + pixels.size() * 4, 0);
    out[2] = 2;  // true colour
    byteorder_PutU16(out.data() + 12, (uint32_t)width);
    byteorder_PutU16(out.data() + 14, (uint32_t)height);
    out[16] = 32;
    out[17] = 0x28;  // top-down, 8 alpha bits
    for (size_t i = 0; i < pixels.size(); i++) byteorder_PutU32(out.data() + 18 + 4 * i, pixels[i]);
    return out;
}

int WriteSeeds(const char* folder) {
    const struct {
        const char* name;
        std::vector<uint8_t> sheet;
    } seeds[] = {
        {"one-row", Sheet(64, 16, 6, 10, 8)},
        {"two-rows", Sheet(40, 40, 5, 8, 12)},
    };
    for (const auto& seed : seeds) {
        const char text[] =
            "Ab\x05"
            "c0xFF00FF00gh\x09i\x07j\nk";
        std::vector<uint8_t> bytes(2);
        byteorder_PutU16(bytes.data(), sizeof text - 1);
        bytes.insert(bytes.end(), text, text + sizeof text - 1);
        bytes.insert(bytes.end(), seed.sheet.begin(), seed.sheet.end());
        std::string path = std::string(folder) + "/" + seed.name;
        FILE* f = fopen(path.c_str(), "wb");
        if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || fclose(f) != 0)
            return fprintf(stderr, "%s: not written\n", path.c_str()), 1;
        printf("%s: %zu bytes\n", path.c_str(), bytes.size());
    }
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    if (*argc == 3 && strcmp((*argv)[1], "--seeds") == 0) exit(WriteSeeds((*argv)[2]));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        testsupport::QuietErrors("fuzz");
        started = true;
    }
    if (size < 2 || size > (1 << 18)) return 0;
    size_t textLength = byteorder_GetU16(data);
    if (textLength > size - 2) textLength = size - 2;
    std::string text((const char*)data + 2, textLength);  // stops at a zero, as text does
    std::vector<uint8_t> sheet(data + 2 + textLength, data + size);

    static Font font;
    memset(&font, 0, sizeof font);
    snprintf(font.face, sizeof font.face, "fuzz");
    font.size = 12;
    font.scale = 1.0f;
    font_SetFixedPitch(&font);
    Font before = font;
    if (!font_ReadSheet(&font, sheet.data(), sheet.size())) {
        if (memcmp(&before, &font, sizeof font) != 0) abort();
        return 0;
    }
    if (font.glyphCount <= 0 || font.glyphCount > FONT_GLYPHS) abort();
    font_SetTabStop(&font, 0, 40);
    font_SetTabStop(&font, 1, 90);
    // The text given, and every code once.
    std::string every;
    for (int c = 1; c < 256; c++) every += (char)c;
    for (const std::string& t : {text, every}) {
        Counted counted{0, &font};
        font_LayoutText(&font, 3.0f, 5.0f, FONT_DEFAULT_COLOUR, t.c_str(), FONT_COLOUR_SHADOW, Sink, &counted);
        const D3DVECTOR at = {1, 2, 3}, up = {0, 0, 1}, side = {1, 0, 0};
        font_LayoutTextInWorld(&font, &at, &up, &side, FONT_DEFAULT_COLOUR, t.c_str(), FONT_CENTRED, WorldSink, &font);
        int width = 0, height = 0;
        font_GetTextExtent(&font, t.c_str(), &width, &height);
        int index = font_GetCharIndexAtPoint(&font, t.c_str(), width / 2, height / 2);
        if (index < -3 || index > (int)t.size()) abort();
    }
    return 0;
}
