// The mission view's frame on Mesa's software OpenGL, drawn by the game
// program in a 1280 x 1024 window under a private X server (skipped without
// one): "Twin Fords" through the mission camera, "Four Winds" whole from
// above, and 250 fighters of "Four Winds fight" (mapmaker --fight 250) seen
// close, that fight also with 0, 50 and 1,000 fighters for the growth with
// what is drawn. At simulation frame 300 the program draws the world 20
// more times with the simulation standing still (ORU_DEV_REDRAW) and the
// frame report (ORU_TRACE_FRAME) says what each frame asked of the device;
// the benchmark reports the frame time and those figures. The start, the
// load and the frames before are not timed.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "bench/mission_scenes.h"
#include "support/child_process.h"
#include "support/game_run.h"
#include "support/xvfb.h"

namespace {

constexpr int kFrame = 300;
constexpr int kFrames = 20;

using missionscenes::Field;
using missionscenes::LastBefore;
using missionscenes::Scene;

const Scene kScenes[] = {
    {"twin_fords", "Twin Fords.bms", "", 0},
    {"four_winds", "Four Winds.bms", "64,64,160,90", 0},
    {"fight_250", "Four Winds fight.bms", "64,0,30,50", 250},
};

void Frames(benchmark::State& state, const Scene& scene) {
    std::string runDir;
    std::string program = testsupport::FindGameProgram(&runDir);
    if (program.empty() || access("/usr/bin/Xvfb", X_OK) != 0 || !testsupport::EnsureDisplay("1280x1024x24")) {
        state.SkipWithError("no built game program or no X server");
        return;
    }
    for (auto _ : state) {
        testsupport::GameRun game{std::string("bench_missionframes_") + scene.name + "_" +
                                  std::to_string(scene.fighters)};
        std::string why;
        if (!game.LayOut(runDir, &why)) {
            state.SkipWithError(why.c_str());
            return;
        }
        if (scene.fighters > 0) {
            std::string mapmaker = (testsupport::BuildFolder() / "tools" / "mapmaker" / "mapmaker").string();
            testsupport::ChildResult made =
                testsupport::RunProgram(mapmaker, {"--fight", std::to_string(scene.fighters), game.Data() + "/maps"},
                                        {}, std::chrono::seconds(60));
            if (made.exitCode != 0) {
                state.SkipWithError(("mapmaker --fight failed: " + made.err).c_str());
                return;
            }
        }
        testsupport::ChildOptions options = game.Options();
        options.unsetEnv = {"ORU_HEADLESS", "SDL_VIDEODRIVER"};
        options.folder = game.Data();
        std::vector<std::pair<std::string, std::string>> settings = {
            {"ORU_DIALOG_DEFAULTS", "1"},
            {"ORU_TRACE_FRAME", "1"},
            {"ORU_DEV_START_MAP", scene.map},
            {"ORU_DEV_REDRAW", std::to_string(kFrame) + "," + std::to_string(kFrames)},
            {"ORU_DEV_QUIT_FRAME", std::to_string(kFrame + 1)}};
        if (*scene.camera) settings.emplace_back("ORU_DEV_CAMERA", scene.camera);
        options.setEnv.insert(options.setEnv.end(), settings.begin(), settings.end());
        testsupport::ChildResult run = testsupport::RunProgram(program, {}, options, std::chrono::seconds(500));
        size_t at = run.err.find("\nredraw ");
        std::string redraw = at == std::string::npos ? "" : run.err.substr(at + 1, run.err.find('\n', at + 1) - at - 1);
        std::string report = LastBefore(run.err, "frame-report", at);
        double seconds = Field(redraw, "seconds");
        if (seconds <= 0.0 || report.empty()) {
            std::string tail = run.err.size() > 600 ? run.err.substr(run.err.size() - 600) : run.err;
            state.SkipWithError(
                ("no redraw or frame report (exit " + std::to_string(run.exitCode) + "): " + tail).c_str());
            return;
        }
        state.SetIterationTime(seconds / kFrames);
        state.counters["fps"] = benchmark::Counter((double)kFrames / seconds);
        state.counters["objects"] = benchmark::Counter(Field(redraw, "objects"));
        for (const char* figure : {"draws", "states", "triangles", "vertices-sent", "textures", "passes"})
            state.counters[figure] = benchmark::Counter(Field(report, figure));
    }
}

void BM_MissionFrameTwinFords(benchmark::State& state) { Frames(state, kScenes[0]); }
void BM_MissionFrameFourWindsWhole(benchmark::State& state) { Frames(state, kScenes[1]); }
// The fight seen close with 0, 50, 250 and 1,000 fighters: how the frame grows with what is drawn.
void BM_MissionFrameFightClose(benchmark::State& state) {
    Scene scene = kScenes[2];
    scene.fighters = (int)state.range(0);
    if (scene.fighters == 0) scene.map = "Four Winds.bms";
    Frames(state, scene);
}
BENCHMARK(BM_MissionFrameTwinFords)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MissionFrameFourWindsWhole)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MissionFrameFightClose)
    ->Arg(250)
    ->Arg(0)
    ->Arg(50)
    ->Arg(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
