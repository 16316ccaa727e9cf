// Recording an edit for undo: 10,000 undo_Push calls into a stack that is
// already full (each one first drops the oldest record) beside 10,000 into
// an empty one. Every edit of the map records through here, a drag or a
// brush stroke several hundred times, so a full stack must not slow it.
#include <benchmark/benchmark.h>

#include "editor/undo.h"

namespace {

constexpr int kPushes = 10000;

void Fill(int count) {
    undo_Clear();
    for (int i = 0; i < count; i++) undo_Push(UNDO_NOTHING, i, 0, 0, 0, 0, 0, 0, 0, 0, 0, "");
}

void Pushes(benchmark::State& state, int startCount) {
    undo_Init();
    for (auto _ : state) {
        state.PauseTiming();
        Fill(startCount);
        state.ResumeTiming();
        for (int i = 0; i < kPushes; i++) undo_Push(UNDO_NOTHING, i, 1, 2, 3, 4, 5, 6, 7, 8, 9, "");
        benchmark::DoNotOptimize(undo_GetCount(UNDO_STACK_UNDO));
    }
    state.SetItemsProcessed(state.iterations() * kPushes);
}

void BM_UndoPushIntoEmptyStack(benchmark::State& state) { Pushes(state, 0); }
void BM_UndoPushIntoFullStack(benchmark::State& state) { Pushes(state, UNDO_TRIM_COUNT); }

}  // namespace

BENCHMARK(BM_UndoPushIntoEmptyStack)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UndoPushIntoFullStack)->Unit(benchmark::kMicrosecond);
