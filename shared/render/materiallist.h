// The material list, least form: it starts and stops; no material library is
// read yet, so a material asked for by name is not found. Materials made by
// copying one (none can be loaded yet) are kept by name with a reference count
// and the texture of pass 0, stage 0.
#pragma once
#include <cstdint>

struct Material;
struct TmTexture;
int materiallist_Init(void* device);  // false on failure
void materiallist_Shutdown(void);
// The material with an added reference, or null when the library or material is missing.
Material* materiallist_LoadMaterial(const char* library, const char* material, const char* method);
void materiallist_PurgeUnused(void);
// The registered material of that name with an added reference, or null.
Material* materiallist_FindMaterial(const char* name);
void materiallist_AddMaterial(Material* material);
Material* material_Copy(const Material* material, void* allocator);  // one reference
void material_SetName(Material* material, const char* name);
int material_Release(Material* material);  // the new count
void material_SetStageTexture(Material* material, int pass, int stage, TmTexture* texture);
