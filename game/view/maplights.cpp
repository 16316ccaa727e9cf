// The scenes and lights of a map file, from the renderer's scenes. The
// writer keeps pointers to the tables handed in until it writes, so they
// live here, not on a caller's stack.
#include "game/view/maplights.h"

#include <cstring>

#include "game/play/bmsformat.h"
#include "game/play/bmssave.h"
#include "shared/core/error.h"
#include "shared/core/str.h"
#include "shared/render/light.h"
#include "shared/render/scene.h"

namespace {

// Walks the scenes handed in and fills one shared pair of static tables: a record for each scene,
// holding its name and light ids, and one pool of light records that the scenes refer to by id. A
// light met in several scenes is recorded once and listed in each. The tables go to the map writer
// with their counts only after the walk, and each new call overwrites them from the start.
static_assert((uint32_t)BMS_LIGHT_POINT == (uint32_t)LIGHT_POINT &&
                  (uint32_t)BMS_LIGHT_DIRECTIONAL == (uint32_t)LIGHT_DIRECTIONAL &&
                  (uint32_t)BMS_LIGHT_SPOT == (uint32_t)LIGHT_SPOT &&
                  (uint32_t)BMS_LIGHT_AMBIENT == (uint32_t)LIGHT_AMBIENT,
              "the file's light kinds are the renderer's");

struct MapLights {
    MapLightRecord lights[BMS_MAX_LIGHTS];
    MapScene scenes[BMS_MAX_SCENES];
};
MapLights tables;

// A colour of four floats as the file's 0xAARRGGBB.
uint32_t PackColour(const float c[4]) {
    // Alpha sits last in the float array but goes in first, so it ends in the top byte: {1, 0.5,
    // 0, 1} gives 0xFFFF8000.
    static const int order[4] = {3, 0, 1, 2};  // alpha, red, green, blue
    uint32_t packed = 0;
    for (int i : order) {
        float v = c[i] <= 0.0f ? 0.0f : c[i] >= 1.0f ? 1.0f : c[i];
        // The added 0.5 rounds to nearest, so 0.5 becomes 128; the clamp above keeps each channel
        // within its 8 bits.
        packed = (packed << 8) | (uint32_t)(v * 255.0f + 0.5f);
    }
    return packed;
}

void RecordOfLight(const Light* l, MapLightRecord* out) {
    *out = MapLightRecord{};
    // Copied without translation, which holds only while the static_assert on the kinds does.
    out->kind = l->kind;
    out->id = l->id;
    out->ambient = PackColour(l->ambient);
    out->diffuse = PackColour(l->diffuse);
    out->specular = PackColour(l->specular);
    memcpy(out->direction, l->direction, sizeof out->direction);
    memcpy(out->position, l->position, sizeof out->position);
    memcpy(out->attenuation, l->attenuation, sizeof out->attenuation);
    out->range = l->range;
    out->falloff = l->falloff;
    out->theta = l->theta;
    out->phi = l->phi;
}

// Searches only the first count records, since entries past them may be left from an earlier call.
int FindLight(int count, uint32_t id) {
    for (int i = 0; i < count; i++)
        if (tables.lights[i].id == id) return i;
    return -1;
}

}  // namespace

// With null scenes the loop never runs and both tables are handed over with a count of 0.
void maplights_SetSceneData(Scene* const* scenes, int count) {
    int lightCount = 0, sceneCount = 0;
    for (int s = 0; scenes && s < count; s++) {
        if (sceneCount == BMS_MAX_SCENES) {
            REPORT_CAPTION(ERROR_LEVEL_WARNING, "bmssave", "More than %d scenes; the rest are not saved",
                           BMS_MAX_SCENES);
            break;
        }
        MapScene* out = &tables.scenes[sceneCount++];
        *out = MapScene{};
        str_SafeCopy(out->name, Scene_GetName(scenes[s]), sizeof out->name);
        int lights = Scene_GetLightCount(scenes[s]);
        for (int i = 0; i < lights; i++) {
            Light* light = Scene_GetLight(scenes[s], i);
            // Lights that have an owner are left out of the file.
            if (light && !light->owner && out->lightCount < (uint32_t)BMS_MAX_SCENE_LIGHTS) {
                int at = FindLight(lightCount, light->id);
                // When the pool is full, at stays -1 and the id is not listed, so a scene never
                // names a light without a record.
                if (at < 0 && lightCount < BMS_MAX_LIGHTS) RecordOfLight(light, &tables.lights[at = lightCount++]);
                if (at >= 0) out->lightIds[out->lightCount++] = light->id;
            }
            // Runs for skipped lights too, giving back the reference taken for this turn; the
            // record is a copy and does not need it.
            light_Release(light);
        }
    }
    bmssave_SetLightData(tables.lights, lightCount);
    bmssave_SetSceneData(tables.scenes, sceneCount);
}
