// simrun's run: the command file; the built-in scenario or a mission started
// from a map, a saved game or a replay through the game's own mission start;
// its frames, with the commands fed at theirs, the frame lines, the save and
// the recorded replay; the end line of a decided mission. A networked run is
// one peer per process, paced by the game's own main loop.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "game/play/player.h"
#include "tools/simrun/simopts.h"

struct TimedCommand {
    int frame;
    int line;  // in the command file
    PlayerCommand command;
};

// The game's start-up list (see startlist_Run), with the runner's own
// "imports" step in the place of the game's: it fills each import table once,
// with the game's entries and those the options ask for (the voice lengths of
// a run alone; the loading turns, message boxes and withheld records of a
// networked one).
int simrun_StartGame(const SimOptions& o, uint32_t groups, uint32_t strict);
// Reads a command file, one command a line; false, said with the line on
// standard error, when a line is no command.
bool simrun_ReadCommands(const std::string& path, std::vector<TimedCommand>* out);
// Units whose movement module is not there yet walk the scenario's plain walk.
void simrun_RegisterWalk(void);
// The run in this process alone, with the commands in frame order; fills in
// the options a replay brings. The exit code: 0 done, 1 a failure, 2 a
// command or the save frame outside the frames run.
int simrun_Run(SimOptions& o, std::vector<TimedCommand>& commands);
// A networked peer (--host or --join); the exit code.
int simrun_RunNetworked(const SimOptions& o, std::vector<TimedCommand>* commands);
