// The editor's light list in its least form: editor lights, each an engine
// light of the light manager with its description and direction in degrees,
// and the 16 custom colours of the colour chooser. The Lighting window and
// its panes come with their module, which replaces this one in place. Main
// thread only.
#pragma once
#include <cstdint>

struct Light;

constexpr int LIGHTLIST_MAX = 256;
constexpr int LIGHTLIST_DESCRIPTION_SIZE = 64;
constexpr int LIGHTLIST_CUSTOM_COLOURS = 16;

struct EditorLight {
    Light* light;  // one reference held
    char description[LIGHTLIST_DESCRIPTION_SIZE];
    float directionDegrees[3];
};

// A new editor light of the kind (LIGHT_*) under the light manager's id;
// null (reported) when the list is full or the id is taken.
EditorLight* lightlist_CreateEditorLight(uint32_t kind, uint32_t id, const char* description);
// Every light removed, the lights nobody else holds purged, and custom
// colour i set to the grey of 16 x i.
void lightlist_Reset(void);
// The list emptied and the light manager ended with the editor.
void lightlist_Shutdown(void);
int lightlist_GetCount(void);
EditorLight* lightlist_Get(int index);
uint32_t lightlist_GetCustomColour(int index);  // 0x00BBGGRR
// 0 (nothing stored) outside 0..15.
int lightlist_SetCustomColour(int index, uint32_t colour);
// The first two direction angles (degrees) kept and the light's direction
// made from them: yaw about the vertical axis, pitch down from level.
void lightlist_SetDirection(EditorLight* light, float yaw, float pitch);
// The editor light at index dropped (its reference released); later ones
// move up.
void lightlist_Remove(int index);
