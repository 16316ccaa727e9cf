// A frame as simrun runs it, with and without the full-state hash
// (--state-hash), over the demo skirmish's busy stretch: both bases produce
// and harvest while the Kests and fighters battle in the ford. The command
// file is played up to that stretch outside the timing; when the stretch is
// over the mission starts again (outside the timing). frames_per_second is
// simrun's rate; the hash alone is timed too.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/play/gameframe.h"
#include "game/play/gameloop.h"
#include "game/play/gamestart.h"
#include "game/play/gamestate.h"
#include "game/play/mission.h"
#include "game/play/player.h"
#include "game/sim/statehash.h"
#include "tests/support/quiet_errors.h"
#include "tools/toolrun/toolrun.h"

namespace {

constexpr int kBusyFrom = 1100;
constexpr int kBusyTo = 1700;

// The command file's lines; the file is the repository's own.
bool ReadCommands(const char* path, std::vector<PlayerCommand>* out) {
    std::ifstream in(path);
    if (!in) return false;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line.substr(0, line.find('#')));
        PlayerCommand c;
        memset(&c, 0, sizeof c);
        std::string kind;
        if (!(words >> c.frame >> c.team >> kind)) continue;
        c.kind = -1;
        for (int k = 0; k <= PLAYER_CMD_SKIPCINEMATIC; k++)
            if (kind == player_GetCommandName(k)) c.kind = k;
        if (c.kind < 0) return false;
        for (std::string w; words >> w;) {
            size_t eq = w.find('=');
            std::string key = w.substr(0, eq);
            const char* value = eq == std::string::npos ? "" : w.c_str() + eq + 1;
            if (key == "queued") {
                c.queued = 1;
            } else if (key == "ids") {
                std::istringstream ids(value);
                for (std::string id; std::getline(ids, id, ',') && c.count < PLAYER_COMMAND_IDS;)
                    c.ids[c.count++] = std::stoi(id);
            } else {
                int32_t* field = key == "target" ? &c.target
                                 : key == "x"    ? &c.x
                                 : key == "y"    ? &c.y
                                 : key == "v1"   ? &c.value
                                 : key == "v2"   ? &c.value2
                                 : key == "v3"   ? &c.value3
                                                 : nullptr;
                if (!field) return false;
                *field = std::stoi(value);
            }
        }
        out->push_back(c);
    }
    return !out->empty();
}

struct Run {
    bool ready = false;
    std::vector<PlayerCommand> commands;
    size_t next = 0;
};

void Feed(Run& r, int frame) {
    for (; r.next < r.commands.size() && r.commands[r.next].frame == frame; r.next++)
        player_AddCommand(&r.commands[r.next], frame);
}

bool Restart(Run& r) {
    if (gameloop_GetState() == MAIN_STATE_MISSION) {
        mission_EndMission();
        gameloop_UpdateState();
    }
    if (!toolrun_StartMission(ORU_SOURCE_DIR "/tests/fixtures/maps/Twin Fords.bms", 2, 7, 100)) return false;
    r.next = 0;
    while (gameframe_Get() < kBusyFrom) {
        Feed(r, gameframe_Get() + 1);
        gameframe_Run();
    }
    return true;
}

Run& Get() {
    static Run r;
    static bool tried = false;
    if (tried) return r;
    tried = true;
    testsupport::QuietErrors("bench");
    if (!ReadCommands(ORU_SOURCE_DIR "/data/commands/Twin Fords skirmish.txt", &r.commands)) return r;
    std::stable_sort(r.commands.begin(), r.commands.end(),
                     [](const PlayerCommand& a, const PlayerCommand& b) { return a.frame < b.frame; });
    if (chdir(ORU_SOURCE_DIR "/data") != 0) return r;
    if (!gamestart_Run(STARTUP_CORE | STARTUP_TABLES | STARTUP_GAME, STARTUP_TABLES | STARTUP_GAME)) return r;
    r.ready = Restart(r);
    return r;
}

// One frame and what simrun prints for it: the checksum, and the hash when asked.
void Frames(benchmark::State& state, bool hash, bool run) {
    Run& r = Get();
    if (!r.ready) {
        state.SkipWithError("the demo map or its skirmish command file did not start");
        return;
    }
    uint64_t sink = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (gameframe_Get() >= kBusyTo && !Restart(r)) {
            state.SkipWithError("the mission did not start again");
            break;
        }
        Feed(r, gameframe_Get() + 1);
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
