// Water and river strips: Twin Fords' ground drawn with its water and strips
// on OpenGL in a window (a private Xvfb when there is no display; skipped
// without one), beside the same ground alone with the water and strips
// hidden; and building 100 strips of 100 control points beside a plain loop
// that evaluates the same curves at the same samples.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/d3d8_gl.h"
#include "platform/win32/winsdl.h"
#include "platform/win32/winuser.h"
#include "shared/core/binfile.h"
#include "shared/core/bspline.h"
#include "shared/core/byteorder.h"
#include "shared/core/file.h"
#include "shared/core/registry.h"
#include "shared/render/d3d.h"
#include "shared/render/materiallist.h"
#include "shared/render/primitive.h"
#include "shared/render/texturemgr.h"
#include "shared/world/clouds.h"
#include "shared/world/strips.h"
#include "shared/world/terrain.h"
#include "shared/world/terraindraw.h"
#include "shared/world/water.h"
#include "tests/support/child_process.h"
#include "tests/support/quiet_errors.h"
#include "tests/support/temp_folder.h"
#include "tests/support/xvfb.h"

namespace {

constexpr int kSide = 512;
constexpr int kFrames = 200;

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

void DrawFrame() {
    d3d_BeginFrame();
    terrain_AdvanceAnimation(1);
    terrain_Render();
    water_Render();
    strip_UpdateAllVisibility();
    strip_Render();
    d3d_EndFrame();
}

// The runnable folder as the current folder, an OpenGL device in a window
// and Twin Fords built with its water and strips; once for the program.
bool Start() {
    static int started = -1;
    if (started >= 0) return started == 1;
    started = 0;
    static testsupport::TempFolder config{"oru_bench_water"};
    testsupport::QuietErrors("bench");
    setenv("XDG_CONFIG_HOME", config.String().c_str(), 1);
    std::string run = (testsupport::BuildFolder() / "run").string();
    if (chdir(run.c_str()) != 0) return false;
    file_Init(nullptr);
    registry_SetNames("Tolan Games", "Water Bench", "1");
    if (!testsupport::EnsureDisplay("1024x768x24")) return false;
    setenv("SDL_VIDEODRIVER", "x11", 1);
    unsetenv("ORU_HEADLESS");
    winsdl_Install();
    d3d8gl_Install();
    if (!winuser_InitVideo()) return false;
    WNDCLASSEX wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "WaterBench";
    RegisterClassEx(&wc);
    RECT frame = {0, 0, kSide, kSide};
    AdjustWindowRect(&frame, WS_CAPTION, 0);
    HWND window = CreateWindowEx(0, "WaterBench", "water", WS_CAPTION, 0, 0, frame.right - frame.left,
                                 frame.bottom - frame.top, nullptr, nullptr, nullptr, nullptr);
    if (!window) return false;
    ShowWindow(window, SW_SHOW);
    if (d3d_Init(window, 0, 0, 0, 0) != 1 || d3d8_IsNullBackend(d3d_GetData()->direct3d)) return false;
    if (texturemgr_Init(nullptr) != 1 || materiallist_Init(d3d_GetData()->device) != 1 || primitive_Init(nullptr) != 1)
        return false;
    std::ifstream in(std::filesystem::path(ORU_SOURCE_DIR) / "tests/fixtures/maps/Twin Fords.bms", std::ios::binary);
    std::vector<uint8_t> map{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    static const MapChunkHandler handlers[] = {
        {BINFILE_ID("GEN "), "GEN", OnGEN},   {BINFILE_ID("HMAP"), "HMAP", OnHMAP},
        {BINFILE_ID("TMAP"), "TMAP", OnTMAP}, {BINFILE_ID("WCEL"), "WCEL", OnWCEL},
        {BINFILE_ID("STRP"), "STRP", OnSTRP}, {0, "", nullptr}};
    binfile_Init();
    clouds_Init();
    strip_InitTable();
    if (map.empty() ||
        binfile_ReadBinFileBuffer("Twin Fords.bms", map.data(), (uint32_t)map.size(), handlers, nullptr, nullptr) <= 0)
        return false;
    terrain_Build();
    water_Init();
    if (strip_ReadChunk(stripBytes.data(), (uint32_t)stripBytes.size()) <= 0) return false;
    // The whole map from above, as a mission's overview would show it.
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
    started = 1;
    // A few frames of everything first, so that neither run pays for the
    // first uploads of textures and buffers.
    for (int i = 0; i < 10; i++) DrawFrame();
    return true;
}

void Frames(benchmark::State& state, bool water) {
    if (!Start()) return state.SkipWithError("no display, device, runnable folder or map");
    water_SetHidden(!water);
    strip_SetHidden(!water);
    int frames = 0;
    for (auto _ : state) {
        DrawFrame();
        frames++;
    }
    state.counters["fps"] = benchmark::Counter((double)frames, benchmark::Counter::kIsRate);
}

void BM_TwinFordsGroundOnly(benchmark::State& state) { Frames(state, false); }
void BM_TwinFordsWithWaterAndStrips(benchmark::State& state) { Frames(state, true); }

// ---------------------------------------------------------------- strip building

constexpr int kStrips = 100, kPoints = 100;

// Meandering curves across a 256-cell map, one a strip.
std::vector<float> Curve(int s) {
    std::vector<float> p((size_t)kPoints * 4);
    for (int i = 0; i < kPoints; i++) {
        p[(size_t)i * 4] = 10.0f + (float)i * 4.9f;
        p[(size_t)i * 4 + 1] = 5.0f + (float)s * 5.0f + 2.0f * std::sin((float)i * 0.3f + (float)s);
        p[(size_t)i * 4 + 2] = 5.0f;
        p[(size_t)i * 4 + 3] = 4.0f + (float)(i % 3);
    }
    return p;
}

const std::vector<std::vector<float>>& Curves() {
    static std::vector<std::vector<float>> curves = [] {
        std::vector<std::vector<float>> c;
        for (int s = 0; s < kStrips; s++) c.push_back(Curve(s));
        return c;
    }();
    return curves;
}

void EnsureTerrain() {
    static bool made = false;
    if (made) return;
    made = true;
    testsupport::QuietErrors("bench");
    if (!terrain_IsAllocated()) terrain_Allocate(256, 256);
}

void BM_BuildHundredStrips(benchmark::State& state) {
    EnsureTerrain();
    strip_FreeAll();
    for (auto _ : state) {
        for (int s = 0; s < kStrips; s++) {
            int index = -1;
            Strip* strip = strip_Create(&index, kPoints, Curves()[(size_t)s].data(), nullptr, nullptr, 0, 0);
            if (strip) strip_AllocPoints(strip, index, STRIP_ROW_POINTS);
        }
        strip_SnapAllEnds();
        benchmark::DoNotOptimize(strip_Get(kStrips - 1)->right);
        state.PauseTiming();
        strip_FreeAll();
        state.ResumeTiming();
    }
}

// The same curves evaluated by hand at the same 50 samples, with the centre,
// the two edges and the side written to plain arrays.
void BM_PlainSplineLoop(benchmark::State& state) {
    std::vector<float> out((size_t)STRIP_ROW_POINTS * 16);
    for (auto _ : state) {
        for (int s = 0; s < kStrips; s++) {
            BSpline spline;
            bspline_Init(&spline, kPoints, STRIP_DEGREE);
            for (int i = 0; i < kPoints; i++)
                bspline_SetControlPoint(&spline, Curves()[(size_t)s].data() + 4 * i, i, nullptr, 0);
            bspline_ComputeKnots(&spline);
            float end = bspline_GetEnd(&spline);
            for (int i = 0; i < STRIP_ROW_POINTS; i++) {
                float u = end * (float)i / (float)(STRIP_ROW_POINTS - 1), p[4], d[4], side[4];
                bspline_EvalPosition(&spline, u, p);
                bspline_EvalFrame(&spline, u, d, side);
                float* o = out.data() + (size_t)i * 16;
                for (int k = 0; k < 3; k++) {
                    o[k] = p[k];
                    o[4 + k] = p[k] + p[3] * 0.5f * side[k];
                    o[8 + k] = p[k] - p[3] * 0.5f * side[k];
                    o[12 + k] = side[k];
                }
            }
            bspline_Free(&spline);
        }
        benchmark::DoNotOptimize(out.data());
    }
}

}  // namespace

BENCHMARK(BM_TwinFordsGroundOnly)->Unit(benchmark::kMillisecond)->Iterations(kFrames)->UseRealTime();
BENCHMARK(BM_TwinFordsWithWaterAndStrips)->Unit(benchmark::kMillisecond)->Iterations(kFrames)->UseRealTime();
BENCHMARK(BM_BuildHundredStrips)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSplineLoop)->Unit(benchmark::kMillisecond);
