// simrun: the simulation without a display. Loads the data set and either
// builds a fixed scenario (units of two hostile teams, buildings, props,
// decorations and effects) or starts a mission from a map or a saved game
// through the game's own mission start, runs it frame by frame through the
// game's own simulation frame (gameframe_Run) and prints the game-state
// check of every frame:
//
//   frame <n> <checksum as 8 hex digits>
//
// The scenario's own decisions are made the way commands and scripts make
// them: inside the frame, from the synchronised stream. A command file feeds
// player commands at their frames, one a line:
//
//   <frame> <team> <kind name> [ids=1,2,3] [target=N] [x=N] [y=N] [v1=N] [v2=N] [v3=N] [queued]
//
// with the kind names of the command queue ("MoveTo", "Attack" ...,
// "SkipCinematic"); numbers are decimal; "#" starts a comment. A command
// naming an id that is no live object when it is fed is warned about with
// its line. What only this machine does (drawing every K frames, its
// team, its C-library seed, its click markers) must leave the checksums
// alone; the determinism test runs it under each of them and compares.
//
// --record FILE writes a replay of a mission (its setup and every command
// fed); --replay FILE plays one back on the setup's map from the data
// folder's maps, and prints the same frame lines.
//
// When the mission's rules decide it, one more line follows the last frame
// line and the run stops there, before --frames if need be:
//
//   end <frame> winners=<team>[,<team>...]     or     end <frame> none
//
// the winning team and its allies in team order, whatever the local team.
// A multiplayer map (--type 3) is played with a human start slot for every
// team of the map a player may take, each in the map's team group.
//
// Networked, each peer is one process, paced by the game's own main loop at
// --speed P: --host N opens the first free game port from 4017, says so on
// standard error ("listening <port>"), and starts the game on --map once
// N - 1 peers have joined; --join ADDRESS[:PORT] joins it (port 4017 unless
// given), and slots go in join order. When the game starts each peer says
// "slot <s> team <t>" on standard error. A peer issues only its own team's
// lines of the command file, as its user would: sent to the others, run at
// the queue's execute frame. --quit-at F ends a peer right after frame F
// without a goodbye, as a crashed machine would (exit 0); otherwise a peer
// runs --frames frames and leaves once every peer has run them.
//
// The options are read in simopts.cpp, the run is simrun.cpp and the
// drawing pass (--render-every) simdraw.cpp.
#include <unistd.h>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/play/gameloop.h"
#include "game/play/gamestart.h"
#include "shared/core/matrix.h"
#include "shared/core/rand.h"
#include "shared/world/modelmgr.h"
#include "tools/simrun/simopts.h"
#include "tools/simrun/simrun.h"
#include "tools/toolrun/toolrun.h"

int main(int argc, char** argv) {
    SimOptions o;
    if (!simopts_Parse(argc, argv, &o)) {
        simopts_Usage(stderr);
        return 2;
    }
    if (o.help) {
        simopts_Usage(stdout);
        return 0;
    }
    std::vector<TimedCommand> commands;
    if (!o.commands.empty() && !simrun_ReadCommands(o.commands, &commands)) return 2;
    std::stable_sort(commands.begin(), commands.end(),
                     [](const TimedCommand& a, const TimedCommand& b) { return a.frame < b.frame; });
    // Paths given on the command line stay valid after entering the data folder.
    // Reports name them as they were given.
    for (std::string* path : {&o.map, &o.load, &o.save, &o.record, &o.replay}) toolrun_KeepGivenPath(path);
    if (o.data.empty()) o.data = toolrun_ExeFolder();
    if (chdir(o.data.c_str()) != 0) {
        fprintf(stderr, "simrun: cannot enter the data folder %s\n", o.data.c_str());
        return 1;
    }
    toolrun_StartReports("simrun");
    // Local things first: they must not matter.
    srand(o.crandSeed);
    rand_Seed(0, o.crandSeed * 2654435761u + (uint32_t)o.localTeam);

    // The engine, the data tables and the game layer, as the game starts them.
    if (!simrun_StartGame(o, STARTUP_CORE | STARTUP_TABLES | STARTUP_GAME, STARTUP_TABLES | STARTUP_GAME)) {
        fprintf(stderr, "simrun: the data tables or the game layer in %s did not start\n", o.data.c_str());
        return 1;
    }
    // The model data the game objects read, built as the game builds it.
    modelmgr_StartHeadless();
    if (o.printDataChecksum) {
        printf("data %08X\n", gameloop_GetDataChecksum());
        printf("tables %08X\n", matrix_TableChecksum());
        return 0;
    }
    simrun_RegisterWalk();
    if (o.host > 0 || !o.join.empty()) {
        if (!o.framesGiven) o.frames = 1000;
        return simrun_RunNetworked(o, &commands);
    }
    return simrun_Run(o, commands);
}
