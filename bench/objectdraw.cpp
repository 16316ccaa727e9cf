// The demo skirmish's frame drawn by the game program on Mesa's software
// OpenGL under a private X server (skipped without one), at simulation frame
// 3,410 of the skirmish command file: its busiest. simrun listed the units
// and buildings every 50 frames of the whole file (the file's seed 7, type 2
// as the developer start plays it), then every 10 about the top: from 2,950
// to 3,500 the most stand (20 alive of 22 listed, against 18 to 20 before
// and fewer after), and at 3,410 the attack on the second base takes hit
// points fastest. The game's own seed comes from the clock, so its fights
// may differ in detail; the armies and bases the commands build do not. With
// the whole map in view from above, as the mission-view picture check has
// it, the program draws the world 200 more times with the simulation
// standing still (ORU_DEV_REDRAW), once as it is and once with the object
// pass hidden, in the same run of this benchmark, and reports the frames per
// second of each and the objects listed. The start and the simulation frames
// before are not timed.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "support/child_process.h"
#include "support/game_run.h"
#include "support/xvfb.h"

namespace {

constexpr int kFrame = 3410;
constexpr int kFrames = 200;

// "redraw <frame> frames=<n> seconds=<s> fps=<f> objects=<listed>"
bool ReadRedraw(const std::string& errors, double* seconds, int* objects) {
    // The frame drawn first at or after kFrame: the loop may run two
    // simulation frames between drawn ones.
    size_t at = errors.find("\nredraw ");
    if (at != std::string::npos) at++;
    if (at == std::string::npos) return false;
    std::string line = errors.substr(at, errors.find('\n', at) - at);
    size_t s = line.find(" seconds="), o = line.find(" objects=");
    if (s == std::string::npos || o == std::string::npos) return false;
    *seconds = strtod(line.c_str() + s + 9, nullptr);
    *objects = atoi(line.c_str() + o + 9);
    return *seconds > 0.0;
}

void Frames(benchmark::State& state, bool objects) {
    std::string runDir;
    std::string program = testsupport::FindGameProgram(&runDir);
    if (program.empty() || access("/usr/bin/Xvfb", X_OK) != 0 || !testsupport::EnsureDisplay("1024x768x24")) {
        state.SkipWithError("no built game program or no X server");
        return;
    }
    for (auto _ : state) {
        testsupport::GameRun game{objects ? "bench_objectdraw" : "bench_objectdraw_hidden"};
        std::string why;
        if (!game.LayOut(runDir, &why)) {
            state.SkipWithError(why.c_str());
            return;
        }
        testsupport::ChildOptions options = game.Options();
        options.unsetEnv = {"ORU_HEADLESS", "SDL_VIDEODRIVER"};
        options.folder = game.Data();
        std::vector<std::pair<std::string, std::string>> settings = {
            {"ORU_DIALOG_DEFAULTS", "1"},
            {"ORU_DEV_START_MAP", "Twin Fords.bms"},
            {"ORU_DEV_COMMANDS", runDir + "/commands/Twin Fords skirmish.txt"},
            {"ORU_DEV_CAMERA", "64,64,160,90"},
            {"ORU_DEV_REDRAW", std::to_string(kFrame) + "," + std::to_string(kFrames)},
            {"ORU_DEV_QUIT_FRAME", std::to_string(kFrame + 1)}};
        if (!objects) settings.emplace_back("ORU_DEV_HIDE", "objects");
        options.setEnv.insert(options.setEnv.end(), settings.begin(), settings.end());
        testsupport::ChildResult run = testsupport::RunProgram(program, {}, options, std::chrono::seconds(400));
        double seconds = 0.0;
        int listed = 0;
        if (!ReadRedraw(run.err, &seconds, &listed)) {
            std::string tail = run.err.size() > 600 ? run.err.substr(run.err.size() - 600) : run.err;
            std::string why = "the program drew no redraw line (exit " + std::to_string(run.exitCode) + ", signal " +
                              std::to_string(run.signal) + "): " + tail;
            state.SkipWithError(why.c_str());
            return;
        }
        state.SetIterationTime(seconds / kFrames);
        state.counters["fps"] = benchmark::Counter((double)kFrames / seconds);
        state.counters["objects"] = benchmark::Counter((double)listed);
    }
}

void BM_SkirmishFrameOnMesa(benchmark::State& state) { Frames(state, true); }
void BM_SkirmishFrameOnMesaObjectsHidden(benchmark::State& state) { Frames(state, false); }
BENCHMARK(BM_SkirmishFrameOnMesa)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SkirmishFrameOnMesaObjectsHidden)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
