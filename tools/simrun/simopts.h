// simrun's command line: the options of a run, their checks against each
// other, and the usage text.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>
#include "tools/simrun/simlie.h"

// A team handed to the computer player and its difficulty (0, 1 or 2).
struct SimComputerTeam {
    int team;
    int difficulty;
};

struct SimOptions {
    int frames = 0;
    bool framesGiven = false;
    bool help = false;
    std::string data;
    uint32_t seed = 1;
    int localTeam = 1;
    unsigned crandSeed = 1;
    int renderEvery = 1;
    bool localTeamGiven = false;
    bool printDataChecksum = false;
    std::string map;       // start a mission from this map file
    std::string load;      // or from this saved game
    std::string commands;  // player commands by frame
    std::string save;      // save the game here after frame saveAt
    int saveAt = -1;
    int speed = 100;
    int type = 2;            // the mission type of the setup (1 story, 2 stand-alone, 3 multiplayer)
    bool typeGiven = false;  // a saved game brings its own type; --type must agree with it
    int kest = 0;  // --kest: the Kest definition the setup asks for, as the Kest select screen puts it; 0 none
    bool listObjects = false;
    bool printCommands = false;  // a "command" line on standard error per command fed from --commands
    int listAt = -1;             // --list-objects-at F
    bool stateHash = false;      // a "state" line after each frame line
    int dumpStateAt = -1;        // --dump-state F
    // A test hook: after frame setHitPointsAt, object setHitPointsID has
    // setHitPoints hit points, and nothing else changes.
    int setHitPointsAt = -1, setHitPointsID = 0, setHitPoints = 0;
    // A test hook: after frame placeAt, an object of definition placeDef
    // stands at the centre of cell (placeX, placeY) for team placeTeam.
    int placeAt = -1, placeDef = 0, placeX = 0, placeY = 0, placeTeam = 0;
    std::string record;  // write a replay here
    std::string replay;  // play this replay

    // The test transport's fault rate and seed for networked runs.
    double netLoss = 0.0;
    uint64_t netSeed = 1;

    // Networked play: host a game for this many players, or join one.
    int host = 0;
    std::string join;  // ADDRESS[:PORT]
    int quitAt = -1;   // stop right after this frame, without a goodbye
    // A test hook: no game-state record leaves this peer (a machine that
    // keeps them back).
    bool withholdRecords = false;
    // A test hook: this peer plays as a build without full-state records.
    bool earlierBuild = false;
    // A test hook: this peer lies on the wire as --test-lie names (flood,
    // future-record, wrong-record, forge-held), from frame lieAt on.
    std::string lie;
    int lieAt = 0;
    // A test hook: forged datagrams in a partner's name (--test-forge).
    SimForge forge;
    // Leave the game right after this frame as the game does at a mission's
    // end (End Connection to every partner), and stop.
    int leaveAt = -1;
    // A peer conceded as out of sync plays on alone (its session ended).
    bool playOn = false;
    // The main loop's clock runs this many times faster than the wall clock
    // (1: the game's own pace; --fast-lockstep gives 4).
    int clockRate = 1;

    // --computer: the teams the computer player takes; none: the map's own
    // computer teams are left to the command file.
    std::vector<SimComputerTeam> computer;
    bool computerNone = false;
    bool traceComputer = false;  // an "order" line per command the computer player queues
    bool traceScripts = false;   // script, action, cinematic, dialogue, pad and flag lines
    bool listScripts = false;    // the map's scripts in words, then the run ends
    // --building-defeat: the staging room's first game option, the mission
    // flag under which a team that may be played and has lost its last
    // building is eliminated even with units left.
    bool buildingDefeat = false;
    // --end-results: the team results and kept units after the "end" line.
    bool endResults = false;
};

void simopts_Usage(FILE* out);
// Reads the command line into o. False, said on standard error, for an option
// that is unknown, bad or incomplete and for options that exclude each other.
// Sets this process's datagram fault rate (--net-loss, --net-seed).
bool simopts_Parse(int argc, char** argv, SimOptions* o);
// A decimal number from lo to hi ("010" is ten).
bool simopts_ParseNumber(const char* text, long long lo, long long hi, long long* out);
// "none" or T[:D][,T[:D]...] with teams 1..15 and difficulties 0..2 (2 when left out).
bool simopts_ParseComputer(const char* text, SimOptions* o);
