// Lights, cameras and material settings from model files. Artists place
// lights and cameras as one-bone models and give materials extra attributes;
// these readers turn them into engine lights, cameras and runtime-material
// states. They live beside the model data builder (which uses the camera
// and material steps) rather than in the render bridge, because they need
// the light manager, cameras and materials together. Main thread only.
#pragma once
#include <cstdint>

#include "platform/granny/granny.h"
#include "shared/core/allocator.h"

struct Light;
struct Camera;
struct Material;

// A new light held once by the caller, or null (spot lights are refused).
Light* grnbridge_LoadLight(const granny_model* model, float scale);
void grnbridge_SetLightDecay(Light* light, int32_t decayRate);
void grnbridge_SetLightColors(Light* light, const granny_bone* bone);
// A new camera held once by the caller, or null.
Camera* grnbridge_LoadCamera(const granny_model* model, const char* name, uintptr_t ownerKey, float scale,
                             Allocator* allocator);
void grnbridge_ApplyCameraAttributes(Camera* camera, const granny_bone* bone);
// Pass 0 of the runtime material takes the Granny material's attributes;
// false for a null argument or a material without pass 0.
bool grnbridge_ApplyMayaMaterial(Material* material, const granny_material* source);
// base + "B", "G", "R", "A" into bytes 0..3 of the colour; true when any was found.
bool grnbridge_ReadColorAttribute(const granny_material* material, const char* base, uint32_t* colour);
// A string attribute of extended data, or null.
const char* grnbridge_GetStringAttribute(const granny_variant& extended, const char* name);
