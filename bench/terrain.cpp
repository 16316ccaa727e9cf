// Building the vertices of every chunk of a 256 x 256-cell map (64 chunks of
// 33 x 33 52-byte vertices) beside a plain loop that fills the same bytes
// from the same height and normal arrays in the same run. The aim: chunk
// building at most 4 times the plain fill.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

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

}  // namespace
