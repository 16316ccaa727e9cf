// Exporting a map from the editor: a 256 x 256 map with 16,000 decorations
// and 500 units written through the game's map writer, beside writing the
// same number of bytes to a file in plain 64 KB writes, in the same run. The
// ratio of the two is the export's cost over the disk's. BM_ExportRatio times
// them side by side in interleaved rounds, the plain side writing the very
// bytes of the export to a temporary file, syncing it and renaming it over
// the target, as the export does: its `ratio` is export over plain writes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/editor_tables.h"
#include "bench/interleave.h"
#include "editor/export.h"
#include "editor/terr.h"
#include "game/play/bmssave.h"
#include "shared/core/binfile.h"
#include "shared/core/file.h"
#include "shared/data/objdef.h"
#include "tests/support/export_map.h"

namespace {

std::string Target(const char* name) { return std::string("/tmp/bench_export_") + std::to_string(getpid()) + name; }

bool Prepare(void) {
    static int ready = -1;
    if (ready >= 0) return ready == 1;
    char here[PATH_MAX];
    if (!getcwd(here, sizeof here) || !benchsupport::ReadEditorTables()) return (ready = 0);
    if (!terr_Init() || !terr_NewMap(testsupport::kExportMapSide, testsupport::kExportMapSide) ||
        !testsupport::FillExportMap())
        return (ready = 0);
    ready = chdir(here) == 0 ? 1 : 0;
    return ready == 1;
}

void BM_ExportMap(benchmark::State& state) {
    if (!Prepare()) {
        state.SkipWithError("no demo definitions");
        return;
    }
    const std::string path = Target(".bms");
    for (auto _ : state)
        if (!export_WriteBms(path.c_str())) state.SkipWithError("the export failed");
    struct stat st {};
    stat(path.c_str(), &st);
    state.SetBytesProcessed(state.iterations() * (int64_t)st.st_size);
    state.counters["file_bytes"] = (double)st.st_size;
    unlink(path.c_str());
}

void BM_PlainWritesOfTheSameBytes(benchmark::State& state) {
    if (!Prepare()) {
        state.SkipWithError("no demo definitions");
        return;
    }
    // As many bytes as the export writes.
    const std::string probe = Target("_probe.bms");
    export_WriteBms(probe.c_str());
    struct stat st {};
    stat(probe.c_str(), &st);
    unlink(probe.c_str());
    const std::string path = Target(".raw");
    std::vector<char> block(64 * 1024, 7);
    for (auto _ : state) {
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (off_t left = st.st_size; left > 0; left -= (off_t)block.size()) {
            size_t n = left < (off_t)block.size() ? (size_t)left : block.size();
            if (write(fd, block.data(), n) != (ssize_t)n) state.SkipWithError("write failed");
        }
        close(fd);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)st.st_size);
    unlink(path.c_str());
}

// The same bytes in 64 KB writes to a temporary name, synced and renamed over the target.
bool PlainWrite(const std::vector<char>& bytes, const std::string& temporary, const std::string& target) {
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    bool ok = true;
    for (size_t at = 0; at < bytes.size() && ok; at += 64 * 1024) {
        size_t n = std::min(bytes.size() - at, (size_t)64 * 1024);
        ok = write(fd, bytes.data() + at, n) == (ssize_t)n;
    }
    ok = fsync(fd) == 0 && ok;
    ok = close(fd) == 0 && ok;
    return ok && rename(temporary.c_str(), target.c_str()) == 0;
}

void BM_ExportRatio(benchmark::State& state) {
    if (!Prepare()) {
        state.SkipWithError("no demo definitions");
        return;
    }
    const std::string path = Target(".bms"), plain = Target("_plain.bms"), temporary = Target("_plain.tmp");
    if (!export_WriteBms(path.c_str())) {
        state.SkipWithError("the export failed");
        return;
    }
    std::vector<char> bytes;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        char buffer[65536];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
        fclose(f);
    }
    bool failed = false;
    benchsupport::Interleave(state,
                             {"export",
                              [&](int64_t n) {
                                  for (int64_t i = 0; i < n; i++) failed |= !export_WriteBms(path.c_str());
                              }},
                             {"plain",
                              [&](int64_t n) {
                                  for (int64_t i = 0; i < n; i++) failed |= !PlainWrite(bytes, temporary, plain);
                              }},
                             {.unit = "ms"});
    if (failed) state.SkipWithError("a write failed");
    state.counters["file_bytes"] = (double)bytes.size();
    unlink(path.c_str());
    unlink(plain.c_str());
}

}  // namespace

BENCHMARK(BM_ExportRatio)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWritesOfTheSameBytes)->Unit(benchmark::kMillisecond);
