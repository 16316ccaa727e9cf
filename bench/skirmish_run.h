// The demo skirmish as the frame benchmarks play it: the map's mission
// started as the tools start it, and the repository's command file fed to it
// frame by frame up to its busy stretch (both bases produce and harvest while
// the Kests and fighters battle in the ford), all outside the timing.
#pragma once
#include <unistd.h>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "game/play/gameframe.h"
#include "game/play/gameloop.h"
#include "game/play/gamestart.h"
#include "game/play/mission.h"
#include "game/play/player.h"
#include "tests/support/quiet_errors.h"
#include "tools/toolrun/toolrun.h"

namespace benchskirmish {

// The fighting in the ford, with the bases training and the harvesters working.
constexpr int kBusyFrom = 1100;
constexpr int kBusyTo = 1700;

// The command file's lines ("<frame> <team> <kind> [key=value ...] [queued]");
// the file is the repository's own, so a line it cannot read fails the run.
inline bool ReadCommands(const char* path, std::vector<PlayerCommand>* out) {
    std::ifstream in(path);
    if (!in) return false;
    for (std::string line; std::getline(in, line);) {
        PlayerCommand c;
        int got = player_ParseCommandLine(line.c_str(), line.size(), &c, nullptr, 0);
        if (got < 0) return false;
        if (got > 0) out->push_back(c);
    }
    return !out->empty();
}

struct Skirmish {
    bool ready = false;
    std::vector<PlayerCommand> commands;
    size_t next = 0;
};

// Queues the file's commands for this frame.
inline void Feed(Skirmish& s, int frame) {
    for (; s.next < s.commands.size() && s.commands[s.next].frame == frame; s.next++)
        player_AddCommand(&s.commands[s.next], frame);
}

// The mission from its start (ending the one that runs), played up to the busy stretch.
inline bool Restart(Skirmish& s) {
    if (gameloop_GetState() == MAIN_STATE_MISSION) {
        mission_EndMission();
        gameloop_UpdateState();  // the front end it asks for, as the game goes back to it
    }
    if (!toolrun_StartMission(ORU_SOURCE_DIR "/tests/fixtures/maps/Twin Fords.bms", 2, 7, 100)) return false;
    s.next = 0;
    while (gameframe_Get() < kBusyFrom) {
        Feed(s, gameframe_Get() + 1);
        gameframe_Run();
    }
    return true;
}

// The one skirmish of the benchmark program, started at its first use.
inline Skirmish& Get() {
    static Skirmish s;
    static bool tried = false;
    if (tried) return s;
    tried = true;
    testsupport::QuietErrors("bench");
    if (!ReadCommands(ORU_SOURCE_DIR "/data/commands/Twin Fords skirmish.txt", &s.commands)) return s;
    std::stable_sort(s.commands.begin(), s.commands.end(),
                     [](const PlayerCommand& a, const PlayerCommand& b) { return a.frame < b.frame; });
    if (chdir(ORU_SOURCE_DIR "/data") != 0) return s;
    if (!gamestart_Run(STARTUP_CORE | STARTUP_TABLES | STARTUP_GAME, STARTUP_TABLES | STARTUP_GAME)) return s;
    s.ready = Restart(s);
    return s;
}

}  // namespace benchskirmish
