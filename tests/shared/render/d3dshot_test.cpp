// Screenshots, joined tiles and texture dumps on the null device: the numbered
// names and their limit, the TGA written from the back buffer, each surface
// format's expansion, failed writes that leave nothing behind.
#include "shared/render/d3dshot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "render_fixture.h"
#include "shared/render/tload.h"

namespace {

using rendertest::ReadBytes;

// The pixels of a 32-bit TGA file, top row first; empty when it cannot be read.
std::vector<uint32_t> ReadPicture(const std::string& path, int* width = nullptr, int* height = nullptr) {
    std::vector<uint8_t> bytes = ReadBytes(path);
    TgaInfo info{};
    // The header is read first because it gives the size of the pixel buffer.
    if (!tload_ReadTGAInfo(bytes.data(), bytes.size(), &info)) return {};
    std::vector<uint32_t> px((size_t)info.width * info.height);
    if (!tload_ReadTGA32(bytes.data(), bytes.size(), px.data(), px.size())) return {};
    // The sizes are stored only after the pixels were read, so on a failed read the caller's
    // variables keep their old values.
    if (width) *width = info.width;
    if (height) *height = info.height;
    return px;
}

// Sorted, because a directory iterator gives its entries in no fixed order. Folders and leftover
// temporary files are listed too, so a comparison with the expected names finds both.
std::vector<std::string> FolderNames(const char* folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class ScreenShots : public rendertest::NullDevice {
protected:
    // A one-level image surface of the format holding the 16- or 32-bit value.
    IDirect3DSurface8* Surface(D3DFORMAT format, uint32_t value, uint32_t width = 2, uint32_t height = 2) {
        // The caller owns the surface and releases it. The check is an EXPECT because gtest's
        // fatal checks need a function that returns void; the null return lets the caller stop.
        IDirect3DSurface8* s = nullptr;
        EXPECT_EQ(device->CreateImageSurface(width, height, format, &s), D3D_OK);
        if (!s) return nullptr;
        Fill(s, format, value, width, height);
        return s;
    }
    static void Fill(IDirect3DSurface8* s, D3DFORMAT format, uint32_t value, uint32_t width, uint32_t height) {
        D3DLOCKED_RECT locked;
        ASSERT_EQ(s->LockRect(&locked, nullptr, 0), D3D_OK);
        // Any format not named here counts as two bytes a pixel, so a new one of another size has
        // to be added.
        int bytes = format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8 ? 4 : format == D3DFMT_L8 ? 1 : 2;
        // Rows are stepped by the pitch, which may be larger than width x bytes. The copy takes
        // the value's first bytes in memory, the low ones on a little-endian machine: 0x8421 in a
        // 16-bit format is stored as 21 84.
        for (uint32_t y = 0; y < height; y++)
            for (uint32_t x = 0; x < width; x++)
                memcpy((uint8_t*)locked.pBits + y * locked.Pitch + x * bytes, &value, bytes);
        s->UnlockRect();
    }
};

TEST_F(ScreenShots, NamesAreNumberedFromZeroSkippingTakenOnesUpToTheLimit) {
    // The numbers are checked from 000, so no earlier pictures may lie here.
    ASSERT_FALSE(std::filesystem::exists("ScreenShots"));
    ASSERT_EQ(d3d_ScreenShot(0, 0, nullptr), 1);
    EXPECT_TRUE(std::filesystem::is_regular_file("ScreenShots/sskests000.tga")) << "the folder is made when missing";
    // A one-byte file takes number 001. The next shot has to go to 002, and the size of one byte
    // shows later that this file was not overwritten.
    ASSERT_TRUE(rendertest::WriteBytes("ScreenShots/sskests001.tga", {1}));
    // An empty name asks for a numbered picture just as a null one does.
    ASSERT_EQ(d3d_ScreenShot(0, 0, ""), 1);
    EXPECT_TRUE(std::filesystem::is_regular_file("ScreenShots/sskests002.tga"));
    EXPECT_EQ(ReadBytes("ScreenShots/sskests001.tga").size(), 1u) << "a taken name is left alone";

    // Empty files are enough to take the names 003 to 999. With 000 to 002 from above, all
    // thousand three-digit numbers are gone.
    for (int i = 3; i < 1000; i++) {
        char name[64];
        snprintf(name, sizeof name, "ScreenShots/sskests%03d.tga", i);
        ASSERT_TRUE(rendertest::WriteBytes(name, {}));
    }
    // Cleared so that the warning found below can only come from the next call.
    reports.Clear();
    EXPECT_EQ(d3d_ScreenShot(0, 0, nullptr), 0);
    EXPECT_TRUE(reports.Saw("No free screenshot name", ERROR_LEVEL_WARNING));
    EXPECT_EQ(FolderNames("ScreenShots").size(), 1000u);
}

TEST_F(ScreenShots, TheBackBufferIsWrittenAsA32BitTGAWithItsFooter) {
    const D3DSURFACE_DESC& bb = d3d_GetData()->backBufferDesc;
    ASSERT_EQ(bb.Format, D3DFMT_X8R8G8B8);
    // The whole buffer turns blue, with a zero in the unused top byte.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x000000FFu, 1.0f, 0), D3D_OK);
    D3DRECT corner = {0, 0, 2, 1};
    // The right and bottom edges of a D3DRECT are exclusive, so this colours two pixels of the top
    // row red.
    ASSERT_EQ(device->Clear(1, &corner, D3DCLEAR_TARGET, 0x00FF0000u, 1.0f, 0), D3D_OK);

    ASSERT_EQ(d3d_ScreenShot(0, 0, nullptr), 1);
    std::vector<uint8_t> file = ReadBytes("ScreenShots/sskests000.tga");
    // 18 bytes of header, four bytes a pixel and 26 bytes of footer.
    ASSERT_EQ(file.size(), 18 + 4 * (size_t)bb.Width * bb.Height + 26);
    // Type 2 is an uncompressed true-colour TGA. Width and height follow as little-endian 16-bit
    // values, then the depth.
    EXPECT_EQ(file[2], 2);
    EXPECT_EQ(file[12] | file[13] << 8, (int)bb.Width);
    EXPECT_EQ(file[14] | file[15] << 8, (int)bb.Height);
    EXPECT_EQ(file[16], 32);
    // Eight alpha bits, and the bit for a top-left origin is clear, so the file stores its bottom
    // row first. ReadPicture turns the rows round again.
    EXPECT_EQ(file[17], 8);
    // The signature with its full stop and closing zero fills the last 18 bytes, and that zero
    // ends the string built here.
    EXPECT_EQ(std::string((const char*)&file[file.size() - 18]), "TRUEVISION-XFILE.");

    // A named picture of the top-left 4 x 2 pixels; a size beyond the buffer is cut to it.
    ASSERT_EQ(d3d_ScreenShot(4, 2, "corner"), 1);
    int w = 0, h = 0;
    std::vector<uint32_t> px = ReadPicture("ScreenShots/corner.tga", &w, &h);
    ASSERT_EQ(w, 4);
    ASSERT_EQ(h, 2);
    // The alpha is 255 throughout although the buffer was cleared with a zero top byte.
    EXPECT_EQ(px, (std::vector<uint32_t>{0xFFFF0000u, 0xFFFF0000u, 0xFF0000FFu, 0xFF0000FFu,  //
                                         0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu}));
    ASSERT_EQ(d3d_ScreenShot((int)bb.Width + 5, 1, "wide"), 1);
    ReadPicture("ScreenShots/wide.tga", &w, &h);
    EXPECT_EQ(w, (int)bb.Width);
    EXPECT_EQ(h, 1);
}

TEST_F(ScreenShots, EachSurfaceFormatIsExpandedAndAnUnsupportedOneWritesZeros) {
    struct Case {
        D3DFORMAT format;
        uint32_t value;
        uint32_t argb;
    } cases[] = {
        {D3DFMT_A8R8G8B8, 0x80123456u, 0x80123456u},
        {D3DFMT_X8R8G8B8, 0x00123456u, 0xFF123456u},  // the X byte is no alpha
        {D3DFMT_R5G6B5, 0x8421u, 0xFF808008u},        // green keeps its top five bits
        {D3DFMT_X1R5G5B5, 0x8421u, 0xFF080808u},
        {D3DFMT_A1R5G5B5, 0x0421u, 0xFF080808u},  // alpha 255 whatever the bit
    };
    // The value 0x8421 as R5G6B5 has the fields 16, 33 and 1. Red becomes 16 x 8 = 0x80, green
    // drops its lowest bit and gives 16 x 8 = 0x80 too, and blue gives 8. As a 1-5-5-5 format the
    // same bits are 1 in each colour field, hence 0x08 three times.
    for (const Case& c : cases) {
        IDirect3DSurface8* s = Surface(c.format, c.value);
        ASSERT_NE(s, nullptr);
        // The same name is used for each format, so a given name replaces the earlier picture,
        // while a numbered shot moves on to a free one.
        ASSERT_EQ(d3d_ScreenShotSurface(s, 0, 0, "f"), 1) << c.format;
        s->Release();
        EXPECT_EQ(ReadPicture("ScreenShots/f.tga"), std::vector<uint32_t>(4, c.argb)) << c.format;
    }
    reports.Clear();
    IDirect3DSurface8* grey = Surface(D3DFMT_L8, 0x7F);
    // The call still reports success for an unsupported format: the file has its full size, and
    // only the 2 x 2 x 4 = 16 picture bytes are zero.
    ASSERT_EQ(d3d_ScreenShotSurface(grey, 0, 0, "grey"), 1);
    grey->Release();
    EXPECT_TRUE(reports.Saw("Unsupported surface format for d3d_ScreenShot()", ERROR_LEVEL_WARNING));
    std::vector<uint8_t> file = ReadBytes("ScreenShots/grey.tga");
    ASSERT_EQ(file.size(), 18u + 16u + 26u);
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 18, file.begin() + 34), std::vector<uint8_t>(16, 0));
}

TEST_F(ScreenShots, AFailedWriteOrLockLeavesNoFile) {
    std::filesystem::create_directories("ScreenShots/taken.tga");  // a folder where the picture would go
    reports.Clear();
    EXPECT_EQ(d3d_ScreenShot(0, 0, "taken"), 0);
    EXPECT_TRUE(reports.Saw("Unable to write screenshot", ERROR_LEVEL_WARNING));
    // The one entry left is the folder made above.
    EXPECT_EQ(FolderNames("ScreenShots"), std::vector<std::string>{"taken.tga"}) << "no temporary file is left";

    // A render-target level cannot be locked.
    IDirect3DTexture8* target = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &target), D3D_OK);
    IDirect3DSurface8* level = nullptr;
    ASSERT_EQ(target->GetSurfaceLevel(0, &level), D3D_OK);
    reports.Clear();
    EXPECT_EQ(d3d_ScreenShotSurface(level, 0, 0, "locked"), 0);
    EXPECT_TRUE(reports.Saw("Unable to lock backbuffer", ERROR_LEVEL_WARNING));
    EXPECT_FALSE(std::filesystem::exists("ScreenShots/locked.tga"));
    level->Release();
    target->Release();
}

TEST_F(ScreenShots, TilesAreJoinedInPlaceAndDeleted) {
    std::filesystem::create_directories("ScreenShots");
    // Tile (column c, row r) of 2 x 1 pixels holds 0xFF0000cr in its left pixel.
    for (int r = 0; r < 2; r++)
        for (int c = 0; c < 2; c++) {
            // Column 1 of row 0 gives 0xFF000010, and column 0 of row 1 gives 0xFF000001. The grey
            // right pixel shows that a tile's whole width is copied.
            uint32_t px[2] = {0xFF000000u | (uint32_t)(c << 4 | r), 0xFF808080u};
            char name[64];
            snprintf(name, sizeof name, "ScreenShots/map_%d_%d.tga", c, r);
            if (c == 1 && r == 1) continue;  // one tile missing
            ASSERT_EQ(tload_WriteTGA32(name, 2, 1, px, true), 1);
        }
    reports.Clear();
    // Two by two tiles of 2 x 1 pixels make a picture of 4 x 2. The missing tile brings a warning
    // and not a failure.
    ASSERT_EQ(d3d_CombineScreenShots("map", 2, 2, 4, 2), 1);
    EXPECT_TRUE(reports.Saw("ScreenShots\\map_1_1.tga", ERROR_LEVEL_WARNING));
    int w = 0, h = 0;
    std::vector<uint32_t> px = ReadPicture("ScreenShots/detail_map.tga", &w, &h);
    ASSERT_EQ(w, 4);
    ASSERT_EQ(h, 2);
    // Row 0 of the tiles is on top. The place of the missing tile (1, 1) is zero in all channels,
    // alpha included.
    EXPECT_EQ(px, (std::vector<uint32_t>{0xFF000000u, 0xFF808080u, 0xFF000010u, 0xFF808080u,  //
                                         0xFF000001u, 0xFF808080u, 0, 0}));
    EXPECT_EQ(FolderNames("ScreenShots"), std::vector<std::string>{"detail_map.tga"}) << "the used tiles are deleted";
}

TEST_F(ScreenShots, ADumpedTextureMovesEachChannelToTheTopOfItsByte) {
    struct Case {
        D3DFORMAT format;
        uint32_t value;
        uint32_t argb;
    } cases[] = {
        {D3DFMT_A8R8G8B8, 0x80123456u, 0x80123456u}, {D3DFMT_X8R8G8B8, 0x00123456u, 0x00123456u},
        {D3DFMT_R5G6B5, 0x8421u, 0xFF808408u},       {D3DFMT_X1R5G5B5, 0x0421u, 0xFF080808u},
        {D3DFMT_A1R5G5B5, 0x8421u, 0x80080808u},     {D3DFMT_A4R4G4B4, 0xF8C4u, 0xF080C040u},
    };
    // Unlike a screenshot, a dump keeps the alpha bits and all six bits of green: 0x8421 as R5G6B5
    // has green 33, and 33 x 4 = 0x84. For A4R4G4B4 each digit of 0xF8C4 moves to the upper half
    // of its byte. The X byte of X8R8G8B8 stays 0 here.
    for (const Case& c : cases) {
        IDirect3DTexture8* t = nullptr;
        ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, c.format, D3DPOOL_MANAGED, &t), D3D_OK);
        IDirect3DSurface8* level = nullptr;
        ASSERT_EQ(t->GetSurfaceLevel(0, &level), D3D_OK);
        Fill(level, c.format, c.value, 2, 2);
        level->Release();
        ASSERT_EQ(d3d_DumpTexture("dump", t), 1) << c.format;
        t->Release();
        // The dump goes to the current folder, not to ScreenShots.
        EXPECT_EQ(ReadPicture("dump.tga"), std::vector<uint32_t>(4, c.argb)) << c.format;
    }
    IDirect3DTexture8* grey = nullptr;
    ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, D3DFMT_L8, D3DPOOL_MANAGED, &grey), D3D_OK);
    reports.Clear();
    // An unsupported format makes the dump fail without a file, whereas a screenshot of one is
    // written with zeros.
    EXPECT_EQ(d3d_DumpTexture("grey", grey), 0);
    grey->Release();
    EXPECT_TRUE(reports.Saw("Unsupported texture format", ERROR_LEVEL_WARNING));
    EXPECT_FALSE(std::filesystem::exists("grey.tga"));
}

}  // namespace
