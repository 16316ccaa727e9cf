// The fog texture on the null back end: made at the fog map's size, filled
// from the blurred fog bytes (alpha 255 - blur, colour 0), cleared to
// nothing fogged, and left alone without a map.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "game/sim/fow.h"
#include "game/ui/fowtex.h"
#include "shared/render/render_fixture.h"

namespace {

constexpr int kW = 16, kH = 8;

class FowTexTest : public rendertest::NullDevice {
protected:
    void SetUp() override {
        NullDevice::SetUp();
        ASSERT_TRUE(fowtex_Init());
        ASSERT_TRUE(fow_Init());
    }
    void TearDown() override {
        fowtex_Free();
        fow_FreeMap();
        NullDevice::TearDown();
    }

    // The texture's texels, row by row at its pitch.
    static std::vector<uint32_t> Texels() {
        std::vector<uint32_t> out;
        TmTexture* t = fowtex_GetTexture();
        if (!t) return out;
        D3DLOCKED_RECT locked;
        EXPECT_EQ(t->texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        for (int y = 0; y < t->height; y++) {
            const auto* row = (const uint32_t*)((const uint8_t*)locked.pBits + (size_t)y * locked.Pitch);
            out.insert(out.end(), row, row + t->width);
        }
        t->texture->UnlockRect(0);
        return out;
    }
};

TEST_F(FowTexTest, TheTextureCarriesTheBlurredFogAndClearsToNothingFogged) {
    EXPECT_FALSE(fowtex_Create(device)) << "no fog map yet";
    EXPECT_EQ(fowtex_GetTexture(), nullptr);
    EXPECT_FALSE(fowtex_Update());

    ASSERT_TRUE(fow_CreateMap(kW, kH));
    ASSERT_TRUE(fowtex_Create(device));
    TmTexture* t = fowtex_GetTexture();
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->name, FOWTEX_NAME);
    EXPECT_EQ(t->width, kW);
    EXPECT_EQ(t->height, kH);
    EXPECT_EQ(Texels(), std::vector<uint32_t>(kW * kH, FOWTEX_CLEAR)) << "made cleared";

    // A circle seen in the middle of a never-seen map: each texel is the
    // fog module's blur of its cell, in the alpha byte only.
    for (int i = 0; i < 200; i++) fow_RevealCircle(8.5f, 4.5f, 2, 0);
    ASSERT_TRUE(fowtex_Update());
    const uint8_t* blur = fow_UpdateTerrain();
    ASSERT_NE(blur, nullptr);
    std::vector<uint32_t> want;
    for (int i = 0; i < kW * kH; i++) want.push_back((uint32_t)(255 - blur[i]) << 24);
    std::vector<uint32_t> got = Texels();
    EXPECT_EQ(got, want);
    EXPECT_EQ(got[4 * kW + 8], 0xFF000000u) << "seen: alpha 255, nothing fogged";
    EXPECT_EQ(got[0], 0x01000000u) << "never seen: 255 - 254";

    ASSERT_TRUE(fowtex_Clear());
    EXPECT_EQ(Texels(), std::vector<uint32_t>(kW * kH, FOWTEX_CLEAR));

    // Another map's size makes a texture of that size; the old one goes.
    fow_FreeMap();
    EXPECT_FALSE(fowtex_Update()) << "no map, nothing written";
    ASSERT_TRUE(fow_CreateMap(2 * kW, kH));
    EXPECT_FALSE(fowtex_Update()) << "the texture is the old map's size";
    ASSERT_TRUE(fowtex_Create(device));
    EXPECT_EQ(fowtex_GetTexture()->width, 2 * kW);
    EXPECT_TRUE(fowtex_Update());
    fowtex_Free();
    EXPECT_EQ(fowtex_GetTexture(), nullptr);
    EXPECT_FALSE(fowtex_Clear());
}

}  // namespace
