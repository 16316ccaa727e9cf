// The Lighting window: dialog 318 of the class "editlighttool", which adds,
// removes and edits the editor's lights (lightlist.h). The left half edits
// the light selected in the list on the right: kind, description, three
// colours, and a pane of the kind's own values (dialogs 342 to 345) placed
// in the hidden frame 1194. Values go straight into the editor light and
// its engine light; there is no Cancel. Main thread only.
#pragma once
#include "platform/win32/windlg.h"

constexpr int LIGHTEDIT_COMMAND = 32829;  // Edit Lighting
constexpr UINT LIGHTEDIT_MSG_START = 0x8001;
constexpr UINT LIGHTEDIT_WM_PARENTNOTIFY = 0x0210;
constexpr int LIGHTEDIT_PANE_AMBIENT = 342, LIGHTEDIT_PANE_DIRECTIONAL = 343, LIGHTEDIT_PANE_POINT = 344,
              LIGHTEDIT_PANE_SPOT = 345;

// Controls of dialog 318.
enum : int {
    LIGHTEDIT_OK = 1,
    LIGHTEDIT_ADD = 1016,
    LIGHTEDIT_REMOVE = 1017,
    LIGHTEDIT_FRAME = 1194,
    LIGHTEDIT_CHOOSE_DIFFUSE = 1196,
    LIGHTEDIT_CHOOSE_SPECULAR = 1197,
    LIGHTEDIT_CHOOSE_AMBIENT = 1198,
    LIGHTEDIT_DESCRIPTION = 1200,
    LIGHTEDIT_DIFFUSE_RED = 1201,  // 1201..1203 diffuse, 1204..1206 specular, 1207..1209 ambient
    LIGHTEDIT_SPECULAR_RED = 1204,
    LIGHTEDIT_AMBIENT_RED = 1207,
    LIGHTEDIT_TYPE = 1220,
    LIGHTEDIT_LIST = 1221,
    LIGHTEDIT_COLOUR_BUTTON = 1248,
    LIGHTEDIT_ENABLE = 1256,
};
// Controls of the panes.
enum : int {
    LIGHTEDIT_PENUMBRA = 1233,
    LIGHTEDIT_UMBRA = 1237,
    LIGHTEDIT_RANGE = 1239,
    LIGHTEDIT_FALLOFF = 1240,
    LIGHTEDIT_YAW = 1243,
    LIGHTEDIT_PITCH = 1247,
    LIGHTEDIT_ATTENUATION0 = 1253,  // 1253..1255 in the light's order
};
constexpr int LIGHTEDIT_DESCRIPTION_CHARS = 126;
constexpr int LIGHTEDIT_NUMBER_CHARS = 30;

// The class procedure of "editlighttool".
LRESULT lightedit_WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Dialog 318 made modeless under parent with the class procedure; the
// parameter is the index of the light first selected. Null when it could not
// be made.
HWND lightedit_CreateWindow(HINSTANCE instance, HWND parent, LPARAM parameter);
// The pane of the kind chosen in the Type box, or null.
HWND lightedit_GetCurrentPane(HWND window);
int lightedit_IsBusy(HWND window);

INT_PTR lightedit_PointPaneProc(HWND pane, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR lightedit_DirectionalPaneProc(HWND pane, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR lightedit_SpotPaneProc(HWND pane, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR lightedit_AmbientPaneProc(HWND pane, UINT message, WPARAM wParam, LPARAM lParam);

// Controls enabled or not by whether there are lights, the list refilled
// selecting index (-1: the light selected before, else the first), and the
// selected light loaded.
void lightedit_Refresh(HWND window, int index);
// 0 Diffuse, 1 Specular, 2 Ambient; any other value changes nothing.
void lightedit_SetColorChoice(HWND window, int choice);
// The chosen colour's three fields written as "%f" and stored in the light.
void lightedit_SetColorFields(HWND window, float red, float green, float blue);
// 1 when the command changed something (the map is then marked modified).
int lightedit_OnCommand(HWND window, int id, HWND control, int notification);
int lightedit_OnPaneCommand(HWND pane, int id, HWND control, int notification);
