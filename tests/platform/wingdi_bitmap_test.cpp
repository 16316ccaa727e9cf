/*
 * Tests bitmaps from three sources: .bmp bytes, DIB sections and paletted pixel data. The tests
 * build images of a few known colours, load or draw them, then compare single pixels in picture
 * coordinates, where row 0 is the top however memory is laid out. Two tests also expect the global
 * bitmap count to be 0 at their end, so a bitmap left undeleted by an earlier test in the same
 * process makes them fail.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/wingdi.h"
#include "support/temp_folder.h"

namespace {

// Stores the value low byte first, as .bmp fields need. The vector must already be large enough,
// since nothing here grows it.
void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = (uint8_t)v;
    b[at + 1] = (uint8_t)(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) b[at + i] = (uint8_t)(v >> (8 * i));
}

// A 3 x 2 bottom-up 8-bit .bmp with a four-colour palette: the top row is
// red, green, blue; the bottom row is white.
std::vector<uint8_t> SmallBmp() {
    // Three one-byte pixels are padded to a stride of 4. The file is 14 + 40 + 16 + 8 = 78 bytes,
    // with the palette at 54 and the pixels at 70.
    const size_t palette = 4 * 4, stride = 4, pixels = stride * 2;
    std::vector<uint8_t> b(14 + 40 + palette + pixels, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, (uint32_t)b.size());
    Put32(b, 10, (uint32_t)(14 + 40 + palette));
    Put32(b, 14, 40);
    Put32(b, 18, 3);
    Put32(b, 22, 2);
    Put16(b, 26, 1);
    Put16(b, 28, 8);
    Put32(b, 46, 4);
    // Palette entries are stored blue, green, red, so {0, 0, 255, 0} is red and reads back as
    // 0xFF0000.
    const uint8_t colours[4][4] = {{0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}, {255, 255, 255, 0}};
    memcpy(b.data() + 54, colours, sizeof colours);
    uint8_t* px = b.data() + 54 + palette;
    px[0] = px[1] = px[2] = 3;  // first row in the file: the bottom of the picture
    px[stride + 0] = 0;
    px[stride + 1] = 1;
    px[stride + 2] = 2;
    return b;
}

TEST(WinGdiBitmap, BmpReadsItsRowsFromTheBottom) {
    std::vector<uint8_t> bytes = SmallBmp();
    HBITMAP bitmap = wingdi_ReadBmp(bytes.data(), bytes.size());
    ASSERT_NE(bitmap, nullptr);
    const DWORD expect[2][3] = {{0xFF0000, 0x00FF00, 0x0000FF}, {0xFFFFFF, 0xFFFFFF, 0xFFFFFF}};
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 3; x++) EXPECT_EQ(wingdi_GetPixel(bitmap, x, y), expect[y][x]) << x << "," << y;
    EXPECT_TRUE(DeleteObject(bitmap));
    // The first call ended the handle's life, so deleting it again must fail.
    EXPECT_FALSE(DeleteObject(bitmap));

    // The same through a file, as the editor's picture buttons load theirs.
    testsupport::TempFolder folder("bmp");
    std::string path = folder / "b_grass.bmp";
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    auto loaded = (HBITMAP)LoadImage(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(wingdi_GetPixel(loaded, 2, 0), 0x0000FFu);
    DeleteObject(loaded);
}

TEST(WinGdiBitmap, ABadBmpGivesNoBitmapAndNeverReadsPastTheFile) {
    // Each case spoils one thing in a good file: it overwrites a field at an offset, cuts bytes
    // from the end, or both. A width of 0 means no field is changed. Cutting 16 + 8 bytes leaves
    // just the 54 header bytes; cutting 40 leaves 38, less than the headers need.
    struct Case {
        const char* what;
        size_t at;
        int width;  // 2 or 4 bytes
        uint32_t value;
        size_t cut;  // bytes cut from the end
    } cases[] = {
        {"pixel offset past the end", 10, 4, 4000, 0},
        {"pixel offset inside the header", 10, 4, 20, 0},
        {"header size past the end", 14, 4, 0x7FFFFFF0, 0},
        {"width too large for the rows", 18, 4, 300, 0},
        {"height too large for the rows", 22, 4, 3000, 0},
        {"huge height", 22, 4, 0x80000000u, 0},
        {"bit depth 4", 28, 2, 4, 0},
        {"bit depth 0", 28, 2, 0, 0},
        {"compressed", 30, 4, 1, 0},
        {"palette past the end", 46, 4, 200, 0},
        {"palette over 256", 46, 4, 100000, 0},
        {"last row cut", 0, 0, 0, 1},
        {"only the headers", 0, 0, 0, 16 + 8},
        {"shorter than a header", 0, 0, 0, 40},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = SmallBmp();
        if (c.width == 4) Put32(bytes, c.at, c.value);
        if (c.width == 2) Put16(bytes, c.at, c.value);
        bytes.resize(bytes.size() - c.cut);
        // A copy of exactly the bytes, so that a read past them is caught by the sanitizer build.
        std::vector<uint8_t> exact(bytes);
        EXPECT_EQ(wingdi_ReadBmp(exact.data(), exact.size()), nullptr) << c.what;
    }
    // Rejected files must not leave a half-made bitmap behind.
    EXPECT_EQ(wingdi_GetBitmapCount(), 0);
    EXPECT_EQ(LoadImage(nullptr, "/nonexistent/b_none.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
}

TEST(WinGdiBitmap, DibSectionsKeepTheirRowOrderInMemory) {
    // A positive height stores the bottom row first, so the top of a 64-row picture is memory row
    // 63. A negative height stores the top row first, at memory row 0.
    struct Case {
        int height;
        int memoryRowOfTop;
    } cases[] = {{64, 63}, {-64, 0}};
    for (const Case& c : cases) {
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), 64, c.height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        ASSERT_NE(dib, nullptr);
        auto* memory = (uint32_t*)bits;
        HDC dc = CreateCompatibleDC(nullptr);
        SelectObject(dc, dib);
        // The picture's top row red, its bottom row blue.
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0)), blue = CreateSolidBrush(RGB(0, 0, 255));
        RECT top = {0, 0, 64, 1}, bottom = {0, 63, 64, 64};
        FillRect(dc, &top, red);
        FillRect(dc, &bottom, blue);
        // Memory holds 0xRRGGBB with a fourth byte that the mask drops. RGB() puts red in the low
        // byte instead, so the GetPixel check below compares against a different number for the
        // same colour.
        EXPECT_EQ(memory[(size_t)c.memoryRowOfTop * 64] & 0xFFFFFF, 0xFF0000u);
        EXPECT_EQ(memory[(size_t)(63 - c.memoryRowOfTop) * 64 + 10] & 0xFFFFFF, 0x0000FFu);
        EXPECT_EQ(GetPixel(dc, 5, 0), RGB(255, 0, 0));
        DeleteObject(red);
        DeleteObject(blue);
        DeleteDC(dc);
        EXPECT_TRUE(DeleteObject(dib));
    }
    BITMAPINFO eight{};
    eight.bmiHeader = {sizeof(BITMAPINFOHEADER), 4, 4, 1, 8, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    EXPECT_EQ(CreateDIBSection(nullptr, &eight, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    // The refused 8-bit section must also leave the caller's pointer untouched or null.
    EXPECT_EQ(bits, nullptr);
}

TEST(WinGdiBitmap, PalettedPixelsStretchIntoAThumbnail) {
    // A 2 x 2 texture of 8-bit pixels with a palette, stretched onto 8 x 8 as
    // the texture tool's buttons are drawn.
    struct {
        // The colours must follow the header directly, because the struct is passed as a
        // BITMAPINFO, whose own colour array is declared with a single entry.
        BITMAPINFOHEADER header;
        RGBQUAD colours[4];
    } info{};
    // The height of -2 makes the first row in memory the top one: indices 0 and 1 above 2 and 3.
    info.header = {sizeof(BITMAPINFOHEADER), 2, -2, 1, 8, BI_RGB, 0, 0, 0, 4, 0};
    info.colours[0] = {0, 0, 255, 0};
    info.colours[1] = {0, 255, 0, 0};
    info.colours[2] = {255, 0, 0, 0};
    info.colours[3] = {9, 9, 9, 0};
    const uint8_t pixels[8] = {0, 1, 0, 0, 2, 3, 0, 0};  // rows padded to four bytes
    HBITMAP texture = CreateDIBitmap(nullptr, &info.header, CBM_INIT, pixels, (const BITMAPINFO*)&info, DIB_RGB_COLORS);
    ASSERT_NE(texture, nullptr);
    BITMAPINFO thumb{};
    thumb.bmiHeader = {sizeof(BITMAPINFOHEADER), 8, 8, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    HBITMAP target = CreateDIBSection(nullptr, &thumb, DIB_RGB_COLORS, nullptr, nullptr, 0);
    HDC from = CreateCompatibleDC(nullptr), to = CreateCompatibleDC(nullptr);
    SelectObject(from, texture);
    SelectObject(to, target);
    ASSERT_TRUE(StretchBlt(to, 0, 0, 8, 8, from, 0, 0, 2, 2, SRCCOPY));
    // Each source pixel covers a 4 x 4 block, so the probes sit at block corners: x = 3 still
    // reads column 0 (3 / 4 = 0) and x = 4 is the first of column 1.
    struct Probe {
        int x, y;
        DWORD colour;
    } probes[] = {{0, 0, 0xFF0000}, {3, 3, 0xFF0000}, {4, 0, 0x00FF00}, {7, 3, 0x00FF00},
                  {0, 4, 0x0000FF}, {3, 7, 0x0000FF}, {4, 4, 0x090909}, {7, 7, 0x090909}};
    for (const Probe& p : probes) EXPECT_EQ(wingdi_GetPixel(target, p.x, p.y), p.colour) << p.x << "," << p.y;
    EXPECT_FALSE(StretchBlt(to, 0, 0, 8, 8, from, 0, 0, 2, 2, 0x00EE0086));  // only SRCCOPY is drawn
    // The contexts go first, as a bitmap shouldn't be deleted while it is selected into one.
    DeleteDC(from);
    DeleteDC(to);
    DeleteObject(texture);
    DeleteObject(target);
    EXPECT_EQ(wingdi_GetBitmapCount(), 0);
}

}  // namespace
