// The texture tool on the null device: a climate's set and the slots'
// pictures from their b_ files, the lists on the tile buttons, Current and
// the replace pass, F11's thumbnails and its stop at an undecodable texture,
// and the .bmp loader's refusal of files whose headers lie.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "editor/terr.h"
#include "editor/terredit.h"
#include "editor/texturewnd.h"
#include "editor/undo.h"
#include "platform/win32/winctl.h"
#include "platform/win32/windlg.h"
#include "shared/render/dxtcodec.h"
#include "shared/render/render_fixture.h"
#include "shared/render/texturemgr.h"
#include "shared/world/terrain.h"
#include "shared/world/terraindraw.h"

namespace {

// Drives the texture tool by simulated clicks and selections, then checks what reached the terrain
// document, the undo stack and the slots' pictures. The fixture writes its own input to disk:
// climate lists, grey textures, and pictures built by Bmp. Each picture has a width of its own, so
// PictureWidth tells which file a slot was filled from. The last test needs no window or device
// and hands damaged byte buffers straight to the bitmap loader.
void NoPause(unsigned) {}

// A 24-bit .bmp of width x height in one colour (0xRRGGBB).
std::vector<uint8_t> Bmp(int width, int height, uint32_t colour) {
    // Rows of a .bmp are padded to a multiple of four bytes: a width of 3 needs 9 bytes and takes
    // 12.
    int row = (width * 3 + 3) & ~3;
    // The pixels follow a 14-byte file header and a 40-byte info header. The zero fill also
    // supplies the row padding and the header fields not written below, such as the compression,
    // where 0 means none.
    std::vector<uint8_t> b(54 + (size_t)row * height, 0);
    // Stores the low byte first, as the format asks, one byte at a time because offsets such as 2
    // and 10 are not aligned for a 32-bit write.
    auto u32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; i++) b[at + i] = (uint8_t)(v >> (8 * i));
    };
    b[0] = 'B', b[1] = 'M';
    u32(2, (uint32_t)b.size());
    u32(10, 54);
    u32(14, 40);
    u32(18, (uint32_t)width);
    // A positive height means the rows are stored from the bottom up.
    u32(22, (uint32_t)height);
    // Planes and bits per pixel are 16-bit fields; their high bytes stay zero.
    b[26] = 1, b[28] = 24;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            uint8_t* p = &b[54 + (size_t)y * row + (size_t)x * 3];
            // Pixels are stored blue, green, red: 0x102030 becomes the bytes 30 20 10.
            p[0] = (uint8_t)colour, p[1] = (uint8_t)(colour >> 8), p[2] = (uint8_t)(colour >> 16);
        }
    return b;
}

class TextureWnd : public rendertest::NullDevice {
protected:
    void SetUp() override {
        // The base class goes first, since it supplies the device that the texture manager is
        // started on.
        NullDevice::SetUp();
        ASSERT_EQ(texturemgr_Init(device), 1);
        mkdir("textures", 0700);
        mkdir("textures/editor", 0700);
        ASSERT_TRUE(terr_Init());
        terredit_Init();
        undo_SetPause(NoPause);
        ASSERT_TRUE(texturewnd_Create(nullptr, nullptr));
        // Width and height differ, so a pass that mixed them up would miss cells or leave the map.
        ASSERT_TRUE(terr_NewMap(64, 96));
        // Forest: a "TT_" name and four plain ones; desert: one texture.
        List("forest", "0 TT_rock 1 2 3\n1 t1 1 2 3\n2 t2 1 2 3\n3 NOTUSED\n4 t4 1 2 3\n5 NONE\n");
        List("desert", "0 d0 1 2 3\n1 NONE\n");
        // Each texture named in the lists gets a file, t4 included, so its picture is the one
        // thing t4 lacks.
        for (const char* t : {"TT_rock", "t1", "t2", "t4", "d0"}) ASSERT_TRUE(rendertest::WriteGreyTexture(t));
        Picture("rock", Bmp(3, 5, 0x102030));
        Picture("t1", Bmp(4, 4, 0x405060));
        Picture("t2", Bmp(2, 2, 0x708090));
        Picture("d0", Bmp(6, 1, 0xA0B0C0));
        // t4 has no picture file.
        reports.Clear();
    }
    void TearDown() override {
        // The window goes first and the device last. The texture set is released while the texture
        // manager it was loaded through is still running.
        texturewnd_Shutdown();
        terrain_ReleaseTextureSet(0);
        terr_Shutdown();
        texturemgr_Shutdown();
        NullDevice::TearDown();
    }
    static void List(const char* climate, const std::string& text) {
        ASSERT_TRUE(rendertest::WriteBytes(std::string("terrain_") + climate + "_list.txt",
                                           std::vector<uint8_t>(text.begin(), text.end())));
    }
    static void Picture(const char* name, const std::vector<uint8_t>& bytes) {
        ASSERT_TRUE(rendertest::WriteBytes(std::string("textures/editor/b_") + name + ".bmp", bytes));
    }
    static HWND Item(int id) { return GetDlgItem(texturewnd_GetWindow(), id); }
    // A result of 0 means that no bitmap size could be read, as for a slot without a picture.
    static int PictureWidth(int slot) {
        int w = 0, h = 0;
        return wingdi_BitmapSize(texturewnd_GetSlotPicture(slot), &w, &h) ? w : 0;
    }
    // Goes through the item data because a row's position is not its set number: with set 2 not
    // offered, row 2 holds set 3.
    static int SelectedSet() {
        auto at = SendMessage(Item(TEXTUREWND_SET_COMBO), CB_GETCURSEL, 0, 0);
        return (int)SendMessage(Item(TEXTUREWND_SET_COMBO), CB_GETITEMDATA, (WPARAM)at, 0);
    }
};

TEST_F(TextureWnd, ASetFromAMapLoadsItsListAndTheSlotsPicturesFromTheirBFiles) {
    std::vector<int> data;
    for (int i = 0; i < (int)SendMessage(Item(TEXTUREWND_SET_COMBO), CB_GETCOUNT, 0, 0); i++)
        data.push_back((int)SendMessage(Item(TEXTUREWND_SET_COMBO), CB_GETITEMDATA, (WPARAM)i, 0));
    EXPECT_EQ(data, (std::vector<int>{0, 1, 3, 4})) << "plains is not offered";
    EXPECT_EQ(SendMessage(Item(TEXTUREWND_LIST_COMBO), CB_GETCOUNT, 0, 0), TEXTUREWND_LISTS);

    windlg_UserSelect(Item(TEXTUREWND_SET_COMBO), 1);  // desert
    EXPECT_EQ(terr_GetMapInfo()->textureSet, 1);
    EXPECT_STREQ(terrain_GetTextureSet()->names[0], "d0");
    EXPECT_EQ(PictureWidth(0), 6);

    // Set 2 has no row in the combo, so the selection falls back to row 0 while the document goes
    // on naming set 2.
    texturewnd_LoadTextureSet(2, 0);  // plains, as a map may name it
    EXPECT_EQ(SendMessage(Item(TEXTUREWND_SET_COMBO), CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(SelectedSet(), 0);
    EXPECT_EQ(terr_GetMapInfo()->textureSet, 2) << "the document keeps the map's set";
    EXPECT_STREQ(terrain_GetTextureSet()->names[0], "TT_rock") << "and the terrain draws the forest list";
    EXPECT_EQ(PictureWidth(0), 3) << "TT_rock takes b_rock.bmp";
    EXPECT_EQ(PictureWidth(1), 4);
    EXPECT_EQ(PictureWidth(2), 2);
    EXPECT_EQ(texturewnd_GetSlotPicture(3), nullptr) << "NOTUSED holds no texture";
    EXPECT_EQ(texturewnd_GetSlotPicture(4), nullptr) << "a missing picture leaves the slot without one";
    // The one report is t4's. The slots marked NOTUSED and NONE ask for no picture and so report
    // nothing.
    ASSERT_EQ(reports.Count("Unable to load bitmap"), 1) << reports.Text();
    EXPECT_EQ(texturewnd_GetCurrentTexture(), 0);
}

TEST_F(TextureWnd, AListShowsItsButtonsAndHidesTheRest) {
    texturewnd_LoadTextureSet(0, 0);
    windlg_UserSelect(Item(TEXTUREWND_LIST_COMBO), 2);
    int shown = 0;
    // The comparison turns the BOOL into 0 or 1, so the sum counts the visible buttons.
    for (int i = 0; i < TEXTUREWND_TILE_BUTTONS; i++) shown += IsWindowVisible(Item(texturewnd_TileButton(i))) != 0;
    EXPECT_EQ(shown, 2);
    EXPECT_TRUE(IsWindowVisible(Item(1026)));
    EXPECT_TRUE(IsWindowVisible(Item(1027)));
    windlg_UserClick(Item(1027));
    // A button's slot depends on the list shown: 1027 is slot 9 here and slot 1 in list 0 further
    // down.
    EXPECT_EQ(texturewnd_GetCurrentTexture(), 9);
    // This list shows only 1026 and 1027, so 1030 matches no slot: a warning is given and the
    // current texture stays.
    texturewnd_SelectByButton(1030);
    EXPECT_TRUE(reports.Saw("Did not find matching id", ERROR_LEVEL_WARNING));
    EXPECT_EQ(texturewnd_GetCurrentTexture(), 9);
    windlg_UserSelect(Item(TEXTUREWND_LIST_COMBO), 0);
    windlg_UserClick(Item(1027));
    EXPECT_EQ(texturewnd_GetCurrentTexture(), 1);
    // The handles themselves are compared: the Current button shows the slot's own bitmap, not a
    // second one.
    EXPECT_EQ((HBITMAP)SendMessage(Item(TEXTUREWND_CURRENT), BM_GETIMAGE, IMAGE_BITMAP, 0),
              texturewnd_GetSlotPicture(1));
}

TEST_F(TextureWnd, CurrentThenATileReplacesEveryCellOfTheOldTexture) {
    texturewnd_LoadTextureSet(0, 0);
    // Current twice leaves the flag clear.
    windlg_UserClick(Item(TEXTUREWND_CURRENT));
    // The first click on Current arms the replace pass and the second disarms it.
    EXPECT_TRUE(texturewnd_GetReplaceFlag());
    windlg_UserClick(Item(TEXTUREWND_CURRENT));
    EXPECT_FALSE(texturewnd_GetReplaceFlag());
    // Current, then the current texture's own tile: nothing changes or is recorded.
    undo_Clear();
    windlg_UserClick(Item(TEXTUREWND_CURRENT));
    // Button 1026 is slot 0 in the first list, which is already the current texture.
    windlg_UserClick(Item(1026));
    EXPECT_FALSE(texturewnd_GetReplaceFlag());
    EXPECT_EQ(undo_GetCount(UNDO_STACK_UNDO), 0);
    // On 64 x 96 every tile is visited: all hold slot 0 but one, and take slot 2.
    terrain_SetTextureId(5, 90, 3);
    windlg_UserClick(Item(TEXTUREWND_CURRENT));
    windlg_UserClick(Item(1028));
    const uint8_t* map = terrain_GetTextureMap();
    int two = 0;
    // The map is stored row by row, so cell (5, 90) lies at 90 * 64 + 5 = 5765.
    for (int i = 0; i < 64 * 96; i++) two += map[i] == 2;
    EXPECT_EQ(two, 64 * 96 - 1);
    EXPECT_EQ(map[90 * 64 + 5], 3) << "a cell of another texture keeps it";
    EXPECT_EQ(undo_GetCount(UNDO_STACK_UNDO), 64 * 96 - 1) << "one entry per changed cell";
    EXPECT_FALSE(texturewnd_GetReplaceFlag());
}

TEST_F(TextureWnd, F11MakesThumbnailsAndStopsAtTheFirstTextureItCannotDecode) {
    // Slot 0: red rows over blue ones; slot 1 stays the grey A8R8G8B8 file,
    // which the codec does not read; slot 2 would be decodable.
    std::vector<uint32_t> px(128 * 128);
    for (int y = 0; y < 128; y++)
        for (int x = 0; x < 128; x++) px[y * 128 + x] = y < 64 ? 0xFFFF0000u : 0xFF0000FFu;
    // Both calls overwrite grey files that SetUp wrote; t1 keeps its grey one and becomes the
    // texture that fails.
    ASSERT_EQ(dxtcodec_WriteDds("textures/TT_rock.dds", px.data(), 128, 128, 1, D3DFMT_DXT1), DXTCODEC_OK);
    ASSERT_EQ(dxtcodec_WriteDds("textures/t2.dds", px.data(), 128, 128, 1, D3DFMT_DXT1), DXTCODEC_OK);
    texturewnd_LoadTextureSet(0, 0);
    // Kept to compare handles afterwards: a thumbnail made for slot 2 would put another bitmap
    // there.
    HBITMAP before2 = texturewnd_GetSlotPicture(2);
    // Loading the set has just reported t4's missing picture; clearing that leaves only what the
    // rebuild reports.
    reports.Clear();
    texturewnd_RebuildThumbnails();
    ASSERT_EQ(reports.Reports().size(), 1u) << reports.Text();
    EXPECT_EQ(reports.Reports()[0].message, "Unable to decompress texture, reresult= 2, filename= textures\\t1.dds");
    EXPECT_EQ(texturewnd_GetSlotPicture(2), before2) << "later slots are left as they were";
    HBITMAP thumb = texturewnd_GetSlotPicture(0);
    int w = 0, h = 0;
    ASSERT_TRUE(wingdi_BitmapSize(thumb, &w, &h));
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 64);
    // The first source row lands in the first memory row: the picture's bottom.
    EXPECT_EQ(wingdi_GetPixel(thumb, 0, 63) & 0xFFFFFF, 0xFF0000u);
    // Halving 128 rows to 64 puts the 64 red source rows at y 63 down to 32 and the blue ones at
    // 31 down to 0, so 32 and 31 test both sides of the seam. The mask drops the top byte, which
    // is not part of the colour.
    EXPECT_EQ(wingdi_GetPixel(thumb, 10, 32) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(wingdi_GetPixel(thumb, 0, 0) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(wingdi_GetPixel(thumb, 63, 31) & 0xFFFFFF, 0x0000FFu);
}

TEST_F(TextureWnd, BlendTogglesTheOverlayAndItsTooltipIsAskedOfTheFrame) {
    EXPECT_EQ(IsDlgButtonChecked(texturewnd_GetWindow(), TEXTUREWND_BLEND), BST_CHECKED);
    // The flag is compared with its earlier state, so the test doesn't depend on which value it
    // starts with.
    uint32_t before = terr_GetFlags() & TERR_FLAG_OVERLAY;
    windlg_UserClick(Item(TEXTUREWND_BLEND));
    EXPECT_NE(terr_GetFlags() & TERR_FLAG_OVERLAY, before);
    EXPECT_EQ(IsDlgButtonChecked(texturewnd_GetWindow(), TEXTUREWND_BLEND), BST_UNCHECKED);
    NMTTDISPINFO info{};
    info.hdr.code = TTN_NEEDTEXT;
    // The tool is identified by its window handle, not by its control id.
    info.hdr.idFrom = (UINT_PTR)Item(TEXTUREWND_BLEND);
    texturewnd_ToolProc(nullptr, WM_NOTIFY, 0, (LPARAM)&info);
    ASSERT_NE(info.lpszText, nullptr);
    // Wiped so that the first answer can't pass for an answer to the second question.
    info = NMTTDISPINFO{};
    info.hdr.code = TTN_NEEDTEXT;
    info.hdr.idFrom = (UINT_PTR)Item(TEXTUREWND_RELOAD);
    texturewnd_ToolProc(nullptr, WM_NOTIFY, 0, (LPARAM)&info);
    EXPECT_EQ(info.lpszText, nullptr) << "other tools are not answered";
}

TEST(TextureWndBitmap, HeadersThatDisagreeWithTheFileAreRefused) {
    // A valid file to start from: four rows of 12 bytes after 54 bytes of headers, 102 bytes in
    // all.
    const std::vector<uint8_t> good = Bmp(4, 4, 0x112233);
    // Changes one 32-bit header field in a copy: 10 is the pixel offset, 14 the info header's
    // size, 18 the width and 22 the height. A height of 40, for instance, claims 480 bytes of rows
    // where 48 exist.
    auto with = [&](int at, uint32_t v) {
        std::vector<uint8_t> b = good;
        for (int i = 0; i < 4; i++) b[at + i] = (uint8_t)(v >> (8 * i));
        return b;
    };
    std::vector<uint8_t> cut(good.begin(), good.end() - 1);
    std::vector<uint8_t> depth = good;
    depth[28] = 16;
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } bad[] = {
        {"offset past the end", with(10, 1000)},
        {"offset inside the header", with(10, 20)},
        {"header size past the end", with(14, 5000)},
        {"too wide", with(18, 100000)},
        {"rows past the end", with(22, 40)},
        {"one byte short", cut},
        {"16 bits", depth},
        {"empty", {}},
    };
    testsupport::ReportCapture reports;
    for (const auto& c : bad) {
        reports.Clear();
        std::vector<uint8_t> exact = c.bytes;  // exactly its length, for the sanitizer build
        // In the empty case the length is 0 and the pointer may be null.
        EXPECT_EQ(texturewnd_LoadBitmapBuffer(exact.data(), exact.size(), "b_x.bmp"), nullptr) << c.what;
        EXPECT_TRUE(reports.Saw("Unable to load bitmap", ERROR_LEVEL_WARNING)) << c.what;
    }
    // The unchanged file has to load, or the refusals above would say nothing about the altered
    // fields.
    HBITMAP b = texturewnd_LoadBitmapBuffer(good.data(), good.size(), "b_x.bmp");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(wingdi_GetPixel(b, 3, 3), 0x112233u);
    DeleteObject(b);
}

}  // namespace
