// One simulation frame of the demo skirmish at its busiest: both bases
// produce and harvest while the Kests and fighters battle in the ford. The
// command file is played up to that stretch outside the timing; the timed
// frames run through it, and when it is over the mission starts again and
// is played up to it anew (outside the timing).
#include <benchmark/benchmark.h>

#include "bench/skirmish_run.h"
#include "game/sim/dcbs.h"
#include "shared/data/objdef.h"

namespace {

void BM_FrameOfTheSkirmish(benchmark::State& state) {
    benchskirmish::Skirmish& s = benchskirmish::Get();
    if (!s.ready) {
        state.SkipWithError("the demo map or its skirmish command file did not start");
        return;
    }
    int64_t objects = 0, fighting = 0, projectiles = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (gameframe_Get() >= benchskirmish::kBusyTo && !benchskirmish::Restart(s)) {
            state.SkipWithError("the mission did not start again");
            break;
        }
        benchskirmish::Feed(s, gameframe_Get() + 1);
        state.ResumeTiming();
        gameframe_Run();
        state.PauseTiming();
        dcbs_ForEach(OBJDEF_TYPE_OBJECT, [&](DCB* u) {
            if (u->flags & DCBF_DYING) return;
            objects++;
            fighting += u->extra->interactionTarget != nullptr;
        });
        dcbs_ForEach(OBJDEF_TYPE_PROJECTILE, [&](DCB*) { projectiles++; });
        state.ResumeTiming();
    }
    double n = (double)state.iterations();
    state.counters["units"] = (double)objects / n;
    state.counters["with_target"] = (double)fighting / n;
    state.counters["projectiles"] = (double)projectiles / n;
}
BENCHMARK(BM_FrameOfTheSkirmish)->Unit(benchmark::kMicrosecond);

}  // namespace
