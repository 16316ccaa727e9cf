// The simulation's import table wired to this build's interface, sound front
// end and command queue, as the game's start-up fills it, for tests that
// watch what the game objects show, play and order. The game's own filling
// (c3_Init, player_Init) would also reset those modules' state.
#pragma once
#include "game/play/player.h"
#include "game/sim/imports.h"
#include "game/ui/automap.h"
#include "game/ui/c3.h"
#include "game/ui/c3main.h"
#include "game/ui/sysmsg.h"
#include "shared/sound/sound.h"

namespace testsupport {

inline void WireSimImports(void) {
    SimImports t;
    t.postAlert = [](int kind, float x, float y, int a, int b) { sysmsg_Post(kind, x, y, a, b); };
    t.addPing = automap_AddPing;
    t.addMessageLine = c3_AddMessageLine;
    t.showLevelUp = c3_ShowLevelUp;
    t.showRankUp = c3_ShowRankUp;
    t.refreshHUD = c3_RefreshHUD;
    t.refreshHUDWindow = c3_RefreshHUDWindow;
    t.refreshCommandPanel = c3main_RefreshCommandPanel;
    t.refreshPlayerList = c3_RefreshPlayerList;
    t.refreshAfterUpgrade = c3_RefreshAfterUpgrade;
    t.objectKilled = c3_OnDCBKilled;
    t.objectRemoved = c3_OnDCBRemoved;
    t.knightAdded = c3_AddToKnightList;
    t.knightRemoved = c3_RemoveFromKnightList;
    t.clearBuildTreeCounters = c3_ClearBuildTreeCounters;
    t.countBuildTreeEntry = c3_CountBuildTreeEntry;
    t.localDefeat = [] {
        c3_SetFogDisplayMode(C3_FOG_HIDDEN);
        c3_RecordLocalDefeat();
    };
    t.selectionChanged = c3_SetSelection;
    t.selectionFocusChanged = c3_SetSelectedDCB;
    t.inCinematic = c3_InCinematic;
    t.findInBuildTree = c3_FindInBuildTree;
    t.isFocus = [](const DCB* o) { return o == c3_GetFocusDCB() ? 1 : 0; };
    t.isShown = [](const DCB* o) {
        return o == c3_GetFocusDCB() || o == c3_GetSelectedDCB() || c3_IsSelected(o) ? 1 : 0;
    };
    t.playSound = sound_PlaySound;
    t.playGameMessage = sound_PlayGameMessage;
    t.playUnitSound = sound_PlayUnitSound;
    t.playSpellSound = sound_PlaySpellSound;
    t.playBuildingSound = sound_PlayBuildingSound;
    t.orderMoveTo = player_CommandMoveTo;
    t.orderHarvest = player_CommandHarvest;
    t.orderAttack = player_CommandAttack;
    t.orderAdvance = player_CommandAdvance;
    t.orderGuard = player_CommandGuard;
    simimports_Set(&t);
}

}  // namespace testsupport
