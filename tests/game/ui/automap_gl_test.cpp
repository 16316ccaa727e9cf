// The mini-map's terrain quad on the OpenGL back end through the demo's
// "MapFOW" material: the colour map shows where the fog texture's alpha is
// 255 (seen now) and goes dark where it is 0, and without a fog texture the
// whole map shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "game/ui/automap.h"
#include "platform/d3d8/d3d8.h"
#include "shared/render/primitive.h"
#include "shared/render/render_fixture.h"
#include "shared/render/texturemgr.h"

namespace {

constexpr int kSide = 16;
constexpr uint32_t kSand = 0xFFC0A060u;

class AutomapGL : public rendertest::DemoGLDevice {
protected:
    AutomapGL() : DemoGLDevice("oru_automap_gl", "mini-map", 200, 120) {}
    void TearDown() override {
        for (IDirect3DTexture8* t : {map, fog})
            if (t) t->Release();
        automap_Shutdown();
        DemoGLDevice::TearDown();
    }
    // A texture of kSide x kSide texels from a function of the column.
    template <class Texel>
    IDirect3DTexture8* Make(Texel texel) {
        IDirect3DTexture8* t = nullptr;
        if (D3D_FAILED(device->CreateTexture(kSide, kSide, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t)) || !t)
            return nullptr;
        D3DLOCKED_RECT locked;
        if (D3D_FAILED(t->LockRect(0, &locked, nullptr, 0)) || !locked.pBits) return t;
        for (int y = 0; y < kSide; y++)
            for (int x = 0; x < kSide; x++) {
                uint32_t value = texel(x);
                memcpy((uint8_t*)locked.pBits + (size_t)y * (size_t)locked.Pitch + 4 * (size_t)x, &value, 4);
            }
        t->UnlockRect(0);
        return t;
    }
    IDirect3DTexture8* map = nullptr;
    IDirect3DTexture8* fog = nullptr;
};

}  // namespace

TEST_F(AutomapGL, TheFogDarkensTheMapWhereTheTeamDoesNotSee) {
    ASSERT_EQ(automap_LoadMaterials(), AUTOMAP_MATERIALS);
    map = Make([](int) { return kSand; });
    // Seen (alpha 255) in the left half, never seen (alpha 0) in the right.
    fog = Make([](int x) { return x < kSide / 2 ? 0xFF000000u : 0x00000000u; });
    ASSERT_TRUE(map && fog);
    Material* material = automap_GetMaterial(AUTOMAP_MATERIAL_FOW);
    DrawFrame([&] {
        primitive_DrawMaterialFOWQuad(material, 20, 20, 64, 64, 0, 0, 1, 1, map, fog, 0xFFFFFFFFu);
        primitive_DrawMaterialFOWQuad(material, 120, 20, 64, 64, 0, 0, 1, 1, map, nullptr, 0xFFFFFFFFu);
        primitive_Flush();
    });
    if (HasFatalFailure()) return;
    const uint32_t sand = kSand & 0xFFFFFF;
    EXPECT_TRUE(rendertest::Near(Pixel(30, 50), sand, 12)) << std::hex << Pixel(30, 50) << " seen";
    EXPECT_TRUE(rendertest::Near(Pixel(74, 50), 0x000000, 12)) << std::hex << Pixel(74, 50) << " never seen";
    EXPECT_TRUE(rendertest::Near(Pixel(130, 50), sand, 12)) << std::hex << Pixel(130, 50) << " no fog texture";
    EXPECT_TRUE(rendertest::Near(Pixel(174, 50), sand, 12)) << std::hex << Pixel(174, 50) << " no fog texture";
}

// The textures the mission gives the mini-map are the ones its quad draws:
// the map keeps its own reference, so the giver may let go of its record.
TEST_F(AutomapGL, TheMiniMapDrawsTheTexturesItWasGiven) {
    ASSERT_EQ(automap_LoadMaterials(), AUTOMAP_MATERIALS);
    map = Make([](int) { return kSand; });
    fog = Make([](int x) { return x < kSide / 2 ? 0xFF000000u : 0x00000000u; });
    ASSERT_TRUE(map && fog);
    TmTexture* mapRecord = tmtexture_CreateFromD3DTexture("TerrainMap", map);
    TmTexture* fogRecord = tmtexture_CreateFromD3DTexture("FOWTex", fog);
    ASSERT_TRUE(mapRecord && fogRecord);
    automap_SetView(20, 20, 64, 64, 20, 20, 1, 1);
    automap_SetMapRect(16, 16, 0, 0, 0, 0);
    DrawFrame([&] {
        automap_Render(0, 0, 0, 0, 255);
        primitive_Flush();
    });
    if (HasFatalFailure()) return;
    EXPECT_EQ(automap_GetDrawnCount(), 0);  // no terrain and nothing given: no quad
    automap_SetMapTexture(mapRecord);
    automap_SetFowTexture(fogRecord);
    EXPECT_EQ(tmtexture_Release(mapRecord), 1);
    EXPECT_EQ(tmtexture_Release(fogRecord), 1);
    DrawFrame([&] {
        automap_Render(0, 0, 0, 0, 255);
        primitive_Flush();
    });
    if (HasFatalFailure()) return;
    EXPECT_GE(automap_GetDrawnCount(), 1);
    const uint32_t sand = kSand & 0xFFFFFF;
    EXPECT_TRUE(rendertest::Near(Pixel(30, 50), sand, 12)) << std::hex << Pixel(30, 50) << " seen";
    EXPECT_TRUE(rendertest::Near(Pixel(74, 50), 0x000000, 12)) << std::hex << Pixel(74, 50) << " never seen";
    automap_SetMapTexture(nullptr);
    automap_SetFowTexture(nullptr);
}
