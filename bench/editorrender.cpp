// The editor's renderer.
//
// Shading cells one quad at a time: 10,000 quads through
// primitive_DrawColoredQuad3D (each draws at once with a flush of its own)
// beside the same quads emitted into one "Simple" batch and flushed at the
// end (the batcher splits what its buffers cannot hold), in the same run, on
// the null back end (what the layer costs) and on OpenGL in a window (a
// private Xvfb when there is no display; skipped without one). The ratio of
// the two per-frame times is the figure to read.
//
// Rebuilding the ground: the editor's whole-terrain rebuild of a 256 x
// 256-cell map (free everything, chunks, bounds, texture lists, alpha
// textures with their mip chains, water meshes, device buffers) beside the
// game's terrain_Build of the same map, on the null back end. The aim: the
// rebuild at most 1.5 times the game's build.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/d3d8_gl.h"
#include "platform/win32/winsdl.h"
#include "platform/win32/winuser.h"
#include "shared/core/file.h"
#include "shared/core/registry.h"
#include "shared/render/d3d.h"
#include "shared/render/materiallist.h"
#include "shared/render/primitive.h"
#include "shared/render/texturemgr.h"
#include "shared/world/clouds.h"
#include "shared/world/terrain.h"
#include "shared/world/terraindraw.h"
#include "shared/world/terrainedit.h"
#include "shared/world/water.h"
#include "tests/support/child_process.h"
#include "tests/support/quiet_errors.h"
#include "tests/support/temp_folder.h"
#include "tests/support/xvfb.h"

namespace {

constexpr int kQuads = 10000;
constexpr int kSide = 512;
constexpr int kMapSide = 256;

enum Backend { kNone, kNull, kGL };
Backend running = kNone;
HWND window;

void Stop(void) {
    if (running == kNone) return;
    terrain_Free();
    clouds_Shutdown();
    primitive_Shutdown();
    materiallist_Shutdown();
    texturemgr_Shutdown();
    d3d_Shutdown();
    if (window) DestroyWindow(window);
    window = nullptr;
    running = kNone;
}

bool Start(Backend backend) {
    if (running == backend) return true;
    Stop();
    static bool once = false;
    static testsupport::TempFolder config{"oru_bench_editorrender"};
    if (!once) {
        once = true;
        testsupport::QuietErrors("bench");
        setenv("XDG_CONFIG_HOME", config.String().c_str(), 1);
        std::string run = (testsupport::BuildFolder() / "run").string();
        if (chdir(run.c_str()) != 0) return false;
        file_Init(nullptr);
        registry_SetNames("Tolan Games", "Editor Render Bench", "1");
    }
    if (backend == kGL) {
        static bool video = testsupport::EnsureDisplay("1024x768x24") && (setenv("SDL_VIDEODRIVER", "x11", 1), true) &&
                            (unsetenv("ORU_HEADLESS"), winsdl_Install(), d3d8gl_Install(), winuser_InitVideo());
        if (!video) return false;
        WNDCLASSEX wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = DefWindowProc;
        wc.lpszClassName = "EditorRenderBench";
        RegisterClassEx(&wc);
        RECT frame = {0, 0, kSide, kSide};
        AdjustWindowRect(&frame, WS_CAPTION, 0);
        window = CreateWindowEx(0, "EditorRenderBench", "editor render", WS_CAPTION, 0, 0, frame.right - frame.left,
                                frame.bottom - frame.top, nullptr, nullptr, nullptr, nullptr);
        if (!window) return false;
        ShowWindow(window, SW_SHOW);
    } else {
        setenv("ORU_HEADLESS", "1", 1);
    }
    running = backend;
    if (d3d_Init(window, 0, 0, 0, 0) != 1) return false;
    if (backend == kGL && d3d8_IsNullBackend(d3d_GetData()->direct3d)) return false;
    if (texturemgr_Init(nullptr) != 1 || materiallist_Init(d3d_GetData()->device) != 1 || primitive_Init(nullptr) != 1)
        return false;
    clouds_Init();
    // A camera over a 100 x 100-unit patch of flat ground.
    D3DMATRIX view{}, projection{};
    view._11 = 1;
    view._22 = -1;
    view._33 = -1;
    view._41 = -50;
    view._42 = 50;
    view._43 = 100;
    view._44 = 1;
    projection._11 = projection._22 = 0.02f;
    projection._33 = 1.0f / 1000.0f;
    projection._44 = 1;
    d3d_SetViewTransform(&view);
    d3d_SetProjectionTransform(&projection);
    return true;
}

// Quad q of a 100 x 100 grid of unit cells.
void QuadCorners(int q, float xs[4], float ys[4], float zs[4], uint32_t cs[4]) {
    float x0 = (float)(q % 100), y0 = (float)(q / 100);
    const float x[4] = {x0, x0, x0 + 1, x0 + 1}, y[4] = {y0, y0 + 1, y0, y0 + 1};
    for (int k = 0; k < 4; k++) {
        xs[k] = x[k];
        ys[k] = y[k];
        zs[k] = 6.4f;
        cs[k] = 0x80000000u | (uint32_t)(q * 0x010203);
    }
}

void BM_ColoredQuadsOneByOne(benchmark::State& state, Backend backend) {
    if (!Start(backend)) return state.SkipWithError("no runnable folder or device (no display?)");
    for (auto _ : state) {
        d3d_BeginFrame();
        for (int q = 0; q < kQuads; q++) {
            float xs[4], ys[4], zs[4];
            uint32_t cs[4];
            QuadCorners(q, xs, ys, zs, cs);
            primitive_DrawColoredQuad3D(xs, ys, zs, cs);
        }
        d3d_EndFrame();
    }
    state.counters["quads/s"] =
        benchmark::Counter((double)kQuads * (double)state.iterations(), benchmark::Counter::kIsRate);
}

void BM_ColoredQuadsOneBatch(benchmark::State& state, Backend backend) {
    if (!Start(backend)) return state.SkipWithError("no runnable folder or device (no display?)");
    struct Vertex {
        float x, y, z;
        uint32_t colour;
    };
    Material* simple = primitive_GetBuiltInMaterial(PRIMITIVE_MAT_SIMPLE);
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    for (auto _ : state) {
        d3d_BeginFrame();
        for (int q = 0; q < kQuads; q++) {
            float xs[4], ys[4], zs[4];
            uint32_t cs[4];
            QuadCorners(q, xs, ys, zs, cs);
            Vertex v[4];
            for (int k = 0; k < 4; k++) v[k] = {xs[k], ys[k], zs[k], cs[k]};
            primitive_SetMaterial(simple, PRIMITIVE_TRIANGLELIST);
            const void* sources[1] = {v};
            primitive_EmitIndexedPrimitive(sources, 4, indices, 6);
        }
        primitive_Flush();
        d3d_EndFrame();
    }
    state.counters["quads/s"] =
        benchmark::Counter((double)kQuads * (double)state.iterations(), benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(BM_ColoredQuadsOneByOne, null, kNull)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ColoredQuadsOneBatch, null, kNull)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ColoredQuadsOneByOne, gl, kGL)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ColoredQuadsOneBatch, gl, kGL)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- the ground

// A 256 x 256 map of hills in four textures, as a worked map would be.
bool Map(void) {
    if (!Start(kNull)) return false;
    terrain_Free();
    if (terrain_Allocate(kMapSide, kMapSide) != 1) return false;
    std::vector<uint8_t> heights((kMapSide + 1) * (kMapSide + 1)), ids(kMapSide * kMapSide);
    for (int y = 0; y <= kMapSide; y++)
        for (int x = 0; x <= kMapSide; x++)
            heights[(size_t)y * (kMapSide + 1) + x] = (uint8_t)(64 + ((x * 7 + y * 13) % 50));
    for (int y = 0; y < kMapSide; y++)
        for (int x = 0; x < kMapSide; x++) ids[(size_t)y * kMapSide + x] = (uint8_t)(((x / 9) + (y / 13)) % 4);
    return terrain_SetHeightMap(heights.data(), (uint32_t)heights.size()) &&
           terrain_SetTextureMap(ids.data(), (uint32_t)ids.size());
}

void BM_GameTerrainBuild(benchmark::State& state) {
    if (!Map()) return state.SkipWithError("no runnable folder or device");
    for (auto _ : state) {
        terrain_Build();
        benchmark::DoNotOptimize(terrain_GetChunk(0));
    }
    terrain_Free();
}
BENCHMARK(BM_GameTerrainBuild)->Unit(benchmark::kMillisecond);

void BM_EditorTerrainRebuild(benchmark::State& state) {
    if (!Map()) return state.SkipWithError("no runnable folder or device");
    terrain_Build();
    water_Init();
    for (auto _ : state) {
        terrain_ReleaseAllChunkSplatBuffers();
        terrain_FreeAllChunkSplats();
        terrain_FreeAllChunks();
        water_FreeAllChunkMeshes();
        terrain_BuildChunkVertices(0);
        terrain_ComputeChunkBounds();
        terrain_BuildAllTextureLists(0);
        terrain_CreateAllChunkAlphaTextures(0);
        water_BuildChunkMeshes();
        terrain_RestoreDeviceBuffers();
        benchmark::DoNotOptimize(terrain_GetChunk(0));
    }
    water_Free();
    terrain_Free();
}
BENCHMARK(BM_EditorTerrainRebuild)->Unit(benchmark::kMillisecond);

}  // namespace
