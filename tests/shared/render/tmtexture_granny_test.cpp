// Texture records made from images held in model files.
#include <cstring>
#include <vector>

#include "platform/granny/granny.h"
#include "render_fixture.h"
#include "shared/render/texturemgr.h"

namespace {

// Holds one source texture and everything it points at. The record from Texture refers to this
// object's image, level table and byte vectors without copying them, so a test may still alter
// those after building it, and the record is good only while the fixture lives.
class GrannyTextureTest : public rendertest::NullDevice {
protected:
    // A 4 x 2 colour map with two levels of the given encoding.
    granny_texture Texture(int32_t encoding, int32_t subFormat) {
        // The byte count is read from the vector at this moment, so a test must size level0 and
        // level1 before calling Texture. The strides are for raw pixels of 4 bytes: 4 x 4 = 16 for
        // the top level and 2 x 4 = 8 for the next.
        levels[0] = {16, (int32_t)level0.size(), level0.data()};
        levels[1] = {8, (int32_t)level1.size(), level1.data()};
        image = {2, 0, levels};
        // The path has folders in it so that a test can tell the full name, which reports quote,
        // from the record's name, which keeps just the part after the last backslash.
        return {"c:\\art\\knight_R1.tga", 0, 4, 2, encoding, subFormat, 1, &image, {nullptr, nullptr}};
    }

public:
    // The default sizes fit raw pixels exactly: 4 x 2 x 4 = 32 bytes, then 2 x 1 x 4 = 8. These
    // members are public because the lambdas in the refusal cases reach them through a plain
    // GrannyTextureTest reference, which protected access would not allow from a derived test.
    std::vector<uint8_t> level0 = std::vector<uint8_t>(32), level1 = std::vector<uint8_t>(8);
    granny_texture_mip_level levels[2]{};
    granny_texture_image image{};
};

TEST_F(GrannyTextureTest, RawImagesBecomeA8R8G8B8LevelByLevel) {
    // The levels get separate ranges, 0 to 31 and 100 to 107, so swapped rows, channels or levels
    // cannot compare equal.
    for (size_t i = 0; i < level0.size(); i++) level0[i] = (uint8_t)i;
    for (size_t i = 0; i < level1.size(); i++) level1[i] = (uint8_t)(100 + i);
    granny_texture t = Texture(GrannyRawEncoding, 0);
    TmTexture* r = tmtexture_Create(device, &t);
    ASSERT_NE(r, nullptr) << reports.Text();
    EXPECT_STREQ(r->name, "knight_R1.tga");
    EXPECT_EQ(r->width, 4);
    EXPECT_EQ(r->height, 2);
    EXPECT_EQ(r->format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(r->mipLevels, 2);
    // Just the top level counts here: 32 bytes, not the 40 that both levels take together.
    EXPECT_EQ(r->byteSize, 32);
    EXPECT_EQ(r->umax, 1.0f);
    D3DLOCKED_RECT lock;
    ASSERT_EQ(r->texture->LockRect(0, &lock, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Rows are stepped by the locked pitch, which Direct3D may make wider than the 16 bytes of
    // pixels. In the source the second row starts at byte 16.
    const uint8_t* row1 = (const uint8_t*)lock.pBits + lock.Pitch;
    EXPECT_EQ(memcmp(row1, level0.data() + 16, 16), 0) << "the second row";
    r->texture->UnlockRect(0);
    ASSERT_EQ(r->texture->LockRect(1, &lock, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(memcmp(lock.pBits, level1.data(), 8), 0) << "the 2 x 1 level";
    r->texture->UnlockRect(1);
    tmtexture_Release(r);
}

TEST_F(GrannyTextureTest, CompressedImagesKeepTheirBlocksInTheirOwnFormat) {
    level0.assign(16, 0xAB);  // one 4 x 4 block of 16 bytes covers each level
    level1.assign(16, 0xCD);
    granny_texture t = Texture(GrannyS3TCEncoding, 3);
    levels[1].PixelByteCount = 16;
    TmTexture* r = tmtexture_Create(device, &t);
    ASSERT_NE(r, nullptr) << reports.Text();
    EXPECT_EQ(r->format, D3DFMT_DXT3);
    EXPECT_EQ(r->byteSize, 16);
    tmtexture_Release(r);
}

TEST_F(GrannyTextureTest, BadImagesAreRefusedWithAReport) {
    struct Case {
        const char* what;
        // A plain function pointer takes only lambdas without captures, so the texture and the
        // fixture are handed in as arguments.
        void (*spoil)(granny_texture&, GrannyTextureTest&);
        const char* report;
    } cases[] = {
        {"no name", [](granny_texture& t, GrannyTextureTest&) { t.FromFileName = ""; },
         "a NULL named texture found in tmtexture_Create !"},
        {"two images", [](granny_texture& t, GrannyTextureTest&) { t.ImageCount = 2; },
         "Unable to create texture c:\\art\\knight_R1.tga"},
        {"not a colour map", [](granny_texture& t, GrannyTextureTest&) { t.TextureType = 1; },
         "Unable to create texture"},
        {"level shorter than its size", [](granny_texture&, GrannyTextureTest& f) { f.levels[1].PixelByteCount = 4; },
         "Unable to create texture"},
        {"compressed level short",
         [](granny_texture& t, GrannyTextureTest&) {
             t.Encoding = GrannyS3TCEncoding;
             t.SubFormat = 5;
             t.Images[0].MipLevels[0].PixelByteCount = 15;
         },
         "Unable to create texture"},
        {"unknown sub-format",
         [](granny_texture& t, GrannyTextureTest&) {
             t.Encoding = GrannyS3TCEncoding;
             t.SubFormat = 9;
         },
         "Unable to create texture"},
        {"too large", [](granny_texture& t, GrannyTextureTest&) { t.Width = 1 << 20; }, "Unable to create texture"},
    };
    for (const Case& c : cases) {
        // Several cases expect the same text, so a report left from the case before would let a
        // silent refusal pass.
        reports.Clear();
        // Building the texture anew also rewrites the shared image and level table, which undoes
        // the last case's damage, such as a level count of 4 going back to 8.
        granny_texture t = Texture(GrannyRawEncoding, 0);
        c.spoil(t, *this);
        EXPECT_EQ(tmtexture_Create(device, &t), nullptr) << c.what;
        EXPECT_TRUE(reports.Saw(c.report)) << c.what << "\n" << reports.Text();
    }
    EXPECT_EQ(tmtexture_Create(device, nullptr), nullptr);
}

}  // namespace

// The editor's name for the same conversion: sub-format 1 is DXT1; a level
// whose stored bytes do not cover it refuses the texture, nothing kept.
TEST_F(GrannyTextureTest, TheEditorsEntryMakesDXT1AndRefusesShortLevels) {
    level0.assign(8, 0x11);  // one 4 x 4 DXT1 block: 8 bytes a level
    level1.assign(8, 0x22);
    granny_texture t = Texture(GrannyS3TCEncoding, 1);
    levels[0].PixelByteCount = 8;
    levels[1].PixelByteCount = 8;
    TmTexture* r = tmtexture_CreateFromGrannyTexture(device, &t);
    ASSERT_NE(r, nullptr) << reports.Text();
    EXPECT_EQ(r->format, D3DFMT_DXT1);
    // The result is 16 although the top level stores a single 8-byte block, so byteSize is not the
    // stored length for this format.
    EXPECT_EQ(r->byteSize, 4 * 2 * 2);
    tmtexture_Release(r);

    // The vectors still have their 8-byte compressed sizes. Level 0 is brought back to its full 32
    // bytes so that the short second level is the one reason left to refuse.
    level0.assign(32, 0);
    level1.assign(8, 0);
    granny_texture raw = Texture(GrannyRawEncoding, 0);
    levels[1].PixelByteCount = 7;  // the 2 x 1 level needs 8 bytes
    reports.Clear();
    EXPECT_EQ(tmtexture_CreateFromGrannyTexture(device, &raw), nullptr);
    EXPECT_TRUE(reports.Saw("Unable to create texture c:\\art\\knight_R1.tga in tmtexture_Create !")) << reports.Text();
}
