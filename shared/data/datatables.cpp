// The data tables' start-up steps (see datatables.h).
#include "shared/data/datatables.h"

#include "shared/data/attrib.h"
#include "shared/data/buildtree.h"
#include "shared/data/combattables.h"
#include "shared/data/equipment.h"
#include "shared/data/exp.h"
#include "shared/data/objdef.h"
#include "shared/data/spells.h"
#include "shared/data/upgrade.h"

// Puts the data tables' loaders and shutdowns into one ordered list of steps, which
// datatables_Load runs and datatables_GetSteps hands out. The start wrappers turn results that are
// not plainly 1 or 0 into that form, and the stop wrappers drop the shutdowns' return values. No
// table data is held here.
int datatables_StartObjDef(void) {
    if (!objdef_Init(&OBJDEF_GAME_SETTINGS)) return 0;
    int ok = objdef_ReadSoundSetFile("soundcommandbindings.tab") != 0;
    // Read even when the sound set file failed, because &= does not short-circuit; a failure of
    // either file still makes the step answer 0.
    ok &= objdef_ReadFile("objdef.tab") != 0;
    return ok;
}
int datatables_StartBuildTree(void) { return buildtree_Init() == BUILDTREE_SLOTS; }

void datatables_StopObjDef(void) { objdef_Shutdown(); }
void datatables_StopUpgrade(void) { upgrade_Shutdown(); }
void datatables_StopBuildTree(void) { buildtree_Shutdown(); }
void datatables_StopExp(void) { exp_Shutdown(); }
void datatables_StopSpells(void) { spells_Shutdown(); }
void datatables_StopEquipment(void) { equipment_Shutdown(); }
void datatables_StopCombatTables(void) { combattables_Shutdown(); }
void datatables_StopAttrib(void) { attrib_Shutdown(); }

namespace {

constexpr uint32_t T = STARTUP_TABLES;
constexpr int OPTIONAL = 0;

// The game's list holds these same steps, in this order, between its own.
const StartupStep steps[] = {
    {"objdef", T, datatables_StartObjDef, datatables_StopObjDef, OPTIONAL},
    {"upgrade", T, upgrade_Init, datatables_StopUpgrade, OPTIONAL},
    {"buildtree", T, datatables_StartBuildTree, datatables_StopBuildTree, OPTIONAL},
    {"exp", T, exp_ReadFile, datatables_StopExp, OPTIONAL},
    {"spells", T, spells_Init, datatables_StopSpells, OPTIONAL},
    {"equipment", T, equipment_Init, datatables_StopEquipment, OPTIONAL},
    {"combattables", T, combattables_ReadFile, datatables_StopCombatTables, OPTIONAL},
    {"attrib", T, attrib_ReadFile, datatables_StopAttrib, OPTIONAL},
};
// Taken from the array, so a new row is counted without a second edit.
constexpr int kStepCount = (int)(sizeof(steps) / sizeof(steps[0]));

}  // namespace

const StartupStep* datatables_GetSteps(int* count) {
    // A caller that needs just the steps may pass null for count.
    if (count) *count = kStepCount;
    return steps;
}

int datatables_Load(void) { return startlist_Run(steps, kStepCount, STARTUP_TABLES, STARTUP_TABLES); }
