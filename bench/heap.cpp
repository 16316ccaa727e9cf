// The tracked heap against the C library's malloc/free on the same work: a
// rolling window of live blocks where each step frees one block of the
// window and allocates a replacement. Sizes run from 16 bytes to 64 KiB,
// mostly small, as the engine's allocations do. The heap runs with the
// game's settings (100 MiB pool, 4 MiB large-request size, statistics only).
// BM_HeapRatio times the two side by side in interleaved rounds: its `ratio`
// is the heap's time per step over malloc's.
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>
#include "bench/interleave.h"
#include "shared/core/mem.h"

namespace {

constexpr int STEPS = 1 << 16;

struct Step {
    uint32_t slot;
    uint32_t size;
};

uint32_t PickSize(std::mt19937& gen) {
    uint32_t roll = gen() % 100;
    if (roll < 70) return 16 + gen() % 241;      // 16 .. 256
    if (roll < 90) return 257 + gen() % 3840;    // .. 4 KiB
    if (roll < 99) return 4097 + gen() % 28672;  // .. 32 KiB
    return 32769 + gen() % 32768;                // .. 64 KiB
}

const std::vector<Step>& Steps(int window) {
    static std::vector<Step> steps[2];
    static int made[2];
    int which = window > 1024;
    if (made[which] != window) {
        std::mt19937 gen(1234 + window);
        steps[which].resize(STEPS);
        for (Step& s : steps[which]) s = {(uint32_t)(gen() % window), PickSize(gen)};
        made[which] = window;
    }
    return steps[which];
}

template <typename Alloc, typename Free>
void Run(benchmark::State& state, Alloc alloc, Free release) {
    int window = (int)state.range(0);
    const std::vector<Step>& steps = Steps(window);
    std::vector<void*> live(window, nullptr);
    // Fill the window first so the timed part runs in the steady state.
    std::mt19937 gen(99);
    for (void*& p : live) p = alloc(PickSize(gen));
    size_t i = 0;
    for (auto _ : state) {
        const Step& s = steps[i++ & (STEPS - 1)];
        release(live[s.slot]);
        void* p = alloc(s.size);
        *(volatile char*)p = 1;
        live[s.slot] = p;
    }
    for (void* p : live) release(p);
    state.SetItemsProcessed(state.iterations());
}

void BM_TrackedHeap(benchmark::State& state) {
    mem_Init(MEM_GAME_POOL_SIZE, MEM_GAME_LARGE_REQUEST, MEM_GAME_FLAGS, nullptr);
    Run(
        state, [](uint32_t size) { return mem_Alloc("bench", 1, size, 0, "bench"); },
        [](void* p) { mem_Free("bench", 2, p); });
    mem_Shutdown();
}

void BM_SystemMalloc(benchmark::State& state) {
    Run(
        state, [](uint32_t size) { return malloc(size); }, [](void* p) { free(p); });
}

// One rolling window, advanced a number of steps at a time.
struct Roller {
    void* (*alloc)(uint32_t);
    void (*release)(void*);
    const std::vector<Step>* steps;
    std::vector<void*> live;
    size_t i = 0;

    Roller(int window, void* (*a)(uint32_t), void (*r)(void*)) : alloc(a), release(r), steps(&Steps(window)) {
        std::mt19937 gen(99);
        live.resize((size_t)window);
        for (void*& p : live) p = alloc(PickSize(gen));
    }
    ~Roller() {
        for (void* p : live) release(p);
    }
    // To the start of the step cycle.
    void Restart() { i = (i + STEPS - 1) / STEPS * STEPS; }
    void Advance(int64_t n) {
        const std::vector<Step>& s = *steps;
        for (int64_t k = 0; k < n; k++) {
            const Step& step = s[i++ & (STEPS - 1)];
            release(live[step.slot]);
            void* p = alloc(step.size);
            *(volatile char*)p = 1;
            live[step.slot] = p;
        }
    }
};

void* HeapAlloc(uint32_t size) { return mem_Alloc("bench", 1, size, 0, "bench"); }
void HeapFree(void* p) { mem_Free("bench", 2, p); }
void* SystemAlloc(uint32_t size) { return malloc(size); }
void SystemFree(void* p) { free(p); }

void BM_HeapRatio(benchmark::State& state) {
    mem_Init(MEM_GAME_POOL_SIZE, MEM_GAME_LARGE_REQUEST, MEM_GAME_FLAGS, nullptr);
    {
        int window = (int)state.range(0);
        Roller heap(window, HeapAlloc, HeapFree);
        Roller system(window, SystemAlloc, SystemFree);
        // Past the pool's first touch of fresh pages, and malloc's, to the steady state.
        heap.Advance(2 * STEPS);
        system.Advance(2 * STEPS);
        benchsupport::Interleave(state, {"heap", [&](int64_t n) { heap.Advance(n); }, [&] { heap.Restart(); }},
                                 {"malloc", [&](int64_t n) { system.Advance(n); }, [&] { system.Restart(); }},
                                 {.unit = "ns"});
    }
    mem_Shutdown();
}

}  // namespace

BENCHMARK(BM_HeapRatio)->Arg(256)->Arg(4096)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrackedHeap)->Arg(256)->Arg(4096);
BENCHMARK(BM_SystemMalloc)->Arg(256)->Arg(4096);
