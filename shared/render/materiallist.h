// The material list: the cache through which the game gets its materials. A
// material is loaded from a compiled library (a stream store of 'MTRL'
// trees) with a named method, or with "Auto", the first method of the
// device's method list that the material has; it is kept under the key
// "material_method" (the method as asked) with a reference held by the list.
// The list also owns the variables that $Name in texture names expand to.
// Main thread only.
#pragma once
#include <cstdint>

#include "shared/render/material.h"

struct IDirect3DDevice8;
struct MaterialList;

constexpr int MATERIALLIST_MAX_METHODS = 6;

// Creates the list, the method list (from the device layer's shader versions,
// adapter ids and the processor clock) and the variables; always true.
int materiallist_Init(IDirect3DDevice8* device);
void materiallist_Shutdown(void);

// The list record with its store of materials (10 entries to start); the
// destroy frees both, not the materials.
MaterialList* materiallist_CreateList(void);
void materiallist_DestroyList(MaterialList* list);
// The methods worth trying on such a device, best first, into names (room
// for MATERIALLIST_MAX_METHODS); their count, never 0.
int materiallist_ChooseMethods(uint32_t vertexShaderVersion, uint32_t pixelShaderVersion, uint32_t vendorId,
                               uint32_t deviceId, uint32_t cpuMHz, const char** names);
int materiallist_GetMethodCount(void);
const char* materiallist_GetMethod(int index);  // null beyond the count
// The material with a reference for the caller, or null when the library,
// the material or a buildable method is missing (no report; a damaged
// library is reported at level 2).
Material* materiallist_LoadMaterial(const char* library, const char* material, const char* method,
                                    Allocator* allocator = nullptr);
// Releases every cached material that only the list still holds.
void materiallist_PurgeUnused(void);
// The cached material of that key with an added reference, or null.
Material* materiallist_FindMaterial(const char* name);
// Registers a material (one made by copying) under its name with a reference for the list.
bool materiallist_AddMaterial(Material* material);
bool materiallist_SetEnvironmentVariable(const char* name, const char* value);
// Rewrites every stage texture name, expanding $Name with the list's variables.
void materiallist_ExpandTextureNames(Material* material);
