// The Camera Tools sheet (see camtools.h).
//
// The Camera page works on the current camera's current state; a state
// without an object (terrIndex -1) is edited in its fields alone, and the
// 3D view never moves for it. Camera View lends the 3D view to the camera:
// ticking it saves the view, the view then follows the camera object, and
// unticking it leaves the object where the view was and puts the saved view
// back. While a handler writes the pages' own edit fields the updating flag
// is set, so the change notifications those writes cause are not taken for
// the user's typing.
#include "editor/camtools.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "editor/objpalette.h"
#include "editor/objtype.h"
#include "editor/objvisual.h"
#include "editor/renderwnd.h"
#include "editor/scriptedit.h"
#include "editor/terr.h"
#include "editor/terrobj.h"
#include "editor/undo.h"
#include "platform/win32/wincommdlg.h"
#include "platform/win32/windlg.h"
#include "platform/win32/winmsgbox.h"
#include "platform/win32/winrange.h"
#include "platform/win32/winsheet.h"
#include "shared/core/str.h"
#include "shared/core/text.h"
#include "shared/data/objdef.h"
#include "shared/world/gblock.h"
#include "shared/world/modelmgr.h"
#include "shared/world/terrain.h"

namespace {

constexpr int kTextStateItem = 1507;  // "%s: %02d" of it and the state number
constexpr const char* kUntitled = "Untitled_#%02d";
constexpr const char* kCameraDefinition = "Editor Camera";
constexpr float kCameraRise = 5.0f;  // a placed camera object stands this far above the ground
// Lowest height above the ground a camera state takes from the edit, the slider or the 3D view. It
// equals the height slider's lower end, 50 hundredths.
constexpr float kMinHeight = 0.5f;
constexpr int kTrimmedWidth = 165;  // the sheet and its tab control lose this much width
constexpr int kSheetTop = 40;
constexpr int kNumberSize = 20;  // an edit's text read as a number: 19 characters at most
// Grey shown on the colour button while no light is current.
constexpr COLORREF kNoLightColour = 0x808080;

// The ids written as plain numbers belong to group boxes and captions. They turn up again in
// kCameraLabels, so a renumbering has to be made in both tables.
const DialogItem kCameraItems[] = {
    {"BUTTON", "Create Camera", CAMTOOLS_CREATE_CAMERA, 4, 4, 60, 14, BS_PUSHBUTTON | WS_TABSTOP},
    {"BUTTON", "Camera View", CAMTOOLS_CAMERA_VIEW, 68, 4, 60, 14, BS_AUTOCHECKBOX | BS_PUSHLIKE | WS_TABSTOP},
    {"BUTTON", "Delete Camera", CAMTOOLS_DELETE_CAMERA, 132, 4, 60, 14, BS_PUSHBUTTON | WS_TABSTOP},
    {"BUTTON", "Name Camera", 1418, 4, 22, 188, 86, BS_GROUPBOX},
    {"EDIT", "", CAMTOOLS_CAMERA_NAME, 10, 34, 176, 12, ES_AUTOHSCROLL | WS_TABSTOP},
    {"LISTBOX", "", CAMTOOLS_CAMERA_LIST, 10, 50, 176, 52, LBS_NOTIFY | WS_TABSTOP},
    {"BUTTON", "Point At", 1419, 4, 112, 92, 28, BS_GROUPBOX},
    {"COMBOBOX", "", CAMTOOLS_POINT_AT, 10, 122, 80, 80, CBS_DROPDOWNLIST | WS_TABSTOP},
    {"BUTTON", "Chase", 1420, 100, 112, 92, 28, BS_GROUPBOX},
    {"COMBOBOX", "", CAMTOOLS_CHASE, 106, 122, 80, 80, CBS_DROPDOWNLIST | WS_TABSTOP},
    {"BUTTON", "Location", 1421, 4, 144, 188, 66, BS_GROUPBOX},
    {"STATIC", "V-Height", 1422, 10, 156, 34, 10, 0},
    {"EDIT", "", CAMTOOLS_HEIGHT_EDIT, 46, 154, 30, 12, ES_AUTOHSCROLL | WS_TABSTOP},
    {TRACKBAR_CLASS, "", CAMTOOLS_HEIGHT_SLIDER, 80, 154, 106, 14, WS_TABSTOP},
    {"STATIC", "Yaw", 1243, 10, 174, 34, 10, 0},
    {"EDIT", "", CAMTOOLS_YAW_EDIT, 46, 172, 30, 12, ES_AUTOHSCROLL | WS_TABSTOP},
    {TRACKBAR_CLASS, "", CAMTOOLS_YAW_SLIDER, 80, 172, 106, 14, WS_TABSTOP},
    {"STATIC", "Pitch", 1247, 10, 192, 34, 10, 0},
    {"EDIT", "", CAMTOOLS_PITCH_EDIT, 46, 190, 30, 12, ES_AUTOHSCROLL | WS_TABSTOP},
    {TRACKBAR_CLASS, "", CAMTOOLS_PITCH_SLIDER, 80, 190, 106, 14, WS_TABSTOP},
    {"BUTTON", "Iris", 1423, 4, 214, 92, 28, BS_GROUPBOX},
    {"BUTTON", "Full", CAMTOOLS_IRIS_FULL, 10, 226, 38, 10, BS_AUTORADIOBUTTON | WS_TABSTOP},
    {"BUTTON", "Closed", CAMTOOLS_IRIS_CLOSED, 50, 226, 40, 10, BS_AUTORADIOBUTTON},
    {"BUTTON", "Camera State", 1424, 100, 214, 92, 28, BS_GROUPBOX},
    {"COMBOBOX", "", CAMTOOLS_CAMERA_STATE, 106, 224, 80, 80, CBS_DROPDOWNLIST | WS_TABSTOP},
};
const DialogTemplate kCameraTemplate = {CAMTOOLS_CAMERA_PAGE,
                                        "Camera",
                                        0,
                                        0,
                                        0,
                                        196,
                                        248,
                                        kCameraItems,
                                        (int)(sizeof kCameraItems / sizeof kCameraItems[0])};

// The three effect buttons must keep consecutive ids in the order None, Flicker, Pulse, because
// the stored effect is the distance from the first id. Group box and caption ids are repeated in
// kLightLabels.
const DialogItem kLightItems[] = {
    {"BUTTON", "Create Light", CAMTOOLS_CREATE_LIGHT, 4, 4, 60, 14, BS_PUSHBUTTON | WS_TABSTOP},
    {"BUTTON", "View Selected", CAMTOOLS_VIEW_SELECTED, 68, 4, 60, 14, BS_PUSHBUTTON | WS_TABSTOP},
    {"BUTTON", "Name Light", 1425, 4, 22, 188, 86, BS_GROUPBOX},
    {"EDIT", "", CAMTOOLS_LIGHT_NAME, 10, 34, 176, 12, ES_AUTOHSCROLL | WS_TABSTOP},
    {"LISTBOX", "", CAMTOOLS_LIGHT_LIST, 10, 50, 176, 52, LBS_NOTIFY | WS_TABSTOP},
    {"BUTTON", "Location", 1421, 4, 112, 188, 28, BS_GROUPBOX},
    {"STATIC", "V-Height", 1422, 10, 124, 34, 10, 0},
    {"EDIT", "", CAMTOOLS_LIGHT_HEIGHT_EDIT, 46, 122, 30, 12, ES_AUTOHSCROLL | WS_TABSTOP},
    {TRACKBAR_CLASS, "", CAMTOOLS_LIGHT_HEIGHT_SLIDER, 80, 122, 106, 14, WS_TABSTOP},
    {"BUTTON", "Pick Color", 1426, 4, 144, 92, 40, BS_GROUPBOX},
    {"BUTTON", "Ambient Color", CAMTOOLS_LIGHT_COLOUR, 10, 156, 80, 22, BS_OWNERDRAW | WS_TABSTOP},
    {"BUTTON", "Lighting Effect", 1427, 100, 144, 92, 40, BS_GROUPBOX},
    {"BUTTON", "None", CAMTOOLS_EFFECT_NONE, 106, 154, 80, 8, BS_AUTORADIOBUTTON | WS_TABSTOP},
    {"BUTTON", "Flicker", CAMTOOLS_EFFECT_FLICKER, 106, 163, 80, 8, BS_AUTORADIOBUTTON},
    {"BUTTON", "Pulse", CAMTOOLS_EFFECT_PULSE, 106, 172, 80, 8, BS_AUTORADIOBUTTON},
    {"STATIC", "Duration", 1428, 10, 190, 40, 10, 0},
    {"EDIT", "", CAMTOOLS_DURATION, 52, 188, 30, 12, ES_AUTOHSCROLL | WS_TABSTOP},
    {"STATIC", "Ease In", 1429, 10, 204, 40, 10, 0},
    {"EDIT", "", CAMTOOLS_EASE_IN, 52, 202, 30, 12, ES_AUTOHSCROLL | WS_TABSTOP},
    {"STATIC", "Ease Out", 1430, 10, 218, 40, 10, 0},
    {"EDIT", "", CAMTOOLS_EASE_OUT, 52, 216, 30, 12, ES_AUTOHSCROLL | WS_TABSTOP},
    {"BUTTON", "Lighting State", 1431, 100, 188, 92, 28, BS_GROUPBOX},
    {"COMBOBOX", "", CAMTOOLS_LIGHT_STATE, 106, 198, 80, 80, CBS_DROPDOWNLIST | WS_TABSTOP},
    {"BUTTON", "Save", CAMTOOLS_LIGHT_SAVE, 100, 224, 44, 14, BS_PUSHBUTTON | WS_TABSTOP},
    {"BUTTON", "Load", CAMTOOLS_LIGHT_LOAD, 148, 224, 44, 14, BS_PUSHBUTTON | WS_TABSTOP},
};
const DialogTemplate kLightsTemplate = {
    CAMTOOLS_LIGHTS_PAGE, "Lights", 0, 0, 0, 196, 248, kLightItems, (int)(sizeof kLightItems / sizeof kLightItems[0])};

// The controls whose labels come from the text table.
struct Label {
    int control, text;
};
// Pairs a control id with a text id. The captions in the template above remain where the table has
// no text.
const Label kCameraLabels[] = {
    {CAMTOOLS_CREATE_CAMERA, 1494},
    {CAMTOOLS_CAMERA_VIEW, 1505},
    {CAMTOOLS_DELETE_CAMERA, 1506},
    {1418, 1496},
    {1419, 1497},
    {1420, 1498},
    {1421, 1499},
    {1422, 1500},
    {1243, 1501},
    {1247, 1502},
    {1423, 1503},
    {CAMTOOLS_IRIS_FULL, 1495},
    {CAMTOOLS_IRIS_CLOSED, 802},
    {1424, 1504},
};
// Ids 1421 and 1422 occur on the Camera page too. That is no clash, since each page is a dialog of
// its own and labels are set by page handle.
const Label kLightLabels[] = {
    {CAMTOOLS_CREATE_LIGHT, 1508},
    {CAMTOOLS_VIEW_SELECTED, 1509},
    {1425, 1513},
    {1421, 1499},
    {1422, 1500},
    {1426, 1515},
    {CAMTOOLS_LIGHT_COLOUR, 1510},
    {1427, 1516},
    {CAMTOOLS_EFFECT_NONE, 149},
    {CAMTOOLS_EFFECT_FLICKER, 1511},
    {CAMTOOLS_EFFECT_PULSE, 1512},
    {1428, 1517},
    {1429, 1518},
    {1430, 1519},
    {1431, 1514},
    {CAMTOOLS_LIGHT_SAVE, 162},
    {CAMTOOLS_LIGHT_LOAD, 576},
};

// Everything the sheet remembers between messages. The states and lights outlast the window:
// closing the sheet clears only the handles, and showing it again resets the current numbers but
// not the contents.
struct CamToolsData {
    int initialised;                                           // the states hold no object from the first use
    CamToolsState states[CAMTOOLS_CAMERAS * CAMTOOLS_STATES];  // camera-major
    CamToolsLight lights[CAMTOOLS_LIGHTS * CAMTOOLS_STATES];   // light-major
    int registered;
    HWND sheet, cameraPage, lightsPage;
    int camera = -1, cameraState = 0;  // -1 for no camera
    int light = -1, lightState = 0;    // -1 for no light
    // The view as it was when Camera View was ticked. camtools_LeaveCameraView puts it back, so it
    // must be filled before the view is first moved to the camera.
    float savedPosition[4];
    uint32_t savedYaw, savedPitch;
    // The colour dialog's custom colours, kept here so that they survive from one opening to the
    // next.
    COLORREF custom[16];
    // Nonzero while the program itself writes to the pages; the handlers of EN_CHANGE then do
    // nothing.
    int updating;
    int buttonHeight;  // of the sheet's buttons, removed at creation
    int cameraDefId;   // "Editor Camera", 0 when there is none
    // Replaces the system message box when set; null uses MessageBox.
    int (*box)(HWND, const char*, const char*, UINT);
};
CamToolsData ct;

// Zeroed memory is not an empty state, because terrIndex 0 is a real object slot. The reset puts
// -1 there before the first state is handed out.
void EnsureStates(void) {
    if (!ct.initialised) camtools_ResetStates();
}

// Null while no camera is current, since camtools_GetState refuses the number -1. Handlers rely on
// this test instead of checking ct.camera themselves.
CamToolsState* Current(void) { return camtools_GetState(ct.camera, ct.cameraState); }
CamToolsLight* CurrentLight(void) { return camtools_GetLight(ct.light, ct.lightState); }

// The placed object of a state; null when it has none.
TerrObject* StateObject(const CamToolsState* s) {
    // A slot whose id is 0 is free, so a state still pointing at a removed object counts as having
    // none.
    if (!s || s->terrIndex < 0) return nullptr;
    TerrObject* o = terr_GetObject(s->terrIndex);
    return o && o->id ? o : nullptr;
}

int ShowBox(HWND owner, int text, int caption) {
    const char* t = text_GetTextOr(text, "");
    const char* c = text_GetTextOr(caption, "");
    return ct.box ? ct.box(owner, t, c, MB_ICONEXCLAMATION) : MessageBox(owner, t, c, MB_ICONEXCLAMATION);
}

void SetLabels(HWND page, const Label* labels, int count) {
    for (int i = 0; i < count; i++) {
        const char* text = text_GetTextOr(labels[i].text, nullptr);
        // A missing or empty text leaves the control with the caption from its template.
        if (text && *text) SetDlgItemText(page, labels[i].control, text);
    }
}

// The whole part, held to the int range (a typed or read value may be any size).
int Whole(double value) {
    // Written as a negated comparison so that NaN lands here as well and gives 0. Other values
    // lose their fraction towards zero: 2.9 gives 2, -1e12 gives INT_MIN and 1e12 gives INT_MAX.
    if (!(value > (double)INT_MIN)) return value < 0.0 ? INT_MIN : 0;
    return value < (double)INT_MAX ? (int)value : INT_MAX;
}

// Writes one of the page's own edits without its change being taken for typing.
void SetEdit(HWND page, int control, const char* format, double value) {
    char text[32];
    // The second character of the format picks the argument's type: "%d" needs an int and takes
    // the whole part, while formats such as "%1.2f" get the double. A new format has to follow
    // this pattern.
    if (format[1] == 'd')
        str_SafeSprintf(text, sizeof text, format, Whole(value));
    else
        str_SafeSprintf(text, sizeof text, format, value);
    // The earlier value is restored rather than 0, because a refresh calls this many times while
    // its own flag must stay set.
    const int was = ct.updating;
    ct.updating = 1;
    SetDlgItemText(page, control, text);
    ct.updating = was;
}

// A typed number; what is no finite number reads as 0.
float ReadNumber(HWND page, int control) {
    char text[kNumberSize] = "";
    GetDlgItemText(page, control, text, sizeof text);
    // strtod stops at the first character that does not fit, so "12abc" reads as 12 and an empty
    // edit as 0. Half-typed text therefore always yields a usable value.
    const float value = (float)strtod(text, nullptr);
    return std::isfinite(value) ? value : 0.0f;
}

// Sliders need no updating flag: the pages' WM_HSCROLL handlers react to TB_THUMBTRACK alone,
// which comes from a dragged thumb.
void SetSlider(HWND page, int control, int position) { SendDlgItemMessage(page, control, TBM_SETPOS, TRUE, position); }

void FillStateCombo(HWND page, int control, int current) {
    HWND combo = GetDlgItem(page, control);
    SendMessage(combo, CB_RESETCONTENT, 0, 0);
    const char* label = text_GetTextOr(kTextStateItem, "State");
    // Items are added in state order and carry no data, so the index of the selected item is the
    // state number. State 3 shows as "State: 03" when the table has no label.
    for (int s = 0; s < CAMTOOLS_STATES; s++) {
        char item[96];
        str_SafeSprintf(item, sizeof item, "%s: %02d", label, s);
        SendMessage(combo, CB_ADDSTRING, 0, (LPARAM)item);
    }
    SendMessage(combo, CB_SETCURSEL, (WPARAM)current, 0);
}

// Selected list or combo item's data; -1 when none is selected.
LPARAM SelectedData(HWND page, int control, UINT getSelection, UINT getData) {
    HWND c = GetDlgItem(page, control);
    // The list box and the combo box both answer a negative value when nothing is selected, so one
    // test serves both kinds.
    LRESULT at = SendMessage(c, getSelection, 0, 0);
    return at < 0 ? -1 : (LPARAM)SendMessage(c, getData, (WPARAM)at, 0);
}

// The selected list item shows text again, keeping its place and data.
void RenameSelected(HWND page, int control, const char* text, int data) {
    HWND list = GetDlgItem(page, control);
    LRESULT at = SendMessage(list, LB_GETCURSEL, 0, 0);
    if (at < 0) return;
    // A list box cannot change an item's text in place, so the item is removed and inserted at the
    // same index. That loses its data and the selection, and both are set again below.
    SendMessage(list, LB_DELETESTRING, (WPARAM)at, 0);
    LRESULT put = SendMessage(list, LB_INSERTSTRING, (WPARAM)at, (LPARAM)text);
    if (put < 0) return;
    SendMessage(list, LB_SETITEMDATA, (WPARAM)put, data);
    SendMessage(list, LB_SETCURSEL, (WPARAM)put, 0);
}

// Yaw and pitch in degrees (0..360) of the view from one point to another:
// yaw 90 faces +y, pitch 90 looks straight down.
void AnglesToPoint(const float from[3], const float to[3], float* yaw, float* pitch) {
    const double dx = to[0] - from[0], dy = to[1] - from[1], dz = to[2] - from[2];
    // From (0, 0, 10) to (10, 0, 0) the differences are 10, 0, -10, which gives yaw 0 and pitch
    // 45. A target as far above instead gives -45, which the wrap below turns into 315.
    double y = atan2(dy, dx) * 180.0 / M_PI, p = atan2(-dz, sqrt(dx * dx + dy * dy)) * 180.0 / M_PI;
    if (y < 0.0) y += 360.0;
    if (p < 0.0) p += 360.0;
    *yaw = (float)y;
    *pitch = (float)p;
}

// The check box itself is the only record of whether the view is lent; without a page the answer
// is no.
int CameraViewOn(void) {
    return ct.cameraPage && IsDlgButtonChecked(ct.cameraPage, CAMTOOLS_CAMERA_VIEW) == BST_CHECKED;
}

// Camera View switched off from the program (a new camera became current).
void EndCameraView(HWND page) {
    // Must run while ct.camera still names the camera holding the view, because leaving writes the
    // view's position into the current camera's object. Unchecking the box from code sends no
    // BN_CLICKED, so the view is not left twice.
    if (!CameraViewOn()) return;
    camtools_LeaveCameraView(page);
    CheckDlgButton(ct.cameraPage, CAMTOOLS_CAMERA_VIEW, BST_UNCHECKED);
}

/*
==============
Camera page events
==============
*/
void OnCameraName(HWND page) {
    // A camera's name is kept in its state 0 whichever state is being edited, and the placed
    // object carries a copy.
    CamToolsState* first = camtools_GetState(ct.camera, 0);
    if (!first) return;
    // Renaming the list item must not be taken for input, so the flag covers the whole exchange.
    ct.updating = 1;
    GetDlgItemText(page, CAMTOOLS_CAMERA_NAME, first->name, CAMTOOLS_NAME_SIZE);
    if (TerrObject* o = StateObject(first)) str_SafeCopy(o->name, first->name, TERR_OBJECT_NAME_SIZE);
    RenameSelected(page, CAMTOOLS_CAMERA_LIST, first->name, ct.camera);
    ct.updating = 0;
}

// Stores the chosen unit id and, when both the camera and the unit have objects, turns the camera
// once towards where the unit stands now. Without a selection the id becomes -1 and the angles
// stay as they are.
void OnPointAt(HWND page) {
    CamToolsState* s = Current();
    if (!s) return;
    ct.updating = 1;
    s->pointAt = (int32_t)SelectedData(page, CAMTOOLS_POINT_AT, CB_GETCURSEL, CB_GETITEMDATA);
    TerrObject* o = StateObject(s);
    const TerrObject* target = s->pointAt >= 0 ? terr_GetObject(terr_FindObjectByUnitId(s->pointAt)) : nullptr;
    if (o && target && target->id) {
        const int viewOn = CameraViewOn();
        if (viewOn) {
            uint32_t yaw, pitch, roll;
            // While the view is lent the user may have moved it. The object is brought to the
            // view's position first, so the angles are worked out from there; the view's own
            // angles are not used.
            renderwnd_GetCamera(o->position, &yaw, &pitch, &roll);
        }
        AnglesToPoint(o->position, target->position, &s->yaw, &s->pitch);
        // An object's rotation holds pitch, roll and yaw in that order, in degrees, with the roll
        // cleared here.
        o->rotation[0] = s->pitch;
        o->rotation[1] = 0.0f;
        o->rotation[2] = s->yaw;
        SetSlider(page, CAMTOOLS_YAW_SLIDER, Whole(s->yaw));
        SetSlider(page, CAMTOOLS_PITCH_SLIDER, Whole(s->pitch));
        SetEdit(page, CAMTOOLS_YAW_EDIT, "%d", s->yaw);
        SetEdit(page, CAMTOOLS_PITCH_EDIT, "%d", s->pitch);
        // Turns the lent view to the new angles. The view saved when the box was ticked is not
        // touched.
        if (viewOn) camtools_EnterCameraView();
    }
    ct.updating = 0;
}

// Applies a typed value to the state, its object if there is one, and the matching slider. The
// edit is not rewritten, as that would disturb the text under the user's cursor.
void OnCameraEdit(HWND page, int control) {
    CamToolsState* s = Current();
    if (!s) return;
    TerrObject* o = StateObject(s);
    const float value = ReadNumber(page, control);
    if (control == CAMTOOLS_HEIGHT_EDIT) {
        // A typed 0.2 is stored as 0.5, while the edit goes on showing 0.2.
        s->height = value < kMinHeight ? kMinHeight : value;
        // A state's height is measured from the ground, the object's from the map's zero: height 5
        // over ground at 12 puts the object at 17.
        if (o) o->position[2] = terrain_GetHeight(o->position[0], o->position[1], 0) + s->height;
        SetSlider(page, CAMTOOLS_HEIGHT_SLIDER, Whole(s->height * 100.0));
    } else if (control == CAMTOOLS_YAW_EDIT) {
        s->yaw = value;
        if (o) o->rotation[2] = value;
        SetSlider(page, CAMTOOLS_YAW_SLIDER, Whole(value));
    } else {
        s->pitch = value;
        if (o) o->rotation[0] = value;
        SetSlider(page, CAMTOOLS_PITCH_SLIDER, Whole(value));
    }
}

// Applies a dragged slider to the state and object and writes the value into the edit beside it. A
// state without an object changes in its fields alone.
void OnCameraSlider(HWND page, HWND slider, int position) {
    CamToolsState* s = Current();
    if (!s) return;
    const int viewOn = CameraViewOn();
    // Leaving first stores the position the user flew to in the object; entering again at the end
    // shows the object with the new value. Without this step the re-entry would throw that
    // movement away.
    if (viewOn) camtools_LeaveCameraView(page);
    TerrObject* o = StateObject(s);
    const int id = GetDlgCtrlID(slider);
    if (id == CAMTOOLS_HEIGHT_SLIDER) {
        // One slider step is a hundredth of a unit, so position 525 is a height of 5.25.
        s->height = (float)position * 0.01f;
        if (s->height < kMinHeight) s->height = kMinHeight;
        if (o) o->position[2] = terrain_GetHeight(o->position[0], o->position[1], 0) + s->height;
        SetEdit(page, CAMTOOLS_HEIGHT_EDIT, "%1.2f", s->height);
    } else if (id == CAMTOOLS_YAW_SLIDER) {
        s->yaw = (float)position;
        if (o) o->rotation[2] = s->yaw;
        SetEdit(page, CAMTOOLS_YAW_EDIT, "%d", position);
    } else if (id == CAMTOOLS_PITCH_SLIDER) {
        s->pitch = (float)position;
        if (o) o->rotation[0] = s->pitch;
        SetEdit(page, CAMTOOLS_PITCH_EDIT, "%d", position);
    }
    if (viewOn) camtools_EnterCameraView();
}

// The first group of controls tests for a camera where it needs one, as creating one must work
// without. The controls after the switch all edit the current camera and are cut off together when
// there is none.
void OnCameraCommand(HWND page, int control, int code) {
    switch (control) {
    case CAMTOOLS_CREATE_CAMERA:
        if (code == BN_CLICKED) camtools_CreateCamera(page);
        return;
    case CAMTOOLS_DELETE_CAMERA:
        if (code == BN_CLICKED) camtools_DeleteCamera(page);
        return;
    case CAMTOOLS_CAMERA_VIEW:
        if (code != BN_CLICKED || ct.camera < 0) return;
        // An automatic check box has already changed when BN_CLICKED arrives, so this reads the
        // new state.
        if (IsDlgButtonChecked(page, CAMTOOLS_CAMERA_VIEW) == BST_CHECKED) {
            uint32_t roll;
            // The view has to be saved before it is moved, because camtools_EnterCameraView
            // overwrites it and saves nothing.
            renderwnd_GetCamera(ct.savedPosition, &ct.savedYaw, &ct.savedPitch, &roll);
            camtools_EnterCameraView();
        } else {
            camtools_LeaveCameraView(page);
        }
        return;
    case CAMTOOLS_CAMERA_LIST:
        if (code == LBN_SELCHANGE) {
            // The item's data is the camera number. The row index would not do, since unnamed
            // cameras have no row.
            LPARAM c = SelectedData(page, CAMTOOLS_CAMERA_LIST, LB_GETCURSEL, LB_GETITEMDATA);
            if (c >= 0 && c < CAMTOOLS_CAMERAS) ct.camera = (int)c;
            camtools_RefreshCameraPage(page);
            if (const CamToolsState* state = Current()) objpalette_FocusCamera(state->terrIndex);
        }
        return;
    case CAMTOOLS_CAMERA_STATE:
        if (code == CBN_SELCHANGE && ct.camera >= 0) {
            LRESULT s = SendDlgItemMessage(page, CAMTOOLS_CAMERA_STATE, CB_GETCURSEL, 0, 0);
            if (s >= 0 && s < CAMTOOLS_STATES) ct.cameraState = (int)s;
            camtools_RefreshCameraPage(page);
        }
        return;
    default: break;
    }
    if (ct.camera < 0) return;
    switch (control) {
    case CAMTOOLS_CAMERA_NAME:
        if (code == EN_CHANGE && !ct.updating) OnCameraName(page);
        break;
    case CAMTOOLS_POINT_AT:
        if (code == CBN_SELCHANGE) OnPointAt(page);
        break;
    case CAMTOOLS_CHASE:
        // The chase target is only recorded in the state; unlike Point At it moves nothing here.
        if (code == CBN_SELCHANGE && Current())
            Current()->chase = (int32_t)SelectedData(page, CAMTOOLS_CHASE, CB_GETCURSEL, CB_GETITEMDATA);
        break;
    case CAMTOOLS_HEIGHT_EDIT:
    case CAMTOOLS_YAW_EDIT:
    case CAMTOOLS_PITCH_EDIT:
        if (code == EN_CHANGE && !ct.updating) OnCameraEdit(page, control);
        break;
    case CAMTOOLS_IRIS_FULL:
    case CAMTOOLS_IRIS_CLOSED:
        if (code == BN_CLICKED && Current()) Current()->iris = control == CAMTOOLS_IRIS_FULL ? 1 : 0;
        break;
    default: break;
    }
}

/*
==============
Lights page events
==============
*/
void EnablePulseEdits(HWND page, int effect) {
    // Only effect 2, Pulse, has its timing fields open; for the other two they are greyed but keep
    // their values.
    for (int id : {CAMTOOLS_DURATION, CAMTOOLS_EASE_IN, CAMTOOLS_EASE_OUT})
        EnableWindow(GetDlgItem(page, id), effect == 2);
}

// The light state is fetched once at the top and is null while no light is current. Create, the
// list and the name do not depend on it and do their own checks.
void OnLightsCommand(HWND page, int control, int code) {
    CamToolsLight* l = CurrentLight();
    switch (control) {
    case CAMTOOLS_CREATE_LIGHT:
        if (code == BN_CLICKED) camtools_CreateLight(page);
        break;
    case CAMTOOLS_LIGHT_COLOUR:
        if (code == BN_CLICKED && l) {
            CHOOSECOLOR cc{};
            cc.lStructSize = sizeof cc;
            cc.hwndOwner = page;
            // Together with CC_RGBINIT this opens the dialog on the light's present colour.
            // Cancelling returns 0 and leaves the light as it was.
            cc.rgbResult = camtools_GetLightColor();
            cc.lpCustColors = ct.custom;
            cc.Flags = CC_RGBINIT | CC_ANYCOLOR;
            if (ChooseColor(&cc)) {
                camtools_SetLightColor(cc.rgbResult, l);
                // The button is owner-drawn, so the new colour appears only once it is painted
                // again through WM_DRAWITEM.
                InvalidateRect(GetDlgItem(page, CAMTOOLS_LIGHT_COLOUR), nullptr, TRUE);
            }
        }
        break;
    case CAMTOOLS_LIGHT_STATE:
        if (code == CBN_SELCHANGE && l) {
            LRESULT s = SendDlgItemMessage(page, CAMTOOLS_LIGHT_STATE, CB_GETCURSEL, 0, 0);
            if (s >= 0 && s < CAMTOOLS_STATES) ct.lightState = (int)s;
            // The pointer fetched at the top still refers to the old state; the refresh looks the
            // light up again with the new number.
            camtools_RefreshLightsPage(page);
        }
        break;
    case CAMTOOLS_EFFECT_NONE:
    case CAMTOOLS_EFFECT_FLICKER:
    case CAMTOOLS_EFFECT_PULSE:
        if (code == BN_CLICKED && l) {
            // The distance between ids is the stored effect: None 0, Flicker 1, Pulse 2.
            l->effect = control - CAMTOOLS_EFFECT_NONE;
            EnablePulseEdits(page, l->effect);
        }
        break;
    case CAMTOOLS_DURATION:
    case CAMTOOLS_EASE_IN:
    case CAMTOOLS_EASE_OUT:
        if (code == EN_CHANGE && !ct.updating && l) {
            const float v = ReadNumber(page, control);
            (control == CAMTOOLS_DURATION ? l->duration : control == CAMTOOLS_EASE_IN ? l->easeIn : l->easeOut) = v;
        }
        break;
    case CAMTOOLS_LIGHT_LIST:
        if (code == LBN_SELCHANGE) {
            LPARAM n = SelectedData(page, CAMTOOLS_LIGHT_LIST, LB_GETCURSEL, LB_GETITEMDATA);
            if (n >= 0 && n < CAMTOOLS_LIGHTS) ct.light = (int)n;
            camtools_RefreshLightsPage(page);
        }
        break;
    case CAMTOOLS_LIGHT_NAME:
        if (code == EN_CHANGE && !ct.updating) {
            ct.updating = 1;
            // Names belong to state 0 here too, so renaming works the same from every lighting
            // state.
            if (CamToolsLight* first = camtools_GetLight(ct.light, 0)) {
                GetDlgItemText(page, CAMTOOLS_LIGHT_NAME, first->name, CAMTOOLS_NAME_SIZE);
                RenameSelected(page, CAMTOOLS_LIGHT_LIST, first->name, ct.light);
            }
            ct.updating = 0;
        }
        break;
    case CAMTOOLS_LIGHT_HEIGHT_EDIT:
        if (code == EN_CHANGE && !ct.updating && l) {
            l->height = ReadNumber(page, control);
            // The slider counts hundredths: a typed 1.5 sets it to 150.
            SetSlider(page, CAMTOOLS_LIGHT_HEIGHT_SLIDER, Whole(l->height * 100.0));
        }
        break;
    default: break;  // Save, Load and View Selected do nothing
    }
}

void DrawSwatch(const DRAWITEMSTRUCT* item) {
    // WM_DRAWITEM may name another control, and the test for null covers a message without data.
    if (!item || item->CtlID != (UINT)CAMTOOLS_LIGHT_COLOUR) return;
    HBRUSH brush = CreateSolidBrush(camtools_GetLightColor());
    FillRect(item->hDC, &item->rcItem, brush);
    // The brush is made anew for each painting, so it has to be deleted here or GDI objects would
    // pile up.
    DeleteObject(brush);
}

}  // namespace

/*
==============
The camera states
==============
*/
void camtools_ResetStates(void) {
    // Clearing the names also makes all camera numbers free again. Objects already in the map are
    // not removed, and the lights keep their values.
    memset(ct.states, 0, sizeof ct.states);
    for (CamToolsState& s : ct.states) s.terrIndex = -1;
    ct.initialised = 1;
    ct.camera = -1;
    ct.cameraState = 0;
}

// The range check comes before the first-use reset, so asking for camera -1 gives null and changes
// nothing. Numbers inside the range always give a state, which is why callers looping over the
// cameras use the result unchecked.
CamToolsState* camtools_GetState(int camera, int state) {
    if (camera < 0 || camera >= CAMTOOLS_CAMERAS || state < 0 || state >= CAMTOOLS_STATES) return nullptr;
    EnsureStates();
    // The states of one camera lie side by side: state 3 of camera 2 is at 2 * CAMTOOLS_STATES +
    // 3.
    return &ct.states[camera * CAMTOOLS_STATES + state];
}

CamToolsLight* camtools_GetLight(int light, int state) {
    if (light < 0 || light >= CAMTOOLS_LIGHTS || state < 0 || state >= CAMTOOLS_STATES) return nullptr;
    // No first-use step is needed as for the cameras: a light holds no object slot, and all zeros
    // is a valid unnamed light.
    return &ct.lights[light * CAMTOOLS_STATES + state];
}

int camtools_GetCurrentCamera(void) { return ct.camera; }
int camtools_GetCurrentState(void) { return ct.cameraState; }
int camtools_GetCurrentLight(void) { return ct.light; }
int camtools_GetCurrentLightState(void) { return ct.lightState; }
void camtools_SetMessageBox(int (*box)(HWND, const char*, const char*, UINT)) { ct.box = box; }

/*
==============
The sheet
==============
*/
HWND camtools_ShowSheet(HINSTANCE instance, HWND parent) {
    // There is one sheet at a time, so an existing one goes first. Its handles are cleared before
    // the new pages report theirs.
    camtools_DestroySheet();
    EnsureStates();
    // The templates stay registered for the life of the program, so this is done on the first
    // showing only.
    if (!ct.registered) {
        windlg_RegisterTemplate(&kCameraTemplate);
        windlg_RegisterTemplate(&kLightsTemplate);
        ct.registered = 1;
    }
    ct.camera = ct.light = -1;
    ct.cameraState = ct.lightState = 0;
    PROPSHEETPAGE pages[2] = {};
    pages[0] = {sizeof(PROPSHEETPAGE),
                PSP_USETITLE,
                instance,
                MAKEINTRESOURCE(CAMTOOLS_CAMERA_PAGE),
                "Camera",
                camtools_CameraPageProc,
                0};
    pages[1] = {sizeof(PROPSHEETPAGE),
                PSP_USETITLE,
                instance,
                MAKEINTRESOURCE(CAMTOOLS_LIGHTS_PAGE),
                "Lights",
                camtools_LightsPageProc,
                0};
    PROPSHEETHEADER header{};
    header.dwSize = sizeof header;
    // Modeless makes PropertySheet return the window at once. The callback runs inside that call,
    // so the button height it measures is ready when the sheet is resized below.
    header.dwFlags = PSH_MODELESS | PSH_PROPSHEETPAGE | PSH_USECALLBACK;
    header.hwndParent = parent;
    header.hInstance = instance;
    header.pszCaption = "Camera Tools";
    header.nPages = 2;
    header.nStartPage = 0;
    header.ppsp = pages;
    header.pfnCallback = camtools_SheetCallback;
    INT_PTR made = PropertySheet(&header);
    // Both -1 and 0 mean that no window was made.
    if (made == -1 || !made) return nullptr;
    ct.sheet = (HWND)made;

    RECT r{};
    GetWindowRect(ct.sheet, &r);
    const int width = (int)(r.right - r.left) - kTrimmedWidth;
    // The strip that held the removed buttons is cut off, by their measured height and a further
    // 14 pixels.
    const int height = (int)(r.bottom - r.top) - ct.buttonHeight - 14;
    // Places the sheet against the right edge of the primary screen, with room for the window's
    // edges on both sides.
    const int x =
        GetSystemMetrics(SM_CXSCREEN) - width - 2 * (GetSystemMetrics(SM_CXEDGE) + GetSystemMetrics(SM_CXBORDER)) + 4;
    SetWindowPos(ct.sheet, nullptr, x, kSheetTop, width, height, SWP_NOZORDER);
    // The sheet is left hidden, and whoever wants it on screen has to show the returned window.
    ShowWindow(ct.sheet, SW_HIDE);

    const ObjDef* camera = objdef_GetObjDefByName(kCameraDefinition);
    // With no such definition the id is 0, and camtools_PlaceCameraObject then refuses to place a
    // camera.
    ct.cameraDefId = camera ? camera->id : 0;
    return ct.sheet;
}

void camtools_DestroySheet(void) {
    // The window may already have gone, for instance together with its parent, so the handle is
    // tested before use. The getters below test for the same reason.
    if (ct.sheet && IsWindow(ct.sheet)) DestroyWindow(ct.sheet);
    ct.sheet = ct.cameraPage = ct.lightsPage = nullptr;
}

HWND camtools_GetSheet(void) { return ct.sheet && IsWindow(ct.sheet) ? ct.sheet : nullptr; }
HWND camtools_GetCameraPage(void) { return ct.cameraPage && IsWindow(ct.cameraPage) ? ct.cameraPage : nullptr; }
HWND camtools_GetLightsPage(void) { return ct.lightsPage && IsWindow(ct.lightsPage) ? ct.lightsPage : nullptr; }

int camtools_SheetCallback(HWND sheet, UINT message, LPARAM lParam) {
    // Before creation lParam points to the frame's styles, not to a window, so they can still be
    // changed here.
    if (message == PSCB_PRECREATE) {
        // A small tool window without a system menu or a help button.
        PropSheetFrame* frame = (PropSheetFrame*)lParam;
        // This flips the tool-window bit rather than setting it, so the result depends on the
        // style that comes in.
        frame->exStyle ^= WS_EX_TOOLWINDOW;
        frame->exStyle &= ~WS_EX_CONTEXTHELP;
        frame->style &= ~WS_SYSMENU;
        return 0;
    }
    if (message != PSCB_INITIALIZED) return 0;
    // Children are destroyed as they are met, so the walk takes them from a copy.
    HWND children[64];
    // Destroying a child shifts the indices of those after it, and a walk over the live list would
    // skip some. Up to 64 children are gathered first.
    int count = 0;
    for (HWND c = GetChildWindow(sheet, 0); c && count < 64; c = GetChildWindow(sheet, count)) children[count++] = c;
    for (int i = 0; i < count; i++) camtools_TrimSheetChild(children[i]);
    return 0;
}

// Removes the sheet's standard buttons, ids 1 to 9 and Apply, and narrows the tab control. Each
// removed button records its height for camtools_ShowSheet, so the last one met counts.
void camtools_TrimSheetChild(HWND child) {
    const int id = GetDlgCtrlID(child);
    RECT r{};
    GetWindowRect(child, &r);
    if ((id >= 1 && id <= 9) || id == IDAPPLY_SHEET) {
        ct.buttonHeight = (int)(r.bottom - r.top);
        DestroyWindow(child);
    } else if (id == IDTAB_SHEET) {
        SetWindowPos(child, nullptr, 0, 0, (int)(r.right - r.left) - kTrimmedWidth, (int)(r.bottom - r.top),
                     SWP_NOMOVE | SWP_NOZORDER);
    }
}

INT_PTR camtools_CameraPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        SetLabels(page, kCameraLabels, (int)(sizeof kCameraLabels / sizeof kCameraLabels[0]));
        // Stored before the refresh so that code reached from there, and CameraViewOn later, can
        // find the page.
        ct.cameraPage = page;
        camtools_RefreshCameraPage(page);
        FillStateCombo(page, CAMTOOLS_CAMERA_STATE, ct.cameraState);
        // The height slider covers 0.5 to 10 units in hundredths. Its start, 500, is the 5 units
        // at which a new camera is placed.
        SendDlgItemMessage(page, CAMTOOLS_HEIGHT_SLIDER, TBM_SETRANGE, TRUE, MAKELPARAM(50, 1000));
        SetSlider(page, CAMTOOLS_HEIGHT_SLIDER, 500);
        SendDlgItemMessage(page, CAMTOOLS_YAW_SLIDER, TBM_SETRANGE, TRUE, MAKELPARAM(0, 360));
        SetSlider(page, CAMTOOLS_YAW_SLIDER, 90);
        SendDlgItemMessage(page, CAMTOOLS_PITCH_SLIDER, TBM_SETRANGE, TRUE, MAKELPARAM(0, 360));
        SetSlider(page, CAMTOOLS_PITCH_SLIDER, 0);
        return TRUE;
    case WM_NOTIFY:
        // Coming back to the tab rebuilds the page, so the unit lists and names follow what
        // changed in the map meanwhile.
        if (lParam && ((const NMHDR*)lParam)->code == PSN_SETACTIVE) camtools_RefreshCameraPage(page);
        return FALSE;
    case WM_COMMAND: OnCameraCommand(page, LOWORD(wParam), HIWORD(wParam)); return TRUE;
    case WM_HSCROLL:
        // The position travels in the message only for thumb messages, as a signed 16-bit number;
        // other scroll codes are swallowed.
        if (LOWORD(wParam) == TB_THUMBTRACK) OnCameraSlider(page, (HWND)lParam, (int)(int16_t)HIWORD(wParam));
        return TRUE;
    default: return FALSE;
    }
}

INT_PTR camtools_LightsPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        SetLabels(page, kLightLabels, (int)(sizeof kLightLabels / sizeof kLightLabels[0]));
        ct.lightsPage = page;
        camtools_RefreshLightsPage(page);
        FillStateCombo(page, CAMTOOLS_LIGHT_STATE, ct.lightState);
        // Lights are given 0.5 to 2 units, starting at 1.25.
        SendDlgItemMessage(page, CAMTOOLS_LIGHT_HEIGHT_SLIDER, TBM_SETRANGE, TRUE, MAKELPARAM(50, 200));
        SetSlider(page, CAMTOOLS_LIGHT_HEIGHT_SLIDER, 125);
        // No light is current when the page is made, so the timing fields start out greyed.
        EnablePulseEdits(page, 0);
        return TRUE;
    case WM_NOTIFY:
        if (lParam && ((const NMHDR*)lParam)->code == PSN_SETACTIVE) camtools_RefreshLightsPage(page);
        return FALSE;
    case WM_DRAWITEM: DrawSwatch((const DRAWITEMSTRUCT*)lParam); return TRUE;
    case WM_COMMAND: OnLightsCommand(page, LOWORD(wParam), HIWORD(wParam)); return TRUE;
    case WM_HSCROLL:
        if (LOWORD(wParam) == TB_THUMBTRACK && GetDlgCtrlID((HWND)lParam) == CAMTOOLS_LIGHT_HEIGHT_SLIDER) {
            if (CamToolsLight* l = CurrentLight()) {
                l->height = (float)(int16_t)HIWORD(wParam) * 0.01f;
                SetEdit(page, CAMTOOLS_LIGHT_HEIGHT_EDIT, "%1.2f", l->height);
            }
        }
        return TRUE;
    default: return FALSE;
    }
}

/*
==============
Cameras
==============
*/
int camtools_PlaceCameraObject(float x, float y, int defId) {
    // Returns the object's slot, or -1 with the map unchanged. The definition must exist and have
    // an entry among the editor's object types, so a definition id of 0 fails here.
    const ObjDef* def = defId ? objdef_GetObjDefByID(defId) : nullptr;
    if (!def || !objtype_GetEntry(defId)) return -1;
    const int slot = terrobj_FindFreeSlot();
    // A unit id is asked for only once a slot is found, and 0 means that none could be given.
    const uint16_t unitId = slot >= 0 ? terr_NextUnitId() : 0;
    if (slot < 0 || !unitId) return -1;
    TerrObject* o = terr_GetObject(slot);
    *o = TerrObject{};
    o->id = def->id;
    o->definition = def;
    o->unitid = unitId;
    o->position[0] = x;
    o->position[1] = y;
    o->position[2] = terrain_GetHeight(x, y, 0) + kCameraRise;
    o->rotation[2] = 270.0f;
    o->scale = 1.0f;
    o->level = def->level;
    o->light = -1;
    for (int i = 0; i < TERR_OBJECT_ITEMS; i++) o->items[i] = o->charges[i] = TERR_ITEM_NONE;
    // The count has to follow every slot taken or freed; camtools_DeleteCamera takes the 1 off
    // again.
    terr_SetObjectCount(terr_GetObjectCount() + 1);
    terr_SetPickDirty();
    // The palette and the selection are given the object only after its fields are filled in.
    objpalette_AddObject(def, slot);
    objpalette_SelectObject(o, slot);
    undo_Push(UNDO_PLACE_OBJECT, slot, 0, 0, 0, 0, 0, 0, 0, 0, 0, "");
    terr_SetModified();
    return slot;
}

// Places a camera object at the picked vertex and makes it the current camera. Placing may fail,
// so the state and the current number are changed only after it has succeeded.
void camtools_CreateCamera(HWND page) {
    int number = 0;
    if (ct.camera >= 0) {
        // With a camera current, the first number whose state 0 has no name is taken. If all are
        // named, a message is shown and nothing changes.
        number = -1;
        for (int c = 0; c < CAMTOOLS_CAMERAS && number < 0; c++)
            if (!camtools_GetState(c, 0)->name[0]) number = c;
        if (number < 0) {
            ShowBox(page, CAMTOOLS_TEXT_NO_CAMERA, CAMTOOLS_TEXT_NO_CAMERA_CAPTION);
            return;
        }
    }
    float at[2] = {};
    renderwnd_GetPickedVertex(at);
    const int slot = camtools_PlaceCameraObject(at[0], at[1], ct.cameraDefId);
    if (slot < 0) return;
    // The view leaves the camera it was lent to.
    EndCameraView(page);
    // The view was given back above, while the old number was still current; changing the number
    // first would write the view's position into the new camera's object.
    ct.camera = number;
    ct.cameraState = 0;
    CamToolsState* first = camtools_GetState(number, 0);
    first->terrIndex = slot;
    // Camera 3 is named "Untitled_#03". The name is what marks the number as taken.
    str_SafeSprintf(first->name, CAMTOOLS_NAME_SIZE, kUntitled, number);
    str_SafeCopy(terr_GetObject(slot)->name, first->name, TERR_OBJECT_NAME_SIZE);
    first->iris = 1;
    // Every state gets the starting values, -1 meaning no target, but only state 0 was given the
    // placed object.
    for (int s = 0; s < CAMTOOLS_STATES; s++) {
        CamToolsState* st = camtools_GetState(number, s);
        st->pointAt = st->chase = -1;
        st->height = kCameraRise;
        st->yaw = 90.0f;
    }
    if (page) {
        SendDlgItemMessage(page, CAMTOOLS_CAMERA_STATE, CB_SETCURSEL, 0, 0);
        camtools_RefreshCameraPage(page);
    }
}

// Frees the object of the current state, clears that state's slot and name, then moves on to
// another camera. The lent view is returned first, since that needs the object.
void camtools_DeleteCamera(HWND page) {
    CamToolsState* s = Current();
    if (!s) return;
    EndCameraView(page);
    if (TerrObject* o = StateObject(s)) {
        const int slot = s->terrIndex;
        // The palette has to drop its entry while the object still holds its data; the next
        // statement wipes it.
        objpalette_RemoveObject(o, slot);
        *o = TerrObject{};
        terr_SetObjectCount(terr_GetObjectCount() - 1);
        terr_SetPickDirty();
        // The drawing sweeps the freed slot's block; models no object uses go.
        objvisual_Sweep();
        modelmgr_PurgeUnused();
        // The map lost an object: it is saved again (there is no undo for it).
        terr_SetModified();
    }
    s->terrIndex = -1;
    s->name[0] = 0;
    const int c = ct.camera;
    auto hasObject = [](int camera) {
        return camera >= 0 && camera < CAMTOOLS_CAMERAS && camtools_GetState(camera, 0)->terrIndex >= 0;
    };
    // After camera 2, camera 3 is tried, then camera 1, then the lowest number that has an object.
    // If there is none the result is -1 and no camera is current.
    int next = -1;
    if (c < CAMTOOLS_CAMERAS - 1 && hasObject(c + 1))
        next = c + 1;
    else if (c > 0 && hasObject(c - 1))
        next = c - 1;
    else
        for (int i = 0; i < CAMTOOLS_CAMERAS && next < 0; i++)
            if (hasObject(i)) next = i;
    ct.camera = next;
    ct.cameraState = 0;
    if (next >= 0) objpalette_FocusCamera(camtools_GetState(next, 0)->terrIndex);
    if (page) {
        SendDlgItemMessage(page, CAMTOOLS_CAMERA_STATE, CB_SETCURSEL, 0, 0);
        camtools_RefreshCameraPage(page);
    }
}

// Rebuilds the page from the current camera and state. Without a camera the name is emptied and
// the list still filled, but the other controls keep what they showed.
void camtools_RefreshCameraPage(HWND page) {
    if (!page) return;
    const CamToolsState* first = camtools_GetState(ct.camera, 0);
    // Setting the name sends a change notification, which would otherwise be stored as if typed.
    ct.updating = 1;
    SetDlgItemText(page, CAMTOOLS_CAMERA_NAME, first ? first->name : "");
    HWND list = GetDlgItem(page, CAMTOOLS_CAMERA_LIST);
    SendMessage(list, LB_RESETCONTENT, 0, 0);
    for (int c = 0; c < CAMTOOLS_CAMERAS; c++) {
        const CamToolsState* s = camtools_GetState(c, 0);
        if (!s->name[0]) continue;
        LRESULT at = SendMessage(list, LB_ADDSTRING, 0, (LPARAM)s->name);
        if (at < 0) continue;
        // Unnamed numbers are skipped, so rows and numbers differ: with cameras 0 and 2 named, the
        // second row carries 2.
        SendMessage(list, LB_SETITEMDATA, (WPARAM)at, c);
        if (c == ct.camera) SendMessage(list, LB_SETCURSEL, (WPARAM)at, 0);
    }
    if (const CamToolsState* s = Current()) {
        scriptedit_FillUnitCombo(GetDlgItem(page, CAMTOOLS_POINT_AT), s->pointAt);
        scriptedit_FillUnitCombo(GetDlgItem(page, CAMTOOLS_CHASE), s->chase);
        SetEdit(page, CAMTOOLS_HEIGHT_EDIT, "%1.2f", s->height);
        SetEdit(page, CAMTOOLS_YAW_EDIT, "%d", s->yaw);
        SetEdit(page, CAMTOOLS_PITCH_EDIT, "%d", s->pitch);
        SetSlider(page, CAMTOOLS_HEIGHT_SLIDER, Whole(std::trunc(s->height) * 100.0));
        SetSlider(page, CAMTOOLS_YAW_SLIDER, Whole(s->yaw));
        SetSlider(page, CAMTOOLS_PITCH_SLIDER, Whole(s->pitch));
        CheckRadioButton(page, CAMTOOLS_IRIS_FULL, CAMTOOLS_IRIS_CLOSED,
                         s->iris ? CAMTOOLS_IRIS_FULL : CAMTOOLS_IRIS_CLOSED);
    }
    ct.updating = 0;
}

// Moves the 3D view to the current state's object, with the angles taken from the state. It does
// not save the old view; whoever lends the view has done that already. Does nothing for a state
// without an object.
void camtools_EnterCameraView(void) {
    const CamToolsState* s = Current();
    const TerrObject* o = StateObject(s);
    if (!o) return;
    float position[4];
    uint32_t yaw, pitch, roll;
    // Read only for the roll, which is handed back unchanged.
    renderwnd_GetCamera(position, &yaw, &pitch, &roll);
    renderwnd_SetCamera(o->position, objvisual_BinaryAngle(s->yaw), objvisual_BinaryAngle(s->pitch), roll);
}

// Reverses the loan: the object takes the view's position and the saved view returns. The state's
// yaw and pitch stay as they were, since the angles read here are dropped. Without an object the
// view was never moved, so there is nothing to restore.
void camtools_LeaveCameraView(HWND) {
    CamToolsState* s = Current();
    TerrObject* o = StateObject(s);
    if (!o) return;
    uint32_t yaw, pitch, roll;
    renderwnd_GetCamera(o->position, &yaw, &pitch, &roll);
    // The ground under the new place may differ, so the height is worked out again: a view at 17
    // over ground at 12 gives 5.
    s->height = o->position[2] - terrain_GetHeight(o->position[0], o->position[1], 0);
    if (s->height < kMinHeight) s->height = kMinHeight;
    renderwnd_SetCamera(ct.savedPosition, ct.savedYaw, ct.savedPitch, roll);
}

/*
==============
Lights
==============
*/
void camtools_CreateLight(HWND page) {
    // A light is only an entry in this sheet's table; unlike a camera it puts no object on the
    // map. Numbers are found the same way, by an empty name in state 0.
    int number = 0;
    if (ct.light >= 0) {
        number = -1;
        for (int n = 0; n < CAMTOOLS_LIGHTS && number < 0; n++)
            if (!camtools_GetLight(n, 0)->name[0]) number = n;
        if (number < 0) {
            ShowBox(page, CAMTOOLS_TEXT_NO_LIGHT, CAMTOOLS_TEXT_NO_LIGHT_CAPTION);
            return;
        }
    }
    ct.light = number;
    ct.lightState = 0;
    CamToolsLight* first = camtools_GetLight(number, 0);
    str_SafeSprintf(first->name, CAMTOOLS_NAME_SIZE, kUntitled, number);
    first->effect = 0;
    camtools_RefreshLightsPage(page);
}

// The counterpart of camtools_RefreshCameraPage for lights: rows carry the light number, and
// without a current light only the name and the list are updated.
void camtools_RefreshLightsPage(HWND page) {
    if (!page) return;
    const CamToolsLight* first = camtools_GetLight(ct.light, 0);
    ct.updating = 1;
    SetDlgItemText(page, CAMTOOLS_LIGHT_NAME, first ? first->name : "");
    HWND list = GetDlgItem(page, CAMTOOLS_LIGHT_LIST);
    SendMessage(list, LB_RESETCONTENT, 0, 0);
    for (int n = 0; n < CAMTOOLS_LIGHTS; n++) {
        const CamToolsLight* l = camtools_GetLight(n, 0);
        if (!l->name[0]) continue;
        LRESULT at = SendMessage(list, LB_ADDSTRING, 0, (LPARAM)l->name);
        if (at < 0) continue;
        SendMessage(list, LB_SETITEMDATA, (WPARAM)at, n);
        if (n == ct.light) SendMessage(list, LB_SETCURSEL, (WPARAM)at, 0);
    }
    if (const CamToolsLight* l = CurrentLight()) {
        SetEdit(page, CAMTOOLS_LIGHT_HEIGHT_EDIT, "%1.2f", l->height);
        SetSlider(page, CAMTOOLS_LIGHT_HEIGHT_SLIDER, Whole(std::trunc(l->height) * 100.0));
        // A stored effect outside 0 to 2 is shown as None without being changed, which keeps the
        // radio button id within its range.
        const int effect = l->effect >= 0 && l->effect <= 2 ? l->effect : 0;
        CheckRadioButton(page, CAMTOOLS_EFFECT_NONE, CAMTOOLS_EFFECT_PULSE, CAMTOOLS_EFFECT_NONE + effect);
        EnablePulseEdits(page, effect);
        SetEdit(page, CAMTOOLS_DURATION, "%1.2f", l->duration);
        SetEdit(page, CAMTOOLS_EASE_IN, "%1.2f", l->easeIn);
        SetEdit(page, CAMTOOLS_EASE_OUT, "%1.2f", l->easeOut);
        SendDlgItemMessage(page, CAMTOOLS_LIGHT_STATE, CB_SETCURSEL, (WPARAM)ct.lightState, 0);
        InvalidateRect(GetDlgItem(page, CAMTOOLS_LIGHT_COLOUR), nullptr, TRUE);
    }
    ct.updating = 0;
}

// Serves both the swatch and the colour dialog's starting colour, so the two agree. The colour is
// that of the current lighting state, not of the light as a whole.
COLORREF camtools_GetLightColor(void) {
    const CamToolsLight* l = CurrentLight();
    return l ? RGB(l->red, l->green, l->blue) : kNoLightColour;
}

// Changes the stored colour only; the caller has to repaint the swatch. A null state is ignored.
void camtools_SetLightColor(COLORREF colour, CamToolsLight* state) {
    if (!state) return;
    state->red = GetRValue(colour);
    state->green = GetGValue(colour);
    state->blue = GetBValue(colour);
}
