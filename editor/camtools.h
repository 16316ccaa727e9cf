// The Camera Tools sheet: a modeless property sheet with a Camera page
// (dialog 319), which places camera objects on the map and edits the map's
// camera states, and a Lights page (dialog 320), which keeps a small table
// of named light settings nothing else reads.
//
// The camera states, 100 cameras of 10 states each, are part of the map
// document: the map source writes the states that have an object and reads
// them back. They hold no object (terrIndex -1) from the first use, on a new
// map and before a map is read, so a map never carries empty states; making
// the sheet leaves them alone. Main thread only.
#pragma once
#include <cstdint>

#include "platform/win32/windlg.h"
#include "platform/win32/wingdi.h"
#include "platform/win32/winuser.h"

constexpr int CAMTOOLS_CAMERAS = 100;
constexpr int CAMTOOLS_STATES = 10;
constexpr int CAMTOOLS_NAME_SIZE = 260;
constexpr int CAMTOOLS_LIGHTS = 100;

// The sheet's two pages and their controls.
enum : int { CAMTOOLS_CAMERA_PAGE = 319, CAMTOOLS_LIGHTS_PAGE = 320 };
enum : int {
    CAMTOOLS_CREATE_CAMERA = 1017,
    CAMTOOLS_CAMERA_VIEW = 1014,
    CAMTOOLS_DELETE_CAMERA = 1018,
    CAMTOOLS_CAMERA_NAME = 1181,
    CAMTOOLS_CAMERA_LIST = 1183,
    CAMTOOLS_POINT_AT = 1186,
    CAMTOOLS_CHASE = 1187,
    CAMTOOLS_HEIGHT_EDIT = 1188,
    CAMTOOLS_YAW_EDIT = 1189,
    CAMTOOLS_PITCH_EDIT = 1190,
    CAMTOOLS_HEIGHT_SLIDER = 1007,
    CAMTOOLS_YAW_SLIDER = 1008,
    CAMTOOLS_PITCH_SLIDER = 1009,
    CAMTOOLS_IRIS_FULL = 1191,
    CAMTOOLS_IRIS_CLOSED = 1192,
    CAMTOOLS_CAMERA_STATE = 1203,

    CAMTOOLS_CREATE_LIGHT = 1206,
    CAMTOOLS_VIEW_SELECTED = 1207,
    CAMTOOLS_LIGHT_NAME = 1205,
    CAMTOOLS_LIGHT_LIST = 1204,
    CAMTOOLS_LIGHT_HEIGHT_EDIT = 1208,
    CAMTOOLS_LIGHT_HEIGHT_SLIDER = 1209,
    CAMTOOLS_LIGHT_COLOUR = 1016,
    CAMTOOLS_EFFECT_NONE = 1196,
    CAMTOOLS_EFFECT_FLICKER = 1197,
    CAMTOOLS_EFFECT_PULSE = 1198,
    CAMTOOLS_DURATION = 1200,
    CAMTOOLS_EASE_IN = 1201,
    CAMTOOLS_EASE_OUT = 1202,
    CAMTOOLS_LIGHT_STATE = 1193,
    CAMTOOLS_LIGHT_SAVE = 1210,
    CAMTOOLS_LIGHT_LOAD = 1195,
};
// Texts of the full-table messages.
enum : int {
    CAMTOOLS_TEXT_NO_LIGHT = 1672,
    CAMTOOLS_TEXT_NO_LIGHT_CAPTION = 1673,
    CAMTOOLS_TEXT_NO_CAMERA_CAPTION = 1674,
    CAMTOOLS_TEXT_NO_CAMERA = 1675,
};

// (The game's simulation names another record CameraState.)
struct CamToolsState {
    char name[CAMTOOLS_NAME_SIZE];  // the first state's names the camera
    int32_t pointAt;                // unit id looked at; -1 none
    int32_t chase;                  // unit id followed; -1 none
    float height, yaw, pitch;       // above the ground; degrees
    int32_t terrIndex;              // slot of the state's placed object; -1 none (the state is not written)
    uint8_t iris;                   // 1 full, 0 closed
};

struct CamToolsLight {
    char name[CAMTOOLS_NAME_SIZE];  // the first state's names the light
    float height;
    int32_t effect;  // 0 none, 1 flicker, 2 pulse
    float duration, easeIn, easeOut;
    int32_t red, green, blue;  // 0..255
};

// ---- the camera states (the map document's)

// Every state cleared with terrIndex -1 (a new or opened map).
void camtools_ResetStates(void);
CamToolsState* camtools_GetState(int camera, int state);  // null outside the table

// ---- the sheet

// Makes the sheet, hidden, owned by parent (a sheet already made is
// destroyed first); its window, or null.
HWND camtools_ShowSheet(HINSTANCE instance, HWND parent);
void camtools_DestroySheet(void);
HWND camtools_GetSheet(void);
// The page windows (null until a page was first shown).
HWND camtools_GetCameraPage(void);
HWND camtools_GetLightsPage(void);
INT_PTR camtools_CameraPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR camtools_LightsPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
int camtools_SheetCallback(HWND sheet, UINT message, LPARAM lParam);
void camtools_TrimSheetChild(HWND child);
// The box the full-table messages are shown in (null: MessageBox).
void camtools_SetMessageBox(int (*box)(HWND, const char*, const char*, UINT));

// ---- the camera page

// Places an "Editor Camera" object 5.0 above the ground at (x, y); its slot, or -1.
int camtools_PlaceCameraObject(float x, float y, int defId);
void camtools_CreateCamera(HWND page);
void camtools_DeleteCamera(HWND page);
void camtools_RefreshCameraPage(HWND page);
void camtools_EnterCameraView(void);
void camtools_LeaveCameraView(HWND page);
int camtools_GetCurrentCamera(void);  // -1 for none
int camtools_GetCurrentState(void);

// ---- the lights page

void camtools_CreateLight(HWND page);
void camtools_RefreshLightsPage(HWND page);
CamToolsLight* camtools_GetLight(int light, int state);  // null outside the table
int camtools_GetCurrentLight(void);                      // -1 for none
int camtools_GetCurrentLightState(void);
// The current light state's colour (red in the low byte); 0x808080 with no light.
COLORREF camtools_GetLightColor(void);
void camtools_SetLightColor(COLORREF colour, CamToolsLight* state);
