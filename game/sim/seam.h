// The simulation's seam with what is only seen or heard. The game objects
// reach the interface and the sound front end through this header alone, and
// what those calls return never changes simulation state, except for these
// answers, which are the same on every machine or never reach a checksum, a
// saved game or a decision of the simulation:
//
//   c3_InCinematic      a cinematic starts and ends through commands and
//                       scripts, in the same frames on every machine.
//   c3_FindInBuildTree  the row and slot of the local faction's build tree;
//                       the object record keeps them for the interface's
//                       counters, which alone read them back.
//   c3_GetFocusDCB, c3_GetSelectedDCB, c3_IsSelected
//                       decide only whether the interface is asked to
//                       refresh its HUD.
//
// Sounds return the sample they started, which the game objects ignore.
#pragma once
#include "game/ui/services.h"
#include "shared/sound/services.h"
