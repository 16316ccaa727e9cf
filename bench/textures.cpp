// Loading the demo data set's pictures (the start-up pictures the build
// writes into run/textures) through the texture manager on the null back
// end, beside a plain read of the same files: what the conversion and the
// texture upload cost over the bytes themselves.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "shared/core/file.h"
#include "shared/core/registry.h"
#include "shared/render/d3d.h"
#include "shared/render/texturemgr.h"
#include "tests/support/child_process.h"
#include "tests/support/quiet_errors.h"
#include "tests/support/temp_folder.h"

namespace {

const char* const kPictures[] = {"KestsALL_800x600.tga", "KestsALL_1024x768.tga", "KestsALL_1280x1024.tga",
                                 "KestsALL_1600x1200.tga", "BlackLogoTest_8-12-03.tga"};

// The runnable folder the build laid out, as the current folder, with the
// device layer on the null back end and the texture manager started.
bool Setup() {
    static int done = 0;
    if (done) return done > 0;
    done = -1;
    testsupport::QuietErrors("bench");
    static testsupport::TempFolder config{"oru_bench_textures"};
    setenv("XDG_CONFIG_HOME", config.String().c_str(), 1);
    setenv("ORU_HEADLESS", "1", 1);
    std::string run = (testsupport::BuildFolder() / "run").string();
    if (chdir(run.c_str()) != 0) return false;
    file_Init(nullptr);
    registry_SetNames("Tolan Games", "Texture Bench", "1");
    if (d3d_Init(nullptr, 0, 0, 0, 0) != 1 || texturemgr_Init(nullptr) != 1) return false;
    done = 1;
    return true;
}

std::string PicturePath(const char* name) { return std::string("textures/interface/") + name; }

void BM_ReadPictureBytes(benchmark::State& state) {
    if (!Setup()) return state.SkipWithError("no runnable folder or no null device");
    std::vector<char> buffer;
    int64_t bytes = 0;
    for (auto _ : state) {
        for (const char* name : kPictures) {
            FILE* f = fopen(PicturePath(name).c_str(), "rb");
            if (!f) return state.SkipWithError("a picture is missing: build oru_demo_pictures");
            fseek(f, 0, SEEK_END);
            long size = ftell(f);
            fseek(f, 0, SEEK_SET);
            buffer.resize((size_t)size);
            size_t got = fread(buffer.data(), 1, buffer.size(), f);
            fclose(f);
            benchmark::DoNotOptimize(buffer.data());
            bytes += (int64_t)got;
        }
    }
    state.SetBytesProcessed(bytes);
}

void BM_LoadPicturesThroughTheTextureManager(benchmark::State& state) {
    if (!Setup()) return state.SkipWithError("no runnable folder or no null device");
    int64_t bytes = 0;
    for (auto _ : state) {
        for (const char* name : kPictures) {
            std::string path = std::string("interface\\") + name;
            TmTexture* t = texturemgr_GetTexture(path.c_str(), nullptr, 0, TMTEXTURE_32BIT);
            if (!t) return state.SkipWithError("a picture did not load: build oru_demo_pictures");
            bytes += 18 + 26 + (int64_t)t->width * t->height * 4;
            tmtexture_Release(t);
            texturemgr_RemoveTexture(t);  // the next round loads it again
        }
    }
    state.SetBytesProcessed(bytes);
}

}  // namespace

BENCHMARK(BM_ReadPictureBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPicturesThroughTheTextureManager)->Unit(benchmark::kMillisecond);
