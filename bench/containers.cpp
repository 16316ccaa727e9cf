// Warm containers: once their pools hold enough nodes and pages, insert,
// remove and lookup run without allocating.
#include <benchmark/benchmark.h>
#include <random>
#include <vector>
#include "shared/core/btree.h"
#include "shared/core/dwlist.h"
#include "shared/core/pqueue.h"

// The fixed seed gives the same keys in the same order on every call, so runs of one size compare.
// Duplicates are not filtered out.
static std::vector<uint32_t> RandomKeys(size_t n) {
    std::mt19937 gen(42);
    std::vector<uint32_t> keys(n);
    for (auto& k : keys) k = gen();
    return keys;
}

static void BM_BTreeInsertRemoveWarm(benchmark::State& state) {
    size_t n = (size_t)state.range(0);
    std::vector<uint32_t> keys = RandomKeys(n);
    BTree* tree = btree_Create(16, 256, 8, nullptr);
    // Filling the tree before the timed loop lets its pools grow outside the measurement.
    for (uint32_t k : keys) btree_Insert(tree, k);
    for (auto _ : state) {
        // Each pass takes out every key and puts it back, so the next pass starts from a full tree
        // again.
        for (uint32_t k : keys) btree_Remove(tree, k);
        for (uint32_t k : keys) benchmark::DoNotOptimize(btree_Insert(tree, k));
    }
    // One remove and one insert per key: 1000 keys count as 2000 items a pass.
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)n * 2);
    btree_Destroy(tree);
}
BENCHMARK(BM_BTreeInsertRemoveWarm)->Arg(1000)->Arg(100000);

static void BM_BTreeFind(benchmark::State& state) {
    size_t n = (size_t)state.range(0);
    std::vector<uint32_t> keys = RandomKeys(n);
    BTree* tree = btree_Create(16, 256, 8, nullptr);
    for (uint32_t k : keys) btree_Insert(tree, k);
    // Only keys that were inserted are looked up, so misses are not measured.
    for (auto _ : state)
        for (uint32_t k : keys) benchmark::DoNotOptimize(btree_Find(tree, k));
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)n);
    btree_Destroy(tree);
}
BENCHMARK(BM_BTreeFind)->Arg(1000)->Arg(100000);

static void BM_DWListAddGetWarm(benchmark::State& state) {
    DWList* list = dwlist_Create(64, nullptr);
    const uint32_t n = 10000;
    // The numbers themselves are stored as pointer values and must not be dereferenced; the first
    // is null.
    for (uint32_t i = 0; i < n; i++) dwlist_Add(list, (void*)(uintptr_t)i);
    for (auto _ : state) {
        while (list->count) dwlist_RemoveAt(list, list->count - 1);
        for (uint32_t i = 0; i < n; i++) dwlist_Add(list, (void*)(uintptr_t)i);
        uintptr_t sum = 0;
        for (uint32_t i = 0; i < n; i++) sum += (uintptr_t)dwlist_GetAt(list, i);
        benchmark::DoNotOptimize(sum);
    }
    // Each element is removed, added and read once, so a pass counts 30,000 items.
    state.SetItemsProcessed((int64_t)state.iterations() * n * 3);
    dwlist_Destroy(list);
}
BENCHMARK(BM_DWListAddGetWarm);

// Items must point to floats, as the addresses pushed below do.
static float Priority(void* item) { return *(float*)item; }

static void BM_PQueuePushPop(benchmark::State& state) {
    const int n = 4096;
    std::mt19937 gen(1);
    std::vector<float> values(n);
    for (auto& v : values) v = (float)(gen() % 100000);
    std::vector<void*> slots(n + 1);
    PQueue q;
    for (auto _ : state) {
        pqueue_Init(&q, slots.data(), n + 1, Priority);
        // The queue holds addresses into `values`, which must not be resized while they are
        // queued.
        for (auto& v : values) pqueue_Push(&q, &v);
        // A null result ends the draining; no pushed address is null, so none stops it early.
        while (pqueue_Pop(&q)) {}
    }
    state.SetItemsProcessed((int64_t)state.iterations() * n * 2);
}
BENCHMARK(BM_PQueuePushPop);
