// The computer player's once-a-second counts beside one ordinary frame of the
// same game: "Four Winds" with its four teams handed to the computer player,
// played to frame 6,000 outside the timing. The counts walk every object
// and refresh the lists, so they must stay well under a frame's cost.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>

#include "game/play/gameframe.h"
#include "game/play/gameloop.h"
#include "game/play/gamestart.h"
#include "game/play/mission.h"
#include "game/play/player.h"
#include "game/play/playerai.h"
#include "game/sim/teammgr.h"
#include "tests/support/quiet_errors.h"
#include "tools/toolrun/toolrun.h"

namespace {

constexpr int kFrom = 6000;
constexpr int kTo = 7000;

bool Restart(void) {
    if (gameloop_GetState() == MAIN_STATE_MISSION) {
        mission_EndMission();
        gameloop_UpdateState();
    }
    if (!toolrun_StartMission(ORU_SOURCE_DIR "/tests/fixtures/maps/Four Winds.bms", 2, 7, 100)) return false;
    for (int team = 1; team <= 4; team++) {
        int slot = player_FindSlotOfTeam(team);
        if (slot >= 0) RemovePlayer(slot);
        if (TeamRecord* t = teammgr_GetTeam(team)) t->controller = TEAM_CONTROLLER_COMPUTER;
        char name[32];
        snprintf(name, sizeof name, "Computer %d", team);
        AddPlayer(name, team, 1, 2);
    }
    while (gameframe_Get() < kFrom) gameframe_Run();
    return true;
}

bool Ready(void) {
    static bool tried = false, ready = false;
    if (tried) return ready;
    tried = true;
    testsupport::QuietErrors("bench");
    if (chdir(ORU_SOURCE_DIR "/data") != 0) return false;
    if (!gamestart_Run(STARTUP_CORE | STARTUP_TABLES | STARTUP_GAME, STARTUP_TABLES | STARTUP_GAME)) return false;
    ready = Restart();
    return ready;
}

void BM_OnceASecondCounts(benchmark::State& state) {
    if (!Ready()) {
        state.SkipWithError("the demo map did not start");
        return;
    }
    for (auto _ : state) playerai_UpdateCounts();
    int units = 0;
    for (int t = 1; t <= 4; t++) units += playerai_GetData()->unitCount[t];
    state.counters["computer_units"] = units;
}
BENCHMARK(BM_OnceASecondCounts)->Unit(benchmark::kMicrosecond);

void BM_OrdinaryFrame(benchmark::State& state) {
    if (!Ready()) {
        state.SkipWithError("the demo map did not start");
        return;
    }
    for (auto _ : state) {
        if (gameframe_Get() >= kTo) {
            state.PauseTiming();
            bool ok = Restart();
            state.ResumeTiming();
            if (!ok) {
                state.SkipWithError("the mission did not start again");
                break;
            }
        }
        gameframe_Run();
    }
}
BENCHMARK(BM_OrdinaryFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
