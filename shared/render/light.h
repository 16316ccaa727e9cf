// Lights: reference-counted records of four kinds. Render scenes hold
// references to the lights that shine in them; the light manager
// (lightmgr.h) keeps the program's lights under numeric ids, and the model
// code makes lights of its own whose owner is told when the last reference
// goes. Main thread only.
#pragma once
#include <cstdint>

enum : uint32_t { LIGHT_POINT = 0, LIGHT_DIRECTIONAL = 1, LIGHT_SPOT = 2, LIGHT_AMBIENT = 3 };
constexpr int LIGHT_KINDS = 4;

struct Light;
// Told when a light it owns loses its last reference.
struct LightOwner {
    void (*release)(LightOwner* self, Light* light);
};

struct Light {
    uint32_t kind;
    uint32_t id;                                // the light manager's key
    float diffuse[4], specular[4], ambient[4];  // red, green, blue, alpha
    float position[4];
    float direction[4];
    float attenuation[4];  // constant, linear, quadratic; the fourth goes to vertex shaders only
    float range, falloff, theta, phi;
    uint8_t enabled;
    LightOwner* owner;  // none for the manager's lights
    int32_t refs;
};

// The record made a light of the kind with its defaults and one reference;
// null for a kind above 3 (the record is then left as it was).
Light* light_Init(uint32_t kind, Light* record);
int light_AddRef(Light* light);   // the new count
int light_Release(Light* light);  // the new count (0 for null); the owner is told at zero
void light_SetEnabled(Light* light, int enabled);
