// The object pass of a drawn frame on the demo skirmish's busy stretch (both
// bases producing and harvesting while the armies fight in the ford): the
// render list (fog, ordering, the 1,023 limit), the splat passes and every
// listed object's visual update and draw function, with the local team's fog
// and with the fog revealed (every object of the map listed, up to the
// limit), beside the same frame with the object pass hidden. The device is the null one and no view culls, so
// this measures the pass's own work on every object the list can hold, not
// the drawing of triangles. The simulation frames between are not timed.
#include <benchmark/benchmark.h>

#include "bench/skirmish_run.h"
#include "game/play/mission.h"
#include "game/sim/fow.h"
#include "game/view/dcbdraw.h"
#include "game/view/missiondraw.h"

namespace {

void Pass(benchmark::State& state, bool hidden, bool allSeen) {
    benchskirmish::Skirmish& r = benchskirmish::Get();
    if (!r.ready) {
        state.SkipWithError("the demo map or its skirmish command file did not start");
        return;
    }
    dcbdraw_Init();
    mission_SetRenderView(nullptr);
    mission_SetHidden("objects", hidden ? 1 : 0);
    int64_t listed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (gameframe_Get() >= benchskirmish::kBusyTo && !benchskirmish::Restart(r)) {
            state.SkipWithError("the mission did not start again");
            break;
        }
        benchskirmish::Feed(r, gameframe_Get() + 1);
        gameframe_Run();
        // The fog only decides what is shown: revealing it lists everything.
        if (allSeen) fow_UpdateAll(FOW_SEEN);
        state.ResumeTiming();
        mission_Render();
        listed += mission_GetData()->renderedObjectCount;
    }
    mission_SetHidden("objects", 0);
    dcbdraw_Shutdown();
    state.counters["passes_per_second"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
    state.counters["objects_listed"] = state.iterations() ? (double)listed / (double)state.iterations() : 0.0;
}

void BM_ObjectPass(benchmark::State& state) { Pass(state, false, false); }
void BM_ObjectPassFogRevealed(benchmark::State& state) { Pass(state, false, true); }
void BM_ObjectPassHidden(benchmark::State& state) { Pass(state, true, false); }
BENCHMARK(BM_ObjectPass)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_ObjectPassFogRevealed)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_ObjectPassHidden)->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace
