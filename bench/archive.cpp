// Reading every entry of a packed archive through the archive layer, beside
// plain zlib `uncompress` of the same compressed entries held in memory.
#include <benchmark/benchmark.h>

#include <zlib.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/interleave.h"
#include "shared/core/error.h"
#include "shared/core/file.h"
#include "shared/core/tolangd.h"
#include "tests/support/child_process.h"
#include "tests/support/quiet_errors.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr int kEntries = 16;
constexpr size_t kSizes[] = {64u << 10, 256u << 10, 1u << 20};

// Table-like text: compresses about as well as the game's data does.
std::string Content(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s;
    while (s.size() < n)
        s += "unit" + std::to_string(gen() % 997) + "\t" + std::to_string(gen() % 4000) + "\t" +
             std::to_string((gen() % 1000) / 7.0) + "\tmodels\\m" + std::to_string(gen() % 60) + ".raw\r\n";
    s.resize(n);
    return s;
}

struct Entries {
    size_t size;
    std::vector<std::string> paths;
    std::vector<std::string> packed;  // each entry compressed as the packer does
};

std::vector<Entries> sets;
std::string missing;  // why the archives could not be made; empty when they were

// Packs one archive per entry size with tlmpack into a fresh data folder,
// makes it the current folder and starts the archive layer there. False,
// with `missing` saying why, when that cannot be done.
bool Setup() {
    if (!sets.empty()) return true;
    if (!missing.empty()) return false;
    static testsupport::TempFolder folder("oru_bench_archive");  // removed when the program ends
    std::string root = folder.String();
    std::string tool = (testsupport::BuildFolder() / "tools/tlmpack/tlmpack").string();
    if (!std::filesystem::exists(tool)) {
        missing = "no archive packer at " + tool + " (build the target tlmpack)";
        return false;
    }
    std::filesystem::create_directories(root + "/tlm");
    for (size_t size : kSizes) {
        Entries e{size, {}, {}};
        std::string name = "bench" + std::to_string(size / 1024);
        std::string src = root + "/src/" + name;
        std::filesystem::create_directories(src + "/" + name);
        for (int i = 0; i < kEntries; i++) {
            std::string bytes = Content(size, (unsigned)(i * 7919 + size));
            FILE* out = fopen((src + "/" + name + "/e" + std::to_string(i) + ".tab").c_str(), "wb");
            fwrite(bytes.data(), 1, bytes.size(), out);
            fclose(out);
            uLongf n = compressBound(bytes.size());
            std::string packed(n, 0);
            compress2((Bytef*)packed.data(), &n, (const Bytef*)bytes.data(), bytes.size(), Z_BEST_COMPRESSION);
            packed.resize(n);
            e.paths.push_back(name + "\\e" + std::to_string(i) + ".tab");
            e.packed.push_back(packed);
        }
        if (testsupport::RunProgram(tool, {"pack", root + "/tlm/" + name + ".tlm", src}).exitCode != 0) {
            missing = tool + " could not pack " + src;
            return false;
        }
        sets.push_back(e);
    }
    if (!folder.Enter()) {
        sets.clear();
        missing = "cannot enter " + root;
        return false;
    }
    testsupport::QuietErrors("bench");
    file_Init(nullptr);
    TolanGD_Init();
    return true;
}

// The entries of one size, or null after skipping the benchmark with the reason.
const Entries* Set(benchmark::State& state, size_t size) {
    if (Setup())
        for (const Entries& e : sets)
            if (e.size == size) return &e;
    state.SkipWithError(missing.empty() ? "no archive of that size" : missing.c_str());
    return nullptr;
}

// Every entry through the archive layer, and every packed entry through zlib;
// false when one fails.
bool ReadThroughArchive(const Entries& e, std::vector<char>& buffer) {
    static FileSlot slot;
    for (const std::string& path : e.paths) {
        if (!TolanGD_Lookup(path.c_str(), &slot) || TolanGD_Read(&slot, buffer.data(), (int)e.size) != (int)e.size)
            return false;
        benchmark::ClobberMemory();
    }
    return true;
}

bool UncompressWithZlib(const Entries& e, std::vector<char>& buffer) {
    for (const std::string& packed : e.packed) {
        uLongf n = e.size;
        if (uncompress((Bytef*)buffer.data(), &n, (const Bytef*)packed.data(), packed.size()) != Z_OK) return false;
        benchmark::ClobberMemory();
    }
    return true;
}

void BM_ArchiveLayerRead(benchmark::State& state) {
    const Entries* set = Set(state, (size_t)state.range(0));
    if (!set) return;
    std::vector<char> buffer(set->size);
    for (auto _ : state)
        if (!ReadThroughArchive(*set, buffer)) {
            state.SkipWithError("archive read failed");
            return;
        }
    state.SetBytesProcessed((int64_t)state.iterations() * kEntries * (int64_t)set->size);
}
BENCHMARK(BM_ArchiveLayerRead)->Arg(64 << 10)->Arg(256 << 10)->Arg(1 << 20);

void BM_ZlibUncompress(benchmark::State& state) {
    const Entries* set = Set(state, (size_t)state.range(0));
    if (!set) return;
    std::vector<char> buffer(set->size);
    for (auto _ : state)
        if (!UncompressWithZlib(*set, buffer)) {
            state.SkipWithError("uncompress failed");
            return;
        }
    state.SetBytesProcessed((int64_t)state.iterations() * kEntries * (int64_t)set->size);
}
BENCHMARK(BM_ZlibUncompress)->Arg(64 << 10)->Arg(256 << 10)->Arg(1 << 20);

// The two side by side in interleaved rounds: `ratio` is the archive layer's
// time over zlib's for every entry of one size.
void BM_ArchiveRatio(benchmark::State& state) {
    const Entries* set = Set(state, (size_t)state.range(0));
    if (!set) return;
    std::vector<char> buffer(set->size);
    bool failed = false;
    benchsupport::Interleave(state,
                             {"archive",
                              [&](int64_t n) {
                                  for (int64_t i = 0; i < n; i++) failed |= !ReadThroughArchive(*set, buffer);
                              }},
                             {"zlib", [&](int64_t n) {
                                  for (int64_t i = 0; i < n; i++) failed |= !UncompressWithZlib(*set, buffer);
                              }});
    if (failed) state.SkipWithError("a read failed");
}
BENCHMARK(BM_ArchiveRatio)->Arg(64 << 10)->Arg(256 << 10)->Arg(1 << 20)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
