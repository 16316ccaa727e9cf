// Water and river strips: Twin Fords' ground drawn with its water and strips
// on OpenGL in a window (a private Xvfb when there is no display; skipped
// without one), beside the same ground alone with the water and strips
// hidden; and building 100 strips of 100 control points beside a plain loop
// that evaluates the same curves at the same samples.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/twinfords_gl.h"
#include "shared/core/bspline.h"
#include "shared/world/strips.h"
#include "shared/world/water.h"

namespace {

constexpr int kSide = 512;
constexpr int kFrames = 200;

void DrawFrame() {
    d3d_BeginFrame();
    terrain_AdvanceAnimation(1);
    terrain_Render();
    water_Render();
    strip_UpdateAllVisibility();
    strip_Render();
    d3d_EndFrame();
}

// Twin Fords built with its water and strips; once for the program.
bool Start() {
    static int started = -1;
    if (started >= 0) return started == 1;
    started = 0;
    strip_InitTable();
    if (!benchground::StartTwinFords("Water Bench", kSide)) return false;
    water_Init();
    std::vector<uint8_t>& strips = benchground::StripBytes();
    if (strip_ReadChunk(strips.data(), (uint32_t)strips.size()) <= 0) return false;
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
