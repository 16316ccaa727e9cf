// Water on the null device: the depth alpha of the meshes, the table's edge,
// the clock, the cell setter, the effect requests and the drawing's passes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/d3d8/d3dx.h"
#include "shared/core/allocator.h"
#include "shared/render/d3d.h"
#include "shared/render/dxutil.h"
#include "shared/render/material.h"
#include "shared/render/materiallist.h"
#include "shared/render/primitive.h"
#include "shared/render/render_fixture.h"
#include "shared/render/texturemgr.h"
#include "shared/render/vportrend.h"
#include "shared/world/clouds.h"
#include "shared/world/splat.h"
#include "shared/world/strips.h"
#include "shared/world/terrain.h"
#include "shared/world/terraindraw.h"
#include "shared/world/water.h"

namespace {

constexpr uint32_t kBlue = 0x9030608Au;

class WaterTest : public rendertest::NullDevice {
protected:
    void SetUp() override {
        NullDevice::SetUp();
        mkdir("textures", 0700);
        ASSERT_EQ(texturemgr_Init(device), 1);
        ASSERT_EQ(materiallist_Init(device), 1);
        ASSERT_EQ(primitive_Init(nullptr), 1);
        clouds_Init();
        Cache("TerrainChunk", 2, 2, TERRAIN_VERTEX_FVF);
        for (const char* name : {"TerrainFOW", "TerrainSimple", "TerrainCost", "TerrainSide"})
            Cache(name, 1, 1, TERRAIN_VERTEX_FVF);
        for (const char* name : {"Glow", "Selection_Large", "Selection", "Aura", "TeamSplat", "AdditiveSplat", "Shadow",
                                 "LitSplat", "Clouds", "UnlitSplat"})
            Cache(name, 1, 1, TERRAIN_VERTEX_FVF);
        Cache("Water", 2, 2, WATER_VERTEX_FVF);
        Cache("RiverStrip", 1, 1, 0x142);
        WriteTexture("t0");
        WriteTexture("clouds_default");
        ASSERT_TRUE(rendertest::WriteBytes("terrain_forest_list.txt", Bytes("0 t0 10 20 30\n1 NONE\n")));
        water_ResetEffectCounts();
        water_SetTime(0);
    }
    void TearDown() override {
        water_Free();
        terrain_Free();
        splat_Shutdown();
        clouds_Shutdown();
        primitive_Shutdown();
        materiallist_Shutdown();
        texturemgr_Shutdown();
        NullDevice::TearDown();
    }
    static std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }
    void Cache(const char* name, int passes, int stages, uint32_t fvf) {
        ASSERT_TRUE(rendertest::CacheMaterial(device, name, passes, stages, fvf));
    }
    static void WriteTexture(const char* name) { ASSERT_TRUE(rendertest::WriteGreyTexture(name)); }
    // A flat map at 6.4 with the given cells wet at `level`.
    void Map(int width, int height) {
        ASSERT_EQ(terrain_Allocate(width, height), 1);
        std::vector<uint8_t> ids((size_t)width * height, 0);
        ASSERT_EQ(terrain_SetTextureMap(ids.data(), (uint32_t)ids.size()), 1);
    }
    void Build() {
        terrain_Build();
        water_Init();
    }
    static const WaterVertex& Vertex(int chunk, int cellColumn, int cellRow, int corner) {
        return water_GetChunk(chunk)->vertices[(cellRow * TERRAIN_CHUNK_CELLS + cellColumn) * 4 + corner];
    }
    void RenderFromAbove() {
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
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        terrain_Render();
        drawnChunks = water_Render();
        strip_UpdateAllVisibility();
        drawnStrips = strip_Render();
        ASSERT_EQ(device->EndScene(), D3D_OK);
        EXPECT_FALSE(reports.Saw("Unable to")) << reports.Text();
    }
    int drawnChunks = 0, drawnStrips = 0;
};

TEST_F(WaterTest, AlphaFollowsTheDepthUnderEachCorner) {
    struct Case {
        float depth;  // level minus ground
        int edgeBlend;
        uint32_t alpha;
    } cases[] = {
        {0.25f, 1, 127}, {0.5f, 1, 255}, {2.0f, 1, 255},  {0.0f, 1, 0},
        {-0.1f, 1, 0},   {0.0f, 0, 255}, {0.25f, 0, 255}, {-0.1f, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(water_DepthAlpha(6.4f + c.depth, 6.4f, c.edgeBlend), c.alpha) << c.depth << " " << c.edgeBlend;

    // The same through the mesh: cells at 6.65 (0.25 deep), 6.9 and 6.4 over
    // the flat 6.4 ground, and a dry cell after them.
    Map(64, 32);
    terrain_SetWaterCell(1, 1, 6.65f, kBlue);
    terrain_SetWaterCell(2, 1, 6.9f, kBlue);
    terrain_SetWaterCell(3, 1, 6.4f, kBlue);
    Build();
    ASSERT_EQ(water_GetChunkCount(), 2);
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(Vertex(0, 1, 1, k).colour, 127u << 24 | 0x30608Au) << k;
        EXPECT_EQ(Vertex(0, 2, 1, k).colour >> 24, 255u) << k;
        EXPECT_EQ(Vertex(0, 3, 1, k).colour, 0x0030608Au) << k;  // wet at the level: clear
        EXPECT_FLOAT_EQ(Vertex(0, 1, 1, k).z, 6.65f);
    }
    // The cell's own four corners, in world units and quarter-cell texture steps.
    const WaterVertex& v = Vertex(0, 2, 1, 3);
    EXPECT_FLOAT_EQ(v.x, 6.0f);
    EXPECT_FLOAT_EQ(v.y, 4.0f);
    EXPECT_FLOAT_EQ(v.u0, 0.75f);
    EXPECT_FLOAT_EQ(v.u1, 3.0f / 64.0f);
    EXPECT_FLOAT_EQ(v.v1, 2.0f / 32.0f);
    // A dry cell repeats the colour bytes of the latest wet vertex with alpha 0.
    EXPECT_EQ(Vertex(0, 4, 1, 0).colour, 0x0030608Au);
    EXPECT_EQ(Vertex(0, 0, 0, 0).colour, 0u);  // before the first wet one: black
    // Only the two cells with water showing are drawn.
    EXPECT_EQ(water_GetChunk(0)->drawIndexCount, 12);
    EXPECT_EQ(water_GetChunk(0)->indexCount, WATER_CHUNK_INDICES);
    EXPECT_EQ(water_GetChunk(1)->drawIndexCount, 0);
}

std::vector<WaterVertex> editorVertices;
void KeepWaterVertices(const PrimitiveDrawInfo* info) {
    if (info->stride != WATER_VERTEX_SIZE) return;
    for (uint32_t at = 0; at + WATER_VERTEX_SIZE <= info->vertexBytes; at += WATER_VERTEX_SIZE) {
        WaterVertex v;
        memcpy(&v, info->vertices + at, sizeof v);
        editorVertices.push_back(v);
    }
}

// The editor's view draws the cells as they are now, not the meshes built
// at the start: a cell set afterwards shows in the next frame.
TEST_F(WaterTest, TheEditorViewDrawsEveryWetCellAsItIsNow) {
    Map(32, 32);
    terrain_SetWaterCell(3, 4, 7.4f, kBlue);   // 1.0 deep over the 6.4 ground
    terrain_SetWaterCell(5, 4, 6.65f, kBlue);  // 0.25 deep
    Build();
    primitive_SetDrawObserver(KeepWaterVertices);
    struct Frame {
        int setColumn;  // a cell made wet before the frame, -1 none
        int hidden;
        int cells;
    } frames[] = {{-1, 0, 2}, {7, 0, 3}, {-1, 1, 0}};
    for (const Frame& f : frames) {
        if (f.setColumn >= 0) {
            EXPECT_TRUE(water_SetCell(f.setColumn, 4, 7.4f, kBlue, 0));
        }
        water_SetHidden(f.hidden);
        editorVertices.clear();
        EXPECT_EQ(water_RenderEditor(), f.cells);
        EXPECT_EQ(editorVertices.size(), (size_t)(4 * f.cells));
    }
    water_SetHidden(0);
    editorVertices.clear();
    ASSERT_EQ(water_RenderEditor(), 3);
    primitive_SetDrawObserver(nullptr);
    ASSERT_EQ(editorVertices.size(), 12u);
    // Row by row, column by column: the cells at columns 3, 5 and 7.
    const float levels[3] = {7.4f, 6.65f, 7.4f};
    const uint32_t alphas[3] = {255, 127, 255};
    const int columns[3] = {3, 5, 7};
    for (int q = 0; q < 3; q++)
        for (int k = 0; k < 4; k++) {
            const WaterVertex& v = editorVertices[(size_t)(4 * q + k)];
            EXPECT_FLOAT_EQ(v.z, levels[q]) << q;
            EXPECT_EQ(v.colour, alphas[q] << 24 | 0x30608Au) << q << " " << k;
            EXPECT_FLOAT_EQ(v.x, 2.0f * (float)(columns[q] + (k & 1))) << q << " " << k;
            EXPECT_FLOAT_EQ(v.y, 2.0f * (float)(4 + (k >> 1))) << q << " " << k;
        }

    // Without edge blending the 0.25-deep cell is opaque, but a corner under
    // higher ground still shows none.
    terrain_SetHeightByte(6, 4, 200);  // corner 1 of the cell at column 5
    water_SetEdgeBlend(0);
    primitive_SetDrawObserver(KeepWaterVertices);
    editorVertices.clear();
    ASSERT_EQ(water_RenderEditor(), 3);
    primitive_SetDrawObserver(nullptr);
    water_SetEdgeBlend(1);
    ASSERT_EQ(editorVertices.size(), 12u);
    EXPECT_EQ(editorVertices[4].colour >> 24, 255u);
    EXPECT_EQ(editorVertices[5].colour >> 24, 0u);
}

// What the reflection's scene saw of the device, and the layers the water drew.
struct ReflectionSeen {
    int calls;
    D3DMATRIX view;
    IDirect3DSurface8* target;
    uint32_t cull, clip;
    float plane[4];
} reflectionSeen;
void SeeReflectedScene() {
    ReflectionSeen& s = reflectionSeen;
    IDirect3DDevice8* device = d3d_GetData()->device;
    s.calls++;
    // The scene's own material passes may try to change the held states.
    d3d_SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    d3d_SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    device->GetTransform(D3DTS_VIEW, &s.view);
    s.target = d3d_GetRenderTarget();
    if (s.target) s.target->Release();
    device->GetRenderState(D3DRS_CULLMODE, &s.cull);
    device->GetRenderState(D3DRS_CLIPPLANEENABLE, &s.clip);
    device->GetClipPlane(0, s.plane);
}
struct LayerSeen {
    int chunk, layer;
    IDirect3DBaseTexture8* texture;
    uint32_t coordinates;
    D3DMATRIX transform;
};
std::vector<LayerSeen> layersSeen;
void SeeLayer(int chunk, int layer) {
    IDirect3DDevice8* device = d3d_GetData()->device;
    LayerSeen l{chunk, layer, nullptr, 0, {}};
    device->GetTexture(0, &l.texture);
    if (l.texture) l.texture->Release();
    device->GetTextureStageState(0, D3DTSS_TEXCOORDINDEX, &l.coordinates);
    device->GetTransform(D3DTS_TEXTURE0, &l.transform);
    layersSeen.push_back(l);
}

// Row vector times matrix.
void Apply(const float in[4], const D3DMATRIX& m, float out[4]) {
    for (int c = 0; c < 4; c++) out[c] = in[0] * m.m[0][c] + in[1] * m.m[1][c] + in[2] * m.m[2][c] + in[3] * m.m[3][c];
}

// The reflection draws the caller's scene into the water's own slot through
// the view mirrored in the commonest level, culling off and a clip plane at
// the mirror held against the scene's passes, and leaves the device as it
// was; the next water frame lays the picture over each wet chunk as a third
// layer whose coordinates land every water point where the main view shows
// it. Turning it off or freeing the water gives the slot back.
TEST_F(WaterTest, TheReflectionDrawsTheMirroredSceneAndTheWaterLaysItOver) {
    ASSERT_EQ(vportrend_Init(), 1);
    Map(64, 32);
    for (int r = 0; r < 32; r++) terrain_SetWaterCell(40, r, 7.4f, kBlue);  // water in the second chunk only
    terrain_SetWaterCell(41, 3, 8.0f, kBlue);
    Build();
    EXPECT_FLOAT_EQ(water_GetReflectionLevel(), 7.4f);
    reflectionSeen = {};
    // Off (the default) or hidden: nothing.
    EXPECT_FALSE(water_RenderReflection(SeeReflectedScene));
    water_SetReflection(1);
    water_SetHidden(1);
    EXPECT_FALSE(water_RenderReflection(SeeReflectedScene));
    water_SetHidden(0);
    EXPECT_EQ(reflectionSeen.calls, 0);
    EXPECT_EQ(water_GetReflectionSlot(), nullptr);

    // A view looking down the +y axis at a slant.
    D3DXMATRIX view, projection;
    D3DXVECTOR3 eye(80.0f, -20.0f, 40.0f), at(80.0f, 30.0f, 7.4f), up(0.0f, 0.0f, 1.0f);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&projection, 0.8f, 4.0f / 3.0f, 1.0f, 500.0f);
    d3d_SetViewTransform(&view);
    d3d_SetProjectionTransform(&projection);
    d3d_SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    IDirect3DSurface8* screen = d3d_GetRenderTarget();
    if (screen) screen->Release();
    ASSERT_TRUE(water_RenderReflection(SeeReflectedScene));
    ViewportSlot* slot = water_GetReflectionSlot();
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->width, WATER_REFLECTION_SIDE);
    EXPECT_EQ(slot->height, WATER_REFLECTION_SIDE);
    EXPECT_EQ(slot->clearColour, WATER_REFLECTION_SKY);
    ASSERT_NE(vportrend_GetTexture(slot), nullptr);
    IDirect3DSurface8* level = nullptr;
    vportrend_GetTexture(slot)->GetSurfaceLevel(0, &level);
    level->Release();
    EXPECT_EQ(reflectionSeen.calls, 1);
    EXPECT_EQ(reflectionSeen.target, level);
    EXPECT_EQ(reflectionSeen.cull, (uint32_t)D3DCULL_NONE);
    EXPECT_EQ(reflectionSeen.clip, 1u);
    const float plane[4] = {0.0f, 0.0f, 1.0f, -7.4f};
    for (int k = 0; k < 4; k++) EXPECT_FLOAT_EQ(reflectionSeen.plane[k], plane[k]) << k;
    // A point 3 above the mirror is seen where the main view sees the point 3 under it.
    const float above[4] = {70.0f, 40.0f, 10.4f, 1.0f}, under[4] = {70.0f, 40.0f, 4.4f, 1.0f};
    float mirrored[4], direct[4];
    Apply(above, reflectionSeen.view, mirrored);
    Apply(under, view, direct);
    for (int k = 0; k < 4; k++) EXPECT_NEAR(mirrored[k], direct[k], 1e-3f) << k;
    // The device is as it was.
    IDirect3DSurface8* after = d3d_GetRenderTarget();
    if (after) after->Release();
    EXPECT_EQ(after, screen);
    D3DMATRIX now;
    device->GetTransform(D3DTS_VIEW, &now);
    EXPECT_EQ(memcmp(&now, &view, sizeof now), 0);
    uint32_t state = 0;
    device->GetRenderState(D3DRS_CULLMODE, &state);
    EXPECT_EQ(state, (uint32_t)D3DCULL_CW);
    device->GetRenderState(D3DRS_CLIPPLANEENABLE, &state);
    EXPECT_EQ(state, 0u);
    EXPECT_EQ(d3d_GetStateCache()->renderLocks[D3DRS_CULLMODE], 0u);

    // The water frame: the two layers and the reflection over the wet chunk.
    water_SetDrawObserver(SeeLayer);
    layersSeen.clear();
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    terrain_Render();
    EXPECT_EQ(water_Render(), 1);
    ASSERT_EQ(layersSeen.size(), 3u);
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(layersSeen[(size_t)k].chunk, 1);
        EXPECT_EQ(layersSeen[(size_t)k].layer, k);
    }
    const LayerSeen& third = layersSeen[2];
    EXPECT_EQ(third.texture, vportrend_GetTexture(slot));
    EXPECT_EQ(third.coordinates, (uint32_t)D3DTSS_TCI_CAMERASPACEPOSITION);
    // A water point's camera-space position comes out at its place in the main view.
    const float water[4] = {81.0f, 24.0f, 7.4f, 1.0f};
    float camera[4], coordinates[4], clip[4];
    Apply(water, view, camera);
    Apply(camera, third.transform, coordinates);
    Apply(camera, projection, clip);
    EXPECT_NEAR(coordinates[0] / coordinates[2], 0.5f + 0.5f * clip[0] / clip[3], 1e-4f);
    EXPECT_NEAR(coordinates[1] / coordinates[2], 0.5f - 0.5f * clip[1] / clip[3], 1e-4f);
    // Nothing of it is left on stage 0 for what is drawn next.
    uint32_t coordinatesAfter = 1;
    device->GetTextureStageState(0, D3DTSS_TEXCOORDINDEX, &coordinatesAfter);
    EXPECT_NE(coordinatesAfter, (uint32_t)D3DTSS_TCI_CAMERASPACEPOSITION);
    // The picture belongs to its frame: without a new reflection, two layers.
    layersSeen.clear();
    terrain_Render();
    water_Render();
    ASSERT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(layersSeen.size(), 2u);
    water_SetDrawObserver(nullptr);
    EXPECT_FALSE(reports.Saw("Unable to")) << reports.Text();

    // Off gives the slot back; on again takes one, which the water's end frees.
    water_SetReflection(0);
    EXPECT_EQ(water_GetReflectionSlot(), nullptr);
    EXPECT_EQ(slot->inUse, 0);
    water_SetReflection(1);
    ASSERT_TRUE(water_RenderReflection(SeeReflectedScene));
    slot = water_GetReflectionSlot();
    ASSERT_NE(slot, nullptr);
    water_Free();
    EXPECT_EQ(slot->inUse, 0);
    EXPECT_EQ(water_GetReflectionSlot(), nullptr);
    water_SetReflection(0);
    vportrend_Shutdown();
}

TEST_F(WaterTest, CellsPastTheTableOrTheMapAreDry) {
    // A 256-wide map reads its last column of water; the partial chunk of a
    // 40-wide map never reads the cells beyond its edge, wet as they may be.
    struct Case {
        int width, column;
        bool wet;
    } cases[] = {{256, 255, true}, {40, 39, true}, {40, 40, false}, {40, 63, false}};
    for (const Case& c : cases) {
        terrain_Free();
        Map(c.width, 32);
        terrain_SetWaterCell(c.column, 5, 7.4f, kBlue);
        Build();
        int chunk = c.column / TERRAIN_CHUNK_CELLS;
        const WaterVertex& v = Vertex(chunk, c.column % TERRAIN_CHUNK_CELLS, 5, 0);
        EXPECT_EQ(v.colour >> 24 != 0, c.wet) << c.width << " " << c.column;
        water_Free();
    }
    EXPECT_EQ(terrain_GetWaterCell(256, 0).level, 0.0f);
    EXPECT_FALSE(water_SetCell(256, 0, 7.0f, kBlue, 0));
    EXPECT_FALSE(water_SetCell(0, -1, 7.0f, kBlue, 0));
}

TEST_F(WaterTest, CellsWithoutWaterStayDryOnGroundAtZero) {
    // Ground at height 0 is not under a level of 0: without edge blending
    // such cells would otherwise be opaque black water.
    Map(32, 32);
    for (int y = 0; y <= 32; y++)
        for (int x = 0; x <= 32; x++) terrain_SetHeightByte(x, y, 0);
    terrain_SetWaterCell(4, 4, 1.0f, kBlue);
    Build();
    water_SetEdgeBlend(0);
    water_BuildChunkMeshes();
    EXPECT_EQ(water_GetChunk(0)->drawIndexCount, 6);  // the one wet cell
    EXPECT_EQ(Vertex(0, 5, 4, 0).colour >> 24, 0u);
    EXPECT_EQ(Vertex(0, 4, 4, 0).colour >> 24, 255u);
}

TEST_F(WaterTest, SetCellNeverOverwritesALevelWithAnotherLevel) {
    Map(32, 32);
    struct Case {
        const char* name;
        float before;
        float level;
        int colourOnly;
        float levelAfter;
        uint32_t colourAfter;
    } cases[] = {
        {"a new level on a wet cell", 7.0f, 8.0f, 0, 7.0f, kBlue},
        {"a level on a dry cell", 0.0f, 8.0f, 0, 8.0f, 0xFF112233u},
        {"level 0 dries a wet cell", 7.0f, 0.0f, 0, 0.0f, 0xFF112233u},
        {"the colour alone", 7.0f, 9.0f, 1, 7.0f, 0xFF112233u},
    };
    for (const Case& c : cases) {
        terrain_SetWaterCell(3, 4, c.before, kBlue);
        EXPECT_TRUE(water_SetCell(3, 4, c.level, 0xFF112233u, c.colourOnly)) << c.name;
        TerrainWaterCell cell = terrain_GetWaterCell(3, 4);
        EXPECT_EQ(cell.level, c.levelAfter) << c.name;
        EXPECT_EQ(cell.colour, c.colourAfter) << c.name;
    }
}

TEST_F(WaterTest, TheScrollWrapsEveryTwoThousandTicks) {
    struct Case {
        int32_t ticks;
        float scroll;
    } cases[] = {{0, 0.0f}, {1, 0.0005f}, {1000, 0.5f}, {1999, 0.9995f}, {2000, 0.0f}, {4500, 0.25f}, {-500, 0.75f}};
    for (const Case& c : cases) {
        water_SetTime(c.ticks);
        EXPECT_NEAR(water_GetScroll(), c.scroll, 1e-5f) << c.ticks;
    }
    // The terrain's clock moves the water's once the water is built.
    Map(32, 32);
    Build();
    water_SetTime(0);
    terrain_AdvanceAnimation(1999);
    EXPECT_EQ(water_GetTime(), 1999);
    terrain_AdvanceAnimation(1);
    EXPECT_FLOAT_EQ(water_GetScroll(), 0.0f);
}

TEST_F(WaterTest, EffectsAreAskedOnlyWhereTheGroundIsUnderTheWater) {
    Map(32, 32);
    terrain_SetWaterCell(5, 5, 7.4f, kBlue);  // a metre over the 6.4 ground
    terrain_SetWaterCell(8, 5, 6.0f, kBlue);  // a level under the ground: dry
    for (int x = 0; x <= 32; x++) terrain_SetHeightByte(x, 20, 100);
    terrain_SetWaterCell(10, 20, 9.0f, kBlue);  // over a ridge at 10.0
    struct Case {
        const char* name;
        float x, y;
        bool wet;
    } cases[] = {
        {"wading", 10.0f, 10.0f, true},
        {"dry ground beside the water", 30.0f, 10.0f, false},
        {"a cell whose level is under the ground", 16.0f, 10.0f, false},
        {"ground higher than the cell's level", 20.0f, 40.0f, false},
    };
    for (const Case& c : cases) {
        water_ResetEffectCounts();
        float at[3] = {c.x, c.y, 0.0f};
        EXPECT_EQ(water_SpawnWake(at, 0), c.wet) << c.name;
        EXPECT_EQ(water_SpawnRipple(at, 1.0f), c.wet) << c.name;
        EXPECT_EQ(water_SpawnSpray(at, 1.0f), c.wet) << c.name;
        EXPECT_EQ(water_SpawnWave(at, 0x40000000u), c.wet) << c.name;
        for (int kind = 0; kind < WATER_EFFECT_KINDS; kind++)
            EXPECT_EQ(water_GetEffectCount(kind), c.wet ? 1 : 0) << c.name << " " << kind;
        EXPECT_EQ(water_IsWet(c.x, c.y), c.wet) << c.name;
    }
}

// The object pass starts ripples as it draws; the C library's generator also
// picks a map's random hero, so an effect must not draw from it.
TEST_F(WaterTest, EffectsLeaveTheLibraryGeneratorAlone) {
    Map(32, 32);
    terrain_SetWaterCell(5, 5, 7.4f, kBlue);
    float at[3] = {10.0f, 10.0f, 0.0f};
    srand(1234);
    int expected[4] = {rand(), rand(), rand(), rand()};
    srand(1234);
    int seen[4];
    for (int i = 0; i < 4; i++) {
        ASSERT_TRUE(water_SpawnRipple(at, 1.0f));
        ASSERT_TRUE(water_SpawnSpray(at, 1.0f));
        seen[i] = rand();
    }
    for (int i = 0; i < 4; i++) EXPECT_EQ(seen[i], expected[i]) << i;
}

TEST_F(WaterTest, EffectPointsSendWavesEveryTwoHundredTicksUpToAHundredPoints) {
    Map(32, 32);
    terrain_SetWaterCell(5, 5, 7.4f, kBlue);
    float at[3] = {10.0f, 10.0f, 7.4f};
    for (int i = 0; i < 101; i++) water_AddEffectPoint(at, 0);
    EXPECT_EQ(water_GetEffectPointCount(), 100);
    water_UpdateEffectPoints();  // made at this clock: not yet
    EXPECT_EQ(water_GetEffectCount(WATER_EFFECT_WAVE), 0);
    water_AdvanceTime(1);
    water_UpdateEffectPoints();
    EXPECT_EQ(water_GetEffectCount(WATER_EFFECT_WAVE), 100);
    water_AdvanceTime(200);
    water_UpdateEffectPoints();
    EXPECT_EQ(water_GetEffectCount(WATER_EFFECT_WAVE), 100);
    water_AdvanceTime(1);
    water_UpdateEffectPoints();
    EXPECT_EQ(water_GetEffectCount(WATER_EFFECT_WAVE), 200);
    water_ClearEffectPoints();
}

TEST_F(WaterTest, OnlyVisibleWetChunksDrawAndAResetRemakesTheBuffers) {
    Map(64, 32);
    for (int r = 0; r < 32; r++) terrain_SetWaterCell(40, r, 7.4f, kBlue);  // water in the second chunk only
    Build();
    RenderFromAbove();
    EXPECT_EQ(drawnChunks, 1);
    water_SetHidden(1);
    RenderFromAbove();
    EXPECT_EQ(drawnChunks, 0);
    water_SetHidden(0);
    // The wet chunk's two buffers are the managers' only ones; a reset
    // throws them away and makes them again, never one more.
    EXPECT_EQ(water_GetDeviceBufferCount(), 2);
    for (int round = 0; round < 2; round++) {
        terrain_ReleaseDeviceBuffers();
        EXPECT_EQ(water_GetChunk(1)->vertexBuffer, nullptr);
        EXPECT_EQ(water_GetDeviceBufferCount(), 0);
        terrain_RestoreDeviceBuffers();
        EXPECT_NE(water_GetChunk(1)->vertexBuffer, nullptr);
        EXPECT_NE(water_GetChunk(1)->indexBuffer, nullptr);
        EXPECT_EQ(water_GetChunk(0)->vertexBuffer, nullptr);  // dry: never drawn, no buffer
        EXPECT_EQ(water_GetDeviceBufferCount(), 2);
    }
    RenderFromAbove();
    EXPECT_EQ(drawnChunks, 1);
    // Freeing the terrain frees the water with it.
    terrain_Free();
    EXPECT_EQ(water_GetChunkCount(), 0);
    EXPECT_EQ(water_GetDeviceBufferCount(), 0);
}

TEST_F(WaterTest, AMissingWaterMaterialIsReportedAndNothingDraws) {
    materiallist_Shutdown();
    ASSERT_EQ(materiallist_Init(device), 1);
    Cache("TerrainChunk", 2, 2, TERRAIN_VERTEX_FVF);
    Map(32, 32);
    terrain_SetWaterCell(5, 5, 7.4f, kBlue);
    Build();
    EXPECT_TRUE(reports.Saw("Unable to load Water material"));
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    terrain_Render();
    EXPECT_EQ(water_Render(), 0);
    ASSERT_EQ(device->EndScene(), D3D_OK);
}

TEST_F(WaterTest, VisibleStripsDrawUnlessHidden) {
    Map(64, 64);
    strip_InitTable();
    float p[12] = {10, 10, 7, 3, 40, 20, 7, 3, 90, 30, 7, 3};
    int index = -1;
    ASSERT_NE(strip_Create(&index, 3, p, nullptr, nullptr, 0, 0), nullptr);
    strip_BuildAll();
    Build();
    RenderFromAbove();
    EXPECT_EQ(drawnStrips, 1);
    strip_SetHidden(1);
    RenderFromAbove();
    EXPECT_EQ(drawnStrips, 0);
    strip_SetHidden(0);
    strip_FreeAll();
}

TEST_F(WaterTest, BodiesTraceAShoreAndSendTimedWaves) {
    // A pond of 8 x 8 cells sunk to 2.0 in the 6.4 plain, water at 4.0.
    Map(32, 32);
    for (int y = 8; y <= 16; y++)
        for (int x = 8; x <= 16; x++) terrain_SetHeightByte(x, y, 20);
    for (int r = 7; r < 17; r++)
        for (int c = 7; c < 17; c++) terrain_SetWaterCell(c, r, 4.0f, kBlue);
    water_InitBodyTable();
    water_RebuildBodiesInRect(0, 0, 63, 63);
    ASSERT_GE(water_GetBodyCount(), 1);
    WaterBody* body = water_GetBody(0);
    EXPECT_GT(body->shoreCount, 4);
    EXPECT_GT(body->sampleCount, 0);
    EXPECT_LE(body->sampleCount, WATER_MAX_SAMPLES);
    for (int i = 0; i < body->shoreCount; i++) EXPECT_FLOAT_EQ(body->shore[i][2], 4.0f);
    body->nextSpawn = 0;
    water_SetTime(5);
    water_SpawnBodyEffects(body);
    EXPECT_EQ(body->nextSpawn, 15);
    EXPECT_EQ(body->sample, body->sampleCount > 1 ? 1 : 0);
    water_FreeBodies();
    EXPECT_EQ(water_GetBodyCount(), 0);
}

}  // namespace

namespace {

TEST(WaterShore, PointsAfterTheFirstGapComeFirstInReverse) {
    struct Case {
        const char* name;
        std::vector<float> xs, expected;
    } cases[] = {
        {"no gap", {0, 2, 4, 6, 8}, {0, 2, 4, 6, 8}},
        {"a gap after the third", {0, 2, 4, 10, 12}, {12, 10, 0, 2, 4}},
        {"only the first gap counts", {0, 5, 7, 20, 22}, {22, 20, 7, 5, 0}},
    };
    for (const Case& c : cases) {
        WaterBody body;
        water_ZeroBody(&body);
        body.shoreCount = (int16_t)c.xs.size();
        for (size_t i = 0; i < c.xs.size(); i++) body.shore[i][0] = c.xs[i];
        water_FixShorePoints(&body);
        for (size_t i = 0; i < c.xs.size(); i++) EXPECT_EQ(body.shore[i][0], c.expected[i]) << c.name << " " << i;
    }
}

}  // namespace
