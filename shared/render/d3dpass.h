// Applying a material's pass to the device: its render states, texture
// stages with their textures and transforms, shaders and their constants,
// the fog registers of shader passes and the lighting of the current render
// scene, as fixed-function lights or as vertex-shader constants. Everything
// goes through the state cache, so a pass that repeats the one before costs
// only its texture binds and light constants. Main thread only.
#pragma once
#include <cstdint>

#include "platform/d3d8/d3d8.h"

struct Light;
struct Material;
struct TmTexture;

bool d3d_ApplyMaterialPass(Material* material, int pass);  // false for pass -1, changing nothing
void d3d_SetMaterialAndLights(Material* material, int pass);
void d3d_SetShaderLights(Material* material, int pass);
void d3d_FillD3DLight(const Light* light, D3DLIGHT8* out);
uint32_t d3d_LightKindToD3DType(uint32_t kind);  // 0 when the kind has no device type
int d3d_D3DLightTypeToKind(uint32_t type);       // -1 for an unknown type
// Binds a texture record's Direct3D texture (null for none) and counts the
// record's bytes for the frame. Not cached.
void d3d_SetTexture(uint32_t stage, const TmTexture* texture);
