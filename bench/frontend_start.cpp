// The game program's start as a player sees it: from the process start to
// the front end's first drawn frame (the main menu), with the start-up waits
// shortened (ORU_FAST_START) and the program under a private X server. Each
// iteration starts the program from the runnable folder the build laid out,
// waits for the front end's "drawn" line and ends it.
#include <benchmark/benchmark.h>
#include <signal.h>

#include <chrono>
#include <string>

#include "support/child_process.h"
#include "support/game_run.h"
#include "support/xvfb.h"

namespace {

void BM_StartToMainMenuDrawn(benchmark::State& state) {
    std::string runDir;
    std::string program = testsupport::FindGameProgram(&runDir);
    if (program.empty() || !testsupport::EnsureDisplay("800x600x24")) {
        state.SkipWithError("no built game program or no X server");
        return;
    }
    testsupport::GameRun game{"bench_frontend_start"};
    std::string why;
    if (!game.LayOut(runDir, &why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    testsupport::ChildOptions options = game.Options();
    options.unsetEnv = {"ORU_HEADLESS", "SDL_VIDEODRIVER"};
    options.setEnv.push_back({"ORU_DIALOG_DEFAULTS", "1"});
    for (auto _ : state) {
        testsupport::Child child;
        auto start = std::chrono::steady_clock::now();
        if (!child.Start(program, {}, options) || !child.WaitForErrors("front end drawn\n", std::chrono::seconds(60))) {
            state.SkipWithError("the front end was not drawn");
            return;
        }
        auto drawn = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(drawn - start).count());
        child.Signal(SIGTERM);
        child.Wait(std::chrono::seconds(30));
    }
}
BENCHMARK(BM_StartToMainMenuDrawn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
