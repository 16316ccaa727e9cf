// The editor's idle loop pass with no message waiting, beside a plain
// PeekMessage in the same run: what the loop adds to the call it is built
// around when the editor waits for its next frame. The editor runs headless
// in this process, its settings in a folder of its own.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "editor/program/mainedit.h"
#include "tests/support/temp_folder.h"

namespace {

void Start() {
    static testsupport::TempFolder folder("oru_bench_editorloop");
    static bool started = false;
    if (started) return;
    started = true;
    setenv("ORU_HEADLESS", "1", 1);
    setenv("XDG_CONFIG_HOME", folder.String().c_str(), 1);
    // A data folder of its own: the editor writes its log, profiles and autosave there.
    std::filesystem::create_directories(folder / "data");
    std::filesystem::copy_file(ORU_SOURCE_DIR "/data/globaltext.txt", folder / "data/globaltext.txt");
    setenv("ORU_DATA", (folder / "data").c_str(), 1);
    if (!mainedit_Init(nullptr, "")) abort();
    // Nothing waits: the start-up's own messages are handled first.
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
}

void BM_PlainPeekMessage(benchmark::State& state) {
    Start();
    MSG msg;
    for (auto _ : state) benchmark::DoNotOptimize(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
}
BENCHMARK(BM_PlainPeekMessage);

void BM_IdleLoopPass(benchmark::State& state) {
    Start();
    MainEditClock clock{};
    mainedit_ClockStartNow(&clock);
    clock.next += (uint64_t)1 << 62;  // no frame falls due while measuring
    clock.inputPending = 0;
    MSG msg;
    for (auto _ : state) {
        int pass = mainedit_LoopPass(&clock, &msg);
        if (pass != MAINEDIT_PASS_IDLE) state.SkipWithError("a message or a frame came");
        benchmark::DoNotOptimize(pass);
    }
}
BENCHMARK(BM_IdleLoopPass);

}  // namespace
