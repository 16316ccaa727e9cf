// Fonts: the glyph table read from a sheet, measuring, the layout of colour
// codes, carets and tabs, texts that end inside a code or hold any byte, bad
// sheets, the font manager's table, and a sheet the build generated.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "render_fixture.h"
#include "shared/core/mem.h"
#include "shared/render/font.h"
#include "shared/render/fontmgr.h"
#include "shared/render/primitive.h"
#include "shared/render/texturemgr.h"
#include "shared/render/tload.h"
#include "support/child_process.h"
#include "support/report_capture.h"

namespace {

// Every sheet made here has this size, and every glyph this height, so the expected coordinates
// below can be written out by hand.
constexpr int kSheetW = 256, kSheetH = 256, kBox = 10;

// A sheet as fontgen lays it out: cell n is `widths[n]` wide and kBox high,
// its outline a marker row along the top and a column down the left.
std::vector<uint32_t> MakeSheet(const std::vector<int>& widths) {
    std::vector<uint32_t> px((size_t)kSheetW * kSheetH, 0);
    int x = 0, y = 0;
    for (int w : widths) {
        // A cell takes w + 4 columns: the outline column, w pixels of box, two more columns under
        // the marker row and one blank. Rows likewise step by kBox + 4 = 14. A cell that would
        // cross the right edge starts a new row.
        if (x + w + 4 > kSheetW) {
            x = 0;
            y += kBox + 4;
        }
        // The marker row is 3 pixels longer than the box is wide, and the column 3 longer than the
        // box is high, so a reader gets the size back by taking 3 off each run. The blank column
        // after it keeps neighbouring runs apart.
        for (int k = 0; k < w + 3; k++) px[(size_t)y * kSheetW + x + k] = FONT_MARKER_ARGB;
        for (int k = 0; k < kBox + 3; k++) px[(size_t)(y + k) * kSheetW + x] = FONT_MARKER_ARGB;
        x += w + 4;
    }
    return px;
}

// Glyph widths: code c is (c % 5) + 3 pixels wide, so every code differs from its neighbour.
int WidthOf(int code) { return code % 5 + 3; }

// The position in the list is the character code, since cells are read in order and cell n becomes
// glyph n.
std::vector<int> Widths(int count) {
    std::vector<int> w;
    for (int c = 0; c < count; c++) w.push_back(WidthOf(c));
    return w;
}

// A font read from a sheet in memory, with no device or file needed. `cells` sets how many codes
// it has, from 0 up, so the default covers 0 to 127.
struct SheetFont {
    Font font{};
    explicit SheetFont(int cells = 128) {
        strcpy(font.face, "Test");
        font.size = 10;
        font.scale = 1.0f;
        font.colour = FONT_DEFAULT_COLOUR;
        std::vector<uint32_t> px = MakeSheet(Widths(cells));
        // EXPECT and not ASSERT, because a fatal googletest assertion returns from the function
        // and cannot be used in a constructor.
        EXPECT_TRUE(font_ReadGlyphsFromPixels(&font, px.data(), kSheetW, kSheetH, kSheetW * 4, D3DFMT_A8R8G8B8, kSheetW,
                                              kSheetH));
    }
};

// The sink handed to font_LayoutText(): `context` is the vector to fill, and each quad is copied
// into it in drawing order.
void Collect(const FontQuad* q, void* context) { ((std::vector<FontQuad>*)context)->push_back(*q); }

// Lays the text out at y = 0 and checks on every call that the returned count equals the number of
// quads passed to the sink. The text is passed as a C string, so it ends at its first zero byte.
std::vector<FontQuad> Layout(const Font& font, const std::string& text, float x = 0, uint32_t colour = 0xFFFFFFFF,
                             uint32_t flags = 0) {
    std::vector<FontQuad> quads;
    int n = font_LayoutText(&font, x, 0, colour, text.c_str(), flags, Collect, &quads);
    EXPECT_EQ(n, (int)quads.size());
    return quads;
}

// ---------------------------------------------------------------- the glyph table

TEST(FontSheet, CellsBecomeGlyphsInOrderAcrossRows) {
    SheetFont s(128);
    const Font& f = s.font;
    EXPECT_EQ(f.glyphCount, 128);
    EXPECT_EQ(f.lineHeight, kBox);
    EXPECT_EQ(f.textureWidth, kSheetW);
    // Cell 0 at the origin: its box starts one pixel inside the outline.
    EXPECT_EQ(f.glyphRects[0].left, 1);
    EXPECT_EQ(f.glyphRects[0].top, 1);
    // Right and bottom are exclusive: glyph 0 is 3 wide and runs from 1 to 4.
    EXPECT_EQ(f.glyphRects[0].right, 1 + WidthOf(0));
    EXPECT_EQ(f.glyphRects[0].bottom, 1 + kBox);
    int secondRow = -1;
    for (int c = 0; c < 128; c++) {
        EXPECT_EQ(f.glyphWidths[c], WidthOf(c)) << c;
        // The four texture coordinates are left, top, right and bottom, each a pixel position
        // divided by the sheet's size.
        EXPECT_FLOAT_EQ(f.glyphUV[c][0], f.glyphRects[c].left / (float)kSheetW) << c;
        EXPECT_FLOAT_EQ(f.glyphUV[c][3], f.glyphRects[c].bottom / (float)kSheetH) << c;
        // Remembers the first code whose box is below the first row. Five cells take 7 + 8 + 9 +
        // 10 + 11 = 45 columns, so codes 0 to 27 end at column 249, and code 28, needing 10 more,
        // is the first to wrap.
        if (secondRow < 0 && f.glyphRects[c].top > 1) secondRow = c;
    }
    // The next row begins three pixels below the lowest box of the row before.
    ASSERT_GT(secondRow, 0);
    EXPECT_EQ(f.glyphRects[secondRow].top, 1 + kBox + 3 + 1);
    EXPECT_EQ(f.glyphRects[secondRow].left, 1);
}

TEST(FontSheet, SixteenBitSheetsReadLikeThirtyTwoBitOnes) {
    std::vector<uint32_t> px = MakeSheet(Widths(40));
    std::vector<uint16_t> px16(px.size());
    // Only the marker matters when glyphs are looked for, so each marker pixel is replaced by its
    // 16-bit form and the rest stays 0. The pitch passed below is in bytes and halves with the
    // pixel size.
    for (size_t i = 0; i < px.size(); i++) px16[i] = px[i] == FONT_MARKER_ARGB ? FONT_MARKER_ARGB16 : 0;
    Font f{};
    ASSERT_TRUE(
        font_ReadGlyphsFromPixels(&f, px16.data(), kSheetW, kSheetH, kSheetW * 2, D3DFMT_A4R4G4B4, kSheetW, kSheetH));
    EXPECT_EQ(f.glyphCount, 40);
    EXPECT_EQ(f.glyphWidths[39], WidthOf(39));
}

TEST(FontSheet, BadSheetsAreRefusedAndTheTableIsKept) {
    testsupport::ReportCapture reports;
    // A font already loaded with 60 glyphs. The refusals below are tried on it, so a count that is
    // still 60 shows that a failed read leaves the old table alone.
    SheetFont s(60);
    std::vector<uint32_t> px = MakeSheet(Widths(60));
    // Room for the most the encoder could need: an 18-byte TGA header, 4 bytes a pixel and a
    // 26-byte footer. The vector is then cut to what was written.
    std::vector<uint8_t> good(18 + px.size() * 4 + 26);
    size_t written = 0;
    ASSERT_TRUE(tload_EncodeTGA32(kSheetW, kSheetH, px.data(), true, good.data(), good.size(), &written));
    good.resize(written);

    std::vector<uint32_t> blank((size_t)kSheetW * kSheetH, 0);
    std::vector<uint32_t> tiny = blank;
    tiny[0] = tiny[1] = FONT_MARKER_ARGB;  // an outline too short to hold a pixel
    std::vector<uint8_t> header(good.begin(), good.begin() + 18);
    std::vector<uint8_t> big = good;
    big[13] = 0x20;  // width 8192 + 256: more pixels than the file holds
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* report;
    } cases[] = {
        {"header only", header, "not a readable TGA"},
        {"cut in the pixels", std::vector<uint8_t>(good.begin(), good.begin() + 18 + 1000), "not a readable TGA"},
        {"size beyond the data", big, "not a readable TGA"},
        {"empty file", {}, "not a readable TGA"},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that a report from the case before cannot satisfy this one.
        reports.Clear();
        EXPECT_FALSE(font_ReadSheet(&s.font, c.bytes.data(), c.bytes.size())) << c.what;
        EXPECT_TRUE(reports.Saw(c.report, ERROR_LEVEL_WARNING)) << c.what;
        EXPECT_EQ(s.font.glyphCount, 60) << c.what;
    }
    // These two get past the file format and fail in the search for cells. A marker run is 3
    // longer than its glyph, so the run of 2 in `tiny` leaves no width at all.
    struct PixelCase {
        const char* what;
        const std::vector<uint32_t>* pixels;
        const char* report;
    } pixelCases[] = {{"no cells", &blank, "no glyph cells"}, {"cell too small", &tiny, "too small"}};
    for (const PixelCase& c : pixelCases) {
        reports.Clear();
        EXPECT_FALSE(font_ReadGlyphsFromPixels(&s.font, c.pixels->data(), kSheetW, kSheetH, kSheetW * 4,
                                               D3DFMT_A8R8G8B8, kSheetW, kSheetH))
            << c.what;
        EXPECT_TRUE(reports.Saw(c.report, ERROR_LEVEL_WARNING)) << c.what;
        EXPECT_EQ(s.font.glyphCount, 60) << c.what;
        // The last glyph's width is checked as well as the count, since a table could be partly
        // overwritten with its count unchanged.
        EXPECT_EQ(s.font.glyphWidths[59], WidthOf(59)) << c.what;
    }
    EXPECT_TRUE(font_ReadSheet(&s.font, good.data(), good.size()));
    // The refusals are warnings by design; since the last Clear() nothing graver may have been
    // reported.
    EXPECT_FALSE(reports.SawAnyAtOrBelow(ERROR_LEVEL_ERROR));
}

// ---------------------------------------------------------------- measuring

TEST(FontMeasure, AdvancesOfCodes32To127WithCodesSkipped) {
    // The sheet has glyphs for codes up to 254, so the case with codes above 127 measures nothing
    // because of the measuring rule and not for want of a glyph.
    SheetFont s(255);
    // Adds up the expected widths on its own. The cast matters because plain char may be signed,
    // which would make codes from 128 up negative.
    auto w = [](const char* t) {
        int sum = 0;
        for (const char* p = t; *p; p++) sum += WidthOf((unsigned char)*p);
        return sum;
    };
    // The literals are split after each escape because a hex escape takes in every hex digit that
    // follows: "\x05c0" in one piece would be a single escape and not the code 5 followed by a
    // colour.
    struct Case {
        std::string text;
        int width;
    } cases[] = {
        {"AB", w("AB")},
        {"\x05"
         "c0xFF00FF00XY",
         w("XY")},
        {"\x05"
         "bA\x05"
         "dB",
         w("AB")},
        {"\x05"
         "qA",
         w("A")},           // an unknown letter is skipped with the code
        {"A\x07", w("A")},  // a trailing caret does not widen the text
        {"A\x05", w("A")},  // ends right after the code
        {"A\x05"
         "c0xFF",
         w("A")},  // ends inside the colour digits
        {"A\t\x01"
         "B",
         w("AB")},  // other control codes are ignored
        {"A\x80\xC8\xFF"
         "B",
         w("AB")},  // codes above 127 are not measured
        {"", 0},
    };
    for (const Case& c : cases) {
        // The starting values of -1 make a call that succeeds without writing its results fail the
        // checks.
        int width = -1, height = -1;
        ASSERT_TRUE(font_GetTextExtent(&s.font, c.text.c_str(), &width, &height));
        EXPECT_EQ(width, c.width) << c.text;
        // The height is that of one line whatever the text holds, even for the empty text.
        EXPECT_EQ(height, kBox);
    }
    int width, height;
    EXPECT_FALSE(font_GetTextExtent(&s.font, nullptr, &width, &height));
    EXPECT_FALSE(font_GetTextExtent(&s.font, "A", nullptr, &height));
}

TEST(FontMeasure, CharacterIndexAtAPoint) {
    SheetFont s;
    // 'A' is 65 % 5 + 3 = 3 pixels wide and 'B' is 4, so x from 0 to 2 is character 0, 3 to 6 is
    // character 1, and 7 is already past the end. The answers for a miss differ: -1 above or below
    // the line, -2 to the left, -3 to the right. A y equal to the line height counts as below.
    int a = WidthOf('A'), b = WidthOf('B');
    struct Case {
        int x, y, index;
    } cases[] = {
        {0, 0, 0},    {a - 1, 5, 0}, {a, 5, 1},   {a + b - 1, 9, 1}, {a + b, 0, -3},
        {200, 0, -3}, {-1, 0, -2},   {0, -1, -1}, {0, kBox, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(font_GetCharIndexAtPoint(&s.font, "AB", c.x, c.y), c.index) << c.x << "," << c.y;
    EXPECT_EQ(font_GetCharIndexAtPoint(&s.font, nullptr, 0, 0), -1);
}

// ---------------------------------------------------------------- layout

TEST(FontLayout, QuadsSitHalfAPixelUpAndLeftWithNudgedTextureCoordinates) {
    SheetFont s;
    std::vector<FontQuad> q;
    font_LayoutText(&s.font, 10, 20, 0xFF112233, "AB", 0, Collect, &q);
    ASSERT_EQ(q.size(), 2u);
    const Font& f = s.font;
    // Direct3D of this generation puts pixel centres on whole coordinates, so the corners move by
    // half a pixel to line texels up with pixels.
    EXPECT_FLOAT_EQ(q[0].x0, 9.5f);
    EXPECT_FLOAT_EQ(q[0].y0, 19.5f);
    EXPECT_FLOAT_EQ(q[0].x1, 10 + WidthOf('A') - 0.5f);
    EXPECT_FLOAT_EQ(q[0].y1, 20 + kBox - 0.5f);
    // Both u coordinates move right by a hundredth of a texel, which keeps the sampled width the
    // same; v is left as it is.
    EXPECT_FLOAT_EQ(q[0].u0, f.glyphUV[int{'A'}][0] + 0.01f / kSheetW);
    EXPECT_FLOAT_EQ(q[0].u1, f.glyphUV[int{'A'}][2] + 0.01f / kSheetW);
    EXPECT_FLOAT_EQ(q[0].v0, f.glyphUV[int{'A'}][1]);
    EXPECT_EQ(q[0].colour, 0xFF112233u);
    // The second quad starts exactly where the first one ends, 10 + 3 - 0.5 = 12.5, with no gap
    // between them.
    EXPECT_FLOAT_EQ(q[1].x0, 10 + WidthOf('A') - 0.5f);
    EXPECT_EQ(q[1].code, 'B');
}

TEST(FontLayout, ColourCodesCaretsAndTerminators) {
    SheetFont s;
    // The font's own colour differs from the colour of the call, so a switch to either can be told
    // from the other.
    s.font.colour = 0xFF0000FF;
    const uint32_t call = 0xFFFFFFFF;
    int a = WidthOf('A');
    // One expected quad, listed in drawing order, with x as the pen position before the half-pixel
    // shift.
    struct Drawn {
        int code;
        float x;
        uint32_t colour;
    };
    // Code 5 starts a colour change: 'c' takes ten characters such as 0xFF00FF00, 'b' switches to
    // the font's colour and 'd' back to the call's. Code 7 is the caret, drawn as '_' at the pen
    // without moving it, so the next character lands at the same x. A text that ends anywhere
    // inside a code simply ends the drawing.
    struct Case {
        const char* what;
        std::string text;
        std::vector<Drawn> drawn;
    } cases[] = {
        {"hex colour, then the next character drawn",
         "\x05"
         "c0xFF00FF00XY",
         {{'X', 0, 0xFF00FF00}, {'Y', (float)WidthOf('X'), 0xFF00FF00}}},
        {"font colour, then back to the call's",
         "\x05"
         "bA\x05"
         "dA",
         {{'A', 0, 0xFF0000FF}, {'A', (float)a, call}}},
        {"unknown letter skipped with the code",
         "\x05"
         "zA",
         {{'A', 0, call}}},
        {"caret draws '_' without advancing",
         "A\x07"
         "B",
         {{'A', 0, call}, {'_', (float)a, call}, {'B', (float)a, call}}},
        {"ends after the colour prefix", "A\x05", {{'A', 0, call}}},
        {"ends after the colour letter",
         "A\x05"
         "c",
         {{'A', 0, call}}},
        {"ends inside the colour digits",
         "A\x05"
         "c0xFF00",
         {{'A', 0, call}}},
        {"ends right after the digits",
         "A\x05"
         "c0xFF00FF00",
         {{'A', 0, call}}},
        {"a space advances without a quad", "A B", {{'A', 0, call}, {'B', (float)(a + WidthOf(' ')), call}}},
        {"codes beyond the sheet neither draw nor advance",
         "A\x80\xC8\xFF"
         "B",
         {{'A', 0, call}, {'B', (float)a, call}}},
        {"other control codes are skipped",
         "\x01\x02\x1F"
         "A",
         {{'A', 0, call}}},
    };
    for (const Case& c : cases) {
        std::vector<FontQuad> q = Layout(s.font, c.text, 0, call);
        // Fatal, because the loop below indexes the expected list by the number of quads drawn.
        ASSERT_EQ(q.size(), c.drawn.size()) << c.what;
        for (size_t i = 0; i < q.size(); i++) {
            EXPECT_EQ(q[i].code, c.drawn[i].code) << c.what << " #" << i;
            // Adding 0.5 takes back the half-pixel shift and gives the pen position.
            EXPECT_FLOAT_EQ(q[i].x0 + 0.5f, c.drawn[i].x) << c.what << " #" << i;
            EXPECT_EQ(q[i].colour, c.drawn[i].colour) << c.what << " #" << i;
        }
    }
}

TEST(FontLayout, CodesUpTo254DrawFromAFullSheetAnd255Never) {
    // 255 cells cover codes 0 to 254, so 255 has no glyph on even the largest sheet. Layout draws
    // and advances the codes above 127, whereas font_GetTextExtent() does not count them.
    SheetFont s(255);
    std::vector<FontQuad> q = Layout(s.font,
                                     "\xC8\xFE\xFF"
                                     "A");
    ASSERT_EQ(q.size(), 3u);
    EXPECT_EQ(q[0].code, 200);
    EXPECT_EQ(q[1].code, 254);
    EXPECT_EQ(q[2].code, 'A');
    // 200 is 3 wide and 254 is 7, so 'A' stands at 10; code 255 between them adds nothing.
    EXPECT_FLOAT_EQ(q[2].x0 + 0.5f, (float)(WidthOf(200) + WidthOf(254)));
}

// Every byte 1..255 in a buffer that ends at its terminator: the sanitizer
// build catches a read past it.
TEST(FontLayout, EveryByteValueStaysInsideTheText) {
    for (int cells : {128, 255}) {
        SheetFont s(cells);
        // Each pass begins one value later and runs up to 255, so every value is once the first
        // character, and those that start a code are met with different text behind them.
        for (int start = 1; start <= 255; start++) {
            int n = 256 - start;
            // An allocation of exactly the text and its terminator, so that reading one byte more
            // leaves the block. A std::string may have spare room that would hide it.
            char* text = (char*)malloc((size_t)n + 1);
            for (int i = 0; i < n; i++) text[i] = (char)(start + i);
            text[n] = 0;
            std::vector<FontQuad> q;
            font_LayoutText(&s.font, 0, 0, 0xFFFFFFFF, text, FONT_COLOUR_SHADOW, Collect, &q);
            for (const FontQuad& quad : q) EXPECT_LT(quad.code, cells);
            int w, h;
            EXPECT_TRUE(font_GetTextExtent(&s.font, text, &w, &h));
            // The returned index does not matter here; the call is made for its reads through the
            // text.
            font_GetCharIndexAtPoint(&s.font, text, 1000, 0);
            free(text);
        }
    }
}

TEST(FontLayout, TabsJumpToTheNextStopAndPastTheLastToZero) {
    SheetFont s;
    // Stops are given by index and x position. They are compared with the pen's own x and not with
    // the distance from where the text began, which is why a text starting at 49 jumps to 50.
    font_SetTabStop(&s.font, 0, 50);
    font_SetTabStop(&s.font, 1, 100);
    struct Case {
        // Only a stop beyond the pen counts: standing exactly on 50 goes on to 100, and standing
        // on 100 finds none left and goes to 0.
        float start, expected;
    } cases[] = {{0, 50}, {49, 50}, {50, 100}, {60, 100}, {100, 0}, {150, 0}};
    for (const Case& c : cases) {
        std::vector<FontQuad> q = Layout(s.font, "\tB", c.start);
        ASSERT_EQ(q.size(), 1u);
        EXPECT_FLOAT_EQ(q[0].x0 + 0.5f, c.expected) << c.start;
    }
    testsupport::ReportCapture reports;
    // Index 10 is already out of range. The call answers 10 and warns, and stores no stop.
    EXPECT_EQ(font_SetTabStop(&s.font, 10, 5), 10);
    EXPECT_TRUE(reports.Saw("Tab index out of range", ERROR_LEVEL_WARNING));
    font_ClearTabStops(&s.font);
    // With the stops cleared a tab goes to 0 from wherever the pen is, the same as past the last
    // stop.
    EXPECT_FLOAT_EQ(Layout(s.font, "\tB", 30)[0].x0 + 0.5f, 0.0f);
}

TEST(FontLayout, ShadowsUnderColouredStretchesAndClipping) {
    SheetFont s;
    std::vector<FontQuad> q = Layout(s.font,
                                     "A\x05"
                                     "c0xFF00FF00B",
                                     0, 0xFFFFFFFF, FONT_COLOUR_SHADOW);
    // Shadows are drawn only under text recoloured by a code, so 'A' in the call's colour gives
    // one quad and 'B' gives three shadows and itself.
    ASSERT_EQ(q.size(), 5u);  // A plain; B with three shadows first
    EXPECT_EQ(q[0].colour, 0xFFFFFFFFu);
    const float b = (float)WidthOf('A');
    // The shadow copies lie one pixel right, one pixel down, and both.
    const float offsets[3][2] = {{1, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(q[1 + i].colour, FONT_SHADOW_ARGB);
        EXPECT_FLOAT_EQ(q[1 + i].x0 + 0.5f, b + offsets[i][0]);
        EXPECT_FLOAT_EQ(q[1 + i].y0 + 0.5f, offsets[i][1]);
    }
    // The glyph itself comes last, so that it is drawn over its shadows.
    EXPECT_EQ(q[4].colour, 0xFF00FF00u);

    // Clipped: only glyphs whose right edge lies within the rectangle.
    font_SetTextClipRect(1, 0, 0, WidthOf('A') + WidthOf('B'), 100);
    // The right edges are at 3, 7 and 12 and the rectangle ends at 7, so 'C' is dropped. An edge
    // exactly on the limit is still inside.
    EXPECT_EQ(Layout(s.font, "ABC").size(), 2u);
    // The rectangle now begins at 4. 'A' ends at 3 and is dropped, while 'B' starts at 3 but ends
    // at 7 and is drawn whole: glyphs are kept or dropped, never cut.
    font_SetTextClipRect(1, WidthOf('A') + 1, 0, 100, 100);
    EXPECT_EQ(Layout(s.font, "ABC").size(), 2u);
    // The rectangle is set without naming a font and stays in force until changed, so it has to be
    // switched off here or later layouts would be clipped as well.
    font_SetTextClipRect(0, 0, 0, 0, 0);
    EXPECT_EQ(Layout(s.font, "ABC").size(), 3u);
}

TEST(FontLayout, WorldTextLinesStepDownAndCentre) {
    SheetFont s;
    std::vector<FontWorldQuad> q;
    // Up along z and sideways along x, with the text placed at the origin, so corner coordinates
    // can be read directly as offsets from the position.
    D3DVECTOR pos = {0, 0, 0}, up = {0, 0, 1}, side = {1, 0, 0};
    auto sink = [](const FontWorldQuad* quad, void* c) { ((std::vector<FontWorldQuad>*)c)->push_back(*quad); };
    font_LayoutTextInWorld(&s.font, &pos, &up, &side, 0xFFFFFFFF, "AB\nA", FONT_CENTRED, sink, &q);
    // Two glyphs on the first line and one on the second; the line break itself gives no quad.
    ASSERT_EQ(q.size(), 3u);
    // One font pixel is 0.0125 units in the world, so a line of 10 pixels is 0.125 high.
    const float px = 0.0125f, line = kBox * px;
    EXPECT_FLOAT_EQ(q[0].corners[0].z, line);  // the top of the first line
    EXPECT_FLOAT_EQ(q[0].corners[0].x, -(WidthOf('A') + WidthOf('B')) * px / 2);
    EXPECT_FLOAT_EQ(q[0].corners[1].z, 0.0f);  // its bottom on the position
    // Each further line steps down by 0.8 of the line height, not the whole of it: 0.125 - 0.1 =
    // 0.025.
    EXPECT_FLOAT_EQ(q[2].corners[0].z, line - 0.8f * line);
    // Each line is centred by its own width, so the shorter second line starts further to the
    // right than the first.
    EXPECT_FLOAT_EQ(q[2].corners[0].x, -WidthOf('A') * px / 2);
}

// ---------------------------------------------------------------- the font manager

class FontManager : public rendertest::FontDevice {
protected:
    void SetUp() override {
        FontDevice::SetUp();
        std::filesystem::create_directories("textures/interface");
        std::vector<uint32_t> px = MakeSheet(Widths(128));
        // The name is made up of "font_", the face and the size. Only this one sheet is written,
        // so a request for another face or size finds no file.
        ASSERT_EQ(tload_WriteTGA32("textures/interface/font_Test10.tga", kSheetW, kSheetH, px.data(), true), 1);
    }
};

TEST_F(FontManager, LooksFontsUpByFaceInAnyCaseSizeAndStyle) {
    int a = fontmgr_GetFont("Test", 10, 0);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(fontmgr_GetFont("tEST", 10, 0), a);
    // The style is part of the key: the same face and size with another style gets its own entry.
    int other = fontmgr_GetFont("Test", 10, 8);
    EXPECT_NE(other, a);
    // The count includes entry 0, which is never a font, so two fonts make 3.
    EXPECT_EQ(fontmgr_GetCount(), 3);
    // The sheet was read through the texture manager from the device's texture.
    const Font* f = fontmgr_GetFontRecord(a);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->glyphCount, 128);
    EXPECT_EQ(fontmgr_GetFontHeight(a), kBox);
    int w, h;
    ASSERT_TRUE(fontmgr_GetTextExtent(a, "AB", 0, &w, &h));
    EXPECT_EQ(w, WidthOf('A') + WidthOf('B'));
    // The text's position is taken off the point first: 103 - 100 = 3 is the first column of 'B',
    // and 52 - 50 = 2 lies within the line.
    EXPECT_EQ(fontmgr_GetCharIndexAtPoint(a, 100, 50, "AB", 0, 100 + WidthOf('A'), 52), 1);
}

TEST_F(FontManager, OnlyIndicesOneToCountLessOneAreFonts) {
    int a = fontmgr_GetFont("Test", 10, 0);
    // The starting values are not zero, to show that a refused measurement writes zeros and does
    // not leave the caller's variables alone.
    int w = 7, h = 7;
    // The reserved entry 0, a negative index, the first index past the only font, and one far
    // beyond the table.
    for (int bad : {0, -1, a + 1, 1000}) {
        EXPECT_FALSE(fontmgr_DrawText(bad, 0, 0, 0xFFFFFFFF, "A", 0)) << bad;
        EXPECT_FALSE(fontmgr_GetTextExtent(bad, "A", 0, &w, &h)) << bad;
        EXPECT_EQ(w, 0);
        EXPECT_EQ(h, 0);
        EXPECT_EQ(fontmgr_GetFontHeight(bad), 0) << bad;
        EXPECT_EQ(fontmgr_GetFontRecord(bad), nullptr) << bad;
        EXPECT_EQ(fontmgr_GetCharIndexAtPoint(bad, 0, 0, "A", 0, 0, 0), -1) << bad;
    }
    reports.Clear();
    fontmgr_ChangeFontData(0, "x.ttf", 10, 0);
    EXPECT_TRUE(reports.Saw("Bad handle to fontmgr_ChangeFontData()", ERROR_LEVEL_WARNING));
}

TEST_F(FontManager, The99thFontOfTheDefaultTableIsRefused) {
    // Entry 0 is reserved, so the 98 fonts take indices 1 to 98. None of these sizes has a sheet,
    // and each still gets an entry.
    for (int i = 1; i <= 98; i++) EXPECT_EQ(fontmgr_GetFont("Test", 100 + i, 0), i);
    reports.Clear();
    EXPECT_EQ(fontmgr_GetFont("Test", 500, 0), 0);
    EXPECT_EQ(fontmgr_GetFont("Test", 501, 0), 0);
    // Two requests were refused but only one report is made, so code that asks again and again
    // does not flood the log.
    EXPECT_EQ(reports.Count("font table is full"), 1);
    // Size 150 was the 50th request. The search for an existing font comes before the check for
    // room, and it ignores the case of the face.
    EXPECT_EQ(fontmgr_GetFont("test", 150, 0), 50);  // found fonts are still answered
}

TEST_F(FontManager, ShadowAndOutlineDrawCopiesFirst) {
    int a = fontmgr_GetFont("Test", 10, 0);
    // A shadow adds one copy and an outline four, with the text itself on top: both together make
    // 1 + 4 + 1 = 6.
    struct Case {
        uint32_t flags;
        int copies;
    } cases[] = {{0, 1}, {FONT_SHADOW, 2}, {FONT_OUTLINE, 5}, {FONT_SHADOW | FONT_OUTLINE, 6}};
    for (const Case& c : cases) {
        // Both records keep growing from call to call, so they are emptied before each case.
        primitive_ClearRecord();
        fontmgr_ClearRecord();
        EXPECT_TRUE(fontmgr_DrawText(a, 5, 6, 0xFF000000, "AB", c.flags));
        EXPECT_EQ(primitive_GetQuadCount(), 2 * c.copies) << c.flags;
        // One call leaves one text record, however many copies were drawn for it.
        ASSERT_EQ(fontmgr_GetRecordCount(), 1);
        EXPECT_STREQ(fontmgr_GetRecord(0)->text, "AB");
    }
}

TEST_F(FontManager, AFontWithoutItsSheetIsReportedAndMeasuresFixedPitch) {
    int a = fontmgr_GetFont("Missing", 10, 0);
    // The font gets a valid handle even without its sheet, so callers can go on using it.
    ASSERT_NE(a, 0);
    EXPECT_TRUE(reports.Saw("Unable to load font texture interface\\font_Missing10.tga", ERROR_LEVEL_WARNING));
    // One report for the one missing file, naming where it was looked for;
    // the texture layer is not asked for a file that is not there.
    EXPECT_EQ(reports.Reports().size(), 1u) << reports.Text();
    EXPECT_TRUE(reports.Saw("no such file under textures")) << reports.Text();
    int w, h;
    ASSERT_TRUE(fontmgr_GetTextExtent(a, "abc", 0, &w, &h));
    // Without glyphs each character counts as 6 wide and the line as 12 high: 3 * 6 = 18.
    EXPECT_EQ(w, 18);
    EXPECT_EQ(h, 12);
    primitive_ClearRecord();
    EXPECT_TRUE(fontmgr_DrawText(a, 0, 0, 0xFFFFFFFF, "abc", 0));
    // Drawing still succeeds, but with no glyphs there is nothing to put on the screen.
    EXPECT_EQ(primitive_GetQuadCount(), 0);
}

// ---------------------------------------------------------------- font files

void PutBE16(std::vector<uint8_t>& b, size_t at, unsigned v) {
    // TrueType files store numbers high byte first. The bytes are written in place, so the vector
    // must already reach past `at` + 1.
    b[at] = (uint8_t)(v >> 8);
    b[at + 1] = (uint8_t)v;
}
void PutBE32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    PutBE16(b, at, v >> 16);
    PutBE16(b, at + 2, v & 0xFFFF);
}

// A TrueType offset table with one "name" table of (platform, name id, text) records.
std::vector<uint8_t> MakeTrueType(const std::vector<std::tuple<int, int, std::string>>& records) {
    // 12 bytes of file header and one table entry of 16 bytes, so the table itself begins at 28.
    // Fields that are not set stay 0, the entry's checksum among them.
    std::vector<uint8_t> f(12 + 16, 0);
    PutBE32(f, 0, 0x00010000);
    PutBE16(f, 4, 1);
    memcpy(&f[12], "name", 4);
    size_t at = f.size();
    // The name table starts with 6 bytes, its record count at 2 and the start of its strings at 4,
    // followed by 12 bytes for each record.
    std::vector<uint8_t> table(6 + records.size() * 12, 0);
    PutBE16(table, 2, (unsigned)records.size());
    // The strings begin where the records end, so this has to be stored before the strings are
    // appended to the table.
    PutBE16(table, 4, (unsigned)table.size());
    std::vector<uint8_t> strings;
    for (size_t i = 0; i < records.size(); i++) {
        auto& [platform, id, text] = records[i];
        PutBE16(table, 6 + i * 12, (unsigned)platform);
        PutBE16(table, 6 + i * 12 + 6, (unsigned)id);
        PutBE16(table, 6 + i * 12 + 8, (unsigned)text.size());
        // The offset counts from the start of the strings and must be taken before this record's
        // own text is added.
        PutBE16(table, 6 + i * 12 + 10, (unsigned)strings.size());
        strings.insert(strings.end(), text.begin(), text.end());
    }
    table.insert(table.end(), strings.begin(), strings.end());
    PutBE32(f, 12 + 8, (uint32_t)at);
    // The length has to include the strings, which is why the entry is completed only after they
    // have been joined on.
    PutBE32(f, 12 + 12, (uint32_t)table.size());
    f.insert(f.end(), table.begin(), table.end());
    return f;
}

TEST(FontFileName, FullNameIsFoundCleanedAndBounded) {
    // Four UTF-16 characters, high byte first: "Ab/.". The length of 8 is given because the text
    // begins with a zero byte, at which an ordinary string constructor would stop.
    std::string wide("\0A\0b\0/\0.", 8);
    // Name id 4 is the full name and 1 only the family, which is not accepted in its place. A
    // record whose text starts with a zero byte counts as empty and the next is tried. Separators,
    // colons and dots each become '_', so the name cannot lead to another folder.
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        bool found;
        const char* name;
    } cases[] = {
        {"mac record", MakeTrueType({{1, 1, "Family"}, {1, 4, "Family Bold"}}), true, "Family Bold"},
        {"empty record skipped", MakeTrueType({{1, 4, std::string("\0x", 2)}, {1, 4, "Next"}}), true, "Next"},
        {"windows record in UTF-16", MakeTrueType({{3, 4, wide}}), true, "Ab__"},
        {"path characters cleaned", MakeTrueType({{1, 4, "..\\..\\evil/x:y"}}), true, "______evil_x_y"},
        {"no full name", MakeTrueType({{1, 1, "Family"}}), false, ""},
    };
    for (const Case& c : cases) {
        char out[FONTMGR_FULL_NAME];
        EXPECT_EQ(fontmgr_ReadFontName(c.file.data(), c.file.size(), out, sizeof out), c.found) << c.what;
        // The name is compared only on success; after a refusal nothing is expected of the buffer.
        if (c.found) {
            EXPECT_STREQ(out, c.name) << c.what;
        }
    }
    // Every cut of a good file is refused or read inside its length.
    std::vector<uint8_t> good = MakeTrueType({{1, 4, "Family Bold"}});
    // The text of the name is the last thing in the file, so even a cut of a single byte removes
    // part of it and must be refused. The whole length is left out of the loop.
    for (size_t n = 0; n < good.size(); n++) {
        // Each cut is copied to a buffer of its own, so a read beyond the shortened length leaves
        // the allocation and does not find the rest of the good file.
        std::vector<uint8_t> cut(good.begin(), good.begin() + (long)n);
        char out[FONTMGR_FULL_NAME];
        EXPECT_FALSE(fontmgr_ReadFontName(cut.data(), cut.size(), out, sizeof out)) << n;
    }
    std::vector<uint8_t> badVersion = good;
    // Turns the version 0x00010000 into 0x01010000, with everything after it still valid.
    badVersion[0] = 1;
    char out[FONTMGR_FULL_NAME];
    EXPECT_FALSE(fontmgr_ReadFontName(badVersion.data(), badVersion.size(), out, sizeof out));
}

// ---------------------------------------------------------------- the build's sheets

TEST(FontGeneratedSheet, TheBuildsSheetLoadsWithItsGlyphs) {
    std::string path = (testsupport::BuildFolder() / "run" / "textures" / "interface" / "font_Arial12.tga").string();
    // The sheet is a product of the build, so a tree in which it was not made skips the test and
    // does not fail it.
    if (access(path.c_str(), R_OK) != 0) GTEST_SKIP() << "no generated sheet at " << path;
    testsupport::ReportCapture reports;
    // File access is started here because the sheet is read from disk, without the device fixture
    // the manager tests use; file_Shutdown() at the end is its counterpart.
    file_Init(nullptr);
    Font f{};
    strcpy(f.face, "Arial");
    f.size = 12;
    f.scale = 1.0f;
    ASSERT_TRUE(font_ReadSheetFile(&f, path.c_str()));
    // One cell for each code from 0 to 254, the same count as the largest sheet made above.
    EXPECT_EQ(f.glyphCount, 255);
    // The exact height depends on the font the sheet was made from, so it is only held between one
    // and two times the size.
    EXPECT_GE(f.lineHeight, 12);
    EXPECT_LE(f.lineHeight, 24);
    for (int c = 'A'; c <= 'Z'; c++) EXPECT_GT(f.glyphWidths[c], 0) << c;
    EXPECT_GT(f.glyphWidths[int{' '}], 0);
    // A control code has its place in the table, so that later codes keep their index, but it has
    // no width.
    EXPECT_EQ(f.glyphWidths[1], 0);
    int iw, mw, h;
    ASSERT_TRUE(font_GetTextExtent(&f, "i", &iw, &h));
    ASSERT_TRUE(font_GetTextExtent(&f, "M", &mw, &h));
    EXPECT_LT(iw, mw);  // proportional
    std::vector<FontQuad> q = Layout(f, "Hello");
    // One quad for each letter: none of the five is missing from the sheet or taken for a control
    // code.
    EXPECT_EQ(q.size(), 5u);
    EXPECT_FALSE(reports.SawAny());
    file_Shutdown();
}

}  // namespace
