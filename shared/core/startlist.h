// A start-up list: steps run in order, each a name, the Init that starts it
// (1 on success, 0 on failure), the Shutdown the runner puts on the shutdown
// list right after the Init succeeded, whether a failure ends start-up, and
// the group it belongs to. The data tables (shared/data/datatables.h), the
// game (game/play/gamestart.h), the interface (game/ui/uistart.h), the front
// end (game/frontend/frontstart.h) and the program (game/program/startup.h)
// each hold the list of their layer; a higher list extends the one below it, and
// the tools, the test fixtures and the benchmarks run the list of the layer
// they link, keeping the program's order.
#pragma once
#include <cstdint>

enum : uint32_t {
    STARTUP_PROGRAM = 0x01,  // the window, the device, sound, pictures and movies: the game program alone
    STARTUP_CORE = 0x02,     // timers, the shutdown list, the heap, files, archives, texts, descriptions
    STARTUP_TABLES = 0x04,   // the data tables
    STARTUP_GAME = 0x08,     // what a mission needs: objects, teams, rules, commands, the map reader, missions
    STARTUP_NETWORK = 0x10,  // sockets, the peer-to-peer layer and the online service
    STARTUP_ALL = 0xFFFFFFFF,
};

struct StartupStep {
    const char* name;
    uint32_t group;
    int (*init)(void);
    void (*shutdown)(void);  // null: the step leaves nothing to undo
    int required;            // a failed Init ends start-up
};

// Runs the steps of the given groups in order. 1 when every required step
// started; 0 at the first required step that failed (what started before stays
// on the shutdown list, for the caller's shutdown to undo). In the strict
// groups every step is required: a tool that cannot do without its tables
// stops at the first that fails to load.
int startlist_Run(const StartupStep* steps, int count, uint32_t groups, uint32_t strict);
// Told of every step run ("step") and every shutdown registered ("register").
void startlist_SetTrace(void (*trace)(const char* kind, const char* name));

// The clocks the start-up trace (ORU_TRACE_STARTUP) reads, in milliseconds:
// a monotonic wall clock, and the process's processor time so far (user and
// system).
double startlist_WallMs(void);
double startlist_ProcessorMs(void);
