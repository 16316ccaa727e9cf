// The mission-end popups on the toolkit: the victory and defeat box with its
// picture, tune and the mission's own line, and the boxes that ask before
// leaving the mission, the program or loading a saved game, or say that the
// host was lost. The mission-end flow (game/play/missionend.h) describes what
// to show; this module shows it and gives the answer back.
#pragma once

struct MissionEndPopup;
struct RWin;

// Takes the mission-end hooks (c3_Init calls it).
void endpopup_Install(void);
// Shows a popup; 1 when shown (0 without a toolkit root).
int endpopup_Show(const MissionEndPopup* popup);
// The open box (its toolkit kind 3 window), or null.
RWin* endpopup_GetBox(void);
