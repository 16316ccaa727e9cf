// The map's build tree: which buildings of the three playable megafactions
// the map forbids. One 280-byte record per map, exported byte for byte as the
// BTDL chunk; the editor sets its three masks (megafactions 1, 2 and 3), in
// which bit b set makes building slot b of that faction's build tree
// unavailable. The BuildTree dialog (348) shows them as 39 check boxes, a
// box checked for an available building. Main thread only.
#pragma once
#include <cstdint>

#include "game/sim/teammgr.h"
#include "platform/win32/windlg.h"

constexpr int BUILDTREEDLG_FACTIONS = 3;  // megafactions 1 to 3
constexpr int BUILDTREEDLG_SLOTS = 13;
constexpr int BUILDTREEDLG_COMMAND = 32832;
enum : int {
    BUILDTREEDLG_ID = 348,
    BUILDTREEDLG_FIRST_BOX = 1258,    // 1258 + 13 x faction + slot
    BUILDTREEDLG_FIRST_FRAME = 1432,  // 1432 .. 1434
};
// Slots 10 and 11 of megafaction 1, which the dialog always marks unavailable.
constexpr int BUILDTREEDLG_LOCKED_FIRST = 10, BUILDTREEDLG_LOCKED_LAST = 11;

// Every building available (a new map).
void buildtreedlg_Reset(void);
// The mask of faction index 0..2 (megafactions 1 to 3); 0 outside.
uint32_t buildtreedlg_GetMask(int faction);
void buildtreedlg_SetMask(int faction, uint32_t mask);
// The whole record as the writer takes it.
const TeamRestrictions* buildtreedlg_GetRecord(void);

// Hands the record to the map writer before it runs; the finish does nothing.
void buildtreedlg_PrepareExport(void);
void buildtreedlg_FinishExport(void);

void buildtreedlg_RegisterTemplate(void);
// The Edit Build Tree command: dialog 348, modal over owner.
INT_PTR buildtreedlg_Show(HWND owner);
INT_PTR buildtreedlg_DlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void buildtreedlg_LoadChecks(HWND dialog);
void buildtreedlg_StoreChecks(HWND dialog);
void buildtreedlg_SetLabels(HWND dialog);
