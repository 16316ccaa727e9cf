// The demo data set's object definitions, read from the runnable folder, for
// the editor's object and export tests; and the definitions they place.
#pragma once
#include <unistd.h>

#include <climits>

#include "shared/core/file.h"
#include "shared/data/objdef.h"

namespace editortest {

// Demo definitions (see data/objdef.tab).
constexpr int kWarrior = 10;       // Quelmoor troop, 1 x 1
constexpr int kPriestKnight = 26;  // a Knight
constexpr int kKest = 214;         // a Kest
constexpr int kSentryTower = 54;   // a building of 2 x 2
constexpr int kGarrison = 45;      // a building of 3 x 3
constexpr int kDrillPit = 60;      // a Vossan building of 3 x 3
constexpr int kRaider = 35;        // Vossan infantry
constexpr int kSpearman = 21;      // Jevran infantry
constexpr int kOakTree = 1600;     // a decoration

// Reads the tables once per test program; true when the definitions are there.
inline bool LoadDefinitions() {
    static int loaded = -1;
    if (loaded >= 0) return loaded == 1;
    char here[PATH_MAX];
    if (!getcwd(here, sizeof here) || chdir(ORU_RUN_DIR) != 0) return (loaded = 0);
    file_Init(nullptr);
    objdef_Init(nullptr);
    objdef_ReadSoundSetFile("soundcommandbindings.tab");
    objdef_ReadFile("objdef.tab");
    loaded = objdef_GetObjDefByID(kOakTree) && objdef_GetObjDefByID(kKest) ? 1 : 0;
    if (chdir(here) != 0) loaded = 0;
    return loaded == 1;
}

}  // namespace editortest
