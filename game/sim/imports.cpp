// The simulation's import table (see imports.h).
#include "game/sim/imports.h"

namespace {

// Holds the one table of function pointers through which the simulation calls out. simimports_Set
// completes a local copy first and then assigns it here in one go. simimports_Get hands out the
// address of this same object, so a pointer fetched earlier also sees entries set later.
SimImports table;

}  // namespace

const SimImports* simimports_Get(void) { return &table; }

void simimports_Set(const SimImports* imports) {
    const SimImports defaults;
    SimImports t = imports ? *imports : defaults;
// Fills gaps in the local copy only, so the caller's table keeps its nulls. A new SimImports entry
// needs its own KEEP line, otherwise a null given for it would end up in the table.
#define KEEP(entry) \
    if (!t.entry) t.entry = defaults.entry
    KEEP(postAlert);
    KEEP(addPing);
    KEEP(addMessageLine);
    KEEP(showLevelUp);
    KEEP(showRankUp);
    KEEP(showPlatGain);
    KEEP(refreshHUD);
    KEEP(refreshHUDWindow);
    KEEP(refreshCommandPanel);
    KEEP(refreshPlayerList);
    KEEP(refreshAfterUpgrade);
    KEEP(objectKilled);
    KEEP(objectRemoved);
    KEEP(knightAdded);
    KEEP(knightRemoved);
    KEEP(clearBuildTreeCounters);
    KEEP(countBuildTreeEntry);
    KEEP(localDefeat);
    KEEP(visualChanged);
    KEEP(objectChangesTeam);
    KEEP(selectObject);
    KEEP(inCinematic);
    KEEP(findInBuildTree);
    KEEP(isFocus);
    KEEP(isShown);
    KEEP(playSound);
    KEEP(playGameMessage);
    KEEP(playUnitSound);
    KEEP(playSpellSound);
    KEEP(playBuildingSound);
    KEEP(playAttackSound);
    KEEP(playWaterSplash);
    KEEP(updateObjectSamples);
    KEEP(sampleStillPlays);
    KEEP(sampleLevels);
    KEEP(sampleEnd);
    KEEP(sampleTag);
    KEEP(inView);
    KEEP(soundFile);
    KEEP(orderMoveTo);
    KEEP(orderHarvest);
    KEEP(orderAttack);
    KEEP(orderAdvance);
    KEEP(orderGuard);
    KEEP(spellApplied);
    KEEP(upgradeGained);
    KEEP(researchEnded);
    KEEP(listObject);
    KEEP(countTeams);
#undef KEEP
    table = t;
}
