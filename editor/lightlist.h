// The editor's light list: one editor light per light of the open map, each
// an engine light of the light manager with the editor's description and
// aiming angles, in creation order; the 16 custom colours of the colour
// chooser; and the creation and keyboard filter of the modeless Lighting
// window (its procedure and panes are lightedit.h's). Main thread only.
#pragma once
#include <cstdint>

#include "platform/win32/windlg.h"

struct Light;

constexpr int LIGHTLIST_DESCRIPTION_SIZE = 128;  // 127 characters and the end
constexpr int LIGHTLIST_CUSTOM_COLOURS = 16;
constexpr int LIGHTLIST_DIALOG = 318;
constexpr const char* LIGHTLIST_CLASS_NAME = "editlighttool";
// The class's data and the window data it asks for: a dialog's 30 reserved
// bytes and one pointer.
constexpr int LIGHTLIST_CLASS_BYTES = 4;
constexpr int LIGHTLIST_WINDOW_BYTES = 34;

struct EditorLight {
    Light* light;  // one reference held
    char description[LIGHTLIST_DESCRIPTION_SIZE];
    float yaw;    // degrees
    float pitch;  // degrees
};

// The two lists and the pool made (once), then cleared. 0 after a report.
int lightlist_Init(void);
// Cleared, the lists and the pool freed, and the light manager ended with the editor.
void lightlist_Shutdown(void);
// Every editor light removed (last first), the lights nobody else holds
// purged, and custom colour i set to the grey i x 0x101010.
void lightlist_Clear(void);

// A new editor light of the kind (LIGHT_*) under the light manager's id (the
// manager's light of that id when it has one already): empty description,
// yaw 45 and pitch -45, the light's own direction left as it is. Null after
// a report when no light could be had.
EditorLight* lightlist_CreateEditorLight(uint32_t kind, uint32_t id);
// The last entry moves into the place; an index beyond the count does nothing.
void lightlist_RemoveAt(int index);
void lightlist_RemoveLight(EditorLight* light);
// The editor lights that no scene uses (only the manager and the editor
// light hold their engine light) removed, then the manager's unused purged.
void lightlist_DropUnusedLights(void);

int lightlist_GetCount(void);
EditorLight* lightlist_GetAt(int index);               // null beyond the count
int lightlist_IndexOf(const EditorLight* light);       // -1 when absent
int lightlist_IndexOfEngineLight(const Light* light);  // -1 when absent
EditorLight* lightlist_FindByEngineLight(const Light* light);
// The engine light with a reference added (the caller releases it).
Light* lightlist_GetEngineLight(EditorLight* light);
Light* lightlist_GetEngineLightAt(int index);

void lightlist_SetDesc(EditorLight* light, const char* text);  // at most 127 characters kept
const char* lightlist_GetDesc(const EditorLight* light);       // null when empty
const char* lightlist_GetDescAt(int index);
// Each stores its angle and aims the engine light from both.
void lightlist_SetYaw(EditorLight* light, float degrees);
void lightlist_SetPitch(EditorLight* light, float degrees);
float lightlist_GetYaw(const EditorLight* light);
float lightlist_GetPitch(const EditorLight* light);
float lightlist_GetYawAt(int index);
float lightlist_GetPitchAt(int index);
float lightlist_GetRoll(const EditorLight* light);  // always 0
// v = (cos yaw, sin yaw, sin pitch) normalised; (0, 0, 0) when |v| < 0.00001.
// x and y are not scaled by cos(pitch): stored maps are aimed that way.
void lightlist_DirectionFromAngles(float direction[3], float yaw, float pitch);

// "Point", "Directional", "Spot", "Ambient" ("" for another kind).
const char* lightlist_GetTypeName(const EditorLight* light);
// "<description> (<type>)", "(No Description)" standing for an empty one.
void lightlist_FormatListText(const EditorLight* light, char* buffer, int size);
void lightlist_RecomputeSceneAmbients(void);

const uint32_t* lightlist_GetCustomColors(void);  // 16 values 0x00BBGGRR
uint32_t* lightlist_GetCustomColorsForChooser(void);
// 0 (nothing stored) for an index outside 0..15.
int lightlist_SetCustomColor(uint32_t value, int index);

// Sum of the ambient lights' ambient colours x 255, each channel at most
// 255, as 0x00RRGGBB.
uint32_t lightlist_GetAmbientSum(void);
int lightlist_HasDirectional(void);
int lightlist_HasAmbient(void);

// The window class "editlighttool": 1 when it exists or was registered.
int lightlist_RegisterClass(HINSTANCE instance);
// Dialog 318 made modeless with the class's procedure and placed at (x, y),
// its size kept; null when the class or the dialog could not be made.
HWND lightlist_ShowLightingDialog(HWND parent, int x, int y, int width, int height, HINSTANCE instance,
                                  LPARAM parameter);
// Non-zero when the Lighting window, or else the pane of its current light
// kind, took the message as a dialog's keyboard does.
int lightlist_IsDialogMessage(HWND dialog, MSG* message);
