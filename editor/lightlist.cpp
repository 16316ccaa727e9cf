/*
The editor's light list (see lightlist.h).

Two paged lists run side by side: the editor lights and their engine
lights, at the same indices, so that the Lighting window and the map source
walk either. Removal moves the last entry into the freed place in both, as
the paged list does, so the order after a removal is not the creation
order. The editor lights come from a pool of their own.

The engine lights are reference-counted: the light manager holds one, the
editor light one, and each scene that shines with it one. A light whose
count is the manager's and the editor light's alone lights nothing, and a
map read from its source drops such lights.

The Lighting window is a dialog made from template 318 whose work is done
by the window procedure of the class "editlighttool" (lightedit.cpp). The
window layer keeps neither class nor window bytes, so the class's record
and each window's record are kept by lightedit.cpp itself; the class is
still registered and its procedure set on the dialog, as the class would.
*/
#include "editor/lightlist.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "editor/lightedit.h"
#include "shared/core/dwlist.h"
#include "shared/core/error.h"
#include "shared/core/objalloc.h"
#include "shared/core/str.h"
#include "shared/render/light.h"
#include "shared/render/lightmgr.h"
#include "shared/render/scene.h"

namespace {

constexpr uint32_t kPageSize = 10;
constexpr float kDefaultYaw = 45.0f, kDefaultPitch = -45.0f;
const char* const kTypeNames[LIGHT_KINDS] = {"Point", "Directional", "Spot", "Ambient"};

struct LightListData {
    bool initialised;
    DWList* lights;        // EditorLight*
    DWList* engineLights;  // Light*, at the same indices
    ObjectAlloc* pool;
    uint32_t customColours[LIGHTLIST_CUSTOM_COLOURS];
};
LightListData ll;

// An angle as the map source writes it ("%f") and reads it back: kept in that
// form, the direction made from it is the same after a save and an open.
float Written(float degrees) {
    char text[64];
    snprintf(text, sizeof text, "%f", degrees);
    return strtof(text, nullptr);
}

void Aim(EditorLight* e) {
    if (!e || !e->light) return;
    lightlist_DirectionFromAngles(e->light->direction, e->yaw, e->pitch);
    e->light->direction[3] = 0.0f;
}

}  // namespace

/*
==============
Life of the list
==============
*/
int lightlist_Init(void) {
    if (ll.initialised) return 1;
    ll.lights = dwlist_Create(kPageSize, nullptr);
    ll.engineLights = dwlist_Create(kPageSize, nullptr);
    ll.pool = objalloc_Create((uint32_t)sizeof(EditorLight), 4, (uint16_t)kPageSize, "lightAlloc");
    if (!ll.lights || !ll.engineLights || !ll.pool) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "lightlist", "The light list could not be made");
        dwlist_Destroy(ll.lights);
        dwlist_Destroy(ll.engineLights);
        if (ll.pool) ll.pool->base.release(&ll.pool->base);
        ll = LightListData{};
        return 0;
    }
    ll.initialised = true;
    lightlist_Clear();
    return 1;
}

void lightlist_Shutdown(void) {
    if (ll.initialised) {
        lightlist_Clear();
        dwlist_Destroy(ll.lights);
        dwlist_Destroy(ll.engineLights);
        ll.pool->base.release(&ll.pool->base);
        ll = LightListData{};
    }
    lightmgr_Shutdown();
}

void lightlist_Clear(void) {
    for (int i = lightlist_GetCount() - 1; i >= 0; i--) lightlist_RemoveAt(i);
    lightmgr_PurgeUnusedLights();
    for (int i = 0; i < LIGHTLIST_CUSTOM_COLOURS; i++) ll.customColours[i] = (uint32_t)i * 0x101010u;
}

/*
==============
Lights in and out
==============
*/
EditorLight* lightlist_CreateEditorLight(uint32_t kind, uint32_t id) {
    if (!ll.initialised && !lightlist_Init()) return nullptr;
    Light* light = lightmgr_CreateLight(kind, id);
    if (!light) light = lightmgr_FindLight(id);
    if (!light) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "lightlist", "No light of kind %u could be made under id %u", kind, id);
        return nullptr;
    }
    auto* e = (EditorLight*)ll.pool->base.alloc(&ll.pool->base, (uint32_t)sizeof(EditorLight), 0, "editor light");
    if (!e) {
        light_Release(light);
        return nullptr;
    }
    *e = EditorLight{};
    e->light = light;
    e->yaw = kDefaultYaw;
    e->pitch = kDefaultPitch;
    if (!dwlist_Add(ll.lights, e)) {
        light_Release(light);
        ll.pool->base.free(&ll.pool->base, e);
        return nullptr;
    }
    if (!dwlist_Add(ll.engineLights, light)) {
        dwlist_RemoveAt(ll.lights, ll.lights->count - 1);
        light_Release(light);
        ll.pool->base.free(&ll.pool->base, e);
        return nullptr;
    }
    lightlist_RecomputeSceneAmbients();
    return e;
}

void lightlist_RemoveAt(int index) {
    if (index < 0 || index >= lightlist_GetCount()) return;
    auto* e = (EditorLight*)dwlist_RemoveAt(ll.lights, (uint32_t)index);
    dwlist_RemoveAt(ll.engineLights, (uint32_t)index);
    if (!e) return;
    light_Release(e->light);
    ll.pool->base.free(&ll.pool->base, e);
}

void lightlist_RemoveLight(EditorLight* light) {
    int index = lightlist_IndexOf(light);
    if (index >= 0) lightlist_RemoveAt(index);
}

void lightlist_DropUnusedLights(void) {
    for (int i = lightlist_GetCount() - 1; i >= 0; i--) {
        Light* light = lightlist_GetEngineLightAt(i);
        if (!light) continue;
        // The manager, the editor light and this check: no scene holds it.
        const bool unused = light->refs == 3;
        light_Release(light);
        if (unused) lightlist_RemoveAt(i);
    }
    lightmgr_PurgeUnusedLights();
}

/*
==============
Lookups
==============
*/
int lightlist_GetCount(void) { return ll.initialised ? (int)ll.lights->count : 0; }

EditorLight* lightlist_GetAt(int index) {
    if (index < 0 || index >= lightlist_GetCount()) return nullptr;
    return (EditorLight*)dwlist_GetAt(ll.lights, (uint32_t)index);
}

int lightlist_IndexOf(const EditorLight* light) {
    if (!light || !ll.initialised) return -1;
    uint32_t index = dwlist_IndexOf(ll.lights, light);
    return index < ll.lights->count ? (int)index : -1;
}

int lightlist_IndexOfEngineLight(const Light* light) {
    if (!light || !ll.initialised) return -1;
    uint32_t index = dwlist_IndexOf(ll.engineLights, light);
    return index < ll.engineLights->count ? (int)index : -1;
}

EditorLight* lightlist_FindByEngineLight(const Light* light) {
    return lightlist_GetAt(lightlist_IndexOfEngineLight(light));
}

Light* lightlist_GetEngineLight(EditorLight* light) {
    if (!light || !light->light) return nullptr;
    light_AddRef(light->light);
    return light->light;
}

Light* lightlist_GetEngineLightAt(int index) {
    if (index < 0 || index >= lightlist_GetCount()) return nullptr;
    auto* light = (Light*)dwlist_GetAt(ll.engineLights, (uint32_t)index);
    if (light) light_AddRef(light);
    return light;
}

/*
==============
Description and aim
==============
*/
void lightlist_SetDesc(EditorLight* light, const char* text) {
    if (!light) return;
    // A longer text is cut quietly: the field and the map source both allow more.
    size_t n = text ? strnlen(text, LIGHTLIST_DESCRIPTION_SIZE - 1) : 0;
    if (n) memcpy(light->description, text, n);
    light->description[n] = 0;
}

const char* lightlist_GetDesc(const EditorLight* light) {
    return light && light->description[0] ? light->description : nullptr;
}

const char* lightlist_GetDescAt(int index) { return lightlist_GetDesc(lightlist_GetAt(index)); }

void lightlist_SetYaw(EditorLight* light, float degrees) {
    if (!light) return;
    light->yaw = Written(degrees);
    Aim(light);
}

void lightlist_SetPitch(EditorLight* light, float degrees) {
    if (!light) return;
    light->pitch = Written(degrees);
    Aim(light);
}

float lightlist_GetYaw(const EditorLight* light) { return light ? light->yaw : 0.0f; }
float lightlist_GetPitch(const EditorLight* light) { return light ? light->pitch : 0.0f; }
float lightlist_GetYawAt(int index) { return lightlist_GetYaw(lightlist_GetAt(index)); }
float lightlist_GetPitchAt(int index) { return lightlist_GetPitch(lightlist_GetAt(index)); }
float lightlist_GetRoll(const EditorLight*) { return 0.0f; }

void lightlist_DirectionFromAngles(float direction[3], float yaw, float pitch) {
    const float r = 0.017453292f;
    float v[3] = {cosf(yaw * r), sinf(yaw * r), sinf(pitch * r)};
    float length = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int i = 0; i < 3; i++) direction[i] = length >= 0.00001f ? v[i] / length : 0.0f;
}

const char* lightlist_GetTypeName(const EditorLight* light) {
    if (!light || !light->light || light->light->kind >= (uint32_t)LIGHT_KINDS) return "";
    return kTypeNames[light->light->kind];
}

void lightlist_FormatListText(const EditorLight* light, char* buffer, int size) {
    if (!buffer || size <= 0) return;
    const char* description = lightlist_GetDesc(light);
    snprintf(buffer, (size_t)size, "%s (%s)", description ? description : "(No Description)",
             lightlist_GetTypeName(light));
}

void lightlist_RecomputeSceneAmbients(void) {
    for (int i = 0; i < Scene_GetStackDepth(); i++) {
        Scene* scene = Scene_GetAt(i);
        if (!scene) continue;
        Scene_RecomputeAmbient(scene);
        Scene_Release(scene);
    }
}

/*
==============
Custom colours and sums
==============
*/
const uint32_t* lightlist_GetCustomColors(void) { return ll.customColours; }
uint32_t* lightlist_GetCustomColorsForChooser(void) { return ll.customColours; }

int lightlist_SetCustomColor(uint32_t value, int index) {
    if (index < 0 || index >= LIGHTLIST_CUSTOM_COLOURS) return 0;
    ll.customColours[index] = value;
    return 1;
}

uint32_t lightlist_GetAmbientSum(void) {
    int sum[3] = {0, 0, 0};
    for (int i = 0; i < lightlist_GetCount(); i++) {
        const Light* l = lightlist_GetAt(i)->light;
        if (!l || l->kind != LIGHT_AMBIENT) continue;
        for (int c = 0; c < 3; c++) {
            sum[c] += (int)(l->ambient[c] * 255.0f);
            if (sum[c] > 255) sum[c] = 255;
            if (sum[c] < 0) sum[c] = 0;
        }
    }
    return (uint32_t)sum[0] << 16 | (uint32_t)sum[1] << 8 | (uint32_t)sum[2];
}

namespace {
int HasKind(uint32_t kind) {
    for (int i = 0; i < lightlist_GetCount(); i++) {
        const Light* l = lightlist_GetAt(i)->light;
        if (l && l->kind == kind) return 1;
    }
    return 0;
}
}  // namespace

int lightlist_HasDirectional(void) { return HasKind(LIGHT_DIRECTIONAL); }
int lightlist_HasAmbient(void) { return HasKind(LIGHT_AMBIENT); }

/*
==============
The Lighting window
==============
*/
int lightlist_RegisterClass(HINSTANCE instance) {
    WNDCLASSEX wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = lightedit_WndProc;
    wc.cbClsExtra = LIGHTLIST_CLASS_BYTES;
    wc.cbWndExtra = LIGHTLIST_WINDOW_BYTES;
    wc.hInstance = instance;
    wc.hbrBackground = (HBRUSH)(uintptr_t)5;
    wc.lpszClassName = LIGHTLIST_CLASS_NAME;
    // The window layer refuses a second registration of a name; a valid
    // record is refused for no other reason, so a refusal means it exists.
    RegisterClassEx(&wc);
    return 1;
}

HWND lightlist_ShowLightingDialog(HWND parent, int x, int y, int, int, HINSTANCE instance, LPARAM parameter) {
    if (!lightlist_RegisterClass(instance)) return nullptr;
    HWND window = lightedit_CreateWindow(instance, parent, parameter);
    if (!window) return nullptr;
    RECT r{};
    GetWindowRect(window, &r);
    MoveWindow(window, x, y, (int)(r.right - r.left), (int)(r.bottom - r.top), TRUE);
    return window;
}

namespace {

bool Within(HWND dialog, HWND hwnd) {
    for (int depth = 0; hwnd && depth < 8; depth++, hwnd = GetParent(hwnd))
        if (hwnd == dialog) return true;
    return false;
}

bool TakesFocus(HWND c) { return (GetWindowStyle(c) & WS_TABSTOP) && IsWindowEnabled(c) && IsWindowVisible(c); }

// The window's tab stops, then those of its shown pane: Tab runs through both.
int TabStops(HWND dialog, HWND* stops, int capacity) {
    int count = 0;
    for (int i = 0; HWND c = GetChildWindow(dialog, i); i++) {
        if (strcmp(GetWindowClassName(c), "#32770") == 0) {
            if (!IsWindowVisible(c)) continue;
            for (int k = 0; HWND p = GetChildWindow(c, k); k++)
                if (TakesFocus(p) && count < capacity) stops[count++] = p;
        } else if (TakesFocus(c) && count < capacity) {
            stops[count++] = c;
        }
    }
    return count;
}

bool IsRadio(HWND c) {
    DWORD kind = GetWindowStyle(c) & BS_TYPEMASK;
    return strcmp(GetWindowClassName(c), "BUTTON") == 0 && (kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON);
}

// The arrows move among a group's radio buttons and choose the one reached.
int StepRadio(HWND focus, int step) {
    HWND parent = GetParent(focus);
    HWND group[16];
    int count = 0, mine = -1, first = 0;
    for (int i = 0; HWND c = GetChildWindow(parent, i); i++) {
        if (mine < 0 && (GetWindowStyle(c) & WS_GROUP)) first = i;
        if (c == focus) mine = i;
    }
    for (int i = first; HWND c = GetChildWindow(parent, i); i++) {
        if (i > first && (GetWindowStyle(c) & WS_GROUP)) break;
        if (IsRadio(c) && count < 16) group[count++] = c;
    }
    int at = -1;
    for (int i = 0; i < count; i++)
        if (group[i] == focus) at = i;
    if (at < 0) return 0;
    for (int n = 1; n < count; n++) {
        HWND c = group[((at + step * n) % count + count) % count];
        if (!IsWindowEnabled(c)) continue;
        SetFocus(c);
        windlg_UserClick(c);
        return 1;
    }
    return 1;
}

}  // namespace

int lightlist_IsDialogMessage(HWND dialog, MSG* message) {
    if (!IsWindow(dialog) || !message) return 0;
    if (message->message == WM_KEYDOWN && Within(dialog, message->hwnd)) {
        HWND focus = GetFocus();
        if (message->wParam == VK_TAB) {
            HWND stops[64];
            int count = TabStops(dialog, stops, 64), at = -1;
            for (int i = 0; i < count; i++)
                if (stops[i] == focus) at = i;
            if (count > 0) {
                int step = GetKeyState(VK_SHIFT) < 0 ? -1 : 1;
                int next = at < 0 ? (step > 0 ? 0 : count - 1) : ((at + step) % count + count) % count;
                SetFocus(stops[next]);
            }
            return 1;
        }
        const WPARAM key = message->wParam;
        if (focus && Within(dialog, focus) && IsRadio(focus) &&
            (key == VK_LEFT || key == VK_UP || key == VK_RIGHT || key == VK_DOWN))
            return StepRadio(focus, key == VK_LEFT || key == VK_UP ? -1 : 1);
    }
    if (IsDialogMessage(dialog, message)) return 1;
    HWND pane = lightedit_GetCurrentPane(dialog);
    return pane && IsWindow(pane) && IsDialogMessage(pane, message) ? 1 : 0;
}
