// The material list, least form: materials made by copying one are kept by
// name with a reference for the list; no material library is read yet, so a
// material asked for from a library is not found.
#pragma once
#include <cstdint>

#include "shared/render/material.h"

int materiallist_Init(void* device);  // false on failure
void materiallist_Shutdown(void);
// The material with an added reference, or null when the library or material is missing.
Material* materiallist_LoadMaterial(const char* library, const char* material, const char* method,
                                    Allocator* allocator = nullptr);
void materiallist_PurgeUnused(void);
// The registered material of that name with an added reference, or null.
Material* materiallist_FindMaterial(const char* name);
bool materiallist_AddMaterial(Material* material);
