// Objects outside any mission and the paused camera step. A preview is a DCB
// with its DCBExtra that a front-end screen owns itself (zero-filled by it):
// it is bound to a definition and advanced one frame at a time without the
// rest of the simulation, and never enters the registry's slots or ids.
#pragma once
#include "game/sim/dcbs.h"

// Kept on previews so that they always get the full visual update.
constexpr uint32_t DCBS_PREVIEW_FLAG = DCBF_IN_VIEW;

// The record, or null for a null record or an unknown definition.
DCB* dcbs_SetupPreviewDCB(DCB* record, int defID, float x, float y, uint8_t team, uint8_t level);
void dcbs_UpdatePreviewDCB(DCB* record);
// Before the record is reused or dropped; a name the screen gave is kept.
void dcbs_ResetPreviewDCB(DCB* record);
// The frame step while the game is paused: the camera objects alone move.
void dcbs_UpdateCameraObjects(void);
