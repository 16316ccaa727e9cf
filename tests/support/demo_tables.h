// The game data tables read from the current folder in the order the game's
// start-up reads them, for benchmarks and fuzz targets that work on the demo
// data set. True when every table loaded.
#pragma once
#include "shared/data/attrib.h"
#include "shared/data/buildtree.h"
#include "shared/data/combattables.h"
#include "shared/data/equipment.h"
#include "shared/data/exp.h"
#include "shared/data/objdef.h"
#include "shared/data/spells.h"
#include "shared/data/upgrade.h"

namespace testsupport {

inline bool LoadDemoTables() {
    ObjDefSettings game = {0.06f, 50.0f};
    objdef_Init(&game);
    bool ok = objdef_ReadSoundSetFile("soundcommandbindings.tab");
    ok &= objdef_ReadFile("objdef.tab") != 0;
    ok &= upgrade_Init() != 0;
    ok &= buildtree_Init() == BUILDTREE_SLOTS;
    ok &= exp_ReadFile() != 0;
    ok &= spells_Init() != 0;
    ok &= equipment_Init() != 0;
    ok &= combattables_ReadFile() != 0;
    ok &= attrib_ReadFile() != 0;
    return ok;
}

}  // namespace testsupport
