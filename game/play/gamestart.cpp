// The game's start-up list (see gamestart.h): the simulation's list
// (game/sim/simstart.h) with the missions' steps between its steps. The
// steps with arguments, or more than one call, are small functions here.
#include "game/play/gamestart.h"

#include <cstring>

#include "game/net/imports.h"
#include "game/play/bmslist.h"
#include "game/play/bmsload.h"
#include "game/play/gameloop.h"
#include "game/play/imports.h"
#include "game/play/mission.h"
#include "game/play/missionsetup.h"
#include "game/play/player.h"
#include "game/play/playerai.h"
#include "game/play/scriptbin.h"
#include "game/play/server.h"
#include "game/play/session.h"
#include "game/sim/dcbs.h"
#include "game/sim/dcbspreview.h"
#include "game/sim/imports.h"
#include "game/sim/simstart.h"
#include "game/sim/statehash.h"
#include "shared/core/imports.h"

namespace {

// The tables as they were before a list's imports step filled them, for its
// shutdown to put back. A program runs one list, so one copy serves them all.
struct GameStartImports {
    const GameImportEntries* entries;
    CoreImports core;
    SimImports sim;
    NetImports net;
    PlayImports play;
};
GameStartImports before;

int gamestart_FillImports(void) {
    static const GameImportEntries entries = {gamestart_SimEntries, gamestart_NetEntries, nullptr};
    return gamestart_FillTables(&entries);
}

int gamestart_Player(void) {
    player_Init();  // answers 0 whatever happens
    return 1;
}
// The registry, and the frame step the loop runs instead of the simulation
// while the game is paused; the other entries of the loop's table are kept.
void gamestart_SetCameraStep(void (*step)(void)) {
    MainGameOps ops = *gameloop_GetOps();
    ops.updateCameraObjects = step;
    gameloop_SetOps(&ops);
}
int gamestart_Objects(void) {
    if (!dcbs_Init()) return 0;
    gamestart_SetCameraStep(dcbs_UpdateCameraObjects);
    return 1;
}
void gamestart_StopObjects(void) {
    gamestart_SetCameraStep(nullptr);
    dcbs_Shutdown();
}
int gamestart_RemovalDelay(void) {
    missionsetup_SetRemovalDelayDefault(GAMELOOP_REMOVAL_DELAY);
    return 1;
}

enum : uint32_t {
    C = STARTUP_CORE,
    G = STARTUP_GAME,
};
enum : int { OPTIONAL = 0, REQUIRED = 1 };

// The missions' own steps, each after the step of the simulation's list it
// follows (those after the same step run in this order), or, marked
// "instead", in the place of the simulation's step of its name.
struct GameStep {
    const char* at;
    int instead;
    StartupStep step;
};
const GameStep gameSteps[] = {
    {"imports", 1, {"imports", C | G, gamestart_FillImports, gamestart_EmptyTables, OPTIONAL}},
    {"dcbs", 1, {"dcbs", G, gamestart_Objects, gamestart_StopObjects, OPTIONAL}},
    {"campaign", 0, {"server", G, server_Init, server_Shutdown, OPTIONAL}},
    {"campaign", 0, {"player", G, gamestart_Player, player_Shutdown, OPTIONAL}},
    {"campaign", 0, {"bmsload", G, bmsload_Init, bmsload_Shutdown, OPTIONAL}},
    {"campaign", 0, {"mission", G, mission_Init, mission_Shutdown, REQUIRED}},
    {"rebase", 0, {"bmslist", G, bmslist_Init, bmslist_Shutdown, OPTIONAL}},
    {"threatratings", 0, {"removaldelay", G, gamestart_RemovalDelay, nullptr, OPTIONAL}},
};
constexpr int kGameStepCount = (int)(sizeof(gameSteps) / sizeof(gameSteps[0]));
constexpr int kMaxSteps = 64;

// The whole list: the simulation's with the missions' steps between, made once.
struct GameTable {
    StartupStep steps[kMaxSteps];
    int count;
};
GameTable table;

const GameTable& gamestart_Table(void) {
    if (table.count) return table;
    int simCount = 0;
    const StartupStep* sim = simstart_GetSteps(&simCount);
    static_assert(kGameStepCount < kMaxSteps, "the missions' steps fit the table");
    for (int i = 0; i < simCount && table.count < kMaxSteps; i++) {
        const StartupStep* step = &sim[i];
        for (const GameStep& g : gameSteps)
            if (g.instead && strcmp(g.at, sim[i].name) == 0) step = &g.step;
        table.steps[table.count++] = *step;
        for (const GameStep& g : gameSteps)
            if (!g.instead && strcmp(g.at, sim[i].name) == 0 && table.count < kMaxSteps)
                table.steps[table.count++] = g.step;
    }
    return table;
}

}  // namespace

// Every entry answers nothing harmful before its module starts or after it
// stops (the computer player's look at its own flag, the scripts' data is
// empty outside a mission), so the table holds them from start-up on.
void gamestart_SimEntries(SimImports* imports) {
    player_SimEntries(imports);
    playerai_SimEntries(imports);
    scriptbin_SimEntries(imports);
}

void gamestart_NetEntries(NetImports* imports) { session_NetEntries(imports); }

void gamestart_StateHashEntries(StateHashImports* imports) { imports->visitAbove = mission_VisitState; }

const StartupStep* gamestart_GetSteps(int* count) {
    const GameTable& t = gamestart_Table();
    if (count) *count = t.count;
    return t.steps;
}

int gamestart_Run(uint32_t groups, uint32_t strict) {
    const GameTable& t = gamestart_Table();
    return startlist_Run(t.steps, t.count, groups, strict);
}

int gamestart_FillTables(const GameImportEntries* entries) {
    before = {entries, *coreimports_Get(), *simimports_Get(), *netimports_Get(), *playimports_Get()};
    CoreImports core = before.core;
    simstart_CoreEntries(&core);
    coreimports_Set(&core);
    SimImports sim = before.sim;
    entries->sim(&sim);
    simimports_Set(&sim);
    NetImports net = before.net;
    entries->net(&net);
    netimports_Set(&net);
    if (entries->play) {
        PlayImports play = before.play;
        entries->play(&play);
        playimports_Set(&play);
    }
    StateHashImports hash{};
    gamestart_StateHashEntries(&hash);
    statehash_SetImports(&hash);
    return 1;
}

void gamestart_EmptyTables(void) {
    if (!before.entries) return;
    statehash_SetImports(nullptr);
    if (before.entries->play) playimports_Set(&before.play);
    netimports_Set(&before.net);
    simimports_Set(&before.sim);
    coreimports_Set(&before.core);
    before.entries = nullptr;
}
