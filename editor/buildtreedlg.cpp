/*
The map's build tree (see buildtreedlg.h).

The record is the game's own build restrictions: five masks (of which the
editor sets those of megafactions 1 to 3, at bytes 4, 8 and 12), 64 unit ids
and their count, 280 bytes in the file. The dialog labels each box with the
name its building's description gives, and stores every box the user
unchecked as a set bit; bits above the 13 slots, which only a hand-edited
source can hold, stay until the dialog's OK writes the masks afresh.
*/
#include "editor/buildtreedlg.h"

#include <cstring>

#include "editor/tabledlg.h"
#include "game/play/bmssave.h"
#include "shared/data/buildtree.h"
#include "shared/data/desc.h"
#include "shared/data/objdef.h"

namespace {

enum : int { kTextCaption = 1058, kTextFaction1 = 146, kTextFaction2 = 147, kTextFaction3 = 145 };

struct BuildTreeItems {
    DialogItem items[1 + BUILDTREEDLG_FACTIONS + BUILDTREEDLG_FACTIONS * BUILDTREEDLG_SLOTS];
    constexpr BuildTreeItems() : items{} {
        items[0] = {"BUTTON", "OK", IDOK, 290, 190, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP};
        for (int f = 0; f < BUILDTREEDLG_FACTIONS; f++) {
            const int16_t left = (int16_t)(7 + 115 * f);
            items[1 + f] = {"BUTTON", "", BUILDTREEDLG_FIRST_FRAME + f, left, 7, 110, 178, BS_GROUPBOX};
            for (int b = 0; b < BUILDTREEDLG_SLOTS; b++)
                items[1 + BUILDTREEDLG_FACTIONS + f * BUILDTREEDLG_SLOTS + b] = {
                    "BUTTON",
                    "",
                    BUILDTREEDLG_FIRST_BOX + f * BUILDTREEDLG_SLOTS + b,
                    (int16_t)(left + 6),
                    (int16_t)(19 + 12 * b),
                    98,
                    10,
                    BS_AUTOCHECKBOX | WS_TABSTOP};
        }
    }
};
constexpr BuildTreeItems kItems{};
const DialogTemplate kTemplate = {BUILDTREEDLG_ID,
                                  "BuildTree",
                                  DS_MODALFRAME,
                                  0,
                                  0,
                                  347,
                                  211,
                                  kItems.items,
                                  (int)(sizeof kItems.items / sizeof kItems.items[0])};

struct BuildTreeDlgData {
    TeamRestrictions record;
    int registered;
};
BuildTreeDlgData bt;

int Box(int faction, int slot) { return BUILDTREEDLG_FIRST_BOX + faction * BUILDTREEDLG_SLOTS + slot; }

}  // namespace

void buildtreedlg_Reset(void) { bt.record = TeamRestrictions{}; }

uint32_t buildtreedlg_GetMask(int faction) {
    return faction >= 0 && faction < BUILDTREEDLG_FACTIONS ? bt.record.buildingMasks[faction + 1] : 0;
}

void buildtreedlg_SetMask(int faction, uint32_t mask) {
    if (faction >= 0 && faction < BUILDTREEDLG_FACTIONS) bt.record.buildingMasks[faction + 1] = mask;
}

const TeamRestrictions* buildtreedlg_GetRecord(void) { return &bt.record; }

void buildtreedlg_PrepareExport(void) { bmssave_SetBuildTreeDisableList(&bt.record); }
void buildtreedlg_FinishExport(void) {}

void buildtreedlg_LoadChecks(HWND dialog) {
    for (int f = 0; f < BUILDTREEDLG_FACTIONS; f++)
        for (int b = 0; b < BUILDTREEDLG_SLOTS; b++)
            CheckDlgButton(dialog, Box(f, b), (buildtreedlg_GetMask(f) & (1u << b)) ? BST_UNCHECKED : BST_CHECKED);
}

void buildtreedlg_StoreChecks(HWND dialog) {
    for (int f = 0; f < BUILDTREEDLG_FACTIONS; f++) {
        uint32_t mask = 0;
        for (int b = 0; b < BUILDTREEDLG_SLOTS; b++)
            if (IsDlgButtonChecked(dialog, Box(f, b)) != BST_CHECKED) mask |= 1u << b;
        if (mask != buildtreedlg_GetMask(f)) tabledlg_NoteChange();
        buildtreedlg_SetMask(f, mask);
    }
}

void buildtreedlg_SetLabels(HWND dialog) {
    for (int f = 0; f < BUILDTREEDLG_FACTIONS; f++) {
        const BuildTreeSlot* slots = buildtree_GetFactionSlots(f + 1);
        for (int b = 0; b < BUILDTREEDLG_SLOTS; b++) {
            const ObjDef* building = slots ? slots[b].building : nullptr;
            const DescRecord* d = building && building->textID ? desc_GetByID(building->textID) : nullptr;
            // A building without a description is named by its definition.
            const char* name = d && d->name ? d->name : building ? building->name : "";
            SetDlgItemText(dialog, Box(f, b), name);
        }
    }
}

void buildtreedlg_RegisterTemplate(void) {
    if (bt.registered) return;
    windlg_RegisterTemplate(&kTemplate);
    bt.registered = 1;
}

INT_PTR buildtreedlg_Show(HWND owner) {
    buildtreedlg_RegisterTemplate();
    return DialogBoxParam(nullptr, MAKEINTRESOURCE(BUILDTREEDLG_ID), owner, buildtreedlg_DlgProc, 0);
}

INT_PTR buildtreedlg_DlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        tabledlg_SetText(dialog, 0, kTextCaption);
        tabledlg_SetText(dialog, BUILDTREEDLG_FIRST_FRAME, kTextFaction1);
        tabledlg_SetText(dialog, BUILDTREEDLG_FIRST_FRAME + 1, kTextFaction2);
        tabledlg_SetText(dialog, BUILDTREEDLG_FIRST_FRAME + 2, kTextFaction3);
        tabledlg_Center(dialog);
        buildtreedlg_SetLabels(dialog);
        buildtreedlg_LoadChecks(dialog);
        // These two buildings of megafaction 1 are never offered: every OK marks them unavailable.
        for (int b = BUILDTREEDLG_LOCKED_FIRST; b <= BUILDTREEDLG_LOCKED_LAST; b++) {
            EnableWindow(GetDlgItem(dialog, Box(0, b)), FALSE);
            CheckDlgButton(dialog, Box(0, b), BST_UNCHECKED);
        }
        return 1;
    }
    if (message == WM_CLOSE) {
        EndDialog(dialog, IDCANCEL);
        return 1;
    }
    if (message != WM_COMMAND) return 0;
    if (LOWORD(wParam) == IDOK) {
        buildtreedlg_StoreChecks(dialog);
        EndDialog(dialog, IDOK);
        return 1;
    }
    if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return 1;
    }
    return 0;
}
