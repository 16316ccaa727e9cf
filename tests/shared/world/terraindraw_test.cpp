// The ground on screen on the null device: texture lists, normals, chunks and
// their passes, splat alpha, the colour map, decals, splat materials and the
// cloud layer. The materials are made in code and placed in the material
// list's cache under the keys the loaders ask for, so the tests need no
// built data; the terrain textures are small DDS files written here.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "shared/core/allocator.h"
#include "shared/core/mem.h"
#include "shared/render/d3d.h"
#include "shared/render/dxutil.h"
#include "shared/render/material.h"
#include "shared/render/materiallist.h"
#include "shared/render/primitive.h"
#include "shared/render/render_fixture.h"
#include "shared/render/texturemgr.h"
#include "shared/world/clouds.h"
#include "shared/world/splat.h"
#include "shared/world/terrain.h"
#include "shared/world/terraindraw.h"
#include "shared/world/terrainedit.h"

namespace {

std::vector<TerrainDrawCall> calls;
void ObserveTerrain(const TerrainDrawCall* call) { calls.push_back(*call); }

struct Drawn {
    Material* material;
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
    uint32_t stride;
};
std::vector<Drawn> drawn;
void ObservePrimitive(const PrimitiveDrawInfo* info) {
    Drawn d{info->batch ? info->batch->material : nullptr, {}, {}, info->stride};
    d.vertices.assign(info->vertices, info->vertices + info->vertexBytes);
    if (info->indices) d.indices.assign(info->indices, info->indices + info->indexCount);
    drawn.push_back(std::move(d));
}

// The alpha of the terrain fog texture's texel (x, y); false when it cannot be written.
bool SetFogAlpha(int x, int y, uint8_t alpha) {
    IDirect3DTexture8* t = terrain_GetFogTexture() ? terrain_GetFogTexture()->texture : nullptr;
    D3DLOCKED_RECT locked;
    if (!t || t->LockRect(0, &locked, nullptr, 0) != D3D_OK) return false;
    ((uint8_t*)locked.pBits)[(size_t)y * (size_t)locked.Pitch + 4 * (size_t)x + 3] = alpha;
    return t->UnlockRect(0) == D3D_OK;
}

TerrainVertex VertexAt(const Drawn& d, int i) {
    TerrainVertex v;
    memcpy(&v, d.vertices.data() + (size_t)i * sizeof v, sizeof v);
    return v;
}

class TerrainDrawTest : public rendertest::NullDevice {
protected:
    void SetUp() override {
        NullDevice::SetUp();
        mkdir("textures", 0700);
        ASSERT_EQ(texturemgr_Init(device), 1);
        ASSERT_EQ(materiallist_Init(device), 1);
        ASSERT_EQ(primitive_Init(nullptr), 1);
        clouds_Init();
        calls.clear();
        drawn.clear();
        terrain_SetDrawObserver(ObserveTerrain);
        primitive_SetDrawObserver(ObservePrimitive);
        // The terrain's and the splats' materials as the library would give them.
        Cache("TerrainChunk", 2, 2);
        Cache("TerrainFOW", 1, 1);
        Cache("TerrainSimple", 1, 1);
        Cache("TerrainCost", 1, 1);
        Cache("TerrainSide", 1, 1);
        for (const char* name : {"Glow", "Selection_Large", "Selection", "Aura", "TeamSplat", "AdditiveSplat", "Shadow",
                                 "LitSplat", "Clouds", "UnlitSplat"})
            Cache(name, 1, 1);
        for (const char* t : {"t0", "t1", "t2", "t3", "t4", "clouds_default"}) WriteTexture(t);
    }
    void TearDown() override {
        terrain_Free();
        terrain_SetDrawObserver(nullptr);
        primitive_SetDrawObserver(nullptr);
        splat_Shutdown();
        clouds_Shutdown();
        primitive_Shutdown();
        materiallist_Shutdown();
        texturemgr_Shutdown();
        NullDevice::TearDown();
    }
    // A material of `passes` passes with `stages` stages each in the 52-byte
    // layout, cached under "<name>_Auto".
    void Cache(const char* name, int passes, int stages) {
        ASSERT_TRUE(rendertest::CacheMaterial(device, name, passes, stages, TERRAIN_VERTEX_FVF));
    }
    static void WriteTexture(const char* name) { ASSERT_TRUE(rendertest::WriteGreyTexture(name)); }
    static void WriteList(const char* climate, const std::string& text) {
        ASSERT_TRUE(rendertest::WriteBytes(std::string("terrain_") + climate + "_list.txt",
                                           std::vector<uint8_t>(text.begin(), text.end())));
    }
    // A flat map of the size, every cell `id`, with the forest list t0..t4 then NONE.
    void Map(int width, int height, uint8_t id, int climate = 0) {
        WriteList("forest", "0 t0 10 20 30\n1 t1 40 50 60\n2 t2 70 80 90\n3 t3 100 110 120\n4 t4 1 2 3\n5 NONE\n");
        ASSERT_EQ(terrain_Allocate(width, height), 1);
        terrain_SetClimate(climate);
        std::vector<uint8_t> ids((size_t)width * height, id);
        ASSERT_EQ(terrain_SetTextureMap(ids.data(), (uint32_t)ids.size()), 1);
    }
    void SetId(int x, int y, uint8_t id) {
        const TerrainSize* s = terrain_GetSize();
        std::vector<uint8_t> ids(terrain_GetTextureMap(), terrain_GetTextureMap() + s->width * s->height);
        ids[(size_t)y * s->width + x] = id;
        ASSERT_EQ(terrain_SetTextureMap(ids.data(), (uint32_t)ids.size()), 1);
    }
    std::vector<int> PassIds(int chunk) {
        std::vector<int> ids;
        const TerrainChunk* c = terrain_GetChunk(chunk);
        for (int p = 0; c && p < c->passCount; p++) ids.push_back(c->passes[p].textureId);
        return ids;
    }
    // The fog texture's texel (x, y) not seen (alpha 0).
    static void HideFogTexel(int x, int y) {
        ASSERT_NE(terrain_GetFogTexture(), nullptr);
        ASSERT_TRUE(SetFogAlpha(x, y, 0));
    }
    void RenderFromAbove() {
        // A view far above looking straight down and a wide projection: everything is seen.
        D3DMATRIX view{}, projection{};
        view._11 = 1;
        view._22 = -1;
        view._33 = -1;
        view._43 = 500;
        view._44 = 1;
        projection._11 = projection._22 = 0.001f;
        projection._33 = 1.0f / 1000.0f;
        projection._44 = 1;
        d3d_SetViewTransform(&view);
        d3d_SetProjectionTransform(&projection);
        calls.clear();
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        terrain_Render();
        ASSERT_EQ(device->EndScene(), D3D_OK);
        EXPECT_FALSE(reports.Saw("Unable to")) << reports.Text();
    }
};

// ---------------------------------------------------------------- texture set

TEST_F(TerrainDrawTest, ClimatesOutsideTheSetsAndPlainsTakeTheForestList) {
    struct Case {
        int climate;
        const char* list;
    } cases[] = {{0, "terrain_forest_list.txt"}, {1, "terrain_desert_list.txt"}, {2, "terrain_forest_list.txt"},
                 {3, "terrain_snow_list.txt"},   {4, "terrain_blight_list.txt"}, {7, "terrain_forest_list.txt"},
                 {-1, "terrain_forest_list.txt"}};
    for (const Case& c : cases) EXPECT_STREQ(terrain_GetClimateListName(c.climate), c.list) << c.climate;
    // And the loader really reads that file: climate 7 finds the forest textures.
    WriteList("forest", "0 t0 1 2 3\n1 t1 4 5 6\n2 NONE\n");
    terrain_LoadTextureSet(7, 0);
    EXPECT_EQ(terrain_GetTextureSet()->loadedCount, 2);
    terrain_ReleaseTextureSet(0);
}

TEST_F(TerrainDrawTest, ListsLoadUpToTheNoneRowAndAtMostTwentyEightSlots) {
    std::string thirty;
    for (int i = 0; i < 30; i++) thirty += std::to_string(i) + " t" + std::to_string(i % 5) + " 1 2 3\n";
    struct Case {
        const char* what;
        std::string text;
        int slots, loaded;
        const char* report;  // a report that must be seen, or null for none
    } cases[] = {
        {"NONE at 5", "0 t0\n1 t1\n2 t2\n3 t3\n4 t4\n5 NONE\n6 t0\n", 5, 5, nullptr},
        {"none in any case", "0,t0\r\n1,t1\r\n2,none\r\n", 2, 2, nullptr},
        {"thirty names", thirty, 28, 28, nullptr},
        {"NOTUSED leaves a hole", "0 t0\n1 NOTUSED\n2 t2\n3 NONE\n", 3, 2, nullptr},
        {"index past the rows", "0 t0\n50 t1\n1 NONE\n", 1, 1, "Parsing error in terrain list"},
        {"an index that skips ahead", "0 t0\n3 t3\n4 NONE\n", 4, 2, "skips rows 1 to 2"},
        {"a name with folders", "0 t0\n1 ../t1\n2 NONE\n", 2, 1, "Parsing error in terrain list"},
        {"a name that does not load", "0 t0\n1 missing\n2 NONE\n", 2, 1, nullptr},
        {"not a number", "x t0\n0 t0\n1 NONE\n", 1, 1, "Parsing error in terrain list"},
    };
    for (const Case& c : cases) {
        reports.Clear();
        WriteList("desert", c.text);
        terrain_LoadTextureSet(1, 0);
        const TerrainTextureSet* set = terrain_GetTextureSet();
        EXPECT_EQ(set->slotCount, c.slots) << c.what;
        EXPECT_EQ(set->loadedCount, c.loaded) << c.what;
        if (c.report) {
            EXPECT_TRUE(reports.Saw(c.report, ERROR_LEVEL_WARNING)) << c.what << "\n" << reports.Text();
        }
        terrain_ReleaseTextureSet(0);
    }
}

TEST_F(TerrainDrawTest, AMissingListIsReportedAndLeavesTheSetEmpty) {
    terrain_LoadTextureSet(3, 0);
    EXPECT_TRUE(reports.Saw("Unable to load terrain list", ERROR_LEVEL_WARNING));
    EXPECT_EQ(terrain_GetTextureSet()->slotCount, 0);
}

// ---------------------------------------------------------------- normals

TEST_F(TerrainDrawTest, FlatGroundHasUpNormalsAndASlopeLeansAwayFromTheRise) {
    Map(8, 8, 0);
    terrain_Build();
    const float* n = terrain_GetNormals();
    ASSERT_NE(n, nullptr);
    for (int i = 0; i < 81; i++) {
        ASSERT_FLOAT_EQ(n[3 * i], 0.0f);
        ASSERT_FLOAT_EQ(n[3 * i + 1], 0.0f);
        ASSERT_FLOAT_EQ(n[3 * i + 2], 1.0f);
    }
}

// A plane of height bytes rising by rx a vertex along x and ry along y: its
// vertices lie 2 units apart and a byte is a tenth of a unit, so the drawn
// surface's normal is (-rx / 20, -ry / 20, 1) normalised, at an inner vertex
// and at a corner with its one triangle alike.
TEST_F(TerrainDrawTest, SlopeNormalsAreThoseOfTheDrawnSurface) {
    struct Slope {
        int rx, ry;
    };
    const Slope slopes[] = {{10, 0}, {0, 10}, {-20, 0}, {0, -4}, {5, 5}, {20, -10}};
    for (const Slope& slope : slopes) {
        SCOPED_TRACE(testing::Message() << "rise " << slope.rx << "," << slope.ry);
        Map(8, 8, 0);
        for (int y = 0; y <= 8; y++)
            for (int x = 0; x <= 8; x++)
                terrain_SetHeightByte(x, y, (uint8_t)(128 + slope.rx * (x - 4) + slope.ry * (y - 4)));
        float want[3] = {-slope.rx * 0.1f / 2.0f, -slope.ry * 0.1f / 2.0f, 1.0f};
        float length = std::sqrt(want[0] * want[0] + want[1] * want[1] + want[2] * want[2]);
        for (int x : {0, 4, 8})
            for (int y : {0, 4, 8}) {
                float out[3];
                terrain_ComputeVertexNormal(x, y, out);
                for (int k = 0; k < 3; k++)
                    EXPECT_NEAR(out[k], want[k] / length, 1e-5) << x << "," << y << " axis " << k;
            }
        terrain_Free();
    }
}

// ---------------------------------------------------------------- chunks

TEST_F(TerrainDrawTest, ChunkCountsPowerOfTwoSizesAndVertexLayout) {
    Map(64, 32, 0);
    terrain_SetHeightByte(33, 1, 100);
    terrain_Build();
    EXPECT_EQ(terrain_GetChunkCountX(), 2);
    EXPECT_EQ(terrain_GetChunkCountY(), 1);
    EXPECT_EQ(terrain_GetSize()->width2, 64);
    EXPECT_EQ(terrain_GetSize()->height2, 32);
    const TerrainChunk* c = terrain_GetChunk(1);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->vertexCount, TERRAIN_CHUNK_VERTICES);
    EXPECT_EQ(c->indexCount, TERRAIN_CHUNK_INDICES);
    const TerrainVertex& v = c->vertices[1 * TERRAIN_CHUNK_SIDE + 1];  // map vertex (33, 1)
    EXPECT_FLOAT_EQ(v.x, 66.0f);
    EXPECT_FLOAT_EQ(v.y, 2.0f);
    EXPECT_FLOAT_EQ(v.z, 10.0f);
    EXPECT_EQ(v.colour, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(v.u0, 8.0f / 32.0f - 4.0f);
    EXPECT_FLOAT_EQ(v.u1, 1.0f / 32.0f * 0.9999f);
    EXPECT_FLOAT_EQ(v.u2, 33.0f / 64.0f);
    EXPECT_FLOAT_EQ(v.v2, 1.0f / 32.0f);
    // The first cell's two triangles split along the height query's diagonal.
    const uint16_t first[6] = {0, 34, 33, 0, 1, 34};
    EXPECT_EQ(0, memcmp(c->indices, first, sizeof first));
    // The box holds the raised vertex.
    EXPECT_FLOAT_EQ(c->corners[6][2], 10.0f);
    EXPECT_FLOAT_EQ(c->corners[0][0], 64.0f);
}

TEST_F(TerrainDrawTest, MapsOfPartChunksDrawEveryCellOnce) {
    Map(40, 20, 0);
    terrain_Build();
    ASSERT_EQ(terrain_GetChunkCount(), 2);
    EXPECT_EQ(terrain_GetChunk(0)->indexCount, 32 * 20 * 6);
    EXPECT_EQ(terrain_GetChunk(1)->indexCount, 8 * 20 * 6);
    // No index reaches a vertex past the map's edge.
    const TerrainChunk* c = terrain_GetChunk(1);
    for (int i = 0; i < c->indexCount; i++) {
        int k = c->indices[i] % TERRAIN_CHUNK_SIDE, j = c->indices[i] / TERRAIN_CHUNK_SIDE;
        ASSERT_LE(k, 8);
        ASSERT_LE(j, 20);
    }
}

TEST_F(TerrainDrawTest, OneIdEverywhereGivesOneFullSplatPassOverTheBase) {
    Map(32, 32, 3);
    terrain_Build();
    ASSERT_EQ(PassIds(0), (std::vector<int>{3}));
    EXPECT_EQ(terrain_GetChunk(0)->passes[0].indexCount, TERRAIN_CHUNK_INDICES);
    std::vector<uint8_t> alpha(TERRAIN_ALPHA_SIZE * TERRAIN_ALPHA_SIZE);
    ASSERT_EQ(terrain_ComputeChunkAlpha(0, 0, alpha.data()), 1);
    for (uint8_t a : alpha) ASSERT_EQ(a, 255);
    HideFogTexel(0, 0);
    RenderFromAbove();
    ASSERT_EQ(calls.size(), 4u);  // base, the splat pass, the cloud shadows, the fog
    EXPECT_EQ(calls[0].kind, TERRAIN_PASS_BASE);
    EXPECT_EQ(calls[0].indexCount, (uint32_t)TERRAIN_CHUNK_INDICES);
    EXPECT_EQ(calls[1].kind, TERRAIN_PASS_SPLAT);
    EXPECT_EQ(calls[1].textureId, 3);
    EXPECT_NE(calls[1].alpha, nullptr);
    EXPECT_NE(calls[1].texture, calls[0].texture);
    EXPECT_EQ(calls[2].kind, TERRAIN_PASS_CLOUDS);
    EXPECT_EQ(calls[3].kind, TERRAIN_PASS_FOG);
    EXPECT_EQ(d3d8_DrawCallCount(device), 4u);
}

TEST_F(TerrainDrawTest, BordersBlendAndIdsPastTheListGiveNoWeightOrPass) {
    Map(32, 32, 0);
    SetId(10, 10, 2);
    SetId(20, 20, 30);  // no such slot
    SetId(25, 5, 5);    // the NONE row's id
    terrain_Build();
    ASSERT_EQ(PassIds(0), (std::vector<int>{0, 2}));
    const TerrainChunk* c = terrain_GetChunk(0);
    EXPECT_EQ(c->passes[1].indexCount, 9 * 6);  // the cell and its 8 neighbours
    std::vector<uint8_t> a0(TERRAIN_ALPHA_SIZE * TERRAIN_ALPHA_SIZE), a2(a0.size());
    terrain_ComputeChunkAlpha(0, 0, a0.data());
    terrain_ComputeChunkAlpha(0, 1, a2.data());
    auto at = [](const std::vector<uint8_t>& a, int cx, int cy, int i, int j) {
        return a[(cy * 4 + i) * 128 + cx * 4 + j];
    };
    // Cells of ids without a slot take nothing: pass 0 stays whole over them.
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            EXPECT_EQ(at(a0, 20, 20, i, j), 255);
            EXPECT_EQ(at(a0, 25, 5, i, j), 255);
        }
    // The painted cell is mostly id 2, with less towards its edges; its
    // neighbour's near side gets a little.
    EXPECT_GT(at(a2, 10, 10, 1, 1), 128);
    EXPECT_GT(at(a2, 10, 10, 1, 1), at(a2, 10, 10, 0, 0));
    EXPECT_GT(at(a2, 11, 10, 1, 0), 0);
    EXPECT_EQ(at(a2, 11, 10, 1, 3), 0);
}

// A sample's alpha for a pass is the pass's weight over the weights of the
// passes up to it, summed in pass order; each weight sums the 3 x 3 weight
// table of the sample over the neighbours of that texture (none past the
// map's edge or of an unused id). Worked out here as the definition says,
// for every pass of every chunk of a patchwork map with whole areas, seams of
// three textures and an edge chunk, it must match the chunk's alpha pass by
// pass and the splat textures made from it (their alpha is the high nibble).
TEST_F(TerrainDrawTest, EveryPassAlphaFollowsTheWeightsOfItsNeighbours) {
    const int width = 72, height = 40;
    Map(width, height, 0);
    const TerrainSize* size = terrain_GetSize();
    std::vector<uint8_t> ids(terrain_GetTextureMap(), terrain_GetTextureMap() + size->width * size->height);
    uint32_t seed = 7;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            seed = seed * 1103515245u + 12345u;
            uint8_t id = (uint8_t)(x < 20 ? 1 : x < 40 ? (y < 20 ? 2 : 3) : (seed >> 16) % 6);  // 5 is NONE
            ids[(size_t)y * width + x] = id;
        }
    ASSERT_EQ(terrain_SetTextureMap(ids.data(), (uint32_t)ids.size()), 1);
    terrain_Build();
    const float* weights = terrain_ComputeSplatWeights(TERRAIN_ALPHA_SIZE);
    const int s = TERRAIN_ALPHA_SIZE / TERRAIN_CHUNK_CELLS;
    auto idAt = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= width || y >= height) return -1;
        int id = ids[(size_t)y * width + x];
        return id < 5 ? id : -1;
    };
    for (int chunk = 0; chunk < terrain_GetChunkCount(); chunk++) {
        const TerrainChunk* c = terrain_GetChunk(chunk);
        ASSERT_GT(c->passCount, 0);
        for (int pass = 0; pass < c->passCount; pass++) {
            std::vector<uint8_t> alpha(TERRAIN_ALPHA_SIZE * TERRAIN_ALPHA_SIZE, 1);
            ASSERT_EQ(terrain_ComputeChunkAlpha(chunk, pass, alpha.data()), 1);
            std::vector<uint8_t> expected(alpha.size(), 0);
            int x0 = c->column * TERRAIN_CHUNK_CELLS, y0 = c->row * TERRAIN_CHUNK_CELLS;
            for (int r = 0; r < TERRAIN_CHUNK_CELLS && y0 + r < height; r++)
                for (int k = 0; k < TERRAIN_CHUNK_CELLS && x0 + k < width; k++)
                    for (int i = 0; i < s; i++)
                        for (int j = 0; j < s; j++) {
                            float w[8] = {};
                            for (int n = 0; n < 9; n++)
                                if (int id = idAt(x0 + k + n % 3 - 1, y0 + r + n / 3 - 1); id >= 0)
                                    w[id] += weights[(i * s + j) * 9 + n];
                            float sum = 0.0f;
                            for (int p = 0; p <= pass; p++) sum += w[c->passes[p].textureId];
                            float a = sum > 0.0f ? w[c->passes[pass].textureId] / sum : 0.0f;
                            int byte = (int)(a * 255.0f);
                            expected[(r * s + i) * TERRAIN_ALPHA_SIZE + k * s + j] = (uint8_t)(byte > 255 ? 255 : byte);
                        }
            ASSERT_EQ(alpha, expected) << "chunk " << chunk << " pass " << pass;
            IDirect3DTexture8* texture = c->passes[pass].alpha;
            ASSERT_NE(texture, nullptr);
            D3DLOCKED_RECT locked;
            ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
            for (int y = 0; y < TERRAIN_ALPHA_SIZE; y++)
                for (int x = 0; x < TERRAIN_ALPHA_SIZE; x++) {
                    uint16_t texel = ((const uint16_t*)((const uint8_t*)locked.pBits + y * locked.Pitch))[x];
                    ASSERT_EQ(texel, (uint16_t)((expected[y * TERRAIN_ALPHA_SIZE + x] & 0xF0) << 8))
                        << "chunk " << chunk << " pass " << pass << " at " << x << "," << y;
                }
            texture->UnlockRect(0);
        }
    }
}

TEST_F(TerrainDrawTest, ANotUsedSlotDrawsNoLayer) {
    WriteList("forest", "0 t0\n1 NOTUSED\n2 t2\n3 NONE\n");
    ASSERT_EQ(terrain_Allocate(32, 32), 1);
    std::vector<uint8_t> ids(32 * 32, 0);
    ids[5 * 32 + 5] = 1;
    ids[20 * 32 + 20] = 2;
    terrain_SetTextureMap(ids.data(), (uint32_t)ids.size());
    terrain_Build();
    EXPECT_EQ(PassIds(0), (std::vector<int>{0, 1, 2}));
    RenderFromAbove();
    std::vector<int> splats;
    for (const TerrainDrawCall& c : calls)
        if (c.kind == TERRAIN_PASS_SPLAT) splats.push_back(c.textureId);
    // Slot 0's own first pass would repaint the base pass's texture: not drawn.
    EXPECT_EQ(splats, (std::vector<int>{2}));
}

TEST_F(TerrainDrawTest, FlagsChooseThePassesAndHiddenChunksAreSkipped) {
    Map(64, 32, 0);
    terrain_Build();
    EXPECT_EQ(terrain_GetFlags() & 0x7F, 0x7Fu);
    // While every fog texel is seen the fog pass would darken nothing: not drawn.
    RenderFromAbove();
    int fog = 0;
    for (const TerrainDrawCall& c : calls) fog += c.kind == TERRAIN_PASS_FOG;
    EXPECT_EQ(fog, 0);
    // One unseen texel anywhere and every chunk has its fog pass.
    HideFogTexel(100, 40);
    RenderFromAbove();
    for (const TerrainDrawCall& c : calls) fog += c.kind == TERRAIN_PASS_FOG;
    EXPECT_EQ(fog, 2);
    terrain_SetFlags(terrain_GetFlags() & ~(uint32_t)(TERRAIN_DRAW_FOG | TERRAIN_DRAW_CLOUDS));
    RenderFromAbove();
    for (const TerrainDrawCall& c : calls) EXPECT_TRUE(c.kind == TERRAIN_PASS_BASE || c.kind == TERRAIN_PASS_SPLAT);
    // Looking away from the map (the camera below it, looking down) sees no chunk.
    D3DMATRIX view{}, projection{};
    view._11 = 1;
    view._22 = -1;
    view._33 = -1;
    view._43 = -500;
    view._44 = 1;
    projection._11 = projection._22 = 0.001f;
    projection._33 = 1.0f / 1000.0f;
    projection._44 = 1;
    d3d_SetViewTransform(&view);
    d3d_SetProjectionTransform(&projection);
    calls.clear();
    terrain_Render();
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(terrain_GetChunk(0)->visible, 0);
}

// The chunks' buffers come from the buffer managers: per chunk a vertex
// buffer, a base index buffer and one per splat pass, filled from the
// system copies; a reset drops them all and a restore makes the same set
// again (not a second one beside it); freeing the terrain leaves none.
TEST_F(TerrainDrawTest, ADeviceResetRemakesTheChunkBuffers) {
    Map(64, 32, 1);
    SetId(40, 10, 2);
    terrain_Build();
    int buffers = 0;
    for (int i = 0; i < terrain_GetChunkCount(); i++) buffers += 2 + terrain_GetChunk(i)->passCount;
    EXPECT_EQ(terrain_GetDeviceBufferCount(), buffers);
    auto filled = [](const TerrainChunk* c) {
        uint8_t* p = nullptr;
        uint32_t bytes = (uint32_t)c->vertexCount * TERRAIN_VERTEX_SIZE;
        if (!c->vertexBuffer || c->vertexBuffer->Lock(0, bytes, &p, 0) != D3D_OK || !p) return false;
        bool same = memcmp(p, c->vertices, bytes) == 0;
        c->vertexBuffer->Unlock();
        return same;
    };
    EXPECT_TRUE(filled(terrain_GetChunk(1)));
    terrain_ReleaseDeviceBuffers();
    EXPECT_EQ(terrain_GetDeviceBufferCount(), 0);
    EXPECT_EQ(terrain_GetChunk(0)->vertexBuffer, nullptr);
    EXPECT_EQ(terrain_GetChunk(1)->passes[0].buffer, nullptr);
    RenderFromAbove();
    EXPECT_TRUE(calls.empty());
    terrain_RestoreDeviceBuffers();
    EXPECT_EQ(terrain_GetDeviceBufferCount(), buffers);
    EXPECT_TRUE(filled(terrain_GetChunk(1)));
    RenderFromAbove();
    EXPECT_FALSE(calls.empty());
    terrain_CreateDeviceBuffers();
    EXPECT_EQ(terrain_GetDeviceBufferCount(), buffers);
    // Freeing the terrain frees the drawing side with it.
    terrain_Free();
    EXPECT_EQ(terrain_GetDeviceBufferCount(), 0);
    EXPECT_EQ(terrain_GetChunkCount(), 0);
    EXPECT_EQ(terrain_GetNormals(), nullptr);
}

// The overlay view draws each chunk with its overlay texture, and a chunk
// whose memory was freed keeps its place and gets no buffers again when the
// device comes back.
TEST_F(TerrainDrawTest, TheOverlayViewDrawsEachChunkAndFreedChunksKeepTheirPlace) {
    Map(64, 32, 0);
    terrain_Build();
    std::vector<uint32_t> colours(128 * 64, 0xFF123456u);
    terrain_SetOverlayColours(colours.data(), colours.size());
    terrain_CreateAllOverlayTextures();
    ASSERT_NE(terrain_GetChunk(0)->overlay, nullptr);
    ASSERT_NE(terrain_GetChunk(1)->overlay, nullptr);
    terrain_SetDebugFlags(TERRAIN_DEBUG_OVERLAY);
    RenderFromAbove();
    int overlays = 0;
    for (const TerrainDrawCall& c : calls) overlays += c.kind == TERRAIN_PASS_OVERLAY;
    EXPECT_EQ(overlays, 2);
    terrain_SetDebugFlags(0);

    terrain_FreeChunkCpuData(1);
    const TerrainChunk* freed = terrain_GetChunk(1);
    EXPECT_EQ(freed->vertices, nullptr);
    EXPECT_EQ(freed->overlay, nullptr);
    EXPECT_EQ(freed->passCount, 0);
    EXPECT_EQ(freed->column, 1);
    terrain_ReleaseDeviceBuffers();
    terrain_RestoreDeviceBuffers();
    EXPECT_EQ(terrain_GetChunk(1)->vertexBuffer, nullptr);
    EXPECT_NE(terrain_GetChunk(0)->vertexBuffer, nullptr);
    terrain_FreeChunkCpuData(7);  // no such chunk: nothing happens
    terrain_SetOverlayGrey(nullptr, 0);
}

// A map resized after its first build: the chunks made again take normals
// of the new size, not those of the old one read past their end.
TEST_F(TerrainDrawTest, ChunksBuiltAfterAResizeTakeNormalsOfTheNewSize) {
    Map(64, 32, 0);
    terrain_Build();
    ASSERT_EQ(terrain_SetSize(128, 96, 0, 0, 0, 0), 1);
    terrain_BuildChunkVertices(0);
    ASSERT_EQ(terrain_GetChunkCount(), 12);
    const TerrainVertex& far = terrain_GetChunk(11)->vertices[TERRAIN_CHUNK_VERTICES - 1];
    EXPECT_FLOAT_EQ(far.nz, 1.0f);
    EXPECT_FLOAT_EQ(far.nx * far.nx + far.ny * far.ny, 0.0f);
}

// ---------------------------------------------------------------- colour map

TEST_F(TerrainDrawTest, ColourMapShadesByHeightAndIsBlackBeyondTheMap) {
    Map(40, 20, 1);
    terrain_SetHeightByte(3, 3, 128);  // shade 1.0; 64 gives 0.5
    terrain_Build();
    const int w = 64, h = 32;
    std::vector<uint32_t> image((size_t)w * h);
    ASSERT_EQ(terrain_ComputeBaseMapImage(image.data(), 0), 1);
    EXPECT_EQ(image[0], 0xFF14191Eu);           // (40, 50, 60) x 0.5
    EXPECT_EQ(image[3 * w + 3], 0xFF28323Cu);   // x 1.0
    EXPECT_EQ(image[5 * w + 40], 0xFF000000u);  // past the width
    EXPECT_EQ(image[20 * w + 5], 0xFF000000u);  // past the height
    // Water over the ground takes the water's colour.
    terrain_SetWaterCell(6, 6, 20.0f, 0xFF0000FFu);
    ASSERT_EQ(terrain_ComputeBaseMapImage(image.data(), 0), 1);
    EXPECT_EQ(image[6 * w + 6] & 0xFFFF00u, 0u);
    EXPECT_GE(image[6 * w + 6] & 0xFFu, 127u);
    // The blur mixes the edge with the black beyond it.
    ASSERT_EQ(terrain_ComputeBaseMapImage(image.data(), 1), 1);
    uint32_t edge = image[5 * w + 39];
    EXPECT_LT((edge >> 16) & 0xFF, 20u);
    EXPECT_GT((edge >> 16) & 0xFF, 0u);
    terrain_BuildBaseMapTexture();
    ASSERT_NE(terrain_GetBaseMapTexture(), nullptr);
    TmTexture* published = texturemgr_FindTexture("TerrainMap");
    EXPECT_EQ(published, terrain_GetBaseMapTexture());
    tmtexture_Release(published);
}

// ---------------------------------------------------------------- decals

class TerrainDecalTest : public TerrainDrawTest {
protected:
    void SetUp() override {
        TerrainDrawTest::SetUp();
        Map(16, 16, 0);
        terrain_Build();
        decal = splat_CreateLit("t1");
        ASSERT_NE(decal, nullptr);
        drawn.clear();
    }
    void TearDown() override {
        if (decal) material_Release(decal);
        TerrainDrawTest::TearDown();
    }
    Material* decal = nullptr;
};

TEST_F(TerrainDecalTest, ADecalAtTheCornerSpansTheVerticesUnderIt) {
    terrain_DrawSplat(0.0f, 0.0f, 4.0f, 3.0f, decal, 0xFF112233u, 0);
    primitive_Flush();
    ASSERT_EQ(drawn.size(), 1u);
    const Drawn& d = drawn[0];
    EXPECT_EQ(d.stride, (uint32_t)TERRAIN_VERTEX_SIZE);
    ASSERT_EQ(d.vertices.size(), 9u * TERRAIN_VERTEX_SIZE);  // columns and rows 0..2
    TerrainVertex first = VertexAt(d, 0), last = VertexAt(d, 8);
    EXPECT_FLOAT_EQ(first.u0, 0.5f);
    EXPECT_FLOAT_EQ(first.v0, 0.5f);
    EXPECT_FLOAT_EQ(last.u0, 1.0f);
    EXPECT_FLOAT_EQ(last.x, 4.0f);
    EXPECT_FLOAT_EQ(last.z, 6.4f);
    EXPECT_EQ(first.colour, 0xFF112233u);
    // Two row strips joined by a degenerate pair.
    EXPECT_EQ(d.indices, (std::vector<uint16_t>{3, 0, 4, 1, 5, 2, 2, 6, 6, 3, 7, 4, 8, 5}));
}

TEST_F(TerrainDecalTest, DecalsAtAndPastTheEdgeReadOnlyTheMap) {
    struct Case {
        float x, y, size;
        size_t vertices;
    } cases[] = {{32.0f, 32.0f, 4.0f, 9}, {80.0f, 16.0f, 4.0f, 0}, {-30.0f, 8.0f, 4.0f, 0},
                 {31.0f, 1.0f, 2.0f, 9},  {NAN, 4.0f, 2.0f, 0},    {8.0f, 8.0f, 1e30f, 17 * 17}};
    for (const Case& c : cases) {
        drawn.clear();
        terrain_DrawSplatMesh(c.x, c.y, c.size, decal, 0xFFFFFFFFu);
        primitive_Flush();
        size_t got = drawn.empty() ? 0 : drawn[0].vertices.size() / TERRAIN_VERTEX_SIZE;
        EXPECT_EQ(got, c.vertices) << c.x << "," << c.y << " s " << c.size;
        for (const Drawn& d : drawn)
            for (size_t i = 0; i < d.vertices.size() / TERRAIN_VERTEX_SIZE; i++) {
                TerrainVertex v = VertexAt(d, (int)i);
                EXPECT_LE(v.x, 32.0f);
                EXPECT_LE(v.y, 32.0f);
            }
    }
}

TEST_F(TerrainDecalTest, SelectionRingsPickTheirMaterialByRadius) {
    splat_Init();
    struct Case {
        float r1, r2;
        int base;
    } cases[] = {{2.0f, 1.0f, SPLAT_SELECTION}, {1.0f, 2.01f, SPLAT_SELECTION_LARGE}, {0.5f, 0.5f, SPLAT_SELECTION}};
    for (const Case& c : cases) {
        drawn.clear();
        terrain_DrawSelectionCircle(8.0f, 8.0f, c.r1, c.r2, 4, 0x80);
        primitive_Flush();
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_EQ(drawn[0].material, splat_GetBase(c.base)) << c.r1 << " " << c.r2;
        EXPECT_EQ(VertexAt(drawn[0], 0).colour, 0x808080FFu);
    }
    EXPECT_EQ(terrain_SelectionColour(0, 0), 0xFF02FF19u);
    EXPECT_EQ(terrain_SelectionColour(3, 0), 0xFF9A0000u);
    EXPECT_EQ(terrain_SelectionColour(9, 0), 0xFF000000u);
}

TEST_F(TerrainDecalTest, FlagsGateDecalsAndShadowsAreHalfAlphaBlack) {
    terrain_DrawShadowDecal(8.0f, 8.0f, 2.0f, 2.0f, decal, 0x80FFFFFFu);
    primitive_Flush();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(VertexAt(drawn[0], 0).colour, 0x40000000u);
    // Without bit 0x04 no decal, shadow or ring; rotating decals follow 0x20 alone.
    terrain_SetFlags(terrain_GetFlags() & ~(uint32_t)TERRAIN_DRAW_DECALS);
    drawn.clear();
    terrain_DrawSplat(8.0f, 8.0f, 2.0f, 2.0f, decal, 0xFFFFFFFFu, 0);
    terrain_DrawShadowDecal(8.0f, 8.0f, 2.0f, 2.0f, decal, 0xFFFFFFFFu);
    terrain_DrawSelectionCircle(8.0f, 8.0f, 1.0f, 1.0f, 0, 0);
    primitive_Flush();
    EXPECT_TRUE(drawn.empty());
    terrain_DrawSplatQuad(8.0f, 8.0f, 4.0f, 4.0f, decal, 0xFFFFFFFFu, 0);
    primitive_Flush();
    EXPECT_FALSE(drawn.empty());
    terrain_SetFlags(terrain_GetFlags() & ~(uint32_t)TERRAIN_DRAW_ROTATING);
    drawn.clear();
    terrain_DrawSplatQuad(8.0f, 8.0f, 4.0f, 4.0f, decal, 0xFFFFFFFFu, 0);
    primitive_Flush();
    EXPECT_TRUE(drawn.empty());
}

TEST_F(TerrainDecalTest, RotatingDecalsTurnWithTheTerrainClock) {
    int32_t before = terrain_GetAnimationStep();
    terrain_AdvanceAnimation(125 - before);  // a quarter turn
    terrain_DrawSplatQuad(8.0f, 8.0f, 4.0f, 4.0f, decal, 0xFFFFFFFFu, 0);
    const float* m = material_GetPassTransform(decal, 0, MATERIAL_TEXTURE_TRANSFORM);
    ASSERT_NE(m, nullptr);
    EXPECT_NEAR(m[0], 0.0f, 1e-3);
    EXPECT_NEAR(m[1], 1.0f, 1e-3);
    EXPECT_FLOAT_EQ(m[8], 0.5f);
    EXPECT_FLOAT_EQ(m[9], 0.5f);
    primitive_Flush();
    // Cells from floor(4 - 1) - 1 to ceil(4 + 1) + 1: 2..6 each way, four vertices a cell.
    size_t vertices = 0;
    for (const Drawn& d : drawn) vertices += d.vertices.size() / TERRAIN_VERTEX_SIZE;
    EXPECT_EQ(vertices, 25u * 4u);
    terrain_AdvanceAnimation(before - 125);
}

// ---------------------------------------------------------------- splat materials

TEST_F(TerrainDrawTest, SplatVariantsAreSharedByNameAndNeedAPlainName) {
    splat_Init();
    Material* a = splat_CreateLit("t1");
    Material* b = splat_CreateLit("t1");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_STREQ(material_GetName(a), "lsplat_t1");
    Material* found = materiallist_FindMaterial("lsplat_t1");
    EXPECT_EQ(found, a);
    material_Release(found);
    material_Release(a);
    material_Release(b);
    EXPECT_EQ(splat_CreateAura(""), nullptr);
    EXPECT_EQ(splat_CreateAura(nullptr), nullptr);
    for (const char* bad : {"../t1", "sub/t1", "c:t1", "..", "a\\b"}) EXPECT_EQ(splat_CreateTeam(bad), nullptr) << bad;
    EXPECT_EQ(splat_CreateTeam(std::string(200, 'x').c_str()), nullptr);
    // Unlit variants copy the shadow base.
    Material* u = splat_CreateUnlit("t2");
    ASSERT_NE(u, nullptr);
    EXPECT_STREQ(material_GetName(u), "ulsplat_t2");
    TmTexture* t = material_GetStageTexture(u, 0, 0);
    ASSERT_NE(t, nullptr);
    tmtexture_Release(t);
    material_Release(u);
}

TEST_F(TerrainDrawTest, ASecondSplatInitLoadsNothingAndMissingBasesAreReported) {
    splat_Init();
    Material* selection = splat_GetBase(SPLAT_SELECTION);
    int refs = selection->refs;
    splat_Init();
    EXPECT_EQ(splat_GetBase(SPLAT_SELECTION), selection);
    EXPECT_EQ(selection->refs, refs);
    splat_Shutdown();
    EXPECT_EQ(splat_GetBase(SPLAT_SELECTION), nullptr);
    // Without the library's aura and team materials the two reports come.
    materiallist_Shutdown();
    materiallist_Init(device);
    reports.Clear();
    splat_Init();
    EXPECT_TRUE(reports.Saw("Unable to load aura splat material", ERROR_LEVEL_ASSET));
    EXPECT_TRUE(reports.Saw("Unable to load team splat material", ERROR_LEVEL_ASSET));
    EXPECT_EQ(splat_CreateLit("t1"), nullptr);
}

// ---------------------------------------------------------------- clouds

TEST_F(TerrainDrawTest, CloudOffsetRepeatsEveryEightThousandTicks) {
    struct Case {
        int32_t time;
        float offset;
    } cases[] = {{0, 0.0f}, {1, 0.000125f}, {7999, 0.999875f}, {8000, 0.0f}, {12000, 0.5f}};
    for (const Case& c : cases) {
        clouds_SetTime(c.time);
        EXPECT_FLOAT_EQ(clouds_GetOffset(), c.offset) << c.time;
    }
    clouds_SetTime(7990);
    clouds_AdvanceTime(9);
    EXPECT_FLOAT_EQ(clouds_GetOffset(), 0.999875f);
}

TEST_F(TerrainDrawTest, TheSameCloudMaterialTwiceKeepsOneReference) {
    splat_Init();
    Material* m = splat_CreateClouds("clouds_default");
    ASSERT_NE(m, nullptr);
    int refs = m->refs;
    EXPECT_EQ(clouds_SetMaterial(m), 0);
    EXPECT_EQ(m->refs, refs + 1);
    EXPECT_EQ(clouds_SetMaterial(m), 0);
    EXPECT_EQ(m->refs, refs + 1);
    TmTexture* t = clouds_GetTexture();
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->name, "clouds_default.dds");
    tmtexture_Release(t);
    EXPECT_EQ(clouds_SetMaterial(nullptr), refs);
    material_Release(m);
}

TEST_F(TerrainDrawTest, CloudsProjectByTransformWithoutShadersAndByConstantsWithThem) {
    clouds_SetMapSize(64.0f, 32.0f);
    d3d_SetViewTransform(nullptr);
    Material* m = material_Create(device, 0, &allocator_Default);
    material_SetName(m, "model");
    int p0 = material_AddPass(m, "a"), p1 = material_AddPass(m, "b");
    material_AddStage(m, p0);
    material_AddStage(m, p0);
    // The null device reports no shaders: the texture transforms are written.
    EXPECT_EQ(clouds_ApplyToMaterial(m), 1);
    const float* t1 = material_GetPassTransform(m, p0, MATERIAL_TEXTURE_TRANSFORM + 1);
    const float* t0 = material_GetPassTransform(m, p1, MATERIAL_TEXTURE_TRANSFORM);
    ASSERT_NE(t1, nullptr);
    ASSERT_NE(t0, nullptr);
    EXPECT_FLOAT_EQ(t1[0], 1.0f / 64.0f);  // the identity view's inverse times the cloud matrix
    EXPECT_FLOAT_EQ(t1[5], 1.0f / 32.0f);
    EXPECT_EQ(clouds_ApplyToMaterial(nullptr), 0);
    // A card with shaders: pass 0 needs its third stage.
    d3d_OverrideShaderSupport(0xFFFE0101u, 0xFFFF0101u, 96);
    uint32_t before = material_GetPassVSConstantCount(m, p0);
    EXPECT_EQ(clouds_ApplyToMaterial(m), -1);
    EXPECT_EQ(material_GetPassVSConstantCount(m, p0), before);
    material_Release(m);
}

// ---------------------------------------------------------------- the fuzzable reader

TEST_F(TerrainDrawTest, TheListReaderTakesAnyBytes) {
    TerrainTextureSet set{};
    const std::string cases[] = {"",
                                 "\n\n\r\r",
                                 std::string(5000, 'a'),
                                 "0",
                                 "0 \"\"",
                                 std::string("0 t0\0 1 2 3", 11),
                                 "49 " + std::string(31, 'n') + " 999 -5 x",
                                 "49 " + std::string(32, 'n')};
    for (const std::string& c : cases) terrain_ReadTextureList(c.data(), (uint32_t)c.size(), &set);
    std::string last = "49 " + std::string(31, 'n') + " 999 -5 x";
    EXPECT_EQ(terrain_ReadTextureList(last.data(), (uint32_t)last.size(), &set), 1);
    EXPECT_EQ(set.colours[49][0], 255);
    EXPECT_EQ(set.colours[49][1], 0);
}

}  // namespace

// ---------------------------------------------------------------- pixels on the OpenGL back end

namespace {

class TerrainPictureTest : public rendertest::DemoGLDevice {
protected:
    TerrainPictureTest() : DemoGLDevice("oru_terrain_gl", "Terrain", 320, 240) {}
    void SetUp() override {
        DemoGLDevice::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        std::filesystem::copy_file(testsupport::BuildFolder() / "run" / "terrain_forest_list.txt",
                                   "terrain_forest_list.txt");
        clouds_Init();
        // A flat 64 x 32 map: grass on the left half, rock on the right.
        ASSERT_EQ(terrain_Allocate(64, 32), 1);
        std::vector<uint8_t> ids(64 * 32, 0);
        for (int y = 0; y < 32; y++)
            for (int x = 32; x < 64; x++) ids[(size_t)y * 64 + x] = 3;
        ASSERT_EQ(terrain_SetTextureMap(ids.data(), (uint32_t)ids.size()), 1);
        terrain_Build();
        ASSERT_EQ(terrain_GetTextureSet()->loadedCount, 18);  // the maps' six and the editor lists' twelve
        // Straight down over the whole map: x 0..128 across, y 0..64 up the screen.
        D3DMATRIX view{}, projection{};
        view._11 = view._22 = 1;
        view._33 = -1;
        view._43 = 500;
        view._44 = 1;
        projection._11 = 1.0f / 64.0f;
        projection._41 = -1;
        projection._22 = 1.0f / 32.0f;
        projection._42 = -1;
        projection._33 = 1.0f / 1000.0f;
        projection._44 = 1;
        d3d_SetViewTransform(&view);
        d3d_SetProjectionTransform(&projection);
        // The sun's lights come with the mission's scene; here the textures are seen as they are.
        d3d_ForceRenderState(D3DRS_LIGHTING, 0);
    }
    void TearDown() override {
        if (started) {
            d3d_ForceRenderState(D3DRS_LIGHTING, (uint32_t)-1);
            terrain_Free();
            splat_Shutdown();
            clouds_Shutdown();
        }
        DemoGLDevice::TearDown();
    }
    // The mean colour of a 5 x 5 block around (x, y).
    uint32_t Mean(int x, int y) {
        int sum[3] = {0, 0, 0};
        for (int dy = -2; dy <= 2; dy++)
            for (int dx = -2; dx <= 2; dx++) {
                uint32_t p = Pixel(x + dx, y + dy);
                for (int k = 0; k < 3; k++) sum[k] += (int)((p >> (16 - 8 * k)) & 0xFF);
            }
        return (uint32_t)(sum[0] / 25) << 16 | (uint32_t)(sum[1] / 25) << 8 | (uint32_t)(sum[2] / 25);
    }
    static uint32_t ListColour(int id) {
        const int32_t* c = terrain_GetTextureSet()->colours[id];
        return (uint32_t)c[0] << 16 | (uint32_t)c[1] << 8 | (uint32_t)c[2];
    }
};

TEST_F(TerrainPictureTest, EachTextureShowsItsColourAndCloudsOnlyDarken) {
    terrain_SetFlags(terrain_GetFlags() & ~(uint32_t)TERRAIN_DRAW_CLOUDS);
    DrawFrame([] { terrain_Render(); });
    uint32_t grass = Mean(80, 120), rock = Mean(240, 120);
    EXPECT_TRUE(rendertest::Near(grass, ListColour(0), 40)) << std::hex << grass << " " << ListColour(0);
    EXPECT_TRUE(rendertest::Near(rock, ListColour(3), 40)) << std::hex << rock << " " << ListColour(3);
    EXPECT_FALSE(rendertest::Near(grass, rock, 40));
    std::vector<uint32_t> clear;
    for (int y = 8; y < 240; y += 16)
        for (int x = 8; x < 320; x += 16) clear.push_back(Pixel(x, y));
    terrain_SetFlags(terrain_GetFlags() | TERRAIN_DRAW_CLOUDS);
    DrawFrame([] { terrain_Render(); });
    int darker = 0, i = 0;
    for (int y = 8; y < 240; y += 16)
        for (int x = 8; x < 320; x += 16, i++) {
            uint32_t p = Pixel(x, y), q = clear[(size_t)i];
            for (int s = 0; s < 24; s += 8) ASSERT_LE((p >> s) & 0xFF, ((q >> s) & 0xFF) + 2) << x << "," << y;
            darker += p != q;
        }
    EXPECT_GT(darker, 0);
}

// The fog pass is left out while the fog texture shows everything seen, and
// the picture is the same as with the pass; a corner of the map not seen and
// the pass darkens that corner alone.
TEST_F(TerrainPictureTest, TheFogPassDrawsOnlyWhatIsNotSeen) {
    terrain_SetFlags(terrain_GetFlags() & ~(uint32_t)TERRAIN_DRAW_FOG);
    DrawFrame([] { terrain_Render(); });
    std::vector<uint32_t> bare;
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++) bare.push_back(Pixel(x, y));
    terrain_SetFlags(terrain_GetFlags() | TERRAIN_DRAW_FOG);
    uint32_t before = d3d8_DrawCallCount(device);
    DrawFrame([] { terrain_Render(); });
    EXPECT_EQ(d3d8_DrawCallCount(device) - before, 2u * 3u);  // two chunks: base, splat, clouds
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++) ASSERT_EQ(Pixel(x, y), bare[(size_t)y * 320 + x]) << x << "," << y;
    // The fog texture has two texels a cell: the cells (0..3, 0..3), at the
    // bottom left of the picture, not seen.
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) ASSERT_TRUE(SetFogAlpha(x, y, 0));
    DrawFrame([] { terrain_Render(); });
    // Inside the hidden cells the ground is black; far from them it is as it was.
    EXPECT_EQ(Pixel(5, 234) & 0xFFFFFF, 0u) << std::hex << Pixel(5, 234);
    EXPECT_EQ(Pixel(160, 120), bare[120 * 320 + 160]);
    EXPECT_EQ(Pixel(300, 20), bare[20 * 320 + 300]);
}

}  // namespace

namespace {

// A ground decal's mesh reaches up to a terrain cell past the picture's
// square, where the clamped edge texels are stretched across the cell: any
// colour on the edge shows as lines running out from the decal (thin crosses
// round every unit's team ring). The demo decals keep their edge clear on the
// top level and the next one.
TEST(GroundDecalPictures, KeepTheirEdgesClear) {
    const std::filesystem::path textures = testsupport::BuildFolder() / "run" / "textures";
    if (!std::filesystem::is_directory(textures)) GTEST_SKIP() << "the run folder is not laid out";
    const char* const kDecals[] = {"unit_shadow", "tree_shadow",  "crater_jt",       "crater_qm",   "crater_vq",
                                   "mine_base",   "selection",    "selection_large", "teamring",    "shadowblob",
                                   "aura",        "Aura_JT_Bad",  "Aura_JT_Good",    "Aura_VQ_Bad", "Aura_VQ_Good",
                                   "Aura_QM_Bad", "Aura_QM_Good", "Aura_JT_Center",  "decalglow"};
    for (const char* name : kDecals) {
        std::ifstream in(textures / (std::string(name) + ".dds"), std::ios::binary);
        std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        DDSHeader header;
        ASSERT_TRUE(dxutil_ReadDDSHeader(file.data(), file.size(), &header)) << name;
        size_t at = DDS_DATA_OFFSET;
        uint32_t side = header.width;
        ASSERT_EQ(header.height, side) << name;
        for (int level = 0; level < 2; level++, at += (size_t)side * side * 4, side /= 2) {
            ASSERT_LE(at + (size_t)side * side * 4, file.size()) << name;
            int coloured = 0;
            for (uint32_t i = 0; i < side; i++)
                for (size_t k :
                     {(size_t)i, (size_t)i * side, (size_t)i * side + side - 1, (size_t)(side - 1) * side + i})
                    coloured += file[at + 4 * k + 3] != 0;
            EXPECT_EQ(coloured, 0) << name << " level " << level;
        }
    }
}

}  // namespace
