// The table math against the C library, on the same inputs in the same run.
#include "shared/core/imath.h"
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>
#include "shared/core/matrix.h"

namespace {

// The benchmarks here walk one shared set of random inputs, built on the first call to Data(), and
// feed one element per iteration to the function under test. Integer and float arrays hold the
// same values in each side's own format, so converting them costs nothing inside the timed loops.
constexpr int kInputs = 4096;

struct Inputs {
    std::vector<int32_t> x, y, n;
    std::vector<float> fx, fy, fn, radians;
    std::vector<uint32_t> angles;
    // The fixed seed gives the same inputs on every run.
    Inputs() {
        std::mt19937 gen(1234);
        for (int i = 0; i < kInputs; i++) {
            // Shifting leaves 24 bits, so the values run from -8388608 to 8388607. A float holds
            // each of these exactly, so fx and fy equal x and y.
            int32_t a = (int32_t)(gen() >> 8) - (1 << 23), b = (int32_t)(gen() >> 8) - (1 << 23);
            x.push_back(a);
            y.push_back(b);
            fx.push_back((float)a);
            fy.push_back((float)b);
            // Dropping one bit keeps the value within 0 to 2^31 - 1, never negative for the square
            // roots.
            int32_t v = (int32_t)(gen() >> 1);
            n.push_back(v);
            fn.push_back((float)v);
            uint32_t angle = gen();
            angles.push_back(angle);
            // A full circle is 2^32 units: 0x40000000 becomes pi / 2, about 1.5708.
            radians.push_back((float)(angle * (2.0 * M_PI / 4294967296.0)));
        }
    }
};

const Inputs& Data() {
    static Inputs inputs;
    return inputs;
}

void BM_imath_Atan2(benchmark::State& state) {
    const Inputs& in = Data();
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(imath_Atan2(in.x[i], in.y[i]));
        // The mask wraps the index only because kInputs is a power of two: 4095 + 1 = 4096, and
        // 4096 & 4095 = 0.
        i = (i + 1) & (kInputs - 1);
    }
}
BENCHMARK(BM_imath_Atan2);

void BM_atan2f(benchmark::State& state) {
    const Inputs& in = Data();
    int i = 0;
    for (auto _ : state) {
        // The C function takes y first, while imath_Atan2 is handed x first.
        benchmark::DoNotOptimize(atan2f(in.fy[i], in.fx[i]));
        i = (i + 1) & (kInputs - 1);
    }
}
BENCHMARK(BM_atan2f);

void BM_imath_Sqrt(benchmark::State& state) {
    const Inputs& in = Data();
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(imath_Sqrt(in.n[i]));
        i = (i + 1) & (kInputs - 1);
    }
}
BENCHMARK(BM_imath_Sqrt);

void BM_sqrtf(benchmark::State& state) {
    const Inputs& in = Data();
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(sqrtf(in.fn[i]));
        i = (i + 1) & (kInputs - 1);
    }
}
BENCHMARK(BM_sqrtf);

void BM_imath_SinCos(benchmark::State& state) {
    const Inputs& in = Data();
    int i = 0;
    for (auto _ : state) {
        int32_t s;
        // With null for the second output only the sine comes back, as from sinf.
        imath_SinCos(in.angles[i], &s, nullptr);
        benchmark::DoNotOptimize(s);
        i = (i + 1) & (kInputs - 1);
    }
}
BENCHMARK(BM_imath_SinCos);

void BM_matrix_SinCos(benchmark::State& state) {
    const Inputs& in = Data();
    int i = 0;
    for (auto _ : state) {
        float s;
        matrix_SinCos(in.angles[i], &s, nullptr);
        benchmark::DoNotOptimize(s);
        i = (i + 1) & (kInputs - 1);
    }
}
BENCHMARK(BM_matrix_SinCos);

void BM_sinf(benchmark::State& state) {
    const Inputs& in = Data();
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(sinf(in.radians[i]));
        i = (i + 1) & (kInputs - 1);
    }
}
BENCHMARK(BM_sinf);

}  // namespace
