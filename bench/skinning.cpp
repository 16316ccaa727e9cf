// Skinning 120 instances of a 1,500-vertex two-bone mesh, a frame's worth of
// troops, on each path in the same run: plain, SSE, and SSE split over two
// workers. The counters give each path's vertices a second; the aims are SSE
// at twice the plain path and two workers at 1.6 times SSE alone on a
// machine with two free cores.
//
// The last case is the yardstick for the two workers: two threads that each
// skin half the instances on the SSE path and meet once a frame, with no
// handing over of meshes at all. It shows what two threads can give on the
// machine at the time of the run; on a busy machine, where the process gets
// about one processor's worth, it comes out near SSE alone and no handing
// over can beat it. Its time is a whole frame's, as for the other cases (the
// benchmark library's own threads would report half of it: it divides the
// threads' time by the iterations of both).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/granny/granny.h"
#include "shared/core/threadpool.h"
#include "shared/world/modelmgr.h"

namespace {

constexpr int kInstances = 120;
constexpr int kVertices = 1500;

struct Scene {
    ModelData data = {};
    ModelDataMesh mesh = {};
    std::vector<ModelVertex> vertices;
    std::vector<TmModel> models;
    float* out = nullptr;
    ThreadPool* pool = nullptr;

    Scene() : vertices(kVertices), models(kInstances) {
        for (int i = 0; i < kVertices; i++) {
            ModelVertex& v = vertices[i];
            float a = 0.01f * static_cast<float>(i);
            v.position[0] = cosf(a);
            v.position[1] = sinf(a);
            v.position[2] = 0.001f * static_cast<float>(i);
            v.normal[0] = cosf(a);
            v.normal[1] = sinf(a);
            v.boneWeights[0] = static_cast<uint8_t>(128 + i % 100);
            v.boneWeights[1] = static_cast<uint8_t>(255 - v.boneWeights[0]);
            v.boneIndices[1] = 1;
            v.diffuse0 = 0xFF808080u;
            v.uvTransformIndex = 0xFFFFFFFFu;
        }
        mesh.vertices = vertices.data();
        mesh.vertexCount = kVertices;
        for (int n = 0; n < kInstances; n++) {
            TmModel& m = models[n];
            m.data = &data;
            m.color = 0xFFFFFFFFu;
            m.worldPose = GrannyNewWorldPose(2);
            float* B = GrannyGetWorldPoseComposite4x4Array(m.worldPose);
            for (int b = 0; b < 2; b++) {
                GrannyMakeIdentity4x4(B + 16 * b);
                B[16 * b + 12] = static_cast<float>(n);
                B[16 * b + 13] = static_cast<float>(b);
                B[16 * b + 0] = cosf(0.1f * static_cast<float>(n + b));
                B[16 * b + 1] = sinf(0.1f * static_cast<float>(n + b));
                B[16 * b + 4] = -B[16 * b + 1];
                B[16 * b + 5] = B[16 * b + 0];
            }
        }
        out = static_cast<float*>(aligned_alloc(16, static_cast<size_t>(kInstances) * kVertices * 48));
        pool = threadpool_Create(2, MODELMGR_SKIN_JOB_SIZE);
    }
    ~Scene() {
        for (TmModel& m : models) GrannyFreeWorldPose(m.worldPose);
        free(out);
        if (pool) threadpool_Destroy(pool);
    }
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

void Skin(benchmark::State& state, ModelSkinFn fn, bool workers) {
    Scene& s = TheScene();
    modelmgr_SetSkinPool(workers ? s.pool : nullptr);
    for (auto _ : state) {
        for (int n = 0; n < kInstances; n++)
            fn(&s.mesh, &s.models[n], reinterpret_cast<uint8_t*>(s.out) + static_cast<size_t>(n) * kVertices * 48);
        benchmark::ClobberMemory();
    }
    modelmgr_SetSkinPool(nullptr);
    state.counters["vertices/s"] =
        benchmark::Counter(static_cast<double>(kInstances) * kVertices, benchmark::Counter::kIsIterationInvariantRate);
}

void SkinInstancesSSE(Scene& s, int first, int last) {
    for (int n = first; n < last; n++)
        modelmgr_SkinBlendedSSE(&s.mesh, &s.models[n],
                                reinterpret_cast<uint8_t*>(s.out) + static_cast<size_t>(n) * kVertices * 48);
}

void BM_SkinSSEHalvesOnTwoThreads(benchmark::State& state) {
    Scene& s = TheScene();
    // The helper skins the second half of each frame it is given.
    std::atomic<int64_t> given{0}, done{0};
    std::thread helper([&] {
        for (int64_t frame = 1;; frame++) {
            int64_t g;
            while ((g = given.load(std::memory_order_acquire)) >= 0 && g < frame) std::this_thread::yield();
            if (g < 0) return;
            SkinInstancesSSE(s, kInstances / 2, kInstances);
            done.store(frame, std::memory_order_release);
        }
    });
    int64_t frame = 0;
    for (auto _ : state) {
        given.store(++frame, std::memory_order_release);
        SkinInstancesSSE(s, 0, kInstances / 2);
        while (done.load(std::memory_order_acquire) < frame) std::this_thread::yield();
        benchmark::ClobberMemory();
    }
    given.store(-1, std::memory_order_release);
    helper.join();
    state.counters["vertices/s"] =
        benchmark::Counter(static_cast<double>(kInstances) * kVertices, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_SkinPlain(benchmark::State& state) { Skin(state, modelmgr_SkinBlended, false); }
void BM_SkinSSE(benchmark::State& state) { Skin(state, modelmgr_SkinBlendedSSE, false); }
void BM_SkinTwoWorkers(benchmark::State& state) { Skin(state, modelmgr_SkinBlendedThreaded, true); }

BENCHMARK(BM_SkinPlain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SkinSSE)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SkinTwoWorkers)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SkinSSEHalvesOnTwoThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
