// The front end's start-up list (see frontstart.h): the interface's list
// with the front end's steps after the steps they follow.
#include "game/frontend/frontstart.h"

#include <cstring>

#include "game/frontend/frontend.h"
#include "game/net/imports.h"
#include "game/play/gamestart.h"
#include "game/play/imports.h"
#include "game/ui/uistart.h"

namespace {

enum : int { OPTIONAL = 0, REQUIRED = 1 };

int frontstart_FillImports(void) {
    static const GameImportEntries entries = {uistart_SimEntries, frontstart_NetEntries, frontstart_PlayEntries};
    return gamestart_FillTables(&entries);
}

enum : uint32_t {
    C = STARTUP_CORE,
    G = STARTUP_GAME,
};
const StartupStep importsStep = {"imports", C | G, frontstart_FillImports, gamestart_EmptyTables, OPTIONAL};

// The front end's own steps, each after the step of the interface's list it
// follows; those after the same step run in this order.
struct FrontStep {
    const char* after;
    StartupStep step;
};
const FrontStep frontSteps[] = {
    {"bmslist", {"frontend", G, frontend_Init, frontend_Shutdown, OPTIONAL}},
};
constexpr int kFrontStepCount = (int)(sizeof(frontSteps) / sizeof(frontSteps[0]));
constexpr int kMaxSteps = 64;

// The whole list: the interface's with the front end's steps between, made once.
struct FrontTable {
    StartupStep steps[kMaxSteps];
    int count;
};
FrontTable table;

const FrontTable& frontstart_Table(void) {
    if (table.count) return table;
    int uiCount = 0;
    const StartupStep* ui = uistart_GetSteps(&uiCount);
    static_assert(kFrontStepCount < kMaxSteps, "the front end's steps fit the list");
    for (int i = 0; i < uiCount && table.count < kMaxSteps; i++) {
        // This list's imports step fills what the interface's would, and more.
        table.steps[table.count++] = strcmp(ui[i].name, "imports") == 0 ? importsStep : ui[i];
        for (const FrontStep& f : frontSteps)
            if (strcmp(f.after, ui[i].name) == 0 && table.count < kMaxSteps) table.steps[table.count++] = f.step;
    }
    return table;
}

}  // namespace

void frontstart_PlayEntries(PlayImports* imports) {
    uistart_PlayEntries(imports);
    frontend_PlayEntries(imports);
}

void frontstart_NetEntries(NetImports* imports) {
    uistart_NetEntries(imports);
    frontend_NetEntries(imports);
}

const StartupStep* frontstart_GetSteps(int* count) {
    const FrontTable& t = frontstart_Table();
    if (count) *count = t.count;
    return t.steps;
}

int frontstart_Run(uint32_t groups, uint32_t strict) {
    const FrontTable& t = frontstart_Table();
    return startlist_Run(t.steps, t.count, groups, strict);
}
