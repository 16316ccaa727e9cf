// The demo set as modelc makes it (tables read, models and animations
// built and written, each replaced whole) beside plain writes of the same
// bytes to the same paths, in one run: the ratio of the two is the tool's
// cost over the disk's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/modelc/demo.h"
#include "tools/modelc/tree.h"

namespace {

namespace fs = std::filesystem;

std::string Folder(const char* name) {
    fs::path p = fs::temp_directory_path() / (std::string("oru_bench_modelc_") + name);
    fs::create_directories(p / "models");
    fs::create_directories(p / "animations");
    return p.string();
}

void BM_ModelcDemo(benchmark::State& state) {
    std::string dir = Folder("demo");
    std::string tables = std::string(ORU_SOURCE_DIR) + "/data";
    for (auto _ : state) {
        std::vector<modelc::DemoFile> files;
        std::string why;
        if (!modelc::DemoSet(dir, tables, &files, &why)) {
            state.SkipWithError(why.c_str());
            break;
        }
        for (const modelc::DemoFile& f : files)
            if (!modelc::WriteWhole(dir + "/" + f.path, f.bytes, &why)) state.SkipWithError(why.c_str());
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_ModelcDemo)->Unit(benchmark::kMillisecond);

void BM_PlainWritesOfTheSameBytes(benchmark::State& state) {
    std::string dir = Folder("plain");
    std::vector<modelc::DemoFile> files;
    std::string why;
    if (!modelc::DemoSet(dir, std::string(ORU_SOURCE_DIR) + "/data", &files, &why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    for (auto _ : state) {
        for (const modelc::DemoFile& f : files) {
            FILE* out = fopen((dir + "/" + f.path).c_str(), "wb");
            if (!out) {
                state.SkipWithError("cannot write");
                break;
            }
            fwrite(f.bytes.data(), 1, f.bytes.size(), out);
            fclose(out);
        }
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_PlainWritesOfTheSameBytes)->Unit(benchmark::kMillisecond);

}  // namespace
