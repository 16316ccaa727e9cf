// The game program's start as a player sees it: from the process start to
// the front end's first drawn frame (the main menu), with the start-up waits
// shortened (ORU_FAST_START) and the program under a private X server; and
// the same start headless (ORU_HEADLESS), which leaves out the display's own
// costs and shows the program's. Each iteration starts the program from the
// runnable folder the build laid out (or ORU_EXE with ORU_RUN_DIR, to set an
// older build beside this one), waits for the front end's "drawn" line and
// ends it. The headless start is run seven times and reported as the median
// and the fastest of them: single starts on a busy machine spread widely.
//
// The first mission start in a process: the headless program with the
// developer start of the demo skirmish map, timed from the request to load
// the mission to the mission's first simulation frame by the program's own
// start-up trace ("startup mission_first_frame"), seven starts reported as
// the median and the fastest; the load alone ("mission_loaded") and the
// processor time beside it.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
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

// The built program with a run folder laid out for it in game, under an X
// server when display is set; false (the benchmark skipped with the reason)
// when either is missing.
bool LayOutProgram(benchmark::State& state, testsupport::GameRun& game, bool display, std::string* program) {
    std::string runDir;
    *program = testsupport::FindGameProgram(&runDir);
    if (program->empty() || (display && !testsupport::EnsureDisplay("800x600x24"))) {
        state.SkipWithError("no built game program or no X server");
        return false;
    }
    std::string why;
    if (!game.LayOut(runDir, &why)) {
        state.SkipWithError(why.c_str());
        return false;
    }
    return true;
}

// Starts the program until the front end is drawn, once an iteration.
void RunStarts(benchmark::State& state, bool headless) {
    testsupport::GameRun game{"bench_frontend_start"};
    std::string program;
    if (!LayOutProgram(state, game, !headless, &program)) return;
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

// The wall and processor milliseconds of a "startup <step> <wall> ms cpu <cpu> ms"
// line in the trace; false when the step is not there.
bool StartupStep(const std::string& trace, const std::string& step, double* wall, double* cpu) {
    std::string key = "startup " + step + " ";
    size_t at = trace.find(key);
    return at != std::string::npos && sscanf(trace.c_str() + at + key.size(), "%lf ms cpu %lf ms", wall, cpu) == 2;
}

void BM_HeadlessFirstMissionStart(benchmark::State& state) {
    testsupport::GameRun game{"bench_mission_start"};
    std::string program;
    if (!LayOutProgram(state, game, false, &program)) return;
    testsupport::ChildOptions options = game.Options();
    options.setEnv.push_back({"ORU_HEADLESS", "1"});
    options.setEnv.push_back({"ORU_TRACE_STARTUP", "1"});
    options.setEnv.push_back({"ORU_DEV_START_MAP", "Twin Fords.bms"});
    double loadedMs = 0, loadedCpuMs = 0, frameCpuMs = 0;
    for (auto _ : state) {
        testsupport::Child child;
        if (!child.Start(program, {}, options) ||
            !child.WaitForErrors("startup mission_first_frame ", std::chrono::seconds(60))) {
            state.SkipWithError("the mission's first frame did not come");
            return;
        }
        // The whole line, up to its end.
        std::string trace = child.Errors();
        for (int wait = 0;
             wait < 500 && trace.find('\n', trace.find("startup mission_first_frame ")) == std::string::npos; wait++) {
            usleep(10 * 1000);
            trace = child.Errors();
        }
        double loaded = 0, loadedCpu = 0, frame = 0, frameCpu = 0;
        bool read = StartupStep(trace, "mission_loaded", &loaded, &loadedCpu) &&
                    StartupStep(trace, "mission_first_frame", &frame, &frameCpu);
        child.Signal(SIGTERM);
        child.Wait(std::chrono::seconds(30));
        if (!read) {
            state.SkipWithError("the mission start's trace lines were not read");
            return;
        }
        state.SetIterationTime(frame / 1000.0);
        loadedMs += loaded;
        loadedCpuMs += loadedCpu;
        frameCpuMs += frameCpu;
    }
    double n = (double)state.iterations();
    state.counters["loaded_ms"] = benchmark::Counter(loadedMs / n);
    state.counters["loaded_cpu_ms"] = benchmark::Counter(loadedCpuMs / n);
    state.counters["first_frame_cpu_ms"] = benchmark::Counter(frameCpuMs / n);
}

// Single starts on a busy machine spread widely: seven, reported as the
// median (with the mean and spread) and the fastest.
void SevenStarts(benchmark::internal::Benchmark* b) {
    b->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(7)
        ->ReportAggregatesOnly(true)
        ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

BENCHMARK(BM_StartToMainMenuDrawn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_HeadlessStartToMainMenuDrawn)->Apply(SevenStarts);
BENCHMARK(BM_HeadlessFirstMissionStart)->Apply(SevenStarts);

}  // namespace
