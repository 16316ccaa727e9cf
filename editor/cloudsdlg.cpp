// The Clouds dialog (see cloudsdlg.h). Its texts come from the shared text
// table over the template's own.
#include "editor/cloudsdlg.h"

#include <cstring>

#include "editor/terr.h"
#include "platform/win32/winctl.h"
#include "platform/win32/windlg.h"
#include "shared/core/str.h"
#include "shared/core/text.h"

namespace {
// Ids in the shared text table, not control ids. Each one replaces a text of the template when the
// table has it.
constexpr int kTextCaption = 238, kTextSpeed = 239, kTextDensity = 240, kTextDisable = 241;
constexpr int kTextNone = 149, kTextFirstVariant = 242;  // 242 .. 244: variants 1 .. 3

const DialogItem kItems[] = {
    {"STATIC", "Clouds", CLOUDSDLG_SPEED, 8, 8, 60, 10, 0},
    {"COMBOBOX", "", CLOUDSDLG_COMBO, 72, 8, 100, 60, CBS_DROPDOWNLIST | WS_TABSTOP},
    {"STATIC", "", CLOUDSDLG_DENSITY, 8, 26, 160, 10, 0},
    {"BUTTON", "Disable", CLOUDSDLG_DISABLE, 8, 42, 160, 10, BS_AUTOCHECKBOX | WS_TABSTOP},
    {"BUTTON", "OK", IDOK, 40, 60, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
    {"BUTTON", "Cancel", IDCANCEL, 100, 60, 50, 14, BS_PUSHBUTTON | WS_TABSTOP},
};
const DialogTemplate kTemplate = {
    CLOUDSDLG_ID, "Cloud Shadows", DS_MODALFRAME, 0, 0, 180, 80, kItems, (int)(sizeof kItems / sizeof kItems[0])};

struct CloudsDlgData {
    // Set after the first registration, so showing the dialog again does not register the template
    // twice.
    int registered;
};
CloudsDlgData cd;

// A text that is missing or empty in the table leaves the control with the template's own text.
void SetText(HWND dialog, int control, int textId) {
    const char* text = text_GetTextOr(textId, nullptr);
    if (text && *text) SetDlgItemText(dialog, control, text);
}

// The variant number travels as the item's data, so reading the choice back never depends on the
// item's position in the list.
void AddItem(HWND combo, int textId, int data) {
    int at = (int)SendMessage(combo, CB_ADDSTRING, 0, (LPARAM)text_GetTextOr(textId, ""));
    SendMessage(combo, CB_SETITEMDATA, (WPARAM)at, data);
}
}  // namespace

void cloudsdlg_RegisterTemplate(void) {
    if (cd.registered) return;
    windlg_RegisterTemplate(&kTemplate);
    cd.registered = 1;
}

INT_PTR cloudsdlg_Show(HINSTANCE instance, HWND owner) {
    cloudsdlg_RegisterTemplate();
    return DialogBoxParam(instance, MAKEINTRESOURCE(CLOUDSDLG_ID), owner, cloudsdlg_DlgProc, 0);
}

// Fills the controls from the map on WM_INITDIALOG and writes them back on OK alone. Cancel ends
// the dialog before anything is stored.
INT_PTR cloudsdlg_DlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        const char* caption = text_GetTextOr(kTextCaption, nullptr);
        if (caption && *caption) SetWindowText(dialog, caption);
        SetText(dialog, CLOUDSDLG_SPEED, kTextSpeed);
        SetText(dialog, CLOUDSDLG_DENSITY, kTextDensity);
        SetText(dialog, CLOUDSDLG_DISABLE, kTextDisable);
        SetText(dialog, IDOK, 0);
        SetText(dialog, IDCANCEL, 1);
        HWND combo = GetDlgItem(dialog, CLOUDSDLG_COMBO);
        AddItem(combo, kTextNone, 0);
        for (int v = 1; v <= 3; v++) AddItem(combo, kTextFirstVariant + v - 1, v);
        int variant = terr_ReadCloudName();
        int count = (int)SendMessage(combo, CB_GETCOUNT, 0, 0);
        // The current variant is looked up by item data. If no item carries it, nothing gets
        // selected and OK then leaves the cloud as it is.
        for (int i = 0; i < count; i++)
            if ((int)SendMessage(combo, CB_GETITEMDATA, (WPARAM)i, 0) == variant)
                SendMessage(combo, CB_SETCURSEL, (WPARAM)i, 0);
        CheckDlgButton(dialog, CLOUDSDLG_DISABLE, terr_GetCloudsDisabled() ? BST_CHECKED : BST_UNCHECKED);
        HWND owner = GetParent(dialog);
        if (owner) {
            RECT o, d;
            GetWindowRect(owner, &o);
            GetWindowRect(dialog, &d);
            int w = (int)(d.right - d.left), h = (int)(d.bottom - d.top);
            // Centred on the owner: with an owner from 100 to 900 and a dialog 200 wide, the left
            // edge is (100 + 900 - 200) / 2 = 400.
            SetWindowPos(dialog, nullptr, (int)(o.left + o.right - w) / 2, (int)(o.top + o.bottom - h) / 2, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER);
        }
        return 1;
    }
    if (message != WM_COMMAND) return 0;
    if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return 1;
    }
    if (LOWORD(wParam) != IDOK) return 0;
    HWND combo = GetDlgItem(dialog, CLOUDSDLG_COMBO);
    // CB_GETCURSEL gives -1 when nothing is selected, which the range check below turns into no
    // change.
    int at = (int)SendMessage(combo, CB_GETCURSEL, 0, 0);
    char before[TERR_NAME_SIZE];
    // The name is copied out before the variant is set, because the comparison afterwards reads
    // the same map info field again.
    str_SafeCopy(before, terr_GetMapInfo()->cloudName, sizeof before);
    if (at >= 0 && at < (int)SendMessage(combo, CB_GETCOUNT, 0, 0))
        terr_SetCloudVariant((int)SendMessage(combo, CB_GETITEMDATA, (WPARAM)at, 0));
    // The cloud's name is saved and exported: another one changes the map.
    if (strcmp(before, terr_GetMapInfo()->cloudName) != 0) terr_SetModified();
    // Stored on every OK, whether or not the variant changed.
    terr_SetCloudsDisabled(IsDlgButtonChecked(dialog, CLOUDSDLG_DISABLE) == BST_CHECKED);
    EndDialog(dialog, IDOK);
    return 1;
}
