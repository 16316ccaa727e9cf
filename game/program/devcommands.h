// Developer switch ORU_DEV_COMMANDS=FILE: a command file of the simulation
// runner's form fed into the running mission at its frames, every line as
// `simrun --commands` feeds it (the same words, the same checks, the
// commands recorded as this machine's user's), so that the game's frame
// lines equal the runner's for the same setup. One line a command:
//
//   <frame> <team> <kind name> [ids=1,2,3] [target=N] [x=N] [y=N] [v1=N] [v2=N] [v3=N] [queued]
//
// "#" starts a comment. A file with a bad line feeds nothing (the line is
// reported); lines whose frame has passed when the mission starts are
// reported and dropped.
#pragma once
#include <cstddef>
#include <cstdint>

#include "game/play/playercommand.h"

struct DevCommand {
    int32_t frame;
    int32_t line;  // in the file
    PlayerCommand command;
};

// One line (comment and blanks allowed): 1 and the command, 0 for a blank
// or comment line, -1 with the reason in why for a bad one.
int devcommands_ParseLine(const char* line, size_t length, DevCommand* out, char* why, size_t whySize);
// A whole file's bytes: the commands in frame order (a line's order kept
// among equal frames). 1 when every line is good; 0 with the first bad
// line's number and reason reported, nothing kept.
int devcommands_ReadBuffer(const char* data, size_t length, const char* source);
int devcommands_Count(void);
const DevCommand* devcommands_Get(int index);
// Reads the switch's file (once a process); 1 when commands are to be fed.
int devcommands_LoadFromSwitch(void);
// Feeds the commands of the frame about to run (gameframe_Get() + 1) and any
// of earlier frames not yet fed (reported); the mission start and the hook
// after each simulation frame call it.
void devcommands_FeedNext(void);
void devcommands_Reset(void);
