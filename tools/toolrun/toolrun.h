// What the game's command-line tools share: the program's folder, reports
// on standard error under the tool's name, and starting a mission from a
// map or saved game as the front end would.
#pragma once
#include <cstdint>
#include <string>

#include "game/play/missionsetup.h"

// The folder the running program lies in ("." when it cannot be told).
std::string toolrun_ExeFolder(void);

// Starts the error reporter with every level-1 and level-2 report printed
// on standard error as "<tool>: <caption>: <message>"; standard output
// stays the tool's own.
void toolrun_StartReports(const char* tool);

// A path given on the command line, made absolute against the current
// folder (a tool enters its data folder afterwards); reports on standard
// error and toolrun_AsGiven name it as it was given.
void toolrun_KeepGivenPath(std::string* path);
const char* toolrun_AsGiven(const std::string& path);

// Splits a path at its last slash: "." and the path when it has none.
void toolrun_SplitPath(const std::string& path, std::string* folder, std::string* name);

// The front end's part of a mission start: fills the setup for the file at
// path, asks for the loading state and lets the main states start the
// mission, with the game clock stopped. True when the mission is running;
// otherwise it says why on standard error.
bool toolrun_StartMission(const std::string& path, int32_t missionType, uint32_t seed, int32_t speed);
// The same start from a whole setup (a multiplayer setup, a replay's);
// name is what the failure names.
bool toolrun_StartSetup(const MissionSetup& setup, const char* name);
