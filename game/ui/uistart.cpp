// The interface's start-up list (see uistart.h): the game's list with the
// interface's steps after the game's steps they follow.
#include "game/ui/uistart.h"

#include <cstring>

#include "game/net/imports.h"
#include "game/play/gamestart.h"
#include "game/play/imports.h"
#include "game/sim/imports.h"
#include "game/ui/c3.h"
#include "game/ui/groupmgr.h"

namespace {

enum : int { OPTIONAL = 0, REQUIRED = 1 };

int uistart_FillImports(void) {
    static const GameImportEntries entries = {uistart_SimEntries, uistart_NetEntries, uistart_PlayEntries};
    return gamestart_FillTables(&entries);
}

enum : uint32_t {
    C = STARTUP_CORE,
    G = STARTUP_GAME,
};
const StartupStep importsStep = {"imports", C | G, uistart_FillImports, gamestart_EmptyTables, OPTIONAL};

// The interface's own steps, each after the step of the game's list it
// follows; those after the same step run in this order.
struct UiStep {
    const char* after;
    StartupStep step;
};
const UiStep uiSteps[] = {
    {"server", {"c3", G, c3_Init, c3_Shutdown, OPTIONAL}},
    {"server", {"groupmgr", G, groupmgr_Init, groupmgr_Shutdown, OPTIONAL}},
};
constexpr int kUiStepCount = (int)(sizeof(uiSteps) / sizeof(uiSteps[0]));
constexpr int kMaxSteps = 64;

// The whole list: the game's with the interface's steps between, made once.
struct UiTable {
    StartupStep steps[kMaxSteps];
    int count;
};
UiTable table;

const UiTable& uistart_Table(void) {
    if (table.count) return table;
    int gameCount = 0;
    const StartupStep* game = gamestart_GetSteps(&gameCount);
    static_assert(kUiStepCount < kMaxSteps, "the interface's steps fit the list");
    for (int i = 0; i < gameCount && table.count < kMaxSteps; i++) {
        // This list's imports step fills what the game's would, and more.
        table.steps[table.count++] = strcmp(game[i].name, "imports") == 0 ? importsStep : game[i];
        for (const UiStep& u : uiSteps)
            if (strcmp(u.after, game[i].name) == 0 && table.count < kMaxSteps) table.steps[table.count++] = u.step;
    }
    return table;
}

}  // namespace

void uistart_SimEntries(SimImports* imports) {
    c3_SimEntries(imports);
    gamestart_SimEntries(imports);
}

void uistart_NetEntries(NetImports* imports) {
    gamestart_NetEntries(imports);
    c3_NetEntries(imports);
}

void uistart_PlayEntries(PlayImports* imports) {
    c3_PlayEntries(imports);
    groupmgr_PlayEntries(imports);
}

const StartupStep* uistart_GetSteps(int* count) {
    const UiTable& t = uistart_Table();
    if (count) *count = t.count;
    return t.steps;
}

int uistart_Run(uint32_t groups, uint32_t strict) {
    const UiTable& t = uistart_Table();
    return startlist_Run(t.steps, t.count, groups, strict);
}
