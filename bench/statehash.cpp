// A frame as simrun runs it, with and without the full-state hash
// (--state-hash), over the demo skirmish's busy stretch: both bases produce
// and harvest while the Kests and fighters battle in the ford. The command
// file is played up to that stretch outside the timing; when the stretch is
// over the mission starts again (outside the timing). frames_per_second is
// simrun's rate; the hash alone is timed too.
#include <benchmark/benchmark.h>

#include "bench/skirmish_run.h"
#include "game/play/gamestate.h"
#include "game/sim/statehash.h"

namespace {

// One frame and what simrun prints for it: the checksum, and the hash when asked.
void Frames(benchmark::State& state, bool hash, bool run) {
    benchskirmish::Skirmish& r = benchskirmish::Get();
    if (!r.ready) {
        state.SkipWithError("the demo map or its skirmish command file did not start");
        return;
    }
    uint64_t sink = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (gameframe_Get() >= benchskirmish::kBusyTo && !benchskirmish::Restart(r)) {
            state.SkipWithError("the mission did not start again");
            break;
        }
        benchskirmish::Feed(r, gameframe_Get() + 1);
        state.ResumeTiming();
        if (run) {
            gameframe_Run();
            sink += gamestate_GetChecksum();
        }
        if (hash) sink += statehash_Compute();
        if (!run) {
            state.PauseTiming();
            gameframe_Run();
            state.ResumeTiming();
        }
    }
    benchmark::DoNotOptimize(sink);
    state.counters["frames_per_second"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}

void BM_SimrunFrame(benchmark::State& state) { Frames(state, false, true); }
void BM_SimrunFrameWithStateHash(benchmark::State& state) { Frames(state, true, true); }
void BM_StateHashAlone(benchmark::State& state) { Frames(state, true, false); }
BENCHMARK(BM_SimrunFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SimrunFrameWithStateHash)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StateHashAlone)->Unit(benchmark::kMicrosecond);

}  // namespace
