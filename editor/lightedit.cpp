/*
The Lighting window (see lightedit.h).

The dialog is made from template 318 and its work is done by the class
procedure lightedit_WndProc, which hands what it leaves to the dialog's
default procedure. Creation posts LIGHTEDIT_MSG_START to the window: the
four panes are made then, one dialog per light kind, hidden, at the top-left
corner of the hidden frame 1194, and the Type box's entry i carries the
pane of kind i. Loading a light leaves the old kind's pane (the Ambient pane
gives the diffuse and specular colours back and the colour choice made
before it) and enters the new one, which fills itself from the light.

Every field writes straight into the light when the user changes it. While
the window fills its fields from a light the busy flag is set, so that the
change handlers do not write back what is being shown.

Each handler answers whether it changed something; the window marks the map
modified then. Pane fields do not (closing the window does).

The window layer keeps no class or window bytes: the class's record (its
name, the offset its windows keep their record at, its live windows) and
each window's record are kept here. The class is unregistered with its last
window.
*/
#include "editor/lightedit.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "editor/lightlist.h"
#include "editor/terr.h"
#include "platform/win32/wincommdlg.h"
#include "shared/core/error.h"
#include "shared/core/mem.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "shared/render/light.h"
#include "shared/render/lightmgr.h"
#include "shared/render/scene.h"

namespace {

constexpr int kWindowDataOffset = 30;
// A window beyond this number is refused in OnCreate with a warning, and lightedit_CreateWindow
// then returns null.
constexpr int kMaxWindows = 8;
// Choices are numbered 0 diffuse, 1 specular, 2 ambient. The radio buttons and the groups of
// colour fields follow the same order, and the code computes their ids from it.
constexpr int kColourChoices = 3;

// One record shared by the open Lighting windows. It is made with the first window and freed when
// windowCount falls to 0 again.
struct LightEditClassData {
    char className[256];
    int windowDataOffset;
    int windowCount;
};

struct LightEditWndData {
    // A plain flag and not a counter: LoadSelectedLight sets it to 1 and puts it back to 0, so
    // loads must not be nested.
    int busy;
    int rememberedChoice;  // the colour choice the Ambient pane put aside
};

// Receives the Lighting window, the pane's own dialog, the editor's light and its engine light.
// Shared controls such as the colour fields live in the window, the kind's own fields in the pane.
typedef void (*PaneFn)(HWND window, HWND pane, EditorLight* editorLight, Light* light);

// Allocated once per kind by CreatePanes and reached only through the item data of the Type box,
// which makes DestroyPanes its one place of release. The pane handle is null when the dialog could
// not be made.
struct LightTypePane {
    HWND pane;
    PaneFn enter;
    PaneFn leave;
};

// A slot is free while its window is null. A used slot owns its data record until OnDestroy.
struct LightEditData {
    LightEditClassData* classData;
    struct {
        HWND window;
        LightEditWndData* data;
    } windows[kMaxWindows];
};
LightEditData le;

// ---- dialog 318 (340 x 260 dialog units)
constexpr DWORD kTab = WS_TABSTOP;
// The three fields of a colour must have consecutive ids in the order red, green, blue, and the
// three colours must follow one another, because the ids are computed from LIGHTEDIT_DIFFUSE_RED.
const DialogItem kItems[] = {
    {"STATIC", "Type", 1222, 6, 6, 30, 8, 0},
    {"COMBOBOX", "", LIGHTEDIT_TYPE, 50, 4, 120, 60, CBS_DROPDOWNLIST | kTab},
    {"STATIC", "Description", 1223, 6, 22, 42, 8, 0},
    {"EDIT", "", LIGHTEDIT_DESCRIPTION, 50, 20, 120, 12, ES_AUTOHSCROLL | kTab},
    {"BUTTON", "Colour", 1224, 6, 36, 164, 76, BS_GROUPBOX},
    {"STATIC", "Red", 1226, 62, 46, 30, 8, 0},
    {"STATIC", "Green", 1227, 98, 46, 30, 8, 0},
    {"STATIC", "Blue", 1228, 134, 46, 30, 8, 0},
    {"BUTTON", "Diffuse", LIGHTEDIT_CHOOSE_DIFFUSE, 10, 57, 48, 10, BS_AUTORADIOBUTTON | WS_GROUP | kTab},
    {"EDIT", "", LIGHTEDIT_DIFFUSE_RED, 60, 56, 34, 12, ES_AUTOHSCROLL | kTab},
    {"EDIT", "", LIGHTEDIT_DIFFUSE_RED + 1, 96, 56, 34, 12, ES_AUTOHSCROLL | kTab},
    {"EDIT", "", LIGHTEDIT_DIFFUSE_RED + 2, 132, 56, 34, 12, ES_AUTOHSCROLL | kTab},
    {"BUTTON", "Specular", LIGHTEDIT_CHOOSE_SPECULAR, 10, 71, 48, 10, BS_AUTORADIOBUTTON},
    {"EDIT", "", LIGHTEDIT_SPECULAR_RED, 60, 70, 34, 12, ES_AUTOHSCROLL | kTab},
    {"EDIT", "", LIGHTEDIT_SPECULAR_RED + 1, 96, 70, 34, 12, ES_AUTOHSCROLL | kTab},
    {"EDIT", "", LIGHTEDIT_SPECULAR_RED + 2, 132, 70, 34, 12, ES_AUTOHSCROLL | kTab},
    {"BUTTON", "Ambient", LIGHTEDIT_CHOOSE_AMBIENT, 10, 85, 48, 10, BS_AUTORADIOBUTTON},
    {"EDIT", "", LIGHTEDIT_AMBIENT_RED, 60, 84, 34, 12, ES_AUTOHSCROLL | kTab},
    {"EDIT", "", LIGHTEDIT_AMBIENT_RED + 1, 96, 84, 34, 12, ES_AUTOHSCROLL | kTab},
    {"EDIT", "", LIGHTEDIT_AMBIENT_RED + 2, 132, 84, 34, 12, ES_AUTOHSCROLL | kTab},
    {"BUTTON", "colorrect", LIGHTEDIT_COLOUR_BUTTON, 60, 99, 106, 10, BS_OWNERDRAW | kTab},
    {"BUTTON", "Enable Light", LIGHTEDIT_ENABLE, 6, 116, 80, 10, BS_CHECKBOX | WS_DISABLED},
    {"STATIC", "typedata", LIGHTEDIT_FRAME, 6, 130, 164, 100, 0},
    {"STATIC", "Lights", 1219, 178, 6, 60, 8, 0},
    {"LISTBOX", "", LIGHTEDIT_LIST, 178, 18, 156, 196, LBS_NOTIFY | kTab},
    {"BUTTON", "Add Light", LIGHTEDIT_ADD, 178, 220, 74, 14, BS_PUSHBUTTON | kTab},
    {"BUTTON", "Remove Light", LIGHTEDIT_REMOVE, 260, 220, 74, 14, BS_PUSHBUTTON | kTab},
    {"BUTTON", "OK", LIGHTEDIT_OK, 260, 240, 74, 14, BS_DEFPUSHBUTTON | kTab},
};
const DialogTemplate kTemplate = {
    LIGHTLIST_DIALOG, "Lighting", 0, 0, 0, 340, 260, kItems, (int)(sizeof kItems / sizeof kItems[0])};

// ---- the panes (164 x 100 dialog units each), children of the window
const DialogItem kPointItems[] = {
    {"BUTTON", "Attenuation", 1229, 0, 0, 164, 36, BS_GROUPBOX},
    {"STATIC", "Constant", 1232, 6, 10, 48, 8, 0},
    {"STATIC", "Linear", 1231, 58, 10, 48, 8, 0},
    {"STATIC", "Quadratic", 1230, 110, 10, 48, 8, 0},
    {"EDIT", "", LIGHTEDIT_ATTENUATION0, 6, 20, 48, 12, ES_AUTOHSCROLL | kTab},
    {"EDIT", "", LIGHTEDIT_ATTENUATION0 + 1, 58, 20, 48, 12, ES_AUTOHSCROLL | kTab},
    {"EDIT", "", LIGHTEDIT_ATTENUATION0 + 2, 110, 20, 48, 12, ES_AUTOHSCROLL | kTab},
    {"STATIC", "Range", 1234, 6, 44, 40, 8, 0},
    {"EDIT", "", LIGHTEDIT_RANGE, 50, 42, 60, 12, ES_AUTOHSCROLL | kTab},
};
const DialogItem kDirectionalItems[] = {
    {"BUTTON", "Yaw", 1246, 0, 0, 164, 30, BS_GROUPBOX},
    {"EDIT", "", LIGHTEDIT_YAW, 6, 12, 60, 12, ES_AUTOHSCROLL | kTab},
    {"BUTTON", "Pitch", 1249, 0, 34, 164, 30, BS_GROUPBOX},
    {"EDIT", "", LIGHTEDIT_PITCH, 6, 46, 60, 12, ES_AUTOHSCROLL | kTab},
};
// The panes reuse ids such as the range, attenuation, yaw and pitch fields. That works because
// each pane is a dialog of its own, so a field must be looked up in its pane and not in the
// Lighting window.
const DialogItem kSpotItems[] = {
    {"BUTTON", "Attenuation", 1229, 0, 0, 164, 34, BS_GROUPBOX},
    {"STATIC", "Constant", 1232, 6, 9, 48, 8, 0},
    {"STATIC", "Linear", 1231, 58, 9, 48, 8, 0},
    {"STATIC", "Quadratic", 1230, 110, 9, 48, 8, 0},
    {"EDIT", "", LIGHTEDIT_ATTENUATION0, 6, 18, 48, 12, ES_AUTOHSCROLL | kTab},
    {"EDIT", "", LIGHTEDIT_ATTENUATION0 + 1, 58, 18, 48, 12, ES_AUTOHSCROLL | kTab},
    {"EDIT", "", LIGHTEDIT_ATTENUATION0 + 2, 110, 18, 48, 12, ES_AUTOHSCROLL | kTab},
    {"STATIC", "Range", 1234, 0, 40, 30, 8, 0},
    {"EDIT", "", LIGHTEDIT_RANGE, 30, 38, 50, 12, ES_AUTOHSCROLL | kTab},
    {"STATIC", "Falloff", 1235, 84, 40, 30, 8, 0},
    {"EDIT", "", LIGHTEDIT_FALLOFF, 114, 38, 50, 12, ES_AUTOHSCROLL | kTab},
    {"STATIC", "Umbra", 1238, 0, 56, 30, 8, 0},
    {"EDIT", "", LIGHTEDIT_UMBRA, 30, 54, 50, 12, ES_AUTOHSCROLL | kTab},
    {"STATIC", "Penumbra", 1236, 84, 56, 30, 8, 0},
    {"EDIT", "", LIGHTEDIT_PENUMBRA, 114, 54, 50, 12, ES_AUTOHSCROLL | kTab},
    {"BUTTON", "Yaw", 1246, 0, 68, 80, 30, BS_GROUPBOX},
    {"EDIT", "", LIGHTEDIT_YAW, 4, 80, 40, 12, ES_AUTOHSCROLL | kTab},
    {"BUTTON", "Absolute", 1245, 46, 81, 32, 10, BS_AUTOCHECKBOX | kTab},
    {"BUTTON", "Pitch", 1249, 84, 68, 80, 30, BS_GROUPBOX},
    {"EDIT", "", LIGHTEDIT_PITCH, 88, 80, 40, 12, ES_AUTOHSCROLL | kTab},
    {"BUTTON", "Absolute", 1248, 130, 81, 32, 10, BS_AUTOCHECKBOX | kTab},
};
const DialogItem kAmbientItems[] = {
    {"STATIC", "The ambient colour lights everything evenly.", 1225, 0, 0, 164, 20, 0},
};
// The item count comes from sizeof, so items must be the array itself and not a pointer to it.
// Without the visible style a pane does not appear before it is shown.
#define LIGHTEDIT_PANE(id, title, items) \
    { id, title, WS_CHILD, 0, 0, 164, 100, items, (int)(sizeof items / sizeof items[0]) }
// The order here carries no meaning, as the panes are found by template id. The link from a light
// kind to its pane is made in kPaneKinds.
const DialogTemplate kPaneTemplates[] = {
    LIGHTEDIT_PANE(LIGHTEDIT_PANE_AMBIENT, "Ambient", kAmbientItems),
    LIGHTEDIT_PANE(LIGHTEDIT_PANE_DIRECTIONAL, "Directional", kDirectionalItems),
    LIGHTEDIT_PANE(LIGHTEDIT_PANE_POINT, "Point", kPointItems),
    LIGHTEDIT_PANE(LIGHTEDIT_PANE_SPOT, "Spot", kSpotItems),
};
#undef LIGHTEDIT_PANE

// Texts each pane takes from the text table when it starts.
struct PaneText {
    int control, text;
};
const PaneText kPointTexts[] = {{1229, 1521}, {1230, 1522}, {1231, 1523}, {1232, 1524}, {1234, 1525}};
const PaneText kDirectionalTexts[] = {{1246, 1501}, {1249, 1502}};
// The two Absolute boxes, 1245 and 1248, share text 1529.
const PaneText kSpotTexts[] = {{1229, 1521}, {1230, 1522}, {1231, 1523}, {1232, 1524}, {1234, 1525}, {1235, 1526},
                               {1238, 1527}, {1236, 1528}, {1245, 1529}, {1246, 1501}, {1248, 1529}, {1249, 1502}};
const PaneText kAmbientTexts[] = {{1225, 1520}};

// A text missing from the table leaves the caption of the template standing.
void SetPaneTexts(HWND pane, const PaneText* texts, int count) {
    for (int i = 0; i < count; i++) {
        const char* text = text_GetTextOr(texts[i].text, nullptr);
        if (text) SetDlgItemText(pane, texts[i].control, text);
    }
}

// ---- records

LightEditWndData* WindowData(HWND window) {
    // Free slots hold a null window, so without the second test a null argument would match one of
    // them.
    for (auto& w : le.windows)
        if (w.window == window && window) return w.data;
    return nullptr;
}

// Null for no entry, for an entry the box does not have and for one whose record DestroyPanes has
// already taken away (item data 0).
LightTypePane* PaneOfEntry(HWND window, int entry) {
    if (entry < 0) return nullptr;
    LRESULT data = SendDlgItemMessage(window, LIGHTEDIT_TYPE, CB_GETITEMDATA, (WPARAM)entry, 0);
    return data == CB_ERR ? nullptr : (LightTypePane*)(uintptr_t)data;
}

// With nothing chosen the box answers -1, which PaneOfEntry turns into null.
LightTypePane* SelectedPane(HWND window) {
    return PaneOfEntry(window, (int)SendDlgItemMessage(window, LIGHTEDIT_TYPE, CB_GETCURSEL, 0, 0));
}

// The list box keeps bare pointers in its item data. They are looked up in the light list before
// use, so callers get a listed light or null.
EditorLight* SelectedLight(HWND window) {
    int line = (int)SendDlgItemMessage(window, LIGHTEDIT_LIST, LB_GETCURSEL, 0, 0);
    if (line < 0) return nullptr;
    LRESULT data = SendDlgItemMessage(window, LIGHTEDIT_LIST, LB_GETITEMDATA, (WPARAM)line, 0);
    auto* e = data == LB_ERR ? nullptr : (EditorLight*)(uintptr_t)data;
    // A line whose light went another way (the list was cleared under the window) loads nothing.
    return lightlist_IndexOf(e) >= 0 ? e : nullptr;
}

// Returns 0, 1 or 2, or -1 when none of the three buttons is checked.
int ColourChoice(HWND window) {
    for (int i = 0; i < kColourChoices; i++)
        if (IsDlgButtonChecked(window, LIGHTEDIT_CHOOSE_DIFFUSE + i) == BST_CHECKED) return i;
    return -1;
}

// Points into the light itself: writing through the result changes the light. Null for a choice
// outside 0..2.
float* ChosenColour(Light* light, int choice) {
    if (choice == 0) return light->diffuse;
    if (choice == 1) return light->specular;
    if (choice == 2) return light->ambient;
    return nullptr;
}

// The button is painted by the owner from the light's colour and the current choice, so it goes
// stale unless this is called after a change of either.
void RepaintColourButton(HWND window) {
    HWND button = GetDlgItem(window, LIGHTEDIT_COLOUR_BUTTON);
    if (!button) return;
    InvalidateRect(button, nullptr, TRUE);
    windlg_ControlChanged(button);
}

void SetFloat(HWND dialog, int id, float value) {
    // 64 characters are enough for the largest float: a sign, 39 digits, the point and 6 decimals
    // make 47, plus the terminator.
    char text[64];
    snprintf(text, sizeof text, "%f", value);
    SetDlgItemText(dialog, id, text);
}

// Text that does not start with a number reads as 0, so emptying a field puts 0 into the light as
// soon as the change is handled.
float GetFloat(HWND dialog, int id) {
    char text[LIGHTEDIT_NUMBER_CHARS + 1];
    GetDlgItemText(dialog, id, text, sizeof text);
    return (float)atof(text);
}

// Accepts a null record and a pane that was never made or is gone, so callers need not test what
// SelectedPane gave them.
void ShowPane(LightTypePane* p, int show) {
    if (p && IsWindow(p->pane)) ShowWindow(p->pane, show ? SW_SHOW : SW_HIDE);
}

// ---- the panes' enter and leave

void EnterPoint(HWND window, HWND pane, EditorLight*, Light* light) {
    SetFloat(pane, LIGHTEDIT_RANGE, light->range);
    for (int i = 0; i < 3; i++) SetFloat(pane, LIGHTEDIT_ATTENUATION0 + i, light->attenuation[i]);
    CheckDlgButton(window, LIGHTEDIT_ENABLE, BST_CHECKED);
}

// The angles come from the editor's light through the light list; the engine light is not needed
// here.
void EnterDirectional(HWND window, HWND pane, EditorLight* e, Light*) {
    SetFloat(pane, LIGHTEDIT_YAW, lightlist_GetYaw(e));
    SetFloat(pane, LIGHTEDIT_PITCH, lightlist_GetPitch(e));
    CheckDlgButton(window, LIGHTEDIT_ENABLE, BST_CHECKED);
}

void EnterSpot(HWND window, HWND pane, EditorLight* e, Light* light) {
    SetFloat(pane, LIGHTEDIT_RANGE, light->range);
    SetFloat(pane, LIGHTEDIT_FALLOFF, light->falloff);
    // The Umbra and Penumbra fields show theta and phi; lightedit_OnPaneCommand writes them back
    // by the same pairing.
    SetFloat(pane, LIGHTEDIT_UMBRA, light->theta);
    SetFloat(pane, LIGHTEDIT_PENUMBRA, light->phi);
    for (int i = 0; i < 3; i++) SetFloat(pane, LIGHTEDIT_ATTENUATION0 + i, light->attenuation[i]);
    SetFloat(pane, LIGHTEDIT_YAW, lightlist_GetYaw(e));
    SetFloat(pane, LIGHTEDIT_PITCH, lightlist_GetPitch(e));
    CheckDlgButton(window, LIGHTEDIT_ENABLE, BST_UNCHECKED);
}

// The diffuse and specular colours and their choice buttons.
const int kNotAmbientControls[] = {LIGHTEDIT_DIFFUSE_RED,    LIGHTEDIT_DIFFUSE_RED + 1,  LIGHTEDIT_DIFFUSE_RED + 2,
                                   LIGHTEDIT_SPECULAR_RED,   LIGHTEDIT_SPECULAR_RED + 1, LIGHTEDIT_SPECULAR_RED + 2,
                                   LIGHTEDIT_CHOOSE_DIFFUSE, LIGHTEDIT_CHOOSE_SPECULAR};

void EnterAmbient(HWND window, HWND, EditorLight*, Light*) {
    for (int id : kNotAmbientControls) EnableWindow(GetDlgItem(window, id), FALSE);
    // The choice has to be noted before the next line replaces it with Ambient. It may be -1 when
    // no button was checked.
    if (LightEditWndData* d = WindowData(window)) d->rememberedChoice = ColourChoice(window);
    lightedit_SetColorChoice(window, 2);
    CheckDlgButton(window, LIGHTEDIT_ENABLE, BST_CHECKED);
}

void LeaveAmbient(HWND window, HWND, EditorLight*, Light*) {
    for (int id : kNotAmbientControls) EnableWindow(GetDlgItem(window, id), TRUE);
    // A remembered -1 is ignored by lightedit_SetColorChoice, and the Ambient choice then stays.
    if (LightEditWndData* d = WindowData(window)) lightedit_SetColorChoice(window, d->rememberedChoice);
}

// For kinds that change nothing outside their own pane and so have nothing to restore.
void LeaveNothing(HWND, HWND, EditorLight*, Light*) {}

struct PaneKind {
    int templateId;
    DLGPROC proc;
    const char* entry;
    PaneFn enter, leave;
};
// Indexed by light kind. The same number is the entry in the Type box, the selection set when a
// light is loaded and the kind given to a new light, so a different order would attach panes to
// the wrong kinds.
const PaneKind kPaneKinds[LIGHT_KINDS] = {
    {LIGHTEDIT_PANE_POINT, lightedit_PointPaneProc, "Point", EnterPoint, LeaveNothing},
    {LIGHTEDIT_PANE_DIRECTIONAL, lightedit_DirectionalPaneProc, "Directional", EnterDirectional, LeaveNothing},
    {LIGHTEDIT_PANE_SPOT, lightedit_SpotPaneProc, "Spot", EnterSpot, LeaveNothing},
    {LIGHTEDIT_PANE_AMBIENT, lightedit_AmbientPaneProc, "Ambient", EnterAmbient, LeaveAmbient},
};

// Does nothing without a pane record or a light. That covers the first load, when the Type box has
// no choice yet and there is no old pane to leave.
void CallPane(HWND window, LightTypePane* p, bool enter, EditorLight* e, Light* light) {
    if (!p) return;
    PaneFn fn = enter ? p->enter : p->leave;
    if (fn && light) fn(window, p->pane, e, light);
}

void CreatePanes(HWND window) {
    HINSTANCE instance = nullptr;
    // Where the frame's client area starts, in the window's client coordinates.
    RECT frame{}, outer{}, inner{}, frameClient{};
    HWND frameWindow = GetDlgItem(window, LIGHTEDIT_FRAME);
    GetWindowRect(frameWindow, &frame);
    GetClientRect(frameWindow, &frameClient);
    GetWindowRect(window, &outer);
    GetClientRect(window, &inner);
    const int x = (int)frame.left + ((int)(frame.right - frame.left) - (int)frameClient.right) / 2 -
                  ((int)(outer.right - outer.left) - (int)inner.right) / 2;
    const int y = (int)frame.top + ((int)(frame.bottom - frame.top) - (int)frameClient.bottom) / 2 -
                  ((int)(outer.bottom - outer.top) - (int)inner.bottom) / 2;
    for (int kind = 0; kind < LIGHT_KINDS; kind++) {
        const PaneKind& k = kPaneKinds[kind];
        // The pane's texts are set during this call, by its WM_INITDIALOG. A pane that cannot be
        // made still gets a record and an entry, so the later kinds keep their numbers.
        HWND pane = CreateDialogParam(instance, MAKEINTRESOURCE(k.templateId), window, k.proc, 0);
        if (pane) {
            ShowWindow(pane, SW_HIDE);
            RECT r{};
            // Moving also sets the size, so the present width and height are read and handed back
            // unchanged.
            GetWindowRect(pane, &r);
            MoveWindow(pane, x, y, (int)(r.right - r.left), (int)(r.bottom - r.top), FALSE);
        }
        auto* record = (LightTypePane*)MEM_ALLOC(sizeof(LightTypePane), 0, "typeItemData");
        if (!record) {
            if (pane) DestroyWindow(pane);
            continue;
        }
        *record = LightTypePane{pane, k.enter, k.leave};
        SendDlgItemMessage(window, LIGHTEDIT_TYPE, CB_INSERTSTRING, (WPARAM)kind, (LPARAM)(uintptr_t)k.entry);
        SendDlgItemMessage(window, LIGHTEDIT_TYPE, CB_SETITEMDATA, (WPARAM)kind, (LPARAM)(uintptr_t)record);
    }
    // The colour choice starts at Diffuse, so that the colour button has something to show before
    // the first load.
    lightedit_SetColorChoice(window, 0);
    CheckDlgButton(window, LIGHTEDIT_ENABLE, BST_CHECKED);
}

// Needs the Type box alive, since the records can be reached only through its entries. It runs
// from WM_DESTROY, which a window receives before its children are destroyed.
void DestroyPanes(HWND window) {
    int count = (int)SendDlgItemMessage(window, LIGHTEDIT_TYPE, CB_GETCOUNT, 0, 0);
    for (int i = 0; i < count; i++) {
        LightTypePane* p = PaneOfEntry(window, i);
        if (!p) continue;
        if (IsWindow(p->pane)) DestroyWindow(p->pane);
        // Cleared before the record is freed, so that a later PaneOfEntry finds null and not a
        // freed pointer.
        SendDlgItemMessage(window, LIGHTEDIT_TYPE, CB_SETITEMDATA, (WPARAM)i, 0);
        MEM_FREE(p);
    }
}

// The selected line written again from its light.
void RewriteSelectedLine(HWND window) {
    int line = (int)SendDlgItemMessage(window, LIGHTEDIT_LIST, LB_GETCURSEL, 0, 0);
    // Read before the deletion, because the light is found through the line that is about to go.
    EditorLight* e = SelectedLight(window);
    if (line < 0 || !e) return;
    char text[LIGHTLIST_DESCRIPTION_SIZE + 32];
    // Formatted from the light and not from the window's fields, so changes must be stored in the
    // light before this function is called.
    lightlist_FormatListText(e, text, sizeof text);
    SendDlgItemMessage(window, LIGHTEDIT_LIST, LB_DELETESTRING, (WPARAM)line, 0);
    SendDlgItemMessage(window, LIGHTEDIT_LIST, LB_INSERTSTRING, (WPARAM)line, (LPARAM)(uintptr_t)text);
    SendDlgItemMessage(window, LIGHTEDIT_LIST, LB_SETITEMDATA, (WPARAM)line, (LPARAM)(uintptr_t)e);
    SendDlgItemMessage(window, LIGHTEDIT_LIST, LB_SETCURSEL, (WPARAM)line, 0);
}

void LoadSelectedLight(HWND window) {
    EditorLight* e = SelectedLight(window);
    LightEditWndData* d = WindowData(window);
    if (!e || !d) return;
    // Set before the first field is filled and cleared at the end on both paths, with or without
    // an engine light. The early return above it leaves the flag untouched.
    d->busy = 1;
    // The light fetched here is held until the light_Release below; a return added between the two
    // would have to release it and clear the busy flag.
    Light* light = lightlist_GetEngineLight(e);
    if (light) {
        // Taken while the Type box still shows the previous kind. Two ambient lights in a row
        // leave and enter the same pane, which restores the colour choice and then notes it again.
        LightTypePane* old = SelectedPane(window);
        CallPane(window, old, false, e, light);
        ShowPane(old, 0);
        // Setting the selection by message sends no CBN_SELCHANGE, so ChangeKind does not run. The
        // pane looked up next belongs to the new kind.
        SendDlgItemMessage(window, LIGHTEDIT_TYPE, CB_SETCURSEL, (WPARAM)light->kind, 0);
        LightTypePane* now = SelectedPane(window);
        CallPane(window, now, true, e, light);
        ShowPane(now, 1);
        const char* description = lightlist_GetDesc(e);
        SetDlgItemText(window, LIGHTEDIT_DESCRIPTION, description ? description : "");
        // Field ids are computed as 3 * c + i from the first: specular green is c = 1, i = 1, so
        // LIGHTEDIT_DIFFUSE_RED + 4.
        const float* colours[3] = {light->diffuse, light->specular, light->ambient};
        for (int c = 0; c < 3; c++)
            for (int i = 0; i < 3; i++) SetFloat(window, LIGHTEDIT_DIFFUSE_RED + 3 * c + i, colours[c][i]);
        RepaintColourButton(window);
        light_Release(light);
    }
    d->busy = 0;
}

// The Type box, the list and OK are left out and stay usable with no light, so a kind can be
// picked before the first light is added.
const int kSwitchedControls[] = {LIGHTEDIT_DESCRIPTION,
                                 LIGHTEDIT_DIFFUSE_RED,
                                 LIGHTEDIT_DIFFUSE_RED + 1,
                                 LIGHTEDIT_DIFFUSE_RED + 2,
                                 LIGHTEDIT_SPECULAR_RED,
                                 LIGHTEDIT_SPECULAR_RED + 1,
                                 LIGHTEDIT_SPECULAR_RED + 2,
                                 LIGHTEDIT_AMBIENT_RED,
                                 LIGHTEDIT_AMBIENT_RED + 1,
                                 LIGHTEDIT_AMBIENT_RED + 2,
                                 LIGHTEDIT_ADD,
                                 LIGHTEDIT_REMOVE,
                                 LIGHTEDIT_CHOOSE_DIFFUSE,
                                 LIGHTEDIT_CHOOSE_SPECULAR,
                                 LIGHTEDIT_CHOOSE_AMBIENT,
                                 LIGHTEDIT_COLOUR_BUTTON};

// Also enables the diffuse and specular fields that the Ambient pane had disabled; entering that
// pane in the load that follows disables them again.
void EnableControls(HWND window, int enable) {
    for (int id : kSwitchedControls) EnableWindow(GetDlgItem(window, id), enable ? TRUE : FALSE);
    ShowPane(SelectedPane(window), enable);
}

// The kind of the selected light changed to the Type box's choice.
void ChangeKind(HWND window) {
    EditorLight* e = SelectedLight(window);
    int kind = (int)SendDlgItemMessage(window, LIGHTEDIT_TYPE, CB_GETCURSEL, 0, 0);
    Light* light = e ? lightlist_GetEngineLight(e) : nullptr;
    if (!light) return;
    if (kind >= 0 && kind < LIGHT_KINDS && (uint32_t)kind != light->kind) {
        // The old pane is found by the kind still stored in the light, since the Type box already
        // shows the user's new choice.
        LightTypePane* old = PaneOfEntry(window, (int)light->kind);
        CallPane(window, old, false, e, light);
        ShowPane(old, 0);
        // Stored after the old pane is left and before the new one is entered, so that the new
        // pane and the rewritten list line see the new kind.
        light->kind = (uint32_t)kind;
        LightTypePane* now = PaneOfEntry(window, kind);
        CallPane(window, now, true, e, light);
        ShowPane(now, 1);
        RewriteSelectedLine(window);
        // The reset comes first and the recomputation after it, so that the recomputed value is
        // the one that remains.
        lightmgr_ResetAmbientColor();
        lightlist_RecomputeSceneAmbients();
        RepaintColourButton(window);
    }
    // Reached also when the kind did not change, to give back the light fetched above.
    light_Release(light);
}

void DrawColourButton(HWND window, const DRAWITEMSTRUCT* item) {
    EditorLight* e = SelectedLight(window);
    // Paints nothing without a light or when the button is disabled, which is its state while the
    // light list is empty.
    if (!e || !e->light || (item->itemState & ODS_DISABLED)) return;
    const float* colour = ChosenColour(e->light, ColourChoice(window));
    const float white[3] = {1.0f, 1.0f, 1.0f};
    // With no colour chosen the button is painted white.
    if (!colour) colour = white;
    int rgb[3];
    // Turns 0..1 into a byte by cutting off the fraction: 0.5 gives 127 and 1.0 gives 255. The
    // mask keeps the low eight bits.
    for (int i = 0; i < 3; i++) rgb[i] = (int)(colour[i] * 255.0f) & 0xFF;
    HBRUSH brush = CreateSolidBrush(RGB(rgb[0], rgb[1], rgb[2]));
    FillRect(item->hDC, &item->rcItem, brush);
    // The brush is made anew for each painting, so it must be deleted each time or handles would
    // pile up.
    DeleteObject(brush);
}

// Does not touch the light itself: the picked colour goes into the fields of the current choice,
// and their change messages store it.
void ChooseLightColour(HWND window) {
    CHOOSECOLOR cc{};
    cc.lStructSize = sizeof cc;
    cc.hwndOwner = window;
    // With CC_RGBINIT the chooser starts from this value, so it opens on black whatever the
    // light's colour is.
    cc.rgbResult = 0;
    cc.lpCustColors = lightlist_GetCustomColorsForChooser();
    cc.Flags = CC_RGBINIT | CC_FULLOPEN | CC_ANYCOLOR;
    // Cancelling leaves the fields and the light as they were.
    if (!ChooseColor(&cc)) return;
    // 1/255, which takes a byte back to 0..1: 128 becomes about 0.50196.
    const float scale = 0.003921569f;
    lightedit_SetColorFields(window, (float)GetRValue(cc.rgbResult) * scale, (float)GetGValue(cc.rgbResult) * scale,
                             (float)GetBValue(cc.rgbResult) * scale);
}

// The Lighting dialog's own procedure: the class procedure does the work.
// It takes over the window once the template's controls exist and hears the
// creation the class would have heard first.
INT_PTR TemplateProc(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
    if (message != WM_INITDIALOG) return 0;
    // The procedure is replaced before WM_CREATE is sent, so that lightedit_WndProc receives it.
    // Its answer is not looked at here; lightedit_CreateWindow recognises a failure by the missing
    // record.
    SetWindowProc(dialog, lightedit_WndProc);
    SendMessage(dialog, WM_CREATE, 0, lParam);
    return 1;
}

// Shared by the four panes, which differ only in their texts. The answer 0 to WM_INITDIALOG keeps
// a pane from taking the focus while it is created.
INT_PTR PaneProc(HWND pane, UINT message, WPARAM wParam, LPARAM lParam, const PaneText* texts, int count) {
    if (message == WM_INITDIALOG) {
        SetPaneTexts(pane, texts, count);
        return 0;
    }
    if (message == WM_COMMAND) lightedit_OnPaneCommand(pane, LOWORD(wParam), (HWND)(uintptr_t)lParam, HIWORD(wParam));
    return 0;
}

// Returns 1 once the window has a slot and a record. The slot is filled last, so a failed
// allocation leaves it free.
int OnCreate(HWND window) {
    int slot = -1;
    for (int i = 0; i < kMaxWindows && slot < 0; i++)
        if (!le.windows[i].window) slot = i;
    if (slot < 0) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "lightedit", "Too many Lighting windows (%d)", kMaxWindows);
        return 0;
    }
    if (!le.classData) {
        le.classData = (LightEditClassData*)MEM_ALLOC(sizeof(LightEditClassData), 0, "LightEditClassData");
        if (!le.classData) return 0;
        *le.classData = LightEditClassData{};
        str_SafeCopy(le.classData->className, LIGHTLIST_CLASS_NAME, sizeof le.classData->className);
        le.classData->windowDataOffset = kWindowDataOffset;
    }
    // When this fails, the class record stays with its count unchanged and serves the next window.
    auto* data = (LightEditWndData*)MEM_ALLOC(sizeof(LightEditWndData), 0, "LightEditWndData");
    if (!data) return 0;
    *data = LightEditWndData{0, 0};
    le.windows[slot].window = window;
    le.windows[slot].data = data;
    le.classData->windowCount++;
    return 1;
}

void OnDestroy(HWND window) {
    // The parent is told first, while the window's record and panes still exist and can be asked
    // for.
    if (HWND parent = GetParent(window))
        SendMessage(parent, LIGHTEDIT_WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, LIGHTLIST_DIALOG),
                    (LPARAM)(uintptr_t)window);
    for (auto& w : le.windows)
        if (w.window == window) {
            MEM_FREE(w.data);
            w.window = nullptr;
            w.data = nullptr;
            // A window refused in OnCreate is in no slot, so it never gets here and does not lower
            // the count.
            if (le.classData && --le.classData->windowCount <= 0) {
                UnregisterClass(le.classData->className, nullptr);
                MEM_FREE(le.classData);
                le.classData = nullptr;
            }
        }
    // Works without the window's record, which is already freed, and so also suits a window that
    // never got one.
    DestroyPanes(window);
}

}  // namespace

/*
==============
The window
==============
*/
HWND lightedit_CreateWindow(HINSTANCE instance, HWND parent, LPARAM parameter) {
    // The templates are registered ahead of the creation, which looks the dialog up by its number.
    // The panes' templates are needed only later, when the start message arrives.
    windlg_RegisterTemplate(&kTemplate);
    for (const DialogTemplate& t : kPaneTemplates) windlg_RegisterTemplate(&t);
    HWND window = CreateDialogParam(instance, MAKEINTRESOURCE(LIGHTLIST_DIALOG), parent, TemplateProc, parameter);
    // The dialog can come into being although OnCreate failed. Having no record is the sign of
    // that, and such a window is destroyed again.
    if (window && !WindowData(window)) {
        DestroyWindow(window);
        return nullptr;
    }
    // The frame only marks where the panes go, so it is hidden; CreatePanes still reads its
    // rectangle.
    if (window) ShowWindow(GetDlgItem(window, LIGHTEDIT_FRAME), SW_HIDE);
    return window;
}

// After their own work, most messages go on to DefDlgProc. The exceptions are a failed creation,
// which answers -1, and WM_DRAWITEM, whose answer says whether the button was drawn here.
LRESULT lightedit_WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        if (!OnCreate(window)) return -1;
        // lParam is the line to select, handed through from lightedit_CreateWindow. Until the
        // message is processed the Type box has no entries and lightedit_GetCurrentPane returns
        // null.
        PostMessage(window, LIGHTEDIT_MSG_START, 0, lParam);
        break;
    case LIGHTEDIT_MSG_START:
        CreatePanes(window);
        // Must follow CreatePanes: loading a light selects an entry in the Type box and enters the
        // pane stored there.
        lightedit_Refresh(window, (int)lParam);
        break;
    case WM_DESTROY: OnDestroy(window); break;
    case WM_DRAWITEM:
        if (wParam != (WPARAM)LIGHTEDIT_COLOUR_BUTTON || !lParam) return 0;
        DrawColourButton(window, (const DRAWITEMSTRUCT*)(uintptr_t)lParam);
        return 1;
    case WM_COMMAND:
        if (lightedit_OnCommand(window, LOWORD(wParam), (HWND)(uintptr_t)lParam, HIWORD(wParam))) terr_SetModified();
        break;
    default: break;
    }
    return DefDlgProc(window, message, wParam, lParam);
}

// Null when the window is gone, when no kind is chosen or when the chosen pane does not exist.
HWND lightedit_GetCurrentPane(HWND window) {
    LightTypePane* p = IsWindow(window) ? SelectedPane(window) : nullptr;
    return p && IsWindow(p->pane) ? p->pane : nullptr;
}

// A window without a record counts as not busy.
int lightedit_IsBusy(HWND window) {
    LightEditWndData* d = WindowData(window);
    return d ? d->busy : 0;
}

INT_PTR lightedit_PointPaneProc(HWND pane, UINT message, WPARAM wParam, LPARAM lParam) {
    return PaneProc(pane, message, wParam, lParam, kPointTexts, (int)(sizeof kPointTexts / sizeof kPointTexts[0]));
}
INT_PTR lightedit_DirectionalPaneProc(HWND pane, UINT message, WPARAM wParam, LPARAM lParam) {
    return PaneProc(pane, message, wParam, lParam, kDirectionalTexts,
                    (int)(sizeof kDirectionalTexts / sizeof kDirectionalTexts[0]));
}
INT_PTR lightedit_SpotPaneProc(HWND pane, UINT message, WPARAM wParam, LPARAM lParam) {
    return PaneProc(pane, message, wParam, lParam, kSpotTexts, (int)(sizeof kSpotTexts / sizeof kSpotTexts[0]));
}
INT_PTR lightedit_AmbientPaneProc(HWND pane, UINT message, WPARAM wParam, LPARAM lParam) {
    return PaneProc(pane, message, wParam, lParam, kAmbientTexts,
                    (int)(sizeof kAmbientTexts / sizeof kAmbientTexts[0]));
}

void lightedit_Refresh(HWND window, int index) {
    const int count = lightlist_GetCount();
    EnableControls(window, count > 0);
    // Add was disabled with the rest just above; without this line an empty list could never get
    // its first light.
    if (count == 0) EnableWindow(GetDlgItem(window, LIGHTEDIT_ADD), TRUE);

    // Must be read before the list box is emptied. It is null when the selected light has just
    // been removed from the light list, and the first line is selected then.
    EditorLight* remembered = SelectedLight(window);
    SendDlgItemMessage(window, LIGHTEDIT_LIST, LB_RESETCONTENT, 0, 0);
    int rememberedLine = -1;
    for (int i = 0; i < count; i++) {
        EditorLight* e = lightlist_GetAt(i);
        char text[LIGHTLIST_DESCRIPTION_SIZE + 32];
        lightlist_FormatListText(e, text, sizeof text);
        SendDlgItemMessage(window, LIGHTEDIT_LIST, LB_INSERTSTRING, (WPARAM)i, (LPARAM)(uintptr_t)text);
        SendDlgItemMessage(window, LIGHTEDIT_LIST, LB_SETITEMDATA, (WPARAM)i, (LPARAM)(uintptr_t)e);
        if (e == remembered) rememberedLine = i;
    }
    // An index other than -1 is selected as given; -1 keeps the light that was selected, at
    // whatever line it now stands.
    if (index != -1)
        SendDlgItemMessage(window, LIGHTEDIT_LIST, LB_SETCURSEL, (WPARAM)index, 0);
    else if (count > 0)
        SendDlgItemMessage(window, LIGHTEDIT_LIST, LB_SETCURSEL, (WPARAM)(rememberedLine >= 0 ? rememberedLine : 0), 0);
    LoadSelectedLight(window);
    // Needed for the empty list, where the load returns before it repaints the button.
    RepaintColourButton(window);
}

void lightedit_SetColorChoice(HWND window, int choice) {
    // Lets callers pass on the -1 of ColourChoice, which changes nothing.
    if (choice < 0 || choice >= kColourChoices) return;
    // Setting a check by program does not clear the others of the group as a click does, so each
    // button is set explicitly.
    for (int i = 0; i < kColourChoices; i++)
        CheckDlgButton(window, LIGHTEDIT_CHOOSE_DIFFUSE + i, i == choice ? BST_CHECKED : BST_UNCHECKED);
    RepaintColourButton(window);
}

void lightedit_SetColorFields(HWND window, float red, float green, float blue) {
    int choice = ColourChoice(window);
    // With no choice made, the Ambient fields are filled.
    int first = choice == 0 ? LIGHTEDIT_DIFFUSE_RED : choice == 1 ? LIGHTEDIT_SPECULAR_RED : LIGHTEDIT_AMBIENT_RED;
    const float values[3] = {red, green, blue};
    for (int i = 0; i < 3; i++) {
        SetFloat(window, first + i, values[i]);
        // A field the program fills tells its window as the user's typing does.
        HWND field = GetDlgItem(window, first + i);
        // Sent and not posted, so each component is stored in the light before the next field is
        // filled. It passes through the window procedure, which marks the map modified.
        SendMessage(window, WM_COMMAND, MAKEWPARAM(first + i, EN_CHANGE), (LPARAM)(uintptr_t)field);
    }
}

// Answers 1 when the command counts as a change of the map. The notification is checked per
// control, because one id also reports events that must be ignored.
int lightedit_OnCommand(HWND window, int id, HWND, int notification) {
    LightEditWndData* d = WindowData(window);
    // Without a record the window is taken as busy, so changes to its fields are not written to a
    // light.
    const int busy = d ? d->busy : 1;
    switch (id) {
    case IDOK:
    case IDCANCEL: DestroyWindow(window); return 1;
    case LIGHTEDIT_ADD: {
        if (notification != BN_CLICKED) return 0;
        int kind = (int)SendDlgItemMessage(window, LIGHTEDIT_TYPE, CB_GETCURSEL, 0, 0);
        // Before any light was shown the Type box has no choice: a point light then.
        if (kind < 0 || kind >= LIGHT_KINDS) kind = LIGHT_POINT;
        EditorLight* e = lightlist_CreateEditorLight((uint32_t)kind, lightmgr_GetNextLightID());
        // The new light joins the current scene: the map keeps the lights its
        // scenes hold, and one in no scene would be gone after a reopen.
        Scene* scene = Scene_GetCurrent();
        // Without a current scene the light is still created and listed, but it is added to no
        // scene.
        if (e && e->light && scene) {
            Scene_AddLight(scene, e->light);
            lightlist_RecomputeSceneAmbients();
        }
        // Gives back the scene fetched above, whether or not the light was added to it.
        if (scene) Scene_Release(scene);
        // Aimed as its angles show it, and as the saved map will aim it.
        lightlist_SetYaw(e, lightlist_GetYaw(e));
        // Selects the new light's line; if none could be made, -1 keeps the former selection.
        lightedit_Refresh(window, e ? lightlist_IndexOf(e) : -1);
        return e != nullptr;
    }
    case LIGHTEDIT_REMOVE: {
        if (notification != BN_CLICKED) return 0;
        EditorLight* e = SelectedLight(window);
        if (!e) return 0;
        // The light leaves the list first, then unused lights are purged, and only then is the
        // list box filled again. Until that refill it still holds the old pointer, which
        // SelectedLight rejects because it is no longer listed.
        lightlist_RemoveLight(e);
        lightmgr_PurgeUnusedLights();
        lightedit_Refresh(window, -1);
        lightlist_RecomputeSceneAmbients();
        // The removal is a change of the map like any other: it is saved, or asked about.
        return 1;
    }
    case LIGHTEDIT_CHOOSE_DIFFUSE:
    case LIGHTEDIT_CHOOSE_SPECULAR:
    case LIGHTEDIT_CHOOSE_AMBIENT:
        if (notification != BN_CLICKED) return 0;
        RepaintColourButton(window);
        return 1;
    case LIGHTEDIT_DESCRIPTION: {
        EditorLight* e = SelectedLight(window);
        // The busy test keeps a load from writing the text it is showing back into the light.
        if (notification != EN_CHANGE || busy || !e) return 0;
        char text[LIGHTEDIT_DESCRIPTION_CHARS + 1];
        GetDlgItemText(window, LIGHTEDIT_DESCRIPTION, text, sizeof text);
        lightlist_SetDesc(e, text);
        // The list line is built from the light, so it is written again once the new description
        // is stored.
        RewriteSelectedLine(window);
        return 1;
    }
    case LIGHTEDIT_TYPE:
        if (notification != CBN_SELCHANGE) return 0;
        ChangeKind(window);
        return 1;
    case LIGHTEDIT_LIST:
        if (notification != LBN_SELCHANGE) return 0;
        LoadSelectedLight(window);
        return 1;
    case LIGHTEDIT_COLOUR_BUTTON:
        if (notification != BN_CLICKED) return 0;
        ChooseLightColour(window);
        return 1;
    default: break;
    }
    // Covers the nine colour fields, from diffuse red to ambient blue.
    if (id >= LIGHTEDIT_DIFFUSE_RED && id < LIGHTEDIT_AMBIENT_RED + 3) {
        EditorLight* e = SelectedLight(window);
        if (notification != EN_CHANGE || busy || !e || !e->light) return 0;
        // Splits the id's distance from the first field into colour and component: a distance of 7
        // gives 7 / 3 = 2 and 7 % 3 = 1, which is ambient green.
        const int set = (id - LIGHTEDIT_DIFFUSE_RED) / 3, component = (id - LIGHTEDIT_DIFFUSE_RED) % 3;
        // The id range above limits set to 0..2, so ChosenColour cannot return null here.
        ChosenColour(e->light, set)[component] = GetFloat(window, id);
        RepaintColourButton(window);
        // Only the ambient colour goes into the scenes' ambients; diffuse and specular changes
        // need no recomputation.
        if (set == 2) lightlist_RecomputeSceneAmbients();
        return 1;
    }
    return 0;
}

int lightedit_OnPaneCommand(HWND pane, int id, HWND, int notification) {
    // The pane knows only its own fields; the list with the selected light and the busy flag
    // belong to its parent.
    HWND window = GetParent(pane);
    if (notification != EN_CHANGE || lightedit_IsBusy(window)) return 0;
    EditorLight* e = SelectedLight(window);
    Light* light = e ? e->light : nullptr;
    if (!light) return 0;
    // Read before the id is known to be a number field; ids outside the switch store nothing and
    // answer 0.
    const float value = GetFloat(pane, id);
    switch (id) {
    case LIGHTEDIT_RANGE: light->range = value; return 1;
    case LIGHTEDIT_FALLOFF: light->falloff = value; return 1;
    case LIGHTEDIT_UMBRA: light->theta = value; return 1;
    case LIGHTEDIT_PENUMBRA: light->phi = value; return 1;
    case LIGHTEDIT_ATTENUATION0:
    case LIGHTEDIT_ATTENUATION0 + 1:
    // The three ids are consecutive, so their distance from the first is the index 0..2, in the
    // order constant, linear, quadratic.
    case LIGHTEDIT_ATTENUATION0 + 2: light->attenuation[id - LIGHTEDIT_ATTENUATION0] = value; return 1;
    // The angles go through the light list, which takes the editor's light; the other values are
    // stored directly in the engine light.
    case LIGHTEDIT_YAW: lightlist_SetYaw(e, value); return 1;
    case LIGHTEDIT_PITCH: lightlist_SetPitch(e, value); return 1;
    default: return 0;
    }
}
