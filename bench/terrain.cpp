// Building the vertices of every chunk of a 256 x 256-cell map (64 chunks of
// 33 x 33 52-byte vertices) beside a plain loop that fills the same bytes
// from the same height and normal arrays in the same run. The aim: chunk
// building at most 4 times the plain fill.
//
// Drawing Twin Fords' whole terrain (base, splat, cloud and fog passes of
// every chunk) 200 times on OpenGL in a window (a private Xvfb when there is
// no display; skipped without one), beside the same triangles drawn 200 times
// as one untextured, unlit batch in the same run. The aim: the terrain at
// least 0.4 times the plain batch's frames per second. The terrain without
// its cloud layer beside them shows what that one full blended layer costs.
//
// The fog pass's check of its texture, once a frame: Twin Fords' 128 x 128
// fog texture read whole while every texel is seen (the dearest case: the
// largest map's 512 x 512 texture is 16 times the texels), and read to its
// first row when that row holds an unseen texel, as a written fog has at the
// map's edge.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/twinfords_gl.h"
#include "shared/render/d3dstate.h"
#include "shared/world/terrain.h"
#include "shared/world/terraindraw.h"
#include "tests/support/quiet_errors.h"

namespace {

constexpr int kSide = 256;

void Hills() {
    testsupport::QuietErrors("bench_terrain");
    terrain_Allocate(kSide, kSide);
    std::vector<uint8_t> h((kSide + 1) * (kSide + 1));
    for (int y = 0; y <= kSide; y++)
        for (int x = 0; x <= kSide; x++) h[(size_t)y * (kSide + 1) + x] = (uint8_t)(64 + ((x * 7 + y * 13) % 50));
    terrain_SetHeightMap(h.data(), (uint32_t)h.size());
    terrain_ComputeNormals();
}

void BM_BuildChunkVertices(benchmark::State& state) {
    Hills();
    terrain_BuildChunkVertices(0);
    for (auto _ : state) {
        terrain_BuildChunkVertices(1);
        benchmark::DoNotOptimize(terrain_GetChunk(0)->vertices);
    }
    state.counters["chunks/s"] =
        benchmark::Counter((double)terrain_GetChunkCount() * (double)state.iterations(), benchmark::Counter::kIsRate);
    terrain_Free();
}
BENCHMARK(BM_BuildChunkVertices)->Unit(benchmark::kMicrosecond);

// The same bytes with nothing but the copies: position, normal, colour and
// three coordinate pairs per vertex, chunk by chunk.
void BM_PlainVertexFill(benchmark::State& state) {
    Hills();
    const uint8_t* heights = terrain_GetHeightMap();
    const float* normals = terrain_GetNormals();
    const int chunks = kSide / TERRAIN_CHUNK_CELLS;
    std::vector<TerrainVertex> out((size_t)chunks * chunks * TERRAIN_CHUNK_VERTICES);
    for (auto _ : state) {
        TerrainVertex* v = out.data();
        for (int cy = 0; cy < chunks; cy++)
            for (int cx = 0; cx < chunks; cx++)
                for (int j = 0; j < TERRAIN_CHUNK_SIDE; j++)
                    for (int k = 0; k < TERRAIN_CHUNK_SIDE; k++, v++) {
                        int mx = cx * 32 + k, my = cy * 32 + j, at = my * (kSide + 1) + mx;
                        v->x = 2.0f * mx;
                        v->y = 2.0f * my;
                        v->z = heights[at] * 0.1f;
                        memcpy(&v->nx, normals + 3 * at, 12);
                        v->colour = 0xFFFFFFFFu;
                        v->u0 = k * 0.25f - 4.0f;
                        v->v0 = j * 0.25f - 4.0f;
                        v->u1 = k / 32.0f;
                        v->v1 = j / 32.0f;
                        v->u2 = mx / 256.0f;
                        v->v2 = my / 256.0f;
                    }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["chunks/s"] =
        benchmark::Counter((double)chunks * chunks * (double)state.iterations(), benchmark::Counter::kIsRate);
    terrain_Free();
}
BENCHMARK(BM_PlainVertexFill)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------- drawing

constexpr int kWindow = 512;
constexpr int kFrames = 200;

struct PlainBatch {
    IDirect3DVertexBuffer8* vertices = nullptr;
    IDirect3DIndexBuffer8* indices = nullptr;
    uint32_t vertexCount = 0, triangles = 0;
};
PlainBatch plain;

// Twin Fords built and its chunks' triangles gathered into one vertex and
// one index buffer; once for the program.
bool Start() {
    static int started = -1;
    if (started >= 0) return started == 1;
    started = 0;
    if (!benchground::StartTwinFords("Terrain Bench", kWindow)) return false;
    IDirect3DDevice8* device = d3d_GetData()->device;
    std::vector<TerrainVertex> vertices;
    std::vector<uint16_t> indices;
    for (int i = 0; i < terrain_GetChunkCount(); i++) {
        const TerrainChunk* c = terrain_GetChunk(i);
        uint32_t base = (uint32_t)vertices.size();
        vertices.insert(vertices.end(), c->vertices, c->vertices + c->vertexCount);
        for (int k = 0; k < c->indexCount; k++) indices.push_back((uint16_t)(base + c->indices[k]));
    }
    if (vertices.size() > 65536) return false;
    uint32_t vertexBytes = (uint32_t)(vertices.size() * sizeof(TerrainVertex));
    uint32_t indexBytes = (uint32_t)(indices.size() * 2);
    uint8_t* p = nullptr;
    if (device->CreateVertexBuffer(vertexBytes, D3DUSAGE_WRITEONLY, TERRAIN_VERTEX_FVF, D3DPOOL_MANAGED,
                                   &plain.vertices) != D3D_OK ||
        plain.vertices->Lock(0, vertexBytes, &p, 0) != D3D_OK)
        return false;
    memcpy(p, vertices.data(), vertexBytes);
    plain.vertices->Unlock();
    if (device->CreateIndexBuffer(indexBytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &plain.indices) !=
            D3D_OK ||
        plain.indices->Lock(0, indexBytes, &p, 0) != D3D_OK)
        return false;
    memcpy(p, indices.data(), indexBytes);
    plain.indices->Unlock();
    plain.vertexCount = (uint32_t)vertices.size();
    plain.triangles = (uint32_t)indices.size() / 3;
    started = 1;
    return true;
}

void TerrainFrame() {
    d3d_BeginFrame();
    terrain_AdvanceAnimation(1);
    terrain_Render();
    d3d_EndFrame();
}

void PlainFrame() {
    IDirect3DDevice8* device = d3d_GetData()->device;
    d3d_BeginFrame();
    d3d_SetWorldTransform(nullptr);
    d3d_SetRenderState(D3DRS_LIGHTING, 0);
    d3d_SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    d3d_SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d3d_SetRenderState(D3DRS_ZENABLE, 1);
    d3d_SetRenderState(D3DRS_ZWRITEENABLE, 1);
    d3d_SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d3d_SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    d3d_SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d3d_SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    d3d_SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    d3d_SetD3DTexture(0, nullptr);
    d3d_SetVertexShader(TERRAIN_VERTEX_FVF, 1);
    device->SetStreamSource(0, plain.vertices, TERRAIN_VERTEX_SIZE);
    device->SetIndices(plain.indices, 0);
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, plain.vertexCount, 0, plain.triangles);
    d3d_EndFrame();
}

void Frames(benchmark::State& state, void (*frame)(void)) {
    if (!Start()) return state.SkipWithError("no display, device, runnable folder or map");
    // A few frames first, so that no run pays for the first uploads.
    for (int i = 0; i < 10; i++) frame();
    int frames = 0;
    for (auto _ : state) {
        frame();
        frames++;
    }
    state.counters["fps"] = benchmark::Counter((double)frames, benchmark::Counter::kIsRate);
}

void TerrainFrameWithoutClouds() {
    uint32_t flags = terrain_GetFlags();
    terrain_SetFlags(flags & ~(uint32_t)TERRAIN_DRAW_CLOUDS);
    TerrainFrame();
    terrain_SetFlags(flags);
}

void BM_TwinFordsTerrain(benchmark::State& state) { Frames(state, TerrainFrame); }
void BM_TwinFordsTerrainWithoutClouds(benchmark::State& state) { Frames(state, TerrainFrameWithoutClouds); }
void BM_TwinFordsPlainBatch(benchmark::State& state) { Frames(state, PlainFrame); }
BENCHMARK(BM_TwinFordsTerrain)->Unit(benchmark::kMillisecond)->Iterations(kFrames)->UseRealTime();
BENCHMARK(BM_TwinFordsTerrainWithoutClouds)->Unit(benchmark::kMillisecond)->Iterations(kFrames)->UseRealTime();
BENCHMARK(BM_TwinFordsPlainBatch)->Unit(benchmark::kMillisecond)->Iterations(kFrames)->UseRealTime();

// ---------------------------------------------------------------- the fog check

// Every texel of the fog texture seen, or one unseen texel in its first row.
bool SetFog(bool edgeUnseen) {
    TmTexture* fog = terrain_GetFogTexture();
    D3DSURFACE_DESC desc;
    D3DLOCKED_RECT locked;
    if (!fog || !fog->texture || fog->texture->GetLevelDesc(0, &desc) != D3D_OK ||
        fog->texture->LockRect(0, &locked, nullptr, 0) != D3D_OK)
        return false;
    for (uint32_t y = 0; y < desc.Height; y++) memset((uint8_t*)locked.pBits + y * locked.Pitch, 0xFF, desc.Width * 4);
    if (edgeUnseen) ((uint8_t*)locked.pBits)[3] = 0;
    fog->texture->UnlockRect(0);
    return true;
}

void FogCheck(benchmark::State& state, bool edgeUnseen) {
    if (!Start() || !SetFog(edgeUnseen)) return state.SkipWithError("no display, device, runnable folder or map");
    for (auto _ : state) benchmark::DoNotOptimize(terrain_FogHidesAnything());
    if (terrain_FogHidesAnything() != (edgeUnseen ? 1 : 0)) state.SkipWithError("the check answers wrongly");
    SetFog(false);
}
void BM_FogCheckAllSeen(benchmark::State& state) { FogCheck(state, false); }
void BM_FogCheckEdgeUnseen(benchmark::State& state) { FogCheck(state, true); }
BENCHMARK(BM_FogCheckAllSeen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FogCheckEdgeUnseen)->Unit(benchmark::kMicrosecond);

}  // namespace
