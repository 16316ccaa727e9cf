// Texture records, the texture manager and the cursors on the null back end.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/granny/granny.h"
#include "render_fixture.h"
#include "shared/core/dwarray.h"
#include "shared/core/tolangd.h"
#include "shared/render/texturemgr.h"
#include "support/file_fixture.h"

namespace {

using rendertest::MakeDDS;
using rendertest::MakeTGA;
using rendertest::WriteBytes;

// A 32-bit TGA whose pixels all have the given alpha.
std::vector<uint8_t> Tga32(int w, int h, uint8_t alpha = 255) {
    std::vector<uint8_t> px;
    // The bytes go in as blue, green, red, alpha. Blue and green carry the pixel's number, so up
    // to 65,536 pixels all differ: pixel 300 gets blue 0x2C and green 0x01.
    for (int i = 0; i < w * h; i++) px.insert(px.end(), {(uint8_t)i, (uint8_t)(i >> 8), 0x40, alpha});
    return MakeTGA(2, w, h, 32, px);
}

// Every test starts with a null device, the folders the loaders look in and a running manager.
// Texture names are relative to textures/, and d3d_GetInterfaceTexture takes names from
// textures/interface/, so a test has to put its files there before it asks for them.
class TextureMgrTest : public rendertest::NullDevice {
protected:
    void SetUp() override {
        NullDevice::SetUp();
        mkdir("textures", 0700);
        mkdir("textures/interface", 0700);
        ASSERT_EQ(texturemgr_Init(nullptr), 1);
    }
    // Undoes SetUp in reverse order: the cursors and the manager go first, and the base class is
    // torn down last.
    void TearDown() override {
        d3d_DestroyAllD3DCursors();
        texturemgr_Shutdown();
        NullDevice::TearDown();
    }
    // ASSERT_TRUE returns from this helper only, so after a failed write the test body still runs
    // on. The name may include a sub-folder, as long as SetUp has made it.
    static void Put(const std::string& name, const std::vector<uint8_t>& bytes) {
        ASSERT_TRUE(WriteBytes("textures/" + name, bytes));
    }
    // Describes level 0, the texture's real size and format, which can differ from the picture
    // size kept in the record. ASSERT cannot be used in a function that returns a value, so a
    // failure is recorded by EXPECT and the zeroed description comes back.
    static D3DSURFACE_DESC Desc(const TmTexture* t) {
        D3DSURFACE_DESC d = {};
        EXPECT_TRUE(tmtexture_GetLevelDesc(t->texture, 0, &d));
        return d;
    }
};

// The count runs 2, 3, 4 over the three loads and back down to 1, the cache's own reference. Only
// at 1 does a purge drop the record.
TEST_F(TextureMgrTest, TheSameNameGivesOneRecordThatAPurgeFreesAfterBothReleases) {
    Put("a.tga", Tga32(4, 4));
    TmTexture* first = texturemgr_GetTexture("a.tga", nullptr, 0, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->refs, 2) << "the caller's and the cache's";
    // Only the case of the name differs, so the lookup has to ignore case to find the first
    // record.
    TmTexture* second = texturemgr_GetTexture("A.TGA", nullptr, 0, 0);
    EXPECT_EQ(second, first);
    EXPECT_EQ(first->refs, 3);
    // A sub-folder name and the bare name share the key.
    Put("interface/a.tga", Tga32(2, 2));
    // The 2 x 2 picture just written is not loaded: its key already belongs to the 4 x 4 one,
    // whose record comes back with a fourth reference.
    TmTexture* third = d3d_GetInterfaceTexture("a.tga", nullptr, 0, 0);
    EXPECT_EQ(third, first);
    EXPECT_EQ(texturemgr_GetCount(), 1);
    // tmtexture_Release returns the references that remain: 4 less this one gives 3.
    EXPECT_EQ(tmtexture_Release(third), 3);
    texturemgr_PurgeUnused();
    EXPECT_EQ(texturemgr_GetCount(), 1) << "still held";
    EXPECT_EQ(tmtexture_Release(first), 2);
    EXPECT_EQ(tmtexture_Release(second), 1);
    texturemgr_PurgeUnused();
    EXPECT_EQ(texturemgr_GetCount(), 0);
    EXPECT_FALSE(reports.SawAny());
}

TEST_F(TextureMgrTest, CompressedModelTexturesDecodeThroughTheDeviceDecoder) {
    // One DXT1 block: colour 0 white, colour 1 black, every pixel index 1.
    // The manager's start hands the model runtime the device's decoder.
    uint8_t block[8] = {0xFF, 0xFF, 0x00, 0x00, 0x55, 0x55, 0x55, 0x55};
    // One 4 x 4 block of DXT1 takes 8 bytes, which is the size given for the only level.
    granny_texture_mip_level level{0, 8, block};
    granny_texture_image image{1, 0, &level};
    granny_texture texture{"t.dds", 0, 4, 4, GrannyS3TCEncoding, 1, 1, &image, {nullptr, nullptr}};
    uint32_t pixels[16], expected[16];
    // The output row is 16 bytes, four pixels of four bytes, so the rows lie without gaps and can
    // be compared with the device decoder's result in one memcmp.
    ASSERT_TRUE(GrannyCopyTextureImage(&texture, 0, 0, GrannyBGRA8888, 4, 4, 16, pixels));
    ASSERT_TRUE(d3d8_DecodeDXT(D3DFMT_DXT1, block, 4, 4, expected));
    EXPECT_EQ(memcmp(pixels, expected, sizeof pixels), 0);
}

// The record's width and height stay the picture's own, while the texture may be larger. umax and
// vmax are the picture's share of it: 100 / 128 and 50 / 64 both give 0.78125, and in the square
// case 10 / 32 gives 0.3125.
TEST_F(TextureMgrTest, SizesAndFormatsFollowTheFlagsAndTheDevice) {
    struct Case {
        int w, h, flags;
        D3DFORMAT format;
        uint32_t tw, th;
        float umax, vmax;
    } cases[] = {
        {100, 50, 0, D3DFMT_A8R8G8B8, 128, 64, 0.78125f, 0.78125f},  // no non-power-of-two support
        {256, 256, 0, D3DFMT_A4R4G4B4, 256, 256, 1.0f, 1.0f},        // 65,536 pixels: 16-bit
        {256, 256, TMTEXTURE_32BIT, D3DFMT_A8R8G8B8, 256, 256, 1.0f, 1.0f},
        {20, 10, TMTEXTURE_16BIT, D3DFMT_A4R4G4B4, 32, 16, 0.625f, 0.625f},
        {20, 10, TMTEXTURE_SQUARE, D3DFMT_A8R8G8B8, 32, 32, 0.625f, 0.3125f},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case needs a name of its own, because the cache goes by name: the second 256 x 256
        // case would otherwise get the first one's 16-bit record, whatever its flags say.
        std::string name = "s" + std::to_string(n++) + ".tga";
        Put(name, Tga32(c.w, c.h));
        TmTexture* t = texturemgr_GetTexture(name.c_str(), nullptr, 0, c.flags);
        ASSERT_NE(t, nullptr) << name;
        D3DSURFACE_DESC d = Desc(t);
        EXPECT_EQ(t->width, c.w) << name;
        EXPECT_EQ(t->height, c.h) << name;
        EXPECT_EQ(t->format, c.format) << name;
        EXPECT_EQ(d.Format, c.format) << name;
        EXPECT_EQ(d.Width, c.tw) << name;
        EXPECT_EQ(d.Height, c.th) << name;
        EXPECT_FLOAT_EQ(t->umin, 0.0f);
        EXPECT_FLOAT_EQ(t->umax, c.umax) << name;
        EXPECT_FLOAT_EQ(t->vmax, c.vmax) << name;
        tmtexture_Release(t);
    }
    // With the capability the image keeps its own size.
    d3d8_SetDeviceCaps(device, D3DCURSORCAPS_COLOR, D3DPTEXTURECAPS_NONPOW2CONDITIONAL);
    Put("np.tga", Tga32(100, 50));
    TmTexture* t = texturemgr_GetTexture("np.tga", nullptr, 0, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(Desc(t).Width, 100u);
    EXPECT_FLOAT_EQ(t->umax, 1.0f);
    tmtexture_Release(t);
}

TEST_F(TextureMgrTest, PixelsReachTheTextureTopDownAndTheAlphaMaskDecidesHits) {
    // Bottom-up file rows: the first stored row is the image's last.
    Put("p.tga", MakeTGA(2, 1, 2, 32, {1, 2, 3, 0, 5, 6, 7, 200}));
    // The 32-bit flag keeps the bytes exact; a 4-4-4-4 texture would hold only four bits of each
    // channel.
    TmTexture* t = texturemgr_GetTexture("p.tga", nullptr, 0, TMTEXTURE_32BIT);
    ASSERT_NE(t, nullptr);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(t->texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    const auto* row0 = (const uint32_t*)locked.pBits;
    // Rows are Pitch bytes apart, which can be more than the width in bytes, so the step is made
    // on a byte pointer.
    const auto* row1 = (const uint32_t*)((const uint8_t*)locked.pBits + locked.Pitch);
    // The second stored pixel, 5, 6, 7, 200, is blue, green, red, alpha and so reads as
    // 0xC8070605; it lands in the top row.
    EXPECT_EQ(row0[0], 0xC8070605u);
    EXPECT_EQ(row1[0], 0x00030201u);
    t->texture->UnlockRect(0);
    // The alpha has to be above the threshold: 200 passes 100, but 0 does not pass 0. A point
    // outside the picture is never a hit, even at threshold 0.
    EXPECT_TRUE(tmtexture_IsOpaqueAt(t, 0, 0, 100));
    EXPECT_FALSE(tmtexture_IsOpaqueAt(t, 0, 1, 0));
    EXPECT_FALSE(tmtexture_IsOpaqueAt(t, 5, 5, 0)) << "outside the image";
    tmtexture_Release(t);
    // All alpha bytes 0: every pixel counts as hit.
    Put("z.tga", Tga32(3, 3, 0));
    t = texturemgr_GetTexture("z.tga", nullptr, 0, 0);
    ASSERT_NE(t, nullptr);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 3; x++) EXPECT_TRUE(tmtexture_IsOpaqueAt(t, x, y, 254));
    tmtexture_Release(t);
}

TEST_F(TextureMgrTest, AFullAtlasGrowsAndMovesItsRecordsAndFreedPlacesAreReused) {
    // Without the flag the atlas grows by just what is needed, 32 + 16 = 48. With TMTEXTURE_POW2
    // that width is rounded up to 64.
    for (int flags : {0, TMTEXTURE_POW2}) {
        SCOPED_TRACE(flags);
        TmTexture* atlas = nullptr;
        IDirect3DTexture8* made = nullptr;
        ASSERT_EQ(device->CreateTexture(32, 32, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &made), D3D_OK);
        atlas = tmtexture_CreateFromD3DTexture("atlas", made);
        // The test gives up its own reference here, so the record must hold one for the texture to
        // live on.
        made->Release();
        ASSERT_NE(atlas, nullptr);
        std::vector<uint32_t> image(16 * 16, 0xFF112233u);
        float rect[4];
        // The 32 x 32 atlas has no free place, so the 16 x 16 image forces a larger texture and
        // goes in to the right of the old contents, at x 32, y 0.
        IDirect3DTexture8* grown =
            tmtexture_BindSubImage(device, atlas, image.data(), 16, 16, 16 * 4, 4, 1, rect, flags);
        ASSERT_NE(grown, nullptr);
        float W = flags ? 64.0f : 48.0f;
        D3DSURFACE_DESC d;
        ASSERT_TRUE(tmtexture_GetLevelDesc(grown, 0, &d));
        EXPECT_EQ(d.Width, (uint32_t)W);
        EXPECT_EQ(d.Height, 32u);
        // The rectangle is left, top, right, bottom as shares of the grown texture. At width 64 it
        // is 0.5, 0, 0.75, 0.5.
        EXPECT_FLOAT_EQ(rect[0], 32.0f / W);
        EXPECT_FLOAT_EQ(rect[1], 0.0f);
        EXPECT_FLOAT_EQ(rect[2], 48.0f / W);
        EXPECT_FLOAT_EQ(rect[3], 0.5f);
        EXPECT_EQ(atlas->texture, grown) << "the bound records move";
        // The atlas picture is still 32 wide, so its right edge shrinks from 1 to 32 / W; old
        // coordinates would now stretch over the new image.
        EXPECT_FLOAT_EQ(atlas->umax, 32.0f / W);
        ASSERT_NE(atlas->binding, nullptr);
        const dwArray* free = atlas->binding->free;
        ASSERT_NE(free, nullptr);
        // The free list is flat, four numbers for each place: left, top, right, bottom in pixels.
        // The first is the space below the new image, 32, 16 to 48, 32.
        ASSERT_GE(free->count, 4u);
        EXPECT_EQ(std::vector<uint32_t>(free->data, free->data + 4), (std::vector<uint32_t>{32, 16, 48, 32}));
        D3DLOCKED_RECT locked;
        ASSERT_EQ(grown->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        // Pixel 32 of the top row is the image's first pixel, just past the old right edge.
        EXPECT_EQ(((const uint32_t*)locked.pBits)[32], 0xFF112233u);
        grown->UnlockRect(0);
        grown->Release();
        tmtexture_Release(atlas);
    }
}

TEST_F(TextureMgrTest, ImagesJoinAnAtlasOfTheirFormatAndGiveTheirPlaceBack) {
    Put("atlas.tga", Tga32(32, 32));
    Put("i1.tga", Tga32(16, 16));
    Put("i2.tga", Tga32(8, 8));
    TmTexture* atlas = texturemgr_GetTexture("atlas.tga", nullptr, 0, TMTEXTURE_32BIT);
    ASSERT_NE(atlas, nullptr);
    TmTexture* one = texturemgr_GetTexture("i1.tga", atlas, 0, 0);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->texture, atlas->texture);
    EXPECT_EQ(one->binding, atlas->binding);
    EXPECT_EQ(atlas->binding->refs, 2);
    // The atlas has grown to 64, so the image at x 32 starts at 0.5.
    EXPECT_FLOAT_EQ(one->umin, 0.5f);
    // The cache's reference has to go first. Only then does the release below reach 0 and give the
    // place back to the atlas.
    texturemgr_RemoveTexture(one);
    EXPECT_EQ(tmtexture_Release(one), 0);
    EXPECT_EQ(atlas->binding->refs, 1);
    const dwArray* free = atlas->binding->free;
    ASSERT_GE(free->count, 4u);
    EXPECT_EQ(std::vector<uint32_t>(free->data + free->count - 4, free->data + free->count),
              (std::vector<uint32_t>{32, 0, 48, 16}))
        << "the freed place is appended";
    // Free places take smaller images without growing.
    TmTexture* two = texturemgr_GetTexture("i2.tga", atlas, 0, 0);
    ASSERT_NE(two, nullptr);
    // At 64 x 32, the shares 0.5 and 0.5 mean x 32, y 16: the older free place is taken, not the
    // one just given back at 32, 0.
    EXPECT_FLOAT_EQ(two->umin, 0.5f);
    EXPECT_FLOAT_EQ(two->vmin, 0.5f);
    EXPECT_EQ(Desc(atlas).Width, 64u);
    tmtexture_Release(two);
    tmtexture_Release(atlas);
    // A DDS file loads standalone after the warning.
    Put("d.dds", MakeDDS(4, 4, 1, 0x41, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, std::vector<uint8_t>(64, 7)));
    atlas = texturemgr_GetTexture("atlas.tga", nullptr, 0, 0);
    TmTexture* dds = texturemgr_GetTexture("d.dds", atlas, 0, 0);
    ASSERT_NE(dds, nullptr);
    EXPECT_TRUE(reports.Saw("DDS file can not currently be pages", 2));
    EXPECT_EQ(dds->binding, nullptr);
    // The size counts the whole file: 128 bytes of header and 4 x 4 pixels of 4 bytes.
    EXPECT_EQ(dds->byteSize, 128 + 64);
    EXPECT_EQ(dds->format, D3DFMT_A8R8G8B8);
    tmtexture_Release(dds);
    tmtexture_Release(atlas);
}

TEST_F(TextureMgrTest, ReloadGivesAFreshRecordAndTheCacheKeepsItsOwn) {
    Put("r.tga", Tga32(4, 4));
    TmTexture* old = texturemgr_GetTexture("r.tga", nullptr, 0, 0);
    Put("r.tga", Tga32(8, 4));
    // The third argument asks for a reload: the file is read again, giving width 8, though the
    // name is still cached. The new record is not put in the cache, so its only reference is the
    // caller's.
    TmTexture* fresh = texturemgr_GetTexture("r.tga", nullptr, 1, 0);
    ASSERT_TRUE(old && fresh);
    EXPECT_NE(fresh, old);
    EXPECT_EQ(fresh->width, 8);
    EXPECT_EQ(fresh->refs, 1);
    EXPECT_EQ(old->refs, 2);
    // A find also adds a reference, which is why the result is released below like a loaded
    // texture.
    TmTexture* found = texturemgr_FindTexture("r.tga");
    EXPECT_EQ(found, old);
    tmtexture_Release(found);
    tmtexture_Release(fresh);
    tmtexture_Release(old);
}

TEST_F(TextureMgrTest, BadNamesMissingAndShortFilesGiveNothing) {
    // A step to the parent folder, a rooted path, a drive letter, and a parent step written with
    // backslashes: the load and the existence check both refuse them all.
    for (const char* name : {"../up.tga", "/abs.tga", "c:drive.tga", "a\\..\\b.tga"}) {
        EXPECT_EQ(texturemgr_GetTexture(name, nullptr, 0, 0), nullptr) << name;
        EXPECT_FALSE(texturemgr_TextureFileExists(name)) << name;
    }
    EXPECT_TRUE(reports.Saw("is not a plain relative name", 2));
    // Cleared so that the counts below concern the missing file alone.
    reports.Clear();
    EXPECT_EQ(texturemgr_GetTexture("none.tga", nullptr, 0, 0), nullptr);
    EXPECT_EQ(texturemgr_GetTexture("none.tga", nullptr, 0, 0), nullptr);
    // One line names the missing file, once: the loader's, not the manager's too.
    EXPECT_EQ(reports.Count("Unable to load texture from file textures\\none.tga"), 1);
    EXPECT_FALSE(reports.Saw("Unable to Create a texture", ERROR_LEVEL_ASSET)) << "the manager's note is a debug one";
    std::vector<uint8_t> shortFile = Tga32(8, 8);
    // One byte short of the 256 that 8 x 8 pixels of 4 bytes need is enough for a refusal.
    shortFile.resize(shortFile.size() - 1);
    Put("short.tga", shortFile);
    EXPECT_EQ(texturemgr_GetTexture("short.tga", nullptr, 0, 0), nullptr);
    Put("huge.tga", MakeTGA(2, 8192, 1, 32, std::vector<uint8_t>(8192 * 4, 1)));
    EXPECT_EQ(texturemgr_GetTexture("huge.tga", nullptr, 0, TMTEXTURE_32BIT), nullptr) << "past the device's limit";
    Put("odd.bmp", {1, 2, 3});
    EXPECT_EQ(texturemgr_GetTexture("odd.bmp", nullptr, 0, 0), nullptr);
    EXPECT_TRUE(reports.Saw("is an unsupported texture file type", 1));
    // None of the failed loads may leave a record behind in the cache.
    EXPECT_EQ(texturemgr_GetCount(), 0);
}

TEST_F(TextureMgrTest, APictureInAnArchiveLoadsAsFromDisk) {
    std::filesystem::create_directories("src/textures/interface");
    // Written under src/ and not with Put, because Put would leave a loose copy where the loader
    // looks.
    ASSERT_TRUE(WriteBytes("src/textures/interface/packed.tga", Tga32(6, 3)));
    std::filesystem::create_directories("tlm");
    std::string out;
    ASSERT_EQ(filetest::Tlmpack("pack tlm/pictures.tlm src", &out), 0) << out;
    // Started only now, when the archive is already in tlm/.
    ASSERT_EQ(TolanGD_Init(), 1);
    // With no loose file at this path, the picture below can come only from the archive.
    EXPECT_FALSE(std::filesystem::exists("textures/interface/packed.tga"));
    TmTexture* t = d3d_GetInterfaceTexture("packed.tga", nullptr, 0, 0);
    ASSERT_NE(t, nullptr) << "found in the archive";
    EXPECT_EQ(t->width, 6);
    EXPECT_EQ(t->height, 3);
    tmtexture_Release(t);
    TolanGD_Shutdown();
    EXPECT_FALSE(reports.SawAny());
}

// ---------------------------------------------------------------- cursors

TEST_F(TextureMgrTest, TheThirtyThirdCursorIsRefusedAndBigCursorsAreWarnedAbout) {
    ASSERT_EQ(d3d_UsesWindowsCursor(), 0);
    Put("interface/c.tga", Tga32(32, 32));
    Put("interface/big.tga", Tga32(64, 64));
    // Handles run from 0 to 31, and a refusal also returns 0. Only the report tells a failed call
    // from the first cursor.
    EXPECT_EQ(d3d_CreateD3DCursor("c.tga"), 0);
    for (int i = 1; i < D3D_MAX_CURSORS; i++) EXPECT_EQ(d3d_CreateD3DCursor("c.tga"), i);
    EXPECT_FALSE(reports.SawAny());
    EXPECT_EQ(d3d_CreateD3DCursor("c.tga"), 0);
    EXPECT_TRUE(reports.Saw("Unable to create D3D cursor c.tga, list blown (32)", 2));
    d3d_DestroyD3DCursor(5);
    // Slot 5 is the only empty one, so the new cursor has to take it. Its 64 x 64 picture draws a
    // warning but is still accepted.
    EXPECT_EQ(d3d_CreateD3DCursor("big.tga"), 5);
    EXPECT_TRUE(reports.Saw("Cursor texture is recommended to be 32x32, A8R8G8B8 format", 2));
    d3d_SetD3DCursor(5, 3, 4);
    EXPECT_EQ(d3d_GetD3DCursor(), 5) << "used anyway";
    // An empty slot keeps the cursor.
    d3d_DestroyD3DCursor(7);
    d3d_SetD3DCursor(7, 0, 0);
    EXPECT_TRUE(reports.Saw("Unable to set D3D cursor", 1));
    EXPECT_EQ(d3d_GetD3DCursor(), 5);
    // Handle 40 lies past the last slot, 31, and is reported instead of used.
    d3d_DestroyD3DCursor(40);
    EXPECT_TRUE(reports.Saw("Bad handle in d3d_DestroyD3DCursor()", 2));
    // A missing picture leaves its slot empty.
    reports.Clear();
    // Slot 7, emptied above, is the only one free. The failed load must leave it without a file
    // name.
    EXPECT_EQ(d3d_CreateD3DCursor("gone.tga"), 0);
    EXPECT_TRUE(reports.Saw("Unable to create D3D cursor gone.tga", 2));
    EXPECT_EQ(d3d_GetD3DCursorFile(7), nullptr);
}

TEST_F(TextureMgrTest, WithTheSystemCursorDeviceCursorCallsDoNothing) {
    Put("interface/c.tga", Tga32(32, 32));
    d3d8_SetDeviceCaps(device, 0, 0);
    // The cursor mode is chosen in this call, so it has to run again after the capabilities
    // change.
    d3d_InitCursorMode();
    ASSERT_EQ(d3d_UsesWindowsCursor(), 1);
    EXPECT_EQ(d3d_GetData()->usesDeviceCursor, 0);
    // The 0 returned here is no handle: slot 0 stays empty, as the next check shows.
    EXPECT_EQ(d3d_CreateD3DCursor("c.tga"), 0);
    EXPECT_EQ(d3d_GetD3DCursorFile(0), nullptr);
    EXPECT_EQ(texturemgr_GetCount(), 0) << "no picture was loaded";
    d3d_SetD3DCursor(0, 1, 1);
    // -1 means that no device cursor is set; the call above changed nothing.
    EXPECT_EQ(d3d_GetD3DCursor(), -1);
    // With the device cursor in use, a handle out of range is reported; in this mode it passes in
    // silence.
    d3d_DestroyD3DCursor(99);
    EXPECT_FALSE(reports.SawAny());
}

}  // namespace
