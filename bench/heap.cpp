#include <benchmark/benchmark.h>
#include <cstdlib>
#include "shared/mem.h"

static void BM_MallocFree(benchmark::State& state) {
    for (auto _ : state) {
        void* p = malloc(100);
        benchmark::DoNotOptimize(p);
        free(p);
    }
}
BENCHMARK(BM_MallocFree);
