// The data tables' start-up steps, in the order the game reads them: the
// game's list (game/play/gamestart.h) takes these steps in its own order,
// between its other steps; the data folder's tests, the benchmarks and the
// fuzz targets that work on the demo tables run them alone.
#pragma once
#include "shared/core/startlist.h"

// The steps; each answers 1 when its table loaded.
int datatables_StartObjDef(void);
int datatables_StartBuildTree(void);
// Their shutdowns (the tables' own answer a value the list has no use for).
void datatables_StopObjDef(void);
void datatables_StopUpgrade(void);
void datatables_StopBuildTree(void);
void datatables_StopExp(void);
void datatables_StopSpells(void);
void datatables_StopEquipment(void);
void datatables_StopCombatTables(void);
void datatables_StopAttrib(void);

// The tables' steps, in order, each in the group STARTUP_TABLES.
const StartupStep* datatables_GetSteps(int* count);
// Reads every table from the current folder, stopping at the first that
// fails to load: 1 when all loaded. The caller's shutdown frees them.
int datatables_Load(void);
