// The editor's light list in its least form (see lightlist.h).
#include "editor/lightlist.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "shared/core/error.h"
#include "shared/core/str.h"
#include "shared/render/light.h"
#include "shared/render/lightmgr.h"

namespace {
struct LightListData {
    int count;
    EditorLight lights[LIGHTLIST_MAX];
    uint32_t customColours[LIGHTLIST_CUSTOM_COLOURS];
};
LightListData ll;
}  // namespace

EditorLight* lightlist_CreateEditorLight(uint32_t kind, uint32_t id, const char* description) {
    if (ll.count >= LIGHTLIST_MAX) {
        REPORT_CAPTION(ERROR_LEVEL_WARNING, "lightlist", "The light list is full (%d lights)", LIGHTLIST_MAX);
        return nullptr;
    }
    Light* light = lightmgr_CreateLight(kind, id);
    if (!light) return nullptr;
    EditorLight& e = ll.lights[ll.count++];
    e = EditorLight{};
    e.light = light;
    str_SafeCopy(e.description, description ? description : "", sizeof e.description);
    // The list keeps a light's direction as its angles: the light's own made from them.
    if (kind == LIGHT_DIRECTIONAL || kind == LIGHT_SPOT) {
        const float* d = light->direction;
        const float toDegrees = 180.0f / 3.14159265f;
        float level = sqrtf(d[0] * d[0] + d[1] * d[1]);
        lightlist_SetDirection(&e, atan2f(d[1], d[0]) * toDegrees, atan2f(-d[2], level) * toDegrees);
    }
    return &e;
}

void lightlist_Reset(void) {
    for (int i = ll.count - 1; i >= 0; i--) light_Release(ll.lights[i].light);
    ll.count = 0;
    lightmgr_PurgeUnusedLights();
    for (int i = 0; i < LIGHTLIST_CUSTOM_COLOURS; i++) {
        uint32_t grey = (uint32_t)(16 * i);
        ll.customColours[i] = grey | grey << 8 | grey << 16;
    }
}

void lightlist_Shutdown(void) {
    lightlist_Reset();
    lightmgr_Shutdown();
}

int lightlist_GetCount(void) { return ll.count; }
EditorLight* lightlist_Get(int index) { return index >= 0 && index < ll.count ? &ll.lights[index] : nullptr; }
int lightlist_SetCustomColour(int index, uint32_t colour) {
    if (index < 0 || index >= LIGHTLIST_CUSTOM_COLOURS) return 0;
    ll.customColours[index] = colour;
    return 1;
}

namespace {
// An angle as the map source writes it ("%f") and reads it back: kept in
// that form, the direction made from it is the same after a save and an open.
float Written(float degrees) {
    char text[64];
    snprintf(text, sizeof text, "%f", degrees);
    return strtof(text, nullptr);
}
}  // namespace

void lightlist_SetDirection(EditorLight* e, float yaw, float pitch) {
    if (!e) return;
    yaw = Written(yaw);
    pitch = Written(pitch);
    e->directionDegrees[0] = yaw;
    e->directionDegrees[1] = pitch;
    if (!e->light) return;
    const float toRadians = 3.14159265f / 180.0f;
    float y = yaw * toRadians, p = pitch * toRadians;
    e->light->direction[0] = cosf(p) * cosf(y);
    e->light->direction[1] = cosf(p) * sinf(y);
    e->light->direction[2] = -sinf(p);
    e->light->direction[3] = 0.0f;
}

void lightlist_Remove(int index) {
    if (index < 0 || index >= ll.count) return;
    light_Release(ll.lights[index].light);
    for (int i = index; i + 1 < ll.count; i++) ll.lights[i] = ll.lights[i + 1];
    ll.lights[--ll.count] = EditorLight{};
}

uint32_t lightlist_GetCustomColour(int index) {
    return index >= 0 && index < LIGHTLIST_CUSTOM_COLOURS ? ll.customColours[index] : 0;
}
