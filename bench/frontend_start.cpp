// The game program's start as a player sees it: from the process start to
// the front end's first drawn frame (the main menu), with the start-up waits
// shortened (ORU_FAST_START) and the program under a private X server; and
// the same start headless (ORU_HEADLESS), which leaves out the display's own
// costs and shows the program's. Each iteration starts the program from the
// runnable folder the build laid out (or ORU_EXE with ORU_RUN_DIR, to set an
// older build beside this one), waits for the front end's "drawn" line and
// ends it. The headless start is run seven times and reported as the median
// and the fastest of them: single starts on a busy machine spread widely.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/game_run.h"
#include "support/xvfb.h"

namespace {

// The child's processor time so far (user and system), in milliseconds: on a
// busy machine the wall clock counts other programs' time, this does not.
double ChildProcessorMs(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    size_t close = line.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // Fields 3 .. 13 precede utime and stime (14 and 15).
    for (int i = 3; i <= 13 && (fields >> field); i++) {}
    fields >> utime >> stime;
    return (double)(utime + stime) * 1000.0 / (double)sysconf(_SC_CLK_TCK);
}

// Starts the program until the front end is drawn, once an iteration.
void RunStarts(benchmark::State& state, bool headless) {
    std::string runDir;
    std::string program = testsupport::FindGameProgram(&runDir);
    if (program.empty() || (!headless && !testsupport::EnsureDisplay("800x600x24"))) {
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
    if (headless) {
        options.setEnv.push_back({"ORU_HEADLESS", "1"});
    } else {
        options.unsetEnv = {"ORU_HEADLESS", "SDL_VIDEODRIVER"};
        options.setEnv.push_back({"ORU_DIALOG_DEFAULTS", "1"});
    }
    double processorMs = 0;
    for (auto _ : state) {
        testsupport::Child child;
        auto start = std::chrono::steady_clock::now();
        if (!child.Start(program, {}, options) || !child.WaitForErrors("front end drawn\n", std::chrono::seconds(60))) {
            state.SkipWithError("the front end was not drawn");
            return;
        }
        auto drawn = std::chrono::steady_clock::now();
        processorMs += ChildProcessorMs(child.Pid());
        state.SetIterationTime(std::chrono::duration<double>(drawn - start).count());
        child.Signal(SIGTERM);
        child.Wait(std::chrono::seconds(30));
    }
    state.counters["program_cpu_ms"] = benchmark::Counter(processorMs / (double)state.iterations());
}
void BM_StartToMainMenuDrawn(benchmark::State& state) { RunStarts(state, false); }
void BM_HeadlessStartToMainMenuDrawn(benchmark::State& state) { RunStarts(state, true); }

BENCHMARK(BM_StartToMainMenuDrawn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_HeadlessStartToMainMenuDrawn)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });

}  // namespace
