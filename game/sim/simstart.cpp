// The simulation's start-up list (see simstart.h). The steps with arguments,
// or more than one call, are small functions here.
#include "game/sim/simstart.h"

#include "game/sim/aifunc.h"
#include "game/sim/biastar.h"
#include "game/sim/combat.h"
#include "game/sim/dcbs.h"
#include "game/sim/formation.h"
#include "game/sim/fow.h"
#include "game/sim/regionmap.h"
#include "game/sim/teammgr.h"
#include "game/sim/unitstate.h"
#include "shared/core/binfile.h"
#include "shared/core/file.h"
#include "shared/core/imports.h"
#include "shared/core/mem.h"
#include "shared/core/path.h"
#include "shared/core/shutdown.h"
#include "shared/core/text.h"
#include "shared/core/timers.h"
#include "shared/core/tolangd.h"
#include "shared/data/attrib.h"
#include "shared/data/campaign.h"
#include "shared/data/combattables.h"
#include "shared/data/datatables.h"
#include "shared/data/desc.h"
#include "shared/data/equipment.h"
#include "shared/data/exp.h"
#include "shared/data/playerprofile.h"
#include "shared/data/spells.h"
#include "shared/data/team.h"
#include "shared/data/upgrade.h"

namespace {

// The tables as they were before the list's imports step filled them, for
// its shutdown to put back.
struct SimStartImports {
    CoreImports core;
};
SimStartImports before;

int simstart_FillImports(void) {
    before.core = *coreimports_Get();
    CoreImports core = before.core;
    simstart_CoreEntries(&core);
    coreimports_Set(&core);
    return 1;
}
void simstart_EmptyImports(void) { coreimports_Set(&before.core); }

int simstart_Timers(void) { return timers_Init(1); }
int simstart_ShutdownList(void) {
    shutdown_Init();
    return 1;
}
int simstart_Heap(void) { return mem_Init(0x6400000, 0x400000, 16, "memlog.txt"); }
// The heap's file-name lookup comes with the list's "imports" step
// (simstart_CoreEntries).
int simstart_Files(void) { return file_Init(nullptr); }
int simstart_Archives(void) { return TolanGD_Init(); }
int simstart_Text(void) {
    text_SetLanguageHooks(playerprofile_GetLanguage, playerprofile_SetLanguage);
    text_SetDebugMode(0);
    return 1;
}
// An empty or missing descriptions table leaves its lookups empty; start-up goes on.
int simstart_Descriptions(void) {
    desc_Init(0);
    return 1;
}
int simstart_ChunkedFiles(void) {
    binfile_Init();  // answers 0 when it started, the handle counter when it ran already
    return 1;
}
int simstart_TeamColours(void) {
    team_Init();
    return team_ReadTeamColors("teamcolors.tab");
}
int simstart_Rebase(void) {
    TolanGD_RebaseRawFiles();
    return 1;
}
// Every definition's ground and air rating at each rank, once the equipment
// and spell tables it reads are in; the shutdown forgets them, so a second
// start-up rates the definitions it reads anew.
int simstart_ThreatRatings(void) {
    dcbs_ComputeThreatRatings();
    return 1;
}

enum : uint32_t {
    C = STARTUP_CORE,
    T = STARTUP_TABLES,
    G = STARTUP_GAME,
};
enum : int { OPTIONAL = 0, REQUIRED = 1 };

// The data tables' steps (shared/data/datatables.h) keep their own order here.
const StartupStep steps[] = {
    {"timers", C, simstart_Timers, nullptr, OPTIONAL},  // puts its own shutdown on the list
    {"shutdown", C, simstart_ShutdownList, nullptr, OPTIONAL},
    // After the shutdown list starts, which forgets what was registered before.
    {"imports", C | G, simstart_FillImports, simstart_EmptyImports, OPTIONAL},
    {"mem", C, simstart_Heap, mem_Shutdown, OPTIONAL},
    {"file", C, simstart_Files, file_Shutdown, OPTIONAL},
    {"archives", C, simstart_Archives, TolanGD_Shutdown, OPTIONAL},
    {"text", C, simstart_Text, text_Shutdown, OPTIONAL},
    {"descriptions", C, simstart_Descriptions, desc_Shutdown, OPTIONAL},
    {"binfile", C, simstart_ChunkedFiles, binfile_Shutdown, OPTIONAL},
    {"objdef", T, datatables_StartObjDef, datatables_StopObjDef, OPTIONAL},
    {"upgrade", T, upgrade_Init, datatables_StopUpgrade, OPTIONAL},
    {"buildtree", T, datatables_StartBuildTree, datatables_StopBuildTree, OPTIONAL},
    {"aifunc", G, aifunc_Init, aifunc_Shutdown, OPTIONAL},
    {"dcbs", G, dcbs_Init, dcbs_Shutdown, OPTIONAL},
    {"biastar", G, biastar_StartUp, biastar_Shutdown, OPTIONAL},
    {"regionmap", G, regionmap_StartUp, regionmap_Shutdown, OPTIONAL},
    {"teammgr", G, teammgr_Init, teammgr_Shutdown, OPTIONAL},
    {"teamcolours", G, simstart_TeamColours, nullptr, OPTIONAL},
    {"campaign", G, campaign_Init, campaign_Shutdown, OPTIONAL},
    {"exp", T, exp_ReadFile, datatables_StopExp, OPTIONAL},
    {"spells", T, spells_Init, datatables_StopSpells, OPTIONAL},
    {"equipment", T, equipment_Init, datatables_StopEquipment, OPTIONAL},
    {"combattables", T, combattables_ReadFile, datatables_StopCombatTables, OPTIONAL},
    {"combat", G, combat_Init, nullptr, OPTIONAL},  // only the hit-point scale; nothing to free
    {"fow", G, fow_Init, fow_Shutdown, OPTIONAL},
    {"formation", G, formation_Init, nullptr, OPTIONAL},
    {"rebase", C, simstart_Rebase, nullptr, OPTIONAL},
    {"attrib", T, attrib_ReadFile, datatables_StopAttrib, OPTIONAL},
    {"threatratings", G, simstart_ThreatRatings, dcbs_ForgetThreatRatings, OPTIONAL},
};
constexpr int kStepCount = (int)(sizeof(steps) / sizeof(steps[0]));

}  // namespace

// Neither lookup needs its module started (the text lookup answers with the
// fallback without a table, the free name with the disk alone), so the heap
// has them from the first step to the last.
void simstart_CoreEntries(CoreImports* imports) {
    // The heap words its reports through the text table.
    imports->memText = text_GetTextOr;
    // Its dump files skip the names taken on disk and, once they are open, in
    // the archives.
    imports->memFileName = path_GetUniqueFileName;
}

const StartupStep* simstart_GetSteps(int* count) {
    if (count) *count = kStepCount;
    return steps;
}

int simstart_Run(uint32_t groups, uint32_t strict) { return startlist_Run(steps, kStepCount, groups, strict); }
