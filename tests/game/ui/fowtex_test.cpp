// The fog texture on the null back end: the blurred fog bytes (alpha 255 -
// blur, colour 0) written into the terrain's own fog texture, texels beyond
// the fog map left as they were, the clear filling every texel with nothing
// fogged, and nothing written or reported without a terrain texture.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "game/sim/fow.h"
#include "game/ui/fowtex.h"
#include "shared/render/materiallist.h"
#include "shared/render/primitive.h"
#include "shared/render/render_fixture.h"
#include "shared/render/texturemgr.h"
#include "shared/world/clouds.h"
#include "shared/world/splat.h"
#include "shared/world/terrain.h"
#include "shared/world/terraindraw.h"

namespace {

// An 8 x 4-cell map: the terrain's fog texture is 16 x 8, as is the fog map
// a mission makes for it.
constexpr int kCellsW = 8, kCellsH = 4, kW = 16, kH = 8;

class FowTexTest : public rendertest::NullDevice {
protected:
    void SetUp() override {
        NullDevice::SetUp();
        ASSERT_TRUE(fowtex_Init());
        ASSERT_TRUE(fow_Init());
        ASSERT_EQ(texturemgr_Init(device), 1);
        ASSERT_EQ(materiallist_Init(device), 1);
        ASSERT_EQ(primitive_Init(nullptr), 1);
        clouds_Init();
    }
    void TearDown() override {
        fow_FreeMap();
        terrain_Free();
        splat_Shutdown();
        clouds_Shutdown();
        primitive_Shutdown();
        materiallist_Shutdown();
        texturemgr_Shutdown();
        fowtex_Shutdown();
        NullDevice::TearDown();
    }

    // The terrain of an 8 x 4 map built with materials made in code, as the
    // terrain's own tests do: it makes the fog texture, every byte 0xFF.
    void BuildTerrain() {
        for (const char* name :
             {"TerrainChunk", "TerrainFOW", "TerrainSimple", "TerrainCost", "TerrainSide", "Glow", "Selection_Large",
              "Selection", "Aura", "TeamSplat", "AdditiveSplat", "Shadow", "LitSplat", "Clouds", "UnlitSplat"})
            ASSERT_TRUE(rendertest::CacheMaterial(device, name, 1, 1, TERRAIN_VERTEX_FVF));
        mkdir("textures", 0700);
        for (const char* t : {"t0", "clouds_default"}) ASSERT_TRUE(rendertest::WriteGreyTexture(t));
        const std::string list = "0 t0 10 20 30\n1 NONE\n";
        ASSERT_TRUE(rendertest::WriteBytes("terrain_forest_list.txt", std::vector<uint8_t>(list.begin(), list.end())));
        ASSERT_EQ(terrain_Allocate(kCellsW, kCellsH), 1);
        std::vector<uint8_t> ids((size_t)kCellsW * kCellsH, 0);
        ASSERT_EQ(terrain_SetTextureMap(ids.data(), (uint32_t)ids.size()), 1);
        terrain_Build();
        ASSERT_NE(terrain_GetFogTexture(), nullptr);
        reports.Clear();
    }

    // The terrain fog texture's texels, row by row at its pitch.
    static std::vector<uint32_t> Texels() {
        std::vector<uint32_t> out;
        TmTexture* t = terrain_GetFogTexture();
        D3DLOCKED_RECT locked;
        if (!t || t->texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY) != D3D_OK) return out;
        for (int y = 0; y < t->height; y++) {
            const auto* row = (const uint32_t*)((const uint8_t*)locked.pBits + (size_t)y * locked.Pitch);
            out.insert(out.end(), row, row + t->width);
        }
        t->texture->UnlockRect(0);
        return out;
    }
    static void SetTexels(const std::vector<uint32_t>& texels) {
        TmTexture* t = terrain_GetFogTexture();
        D3DLOCKED_RECT locked;
        ASSERT_EQ(t->texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        for (int y = 0; y < t->height; y++)
            memcpy((uint8_t*)locked.pBits + (size_t)y * locked.Pitch, &texels[(size_t)y * t->width],
                   (size_t)t->width * 4);
        t->texture->UnlockRect(0);
    }
    // What the fog module makes of its last blur, one texel per fog cell.
    static std::vector<uint32_t> BlurTexels(int w, int h) {
        const uint8_t* blur = fow_UpdateTerrain();
        std::vector<uint32_t> out;
        for (int i = 0; blur && i < w * h; i++) out.push_back((uint32_t)(255 - blur[i]) << 24);
        return out;
    }
};

TEST_F(FowTexTest, WithoutATerrainTextureNothingIsWrittenOrReported) {
    ASSERT_TRUE(fow_CreateMap(kW, kH));
    EXPECT_EQ(fowtex_GetTexture(), nullptr);
    EXPECT_FALSE(fowtex_Update());
    EXPECT_FALSE(fowtex_Clear());
    EXPECT_FALSE(reports.SawAny()) << reports.Text();
}

TEST_F(FowTexTest, TheTerrainsTextureCarriesTheBlurredFogAndClearsToNothingFogged) {
    BuildTerrain();
    TmTexture* t = fowtex_GetTexture();
    ASSERT_EQ(t, terrain_GetFogTexture()) << "the terrain's texture, no texture of its own";
    ASSERT_EQ(t->width, kW);
    ASSERT_EQ(t->height, kH);
    EXPECT_FALSE(fowtex_Update()) << "no fog map yet";
    EXPECT_EQ(Texels(), std::vector<uint32_t>(kW * kH, FOWTEX_CLEAR)) << "as the terrain made it";

    // A circle seen in the middle of a never-seen map: each texel is the
    // fog module's blur of its cell, in the alpha byte only.
    ASSERT_TRUE(fow_CreateMap(kW, kH));
    for (int i = 0; i < 200; i++) fow_RevealCircle(8.5f, 4.5f, 2, 0);
    ASSERT_TRUE(fowtex_Update());
    std::vector<uint32_t> got = Texels();
    EXPECT_EQ(got, BlurTexels(kW, kH));
    EXPECT_EQ(got[4 * kW + 8], 0xFF000000u) << "seen: alpha 255, nothing fogged";
    EXPECT_EQ(got[0], 0x01000000u) << "never seen: 255 - 254";

    ASSERT_TRUE(fowtex_Clear());
    EXPECT_EQ(Texels(), std::vector<uint32_t>(kW * kH, FOWTEX_CLEAR));
    EXPECT_FALSE(reports.SawAny()) << reports.Text();
}

// A fog map smaller than the texture fills its own corner and leaves the
// other texels alone; one larger than the texture writes nothing (it would
// run past the texture's rows) and is told once, not on every refresh.
TEST_F(FowTexTest, TexelsBeyondTheFogMapKeepTheirValueAndALargerMapWritesNothing) {
    BuildTerrain();
    constexpr uint32_t kMark = 0x12345678u;
    SetTexels(std::vector<uint32_t>(kW * kH, kMark));

    ASSERT_TRUE(fow_CreateMap(kW / 2, kH / 2));
    ASSERT_TRUE(fowtex_Update());
    std::vector<uint32_t> blur = BlurTexels(kW / 2, kH / 2);
    std::vector<uint32_t> got = Texels();
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++) {
            uint32_t want = x < kW / 2 && y < kH / 2 ? blur[(size_t)y * (kW / 2) + x] : kMark;
            EXPECT_EQ(got[(size_t)y * kW + x], want) << x << "," << y;
        }

    fow_FreeMap();
    SetTexels(std::vector<uint32_t>(kW * kH, kMark));
    ASSERT_TRUE(fow_CreateMap(kW, 2 * kH));
    EXPECT_FALSE(fowtex_Update());
    EXPECT_FALSE(fowtex_Update());
    EXPECT_EQ(Texels(), std::vector<uint32_t>(kW * kH, kMark));
    EXPECT_EQ(reports.Count("does not fit"), 1) << reports.Text();
    ASSERT_TRUE(fowtex_Clear()) << "the clear fills the whole texture";
    EXPECT_EQ(Texels(), std::vector<uint32_t>(kW * kH, FOWTEX_CLEAR));
}

}  // namespace
