// Lights (see light.h).
#include "shared/render/light.h"

#include <cstring>

/*
==============
light_Init

A directional light points down and across along (1, 1, -1); a point or
spot light is red and falls off linearly with distance; an ambient light is
half grey.
==============
*/
Light* light_Init(uint32_t kind, Light* record) {
    if (!record || kind > LIGHT_AMBIENT) return nullptr;
    memset(record, 0, sizeof *record);
    record->kind = kind;
    record->enabled = 1;
    record->refs = 1;
    switch (kind) {
    case LIGHT_POINT:
    case LIGHT_SPOT:
        record->diffuse[0] = 1.0f;
        record->specular[0] = 1.0f;
        record->attenuation[1] = 1.0f;
        break;
    case LIGHT_DIRECTIONAL: {
        const float axis = 0.57735f;  // (1, 1, -1) normalised
        for (int i = 0; i < 3; i++) record->diffuse[i] = record->specular[i] = 1.0f;
        record->direction[0] = axis;
        record->direction[1] = axis;
        record->direction[2] = -axis;
        record->attenuation[3] = 1.0f;
        break;
    }
    default:
        for (int i = 0; i < 3; i++) record->ambient[i] = 0.5f;
        break;
    }
    return record;
}

int light_AddRef(Light* light) { return light ? ++light->refs : 0; }

int light_Release(Light* light) {
    if (!light) return 0;
    int refs = --light->refs;
    if (refs == 0 && light->owner && light->owner->release) light->owner->release(light->owner, light);
    return refs;
}

void light_SetEnabled(Light* light, int enabled) {
    if (light) light->enabled = enabled ? 1 : 0;
}
