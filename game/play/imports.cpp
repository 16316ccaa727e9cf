// The missions' folder's import table (see imports.h).
#include "game/play/imports.h"

namespace {

// The member initialisers fill this with the do-nothing defaults, so entries can be called before
// a program sets its own.
PlayImports table;

}  // namespace

// The address stays the same across sets; a held pointer sees the new entries.
const PlayImports* playimports_Get(void) { return &table; }

// Replaces the table rather than merging into it: an entry nulled here falls back to its default,
// not to what an earlier call installed. To add to the table in force, start from a copy of it.
void playimports_Set(const PlayImports* imports) {
    const PlayImports defaults;
    PlayImports t = imports ? *imports : defaults;
#define KEEP(entry) \
    if (!t.entry) t.entry = defaults.entry
    KEEP(pumpFrame);
    KEEP(resetDevice);
    KEEP(tickInterface);
    // This default answers 1 without writing the position, so the caller must initialise it.
    KEEP(viewCamera);
    KEEP(gameFrameDone);
    KEEP(enterFrontEnd);
    KEEP(leaveFrontEnd);
    KEEP(beginMission);
    KEEP(quit);
    KEEP(stateChanged);
    KEEP(showLoadingScreen);
    KEEP(setLoadingStep);
    KEEP(loadingHeartbeat);
    KEEP(showScreen);
    KEEP(applyMapLights);
    KEEP(saveLiveLights);
    KEEP(pushScene);
    KEEP(popScene);
    KEEP(addRefScene);
    KEEP(releaseScene);
    KEEP(addLight);
    KEEP(purgeLights);
    KEEP(purgeMaterials);
    KEEP(flushPrimitives);
    KEEP(buildTerrain);
    KEEP(buildTerrainColourMap);
    KEEP(createPreview);
    KEEP(releasePreview);
    KEEP(stopAllSounds);
    KEEP(stopAmbientLoop);
    KEEP(playEffect);
    KEEP(playErrorSound);
    KEEP(playGameMessage);
    KEEP(setLocalPlayer);
    KEEP(setPlayerCamera);
    KEEP(inCinematic);
    KEEP(endMission);
    KEEP(clearMessageLines);
    KEEP(setFogDisplayMode);
    KEEP(restoreQuestLog);
    KEEP(getQuestLog);
    KEEP(setSelection);
    KEEP(refreshHUD);
    KEEP(clearAnnouncements);
    KEEP(postAlert);
    KEEP(addPing);
    KEEP(hasToolkit);
    KEEP(messageBox);
    KEEP(beginGroups);
    KEEP(getGroupIDs);
    KEEP(setGroupByIDs);
    KEEP(showSelection);
    KEEP(scriptUi);
    KEEP(scriptInterfaceState);
    KEEP(soundLength);
    KEEP(duckSounds);
#undef KEEP
    // Stored only once the copy is complete, so passing the table itself is harmless.
    table = t;
}
