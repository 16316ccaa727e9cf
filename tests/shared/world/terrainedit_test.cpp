// The editor's ground operations on the null device: the whole-terrain loops
// and the rebuild they make up, the editor's splat textures, the overlay
// textures and their source, the map's sides, the material pass's depth bias,
// the option word's write, and the water's whole-table loops.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "shared/core/registry.h"
#include "shared/render/d3d.h"
#include "shared/render/material.h"
#include "shared/render/materiallist.h"
#include "shared/render/primitive.h"
#include "shared/render/render_fixture.h"
#include "shared/render/texturemgr.h"
#include "shared/world/clouds.h"
#include "shared/world/terrain.h"
#include "shared/world/terraindraw.h"
#include "shared/world/terrainedit.h"
#include "shared/world/water.h"

namespace {

// Runs the editor's whole-terrain operations on a null device, with stub materials and small grey
// textures standing behind the ground. Most tests first call Build, which allocates a map, gives
// it texture ids, builds the chunks and then the water; the tests then free, rebuild, texture or
// draw those chunks and compare what the terrain, water and device counters report. Terrain,
// water, the managers and the device data are program-wide state, so SetUp starts the managers in
// dependency order and TearDown ends them in reverse. The reports object collects messages, which
// lets a test also assert that an operation stayed silent.
class TerrainEditTest : public rendertest::NullDevice {
protected:
    void SetUp() override {
        NullDevice::SetUp();
        mkdir("textures", 0700);
        ASSERT_EQ(texturemgr_Init(device), 1);
        ASSERT_EQ(materiallist_Init(device), 1);
        ASSERT_EQ(primitive_Init(nullptr), 1);
        clouds_Init();
        for (const char* name : {"TerrainFOW", "TerrainSimple", "TerrainCost", "TerrainSide", "Clouds", "Water"})
            ASSERT_TRUE(rendertest::CacheMaterial(device, name, 1, 1, TERRAIN_VERTEX_FVF));
        ASSERT_TRUE(rendertest::CacheMaterial(device, "TerrainChunk", 2, 2, TERRAIN_VERTEX_FVF));
        for (const char* t : {"t0", "t1", "t2", "t3", "clouds_default"}) ASSERT_TRUE(rendertest::WriteGreyTexture(t));
        // Build uses ids 1 to 3, so the lines for t1, t2 and t3 must be in this list and their
        // textures must be written above.
        std::string list = "0 t0 10 20 30\n1 t1 40 50 60\n2 t2 70 80 90\n3 t3 100 110 120\n4 NONE\n";
        ASSERT_TRUE(rendertest::WriteBytes("terrain_forest_list.txt", std::vector<uint8_t>(list.begin(), list.end())));
    }
    // The overlay source is cleared first because tests point it at their own local vectors. Water
    // and terrain go before the material and texture managers, and the device goes last.
    void TearDown() override {
        terrain_SetOverlayGrey(nullptr, 0);
        water_Free();
        terrain_Free();
        clouds_Shutdown();
        primitive_Shutdown();
        materiallist_Shutdown();
        texturemgr_Shutdown();
        NullDevice::TearDown();
    }
    // A map whose left third is id 1, middle third id 2 and right third id 3.
    void Build(int width, int height) {
        ASSERT_EQ(terrain_Allocate(width, height), 1);
        // The division is on integers after the multiplication: for width 32, columns 0 to 10 get
        // 1 + 0, columns 11 to 21 get 1 + 1 and columns 22 to 31 get 1 + 2, so a one-chunk map
        // holds all three ids.
        std::vector<uint8_t> ids((size_t)width * height);
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++) ids[(size_t)y * width + x] = (uint8_t)(1 + 3 * x / width);
        ASSERT_EQ(terrain_SetTextureMap(ids.data(), (uint32_t)ids.size()), 1);
        // The texture map has to be in place before the chunks are built from it, and the water
        // meshes come after the ground.
        terrain_Build();
        water_Init();
        // Drops what the setup reported, so a later check on reports sees only the operation under
        // test.
        reports.Clear();
    }
    // The rebuild as the map document runs it (the texture ids need no remap here).
    struct ChunkShape {
        std::vector<int> ids;
        std::vector<int> indexCounts;
    };
    // Copies the pass ids and index counts by value, because the rebuild test frees the chunks
    // before it compares them.
    static std::vector<ChunkShape> Shapes(void) {
        std::vector<ChunkShape> shapes;
        for (int i = 0; i < terrain_GetChunkCount(); i++) {
            const TerrainChunk* c = terrain_GetChunk(i);
            ChunkShape s;
            for (int p = 0; p < c->passCount; p++) {
                s.ids.push_back(c->passes[p].textureId);
                s.indexCounts.push_back(c->passes[p].indexCount);
            }
            shapes.push_back(s);
        }
        return shapes;
    }
};

TEST_F(TerrainEditTest, ThreeSplatPassesGetThreeFullChainAlphaTexturesOfTheTopNibble) {
    Build(32, 32);
    const TerrainChunk* c = terrain_GetChunk(0);
    ASSERT_EQ(c->passCount, 3);
    EXPECT_EQ(terrain_CreateChunkAlphaTextures(0), 3);
    // The loops below step through this buffer in rows of 128, so the constant must equal the
    // texture's side.
    std::vector<uint8_t> alpha(TERRAIN_ALPHA_SIZE * TERRAIN_ALPHA_SIZE);
    for (int p = 0; p < 3; p++) {
        IDirect3DTexture8* t = c->passes[p].alpha;
        ASSERT_NE(t, nullptr) << p;
        D3DSURFACE_DESC desc;
        ASSERT_EQ(t->GetLevelDesc(0, &desc), D3D_OK);
        EXPECT_EQ(desc.Width, 128u);
        EXPECT_EQ(desc.Height, 128u);
        EXPECT_EQ(desc.Format, D3DFMT_A4R4G4B4);
        // 128 halves down to 1 in eight levels: 128, 64, 32, 16, 8, 4, 2, 1.
        EXPECT_EQ(t->GetLevelCount(), 8u) << "a full mip chain";
        ASSERT_EQ(terrain_ComputeChunkAlpha(0, p, alpha.data()), 1);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(t->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        // Mismatches are counted and checked once per pass, so a broken texture gives one failure
        // and not up to 16384.
        int wrong = 0;
        for (int y = 0; y < 128; y++)
            for (int x = 0; x < 128; x++) {
                // Pitch is in bytes and may exceed the row's width, so the row is found on a byte
                // pointer before the cast to 16-bit texels.
                uint16_t texel = ((const uint16_t*)((const uint8_t*)locked.pBits + y * locked.Pitch))[x];
                wrong += texel != (uint16_t)((alpha[y * 128 + x] & 0xF0) << 8);
            }
        t->UnlockRect(0);
        EXPECT_EQ(wrong, 0) << p;
    }
    // The texel of an alpha of 0x9F: its top nibble in the alpha bits, colour 0.
    EXPECT_EQ((0x9F & 0xF0) << 8, 0x9000);
}

// Build is not called here, so the chunk table is empty; each loop must cope with that, and index
// 0 is already out of range for the single-chunk calls.
TEST_F(TerrainEditTest, WithoutChunksTheLoopsDoNothing) {
    ASSERT_EQ(terrain_GetChunkCount(), 0);
    terrain_ReleaseAllChunkSplatBuffers();
    terrain_FreeAllChunkSplats();
    terrain_FreeAllChunks();
    terrain_CreateAllChunkAlphaTextures(0);
    water_FreeAllChunkMeshes();
    EXPECT_EQ(terrain_GetChunkCount(), 0);
    EXPECT_EQ(water_GetChunkCount(), 0);
    EXPECT_EQ(terrain_CreateChunkAlphaTextures(0), 0);
    EXPECT_EQ(terrain_CreateOverlayTexture(0, 0), 0);
    EXPECT_FALSE(reports.SawAny()) << reports.Text();
}

// The rebuild frees everything and makes the same ground again: the same
// passes as the game's build, device buffers for every chunk, water meshes.
TEST_F(TerrainEditTest, TheRebuildMakesTheGroundTheGameBuilds) {
    Build(64, 32);
    std::vector<ChunkShape> built = Shapes();
    // Taken before the free and compared after the rebuild: an equal count shows that no buffer
    // was lost or made twice.
    int buffers = terrain_GetDeviceBufferCount();
    ASSERT_EQ(terrain_GetChunkCount(), 2);

    terrain_FreeAllChunks();
    water_FreeAllChunkMeshes();
    EXPECT_EQ(terrain_GetChunkCount(), 0);
    EXPECT_EQ(terrain_GetChunk(0), nullptr);
    EXPECT_EQ(terrain_GetDeviceBufferCount(), 0);
    EXPECT_EQ(water_GetChunkCount(), 0);

    // This one call has to bring back the alpha textures, device buffers, water meshes and base
    // map as well; the checks below make no other creating call.
    terrain_RebuildChunks();
    ASSERT_EQ(terrain_GetChunkCount(), 2);
    std::vector<ChunkShape> rebuilt = Shapes();
    // Both counts were asserted to be 2, so indexing the rebuilt list by the old size stays in
    // range.
    for (size_t i = 0; i < built.size(); i++) {
        EXPECT_EQ(rebuilt[i].ids, built[i].ids) << i;
        EXPECT_EQ(rebuilt[i].indexCounts, built[i].indexCounts) << i;
        const TerrainChunk* c = terrain_GetChunk((int)i);
        EXPECT_NE(c->vertexBuffer, nullptr);
        for (int p = 0; p < c->passCount; p++) EXPECT_NE(c->passes[p].alpha, nullptr) << i << " " << p;
    }
    EXPECT_EQ(terrain_GetDeviceBufferCount(), buffers);
    EXPECT_EQ(water_GetChunkCount(), 2);
    EXPECT_NE(terrain_GetBaseMapTexture(), nullptr);
    EXPECT_FALSE(reports.SawAny()) << reports.Text();

    // Splat buffers forgotten, splats freed: the chunks keep their vertices.
    terrain_ReleaseAllChunkSplatBuffers();
    // Releasing the buffers leaves the pass records in place, so passes[0] can still be read; only
    // the next call brings the pass count to 0.
    EXPECT_EQ(terrain_GetChunk(0)->passes[0].buffer, nullptr);
    terrain_FreeAllChunkSplats();
    EXPECT_EQ(terrain_GetChunk(0)->passCount, 0);
    EXPECT_NE(terrain_GetChunk(0)->vertices, nullptr);
}

TEST_F(TerrainEditTest, OverlayTexelsComeFromTheirSourceWithAlphaAtLeast7F) {
    Build(64, 32);  // rows of 2 x 64 = 128 entries
    std::vector<uint8_t> grey(128 * 64, 0x40);
    // The map is two chunks wide, so column 6 of chunk 1 is entry 64 + 6 = 70 of its row.
    grey[128 * 3 + 70] = 0xFF;  // chunk 1, texel (6, 3)
    terrain_SetOverlayGrey(grey.data(), (uint32_t)grey.size());
    // The grey byte is repeated in red, green and blue. The alpha is 7F for both the 40 and the FF
    // entry, so it does not follow the grey.
    EXPECT_EQ(terrain_GetOverlayTexel(0, 0, 0, 0), 0x7F404040u);
    EXPECT_EQ(terrain_GetOverlayTexel(1, 0, 6, 3), 0x7FFFFFFFu);
    // A source shorter than the chunk's rows: the rows beyond it give "no source".
    terrain_SetOverlayGrey(grey.data(), 128 * 10);
    // The source now ends at entry 1280. Texel (5, 9) is entry 128 * 9 + 5 = 1157 and still has
    // one; (5, 10) is entry 1285 and gets black with alpha 7F.
    EXPECT_EQ(terrain_GetOverlayTexel(0, 0, 5, 9), 0x7F404040u);
    EXPECT_EQ(terrain_GetOverlayTexel(0, 0, 5, 10), 0x7F000000u);
    ASSERT_EQ(terrain_CreateOverlayTexture(0, 0), 1);
    IDirect3DTexture8* t = terrain_GetChunk(0)->overlay;
    ASSERT_NE(t, nullptr);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(t->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    const uint32_t* row9 = (const uint32_t*)((const uint8_t*)locked.pBits + 9 * locked.Pitch);
    const uint32_t* row63 = (const uint32_t*)((const uint8_t*)locked.pBits + 63 * locked.Pitch);
    EXPECT_EQ(row9[0], 0x7F404040u);
    EXPECT_EQ(row63[63], 0x7F000000u);
    t->UnlockRect(0);

    // These colours carry alpha 00, which comes out raised to 7F. Texel (63, 63) of chunk 1 is
    // entry 63 * 128 + 127 = 8191, the last of the 8192.
    std::vector<uint32_t> colours(128 * 64, 0x00123456u);
    terrain_SetOverlayColours(colours.data(), (uint32_t)colours.size());
    EXPECT_EQ(terrain_GetOverlayTexel(1, 0, 63, 63), 0x7F123456u);
    // Clearing the colours does not bring the grey source back: the texel that read 40 earlier now
    // reads as having no source.
    terrain_SetOverlayColours(nullptr, 0);
    EXPECT_EQ(terrain_GetOverlayTexel(0, 0, 0, 0), 0x7F000000u);
    terrain_CreateAllOverlayTextures();
    EXPECT_NE(terrain_GetChunk(1)->overlay, nullptr);
}

TEST_F(TerrainEditTest, TheSidesReachDownToMinusTenWithOutwardNormals) {
    Build(64, 32);
    // A height byte counts tenths of a unit, so 100 is 10.0 against the 6.4 of the untouched
    // ground.
    terrain_SetHeightByte(64, 32, 100);  // the far corner, 10 units up
    // A side of 64 cells has 65 points with a top and a bottom vertex each, 130 in all; the
    // 32-cell sides need 2 * 33 = 66. A cell is 2 units wide, which puts the far corner at (128,
    // 64).
    std::vector<TerrainVertex> strip(2 * 65);
    struct Case {
        int edge, vertices;
        float nx, ny;
        float x, y;  // the last top vertex
    } const cases[] = {
        {0, 130, 0, -1, 128, 0},
        {1, 130, 0, 1, 128, 64},
        {2, 66, -1, 0, 0, 64},
        {3, 66, 1, 0, 128, 64},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(terrain_BuildSideStrip(c.edge, strip.data(), (int)strip.size()), c.vertices) << c.edge;
        // Vertices alternate top and bottom, so the last pair is the end of the side.
        const TerrainVertex& top = strip[(size_t)c.vertices - 2];
        const TerrainVertex& bottom = strip[(size_t)c.vertices - 1];
        EXPECT_FLOAT_EQ(top.x, c.x) << c.edge;
        EXPECT_FLOAT_EQ(top.y, c.y) << c.edge;
        EXPECT_FLOAT_EQ(bottom.z, -10.0f) << c.edge;
        EXPECT_FLOAT_EQ(bottom.v0, -1.0f) << c.edge;
        for (const TerrainVertex* v : {&top, &bottom}) {
            EXPECT_EQ(v->nx, c.nx) << c.edge;
            EXPECT_EQ(v->ny, c.ny) << c.edge;
            EXPECT_EQ(v->nz, 0.0f) << c.edge;
            EXPECT_EQ(v->colour, 0xFFFFFFFFu) << c.edge;
        }
        // Edges 1 and 3 end at the raised corner; edges 0 and 2 end at corners still at 6.4.
        float expectedTop = (c.edge == 0 || c.edge == 2) ? 6.4f : 10.0f;
        EXPECT_FLOAT_EQ(top.z, c.edge == 0 ? 6.4f : expectedTop) << c.edge;
        EXPECT_FLOAT_EQ(top.v0, top.z * 0.1f) << c.edge;
    }
    // One vertex short of the 130 needed: the strip is refused as a whole, not cut off.
    EXPECT_EQ(terrain_BuildSideStrip(0, strip.data(), 129), 0) << "no room, nothing written";
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(terrain_DrawSides(), 4);
    device->EndScene();
    EXPECT_FALSE(reports.Saw("Unable to")) << reports.Text();
}

TEST_F(TerrainEditTest, TheMaterialPassBiasIsThreeOrZeroOnTheFlaggedAdapter) {
    Build(32, 32);
    Material* m = materiallist_FindMaterial("TerrainCost_Auto");
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    d3d_GetData()->radeon = 0;
    terrain_DrawChunkMaterial(0, m);
    EXPECT_EQ(d3d_GetRenderState(D3DRS_ZBIAS), 3u);
    d3d_GetData()->radeon = 1;
    terrain_DrawChunkMaterial(0, m);
    EXPECT_EQ(d3d_GetRenderState(D3DRS_ZBIAS), 0u);
    // The flag sits in the shared device data, so it is put back before anything else draws.
    d3d_GetData()->radeon = 0;
    // The other passes draw without a report; the wireframe puts the fill mode back.
    terrain_DrawChunkWireframe(0);
    EXPECT_EQ(d3d_GetRenderState(D3DRS_FILLMODE), (uint32_t)D3DFILL_SOLID);
    terrain_DrawChunkCost(0, nullptr);
    terrain_DrawChunkClouds(0);
    terrain_DrawChunkNormals(0);
    terrain_DrawCellMarker(3, 4);
    EXPECT_EQ(terrain_SetupView(nullptr), 1);
    device->EndScene();
    // The lookup handed out a reference, given back once the last draw with the material is done.
    material_Release(m);
    EXPECT_FALSE(reports.Saw("Unable to")) << reports.Text();
}

// One chunk at a time, as the game's frame draws it: the base pass, one
// draw per splat pass with its alpha texture, and the fog pass.
TEST_F(TerrainEditTest, AChunkDrawsItsPassesOneByOne) {
    Build(32, 32);
    const TerrainChunk* c = terrain_GetChunk(0);
    ASSERT_EQ(c->passCount, 3);
    // A camera 500 units up looking straight down. Ground at 6.4 lands at depth (500 - 6.4) / 1000
    // = 0.4936 and the 64-unit map spans only 0.064 on screen, so the chunk is well inside the
    // view.
    D3DMATRIX view{}, projection{};
    view._11 = 1;
    view._22 = -1;
    view._33 = -1;
    view._43 = 500;
    view._44 = 1;
    projection._11 = projection._22 = 0.001f;
    projection._33 = 1.0f / 1000.0f;
    projection._44 = 1;
    EXPECT_EQ(terrain_MarkVisibleChunks(&view, &projection), 1);
    EXPECT_EQ(terrain_IsChunkVisible(0), 1);
    EXPECT_EQ(terrain_IsChunkVisible(5), 0) << "no such chunk";
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    // The counter runs on across draws, so the checks are relative: 1 for the base pass, 3 for the
    // splats, 1 for the fog.
    int before = d3d_GetData()->drawCalls;
    terrain_DrawChunkPass(0);
    EXPECT_EQ(d3d_GetData()->drawCalls, before + 1);
    EXPECT_EQ(terrain_DrawChunkSplats(0), 3);
    EXPECT_EQ(d3d_GetData()->drawCalls, before + 4);
    terrain_DrawChunkFow(0);
    EXPECT_EQ(d3d_GetData()->drawCalls, before + 5);
    terrain_DrawChunkPass(7);  // out of range: nothing
    EXPECT_EQ(d3d_GetData()->drawCalls, before + 5);
    device->EndScene();
    EXPECT_FALSE(reports.Saw("Unable to")) << reports.Text();
}

TEST_F(TerrainEditTest, TheOptionWordIsWrittenUnchanged) {
    EXPECT_EQ(terrain_GetOptions(), 0u);
    terrain_SaveSettings();
    // Checked apart from the value, since a stored 0 has to be told from nothing having been
    // written.
    EXPECT_EQ(registry_ValueExists("TerrainOptions"), 1);
    EXPECT_EQ(registry_ReadDword("TerrainOptions"), 0u);
}

TEST_F(TerrainEditTest, WaterLoopsWithNoBodyInUseDoNothing) {
    Build(32, 32);
    water_ZeroAllBodies();
    EXPECT_EQ(water_GetBodyCount(), 0);
    // Reset first, so that any count found below can only come from the spawn call.
    water_ResetEffectCounts();
    EXPECT_EQ(water_SpawnVisibleBodyEffects(), 0);
    for (int kind = 0; kind < 4; kind++) EXPECT_EQ(water_GetEffectCount(kind), 0) << kind;
    water_ClearAllBodies();
    EXPECT_EQ(water_GetBodyCount(), 0);
}

}  // namespace
