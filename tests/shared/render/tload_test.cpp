// TGA and PCX files: conversions, row order, refusals, the writers' exact
// bytes, and pixels equal to an independent decoder's (ImageMagick).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "render_fixture.h"
#include "shared/core/file.h"
#include "shared/core/mem.h"
#include "shared/render/tload.h"
#include "tests/support/report_capture.h"

namespace {

using rendertest::MakeTGA;

TEST(TGA, TwentyFourBitsAreOpaqueWithRowsReversed) {
    // File order: bottom row (blue, green), then top row (red, white).
    auto f = MakeTGA(2, 2, 2, 24, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255});
    uint32_t px[4];
    ASSERT_TRUE(tload_ReadTGA32(f.data(), f.size(), px, 4));
    // Pixels are stored as blue, green, red. The top row comes last in the file, so its 0, 0, 255
    // becomes pixel 0, opaque red.
    EXPECT_EQ(px[0], 0xFFFF0000u);
    EXPECT_EQ(px[1], 0xFFFFFFFFu);
    EXPECT_EQ(px[2], 0xFF0000FFu);
    EXPECT_EQ(px[3], 0xFF00FF00u);
}

TEST(TGA, AllZeroAlphaIsKeptByThePlainReaderAndOpaqueInABuffer) {
    auto f = MakeTGA(2, 1, 1, 32, {10, 20, 30, 0});
    // Starts at a value the picture does not contain, so a reader that wrote nothing would be
    // noticed.
    uint32_t px = 1;
    ASSERT_TRUE(tload_ReadTGA32(f.data(), f.size(), &px, 1));
    EXPECT_EQ(px, 0x001E140Au);
    uint32_t into[4] = {7, 7, 7, 7};
    ASSERT_TRUE(tload_ReadTGA32Into(f.data(), f.size(), into, 2, 2, false));
    // The buffer reader takes alpha that is 0 throughout as absent and makes the pixel opaque; the
    // plain reader above returned the same pixel with alpha 0.
    EXPECT_EQ(into[0], 0xFF1E140Au);
    EXPECT_EQ(into[1], 0u);
    uint16_t sixteen[4];
    ASSERT_TRUE(tload_ReadTGA16Into(f.data(), f.size(), sixteen, 2, 2));
    // Each channel keeps its top four bits: FF, 1E, 14, 0A become F, 1, 1, 0.
    EXPECT_EQ(sixteen[0], 0xF110u);
    auto grey = MakeTGA(3, 1, 1, 8, {0x9A});
    ASSERT_TRUE(tload_ReadTGA32(grey.data(), grey.size(), &px, 1));
    EXPECT_EQ(px, 0xFF9A9A9Au);
    ASSERT_TRUE(tload_ReadTGA16Into(grey.data(), grey.size(), sixteen, 1, 1));
    EXPECT_EQ(sixteen[0], 0xF999u);
}

// Into a buffer: top row first, each row at the buffer's width; a buffer of
// the image's size is wholly overwritten, a larger one cleared around it.
TEST(TGA, ReadingIntoABufferGivesTopDownRowsAtTheBuffersWidth) {
    struct Case {
        const char* name;
        int type, bits;
        std::vector<uint8_t> bytes;  // file order: bottom row first
        uint32_t top[2], bottom[2];
    };
    // The first two cases differ only in alpha. One nonzero alpha byte is enough to keep them all,
    // so the first case's third pixel stays at 0; when all are 0, all become FF.
    const Case cases[] = {
        {"32 bits with alpha",
         2,
         32,
         {1, 2, 3, 0x80, 4, 5, 6, 0xFF, 7, 8, 9, 0, 10, 11, 12, 0x40},
         {0x00090807u, 0x400C0B0Au},
         {0x80030201u, 0xFF060504u}},
        {"32 bits, alpha all zero",
         2,
         32,
         {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0},
         {0xFF090807u, 0xFF0C0B0Au},
         {0xFF030201u, 0xFF060504u}},
        {"24 bits",
         2,
         24,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
         {0xFF090807u, 0xFF0C0B0Au},
         {0xFF030201u, 0xFF060504u}},
        {"8-bit grey", 3, 8, {1, 2, 3, 4}, {0xFF030303u, 0xFF040404u}, {0xFF010101u, 0xFF020202u}},
    };
    for (const Case& c : cases) {
        auto f = MakeTGA(c.type, 2, 2, c.bits, c.bytes);
        // The sevens stand for old contents. None may survive, in this buffer or in the wider one
        // below.
        uint32_t exact[4] = {7, 7, 7, 7};
        ASSERT_TRUE(tload_ReadTGA32Into(f.data(), f.size(), exact, 2, 2, false)) << c.name;
        EXPECT_EQ(std::vector<uint32_t>(exact, exact + 4),
                  (std::vector<uint32_t>{c.top[0], c.top[1], c.bottom[0], c.bottom[1]}))
            << c.name;
        // A 2 x 2 picture in a 3 x 3 buffer: the third column and the third row come out as 0.
        uint32_t wide[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7};
        ASSERT_TRUE(tload_ReadTGA32Into(f.data(), f.size(), wide, 3, 3, false)) << c.name;
        EXPECT_EQ(std::vector<uint32_t>(wide, wide + 9),
                  (std::vector<uint32_t>{c.top[0], c.top[1], 0, c.bottom[0], c.bottom[1], 0, 0, 0, 0}))
            << c.name;
    }
}

TEST(TGA, UnreadableFilesAreRefused) {
    uint32_t px[16];
    // The short id field claims 200 bytes that are not there, the short pixels give 4 of the 16
    // bytes needed, and 17 bytes are one less than a header.
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
    } cases[] = {
        {"run-length type 10", MakeTGA(10, 1, 1, 24, {1, 2, 3})}, {"16 bits", MakeTGA(2, 1, 1, 16, {1, 2})},
        {"short pixels", MakeTGA(2, 2, 2, 32, {1, 2, 3, 4})},     {"short id field", MakeTGA(2, 1, 1, 24, {}, 200)},
        {"zero width", MakeTGA(2, 0, 1, 24, {1, 2, 3})},          {"header only", std::vector<uint8_t>(17, 0)},
    };
    for (const Case& c : cases) EXPECT_FALSE(tload_ReadTGA32(c.file.data(), c.file.size(), px, 16)) << c.what;
    auto big = MakeTGA(2, 4, 4, 24, std::vector<uint8_t>(48, 1));
    EXPECT_FALSE(tload_ReadTGA32Into(big.data(), big.size(), px, 2, 2, false));  // larger than the buffer
    // The last argument is the room in pixels, not bytes: 4 x 4 needs 16, so 15 is refused.
    EXPECT_FALSE(tload_ReadTGA32(big.data(), big.size(), px, 15));
}

TEST(TGA, WritingOnePixelGivesFortyEightBytesWithTheFooter) {
    testsupport::TempFolder temp{"oru_tload"};
    ASSERT_TRUE(temp.Enter());
    // Started after entering the temporary folder, where the relative names below are to end up.
    file_Init(nullptr);
    uint32_t px = 0x80112233u;
    // The last argument says whether alpha is kept. With false the pixel's 0x80 is written as 255.
    EXPECT_EQ(tload_WriteTGA32("one.tga", 1, 1, &px, false), 1);
    auto f = rendertest::ReadBytes("one.tga");
    // 18 bytes of header, 4 of pixel and 26 of footer.
    ASSERT_EQ(f.size(), 48u);
    EXPECT_EQ(f[2], 2);
    EXPECT_EQ(f[16], 32);
    // The low four bits give 8 alpha bits. The bit for top-down rows is clear, so rows are stored
    // bottom first.
    EXPECT_EQ(f[17], 8);
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + 18, f.begin() + 22), (std::vector<uint8_t>{0x33, 0x22, 0x11, 255}));
    // The footer starts at byte 22 with two 4-byte offsets, so its signature is at 30. The
    // signature's closing zero is the file's last byte and ends the string built here.
    EXPECT_EQ(std::string((const char*)f.data() + 30), "TRUEVISION-XFILE.");
    // The writer returns a code, not true or false: 1 is success, 2 a file that cannot be opened,
    // 4 missing pixels. Callers have to compare with 1.
    EXPECT_EQ(tload_WriteTGA32("none.tga", 1, 1, nullptr, false), 4);
    EXPECT_EQ(tload_WriteTGA32("no/such/folder/x.tga", 1, 1, &px, false), 2);
    // Written and read back: the same pixels, alpha kept.
    uint32_t square[4] = {0x01020304u, 0x05060708u, 0x090A0B0Cu, 0xFF0E0F10u};
    ASSERT_EQ(tload_WriteTGA32("four.tga", 2, 2, square, true), 1);
    auto back = rendertest::ReadBytes("four.tga");
    uint32_t read[4];
    ASSERT_TRUE(tload_ReadTGA32(back.data(), back.size(), read, 4));
    EXPECT_EQ(std::vector<uint32_t>(read, read + 4), std::vector<uint32_t>(square, square + 4));
    file_Shutdown();
}

// Reading in two steps: the file once (its size from the header), then the
// direct converter, which writes the image's rectangle and nothing else.
TEST(TGA, TwoStepReadGivesTheSizeAndTheDirectConverterLeavesTheRest) {
    testsupport::TempFolder temp{"oru_tload"};
    ASSERT_TRUE(temp.Enter());
    file_Init(nullptr);
    uint32_t square[4] = {0xFF010203u, 0xFF040506u, 0xFF070809u, 0xFF0A0B0Cu};
    ASSERT_EQ(tload_WriteTGA32("two.tga", 2, 2, square, true), 1);
    FILE* f = fopen("short.tga", "wb");
    ASSERT_TRUE(f);
    fwrite("abc", 1, 3, f);
    fclose(f);

    uint8_t header[TLOAD_TGA_HEADER_SIZE];
    ASSERT_TRUE(tload_ReadTGAHeader("two.tga", header));
    EXPECT_EQ(header[2], 2);
    // Byte 12 is the low byte of the width.
    EXPECT_EQ(header[12], 2);
    EXPECT_FALSE(tload_ReadTGAHeader("short.tga", header));
    EXPECT_FALSE(tload_ReadTGAHeader("missing.tga", header));

    int w = 0, h = 0;
    // Has to start as null: a pointer that is already set counts as a file already held, and
    // nothing would be read.
    uint8_t* data = nullptr;
    size_t length = 0;
    EXPECT_FALSE(tload_LoadTGAFile("missing.tga", &w, &h, &data, &length));
    EXPECT_FALSE(tload_LoadTGAFile("short.tga", &w, &h, &data, &length));
    EXPECT_EQ(data, nullptr);  // what it read for a refused file it freed
    ASSERT_TRUE(tload_LoadTGAFile("two.tga", &w, &h, &data, &length));
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);
    ASSERT_NE(data, nullptr);
    // Bytes already held are not read again.
    uint8_t* held = data;
    w = h = 0;
    // The name is that of a missing file on purpose: success shows that the size came from the
    // bytes held and not from the disk.
    ASSERT_TRUE(tload_LoadTGAFile("missing.tga", &w, &h, &data, &length));
    EXPECT_EQ(data, held);
    EXPECT_EQ(w, 2);

    uint32_t into[9];
    // A filler that shows which pixels the converter touches. Unlike tload_ReadTGA32Into, it must
    // leave the third column and the third row as they were.
    for (uint32_t& p : into) p = 0x77u;
    ASSERT_TRUE(tload_ReadTGA32IntoDirect(data, length, into, 3, 3));
    EXPECT_EQ(std::vector<uint32_t>(into, into + 9),
              (std::vector<uint32_t>{square[0], square[1], 0x77u, square[2], square[3], 0x77u, 0x77u, 0x77u, 0x77u}));
    uint32_t small[1];
    EXPECT_FALSE(tload_ReadTGA32IntoDirect(data, length, small, 1, 1));
    // The loaded bytes belong to the caller, who frees them with MEM_FREE.
    MEM_FREE(data);
    file_Shutdown();
}

TEST(TGA, RunLengthPacketsAndRowFlips) {
    uint32_t px[6] = {1, 2, 3, 3, 3, 4};
    // Pixels 1 and 2 are counted as raw, and the count stops where the run of threes begins. From
    // there the run is 3 long, ended by the 4.
    EXPECT_EQ(tload_CountRaw(px, 6), 2);
    EXPECT_EQ(tload_CountRun(px + 2, 4), 3);
    uint8_t out[64];
    int n = tload_EncodeTGARLE(px, out, 6, 4, true);
    // raw 2, run 3, raw 1: 1 + 8 + 1 + 4 + 1 + 4.
    EXPECT_EQ(n, 19);
    // A packet's first byte holds its count less one, with the top bit set for a run. Raw 2 gives
    // 1. The run's packet starts after 1 + 2 x 4 bytes, at 9, and holds 0x80 + 2.
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[9], 0x82);
    uint32_t rows[4] = {1, 2, 3, 4};
    // Despite the name this swaps whole rows: 1 2 / 3 4 becomes 3 4 / 1 2. Mirrored columns would
    // have put 2 first.
    tload_FlipHorizontally32(rows, 2, 2);
    EXPECT_EQ(rows[0], 3u);
    EXPECT_EQ(rows[3], 2u);
}

TEST(PCX, RunsOfSixtyThreeAndThirtySevenAndHighSinglesAndTheGreyRamp) {
    std::vector<uint8_t> line(100, 5);
    // Without an output buffer the encoder only returns the size, so callers run it twice: once to
    // size the buffer, once to fill it.
    size_t size = tload_EncodePCX(100, 1, line.data(), nullptr, nullptr);
    std::vector<uint8_t> f(size);
    tload_EncodePCX(100, 1, line.data(), nullptr, f.data());
    // A run byte is 0xC0 plus a length of at most 63. A hundred fives therefore become 63 (0xFF)
    // and 37 (0xE5).
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + 128, f.begin() + 132), (std::vector<uint8_t>{0xFF, 5, 0xE5, 5}));
    EXPECT_EQ(f[132], 12);
    EXPECT_EQ(f.size(), 128u + 4 + 1 + 768);
    // The palette starts after the marker, at 133, with three bytes for each colour. With no
    // palette given, colour i is grey i; the green byte is checked.
    for (int i : {0, 1, 200, 255}) EXPECT_EQ(f[133 + i * 3 + 1], i);
    uint8_t single[2] = {200, 7};
    std::vector<uint8_t> g(tload_EncodePCX(2, 1, single, nullptr, nullptr));
    tload_EncodePCX(2, 1, single, nullptr, g.data());
    // 200 is 0xC8, which a reader would take for a run byte, so it is written as a run of one. 7
    // is below 0xC0 and stands alone.
    EXPECT_EQ(std::vector<uint8_t>(g.begin() + 128, g.begin() + 131), (std::vector<uint8_t>{0xC1, 200, 7}));
    // Read back, with the palette.
    uint8_t pixels[100];
    uint32_t palette[256];
    ASSERT_TRUE(tload_ReadPCX(f.data(), f.size(), pixels, sizeof(pixels), palette));
    EXPECT_EQ(pixels[99], 5);
    EXPECT_EQ(palette[7], 0xFF070707u);
}

TEST(PCX, ShortAndInconsistentFilesAreRefused) {
    testsupport::ReportCapture reports;
    uint8_t odd[3] = {1, 2, 3};  // an odd width gets a padding byte
    std::vector<uint8_t> f(tload_EncodePCX(3, 1, odd, nullptr, nullptr));
    tload_EncodePCX(3, 1, odd, nullptr, f.data());
    uint8_t px[3];
    ASSERT_TRUE(tload_ReadPCX(f.data(), f.size(), px, 3, nullptr));
    EXPECT_EQ(px[2], 3);
    // Cutting at 130 leaves two encoded bytes after the header for a line of four.
    EXPECT_FALSE(tload_ReadPCX(f.data(), 130, px, 3, nullptr));       // runs end early
    EXPECT_FALSE(tload_ReadPCX(f.data(), 127, px, 3, nullptr));       // no header
    EXPECT_FALSE(tload_ReadPCX(f.data(), f.size(), px, 2, nullptr));  // too big for the buffer
    auto narrow = f;
    narrow[66] = 1;  // bytes per line below the width
    // The size stored in the header is still 3 wide, so a line of 1 byte cannot hold its pixels.
    EXPECT_FALSE(tload_ReadPCX(narrow.data(), narrow.size(), px, 3, nullptr));
}

// A 24-bit PCX: header for width x height in three planes of bytesPerLine,
// then the run-length bytes as given.
std::vector<uint8_t> MakePCX24(int width, int height, int bytesPerLine, const std::vector<uint8_t>& lines) {
    std::vector<uint8_t> f(PCX_HEADER_BYTES, 0);
    f[0] = 10;
    f[1] = 5;
    // Run-length encoding; a 0 here is refused by the readers, as is any depth in the next byte
    // but 8 among those tested below.
    f[2] = 1;
    f[3] = 8;
    // The header stores the last column and row, not the size; the first ones stay 0. A width of 3
    // is written as 2.
    f[8] = (uint8_t)(width - 1);
    f[10] = (uint8_t)(height - 1);
    f[65] = 3;
    f[66] = (uint8_t)bytesPerLine;
    f.insert(f.end(), lines.begin(), lines.end());
    return f;
}

TEST(PCX, ThreePlanesDecodeAsRedGreenAndBlueLinesWithRunsAcrossPlanes) {
    testsupport::ReportCapture reports;
    // 3 x 2 pixels, 4 bytes per plane line (the fourth is padding).
    auto f = MakePCX24(3, 2, 4,
                       {// Line 0: red 0A 14 1E and a run of C8 over red's padding byte and
                        // green's first two; green's third 29, padding; blue 32 3C 46, padding.
                        0x0A, 0x14, 0x1E, 0xC3, 0xC8, 0x29, 0x00, 0x32, 0x3C, 0x46, 0x00,
                        // Line 1: a run of 05 over all of red and green's first byte; 06, then
                        // C9 as a run of one, padding; blue 07, then a run of 12 cut at the line's end.
                        0xC5, 0x05, 0x06, 0xC1, 0xC9, 0x00, 0x07, 0xCC, 0x08});
    PcxInfo info;
    ASSERT_TRUE(tload_ReadPCXInfo(f.data(), f.size(), &info));
    EXPECT_EQ(info.planes, 3);
    uint32_t px[6];
    ASSERT_TRUE(tload_ReadPCX32(f.data(), f.size(), px, 6));
    EXPECT_EQ(std::vector<uint32_t>(px, px + 6),
              (std::vector<uint32_t>{0xFF0AC832u, 0xFF14C83Cu, 0xFF1E2946u, 0xFF050507u, 0xFF050608u, 0xFF05C908u}));
    EXPECT_FALSE(reports.SawAny()) << reports.Text();
    // No indices to give: the index reader refuses it, saying why.
    uint8_t idx[6];
    EXPECT_FALSE(tload_ReadPCX(f.data(), f.size(), idx, 6, nullptr));
    EXPECT_TRUE(reports.Saw("PCX picture of 3 planes has no palette indices", ERROR_LEVEL_WARNING)) << reports.Text();
    // Cut short, or too big for the buffer.
    EXPECT_FALSE(tload_ReadPCX32(f.data(), f.size() - 1, px, 6));
    EXPECT_FALSE(tload_ReadPCX32(f.data(), f.size(), px, 5));
}

TEST(PCX, OtherKindsAndAMissingPaletteMarkerAreReportedAndRefused) {
    testsupport::ReportCapture reports;
    uint8_t pixels[4] = {1, 2, 3, 4};
    std::vector<uint8_t> good(tload_EncodePCX(2, 2, pixels, nullptr, nullptr));
    tload_EncodePCX(2, 2, pixels, nullptr, good.data());
    // Gives a copy of the good file with one byte changed, so each case breaks a single rule and
    // the good file stays whole for the end of the test.
    auto with = [&](size_t at, uint8_t v) {
        auto f = good;
        f[at] = v;
        return f;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        const char* report;
    } cases[] = {
        {"marker not 12", with(good.size() - PCX_PALETTE_BYTES - 1, 0), "lacks the palette marker (12)"},
        {"no room for the palette", std::vector<uint8_t>(good.begin(), good.begin() + 140), "lacks the palette marker"},
        {"two planes", with(65, 2), "PCX picture of 8 bits per pixel, planes 2"},
        {"four planes", with(65, 4), "PCX picture of 8 bits per pixel, planes 4"},
        {"4 bits per pixel", with(3, 4), "PCX picture of 4 bits per pixel, planes 1"},
        {"24 bits in one plane", with(3, 24), "PCX picture of 24 bits per pixel, planes 1"},
        {"not run-length", with(2, 0), "PCX picture with encoding 0"},
    };
    // Room for exactly the four pixels, so no refusal below is due to a small buffer.
    uint8_t idx[4];
    uint32_t argb[4], palette[256];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reports.Clear();
        int w = 0, h = 0;
        // Even asking only for the size checks the kind of file and the palette marker. The count
        // is taken straight after this call, before the other readers add their own reports.
        EXPECT_FALSE(tload_ReadPCXSize(c.file.data(), c.file.size(), &w, &h));
        EXPECT_EQ(reports.Count(c.report), 1) << reports.Text();
        EXPECT_FALSE(tload_ReadPCX(c.file.data(), c.file.size(), idx, 4, palette));
        // Passing no palette does not excuse a file whose palette is missing.
        EXPECT_FALSE(tload_ReadPCX(c.file.data(), c.file.size(), idx, 4, nullptr));
        EXPECT_FALSE(tload_ReadPCX32(c.file.data(), c.file.size(), argb, 4));
    }
    // The good file reads either way, without a word.
    reports.Clear();
    ASSERT_TRUE(tload_ReadPCX(good.data(), good.size(), idx, 4, palette));
    EXPECT_EQ(idx[3], 4);
    ASSERT_TRUE(tload_ReadPCX32(good.data(), good.size(), argb, 4));
    // The third pixel has index 3, which the grey ramp turns into 03 in each channel.
    EXPECT_EQ(argb[2], 0xFF030303u);
    EXPECT_FALSE(reports.SawAny()) << reports.Text();
}

// ---------------------------------------------------------------- against ImageMagick

bool HaveConvert() { return system("convert -version >/dev/null 2>&1") == 0; }

// Has ImageMagick decode the file to plain red, green, blue, alpha bytes, top row first. A failed
// command gives an empty result, which the size checks of the test turn into a failure.
std::vector<uint8_t> Raw(const std::string& file) {
    std::string cmd = "convert " + file + " -auto-orient -depth 8 rgba:" + file + ".rgba";
    if (system(cmd.c_str()) != 0) return {};
    return rendertest::ReadBytes(file + ".rgba");
}

TEST(ImageFiles, PixelsEqualAnIndependentDecoders) {
    if (!HaveConvert()) GTEST_SKIP() << "ImageMagick is not installed";
    testsupport::TempFolder temp{"oru_tload_im"};
    ASSERT_TRUE(temp.Enter());
    // The commands are chained, so one failure fails them all. The alpha of tga32 rises from left
    // to right, which tests many values. Width 13 is odd, so PCX lines need a padding byte.
    ASSERT_EQ(system("convert -size 13x7 plasma:fractal -seed 4 src.png 2>/dev/null && "
                     "convert src.png -alpha set -channel A -fx 'i/w' +channel a32.png && "
                     "convert a32.png tga32.tga && convert src.png -alpha off -type TrueColor tga24.tga && "
                     "convert src.png -colorspace Gray -type Grayscale grey.tga && "
                     "convert src.png -colors 200 -type Palette pcx.pcx && "
                     "convert src.png -alpha off -type TrueColor pcx24.pcx"),
              0);
    for (const char* name : {"tga32.tga", "tga24.tga", "grey.tga"}) {
        auto file = rendertest::ReadBytes(name);
        auto expect = Raw(name);
        TgaInfo info;
        ASSERT_TRUE(tload_ReadTGAInfo(file.data(), file.size(), &info)) << name;
        // Checked before the loop, which reads four expected bytes for every pixel.
        ASSERT_EQ(expect.size(), (size_t)info.width * info.height * 4) << name;
        std::vector<uint32_t> px((size_t)info.width * info.height);
        ASSERT_TRUE(tload_ReadTGA32(file.data(), file.size(), px.data(), px.size()));
        for (size_t i = 0; i < px.size(); i++) {
            // Puts the decoder's separate bytes in the order of our pixels, alpha in the top byte,
            // then red, green and blue.
            uint32_t e =
                (uint32_t)expect[i * 4 + 3] << 24 | expect[i * 4] << 16 | expect[i * 4 + 1] << 8 | expect[i * 4 + 2];
            ASSERT_EQ(px[i], e) << name << " pixel " << i;
        }
    }
    auto pcx = rendertest::ReadBytes("pcx.pcx");
    auto expect = Raw("pcx.pcx");
    int w = 0, h = 0;
    ASSERT_TRUE(tload_ReadPCXSize(pcx.data(), pcx.size(), &w, &h));
    std::vector<uint8_t> idx((size_t)w * h);
    uint32_t palette[256];
    ASSERT_TRUE(tload_ReadPCX(pcx.data(), pcx.size(), idx.data(), idx.size(), palette));
    ASSERT_EQ(expect.size(), idx.size() * 4);
    for (size_t i = 0; i < idx.size(); i++) {
        // Indices may be numbered differently by different programs, so the colours they stand for
        // are compared.
        uint32_t c = palette[idx[i]];
        uint32_t e = 0xFF000000u | expect[i * 4] << 16 | expect[i * 4 + 1] << 8 | expect[i * 4 + 2];
        ASSERT_EQ(c, e) << "pcx pixel " << i;
    }
    // Both kinds through the ARGB reader: 8-bit with its palette, 24-bit in three planes.
    for (const char* name : {"pcx.pcx", "pcx24.pcx"}) {
        auto file = rendertest::ReadBytes(name);
        auto want = Raw(name);
        PcxInfo info;
        ASSERT_TRUE(tload_ReadPCXInfo(file.data(), file.size(), &info)) << name;
        EXPECT_EQ(info.planes, strcmp(name, "pcx24.pcx") == 0 ? 3 : 1) << name;
        std::vector<uint32_t> px((size_t)info.width * info.height);
        ASSERT_EQ(want.size(), px.size() * 4) << name;
        ASSERT_TRUE(tload_ReadPCX32(file.data(), file.size(), px.data(), px.size())) << name;
        for (size_t i = 0; i < px.size(); i++) {
            // PCX has no alpha here: the reader gives FF throughout, so the decoder's fourth byte
            // is left out.
            uint32_t e = 0xFF000000u | want[i * 4] << 16 | want[i * 4 + 1] << 8 | want[i * 4 + 2];
            ASSERT_EQ(px[i], e) << name << " pixel " << i;
        }
    }
}

}  // namespace
