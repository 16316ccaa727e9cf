// The particle pool's frame on the null device: 1,500 particles of mixed
// kinds (billboards, turned billboards, flat, upright and stretched quads
// under the built-in effects' shapes) updated and drawn into the primitive
// batcher, then flushed. Beside it, a plain loop that writes the same quads
// (four corners of position, colour and coordinates each) into an array:
// the yardstick the particle frame is held against.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "shared/core/file.h"
#include "shared/core/registry.h"
#include "shared/render/d3d.h"
#include "shared/render/d3dstate.h"
#include "shared/render/font.h"
#include "shared/render/fontmgr.h"
#include "shared/render/materiallist.h"
#include "shared/render/primitive.h"
#include "shared/render/texturemgr.h"
#include "shared/world/pdef.h"
#include "shared/world/phandler.h"
#include "tests/support/child_process.h"
#include "tests/support/quiet_errors.h"
#include "tests/support/temp_folder.h"

namespace {

int32_t ticks = 0;
int32_t Ticks(void) { return ticks; }

const uint32_t kKinds[] = {0, 0, PARTICLE_FLAT, PARTICLE_UPRIGHT, PARTICLE_STRETCHED};

bool Start(void) {
    static int started = -1;
    if (started >= 0) return started == 1;
    started = 0;
    static testsupport::TempFolder config{"oru_bench_particles"};
    testsupport::QuietErrors("bench");
    setenv("XDG_CONFIG_HOME", config.String().c_str(), 1);
    setenv("ORU_HEADLESS", "1", 1);
    std::string run = (testsupport::BuildFolder() / "run").string();
    if (chdir(run.c_str()) != 0) return false;
    file_Init(nullptr);
    registry_SetNames("Tolan Games", "Particle Bench", "1");
    if (d3d_Init(nullptr, 0, 0, 0, 0) != 1) return false;
    if (texturemgr_Init(nullptr) != 1 || materiallist_Init(d3d_GetData()->device) != 1 || primitive_Init(nullptr) != 1)
        return false;
    font_CreateBaseMaterial();
    fontmgr_Init(0);
    if (!pdef_Init()) return false;
    d3d_SetViewTransform(nullptr);
    phandler_Init();
    phandler_SetTimeSource(Ticks);
    float camera[3] = {0, 0, 500};
    ticks = 2;
    phandler_Update(camera);
    // Mixed effects and kinds, in an order that mixes their materials.
    for (int i = 0; i < PHANDLER_MAX_PARTICLES - 1; i++) {
        ParticleDef* def = pdef_FindDefinition(pdef_BuiltInScripts[i % PDEF_BUILTIN_SCRIPTS]);
        Particle p;
        phandler_InitParticle(&p);
        p.definition = def;
        p.subEffect = 0;
        p.material = def->subEffects[0].shapeMaterial;
        p.lifetime = 1000000000;
        p.flags = kKinds[i % 5];
        p.rotation = (i % 3) ? 0.0f : 0.3f * (float)(i % 7);
        p.position[0] = (float)(i % 40) * 10.0f;
        p.position[1] = (float)(i / 40) * 10.0f;
        p.attach[0] = p.position[0] + 30.0f;
        p.attach[1] = p.position[1];
        p.velocity[2] = 1.0f;
        phandler_AddParticle(&p);
    }
    ticks += 2;
    phandler_Update(camera);
    started = phandler_GetDrawCount() == PHANDLER_MAX_PARTICLES - 1 ? 1 : 0;
    return started == 1;
}

void BM_ParticleFrame(benchmark::State& state) {
    if (!Start()) {
        state.SkipWithError("the run folder, the null device or the particle material is missing");
        return;
    }
    float camera[3] = {0, 0, 500};
    for (auto _ : state) {
        ticks += 2;
        phandler_Update(camera);
        benchmark::DoNotOptimize(phandler_Render());
        primitive_Flush();
    }
    state.SetItemsProcessed(state.iterations() * phandler_GetDrawCount());
}
BENCHMARK(BM_ParticleFrame)->Unit(benchmark::kMicrosecond);

// The same quads written by a plain loop: corners of camera-facing squares
// with their colour and coordinates, into an array of 24-byte vertices.
void BM_PlainQuads(benchmark::State& state) {
    const int count = PHANDLER_MAX_PARTICLES - 1;
    std::vector<float> centres((size_t)count * 3);
    for (int i = 0; i < count; i++) {
        centres[(size_t)i * 3] = (float)(i % 40) * 10.0f;
        centres[(size_t)i * 3 + 1] = (float)(i / 40) * 10.0f;
    }
    std::vector<uint8_t> out((size_t)count * 4 * 24);
    const float right[3] = {1, 0, 0}, up[3] = {0, 1, 0};
    const float u[4] = {1, 1, 0, 0}, v[4] = {0, 1, 0, 1};
    float age = 0.0f;
    for (auto _ : state) {
        age += 0.04f;
        uint8_t* w = out.data();
        for (int i = 0; i < count; i++) {
            float* c = &centres[(size_t)i * 3];
            c[2] += 0.04f;
            float s = 1.0f + 0.001f * age;
            uint32_t colour = 0xFF000000u | (uint32_t)(i * 0x010203);
            const float sr[4] = {-1, 1, -1, 1}, su[4] = {1, 1, -1, -1};
            for (int k = 0; k < 4; k++) {
                float vertex[6];
                for (int a = 0; a < 3; a++) vertex[a] = c[a] + s * (sr[k] * right[a] + su[k] * up[a]);
                memcpy(&vertex[3], &colour, 4);
                vertex[4] = u[k];
                vertex[5] = v[k];
                memcpy(w, vertex, 24);
                w += 24;
            }
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_PlainQuads)->Unit(benchmark::kMicrosecond);

}  // namespace
