// Twin Fords' water and strips on the OpenGL back end under Xvfb, from
// straight above, with the demo data's water material and pictures: the deep
// river shows the cells' colour as the two layers blend it, the strips are
// drawn over it, and the water moves with its clock while the ground stays.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "shared/core/binfile.h"
#include "shared/core/byteorder.h"
#include "shared/render/d3d.h"
#include "shared/render/render_fixture.h"
#include "shared/render/vportrend.h"
#include "shared/world/clouds.h"
#include "shared/world/splat.h"
#include "shared/world/strips.h"
#include "shared/world/terrain.h"
#include "shared/world/terraindraw.h"
#include "shared/world/water.h"
#include "support/child_process.h"

namespace {

constexpr int kSide = 512;  // pixels; the 128-unit map at 4 pixels a unit

std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The chunks of the map the ground and the water need.
std::vector<uint8_t> stripBytes;
int OnGEN(uint32_t, void* data, uint32_t size) {
    const uint8_t* d = (const uint8_t*)data;
    if (size < 28 || terrain_Allocate((int)byteorder_GetU32(d), (int)byteorder_GetU32(d + 4)) != 1) return 0;
    terrain_SetClimate((int)byteorder_GetU32(d + 8));
    return 1;
}
int OnHMAP(uint32_t, void* data, uint32_t size) { return terrain_SetHeightMap((const uint8_t*)data, size); }
int OnTMAP(uint32_t, void* data, uint32_t size) { return terrain_SetTextureMap((const uint8_t*)data, size); }
int OnWCEL(uint32_t, void* data, uint32_t size) { return terrain_SetWaterCells((const uint8_t*)data, size); }
int OnSTRP(uint32_t, void* data, uint32_t size) {
    stripBytes.assign((const uint8_t*)data, (const uint8_t*)data + size);
    return 1;
}

// The mean colour of a DDS picture's top level (A8R8G8B8 after the 128-byte
// header), each channel and the alpha in 0..255.
struct Mean {
    double r, g, b, a;
};
Mean PictureMean(const std::filesystem::path& path) {
    std::vector<uint8_t> f = ReadFile(path);
    Mean m{0, 0, 0, 0};
    if (f.size() < 128) return m;
    uint32_t h = byteorder_GetU32(f.data() + 12), w = byteorder_GetU32(f.data() + 16);
    if (f.size() < 128 + (size_t)w * h * 4) return m;
    for (size_t i = 0; i < (size_t)w * h; i++) {
        uint32_t p = byteorder_GetU32(f.data() + 128 + 4 * i);
        m.a += p >> 24;
        m.r += (p >> 16) & 0xFF;
        m.g += (p >> 8) & 0xFF;
        m.b += p & 0xFF;
    }
    double n = (double)w * h;
    return {m.r / n, m.g / n, m.b / n, m.a / n};
}

class WaterPictureTest : public rendertest::DemoGLDevice {
protected:
    WaterPictureTest() : DemoGLDevice("oru_water_gl", "Water", kSide, kSide) {}
    void SetUp() override {
        DemoGLDevice::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        for (const char* climate : {"forest", "desert", "plains", "snow", "blight"}) {
            std::string name = std::string("terrain_") + climate + "_list.txt";
            std::filesystem::copy_file(testsupport::BuildFolder() / "run" / name, name);
        }
        clouds_Init();
        strip_InitTable();
        binfile_Init();
        static const MapChunkHandler handlers[] = {
            {BINFILE_ID("GEN "), "GEN", OnGEN},   {BINFILE_ID("HMAP"), "HMAP", OnHMAP},
            {BINFILE_ID("TMAP"), "TMAP", OnTMAP}, {BINFILE_ID("WCEL"), "WCEL", OnWCEL},
            {BINFILE_ID("STRP"), "STRP", OnSTRP}, {0, "", nullptr}};
        std::vector<uint8_t> map =
            ReadFile(std::filesystem::path(ORU_SOURCE_DIR) / "tests/fixtures/maps/Twin Fords.bms");
        stripBytes.clear();
        ASSERT_GT(
            binfile_ReadBinFileBuffer("Twin Fords.bms", map.data(), (uint32_t)map.size(), handlers, nullptr, nullptr),
            0);
        terrain_Build();
        water_Init();
        ASSERT_EQ(strip_ReadChunk(stripBytes.data(), (uint32_t)stripBytes.size()), 4);
        // What a mission hides for a clean look at the ground: the clouds and the fog.
        terrain_SetFlags(terrain_GetFlags() & ~(uint32_t)(TERRAIN_DRAW_CLOUDS | TERRAIN_DRAW_FOG));
        D3DMATRIX view{}, projection{};
        view._11 = view._22 = 1;
        view._33 = -1;
        view._43 = 500;
        view._44 = 1;
        projection._11 = projection._22 = 1.0f / 64.0f;
        projection._41 = projection._42 = -1;
        projection._33 = 1.0f / 1000.0f;
        projection._44 = 1;
        d3d_SetViewTransform(&view);
        d3d_SetProjectionTransform(&projection);
        d3d_ForceRenderState(D3DRS_LIGHTING, 0);
    }
    void TearDown() override {
        if (started) {
            d3d_ForceRenderState(D3DRS_LIGHTING, (uint32_t)-1);
            strip_FreeAll();
            strip_SetHidden(0);
            water_SetHidden(0);
            water_SetReflection(0);
            vportrend_Shutdown();
            terrain_Free();
            splat_Shutdown();
            clouds_Shutdown();
        }
        DemoGLDevice::TearDown();
    }
    void Shot() {
        DrawFrame([] {
            water_RenderReflection(terrain_Render);
            terrain_Render();
            water_Render();
            strip_UpdateAllVisibility();
            strip_Render();
        });
    }
    // The 5 x 5 block around world (x, y) as 0xRRGGBB.
    uint32_t Block(float x, float y) {
        int px = (int)(x * 4.0f), py = kSide - (int)(y * 4.0f);
        int sum[3] = {0, 0, 0};
        for (int dy = -2; dy <= 2; dy++)
            for (int dx = -2; dx <= 2; dx++) {
                uint32_t p = Pixel(px + dx, py + dy);
                for (int k = 0; k < 3; k++) sum[k] += (int)((p >> (16 - 8 * k)) & 0xFF);
            }
        return (uint32_t)(sum[0] / 25) << 16 | (uint32_t)(sum[1] / 25) << 8 | (uint32_t)(sum[2] / 25);
    }
    // The mean change per pixel, per channel, of a world rectangle between two shots.
    static double Change(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
        double sum = 0;
        for (size_t i = 0; i < a.size(); i++)
            for (int s = 0; s < 24; s += 8) sum += std::abs((int)((a[i] >> s) & 0xFF) - (int)((b[i] >> s) & 0xFF));
        return sum / (double)(a.size() * 3);
    }
    std::vector<uint32_t> Area(float x0, float y0, float x1, float y1) {
        std::vector<uint32_t> px;
        for (int py = kSide - (int)(y1 * 4.0f); py < kSide - (int)(y0 * 4.0f); py += 2)
            for (int x = (int)(x0 * 4.0f); x < (int)(x1 * 4.0f); x += 2) px.push_back(Pixel(x, py));
        return px;
    }
    static int Distance(uint32_t a, uint32_t b) {
        int d = 0;
        for (int s = 0; s < 24; s += 8) d += std::abs((int)((a >> s) & 0xFF) - (int)((b >> s) & 0xFF));
        return d;
    }
};

TEST_F(WaterPictureTest, TheDeepRiverShowsItsWaterColourAsTheLayersBlendIt) {
    strip_SetHidden(1);
    Shot();
    // A deep river cell: the cell's colour times each layer's picture, the
    // second layer over the first by its alpha, the first opaque there.
    TerrainWaterCell cell = terrain_GetWaterCell(32, 30);
    ASSERT_GT(cell.level, 0.0f);
    std::filesystem::path textures = testsupport::BuildFolder() / "run" / "textures";
    Mean m0 = PictureMean(textures / "water_layer0.dds"), m1 = PictureMean(textures / "water_layer1.dds");
    ASSERT_GT(m0.a, 250.0);
    double a1 = m1.a / 255.0;
    const double layer0[3] = {m0.r, m0.g, m0.b}, layer1[3] = {m1.r, m1.g, m1.b};
    uint32_t expected = 0;
    for (int k = 0; k < 3; k++) {
        double c = (double)((cell.colour >> (16 - 8 * k)) & 0xFF);
        double v = c * layer1[k] / 255.0 * a1 + c * layer0[k] / 255.0 * (1.0 - a1);
        expected |= (uint32_t)std::lround(v) << (16 - 8 * k);
    }
    uint32_t deep = Block(64.0f, 60.0f);
    EXPECT_TRUE(rendertest::Near(deep, expected, 40)) << std::hex << deep << " " << expected;
    // The ground beside the river is not the water's colour.
    EXPECT_FALSE(rendertest::Near(Block(20.0f, 100.0f), expected, 40));
}

TEST_F(WaterPictureTest, StripsAreDrawnOverTheRiverAndHidingThemTakesThemAway) {
    Shot();
    uint32_t shown[3] = {Block(64.0f, 60.0f), Block(64.0f, 10.0f),
                         Block(82.5f, 52.0f)};  // two river strips, the lake's
    strip_SetHidden(1);
    Shot();
    uint32_t hidden[3] = {Block(64.0f, 60.0f), Block(64.0f, 10.0f), Block(82.5f, 52.0f)};
    for (int i = 0; i < 3; i++) EXPECT_GT(Distance(shown[i], hidden[i]), 24) << i << std::hex << " " << shown[i];
    // Beside a strip nothing changes.
    strip_SetHidden(0);
    Shot();
    uint32_t dry = Block(20.0f, 100.0f);
    strip_SetHidden(1);
    Shot();
    EXPECT_EQ(Block(20.0f, 100.0f), dry);
}

TEST_F(WaterPictureTest, TheWaterMovesWithItsClockAndTheGroundStays) {
    strip_SetHidden(1);
    water_SetTime(0);
    Shot();
    std::vector<uint32_t> water0 = Area(86.0f, 41.0f, 102.0f, 46.0f), ground0 = Area(8.0f, 90.0f, 40.0f, 110.0f);
    // Twenty-five frames of the terrain clock.
    terrain_AdvanceAnimation(25);
    Shot();
    double water = Change(water0, Area(86.0f, 41.0f, 102.0f, 46.0f));
    double ground = Change(ground0, Area(8.0f, 90.0f, 40.0f, 110.0f));
    EXPECT_GT(water, 0.5) << water;
    EXPECT_GE(water, 5.0 * ground) << water << " " << ground;
}

// Straight down, the mirror shows the sky over the deep river (the bed under
// the mirror is clipped away): the water comes out as its own colour mixed
// with the sky colour by the reflection's strength. The ground beside it is
// untouched, and the picture follows the reflection off and on.
TEST_F(WaterPictureTest, TheReflectionMixesTheSkyIntoTheDeepRiverAndLeavesTheGround) {
    strip_SetHidden(1);
    Shot();
    const uint32_t water = Block(64.0f, 60.0f), ground = Block(20.0f, 100.0f);
    water_SetReflection(1);
    // The picture drawn in a frame is laid over the water of that frame:
    // poll a few frames for the whole condition.
    const double s = WATER_REFLECTION_STRENGTH / 255.0;
    uint32_t expected = 0;
    for (int k = 16; k >= 0; k -= 8) {
        double c = (double)((water >> k) & 0xFF) * (1.0 - s) + (double)((WATER_REFLECTION_SKY >> k) & 0xFF) * s;
        expected |= (uint32_t)std::lround(c) << k;
    }
    uint32_t mirrored = 0, dry = 0;
    for (int frame = 0; frame < 10; frame++) {
        Shot();
        mirrored = Block(64.0f, 60.0f);
        dry = Block(20.0f, 100.0f);
        if (rendertest::Near(mirrored, expected, 12) && dry == ground) break;
    }
    ASSERT_NE(water_GetReflectionSlot(), nullptr);
    EXPECT_TRUE(rendertest::Near(mirrored, expected, 12)) << std::hex << mirrored << " " << expected << " " << water;
    EXPECT_GT(Distance(mirrored, water), 40) << std::hex << mirrored << " " << water;
    EXPECT_EQ(dry, ground);
    water_SetReflection(0);
    Shot();
    EXPECT_EQ(Block(64.0f, 60.0f), water);
}

TEST_F(WaterPictureTest, HiddenWaterShowsTheRiverBed) {
    Shot();
    water_SetHidden(1);
    strip_SetHidden(1);
    Shot();
    uint32_t bed = Block(64.0f, 60.0f);
    const int32_t* c = terrain_GetTextureSet()->colours[2];
    uint32_t listed = (uint32_t)c[0] << 16 | (uint32_t)c[1] << 8 | (uint32_t)c[2];
    EXPECT_TRUE(rendertest::Near(bed, listed, 40)) << std::hex << bed << " " << listed;
}

}  // namespace
